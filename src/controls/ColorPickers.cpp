/*
 * Implements the four colour picker kinds and the shared core that renders, paints and handles the
 * mouse for them. SetBounds calls the kind's Layout, which sizes the background and foreground
 * surfaces. RenderBackground draws the static frame once, keeps a copy of it in static_, and
 * redraws a field only when that field's key or rectangle changed. RenderForeground copies the
 * background into the foreground and draws the markers, and PaintTo copies the foreground into the
 * control at offset_. A press picks a region; Pick writes the colour's components and calls
 * Changed, which fires onChange and re-renders either the fields or only the markers.
 */
#include "controls/ColorPickers.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "controls/Appearance.h"
#include "raster/ColorConvert.h"

namespace tf {
namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr SChannelOps kField{ChannelBlend, ChannelKeep};
constexpr SChannelOps kSolid{ChannelCopy, ChannelKeep};

// The letters of each space, and where each letter stands in its model's order.
constexpr char kSpaceLetters[kColorPickerSpaceCount][4] = {"RGB", "GRB", "BRG", "HSV", "SHV",
                                                           "VHS", "HSL", "SHL", "LHS"};
// kSpaceLetters is indexed by the space value itself, and kModelLetters by ColorSpaceModel's
// result: 0 RGB, 1 HSV, 2 HSL, as in ModelComponents.
constexpr char kModelLetters[3][4] = {"RGB", "HSV", "HSL"};

// The index in the model's order of the space's letter at position (0 slider, 1 across, 2 up).
int32_t ComponentOf(int32_t space, int32_t position) {
  // Example for the space spelled SHV: position 0 is S, index 1 of HSV; position 1 is H, index 0;
  // position 2 is V, index 2. A letter that is not found gives 0.
  const char letter = kSpaceLetters[space][position];
  const char* model = kModelLetters[ColorSpaceModel(space)];
  for (int32_t i = 0; i < 3; ++i) {
    if (model[i] == letter) return i;
  }
  return 0;
}

// Hue is the first component of both the HSV and the HSL order, and RGB has no hue.
bool IsHueComponent(int32_t space, int32_t component) { return ColorSpaceModel(space) != 0 && component == 0; }

double Clamp01(double v) { return v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v); }

// A hue brought into 0..1 of a turn.
double TurnFraction(float hue) {
  // fmod keeps the sign, so a negative hue is lifted by one turn: -pi/2 gives -0.25 and then 0.75.
  double t = std::fmod(static_cast<double>(hue) / kTwoPi, 1.0);
  return t < 0.0 ? t + 1.0 : t;
}

TRect Grown(const TRect& r, int32_t d) { return {r.left - d, r.top - d, r.right + d, r.bottom + d}; }

