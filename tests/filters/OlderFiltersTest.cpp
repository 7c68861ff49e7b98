// The two older filter generations: their algorithms' cases, the mended faults, the runners'
// records and undo, the greyscale command, and their replay rows.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <optional>
#include <tuple>

#include "events/EventPacket.h"
#include "filters/FilterTestSupport.h"
#include "filters/FiltersLegacy.h"
#include "filters/FiltersV1.h"
#include "filters/Generators.h"
#include "filters/OlderFilterRunners.h"
#include "filters/OlderFilterWalk.h"
#include "platform/AddressSpace.h"
#include "raster/ColorMath.h"
#include "support/TempFolder.h"

namespace tf::test {
namespace {

// Each test gets a temporary folder under the name handed to the base class, and a FilterTestScope
// member that is built before the test body and destroyed after it, as fixture members are.
class OlderFiltersTest : public TempFolderTest {
 protected:
  OlderFiltersTest() : TempFolderTest("tf-older-filters") {}
  FilterTestScope scope;
};

// Reinterprets a float's bit pattern as an int32 through memcpy, so float parameters can travel in
// the int32 word lists given to the model script and written into packets. For example, Bits(1.0f)
// is 0x3F800000.
int32_t Bits(float v) {
  int32_t b;
  std::memcpy(&b, &v, 4);
  return b;
}

// Extracts one 8-bit channel of a packed pixel. The tests treat shift 0 as blue, 8 as green, 16 as
// red and 24 as alpha, so Ch(0xC0804020u, 8) is 0x40.
uint32_t Ch(uint32_t p, int32_t shift) { return (p >> shift) & 0xFFu; }

// The picture pasted into the layer by the recorded command.
void SetPicture(FilterDocument& f, const std::function<uint32_t(int32_t, int32_t)>& pixel, int32_t index = 0) {
  // Builds an image of the store's own size, pastes it through the paper's recorded paste, then
  // checks every stored pixel against the generator. This way later expectations start from
  // exactly known pixels. ASSERT inside a void helper only returns from the helper, so the caller
  // goes on after a failed paste.
  const CBlockVMTC& s = *f.Layer(index).Store();
  TMTC image(s.Width(), s.Height());
  for (int32_t y = 0; y < s.Height(); ++y)
    for (int32_t x = 0; x < s.Width(); ++x) *image.Pixel(x, y) = pixel(x, y);
  ASSERT_TRUE(f.Paper().PasteImageToLayer(f.Flow(), index, true, "into", nullptr, image));
  for (int32_t y = 0; y < s.Height(); ++y)
    for (int32_t x = 0; x < s.Width(); ++x) ASSERT_EQ(s.GetPixel(x, y), pixel(x, y));
}

// Builds a snapshot of the layer's store that the filters read from while they write into the
// layer. The tests later copy it back with CopyAllFrom to restore the layer between runs.
std::unique_ptr<CBlockVMTC> Copy(const CLayerData& layer) { return std::make_unique<CBlockVMTC>(*layer.Store()); }

// ---- First generation

TEST_F(OlderFiltersTest, FirstGenerationSharpenActsOnTheMiddleColumnOnly) {
  FilterDocument f(40, 30, 3);
  ASSERT_TRUE(f.ok);
  // Columns of one colour each: upper and lower neighbours equal the pixel, so nothing changes.
  SetPicture(f, [](int32_t x, int32_t y) {
    // Colour channels depend on x only, so each pixel's upper and lower neighbours share its
    // colour: (9c - c - c) / 7 is c again. Alpha varies with y, but the filter keeps alpha, so the
    // columns come out unchanged.
    return static_cast<uint32_t>(x * 6 % 256 | (x * 37 % 256) << 8 | (255 - x) << 16 | (y * 8 % 256) << 24);
  });
  const std::vector<uint32_t> columns = LayerPixels(f.Paper(), 0);
  auto backup = Copy(f.Layer());
  // Both sharpen variants read the same backup; the second run is also expected to leave the
  // column picture as it was.
  ASSERT_TRUE(SharpenV1(*backup, f.Layer(), f.Paper().GetActiveMask()));
  ASSERT_TRUE(SharpenMoreV1(*backup, f.Layer(), f.Paper().GetActiveMask()));
  EXPECT_EQ(LayerPixels(f.Paper(), 0), columns);

  // A seeded picture: each colour channel (9c - top - bottom) / 7, truncated and clamped, with the
  // edges repeated; alpha kept.
  FilterDocument g(23, 17, 11);
  ASSERT_TRUE(g.ok);
  const CBlockVMTC& s = *g.Layer().Store();
  const std::vector<uint32_t> before = StorePixels(s);
  // Reads the unfiltered pixels with clamped coordinates, so the rows above the top and below the
  // bottom repeat the edge row, as the filter does.
  auto at = [&](int32_t x, int32_t y) {
    return before[static_cast<size_t>(std::clamp(y, 0, s.Height() - 1) * s.Width() +
                                      std::clamp(x, 0, s.Width() - 1))];
  };
  auto b2 = Copy(g.Layer());
  ASSERT_TRUE(SharpenV1(*b2, g.Layer(), g.Paper().GetActiveMask()));
  for (int32_t y = 0; y < s.Height(); ++y)
    for (int32_t x = 0; x < s.Width(); ++x) {
      // Alpha is carried over from the source pixel; only the three colour channels below are
      // recomputed.
      uint32_t want = at(x, y) & 0xFF000000u;
      for (int32_t shift = 0; shift < 24; shift += 8) {
        // Integer division truncates toward zero, and negative results clamp to 0. For example,
        // centre 100 with both neighbours 255 gives (900 - 510) / 7 = 55, and centre 10 with
        // neighbours 200 gives a negative value and so 0.
        const int32_t v = (9 * int32_t(Ch(at(x, y), shift)) - int32_t(Ch(at(x, y - 1), shift)) -
                           int32_t(Ch(at(x, y + 1), shift))) /
                          7;
        want |= static_cast<uint32_t>(std::clamp(v, 0, 255)) << shift;
      }
      ASSERT_EQ(s.GetPixel(x, y), want) << x << "," << y;
    }
}

TEST_F(OlderFiltersTest, FirstGenerationTables) {
  // Posterize: two levels put 128 at 0 and 129 at 255; 1 and 255 levels are refused.
  ASSERT_TRUE(BuildPosterizeTableV1(2));
  // The table builders fill shared tables read through ChannelTablesV1(), so each check reads
  // whatever the last successful build left there.
  EXPECT_EQ(ChannelTablesV1().red[128], 0);
  EXPECT_EQ(ChannelTablesV1().red[129], 255);
  EXPECT_EQ(ChannelTablesV1().blue[129], 255);
  // Refused level counts return false; the expectations after them rely only on builds that
  // succeeded.
  EXPECT_FALSE(BuildPosterizeTableV1(1));
  EXPECT_FALSE(BuildPosterizeTableV1(255));
  // Levels whose middle equals the low or the high input (left open): that half gives t = 0.5.
  ASSERT_TRUE(BuildLevelsTableV1(50, 50, 200, 0, 200));
  EXPECT_EQ(ChannelTablesV1().green[10], 100);
  EXPECT_EQ(ChannelTablesV1().green[50], 100);
  EXPECT_EQ(ChannelTablesV1().green[125], 150);
  // Here middle equals the high input. Input 100, halfway up the lower half, expects 10 + 0.25 *
  // 100 = 35. The high input 200 gets t = 0.5, so 60 rather than 110, and inputs beyond 200 stay
  // at 60.
  ASSERT_TRUE(BuildLevelsTableV1(0, 200, 200, 10, 110));
  EXPECT_EQ(ChannelTablesV1().green[100], 10 + 25);
  EXPECT_EQ(ChannelTablesV1().green[200], 60);
  EXPECT_EQ(ChannelTablesV1().green[255], 60);
  // Brightness and contrast 0 leave every value.
  ASSERT_TRUE(BuildBrightnessContrastTableV1(0, 0));
  // Identity check over all 256 entries of one channel.
  for (int32_t i = 0; i < 256; ++i) ASSERT_EQ(ChannelTablesV1().red[i], i);

  // Hue and saturation: lightness beyond -127..127 takes the table of the nearest end (-200 wrote
  // 329 entries and 128 divided 0 by 0); saturation 0 has its entry 256.
  SHueSaturationTablesV1 a{}, b{};
  // Each out-of-range lightness must build exactly the table of the nearest in-range end, compared
  // byte for byte against a build with that end.
  for (const auto& [wild, kept] : {std::pair{-200, -127}, std::pair{128, 127}, std::pair{INT32_MAX, 127}}) {
    ASSERT_TRUE(BuildHueSaturationTablesV1(10, wild, a));
    ASSERT_TRUE(BuildHueSaturationTablesV1(10, kept, b));
    EXPECT_EQ(std::memcmp(a.lightness, b.lightness, sizeof a.lightness), 0) << wild;
  }
  ASSERT_TRUE(BuildHueSaturationTablesV1(0, 0, a));
  // Table entries are 16.16 fixed point: 255 * 65536 is 255 in the upper 16 bits. Entry 255 is 255
  // * 255 / 256 in the same scale, truncated by the cast.
  EXPECT_EQ(a.saturation[256], 255 * 65536);
  EXPECT_EQ(a.saturation[255], static_cast<int32_t>(255.0 * 255 / 256 * 65536));
  EXPECT_EQ(a.lightness[0], 0);
  // At lightness 0 the lightness table is the identity in 16.16, for example entry 128 is 128 *
  // 65536.
  EXPECT_EQ(a.lightness[128], 128 * 65536);
  EXPECT_EQ(a.lightness[255], 255 * 65536);
  // A saturation whose table leaves 32 bits fails.
  EXPECT_FALSE(BuildHueSaturationTablesV1(INT32_MIN, 0, a));
}

TEST_F(OlderFiltersTest, FirstGenerationPixelsAndTransparency) {
  FilterDocument f(30, 20, 5);
  ASSERT_TRUE(f.ok);
  SetPicture(f, [](int32_t x, int32_t y) {
    // Every third diagonal is transparent white, so the loop below can check that alpha-0 pixels
    // pass untouched while all other pixels become grey.
    return (x + y) % 3 == 0
               ? 0x00FFFFFFu
               : 0x80000000u | static_cast<uint32_t>(x * 8) << 16 | static_cast<uint32_t>(y * 12) << 8 | 40u;
  });
  const std::vector<uint32_t> before = LayerPixels(f.Paper(), 0);
  const CMaskData* mask = f.Paper().GetActiveMask();
  ASSERT_TRUE(GrayscaleV1(f.Layer(), mask));
  const std::vector<uint32_t> grey = LayerPixels(f.Paper(), 0);
  for (size_t i = 0; i < grey.size(); ++i) {
    // Transparent pixels are skipped by the filter, so they keep even their colour bits.
    if ((before[i] >> 24) == 0) {
      EXPECT_EQ(grey[i], before[i]);
      continue;
    }
    // The expected grey is the shared luminance helper's value copied into all three colour
    // channels, with the source alpha kept.
    const uint32_t l = static_cast<uint32_t>(PixelLuminance(&before[i]));
    EXPECT_EQ(grey[i], (before[i] & 0xFF000000u) | l | l << 8 | l << 16);
  }
  // Hue 0, saturation and lightness 0 keep greys grey; the hue shift wraps without overflow.
  ASSERT_TRUE(HueSaturationV1(f.Layer(), mask, INT32_MAX, 0, 0, nullptr));
  for (size_t i = 0; i < grey.size(); ++i) EXPECT_EQ(LayerPixels(f.Paper(), 0)[i], grey[i]);

  // Noise: the same seed draws the same numbers; transparent pixels neither change nor draw.
  SetPicture(f, [&](int32_t x, int32_t y) { return before[static_cast<size_t>(y * 30 + x)]; });
  auto backup = Copy(f.Layer());
  ASSERT_TRUE(NoiseV1(*backup, f.Layer(), mask, 60, false, 0, nullptr));
  const std::vector<uint32_t> once = LayerPixels(f.Paper(), 0);
  // The global seed after one run is compared below against a seed stepped by hand from 0.
  const uint32_t seedAfter = GlobalRandomSeed();
  // The second run starts from the same restored pixels; identical output shows the run draws the
  // same numbers again rather than continuing from where the first run left the seed.
  ASSERT_TRUE(f.Layer().Store()->CopyAllFrom(*backup));
  ASSERT_TRUE(NoiseV1(*backup, f.Layer(), mask, 60, false, 0, nullptr));
  EXPECT_EQ(LayerPixels(f.Paper(), 0), once);
  uint32_t expectSeed = 0;
  int32_t opaque = 0;
  for (size_t i = 0; i < before.size(); ++i) {
    if ((before[i] >> 24) == 0) {
      EXPECT_EQ(once[i], before[i]);
      continue;
    }
    ++opaque;
    // Three draws per opaque pixel with the linear congruential step seed * 134775813 + 1,
    // wrapping modulo 2^32 through unsigned arithmetic. Transparent pixels take no draws.
    for (int32_t k = 0; k < 3; ++k) expectSeed = expectSeed * 134775813u + 1u;
  }
  // Guards against a picture with no opaque pixel, in which the seed check would pass vacuously.
  EXPECT_GT(opaque, 0);
  EXPECT_EQ(seedAfter, expectSeed);
}

// Each cell from all n x n positions with clamped reads, every position written where its own
// point is selected (past the store: onto the edge pixel again).
std::vector<uint32_t> MosaicModel(const std::vector<uint32_t>& src, const CLayerData& layer,
                                  const CMaskData* mask, int32_t w, int32_t h, int32_t n, const TRect& r,
                                  bool keepAlpha) {
  // Writes go into a copy while every read comes from src, so each cell averages the unfiltered
  // pixels even after neighbouring cells have been written.
  std::vector<uint32_t> out = src;
  auto get = [&](int32_t x, int32_t y) {
    // Coordinates never go below 0 here, so only the far sides need clamping; positions past the
    // store read the last column or row.
    return src[static_cast<size_t>(std::min(y, h - 1) * w + std::min(x, w - 1))];
  };
  // Cells are counted from 0 at the store's origin, not from the rectangle. The rectangle's bottom
  // and right are exclusive: top 1, bottom 22, n 5 gives cell rows 0 to 4.
  for (int32_t cy = r.top / n; cy <= (r.bottom - 1) / n; ++cy)
    for (int32_t cx = r.left / n; cx <= (r.right - 1) / n; ++cx) {
      uint64_t a = 0, b = 0, g = 0, rr = 0;
      for (int32_t y = cy * n; y < cy * n + n; ++y)
        for (int32_t x = cx * n; x < cx * n + n; ++x) {
          const uint32_t p = get(x, y);
          a += p >> 24;
          // Colour sums are weighted by alpha, so transparent pixels do not pull the average
          // toward their colour bits.
          b += (p >> 24) * Ch(p, 0);
          g += (p >> 24) * Ch(p, 8);
          rr += (p >> 24) * Ch(p, 16);
        }
      // A fully transparent cell is left as it was, which also avoids dividing by zero.
      if (a == 0) continue;
      const uint32_t v =
          static_cast<uint32_t>(b / a | (g / a) << 8 | (rr / a) << 16 | (a / (uint64_t(n) * n)) << 24);
      for (int32_t y = cy * n; y < cy * n + n; ++y)
        for (int32_t x = cx * n; x < cx * n + n; ++x) {
          // Each position is written only where the layer and mask give it nonzero coverage; the
          // coverage then weighs the blend.
          const int32_t c = ModelCoverage(layer, mask, x, y);
          if (c == 0) continue;
          uint32_t* p = &out[static_cast<size_t>(std::min(y, h - 1) * w + std::min(x, w - 1))];
          // keepAlpha blends only the colour and leaves the stored alpha; otherwise all four
          // channels move toward the cell value.
          if (keepAlpha)
            BlendColor(p, v, c);
          else
            PixelLerpARGB(p, v, c);
        }
    }
  return out;
}

TEST_F(OlderFiltersTest, MosaicRepeatsTheEdgeAndTakesHugeCells) {
  FilterDocument f(29, 22, 9);
  ASSERT_TRUE(f.ok);
  TPaper& paper = f.Paper();
  // A selection reaching past the layer's store (the layer moved left and up).
  ASSERT_TRUE(paper.OffsetLayer(f.Flow(), 0, true, -3, -4));
  ASSERT_TRUE(paper.SelectRect(f.Flow(), 0, true, 0, TPoint{2, 1}, TPoint{29, 22}));
  const CMaskData* mask = paper.GetActiveMask();
  for (const bool keep : {false, true})
    for (const int32_t n : {2, 5, 8, 40}) {
      SCOPED_TRACE(std::to_string(n) + (keep ? " keep" : ""));
      auto backup = Copy(f.Layer());
      const std::vector<uint32_t> src = LayerPixels(paper, 0);
      TRect masked{};
      // The model gets the same masked rectangle the filter derives, so both walk the same cells.
      ASSERT_TRUE(OldMaskedRect(f.Layer(), mask, nullptr, masked));
      const std::vector<uint32_t> want =
          MosaicModel(src, f.Layer(), mask, f.Layer().StoreWidth(), f.Layer().StoreHeight(), n, masked, keep);
      ASSERT_TRUE(MosaicV1(*backup, f.Layer(), mask, n, keep, nullptr));
      EXPECT_EQ(LayerPixels(paper, 0), want);
      // Restores the unfiltered store before the next cell size or alpha mode.
      ASSERT_TRUE(f.Layer().Store()->CopyAllFrom(*backup));
    }
  // A cell of 1 would change nothing, and the filter refuses it.
  EXPECT_FALSE(MosaicV1(*Copy(f.Layer()), f.Layer(), mask, 1, false, nullptr));
  // A recorded cell of 2^30: one cell, its sums in wide integers, no endless loop; the edge
  // pixel repeated 2^60 times sets the colour.
  FilterDocument h(20, 10, 4);
  ASSERT_TRUE(h.ok);
  auto backup = Copy(h.Layer());
  // With one cell of 2^30 x 2^30 nearly every clamped read lands on the bottom-right pixel, so the
  // cell average comes within one level of that pixel's colour.
  const uint32_t corner = backup->GetPixel(19, 9);
  ASSERT_TRUE(MosaicV1(*backup, h.Layer(), h.Paper().GetActiveMask(), 1 << 30, true, nullptr));
  // A transparent corner has no weight in the sums, so no colour can be predicted from it.
  if ((corner >> 24) != 0) {
    const uint32_t got = h.Layer().Store()->GetPixel(0, 0);
    for (int32_t shift = 0; shift < 24; shift += 8)
      EXPECT_NEAR(int32_t(Ch(got, shift)), int32_t(Ch(corner, shift)), 1);
  }
}

TEST_F(OlderFiltersTest, MotionAndZoomRefuseWhatWouldDivideByZero) {
  FilterDocument f(16, 12, 2);
  ASSERT_TRUE(f.ok);
  const std::vector<uint32_t> before = LayerPixels(f.Paper(), 0);
  auto b = Copy(f.Layer());
  const CMaskData* mask = f.Paper().GetActiveMask();
  // Distance 0 would be a divisor in the step size. NaN and 3e9 give 16.16 offsets that do not fit
  // in 32 bits, so all three return false before writing.
  EXPECT_FALSE(MotionBlurV1(*b, f.Layer(), mask, 0.0f, 0.5f, false));
  EXPECT_FALSE(MotionBlurV1(*b, f.Layer(), mask, NAN, 0.5f, false));
  EXPECT_FALSE(MotionBlurV1(*b, f.Layer(), mask, 3e9f, 0.5f, false));
  EXPECT_FALSE(ZoomBlurV1(*b, f.Layer(), mask, 0.0f, 4, 4, false));
  EXPECT_EQ(LayerPixels(f.Paper(), 0), before);
  FilterDocument one(1, 1, 2);
  ASSERT_TRUE(one.ok);
  const std::vector<uint32_t> single = LayerPixels(one.Paper(), 0);
  // A one-pixel document centred at 0,0 is refused and keeps its single pixel.
  EXPECT_FALSE(ZoomBlurV1(*Copy(one.Layer()), one.Layer(), one.Paper().GetActiveMask(), 3.0f, 0, 0, false));
  EXPECT_EQ(LayerPixels(one.Paper(), 0), single);
  // A recorded distance of 30000 (90001 taps a pixel) ends quickly, and alike twice; beyond
  // 32767 the 16.16 offsets leave 32 bits (refused above).
  std::vector<uint32_t> far[2];
  // Each run starts from the same restored backup, so equal results show the long run is
  // repeatable.
  for (auto& run : far) {
    ASSERT_TRUE(f.Layer().Store()->CopyAllFrom(*b));
    ASSERT_TRUE(MotionBlurV1(*b, f.Layer(), mask, 30000.0f, 0.6f, false));
    run = LayerPixels(f.Paper(), 0);
  }
  EXPECT_EQ(far[0], far[1]);
  ASSERT_TRUE(f.Layer().Store()->CopyAllFrom(*b));
  // A motion of 1 pixel at angle 0: 16.16 offsets 65536, 21846, -21844 and -65534, divided
  // toward zero: taps at +1, 0, 0 and 0 (the last falls short of -1).
  ASSERT_TRUE(MotionBlurV1(*b, f.Layer(), mask, 1.0f, 0.0f, true));
  const CBlockVMTC& s = *f.Layer().Store();
  // Interior columns only, where the tap at x + 1 needs no clamping.
  for (int32_t x = 1; x < 15; ++x) {
    const uint32_t taps[4] = {b->GetPixel(x + 1, 5), b->GetPixel(x, 5), b->GetPixel(x, 5), b->GetPixel(x, 5)};
    uint64_t a = 0, c[3] = {0, 0, 0};
    for (uint32_t t : taps) {
      a += t >> 24;
      for (int32_t k = 0; k < 3; ++k) c[k] += (t >> 24) * Ch(t, 8 * k);
    }
    if (a == 0) continue;
    // keepAlpha is true here, so the expected pixel keeps its own alpha and takes the
    // alpha-weighted mean colour of the four taps.
    const uint32_t want = (b->GetPixel(x, 5) & 0xFF000000u) | static_cast<uint32_t>(c[0] / a) |
                          static_cast<uint32_t>(c[1] / a) << 8 | static_cast<uint32_t>(c[2] / a) << 16;
    EXPECT_EQ(s.GetPixel(x, 5), want) << x;
  }
}

// The first-generation motion blur as it was: every tap read from the backup by GetPixel.
bool ReferenceMotionBlurV1(const CBlockVMTC& backup, CLayerData& layer, const CMaskData* mask, float distance,
                           float angle, bool keepAlpha) {
  using namespace tf::older;
  CBlockVMTC* store = layer.Store();
  const double d = distance;
  // The streak's end vector is computed in double and stored as float, and the offsets below use
  // those float values.
  const float cx = static_cast<float>(std::cos(double{angle}) * d);
  const float cy = static_cast<float>(std::sin(double{angle}) * d);
  int32_t sx, sy, stepx, stepy, taps;
  // The taps run from +end toward -end in 3 * distance steps: d 10 gives 31 taps, each step being
  // -2/30 of the end vector in 16.16. Any value outside int32 refuses before a pixel is written.
  if (!TruncInt32(double{cx} * 65536, sx) || !TruncInt32(double{cy} * 65536, sy) ||
      !TruncInt32((-double{cx} - cx) / d / 3 * 65536, stepx) ||
      !TruncInt32((-double{cy} - cy) / d / 3 * 65536, stepy) || !TruncInt32(3 * d, taps))
    return false;
  taps += 1;
  // WalkRow hands each pixel's pointer and coverage to the lambda; the coverage comes from the
  // layer and the mask.
  const OldCoverage cov(layer, mask);
  const int32_t w = store->Width(), h = store->Height();
  for (int32_t y = 0; y < h; ++y)
    WalkRow(*store, cov, y, 0, w, NoGate{}, [&](int32_t x, uint32_t* p, int32_t c) {
      uint64_t alpha = 0, b = 0, g = 0, r = 0;
      for (int64_t k = 0; k < taps; ++k) {
        // k * step is computed in 64 bits so tens of thousands of taps cannot overflow. Dividing
        // by 65536 truncates toward zero before the clamp to the store.
        const int64_t tx = std::clamp<int64_t>(x + (int64_t{sx} + k * stepx) / 65536, 0, w - 1);
        const int64_t ty = std::clamp<int64_t>(y + (int64_t{sy} + k * stepy) / 65536, 0, h - 1);
        const uint32_t q = backup.GetPixel(static_cast<int32_t>(tx), static_cast<int32_t>(ty));
        const uint64_t a = q >> 24;
        alpha += a;
        b += a * (q & 0xFFu);
        g += a * ((q >> 8) & 0xFFu);
        r += a * ((q >> 16) & 0xFFu);
      }
      // A pixel whose taps are all transparent stays as it was.
      if (alpha == 0) return;
      const uint32_t v = static_cast<uint32_t>(b / alpha) | static_cast<uint32_t>(g / alpha) << 8 |
                         static_cast<uint32_t>(r / alpha) << 16 |
                         static_cast<uint32_t>(std::min<uint64_t>(alpha / static_cast<uint64_t>(taps), 255)) << 24;
      WriteByFlag(p, v, c, keepAlpha);
    });
  return true;
}

// Two documents built with the same arguments get the same picture; one runs the row-based filter,
// the other this tap-by-tap reference.
TEST_F(OlderFiltersTest, MotionBlurV1FromRowsGivesTheSamePixelsAsTheTapByTapForm) {
  struct Case {
    float distance, angle;
    bool keepAlpha, select;
  };
  const Case cases[] = {{10.0f, 0.6f, false, false}, {1.0f, 0.0f, true, false}, {7.5f, -2.2f, false, true},
                        {25.0f, 1.5708f, true, true}, {3.0f, 3.1f, false, false}, {40.0f, 0.3f, false, true}};
  for (const Case& k : cases) {
    SCOPED_TRACE(::testing::Message() << "distance " << k.distance << " angle " << k.angle);
    FilterDocument f(70, 45, 11), g(70, 45, 11);
    ASSERT_TRUE(f.ok && g.ok);
    // The same rectangle is selected on both documents so their coverage matches.
    if (k.select) {
      ASSERT_TRUE(f.Paper().SelectRect(f.Flow(), 0, true, 0, TPoint{3, 2}, TPoint{61, 40}));
      ASSERT_TRUE(g.Paper().SelectRect(g.Flow(), 0, true, 0, TPoint{3, 2}, TPoint{61, 40}));
    }
    auto bf = Copy(f.Layer()), bg = Copy(g.Layer());
    ASSERT_TRUE(MotionBlurV1(*bf, f.Layer(), f.Paper().GetActiveMask(), k.distance, k.angle, k.keepAlpha));
    ASSERT_TRUE(ReferenceMotionBlurV1(*bg, g.Layer(), g.Paper().GetActiveMask(), k.distance, k.angle, k.keepAlpha));
    EXPECT_EQ(LayerPixels(f.Paper(), 0), LayerPixels(g.Paper(), 0));
  }
}

// ---- Second generation

struct SLegacyCase {
  const char* name;
  // Receives a fresh document and returns what the runner returned.
  std::function<bool(FilterDocument&)> run;
};

// Runs that leave the pixels as they were.
TEST_F(OlderFiltersTest, SecondGenerationZeroParametersChangeNothing) {
  const SLegacyCase cases[] = {
      {"sharpen 0", [](FilterDocument& f) { return RunLegacySharpen(f.Paper(), f.Flow(), 0, 0.0f); }},
      {"sharpen -2", [](FilterDocument& f) { return RunLegacySharpen(f.Paper(), f.Flow(), 0, -2.0f); }},
      {"blur 0", [](FilterDocument& f) { return RunLegacyGaussian(f.Paper(), f.Flow(), 0, 0.0f); }},
      {"emboss 0", [](FilterDocument& f) { return RunLegacyEmboss(f.Paper(), f.Flow(), 0, 0.0f, 1.0f); }},
      {"twirl 0", [](FilterDocument& f) { return RunLegacyTwirl(f.Paper(), f.Flow(), 0, 0.5f, 0.5f, 0, 0.0f); }},
      {"wave 0",
       [](FilterDocument& f) { return RunLegacyWave(f.Paper(), f.Flow(), 0, 1.0f, 0.0f, 3.0f, 5.0f, 0.0f); }},
      {"tiles 0",
       [](FilterDocument& f) {
         // Tiles with cell size 0: accepted, but nothing is painted.
         return RunLegacyTiles(f.Paper(), f.Flow(), 0, SLegacyTiles{2, 0, 0, {}});
       }},
      {"triangles of 1",
       [](FilterDocument& f) {
         // Triangles of cell 1 with one colour: accepted, and the pixels stay.
         return RunLegacyTiles(f.Paper(), f.Flow(), 0, SLegacyTiles{1, 1, 1, {0xFF000000u}});
       }},
      {"clouds 0",
       [](FilterDocument& f) {
         // Clouds whose fourth field is 0: accepted, and the picture stays.
         return RunLegacyClouds(f.Paper(), f.Flow(), 0, SLegacyClouds{0xFF0000FFu, 0xFFFFFFFFu, 5, 0, 16, 16});
       }},
  };
  for (const SLegacyCase& c : cases) {
    SCOPED_TRACE(c.name);
    FilterDocument f(33, 21, 6);
    ASSERT_TRUE(f.ok);
    const std::vector<uint32_t> before = LayerPixels(f.Paper(), 0);
    EXPECT_TRUE(c.run(f));
    EXPECT_EQ(LayerPixels(f.Paper(), 0), before);
    // Even a run that changes no pixel must leave the flow image holding layer 0.
    EXPECT_TRUE(FlowHoldsLayer(f.Paper(), *f.Flow(), 0));
  }
}

// Records the algorithms refuse: nothing changes.
TEST_F(OlderFiltersTest, SecondGenerationRefusals) {
  // Each case is out of range in exactly one field: colour count, shape, cell size, tile size, an
  // empty light list or a NaN strength.
  const SLegacyCase cases[] = {
      {"tiles of 0 colours",
       [](FilterDocument& f) {
         return RunLegacyTiles(f.Paper(), f.Flow(), 0, SLegacyTiles{0, 0, 4, {}});
       }},
      {"tiles of 4 colours",
       [](FilterDocument& f) {
         return RunLegacyTiles(f.Paper(), f.Flow(), 0, SLegacyTiles{4, 0, 4, {}});
       }},
      {"tiles of shape 2",
       [](FilterDocument& f) {
         return RunLegacyTiles(f.Paper(), f.Flow(), 0, SLegacyTiles{1, 2, 4, {}});
       }},
      {"tiles of cell -1",
       [](FilterDocument& f) {
         return RunLegacyTiles(f.Paper(), f.Flow(), 0, SLegacyTiles{1, 0, -1, {}});
       }},
      {"clouds of tile width 0",
       [](FilterDocument& f) {
         return RunLegacyClouds(f.Paper(), f.Flow(), 0, SLegacyClouds{0xFF0000FFu, 0xFFFFFFFFu, 5, 30, 0, 16});
       }},
      {"clouds of tile height -5",
       [](FilterDocument& f) {
         return RunLegacyClouds(f.Paper(), f.Flow(), 0, SLegacyClouds{0xFF0000FFu, 0xFFFFFFFFu, 5, 30, 16, -5});
       }},
      {"lighting without lights",
       [](FilterDocument& f) { return RunLegacyLighting(f.Paper(), f.Flow(), 0, 50, 0xFFFFFF, {}); }},
      {"sharpen NaN", [](FilterDocument& f) { return RunLegacySharpen(f.Paper(), f.Flow(), 0, NAN); }},
  };
  for (const SLegacyCase& c : cases) {
    SCOPED_TRACE(c.name);
    FilterDocument f(33, 21, 6);
    ASSERT_TRUE(f.ok);
    const std::vector<uint32_t> before = LayerPixels(f.Paper(), 0);
    // A refused run returns false and must not have written any pixel.
    EXPECT_FALSE(c.run(f));
    EXPECT_EQ(LayerPixels(f.Paper(), 0), before);
  }
}

TEST_F(OlderFiltersTest, SecondGenerationCases) {
  {
    // Three colours in squares: diagonal stripes, (row + column) mod 3.
    FilterDocument f(40, 30, 1);
    ASSERT_TRUE(f.ok);
    // Count 3, shape 0, cell 5: the colour index is (x / 5 + y / 5) mod 3, so x 12, y 3 takes
    // colour 2.
    const SLegacyTiles tiles{3, 0, 5, {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u}};
    ASSERT_TRUE(RunLegacyTiles(f.Paper(), f.Flow(), 0, tiles));
    const CBlockVMTC& s = *f.Layer().Store();
    for (int32_t y = 0; y < 30; ++y)
      for (int32_t x = 0; x < 40; ++x)
        ASSERT_EQ(s.GetPixel(x, y), tiles.colours[(y / 5 + x / 5) % 3]) << x << "," << y;
    // Triangles paint their two shapes.
    ASSERT_TRUE(RunLegacyTiles(f.Paper(), f.Flow(), 0, SLegacyTiles{2, 1, 12, {0xFF102030u, 0xFFA0B0C0u}}));
    int32_t first = 0, second = 0;
    for (int32_t y = 0; y < 30; ++y)
      for (int32_t x = 0; x < 40; ++x) {
        first += s.GetPixel(x, y) == 0xFF102030u;
        second += s.GetPixel(x, y) == 0xFFA0B0C0u;
      }
    EXPECT_GT(first, 100);
    EXPECT_GT(second, 100);
  }
  {
    // The twirl leaves everything outside its circle as it was.
    FilterDocument f(41, 31, 8);
    ASSERT_TRUE(f.ok);
    const std::vector<uint32_t> before = LayerPixels(f.Paper(), 0);
    ASSERT_TRUE(RunLegacyTwirl(f.Paper(), f.Flow(), 0, 0.3f, 0.2f, 1, 0.4f));
    // The first fraction is vertical and the second horizontal: 41 * 0.2 gives column 8 and 31 *
    // 0.3 gives row 9. Then u = 20 + 12 = 32, v = 15 + 6 = 21 and d = 21, so pixels at distance 22
    // or more stay.
    const int32_t cx = static_cast<int32_t>(41 * 0.2f), cy = static_cast<int32_t>(31 * 0.3f);
    const double u = 20 + std::abs(cx - 20), v = 15 + std::abs(cy - 15), d = std::min(u, v);
    const std::vector<uint32_t> after = LayerPixels(f.Paper(), 0);
    int32_t changed = 0;
    for (int32_t y = 0; y < 31; ++y)
      for (int32_t x = 0; x < 41; ++x) {
        const size_t i = static_cast<size_t>(y * 41 + x);
        if (std::hypot(x - cx, y - cy) >= d + 1)
          ASSERT_EQ(after[i], before[i]) << x << "," << y;
        else
          changed += after[i] != before[i];
      }
    // At least 50 pixels inside the circle must change, so the check outside is not satisfied by a
    // run that did nothing.
    EXPECT_GT(changed, 50);
  }
  {
    // Clouds: the same seed paints the same; clouds/rock differs by its tenfold smaller amplitude.
    const SLegacyClouds clouds{0xFF2040C0u, 0xFFF0E0D0u, 1234, 40, 24, 20};
    std::vector<uint32_t> runs[3];
    for (int32_t i = 0; i < 3; ++i) {
      FilterDocument f(50, 40, 2);
      ASSERT_TRUE(f.ok);
      // Runs 0 and 1 use the plain clouds with the same record; run 2 uses clouds/rock with rock
      // width -1 and the same record.
      ASSERT_TRUE(i < 2 ? RunLegacyClouds(f.Paper(), f.Flow(), 0, clouds)
                        : RunLegacyCloudsRock(f.Paper(), f.Flow(), 0, -1, clouds));
      runs[i] = LayerPixels(f.Paper(), 0);
    }
    EXPECT_EQ(runs[0], runs[1]);
    EXPECT_NE(runs[0], runs[2]);
  }
  {
    // A tiny sigma keeps colours; alpha becomes the plain mean of the taps -1..1 (vertical, then
    // horizontal). A transparent area stays transparent white.
    FilterDocument f(12, 10, 3);
    ASSERT_TRUE(f.ok);
    SetPicture(f, [](int32_t x, int32_t y) {
      // Columns 8 and up are transparent white; the rest share one colour with alpha varying by
      // position.
      return x >= 8 ? 0x00FFFFFFu : static_cast<uint32_t>((x * 20 + y * 7) % 256) << 24 | 0x00336699u;
    });
    const std::vector<uint32_t> src = LayerPixels(f.Paper(), 0);
    ASSERT_TRUE(RunLegacyGaussian(f.Paper(), f.Flow(), 0, 0.01f));
    const CBlockVMTC& s = *f.Layer().Store();
    auto alpha = [&](int32_t x, int32_t y) { return int32_t(src[static_cast<size_t>(y * 12 + x)] >> 24); };
    auto vertical = [&](int32_t x, int32_t y) {
      int32_t sum = 0, n = 0;
      for (int32_t k = -1; k <= 1; ++k)
        if (y + k >= 0 && y + k < 10) sum += alpha(x, y + k), ++n;
      // n counts only taps inside the rows, although rows 1 to 8 checked below always have all
      // three.
      return sum / n;
    };
    // Columns 1 to 6 keep the horizontal taps within columns 0 to 7, away from the transparent
    // area.
    for (int32_t y = 1; y < 9; ++y)
      for (int32_t x = 1; x < 7; ++x) {
        // Each pass truncates: vertical means first, then their horizontal mean.
        const int32_t want = (vertical(x - 1, y) + vertical(x, y) + vertical(x + 1, y)) / 3;
        ASSERT_EQ(s.GetPixel(x, y), static_cast<uint32_t>(want) << 24 | 0x00336699u) << x << "," << y;
      }
    EXPECT_EQ(s.GetPixel(10, 5), 0x00FFFFFFu);
  }
  {
    // Emboss on one flat colour: mid grey; sharpen of strength 1: centre 1.25, edges -0.0625.
    FilterDocument f(14, 9, 3);
    ASSERT_TRUE(f.ok);
    SetPicture(f, [](int32_t, int32_t) { return 0xC0804020u; });
    ASSERT_TRUE(RunLegacyEmboss(f.Paper(), f.Flow(), 0, 2.5f, 0.7f));
    // Flat colour has no gradient, so every colour channel lands on 0x80 and alpha 0xC0 stays.
    EXPECT_EQ(f.Layer().Store()->GetPixel(6, 4), 0xC0808080u);
    FilterDocument g(14, 9, 13);
    ASSERT_TRUE(g.ok);
    const std::vector<uint32_t> src = LayerPixels(g.Paper(), 0);
    ASSERT_TRUE(RunLegacySharpen(g.Paper(), g.Flow(), 0, 1.0f));
    auto p = [&](int32_t x, int32_t y) { return src[static_cast<size_t>(y * 14 + x)]; };
    for (int32_t shift = 0; shift < 24; shift += 8) {
      // The five weights sum to 1, so a flat area of 100 gives 125 - 25 = 100. The tolerance of 1
      // allows for rounding inside the filter.
      const double v = 1.25 * Ch(p(5, 5), shift) - 0.0625 * (Ch(p(4, 5), shift) + Ch(p(6, 5), shift) +
                                                             Ch(p(5, 4), shift) + Ch(p(5, 6), shift));
      EXPECT_NEAR(double(Ch(g.Layer().Store()->GetPixel(5, 5), shift)), std::clamp(std::trunc(v), 0.0, 255.0),
                  1.0);
    }
  }
  {
    // A wave whose offsets and positions pass 32 bits (the sums are 64-bit); stores beyond
    // 32767 are refused.
    FilterDocument f(20, 16, 3);
    ASSERT_TRUE(f.ok);
    // Amplitudes of 30000 push offsets and positions past 32 bits; the run must still succeed.
    EXPECT_TRUE(RunLegacyWave(f.Paper(), f.Flow(), 0, 0.3f, 1.0f, 1.0f, 30000.0f, 30000.0f));
    // A store 32768 wide is refused by wave, emboss and twirl alike.
    FilterDocument wide(32768, 2, 3);
    ASSERT_TRUE(wide.ok);
    EXPECT_FALSE(RunLegacyWave(wide.Paper(), wide.Flow(), 0, 0.3f, 1.0f, 1.0f, 3.0f, 3.0f));
    EXPECT_FALSE(RunLegacyEmboss(wide.Paper(), wide.Flow(), 0, 2.0f, 1.0f));
    EXPECT_FALSE(RunLegacyTwirl(wide.Paper(), wide.Flow(), 0, 0.5f, 0.5f, 0, 1.0f));
  }
  {
    // Lighting: a list of two lights and the 17th and later ignored; a floor without a usable
    // texture keeps the picture, with textures it projects.
    FilterDocument f(24, 18, 3);
    ASSERT_TRUE(f.ok);
    // Seventeen 56-byte light records, all with the same fields. Offset 16 holds the horizontal
    // position as a float.
    std::vector<uint8_t> lights(17 * 56, 0);
    for (int32_t i = 0; i < 17; ++i) {
      uint8_t* r = lights.data() + 56 * i;
      StoreLE<int32_t>(r + 4, 60);
      StoreLE<uint32_t>(r + 8, 0x00FF8040u);
      StoreLE<int32_t>(r + 12, 80);
      StoreLE<float>(r + 16, 0.5f);
      StoreLE<float>(r + 20, 0.5f);
    }
    const std::vector<uint32_t> before = LayerPixels(f.Paper(), 0);
    // The first 112 bytes are two lights; the full 17-record list must also run.
    ASSERT_TRUE(RunLegacyLighting(f.Paper(), f.Flow(), 0, 60, 0x00FFFFFFu, std::span(lights).first(112)));
    EXPECT_NE(LayerPixels(f.Paper(), 0), before);
    ASSERT_TRUE(RunLegacyLighting(f.Paper(), f.Flow(), 0, 60, 0x00FFFFFFu, lights));

    // Floor values start from a zeroed block with a few fields set.
    uint8_t values[63] = {};
    StoreLE<int32_t>(values + 0, 50);
    StoreLE<float>(values + 4, 50.0f);
    StoreLE<int32_t>(values + 8, 50);
    StoreLE<float>(values + 16, 0.2f);
    StoreLE<int32_t>(values + 24, 100);
    StoreLE<int32_t>(values + 28, 100);
    StoreLE<int32_t>(values + 32, 50);
    values[46] = 50;
    const std::vector<uint32_t> lit = LayerPixels(f.Paper(), 0);
    TMTC empty;
    TMTC texture(8, 8);
    for (int32_t y = 0; y < 8; ++y)
      for (int32_t x = 0; x < 8; ++x) *texture.Pixel(x, y) = (x + y) % 2 ? 0xFFFF0000u : 0xFF0000FFu;
    // An empty first texture leaves the picture, and so does a missing second texture; only both
    // textures present change pixels.
    ASSERT_TRUE(RunLegacyFloor(f.Paper(), f.Flow(), 0, values, &empty, &texture));
    EXPECT_EQ(LayerPixels(f.Paper(), 0), lit);
    ASSERT_TRUE(RunLegacyFloor(f.Paper(), f.Flow(), 0, values, &texture, nullptr));
    EXPECT_EQ(LayerPixels(f.Paper(), 0), lit);
    ASSERT_TRUE(RunLegacyFloor(f.Paper(), f.Flow(), 0, values, &texture, &texture));
    EXPECT_NE(LayerPixels(f.Paper(), 0), lit);
  }
}

// ---- The numpy models (tests/data/filters_older_model.py)

bool RunOlderModel(const std::string& mode, const std::vector<int32_t>& input, std::vector<uint32_t>& out,
                   std::string& output) {
  // Runs the named mode of the model script with the given input words and collects its pixels and
  // text output.
  return RunModelScript("filters_older_model.py", mode, input, out, output);
}

// Where ours and the model's differ (at most a few), or empty.
std::string Differences(const std::vector<uint32_t>& ours, const std::vector<uint32_t>& model, int32_t w) {
  // A size mismatch is reported as such instead of comparing pixel by pixel.
  if (ours.size() != model.size())
    return "sizes " + std::to_string(ours.size()) + " and " + std::to_string(model.size());
  std::string text;
  int32_t shown = 0;
  // At most five differing pixels are listed, each with coordinates i mod w and i / w: i 50 at w
  // 23 is (4, 2).
  for (size_t i = 0; i < ours.size() && shown < 5; ++i)
    if (ours[i] != model[i]) {
      char line[96];
      std::snprintf(line, sizeof line, "(%d, %d) ours %08x model %08x; ",
                    static_cast<int>(i % static_cast<size_t>(w)), static_cast<int>(i / static_cast<size_t>(w)),
                    ours[i], model[i]);
      text += line;
      ++shown;
    }
  return text;
}

TEST_F(OlderFiltersTest, TablesMatchTheModelOverAllInputs) {
  // The first input word picks the table kind: 0 posterize, 1 levels, 2 brightness and contrast.
  // The words after it are the builder's arguments.
  struct SCase {
    std::vector<int32_t> input;
    std::function<bool()> build;
  };
  const SCase cases[] = {
      {{0, 2}, [] { return BuildPosterizeTableV1(2); }},
      {{0, 7}, [] { return BuildPosterizeTableV1(7); }},
      {{0, 254}, [] { return BuildPosterizeTableV1(254); }},
      {{1, 12, 100, 235, 8, 250}, [] { return BuildLevelsTableV1(12, 100, 235, 8, 250); }},
      {{1, 40, 40, 200, 250, 5}, [] { return BuildLevelsTableV1(40, 40, 200, 250, 5); }},
      {{1, 0, 255, 255, 0, 255}, [] { return BuildLevelsTableV1(0, 255, 255, 0, 255); }},
      {{2, 25, -15}, [] { return BuildBrightnessContrastTableV1(25, -15); }},
      {{2, -60, 80}, [] { return BuildBrightnessContrastTableV1(-60, 80); }},
      {{2, 100, 100}, [] { return BuildBrightnessContrastTableV1(100, 100); }},
  };
  for (const SCase& c : cases) {
    // The trace key combines the kind and the first argument, for example levels starting at 12
    // shows 1012.
    SCOPED_TRACE(c.input[0] * 1000 + c.input[1]);
    ASSERT_TRUE(c.build());
    std::vector<uint32_t> ours(ChannelTablesV1().red, ChannelTablesV1().red + 256), model;
    std::string output;
    ASSERT_TRUE(RunOlderModel("tables", c.input, model, output)) << output;
    EXPECT_EQ(Differences(ours, model, 256), "");
    // The blue table must equal the red one byte for byte, so the model only needs to produce one
    // channel.
    EXPECT_EQ(std::memcmp(ChannelTablesV1().red, ChannelTablesV1().blue, 256), 0);
  }
}

struct SPixelsCase {
  const char* mode;
  std::vector<int32_t> args;
  // Receives the backup store and the layer, and returns the filter's result.
  std::function<bool(const CBlockVMTC&, CLayerData&)> run;
};

// The older filters' cases against the model, each a test of its own (a model run each).
const std::vector<SPixelsCase>& PixelsCases() {
  // A function-local static, built once and shared by the instantiation, which reads its size when
  // tests are registered, and by each test.
  static const std::vector<SPixelsCase> cases = {
      {"sharpen1", {0}, [](const CBlockVMTC& b, CLayerData& l) { return SharpenV1(b, l, nullptr); }},
      {"sharpen1", {1}, [](const CBlockVMTC& b, CLayerData& l) { return SharpenMoreV1(b, l, nullptr); }},
      {"motion1",
       {7, Bits(0.6f), 0},
       [](const CBlockVMTC& b, CLayerData& l) { return MotionBlurV1(b, l, nullptr, 7.0f, 0.6f, false); }},
      {"motion1",
       {3, Bits(-2.2f), 1},
       [](const CBlockVMTC& b, CLayerData& l) { return MotionBlurV1(b, l, nullptr, 3.0f, -2.2f, true); }},
      {"zoom1",
       {6, 9, 20, 0},
       [](const CBlockVMTC& b, CLayerData& l) { return ZoomBlurV1(b, l, nullptr, 6.0f, 9, 20, false); }},
      {"zoom1",
       {3, -5, 4, 1},
       [](const CBlockVMTC& b, CLayerData& l) { return ZoomBlurV1(b, l, nullptr, 3.0f, -5, 4, true); }},
      // Streaks longer than the store: taken from one change of the clamped position to the next.
      {"motion1", {60, Bits(2.5f), 0},
       [](const CBlockVMTC& b, CLayerData& l) { return MotionBlurV1(b, l, nullptr, 60.0f, 2.5f, false); }},
      {"zoom1", {100, 30, -7, 0},
       [](const CBlockVMTC& b, CLayerData& l) { return ZoomBlurV1(b, l, nullptr, 100.0f, 30, -7, false); }},
      {"mosaic1",
       {5, 0},
       [](const CBlockVMTC& b, CLayerData& l) { return MosaicV1(b, l, nullptr, 5, false, nullptr); }},
      {"mosaic1",
       {4, 1},
       [](const CBlockVMTC& b, CLayerData& l) { return MosaicV1(b, l, nullptr, 4, true, nullptr); }},
      {"noise1",
       {50, 0},
       [](const CBlockVMTC& b, CLayerData& l) { return NoiseV1(b, l, nullptr, 50, false, 0, nullptr); }},
      {"noise1",
       {31, 1},
       [](const CBlockVMTC& b, CLayerData& l) { return NoiseV1(b, l, nullptr, 31, true, 0, nullptr); }},
      {"gauss2",
       {Bits(1.7f), 0},
       [](const CBlockVMTC& b, CLayerData& l) { return LegacyGaussianBlur(b, l, nullptr, 1.7f); }},
      {"gauss2",
       {Bits(3.0f), 1},
       [](const CBlockVMTC& b, CLayerData& l) {
         // Alpha protection is set on the layer before the run; the model gets the matching flag 1
         // as its second argument.
         l.alphaProtect = 1;
         return LegacyGaussianBlur(b, l, nullptr, 3.0f);
       }},
      {"emboss2",
       {Bits(2.5f), Bits(0.8f)},
       [](const CBlockVMTC& b, CLayerData& l) { return LegacyEmboss(b, l, nullptr, 2.5f, 0.8f); }},
      {"emboss2",
       {Bits(1.3f), Bits(-2.0f)},
       [](const CBlockVMTC& b, CLayerData& l) { return LegacyEmboss(b, l, nullptr, 1.3f, -2.0f); }},
      {"tiles2",
       {3, 4, static_cast<int32_t>(0xC0305070u), static_cast<int32_t>(0x80FF0000u),
        static_cast<int32_t>(0xFF00FF00u), 0},
       [](const CBlockVMTC& b, CLayerData& l) {
         // The three colours are passed to the model as their bit patterns in the argument words,
         // followed by flag 0.
         return LegacyTiles(b, l, nullptr, SLegacyTiles{3, 0, 4, {0xC0305070u, 0x80FF0000u, 0xFF00FF00u}});
       }},
      {"tiles2",
       {2, 5, static_cast<int32_t>(0x60305070u), static_cast<int32_t>(0xFF102030u), 0, 1},
       [](const CBlockVMTC& b, CLayerData& l) {
         l.alphaProtect = 1;
         return LegacyTiles(b, l, nullptr, SLegacyTiles{2, 0, 5, {0x60305070u, 0xFF102030u, 0}});
       }},
  };
  return cases;
}

class PixelsMatchTheModel : public OlderFiltersTest, public ::testing::WithParamInterface<size_t> {};

TEST_P(PixelsMatchTheModel, ByCase) {
  // The parameter indexes the case list, so each case runs the model once.
  const SPixelsCase& c = PixelsCases()[GetParam()];
  SCOPED_TRACE(std::string(c.mode) + " " + std::to_string(c.args[0]));
  FilterDocument f(23, 17, 0x99);
  ASSERT_TRUE(f.ok);
  SetPicture(f, [](int32_t x, int32_t y) {
    // Multiplicative hashing gives a varied picture; where (x + 2y) mod 5 is 0 the alpha is
    // cleared, so transparent pixels are covered too.
    const uint32_t v = static_cast<uint32_t>(x * 2654435761u ^ y * 40503u) * 2246822519u;
    return (x + 2 * y) % 5 == 0 ? v & 0x00FFFFFFu : v;
  });
  const std::vector<uint32_t> src = LayerPixels(f.Paper(), 0);
  // The model input is width, height, the case's arguments, then every source pixel as a signed
  // word.
  std::vector<int32_t> in{23, 17};
  in.insert(in.end(), c.args.begin(), c.args.end());
  for (uint32_t p : src) in.push_back(static_cast<int32_t>(p));
  auto backup = Copy(f.Layer());
  ASSERT_TRUE(c.run(*backup, f.Layer()));
  std::vector<uint32_t> model;
  std::string output;
  ASSERT_TRUE(RunOlderModel(c.mode, in, model, output)) << output;
  EXPECT_EQ(Differences(LayerPixels(f.Paper(), 0), model, 23), "");
}

INSTANTIATE_TEST_SUITE_P(OlderFiltersTest, PixelsMatchTheModel, ::testing::Range(size_t{0}, PixelsCases().size()),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                           // Test names combine the mode and the index, such as motion1_2.
                           return PixelsCases()[info.param].mode + std::string("_") + std::to_string(info.param);
                         });

TEST_F(OlderFiltersTest, CloudTileMatchesTheModelWithinOneLevel) {
  for (const auto& [w, h, seed, contrast] : {std::tuple{24, 20, 77, 35}, std::tuple{70, 9, -5, 120}}) {
    SCOPED_TRACE(seed);
    TChannel tile;
    // The runner gets contrast / 10 and the model gets contrast * 100, so 35 becomes 3.5 here and
    // 3500 for the model.
    ASSERT_TRUE(BuildCloudTileLegacy(tile, w, h, seed, contrast / 10.0));
    std::vector<uint32_t> model;
    std::string output;
    ASSERT_TRUE(RunOlderModel("clouds2", {w, h, seed, contrast * 100}, model, output)) << output;
    ASSERT_EQ(model.size(), static_cast<size_t>(w * h));
    int32_t worst = 0;
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x)
        worst = std::max(worst,
                         std::abs(int32_t(tile.GetPixel(x, y)) - int32_t(model[static_cast<size_t>(y * w + x)])));
    // The tile may differ from the model by one level at most anywhere.
    EXPECT_LE(worst, 1);
  }
}

