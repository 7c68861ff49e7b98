/*
 * Holds the image core: blit clipping, whole-row lazy page fills, block and row-table ownership in
 * CDibCore, and the 8-bit TChannel and 32-bit TMTC images built on it. A pixel is found through
 * the row offset table that BuildRowTable makes, which gives one byte offset per row into the
 * block; TChannel builds it bottom-up and TMTC top-down. A resize checks the byte count, tries to
 * keep or grow the existing block, frees the rest, allocates and then builds the table; any
 * failure leaves an empty image. Fills first ask the page layer for a lazy fill and fall back to
 * writing memory.
 */
#include "raster/FlatImage.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "platform/Debug.h"
#include "platform/Memory.h"
#include "platform/PageBlock.h"
#include "raster/ColorMath.h"
#include "raster/LazyFill.h"
#include "raster/PixelOpDispatch.h"
#include "raster/RegionOps.h"

namespace tf {

// ---------------------------------------------------------------------------------------------
// Clipping

namespace {

// One axis of ClipBlit against one image: pos/len are the source rectangle's, other is the
// destination coordinate that moves with them (or the reverse for the destination pass).
bool ClipAxis(int64_t extent, int64_t& pos, int64_t& len, int64_t& other) {
  // Rejects a span lying wholly past either end. Example: extent 100, pos -10, len 30 gives pos 0,
  // len 20, and other moves 10 forward to stay paired.
  if (pos >= extent || pos + len <= 0) return false;
  if (pos < 0) {
    len += pos;
    other -= pos;
    pos = 0;
  }
  if (pos + len > extent) len = extent - pos;
  return true;
}

}  // namespace

// Width and height are shared by both images, while each axis moves the paired coordinate.
// Example: destination 50 wide, source left 0 width 40, destination x 30: the destination pass
// cuts width to 20.
bool ClipBlit(const SSize& destSize, const SSize& sourceSize, TPoint& destPoint, SRectWH& sourceRect) {
  int64_t left = sourceRect.left, top = sourceRect.top;
  int64_t width = sourceRect.width, height = sourceRect.height;
  int64_t x = destPoint.x, y = destPoint.y;
  // Source passes run first, then destination passes with the roles swapped; the chain stops at
  // the first axis that misses.
  const bool ok = ClipAxis(sourceSize.width, left, width, x) && ClipAxis(sourceSize.height, top, height, y) &&
                  ClipAxis(destSize.width, x, width, left) && ClipAxis(destSize.height, y, height, top);
  // Written back even when clipping fails, saturated from the 64-bit working values, so the
  // rectangle and point only mean something on true.
  sourceRect = {SaturateInt32(left), SaturateInt32(top), SaturateInt32(width), SaturateInt32(height)};
  destPoint = {SaturateInt32(x), SaturateInt32(y)};
  // ClipAxis accepts a zero-length span inside the extent (pos 5, len 0), so an empty result is
  // rejected here.
  return ok && width > 0 && height > 0;
}

// ---------------------------------------------------------------------------------------------
// Lazy fills of whole rows

bool FillRowsLazily(const CDibCore& image, const SRectWH& rect, uint32_t pattern, bool giveBack) {
  // Only full-width spans whose rows lie back to back qualify. The absolute distance between first
  // and last row offsets must be rowBytes*(height-1), which holds for either row order. Example:
  // width 10 at 4 bytes, 3 rows: rowBytes 40, distance 80. The span starts at the lower address
  // because a bottom-up table puts the last row first.
  if (rect.left != 0 || rect.width != image.Width() || rect.height <= 0) return false;
  const int64_t rowBytes = int64_t{image.Width()} * image.GetBytesPerPixel();
  const int32_t* rows = image.RowOffsets();
  const int64_t first = rows[rect.top];
  const int64_t last = rows[rect.top + rect.height - 1];
  if (std::abs(last - first) != rowBytes * (rect.height - 1)) return false;
  uint8_t* const at = image.Bits() + std::min(first, last);
  const size_t size = static_cast<size_t>(rowBytes * rect.height);
  // Either page call may refuse, and then the caller writes the pixels itself.
  return giveBack ? FillPagesGivingBack(at, size, pattern) : FillPagesLazily(at, size, pattern);
}

bool MaskedFillRowsLazily(const CDibCore& image, const SRectWH& rect, uint32_t mask, uint32_t value) {
  // The mask and value are 32-bit patterns, so only 4-byte pixels qualify.
  if (rect.left != 0 || rect.width != image.Width() || rect.height <= 0 || image.GetBytesPerPixel() != 4)
    return false;
  const int64_t rowBytes = int64_t{image.Width()} * 4;
  const int32_t* rows = image.RowOffsets();
  const int64_t first = rows[rect.top];
  const int64_t last = rows[rect.top + rect.height - 1];
  if (std::abs(last - first) != rowBytes * (rect.height - 1)) return false;
  return MaskedFillPagesLazily(image.Bits() + std::min(first, last), static_cast<size_t>(rowBytes * rect.height),
                               mask, value);
}

// The span runs from the lower of the first and last row offsets and covers their distance plus
// one full row, whatever the rectangle's left edge.
PagePatterns KnownPagesOf(const CDibCore& image, const SRectWH& rect) {
  // Small fills are written: reading the page table would cost more than it saves.
  const int64_t bpp = image.GetBytesPerPixel();
  if (rect.height <= 0 || int64_t{rect.width} * bpp * rect.height < static_cast<int64_t>(kLazyFillMinBytes))
    return PagePatterns(nullptr, 0);
  const int32_t* rows = image.RowOffsets();
  const int64_t first = rows[rect.top];
  const int64_t last = rows[rect.top + rect.height - 1];
  return PagePatterns(image.Bits() + std::min(first, last),
                      static_cast<size_t>(std::abs(last - first) + int64_t{image.Width()} * bpp));
}

// ---------------------------------------------------------------------------------------------
// CDibCore

CDibCore::~CDibCore() { CDibCore::FreeImage(); }

void CDibCore::InitFields() { view_ = {0, 0, nullptr, nullptr}; }

// Only blocks and tables the image owns are released; the view then reads as an empty, invalid
// image.
void CDibCore::FreeImage() {
  if (ownsBlock_) FreeBlock(view_.bits);
  if (ownsRows_) FreeMem(view_.rowOffsets);
  view_ = {0, 0, nullptr, nullptr};
}

void CDibCore::Clear() { FreeImage(); }

// A size whose byte count is 0 is stored with no block, so such an image has a size but is not
// valid.
bool CDibCore::IsValid() const { return view_.bits != nullptr && view_.rowOffsets != nullptr; }

bool CDibCore::ClipBounds(TRect& bounds) const {
  if (!IsValid()) return false;
  return ClipBoundsToSize(bounds, Size());
}

bool CDibCore::ClipRect(SRectWH& rect) const {
  if (!IsValid()) return false;
  return ClipRectToSize(rect, Size());
}

// The rectangle is filled even when the image is invalid; only the result says whether it can be
// used.
bool CDibCore::GetFullRect(SRectWH& rect) const {
  rect = {0, 0, view_.width, view_.height};
  return IsValid();
}

// Total bytes are capped at INT32_MAX because GetImageSize returns int32. At 4 bytes per pixel the
// cap is 536870911 pixels.
bool CDibCore::CheckedImageBytes(int32_t width, int32_t height, int32_t bytesPerPixel, int64_t& bytes) {
  bytes = 0;
  if (width < 0 || height < 0 || bytesPerPixel <= 0) return false;
  // The pixel count is below 2^62; it is tested before the bytes per pixel multiply it, so that
  // the product cannot pass 64 bits for the largest sides.
  const int64_t pixels = int64_t{width} * height;
  if (pixels > std::numeric_limits<int32_t>::max() / bytesPerPixel) return false;
  bytes = pixels * bytesPerPixel;
  return true;
}

// Offsets are in bytes. With bottomUp, row 0 sits at the end of the block: for h 3 and rowBytes 10
// the table is 20, 10, 0. The new table is allocated before the old one is freed, so a failed
// allocation keeps the old table. Height 0 leaves no table.
bool CDibCore::BuildRowTable(int32_t rowBytes, bool bottomUp) {
  const int32_t h = view_.height;
  if (h <= 0) return true;
  int32_t* rows = nullptr;
  if (!TryGetMem(rows, int64_t{h} * static_cast<int64_t>(sizeof(int32_t)))) return false;
  for (int32_t y = 0; y < h; ++y) {
    const int64_t row = bottomUp ? int64_t{h} - 1 - y : y;
    rows[y] = static_cast<int32_t>(row * rowBytes);
  }
  if (ownsRows_) FreeMem(view_.rowOffsets);
  view_.rowOffsets = rows;
  ownsRows_ = true;
  return true;
}

// Returns null for a non-positive size or a failed allocation; zero picks cleared memory for heap
// blocks.
uint8_t* CDibCore::AllocBlock(int64_t bytes, bool zero) {
  // Large blocks are pages of their own: zero without being written, and a picture that marks
  // them for lazy fills keeps untouched pages free.
  if (WantsPageBlock(bytes)) return AllocPageBlock(bytes);
  uint8_t* block = nullptr;
  if (bytes <= 0 || !(zero ? TryGetZeroMem(block, bytes) : TryGetMem(block, bytes))) return nullptr;
  return block;
}

// FreePageBlock declines blocks that are not page blocks, and those go back to the heap.
void CDibCore::FreeBlock(uint8_t* block) {
  if (!FreePageBlock(block)) FreeMem(block);
}

// ---------------------------------------------------------------------------------------------
// TChannel

TChannel::TChannel() { InitFields(); }

TChannel::TChannel(int32_t width, int32_t height) {
  InitFields();
  Resize(width, height);
}

TChannel::TChannel(const SSize& size) : TChannel(size.width, size.height) {}

// The new block is cleared only when the source is invalid and there is nothing to copy.
TChannel::TChannel(const TChannel& source) : CDibCore() {
  InitFields();
  // Every byte is copied, so the block is not cleared first; a failed copy clears it.
  if (ResizeBlock(source.Width(), source.Height(), !source.IsValid()) && IsValid() &&
      !source.CopyAllTo(*this, 0, 0))
    std::memset(view_.bits, 0, static_cast<size_t>(GetImageSize()));
}

TChannel::~TChannel() = default;

bool TChannel::Resize(int32_t width, int32_t height) { return ResizeBlock(width, height, true); }

// One byte per pixel with no row padding, so rowBytes is the width. Unlike TMTC there is no
// same-size shortcut: every call frees and reallocates, or resizes the page block.
bool TChannel::ResizeBlock(int32_t width, int32_t height, bool zero) {
  int64_t bytes = 0;
  const bool sized = CheckedImageBytes(width, height, 1, bytes);
  // A page block keeps the pages it has where it can (ResizePageBlock): every byte zero.
  bool refused = false;
  uint8_t* kept = sized && bytes > 0 && IsValid() && ownsBlock_ && WantsPageBlock(bytes)
                      ? ResizePageBlock(view_.bits, bytes, &refused)
                      : nullptr;
  // Detached so that FreeImage below does not release the block being kept.
  if (kept != nullptr) view_.bits = nullptr;
  FreeImage();
  if (sized) {
    view_.width = width;
    view_.height = height;
    ownsBlock_ = true;
    if (bytes == 0) return true;  // no block: a valid size, not a valid image
    // When ResizePageBlock reports a refusal, no fresh block is tried and the resize fails.
    view_.bits = kept != nullptr ? kept : refused ? nullptr : AllocBlock(bytes, zero);
    kept = nullptr;
    if (view_.bits != nullptr && BuildRowTable(width, true)) return true;
  }
  // Failure leaves a zero-size, invalid image.
  FreeImage();
  DebugOut("TChannel::Resize: caught an exception!\n");
  return false;
}

// Fits in int32 because CheckedImageBytes capped the byte count.
int32_t TChannel::GetImageSize() const { return static_cast<int32_t>(int64_t{view_.width} * view_.height); }

// False for a point outside the image or an invalid image; otherwise the byte is blended toward
// value by alpha.
bool TChannel::BlendPixel(int32_t x, int32_t y, uint8_t value, int32_t alpha) {
  if (!PointInSize(x, y, view_.width, view_.height) || !IsValid()) return false;
  BlendByte(*PixelAddr8(view_, x, y), value, static_cast<uint32_t>(alpha));
  return true;
}

bool TChannel::BlendPixelFast(int32_t x, int32_t y, uint8_t value, int32_t alpha) {
  if (!PointInSize(x, y, view_.width, view_.height) || !IsValid()) return false;
  BlendByteFast(PixelAddr8(view_, x, y), value, alpha);
  return true;
}

// Coordinates past an edge read the nearest edge pixel; an invalid image reads 0.
uint8_t TChannel::GetPixelClamped(int32_t x, int32_t y) const {
  if (!IsValid()) return 0;
  TPoint p{x, y};
  ClampPointToImage(p, Size());
  return *PixelAddr8(view_, p.x, p.y);
}

void TChannel::Fill(uint8_t value) {
  if (!IsValid()) return;
  // Multiplying by 0x01010101 repeats the byte into a 32-bit page pattern, e.g. 0x7F becomes
  // 0x7F7F7F7F.
  if (FillPagesLazily(view_.bits, static_cast<size_t>(GetImageSize()), value * 0x01010101u)) return;
  std::memset(view_.bits, value, static_cast<size_t>(GetImageSize()));
}

bool TChannel::CopyAllTo(CDibCore& dest, int32_t x, int32_t y) const {
  TPoint point{x, y};
  SRectWH rect{0, 0, view_.width, view_.height};
  return CopyRectTo(dest, point, rect);
}

// Both images must have the same bytes per pixel; destPoint and sourceRect are clipped in place.
bool TChannel::CopyRectTo(CDibCore& dest, TPoint& destPoint, SRectWH& sourceRect) const {
  if (!IsValid() || !dest.IsValid()) return false;
  const int32_t bpp = dest.GetBytesPerPixel();
  if (bpp != GetBytesPerPixel()) return false;
  if (!ClipBlit(dest.Size(), Size(), destPoint, sourceRect)) return false;
  const size_t rowBytes = static_cast<size_t>(sourceRect.width) * static_cast<size_t>(bpp);
  // Within one image, walk the rows so that no source row is overwritten before it is read.
  const bool upward = &dest == this && destPoint.y > sourceRect.top;
  for (int32_t k = 0; k < sourceRect.height; ++k) {
    const int32_t j = upward ? sourceRect.height - 1 - k : k;
    std::memmove(dest.GetPixelPtr(destPoint.x, destPoint.y + j), GetPixelPtr(sourceRect.left, sourceRect.top + j),
                 rowBytes);
  }
  return true;
}

bool TChannel::FillRect(SRectWH& rect, uint8_t value) {
  if (!ClipRect(rect)) return false;
  if (FillRowsLazily(*this, rect, value * 0x01010101u)) return true;
  // Rows whose pages already hold the pattern are skipped; only the others are written.
  const PagePatterns known = KnownPagesOf(*this, rect);
  for (int32_t j = 0; j < rect.height; ++j) {
    uint8_t* row = PixelAddr8(view_, rect.left, rect.top + j);
    if (!known.Hold(row, static_cast<size_t>(rect.width), value * 0x01010101u))
      std::memset(row, value, static_cast<size_t>(rect.width));
  }
  return true;
}

bool TChannel::FillRectCoords(int32_t left, int32_t top, int32_t width, int32_t height, uint8_t value) {
  SRectWH rect{left, top, width, height};
  return FillRect(rect, value);
}

// Each row is scanned from both ends, and the bounds are exclusive on the right and bottom.
// Example: one non-zero byte at (3, 5) gives {3, 5, 4, 6}. False when every byte is 0.
bool TChannel::GetNonZeroBounds(TRect& bounds) const {
  if (!IsValid()) return false;
  const int32_t w = view_.width;
  const int32_t h = view_.height;
  int32_t left = w, right = -1, top = -1, bottom = -1;
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* row = PixelAddr8(view_, 0, y);
    int32_t first = 0;
    while (first < w && row[first] == 0) ++first;
    if (first == w) continue;
    int32_t last = w - 1;
    while (row[last] == 0) --last;
    if (top < 0) top = y;
    bottom = y;
    left = std::min(left, first);
    right = std::max(right, last);
  }
  if (top < 0) return false;
  bounds = {left, top, right + 1, bottom + 1};
  return true;
}