bool Inside(const TRect& r, int32_t x, int32_t y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

uint32_t Appearance(int32_t index) { return AppearanceColors[static_cast<size_t>(index)]; }

// The sunken frame of an area or slider.
void FrameRegion(TMemoryGraphic& g, const TRect& r) {
  g.FrameRect(Grown(r, 1), 1, Appearance(acWindowFrame), kSolid);
  g.DrawBevel(Grown(r, 2), 1, Appearance(acBtnShadow), Appearance(acBtnHighlight), kSolid);
}

// The level at which a fully saturated hue shows pure: value 1 in HSV, lightness 0.5 in HSL. Ramps
// fall back to it when the sliders are not coloured.
float Full(bool hsv) { return hsv ? 1.0f : 0.5f; }

// ---------------------------------------------------------------------------------------------
// The layout, fields and keys shared by the area-and-slider and the disc pickers: field 0 (area or
// disc) depends on the slider's component, field 1 (the slider) on the other two and the colouring.
class CSquareAndSliderPicker : public CColorPickerCore {
 protected:
  using CColorPickerCore::CColorPickerCore;

  bool Layout(int32_t width, int32_t height) override {
    layout_ = AreaSliderLayout(width, height);
    offset_ = layout_.offset;
    return ResizeSurfaces(layout_.a, layout_.b);
  }
  int32_t FieldCount() const override { return 2; }
  TRect FieldRect(int32_t field) const override { return field == 0 ? layout_.area : layout_.slider; }
  void FieldKey(int32_t field, FieldKeyValues& key) const override {
    // Field 0's key holds only the slider component, since the area is drawn from that alone. A
    // pick inside the area therefore leaves the area's key unchanged, and RenderBackground redraws
    // just the slider. The slider's key zeroes its own component, so dragging the slider does not
    // redraw it.
    const int32_t s = ComponentOf(space_, 0);
    float c[3];
    CurrentValues(c);
    if (field == 0) {
      key = {c[s], 0, 0, 0};
    } else {
      key = {sliderColored_ ? 1.0f : 0.0f, s == 0 ? 0 : c[0], s == 1 ? 0 : c[1], s == 2 ? 0 : c[2]};
    }
  }

  SAreaSliderLayout layout_{};
};

// ---------------------------------------------------------------------------------------------
// Kind 0: an area of two components and a slider of the third, in any of the nine spaces.
class CAreaSliderPicker final : public CSquareAndSliderPicker {
 public:
  CAreaSliderPicker() : CSquareAndSliderPicker(cpHSV, 0) {}
  int32_t GetPickerKind() const override { return kPickerAreaSlider; }
  uint16_t GetColorSpaces() const override { return kColorSpacesAll; }

 protected:
  void DrawStatic() override {
    FrameRegion(background_, layout_.area);
    FrameRegion(background_, layout_.slider);
  }

  void DrawField(int32_t field) override {
    const int32_t s = ComponentOf(space_, 0), across = ComponentOf(space_, 1), up = ComponentOf(space_, 2);
    const int32_t model = ColorSpaceModel(space_);
    TMemoryGraphic& g = background_;
    if (model == 0) {
      // kShift is each RGB component's bit position in the packed colour; current keeps that one
      // channel in place and clears the others.
      constexpr int32_t kShift[3] = {16, 8, 0};
      const uint32_t packed = Color().GetPackedRGB();
      auto current = [&](int32_t c) { return (packed >> kShift[c] & 0xFF) << kShift[c]; };
      if (field == 1) {
        // When the slider is not coloured, it runs from its channel full to black, with the other
        // two channels at zero.
        const uint32_t others = sliderColored_ ? current(across) | current(up) : 0;
        g.FillGradient(layout_.slider, 0xFF000000u | 0xFFu << kShift[s] | others, 0xFF000000u | others, kDirDown,
                       kField);
      } else {
        // The area holds the slider channel at its current value and spans the across and up
        // channels from 0 to 255 over its corners.
        const uint32_t base = 0xFF000000u | current(s);
        const uint32_t a1 = 0xFFu << kShift[across], u1 = 0xFFu << kShift[up];
        g.FillGradient4(layout_.area, base | u1, base | a1 | u1, base | a1, base, kField);
      }
      return;
    }
    const bool hsv = model == 1;
    float c[3];
    ModelComponents(model, c);
    const float full = Full(hsv);
    // The slider's letter chooses the drawing. The area shows the other two components with the
    // slider component held at its current value. 'V' and 'L' share the default branch.
    switch (kSpaceLetters[space_][0]) {
      case 'H':
        if (field == 0) {
          g.FillSaturationValuePlane(layout_.area, kDirRight, c[0], 1, kDirUp, kField, hsv);
        } else {
          g.FillHueRamp(layout_.slider, kDirUp, 0, sliderColored_ ? c[1] : 1.0f, sliderColored_ ? c[2] : full, 1,
                        kField, hsv);
        }
        break;
      case 'S':
        if (field == 0) {
          g.FillHueValuePlane(layout_.area, kDirRight, 0, c[1], 1, kDirUp, kField, hsv);
        } else {
          g.FillSaturationRamp(layout_.slider, kDirUp, c[0], sliderColored_ ? c[2] : full, 1, kField, hsv);
        }
        break;
      default:
        if (field == 0) {
          g.FillHueSaturationPlane(layout_.area, kDirRight, 0, c[2], 1, kDirUp, kField, hsv);
        } else {
          g.FillValueRamp(layout_.slider, kDirUp, c[0], sliderColored_ ? c[1] : 0.0f, 1, kField, hsv);
        }
        break;
    }
  }

  void DrawMarkers() override {
    // c is a marker's travel: a marker sits at c times its fraction, with the up and slider axes
    // inverted. A hue fraction is not wrapped, so WrapMarker folds it back: with c 100, a fraction
    // of 1.2 gives 120 and then 20.
    const int32_t c = layout_.b - 11;
    DrawMarker(WrapMarker(AxisFraction(1) * c, c), WrapMarker(c - AxisFraction(2) * c, c));
    DrawMarker(layout_.b + 3, WrapMarker(c - AxisFraction(0) * c, c));
  }

  int32_t HitRegion(int32_t x, int32_t y) override {
    if (Inside(layout_.area, x, y)) return 1;
    if (Inside(layout_.slider, x, y)) return 2;
    return 0;
  }

  void Pick(int32_t region, int32_t x, int32_t y) override {
    if (region == 1) {
      const TRect& r = layout_.area;
      // The guard keeps the divisions from using a zero span. Example: for an area from x 5 to
      // 105, x 5 maps to 0 and x 104 to 1; points outside the area clamp.
      if (r.right - r.left < 2 || r.bottom - r.top < 2) return;
      SetAreaValues(Clamp01(static_cast<double>(x - r.left) / (r.right - r.left - 1)),
                    Clamp01(1.0 - static_cast<double>(y - r.top) / (r.bottom - r.top - 1)));
    } else if (region == 2) {
      const TRect& r = layout_.slider;
      if (r.bottom - r.top < 2) return;
      SetSliderValue(Clamp01(1.0 - static_cast<double>(y - r.top) / (r.bottom - r.top - 1)));
    }
  }

  // The area-and-slider picker's setters always fire and redraw, even when nothing changed.
  void ReapplyColor() override {
    SetSliderValue(AxisFraction(0));
    SetAreaValues(AxisFraction(1), AxisFraction(2));
  }

 private:
  // The component on an axis (0 slider, 1 across, 2 up) as a fraction of its range (a hue as
  // given, divided by 2pi).
  double AxisFraction(int32_t position) const {
    float c[3];
    ModelComponents(ColorSpaceModel(space_), c);
    const int32_t k = ComponentOf(space_, position);
    // The hue is divided by 2pi but not wrapped, so the fraction lies outside 0..1 whenever the
    // stored hue does.
    return IsHueComponent(space_, k) ? static_cast<double>(c[k]) / kTwoPi : static_cast<double>(c[k]);
  }
  float AxisValue(int32_t position, double fraction) const {
    return static_cast<float>(IsHueComponent(space_, ComponentOf(space_, position)) ? fraction * kTwoPi : fraction);
  }
  // All three components are read first and only the two area ones are replaced, so the slider
  // component keeps its value. Changed(true) then lets RenderBackground redraw whichever fields'
  // keys moved.
  void SetAreaValues(double across, double up) {
    float c[3];
    ModelComponents(ColorSpaceModel(space_), c);
    c[ComponentOf(space_, 1)] = AxisValue(1, across);
    c[ComponentOf(space_, 2)] = AxisValue(2, up);
    SetModelComponents(c);
    Changed(true);
  }
  void SetSliderValue(double z) {
    float c[3];
    ModelComponents(ColorSpaceModel(space_), c);
    c[ComponentOf(space_, 0)] = AxisValue(0, z);
    SetModelComponents(c);
    Changed(true);
  }

};

// ---------------------------------------------------------------------------------------------
// Kind 2: a hue ring around a square (HSV) or a triangle (HSL).
class CTrianglePicker final : public CColorPickerCore {
 public:
  CTrianglePicker() : CColorPickerCore(cpHSL, 0) {}
  int32_t GetPickerKind() const override { return kPickerTriangle; }
  uint16_t GetColorSpaces() const override { return ColorSpaceBit(cpHSV) | ColorSpaceBit(cpHSL); }

 protected:
  bool Layout(int32_t width, int32_t height) override {
    layout_ = TriangleLayout(width, height);
    offset_ = layout_.offset;
    // The picture is one square a x a; the ring, the inner square or triangle, and the markers all
    // lie on it.
    return ResizeSurfaces(layout_.a, layout_.a);
  }

  void DrawStatic() override {
    const int32_t a = layout_.a;
    const bool hsv = space_ == cpHSV;
    TMemoryGraphic& g = background_;
    g.FrameDot(0, 0, a - 2, 2, Appearance(acBtnShadow), kField);
    g.FrameDot(2, 2, a - 2, 2, Appearance(acBtnHighlight), kField);
    g.FrameDot(1, 1, a - 2, 2, Appearance(acWindowFrame), kField);
    g.FrameDot(a / 8 + 1, a / 8 + 1, a - 2 - 2 * (a / 8), 2, BGRAGray, kField);
    // The hue ring lies inside the outer frame and is a/8 thick. The inner shape is framed in
    // grey: the square by a rectangle, the triangle by a grey copy one pixel larger plus a column
    // along its left edge.
    g.FrameHueRing(2, 2, a - 4, a / 8, 0, 1, Full(hsv), 1, kField, hsv);
    if (hsv) {
      g.FrameRect(Grown(layout_.square, 1), 1, BGRAGray, kSolid);
    } else {
      const TRect& t = layout_.triangle;
      g.FillTriangle({t.left, t.top - 1, t.right + 2, t.bottom + 1}, BGRAGray, kDirRight, kField);
      g.FillRect({t.left - 1, t.top - 1, t.left, t.bottom + 1}, BGRAGray, kSolid);
    }
  }
  int32_t FieldCount() const override { return 1; }
  TRect FieldRect(int32_t) const override { return space_ == cpHSV ? layout_.square : layout_.triangle; }
  // The square or triangle depends on the hue alone, so only a hue change redraws it; saturation
  // and value or lightness move only the marker.
  void FieldKey(int32_t, FieldKeyValues& key) const override {
    float c[3];
    CurrentValues(c);
    key = {c[0], 0, 0, 0};
  }
  void DrawField(int32_t) override {
    const bool hsv = space_ == cpHSV;
    float c[3];
    ModelComponents(hsv ? 1 : 2, c);
    if (hsv) {
      background_.FillSaturationValuePlane(layout_.square, kDirRight, c[0], 1, kDirUp, kField, true);
    } else {
      uint8_t r, gr, b;
      // The corners are white, the pure hue at saturation 1 and lightness 0.5, and black.
      // TriangleValues reads points back on the same shape: the left edge runs from lightness 0 at
      // the bottom to 1 at the top, and the apex sits at the right.
      HSLToRGBBytes(c[0], 1, 0.5f, r, gr, b);
      background_.FillGradientTriangle(layout_.triangle, BGRAWhite, PackBGRA(b, gr, r, 255), BGRABlack, kDirRight,
                                       kField);
    }
  }

  void DrawMarkers() override {
    const int32_t a = layout_.a;
    const bool hsv = space_ == cpHSV;
    float c[3];
    ModelComponents(hsv ? 1 : 2, c);
    // The sums are doubled coordinates, halved at the end, which keeps half-pixel centres. e is
    // the diameter of the ring's midline: the ring's outer diameter is a - 4 and it is a/8 thick,
    // so the midline diameter is a - 4 - a/8. The y term subtracts the sine, so the hue turns
    // anticlockwise on screen.
    const double e = a - a / 8 - 4;
    const double h = c[0];
    DrawMarker((TruncToInt(std::ceil(std::cos(h) * e)) + a - 11 + 1) / 2,
               (a - 11 - TruncToInt(std::ceil(e * std::sin(h))) + 1) / 2);
    const TRect& r = hsv ? layout_.square : layout_.triangle;
    const double w = r.right - r.left - 1, hh = r.bottom - r.top - 1;
    const double s = c[1], v = c[2];
    // In HSL the triangle's width at lightness l is 2w min(l, 1 - l), and saturation is a fraction
    // of that width. Lightness 0.5 with saturation 1 puts the marker at the apex, x = w.
    const double across = hsv ? w * s : w * 2.0 * s * std::min(v, 1.0 - v);
    DrawMarker(r.left + TruncToInt(across) - 5, r.bottom - TruncToInt(hh * v) - 6);
  }

  int32_t HitRegion(int32_t x, int32_t y) override {
    const int32_t a = layout_.a;
    // Doubled coordinates measured from the centre. For a = 200, points within 74.5 pixels of the
    // centre are the inner shape (1), points out to 100 pixels are the ring (2), and the rest hit
    // nothing.
    const double dx = 2.0 * x - a, dy = 2.0 * y - a;
    const double r = std::sqrt(dx * dx + dy * dy);
    if (r < a - a / 4 - 1) return 1;
    if (r <= a) return 2;
    return 0;
  }

  void Pick(int32_t region, int32_t x, int32_t y) override {
    const bool hsv = space_ == cpHSV;
    float c[3];
    ModelComponents(hsv ? 1 : 2, c);
    const int32_t a = layout_.a;
    if (region == 2) {
      // atan2 of the upward and rightward offsets gives a hue in -pi..pi, anticlockwise from the
      // right. An unchanged hue returns without firing. A new hue needs Changed(true), because the
      // hue is the inner shape's key.
      const float hue = static_cast<float>(std::atan2(static_cast<double>(a - 2 * y), static_cast<double>(2 * x - a)));
      if (hue == c[0]) return;
      c[0] = hue;
      SetModelComponents(c);
      Changed(true);
      return;
    }
    if (region != 1) return;
    const TRect& r = hsv ? layout_.square : layout_.triangle;
    const double w = r.right - r.left - 1, h = r.bottom - r.top - 1;
    if (w < 1 || h < 1) return;
    // Y counts up from the bottom row, so value and lightness grow upward.
    const double X = x - r.left, Y = r.bottom - y - 1;
    double s, l;
    if (hsv) {
      s = Clamp01(X / w), l = Clamp01(Y / h);
    } else {
      TriangleValues(X, Y, w, h, s, l);
    }
    const float fs = static_cast<float>(s), fl = static_cast<float>(l);
    if (fs == c[1] && fl == c[2]) return;
    c[1] = fs, c[2] = fl;
    SetModelComponents(c);
    // Saturation and lightness are not in the field's key, so only the foreground is redrawn.
    Changed(false);
  }

 private:
  // Saturation and lightness of a point of the triangle, or of the nearest point of its edge.
  static void TriangleValues(double X, double Y, double w, double h, double& s, double& l) {
    // The triangle's left edge is X = 0 for Y from 0 to h, and its apex is (w, h/2); m is how far
    // the upper and lower edges have closed in at X. Inside the triangle, l is Y / h and s is the
    // fraction of the width at that lightness. Example: for w = h = 100, X = 50 and Y = 50, m is
    // 25, l is 0.5 and s is 0.5.
    const double m = X * h / (2 * w);
    if (X >= 0 && m <= Y && Y <= h - m) {
      l = Y / h;
      const double o = 0.5 - std::fabs(0.5 - l);
      s = o == 0 ? 0.0 : X / (2 * w * o);
    } else if (X <= 0) {
      s = 0, l = Clamp01(Y / h);
    } else {
      // A point to the right is sorted by the lines normal to the edges at the corners. Below -t
      // it is nearest the black corner, above h + t the white corner, and within the band around
      // h/2 the apex. Otherwise it is projected onto the lower or upper edge, and l is its place
      // along that edge: 0 to 0.5 on the lower edge, 0.5 to 1 on the upper.
      const double t = X * 2 * w / h;
      const double d = 4 * w * w + h * h;
      if (Y <= -t) {
        s = 0, l = 0;
      } else if (Y >= h + t) {
        s = 0, l = 1;
      } else if (std::fabs(Y - h / 2) <= t - 2 * w * w / h) {
        s = 1, l = 0.5;
      } else if (Y <= h / 2) {
        l = (2 * w * X + h * Y) / d;
        s = l > 0 ? std::min(1.0, X / (2 * w * l)) : 1.0;
      } else {
        l = ((2 * w - X) * 2 * w + h * Y) / d;
        s = l < 1 ? std::min(1.0, X / (2 * w * (1 - l))) : 1.0;
      }
    }
    s = Clamp01(s), l = Clamp01(l);
  }

  STriangleLayout layout_{};
};

// ---------------------------------------------------------------------------------------------
// Kind 3: a hue disc (hue by angle, the third component by radius) and a slider of the first.
class CCirclePicker final : public CSquareAndSliderPicker {
 public:
  CCirclePicker() : CSquareAndSliderPicker(cpLHS, 0) {}
  int32_t GetPickerKind() const override { return kPickerCircle; }
  uint16_t GetColorSpaces() const override {
    return ColorSpaceBit(cpSHV) | ColorSpaceBit(cpVHS) | ColorSpaceBit(cpSHL) | ColorSpaceBit(cpLHS);
  }

 protected:
  void DrawStatic() override {
    constexpr int32_t m = 5;
    const int32_t size = layout_.b - 2 * m;
    TMemoryGraphic& g = background_;
    g.FrameDot(m - 2, m - 2, size + 3, 2, Appearance(acBtnShadow), kField);
    g.FrameDot(m - 1, m - 1, size + 3, 2, Appearance(acBtnHighlight), kField);
    g.FrameDot(m - 1, m - 1, size + 2, 2, Appearance(acWindowFrame), kField);
    FrameRegion(g, layout_.slider);
  }
  void DrawField(int32_t field) override {
    constexpr int32_t m = 5;
    const int32_t size = layout_.b - 2 * m;
    const bool hsv = ColorSpaceModel(space_) == 1;
    float c[3];
    ModelComponents(hsv ? 1 : 2, c);
    TMemoryGraphic& g = background_;
    // When the slider carries saturation, the disc shows value or lightness by radius at the
    // current saturation; otherwise it shows saturation by radius at the current value or
    // lightness. The disc's key from the shared FieldKey is the slider component, so only a slider
    // move redraws it.
    const bool saturationSlider = ComponentOf(space_, 0) == 1;
    if (field == 0) {
      if (saturationSlider) {  // value or lightness by radius
        g.FillHueValueDisc(m, m, size, 0, c[1], 1, kField, hsv);
      } else {  // saturation by radius
        g.FillHueSaturationDisc(m, m, size, 0, c[2], 1, kField, hsv);
      }
    } else if (saturationSlider) {
      g.FillSaturationRamp(layout_.slider, kDirUp, c[0], sliderColored_ ? c[2] : Full(hsv), 1, kSolid, hsv);
    } else {
      g.FillValueRamp(layout_.slider, kDirUp, c[0], sliderColored_ ? c[1] : 0.0f, 1, kSolid, hsv);
    }
  }

  void DrawMarkers() override {
    float c[3];
    ModelComponents(ColorSpaceModel(space_), c);
    const int32_t b = layout_.b, c11 = b - 11;
    // The radius component times c11 is the diameter of the circle the marker lies on, so
    // component 1 gives the largest circle. The centre is c11 / 2, and positions are rounded by
    // adding 0.5 before truncating.
    const double f = static_cast<double>(c[ComponentOf(space_, 2)]) * c11;
    const double h = c[0];
    DrawMarker(TruncToInt((c11 + std::cos(h) * f) / 2 + 0.5), TruncToInt((c11 - f * std::sin(h)) / 2 + 0.5));
    DrawMarker(b + 3, WrapMarker(c11 - static_cast<double>(c[ComponentOf(space_, 0)]) * c11, c11));
  }

  int32_t HitRegion(int32_t x, int32_t y) override {
    // A pixel off the surface, or one with zero alpha, gives -1; MouseDown ignores it without
    // starting a drag.
    if (!background_.Contains(x, y) || (background_.GetPixel(x, y) >> 24) == 0) return -1;
    return x > layout_.b ? 2 : 1;
  }

  void Pick(int32_t region, int32_t x, int32_t y) override {
    float c[3];
    ModelComponents(ColorSpaceModel(space_), c);
    const int32_t b = layout_.b;
    if (region == 1) {
      if (b - 11 < 1) return;
      // Doubled offsets from the disc's centre. The distance over b - 11 gives the radius
      // component clamped to 0..1, and the guard above keeps that divisor positive. The hue turns
      // anticlockwise from the right, as in the markers.
      const double cx = 2.0 * x - b, cy = 2.0 * y - b;
      const float hue = static_cast<float>(std::atan2(-cy, cx));
      const float radius = static_cast<float>(std::min(1.0, std::max(0.0, std::sqrt(cx * cx + cy * cy) / (b - 11))));
      const int32_t k = ComponentOf(space_, 2);
      if (hue == c[0] && radius == c[k]) return;
      c[0] = hue, c[k] = radius;
    } else if (region == 2) {
      const TRect& r = layout_.slider;
      if (r.bottom - r.top < 2) return;
      // Counted up from the bottom row: the bottom row gives 0 and the top row gives 1.
      const float z = static_cast<float>(Clamp01(static_cast<double>(r.bottom - y - 1) / (r.bottom - r.top - 1)));
      const int32_t k = ComponentOf(space_, 0);
      if (z == c[k]) return;
      c[k] = z;
    } else {
      return;
    }
    SetModelComponents(c);
    Changed(true);
  }

};

// ---------------------------------------------------------------------------------------------
// Kind 1: three sliders of one model above a hue-by-lightness spectrum.
class CSliderPicker final : public CColorPickerCore {
 public:
  CSliderPicker() : CColorPickerCore(cpRGB, 3) {}
  int32_t GetPickerKind() const override { return kPickerSliders; }
  uint16_t GetColorSpaces() const override {
    return ColorSpaceBit(cpRGB) | ColorSpaceBit(cpHSV) | ColorSpaceBit(cpHSL);
  }

 protected:
  bool Layout(int32_t width, int32_t height) override {
    // SliderLayout enforces a size of at least 10 x 57, so on a smaller control the offset goes
    // negative.
    layout_ = SliderLayout(width, height);
    offset_ = layout_.offset;
    return ResizeSurfaces(layout_.width, layout_.height);
  }

  void DrawStatic() override {
    for (int32_t k = 0; k < 3; ++k) FrameRegion(background_, Bar(k));
    if (SpectrumDrawn()) FrameRegion(background_, layout_.spectrum);
  }
  int32_t FieldCount() const override { return 4; }
  TRect FieldRect(int32_t field) const override { return field < 3 ? Bar(field) : layout_.spectrum; }
  void FieldKey(int32_t field, FieldKeyValues& key) const override {
    if (field == 3) {
      // The spectrum depends on no colour value, so its constant key draws it once per fresh
      // background.
      key = {0, 0, 0, 0};
      return;
    }
    float c[3];
    CurrentValues(c);
    // The key is the colouring flag and the other two components, so a bar redraws when the
    // colouring or another component changes, but not when its own value changes.
    key = {sliderColored_ ? 1.0f : 0.0f, field == 0 ? 0 : c[0], field == 1 ? 0 : c[1], field == 2 ? 0 : c[2]};
    if (space_ != cpRGB && field != 0) key[1] = c[0];  // the hue colours every HSV and HSL bar
  }
  void DrawField(int32_t field) override {
    TMemoryGraphic& g = background_;
    if (field == 3) {
      if (SpectrumDrawn()) g.FillHueValuePlane(layout_.spectrum, kDirRight, 0, 1, 1, kDirUp, kField, false);
      return;
    }
    const int32_t k = field;
    const int32_t model = ColorSpaceModel(space_);
    float c[3];
    ModelComponents(model, c);
    const bool hsv = model == 1;
    const TRect bar = Bar(k);
    // Uncoloured RGB bars run from black to the pure channel. Coloured ones run from the current
    // colour with the bar's channel cleared to the current colour with that channel full. Other
    // spaces draw nothing here, and GetColorSpaces keeps SetColorSpace from choosing them.
    if (space_ == cpRGB) {
      constexpr int32_t kShift[3] = {16, 8, 0};
      constexpr uint32_t kPure[3] = {BGRARed, BGRAGreen, BGRABlue};
      const uint32_t current = 0xFF000000u | Color().GetPackedRGB();
      const uint32_t mask = 0xFFu << kShift[k];
      if (sliderColored_) {
        g.FillGradient(bar, current & ~mask, current | mask, kDirRight, kSolid);
      } else {
        g.FillGradient(bar, BGRABlack, kPure[k], kDirRight, kSolid);
      }
    } else if (space_ == cpHSV || space_ == cpHSL) {
      if (k == 0) {
        g.FillHueRamp(bar, kDirRight, 0, sliderColored_ ? c[1] : 1.0f, sliderColored_ ? c[2] : Full(hsv), 1, kSolid,
                      hsv);
      } else if (k == 1) {
        g.FillSaturationRamp(bar, kDirRight, c[0], sliderColored_ ? c[2] : Full(hsv), 1, kSolid, hsv);
      } else {
        g.FillValueRamp(bar, kDirRight, c[0], sliderColored_ ? c[1] : 0.0f, 1, kSolid, hsv);
      }
    }
  }

  void DrawMarkers() override {
    const int32_t model = ColorSpaceModel(space_);
    float c[3];
    ModelComponents(model, c);
    for (int32_t k = 0; k < 3; ++k) {
      const TRect& r = layout_.sliders[k];
      // The hue is wrapped into one turn here; the other components are used as they are. The
      // marker is centred on the rounded position and sits 9 rows below the slider's top, under
      // the 7-row bar.
      const double z = model != 0 && k == 0 ? TurnFraction(c[0]) : static_cast<double>(c[k]);
      DrawMarker(r.left + TruncToInt((r.right - r.left - 1) * z + 0.5) - 4, r.top + 9);
    }
  }

  int32_t HitRegion(int32_t x, int32_t y) override {
    for (int32_t k = 0; k < 3; ++k) {
      // Only y is tested, from two rows above a slider to its bottom, so a press beside a bar
      // still picks that bar and Pick clamps x. The bars are tested before the spectrum.
      if (y >= layout_.sliders[k].top - 2 && y < layout_.sliders[k].bottom) return k + 1;
    }
    return Inside(layout_.spectrum, x, y) ? 4 : 0;
  }

  void Pick(int32_t region, int32_t x, int32_t y) override {
    if (region >= 1 && region <= 3) {
      const int32_t k = region - 1;
      const TRect& r = layout_.sliders[k];
      if (r.right - r.left < 2) return;
      const int32_t model = ColorSpaceModel(space_);
      float c[3];
      ModelComponents(model, c);
      // x maps to 0..1 across the bar; the hue component then takes it as 0..2pi.
      double z = Clamp01(static_cast<double>(x - r.left) / (r.right - r.left - 1));
      if (model != 0 && k == 0) z *= kTwoPi;
      if (static_cast<float>(z) == c[k]) return;
      c[k] = static_cast<float>(z);
      SetModelComponents(c);
      Changed(true);
    } else if (region == 4) {
      if (!SpectrumDrawn()) return;
      const TRect& r = layout_.spectrum;
      // The spectrum's own pixel, clamped into its rectangle, becomes the colour: red from bits
      // 16..23, green from 8..15 and blue from 0..7, each divided by 255.
      const uint32_t pixel =
          background_.GetPixel(std::clamp(x, r.left, r.right - 1), std::clamp(y, r.top, r.bottom - 1));
      constexpr float k = 1.0f / 255.0f;
      Color().SetComponents(cpRGB, static_cast<float>(pixel >> 16 & 0xFF) * k,
                            static_cast<float>(pixel >> 8 & 0xFF) * k, static_cast<float>(pixel & 0xFF) * k);
      Changed(true);
    }
  }

 private:
  TRect Bar(int32_t k) const {
    const TRect& r = layout_.sliders[k];
    // The drawn bar is the top 7 rows of a slider's 16-row rectangle; the marker is drawn in the
    // rows below.
    return {r.left, r.top, r.right, r.top + 7};
  }
  bool SpectrumDrawn() const {
    const TRect& r = layout_.spectrum;
    // At the minimum height of 57, the spectrum's bottom is 53, above its top at 62. The spectrum
    // is therefore drawn only when the height exceeds 70.
    return r.bottom - r.top > 4 && r.right - r.left > 0;
  }

  SSliderLayout layout_{};
};

}  // namespace

