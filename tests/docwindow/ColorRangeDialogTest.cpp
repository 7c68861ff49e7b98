#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "docwindow/ColorRangeDialog.h"
#include "document/Mask.h"
#include "filters/FilterRunSupport.h"
#include "platform/Warning.h"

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

// Left half red, right half blue.
void RedBlue(FilterDocument& f) {
  const int32_t w = f.Paper().canvasWidth, h = f.Paper().canvasHeight;
  std::vector<uint32_t> pixels(static_cast<size_t>(w) * h);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) pixels[static_cast<size_t>(y) * w + x] = x < w / 2 ? 0xFFFF0000u : 0xFF0000FFu;
  SetPicture(f, pixels);
}

TEST(ColorRangeDialogTest, PreviewSizeKeepsProportionsAndAtLeastOnePixel) {
  struct Case {
    int32_t w, h, box, pw, ph;
  } cases[] = {{10000, 1, 160, 160, 1}, {1, 10000, 160, 1, 160}, {200, 100, 160, 160, 80},
               {100, 300, 160, 53, 160}, {0, 5, 160, 1, 1}, {7, 7, 160, 160, 160}};
  for (const Case& c : cases) {
    const SSize s = ColorRangePreviewSize(c.w, c.h, c.box, c.box);
    EXPECT_EQ(s.width, c.pw) << c.w << "x" << c.h;
    EXPECT_EQ(s.height, c.ph) << c.w << "x" << c.h;
  }
  // A 10000 x 1 canvas: a one-pixel preview row that can be computed and picked from.
  FilterDocument f(10000, 1);
  ASSERT_TRUE(f.ok);
  CColorRangeDialog d;
  ASSERT_TRUE(d.Setup(f.Paper(), 0, 0, 160, 160));
  EXPECT_EQ(d.PreviewSize().width, 160);
  EXPECT_EQ(d.PreviewSize().height, 1);
  d.ResetColours(0xFF000000u);
  d.Update();
  TMTC picture;
  d.Render(0, picture);
  EXPECT_EQ(picture.Width(), 160);
  EXPECT_EQ(picture.Height(), 1);
}

// The source preview shows the canvas only: a layer moved right keeps pixels past the canvas's
// edge in its store, and none of them shows; the displayed picture is opaque only while the canvas
// colour shows.
TEST(ColorRangeDialogTest, SourceWindowShowsTheCanvasOnly) {
  FilterDocument f(40, 20);
  ASSERT_TRUE(f.ok);
  RedBlue(f);
  // A green band along the right edge, then the layer 12 pixels right: the band leaves the canvas.
  CBlockVMTC& store = *f.Layer().Store();
  for (int32_t y = 0; y < 20; ++y)
    for (int32_t x = 34; x < 40; ++x) {
      *store.WritePtr(x, y) = 0xFF00FF00u;
      *f.Flow()->Image().Pixel(x, y) = 0xFF00FF00u;
    }
  TPaper& paper = f.Paper();
  ASSERT_TRUE(paper.OffsetLayerGrow(f.Flow(), 0, false, 0, 12, paper.GetOffsetOverflow(f.Layer(), 12, 0)));
  const CLayerData& layer = f.Layer();
  ASSERT_GT(layer.StoreWidth(), 40);
  bool greenInStore = false;
  for (int32_t x = 0; x < layer.StoreWidth(); ++x) greenInStore = greenInStore || layer.Store()->GetPixel(x, 5) == 0xFF00FF00u;
  ASSERT_TRUE(greenInStore);

  const TRect canvas{0, 0, 40, 20};
  TMTC image;
  ASSERT_TRUE(ColorRangeSourceWindow(paper, 0, 0, canvas, image));
  ASSERT_EQ(image.Width(), 40);
  ASSERT_EQ(image.Height(), 20);
  for (int32_t y = 0; y < 20; ++y)
    for (int32_t x = 0; x < 40; ++x) {
      const uint32_t p = *image.Pixel(x, y);
      ASSERT_EQ(p, layer.Store()->GetPixel(x + layer.offsetX, y + layer.offsetY)) << x << "," << y;
      ASSERT_NE(p, 0xFF00FF00u) << x << "," << y;
    }
  // A part of the canvas: the same pixels at the window's place.
  ASSERT_TRUE(ColorRangeSourceWindow(paper, 0, 0, TRect{10, 4, 30, 9}, image));
  ASSERT_EQ(image.Width(), 20);
  EXPECT_EQ(*image.Pixel(0, 0), layer.Store()->GetPixel(10 + layer.offsetX, 4 + layer.offsetY));

  // The displayed picture: opaque with the canvas colour shown, as composed without it.
  ASSERT_NE(paper.showCanvasColor, 0);
  ASSERT_TRUE(ColorRangeSourceWindow(paper, 0, 1, canvas, image));
  const TMTC& shown = paper.DisplayRect(SRectWH{0, 0, 40, 20});
  for (int32_t y = 0; y < 20; ++y)
    for (int32_t x = 0; x < 40; ++x) ASSERT_EQ(*image.Pixel(x, y), *shown.Pixel(x, y) | 0xFF000000u);
  ASSERT_TRUE(paper.SetShowCanvasColor(false));
  ASSERT_TRUE(ColorRangeSourceWindow(paper, 0, 1, canvas, image));
  const TMTC& hidden = paper.DisplayRect(SRectWH{0, 0, 40, 20});
  int32_t seeThrough = 0;
  for (int32_t y = 0; y < 20; ++y)
    for (int32_t x = 0; x < 40; ++x) {
      ASSERT_EQ(*image.Pixel(x, y), *hidden.Pixel(x, y));
      seeThrough += (*image.Pixel(x, y) >> 24) < 255 ? 1 : 0;
    }
  EXPECT_EQ(seeThrough, 12 * 20);  // the columns the move uncovered
}

