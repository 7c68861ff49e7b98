// A headless document composes its layers and renders its view at every zoom step and rotation
// into buffers the tests read; the window mapping of the view is the document's own.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "document/BlendMode.h"
#include "document/LayerData.h"
#include "document/LayerMngr.h"
#include "document/ShellServices.h"
#include "paper/DocumentWindow.h"
#include "paper/Paper.h"
#include "paper/ViewRender.h"
#include "platform/AddressSpace.h"
#include "platform/Clock.h"
#include "platform/Surface.h"
#include "raster/Composite.h"
#include "support/TestImages.h"
#include "support/TestRng.h"

namespace tf {
namespace {

// The document window as the tests need it: a client size, the smooth-drawing state, a handle
// and a count of invalidations.
class FakeWindow final : public DocumentWindow {
 public:
  TFlowImage* GetFlowImage() override { return nullptr; }
  bool PrepareCommand(bool, bool) override { return true; }
  // Hands back the previous modified flag and stores the new one, so a caller can tell whether the
  // flag actually changed.
  bool SetModified(bool value) override {
    const bool old = modified;
    modified = value;
    return old;
  }
  void UpdateScrollBars(const TPoint*) override {}
  void UpdateCaption(bool) override {}
  void RefreshAfterEdit(bool, bool, bool) override {}
  // The count lets tests check that one PaintRect asks for exactly one invalidation.
  void Invalidate(bool) override { ++invalidations; }
  void PaintNow() override {}
  void EraseBrushOutline() override { ++outlineErasures; }
  // PaintRect is only expected to succeed when it is given this same handle, 77; the tests pass 12
  // to get a refusal.
  WindowHandle Handle() const override { return 77; }
  SSize ClientSize() const override { return client; }
  bool SmoothDrawing() const override { return smooth; }
  bool IsPlaying() const override { return playing; }
  int32_t PlaybackKind() const override { return 1; }
  bool IsLockedForPlayback() const override { return false; }
  TStroke* CurrentStroke() override { return nullptr; }
  CPenShapeObj* CurrentPenShape() override { return nullptr; }
  const CColorSlotGroup* CurrentGradientStops() override { return nullptr; }
  CToneMngr* ToneMngr() override { return nullptr; }

  // The default client size matches the 64 x 48 MemorySurface the painting tests draw into.
  SSize client{64, 48};
  bool smooth = false;
  bool playing = false;
  bool modified = false;
  int32_t invalidations = 0;
  int32_t outlineErasures = 0;
};

class PaperComposeRenderTest : public ::testing::Test {
 protected:
  // Every test starts from the same global state: blend tables built, address space and outside
  // colour reset, a clock frozen at 99 ms, and this fixture's recording pane host installed.
  void SetUp() override {
    InitCompositeTables();
    ResetAddressSpaceSettings();
    ResetViewOutsideColour();
    SetMillisecondSource([] { return 99u; });
    SetToolPaneHost(&panes_);
  }
  // Undoes the global settings SetUp made, so the next test does not inherit this fixture's pane
  // host, clock or outside colour.
  void TearDown() override {
    SetToolPaneHost(nullptr);
    SetMillisecondSource({});
    ResetViewOutsideColour();
  }

  // A document of the canvas size with one layer of random pixels (some transparent).
  void MakeDocument(TPaper& paper, int32_t w, int32_t h, uint64_t seed = 1) {
    // The canvas size is set on the paper, the layer manager and the display buffer before the
    // layer is added, so all three agree on width and height.
    paper.canvasWidth = w;
    paper.canvasHeight = h;
    paper.Layers().SetCanvasSize(w, h);
    ASSERT_TRUE(paper.DisplayBuffer().Resize(w, h));
    const int32_t index = paper.Layers().AddLayer(w, h, true, 255, false, kModeNormal);
    ASSERT_GE(index, 0);
    test::XorShiftRng rng(seed);
    CBlockVMTC& store = *paper.GetLayer(index)->Store();
    // Only the top-left 200 x 200 pixels are filled, which keeps the 16384-wide cases quick.
    // Pixels beyond that keep whatever the new store holds.
    for (int32_t y = 0; y < std::min(h, 200); ++y)
      for (int32_t x = 0; x < std::min(w, 200); ++x) {
        uint32_t v = rng.Next();
        // When the low two bits are nonzero (three values in four) the pixel is forced opaque.
        // Otherwise it keeps its random alpha, which may be zero. For example, 0x12345678 has low
        // bits 0 and so keeps alpha 0x12.
        if ((v & 3) != 0) v |= 0xFF000000u;
        store.SetPixel(x, y, v);
      }
    // The pixels were written straight into the store, so its content rectangles are recomputed
    // before anything composes from it.
    store.UpdateContentRects();
    paper.Layers().SetActive(index);
  }