// ---------------------------------------------------------------------------------------------

CColorPickerCore::CColorPickerCore(uint8_t initialSpace, int32_t markGlyph)
    : space_(initialSpace), color_(std::make_unique<TColorManager>()), markGlyph_(markGlyph) {
  background_.SetBackground(Appearance(acBtnFace));
  foreground_.SetBackground(Appearance(acBtnFace));
}

CColorPickerCore::~CColorPickerCore() = default;

std::unique_ptr<TColorManager> CColorPickerCore::TakeColorManager() {
  // The caller gets the current manager and the core gets a new one, so color_ is not left null.
  auto taken = std::move(color_);
  color_ = std::make_unique<TColorManager>();
  return taken;
}

void CColorPickerCore::SetColorManager(std::unique_ptr<TColorManager> manager) {
  // A null manager is ignored, and the current one stays.
  if (manager) color_ = std::move(manager);
}

bool CColorPickerCore::SetColorSpace(int32_t space) {
  // The current space, or one outside the picker's mask, is refused. The stored value is
  // re-stamped with the new space before space_ changes. Clearing staticValid_ makes the next
  // render rebuild everything, since the frames and fields depend on the space.
  if (space == space_ || !ColorSpaceInMask(GetColorSpaces(), space)) return false;
  SColorValue value;
  color_->GetColor(value);
  value.space = static_cast<uint8_t>(space);
  color_->SetColor(value);
  space_ = static_cast<uint8_t>(space);
  staticValid_ = false;
  RenderBackground();
  Repaint();
  return true;
}

