// The gradient editor's logic over a real gradient set, list and bar, headless.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "editors/GradEditorCore.h"
#include "toolwindow/GradientListCore.h"
#include "controls/GradientStops.h"
#include "paint/Gradient.h"
#include "paint/GradientSet.h"
#include "platform/Warning.h"

namespace tf {
namespace {

SColorValue Colour(uint32_t pixel) {
  SColorValue c;
  BGRAToColorValue(pixel, c);
  return c;
}

// A gradient with inner stops at the positions (joined where asked: the stop and the next one).
std::unique_ptr<CGradObj> Gradient(const std::string& name, const std::vector<float>& inner,
                                   const std::vector<int32_t>& joinRight = {}) {
  auto g = CGradObj::CreateTwoColor(0xFF0000FFu, 0xFFFF0000u, name);
  CGradientStops bar;
  for (float p : inner) bar.AddStop(false, p);
  for (int32_t i : joinRight) bar.UnionRight(i);
  EXPECT_TRUE(bar.SaveToColorSlotGroup(*g->Stops()));
  g->Stops()->SetName(name);
  return g;
}

struct GradEditorFixture : ::testing::Test {
  GradEditorFixture() {
    warnings_ = SetWarningHost(&warnings);
    list.SetOptions(kLvSelection);
    list.SetBounds(200, 100);
  }
  ~GradEditorFixture() override {
    core.reset();
    list.UnbindSet();
    SetWarningHost(warnings_);
  }
  void Open(int32_t current) {
    set.SetCurrent(current);
    list.BindSet(&set);
    set.SetModified(false);
    core = std::make_unique<CGradEditorCore>(set, Colour(0xFF102030u), Colour(0xFFA0B0C0u));
    list.OnChange = [this](CListViewCore&) { core->GradientSelected(); };
    bar.OnChange = [this] { core->ValueChange(CGradEditorCore::Sender::kBar); };
    core->Bind(list, bar);
    core->askSplitCount = [this](int32_t limit, int32_t& count) {
      limits.push_back(limit);
      if (answer < 0) return false;
      count = answer;
      return true;
    };
  }
  CGradMngr set;
  CGradientListCore list;
  CGradientStops bar;
  std::unique_ptr<CGradEditorCore> core;
  std::vector<int32_t> limits;
  int32_t answer = -1;
  RecordingWarningHost warnings;
  WarningHost* warnings_ = nullptr;
};

TEST_F(GradEditorFixture, SharedOptionsGoToTheSetAtOnceOwnOnesWaitForApply) {
  set.Add(Gradient("a", {0.5f}));
  set.Add(Gradient("b", {}));
  Open(0);
  EXPECT_FALSE(core->Unique());
  EXPECT_FALSE(core->ApplyEnabled());
  core->SetShape(2);
  EXPECT_FALSE(core->ApplyEnabled());
  EXPECT_EQ(set.GetItem(0)->Options().shape, 2);
  EXPECT_EQ(set.GetItem(1)->Options().shape, 2);
  core->numRepeat.SetValue(3.4f);
  EXPECT_EQ(set.GetItem(1)->Options().repeatCount, 3);
  EXPECT_FALSE(core->ApplyEnabled());
  // Own options: Apply comes on, and the other gradient no longer follows.
  core->SetUnique(true);
  EXPECT_TRUE(core->ApplyEnabled());
  core->SetAround(true);
  EXPECT_EQ(set.GetItem(0)->Options().mirror, 1);
  EXPECT_EQ(set.GetItem(1)->Options().mirror, 0);
  ASSERT_TRUE(core->Apply());
  EXPECT_FALSE(core->ApplyEnabled());
  // Unchecking gives the shown options to the set at once, and enables Apply.
  core->SetUnique(false);
  EXPECT_TRUE(core->ApplyEnabled());
  EXPECT_EQ(set.GetItem(1)->Options().mirror, 1);
}

TEST_F(GradEditorFixture, SplitsRespectTheBarsCapacityAndTheCustomCountItsRoom) {
  set.Add(Gradient("a", {0.25f, 0.75f}));
  Open(0);
  ASSERT_EQ(bar.GetCount(), 4);
  bar.SetSelectIndex(1);
  EXPECT_TRUE(core->CanSplit(10));
  core->Split(3);
  EXPECT_EQ(bar.GetCount(), 6);
  EXPECT_TRUE(core->ApplyEnabled());
  // The custom count: limit min(16, 256 - count); cancelled changes nothing.
  EXPECT_FALSE(core->SplitCustom());
  EXPECT_EQ(bar.GetCount(), 6);
  answer = 5;
  EXPECT_TRUE(core->SplitCustom());
  EXPECT_EQ(bar.GetCount(), 10);
  ASSERT_EQ(limits, (std::vector<int32_t>{16, 16}));
  // Fill the bar up to 250, then 254 and 255 stops.
  while (bar.GetCount() < 250) bar.AddStop(false, 0.9f + 0.0001f * static_cast<float>(bar.GetCount()));
  bar.SetSelectIndex(0);
  limits.clear();
  answer = 7;
  EXPECT_FALSE(core->SplitCustom());  // 7 is past the room of 6
  EXPECT_EQ(limits, (std::vector<int32_t>{6}));
  while (bar.GetCount() < 254) bar.AddStop(false, 0.95f + 0.0001f * static_cast<float>(bar.GetCount()));
  EXPECT_TRUE(core->CanSplit(2));
  EXPECT_FALSE(core->CanSplit(3));
  bar.AddStop(false, 0.99f);
  ASSERT_EQ(bar.GetCount(), 255);
  for (int32_t n = 2; n <= 10; ++n) EXPECT_FALSE(core->CanSplit(n)) << n;
  EXPECT_FALSE(core->SplitCustom());
  // The last stop has no section to its right.
  bar.SetSelectIndex(bar.GetCount() - 1);
  EXPECT_FALSE(core->CanSplit(2));
}

TEST_F(GradEditorFixture, AJoinedPointShowsItsLeftStopAndItsRightStopApart) {
  // Stops 0 | 0.3 | 0.5=0.5 (joined) | 0.8 | 1.
  set.Add(Gradient("j", {0.3f, 0.5f, 0.6f, 0.8f}, {2}));
  Open(0);
  ASSERT_EQ(bar.GetCount(), 6);
  ASSERT_EQ(bar.GetStopJoin(2), 2);
  // Selecting the right stop of the pair selects its left one.
  bar.SetSelectIndex(3);
  int32_t s;
  uint8_t j;
  core->SelectedStop(s, j);
  EXPECT_EQ(s, 2);
  EXPECT_EQ(j, 2);
  const auto& c = core->Controls();
  EXPECT_TRUE(c.joint);
  EXPECT_TRUE(c.positionRow);
  EXPECT_FALSE(c.unionLeft);
  EXPECT_FALSE(c.unionRight);
  // The right stop's opacity is its own.
  core->numROpaque.SetValue(40);
  EXPECT_FLOAT_EQ(bar.GetStop(3).opacity, 0.4f);
  EXPECT_FLOAT_EQ(bar.GetStop(2).opacity, 1.0f);
  // Moving the point moves the pair, inside its outer neighbours.
  core->numPosition.SetValue(70);
  EXPECT_FLOAT_EQ(bar.GetStop(2).position, 0.7f);
  EXPECT_FLOAT_EQ(bar.GetStop(3).position, 0.7f);
  EXPECT_NEAR(core->numPosition.ValueMin(), 30.0f, 0.01f);
  EXPECT_NEAR(core->numPosition.ValueMax(), 80.0f, 0.01f);
  // Splitting at the joint divides from the joint to the next point.
  core->Split(2);
  ASSERT_EQ(bar.GetCount(), 7);
  EXPECT_NEAR(bar.GetStop(4).position, 0.75f, 1e-4f);
  // End stops cannot move.
  bar.SetSelectIndex(0);
  EXPECT_FALSE(core->Controls().positionRow);
  EXPECT_TRUE(core->Controls().leftRow);
  EXPECT_FALSE(core->Controls().joint);
  // Unjoining selects the stop right of the former pair.
  bar.SetSelectIndex(2);
  core->Disunion();
  EXPECT_EQ(bar.GetStopJoin(2), 0);
  EXPECT_EQ(bar.SelectIndex(), 3);
}

TEST_F(GradEditorFixture, ColourCopiesTakeTheirSourcesPastAJoinedPartner) {
  // 0 | 0.2 | 0.5=0.5 | 0.7 | 1: indexes 0..5, pair 2-3.
  set.Add(Gradient("c", {0.2f, 0.5f, 0.6f, 0.7f}, {2}));
  Open(0);
  ASSERT_EQ(bar.GetCount(), 6);
  using S = CGradEditorCore::CopySide;
  struct Case {
    int32_t select;
    S side;
    bool ok;
    int32_t target, source;
  } cases[] = {
      {2, S::kL1, true, 2, 1}, {2, S::kR1, true, 2, 4}, {2, S::kL2, true, 3, 1}, {2, S::kR2, true, 3, 4},
      {3, S::kR1, true, 2, 4},  // the right stop selects its pair's left one
      {1, S::kR1, true, 1, 2}, {4, S::kR1, true, 4, 5}, {5, S::kR1, false, 5, 6}, {0, S::kL1, false, 0, -1},
  };
  for (const Case& c : cases) {
    bar.SetSelectIndex(c.select);
    int32_t target = -9, source = -9;
    EXPECT_EQ(core->CopyStops(c.side, target, source), c.ok) << c.select;
    EXPECT_EQ(target, c.target) << c.select;
    EXPECT_EQ(source, c.source) << c.select;
  }
  // Copy takes kind, colour and opacity; exchange swaps them.
  bar.SetSelectIndex(4);
  bar.SetStopOpacity(4, 0.25f);
  bar.SetSelectIndex(2);
  const uint32_t rightOfPair = bar.StopPixel(bar.GetStop(4));
  core->CopyColour(S::kR1);
  EXPECT_EQ(bar.StopPixel(bar.GetStop(2)), rightOfPair);
  EXPECT_FLOAT_EQ(bar.GetStop(2).opacity, 0.25f);
  const uint32_t one = bar.StopPixel(bar.GetStop(1));
  core->ExchangeColour(S::kL2);
  EXPECT_EQ(bar.StopPixel(bar.GetStop(3)), one);
  // An end has nothing beyond it.
  bar.SetSelectIndex(5);
  const uint32_t last = bar.StopPixel(bar.GetStop(5));
  core->CopyColour(S::kR1);
  EXPECT_EQ(bar.StopPixel(bar.GetStop(5)), last);
  EXPECT_FALSE(core->CanCopy(S::kR1));
  EXPECT_TRUE(core->CanCopy(S::kL1));
}

TEST_F(GradEditorFixture, UnappliedEditsStayOutOfTheSetAndTheWorkingCopyFollowsAgain) {
  set.Add(Gradient("keep", {0.5f}));
  set.Add(Gradient("other", {}));
  Open(0);
  CColorSlotGroup before;
  ASSERT_TRUE(set.GetItem(0)->Stops()->CopyTo(&before));
  core->SetName("renamed");
  bar.SetSelectIndex(1);
  core->numLOpaque.SetValue(10);
  core->Flip();
  // The working copy carries the edits (the renderer and the preview read it).
  EXPECT_EQ(set.WorkingCopy()->Stops()->Name(), "renamed");
  EXPECT_FALSE(set.WorkingCopy()->Stops()->Equals(before));
  EXPECT_TRUE(set.GetItem(0)->Stops()->Equals(before));
  core.reset();
  EXPECT_TRUE(set.GetItem(0)->Stops()->Equals(before));
  EXPECT_TRUE(set.WorkingCopy()->Stops()->Equals(before));
  EXPECT_EQ(set.WorkingCopy()->Stops()->Name(), "keep");
  EXPECT_FALSE(set.IsModified());
}

TEST_F(GradEditorFixture, ApplyWritesTheWorkingCopyIntoTheSelectedGradient) {
  set.Add(Gradient("a", {0.5f}));
  set.Add(Gradient("b", {0.4f}));
  Open(1);
  EXPECT_EQ(core->Name(), "b");
  bar.SetSelectIndex(1);
  core->SetLeftKind(kStopForeground);
  EXPECT_FALSE(core->Controls().leftCell);
  core->SetLeftSlider(0.5f);
  EXPECT_EQ(core->numLOpaque.Value(), 50.0f);
  core->SetName("b2");
  EXPECT_TRUE(core->ApplyEnabled());
  ASSERT_TRUE(core->Apply());
  EXPECT_FALSE(core->ApplyEnabled());
  EXPECT_TRUE(set.IsModified());
  EXPECT_EQ(set.GetItem(1)->Stops()->Name(), "b2");
  EXPECT_TRUE(set.GetItem(1)->Stops()->Equals(*set.WorkingCopy()->Stops()));
  EXPECT_EQ(set.GetItem(0)->Stops()->Name(), "a");
  // Another gradient loads; edits after Apply are dropped with it.
  core->SetName("lost");
  list.SelectItem(0, false);
  EXPECT_EQ(core->Name(), "a");
  EXPECT_FALSE(core->ApplyEnabled());
  EXPECT_EQ(set.GetItem(1)->Stops()->Name(), "b2");
}

}  // namespace
}  // namespace tf
