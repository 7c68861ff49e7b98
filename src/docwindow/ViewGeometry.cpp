/*
 * Turns the document window's zoom ratio, canvas, client and margin sizes into scroll-bar ranges,
 * the placement a scroll position gives, centring positions, a fitting zoom, a fitted window
 * rectangle, rotated deltas, cascade slots and auto-scroll steps. ComputeScrollBars and
 * PlaceScrollPosition take the zoom and zoomed sizes from SViewInputs and compute the bar maximum
 * through the same saturating sum, so a position valid for one agrees with the other. The only
 * state kept between calls is SCascade's counter, which Next advances on each call.
 */
#include "docwindow/ViewGeometry.h"

#include <algorithm>
#include <cmath>

namespace tf {

// A zero denominator gives zoom 1 instead of a division by zero; otherwise the ratio is divided in
// double and narrowed, e.g. 3/2 gives 1.5.
float SViewInputs::Zoom() const {
  if (zoomDenominator == 0) return 1.0f;
  return static_cast<float>(static_cast<double>(zoomNumerator) / static_cast<double>(zoomDenominator));
}

int32_t SViewInputs::ZoomedWidth() const { return TruncToInt(static_cast<float>(canvasWidth) * Zoom()); }
int32_t SViewInputs::ZoomedHeight() const { return TruncToInt(static_cast<float>(canvasHeight) * Zoom()); }

namespace {

// Sums in 64 bits and clamps into int32, so a huge zoomed size plus margins pins at INT32_MAX
// instead of wrapping.
int32_t AddSat(int64_t a, int64_t b) {
  const int64_t s = a + b;
  return static_cast<int32_t>(std::clamp<int64_t>(s, INT32_MIN, INT32_MAX));
}

// Example at z = 2 on a 400-pixel client: largeStep trunc(384 / 2) = 192, smallStep 20.
void OneBar(SScrollBarGeometry& bar, int32_t zoomed, int32_t margin, int32_t client, float z) {
  bar.maximum = AddSat(zoomed, 2 * static_cast<int64_t>(margin));
  bar.page = client;
  bar.largeStep = std::max(1, TruncToInt(static_cast<float>(client - 16) / z));
  bar.smallStep = std::max(1, TruncToInt(10.0f * z));
}

}  // namespace

// Each bar's length stops short of the other bar's thickness so they do not overlap at the corner,
// while the page stays the full client size.
void ComputeScrollBars(const SViewInputs& in, SScrollBarGeometry& horizontal, SScrollBarGeometry& vertical) {
  const float z = in.Zoom();
  horizontal.left = 0;
  horizontal.top = in.clientHeight - in.horizontalBarHeight;
  horizontal.length = in.clientWidth - in.verticalBarWidth;
  OneBar(horizontal, in.ZoomedWidth(), in.marginX, in.clientWidth, z);
  vertical.left = in.clientWidth - in.verticalBarWidth;
  vertical.top = 0;
  vertical.length = in.clientHeight - in.horizontalBarHeight;
  OneBar(vertical, in.ZoomedHeight(), in.marginY, in.clientHeight, z);
}

namespace {

// One axis of PlaceScrollPosition. Strips as (start, end) along the axis; empty below 1:1.
struct SAxisPlace {
  int32_t position;
  int32_t clientOffset;
  int32_t canvasOrigin;
  int32_t nearStart, nearEnd;  // margin strip before the canvas
  int32_t farStart, farEnd;    // after it
};

// Example at z = 1, zoomed 1000, margin 50, client 400: maximum 1100, largest 700. Position 20 is
// inside the margin: offset 30, origin 0, near strip 0..30; reach 470 < 1100 gives no far strip.
// Position 700 gives origin 650 and reach 1150, so the far strip runs from 400 + 1100 - 1150 = 350
// to 400.
SAxisPlace PlaceAxis(int32_t position, int32_t zoomed, int32_t margin, int32_t client, float z) {
  SAxisPlace p{};
  const int32_t maximum = AddSat(zoomed, 2 * static_cast<int64_t>(margin));
  const int32_t largest = AddSat(maximum, -static_cast<int64_t>(client));
  // A client wider than maximum makes largest negative; the outer max then pins the position to 0.
  p.position = std::max(0, std::min(position, largest));
  // Below 1:1 no strip is set, although the client offset still is.
  const bool strips = z >= 1.0f;
  if (p.position < margin) {
    p.clientOffset = margin - p.position;
    p.canvasOrigin = 0;
    if (strips) {
      p.nearStart = 0;
      p.nearEnd = margin - p.position;
    }
  } else {
    p.clientOffset = 0;
    p.canvasOrigin = TruncToInt(static_cast<float>(p.position - margin) / z);
  }
  const int64_t reach = static_cast<int64_t>(p.position) + margin + client;
  if (reach >= maximum && strips) {
    p.farStart = static_cast<int32_t>(std::clamp<int64_t>(client + maximum - reach, INT32_MIN, INT32_MAX));
    p.farEnd = client;
  }
  return p;
}

}  // namespace

// A strip becomes a rectangle across the other axis's whole client size only when its end exceeds
// its start; otherwise that margin rectangle stays all zero.
SScrollPlacement PlaceScrollPosition(const SViewInputs& in, int32_t positionX, int32_t positionY) {
  const float z = in.Zoom();
  const SAxisPlace x = PlaceAxis(positionX, in.ZoomedWidth(), in.marginX, in.clientWidth, z);
  const SAxisPlace y = PlaceAxis(positionY, in.ZoomedHeight(), in.marginY, in.clientHeight, z);
  SScrollPlacement out;
  out.positionX = x.position;
  out.positionY = y.position;
  out.clientOffset = {x.clientOffset, y.clientOffset};
  out.canvasOrigin = {x.canvasOrigin, y.canvasOrigin};
  if (x.nearEnd > x.nearStart) out.marginLeft = {x.nearStart, 0, x.nearEnd, in.clientHeight};
  if (x.farEnd > x.farStart) out.marginRight = {x.farStart, 0, x.farEnd, in.clientHeight};
  if (y.nearEnd > y.nearStart) out.marginTop = {0, y.nearStart, in.clientWidth, y.nearEnd};
  if (y.farEnd > y.farStart) out.marginBottom = {0, y.farStart, in.clientWidth, y.farEnd};
  return out;
}

int32_t ScrollPositionCentring(float c, float zoom, int32_t client, int32_t margin) {
  return AddSat(TruncToInt(c * zoom - static_cast<float>(client) / 2.0f + 0.5f), margin);
}

// Example: c 100.7, zoom 1, client 401, margin 50 gives 100 + 50 - 200 = -50; there is no rounding
// and the client is halved by integer division.
int32_t ScrollPositionAt(float c, float zoom, int32_t client, int32_t margin) {
  return AddSat(AddSat(TruncToInt(c * zoom), margin), -static_cast<int64_t>(client / 2));
}

int32_t PlaceCanvasPosition(int32_t maximum, int32_t canvasSize) {
  return static_cast<int32_t>((static_cast<int64_t>(maximum) - canvasSize) / 2 - 32);
}

// Halves each term separately, so odd sizes can differ from PlaceCanvasPosition: maximum 1100 and
// size 1001 give 550 - 500 - 32 = 18 here but 99 / 2 - 32 = 17 there.
int32_t RecentrePosition(int32_t maximum, int32_t zoomedCanvas) { return maximum / 2 - zoomedCanvas / 2 - 32; }

// Chooses the tighter axis by cross-multiplying before any division. Example at angle 0, canvas
// 800 x 600, client 1000 x 700: available 920 x 620; 620 x 800 = 496000 is not above 920 x 600 =
// 552000, so height decides and the ratio is 620/600.
bool FitZoomRatio(int32_t canvasWidth, int32_t canvasHeight, int32_t clientWidth, int32_t clientHeight,
                  float radians, bool allowEnlarge, int32_t& numerator, int32_t& denominator) {
  if (canvasWidth <= 0 || canvasHeight <= 0) return false;
  const int64_t availW = static_cast<int64_t>(clientWidth) - 80;
  const int64_t availH = static_cast<int64_t>(clientHeight) - 80;
  const float c = std::fabs(std::cos(radians));
  const float s = std::fabs(std::sin(radians));
  const float w = static_cast<float>(canvasWidth);
  const float h = static_cast<float>(canvasHeight);
  const float turnedW = w * c + h * s;
  const float turnedH = w * s + h * c;
  const int64_t extentW = std::max(1, TruncToInt(turnedW + 0.5f));
  const int64_t extentH = std::max(1, TruncToInt(turnedH + 0.5f));
  // availH x W' > availW x H', in double: the extents are floats.
  int64_t n, d;
  if (static_cast<double>(availH) * turnedW > static_cast<double>(availW) * turnedH) {
    n = availW;
    d = extentW;
  } else {
    n = availH;
    d = extentH;
  }
  if (!allowEnlarge && n > d) n = d = 1;
  numerator = static_cast<int32_t>(std::clamp<int64_t>(n, INT32_MIN, INT32_MAX));
  denominator = static_cast<int32_t>(d);
  return true;
}

// Rotates by the angle and divides by zoom; CanvasDeltaToClient rotates back and multiplies. At 90
// degrees (sine 1, cosine 0) and zoom 2, client (10, 0) gives canvas (0, 5), and canvas (0, 5)
// gives client (10, 0).
TPoint ClientDeltaToCanvas(int32_t dx, int32_t dy, float zoom, float sine, float cosine) {
  const float x = static_cast<float>(dx);
  const float y = static_cast<float>(dy);
  return {TruncToInt((x * cosine - y * sine) / zoom), TruncToInt((x * sine + y * cosine) / zoom)};
}

TPoint CanvasDeltaToClient(int32_t dx, int32_t dy, float zoom, float sine, float cosine) {
  const float x = static_cast<float>(dx);
  const float y = static_cast<float>(dy);
  return {TruncToInt(zoom * (x * cosine + y * sine)), TruncToInt(zoom * (-x * sine + y * cosine))};
}

// Limits the size to the main client less one frame side (or the status bar's top) and to at least
// 0, then shifts the window just enough to end inside that area, never past 0: left 300 and width
// 800 in a 1000-wide client move left to 200.
SFitWindowResult FitWindowRect(const SFitWindowInputs& in) {
  SFitWindowResult r;
  r.left = in.left;
  r.top = in.top;
  const int64_t wantW = 2LL * in.frameWidth + 80 + in.zoomedWidth;
  const int64_t wantH = static_cast<int64_t>(in.captionHeight) + 2LL * in.frameHeight + 80 + in.zoomedHeight;
  const int32_t bottomLimit = in.statusBarTop >= 0 ? in.statusBarTop : in.mainClientHeight;
  r.width = static_cast<int32_t>(std::clamp<int64_t>(std::min<int64_t>(wantW, in.mainClientWidth - in.frameWidth), 0,
                                                     INT32_MAX));
  r.height = static_cast<int32_t>(
      std::clamp<int64_t>(std::min<int64_t>(wantH, bottomLimit - in.frameHeight), 0, INT32_MAX));
  const int64_t overRight = static_cast<int64_t>(r.left) + r.width - in.mainClientWidth;
  if (overRight > 0) r.left = static_cast<int32_t>(std::max<int64_t>(0, r.left - overRight));
  const int64_t overBottom = static_cast<int64_t>(r.top) + r.height - bottomLimit;
  if (overBottom > 0) r.top = static_cast<int32_t>(std::max<int64_t>(0, r.top - overBottom));
  return r;
}

// The slot is read before Advance, so a restarted cascade places its first window at (toolWidth,
// 0); counts 1, 7, 13 restart it.
TPoint SCascade::Next(int32_t windowCount, int32_t toolWidth) {
  if (windowCount % 6 == 1) counter = 0;
  const TPoint place{AddSat(toolWidth, 24LL * counter), 24 * counter};
  Advance();
  return place;
}

// Example on a 400-wide area: x = -10 is 26 short of 16, clamped to 16, giving 64; x = 390 maps to
// 383, giving -28. The max calls keep the clamp ranges valid when the area is under 33 pixels.
TPoint AutoScrollDelta(const TPoint& pointer, int32_t width, int32_t height) {
  const int32_t left = 16, top = 16, right = width - 16, bottom = height - 16;
  if (pointer.x >= left && pointer.x < right && pointer.y >= top && pointer.y < bottom) return {0, 0};
  const int32_t nx = std::clamp(pointer.x, left, std::max(left, right - 1));
  const int32_t ny = std::clamp(pointer.y, top, std::max(top, bottom - 1));
  const int32_t dx = static_cast<int32_t>(std::clamp<int64_t>(static_cast<int64_t>(nx) - pointer.x, -16, 16));
  const int32_t dy = static_cast<int32_t>(std::clamp<int64_t>(static_cast<int64_t>(ny) - pointer.y, -16, 16));
  return {dx * 4, dy * 4};
}

}  // namespace tf
