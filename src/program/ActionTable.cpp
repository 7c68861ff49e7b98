/*
 * Builds the action table and the menu bar layout declared in ActionTable.h, each once per
 * process, and turns table entries into the text a menu shows. BuildRows pushes one row per action
 * in TF_MAIN_ACTIONS order, so a row's index equals its ActionId. It then patches categories,
 * shortcuts, check kinds, visibility and starting enablement. BuildLayout writes the menu bar as a
 * flat list in which each top menu or submenu runs until its matching kEnd. Rows and MenuLayout
 * keep each result in a function-local static that ActionRow, FindAction and the menu code read.
 * ActionShortCuts, ActionMenuCaption and ShortCutToMenuText add run-time keys, formatted captions
 * and localized key names on top of the rows.
 */
#include "program/ActionTable.h"

#include <array>
#include <cstdio>

#include "platform/ResourceText.h"

#ifndef TF_WEB_SITE_NAME
// Used only when the build does not define TF_WEB_SITE_NAME; WebSiteName returns whichever value
// is in effect.
#define TF_WEB_SITE_NAME "Tintaframe"
#endif

namespace tf {

namespace {

// Caption of menu entries that have no text of their own; for a kItem it means the menu shows the
// action's caption instead.
constexpr TextId kNoText = static_cast<TextId>(-1);

// Rows start with defaults (category kNone, no shortcut, visible, no check, enabled, no
// shownKeys), and the patches below override them. Later patches win over earlier ones, so the
// order of the calls matters.
std::vector<SActionRow> BuildRows() {
  std::vector<SActionRow> rows;
// The caption id is derived from the action name, e.g. ActFileNew gets TextId::MnActFileNew, so
// every action needs a matching Mn text id to compile.
#define TF_ACTION_ROW(name) \
  rows.push_back({k##name, #name, ActionCategory::kNone, TextId::Mn##name, {}, true, CheckKind::kNone, true, nullptr});
  // Expanding in enum order makes rows[id].id == id, which the indexing by ActionId below and in
  // ActionRow relies on.
  TF_MAIN_ACTIONS(TF_ACTION_ROW)
#undef TF_ACTION_ROW
  auto category = [&rows](ActionId from, ActionId to, ActionCategory c) {
    // The range is inclusive and follows enum order, so it is correct only while the actions
    // between from and to stay contiguous in TF_MAIN_ACTIONS.
    for (int32_t i = from; i <= to; ++i) rows[static_cast<size_t>(i)].category = c;
  };
  category(kActFileNew, kActFileExit, ActionCategory::kFile);
  category(kActEditUndo, kActEditOpt, ActionCategory::kEdit);
  category(kActImgSize, kActImgInvert, ActionCategory::kImage);
  category(kActLyrNew, kActLyrOpt, ActionCategory::kLayer);
  // Runs after the Layer range, so the four layer-view actions listed inside the Layer block end
  // up as kView, not kLayer.
  category(kActViewCurLyr, kActViewFlipLyr, ActionCategory::kView);
  category(kActSelAll, kActMaskOption, ActionCategory::kSelect);
  category(kActFilterRepeat, kactFilterCustom55, ActionCategory::kFilter);
  category(kActViewZoomI, kActViewAA, ActionCategory::kView);
  // Overrides the View range for ActEventPause through ActEventStop, because these follow
  // ActViewAA in the enum.
  category(kActEventPause, kActEventStop, ActionCategory::kEvent);
  category(kactWindowCascade, kactWindowInitAllPos, ActionCategory::kWindow);
  // Marks the whole no-menu tail obsolete first; the next three calls then return the language
  // actions to kNone, ActImgDPI to kImage and the pen-method through tone windows to kWindow.
  category(kactLyrNewStd, kactShowToneWindow, ActionCategory::kObsolete);
  category(kactLangJapanese, kactLangEnglish, ActionCategory::kNone);
  category(kActImgDPI, kActImgDPI, ActionCategory::kImage);
  category(kactShowPenMethodWin, kactShowToneWindow, ActionCategory::kWindow);
  // These event actions sit inside the File and Edit ranges, so they are set one by one after
  // those ranges are assigned.
  for (ActionId id : {kActEventOpen, kActEventSaveAs, kActEventUpload, kActEventRecStop})
    rows[id].category = ActionCategory::kEvent;

  // Overwrites any earlier shortcut of the row. The digit keys of the pane toggles are not stored
  // here; ActionShortCuts adds them.
  auto key = [&rows](ActionId id, uint16_t k, uint8_t modifiers) { rows[id].shortcut = SShortCut{k, modifiers}; };
  // Modifier bits combine with |, e.g. c | s is 3 and stands for Ctrl+Shift.
  const uint8_t c = kScCtrl, s = kScShift, a = kScAlt;
  key(kActFileNew, 'N', c);
  key(kActFileNewFromCB, 'V', c | s);
  key(kActFileOpen, 'O', c);
  key(kActEventOpen, 'O', c | a);
  key(kActFileClose, 0x73, c);  // Ctrl+F4; the menu item shows Ctrl+W
  key(kActFileSave, 'S', c);
  key(kActFileSaveAs, 'S', c | s);
  key(kActEventSaveAs, 'S', c | a);
  key(kActFilePrinterSetup, 'P', c | s);
  key(kActFilePrintPreview, 'P', c);
  key(kActFilePrint, 'P', c | a);
  key(kActFileExit, 'Q', c);
  key(kActEditUndo, 'Z', c);
  key(kActEditRedo, 'Y', c);
  key(kActEditCut, 'X', c);
  key(kActEditCopyLayer, 'C', c);
  key(kActEditCopyImage, 'C', c | s);
  key(kActEditPasteNew, 'V', c);
  key(kActEditOpt, 'K', c);
  key(kActImgSize, 'C', c | a);
  key(kActImgReso, 'I', c | a);
  key(kActImgFlipH, 'R', c);
  key(kActLyrNew, 'N', c | s);
  key(kActLyrSelDup, 'J', c);
  key(kActLyrSelNew, 'J', c | s);
  key(kActLyrGroupI, 'G', c);
  key(kActLyrGroupO, 'G', c | s);
  key(kActLyrMergeD, 'E', c);
  key(kActLyrMergeV2, 'E', c | s);
  key(kActSelAll, 'A', c);
  key(kActSelCancel, 'D', c);
  key(kActSelInvert, 'I', c | s);
  key(kActFilterRepeat, 'F', c);
  key(kactFilterLevels4, 'L', c);
  key(kactFilterGamma4, 'B', c);
  key(kactFilterHLS4, 'U', c);
  key(kactFilterMono, 'U', c | s);
  key(kactFilterNega, 'I', c);
  key(kActViewZoomI, kVkAdd, c);
  key(kActViewZoomO, kVkSubtract, c);
  // Key 0 as modifiers means the bare key with no Ctrl, Shift or Alt.
  key(kActViewZoomCancel, 0x76, 0);  // F7
  key(kActViewAtcualPixel, 0x77, 0);
  key(kActViewGrid, 'H', c);
  key(kActViewAA, 0x78, 0);
  key(kActEventStep, kVkReturn, c);
  key(kActEventStop, kVkReturn, c | s);
  // This help key is the only shortcut here whose key constant comes from platform/Host.h rather
  // than a letter or a raw code.
  key(kactOpenHtmlHelp, kVkF1, 0);

  for (ActionId id : {kActLyrProtectA, kActSelEnable, kActViewCanvasCol, kActViewBGPat, kActViewSel, kActViewGrid,
                      kActViewAA, kActEventPause})
    rows[id].check = CheckKind::kCheck;
  // Inclusive enum range: every Window-menu pane toggle from the tool box through the loupe shows
  // a check mark.
  for (int32_t i = kactShowToolBox; i <= kActShowLoupeWindow; ++i) rows[static_cast<size_t>(i)].check = CheckKind::kCheck;
  // The ten playback speeds are radio items; EventWaitChecks decides which one is checked.
  for (int32_t i = kActEventWait0; i <= kActEventWait9; ++i) rows[static_cast<size_t>(i)].check = CheckKind::kRadio;
  rows[kactLangJapanese].check = CheckKind::kRadio;
  rows[kactLangEnglish].check = CheckKind::kRadio;
  // Wait6 to Wait9 stay in the menu layout but are hidden. EventWaitOfItem and EventWaitChecks
  // only give them -1 and false.
  for (int32_t i = kActEventWait6; i <= kActEventWait9; ++i) rows[static_cast<size_t>(i)].visible = false;
  for (int32_t i = kactShowPenMethodWin; i <= kactShowToneWindow; ++i) rows[static_cast<size_t>(i)].visible = false;
  // Repeat filter stays disabled until something enables it; every other action starts enabled.
  rows[kActFilterRepeat].startsEnabled = false;
  return rows;
}

// Built on the first call and kept for the life of the process; C++ guarantees the static is
// initialized once, even with concurrent first calls.
const std::vector<SActionRow>& Rows() {
  static const std::vector<SActionRow> rows = BuildRows();
  return rows;
}

// Each top() and sub() must be closed by an end(). For example, the Layer menu opens three
// submenus, closes each, and its own end() comes last.
std::vector<SMenuEntry> BuildLayout() {
  std::vector<SMenuEntry> m;
  // Non-item entries carry kActionCount as their action, so they can never be taken for a real
  // action.
  auto top = [&m](TextId t) { m.push_back({MenuEntryKind::kTop, kActionCount, t}); };
  auto sub = [&m](TextId t) { m.push_back({MenuEntryKind::kSub, kActionCount, t}); };
  auto end = [&m] { m.push_back({MenuEntryKind::kEnd, kActionCount, kNoText}); };
  auto sep = [&m] { m.push_back({MenuEntryKind::kSeparator, kActionCount, kNoText}); };
  auto items = [&m](std::initializer_list<ActionId> ids) {
    for (ActionId id : ids) m.push_back({MenuEntryKind::kItem, id, kNoText});
  };
  top(TextId::MenuBarFile);
  items({kActFileNew, kActFileNewFromCB, kActFileOpen, kActEventOpen});
  sep();
  // A placeholder that the menu builder replaces with the recent-file list between the separator
  // and Close.
  m.push_back({MenuEntryKind::kRecentFiles, kActionCount, kNoText});
  items({kActFileClose, kActFileSave, kActFileSaveAs, kActEventSaveAs, kActFileRevert});
  sep();
  items({kActFileNewFromTwain32});
  sep();
  items({kActLyrSaveAs, kActFileSaveAuto});
  sep();
  items({kActFilePrinterSetup, kActFilePrintPreview, kActFilePrint});
  sep();
  items({kActEventUpload});
  sep();
  items({kActFileExit});
  end();

  top(TextId::MenuBarEdit);
  items({kActEditUndo, kActEditRedo});
  sep();
  items({kActEditCut, kActEditCopyLayer, kActEditCopyImage, kActEditPasteNew});
  sep();
  items({kActEditFill, kActEditDelete, kActEditDens2A});
  sep();
  items({kActEditUndoClear, kActEventRecStop});
  sep();
  items({kActEditPresetFile, kActEditOpt});
  end();

  top(TextId::MenuBarImage);
  items({kActImgSize, kActImgTrim});
  sep();
  items({kActImgReso});
  // The only item given a caption of its own, instead of the table caption of kActImgCanvasCol.
  m.push_back({MenuEntryKind::kItem, kActImgCanvasCol, TextId::MenuItemCanvasColour});
  sep();
  items({kActImgFlipH, kActImgFlipV});
  sep();
  items({kActImgRot90, kActImgRot270, kActImgRot180});
  sep();
  items({kActImgInvert});
  end();

  top(TextId::MenuBarLayer);
  items({kActLyrNew, kActLyrDup, kActLyrDel});
  sep();
  items({kActLyrSelDup, kActLyrSelNew});
  sep();
  items({kActLyrGroupI, kActLyrGroupO, kActLyrGroupDel});
  sep();
  sub(TextId::MenuSubLayerAlpha);
  items({kActLyrClearA, kActLyrFillA, kActLyrInvertA, kActLyrSel2A});
  sep();
  items({kActLyrProtectA});
  end();
  // Back at the Layer menu's level: this separator follows the Alpha submenu's end().
  sep();
  items({kActLyrMergeD, kActLyrMergeG, kActLyrMergeV2, kActLyrMergeV});
  sep();
  sub(TextId::MenuSubLayerTransform);
  items({kactLyrFlipLR, kactLyrFlipTB});
  sep();
  items({kActLyrRot90, kActLyrRot270, kactLyrRot180, kActLyrRot});
  sep();
  items({kActLyrScale});
  end();
  sub(TextId::MenuSubLayerView);
  items({kActViewCurLyr, kActViewAllLyr, kActViewNoLyr, kActViewFlipLyr});
  end();
  items({kActLyrTrimOut, kActLyrOpt});
  end();

  top(TextId::MenuBarSelect);
  items({kActSelAll, kActSelCancel, kActSelInvert});
  sep();
  items({kActSelColorRange});
  sep();
  items({kActSelExp1, kActSelCol1});
  sep();
  items({kActSelExp, kActSelCol2});
  sep();
  items({kActMaskNew, kActMaskNewFromLyrD, kActMaskNewFromLyrA, kActMaskDup, kActMaskDel});
  sep();
  items({kActSelEnable, kActMaskTrimOut, kActMaskOption});
  end();

  top(TextId::MenuBarFilter);
  items({kActFilterRepeat});
  sep();
  sub(TextId::MenuSubFilterColour);
  items({kactFilterLevels4, kactFilterGamma4, kactFilterContrast4, kactFilterHLS4, kactFilterMono});
  sep();
  items({kactFilterNega, kactFilterSolarization});
  sep();
  items({kactFilterMonotone, kactFilterPoster4});
  sep();
  items({kactFilterGradateMap});
  end();
  sub(TextId::MenuSubFilterBlur);
  items({kactFilterBlur, kactFilterBlurStrong, kactFilterBlurMove4, kactFilterBlurZoom, kactFilterGauss});
  sep();
  items({kactFilterSharp4, kactFilterSharpStrong4, kactFilterSharpCustom4});
  end();
  sub(TextId::MenuSubFilterRender);
  items({kactFilterCloud, kactFilterCloud2, kactFilterRock, kactFilterPlasma});
  sep();
  items({kactFilterTile});
  sep();
  items({kactFilterFloor, kactFilterLighting});
  end();
  sub(TextId::MenuSubFilterTransform);
  items({kactFilterTwist, kactFilterWave, kactFilterPolar});
  sep();
  items({kactFilterFlipLR, kactFilterFlipTB});
  sep();
  items({kactFilterRot180, kactFilterRotate4});
  sep();
  items({kactFilterZoom4});
  end();
  sep();
  items({kactFilterNoise4, kactFilterDifuse, kactFilterMosaic4, kactFilterMedian4, kactFilterEmboss4,
         kactFilterFindEdge, kactFilterHalftone});
  sep();
  items({kactFilterCustom55});
  end();

  top(TextId::MenuBarView);
  items({kActViewZoomI, kActViewZoomO, kActViewZoomCancel, kActViewAtcualPixel, kActViewSizeFit});
  sep();
  items({kActViewRot0, kActViewRot90, kActViewRot270, kActViewRot180});
  sep();
  items({kActViewCanvasCol, kActViewBGPat, kActViewSel, kActViewGrid, kActViewAA});
  sep();
  items({kActEventPause, kActEventStep});
  sub(TextId::MenuSubPlaySpeed);
  // All ten speeds are listed, but Wait6 to Wait9 were made invisible in BuildRows, so only six
  // show.
  items({kActEventWait0, kActEventWait1, kActEventWait2, kActEventWait3, kActEventWait4, kActEventWait5,
         kActEventWait6, kActEventWait7, kActEventWait8, kActEventWait9});
  end();
  items({kActEventStop});
  end();

  top(TextId::MenuBarWindow);
  sub(TextId::MenuSubDocuments);
  items({kactWindowCascade, kactWindowTileVertical, kactWindowTileHorizontal, kactWindowArrange,
         kactWindowMinimizeAll});
  end();
  sep();
  items({kactShowToolBox, kactShowCtrlWindow});
  sep();
  items({kactShowPreviewWindow, kActShowInfomationView, kActShowEventView});
  sep();
  items({kactShowColorWindow, kactShowPalWindow, kactShowPenMtdList});
  sep();
  items({kactShowLayerWindow, kactShowSelectWindow});
  sep();
  items({kActShowLoupeWindow});
  sep();
  items({kactWindowInitAllPos});
  end();

  top(TextId::MenuBarHelp);
  items({kactOpenHtmlHelp, kactWebHomePage});
  sep();
  items({kactAboutBox});
  end();
  return m;
}

// The pane actions and their run-time keys Ctrl+0 .. Ctrl+9.
constexpr std::array<ActionId, 10> kPaneKeyActions = {
    kactShowToolBox,       kactShowCtrlWindow, kactShowPreviewWindow, kActShowInfomationView, kActShowEventView,
    kactShowColorWindow,   kactShowPalWindow,  kactShowPenMtdList,    kactShowLayerWindow,    kactShowSelectWindow};

}  // namespace

// ---- table ----

const SActionRow& ActionRow(ActionId id) { return Rows()[static_cast<size_t>(id)]; }

// Linear, case-sensitive scan of all rows comparing with the enum-derived names, e.g.
// "ActFileSave" finds kActFileSave; any unmatched or empty name yields kActionCount.
ActionId FindAction(std::string_view name) {
  for (const SActionRow& row : Rows()) {
    if (name == row.name) return row.id;
  }
  return kActionCount;
}

// Same once-only static as Rows; callers may keep the returned reference.
const std::vector<SMenuEntry>& MenuLayout() {
  static const std::vector<SMenuEntry> layout = BuildLayout();
  return layout;
}

// The pane keys are checked first, so a pane toggle gets Ctrl+digit, with the digit from its
// position in kPaneKeyActions. For example, kactShowPreviewWindow is at index 2 and gets Ctrl with
// key '2'; digit virtual-key codes equal their ASCII values.
std::vector<SShortCut> ActionShortCuts(ActionId id) {
  for (size_t i = 0; i < kPaneKeyActions.size(); ++i) {
    if (kPaneKeyActions[i] == id) return {SShortCut{static_cast<uint16_t>('0' + i), kScCtrl}};
  }
  // Close gets two keys, with Ctrl+W first so that the menu shows it; the table's Ctrl+F4 remains
  // as a second binding.
  if (id == kActFileClose) return {SShortCut{'W', kScCtrl}, ActionRow(id).shortcut};
  const SShortCut s = ActionRow(id).shortcut;
  // A row with no shortcut (key 0) yields an empty list rather than a zero key.
  if (s.key == 0) return {};
  return {s};
}

const char* WebSiteName() { return TF_WEB_SITE_NAME; }

// The Help captions are formatted at run time with the product or web site name. Fill, Delete and
// Pause append their key text after a tab; the tab separates caption and key text in the menu.
std::string ActionMenuCaption(ActionId id) {
  switch (id) {
    case kactOpenHtmlHelp: return TxFormat(TextId::MenuHelpFormat, Tx(TextId::ProductName));
    case kactAboutBox: return TxFormat(TextId::MenuAboutFormat, Tx(TextId::ProductName));
    case kactWebHomePage: return TxFormat(TextId::MenuOnlineFormat, WebSiteName());
    case kActEditFill: return std::string(Tx(TextId::MnActEditFill)) + "\t" + Tx(TextId::MenuKeysFill);
    case kActEditDelete: return std::string(Tx(TextId::MnActEditDelete)) + "\t" + Tx(TextId::MenuKeysDelete);
    case kActEventPause: return std::string(Tx(TextId::MnActEventPause)) + "\t" + Tx(TextId::MenuKeysPause);
    default: return Tx(ActionRow(id).caption);
  }
}

namespace {

// "F1" to "F24".
std::string FunctionKeyName(int number) {
  // Eight bytes hold "F24" and its terminator; snprintf truncates any longer text instead of
  // overflowing.
  char text[8];
  std::snprintf(text, sizeof text, "F%d", number);
  return text;
}

}  // namespace

// Letters and digits use their own code as the name, because their virtual-key codes equal ASCII.
// Function keys count from kVkF1, so kVkF1 gives "F1" and kVkF24 gives "F24". Plus and minus cover
// both the keypad and the main keyboard keys.
std::string ShortCutToMenuText(SShortCut shortcut) {
  const uint16_t k = shortcut.key;
  std::string name;
  if (k == kVkBack) name = Tx(TextId::KeyNameBackspace);
  else if (k == kVkTab) name = Tx(TextId::KeyNameTab);
  else if (k == kVkSpace) name = Tx(TextId::KeyNameSpace);
  else if (k == kVkPrior) name = Tx(TextId::KeyNamePageUp);
  else if (k == kVkNext) name = Tx(TextId::KeyNamePageDown);
  else if (k == kVkEnd) name = Tx(TextId::KeyNameEnd);
  else if (k == kVkHome) name = Tx(TextId::KeyNameHome);
  else if (k == kVkLeft) name = Tx(TextId::KeyNameLeft);
  else if (k == kVkUp) name = Tx(TextId::KeyNameUp);
  else if (k == kVkRight) name = Tx(TextId::KeyNameRight);
  else if (k == kVkDown) name = Tx(TextId::KeyNameDown);
  else if (k == kVkInsert) name = Tx(TextId::KeyNameInsert);
  else if (k == kVkDelete) name = Tx(TextId::KeyNameDelete);
  else if (k == kVkReturn) name = Tx(TextId::KeyNameEnter);
  else if (k == kVkEscape) name = Tx(TextId::KeyNameEscape);
  else if ((k >= '0' && k <= '9') || (k >= 'A' && k <= 'Z')) name = std::string(1, static_cast<char>(k));
  else if (k >= kVkNumpad0 && k <= kVkNumpad9) name = std::string(1, static_cast<char>('0' + (k - kVkNumpad0)));
  else if (k >= kVkF1 && k <= kVkF24) name = FunctionKeyName(k - kVkF1 + 1);
  else if (k == kVkAdd || k == kVkOemPlus) name = Tx(TextId::KeyNamePlus);
  else if (k == kVkSubtract || k == kVkOemMinus) name = Tx(TextId::KeyNameMinus);
  // A key with no name yields an empty text even if modifiers are set, so the menu shows no
  // shortcut at all.
  if (name.empty()) return {};
  std::string text;
  // The prefixes are always added in the order Shift, Ctrl, Alt, so {'N', Ctrl|Shift} becomes the
  // localized "Shift+Ctrl+N".
  if (shortcut.modifiers & kScShift) text += std::string(Tx(TextId::KeyNameShift)) + "+";
  if (shortcut.modifiers & kScCtrl) text += std::string(Tx(TextId::KeyNameCtrl)) + "+";
  if (shortcut.modifiers & kScAlt) text += std::string(Tx(TextId::KeyNameAlt)) + "+";
  return text + name;
}

// Only items 0 to 5 have a wait (0, 1, 4, 8, 16 or 32); any other item, including the hidden 6 to
// 9, returns -1.
int32_t EventWaitOfItem(int32_t item) {
  static constexpr int32_t kWaits[6] = {0, 1, 4, 8, 16, 32};
  return item >= 0 && item < 6 ? kWaits[item] : -1;
}

// The six ranges cover every int without overlap, so any stored wait checks exactly one of items 0
// to 5, and each item's own wait falls in its range. For example, wait 6 checks item 3, whose own
// wait is 8.
bool EventWaitChecks(int32_t item, int32_t wait) {
  switch (item) {
    case 0: return wait <= 0;
    case 1: return wait == 1;
    case 2: return wait >= 2 && wait <= 4;
    case 3: return wait >= 5 && wait <= 8;
    case 4: return wait >= 9 && wait <= 16;
    case 5: return wait > 16;
    default: return false;
  }
}

// Pane numbers differ from the Ctrl digits of ActionShortCuts: kActShowEventView is pane 9 but
// Ctrl+4, the loupe is pane 2 with no digit key, and kactShowToolBox gives -1.
int32_t PaneOfAction(ActionId id) {
  switch (id) {
    case kactShowCtrlWindow: return 0;
    case kactShowPreviewWindow: return 1;
    case kActShowLoupeWindow: return 2;
    case kActShowInfomationView: return 3;
    case kactShowColorWindow: return 4;
    case kactShowPalWindow: return 5;
    case kactShowPenMtdList: return 6;
    case kactShowLayerWindow: return 7;
    case kactShowSelectWindow: return 8;
    case kActShowEventView: return 9;
    default: return -1;
  }
}

}  // namespace tf
