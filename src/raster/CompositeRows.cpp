// Row forms of the descriptor composite and the rectangle loops that call them.
#include "raster/CompositeRows.h"

#include <cstring>

#include "platform/Processor.h"
#include "raster/PixelLanes.h"
#include "raster/PixelOps.h"

namespace tf {

namespace {

// Pixels per run. The scalar run's scratch arrays hold this many, and CompositeColorRow hands rows
// over in pieces of this size so its colour buffer is never read past its end.
constexpr int32_t kRun = 64;  // pixels per pass of a descriptor composite

#if !defined(__SSE2__)
// (byte*255) div out, clamped to a byte, as CompositePixel computes it (out >= 1).
inline uint32_t Unweight(uint32_t byte, uint32_t out) {
  // Brings a weighted channel back over the combined alpha: with 96 and out 192, 96 * 255 / 192 =
  // 127.5 floors to 127. The clamp holds a channel larger than out to 255.
  const uint32_t c = pixel_detail::DivFloor(byte * 255u, out);
  return c > 255 ? 255u : c;
}

// One run, pixel by pixel where a step has no vector form: e, a and the start of the
// accumulator per pixel; the destination routine; the source routine; then alpha and colour.
void CompositeRunScalar(uint32_t* dest, const uint32_t* source, int32_t n, uint32_t opacity,
                        const SCompositeRowOps& ops) {
  // Scratch for at most kRun pixels, so n must not exceed kRun; the scalar CompositeAlong splits
  // rows to keep to it.
  uint32_t e[kRun], a[kRun], acc[kRun];
  const bool fromSource = (ops.flags & kCompositeStartFromSource) != 0;
  for (int32_t i = 0; i < n; ++i) {
    // e is the source alpha scaled by the clamped opacity, and a is the destination's; they weight
    // the two routines below.
    e[i] = MulDiv255(source[i] >> 24, opacity);
    a[i] = dest[i] >> 24;
    acc[i] = fromSource ? source[i] : ops.startColor;
  }
  // Destination first, then source: both write into the same accumulator, so swapping them changes
  // the result for routines whose order matters.
  ops.destination(acc, dest, a, n);
  ops.source(acc, source, e, n);
  const bool skipZero = (ops.flags & kCompositeSkipZeroAlpha) != 0;
  for (int32_t i = 0; i < n; ++i) {
    // With the flag, a pixel whose scaled source alpha is 0 is left exactly as it was, colour and
    // alpha.
    if (skipZero && e[i] == 0) continue;
    // Combined alpha a + e - a*e/255: for a = e = 128, 128 * 128 / 255 is 64.25, so out is 192.
    const uint32_t out = a[i] + e[i] - MulDiv255(a[i], e[i]);
    // A fully transparent result keeps the destination's colour bytes under a zero alpha, so
    // Unweight is only reached with out of at least 1.
    uint32_t result = dest[i] & 0x00FFFFFFu;
    if (out != 0) {
      const uint32_t v = acc[i];
      result = (out << 24) | (Unweight((v >> 16) & 0xFFu, out) << 16) | (Unweight((v >> 8) & 0xFFu, out) << 8) |
               Unweight(v & 0xFFu, out);
    }
    dest[i] = result;
  }
}
#endif

#if defined(__SSE2__)
// The runs built for SSE2 (the x86-64 baseline), eight pixels a step.
namespace sse2 {
using I = __m128i;
using F = __m128;
using lanes::Div255;
using lanes::Join;
using lanes::SPlanes;
using lanes::Split;
constexpr int32_t kStep = 8;
constexpr int kAllBits = 0xFFFF;
// The included body is written with TF_V and TF_SI names, and these macros turn them into SSE2
// intrinsics, so the one body builds once per instruction set.
#define TF_V(op) _mm_##op
#define TF_SI(op) _mm_##op##_si128
#define TF_RUN_ATTR
#include "raster/CompositeRunBody.inl"
#undef TF_V
#undef TF_SI
#undef TF_RUN_ATTR
}  // namespace sse2
#endif

#if defined(__SSE2__) && TF_LANES_AVX2
// The same runs built for AVX2, sixteen pixels a step, taken when the processor has it.
namespace avx2 {
using I = __m256i;
using F = __m256;
using lanes256::Div255;
using lanes256::Join;
using lanes256::SPlanes;
using lanes256::Split;
constexpr int32_t kStep = 16;
constexpr int kAllBits = -1;
#define TF_V(op) _mm256_##op
#define TF_SI(op) _mm256_##op##_si256
// The run functions of this namespace carry TF_TARGET_AVX2 and are reached only after
// UseAvx2Composite's check.
#define TF_RUN_ATTR TF_TARGET_AVX2
#include "raster/CompositeRunBody.inl"
#undef TF_V
#undef TF_SI
#undef TF_RUN_ATTR
}  // namespace avx2

// Set only through ForceBaselineCompositeRows and read on every CompositeAlong call, so a change
// takes effect on the next row.
bool gForceBaselineComposite = false;

bool UseAvx2Composite() {
  return ProcessorHasAvx2() && !gForceBaselineComposite;
}
#endif

// CompositePixel over a row.
void CompositeAlong(uint32_t* dest, const uint32_t* source, int32_t count, int32_t opacity,
                    const SCompositeRowOps& ops) {
  // Held to 0..255 as CompositePixel holds it.
  const uint32_t o = opacity < 0 ? 0u : (opacity > 255 ? 255u : static_cast<uint32_t>(opacity));
#if defined(__SSE2__) && TF_LANES_AVX2
  if (UseAvx2Composite()) return avx2::CompositeAlong(dest, source, count, o, ops);
#endif
#if defined(__SSE2__)
  sse2::CompositeAlong(dest, source, count, o, ops);
#else
  // Without SSE2 the row goes through the scalar run in pieces of at most kRun pixels.
  for (int32_t done = 0; done < count; done += kRun) {
    const int32_t n = count - done < kRun ? count - done : kRun;
    CompositeRunScalar(dest + done, source + done, n, o, ops);
  }
#endif
}

}  // namespace

void BlendColorWeightedRow(uint32_t* acc, const uint32_t* colour, const uint32_t* weight, int32_t count) {
  for (int32_t i = 0; i < count; ++i) BlendColor(acc + i, colour[i], static_cast<int32_t>(weight[i]));
}

// A row form carried by the descriptor wins; otherwise only BlendColor, recognised by its address,
// gets one. rows is filled even when false is returned.
bool CompositeRowOpsOf(const SCompositeOps& ops, SCompositeRowOps& rows) {
  auto rowFormOf = [](PixelOp op, WeightedRowOp carried) -> WeightedRowOp {
    if (carried != nullptr) return carried;
    return op == &BlendColor ? &BlendColorWeightedRow : nullptr;
  };
  rows.startColor = ops.startColor;
  rows.flags = ops.flags;
  rows.destination = rowFormOf(ops.destination, ops.destinationRows);
  rows.source = rowFormOf(ops.source, ops.sourceRows);
  return ops.destination != nullptr && ops.source != nullptr && rows.destination != nullptr &&
         rows.source != nullptr;
}

void CompositeRow(uint32_t* dest, const uint32_t* source, int32_t count, int32_t opacity,
                  const SCompositeRowOps& ops) {
  CompositeAlong(dest, source, count, opacity, ops);
}

void CompositeColorRow(uint32_t* dest, uint32_t colour, int32_t count, int32_t opacity,
                       const SCompositeRowOps& ops) {
  uint32_t colours[kRun];
  // Filled once for the whole call; each piece of at most kRun pixels reads from its start.
  for (uint32_t& c : colours) c = colour;
  for (int32_t done = 0; done < count; done += kRun) {
    const int32_t n = count - done < kRun ? count - done : kRun;
    CompositeAlong(dest + done, colours, n, opacity, ops);
  }
}

void ForceBaselineCompositeRows(bool force) {
#if defined(__SSE2__) && TF_LANES_AVX2
  // Without an AVX2 build there is only the baseline path, and the call does nothing.
  gForceBaselineComposite = force;
#else
  (void)force;
#endif
}

void ScaleAlphaRow(uint32_t* row, int32_t count, int32_t scale) {
  // Only the low byte of scale counts, so 256 behaves as 0 and -1 as 255. Colour bytes are left
  // untouched.
  const uint32_t s = static_cast<uint32_t>(scale) & 0xFFu;
  if (s == 255) return;
  for (int32_t i = 0; i < count; ++i) {
    const uint32_t p = row[i];
    row[i] = (p & 0x00FFFFFFu) | (MulDiv255(p >> 24, s) << 24);
  }
}

bool CompositeRowsFrom(TMTC& dest, const TMTC& source, TPoint& destPoint, SRectWH& sourceRect, int32_t alphaScale,
                       int32_t opacity, const SCompositeRowOps& ops) {
  // Zero opacity or a missing routine returns false before anything is clipped, so destPoint and
  // sourceRect stay as given.
  if (opacity == 0 || ops.destination == nullptr || ops.source == nullptr) return false;
  return ScaledRowsFrom(
      dest, source, destPoint, sourceRect, alphaScale,
      [&](uint32_t* d, const uint32_t* s, int32_t count) { CompositeRow(d, s, count, opacity, ops); });
}

bool CompositeColorRows(TMTC& image, SRectWH& rect, uint32_t colour, int32_t alphaScale, int32_t opacity,
                        const SCompositeRowOps& ops) {
  if (opacity == 0 || ops.destination == nullptr || ops.source == nullptr) return false;
  return ScaledColorRows(image, rect, alphaScale, [&](uint32_t* row, int32_t count) {
    CompositeColorRow(row, colour, count, opacity, ops);
  });
}

}  // namespace tf
