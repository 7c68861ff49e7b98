/*
 * Measures colour distances from a seed colour over chunks of 32-bit pixels, and runs the seed
 * fill that writes a coverage channel. Each public SeedFill* routine checks gWideDistances and
 * picks either an AVX2 path or a portable loop; both give the same values, and the masks hold one
 * bit per pixel for up to 64 pixels. CSeedFillCore::Fill sets the threshold, builds the coverage
 * table, resets the point stack, asks BeginFill for the seed colour, then scans and finishes.
 * CSeedFillOn supplies the distance and span writing for a pixel source, and CSeedFillAlphaOf
 * makes the seed colour and distances depend on alpha.
 */
#include "paint/SeedFill.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "platform/Processor.h"
#include "raster/ChannelShapes.h"
#include "raster/ColorMath.h"
#include "raster/Composite.h"

namespace tf {

// The tolerance is clamped to 0..32767 and the threshold is 2t², so 10 gives 200. The top value,
// 32767, gives 2,147,352,578, which is still below 2^31 as the signed comparisons below require.
uint32_t ToleranceToThreshold(int32_t tolerance) {
  const int64_t t = std::clamp<int64_t>(tolerance, 0, 32767);
  return static_cast<uint32_t>(2 * t * t);
}

// ---------------------------------------------------------------------------------------------
// Distances of a chunk of pixels

namespace {

// The three colour differences squared and summed (ColorDistanceSq).
inline uint32_t SquaredDifference(uint32_t a, uint32_t b) {
  // The largest sum is 3·255² = 195075, so the int32 arithmetic cannot overflow.
  const int32_t d0 = static_cast<int32_t>(a & 0xFFu) - static_cast<int32_t>(b & 0xFFu);
  const int32_t d1 = static_cast<int32_t>((a >> 8) & 0xFFu) - static_cast<int32_t>((b >> 8) & 0xFFu);
  const int32_t d2 = static_cast<int32_t>((a >> 16) & 0xFFu) - static_cast<int32_t>((b >> 16) & 0xFFu);
  return static_cast<uint32_t>(d0 * d0 + d1 * d1 + d2 * d2);
}

// One channel of BlendColor of the colour over the background byte: (c*a + p*(255-a)) div 255
// by the same exact steps.
inline uint32_t OverChannel(uint32_t c, uint32_t p, uint32_t a) {
  const uint32_t x = c * a + p * (255u - a);
  // For x up to 255·255 this equals x div 255 exactly. For example c=255, a=255, p=0 gives
  // x=65025, and (65025+1+254)>>8 = 255.
  return (x + 1u + (x >> 8)) >> 8;
}

// The loops without branches, so that they vectorise; the selects give the same values as the
// pixel routines' branches.
template <int Build>
inline void PlainDistancesLoop(uint32_t seed, const uint32_t* pixels, uint32_t* out, int32_t n) {
  for (int32_t i = 0; i < n; ++i) out[i] = SquaredDifference(seed, pixels[i]);
}

template <int Build>
inline void AlphaDistancesLoop(uint32_t seed, uint32_t background, bool transparentSeed, const uint32_t* pixels,
                               uint32_t* out, int32_t n) {
  if (transparentSeed) {
    for (int32_t i = 0; i < n; ++i) {
      const uint32_t a = pixels[i] >> 24;
      // 2a² against the threshold 2t² holds exactly when a ≤ t, so a transparent seed takes pixels
      // whose alpha is within the tolerance.
      out[i] = a * a * 2;
    }
    return;
  }
  // A chunk of opaque pixels (the common case) is measured as they are.
  uint32_t opaque = 0xFF000000u;
  // The AND keeps 0xFF000000 only when every pixel's alpha is 255. An empty chunk also passes this
  // test.
  for (int32_t i = 0; i < n; ++i) opaque &= pixels[i];
  if (opaque == 0xFF000000u) return PlainDistancesLoop<Build>(seed, pixels, out, n);
  const uint32_t b0 = background & 0xFFu, b1 = (background >> 8) & 0xFFu, b2 = (background >> 16) & 0xFFu;
  const int32_t s0 = static_cast<int32_t>(seed & 0xFFu), s1 = static_cast<int32_t>((seed >> 8) & 0xFFu),
                s2 = static_cast<int32_t>((seed >> 16) & 0xFFu);
  for (int32_t i = 0; i < n; ++i) {
    const uint32_t p = pixels[i];
    const uint32_t a = p >> 24;
    const uint32_t c0 = p & 0xFFu, c1 = (p >> 8) & 0xFFu, c2 = (p >> 16) & 0xFFu;
    // Opaque: the pixel itself; clear: the transparent distance; else shown over the background.
    const uint32_t o0 = a == 255 ? c0 : OverChannel(c0, b0, a);
    const uint32_t o1 = a == 255 ? c1 : OverChannel(c1, b1, a);
    const uint32_t o2 = a == 255 ? c2 : OverChannel(c2, b2, a);
    const int32_t d0 = static_cast<int32_t>(o0) - s0, d1 = static_cast<int32_t>(o1) - s1,
                  d2 = static_cast<int32_t>(o2) - s2;
    const uint32_t d = static_cast<uint32_t>(d0 * d0 + d1 * d1 + d2 * d2);
    // A fully clear pixel gets the fixed transparent distance whatever its colour bytes hold.
    out[i] = a == 0 ? kSeedFillTransparentDistance : d;
  }
}

// Bit i where distances[i] <= threshold (n <= 64).
inline uint64_t WithinBits(const uint32_t* distances, int32_t n, uint32_t threshold) {
  // A threshold of 2^31 or more accepts every pixel. Shifting by 64 is undefined, so n ≥ 64 is
  // answered directly; n=5 gives 0x1F.
  if (threshold >= 0x80000000u) return n >= 64 ? ~uint64_t{0} : (uint64_t{1} << n) - 1;  // every distance
  uint64_t bits = 0;
  int32_t i = 0;
#if defined(__SSE2__)
  // d <= t as not (d > t), signed: both lie below 2^31.
  const __m128i limit = _mm_set1_epi32(static_cast<int32_t>(threshold));
  for (; i + 8 <= n; i += 8) {
    const __m128i d0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(distances + i));
    const __m128i d1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(distances + i + 4));
    // Two saturating packs keep each comparison's 0 or -1. The low eight byte-mask bits are then
    // one bit per distance, in order, and they are inverted to mark the distances within the
    // threshold.
    const __m128i over = _mm_packs_epi32(_mm_cmpgt_epi32(d0, limit), _mm_cmpgt_epi32(d1, limit));
    const uint32_t mask = static_cast<uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(over, over))) & 0xFFu;
    bits |= uint64_t{~mask & 0xFFu} << i;
  }
