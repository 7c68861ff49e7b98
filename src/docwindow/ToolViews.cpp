/*
 * Implements the zoom, eyedropper, view-drag and click tools and assembles their handler records.
 * Each record starts from ZoomRecord's double-click, hover, commit and cancel routines and swaps
 * in only the slots it needs. The view-drag handlers take their variant (hand, rotation or brush
 * size) from the tool mode. ViewDown stores the value at the press, ViewDrag changes it relative
 * to the press point, ViewUp finishes, and Escape in ViewKey restores it. ClickTool maps the tool
 * mode to a fill or the magic wand at the layer point under the click.
 */
#include "docwindow/ToolViews.h"

#include <cmath>

#include "program/AppProfile.h"
#include "docwindow/DrawWindow.h"
#include "docwindow/ToolWindow.h"
#include "document/LayerData.h"
#include "paint/ToolDefs.h"
#include "platform/Host.h"

namespace tf {

namespace ViewTools {

namespace {

constexpr double kPi = 3.14159265358979323846;

enum : uint8_t { kHand = 0, kRotate = 1, kBrushSize = 2 };
enum : uint8_t { kSeedFill = 2, kWand = 3, kMagicEraser = 4 };

// The modifier of the scheme: Ctrl in scheme 1, Alt in scheme 0.
bool SchemeKeyHeld() { return IsKeyDown(AppProfile().ShortcutMode == 1 ? kVkControl : kVkMenu); }

// ---- zoom ----

void ZoomClick(TDrawWindow& w, uint32_t, const TPoint& point) {
  const bool right = (w.InputFlags() & kInRight) != 0;
  // The zoom goes in exactly when one of "right button" and "mode 31" holds: a left click outside
  // mode 31 gives false, and a right click there also gives false.
  bool in = right != (w.ToolMode() == 31);
  // The scheme key reverses the direction, except while a temporary tool is held.
  if ((w.InputFlags() & kInTempTool) == 0 && SchemeKeyHeld()) in = !in;
  w.ZoomStepAt(point, in);
}

// ---- eyedropper ----

void PickColour(TDrawWindow& w, uint32_t shift, const TPoint& point) {
  // A right press is passed on as a right-button shift state, with the left bit cleared, so
  // PickColourAt sees which button picked.
  if ((w.InputFlags() & kInRight) != 0) shift = (shift & ~kSsLeft) | kSsRight;
  w.PickColourAt(point, shift);
}

// ---- view drags ----

uint8_t ViewVariant(TDrawWindow& w) {
  uint8_t index = kHand;
  HandToolIndex(index, static_cast<uint8_t>(w.ToolMode()));
  return index;
}

bool Rotating(TDrawWindow& w, uint8_t variant) {
  // The right button turns the hand into rotation; the brush-size variant never rotates.
  return variant == kRotate || (variant == kHand && (w.InputFlags() & kInRight) != 0);
}

void ViewDown(TDrawWindow& w, uint32_t, const TPoint& point) {
  const uint8_t variant = ViewVariant(w);
  if (variant == kBrushSize) {
    ToolWindow* tool = w.Owner().Tool();
    // The nib size at the press is the base each drag offset applies to; it is 0 without a tool
    // window.
    w.ValueAtPress() = tool != nullptr ? tool->GetNibSize() : 0.0f;
  } else {
    // Smoothing is suspended only for hand and rotation drags; ViewUp or ViewKey restores it.
    w.SuspendSmoothing();
    if (Rotating(w, variant)) w.ValueAtPress() = w.Document().rotation.radians;
  }
  w.SetLastDragPoint(point);
}

void Rotate(TDrawWindow& w, const TPoint& point) {
  if (point == w.LastDragPoint()) return;
  w.BuildCanvasRegion();
  const SSize client = w.Site().ClientSize();
  const TPoint c{client.width / 2, client.height / 2};
  const double px = w.PressPoint().x - c.x, py = w.PressPoint().y - c.y;
  const double qx = point.x - c.x, qy = point.y - c.y;
  // phi is the signed angle from the press vector to the current vector around the client centre
  // (atan2 of cross over dot). With centre (100,100), press (200,100) and point (100,200):
  // p=(100,0), q=(0,100), cross 10000, dot 0, so phi = pi/2.
  const double phi = std::atan2(px * qy - py * qx, px * qx + py * qy);
  const bool first = (w.InputFlags() & kInChanged) == 0;
  // The new angle is the press angle minus phi, in degrees. The first call of a drag (no
  // kInChanged yet) tells SetViewRotation that a rotation starts.
  w.SetViewRotation(first, static_cast<float>((w.ValueAtPress() - phi) * 180.0 / kPi));
  w.SetInputFlag(kInChanged, true);
  w.SetLastDragPoint(point);
}

void ViewDrag(TDrawWindow& w, uint32_t, const TPoint& point) {
  const uint8_t variant = ViewVariant(w);
  if (variant == kBrushSize) {
    ToolWindow* tool = w.Owner().Tool();
    const int32_t dx = point.x - w.PressPoint().x;
    // Only the horizontal distance from the press counts. The size is recomputed from the press
    // value each time, so it never accumulates.
    if (tool != nullptr && dx != 0) {
      float minimum = 0, maximum = 0;
      tool->GetNibSizeLimits(minimum, maximum);
      tool->SetNibSize(BrushSizeAfterDrag(w.ValueAtPress(), dx, minimum, maximum));
      w.SetInputFlag(kInChanged, true);
    }
    w.DrawBrushOutlineAt(point.x, point.y);
    return;
  }
  if (Rotating(w, variant)) {
    Rotate(w, point);
    return;
  }
  const TPoint last = w.LastDragPoint();
  // Panning scrolls by the step since the previous drag point; an unmoved pointer does nothing.
  if (point == last) return;
  w.ScrollBy(point.x - last.x, point.y - last.y);
  w.SetLastDragPoint(point);
}

void ViewUp(TDrawWindow& w, uint32_t, const TPoint&) {
  const uint8_t variant = ViewVariant(w);
  // The brush-size drag suspended no smoothing, so there is nothing to restore.
  if (variant == kBrushSize) return;
  w.RestoreSmoothing();
  if (!Rotating(w, variant)) return;
  if ((w.InputFlags() & kInChanged) == 0) {
    // A click without a drag turns the view back upright.
    w.ResetViewRotation();
    w.RefreshView(false);
  } else if (w.Document().UseSmoothZoom()) {
    w.RefreshView(true);
  }
}

void ViewKey(TDrawWindow& w, int32_t key, uint32_t) {
  const uint16_t flags = w.InputFlags();
  // Escape cancels only while a button is down, and only a rotation.
  if (key != kKeyEscape || (flags & (kInLeft | kInRight | kInMiddle)) == 0) return;
  if (!Rotating(w, ViewVariant(w))) return;
  if ((flags & kInChanged) != 0) {
    // A zero press angle means the upright view, which a reset restores. Any other press angle is
    // set back in degrees on the view and in radians on the document.
    if (w.ValueAtPress() == 0.0f) {
      w.ResetViewRotation();
    } else {
      w.SetViewRotation(false, static_cast<float>(w.ValueAtPress() * 180.0 / kPi));
      w.Document().SetRotationAngle(w.ValueAtPress());
    }
    w.RefreshView(false);
  }
  w.RestoreSmoothing();
  const MouseButton button = (flags & kInRight) != 0 ? MouseButton::kRight
                             : (flags & kInMiddle) != 0 ? MouseButton::kMiddle
                                                        : MouseButton::kLeft;
  w.SetInputFlag(kInChanged, false);
  // The drag ends without its release routine: the view stays as restored.
  w.EndButton(button, 0, nullptr);
}

// ---- click tools ----

void ClickTool(TDrawWindow& w, uint32_t, const TPoint& point) {
  uint8_t index = 0;
  if (!ClickToolIndex(index, static_cast<uint8_t>(w.ToolMode()))) return;
  TPaper& paper = w.Document();
  const int32_t layer = paper.GetActiveLayerIndex();
  const CLayerData* data = paper.GetLayer(layer);
  if (data == nullptr) return;
  float cx = 0, cy = 0;
  w.ClientToCanvasF(static_cast<float>(point.x), static_cast<float>(point.y), cx, cy);
  const TPoint offset = paper.GetLayerOffset(layer);
  // The seed is the truncated canvas point plus the layer offset, in store coordinates: canvas
  // (10.7, 3.2) with offset (-5, 2) gives (5, 5).
  const TPoint seed{TruncToInt(cx) + offset.x, TruncToInt(cy) + offset.y};
  const TPoint size{data->StoreWidth(), data->StoreHeight()};
  // A click outside the layer store does nothing.
  if (seed.x < 0 || seed.y < 0 || seed.x >= size.x || seed.y >= size.y) return;
  const CAppProfile& profile = AppProfile();
  bool done = false;
  // Any click-tool index other than kWand bucket-fills; the magic eraser is that fill with its
  // erase flag set.
  if (index == kWand) {
    done = paper.MagicWand(&w.Flow(), layer, true, profile.wandAntiAlias, paper.GetSelectionCombineMode(), seed);
  } else {
    done = paper.BucketFill(&w.Flow(), layer, true, index == kMagicEraser, profile.fillAntiAlias, seed);
  }
  // Only a reported success marks the document modified; the refresh and the changed flag happen
  // either way.
  if (done) w.SetModified(true);
  w.RefreshView(true);
  w.SetInputFlag(kInChanged, true);
}

void ClickHover(TDrawWindow& w, uint32_t shift, const TPoint& point) {
  w.TrackPointer(point);
  // Only mode 20 chooses its own hover cursor.
  if (w.ToolMode() != 20) return;
  const int32_t cursor = WandCursor(w, shift);
  if (cursor != 0) w.Site().SetCursorSlot(cursor);
}

}  // namespace

float BrushSizeAfterDrag(float sizeAtPress, int32_t dx, float minimum, float maximum) {
  // An image nib whose scale range is a single value has no range to spread the drag over.
  if (!(maximum > minimum)) return sizeAtPress;
  const float d = static_cast<float>(dx) * 100.0f;
  // Size 50 at the press, a 3-pixel drag and limits 0.1 to 200 give 50 + 300 / 199.9 ≈ 51.5.
  return sizeAtPress + d / (maximum - minimum);
}

int32_t WandCursor(TDrawWindow& w, uint32_t shift) {
  int32_t group = 0, variant = 0;
  // No wand cursor while a temporary tool is active or GetTempTool reports one.
  if ((w.InputFlags() & kInTempTool) != 0 || w.GetTempTool(group, variant, true)) return 0;
  // Without an active mask the wand shows slot 22.
  if (!w.Document().HasActiveMask()) return 22;
  const int32_t c = SchemeKeyHeld() ? 36 : 34;
  const bool shifted = (shift & kSsShift) != 0 || IsKeyDown(kVkShift);
  if (AppProfile().OtherToolCursor != 0) return shifted ? c + 1 : c;
  // The base is 36 with the scheme key, else 34. With OtherToolCursor set, Shift adds 1; otherwise
  // Shift gives base - 11 and no Shift gives base - 12. For example, no scheme key, Shift held and
  // the setting at 0 give 34 - 11 = 23.
  return shifted ? c - 11 : c - 12;
}

SToolHandler ZoomRecord() {
  SToolHandler h;
  h.leftDown = &ZoomClick;
  h.rightDown = &ZoomClick;
  h.leftDouble = &ToolRoutines::GrabberReset;
  h.hover = &ToolRoutines::TrackPointer;
  h.commit = &ToolRoutines::NoCommit;
  h.cancel = &ToolRoutines::Finish;
  return h;
}

SToolHandler EyedropperRecord() {
  SToolHandler h = ZoomRecord();
  h.leftDown = &PickColour;
  h.rightDown = &PickColour;
  return h;
}

SToolHandler ViewRecord() {
  // Both buttons share the down, drag and up routines; Rotating tells them apart by kInRight.
  SToolHandler h = ZoomRecord();
  h.leftDown = &ViewDown;
  h.leftDrag = &ViewDrag;
  h.leftUp = &ViewUp;
  h.rightDown = &ViewDown;
  h.rightDrag = &ViewDrag;
  h.rightUp = &ViewUp;
  h.keyDown = &ViewKey;
  return h;
}

SToolHandler ClickRecord() {
  SToolHandler h = ZoomRecord();
  h.leftDown = &ClickTool;
  // The right button picks instead of filling.
  h.rightDown = &ToolRoutines::RightPick;
  h.hover = &ClickHover;
  return h;
}

}  // namespace ViewTools

}  // namespace tf
