// Noise, diffuse and median.
#include "filters/NoiseDiffuseMedian.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <vector>

#include "filters/Convolve.h"
#include "filters/rows/FilterBands.h"
#include "filters/FilterBlocks.h"
#include "filters/rows/FilterLoops.h"
#include "filters/rows/MedianRows.h"
#include "platform/ByteOrder.h"
#include "raster/ScaleImage.h"

namespace tf {

namespace {

int32_t ClampByte(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, 0, 255)); }

// Each of B, G, R, A the smaller (darker) or larger (lighter) of the two.
uint32_t CombineBytes(uint32_t sample, uint32_t current, int32_t mode) {
  if (mode == 0) return sample;
  uint32_t out = 0;
  for (int32_t s = 0; s < 32; s += 8) {
    const uint32_t a = (sample >> s) & 0xFFu, b = (current >> s) & 0xFFu;
    out |= (mode == 1 ? std::min(a, b) : std::max(a, b)) << s;
  }
  return out;
}

// Draws of the pixels of Bounds before Work's row y (rows above Work) or the parts of a Work row
// outside Work: count pixels, draws each.
template <class Draw>
void Skip(int64_t pixels, Draw&& draw) {
  for (int64_t i = 0; i < pixels; ++i) draw();
}

// The rows of Bounds from its top to Work's bottom, every pixel drawing in row order; visit(x, y)
// for the pixels of Work after their draws.
template <class Draw, class Visit>
bool DrawRows(const FilterContext& c, Draw&& draw, Visit&& visit) {
  const TRect& b = c.Bounds;
  const TRect& w = c.Work;
  const int64_t width = int64_t{b.right} - b.left;
  for (int32_t y = b.top; y < w.top; ++y) Skip(width, draw);
  for (int32_t y = w.top; y < w.bottom; ++y) {
    Skip(int64_t{w.left} - b.left, draw);
    for (int32_t x = w.left; x < w.right; ++x) {
      draw();
      if (!visit(x, y)) return false;
    }
    Skip(int64_t{b.right} - w.right, draw);
  }
  return true;
}

}  // namespace

bool NoiseFilter(FilterContext& context, const void* block, int32_t size) {
  if (!CheckFilterContext(context) || size != 16 || block == nullptr) return false;
  const int32_t a = BlockWord(block, 0);
  const bool mono = BlockWord(block, 1) != 0;
  GlobalRandomSeed() = static_cast<uint32_t>(BlockWord(block, 2));
  const uint32_t n = static_cast<uint32_t>(a) * 2u;
  int32_t v[3] = {0, 0, 0};  // red, green, blue
  auto draw = [&] {
    if (mono)
      RandomGrey(v, n);
    else
      RandomRGB(v, n);
  };
  return DrawRows(context, draw, [&](int32_t x, int32_t y) {
    const int32_t cov = CoverageAt(context, x, y);
    if (cov <= 0) return true;
    const uint32_t p = context.Store->GetPixel(x, y);
    const int64_t r = ClampByte(int64_t{(p >> 16) & 0xFF} + v[0] - a);
    const int64_t g = ClampByte(int64_t{(p >> 8) & 0xFF} + v[1] - a);
    const int64_t bl = ClampByte(int64_t{p & 0xFF} + v[2] - a);
    const uint32_t q = (p & 0xFF000000u) | static_cast<uint32_t>(r << 16 | g << 8 | bl);
    return WriteCovered(context, x, y, q, cov, true);  // noise never changes alpha
  });
}

