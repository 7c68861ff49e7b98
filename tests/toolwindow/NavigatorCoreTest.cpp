// The navigator's routing on a recording window and controls, and the loupe's point.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "controls/NumMngr.h"
#include "toolwindow/NavigatorCore.h"
#include "toolwindow/ToolKeys.h"

namespace tf {
namespace {

// Controls whose fields clamp and wrap like the real ones, and fire their change events when set
// by code, as the real ones do.
class Controls : public NavigatorControls {
 public:
  void NaviSetViewSize(int32_t w, int32_t h) override { viewW = w, viewH = h; }
  void NaviSetImageSize(int32_t w, int32_t h) override { imageW = w, imageH = h; }
  void NaviSetViewCenter(int32_t x, int32_t y) override {
    centerX = x, centerY = y;
    if (core != nullptr) core->SetNaviViewPos(NaviSender::kNavigator, float(x), float(y));  // echo
  }
  void NaviSetScale(float f) override { naviScale = f; }
  void NaviSetRotation(float r) override {
    naviRotation = r;
    if (core != nullptr) core->SetDispRotation(NaviSender::kNavigator, -r);  // echo
  }
  void NaviFullUpdate() override { ++fullUpdates; }
  void SetScaleField(float percent) override {
    scaleField = std::clamp(percent, 6.25f, 1600.0f);
    if (core != nullptr) core->ScaleFieldChanged(scaleField);  // echo
  }
  void SetRotationField(float degrees) override {
    float d = std::fmod(degrees + 180.0f, 360.0f);
    if (d < 0) d += 360.0f;
    rotationField = d - 180.0f;
    if (core != nullptr) core->RotationFieldChanged(rotationField);  // echo
  }
  float RotationField() override { return rotationField; }
  void SetGrabberScale(float f) override { grabberScale = f; }
  void SetGrabberRotation(float d) override { grabberRotation = d; }
  void SetControlsEnabled(bool e) override { enabled = e; }

  CNavigatorCore* core = nullptr;
  int32_t viewW = 0, viewH = 0, imageW = 0, imageH = 0, centerX = 0, centerY = 0, fullUpdates = 0;
  float naviScale = 0, naviRotation = 0, scaleField = 100, rotationField = 0, grabberScale = 1, grabberRotation = 0;
  bool enabled = false;
};

// A window that records every view change and clamps its scroll like a real one.
class Window : public NavigatorWindow {
 public:
  void ClientSize(int32_t& w, int32_t& h) override { w = 400, h = 300; }
  void CanvasSize(int32_t& w, int32_t& h) override { w = 640, h = 480; }
  void ViewCenter(float& x, float& y) override { x = cx, y = cy; }
  float Zoom() override { return zoom; }
  float Rotation() override { return rotation; }
  void ScrollCenterTo(float x, float y) override {
    ++scrolls;
    cx = std::clamp(x, 200.0f, 440.0f);
    cy = std::clamp(y, 150.0f, 330.0f);
  }
  void ZoomTo(int32_t n, int32_t d) override {
    ++zooms;
    zoom = float(n) / float(d);
  }
  void RotateTo(bool, float degrees) override {
    ++rotations;
    rotation = float(degrees * std::numbers::pi / 180.0);
  }
  bool ReadyForDisplay() override { return ready; }
  void SuspendSmoothing() override { smooth = false; }
  void RestoreSmoothing() override { smooth = true; }

