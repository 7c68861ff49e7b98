#include "paper/ViewRender.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "document/BlendMode.h"
#include "document/LayerData.h"
#include "document/LayerDraw.h"
#include "document/LayerMngr.h"
#include "platform/AddressSpace.h"
#include "platform/PageBlock.h"
#include "platform/Surface.h"
#include "raster/LazyFill.h"
#include "raster/BlockVMTCRows.h"
#include "raster/Composite.h"

namespace tf {

namespace {

int32_t Clamp32(int64_t v) { return SaturateInt32(v); }

// Sets a layer's opacity for one drawing and gives the old one back afterwards, also when the
// drawing fails.
class OpacityOverride {
 public:
  OpacityOverride(CLayerData& layer, int32_t opacity) : layer_(layer), saved_(layer.opacity) {
    layer_.opacity = static_cast<uint8_t>(opacity);
  }
  ~OpacityOverride() { layer_.opacity = saved_; }
  OpacityOverride(const OpacityOverride&) = delete;
  OpacityOverride& operator=(const OpacityOverride&) = delete;

 private:
  CLayerData& layer_;
  uint8_t saved_;
};

// The first multiple of step at or after from (from >= 0, step >= 1).
int64_t FirstMultiple(int64_t from, int64_t step) { return (from + step - 1) / step * step; }

}  // namespace

// ---- The outside colour ----

namespace {
constexpr uint32_t kInitialOutsideColour = 0x00808080u;
uint32_t g_outsideColour = kInitialOutsideColour;
}  // namespace

uint32_t GetViewOutsideColour() { return g_outsideColour; }
void SetViewOutsideColour(uint32_t pixel) { g_outsideColour = pixel; }
void ResetViewOutsideColour() { g_outsideColour = kInitialOutsideColour; }

// ---- Folder opacity ----

namespace {
constexpr FolderOpacityRecord MakeClearedFolderOpacity() {
  FolderOpacityRecord record{};
  for (int32_t d = 0; d < kFolderOpacityEntries; ++d) record[static_cast<size_t>(d)] = SFolderOpacity{-1, d, 255};
  return record;
}
// Built once: the view clears a record for every rectangle it composes, a stroke's after each point.
constexpr FolderOpacityRecord kClearedFolderOpacity = MakeClearedFolderOpacity();
}  // namespace

void ClearFolderOpacity(FolderOpacityRecord& record) { record = kClearedFolderOpacity; }

int32_t GetEffectiveOpacity(const CLayerData& layer, FolderOpacityRecord& record) {
  const int32_t depth = std::clamp(layer.GroupDepth(), 0, kFolderOpacityEntries - 1);
  record[static_cast<size_t>(depth)] = SFolderOpacity{layer.index, depth, layer.opacity};
  if (!layer.visible) return 0;
  uint32_t e = layer.opacity;
  for (int32_t d = depth - 1; d >= 0; --d)
    e = MulDiv255(e, static_cast<uint32_t>(record[static_cast<size_t>(d)].opacity));
  return static_cast<int32_t>(e);
}

// ---- Composing ----

bool FillBackground(TMTC& buffer, SRectWH rect, bool showCanvasColor, uint32_t paperColor) {
  // The paper colour blended at full strength: each pixel keeps its alpha byte and takes the
  // colour's three channels exactly, which the masked fill writes in one step.
  if (showCanvasColor) return buffer.MaskedFillRect(rect, 0x00FFFFFFu, paperColor);
  return buffer.FillRect(rect, kTransparentWhite);
}

bool DrawLayerRect(TMTC& image, const CLayerData& layer, const SRectWH& rect) {
  const CBlockVMTC* store = layer.Store();
  if (store == nullptr) return false;
  TPoint dest{rect.left, rect.top};
  SRectWH source{AddSat(rect.left, layer.offsetX), AddSat(rect.top, layer.offsetY), rect.width, rect.height};
  return DrawLayerTo(*store, image, layer, dest, source);
}

namespace {

// Whether every tile of the store under the rect (clipped to the store) is uncommitted with one
// fill, given in fill. False when the clip is empty.
bool StoreBlankIn(const CBlockVMTC& store, SRectWH rect, uint32_t& fill) {
  if (!store.ClipRect(rect)) return false;
  const int32_t shift = store.TileShift();
  const int32_t c0 = rect.left >> shift, c1 = (rect.left + rect.width - 1) >> shift;
  const int32_t r0 = rect.top >> shift, r1 = (rect.top + rect.height - 1) >> shift;
  const int32_t across = store.TilesAcross();
  bool first = true;
  for (int32_t r = r0; r <= r1; ++r)
    for (int32_t c = c0; c <= c1; ++c) {
      const int32_t index = c + r * across;
      if (store.TileCommittedAt(index)) return false;
      const uint32_t f = store.TileFillAt(index);
      if (!first && f != fill) return false;
      fill = f;
      first = false;
    }
  return !first;
}

// A blank layer drawn over rows of the display that still hold one mapped fill gives every pixel
// of those rows one value: the fill again (the layer is passed over there and the pages stay as
// they are), or another value, mapped over whole rows as a fill would write it. The value is
// asked of the layer's own routine run on one pixel (drawOne into a 1 x 1 picture from a 1 x 1
// source rect of the store), so it is the one every pixel of those rows would get. Other rows are
// drawn by draw(top, height). Answers whether the display changed.
template <class Draw, class DrawOne>
bool DrawLayerPassingKnownRows(const CLayerData& layer, TMTC& display, const SRectWH& rect, const PagePatterns& known,
                               Draw draw, DrawOne drawOne) {
  const CBlockVMTC* store = layer.Store();
  const SRectWH source{AddSat(rect.left, layer.offsetX), AddSat(rect.top, layer.offsetY), rect.width, rect.height};
  uint32_t fill = 0;
  SRectWH inside = source;
  // A dissolving layer draws from its own random record, which a split draw would restart.
  if (store == nullptr || layer.dissolve != 0 || !known.Any() || !StoreBlankIn(*store, source, fill) ||
      !store->ClipRect(inside)) {
    draw(rect.top, rect.height);
    return true;
  }
  // The whole rect must lie on the store for every pixel to take the layer's value.
  const bool covered = inside.width == source.width && inside.height == source.height;
  struct Answer {
    uint32_t over, result;
  };
  std::vector<Answer> answers;
  const auto resultOver = [&](uint32_t value, uint32_t& result) {
    for (const Answer& a : answers)
      if (a.over == value) {
        result = a.result;
        return true;
      }
    TMTC one(1, 1);
    if (!one.IsValid()) return false;
    one.FillAll(value);
    drawOne(one, SRectWH{inside.left, inside.top, 1, 1});
    result = one.GetPixel(0, 0);
    answers.push_back(Answer{value, result});
    return true;
  };
  const size_t bytes = size_t{4} * static_cast<size_t>(rect.width);
  // The value every pixel of row y still holds from a mapped fill, or -1.
  const auto rowValue = [&](int32_t y) -> int64_t {
    const auto* p = reinterpret_cast<const uint8_t*>(display.Pixel(rect.left, y));
    uint32_t value = 0;
    if (!known.PatternAt(p, value) || !known.Hold(p, bytes, value)) return -1;
    return value;
  };
  bool changed = false;
  const int32_t bottom = rect.top + rect.height;
  for (int32_t y = rect.top; y < bottom;) {
    const int64_t value = rowValue(y);
    int32_t end = y + 1;
    while (end < bottom && rowValue(end) == value) ++end;
    uint32_t result = 0;
    const bool uniform = value >= 0 && resultOver(static_cast<uint32_t>(value), result);
    if (uniform && result == static_cast<uint32_t>(value)) {
      // passed over
    } else if (uniform && covered && rect.left == 0 && rect.width == display.Width() &&
               FillRowsLazily(display, SRectWH{0, y, rect.width, end - y}, result)) {
      changed = true;
    } else {
      draw(y, end - y);
      changed = true;
    }
    y = end;
  }
  return changed;
}

}  // namespace

bool LayersUncommittedIn(const CLayerMngr& layers, const SRectWH& rect) {
  for (int32_t i = 0; i < layers.Count(); ++i) {
    const CLayerData* layer = layers.Get(i);
    if (layer == nullptr || layer->Store() == nullptr) continue;
    SRectWH source{AddSat(rect.left, layer->offsetX), AddSat(rect.top, layer->offsetY), rect.width, rect.height};
    if (!layer->Store()->ClipRect(source)) continue;
    uint32_t fill = 0;
    if (!StoreBlankIn(*layer->Store(), source, fill)) return false;
  }
  return true;
}

namespace {

// Whether any page under rect in the display still holds a mapped fill, as known read them.
bool AnyPageHoldsFill(const TMTC& display, const SRectWH& rect, const PagePatterns& known) {
  if (!known.Any() || rect.width <= 0) return false;
  const size_t page = SystemPageSize();
  const size_t bytes = size_t{4} * static_cast<size_t>(rect.width);
  uint32_t pattern = 0;
  for (int32_t y = rect.top; y < rect.top + rect.height; ++y) {
    const auto* row = reinterpret_cast<const uint8_t*>(display.Pixel(rect.left, y));
    for (size_t at = 0; at < bytes; at += page)
      if (known.PatternAt(row + at, pattern)) return true;
    if (known.PatternAt(row + bytes - 1, pattern)) return true;
  }
  return false;
}

}  // namespace

bool ComposeRect(TMTC& display, const CLayerMngr& layers, const SComposeSettings& settings, SRectWH rect,
                 bool grid, const SComposeRange& range) {
  if (!display.IsValid() || !display.ClipRect(rect)) return false;
  FolderOpacityRecord record;
  ClearFolderOpacity(record);
  // The background waits for the first layer drawn: drawn in bands, it fills each band just
  // before drawing over it, while the band's rows are still in the cache; drawn otherwise (or
  // with no layer drawn at all), the whole rect is filled first. The pixels are the same either
  // way.
  bool backgroundDue = range.background;
  const auto fillWhole = [&] {
    if (backgroundDue) FillBackground(display, rect, settings.showCanvasColor, settings.paperColor);
    backgroundDue = false;
  };
  const int32_t count = std::min(layers.Count(), range.end);
  PagePatterns known(nullptr, 0);
  bool knownRead = false;
  // The first read covers the whole rect: when no page of it holds a fill, none comes to hold
  // one from the layers' drawing (they write), and the bands ask the page table no more.
  bool wholeRead = false, anyKnown = true;
  for (int32_t i = 0; i < count; ++i) {
    CLayerData* layer = layers.Get(i);
    if (layer == nullptr) continue;
    const int32_t e = GetEffectiveOpacity(*layer, record);
    if (i < range.first || e <= 0 || layer->Store() == nullptr) continue;
    OpacityOverride override(*layer, e);
    if (settings.showCanvasColor && !settings.modernEngine) {
      fillWhole();
      DrawLayerFastRect(*layer, display, rect);
      continue;
    }
    const auto draw = [&](int32_t top, int32_t height) {
      if (settings.showCanvasColor) {
        DrawLayerRect(display, *layer, SRectWH{rect.left, top, rect.width, height});
        return;
      }
      TPoint dest{rect.left, top};
      SRectWH source{AddSat(rect.left, layer->offsetX), AddSat(top, layer->offsetY), rect.width, height};
      BlendLayerIntoImage(*layer, display, dest, kTransparentComposeModeWord, source);
    };
    const auto drawOne = [&](TMTC& one, SRectWH pixel) {
      TPoint at{0, 0};
      if (settings.showCanvasColor)
        DrawLayerTo(*layer->Store(), one, *layer, at, pixel);
      else
        BlendLayerIntoImage(*layer, one, at, kTransparentComposeModeWord, pixel);
    };
    // A large rect goes in bands of the store's tile rows: only a band the layer is blank over
    // asks the page table; the others are drawn. Small rects and dissolving layers are drawn whole.
    const CBlockVMTC& store = *layer->Store();
    const int64_t tileRows = int64_t{1} << store.TileShift();
    if (layer->dissolve != 0 || int64_t{rect.width} * rect.height * 4 < static_cast<int64_t>(kLazyFillMinBytes)) {
      fillWhole();
      draw(rect.top, rect.height);
      knownRead = false;
      continue;
    }
    const bool withBackground = backgroundDue;
    backgroundDue = false;
    bool changed = false;
    for (int32_t top = rect.top; top < rect.top + rect.height;) {
      // The band ends where the store's tile row under it ends.
      const int64_t storeY = int64_t{top} + layer->offsetY;
      const int64_t next = storeY >= 0 ? (storeY / tileRows + 1) * tileRows : storeY + tileRows;
      int32_t height = static_cast<int32_t>(std::min<int64_t>(next - storeY, int64_t{rect.top} + rect.height - top));
      // Bands of one kind go together: consecutive blank bands, or consecutive painted ones.
      const auto blankAt = [&](int32_t t, int32_t h) {
        uint32_t fill = 0;
        return StoreBlankIn(store, SRectWH{AddSat(rect.left, layer->offsetX), AddSat(t, layer->offsetY), rect.width, h},
                            fill);
      };
      const bool blank = blankAt(top, height);
      // Painted bands that take the background go one tile row at a time.
      while (top + height < rect.top + rect.height && !(withBackground && !blank)) {
        const int32_t more = static_cast<int32_t>(std::min<int64_t>(tileRows, int64_t{rect.top} + rect.height - top - height));
        if (blankAt(top + height, more) != blank) break;
        height += more;
      }
      const SRectWH band{rect.left, top, rect.width, height};
      if (withBackground) FillBackground(display, band, settings.showCanvasColor, settings.paperColor);
      if (!blank) {
        // The layer is blended over what the band holds: pages still holding a mapped fill
        // become the display's own by a write first, rather than being read and then copied.
        OwnRowsForWriting(display, band);
        draw(top, height);
        changed = true;
      } else {
        if (withBackground) {
          // The rows below are not filled yet: the page table is read for this band alone.
          known = KnownPagesOf(display, band);
          knownRead = true;
          changed = false;
        } else if (!wholeRead) {
          known = KnownPagesOf(display, rect);
          anyKnown = AnyPageHoldsFill(display, rect, known);
          if (!anyKnown) known = PagePatterns(nullptr, 0);
          wholeRead = knownRead = true;
          changed = false;
        } else if (anyKnown && (!knownRead || changed)) {
          known = KnownPagesOf(display, band);
          knownRead = true;
          changed = false;
        }
        if (DrawLayerPassingKnownRows(*layer, display, band, known, draw, drawOne)) changed = true;
      }
      top += height;
    }
    // The pages are read again once a layer changed the display, or after a read of one band.
    if (changed || withBackground) knownRead = false;
  }
  fillWhole();  // no layer was drawn
  if (grid) DrawGridRect(display, rect, settings.grid, settings.showCanvasColor);
  return true;
}

void GridPixelOp(uint32_t* pixel, uint32_t colour, int32_t alpha) {
  const uint32_t a = *pixel >> 24;
  if (a == 0) {
    *pixel = 0xFFFFFFFFu;
  } else if (a < 255) {
    uint32_t out = 0xFFFFFFFFu;
    BlendColor(&out, *pixel, static_cast<int32_t>(a));
    *pixel = out;
  }
  BlendColor(pixel, colour, alpha);
}

bool DrawGridRect(TMTC& display, SRectWH rect, const SGridSettings& grid, bool showCanvasColor) {
  if (!grid.visible || !display.IsValid() || !display.ClipRect(rect)) return false;
  const int64_t stepX = std::max(grid.stepX, 1), stepY = std::max(grid.stepY, 1);
  const int32_t alpha = static_cast<int32_t>(grid.colour >> 24);
  const PixelOp op = showCanvasColor ? PixelOp{BlendColor} : PixelOp{GridPixelOp};
  const int64_t left = rect.left, top = rect.top;
  const int64_t right = left + rect.width, bottom = top + rect.height;
  for (int64_t x = FirstMultiple(left, stepX); x < right; x += stepX)
    DrawLineOp(display, static_cast<int32_t>(x), rect.top, alpha, static_cast<int32_t>(x),
               static_cast<int32_t>(bottom - 1), alpha, grid.colour, op);
  for (int64_t y = FirstMultiple(top, stepY); y < bottom; y += stepY)
    DrawLineOp(display, rect.left, static_cast<int32_t>(y), alpha, static_cast<int32_t>(right - 1),
               static_cast<int32_t>(y), alpha, grid.colour, op);
  return true;
}

// ---- The view ----

float SViewGeometry::Zoom() const {
  if (zoomDenominator == 0) return 1.0f;
  return static_cast<float>(zoomNumerator) / static_cast<float>(zoomDenominator);
}

bool IsWholeZoomView(int32_t canvasWidth, int32_t canvasHeight, int32_t numerator, int32_t denominator) {
  if (denominator <= 0 || numerator <= 0) return false;
  if (numerator % denominator != 0) return false;
  const int64_t side = std::max(canvasWidth, canvasHeight);
  return side * numerator / 32768 < denominator;
}

SFlattenBackground ViewBackground(bool showCanvasColor, bool pattern, int32_t originX, int32_t originY) {
  SFlattenBackground bg;
  if (showCanvasColor) return bg;
  if (pattern) {
    bg.kind = SFlattenBackground::kChecker;
    bg.evenColour = kCheckerEvenColour;
    bg.oddColour = kCheckerOddColour;
    bg.cellWidth = kCheckerCell;
    bg.cellHeight = kCheckerCell;
    bg.originX = originX;
    bg.originY = originY;
  } else {
    bg.kind = SFlattenBackground::kColor;
    bg.colour = 0xFFFFFFu;
  }
  return bg;
}

void FlattenPixelForView(uint32_t* pixel, int32_t x, int32_t y, bool pattern) {
  if ((*pixel >> 24) == 255u) return;
  FlattenPixel(pixel, x, y, ViewBackground(false, pattern));
}

bool FillBackgroundPattern(TMTC& image, TRect bounds, const TPoint& anchor, bool showCanvasColor, bool pattern) {
  if (showCanvasColor) return false;
  if (pattern) {
    const TRect origin{anchor.x, anchor.y, anchor.x, anchor.y};
    return FlattenOnChecker(image, bounds, origin, SSize{kCheckerCell, kCheckerCell}, kCheckerEvenColour,
                            kCheckerOddColour);
  }
  return FlattenOnColor(image, bounds, 0xFFFFFFu);
}

bool PaintDirect(Surface& window, const TMTC& display, SRectWH rect, const SViewGeometry& view) {
  if (view.zoomDenominator <= 0 || view.zoomNumerator <= 0 || view.zoomNumerator % view.zoomDenominator != 0)
    return false;
  if (!display.IsValid() || !display.ClipRect(rect)) return false;
  const int64_t f = view.zoomNumerator / view.zoomDenominator;
  const PixelBlockView block = BlockViewOf(display);
  if (f == 1)
    return window.Blit(Clamp32(int64_t{rect.left} + view.scrollX - view.offsetX),
                       Clamp32(int64_t{rect.top} + view.scrollY - view.offsetY), rect.width, rect.height, block,
                       rect.left, rect.top);
  const int64_t x = int64_t{view.scrollX} + f * rect.left - f * view.offsetX;
  const int64_t y = int64_t{view.scrollY} + f * rect.top - f * view.offsetY;
  return window.StretchBlit(Clamp32(x), Clamp32(y), Clamp32(f * rect.width), Clamp32(f * rect.height), block,
                            rect.left, rect.top, rect.width, rect.height);
}

bool StretchExactFrom(TMTC& dest, const TMTC& source, const SRectWH& destRect, SRectWH sourceRect) {
  if (!dest.IsValid() || !source.IsValid() || destRect.width <= 0 || destRect.height <= 0) return false;
  // The source rect must lie inside the source as given: clipping it would change the scale.
  SRectWH clipped = sourceRect;
  if (!source.ClipRect(clipped) || clipped.left != sourceRect.left || clipped.top != sourceRect.top ||
      clipped.width != sourceRect.width || clipped.height != sourceRect.height)
    return false;
  const int64_t dl = destRect.left, dt = destRect.top, dw = destRect.width, dh = destRect.height;
  const int64_t x0 = std::max<int64_t>(dl, 0), x1 = std::min<int64_t>(dl + dw, dest.Width());
  const int64_t y0 = std::max<int64_t>(dt, 0), y1 = std::min<int64_t>(dt + dh, dest.Height());
  if (x0 >= x1 || y0 >= y1) return false;
  std::vector<int32_t> columns(static_cast<size_t>(x1 - x0));
  for (int64_t x = x0; x < x1; ++x)
    columns[static_cast<size_t>(x - x0)] =
        static_cast<int32_t>(sourceRect.left + (x - dl) * sourceRect.width / dw);
  int64_t lastRow = -1;
  const uint32_t* lastWritten = nullptr;
  for (int64_t y = y0; y < y1; ++y) {
    const int64_t sy = sourceRect.top + (y - dt) * sourceRect.height / dh;
    uint32_t* d = dest.Pixel(static_cast<int32_t>(x0), static_cast<int32_t>(y));
    if (sy == lastRow && lastWritten != nullptr) {
      std::copy_n(lastWritten, x1 - x0, d);  // a replicated row
      continue;
    }
    const uint32_t* s = source.Pixel(0, static_cast<int32_t>(sy));
    for (size_t i = 0; i < columns.size(); ++i) d[i] = s[columns[i]];
    lastRow = sy;
    lastWritten = d;
  }
  return true;
}

bool StretchToWindow(Surface* window, TMTC& dest, SRectWH canvasRect, const TMTC& display,
                     const SViewGeometry& view, bool showCanvasColor, bool pattern, SRectWH* outRect) {
  if (view.zoomDenominator <= 0 || view.zoomNumerator <= 0) return false;
  if (!display.IsValid() || !dest.IsValid() || !display.ClipRect(canvasRect)) return false;
  const int64_t z = FixDiv(view.zoomNumerator, view.zoomDenominator);
  const int64_t X0 = int64_t{view.scrollX} - z * view.offsetX / 65536;
  const int64_t Y0 = int64_t{view.scrollY} - z * view.offsetY / 65536;
  const int64_t left = X0 + z * canvasRect.left / 65536, top = Y0 + z * canvasRect.top / 65536;
  const int64_t width = (z * canvasRect.width) >> 16, height = (z * canvasRect.height) >> 16;
  if (width <= 0 || height <= 0) return false;
  // Window positions beyond 32 bits cannot show anything: the client size is an int32.
  if (left >= dest.Width() || top >= dest.Height() || left + width <= 0 || top + height <= 0) return false;
  const SRectWH destRect{Clamp32(left), Clamp32(top), Clamp32(width), Clamp32(height)};
  if (left != destRect.left || top != destRect.top || width != destRect.width || height != destRect.height)
    return false;
  if (!StretchExactFrom(dest, display, destRect, canvasRect)) return false;
  const int64_t canvasRight = X0 + z * display.Width() / 65536, canvasBottom = Y0 + z * display.Height() / 65536;
  TRect flatten{Clamp32(std::max(left, X0)), Clamp32(std::max(top, Y0)),
                Clamp32(std::min(left + width, canvasRight)), Clamp32(std::min(top + height, canvasBottom))};
  FillBackgroundPattern(dest, flatten, TPoint{Clamp32(X0), Clamp32(Y0)}, showCanvasColor, pattern);
  if (outRect != nullptr) *outRect = destRect;
  if (window != nullptr) {
    SRectWH shown = destRect;
    if (dest.ClipRect(shown))
      window->Blit(shown.left, shown.top, shown.width, shown.height, BlockViewOf(dest), shown.left, shown.top);
  }
  return true;
}

SRectWH RotatedPaintSquare(const SRectWH& canvasRect, const SViewGeometry& view, const TPoint& viewCentre) {
  if (canvasRect.width <= 0 || canvasRect.height <= 0) return SRectWH{0, 0, 0, 0};
  const double z = view.Zoom();
  const double side = std::max(canvasRect.width, canvasRect.height);
  const int64_t r = static_cast<int64_t>(std::trunc(side * z * std::sqrt(2.0) / 2.0)) + 1;
  const double centreX = canvasRect.left + canvasRect.width / 2.0;
  const double centreY = canvasRect.top + canvasRect.height / 2.0;
  const double dx = (centreX - viewCentre.x) * z, dy = (centreY - viewCentre.y) * z;
  const double c = view.cosine, n = view.sine;
  const int64_t wx =
      static_cast<int64_t>(std::clamp(std::trunc(c * dx + n * dy), -4e18, 4e18)) + view.clientWidth / 2;
  const int64_t wy =
      static_cast<int64_t>(std::clamp(std::trunc(-n * dx + c * dy), -4e18, 4e18)) + view.clientHeight / 2;
  return SRectWH{Clamp32(wx - r), Clamp32(wy - r), Clamp32(2 * r), Clamp32(2 * r)};
}

namespace {

// The nearest loop; finish(pixel, x, y) runs on every pixel taken from the buffer.
template <class Finish>
void NearestRows(TMTC& dest, const TMTC& display, const SRectWH& rect, const TPoint& centre, int64_t cs,
                 int64_t sn, uint32_t outside, Finish finish) {
  const int64_t wd2 = dest.Width() / 2, hd2 = dest.Height() / 2;
  const int64_t limitX = int64_t{display.Width()} << 16, limitY = int64_t{display.Height()} << 16;
  const int64_t cx = int64_t{centre.x} * 65536, cy = int64_t{centre.y} * 65536;
  const int64_t a0 = rect.left - wd2;
  const SDibView& src = display.View();
  for (int32_t y = rect.top; y < rect.top + rect.height; ++y) {
    const int64_t b = y - hd2;
    int64_t fx = cx + a0 * cs - b * sn;
    int64_t fy = cy + a0 * sn + b * cs;
    uint32_t* d = dest.Pixel(0, y);
    for (int32_t x = rect.left; x < rect.left + rect.width; ++x, fx += cs, fy += sn) {
      if (static_cast<uint64_t>(fx) < static_cast<uint64_t>(limitX) &&
          static_cast<uint64_t>(fy) < static_cast<uint64_t>(limitY)) {
        d[x] = *PixelAddr32(src, static_cast<int32_t>(fx >> 16), static_cast<int32_t>(fy >> 16));
        finish(d + x, x, y);
      } else {
        d[x] = outside;
      }
    }
  }
}

}  // namespace

bool RenderRotatedNearest(TMTC& dest, const TMTC& display, SRectWH destRect, const TPoint& viewCentre,
                          const SViewGeometry& view, bool showCanvasColor, bool pattern, uint32_t outsideColour) {
  if (!dest.IsValid() || !display.IsValid() || !dest.ClipRect(destRect)) return false;
  const float s = 1.0f / view.Zoom();
  const int64_t cs = SingleToFix(view.cosine * s);
  const int64_t sn = SingleToFix(view.sine * s);
  if (showCanvasColor) {
    NearestRows(dest, display, destRect, viewCentre, cs, sn, outsideColour, [](uint32_t*, int32_t, int32_t) {});
  } else if (pattern) {
    NearestRows(dest, display, destRect, viewCentre, cs, sn, outsideColour,
                [](uint32_t* p, int32_t x, int32_t y) {
                  if ((*p >> 24) != 255u) FlattenPixelForView(p, x, y, true);
                });
  } else {
    NearestRows(dest, display, destRect, viewCentre, cs, sn, outsideColour,
                [](uint32_t* p, int32_t x, int32_t y) {
                  if ((*p >> 24) != 255u) FlattenPixelForView(p, x, y, false);
                });
  }
  return true;
}

namespace {

// A picture the size of another whose every pixel is one value: one row, which every entry of
// the row table points at. Read in place of pages known to hold that value, it gives a reader
// the same bytes without bringing those pages in.
class TUniformPicture final : public TMTC {
 public:
  TUniformPicture() {
    ownsBlock_ = false;
    ownsRows_ = false;
  }
  ~TUniformPicture() override { TUniformPicture::FreeImage(); }

