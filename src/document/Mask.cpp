/*
 * Keeps 8-bit masks, each a tiled byte store placed on the canvas by an offset: canvas point =
 * store point - offset, so a store at canvas (10, 20) has offset (-10, -20). CMaskData owns one
 * store with its thumbnail, name, list index and process-wide id, and converts to and from layer
 * pixels. CMaskMngr keeps the ordered list of masks, the active index, the naming counter and one
 * traced outline. Combining a channel, inverting or trimming builds a new mask beside the old one,
 * then Install swaps it into the list and hands the previous entry back through an out parameter
 * for undo. Each call that inserts, erases or moves entries ends with Renumber, so a mask's index
 * matches its position again.
 */
#include "document/Mask.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "document/LayerData.h"
#include "document/MaskCanvas.h"
#include "document/ShellServices.h"
#include "platform/Debug.h"
#include "platform/Host.h"
#include "platform/Warning.h"
#include "raster/BlockVMTC.h"
#include "raster/ByteImage.h"
#include "raster/Composite.h"
#include "raster/LazyFill.h"

namespace tf {

namespace {

// Source of mask ids: NewId hands out 0, 1, 2, … in construction order, and the counter never goes
// back down.
int32_t g_maskIdCounter = 0;

// The canvas rectangle covered by a store of this size at this offset, using the canvas = store -
// offset rule; for example, offset (-10, -20) and size 100x50 give {10, 20, 110, 70}.
TRect StoreRect(const TPoint& offset, const SSize& size) {
  return TRect{-offset.x, -offset.y, size.width - offset.x, size.height - offset.y};
}

// The smallest rectangle that holds both a and b. The combines use it to size a store that reaches
// both the old mask and the channel.
TRect UnionOf(const TRect& a, const TRect& b) {
  return TRect{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
               std::max(a.bottom, b.bottom)};
}

// A store of the size reading 0; null when refused or out of memory.
std::unique_ptr<CBlockVCH> NewStore(int32_t width, int32_t height) {
  // Sizes of zero, negative or above kMaxMaskSide are refused before anything is allocated.
  if (width <= 0 || height <= 0 || width > kMaxMaskSide || height > kMaxMaskSide) return nullptr;
  try {
    auto store = std::make_unique<CBlockVCH>();
    // A failed Create and a bad_alloc both give null. The unique_ptr frees a half-built store on
    // the way out.
    if (!store->Create(width, height)) return nullptr;
    return store;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// A mask (index given) around a new store of the size.
std::unique_ptr<CMaskData> NewMaskOfSize(int32_t index, int32_t width, int32_t height) {
  // A mask created here has a store but no offset or name; each caller sets those.
  return CMaskData::Create(index, width, height);
}

// Whether the n bytes are all 0.
bool BytesZero(const uint8_t* p, int32_t n) {
  // Words are ORed in 32-byte groups. memcpy reads them without relying on the alignment of p. The
  // loop leaves at the first group holding a nonzero byte.
  uint64_t any = 0;
  int32_t i = 0;
  for (; i + 32 <= n; i += 32) {
    uint64_t w[4];
    std::memcpy(w, p + i, sizeof w);
    any |= w[0] | w[1] | w[2] | w[3];
    if (any != 0) return false;
  }
  // The tail of fewer than 32 bytes is checked one byte at a time; for n = 70 that is bytes
  // 64..69.
  for (; i < n; ++i) any |= p[i];
  return any == 0;
}

// The channel copied into a store at (x, y) (a channel wholly outside copies nothing and
// succeeds), for a store that has no tile committed and reads 0 everywhere (a new one). The tiles
// whose part of the channel is all 0 are left uncommitted, so that a channel painted in a small
// area costs the store the tiles of that area only. A committed all-zero tile and an uncommitted
// one of fill 0 read alike and take every later write alike, and the store's Compact gives both
// back, except the tiles of the last column and row: their bytes past the picture stay 0 in a
// committed tile, and a later inversion or combine leaves such a tile committed where an
// uncommitted one takes the result as its fill. Those are copied whatever they hold, unless
// compactNext says the store is compacted right after the copy.
bool CopyChannelContentInto(CBlockVCH& store, const TChannel& channel, int32_t x, int32_t y, bool compactNext) {
  TPoint dest{x, y};
  SRectWH source{0, 0, channel.Width(), channel.Height()};
  // ClipBlit reduces dest and source to the part of the channel that lies on the store. When
  // nothing overlaps it returns false, and the copy counts as done.
  if (!ClipBlit(store.Size(), channel.Size(), dest, source)) return true;
  const int32_t tileWidth = store.TileWidth();
  const int32_t tileHeight = store.TileHeight();
  // Indices of the tile column and row that hold the picture's right and bottom edges. For a width
  // of 200 and tiles 64 wide, that is column 3.
  const int32_t lastColumn = (store.Width() - 1) / tileWidth;
  const int32_t lastRow = (store.Height() - 1) / tileHeight;
  const int32_t dx = source.left - dest.x;  // channel point = store point + (dx, dy)
  const int32_t dy = source.top - dest.y;
  const int32_t right = dest.x + source.width;
  const int32_t bottom = dest.y + source.height;
  // The first and last tile columns the clipped channel touches. With dest.x 10, a width of 190
  // and tiles 64 wide, right is 200, so the columns run from 0 to 199 / 64 = 3.
  const int32_t c0 = dest.x / tileWidth;
  const int32_t c1 = (right - 1) / tileWidth;
  for (int32_t r = dest.y / tileHeight; r <= (bottom - 1) / tileHeight; ++r) {
    // The rows of this tile band that the channel covers. The first and last bands are cut short
    // by the channel's top and bottom.
    const int32_t top = std::max(dest.y, r * tileHeight);
    const int32_t end = std::min(bottom, (r + 1) * tileHeight);
    // A channel on pages of its own that a clear mapped (a working channel) tells which pages
    // still read 0 unwritten: those rows are passed over without a read.
    const PagePatterns known = KnownPagesOf(channel, SRectWH{0, top + dy, channel.Width(), end - top});
    // Tells whether column c of this band must be copied: it holds a nonzero byte, or it is an
    // edge tile that is kept because no compaction follows.
    auto painted = [&](int32_t c) {
      if (!compactNext && (c == lastColumn || r == lastRow)) return true;
      const int32_t left = std::max(dest.x, c * tileWidth);
      const int32_t width = std::min(right, (c + 1) * tileWidth) - left;
      for (int32_t row = top; row < end; ++row) {
        const uint8_t* bytes = channel.GetPixelPtr(left + dx, row + dy);
        // Rows the page patterns report as reading 0 are skipped without reading their bytes.
        if (known.Any() && known.Hold(bytes, static_cast<size_t>(width), 0)) continue;
        if (!BytesZero(bytes, width)) return true;
      }
      return false;
    };
    // Runs of adjacent tiles that need copying go into one CopyFromChannel call. A tile that holds
    // only zeros is stepped over and stays uncommitted.
    for (int32_t c = c0; c <= c1;) {
      if (!painted(c)) {
        ++c;
        continue;
      }
      int32_t runEnd = c + 1;
      while (runEnd <= c1 && painted(runEnd)) ++runEnd;
      const int32_t left = std::max(dest.x, c * tileWidth);
      TPoint at{left, top};
      SRectWH from{left + dx, top + dy, std::min(right, runEnd * tileWidth) - left, end - top};
      // A failed copy stops the whole copy. Tiles already copied stay in the store, and the caller
      // throws the store away.
      if (!store.CopyFromChannel(channel, at, from)) return false;
      c = runEnd;
    }
  }
  return true;
}

// The whole of source is combined into dest at (x, y) in dest's coordinates, with op deciding each
// byte.
bool CombineStoreInto(CBlockVCH& dest, const CBlockVCH& source, int32_t x, int32_t y, ByteOp op) {
  TPoint point{x, y};
  SRectWH rect{0, 0, source.Width(), source.Height()};
  return dest.CombineFrom(source, point, rect, op);
}

}  // namespace

// A mask needs 1 to kMaxMaskSide pixels on each side and each offset within plus or minus
// kMaxMaskOffset. The combines check both the target size and the channel size against it before
// allocating.
bool IsAcceptableMaskGeometry(const TPoint& offset, const SSize& size) {
  return size.width >= 1 && size.height >= 1 && size.width <= kMaxMaskSide && size.height <= kMaxMaskSide &&
         offset.x >= -kMaxMaskOffset && offset.x <= kMaxMaskOffset && offset.y >= -kMaxMaskOffset &&
         offset.y <= kMaxMaskOffset;
}

// ---------------------------------------------------------------------------------------------
// CMaskData

CMaskData::CMaskData(int32_t index) : index(index) {
  // A new mask gets a fresh id and a 1x1 thumbnail but no store, so IsAllocated is false until a
  // store is set.
  NewId();
  thumbnail_ = std::make_unique<TTC>(1, 1, true);
}

CMaskData::~CMaskData() = default;

// The store is made before the mask. If the mask's own allocation throws, the store is freed with
// the local unique_ptr and null is returned.
std::unique_ptr<CMaskData> CMaskData::Create(int32_t index, int32_t width, int32_t height) {
  std::unique_ptr<CBlockVCH> store = NewStore(width, height);
  if (!store) return nullptr;
  try {
    auto mask = std::make_unique<CMaskData>(index);
    mask->store_ = std::move(store);
    return mask;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// The copy keeps the source's index, offsets, name, store contents and a valid thumbnail. Its id
// is a new one from the constructor, so FindId tells the copy from its source. If any step fails,
// the partial copy is freed and null is returned.
std::unique_ptr<CMaskData> CMaskData::CreateCopy(const CMaskData& source) {
  try {
    auto copy = std::make_unique<CMaskData>(source.index);
    if (source.IsAllocated()) {
      auto store = std::make_unique<CBlockVCH>();
      if (!store->CreateCopy(*source.store_)) return nullptr;
      copy->store_ = std::move(store);
    }
    if (source.thumbnail_ && source.thumbnail_->IsValid()) {
      if (!copy->thumbnail_->Resize(source.thumbnail_->Width(), source.thumbnail_->Height())) return nullptr;
      if (!copy->thumbnail_->CopyAllFrom(0, 0, *source.thumbnail_)) return nullptr;
    }
    copy->offsetX = source.offsetX;
    copy->offsetY = source.offsetY;
    copy->name = source.name;
    return copy;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

int32_t CMaskData::IdCounter() { return g_maskIdCounter; }

// Post-increment: this mask takes the counter's current value, and the next mask takes the value
// after it.
void CMaskData::NewId() { id = g_maskIdCounter++; }

bool CMaskData::IsAllocated(const CMaskData* mask) {
  return mask != nullptr && mask->store_ != nullptr && mask->store_->IsValid();
}

bool CMaskData::createMask(int32_t width, int32_t height) {
  // The old store is released before the new one is allocated, so the two never take memory
  // together. A failure therefore leaves the mask with no store at all.
  store_.reset();
  store_ = NewStore(width, height);
  if (!store_) ShowWarning(kCreateMaskFailedText);
  return IsAllocated();
}

// kind selects the source: 0 is luminance, 1 is inverted luminance, 2 is layer alpha. The mask
// takes the layer store's size and offsets, and its name is a stem followed by the layer name in
// parentheses.
bool CMaskData::FromLayer(const CLayerData& layer, int kind) {
  CBlockVMTC* pixels = layer.Store();
  if (pixels == nullptr || !pixels->IsValid()) return false;
  // The layer's geometry is checked before createMask, so a refused layer leaves the current store
  // in place.
  if (!IsAcceptableMaskGeometry(TPoint{layer.offsetX, layer.offsetY}, pixels->Size())) return false;
  if (!createMask(pixels->Width(), pixels->Height())) return false;
  const bool filled = kind == 2 ? store_->FromAlpha(*pixels) : store_->FromLuminance(*pixels, kind == 1);
  if (!filled) {
    // A failed fill leaves the mask with no store, because createMask has already dropped the
    // previous one.
    store_.reset();
    return false;
  }
  // Compact gives back tiles that the fill left at 0, such as large transparent or black areas.
  store_->Compact();
  offsetX = layer.offsetX;
  offsetY = layer.offsetY;
  name = std::string(kind == 2 ? kMaskNameStem : kLuminanceNameStem) + "(" + layer.name + ")";
  UpdateThumbnail(layer.canvasWidth, layer.canvasHeight);
  return true;
}

bool CMaskData::FromLuminance(const CLayerData& layer, bool invert) { return FromLayer(layer, invert ? 1 : 0); }

bool CMaskData::FromAlpha(const CLayerData& layer) { return FromLayer(layer, 2); }

// The whole layer alpha is set to 0 first. Only the part under the mask then gets the mask's
// values, and a mask with no store leaves the layer fully transparent. When the mask and the layer
// do not overlap, the result is false but the alpha has already been cleared.
bool CMaskData::ToLayerAlpha(CLayerData& layer) const {
  CBlockVMTC* pixels = layer.Store();
  if (pixels == nullptr || !pixels->IsValid()) return false;
  if (!layer.SetAlphaAll(0)) return false;
  if (!IsAllocated()) return true;
  // Mask store point (x, y) lies on layer store point (x - offset x + layer offset x, ...).
  TPoint dest{layer.offsetX - offsetX, layer.offsetY - offsetY};
  // Worked example: with the layer at offset (0, 0) and the mask at offset (-10, -20), dest is
  // (10, 20), so mask pixel (0, 0) lands on layer pixel (10, 20).
  SRectWH source{0, 0, store_->Width(), store_->Height()};
  if (!ClipBlit(pixels->Size(), store_->Size(), dest, source)) return false;
  SByteImage plane;
  ByteImageInit(plane);
  if (!ByteImageAlloc(plane, source.width, source.height)) return false;
  // The clipped mask area is gathered into a temporary byte plane row by row. It is written to the
  // layer in a single ByteImagePutAlpha call, and the plane is freed whatever that call returns.
  for (int32_t row = 0; row < source.height; ++row) {
    uint8_t* out = ByteImagePixel(plane, 0, row);
    for (int32_t x = 0; x < source.width; ++x) out[x] = store_->GetPixel(source.left + x, source.top + row);
  }
  const bool put = ByteImagePutAlpha(plane, *pixels, SRectWH{dest.x, dest.y, source.width, source.height});
  ByteImageFree(plane);
  return put;
}

// Scales the alpha of a 4-byte-per-pixel canvas image by the mask. Alpha 200 under mask value 128
// becomes about 100. Pixels outside the mask store keep their alpha, and a mask with no store
// changes nothing.
bool CMaskData::MultiplyImageAlpha(TMTC& image) const {
  if (!IsAllocated()) return true;
  if (!image.IsValid()) return false;
  // With canvas = store - offset, mask pixel (0, 0) falls on image pixel (-offsetX, -offsetY).
  // ClipBlit then cuts that placement down to the image.
  TPoint dest{-offsetX, -offsetY};
  SRectWH source{0, 0, store_->Width(), store_->Height()};
  if (!ClipBlit(image.Size(), store_->Size(), dest, source)) return true;
  for (int32_t row = 0; row < source.height; ++row) {
    uint8_t* pixel = image.GetPixelPtr(dest.x, dest.y + row);
    for (int32_t x = 0; x < source.width; ++x, pixel += 4)
      pixel[3] = static_cast<uint8_t>(MulDiv255(pixel[3], store_->GetPixel(source.left + x, source.top + row)));
  }
  return true;
}

int64_t CMaskData::CommittedBytes() const { return store_ ? store_->CommittedBytes() : 0; }

TRect CMaskData::GetRect() const {
  // Without a store, the rectangle is empty, placed where the store's origin would fall on the
  // canvas.
  if (!store_) return TRect{-offsetX, -offsetY, -offsetX, -offsetY};
  return StoreRect(TPoint{offsetX, offsetY}, store_->Size());
}

// Gives the box of nonzero pixels in canvas coordinates. It returns false for a mask with no store
// or one that reads 0 everywhere.
bool CMaskData::GetBounds(TRect& bounds) const {
  if (!IsAllocated()) return false;
  TRect found{};
  if (!store_->GetNonZeroBounds(found)) return false;
  bounds = TRect{found.left - offsetX, found.top - offsetY, found.right - offsetX, found.bottom - offsetY};
  return true;
}

// Gives the box of committed tiles rather than nonzero pixels, so it can be larger than the one
// from GetBounds.
bool CMaskData::GetTileBounds(TRect& bounds) const {
  if (!IsAllocated()) return false;
  TRect found{};
  if (!BlockContentBounds(*store_, found)) return false;
  // Tiles in the last column and row reach past the picture, so the box is clipped to the store's
  // size before it is moved to canvas coordinates.
  found.right = std::min(found.right, store_->Width());
  found.bottom = std::min(found.bottom, store_->Height());
  bounds = TRect{found.left - offsetX, found.top - offsetY, found.right - offsetX, found.bottom - offsetY};
  return true;
}

// Returns -1 both off the store and for a mask with no store, and 0..255 otherwise.
int32_t CMaskData::ValueAtCanvas(int32_t x, int32_t y) const {
  if (!IsAllocated()) return -1;
  // The sum is formed in 64 bits, so a canvas point near the int32 limits plus an offset cannot
  // overflow before the range test.
  const int64_t sx = int64_t{x} + offsetX;
  const int64_t sy = int64_t{y} + offsetY;
  if (sx < 0 || sy < 0 || sx >= store_->Width() || sy >= store_->Height()) return -1;
  return store_->GetPixel(static_cast<int32_t>(sx), static_cast<int32_t>(sy));
}

// Takes store coordinates, not canvas ones. The pixel is looked up through MulTable row scale, and
// the result is 0 off the store or without one.
uint8_t CMaskData::ValueAt(int32_t x, int32_t y, uint8_t scale) const {
  if (!IsAllocated() || x < 0 || y < 0 || x >= store_->Width() || y >= store_->Height()) return 0;
  return MulTable[scale][store_->GetPixel(x, y)];
}

// Does no checks at all. The caller must know the mask has a store and that (x, y) lies inside it.
uint8_t CMaskData::ValueAtFast(int32_t x, int32_t y, uint8_t scale) const {
  return MulTable[scale][store_->GetPixel(x, y)];
}

// Fits the canvas's aspect into maxWidth x maxHeight. A canvas of 800x600 with a 64x64 limit gives
// 64x48, and 600x800 gives 48x64. The scaled side is never less than 1.
bool CMaskData::FitThumbnail(int32_t canvasWidth, int32_t canvasHeight, int32_t maxWidth, int32_t maxHeight) {
  if (canvasWidth <= 0 || canvasHeight <= 0 || maxWidth <= 0 || maxHeight <= 0 || !thumbnail_) return false;
  int32_t width = maxWidth;
  int32_t height = maxHeight;
  if (canvasHeight < canvasWidth) {
    height = static_cast<int32_t>(std::max<int64_t>(1, int64_t{canvasHeight} * maxWidth / canvasWidth));
  } else {
    width = static_cast<int32_t>(std::max<int64_t>(1, int64_t{canvasWidth} * maxHeight / canvasHeight));
  }
  // A thumbnail of the right size is kept as it is. A resized one is cleared to 0 until
  // DrawThumbnail fills it.
  if (thumbnail_->IsValid() && thumbnail_->Width() == width && thumbnail_->Height() == height) return true;
  if (!thumbnail_->Resize(width, height)) return false;
  thumbnail_->FillAll(0);
  return true;
}

bool CMaskData::DrawThumbnail(int32_t canvasWidth, int32_t canvasHeight) {
  if (!IsAllocated() || !thumbnail_ || !thumbnail_->IsValid()) return false;
  // The store is scaled into the whole thumbnail as it lies on the canvas, using the mask offsets
  // and the canvas size.
  return store_->DrawScaledTo(*thumbnail_, 0, 0, thumbnail_->Width(), thumbnail_->Height(), offsetX, offsetY,
                              canvasWidth, canvasHeight);
}

// Succeeds once the thumbnail has the right size, even if drawing fails. A mask with no store is
// left with a cleared thumbnail.
bool CMaskData::RenderThumbnail(int32_t canvasWidth, int32_t canvasHeight, int32_t maxWidth, int32_t maxHeight) {
  if (!FitThumbnail(canvasWidth, canvasHeight, maxWidth, maxHeight)) return false;
  DrawThumbnail(canvasWidth, canvasHeight);
  return true;
}

bool CMaskData::UpdateThumbnail(int32_t canvasWidth, int32_t canvasHeight) {
  // Thumbnails are square-bounded, with GetMaskThumbnailSize as the limit on both sides.
  const int32_t side = GetMaskThumbnailSize();
  return RenderThumbnail(canvasWidth, canvasHeight, side, side);
}

// ---------------------------------------------------------------------------------------------
// CScaleMaskImage

CScaleMaskImage::CScaleMaskImage(CBlockVCH& source, CBlockVCH& dest) : source_(source), dest_(dest) {
  // The class recorded here decides in AverageArea whether the store is averaged directly or
  // through the generic path.
  SetDirectClass(typeid(CScaleMaskImage));
  // Both sizes are taken at construction, so the stores must not be resized while the scaler is in
  // use.
  sourceSize_ = source.Size();
  destSize_ = dest.Size();
}

void CScaleMaskImage::AverageArea(uint8_t* dest, Fixed x0, Fixed y0, Fixed x1, Fixed y1) {
  if (IsDirectClass()) {
    AverageChannelStoreArea(source_, dest, x0, y0, x1, y1, sourceSize_);
  } else {
    AverageAreaGeneric(dest, x0, y0, x1, y1);
  }
}

// Out-of-range coordinates are clamped by WritePtrClamped rather than refused, so edge sampling
// reads the nearest store pixel.
const uint8_t* CScaleMaskImage::SourcePixel(int32_t x, int32_t y) { return source_.WritePtrClamped(x, y); }

uint8_t* CScaleMaskImage::DestPixel(int32_t x, int32_t y) { return dest_.WritePtrClamped(x, y); }

// ---------------------------------------------------------------------------------------------
// CMaskMngr: list

CMaskMngr::CMaskMngr(const MaskCanvas* canvas, int32_t capacity) : canvas_(canvas), outline_(canvas, 0xCC) {
  // Space for at least one entry is reserved even when capacity is 0 or negative.
  masks_.reserve(static_cast<size_t>(std::max(capacity, 1)));
  // On the empty list, index 0 equals the count, so SetActive appends a first mask with no store
  // and makes it active. NameMask then names it using the counter raised by 1.
  SetActive(0);
  NameMask(0, 1);
  // -1 marks that no mask's outline has been traced yet.
  outlineIndex_ = -1;
}

CMaskMngr::~CMaskMngr() { Clear(); }

SSize CMaskMngr::CanvasSize() const { return canvas_ != nullptr ? canvas_->CanvasSize() : SSize{0, 0}; }

// Returns the previous value, so a caller can set the counter for a while and put it back
// afterwards.
int32_t CMaskMngr::SetNameCounter(int32_t value) {
  const int32_t old = nameCounter_;
  nameCounter_ = value;
  return old;
}

bool CMaskMngr::NameMask(int32_t index, int32_t step) {
  CMaskData* mask = GetMask(index);
  if (mask == nullptr) return false;
  // The counter moves before the name is built, so step 0 repeats the last number and step 1 gives
  // the next.
  nameCounter_ += step;
  mask->name = std::string(kMaskNameStem) + std::to_string(nameCounter_);
  return true;
}

std::string CMaskMngr::CombineModeCaption(int32_t mode) {
  switch (mode) {
    case kMaskReplace: return "選択範囲をコピー(&C)";
    case kMaskAdd: return "選択範囲に加える(&A)";
    case kMaskSubtract: return "選択範囲から取り除く(&R)";
    case kMaskIntersect: return "共通部分に置き換える(&E)";
    // Modes other than the four combine modes give an empty caption.
    default: return std::string();
  }
}

int32_t CMaskMngr::SetActive(int32_t index) {
  // Asking for the index just past the end appends a new mask with no store there. If that
  // allocation fails, the active index stays as it was.
  if (index == GetCount()) {
    try {
      masks_.push_back(std::make_unique<CMaskData>(index));
    } catch (const std::bad_alloc&) {
      return activeIndex_;
    }
  }
  // Any other out-of-range index leaves the active index unchanged. The return value is the index
  // that is active afterwards.
  if (IsValidIndex(index)) activeIndex_ = index;
  return activeIndex_;
}

CMaskData* CMaskMngr::GetMask(int32_t index) const {
  return IsValidIndex(index) ? masks_[static_cast<size_t>(index)].get() : nullptr;
}

bool CMaskMngr::HasAnyMask() const {
  // List entries can be null, since PutMask and ReplaceMask store whatever pointer they are given,
  // so each walk over the list checks for null.
  for (const auto& mask : masks_)
    if (mask) return true;
  return false;
}

int32_t CMaskMngr::GetLastAllocatedIndex() const {
  for (int32_t i = GetCount() - 1; i >= 0; --i)
    if (CMaskData::IsAllocated(GetMask(i))) return i;
  return -1;
}

bool CMaskMngr::IsLargerThanCanvas(int32_t index) const {
  // Resolve maps the caller's index to a list position first, as every index-taking manager
  // operation here does.
  const CMaskData* mask = GetMask(Resolve(index));
  if (!CMaskData::IsAllocated(mask)) return false;
  const SSize canvas = CanvasSize();
  return mask->Store()->Width() > canvas.width || mask->Store()->Height() > canvas.height;
}

int64_t CMaskMngr::GetCommittedBytes() const {
  int64_t sum = 0;
  for (const auto& mask : masks_)
    if (mask) sum += mask->CommittedBytes();
  return sum;
}

int32_t CMaskMngr::FindId(int32_t id) const {
  for (int32_t i = 0; i < GetCount(); ++i)
    if (masks_[static_cast<size_t>(i)] && masks_[static_cast<size_t>(i)]->id == id) return i;
  return -1;
}

// After an insert, erase, move or swap, each mask's index field lags its position. This pass makes
// them agree again.
void CMaskMngr::Renumber() {
  for (int32_t i = 0; i < GetCount(); ++i)
    if (masks_[static_cast<size_t>(i)]) masks_[static_cast<size_t>(i)]->SetIndex(i);
}

void CMaskMngr::ClampActive() {
  // An empty list leaves the active index at -1.
  if (activeIndex_ >= GetCount()) activeIndex_ = GetCount() - 1;
}

// Erasing shifts every later entry down by one. Callers that need stored indices correct must
// Renumber afterwards.
std::unique_ptr<CMaskData> CMaskMngr::Detach(int32_t index) {
  if (!IsValidIndex(index)) return nullptr;
  std::unique_ptr<CMaskData> mask = std::move(masks_[static_cast<size_t>(index)]);
  masks_.erase(masks_.begin() + index);
  return mask;
}

bool CMaskMngr::DeleteAt(int32_t index) {
  if (!IsValidIndex(index)) return false;
  Detach(index).reset();
  return true;
}

// Masks are destroyed from the back of the list. The count before clearing is returned, and the
// active index ends at -1.
int32_t CMaskMngr::Clear() {
  const int32_t count = GetCount();
  while (!masks_.empty()) masks_.pop_back();
  ClampActive();
  return count;
}

int32_t CMaskMngr::InsertMask(int32_t index, std::unique_ptr<CMaskData>& mask) {
  // index may equal the count, which appends. On success the caller's pointer is moved out and
  // left null. The list is not renumbered here.
  if (!mask || index < 0 || index > GetCount()) return -1;
  try {
    masks_.insert(masks_.begin() + index, std::move(mask));
  } catch (const std::bad_alloc&) {
    return -1;
  }
  return index;
}

std::unique_ptr<CMaskData> CMaskMngr::ReplaceMask(int32_t index, std::unique_ptr<CMaskData> mask) {
  // For a valid index, the new mask takes the slot and the previous occupant is returned for the
  // caller to keep or drop.
  if (IsValidIndex(index)) {
    std::swap(masks_[static_cast<size_t>(index)], mask);
    return mask;
  }
  try {
    // An index past the list appends the mask instead, and there is no previous occupant to
    // return.
    masks_.push_back(std::move(mask));
  } catch (const std::bad_alloc&) {
  }
  return nullptr;
}

// Swaps rather than copies: the caller's pointer comes back holding whatever sat at index before.
bool CMaskMngr::PutMask(int32_t index, std::unique_ptr<CMaskData>& mask) {
  if (!IsValidIndex(index)) return false;
  std::swap(masks_[static_cast<size_t>(index)], mask);
  ClampActive();
  Renumber();
  return true;
}

int32_t CMaskMngr::NewMask(int32_t index) {
  const int32_t at = Resolve(index);
  int32_t result = -1;
  try {
    // A new mask has no store. It is inserted at the resolved position and takes the next number
    // in the naming counter.
    auto mask = std::make_unique<CMaskData>(at);
    result = InsertMask(at, mask);
    if (result >= 0) NameMask(result, 1);
  } catch (const std::bad_alloc&) {
    result = -1;
  }
  Renumber();
  return result;
}

int32_t CMaskMngr::InsertExisting(int32_t index, std::unique_ptr<CMaskData>& mask) {
  const int32_t result = InsertMask(Resolve(index), mask);
  Renumber();
  return result;
}

// The copy goes in at the source's own position, so the source moves one place down. The copy
// carries a new id.
int32_t CMaskMngr::Duplicate(int32_t index) {
  const int32_t n = Resolve(index);
  const CMaskData* source = GetMask(n);
  int32_t result = -1;
  if (source != nullptr) {
    std::unique_ptr<CMaskData> copy = CMaskData::CreateCopy(*source);
    if (copy) result = InsertMask(n, copy);
  }
  Renumber();
  return result;
}

// The target index is checked against the list before removal and used on the shortened list. For
// [A, B, C, D], Move(3, 0) gives [B, C, D, A] and Move(0, 3) gives [D, A, B, C].
int32_t CMaskMngr::Move(int32_t to, int32_t from) {
  if (!IsValidIndex(to) || !IsValidIndex(from) || to == from) return -1;
  std::unique_ptr<CMaskData> mask = Detach(from);
  masks_.insert(masks_.begin() + to, std::move(mask));
  Renumber();
  return to;
}

// The removed mask is handed to the caller rather than destroyed, so it can be reinserted, for
// example on undo.
bool CMaskMngr::Remove(int32_t index, std::unique_ptr<CMaskData>& mask) {
  if (!IsValidIndex(index)) return false;
  mask = Detach(index);
  ClampActive();
  Renumber();
  return true;
}

// Replaces the entry with an empty mask that keeps the old name but has a new id. The previous
// mask comes back through old.
bool CMaskMngr::ClearMask(int32_t index, std::unique_ptr<CMaskData>& old) {
  if (!IsValidIndex(index)) return false;
  try {
    auto fresh = std::make_unique<CMaskData>(index);
    fresh->name = masks_[static_cast<size_t>(index)] ? masks_[static_cast<size_t>(index)]->name : std::string();
    old = ReplaceMask(index, std::move(fresh));
  } catch (const std::bad_alloc&) {
    return false;
  }
  Renumber();
  return true;
}

// ---------------------------------------------------------------------------------------------
// CMaskMngr: combining

std::unique_ptr<CMaskData> CMaskMngr::MaskFromChannel(const CMaskData* old, const TChannel& channel,
                                                      const TPoint& offset, const SSize& size) {
  // The mask is the area's size: whatever the channel holds past it is no part of the shape.
  std::unique_ptr<CMaskData> mask = NewMaskOfSize(old ? old->index : 0, size.width, size.height);
  if (!mask || !CopyChannelContentInto(*mask->Store(), channel, 0, 0, true)) return nullptr;
  mask->offsetX = offset.x;
  mask->offsetY = offset.y;
  mask->Store()->Compact();
  return mask;
}

std::unique_ptr<CMaskData> CMaskMngr::AddChannel(const CMaskData* old, const TChannel& channel,
                                                 const TPoint& offset, const SSize& size) {
  // Adding to a mask with no store is the same as replacing it with the channel.
  if (!CMaskData::IsAllocated(old)) return MaskFromChannel(old, channel, offset, size);
  const TRect s = StoreRect(offset, size);
  const TRect m = old->GetRect();
  const TRect u = UnionOf(s, m);
  // Example: an old mask at {10, 20, 110, 70} and a 50x50 channel at {0, 0, 50, 50} give a 110x70
  // store. The channel is copied at (0, 0) and the old mask combined by maximum at (10, 20), so
  // the result's offset is (0, 0).
  std::unique_ptr<CMaskData> mask = NewMaskOfSize(old->index, u.right - u.left, u.bottom - u.top);
  if (!mask) return nullptr;
  // compactNext is false because the combine below still has to run on the store before any
  // compaction.
  if (!CopyChannelContentInto(*mask->Store(), channel, s.left - u.left, s.top - u.top, false)) return nullptr;
  if (!CombineStoreInto(*mask->Store(), *old->Store(), m.left - u.left, m.top - u.top, MaxByteOp)) return nullptr;
  mask->offsetX = -u.left;
  mask->offsetY = -u.top;
  mask->Store()->Compact();
  return mask;
}

std::unique_ptr<CMaskData> CMaskMngr::IntersectChannel(const CMaskData* old, const TChannel& channel,
                                                       const TPoint& offset, const SSize& size) {
  // Intersecting with a mask that has no store refuses rather than giving an empty mask.
  if (!CMaskData::IsAllocated(old)) return nullptr;
  const TRect s = StoreRect(offset, size);
  const TRect m = old->GetRect();
  const TRect u = UnionOf(s, m);
  std::unique_ptr<CMaskData> mask = NewMaskOfSize(old->index, u.right - u.left, u.bottom - u.top);
  if (!mask) return nullptr;
  CBlockVCH& store = *mask->Store();
  if (!CopyChannelContentInto(store, channel, s.left - u.left, s.top - u.top, false)) return nullptr;
  // Multiplying keeps a pixel only where both the channel and the old mask are nonzero. Inside the
  // old area but outside the channel the store still reads 0, so those pixels stay 0.
  if (!CombineStoreInto(store, *old->Store(), m.left - u.left, m.top - u.top, MulByteOp)) return nullptr;
  // The union area outside the old mask still holds raw channel values after the combine, and this
  // clears them to 0.
  store.FillOutside(TRect{m.left - u.left, m.top - u.top, m.right - u.left, m.bottom - u.top}, 0);
  mask->offsetX = -u.left;
  mask->offsetY = -u.top;
  store.Compact();
  return mask;
}

std::unique_ptr<CMaskData> CMaskMngr::SubtractChannel(CMaskData* old, const TChannel& channel,
                                                      const TPoint& offset, const SSize& size) {
  // Subtracting from a mask with no store refuses.
  if (!CMaskData::IsAllocated(old)) return nullptr;
  const TRect s = StoreRect(offset, size);
  const TRect m = old->GetRect();
  CBlockVCH& oldStore = *old->Store();
  // The result keeps the old store's size and offsets, so channel pixels outside the old mask are
  // dropped.
  std::unique_ptr<CMaskData> mask = NewMaskOfSize(old->index, oldStore.Width(), oldStore.Height());
  std::unique_ptr<CMaskData> result;
  // The old store is inverted for the combine and inverted back on every path, so that the mask
  // handed to the undo is unchanged.
  if (mask && oldStore.XorAll(255)) {
    CBlockVCH& store = *mask->Store();
    const TRect stored = m;
    if (CopyChannelContentInto(store, channel, s.left - stored.left, s.top - stored.top, false) &&
        CombineStoreInto(store, oldStore, 0, 0, MaxByteOp) && store.XorAll(255)) {
      mask->offsetX = old->offsetX;
      mask->offsetY = old->offsetY;
      store.Compact();
      result = std::move(mask);
    }
    if (!oldStore.XorAll(255)) DebugOut("CMaskMngr: the subtracted mask could not be restored\n");
    oldStore.Compact();
  }
  return result;
}

std::unique_ptr<CMaskData> CMaskMngr::CombineToNew(int32_t index, const TChannel& channel, int32_t mode,
                                                   const TPoint& offset, const SSize& size) {
  // Both the target size and the channel size must be acceptable at this offset before any store
  // is allocated.
  if (!channel.IsValid() || !IsAcceptableMaskGeometry(offset, size) ||
      !IsAcceptableMaskGeometry(offset, channel.Size()))
    return nullptr;
  // Apart from Subtract inverting the old store for a moment and back, the list is not changed
  // here. The caller decides whether to Install the result.
  CMaskData* old = GetMask(Resolve(index));
  std::unique_ptr<CMaskData> result;
  try {
    switch (mode) {
      case kMaskReplace: result = MaskFromChannel(old, channel, offset, size); break;
      case kMaskAdd: result = AddChannel(old, channel, offset, size); break;
      case kMaskSubtract: result = SubtractChannel(old, channel, offset, size); break;
      case kMaskIntersect: result = IntersectChannel(old, channel, offset, size); break;
      default: return nullptr;
    }
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  // The new mask's thumbnail is drawn against the current canvas size.
  if (result) {
    const SSize canvas = CanvasSize();
    result->UpdateThumbnail(canvas.width, canvas.height);
  }
  return result;
}

// The new mask takes the slot's name and index. The slot's previous mask goes to old, where the
// caller can keep it for undo.
void CMaskMngr::Install(int32_t index, std::unique_ptr<CMaskData> result, std::unique_ptr<CMaskData>& old) {
  if (CMaskData* previous = GetMask(index)) result->name = previous->name;
  result->SetIndex(index);
  old = ReplaceMask(index, std::move(result));
  Renumber();
}

bool CMaskMngr::CombineChannel(int32_t index, const TChannel& channel, int32_t mode,
                               std::unique_ptr<CMaskData>& old, const TPoint& offset, const SSize& size) {
  const int32_t n = Resolve(index);
  if (!IsValidIndex(n)) return false;
  std::unique_ptr<CMaskData> result = CombineToNew(n, channel, mode, offset, size);
  if (!result) return false;
  Install(n, std::move(result), old);
  // After an add, TrimAfterAdd runs TrimToContent, which replaces the mask only when it reaches
  // outside the canvas. The mask it trims away is thrown out there, so old still holds the mask
  // from before the combine.
  if (mode == kMaskAdd) TrimAfterAdd(n);
  return true;
}

bool CMaskMngr::CopyMask(int32_t target, int32_t source, std::unique_ptr<CMaskData>& old) {
  bool done = false;
  // The copy takes the target's index and replaces the target outright. The list is renumbered
  // even when nothing was copied.
  if (IsValidIndex(target) && IsValidIndex(source) && GetMask(source) != nullptr) {
    std::unique_ptr<CMaskData> copy = CMaskData::CreateCopy(*GetMask(source));
    if (copy) {
      copy->SetIndex(target);
      old = ReplaceMask(target, std::move(copy));
      done = true;
    }
  }
  Renumber();
  return done;
}

bool CMaskMngr::CombineMasks(int32_t target, int32_t source, int32_t mode, std::unique_ptr<CMaskData>& old) {
  const CMaskData* from = GetMask(source);
  // Mode values outside 0..3 are refused, as is a source with no store.
  if (!CMaskData::IsAllocated(from) || !IsValidIndex(target) || mode < 0 || mode > 3) return false;
  CMaskData* into = GetMask(target);
  if (mode != kMaskReplace && CMaskData::IsAllocated(into)) {
    // With a target that has a store, the source is copied whole into a channel of its size. It is
    // then combined as a channel placed at the source's own offsets.
    TChannel channel(from->Store()->Width(), from->Store()->Height());
    if (!channel.IsValid() || !from->Store()->CopyAllToChannel(channel, 0, 0, false)) return false;
    return CombineChannel(target, channel, mode, old, TPoint{from->offsetX, from->offsetY},
                          from->Store()->Size());
  }
  // With a target that has no store, Add and Replace come down to copying the source. Subtract and
  // Intersect have nothing to work on and refuse.
  if (mode == kMaskSubtract || mode == kMaskIntersect) return false;
  const std::string name = into != nullptr ? into->name : std::string();
  if (!CopyMask(target, source, old)) return false;
  // The copy keeps the target's previous name rather than the source's.
  GetMask(target)->name = name;
  return true;
}

// Fills rect whenever the mask has a store. It returns true only when the rectangle lies wholly
// inside the canvas: on a 100x80 canvas, {0, 0, 100, 80} passes and {-1, 0, 50, 50} fails.
bool CMaskMngr::GetCanvasRect(const CMaskData& mask, TRect& rect) const {
  if (!mask.IsAllocated()) return false;
  rect = mask.GetRect();
  const SSize canvas = CanvasSize();
  return rect.left >= 0 && rect.left <= canvas.width - 1 && rect.right - 1 >= 0 &&
         rect.right - 1 <= canvas.width - 1 && rect.top >= 0 && rect.top <= canvas.height - 1 &&
         rect.bottom - 1 >= 0 && rect.bottom - 1 <= canvas.height - 1;
}

std::unique_ptr<CMaskData> CMaskMngr::makeExtendMask(const CMaskData& mask) const {
  const SSize canvas = CanvasSize();
  const TRect m = mask.GetRect();
  // Example: a 100x80 canvas and a mask at {-20, 10, 50, 40} give a union of {-20, 0, 100, 80}.
  // The store is then 120x80, the old mask is copied at (0, 10), and the new offset is (20, 0).
  const TRect u = UnionOf(TRect{0, 0, canvas.width, canvas.height}, m);
  std::unique_ptr<CMaskData> extended = NewMaskOfSize(mask.index, u.right - u.left, u.bottom - u.top);
  if (!extended || !extended->Store()->CopyAllFrom(*mask.Store(), m.left - u.left, m.top - u.top)) {
    ShowWarning(kExtendMaskFailedText);
    return nullptr;
  }
  extended->Store()->Compact();
  extended->offsetX = -u.left;
  extended->offsetY = -u.top;
  extended->name = mask.name;
  return extended;
}

bool CMaskMngr::InvertMask(int32_t index, std::unique_ptr<CMaskData>& old) {
  const int32_t n = Resolve(index);
  CMaskData* mask = GetMask(n);
  if (!CMaskData::IsAllocated(mask)) return false;
  TRect rect{};
  // Inside the canvas, old is left untouched because the mask is changed where it stands.
  if (GetCanvasRect(*mask, rect)) {
    // Inside the canvas: in place, over the store's area only.
    if (!mask->Store()->XorAll(255)) return false;
    mask->Store()->Compact();
    UpdateThumbnail(mask);
    return true;
  }
  // A mask reaching outside the canvas is first grown to cover the whole canvas. Canvas pixels the
  // old store never covered then read 0, and the inversion turns them into 255 as well.
  std::unique_ptr<CMaskData> extended = makeExtendMask(*mask);
  if (!extended || !extended->Store()->XorAll(255)) return false;
  extended->Store()->Compact();
  UpdateThumbnail(extended.get());
  Install(n, std::move(extended), old);
  return true;
}

bool CMaskMngr::TrimToCanvas(int32_t index, std::unique_ptr<CMaskData>& old) {
  const int32_t n = Resolve(index);
  CMaskData* mask = GetMask(n);
  TRect rect{};
  // Only a mask that reaches outside the canvas is trimmed. One that already lies inside gives
  // false and is left as it is.
  if (!CMaskData::IsAllocated(mask) || GetCanvasRect(*mask, rect)) return false;
  const SSize canvas = CanvasSize();
  // The trimmed mask is exactly canvas-sized, and its store covers the canvas from (0, 0).
  std::unique_ptr<CMaskData> trimmed = NewMaskOfSize(n, canvas.width, canvas.height);
  if (!trimmed) return false;
  // Nothing of the store may lie on the canvas: the copy then clips to nothing.
  trimmed->Store()->CopyAllFrom(*mask->Store(), -mask->offsetX, -mask->offsetY);
  trimmed->Store()->Compact();
  trimmed->UpdateThumbnail(canvas.width, canvas.height);
  Install(n, std::move(trimmed), old);
  return true;
}

bool CMaskMngr::TrimToContent(int32_t index, std::unique_ptr<CMaskData>& old) {
  const int32_t n = Resolve(index);
  CMaskData* mask = GetMask(n);
  TRect rect{};
  // As with TrimToCanvas, a mask already within the canvas is left alone and the call gives false.
  if (!CMaskData::IsAllocated(mask) || GetCanvasRect(*mask, rect)) return false;
  TRect bounds{};
  // A mask that reads 0 everywhere has no content box, so it is trimmed to the canvas instead.
  if (!mask->GetBounds(bounds)) return TrimToCanvas(n, old);
  const SSize canvas = CanvasSize();
  // The new store starts at the content's top-left corner and is never smaller than the canvas on
  // either side.
  const int32_t width = std::max(bounds.right - bounds.left, canvas.width);
  const int32_t height = std::max(bounds.bottom - bounds.top, canvas.height);
  std::unique_ptr<CMaskData> trimmed = NewMaskOfSize(n, width, height);
  if (!trimmed) return false;
  const TRect m = mask->GetRect();
  // Old store point (0, 0) sits at canvas m.left and m.top, and the new store's origin sits at
  // bounds.left and bounds.top. The copy is shifted by the difference between the two.
  trimmed->Store()->CopyAllFrom(*mask->Store(), m.left - bounds.left, m.top - bounds.top);
  trimmed->Store()->Compact();
  trimmed->offsetX = -bounds.left;
  trimmed->offsetY = -bounds.top;
  trimmed->UpdateThumbnail(canvas.width, canvas.height);
  Install(n, std::move(trimmed), old);
  return true;
}

bool CMaskMngr::TrimAfterAdd(int32_t index) {
  // The mask trimmed away is discarded when the local old goes out of scope.
  std::unique_ptr<CMaskData> old;
  return TrimToContent(index, old);
}

// ---------------------------------------------------------------------------------------------
// CMaskMngr: thumbnails and outline

void CMaskMngr::UpdateThumbnail(CMaskData* mask) {
  // A null entry is skipped, so the thumbnails of the whole list can be refreshed without checks.
  if (mask == nullptr) return;
  const SSize canvas = CanvasSize();
  mask->UpdateThumbnail(canvas.width, canvas.height);
}

void CMaskMngr::UpdateAllThumbnails() {
  for (auto& mask : masks_) UpdateThumbnail(mask.get());
}

namespace {

// The outline is traced as over an 8-bit channel of the size: a size no channel can have traces
// nothing.
bool ChannelSizeFits(int32_t width, int32_t height) {
  // The outline is refused when CheckedImageBytes rejects the size or gives zero bytes, for
  // example on a zero-sized canvas.
  int64_t bytes = 0;
  return CDibCore::CheckedImageBytes(width, height, 1, bytes) && bytes > 0;
}

}  // namespace

bool CMaskMngr::RebuildOutline(const SSize& canvasSize, int32_t index) {
  // Traces the chosen mask as it lies on the canvas. A mask with no store, or one that does not
  // overlap the canvas, clears any existing outline and gives false.
  const int32_t n = Resolve(index);
  CMaskData* mask = GetMask(n);
  if (mask == nullptr) return false;
  // A mask with no pixel on the canvas has no outline.
  TPoint at{-mask->offsetX, -mask->offsetY};
  SRectWH area{0, 0, 0, 0};
  if (mask->IsAllocated()) area = SRectWH{0, 0, mask->Store()->Width(), mask->Store()->Height()};
  if (!mask->IsAllocated() || !ChannelSizeFits(canvasSize.width, canvasSize.height) ||
      !ClipBlit(canvasSize, mask->Store()->Size(), at, area)) {
    ClearOutline();
    return false;
  }
  // The mask as it lies on the canvas, traced over its content's rows and columns only.
  outlineIndex_ = mask->index;
  return outline_.TraceStore(*mask->Store(), -mask->offsetX, -mask->offsetY, canvasSize.width, canvasSize.height,
                             false);
}

// Traces in store coordinates over the whole store, then shifts the outline by the negated offsets
// so that it lands on the canvas.
bool CMaskMngr::RebuildOutlineAtStore(int32_t index) {
  CMaskData* mask = GetMask(Resolve(index));
  if (mask == nullptr) return false;
  const CBlockVCH* store = mask->Store();
  if (!mask->IsAllocated() || !ChannelSizeFits(store->Width(), store->Height())) {
    ClearOutline();
    return false;
  }
  outlineIndex_ = mask->index;
  const bool traced = outline_.TraceStore(*store, 0, 0, store->Width(), store->Height(), false);
  outline_.SetOffset(TPoint{-mask->offsetX, -mask->offsetY});
  return traced;
}

bool CMaskMngr::ClearOutline() {
  // Returns whether there was an outline to clear.
  const bool had = outline_.HasPoints();
  outline_.Clear();
  return had;
}

bool CMaskMngr::DrawOutline(Surface& surface, int32_t clientWidth, int32_t clientHeight) {
  // With no traced points, nothing is drawn and the result is false.
  if (!outline_.HasPoints()) return false;
  return outline_.Draw(surface, TRect{0, 0, clientWidth, clientHeight});
}

// StepOutline calls the outline's Step only when there is something traced.
bool CMaskMngr::StepOutline() {
  if (!outline_.HasPoints()) return false;
  outline_.Step();
  return true;
}

// ---------------------------------------------------------------------------------------------
// CMaskMngr: rescaling

std::unique_ptr<CMaskData> CMaskMngr::ScaleMask(const CMaskData& mask, const SSize& oldCanvas,
                                                const SSize& newCanvas, int32_t method) const {
  // Only methods 1 and 2 are accepted, and both canvas sizes must be positive.
  if ((method != 1 && method != 2) || oldCanvas.width <= 0 || oldCanvas.height <= 0 || newCanvas.width <= 0 ||
      newCanvas.height <= 0)
    return nullptr;
  // The scale ratios are 16.16 fixed-point, as the >> 16 below shows. An 800-wide canvas going to
  // 400 gives rx = 32768, so a 300-wide store becomes 32768 * 300 >> 16 = 150.
  const Fixed rx = FixDiv(newCanvas.width, oldCanvas.width);
  const Fixed ry = FixDiv(newCanvas.height, oldCanvas.height);
  std::unique_ptr<CMaskData> scaled;
  // A mask with no store is replaced by a new empty mask with the same index and name.
  if (!mask.IsAllocated()) {
    scaled.reset(new (std::nothrow) CMaskData(mask.index));
    if (!scaled) return nullptr;
    scaled->name = mask.name;
    return scaled;
  }
  const CBlockVCH& source = *mask.Store();
  const uint64_t width = (uint64_t{static_cast<uint32_t>(rx)} * static_cast<uint32_t>(source.Width())) >> 16;
  const uint64_t height = (uint64_t{static_cast<uint32_t>(ry)} * static_cast<uint32_t>(source.Height())) >> 16;
  // A result too large for a mask fails the whole scale rather than being clipped.
  if (width > static_cast<uint64_t>(kMaxMaskSide) || height > static_cast<uint64_t>(kMaxMaskSide))
    return nullptr;
  if (width == 0 || height == 0) {
    // Scaled down to no pixel on a side: the mask keeps its place in the list without a store.
    scaled.reset(new (std::nothrow) CMaskData(mask.index));
    if (!scaled) return nullptr;
    scaled->offsetX = static_cast<int32_t>((int64_t{mask.offsetX} * rx) >> 16);
    scaled->offsetY = static_cast<int32_t>((int64_t{mask.offsetY} * ry) >> 16);
    scaled->name = mask.name;
    return scaled;
  }
  scaled = NewMaskOfSize(mask.index, static_cast<int32_t>(width), static_cast<int32_t>(height));
  if (!scaled) return nullptr;
  // Method 1 is the store's own ScaleTo. Method 2 averages source areas through CScaleMaskImage
  // and compacts the result afterwards.
  if (method == 1) {
    if (!source.ScaleTo(*scaled->Store())) return nullptr;
  } else {
    CScaleMaskImage scaler(*mask.Store(), *scaled->Store());
    if (!scaler.Scale(SRectWH{0, 0, source.Width(), source.Height()},
                      SRectWH{0, 0, static_cast<int32_t>(width), static_cast<int32_t>(height)}))
      return nullptr;
    scaled->Store()->Compact();
  }
  // The offsets are scaled by the same ratios, so the mask keeps its relative place on the resized
  // canvas.
  scaled->offsetX = static_cast<int32_t>((int64_t{mask.offsetX} * rx) >> 16);
  scaled->offsetY = static_cast<int32_t>((int64_t{mask.offsetY} * ry) >> 16);
  scaled->name = mask.name;
  scaled->UpdateThumbnail(newCanvas.width, newCanvas.height);
  return scaled;
}

// Each mask is scaled from the current canvas size to newCanvas and replaced where it stands.
bool CMaskMngr::ScaleAllMasks(const SSize& newCanvas, int32_t method) {
  const SSize oldCanvas = CanvasSize();
  for (int32_t i = 0; i < GetCount(); ++i) {
    CMaskData* mask = GetMask(i);
    if (mask == nullptr) continue;
    std::unique_ptr<CMaskData> scaled = ScaleMask(*mask, oldCanvas, newCanvas, method);
    if (!scaled) return false;
    masks_[static_cast<size_t>(i)] = std::move(scaled);
  }
  Renumber();
  return true;
}

std::unique_ptr<CMaskMngr> CMaskMngr::makeZoomMask(const SSize& newCanvas, int32_t method) const {
  // The wait cursor stays up for as long as this call runs.
  WaitCursor busy;
  try {
    // The work happens in a separate manager, so this one is not changed. Clear removes the
    // default first mask its constructor adds.
    auto zoomed = std::make_unique<CMaskMngr>(canvas_, 16);
    zoomed->Clear();
    const SSize oldCanvas = CanvasSize();
    for (int32_t i = 0; i < GetCount(); ++i) {
      const CMaskData* mask = GetMask(i);
      if (mask == nullptr) continue;
      std::unique_ptr<CMaskData> scaled = ScaleMask(*mask, oldCanvas, newCanvas, method);
      if (!scaled) return nullptr;
      zoomed->masks_.push_back(std::move(scaled));
    }
    // The naming counter and active index are carried over, and ClampActive keeps the active index
    // within the copied list.
    zoomed->nameCounter_ = nameCounter_;
    zoomed->Renumber();
    zoomed->activeIndex_ = activeIndex_;
    zoomed->ClampActive();
    return zoomed;
  } catch (const std::exception&) {
    DebugOut(kZoomMaskFailedText);
    return nullptr;
  }
}

// The lists, active indices and naming counters are swapped. Both outlines are cleared, because
// each was traced from masks that now belong to the other manager.
void CMaskMngr::ExchangeContent(CMaskMngr& other) {
  masks_.swap(other.masks_);
  std::swap(activeIndex_, other.activeIndex_);
  std::swap(nameCounter_, other.nameCounter_);
  ClearOutline();
  other.ClearOutline();
}

}  // namespace tf