bool DiffuseFilter(FilterContext& context, const void* block, int32_t size) {
  if (!CheckFilterContext(context) || size != 16 || block == nullptr) return false;
  const auto* bytes = static_cast<const uint8_t*>(block);
  const int32_t r = BlockWord(block, 0), mode = BlockWord(block, 1);
  if (mode < 0 || mode > 2) return false;
  const bool keepAlpha = context.KeepAlpha != 0;
  if ((bytes[14] != 0) != keepAlpha) return false;
  GlobalRandomSeed() = static_cast<uint32_t>(BlockWord(block, 2));
  const int32_t W = context.Store->Width(), H = context.Store->Height();
  const TMTC& source = *context.Source;
  if (bytes[12] == 0) {
    const uint32_t n = static_cast<uint32_t>(r) * 2u + 1u;
    int64_t dx = 0, dy = 0;
    auto draw = [&] {
      dx = int64_t{GlobalRandom(n)} - r;
      dy = int64_t{GlobalRandom(n)} - r;
    };
    return DrawRows(context, draw, [&](int32_t x, int32_t y) {
      const int32_t cov = CoverageAt(context, x, y);
      if (cov <= 0) return true;
      const int32_t sx = static_cast<int32_t>(std::clamp<int64_t>(x + dx, 0, W - 1));
      const int32_t sy = static_cast<int32_t>(std::clamp<int64_t>(y + dy, 0, H - 1));
      const uint32_t v = CombineBytes(source.GetPixel(sx, sy), context.Store->GetPixel(x, y), mode);
      return WriteCovered(context, x, y, v, cov, keepAlpha);
    });
  }
  // Radial: 16.16 positions.
  if (!FitsFixedPositions(W, H)) return false;
  CScaleImageTMTC scaler(context.Source, nullptr);
  const TRect clip{0, 0, (W - 1) * 65536, (H - 1) * 65536};
  const uint32_t n = static_cast<uint32_t>(r) * 65536u + 1u;
  uint32_t d = 0, theta = 0;
  auto draw = [&] {
    d = GlobalRandom(n);
    theta = GlobalRandom(360);
  };
  bool sampled = true;
  const bool ok = DrawRows(context, draw, [&](int32_t x, int32_t y) {
    const int32_t cov = CoverageAt(context, x, y);
    if (cov <= 0) return true;
    const double angle = static_cast<double>(theta) * std::numbers::pi / 180.0;
    const int64_t px = int64_t{x} * 65536 + 32768 + static_cast<int64_t>(std::cos(angle) * d);
    const int64_t py = int64_t{y} * 65536 + 32768 + static_cast<int64_t>(std::sin(angle) * d);
    uint32_t v = 0;
    if (!SamplePointInside(v, scaler, &FadeTowardColour, clip,
                           static_cast<int32_t>(std::clamp<int64_t>(px, INT32_MIN / 2, INT32_MAX / 2)),
                           static_cast<int32_t>(std::clamp<int64_t>(py, INT32_MIN / 2, INT32_MAX / 2)))) {
      sampled = false;
      return false;
    }
    v = CombineBytes(v, context.Store->GetPixel(x, y), mode);
    return WriteCovered(context, x, y, v, cov, keepAlpha);
  });
  return ok && sampled;
}

int32_t TwoEndedMedian(const uint32_t histogram[256], uint32_t threshold) {
  uint32_t low = 0, high = 0;
  for (int32_t i = 0; i < 256; ++i) {
    low += histogram[i];
    if (low >= threshold) return i;
    high += histogram[255 - i];
    if (high >= threshold) return 255 - i;
  }
  return 0;
}