  bool Make(int32_t width, int32_t height, uint32_t value) {
    FreeImage();
    try {
      row_.assign(static_cast<size_t>(width), value);
      rows_.assign(static_cast<size_t>(height), 0);
    } catch (const std::bad_alloc&) {
      return false;
    }
    view_ = SDibView{width, height, reinterpret_cast<uint8_t*>(row_.data()), rows_.data()};
    value_ = value;
    return true;
  }
  void FreeImage() override { view_ = SDibView{0, 0, nullptr, nullptr}; }
  bool Resize(int32_t /*width*/, int32_t /*height*/) override { return false; }
  int32_t GetImageSize() const override { return Width() * 4; }
  int32_t GetRowStep() const override { return 0; }
  uint32_t Value() const { return value_; }

 private:
  std::vector<uint32_t> row_;
  std::vector<int32_t> rows_;
  uint32_t value_ = 0;
};

// Where the smooth resampler reads the source for a rectangle of the view: the canvas box
// [left, right) x [top, bottom) that holds every source area of its pixels, widened by two
// pixels against rounding. False when the positions could wrap in the resampler's 32-bit 16.16
// arithmetic (then nothing can be said of them).
// Whether any page under [p, p + n) is known to hold a pattern.
bool AnyKnown(const PagePatterns& known, const uint8_t* p, size_t n) {
  const size_t page = SystemPageSize();
  uint32_t value = 0;
  for (uintptr_t a = reinterpret_cast<uintptr_t>(p) / page * page; a < reinterpret_cast<uintptr_t>(p) + n; a += page)
    if (known.PatternAt(reinterpret_cast<const uint8_t*>(std::max(a, reinterpret_cast<uintptr_t>(p))), value))
      return true;
  return false;
}

// Copies [p, p + n) to out, the parts on pages known to hold a pattern written from it.
void CopyKnowingPages(const PagePatterns& known, const uint8_t* p, size_t n, uint8_t* out) {
  const size_t page = SystemPageSize();
  size_t done = 0;
  while (done < n) {
    const uintptr_t at = reinterpret_cast<uintptr_t>(p + done);
    const size_t count = std::min(n - done, page - at % page);
    uint32_t value = 0;
    if (known.PatternAt(p + done, value)) {
      // The pattern's byte i is at address i mod 4, as the fill wrote it.
      for (size_t i = 0; i < count; ++i) out[done + i] = static_cast<uint8_t>(value >> (8 * ((at + i) & 3)));
    } else {
      std::memcpy(out + done, p + done, count);
    }
    done += count;
  }
}

// The display buffer seen through a row table of its own: each row is the buffer's row, or a row
// of one value standing for a row whose part a reader is about to read lies on pages known to
// hold that value. The reader gets the same bytes without bringing those pages in. The rows of
// values lie in a block of their own within 32-bit offsets of the buffer; when the system puts
// it farther, the picture is not made and the buffer is read.
class TRowPatchedPicture final : public TMTC {
 public:
  TRowPatchedPicture() {
    ownsBlock_ = false;
    ownsRows_ = false;
  }
  ~TRowPatchedPicture() override {
    TRowPatchedPicture::FreeImage();
    FreePageBlock(values_);
  }

