// The main window with the real tool window over a fresh settings store, for the tests that paint
// through the program by mouse events and replay what was painted into a headless document.
#pragma once
#include <gtest/gtest.h>

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <memory>
#include <string>
#include <vector>

#include "program/AppProfile.h"
#include "docwindow/DrawWindow.h"
#include "docwindow/qt/DrawWindowWidget.h"
#include "app/qt/MainForm.h"
#include "app/qt/MainMenus.h"
#include "program/ActionTable.h"
#include "toolwindow/qt/ToolForm.h"
#include "paper/EventFileIO.h"
#include "paper/PaperEventFile.h"
#include "platform/Confirm.h"
#include "platform/Debug.h"
#include "platform/Registry.h"
#include "playback/PlaybackTestSupport.h"
#include "support/SavedRecordingReplay.h"
#include "support/TempFolder.h"
#include "support/qt/MouseDriver.h"
#include "controls/qt/UiHosts.h"

namespace tf {

class ToolWindowFixture : public ::testing::Test {
 protected:
  explicit ToolWindowFixture(const char* folder) : folder_(folder) {}

  void SetUp() override {
    InstallUiHosts();
    confirmBefore_ = SetConfirmHost(&confirm_);
    ResetAppProfile();
    store_ = std::make_unique<CRegistry>(folder_.Path());
    AppProfile().SetRegistry(store_.get());
    AppProfile().LoadAll();
    AppProfile().mainWinMax = false;
    AppProfile().childWinMax = false;
    sink_ = SetDebugSink([](std::string_view) {});
    ResetUntitledCounter();
    RegisterToolForm([](const std::string&) { return false; });
  }
  void TearDown() override {
    form_.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    SetToolWindowFactory(nullptr);
    SetDebugSink(sink_);
    SetConfirmHost(confirmBefore_);
    ResetAppProfile();
  }
  // The main window made and shown at 900 x 700; its tool window (null when either failed).
  TToolForm* ShowMainForm() {
    form_ = std::make_unique<TMainForm>(SMainFormStart{});
    form_->resize(900, 700);
    if (!test::ShowWindow(form_.get())) return nullptr;
    return dynamic_cast<TToolForm*>(form_->Tool());
  }
  // A new document of the size in its own window, made active; null when it failed.
  DrawWindowWidget* NewCanvasWindow(int32_t width, int32_t height, const char* title) {
    if (!form_->NewDocumentWindow(width, height, title, false, 0, 72)) return nullptr;
    DrawWindowWidget* w = form_->ActiveDrawWindow();
    QApplication::processEvents();
    return w;
  }
  // The window's frame made the main window's active one.
  void Activate(DrawWindowWidget* w) {
    form_->MdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(w->parentWidget()));
    QApplication::processEvents();
  }
  // A menu action run as its menu item or shortcut runs it.
  bool Run(ActionId id) { return form_->Menus()->ExecuteAction(id); }
  QPoint ClientOf(DrawWindowWidget* w, int32_t x, int32_t y) {
    const TPoint p = w->Core().CanvasToClient(TPoint{x, y});
    return QPoint(p.x, p.y);
  }
  // A mouse stroke through canvas points.
  void Stroke(DrawWindowWidget* w, const std::vector<QPoint>& points) {
    test::Press(w, ClientOf(w, points[0].x(), points[0].y()));
    for (size_t i = 1; i < points.size(); ++i) test::MoveTo(w, ClientOf(w, points[i].x(), points[i].y()));
    test::Release(w, ClientOf(w, points.back().x(), points.back().y()));
  }
  // The document's recording saved as an event file and played into a new headless document.
  std::vector<std::string> Replayed(TPaper& paper) {
    const std::string path = folder_.Path() + "/painted.te4";
    return test::ReplayedFingerprint(paper, path);
  }

  test::ScopedTempFolder folder_;
  std::unique_ptr<CRegistry> store_;
  std::unique_ptr<TMainForm> form_;
  ScriptedConfirmHost confirm_;
  ConfirmHost* confirmBefore_ = nullptr;
  DebugSink sink_;
};

}  // namespace tf
