/*
 * Makes the main window's decisions without a window: tablet packet routing, the caption, the
 * status panels' geometry and texts, the popup tables and their check marks, and a few pieces of
 * state. CModalGate and CMainFormCore hold flags and last times that callers read and update
 * between calls. The throttles expect a wrapping millisecond clock.
 */
#include "docwindow/MainFormCore.h"

#include <cmath>

#include "platform/ResourceText.h"
#include "platform/Text.h"

namespace tf {

TabletRoute RouteTabletPacket(const STabletRouteFacts& f) {
  if (!f.packet || !f.window || f.inSizeMove) return TabletRoute::kNone;
  // Pen-up is routed in every drawing mode, before the freehand test, so lifting the pen is passed
  // on whatever the mode.
  if (!f.pressure) return TabletRoute::kPenUp;
  // A press is taken only in freehand mode: always while a stroke goes on, else only over the
  // window's own client area with one of the program's main windows active.
  if (!f.freehand) return TabletRoute::kNone;
  if (f.strokeActive) return TabletRoute::kStroke;
  return f.underIsWindow && f.activeIsOurs && f.insideClient ? TabletRoute::kStroke : TabletRoute::kNone;
}

std::string MainCaption(bool renderMode) {
  std::string caption = FormatC(Tx(TextId::MainCaptionFormat), Tx(TextId::ProductName), kVersionMajor, kVersionRelease);
  if (renderMode) caption += Tx(TextId::MainCaptionRender);
  return caption;
}

void StatusPanelLayout(int32_t barWidth, SStatusPanel panels[kStatusPanelCount]) {
  static constexpr int32_t kFixed[kStatusPanelCount] = {64, 64, 128, 0, 32, 80, 112};
  int32_t left = 0;
  for (int32_t i = 0; i < kStatusPanelCount; ++i) {
    SStatusPanel& panel = panels[i];
    panel.left = left;
    // The hint panel takes what the six fixed panels (480 in all) leave: a bar of 800 gives lefts
    // 0, 64, 128, 256, 576, 608, 688 and a hint width of 320.
    panel.width = i == kPanelHint ? barWidth - 480 : kFixed[i];
    panel.raised = i == kPanelZoom || i == kPanelRotation;
    panel.centred = i != kPanelHint;
    left += panel.width;
  }
}

int32_t StatusPanelAt(int32_t barWidth, int32_t x) {
  SStatusPanel panels[kStatusPanelCount];
  StatusPanelLayout(barWidth, panels);
  if (x < 0) return -1;
  // The first panel whose right edge lies beyond x: a hint panel of width 0 or less is never hit.
  int32_t right = 0;
  // On a 400-wide bar the hint width is -80, so panel 4 starts at 176: x = 200 gives 4, and x =
  // 250 gives 2.
  for (int32_t i = 0; i < kStatusPanelCount; ++i) {
    right += panels[i].width;
    if (x < right) return i;
  }
  return -1;
}

std::string ZoomText(float percent) { return FormatC(Tx(TextId::StatusZoomFormat), static_cast<double>(percent)); }

std::string RotationText(float degrees) {
  // 0 - d rather than -d: an unturned view shows "0.0", not "-0.0".
  return FormatC(Tx(TextId::StatusRotationFormat), 0.0 - static_cast<double>(degrees), Tx(TextId::StatusDegree));
}

std::string ByteCountText(const char* label, int64_t bytes) {
  const double n = static_cast<double>(bytes);
  // Bands: up to 1024 prints as bytes, 1025 up to 0x100000 as KB, 0x100001 up to 0x40000000 as MB,
  // and anything larger as GB.
  if (bytes > 0x40000000) return FormatC(Tx(TextId::StatusBytesGB), label, n / 1073741824.0);
  if (bytes >= 0x100001) return FormatC(Tx(TextId::StatusBytesMB), label, n / 1048576.0);
  if (bytes <= 1024) return FormatC(Tx(TextId::StatusBytes), label, static_cast<int>(bytes));
  return FormatC(Tx(TextId::StatusBytesKB), label, n / 1024.0);
}

std::string InfoPanelText(int32_t mode, const TPaper* paper) {
  if (paper == nullptr) return {};
  int64_t layerBytes = 0;
  int64_t undoBytes = 0;
  switch (mode) {
    case 0:
      return FormatC(Tx(TextId::StatusImageSizeFormat), paper->canvasWidth, Tx(TextId::StatusTimes),
                     paper->canvasHeight);
    case 1: {
      // GetMemoryUsage returns the total and fills the layer and undo byte counts; each mode shows
      // one of the three.
      const int64_t total = paper->GetMemoryUsage(layerBytes, undoBytes);
      return ByteCountText(Tx(TextId::StatusMemoryTotal), total);
    }
    case 2:
      paper->GetMemoryUsage(layerBytes, undoBytes);
      return ByteCountText(Tx(TextId::StatusMemoryLayer), layerBytes);
    case 3:
      paper->GetMemoryUsage(layerBytes, undoBytes);
      return ByteCountText(Tx(TextId::StatusMemoryUndo), undoBytes);
    default: return {};
  }
}

std::string TabletStateText(bool open) { return Tx(open ? TextId::StatusTabletOn : TextId::StatusTabletOff); }

// The type is shown one-based: type 0 prints as 1.
std::string TabletTypeText(int32_t type) { return FormatC(Tx(TextId::StatusTabletTypeFormat), type + 1); }

std::string TabletModeText(bool tabletCoordinates) {
  return Tx(tabletCoordinates ? TextId::StatusTabletModeTablet : TextId::StatusTabletModeOS);
}

std::string ZoomPopupText(int32_t item) {
  static constexpr const char* kPercent[kZoomPopupCount] = {"6.25", "8.33", "12.5", "16.67", "25",  "33.33",
                                                            "50",   "66.67", "100", "150",   "200", "300",
                                                            "400",  "600",  "800",  "1200",  "1600"};
  if (item < 0 || item >= kZoomPopupCount) return {};
  return FormatC(Tx(TextId::PopZoomFormat), kPercent[item]);
}

// Both tables must have the same length, since ZoomPopupRatio indexes kZoomSteps with a popup
// item.
static_assert(kZoomPopupCount == kZoomStepCount);

TZoomRatio ZoomPopupRatio(int32_t item) {
  if (item < 0 || item >= kZoomPopupCount) return {1, 1};
  return kZoomSteps[item];
}

int32_t ZoomPopupCheck(float zoom) {
  for (int32_t i = 0; i < kZoomPopupCount; ++i) {
    const double value = static_cast<double>(kZoomSteps[i].numerator) / kZoomSteps[i].denominator;
    // Ratios are compared as doubles with a tolerance, since a float zoom may not hit a ratio
    // exactly.
    if (std::fabs(static_cast<double>(zoom) - value) < 0.0001) return i;
  }
  return -1;
}

const TextId kRotatePopupTexts[kRotatePopupCount] = {TextId::PopRotate0, TextId::PopRotate90,
                                                     TextId::PopRotate180, TextId::PopRotate270};

float RotatePopupAngle(int32_t item) {
  if (item < 0 || item >= kRotatePopupCount) return 0.0f;
  // Item 2 gives -180; out-of-range items give 0.
  return -90.0f * static_cast<float>(item);
}

int32_t RotatePopupCheck(float degrees) {
  for (int32_t i = 0; i < kRotatePopupCount; ++i) {
    // Exact equality: a rotation of -89.99 matches no item.
    if (degrees == RotatePopupAngle(i)) return i;
  }
  return -1;
}

const TextId kResoPopupTexts[kResoPopupCount] = {TextId::PopResoSize, TextId::PopResoTotal, TextId::PopResoLayer,
                                                 TextId::PopResoUndo};
const TextId kTabletTypePopupTexts[kTabletTypePopupCount] = {TextId::PopTabletType1, TextId::PopTabletType2};
const TextId kTabletModePopupTexts[kTabletModePopupCount] = {TextId::PopTabletModeOS, TextId::PopTabletModeTablet};

bool CModalGate::BeginModal() {
  // A modal dialog is refused while the semi-modal window runs. BeginSemiModal does not check
  // modal_, so the semi-modal window may start over a modal dialog.
  if (modal_ || semiModal_) return false;
  modal_ = true;
  return true;
}

bool CModalGate::BeginSemiModal() {
  if (semiModal_) return false;
  semiModal_ = true;
  return true;
}

bool CMainFormCore::ToggleStrokeEngine(MainFormChild* active) {
  if (strokeEngine != 1 && strokeEngine != 2) return false;
  // Any other engine value is left as it is, and false is returned.
  strokeEngine = strokeEngine == 1 ? 2 : 1;
  // A document window running a stroke or a playback keeps its engine, but the switch itself still
  // happens.
  if (active != nullptr && !active->StrokeOrPlaybackRunning()) active->UseStrokeEngine(strokeEngine);
  return true;
}

bool CMainFormCore::TakeFirstActivation() {
  if (!firstActivationPending) return false;
  firstActivationPending = false;
  return true;
}

bool CMainFormCore::PaneRefreshDue(uint32_t now) {
  // Unsigned subtraction copes with the clock's wrap: last 0xFFFFFF00 and now 0x100 differ by 512,
  // so the refresh is due.
  if (now - lastPaneRefreshTime < 500) return false;
  lastPaneRefreshTime = now;
  return true;
}

bool CMainFormCore::ProgressReportDue(uint32_t now, bool atEnd) {
  // The report time is taken also when a menu keeps the report from being shown.
  if (!atEnd && now - lastProgressTime <= 1000) return false;
  lastProgressTime = now;
  return true;
}

}  // namespace tf
