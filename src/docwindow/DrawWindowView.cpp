// TDrawWindow: scroll bars and positions, centring, scrolling, zoom, rotation and fitting.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "program/AppProfile.h"
#include "docwindow/DrawWindow.h"
#include "docwindow/ToolWindow.h"
#include "paper/ViewRender.h"
#include "platform/Host.h"
#include "raster/Drawing.h"

namespace tf {

// Gathers in one snapshot what the layout helpers need: canvas size, zoom as a ratio, client size,
// margins and scroll bar thicknesses.
void TDrawWindow::ViewInputs(SViewInputs& in) const {
  const SSize client = site_.ClientSize();
  in.canvasWidth = paper_->canvasWidth;
  in.canvasHeight = paper_->canvasHeight;
  in.zoomNumerator = paper_->zoom.numerator;
  in.zoomDenominator = paper_->zoom.denominator;
  in.clientWidth = client.width;
  in.clientHeight = client.height;
  in.marginX = marginX_;
  in.marginY = marginY_;
  in.horizontalBarHeight = site_.ScrollBarThickness(true);
  in.verticalBarWidth = site_.ScrollBarThickness(false);
}

// Fills in and both bar geometries and applies them. Callers then read the maximum values for
// positioning.
void TDrawWindow::SetBarGeometry(SViewInputs& in, SScrollBarGeometry& horizontal, SScrollBarGeometry& vertical) {
  ViewInputs(in);
  ComputeScrollBars(in, horizontal, vertical);
  site_.SetScrollBar(true, horizontal);
  site_.SetScrollBar(false, vertical);
}

void TDrawWindow::NavigatorChanged() {
  if (ToolWindow* tool = owner_.Tool()) tool->UpdateNavigator();
}

void TDrawWindow::ShowRotationPanel() {
  owner_.SetStatusText(RotationText(paper_->rotation.degrees), kPanelRotation);
}

// Does nothing while the window is being destroyed or before the canvas is ready. A rotated view
// only hides the bars and keeps their positions. Visibility follows the profile's showScrollBar. A
// given centre moves both positions to centre that canvas point, and the current positions are
// then always applied to the paper.
void TDrawWindow::UpdateScrollBars(const TPoint* centre) {
  if (paper_ == nullptr || paper_->ready == 0 || destroying_) return;
  if (paper_->IsRotated()) {
    site_.SetScrollBarsVisible(false);
    return;
  }
  SViewInputs in;
  SScrollBarGeometry horizontal, vertical;
  SetBarGeometry(in, horizontal, vertical);
  site_.SetScrollBarsVisible(AppProfile().showScrollBar);
  if (centre != nullptr) {
    const float z = in.Zoom();
    site_.SetScrollPosition(true, ScrollPositionCentring(static_cast<float>(centre->x), z, in.clientWidth, marginX_));
    site_.SetScrollPosition(false,
                            ScrollPositionCentring(static_cast<float>(centre->y), z, in.clientHeight, marginY_));
  }
  ApplyScrollPosition(site_.ScrollPosition(true), site_.ScrollPosition(false));
}

// PlaceScrollPosition may correct the positions, and a corrected one is written back only when it
// differs. The client size and the margins (left, right, top, bottom) are kept as laid out. The
// rotation centre is reset to the view centre, so a later rotation turns around what is shown.
void TDrawWindow::ApplyScrollPosition(int32_t horizontal, int32_t vertical) {
  if (paper_ == nullptr || paper_->IsRotated()) return;
  SViewInputs in;
  ViewInputs(in);
  const SScrollPlacement place = PlaceScrollPosition(in, horizontal, vertical);
  if (place.positionX != site_.ScrollPosition(true)) site_.SetScrollPosition(true, place.positionX);
  if (place.positionY != site_.ScrollPosition(false)) site_.SetScrollPosition(false, place.positionY);
  paper_->SetViewScroll(place.clientOffset.x, place.clientOffset.y);
  paper_->SetViewOffset(place.canvasOrigin.x, place.canvasOrigin.y);
  laidOutClient_ = SSize{in.clientWidth, in.clientHeight};
  margins_[0] = place.marginLeft;
  margins_[1] = place.marginRight;
  margins_[2] = place.marginTop;
  margins_[3] = place.marginBottom;
  int32_t cx = 0, cy = 0;
  paper_->GetViewCenter(in.clientWidth, in.clientHeight, cx, cy);
  paper_->SetRotationCenter(static_cast<float>(cx), static_cast<float>(cy));
  UpdateVisibleRect();
}

// The point is clamped into the canvas, so x = -5 becomes 0. The bars are updated first so their
// ranges match the current zoom before the positions are set. A rotated view moves its rotation
// centre instead. A shown brush outline is hidden across the refresh and then drawn again at the
// mouse.
void TDrawWindow::ScrollToCanvasPoint(bool refit, float x, float y) {
  if (paper_ == nullptr || paper_->ready == 0) return;
  if (refit && !site_.IsMinimized() && !site_.IsMaximized()) FitWindowToImage(false);
  x = std::clamp(x, 0.0f, static_cast<float>(paper_->canvasWidth));
  y = std::clamp(y, 0.0f, static_cast<float>(paper_->canvasHeight));
  UpdateScrollBars(nullptr);
  const SSize client = site_.ClientSize();
  const float z = paper_->GetZoom();
  if (paper_->IsRotated()) {
    paper_->SetRotationCenter(x, y);
  } else {
    site_.SetScrollPosition(true, ScrollPositionCentring(x, z, client.width, marginX_));
    site_.SetScrollPosition(false, ScrollPositionCentring(y, z, client.height, marginY_));
  }
  UpdateCaption(false);
  const bool outline = outlineShown_;
  outlineShown_ = false;
  RefreshView(ViewNeedsRebuild());
  NavigatorChanged();
  if (outline) {
    const TPoint mouse = site_.MousePosition();
    DrawBrushOutlineAt(mouse.x, mouse.y);
  }
}

// The rotation centre takes the point before clamping, while the scroll positions take it clamped;
// kInChanged marks the view as moved.
void TDrawWindow::SetViewCenter(float x, float y) {
  if (paper_ == nullptr || paper_->ready == 0) return;
  paper_->SetRotationCenter(x, y);
  if (!paper_->IsRotated()) {
    x = std::clamp(x, 0.0f, static_cast<float>(paper_->canvasWidth));
    y = std::clamp(y, 0.0f, static_cast<float>(paper_->canvasHeight));
    const SSize client = site_.ClientSize();
    const float z = paper_->GetZoom();
    site_.SetScrollPosition(true, ScrollPositionAt(x, z, client.width, marginX_));
    site_.SetScrollPosition(false, ScrollPositionAt(y, z, client.height, marginY_));
  }
  Render(ViewNeedsRebuild(), nullptr);
  UpdateVisibleRect();
  inputFlags_ |= kInChanged;
}

TPoint TDrawWindow::ViewCentre() const {
  const SSize client = site_.ClientSize();
  TPoint c{0, 0};
  paper_->GetViewCenter(client.width, client.height, c.x, c.y);
  return c;
}

// Shifting the existing view buffer is tried first. A full render happens only when the shift
// fails and the view needs rebuilding.
void TDrawWindow::RenderScrolled(const TPoint& centreBefore) {
  if (paper_ == nullptr || paper_->ready == 0) return;
  UpdateScrollBars(nullptr);
  if (!ShiftViewBuffer(centreBefore) && ViewNeedsRebuild()) paper_->RenderView();
  site_.PaintNow();
  site_.SchedulePause(kPauseMilliseconds);
}

// Works only for an unrotated view, outside the whole-zoom view, with a valid buffer the size of
// the client. The centre change times n/d must be whole pixels: at zoom 3/2 a move of 2 canvas
// pixels shifts 3 pixels, while a move of 3 gives 9/2 and returns false. No shift returns true
// with no work, and a shift of a whole width or height returns false.
bool TDrawWindow::ShiftViewBuffer(const TPoint& before) {
  TPaper& paper = *paper_;
  if (paper.IsRotated() || paper.IsWholeZoomView()) return false;
  TTC& view = paper.ViewBuffer();
  const SSize client = site_.ClientSize();
  if (!view.IsValid() || view.Width() != client.width || view.Height() != client.height) return false;
  const TPoint after = ViewCentre();
  const int64_t n = paper.zoom.numerator;
  const int64_t d = paper.zoom.denominator;
  const int64_t mx = (int64_t{before.x} - after.x) * n;
  const int64_t my = (int64_t{before.y} - after.y) * n;
  if (d <= 0 || mx % d != 0 || my % d != 0) return false;
  const int64_t sx = mx / d;
  const int64_t sy = my / d;
  const int32_t w = client.width;
  const int32_t h = client.height;
  if (sx == 0 && sy == 0) return true;
  if (sx <= -w || sx >= w || sy <= -h || sy >= h) return false;
  // The kept part moves by (sx, sy): rows in the order that reads each before it is overwritten.
  const auto rowBytes = static_cast<size_t>(w - (sx < 0 ? -sx : sx)) * 4;
  const int32_t fromX = sx < 0 ? static_cast<int32_t>(-sx) : 0;
  const int32_t toX = sx > 0 ? static_cast<int32_t>(sx) : 0;
  // When sy > 0 the content moves down, so rows are copied from the bottom up and each source row
  // is read before it is overwritten. memmove covers the overlap inside a row.
  for (int32_t k = 0; k < h - static_cast<int32_t>(sy < 0 ? -sy : sy); ++k) {
    const int32_t y = sy > 0 ? h - 1 - k : k;  // destination row
    const auto source = static_cast<int32_t>(y - sy);
    std::memmove(view.GetPixelPtr(toX, y), view.GetPixelPtr(fromX, source), rowBytes);
  }
  // The uncovered strips, as the whole view would render them.
  const TPoint centre = after;
  const SViewGeometry geometry = paper.ViewGeometry();
  // Uses the same three paths as a full view render: smooth, composed display pixels when the
  // canvas colour is shown, or nearest neighbour.
  auto render = [&](const SRectWH& strip) {
    if (strip.width <= 0 || strip.height <= 0) return;
    if (SmoothDrawing()) {
      paper.RenderRotatedSmooth(view, strip, centre);
    } else if (paper.showCanvasColor != 0) {
      // The display buffer composed where the strip reads it.
      const SRectWH read = ViewSourceRect(strip, w, h, centre, geometry, paper.DisplayPixels().Width(),
                                          paper.DisplayPixels().Height());
      RotateScaleTo(paper.DisplayRect(read), view, static_cast<float>(centre.x), static_cast<float>(centre.y), strip,
                    geometry.angle, 1.0f / geometry.Zoom());
    } else {
      paper.RenderRotatedNearest(view, strip, centre);
    }
  };
  const auto ax = static_cast<int32_t>(sx < 0 ? -sx : sx);
  const auto ay = static_cast<int32_t>(sy < 0 ? -sy : sy);
  // A positive sx uncovers a left strip, and a negative one uncovers a right strip: with w = 800
  // and sx = -10, the strip is at x = 790, 10 wide. Where the two strips overlap, that corner is
  // rendered twice, and an empty strip is skipped.
  render(SRectWH{sx > 0 ? 0 : w - ax, 0, ax, h});
  render(SRectWH{0, sy > 0 ? 0 : h - ay, w, ay});
  return true;
}

// Unrotated, the scroll positions move against the drag. Rotated, the centre moves by dx/z canvas
// pixels, so dx = 20 at zoom 4 moves it by 5. The centre before the move lets the buffer be
// shifted rather than redrawn.
void TDrawWindow::ScrollBy(int32_t dx, int32_t dy) {
  if (paper_ == nullptr || paper_->ready == 0) return;
  const TPoint centreBefore = ViewCentre();
  if (!paper_->IsRotated()) {
    site_.SetScrollPosition(true, site_.ScrollPosition(true) - dx);
    site_.SetScrollPosition(false, site_.ScrollPosition(false) - dy);
  } else {
    const float z = paper_->GetZoom();
    paper_->MoveRotationCenter(static_cast<float>(dx) / z, static_cast<float>(dy) / z);
  }
  RenderScrolled(centreBefore);
  UpdateVisibleRect();
  NavigatorChanged();
  inputFlags_ |= kInChanged;
}

void TDrawWindow::ZoomStep(bool in) {
  const SSize client = site_.ClientSize();
  ZoomStepAt(TPoint{client.width / 2, client.height / 2}, in);
}

// The canvas point under the client point is taken before the zoom changes, and then centred.
// Unrotated, it is truncated to whole pixels: x = 400 at zoom 2 with viewScroll.x = 0 and
// viewOffset.x = 100 gives 300, and with viewScroll.x = 50 it gives 175. At a zoom limit the view
// still recentres. The window refits only with kVkMenu down and kVkSpace up.
void TDrawWindow::ZoomStepAt(const TPoint& client, bool in) {
  if (paper_ == nullptr || paper_->ready == 0 || !IsUsable()) return;
  const float z = paper_->GetZoom();
  float cx, cy;
  if (paper_->IsRotated()) {
    ClientToCanvasF(static_cast<float>(client.x), static_cast<float>(client.y), cx, cy);
  } else {
    const float x = static_cast<float>(client.x);
    const float y = static_cast<float>(client.y);
    cx = static_cast<float>(paper_->viewScroll.x > 0
                                ? TruncToInt(x / z - static_cast<float>(paper_->viewScroll.x) / z)
                                : TruncToInt(x / z + static_cast<float>(paper_->viewOffset.x)));
    cy = static_cast<float>(paper_->viewScroll.y > 0
                                ? TruncToInt(y / z - static_cast<float>(paper_->viewScroll.y) / z)
                                : TruncToInt(y / z + static_cast<float>(paper_->viewOffset.y)));
  }
  if (in && paper_->CanZoomIn()) paper_->ZoomIn();
  if (!in && paper_->CanZoomOut()) paper_->ZoomOut();
  const bool refit = IsKeyDown(kVkMenu) && !IsKeyDown(kVkSpace);
  ScrollToCanvasPoint(refit, cx, cy);
  UpdateVisibleRect();
}

// If FitZoomRatio fails, the zoom is left as it was. The rotation is passed so the turned canvas
// fits.
void TDrawWindow::ZoomToFit(bool refit, bool allowEnlarge) {
  if (paper_ == nullptr || paper_->ready == 0) return;
  const SSize client = site_.ClientSize();
  int32_t n = 1, d = 1;
  if (!FitZoomRatio(paper_->canvasWidth, paper_->canvasHeight, client.width, client.height, paper_->rotation.radians,
                    allowEnlarge, n, d))
    return;
  paper_->SetZoomRatio(n, d);
  ScrollToCanvasPoint(refit, static_cast<float>(paper_->canvasWidth) / 2.0f,
                      static_cast<float>(paper_->canvasHeight) / 2.0f);
}

void TDrawWindow::ZoomToActualSize(bool refit) { SetZoomRatio(1, 1, refit); }

void TDrawWindow::SetZoomRatio(int32_t numerator, int32_t denominator, bool refit) {
  if (paper_ == nullptr || paper_->ready == 0) return;
  paper_->SetZoomRatio(numerator, denominator);
  ScrollToCanvasPoint(refit, static_cast<float>(paper_->canvasWidth) / 2.0f,
                      static_cast<float>(paper_->canvasHeight) / 2.0f);
}

// Fit always allows enlarging here. The ratios are compared by cross-multiplying in 64 bits, so a
// fit of 1/2 against a current 2/4 gives 4 = 4 and answers false.
bool TDrawWindow::CanZoomToFit() const {
  if (paper_ == nullptr || paper_->ready == 0 || !IsUsable()) return false;
  const SSize client = site_.ClientSize();
  int32_t n = 1, d = 1;
  if (!FitZoomRatio(paper_->canvasWidth, paper_->canvasHeight, client.width, client.height, paper_->rotation.radians,
                    true, n, d))
    return false;
  return int64_t{n} * paper_->zoom.denominator != int64_t{d} * paper_->zoom.numerator;
}

// Bit 1 of AutoSizeAdjust turns auto-fit on, and bit 2 limits it to playback: 1 fits always, 3
// fits only while playing, and 0 never fits.
bool TDrawWindow::IsAutoFitOn() const {
  const int32_t adjust = AppProfile().AutoSizeAdjust;
  if ((adjust & 1) == 0) return false;
  return (adjust & 2) == 0 || playing_;
}

// The status text is set first in every case. Both 0 and 360 degrees count as no rotation and
// reset the view. keepCentre takes the current view centre only when entering rotation from an
// unrotated view.
void TDrawWindow::SetViewRotation(bool keepCentre, float degrees) {
  if (paper_ == nullptr || paper_->ready == 0) return;
  owner_.SetStatusText(RotationText(degrees), kPanelRotation);
  if (degrees != 0.0f && degrees != 360.0f) {
    if (keepCentre && !paper_->IsRotated()) {
      const SSize client = site_.ClientSize();
      int32_t cx = 0, cy = 0;
      paper_->GetViewCenter(client.width, client.height, cx, cy);
      paper_->SetRotationCenter(static_cast<float>(cx), static_cast<float>(cy));
      NavigatorChanged();
    }
    site_.SetScrollBarsVisible(false);
    paper_->SetRotationDegrees(degrees);
    UpdateVisibleRect();
    Render(true, nullptr);
  } else {
    ResetViewRotation();
    RefreshView(ViewNeedsRebuild());
  }
  NavigatorChanged();
}

void TDrawWindow::ResetViewRotation() {
  if (paper_ == nullptr || !paper_->IsRotated()) return;
  const SSize client = site_.ClientSize();
  int32_t cx = 0, cy = 0;
  // The centre is read while the view is still rotated, so the unrotated view keeps showing the
  // same spot.
  paper_->GetViewCenter(client.width, client.height, cx, cy);
  paper_->SetRotationDegrees(0.0f);
  paper_->SetRotationCenter(static_cast<float>(cx), static_cast<float>(cy));
  const float z = paper_->GetZoom();
  // The bars take their ranges before their positions.
  UpdateScrollBars(nullptr);
  site_.SetScrollPosition(true, ScrollPositionAt(static_cast<float>(cx), z, client.width, marginX_));
  site_.SetScrollPosition(false, ScrollPositionAt(static_cast<float>(cy), z, client.height, marginY_));
  site_.SetScrollBarsVisible(true);
  UpdateVisibleRect();
  NavigatorChanged();
  ShowRotationPanel();
}

// Does nothing while rotated. The positions come from each bar's maximum and the canvas size.
void TDrawWindow::PlaceCanvas() {
  if (paper_ == nullptr || paper_->ready == 0 || paper_->IsRotated()) return;
  SViewInputs in;
  SScrollBarGeometry horizontal, vertical;
  SetBarGeometry(in, horizontal, vertical);
  site_.SetScrollPosition(true, PlaceCanvasPosition(horizontal.maximum, paper_->canvasWidth));
  site_.SetScrollPosition(false, PlaceCanvasPosition(vertical.maximum, paper_->canvasHeight));
  ApplyScrollPosition(site_.ScrollPosition(true), site_.ScrollPosition(false));
}

void TDrawWindow::FitWindowToImage(bool cascade) {
  if (paper_ == nullptr || paper_->canvasWidth <= 0 || paper_->canvasHeight <= 0) return;
  // A minimized or maximized window is not resized, but the cascade still advances, so the next
  // window's place keeps stepping.
  if (site_.IsMinimized() || site_.IsMaximized()) {
    InvalidateView(true, false);
    Cascade().Advance();
    return;
  }
  const TRect now = site_.WindowRect();
  const SWindowFrame frame = site_.Frame();
  const SSize main = owner_.MainClientSize();
  SFitWindowInputs in;
  in.left = now.left;
  in.top = now.top;
  if (cascade) {
    // The cascade place depends on how many document windows exist and on the tool window's width.
    const TPoint place =
        Cascade().Next(static_cast<int32_t>(owner_.DocumentWindows().size()), owner_.ToolWindowWidth());
    in.left = place.x;
    in.top = place.y;
  }
  SViewInputs view;
  ViewInputs(view);
  in.zoomedWidth = view.ZoomedWidth();
  in.zoomedHeight = view.ZoomedHeight();
  in.frameWidth = frame.frameWidth;
  in.frameHeight = frame.frameHeight;
  in.captionHeight = frame.captionHeight;
  in.mainClientWidth = main.width;
  in.mainClientHeight = main.height;
  const SFitWindowResult r = FitWindowRect(in);
  site_.SetWindowRect(TRect{r.left, r.top, r.left + r.width, r.top + r.height});
}

void TDrawWindow::ScrollBarScroll(bool horizontal, ScrollCode code, int32_t position) {
  if (paper_ == nullptr || paper_->ready == 0) return;
  BuildCanvasRegion();
  const TPoint centreBefore = ViewCentre();
  const int32_t before = site_.ScrollPosition(horizontal);
  site_.SetScrollPosition(horizontal, position);
  // The shift is measured against the position read back from the bar, and stored positions_ move
  // by it so they stay on the same canvas spots.
  const int32_t shift = before - site_.ScrollPosition(horizontal);
  for (TPoint& p : positions_) (horizontal ? p.x : p.y) += shift;
  switch (code) {
    case ScrollCode::kTrack:
      // Smoothing is suspended during thumb tracking, and kPosition only restores it without
      // rendering.
      SuspendSmoothing();
      NavigatorChanged();
      RenderScrolled(centreBefore);
      break;
    case ScrollCode::kPosition: RestoreSmoothing(); break;
    default:
      NavigatorChanged();
      RenderScrolled(centreBefore);
      break;
  }
}

// A negative wheel delta zooms in.
void TDrawWindow::WheelStep(int32_t delta) {
  ZoomStep(delta < 0);
  NavigatorChanged();
}

// A size change either zooms to fit under auto-fit, or refits a normal window and recentres both
// bars. The tool panes update by change: a size change updates the navigator and its image, a
// layer change only the image, and anything else only the navigator.
void TDrawWindow::RefreshAfterEdit(bool sizeChanged, bool layersChanged, bool rebuild) {
  if (paper_ == nullptr || paper_->ready == 0) return;
  if (sizeChanged) {
    const int32_t adjust = AppProfile().AutoSizeAdjust;
    if (IsAutoFitOn()) {
      ZoomToFit(false, (adjust & 4) == 0);
    } else if (!site_.IsMinimized() && !site_.IsMaximized()) {
      FitWindowToImage(false);
      SViewInputs in;
      SScrollBarGeometry horizontal, vertical;
      SetBarGeometry(in, horizontal, vertical);
      site_.SetScrollPosition(true, RecentrePosition(horizontal.maximum, in.ZoomedWidth()));
      site_.SetScrollPosition(false, RecentrePosition(vertical.maximum, in.ZoomedHeight()));
    }
  }
  RefreshView(rebuild);
  paper_->SyncStrokeState(false);
  // A render's panes are seen by nobody while it plays: the end of its playback updates them.
  if (ToolWindow* tool = owner_.Tool(); tool != nullptr && !(playing_ && RenderMode())) {
    if (sizeChanged) {
      tool->UpdateNavigator();
      tool->UpdateNaviImage();
    } else if (layersChanged) {
      tool->UpdateNaviImage();
    } else {
      tool->UpdateNavigator();
    }
    tool->UpdateLayerPane();
    tool->UpdateMaskPane();
  }
}

}  // namespace tf