// The older clouds' smoothing takes the taps of the current clouds' smoothing, those whose weight
// reaches 0.01: at sigma 1.5 the offsets -3..3, not the kernel's radius 4 itself. A lone value
// spreads over seven samples (wrapping round the channel), down a column as along a row, and
// where it reaches is where the current smoothing reaches.
TEST_F(OlderFiltersTest, CloudSmoothingTakesTheTapsOfTheCurrentClouds) {
  for (const bool across : {true, false}) {
    SCOPED_TRACE(across ? "along a row" : "down a column");
    const int32_t w = across ? 16 : 1, h = across ? 1 : 16;
    TChannel source(w, h), smoothed(w, h);
    ASSERT_TRUE(source.IsValid() && smoothed.IsValid());
    // A lone value of 200 at index 14 of a 16-sample line, everything else 0.
    for (int32_t i = 0; i < 16; ++i) *source.GetPixelPtr(across ? i : 0, across ? 0 : i) = i == 14 ? 200 : 0;
    ASSERT_TRUE(ValueWeightedBlurFloat(smoothed, source, 1.5));
    for (int32_t i = 0; i < 16; ++i) {
      // Distance wraps round the line: index 1 is 3 away from 14 through the end, so it is
      // reached, and index 2 at 4 is not.
      const int32_t distance = std::min(std::abs(i - 14), 16 - std::abs(i - 14));
      EXPECT_EQ(smoothed.GetPixel(across ? i : 0, across ? 0 : i), distance <= 3 ? 200 : 0) << i;
    }
  }
  // A few values on a tile, one near a corner: the same samples are reached as by the current
  // smoothing.
  const int32_t w = 23, h = 17;
  TChannel source(w, h), older(w, h);
  ASSERT_TRUE(source.IsValid() && older.IsValid());
  // The current smoothing takes a flat byte vector, so the same values are mirrored into it.
  std::vector<uint8_t> flat(static_cast<size_t>(w * h), 0), current;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) *source.GetPixelPtr(x, y) = 0;
  for (const auto& [x, y, v] : {std::tuple{1, 2, 90}, std::tuple{12, 9, 250}, std::tuple{13, 9, 30}, std::tuple{21, 15, 140}}) {
    *source.GetPixelPtr(x, y) = static_cast<uint8_t>(v);
    flat[static_cast<size_t>(y * w + x)] = static_cast<uint8_t>(v);
  }
  ASSERT_TRUE(ValueWeightedBlurFloat(older, source, 1.5));
  ValueWeightedBlurWrap(current, flat, w, h, 1.5);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      EXPECT_EQ(older.GetPixel(x, y) != 0, current[static_cast<size_t>(y * w + x)] != 0) << x << "," << y;
}

