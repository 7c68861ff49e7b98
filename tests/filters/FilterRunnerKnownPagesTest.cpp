// The runner checks its working copy against the layer's painted tiles without reading the pages
// the copy still maps from a fill's pattern: on a large, mostly blank layer the run keeps no
// whole copy when the copy holds the layer, takes one when it does not, and leaves the layer, the
// working copy, the picture and every undo and redo as the run over a whole copy does.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "filters/FilterTestSupport.h"
#include "paper/UndoMngrEx.h"
#include "raster/BlockImage.h"
#include "raster/LazyFill.h"

namespace tf::test {
namespace known_pages {
namespace {

// A blank layer wide enough for the working copy to map the rows of a row of tiles from the fill
// (a quarter of a megabyte), with painted spots: noise loaded into the copy, and pixels drawn into
// the copy and written back as a stroke is, so that the layer's tiles there are painted while
// most rows of the copy under them still map the fill, some of them beside written pages.
struct SparseDocument {
  SparseDocument() : d(2112, 224) {
    if (!d.ok) return;
    CBlockVMTC& store = *d.Paper().GetLayer(0)->Store();
    uint32_t seed = 99;
    for (int32_t y = 40; y < 100; ++y)
      for (int32_t x = 200; x < 330; ++x) {
        seed = seed * 1664525u + 1013904223u;
        if (uint32_t* p = store.WritePtr(x, y)) *p = seed | 0xFF000000u;
      }
    d.Paper().CommitFlowImage(d.Flow(), 0, false);
    TMTC& copy = d.Flow()->Image();
    for (int32_t k = 0; k < 300; ++k) *copy.Pixel(20 + 6 * k, 110 + k / 4) = 0xFF204080u + static_cast<uint32_t>(k);
    d.Paper().SyncFlowRect(d.Flow(), 0, true, TRect{0, 104, 2112, 192});
    d.Paper().RedrawAll(true);
    ok = true;
  }
  TPaper& Paper() { return d.Paper(); }
  TFlowImage* Flow() { return d.Flow(); }
  CLayerData& Layer() { return *d.Paper().GetLayer(0); }
  RecordingDocument d;
  bool ok = false;
};

struct State {
  std::vector<std::string> tiles;
  std::vector<uint32_t> pixels;
  std::vector<uint32_t> picture;
  bool flowHoldsLayer = false;
  bool operator==(const State&) const = default;
};

// The store's rows, read a row at a time (as GetPixel, nothing is committed or touched).
std::vector<uint32_t> RowsOf(const CBlockVMTC& store) {
  const auto w = static_cast<size_t>(store.Width());
  std::vector<uint32_t> out(w * static_cast<size_t>(store.Height()));
  for (int32_t y = 0; y < store.Height(); ++y) store.ReadPixelRow(y, 0, store.Width(), out.data() + w * static_cast<size_t>(y));
  return out;
}

// The picture's pixels from its rows.
std::vector<uint32_t> RowsOf(const TMTC& image, int32_t width, int32_t height) {
  std::vector<uint32_t> out;
  out.reserve(static_cast<size_t>(width) * static_cast<size_t>(height));
  for (int32_t y = 0; y < height; ++y) {
    const uint32_t* row = image.Pixel(0, y);
    out.insert(out.end(), row, row + width);
  }
  return out;
}

State StateOf(SparseDocument& f) {
  State s;
  const CBlockVMTC& store = *f.Layer().Store();
  for (int32_t i = 0; i < store.TileCount(); ++i) {
    STileInfo scratch;
    const STileInfo& t = store.TileRecord(i, scratch);
    std::string tile = std::to_string(t.committed) + ":" + std::to_string(t.fill);
    if (t.committed) tile.append(reinterpret_cast<const char*>(t.block), static_cast<size_t>(t.byteSize()));
    s.tiles.push_back(std::move(tile));
  }
  s.pixels = RowsOf(store);
  const TMTC& display = f.Paper().DisplayBuffer();
  s.picture = RowsOf(display, display.Width(), display.Height());
  // The working copy holds the layer (FlowHoldsLayer, row by row).
  const TFlowImage& flow = *f.Flow();
  s.flowHoldsLayer = flow.layer == 0 && flow.Image().Width() >= store.Width() && flow.Image().Height() >= store.Height() &&
                     RowsOf(flow.Image(), store.Width(), store.Height()) == s.pixels;
  return s;
}

struct KnownPagesCase {
  const char* name;
  bool stale;  // the layer painted after the copy was loaded, where the copy maps the fill
  bool select;
  friend void PrintTo(const KnownPagesCase& c, std::ostream* out) { *out << c.name; }
};

// Each case a test of its own.
class PaintedTilesBesideMappedPagesAreCheckedUnreadAndRunAsOverAWholeCopy : public ::testing::TestWithParam<KnownPagesCase> {
 protected:
  FilterTestScope scope;
};

TEST_P(PaintedTilesBesideMappedPagesAreCheckedUnreadAndRunAsOverAWholeCopy, ByCase) {
  const KnownPagesCase c = GetParam();
  SCOPED_TRACE(c.name);
  SparseDocument reference, tiles;
  ASSERT_TRUE(reference.ok && tiles.ok);
  for (SparseDocument* f : {&reference, &tiles}) {
    if (c.select) {
      ASSERT_TRUE(f->Paper().SelectRect(f->Flow(), 0, true, 0, TPoint{150, 20}, TPoint{1900, 200}));
    }
    if (c.stale) {
      // Painted into the store alone: the copy still maps the fill there.
      SRectWH spot{1500, 4, 40, 12};
      ASSERT_TRUE(f->Layer().Store()->FillRect(spot, 0xFF00FF00u));
    }
  }
  const TMTC& copy = tiles.Flow()->Image();
  ASSERT_TRUE(KnownPagesOf(copy, SRectWH{0, 0, copy.Width(), copy.Height()}).Any());
  ASSERT_EQ(StateOf(reference), StateOf(tiles));
  {
    std::unique_ptr<CBlockVMTC> backup;
    ASSERT_TRUE(BackupLayerBlock(backup, reference.Layer()));
    CFlt4Core a(reference.Paper(), reference.Flow(), 0, &InvertProc, false);
    ASSERT_TRUE(a.IsValid());
    ASSERT_NE(a.Backup(), nullptr);
    ASSERT_TRUE(a.Execute(nullptr, 0, nullptr));
    RefreshAfterFilter(reference.Flow(), reference.Paper(), 0);
    CBlockVMTC* pushed = backup.get();
    ASSERT_TRUE(reference.Paper().PushUndo(pushed, kUndoFilter, 0, reference.Layer().id, 0, 0));
    (void)backup.release();

    CFlt4Core b(tiles.Paper(), tiles.Flow(), 0, &InvertProc, true);
    ASSERT_TRUE(b.IsValid());
    ASSERT_TRUE(b.Run0(81));
    // A copy that holds the layer keeps no whole copy (and after the run there is none to be
    // had); a stale one makes the whole copy first.
    EXPECT_EQ(b.Backup() == nullptr, !c.stale);
  }
  EXPECT_EQ(StateOf(reference), StateOf(tiles));
  for (int32_t step = 0; step < 3; ++step) {
    const bool undo = step != 1;
    for (SparseDocument* f : {&reference, &tiles}) {
      SRectWH rect{};
      ASSERT_TRUE(undo ? f->Paper().Undo(f->Flow(), 0, rect) : f->Paper().Redo(f->Flow(), 0, rect));
    }
    EXPECT_EQ(StateOf(reference), StateOf(tiles)) << "step " << step;
  }
}

INSTANTIATE_TEST_SUITE_P(FilterRunnerKnownPagesTest, PaintedTilesBesideMappedPagesAreCheckedUnreadAndRunAsOverAWholeCopy,
                         ::testing::Values(KnownPagesCase{"the copy holds the layer, a selection", false, true},
                                           KnownPagesCase{"the copy holds the layer, no selection", false, false},
                                           KnownPagesCase{"the copy is stale, a selection", true, true},
                                           KnownPagesCase{"the copy is stale where it maps the fill, no selection", true, false}),
                         [](const ::testing::TestParamInfo<KnownPagesCase>& info) {
                           return std::string(info.param.stale ? "stale" : "holds_the_layer") +
                                  (info.param.select ? "_selection" : "_no_selection");
                         });

}  // namespace
}  // namespace known_pages
}  // namespace tf::test
