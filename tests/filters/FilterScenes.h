// The pictures and contexts the filter body tests run whole filters on: a store of random pixels,
// its backup, source copy and channel, and a filter context around them (a selection or none,
// Work the whole picture or a part of it). Each test keeps its own seeds and sizes.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "document/Mask.h"
#include "filters/FilterContext.h"
#include "filters/FilterTestSupport.h"
#include "raster/BlockVMTC.h"

namespace tf::test::scenes {

// The xorshift every scene draws from.
inline uint64_t Next(uint64_t& s) {
  s ^= s << 13;
  s ^= s >> 7;
  s ^= s << 17;
  return s;
}

// A filter's inputs: the store it writes, the backup and source it reads, and the context.
struct Built {
  std::unique_ptr<CBlockVMTC> store, backup;
  std::unique_ptr<TMTC> source;
  std::unique_ptr<TChannel> channel;
  std::unique_ptr<CMaskData> mask;
  FilterContext context;
  SFilterRunNote note;
};

// A store of width x height with every tile at fill.
inline std::unique_ptr<Built> NewStore(int32_t width, int32_t height, uint32_t fill) {
  auto b = std::make_unique<Built>();
  b->store = std::make_unique<CBlockVMTC>(width, height);
  b->store->FillAll(fill);
  return b;
}

// Random pixels over the store (an eighth transparent with colour, an eighth opaque and, with
// greys, an eighth grey), but for the second column of tiles on pictures wider than 40, left at
// the fill. r goes on from where it ends.
inline void PaintRandomTiles(CBlockVMTC& store, uint64_t& r, bool greys) {
  const int32_t skipTileX = store.Width() > 40 ? 1 : -1;
  for (int32_t y = 0; y < store.Height(); ++y)
    for (int32_t x = 0; x < store.Width(); ++x) {
      if ((x >> 5) == skipTileX) continue;
      uint32_t p = static_cast<uint32_t>(Next(r));
      const uint64_t kind = Next(r) % 8;
      if (kind == 0) p &= 0x00FFFFFFu;
      if (kind == 1) p |= 0xFF000000u;
      if (greys && kind == 2) p = (p & 0xFF000000u) | (p & 0xFFu) * 0x010101u;
      store.SetPixel(x, y, p);
    }
}

// The backup, source copy and channel of the painted store, and the context over them: Bounds
// and Work the whole picture, every pixel covered, no selection yet.
inline void Attach(Built& b, bool keepAlpha) {
  const int32_t width = b.store->Width(), height = b.store->Height();
  b.backup = std::make_unique<CBlockVMTC>(*b.store);
  b.source = std::make_unique<TMTC>(width, height);
  b.backup->CopyAllToImage(*b.source, 0, 0, 255, false);
  b.channel = std::make_unique<TChannel>(width, height);
  FilterContext& c = b.context;
  c.Store = b.store.get();
  c.Backup = b.backup.get();
  c.Source = b.source.get();
  c.SourceMask = b.channel.get();
  c.KeepAlpha = keepAlpha ? 1 : 0;
  c.Bounds = c.Work = TRect{0, 0, width, height};
  c.Coverage = &FullCoverage;
}

// Attach, then a selection or none and Work cut or whole. The selection is larger than the
// picture at an offset (3, -2), of values drawn from r (a fifth 0, a fifth 255), Bounds inside it;
// a cut Work starts a third in and a row down and ends a quarter short and two rows up.
inline void Frame(Built& b, bool select, bool cutWork, bool keepAlpha, uint64_t& r) {
  Attach(b, keepAlpha);
  const int32_t width = b.store->Width(), height = b.store->Height();
  FilterContext& c = b.context;
  c.Note = &b.note;
  if (select) {
    b.mask = CMaskData::Create(0, width + 5, height + 3);
    c.OffsetX = 3;
    c.OffsetY = -2;
    for (int32_t y = 0; y < height + 3; ++y)
      for (int32_t x = 0; x < width + 5; ++x) {
        const uint64_t v = Next(r) % 5;
        b.mask->Store()->SetPixel(x, y, static_cast<uint8_t>(v == 0 ? 0 : v == 1 ? 255 : Next(r) & 0xFF));
      }
    c.Coverage = &MaskCoverage;
    c.Bounds = TRect{2, 1, std::max(3, width - 1), height};
  } else {
    b.mask = std::make_unique<CMaskData>();
  }
  c.Mask = b.mask.get();
  c.Work = c.Bounds;
  if (cutWork)
    c.Work = TRect{c.Bounds.left + (c.Bounds.right - c.Bounds.left) / 3, c.Bounds.top + 1,
                   c.Bounds.right - (c.Bounds.right - c.Bounds.left) / 4, std::max(c.Bounds.top + 2, c.Bounds.bottom - 2)};
}

// A store at fill painted by PaintRandomTiles from seed, then framed by Frame with the same draws.
inline std::unique_ptr<Built> RandomTilesScene(int32_t width, int32_t height, uint64_t seed, uint32_t fill, bool greys,
                                               bool select, bool cutWork, bool keepAlpha) {
  auto b = NewStore(width, height, fill);
  uint64_t r = seed * 0x9e3779b97f4a7c15ull + 1;
  PaintRandomTiles(*b->store, r, greys);
  Frame(*b, select, cutWork, keepAlpha, r);
  return b;
}

// Copies of a filter's inputs, the same bytes (the same tiles committed, the same fills): a scene
// drawn once serves several runs, as drawing it pixel by pixel costs more than the runs.
inline std::unique_ptr<Built> Duplicate(const Built& from) {
  auto b = std::make_unique<Built>();
  b->store = std::make_unique<CBlockVMTC>(*from.store);
  if (from.backup) b->backup = std::make_unique<CBlockVMTC>(*from.backup);
  if (from.source) b->source = std::make_unique<TMTC>(*from.source);
  if (from.channel) b->channel = std::make_unique<TChannel>(*from.channel);
  if (from.mask) b->mask = from.mask->IsAllocated() ? CMaskData::CreateCopy(*from.mask) : std::make_unique<CMaskData>();
  b->note = from.note;
  FilterContext& c = b->context;
  const FilterContext& f = from.context;
  c = f;
  c.Store = f.Store == from.store.get() ? b->store.get() : f.Store;
  c.Backup = f.Backup == from.backup.get() ? b->backup.get() : f.Backup == from.store.get() ? b->store.get() : f.Backup;
  c.Source = f.Source == from.source.get() ? b->source.get() : f.Source;
  c.SourceMask = f.SourceMask == from.channel.get() ? b->channel.get() : f.SourceMask;
  c.Mask = f.Mask == from.mask.get() ? b->mask.get() : f.Mask;
  c.Note = f.Note == &from.note ? &b->note : f.Note;
  return b;
}

// The store's pixels, a row at a time.
inline std::vector<uint32_t> Pixels(const CBlockVMTC& store) {
  const auto w = static_cast<size_t>(store.Width());
  std::vector<uint32_t> out(w * static_cast<size_t>(store.Height()));
  for (int32_t y = 0; y < store.Height(); ++y) store.ReadPixelRow(y, 0, store.Width(), out.data() + w * static_cast<size_t>(y));
  return out;
}

// The same pixels, or the first that differs, by its place in a picture of width pixels a row.
inline ::testing::AssertionResult SamePixels(const std::vector<uint32_t>& got, const std::vector<uint32_t>& want,
                                             int32_t width) {
  if (got.size() != want.size()) return ::testing::AssertionFailure() << got.size() << " pixels against " << want.size();
  if (got == want) return ::testing::AssertionSuccess();
  const auto differs = std::mismatch(got.begin(), got.end(), want.begin());
  if (differs.first == got.end()) return ::testing::AssertionSuccess();
  const auto i = static_cast<size_t>(differs.first - got.begin());
  return ::testing::AssertionFailure() << "pixel " << i % static_cast<size_t>(width) << "," << i / static_cast<size_t>(width)
                                       << ": " << std::hex << *differs.first << " against " << *differs.second;
}

// A scene's name for a trace: size, seed and what is switched on.
template <class Scene>
std::string Name(const Scene& s) {
  return std::to_string(s.width) + "x" + std::to_string(s.height) + " seed " + std::to_string(s.seed) +
         (s.select ? " selected" : "") + (s.cutWork ? " cut" : "") + (s.keepAlpha ? " keep alpha" : "");
}

// Scenes over the sizes, four each with seeds counting from seed: plain, selected, cut, and
// selected and cut with alpha kept (no cut on pictures under 3 x 4). make(width, height, seed,
// select, cutWork, keepAlpha, variant) makes one.
template <class Scene, size_t N, class Make>
std::vector<Scene> Grid(const int32_t (&sizes)[N][2], uint64_t seed, Make&& make) {
  std::vector<Scene> out;
  for (const auto& size : sizes)
    for (int32_t variant = 0; variant < 4; ++variant) {
      const bool tiny = size[0] < 3 || size[1] < 4;
      out.push_back(make(size[0], size[1], seed++, variant == 1 || variant == 3, variant >= 2 && !tiny, variant == 3,
                         variant));
    }
  return out;
}

}  // namespace tf::test::scenes
