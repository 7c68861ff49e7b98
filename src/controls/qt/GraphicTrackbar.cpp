/*
 * Draws a slider or dial whose drawn position position_ always lies in 0..1 unless the in-filter
 * returns something else. SetPosition passes values through the in-filter, and GetPosition passes
 * them through the out-filter. On resize, LayOut recomputes the track rectangle before the base
 * re-renders, so RenderGraphic uses the new track. A press or drag goes through TakePointAt, which
 * skips the in-filter and fires Change every time. RenderGraphic draws a bevelled track with an
 * optional centre line and a thumb glyph, or for dial orientations a round frame and a needle,
 * then grays everything out when disabled.
 */
#include "controls/qt/GraphicTrackbar.h"

#include <QEvent>
#include <QMouseEvent>
#include <algorithm>
#include <cmath>

#include "controls/Appearance.h"

namespace tf {

namespace {

constexpr SChannelOps kCopy{ChannelCopy, ChannelCopy};
constexpr SChannelOps kOver{ChannelBlend, ChannelKeep};

// NaN is treated as equal to NaN, so a filter that keeps returning NaN does not fire a change each
// time.
bool SamePosition(float a, float b) { return a == b || (std::isnan(a) && std::isnan(b)); }

}  // namespace

TGraphicTrackbar::TGraphicTrackbar(QWidget* parent) : GraphicControl(parent) {
  Graphic().SetBackground(AppearanceColors[acBtnFace]);
  Graphic().SetSize(4, 4);
  setMouseTracking(true);
  LayOut();
}

void TGraphicTrackbar::SetOrientation(TGraphicTrackbarOrientation orientation) {
  if (orientation == orientation_) return;
  orientation_ = orientation;
  LayOut();
  Rerender();
}

float TGraphicTrackbar::GetPosition() const {
  float p = position_;
  if (OnOutFilter) OnOutFilter(const_cast<TGraphicTrackbar*>(this), p);
  return p;
}

void TGraphicTrackbar::SetPosition(float position) {
  // For example, 1.7 becomes 1.0 and -0.2 becomes 0.0; NaN becomes 0.
  float p = std::min(1.0f, std::max(0.0f, position));
  if (std::isnan(position)) p = 0.0f;
  // The in-filter may hand back anything; it is stored and drawn as given.
  if (OnInFilter) OnInFilter(this, p);
  // The comparison is made after filtering, so an unchanged filtered value neither repaints nor
  // fires OnChange.
  if (SamePosition(p, position_)) return;
  position_ = p;
  Rerender();
  Change();
}

void TGraphicTrackbar::SetCenterLine(bool centerLine) {
  if (centerLine == centerLine_) return;
  centerLine_ = centerLine;
  Rerender();
}

void TGraphicTrackbar::Change() {
  if (OnChange) OnChange(this);
}

void TGraphicTrackbar::LayOut() { track_ = TrackbarTrackRect(orientation_, width(), height()); }

void TGraphicTrackbar::resizeEvent(QResizeEvent* event) {
  // This must come before the base call, because the base's resize re-renders from track_.
  LayOut();
  GraphicControl::resizeEvent(event);
}

void TGraphicTrackbar::changeEvent(QEvent* event) {
  GraphicControl::changeEvent(event);
  // Enabling or disabling changes only the gray overlay, so the surface is rendered again.
  if (event->type() == QEvent::EnabledChange) Rerender();
}

void TGraphicTrackbar::RenderGraphic() {
  TMemoryGraphic& g = Graphic();
  // The surface follows the control but is kept at least 4 x 4.
  const int32_t w = std::max(width(), 4), h = std::max(height(), 4);
  if (g.Width() != w || g.Height() != h) g.SetSize(w, h);
  g.SetBackground(AppearanceColors[acBtnFace]);
  g.Clear();
  const uint32_t frame = AppearanceColors[acWindowFrame];
  const TAppearanceManager& appearance = AppearanceManager();
  const TRect& t = track_;
  switch (orientation_) {
    case TGraphicTrackbarOrientation::gtHorizontal: {
      g.DrawBevel(t, 1, AppearanceColors[acBtnShadow], AppearanceColors[acBtnHighlight], kCopy);
      g.FrameRect({t.left + 1, t.top + 1, t.right - 1, t.bottom - 1}, 1, frame, kCopy);
      if (centerLine_) {
        const int32_t x = t.left + (t.right - t.left) / 2;
        g.FillRect({x, t.top + 1, x + 1, t.bottom - 1}, frame, kCopy);
      }
      const TMemoryGraphic& thumb = appearance.GetMarkGlyph(1);
      // The horizontal thumb sits 2 pixels from the top, at an x derived from the width and the
      // position.
      g.DrawGraphic(TrackbarThumbX(width(), position_), 2, thumb.Width(), thumb.Height(), thumb, 0, 0, kOver);
      break;
    }
    case TGraphicTrackbarOrientation::gtVertical: {
      g.DrawBevel(t, 1, AppearanceColors[acBtnShadow], AppearanceColors[acBtnHighlight], kCopy);
      g.FrameRect({t.left + 1, t.top + 1, t.right - 1, t.bottom - 1}, 1, frame, kCopy);
      if (centerLine_) {
        const int32_t y = t.top + (t.bottom - t.top) / 2;
        g.FillRect({t.left + 1, y, t.right - 1, y + 1}, frame, kCopy);
      }
      const TMemoryGraphic& thumb = appearance.GetMarkGlyph(7);
      // The vertical thumb is centred as a 10-pixel-wide glyph; a 30-pixel-wide control puts it at
      // x 10.
      g.DrawGraphic((width() - 10) / 2, TrackbarThumbY(height(), position_), thumb.Width(), thumb.Height(), thumb, 0,
                    0, kOver);
      break;
    }
    default: {
      // Every other orientation is a dial. Its round frame uses the shorter side of the track, and
      // the needle runs from the centre to a tip set by the position.
      g.FrameDot(t.left, t.top, std::min(t.right - t.left, t.bottom - t.top), 1, frame, kOver);
      SPointF centre, tip;
      TrackbarNeedle(orientation_, g.Width(), g.Height(), position_, centre, tip);
      g.DrawLine(centre, tip, frame, kOver);
      break;
    }
  }
  // The whole surface, thumb included, is blended toward a two-thirds face colour.
  if (!isEnabled()) g.FillRect({0, 0, g.Width(), g.Height()}, AppearanceColors[acBtnFaceTwoThirds], kOver);
}

void TGraphicTrackbar::TakePointAt(QPoint point) {
  const float p = TrackbarPositionAt(orientation_, width(), height(), point.x(), point.y());
  // Clamped only: the in-filter is not applied, and Change fires even when the position did not
  // move.
  position_ = std::min(1.0f, std::max(0.0f, p));
  Rerender();
  Change();
}

void TGraphicTrackbar::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !CanHotTrack(this)) return;
  dragging_ = true;
  // The QPointer is null once the focus widget is deleted, so a deleted control is skipped.
  if (!focusControl_.isNull()) focusControl_->setFocus();
  TakePointAt(event->position().toPoint());
}

void TGraphicTrackbar::mouseMoveEvent(QMouseEvent* event) {
  // Moves without a drag in progress do nothing, but EnterHotState still runs first and clears the
  // siblings' hot state.
  if (EnterHotState(this) && dragging_) TakePointAt(event->position().toPoint());
}

void TGraphicTrackbar::mouseReleaseEvent(QMouseEvent* event) {
  // The drag ends on a left release whatever the hot-track state is.
  if (event->button() == Qt::LeftButton) dragging_ = false;
}

}  // namespace tf
