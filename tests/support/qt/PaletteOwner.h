// The main window as the tool window sees it in the tests that build the tool window alone: a
// shown window with a document area of 780 x 580 and a float manager.
#pragma once
#include <QWidget>
#include <memory>

#include "controls/qt/DockFloat.h"
#include "controls/qt/DockOwner.h"
#include "docwindow/ToolWindow.h"

namespace tf::test {

struct PaletteOwner : ToolWindowOwner, DockFloatOwner {
  QWidget window;
  std::unique_ptr<TDockFloatManager> manager;
  int32_t engine = 2;
  PaletteOwner() {
    window.setGeometry(0, 0, 780, 580);
    window.show();
    manager = std::make_unique<TDockFloatManager>(this);
  }
  CPenRender* MainPenRender() override { return nullptr; }
  MainFormChild* ActiveChild() override { return nullptr; }
  int32_t StrokeEngine() const override { return engine; }
  void ToggleStrokeEngine() override { engine = engine == 2 ? 1 : 2; }
  TDockFloatManager* FloatManager() override { return manager.get(); }
  QWidget* DockOwnerWindow() override { return &window; }
  bool DockOwnerDocumentArea(TRect& r) override {
    r = TRect{0, 0, 780, 580};
    return true;
  }
  bool DockOwnerAnswer(SDockMessage&) override { return false; }
  void DockOwnerFocus() override {}
};

}  // namespace tf::test
