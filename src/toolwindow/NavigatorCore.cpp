// The navigator's routing of the display state, and the loupe's point.
#include "toolwindow/NavigatorCore.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "controls/NumMngr.h"
#include "toolwindow/ToolKeys.h"

namespace tf {

// Rounds the factor half up to a count of ten-thousandths, which the window takes as numerator
// over kZoomDenominator. For example, 1.5 gives 15000.5, truncated to 15000, and 0.0625 gives
// 625.5, truncated to 625.
int32_t ZoomNumerator(float factor) { return static_cast<int32_t>(std::trunc(double(factor) * 10000.0 + 0.5)); }

// Every value is sent as kToolWindow, so the controls follow the window and nothing is sent back
// to it. With a null window, only UpdateNavigator runs, and it disables the controls.
void CNavigatorCore::SetDrawWindow(NavigatorWindow* window) {
  window_ = window;
  if (window_ != nullptr) {
    int32_t w = 0, h = 0;
    window_->ClientSize(w, h);
    SetNaviViewSize(NaviSender::kToolWindow, w, h);
    window_->CanvasSize(w, h);
    SetNaviImageSize(NaviSender::kToolWindow, w, h);
    float x = 0, y = 0;
    window_->ViewCenter(x, y);
    SetNaviViewPos(NaviSender::kToolWindow, std::trunc(x), std::trunc(y));
    SetDispScale(NaviSender::kToolWindow, window_->Zoom());
    // The angle is negated here because kToolWindow is not flipped inside SetDispRotation, while
    // FollowWindow's kActiveWindow is. Both paths therefore leave the same signs in the field and
    // the navigator.
    SetDispRotation(NaviSender::kToolWindow, -window_->Rotation());
  }
  UpdateNavigator();
}

void CNavigatorCore::SetNaviViewSize(NaviSender sender, int32_t width, int32_t height) {
  if (sender != NaviSender::kNavigator) controls_.NaviSetViewSize(width, height);
}

void CNavigatorCore::SetNaviImageSize(NaviSender sender, int32_t width, int32_t height) {
  if (sender != NaviSender::kNavigator) controls_.NaviSetImageSize(width, height);
}

void CNavigatorCore::SetNaviViewPos(NaviSender sender, float x, float y) {
  // NaviSetViewCenter may fire the navigator's change event, which comes back here. The guard
  // drops that re-entry.
  if (posGuard_) return;
  Guard guard(posGuard_);
  if (sender == NaviSender::kNavigator) {
    if (window_ == nullptr) return;
    window_->ScrollCenterTo(x, y);
    // The frame shows where the window went, not where it was dragged.
    float cx = 0, cy = 0;
    window_->ViewCenter(cx, cy);
    // Truncation goes toward zero, so 12.9 becomes 12 and -0.5 becomes 0.
    controls_.NaviSetViewCenter(static_cast<int32_t>(std::trunc(cx)), static_cast<int32_t>(std::trunc(cy)));
  } else {
    controls_.NaviSetViewCenter(static_cast<int32_t>(std::trunc(x)), static_cast<int32_t>(std::trunc(y)));
  }
}

void CNavigatorCore::SetDispScale(NaviSender sender, float factor) {
  // Non-finite factors are dropped before the clamp, so they never reach a control or the window.
  if (optionsRefreshing || scaleGuard_ || !std::isfinite(factor)) return;
  Guard guard(scaleGuard_);
  // For example, a factor of 20 becomes 16, and the scale field then shows 1600.
  factor = std::clamp(factor, kMinDispScale, kMaxDispScale);
  if (sender != NaviSender::kScaleField) controls_.SetScaleField(factor * 100.0f);
  if (sender != NaviSender::kGrabber) controls_.SetGrabberScale(factor);
  // Values from the window's own two paths are not sent back to it, because the window already has
  // them.
  if (sender != NaviSender::kToolWindow && sender != NaviSender::kActiveWindow && window_ != nullptr)
    window_->ZoomTo(ZoomNumerator(factor), kZoomDenominator);
  controls_.NaviSetScale(factor);
}

void CNavigatorCore::SetDispRotation(NaviSender sender, float radians) {
  if (rotationGuard_ || !std::isfinite(radians)) return;
  Guard guard(rotationGuard_);
  // This is the same flip that SetDrawWindow applies to the window's angle before it calls here.
  if (sender == NaviSender::kActiveWindow) radians = -radians;
  // For example, π/2 radians gives 90 degrees.
  const float degrees = static_cast<float>(radians * 180.0 / std::numbers::pi);
  if (sender != NaviSender::kRotationField) controls_.SetRotationField(degrees);
  // The grabber reads the value back from the field, so it gets the field's wrapped angle rather
  // than the raw degrees.
  if (sender != NaviSender::kGrabber) controls_.SetGrabberRotation(controls_.RotationField());
  if (sender != NaviSender::kToolWindow && sender != NaviSender::kActiveWindow) {
    // With no window, a change from a field or the grabber stops here, and the navigator is not
    // updated.
    if (window_ == nullptr) return;
    window_->RotateTo(true, -degrees);
  }
  // The navigator is given the document's angle, the opposite sign of the field.
  controls_.NaviSetRotation(-radians);
}

void CNavigatorCore::UpdateNavigator() {
  // The controls stay disabled while the window is not ready, for example in its cursor-key move
  // mode.
  controls_.SetControlsEnabled(window_ != nullptr && window_->ReadyForDisplay());
  controls_.NaviFullUpdate();
}

void CNavigatorCore::FollowWindow() {
  if (window_ == nullptr) return;
  int32_t w = 0, h = 0;
  window_->ClientSize(w, h);
  SetNaviViewSize(NaviSender::kActiveWindow, w, h);
  window_->CanvasSize(w, h);
  SetNaviImageSize(NaviSender::kActiveWindow, w, h);
  float x = 0, y = 0;
  window_->ViewCenter(x, y);
  SetNaviViewPos(NaviSender::kActiveWindow, x, y);
  SetDispScale(NaviSender::kActiveWindow, window_->Zoom());
  // The raw window angle is passed, because the kActiveWindow sender has it negated inside
  // SetDispRotation.
  SetDispRotation(NaviSender::kActiveWindow, window_->Rotation());
}

// DisplayAntiOff and DisplayAntiRestore are meant to bracket a drag. Both do nothing without a
// window.
void CNavigatorCore::DisplayAntiOff() {
  if (window_ != nullptr) window_->SuspendSmoothing();
}

void CNavigatorCore::DisplayAntiRestore() {
  if (window_ != nullptr) window_->RestoreSmoothing();
}

void CNavigatorCore::ScaleFieldChanged(float percent) {
  // Percent becomes a factor, so 150 gives 1.5. Without a window, the edit is ignored.
  if (window_ != nullptr) SetDispScale(NaviSender::kScaleField, percent / 100.0f);
}

void CNavigatorCore::RotationFieldChanged(float degrees) {
  SetDispRotation(NaviSender::kRotationField, static_cast<float>(degrees * std::numbers::pi / 180.0));
}

// The guard stops the grabber's own change events, fired while its setters run, from re-entering
// this method.
void CNavigatorCore::GrabberChanged(float scale, float degrees, float scaleField, float rotationField) {
  if (grabberGuard_) return;
  Guard guard(grabberGuard_);
  // A value already shown in the field is not sent again. For example, scale 2 with a field of 200
  // does nothing.
  if (scaleField != scale * 100.0f) SetDispScale(NaviSender::kGrabber, scale);
  if (rotationField != degrees)
    SetDispRotation(NaviSender::kGrabber, static_cast<float>(degrees * std::numbers::pi / 180.0));
}

// The stored point is replaced unless the user is drawing with hold on. The stored point is
// returned either way, so a stroke begun at (10, 20) keeps answering (10, 20) while the cursor
// moves.
void CLoupeFollow::Follow(int32_t x, int32_t y, bool drawing, bool holdWhileDrawing, int32_t& outX, int32_t& outY) {
  if (!(drawing && holdWhileDrawing)) {
    x_ = x;
    y_ = y;
  }
  outX = x_;
  outY = y_;
}

TLoupeBackground LoupeBackgroundOf(bool showCanvasColor, bool backgroundPattern) {
  // When both are shown, the canvas colour wins.
  return showCanvasColor ? lbCanvas : backgroundPattern ? lbTransparent : lbNone;
}

SRectWH LoupeRectInPane(int32_t paneWidth, int32_t paneHeight) {
  // For example, a 500 × 200 pane gives a 320 × 200 loupe at (90, 0). A zero-sized pane gives 1 ×
  // 1 at (0, 0), because -1 / 2 truncates to 0.
  const int32_t w = std::max(1, std::min(paneWidth, kLoupeMaxSide));
  const int32_t h = std::max(1, std::min(paneHeight, kLoupeMaxSide));
  return SRectWH{(paneWidth - w) / 2, (paneHeight - h) / 2, w, h};
}

float NaviLabelStart(const TNumMngr& field, bool scale) {
  // The scale field places 100 % in its middle: its slider is reached through the value.
  return scale ? DispScaleSliderOf(field.Value()) : field.GetPosition();
}

void NaviLabelDrag(TNumMngr& field, bool scale, float position, bool snap) {
  const float p = std::clamp(position, 0.0f, 1.0f);
  // For scale, the slider point is mapped to a value on the display-scale curve, and that value is
  // mapped to the field's own position. For rotation, the filter yields the position directly.
  field.SetPosition(scale ? field.PositionOf(DispScaleAtSlider(p, snap)) : DispRotOutFilter(p, snap));
}

int32_t LoupeFactorItem(float factor) {
  // The factor is rounded to eighths, so nearby factors still check an item. For example, 0.3
  // gives 2, which is item 2 (0.25), while 0.75 gives 6, which checks none.
  const int32_t eighths = static_cast<int32_t>(std::lround(factor * 8.0f));
  switch (eighths) {
    case 8: return 0;
    case 4: return 1;
    case 2: return 2;
    case 1: return 3;
    default: return -1;
  }
}

}  // namespace tf
