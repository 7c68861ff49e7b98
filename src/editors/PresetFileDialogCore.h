// The preset file dialog's logic without widgets: its ten preset sets (a left and a right one of
// each kind, never the tool window's), what each page shows, the set menu's states and commands.
#pragma once
// The widgets (editors/qt/PresetFileDialog.h, TFormPresetFile) make the lists and previews of a page
// and call these rules.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace tf {

class CAppProfile;
class CGradMngr;
class CListViewCore;
class CPenMethodMngr;
class CPenShapeMngr;
class CToneMngr;
class TSwatchMngr;

// Pages: brushes, nibs, swatches, gradients, tones.
inline constexpr int32_t kPresetFilePageCount = 5;
enum : int32_t { kPageBrushes = 0, kPageNibs = 1, kPageSwatches = 2, kPageGradients = 3, kPageTones = 4 };

// The style a side shows on a page for its remembered style: the nib list shows 4 for 0, the
// swatch list 5 for 0 or 1.
uint8_t PresetPageStyle(int32_t page, uint8_t remembered);

// The set menu's display items in menu order ("&1" text ... "&7" large list) and their styles.
inline constexpr int32_t kPresetMenuStyleCount = 7;
inline constexpr std::array<uint8_t, kPresetMenuStyleCount> kPresetMenuStyles = {6, 0, 1, 2, 3, 4, 5};

struct SPresetFileMenu {
  bool duplicate = false;
  bool remove = false;
  std::array<bool, kPresetMenuStyleCount> style{};  // offered (visible and enabled)
  int32_t checked = -1;                             // the display item of the current style
  bool revert = false;
  bool append = true;
  bool save = false;
  bool open = true;
};
// The menu for the target list of a page; fileExists: the set's file is there.
SPresetFileMenu PresetFileMenuState(CListViewCore& list, int32_t page, bool fileExists);

// What the set menu does to a side's set.
struct SPresetSetOps {
  std::function<std::string()> fileName;
  std::function<bool(const std::string& path)> loadFromFile;  // replacing the items
  std::function<bool(bool append)> loadWithDialog;
  std::function<bool()> saveWithDialog;
};
SPresetSetOps PresetSetOpsOf(CPenMethodMngr& set);
SPresetSetOps PresetSetOpsOf(CPenShapeMngr& set);
SPresetSetOps PresetSetOpsOf(TSwatchMngr& set);
SPresetSetOps PresetSetOpsOf(CGradMngr& set);
SPresetSetOps PresetSetOpsOf(CToneMngr& set);

enum class PresetFileItem : uint8_t { kDuplicate, kDelete, kStyle, kRevert, kAppend, kSave, kOpen };
// Runs a menu item on the target list (style: the display item's style; remembered: the side's
// style, which a style item sets). True when it did something.
bool RunPresetFileCommand(CListViewCore& list, const SPresetSetOps& set, PresetFileItem item, uint8_t style,
                          uint8_t& remembered);

// A set's default file as the preset sets find it at start-up (the file setting, else name in the
// folder setting, else name in the program's "preset" folder), without writing the settings.
std::string LookUpDefaultPresetFile(const std::string& fileSetting, const std::string& folderSetting,
                                    const std::string& programFolder, const std::string& name);

// The dialog's ten sets: the left set of each kind loads its default set file (the built-ins
// when none loads), the right ones start empty. Loading leaves the settings as they are.
struct CPresetFileSets {
  CPresetFileSets();
  ~CPresetFileSets();
  void LoadDefaults(const CAppProfile& profile);
  std::array<std::unique_ptr<CPenMethodMngr>, 2> brushes;
  std::array<std::unique_ptr<CPenShapeMngr>, 2> nibs;
  std::array<std::unique_ptr<TSwatchMngr>, 2> swatches;  // lent to the swatch lists while shown
  std::array<std::unique_ptr<CGradMngr>, 2> gradients;
  std::array<std::unique_ptr<CToneMngr>, 2> tones;
};

}  // namespace tf
