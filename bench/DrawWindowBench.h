// The document window's benchmarks: the main window as the window reaches it (the interim tool
// window with its pencil) and a 4096 x 4096 document of 20 painted layers.
#pragma once
#include <memory>

#include "BenchDrawOwner.h"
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