// ---- Runners

TEST_F(OlderFiltersTest, ARunFailingAfterItWroteLeavesTheLayerAsItWas) {
  FilterDocument f(64, 64, 21);
  ASSERT_TRUE(f.ok);
  TPaper& paper = f.Paper();
  // The lower half one value and released, so that a mosaic cell over both halves needs a commit
  // after it wrote the upper half's pixels.
  CBlockVMTC& store = *f.Layer().Store();
  // The lower half becomes one transparent value before the store is compacted and committed, so a
  // write there needs a further commit.
  for (int32_t y = 32; y < 64; ++y)
    for (int32_t x = 0; x < 64; ++x) ASSERT_TRUE(store.SetPixel(x, y, 0x00FFFFFFu));
  store.Compact();
  paper.CommitFlowImage(f.Flow(), 0, false);
  const std::vector<uint32_t> before = LayerPixels(paper, 0);
  // The count of committed events must not move when the run fails.
  const int64_t committed = f.Events().committed();
  BackupRef backup = std::make_unique<CBlockVMTC>(store);
  // The next commit is refused, and the mosaic run then throws bad_alloc after it has written the
  // upper half.
  RefuseNextCommits(1);
  EXPECT_THROW(ReplayMosaicV1(paper, f.Flow(), 0, backup, true, 64, 0), std::bad_alloc);
  // Restores normal address-space behaviour so the refusal cannot reach later steps or tests.
  ResetAddressSpaceSettings();
  EXPECT_EQ(LayerPixels(paper, 0), before);
  EXPECT_TRUE(FlowHoldsLayer(paper, *f.Flow(), 0));
  EXPECT_EQ(f.Events().committed(), committed);
  // The backup handed in must still be there after the failure.
  EXPECT_NE(backup, nullptr);  // the caller's backup stays the caller's
}

