// The event log's logic.
#include "toolwindow/EventLogCore.h"

#include <algorithm>
#include <cstdio>

#include "docwindow/DrawWindow.h"
#include "events/EventNames.h"
#include "platform/Text.h"
#include "controls/ToolGlyphs.h"

namespace tf {

namespace {
constexpr SChannelOps kBlendOps{ChannelBlend, ChannelKeep};
}

TEventItem::TEventItem(int32_t k)
    : kind(k),
      name(Utf8ToCp932(getEventName(k))),
      glyph(getEventGlyph(k)),
      stroke(k == kEventKindStroke) {}

bool IsUnloggedEventKind(int32_t kind) { return kind == 0 || kind == 3 || kind == 29 || kind == 117; }

CEventLogCore::CEventLogCore() {
  SetAllowedStyles((1u << kStyleListSmall) | (1u << kStyleListNormal) | (1u << kStyleListLarge) | (1u << kStyleText));
  const SSize sizes[7] = {{16, 16}, {24, 24}, {32, 32}, {20, 20}, {24, 24}, {32, 32}, {20, 20}};
  for (int32_t s = 0; s < 7; ++s) SetStyleCellSize(s, sizes[s]);
  SetDisplayStyle(kStyleListNormal);
  SetOptions(kLvSelection);
}

CEventLogCore::~CEventLogCore() = default;

// Out-of-range indexes, negative ones included, give null, so drawing and text for a row past the
// log's end show nothing.
const TEventItem* CEventLogCore::Entry(int32_t index) const {
  return index >= 0 && index < EntryCount() ? entries_[static_cast<size_t>(index)].get() : nullptr;
}

// Counts each repaint request for LogRepaints and asks the list host to keep the current row
// visible, which also invalidates it.
void CEventLogCore::LogRepaint() {
  ++logRepaints_;
  EnsureCurrentVisible(true);
}

// An empty log keeps its selection. Otherwise the selection and current row both move to the last
// entry, which is the newest.
void CEventLogCore::SelectNewest() {
  const int32_t newest = EntryCount() - 1;
  if (newest < 0) return;
  selected_ = newest;
  current_ = newest;
  LogRepaint();
}

// The base version always succeeds. After the move the caller's pointer is empty, so the list owns
// the entry.
bool CEventLogCore::AppendEntry(std::unique_ptr<TEventItem>& item) {
  entries_.push_back(std::move(item));
  return true;
}

bool CEventLogCore::AddEvent(int32_t kind) {
  if (!logging_ || capacity_ <= 0) return false;
  if (IsUnloggedEventKind(kind)) return true;
  // Merging is only considered while mergeNewest_ is set. It is set after a successful append and
  // cleared when the log empties or an append fails.
  TEventItem* newest = mergeNewest_ && !entries_.empty() ? entries_.back().get() : nullptr;
  // A run of strokes repaints only when its count reaches a multiple of ten. For example, 9 to 10
  // repaints and 10 to 11 does not.
  if (newest != nullptr && newest->stroke && kind == kEventKindStroke) {
    ++newest->count;
    if (newest->count % 10 == 0) LogRepaint();
    return true;
  }
  // Any other repeat of the newest entry's kind merges into it and repaints every time.
  if (newest != nullptr && newest->kind == kind) {
    ++newest->count;
    LogRepaint();
    return true;
  }
  auto item = std::make_unique<TEventItem>(kind);
  // Drops the oldest entries until there is room for one more. With capacity 10 and 10 entries,
  // one is erased and the append brings the count back to 10.
  while (!entries_.empty() && EntryCount() >= capacity_) {
    entries_.erase(entries_.begin());
    // The newest entry may be the one that went: nothing merges into it any more.
    if (entries_.empty()) mergeNewest_ = false;
  }
  if (!AppendEntry(item)) {
    mergeNewest_ = false;
    return false;
  }
  mergeNewest_ = true;
  SelectNewest();
  return true;
}

// Entries are destroyed from newest to oldest. Afterwards no row is selected or current.
void CEventLogCore::Clear() {
  while (!entries_.empty()) entries_.pop_back();
  mergeNewest_ = false;
  selected_ = current_ = -1;
  EnsureCurrentVisible(true);
}

void CEventLogCore::SetCapacity(int32_t capacity) {
  // The capacity is clamped to 0..kEventLogMaxCapacity. At 0 the log empties and AddEvent refuses
  // every event.
  capacity = std::clamp(capacity, 0, kEventLogMaxCapacity);
  if (capacity == capacity_) return;
  // Only the oldest entries are cut. For example, 10 entries cut to capacity 4 gives an excess of
  // 6, so the first 6 are erased and the newest 4 stay.
  const int32_t excess = EntryCount() - capacity;
  if (excess > 0) entries_.erase(entries_.begin(), entries_.begin() + excess);
  if (entries_.empty()) mergeNewest_ = false;
  capacity_ = capacity;
  if (!entries_.empty()) {
    SelectNewest();
  } else {
    selected_ = current_ = -1;
    Repaint();
    EnsureCurrentVisible(true);
  }
}

void CEventLogCore::DrawItemImage(TMemoryGraphic& image, const TRect& rect, uint32_t, int32_t index) {
  const TEventItem* item = Entry(index);
  if (item == nullptr) return;
  // A glyph larger than the cell is cropped around its middle. For example, a 32-pixel glyph in a
  // 24-pixel cell gives w = 24, x = rect.left, and a source offset of (32 - 24) / 2 = 4.
  const TMemoryGraphic& glyph = GlyphManager().GetGlyph(item->glyph, 0);
  if (!glyph.IsValid()) return;
  const int32_t w = std::min(glyph.Width(), rect.right - rect.left);
  const int32_t h = std::min(glyph.Height(), rect.bottom - rect.top);
  if (w <= 0 || h <= 0) return;
  const int32_t x = rect.left + (rect.right - rect.left - w) / 2;
  const int32_t y = rect.top + (rect.bottom - rect.top - h) / 2;
  image.DrawGraphic(x, y, w, h, glyph, (glyph.Width() - w) / 2, (glyph.Height() - h) / 2, kBlendOps);
}

std::string CEventLogCore::GetItemText(int32_t index) {
  const TEventItem* item = Entry(index);
  if (item == nullptr) return {};
  // A single occurrence shows the bare name. A merged run shows the name, a converted "×" and the
  // count, for example "name × 12".
  if (item->count < 2) return item->name;
  char count[16];
  std::snprintf(count, sizeof count, "%d", item->count);
  return item->name + " " + Utf8ToCp932("×") + " " + count;
}

// ---------------------------------------------------------------------------------------------
// Playback menu and buttons

int32_t EventWaitItem(int32_t wait) {
  // Maps a stored wait to its speed item, the index in kEventWaitOfItem of the smallest listed
  // wait not below it. For example, 3 gives item 2 (wait 4), 9 gives item 4 (wait 16), and
  // anything above 16 gives item 5.
  if (wait <= 0) return 0;
  if (wait == 1) return 1;
  if (wait <= 4) return 2;
  if (wait <= 8) return 3;
  if (wait <= 16) return 4;
  return 5;
}

SPlaybackMenuState PlaybackMenuState(const TDrawWindow* window, int32_t eventWait) {
  SPlaybackMenuState s;
  // Without a window, or when the window is not playing, every control is disabled and unchecked;
  // only the wait item still follows eventWait.
  const bool playing = window != nullptr && window->IsPlaying();
  s.pauseEnabled = playing && window->IsEventPlayback();
  s.pauseChecked = playing && window->IsPlaybackPaused();
  s.stepEnabled = playing;
  s.stopEnabled = playing;
  s.waitItem = EventWaitItem(eventWait);
  return s;
}

bool TogglePlaybackPause(TDrawWindow* window) {
  if (window == nullptr) return false;
  window->SetPlaybackPause(!window->IsPlaybackPaused());
  return true;
}

bool RequestPlaybackStop(TDrawWindow* window) {
  if (window == nullptr) return false;
  window->RequestPlaybackStop();
  return true;
}

int32_t StepPlaybackOnce(TDrawWindow* window) {
  if (window == nullptr || !window->IsPlaying()) return -1;
  window->SetPlaybackPause(false);
  const int32_t answer = window->PlaybackStep();
  // Playback is paused again only if it is still running, because the step may have ended it.
  if (window->IsPlaying()) window->SetPlaybackPause(true);
  return answer;
}

}  // namespace tf
