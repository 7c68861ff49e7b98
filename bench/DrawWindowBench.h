// The document window's benchmarks: the main window as the window reaches it (the interim tool
// window with its pencil) and a 4096 x 4096 document of 20 painted layers.
#pragma once
#include <memory>

#include "BenchSupport.h"
#include "app/AppPaperHost.h"
#include "app/AppProfile.h"
#include "app/DrawWindow.h"
#include "app/ToolWindow.h"
#include "document/LayerData.h"
#include "paint/PenRender.h"
#include "paint/PixelWriters.h"
#include "paint/Stroke.h"

namespace tf {

constexpr int32_t kSide = 4096;
constexpr int32_t kLayers = 20;

// The main window as the document window reaches it: the interim tool window with its pencil.
class BenchOwner final : public DrawWindowOwner, public ToolWindowOwner {
 public:
  BenchOwner() {
    tool = std::make_unique<InterimToolWindow>(*this);
    render = std::make_unique<CPenRender>(&tool->GetStroke());
    InitStrokeWriters(tool->GetStroke());
    host = std::make_unique<CAppPaperHost>(AppProfile(), tool.get());
    SetPaperHost(host.get());
    tool->SetNibSize(30.0f);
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

inline void PaintLayers(TPaper& paper, TFlowImage* flow) {
  for (int32_t i = 1; i < kLayers; ++i) paper.AddLayer(flow, paper.GetLayerCount(), false, true, 200, 3, kSide, kSide);
  uint64_t seed = 0x5eed;
  for (int32_t i = 0; i < paper.GetLayerCount(); ++i) {
    CLayerData* layer = paper.GetLayer(i);
    PaintWalkStroke(*layer->Store(), kSide, seed, 0x204080u * static_cast<uint32_t>(i + 1), 24, 3000);
  }
  paper.RedrawAll(false);
}

}  // namespace tf