  float cx = 320.5f, cy = 240.7f, zoom = 1.0f, rotation = 0.0f;
  int32_t scrolls = 0, zooms = 0, rotations = 0;
  bool ready = true, smooth = true;
};

struct NavigatorFixture : ::testing::Test {
  NavigatorFixture() { controls.core = &core; }
  Controls controls;
  CNavigatorCore core{controls};
  Window window;
};

TEST_F(NavigatorFixture, BindingHandsOverTheWholeStateAndChangesNothing) {
  window.zoom = 2.0f;
  window.rotation = 0.5f;
  core.SetDrawWindow(&window);
  EXPECT_EQ(controls.viewW, 400);
  EXPECT_EQ(controls.imageH, 480);
  EXPECT_EQ(controls.centerX, 320);
  EXPECT_EQ(controls.centerY, 240);
  EXPECT_FLOAT_EQ(controls.scaleField, 200.0f);
  EXPECT_FLOAT_EQ(controls.naviRotation, 0.5f);
  EXPECT_NEAR(controls.rotationField, -0.5 * 180 / std::numbers::pi, 1e-3);
  EXPECT_TRUE(controls.enabled);
  EXPECT_EQ(window.zooms + window.rotations + window.scrolls, 0);
  window.ready = false;
  core.UpdateNavigator();
  EXPECT_FALSE(controls.enabled);
  core.SetDrawWindow(nullptr);
  EXPECT_FALSE(controls.enabled);
}

TEST_F(NavigatorFixture, ScaleIsClampedAndZoomsOnce) {
  core.SetDrawWindow(&window);
  // 2000 typed: the field holds 1600 and the window zooms to 16 once.
  controls.SetScaleField(2000.0f);
  EXPECT_FLOAT_EQ(controls.scaleField, 1600.0f);
  EXPECT_EQ(window.zooms, 1);
  EXPECT_FLOAT_EQ(window.zoom, 16.0f);
  EXPECT_FLOAT_EQ(controls.grabberScale, 16.0f);
  // 0.01 from the window: the field shows 6.25; nothing goes back to the window.
  window.zoom = 0.01f;
  core.FollowWindow();
  EXPECT_FLOAT_EQ(controls.scaleField, 6.25f);
  EXPECT_EQ(window.zooms, 1);
  // The ratio is rounded to four places.
  EXPECT_EQ(ZoomNumerator(1.23456f), 12346);
  // Without a window a typed scale changes only the field.
  core.SetDrawWindow(nullptr);
  controls.SetScaleField(300.0f);
  EXPECT_FLOAT_EQ(controls.scaleField, 300.0f);
  EXPECT_EQ(window.zooms, 1);
}

TEST_F(NavigatorFixture, RotationSignsAndOneRotationPerChange) {
  core.SetDrawWindow(&window);
  // The window rotated by +30 degrees: the field shows -30, nothing goes back.
  window.rotation = 0.5236f;
  core.FollowWindow();
  EXPECT_NEAR(controls.rotationField, -30.0f, 0.01f);
  EXPECT_EQ(window.rotations, 0);
  EXPECT_NEAR(controls.naviRotation, 0.5236f, 1e-4);
  // 30 typed: the window rotates to -30 once.
  controls.SetRotationField(30.0f);
  EXPECT_EQ(window.rotations, 1);
  EXPECT_NEAR(window.rotation, -0.5236f, 1e-4);
  EXPECT_NEAR(controls.grabberRotation, 30.0f, 1e-4);
  // The navigator's rotation event: the opposite angle.
  core.SetDispRotation(NaviSender::kNavigator, -0.25f);
  EXPECT_EQ(window.rotations, 2);
  EXPECT_NEAR(window.rotation, 0.25f, 1e-4);
  // Wrapping: 200 typed shows -160.
  controls.SetRotationField(200.0f);
  EXPECT_NEAR(controls.rotationField, -160.0f, 1e-3);
  // Without a window only the field and the grabber change.
  core.SetDrawWindow(nullptr);
  const int32_t before = window.rotations;
  controls.SetRotationField(45.0f);
  EXPECT_NEAR(controls.grabberRotation, 45.0f, 1e-4);
  EXPECT_EQ(window.rotations, before);
}

TEST_F(NavigatorFixture, DraggingTheFrameShowsWhereTheWindowWent) {
  core.SetDrawWindow(&window);
  core.SetNaviViewPos(NaviSender::kNavigator, 10.0f, 700.0f);
  EXPECT_EQ(window.scrolls, 1);
  EXPECT_EQ(controls.centerX, 200);
  EXPECT_EQ(controls.centerY, 330);
  // Anyone else's position reaches only the navigator.
  core.SetNaviViewPos(NaviSender::kActiveWindow, 300.9f, 200.2f);
  EXPECT_EQ(window.scrolls, 1);
  EXPECT_EQ(controls.centerX, 300);
  // The navigator's own sizes are not sent back to it.
  core.SetNaviViewSize(NaviSender::kNavigator, 1, 1);
  EXPECT_EQ(controls.viewW, 400);
  // Smooth display off while dragging, back afterwards.
  core.DisplayAntiOff();
  EXPECT_FALSE(window.smooth);
  core.DisplayAntiRestore();
  EXPECT_TRUE(window.smooth);
}

TEST(LoupeFollow, HeldWhileDrawingOnlyWhenAsked) {
  CLoupeFollow loupe;
  int32_t x = 0, y = 0;
  loupe.Follow(10, 20, false, true, x, y);
  loupe.Follow(50, 60, true, true, x, y);  // a stroke began at (10, 20)
  EXPECT_EQ(x, 10);
  EXPECT_EQ(y, 20);
  loupe.Follow(70, 80, false, true, x, y);  // the stroke ended
  EXPECT_EQ(x, 70);
  loupe.Follow(90, 95, true, false, x, y);  // not held
  EXPECT_EQ(x, 90);
  EXPECT_EQ(LoupeFactorItem(1.0f), 0);
  EXPECT_EQ(LoupeFactorItem(0.125f), 3);
  EXPECT_EQ(LoupeFactorItem(0.7f), -1);
}

// Min(width, 320) by min(height, 320), not square, centred with the offsets halved toward zero.
TEST(LoupeRect, AtMost320EachWayCentredInThePane) {
  struct Case {
    int32_t w, h;
    SRectWH r;
  } const cases[] = {{210, 96, {0, 0, 210, 96}},      {400, 150, {40, 0, 320, 150}}, {181, 500, {0, 90, 181, 320}},
                     {321, 323, {0, 1, 320, 320}},     {640, 640, {160, 160, 320, 320}}, {0, -5, {0, -3, 1, 1}}};
  for (const Case& c : cases) {
    const SRectWH r = LoupeRectInPane(c.w, c.h);
    EXPECT_EQ(r.left, c.r.left) << c.w << " x " << c.h;
    EXPECT_EQ(r.top, c.r.top) << c.w << " x " << c.h;
    EXPECT_EQ(r.width, c.r.width) << c.w << " x " << c.h;
    EXPECT_EQ(r.height, c.r.height) << c.w << " x " << c.h;
  }
}

// The glyph labels move their fields along the popup sliders: the scale with 100 % in the middle
// of the travel, the rotation by its wrapped range; drags beyond the ends stop there.
TEST(NaviLabels, DragTheFieldsAlongTheirSliders) {
  TNumMngr scale;
  scale.SetRange(nullptr, 100.0f, 6.25f, 1600.0f);
  scale.SetValueDefault(100.0f);
  scale.SetValueCenter(100.0f);
  scale.UseCenter = true;
  EXPECT_FLOAT_EQ(NaviLabelStart(scale, true), 0.5f);
  NaviLabelDrag(scale, true, 1.4f, false);
  EXPECT_FLOAT_EQ(scale.Value(), 1600.0f);
  NaviLabelDrag(scale, true, -0.2f, false);
  EXPECT_FLOAT_EQ(scale.Value(), 6.25f);
  NaviLabelDrag(scale, true, 0.5f, false);
  EXPECT_NEAR(scale.Value(), 100.0f, 1e-3f);
  NaviLabelDrag(scale, true, 0.62f, false);
  const float between = scale.Value();
  EXPECT_NEAR(NaviLabelStart(scale, true), 0.62f, 1e-5f);
  NaviLabelDrag(scale, true, 0.62f, true);  // snapped to a zoom step
  EXPECT_NE(scale.Value(), between);
  EXPECT_FLOAT_EQ(scale.Value(), ZoomButtonScale(scale.Value() - 0.01f, true));

  TNumMngr rotation;
  rotation.SetRange(nullptr, 0.0f, -999.0f, 999.0f);
  rotation.SetWrapAround(true);
  rotation.SetWrapMin(-180.0f);
  rotation.SetWrapMax(180.0f);
  rotation.UseCenter = true;
  EXPECT_FLOAT_EQ(NaviLabelStart(rotation, false), 0.5f);
  NaviLabelDrag(rotation, false, 0.75f, false);
  EXPECT_NEAR(rotation.Value(), 90.0f, 1e-3f);
  NaviLabelDrag(rotation, false, 0.52f, true);  // 15 degree steps
  EXPECT_NEAR(rotation.Value(), 0.0f, 1e-3f);
  NaviLabelDrag(rotation, false, 0.55f, true);
  EXPECT_NEAR(rotation.Value(), 15.0f, 1e-3f);
}

}  // namespace
}  // namespace tf
