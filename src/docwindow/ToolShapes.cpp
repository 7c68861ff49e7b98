/*
 * Runs the rectangle, polygon, ellipse, line, polyline and freehand tools for three handler
 * groups: painted outlines, fills and selections. A left press in Begin seeds the window's
 * PositionList and ShapeCount. Drags and hovers then rewrite that list as a rubber band, which
 * Overlay hands to the painter while kInOverlay is set. Multi-click shapes fix one point per
 * release and finish on a double click or Space; a right click drops the last point and Escape
 * abandons the shape. The group's commit (ShapeCommit, FillCommit or SelectCommit) maps the client
 * points to layer coordinates and calls the document. For most shapes the list holds count + 1
 * points, with the rubber-band point at index count.
 */
#include "docwindow/ToolShapes.h"

#include <cmath>
#include <new>

#include "program/AppProfile.h"
#include "docwindow/DrawWindow.h"
#include "docwindow/ToolMoves.h"
#include "docwindow/ToolWindow.h"
#include "paint/ShapeFill.h"
#include "paint/Stroke.h"
#include "paint/StrokeMngr.h"
#include "paint/ToolDefs.h"
#include "platform/Host.h"
#include "platform/ResourceText.h"
#include "platform/Warning.h"

namespace tf {

namespace ShapeTools {

namespace {

// Shape indices (group 6 numbers 3 and 4 as line and polyline; groups 7 and 8 use 3 for freehand).
enum : uint8_t { kRect = 0, kPolygon = 1, kEllipse = 2, kLineOrFree = 3, kPolyline = 4 };

constexpr double kPi = 3.14159265358979323846;

// Maps the window's tool mode to a shape index through the group's own table; any other group, or
// a mode the table rejects, returns false and the caller ignores the event.
bool IndexOf(int32_t group, int32_t mode, uint8_t& index) {
  const uint8_t m = static_cast<uint8_t>(mode);
  switch (group) {
    case kGroupShapePaint: return ShapePaintIndex(index, m);
    case kGroupShapeFill: return ShapeFillIndex(index, m);
    case kGroupShapeSelect: return ShapeSelectIndex(index, m);
    default: return false;
  }
}

// Multi-click shapes gather their points over several clicks: polygons in every group, polylines
// only in the paint group.
bool IsMultiClick(int32_t group, uint8_t index) {
  return index == kPolygon || (group == kGroupShapePaint && index == kPolyline);
}
// The same index 3 is freehand in the fill and selection groups and a straight line in the paint
// group.
bool IsFreehand(int32_t group, uint8_t index) { return group != kGroupShapePaint && index == kLineOrFree; }
bool IsLine(int32_t group, uint8_t index) { return group == kGroupShapePaint && index == kLineOrFree; }

// Set from the first press of a multi-click shape until it is committed or abandoned.
bool Collecting(TDrawWindow& w) { return (w.InputFlags() & kInCollecting) != 0; }

// Shift in scheme 0, Ctrl otherwise; for selections only while there is no selection.
bool Constrained(TDrawWindow& w, int32_t group) {
  const bool held = IsKeyDown(AppProfile().ShortcutMode == 0 ? kVkShift : kVkControl);
  if (!held) return false;
  // While a selection exists the selection group never constrains, even with the key held.
  return group != kGroupShapeSelect || !w.Document().HasSelection();
}

// The modifier that combines selections in the scheme: Ctrl in scheme 1, Alt in scheme 0.
bool CombineKeyHeld() { return IsKeyDown(AppProfile().ShortcutMode == 1 ? kVkControl : kVkMenu); }

// Rounds toward negative infinity, where C++ division truncates toward zero: FloorDiv(-7, 4) gives
// q = -1 with remainder -3, and the signs differ, so the result is -2. The divisor must be
// nonzero; Snap passes at least 1.
int32_t FloorDiv(int32_t a, int32_t b) {
  int32_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

// The pixel-grid snap of selections; the end of a rectangle selection moves back by s + 1.
TPoint Snap(TDrawWindow& w, TPoint p, bool moveBack) {
  // s is the floored zoom, at least 1, so a zoom below 2 leaves points unchanged. At zoom 3.5, s =
  // 3 and (10, -2) snaps to (9, -3); with moveBack it becomes (5, -7).
  const int32_t s = std::max(static_cast<int32_t>(std::floor(w.Document().GetZoom())), 1);
  p = {s * FloorDiv(p.x, s), s * FloorDiv(p.y, s)};
  if (moveBack && s > 1) p = {p.x - (s + 1), p.y - (s + 1)};
  return p;
}

// Makes the drag a square about (x0, y0): the larger absolute extent wins and the other axis keeps
// its own sign. Start (0,0) with end (5,-2) gives end (5,-5); a tie keeps the x extent.
void Square(float x0, float y0, float& x1, float& y1) {
  const float dx = x1 - x0, dy = y1 - y0;
  if (std::fabs(dx) >= std::fabs(dy)) {
    y1 = y0 + (dy < 0 ? -std::fabs(dx) : std::fabs(dx));
  } else {
    x1 = x0 + (dx < 0 ? -std::fabs(dy) : std::fabs(dy));
  }
}

SPointF CanvasF(TDrawWindow& w, const TPoint& client) {
  SPointF c{0, 0};
  w.ClientToCanvasF(static_cast<float>(client.x), static_cast<float>(client.y), c.x, c.y);
  return c;
}

// Canvas floats to layer-relative store floats of the active layer.
SPointF ToLayer(TDrawWindow& w, SPointF c) {
  // The active layer's offset is added, so a layer placed at (10, 0) turns canvas (3, 4) into (13,
  // 4).
  const TPoint off = w.Document().GetLayerOffset(w.Document().GetActiveLayerIndex());
  return {c.x + static_cast<float>(off.x), c.y + static_cast<float>(off.y)};
}
TPoint Trunc(SPointF p) { return {TruncToInt(p.x), TruncToInt(p.y)}; }

void InfoPane(TDrawWindow& w, int32_t kind, int32_t a, int32_t b) {
  // Nothing is shown when the owner has no tool window; callers pass kind 2 for a position and
  // kind 3 for a size.
  if (ToolWindow* tool = w.Owner().Tool()) tool->UpdateInfoPane(kind, a, b);
}
void InfoStart(TDrawWindow& w, const TPoint& client) {
  const TPoint c = Trunc(CanvasF(w, client));
  InfoPane(w, 2, c.x, c.y);
}
void InfoSize(TDrawWindow& w, const TPoint& client) {
  // The size runs from the press point to the current point, in truncated canvas integers, so it
  // is negative when the drag goes up or left.
  const TPoint a = Trunc(CanvasF(w, w.PressPoint()));
  const TPoint b = Trunc(CanvasF(w, client));
  InfoPane(w, 3, b.x - a.x, b.y - a.y);
}

// The list keeps count + 1 points: the rubber-band point (or the copy of the last) at count.
void PutAt(std::vector<TPoint>& list, int32_t index, const TPoint& p) {
  // Grows the list to index + 1 when needed and never shrinks it.
  if (static_cast<size_t>(index) >= list.size()) list.resize(static_cast<size_t>(index) + 1);
  list[static_cast<size_t>(index)] = p;
}

// The four corners of a rectangle drag (canvas integers, rounded) mapped back to the client.
void RectCorners(TDrawWindow& w, int32_t group, const TPoint& press, const TPoint& point, TPoint& size) {
  // Both ends are rounded to canvas integers before squaring, so the corners fall on whole canvas
  // pixels at any zoom.
  const TPoint a = w.ClientToCanvasInt(press.x, press.y);
  TPoint b = w.ClientToCanvasInt(point.x, point.y);
  if (Constrained(w, group)) {
    float bx = static_cast<float>(b.x), by = static_cast<float>(b.y);
    Square(static_cast<float>(a.x), static_cast<float>(a.y), bx, by);
    b = {TruncToInt(bx), TruncToInt(by)};
  }
  std::vector<TPoint>& list = w.PositionList();
  // Replaces the list with exactly four client corners in drag order and sets count 4; rectangles
  // have no extra rubber-band slot.
  list.assign({w.CanvasToClient(a), w.CanvasToClient({b.x, a.y}), w.CanvasToClient(b), w.CanvasToClient({a.x, b.y})});
  w.ShapeCount() = 4;
  size = {b.x - a.x, b.y - a.y};
}

// The ellipse outline through the bounding box of press and end, in canvas floats.
bool EllipseOutline(TDrawWindow& w, int32_t group, const TPoint& press, const TPoint& end, std::vector<SPointF>& out) {
  const SPointF a = CanvasF(w, press);
  SPointF b = CanvasF(w, end);
  if (Constrained(w, group)) Square(a.x, a.y, b.x, b.y);
  // The + 1 extends the box over the end pixel: press (2,3) and end (5,3) give x from 2 to 6 and y
  // from 3 to 4, so the centre is (4, 3.5).
  const float x0 = std::min(a.x, b.x), x1 = std::max(a.x, b.x) + 1;
  const float y0 = std::min(a.y, b.y), y1 = std::max(a.y, b.y) + 1;
  const float my = (y0 + y1) / 2, mx = (x0 + x1) / 2;
  out.clear();
  // The polygon is built from the left, right and top extreme points; an empty result counts as
  // failure.
  return MakeEllipsePolygon(out, SPointF{x0, my}, SPointF{x1, my}, SPointF{mx, y0}, true) && !out.empty();
}

// The line's end snapped to a multiple of 15 degrees about its start.
TPoint SnapLine(TDrawWindow& w, const TPoint& start, const TPoint& end) {
  const SPointF a = CanvasF(w, start), b = CanvasF(w, end);
  const double dx = b.x - a.x, dy = b.y - a.y;
  // A zero-length line has no angle, so the end is returned unchanged.
  if (dx == 0 && dy == 0) return end;
  double theta = std::atan2(dy, dx);
  // theta is brought into [0, 2π) and k rounds it to the nearest 15° step. 22° gives (22 + 7.5) /
  // 15 = 1.97, so k = 1 (15°); 359° gives k = 24, which points the same way as 0°.
  if (theta < 0) theta += 2 * kPi;
  const double step = 15.0 * kPi / 180.0;
  const int32_t k = static_cast<int32_t>((theta + step / 2) / step);
  const double length = std::sqrt(dx * dx + dy * dy);
  float x = static_cast<float>(a.x + length * std::cos(k * step));
  float y = static_cast<float>(a.y + length * std::sin(k * step));
  w.Document().CanvasToClient(x, y);
  // The 0.01 lifts values that float error left just below a whole number before truncation.
  return {TruncToInt(x + 0.01f), TruncToInt(y + 0.01f)};
}

void ShowOverlay(TDrawWindow& w) {
  // A repaint removes the old rubber band before the new one is drawn.
  w.Site().InvalidateClient(nullptr);
  // kInOverlay lets Overlay return the points; kInChanged marks the drag as having drawn
  // something, which Escape and SelectUp test.
  w.SetInputFlag(kInOverlay, true);
  w.SetInputFlag(kInChanged, true);
}

// ---- beginning ----

void Begin(TDrawWindow& w, int32_t group, TPoint point) {
  // A press while a multi-click shape is collecting adds nothing here; ShapeUp fixes the point on
  // release.
  if (Collecting(w)) return;
  uint8_t index = 0;
  if (!IndexOf(group, w.ToolMode(), index)) return;
  if (group == kGroupShapeSelect) {
    // The snapped press is stored back, so a selection's commit and size readout start from the
    // grid point.
    point = Snap(w, point, false);
    w.SetPressPoint(point);
  }
  w.SuspendSmoothing();
  w.SetLastDragPoint(point);
  // If the position list cannot be set up, the pending input is ended at once.
  if (!w.setupPosList(10)) {
    w.FinishPending();
    return;
  }
  w.BuildCanvasRegion();
  w.ShapeCount() = 0;
  std::vector<TPoint>& list = w.PositionList();
  // The first fixed point and its rubber band start as two copies of the press, with count 1.
  if (IsMultiClick(group, index)) {
    w.SetInputFlag(kInCollecting, true);
    list.assign({point, point});
    w.ShapeCount() = 1;
  }
  w.SetInputFlag(kInDrag, false);
  // Lines and freehand start the same way. Rectangles and ellipses keep count 0 until a drag fills
  // the list.
  if (IsLine(group, index) || IsFreehand(group, index)) {
    list.assign({point, point});
    w.ShapeCount() = 1;
  }
  if (!IsFreehand(group, index)) InfoStart(w, point);
}

void ShapeDown(TDrawWindow& w, uint32_t, const TPoint& p) { Begin(w, kGroupShapePaint, p); }
void FillDown(TDrawWindow& w, uint32_t, const TPoint& p) { Begin(w, kGroupShapeFill, p); }
void SelectDown(TDrawWindow& w, uint32_t, const TPoint& p) { Begin(w, kGroupShapeSelect, p); }

// ---- dragging ----

void Drag(TDrawWindow& w, int32_t group, TPoint point) {
  uint8_t index = 0;
  if (!IndexOf(group, w.ToolMode(), index)) return;
  if (group == kGroupShapeSelect) point = Snap(w, point, false);
  // Compared after snapping, so moves within one grid cell cause no redraw.
  if (point == w.LastDragPoint()) return;
  try {
    w.TrackPointer(point);
    std::vector<TPoint>& list = w.PositionList();
    int32_t& count = w.ShapeCount();
    if (!Collecting(w)) {
      if (index == kRect) {
        TPoint size{0, 0};
        // The rectangle is rebuilt from the press point on every move, never from the previous
        // corners.
        RectCorners(w, group, w.PressPoint(), point, size);
        const TPoint b = Trunc(CanvasF(w, list[2]));
        InfoPane(w, 3, size.x, size.y);
        (void)b;
      } else if (index == kEllipse) {
        const double dx = point.x - w.PressPoint().x, dy = point.y - w.PressPoint().y;
        // The outline is rebuilt only once the pointer is at least 16 client pixels from the
        // press; a move to (10, 0) away keeps the previous list.
        if (std::sqrt(dx * dx + dy * dy) >= 16.0) {
          std::vector<SPointF> outline;
          if (EllipseOutline(w, group, w.PressPoint(), point, outline)) {
            list.clear();
            for (SPointF q : outline) {
              w.Document().CanvasToClient(q.x, q.y);
              // Outline points are floored to client integers, and count equals their number, with
              // no rubber-band slot.
              list.push_back({static_cast<int32_t>(std::floor(q.x)), static_cast<int32_t>(std::floor(q.y))});
            }
            count = static_cast<int32_t>(list.size());
            InfoSize(w, point);
          }
        }
      } else if (IsLine(group, index)) {
        // Only the end slot at count (1) moves, snapped to 15° steps while the constraint key is
        // held.
        const TPoint end = Constrained(w, group) ? SnapLine(w, list[0], point) : point;
        PutAt(list, count, end);
      } else if (IsFreehand(group, index)) {
        // The point is fixed at count, count grows and a copy becomes the new rubber band. From
        // count 1, p lands at slots 1 and 2 and count becomes 2.
        PutAt(list, count, point);
        ++count;
        PutAt(list, count, point);
      }
    } else {
      // While collecting, only the rubber-band slot follows the pointer.
      PutAt(list, count, point);
      InfoSize(w, point);
    }
    w.SetLastDragPoint(point);
    ShowOverlay(w);
    w.Site().SetAutoScrollTimer(true);
  } catch (const std::bad_alloc&) {
    ShowWarningBox(Tx(TextId::PaperCommandOutOfMemory), w.Handle(), nullptr);
    w.FinishPending();
  }
}

void ShapeDrag(TDrawWindow& w, uint32_t, const TPoint& p) { Drag(w, kGroupShapePaint, p); }
void FillDrag(TDrawWindow& w, uint32_t, const TPoint& p) { Drag(w, kGroupShapeFill, p); }
void SelectDrag(TDrawWindow& w, uint32_t, const TPoint& p) { Drag(w, kGroupShapeSelect, p); }

void Hover(TDrawWindow& w, int32_t group, uint32_t shift, const TPoint& p) {
  // While collecting, moves with no button held still drive the rubber band; otherwise only
  // selections change the cursor, and cursor 0 leaves it unchanged.
  if (Collecting(w)) {
    Drag(w, group, p);
  } else {
    w.TrackPointer(p);
    if (group == kGroupShapeSelect) {
      const int32_t cursor = SelectCursorAt(w, shift, p);
      if (cursor != 0) w.Site().SetCursorSlot(cursor);
    }
  }
}
void ShapeHover(TDrawWindow& w, uint32_t s, const TPoint& p) { Hover(w, kGroupShapePaint, s, p); }
void FillHover(TDrawWindow& w, uint32_t s, const TPoint& p) { Hover(w, kGroupShapeFill, s, p); }
void SelectHover(TDrawWindow& w, uint32_t s, const TPoint& p) { Hover(w, kGroupShapeSelect, s, p); }

// ---- releasing ----

int32_t GroupOfWindow(TDrawWindow& w) { return DrawModeGroup(static_cast<uint8_t>(w.ToolMode())) & 0x7F; }

void ShapeUp(TDrawWindow& w, uint32_t, const TPoint& point) {
  const int32_t group = GroupOfWindow(w);
  // A plain drag ends here. The commit is skipped when kInIgnoreMouse is set or the handler has
  // none, and a present stroke manager is updated before the commit.
  if (!Collecting(w)) {
    w.RestoreSmoothing();
    if ((w.InputFlags() & kInIgnoreMouse) == 0 && w.Handler().commit != nullptr) {
      if (w.Document().StrokeMngr() != nullptr) w.Document().UpdateStrokeMngr();
      w.Handler().commit(w, w.PressPoint(), point);
    }
    w.SetInputFlag(kInOverlay, false);
    w.SetInputFlag(kInChanged, false);
    // Fills always rebuild the view; outlines and selections when the view was auto-scrolled
    // (then the end of the auto-scroll need not rebuild it a second time).
    const bool scrolled = w.AutoScrolled();
    w.RefreshView(group == kGroupShapeFill || scrolled);
    if (scrolled) w.ForgetAutoScroll();
    return;
  }
  // A release on the press point adds nothing: the first click's point is already list[0], and
  // later press points hold the last fixed point.
  if (point == w.PressPoint()) return;
  w.SetPressPoint(point);
  w.SetLastDragPoint(point);
  std::vector<TPoint>& list = w.PositionList();
  int32_t& count = w.ShapeCount();
  try {
    // The release point is fixed, count grows and the new slot holds list[0]. From count 1 with
    // [p0, p0], a release at q gives [p0, q, p0] and count 2.
    PutAt(list, count, point);
    ++count;
    PutAt(list, count, list[0]);
  } catch (const std::bad_alloc&) {
    ShowWarningBox(Tx(TextId::PaperCommandOutOfMemory), w.Handle(), nullptr);
    w.FinishPending();
    return;
  }
  InfoStart(w, point);
  w.SetInputFlag(kInChanged, true);
}

void SelectUp(TDrawWindow& w, uint32_t shift, const TPoint& raw) {
  w.RestoreSmoothing();
  const TPoint point = Snap(w, raw, false);
  // A click that drew nothing, landing outside the selection with neither Shift nor the combine
  // key held, drops the selection. The release then goes on with the raw point because the commit
  // snaps it itself.
  if (!Collecting(w) && (w.InputFlags() & kInChanged) == 0 && point == w.PressPoint() &&
      w.Document().SelectionValueAt(point.x, point.y) == 0 && (shift & kSsShift) == 0 && !IsKeyDown(kVkShift) &&
      !CombineKeyHeld()) {
    TPaper& paper = w.Document();
    if (paper.CancelSelection(&w.Flow(), paper.GetActiveLayerIndex(), true)) w.SetModified(true);
  }
  ShapeUp(w, shift, raw);
}

// Runs the commit and ends the left drag (set for the call when no button holds it).
void CommitAndFinish(TDrawWindow& w, const TPoint& end) {
  if (w.Handler().commit != nullptr) w.Handler().commit(w, w.PressPoint(), end);
  if ((w.InputFlags() & (kInLeft | kInRight | kInMiddle)) == 0) w.SetInputFlag(kInLeft, true);
  // FinishPending ends the input as a button release, hence the left flag set above.
  w.FinishPending();
}

void ShapeDouble(TDrawWindow& w, uint32_t, const TPoint& point) {
  // A showing grabber takes the double click (its scale back to 1); else it finishes a collecting
  // shape.
  if (w.ResetGrabberScale() || !Collecting(w)) return;
  CommitAndFinish(w, point);
}

void ShapeRightDown(TDrawWindow& w, uint32_t shift, const TPoint& point) {
  if (!Collecting(w)) {
    ToolRoutines::RightPick(w, shift, point);
    return;
  }
  int32_t& count = w.ShapeCount();
  // With only the first point fixed, a right click abandons the shape.
  if (count <= 1) {
    w.FinishPending();
    return;
  }
  // Drops the last fixed point and puts the click in its slot as the rubber band. From count 3
  // with [a, b, c, a], a click at p gives [a, b, p, a] and count 2.
  --count;
  std::vector<TPoint>& list = w.PositionList();
  list.resize(static_cast<size_t>(count) + 1);
  list[static_cast<size_t>(count)] = point;
  if (count > 1) list.push_back(list[0]);
  // The press point becomes the new last fixed point, so ShapeUp's repeat test compares with it.
  w.SetPressPoint(list[static_cast<size_t>(count) - 1]);
  w.RefreshView(false);
  InfoStart(w, list[static_cast<size_t>(count) - 1]);
}

// ---- keys ----

void ShapeKey(TDrawWindow& w, int32_t key, uint32_t) {
  const uint16_t flags = w.InputFlags();
  // Keys count only while collecting or while a button is held.
  if ((flags & (kInCollecting | kInLeft | kInRight | kInMiddle)) == 0) return;
  if (key == kKeyEscape) {
    w.SetInputFlag(kInCollecting, false);
    w.RestoreSmoothing();
    if ((flags & kInChanged) != 0) {
      // A middle-button drag is ended as such only under a temporary tool; any other left or
      // middle drag is ended as a left one.
      const bool middle = (flags & kInMiddle) != 0 && (flags & kInTempTool) != 0;
      if ((flags & (kInLeft | kInMiddle)) != 0) w.EndButton(middle ? MouseButton::kMiddle : MouseButton::kLeft, 0, nullptr);
      w.SetInputFlag(kInOverlay, false);
      w.SetInputFlag(kInChanged, false);
      w.RefreshView(false);
    }
  } else if (key == ' ') {
    // Space commits with the last drag point as the end.
    CommitAndFinish(w, w.LastDragPoint());
  }
}

void SelectKey(TDrawWindow& w, int32_t key, uint32_t data) {
  // Cursor keys with nothing held move the selection in the move tools' key mode.
  const bool idle = (w.InputFlags() & (kInCollecting | kInLeft | kInRight | kInMiddle)) == 0;
  if (idle && key >= kKeyLeft && key <= kKeyDown) {
    MoveTools::EnterKeyMoveMode(w, 1, key);
    return;
  }
  ShapeKey(w, key, data);
}

// ---- commits ----

// The end stored as the last fixed point (counted when it differs from the one before).
int32_t CloseWithEnd(TDrawWindow& w, const TPoint& end) {
  std::vector<TPoint>& list = w.PositionList();
  int32_t& count = w.ShapeCount();
  PutAt(list, count, end);
  // The end is counted only when it differs from the last fixed point. With fixed [a, b], an end
  // of b leaves count 2, and an end of c makes it 3.
  if (count == 0 || list[static_cast<size_t>(count) - 1] != end) ++count;
  return count;
}

std::vector<TPoint> LayerPoints(TDrawWindow& w, int32_t count) {
  std::vector<TPoint> points;
  points.reserve(static_cast<size_t>(count));
  // Each point goes client → canvas floats → layer-relative → truncated.
  for (int32_t i = 0; i < count; ++i) points.push_back(Trunc(ToLayer(w, CanvasF(w, w.PositionList()[static_cast<size_t>(i)]))));
  return points;
}

bool FillCommit(TDrawWindow& w, const TPoint& press, const TPoint& end) {
  uint8_t index = 0;
  if (!IndexOf(kGroupShapeFill, w.ToolMode(), index)) return false;
  TPaper& paper = w.Document();
  const int32_t layer = paper.GetActiveLayerIndex();
  bool done = false;
  if (index == kRect || index == kEllipse) {
    // An ellipse with the press equal to the end fills nothing.
    if (index == kEllipse && press == end) return false;
    const SPointF a = CanvasF(w, press);
    SPointF b = CanvasF(w, end);
    if (Constrained(w, kGroupShapeFill)) Square(a.x, a.y, b.x, b.y);
    // The start is truncated to integers, but the end goes to the document as floats.
    const TPoint la = Trunc(ToLayer(w, a));
    const SPointF lb = ToLayer(w, b);
    done = index == kRect ? paper.FillRect(&w.Flow(), layer, true, true, la, lb)
                          : paper.FillEllipse(&w.Flow(), layer, true, la, lb, true);
  } else {
    // Polygons and freehand need two fixed points before the end and three after it is added.
    if (w.ShapeCount() < 2) return false;
    const int32_t count = CloseWithEnd(w, end);
    if (count < 3) return false;
    const std::vector<TPoint> points = LayerPoints(w, count);
    done = paper.FillPolygon(&w.Flow(), layer, true, count, points.data());
  }
  // The document is marked modified only when the fill reports success.
  if (done) w.SetModified(true);
  return done;
}

bool SelectCommit(TDrawWindow& w, const TPoint& press, const TPoint& rawEnd) {
  uint8_t index = 0;
  if (!IndexOf(kGroupShapeSelect, w.ToolMode(), index)) return false;
  TPaper& paper = w.Document();
  const int32_t layer = paper.GetActiveLayerIndex();
  // The document's current combine mode decides how the new area joins the existing selection.
  const int32_t mode = paper.GetSelectionCombineMode();
  bool done = false;
  if (index == kRect || index == kEllipse) {
    // Zero width or height in client points makes no rectangle; only a zero-size ellipse is
    // refused.
    if (index == kRect && (press.x == rawEnd.x || press.y == rawEnd.y)) return false;
    if (index == kEllipse && press == rawEnd) return false;
    // Rectangle ends also move back one grid cell plus one pixel: at zoom 4, raw (37, 21) snaps to
    // (36, 20) and then to (31, 15).
    const TPoint end = Snap(w, rawEnd, index == kRect);
    const SPointF a = CanvasF(w, press);
    SPointF b = CanvasF(w, end);
    if (Constrained(w, kGroupShapeSelect)) Square(a.x, a.y, b.x, b.y);
    const TPoint la = Trunc(ToLayer(w, a)), lb = Trunc(ToLayer(w, b));
    done = index == kRect ? paper.SelectRect(&w.Flow(), layer, true, mode, la, lb)
                          : paper.SelectEllipse(&w.Flow(), layer, true, mode, la, lb, true);
  } else {
    if (w.ShapeCount() < 2) return false;
    const int32_t count = CloseWithEnd(w, Snap(w, rawEnd, false));
    if (count < 3) return false;
    const std::vector<TPoint> points = LayerPoints(w, count);
    done = paper.SelectPolygon(&w.Flow(), layer, true, mode, count, points.data());
  }
  if (done) w.SetModified(true);
  return done;
}

// Group 6: the outline as pen strokes of the current pen, with pressure switched off.
void StrokePath(TDrawWindow& w, TStroke& stroke, const std::vector<SPointF>& points, bool closed, bool& painted) {
  const size_t n = points.size();
  if (n == 0) return;
  // The pressure this document's own binding paints with (its engine), not the one of whichever
  // window drew last.
  const float pressure = stroke.GetOpacityIn(&w.Document().StrokeSide());
  // Open paths, and paths of two or fewer points, are stroked in order and ended at the last
  // point. Closed paths return to the first point unless already there and end on it.
  if (!closed || n <= 2) {
    for (const SPointF& p : points) w.StrokeTo(stroke, false, p.x, p.y, pressure);
    w.StrokeEnd(stroke, false, points.back().x, points.back().y);
  } else {
    for (const SPointF& p : points) w.StrokeTo(stroke, false, p.x, p.y, pressure);
    if (points.back().x != points.front().x || points.back().y != points.front().y)
      w.StrokeTo(stroke, false, points.front().x, points.front().y, pressure);
    w.StrokeEnd(stroke, false, points.front().x, points.front().y);
  }
  // Set once any point was stroked, whatever the strokes themselves produced.
  painted = true;
}

bool ShapeCommit(TDrawWindow& w, const TPoint& press, const TPoint& end) {
  uint8_t index = 0;
  if (!IndexOf(kGroupShapePaint, w.ToolMode(), index)) return false;
  TStroke* stroke = w.MainStroke();
  if (stroke == nullptr) return false;
  CStrokeMngr* manager = w.Document().StrokeMngr();
  // Saved and restored on every way out.
  struct Restore {
    TStroke& stroke;
    CStrokeMngr* manager;
    bool ifSize, ifTransparency, programDriven, shapeStroke, rawPoints;
    SStrokeParam params{};
    int32_t interpolation = 0;
    // The destructor puts back the stroke's flags and the manager's parameters and interpolation
    // on every exit, including exceptions.
    ~Restore() {
      stroke.SetIfSize(ifSize);
      stroke.SetIfTransparency(ifTransparency);
      stroke.SetProgramDriven(programDriven);
      stroke.SetShapeStroke(shapeStroke);
      stroke.SetRawPoints(rawPoints);
      if (manager != nullptr) {
        manager->SetStrokeParams(params);
        manager->SetInterpolateMode(interpolation);
      }
    }
  } restore{*stroke, manager, stroke->GetIfSize(), stroke->GetIfTransparency(), stroke->IsProgramDriven(),
            stroke->GetShapeStroke(), stroke->GetRawPoints()};
  // Size and transparency are switched off on both the stroke and the manager's parameters, and
  // interpolation is set to 0, so the outline keeps one width and opacity.
  stroke->SetIfSize(false);
  stroke->SetIfTransparency(false);
  if (manager != nullptr) {
    manager->GetStrokeParams(restore.params);
    restore.interpolation = manager->GetInterpolateMode();
    SStrokeParam copy = restore.params;
    copy.ifSize = 0;
    copy.ifTransparency = 0;
    manager->SetStrokeParams(copy);
    manager->SetInterpolateMode(0);
  }
  stroke->SetProgramDriven(true);
  // The recording marks the strokes as shape strokes, which the player draws without
  // interpolation and with the points as given.
  stroke->SetShapeStroke(true);
  stroke->SetRawPoints(true);
  bool painted = false;
  try {
    std::vector<TPoint>& list = w.PositionList();
    int32_t& count = w.ShapeCount();
    std::vector<SPointF> path;
    auto clientPath = [&](int32_t n) {
      for (int32_t i = 0; i < n; ++i)
        path.push_back({static_cast<float>(list[static_cast<size_t>(i)].x), static_cast<float>(list[static_cast<size_t>(i)].y)});
    };
    bool closed = false;
    switch (index) {
      case kRect:
        // A rectangle needs all four corners (count above 3); otherwise the path stays empty and
        // nothing is painted.
        if (count > 3) clientPath(4);
        closed = true;
        break;
      case kPolygon:
        // The end is added as a fixed point; a single point is dropped, so one click paints
        // nothing.
        clientPath(CloseWithEnd(w, end));
        if (path.size() <= 1) path.clear();
        closed = true;
        break;
      case kEllipse: {
        std::vector<SPointF> outline;
        // The outline is rebuilt from the press and end rather than read from the list, then
        // mapped back to client floats.
        if (press != end && EllipseOutline(w, kGroupShapePaint, press, end, outline)) {
          for (SPointF q : outline) {
            w.Document().CanvasToClient(q.x, q.y);
            path.push_back(q);
          }
        }
        closed = true;
        break;
      }
      case kLineOrFree: {
        // The end is snapped again if the constraint key is held at release; the path is list[0]
        // through the end slot.
        const TPoint e = Constrained(w, kGroupShapePaint) && !list.empty() ? SnapLine(w, list[0], end) : end;
        PutAt(list, count, e);
        clientPath(count + 1);
        break;
      }
      // Polylines use the same closing step as polygons but stay open.
      case kPolyline:
        clientPath(CloseWithEnd(w, end));
        if (path.size() <= 1) path.clear();
        break;
      default: break;
    }
    StrokePath(w, *stroke, path, closed, painted);
  } catch (const std::bad_alloc&) {
    ShowWarningBox(Tx(TextId::PaperCommandOutOfMemory), w.Handle(), nullptr);
  } catch (const std::exception&) {
    ShowWarningBox(Tx(TextId::PaperCommandException), w.Handle(), nullptr);
  }
  if (painted) w.SetModified(true);
  return painted;
}

SToolHandler Record(int32_t group) {
  SToolHandler h;
  const bool select = group == kGroupShapeSelect;
  // Each slot gets the paint, selection or fill variant; release, double click, right click and
  // cancel share one version across the groups, except for the selection release.
  h.leftDown = group == kGroupShapePaint ? &ShapeDown : select ? &SelectDown : &FillDown;
  h.leftDrag = group == kGroupShapePaint ? &ShapeDrag : select ? &SelectDrag : &FillDrag;
  h.leftUp = select ? &SelectUp : &ShapeUp;
  h.leftDouble = &ShapeDouble;
  h.rightDown = &ShapeRightDown;
  h.hover = group == kGroupShapePaint ? &ShapeHover : select ? &SelectHover : &FillHover;
  h.keyDown = select ? &SelectKey : &ShapeKey;
  h.commit = group == kGroupShapePaint ? &ShapeCommit : select ? &SelectCommit : &FillCommit;
  h.cancel = &ToolRoutines::Finish;
  return h;
}

}  // namespace

// Outside entry points to the helpers above.
TPoint SnapToPixelGrid(TDrawWindow& w, const TPoint& point, bool moveBack) { return Snap(w, point, moveBack); }
bool ConstraintHeld(TDrawWindow& w, int32_t group) { return Constrained(w, group); }
TPoint SnapLineEnd(TDrawWindow& w, const TPoint& start, const TPoint& end) { return SnapLine(w, start, end); }
void RectangleCorners(TDrawWindow& w, int32_t group, const TPoint& press, const TPoint& point, TPoint& size) {
  RectCorners(w, group, press, point, size);
}

SToolHandler OutlineRecord() { return Record(kGroupShapePaint); }
SToolHandler FillRecord() { return Record(kGroupShapeFill); }
SToolHandler SelectRecord() { return Record(kGroupShapeSelect); }

bool Overlay(TDrawWindow& w, std::vector<TPoint>& points, bool& closed) {
  points.clear();
  closed = false;
  const int32_t group = GroupOfWindow(w);
  uint8_t index = 0;
  // Without kInOverlay the result is false with no points.
  if ((w.InputFlags() & kInOverlay) == 0) return false;
  const std::vector<TPoint>& list = w.PositionList();
  const int32_t count = w.ShapeCount();
  // For the drag group, index 3 takes the first two points as a line and index 4 takes four
  // corners as a closed rectangle once count is above 3.
  if (group == kGroupDrag && DragToolIndex(index, static_cast<uint8_t>(w.ToolMode()))) {
    // The gradient's line and the crop rectangle.
    if (index == 3 && list.size() >= 2) points.assign(list.begin(), list.begin() + 2);
    if (index == 4 && count > 3 && list.size() >= 4) points.assign(list.begin(), list.begin() + 4), closed = true;
    return points.size() >= 2;
  }
  if (!IndexOf(group, w.ToolMode(), index)) return false;
  auto take = [&](int32_t n) {
    // Clamped, so a short list cannot be read past its end.
    n = std::min<int32_t>(n, static_cast<int32_t>(list.size()));
    points.assign(list.begin(), list.begin() + n);
  };
  switch (index) {
    case kRect:
      if (count > 3) take(4), closed = true;
      break;
    case kPolygon:
      // With more than one fixed point the polygon is closed, including the rubber band; before
      // that the start and rubber band show as a line.
      if (count > 1) take(count + 1), closed = true;
      else take(2);
      break;
    case kEllipse:
      // A fill ellipse needs more than two outline points to show, and the other groups more than
      // one.
      if (count > (group == kGroupShapeFill ? 2 : 1)) take(count), closed = true;
      break;
    default:
      // Lines, polylines and freehand show their fixed points plus the rubber band, open.
      if (count > 0) take(count + 1);
      break;
  }
  // True only when there are at least two points to draw.
  return points.size() >= 2;
}

int32_t SelectCursorAt(TDrawWindow& w, uint32_t shift, const TPoint& point) {
  int32_t group = 0, variant = 0;
  // 0 leaves the cursor alone: under a temporary tool not held by the middle button, or when a
  // temporary tool would be taken now.
  if ((w.InputFlags() & kInTempTool) != 0 && (w.InputFlags() & kInMiddle) == 0) return 0;
  if ((w.InputFlags() & kInTempTool) == 0 && w.GetTempTool(group, variant, true)) return 0;
  TPaper& paper = w.Document();
  // Without an active mask or a selection the cursor is 5, whatever keys are held.
  if (!paper.HasActiveMask() || !paper.HasSelection()) return 5;
  const bool other = AppProfile().OtherToolCursor != 0;
  const bool shifted = (shift & kSsShift) != 0 || IsKeyDown(kVkShift);
  int32_t cursor = 5;
  // The combine key gives 7, or 8 with Shift; Shift alone gives 6; a point over selected pixels
  // returns 9 at once, without the +29 offset.
  if (CombineKeyHeld()) {
    cursor = shifted ? 8 : 7;
  } else if (shifted) {
    cursor = 6;
  } else if (paper.SelectionValueAt(point.x, point.y) > 0) {
    return 9;
  }
  return other ? cursor + 29 : cursor;
}

}  // namespace ShapeTools

}  // namespace tf