void CColorPickerCore::SetSliderColored(bool colored) {
  sliderColored_ = colored;
  // The field keys include the colouring flag, so this render redraws the fields whose drawing
  // uses it.
  RenderBackground();
  Repaint();
}

void CColorPickerCore::SetColor(const SColorValue& value) {
  SColorValue stored;
  color_->GetColor(stored);
  // Zero means the values are equal and nothing is stored. A result of 2 also re-renders the
  // background before the callback. ReapplyColor runs in every case.
  const int32_t equal = IsEqualPickerColor(stored, value);
  if (equal != 0 && color_->SetColor(value)) {
    if (equal == 2) {
      RenderBackground();
      Repaint();
    }
    if (onChange) onChange();
  }
  ReapplyColor();
}

void CColorPickerCore::SetBounds(int32_t width, int32_t height) {
  controlWidth_ = width;
  controlHeight_ = height;
  // valid_ stays false when Layout cannot size the surfaces; rendering, painting and the mouse
  // then do nothing.
  valid_ = Layout(width, height);
  staticValid_ = false;
  RenderBackground();
}

bool CColorPickerCore::ResizeSurfaces(int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return false;
  // Both surfaces always keep the same size. A size change drops the static copy and the
  // foreground, so the next render redraws them whole.
  if (background_.Width() != width || background_.Height() != height || !background_.IsValid()) {
    staticValid_ = false;
    foregroundValid_ = false;
    if (!background_.SetSize(width, height) || !foreground_.SetSize(width, height)) return false;
  }
  return true;
}

