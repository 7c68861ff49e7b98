// Printing without windows: the layout's limits, fitting, centring, units, repeats and drags; the
// preview's sampler against a numpy model; the job's order and its failures; the display scope.
#include "app/PrintLayout.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <vector>

#include "docwindow/DrawWindowFakes.h"
#include "platform/Warning.h"
#include "raster/FlatImage.h"
#include "support/TempFolder.h"

namespace tf {
namespace {

// A4 at 600 dpi with a 100-dot margin on every side.
TPrinterInfo A4() {
  TPrinterInfo info;
  info.printerName = "test";
  // 4960 × 7016 dots is 210 × 297 mm at 600 dpi, and the printable area is 4760 × 6816 dots.
  info.pageWidth = 4960;
  info.pageHeight = 7016;
  info.printableLeft = 100;
  info.printableTop = 100;
  info.printableRight = 4860;
  info.printableBottom = 6916;
  info.dpiX = 600;
  info.dpiY = 600;
  return info;
}

TEST(PrintLayout, ScaleLimitsKeepTheSidesBetween10And1000Millimetres) {
  CPrintLayout layout;
  const TPrinterInfo info = A4();
  ASSERT_TRUE(layout.SetPrinter(&info));
  ASSERT_TRUE(layout.Init(SPrintSettings{}, 1000, 500, 72));
  layout.SetScaleMode(CPrintLayout::kLogical);
  // Logical percent: dots per pixel x 100. 10 mm over 500 pixels, 1000 mm over 1000 pixels.
  EXPECT_NEAR(layout.NumScale.ValueMin(), 10 / 25.4 * 600 / 500 * 100, 0.01);
  EXPECT_NEAR(layout.NumScale.ValueMax(), 1000 / 25.4 * 600 / 1000 * 100, 0.01);
  // A scale far below the minimum is clamped, which leaves the 500-pixel side at 10 mm, about 236
  // dots.
  layout.NumScale.SetValue(1);
  EXPECT_NEAR(layout.CopyHeight(), 10 / 25.4 * 600, 0.5) << "the shorter side at 10 mm";
  // A scale far above the maximum is clamped, which leaves the 1000-pixel side at 1000 mm, about
  // 23622 dots.
  layout.NumScale.SetValue(100000);
  EXPECT_NEAR(layout.CopyWidth(), 1000 / 25.4 * 600, 0.5) << "the longer side at 1000 mm";
  // "%": the same limits against the picture's own size at its resolution.
  layout.SetScaleMode(CPrintLayout::kPercent);
  EXPECT_NEAR(layout.NumScale.ValueMin(), 10 / 25.4 * 72 / 500 * 100, 0.01);
  // The copy kept at its largest reads in % as 1000 / 25.4 × 72 / 1000 × 100, about 283.5.
  EXPECT_NEAR(layout.NumScale.Value(), 1000 / 25.4 * 72 / 1000 * 100, 0.01);
  // No printer, or no picture: Init fails.
  CPrintLayout none;
  EXPECT_FALSE(none.SetPrinter(nullptr));
  EXPECT_FALSE(none.Init(SPrintSettings{}, 10, 10, 72));
  // A zero picture width fails even with a printer set.
  EXPECT_FALSE(layout.Init(SPrintSettings{}, 0, 10, 72));
}

TEST(PrintLayout, AutoSizeWithRepeatsIsFittedAndCentredOnThePage) {
  CPrintLayout layout;
  const TPrinterInfo info = A4();
  layout.SetPrinter(&info);
  SPrintSettings s;
  s.autoSize = true;
  s.repeatX = 2;
  s.repeatY = 3;
  ASSERT_TRUE(layout.Init(s, 400, 300, 72));
  EXPECT_TRUE(layout.Repeat()) << "repeats above 1 check the box";
  // Half the printable width, a third of its height, the aspect kept.
  const float w = 4760.0f / 2, h = 6816.0f / 3;
  const float copyW = std::min(w, h * 400 / 300);
  EXPECT_NEAR(layout.CopyWidth(), copyW, 0.01);
  EXPECT_NEAR(layout.CopyHeight(), copyW * 300 / 400, 0.01);
  // Centring is on the whole page: X = (4960 − 4760) / 2 = 100 and Y = (7016 − 3 × 1785) / 2 =
  // 830.5.
  EXPECT_NEAR(layout.X(), (4960 - 2 * layout.CopyWidth()) / 2, 0.01);
  EXPECT_NEAR(layout.Y(), (7016 - 3 * layout.CopyHeight()) / 2, 0.01);
  // The job places the same copies.
  const SPrintPlacement p = ComputePrintPlacement(s, info, 400, 300, 72);
  // The job rounds the layout's floating sizes and positions to whole dots.
  EXPECT_EQ(p.tileWidth, static_cast<int32_t>(layout.CopyWidth() + 0.5f));
  EXPECT_EQ(p.x0, static_cast<int32_t>(std::floor(layout.X() + 0.5f)));
  // Settings back.
  SPrintSettings back;
  layout.GetSettings(back);
  EXPECT_EQ(back.repeatX, 2);
  EXPECT_EQ(back.repeatY, 3);
  EXPECT_TRUE(back.autoSize);
  // Unchecking repeat brings one copy, refitted.
  layout.SetRepeat(false);
  EXPECT_EQ(layout.RepeatX(), 1);
  // One copy fills the printable width, 4760, because its height at 4:3, 3570, fits in 6816.
  EXPECT_NEAR(layout.CopyWidth(), 4760, 0.01);
}

TEST(PrintLayout, UnitsPositionsAndDrags) {
  CPrintLayout layout;
  const TPrinterInfo info = A4();
  layout.SetPrinter(&info);
  SPrintSettings s;
  s.centre = false;
  s.x = 10;
  s.y = 20;
  ASSERT_TRUE(layout.Init(s, 720, 360, 72));  // 10 x 5 inches at scale 1
  EXPECT_NEAR(layout.NumX.Value(), 10, 1e-3);   // millimetres at start
  // 5 inches is 127 mm.
  EXPECT_NEAR(layout.NumH.Value(), 127, 1e-3);
  layout.SetUnit(CPrintLayout::sH, CPrintLayout::kInch);
  EXPECT_NEAR(layout.NumH.Value(), 5, 1e-4);
  layout.NumH.SetValue(2.5f);  // typed in inches
  // 2.5 inches at 600 dpi is 1500 dots, and the width keeps the 2:1 aspect at 3000 dots (127 mm),
  // so the scale halves to 50.
  EXPECT_NEAR(layout.CopyHeight(), 1500, 0.01);
  EXPECT_NEAR(layout.CopyWidth(), 3000, 0.01);
  EXPECT_NEAR(layout.NumW.Value(), 127, 1e-3);
  EXPECT_NEAR(layout.NumScale.Value(), 50, 1e-3);
  layout.SetUnit(CPrintLayout::sX, CPrintLayout::kDot);
  // 10 mm shown in dots is 10 / 25.4 × 600 ≈ 236.2.
  EXPECT_NEAR(layout.NumX.Value(), 10 / 25.4 * 600, 0.01);
  layout.NumX.SetValue(600);
  EXPECT_NEAR(layout.X(), 600, 1e-3);
  // A drag inside the copy moves it by the pointer's distance in paper dots.
  layout.LayoutPaper(208, 288);
  const TRect paper = layout.PaperRect();
  const double sx = static_cast<double>(paper.right - paper.left) / 4960;
  const TRect r = layout.ImageRect();
  const TPoint inside{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  // HitTest gives 5 for a point inside the copy, and BeginDrag takes that same code.
  EXPECT_EQ(layout.HitTest(inside), 5);
  layout.BeginDrag(5, inside);
  layout.DragTo({inside.x + 10, inside.y + 4});
  layout.EndDrag();
  // 10 preview pixels move the copy 10 / sx dots, and Y moves likewise and reads back in its own
  // unit, millimetres.
  EXPECT_NEAR(layout.X(), 600 + 10 / sx, 0.01);
  EXPECT_NEAR(layout.NumX.Value(), 600 + 10 / sx, 0.01);
  EXPECT_NEAR(layout.NumY.Value(), 20 + 4 / (static_cast<double>(paper.bottom - paper.top) / 7016) / 600 * 25.4,
              0.01);
  // Centred copies do not move.
  layout.SetCentre(true);
  // With centring on, a drag leaves X where centring put it.
  const float centred = layout.X();
  layout.BeginDrag(5, inside);
  layout.DragTo({inside.x + 30, inside.y});
  EXPECT_FLOAT_EQ(layout.X(), centred);
}

// One call of the preview sampler, holding its three integer arguments and the rectangle it draws
// into.
struct SampleCase {
  int32_t q, rx, ry;
  TRect rect;
};

// Writes the source's rows as raw 4-byte pixels, runs the script with the same arguments, and
// reads sw × sh pixels back from its output file.
std::vector<uint32_t> ModelPreview(const TMTC& source, int32_t sw, int32_t sh, const SampleCase& c,
                                   const std::string& folder) {
  const std::string in = folder + "/src.raw", out = folder + "/out.raw";
  {
    std::ofstream f(in, std::ios::binary);
    for (int32_t y = 0; y < source.Height(); ++y)
      f.write(reinterpret_cast<const char*>(source.Pixel(0, y)), 4 * source.Width());
  }
  char command[1024];
  std::snprintf(command, sizeof command, "/usr/bin/python3 '%s/print_preview.py' %s %d %d %s %d %d %d %d %d %d %d %d %d",
                TF_TEST_DATA_DIR, in.c_str(), source.Width(), source.Height(), out.c_str(), sw, sh, c.q, c.rx, c.ry,
                c.rect.left, c.rect.top, c.rect.right, c.rect.bottom);
  // A nonzero exit status fails the test, and pixels the output file does not supply stay zero.
  EXPECT_EQ(std::system(command), 0);
  std::vector<uint32_t> pixels(static_cast<size_t>(sw * sh));
  std::ifstream f(out, std::ios::binary);
  f.read(reinterpret_cast<char*>(pixels.data()), static_cast<std::streamsize>(pixels.size() * 4));
  return pixels;
}

TEST(PrintLayout, PreviewSamplerMatchesTheModel) {
  test::ScopedTempFolder folder("tf-print");
  // Each channel follows its own pattern in x and y, so a sample taken from the wrong place shows.
  TMTC source(37, 23);
  for (int32_t y = 0; y < 23; ++y)
    for (int32_t x = 0; x < 37; ++x)
      *source.Pixel(x, y) = 0xFF000000u | static_cast<uint32_t>(x * 7 % 256) << 16 |
                            static_cast<uint32_t>(y * 11 % 256) << 8 | static_cast<uint32_t>((x * y) % 256);
  const SampleCase cases[] = {
      {1, 1, 1, {10, 8, 60, 40}},
      {4, 1, 1, {10, 8, 60, 40}},
      {4, 2, 3, {3, 5, 90, 70}},
      {2, 1, 1, {-30, -10, 50, 30}},   // partly off the surface: steps from the whole rectangle
      {4, 1, 1, {200, 10, 260, 40}},   // off the surface: nothing
      {1, 5, 5, {0, 0, 1, 1}},
  };
  for (const SampleCase& c : cases) {
    TMTC surface(80, 60);
    // Each case gets a fresh zero surface, so pixels the sampler leaves alone must be zero in the
    // model too.
    surface.FillAll(0);
    SamplePrintPreview(source, surface, c.q, c.rx, c.ry, c.rect);
    const std::vector<uint32_t> model = ModelPreview(source, 80, 60, c, folder.Path());
    int32_t differ = 0;
    for (int32_t y = 0; y < 60; ++y)
      for (int32_t x = 0; x < 80; ++x) differ += *surface.Pixel(x, y) != model[static_cast<size_t>(y * 80 + x)];
    EXPECT_EQ(differ, 0) << "q " << c.q << " rect " << c.rect.left << "," << c.rect.top;
  }
}

TEST(PrintLayout, JobOrderAndFailures) {
  RecordingWarningHost warnings;
  // Warnings are recorded here, and the previous host is put back at the end.
  WarningHost* before = SetWarningHost(&warnings);
  RecordingPrinterHost printer;
  TMTC picture(4, 2);
  const SPrintPlacement p{100, 200, 30, 20};
  EXPECT_TRUE(PrintCopies(printer, picture, p, 3, 2, "doc"));
  ASSERT_EQ(printer.stretches.size(), 6u);
  // Copies sit at x0 + 30 i and y0 + 20 j, and they go out from the last column leftwards, the
  // lower row first.
  const int32_t expected[6][2] = {{160, 220}, {130, 220}, {100, 220}, {160, 200}, {130, 200}, {100, 200}};
  for (int32_t i = 0; i < 6; ++i) {
    EXPECT_EQ(printer.stretches[i].x, expected[i][0]) << i;
    EXPECT_EQ(printer.stretches[i].y, expected[i][1]) << i;
    EXPECT_EQ(printer.stretches[i].width, 30);
    EXPECT_EQ(printer.stretches[i].sourceWidth, 4);
  }
  // One job ends once for all six copies.
  EXPECT_EQ(printer.ends, 1);
  EXPECT_TRUE(warnings.Texts().empty());
  printer.refuseBegin = true;
  // A refused start and a failed end both return false, and each posts the same warning.
  EXPECT_FALSE(PrintCopies(printer, picture, p, 1, 1, "doc"));
  printer.refuseBegin = false;
  printer.failEnd = true;
  EXPECT_FALSE(PrintCopies(printer, picture, p, 1, 1, "doc"));
  EXPECT_EQ(warnings.Texts(), (std::vector<std::string>{"印刷に失敗しました！", "印刷に失敗しました！"}));
  SetWarningHost(before);
}

TEST(PrintLayout, PlacementByScaleAndPositionAndTheDisplayScope) {
  SPrintSettings s;
  s.centre = false;
  s.x = 25.4f;
  s.y = 50.8f;
  s.scale = 0.5f;
  // 25.4 mm and 50.8 mm are 1 and 2 inches, or 600 and 1200 dots, and 720 pixels at 600 dpi and
  // scale 0.5 make a 360-dot tile.
  const SPrintPlacement p = ComputePrintPlacement(s, A4(), 720, 360, 1200);  // limited to 600
  EXPECT_EQ(p.x0, 600);
  EXPECT_EQ(p.y0, 1200);
  EXPECT_EQ(p.tileWidth, 360);
  EXPECT_EQ(p.tileHeight, 180);
  // 30 dpi comes back as 72.
  EXPECT_EQ(PrintResolution(30), 72);
  test::FakeWindow window(20, 10);
  TPaper& paper = window.Paper();
  paper.showCanvasColor = 0;
  paper.backgroundPattern = 1;
  paper.gridVisible = 1;
  {
    // Inside the scope the paper shows its canvas colour with no background pattern or grid, and
    // leaving the scope restores all three.
    CPrintDisplayScope scope(paper);
    EXPECT_EQ(paper.showCanvasColor, 1);
    EXPECT_EQ(paper.backgroundPattern, 0);
    EXPECT_EQ(paper.gridVisible, 0);
  }
  EXPECT_EQ(paper.showCanvasColor, 0);
  EXPECT_EQ(paper.backgroundPattern, 1);
  EXPECT_EQ(paper.gridVisible, 1);
}

}  // namespace
}  // namespace tf