TEST_F(OlderFiltersTest, RecordedFirstGenerationRunsReplayToTheSamePixels) {
  FilterDocument f(48, 36, 0x77);
  ASSERT_TRUE(f.ok);
  TPaper& paper = f.Paper();
  ASSERT_TRUE(paper.SelectRect(f.Flow(), 0, true, 0, TPoint{3, 2}, TPoint{44, 33}));
  // Protection is set on layer 0 before any filter runs, so all runs and their replay work under
  // it.
  ASSERT_TRUE(paper.SetLayerProtect(0, 1, true));
  using Run = std::function<bool(BackupRef&)>;
  TFlowImage* flow = f.Flow();
  // Each pair is the event id the run must record and the run itself. Every run gets an empty
  // backup reference that must stay empty.
  const std::vector<std::pair<uint8_t, Run>> runs = {
      {8, [&](BackupRef& b) { return ReplaySharpenV1(paper, flow, 0, b, true); }},
      {9, [&](BackupRef& b) { return ReplaySharpenMoreV1(paper, flow, 0, b, true); }},
      {16, [&](BackupRef& b) { return ReplayLevelsV1(paper, flow, 0, b, true, 10, 90, 230, 5, 250); }},
      {18, [&](BackupRef& b) { return ReplayBrightnessContrastV1(paper, flow, 0, b, true, 30, -20); }},
      {19, [&](BackupRef& b) { return ReplayHueSaturationV1(paper, flow, 0, b, true, 40, -30, 20); }},
      {21, [&](BackupRef& b) { return ReplayPosterizeV1(paper, flow, 0, b, true, 5); }},
      {22, [&](BackupRef& b) { return ReplayNoiseV1(paper, flow, 0, b, true, 0, 40); }},
      {23, [&](BackupRef& b) { return ReplayMosaicV1(paper, flow, 0, b, true, 6, 0); }},
      {2, [&](BackupRef& b) { return ReplayMotionBlurV1(paper, flow, 0, b, true, 4, 0.6f, 1); }},
      {3, [&](BackupRef& b) { return ReplayZoomBlurV1(paper, flow, 0, b, true, 5, 20, 14, 1); }},
      {20, [&](BackupRef& b) { return ReplayGrayscale(paper, flow, 0, b, true); }},
  };
  std::vector<uint32_t> beforeLast;
  for (const auto& [id, run] : runs) {
    SCOPED_TRACE(static_cast<int>(id));
    beforeLast = LayerPixels(paper, 0);
    BackupRef none;
    const int32_t steps = f.Events().stepCount();
    ASSERT_TRUE(run(none));
    EXPECT_EQ(none, nullptr);
    // Each run adds exactly one step, whose header class and code must match the id.
    EXPECT_EQ(f.Events().stepCount(), steps + 1);
    const RecordedCommand last = LastRecordedCommand(f.Events());
    ASSERT_TRUE(last.found);
    EXPECT_EQ(last.frame.header.cls, FilterClassOfId(id));
    EXPECT_EQ(last.frame.header.code, id);
  }
  HeadlessPlaybackWindow b;
  // The recording under that path is played into a headless window and must end on the same
  // pixels.
  ASSERT_TRUE(PlaySavedRecording(paper, PathOf("older.te4"), b));
  EXPECT_EQ(LayerPixels(b.Paper(), 0), LayerPixels(paper, 0));
  // The last run is one undo step.
  SRectWH rect{};
  // Undo restores the pixels from before the last run only.
  ASSERT_TRUE(paper.Undo(f.Flow(), 0, rect));
  EXPECT_EQ(LayerPixels(paper, 0), beforeLast);
}