#endif
  for (; i < n; ++i) bits |= uint64_t{distances[i] <= threshold} << i;
  return bits;
}

template <int Build>
inline uint64_t PlainWithinLoop(uint32_t seed, const uint32_t* pixels, int32_t n, uint32_t threshold) {
  // The buffer holds kSeedFillChunk distances, so n must not exceed it.
  uint32_t d[kSeedFillChunk];
  PlainDistancesLoop<Build>(seed, pixels, d, n);
  return WithinBits(d, n, threshold);
}

template <int Build>
inline uint64_t AlphaWithinLoop(uint32_t seed, uint32_t background, bool transparentSeed, const uint32_t* pixels,
                                int32_t n, uint32_t threshold) {
  uint32_t d[kSeedFillChunk];
  AlphaDistancesLoop<Build>(seed, background, transparentSeed, pixels, d, n);
  return WithinBits(d, n, threshold);
}

#if defined(__x86_64__) && defined(__GNUC__)
// Eight pixels' plain distances and their comparison in registers: the colour bytes widened to
// 16 bits, less the seed's, squared and summed in pairs (madd) and the pairs added (hadd), which
// keeps the pixels in order; d <= t as not (d > t), signed, both below 2^31. Opaque only (when
// asked): bit 8 set in the answer when some pixel is not.
template <bool OpaqueOnly>
__attribute__((target("avx2"))) inline uint32_t WithinEightAvx2(const uint32_t* pixels, __m256i seed16,
                                                                __m256i limit) {
  const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pixels));
  if constexpr (OpaqueOnly) {
    const __m256i alpha = _mm256_set1_epi32(static_cast<int32_t>(0xFF000000u));
    // Any pixel whose alpha is not 255 makes the answer 0x100. Callers detect this as a value
    // above 0xFF and measure those eight pixels again with the alpha loop.
    if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(_mm256_and_si256(v, alpha), alpha)) != -1) return 0x100;
  }
  const __m256i zero = _mm256_setzero_si256();
  // Masking off alpha makes its widened word 0. Seed16's fourth word is also 0, so the alpha
  // position adds nothing to the sum.
  const __m256i c = _mm256_and_si256(v, _mm256_set1_epi32(0x00FFFFFF));
  const __m256i lo = _mm256_sub_epi16(_mm256_unpacklo_epi8(c, zero), seed16);
  const __m256i hi = _mm256_sub_epi16(_mm256_unpackhi_epi8(c, zero), seed16);
  const __m256i d = _mm256_hadd_epi32(_mm256_madd_epi16(lo, lo), _mm256_madd_epi16(hi, hi));
  return ~static_cast<uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpgt_epi32(d, limit)))) & 0xFFu;
}
// Each 64-bit lane holds the seed's three bytes as 16-bit words and a zero fourth word, which
// matches one widened pixel.
__attribute__((target("avx2"))) inline __m256i Seed16(uint32_t seed) {
  return _mm256_set1_epi64x(static_cast<int64_t>(uint64_t{seed & 0xFFu} | (uint64_t{(seed >> 8) & 0xFFu} << 16) |
                                                 (uint64_t{(seed >> 16) & 0xFFu} << 32)));
}
__attribute__((target("avx2"))) uint64_t PlainWithinAvx2(uint32_t seed, const uint32_t* pixels, int32_t n,
                                                         uint32_t threshold) {
  // The signed comparison holds only below 2^31, so larger thresholds take the loop's all-pixels
  // answer.
  if (threshold >= 0x80000000u) return PlainWithinLoop<1>(seed, pixels, n, threshold);
  const __m256i seed16 = Seed16(seed);
  const __m256i limit = _mm256_set1_epi32(static_cast<int32_t>(threshold));
  uint64_t bits = 0;
  int32_t i = 0;
  for (; i + 8 <= n; i += 8) bits |= uint64_t{WithinEightAvx2<false>(pixels + i, seed16, limit)} << i;
  // The fewer than eight pixels that remain are measured by the loop and shifted into their place.
  if (i < n) bits |= PlainWithinLoop<1>(seed, pixels + i, n - i, threshold) << i;
  return bits;
}
__attribute__((target("avx2"))) uint64_t AlphaWithinAvx2(uint32_t seed, uint32_t background, bool transparentSeed,
                                                         const uint32_t* pixels, int32_t n, uint32_t threshold) {
  // A transparent seed compares alpha alone, which the eight-pixel colour path cannot do.
  if (transparentSeed || threshold >= 0x80000000u)
    return AlphaWithinLoop<1>(seed, background, transparentSeed, pixels, n, threshold);
  // Eight opaque pixels at a time are measured as they are; eight with a translucent one among
  // them, and the remainder, by the loop.
  const __m256i seed16 = Seed16(seed);
  const __m256i limit = _mm256_set1_epi32(static_cast<int32_t>(threshold));
  uint64_t bits = 0;
  int32_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t eight = WithinEightAvx2<true>(pixels + i, seed16, limit);
    if (eight > 0xFF) eight = AlphaWithinLoop<1>(seed, background, false, pixels + i, 8, threshold);
    bits |= eight << i;
  }
  if (i < n) bits |= AlphaWithinLoop<1>(seed, background, false, pixels + i, n - i, threshold) << i;
  return bits;
}
// These run the same loops in an AVX2-enabled function so they can be vectorised wider. The Build
// argument of 1 gives them an instantiation separate from the baseline one.
__attribute__((target("avx2"))) void PlainDistancesAvx2(uint32_t seed, const uint32_t* pixels, uint32_t* out,
                                                        int32_t n) {
  PlainDistancesLoop<1>(seed, pixels, out, n);
}
__attribute__((target("avx2"))) void AlphaDistancesAvx2(uint32_t seed, uint32_t background, bool transparentSeed,
                                                        const uint32_t* pixels, uint32_t* out, int32_t n) {
  AlphaDistancesLoop<1>(seed, background, transparentSeed, pixels, out, n);
}
// This is set once during static initialisation from the processor check, and
// SeedFillForceBaseline can change it later.
bool gWideDistances = ProcessorHasAvx2();
#endif

}  // namespace

