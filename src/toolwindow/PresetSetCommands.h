// The tool window's commands on tool items and whole preset sets, without widgets: the new and
// delete buttons of the options pane, the caption-bar menus of the options, swatch and brush panes
// and of the preset popups (enabling, captions, what a click does), and one wrapper per preset set
// for loading and saving that keeps the lists in step.
#pragma once
// The tool window (toolwindow/qt/ToolForm.h) makes one CPresetSetCommands over its sets, fills the list
// refresh hooks and registers it (SetPresetSetCommands); the preset popups look the commands of
// their set up there and do nothing without them. The menus' items and their states are the
// preset popup's (toolwindow/PresetPopupCore.h, PopupMenuItem and SMenuItemState).
#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "toolwindow/PresetPopupCore.h"

namespace tf {

class CAppProfile;
class CGradMngr;
class CListViewCore;
class CPenMethodMngr;
class CPenShapeMngr;
class CToneMngr;
class TSwatchMngr;

// Where the tool-item commands go for a tool kind: the gradient strip and set (kind 23), the
// tool-item list and the brush set (painting kinds of the current engine), else nowhere.
enum class ToolItemTarget : uint8_t { kNone, kBrushes, kGradients };
ToolItemTarget ToolItemTargetOf(uint8_t toolKind);
PresetListKind ListKindOfTarget(ToolItemTarget target);

// The commands of one set the popups and menus reach; empty functions when the set has none.
struct SPresetSetCommandRow {
  std::function<bool(const std::string& path, bool append)> load;
  std::function<bool(bool append)> open;
  std::function<bool()> saveAs;
  std::function<std::string()> fileName;
  bool Complete() const { return load && open && saveAs && fileName; }
};

class CPresetSetCommands {
 public:
  struct SSets {
    CPenMethodMngr* brushes = nullptr;
    CPenShapeMngr* nibs = nullptr;
    CGradMngr* gradients = nullptr;
    CToneMngr* tones = nullptr;
    // The swatch list owns its set: the set it holds now.
    std::function<TSwatchMngr*()> swatches;
  };
  // The profile holds the brush and nib sets' default files (penPath, brushFile, nibFile); the
  // program folder is where "preset" lies.
  CPresetSetCommands(const SSets& sets, CAppProfile* profile, std::string programFolder);

  // ---- set wrappers (true on success) ----
  bool LoadBrushSetDefault();
  bool LoadBrushSet(const std::string& path, bool append);
  bool OpenBrushSet(bool append);
  bool SaveBrushSet(const std::string& path);
  bool SaveBrushSetAs();
  std::string BrushSetFileName();
  bool LoadNibSetDefault();
  bool LoadNibSet(const std::string& path, bool append);
  bool OpenNibSet(bool append);
  bool SaveNibSet(const std::string& path);
  bool SaveNibSetAs();
  std::string NibSetFileName();
  bool LoadGradSetDefault();
  bool LoadGradSet(const std::string& path, bool append);
  bool OpenGradSet(bool append);
  bool SaveGradSet(const std::string& path);
  bool SaveGradSetAs();
  std::string GradSetFileName();
  bool LoadToneSetDefault();
  bool LoadToneSet(const std::string& path, bool append);
  bool OpenToneSet(bool append);
  bool SaveToneSet(const std::string& path);
  bool SaveToneSetAs();
  std::string ToneSetFileName();
  bool LoadSwatchSetDefault();
  bool LoadSwatchSet(const std::string& path, bool append);
  bool OpenSwatchSet(bool append);
  bool SaveSwatchSet(const std::string& path);
  bool SaveSwatchSetAs();
  std::string SwatchSetFileName();

  // The commands of the set behind a list kind (kOther: none).
  SPresetSetCommandRow Commands(PresetListKind kind);
  // The set has a file that exists and unsaved changes.
  bool CanRevert(PresetListKind kind, CListViewCore& list);

  // ---- list refresh hooks (the tool window's lists) ----
  std::function<void()> gradientsAppended;  // repaint the strip and the pane's list
  std::function<void()> gradientsReplaced;  // the strip selects item 0, the tool is applied
  std::function<void()> tonesLoaded;        // the tone strip selects item 0
  std::function<void()> swatchesAppended;   // repaint the swatch list
  std::function<void()> swatchesReplaced;   // the swatch list selects item 0
  std::function<void()> nibSetChanged;

 private:
  void GradientsLoaded(bool append);
  void SwatchesLoaded(bool append);
  SSets sets_;
  CAppProfile* profile_;
  std::string programFolder_;
};

// The registered commands (the tool window's), or null.
CPresetSetCommands* SetPresetSetCommands(CPresetSetCommands* commands);
CPresetSetCommands* GetPresetSetCommands();

// ---- Menus ----

// The brush pane's (PopBrush) and the swatch pane's (PopSwatch) menus: PopupMenuItem states for
// their lists (items the menu lacks are hidden).
std::array<SMenuItemState, kPopupMenuItemCount> PreparePaneMenu(PresetListKind kind, CListViewCore& list,
                                                                bool canRevert);

// The display items of the layer pane's menu (PopLayer) and of the mask pane's (PopMask): the
// list style each sets, in menu order.
inline constexpr int32_t kLayerMenuStyles[4] = {6, 3, 4, 5};
inline constexpr int32_t kMaskMenuStyles[7] = {6, 0, 1, 2, 3, 4, 5};

// The options pane's menu (PopOption).
enum class OptionMenuItem : uint8_t { kNew, kDuplicate, kDelete, kEdit, kRevert, kAppend, kSave, kOpen, kDblClick, kCount };
inline constexpr int32_t kOptionMenuItemCount = static_cast<int32_t>(OptionMenuItem::kCount);
std::array<SMenuItemState, kOptionMenuItemCount> PrepareOptionMenu(ToolItemTarget target, CListViewCore& list,
                                                                   bool canRevert, bool dblClickSetting);

// A click on an item of a popup's or pane's menu, on the list and its set's commands (display
// and set items included; preview and show-all items are the popup's). The delete item asks
// first and deletes only on Yes. reselect: the list selects its current item again at the end.
bool RunPresetMenuItem(PopupMenuItem item, PresetListKind kind, CListViewCore& list, CPresetSetCommands* commands,
                       bool reselect);
// A click on the options menu. The double-click item toggles the setting and bit 0x200 of the
// options word of each list given (the tool-item list and the pane's gradient list).
bool RunOptionMenuItem(OptionMenuItem item, ToolItemTarget target, CListViewCore& list, CPresetSetCommands* commands,
                       CAppProfile& profile, CListViewCore* itemList, CListViewCore* gradientList);

// The options pane's new button: a copy of the current item at the end of the list.
bool NewToolItem(CListViewCore& list);
// The delete button: unless Alt is held, asks "選択された%sを削除してよろしいですか？" and deletes only
// on Yes.
bool DeleteToolItem(CListViewCore& list, PresetListKind kind, bool altDown);
// The question of a delete; true on Yes.
bool ConfirmDelete(PresetListKind kind);

}  // namespace tf