TEST_F(OlderFiltersTest, GreyscaleIsOneRecordedUndoableStep) {
  FilterDocument f(40, 30, 0x31);
  ASSERT_TRUE(f.ok);
  TPaper& paper = f.Paper();
  SetPicture(f, [](int32_t x, int32_t y) {
    // Columns 0 to 4 are transparent white and must stay so after greyscale.
    return x < 5 ? 0x00FFFFFFu
                 : 0xFF000000u | static_cast<uint32_t>(x * 6) << 16 | static_cast<uint32_t>(y * 8) << 8 | 200u;
  });
  const std::vector<uint32_t> before = LayerPixels(paper, 0);
  const int32_t steps = f.Events().stepCount();
  ASSERT_TRUE(CmdGrayscale(paper, f.Flow(), 0));
  // After the greyscale command no filter is offered for repeating.
  EXPECT_FALSE(CanRepeatFilter());
  EXPECT_EQ(f.Events().stepCount(), steps + 1);
  const RecordedCommand last = LastRecordedCommand(f.Events());
  ASSERT_TRUE(last.found);
  // Greyscale records class kPcFilter0 with code 20.
  EXPECT_EQ(last.frame.header.cls, kPcFilter0);
  EXPECT_EQ(last.frame.header.code, 20);
  const std::vector<uint32_t> grey = LayerPixels(paper, 0);
  for (int32_t y = 0; y < 30; ++y) EXPECT_EQ(grey[static_cast<size_t>(y * 40 + 2)], 0x00FFFFFFu);
  EXPECT_NE(grey, before);
  EXPECT_TRUE(FlowHoldsLayer(paper, *f.Flow(), 0));
  HeadlessPlaybackWindow b;
  ASSERT_TRUE(PlaySavedRecording(paper, PathOf("grey.te4"), b));
  EXPECT_EQ(LayerPixels(b.Paper(), 0), grey);
  SRectWH rect{};
  // Undo and redo each take the whole greyscale as one step.
  ASSERT_TRUE(paper.Undo(f.Flow(), 0, rect));
  EXPECT_EQ(LayerPixels(paper, 0), before);
  ASSERT_TRUE(paper.Redo(f.Flow(), 0, rect));
  EXPECT_EQ(LayerPixels(paper, 0), grey);
}

