/*
 * Tests the grow and shrink selection commands through a fake radius asker that SetUp installs.
 * The fake records each caption and starting radius, and it cancels when answer is 0 or less. A
 * command changes the mask and commits events only when a radius comes back, and the saved
 * recording replays to the same mask. MaskValues flattens the active mask row by row, and Selected
 * counts the pixels above zero.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "docwindow/SelectionCommands.h"
#include "document/Mask.h"
#include "filters/FilterRunSupport.h"
#include "platform/Debug.h"

namespace tf {
namespace {
using namespace tf::test;

std::vector<int32_t> MaskValues(TPaper& paper) {
  std::vector<int32_t> out;
  const CMaskData* mask = paper.GetActiveMask();
  for (int32_t y = 0; y < paper.canvasHeight; ++y)
    for (int32_t x = 0; x < paper.canvasWidth; ++x) out.push_back(mask != nullptr ? mask->ValueAtCanvas(x, y) : -1);
  return out;
}

int32_t Selected(const std::vector<int32_t>& values) {
  int32_t n = 0;
  for (int32_t v : values) n += v > 0 ? 1 : 0;
  return n;
}

class SelectionCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous = SetSelectionRadiusAsker([this](int32_t& radius, const char* caption) {
      captions.push_back(caption);
      startRadius = radius;
      if (answer <= 0) return false;
      radius = answer;
      return true;
    });
  }
  // Restores whatever asker was installed before, so the fake does not outlive this test.
  void TearDown() override { SetSelectionRadiusAsker(std::move(previous)); }

  SelectionRadiusAsker previous;
  std::vector<std::string> captions;
  int32_t startRadius = 0;
  int32_t answer = 0;
};

TEST_F(SelectionCommandsTest, GrowAndShrinkAskRecordAndReplay) {
  FilterDocument f(48, 40);
  ASSERT_TRUE(f.ok);
  ASSERT_TRUE(f.Paper().SelectRect(f.Flow(), 0, true, 0, TPoint{16, 12}, TPoint{32, 28}));
  const std::vector<int32_t> before = MaskValues(f.Paper());
  const int32_t committedBefore = f.Events().committed();

  // Cancel: nothing changes, nothing is recorded.
  answer = 0;
  EXPECT_FALSE(GrowSelectionCommand(f.Paper(), 0, -1));
  EXPECT_EQ(MaskValues(f.Paper()), before);
  EXPECT_EQ(f.Events().committed(), committedBefore);
  ASSERT_EQ(captions.size(), 1u);
  EXPECT_EQ(captions[0], "選択範囲の拡張");
  // The asker is offered radius 1 to start.
  EXPECT_EQ(startRadius, 1);

  answer = 3;
  EXPECT_TRUE(GrowSelectionCommand(f.Paper(), 0, -1));
  const std::vector<int32_t> grown = MaskValues(f.Paper());
  EXPECT_GT(Selected(grown), Selected(before));
  // Index (12 - 3) * 48 + 20 is x 20, y 9, three rows above the rectangle's top edge at 12; it is
  // selected only if the grow by 3 reached it.
  EXPECT_GT(grown[(12 - 3) * 48 + 20], 0);
  EXPECT_GT(f.Events().committed(), committedBefore);

  answer = 5;
  EXPECT_TRUE(ShrinkSelectionCommand(f.Paper(), 0, -1));
  EXPECT_EQ(captions.back(), "選択範囲の縮小");
  const std::vector<int32_t> shrunk = MaskValues(f.Paper());
  EXPECT_LT(Selected(shrunk), Selected(before));

  // The recording replays to the same selection.
  HeadlessPlaybackWindow into;
  const std::string path = ::testing::TempDir() + "w60_grow_shrink.te4";
  ASSERT_TRUE(PlaySavedRecording(f.Paper(), path, into));
  EXPECT_EQ(MaskValues(into.Paper()), shrunk);
  std::remove(path.c_str());
}

TEST_F(SelectionCommandsTest, WithoutSelectionOrAskerNothingHappens) {
  FilterDocument f(32, 24);
  ASSERT_TRUE(f.ok);
  const int32_t committedBefore = f.Events().committed();
  answer = 2;
  // The fresh document has no selection, so the command returns false and commits nothing.
  EXPECT_FALSE(GrowSelectionCommand(f.Paper(), 0, -1));  // no selection
  EXPECT_EQ(f.Events().committed(), committedBefore);

  // An empty asker makes the command fail and write a debug message that names the radius dialog.
  SetSelectionRadiusAsker({});
  std::string said;
  DebugSink sink = SetDebugSink([&](std::string_view text) { said += text; });
  MaskOfRect(f, TRect{4, 4, 20, 20});
  EXPECT_FALSE(ShrinkSelectionCommand(f.Paper(), 0, -1));
  SetDebugSink(sink);
  EXPECT_NE(said.find("radius dialog"), std::string::npos);
  EXPECT_EQ(f.Events().committed(), committedBefore);

  struct Case {
    float value;
    int32_t radius;
  } cases[] = {{1, 1}, {2.5f, 3}, {2.49f, 2}, {32, 32}, {std::nanf(""), 1}};
  for (const Case& c : cases) EXPECT_EQ(SelectionRadiusOf(c.value), c.radius) << c.value;
}

}  // namespace
}  // namespace tf
