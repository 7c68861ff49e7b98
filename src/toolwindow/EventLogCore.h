// The event log's logic (CEventLogCore): the kinds of the events a playback played, newest last,
// repeats merged into one entry with a count, at most a chosen number of entries; and the
// playback menu's states and speeds.
#pragma once
// The log repaints through the list's host (an invalidation, never a synchronous paint), and the
// count of a run of strokes only every tenth stroke, so that logging keeps up with a fast
// playback.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "program/AppProfile.h"
#include "toolwindow/ListViewCore.h"

namespace tf {

class TDrawWindow;

struct TEventItem {
  explicit TEventItem(int32_t kind);
  int32_t kind = 0;
  std::string name;  // code page 932 bytes of the language module's name
  uint8_t glyph = 0;
  bool stroke = false;
  int32_t count = 1;
};

// The log's largest capacity and the setting's arithmetic: program/AppProfile.h (EventLogCapacitySetting).
inline constexpr int32_t kEventLogDefaultCapacity = 10;

// Kinds never logged: none, undo and the two selection kinds.
bool IsUnloggedEventKind(int32_t kind);

class CEventLogCore : public CListViewCore {
 public:
  CEventLogCore();
  ~CEventLogCore() override;

  // True when the kind was taken (logged, merged, or one never logged); false when logging is
  // off, the capacity is 0 or the entry could not be added.
  bool AddEvent(int32_t kind);
  void Clear();
  int32_t GetCapacity() const { return capacity_; }
  void SetCapacity(int32_t capacity);
  bool LoggingEnabled() const { return logging_; }
  void SetLoggingEnabled(bool on) { logging_ = on; }
  int32_t EntryCount() const { return static_cast<int32_t>(entries_.size()); }
  const TEventItem* Entry(int32_t index) const;
  // Whether the next event of the newest entry's kind merges into it.
  bool MergesIntoNewest() const { return mergeNewest_; }
  // How many times adding events asked for a repaint (tests).
  int32_t LogRepaints() const { return logRepaints_; }

  // ---- overrides ----
  void DrawItemImage(TMemoryGraphic& image, const TRect& rect, uint32_t state, int32_t index) override;
  int32_t GetCount() override { return EntryCount(); }
  std::string GetItemText(int32_t index) override;
  bool NewItem(bool) override { return false; }
  bool DeleteItem(int32_t, bool) override { return false; }
  bool InsertCopy(CListViewCore*, int32_t, int32_t, bool) override { return false; }

 protected:
  // Appends the entry (the list takes it); false when it could not (the entry is then freed by
  // the caller's pointer).
  virtual bool AppendEntry(std::unique_ptr<TEventItem>& item);

 private:
  void LogRepaint();
  void SelectNewest();

  std::vector<std::unique_ptr<TEventItem>> entries_;
  int32_t capacity_ = kEventLogDefaultCapacity;
  bool mergeNewest_ = false;
  bool logging_ = false;
  int32_t logRepaints_ = 0;
};

// ---- The playback menu and buttons ----

// The speed items' waits, and the item checked for a stored wait.
inline constexpr std::array<int32_t, 6> kEventWaitOfItem = {0, 1, 4, 8, 16, 32};
int32_t EventWaitItem(int32_t wait);

struct SPlaybackMenuState {
  bool pauseEnabled = false;
  bool pauseChecked = false;
  bool stepEnabled = false;
  bool stopEnabled = false;
  int32_t waitItem = 0;
};

// The menu's state over the bound window (null: none) and the stored wait.
SPlaybackMenuState PlaybackMenuState(const TDrawWindow* window, int32_t eventWait);
// Pause toggled; false without a window.
bool TogglePlaybackPause(TDrawWindow* window);
// The stop request; false without a window.
bool RequestPlaybackStop(TDrawWindow* window);
// One step of a paused playback: resume, step, pause again. The step's answer, or -1 when the
// window does not play.
int32_t StepPlaybackOnce(TDrawWindow* window);

}  // namespace tf