void CColorPickerCore::RenderBackground() {
  if (!valid_) return;
  const int32_t w = background_.Width(), h = background_.Height();
  const bool afresh = !staticValid_ || static_.Width() != w || static_.Height() != h;
  if (afresh) {
    // The background and the foreground are drawn whole; until that ends neither holds its parts.
    staticValid_ = false;
    foregroundValid_ = false;
    background_.Clear();
    DrawStatic();
    if (!static_.SetSize(w, h)) return;
    // static_ is a snapshot of the background after DrawStatic and before any field, used to erase
    // a single field before it is redrawn. If static_ cannot be sized, the render stops with
    // staticValid_ false and is tried afresh next time.
    static_.CopyBits(0, 0, w, h, background_.Pixels(), 0, 0, w, h);
    staticValid_ = true;
    // Resetting the keys marks every field as unkept, so all of them draw below.
    fieldKeys_.assign(static_cast<size_t>(FieldCount()), SFieldKey{});
  }
  // The background holds the static part and every field as last drawn: a field whose key and
  // rectangle are unchanged is left as it is; another gets the static part back in its rectangle
  // and is drawn over it (fields draw inside their rectangles only and do not overlap).
  for (int32_t i = 0; i < FieldCount(); ++i) {
    SFieldKey& kept = fieldKeys_[static_cast<size_t>(i)];
    FieldKeyValues key;
    FieldKey(i, key);
    const TRect r = FieldRect(i);
    // The rectangle is clipped to the surface, and an inverted result collapses to empty, so the
    // copy below stays inside both images.
    TRect clipped{std::max(r.left, 0), std::max(r.top, 0), std::min(r.right, w), std::min(r.bottom, h)};
    if (clipped.right < clipped.left) clipped.right = clipped.left;
    if (clipped.bottom < clipped.top) clipped.bottom = clipped.top;
    if (kept.valid && kept.key == key && kept.rect == clipped) continue;
    if (kept.valid && !(kept.rect == clipped)) {
      // A field that moved: everything afresh.
      staticValid_ = false;
      // After this reset every key is unkept, so the nested call cannot come back here.
      RenderBackground();
      return;
    }
    const int32_t cw = clipped.right - clipped.left, ch = clipped.bottom - clipped.top;
    // A kept field is first erased back to the static part. A field drawn for the first time lies
    // on a fresh background and needs no erase.
    if (kept.valid && cw > 0 && ch > 0) {
      background_.CopyBits(clipped.left, clipped.top, cw, ch, static_.Pixels(), clipped.left, clipped.top, w, h);
    }
    DrawField(i);
    // Each redrawn rectangle is recorded so that RenderForeground recopies it.
    changed_.push_back(clipped);
    kept.valid = true, kept.key = key, kept.rect = clipped;
  }
  RenderForeground();
}

