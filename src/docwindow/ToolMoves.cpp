#include "docwindow/ToolMoves.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "program/AppProfile.h"
#include "docwindow/DrawWindow.h"
#include "docwindow/MainFormCore.h"
#include "docwindow/ToolShapes.h"
#include "docwindow/ToolWindow.h"
#include "document/LayerData.h"
#include "paint/ToolDefs.h"
#include "paper/ViewRender.h"
#include "platform/Host.h"
#include "platform/ResourceText.h"
#include "platform/Warning.h"
#include "raster/Drawing.h"

namespace tf {

namespace MoveTools {

namespace {

enum : uint8_t { kLayer = 0, kSelection = 1, kBoth = 2, kGradient = 3, kCrop = 4, kKeyLayer = 6, kKeySelection = 7,
                 kKeyBoth = 8 };

bool IsKeyMoveVariant(uint8_t v) { return v >= kKeyLayer && v <= kKeyBoth; }
bool IsCursorKey(int32_t key) { return key >= kKeyLeft && key <= kKeyDown; }

bool Variant(TDrawWindow& w, uint8_t& index) { return DragToolIndex(index, static_cast<uint8_t>(w.ToolMode())); }
bool MovesLayers(uint8_t v) { return v == kLayer || v == kBoth; }
bool MovesOutline(uint8_t v) { return v == kSelection || v == kBoth; }

TPoint Snap(TDrawWindow& w, const TPoint& p) { return ShapeTools::SnapToPixelGrid(w, p, false); }

SPointF CanvasF(TDrawWindow& w, const TPoint& client) {
  SPointF c{0, 0};
  w.ClientToCanvasF(static_cast<float>(client.x), static_cast<float>(client.y), c.x, c.y);
  return c;
}
// The canvas delta of a client drag from the press point.
TPoint CanvasDelta(TDrawWindow& w, const TPoint& point) {
  const SPointF a = CanvasF(w, w.PressPoint()), b = CanvasF(w, point);
  return {TruncToInt(b.x - a.x), TruncToInt(b.y - a.y)};
}

void InfoPane(TDrawWindow& w, int32_t kind, int32_t a, int32_t b) {
  if (ToolWindow* tool = w.Owner().Tool()) tool->UpdateInfoPane(kind, a, b);
}

// The layers a layer move previews: the active one, and with a folder its whole block.
void SaveOffsets(TDrawWindow& w) {
  TPaper& paper = w.Document();
  const int32_t active = paper.GetActiveLayerIndex();
  const int32_t count = std::max(1, paper.GetGroupSize(active));
  std::vector<TPoint>& list = w.OffsetList();
  list.clear();
  for (int32_t i = active; i < active + count && i < paper.GetLayerCount(); ++i) {
    const CLayerData* layer = paper.GetLayer(i);
    if (layer == nullptr) continue;
    list.push_back({i, 0});
    list.push_back({layer->offsetX, layer->offsetY});
  }
}

void PreviewLayers(TDrawWindow& w, const TPoint& d) {
  TPaper& paper = w.Document();
  const std::vector<TPoint>& list = w.OffsetList();
  for (size_t i = 0; i + 1 < list.size(); i += 2) {
    CLayerData* layer = paper.GetLayer(list[i].x);
    if (layer == nullptr) continue;
    layer->offsetX = list[i + 1].x - d.x;
    layer->offsetY = list[i + 1].y - d.y;
  }
}

void RestoreOffsets(TDrawWindow& w) { PreviewLayers(w, {0, 0}); }

// The visible canvas rectangle (clipped to the canvas).
SRectWH VisibleRect(TDrawWindow& w) {
  w.UpdateVisibleRect();
  SRectWH rect{};
  BoundsToRect(w.VisibleCanvasRect(), rect);
  TPaper& paper = w.Document();
  const int32_t right = std::min(rect.left + rect.width, paper.canvasWidth);
  const int32_t bottom = std::min(rect.top + rect.height, paper.canvasHeight);
  rect.left = std::max(rect.left, 0);
  rect.top = std::max(rect.top, 0);
  rect.width = std::max(0, right - rect.left);
  rect.height = std::max(0, bottom - rect.top);
  return rect;
}

bool MovedLayersBounds(TDrawWindow& w, const SRectWH& rect, TRect& bounds);
bool ComposesByParts(TPaper& paper, int32_t first);

// The backdrop of a layer move (the layers below the moved ones over the visible rectangle):
// built only when a visible layer lies below the moved one. Composed in the display buffer and
// copied, which leaves the display without the upper layers until the first step composes it
// whole; where the visible rectangle starts at the canvas origin and the picture composes by
// parts, composed straight into the cache instead.
void BuildLayerCache(TDrawWindow& w) {
  TDrawWindow::SLayerCache& cache = w.LayerCache();
  cache.layer = -1;
  TPaper& paper = w.Document();
  const int32_t active = paper.GetActiveLayerIndex();
  bool below = false;
  for (int32_t i = 0; i < active && !below; ++i) {
    const CLayerData* layer = paper.GetLayer(i);
    below = layer != nullptr && layer->visible != 0;
  }
  const SRectWH rect = VisibleRect(w);
  if (!below || rect.width <= 0 || rect.height <= 0) {
    cache.image.Resize(0, 0);
    return;
  }
  if (!cache.image.Resize(rect.width, rect.height) || !cache.image.IsValid()) return;
  if (rect.left == 0 && rect.top == 0 && !w.OffsetList().empty() && ComposesByParts(paper, active)) {
    // The backdrop composed straight into the cache (its pixels are the canvas's from the origin),
    // so the display keeps the whole picture with the moved layers where they are: the first
    // step of the drag composes again only where they drew and draw.
    SComposeSettings settings;
    settings.showCanvasColor = paper.showCanvasColor != 0;
    settings.paperColor = paper.paperColor;
    settings.modernEngine = paper.HasModernEngine();
    if (!ComposeRect(cache.image, paper.Layers(), settings, rect, false, SComposeRange{0, active, true})) return;
    cache.rect = rect;
    cache.layer = active;
    TRect shown{};
    cache.drew = MovedLayersBounds(w, rect, shown);
    cache.shown = shown;
    cache.shownValid = true;
    return;
  }
  if (!paper.ComposeLayerRange(rect, 0, active, true, false)) return;
  TPoint at{0, 0};
  SRectWH source = rect;
  if (!cache.image.CopyFrom(paper.DisplayRect(source), at, source)) return;
  cache.rect = rect;
  cache.layer = active;
  cache.shownValid = false;
}

// One content rectangle of a moved layer where it draws now (canvas, clipped): key names the layer
// and the rectangle, which keep their place in the lists while the drag lasts.
struct SMovedRect {
  size_t key = 0;
  TRect rect{};
};

// The content rectangles of the moved layers at their offsets now, clipped to rect; the empty
// ones left out.
void MovedLayersRects(TDrawWindow& w, const SRectWH& rect, std::vector<SMovedRect>& rects) {
  rects.clear();
  TPaper& paper = w.Document();
  const std::vector<TPoint>& list = w.OffsetList();
  const TRect clip{rect.left, rect.top, rect.left + rect.width, rect.top + rect.height};
  for (size_t i = 0; i + 1 < list.size(); i += 2) {
    const CLayerData* layer = paper.GetLayer(list[i].x);
    if (layer == nullptr || layer->Store() == nullptr) continue;
    const SRegionList& content = layer->Store()->ContentRects();
    for (int32_t k = 0; k < content.count; ++k) {
      const TRect& c = content.rects[k];
      const auto place = [](int64_t v, int64_t lo, int64_t hi) { return static_cast<int32_t>(std::clamp(v, lo, hi)); };
      const TRect r{place(int64_t{c.left} - layer->offsetX, clip.left, clip.right),
                    place(int64_t{c.top} - layer->offsetY, clip.top, clip.bottom),
                    place(int64_t{c.right} - layer->offsetX, clip.left, clip.right),
                    place(int64_t{c.bottom} - layer->offsetY, clip.top, clip.bottom)};
      if (r.left >= r.right || r.top >= r.bottom) continue;
      rects.push_back({i * 4 + static_cast<size_t>(k), r});
    }
  }
}

// The canvas bounds of what the moved layers draw where they are now (their stores' content
// rectangles at their offsets; a layer draws nothing outside them), clipped to rect. False when
// they draw nothing there.
bool MovedLayersBounds(TDrawWindow& w, const SRectWH& rect, TRect& bounds) {
  std::vector<SMovedRect> rects;
  MovedLayersRects(w, rect, rects);
  for (size_t i = 0; i < rects.size(); ++i) {
    if (i == 0)
      bounds = rects[i].rect;
    else
      UnionBounds(bounds, rects[i].rect);
  }
  return !rects.empty();
}

// The pieces a drag step composes again: each content rectangle where it was drawn joined with
// where it draws now, and those only on one side as they are.
std::vector<TRect> MovedPieces(const std::vector<SMovedRect>& before, const std::vector<SMovedRect>& now) {
  std::vector<TRect> pieces;
  std::vector<bool> paired(before.size(), false);
  for (const SMovedRect& n : now) {
    TRect piece = n.rect;
    for (size_t j = 0; j < before.size(); ++j)
      if (!paired[j] && before[j].key == n.key) {
        UnionBounds(piece, before[j].rect);
        paired[j] = true;
        break;
      }
    pieces.push_back(piece);
  }
  for (size_t j = 0; j < before.size(); ++j)
    if (!paired[j]) pieces.push_back(before[j].rect);
  return pieces;
}

// Whether a part of the rectangle composed from layer first up gives the pixels the whole
// composition gives there: with the canvas colour shown and the modern engine every layer draws
// only inside its content and each pixel from its own pixels; a dissolving layer draws its
// pattern from the rectangle's origin, so any one of them asks for the whole.
bool ComposesByParts(TPaper& paper, int32_t first) {
  if (paper.showCanvasColor == 0 || !paper.HasModernEngine()) return false;
  for (int32_t i = std::max(first, 0); i < paper.GetLayerCount(); ++i) {
    const CLayerData* layer = paper.GetLayer(i);
    if (layer != nullptr && layer->dissolve != 0) return false;
  }
  return true;
}

// The visible rectangle composed with the moved layers where they are now: over the backdrop when
// it is still the one of this layer and view, else from scratch.
// Where the composition shown is the one over the backdrop at the moved layers' last places, only
// the bounds of where they drew then and draw now are composed again (no other pixel changes):
// true, with that part (maybe empty) in changed when given. With before (the rectangles they drew
// in at their last places) each content rectangle is composed again on its own, joined with where
// it was, and changed is the bounds of those pieces. False when the whole visible rectangle was
// composed.
bool ComposeMovedLayers(TDrawWindow& w, SRectWH* changed = nullptr, const std::vector<SMovedRect>* before = nullptr) {
  TPaper& paper = w.Document();
  TDrawWindow::SLayerCache& cache = w.LayerCache();
  const SRectWH rect = VisibleRect(w);
  const int32_t active = paper.GetActiveLayerIndex();
  if (cache.layer == active && cache.layer >= 0 && cache.image.IsValid() && rect.left == cache.rect.left &&
      rect.top == cache.rect.top && rect.width == cache.rect.width && rect.height == cache.rect.height) {
    TRect now{};
    const bool drawsNow = MovedLayersBounds(w, rect, now);
    SRectWH area = rect;
    bool compose = true, byParts = false;
    // Without the list of moved layers (an abandoned drag clears it first) the whole rectangle.
    if (cache.shownValid && !w.OffsetList().empty() && ComposesByParts(paper, active)) {
      byParts = true;
      if (before != nullptr) {
        // Piece by piece: each content rectangle where it was drawn joined with where it draws now.
        std::vector<SMovedRect> nowRects;
        MovedLayersRects(w, rect, nowRects);
        const std::vector<TRect> pieces = MovedPieces(cache.drew ? *before : std::vector<SMovedRect>{}, nowRects);
        bool done = true;
        TRect all{};
        for (size_t i = 0; i < pieces.size() && done; ++i) {
          SRectWH piece{};
          BoundsToRect(pieces[i], piece);
          TPoint at{piece.left, piece.top};
          SRectWH source{piece.left - rect.left, piece.top - rect.top, piece.width, piece.height};
          done = paper.DisplayRect(piece).CopyFrom(cache.image, at, source) &&
                 paper.ComposeLayerRange(piece, active, INT32_MAX, false, true);
          if (i == 0)
            all = pieces[i];
          else
            UnionBounds(all, pieces[i]);
        }
        if (done) {
          cache.shownValid = true;
          cache.drew = drawsNow;
          cache.shown = now;
          if (changed != nullptr) {
            if (pieces.empty())
              *changed = SRectWH{rect.left, rect.top, 0, 0};
            else
              BoundsToRect(all, *changed);
          }
          return true;
        }
        cache.shownValid = false;
        paper.ComposeRect(rect, true);
        return false;
      }
      TRect part = now;
      if (cache.drew) {
        if (drawsNow) {
          UnionBounds(part, cache.shown);
        } else {
          part = cache.shown;
        }
      }
      compose = drawsNow || cache.drew;
      BoundsToRect(part, area);
    }
    TPoint at{area.left, area.top};
    SRectWH source{area.left - rect.left, area.top - rect.top, area.width, area.height};
    if (!compose || (paper.DisplayRect(area).CopyFrom(cache.image, at, source) &&
                     paper.ComposeLayerRange(area, active, INT32_MAX, false, true))) {
      cache.shownValid = true;
      cache.drew = drawsNow;
      cache.shown = now;
      if (changed != nullptr) *changed = compose ? area : SRectWH{rect.left, rect.top, 0, 0};
      return byParts;
    }
  }
  cache.shownValid = false;
  paper.ComposeRect(rect, true);
  return false;
}

// The window rectangle of a scaled or turned view whose pixels sample the canvas rectangle: its
// corners, one canvas pixel out, taken through the inverse of the view's sampling, two window
// pixels out (the sampling's fixed-point steps drift far less than a canvas pixel across a row).
TRect ViewRectOfCanvas(const SRectWH& area, float cx, float cy, float angle, float scale, int32_t width,
                       int32_t height) {
  const double sinA = static_cast<float>(std::sin(static_cast<double>(angle)));
  const double cosA = static_cast<float>(std::cos(static_cast<double>(angle)));
  const double ox = double{cx} + 0.5, oy = double{cy} + 0.5;
  double left = 1e300, top = 1e300, right = -1e300, bottom = -1e300;
  for (const double u : {static_cast<double>(area.left) - 1.0, static_cast<double>(area.left) + area.width + 1.0})
    for (const double v : {static_cast<double>(area.top) - 1.0, static_cast<double>(area.top) + area.height + 1.0}) {
      const double x = (cosA * (u - ox) + sinA * (v - oy)) / scale + width / 2;
      const double y = (-sinA * (u - ox) + cosA * (v - oy)) / scale + height / 2;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  const auto clamp = [](double v, int32_t hi) { return static_cast<int32_t>(std::clamp(v, 0.0, static_cast<double>(hi))); };
  return TRect{clamp(std::floor(left) - 2, width), clamp(std::floor(top) - 2, height),
               clamp(std::ceil(right) + 2, width), clamp(std::ceil(bottom) + 2, height)};
}

// The drag's repaint of a scaled or turned view where only the canvas rectangle changed: the view
// buffer is rendered again over the window rectangle that samples it (those pixels exactly as a
// whole render gives them) and only that rectangle is painted. False, nothing done, where the
// view is rendered otherwise (whole zoom, smoothing, the pattern background, a selection outline
// shown, a view buffer of another size) or scrolling would move it: the caller refreshes it whole.
bool RefreshScaledViewPart(TDrawWindow& w, const SRectWH& changed) {
  TPaper& paper = w.Document();
  if (paper.ready == 0 || paper.showCanvasColor == 0 || paper.selectionVisible != 0 || w.SmoothDrawing()) return false;
  if (paper.IsWholeZoomView() && !paper.IsRotated()) return false;
  if (&paper.ShownImage() != &paper.DisplayPixels()) return false;
  const SViewGeometry before = paper.ViewGeometry();
  w.UpdateScrollBars(nullptr);
  const SViewGeometry view = paper.ViewGeometry();
  if (view.scrollX != before.scrollX || view.scrollY != before.scrollY || view.offsetX != before.offsetX ||
      view.offsetY != before.offsetY || view.clientWidth != before.clientWidth ||
      view.clientHeight != before.clientHeight || view.angle != before.angle ||
      view.zoomNumerator != before.zoomNumerator || view.zoomDenominator != before.zoomDenominator)
    return false;
  TMTC& buffer = paper.ViewBuffer();
  if (view.clientWidth <= 0 || view.clientHeight <= 0 || !buffer.IsValid() || buffer.Width() != view.clientWidth ||
      buffer.Height() != view.clientHeight)
    return false;
  if (changed.width > 0 && changed.height > 0) {
    TPoint centre;
    paper.GetViewCenter(view.clientWidth, view.clientHeight, centre.x, centre.y);
    const float scale = 1.0f / view.Zoom();
    const TRect part = ViewRectOfCanvas(changed, static_cast<float>(centre.x), static_cast<float>(centre.y),
                                        view.angle, scale, view.clientWidth, view.clientHeight);
    if (part.left < part.right && part.top < part.bottom) {
      SRectWH partRect{};
      BoundsToRect(part, partRect);
      // Only what the part samples need be composed.
      const TTC& display = paper.DisplayPixels();
      const SRectWH source = ViewSourceRect(partRect, view.clientWidth, view.clientHeight, centre, view,
                                            display.Width(), display.Height());
      RotateScaleAllPartTo(paper.DisplayRect(source), buffer, static_cast<float>(centre.x), static_cast<float>(centre.y),
                           partRect, view.angle, scale);
      w.BuildCanvasRegion();
      w.Site().PaintNowRect(part);
      return true;
    }
  }
  w.BuildCanvasRegion();
  return true;
}

// The window whose view a step of the layer drag under way has rendered whole (unsmoothed, as
// the drag shows it), so that later steps may render it again in part; reset at every press.
const TDrawWindow* g_viewWholeInDrag = nullptr;

void DropLayerCache(TDrawWindow& w) {
  w.LayerCache().layer = -1;
  w.LayerCache().image.Resize(0, 0);
}

// The end of a move's preview: the layers and the outline go back where they were, so that the
// recorded command starts from the document as its recording has it; without a command the
// picture is composed back as it was.
void EndMovePreview(TDrawWindow& w, uint8_t v, bool commandFollows) {
  if (MovesLayers(v)) RestoreOffsets(w);
  if (MovesOutline(v)) w.Document().SetAntsOffset(w.OffsetAtPress());
  if (MovesLayers(v) && !commandFollows) ComposeMovedLayers(w);
  DropLayerCache(w);
  w.OffsetList().clear();
}

// The recorded move of the active layer, its selection or both by the canvas delta. A store that
// would leave the canvas uncovered is moved by the growing forms.
void RunMoveCommand(TDrawWindow& w, uint8_t v, const TPoint& d) {
  TPaper& paper = w.Document();
  const int32_t layer = paper.GetActiveLayerIndex();
  bool done = true;
  const CLayerData* data = paper.GetLayer(layer);
  const int32_t bits = data != nullptr ? paper.GetOffsetOverflow(*data, d.x, d.y) : 0;
  if (v == kLayer)
    done = bits != 0 ? paper.OffsetLayerGrow(&w.Flow(), layer, true, d.y, d.x, bits)
                     : paper.OffsetLayer(&w.Flow(), layer, true, d.y, d.x);
  if (v == kSelection) paper.OffsetMask(&w.Flow(), layer, true, d.x, d.y);
  if (v == kBoth)
    done = bits != 0 ? paper.OffsetLayerInMaskGrow(&w.Flow(), layer, true, d, -1, bits)
                     : paper.OffsetLayerInMask(&w.Flow(), layer, true, d, -1);
  if (!done) ShowWarning(Tx(TextId::ToolLayerMoveFailed));
}

// The outline's offset in client pixels for a client drag.
void PreviewOutline(TDrawWindow& w, const TPoint& clientDelta) {
  w.Document().SetAntsOffset({w.OffsetAtPress().x + clientDelta.x, w.OffsetAtPress().y + clientDelta.y});
}

void Abandon(TDrawWindow& w) {
  // The variant of the drag as pressed (the tool may have changed since).
  const uint8_t v = static_cast<uint8_t>(w.ValueAtPress());
  const bool movedLayers = !w.OffsetList().empty();
  if (movedLayers) RestoreOffsets(w);
  if (MovesOutline(v)) w.Document().SetAntsOffset(w.OffsetAtPress());
  w.OffsetList().clear();
  w.SetInputFlag(kInChanged, false);
  w.SetInputFlag(kInOverlay, false);
  if (w.IsDestroying()) return;
  if (movedLayers) ComposeMovedLayers(w);
  DropLayerCache(w);
  w.RestoreSmoothing();
  w.RefreshView(true);
}

void MoveDown(TDrawWindow& w, uint32_t, const TPoint& point) {
  uint8_t v = 0;
  if (!Variant(w, v)) return;
  if (IsKeyMoveVariant(v)) {
    // A left press in the window applies the keys' move and ends the mode (the press does nothing
    // else: its release finds no button held).
    if (w.IsInKeyMoveMode()) FinishKeyMoveMode(w, nullptr, true);
    return;
  }
  if (v > kCrop) return;
  TPaper& paper = w.Document();
  w.SetLastDragPoint(point);
  w.OffsetList().clear();
  if (v == kGradient || v == kCrop) {
    if (!w.setupPosList(10)) {
      w.FinishPending();
      return;
    }
    w.BuildCanvasRegion();
    w.PositionList().assign({point, point});
    w.ShapeCount() = 1;
    const TPoint c = w.ClientToCanvasInt(point.x, point.y);
    if (v == kCrop) w.OffsetAtPress() = c;
    InfoPane(w, 2, c.x, c.y);
    return;
  }
  w.SuspendSmoothing();
  if (MovesOutline(v)) {
    w.BuildCanvasRegion();
    const SSize canvas{paper.canvasWidth, paper.canvasHeight};
    paper.RebuildAnts(&canvas);
    w.OffsetAtPress() = paper.GetAntsOffset();
    w.SetPressPoint(Snap(w, point));
    w.SetInputFlag(kInChanged, true);
  }
  if (MovesLayers(v)) {
    SaveOffsets(w);
    BuildLayerCache(w);
    g_viewWholeInDrag = nullptr;
  }
  w.ValueAtPress() = v;
  InfoPane(w, 4, 0, 0);
  w.SetAbandonRoutine(&Abandon);
}

void MoveDrag(TDrawWindow& w, uint32_t, const TPoint& raw) {
  uint8_t v = 0;
  if (!Variant(w, v) || v > kCrop) return;
  if (v == kGradient || v == kCrop) {
    std::vector<TPoint>& list = w.PositionList();
    if (list.empty()) return;
    TPoint size{0, 0};
    if (v == kGradient) {
      const TPoint end = ShapeTools::ConstraintHeld(w, kGroupDrag) ? ShapeTools::SnapLineEnd(w, list[0], raw) : raw;
      list.resize(2);
      list[1] = end;
      const TPoint a = w.ClientToCanvasInt(list[0].x, list[0].y), b = w.ClientToCanvasInt(end.x, end.y);
      InfoPane(w, 3, b.x - a.x, b.y - a.y);
    } else {
      ShapeTools::RectangleCorners(w, kGroupDrag, w.PressPoint(), raw, size);
      InfoPane(w, 3, size.x, size.y);
    }
    w.Site().InvalidateClient(nullptr);
    w.SetInputFlag(kInOverlay, true);
    w.SetInputFlag(kInChanged, true);
    w.SetLastDragPoint(raw);
    return;
  }
  if (!w.HasAbandonRoutine()) return;
  const TPoint point = MovesOutline(v) ? Snap(w, raw) : raw;
  if (point == w.LastDragPoint()) return;
  const TPoint d = CanvasDelta(w, point);
  SRectWH changed{};
  bool inPart = false;
  if (MovesLayers(v)) {
    // Where the moved layers drew before this step.
    std::vector<SMovedRect> before;
    MovedLayersRects(w, VisibleRect(w), before);
    PreviewLayers(w, d);
    inPart = ComposeMovedLayers(w, &changed, &before) && v == kLayer;
  }
  if (MovesOutline(v)) PreviewOutline(w, {point.x - w.PressPoint().x, point.y - w.PressPoint().y});
  // Both paint the window at once: only where the picture changed when the view allows it.
  if (!inPart ||
      (!w.RefreshCanvasPart(changed) && !(g_viewWholeInDrag == &w && RefreshScaledViewPart(w, changed)))) {
    w.RefreshView(MovesLayers(v));
    if (MovesLayers(v)) g_viewWholeInDrag = &w;
  }
  w.SetLastDragPoint(point);
  w.SetInputFlag(kInChanged, true);
  InfoPane(w, 4, d.x, d.y);
  w.Site().SetAutoScrollTimer(true);
}

// The crop: the rectangle from the press to the release in canvas pixels, normalised, clipped to
// the canvas unless the free-crop key is held (Alt in scheme 0, Shift in scheme 1).
void Crop(TDrawWindow& w, const TPoint& point) {
  TPaper& paper = w.Document();
  const TPoint a = w.OffsetAtPress();
  TPoint b = w.ClientToCanvasInt(point.x, point.y);
  if (ShapeTools::ConstraintHeld(w, kGroupDrag)) {
    const int32_t dx = b.x - a.x, dy = b.y - a.y;
    if (std::abs(dx) >= std::abs(dy)) {
      b.y = a.y + (dy < 0 ? -std::abs(dx) : std::abs(dx));
    } else {
      b.x = a.x + (dx < 0 ? -std::abs(dy) : std::abs(dy));
    }
  }
  int32_t left = std::min(a.x, b.x), top = std::min(a.y, b.y);
  int32_t right = std::max(a.x, b.x), bottom = std::max(a.y, b.y);
  const bool free = IsKeyDown(AppProfile().ShortcutMode == 0 ? kVkMenu : kVkShift);
  if (!free) {
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, paper.canvasWidth);
    bottom = std::min(bottom, paper.canvasHeight);
  }
  if (right - left <= 0 || bottom - top <= 0) return;
  const SRectWH rect{left, top, right - left, bottom - top};
  if (paper.TrimCanvas(&w.Flow(), paper.GetActiveLayerIndex(), true, true, rect)) w.RefreshAfterEdit(true, true, true);
}

void Gradient(TDrawWindow& w, const TPoint& raw) {
  std::vector<TPoint>& list = w.PositionList();
  if (list.empty()) return;
  const TPoint end = ShapeTools::ConstraintHeld(w, kGroupDrag) ? ShapeTools::SnapLineEnd(w, list[0], raw) : raw;
  TPaper& paper = w.Document();
  const int32_t layer = paper.GetActiveLayerIndex();
  const TPoint off = paper.GetLayerOffset(layer);
  const SPointF a = CanvasF(w, list[0]), b = CanvasF(w, end);
  const TPoint start{TruncToInt(a.x + static_cast<float>(off.x)), TruncToInt(a.y + static_cast<float>(off.y))};
  const SPointF stop{b.x + static_cast<float>(off.x), b.y + static_cast<float>(off.y)};
  const bool onlySet = IsKeyDown(AppProfile().ShortcutMode == 1 ? kVkShift : kVkMenu);
  paper.UpdateGradation();
  paper.GradientFillLayer(&w.Flow(), layer, true, onlySet, start, stop);
}

void MoveUp(TDrawWindow& w, uint32_t, const TPoint& raw) {
  uint8_t v = 0;
  if (!Variant(w, v) || v > kCrop) return;
  w.RestoreSmoothing();
  const bool changed = (w.InputFlags() & kInChanged) != 0;
  if (v == kGradient || v == kCrop) {
    if (raw != w.PressPoint()) {
      if (v == kGradient) Gradient(w, raw);
      if (v == kCrop) Crop(w, raw);
    }
  } else {
    // A drag abandoned already (its preview put back) runs no command.
    if (!w.HasAbandonRoutine()) return;
    w.SetAbandonRoutine(nullptr);
    const TPoint point = MovesOutline(v) ? Snap(w, raw) : raw;
    const TPoint d = CanvasDelta(w, point);
    const bool runs = raw != w.PressPoint() && changed && (d.x != 0 || d.y != 0);
    EndMovePreview(w, v, runs);
    if (runs) RunMoveCommand(w, v, d);
  }
  if (w.IsAutoFitOn()) {
    w.ZoomToFit(false, (AppProfile().AutoSizeAdjust & 4) == 0);
  } else {
    w.RefreshView(changed);
  }
  w.SetModified(true);
  w.SetInputFlag(kInChanged, false);
  w.SetInputFlag(kInOverlay, false);
  w.Invalidate(true);
}

void MoveRightDown(TDrawWindow& w, uint32_t shift, const TPoint& point) {
  if (w.IsInKeyMoveMode()) {
    // A right click cancels the keys' move.
    FinishKeyMoveMode(w, nullptr, false);
    return;
  }
  ToolRoutines::RightPick(w, shift, point);
}

void MoveKey(TDrawWindow& w, int32_t key, uint32_t) {
  if (w.IsInKeyMoveMode()) {
    KeyMoveStep(w, key);
    return;
  }
  const uint16_t held = w.InputFlags() & (kInLeft | kInRight | kInMiddle);
  if (IsCursorKey(key) && held == 0) {
    uint8_t v = 0;
    if (Variant(w, v) && v <= kBoth) EnterKeyMoveMode(w, v, key);
    return;
  }
  if (key != kKeyEscape || (w.InputFlags() & (kInLeft | kInMiddle)) == 0) return;
  CancelMoveDrag(w);
}

void MoveCancel(TDrawWindow& w, const TPoint* point) {
  // A tool change applies a move the keys made.
  if (w.IsInKeyMoveMode()) {
    FinishKeyMoveMode(w, point, true);
    return;
  }
  w.RunAbandonRoutine();
  w.Finish(point);
}

void KeyMoveMessage(TDrawWindow& w, bool entered) {
  w.Owner().SetStatusText(Tx(entered ? TextId::ToolKeyMoveEntered : TextId::ToolKeyMoveEnded), kPanelHint);
  if (ToolWindow* tool = w.Owner().Tool()) tool->EnableMoveOk(entered);
}

// The preview of the accumulated offset: the moved layers, the outline, or both.
void PreviewKeyMove(TDrawWindow& w) {
  const auto v = static_cast<uint8_t>(w.ValueAtPress());
  const TPoint d = w.KeyMoveOffset();
  if (MovesLayers(v)) {
    PreviewLayers(w, d);
    ComposeMovedLayers(w);
  }
  if (MovesOutline(v)) {
    // The outline's offset is in client pixels: the canvas offset as the view shows it.
    const TPoint origin = w.CanvasToClient({0, 0}), moved = w.CanvasToClient(d);
    PreviewOutline(w, {moved.x - origin.x, moved.y - origin.y});
  }
  w.RefreshView(MovesLayers(v));  // paints at once
  InfoPane(w, 4, d.x, d.y);
}

}  // namespace

bool EnterKeyMoveMode(TDrawWindow& w, uint8_t variant, int32_t key) {
  if (variant > kBoth || !IsCursorKey(key) || w.IsInKeyMoveMode()) return false;
  if ((w.InputFlags() & kInTempTool) != 0) return false;
  w.SetPressPoint({0, 0});
  w.KeyMoveOffset() = {0, 0};
  if (!w.BeginTempTool(kGroupDrag, kKeyLayer + variant)) return false;
  w.SetInputFlag(kInKeyMove, true);
  // The move begins as a drag pressed at (0, 0) would.
  TPaper& paper = w.Document();
  w.SuspendSmoothing();
  if (MovesOutline(variant)) {
    w.BuildCanvasRegion();
    const SSize canvas{paper.canvasWidth, paper.canvasHeight};
    paper.RebuildAnts(&canvas);
    w.OffsetAtPress() = paper.GetAntsOffset();
  }
  w.OffsetList().clear();
  if (MovesLayers(variant)) {
    SaveOffsets(w);
    BuildLayerCache(w);
    g_viewWholeInDrag = nullptr;
  }
  w.ValueAtPress() = variant;
  w.SetAbandonRoutine(&Abandon);
  KeyMoveStep(w, key);
  KeyMoveMessage(w, true);
  return true;
}

void KeyMoveStep(TDrawWindow& w, int32_t key) {
  if (!w.IsInKeyMoveMode()) return;
  if (key == kKeyEnter || key == ' ') {
    FinishKeyMoveMode(w, nullptr, true);
    return;
  }
  if (key == kKeyEscape) {
    FinishKeyMoveMode(w, nullptr, false);
    return;
  }
  if (!IsCursorKey(key)) return;
  const int32_t step = IsKeyDown(kVkShift) ? 10 : 1;
  TPoint& d = w.KeyMoveOffset();
  if (key == kKeyLeft) d.x -= step;
  if (key == kKeyLeft + 1) d.y -= step;
  if (key == kKeyLeft + 2) d.x += step;
  if (key == kKeyDown) d.y += step;
  w.SetInputFlag(kInChanged, true);
  PreviewKeyMove(w);
}

void FinishKeyMoveMode(TDrawWindow& w, const TPoint* point, bool apply) {
  uint8_t mode = 0;
  if (!w.IsInKeyMoveMode() || !Variant(w, mode) || !IsKeyMoveVariant(mode)) return;
  const auto v = static_cast<uint8_t>(w.ValueAtPress());
  const TPoint d = w.KeyMoveOffset();
  w.SetAbandonRoutine(nullptr);
  const bool applied = apply && (d.x != 0 || d.y != 0);
  EndMovePreview(w, v, applied);
  if (applied) RunMoveCommand(w, v, d);
  w.KeyMoveOffset() = {0, 0};
  w.SetInputFlag(kInKeyMove, false);
  // The common end, which also ends the temporary tool of the mode.
  const bool inCallback = (w.InputFlags() & kInCallback) != 0;
  w.SetInputFlag(kInCallback, true);
  w.Finish(point);
  w.SetInputFlag(kInCallback, inCallback);
  if (w.IsDestroying()) return;
  w.RestoreSmoothing();
  if (applied) {
    w.SetModified(true);
    w.RefreshAfterEdit(false, true, true);
  } else {
    w.RefreshView(true);
  }
  KeyMoveMessage(w, false);
}

void CancelMoveDrag(TDrawWindow& w) {
  w.RestoreSmoothing();
  w.RunAbandonRoutine();
  w.SetInputFlag(kInOverlay, false);
  w.SetInputFlag(kInChanged, false);
  if ((w.InputFlags() & kInMiddle) != 0) {
    w.EndButton(MouseButton::kMiddle, 0, nullptr);
  } else {
    w.EndButton(MouseButton::kLeft, 0, nullptr);
  }
  w.RefreshView(false);
}

SToolHandler MoveRecord() {
  SToolHandler h;
  h.leftDown = &MoveDown;
  h.leftDrag = &MoveDrag;
  h.leftUp = &MoveUp;
  h.leftDouble = &ToolRoutines::GrabberReset;
  h.rightDown = &MoveRightDown;
  h.hover = &ToolRoutines::TrackPointer;
  h.keyDown = &MoveKey;
  h.commit = &ToolRoutines::NoCommit;
  h.cancel = &MoveCancel;
  return h;
}

}  // namespace MoveTools

}  // namespace tf