bool TChannel::XorRect(SRectWH& rect, uint8_t value) {
  return ApplyToRectWith(*this, rect, value, [](uint8_t* b, uint8_t v) { *b ^= v; });
}

// A null op gives false; WithByteOp hands the matching byte function to the combine loop.
bool TChannel::CombineRect(const TChannel& source, TPoint& destPoint, SRectWH& sourceRect, ByteOp op) {
  if (op == nullptr) return false;
  return WithByteOp(op, [&](auto fn) { return CombineRectWith(*this, source, destPoint, sourceRect, fn); });
}

bool TChannel::ApplyToRect(SRectWH& rect, uint8_t value, ByteOp op) {
  if (op == nullptr) return false;
  return WithByteOp(op, [&](auto fn) { return ApplyToRectWith(*this, rect, value, fn); });
}

// ---------------------------------------------------------------------------------------------
// TMTC

TMTC::TMTC() { InitFields(); }

TMTC::TMTC(int32_t width, int32_t height) {
  InitFields();
  Resize(width, height);
}

TMTC::TMTC(const SSize& size) : TMTC(size.width, size.height) {}

TMTC::TMTC(const TMTC& source) : CDibCore() {
  InitFields();
  // Row by row, so that a source of the other row order still gives an upright copy. Every
  // pixel is copied, so the block is not cleared first; a failed copy clears it.
  if (ResizeBlock(source.Width(), source.Height(), !source.IsValid()) && IsValid() && !CopyAllFrom(0, 0, source))
    std::memset(view_.bits, 0, static_cast<size_t>(GetImageSize()));
}