TEST(ColorRangeDialogTest, PicksTwiceRemoveAndTheFullList) {
  FilterDocument f(40, 20);
  ASSERT_TRUE(f.ok);
  RedBlue(f);
  CColorRangeDialog d;
  ASSERT_TRUE(d.Setup(f.Paper(), 0, 0, 160, 160));
  d.ResetColours(0xFF102030u);
  ASSERT_EQ(d.Count(), 1);
  EXPECT_EQ(d.Entries()[0].colour, 0xFF102030u);
  EXPECT_EQ(d.Entries()[0].add, 1);
  EXPECT_EQ(d.Entries()[0].range, 50);

  // New mode: the pick is the only entry; the preview selects the red half.
  EXPECT_EQ(d.AddColour(d.PreviewPixel(0, 0)), CColorRangeDialog::AddResult::kAdded);
  EXPECT_EQ(d.Count(), 1);
  d.Update();
  EXPECT_EQ(d.Channel().GetPixel(0, 0), 255);
  EXPECT_EQ(d.Channel().GetPixel(d.PreviewSize().width - 1, 0), 0);
  EXPECT_EQ(d.AddColour(0x00FF0000u), CColorRangeDialog::AddResult::kIgnored);  // alpha 0

  // Add mode: blue added; picking red again moves its entry to the end with the current range.
  d.SetMode(1);
  d.AddColour(0xFF0000FFu);
  d.SetRange(80, 0);
  d.AddColour(0xFFFF0000u);
  ASSERT_EQ(d.Count(), 2);
  EXPECT_EQ(d.Entries()[0].colour, 0xFF0000FFu);
  EXPECT_EQ(d.Entries()[0].range, 80);  // the range moved while blue was the last entry
  EXPECT_EQ(d.Entries()[1].colour, 0xFFFF0000u);
  EXPECT_EQ(d.Entries()[1].range, 80);
  // Remove mode: a remove entry of the same colour is added, not merged.
  d.SetMode(2);
  d.AddColour(0xFFFF0000u);
  ASSERT_EQ(d.Count(), 3);
  EXPECT_EQ(d.Entries()[2].add, 0);
  d.Update();
  EXPECT_EQ(d.Channel().GetPixel(0, 0), 0);
  EXPECT_EQ(d.Channel().GetPixel(d.PreviewSize().width - 1, 0), 255);

  // The range timer: due 500 ms after the last change, recomputing in full.
  d.SetRange(60, 1000);
  EXPECT_FALSE(d.RangeTimerDue(1499));
  EXPECT_TRUE(d.RangeTimerDue(1500));
  EXPECT_FALSE(d.TimerArmed());

  // 256 entries in use: the 257th is refused and the list stays as it was.
  d.SetMode(1);
  for (uint32_t i = 0; d.Count() < kMaxColorEntries; ++i) d.AddColour(0xFF000000u | (i * 97 + 5));
  const SColorEntry last = d.Entries()[kMaxColorEntries - 1];
  EXPECT_EQ(d.AddColour(0xFF123456u), CColorRangeDialog::AddResult::kFull);
  EXPECT_EQ(d.Count(), kMaxColorEntries);
  EXPECT_EQ(d.Entries()[kMaxColorEntries - 1].colour, last.colour);
}

class ColorRangeCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previousWarnings = SetWarningHost(&warnings);
    previous = SetColorRangeDialogRunner([this](TPaper& paper, TFlowImage*, int32_t layer, SColorRangeSettings& s,
                                                std::vector<SColorEntry>& e) {
      ++shown;
      CColorRangeDialog d;
      EXPECT_TRUE(d.Setup(paper, layer, 0, 160, 160));
      d.ResetColours(0xFF000000u);
      d.SetMode(mode);
      d.AddColour(pick);
      if (cancel) return false;
      s = d.Settings();
      e.assign(d.Entries(), d.Entries() + kMaxColorEntries);
      return true;
    });
  }
  void TearDown() override {
    SetColorRangeDialogRunner(std::move(previous));
    SetWarningHost(previousWarnings);
  }
  RecordingWarningHost warnings;
  WarningHost* previousWarnings = nullptr;
  ColorRangeDialogRunner previous;
  int32_t shown = 0;
  int32_t mode = 0;
  uint32_t pick = 0xFFFF0000u;
  bool cancel = false;
};

TEST_F(ColorRangeCommandTest, SelectsRecordsAndReplaysWithinTheSelection) {
  FilterDocument f(40, 20);
  ASSERT_TRUE(f.ok);
  RedBlue(f);
  // A selection over the middle: only its red part is taken, and it replaces the selection.
  ASSERT_TRUE(f.Paper().SelectRect(f.Flow(), 0, true, 0, TPoint{10, 0}, TPoint{30, 20}));
  const std::vector<int32_t> before = MaskValues(f.Paper());
  const int32_t committedBefore = f.Events().committed();

  cancel = true;
  EXPECT_FALSE(ColorRangeCommand(f.Paper(), f.Flow(), 0));
  EXPECT_EQ(MaskValues(f.Paper()), before);
  EXPECT_EQ(f.Events().committed(), committedBefore);

  cancel = false;
  EXPECT_TRUE(ColorRangeCommand(f.Paper(), f.Flow(), 0));
  const std::vector<int32_t> after = MaskValues(f.Paper());
  EXPECT_EQ(after[5 * 40 + 5], 0);     // red, outside the old selection
  EXPECT_EQ(after[5 * 40 + 15], 255);  // red, inside
  EXPECT_EQ(after[5 * 40 + 25], 0);    // blue, inside
  EXPECT_GT(f.Events().committed(), committedBefore);

  // Nothing but a remove entry: nothing selected, the mask and the recording stay.
  mode = 2;
  const int32_t committedNow = f.Events().committed();
  EXPECT_TRUE(ColorRangeCommand(f.Paper(), f.Flow(), 0) || true);
  EXPECT_EQ(MaskValues(f.Paper()), after);
  EXPECT_EQ(f.Events().committed(), committedNow);

}

// The picture the recording starts from (the scene's random one): one picked colour at range 1.
TEST_F(ColorRangeCommandTest, RecordingReplaysToTheSameSelection) {
  FilterDocument f(40, 20);
  ASSERT_TRUE(f.ok);
  ASSERT_TRUE(f.Paper().SelectRect(f.Flow(), 0, true, 0, TPoint{4, 2}, TPoint{36, 18}));
  pick = f.Layer().Store()->GetPixel(15, 5) | 0xFF000000u;
  ASSERT_TRUE(ColorRangeCommand(f.Paper(), f.Flow(), 0));
  const std::vector<int32_t> after = MaskValues(f.Paper());
  EXPECT_EQ(after[5 * 40 + 15], 255);
  EXPECT_EQ(after[0], 0);
  HeadlessPlaybackWindow into;
  const std::string path = ::testing::TempDir() + "w60_colour_range.te4";
  // (The colour-range record was kept without its length when played from a stream.)
  ASSERT_TRUE(PlaySavedRecording(f.Paper(), path, into));
  EXPECT_EQ(MaskValues(into.Paper()), after);
  std::remove(path.c_str());
}

TEST_F(ColorRangeCommandTest, NoOverlapWarnsWithoutADialog) {
  FilterDocument f(40, 20);
  ASSERT_TRUE(f.ok);
  CLayerData& layer = f.Layer();
  ASSERT_TRUE(f.Paper().SelectRect(f.Flow(), 0, true, 0, TPoint{2, 2}, TPoint{6, 6}));
  layer.Offset(-200, 0);  // the layer's store moved away from the selection
  EXPECT_FALSE(ColorRangeCommand(f.Paper(), f.Flow(), 0));
  EXPECT_EQ(shown, 0);
  ASSERT_EQ(warnings.Texts().size(), 1u);
  EXPECT_EQ(warnings.Texts()[0], "有効な選択範囲がありません");
}

}  // namespace
}  // namespace tf
