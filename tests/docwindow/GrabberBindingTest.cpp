// Where and when the view grabber shows over a document window, on a fake control.
#include "docwindow/GrabberBinding.h"

#include <gtest/gtest.h>

#include <vector>

#include "controls/ViewGrabber.h"

namespace tf {
namespace {

// The control as a record: a grabber without a window never shows.
class FakeGrabber final : public ViewGrabberHandle {
 public:
  TDrawWindow* Window() const override { return window; }
  void Attach(TDrawWindow* w) override {
    window = w;
    shown = false;
    ++attaches;
  }
  bool IsShown() const override { return shown; }
  void Show(bool on) override { shown = on && window != nullptr; }
  void MoveTo(const TPoint& p) override {
    at = p;
    moves.push_back(p);
  }
  void SetScale(float s) override { scale = s; }
  void Repaint() override {}

  TDrawWindow* window = nullptr;
  bool shown = false;
  TPoint at{0, 0};
  std::vector<TPoint> moves;
  int32_t attaches = 0;
  float scale = 1.0f;
};

TDrawWindow* const kWindowA = reinterpret_cast<TDrawWindow*>(0x1000);
TDrawWindow* const kWindowB = reinterpret_cast<TDrawWindow*>(0x2000);

TEST(GrabberBindingTest, WantedOnlyForTheHandWithTheSettingNoMiddleButtonAndNoPlayback) {
  struct Case {
    int32_t mode;
    bool setting, middle, playing, wanted;
  } cases[] = {
      {29, true, false, false, true},  {28, true, false, false, false}, {30, true, false, false, false},
      {0, true, false, false, false},  {29, false, false, false, false}, {29, true, true, false, false},
      {29, true, false, true, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(GrabberWanted(c.mode, c.setting, c.middle, c.playing), c.wanted) << c.mode << c.setting << c.middle;
}

TEST(GrabberBindingTest, PlacesTruncateTowardZero) {
  EXPECT_EQ(GrabberCentredIn(SSize{400, 300}), (TPoint{(400 - 129) / 2, (300 - 146) / 2}));
  EXPECT_EQ(GrabberCentredIn(SSize{400, 300}), (TPoint{135, 77}));
  // A client smaller than the dial: (100 - 129) / 2 = -14.5 goes to -14, not -15.
  EXPECT_EQ(GrabberCentredIn(SSize{100, 45}), (TPoint{-14, -50}));
  // Under the pointer the ring's centre (64, 64) meets the pointer: half the width both ways.
  EXPECT_EQ(GrabberAtPointer(TPoint{200, 150}), (TPoint{136, 86}));
}

TEST(GrabberBindingTest, TheCursorRuleShowsCentredUnderThePointerOrInPlaceAndHides) {
  FakeGrabber g;
  g.window = kWindowA;
  g.at = TPoint{5, 6};
  SGrabberCursorState s;
  s.client = SSize{400, 300};
  s.mouse = TPoint{200, 150};
  // Another tool: nothing to do while hidden.
  s.mode = s.toolWindowMode = 0;
  s.toolKind = 0;
  EXPECT_EQ(UpdateGrabberForCursor(g, s), GrabberChange::kNone);
  EXPECT_TRUE(g.moves.empty());
  // The hand tool itself: centred.
  s.mode = s.toolWindowMode = kHandDrawMode;
  s.toolKind = kHandToolKind;
  EXPECT_EQ(UpdateGrabberForCursor(g, s), GrabberChange::kShown);
  EXPECT_TRUE(g.shown);
  EXPECT_EQ(g.at, (TPoint{135, 77}));
  // Shown already: no move, even when the pointer moved.
  s.mouse = TPoint{10, 10};
  EXPECT_EQ(UpdateGrabberForCursor(g, s), GrabberChange::kNone);
  EXPECT_EQ(g.moves.size(), 1u);
  // The middle button, a playback, the setting off: hidden.
  for (int i = 0; i < 3; ++i) {
    SGrabberCursorState t = s;
    (i == 0 ? t.middleHeld : i == 1 ? t.playing : t.useGrabCtrl) = i != 2;
    g.shown = true;
    EXPECT_EQ(UpdateGrabberForCursor(g, t), GrabberChange::kHidden) << i;
    EXPECT_FALSE(g.shown);
  }
  // A temporary hand over the pencil: under the pointer.
  s.toolWindowMode = 0;
  s.toolKind = 0;
  s.mouse = TPoint{300, 40};
  EXPECT_EQ(UpdateGrabberForCursor(g, s), GrabberChange::kShown);
  EXPECT_EQ(g.at, GrabberAtPointer(TPoint{300, 40}));
  // Mode 29 from a kind other than the hand tool: it keeps its place.
  g.shown = false;
  g.at = TPoint{7, 8};
  s.toolWindowMode = kHandDrawMode;
  s.toolKind = 36;
  EXPECT_EQ(UpdateGrabberForCursor(g, s), GrabberChange::kShown);
  EXPECT_EQ(g.at, (TPoint{7, 8}));
  // A grabber that cannot show (no window) reports no change.
  FakeGrabber loose;
  s.toolKind = kHandToolKind;
  EXPECT_EQ(UpdateGrabberForCursor(loose, s), GrabberChange::kNone);
}

TEST(GrabberBindingTest, BindingKeepsItOnlyWhenShownInTheSameWindowWithTheSetting) {
  struct Case {
    bool shown;
    TDrawWindow* in;
    TDrawWindow* binding;
    bool setting;
    bool detached;
  } cases[] = {
      {true, kWindowA, kWindowA, true, false}, {false, kWindowA, kWindowA, true, true},
      {true, kWindowA, kWindowB, true, true},  {true, kWindowA, kWindowA, false, true},
      {true, kWindowA, nullptr, true, true},
  };
  for (const Case& c : cases) {
    FakeGrabber g;
    g.window = c.in;
    g.shown = c.shown;
    EXPECT_EQ(DetachGrabberFor(g, c.binding, c.setting), c.detached);
    if (c.detached) {
      EXPECT_EQ(g.window, nullptr);
      EXPECT_FALSE(g.shown);
    } else {
      EXPECT_EQ(g.window, c.in);
      EXPECT_TRUE(g.shown);
    }
  }
}

TEST(GrabberBindingTest, AttachingGoesOffScreenThenIntoTheWindowShownByTheRuleAndCentred) {
  struct Case {
    bool setting;
    int32_t mode;
    bool edit;
    bool shown;
  } cases[] = {{true, 29, true, true}, {false, 29, true, false}, {true, 0, true, false}, {true, 29, false, false}};
  for (const Case& c : cases) {
    FakeGrabber g;
    EXPECT_EQ(AttachGrabberTo(g, *kWindowB, SSize{400, 300}, c.setting, c.mode, c.edit), c.shown);
    EXPECT_EQ(g.window, kWindowB);
    EXPECT_EQ(g.shown, c.shown);
    ASSERT_EQ(g.moves.size(), 2u);
    EXPECT_EQ(g.moves[0], (TPoint{-kGrabberWidth, -kGrabberHeight}));
    EXPECT_EQ(g.moves[1], (TPoint{135, 77}));
  }
}

}  // namespace
}  // namespace tf