TMTC::~TMTC() = default;

bool TMTC::Resize(int32_t width, int32_t height) { return ResizeBlock(width, height, true); }

// A valid image of the same size returns at once with its pixels untouched, even when zero is
// asked for.
bool TMTC::ResizeBlock(int32_t width, int32_t height, bool zero) {
  if (IsValid() && width == view_.width && height == view_.height) return true;
  int64_t bytes = 0;
  uint8_t* kept = nullptr;
  bool refused = false;
  if (CheckedImageBytes(width, height, 4, bytes)) {
    // Same byte count (a transposed size, say): keep the block, cleared as a new one would be.
    // Another: a page block keeps the pages it has where it can (ResizePageBlock).
    if (IsValid() && ownsBlock_ && bytes > 0 && bytes == int64_t{4} * view_.width * view_.height) {
      kept = view_.bits;
      view_.bits = nullptr;
      if (zero && !FillPagesLazily(kept, static_cast<size_t>(bytes), 0)) std::memset(kept, 0, static_cast<size_t>(bytes));
    } else if (IsValid() && ownsBlock_ && bytes > 0 && WantsPageBlock(bytes)) {
      kept = ResizePageBlock(view_.bits, bytes, &refused);
      if (kept != nullptr) view_.bits = nullptr;
    }
    FreeImage();
    view_.width = width;
    view_.height = height;
    ownsBlock_ = true;
    if (bytes == 0) return true;  // no block: a valid size, not a valid image
    view_.bits = kept != nullptr ? kept : refused ? nullptr : AllocBlock(bytes, zero);
    kept = nullptr;
    // Top-down table with 4*width bytes per row.
    if (view_.bits != nullptr && BuildRowTable(4 * width, false)) return true;
  }
  FreeBlock(kept);
  FreeImage();
  DebugOut("TMTC::Resize: caught an exception!\n");
  return false;
}

