// Bilinear samplers, the 3x3 kernel, modulo helpers and level curves.
#include "filters/rows/Samplers.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "platform/Processor.h"

// The compiler's AVX-512 reductions start from an undefined register that it then warns of.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

namespace tf {

namespace {

inline uint32_t Ch(uint32_t p, int32_t shift) { return (p >> shift) & 0xFFu; }
inline uint32_t Sat(uint32_t v) { return v > 255 ? 255 : v; }

}  // namespace

int32_t PositiveMod(int32_t a, int32_t n) {
  if (n <= 0) return 0;
  if (a >= 0) return a % n;
  const int32_t c = static_cast<int32_t>((-int64_t{a}) % n);
  return c == 0 ? 0 : n - c;
}

bool PointWithinSize(int32_t width, int32_t height, int32_t x, int32_t y) {
  return x >= 0 && y >= 0 && x < width && y < height;
}

bool PointInStore(const CBlockVMTC& store, int32_t x, int32_t y) {
  return PointWithinSize(store.Width(), store.Height(), x, y);
}

bool PointInImage(const TMTC& image, int32_t x, int32_t y) {
  return PointWithinSize(image.Width(), image.Height(), x, y);
}

namespace {

inline void AddWeighted(uint32_t p, uint32_t weight, uint32_t sums[4]) {
  sums[0] += weight * Ch(p, 0);
  sums[1] += weight * Ch(p, 8);
  sums[2] += weight * Ch(p, 16);
  sums[3] += weight * Ch(p, 24);
}

constexpr uint32_t kFullWeight = 255u * 255u;

// PositiveMod without its division where a is already in 0 .. n-1.
inline int32_t Wrapped(int32_t a, int32_t n) { return a >= 0 && a < n ? a : PositiveMod(a, n); }

template <class Image, class Read>
uint32_t Bilinear(const Image& image, int32_t width, int32_t height, int32_t x, int32_t y, bool wrap, Read read) {
  int32_t x0 = x / 65536, y0 = y / 65536;
  const uint32_t fx = (static_cast<uint32_t>(x) >> 8) & 0xFFu;
  const uint32_t fy = (static_cast<uint32_t>(y) >> 8) & 0xFFu;
  int32_t x1, y1;
  if (wrap) {
    x0 = Wrapped(x0, width);
    y0 = Wrapped(y0, height);
    x1 = x0 + 1 >= width ? 0 : x0 + 1;
    y1 = y0 + 1 >= height ? 0 : y0 + 1;
  } else {
    x1 = x0 + 1;
    y1 = y0 + 1;
  }
  uint32_t sums[4] = {0, 0, 0, 0};
  uint32_t total = 0;
  const auto take = [&](int32_t px, int32_t py, uint32_t w) {
    if (!PointWithinSize(width, height, px, py)) return;
    AddWeighted(read(image, px, py), w, sums);
    total += w;
  };
  take(x0, y0, (255 - fx) * (255 - fy));
  take(x1, y0, fx * (255 - fy));
  take(x0, y1, (255 - fx) * fy);
  take(x1, y1, fx * fy);
  if (total == 0) return 0;
  // All four inside (always so with wrap): the weights total 255 x 255, a division by a constant.
  if (total == kFullWeight)
    return (sums[0] / kFullWeight) | (sums[1] / kFullWeight) << 8 | (sums[2] / kFullWeight) << 16 |
           (sums[3] / kFullWeight) << 24;
  return (sums[0] / total) | (sums[1] / total) << 8 | (sums[2] / total) << 16 | (sums[3] / total) << 24;
}

}  // namespace

bool AccumulateStorePixel(const CBlockVMTC& store, int32_t x, int32_t y, uint32_t weight, uint32_t sums[4]) {
  if (!PointInStore(store, x, y)) return false;
  AddWeighted(store.GetPixel(x, y), weight, sums);
  return true;
}

bool AccumulateImagePixel(const TMTC& image, int32_t x, int32_t y, uint32_t weight, uint32_t sums[4]) {
  if (!PointInImage(image, x, y)) return false;
  AddWeighted(image.GetPixel(x, y), weight, sums);
  return true;
}

uint32_t SampleStoreBilinear(const CBlockVMTC& store, int32_t x, int32_t y, bool wrap) {
  return Bilinear(store, store.Width(), store.Height(), x, y, wrap,
                  [](const CBlockVMTC& s, int32_t px, int32_t py) { return s.GetPixel(px, py); });
}

uint32_t SampleImageBilinear(const TMTC& image, int32_t x, int32_t y, bool wrap) {
  return Bilinear(image, image.Width(), image.Height(), x, y, wrap,
                  [](const TMTC& i, int32_t px, int32_t py) { return i.GetPixel(px, py); });
}

namespace {
uint32_t SampleTilesBilinear(const STiledPixels& tiles, int32_t x, int32_t y) {
  return Bilinear(tiles, tiles.width, tiles.height, x, y, true,
                  [](const STiledPixels& t, int32_t px, int32_t py) { return t.At(px, py); });
}
}  // namespace

bool TiledPixelsOf(const CBlockVMTC& store, STiledPixels& out) {
  const int32_t w = store.Width(), h = store.Height();
  if (!store.IsValid() || w <= 0 || h <= 0 || store.TileWidth() != 32 || store.TileHeight() != 32) return false;
  const int32_t across = store.TilesAcross(), down = store.TilesDown();
  if (across != (w + 31) / 32 || down != (h + 31) / 32 || int64_t{across} * down * 1024 >= (int64_t{1} << 31)) return false;
  const STileInfo* first = store.GetTile(0, 0);
  if (first == nullptr || !first->committed || first->block == nullptr) return false;
  const uint8_t* base = first->block;
  for (int32_t r = 0; r < down; ++r)
    for (int32_t c = 0; c < across; ++c) {
      const STileInfo* t = store.GetTile(c, r);
      if (t == nullptr || !t->committed || t->byteSize() != 4096 ||
          t->block !=
              base + (static_cast<size_t>(r) * static_cast<size_t>(across) + static_cast<size_t>(c)) * 4096)
        return false;
    }
  out = STiledPixels{reinterpret_cast<const uint32_t*>(base), across, w, h};
  return true;
}

bool ResampleStorePixelWrapped(const CBlockVMTC& source, CBlockVMTC& dest, int32_t destX, int32_t destY, int32_t x,
                               int32_t y) {
  uint32_t* p = dest.WritePtr(destX, destY);
  if (p == nullptr) return false;
  *p = SampleStoreBilinear(source, x, y, true);
  return true;
}

void ClearKernel3x3(double kernel[9]) { std::fill(kernel, kernel + 9, 0.0); }

void NormalizeKernel3x3(double out[9], const double k[9]) {
  double s = 0;
  for (int32_t i = 0; i < 9; ++i) s += k[i];
  if (s == 0) s = 1;
  for (int32_t i = 0; i < 9; ++i) out[i] = k[i] / s;
}

uint32_t Convolve3x3(const double kernel[9], const uint32_t pixels[9]) {
  uint32_t out = 0;
  for (int32_t shift = 0; shift < 32; shift += 8) {
    double sum = 0;
    for (int32_t i = 0; i < 9; ++i) sum += kernel[i] * Ch(pixels[i], shift);
    const double c = sum < 0 ? 0 : sum > 255 ? 255 : sum;
    out |= static_cast<uint32_t>(c) << shift;
  }
  return out;
}

// ---------------------------------------------------------------------------------------------
// The 4096-step samplers

namespace {

struct SSubpixelSums {
  uint32_t b = 0, g = 0, r = 0, alpha = 0, total = 0;
};

// One weighted neighbour: colours weighted by w x alpha / 255 (as a shift sum), alpha by w x alpha.
[[gnu::always_inline]] inline void AccumulateSubpixel(const TMTC& image, int32_t x, int32_t y, uint32_t w, SSubpixelSums& s) {
  const uint32_t p = image.GetPixel(x, y);
  const uint32_t alpha = p >> 24;
  if (alpha == 0) return;
  const uint32_t a = w * alpha;
  s.alpha += a;
  uint32_t r = (a >> 8) + (a >> 16) + (a >> 24);
  r += r >> 23;
  s.b += r * Ch(p, 0);
  s.g += r * Ch(p, 8);
  s.r += r * Ch(p, 16);
  s.total += r;
}

inline uint32_t Fraction4096(int32_t v) {
  uint32_t f = (static_cast<uint32_t>(v) >> 4) & 4095u;
  return f >= 2048 ? f + 1 : f;
}

// The four neighbours of (x, y) with x1, y1 given, each weight shifted right by shift.
[[gnu::always_inline]] inline void AccumulateFour(const TMTC& image, int32_t x, int32_t y, int32_t x1, int32_t y1, uint32_t shift,
                           SSubpixelSums& s) {
  const int32_t x0 = x >> 16, y0 = y >> 16;
  const uint32_t fx = Fraction4096(x), fy = Fraction4096(y);
  AccumulateSubpixel(image, x0, y0, ((4096 - fx) * (4096 - fy)) >> shift, s);
  AccumulateSubpixel(image, x1, y0, (fx * (4096 - fy)) >> shift, s);
  AccumulateSubpixel(image, x0, y1, ((4096 - fx) * fy) >> shift, s);
  AccumulateSubpixel(image, x1, y1, (fx * fy) >> shift, s);
}

enum class Pack { kPlain, kSatColour, kSatAll };

// n / t for 32-bit n and t > 0 through doubles: the quotient of two integers below 2^32 is off
// its true value by less than 2^-21 / t, closer than the nearest other multiple of 1 / t, so its
// whole part is the integer quotient (three double divisions cost less than three integer ones).
inline uint32_t Quotient(uint32_t n, double t) { return static_cast<uint32_t>(static_cast<double>(n) / t); }

[[gnu::always_inline]] inline uint32_t Result(const SSubpixelSums& s, Pack pack) {
  if (s.total == 0) return 0x00FFFFFFu;
  const double total = s.total;
  uint32_t b = Quotient(s.b + 0x800000u, total);
  uint32_t g = Quotient(s.g + 0x800000u, total);
  uint32_t r = Quotient(s.r + 0x800000u, total);
  uint32_t a = (s.alpha + 0x800000u) >> 24;
  if (pack != Pack::kPlain) {
    b = Sat(b);
    g = Sat(g);
    r = Sat(r);
    if (pack == Pack::kSatAll) a = Sat(a);
  }
  return b | g << 8 | r << 16 | a << 24;
}

inline void ClampedNeighbours(const TMTC& image, int32_t x, int32_t y, int32_t& x1, int32_t& y1) {
  x1 = std::min((x >> 16) + 1, image.Width() - 1);
  y1 = std::min((y >> 16) + 1, image.Height() - 1);
}

inline void WrappedNeighbours(const TMTC& image, int32_t x, int32_t y, int32_t& x1, int32_t& y1) {
  x1 = (x >> 16) + 1;
  y1 = (y >> 16) + 1;
  if (x1 >= image.Width()) x1 -= image.Width();
  if (y1 >= image.Height()) y1 -= image.Height();
}

inline void Pow2Neighbours(const TMTC& image, int32_t x, int32_t y, int32_t& x1, int32_t& y1) {
  x1 = ((x >> 16) + 1) & (image.Width() - 1);
  y1 = ((y >> 16) + 1) & (image.Height() - 1);
}

template <auto Neighbours>
[[gnu::always_inline]] inline uint32_t SampleOne(const TMTC& image, int32_t x, int32_t y, Pack pack) {
  SSubpixelSums s;
  int32_t x1, y1;
  Neighbours(image, x, y, x1, y1);
  AccumulateFour(image, x, y, x1, y1, 0, s);
  return Result(s, pack);
}

uint32_t SamplePair(const TMTC& image, int32_t px, int32_t py, int32_t qx, int32_t qy, Pack pack) {
  SSubpixelSums s;
  int32_t x1, y1;
  ClampedNeighbours(image, px, py, x1, y1);
  AccumulateFour(image, px, py, x1, y1, 1, s);
  ClampedNeighbours(image, qx, qy, x1, y1);
  AccumulateFour(image, qx, qy, x1, y1, 1, s);
  return Result(s, pack);
}

}  // namespace

namespace {

// What the vector samplers need of the picture: a size, rows evenly spaced (the first pixel and
// the row step given back), every pixel's index within 32 bits (the gathers' and permutes'
// indexes), and a power-of-two size where the kind wraps by masks.
inline bool VectorSamplingFits(const TMTC& image, SampleKind kind, const uint32_t*& base, std::ptrdiff_t& step) {
  const int32_t w = image.Width(), h = image.Height();
  if (w <= 0 || h <= 0) return false;
  base = image.Pixel(0, 0);
  step = h > 1 ? image.Pixel(0, 1) - base : w;
  if (image.Pixel(0, h - 1) != base + step * (h - 1) || std::llabs(step) * h + w >= (std::ptrdiff_t{1} << 31))
    return false;
  return kind != SampleKind::kPow2WrappedSat || ((w & (w - 1)) == 0 && (h & (h - 1)) == 0);
}

#if defined(__x86_64__) || defined(__i386__)
#define TF_SAMPLERS_HAVE_AVX2 1
#define TF_SAMPLERS_AVX2 __attribute__((target("avx2")))
// Unsigned 32-bit lanes to doubles, four at a time.
TF_SAMPLERS_AVX2 inline __m256d UnsignedToDoubles(__m128i v) {
  return _mm256_add_pd(_mm256_cvtepi32_pd(_mm_xor_si128(v, _mm_set1_epi32(INT32_MIN))), _mm256_set1_pd(2147483648.0));
}
// Whole parts of n / t lane by lane, through doubles (exact, as Quotient).
TF_SAMPLERS_AVX2 inline __m256i Quotients(__m256i n, __m256i t) {
  const __m128i lo = _mm256_cvttpd_epi32(
      _mm256_div_pd(UnsignedToDoubles(_mm256_castsi256_si128(n)), UnsignedToDoubles(_mm256_castsi256_si128(t))));
  const __m128i hi = _mm256_cvttpd_epi32(_mm256_div_pd(UnsignedToDoubles(_mm256_extracti128_si256(n, 1)),
                                                       UnsignedToDoubles(_mm256_extracti128_si256(t, 1))));
  return _mm256_set_m128i(hi, lo);
}
// Of the 64-bit pairs of points 0-3 (lo) and 4-7 (hi): the first elements in the points' order,
// and the second ones.
TF_SAMPLERS_AVX2 inline __m256i PairFirsts(__m256i lo, __m256i hi) {
  const __m256 e = _mm256_shuffle_ps(_mm256_castsi256_ps(lo), _mm256_castsi256_ps(hi), _MM_SHUFFLE(2, 0, 2, 0));
  return _mm256_permute4x64_epi64(_mm256_castps_si256(e), _MM_SHUFFLE(3, 1, 2, 0));
}
TF_SAMPLERS_AVX2 inline __m256i PairSeconds(__m256i lo, __m256i hi) {
  const __m256 e = _mm256_shuffle_ps(_mm256_castsi256_ps(lo), _mm256_castsi256_ps(hi), _MM_SHUFFLE(3, 1, 3, 1));
  return _mm256_permute4x64_epi64(_mm256_castps_si256(e), _MM_SHUFFLE(3, 1, 2, 0));
}
// The four neighbours of eight points: p[0] (x0, y0), p[1] (x1, y0), p[2] (x0, y1), p[3] (x1, y1),
// at indexes row + column. Where every x0 is short of the last column, x1 is x0 + 1 and each
// row's two neighbours are one 64-bit read (half the gathered elements); else four gathers.
TF_SAMPLERS_AVX2 inline void GatherNeighbours(const int* pixels, __m256i row0, __m256i row1, __m256i x0, __m256i x1,
                                              __m256i lastX, __m256i p[4]) {
  const __m256i i0 = _mm256_add_epi32(row0, x0), i2 = _mm256_add_epi32(row1, x0);
  if (_mm256_movemask_epi8(_mm256_cmpgt_epi32(lastX, x0)) == -1) {
    const auto* pairs = reinterpret_cast<const long long*>(pixels);
    // 64-bit reads at 4-byte steps: a scale of 4 on the 32-bit indexes.
    const __m256i a = _mm256_i32gather_epi64(pairs, _mm256_castsi256_si128(i0), 4);
    const __m256i b = _mm256_i32gather_epi64(pairs, _mm256_extracti128_si256(i0, 1), 4);
    const __m256i c = _mm256_i32gather_epi64(pairs, _mm256_castsi256_si128(i2), 4);
    const __m256i d = _mm256_i32gather_epi64(pairs, _mm256_extracti128_si256(i2, 1), 4);
    p[0] = PairFirsts(a, b);
    p[1] = PairSeconds(a, b);
    p[2] = PairFirsts(c, d);
    p[3] = PairSeconds(c, d);
    return;
  }
  p[0] = _mm256_i32gather_epi32(pixels, i0, 4);
  p[1] = _mm256_i32gather_epi32(pixels, _mm256_add_epi32(row0, x1), 4);
  p[2] = _mm256_i32gather_epi32(pixels, i2, 4);
  p[3] = _mm256_i32gather_epi32(pixels, _mm256_add_epi32(row1, x1), 4);
}
// Eight points at a time in AVX2, each lane the one-point form's integer steps (the same 32-bit
// products and sums, wrapping alike; a transparent neighbour adds zeros where the one-point form
// skips it) and its quotients in doubles. Points i .. n - 1 with i the first not done; returns it.
TF_SAMPLERS_AVX2 int32_t SamplePointsAvx2(const TMTC& image, SampleKind kind, const int32_t* xs,
                                                         const int32_t* ys, int32_t n, uint32_t* out) {
  const int32_t w = image.Width(), h = image.Height();
  const uint32_t* base = nullptr;
  std::ptrdiff_t step = 0;
  if (n < 8 || !VectorSamplingFits(image, kind, base, step)) return 0;
  const bool clamped = kind == SampleKind::kClamped || kind == SampleKind::kClampedSat;
  const bool pow2 = kind == SampleKind::kPow2WrappedSat;
  const bool sat = kind != SampleKind::kClamped && kind != SampleKind::kWrapped;
  const __m256i one = _mm256_set1_epi32(1), lastX = _mm256_set1_epi32(w - 1), lastY = _mm256_set1_epi32(h - 1);
  const __m256i width = _mm256_set1_epi32(w), height = _mm256_set1_epi32(h), rowStep = _mm256_set1_epi32(static_cast<int32_t>(step));
  const __m256i f4095 = _mm256_set1_epi32(4095), full = _mm256_set1_epi32(4096), byte = _mm256_set1_epi32(255);
  const __m256i half = _mm256_set1_epi32(0x800000);
  const auto* pixels = reinterpret_cast<const int*>(base);
  int32_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(xs + i));
    const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(ys + i));
    const __m256i x0 = _mm256_srai_epi32(x, 16), y0 = _mm256_srai_epi32(y, 16);
    __m256i x1 = _mm256_add_epi32(x0, one), y1 = _mm256_add_epi32(y0, one);
    if (clamped) {
      x1 = _mm256_min_epi32(x1, lastX);
      y1 = _mm256_min_epi32(y1, lastY);
    } else if (pow2) {
      x1 = _mm256_and_si256(x1, lastX);
      y1 = _mm256_and_si256(y1, lastY);
    } else {
      x1 = _mm256_sub_epi32(x1, _mm256_and_si256(_mm256_cmpgt_epi32(x1, lastX), width));
      y1 = _mm256_sub_epi32(y1, _mm256_and_si256(_mm256_cmpgt_epi32(y1, lastY), height));
    }
    __m256i fx = _mm256_and_si256(_mm256_srli_epi32(x, 4), f4095), fy = _mm256_and_si256(_mm256_srli_epi32(y, 4), f4095);
    fx = _mm256_add_epi32(fx, _mm256_srli_epi32(fx, 11));
    fy = _mm256_add_epi32(fy, _mm256_srli_epi32(fy, 11));
    const __m256i gx = _mm256_sub_epi32(full, fx), gy = _mm256_sub_epi32(full, fy);
    const __m256i row0 = _mm256_mullo_epi32(y0, rowStep), row1 = _mm256_mullo_epi32(y1, rowStep);
    __m256i p[4];
    GatherNeighbours(pixels, row0, row1, x0, x1, lastX, p);
    const __m256i wt[4] = {_mm256_mullo_epi32(gx, gy), _mm256_mullo_epi32(fx, gy), _mm256_mullo_epi32(gx, fy),
                           _mm256_mullo_epi32(fx, fy)};
    __m256i sb = _mm256_setzero_si256(), sg = sb, sr = sb, sa = sb, total = sb;
    for (int k = 0; k < 4; ++k) {
      const __m256i a = _mm256_mullo_epi32(wt[k], _mm256_srli_epi32(p[k], 24));
      sa = _mm256_add_epi32(sa, a);
      __m256i r = _mm256_add_epi32(_mm256_add_epi32(_mm256_srli_epi32(a, 8), _mm256_srli_epi32(a, 16)),
                                   _mm256_srli_epi32(a, 24));
      r = _mm256_add_epi32(r, _mm256_srli_epi32(r, 23));
      sb = _mm256_add_epi32(sb, _mm256_mullo_epi32(r, _mm256_and_si256(p[k], byte)));
      sg = _mm256_add_epi32(sg, _mm256_mullo_epi32(r, _mm256_and_si256(_mm256_srli_epi32(p[k], 8), byte)));
      sr = _mm256_add_epi32(sr, _mm256_mullo_epi32(r, _mm256_and_si256(_mm256_srli_epi32(p[k], 16), byte)));
      total = _mm256_add_epi32(total, r);
    }
    const __m256i none = _mm256_cmpeq_epi32(total, _mm256_setzero_si256());
    const __m256i t = _mm256_or_si256(total, _mm256_and_si256(none, one));  // no division by 0
    __m256i b = Quotients(_mm256_add_epi32(sb, half), t);
    __m256i g = Quotients(_mm256_add_epi32(sg, half), t);
    __m256i r = Quotients(_mm256_add_epi32(sr, half), t);
    const __m256i a = _mm256_srli_epi32(_mm256_add_epi32(sa, half), 24);
    if (sat) {
      b = _mm256_min_epu32(b, byte);
      g = _mm256_min_epu32(g, byte);
      r = _mm256_min_epu32(r, byte);
    }
    __m256i v = _mm256_or_si256(_mm256_or_si256(b, _mm256_slli_epi32(g, 8)),
                                _mm256_or_si256(_mm256_slli_epi32(r, 16), _mm256_slli_epi32(a, 24)));
    v = _mm256_blendv_epi8(v, _mm256_set1_epi32(0x00FFFFFF), none);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), v);
  }
  return i;
}
#define TF_SAMPLERS_AVX512 __attribute__((target("avx512f,avx512bw,avx512dq,avx512vl")))
// Whole parts of n / t for sixteen unsigned lanes (t > 0, below 2^26) from one reciprocal of t in
// doubles per lane, shared by the three channels: n x (1 / t) is off n / t by less than 2^-19, so
// its truncation is the quotient or one either side, and the remainder n - q x t (exact in 32
// bits, as it lies within -t .. 2t) tells which. The reciprocal is the processor's 14-bit
// estimate taken through two Newton steps (each doubles its bits: within 2^-52 of 1 / t, near
// enough for that bound), cheaper than a division.
struct SReciprocals512 {
  __m512d lo, hi;
  __m512i t;
};
TF_SAMPLERS_AVX512 inline __m512d Reciprocal512(__m512d t) {
  const __m512d one = _mm512_set1_pd(1.0);
  __m512d r = _mm512_rcp14_pd(t);
  r = _mm512_fmadd_pd(r, _mm512_fnmadd_pd(t, r, one), r);
  return _mm512_fmadd_pd(r, _mm512_fnmadd_pd(t, r, one), r);
}
TF_SAMPLERS_AVX512 inline SReciprocals512 Reciprocals512(__m512i t) {
  return {Reciprocal512(_mm512_cvtepu32_pd(_mm512_castsi512_si256(t))),
          Reciprocal512(_mm512_cvtepu32_pd(_mm512_extracti64x4_epi64(t, 1))), t};
}
// q, the whole part of n / t or one either side, mended to it by the remainder.
TF_SAMPLERS_AVX512 inline __m512i MendQuotients512(__m512i q, __m512i n, __m512i t) {
  const __m512i rest = _mm512_sub_epi32(n, _mm512_mullo_epi32(q, t));
  const __m512i one = _mm512_set1_epi32(1);
  q = _mm512_mask_sub_epi32(q, _mm512_cmplt_epi32_mask(rest, _mm512_setzero_si512()), q, one);
  return _mm512_mask_add_epi32(q, _mm512_cmpge_epi32_mask(rest, t), q, one);
}
TF_SAMPLERS_AVX512 inline __m512i Quotients512(__m512i n, const SReciprocals512& rc) {
  const __m256i lo = _mm512_cvttpd_epu32(_mm512_mul_pd(_mm512_cvtepu32_pd(_mm512_castsi512_si256(n)), rc.lo));
  const __m256i hi = _mm512_cvttpd_epu32(_mm512_mul_pd(_mm512_cvtepu32_pd(_mm512_extracti64x4_epi64(n, 1)), rc.hi));
  return MendQuotients512(_mm512_inserti64x4(_mm512_castsi256_si512(lo), hi, 1), n, rc.t);
}
// The same for totals t of 2^16 and more, whose quotients lie below 2^16, in floats: n, t and the
// reciprocal (the 14-bit estimate and a Newton step) each within about 2^-24 of their values, so
// n x (1 / t) within 2^-22 of n / t, under a 64th: again the quotient or one either side.
TF_SAMPLERS_AVX512 inline __m512 FloatReciprocal512(__m512i t) {
  const __m512 tf = _mm512_cvtepu32_ps(t);
  const __m512 r = _mm512_rcp14_ps(tf);
  return _mm512_fmadd_ps(r, _mm512_fnmadd_ps(tf, r, _mm512_set1_ps(1.0f)), r);
}
TF_SAMPLERS_AVX512 inline __m512i FloatQuotients512(__m512i n, __m512 rt, __m512i t) {
  return MendQuotients512(_mm512_cvttps_epu32(_mm512_mul_ps(_mm512_cvtepu32_ps(n), rt)), n, t);
}
// SamplePointsAvx2 sixteen points at a time: the same 32-bit lanes (products, shift sums and
// wrapping alike), each row's two neighbours one 64-bit read where every x0 is short of the last
// column, and the quotients through one reciprocal per point. Returns how many points from the
// first were done.
// How many points ahead SamplePointsAvx512 asks for pixels.
constexpr int32_t kAhead = 64;
TF_SAMPLERS_AVX512 int32_t SamplePointsAvx512(const TMTC& image, SampleKind kind, const int32_t* xs,
                                              const int32_t* ys, int32_t n, uint32_t* out) {
  const int32_t w = image.Width(), h = image.Height();
  const uint32_t* base = nullptr;
  std::ptrdiff_t step = 0;
  if (n < 16 || !VectorSamplingFits(image, kind, base, step)) return 0;
  const bool clamped = kind == SampleKind::kClamped || kind == SampleKind::kClampedSat;
  const bool pow2 = kind == SampleKind::kPow2WrappedSat;
  const bool sat = kind != SampleKind::kClamped && kind != SampleKind::kWrapped;
  const __m512i zero = _mm512_setzero_si512(), one = _mm512_set1_epi32(1);
  const __m512i lastX = _mm512_set1_epi32(w - 1), lastY = _mm512_set1_epi32(h - 1);
  const __m512i width = _mm512_set1_epi32(w), height = _mm512_set1_epi32(h);
  const __m512i rowStep = _mm512_set1_epi32(static_cast<int32_t>(step));
  const __m512i f4095 = _mm512_set1_epi32(4095), full = _mm512_set1_epi32(4096), byte = _mm512_set1_epi32(255);
  const __m512i half = _mm512_set1_epi32(0x800000), blank = _mm512_set1_epi32(0x00FFFFFF);
  const __m512i firsts = _mm512_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
  const __m512i seconds = _mm512_add_epi32(firsts, one);
  const auto* pixels = reinterpret_cast<const int*>(base);
  int32_t i = 0;
  for (; i + 16 <= n; i += 16) {
    // The first and last points' pixels a few groups on asked for ahead: a wave's rows are first
    // met along the row, where no prefetcher foresees them.
    if (i + kAhead + 16 <= n) {
      for (const int32_t k : {i + kAhead, i + kAhead + 15}) {
        const int* at = pixels + static_cast<std::ptrdiff_t>(ys[k] >> 16) * step + (xs[k] >> 16);
        __builtin_prefetch(at);
        __builtin_prefetch(at + step);
      }
    }
    const __m512i x = _mm512_loadu_si512(xs + i), y = _mm512_loadu_si512(ys + i);
    const __m512i x0 = _mm512_srai_epi32(x, 16), y0 = _mm512_srai_epi32(y, 16);
    __m512i x1 = _mm512_add_epi32(x0, one), y1 = _mm512_add_epi32(y0, one);
    if (clamped) {
      x1 = _mm512_min_epi32(x1, lastX);
      y1 = _mm512_min_epi32(y1, lastY);
    } else if (pow2) {
      x1 = _mm512_and_si512(x1, lastX);
      y1 = _mm512_and_si512(y1, lastY);
    } else {
      x1 = _mm512_mask_sub_epi32(x1, _mm512_cmpgt_epi32_mask(x1, lastX), x1, width);
      y1 = _mm512_mask_sub_epi32(y1, _mm512_cmpgt_epi32_mask(y1, lastY), y1, height);
    }
    __m512i fx = _mm512_and_si512(_mm512_srli_epi32(x, 4), f4095), fy = _mm512_and_si512(_mm512_srli_epi32(y, 4), f4095);
    fx = _mm512_add_epi32(fx, _mm512_srli_epi32(fx, 11));
    fy = _mm512_add_epi32(fy, _mm512_srli_epi32(fy, 11));
    const __m512i gx = _mm512_sub_epi32(full, fx), gy = _mm512_sub_epi32(full, fy);
    const __m512i row0 = _mm512_mullo_epi32(y0, rowStep), row1 = _mm512_mullo_epi32(y1, rowStep);
    const __m512i i0 = _mm512_add_epi32(row0, x0), i2 = _mm512_add_epi32(row1, x0);
    __m512i p[4];
    // The points' neighbours all within 32 columns from the least x0, on no more than two rows y0
    // (a wave's points mostly are): those columns of the rows read whole and the neighbours picked
    // from them.
    // A quick look at the first and last points first: a turned row's mostly lie farther apart.
    const __m128i lastX4 = _mm512_extracti32x4_epi32(x0, 3), lastY4 = _mm512_extracti32x4_epi32(y0, 3);
    const int32_t endsX = _mm_extract_epi32(lastX4, 3) - _mm_cvtsi128_si32(_mm512_castsi512_si128(x0));
    const int32_t endsY = _mm_extract_epi32(lastY4, 3) - _mm_cvtsi128_si32(_mm512_castsi512_si128(y0));
    const bool near = endsX >= -31 && endsX <= 31 && endsY >= -1 && endsY <= 1;
    const int32_t lowX = near ? _mm512_reduce_min_epi32(x0) : 0;
    const __m512i low = _mm512_set1_epi32(lowX), last31 = _mm512_set1_epi32(31);
    const __m512i ox0 = _mm512_sub_epi32(x0, low), ox1 = _mm512_sub_epi32(x1, low);
    const int32_t lowY = near ? _mm512_reduce_min_epi32(y0) : 0, highY = near ? _mm512_reduce_max_epi32(y0) : 0;
    const __mmask16 onLow = _mm512_cmpeq_epi32_mask(y0, _mm512_set1_epi32(lowY));
    if (near && (_mm512_cmple_epu32_mask(ox0, last31) & _mm512_cmple_epu32_mask(ox1, last31)) == 0xFFFF &&
        (onLow | _mm512_cmpeq_epi32_mask(y0, _mm512_set1_epi32(highY))) == 0xFFFF) {
      // Columns lowX .. lowX + 31 of a row, those past the last column left unread.
      const int32_t left = w - lowX;
      const __mmask16 first = left >= 16 ? __mmask16(0xFFFF) : __mmask16((1u << left) - 1u);
      const __mmask16 second = left >= 32 ? __mmask16(0xFFFF) : left > 16 ? __mmask16((1u << (left - 16)) - 1u) : __mmask16(0);
      const auto pick = [&](int32_t row, __m512i& at0, __m512i& at1) TF_SAMPLERS_AVX512 {
        const int* r = pixels + static_cast<std::ptrdiff_t>(row) * step + lowX;
        const __m512i a = left >= 32 ? _mm512_loadu_si512(r) : _mm512_maskz_loadu_epi32(first, r);
        const __m512i b = left >= 32 ? _mm512_loadu_si512(r + 16) : _mm512_maskz_loadu_epi32(second, r + 16);
        at0 = _mm512_permutex2var_epi32(a, ox0, b);
        at1 = _mm512_permutex2var_epi32(a, ox1, b);
      };
      // The row after y, as y1 is made above.
      const auto next = [&](int32_t y) {
        return clamped ? std::min(y + 1, h - 1) : pow2 ? (y + 1) & (h - 1) : y + 1 > h - 1 ? y + 1 - h : y + 1;
      };
      pick(lowY, p[0], p[1]);
      pick(next(lowY), p[2], p[3]);
      if (highY != lowY) {
        __m512i q[4];
        pick(highY, q[0], q[1]);
        pick(next(highY), q[2], q[3]);
        for (int k = 0; k < 4; ++k) p[k] = _mm512_mask_blend_epi32(onLow, q[k], p[k]);
      }
    } else if (_mm512_cmpgt_epi32_mask(lastX, x0) == 0xFFFF) {
      // 64-bit reads one by one (plain loads run well ahead of the gathers here), their indexes
      // read back from memory: a load a lane costs less than taking each lane out of the vector,
      // which the compiler would otherwise do.
      alignas(64) int32_t at0[16], at2[16];
      _mm512_store_si512(at0, i0);
      _mm512_store_si512(at2, i2);
      asm volatile("" : "+m"(at0), "+m"(at2));
      const auto pairs = [&](const int32_t* at) TF_SAMPLERS_AVX512 {
        __m128i q[4];
        for (int k = 0; k < 4; ++k) {
          int64_t second;
          std::memcpy(&second, pixels + at[2 * k + 1], 8);
          q[k] = _mm_insert_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(pixels + at[2 * k])), second, 1);
        }
        return _mm512_inserti64x4(_mm512_castsi256_si512(_mm256_inserti128_si256(_mm256_castsi128_si256(q[0]), q[1], 1)),
                                  _mm256_inserti128_si256(_mm256_castsi128_si256(q[2]), q[3], 1), 1);
      };
      const __m512i a = pairs(at0), b = pairs(at0 + 8);
      const __m512i c = pairs(at2), d = pairs(at2 + 8);
      p[0] = _mm512_permutex2var_epi32(a, firsts, b);
      p[1] = _mm512_permutex2var_epi32(a, seconds, b);
      p[2] = _mm512_permutex2var_epi32(c, firsts, d);
      p[3] = _mm512_permutex2var_epi32(c, seconds, d);
    } else {
      p[0] = _mm512_i32gather_epi32(i0, pixels, 4);
      p[1] = _mm512_i32gather_epi32(_mm512_add_epi32(row0, x1), pixels, 4);
      p[2] = _mm512_i32gather_epi32(i2, pixels, 4);
      p[3] = _mm512_i32gather_epi32(_mm512_add_epi32(row1, x1), pixels, 4);
    }
    const __m512i wt[4] = {_mm512_mullo_epi32(gx, gy), _mm512_mullo_epi32(fx, gy), _mm512_mullo_epi32(gx, fy),
                           _mm512_mullo_epi32(fx, fy)};
    __m512i sb = zero, sg = zero, sr = zero, sa = zero, total = zero;
    for (int k = 0; k < 4; ++k) {
      const __m512i a = _mm512_mullo_epi32(wt[k], _mm512_srli_epi32(p[k], 24));
      sa = _mm512_add_epi32(sa, a);
      __m512i r = _mm512_add_epi32(_mm512_add_epi32(_mm512_srli_epi32(a, 8), _mm512_srli_epi32(a, 16)),
                                   _mm512_srli_epi32(a, 24));
      r = _mm512_add_epi32(r, _mm512_srli_epi32(r, 23));
      sb = _mm512_add_epi32(sb, _mm512_mullo_epi32(r, _mm512_and_si512(p[k], byte)));
      sg = _mm512_add_epi32(sg, _mm512_mullo_epi32(r, _mm512_and_si512(_mm512_srli_epi32(p[k], 8), byte)));
      sr = _mm512_add_epi32(sr, _mm512_mullo_epi32(r, _mm512_and_si512(_mm512_srli_epi32(p[k], 16), byte)));
      total = _mm512_add_epi32(total, r);
    }
    const __mmask16 none = _mm512_cmpeq_epi32_mask(total, zero);
    __m512i b, g, r;
    if ((_mm512_cmpge_epu32_mask(total, _mm512_set1_epi32(65536)) | none) == 0xFFFF) {
      // Every total 2^16 or more (as where the pixels are opaque): quotients below 2^16, within
      // a 64th of their value in floats.
      const __m512i t = _mm512_mask_mov_epi32(total, none, full);
      const __m512 rt = FloatReciprocal512(t);
      b = FloatQuotients512(_mm512_add_epi32(sb, half), rt, t);
      g = FloatQuotients512(_mm512_add_epi32(sg, half), rt, t);
      r = FloatQuotients512(_mm512_add_epi32(sr, half), rt, t);
    } else {
      const SReciprocals512 rc = Reciprocals512(_mm512_mask_mov_epi32(total, none, one));  // no division by 0
      b = Quotients512(_mm512_add_epi32(sb, half), rc);
      g = Quotients512(_mm512_add_epi32(sg, half), rc);
      r = Quotients512(_mm512_add_epi32(sr, half), rc);
    }
    const __m512i a = _mm512_srli_epi32(_mm512_add_epi32(sa, half), 24);
    if (sat) {
      b = _mm512_min_epu32(b, byte);
      g = _mm512_min_epu32(g, byte);
      r = _mm512_min_epu32(r, byte);
    }
    __m512i v = _mm512_or_si512(_mm512_or_si512(b, _mm512_slli_epi32(g, 8)),
                                _mm512_or_si512(_mm512_slli_epi32(r, 16), _mm512_slli_epi32(a, 24)));
    v = _mm512_mask_mov_epi32(v, none, blank);
    _mm512_storeu_si512(out + i, v);
  }
  return i;
}
// The wrapped 8-bit bilinear of eight points at a time: every neighbour inside, so the weights
// total 255 x 255 and each channel is its sum's whole quotient by that. Points whose whole parts
// lie outside the picture are brought in lane by lane (PositiveMod, as the one-point form does);
// the fractions come from the positions as given. Returns how many points from the first were
// done.
// Eight points' wrapped bilinear corners: the whole parts of the 16.16 positions (truncated
// toward 0) wrapped into the picture, their right and lower neighbours (0 past the last column or
// row), and the fractions' top 8 bits.
TF_SAMPLERS_AVX2 inline void WrappedCorners(const int32_t* xs, const int32_t* ys, int32_t w, int32_t h, __m256i& x0,
                                            __m256i& y0, __m256i& x1, __m256i& y1, __m256i& fx, __m256i& fy) {
  const __m256i zero = _mm256_setzero_si256(), byte = _mm256_set1_epi32(255);
  const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(xs));
  const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(ys));
  // x / 65536 truncating toward 0: the arithmetic shift of x + 65535 for negative x.
  const __m256i bx = _mm256_and_si256(_mm256_cmpgt_epi32(zero, x), _mm256_set1_epi32(65535));
  const __m256i by = _mm256_and_si256(_mm256_cmpgt_epi32(zero, y), _mm256_set1_epi32(65535));
  x0 = _mm256_srai_epi32(_mm256_add_epi32(x, bx), 16);
  y0 = _mm256_srai_epi32(_mm256_add_epi32(y, by), 16);
  const __m256i outside = _mm256_or_si256(
      _mm256_or_si256(_mm256_cmpgt_epi32(zero, x0), _mm256_cmpgt_epi32(x0, _mm256_set1_epi32(w - 1))),
      _mm256_or_si256(_mm256_cmpgt_epi32(zero, y0), _mm256_cmpgt_epi32(y0, _mm256_set1_epi32(h - 1))));
  if (_mm256_movemask_epi8(outside) != 0) {
    alignas(32) int32_t lx[8], ly[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lx), x0);
    _mm256_store_si256(reinterpret_cast<__m256i*>(ly), y0);
    for (int k = 0; k < 8; ++k) {
      lx[k] = Wrapped(lx[k], w);
      ly[k] = Wrapped(ly[k], h);
    }
    x0 = _mm256_load_si256(reinterpret_cast<const __m256i*>(lx));
    y0 = _mm256_load_si256(reinterpret_cast<const __m256i*>(ly));
  }
  const __m256i one = _mm256_set1_epi32(1);
  x1 = _mm256_add_epi32(x0, one);
  y1 = _mm256_add_epi32(y0, one);
  x1 = _mm256_andnot_si256(_mm256_cmpeq_epi32(x1, _mm256_set1_epi32(w)), x1);
  y1 = _mm256_andnot_si256(_mm256_cmpeq_epi32(y1, _mm256_set1_epi32(h)), y1);
  fx = _mm256_and_si256(_mm256_srli_epi32(x, 8), byte);
  fy = _mm256_and_si256(_mm256_srli_epi32(y, 8), byte);
}

