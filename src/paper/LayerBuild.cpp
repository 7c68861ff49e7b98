// Building layers from layers: relaying a store, and clipping or pasting a layer through a mask.
#include "paper/LayerBuild.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#include "document/Mask.h"
#include "document/UndoData.h"
#include "paper/Paper.h"
#include "platform/Debug.h"
#include "raster/BlockVCH.h"
#include "raster/BlockVMTC.h"
#include "raster/Composite.h"

namespace tf {

namespace {

// Sides run from 1 to kMaxLayerStoreSide, both ends included; zero or negative sides are refused.
bool ValidStoreSide(int64_t side) { return side >= 1 && side <= kMaxLayerStoreSide; }

// These checks fix at build time where LayerStoreFits draws its line: a square of side 23168 fits
// and one of 23169 does not, so any change that moves that bound fails to compile.
static_assert(LayerStoreFits(23168, 23168) && !LayerStoreFits(23169, 23169) && !LayerStoreFits(23200, 23200));
// A store as wide as kMaxLayerStoreSide still fits when 8160 tall, while one pixel wider never
// fits, even one row tall: the side limit is checked apart from the area.
static_assert(LayerStoreFits(kMaxLayerStoreSide, 8160) && !LayerStoreFits(kMaxLayerStoreSide + 1, 1));

// Calls fn(storeX, storeY, m) for every pixel of the layer store whose mask value m (read at the
// same canvas point) is above 0, inside the store rectangle area (store coordinates). Mask tiles
// that are uncommitted with fill 0 are passed over whole.
template <class Fn>
void ForEachSelectedPixel(const CLayerData& layer, const CMaskData& mask, const SRectWH& area, Fn fn) {
  // The mask is read through its own tiled store, whose coordinates differ from the layer store's
  // by the two offsets' difference.
  const CBlockVCH& ms = *mask.Store();
  // The area in mask store coordinates, clipped to the mask store.
  const int64_t shiftX = int64_t{mask.offsetX} - layer.offsetX;  // mask x = store x + shiftX
  const int64_t shiftY = int64_t{mask.offsetY} - layer.offsetY;
  // The bounds are kept in 64 bits so that adding the shift to an area near the int32 limits
  // cannot overflow before clipping.
  const int64_t left = std::max<int64_t>(area.left + shiftX, 0);
  const int64_t top = std::max<int64_t>(area.top + shiftY, 0);
  const int64_t right = std::min<int64_t>(int64_t{area.left} + area.width + shiftX, ms.Width());
  const int64_t bottom = std::min<int64_t>(int64_t{area.top} + area.height + shiftY, ms.Height());
  // An area that misses the mask store entirely calls fn for nothing.
  if (left >= right || top >= bottom) return;
  const int32_t shift = ms.TileShift();
  const int32_t tile = ms.TileSize();
  // (bottom - 1) >> shift is the last tile the half-open range touches: with 64-pixel tiles and
  // bottom 128, rows 0 and 1 are visited, not row 2.
  for (int64_t ty = top >> shift; ty <= (bottom - 1) >> shift; ++ty) {
    for (int64_t tx = left >> shift; tx <= (right - 1) >> shift; ++tx) {
      // Clipping to the store's width should keep tx and ty inside the grid; this guard keeps an
      // index past the grid from being formed at all.
      if (tx >= ms.TilesAcross() || ty >= ms.TilesDown()) continue;
      // Peeks: an unselected tile never looked at before stays so.
      const int32_t index = static_cast<int32_t>(tx + ty * ms.TilesAcross());
      // Every pixel of an uncommitted tile reads as its fill, so a fill whose low byte is 0
      // selects nothing and the whole tile is passed over.
      if (!ms.TileCommittedAt(index) && (ms.TileFillAt(index) & 0xFFu) == 0) continue;
      const int64_t y0 = std::max(top, ty * tile);
      const int64_t y1 = std::min(bottom, (ty + 1) * tile);
      const int64_t x0 = std::max(left, tx * tile);
      const int64_t x1 = std::min(right, (tx + 1) * tile);
      for (int64_t y = y0; y < y1; ++y) {
        for (int64_t x = x0; x < x1; ++x) {
          const uint8_t m = ms.GetPixel(static_cast<int32_t>(x), static_cast<int32_t>(y));
          if (m == 0) continue;
          // Shifting back gives store coordinates inside the area, which came from int32 values,
          // so the narrowing cannot lose bits.
          fn(static_cast<int32_t>(x - shiftX), static_cast<int32_t>(y - shiftY), m);
        }
      }
    }
  }
}

// The new alpha of a pixel cut out by mask value m (1..254).
uint32_t ErasedAlpha(uint32_t a, uint32_t m, int32_t mode) {
  // Mode 0 divides the remaining coverage by what is not covered by both: a = 128, m = 128 gives
  // 127 * 128 * 255 / (65025 - 16384) = 85. Mode 1 scales plainly: the same inputs give 128 * 127
  // / 255 = 63.
  if (mode == 0) {
    // A fully opaque pixel goes through its own branch and loses exactly m.
    if (a == 255) return 255 - m;
    // With a and m both at most 254, a * m stays below 65025, so the divisor is always positive
    // and the product fits in 32 bits.
    return (255 - m) * a * 255 / (65025 - a * m);
  }
  return a * (255 - m) / 255;
}

// Blends the image into the store wherever the mask selects, with the mask value as the blend
// strength.
bool PasteThroughMask(CLayerData& layer, const TMTC& image, const TPoint& dest, const CMaskData& mask,
                      const SRectWH& source, bool withAlpha) {
  CBlockVMTC* store = layer.Store();
  if (store == nullptr || !image.IsValid() || !mask.IsAllocated()) return false;
  TPoint at = dest;
  SRectWH from = source;
  // ClipBlit trims the destination point and source rectangle to both sizes together; false means
  // they do not overlap and nothing is written.
  if (!ClipBlit(store->Size(), image.Size(), at, from)) return false;
  const SRectWH area{at.x, at.y, from.width, from.height};
  const int32_t dx = from.left - at.x;  // image x = store x + dx
  const int32_t dy = from.top - at.y;
  bool refused = false;
  ForEachSelectedPixel(layer, mask, area, [&](int32_t x, int32_t y, uint8_t m) {
    // A pixel that cannot be written is skipped and the rest are still painted, so a false result
    // can follow a partial paste.
    uint32_t* pixel = store->WritePtr(x, y);
    if (pixel == nullptr) {
      refused = true;
      return;
    }
    const uint32_t colour = image.GetPixel(x + dx, y + dy);
    BlendColor(pixel, colour, m);
    // With withAlpha the blended colour is kept, but the alpha becomes the image's alpha scaled by
    // the mask value rather than the blended one.
    if (withAlpha) *pixel = (*pixel & 0x00FFFFFFu) | (MulDiv255(m, colour >> 24) << 24);
  });
  return !refused;
}

}  // namespace

// The bounds are padded by 2 on every side: points (10, 5) and (20, 8) give left 8, top 3, width
// 14, height 7.
bool PointListBounds(const TPoint* points, int32_t count, int32_t& left, int32_t& top, int32_t& width,
                     int32_t& height) {
  if (points == nullptr || count < 1) return false;
  int64_t x0 = points[0].x, x1 = points[0].x, y0 = points[0].y, y1 = points[0].y;
  for (int32_t i = 1; i < count; ++i) {
    x0 = std::min<int64_t>(x0, points[i].x);
    x1 = std::max<int64_t>(x1, points[i].x);
    y0 = std::min<int64_t>(y0, points[i].y);
    y1 = std::max<int64_t>(y1, points[i].y);
  }
  const int64_t l = x0 - 2, t = y0 - 2, w = x1 - x0 + 4, h = y1 - y0 + 4;
  // The sums are formed in 64 bits and refused when they leave int32; width and height are at
  // least 4 and so never negative.
  if (l < INT32_MIN || t < INT32_MIN || w > INT32_MAX || h > INT32_MAX) return false;
  left = static_cast<int32_t>(l);
  top = static_cast<int32_t>(t);
  width = static_cast<int32_t>(w);
  height = static_cast<int32_t>(h);
  return true;
}

// Each code applies to the whole store and is its own inverse, so the same call undoes and redoes
// it.
bool ApplyReversibleCode(CLayerData& layer, uint8_t code) {
  CBlockVMTC* store = layer.Store();
  if (store == nullptr) return false;
  const int32_t w = store->Width();
  const int32_t h = store->Height();
  SRectWH area{0, 0, w, h};
  switch (code) {
    case kUndoFlipLayerHorizontal:
      if (!store->FlipHorizontal(area)) return false;
      // The offset is mirrored so the canvas keeps its place over the content: with a store 100
      // wide, offsetX 10 and a canvas 60 wide, the canvas at [10, 70) moves to [30, 90).
      layer.offsetX = w - layer.offsetX - layer.canvasWidth;
      return true;
    case kUndoFlipLayerVertical:
      if (!store->FlipVertical(area)) return false;
      layer.offsetY = h - layer.offsetY - layer.canvasHeight;
      return true;
    // XOR with the colour bits inverts red, green and blue and leaves alpha alone; the alpha code
    // below does the opposite.
    case kUndoInvertLayerColors: return store->XorRect(area, 0x00FFFFFFu);
    case kUndoRotateLayer180:
      if (!store->Rotate180(area)) return false;
      layer.offsetX = w - layer.offsetX - layer.canvasWidth;
      layer.offsetY = h - layer.offsetY - layer.canvasHeight;
      return true;
    case kUndoInvertLayerAlpha: return store->XorRect(area, 0xFF000000u);
    default: return false;
  }
}

// The same test as LayerStoreFits, but a refusal is also logged and reported to the user as out of
// memory.
bool LayerStoreFitsOrSay(int64_t width, int64_t height) {
  if (LayerStoreFits(width, height)) return true;
  DebugOutF("layer store %lld x %lld refused: past what one layer may hold\n", static_cast<long long>(width),
            static_cast<long long>(height));
  ShowCommandOutOfMemory();
  return false;
}

// The layer is made empty at the new size, with the source's index, undo ownership, blend mode,
// attributes and canvas size; null when the size does not fit or allocation or Init fails.
std::unique_ptr<CLayerData> NewLayerLike(const CLayerData& source, int32_t width, int32_t height, int32_t offsetX,
                                         int32_t offsetY) {
  if (!LayerStoreFits(width, height)) return nullptr;
  auto layer = std::unique_ptr<CLayerData>(new (std::nothrow) CLayerData(source.index, source.HasOwnUndo()));
  if (!layer || !layer->Init(width, height, source.blendMode)) return nullptr;
  layer->CopyAttributes(source);
  layer->canvasWidth = source.canvasWidth;
  layer->canvasHeight = source.canvasHeight;
  layer->offsetX = offsetX;
  layer->offsetY = offsetY;
  layer->UpdateThumbnailSize();
  return layer;
}

// Bit 0 of overflowBits lets the store grow in x, bit 1 in y. On every axis the content ends up
// moved by delta against the canvas: width 100, offset 10, dx -30 when growing gives side 130,
// content at 0, offset 40; dx +30 gives side 130, content at 30, offset 10.
bool PlanStoreGrowth(const CLayerData& layer, int32_t dx, int32_t dy, int32_t overflowBits, SStoreGrowth& out) {
  if (layer.Store() == nullptr) return false;
  // Bounding the deltas keeps side plus |delta| well inside 64 bits before the sides are checked.
  if (std::abs(int64_t{dx}) > kMaxLayerStoreSide || std::abs(int64_t{dy}) > kMaxLayerStoreSide) return false;
  auto axis = [](bool grows, int64_t side, int64_t offset, int64_t delta, int64_t& newSide, int64_t& at,
                 int64_t& newOffset) {
    if (grows) {
      newSide = side + (delta < 0 ? -delta : delta);
      at = std::max<int64_t>(delta, 0);
      newOffset = delta < 0 ? offset - delta : offset;
    } else {
      newSide = side;
      at = 0;
      newOffset = offset - delta;
    }
  };
  int64_t w = 0, h = 0, ax = 0, ay = 0, ox = 0, oy = 0;
  axis((overflowBits & 1) != 0, layer.StoreWidth(), layer.offsetX, dx, w, ax, ox);
  axis((overflowBits & 2) != 0, layer.StoreHeight(), layer.offsetY, dy, h, ay, oy);
  // The planned store must still be a valid size and its offsets must fit int32; out is left
  // untouched on failure.
  if (!ValidStoreSide(w) || !ValidStoreSide(h) || ox < INT32_MIN || ox > INT32_MAX || oy < INT32_MIN ||
      oy > INT32_MAX)
    return false;
  out.size = SSize{static_cast<int32_t>(w), static_cast<int32_t>(h)};
  out.dest = TPoint{static_cast<int32_t>(ax), static_cast<int32_t>(ay)};
  out.offset = TPoint{static_cast<int32_t>(ox), static_cast<int32_t>(oy)};
  return true;
}

// Builds a new layer of storeSize with the old store's pixels copied in at dest and the canvas
// placed at offset; the old layer is not replaced here.
std::unique_ptr<CLayerData> RelayLayer(CLayerData& layer, const SSize& storeSize, const SSize& thumbnailSize,
                                       int32_t fit, const TPoint& dest, const TPoint& offset,
                                       const SSize& canvas) {
  CBlockVMTC* store = layer.Store();
  if (store == nullptr || !LayerStoreFits(storeSize.width, storeSize.height)) return nullptr;
  if (canvas.width < 1 || canvas.height < 1 || storeSize.width < canvas.width || storeSize.height < canvas.height)
    return nullptr;
  // The canvas must lie inside the new store.
  if (offset.x < 0 || offset.y < 0 || offset.x > storeSize.width - canvas.width ||
      offset.y > storeSize.height - canvas.height)
    return nullptr;
  auto relaid = std::unique_ptr<CLayerData>(new (std::nothrow) CLayerData(layer.index, layer.HasOwnUndo()));
  if (!relaid || !relaid->Init(storeSize.width, storeSize.height, layer.blendMode)) return nullptr;
  // A positive fit copies every attribute; otherwise only opacity, visibility and name are carried
  // over.
  if (fit > 0) {
    relaid->CopyAttributes(layer);
  } else {
    relaid->opacity = layer.opacity;
    relaid->visible = layer.visible;
    relaid->name = layer.name;
  }
  relaid->offsetX = offset.x;
  relaid->offsetY = offset.y;
  relaid->canvasWidth = layer.canvasWidth;
  relaid->canvasHeight = layer.canvasHeight;
  // A thumbnail size given explicitly wins; otherwise it is derived from the layer, and failure of
  // either gives null.
  if (thumbnailSize.width >= 1 && thumbnailSize.height >= 1) {
    if (!relaid->SetThumbnailSize(thumbnailSize.width, thumbnailSize.height)) return nullptr;
  } else if (!relaid->UpdateThumbnailSize()) {
    return nullptr;
  }
  store->Compact();
  TPoint at = dest;
  SRectWH whole{0, 0, store->Width(), store->Height()};
  // When the copy fails, the old store's rectangle at dest is clipped to the new store: if any of
  // it lies inside, something was refused and the result is dropped.
  if (!relaid->Store()->CopyFrom(*store, at, whole)) {
    // Nothing to copy is fine (the old store lies wholly outside); a refused tile is not.
    TRect inside{dest.x, dest.y, dest.x + store->Width(), dest.y + store->Height()};
    if (relaid->Store()->ClipBounds(inside)) return nullptr;
  }
  relaid->UpdateThumbnail();
  // The thumbnail is made before a fitted layer is handed to ReplaceWithFitted.
  if (fit > 0) ReplaceWithFitted(canvas, relaid);
  return relaid;
}

// Modes other than 0 and 1 are refused before anything is touched.
bool EraseLayerByMask(CLayerData& layer, const CMaskData& mask, int32_t mode) {
  CBlockVMTC* store = layer.Store();
  if ((mode != 0 && mode != 1) || store == nullptr || !mask.IsAllocated()) return false;
  bool refused = false;
  ForEachSelectedPixel(layer, mask, SRectWH{0, 0, store->Width(), store->Height()},
                       [&](int32_t x, int32_t y, uint8_t m) {
                         const uint32_t before = store->GetPixel(x, y);
                         const uint32_t a = before >> 24;
                         // Fully transparent pixels are skipped so they are never written; a mask
                         // value of 255 clears alpha outright.
                         if (a == 0) return;
                         const uint32_t alpha = m == 255 ? 0 : ErasedAlpha(a, m, mode);
                         uint32_t* pixel = store->WritePtr(x, y);
                         if (pixel == nullptr) {
                           refused = true;
                           return;
                         }
                         *pixel = (before & 0x00FFFFFFu) | (alpha << 24);
                       });
  // The thumbnail is updated even when some pixels were refused.
  layer.UpdateThumbnail();
  return !refused;
}

// Keeps only what the mask covers: alpha is cleared outside the mask's used tiles and scaled by
// the mask value inside them.
bool KeepLayerInMask(CLayerData& layer, const CMaskData& mask) {
  CBlockVMTC* store = layer.Store();
  if (store == nullptr || !mask.IsAllocated()) return false;
  TRect used{};
  bool meets = mask.GetTileBounds(used);
  // The used tiles in store coordinates, clipped to the store.
  auto clip = [](int64_t v, int32_t side) { return static_cast<int32_t>(std::clamp<int64_t>(v, 0, side)); };
  const TRect inside{clip(int64_t{used.left} + layer.offsetX, store->Width()),
                     clip(int64_t{used.top} + layer.offsetY, store->Height()),
                     clip(int64_t{used.right} + layer.offsetX, store->Width()),
                     clip(int64_t{used.bottom} + layer.offsetY, store->Height())};
  meets = meets && inside.left < inside.right && inside.top < inside.bottom;
  // A mask with no used tiles over the store clears the whole layer's alpha.
  if (!meets) {
    const bool done = store->SetAlphaAll(0);
    layer.UpdateThumbnail();
    return done;
  }
  const int32_t sw = store->Width();
  const int32_t sh = store->Height();
  // Up to four rectangles outside: above, below, and left and right of the inside band.
  const SRectWH outside[4] = {{0, 0, sw, inside.top},
                              {0, inside.bottom, sw, sh - inside.bottom},
                              {0, inside.top, inside.left, inside.bottom - inside.top},
                              {inside.right, inside.top, sw - inside.right, inside.bottom - inside.top}};
  bool done = true;
  for (SRectWH rect : outside) {
    if (rect.width > 0 && rect.height > 0 && !store->SetAlphaRect(rect, 0)) done = false;
  }
  const CBlockVCH& ms = *mask.Store();
  for (int32_t y = inside.top; y < inside.bottom; ++y) {
    for (int32_t x = inside.left; x < inside.right; ++x) {
      const uint32_t before = store->GetPixel(x, y);
      const uint32_t a = before >> 24;
      if (a == 0) continue;
      const uint8_t m = ms.GetPixelSafe(x - layer.offsetX + mask.offsetX, y - layer.offsetY + mask.offsetY);
      const uint32_t alpha = MulTable[m][a];
      // Pixels whose alpha would not change are skipped, so nothing is written there.
      if (alpha == a) continue;
      uint32_t* pixel = store->WritePtr(x, y);
      if (pixel == nullptr) {
        done = false;
        continue;
      }
      *pixel = (before & 0x00FFFFFFu) | (alpha << 24);
    }
  }
  layer.UpdateThumbnail();
  return done;
}

// The copy is cut to the mask and compacted; the source layer is not changed, and any failure
// gives null.
std::unique_ptr<CLayerData> CopyLayerInMask(const CLayerData& layer, const CMaskData& mask) {
  if (layer.Store() == nullptr || !mask.IsAllocated()) return nullptr;
  auto copy = std::unique_ptr<CLayerData>(new (std::nothrow) CLayerData(layer.index, layer.HasOwnUndo()));
  if (!copy || !copy->InitFrom(layer)) return nullptr;
  copy->index = layer.index;
  if (!KeepLayerInMask(*copy, mask)) return nullptr;
  copy->Store()->Compact();
  return copy;
}

bool PasteThroughMaskColour(CLayerData& layer, const TMTC& image, const TPoint& dest, const CMaskData& mask,
                            const SRectWH& source) {
  // Only the colour is blended; the store's alpha stays as the blend leaves it.
  return PasteThroughMask(layer, image, dest, mask, source, false);
}

bool PasteThroughMaskAlpha(CLayerData& layer, const TMTC& image, const TPoint& dest, const CMaskData& mask,
                           const SRectWH& source) {
  // The alpha is replaced with the image's alpha scaled by the mask value.
  return PasteThroughMask(layer, image, dest, mask, source, true);
}

}  // namespace tf