// ---- Replay rows

TEST_F(OlderFiltersTest, MalformedOlderPacketsFailTheirStepAndChangeNothing) {
  struct SCase {
    const char* name;
    std::function<void(StreamBuilder&)> bad;
  };
  // Builds a packet with four zero bytes ahead of the little-endian words.
  auto words = [](uint8_t cls, uint8_t id, std::vector<int32_t> p) {
    return [=](StreamBuilder& s) {
      std::vector<uint8_t> payload(4 + 4 * p.size(), 0);
      for (size_t i = 0; i < p.size(); ++i) StoreLE<int32_t>(payload.data() + 4 + 4 * i, p[i]);
      s.Bytes(cls, id, payload);
    };
  };
  // Bit patterns of NaN and infinity, so they can go into the word payloads.
  const int32_t nan = Bits(NAN), inf = Bits(INFINITY);
  const SCase cases[] = {
      {"motion of NaN", words(kPcFilter2, 2, {nan, 0})},
      {"motion of 3e9", words(kPcFilter2, 2, {Bits(3e9f), 0})},
      {"motion of 0", words(kPcFilter2, 2, {Bits(0.0f), 0})},
      {"zoom of 0", words(kPcFilter4, 3, {0, 0, 10, 10})},
      {"posterize of 1", words(kPcFilter2, 21, {0, 1})},
      {"mosaic of 1", words(kPcFilter2, 23, {1, 0})},
      {"sharpen of infinity", words(kPcFilter2, 10, {inf, 0})},
      {"blur of NaN", words(kPcFilter2, 32, {nan, 0})},
      {"twirl of NaN", words(kPcFilter4, 33, {Bits(0.5f), nan, 0, Bits(1.0f)})},
      {"tiles of 4 colours", words(kPcFilter4, 36, {4, 0, 5, -1})},
      {"tiles of shape 7", words(kPcFilter4, 36, {1, 7, 5, -1})},
      {"clouds of tile 0", words(kPcFilter6, 37, {-1, 0, 1, 20, 0, 0})},
      {"clouds/rock of tile height 0", words(kPcFilter6, 38, {-1, 0, 1, 20, 8, 0})},
      {"lighting of item size 50",
       [](StreamBuilder& s) {
         SFilterBlock block{};
         InitFilterBlock(block, 0, 0, 1, 50);
         s.Record(kPcFilterBlock, 39, block);
         s.bytes.insert(s.bytes.end(), 50, 0);
       }},
      {"lighting of 0 lights",
       [](StreamBuilder& s) {
         SFilterBlock block{};
         InitFilterBlock(block, 0, 0, 0, 56);
         s.Record(kPcFilterBlock, 39, block);
       }},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    StreamBuilder s;
    // Each stream creates a 20 x 14 document, holds the single bad step and ends with the end
    // marker.
    s.Start(20, 14);
    c.bad(s);
    s.Add(kPcPaper, kPaperEndMarker);
    HeadlessPlaybackWindow b;
    CPlayer player(b.Paper(), &b);
    ASSERT_TRUE(LoadStreamBytes(b.Paper(), s.bytes));
    // startLoaded plays the document's creation, so the first playStep is the bad packet.
    ASSERT_EQ(player.startLoaded(), kStartPlayStarted);  // the state and the new document
    const std::vector<std::string> before = Fingerprint(b.Paper());
    EXPECT_EQ(player.playStep(), kPlayStepError);
    // The failed step must leave the whole document fingerprint as it was.
    EXPECT_EQ(Fingerprint(b.Paper()), before);
  }
}