TF_SAMPLERS_AVX2 int32_t WrappedBilinearAvx2(const TMTC& image, const int32_t* xs, const int32_t* ys, int32_t n,
                                             uint32_t* out) {
  const int32_t w = image.Width(), h = image.Height();
  if (w <= 0 || h <= 0 || n < 8) return 0;
  const uint32_t* base = image.Pixel(0, 0);
  const std::ptrdiff_t step = h > 1 ? image.Pixel(0, 1) - base : w;
  if (image.Pixel(0, h - 1) != base + step * (h - 1) || std::llabs(step) * h + w >= (std::ptrdiff_t{1} << 31)) return 0;
  const auto* pixels = reinterpret_cast<const int*>(base);
  const __m256i zero = _mm256_setzero_si256(), byte = _mm256_set1_epi32(255);
  const __m256i rowStep = _mm256_set1_epi32(static_cast<int32_t>(step)), lastX = _mm256_set1_epi32(w - 1);
  const __m256i full = _mm256_set1_epi32(static_cast<int32_t>(kFullWeight)), fullLess1 = _mm256_set1_epi32(static_cast<int32_t>(kFullWeight - 1));
  // The quotient by 255 x 255 of a sum below 2^24 (exact as a Single) through the Single
  // reciprocal: off the true quotient (at most 255) by far less than one, so its truncation is
  // the quotient or one either side, and the remainder tells which.
  const __m256 reciprocal = _mm256_set1_ps(1.0f / static_cast<float>(kFullWeight));
  int32_t i = 0;
  for (; i + 8 <= n; i += 8) {
    __m256i x0, y0, x1, y1, fx, fy;
    WrappedCorners(xs + i, ys + i, w, h, x0, y0, x1, y1, fx, fy);
    const __m256i gx = _mm256_sub_epi32(byte, fx), gy = _mm256_sub_epi32(byte, fy);
    const __m256i row0 = _mm256_mullo_epi32(y0, rowStep), row1 = _mm256_mullo_epi32(y1, rowStep);
    __m256i p[4];
    GatherNeighbours(pixels, row0, row1, x0, x1, lastX, p);
    const __m256i wt[4] = {_mm256_mullo_epi32(gx, gy), _mm256_mullo_epi32(fx, gy), _mm256_mullo_epi32(gx, fy),
                           _mm256_mullo_epi32(fx, fy)};
    __m256i v = zero;
    for (int c = 0; c < 4; ++c) {
      __m256i sum = zero;
      for (int k = 0; k < 4; ++k)
        sum = _mm256_add_epi32(sum, _mm256_mullo_epi32(wt[k], _mm256_and_si256(_mm256_srli_epi32(p[k], 8 * c), byte)));
      __m256i q = _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_cvtepi32_ps(sum), reciprocal));
      const __m256i rest = _mm256_sub_epi32(sum, _mm256_mullo_epi32(q, full));
      q = _mm256_add_epi32(q, _mm256_cmpgt_epi32(zero, rest));       // rest < 0: one less
      q = _mm256_sub_epi32(q, _mm256_cmpgt_epi32(rest, fullLess1));  // rest >= 255 x 255: one more
      v = _mm256_or_si256(v, _mm256_sll_epi32(q, _mm_cvtsi32_si128(8 * c)));
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), v);
  }
  return i;
}
// The parts of a tiled pixel's index: (x >> 5) x 1024 + (x & 31) of its column, and of its row
// (y >> 5) x tilesAcross x 1024 + (y & 31) x 32.
TF_SAMPLERS_AVX2 inline __m256i TileColumnPart(__m256i x, __m256i low5) {
  return _mm256_add_epi32(_mm256_slli_epi32(_mm256_srli_epi32(x, 5), 10), _mm256_and_si256(x, low5));
}
TF_SAMPLERS_AVX2 inline __m256i TileRowPart(__m256i y, __m256i tileRow, __m256i low5) {
  return _mm256_add_epi32(_mm256_mullo_epi32(_mm256_srli_epi32(y, 5), tileRow), _mm256_slli_epi32(_mm256_and_si256(y, low5), 5));
}
// The four 64-bit pairs of pixels starting at pixels[at[0..3]], in that order.
TF_SAMPLERS_AVX2 inline __m256i LoadPairs(const int* pixels, const int32_t* at) {
  const __m128i lo = _mm_castpd_si128(_mm_loadh_pd(_mm_castsi128_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(pixels + at[0]))),
                                                   reinterpret_cast<const double*>(pixels + at[1])));
  const __m128i hi = _mm_castpd_si128(_mm_loadh_pd(_mm_castsi128_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(pixels + at[2]))),
                                                   reinterpret_cast<const double*>(pixels + at[3])));
  return _mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1);
}
// WrappedBilinearAvx2 over tiled pixels: the same lanes, each neighbour's index its tile's start
// plus its place in the tile; a row's two neighbours one 64-bit read where every x0 is short of its
// tile's last column.
TF_SAMPLERS_AVX2 int32_t TiledBilinearAvx2(const STiledPixels& tiles, const int32_t* xs, const int32_t* ys, int32_t n,
                                           uint32_t* out) {
  const int32_t w = tiles.width, h = tiles.height;
  if (w <= 0 || h <= 0 || n < 8) return 0;
  const auto* pixels = reinterpret_cast<const int*>(tiles.base);
  const __m256i zero = _mm256_setzero_si256(), byte = _mm256_set1_epi32(255);
  const __m256i lastX = _mm256_set1_epi32(w - 1);
  const __m256i low5 = _mm256_set1_epi32(31), tileRow = _mm256_set1_epi32(tiles.tilesAcross * 1024);
  const __m256i full = _mm256_set1_epi32(static_cast<int32_t>(kFullWeight)), fullLess1 = _mm256_set1_epi32(static_cast<int32_t>(kFullWeight - 1));
  const __m256 reciprocal = _mm256_set1_ps(1.0f / static_cast<float>(kFullWeight));
  int32_t i = 0;
  for (; i + 8 <= n; i += 8) {
    __m256i x0, y0, x1, y1, fx, fy;
    WrappedCorners(xs + i, ys + i, w, h, x0, y0, x1, y1, fx, fy);
    const __m256i gx = _mm256_sub_epi32(byte, fx), gy = _mm256_sub_epi32(byte, fy);
    const __m256i r0 = TileRowPart(y0, tileRow, low5), r1 = TileRowPart(y1, tileRow, low5), c0 = TileColumnPart(x0, low5);
    const __m256i i0 = _mm256_add_epi32(r0, c0), i2 = _mm256_add_epi32(r1, c0);
    __m256i p[4];
    // x0 short of its tile's last column and of the picture's: x1 = x0 + 1 in the same tile.
    const __m256i inTile = _mm256_and_si256(_mm256_cmpgt_epi32(low5, _mm256_and_si256(x0, low5)), _mm256_cmpgt_epi32(lastX, x0));
    if (_mm256_movemask_epi8(inTile) == -1) {
      // Sixteen plain 64-bit reads: on the processors measured they outrun four 64-bit gathers (and
      // the 32 plain reads below outrun four 32-bit gathers).
      alignas(32) int32_t top[8], bottom[8];
      _mm256_store_si256(reinterpret_cast<__m256i*>(top), i0);
      _mm256_store_si256(reinterpret_cast<__m256i*>(bottom), i2);
      const __m256i a = LoadPairs(pixels, top), b = LoadPairs(pixels, top + 4);
      const __m256i c = LoadPairs(pixels, bottom), d = LoadPairs(pixels, bottom + 4);
      p[0] = PairFirsts(a, b);
      p[1] = PairSeconds(a, b);
      p[2] = PairFirsts(c, d);
      p[3] = PairSeconds(c, d);
    } else {
      const __m256i c1 = TileColumnPart(x1, low5);
      const __m256i at[4] = {i0, _mm256_add_epi32(r0, c1), i2, _mm256_add_epi32(r1, c1)};
      for (int k = 0; k < 4; ++k) {
        alignas(32) int32_t where[8];
        _mm256_store_si256(reinterpret_cast<__m256i*>(where), at[k]);
        p[k] = _mm256_setr_epi32(pixels[where[0]], pixels[where[1]], pixels[where[2]], pixels[where[3]],
                                 pixels[where[4]], pixels[where[5]], pixels[where[6]], pixels[where[7]]);
      }
    }
    const __m256i wt[4] = {_mm256_mullo_epi32(gx, gy), _mm256_mullo_epi32(fx, gy), _mm256_mullo_epi32(gx, fy),
                           _mm256_mullo_epi32(fx, fy)};
    __m256i v = zero;
    for (int ch = 0; ch < 4; ++ch) {
      __m256i sum = zero;
      for (int k = 0; k < 4; ++k)
        sum = _mm256_add_epi32(sum, _mm256_mullo_epi32(wt[k], _mm256_and_si256(_mm256_srli_epi32(p[k], 8 * ch), byte)));
      __m256i q = _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_cvtepi32_ps(sum), reciprocal));
      const __m256i rest = _mm256_sub_epi32(sum, _mm256_mullo_epi32(q, full));
      q = _mm256_add_epi32(q, _mm256_cmpgt_epi32(zero, rest));
      q = _mm256_sub_epi32(q, _mm256_cmpgt_epi32(rest, fullLess1));
      v = _mm256_or_si256(v, _mm256_sll_epi32(q, _mm_cvtsi32_si128(8 * ch)));
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), v);
  }
  return i;
}
#else
#define TF_SAMPLERS_HAVE_AVX2 0
#endif

}  // namespace

