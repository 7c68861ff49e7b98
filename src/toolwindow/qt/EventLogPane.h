// The event log pane (EventLogPaneContent) with its list (TEventListView), its menu, and the
// playback strip: the progress bar and the play/pause, step and stop buttons with the playback
// menu; and RegisterLayerPanes, which registers the layer, mask and event log panes.
#pragma once
#include <QPointer>

#include "toolwindow/EventLogCore.h"
#include "toolwindow/qt/ListView.h"
#include "toolwindow/qt/PaneContent.h"

class QMenu;
class QAction;

namespace tf {

class TDrawWindow;
class TGraphicProgressBar;
class TtFGlyphButton;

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
  void SetPlaybackMode(int32_t mode) override;
  void AddEvent(uint8_t cls, uint8_t code) override;
  void SetPlaybackProgress(int32_t done, int32_t total, uint32_t startTime) override;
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
  TGraphicProgressBar* Progress() const { return progress_; }
  QWidget* PlaybackStrip() const { return strip_; }
  QAction* ClearItem() const { return clear_; }
  QAction* PauseItem() const { return pause_; }
  QAction* StepItem() const { return step_; }
  QAction* StopItem() const { return stop_; }
  QAction* WaitItem(int32_t i) const { return waits_[i]; }

 private:
  void BuildMenus();
  // Places the list and the playback row for the pane's size (toolwindow/PanePlacement.h).
  void Layout();

  PaneContext& context_;
  QPointer<QWidget> root_;
  QWidget* strip_ = nullptr;
  TGraphicProgressBar* progress_ = nullptr;
  TtFGlyphButton* play_ = nullptr;
  TtFGlyphButton* stepButton_ = nullptr;
  TtFGlyphButton* stopButton_ = nullptr;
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
