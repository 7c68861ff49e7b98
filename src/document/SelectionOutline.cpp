/*
 * Traces where an 8-bit selection mask changes between inside (nonzero) and outside into four
 * point lists (left, right, top and bottom edges), draws those points as patterned one-pixel dots,
 * and keeps selection slots that each hold a mask channel, an outline and a thumbnail. CPointList
 * stores points in separately allocated blocks and appends only to the last one. CAntPoints fills
 * its lists through TraceRect, either from a whole channel (Trace) or from a tiled store read
 * without committing tiles (TraceStore). Draw then maps each point to client coordinates through
 * the canvas and blits dots picked by the pattern. TSelectMng sizes each slot's channel to the
 * picture and fits the slot's thumbnail within kThumbnailSide.
 */
#include "document/SelectionOutline.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

#include "document/MaskCanvas.h"
#include "platform/Surface.h"
#include "raster/BlockVCH.h"
#include "raster/ChannelShapes.h"

namespace tf {

// ---------------------------------------------------------------------------------------------
// CPointList

CPointList::CPointList(int32_t capacity) {
  try {
    // At least one block slot is reserved, so a capacity of zero or less still reserves one.
    blocks_.reserve(static_cast<size_t>(std::max(capacity, 1)));
  } catch (const std::bad_alloc&) {
    // AddBlock grows the table when it can.
  }
}

// No write position is left, so the next Add allocates a fresh block; returns the number of blocks
// freed.
int32_t CPointList::Clear() {
  const int32_t count = BlockCount();
  blocks_.clear();
  freePlaces_ = 0;
  writePos_ = nullptr;
  return count;
}

// Unlike Clear, leaves one empty block ready; on a failed allocation the list stays empty with no
// write position, and the result is false.
bool CPointList::Reset() {
  Clear();
  return AddBlock();
}

bool CPointList::AddBlock() {
  // Allocated with nothrow new, so running out of memory gives false instead of an exception; the
  // block is zeroed before use.
  std::unique_ptr<TPoint[]> block(new (std::nothrow) TPoint[kBlockPoints]);
  if (!block) return false;
  std::memset(static_cast<void*>(block.get()), 0, sizeof(TPoint) * kBlockPoints);
  try {
    blocks_.push_back(std::move(block));
  } catch (const std::bad_alloc&) {
    return false;
  }
  // The write position moves only once the block is in the table, so a failed push leaves the
  // earlier state untouched.
  freePlaces_ = kBlockPoints;
  writePos_ = blocks_.back().get();
  return true;
}

bool CPointList::Add(const TPoint& point) {
  // A full last block, or a list just cleared, gets a new block; points already stored never move.
  if (freePlaces_ <= 0 || writePos_ == nullptr) {
    if (!AddBlock()) return false;
  }
  *writePos_++ = point;
  --freePlaces_;
  return true;
}

int32_t CPointList::LastBlockCount() const {
  if (blocks_.empty() || writePos_ == nullptr) return 0;
  return kBlockPoints - freePlaces_;
}

// Every block but the last counts as full. Example: 3 blocks with 10 free places give 3 *
// kBlockPoints - 10 points.
int32_t CPointList::PointCount() const {
  if (blocks_.empty()) return 0;
  return LastBlockCount() + kBlockPoints * (BlockCount() - 1);
}

// ---------------------------------------------------------------------------------------------
// CAntPoints

CAntPoints::CAntPoints(const MaskCanvas* canvas, uint8_t pattern)
    : canvas_(canvas), initialPattern_(pattern), pattern_(pattern) {}

// Reset leaves one fresh block in each list; a list whose block cannot be allocated stays empty,
// so HasPoints turns false.
void CAntPoints::ResetLists() {
  left_.Reset();
  right_.Reset();
  top_.Reset();
  bottom_.Reset();
}

void CAntPoints::Clear() {
  ResetLists();
  offset_ = TPoint{0, 0};
}

bool CAntPoints::HasPoints() const {
  // Any inside pixel yields at least one edge of each kind, so one empty list means nothing was
  // traced or an allocation failed.
  return left_.PointCount() > 0 && right_.PointCount() > 0 && top_.PointCount() > 0 && bottom_.PointCount() > 0;
}

namespace {

// Bit i set when byte i of the eight is nonzero (inside).
inline uint64_t InsideBits8(uint64_t v) {
  constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
  // For each byte, adding 0x7F to its low seven bits sets the high bit when any of them is set;
  // or-ed with the byte and inverted, the high bit stays only for a zero byte.
  uint64_t zero = (v & kLow7) + kLow7;
  zero = ~(zero | v | kLow7);  // high bit of each zero byte
  // Example: bytes 0, 7, 0, 0, 0, 0, 0, 0 give 0b10.
  return ~((((zero >> 7) * 0x0102040810204080ULL) >> 56)) & 0xFFu;
}

// Bit i set when pixel i of the count (at most 64) is inside.
inline uint64_t InsideBits(const uint8_t* pixels, int32_t count) {
  uint8_t padded[64];
  // A short run is copied into a zero-padded buffer, so the eight 8-byte loads never read past the
  // row and the padding counts as outside.
  if (count < 64) {
    std::memset(padded, 0, sizeof padded);
    std::memcpy(padded, pixels, static_cast<size_t>(count));
    pixels = padded;
  }
  uint64_t bits = 0;
  for (int i = 0; i < 8; ++i) {
    uint64_t v;
    std::memcpy(&v, pixels + 8 * i, 8);
    bits |= InsideBits8(v) << (8 * i);
  }
  return bits;
}

}  // namespace

template <class RowAt>
bool CAntPoints::TraceRect(const TRect& rect, RowAt&& rowAt) {
  const int32_t x0 = rect.left;
  const int32_t width = rect.right - rect.left;
  // Example: width 130 gives 3 chunks, of 64, 64 and 2 pixels.
  const int32_t chunks = (width + 63) / 64;
  // One pass over the rows, 64 pixels at a time as bit masks. Left edges (an inside pixel after
  // an outside one or the border) and right edges (an outside pixel after an inside one, and the
  // border after an inside last pixel) go to their lists row by row. Top and bottom edges are
  // gathered per column against the row above, and appended column by column at the end. Outside
  // the rectangle every pixel is outside: so is the pixel before its first column, and the row
  // below its last, where the last bottom edges lie.
  std::vector<uint64_t> above(static_cast<size_t>(chunks), 0);
  // For each column, the rows where a top or a bottom edge lies, in increasing order, so a
  // column's edges are appended together at the end.
  std::vector<std::vector<int32_t>> tops(static_cast<size_t>(width));
  std::vector<std::vector<int32_t>> bottoms(static_cast<size_t>(width));
  for (int32_t y = rect.top; y < rect.bottom; ++y) {
    const uint8_t* row = rowAt(y);
    uint64_t carry = 0;  // the pixel before the chunk is inside
    for (int32_t k = 0; k < chunks; ++k) {
      const int32_t x = k * 64;
      const int32_t count = std::min(64, width - x);
      // Masks off the padding bits of a short chunk (count 2 gives 0b11); the row end's right edge
      // is added after the chunk loop instead.
      const uint64_t valid = count == 64 ? ~uint64_t{0} : (uint64_t{1} << count) - 1;
      const uint64_t in = InsideBits(row + x, count);
      // Bit i of before is set when the pixel to the left of pixel i is inside. Example: in 0b0110
      // gives before 0b1100, starts 0b0010 (left edge at pixel 1) and ends 0b1000 (right edge at
      // pixel 3).
      const uint64_t before = (in << 1) | carry;
      for (uint64_t starts = in & ~before; starts != 0; starts &= starts - 1)
        if (!left_.Add(TPoint{x0 + x + std::countr_zero(starts), y})) return false;
      for (uint64_t ends = ~in & before & valid; ends != 0; ends &= ends - 1)
        if (!right_.Add(TPoint{x0 + x + std::countr_zero(ends), y})) return false;
      // The chunk's last pixel becomes the next chunk's left neighbour; after the last chunk, it
      // tells whether the row ends inside.
      carry = (in >> (count - 1)) & 1;
      // Holds this chunk's bits from the previous row; it starts all outside, so the first row's
      // inside pixels are all tops.
      uint64_t& previous = above[static_cast<size_t>(k)];
      if (in != previous) {
        // Inside now but not above gives a top edge at row y; inside above but not now gives a
        // bottom edge at y, on the border between the two rows.
        for (uint64_t t = in & ~previous; t != 0; t &= t - 1)
          tops[static_cast<size_t>(x + std::countr_zero(t))].push_back(y);
        for (uint64_t b = previous & ~in; b != 0; b &= b - 1)
          bottoms[static_cast<size_t>(x + std::countr_zero(b))].push_back(y);
        previous = in;
      }
    }
    // The right edge of a row that ends inside lies on column rect.right, which no chunk covers.
    if (carry != 0 && !right_.Add(TPoint{rect.right, y})) return false;
  }
  // Pixels still inside after the last row close with a bottom edge at rect.bottom.
  for (int32_t k = 0; k < chunks; ++k)
    for (uint64_t b = above[static_cast<size_t>(k)]; b != 0; b &= b - 1)
      bottoms[static_cast<size_t>(k * 64 + std::countr_zero(b))].push_back(rect.bottom);
  // Tops, then bottoms, are appended column by column, with rows ascending within each column.
  for (int32_t x = 0; x < width; ++x)
    for (int32_t y : tops[static_cast<size_t>(x)])
      if (!top_.Add(TPoint{x0 + x, y})) return false;
  for (int32_t x = 0; x < width; ++x)
    for (int32_t y : bottoms[static_cast<size_t>(x)])
      if (!bottom_.Add(TPoint{x0 + x, y})) return false;
  return true;
}

bool CAntPoints::Trace(const TChannel& channel, bool append) {
  // Without append the four lists restart; with append, the new points follow those already
  // stored. Either way the offset returns to zero.
  if (!append) ResetLists();
  offset_ = TPoint{0, 0};
  if (!channel.IsValid() || channel.Width() <= 0 || channel.Height() <= 0) return false;
  bool stored = false;
  try {
    stored = TraceRect(TRect{0, 0, channel.Width(), channel.Height()},
                       [&](int32_t y) -> const uint8_t* { return channel.GetPixelPtr(0, y); });
  } catch (const std::bad_alloc&) {
    stored = false;
  }
  // An all-outside channel gives false; when a list cannot grow, the points stored so far stay.
  return stored && HasPoints();
}

namespace {

// count bytes of row y of the store from column x (all inside the store), read tile by tile
// without committing or touching anything: a committed tile's bytes, another tile's fill.
void ReadStoreRow(const CBlockVCH& store, int32_t x, int32_t y, int32_t count, uint8_t* out) {
  // x and y are store coordinates, and the row is read in pieces split at tile borders. Example:
  // tile width 32, x 30, count 5 reads 2 bytes from one tile and 3 from the next.
  const int32_t tileWidth = store.TileWidth();
  const int32_t tileHeight = store.TileHeight();
  const int32_t rowStart = (y / tileHeight) * store.TilesAcross();
  const size_t rowInTile = static_cast<size_t>(y % tileHeight);
  while (count > 0) {
    const int32_t inTile = x % tileWidth;
    const int32_t n = std::min(count, tileWidth - inTile);
    STileInfo scratch;
    const STileInfo& t = store.TileRecord(rowStart + x / tileWidth, scratch);
    if (t.committed && t.block != nullptr) {
      std::memcpy(out, t.block + rowInTile * static_cast<size_t>(t.tileWidth()) + static_cast<size_t>(inTile),
                  static_cast<size_t>(n));
    } else {
      std::memset(out, static_cast<uint8_t>(t.fill), static_cast<size_t>(n));
    }
    out += n;
    x += n;
    count -= n;
  }
}

}  // namespace

// x and y place the store's origin on a width by height picture; the traced rectangle and its
// points are in picture coordinates.
bool CAntPoints::TraceStore(const CBlockVCH& store, int32_t x, int32_t y, int32_t width, int32_t height,
                            bool append) {
  if (!append) ResetLists();
  offset_ = TPoint{0, 0};
  if (!store.IsValid() || width <= 0 || height <= 0) return false;
  // The tiles holding anything but 0, within the store, moved onto the picture and clipped to it.
  TRect content{};
  if (!BlockContentBounds(store, content)) return false;
  // Content bounds are clipped to the store, moved by x and y, then clipped to the picture, all in
  // 64 bits. Example: content columns 0..64 with x = -40 on a 100-wide picture give columns 0..24.
  const int64_t left = std::max<int64_t>(int64_t{std::max(content.left, 0)} + x, 0);
  const int64_t top = std::max<int64_t>(int64_t{std::max(content.top, 0)} + y, 0);
  const int64_t right = std::min<int64_t>(int64_t{std::min(content.right, store.Width())} + x, width);
  const int64_t bottom = std::min<int64_t>(int64_t{std::min(content.bottom, store.Height())} + y, height);
  if (left >= right || top >= bottom) return false;
  const TRect rect{static_cast<int32_t>(left), static_cast<int32_t>(top), static_cast<int32_t>(right),
                   static_cast<int32_t>(bottom)};
  const int32_t count = rect.right - rect.left;
  bool stored = false;
  try {
    std::vector<uint8_t> row(static_cast<size_t>(count));
    // One buffer serves every row; its first byte comes from store column rect.left - x, the
    // rectangle's first column in store coordinates.
    stored = TraceRect(rect, [&](int32_t py) -> const uint8_t* {
      ReadStoreRow(store, rect.left - x, py - y, count, row.data());
      return row.data();
    });
  } catch (const std::bad_alloc&) {
    stored = false;
  }
  return stored && HasPoints();
}

namespace {

// One opaque pixel each, for the dots.
const uint32_t kBlackDot = 0xFF000000u;
const uint32_t kWhiteDot = 0xFFFFFFFFu;

PixelBlockView DotBlock(const uint32_t& pixel) {
  // The view points at the caller's pixel, so that pixel must outlive the view; the constants
  // above do.
  return PixelBlockView{1, 1, reinterpret_cast<const uint8_t*>(&pixel), 4};
}

}  // namespace

bool CAntPoints::Draw(Surface& surface, const TRect& clip) {
  // Without a canvas nothing is drawn. Zoom, sine and cosine are converted to the fixed point
  // DrawList uses, in which 65536 is one.
  if (canvas_ == nullptr) return false;
  SAntView view;
  view.zoom = SingleToFix(canvas_->ViewZoom());
  view.sine = SingleToFix(canvas_->ViewSine());
  view.cosine = SingleToFix(canvas_->ViewCosine());
  return DrawAt(surface, clip, view);
}

bool CAntPoints::DrawAt(Surface& surface, const TRect& clip, const SAntView& view) {
  // The clip is kept for DrawList; the result is false, with nothing drawn, unless all four lists
  // hold points.
  if (!HasPoints()) return false;
  clip_ = clip;
  DrawList(surface, left_, 0, view);
  DrawList(surface, top_, 2, view);
  DrawList(surface, right_, 1, view);
  DrawList(surface, bottom_, 3, view);
  return true;
}

// kind: 0 left, 1 right, 2 top, 3 bottom.
void CAntPoints::DrawList(Surface& surface, const CPointList& list, int kind, const SAntView& view) {
  const bool vertical = kind <= 1;  // left and right edges run down
  // Left and right edges step along the rotated vertical (sine, cosine); top and bottom edges step
  // along the rotated horizontal (cosine, -sine).
  const int64_t stepX = vertical ? view.sine : view.cosine;
  const int64_t stepY = vertical ? view.cosine : -int64_t{view.sine};
  // One dot per point at zoom one or below. Above it, the zoom plus 0xA000 is truncated: zoom 2.5
  // (163840) gives (163840 + 40960) >> 16 = 3 dots.
  const int32_t dots = view.zoom <= 65536 ? 1 : static_cast<int32_t>((int64_t{view.zoom} + 0xA000) >> 16);
  // Below zoom one, right and bottom edges move one pixel right or down; at zoom one or above,
  // they move one pixel back.
  const int32_t move = view.zoom < 65536 ? 1 : -1;
  const PixelBlockView black = DotBlock(kBlackDot);
  const PixelBlockView white = DotBlock(kWhiteDot);
  const int32_t clipWidth = clip_.right - clip_.left;
  const int32_t clipHeight = clip_.bottom - clip_.top;
  for (int32_t b = 0; b < list.BlockCount(); ++b) {
    const TPoint* points = list.GetBlock(b);
    const int32_t count = list.BlockPointCount(b);
    for (int32_t i = 0; i < count; ++i) {
      TPoint p = points[i];
      if (canvas_ != nullptr) canvas_->CanvasToClientPoint(p);
      p.x += offset_.x;
      p.y += offset_.y;
      // Right and bottom edges lie across the pixel border: moved first, then clipped, so that an
      // edge on the window's right or bottom border is drawn too.
      if (kind == 1) p.x += move;
      if (kind == 3) p.y += move;
      // A point whose first dot falls outside the clip is skipped, even if later dots would land
      // inside it.
      if (p.x < 0 || p.x >= clipWidth || p.y < 0 || p.y >= clipHeight) continue;
      // Dot positions accumulate in fixed point from the point itself and are rounded by adding
      // 24576 before each division.
      int64_t accX = int64_t{p.x} * 65536;
      int64_t accY = int64_t{p.y} * 65536;
      int32_t x = p.x;
      int32_t y = p.y;
      for (int32_t d = 0; d < dots; ++d) {
        if (x >= 0 && x < clipWidth && y >= 0 && y < clipHeight) {
          // The pattern bit for (x + y) mod 8, highest bit first, chooses the colour. Example:
          // pattern 0xF0 makes sums 0 to 3 black and 4 to 7 white.
          const bool dark = (pattern_ & (0x80 >> ((x + y) & 7))) != 0;
          surface.Blit(clip_.left + x, clip_.top + y, 1, 1, dark ? black : white, 0, 0);
        }
        accX += stepX;
        accY += stepY;
        x = static_cast<int32_t>((accX + 24576) / 65536);
        y = static_cast<int32_t>((accY + 24576) / 65536);
      }
    }
  }
}

// ---------------------------------------------------------------------------------------------
// TSelectMng

TSelectMng::TSelectMng(int32_t width, int32_t height) : width_(width), height_(height) {
  // Every slot starts with an outline (null when memory runs out); InitSlot then rebuilds slot 0
  // with a channel, an outline and a thumbnail.
  for (TSelectSlot& slot : slots_) slot.outline.reset(new (std::nothrow) TAnts);
  InitSlot(0);
}

bool TSelectMng::IsValid() const {
  // Only slot 0 decides validity.
  const TSelectSlot& slot = slots_[0];
  return slot.channel && slot.channel->IsValid() && slot.thumbnail && slot.thumbnail->IsValid();
}

bool TSelectMng::InitSlot(int32_t n) {
  // Drops the slot's members and remakes them at the manager's size. When an allocation fails, the
  // members not yet made stay null; the slot is marked empty only after all three are made.
  if (!ValidSlot(n) || width_ <= 0 || height_ <= 0) return false;
  TSelectSlot& slot = slots_[static_cast<size_t>(n)];
  slot.channel.reset();
  slot.thumbnail.reset();
  slot.outline.reset();
  try {
    slot.channel = std::make_unique<TChannel>(width_, height_);
    slot.outline = std::make_unique<TAnts>();
    slot.thumbnail = std::make_unique<TTC>(true);
  } catch (const std::bad_alloc&) {
    return false;
  }
  slot.empty = 1;
  return slot.channel->IsValid() && SizeThumbnail(n, width_, height_);
}

bool TSelectMng::SizeThumbnail(int32_t n, int32_t width, int32_t height) {
  if (!ValidSlot(n) || width <= 0 || height <= 0) return false;
  TSelectSlot& slot = slots_[static_cast<size_t>(n)];
  if (!slot.thumbnail) return false;
  // The longer side gets kThumbnailSide and the other side is scaled to match, truncated, plus
  // one. Example: a 2000 by 1000 picture gives a height of kThumbnailSide * 0.5 truncated, plus
  // one.
  int32_t w = kThumbnailSide;
  int32_t h = kThumbnailSide;
  if (height < width) {
    const float q = static_cast<float>(kThumbnailSide) / static_cast<float>(width);
    h = static_cast<int32_t>(static_cast<float>(height) * q) + 1;
  } else {
    const float q = static_cast<float>(kThumbnailSide) / static_cast<float>(height);
    w = static_cast<int32_t>(static_cast<float>(width) * q) + 1;
  }
  if (!slot.thumbnail->Resize(w, h)) return false;
  slot.thumbnail->FillAll(0xFFFFFFFFu);
  return true;
}

bool TSelectMng::Resize(int32_t width, int32_t height) {
  // The new size is stored before any slot is resized. Slots up to the current one are resized,
  // then the current slot is rebuilt empty through InitSlot.
  if (width <= 0 || height <= 0) return false;
  width_ = width;
  height_ = height;
  bool ok = true;
  for (int32_t n = 0; n <= current_; ++n) {
    TSelectSlot& slot = slots_[static_cast<size_t>(n)];
    if (slot.channel && !slot.channel->Resize(width, height)) ok = false;
  }
  return InitSlot(current_) && ok;
}

bool TSelectMng::AddPolygon(int32_t n, const TPoint* points, int32_t mode, int32_t count) {
  (void)mode;  // the polygon replaces the slot's content
  if (!ValidSlot(n) || points == nullptr || count <= 0) return false;
  TSelectSlot& slot = slots_[static_cast<size_t>(n)];
  if (!slot.channel || !slots_[0].channel) return false;
  // The polygon is filled into a scratch channel of slot 0's size, then copied over the slot's
  // whole channel, replacing its earlier content.
  TChannel scratch(slots_[0].channel->Width(), slots_[0].channel->Height());
  if (!scratch.IsValid()) return false;
  FillPolygon(scratch, points, count);
  if (!scratch.CopyAllTo(*slot.channel, 0, 0)) return false;
  RefreshSlotThumbnail(n);
  slot.empty = 0;
  return true;
}

bool TSelectMng::RefreshSlotThumbnail(int32_t n) {
  if (!ValidSlot(n) || !slots_[static_cast<size_t>(n)].thumbnail) return false;
  slots_[static_cast<size_t>(n)].thumbnail->FillAll(0xFF000000u);
  return true;
}

const TSelectSlot* TSelectMng::GetCurrentSlot() const {
  return ValidSlot(current_) ? &slots_[static_cast<size_t>(current_)] : nullptr;
}

TSelectSlot* TSelectMng::Slot(int32_t n) { return ValidSlot(n) ? &slots_[static_cast<size_t>(n)] : nullptr; }

bool TSelectMng::ClearSlot(int32_t n) {
  // Content is cleared in place and the members stay allocated; a slot with a missing or invalid
  // channel is only marked empty.
  if (!ValidSlot(n)) return false;
  TSelectSlot& slot = slots_[static_cast<size_t>(n)];
  slot.empty = 1;
  if (slot.channel && slot.channel->IsValid()) {
    SRectWH all{0, 0, slot.channel->Width(), slot.channel->Height()};
    slot.channel->FillRect(all, 0);
  }
  if (slot.thumbnail) slot.thumbnail->FillAll(0xFFFFFFFFu);
  return true;
}

bool TSelectMng::IsSlotEmpty(int32_t n) const {
  // A slot number out of range counts as empty.
  return !ValidSlot(n) || slots_[static_cast<size_t>(n)].empty != 0;
}

}  // namespace tf