bool gForceBaselineSamplers = false;
bool gForceAvx2Samplers = false;

void SampleImageBilinearWrappedPoints(const TMTC& image, const int32_t* xs, const int32_t* ys, int32_t n,
                                      uint32_t* out) {
  int32_t i = 0;
#if TF_SAMPLERS_HAVE_AVX2
  if (ProcessorHasAvx2() && !gForceBaselineSamplers) i = WrappedBilinearAvx2(image, xs, ys, n, out);
#endif
  for (; i < n; ++i) out[i] = SampleImageBilinear(image, xs[i], ys[i], true);
}

void SampleTilesBilinearWrappedPoints(const STiledPixels& tiles, const int32_t* xs, const int32_t* ys, int32_t n,
                                      uint32_t* out) {
  int32_t i = 0;
#if TF_SAMPLERS_HAVE_AVX2
  if (ProcessorHasAvx2() && !gForceBaselineSamplers) i = TiledBilinearAvx2(tiles, xs, ys, n, out);
#endif
  for (; i < n; ++i) out[i] = SampleTilesBilinear(tiles, xs[i], ys[i]);
}

SamplerBody SamplePointsBody() {
#if TF_SAMPLERS_HAVE_AVX2
  if (ProcessorHasAvx2() && !gForceBaselineSamplers)
    return ProcessorHasAvx512() && !gForceAvx2Samplers ? SamplerBody::kAvx512 : SamplerBody::kAvx2;
#endif
  return SamplerBody::kBaseline;
}

