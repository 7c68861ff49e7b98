/*
 * Turns tool-window key presses into host actions and maps number-edit values to popup-slider
 * positions and back. HandleToolKey checks the modifiers first, then Tab, then playback mode, then
 * the tool-group letters, then the remaining shortcut keys, and finally density digits. The first
 * case that matches decides the result. Each In filter has an Out partner that inverts it, and the
 * Step functions chain the two. The display-scale filters can also snap to zoom steps through
 * ZoomRatioUp and ZoomRatioDown.
 */
#include "toolwindow/ToolKeys.h"

#include <algorithm>
#include <cmath>

#include "toolwindow/ToolSelect.h"
#include "paper/Paper.h"
#include "platform/Host.h"

namespace tf {

namespace {

// The display scale's factor range, 6.25 % to 1600 %: its lowest factor and its span.
constexpr float kDispScaleLow = 0.0625f;
// 0.0625 + 15.9375 = 16, so a linear position of 1 is 1600 %.
constexpr float kDispScaleSpan = 15.9375f;
float Clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }
bool IsLetter(int32_t k) { return k >= 'A' && k <= 'Z'; }
bool IsDigit(int32_t k) { return k >= '0' && k <= '9'; }
float RatioValue(const TZoomRatio& r) { return static_cast<float>(r.numerator) / static_cast<float>(r.denominator); }

// The button group a letter selects, or -1.
int32_t GroupOfKey(int32_t key) {
  for (int32_t g = 0; g < kToolBoxGroupCount; ++g)
    if (key != 0 && (ToolBoxGroups[g].key1 == key || ToolBoxGroups[g].key2 == key)) return g;
  return -1;
}

// The image-nib curve: b, c the range as factors, d, e its constants; linear when 1 is not
// strictly inside (b, c), where the curve would have a pole inside the range.
struct ScaleCurve {
  float b, c, d, e;
  bool linear;
};
// d and e put a scale of 1 at the slider's middle. For example, with 50..200 % you get b 0.5, c 2,
// d 2 and e 1, and s = 1 then gives (2 - 1) / (1 + 1) = 0.5.
ScaleCurve CurveOf(float minPercent, float maxPercent) {
  ScaleCurve k{minPercent / 100.0f, maxPercent / 100.0f, 0.0f, 0.0f, true};
  if (k.b < 1.0f && 1.0f < k.c) {
    k.linear = false;
    k.d = (k.c - 1.0f) / (1.0f - k.b);
    k.e = k.b * k.d;
  }
  return k;
}
}  // namespace

int32_t EventWaitOfDigit(int32_t key) {
  // For example, '3' gives 8. Digits '6'..'9' fall outside the table and give -1.
  static constexpr int32_t kWaits[6] = {0, 1, 4, 8, 16, 32};
  return key >= '0' && key <= '5' ? kWaits[key - '0'] : -1;
}

bool HandleToolKey(CToolSelection& selection, ToolKeyHost& host, int32_t key, int32_t shift) {
  const bool withShift = (shift & kShiftKey) != 0;
  const bool withAlt = (shift & kAltKey) != 0;
  const bool withCtrl = (shift & kCtrlKey) != 0;
  // Ctrl with a letter, and Alt with a letter or digit, are left unhandled so that later handlers
  // get them.
  if (withCtrl && IsLetter(key)) return false;
  if (withAlt && (IsLetter(key) || IsDigit(key))) return false;
  // Tab is checked before playback mode, so it flips the floating windows in every mode.
  if (key == kVkTab) {
    if (withCtrl) return false;
    host.FlipFloatVisibility();
    return true;
  }
  // In playback mode only plain digits are taken. Every such digit counts as handled, even
  // '6'..'9', which change nothing.
  if (host.PlaybackMode()) {
    if (!IsDigit(key) || withCtrl || withShift) return false;
    const int32_t wait = EventWaitOfDigit(key);
    if (wait >= 0) host.SetEventWait(wait);
    return true;
  }
  const int32_t group = GroupOfKey(key);
  if (group >= 0) {
    // Shift, or the find-next setting, asks for the group's alternate tool, unless that group's
    // button has just opened its menu.
    const bool alternate = (host.ToolFindNext() || withShift) && !host.ButtonOpenedMenu(static_cast<uint8_t>(group));
    selection.SelectGroup(static_cast<uint8_t>(group), alternate);
    return true;
  }
  switch (key) {
    case 'E':
    case 'R': {
      const int32_t delta = key == 'E' ? -1 : 1;
      // The item list takes precedence over the gradient list when both are shown.
      if (host.ItemListVisible()) {
        host.StepItemList(delta);
        return true;
      }
      if (host.GradientListVisible()) {
        host.StepGradientList(delta);
        return true;
      }
      return false;
    }
    case 'X':
      if (!withShift) return false;
      host.SwapColors();
      return true;
    // Brackets are always reported as handled, even when there is no document and the layer
    // actions are skipped.
    case kVkCloseBracket:
    case kVkOpenBracket: {
      const bool up = key == kVkCloseBracket;
      if (withCtrl) {
        if (host.HasDocument()) host.MoveSelectedLayer(up);
      } else if (withAlt) {
        if (host.HasDocument()) host.SelectVisibleLayer(up);
      } else if (up) {
        host.NibSizeUp(withShift);
      } else {
        host.NibSizeDown(withShift);
      }
      return true;
    }
    default:
      break;
  }
  // A digit gives ten times its value as the density, except '0', which gives 100. For example,
  // '4' gives 40.
  if (IsDigit(key) && !withCtrl && !withShift) {
    host.SetToolDensity(key == '0' ? 100.0f : 10.0f * static_cast<float>(key - '0'));
    return true;
  }
  return false;
}

