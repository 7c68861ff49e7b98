// The navigator and loupe panes' logic (CNavigatorCore, CLoupeFollow), without their widgets.
#pragma once
// The display state (view centre, scale, rotation) is shown by the navigator control, the scale
// and rotation fields, the grabber and the document window itself; each may change it. The core
// passes every change on to the others and never back to its sender. Each operation runs under
// its own guard, because the controls' setters fire their change events also when called by code.
//
// Rotation signs: the document keeps its view rotation in radians; the rotation field shows that
// angle in degrees with the opposite sign; the navigator is given the document's angle.
#include <cstdint>

#include "controls/Loupe.h"
#include "raster/Geometry.h"

namespace tf {

class TNumMngr;

enum class NaviSender : uint8_t { kNavigator, kScaleField, kRotationField, kGrabber, kToolWindow, kActiveWindow, kOther };

// The pane's controls.
class NavigatorControls {
 public:
  virtual ~NavigatorControls() = default;
  virtual void NaviSetViewSize(int32_t width, int32_t height) = 0;
  virtual void NaviSetImageSize(int32_t width, int32_t height) = 0;
  virtual void NaviSetViewCenter(int32_t x, int32_t y) = 0;
  virtual void NaviSetScale(float factor) = 0;
  virtual void NaviSetRotation(float radians) = 0;
  // Rebuild the thumbnail and the frame.
  virtual void NaviFullUpdate() = 0;
  // The scale field in percent (6.25 .. 1600, clamped by the field).
  virtual void SetScaleField(float percent) = 0;
  // The rotation field in degrees (wrapped into -180 .. 180 by the field); RotationField answers
  // the value it holds now.
  virtual void SetRotationField(float degrees) = 0;
  virtual float RotationField() = 0;
  virtual void SetGrabberScale(float factor) = 0;
  virtual void SetGrabberRotation(float degrees) = 0;
  // The zoom and rotation controls.
  virtual void SetControlsEnabled(bool enabled) = 0;
};

// The bound document window's view.
class NavigatorWindow {
 public:
  virtual ~NavigatorWindow() = default;
  virtual void ClientSize(int32_t& width, int32_t& height) = 0;
  virtual void CanvasSize(int32_t& width, int32_t& height) = 0;
  virtual void ViewCenter(float& x, float& y) = 0;
  virtual float Zoom() = 0;
  virtual float Rotation() = 0;
  virtual void ScrollCenterTo(float x, float y) = 0;
  virtual void ZoomTo(int32_t numerator, int32_t denominator) = 0;
  virtual void RotateTo(bool keepCentre, float degrees) = 0;
  // False while the window is in its cursor-key move mode.
  virtual bool ReadyForDisplay() = 0;
  virtual void SuspendSmoothing() = 0;
  virtual void RestoreSmoothing() = 0;
};

// The scale the window zooms to: trunc(f * 10000 + 0.5) / 10000 as a ratio.
int32_t ZoomNumerator(float factor);
inline constexpr int32_t kZoomDenominator = 10000;
inline constexpr float kMinDispScale = 0.0625f;
inline constexpr float kMaxDispScale = 16.0f;

class CNavigatorCore {
 public:
  explicit CNavigatorCore(NavigatorControls& controls) : controls_(controls) {}

  // Binds a window (null: none) and hands the navigator its view size, canvas size, view centre,
  // scale and rotation, in that order, as the tool window.
  void SetDrawWindow(NavigatorWindow* window);
  NavigatorWindow* Window() const { return window_; }

  void SetNaviViewSize(NaviSender sender, int32_t width, int32_t height);
  void SetNaviImageSize(NaviSender sender, int32_t width, int32_t height);
  void SetNaviViewPos(NaviSender sender, float x, float y);
  void SetDispScale(NaviSender sender, float factor);
  void SetDispRotation(NaviSender sender, float radians);
  // Enables the controls for a bound window that is ready, and asks for a full update.
  void UpdateNavigator();
  // The window's own view changed (zoom, rotation, scroll): the controls follow, nothing goes
  // back to the window.
  void FollowWindow();
  // Smooth display off while a value is dragged, and back.
  void DisplayAntiOff();
  void DisplayAntiRestore();
  // The field events.
  void ScaleFieldChanged(float percent);
  void RotationFieldChanged(float degrees);
  // The grabber's change event (its scale factor and rotation in degrees).
  void GrabberChanged(float scale, float degrees, float scaleField, float rotationField);

  // The tool options pane being refreshed: scale changes are ignored.
  bool optionsRefreshing = false;

 private:
  struct Guard {
    explicit Guard(bool& flag) : flag_(flag) { flag_ = true; }
    ~Guard() { flag_ = false; }
    bool& flag_;
  };
  NavigatorControls& controls_;
  NavigatorWindow* window_ = nullptr;
  bool posGuard_ = false;
  bool scaleGuard_ = false;
  bool rotationGuard_ = false;
  bool grabberGuard_ = false;
};

// The loupe's point: while drawing with the loupe held still, the point where the stroke began.
class CLoupeFollow {
 public:
  // The point to show for a move to (x, y).
  void Follow(int32_t x, int32_t y, bool drawing, bool holdWhileDrawing, int32_t& outX, int32_t& outY);
  int32_t X() const { return x_; }
  int32_t Y() const { return y_; }

 private:
  int32_t x_ = 0;
  int32_t y_ = 0;
};

// The loupe's backdrop for a document: its canvas colour when shown, else the transparency
// pattern when shown, else none.
TLoupeBackground LoupeBackgroundOf(bool showCanvasColor, bool backgroundPattern);

// The loupe control in its pane: min(width, 320) wide and min(height, 320) high (at least 1 x 1),
// centred (the offsets halved toward zero).
inline constexpr int32_t kLoupeMaxSide = 320;
SRectWH LoupeRectInPane(int32_t paneWidth, int32_t paneHeight);

// The navigator's glyph labels drag its fields along their popup sliders: the zoom label the
// scale field (percent, on the display-scale curve), the rotation label the rotation field.
// NaviLabelStart: the slider position a drag starts from. NaviLabelDrag: the dragged slider
// position (clamped to 0..1) through the field's slider filter into the field (snapped when
// snap; see DispScaleSliderOf, DispScaleAtSlider and DispRotOutFilter in toolwindow/ToolKeys.h).
float NaviLabelStart(const TNumMngr& field, bool scale);
void NaviLabelDrag(TNumMngr& field, bool scale, float position, bool snap);

// The loupe menu: magnification factors by item, and the checked item of a factor (-1 none).
inline constexpr float kLoupeFactors[4] = {1.0f, 0.5f, 0.25f, 0.125f};
int32_t LoupeFactorItem(float factor);

}  // namespace tf