void SamplePoints(const TMTC& image, SampleKind kind, const int32_t* xs, const int32_t* ys, int32_t n,
                  uint32_t* out) {
#if TF_SAMPLERS_HAVE_AVX2
  const SamplerBody body = SamplePointsBody();
  if (body != SamplerBody::kBaseline) {
    int32_t done = 0;
    if (body == SamplerBody::kAvx512) {
      done = SamplePointsAvx512(image, kind, xs, ys, n, out);
      xs += done;
      ys += done;
      out += done;
      n -= done;
    }
    done = SamplePointsAvx2(image, kind, xs, ys, n, out);
    xs += done;
    ys += done;
    out += done;
    n -= done;
  }
#endif
  switch (kind) {
    case SampleKind::kClamped:
      for (int32_t i = 0; i < n; ++i) out[i] = SampleOne<ClampedNeighbours>(image, xs[i], ys[i], Pack::kPlain);
      return;
    case SampleKind::kClampedSat:
      for (int32_t i = 0; i < n; ++i) out[i] = SampleOne<ClampedNeighbours>(image, xs[i], ys[i], Pack::kSatAll);
      return;
    case SampleKind::kWrapped:
      for (int32_t i = 0; i < n; ++i) out[i] = SampleOne<WrappedNeighbours>(image, xs[i], ys[i], Pack::kPlain);
      return;
    case SampleKind::kWrappedSat:
      for (int32_t i = 0; i < n; ++i) out[i] = SampleOne<WrappedNeighbours>(image, xs[i], ys[i], Pack::kSatColour);
      return;
    case SampleKind::kPow2WrappedSat:
      for (int32_t i = 0; i < n; ++i) out[i] = SampleOne<Pow2Neighbours>(image, xs[i], ys[i], Pack::kSatAll);
      return;
  }
}