void SeedFillForceBaseline(bool force) {
#if defined(__x86_64__) && defined(__GNUC__)
  // Forcing selects the portable loops. Releasing the force returns to AVX2 only when the
  // processor has it.
  gWideDistances = !force && ProcessorHasAvx2();
#else
  (void)force;
#endif
}

// Bit i is set where bytes[i] is zero (n ≤ 64). The SSE2 part tests sixteen bytes at a time and
// the loop handles the rest.
uint64_t SeedFillZeroBytes(const uint8_t* bytes, int32_t n) {
  uint64_t bits = 0;
  int32_t i = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  for (; i + 16 <= n; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
    bits |= uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, zero)))} << i;
  }
#endif
  for (; i < n; ++i) bits |= uint64_t{bytes[i] == 0} << i;
  return bits;
}

uint64_t SeedFillWithin(const uint32_t* distances, int32_t n, uint32_t threshold) {
  if (threshold >= 0x80000000u) return n >= 64 ? ~uint64_t{0} : (uint64_t{1} << n) - 1;  // every distance
  uint64_t bits = 0;
  int32_t i = 0;
#if defined(__SSE2__)
  // d <= t as not (d > t), signed: both lie below 2^31.
  const __m128i limit = _mm_set1_epi32(static_cast<int32_t>(threshold));
  // Four distances are compared per step, and the four sign bits are inverted to give the
  // within-threshold bits.
  for (; i + 4 <= n; i += 4) {
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(distances + i));
    const int over = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(d, limit)));
    bits |= uint64_t{static_cast<uint32_t>(~over & 15)} << i;
  }
