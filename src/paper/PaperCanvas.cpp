// TPaper: the canvas commands (turn by 90 degrees, canvas size with an anchor, trim, resolution)
// and the layer stacks they build.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include "document/BlendMode.h"
#include "document/LayerMngr.h"
#include "document/Mask.h"
#include "paper/CanvasLayers.h"
#include "paper/FlowImage.h"
#include "paper/Paper.h"
#include "paper/TileRowWrites.h"
#include "paper/UndoMngrEx.h"
#include "platform/Confirm.h"
#include "platform/Debug.h"
#include "platform/Host.h"
#include "platform/Progress.h"
#include "platform/Text.h"
#include "platform/Warning.h"
#include "raster/BlockVMTCRows.h"
#include "raster/ScaleImage.h"
#include "raster/ScaleStoreBands.h"

namespace tf {

namespace {

// Pixel coordinates map to tiles by these two constants: shifting right by 5 gives the tile column
// or row, and masking with 31 gives the place inside the tile. For example, x = 70 is column 2,
// pixel 6.
constexpr int32_t kTileShift = 5;
constexpr int32_t kTileSide = 32;

// A tile's block holds 32 × 32 pixels of 32 bits, row after row, and only the low five bits of x
// and y are used. For example, (70, 33) gives (33 & 31) * 32 + (70 & 31) = 38. The caller must
// pass a committed tile and a point that lies in it.
inline uint32_t* TileAddress(const STileInfo& tile, int32_t x, int32_t y) {
  return reinterpret_cast<uint32_t*>(tile.block) + (y & (kTileSide - 1)) * kTileSide + (x & (kTileSide - 1));
}

// Reads pixels of a store, remembering the last tile looked up.
class TileReader {
 public:
  // The reader holds a reference to the store, so the store must outlive it. The null tile and the
  // -1 column and row make the first At always look its tile up.
  explicit TileReader(const CBlockVMTC& store) : store_(store) {}
  // At looks up a tile only when x or y crosses into another tile. A walk along a row of one tile
  // therefore costs a single GetTile call.
  uint32_t At(int32_t x, int32_t y) {
    const int32_t column = x >> kTileShift;
    const int32_t row = y >> kTileShift;
    if (tile_ == nullptr || column != column_ || row != row_) {
      tile_ = store_.GetTile(column, row);
      column_ = column;
      row_ = row;
    }
    // An uncommitted tile has no block to read, so every pixel in it reads as its fill.
    return tile_->committed ? *TileAddress(*tile_, x, y) : tile_->fill;
  }

