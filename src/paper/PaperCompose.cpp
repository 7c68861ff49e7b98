// TPaper: composing the picture into the display buffers, painting it, and layer image transfer.
//
// The picture is drawn in two stages: ComposeRect composes the changed rectangle of the layer
// stack into the display buffer (canvas size); the painting then shows that buffer at the view's
// zoom and rotation. On this platform the window copies a prepared buffer in its paint event
// (PaintWindow): whole-number zooms paint straight from the display buffer (canvas colour shown)
// or from the pattern buffer (checker or white behind a transparent canvas); every other view
// is resampled into the view buffer. PaintRect prepares the part of those buffers that shows a
// changed canvas rectangle and asks the window to repaint.
#include <algorithm>
#include <climits>
#include <new>
#include <cmath>
#include <cstring>
#include <vector>

#include "document/LayerData.h"
#include "document/LayerMngr.h"
#include "document/ShellServices.h"
#include "paper/DisplayBlocks.h"
#include "paper/DocumentWindow.h"
#include "paper/Paper.h"
#include "paper/ViewRender.h"
#include "platform/Debug.h"
#include "platform/Host.h"
#include "platform/AddressSpace.h"
#include "platform/PageBlock.h"
#include "platform/Surface.h"
#include "raster/Drawing.h"

namespace tf {

// ---- Composing ----
//
// The display buffer is composed where it is read (paper/DisplayBlocks.h): ComposeRect composes
// at once the parts that hold a composed picture already and notes the rest; DisplayRect and
// DisplayBuffer compose what was noted under what they give, and the view's painting asks for
// what it reads. Dissolving layers draw their pattern from the rectangle's origin, so with one
// in the stack the rectangle is composed at once, as asked.

SComposeKey TPaper::ComposeKey(bool grid) const {
  SComposeKey key;
  key.settings.showCanvasColor = showCanvasColor != 0;
  key.settings.paperColor = paperColor;
  key.settings.modernEngine = HasModernEngine();
  key.grid = grid && gridVisible != 0;
  if (key.grid)
    key.settings.grid = SGridSettings{true, gridStepX, gridStepY, PaperSettings().gridColor};
  else
    key.settings.grid = SGridSettings{false, 0, 0, 0};
  return key;
}

void TPaper::ComposeWithKey(const SRectWH& rect, const SComposeKey& key) const {
  tf::ComposeRect(*displayBuffer_, *layers_, key.settings, rect, key.grid, SComposeRange{});
}

namespace {

// Whether a visible layer of the stack dissolves.
bool AnyDissolving(const CLayerMngr& layers) {
  for (int32_t i = 0; i < layers.Count(); ++i)
    if (const CLayerData* layer = layers.Get(i); layer != nullptr && layer->dissolve != 0 && layer->visible != 0)
      return true;
  return false;
}

}  // namespace

// What stays composed below 1:1 once the view has rendered the whole window (DisplayRestBudget).
constexpr int64_t kZoomOutRestBytes = int64_t{2} << 20;

bool TPaper::ComposeRect(const SRectWH& rect, bool grid) { return ComposeLayerRange(rect, 0, INT32_MAX, true, grid); }

bool TPaper::ComposeLayerRange(const SRectWH& rect, int32_t first, int32_t end, bool background, bool grid) {
  SRectWH clip = rect;
  if (!displayBuffer_->IsValid() || !displayBuffer_->ClipRect(clip)) return false;
  DisplayRect(SRectWH{0, 0, 0, 0});  // the bookkeeping follows the buffer's size
  const bool whole = first <= 0 && end >= layers_->Count() && background;
  if (whole && !AnyDissolving(*layers_)) {
    const auto compose = [this](const SRectWH& r, const SComposeKey& k) { ComposeWithKey(r, k); };
    // A buffer within the budget is composed as asked, whole; only a larger one waits for its
    // parts to be read.
    const int64_t bytes = int64_t{displayBuffer_->Width()} * displayBuffer_->Height() * 4;
    const SComposeKey key = ComposeKey(grid);
    if (bytes <= DisplayBudget() || clip.width < displayBuffer_->Width()) {
      displayBlocks_->Compose(clip, key, bytes <= DisplayBudget(), compose);
      return true;
    }
    // Whole rows where no layer has a committed tile cost nothing to compose (their pages are
    // mapped to the fill they take): those are composed now, the others when read. Bands of
    // 64 rows.
    constexpr int32_t kBand = 64;
    for (int32_t top = clip.top; top < clip.top + clip.height;) {
      const auto blankAt = [&](int32_t t) {
        return LayersUncommittedIn(*layers_, SRectWH{0, t, clip.width, std::min(kBand, clip.top + clip.height - t)});
      };
      const bool blank = blankAt(top);
      int32_t end = std::min(top + kBand, clip.top + clip.height);
      while (end < clip.top + clip.height && blankAt(end) == blank) end = std::min(end + kBand, clip.top + clip.height);
      displayBlocks_->Compose(SRectWH{0, top, clip.width, end - top}, key, blank, compose, blank);
      top = end;
    }
    return true;
  }
  BeforeDisplayWrite(clip, background);
  SComposeSettings settings;
  settings.showCanvasColor = showCanvasColor != 0;
  settings.paperColor = paperColor;
  settings.modernEngine = HasModernEngine();
  settings.grid = SGridSettings{gridVisible != 0, gridStepX, gridStepY, PaperSettings().gridColor};
  return tf::ComposeRect(*displayBuffer_, *layers_, settings, rect, grid, SComposeRange{first, end, background});
}

bool TPaper::ComposeRectXY(int32_t left, int32_t top, int32_t width, int32_t height, bool grid) {
  return ComposeRect(SRectWH{left, top, width, height}, grid);
}

TTC& TPaper::DisplayRect(const SRectWH& rect) const {
  TTC& display = *displayBuffer_;
  // A buffer sized past the bookkeeping (a test's Resize) starts fresh.
  if (displayBlocks_->Width() != display.Width() || displayBlocks_->Height() != display.Height())
    displayBlocks_->Reset(display.Width(), display.Height());
  if (!displayBlocks_->AllComposed())
    displayBlocks_->Ensure(rect, [this](const SRectWH& r, const SComposeKey& k) { ComposeWithKey(r, k); });
  return display;
}

TTC& TPaper::DisplayAt(int32_t x, int32_t y) const {
  const TTC& display = *displayBuffer_;
  const int32_t cx = std::clamp(x, 0, std::max(display.Width() - 1, 0));
  const int32_t cy = std::clamp(y, 0, std::max(display.Height() - 1, 0));
  return DisplayRect(SRectWH{cx, cy, 1, 1});
}

TTC& TPaper::DisplayBuffer() const { return DisplayRect(SRectWH{0, 0, displayBuffer_->Width(), displayBuffer_->Height()}); }

void TPaper::BeforeDisplayWrite(const SRectWH& rect, bool overwrites) {
  DisplayRect(SRectWH{0, 0, 0, 0});
  displayBlocks_->SetWriterTransparent(showCanvasColor == 0);
  displayBlocks_->Write(rect, overwrites, [this](const SRectWH& r, const SComposeKey& k) { ComposeWithKey(r, k); });
}

int64_t TPaper::DisplayBudget() const {
  if (displayBudget_ >= 0) return displayBudget_;
  const SViewGeometry view = ViewGeometry();
  return std::max<int64_t>(int64_t{16} << 20, int64_t{3} * 4 * view.clientWidth * view.clientHeight);
}

void TPaper::TrimDisplay(const SRectWH& keep) const {
  displayBlocks_->Trim(DisplayBudget(), keep.top, keep.height,
                       [this](int32_t top, int32_t height) { return ReleaseDisplayRows(top, height); });
}

void TPaper::TrimDisplay(const SRectWH& keep, int64_t budget) const {
  // Settling: only rows that read as before once composed again go back.
  displayBlocks_->Trim(budget, keep.top, keep.height,
                       [this](int32_t top, int32_t height) { return ReleaseDisplayRows(top, height); }, true);
}

int64_t TPaper::DisplayRestBudget() const {
  // Rows given back are composed again by the next read: past the budget only, as elsewhere,
  // but below 1:1 once the whole window is rendered, where the view keeps its own picture and
  // the navigator reads only what changed since it last read it: there what stays composed only
  // spares composing again the few rows a repaint of a small part reads.
  const int64_t budget = DisplayBudget();
  if (displayBudget_ >= 0 || zoom.denominator <= 0 || zoom.numerator >= zoom.denominator) return budget;
  return std::min(budget, kZoomOutRestBytes);
}

// The display buffer's coordinates over a few rows of memory of their own: the rows of one run of
// blocks are composed there, as into the buffer, without touching the buffer's pages. Rows
// outside the run are not to be read or written.
class TScratchRows final : public TMTC {
 public:
  TScratchRows() {
    ownsBlock_ = false;
    ownsRows_ = false;
  }
  ~TScratchRows() override { TScratchRows::FreeImage(); }
  // Room for rows rows of a width x height picture.
  bool Make(int32_t width, int32_t height, int32_t rows) {
    if (Width() == width && Height() == height && rows <= rowsRoom_) return true;
    try {
      pixels_.assign(static_cast<size_t>(width) * static_cast<size_t>(rows), 0);
      rows_.assign(static_cast<size_t>(height), 0);
    } catch (const std::bad_alloc&) {
      view_ = SDibView{0, 0, nullptr, nullptr};
      rowsRoom_ = 0;
      return false;
    }
    view_ = SDibView{width, height, reinterpret_cast<uint8_t*>(pixels_.data()), rows_.data()};
    rowsRoom_ = rows;
    return true;
  }
  int32_t RowsRoom() const { return rowsRoom_; }
  // Rows top .. top + height - 1 lie in the memory; pixels left .. left + width - 1 of them read zero.
  void Place(const SRectWH& run) {
    for (int32_t& offset : rows_) offset = 0;
    for (int32_t y = 0; y < run.height; ++y) {
      rows_[static_cast<size_t>(run.top + y)] = y * Width() * 4;
      std::memset(Pixel(run.left, run.top + y), 0, size_t{4} * static_cast<size_t>(run.width));
    }
  }
  void FreeImage() override { view_ = SDibView{0, 0, nullptr, nullptr}; }
  bool Resize(int32_t /*width*/, int32_t /*height*/) override { return false; }
  int32_t GetImageSize() const override { return static_cast<int32_t>(pixels_.size() * 4); }
  int32_t GetRowStep() const override { return Width(); }