  RecordingToolPaneHost panes_;
};

TEST_F(PaperComposeRenderTest, LayerAtDepthWithoutShallowerEntryIsDrawn) {
  FakeWindow window;
  TPaper paper(&window);
  MakeDocument(paper, 8, 8);
  CLayerData& layer = *paper.GetLayer(0);
  layer.SetGroupDepth(3);  // nothing below it wrote depths 0..2
  layer.Store()->FillAll(0xFF102030u);
  ASSERT_TRUE(paper.ComposeRect(SRectWH{0, 0, 8, 8}, false));
  // Only the colour channels are compared; the alpha of the composed pixel is masked off.
  EXPECT_EQ(paper.DisplayBuffer().GetPixel(4, 4) & 0xFFFFFF, 0x102030u);
}

TEST_F(PaperComposeRenderTest, EdgeCasesOfThePaintingPaths) {
  struct Case {
    std::string name;
    int32_t width;
    TZoomRatio zoom;
    bool resampled;
  };
  // Each case pairs a canvas width and zoom with the path the painting is expected to take. The
  // 16383/16384 pair pins the width at which a 2/1 zoom stops copying and starts resampling.
  const Case cases[] = {
      {"zoom 2/1 copies", 40, {2, 1}, false},
      {"zoom 3/2 resamples without rotation", 40, {3, 2}, true},
      {"16383 wide at 2/1 copies", 16383, {2, 1}, false},
      {"16384 wide at 2/1 resamples", 16384, {2, 1}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeWindow window;
    TPaper paper(&window);
    MakeDocument(paper, c.width, 20);
    paper.showCanvasColor = 1;
    paper.zoom = c.zoom;
    ASSERT_TRUE(paper.ComposeRect(SRectWH{0, 0, c.width, 20}, false));
    // The whole-zoom flag is expected to be true exactly on the copying path.
    EXPECT_EQ(paper.IsWholeZoomView(), !c.resampled);
    const int32_t before = window.invalidations;
    ASSERT_TRUE(paper.PaintRect(77, TRect{0, 0, 10, 10}));
    EXPECT_EQ(window.invalidations, before + 1);
    // A separate view buffer is only expected to exist on the resampled path; the copying path
    // paints from the display buffer.
    EXPECT_EQ(paper.ViewBuffer().IsValid(), c.resampled);
    // The screen starts green, so any pixel the paint leaves untouched shows up.
    MemorySurface screen(64, 48, 0xFF00FF00u);
    ASSERT_TRUE(paper.PaintWindow(&screen));
    if (!c.resampled && c.width == 40) {
      // Each canvas pixel is a 2 x 2 block of the display buffer's pixel.
      for (int32_t y = 0; y < 40; ++y)
        for (int32_t x = 0; x < 64; ++x)
          ASSERT_EQ(screen.Pixel(x, y), paper.DisplayBuffer().GetPixel(x / 2, y / 2) | 0xFF000000u) << x << "," << y;
    }
  }
  // Another window's handle is not painted.
  FakeWindow window;
  TPaper paper(&window);
  MakeDocument(paper, 10, 10);
  EXPECT_FALSE(paper.PaintRect(12, TRect{0, 0, 10, 10}));
  EXPECT_FALSE(paper.PaintRect(77, TRect{10, 0, 20, 10}));  // outside the canvas
}

TEST_F(PaperComposeRenderTest, NoClientAreaRendersNothing) {
  FakeWindow window;
  window.client = SSize{0, 0};
  TPaper paper(&window);
  MakeDocument(paper, 10, 10);
  // The compose result is ignored; only the refusals below are under test.
  paper.ComposeRect(SRectWH{0, 0, 10, 10}, false);
  for (TZoomRatio zoom : {TZoomRatio{3, 2}, TZoomRatio{2, 1}}) {
    paper.zoom = zoom;
    paper.showCanvasColor = 0;
    // With an empty client area both the resampled (3/2) and the whole-number (2/1) zoom refuse to
    // render or paint.
    EXPECT_FALSE(paper.RenderView());
    EXPECT_FALSE(paper.PaintRect(77, TRect{0, 0, 10, 10}));
  }
}

struct ViewCase {
  TZoomRatio zoom;
  float degrees;
};
std::string ViewCaseText(const ViewCase& c) {
  // Builds a name made only of letters and digits, spelling a negative angle as "minus". For
  // example, zoom 3/2 at -90 degrees gives "zoom3over2atminus90deg". The angle is truncated to an
  // int.
  const int deg = static_cast<int>(c.degrees);
  return "zoom" + std::to_string(c.zoom.numerator) + "over" + std::to_string(c.zoom.denominator) + "at" +
         (deg < 0 ? "minus" + std::to_string(-deg) : std::to_string(deg)) + "deg";
}
std::string ViewCaseName(const ::testing::TestParamInfo<ViewCase>& info) { return ViewCaseText(info.param); }
// Lets gtest print the parameter as the same text in failure messages.
void PrintTo(const ViewCase& c, std::ostream* os) { *os << ViewCaseText(c); }

class PaperViewPaintTest : public PaperComposeRenderTest, public ::testing::WithParamInterface<ViewCase> {};

// The window pixel (x, y) shows the display pixel the document's own window-to-canvas mapping
// gives: exactly on the whole-number path, within one canvas pixel of the window pixel's
// footprint on the resampled path.
TEST_P(PaperViewPaintTest, WindowPixelsShowWhatTheViewMapsThemTo) {
  const ViewCase& c = GetParam();
  FakeWindow window;
  // The odd client size and the 90 x 70 canvas keep the canvas from lining up neatly with the
  // window.
  window.client = SSize{71, 53};
  TPaper paper(&window);
  MakeDocument(paper, 90, 70, 5);
  paper.showCanvasColor = 0;
  paper.backgroundPattern = 1;
  paper.SetZoomRatio(c.zoom.numerator, c.zoom.denominator);
  if (c.degrees != 0) {
    paper.SetRotationDegrees(c.degrees);
    paper.SetRotationCenter(41.0f, 30.0f);
  } else {
    // The canvas wider than the window: an offset; narrower: a scroll.
    const float z = paper.GetZoom();
    // At zoom 1 the 90 x 70 canvas overflows the 71 x 53 window on both axes, so it gets offset
    // (7, 5). At 1/2 it fits, so it gets scroll (3, 2). The second call passes the x value already
    // set so that the first axis is kept.
    if (90 * z > 71) paper.SetViewOffset(7, 0); else paper.SetViewScroll(3, 0);
    if (70 * z > 53) paper.SetViewOffset(paper.viewOffset.x, 5); else paper.SetViewScroll(paper.viewScroll.x, 2);
  }
  // A distinct outside colour lets a sample that falls just off the canvas be recognised below.
  SetViewOutsideColour(0x00314151u);
  ASSERT_TRUE(paper.ComposeRect(SRectWH{0, 0, 90, 70}, false));
  ASSERT_TRUE(paper.RenderView());
  MemorySurface screen(71, 53, 0xFF000000u);
  ASSERT_TRUE(paper.PaintWindow(&screen));
  const TTC& display = paper.DisplayBuffer();
  // Exact comparison is only possible on the unrotated whole-number path.
  const bool whole = paper.IsWholeZoomView() && c.degrees == 0;
  // s is the size of one window pixel in canvas pixels. The tolerance adds half that footprint,
  // widened by rotation. For example, at zoom 1/2 and 30 degrees, s = 2 and |cos| + |sin| ≈ 1.366,
  // so the tolerance is about 2.366. With cosine 1 and sine 0 it is 1 + s/2.
  const double s = 1.0 / paper.GetZoom();
  const double tolerance =
      1.0 + (std::fabs(paper.rotation.cosine) + std::fabs(paper.rotation.sine)) * 0.5 * s + 1e-4;
  int32_t checked = 0;
  for (int32_t y = 0; y < 53; ++y)
    for (int32_t x = 0; x < 71; ++x) {
      float u = static_cast<float>(x), v = static_cast<float>(y);
      // Converts the window coordinates in place into canvas coordinates.
      paper.ClientToCanvas(71, 53, u, v);
      // Non-rotated mapping gives pixel centres at whole numbers; the rotated one pixel corners.
      const double cu = c.degrees == 0 ? u + 0.5 : u, cv = c.degrees == 0 ? v + 0.5 : v;
      const uint32_t shown = screen.Pixel(x, y) & 0xFFFFFFu;
      if (whole) {
        const int32_t px = static_cast<int32_t>(std::floor(cu)), py = static_cast<int32_t>(std::floor(cv));
        if (px < 0 || py < 0 || px >= 90 || py >= 70) continue;  // the window's own surroundings
        uint32_t want = display.GetPixel(px, py);
        // This is where the canvas origin lands in the window, used to align the background
        // pattern. For example, with no scroll and offset (7, 5) at 2/1, the origin is (-14, -10).
        const int32_t X0 = paper.viewScroll.x - paper.zoom.numerator * paper.viewOffset.x;
        const int32_t Y0 = paper.viewScroll.y - paper.zoom.numerator * paper.viewOffset.y;
        FlattenPixel(&want, x, y, ViewBackground(false, true, X0, Y0));
        ASSERT_EQ(shown, want & 0xFFFFFFu) << x << "," << y;
        ++checked;
        continue;
      }
      // Resampled: find the display pixel the renderer took; it must carry the shown colour.
      if (cu < -s || cv < -s || cu > 90 + s || cv > 70 + s) continue;
      bool found = false;
      // Searches a box of display pixels around the sample point, stopping at the first one whose
      // flattened colour matches.
      for (int32_t py = static_cast<int32_t>(std::floor(cv - tolerance)); py <= cv + tolerance && !found; ++py)
        for (int32_t px = static_cast<int32_t>(std::floor(cu - tolerance)); px <= cu + tolerance && !found; ++px) {
          if (px < 0 || py < 0 || px >= 90 || py >= 70) continue;
          // A candidate pixel's centre must lie within the tolerance on each axis separately.
          if (std::fabs(px + 0.5 - cu) > tolerance || std::fabs(py + 0.5 - cv) > tolerance) continue;
          uint32_t p = display.GetPixel(px, py);
          FlattenPixelForView(&p, x, y, true);
          found = (p & 0xFFFFFFu) == shown;
        }
      if (shown == 0x314151u) found = true;  // a sample just outside the canvas
      ASSERT_TRUE(found) << x << "," << y << " shows " << std::hex << shown;
      ++checked;
    }
  // Guards against the test passing without comparing any pixel.
  EXPECT_GT(checked, 0);
}

// Every zoom step is combined with three angles: none, 30 degrees and -90 degrees.
std::vector<ViewCase> AllViewCases() {
  std::vector<ViewCase> cases;
  for (const TZoomRatio& r : kZoomSteps)
    for (float deg : {0.0f, 30.0f, -90.0f}) cases.push_back(ViewCase{r, deg});
  return cases;
}
INSTANTIATE_TEST_SUITE_P(ZoomStepsAndAngles, PaperViewPaintTest, ::testing::ValuesIn(AllViewCases()), ViewCaseName);

TEST_F(PaperComposeRenderTest, PaintingAChangedRectangleMatchesTheWholeView) {
  // The changed-rectangle repaint must match a full render both with and without smooth drawing.
  for (bool smooth : {false, true}) {
    FakeWindow window;
    window.smooth = smooth;
    TPaper paper(&window);
    MakeDocument(paper, 80, 60, 9);
    paper.showCanvasColor = 0;
    paper.SetZoomRatio(3, 2);
    paper.SetRotationDegrees(30.0f);
    paper.SetRotationCenter(40.0f, 30.0f);
    paper.ComposeRect(SRectWH{0, 0, 80, 60}, false);
    ASSERT_TRUE(paper.RenderView());
    const std::vector<uint32_t> before = test::PixelsOf(paper.ViewBuffer());
    // Change a rectangle of the layer and repaint only it: the view buffer ends as a whole
    // render of the changed picture does.
    SRectWH changed{30, 20, 12, 9};
    paper.GetLayer(0)->Store()->FillRect(changed, 0xFF0000FFu);
    paper.GetLayer(0)->Store()->UpdateContentRects();
    paper.ComposeRect(changed, false);
    // The paint rectangle is the changed area in left-top-right-bottom form: 30 + 12 = 42 and 20 +
    // 9 = 29.
    ASSERT_TRUE(paper.PaintRect(77, TRect{30, 20, 42, 29}));
    const std::vector<uint32_t> partial = test::PixelsOf(paper.ViewBuffer());
    ASSERT_TRUE(paper.RenderView());
    EXPECT_EQ(partial, test::PixelsOf(paper.ViewBuffer())) << "smooth " << smooth;
    // Confirms the change actually reached the view, so the equality check above is not trivially
    // true.
    EXPECT_NE(before, partial);
  }
}

TEST_F(PaperComposeRenderTest, ThumbnailsAndNavigatorFollowTheChangedRectangle) {
  FakeWindow window;
  TPaper paper(&window);
  MakeDocument(paper, 64, 64);
  CLayerData& layer = *paper.GetLayer(0);
  ASSERT_TRUE(layer.SetThumbnailSize(16, 16));
  ASSERT_TRUE(paper.NavigatorImage()->Resize(32, 32));
  // The sentinel 0x01020304 marks pixels the update must leave untouched.
  layer.Thumbnail()->FillAll(0x01020304u);
  paper.NavigatorImage()->FillAll(0x01020304u);
  SRectWH changed{0, 0, 8, 8};
  layer.Store()->FillRect(changed, 0xFF00FF00u);
  paper.ComposeRect(changed, false);
  // Counts row redraws from here on, so only the update below is measured.
  const int32_t rows = panes_.layerRowRedraws;
  ASSERT_TRUE(paper.UpdateThumbnailsRect(false, 0, changed));
  EXPECT_EQ(panes_.layerRowRedraws, rows + 1);
  EXPECT_EQ(panes_.lastRedrawnRow, 0);
  // The thumbnail rect is (0, 0, 3, 3): 8 * 16/64 + 1.
  EXPECT_EQ(layer.Thumbnail()->GetPixel(0, 0), 0xFF00FF00u);
  EXPECT_EQ(layer.Thumbnail()->GetPixel(3, 3), 0x01020304u);
  EXPECT_EQ(paper.NavigatorImage()->GetPixel(0, 0) & 0xFFFFFF, 0x00FF00u);
  // By the same scaling, 8 * 32/64 + 1 = 5 for the navigator, so (5, 5) is the first pixel past
  // the updated area.
  EXPECT_EQ(paper.NavigatorImage()->GetPixel(5, 5), 0x01020304u);
  // While the window plays a recording back the layer list row is left alone.
  window.playing = true;
  // The update still succeeds during playback; only the row redraw is expected to be skipped.
  ASSERT_TRUE(paper.UpdateThumbnailsRect(false, 0, changed));
  EXPECT_EQ(panes_.layerRowRedraws, rows + 1);
  // Navigator only: the thumbnail is not touched.
  layer.Thumbnail()->FillAll(0x01020304u);
  ASSERT_TRUE(paper.UpdateThumbnailsRect(true, 0, changed));
  EXPECT_EQ(layer.Thumbnail()->GetPixel(0, 0), 0x01020304u);
}

// The first few positions where two images of the given width differ ("" when none).
std::string Differing(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, int32_t width) {
  std::string out;
  int32_t shown = 0;
  // Stops after eight differences. Each flat index is split into x and y by the width.
  for (size_t i = 0; i < std::min(a.size(), b.size()) && shown < 8; ++i)
    if (a[i] != b[i]) {
      out.append("(").append(std::to_string(static_cast<int32_t>(i) % width)).append(",");
      out.append(std::to_string(static_cast<int32_t>(i) / width)).append(")");
      ++shown;
    }
  if (a.size() != b.size()) out += " sizes differ";
  return out;
}

// On a canvas wider than tall, updating the layer thumbnail for a changed rectangle gives the
// image a whole update gives (the rectangle is scaled by width and height apart).
TEST_F(PaperComposeRenderTest, APartialThumbnailUpdateEqualsAWholeOneOnAWideCanvas) {
  // The rectangles touch the left, top, right and bottom edges; the last is a full-width bottom
  // strip.
  const SRectWH rects[] = {{60, 30, 18, 8}, {2, 28, 10, 9}, {45, 2, 30, 6}, {70, 0, 10, 38}, {0, 34, 80, 4}};
  for (const SRectWH& changed : rects) {
    FakeWindow window;
    TPaper paper(&window);
    MakeDocument(paper, 80, 38, 5);
    CLayerData& layer = *paper.GetLayer(0);
    // 32/80 = 0.4 across but 15/38 ≈ 0.395 down, so an update that used a single scale for both
    // axes would land on the wrong thumbnail rows.
    ASSERT_TRUE(layer.SetThumbnailSize(32, 15));
    ASSERT_TRUE(paper.NavigatorImage()->Resize(40, 19));
    paper.ComposeRect(SRectWH{0, 0, 80, 38}, false);
    // A first whole update makes the thumbnail match the composed layer before the change.
    ASSERT_TRUE(paper.UpdateThumbnailsAll(false, 0));
    SRectWH fill = changed;
    layer.Store()->FillRect(fill, 0xFF2060A0u);
    paper.ComposeRect(changed, false);
    ASSERT_TRUE(paper.UpdateThumbnailsRect(false, 0, changed));
    const std::vector<uint32_t> thumbnail = test::PixelsOf(*layer.Thumbnail());
    // The whole update after the partial one gives the reference image to compare against.
    ASSERT_TRUE(paper.UpdateThumbnailsAll(false, 0));
    const std::string name = std::to_string(changed.left) + "," + std::to_string(changed.top) + " " +
                             std::to_string(changed.width) + "x" + std::to_string(changed.height);
    EXPECT_EQ(Differing(thumbnail, test::PixelsOf(*layer.Thumbnail()), 32), "") << name;
  }
}

TEST_F(PaperComposeRenderTest, LayerImageTransferRoundTrips) {
  FakeWindow window;
  TPaper paper(&window);
  MakeDocument(paper, 40, 40);
  // Each pixel is opaque and distinct (x * 16 + y, at most 67), so any misplaced pixel in the
  // round trip would be detected.
  TMTC image(5, 4);
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 5; ++x) *image.Pixel(x, y) = 0xFF000000u | static_cast<uint32_t>(x * 16 + y);
  ASSERT_TRUE(paper.PutImage(0, image, 255, 10, 12));
  TMTC back(5, 4);
  // Reads back the same 5 x 4 area placed at (10, 12) into the origin of a fresh image.
  ASSERT_TRUE(paper.GetLayerImage(back, 0, 255, false, SRectWH{10, 12, 5, 4}, TPoint{0, 0}));
  EXPECT_EQ(test::PixelsOf(back), test::PixelsOf(image));
  // The document has only layer 0, so index 3 must be refused.
  EXPECT_FALSE(paper.PutImage(3, image, 255, 0, 0));  // no such layer
}

}  // namespace
}  // namespace tf