uint32_t SampleClamped(const TMTC& image, int32_t x, int32_t y) {
  return SampleOne<ClampedNeighbours>(image, x, y, Pack::kPlain);
}
uint32_t SampleClampedSat(const TMTC& image, int32_t x, int32_t y) {
  return SampleOne<ClampedNeighbours>(image, x, y, Pack::kSatAll);
}
uint32_t SamplePairClamped(const TMTC& image, int32_t px, int32_t py, int32_t qx, int32_t qy) {
  return SamplePair(image, px, py, qx, qy, Pack::kPlain);
}
uint32_t SamplePairClampedSat(const TMTC& image, int32_t px, int32_t py, int32_t qx, int32_t qy) {
  return SamplePair(image, px, py, qx, qy, Pack::kSatAll);
}
uint32_t SampleWrapped(const TMTC& image, int32_t x, int32_t y) {
  return SampleOne<WrappedNeighbours>(image, x, y, Pack::kPlain);
}
uint32_t SampleWrappedSat(const TMTC& image, int32_t x, int32_t y) {
  return SampleOne<WrappedNeighbours>(image, x, y, Pack::kSatColour);
}
uint32_t SamplePow2Wrapped(const TMTC& image, int32_t x, int32_t y) {
  return SampleOne<Pow2Neighbours>(image, x, y, Pack::kPlain);
}
uint32_t SamplePow2WrappedSat(const TMTC& image, int32_t x, int32_t y) {
  return SampleOne<Pow2Neighbours>(image, x, y, Pack::kSatAll);
}

