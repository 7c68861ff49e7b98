// The main window's action table: the 207 actions (name, category, caption, shortcut,
// visibility, check kind), the menu bar's layout and the shortcut texts, without a window.
#pragma once
// What every part of the program that names an action reads: the ids, the rows, the menu bar's
// layout, the keys and the captions. The actions' handlers and the commands they run are the main
// window's (app/MainActions.h); the tool window's panes and the document window name actions by
// their ids from here.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ResourceTextIds.h"
#include "platform/Host.h"

namespace tf {

// The 207 actions in table order (the menus' order, then the actions no menu shows).
#define TF_MAIN_ACTIONS(X)                                                                             \
  /* File */                                                                                           \
  X(ActFileNew) X(ActFileNewFromCB) X(ActFileOpen) X(ActEventOpen) X(ActFileClose) X(ActFileSave)      \
  X(ActFileSaveAs) X(ActEventSaveAs) X(ActFileRevert) X(ActFileNewFromTwain32) X(ActLyrSaveAs)         \
  X(ActFileSaveAuto) X(ActFilePrinterSetup) X(ActFilePrintPreview) X(ActFilePrint) X(ActEventUpload)   \
  X(ActFileExit)                                                                                       \
  /* Edit */                                                                                           \
  X(ActEditUndo) X(ActEditRedo) X(ActEditCut) X(ActEditCopyLayer) X(ActEditCopyImage)                  \
  X(ActEditPasteNew) X(ActEditFill) X(ActEditDelete) X(ActEditDens2A) X(ActEditUndoClear)              \
  X(ActEventRecStop) X(ActEditPresetFile) X(ActEditOpt)                                                \
  /* Image */                                                                                          \
  X(ActImgSize) X(ActImgTrim) X(ActImgReso) X(ActImgCanvasCol) X(ActImgFlipH) X(ActImgFlipV)           \
  X(ActImgRot90) X(ActImgRot270) X(ActImgRot180) X(ActImgInvert)                                       \
  /* Layer */                                                                                          \
  X(ActLyrNew) X(ActLyrDup) X(ActLyrDel) X(ActLyrSelDup) X(ActLyrSelNew) X(ActLyrGroupI)               \
  X(ActLyrGroupO) X(ActLyrGroupDel) X(ActLyrClearA) X(ActLyrFillA) X(ActLyrInvertA) X(ActLyrSel2A)     \
  X(ActLyrProtectA) X(ActLyrMergeD) X(ActLyrMergeG) X(ActLyrMergeV2) X(ActLyrMergeV) X(actLyrFlipLR)   \
  X(actLyrFlipTB) X(ActLyrRot90) X(ActLyrRot270) X(actLyrRot180) X(ActLyrRot) X(ActLyrScale)           \
  X(ActViewCurLyr) X(ActViewAllLyr) X(ActViewNoLyr) X(ActViewFlipLyr) X(ActLyrTrimOut) X(ActLyrOpt)    \
  /* Select */                                                                                         \
  X(ActSelAll) X(ActSelCancel) X(ActSelInvert) X(ActSelColorRange) X(ActSelExp1) X(ActSelCol1)         \
  X(ActSelExp) X(ActSelCol2) X(ActMaskNew) X(ActMaskNewFromLyrD) X(ActMaskNewFromLyrA) X(ActMaskDup)   \
  X(ActMaskDel) X(ActSelEnable) X(ActMaskTrimOut) X(ActMaskOption)                                     \
  /* Filter */                                                                                         \
  X(ActFilterRepeat) X(actFilterLevels4) X(actFilterGamma4) X(actFilterContrast4) X(actFilterHLS4)     \
  X(actFilterMono) X(actFilterNega) X(actFilterSolarization) X(actFilterMonotone) X(actFilterPoster4)  \
  X(actFilterGradateMap) X(actFilterBlur) X(actFilterBlurStrong) X(actFilterBlurMove4)                 \
  X(actFilterBlurZoom) X(actFilterGauss) X(actFilterSharp4) X(actFilterSharpStrong4)                   \
  X(actFilterSharpCustom4) X(actFilterCloud) X(actFilterCloud2) X(actFilterRock) X(actFilterPlasma)    \
  X(actFilterTile) X(actFilterFloor) X(actFilterLighting) X(actFilterTwist) X(actFilterWave)           \
  X(actFilterPolar) X(actFilterFlipLR) X(actFilterFlipTB) X(actFilterRot180) X(actFilterRotate4)       \
  X(actFilterZoom4) X(actFilterNoise4) X(actFilterDifuse) X(actFilterMosaic4) X(actFilterMedian4)      \
  X(actFilterEmboss4) X(actFilterFindEdge) X(actFilterHalftone) X(actFilterCustom55)                   \
  /* View */                                                                                           \
  X(ActViewZoomI) X(ActViewZoomO) X(ActViewZoomCancel) X(ActViewAtcualPixel) X(ActViewSizeFit)         \
  X(ActViewRot0) X(ActViewRot90) X(ActViewRot270) X(ActViewRot180) X(ActViewCanvasCol) X(ActViewBGPat) \
  X(ActViewSel) X(ActViewGrid) X(ActViewAA) X(ActEventPause) X(ActEventStep) X(ActEventWait0)          \
  X(ActEventWait1) X(ActEventWait2) X(ActEventWait3) X(ActEventWait4) X(ActEventWait5)                 \
  X(ActEventWait6) X(ActEventWait7) X(ActEventWait8) X(ActEventWait9) X(ActEventStop)                  \
  /* Window */                                                                                         \
  X(actWindowCascade) X(actWindowTileHorizontal) X(actWindowTileVertical) X(actWindowArrange)          \
  X(actWindowMinimizeAll) X(actShowToolBox) X(actShowCtrlWindow) X(actShowPreviewWindow)               \
  X(ActShowInfomationView) X(ActShowEventView) X(actShowColorWindow) X(actShowPalWindow)               \
  X(actShowPenMtdList) X(actShowLayerWindow) X(actShowSelectWindow) X(ActShowLoupeWindow)              \
  X(actWindowInitAllPos)                                                                               \
  /* Help */                                                                                           \
  X(actOpenHtmlHelp) X(actWebHomePage) X(actAboutBox)                                                  \
  /* No menu */                                                                                        \
  X(actLyrNewStd) X(actLyrNewMul) X(actLyrNewAdd) X(actLyrNewSub) X(actLayerPaste)                     \
  X(actLayerBindLower) X(actFileSaveEventGuard) X(actEventPlayResume) X(actLangJapanese)               \
  X(actLangEnglish) X(ActImgDPI) X(actFilterLevel) X(actFilterGamma) X(actFilterContrast)              \
  X(actFilterHLS) X(actFilterPoster) X(actFilterSharp) X(actFilterSharpStrong) X(actFilterSharpCustom) \
  X(actFilterNoize) X(actFilterMosaic) X(actFilterBlurMove) X(actFilterEmboss) X(actShowPatWindow)     \
  X(actShowPenMethodWin) X(actShowPenShapeWin) X(actShowPenShpList) X(actShowPenWindow)                \
  X(actShowRgbWindow) X(actShowHsvWindow) X(actShowGradWindow) X(actShowToneWindow)

enum ActionId : int32_t {
#define TF_ACTION_ID(name) k##name,
  TF_MAIN_ACTIONS(TF_ACTION_ID)
#undef TF_ACTION_ID
      kActionCount
};

enum class ActionCategory : uint8_t { kNone, kFile, kEdit, kImage, kLayer, kSelect, kFilter, kView, kEvent, kWindow, kObsolete };

// A shortcut: a key (virtual-key code) with modifier bits; key 0 is none.
enum ShortCutModifier : uint8_t { kScShift = 1, kScCtrl = 2, kScAlt = 4 };
struct SShortCut {
  uint16_t key = 0;
  uint8_t modifiers = 0;
  bool operator==(const SShortCut&) const = default;
};

// Virtual-key codes the table uses beyond platform/Host.h's.
inline constexpr uint16_t kVkNumpad9 = 0x69, kVkAdd = 0x6B, kVkSubtract = 0x6D, kVkF24 = 0x87, kVkOemPlus = 0xBB,
                          kVkOemMinus = 0xBD;

// "Shift+Ctrl+N", "Ctrl++", "F7", "Ctrl+Enter"; empty for no key or an unnamed one.
std::string ShortCutToMenuText(SShortCut shortcut);

// How an action's Checked shows.
enum class CheckKind : uint8_t { kNone, kCheck, kRadio };

struct SActionRow {
  ActionId id;
  const char* name;
  ActionCategory category;
  TextId caption;
  SShortCut shortcut;   // the design-time one (the pane toggles get theirs at creation)
  bool visible;
  CheckKind check;
  bool startsEnabled;
  const char* shownKeys; // text after the tab instead of the shortcut ("Insert"), or null
};

const SActionRow& ActionRow(ActionId id);
// The action of a name (exact); kActionCount for none.
ActionId FindAction(std::string_view name);

// The menu bar as entries in order: a top menu, a submenu (its items follow until kEnd), an
// item bound to an action, a separator, the recent-file list's place.
enum class MenuEntryKind : uint8_t { kTop, kSub, kEnd, kItem, kSeparator, kRecentFiles };
struct SMenuEntry {
  MenuEntryKind kind;
  ActionId action;  // kItem
  TextId caption;   // kTop and kSub; for kItem a caption of the item's own, else TextId(-1)
};
const std::vector<SMenuEntry>& MenuLayout();

// The run-time shortcuts of the action (the table's, or the pane keys Ctrl+0 to Ctrl+9); the
// first is the one the menu shows. File > Close: Ctrl+W then Ctrl+F4; Ctrl+Enter and
// Ctrl+Shift+Enter are given for Return and the keypad's Enter by the Qt layer.
std::vector<SShortCut> ActionShortCuts(ActionId id);
// The caption as the menu shows it (the Help captions formatted, the keys after a tab).
std::string ActionMenuCaption(ActionId id);
// The name of the maker's web site (a build setting).
const char* WebSiteName();

// The playback speed items: the wait an item stores and whether a stored wait checks it.
int32_t EventWaitOfItem(int32_t item);
bool EventWaitChecks(int32_t item, int32_t wait);

// The tool window's pane number (ToolWindow::PaneViewState) of a Window menu pane toggle; -1 for
// any other action.
int32_t PaneOfAction(ActionId id);

}  // namespace tf