TEST_F(OlderFiltersTest, RowsReadTheirPacketsAsTheRunnersWriteThem) {
  // Event 36's four words go into a zeroed 24-byte record: colour 1 alone, in stripes.
  StreamBuilder s;
  s.Start(30, 20);
  SLayerValue4Packet tiles{};
  // Count 3, shape 0, cell 5 with only colour 1 set; the unset colours in the zeroed record stay
  // zero.
  tiles.p[0] = 3;
  tiles.p[1] = 0;
  tiles.p[2] = 5;
  tiles.p[3] = static_cast<int32_t>(0xFF112233u);
  s.Record(kPcFilter4, 36, tiles);
  // Event 39 with two lights of 56 bytes.
  SFilterBlock block{};
  // Two items of 56 bytes; the two little-endian words below go into fixed byte offsets of the
  // block header.
  InitFilterBlock(block, 0, 0, 2, 56);
  auto* header = reinterpret_cast<uint8_t*>(&block);
  StoreLE<uint32_t>(header + 18, 0x00FFFFFFu);
  StoreLE<int32_t>(header + 22, 70);
  s.Record(kPcFilterBlock, 39, block);
  for (int32_t i = 0; i < 2; ++i) {
    uint8_t r[56] = {};
    StoreLE<int32_t>(r + 4, 50);
    StoreLE<int32_t>(r + 12, 60);
    // The two lights sit at horizontal positions 0.3 and 0.7.
    StoreLE<float>(r + 16, 0.3f + 0.4f * i);
    StoreLE<float>(r + 20, 0.5f);
    s.bytes.insert(s.bytes.end(), r, r + 56);
  }
  s.Add(kPcPaper, kPaperEndMarker);
  HeadlessPlaybackWindow b;
  CPlayer player(b.Paper(), &b);
  ASSERT_TRUE(LoadStreamBytes(b.Paper(), s.bytes));
  ASSERT_EQ(player.startLoaded(), kStartPlayStarted);
  const std::vector<uint32_t> blank = LayerPixels(b.Paper(), 0);
  ASSERT_EQ(player.playStep(), kPlayStepPlayed);
  const std::vector<uint32_t> striped = LayerPixels(b.Paper(), 0);
  for (int32_t y = 0; y < 20; ++y)
    for (int32_t x = 0; x < 30; ++x) {
      const size_t i = static_cast<size_t>(y * 30 + x);
      // Where (x / 5 + y / 5) mod 3 is 0 the pixel takes the given colour; elsewhere it keeps the
      // blank document's pixel.
      ASSERT_EQ(striped[i], (x / 5 + y / 5) % 3 == 0 ? 0xFF112233u : blank[i]) << x << "," << y;
    }
  ASSERT_EQ(player.playStep(), kPlayStepPlayed);
  // The lighting step must change the striped pixels; after it the stream ends.
  EXPECT_NE(LayerPixels(b.Paper(), 0), striped);
  EXPECT_EQ(player.playStep(), kPlayStepEnded);
}