namespace {

// One channel's histogram of a moving window with the lower median L it last gave and the count
// of values at or below L, kept as values come and go, so that the next L is a few steps away.
struct TrackedHistogram {
  uint32_t h[256]{};
  uint32_t atOrBelow = 0;
  int32_t low = 0;
  void Add(uint32_t v, uint32_t sign) {
    h[v] += sign;
    atOrBelow += v <= static_cast<uint32_t>(low) ? sign : 0u;
  }
  // TwoEndedMedian(h, t) for 1 <= t, with total the sum of h and t = (total + 1) / 2: L is the
  // first value whose count from below reaches t, H the last whose count from above does; the
  // walk meets L at its step L and H at its step 255 - H, L first.
  int32_t Median(uint32_t t, uint32_t total) {
    while (atOrBelow < t) atOrBelow += h[++low];
    while (atOrBelow - h[low] >= t) atOrBelow -= h[low--];
    int32_t high = low;
    if (atOrBelow <= total - t) {
      // The count from above reaches t only past L: the next value present.
      uint32_t c = atOrBelow;
      int32_t j = low;
      while (j < 255 && c + h[j + 1] <= total - t) c += h[++j];
      high = j + 1;
    }
    return low + high <= 255 ? low : high;
  }
};

struct MedianWindow {
  TrackedHistogram a, r, g, b;
  uint32_t count = 0;  // pixels with alpha
  void Add(uint32_t p, uint32_t sign) {
    a.Add(p >> 24, sign);
    if ((p >> 24) == 0) return;
    r.Add((p >> 16) & 0xFF, sign);
    g.Add((p >> 8) & 0xFF, sign);
    b.Add(p & 0xFF, sign);
    count += sign;
  }
  // The colours alone, for windows whose pixels all have the same alpha above 0 (count and the
  // alpha's median then known).
  void AddColours(uint32_t p, uint32_t sign) {
    r.Add((p >> 16) & 0xFF, sign);
    g.Add((p >> 8) & 0xFF, sign);
    b.Add(p & 0xFF, sign);
  }
  uint32_t ColourValue(uint32_t alpha, uint32_t total) {
    const uint32_t t = (total + 1) / 2;
    return alpha << 24 | static_cast<uint32_t>(r.Median(t, total)) << 16 |
           static_cast<uint32_t>(g.Median(t, total)) << 8 | static_cast<uint32_t>(b.Median(t, total));
  }
  uint32_t Value(uint32_t alphaThreshold, uint32_t alphaTotal) {
    uint32_t v = static_cast<uint32_t>(a.Median(alphaThreshold, alphaTotal)) << 24;
    if (count != 0) {
      const uint32_t t = (count + 1) / 2;
      v |= static_cast<uint32_t>(r.Median(t, count)) << 16 | static_cast<uint32_t>(g.Median(t, count)) << 8 |
           static_cast<uint32_t>(b.Median(t, count));
    }
    return v;
  }
};

// The median of a wider radius: one window walked along the Work rows, right along one row and
// left along the next, its histograms moved a column or a row at a time (Source edge-replicated).
// The value of a pixel depends on its window alone. Rows are asked for one after another.
class MedianWideRows {
 public:
  MedianWideRows(const FilterContext& context, int32_t r)
      : r_(r), work_(context.Work), win_(std::make_unique<MedianWindow>()) {
    const TMTC& source = *context.Source;
    const int32_t W = context.Store->Width(), H = context.Store->Height();
    // Source rows Work.top - r .. Work.bottom - 1 + r and columns Work.left - r .. Work.right - 1 + r,
    // clamped into the picture.
    for (int32_t y = work_.top - r; y < work_.bottom + r; ++y) rows_.push_back(source.Pixel(0, std::clamp(y, 0, H - 1)));
    for (int32_t x = work_.left - r; x < work_.right + r; ++x) columns_.push_back(std::clamp(x, 0, W - 1));
    const uint32_t side = 2u * static_cast<uint32_t>(r) + 1u;
    alphaTotal_ = side * side;
    alphaThreshold_ = (alphaTotal_ >> 1) + 1;
  }

  void Row(int32_t y, uint32_t* out) {
    const int32_t r = r_;
    if (last_ == INT32_MIN) {
      // While every pixel the windows read has one alpha above 0 (an opaque layer), that alpha
      // is every window's median and every pixel counts for the colours.
      oneAlpha_ = SourceRow(y - r)[columns_.front()] >> 24;
      for (int32_t j = y - r; j <= y + r; ++j) KeepOneAlpha(j);
      for (int32_t j = y - r; j <= y + r; ++j) AddRow(j, work_.left, kPlus);
      x_ = work_.left;
      right_ = true;
    } else {
      if (oneAlpha_ != 0) {
        KeepOneAlpha(y + r);
        if (oneAlpha_ == 0) {
          // The window as it stands again, with its alphas.
          win_ = std::make_unique<MedianWindow>();
          for (int32_t j = y - 1 - r; j <= y - 1 + r; ++j) AddRow(j, x_, kPlus);
        }
      }
      // Down a row at the column the last row ended on, then back along this one.
      AddRow(y - 1 - r, x_, kMinus);
      AddRow(y + r, x_, kPlus);
      right_ = !right_;
    }
    last_ = y;
    const auto put = [&] {
      out[x_ - work_.left] =
          oneAlpha_ != 0 ? win_->ColourValue(oneAlpha_, alphaTotal_) : win_->Value(alphaThreshold_, alphaTotal_);
    };
    put();
    if (right_) {
      while (x_ + 1 < work_.right) {
        MoveColumn(x_ - r, x_ + 1 + r, y);
        ++x_;
        put();
      }
    } else {
      while (x_ > work_.left) {
        MoveColumn(x_ + r, x_ - 1 - r, y);
        --x_;
        put();
      }
    }
  }