#endif
  for (; i < n; ++i) bits |= uint64_t{distances[i] <= threshold} << i;
  return bits;
}

void SeedFillPlainDistances(uint32_t seed, const uint32_t* pixels, uint32_t* out, int32_t n) {
#if defined(__x86_64__) && defined(__GNUC__)
  if (gWideDistances) return PlainDistancesAvx2(seed, pixels, out, n);
#endif
  PlainDistancesLoop<0>(seed, pixels, out, n);
}

void SeedFillAlphaDistances(uint32_t seed, uint32_t background, bool transparentSeed, const uint32_t* pixels,
                            uint32_t* out, int32_t n) {
#if defined(__x86_64__) && defined(__GNUC__)
  if (gWideDistances) return AlphaDistancesAvx2(seed, background, transparentSeed, pixels, out, n);
#endif
  AlphaDistancesLoop<0>(seed, background, transparentSeed, pixels, out, n);
}

uint64_t SeedFillPlainWithin(uint32_t seed, const uint32_t* pixels, int32_t n, uint32_t threshold) {
#if defined(__x86_64__) && defined(__GNUC__)
  if (gWideDistances) return PlainWithinAvx2(seed, pixels, n, threshold);
#endif
  return PlainWithinLoop<0>(seed, pixels, n, threshold);
}

uint64_t SeedFillAlphaWithin(uint32_t seed, uint32_t background, bool transparentSeed, const uint32_t* pixels,
                             int32_t n, uint32_t threshold) {
#if defined(__x86_64__) && defined(__GNUC__)
  if (gWideDistances) return AlphaWithinAvx2(seed, background, transparentSeed, pixels, n, threshold);
#endif
  return AlphaWithinLoop<0>(seed, background, transparentSeed, pixels, n, threshold);
}

// ---------------------------------------------------------------------------------------------
// The core

CSeedFillCore::CSeedFillCore(int32_t capacity, const TRect& fillBounds)
    : CDynStack(static_cast<int32_t>(sizeof(SSeedPoint)), capacity), bounds(fillBounds) {}

void CSeedFillCore::PrepareCoverage() {
  // The reciprocal is 2^40 divided by the threshold, used as a fixed-point divisor. A threshold of
  // 200 gives 5497558138, and a threshold of 0 gives 0.
  reciprocal_ = threshold > 0 ? (uint64_t{1} << 40) / threshold : 0;
  coverageTable_.clear();
  // The table stays empty for a zero threshold or one above kCoverageTableLimit.
  if (threshold == 0 || threshold > kCoverageTableLimit) return;
  std::vector<uint8_t> table(size_t{threshold} + 1);
  for (uint32_t d = 0; d < threshold; ++d) {
    // Coverage falls linearly from 255 at distance 0. With threshold 200, distance 100 gives 127
    // and distance 199 gives 1. The clamp keeps every pixel within the threshold nonzero.
    const uint64_t value = (uint64_t{threshold} - d) * 255u / threshold;
    table[d] = static_cast<uint8_t>(std::clamp<uint64_t>(value, 1, 255));
  }
  table[threshold] = 1;  // Coverage of the threshold itself
  coverageTable_ = std::move(table);
}