// This maps r in 0.1..200 onto 0..1: r 0.1 gives 0, r 20 gives 35820 / 71640 = 0.5, and r 200
// gives 1.
float NibRadiusInFilter(float x) {
  const float r = 0.1f + 199.9f * Clamp01(x);
  return (1800.0f * r - 180.0f) / (1601.0f * r + 39620.0f);
}

// This is the algebraic inverse of the In filter. At p 1 the denominator is 199, which gives r =
// 39800 / 199 = 200.
float NibRadiusOutFilter(float p) {
  p = Clamp01(p);
  const float r = (39620.0f * p + 180.0f) / (1800.0f - 1601.0f * p);
  return Clamp01((r - 0.1f) / 199.9f);
}

bool NibScaleEditable(float minPercent, float maxPercent) { return minPercent < maxPercent; }

float NibScaleInFilter(float x, float minPercent, float maxPercent) {
  x = Clamp01(x);
  const ScaleCurve k = CurveOf(minPercent, maxPercent);
  // With a linear curve the slider position equals the linear position.
  if (k.linear) return x;
  const float s = k.b + (k.c - k.b) * x;
  return (s * k.d - k.e) / (s * (k.d - 1.0f) + (k.c - k.e));
}

float NibScaleOutFilter(float p, float minPercent, float maxPercent) {
  p = Clamp01(p);
  const ScaleCurve k = CurveOf(minPercent, maxPercent);
  if (k.linear) return p;
  // This inverts the In curve for the range's factor s, then turns s back into a 0..1 position.
  const float s = (k.e + (k.c - k.e) * p) / (k.d - p * (k.d - 1.0f));
  return Clamp01((s - k.b) / (k.c - k.b));
}

// The Out filter clamps, so a step past either end stops at 0 or 1.
float NibRadiusStep(float x, float delta) { return NibRadiusOutFilter(NibRadiusInFilter(x) + delta); }

float NibScaleStep(float x, float delta, float minPercent, float maxPercent) {
  if (!NibScaleEditable(minPercent, maxPercent)) return x;
  return NibScaleOutFilter(NibScaleInFilter(x, minPercent, maxPercent) + delta, minPercent, maxPercent);
}

// f runs from 1/16 to 16. Factor 1 gives 15 / 30 = 0.5, and the ends give 0 and 1.
float DispScaleInFilter(float x) {
  const float f = kDispScaleLow + kDispScaleSpan * Clamp01(x);
  return (16.0f * f - 1.0f) / (15.0f * f + 15.0f);
}

float DispScaleOutFilter(float p, bool snap) {
  p = Clamp01(p);
  float f = (15.0f * p + 1.0f) / (16.0f - 15.0f * p);
  if (snap) {
    // Starting one ten-thousandth below f for up, and one above f for down, gives ZoomRatioUp and
    // ZoomRatioDown starting points on either side of f. f then becomes the larger result when it
    // lies at or past the midpoint of the two results, and the smaller otherwise.
    TZoomRatio up{static_cast<int32_t>(std::floor(f * 10000.0f)) - 1, 10000};
    TZoomRatio down{static_cast<int32_t>(std::ceil(f * 10000.0f)) + 1, 10000};
    ZoomRatioUp(up);
    ZoomRatioDown(down);
    const float larger = RatioValue(up);
    const float smaller = RatioValue(down);
    f = 2.0f * f >= larger + smaller ? larger : smaller;
  }
  return Clamp01((f - kDispScaleLow) / kDispScaleSpan);
}

// For example, 100 % gives a linear position of 0.9375 / 15.9375, which the In filter turns into
// 0.5.
float DispScaleSliderOf(float percent) {
  return DispScaleInFilter((percent / 100.0f - kDispScaleLow) / kDispScaleSpan);
}

float DispScaleAtSlider(float p, bool snap) {
  return (kDispScaleLow + kDispScaleSpan * DispScaleOutFilter(p, snap)) * 100.0f;
}

float DispRotOutFilter(float p, bool snap) {
  if (!snap) return p;
  // For p ≥ 0 this rounds to the nearest 1/24. For example, 0.3 gives 7.7, which truncates to 7,
  // giving 7/24.
  return std::trunc(p * 24.0f + 0.5f) / 24.0f;
}

float ZoomButtonScale(float scalePercent, bool zoomIn) {
  const float hundredths = scalePercent * 100.0f;
  // The scale is expressed in ten-thousandths of a factor, so 150 % becomes 15000/10000. Zooming
  // in rounds up and zooming out rounds down before the step.
  TZoomRatio r{static_cast<int32_t>(zoomIn ? std::ceil(hundredths) : std::floor(hundredths)), 10000};
  if (zoomIn)
    ZoomRatioUp(r);
  else
    ZoomRatioDown(r);
  return RatioValue(r) * 100.0f;
}

// For example, 50 gives 0.50001. The result never exceeds 1.
float ToolDensityOpacity(float percent) { return std::min(1.0f, percent / 100.0f + 0.00001f); }

}  // namespace tf
