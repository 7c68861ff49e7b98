#include "document/LayerDraw.h"

#include "document/BlendRows.h"
#include "document/LayerData.h"
#include "platform/Clock.h"

namespace tf {
namespace {

inline bool FillIsVisible(uint32_t fill) { return (fill >> 24) != 0; }

inline SRectWH LocalRect(int32_t x, int32_t y, int32_t width, int32_t height) {
  return SRectWH{x & 31, y & 31, width, height};
}

// The tile holding the piece's top-left pixel, for reading: a tile of an untouched page of the
// table reads as uncommitted with the untouched fill, which is what writing that page would give
// it, so the page is left untouched (drawing a sparse layer must not write its table). Null then,
// with fill set.
inline const STileInfo* TileForReading(const CBlockVMTC& store, const SRectWH& sp, uint32_t& fill) {
  if (!store.TileTouched(sp.left >> 5, sp.top >> 5)) {
    fill = store.UntouchedFill();
    return nullptr;
  }
  const STileInfo* tile = store.GetTile(sp.left >> 5, sp.top >> 5);
  fill = tile->fill;
  return tile;
}

// The older pair's row routine over the pixels of a committed source whose alpha is not 0, for
// the modes whose routine leaves the pixel under a transparent one as it was (mode 3 and up):
// the runs of transparent pixels are passed over. Value 0 changes no colour, as the pair's block
// routine then does nothing.
void PairRowsOverVisible(const TMTC& source, TMTC& dest, const TPoint& destPoint, const SRectWH& sourceRect,
                         int32_t value, PixelRowOp op) {
  if (value == 0) return;
  // The body chosen once: the runs are short, and the row routine would choose again each run.
  const PixelRowOp row = row_detail::RowBodyFor(op, value);
  const SDibView& s = source.View();
  const SDibView& d = dest.View();
  const int32_t width = sourceRect.width;
  for (int32_t j = 0; j < sourceRect.height; ++j) {
    const uint32_t* sp = PixelAddr32(s, sourceRect.left, sourceRect.top + j);
    uint32_t* dp = PixelAddr32(d, destPoint.x, destPoint.y + j);
    int32_t i = 0;
    while (i < width) {
      while (i < width && (sp[i] >> 24) == 0) ++i;
      const int32_t start = i;
      while (i < width && (sp[i] >> 24) != 0) ++i;
      if (i > start) row(dp + start, sp + start, i - start, value);
    }
  }
}

// One row of the older pair's routine over the pixels that are not grown blank; the blank's
// runs are passed over. left and y are the row's first pixel in store coordinates.
void RowOverPainted(const CBlockVMTC& store, const uint32_t* sp, uint32_t* dp, int32_t left, int32_t y,
                    int32_t width, PixelRowOp row, int32_t value) {
  int32_t i = 0;
  while (i < width) {
    while (i < width && store.IsGrownBlank(left + i, y, sp[i])) ++i;
    const int32_t start = i;
    while (i < width && !store.IsGrownBlank(left + i, y, sp[i])) ++i;
    if (i > start) row(dp + start, sp + start, i - start, value);
  }
}

// The older pair's row routine over the pixels of a committed source tile that are not grown
// blank (CBlockVMTC::IsGrownBlank): the blank draws nothing, as an uncommitted tile of its fill.
// piece is the part of the tile in store coordinates.
void PairRowsOverPainted(const CBlockVMTC& store, const TMTC& tile, TMTC& dest, const TPoint& destPoint,
                         const SRectWH& piece, int32_t value, PixelRowOp op) {
  if (value == 0) return;
  const PixelRowOp row = row_detail::RowBodyFor(op, value);
  const SDibView& s = tile.View();
  const SDibView& d = dest.View();
  for (int32_t j = 0; j < piece.height; ++j) {
    const int32_t y = piece.top + j;
    const uint32_t* sp = PixelAddr32(s, piece.left & 31, y & 31);
    RowOverPainted(store, sp, PixelAddr32(d, destPoint.x, destPoint.y + j), piece.left, y, piece.width, row, value);
  }
}

// The pair's colour routine with an uncommitted tile's fill over the piece (store coordinates),
// drawn at destPoint, but for its grown blank: when the fill is a blank value, only the part of
// the piece inside the held rectangle is painting.
void FillOverPainted(const CBlockVMTC& store, TMTC& dest, const TPoint& destPoint, const SRectWH& piece,
                     uint32_t fill, int32_t value, ColorRowOp op) {
  SRectWH drawn = piece;
  if (store.IsGrownBlankValue(fill) && store.GrownBlankMeets(piece) &&
      !ClipRectToRect(drawn, store.GrownBlank().held))
    return;
  ApplyColorRowsRaw(dest,
                    SRectWH{destPoint.x + drawn.left - piece.left, destPoint.y + drawn.top - piece.top, drawn.width,
                            drawn.height},
                    fill, value, op);
}

// The merge's form of PairRowsOverPainted: each pixel drawn ends opaque; under a grown blank
// the destination is left as it was.
void MergeRowsOverPainted(const CBlockVMTC& store, const TMTC& tile, TMTC& dest, const TPoint& destPoint,
                          const SRectWH& piece, int32_t value, PixelOp op, bool visibleOnly) {
  const SDibView& s = tile.View();
  const SDibView& d = dest.View();
  for (int32_t j = 0; j < piece.height; ++j) {
    const int32_t y = piece.top + j;
    const uint32_t* sp = PixelAddr32(s, piece.left & 31, y & 31);
    uint32_t* dp = PixelAddr32(d, destPoint.x, destPoint.y + j);
    for (int32_t i = 0; i < piece.width; ++i) {
      if (store.IsGrownBlank(piece.left + i, y, sp[i]) || (visibleOnly && (sp[i] >> 24) == 0)) continue;
      if (value != 0) op(dp + i, sp[i], value);
      dp[i] |= 0xFF000000u;
    }
  }
}

// The merge in modes 3 and up: a transparent source pixel adds nothing, so the pixel below keeps
// its alpha; a committed tile then merges as the same pixels uncommitted would.
void OpaqueUnderVisible(const TMTC& source, TMTC& dest, const TPoint& destPoint, const SRectWH& sourceRect) {
  const SDibView& s = source.View();
  const SDibView& d = dest.View();
  for (int32_t j = 0; j < sourceRect.height; ++j) {
    const uint32_t* sp = PixelAddr32(s, sourceRect.left, sourceRect.top + j);
    uint32_t* dp = PixelAddr32(d, destPoint.x, destPoint.y + j);
    for (int32_t i = 0; i < sourceRect.width; ++i)
      if ((sp[i] >> 24) != 0) dp[i] |= 0xFF000000u;
  }
}

// The pair routines of modes 0 to 2 do not read the source's alpha: every pixel of a committed
// source goes through their block routine, a transparent one too (the older version drew the
// colours of transparent pixels in those modes, and a merge of the visible layers leaves its
// painting at alpha 0). The other modes draw only the pixels that are not transparent.
inline bool VisibleOnly(uint32_t mode) { return (mode & 0x7Fu) > 2; }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Store-level layer drawing

bool DrawLayerTo(const CBlockVMTC& store, TMTC& image, const CLayerData& layer, TPoint& destPoint,
                 SRectWH& sourceRect) {
  if (layer.opacity == 0) return false;
  const SLayerParam* entry = GetBlendModeEntry(layer.blendMode);
  if (entry == nullptr || !image.IsValid()) return false;
  const int32_t opacity = layer.opacity;
  PixelRowOp pixelRow = entry->sourceAlphaRows.pixels;
  ColorRowOp colourRow = entry->sourceAlphaRows.colour;
  if (layer.dissolve) {
    // A copy of the layer's record: the same pattern on every redraw, the record not advanced.
    SetRandomThreshold(entry->sourceAlpha, layer.random, layer.dissolveThreshold);
    pixelRow = &PixelRow<RandomThresholdOp>;
    colourRow = &ColorRow<RandomThresholdOp>;
  }
  // A dissolving layer draws one number for every pixel of the source rectangle, shown or not: its
  // pattern then follows the pixels alone, not how the store happens to hold them (a transparent
  // tile released by a compaction, or content rectangles grown and shrunk, would otherwise shift
  // the sequence, and a replayed document would show another pattern than the recorded one). A
  // transparent pixel never passes the threshold, so the pixels drawn stay the same.
  const bool everyPixel = layer.dissolve != 0;
  const auto piece = [&](const TPoint& dp, const SRectWH& sp) {
    uint32_t fill = 0;
    const STileInfo* tile = TileForReading(store, sp, fill);
    if (tile != nullptr && tile->committed) {
      CombineRowsToRaw(*store.TileView(*tile), image, dp, LocalRect(sp.left, sp.top, sp.width, sp.height),
                       opacity, pixelRow);
    } else if (everyPixel || FillIsVisible(fill)) {
      ApplyColorRowsRaw(image, SRectWH{dp.x, dp.y, sp.width, sp.height}, fill, opacity, colourRow);
    }
  };
  if (everyPixel) {
    TPoint point = destPoint;
    SRectWH rect = sourceRect;
    // Nothing of the store in the image draws nothing, as a store without content does.
    if (store.ContentRects().count > 0) store.WalkToImageWith(image.Size(), point, rect, piece);
    return true;
  }
  bool result = true;
  const SRegionList& content = store.ContentRects();
  for (int32_t i = 0; i < content.count; ++i) {
    TPoint point = destPoint;
    SRectWH rect = sourceRect;
    if (!ContentRectPiece(store, i, point, rect)) continue;
    result = store.WalkToImageWith(image.Size(), point, rect, piece);
  }
  return result;
}

bool DrawLayerFastTo(const CBlockVMTC& store, TMTC& image, const CLayerData& layer, TPoint& destPoint,
                     SRectWH& sourceRect) {
  if (!image.IsValid()) return false;
  const SLegacyOpPair& pair = GetLegacyOpPair(layer.blendMode);
  const int32_t opacity = layer.opacity;
  const bool visibleOnly = VisibleOnly(layer.blendMode);
  return store.WalkToImageWith(image.Size(), destPoint, sourceRect, [&](const TPoint& dp, const SRectWH& sp) {
    uint32_t fill = 0;
    const STileInfo* tile = TileForReading(store, sp, fill);
    if (tile != nullptr && tile->committed) {
      if (visibleOnly)
        PairRowsOverVisible(*store.TileView(*tile), image, dp, LocalRect(sp.left, sp.top, sp.width, sp.height),
                            opacity, pair.pixelRows.pixels);
      else if (store.GrownBlankMeets(sp))
        PairRowsOverPainted(store, *store.TileView(*tile), image, dp, sp, opacity, pair.pixelRows.pixels);
      else
        pair.block(image, *store.TileView(*tile), sp.left & 31, sp.top & 31, sp.width, sp.height, dp.x, dp.y,
                   opacity);
    } else if (FillIsVisible(fill)) {
      ApplyColorRowsRaw(image, SRectWH{dp.x, dp.y, sp.width, sp.height}, fill, opacity, pair.pixelRows.colour);
    } else if (!visibleOnly) {
      // Modes 0 to 2 do not read alpha: a transparent fill draws as the same pixels committed
      // would, its grown blank passed over.
      FillOverPainted(store, image, dp, sp, fill, opacity, pair.pixelRows.colour);
    }
  });
}

bool DrawImageFastTo(const TMTC& source, TMTC& image, int32_t mode, int32_t value, TPoint& destPoint,
                     SRectWH& sourceRect) {
  const SLegacyOpPair& pair = GetLegacyOpPair(static_cast<uint32_t>(mode));
  // (The block routine checks both pictures and clips.)
  if (!VisibleOnly(static_cast<uint32_t>(mode)))
    return pair.block(image, source, sourceRect.left, sourceRect.top, sourceRect.width, sourceRect.height,
                      destPoint.x, destPoint.y, value);
  if (!image.IsValid() || !source.IsValid()) return false;
  if (!ClipBlit(image.Size(), source.Size(), destPoint, sourceRect)) return false;
  PairRowsOverVisible(source, image, destPoint, sourceRect, value, pair.pixelRows.pixels);
  return true;
}

bool DrawCopyFastTo(const TMTC& copy, const CBlockVMTC& store, TMTC& image, int32_t mode, int32_t value,
                    TPoint& destPoint, SRectWH& sourceRect) {
  if (VisibleOnly(static_cast<uint32_t>(mode)) || !store.GrownBlankMeets(sourceRect))
    return DrawImageFastTo(copy, image, mode, value, destPoint, sourceRect);
  if (!image.IsValid() || !copy.IsValid()) return false;
  if (!ClipBlit(image.Size(), copy.Size(), destPoint, sourceRect)) return false;
  if (value == 0) return true;
  const PixelRowOp row =
      row_detail::RowBodyFor(GetLegacyOpPair(static_cast<uint32_t>(mode)).pixelRows.pixels, value);
  const SDibView& s = copy.View();
  const SDibView& d = image.View();
  for (int32_t j = 0; j < sourceRect.height; ++j) {
    const int32_t y = sourceRect.top + j;
    const uint32_t* sp = PixelAddr32(s, sourceRect.left, y);
    RowOverPainted(store, sp, PixelAddr32(d, destPoint.x, destPoint.y + j), sourceRect.left, y, sourceRect.width,
                   row, value);
  }
  return true;
}

bool BlendFromLayer(CBlockVMTC& store, const CBlockVMTC& source, const CLayerData& layer, TPoint& destPoint,
                    SRectWH& sourceRect) {
  const SLayerParam* entry = GetBlendModeEntry(layer.blendMode);
  if (entry == nullptr) return false;
  const int32_t opacity = layer.opacity;
  // Source tiles that add nothing (no pixels, a transparent fill) are passed over.
  return store.FromBlockPieces(
      source, destPoint, sourceRect,
      [&](TVMTC& view, TPoint& local, const TVMTC& sourceView, SRectWH& sourceLocal) {
        CombineRowsToRaw(sourceView, view, local, sourceLocal, opacity, entry->sourceAlphaRows.pixels);
      },
      [&](uint32_t& fill, uint32_t sourceFill) { entry->sourceAlpha(&fill, sourceFill, opacity); },
      [&](TVMTC& view, SRectWH& local, uint32_t sourceFill) {
        ApplyColorRowsRaw(view, local, sourceFill, opacity, entry->sourceAlphaRows.colour);
      },
      {.skipClearSource = true, .keepRectWhenRefused = true});
}

bool MergeLayerPair(const CBlockVMTC& source, CBlockVMTC& dest, const CLayerData& layer, TPoint& destPoint,
                    SRectWH& sourceRect) {
  const SLegacyOpPair& pair = GetLegacyOpPair(layer.blendMode);
  const int32_t opacity = layer.opacity;
  // As BlendFromLayer. In modes 0 to 2 every pixel goes through the pair and ends opaque,
  // transparent or not (what the older version wrote), and an uncommitted tile of a transparent
  // fill merges as its pixels committed would; a tile of a grown blank value adds nothing
  // (MergeLayerLegacy sees that such a tile holds no painting). In the other modes a transparent
  // pixel adds nothing and leaves the alpha below it, committed or not.
  const bool visibleOnly = VisibleOnly(layer.blendMode);
  return dest.FromBlockPieces(
      source, destPoint, sourceRect,
      [&](TVMTC& view, TPoint& local, const TVMTC& sourceView, SRectWH& sourceLocal) {
        const STileInfo& tile = *sourceView.Tile();
        const SRectWH piece{tile.pixelX() + sourceLocal.left, tile.pixelY() + sourceLocal.top, sourceLocal.width,
                            sourceLocal.height};
        if (source.GrownBlankMeets(piece)) {
          MergeRowsOverPainted(source, sourceView, view, local, piece, opacity, pair.pixel, visibleOnly);
          return;
        }
        pair.block(view, sourceView, sourceLocal.left, sourceLocal.top, sourceLocal.width, sourceLocal.height,
                   local.x, local.y, opacity);
        if (visibleOnly) {
          OpaqueUnderVisible(sourceView, view, local, sourceLocal);
          return;
        }
        SRectWH written{local.x, local.y, sourceLocal.width, sourceLocal.height};
        view.SetAlphaRect(written, 255);
      },
      [&](uint32_t& fill, uint32_t sourceFill) {
        pair.pixel(&fill, sourceFill, opacity);
        fill |= 0xFF000000u;
      },
      [&](TVMTC& view, SRectWH& local, uint32_t sourceFill) {
        ApplyColorRowsRaw(view, local, sourceFill, opacity, pair.pixelRows.colour);
        view.SetAlphaRect(local, 255);
      },
      {.skipClearSource = visibleOnly,
       .skipGrownBlankOf = visibleOnly ? nullptr : &source,
       .keepRectWhenRefused = true});
}

// ---------------------------------------------------------------------------------------------
// Layer joins

SBlendLayer BlendLayerOf(const CLayerData& layer) {
  SBlendLayer result;
  result.mode = layer.blendMode;
  result.opacity = layer.opacity;
  result.dissolve = layer.dissolve != 0;
  result.dissolveThreshold = layer.dissolveThreshold;
  result.random = layer.random;
  return result;
}

bool DrawLayerToReseed(const CBlockVMTC& store, TMTC& image, const CLayerData& layer, TPoint& destPoint,
                       SRectWH& sourceRect, bool reseed) {
  if (reseed) {
    // Prepared as the composition asks, but the stored record keeps the pattern stable.
    SRandom fresh;
    RandomInit(fresh, static_cast<int32_t>(timeGetTime()), kDissolveRandomLow, kDissolveRandomHigh);
    (void)fresh;
  }
  return DrawLayerTo(store, image, layer, destPoint, sourceRect);
}

bool CombineLayers(CLayerData& lower, const CLayerData& upper, TPoint& destPoint, SRectWH& sourceRect) {
  if (lower.Store() == nullptr || upper.Store() == nullptr) return false;
  SBlendLayer below = BlendLayerOf(lower);
  const bool done =
      CombineLayerStores(*lower.Store(), below, *upper.Store(), BlendLayerOf(upper), destPoint, sourceRect);
  lower.opacity = below.opacity;
  return done;
}

bool CompositeLayers(CLayerData& lower, const CLayerData& upper, TPoint& destPoint, uint32_t modeWord,
                     SRectWH& sourceRect) {
  if (lower.Store() == nullptr || upper.Store() == nullptr) return false;
  SBlendLayer below = BlendLayerOf(lower);
  const bool done = CompositeLayerStores(*lower.Store(), below, *upper.Store(), BlendLayerOf(upper), destPoint,
                                         modeWord, sourceRect);
  lower.opacity = below.opacity;
  return done;
}

bool BlendLayerIntoImage(const CLayerData& layer, TMTC& image, TPoint& destPoint, uint32_t modeWord,
                         SRectWH& sourceRect) {
  if (layer.Store() == nullptr) return false;
  return BlendLayerStoreIntoImage(*layer.Store(), BlendLayerOf(layer), image, destPoint, modeWord, sourceRect);
}

bool BlendImageIntoImage(TMTC& display, const TMTC& source, const CLayerData& layer, uint32_t modeWord,
                         SRectWH& sourceRect, TPoint& destPoint) {
  return BlendImageIntoImage(display, source, BlendLayerOf(layer), modeWord, sourceRect, destPoint);
}

bool DrawImageAsLayer(TMTC& display, const TMTC& source, TPoint& destPoint, bool reseed, const CLayerData& layer,
                      SRectWH& sourceRect) {
  return DrawImageAsLayer(display, source, destPoint, reseed, BlendLayerOf(layer), sourceRect);
}

bool DrawLayerToImage(const CLayerData& layer, TMTC& image, int32_t x, int32_t y) {
  if (layer.Store() == nullptr) return false;
  TPoint point{x, y};
  SRectWH rect{0, 0, layer.StoreWidth(), layer.StoreHeight()};
  return DrawLayerTo(*layer.Store(), image, layer, point, rect);
}

bool DrawLayerFast(const CLayerData& layer, TMTC& image, int32_t x, int32_t y) {
  if (layer.Store() == nullptr) return false;
  TPoint point{x, y};
  SRectWH rect{0, 0, layer.StoreWidth(), layer.StoreHeight()};
  return DrawLayerFastTo(*layer.Store(), image, layer, point, rect);
}

bool DrawLayerFastRect(const CLayerData& layer, TMTC& image, const SRectWH& rect) {
  if (layer.Store() == nullptr) return false;
  TPoint point{rect.left, rect.top};
  SRectWH source = rect;
  return DrawLayerFastTo(*layer.Store(), image, layer, point, source);
}

bool MergeLayerLegacy(const CLayerData& layer, CBlockVMTC& target, int32_t x, int32_t y) {
  if (layer.Store() == nullptr) return false;
  // An uncommitted tile of a grown blank value that meets the held rectangle holds painting
  // there: committed, it merges pixel by pixel (the pixels read the same).
  if (!VisibleOnly(layer.blendMode) && !layer.Store()->CommitBlankTilesMeetingHeld()) return false;
  TPoint point{x, y};
  SRectWH rect{0, 0, layer.StoreWidth(), layer.StoreHeight()};
  return MergeLayerPair(*layer.Store(), target, layer, point, rect);
}

bool ClearLayerToNeutral(CLayerData& layer) {
  return layer.Store() != nullptr && FillNeutralAll(*layer.Store(), layer.blendMode);
}

}  // namespace tf