void CColorPickerCore::RenderForeground() {
  if (!valid_) return;
  const int32_t w = background_.Width(), h = background_.Height();
  if (!foregroundValid_ || !staticValid_) {
    // A fresh background needs a full copy, because the recorded marker and field rectangles no
    // longer describe the difference.
    foreground_.CopyBits(0, 0, w, h, background_.Pixels(), 0, 0, w, h);
  } else {
    // The foreground equals the background but under the last markers and in the fields drawn
    // since: those places only are copied again.
    auto restore = [&](const std::vector<TRect>& rects) {
      for (const TRect& r : rects) {
        const int32_t left = std::max(r.left, 0), top = std::max(r.top, 0);
        const int32_t right = std::min(r.right, w), bottom = std::min(r.bottom, h);
        if (right > left && bottom > top) {
          foreground_.CopyBits(left, top, right - left, bottom - top, background_.Pixels(), left, top, w, h);
        }
      }
    };
    restore(markers_);
    restore(changed_);
  }
  changed_.clear();
  markers_.clear();
  DrawMarkers();
  // When the static copy failed, the foreground stays invalid, so the next call copies it whole.
  foregroundValid_ = staticValid_;
}

void CColorPickerCore::PaintTo(TMemoryGraphic& target) const {
  if (!target.IsValid()) return;
  // The whole target is filled first, so everything outside the picture shows the button face, and
  // so does all of it when the layout is invalid.
  target.FillRect({0, 0, target.Width(), target.Height()}, Appearance(acBtnFace), {ChannelCopy, ChannelCopy});
  if (!valid_) return;
  target.CopyBits(offset_.x, offset_.y, foreground_.Width(), foreground_.Height(), foreground_.Pixels(), 0, 0,
                  foreground_.Width(), foreground_.Height());
}

