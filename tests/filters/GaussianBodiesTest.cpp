// The Gaussian blurs (current and older) give the same bytes from every build of their row sums
// the processor runs: the baseline, AVX2, and AVX-512 pair multiply-add with fused multiply-add.
// Wide and narrow pictures, tile edges, transparent and half-transparent pixels, selections, cut
// work rectangles and alpha protection; small kernels (pairs, batches and strips) and kernels too
// wide for pairs, and for the older blur both the exact-in-any-order sums and the in-order ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "document/LayerData.h"
#include "document/Mask.h"
#include "filters/Blurs.h"
#include "filters/FilterBands.h"
#include "filters/FilterContext.h"
#include "filters/FilterLoops.h"
#include "filters/FiltersLegacy.h"
#include "filters/WeightedTaps.h"
#include "raster/BlockVCH.h"
#include "raster/BlockVMTC.h"
#include "raster/FlatImage.h"

namespace tf::test {
namespace {

uint64_t Next(uint64_t& s) {
  s ^= s << 13;
  s ^= s >> 7;
  s ^= s << 17;
  return s;
}

enum class Alpha { Mixed, Opaque, Half, Patches };

struct Picture {
  int32_t width, height;
  Alpha alpha;
  bool select, cutWork, keepAlpha;
};

std::string Name(const Picture& p) {
  static const char* const kAlpha[] = {"mixed", "opaque", "half", "patches"};
  return std::to_string(p.width) + "x" + std::to_string(p.height) + " " + kAlpha[static_cast<int>(p.alpha)] +
         (p.select ? " selected" : "") + (p.cutWork ? " cut" : "") + (p.keepAlpha ? " keep alpha" : "");
}

struct Built {
  std::unique_ptr<CBlockVMTC> store, backup;
  std::unique_ptr<TMTC> source;
  std::unique_ptr<TChannel> channel;
  std::unique_ptr<CMaskData> mask;
  FilterContext context;
};

std::unique_ptr<Built> Build(const Picture& p) {
  auto b = std::make_unique<Built>();
  b->store = std::make_unique<CBlockVMTC>(p.width, p.height);
  uint64_t r = 0x9e3779b97f4a7c15ull ^ (static_cast<uint64_t>(p.width) << 20 | static_cast<uint64_t>(p.height));
  for (int32_t y = 0; y < p.height; ++y)
    for (int32_t x = 0; x < p.width; ++x) {
      uint32_t v = static_cast<uint32_t>(Next(r));
      switch (p.alpha) {
        case Alpha::Mixed: {
          const uint32_t kind = static_cast<uint32_t>(Next(r) % 4);
          if (kind == 0) v &= 0x00FFFFFFu;
          if (kind == 1) v |= 0xFF000000u;
          break;
        }
        case Alpha::Opaque:
          v |= 0xFF000000u;
          break;
        case Alpha::Half:
          v = (v & 0x00FFFFFFu) | 0x80000000u;
          break;
        case Alpha::Patches:  // opaque and clear blocks meeting inside and across tiles
          v = ((x / 13 + y / 11) & 1) != 0 ? v & 0x00FFFFFFu : v | 0xFF000000u;
          break;
      }
      b->store->SetPixel(x, y, v);
    }
  b->backup = std::make_unique<CBlockVMTC>(*b->store);
  b->source = std::make_unique<TMTC>(p.width, p.height);
  b->backup->CopyAllToImage(*b->source, 0, 0, 255, false);
  b->channel = std::make_unique<TChannel>(p.width, p.height);
  FilterContext& c = b->context;
  c.Store = b->store.get();
  c.Backup = b->backup.get();
  c.Source = b->source.get();
  c.SourceMask = b->channel.get();
  c.KeepAlpha = p.keepAlpha ? 1 : 0;
  c.Bounds = TRect{0, 0, p.width, p.height};
  c.Coverage = &FullCoverage;
  if (p.select) {
    b->mask = CMaskData::Create(0, p.width, p.height);
    for (int32_t y = 0; y < p.height; ++y)
      for (int32_t x = 0; x < p.width; ++x) {
        const uint32_t v = static_cast<uint32_t>(Next(r) % 4);
        b->mask->Store()->SetPixel(x, y, static_cast<uint8_t>(v == 0 ? 0 : v == 1 ? 255 : Next(r) & 0xFF));
      }
    c.Coverage = &MaskCoverage;
  } else {
    b->mask = std::make_unique<CMaskData>();
  }
  c.Mask = b->mask.get();
  c.Work = c.Bounds;
  if (p.cutWork) c.Work = TRect{p.width / 3, 1, p.width - p.width / 4, std::max(2, p.height - 2)};
  return b;
}

std::vector<uint32_t> Pixels(const CBlockVMTC& store) {
  std::vector<uint32_t> out(static_cast<size_t>(store.Width()) * static_cast<size_t>(store.Height()));
  for (int32_t y = 0; y < store.Height(); ++y)
    store.ReadPixelRow(y, 0, store.Width(), out.data() + static_cast<size_t>(y) * static_cast<size_t>(store.Width()));
  return out;
}

std::vector<Picture> Pictures() {
  // Wide enough for several strips and chunks with a ragged end; narrow, tall and single rows;
  // tile edges at 32 and 64.
  const int32_t sizes[][2] = {{1100, 23}, {5, 90}, {64, 65}, {33, 31}, {300, 1}, {1, 40}, {531, 37}};
  std::vector<Picture> out;
  for (const auto& size : sizes)
    for (const Alpha alpha : {Alpha::Mixed, Alpha::Opaque, Alpha::Half, Alpha::Patches})
      for (int32_t variant = 0; variant < 3; ++variant)
        out.push_back(Picture{size[0], size[1], alpha, variant == 1, variant == 2 && size[0] > 3 && size[1] > 3,
                              variant == 2});
  return out;
}

// The builds this processor runs, the baseline first.
struct Body {
  const char* name;
  bool baseline, avx2Only;
};

std::vector<Body> Bodies() {
  std::vector<Body> out = {{"baseline", true, false}};
  if (taps::HasAvx2Body()) out.push_back({"avx2", false, true});
  if (taps::HasPairMultiplyAddBody()) out.push_back({"pair multiply-add", false, false});
  return out;
}

struct UseBody {
  explicit UseBody(const Body& b) {
    taps::gForceBaselineTaps = b.baseline;
    taps::gForceAvx2Taps = b.avx2Only;
  }
  ~UseBody() {
    taps::gForceBaselineTaps = false;
    taps::gForceAvx2Taps = false;
  }
};

struct OneThread {
  OneThread() { SetFilterThreads(1); }
  ~OneThread() { SetFilterThreads(0); }
};

std::vector<uint8_t> SigmaBlock(float sigma) {
  std::vector<uint8_t> block(8, 0);
  std::memcpy(block.data(), &sigma, 4);
  return block;
}

TEST(GaussianBodiesTest, EveryBuildGivesTheBaselinesPixels) {
  OneThread one;
  const std::vector<Body> bodies = Bodies();
  for (const float sigma : {0.3f, 1.0f, 2.5f, 3.0f, 10.0f}) {
    const std::vector<uint8_t> block = SigmaBlock(sigma);
    for (const Picture& p : Pictures()) {
      if (sigma == 10.0f && p.width * p.height > 20000) continue;
      std::vector<uint32_t> want;
      bool wantOk = false;
      for (const Body& body : bodies) {
        SCOPED_TRACE("sigma " + std::to_string(sigma) + ", " + Name(p) + ", " + body.name);
        UseBody use(body);
        auto b = Build(p);
        const bool ok = GaussianBlurFilter(b->context, block.data(), 8);
        const std::vector<uint32_t> got = Pixels(*b->store);
        if (body.baseline) {
          want = got;
          wantOk = ok;
          continue;
        }
        ASSERT_EQ(ok, wantOk);
        for (size_t i = 0; i < got.size(); ++i)
          ASSERT_EQ(got[i], want[i]) << "pixel " << i % static_cast<size_t>(p.width) << ","
                                     << i / static_cast<size_t>(p.width);
      }
    }
  }
}

TEST(GaussianBodiesTest, EveryBuildGivesTheBaselinesPixelsForTheOlderBlur) {
  const std::vector<Body> bodies = Bodies();
  // 0.45 and 80 sum in tap order; 1, 3 and 12 in any order over planes.
  for (const float sigma : {0.45f, 1.0f, 3.0f, 12.0f, 80.0f}) {
    for (const Picture& p : Pictures()) {
      if (p.cutWork) continue;  // the older blur takes the whole selection
      std::vector<uint32_t> want;
      bool wantOk = false;
      for (const Body& body : bodies) {
        SCOPED_TRACE("older sigma " + std::to_string(sigma) + ", " + Name(p) + ", " + body.name);
        UseBody use(body);
        auto b = Build(p);
        CLayerData layer(0);
        layer.SwapStore(std::move(b->store));
        layer.alphaProtect = p.keepAlpha ? 1 : 0;
        const bool ok = LegacyGaussianBlur(*b->backup, layer, p.select ? b->mask.get() : nullptr, sigma);
        const std::vector<uint32_t> got = Pixels(*layer.Store());
        if (body.baseline) {
          want = got;
          wantOk = ok;
          continue;
        }
        ASSERT_EQ(ok, wantOk);
        for (size_t i = 0; i < got.size(); ++i)
          ASSERT_EQ(got[i], want[i]) << "pixel " << i % static_cast<size_t>(p.width) << ","
                                     << i / static_cast<size_t>(p.width);
      }
    }
  }
}

}  // namespace
}  // namespace tf::test
