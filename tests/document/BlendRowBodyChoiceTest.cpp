// The row switches reach every body the blend chooses: for the normal merge, a normal layer's
// source-alpha rows from pixels and from one colour, and the body chosen once for a picture's
// rows, the body that ran (not only its bytes) is the widest the switches leave (every body the
// processor and TF_ROW_BODIES allow, none wider than AVX2 with LimitRowsToAvx2, the baseline
// with ForceBaselineRows), and its bytes are the pixel routine's.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <vector>

#include "document/BlendMode.h"
#include "document/BlendRows.h"
#include "platform/Processor.h"
#include "raster/FlatImage.h"
#include "raster/PixelLanes.h"
#include "raster/PixelOps.h"
#include "support/TestImages.h"
#include "support/TestRng.h"

namespace tf {
namespace row_detail {
static void PrintTo(HandBody b, std::ostream* os) {
  const char* names[] = {"the compiler's loop", "SSE2", "AVX2", "AVX-512"};
  *os << names[static_cast<int>(b)];
}
}  // namespace row_detail

namespace {

using row_detail::HandBody;

enum class Switch { kWidest, kAvx2, kBaseline };

const char* NameOf(Switch s) {
  return s == Switch::kWidest ? "widest" : (s == Switch::kAvx2 ? "limited to AVX2" : "baseline");
}

// Sets the switches, and checks that they took effect.
void SetSwitch(Switch s) {
  row_detail::LimitRowsToAvx2(s == Switch::kAvx2);
  row_detail::ForceBaselineRows(s == Switch::kBaseline);
  EXPECT_EQ(row_detail::UseAvx2Rows(), s != Switch::kBaseline && TF_ROWS_AVX2 != 0 && ProcessorHasAvx2());
  EXPECT_EQ(row_detail::UseAvx512Rows(), s == Switch::kWidest && row_detail::ProcessorHasAvx512Rows());
}

struct ResetSwitches {
  ~ResetSwitches() {
    row_detail::LimitRowsToAvx2(false);
    row_detail::ForceBaselineRows(false);
  }
};

// The widest hand-written body a switch leaves to a routine that has bodies up to widest.
HandBody Expected(Switch s, HandBody widest, HandBody fallback) {
  const bool avx2 = s != Switch::kBaseline && TF_ROWS_AVX2 != 0 && TF_LANES_AVX2 != 0 && ProcessorHasAvx2();
  const bool avx512 = avx2 && s == Switch::kWidest && row_detail::ProcessorHasAvx512Rows();
  if (avx512 && widest == HandBody::kAvx512) return HandBody::kAvx512;
  if (avx2) return HandBody::kAvx2;
  return fallback;
}

TEST(BlendRowBodyChoice, EverySwitchReachesEveryBodyTheBlendChooses) {
  InitCompositeTables();
  ResetSwitches reset;
  const SLayerParam* normal = GetBlendModeEntry(kModeNormal);
  ASSERT_NE(normal, nullptr);
  const SRowOps& merge = GetMergeRoutine(kModeNormal).rows;
  ASSERT_EQ(merge.pixels, &PixelRow<&PixelPaintOverSourceAlpha>);
  ASSERT_EQ(normal->sourceAlphaRows.pixels, &PixelRow<&PixelBlendSourceAlpha>);
#if defined(__SSE2__)
  const HandBody mergeFallback = HandBody::kSse2;
#else
  const HandBody mergeFallback = HandBody::kNone;
#endif
  test::XorShiftRng rng(0xB0D1E5);
  // A row long enough for every body's blocks and a tail.
  constexpr int32_t kCount = 77;
  std::vector<uint32_t> dest(kCount), source(kCount);
  for (const Switch s : {Switch::kWidest, Switch::kAvx2, Switch::kBaseline, Switch::kWidest}) {
    SCOPED_TRACE(NameOf(s));
    SetSwitch(s);
    for (const int32_t value : {255, 100}) {
      SCOPED_TRACE(value);
      for (int32_t i = 0; i < kCount; ++i) {
        dest[i] = rng.Next() | (i % 3 == 0 ? 0xFF000000u : 0u);
        source[i] = rng.Next();
      }
      // Each routine: the body that ran, and its bytes against the pixel routine.
      const auto check = [&](const char* what, HandBody want, auto run, PixelOp pixel, bool oneColour) {
        SCOPED_TRACE(what);
        std::vector<uint32_t> rows = dest, pixels = dest;
        row_detail::ClearHandBodyRan();
        run(rows.data());
        EXPECT_EQ(row_detail::LastHandBodyRan(), want);
        for (int32_t i = 0; i < kCount; ++i) pixel(&pixels[i], oneColour ? source[5] : source[i], value);
        EXPECT_EQ(rows, pixels);
      };
      check("the normal merge", Expected(s, HandBody::kAvx512, mergeFallback),
            [&](uint32_t* d) { merge.pixels(d, source.data(), kCount, value); }, &PixelPaintOverSourceAlpha, false);
      check("the source-alpha rows", Expected(s, HandBody::kAvx512, HandBody::kNone),
            [&](uint32_t* d) { normal->sourceAlphaRows.pixels(d, source.data(), kCount, value); },
            &PixelBlendSourceAlpha, false);
      check("the source-alpha colour rows", Expected(s, HandBody::kAvx2, HandBody::kNone),
            [&](uint32_t* d) { normal->sourceAlphaRows.colour(d, source[5] | 0x80000000u, kCount, value); },
            [](uint32_t* p, uint32_t c, int32_t v) { PixelBlendSourceAlpha(p, c | 0x80000000u, v); }, true);
      check("the body chosen once for many rows", Expected(s, HandBody::kAvx512, HandBody::kNone),
            [&](uint32_t* d) {
              row_detail::RowBodyFor(normal->sourceAlphaRows.pixels, value)(d, source.data(), kCount, value);
            },
            &PixelBlendSourceAlpha, false);
      // A picture's rows into another, as the display draws a layer's tile.
      TMTC from(kCount, 2), into(kCount, 2), want(kCount, 2);
      for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < kCount; ++x) {
          *from.Pixel(x, y) = rng.Next();
          *into.Pixel(x, y) = rng.Next() | 0xFF000000u;
          *want.Pixel(x, y) = into.GetPixel(x, y);
          PixelBlendSourceAlpha(want.Pixel(x, y), from.GetPixel(x, y), value);
        }
      row_detail::ClearHandBodyRan();
      ASSERT_TRUE(CombineRowsToRaw(from, into, TPoint{0, 0}, SRectWH{0, 0, kCount, 2}, value,
                                   normal->sourceAlphaRows.pixels));
      EXPECT_EQ(row_detail::LastHandBodyRan(), Expected(s, HandBody::kAvx512, HandBody::kNone)) << "a picture's rows";
      EXPECT_EQ(test::PixelsOf(into), test::PixelsOf(want)) << "a picture's rows";
    }
  }
}

}  // namespace
}  // namespace tf
