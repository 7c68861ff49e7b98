/*
 * Turns a preset list's state into the set menu's enabled and checked items, runs the chosen item
 * against the list and a set's four file operations, and owns the dialog's two managers of each
 * kind. PresetSetOpsOf wraps each kind of manager in SPresetSetOps, so RunPresetFileCommand works
 * the same way for all five kinds. PresetFileMenuState and PresetPageStyle apply the same swatch
 * rule, so a swatch list neither shows nor offers styles 0 and 1. CPresetFileSets creates all ten
 * managers at construction. LoadDefaults fills only the left ones, finding their files through
 * LookUpDefaultPresetFile, and then marks every set unmodified.
 */
#include "editors/PresetFileDialogCore.h"

#include "program/AppProfile.h"
#include "toolwindow/ListViewCore.h"
#include "paint/GradientSet.h"
#include "paint/NibPreset.h"
#include "paint/PenMethod.h"
#include "paint/PresetSettings.h"
#include "paint/Swatches.h"
#include "paint/ToneSet.h"
#include "raster/SmallRoutines.h"

namespace tf {

uint8_t PresetPageStyle(int32_t page, uint8_t remembered) {
  // Any other remembered value passes through unchanged: on the nib page, 2 stays 2.
  if (page == kPageNibs && remembered == 0) return 4;
  if (page == kPageSwatches && (remembered == 0 || remembered == 1)) return 5;
  return remembered;
}

SPresetFileMenu PresetFileMenuState(CListViewCore& v, int32_t page, bool fileExists) {
  SPresetFileMenu m;
  const int32_t n = v.GetCount();
  const int32_t s = v.GetSelected();
  m.duplicate = v.CanCopyFrom(n, &v, s);
  m.remove = v.CanDelete(s);
  // Each menu position i maps to a style through kPresetMenuStyles, so position 0 is style 6 and
  // position 1 is style 0.
  for (int32_t i = 0; i < kPresetMenuStyleCount; ++i) {
    const uint8_t style = kPresetMenuStyles[static_cast<size_t>(i)];
    bool offered = (v.AllowedStyles() & (1u << style)) != 0;
    // Matches PresetPageStyle, which shows style 5 for these, so the swatch page never offers
    // them.
    if (page == kPageSwatches && (style == 0 || style == 1)) offered = false;
    m.style[static_cast<size_t>(i)] = offered;
    // If the list's style is not among the seven, checked keeps -1 and no item is checked.
    if (style == v.DisplayStyle()) m.checked = i;
  }
  // Reverting needs both a file to reload and unsaved changes; append and open keep their default
  // true.
  m.revert = fileExists && v.GetModified();
  m.save = n > 0;
  return m;
}

bool RunPresetFileCommand(CListViewCore& v, const SPresetSetOps& set, PresetFileItem item, uint8_t style,
                          uint8_t& remembered) {
  switch (item) {
    // Duplicates the selected item to the end of the list, at index count.
    case PresetFileItem::kDuplicate: return v.DuplicateItem(v.GetCount(), true);
    case PresetFileItem::kDelete: return v.DeleteItem(v.GetSelected(), true);
    case PresetFileItem::kStyle:
      v.SetDisplayStyle(style);
      // Stores the choice on the side, so the next page shown on this side uses it through
      // PresetPageStyle.
      remembered = style;
      return true;
    case PresetFileItem::kRevert: {
      const std::string path = set.fileName();
      if (!set.loadFromFile(path)) return false;
      // The reloaded set starts with its first item selected.
      v.SelectItem(0, true);
      return true;
    }
    case PresetFileItem::kAppend:
    case PresetFileItem::kOpen:
      if (!set.loadWithDialog(item == PresetFileItem::kAppend)) return false;
      v.SetSelected(0);
      v.EnsureCurrentVisible(true);
      return true;
    case PresetFileItem::kSave:
      if (!set.saveWithDialog()) return false;
      // The list's change notification brings the path label up to date.
      v.SetSelected(v.GetSelected());
      v.EnsureCurrentVisible(true);
      return true;
  }
  // Reached only for a value outside the enum, which does nothing and reports false.
  return false;
}

// Each lambda holds the manager by reference, so the manager must outlive the returned ops; false
// as LoadFromFile's second argument replaces the items instead of appending.
SPresetSetOps PresetSetOpsOf(CPenMethodMngr& s) {
  return {[&s] { return s.GetFileName(); }, [&s](const std::string& p) { return s.LoadFromFile(p, false); },
          [&s](bool append) { return s.LoadWithDialog(append); }, [&s] { return s.SaveWithDialog(); }};
}
SPresetSetOps PresetSetOpsOf(CPenShapeMngr& s) {
  return {[&s] { return s.GetFileName(); }, [&s](const std::string& p) { return s.LoadFromFile(p, false); },
          [&s](bool append) { return s.LoadWithDialog(append); }, [&s] { return s.SaveWithDialog(); }};
}
SPresetSetOps PresetSetOpsOf(TSwatchMngr& s) {
  return {[&s] { return s.FileName(); }, [&s](const std::string& p) { return s.LoadFromFile(p, false); },
          [&s](bool append) { return s.LoadWithDialog(append); }, [&s] { return s.SaveWithDialog(); }};
}
SPresetSetOps PresetSetOpsOf(CGradMngr& s) {
  return {[&s] { return s.FileName(); }, [&s](const std::string& p) { return s.LoadFromFile(p, false); },
          [&s](bool append) { return s.LoadWithDialog(append); }, [&s] { return s.SaveWithDialog(); }};
}
SPresetSetOps PresetSetOpsOf(CToneMngr& s) {
  return {[&s] { return s.FileName(); }, [&s](const std::string& p) { return s.LoadFromFile(p, false); },
          [&s](bool append) { return s.LoadWithDialog(append); }, [&s] { return s.SaveWithDialog(); }};
}

// Returns an empty string when no candidate exists, and callers treat empty as no file; with
// "default.tpl", a missing file setting and a folder setting "x", it tries x joined with
// default.tpl next.
std::string LookUpDefaultPresetFile(const std::string& fileSetting, const std::string& folderSetting,
                                    const std::string& programFolder, const std::string& name) {
  if (PresetFileExists(fileSetting)) return fileSetting;
  std::string path = JoinPath(folderSetting, name);
  if (PresetFileExists(path)) return path;
  path = JoinPath(JoinPath(programFolder, "preset"), name);
  return PresetFileExists(path) ? path : std::string();
}

CPresetFileSets::CPresetFileSets() {
  // Index 0 is the left side and 1 the right; both sides of every kind exist from construction on.
  for (int32_t i = 0; i < 2; ++i) {
    brushes[static_cast<size_t>(i)] = std::make_unique<CPenMethodMngr>();
    nibs[static_cast<size_t>(i)] = std::make_unique<CPenShapeMngr>();
    swatches[static_cast<size_t>(i)] = std::make_unique<TSwatchMngr>();
    gradients[static_cast<size_t>(i)] = std::make_unique<CGradMngr>(false);
    tones[static_cast<size_t>(i)] = std::make_unique<CToneMngr>();
  }
}

CPresetFileSets::~CPresetFileSets() = default;

void CPresetFileSets::LoadDefaults(const CAppProfile& profile) {
  PresetSettingsHost& host = GetPresetSettingsHost();
  const std::string program = host.ProgramFolder();
  // The brush and nib sets write what they find into the strings they get: copies here.
  std::string penPath = profile.penPath, brushFile = profile.brushFile, nibFile = profile.nibFile;
  brushes[0]->LoadDefault(true, penPath, brushFile, program);
  // Restored so that the nib set starts from the profile's folder and not from what the brush set
  // wrote.
  penPath = profile.penPath;
  nibs[0]->LoadDefault(true, penPath, nibFile, program);
  auto look = [&](PresetSet set, const char* name) {
    return LookUpDefaultPresetFile(host.File(set), host.Folder(set), program, name);
  };
  std::string path = look(PresetSet::kSwatches, "default.tpl");
  // A missing file and a file that fails to load both fall back to the built-in colours.
  if (path.empty() || !swatches[0]->LoadFromFile(path, false)) swatches[0]->AddDefaultColours();
  path = look(PresetSet::kGradients, "default.tgs");
  if (path.empty() || !gradients[0]->LoadFromFile(path, false)) gradients[0]->LoadBuiltins();
  path = look(PresetSet::kTones, "default.tts");
  if (path.empty() || !tones[0]->LoadFromFile(path, false)) tones[0]->LoadBuiltins();
  // Clears every set's flag, the right ones included, so built-in fallbacks do not count as edits
  // and revert starts disabled.
  for (int32_t i = 0; i < 2; ++i) {
    brushes[static_cast<size_t>(i)]->SetModified(false);
    nibs[static_cast<size_t>(i)]->SetModified(false);
    swatches[static_cast<size_t>(i)]->SetModified(false);
    gradients[static_cast<size_t>(i)]->SetModified(false);
    tones[static_cast<size_t>(i)]->SetModified(false);
  }
}

}  // namespace tf
