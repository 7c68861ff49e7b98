// The swatch list's logic.
#include "toolwindow/SwatchListCore.h"

#include <algorithm>
#include <cstdio>

#include "paint/Swatches.h"
#include "platform/Debug.h"
#include "platform/ResourceText.h"

namespace tf {

namespace {
// Keeps the low 24 bits and forces the top byte to 0xFF, whatever it held: 0x05123456 becomes the
// opaque pixel 0xFF123456.
constexpr uint32_t Pixel(uint32_t word) { return (word & 0xFFFFFFu) | 0xFF000000u; }
}  // namespace

// Splits the word into red (bits 16 to 23), green (8 to 15) and blue (0 to 7) for the text
// resource; 0xFF123456 gives 18, 52 and 86, and the top byte is ignored.
std::string SwatchItemText(uint32_t colour) {
  return TxFormat(TextId::SwatchItemText, static_cast<int>((colour >> 16) & 0xFF), static_cast<int>((colour >> 8) & 0xFF),
                  static_cast<int>(colour & 0xFF));
}

// The list starts with its own empty set, so set_ is not null from construction on; DetachSet
// keeps that by putting a fresh empty set in its place.
CSwatchListCore::CSwatchListCore() : set_(std::make_unique<TSwatchMngr>()) {
  allowedStyles_ = 127;  // styles 0..6: never a popup strip, so never a popup
  // One cell size per style, indexed by style number; they are stored before a display style is
  // chosen on the next lines.
  const SSize sizes[7] = {{12, 12}, {16, 16}, {24, 24}, {20, 20}, {24, 24}, {24, 24}, {20, 20}};
  for (int32_t s = 0; s < 7; ++s) SetStyleCellSize(s, sizes[s]);
  SetDisplayStyle(kStyleIconSmall);
}

CSwatchListCore::~CSwatchListCore() = default;

int32_t CSwatchListCore::GetCount() { return set_->Count(); }

// Paints the cell as a flat rectangle of the swatch's RGB, clipped to the image: a rect from x -4
// to 10 on a 100-wide image fills columns 0 to 9. Each pixel keeps its own alpha byte, so only the
// colour changes; an invalid index or image draws nothing.
void CSwatchListCore::DrawItemImage(TMemoryGraphic& image, const TRect& rect, uint32_t, int32_t index) {
  if (!set_->IsValidIndex(index) || !image.IsValid()) return;
  const uint32_t rgb = set_->GetItem(index).colour & 0xFFFFFFu;
  const int32_t top = std::max(rect.top, 0), bottom = std::min(rect.bottom, image.Height());
  const int32_t left = std::max(rect.left, 0), right = std::min(rect.right, image.Width());
  for (int32_t y = top; y < bottom; ++y) {
    uint32_t* row = image.ScanLine(y);
    for (int32_t x = left; x < right; ++x) row[x] = (row[x] & 0xFF000000u) | rgb;
  }
}

// An out-of-range index gives an empty string rather than the text of colour 0.
std::string CSwatchListCore::GetItemText(int32_t index) {
  if (!set_->IsValidIndex(index)) return {};
  return SwatchItemText(set_->GetItem(index).colour);
}

// Copies the view's cell size and grid into the set, so the set records how this list shows it;
// BindSet runs this after taking a set.
void CSwatchListCore::StoreLayout() {
  const SSize cell = GetCellSize();
  set_->cellWidth = cell.width;
  set_->cellHeight = cell.height;
  set_->columns = ColumnCount();
  set_->rows = VisibleRowCount();
}

// The base applies the size first; the set then records the size that was asked for.
void CSwatchListCore::SetCellSize(SSize size) {
  CListViewCore::SetCellSize(size);
  set_->cellWidth = size.width;
  set_->cellHeight = size.height;
}

void CSwatchListCore::UpdateScrollBar() {
  CListViewCore::UpdateScrollBar();
  // The grid the text palette export writes follows the view's size.
  set_->columns = ColumnCount();
  set_->rows = VisibleRowCount();
}

// The picker starts from GetAddColour; a cancel returns false with nothing changed, and a chosen
// colour is appended at index GetCount().
bool CSwatchListCore::NewItem(bool redraw) {
  if (!PickColour) {
    DebugOut("The colour picker dialog is not available: no swatch was added.\n");
    return false;
  }
  uint32_t colour = GetAddColour();
  if (!PickColour(colour)) return false;
  return InsertColour(GetCount(), Pixel(colour), redraw);
}

// After the removal the cursor follows the swatch it was on: with 5 swatches and 3 selected,
// deleting 1 gives 2 (same swatch), deleting 3 keeps 3 (the one that moved up), and deleting 4
// with 4 selected gives min(4, 3) = 3.
bool CSwatchListCore::DeleteItem(int32_t index, bool redraw) {
  if (!set_->Delete(index)) return false;
  SetModified(true);
  const int32_t count = GetCount();
  // An empty set leaves both indexes at -1, and NotifyChange reports the lost selection.
  if (count == 0) {
    // Nothing is left to select: no index may point into the empty set.
    selected_ = -1;
    current_ = -1;
    NotifyChange();
  } else {
    // The selection drives the cursor when the selection option is on, else the current index;
    // with -1 here next also stays -1 and nothing is moved.
    const int32_t s = (options_ & kLvSelection) != 0 ? selected_ : current_;
    const int32_t next = index < s ? s - 1 : std::min(s, count - 1);
    if ((options_ & kLvSelection) != 0) {
      SelectItem(next, redraw);
    } else if (next >= 0) {
      current_ = next;
      EnsureCurrentVisible(true);
    }
  }
  UpdateScrollBar();
  if (redraw) Repaint();
  return true;
}

// Only another swatch list takes the copy; the target index is clamped to 0 to count, so -1
// inserts at the start and a too-large index appends.
bool CSwatchListCore::InsertCopy(CListViewCore* destination, int32_t index, int32_t sourceIndex, bool redraw) {
  auto* target = dynamic_cast<CSwatchListCore*>(destination);
  if (target == nullptr || !set_->IsValidIndex(sourceIndex)) return false;
  const uint32_t colour = set_->GetItem(sourceIndex).colour;
  return target->InsertColour(std::clamp(index, 0, target->GetCount()), Pixel(colour), redraw);
}

// A valid index is kept; any other, negative or past the end, maps to the last swatch, which is -1
// on an empty set.
int32_t CSwatchListCore::LandingIndex(int32_t index) {
  return set_->IsValidIndex(index) ? index : GetCount() - 1;
}

// An invalid index appends; the colour is stored with its top byte cleared, and current (and
// selection, with the option on) move to where it landed. Scrolling it into view happens only when
// redraw is asked.
bool CSwatchListCore::PutCurrentAt(int32_t index, bool redraw) {
  const uint32_t colour = GetAddColour();
  if (!set_->IsValidIndex(index)) index = GetCount();
  if (!set_->InsertColor(index, colour & 0xFFFFFFu)) return false;
  SetModified(true);
  const int32_t landed = LandingIndex(index);
  current_ = landed;
  if ((options_ & kLvSelection) != 0) SetSelected(landed);
  UpdateScrollBar();
  if (redraw) {
    EnsureCurrentVisible(true);
    Repaint();
  }
  return true;
}

// Same clamping as InsertCopy, but the colour is this list's GetAddColour, passed on without
// Pixel.
bool CSwatchListCore::CopyCurrentTo(CListViewCore* destination, int32_t index, bool redraw) {
  auto* target = dynamic_cast<CSwatchListCore*>(destination);
  if (target == nullptr) return false;
  return target->InsertColour(std::clamp(index, 0, target->GetCount()), GetAddColour(), redraw);
}

// The picker starts from the swatch's opaque colour; the modified flag is set before the colour is
// written, and a cancel leaves both untouched.
bool CSwatchListCore::EditItem(int32_t index) {
  if (!set_->IsValidIndex(index)) return false;
  if (!PickColour) {
    DebugOut("The colour picker dialog is not available: the swatch was not edited.\n");
    return false;
  }
  uint32_t colour = GetColour(index);
  if (!PickColour(colour)) return false;
  SetModified(true);
  SetColour(index, Pixel(colour));
  Repaint();
  return true;
}

bool CSwatchListCore::GetModified() { return set_->IsModified(); }

// The flag lives in the set, so it travels with the set through DetachSet and BindSet; OnModified
// fires on every call, even when the flag is unchanged.
void CSwatchListCore::SetModified(bool flag) {
  set_->SetModified(flag);
  if (OnModified) OnModified(*this);
}

void CSwatchListCore::BindSet(std::unique_ptr<TSwatchMngr> set) {
  if (set == nullptr) return;
  if (set.get() == set_.get()) {
    // The set held already: the caller's pointer is not a second owner.
    (void)set.release();
  } else {
    set_ = std::move(set);
  }
  // Layout, indexes and scroll bar are redone for the new set in this order, so the scroll bar
  // sees the stored grid and the cursor is placed before it is scrolled into view.
  StoreLayout();
  // Current starts on the first swatch, or on -1 when the set is empty.
  current_ = 0;
  selected_ = -1;
  if (GetCount() == 0) current_ = -1;
  if ((options_ & kLvSelection) != 0) SetSelected(0);
  UpdateScrollBar();
  EnsureCurrentVisible(true);
  Repaint();
  DrawPopupStrip();
  if (OnSetBound) OnSetBound(*this);
}

// The caller gets ownership; the list keeps an empty set so its methods still have a set to work
// on, and both indexes drop to -1.
std::unique_ptr<TSwatchMngr> CSwatchListCore::DetachSet() {
  std::unique_ptr<TSwatchMngr> set = std::move(set_);
  set_ = std::make_unique<TSwatchMngr>();
  current_ = selected_ = -1;
  UpdateScrollBar();
  return set;
}

// An invalid index gives fallback_, opaque black 0xFF000000; a valid one gives the swatch's RGB
// made opaque.
uint32_t CSwatchListCore::GetColour(int32_t index) {
  if (!set_->IsValidIndex(index)) return fallback_;
  return Pixel(set_->GetItem(index).colour);
}

// The word goes to the set as passed, with no masking here; NotifyChange runs only when the set
// accepted it.
bool CSwatchListCore::SetColour(int32_t index, uint32_t colour) {
  if (!set_->SetColor(index, colour)) return false;
  NotifyChange();
  return true;
}

// Without the selection option this is the fallback colour even when a current swatch exists.
uint32_t CSwatchListCore::GetCurrentColour() {
  if ((options_ & kLvSelection) != 0) return GetColour(selected_);
  return fallback_;
}

// The owner's answer wins whenever the query returns true, even with 0; next the selected swatch's
// opaque colour; else 0, not fallback_.
uint32_t CSwatchListCore::GetAddColour() {
  uint32_t colour = 0;
  if (OnColourQuery && OnColourQuery(*this, colour)) return colour;
  if ((options_ & kLvSelection) != 0 && set_->IsValidIndex(selected_)) return GetColour(selected_);
  return 0;
}

// The top byte is cleared before storing; the scroll bar is updated for the new count before the
// new swatch is selected. With 3 swatches, inserting at 3 gives count 4, and min(3, 4) = 3 is
// valid, so swatch 3 is selected.
bool CSwatchListCore::InsertColour(int32_t index, uint32_t colour, bool redraw) {
  const bool ok = set_->InsertColor(index, colour & 0xFFFFFFu);
  if (!ok) return false;
  SetModified(true);
  UpdateScrollBar();
  SelectItem(LandingIndex(std::min(index, GetCount())), redraw);
  if (redraw) Repaint();
  return true;
}

}  // namespace tf