// ---------------------------------------------------------------------------------------------
// Modulo and levels

double FloatMod(double x, double n) {
  double r = x - n * std::trunc(x / n);
  if (r >= n) {
    r -= n;
  } else {
    for (int32_t i = 0; i < 2 && r < 0; ++i) r += n;
  }
  return r;
}

namespace {

int32_t TruncClamped(double v, double lo, double hi) {
  if (std::isnan(v)) return static_cast<int32_t>(lo);
  const double t = std::trunc(v);
  return static_cast<int32_t>(t < lo ? lo : t > hi ? hi : t);
}

int32_t ClampFix(int64_t v) { return static_cast<int32_t>(v < 0 ? 0 : v > 65536 ? 65536 : v); }

// Differences of 16.16 values, kept inside int32 (FixDiv's range).
int32_t Diff(int32_t a, int32_t b) {
  return static_cast<int32_t>(std::clamp<int64_t>(int64_t{a} - b, INT32_MIN, INT32_MAX));
}

// x to the power e, of Singles.
double PowerCurve(float x, float e) { return std::pow(static_cast<double>(x), static_cast<double>(e)); }

}  // namespace

int32_t LevelToFix(double level) { return TruncClamped(level * 257.00392156862745 + 0.5, 0, 65536); }
int32_t FixToLevel(double fix) { return TruncClamped(fix * 255.0 / 65536.0 + 0.5, 0, 255); }
int32_t PercentToFix(double percent) { return TruncClamped(percent * 655.36 + 0.5, INT32_MIN, INT32_MAX); }

