// The main window as a document window reaches it, for the benchmarks: the interim tool window
// with its pencil, its pen renderer and the application's document host.
#pragma once
#include <memory>

#include "app/AppPaperHost.h"
#include "program/AppProfile.h"
#include "docwindow/DrawWindow.h"
#include "docwindow/ToolWindow.h"
#include "paint/PenRender.h"
#include "paint/PixelWriters.h"
#include "paint/Stroke.h"

namespace tf {

class BenchOwner final : public DrawWindowOwner, public ToolWindowOwner {
 public:
  BenchOwner() {
    tool = std::make_unique<InterimToolWindow>(*this);
    render = std::make_unique<CPenRender>(&tool->GetStroke());
    InitStrokeWriters(tool->GetStroke());
    host = std::make_unique<CAppPaperHost>(AppProfile(), tool.get());
    SetPaperHost(host.get());
  }
  ToolWindow* Tool() override { return tool.get(); }
  CPenRender* MainPenRender() override { return render.get(); }
  MainFormChild* ActiveChild() override { return nullptr; }
  int32_t StrokeEngine() const override { return 2; }
  void ToggleStrokeEngine() override {}

  std::unique_ptr<InterimToolWindow> tool;
  std::unique_ptr<CPenRender> render;
  std::unique_ptr<CAppPaperHost> host;
};

}  // namespace tf