// Event 38 carries the rock width in the packet's value field and the clouds' record in its six
// words: the replay paints what the runner paints with them, and another width paints otherwise.
TEST_F(OlderFiltersTest, TheOlderCloudsRockReplaysWithTheRockWidthOfItsValueField) {
  const SLegacyClouds clouds{0xFF2040C0u, 0xFFF0E0D0u, 1234, 40, 24, 20};
  int32_t words[6];
  // Copies the record's first six 32-bit fields into words for the packet.
  std::memcpy(words, &clouds, sizeof words);
  // The layer after the stream's steps: the new document, then event 38 of the width when given.
  const auto play = [&](std::optional<int16_t> width, int32_t run) {
    StreamBuilder s;
    s.Start(40, 30);
    if (width.has_value()) {
      SLayerValue6Packet p{};
      p.layer = 0;
      p.value = *width;
      for (int32_t i = 0; i < 6; ++i) p.p[i] = words[i];
      s.Record(kPcFilter6, 38, p);
    }
    s.Add(kPcPaper, kPaperEndMarker);
    HeadlessPlaybackWindow b;
    CPlayer player(b.Paper(), &b);
    EXPECT_TRUE(LoadStreamBytes(b.Paper(), s.bytes));
    EXPECT_EQ(player.startLoaded(), kStartPlayStarted);
    if (width.has_value()) {
      EXPECT_EQ(player.playStep(), kPlayStepPlayed);
    }
    EXPECT_EQ(player.playStep(), kPlayStepEnded);
    if (run >= -1) {
      EXPECT_TRUE(RunLegacyCloudsRock(b.Paper(), b.Paper().GetFlowImage(), 0, run, clouds));
    }
    return LayerPixels(b.Paper(), 0);
  };
  // The document as created, with no filter at all.
  const std::vector<uint32_t> blank = play(std::nullopt, -2);
  for (const int16_t width : {-1, 0, 9, 60}) {
    SCOPED_TRACE(width);
    const std::vector<uint32_t> replayed = play(width, -2);
    EXPECT_NE(replayed, blank);
    // Replaying width w must equal running the runner with width w on a freshly created document.
    EXPECT_EQ(replayed, play(std::nullopt, width));
  }
  // Two widths must give different pixels, so the value field does take part.
  EXPECT_NE(play(9, -2), play(60, -2));
}

// ---- The recording written by tests/data/chunk_files.py

// A seeded painting with a selection, a moved and an alpha-protected layer, then one packet of
// every older filter id, written by the independent writer: played to its kept checksum.
TEST_F(OlderFiltersTest, PythonWrittenRecordingOfEveryOlderFilterPlaysToItsChecksum) {
  const std::string path = std::string(TF_TEST_DATA_DIR) + "/py_filters_older.te4";
  // The checksum kept for the final document; only equality with it is tested.
  constexpr uint64_t kKeptChecksum = 0x16cecc791adedc8dull;
  constexpr int32_t kFilterPackets = 22;
  HeadlessPlaybackWindow b;
  CPlayer player(b.Paper(), &b);
  ASSERT_EQ(player.startPlay(path), kStartPlayStarted);
  std::vector<uint64_t> after{FingerprintChecksum(b.Paper())};
  uint8_t r = kPlayStepPlayed;
  // Stops after 100 checksums, so a stream that never ends cannot loop forever.
  while (r == kPlayStepPlayed && after.size() < 100) {
    r = player.playStep();
    after.push_back(FingerprintChecksum(b.Paper()));
  }
  EXPECT_EQ(r, kPlayStepEnded) << "step " << after.size() - 1;
  // The painting: two layers, the upper one moved and protecting its alpha.
  ASSERT_EQ(b.Paper().Layers().Count(), 2);
  EXPECT_EQ(b.Paper().GetLayer(1)->alphaProtect, 1);
  const CLayerData& moved = *b.Paper().GetLayer(1);
  EXPECT_TRUE(moved.offsetX != 0 || moved.offsetY != 0);
  EXPECT_NE(moved.StoreWidth(), 48);
  // Every filter packet changed the document (the last step is the end marker).
  ASSERT_GT(after.size(), static_cast<size_t>(kFilterPackets + 1));
  // Checks the last 22 steps before the end marker: with 30 checksums, i runs from 7 to 28, and
  // each must differ from the checksum before it.
  for (size_t i = after.size() - 1 - kFilterPackets; i < after.size() - 1; ++i)
    EXPECT_NE(after[i], after[i - 1]) << "step " << i;
  EXPECT_EQ(after.back(), kKeptChecksum) << std::hex << after.back();
}

}  // namespace
}  // namespace tf::test
