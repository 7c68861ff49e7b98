// What the tests of windows playing beside other documents read of a document after every step, and
// the names of their tables' rows.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "paper/Paper.h"

namespace tf::test {

// What a step may change, read quickly (every step of every pass reads it): the canvas, the
// layers' settings and every pixel of their stores (an uncommitted tile as its fill), the masks'
// count and the active ones. The whole fingerprint, with the masks' pixels and the composed
// picture, is compared at the end.
inline uint64_t QuickChecksum(TPaper& paper) {
  uint64_t h = 1469598103934665603ull;
  auto add = [&h](uint64_t v) { h = (h ^ v) * 1099511628211ull; };
  add(static_cast<uint64_t>(paper.canvasWidth) << 32 | static_cast<uint32_t>(paper.canvasHeight));
  add(static_cast<uint64_t>(static_cast<uint32_t>(paper.GetLayerCount())) << 32 |
      static_cast<uint32_t>(paper.GetActiveLayerIndex()));
  add(static_cast<uint64_t>(static_cast<uint32_t>(paper.GetMaskCount())) << 32 |
      static_cast<uint32_t>(paper.GetActiveMaskIndex()));
  std::vector<uint32_t> row;
  for (int32_t i = 0; i < paper.GetLayerCount(); ++i) {
    const CLayerData* layer = paper.GetLayer(i);
    add(static_cast<uint64_t>(layer->opacity) << 40 | static_cast<uint64_t>(layer->blendMode) << 32 |
        static_cast<uint64_t>(layer->visible) << 8 | layer->alphaProtect);
    if (layer->Store() == nullptr) continue;
    const int32_t w = layer->StoreWidth(), height = layer->StoreHeight();
    add(static_cast<uint64_t>(static_cast<uint32_t>(w)) << 32 | static_cast<uint32_t>(height));
    add(static_cast<uint64_t>(static_cast<uint32_t>(layer->offsetX)) << 32 |
        static_cast<uint32_t>(layer->offsetY));
    if (w <= 0 || height <= 0) continue;
    // Row by row from the tiles, without a picture of the whole store.
    row.assign(static_cast<size_t>(w) + 1, 0);
    for (int32_t y = 0; y < height; ++y) {
      layer->Store()->ReadPixelRow(y, 0, w, row.data());
      row[static_cast<size_t>(w)] = 0;
      for (size_t x = 0; x < static_cast<size_t>(w); x += 2)
        add(static_cast<uint64_t>(row[x + 1]) << 32 | row[x]);
    }
  }
  return h;
}

// A test's name from a table row's words: each word capitalised, run together.
inline std::string TestNameOf(const std::string& words) {
  std::string name;
  bool upper = true;
  for (const char c : words) {
    const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!alnum) {
      upper = true;
      continue;
    }
    name += upper && c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    upper = false;
  }
  return name;
}

}  // namespace tf::test
