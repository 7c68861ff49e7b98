// The event log pane (EventLogPaneContent) with its list (TEventListView), its menu, the playback
// menu and what the options pane's playback buttons run; and RegisterLayerPanes, which registers
// the layer, mask and event log panes.
#pragma once
#include <QPointer>

#include "toolwindow/EventLogCore.h"
#include "toolwindow/qt/ListView.h"
#include "toolwindow/qt/PaneContent.h"

class QMenu;
class QAction;

namespace tf {

class TDrawWindow;

class TEventListView : public TtFListView {
  Q_OBJECT
 public:
  explicit TEventListView(QWidget* parent = nullptr);
  CEventLogCore& Log() { return static_cast<CEventLogCore&>(Core()); }
};

class EventLogPaneContent final : public PaneContent {
 public:
  EventLogPaneContent(QWidget* pane, PaneContext& context);
  ~EventLogPaneContent() override;

  QWidget* Widget() override { return root_; }
  void SetDrawWindow(MainFormChild* window) override;
  QMenu* CaptionMenu() override { return popLog_; }
  void AddEvent(uint8_t cls, uint8_t code) override;
  void SaveSettings(CAppProfile& profile) override;
  void PaneResized(int32_t width, int32_t height) override;

  // The playback menu (the tool-options pane's caption menu in playback mode).
  QMenu* PlaybackMenu() const { return popEvent_; }
  // The menus' states brought up to date, as on opening.
  void PrepareLogMenu();
  void PreparePlaybackMenu();
  // "ログの表示数(&C)...": the dialog, then the capacity and the setting.
  void EditCapacity();
  void PlayPauseClick();
  void StepClick();
  void StopClick();

  TEventListView* List() const { return list_; }
  QAction* ClearItem() const { return clear_; }
  QAction* PauseItem() const { return pause_; }
  QAction* StepItem() const { return step_; }
  QAction* StopItem() const { return stop_; }
  QAction* WaitItem(int32_t i) const { return waits_[i]; }

 private:
  void BuildMenus();
  // Places the list for the pane's size (toolwindow/PanePlacement.h).
  void Layout();

  PaneContext& context_;
  QPointer<QWidget> root_;
  TEventListView* list_ = nullptr;
  QMenu* popLog_ = nullptr;
  QMenu* popEvent_ = nullptr;
  QAction* capacity_ = nullptr;
  QAction* clear_ = nullptr;
  QAction* pause_ = nullptr;
  QAction* step_ = nullptr;
  QAction* stop_ = nullptr;
  QAction* waits_[6] = {};
  TDrawWindow* window_ = nullptr;
};

// Registers the layer, mask and event log panes' contents with the tool window.
void RegisterLayerPanes();

}  // namespace tf
