// The event log pane and the registration of the layer, mask and event log panes.
#include "toolwindow/qt/EventLogPane.h"

#include <QMenu>
#include <algorithm>
#include <span>

#include "program/AppProfile.h"
#include "docwindow/DrawWindow.h"
#include "toolwindow/LayerPaneCore.h"
#include "toolwindow/PanePlacement.h"
#include "app/qt/FormValue.h"
#include "events/EventNames.h"
#include "toolwindow/qt/LayerPane.h"
#include "platform/Debug.h"
#include "platform/ResourceText.h"
#include "controls/ToolGlyphs.h"
#include "controls/qt/ItemPicker.h"

namespace tf {

namespace {
// Turns a UTF-8 resource text into a QString for the menu captions.
QString T(TextId id) { return QString::fromUtf8(Tx(id)); }
}  // namespace

// The list owns a new CEventLogCore, which Log() later reaches by casting Core() back to that
// type.
TEventListView::TEventListView(QWidget* parent) : TtFListView(std::make_unique<CEventLogCore>(), parent) {}

EventLogPaneContent::EventLogPaneContent(QWidget* pane, PaneContext& context) : context_(context) {
  root_ = new QWidget(pane);
  // The root is never smaller than the design size, which is also the smallest size Layout works
  // with.
  root_->setMinimumSize(kPaneDesignWidth, kPaneDesignHeight);
  // The list is all the pane holds: the playback buttons and progress are the options pane's.
  list_ = new TEventListView(root_);
  // The user neither selects nor drags entries; the scroll bar follows the log alone.
  list_->setEnabled(false);
  Layout();

  // When the context carries no profile, the application-wide profile is used instead; every
  // profile read and write in this file makes the same choice.
  CAppProfile& profile = context.profile != nullptr ? *context.profile : AppProfile();
  // The capacity comes from the stored setting, passed through EventLogCapacitySetting, and is set
  // before logging is switched on.
  list_->Log().SetCapacity(EventLogCapacitySetting(profile.EventCapacity));
  list_->Log().SetLoggingEnabled(true);
  // BuildMenus runs after list_ exists because its handlers reach list_->Log().
  BuildMenus();
}

// Deleting root_ also deletes the list and both menus, which are its children; if the pane widget
// deleted root_ first, the QPointer is null and the delete does nothing.
EventLogPaneContent::~EventLogPaneContent() { delete root_; }

void EventLogPaneContent::BuildMenus() {
  popLog_ = new QMenu(root_);
  capacity_ = popLog_->addAction(T(TextId::EventLogCapacityItem));
  clear_ = popLog_->addAction(T(TextId::EventLogClearItem));
  QObject::connect(popLog_, &QMenu::aboutToShow, popLog_, [this] { PrepareLogMenu(); });
  QObject::connect(capacity_, &QAction::triggered, popLog_, [this] { EditCapacity(); });
  QObject::connect(clear_, &QAction::triggered, popLog_, [this] { list_->Log().Clear(); });

  popEvent_ = new QMenu(root_);
  pause_ = popEvent_->addAction(T(TextId::EventMenuPause));
  pause_->setCheckable(true);
  step_ = popEvent_->addAction(T(TextId::EventMenuStep));
  QMenu* speed = popEvent_->addMenu(T(TextId::EventMenuSpeed));
  // The six captions line up by index with waits_ and kEventWaitOfItem, so item i stores
  // kEventWaitOfItem[i] as the profile's wait.
  const TextId captions[6] = {TextId::EventMenuWait0, TextId::EventMenuWait1, TextId::EventMenuWait2,
                              TextId::EventMenuWait3, TextId::EventMenuWait4, TextId::EventMenuWait5};
  for (int32_t i = 0; i < 6; ++i) {
    waits_[i] = speed->addAction(T(captions[i]));
    waits_[i]->setCheckable(true);
    // Each item captures its own index; the checkmarks are set only by PreparePlaybackMenu, from
    // the saved wait.
    QObject::connect(waits_[i], &QAction::triggered, popEvent_, [this, i] {
      CAppProfile& profile = context_.profile != nullptr ? *context_.profile : AppProfile();
      profile.eventWait = kEventWaitOfItem[static_cast<size_t>(i)];
    });
  }
  popEvent_->addSeparator();
  stop_ = popEvent_->addAction(T(TextId::EventMenuStop));
  QObject::connect(popEvent_, &QMenu::aboutToShow, popEvent_, [this] { PreparePlaybackMenu(); });
  // Unlike PlayPauseClick, the menu item toggles without an IsPlaying check; PlaybackMenuState
  // decides whether it is enabled.
  QObject::connect(pause_, &QAction::triggered, popEvent_, [this] { TogglePlaybackPause(window_); });
  // The step goes through the main window's kActEventStep action rather than StepPlaybackOnce, and
  // each way it can fail only writes a debug message.
  QObject::connect(step_, &QAction::triggered, popEvent_, [this] {
    if (!context_.executeAction) {
      DebugOut("The playback step did not run: the pane has no main window to run it\n");
    } else if (!context_.executeAction(kActEventStep)) {
      DebugOut("The playback step did not run: the main window refused it (the active window plays no "
               "recording, or the step failed)\n");
    }
  });
  QObject::connect(stop_, &QAction::triggered, popEvent_, [this] { RequestPlaybackStop(window_); });
}

// Clear is enabled only while the log holds entries, checked again each time the menu opens.
void EventLogPaneContent::PrepareLogMenu() { clear_->setEnabled(list_->Log().EntryCount() > 0); }

void EventLogPaneContent::PreparePlaybackMenu() {
  const CAppProfile& profile = context_.profile != nullptr ? *context_.profile : AppProfile();
  // Every enabled and checked state, and the wait item to tick, comes from the bound window (which
  // may be null) and the saved wait.
  const SPlaybackMenuState s = PlaybackMenuState(window_, profile.eventWait);
  pause_->setEnabled(s.pauseEnabled);
  pause_->setChecked(s.pauseChecked);
  step_->setEnabled(s.stepEnabled);
  stop_->setEnabled(s.stopEnabled);
  // Exactly one wait item ends up checked when waitItem is 0 to 5; any other value leaves all six
  // unchecked.
  for (int32_t i = 0; i < 6; ++i) waits_[i]->setChecked(i == s.waitItem);
}

// The dialog edits a copy of the capacity, so a cancel changes neither the log nor the profile.
void EventLogPaneContent::EditCapacity() {
  int32_t count = list_->Log().GetCapacity();
  if (!EditLogCount(count, root_)) return;
  list_->Log().SetCapacity(count);
  CAppProfile& profile = context_.profile != nullptr ? *context_.profile : AppProfile();
  // The profile stores the capacity read back from the log, not the typed count, so any adjustment
  // SetCapacity makes is what gets saved.
  profile.EventCapacity = list_->Log().GetCapacity();
}

// The three button handlers do nothing unless a document window is bound and playing.
void EventLogPaneContent::PlayPauseClick() {
  if (window_ != nullptr && window_->IsPlaying()) TogglePlaybackPause(window_);
}
void EventLogPaneContent::StepClick() {
  if (window_ != nullptr && window_->IsPlaying()) StepPlaybackOnce(window_);
}
void EventLogPaneContent::StopClick() {
  if (window_ != nullptr && window_->IsPlaying()) RequestPlaybackStop(window_);
}

// window_ holds what DrawWindow() returns for the binding, or null for a null binding.
void EventLogPaneContent::SetDrawWindow(MainFormChild* window) { window_ = window != nullptr ? window->DrawWindow() : nullptr; }

// getEventKind turns the class and code pair into the event kind that the log stores.
void EventLogPaneContent::AddEvent(uint8_t cls, uint8_t code) { list_->Log().AddEvent(getEventKind(cls, code)); }

void EventLogPaneContent::SaveSettings(CAppProfile& profile) { profile.EventCapacity = list_->Log().GetCapacity(); }

void EventLogPaneContent::Layout() {
  // root_ is a QPointer, so the layout stops once the widget is gone.
  if (!root_) return;
  const std::span<const SPaneControlPlace> places = EventLogPanePlaces();
  // A size smaller than the design size is raised to it; a pane narrower than kPaneDesignWidth
  // places the list as if it were that wide.
  const int32_t w = std::max(kPaneDesignWidth, root_->width());
  const int32_t h = std::max(kPaneDesignHeight, root_->height());
  const SRectWH r = PlaceInPane(places[kLogList], w, h);
  list_->setGeometry(r.left, r.top, r.width, r.height);
}

void EventLogPaneContent::PaneResized(int32_t width, int32_t height) {
  if (!root_) return;
  root_->resize(width, height);
  Layout();
}

// Each factory builds a fresh content for the pane widget and context it is given.
void RegisterLayerPanes() {
  RegisterPaneContent(PaneKind::kLayers, [](QWidget* pane, PaneContext& context) -> std::unique_ptr<PaneContent> {
    return std::make_unique<LayerPaneContent>(pane, context);
  });
  RegisterPaneContent(PaneKind::kMasks, [](QWidget* pane, PaneContext& context) -> std::unique_ptr<PaneContent> {
    return std::make_unique<MaskPaneContent>(pane, context);
  });
  RegisterPaneContent(PaneKind::kEventLog, [](QWidget* pane, PaneContext& context) -> std::unique_ptr<PaneContent> {
    return std::make_unique<EventLogPaneContent>(pane, context);
  });
}

}  // namespace tf