 private:
  static constexpr uint32_t kPlus = 1u, kMinus = ~0u;
  // oneAlpha_ := 0 unless every pixel of row y the windows read has alpha oneAlpha_.
  void KeepOneAlpha(int32_t y) {
    const uint32_t* p = SourceRow(y);
    for (int32_t x = columns_.front(); x <= columns_.back() && oneAlpha_ != 0; ++x)
      if ((p[x] >> 24) != oneAlpha_) oneAlpha_ = 0;
  }
  const uint32_t* SourceRow(int32_t y) const { return rows_[static_cast<size_t>(y - (work_.top - r_))]; }
  int32_t SourceColumn(int32_t x) const { return columns_[static_cast<size_t>(x - (work_.left - r_))]; }
  void AddRow(int32_t y, int32_t cx, uint32_t sign) {
    const uint32_t* p = SourceRow(y);
    if (oneAlpha_ != 0)
      for (int32_t x = cx - r_; x <= cx + r_; ++x) win_->AddColours(p[SourceColumn(x)], sign);
    else
      for (int32_t x = cx - r_; x <= cx + r_; ++x) win_->Add(p[SourceColumn(x)], sign);
  }
  // Column from out of the window and column to into it, rows cy - r .. cy + r.
  void MoveColumn(int32_t from, int32_t to, int32_t cy) {
    const int32_t out = SourceColumn(from), in = SourceColumn(to);
    const uint32_t* const* rows = rows_.data() + (cy - r_ - (work_.top - r_));
    const int32_t side = 2 * r_ + 1;
    if (oneAlpha_ != 0) {
      for (int32_t j = 0; j < side; ++j) {
        win_->AddColours(rows[j][out], kMinus);
        win_->AddColours(rows[j][in], kPlus);
      }
    } else {
      for (int32_t j = 0; j < side; ++j) {
        win_->Add(rows[j][out], kMinus);
        win_->Add(rows[j][in], kPlus);
      }
    }
  }

  int32_t r_;
  TRect work_;
  std::unique_ptr<MedianWindow> win_;
  std::vector<const uint32_t*> rows_;
  std::vector<int32_t> columns_;
  uint32_t alphaTotal_ = 0, alphaThreshold_ = 0, oneAlpha_ = 0;
  int32_t last_ = INT32_MIN, x_ = 0;
  bool right_ = true;
};

constexpr int32_t kStripBlockRows = 64, kBandStripBlockRows = 16;

// The median of radius 2 .. kMaxStripRadius by column histograms: Work's rows made a block at a
// time, each block strip by strip (a strip's counts of every channel kept in the second-level
// cache): the strip's columns counted over the window's rows at the block's first row, then moved
// down a row at a time, each row's windows swept from the columns' counts (MedianStripRow). The
// value of a pixel depends on its window alone. Rows are asked for one after another.
class MedianStripRows {
 public:
  // blockRows: the rows made at once (the bands of a banded run are made whole).
  MedianStripRows(const FilterContext& context, int32_t r, int32_t blockRows)
      : r_(r), work_(context.Work), n_(context.Work.right - context.Work.left), blockRows_(blockRows),
        strip_(std::max(kStripColumns, 4 * r)) {
    const TMTC& source = *context.Source;
    const int32_t W = context.Store->Width(), H = context.Store->Height();
    // Source rows Work.top - r .. Work.bottom - 1 + r and columns Work.left - r .. Work.right - 1 + r,
    // clamped into the picture.
    for (int32_t y = work_.top - r; y < work_.bottom + r; ++y) rows_.push_back(source.Pixel(0, std::clamp(y, 0, H - 1)));
    for (int32_t x = work_.left - r; x < work_.right + r; ++x) columns_.push_back(std::clamp(x, 0, W - 1));
    counts_.resize((median::MedianStripBytes(std::min(strip_, n_) + 2 * r) + 7) / 8);
    values_.resize(static_cast<size_t>(n_) * static_cast<size_t>(blockRows_));
  }

  void Row(int32_t y, uint32_t* out) {
    if (y < top_ || y >= bottom_) Block(y, std::min(y + blockRows_, static_cast<int32_t>(work_.bottom)));
    std::memcpy(out, values_.data() + static_cast<size_t>(y - top_) * static_cast<size_t>(n_),
                4 * static_cast<size_t>(n_));
  }

 private:
  static constexpr int32_t kStripColumns = 256;

  const uint32_t* SourceRow(int32_t y) const { return rows_[static_cast<size_t>(y - (work_.top - r_))]; }

