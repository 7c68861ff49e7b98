/*
 * Moves settings between the application profile and the preference dialog's values, both ways.
 * LoadPreferenceValues clamps numbers, turns stored list values into item indices and clears every
 * path's edited flag. SavePreferenceValues writes the values back: a list item of -1 leaves its
 * setting as it was, and only paths marked edited are checked and stored. Preset and cursor paths
 * are stored only when they name an existing file of their kind. A replaceable applier carries the
 * settings over to a document window.
 */
#include "docwindow/PreferenceValues.h"

#include <cmath>
#include <filesystem>
#include <system_error>

#include "program/AppProfile.h"
#include "files/FileKinds.h"
#include "platform/Debug.h"
#include "platform/FileDialog.h"
#include "raster/ColorConvert.h"

namespace tf {

// The file kind of each preset group, in the same order as PresetSetting, used to check the
// extension of an edited path.
const int32_t kPreferencePresetKinds[kPreferencePresetCount] = {
    kFileDialogBrushSetOpen, kFileDialogNibSetOpen, kFileDialogPaletteOpen, kFileDialogGradientSetOpen,
    kFileDialogToneSetOpen};

namespace {

// The settings of the five preset files, in group order.
std::string* PresetSetting(CAppProfile& p, int32_t i) {
  std::string* const settings[kPreferencePresetCount] = {&p.brushFile, &p.nibFile, &p.palFile, &p.gradFile2,
                                                         &p.toneFile};
  return settings[i];
}
// The const overload reuses the mutable table and only reads through it.
const std::string& PresetSetting(const CAppProfile& p, int32_t i) {
  return *PresetSetting(const_cast<CAppProfile&>(p), i);
}

// A list's item for a stored value, -1 when it has none.
int32_t ListItem(int32_t value, int32_t count) { return value >= 0 && value < count ? value : -1; }

// A function-local static, built on first use, so setting or calling the applier never depends on
// static initialisation order.
DocumentPreferencesApplier& Applier() {
  static DocumentPreferencesApplier applier;
  return applier;
}

}  // namespace

// NaN fails both comparisons and would pass through unclamped, so it maps to min.
float ClampNumber(float value, float min, float max) {
  if (std::isnan(value)) return min;
  return value < min ? min : (value > max ? max : value);
}

// The top byte is the alpha; an alpha of 0 reads as 50 percent, and for example 128 gives 50.2.
float GridOpacityFromColor(uint32_t gridColor) {
  const uint32_t a = gridColor >> 24;
  return a == 0 ? 50.0f : static_cast<float>(a * 100.0 / 255.0);
}

// The opacity rounds to the nearest alpha (50 gives 127.5 + 0.5, so 128), and the & 0xFF keeps an
// out-of-range result inside the top byte.
uint32_t GridColorFromValues(const SColorValue& colour, float opacity) {
  const int32_t alpha = TruncToInt(static_cast<double>(opacity) * 255.0 / 100.0 + 0.5);
  return (ColorValueToBGRA(colour, 255) & 0xFFFFFF) | static_cast<uint32_t>(alpha & 0xFF) << 24;
}

void LoadPreferenceValues(const CAppProfile& p, SPreferenceValues& v) {
  // Eleven items; any other stored value gives -1, so Save leaves the setting untouched.
  v.middleButton = ListItem(p.mouseMBtnFunc, 11);
  v.rightButtonPicks = p.useRBtnColPicker;
  v.undo = ClampNumber(static_cast<float>(p.undoMax), kUndoMin, kUndoMax);
  v.shortcut = ListItem(p.ShortcutMode, 2);
  v.useGrabCtrl = p.UseGrabCtrl;
  // The dialog shows the inverse of the stored flag, and Save inverts it back.
  v.toolFindNextWithShift = !p.ToolFindNext;
  v.drawToolAutoSave = p.DrawToolAutoSave;
  v.grabToolDblClk = p.RotGrabDblClk;
  v.zoomToolDblClk = p.RotZoomDblClk;
  v.exchangeColors = p.CellExchange;
  v.autoFreeHand = p.AutoFreeHand;
  v.verticalPopup = p.UseVertSlider;

  v.drawCursorFine = p.DrawToolCursor == 1;
  v.cursorPath = p.CursorFile;
  v.brushGhost = p.BrushGhost;
  v.ghostCenter = p.ShowGhostCenter;
  v.otherCursorFine = p.OtherToolCursor == 1;
  v.gridX = ClampNumber(static_cast<float>(p.gridW), kGridMin, kGridMax);
  v.gridY = ClampNumber(static_cast<float>(p.gridH), kGridMin, kGridMax);
  BGRAToColorValue(p.GridColor, v.gridColor);
  v.gridOpacity = ClampNumber(GridOpacityFromColor(p.GridColor), kGridOpacityMin, kGridOpacityMax);

  v.showScrollBar = p.showScrollBar;
  v.fullPath = p.titleFullpath;
  v.autoScroll = p.useAutoScroll;
  v.forceDisp = p.ForceDispParam;
  // AutoSizeAdjust holds three bits (1, 2, 4), and Save rebuilds it from exactly those three.
  v.autoSize = (p.AutoSizeAdjust & 1) != 0;
  v.autoSizeOnlyEvent = (p.AutoSizeAdjust & 2) != 0;
  v.autoSizeOnlyZoomOut = (p.AutoSizeAdjust & 4) != 0;
  v.playAntiOff = p.PlayAntiOff;
  v.saveConfirm = !p.silentFileIO;
  // psdSaveVer 4 to 6 maps to items 0 to 2, so for example 5 gives item 1.
  v.psdItem = ListItem(p.psdSaveVer - 4, 3);
  v.separatePaths = (p.FileIODir & 2) != 0;
  v.filePathFirst = (p.FileIODir & 1) != 0;

  v.saveAsQuit = ListItem(p.PresetSaveAsQuit, 3);
  v.useLastFile = p.UseLastFile;
  // The edited flags start cleared, so Save rewrites only the paths the user changed.
  for (int32_t i = 0; i < kPreferencePresetCount; ++i) {
    v.presetPaths[i] = PresetSetting(p, i);
    v.presetPathEdited[i] = false;
  }
  v.cursorPathEdited = false;
}

void SavePreferenceValues(const SPreferenceValues& v, CAppProfile& p) {
  if (v.middleButton >= 0) p.mouseMBtnFunc = v.middleButton;
  p.useRBtnColPicker = v.rightButtonPicks;
  // TruncToInt drops any fraction the dialog's number carries.
  p.undoMax = TruncToInt(v.undo);
  if (v.shortcut >= 0) p.ShortcutMode = v.shortcut;
  p.UseGrabCtrl = v.useGrabCtrl;
  p.ToolFindNext = !v.toolFindNextWithShift;
  p.DrawToolAutoSave = v.drawToolAutoSave;
  p.RotGrabDblClk = v.grabToolDblClk;
  p.RotZoomDblClk = v.zoomToolDblClk;
  p.CellExchange = v.exchangeColors;
  p.AutoFreeHand = v.autoFreeHand;
  p.UseVertSlider = v.verticalPopup;

  p.DrawToolCursor = v.drawCursorFine ? 1 : 0;
  if (v.cursorPathEdited) ValidatePresetPath(p.CursorFile, v.cursorPath, kFileDialogCursorOpen);
  p.BrushGhost = v.brushGhost;
  p.ShowGhostCenter = v.ghostCenter;
  p.OtherToolCursor = v.otherCursorFine ? 1 : 0;
  p.gridW = TruncToInt(v.gridX);
  p.gridH = TruncToInt(v.gridY);
  p.GridColor = GridColorFromValues(v.gridColor, v.gridOpacity);

  p.showScrollBar = v.showScrollBar;
  p.titleFullpath = v.fullPath;
  p.useAutoScroll = v.autoScroll;
  p.ForceDispParam = v.forceDisp;
  p.AutoSizeAdjust = (v.autoSize ? 1 : 0) | (v.autoSizeOnlyEvent ? 2 : 0) | (v.autoSizeOnlyZoomOut ? 4 : 0);
  p.PlayAntiOff = v.playAntiOff;
  p.silentFileIO = !v.saveConfirm;
  if (v.psdItem >= 0) p.psdSaveVer = v.psdItem + 4;
  p.FileIODir = (v.filePathFirst ? 1 : 0) | (v.separatePaths ? 2 : 0);

  if (v.saveAsQuit >= 0) p.PresetSaveAsQuit = v.saveAsQuit;
  p.UseLastFile = v.useLastFile;
  for (int32_t i = 0; i < kPreferencePresetCount; ++i) {
    if (v.presetPathEdited[i]) ValidatePresetPath(*PresetSetting(p, i), v.presetPaths[i], kPreferencePresetKinds[i]);
  }
}

// The grid opacity survives the reset to defaults. Every path is marked edited, so the next Save
// checks and stores each of them.
void InitialisePreferenceValues(SPreferenceValues& v) {
  const float opacity = v.gridOpacity;
  v = SPreferenceValues{};
  v.gridOpacity = opacity;
  BGRAToColorValue(0x80000000, v.gridColor);
  v.cursorPathEdited = true;
  for (bool& edited : v.presetPathEdited) edited = true;
}

SPreferenceEnabling PreferenceEnabling(const SPreferenceValues& v) {
  return {!v.drawCursorFine, v.brushGhost, v.autoSize, !v.useLastFile};
}

// A path whose extension does not belong to the kind gets the kind's default extension. The
// setting keeps the result only if the path is not empty and a regular file exists there;
// otherwise the setting is cleared. The error_code stops is_regular_file from throwing.
void ValidatePresetPath(std::string& setting, const std::string& path, int32_t kind) {
  std::string checked = path;
  const std::string extension = std::filesystem::path(path).extension().string();
  if (!IsExtensionOfKind(extension, kind)) {
    std::string dotted = ".";
    dotted += DefaultExtForKind(kind);
    checked = ReplaceExtension(path, dotted);
  }
  std::error_code error;
  setting = !path.empty() && std::filesystem::is_regular_file(checked, error) ? checked : std::string();
}

// Returns the previous applier so that the caller can put it back.
DocumentPreferencesApplier SetDocumentPreferencesApplier(DocumentPreferencesApplier applier) {
  DocumentPreferencesApplier old = std::move(Applier());
  Applier() = std::move(applier);
  return old;
}

// Without an installed applier nothing is applied: a debug note is written and the answer is
// false.
bool ApplyDocumentPreferences(MainFormChild* window) {
  if (!Applier()) {
    DebugOut("ApplyDocumentPreferences: no document window applier is installed; its grid and undo settings are "
             "not re-read\n");
    return false;
  }
  return Applier()(window);
}

}  // namespace tf