  bool Make(const TMTC& display) {
    const int32_t w = display.Width(), h = display.Height();
    const int64_t rowBytes = int64_t{4} * w;
    const int64_t bytes = rowBytes * kValues + kScratch;
    // Every offset a reader forms (a row's offset plus 4 x) stays within 32 bits.
    const auto near = [&] {
      const int64_t distance = values_ - display.Bits();
      return distance - rowBytes >= INT32_MIN && distance + bytes + rowBytes <= INT32_MAX;
    };
    // Past the buffer's end, else before its start (the system may not follow the hint).
    const uint8_t* hints[2] = {display.Bits() + int64_t{display.GetImageSize()},
                               display.Bits() - std::min<int64_t>(bytes + (int64_t{4} << 20),
                                                                  reinterpret_cast<intptr_t>(display.Bits()))};
    for (const uint8_t* hint : hints) {
      values_ = AllocPageBlockNear(hint, bytes);
      if (values_ == nullptr) return false;
      if (near()) break;
      FreePageBlock(values_);
      values_ = nullptr;
    }
    if (values_ == nullptr) return false;
    scratch_ = values_ + rowBytes * kValues;
    try {
      rows_.assign(display.RowOffsets(), display.RowOffsets() + h);
    } catch (const std::bad_alloc&) {
      return false;
    }
    view_ = SDibView{w, h, display.Bits(), rows_.data()};
    step_ = display.GetRowStep();
    size_ = display.GetImageSize();
    return true;
  }
  // The offset of a row of the value; false when no slot is left.
  bool ValueRow(uint32_t value, int32_t& offset) {
    for (int32_t i = 0; i < used_; ++i)
      if (slots_[i] == value) {
        offset = RowOffset(i);
        return true;
      }
    if (used_ == kValues) return false;
    uint32_t* row = reinterpret_cast<uint32_t*>(values_ + int64_t{4} * Width() * used_);
    std::fill_n(row, Width(), value);
    slots_[used_] = value;
    offset = RowOffset(used_++);
    return true;
  }
  int32_t* Rows() { return rows_.data(); }
  // Room for the bytes of one part of a row, pixels l .. l + n - 1, for one rendering: the
  // offset of a row that reads them there, and where to write them; -1 when no room is left.
  bool PartRow(int64_t l, int64_t n, uint8_t*& at, int32_t& offset) {
    if (scratchUsed_ + 4 * n > kScratch) return false;
    at = scratch_ + scratchUsed_;
    scratchUsed_ += (4 * n + 63) / 64 * 64;
    offset = static_cast<int32_t>((at - view_.bits) - 4 * l);
    return true;
  }
  void ClearParts() { scratchUsed_ = 0; }