 private:
  std::vector<uint32_t> pixels_;
  std::vector<int32_t> rows_;
  int32_t rowsRoom_ = 0;
};

namespace {

// Whether [p, p + n) (4-aligned) holds the bytes of out, pages known to hold a pattern compared
// with the pattern rather than read.
bool SameKnowingPages(const PagePatterns& known, const uint8_t* p, size_t n, const uint8_t* out) {
  const size_t page = SystemPageSize();
  size_t done = 0;
  while (done < n) {
    const uintptr_t at = reinterpret_cast<uintptr_t>(p + done);
    const size_t count = std::min(n - done, page - at % page);
    uint32_t value = 0;
    if (known.PatternAt(p + done, value)) {
      for (size_t i = 0; i < count; ++i)
        if (out[done + i] != static_cast<uint8_t>(value >> (8 * ((at + i) & 3)))) return false;
    } else if (std::memcmp(p + done, out + done, count) != 0) {
      return false;
    }
    done += count;
  }
  return true;
}

}  // namespace

int64_t TPaper::UnpinDisplay(const SRectWH& rect) {
  TTC& display = *displayBuffer_;
  DisplayRect(SRectWH{0, 0, 0, 0});
  // A dissolving layer's pattern depends on the rectangle composed: nothing is composed again.
  if (!display.IsValid() || AnyDissolving(*layers_)) return 0;
  TScratchRows scratch;
  if (!scratch.Make(display.Width(), display.Height(), CDisplayBlocks::kBlockHeight)) return 0;
  PagePatterns known(nullptr, 0);
  int32_t knownTop = -1;
  // A run is composed with its key into rows of its own that read zero, as rows given back do; a
  // block whose bytes are what came out can go back and be composed again later.
  const int64_t unpinned = displayBlocks_->Unpin(rect, [&](const SRectWH& run, const SComposeKey& key) -> uint64_t {
    scratch.Place(run);
    tf::ComposeRect(scratch, *layers_, key.settings, run, key.grid, SComposeRange{});
    if (knownTop != run.top) {
      const int32_t* rows = display.RowOffsets();
      const int64_t first = rows[run.top], last = rows[run.top + run.height - 1];
      known = PagePatterns(display.Bits() + std::min(first, last),
                           static_cast<size_t>(std::abs(last - first) + int64_t{display.Width()} * 4));
      knownTop = run.top;
    }
    uint64_t same = 0;
    constexpr int32_t kWidth = CDisplayBlocks::kBlockWidth;
    for (int32_t i = 0; i * kWidth < run.width; ++i) {
      const int32_t left = run.left + i * kWidth, width = std::min(kWidth, run.width - i * kWidth);
      bool equal = true;
      for (int32_t y = run.top; y < run.top + run.height && equal; ++y)
        equal = SameKnowingPages(known, reinterpret_cast<const uint8_t*>(display.Pixel(left, y)), size_t{4} * width,
                                 reinterpret_cast<const uint8_t*>(scratch.Pixel(left, y)));
      if (equal) same |= uint64_t{1} << i;
    }
    return same;
  });
  return unpinned;
}

bool TPaper::ReadDisplay(const SRectWH& source, TScratchRows& scratch,
                         const std::function<bool(const TMTC&)>& read) const {
  TTC& display = *displayBuffer_;
  DisplayRect(SRectWH{0, 0, 0, 0});
  SRectWH rect = source;
  std::vector<uint8_t> bare;
  // A dissolving layer's pattern depends on the rectangle composed: the display composes it.
  if (displayBlocks_->AllComposed() || !display.IsValid() || !display.ClipRect(rect) ||
      !displayBlocks_->BareRows(rect, bare) || AnyDissolving(*layers_)) {
    DisplayRect(source);
    return read(display);
  }
  // Whole blocks: their rows and columns.
  constexpr int32_t kW = CDisplayBlocks::kBlockWidth, kH = CDisplayBlocks::kBlockHeight;
  const int32_t left = rect.left / kW * kW, top = rect.top / kH * kH;
  const int32_t right = std::min(display.Width(), (rect.left + rect.width + kW - 1) / kW * kW);
  const int32_t bottom = std::min(display.Height(), (rect.top + rect.height + kH - 1) / kH * kH);
  const SRectWH blocks{left, top, right - left, bottom - top};
  if (!scratch.Make(display.Width(), display.Height(), std::max(blocks.height, scratch.RowsRoom()))) {
    DisplayRect(source);
    return read(display);
  }
  scratch.Place(blocks);
  // Rows of blocks that hold something composed are composed in the display and copied.
  for (size_t i = 0; i < bare.size();) {
    if (bare[i] != 0) {
      ++i;
      continue;
    }
    size_t end = i;
    while (end < bare.size() && bare[end] == 0) ++end;
    const int32_t y0 = top + static_cast<int32_t>(i) * kH;
    const int32_t y1 = std::min(bottom, top + static_cast<int32_t>(end) * kH);
    DisplayRect(SRectWH{rect.left, std::max(y0, rect.top), rect.width,
                        std::min(y1, rect.top + rect.height) - std::max(y0, rect.top)});
    for (int32_t y = y0; y < y1; ++y)
      std::memcpy(scratch.Pixel(left, y), display.Pixel(left, y), size_t{4} * static_cast<size_t>(blocks.width));
    i = end;
  }
  displayBlocks_->ComposeBare(rect, bare, [&](const SRectWH& r, const SComposeKey& key) {
    tf::ComposeRect(scratch, *layers_, key.settings, r, key.grid, SComposeRange{});
  });
  return read(scratch);
}

bool TPaper::ReleaseDisplayRows(int32_t top, int32_t height) const {
  const TTC& display = *displayBuffer_;
  if (!display.IsValid() || height <= 0) return false;
  const int32_t* rows = display.RowOffsets();
  const int64_t first = rows[top], last = rows[top + height - 1];
  const int64_t rowBytes = int64_t{display.Width()} * 4;
  const uintptr_t begin = reinterpret_cast<uintptr_t>(display.Bits()) + static_cast<uintptr_t>(std::min(first, last));
  const uintptr_t end = begin + static_cast<uintptr_t>(std::abs(last - first) + rowBytes);
  const uintptr_t page = SystemPageSize();
  const uintptr_t a = (begin + page - 1) / page * page, b = end / page * page;
  if (b <= a) return false;
  return ReleasePages(reinterpret_cast<uint8_t*>(a), b - a);
}

bool TPaper::FillBackground(TMTC& buffer, const SRectWH& rect) const {
  return tf::FillBackground(buffer, rect, showCanvasColor != 0, paperColor);
}

bool TPaper::DrawGridRect(const SRectWH& rect) {
  if (gridVisible == 0) return false;
  BeforeDisplayWrite(rect, false);
  const SGridSettings grid{gridVisible != 0, gridStepX, gridStepY, PaperSettings().gridColor};
  return tf::DrawGridRect(*displayBuffer_, rect, grid, showCanvasColor != 0);
}

bool TPaper::DrawGridIn(const TRect& bounds) {
  SRectWH rect;
  BoundsToRect(bounds, rect);
  return DrawGridRect(rect);
}

bool TPaper::DrawGridAll() { return DrawGridRect(SRectWH{0, 0, displayBuffer_->Width(), displayBuffer_->Height()}); }

void TPaper::DrawGrid() {
  DrawGridAll();
  InvalidateWindow(false);
}

// ---- Thumbnails and the navigator ----

bool TPaper::UpdateThumbnailsRect(bool navigatorOnly, int32_t index, const SRectWH& rect) {
  bool drawn = false;
  if (!navigatorOnly) {
    CLayerData* layer = GetLayer(index);
    if (layer != nullptr && layer->Thumbnail() != nullptr) {
      const TMTC& thumbnail = *layer->Thumbnail();
      const SRectWH part =
          ScaledThumbnailRect(rect, thumbnail.Width(), thumbnail.Height(), layer->canvasWidth, layer->canvasHeight);
      drawn = DrawLayerThumbnailRect(index, part);
      if (window_ == nullptr || !window_->IsPlaying()) RedrawLayerList(index);
    }
  }
  if (navigator_ != nullptr && navigator_->IsValid()) {
    const SRectWH part = ScaledThumbnailRect(rect, navigator_->Width(), navigator_->Height(),
                                             displayBuffer_->Width(), displayBuffer_->Height());
    drawn = UpdateNavigatorRect(part) || drawn;
  }
  return drawn;
}

bool TPaper::UpdateThumbnails(bool navigatorOnly, int32_t index, int32_t left, int32_t top, int32_t width,
                              int32_t height) {
  return UpdateThumbnailsRect(navigatorOnly, index, SRectWH{left, top, width, height});
}

bool TPaper::UpdateThumbnailsBounds(bool navigatorOnly, int32_t index, const TRect& bounds) {
  SRectWH rect;
  BoundsToRect(bounds, rect);
  return UpdateThumbnailsRect(navigatorOnly, index, rect);
}

bool TPaper::UpdateThumbnailsSize(bool navigatorOnly, int32_t index, const SSize& size) {
  return UpdateThumbnailsRect(navigatorOnly, index, SRectWH{0, 0, size.width, size.height});
}

bool TPaper::UpdateThumbnailsAll(bool navigatorOnly, int32_t index) {
  return UpdateThumbnailsSize(navigatorOnly, index, SSize{displayBuffer_->Width(), displayBuffer_->Height()});
}

bool TPaper::NavigatorAsKept() const {
  const TMTC& navigator = *navigator_;
  const SNavigatorKept& kept = navigatorKept_;
  return navigator.IsValid() && kept.width == navigator.Width() && kept.height == navigator.Height() &&
         kept.displayWidth == displayBuffer_->Width() && kept.displayHeight == displayBuffer_->Height() &&
         kept.canvasColour == (showCanvasColor != 0) && kept.pattern == (backgroundPattern != 0) &&
         kept.pixels.size() == static_cast<size_t>(navigator.GetImageSize()) &&
         std::memcmp(kept.pixels.data(), navigator.Bits(), kept.pixels.size()) == 0;
}

void TPaper::KeepNavigator() {
  const TMTC& navigator = *navigator_;
  SNavigatorKept& kept = navigatorKept_;
  kept.pixels.clear();
  kept.width = kept.height = 0;
  if (!navigator.IsValid()) return;
  try {
    kept.pixels.assign(navigator.Bits(), navigator.Bits() + navigator.GetImageSize());
  } catch (const std::bad_alloc&) {
    kept.pixels.clear();
    return;
  }
  kept.width = navigator.Width();
  kept.height = navigator.Height();
  kept.displayWidth = displayBuffer_->Width();
  kept.displayHeight = displayBuffer_->Height();
  kept.canvasColour = showCanvasColor != 0;
  kept.pattern = backgroundPattern != 0;
}

bool TPaper::UpdateNavigatorRect(const SRectWH& navigatorRect) {
  if (navigator_ == nullptr) return false;
  const TMTC& display = *displayBuffer_;
  const auto update = [&](const TMTC& from, const SRectWH& part) {
    return tf::UpdateNavigatorRect(*navigator_, from, part, showCanvasColor != 0, backgroundPattern != 0);
  };
  SRectWH rect = navigatorRect;
  DisplayRect(SRectWH{0, 0, 0, 0});
  const SRectWH none{0, 0, 0, 0};
  if (!navigator_->IsValid() || !display.IsValid() || !navigator_->ClipRect(rect)) {
    const bool updated = update(display, navigatorRect);
    TrimDisplay(none, DisplayBudget());
    return updated;
  }
  // The navigator's pixels whose boxes read no cell of the display changed since the navigator
  // last read it are what drawing them again gives, while the navigator holds what its last
  // update left: only the others are drawn.
  CDisplayBlocks& blocks = *displayBlocks_;
  if (!NavigatorAsKept()) blocks.MarkAllUnread();
  const int32_t nw = navigator_->Width(), nh = navigator_->Height();
  const int32_t dw = display.Width(), dh = display.Height();
  constexpr int32_t kCell = CDisplayBlocks::kCellWidth, kRow = CDisplayBlocks::kBlockHeight;
  // The cells each navigator column and row reads.
  std::vector<int32_t> cell0(static_cast<size_t>(nw)), cell1(static_cast<size_t>(nw));
  std::vector<int32_t> row0(static_cast<size_t>(nh)), row1(static_cast<size_t>(nh));
  for (int32_t x = 0; x < nw; ++x) {
    const SRectWH box = NavigatorSourceRect(SRectWH{x, 0, 1, 1}, nw, nh, dw, dh);
    cell0[static_cast<size_t>(x)] = box.left / kCell;
    cell1[static_cast<size_t>(x)] = (box.left + box.width - 1) / kCell;
  }
  for (int32_t y = 0; y < nh; ++y) {
    const SRectWH box = NavigatorSourceRect(SRectWH{0, y, 1, 1}, nw, nh, dw, dh);
    row0[static_cast<size_t>(y)] = box.top / kRow;
    row1[static_cast<size_t>(y)] = (box.top + box.height - 1) / kRow;
  }
  // Bands of the navigator's rows, a few at a time (fewer when their display rows would pass a
  // third of the budget); in each, the runs of columns that read a changed cell, the display
  // under each run composed first (rows that hold nothing composed into rows of their own), rows
  // composed for earlier runs given back past the budget.
  const int64_t budget = DisplayBudget();
  const int64_t rowBytes = int64_t{dw} * 4;
  const int64_t perRow = std::max<int64_t>(1, dh / std::max(nh, 1)) * rowBytes;
  const int32_t band = static_cast<int32_t>(std::clamp<int64_t>(budget / 3 / perRow, 1, 4));
  const int32_t cellColumns = blocks.CellColumns();
  std::vector<uint8_t> cellUnread(static_cast<size_t>(cellColumns));
  std::vector<uint8_t> columnUnread(static_cast<size_t>(nw));
  TScratchRows scratch;
  bool all = true;
  for (int32_t top = rect.top; top < rect.top + rect.height; top += band) {
    const int32_t height = std::min(band, rect.top + rect.height - top);
    std::fill(cellUnread.begin(), cellUnread.end(), uint8_t{0});
    for (int32_t r = row0[static_cast<size_t>(top)]; r <= row1[static_cast<size_t>(top + height - 1)]; ++r)
      for (int32_t c = 0; c < cellColumns; ++c)
        if (blocks.Unread(c, r)) cellUnread[static_cast<size_t>(c)] = 1;
    for (int32_t x = rect.left; x < rect.left + rect.width; ++x) {
      uint8_t unread = 0;
      for (int32_t c = cell0[static_cast<size_t>(x)]; c <= cell1[static_cast<size_t>(x)] && unread == 0; ++c)
        unread = cellUnread[static_cast<size_t>(c)];
      columnUnread[static_cast<size_t>(x)] = unread;
    }
    for (int32_t x = rect.left; x < rect.left + rect.width;) {
      if (columnUnread[static_cast<size_t>(x)] == 0) {
        ++x;
        continue;
      }
      // A run, joined with the next when a few columns apart.
      int32_t end = x + 1;
      for (;;) {
        while (end < rect.left + rect.width && columnUnread[static_cast<size_t>(end)] != 0) ++end;
        int32_t next = end;
        while (next < rect.left + rect.width && next < end + 2 && columnUnread[static_cast<size_t>(next)] == 0) ++next;
        if (next < rect.left + rect.width && next < end + 2) {
          end = next;
          continue;
        }
        break;
      }
      const SRectWH part{x, top, end - x, height};
      const SRectWH source = NavigatorSourceRect(part, nw, nh, dw, dh);
      const bool drawn = ReadDisplay(source, scratch, [&](const TMTC& from) { return update(from, part); });
      all = drawn && all;
      TrimDisplay(source);
      x = end;
    }
  }
  // Cells every navigator pixel that reads them was drawn (or needed no drawing) are read.
  if (all) {
    std::vector<int32_t> first(static_cast<size_t>(cellColumns), INT32_MAX), last(static_cast<size_t>(cellColumns), -1);
    for (int32_t x = 0; x < nw; ++x)
      for (int32_t c = cell0[static_cast<size_t>(x)]; c <= cell1[static_cast<size_t>(x)]; ++c) {
        first[static_cast<size_t>(c)] = std::min(first[static_cast<size_t>(c)], x);
        last[static_cast<size_t>(c)] = std::max(last[static_cast<size_t>(c)], x);
      }
    std::vector<int32_t> firstRow(static_cast<size_t>(blocks.Rows()), INT32_MAX), lastRow(static_cast<size_t>(blocks.Rows()), -1);
    for (int32_t y = 0; y < nh; ++y)
      for (int32_t r = row0[static_cast<size_t>(y)]; r <= row1[static_cast<size_t>(y)]; ++r) {
        firstRow[static_cast<size_t>(r)] = std::min(firstRow[static_cast<size_t>(r)], y);
        lastRow[static_cast<size_t>(r)] = std::max(lastRow[static_cast<size_t>(r)], y);
      }
    const auto inside = [](int32_t a, int32_t b, int32_t from, int32_t count) {
      return a > b || (a >= from && b < from + count);
    };
    for (int32_t r = 0; r < blocks.Rows(); ++r) {
      if (!inside(firstRow[static_cast<size_t>(r)], lastRow[static_cast<size_t>(r)], rect.top, rect.height)) continue;
      for (int32_t c = 0; c < cellColumns; ++c)
        if (inside(first[static_cast<size_t>(c)], last[static_cast<size_t>(c)], rect.left, rect.width))
          blocks.SetRead(c, r);
    }
    KeepNavigator();
  } else {
    navigatorKept_.pixels.clear();
  }
  TrimDisplay(none, DisplayBudget());
  // As drawing the whole rect answers: the navigator and the display are valid and meet.
  return true;
}

bool TPaper::UpdateLayerThumbnail(int32_t index) {
  CLayerData* layer = GetLayer(index);
  if (layer == nullptr || layer->Thumbnail() == nullptr) return false;
  return DrawLayerThumbnailRect(index, SRectWH{0, 0, layer->Thumbnail()->Width(), layer->Thumbnail()->Height()});
}

void TPaper::UpdateAllLayerThumbnails() {
  for (int32_t i = 0; i < GetLayerCount(); ++i) UpdateLayerThumbnail(i);
}

bool TPaper::DrawLayerThumbnailRect(int32_t index, const SRectWH& thumbnailRect) {
  CLayerData* layer = GetLayer(index);
  return layer != nullptr && tf::DrawLayerThumbnailRect(*layer, thumbnailRect);
}

// ---- Layer image transfer ----

bool TPaper::PutImageToLayer(int32_t index, const TMTC& image, int32_t opacity, const SRectWH& source,
                             const TPoint& dest) {
  CLayerData* layer = GetLayer(index);
  if (layer == nullptr || layer->Store() == nullptr) return false;
  TPoint point = dest;
  SRectWH area = source;
  return layer->Store()->CopyFromImage(image, point, area, opacity);
}

bool TPaper::PutImage(int32_t index, const TMTC& image, int32_t opacity, int32_t x, int32_t y) {
  return PutImageToLayer(index, image, opacity, SRectWH{0, 0, image.Width(), image.Height()}, TPoint{x, y});
}

bool TPaper::GetLayerImage(TMTC& image, int32_t index, int32_t opacity, bool skipTransparentFill,
                           const SRectWH& source, const TPoint& dest) const {
  const CLayerData* layer = GetLayer(index);
  if (layer == nullptr || layer->Store() == nullptr) return false;
  TPoint point = dest;
  SRectWH area = source;
  return layer->Store()->CopyToImage(image, point, area, opacity, skipTransparentFill);
}

bool TPaper::GetLayerImageAll(TMTC& image, int32_t index, int32_t opacity, bool skipTransparentFill, int32_t x,
                              int32_t y) const {
  const CLayerData* layer = GetLayer(index);
  if (layer == nullptr || layer->Store() == nullptr) return false;
  return layer->Store()->CopyAllToImage(image, x, y, opacity, skipTransparentFill);
}

// ---- Painting ----

SViewGeometry TPaper::ViewGeometry() const {
  SViewGeometry view;
  view.zoomNumerator = zoom.numerator;
  view.zoomDenominator = zoom.denominator;
  view.scrollX = viewScroll.x;
  view.scrollY = viewScroll.y;
  view.offsetX = viewOffset.x;
  view.offsetY = viewOffset.y;
  view.angle = rotation.radians;
  view.sine = rotation.sine;
  view.cosine = rotation.cosine;
  if (window_ != nullptr) {
    const SSize client = window_->ClientSize();
    view.clientWidth = std::max(client.width, 0);
    view.clientHeight = std::max(client.height, 0);
  }
  return view;
}

bool TPaper::IsWholeZoomView() const {
  return tf::IsWholeZoomView(displayBuffer_->Width(), displayBuffer_->Height(), zoom.numerator, zoom.denominator);
}

bool TPaper::UseSmoothZoom() const {
  return window_ != nullptr && window_->SmoothDrawing() && (!IsWholeZoomView() || IsRotated());
}

bool TPaper::PaintRect(WindowHandle window, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  return PaintRect(window, TRect{left, top, right, bottom});
}

bool TPaper::PaintRect(WindowHandle window, const TRect& rect) {
  if (window_ == nullptr || window != window_->Handle()) return false;
  TRect bounds{std::max(rect.left, 0), std::max(rect.top, 0), std::min(rect.right, displayBuffer_->Width()),
               std::min(rect.bottom, displayBuffer_->Height())};
  if (bounds.left >= bounds.right || bounds.top >= bounds.bottom) return false;
  SRectWH canvasRect;
  BoundsToRect(bounds, canvasRect);
  window_->EraseBrushOutline();
  bool painted;
  if (!IsWholeZoomView() || IsRotated())
    painted = PaintRotated(canvasRect);
  else if (showCanvasColor != 0)
    painted = true;  // the window paints straight from the display buffer (PaintDirect)
  else
    painted = PreparePatternBuffer() && StretchToWindow(nullptr, *patternBuffer_, canvasRect);
  if (painted) window_->Invalidate(false);
  return painted;
}

void TPaper::SetViewSource(TMTC* source) {
  // Only a picture of the display buffer's size stands in for it.
  if (source != nullptr && (!source->IsValid() || source->Width() != displayBuffer_->Width() ||
                            source->Height() != displayBuffer_->Height()))
    source = nullptr;
  viewSource_ = source;
}

TMTC& TPaper::ShownImage() const { return viewSource_ != nullptr ? *viewSource_ : *displayBuffer_; }

namespace {

// The canvas rect a whole-number zoom (16.16 factor z) shows in a window of the size, a pixel
// wider on each side, clipped to the canvas.
SRectWH VisibleCanvasRect(const SViewGeometry& view, int32_t canvasWidth, int32_t canvasHeight) {
  if (view.zoomDenominator <= 0 || view.zoomNumerator <= 0) return SRectWH{0, 0, canvasWidth, canvasHeight};
  const int64_t z = FixDiv(view.zoomNumerator, view.zoomDenominator);
  if (z <= 0) return SRectWH{0, 0, canvasWidth, canvasHeight};
  const int64_t x0 = int64_t{view.scrollX} - z * view.offsetX / 65536;
  const int64_t y0 = int64_t{view.scrollY} - z * view.offsetY / 65536;
  const auto canvasAt = [z](int64_t window, int64_t origin) { return (window - origin) * 65536 / z; };
  const int64_t left = std::clamp<int64_t>(canvasAt(0, x0) - 2, 0, canvasWidth);
  const int64_t top = std::clamp<int64_t>(canvasAt(0, y0) - 2, 0, canvasHeight);
  const int64_t right = std::clamp<int64_t>(canvasAt(view.clientWidth, x0) + 2, 0, canvasWidth);
  const int64_t bottom = std::clamp<int64_t>(canvasAt(view.clientHeight, y0) + 2, 0, canvasHeight);
  return SRectWH{static_cast<int32_t>(left), static_cast<int32_t>(top), static_cast<int32_t>(right - left),
                 static_cast<int32_t>(bottom - top)};
}

SRectWH Intersect(const SRectWH& a, const SRectWH& b) {
  const int64_t l = std::max(a.left, b.left), t = std::max(a.top, b.top);
  const int64_t r = std::min(int64_t{a.left} + a.width, int64_t{b.left} + b.width);
  const int64_t d = std::min(int64_t{a.top} + a.height, int64_t{b.top} + b.height);
  if (l >= r || t >= d) return SRectWH{0, 0, 0, 0};
  return SRectWH{static_cast<int32_t>(l), static_cast<int32_t>(t), static_cast<int32_t>(r - l),
                 static_cast<int32_t>(d - t)};
}

}  // namespace

bool TPaper::PaintDirect(Surface& surface, const SRectWH& rect) {
  if (viewSource_ != nullptr) return tf::PaintDirect(surface, ShownImage(), rect, ViewGeometry());
  // At a whole-number zoom every canvas pixel lands on whole window pixels: the part of the rect
  // in the window paints what the whole rect paints there.
  const SViewGeometry view = ViewGeometry();
  SRectWH part = rect;
  if (view.clientWidth > 0 && view.clientHeight > 0)
    part = Intersect(rect, VisibleCanvasRect(view, displayBuffer_->Width(), displayBuffer_->Height()));
  if (part.width <= 0) return false;
  const bool painted = tf::PaintDirect(surface, DisplayRect(part), part, view);
  TrimDisplay(part);
  return painted;
}

int32_t TPaper::GiveBackDisplay() {
  const TTC& display = DisplayRect(SRectWH{0, 0, 0, 0});  // the bookkeeping follows the buffer's size
  if (!display.IsValid()) return 0;
  // Every other view keeps its own picture (the view or pattern buffer) and reads the display
  // only for what changes or comes into sight.
  SRectWH keep{0, 0, 0, 0};
  if (viewSource_ == nullptr && showCanvasColor != 0 && IsWholeZoomView() && !IsRotated()) {
    const SViewGeometry view = ViewGeometry();
    keep = view.clientWidth > 0 && view.clientHeight > 0 ? VisibleCanvasRect(view, display.Width(), display.Height())
                                                         : SRectWH{0, 0, display.Width(), display.Height()};
  }
  return displayBlocks_->Trim(0, keep.top, keep.height,
                              [this](int32_t top, int32_t height) { return ReleaseDisplayRows(top, height); }, true);
}

bool TPaper::StretchToWindow(Surface* surface, TMTC& dest, const SRectWH& canvasRect) {
  const SViewGeometry view = ViewGeometry();
  // Only the canvas pixels that land in the destination are read.
  if (viewSource_ == nullptr) {
    SViewGeometry inDest = view;
    inDest.clientWidth = dest.Width();
    inDest.clientHeight = dest.Height();
    const SRectWH read =
        Intersect(canvasRect, VisibleCanvasRect(inDest, displayBuffer_->Width(), displayBuffer_->Height()));
    DisplayRect(read);
    const bool stretched = tf::StretchToWindow(surface, dest, canvasRect, *displayBuffer_, view,
                                               showCanvasColor != 0, backgroundPattern != 0);
    TrimDisplay(read);
    return stretched;
  }
  return tf::StretchToWindow(surface, dest, canvasRect, ShownImage(), view, showCanvasColor != 0,
                             backgroundPattern != 0);
}

bool TPaper::RenderViewBands(const SRectWH& destRect, const TPoint& centre,
                             const std::function<bool(const SRectWH&)>& render) {
  if (viewSource_ != nullptr) return render(destRect);
  const SViewGeometry view = ViewGeometry();
  const int32_t width = displayBuffer_->Width(), height = displayBuffer_->Height();
  const SRectWH whole = ViewSourceRect(destRect, view.clientWidth, view.clientHeight, centre, view, width, height);
  const int64_t budget = DisplayBudget();
  const int64_t rowBytes = int64_t{width} * 4;
  DisplayRect(SRectWH{0, 0, 0, 0});
  const auto trim = [this](const SRectWH& keep) { TrimDisplay(keep); };
  // Once rendered, nothing needs to stay composed: rows past the budget go back, the blocks of
  // merged strokes with them.
  const SRectWH none{0, 0, 0, 0};
  const bool wholeWindow = destRect.left <= 0 && destRect.top <= 0 &&
                           int64_t{destRect.left} + destRect.width >= view.clientWidth &&
                           int64_t{destRect.top} + destRect.height >= view.clientHeight;
  // A part of the window (a stroke's piece) keeps the budget: the next part reads next to it.
  const auto rest = [this, &none, wholeWindow] {
    TrimDisplay(none, wholeWindow ? DisplayRestBudget() : DisplayBudget());
  };
  if (displayBlocks_->AllComposed() || int64_t{whole.height} * rowBytes <= budget) {
    DisplayRect(whole);
    const bool rendered = render(destRect);
    rest();
    return rendered;
  }
  // Bands of 64 window rows (fewer when their source rows would pass a third of the budget).
  const double perRow = std::max(1.0, 1.0 / static_cast<double>(view.Zoom())) * static_cast<double>(rowBytes);
  const int32_t band =
      static_cast<int32_t>(std::clamp<double>(static_cast<double>(budget) / 3.0 / perRow, 1.0, 64.0));
  bool any = false;
  for (int64_t top = destRect.top; top < int64_t{destRect.top} + destRect.height; top += band) {
    const SRectWH part{destRect.left, static_cast<int32_t>(top), destRect.width,
                       static_cast<int32_t>(std::min<int64_t>(band, int64_t{destRect.top} + destRect.height - top))};
    const SRectWH source = ViewSourceRect(part, view.clientWidth, view.clientHeight, centre, view, width, height);
    DisplayRect(source);
    any = render(part) || any;
    trim(source);
  }
  rest();
  return any;
}

bool TPaper::PaintRotated(const SRectWH& canvasRect) {
  const SViewGeometry view = ViewGeometry();
  // The view buffer keeps the whole window's picture; a buffer of another size is rendered whole.
  if (viewBuffer_->Width() != view.clientWidth || viewBuffer_->Height() != view.clientHeight ||
      !viewBuffer_->IsValid())
    return RenderView();
  TPoint centre;
  GetViewCenter(view.clientWidth, view.clientHeight, centre.x, centre.y);
  const SRectWH square = RotatedPaintSquare(canvasRect, view, centre);
  if (UseSmoothZoom()) return RenderRotatedSmooth(*viewBuffer_, square, centre);
  if (showCanvasColor != 0) return RenderRotatedPlain(*viewBuffer_, square, centre);
  return RenderRotatedNearest(*viewBuffer_, square, centre);
}

bool TPaper::PreparePatternBuffer() {
  if (showCanvasColor != 0) return true;
  const SViewGeometry view = ViewGeometry();
  if (view.clientWidth <= 0 || view.clientHeight <= 0) return false;  // nothing to show
  if (patternBuffer_->IsValid() && patternBuffer_->Width() == view.clientWidth &&
      patternBuffer_->Height() == view.clientHeight)
    return true;
  const bool resized = patternBuffer_->Resize(view.clientWidth, view.clientHeight);
  if (resized && patternBuffer_->IsValid()) patternBuffer_->FillAll(GetViewOutsideColour());
  return resized;
}

bool TPaper::FillBackgroundPattern(TMTC& image, const TRect& bounds, const TPoint& anchor) const {
  return tf::FillBackgroundPattern(image, bounds, anchor, showCanvasColor != 0, backgroundPattern != 0);
}

bool TPaper::RenderRotatedNearest(TMTC& dest, const SRectWH& destRect, const TPoint& viewCentre) {
  const SViewGeometry view = ViewGeometry();
  return RenderViewBands(destRect, viewCentre, [&](const SRectWH& part) {
    return tf::RenderRotatedNearest(dest, ShownImage(), part, viewCentre, view, showCanvasColor != 0,
                                    backgroundPattern != 0, GetViewOutsideColour());
  });
}

bool TPaper::RenderRotatedSmooth(TMTC& dest, const SRectWH& destRect, const TPoint& viewCentre) {
  const SViewGeometry view = ViewGeometry();
  return RenderViewBands(destRect, viewCentre, [&](const SRectWH& part) {
    return tf::RenderRotatedSmooth(dest, ShownImage(), *viewScaler_, part, viewCentre, view, showCanvasColor != 0,
                                   backgroundPattern != 0, GetViewOutsideColour());
  });
}

bool TPaper::RenderRotatedPlain(TMTC& dest, const SRectWH& destRect, const TPoint& viewCentre) {
  const SViewGeometry view = ViewGeometry();
  return RenderViewBands(destRect, viewCentre, [&](const SRectWH& part) {
    return RotateScaleTo(ShownImage(), dest, static_cast<float>(viewCentre.x), static_cast<float>(viewCentre.y), part,
                         view.angle, 1.0f / view.Zoom());
  });
}

bool TPaper::RenderView() {
  const SViewGeometry view = ViewGeometry();
  if (view.clientWidth <= 0 || view.clientHeight <= 0) return false;  // no window area: nothing to render
  if (!IsWholeZoomView() || IsRotated()) {
    if ((viewBuffer_->Width() != view.clientWidth || viewBuffer_->Height() != view.clientHeight ||
         !viewBuffer_->IsValid()) &&
        !viewBuffer_->Resize(view.clientWidth, view.clientHeight))
      return false;
    if (!viewBuffer_->IsValid()) return false;
    TPoint centre;
    GetViewCenter(view.clientWidth, view.clientHeight, centre.x, centre.y);
    const SRectWH whole{0, 0, view.clientWidth, view.clientHeight};
    if (window_ != nullptr && window_->SmoothDrawing()) {
      WaitCursor busy;
      return RenderRotatedSmooth(*viewBuffer_, whole, centre);
    }
    if (showCanvasColor != 0) return RenderRotatedPlain(*viewBuffer_, whole, centre);
    return RenderRotatedNearest(*viewBuffer_, whole, centre);
  }
  if (showCanvasColor != 0 || !PreparePatternBuffer()) return false;
  patternBuffer_->FillAll(GetViewOutsideColour());
  return StretchToWindow(nullptr, *patternBuffer_, SRectWH{0, 0, displayBuffer_->Width(), displayBuffer_->Height()});
}

bool TPaper::PaintWindow(Surface* surface) {
  if (surface == nullptr) return false;
  if (!IsWholeZoomView() || IsRotated())
    return viewBuffer_->IsValid() && PaintToDC(*viewBuffer_, *surface, 0, 0);
  if (showCanvasColor != 0)
    return PaintDirect(*surface, SRectWH{0, 0, displayBuffer_->Width(), displayBuffer_->Height()});
  return patternBuffer_->IsValid() && PaintToDC(*patternBuffer_, *surface, 0, 0);
}

}  // namespace tf
