// The tone list's logic.
#include "toolwindow/ToneListCore.h"

#include <algorithm>

#include "toolwindow/PresetPopupCore.h"
#include "paint/ScreenTone.h"
#include "paint/ToneSet.h"
#include "platform/Debug.h"
#include "controls/Appearance.h"

namespace tf {

namespace {
// One editor service for all tone lists, null until installed; NewItem and EditItem refuse while
// it is null.
ToneListServices* g_toneServices = nullptr;
}  // namespace

// Stores the new pointer and returns the old one so a caller can put it back; null uninstalls the
// editor.
ToneListServices* SetToneListServices(ToneListServices* services) {
  ToneListServices* former = g_toneServices;
  g_toneServices = services;
  return former;
}

// 1023 allows styles 0 to 9, the popup styles among them, so this list can own a popup, which the
// destructor frees.
CToneListCore::CToneListCore() {
  allowedStyles_ = 1023;
  margin_ = frame_ = 1;
  SetDisplayStyle(kStyleIconNormal);
}

CToneListCore::~CToneListCore() { FreePopup(); }

// Null for an invalid index or for an item that is not a CPat8.
CPat8* CToneListCore::GetPattern(int32_t index) {
  return IsValidIndex(index) ? dynamic_cast<CPat8*>(set_->GetItem(index)) : nullptr;
}

// Null when no set is bound or the selection option is off; the same holds for the working pattern
// below.
CPat8* CToneListCore::GetCurrentPattern() {
  return set_ != nullptr && (options_ & kLvSelection) != 0 ? dynamic_cast<CPat8*>(set_->CurrentEntry()) : nullptr;
}

CPat8* CToneListCore::GetWorkingPattern() {
  return set_ != nullptr && (options_ & kLvSelection) != 0 ? dynamic_cast<CPat8*>(set_->WorkingCopy()) : nullptr;
}

// A selected or pressed cell is first filled with the window colour; the pattern is then rendered
// on white into render_, sized to the cell, and combined with the cell per channel.
void CToneListCore::DrawItemImage(TMemoryGraphic& image, const TRect& rect, uint32_t state, int32_t index) {
  const CPat8* pattern = GetPattern(index);
  const int32_t w = rect.right - rect.left, h = rect.bottom - rect.top;
  if (pattern == nullptr || w <= 0 || h <= 0 || !image.IsValid()) return;
  if ((state & (kItemSelected | kItemPressed)) != 0) image.FillRect(rect, AppearanceColors[static_cast<size_t>(acWindow)], SChannelOps{ChannelCopy, ChannelCopy});
  // render_ is reused across calls; if it cannot take the size, the cell keeps only its fill.
  if (!render_.Resize(w, h)) return;
  render_.FillAll(0xFFFFFFFFu);
  if (!pattern->Paint(render_, SRectWH{0, 0, w, h})) return;
  // Multiplied onto the cell: white leaves the background, dark darkens it. On a ground where dark
  // dots would not show (a dark desktop scheme) the tone lightens it instead, by as much.
  uint32_t ground = 0;
  // ground caches the last cell pixel so DarkInkReadsOn is asked again only when the background
  // changes; groundKnown makes the first visible pixel always ask.
  bool darkDots = true, groundKnown = false;
  for (int32_t y = 0; y < h; ++y) {
    const int32_t gy = rect.top + y;
    // Rows and columns outside the image are skipped, so a cell partly off the image draws its
    // visible part.
    if (gy < 0 || gy >= image.Height()) continue;
    uint32_t* row = image.ScanLine(gy);
    for (int32_t x = 0; x < w; ++x) {
      const int32_t gx = rect.left + x;
      if (gx < 0 || gx >= image.Width()) continue;
      // The pattern pixel is made opaque for the blend; the cell pixel's alpha is kept in out.
      const uint32_t s = render_.GetPixel(x, y) | 0xFF000000u, d = row[gx];
      if (!groundKnown || d != ground) {
        ground = d;
        darkDots = DarkInkReadsOn(d);
        groundKnown = true;
      }
      uint32_t out = d & 0xFF000000u;
      for (int shift = 0; shift < 24; shift += 8) {
        const uint32_t sc = (s >> shift) & 0xFF, dc = (d >> shift) & 0xFF;
        // Rounded multiply for dark dots: s 128 on d 200 gives (25600 + 127) / 255 = 100. The
        // lightening branch inverts it: s 128 on d 200 gives 255 - (128 * 55 + 127) / 255 = 227.
        const uint32_t v = darkDots ? (sc * dc + 127) / 255 : 255 - (sc * (255 - dc) + 127) / 255;
        out |= v << shift;
      }
      row[gx] = out;
    }
  }
}

std::string CToneListCore::GetItemText(int32_t index) {
  const CPat8* p = GetPattern(index);
  return p != nullptr ? p->Name() : std::string();
}

// An unchanged name sets no modified flag and sends no change notice.
void CToneListCore::SetItemText(int32_t index, const std::string& text) {
  CPat8* p = GetPattern(index);
  if (p == nullptr || p->Name() == text) return;
  p->SetName(text);
  SetModified(true);
  NotifyChange();
}

bool CToneListCore::NewItem(bool redraw) {
  return RunEditorOf(g_toneServices, &ToneListServices::EditNewTone, "No tone editor is installed: no tone was added.\n",
                     redraw);
}

// The index is not passed on; the service gets only the list.
bool CToneListCore::EditItem(int32_t) {
  return RunEditorOf(g_toneServices, &ToneListServices::ShowToneEditor,
                     "No tone editor is installed: the tone was not edited.\n", true);
}

bool CToneListCore::InsertCopy(CListViewCore* destination, int32_t index, int32_t sourceIndex, bool redraw) {
  // A screen tone stays a screen tone (its attributes copied), a plain pattern a plain pattern.
  return InsertCopyWith<CToneListCore>(
      destination, index, sourceIndex, static_cast<const CPat8*>(GetPattern(sourceIndex)),
      [](const CPat8& source) -> std::unique_ptr<CPat8> {
        // The screen tone type is tested first; CPat8::CreateCopy serves every other pattern.
        if (const auto* tone = dynamic_cast<const CPat8Tone*>(&source)) return CPat8Tone::CreateCopy(*tone);
        return CPat8::CreateCopy(source);
      },
      [&](CToneListCore& target, std::unique_ptr<CPat8> copy) {
        // A screen tone samples with the screen of the set it goes into, as the set's own tones
        // do: the set it came from may go.
        if (auto* tone = dynamic_cast<CPat8Tone*>(copy.get()); tone != nullptr && target.Set() != nullptr)
          tone->UseMaker(&target.Set()->Maker());
        // index and redraw are captured by reference from InsertCopy; PutPattern takes ownership
        // of the copy.
        return target.PutPattern(index, std::move(copy), redraw);
      });
}

// The set is stored before SetBound runs, so the bound steps see the new set.
void CToneListCore::BindSet(CToneMngr* set) {
  StoreSet(set);
  SetBound();
}

// A new scale rebuilds the working pattern, any other change only updates the working copy;
// rebuilds and updates count which path ran. No current pattern or identical values return false
// without setting the modified flag or notifying.
bool CToneListCore::SetToneParams(int32_t x, int32_t y, int32_t scale, bool invert) {
  CPat8* entry = GetCurrentPattern();
  if (entry == nullptr) return false;
  if (entry->OffsetX() == x && entry->OffsetY() == y && entry->Scale() == scale && entry->Inverted() == invert)
    return false;
  const bool newScale = entry->Scale() != scale;
  entry->SetOffsets(x, y);
  entry->SetScale(scale);
  entry->SetInverted(invert);
  if (newScale) {
    set_->GetWorkingPattern();
    ++rebuilds;
  } else {
    set_->UpdateWorkingCopy();
    ++updates;
  }
  SetModified(true);
  NotifyChange();
  return true;
}

// Differs from PutPattern only in the index -1 it hands to PutEntry.
bool CToneListCore::AddPattern(std::unique_ptr<CPat8> pattern, bool redraw) {
  return PutEntry(-1, std::move(pattern), redraw);
}

bool CToneListCore::PutPattern(int32_t index, std::unique_ptr<CPat8> pattern, bool redraw) {
  return PutEntry(index, std::move(pattern), redraw);
}

}  // namespace tf