  // The one alpha above 0 of every pixel the windows of rows y0 .. y1 - 1 read, else 0.
  uint32_t OneAlpha(int32_t y0, int32_t y1) const {
    const uint32_t alpha = SourceRow(y0 - r_)[columns_.front()] >> 24;
    if (alpha == 0) return 0;
    for (int32_t y = y0 - r_; y < y1 + r_; ++y) {
      const uint32_t* p = SourceRow(y);
      uint32_t differs = 0;
      for (int32_t x = columns_.front(); x <= columns_.back(); ++x) differs |= (p[x] >> 24) ^ alpha;
      if (differs != 0) return 0;
    }
    return alpha;
  }

  void Block(int32_t y0, int32_t y1) {
    const uint32_t oneAlpha = OneAlpha(y0, y1);
    for (int32_t x0 = 0; x0 < n_; x0 += strip_) {
      const int32_t n = std::min(strip_, n_ - x0);
      const median::SMedianStrip strip =
          median::ClearMedianStrip(reinterpret_cast<uint8_t*>(counts_.data()), n + 2 * r_);
      const int32_t* columnOf = columns_.data() + x0;
      for (int32_t y = y0 - r_; y <= y0 + r_; ++y) median::CountMedianStripRow(strip, SourceRow(y), columnOf, oneAlpha);
      for (int32_t y = y0; y < y1; ++y) {
        const bool first = y == y0;
        median::MedianStripRow(strip, n, r_, oneAlpha, first ? nullptr : SourceRow(y - 1 - r_),
                               first ? nullptr : SourceRow(y + r_), columnOf,
                               values_.data() + static_cast<size_t>(y - y0) * static_cast<size_t>(n_) + x0);
      }
    }
    top_ = y0;
    bottom_ = y1;
  }

  int32_t r_;
  TRect work_;
  int32_t n_, blockRows_, strip_;
  std::vector<const uint32_t*> rows_;
  std::vector<int32_t> columns_;
  std::vector<uint64_t> counts_;
  std::vector<uint32_t> values_;
  int32_t top_ = 0, bottom_ = 0;
};

// The radius-1 median by rows: each Work row's values from three edge-replicated Source rows
// (the walk's result, which depends on nothing but the window). The windows whose alphas are all
// above 0 take each channel's plain median straight from the pixels; a block of pixels with a
// transparent pixel in some window is done again over byte planes.
class MedianRadiusOneRows {
 public:
  explicit MedianRadiusOneRows(const FilterContext& context)
      : source_(*context.Source), W_(context.Store->Width()), H_(context.Store->Height()),
        left_(context.Work.left), n_(context.Work.right - context.Work.left), stride_(n_ + 2 + 32),
        inFrom_(std::clamp(-(left_ - 1), 0, n_ + 2)), inTo_(std::clamp(W_ - (left_ - 1), inFrom_, n_ + 2)),
        flags_(static_cast<size_t>(n_) + 8) {
    for (Slot& s : slots_) {
      s.pixels.assign(static_cast<size_t>(n_) + 2 + 8, 0u);
      s.planes.assign(4 * static_cast<size_t>(stride_), 0);
    }
  }

  // Row y's n values into out (n + 8 writable values).
  void Row(int32_t y, uint32_t* out) {
    if (median::PixelsReadOnlyTheWindows() && RowInPlace(y, out)) return;
    for (int32_t r = y - 1; r <= y + 1; ++r) Load(r);
    const uint32_t* pixelRows[3] = {At(y - 1).pixels.data(), At(y).pixels.data(), At(y + 1).pixels.data()};
    if (!median::MedianOf3x3Pixels(pixelRows, n_, out, flags_.data())) return;
    const uint8_t* rows[3];
    for (int32_t j = 0; j < 3; ++j) {
      Slot& s = At(y - 1 + j);
      if (!s.split) median::SplitPlanes(s.pixels.data(), n_ + 2, s.planes.data(), stride_);
      s.split = true;
      rows[j] = s.planes.data();
    }
    for (int32_t x = 0; x < n_; x += 32) {
      const int32_t m = std::min(32, n_ - x);
      if (std::find(flags_.begin() + x, flags_.begin() + x + m, uint8_t{1}) == flags_.begin() + x + m) continue;
      const uint8_t* at[3] = {rows[0] + x, rows[1] + x, rows[2] + x};
      median::MedianOf3x3(at, stride_, m, out + x);
    }
  }

 private:
  // Three slots by y mod 3, each a padded pixel row and its planes (split when first needed).
  struct Slot {
    std::vector<uint32_t> pixels;
    std::vector<uint8_t> planes;
    int32_t y = INT32_MIN;
    bool split = false;
  };
  Slot& At(int32_t y) { return slots_[((y % 3) + 3) % 3]; }

