// The owner-drawn list view's logic: geometry, scrolling and painting.
#include "toolwindow/ListViewCore.h"

#include <algorithm>
#include <cmath>
#include <typeinfo>
#include <vector>

#include "platform/ResourceText.h"
#include "platform/Text.h"
#include "controls/Appearance.h"

namespace tf {

namespace {

// Channel-operation pairs for the surface painters. kCopy applies ChannelCopy to both channels.
// kBlend applies ChannelBlend to the first and ChannelKeep to the second, so blended glyphs and
// overlays leave the second channel of the target as it was.
constexpr SChannelOps kCopy{ChannelCopy, ChannelCopy};
constexpr SChannelOps kBlend{ChannelBlend, ChannelKeep};

// The appearance table is indexed by the enum's underlying value.
uint32_t Colour(TAppearanceColor c) { return AppearanceColors[static_cast<size_t>(c)]; }

// Half-open test: left and top are inside, right and bottom are not, so {0, 0, 10, 10} holds x and
// y from 0 to 9.
bool Contains(const TRect& r, int32_t x, int32_t y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

// Opaque fills and copies, row by row (the surface's general painters work pixel by pixel).
void Fill(TMemoryGraphic& g, const TRect& rect, uint32_t colour) {
  // ClipRect narrows the rectangle to the surface and yields its origin and size. When it returns
  // false nothing lies on the surface and nothing is drawn. Each row is then filled through the
  // pixel address of its first pixel.
  int32_t x, y, w, h;
  if (!g.ClipRect(rect, x, y, w, h)) return;
  for (int32_t j = 0; j < h; ++j) std::fill_n(g.PixelAddress(x, y + j), w, colour);
}

// An invalid source is skipped. Otherwise the top-left w by h block of the source goes to (x, y)
// on the target.
void Copy(TMemoryGraphic& to, int32_t x, int32_t y, int32_t w, int32_t h, const TMemoryGraphic& from) {
  if (from.IsValid()) to.CopyBits(x, y, w, h, from.Pixels(), 0, 0, from.Width(), from.Height());
}

// Integer division as the design's "div": truncation towards zero.
int32_t Div(int32_t a, int32_t b) { return b != 0 ? a / b : 0; }

}  // namespace

// Expands the template: "%s" becomes the name, and an empty name becomes "(" plus the
// undefined-name text plus ")". "%%" becomes one "%". For example "Delete %s? 100%%" with name "A"
// gives "Delete A? 100%".
bool FormatItemHint(std::string_view templateText, std::string_view name, std::string& hint) {
  std::string shown(name);
  if (name.empty()) {
    shown = '(';
    shown += Tx(TextId::ListUndefinedName);
    shown += ')';
  }
  std::string out;
  for (size_t i = 0; i < templateText.size(); ++i) {
    const char c = templateText[i];
    if (c != '%') {
      out += c;
      continue;
    }
    // A lone "%" at the end, or any other character after "%", fails and leaves hint untouched.
    if (i + 1 >= templateText.size()) return false;
    const char d = templateText[++i];
    if (d == 's') {
      out += shown;
    } else if (d == '%') {
      out += '%';
    } else {
      return false;
    }
  }
  // hint is written only when the whole template expanded.
  hint = std::move(out);
  return true;
}

// The view and strip images start as colour graphics and the cell image starts at 32 by 32.
// SetBounds and SetDisplayStyle give them their real sizes.
CListViewCore::CListViewCore()
    : viewImage_(TMemoryGraphic::CreateColor(Colour(acGrayText))),
      cellImage_(32, 32, Colour(acBtnFace)),
      stripImage_(TMemoryGraphic::CreateColor(Colour(acBtnFace))) {
  // The toggle rectangle only gets its real place from PlaceToggle, once a single-toggle style has
  // its bounds.
  toggleRect_ = content_;
}

CListViewCore::~CListViewCore() = default;

// ---------------------------------------------------------------------------------------------
// Host calls

void CListViewCore::Invalidate(const TRect& rect) {
  // Without a host nothing reaches the screen, but the offscreen images are still kept current.
  if (host_ != nullptr) host_->Invalidate(rect);
}

void CListViewCore::InvalidateContent() { Invalidate(content_); }

// Item text is held in CP932 and converted to UTF-8 for the painter. Returns false and paints
// nothing when no text painter is set.
bool CListViewCore::PaintText(TMemoryGraphic& graphic, const std::string& cp932, TRect& rect, uint32_t format,
                              uint32_t colour) {
  if (textPainter_ == nullptr) return false;
  return textPainter_->DrawText(graphic, Cp932ToUtf8(cp932), rect, format, colour);
}

// Idempotent: the host's timer is stopped only when this view started it.
void CListViewCore::StopTimer() {
  if (!timerRunning_) return;
  timerRunning_ = false;
  if (host_ != nullptr) host_->StopTimer();
}

// The scroll bar sits right of the content, is kScrollBarWidth wide and spans the content's
// height.
TRect CListViewCore::ScrollBarRect() const {
  return {content_.right, content_.top, content_.right + kScrollBarWidth, content_.bottom};
}

// Per-style cell sizes exist for styles 0 through 6. Other styles read {0, 0}, and setting them is
// ignored.
SSize CListViewCore::StyleCellSize(int32_t style) const {
  return style >= 0 && style < 7 ? cellSizes_[style] : SSize{0, 0};
}

void CListViewCore::SetStyleCellSize(int32_t style, SSize size) {
  if (style >= 0 && style < 7) cellSizes_[style] = size;
}

// ---------------------------------------------------------------------------------------------
// Bounds, styles, cell size

void CListViewCore::PlaceToggle() {
  // The glyph depends on the toggle state and on hover. An invalid glyph counts as 11 by 11. The
  // rectangle sits one pixel inside the content's left edge and is centred vertically. For
  // example, a content height of 20 with gh 11 gives top = content.top + 4.
  const TMemoryGraphic& glyph = AppearanceManager().GetListGlyph(toggle_, hoverToggle_ ? gsActive : gsNone);
  const int32_t gw = glyph.IsValid() ? glyph.Width() : 11;
  const int32_t gh = glyph.IsValid() ? glyph.Height() : 11;
  toggleRect_.left = content_.left + 1;
  toggleRect_.top = content_.top + Div(content_.bottom - content_.top - gh, 2);
  toggleRect_.right = toggleRect_.left + gw;
  toggleRect_.bottom = toggleRect_.top + gh;
}

void CListViewCore::SetBounds(int32_t width, int32_t height) {
  // hasBounds_ makes the first call always run, even when the size matches the initial width_ and
  // height_. Later calls with an unchanged size do nothing.
  if (hasBounds_ && width == width_ && height == height_) return;
  hasBounds_ = true;
  width_ = width;
  height_ = height;
  const bool single = style_ >= kStyleSingle;
  // The content is inset 2 pixels at the left, top and bottom. The right edge leaves 12 pixels for
  // the popup strip in single styles and 16 for the scroll bar otherwise. For example, 100 by 40
  // in a grid style gives {2, 2, 84, 38}: 82 wide and 36 high.
  content_ = {2, 2, width - (single ? 12 : 16), height - 2};
  const int32_t ch = content_.bottom - content_.top;
  const int32_t cw = content_.right - content_.left;
  // The strip image always matches the content's height and kPopupStripWidth. It is resized only
  // when either differs.
  if (stripImage_.Width() != kPopupStripWidth || stripImage_.Height() != ch) stripImage_.SetSize(kPopupStripWidth, ch);
  if (host_ != nullptr) host_->ScrollBarChanged();
  // The view image is kept at least 1 by 1 even for a degenerate control.
  viewImage_.SetSize(std::max(cw, 1), std::max(ch, 1));
  // List and text styles stretch cells to the full content width. Single and strip styles take the
  // content height and redraw the strip, and single-toggle also re-places the toggle.
  if (style_ >= kStyleListSmall && style_ <= kStyleText) {
    SetCellWidth(cw);
  } else if (style_ == kStyleSingle || style_ == kStyleSingleToggle || style_ == kStyleStrip) {
    SetCellHeight(ch);
    DrawPopupStrip();
    if (style_ == kStyleSingleToggle) PlaceToggle();
  }
  // After any geometry change the selected or current item is brought back into view.
  EnsureCurrentVisible(true);
}

void CListViewCore::SetDisplayStyle(int32_t style) {
  // The style must be in 0 to 15 and have its bit set in allowedStyles_. For example, a mask of
  // 0b101 allows only styles 0 and 2.
  if (style < 0 || style > 15 || (allowedStyles_ & (1u << style)) == 0) return;
  style_ = static_cast<uint8_t>(style);
  const int32_t cw = content_.right - content_.left;
  const int32_t ch = content_.bottom - content_.top;
  SSize size{0, 0};
  // Icon styles use their stored size. List and text styles use full width with the stored height.
  // Single styles fill the content. The strip gets a square of the content height, which
  // SetCellSize then widens by 2.
  if (style <= kStyleIconLarge) {
    size = cellSizes_[style];
  } else if (style <= kStyleText) {
    size = {cw, cellSizes_[style].height};
  } else if (style <= kStyleSingleToggle) {
    size = {cw, ch};
  } else {
    size = {ch, ch};
  }
  const bool single = style >= kStyleSingle;
  // Only the grid styles show a scroll bar, which is why the right margin switches between 16 and
  // 12.
  scroll_.visible = !single;
  content_ = {2, 2, width_ - (single ? 12 : 16), height_ - 2};
  if (host_ != nullptr) host_->ScrollBarChanged();
  if (single) {
    DrawPopupStrip();
    if (style == kStyleSingleToggle) PlaceToggle();
  }
  // The view image here is kept at least 4 by 4, the same floor as the cell size.
  viewImage_.SetSize(std::max(content_.right - content_.left, 4), std::max(content_.bottom - content_.top, 4));
  // The cell image is resized and scrolling redone only if the effective size actually changes.
  SetCellSize(size);
}

// The cell size lives in the cell image's dimensions. An invalid cell image reads as 0 by 0, which
// the geometry methods treat as having no items.
SSize CListViewCore::GetCellSize() {
  if (!cellImage_.IsValid()) return {0, 0};
  return {cellImage_.Width(), cellImage_.Height()};
}

// The style overrides the requested size: list and text cells take the content width, single cells
// the whole content, strip cells (ch + 2) by ch. Each side is then floored at 4. For example, a
// strip with ch 36 gets 38 by 36 cells.
void CListViewCore::SetCellSize(SSize size) {
  const int32_t cw = content_.right - content_.left;
  const int32_t ch = content_.bottom - content_.top;
  if (style_ >= kStyleListSmall && style_ <= kStyleText) {
    size.width = cw;
  } else if (style_ == kStyleSingle || style_ == kStyleSingleToggle) {
    size = {cw, ch};
  } else if (style_ == kStyleStrip) {
    size = {ch + 2, ch};
  }
  const SSize want{std::max(size.width, 4), std::max(size.height, 4)};
  // Nothing happens while the cell image is invalid. A size that already matches causes no
  // rescroll.
  if (cellImage_.IsValid() && (cellImage_.Width() != want.width || cellImage_.Height() != want.height)) {
    cellImage_.SetSize(want.width, want.height);
    EnsureCurrentVisible(true);
  }
}

void CListViewCore::SetOptions(uint16_t options) {
  if (options == options_) return;
  options_ = options;
  // With the selection option, margin_ and frame_ are both 1, otherwise both 0. GetThumbSize
  // enlarges thumbs when they are 0.
  margin_ = frame_ = (options & kLvSelection) != 0 ? 1 : 0;
  Repaint();
}

// ---------------------------------------------------------------------------------------------
// Grid geometry

int32_t CListViewCore::ColumnCount() {
  // The count of whole cells across the content, never less than 1. For example, 82 / 38 gives 2
  // columns.
  const int32_t cw = GetCellWidth();
  return std::max(cw > 0 ? (content_.right - content_.left) / cw : 1, 1);
}

// Counts a partly shown bottom row, so the result is the ceiling of height over cell height. For
// example, 36 pixels with 16-pixel rows give (35 / 16) + 1 = 3.
int32_t CListViewCore::VisibleRowCount() {
  const int32_t ch = GetCellHeight();
  return std::max(ch > 0 ? (content_.bottom - content_.top - 1) / ch + 1 : 1, 1);
}

// Rows are 1-based. In bottom-up order positions count from the last item, so with 5 items and 2
// columns index 4 is row 1 and index 0 is row 3.
int32_t CListViewCore::RowOf(int32_t index) {
  const int32_t p = bottomUp_ ? GetCount() - index - 1 : index;
  return p / ColumnCount() + 1;
}

int32_t CListViewCore::ColumnOf(int32_t index) {
  const int32_t p = bottomUp_ ? GetCount() - index - 1 : index;
  return p % ColumnCount() + 1;
}

// Returns a cell in view-image coordinates, with (0, 0) at the content's top-left, shifted up by
// the scrolled rows. It can lie outside the view. For example, cells of 40 by 30, 2 columns,
// position 3 and scroll 1 give {40, 0, 80, 30}.
TRect CListViewCore::GetItemRectGrid(int32_t index) {
  const SSize cell = GetCellSize();
  const int32_t columns = ColumnCount();
  const int32_t p = bottomUp_ ? GetCount() - 1 - index : index;
  TRect r;
  r.left = (p % columns) * cell.width;
  r.top = (p / columns) * cell.height - scroll_.position * cell.height;
  r.right = r.left + cell.width;
  r.bottom = r.top + cell.height;
  return r;
}

// Takes control coordinates. The result is not range-checked. A point below the last item gives a
// position of count or more (a negative index in bottom-up order), so callers test it with
// IsValidIndex as HitTestArea does.
int32_t CListViewCore::ItemAtPosGrid(int32_t x, int32_t y) {
  const int32_t count = GetCount();
  if (count <= 0) return -1;
  const SSize cell = GetCellSize();
  if (cell.width < 1 || cell.height < 1) return -1;
  const int32_t columns = ColumnCount();
  const int32_t column = Div(x - content_.left, cell.width);
  // A point right of the last column is no item (not the next row's first).
  if (column < 0 || column >= columns) return -1;
  const int32_t displayRow = scroll_.position + Div(y - content_.top, cell.height);
  const int32_t p = displayRow * columns + column;
  return bottomUp_ ? count - 1 - p : p;
}

// Returns an insertion index between items, from 0 to count, and records it in drop_ for
// DrawDropMarker. Returns -1 and clears drop_ when the list is empty or the cell is degenerate.
int32_t CListViewCore::InsertPosAt(int32_t x, int32_t y) {
  const int32_t count = GetCount();
  if (count <= 0) {
    drop_ = -1;
    return -1;
  }
  const SSize cell = GetCellSize();
  if (cell.width < 1 || cell.height < 1) {
    drop_ = -1;
    return -1;
  }
  int32_t dx = x - content_.left;
  int32_t dy = y - content_.top;
  int32_t index;
  if (style_ >= kStyleSingle) {
    // The strip: before the item under the point, after it in its back half.
    const int32_t item = ItemAtPos(x, y);
    if (item < 0) {
      index = count;
    } else {
      const TRect r = GetItemRect(item);
      index = x >= (r.left + r.right) / 2 ? item + 1 : item;
    }
  } else {
    // Shifting by half a cell lets the nearest boundary win: horizontally between columns for icon
    // styles, vertically between rows for list styles. For example, with 40-pixel icons a point 25
    // pixels in gives dx 45, so column 1, which is before the second item of the row.
    if (style_ <= kStyleIconLarge) dx += cell.width / 2;
    else dy += cell.height / 2;
    const int32_t columns = ColumnCount();
    // A point past the right edge maps to the slot after the row's last item, not to the next row.
    const int32_t column = std::clamp(Div(dx, cell.width), 0, columns);
    const int32_t displayRow = scroll_.position + Div(dy, cell.height);
    const int32_t p = displayRow * columns + column;
    // Insertion slots lie between items, so bottom-up maps by count - p rather than count - 1 - p.
    // With 5 items, p 0 is slot 5, after the last item, which is shown first.
    index = bottomUp_ ? count - p : p;
  }
  drop_ = index;
  return index;
}

// ---------------------------------------------------------------------------------------------
// Strip geometry

int32_t CListViewCore::GetVisibleCount() {
  // Strip cells overlap: past the first, each extra cell needs half a cell's width. For example, w
  // 200 and cw 38 give 162 / 19 + 1 = 9. Single styles, and content no wider than a cell, show 1.
  const int32_t cw = GetCellWidth();
  if (GetCount() <= 0 || cw < 1) return 0;
  const int32_t w = content_.right - content_.left;
  if (style_ == kStyleSingle || style_ == kStyleSingleToggle || w - cw < 1) return 1;
  return (w - cw) / ((cw + 1) / 2) + 1;
}

// The items actually shown from firstVisible_, never negative.
int32_t CListViewCore::GetVisibleItemCount() {
  return std::max(std::min(GetVisibleCount(), GetCount() - firstVisible_), 0);
}

// The last visible index. It is firstVisible_ - 1 when nothing is visible.
int32_t CListViewCore::GetLastVisible() { return std::min(firstVisible_ + GetVisibleCount(), GetCount()) - 1; }

bool CListViewCore::IsVisibleIndex(int32_t index) { return firstVisible_ <= index && index <= GetLastVisible(); }

// The selected item with the selection option, otherwise the current one. It is clamped into the
// visible range so a scrolled-out highlight still has a cell painted last. For example, first 3, n
// 5 and selected 10 give 7.
int32_t CListViewCore::StripHighlight() {
  const int32_t n = GetVisibleItemCount();
  if (n <= 0) return -1;
  int32_t h = (options_ & kLvSelection) != 0 ? GetSelected() : current_;
  const int32_t last = firstVisible_ + n - 1;
  return std::clamp(h, firstVisible_, last);
}

// Gives a cell's left edge relative to the content. Cells spaced h + 1 apart that fit start at -1.
// Otherwise the spacing shrinks to step so that both ends stay pinned. For example, h 36, w 200
// and n 9 give span 332 and step 37 * 163 / 295 ≈ 20.44, so k 2 lands at -1 + 41 = 40.
int32_t CListViewCore::StripCellLeft(int32_t index) {
  const int32_t h = GetCellHeight();
  const int32_t w = content_.right - content_.left;
  const int32_t n = GetVisibleItemCount();
  const int32_t span = n * (h + 1) - 1;
  const int32_t k = index - firstVisible_;
  if (span - w + 1 <= 0) return -1 + k * (h + 1);
  const double step = static_cast<double>(h + 1) * (w - h - 1) / static_cast<double>(span - h - 1);
  const int32_t hl = StripHighlight();
  // Items up to the highlight are packed from the left edge. Later ones are packed from the right,
  // counted from the last visible item, so the highlight sits where both runs meet.
  if (index <= hl) return -1 + static_cast<int32_t>(std::ceil(k * step));
  const int32_t fromRight = firstVisible_ + n - 1 - index;
  return w - h - 1 - static_cast<int32_t>(std::ceil(fromRight * step));
}

// Single styles report the whole content. An invisible or invalid index, or one whose cell is
// fully covered, gives an empty rectangle.
TRect CListViewCore::GetItemRectStrip(int32_t index) {
  if (style_ == kStyleSingle || style_ == kStyleSingleToggle) return content_;
  if (!IsValidIndex(index) || !IsVisibleIndex(index)) return {0, 0, 0, 0};
  const int32_t cw = GetCellWidth();
  const int32_t hl = StripHighlight();
  const int32_t last = GetLastVisible();
  // The cell less what the cells painted after it cover (PaintStrip's order: the items before
  // the highlighted one left to right, those after it right to left, the highlighted one last).
  int32_t left = StripCellLeft(index);
  int32_t right = left + cw;
  std::vector<int32_t> later;
  if (index < hl) {
    for (int32_t j = index + 1; j < hl; ++j) later.push_back(j);
    for (int32_t j = last; j > hl; --j) later.push_back(j);
    later.push_back(hl);
  } else if (index > hl) {
    for (int32_t j = index - 1; j > hl; --j) later.push_back(j);
    later.push_back(hl);
  }
  // Trim the ends until no later cell covers either of them.
  for (bool changed = true; changed && left < right;) {
    changed = false;
    for (int32_t j : later) {
      const int32_t ol = StripCellLeft(j), orr = ol + cw;
      if (ol <= left && orr > left) {
        left = std::min(orr, right);
        changed = true;
      }
      if (left < right && orr >= right && ol < right) {
        right = std::max(ol, left);
        changed = true;
      }
    }
  }
  // Strip offsets are content-relative, so they are shifted to control coordinates. The rectangle
  // spans the content's full height.
  const int32_t origin = content_.left;
  if (right <= left) return {0, 0, 0, 0};
  return {origin + left, content_.top, origin + right, content_.bottom};
}

int32_t CListViewCore::ItemAtPosStrip(int32_t x, int32_t y) {
  // The item on top at the point: the cells in the reverse of the painting order.
  const int32_t n = GetVisibleItemCount();
  if (n <= 0 || y < content_.top || y >= content_.bottom) return -1;
  const int32_t hl = StripHighlight();
  const int32_t last = firstVisible_ + n - 1;
  const int32_t cw = GetCellWidth();
  auto hit = [&](int32_t i) {
    const int32_t left = content_.left + StripCellLeft(i);
    return x >= left && x < left + cw;
  };
  // The highlighted cell is painted last, so it wins. Next come those after it in rising order,
  // then those before it in falling order.
  if (hit(hl)) return hl;
  for (int32_t i = hl + 1; i <= last; ++i) {
    if (hit(i)) return i;
  }
  for (int32_t i = hl - 1; i >= firstVisible_; --i) {
    if (hit(i)) return i;
  }
  return -1;
}

// An item at or left of the first visible one becomes second, keeping one neighbour to its left.
// One at or past the last visible one becomes second to last. For example, 20 items, 9 visible and
// index 12 with first 0 give first 5, showing 5 to 13.
void CListViewCore::KeepStripItemVisible(int32_t index) {
  if (index <= firstVisible_) {
    firstVisible_ = index - 1;
  } else if (index >= GetLastVisible()) {
    firstVisible_ = index - GetVisibleCount() + 2;
  }
  // The first visible index is clamped so the strip never runs past the end or before 0. Index 0
  // gives -1 from above, which becomes 0 here.
  firstVisible_ = std::max(std::min(firstVisible_, GetCount() - GetVisibleCount()), 0);
  // A strip too narrow for the neighbours still shows the item itself.
  if (index >= 0 && index < GetCount() && GetVisibleCount() > 0)
    firstVisible_ = std::clamp(firstVisible_, index - GetVisibleCount() + 1, index);
}

// ---------------------------------------------------------------------------------------------
// Items

TRect CListViewCore::GetItemRect(int32_t index) {
  // Single, single-toggle and strip styles all use the strip geometry; the rest use the grid.
  return style_ >= kStyleSingle ? GetItemRectStrip(index) : GetItemRectGrid(index);
}

int32_t CListViewCore::ItemAtPos(int32_t x, int32_t y) {
  // In single styles the whole view is the selected item wherever the point is. That is -1 without
  // the selection option.
  if (style_ == kStyleSingle || style_ == kStyleSingleToggle) return GetSelected();
  if (style_ == kStyleStrip) return ItemAtPosStrip(x, y);
  return ItemAtPosGrid(x, y);
}

// The toggle is tested before anything else. In single and strip styles the band right of the
// content, up to 2 pixels from the control's edge, is the popup strip. Inside the content the
// result depends on whether a valid item is hit.
int32_t CListViewCore::HitTestArea(int32_t x, int32_t y) {
  const bool inRows = y >= content_.top && y < content_.bottom;
  if (style_ == kStyleSingle || style_ == kStyleStrip || style_ == kStyleSingleToggle) {
    if (style_ == kStyleSingleToggle && Contains(toggleRect_, x, y)) return kAreaToggle;
    if (inRows && x >= content_.right && x < width_ - content_.left) return kAreaPopupStrip;
  }
  if (Contains(content_, x, y)) return IsValidIndex(ItemAtPos(x, y)) ? kAreaItem : kAreaEmpty;
  return kAreaOutside;
}

// The index is ignored. The thumb side is the cell height minus 7, plus 4 without a margin and
// plus 2 without a frame. For example, height 40 gives 33 with the selection option and 39
// without.
SSize CListViewCore::GetThumbSize(int32_t) {
  int32_t side = GetCellHeight() - 7;
  if (!margin_) side += 4;
  if (!frame_) side += 2;
  return {side, side};
}

// Base defaults: no items, a fixed flag value for every index, empty text and an ignored rename.
// With count 0 every index is invalid.
int32_t CListViewCore::GetCount() { return 0; }
uint32_t CListViewCore::GetItemFlags(int32_t) { return 15; }

// Selected only with the selection option. Pressed marks the current item while the mouse is down
// or an item is being dragged.
uint32_t CListViewCore::GetItemState(int32_t index) {
  uint32_t state = 0;
  if ((options_ & kLvSelection) != 0 && index == GetSelected()) state |= kItemSelected;
  if (index == current_ && (pressed_ || dragging_)) state |= kItemPressed;
  return state;
}

std::string CListViewCore::GetItemText(int32_t) { return {}; }
void CListViewCore::SetItemText(int32_t, const std::string&) {}
bool CListViewCore::IsValidIndex(int32_t index) { return index >= 0 && index < GetCount(); }

// Only list and text styles have a text area. Text starts 3 pixels in, after the row-high icon
// square in list styles, and ends 3 pixels before the cell's right edge. The calc-rect paint gets
// r to adjust, and with no painter r comes back unchanged.
TRect CListViewCore::GetTextRect(int32_t index) {
  if (style_ <= kStyleIconLarge || style_ > kStyleText) return {0, 0, 0, 0};
  TRect r = GetItemRect(index);
  if (style_ == kStyleText) {
    r.left += 3;
  } else {
    r.left += (r.bottom - r.top) + 3;
  }
  r.right -= 3;
  TMemoryGraphic& g = cellImage_;
  PaintText(g, GetItemText(index), r, kListTextFormat | kListTextCalcRect, 0);
  return r;
}

// ---------------------------------------------------------------------------------------------
// Rules

bool CListViewCore::CanInsertAt(int32_t index) {
  // An invalid index means the end of the list, and insertion there is always allowed. Otherwise
  // the item at that place must not be fixed.
  if (!IsValidIndex(index)) index = GetCount();
  return !IsValidIndex(index) || (GetItemFlags(index) & kItemFixed) == 0;
}

// A source item marked no-drag refuses any drop. Within the same list the move rules apply. Onto a
// valid item of another list the cross-list move rules apply, otherwise the insert rules.
bool CListViewCore::CanDrop(int32_t target, CListViewCore* source, int32_t sourceIndex) {
  if (source == nullptr || (source->GetItemFlags(sourceIndex) & kItemNoDrag) != 0) return false;
  if (source == this) return CanMoveItem(target, sourceIndex);
  if (IsValidIndex(target)) return CanMoveFrom(target, source, sourceIndex);
  return CanInsertFrom(source, sourceIndex);
}

// to is an insertion slot, so to == from or from + 1 would leave the item where it is. For
// example, from 2 refuses slots 2 and 3 and accepts 0. Fixed items neither move nor get displaced.
bool CListViewCore::CanMoveItem(int32_t to, int32_t from) {
  if (!IsValidIndex(to)) to = GetCount();
  if (!IsValidIndex(from) || to == from || to == from + 1) return false;
  if ((GetItemFlags(from) & kItemFixed) != 0) return false;
  return !IsValidIndex(to) || (GetItemFlags(to) & kItemFixed) == 0;
}

bool CListViewCore::CanInsertFrom(CListViewCore* source, int32_t sourceIndex) {
  return source != nullptr && source->IsValidIndex(sourceIndex);
}

// Only a fixed item at a valid target slot refuses. The source's own flags are not consulted here.
bool CListViewCore::CanMoveFrom(int32_t to, CListViewCore* source, int32_t from) {
  if (!IsValidIndex(to)) to = GetCount();
  if (source == nullptr || !source->IsValidIndex(from) || to == from || to == from + 1) return false;
  return !IsValidIndex(to) || (GetItemFlags(to) & kItemFixed) == 0;
}

bool CListViewCore::CanDelete(int32_t index) { return IsValidIndex(index) && (GetItemFlags(index) & kItemFixed) == 0; }

// The copy may go to the end. Only a fixed item at a valid target refuses.
bool CListViewCore::CanCopyFrom(int32_t to, CListViewCore* source, int32_t from) {
  if (IsValidIndex(to) && (GetItemFlags(to) & kItemFixed) != 0) return false;
  return source != nullptr && source->IsValidIndex(from);
}

bool CListViewCore::CanEditItem(int32_t index) { return IsValidIndex(index) && (GetItemFlags(index) & kItemNoEdit) == 0; }

bool CListViewCore::CanDropTo(int32_t index, CListViewCore* source, int32_t sourceIndex) {
  return CanDrop(index, source, sourceIndex);
}

// Compares dynamic types, so a derived list and its base count as different.
bool CListViewCore::SameClass(const CListViewCore* other) const {
  return other != nullptr && typeid(*other) == typeid(*this);
}

// ---------------------------------------------------------------------------------------------
// Item operations

bool CListViewCore::SelectItem(int32_t index, bool redraw) {
  // An invalid index returns false and changes neither the selection nor the scroll position.
  if (!IsValidIndex(index)) return false;
  SetSelected(index);
  if (redraw) EnsureCurrentVisible(true);
  return true;
}

// The move is a copy followed by a delete. For example, moving 4 to 1 inserts the copy at 1, which
// pushes the original to 5, and then deletes 5. Moving 1 to 4 inserts at 4, deletes 1, and the
// copy is now at 3. Those shifts are what the adjustments track.
bool CListViewCore::MoveItem(int32_t to, int32_t from, bool redraw) {
  to = std::clamp(to, 0, GetCount());
  if (!CanMoveItem(to, from)) return false;
  if (!CopyItem(to, from, false)) return false;
  if (to > from) {
    --to;
  } else {
    ++from;
  }
  if (!DeleteItem(from, false)) return false;
  return SelectItem(to, redraw);
}

// The copy inserted at to pushes the old item to to + 1, where it is deleted, leaving the copy in
// its place.
bool CListViewCore::ReplaceItem(int32_t to, int32_t from, bool redraw) {
  if (to == from || !IsValidIndex(to)) return false;
  if (!CopyItem(to, from, false)) return false;
  if (to + 1 < GetCount() && !DeleteItem(to + 1, false)) return false;
  return SelectItem(to, redraw);
}

// Copies, duplicates and copies to another list all go through InsertCopy. Only the source index
// and the destination differ.
bool CListViewCore::CopyItem(int32_t to, int32_t from, bool redraw) { return InsertCopy(this, to, from, redraw); }

// The selection moves up one when the deleted item was before it, otherwise it stays and is
// clamped to the new last item. For example, selected 5 and deleted 2 give 4. Selected 5 and
// deleted 5, leaving 5 items, give 4.
void CListViewCore::ReselectAfterDelete(int32_t index, int32_t selected, bool redraw) {
  SetModified(true);
  const int32_t count = GetCount();
  SelectItem(index < selected ? selected - 1 : std::min(selected, count - 1), redraw);
  if (current_ >= count) current_ = count - 1;
  UpdateScrollBar();
  if (redraw) Repaint();
}

// Over a valid item the current item replaces it. Anywhere else a copy is inserted.
bool CListViewCore::PutCurrentAt(int32_t index, bool redraw) {
  if (IsValidIndex(index)) return ReplaceItem(index, current_, redraw);
  return CopyItem(index, current_, redraw);
}

bool CListViewCore::DuplicateItem(int32_t index, bool redraw) { return InsertCopy(this, index, current_, redraw); }

bool CListViewCore::CopyCurrentTo(CListViewCore* destination, int32_t index, bool redraw) {
  return destination != nullptr && InsertCopy(destination, index, current_, redraw);
}

// Without the selection option there is no selection, even though selected_ keeps its last value.
int32_t CListViewCore::GetSelected() { return (options_ & kLvSelection) != 0 ? selected_ : -1; }

// Invalid indexes are ignored without notifying. Otherwise current_ always follows, and selected_
// only with the selection option.
void CListViewCore::SetSelected(int32_t index) {
  if (!IsValidIndex(index)) return;
  if ((options_ & kLvSelection) != 0) selected_ = index;
  current_ = index;
  NotifyChange();
}

void CListViewCore::NotifyChange() {
  if (OnChange) OnChange(*this);
}

// A separate popup view mirrors the flag so both report the same state.
void CListViewCore::SetModified(bool flag) {
  modified_ = flag ? 1 : 0;
  if (popup_ != nullptr && popup_->PopupView() != nullptr && popup_->PopupView() != this) {
    popup_->PopupView()->modified_ = modified_;
  }
  if (OnModified) OnModified(*this);
}

// A toggle change is reported through the same change notification as selection.
void CListViewCore::SetToggle(bool state) {
  toggle_ = state ? 1 : 0;
  NotifyChange();
}

// ---------------------------------------------------------------------------------------------
// Scrolling

void CListViewCore::UpdateScrollBar() {
  // An empty list gets a disabled bar over 0 to 1 at position 0 and a repaint, and any thumb drag
  // state is dropped.
  const int32_t count = GetCount();
  if (count <= 0) {
    scroll_.minimum = 0;
    scroll_.maximum = 1;
    scroll_.position = 0;
    scroll_.page = 1;
    scroll_.largeChange = 1;
    scroll_.enabled = false;
    if (host_ != nullptr) host_->ScrollBarChanged();
    Repaint();
    userScrolling_ = 0;
    return;
  }
  // The display row of the last shown item is the row count. One more row is added for a partly
  // visible row, or with append-click when the items fill the grid width exactly. For example, 6
  // items in 3 columns become 3 rows.
  int32_t rows = RowOf(bottomUp_ ? 0 : count - 1);
  const SSize grid = GetGridSize();
  const int32_t ch = GetCellHeight();
  const int32_t contentHeight = content_.bottom - content_.top;
  if ((ch > 0 && (contentHeight + 1) % ch != 0) ||
      ((options_ & kLvAppendClick) != 0 && count % grid.width == 0)) {
    ++rows;
  }
  // With more rows than the grid height the bar is enabled and the position is capped so the last
  // page ends on the last row. For example, 10 rows over 4 visible give maximum 9 and position at
  // most 6.
  if (rows > grid.height) {
    scroll_.minimum = 0;
    scroll_.maximum = rows - 1;
    scroll_.position = std::min(scroll_.position, rows - grid.height);
    scroll_.enabled = true;
    scroll_.largeChange = scroll_.page = grid.height;
  } else if (scroll_.enabled) {
    scroll_.minimum = 0;
    scroll_.maximum = grid.height;
    scroll_.page = scroll_.largeChange = grid.height;
    // Every row fits: the view shows them from the top (a position left over from a longer
    // list would hide them with the bar disabled).
    scroll_.position = 0;
    scroll_.enabled = false;
  }
  if (host_ != nullptr) host_->ScrollBarChanged();
}

// Clamps to 0 through maximum - visible rows + 1. Returns true only on a real change and does not
// repaint, which is left to callers.
bool CListViewCore::StorePosition(int32_t position) {
  position = std::max(std::min(position, scroll_.maximum - VisibleRowCount() + 1), 0);
  if (position == scroll_.position) return false;
  scroll_.position = position;
  if (host_ != nullptr) host_->ScrollBarChanged();
  return true;
}

void CListViewCore::SetScrollPos(int32_t position) {
  if (!scroll_.enabled) return;
  if (StorePosition(position)) Repaint();
}

// r is the 1-based row. An item at or above the top row becomes the top row, and one below the
// view becomes the bottom row. For example, r 8, position 2 and 3 visible rows give position 6.
void CListViewCore::ScrollToItem(int32_t index) {
  UpdateScrollBar();
  const int32_t r = RowOf(index);
  if (scroll_.enabled) {
    if (scroll_.position >= r - 1) {
      StorePosition(r - 1);
    } else if (r >= scroll_.position + VisibleRowCount()) {
      StorePosition(r - VisibleRowCount() + 1);
    }
  }
  Repaint();
}

// Does nothing while the user holds the scroll thumb. Grid styles scroll or just refresh, strips
// shift firstVisible_, and a separate popup view is brought in line too.
void CListViewCore::EnsureCurrentVisible(bool scroll) {
  if (GetCount() <= 0) {
    if (scroll_.visible) UpdateScrollBar();
    else Repaint();
    return;
  }
  if (userScrolling_) return;
  const int32_t item = (options_ & kLvSelection) != 0 ? GetSelected() : current_;
  if (style_ <= kStyleText) {
    if (scroll) {
      ScrollToItem(item);
    } else {
      UpdateScrollBar();
      Repaint();
    }
  } else {
    KeepStripItemVisible(item);
    Repaint();
  }
  if (popup_ != nullptr && popup_->PopupView() != nullptr && popup_->PopupView() != this) {
    popup_->PopupView()->EnsureCurrentVisible(true);
  }
}

// A held thumb sets userScrolling_, which blocks EnsureCurrentVisible until the thumb is released.
void CListViewCore::ScrollBarScroll(int32_t position, bool thumbDown) {
  userScrolling_ = thumbDown ? 1 : 0;
  position = std::min(position, scroll_.maximum - VisibleRowCount() + 1);
  SetScrollPos(position);
  if (scroll_.enabled) UpdateScrollBar();
}

// Returns false in strip styles, with a disabled bar, or when the pointer is outside the view.
// Deltas accumulate, each whole 120 scrolls smallChange rows (positive upward), and the remainder
// carries over. For example, 60 then 60 scroll one step.
bool CListViewCore::MouseWheel(uint32_t, int32_t delta, TPoint screen) {
  if (style_ > kStyleText || !scroll_.enabled) return false;
  // The point is on the screen, where the view's own top-left corner is the host's to tell.
  const TPoint origin = host_ != nullptr ? host_->ClientToScreen(TPoint{0, 0}) : TPoint{0, 0};
  const TPoint point{screen.x - origin.x, screen.y - origin.y};
  if (point.x < 0 || point.y < 0 || point.x >= width_ || point.y >= height_) return false;
  wheelRemainder_ += delta;
  const int32_t rows = wheelRemainder_ / 120;
  wheelRemainder_ -= rows * 120;
  if (rows != 0) SetScrollPos(scroll_.position - rows * scroll_.smallChange);
  return true;
}

// Auto-scroll while dragging. Within zone pixels of the top it scrolls up, within zone of the
// bottom it scrolls down, and elsewhere the timer stops. zone is the cell height, at least 24.
void CListViewCore::TimerTick() {
  const int32_t zone = std::max(GetCellHeight(), 24);
  int32_t d = dragPoint_.y - content_.top;
  if (d < zone) {
    SetScrollPos(scroll_.position - scroll_.smallChange);
  } else {
    d = content_.bottom - dragPoint_.y;
    if (d < zone) {
      SetScrollPos(scroll_.position + scroll_.smallChange);
    } else {
      StopTimer();
      return;
    }
  }
  // The interval grows with distance from the edge: 20 ms at the edge and 500 ms at zone - 1. For
  // example, zone 24 and d 12 give 12 * 480 / 23 + 20 = 270 ms.
  timerInterval_ = std::max(d, 0) * 480 / (zone - 1) + 20;
  if (host_ != nullptr && timerRunning_) host_->SetTimerInterval(timerInterval_);
}

// ---------------------------------------------------------------------------------------------
// Painting

void CListViewCore::Repaint() {
  // The view image is rebuilt from a plain background on every repaint. The area below the last
  // item keeps that colour.
  Fill(viewImage_, {0, 0, viewImage_.Width(), viewImage_.Height()}, Colour(acGrayText));
  if (GetCount() <= 0) {
    InvalidateContent();
    return;
  }
  const TRect whole{0, 0, content_.right - content_.left, content_.bottom - content_.top};
  // Single styles draw the selected item across the whole view as selected. The toggle glyph is
  // blended over it, moved from control to view coordinates.
  if (style_ == kStyleSingle || style_ == kStyleSingleToggle) {
    DrawItemAt(GetSelected(), whole, kItemSelected);
    if (style_ == kStyleSingleToggle) {
      const TMemoryGraphic& glyph = AppearanceManager().GetListGlyph(toggle_, hoverToggle_ ? gsActive : gsNone);
      if (glyph.IsValid()) {
        viewImage_.DrawGraphic(toggleRect_.left - content_.left, toggleRect_.top - content_.top, glyph.Width(),
                               glyph.Height(), glyph, 0, 0, kBlend);
      }
    }
  } else if (style_ == kStyleStrip) {
    PaintStrip();
  } else {
    PaintGrid();
  }
  InvalidateContent();
}

// Paints from the first scrolled row to the last, partly visible row. In bottom-up order these are
// mapped back to indexes, then clamped to the real items. The drop marker goes on top.
void CListViewCore::PaintGrid() {
  const int32_t count = GetCount();
  const int32_t columns = ColumnCount();
  const int32_t firstP = scroll_.position * columns;
  const int32_t lastP = (scroll_.position + VisibleRowCount()) * columns - 1;
  int32_t first = bottomUp_ ? count - 1 - lastP : firstP;
  int32_t last = bottomUp_ ? count - 1 - firstP : lastP;
  first = std::clamp(first, 0, count - 1);
  last = std::clamp(last, 0, count - 1);
  for (int32_t i = first; i <= last; ++i) DrawItem(i, GetItemState(i));
  if (dragging_ && dropShown_) DrawDropMarker(drop_);
}

// Each cell is composed in the cell image and then placed at its grid rectangle. The fill covers
// all but the last column and row, which stay as the separator lines drawn first.
void CListViewCore::DrawItem(int32_t index, uint32_t state) {
  const SSize cell = GetCellSize();
  const int32_t w = cell.width, h = cell.height;
  // The frame shows only as the separator on the right column and the bottom row.
  Fill(cellImage_, {w - 1, 0, w, h}, Colour(acWindowFrame));
  Fill(cellImage_, {0, h - 1, w, h}, Colour(acWindowFrame));
  const uint32_t fill = (state & kItemSelected) != 0  ? Colour(acHighlight)
                        : (state & kItemPressed) != 0 ? Colour(acWindow)
                                                      : Colour(acBtnFace);
  const TRect inner{0, 0, w - 1, h - 1};
  Fill(cellImage_, inner, fill);
  if (style_ <= kStyleIconLarge) {
    DrawIconCell(inner, index, state);
  } else if (style_ <= kStyleListLarge) {
    DrawListCell(inner, index, state);
  } else {
    DrawTextCell(inner, index, state);
  }
  if ((state & kItemPressed) != 0) cellImage_.FrameRect(inner, 1, Colour(acHighlight), kCopy);
  const TRect r = GetItemRectGrid(index);
  // With a checker background the cell is blended over a checkerboard. Otherwise it is copied
  // opaque.
  if (checker_) {
    viewImage_.FillChecker(r, checkerSize_.width, checkerSize_.height, checkerColours_[0], checkerColours_[1], kCopy);
    viewImage_.DrawGraphic(r.left, r.top, w, h, cellImage_, 0, 0, kBlend);
  } else {
    Copy(viewImage_, r.left, r.top, w, h, cellImage_);
  }
}

// The thumb is centred in the given rectangle. It is skipped when the cell leaves it no area, and
// the optional frame is drawn one pixel outside it.
void CListViewCore::DrawIconCell(const TRect& rect, int32_t index, uint32_t state) {
  const SSize thumb = GetThumbSize(index);
  const TRect t{rect.left + (rect.right - rect.left - thumb.width) / 2,
                rect.top + (rect.bottom - rect.top - thumb.height) / 2, 0, 0};
  const TRect r{t.left, t.top, t.left + thumb.width, t.top + thumb.height};
  if (r.right <= r.left || r.bottom <= r.top) return;
  if (frame_) {
    const uint32_t c = (state & kItemSelected) != 0  ? Colour(acHighlightText)
                       : (state & kItemPressed) != 0 ? Colour(acWindowText)
                                                     : Colour(acGrayText);
    cellImage_.FrameRect({r.left - 1, r.top - 1, r.right + 1, r.bottom + 1}, 1, c, kCopy);
  }
  DrawItemImage(cellImage_, r, state, index);
}

// The icon takes a square as wide as the row is high at the left, and the text takes the rest.
void CListViewCore::DrawListCell(const TRect& rect, int32_t index, uint32_t state) {
  const int32_t h = rect.bottom - rect.top;
  DrawIconCell({rect.left, rect.top, rect.left + h, rect.top + h}, index, state);
  DrawTextCell({rect.left + h, rect.top, rect.right, rect.bottom}, index, state);
}

// The text is padded 3 pixels on each side and skipped when nothing is left.
void CListViewCore::DrawTextCell(const TRect& rect, int32_t index, uint32_t state) {
  TRect r{rect.left + 3, rect.top, rect.right - 3, rect.bottom};
  if (r.right <= r.left) return;
  const uint32_t c = (state & kItemSelected) != 0 ? Colour(acHighlightText) : Colour(acWindowText);
  PaintText(cellImage_, GetItemText(index), r, kListTextFormat, c);
}

// The base view draws no item image.
void CListViewCore::DrawItemImage(TMemoryGraphic&, const TRect&, uint32_t, int32_t) {}

// The rectangle is in view coordinates. Strip cells get a frame and lose a column on each side.
// The item image is drawn into the part of the cell image that fits. Unselected items then get a
// blended overlay inset one pixel, so the selected one stands out.
void CListViewCore::DrawItemAt(int32_t index, const TRect& rect, uint32_t state) {
  if (!IsValidIndex(index)) return;
  TRect r = rect;
  if (style_ == kStyleStrip) {
    viewImage_.FrameRect(r, 1, Colour(acWindowFrame), kCopy);
    ++r.left;
    --r.right;
  }
  const int32_t w = r.right - r.left, h = r.bottom - r.top;
  if (w <= 0 || h <= 0) return;
  Fill(cellImage_, {0, 0, cellImage_.Width(), cellImage_.Height()}, Colour(acBtnFace));
  DrawItemImage(cellImage_, {0, 0, std::min(w, cellImage_.Width()), std::min(h, cellImage_.Height())}, state, index);
  if (checker_) {
    viewImage_.FillChecker(r, checkerSize_.width, checkerSize_.height, checkerColours_[0], checkerColours_[1], kCopy);
    viewImage_.DrawGraphic(r.left, r.top, w, h, cellImage_, 0, 0, kBlend);
  } else {
    Copy(viewImage_, r.left, r.top, w, h, cellImage_);
  }
  if ((state & kItemSelected) == 0) {
    viewImage_.FillRect({r.left + 1, r.top, r.right - 1, r.bottom}, 0xAA555555u, kBlend);
  }
}

// Painting order is items before the highlight left to right, those after it right to left, and
// the highlight last. Each overlaps its neighbour towards the highlight, and the highlight covers
// both.
void CListViewCore::PaintStrip() {
  const int32_t n = GetVisibleItemCount();
  if (n <= 0) return;
  const int32_t cw = GetCellWidth(), ch = GetCellHeight();
  const int32_t hl = StripHighlight();
  const int32_t last = firstVisible_ + n - 1;
  auto draw = [&](int32_t i) {
    const int32_t left = StripCellLeft(i);
    DrawItemAt(i, {left, 0, left + cw, ch}, GetItemState(i));
  };
  for (int32_t i = firstVisible_; i < hl; ++i) draw(i);
  for (int32_t i = last; i > hl; --i) draw(i);
  draw(hl);
  // A button glyph is blended at the left edge while items lie before firstVisible_. Another goes
  // at the right edge while items lie after the last shown.
  if (firstVisible_ > 0) {
    const TMemoryGraphic& g = AppearanceManager().GetButtonGlyph(2, hoverFirst_ ? gsActive : gsNone);
    if (g.IsValid()) viewImage_.DrawGraphic(1, (ch - g.Height()) / 2, g.Width(), g.Height(), g, 0, 0, kBlend);
  }
  if (last < GetCount() - 1) {
    const TMemoryGraphic& g = AppearanceManager().GetButtonGlyph(3, hoverLast_ ? gsActive : gsNone);
    if (g.IsValid()) {
      viewImage_.DrawGraphic(viewImage_.Width() - g.Width() - 1, (ch - g.Height()) / 2, g.Width(), g.Height(), g, 0,
                             0, kBlend);
    }
  }
}

// The strip image gets a frame line on its left and rows of 5, 3 and 1 pixels centred below each
// other. For example, w 10 and h 36 put them at y 17 to 19 around x 5.
void CListViewCore::DrawPopupStrip() {
  const int32_t w = stripImage_.Width(), h = stripImage_.Height();
  if (!stripImage_.IsValid()) return;
  Fill(stripImage_, {0, 0, w, h}, Colour(acBtnFace));
  Fill(stripImage_, {0, 0, 1, h}, Colour(acWindowFrame));
  const int32_t cx = w / 2, cy = h / 2;
  Fill(stripImage_, {cx - 2, cy - 1, cx + 3, cy}, Colour(acWindowFrame));
  Fill(stripImage_, {cx - 1, cy, cx + 2, cy + 1}, Colour(acWindowFrame));
  Fill(stripImage_, {cx, cy + 1, cx + 1, cy + 2}, Colour(acWindowFrame));
  Invalidate({content_.right, content_.top, content_.right + w, content_.top + h});
}

void CListViewCore::DrawDropMarker(int32_t index) {
  const int32_t count = GetCount();
  // The index is clamped to the slot range 0 to count. Slot count gives the place after the last
  // item.
  index = std::clamp(index, 0, count);
  const uint32_t c = Colour(acWindowFrame);
  TMemoryGraphic& g = viewImage_;
  auto fill = [&](int32_t l, int32_t t, int32_t r, int32_t b) { Fill(g, {l, t, r, b}, c); };
  const TRect r = style_ >= kStyleSingle ? [&] {
    TRect s = GetItemRectStrip(index);
    return TRect{s.left - content_.left, s.top - content_.top, s.right - content_.left, s.bottom - content_.top};
  }()
                                         : GetItemRectGrid(index);
  // Styles from list-small up get a horizontal bar with end ticks along the slot's top edge, or
  // its bottom edge in bottom-up order.
  if (style_ >= kStyleListSmall) {
    const int32_t edge = bottomUp_ ? r.bottom : r.top;
    fill(r.left + 2, edge - 2, r.right - 2, edge + 1);
    fill(r.left + 2, edge - 4, r.left + 3, edge + 3);
    fill(r.right - 3, edge - 4, r.right - 2, edge + 3);
    fill(r.left + 3, edge - 3, r.left + 4, edge + 2);
    fill(r.right - 4, edge - 3, r.right - 3, edge + 2);
    return;
  }
  // Icon styles get a vertical bracket at the slot's left edge, plus a mirrored one at the
  // previous cell's right edge when there is one, in display order.
  const int32_t h = r.bottom - r.top;
  if (index > 0) {
    // The previous cell's half, against its right edge.
    const TRect p = GetItemRectGrid(bottomUp_ ? index + 1 : index - 1);
    const int32_t e = p.right, t = p.top;
    fill(e - 2, t + 1, e, t + h - 2);
    fill(e - 4, t - 1, e, t);
    fill(e - 4, t + h - 1, e, t + h);
    fill(e - 3, t, e, t + 1);
    fill(e - 3, t + h - 2, e, t + h - 1);
  }
  const int32_t l = r.left, t = r.top;
  fill(l, t + 1, l + 1, t + h - 2);
  fill(l, t - 1, l + 3, t);
  fill(l, t + h - 1, l + 3, t + h);
  fill(l, t, l + 2, t + 1);
  fill(l, t + h - 2, l + 2, t + h - 1);
}

// Draws the sunken border and fills the area right of the content, which the scroll bar or the
// strip covers. The view image is copied into the content, and in single and strip styles the
// strip image goes beside it.
void CListViewCore::PaintControl(TMemoryGraphic& surface) {
  const int32_t w = surface.Width(), h = surface.Height();
  if (!surface.IsValid()) return;
  // Sunken border: outer line shadow left and top, highlight right and bottom; inner frame.
  Fill(surface, {0, 0, w, 1}, Colour(acBtnShadow));
  Fill(surface, {0, 0, 1, h}, Colour(acBtnShadow));
  Fill(surface, {0, h - 1, w, h}, Colour(acBtnHighlight));
  Fill(surface, {w - 1, 0, w, h}, Colour(acBtnHighlight));
  surface.FrameRect({1, 1, w - 1, h - 1}, 1, Colour(acWindowFrame), kCopy);
  // The scroll bar's place (the bar covers it) and the strip's.
  Fill(surface, {content_.right, content_.top, w - 2, h - 2}, Colour(acBtnFace));
  Copy(surface, content_.left, content_.top, content_.right - content_.left, content_.bottom - content_.top,
       viewImage_);
  if (style_ >= kStyleSingle) {
    Copy(surface, content_.right, content_.top, stripImage_.Width(), stripImage_.Height(), stripImage_);
  }
}

}  // namespace tf