int32_t LevelCurve(int32_t value, int32_t low, int32_t middle, int32_t high, uint8_t mode) {
  int32_t t = FixDiv(Diff(value, low), Diff(high, low));
  int64_t f;
  if (mode != 0) {
    const int32_t m = static_cast<int32_t>((int64_t{middle} + 1) / 2);
    if (m < t)
      f = int64_t{FixDiv(FixMul(Diff(t, m), 32768), Diff(65536, m))} + 32768;
    else
      f = FixDiv(FixMul(t, 32768), m);
  } else {
    t = std::clamp(t, 0, 65536);
    if (middle <= 65536) {
      f = TruncClamped(PowerCurve(static_cast<float>(t) / 65536.0f, static_cast<float>(middle) / 65536.0f) * 65536.0,
                       INT32_MIN, INT32_MAX);
    } else {
      f = 65536 - int64_t{TruncClamped(PowerCurve(static_cast<float>(65536 - t) / 65536.0f,
                                                  static_cast<float>(Diff(131072, middle)) / 65536.0f) *
                                           65536.0,
                                       INT32_MIN, INT32_MAX)};
    }
  }
  return ClampFix(f);
}

int32_t LerpFix(int32_t t, int32_t a, int32_t b) { return ClampFix(int64_t{a} + FixMul(t, Diff(b, a))); }

int32_t LevelMap(int32_t value, int32_t low, int32_t middle, int32_t high, int32_t outLow, int32_t outHigh,
                 uint8_t mode) {
  return LerpFix(LevelCurve(value, low, middle, high, mode), outLow, outHigh);
}

}  // namespace tf
