// The tool window's commands on tool items and preset sets.
#include "toolwindow/PresetSetCommands.h"

#include <sys/stat.h>

#include "program/AppProfile.h"
#include "paint/GradientSet.h"
#include "paint/NibPreset.h"
#include "paint/PaintParam.h"
#include "paint/PenMethod.h"
#include "paint/Swatches.h"
#include "paint/ToneSet.h"
#include "paint/ToolDefs.h"
#include "platform/Confirm.h"
#include "platform/ResourceText.h"

namespace tf {

namespace {

// Null until SetPresetSetCommands is called; the pointer is only stored and handed back here,
// never freed.
CPresetSetCommands* g_commands = nullptr;

// True only for a non-empty path that stat accepts and that names a regular file, so a directory,
// a missing file or a set that has never had a file name all read as absent.
bool FileExists(const std::string& path) {
  struct stat st {};
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The format always gets two string arguments: the item or set word, then either the ellipsis text
// or an empty string. A caption that opens a dialog or question passes true; an immediate action
// such as duplicate passes false.
std::string Caption(TextId format, const std::string& word, bool ellipsis) {
  return TxFormat(format, word.c_str(), ellipsis ? Tx(TextId::PresetEllipsis) : "");
}

}  // namespace

// Tool kind 23 is checked before the paint-kind lookup, so it always goes to the gradients. Any
// other kind goes to the brushes only when it converts to a paint kind whose engine is 2. A failed
// conversion gives kNone.
ToolItemTarget ToolItemTargetOf(uint8_t toolKind) {
  if (toolKind == 23) return ToolItemTarget::kGradients;
  uint8_t paintKind = 0;
  if (ToolToPaintKind(toolKind, paintKind) && PaintKindEngine(paintKind) == 2) return ToolItemTarget::kBrushes;
  return ToolItemTarget::kNone;
}

// kNone maps to kOther, for which Commands returns an empty row, so the set items then do nothing.
PresetListKind ListKindOfTarget(ToolItemTarget target) {
  switch (target) {
    case ToolItemTarget::kBrushes: return PresetListKind::kBrushes;
    case ToolItemTarget::kGradients: return PresetListKind::kGradients;
    default: return PresetListKind::kOther;
  }
}

// Returns the former pointer so a caller can put it back later; passing null unregisters.
CPresetSetCommands* SetPresetSetCommands(CPresetSetCommands* commands) {
  CPresetSetCommands* former = g_commands;
  g_commands = commands;
  return former;
}

CPresetSetCommands* GetPresetSetCommands() { return g_commands; }

// The sets, including the swatch getter, are copied by value. The profile may be null; only the
// brush and nib default loads need it, and they then fail.
CPresetSetCommands::CPresetSetCommands(const SSets& sets, CAppProfile* profile, std::string programFolder)
    : sets_(sets), profile_(profile), programFolder_(std::move(programFolder)) {}

// ---- brushes: the set tells its lists itself ----

bool CPresetSetCommands::LoadBrushSetDefault() {
  // Both are needed, because the default file's folder and name come from the profile.
  if (sets_.brushes == nullptr || profile_ == nullptr) return false;
  // No hook follows a brush load, unlike the other sets.
  return sets_.brushes->LoadDefault(true, profile_->penPath, profile_->brushFile, programFolder_);
}
bool CPresetSetCommands::LoadBrushSet(const std::string& path, bool append) {
  return sets_.brushes != nullptr && sets_.brushes->LoadFromFile(path, append);
}
bool CPresetSetCommands::OpenBrushSet(bool append) {
  return sets_.brushes != nullptr && sets_.brushes->LoadWithDialog(append);
}
bool CPresetSetCommands::SaveBrushSet(const std::string& path) {
  return sets_.brushes != nullptr && sets_.brushes->SaveToFile(path);
}
bool CPresetSetCommands::SaveBrushSetAs() { return sets_.brushes != nullptr && sets_.brushes->SaveWithDialog(); }
std::string CPresetSetCommands::BrushSetFileName() {
  return sets_.brushes != nullptr ? sets_.brushes->GetFileName() : std::string();
}

// ---- nibs ----

bool CPresetSetCommands::LoadNibSetDefault() {
  if (sets_.nibs == nullptr || profile_ == nullptr) return false;
  const bool ok = sets_.nibs->LoadDefault(true, profile_->penPath, profile_->nibFile, programFolder_);
  // The hook runs only after a successful load and only when the tool window has filled it; the
  // same holds for every load below.
  if (ok && nibSetChanged) nibSetChanged();
  return ok;
}
bool CPresetSetCommands::LoadNibSet(const std::string& path, bool append) {
  const bool ok = sets_.nibs != nullptr && sets_.nibs->LoadFromFile(path, append);
  if (ok && nibSetChanged) nibSetChanged();
  return ok;
}
bool CPresetSetCommands::OpenNibSet(bool append) {
  const bool ok = sets_.nibs != nullptr && sets_.nibs->LoadWithDialog(append);
  if (ok && nibSetChanged) nibSetChanged();
  return ok;
}
bool CPresetSetCommands::SaveNibSet(const std::string& path) { return sets_.nibs != nullptr && sets_.nibs->SaveToFile(path); }
bool CPresetSetCommands::SaveNibSetAs() { return sets_.nibs != nullptr && sets_.nibs->SaveWithDialog(); }
std::string CPresetSetCommands::NibSetFileName() {
  return sets_.nibs != nullptr ? sets_.nibs->GetFileName() : std::string();
}

// ---- gradients ----

void CPresetSetCommands::GradientsLoaded(bool append) {
  // An appending load only asks for a repaint. A replacing load, which includes the default load,
  // asks the strip to select item 0.
  if (append) {
    if (gradientsAppended) gradientsAppended();
  } else if (gradientsReplaced) {
    gradientsReplaced();
  }
}
bool CPresetSetCommands::LoadGradSetDefault() {
  // The default load counts as a replacement, so the strip goes back to item 0.
  const bool ok = sets_.gradients != nullptr && sets_.gradients->LoadDefault(true);
  if (ok) GradientsLoaded(false);
  return ok;
}
bool CPresetSetCommands::LoadGradSet(const std::string& path, bool append) {
  const bool ok = sets_.gradients != nullptr && sets_.gradients->LoadFromFile(path, append);
  if (ok) GradientsLoaded(append);
  return ok;
}
bool CPresetSetCommands::OpenGradSet(bool append) {
  const bool ok = sets_.gradients != nullptr && sets_.gradients->LoadWithDialog(append);
  if (ok) GradientsLoaded(append);
  return ok;
}
bool CPresetSetCommands::SaveGradSet(const std::string& path) {
  return sets_.gradients != nullptr && sets_.gradients->Save(path);
}
bool CPresetSetCommands::SaveGradSetAs() { return sets_.gradients != nullptr && sets_.gradients->SaveWithDialog(); }
std::string CPresetSetCommands::GradSetFileName() {
  return sets_.gradients != nullptr ? sets_.gradients->FileName() : std::string();
}

// ---- tones: the strip shows item 0 after every load ----

bool CPresetSetCommands::LoadToneSetDefault() {
  const bool ok = sets_.tones != nullptr && sets_.tones->LoadDefault(true);
  if (ok && tonesLoaded) tonesLoaded();
  return ok;
}
bool CPresetSetCommands::LoadToneSet(const std::string& path, bool append) {
  const bool ok = sets_.tones != nullptr && sets_.tones->LoadFromFile(path, append);
  if (ok && tonesLoaded) tonesLoaded();
  return ok;
}
bool CPresetSetCommands::OpenToneSet(bool append) {
  const bool ok = sets_.tones != nullptr && sets_.tones->LoadWithDialog(append);
  if (ok && tonesLoaded) tonesLoaded();
  return ok;
}
bool CPresetSetCommands::SaveToneSet(const std::string& path) { return sets_.tones != nullptr && sets_.tones->Save(path); }
bool CPresetSetCommands::SaveToneSetAs() { return sets_.tones != nullptr && sets_.tones->SaveWithDialog(); }
std::string CPresetSetCommands::ToneSetFileName() {
  return sets_.tones != nullptr ? sets_.tones->FileName() : std::string();
}

// ---- swatches ----

void CPresetSetCommands::SwatchesLoaded(bool append) {
  if (append) {
    if (swatchesAppended) swatchesAppended();
  } else if (swatchesReplaced) {
    swatchesReplaced();
  }
}
bool CPresetSetCommands::LoadSwatchSetDefault() {
  // The swatch set is fetched afresh on each call because the swatch list owns it and may hold a
  // different one by then. An empty getter or a null set gives false.
  TSwatchMngr* set = sets_.swatches ? sets_.swatches() : nullptr;
  const bool ok = set != nullptr && set->LoadDefault(true);
  if (ok) SwatchesLoaded(false);
  return ok;
}
bool CPresetSetCommands::LoadSwatchSet(const std::string& path, bool append) {
  TSwatchMngr* set = sets_.swatches ? sets_.swatches() : nullptr;
  const bool ok = set != nullptr && set->LoadFromFile(path, append);
  if (ok) SwatchesLoaded(append);
  return ok;
}
bool CPresetSetCommands::OpenSwatchSet(bool append) {
  TSwatchMngr* set = sets_.swatches ? sets_.swatches() : nullptr;
  const bool ok = set != nullptr && set->LoadWithDialog(append);
  if (ok) SwatchesLoaded(append);
  return ok;
}
bool CPresetSetCommands::SaveSwatchSet(const std::string& path) {
  TSwatchMngr* set = sets_.swatches ? sets_.swatches() : nullptr;
  return set != nullptr && set->SaveToFile(path);
}
bool CPresetSetCommands::SaveSwatchSetAs() {
  TSwatchMngr* set = sets_.swatches ? sets_.swatches() : nullptr;
  return set != nullptr && set->SaveWithDialog();
}
std::string CPresetSetCommands::SwatchSetFileName() {
  TSwatchMngr* set = sets_.swatches ? sets_.swatches() : nullptr;
  return set != nullptr ? set->FileName() : std::string();
}

// Each row wraps only four commands: load from a path, open with a dialog, save-as and the file
// name. Default loads and saves to a path are not reachable through it. The lambdas capture this,
// so a row must not be called after this object is gone. kOther and any other kind leave every
// function empty, and Complete() is then false.
SPresetSetCommandRow CPresetSetCommands::Commands(PresetListKind kind) {
  SPresetSetCommandRow r;
  switch (kind) {
    case PresetListKind::kBrushes:
      r.load = [this](const std::string& p, bool a) { return LoadBrushSet(p, a); };
      r.open = [this](bool a) { return OpenBrushSet(a); };
      r.saveAs = [this] { return SaveBrushSetAs(); };
      r.fileName = [this] { return BrushSetFileName(); };
      break;
    case PresetListKind::kNibs:
      r.load = [this](const std::string& p, bool a) { return LoadNibSet(p, a); };
      r.open = [this](bool a) { return OpenNibSet(a); };
      r.saveAs = [this] { return SaveNibSetAs(); };
      r.fileName = [this] { return NibSetFileName(); };
      break;
    case PresetListKind::kGradients:
      r.load = [this](const std::string& p, bool a) { return LoadGradSet(p, a); };
      r.open = [this](bool a) { return OpenGradSet(a); };
      r.saveAs = [this] { return SaveGradSetAs(); };
      r.fileName = [this] { return GradSetFileName(); };
      break;
    case PresetListKind::kTones:
      r.load = [this](const std::string& p, bool a) { return LoadToneSet(p, a); };
      r.open = [this](bool a) { return OpenToneSet(a); };
      r.saveAs = [this] { return SaveToneSetAs(); };
      r.fileName = [this] { return ToneSetFileName(); };
      break;
    case PresetListKind::kSwatches:
      r.load = [this](const std::string& p, bool a) { return LoadSwatchSet(p, a); };
      r.open = [this](bool a) { return OpenSwatchSet(a); };
      r.saveAs = [this] { return SaveSwatchSetAs(); };
      r.fileName = [this] { return SwatchSetFileName(); };
      break;
    default: break;
  }
  return r;
}

// All three must hold. A set that was never saved has an empty or missing file, so it gives false
// even when the list is modified.
bool CPresetSetCommands::CanRevert(PresetListKind kind, CListViewCore& list) {
  const SPresetSetCommandRow r = Commands(kind);
  return r.Complete() && FileExists(r.fileName()) && list.GetModified();
}

// ---------------------------------------------------------------------------------------------
// Menus

std::array<SMenuItemState, kPopupMenuItemCount> PreparePaneMenu(PresetListKind kind, CListViewCore& list,
                                                                bool canRevert) {
  // Starts from the popup's menu with a fresh input holding only the kind: no preview, no show-all
  // item and no set file. Revert is then forced to the caller's canRevert, and append is always
  // enabled.
  SPopupMenuInput in;
  in.kind = kind;
  auto m = PreparePopupMenu(list, in);
  auto at = [&m](PopupMenuItem item) -> SMenuItemState& { return m[static_cast<size_t>(item)]; };
  using I = PopupMenuItem;
  at(I::kSetRevert).enabled = canRevert;
  at(I::kSetAppend).enabled = true;
  // The swatch menu hides duplicate, delete, edit and the medium and large list styles. It keeps
  // text, the three icon sizes and the small list, under swatch captions.
  if (kind == PresetListKind::kSwatches) {
    at(I::kItemAppend).caption = Tx(TextId::SwatchMenuNew);
    for (I hidden : {I::kItemDuplicate, I::kItemDelete, I::kItemEdit, I::kDispListM, I::kDispListL})
      at(hidden).visible = false;
    at(I::kDispListS).caption = Tx(TextId::SwatchMenuDispList);
    for (I display : {I::kDispText, I::kDispIconS, I::kDispIconM, I::kDispIconL, I::kDispListS})
      at(display).visible = true;
    at(I::kSetRevert).caption = Tx(TextId::SwatchMenuRevert);
  } else {
    // The brush pane's list: every display item.
    for (int32_t i = static_cast<int32_t>(I::kDispText); i <= static_cast<int32_t>(I::kDispListL); ++i)
      m[static_cast<size_t>(i)].visible = true;
  }
  return m;
}

std::array<SMenuItemState, kOptionMenuItemCount> PrepareOptionMenu(ToolItemTarget target, CListViewCore& list,
                                                                   bool canRevert, bool dblClickSetting) {
  // Value-initialised entries start visible, disabled and unchecked, with an empty caption. For
  // kNone every entry is hidden and nothing else is filled.
  std::array<SMenuItemState, kOptionMenuItemCount> m{};
  if (target == ToolItemTarget::kNone) {
    for (auto& s : m) s.visible = false;
    return m;
  }
  const PresetListKind kind = ListKindOfTarget(target);
  const std::string item = PresetItemWord(kind), set = PresetSetWord(kind);
  // n is the end position. New asks whether an item may go there, and Duplicate asks whether the
  // current item c may be copied there.
  const int32_t n = list.GetCount(), c = list.CurrentIndex();
  auto at = [&m](OptionMenuItem i) -> SMenuItemState& { return m[static_cast<size_t>(i)]; };
  using O = OptionMenuItem;
  // The fields are set in order: visible, enabled, checked, caption. Only the double-click entry
  // is ever checked, and it mirrors dblClickSetting.
  at(O::kNew) = {true, list.CanInsertAt(n), false, Caption(TextId::PresetMenuNew, item, true)};
  at(O::kDuplicate) = {true, list.CanCopyFrom(n, &list, c), false, Caption(TextId::PresetMenuDuplicate, item, false)};
  at(O::kDelete) = {true, list.CanDelete(c), false, Caption(TextId::PresetMenuDelete, item, true)};
  at(O::kEdit) = {true, list.CanEditItem(c), false, Caption(TextId::PresetMenuEdit, item, true)};
  at(O::kRevert) = {true, canRevert, false, Caption(TextId::PresetMenuRevert, set, true)};
  at(O::kAppend) = {true, true, false, Caption(TextId::PresetMenuAppend, set, true)};
  at(O::kSave) = {true, true, false, Caption(TextId::PresetMenuSave, set, true)};
  at(O::kOpen) = {true, true, false, Caption(TextId::PresetMenuOpen, set, true)};
  at(O::kDblClick) = {true, true, dblClickSetting, Tx(TextId::OptionMenuDblClick)};
  return m;
}

// Only a Yes answer counts; No or closing the question gives false.
bool ConfirmDelete(PresetListKind kind) {
  const std::string word = PresetItemWord(kind);
  return AskConfirm(TxFormat(TextId::PresetDeleteQuestion, word.c_str()), kButtonsYesNo) == kResultYes;
}

namespace {

// Save is tested before revert, and revert before open, so save wins if several flags are set.
// Revert reloads the set from its own file name and replaces the set (append false). append
// matters only for the dialog open.
bool RunSetItem(bool isRevert, bool append, bool save, PresetListKind kind, CPresetSetCommands* commands) {
  if (commands == nullptr) return false;
  const SPresetSetCommandRow r = commands->Commands(kind);
  if (!r.Complete()) return false;
  if (save) return r.saveAs();
  if (isRevert) return r.load(r.fileName(), false);
  return r.open(append);
}

}  // namespace

bool RunPresetMenuItem(PopupMenuItem item, PresetListKind kind, CListViewCore& list, CPresetSetCommands* commands,
                       bool reselect) {
  // Falls back to the current index when nothing is selected (GetSelected below 0). The index is
  // taken once, before any question or change.
  const int32_t s = list.GetSelected() >= 0 ? list.GetSelected() : list.CurrentIndex();
  const int32_t n = list.GetCount();
  bool ok = false;
  using I = PopupMenuItem;
  switch (item) {
    case I::kItemAppend: ok = list.NewItem(true); break;
    // The copy of item s goes to position n, the end of the list.
    case I::kItemDuplicate: ok = list.CopyItem(n, s, true); break;
    case I::kItemDelete:
      // The index is the one selected before the question.
      ok = list.CanDelete(s) && ConfirmDelete(kind) && list.DeleteItem(s, true);
      break;
    case I::kItemEdit: ok = list.EditItem(s); break;
    case I::kSetRevert: ok = RunSetItem(true, false, false, kind, commands); break;
    case I::kSetAppend: ok = RunSetItem(false, true, false, kind, commands); break;
    case I::kSetOpen: ok = RunSetItem(false, false, false, kind, commands); break;
    // Save returns at once, so the list is not reselected after it.
    case I::kSetSave: return RunSetItem(false, false, true, kind, commands);
    // Preview, show-all and other items map to -1 and return false. For a display item, success is
    // judged by reading the style back from the list rather than assuming it took effect.
    default: {
      const int32_t style = PopupMenuStyle(item);
      if (style < 0) return false;
      list.SetDisplayStyle(style);
      return list.DisplayStyle() == style;
    }
  }
  // The set items always reselect, since the set's contents may have changed. The index is read
  // again here because the command may have changed the selection. Reselect runs even when the
  // command failed.
  if (reselect || item == I::kSetRevert || item == I::kSetAppend || item == I::kSetOpen)
    list.SelectItem(list.GetSelected() >= 0 ? list.GetSelected() : list.CurrentIndex(), true);
  return ok;
}

bool RunOptionMenuItem(OptionMenuItem item, ToolItemTarget target, CListViewCore& list, CPresetSetCommands* commands,
                       CAppProfile& profile, CListViewCore* itemList, CListViewCore* gradientList) {
  // Without a target, nothing runs and nothing is reselected.
  if (target == ToolItemTarget::kNone) return false;
  const PresetListKind kind = ListKindOfTarget(target);
  const int32_t c = list.CurrentIndex();
  bool ok = false;
  using O = OptionMenuItem;
  switch (item) {
    case O::kNew: ok = list.NewItem(true); break;
    // The copy goes to the end of the list (a negative index appends in these lists).
    case O::kDuplicate: ok = list.DuplicateItem(-1, true); break;
    case O::kDelete: ok = list.CanDelete(c) && ConfirmDelete(kind) && list.DeleteItem(c, true); break;
    case O::kEdit: ok = list.EditItem(c); break;
    case O::kRevert: ok = RunSetItem(true, false, false, kind, commands); break;
    case O::kAppend: ok = RunSetItem(false, true, false, kind, commands); break;
    case O::kOpen: ok = RunSetItem(false, false, false, kind, commands); break;
    // Unlike in RunPresetMenuItem, save here falls through to the reselect at the end.
    case O::kSave: ok = RunSetItem(false, false, true, kind, commands); break;
    case O::kDblClick: {
      // The setting is flipped first and then copied to each list given, skipping null ones. Only
      // the kLvEditDoubleClick bit changes: with the setting turned on, options 0x0001 become
      // 0x0201; turned off, 0x0201 become 0x0001.
      profile.OptionListDblClick = !profile.OptionListDblClick;
      for (CListViewCore* l : {itemList, gradientList}) {
        if (l == nullptr) continue;
        const uint16_t options = l->Options();
        l->SetOptions(profile.OptionListDblClick ? uint16_t(options | kLvEditDoubleClick)
                                                 : uint16_t(options & ~kLvEditDoubleClick));
      }
      ok = true;
      break;
    }
    default: return false;
  }
  // Every handled item ends by reselecting the current item, whether or not it succeeded.
  list.SelectItem(list.CurrentIndex(), true);
  return ok;
}

// Copies the current item to the end position n. In an empty list, n is 0, and success depends on
// what CanInsertAt allows there.
bool NewToolItem(CListViewCore& list) {
  const int32_t n = list.GetCount();
  return list.CanInsertAt(n) && list.PutCurrentAt(n, true);
}

// The deletability check comes before the question, so no question is asked for an item that
// cannot be deleted. Alt skips the question and deletes straight away.
bool DeleteToolItem(CListViewCore& list, PresetListKind kind, bool altDown) {
  const int32_t c = list.CurrentIndex();
  if (!list.CanDelete(c)) return false;
  if (!altDown && !ConfirmDelete(kind)) return false;
  return list.DeleteItem(c, true);
}

}  // namespace tf
