/*
 * Computes the item picker's part rectangles from its size and style, and tests pointer positions
 * against them. It turns hits into hot flags, turns state and hot flags into a colour set, and
 * paints the face from a layout and colours. LayoutItemPicker's result is what the hit test and
 * the renderer take, so it must be rebuilt after a resize or a style change. The falloff pad
 * functions stand apart: they convert pad pixels to the pad's two values and values back to cross
 * hair pixels.
 */
#include "controls/ItemPickerLayout.h"

#include <algorithm>

#include "controls/Appearance.h"

namespace tf {

namespace {

constexpr SChannelOps kOver{ChannelBlend, ChannelKeep};
constexpr SChannelOps kColourOnly{ChannelCopy, ChannelKeep};

// Half open: a point on the right or bottom edge is outside, matching how the layout's rectangles
// are built.
bool Inside(const TRect& r, int32_t x, int32_t y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

}  // namespace

// Example: style 2, boxed, 40 x 20 gives arrow {32, 1, 39, 19} and item {1, 1, 31, 19}, and boxing
// shrinks them to {33, 2, 38, 18} and {2, 2, 30, 18}.
SItemPickerLayout LayoutItemPicker(uint8_t style, bool boxed, int32_t width, int32_t height) {
  SItemPickerLayout l;
  int32_t itemWidth;
  if (style == kPickerNoDropDown) {
    // A zero-width arrow at the right edge, so Inside never matches it and no arrow hit can occur.
    l.arrow = TRect{width - 1, 1, width - 1, height - 1};
    itemWidth = width - 2;
  } else {
    l.arrow = TRect{width - 8, 1, width - 1, height - 1};
    itemWidth = (style == kPickerDropDownArrow && boxed) ? width - 10 : width - 9;
  }
  // The item keeps at least one pixel each way before boxing; boxing a one-pixel item leaves it
  // empty.
  l.item = TRect{1, 1, 1 + std::max(itemWidth, 1), 1 + std::max(height - 2, 1)};
  if (boxed) {
    l.arrow = TRect{l.arrow.left + 1, l.arrow.top + 1, l.arrow.right - 1, l.arrow.bottom - 1};
    l.item = TRect{l.item.left + 1, l.item.top + 1, l.item.right - 1, l.item.bottom - 1};
  }
  return l;
}

// The item is tested first, then the arrow, then the whole control, so points on the frame or in
// the gap give the face code.
int32_t ItemPickerHitTest(const SItemPickerLayout& layout, int32_t width, int32_t height, int32_t x, int32_t y) {
  if (Inside(layout.item, x, y)) return kPickerHitItem;
  if (Inside(layout.arrow, x, y)) return kPickerHitArrow;
  if (x >= 0 && y >= 0 && x < width && y < height) return kPickerHitFace;
  return kPickerHitNone;
}

// With no drop-down, an arrow hit also lights the item; with the whole control dropping down, both
// parts light together; any other style lights only the part under the pointer.
uint8_t ItemPickerHotFor(uint8_t style, int32_t hit) {
  if (hit != kPickerHitItem && hit != kPickerHitArrow) return 0;
  switch (style) {
    case kPickerNoDropDown: return kPickerHotItem;
    case kPickerDropDownAll: return kPickerHotItem | kPickerHotArrow;
    default: return hit == kPickerHitItem ? kPickerHotItem : kPickerHotArrow;
  }
}

// Differs from ItemPickerHotFor only for kPickerNoDropDown, where an arrow hit gives
// kPickerHotArrow here.
uint8_t ItemPickerHotOnEnter(uint8_t style, int32_t hit) {
  if (hit != kPickerHitItem && hit != kPickerHitArrow) return 0;
  if (style == kPickerDropDownAll) return kPickerHotItem | kPickerHotArrow;
  return hit == kPickerHitItem ? kPickerHotItem : kPickerHotArrow;
}

// Pressed or dropped down wins over everything, including disabled, and disabled ignores the hot
// flags. Cut corners rest on the face colour and turn grey when hot; plain frames rest grey and
// take the highlight when hot. Either hot flag switches the frame.
SItemPickerColors ItemPickerColors(bool enabled, bool downOrDropped, uint8_t hot, bool cutCorners) {
  const auto& c = AppearanceColors;
  SItemPickerColors r{};
  if (downOrDropped) {
    r.frame = c[acHighlight];
    r.itemInk = r.arrowInk = c[acWindowText];
    r.itemFace = r.arrowFace = c[acWindow];
    return r;
  }
  const uint32_t restFrame = cutCorners ? c[acBtnFace] : c[acGrayText];
  const uint32_t hotFrame = cutCorners ? c[acGrayText] : c[acHighlight];
  r.frame = restFrame;
  if (!enabled) {
    r.itemInk = r.arrowInk = c[acGrayText];
    r.itemFace = r.arrowFace = c[acBtnFace];
    return r;
  }
  if ((hot & kPickerHotItem) != 0) {
    r.frame = hotFrame;
    r.itemInk = c[acHighlight];
    r.itemFace = c[acHighlightText];
  } else {
    r.itemInk = c[acWindowText];
    r.itemFace = c[acBtnFace];
  }
  if ((hot & kPickerHotArrow) != 0) {
    r.frame = hotFrame;
    r.arrowInk = c[acHighlight];
    r.arrowFace = c[acHighlightText];
  } else {
    r.arrowInk = c[acWindowText];
    r.arrowFace = c[acBtnFace];
  }
  return r;
}

void RenderItemPickerFace(TMemoryGraphic& face, const TMemoryGraphic& item, const SItemPickerLayout& layout,
                          const SItemPickerColors& colours, uint8_t style, bool boxed, bool cutCorners) {
  if (!face.IsValid()) return;
  const int32_t w = face.Width(), h = face.Height();
  face.SetBackground(AppearanceColors[acBtnFace]);
  face.Clear();
  if (boxed) face.FillRect(TRect{1, 1, w - 1, h - 1}, AppearanceColors[acWindow], kColourOnly);
  face.FillRect(layout.item, colours.itemFace, kColourOnly);
  if (style != kPickerNoDropDown) {
    face.FillRect(layout.arrow, colours.arrowFace, kColourOnly);
    // Three rows of 5, 3 and 1 pixels, anchored to the arrow's right edge and the control's middle
    // row. For example, right 38 and height 20 fill x 32..36 on row 9, 33..35 on row 10, and 34 on
    // row 11.
    const int32_t r = layout.arrow.right, m = h / 2;
    const SChannelOps copy{ChannelCopy, ChannelCopy};
    face.FillRect(TRect{r - 6, m - 1, r - 1, m}, colours.arrowInk, copy);
    face.FillRect(TRect{r - 5, m, r - 2, m + 1}, colours.arrowInk, copy);
    face.FillRect(TRect{r - 4, m + 1, r - 3, m + 2}, colours.arrowInk, copy);
  }
  const int32_t at = boxed ? 2 : 1;
  // The item image is passed at its own full size, not the item rectangle's.
  if (item.IsValid()) face.DrawGraphic(at, at, item.Width(), item.Height(), item, 0, 0, kOver);
  const TRect all{0, 0, w, h};
  // The frame is drawn last so it lies over the edges of the faces.
  if (cutCorners)
    face.RoundFrame(all, 1, colours.frame, kOver);
  else
    face.FrameRect(all, 1, colours.frame, kOver);
}

// Example: width 52 and px 30 give 2 * 26 / 40 - 1 = 0.3; px 24 or less gives 0.
bool AirMapPadX(int32_t px, int32_t width, float& x) {
  if (width - 12 <= 0) return false;
  const float v = 2.0f * static_cast<float>(px - 4) / static_cast<float>(width - 12) - 1.0f;
  x = std::min(1.0f, std::max(0.0f, v));
  return true;
}

// y falls as py grows: py 4 gives 1. Height 52 and py 14 give 1 - 10 / 40 = 0.75.
bool AirMapPadY(int32_t py, int32_t height, float& y) {
  if (height - 12 <= 0) return false;
  const float v = 1.0f - static_cast<float>(py - 4) / static_cast<float>(height - 12);
  y = std::min(1.0f, std::max(0.0f, v));
  return true;
}

// Adding 0.5 before truncation rounds. Width 52 and x 0.3 give 38 * 0.65 + 7.5 = 32.2, which
// becomes column 32.
int32_t AirMapPadColumn(float x, int32_t width) {
  const float areaWidth = static_cast<float>(width - 14);
  return static_cast<int32_t>(areaWidth * (x * 0.5f + 0.5f) + 7.0f + 0.5f);
}

// y 1 lands on row 7 and y 0 on row height - 7. Height 52 and y 0.75 give 9.5 + 7.5 = 17.
int32_t AirMapPadRow(float y, int32_t height) {
  const float areaHeight = static_cast<float>(height - 14);
  return static_cast<int32_t>((1.0f - y) * areaHeight + 7.0f + 0.5f);
}

}  // namespace tf