void CColorPickerCore::MouseDown(int32_t x, int32_t y) {
  if (!valid_) return;
  const int32_t lx = x - offset_.x, ly = y - offset_.y;
  const int32_t region = HitRegion(lx, ly);
  // A negative region leaves drag_ as it was. Region 0 sets drag_ to 0, so later moves do nothing.
  if (region < 0) return;
  drag_ = region;
  if (region > 0) Pick(region, lx, ly);
}

void CColorPickerCore::MouseMove(int32_t x, int32_t y) {
  if (!valid_ || drag_ <= 0) return;
  // The region chosen at the press holds for the whole drag, even when the pointer leaves it; each
  // Pick clamps the point.
  Pick(drag_, x - offset_.x, y - offset_.y);
}

void CColorPickerCore::MouseUp() { drag_ = 0; }

// Components come in the model's own order (r, g, b; h, s, v; or h, s, l), with hue in radians.
void CColorPickerCore::ModelComponents(int32_t model, float components[3]) const {
  if (model == 0) {
    const SColorRGB c = color_->GetRGB();
    components[0] = c.r, components[1] = c.g, components[2] = c.b;
  } else if (model == 1) {
    const SColorHSV c = color_->GetHSV();
    components[0] = c.h, components[1] = c.s, components[2] = c.v;
  } else {
    const SColorHSL c = color_->GetHSL();
    components[0] = c.h, components[1] = c.s, components[2] = c.l;
  }
}