bool CSeedFillCore::Fill(const TPoint& seed, int64_t t) {
  // A t of zero or below keeps the threshold from before, and larger values are capped at
  // UINT32_MAX.
  if (t > 0) threshold = static_cast<uint32_t>(std::min<int64_t>(t, UINT32_MAX));
  PrepareCoverage();
  if (!Reset()) return false;
  // A seed outside the bounds fills nothing and answers false.
  if (seed.x < bounds.left || seed.x >= bounds.right || seed.y < bounds.top || seed.y >= bounds.bottom)
    return false;
  const SSeedPoint start{seed.x, seed.y};
  if (!BeginFill(start)) return false;
  // The rectangle starts inverted so that the first run written widens it. When nothing is written
  // it stays empty and is reset to zero below.
  filled_ = TRect{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
  Push(&start);
  Scan();
  if (filled_.left >= filled_.right) filled_ = TRect{0, 0, 0, 0};
  // When the stack overflows, Fill answers true and the channel keeps its bytes as the scan wrote
  // them, without Finish.
  if (Overflow()) return true;
  return Finish();
}

// ---------------------------------------------------------------------------------------------
// Members over a pixel source

template <class Source>
int32_t CSeedFillOn<Source>::FillSpan(int32_t x, int32_t y, int32_t count) {
  uint8_t* out = target_->GetPixelPtr(x, y);
  // Each byte gets the coverage of that pixel's distance, so the span is soft-edged until Finish.
  for (int32_t i = 0; i < count; ++i) out[i] = Coverage(this->Distance(x + i, y));
  return count;
}

template <class Source>
uint32_t CSeedFillOn<Source>::Distance(int32_t x, int32_t y) {
  return PlainDistance(x, y);
}

template <class Source>
bool CSeedFillOn<Source>::Finish() {
  // With anti-aliasing on, the outline is made at 255. Otherwise, after a fill, only the filled
  // rectangle is made hard. With nothing recorded, every nonzero byte of the channel is set to
  // 255.
  if (antiAlias != 0) {
    MakeOutline(*target_, 255);
  } else if (filled_.left < filled_.right) {
    // The callers give a cleared channel: only the runs just written hold nonzero bytes.
    const int32_t left = filled_.left, right = filled_.right;
    for (int32_t y = filled_.top; y < filled_.bottom; ++y) {
      uint8_t* row = target_->GetPixelPtr(left, y);
      // Any nonzero coverage becomes 255, which gives a hard-edged fill.
      for (int32_t x = 0; x < right - left; ++x) row[x] = static_cast<uint8_t>(row[x] != 0 ? 255 : 0);
    }
    return true;
  } else {
    SetNonZero(*target_, 255);
  }
  TRect area{};
  return target_->GetNonZeroBounds(area);
}

template <class Source>
bool CSeedFillOn<Source>::BeginFill(const SSeedPoint& seed) {
  // The plain fill compares against the seed pixel exactly as it is stored.
  seedColor_ = Pixel(seed.x, seed.y);
  return true;
}

template <class Parent>
bool CSeedFillAlphaOf<Parent>::BeginFill(const SSeedPoint& seed) {
  this->seedColor_ = this->Pixel(seed.x, seed.y);
  const uint32_t alpha = this->seedColor_ >> 24;
  // A clear seed leaves seedColor_ as read. With a transparent seed, distances depend on alpha
  // alone.
  if (alpha == 0) {
    transparentSeed = 1;
    return true;
  }
  transparentSeed = 0;
  // A seed brighter than 128 is viewed over black; otherwise it is viewed over the background
  // already held. Blending the seed over that background makes it compare as it is shown, the same
  // way the alpha loop shows translucent pixels.
  if (PixelLuminance(&this->seedColor_) > 128) background = 0x000000;
  uint32_t over = background;
  BlendColor(&over, this->seedColor_, static_cast<int32_t>(alpha));
  this->seedColor_ = over;
  return true;
}

template class CSeedFillOn<CBlockVMTC>;
template class CSeedFillOn<TMTC>;
template class CSeedFillAlphaOf<CSeedFill>;
template class CSeedFillAlphaOf<CSeedFillTC>;

}  // namespace tf
