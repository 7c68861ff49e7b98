/*
 * Keeps the navigator's picture: a framed thumbnail of the document centred in the control, with
 * the view's rotated rectangle drawn over it. The size, document, view and fit setters go through
 * Relayout, which fits the thumbnail rectangle and scale and then recomputes the view frame.
 * UpdatePreview stores what to redraw and renders at once, fetching thumbnail pixels from
 * OnRenderThumbnail. Mouse presses, moves and releases run a drag-or-rotate state that sets the
 * view centre or rotation, and the callbacks report changes back.
 */
#include "controls/Navigator.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "controls/Appearance.h"
#include "raster/Drawing.h"

namespace tf {

CNavigator::CNavigator() : frameColour_(AppearanceColors[acHighlight]) {}

void CNavigator::SetControlSize(int32_t width, int32_t height) {
  width = std::max(width, 0);
  height = std::max(height, 0);
  // Skips only when the size is unchanged and the picture already exists; the picture is kept at
  // least 1 x 1.
  if (width == controlWidth_ && height == controlHeight_ && picture_.IsValid()) return;
  controlWidth_ = width;
  controlHeight_ = height;
  picture_.Resize(std::max(width, 1), std::max(height, 1));
  Relayout();
  UpdatePreview(kNavigatorThumbnail | kNavigatorFrame);
}

void CNavigator::SetHasDocument(bool has) {
  if (has == hasDocument_) return;
  hasDocument_ = has;
  if (OnResize) OnResize();
  UpdatePreview(kNavigatorThumbnail | kNavigatorFrame);
}

void CNavigator::Relayout() {
  // Only a changed thumbnail rectangle resizes the thumbnail buffer and reports a resize. The
  // frame is recomputed in every case, because a new view size moves it without moving the
  // thumbnail. Relayout itself does not redraw.
  if (LayoutThumbnail()) {
    thumbnail_.Resize(std::max(InnerWidth(), 0), std::max(InnerHeight(), 0));
    if (OnResize) OnResize();
  }
  ComputeViewFrame();
}

void CNavigator::SetViewSize(int32_t width, int32_t height) {
  if (width == viewWidth_ && height == viewHeight_) return;
  viewWidth_ = width;
  viewHeight_ = height;
  Relayout();
}

void CNavigator::SetDocumentSize(int32_t width, int32_t height) {
  if (width == docWidth_ && height == docHeight_) return;
  docWidth_ = width;
  docHeight_ = height;
  Relayout();
}

void CNavigator::SetViewCenter(int32_t x, int32_t y) {
  if (x == centerX_ && y == centerY_) return;
  centerX_ = x;
  centerY_ = y;
  ComputeViewFrame();
  UpdatePreview(kNavigatorFrame);
  // Fires only on a real change and after the frame has been redrawn.
  if (OnViewCenterChanged) OnViewCenterChanged(x, y);
}

void CNavigator::SetScale(float scale) {
  // The frame scale divides by it.
  if (scale == scale_ || !std::isfinite(scale) || !(scale > 0.0f)) return;
  scale_ = scale;
  // frameScale_ turns view pixels into thumbnail pixels, which is the thumbnail's document scale
  // divided by the view's.
  frameScale_ = thumbScale_ / scale_;
  ComputeViewFrame();
  UpdatePreview(kNavigatorFrame);
}

void CNavigator::SetRotation(float radians) {
  if (radians == rotation_) return;
  rotation_ = radians;
  // ComputeViewFrame reads the cached cosine and sine.
  cos_ = static_cast<float>(std::cos(static_cast<double>(radians)));
  sin_ = static_cast<float>(std::sin(static_cast<double>(radians)));
  ComputeViewFrame();
  UpdatePreview(kNavigatorFrame);
  if (OnRotationChanged) OnRotationChanged(radians);
}

void CNavigator::SetFitToControl(bool limit) {
  if (limit == limitSize_) return;
  limitSize_ = limit;
  Relayout();
}

void CNavigator::SetThumbnailSize(int32_t width, int32_t height) {
  // Sizes below 5 are ignored, since 5 is the smallest thumbnail rectangle LayoutThumbnail builds.
  if (width < 5 || height < 5) return;
  if (width == boxWidth_ && height == boxHeight_) return;
  boxWidth_ = width;
  boxHeight_ = height;
  Relayout();
}

void CNavigator::UpdatePreview(uint8_t flags) {
  // Replaces any earlier flags; RenderPreview clears them when done.
  pending_ = flags;
  RenderPreview();
  if (OnInvalidate) OnInvalidate();
}

// Example: a 400 x 200 document in a 100 x 100 box gives 100 x 50, which fits a 120 x 80 control
// as 104 x 54. That yields scale 0.25 and the rectangle {8, 13, 112, 67}. Without the fit flag, or
// when it doesn't fit, the whole control is used and then one side shrinks to the document's
// shape. The scale is stored even when false is returned for an unchanged rectangle.
bool CNavigator::LayoutThumbnail() {
  if (docWidth_ < 1 || docHeight_ < 1) return false;
  int32_t w = boxWidth_, h = boxHeight_;
  if (docWidth_ < docHeight_)
    w = static_cast<int32_t>(static_cast<double>(docWidth_) * boxWidth_ / docHeight_ + 0.5);
  else
    h = static_cast<int32_t>(static_cast<double>(boxHeight_) * docHeight_ / docWidth_ + 0.5);
  if (limitSize_ && w + 4 <= controlWidth_ && h + 4 <= controlHeight_) {
    w += 4;
    h += 4;
  } else {
    w = controlWidth_;
    h = controlHeight_;
  }
  w = std::max(w, 5);
  h = std::max(h, 5);
  const float sx = static_cast<float>(w - 4) / static_cast<float>(docWidth_);
  const float sy = static_cast<float>(h - 4) / static_cast<float>(docHeight_);
  if (sx < sy) {
    thumbScale_ = sx;
    h = std::max(5, static_cast<int32_t>(static_cast<float>(docHeight_) * sx) + 4);
  } else {
    thumbScale_ = sy;
    w = std::max(5, static_cast<int32_t>(static_cast<float>(docWidth_) * sy) + 4);
  }
  frameScale_ = thumbScale_ / scale_;
  const int32_t left = (controlWidth_ - w) / 2, top = (controlHeight_ - h) / 2;
  const TRect r{left, top, left + w, top + h};
  if (r == thumbRect_) return false;
  thumbRect_ = r;
  ComputeViewFrame();
  return true;
}

TRect CNavigator::GetInnerRect() const {
  return TRect{thumbRect_.left + 2, thumbRect_.top + 2, thumbRect_.right - 2, thumbRect_.bottom - 2};
}
int32_t CNavigator::InnerWidth() const { return thumbRect_.right - thumbRect_.left - 4; }
int32_t CNavigator::InnerHeight() const { return thumbRect_.bottom - thumbRect_.top - 4; }

void CNavigator::ComputeViewFrame() {
  const float hx = static_cast<float>(viewWidth_ - 1) / 2.0f, hy = static_cast<float>(viewHeight_ - 1) / 2.0f;
  // Corners in the order top-left, top-right, bottom-right, bottom-left, so frame_[0] to frame_[1]
  // is the view's top edge. They are rotated about the view centre, scaled, and placed at the
  // centre's thumbnail position.
  const SPointF corners[4] = {{-hx, -hy}, {hx, -hy}, {hx, hy}, {-hx, hy}};
  const float ox = static_cast<float>(thumbRect_.left + 2) + static_cast<float>(centerX_) * thumbScale_;
  const float oy = static_cast<float>(thumbRect_.top + 2) + static_cast<float>(centerY_) * thumbScale_;
  for (int32_t i = 0; i < 4; ++i) {
    const float x = cos_ * corners[i].x - sin_ * corners[i].y;
    const float y = sin_ * corners[i].x + cos_ * corners[i].y;
    frame_[i] = SPointF{x * frameScale_ + ox, y * frameScale_ + oy};
  }
}

void CNavigator::RenderPreview() {
  if (!picture_.IsValid()) return;
  const int32_t w = picture_.Width(), h = picture_.Height();
  const uint32_t face = AppearanceColors[acBtnFace];
  if (!hasDocument_) {
    picture_.FillValue(face);
    pending_ = 0;
    return;
  }
  // The stored thumbnail is copied in for any pending flag, which wipes the old frame before the
  // new one is drawn; only the thumbnail flag asks the callback for new pixels.
  if (pending_ != 0) {
    if ((pending_ & kNavigatorThumbnail) != 0 && OnRenderThumbnail)
      OnRenderThumbnail(thumbnail_, InnerWidth(), InnerHeight());
    if (thumbnail_.IsValid()) {
      TPoint at{thumbRect_.left + 2, thumbRect_.top + 2};
      SRectWH all{0, 0, thumbnail_.Width(), thumbnail_.Height()};
      picture_.CopyFrom(thumbnail_, at, all);
    }
    if ((pending_ & kNavigatorFrame) != 0) {
      // Anti-aliasing is used only when rotated, so an upright frame stays on whole pixels.
      const bool aa = rotation_ != 0.0f;
      for (int32_t i = 0; i < 4; ++i) {
        const SPointF& a = frame_[i];
        // & 3 wraps the last corner back to the first.
        const SPointF& b = frame_[(i + 1) & 3];
        DrawLineAA(picture_, frameColour_, aa, a.x, a.y, b.x, b.y);
      }
      // Where up is.
      DrawSoftDot(picture_, frameColour_, true, (frame_[0].x + frame_[1].x) / 2.0f, (frame_[0].y + frame_[1].y) / 2.0f,
                  2.0f, 1.0f, false);
    }
  }
  const TRect& r = thumbRect_;
  // The four bands around the thumbnail get the face colour; the two frames then cover the
  // rectangle's 2-pixel border, which is why the inner area starts at + 2.
  picture_.FillRectCoords(0, 0, w, std::max(r.top, 0), face);
  picture_.FillRectCoords(0, r.bottom, w, h - r.bottom, face);
  picture_.FillRectCoords(0, r.top, std::max(r.left, 0), r.bottom - r.top, face);
  picture_.FillRectCoords(r.right, r.top, w - r.right, r.bottom - r.top, face);
  const int32_t rw = r.right - r.left, rh = r.bottom - r.top;
  FrameRectTwoTone(picture_, SRectWH{r.left, r.top, rw, rh}, AppearanceColors[acBtnShadow],
                   AppearanceColors[acBtnHighlight], 255);
  FrameRect(picture_, SRectWH{r.left + 1, r.top + 1, rw - 2, rh - 2}, AppearanceColors[acWindowFrame], 255);
  pending_ = 0;
}

// Undoes the thumbnail offset and scale and truncates toward zero. First the point is clamped to
// the inner area widened by mx and my, half the gap between the frame's diagonal extent and the
// thumbnail, so a drag past the edge can centre the view beyond the document by that much.
bool CNavigator::PointToDocument(int32_t x, int32_t y, int32_t& docX, int32_t& docY) const {
  if (!(thumbScale_ > 0.0f)) return false;
  const float px = static_cast<float>(x - (thumbRect_.left + 2));
  const float py = static_cast<float>(y - (thumbRect_.top + 2));
  const float iw = static_cast<float>(InnerWidth()), ih = static_cast<float>(InnerHeight());
  // The diagonal's extent against the thumbnail.
  const float mx = std::fabs(std::fabs(frame_[2].x - frame_[0].x) - iw) / 2.0f;
  const float my = std::fabs(std::fabs(frame_[2].y - frame_[0].y) - ih) / 2.0f;
  const double dx = std::min(std::max(px, -mx), iw + mx) / thumbScale_;
  const double dy = std::min(std::max(py, -my), ih + my) / thumbScale_;
  // Refuses results that would not fit in int32.
  if (!(std::fabs(dx) < 2147483647.0) || !(std::fabs(dy) < 2147483647.0)) return false;
  docX = static_cast<int32_t>(dx);
  docY = static_cast<int32_t>(dy);
  return true;
}

float CNavigator::AngleAt(int32_t x, int32_t y) const {
  // Angles are measured about the thumbnail rectangle's centre; reverseRotation_ flips their sign.
  const int32_t cx = thumbRect_.left + (thumbRect_.right - thumbRect_.left) / 2;
  const int32_t cy = thumbRect_.top + (thumbRect_.bottom - thumbRect_.top) / 2;
  const float a = static_cast<float>(std::atan2(static_cast<double>(y - cy), static_cast<double>(x - cx)));
  return reverseRotation_ ? -a : a;
}

bool CNavigator::InInner(int32_t x, int32_t y) const {
  const TRect r = GetInnerRect();
  return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

bool CNavigator::LeftDown(int32_t x, int32_t y, bool alt) {
  // A second press during a gesture is ignored; the press point is stored even when the press
  // falls outside the inner area.
  if (dragging_ || rotating_) return false;
  pressX_ = x;
  pressY_ = y;
  if (!InInner(x, y)) return false;
  // Alt with the left button starts a rotation exactly as the right button does; a plain press
  // centres the view on the point at once and starts a drag.
  if (alt) {
    rotating_ = true;
    rotationStarted_ = false;
    pressAngle_ = AngleAt(x, y);
  } else {
    dragging_ = true;
    int32_t dx, dy;
    if (PointToDocument(x, y, dx, dy)) SetViewCenter(dx, dy);
  }
  return true;
}

bool CNavigator::RightDown(int32_t x, int32_t y) {
  if (dragging_ || rotating_) return false;
  pressX_ = x;
  pressY_ = y;
  if (!InInner(x, y)) return false;
  rotating_ = true;
  rotationStarted_ = false;
  pressAngle_ = AngleAt(x, y);
  return true;
}

void CNavigator::MouseMove(int32_t x, int32_t y, bool turnHeld, int32_t dragX, int32_t dragY) {
  if (dragging_) {
    int32_t dx, dy;
    if (PointToDocument(x, y, dx, dy)) SetViewCenter(dx, dy);
    return;
  }
  // A rotation begins only with turnHeld and after the pointer has moved more than dragX or dragY
  // from the press. From then on the rotation is set to the press angle minus the current angle,
  // replacing any earlier rotation: a press at 0.5 rad with the pointer now at 0.2 rad gives 0.3.
  if (rotating_ && !rotationStarted_ && turnHeld &&
      (std::abs(x - pressX_) > dragX || std::abs(y - pressY_) > dragY))
    rotationStarted_ = true;
  if (rotating_ && rotationStarted_) SetRotation(pressAngle_ - AngleAt(x, y));
}

void CNavigator::ButtonUp() {
  // A drag needs no more work here, since each move already set the centre.
  dragging_ = false;
  if (rotating_) {
    rotating_ = false;
    // A click turns the view back upright.
    if (!rotationStarted_) SetRotation(0.0f);
  }
  rotationStarted_ = false;
}

}  // namespace tf