 private:
  const CBlockVMTC& store_;
  const STileInfo* tile_ = nullptr;
  int32_t column_ = -1;
  int32_t row_ = -1;
};

// The one fill every tile of the store's rectangle reads as, when all are uncommitted and equal.
bool UniformFill(const CBlockVMTC& store, int32_t left, int32_t top, int32_t right, int32_t bottom,
                 uint32_t& fill) {
  // Visits each tile the half-open rectangle touches, in rows. It fails on a tile outside the
  // grid, on a committed tile, or on a fill that differs from the first one seen.
  bool first = true;
  // The tile range runs inclusive from top >> 5 to (bottom - 1) >> 5. For example, top 30 and
  // bottom 70 give rows 0 to 2. An empty rectangle (bottom <= top) runs no row at all.
  for (int32_t row = top >> kTileShift; row <= (bottom - 1) >> kTileShift; ++row) {
    for (int32_t column = left >> kTileShift; column <= (right - 1) >> kTileShift; ++column) {
      // Peeks: a tile never looked at before stays so.
      if (column < 0 || row < 0 || column >= store.TilesAcross() || row >= store.TilesDown()) return false;
      // Tiles are indexed row-major, with TilesAcross tiles to a row.
      const int32_t index = column + row * store.TilesAcross();
      if (store.TileCommittedAt(index)) return false;
      const uint32_t tileFill = store.TileFillAt(index);
      if (first) {
        fill = tileFill;
        first = false;
      } else if (tileFill != fill) {
        return false;
      }
    }
  }
  // The result is false when no tile was visited, so an empty rectangle never reports a fill.
  return !first;
}

void FormatWord(const char* format, const char* word, std::string& out) {
  // The buffer is sized to the format plus the word plus a terminator. snprintf writes at most
  // buffer.size() bytes, terminator included, so a longer result is cut short and never overruns.
  std::vector<char> buffer(std::string(format).size() + std::string(word).size() + 1);
  std::snprintf(buffer.data(), buffer.size(), format, word);
  out = buffer.data();
}

// Puts the word into the message format and shows the result as a warning.
void ShowCanvasFailure(const char* format, const char* word) {
  std::string text;
  FormatWord(format, word, text);
  ShowWarning(text);
}

// A new layer for a rebuilt stack: index, own undo, blend mode, visibility and opacity of the
// source, a store of the size filled with the mode's neutral colour (alpha 0); with keep all
// attributes, else the name only.
std::unique_ptr<CLayerData> NewStackLayer(const CLayerData& source, int32_t index, int64_t width, int64_t height,
                                          bool keepAttributes) {
  // A size the store check refuses gives null before any layer exists. The int32 casts below come
  // only after this check.
  if (!StoreSizeAddressable(width, height)) return nullptr;
  auto layer = std::make_unique<CLayerData>(index, source.HasOwnUndo());
  // When Init fails, the unique_ptr frees the half-made layer as null is returned.
  if (!layer->Init(static_cast<int32_t>(width), static_cast<int32_t>(height), source.blendMode)) return nullptr;
  layer->visible = source.visible;
  layer->opacity = source.opacity;
  if (keepAttributes) {
    layer->CopyAttributes(source);
  } else {
    layer->name = source.name;
  }
  return layer;
}

// A canvas change made in place (without undo, and always on replay) leaves each layer the
// attributes a rebuilt stack gives it: without keepAttributes only name, visibility, opacity
// and blend mode stay (NewStackLayer), the rest as a new layer has them.
void DropUnkeptAttributes(CLayerMngr& layers, bool keepAttributes) {
  if (keepAttributes) return;
  for (int32_t i = 0; i < layers.Count(); ++i) {
    CLayerData& layer = *layers.Get(i);
    layer.alphaProtect = 0;
    layer.SetGroupDepth(0);
    layer.dissolve = 0;
    layer.dissolveThreshold = 255;
    layer.clip = 0;
    layer.extraAttribute = 0;
  }
  // The depths were set on the layers: the stack's folders are read from them again.
  layers.EnsureDepthArray(true);
}

// The new layer goes into the stack at index i, its thumbnail sized as the old stack's.
bool PutStackLayer(CLayerMngr& stack, const CLayerMngr& old, std::unique_ptr<CLayerData>& layer, int32_t i) {
  // The layer takes the old stack's thumbnail size only when both sides are positive. Otherwise it
  // keeps the size it was made with.
  if (old.ThumbnailWidth() > 0 && old.ThumbnailHeight() > 0)
    layer->SetThumbnailSize(old.ThumbnailWidth(), old.ThumbnailHeight());
  layer->UpdateThumbnail();
  // InsertAt reports the index the layer went to. Any index other than i counts as failure, and
  // the callers then return null.
  return stack.InsertAt(i, layer) == i;
}

std::unique_ptr<CLayerMngr> NewStack(const CLayerMngr& old, const SSize& size, bool keepCounter) {
  // The new stack starts empty, with the new canvas size and the old thumbnail size. With
  // keepCounter it continues the old name counter: resize and zoom pass true, trim passes false.
  auto stack = std::make_unique<CLayerMngr>(24);
  if (keepCounter) stack->SetNameCounter(old.NameCounter());
  stack->SetCanvasSize(size.width, size.height);
  stack->SetThumbnailSize(old.ThumbnailWidth(), old.ThumbnailHeight());
  return stack;
}

void FinishStack(CLayerMngr& stack, const CLayerMngr& old) {
  // Must run after every layer is in. It renumbers, makes the old active index active again, and
  // rebuilds the folder depths from the layers.
  stack.Renumber();
  stack.SetActive(old.ActiveIndex());
  stack.EnsureDepthArray(true);
}

// The union of the new canvas (old canvas coordinates, left top right bottom) and the layer's
// store rectangle, in 64 bits.
struct SUnion {
  int64_t left, top, right, bottom;
  int64_t Width() const { return right - left; }
  int64_t Height() const { return bottom - top; }
};
// Works in old canvas coordinates: the store starts at -offset and the new canvas at -d. Example:
// a 100 × 80 store at offset 0, widened to 120 with d = (10, 0), gives left -10 and right 110, so
// 120 wide. Shrunk to 60 with d = (-20, 0), it gives left 0 and right 100, so pixels outside the
// canvas are kept.
SUnion ResizeUnion(const CLayerData& layer, const TPoint& d, const SSize& size) {
  const int64_t storeLeft = -int64_t{layer.offsetX};
  const int64_t storeTop = -int64_t{layer.offsetY};
  const int64_t storeRight = storeLeft + layer.StoreWidth();
  const int64_t storeBottom = storeTop + layer.StoreHeight();
  const int64_t left = -int64_t{d.x};
  const int64_t top = -int64_t{d.y};
  return SUnion{std::min(left, storeLeft), std::min(top, storeTop), std::max(left + size.width, storeRight),
                std::max(top + size.height, storeBottom)};
}

// Builds (once) a record of a layer-manager exchange and hands it to the document undo. On true
// the undo owns held (and extra); on false both stay the caller's.
bool PushManagerRecord(TPaper& paper, uint8_t code, std::unique_ptr<CLayerMngr>& held,
                       std::unique_ptr<CMaskMngr>* extra, int32_t value1, int32_t value2, int32_t value3,
                       int32_t value4, const SRectWH& rect) {
  // Without the extended undo manager, the exchange goes to PushUndo. Only a successful push gives
  // up ownership of held.
  CUndoMngrEx* undo = paper.UndoMngr();
  if (undo == nullptr) {
    if (!paper.PushUndo(held.get(), code, value1, value2, value3, value4)) return false;
    (void)held.release();
    return true;
  }
  // A failed allocation returns false with held still the caller's.
  std::unique_ptr<CUndoData> record(new (std::nothrow) CUndoData);
  if (!record) return false;
  const CLayerData* active = paper.GetActiveLayer();
  // The record names the active layer by id, or -1 when there is none.
  record->SetValues(true, active != nullptr ? active->id : -1, kUndoCategoryLayers, code, value1, value2, value3,
                    value4);
  record->SetLayerIndex(paper.GetActiveLayerIndex());
  record->SetRect(rect);
  // SetHeld failing means nothing was handed over yet, so held stays the caller's.
  if (held && !record->SetHeld(held.get())) return false;
  if (extra != nullptr && *extra && !record->SetHeldExtra(extra->get())) {
    (void)record->TakeHeld<CLayerMngr>();
    return false;
  }
  // Only a successful push releases held and extra. From then on the undo is their sole owner.
  if (undo->PushRecord(record)) {
    (void)held.release();
    if (extra != nullptr) (void)extra->release();
    return true;
  }
  // When the record is still here after a refused push, both held objects are detached from it
  // first. They stay the caller's and are not freed with the record.
  if (record) {
    (void)record->TakeHeld<CLayerMngr>();
    (void)record->TakeHeldExtra<CMaskMngr>();
  }
  return false;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Building blocks

bool StoreSizeAddressable(int64_t width, int64_t height) { return LayerStoreFits(width, height); }

TPoint AnchorOffset(const SSize& a, const SSize& b, uint8_t anchor) {
  // Anchors run 0 to 8, and any higher value acts as 0. anchor / 3 picks the horizontal part
  // (start, centre, end) and anchor % 3 the vertical part.
  if (anchor > 8) anchor = 0;
  const int32_t column = anchor / 3;
  const int32_t row = anchor % 3;
  const int32_t dw = a.width - b.width;
  const int32_t dh = a.height - b.height;
  // Example: a = 120 × 80, b = 100 × 100 and anchor 5 (column 1, row 2) give (20 / 2, -20) = (10,
  // -20). Division truncates toward zero, so dw = -5 halves to -2.
  return TPoint{column == 0 ? 0 : (column == 1 ? dw / 2 : dw), row == 0 ? 0 : (row == 1 ? dh / 2 : dh)};
}

// A store grown around an earlier store's picture, copied whole to at: the pixels outside it
// hold the neutral fill at alpha 0 the store was made with, a blank of the growth; the earlier
// store's own blank goes with its pixels.
void RecordGrowth(CBlockVMTC& store, const SGrownBlank& earlier, const SSize& earlierSize, const TPoint& at,
                  uint8_t mode) {
  // placed is the rectangle the earlier picture covers in the new store. The store counts as grown
  // when any margin is left on the left, top, right or bottom. AddSat keeps the right and bottom
  // edge sums from overflowing.
  const SRectWH placed{at.x, at.y, earlierSize.width, earlierSize.height};
  const bool grown = placed.left > 0 || placed.top > 0 || AddSat(placed.left, placed.width) < store.Width() ||
                     AddSat(placed.top, placed.height) < store.Height();
  // The margin's blank is the mode's neutral colour with its top byte cleared. For example, a 100
  // × 80 picture placed at (10, 0) in a 120 × 80 store has a left margin, so a blank is recorded.
  // At (0, 0) in an equal store there is none.
  if (grown) store.RecordGrownBlank(placed, GetBlendModeNeutralColor(mode) & 0x00FFFFFFu);
  // The earlier store's own blank is carried over in every case, moved by at.
  store.KeepGrownBlank(earlier, at);
}

std::unique_ptr<CLayerMngr> MakeResizeLayerEx(const CLayerMngr& layers, const TPoint& d, const SSize& size,
                                              bool keepAttributes) {
  // The old stack is only read. Any failure returns null, and the unique_ptrs free the partly
  // built stack and layer. Thrown std exceptions are logged and give null too.
  try {
    std::unique_ptr<CLayerMngr> stack = NewStack(layers, size, true);
    for (int32_t i = 0; i < layers.Count(); ++i) {
      const CLayerData& old = *layers.Get(i);
      if (old.Store() == nullptr) return nullptr;
      // Each store becomes the union of itself and the new canvas, so a shrink drops no pixels and
      // a growth adds neutral margins.
      const SUnion u = ResizeUnion(old, d, size);
      std::unique_ptr<CLayerData> layer = NewStackLayer(old, i, u.Width(), u.Height(), keepAttributes);
      if (!layer) return nullptr;
      // at is where the old store's origin lands in the new store. In the growth example it is 0 -
      // (-10) = 10, and in the shrink example 0.
      TPoint at{static_cast<int32_t>(-old.offsetX - u.left), static_cast<int32_t>(-old.offsetY - u.top)};
      SRectWH all{0, 0, old.StoreWidth(), old.StoreHeight()};
      if (!layer->Store()->CopyFrom(*old.Store(), at, all)) return nullptr;
      RecordGrowth(
          *layer->Store(), old.Store()->GrownBlank(), old.Store()->Size(),
          TPoint{static_cast<int32_t>(-old.offsetX - u.left), static_cast<int32_t>(-old.offsetY - u.top)},
          old.blendMode);
      // The new offset puts the canvas origin at -d in union coordinates. In the shrink example
      // this is 20 - 0 = 20, so the visible canvas starts 20 pixels into the kept store.
      layer->offsetX = static_cast<int32_t>(-d.x - u.left);
      layer->offsetY = static_cast<int32_t>(-d.y - u.top);
      layer->canvasWidth = size.width;
      layer->canvasHeight = size.height;
      if (!PutStackLayer(*stack, layers, layer, i)) return nullptr;
    }
    FinishStack(*stack, layers);
    return stack;
  } catch (const std::exception&) {
    DebugOut("makeResizeLayerEx: Exception!\n");
    return nullptr;
  }
}

std::unique_ptr<CLayerMngr> MakeResizeLayer(const CLayerMngr& layers, const SRectWH& rect, bool keepAttributes) {
  // Every new store is exactly the rectangle's size, with offset 0. Old pixels that land outside
  // it are not carried into the new stack.
  try {
    const SSize size{rect.width, rect.height};
    std::unique_ptr<CLayerMngr> stack = NewStack(layers, size, false);
    for (int32_t i = 0; i < layers.Count(); ++i) {
      const CLayerData& old = *layers.Get(i);
      if (old.Store() == nullptr) return nullptr;
      std::unique_ptr<CLayerData> layer = NewStackLayer(old, i, size.width, size.height, keepAttributes);
      if (!layer) return nullptr;
      // x is where the old store's origin falls in the new store. For example, rect.left = 10 and
      // offsetX = 0 give x = -10, so the old store starts ten pixels left of the new one.
      const int64_t x = -int64_t{rect.left} - old.offsetX;
      const int64_t y = -int64_t{rect.top} - old.offsetY;
      // A store lying wholly outside the rectangle leaves the new one neutral.
      if (x < size.width && y < size.height && x + old.StoreWidth() > 0 && y + old.StoreHeight() > 0) {
        TPoint at{static_cast<int32_t>(x), static_cast<int32_t>(y)};
        SRectWH all{0, 0, old.StoreWidth(), old.StoreHeight()};
        if (!layer->Store()->CopyFrom(*old.Store(), at, all)) return nullptr;
      }
      layer->offsetX = 0;
      layer->offsetY = 0;
      layer->canvasWidth = size.width;
      layer->canvasHeight = size.height;
      if (!PutStackLayer(*stack, layers, layer, i)) return nullptr;
    }
    FinishStack(*stack, layers);
    return stack;
  } catch (const std::exception&) {
    DebugOut("makeResizeLayer: Exception!\n");
    return nullptr;
  }
}

SZoomGeometry ZoomGeometry(const CLayerData& layer, const SSize& size) {
  // A layer whose canvas side is below 1 gets g as it was constructed.
  SZoomGeometry g;
  if (layer.canvasWidth < 1 || layer.canvasHeight < 1) return g;
  // The store and its offset are scaled by the ratio of the new canvas to the layer's canvas, each
  // rounded half up.
  const float sx = static_cast<float>(size.width) / static_cast<float>(layer.canvasWidth);
  const float sy = static_cast<float>(size.height) / static_cast<float>(layer.canvasHeight);
  // Example: canvas 100 × 100, store 120 × 100 and offset (10, 0) at size 50 × 50 scale by 0.5.
  // This gives a 60 × 50 store with offset (5, 0).
  g.width = static_cast<int64_t>(std::floor(static_cast<double>(layer.StoreWidth() * sx) + 0.5));
  g.height = static_cast<int64_t>(std::floor(static_cast<double>(layer.StoreHeight() * sy) + 0.5));
  // The store covers the canvas whatever single precision made of the product.
  g.width = std::max<int64_t>(g.width, size.width);
  g.height = std::max<int64_t>(g.height, size.height);
  int64_t ox = static_cast<int64_t>(std::floor(static_cast<double>(layer.offsetX * sx) + 0.5));
  int64_t oy = static_cast<int64_t>(std::floor(static_cast<double>(layer.offsetY * sy) + 0.5));
  // When the scaled offset would put the canvas past the store's right or bottom edge, it is
  // pulled back by the overshoot.
  ox -= std::max<int64_t>(ox + size.width - g.width, 0);
  oy -= std::max<int64_t>(oy + size.height - g.height, 0);
  // The clamp keeps the canvas inside the store. Its upper bound is never negative, because the
  // store was widened to at least the canvas above.
  g.offsetX = static_cast<int32_t>(std::clamp<int64_t>(ox, 0, g.width - size.width));
  g.offsetY = static_cast<int32_t>(std::clamp<int64_t>(oy, 0, g.height - size.height));
  return g;
}

namespace {

// The store's rectangle left .. right - 1 by top .. bottom - 1 (inside the store) takes the pixels
// rowAt(x, y) points at (the pixel for store point (x, y), the row's next ones after it): an
// uncommitted tile whose part of the rectangle is one value that covers it whole, or equals its
// fill, only takes that value as its fill; the others are committed and written. The content
// rectangles are left to the caller. False when a commit was refused (the tiles before it are
// written).
template <class RowAt>
bool PutRowsSparse(CBlockVMTC& store, int32_t left, int32_t top, int32_t right, int32_t bottom, RowAt rowAt) {
  // The tile range covers the half-open rectangle. GetTile with false peeks at a tile without
  // committing it.
  for (int32_t row = top >> kTileShift; row <= (bottom - 1) >> kTileShift; ++row) {
    for (int32_t column = left >> kTileShift; column <= (right - 1) >> kTileShift; ++column) {
      STileInfo* tile = store.GetTile(column, row, false);
      // x0..x1 and y0..y1 are the part of the rectangle inside this tile. For edge tiles it is cut
      // to the clipped size.
      const int32_t x0 = std::max(left, tile->pixelX());
      const int32_t y0 = std::max(top, tile->pixelY());
      const int32_t x1 = std::min(right, tile->pixelX() + tile->clippedWidth);
      const int32_t y1 = std::min(bottom, tile->pixelY() + tile->clippedHeight);
      if (x0 >= x1 || y0 >= y1) continue;
      if (!tile->committed) {
        // The uniform scan compares every pixel of the part with its first pixel and stops at the
        // first difference.
        const uint32_t first = *rowAt(x0, y0);
        bool uniform = true;
        for (int32_t y = y0; y < y1 && uniform; ++y) {
          const uint32_t* p = rowAt(x0, y);
          for (int32_t x = x0; x < x1; ++x, ++p) {
            if (*p != first) {
              uniform = false;
              break;
            }
          }
        }
        // whole means the part covers the tile's entire clipped area.
        const bool whole = x0 == tile->pixelX() && y0 == tile->pixelY() &&
                           x1 == tile->pixelX() + tile->clippedWidth &&
                           y1 == tile->pixelY() + tile->clippedHeight;
        // A uniform part can set the fill only when it covers the whole tile, or when it matches
        // the fill the rest of the tile already reads. Otherwise the tile would change outside the
        // rectangle.
        if (uniform && (whole || tile->fill == first)) {
          tile->fill = first;
          continue;
        }
        // Committing can fail, and then false is returned. Tiles handled earlier in the loop keep
        // what was written to them.
        tile = store.GetTile(column, row, true);
        if (tile == nullptr) return false;
      }
      // Each row of the part is copied straight into the tile's block at its in-tile address.
      for (int32_t y = y0; y < y1; ++y) {
        const uint32_t* p = rowAt(x0, y);
        std::copy(p, p + (x1 - x0), TileAddress(*tile, x0, y));
      }
    }
  }
  return true;
}

}  // namespace

bool ResampleStore(const CBlockVMTC& source, CBlockVMTC& dest, int32_t method) {
  // Method 1 goes through ScaleBlockTo and method 2 through the banded area averaging below. Any
  // other method returns false.
  if (method == 1) return ScaleBlockTo(source, dest);
  if (method != 2 || !source.IsValid() || !dest.IsValid()) return false;
  // Area averaging (the arithmetic of CScaleLayerImage without committing the source's tiles),
  // written sparsely: the source read a row of tiles at a time and the scaled rows handed over a
  // row of tiles at a time, each going into its tiles as it comes; the whole-ratio reductions
  // too, never through a flat copy of the layer. Ahead of a full row of tiles, its whole tiles
  // that will vary are committed without their fill and made resident together.
  if (dest.TileWidth() != kTileSide || dest.TileHeight() != kTileSide) return false;
  const int32_t width = dest.Width();
  // Each call hands over a band of rows starting at top, stored width pixels to a row. A false
  // from the callback gives false here.
  const bool done = ScaleStoreInBands(
      source, dest.Size(), kTileSide, [&](int32_t top, int32_t rows, const uint32_t* pixels) {
        // Only full 32-row bands go through CommitVaryingTiles first. A shorter last band goes
        // straight to PutRowsSparse. For the tile at a given column, the lambda points at that
        // tile's first pixel in the band's top row.
        if (rows == kTileSide &&
            !CommitVaryingTiles(
                dest, top >> kTileShift, width >> kTileShift,
                [&](int32_t column) { return pixels + kTileSide * column; }, width))
          return false;
        return PutRowsSparse(dest, 0, top, width, top + rows,
                             [&](int32_t x, int32_t y) { return pixels + int64_t{y - top} * width + x; });
      });
  // The content rectangles are refreshed even when scaling stopped part-way. Compact runs only
  // after a full success.
  dest.UpdateContentRects();
  if (!done) return false;
  dest.Compact();
  return true;
}

std::unique_ptr<CLayerMngr> MakeZoomLayer(const CLayerMngr& layers, const SSize& size, int32_t method,
                                          bool keepAttributes, WindowHandle owner) {
  // Any method other than 1 or 2 gives null before the progress dialog appears.
  if (method != 1 && method != 2) return nullptr;
  try {
    // The dialog counts one step per layer.
    std::unique_ptr<TProgressDlg> progress = CreateProgressDlg(owner, layers.Count(), kResamplingText, "");
    std::unique_ptr<CLayerMngr> stack = NewStack(layers, size, true);
    for (int32_t i = 0; i < layers.Count(); ++i) {
      const CLayerData& old = *layers.Get(i);
      if (old.Store() == nullptr) return nullptr;
      std::string status;
      // The status line shows the layer's name after Cp932ToUtf8 converts it.
      FormatWord(kProcessingLayerText, Cp932ToUtf8(old.name).c_str(), status);
      ProgressSetStatus(progress.get(), status);
      // ZoomGeometry gives each new store's size and offset. The resample then fills that store
      // from the whole old store.
      const SZoomGeometry g = ZoomGeometry(old, size);
      std::unique_ptr<CLayerData> layer = NewStackLayer(old, i, g.width, g.height, keepAttributes);
      // A failed layer or resample returns null. The stack built so far is freed.
      if (!layer || !ResampleStore(*old.Store(), *layer->Store(), method)) return nullptr;
      layer->offsetX = g.offsetX;
      layer->offsetY = g.offsetY;
      layer->canvasWidth = size.width;
      layer->canvasHeight = size.height;
      if (!PutStackLayer(*stack, layers, layer, i)) return nullptr;
      ProgressStepBy(progress.get(), 1);
    }
    FinishStack(*stack, layers);
    return stack;
  } catch (const std::exception&) {
    DebugOut("makeZoomLayer: Exception!\n");
    return nullptr;
  }
}

bool TurnStoreInto(const CBlockVMTC& source, CBlockVMTC& dest, bool clockwise) {
  // dest must be a different store with the source's width and height swapped. Anything else
  // returns false before any tile is touched.
  const int32_t sw = source.Width();
  const int32_t sh = source.Height();
  if (!source.IsValid() || !dest.IsValid() || &source == &dest || dest.Width() != sh || dest.Height() != sw)
    return false;
  TileReader reader(source);
  bool done = true;
  for (int32_t row = 0; row < dest.TilesDown() && done; ++row) {
    for (int32_t column = 0; column < dest.TilesAcross(); ++column) {
      const int32_t x0 = column << kTileShift;
      const int32_t y0 = row << kTileShift;
      // Each destination tile is clipped to dest's width (sh) and height (sw).
      const int32_t x1 = std::min(x0 + kTileSide, sh);
      const int32_t y1 = std::min(y0 + kTileSide, sw);
      // Destination (x, y) reads source (y, sh - 1 - x) clockwise, (sw - 1 - y, x) otherwise.
      const int32_t sx0 = clockwise ? y0 : sw - y1;
      const int32_t sx1 = clockwise ? y1 : sw - y0;
      const int32_t sy0 = clockwise ? sh - x1 : x0;
      const int32_t sy1 = clockwise ? sh - x0 : x1;
      uint32_t fill = 0;
      // A source region of one uncommitted fill only needs its fill copied, and only while the
      // destination tile is still uncommitted. A committed destination tile falls through to a
      // full write.
      if (UniformFill(source, sx0, sy0, sx1, sy1, fill)) {
        STileInfo* tile = dest.GetTile(column, row, false);
        if (!tile->committed) {
          tile->fill = fill;
          continue;
        }
      }
      STileInfo* tile = dest.GetTile(column, row, true);
      // A refused commit ends both loops: the outer condition tests done. The tiles turned so far
      // stay written.
      if (tile == nullptr) {
        done = false;
        break;
      }
      // A whole destination tile over one whole committed source tile: a 32 x 32 transpose.
      if (x1 - x0 == kTileSide && y1 - y0 == kTileSide && (sx0 & (kTileSide - 1)) == 0 &&
          (sy0 & (kTileSide - 1)) == 0) {
        const STileInfo* from = source.GetTile(sx0 >> kTileShift, sy0 >> kTileShift);
        if (from != nullptr && from->committed) {
          const uint32_t* in = reinterpret_cast<const uint32_t*>(from->block);
          uint32_t* out = reinterpret_cast<uint32_t*>(tile->block);
          // Clockwise, the output at (i, j) takes the input at row 31 - i, column j.
          // Counter-clockwise it takes row i, column 31 - j. This is the pixel-wise mapping above,
          // with both tiles aligned.
          for (int32_t j = 0; j < kTileSide; ++j) {
            uint32_t* row = out + j * kTileSide;
            if (clockwise) {
              for (int32_t i = 0; i < kTileSide; ++i) row[i] = in[(kTileSide - 1 - i) * kTileSide + j];
            } else {
              for (int32_t i = 0; i < kTileSide; ++i) row[i] = in[i * kTileSide + (kTileSide - 1 - j)];
            }
          }
          continue;
        }
      }
      // This path handles edge tiles, unaligned tiles and uncommitted source tiles. It reads pixel
      // by pixel through the caching reader.
      for (int32_t y = y0; y < y1; ++y) {
        uint32_t* out = TileAddress(*tile, x0, y);
        if (clockwise) {
          for (int32_t x = x0; x < x1; ++x) *out++ = reader.At(y, sh - 1 - x);
        } else {
          for (int32_t x = x0; x < x1; ++x) *out++ = reader.At(sw - 1 - y, x);
        }
      }
    }
  }
  // The content rectangles are refreshed even after a refused commit.
  dest.UpdateContentRects();
  return done;
}

bool PutImageSparse(CBlockVMTC& store, const TMTC& image, const TPoint& at, const SRectWH& source) {
  if (!store.IsValid() || !image.IsValid()) return false;
  TPoint point = at;
  SRectWH rect = source;
  // ClipBlit cuts the point and source rectangle to the part that lands in the store. When nothing
  // overlaps, there is nothing to write and the result is true.
  if (!ClipBlit(store.Size(), image.Size(), point, rect)) return true;
  // For example, point (-5, 0) and source left 0 clip to point (0, 0) and left 5, so dx = 5.
  const int32_t dx = rect.left - point.x;  // image x = store x + dx
  const int32_t dy = rect.top - point.y;
  const bool done = PutRowsSparse(store, point.x, point.y, point.x + rect.width, point.y + rect.height,
                                  [&](int32_t x, int32_t y) {
                                    return reinterpret_cast<const uint32_t*>(image.GetPixelPtr(x + dx, y + dy));
                                  });
  // The content rectangles are refreshed whether or not every tile could be written.
  store.UpdateContentRects();
  return done;
}

// ---------------------------------------------------------------------------------------------
// Shared steps

bool TPaper::CanvasSizeAccepted(int32_t width, int32_t height) const {
  // Both new sides must pass CanvasSideValid, and there must be at least one layer.
  return CanvasSideValid(width) && CanvasSideValid(height) && GetLayerCount() > 0;
}

bool TPaper::HasUnsavedChanges() const {
  // SetModified returns the flag's former value. Setting it to true and then back reads the flag
  // without changing it. With no window, the result is false.
  if (window_ == nullptr) return false;
  const bool was = window_->SetModified(true);
  window_->SetModified(was);
  return was;
}

bool TPaper::AskChangeWithoutUndo() {
  std::string question;
  // The question is built from the no-undo text and the undo word. A save-first line is added
  // after a carriage return only when there are unsaved changes. Only OK gives true.
  FormatWord(kNoUndoQuestionText, kUndoWord, question);
  if (HasUnsavedChanges()) question += std::string("\r") + kSaveFirstText;
  return AskConfirm(question, kButtonsOkCancel) == kResultOk;
}

void TPaper::FinishCanvasChange(TFlowImage* flow) {
  // The active index is read before the refresh and selected again at the end, in the flow image
  // the change used.
  const int32_t active = GetActiveLayerIndex();
  SetModified(true);
  // The flow image passed in is used when there is one, and the paper's own otherwise.
  TFlowImage* copy = flow != nullptr ? flow : GetFlowImage();
  if (copy != nullptr) copy->Resize(true);
  RedrawAll(true);
  if (window_ != nullptr) {
    window_->UpdateScrollBars(nullptr);
    window_->RefreshAfterEdit(true, true, true);
  }
  SetActiveLayer(copy, active);
}

bool TPaper::SwapLayerMngr(TFlowImage* flow, int32_t width, int32_t height, std::unique_ptr<CLayerMngr>& layers) {
  if (!layers) return false;
  // After the swap, layers holds the previous stack. The callers hand that stack to the undo
  // record.
  std::swap(layers_, layers);
  CUndoMngrEx* undo = UndoMngr();
  if (undo != nullptr) undo->SetLayerMngr(layers_.get());
  // When the canvas cannot take the new size, the stacks are swapped back and the undo points at
  // the old one again. The old stack is given the paper's canvasWidth and canvasHeight.
  if (!SetCanvasSize(flow, width, height)) {
    std::swap(layers_, layers);
    if (undo != nullptr) undo->SetLayerMngr(layers_.get());
    layers_->SetCanvasSize(canvasWidth, canvasHeight);
    return false;
  }
  return true;
}

bool TPaper::SwapMaskMngr(int32_t width, int32_t height, std::unique_ptr<CMaskMngr>& masks) {
  CMaskMngr* current = MaskMngr();
  if (current == nullptr || !masks) return false;
  const bool shown = current->HasOutline();
  // After the exchange, masks holds the former mask content, which ResampleCanvas gives to the
  // undo as its extra.
  current->ExchangeContent(*masks);
  current->UpdateAllThumbnails();
  // The outline is rebuilt at the new size only when one was shown before.
  if (shown) current->RebuildOutline(SSize{width, height}, -1);
  UpdateMaskPane();
  return true;
}

bool TPaper::MoveAllMasks(const TPoint& d) {
  CMaskMngr* masks = MaskMngr();
  // The result is false when there are no masks. The callers go on either way.
  if (masks == nullptr || masks->GetCount() == 0) return false;
  for (int32_t i = 0; i < masks->GetCount(); ++i) {
    CMaskData* mask = masks->GetMask(i);
    if (mask == nullptr) continue;
    // Offsets move by -d. For example, d = (10, 0) takes every mask's offsetX down by 10, matching
    // how the layers' canvas moved.
    mask->offsetX -= d.x;
    mask->offsetY -= d.y;
    masks->UpdateThumbnail(mask);
  }
  if (masks->HasOutline()) RebuildSelectionOutline();
  return true;
}

// ---------------------------------------------------------------------------------------------
// The turn

bool TPaper::TurnCanvas90(TFlowImage* flow, bool clockwise) {
  const int32_t w = canvasWidth;
  const int32_t h = canvasHeight;
  const int32_t count = GetLayerCount();
  // An empty stack or an empty canvas is refused before anything changes.
  if (count == 0 || w < 1 || h < 1) return false;
  WaitCursor busy;
  std::vector<std::unique_ptr<CBlockVMTC>> turned;
  try {
    // Every turned store first: a failure leaves every layer as it was.
    turned.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
      const CBlockVMTC* store = GetLayer(i)->Store();
      if (store == nullptr) return false;
      auto next = std::make_unique<CBlockVMTC>();
      if (!next->Create(store->Height(), store->Width()) || !TurnStoreInto(*store, *next, clockwise))
        throw std::bad_alloc();
      // The grown blank is turned along with the pixels, then the store is compacted.
      next->TurnGrownBlank(*store, clockwise);
      next->Compact();
      turned.push_back(std::move(next));
    }
  } catch (const std::bad_alloc&) {
    ShowCanvasFailure(kCanvasOutOfMemoryText, kTurnWord);
    return false;
  } catch (const std::exception&) {
    ShowCanvasFailure(kCanvasExceptionText, kTurnWord);
    return false;
  }
  struct SPlace {
    int32_t offsetX, offsetY;
  };
  std::vector<SPlace> places(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    CLayerData& layer = *GetLayer(i);
    const int32_t sw = layer.StoreWidth();
    const int32_t sh = layer.StoreHeight();
    const int32_t lw = layer.canvasWidth;
    const int32_t lh = layer.canvasHeight;
    places[static_cast<size_t>(i)] = {layer.offsetX, layer.offsetY};
    // Clockwise, the canvas's new left comes from the space below it in the old store, and its new
    // top from the old left. Example: store 120 × 100, canvas 100 × 80 and offset (10, 5) give
    // (100 - 85, 10) = (15, 10).
    const int32_t ox = clockwise ? sh - (layer.offsetY + lh) : layer.offsetY;
    const int32_t oy = clockwise ? layer.offsetX : sw - (layer.offsetX + lw);
    // SwapStore hands back the old store. Keeping it in turned lets a failed resize put every
    // store back.
    turned[static_cast<size_t>(i)] = layer.SwapStore(std::move(turned[static_cast<size_t>(i)]));
    layer.offsetX = ox;
    layer.offsetY = oy;
    layer.canvasWidth = lh;
    layer.canvasHeight = lw;
  }
  // The new canvas takes the old height as its width.
  if (!SetCanvasSize(flow, h, w)) {
    // The display buffer cannot follow: every layer goes back as it was.
    for (int32_t i = 0; i < count; ++i) {
      CLayerData& layer = *GetLayer(i);
      turned[static_cast<size_t>(i)] = layer.SwapStore(std::move(turned[static_cast<size_t>(i)]));
      layer.offsetX = places[static_cast<size_t>(i)].offsetX;
      layer.offsetY = places[static_cast<size_t>(i)].offsetY;
      layer.canvasWidth = w;
      layer.canvasHeight = h;
    }
    ShowCanvasFailure(kCanvasOutOfMemoryText, kTurnWord);
    return false;
  }
  for (int32_t i = 0; i < count; ++i) {
    CLayerData& layer = *GetLayer(i);
    // Thumbnail sizes follow the turned canvas before the thumbnails are drawn.
    layer.UpdateThumbnailSize();
    layer.UpdateThumbnail();
  }
  return true;
}

bool TPaper::RotateCanvas90(TFlowImage* flow, bool clockwise, bool record) {
  // The check and the body run under RunCommand with record. The turn itself comes first, and it
  // is recorded and given undo only after it succeeded.
  auto check = [&] {
    return GetLayerCount() > 0 && CanvasSideValid(canvasWidth) && CanvasSideValid(canvasHeight);
  };
  return RunCommand(record, check, [&](PaperCommand& command) {
    if (!TurnCanvas90(flow, clockwise)) return false;
    // Clockwise and counter-clockwise turns write different op codes.
    command.Record([&](CEventMngr& events) { events.writePaperOp(clockwise ? 4 : 5); });
    command.Undo([&] {
      // The turn's undo record holds no stack. It carries the active index and the direction (1
      // for clockwise) as values.
      std::unique_ptr<CLayerMngr> none;
      return PushManagerRecord(*this, kUndoTurnCanvas90, none, nullptr, GetActiveLayerIndex(), clockwise ? 1 : 0,
                               0, 0, SRectWH{0, 0, canvasWidth, canvasHeight});
    });
    FinishCanvasChange(flow);
    return true;
  });
}

// ---------------------------------------------------------------------------------------------
// Canvas size

bool TPaper::ResizeCanvas(TFlowImage* flow, int32_t width, bool record, bool keepAttributes, uint8_t anchor,
                          int32_t height) {
  const SSize size{width, height};
  // Each layer's union store must fit. LayerStoreFitsOrSay decides, and a refusal stops the
  // command before anything changes.
  auto check = [&] {
    if (!CanvasSizeAccepted(width, height)) return false;
    const TPoint d = AnchorOffset(size, SSize{canvasWidth, canvasHeight}, anchor);
    for (int32_t i = 0; i < GetLayerCount(); ++i) {
      const SUnion u = ResizeUnion(*GetLayer(i), d, size);
      if (!LayerStoreFitsOrSay(u.Width(), u.Height())) return false;
    }
    return true;
  };
  return RunCommand(record, check, [&](PaperCommand& command) {
    const SSize old{canvasWidth, canvasHeight};
    const TPoint d = AnchorOffset(size, old, anchor);
    // Undo is kept only when the command records and undo is enabled. Only then is a separate
    // stack built.
    const bool withUndo = command.Recording() && IsUndoEnabled();
    std::unique_ptr<CLayerMngr> built;
    if (withUndo) built = MakeResizeLayerEx(Layers(), d, size, keepAttributes);
    auto write = [&](CEventMngr& events) {
      events.writeCanvasSize(width, height, keepAttributes ? 1 : 0, anchor);
    };
    // When the separate stack exists, the swap applies it. built then holds the old stack, which
    // the undo record takes.
    if (built) {
      command.Record(write);
      if (!SwapLayerMngr(flow, width, height, built)) return false;
      MoveAllMasks(d);
      const bool pushed = command.Undo([&] {
        return PushManagerRecord(*this, kUndoCanvasSize, built, nullptr, anchor, width, height,
                                 GetActiveLayerIndex(), SRectWH{0, 0, old.width, old.height});
      });
      // A refused push clears the undo while recording. built.reset frees the old stack if the
      // undo did not take it.
      if (!pushed && command.Recording()) ClearUndo();
      built.reset();
    } else {
      // Without a built stack, the user is asked only when undo would have been kept. Cancel
      // returns false before anything is recorded or changed.
      if (withUndo && !AskChangeWithoutUndo()) return false;
      command.Record(write);
      if (!ResizeCanvasInPlace(flow, width, height, d)) return false;
      DropUnkeptAttributes(Layers(), keepAttributes);
      // The in-place change cannot be undone, so all undo is cleared.
      ClearAllUndo();
    }
    FinishCanvasChange(flow);
    // Mask thumbnails are refreshed once the canvas has its new size.
    if (masks_ != nullptr) masks_->RefreshThumbnails();
    return true;
  });
}

bool TPaper::ResizeCanvasInPlace(TFlowImage* flow, int32_t width, int32_t height, const TPoint& d) {
  const SSize size{width, height};
  const int32_t count = GetLayerCount();
  // Each union is checked as addressable before any store changes. A refusal leaves the document
  // as it was.
  if (count == 0 || !CanvasSideValid(width) || !CanvasSideValid(height)) return false;
  int32_t maxWidth = 0;
  int32_t maxHeight = 0;
  // The scratch image is made as large as the largest store, so any layer can be parked in it
  // whole.
  if (!GetMaxStoreSize(maxWidth, maxHeight)) return false;
  for (int32_t i = 0; i < count; ++i) {
    const SUnion u = ResizeUnion(*GetLayer(i), d, size);
    if (!StoreSizeAddressable(u.Width(), u.Height())) return false;
  }
  TMTC scratch;
  try {
    if (!scratch.Resize(maxWidth, maxHeight)) return false;
  } catch (const std::bad_alloc&) {
    return false;
  }
  if (!scratch.IsValid()) return false;
  struct SFormer {
    int32_t width, height, offsetX, offsetY, canvasWidth, canvasHeight;
    TPoint at;  // where the old store lies in the new one
  };
  std::vector<SFormer> former;
  former.reserve(static_cast<size_t>(count));
  // Brings a store back from the scratch image at its former size.
  auto restore = [&](CLayerData& layer, const SFormer& f) {
    CBlockVMTC* store = layer.Store();
    bool done = store->Create(f.width, f.height);
    if (done) {
      FillNeutralAll(*store, layer.blendMode);
      done = PutImageSparse(*store, scratch, TPoint{0, 0}, SRectWH{0, 0, f.width, f.height});
      store->Compact();
    }
    layer.offsetX = f.offsetX;
    layer.offsetY = f.offsetY;
    layer.canvasWidth = f.canvasWidth;
    layer.canvasHeight = f.canvasHeight;
    if (!done) DebugOut("TPaper::ResizeCanvasInPlace: a layer could not be given back its store\n");
    return done;
  };
  for (int32_t k = 0; k < count; ++k) {
    CLayerData& layer = *GetLayer(k);
    CBlockVMTC* store = layer.Store();
    if (store == nullptr) return false;
    const SUnion u = ResizeUnion(layer, d, size);
    SFormer f{
        store->Width(),
        store->Height(),
        layer.offsetX,
        layer.offsetY,
        layer.canvasWidth,
        layer.canvasHeight,
        TPoint{static_cast<int32_t>(-layer.offsetX - u.left), static_cast<int32_t>(-layer.offsetY - u.top)}};
    // The scratch is prefilled with the layer's neutral colour at alpha 0, then the store is
    // copied into it at (0, 0).
    scratch.FillAll(GetBlendModeNeutralColor(layer.blendMode) & 0x00FFFFFFu);
    const bool parked = store->CopyAllToImage(scratch, 0, 0, 255, false);
    // The grown blank is read before Create replaces the store.
    const SGrownBlank earlier = store->GrownBlank();
    bool done = parked && store->Create(static_cast<int32_t>(u.Width()), static_cast<int32_t>(u.Height()));
    if (done) {
      FillNeutralAll(*store, layer.blendMode);
      // The parked picture goes back into the union store at f.at, the old store's origin there.
      done = PutImageSparse(*store, scratch, f.at, SRectWH{0, 0, f.width, f.height});
      if (done) RecordGrowth(*store, earlier, SSize{f.width, f.height}, f.at, layer.blendMode);
    }
    if (!done) {
      // This layer from the scratch image, the layers before it turned back.
      DebugOutF("TPaper::ResizeCanvasInPlace: layer %d could not be re-created; the document is put back\n", k);
      // This layer's pixels are still in the scratch image when parking worked. Earlier layers are
      // first copied out of their new stores at their at point.
      if (parked) restore(layer, f);
      for (int32_t i = k - 1; i >= 0; --i) {
        CLayerData& back = *GetLayer(i);
        const SFormer& g = former[static_cast<size_t>(i)];
        // The scratch is cleared before each earlier layer is copied back out.
        scratch.FillAll(0);
        TPoint origin{0, 0};
        SRectWH part{g.at.x, g.at.y, g.width, g.height};
        back.Store()->CopyToImage(scratch, origin, part, 255, false);
        restore(back, g);
        back.UpdateThumbnailSize();
        back.UpdateThumbnail();
      }
      layer.UpdateThumbnailSize();
      layer.UpdateThumbnail();
      ShowCommandOutOfMemory();
      return false;
    }
    store->Compact();
    layer.offsetX = static_cast<int32_t>(-d.x - u.left);
    layer.offsetY = static_cast<int32_t>(-d.y - u.top);
    layer.canvasWidth = width;
    layer.canvasHeight = height;
    former.push_back(f);
  }
  // When the canvas cannot take the new size, every layer is rebuilt at its former size from its
  // new store, last first.
  if (!SetCanvasSize(flow, width, height)) {
    for (int32_t i = count - 1; i >= 0; --i) {
      CLayerData& back = *GetLayer(i);
      const SFormer& g = former[static_cast<size_t>(i)];
      scratch.FillAll(0);
      TPoint origin{0, 0};
      SRectWH part{g.at.x, g.at.y, g.width, g.height};
      back.Store()->CopyToImage(scratch, origin, part, 255, false);
      restore(back, g);
    }
    return false;
  }
  UpdateAllLayerThumbnails();
  // Thumbnail sizes follow the new canvas, then every thumbnail is drawn again.
  for (int32_t i = 0; i < count; ++i) GetLayer(i)->UpdateThumbnailSize();
  UpdateAllLayerThumbnails();
  // The masks are shifted by d, like the layers' canvas.
  MoveAllMasks(d);
  return true;
}

// ---------------------------------------------------------------------------------------------
// Trim

bool TPaper::TrimCanvas(TFlowImage* flow, int32_t layerIndex, bool keepAttributes, bool record,
                        const SRectWH& rect) {
  auto check = [&] {
    // The rectangle's origin stays where positions inside int32 reach it.
    return CanvasSizeAccepted(rect.width, rect.height) && std::abs(int64_t{rect.left}) <= kMaxStoreSide &&
           std::abs(int64_t{rect.top}) <= kMaxStoreSide;
  };
  // Trim always builds a separate stack. Any failure to build or swap it shows the out-of-memory
  // message and leaves the document unchanged.
  return RunCommand(record, check, [&](PaperCommand& command) {
    WaitCursor busy;
    const SSize old{canvasWidth, canvasHeight};
    std::unique_ptr<CLayerMngr> built = MakeResizeLayer(Layers(), rect, keepAttributes);
    if (!built || !SwapLayerMngr(flow, rect.width, rect.height, built)) {
      ShowCanvasFailure(kCanvasOutOfMemoryText, kTrimWord);
      return false;
    }
    // MoveAllMasks subtracts the point, so every mask offset grows by rect.left and rect.top.
    MoveAllMasks(TPoint{-rect.left, -rect.top});
    command.Record([&](CEventMngr& events) {
      // The layer index is stored as 16 bits in the event. Here it serves only that event.
      events.writeTrimCanvas(static_cast<int16_t>(layerIndex), keepAttributes ? 1 : 0, rect);
    });
    const bool pushed = command.Undo([&] {
      return PushManagerRecord(*this, kUndoTrimCanvas, built, nullptr, rect.left, rect.top, rect.width,
                               rect.height, SRectWH{0, 0, old.width, old.height});
    });
    // A refused push clears undo while recording. The reset frees the old stack if the undo did
    // not take it.
    if (!pushed && command.Recording()) ClearUndo();
    built.reset();
    FinishCanvasChange(flow);
    if (masks_ != nullptr) masks_->RefreshThumbnails();
    // The window caption is updated after a trim.
    if (window_ != nullptr) window_->UpdateCaption(false);
    return true;
  });
}

// ---------------------------------------------------------------------------------------------
// Resolution

bool TPaper::ChangeResolution(TFlowImage* flow, int32_t width, bool record, bool keepAttributes, int32_t height) {
  // Method 2 is the banded area averaging in ResampleStore.
  return ResampleCanvas(flow, width, height, record, keepAttributes, 2);
}

bool TPaper::ChangeResolutionSampled(TFlowImage* flow, int32_t width, bool record, bool keepAttributes,
                                     int32_t height) {
  // Method 1 goes through ScaleBlockTo.
  return ResampleCanvas(flow, width, height, record, keepAttributes, 1);
}

bool TPaper::ResampleCanvas(TFlowImage* flow, int32_t width, int32_t height, bool record, bool keepAttributes,
                            int32_t method) {
  const SSize size{width, height};
  auto check = [&] {
    // Each layer's zoomed store must fit, as ZoomGeometry gives its size.
    if ((method != 1 && method != 2) || !CanvasSizeAccepted(width, height)) return false;
    for (int32_t i = 0; i < GetLayerCount(); ++i) {
      const SZoomGeometry g = ZoomGeometry(*GetLayer(i), size);
      if (!LayerStoreFitsOrSay(g.width, g.height)) return false;
    }
    return true;
  };
  return RunCommand(record, check, [&](PaperCommand& command) {
    const SSize old{canvasWidth, canvasHeight};
    const bool withUndo = command.Recording() && IsUndoEnabled();
    CMaskMngr* masks = MaskMngr();
    std::unique_ptr<CLayerMngr> built;
    std::unique_ptr<CMaskMngr> builtMasks;
    if (withUndo) {
      built = MakeZoomLayer(Layers(), size, method, keepAttributes, window_ != nullptr ? window_->Handle() : 0);
      // Masks are zoomed only when a stack was built. If the masks fail, the stack is dropped and
      // the command takes the in-place path.
      if (built && masks != nullptr && masks->HasAnyMask()) {
        builtMasks = masks->makeZoomMask(size, method);
        if (!builtMasks) built.reset();
      }
    }
    auto write = [&](CEventMngr& events) {
      // The two methods write different op codes.
      events.writeResolution(method == 1 ? 3 : 9, keepAttributes ? 1 : 0, width, height);
    };
    if (built) {
      command.Record(write);
      if (!SwapLayerMngr(flow, width, height, built)) return false;
      // After the swap, builtMasks holds the former mask content. It goes to the undo record as
      // its extra along with the old stack.
      if (builtMasks) SwapMaskMngr(width, height, builtMasks);
      const bool pushed = command.Undo([&] {
        return PushManagerRecord(*this, kUndoResolution, built, &builtMasks, 0, width, height,
                                 GetActiveLayerIndex(), SRectWH{0, 0, old.width, old.height});
      });
      if (!pushed && command.Recording()) ClearUndo();
      built.reset();
      builtMasks.reset();
    } else {
      if (withUndo && !AskChangeWithoutUndo()) return false;
      command.Record(write);
      if (!ResampleInPlace(flow, width, height, method)) return false;
      DropUnkeptAttributes(Layers(), keepAttributes);
      ClearAllUndo();
    }
    FinishCanvasChange(flow);
    UpdateMaskPane();
    return true;
  });
}

bool TPaper::ResampleInPlace(TFlowImage* flow, int32_t width, int32_t height, int32_t method) {
  const SSize size{width, height};
  const int32_t count = GetLayerCount();
  if (count == 0 || (method != 1 && method != 2) || !CanvasSideValid(width) || !CanvasSideValid(height))
    return false;
  std::vector<SZoomGeometry> plan;
  // All sizes are planned and checked before anything changes.
  for (int32_t i = 0; i < count; ++i) {
    plan.push_back(ZoomGeometry(*GetLayer(i), size));
    if (!StoreSizeAddressable(plan.back().width, plan.back().height)) return false;
  }
  // The display buffer first: when it cannot follow, nothing has changed.
  const int32_t oldWidth = canvasWidth;
  const int32_t oldHeight = canvasHeight;
  // The display buffer is resized first. If that fails, an attempt is made to put it back at the
  // old size, and no layer or mask is touched.
  if (!ResizeDisplayBuffer(width, height)) {
    ResizeDisplayBuffer(oldWidth, oldHeight);
    return false;
  }
  if (CMaskMngr* masks = MaskMngr(); masks != nullptr && masks->HasAnyMask()) {
    // A mask that cannot be resampled is only logged, and the layers still go ahead.
    if (!masks->ScaleAllMasks(size, method)) DebugOut("TPaper::ResampleInPlace: a mask could not be resampled\n");
  }
  bool complete = true;
  for (int32_t i = 0; i < count; ++i) {
    CLayerData& layer = *GetLayer(i);
    const SZoomGeometry& g = plan[static_cast<size_t>(i)];
    auto next = std::make_unique<CBlockVMTC>();
    bool done = next->Create(static_cast<int32_t>(g.width), static_cast<int32_t>(g.height));
    if (done) {
      FillNeutralAll(*next, layer.blendMode);
      done = ResampleStore(*layer.Store(), *next, method);
    }
    if (!done) {
      // Out of memory part-way: the layer keeps the new size without its pixels, so that the
      // document stays whole (the earlier layers cannot be taken back without loss).
      complete = false;
      next = std::make_unique<CBlockVMTC>();
      // The old store is released first, its return dropped, so its memory is free for a blank
      // neutral store with the new geometry.
      layer.SwapStore(nullptr);
      if (!next->Create(static_cast<int32_t>(g.width), static_cast<int32_t>(g.height))) return false;
      FillNeutralAll(*next, layer.blendMode);
    }
    // SwapStore takes the new store. The layer gets its planned offset and the new canvas size.
    layer.SwapStore(std::move(next));
    layer.offsetX = g.offsetX;
    layer.offsetY = g.offsetY;
    layer.canvasWidth = width;
    layer.canvasHeight = height;
  }
  // When this fails, the layers already have new stores, so only a log line is written.
  if (!SetCanvasSize(flow, width, height)) {
    DebugOutF("TPaper::ResampleInPlace: the canvas stays %d x %d\n", oldWidth, oldHeight);
    return false;
  }
  for (int32_t i = 0; i < count; ++i) GetLayer(i)->UpdateThumbnailSize();
  UpdateAllLayerThumbnails();
  RebuildSelectionOutline();
  // The warning shows when any layer lost its pixels.
  if (!complete) ShowWarning(Tx(TextId::PaperCommandIncomplete));
  return true;
}

// ---------------------------------------------------------------------------------------------
// Older version's paths

bool TPaper::ResizeCanvasOld(TFlowImage* flow, int32_t width, uint8_t anchor, int32_t height) {
  if (!CanvasSizeAccepted(width, height)) return false;
  const SSize old{canvasWidth, canvasHeight};
  // Unlike ResizeCanvasInPlace, each layer is reduced to its old canvas. It is placed at the
  // anchor point in a store exactly the new canvas size, with offset 0.
  const TPoint at = AnchorOffset(SSize{width, height}, old, anchor);
  TMTC image(old.width, old.height);
  if (!image.IsValid()) return false;
  for (int32_t i = 0; i < GetLayerCount(); ++i) {
    CLayerData& layer = *GetLayer(i);
    if (layer.Store() == nullptr) return false;
    image.FillAll(0);
    // The store is drawn into the canvas-sized image at -offset, so the image holds only the
    // canvas part.
    if (!layer.Store()->CopyAllToImage(image, -layer.offsetX, -layer.offsetY, 255, false)) return false;
    const SGrownBlank earlier = layer.Store()->GrownBlank();
    // earlierAt is where the old store's origin falls in the new store. For example, at (10, 0)
    // with offset (4, 0) gives (6, 0).
    const TPoint earlierAt{at.x - layer.offsetX, at.y - layer.offsetY};
    if (!layer.Store()->Create(width, height)) return false;
    FillNeutralAll(*layer.Store(), layer.blendMode);
    if (!PutImageSparse(*layer.Store(), image, at, SRectWH{0, 0, old.width, old.height})) return false;
    // The old canvas is what the store keeps (its own earlier blank moved with it).
    RecordGrowth(*layer.Store(), SGrownBlank{}, old, at, layer.blendMode);
    layer.Store()->KeepGrownBlank(earlier, earlierAt);
    layer.Store()->Compact();
    layer.offsetX = 0;
    layer.offsetY = 0;
    layer.canvasWidth = width;
    layer.canvasHeight = height;
  }
  if (!SetCanvasSize(flow, width, height)) return false;
  for (int32_t i = 0; i < GetLayerCount(); ++i) GetLayer(i)->UpdateThumbnailSize();
  UpdateAllLayerThumbnails();
  FinishCanvasChange(flow);
  return true;
}

bool TPaper::ResizeImageOld(TFlowImage* flow, int32_t width, int32_t height) {
  if (!CanvasSizeAccepted(width, height)) return false;
  for (int32_t i = 0; i < GetLayerCount(); ++i) {
    CLayerData& layer = *GetLayer(i);
    if (layer.Store() == nullptr) return false;
    // Each store is scaled whole, through ScaleBlockTo, into a store the new canvas size. The
    // offsets are kept and then passed through IsOffsetInside(true).
    auto next = std::make_unique<CBlockVMTC>(width, height);
    if (!next->IsValid() || !ScaleBlockTo(*layer.Store(), *next)) return false;
    // The grown blank is scaled from the old store before the swap discards it.
    next->ScaleGrownBlank(*layer.Store());
    layer.SwapStore(std::move(next));
    layer.canvasWidth = width;
    layer.canvasHeight = height;
    layer.IsOffsetInside(true);
  }
  if (!SetCanvasSize(flow, width, height)) return false;
  for (int32_t i = 0; i < GetLayerCount(); ++i) GetLayer(i)->UpdateThumbnailSize();
  UpdateAllLayerThumbnails();
  FinishCanvasChange(flow);
  return true;
}

bool TPaper::ReadOldDocumentV1() {
  // Always shows a warning and returns false.
  ShowWarning(kNotImplementedText);
  return false;
}

}  // namespace tf