int32_t TMTC::GetImageSize() const { return static_cast<int32_t>(int64_t{4} * view_.width * view_.height); }

uint32_t TMTC::GetPixelClamped(int32_t x, int32_t y) const {
  if (!IsValid()) return 0;
  TPoint p{x, y};
  ClampPointToImage(p, Size());
  return *PixelAddr32(view_, p.x, p.y);
}

// Luminance of the clamped pixel, so edge pixels repeat outside the image.
int32_t TMTC::GetLuminanceClamped(int32_t x, int32_t y) const {
  const uint32_t pixel = GetPixelClamped(x, y);
  return PixelLuminance(&pixel);
}

// Byte 2 goes to red, byte 1 to green and byte 0 to blue; byte 3 is ignored. The sums are added
// to, not reset.
void TMTC::AddPixelRGB(int32_t x, int32_t y, int32_t& sumR, int32_t& sumG, int32_t& sumB) const {
  const uint32_t pixel = GetPixelClamped(x, y);
  sumR += static_cast<int32_t>((pixel >> 16) & 0xFFu);
  sumG += static_cast<int32_t>((pixel >> 8) & 0xFFu);
  sumB += static_cast<int32_t>(pixel & 0xFFu);
}

void TMTC::AddPixelToSum(int32_t x, int32_t y, SRGBSum& sum) const { AddPixelRGB(x, y, sum.r, sum.g, sum.b); }

