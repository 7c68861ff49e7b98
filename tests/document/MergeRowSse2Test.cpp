// The eight-pixel (SSE2), sixteen-pixel (AVX2) and thirty-two-pixel (AVX-512) forms of the normal-mode merge
// against the pixel routine, over
// every pair of alphas and a spread of opacities and colours, with rows whose lengths leave every tail, and over
// rows with runs of clear and opaque source pixels (which the row skips or copies) at every opacity, and
// over rows with runs of opaque destination pixels (where the AVX2 and AVX-512 bodies skip the division).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "document/BlendRows.h"
#include "platform/Processor.h"
#include "raster/PixelOps.h"
#include "support/TestRng.h"

namespace tf {
namespace {

// The bodies written by hand; each answers false where the build or the processor lacks it.
struct SBody {
  const char* name;
  bool (*run)(uint32_t* dest, const uint32_t* source, int32_t count, int32_t value);
};
const SBody kBodies[] = {{"SSE2", row_detail::PaintOverSourceAlphaRowSse2},
                         {"AVX2", row_detail::PaintOverSourceAlphaRowAvx2},
                         {"AVX-512", row_detail::PaintOverSourceAlphaRowAvx512}};

void Unavailable(const SBody& body) { std::printf("no %s body in this build or on this processor\n", body.name); }

void EveryAlphaPair(const SBody& body) {
  test::XorShiftRng rng(0x5eed);
  std::vector<uint32_t> dest(256), source(256), expected(256);
  for (uint32_t value : {0u, 1u, 2u, 77u, 128u, 200u, 254u, 255u, 256u + 17u}) {
    for (uint32_t da = 0; da < 256; ++da) {
      for (uint32_t i = 0; i < 256; ++i) {
        dest[i] = (da << 24) | (rng.Next() & 0x00FFFFFFu);
        source[i] = (i << 24) | (rng.Next() & 0x00FFFFFFu);
        if (i % 16 == 0) source[i] |= 0x00FFFFFFu;  // bytes at both ends
        if (i % 16 == 1) source[i] &= 0xFF000000u;
        expected[i] = dest[i];
        PixelPaintOverSourceAlpha(&expected[i], source[i], static_cast<int32_t>(value));
      }
      std::vector<uint32_t> out = dest;
      if (!body.run(out.data(), source.data(), 256, static_cast<int32_t>(value))) return Unavailable(body);
      for (uint32_t i = 0; i < 256; ++i)
        ASSERT_EQ(out[i], expected[i]) << std::hex << "dest " << dest[i] << " source " << source[i] << " value "
                                       << value;
    }
  }
  // Tails: every length up to 70 (two blocks of the widest body and every remainder) from an odd start.
  for (int32_t n = 0; n <= 70; ++n) {
    std::vector<uint32_t> out(dest.begin() + 3, dest.begin() + 3 + n), want = out;
    for (int32_t i = 0; i < n; ++i) PixelPaintOverSourceAlpha(&want[i], source[5 + i], 99);
    body.run(out.data(), source.data() + 5, n, 99);
    EXPECT_EQ(out, want) << n;
  }
}

TEST(MergeRowSse2, NormalMergeRowMatchesThePixelRoutineForEveryAlphaPair) {
  for (const SBody& body : kBodies) {
    SCOPED_TRACE(body.name);
    EveryAlphaPair(body);
  }
}

// Runs of clear and opaque source pixels of every length and start, between partly covered
// ones, over destinations of every kind; every opacity (the low byte only counts).
void RunsOfClearAndOpaqueSource(const SBody& body) {
  test::XorShiftRng rng(0xC1EA5);
  constexpr int32_t kLength = 203;
  std::vector<uint32_t> dest(kLength), source(kLength);
  // Source alpha of a run: clear, opaque, or random.
  const uint32_t kRunAlpha[] = {0u, 255u, 0x100u};
  for (int32_t row = 0; row < 48; ++row) {
    int32_t i = 0;
    while (i < kLength) {
      const uint32_t kind = kRunAlpha[rng.Next() % 3];
      // Every other row has runs long enough for whole blocks of the widest body.
      const int32_t run = 1 + static_cast<int32_t>(rng.Next() % (row % 2 == 0 ? 24 : 72));
      for (int32_t k = 0; k < run && i < kLength; ++k, ++i) {
        const uint32_t a = kind == 0x100u ? (rng.Next() & 0xFFu) : kind;
        source[i] = (a << 24) | (rng.Next() & 0x00FFFFFFu);
        const uint32_t pick = rng.Next() % 3;  // destination clear, opaque or partly covered
        const uint32_t d = pick == 0 ? 0u : (pick == 1 ? 255u : (rng.Next() & 0xFFu));
        dest[i] = (d << 24) | (rng.Next() & 0x00FFFFFFu);
      }
    }
    for (uint32_t value = 0; value < 256 + 2; ++value) {
      const int32_t v = static_cast<int32_t>(value == 256 ? 0x1FFu : (value == 257 ? 0x100u : value));
      const int32_t start = row % 9;  // every alignment of the eight-pixel steps
      std::vector<uint32_t> want(dest.begin() + start, dest.end()), out = want;
      const int32_t n = kLength - start;
      for (int32_t k = 0; k < n; ++k) PixelPaintOverSourceAlpha(&want[k], source[start + k], v);
      if (!body.run(out.data(), source.data() + start, n, v)) return Unavailable(body);
      ASSERT_EQ(out, want) << "row " << row << " value " << v;
    }
  }
}

TEST(MergeRowSse2, NormalMergeRowMatchesThePixelRoutineOverRunsOfClearAndOpaqueSource) {
  for (const SBody& body : kBodies) {
    SCOPED_TRACE(body.name);
    RunsOfClearAndOpaqueSource(body);
  }
}


// Runs of opaque destination pixels of every length and start (the sixteen- and thirty-two-pixel
// bodies take a block whose destination is all opaque without the division), between clear and partly covered
// ones, under source pixels of every kind, at a spread of opacities, from every alignment, with
// lengths that leave every tail.
void RunsOfOpaqueDestination(const SBody& body) {
  test::XorShiftRng rng(0x0BA0E);
  constexpr int32_t kLength = 181;
  std::vector<uint32_t> dest(kLength), source(kLength);
  for (int32_t row = 0; row < 96; ++row) {
    int32_t i = 0;
    while (i < kLength) {
      // Most runs opaque, long enough to cover whole blocks; the others clear or partly covered.
      const uint32_t pick = rng.Next() % 4;
      const int32_t run = 1 + static_cast<int32_t>(rng.Next() % (pick == 0 ? 4 : 40));
      for (int32_t k = 0; k < run && i < kLength; ++k, ++i) {
        const uint32_t d = pick == 0 ? (rng.Next() % 2 == 0 ? 0u : rng.Next() & 0xFFu) : 255u;
        dest[i] = (d << 24) | (rng.Next() & 0x00FFFFFFu);
        const uint32_t s = rng.Next() % 4;  // source clear, opaque or partly covered
        const uint32_t a = s == 0 ? 0u : (s == 1 ? 255u : (rng.Next() & 0xFFu));
        source[i] = (a << 24) | (rng.Next() & 0x00FFFFFFu);
      }
    }
    for (int32_t v : {1, 2, 64, 127, 128, 129, 200, 254, 255, 0x1FF}) {
      const int32_t start = row % 17;
      const int32_t n = kLength - start - (row / 17) % 16;
      std::vector<uint32_t> want(dest.begin() + start, dest.begin() + start + n), out = want;
      for (int32_t k = 0; k < n; ++k) PixelPaintOverSourceAlpha(&want[k], source[start + k], v);
      if (!body.run(out.data(), source.data() + start, n, v)) return Unavailable(body);
      ASSERT_EQ(out, want) << "row " << row << " value " << v;
    }
  }
}

TEST(MergeRowSse2, NormalMergeRowMatchesThePixelRoutineOverRunsOfOpaqueDestination) {
  for (const SBody& body : kBodies) {
    SCOPED_TRACE(body.name);
    RunsOfOpaqueDestination(body);
  }
}

// The baseline loop and the bodies give the same bytes through the row routine the blend table
// holds, whichever the processor takes (the widest body, AVX2 alone, the baseline).
TEST(MergeRowSse2, NormalMergeRowIsTheSameWithTheBaselineAndTheAvx2Builds) {
  test::XorShiftRng rng(0xBA5E);
  constexpr int32_t kLength = 1000;
  std::vector<uint32_t> dest(kLength), source(kLength);
  for (int32_t i = 0; i < kLength; ++i) {
    const uint32_t pick = (static_cast<uint32_t>(i) / 37u) % 3u;  // runs of opaque, clear, mixed
    const uint32_t d = pick == 0 ? 255u : (pick == 1 ? 0u : rng.Next() & 0xFFu);
    dest[i] = (d << 24) | (rng.Next() & 0x00FFFFFFu);
    source[i] = rng.Next();
  }
  for (int32_t v : {255, 128, 3}) {
    std::vector<uint32_t> want = dest, fast = dest, avx2 = dest, baseline = dest;
    for (int32_t k = 0; k < kLength; ++k) PixelPaintOverSourceAlpha(&want[k], source[k], v);
    EXPECT_EQ(row_detail::UseAvx512Rows(), row_detail::ProcessorHasAvx512Rows());
    PixelRow<&PixelPaintOverSourceAlpha>(fast.data(), source.data(), kLength - 3, v);
    // Each switch is seen to take effect first: the body the rows then choose is the one it names
    // (a switch that stopped working would leave the AVX2 bodies untried where AVX-512 runs).
    row_detail::LimitRowsToAvx2(true);
    EXPECT_FALSE(row_detail::UseAvx512Rows());
    EXPECT_EQ(row_detail::UseAvx2Rows(), TF_ROWS_AVX2 != 0 && ProcessorHasAvx2());
    PixelRow<&PixelPaintOverSourceAlpha>(avx2.data(), source.data(), kLength - 3, v);
    row_detail::LimitRowsToAvx2(false);
    row_detail::ForceBaselineRows(true);
    EXPECT_FALSE(row_detail::UseAvx2Rows());
    EXPECT_FALSE(row_detail::UseAvx512Rows());
    PixelRow<&PixelPaintOverSourceAlpha>(baseline.data(), source.data(), kLength - 3, v);
    row_detail::ForceBaselineRows(false);
    for (int32_t k = kLength - 3; k < kLength; ++k) want[k] = dest[k];
    EXPECT_EQ(fast, want) << v;
    EXPECT_EQ(avx2, want) << v;
    EXPECT_EQ(baseline, want) << v;
  }
}

}  // namespace
}  // namespace tf
