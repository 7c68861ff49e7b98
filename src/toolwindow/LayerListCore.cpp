// The layer and mask lists' logic.
#include "toolwindow/LayerListCore.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "document/BlendMode.h"
#include "document/LayerData.h"
#include "document/LayerMngr.h"
#include "document/Mask.h"
#include "paper/DocumentWindow.h"
#include "paper/Paper.h"
#include "platform/Debug.h"
#include "platform/Text.h"
#include "controls/Appearance.h"
#include "raster/FlatImage.h"
#include "controls/ToolGlyphs.h"

namespace tf {

namespace {

// Copy ops write both channel groups; kBlendOps blends the first and keeps the second.
constexpr SChannelOps kCopyOps{ChannelCopy, ChannelCopy};
constexpr SChannelOps kBlendOps{ChannelBlend, ChannelKeep};

// Looks up the appearance colour table by the enum's value.
uint32_t Colour(TAppearanceColor c) { return AppearanceColors[static_cast<size_t>(c)]; }

// The picture's pixel (x, y) of a 32-bit image, 0 outside.
uint32_t ImagePixel(const TMTC& image, int32_t x, int32_t y) {
  // Coordinates outside the picture read as 0.
  if (x < 0 || y < 0 || x >= image.Width() || y >= image.Height()) return 0;
  const uint8_t* p = image.GetPixelPtr(x, y);
  // Reads the four bytes at the pixel as one 32-bit value. A null pointer also yields 0.
  return p != nullptr ? *reinterpret_cast<const uint32_t*>(p) : 0;
}

// The thumbnail scaled (nearest) into the rectangle of the surface: blended by its alpha, or
// copied at full opacity.
void DrawScaled(TMemoryGraphic& g, const TRect& rect, const TMTC& image, bool opaque) {
  // Nearest-neighbour scaling through a w x h scratch image.
  const int32_t w = rect.right - rect.left, h = rect.bottom - rect.top;
  if (w <= 0 || h <= 0 || image.Width() <= 0 || image.Height() <= 0) return;
  TMemoryGraphic tmp(w, h, 0);
  for (int32_t y = 0; y < h; ++y) {
    // The products are taken in 64 bits so large sizes cannot overflow. For example, a
    // 64-pixel-high thumbnail in a 32-pixel cell maps y = 5 to source row 10.
    const int32_t sy = static_cast<int32_t>(int64_t{y} * image.Height() / h);
    uint32_t* row = tmp.ScanLine(y);
    for (int32_t x = 0; x < w; ++x) {
      const uint32_t v = ImagePixel(image, static_cast<int32_t>(int64_t{x} * image.Width() / w), sy);
      // The opaque case forces the alpha byte to 0xFF, so the copy ops leave no transparency.
      row[x] = opaque ? (v | 0xFF000000u) : v;
    }
  }
  g.DrawGraphic(rect.left, rect.top, w, h, tmp, 0, 0, opaque ? kCopyOps : kBlendOps);
}

// The base square narrowed to the aspect of a thumbnail.
SSize NarrowToAspect(SSize square, const TMTC* thumb) {
  // Without a thumbnail, or for a square or empty one, the square is returned unchanged.
  if (thumb == nullptr) return square;
  const int32_t w = thumb->Width(), h = thumb->Height();
  if (w <= 0 || h <= 0 || w == h) return square;
  // The longer side stays and the shorter one shrinks. For example, a 32 x 32 square with a 64 x
  // 32 thumbnail becomes 32 x 16, and with a 20 x 40 thumbnail becomes 16 x 32.
  if (h < w) square.height = static_cast<int32_t>(int64_t{square.height} * h / w);
  else square.width = static_cast<int32_t>(int64_t{square.width} * w / h);
  return square;
}

// The middle 16 x 16 pixels of a tool glyph at (x, y).
void DrawGlyph16(TMemoryGraphic& g, int32_t type, int32_t state, int32_t x, int32_t y) {
  const TMemoryGraphic& glyph = GlyphManager().GetGlyph(type, state);
  if (!glyph.IsValid()) return;
  // A glyph smaller than 16 pixels gets a negative offset, which is clamped to 0 so drawing starts
  // at its corner.
  const int32_t sx = (glyph.Width() - 16) / 2, sy = (glyph.Height() - 16) / 2;
  g.DrawGraphic(x, y, 16, 16, glyph, std::max(sx, 0), std::max(sy, 0), kBlendOps);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Binding

bool PaneBinding::Editable() const { return Bound() && window->PrepareCommand(false, true); }
// Null without a window; every paper edit below passes this flow.
TFlowImage* PaneBinding::Flow() const { return window != nullptr ? window->GetFlowImage() : nullptr; }
// Does nothing without a window. layersChanged and repaint are passed on, with false as the first
// argument.
void PaneBinding::Refresh(bool layersChanged, bool repaint) const {
  if (window != nullptr) window->RefreshAfterEdit(false, layersChanged, repaint);
}
void PaneBinding::Modified() const {
  if (window != nullptr) window->SetModified(true);
}

uint8_t PercentToByte(float percent) {
  // NaN and infinities become 0.
  if (!std::isfinite(percent)) return 0;
  // Rounds half up. For example, 50 percent gives 127.5 + 0.5 = 128. Values outside 0..100 percent
  // clamp to 0 or 255.
  const double v = std::trunc(static_cast<double>(percent) * 255.0 / 100.0 + 0.5);
  return static_cast<uint8_t>(std::clamp(v, 0.0, 255.0));
}

int32_t ByteToPercent(int32_t byte) {
  // The inverse rounding: 128 gives 50.2 + 0.5, truncated to 50, so 50 percent survives the round
  // trip. Bytes outside 0..255 clamp to 0 or 100.
  return std::clamp(static_cast<int32_t>(std::trunc(byte * 100.0 / 255.0 + 0.5)), 0, 100);
}

// ---------------------------------------------------------------------------------------------
// Layer list

CLayerListCore::CLayerListCore() {
  // Four styles: small, normal and large lists, and text.
  SetAllowedStyles((1u << kStyleListSmall) | (1u << kStyleListNormal) | (1u << kStyleListLarge) | (1u << kStyleText));
  SetDisplayStyle(kStyleListNormal);
  SetBottomUp(true);
  SetCheckerBackground(true);
}

void CLayerListCore::Bind(DocumentWindow* window, TPaper* paper) {
  binding_ = {window, paper};
  // With the selection option the current row follows the paper's active layer. Otherwise it is
  // the first layer, or -1 for an empty or missing paper.
  if (paper != nullptr && (options_ & kLvSelection) != 0) {
    SetCurrentIndex(paper->GetActiveLayerIndex());
    Repaint();
  } else {
    SetCurrentIndex(paper != nullptr && paper->GetLayerCount() > 0 ? 0 : -1);
  }
  // The current style is applied again once a paper is bound.
  if (paper != nullptr) SetDisplayStyle(DisplayStyle());
  DrawPopupStrip();
  EnsureCurrentVisible(true);
}

void CLayerListCore::Unbind() {
  // After this, binding_.paper is null, GetCount returns 0 and no method below touches a paper.
  binding_ = {};
  SetCurrentIndex(-1);
  ScrollToItem(-1);
  DrawPopupStrip();
}

// The base thumbnail square for index -1 (no item); only its width is used.
int32_t CLayerListCore::GetThumbnailSize() { return CListViewCore::GetThumbSize(-1).width; }

bool CLayerListCore::HasFolders() const { return binding_.paper != nullptr && binding_.paper->HasLayerGroups(); }

// Without folders any target is allowed. With folders the target must lie outside the moved row
// and its group. For example, from 3 with group size 2 refuses 3, 4 and 5, and allows 2 or 6.
bool CLayerListCore::FolderAllows(int32_t to, int32_t from) const {
  if (!HasFolders()) return true;
  return to < from || to > from + binding_.paper->GetGroupSize(from);
}

bool CLayerListCore::CanMoveItem(int32_t to, int32_t from) {
  if (!CListViewCore::CanMoveItem(to, from) || !Editable()) return false;
  // An invalid target means past the last row, that is, GetCount.
  if (!IsValidIndex(to)) to = GetCount();
  return FolderAllows(to, from);
}

bool CLayerListCore::CanInsertFrom(CListViewCore* source, int32_t sourceIndex) {
  return CListViewCore::CanInsertFrom(source, sourceIndex) && Editable();
}

bool CLayerListCore::CanMoveFrom(int32_t to, CListViewCore* source, int32_t from) {
  if (!CListViewCore::CanMoveFrom(to, source, from) || source != this || !Editable()) return false;
  if (!IsValidIndex(to)) to = GetCount();
  return FolderAllows(to, from);
}

bool CLayerListCore::CanDelete(int32_t index) {
  // The paper has the last word on whether any layer may be deleted.
  return CListViewCore::CanDelete(index) && Editable() && binding_.paper->CanDeleteLayer();
}

bool CLayerListCore::CanCopyFrom(int32_t to, CListViewCore* source, int32_t from) {
  return CListViewCore::CanCopyFrom(to, source, from) && source == this && Editable();
}

void CLayerListCore::DrawItemImage(TMemoryGraphic& image, const TRect& rect, uint32_t, int32_t index) {
  if (!IsValidIndex(index)) return;
  // IsValidIndex passing is relied on to mean a paper is bound.
  const CLayerData* layer = binding_.paper->GetLayer(index);
  // A layer without a thumbnail draws nothing, not even the checker.
  if (layer == nullptr || layer->Thumbnail() == nullptr) return;
  // Transparent pixels show the checker under the picture.
  image.FillChecker(rect, 4, 4, checkerColours_[0], checkerColours_[1], kCopyOps);
  DrawScaled(image, rect, *layer->Thumbnail(), false);
}

void CLayerListCore::DrawListCell(const TRect& rect, int32_t index, uint32_t state) {
  if (!IsValidIndex(index)) return;
  const CLayerData* layer = binding_.paper->GetLayer(index);
  if (layer == nullptr) return;
  // All drawing goes into cellImage_, not a surface handed in.
  TMemoryGraphic& g = cellImage_;
  const TMemoryGraphic& check = AppearanceManager().GetCheckGlyph(layer->visible ? 1 : 0, gsNone);
  // Without a check glyph a 13-pixel width and height is assumed, so the layout stays the same.
  const int32_t cw = check.IsValid() ? check.Width() : 13;
  const int32_t chh = check.IsValid() ? check.Height() : 13;
  const int32_t h = rect.bottom - rect.top;
  // The one-pixel frame line just right of the visibility box, which is cw + 2 wide.
  g.FillRect({rect.left + cw + 2, rect.top, rect.left + cw + 3, rect.bottom}, Colour(acWindowFrame), kCopyOps);
  const TRect box{rect.left, rect.top, rect.left + cw + 2, rect.bottom};
  g.FillRect(box, Colour(acBtnFace), kCopyOps);
  g.DrawBevel(box, 1, Colour(acBtnHighlight), Colour(acBtnShadow), kCopyOps);
  if (check.IsValid()) g.DrawGraphic(rect.left + 1, rect.top + (h - chh) / 2, cw, chh, check, 0, 0, kBlendOps);
  TRect rest = rect;
  // Each group level indents 9 pixels past the line. For example, cw 13 and depth 2 give rect.left
  // + 16 + 18 = rect.left + 34.
  rest.left = rect.left + cw + 3 + 9 * layer->GroupDepth();
  // A row indented past its end draws nothing more.
  if (rest.left >= rest.right) return;
  CListViewCore::DrawListCell(rest, index, state);
}

void CLayerListCore::DrawTextCell(const TRect& rect, int32_t index, uint32_t state) {
  if (!IsValidIndex(index)) return;
  const CLayerData* layer = binding_.paper->GetLayer(index);
  if (layer == nullptr) return;
  TMemoryGraphic& g = cellImage_;
  const bool selected = (state & kItemSelected) != 0;
  const uint32_t colour = selected ? Colour(acHighlightText) : Colour(acWindowText);
  // Status glyphs draw normally on a selected row and disabled on any other.
  const int32_t glyphState = selected ? gsNone : gsDisabled;
  TRect t = rect;
  // Only the text style draws the visibility check here; the list styles get it from DrawListCell.
  // Here each group level indents 8 pixels.
  if (DisplayStyle() == kStyleText) {
    const TMemoryGraphic& check = AppearanceManager().GetCheckGlyph(layer->visible ? 1 : 0, gsNone);
    const int32_t cw = check.IsValid() ? check.Width() : 13;
    if (check.IsValid()) {
      g.DrawGraphic(t.left + 1, t.top + (t.bottom - t.top - check.Height()) / 2, cw, check.Height(), check, 0, 0,
                    kBlendOps);
    }
    t.left += cw + 2 + 8 * layer->GroupDepth();
  }
  const int32_t rightEdge = t.right;
  t.left += 3;
  t.right -= 3;
  const int32_t mid = t.top + (t.bottom - t.top - 16) / 2;
  if (layer->alphaProtect != 0) {
    // The protect-alpha glyph sits 3 pixels in from the cell's right edge (16 wide plus the
    // 3-pixel margin). The oversize glyph then sits just left of it.
    DrawGlyph16(g, tgProtectAlpha, glyphState, rightEdge - 19, mid);
    t.right -= 16;
  }
  if (layer->IsOversized()) {
    DrawGlyph16(g, tgExtend, glyphState, t.right - 16, mid);
    t.right -= 16;
  }
  if (t.right <= t.left) return;
  const uint8_t style = DisplayStyle();
  // Small list and text styles draw only the name. The larger styles keep the bottom 14 pixels for
  // opacity and blend mode.
  if (style == kStyleListSmall || style == kStyleText) {
    TRect r = t;
    PaintText(g, layer->name, r, kListTextFormat, colour);
    return;
  }
  TRect name{t.left, t.top, t.right, t.bottom - 14};
  PaintText(g, layer->name, name, kListTextFormat, colour);
  // The bottom line: the opacity right-aligned in the width of "199%", then the blend mode.
  TRect measure{0, 0, 0, 0};
  PaintText(g, "199%", measure, kListTextSingleLine | kListTextCalcRect, colour);
  const int32_t boxWidth = measure.right - measure.left;
  char text[16];
  // Opacity is stored as a byte, so 255 prints "100%" and 128 prints "50%".
  std::snprintf(text, sizeof text, "%1.0f%%", layer->opacity * 100.0 / 255.0);
  TRect used{0, 0, 0, 0};
  PaintText(g, text, used, kListTextSingleLine | kListTextCalcRect, colour);
  const int32_t textWidth = used.right - used.left;
  // The percentage is right-aligned in a box as wide as "199%", so the blend mode names line up
  // across rows.
  TRect opacity{t.left + std::max(boxWidth - textWidth, 0), t.bottom - 14, t.left + boxWidth, t.bottom};
  PaintText(g, text, opacity, kListTextFormat, colour);
  std::string mode;
  // No mode name is drawn when GetBlendModeName fails or no width is left.
  if (GetBlendModeName(layer->blendMode, mode)) {
    TRect m{t.left + boxWidth + 4, t.bottom - 14, t.right, t.bottom};
    if (m.right > m.left) PaintText(g, Utf8ToCp932(mode), m, kListTextFormat, colour);  // the name is UTF-8
  }
}

int32_t CLayerListCore::GetCount() { return binding_.paper != nullptr ? binding_.paper->GetLayerCount() : 0; }

int32_t CLayerListCore::HitTestArea(int32_t x, int32_t y) {
  const int32_t area = CListViewCore::HitTestArea(x, y);
  // A click on an item left of kVisibilityBoxRight is reported as kAreaSubclass; MouseDown treats
  // it as a visibility click.
  if (area == kAreaItem && x <= kVisibilityBoxRight) return kAreaSubclass;
  return area;
}

// While the window cannot take an edit, every row gets kBusyItemFlags.
uint32_t CLayerListCore::GetItemFlags(int32_t) { return Editable() ? 0 : kBusyItemFlags; }

uint32_t CLayerListCore::GetItemState(int32_t index) {
  uint32_t state = CListViewCore::GetItemState(index);
  // While a folder row is pressed or dragged, the rows inside it show pressed too. For example,
  // current 3 with group size 2 marks rows 4 and 5.
  if ((Pressed() || Dragging()) && HasFolders() && IsValidIndex(current_)) {
    const int32_t c = current_;
    if (c < index && index < c + binding_.paper->GetGroupSize(c)) state |= kItemPressed;
  }
  return state;
}

std::string CLayerListCore::GetItemText(int32_t index) {
  if (!IsValidIndex(index)) return {};
  const CLayerData* layer = binding_.paper->GetLayer(index);
  return layer != nullptr ? layer->name : std::string();
}

void CLayerListCore::SetItemText(int32_t index, const std::string& text) {
  // Unchanged text is skipped before Editable is asked.
  if (!IsValidIndex(index) || text == GetItemText(index) || !Editable()) return;
  if (!binding_.paper->RenameLayer(binding_.Flow(), index, true, text)) return;
  // A rename changes no layer content, so the refresh leaves layers and repaint off.
  binding_.Refresh(false, false);
  binding_.Modified();
  NotifyChange();
}

SSize CLayerListCore::GetThumbSize(int32_t index) {
  const SSize square = CListViewCore::GetThumbSize(index);
  if (!IsValidIndex(index)) return square;
  const CLayerData* layer = binding_.paper->GetLayer(index);
  // The thumbnail square is narrowed to the layer thumbnail's aspect; without one, the square is
  // kept.
  return NarrowToAspect(square, layer != nullptr ? layer->Thumbnail() : nullptr);
}

void CLayerListCore::SetCellSize(SSize size) {
  const bool had = cellImage_.IsValid();
  const SSize before = GetCellSize();
  CListViewCore::SetCellSize(size);
  const SSize after = GetCellSize();
  // Thumbnails are rebuilt only when a cell image already existed and the cell size really
  // changed. The text style shows no thumbnails and skips this.
  if (!had || (after.width == before.width && after.height == before.height)) return;
  if (binding_.paper == nullptr || DisplayStyle() == kStyleText) return;
  // The new square edge, at least 1. It is set on the layer manager and on every layer before each
  // thumbnail is rebuilt.
  const int32_t e = std::max(GetThumbnailSize(), 1);
  TPaper& paper = *binding_.paper;
  paper.Layers().SetThumbnailSize(e, e);
  for (int32_t i = 0; i < paper.GetLayerCount(); ++i) {
    if (CLayerData* layer = paper.GetLayer(i)) {
      layer->SetThumbnailSize(e, e);
      layer->UpdateThumbnail();
    }
  }
  ++thumbnailRebuilds_;
  EnsureCurrentVisible(true);
}

void CLayerListCore::AfterEdit(bool redraw) {
  // Every structural edit refreshes the layers and repaints, marks the document modified and
  // notifies listeners, in that order.
  binding_.Refresh(true, true);
  binding_.Modified();
  NotifyChange();
  if (redraw) EnsureCurrentVisible(true);
}

bool CLayerListCore::DeleteItem(int32_t index, bool redraw) {
  if (!CanDelete(index)) return false;
  // A folder row goes with its folder command: its content moves one level up.
  if (!binding_.paper->DeleteLayerOrGroup(binding_.Flow(), index, true)) return false;
  AfterEdit(redraw);
  return true;
}

bool CLayerListCore::MoveItem(int32_t to, int32_t from, bool redraw) {
  if (!IsValidIndex(from)) return false;
  if (!IsValidIndex(to)) to = GetCount();
  if (!CanMoveItem(to, from)) return false;
  TPaper& paper = *binding_.paper;
  bool done;
  if (!paper.HasLayerGroups()) {
    // Without folders, moving down the list accounts for the row leaving its place. For example,
    // from 1 to 4 becomes 3. With folders the group call gets the raw target and the folder's
    // size.
    if (from < to) --to;
    done = paper.MoveLayer(binding_.Flow(), from, true, to);
  } else {
    done = paper.MoveLayerGroup(binding_.Flow(), from, true, to, paper.GetGroupSize(from));
  }
  if (!done) return false;
  AfterEdit(redraw);
  return true;
}

bool CLayerListCore::InsertCopy(CListViewCore* destination, int32_t to, int32_t from, bool redraw) {
  if (destination == nullptr || !destination->CanCopyFrom(to, this, from)) return false;
  if (!IsValidIndex(to)) to = GetCount();
  if (!binding_.paper->DuplicateLayer(binding_.Flow(), from, true)) return false;
  // The copy stands at from + 1; an insertion point above the source moved up with it.
  const int32_t target = to > from ? to + 1 : to;
  // A copy that already sits at the insertion point stays. For example, from 2 and to 3 gives
  // target 4 = from + 2, so there is no move. With to 0, the copy moves from 3 to 0.
  if (target != from + 2 && target != from + 1) MoveItem(target, from + 1, false);
  AfterEdit(redraw);
  return true;
}

bool CLayerListCore::EditItem(int32_t) {
  if (!Editable()) return false;
  // The dialog opens only through the OnEditOptions callback; without one, a debug message is
  // written and false is returned.
  if (!OnEditOptions) {
    DebugOut("The layer options dialog cannot open from the layer list: the list has no command to open it\n");
    return false;
  }
  return OnEditOptions();
}

int32_t CLayerListCore::GetSelected() {
  // The selection is the paper's active layer. It is -1 without a paper or the selection option.
  return binding_.paper != nullptr && (options_ & kLvSelection) != 0 ? binding_.paper->GetActiveLayerIndex() : -1;
}

void CLayerListCore::SetSelected(int32_t index) {
  if (!IsValidIndex(index) || index == GetSelected() || (options_ & kLvSelection) == 0 || !Editable()) return;
  // The active layer changes through the paper first; only on success do the current row and
  // listeners follow.
  if (!binding_.paper->SetActiveLayer(binding_.Flow(), index)) return;
  binding_.Refresh(false, false);
  SetCurrentIndex(index);
  NotifyChange();
}

bool CLayerListCore::MouseDown(int32_t x, int32_t y, uint32_t shift) {
  // The base handler always runs first, and its answer is returned whatever happens below.
  const bool passOn = CListViewCore::MouseDown(x, y, shift);
  if (!binding_.Bound() || !Editable()) return passOn;
  const int32_t index = ItemAtPos(x, y);
  if (!IsValidIndex(index)) return passOn;
  TPaper& paper = *binding_.paper;
  const int32_t area = HitTestArea(x, y);
  if (area == kAreaSubclass) {
    const CLayerData* layer = paper.GetLayer(index);
    // Alt-click on a visible layer's box shows only that layer. If it already is the only visible
    // one, all layers are shown again.
    if ((shift & kKeyAlt) != 0 && layer->visible) {
      if (paper.GetVisibleLayerCount() == 1) {
        paper.SetAllLayersVisible(index, true, true);
      } else {
        paper.ShowActiveLayerOnly(index, true);
      }
      binding_.Refresh(true, true);
    } else {
      // A plain click on the box flips the visibility of the layer or of its whole group.
      paper.SetLayerOrGroupVisible(index, layer->visible == 0, true);
      binding_.Refresh(true, true);
    }
    binding_.Modified();
    Repaint();
  } else if ((shift & kKeyCtrl) != 0 && area == kAreaItem) {
    // Ctrl-click on the item itself makes a new mask from the layer.
    if (paper.NewMaskFromLayer(binding_.Flow(), index, true, 0, 1, -1)) {
      binding_.Refresh(true, true);
      binding_.Modified();
    }
  }
  return passOn;
}

void CLayerListCore::SelectVisible(int32_t from, int32_t to, int32_t step, bool& found) {
  // Stops at the first visible layer. found is shared, so once one call selects a layer the next
  // does nothing. Both ends are inclusive, in the direction of step.
  for (int32_t i = from; !found && (step > 0 ? i <= to : i >= to); i += step) {
    const CLayerData* layer = binding_.paper->GetLayer(i);
    if (layer != nullptr && layer->visible) {
      found = true;
      SelectItem(i, true);
    }
  }
}

void CLayerListCore::SelectPrevVisible() {
  if (binding_.paper == nullptr) return;
  const int32_t s = GetSelected();
  bool found = false;
  // Searches below the selection first, then wraps from the top down to the selection itself. With
  // no selection (-1), the first pass is empty and the second covers every row.
  SelectVisible(s - 1, 0, -1, found);
  SelectVisible(GetCount() - 1, std::max(s, 0), -1, found);
}

bool CLayerListCore::MoveSelectedLayer(bool up) {
  if (!binding_.Bound()) return false;
  const int32_t from = GetSelected();
  if (!IsValidIndex(from)) return false;
  // Up skips past the row's folder, so from 3 with group size 2 goes to 6. Down goes one row
  // lower, and at row 0 the target equals from and the call refuses.
  const int32_t to = up ? from + binding_.paper->GetGroupSize(from) + 1 : std::max(from - 1, 0);
  if (to == from || !CanMoveItem(to, from)) return false;
  return MoveItem(to, from, true);
}

void CLayerListCore::SelectNextVisible() {
  if (binding_.paper == nullptr) return;
  const int32_t s = GetSelected();
  bool found = false;
  // Searches above the selection first, then wraps from row 0 up to the selection. With none, the
  // first pass already covers every row.
  SelectVisible(s + 1, GetCount() - 1, 1, found);
  if (s >= 0) SelectVisible(0, s, 1, found);
}

// ---------------------------------------------------------------------------------------------
// Mask list

int32_t MaskCombineModeOfKeys(uint32_t shift) {
  // Shift+Alt intersects, Shift adds, Alt subtracts. No modifier, or Ctrl alone, replaces.
  if ((shift & kKeyShift) != 0) return (shift & kKeyAlt) != 0 ? kMaskIntersect : kMaskAdd;
  if ((shift & kKeyAlt) != 0) return kMaskSubtract;
  return kMaskReplace;
}

CMaskListCore::CMaskListCore() {
  // Style bits 0 through 6.
  SetAllowedStyles(0x7F);
  SetDisplayStyle(kStyleListNormal);
}

void CMaskListCore::Bind(DocumentWindow* window, TPaper* paper) {
  binding_ = {window, paper};
  // Same rule as the layer list, but the current row follows the active mask and there is no extra
  // repaint.
  if (paper != nullptr && (options_ & kLvSelection) != 0) {
    SetCurrentIndex(paper->GetActiveMaskIndex());
  } else {
    SetCurrentIndex(paper != nullptr && paper->GetMaskCount() > 0 ? 0 : -1);
  }
  DrawPopupStrip();
  EnsureCurrentVisible(true);
}

void CMaskListCore::Unbind() {
  binding_ = {};
  SetCurrentIndex(-1);
  ScrollToItem(-1);
  DrawPopupStrip();
}

// Every mask call passes the active layer's index from here, or -1 without a paper.
int32_t CMaskListCore::Layer() const { return binding_.paper != nullptr ? binding_.paper->GetActiveLayerIndex() : -1; }

int32_t CMaskListCore::GetThumbnailSize() { return CListViewCore::GetThumbSize(-1).width; }

bool CMaskListCore::CanMoveItem(int32_t to, int32_t from) { return CListViewCore::CanMoveItem(to, from) && Editable(); }
bool CMaskListCore::CanInsertFrom(CListViewCore* source, int32_t sourceIndex) {
  return CListViewCore::CanInsertFrom(source, sourceIndex) && Editable();
}
bool CMaskListCore::CanMoveFrom(int32_t to, CListViewCore* source, int32_t from) {
  return CListViewCore::CanMoveFrom(to, source, from) && source == this && Editable();
}
bool CMaskListCore::CanDelete(int32_t index) {
  // A layer's last mask cannot be deleted: at least two must exist.
  return CListViewCore::CanDelete(index) && Editable() && binding_.paper->GetMaskCount() > 1;
}
bool CMaskListCore::CanCopyFrom(int32_t to, CListViewCore* source, int32_t from) {
  return CListViewCore::CanCopyFrom(to, source, from) && source == this && Editable();
}

void CMaskListCore::DrawItemImage(TMemoryGraphic& image, const TRect& rect, uint32_t, int32_t index) {
  if (!IsValidIndex(index)) return;
  const CMaskData* mask = binding_.paper->GetMask(index);
  // An unallocated mask, or one without a thumbnail, shows as a block of the grey-text colour.
  // Mask thumbnails are always drawn opaque.
  if (CMaskData::IsAllocated(mask) && mask->Thumbnail() != nullptr) {
    DrawScaled(image, rect, *mask->Thumbnail(), true);
  } else {
    image.FillRect(rect, Colour(acGrayText), kCopyOps);
  }
}

int32_t CMaskListCore::GetCount() { return binding_.paper != nullptr ? binding_.paper->GetMaskCount() : 0; }

int32_t CMaskListCore::HitTestArea(int32_t x, int32_t y) {
  const int32_t area = CListViewCore::HitTestArea(x, y);
  // Only while MouseDown has combineClick_ set does an item hit report kAreaSubclass to the base
  // handler.
  return combineClick_ && area == kAreaItem ? kAreaSubclass : area;
}

uint32_t CMaskListCore::GetItemFlags(int32_t) { return Editable() ? 0 : kBusyItemFlags; }

std::string CMaskListCore::GetItemText(int32_t index) {
  if (!IsValidIndex(index)) return {};
  const CMaskData* mask = binding_.paper->GetMask(index);
  return mask != nullptr ? mask->name : std::string();
}

void CMaskListCore::SetItemText(int32_t index, const std::string& text) {
  // The same gate as every other edit: a busy window renames nothing.
  if (!IsValidIndex(index) || text == GetItemText(index) || !Editable()) return;
  if (!binding_.paper->RenameMask(binding_.Flow(), Layer(), true, text, index)) return;
  binding_.Refresh(false, false);
  binding_.Modified();
  NotifyChange();
}

SSize CMaskListCore::GetThumbSize(int32_t index) {
  const SSize square = CListViewCore::GetThumbSize(index);
  if (!IsValidIndex(index)) return square;
  const CMaskData* mask = binding_.paper->GetMask(index);
  // An unallocated mask keeps the full square.
  if (!CMaskData::IsAllocated(mask)) return square;
  return NarrowToAspect(square, mask->Thumbnail());
}

void CMaskListCore::SetCellSize(SSize size) {
  const bool had = cellImage_.IsValid();
  const SSize before = GetCellSize();
  CListViewCore::SetCellSize(size);
  const SSize after = GetCellSize();
  if (!had || (after.width == before.width && after.height == before.height)) return;
  if (binding_.paper == nullptr) return;
  const int32_t e = std::max(GetThumbnailSize(), 1);
  TPaper& paper = *binding_.paper;
  for (int32_t i = 0; i < paper.GetMaskCount(); ++i) {
    // Each mask's thumbnail is rendered again from the canvas size to the new square edge. Unlike
    // the layer list, the text style does not skip this.
    if (CMaskData* mask = paper.GetMask(i)) mask->RenderThumbnail(paper.canvasWidth, paper.canvasHeight, e, e);
  }
  EnsureCurrentVisible(true);
}

void CMaskListCore::AfterEdit(bool redraw) {
  binding_.Refresh(true, true);
  binding_.Modified();
  NotifyChange();
  if (redraw) EnsureCurrentVisible(true);
}

bool CMaskListCore::DeleteItem(int32_t index, bool redraw) {
  if (!CanDelete(index)) return false;
  if (!binding_.paper->DeleteMask(binding_.Flow(), Layer(), true, index)) return false;
  AfterEdit(redraw);
  return true;
}

bool CMaskListCore::MoveItem(int32_t to, int32_t from, bool redraw) {
  if (!IsValidIndex(from)) return false;
  if (!IsValidIndex(to)) to = GetCount();
  if (!CanMoveItem(to, from)) return false;
  // Moving down the list accounts for the row leaving its place, as in the layer list.
  if (!binding_.paper->MoveMask(binding_.Flow(), Layer(), true, from, from < to ? to - 1 : to)) return false;
  AfterEdit(redraw);
  return true;
}

bool CMaskListCore::InsertCopy(CListViewCore* destination, int32_t to, int32_t from, bool redraw) {
  if (destination == nullptr || !destination->CanCopyFrom(to, this, from)) return false;
  if (!IsValidIndex(to)) to = GetCount();
  if (!binding_.paper->DuplicateMask(binding_.Flow(), Layer(), true, from)) return false;
  // Same placement rule as the layer list's copy: the duplicate sits at from + 1 and moves only
  // when the target is elsewhere.
  const int32_t target = to > from ? to + 1 : to;
  if (target != from + 2 && target != from + 1) MoveItem(target, from + 1, false);
  AfterEdit(redraw);
  return true;
}

bool CMaskListCore::EditItem(int32_t) {
  // Needs an active mask as well as an editable window.
  if (!Editable() || !binding_.paper->HasActiveMask()) return false;
  if (!OnEditOptions) {
    DebugOut("The mask options dialog cannot open from the mask list: the list has no command to open it\n");
    return false;
  }
  return OnEditOptions();
}

int32_t CMaskListCore::GetSelected() {
  return binding_.paper != nullptr && (options_ & kLvSelection) != 0 ? binding_.paper->GetActiveMaskIndex() : -1;
}

void CMaskListCore::SetSelected(int32_t index) {
  // An invalid index or a busy window changes and records nothing.
  if (!IsValidIndex(index) || index == GetSelected() || (options_ & kLvSelection) == 0 || !Editable()) return;
  if (!binding_.paper->SetActiveMask(binding_.Flow(), Layer(), true, index)) return;
  binding_.Refresh(false, false);
  SetCurrentIndex(index);
  NotifyChange();
}

bool CMaskListCore::Combine(int32_t mask, int32_t mode) {
  if (!IsValidIndex(mask) || mode < 0 || mode > 3 || !Editable()) return false;
  TPaper& paper = *binding_.paper;
  // Combines the given mask with the active mask in mode 0..3. Content changes, so the refresh
  // repaints, though layers are not reported changed.
  if (!paper.CombineMasks(binding_.Flow(), Layer(), true, mode, mask, paper.GetActiveMaskIndex())) return false;
  binding_.Refresh(false, true);
  binding_.Modified();
  Repaint();
  return true;
}

bool CMaskListCore::MouseDown(int32_t x, int32_t y, uint32_t shift) {
  const int32_t index = ItemAtPos(x, y);
  // Set before the base handler runs, so HitTestArea can divert a modifier click on an item. It
  // uses the base hit test so the override cannot answer itself.
  combineClick_ = (shift & (kKeyShift | kKeyAlt | kKeyCtrl)) != 0 && IsValidIndex(index) &&
                  CListViewCore::HitTestArea(x, y) == kAreaItem && Editable();
  const bool passOn = CListViewCore::MouseDown(x, y, shift);
  if (combineClick_) {
    combineClick_ = false;
    // The flag is cleared before combining, so later hit tests see ordinary areas.
    Combine(index, MaskCombineModeOfKeys(shift));
  }
  return passOn;
}

int32_t CMaskListCore::MenuTarget(int32_t x, int32_t y) {
  if (!binding_.Bound() || !Editable()) return -1;
  const int32_t index = ItemAtPos(x, y);
  if (!IsValidIndex(index) || CListViewCore::HitTestArea(x, y) != kAreaItem) return -1;
  // The active mask cannot be combined with itself, so it gives no menu target.
  return index == binding_.paper->GetActiveMaskIndex() ? -1 : index;
}

bool CMaskListCore::ApplyMenuChoice(int32_t mask, int32_t id) {
  // Menu ids 1000..1003 map to modes 0..3; for example, 1002 gives mode 2. Any other id is
  // refused.
  if (id < 1000 || id > 1003) return false;
  return Combine(mask, id - 1000);
}

}  // namespace tf