bool TMTC::BlendPixel(int32_t x, int32_t y, uint32_t colour, int32_t alpha) {
  if (!PointInSize(x, y, view_.width, view_.height) || !IsValid()) return false;
  BlendColor(PixelAddr32(view_, x, y), colour, alpha);
  return true;
}

bool TMTC::BlendPixelFast(int32_t x, int32_t y, uint32_t colour, int32_t alpha) {
  if (!PointInSize(x, y, view_.width, view_.height) || !IsValid()) return false;
  BlendColorFast(PixelAddr32(view_, x, y), colour, alpha);
  return true;
}

// Falls back to writing GetImageSize()/4 pixels when the page layer refuses.
void TMTC::FillAll(uint32_t value) {
  if (!IsValid()) return;
  if (FillPagesLazily(view_.bits, static_cast<size_t>(GetImageSize()), value)) return;
  std::fill_n(reinterpret_cast<uint32_t*>(view_.bits), static_cast<size_t>(GetImageSize() / 4), value);
}

void TMTC::FillValue(uint32_t value) { FillAll(value); }

// The colour is converted to the pixel layout before the fill.
void TMTC::FillColor(uint32_t colour) { FillValue(ColorToPixel(colour)); }

// One memmove of the whole block, so the row tables are not read: rows are copied in the order the
// blocks store them.
bool CopyPixels32(TMTC& dest, const TMTC& source) {
  if (!dest.IsValid() || !source.IsValid()) return false;
  if (dest.Width() != source.Width() || dest.Height() != source.Height()) return false;
  std::memmove(dest.Bits(), source.Bits(), static_cast<size_t>(source.GetImageSize()));
  return true;
}

}  // namespace tf