void CColorPickerCore::Changed(bool render) {
  if (onChange) onChange();
  if (render) {
    RenderBackground();
  } else {
    // Without render, the fields are left alone and only the markers are redrawn.
    RenderForeground();
  }
  Repaint();
}

void CColorPickerCore::Repaint() {
  if (onRepaint) onRepaint();
}

bool CColorPickerCore::SetModelComponents(const float components[3]) {
  return color_->SetComponents(space_, components[0], components[1], components[2]);
}

void CColorPickerCore::DrawMarker(int32_t x, int32_t y) {
  const TMemoryGraphic& glyph = AppearanceManager().GetMarkGlyph(markGlyph_);
  // The marker's rectangle is kept so that the next RenderForeground restores the background under
  // it.
  markers_.push_back({x, y, x + glyph.Width(), y + glyph.Height()});
  foreground_.DrawGraphic(x, y, glyph.Width(), glyph.Height(), glyph, 0, 0, {ChannelBlend, ChannelKeep});
}

std::unique_ptr<CColorPickerCore> CreateColorPickerCore(int32_t kind) {
  switch (kind) {
    case kPickerAreaSlider: return std::make_unique<CAreaSliderPicker>();
    case kPickerSliders: return std::make_unique<CSliderPicker>();
    case kPickerTriangle: return std::make_unique<CTrianglePicker>();
    case kPickerCircle: return std::make_unique<CCirclePicker>();
    default: return nullptr;
  }
}

SAreaSliderLayout AreaSliderLayout(int32_t width, int32_t height) {
  constexpr int32_t m = 5;
  SAreaSliderLayout l{};
  // Example for 200 x 150: a is 168 and b is 150, the offset is (16, 0), the area is {5, 5, 145,
  // 145} and the slider is {153, 5, 164, 145}. The surfaces are a x b, so the 18 columns beyond b
  // hold the slider.
  l.a = std::min(width, height + 18);
  l.b = l.a - 18;
  l.offset = {(width - l.a) / 2, (height - l.b) / 2};
  const int32_t size = l.b - 2 * m;
  l.area = {m, m, m + size, m + size};
  l.slider = {l.a - 15, m, l.a - 4, m + size};
  return l;
}

STriangleLayout TriangleLayout(int32_t width, int32_t height) {
  STriangleLayout l{};
  const int32_t a = std::min(width, height);
  l.a = a;
  l.offset = {(width - a) / 2, (height - a) / 2};
  // d is the diameter of the circle the square and the triangle are inscribed in, a few pixels
  // inside the ring's inner edge. The triangle has its apex to the right, and coordinates are
  // worked doubled, then halved. Example for a = 200: d is 138, the square is {51, 51, 148, 148}
  // and the triangle {65, 40, 169, 159}.
  const double d = a - a / 4 - 12;
  const double cos45 = std::cos(std::numbers::pi / 4), sin60 = std::sin(std::numbers::pi / 3);
  const int32_t lo = TruncToInt(std::ceil(a - d * cos45)) / 2, hi = TruncToInt(std::floor(a + d * cos45)) / 2;
  l.square = {lo, lo, hi, hi};
  l.triangle = {TruncToInt(std::ceil(a - d / 2)) / 2, TruncToInt(std::ceil(a - d * sin60)) / 2,
                TruncToInt(a + d) / 2, TruncToInt(std::floor(a + d * sin60)) / 2};
  return l;
}

SSliderLayout SliderLayout(int32_t width, int32_t height) {
  constexpr int32_t m = 4;
  SSliderLayout l{};
  l.width = std::max(width, 10);
  l.height = std::max(height, 57);
  l.offset = {(width - l.width) / 2, (height - l.height) / 2};
  // Sliders start every 19 rows from y 5, each 16 rows tall, with 4-pixel margins at the sides.
  // The spectrum starts at row 62 and ends 4 rows above the bottom.
  for (int32_t k = 0; k < 3; ++k) l.sliders[k] = {m, 5 + 19 * k, l.width - m, 5 + 19 * k + 16};
  l.spectrum = {m, 62, l.width - m, l.height - 4};
  return l;
}

int32_t WrapMarker(double position, int32_t c) {
  // Rounds the position and folds it by c once: with c 100, 130.2 gives 30.
  int32_t p = TruncToInt(position + 0.5);
  if (p < 0) p += c;
  if (p > c) p -= c;
  return p;
}

}  // namespace tf