  void FreeImage() override { view_ = SDibView{0, 0, nullptr, nullptr}; }
  bool Resize(int32_t /*width*/, int32_t /*height*/) override { return false; }
  int32_t GetImageSize() const override { return size_; }
  int32_t GetRowStep() const override { return step_; }

 private:
  static constexpr int32_t kValues = 4;
  static constexpr int64_t kScratch = int64_t{32} << 20;
  int32_t RowOffset(int32_t slot) const { return static_cast<int32_t>((values_ - view_.bits) + int64_t{4} * Width() * slot); }

  uint8_t* values_ = nullptr;
  uint8_t* scratch_ = nullptr;
  int64_t scratchUsed_ = 0;
  std::vector<int32_t> rows_;
  uint32_t slots_[kValues] = {};
  int32_t used_ = 0;
  int32_t step_ = 0;
  int32_t size_ = 0;
};

struct SSourceBox {
  int64_t left, top, right, bottom;
};
bool SmoothSourceBox(const SRectWH& destRect, int32_t destWidth, int32_t destHeight, const TPoint& centre,
                     const SViewGeometry& view, SSourceBox& box) {
  const double g = 1.0 / static_cast<double>(view.Zoom());
  const double c = std::cos(static_cast<double>(view.angle));
  const double s = std::sin(static_cast<double>(view.angle));
  double minX = 0, maxX = 0, minY = 0, maxY = 0;
  for (int32_t i = 0; i < 4; ++i) {
    const int64_t x = (i & 1) != 0 ? int64_t{destRect.left} + destRect.width - 1 : destRect.left;
    const int64_t y = (i & 2) != 0 ? int64_t{destRect.top} + destRect.height - 1 : destRect.top;
    const double u = (static_cast<double>(x) + 0.5 - static_cast<double>(destWidth) / 2.0) * g;
    const double v = (static_cast<double>(y) + 0.5 - static_cast<double>(destHeight) / 2.0) * g;
    const double sx = static_cast<double>(centre.x) - g / 2.0 + u * c - v * s;
    const double sy = static_cast<double>(centre.y) - g / 2.0 + u * s + v * c;
    minX = i == 0 ? sx : std::min(minX, sx);
    maxX = i == 0 ? sx : std::max(maxX, sx);
    minY = i == 0 ? sy : std::min(minY, sy);
    maxY = i == 0 ? sy : std::max(maxY, sy);
  }
  // Well inside the range where 16.16 positions cannot wrap.
  constexpr double kSafe = 32000.0;
  if (!(minX > -kSafe && minY > -kSafe && maxX + g < kSafe && maxY + g < kSafe)) return false;
  box = SSourceBox{static_cast<int64_t>(std::floor(minX)) - 2, static_cast<int64_t>(std::floor(minY)) - 2,
                   static_cast<int64_t>(std::ceil(maxX + g)) + 2, static_cast<int64_t>(std::ceil(maxY + g)) + 2};
  return true;
}

}  // namespace

bool RenderRotatedSmooth(TMTC& dest, TMTC& display, CScaleImageTMTC& scaler, SRectWH destRect,
                         const TPoint& viewCentre, const SViewGeometry& view, bool showCanvasColor, bool pattern,
                         uint32_t outsideColour) {
  if (!dest.IsValid() || !display.IsValid()) return false;
  const SFlattenBackground bg = ViewBackground(showCanvasColor, pattern);
  // Set once what is known of the buffer's pages: a rectangle read from the buffer reads rows of
  // values for the rows of its source area on pages known to hold one, and the pages of the other
  // rows that are still the fill's (the edges of what was written) become the buffer's own first,
  // each a page rather than the run of shared pages a first read maps around it.
  const PagePatterns* knownPages = nullptr;
  // Without such a picture, only an update of a part of the view (a freshly composed rectangle)
  // makes the pages it reads the buffer's own.
  const bool own = int64_t{destRect.width} * destRect.height < int64_t{dest.Width()} * dest.Height() / 4;
  std::unique_ptr<TRowPatchedPicture> patched;
  bool patchedTried = false;
  const auto render = [&](TMTC& source, const SRectWH& rect) {
    SSourceBox box{};
    if (&source != &display || knownPages == nullptr ||
        !SmoothSourceBox(rect, dest.Width(), dest.Height(), viewCentre, view, box))
      return ScaleRotateInto(dest, source, scaler, viewCentre, rect, view.angle, view.Zoom(), outsideColour, &bg);
    const int64_t l = std::max<int64_t>(box.left, 0), r = std::min<int64_t>(box.right, display.Width());
    const int64_t t = std::max<int64_t>(box.top, 0), b = std::min<int64_t>(box.bottom, display.Height());
    if (l >= r || t >= b)
      return ScaleRotateInto(dest, source, scaler, viewCentre, rect, view.angle, view.Zoom(), outsideColour, &bg);
    if (!patchedTried) {
      patchedTried = true;
      patched = std::make_unique<TRowPatchedPicture>();
      if (!patched->Make(display)) patched.reset();
    }
    const size_t bytes = static_cast<size_t>(r - l) * 4;
    std::vector<int32_t> changed;
    PageWriteAhead ahead(display.Bits(), static_cast<size_t>(display.GetImageSize()));
    for (int64_t y = t; y < b; ++y) {
      const auto* p = reinterpret_cast<const uint8_t*>(display.Pixel(static_cast<int32_t>(l), static_cast<int32_t>(y)));
      uint32_t value = 0;
      if (patched != nullptr && knownPages->PatternAt(p, value) && knownPages->Hold(p, bytes, value)) {
        int32_t offset = 0;
        if (patched->ValueRow(value, offset)) {
          patched->Rows()[y] = offset;
          changed.push_back(static_cast<int32_t>(y));
          continue;
        }
      }
      // A row partly on known pages: its part is put together from the patterns and the written
      // pages (no known page read).
      uint8_t* part = nullptr;
      if (patched != nullptr && AnyKnown(*knownPages, p, bytes)) {
        int32_t offset = 0;
        if (patched->PartRow(l, r - l, part, offset)) {
          CopyKnowingPages(*knownPages, p, bytes, part);
          patched->Rows()[y] = offset;
          changed.push_back(static_cast<int32_t>(y));
          continue;
        }
      }
      if (patched != nullptr || own) ahead.Span(const_cast<uint8_t*>(p), bytes);
    }
    if (changed.empty())
      return ScaleRotateInto(dest, display, scaler, viewCentre, rect, view.angle, view.Zoom(), outsideColour, &bg);
    const bool ok =
        ScaleRotateInto(dest, *patched, scaler, viewCentre, rect, view.angle, view.Zoom(), outsideColour, &bg);
    for (const int32_t y : changed) patched->Rows()[y] = display.RowOffsets()[y];
    patched->ClearParts();
    return ok;
  };
  // A large canvas seen whole (a fit zoom) would have every page of the display buffer read,
  // also those that still hold the fill a blank canvas was composed with. The view goes in
  // squares of kSquare pixels: a square whose source areas lie on pages known to hold one value
  // reads a one-row picture of that value instead, the others read the buffer. Every pixel's
  // area and arithmetic are the same either way; only where its source bytes come from differs.
  constexpr int32_t kSquare = 64;
  SRectWH clipped = destRect;
  const float zoom = view.Zoom();
  SSourceBox whole{};
  if (!dest.ClipRect(clipped) || !std::isfinite(zoom) || zoom <= 0.0f ||
      !SmoothSourceBox(clipped, dest.Width(), dest.Height(), viewCentre, view, whole))
    return render(display, destRect);
  const int64_t width = display.Width(), height = display.Height();
  const int64_t top = std::clamp<int64_t>(whole.top, 0, height), bottom = std::clamp<int64_t>(whole.bottom, 0, height);
  if (top >= bottom) return render(display, destRect);
  const PagePatterns known =
      KnownPagesOf(display, SRectWH{0, static_cast<int32_t>(top), static_cast<int32_t>(width),
                                    static_cast<int32_t>(bottom - top)});
  if (!known.Any()) return render(display, destRect);
  knownPages = &known;

  std::vector<std::unique_ptr<TUniformPicture>> uniforms;
  // What a rectangle of the view reads: kAny (nothing), kBuffer, kMixed (the buffer, though some
  // of its source rows are known) or the index of a uniform picture.
  constexpr int32_t kAny = -3, kMixed = -2, kBuffer = -1;
  const auto uniform = [&](uint32_t value) -> int32_t {
    for (size_t i = 0; i < uniforms.size(); ++i)
      if (uniforms[i]->Value() == value) return static_cast<int32_t>(i);
    auto picture = std::make_unique<TUniformPicture>();
    if (!picture->Make(display.Width(), display.Height(), value)) return kBuffer;
    uniforms.push_back(std::move(picture));
    return static_cast<int32_t>(uniforms.size() - 1);
  };
  const auto classify = [&](const SRectWH& part) -> int32_t {
    SSourceBox box{};
    if (!SmoothSourceBox(part, dest.Width(), dest.Height(), viewCentre, view, box)) return kBuffer;
    const int64_t l = std::max<int64_t>(box.left, 0), r = std::min<int64_t>(box.right, width);
    const int64_t t = std::max<int64_t>(box.top, 0), b = std::min<int64_t>(box.bottom, height);
    if (l >= r || t >= b) return kAny;
    const size_t bytes = static_cast<size_t>(r - l) * 4;
    bool some = false, all = true, first = true;
    uint32_t value = 0;
    for (int64_t y = t; y < b; ++y) {
      const auto* p =
          reinterpret_cast<const uint8_t*>(display.Pixel(static_cast<int32_t>(l), static_cast<int32_t>(y)));
      uint32_t rowValue = 0;
      const bool held = known.PatternAt(p, rowValue) && known.Hold(p, bytes, rowValue);
      some = some || held;
      all = all && held && (first || rowValue == value);
      if (first && held) value = rowValue;
      first = false;
      if (some && !all) return kMixed;
    }
    if (!all) return kBuffer;
    return uniform(value);
  };
  bool ok = true;
  // Renders rows [top, top + rows) of the view from left to right, the rectangles of one kind
  // together (kAny joins either side); a rectangle of mixed rows is taken again row by row.
  const auto renderRows = [&](int32_t top, int32_t rows) {
    const int32_t right = clipped.left + clipped.width;
    int32_t runLeft = clipped.left, runKind = kAny;
    const auto flush = [&](int32_t end) {
      if (end <= runLeft) return;
      TMTC& source = runKind >= 0 ? static_cast<TMTC&>(*uniforms[static_cast<size_t>(runKind)]) : display;
      ok = render(source, SRectWH{runLeft, top, end - runLeft, rows}) && ok;
    };
    for (int32_t x = clipped.left; x < right; x += kSquare) {
      const int32_t w = std::min(kSquare, right - x);
      int32_t kind = classify(SRectWH{x, top, w, rows});
      if (kind == kMixed && rows > 1) {
        flush(x);
        for (int32_t y = top; y < top + rows; ++y) {
          const SRectWH one{x, y, w, 1};
          const int32_t k = classify(one);
          TMTC& source = k >= 0 ? static_cast<TMTC&>(*uniforms[static_cast<size_t>(k)]) : display;
          ok = render(source, one) && ok;
        }
        runLeft = x + w;
        runKind = kAny;
        continue;
      }
      if (kind == kMixed) kind = kBuffer;
      if (kind == kAny || kind == runKind) continue;
      if (runKind == kAny) {
        runKind = kind;
        continue;
      }
      flush(x);
      runLeft = x;
      runKind = kind;
    }
    flush(right);
  };
  for (int32_t y = clipped.top; y < clipped.top + clipped.height; y += kSquare)
    renderRows(y, std::min(kSquare, clipped.top + clipped.height - y));
  // The resampler is left bound to the display buffer, as one whole rendering leaves it.
  scaler.SetImages(&display, &dest);
  return ok;
}

SRectWH ViewSourceRect(const SRectWH& destRect, int32_t destWidth, int32_t destHeight, const TPoint& centre,
                       const SViewGeometry& view, int32_t canvasWidth, int32_t canvasHeight) {
  const SRectWH all{0, 0, canvasWidth, canvasHeight};
  const double zoom = static_cast<double>(view.Zoom());
  if (destRect.width <= 0 || destRect.height <= 0 || !(zoom > 0.0) || !std::isfinite(zoom)) return all;
  const double s = 1.0 / zoom;
  const double c = std::cos(static_cast<double>(view.angle)), n = std::sin(static_cast<double>(view.angle));
  double minX = 0, maxX = 0, minY = 0, maxY = 0;
  for (int32_t i = 0; i < 4; ++i) {
    const double x = static_cast<double>((i & 1) != 0 ? int64_t{destRect.left} + destRect.width : destRect.left);
    const double y = static_cast<double>((i & 2) != 0 ? int64_t{destRect.top} + destRect.height : destRect.top);
    const double a = (x - static_cast<double>(destWidth / 2)) * s, b = (y - static_cast<double>(destHeight / 2)) * s;
    const double px = centre.x + a * c - b * n, py = centre.y + a * n + b * c;
    minX = i == 0 ? px : std::min(minX, px);
    maxX = i == 0 ? px : std::max(maxX, px);
    minY = i == 0 ? py : std::min(minY, py);
    maxY = i == 0 ? py : std::max(maxY, py);
  }
  // The smooth resampler's areas reach a source step past a pixel's position; the 16.16 steps
  // drift by a fraction of a pixel over a row.
  const double margin = std::ceil(s) + 4.0;
  if (!std::isfinite(minX) || !std::isfinite(maxX) || !std::isfinite(minY) || !std::isfinite(maxY)) return all;
  const auto place = [](double v, int32_t limit) {
    return static_cast<int32_t>(std::clamp(v, 0.0, static_cast<double>(limit)));
  };
  const int32_t left = place(std::floor(minX - margin), canvasWidth), right = place(std::ceil(maxX + margin), canvasWidth);
  const int32_t top = place(std::floor(minY - margin), canvasHeight), bottom = place(std::ceil(maxY + margin), canvasHeight);
  if (left >= right || top >= bottom) return SRectWH{0, 0, 0, 0};
  return SRectWH{left, top, right - left, bottom - top};
}

// ---- Thumbnails and the navigator ----

SRectWH ScaledThumbnailRect(const SRectWH& canvasRect, int32_t imageWidth, int32_t imageHeight,
                            int32_t canvasWidth, int32_t canvasHeight) {
  if (imageWidth <= 0 || imageHeight <= 0 || canvasWidth <= 0 || canvasHeight <= 0) return SRectWH{0, 0, 0, 0};
  const float fx = static_cast<float>(imageWidth) / static_cast<float>(canvasWidth);
  const float fy = static_cast<float>(imageHeight) / static_cast<float>(canvasHeight);
  auto trunc32 = [](float v) { return Clamp32(static_cast<int64_t>(std::clamp(std::trunc(v), -4e18f, 4e18f))); };
  // The far edge is scaled on its own: a width scaled apart from its left edge can end a pixel
  // short of the part the changed rectangle reaches.
  const int32_t left = trunc32(static_cast<float>(canvasRect.left) * fx);
  const int32_t top = trunc32(static_cast<float>(canvasRect.top) * fy);
  const int32_t right = AddSat(trunc32(static_cast<float>(int64_t{canvasRect.left} + canvasRect.width) * fx), 1);
  const int32_t bottom = AddSat(trunc32(static_cast<float>(int64_t{canvasRect.top} + canvasRect.height) * fy), 1);
  return SRectWH{left, top, Clamp32(int64_t{right} - left), Clamp32(int64_t{bottom} - top)};
}

bool DrawLayerThumbnailRect(CLayerData& layer, const SRectWH& thumbnailRect) {
  TMTC* thumbnail = layer.Thumbnail();
  const CBlockVMTC* store = layer.Store();
  if (thumbnail == nullptr || store == nullptr || !thumbnail->IsValid()) return false;
  return DrawBlockScaledTo(*store, *thumbnail, thumbnailRect.left, thumbnailRect.top, thumbnailRect.width,
                           thumbnailRect.height, layer.offsetX, layer.offsetY, layer.canvasWidth,
                           layer.canvasHeight);
}

namespace {

// BoxScaleTo of the display into the navigator, passing over the pages of the display known to
// hold one fill: a box whose every row lies on pages holding the same pattern averages to that
// pattern (the sum of count equal bytes divided by count), so it is written without reading them.
// Reading them would map their shared pages (and a run around each); a navigator refreshed after
// a stroke across a blank canvas would read every page of the stroke's rectangle. Other boxes are
// summed as BoxScaleTo sums them.
bool NavigatorBoxScale(const TMTC& source, TMTC& dest, const SRectWH& rect) {
  if (!source.IsValid()) return false;
  TRect bounds{rect.left, rect.top, AddSat(rect.left, rect.width), AddSat(rect.top, rect.height)};
  if (!dest.ClipBounds(bounds)) return false;
  const int64_t sw = source.Width(), sh = source.Height();
  const int64_t dw = dest.Width(), dh = dest.Height();
  const int64_t hx = sw * 1024 / dw, hy = sh * 1024 / dh;
  const int64_t nx = sw / dw + 1, ny = sh / dh + 1;
  const int64_t count = nx * ny;
  // The source rows the boxes read, full width: what is known of their pages.
  const int64_t rowTop = std::min((hy * bounds.top) >> 10, sh - 1);
  const int64_t rowEnd = std::min(((hy * (bounds.bottom - 1)) >> 10) + ny, sh);
  const PagePatterns known =
      KnownPagesOf(source, SRectWH{0, static_cast<int32_t>(rowTop), static_cast<int32_t>(sw),
                                   static_cast<int32_t>(std::max<int64_t>(rowEnd - rowTop, 1))});
  const size_t page = SystemPageSize();
  const auto pixel = [&](int64_t x, int64_t y) {
    return reinterpret_cast<const uint8_t*>(PixelAddr32(source.View(), static_cast<int32_t>(x), static_cast<int32_t>(y)));
  };
  for (int32_t y = bounds.top; y < bounds.bottom; ++y) {
    const int64_t y0 = (hy * y) >> 10;
    uint8_t* d = reinterpret_cast<uint8_t*>(dest.Pixel(bounds.left, y));
    for (int32_t x = bounds.left; x < bounds.right; ++x, d += 4) {
      const int64_t x0 = (hx * x) >> 10;
      // The box's columns x0 .. x1 - 1 inside the picture.
      const int64_t x1 = std::min(x0 + nx, sw);
      uint64_t sum[4] = {0, 0, 0, 0};
      // Adds weight times the pixels x .. x + n - 1 of row py (they lie on one page, or are read).
      const auto addPart = [&](int64_t column, int64_t n, int64_t py, uint64_t weight) {
        const uint8_t* p = pixel(column, py);
        uint32_t value = 0;
        if (known.PatternAt(p, value) && known.Hold(p, static_cast<size_t>(4 * n), value)) {
          for (int k = 0; k < 4; ++k) sum[k] += weight * static_cast<uint64_t>(n) * ((value >> (8 * k)) & 0xFFu);
          return;
        }
        for (int64_t i = 0; i < n; ++i, p += 4)
          for (int k = 0; k < 4; ++k) sum[k] += weight * p[k];
      };
      for (int64_t j = 0; j < ny; ++j) {
        const int64_t py = std::min(y0 + j, sh - 1);
        // Columns past the far edge read its last pixel again.
        for (int64_t column = x0; column < x1;) {
          const uintptr_t at = reinterpret_cast<uintptr_t>(pixel(column, py));
          const int64_t toPage = std::max<int64_t>(static_cast<int64_t>((page - at % page) / 4), 1);
          const int64_t n = std::min(x1 - column, toPage);
          addPart(column, n, py, 1);
          column += n;
        }
        if (x0 + nx > x1) addPart(sw - 1, 1, py, static_cast<uint64_t>(x0 + nx - x1));
      }
      for (int k = 0; k < 4; ++k) d[k] = static_cast<uint8_t>(sum[k] / static_cast<uint64_t>(count));
    }
  }
  return true;
}

}  // namespace

SRectWH NavigatorSourceRect(const SRectWH& navigatorRect, int32_t navigatorWidth, int32_t navigatorHeight,
                            int32_t canvasWidth, int32_t canvasHeight) {
  if (navigatorWidth <= 0 || navigatorHeight <= 0 || canvasWidth <= 0 || canvasHeight <= 0) return SRectWH{0, 0, 0, 0};
  TRect bounds{navigatorRect.left, navigatorRect.top, AddSat(navigatorRect.left, navigatorRect.width),
               AddSat(navigatorRect.top, navigatorRect.height)};
  bounds.left = std::max(bounds.left, 0);
  bounds.top = std::max(bounds.top, 0);
  bounds.right = std::min(bounds.right, navigatorWidth);
  bounds.bottom = std::min(bounds.bottom, navigatorHeight);
  if (bounds.left >= bounds.right || bounds.top >= bounds.bottom) return SRectWH{0, 0, 0, 0};
  // As NavigatorBoxScale reads: the box of (x, y) starts at (hx*x >> 10, hy*y >> 10) and is
  // nx x ny pixels, clamped to the far edges.
  const int64_t sw = canvasWidth, sh = canvasHeight;
  const int64_t hx = sw * 1024 / navigatorWidth, hy = sh * 1024 / navigatorHeight;
  const int64_t nx = sw / navigatorWidth + 1, ny = sh / navigatorHeight + 1;
  const int64_t left = std::min((hx * bounds.left) >> 10, sw - 1);
  const int64_t top = std::min((hy * bounds.top) >> 10, sh - 1);
  const int64_t right = std::min(((hx * (bounds.right - 1)) >> 10) + nx, sw);
  const int64_t bottom = std::min(((hy * (bounds.bottom - 1)) >> 10) + ny, sh);
  return SRectWH{static_cast<int32_t>(left), static_cast<int32_t>(top), static_cast<int32_t>(std::max<int64_t>(right - left, 1)),
                 static_cast<int32_t>(std::max<int64_t>(bottom - top, 1))};
}

bool UpdateNavigatorRect(TMTC& navigator, const TMTC& display, const SRectWH& navigatorRect, bool showCanvasColor,
                         bool pattern) {
  if (!navigator.IsValid() || !display.IsValid()) return false;
  if (!NavigatorBoxScale(display, navigator, navigatorRect)) return false;
  TRect bounds{navigatorRect.left, navigatorRect.top, AddSat(navigatorRect.left, navigatorRect.width),
               AddSat(navigatorRect.top, navigatorRect.height)};
  FillBackgroundPattern(navigator, bounds, TPoint{0, 0}, showCanvasColor, pattern);
  return true;
}

}  // namespace tf
