// The AVX2 and AVX-512 forms of PixelBlendSourceAlpha over a row, from pixels and from one colour (a layer
// drawn into an opaque picture) against the pixel routine: every source alpha under every destination alpha,
// opacities past a byte and negative ones (the weight is worked in 32-bit products as the pixel routine works
// it), colour bytes at both ends, rows whose lengths leave every tail, and blocks of weight 0 (left unwritten);
// and the row form the blend-mode table gives, in both builds of the row loops.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "document/BlendMode.h"
#include "document/BlendRows.h"
#include "raster/FlatImage.h"
#include "raster/PixelOps.h"
#include "support/TestImages.h"
#include "support/TestRng.h"

namespace tf {
namespace {

// The row body AVX-512 runs where the processor has it, and the AVX2 one limited to.
void CheckSourceAlphaRowAgainstThePixelRoutine() {
  test::XorShiftRng rng(0xB1E4D);
  std::vector<uint32_t> dest(256), source(256), expected(256);
  for (int32_t value : {0, 1, 2, 77, 128, 254, 255, 256, 256 + 17, 1000, 70000, -1, -255}) {
    for (uint32_t da = 0; da < 256; da += 3) {
      for (uint32_t i = 0; i < 256; ++i) {
        dest[i] = (da << 24) | (rng.Next() & 0x00FFFFFFu);
        source[i] = (i << 24) | (rng.Next() & 0x00FFFFFFu);
        if (i % 16 == 0) source[i] |= 0x00FFFFFFu;
        if (i % 16 == 1) source[i] &= 0xFF000000u;
        if (i % 16 == 2) dest[i] |= 0x00FFFFFFu;
        if (i % 16 == 3) dest[i] &= 0xFF000000u;
        expected[i] = dest[i];
        PixelBlendSourceAlpha(&expected[i], source[i], value);
      }
      std::vector<uint32_t> out = dest;
      if (!row_detail::BlendSourceAlphaRowAvx2(out.data(), source.data(), 256, value)) {
        std::printf("no AVX2 body in this build or on this processor\n");
        return;
      }
      for (uint32_t i = 0; i < 256; ++i)
        ASSERT_EQ(out[i], expected[i]) << std::hex << "dest " << dest[i] << " source " << source[i] << std::dec
                                       << " value " << value;
    }
  }
  // Tails from an odd start, and a row with runs of clear source pixels.
  for (int32_t n = 0; n <= 40; ++n) {
    std::vector<uint32_t> out(dest.begin() + 3, dest.begin() + 3 + n), want = out;
    std::vector<uint32_t> src(source.begin() + 5, source.begin() + 5 + n);
    for (int32_t i = 0; i < n; ++i)
      if ((i / 8) % 2 == 1) src[i] &= 0x00FFFFFFu;
    for (int32_t i = 0; i < n; ++i) PixelBlendSourceAlpha(&want[i], src[i], 99);
    row_detail::BlendSourceAlphaRowAvx2(out.data(), src.data(), n, 99);
    EXPECT_EQ(out, want) << n;
    // The same at full value, which takes each pixel's alpha as its weight.
    out.assign(dest.begin() + 3, dest.begin() + 3 + n);
    want = out;
    for (int32_t i = 0; i < n; ++i) PixelBlendSourceAlpha(&want[i], src[i], 255);
    row_detail::BlendSourceAlphaRowAvx2(out.data(), src.data(), n, 255);
    EXPECT_EQ(out, want) << n;
  }
}

TEST(BlendSourceAlphaRow, Avx2RowMatchesThePixelRoutine) {
  for (const bool limit : {false, true}) {
    SCOPED_TRACE(limit ? "AVX2 body" : "widest body");
    row_detail::LimitRowsToAvx2(limit);
    CheckSourceAlphaRowAgainstThePixelRoutine();
    row_detail::LimitRowsToAvx2(false);
  }
}

TEST(BlendSourceAlphaRow, Avx2ColourRowMatchesThePixelRoutine) {
  test::XorShiftRng rng(0xC0104);
  std::vector<uint32_t> dest(67);
  for (int32_t value : {0, 1, 128, 255, 256 + 17, 70000, -1}) {
    for (uint32_t alpha : {0u, 1u, 2u, 100u, 254u, 255u}) {
      for (uint32_t bytes : {0u, 0x00FFFFFFu, 0x00123456u}) {
        const uint32_t colour = (alpha << 24) | bytes;
        for (uint32_t& d : dest) d = rng.Next();
        dest[0] |= 0x00FFFFFFu;
        dest[1] &= 0xFF000000u;
        for (int32_t n : {0, 7, 8, 67}) {
          std::vector<uint32_t> out = dest, want = dest;
          if (!row_detail::BlendSourceAlphaColorRowAvx2(out.data(), colour, n, value)) {
            std::printf("no AVX2 body in this build or on this processor\n");
            return;
          }
          for (int32_t i = 0; i < n; ++i) PixelBlendSourceAlpha(&want[i], colour, value);
          ASSERT_EQ(out, want) << std::hex << colour << std::dec << " value " << value << " n " << n;
        }
      }
    }
  }
}

TEST(BlendSourceAlphaRow, TheNormalModesSourceAlphaRowGivesThePixelRoutinesBytesInBothBuilds) {
  InitCompositeTables();
  test::XorShiftRng rng(0x50A);
  const SLayerParam* normal = GetBlendModeEntry(kModeNormal);
  ASSERT_NE(normal, nullptr);
  constexpr int32_t kCount = 203;
  std::vector<uint32_t> dest(kCount), source(kCount);
  for (bool baseline : {false, true}) {
    row_detail::ForceBaselineRows(baseline);
    for (int32_t value : {255, 128, 3, 0}) {
      for (int32_t i = 0; i < kCount; ++i) {
        dest[i] = rng.Next() | 0xFF000000u;
        source[i] = rng.Next();
      }
      std::vector<uint32_t> rows = dest, pixels = dest;
      normal->sourceAlphaRows.pixels(rows.data(), source.data(), kCount, value);
      for (int32_t i = 0; i < kCount; ++i) normal->sourceAlpha(&pixels[i], source[i], value);
      ASSERT_EQ(rows, pixels) << baseline << " " << value;
      rows = dest;
      pixels = dest;
      normal->sourceAlphaRows.colour(rows.data(), source[3], kCount, value);
      for (int32_t i = 0; i < kCount; ++i) normal->sourceAlpha(&pixels[i], source[3], value);
      ASSERT_EQ(rows, pixels) << "colour " << baseline << " " << value;
      // The same rows of a picture into another, as the display takes a tile (the body chosen
      // once for all the rows), at an offset in both.
      TMTC from(kCount, 3), into(kCount + 5, 4), want(kCount + 5, 4);
      for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < kCount; ++x) *from.Pixel(x, y) = rng.Next();
      for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < kCount + 5; ++x) *into.Pixel(x, y) = rng.Next() | 0xFF000000u;
      CopyPixels32(want, into);
      const SRectWH part{1, 1, kCount - 4, 2};
      const bool drawn = CombineRowsToRaw(from, into, TPoint{4, 2}, part, value, normal->sourceAlphaRows.pixels);
      EXPECT_EQ(drawn, value != 0);
      if (value != 0)
        for (int32_t y = 0; y < part.height; ++y)
          for (int32_t x = 0; x < part.width; ++x)
            normal->sourceAlpha(want.Pixel(4 + x, 2 + y), from.GetPixel(1 + x, 1 + y), value);
      ASSERT_EQ(test::PixelsOf(into), test::PixelsOf(want)) << "picture " << baseline << " " << value;
    }
  }
  row_detail::ForceBaselineRows(false);
}

}  // namespace
}  // namespace tf