  // Row y's values read from Source where its rows lie (the windows inside the picture at once,
  // the one or two at its left and right edges from copies of their three columns): true, unless
  // some window holds a transparent pixel (then nothing is settled and the row is done again
  // over copied rows).
  bool RowInPlace(int32_t y, uint32_t* out) {
    const uint32_t* rows[3];
    for (int32_t j = 0; j < 3; ++j) rows[j] = source_.Pixel(0, std::clamp(y - 1 + j, 0, H_ - 1));
    const int32_t right = left_ + n_;
    const int32_t from = std::max(left_, 1), to = std::min(right, W_ - 1);  // windows inside
    for (int32_t x = left_; x < right; ++x) {
      if (x >= from && x < to) {
        x = to - 1;
        continue;
      }
      uint32_t columns[3][3 + 8] = {};
      const uint32_t* edge[3] = {columns[0], columns[1], columns[2]};
      for (int32_t j = 0; j < 3; ++j)
        for (int32_t i = 0; i < 3; ++i) columns[j][i] = rows[j][std::clamp(x - 1 + i, 0, W_ - 1)];
      uint8_t flag[8];
      if (median::MedianOf3x3Pixels(edge, 1, out + (x - left_), flag)) return false;
    }
    if (to > from) {
      const uint32_t* inside[3] = {rows[0] + (from - 1), rows[1] + (from - 1), rows[2] + (from - 1)};
      // The next row's windows read the row below this one's first.
      const uint32_t* ahead = y + 2 < H_ ? source_.Pixel(0, y + 2) + (from - 1) : nullptr;
      if (median::MedianOf3x3Pixels(inside, to - from, out + (from - left_), flags_.data(), ahead)) return false;
    }
    return true;
  }

  // Columns Work.left - 1 .. Work.right of row y, those outside the picture as its edge columns.
  void Load(int32_t y) {
    Slot& s = At(y);
    if (s.y == y) return;
    const uint32_t* row = source_.Pixel(0, std::clamp(y, 0, H_ - 1));
    uint32_t* to = s.pixels.data();
    std::fill(to, to + inFrom_, row[0]);
    if (inTo_ > inFrom_)
      std::memcpy(to + inFrom_, row + (left_ - 1 + inFrom_), 4 * static_cast<size_t>(inTo_ - inFrom_));
    std::fill(to + inTo_, to + n_ + 2, row[W_ - 1]);
    s.y = y;
    s.split = false;
  }

  const TMTC& source_;
  int32_t W_, H_, left_, n_, stride_, inFrom_, inTo_;
  Slot slots_[3];
  std::vector<uint8_t> flags_;
};

bool MedianRadiusOne(FilterContext& context, bool keepAlpha) {
  // Its rows are made in less time than they take to write: on one thread. At full coverage a
  // tile's height of rows is made, then written a tile at a time (a row at a time each row would
  // visit every tile of its width).
  if (context.Coverage == &FullCoverage) {
    MedianRadiusOneRows rows(context);
    return WriteFullCoverageRowsByTiles(context, rows, keepAlpha);
  }
  return WriteRowsCovered(context, keepAlpha, [&] { return MedianRadiusOneRows(context); }, false);
}

bool MedianWide(FilterContext& context, int32_t r, bool keepAlpha) {
  if (r >= 2 && r <= median::kMaxStripRadius) {
    // On threads each band of rows is made by a maker of its own: a block is a band.
    const int32_t blockRows = FilterThreads() <= 1 ? kStripBlockRows : kBandStripBlockRows;
    return WriteRowsCovered(context, keepAlpha, [&] { return MedianStripRows(context, r, blockRows); });
  }
  return WriteRowsCovered(context, keepAlpha, [&] { return MedianWideRows(context, r); });
}

}  // namespace

bool MedianFilter(FilterContext& context, const void* block, int32_t size) {
  if (!CheckFilterContext(context) || size != 8 || block == nullptr) return false;
  const auto* bytes = static_cast<const uint8_t*>(block);
  const int32_t r = bytes[0];
  const bool keepAlpha = bytes[1] != 0 || context.KeepAlpha != 0;
  if (r == 1) return MedianRadiusOne(context, keepAlpha);
  return MedianWide(context, r, keepAlpha);
}

}  // namespace tf
