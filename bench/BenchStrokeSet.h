// The strokes the painting benchmarks draw through a document's stroke road (waves across the
// canvas, the pressure rising and falling along each), the checksum of the layers they print, and
// the quiet start of a run.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "../tests/playback/PlaybackTestSupport.h"
#include "paint/PixelWriters.h"
#include "platform/Debug.h"
#include "platform/Warning.h"

namespace tf::bench {

struct StrokePoint {
  float x, y, pressure;
};

// Where a set of waves lies: stroke s runs from left over span, about the row top + rowGap *
// (s % rows), swinging by amplitude.
struct WaveSet {
  float left, span;
  float top, rowGap;
  int32_t rows;
  float amplitude, frequency;
};

// Stroke s of the set, of the given points, moved down by shift.
inline std::vector<StrokePoint> WaveStroke(const WaveSet& w, int32_t s, int32_t points, float shift = 0.0f) {
  std::vector<StrokePoint> v;
  for (int32_t i = 0; i < points; ++i) {
    const float t = static_cast<float>(i);
    const float x = w.left + t * w.span / static_cast<float>(points > 1 ? points - 1 : 1);
    const float y = w.top + shift + w.rowGap * static_cast<float>(s % w.rows) + w.amplitude * std::sin(t * w.frequency + s);
    v.push_back({x, y, 0.5f + 0.45f * std::sin(t * 0.07f + 0.9f * s)});
  }
  return v;
}

// FNV-1a of every layer's pixels (the whole store, read tile by tile into one image).
inline uint64_t LayersChecksum(TPaper& paper) {
  test::Fnv f;
  for (int32_t i = 0; i < paper.GetLayerCount(); ++i) {
    const CLayerData* layer = paper.GetLayer(i);
    if (layer->Store() == nullptr) continue;
    const int32_t w = layer->StoreWidth(), h = layer->StoreHeight();
    TMTC image(w, h);
    TPoint dest{0, 0};
    SRectWH source{0, 0, w, h};
    layer->Store()->CopyToImage(image, dest, source, 255, false);
    f.Value(test::ImageChecksum(image));
  }
  return f.h;
}

// Warnings dropped, debug lines too unless PEN_INSTRUCTIONS_DEBUG is set, the writer state as at
// start-up.
inline void QuietRun() {
  class QuietWarnings final : public WarningHost {
   public:
    void ShowWarning(std::string_view) override {}
  };
  static QuietWarnings quiet;
  SetWarningHost(&quiet);
  if (std::getenv("PEN_INSTRUCTIONS_DEBUG") == nullptr) SetDebugSink([](std::string_view) {});
  ResetPixelWriters();
}

}  // namespace tf::bench
