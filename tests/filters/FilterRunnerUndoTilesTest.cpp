// The runner without a whole copy of the layer: the run, its undo and redo give the layer (pixels,
// committed tiles, fills, the bytes of edge tiles), the working copy and the picture that the
// run over a whole copy gives; its undo step holds the changed tiles only; a run whose step
// cannot be made, or whose algorithm fails, leaves the document as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "filters/FilterTestSupport.h"
#include "paper/UndoMngrEx.h"
#include "platform/AddressSpace.h"
#include "raster/BlockImage.h"
#include "support/ProcessMemory.h"

namespace tf::test {
namespace {

// Every tile of a store as a string: committed, fill, and the whole tile's bytes when committed
// (the part of an edge tile beyond the picture included).
std::vector<std::string> TileStates(const CBlockVMTC& store) {
  std::vector<std::string> out;
  for (int32_t i = 0; i < store.TileCount(); ++i) {
    STileInfo scratch;
    const STileInfo& t = store.TileRecord(i, scratch);
    std::string s = std::to_string(t.committed) + ":" + std::to_string(t.fill);
    if (t.committed) s.append(reinterpret_cast<const char*>(t.block), static_cast<size_t>(t.byteSize()));
    out.push_back(std::move(s));
  }
  return out;
}

struct DocumentState {
  std::vector<std::string> tiles;
  std::vector<uint32_t> pixels;
  std::vector<uint32_t> picture;
  bool flowHoldsLayer = false;
  bool operator==(const DocumentState&) const = default;
};

// Which parts of two states differ, for the failure message.
std::string Differences(const DocumentState& a, const DocumentState& b) {
  std::string out;
  if (a.tiles != b.tiles) {
    out += "tiles";
    for (size_t i = 0; i < std::min(a.tiles.size(), b.tiles.size()); ++i)
      if (a.tiles[i] != b.tiles[i]) out += " " + std::to_string(i);
    out += ";";
  }
  if (a.pixels != b.pixels) out += " pixels;";
  if (a.picture != b.picture) out += " picture;";
  if (a.flowHoldsLayer != b.flowHoldsLayer) out += " working copy;";
  return out;
}

DocumentState StateOf(FilterDocument& f, int32_t index) {
  DocumentState s;
  s.tiles = TileStates(*f.Layer(index).Store());
  s.pixels = LayerPixels(f.Paper(), index);
  const TMTC& display = f.Paper().DisplayBuffer();
  for (int32_t y = 0; y < display.Height(); ++y)
    for (int32_t x = 0; x < display.Width(); ++x) s.picture.push_back(display.GetPixel(x, y));
  s.flowHoldsLayer = FlowHoldsLayer(f.Paper(), *f.Flow(), index);
  return s;
}

bool NoChangeProc(FilterContext& c, const void*, int32_t) { return CheckFilterContext(c); }

// Writes the store over Work and fails, Source untouched.
bool StoreOnlyFailingProc(FilterContext& c, const void*, int32_t) {
  if (!CheckFilterContext(c)) return false;
  for (int32_t y = c.Work.top; y < c.Work.bottom; ++y)
    for (int32_t x = c.Work.left; x < c.Work.right; ++x)
      if (uint32_t* p = c.Store->WritePtr(x, y)) *p = 0x87654321u;
  return false;
}

// The layer given tiles of every kind: committed, uncommitted at the default fill and at another
// fill, committed edge tiles whose bytes beyond the picture are not the fill.
void VariedTiles(FilterDocument& f, int32_t index) {
  CBlockVMTC& store = *f.Layer(index).Store();
  SRectWH blank{32, 0, 32, 32};
  ASSERT_TRUE(store.FillRect(blank, 0x00FFFFFFu));
  SRectWH grey{0, 32, 32, 24};
  ASSERT_TRUE(store.FillRect(grey, 0x80102030u));
  store.Compact();
  // An edge tile committed, then its fill changed, so that the overhang holds another value.
  if (store.Width() % 32 != 0) {
    STileInfo* edge = store.GetTile(store.TilesAcross() - 1, 0, true);
    ASSERT_NE(edge, nullptr);
    std::memset(edge->block, 0x5A, static_cast<size_t>(edge->byteSize()));
    SRectWH inside{edge->pixelX(), 0, edge->clippedWidth, edge->clippedHeight};
    ASSERT_TRUE(store.FillRect(inside, 0xFF336699u));
  }
  f.Paper().CommitFlowImage(f.Flow(), index, false);
  f.Paper().RedrawAll(true);
}

struct Case {
  const char* name;
  std::function<void(FilterDocument&)> setup;
  FilterProc proc;
};

// The reference is the run as it always was: a whole copy of the layer taken first, the
// algorithm over it, the whole refresh, and the whole copy pushed as the undo step. Against it:
// the run without a copy, and the run after a whole copy (as after previews), which pushes the
// changed tiles of that copy.
void RunAll(const Case& c) {
  SCOPED_TRACE(c.name);
  FilterDocument reference, tiles, copy;
  ASSERT_TRUE(reference.ok && tiles.ok && copy.ok);
  for (FilterDocument* f : {&reference, &tiles, &copy}) {
    VariedTiles(*f, 0);
    c.setup(*f);
  }
  ASSERT_EQ(StateOf(reference, 0), StateOf(tiles, 0));
  {
    std::unique_ptr<CBlockVMTC> backup;
    ASSERT_TRUE(BackupLayerBlock(backup, reference.Layer(0)));
    CFlt4Core a(reference.Paper(), reference.Flow(), 0, c.proc, false);
    ASSERT_TRUE(a.IsValid());
    ASSERT_NE(a.Backup(), nullptr);
    ASSERT_TRUE(a.Execute(nullptr, 0, nullptr));
    RefreshAfterFilter(reference.Flow(), reference.Paper(), 0);
    CBlockVMTC* pushed = backup.get();
    ASSERT_TRUE(reference.Paper().PushUndo(pushed, kUndoFilter, 0, reference.Layer(0).id, 0, 0));
    (void)backup.release();

    CFlt4Core b(tiles.Paper(), tiles.Flow(), 0, c.proc, true);
    ASSERT_TRUE(b.IsValid());
    ASSERT_TRUE(b.Run0(81));
    EXPECT_EQ(b.Backup(), nullptr);  // after its refresh the working copy holds the result

    CFlt4Core d(copy.Paper(), copy.Flow(), 0, c.proc, true);
    ASSERT_TRUE(d.IsValid());
    ASSERT_NE(d.Backup(), nullptr);
    ASSERT_TRUE(d.Run0(81));
  }
  EXPECT_EQ(Differences(StateOf(reference, 0), StateOf(tiles, 0)), "");
  EXPECT_EQ(Differences(StateOf(reference, 0), StateOf(copy, 0)), "");
  EXPECT_LE(tiles.Paper().GetUndoMemory(), reference.Paper().GetUndoMemory());
  EXPECT_LE(copy.Paper().UndoMngr()->MemorySize() - copy.Paper().UndoMngr()->SpareBytes(),
            reference.Paper().GetUndoMemory());
  for (int32_t step = 0; step < 3; ++step) {
    const bool undo = step != 1;
    std::vector<bool> done;
    for (FilterDocument* f : {&reference, &tiles, &copy}) {
      SRectWH rect{};
      done.push_back(undo ? f->Paper().Undo(f->Flow(), 0, rect) : f->Paper().Redo(f->Flow(), 0, rect));
    }
    EXPECT_EQ(done, std::vector<bool>(3, true)) << "step " << step;
    EXPECT_EQ(Differences(StateOf(reference, 0), StateOf(tiles, 0)), "") << "step " << step;
    EXPECT_EQ(Differences(StateOf(reference, 0), StateOf(copy, 0)), "") << "step " << step;
  }
}

class FilterRunnerUndoTilesTest : public ::testing::Test {
 protected:
  FilterTestScope scope;
};

TEST_F(FilterRunnerUndoTilesTest, RunsUndoAndRedoAsTheRunOverAWholeCopyAlwaysDid) {
  const auto none = [](FilterDocument&) {};
  const auto rect = [](FilterDocument& f) {
    ASSERT_TRUE(f.Paper().SelectRect(f.Flow(), 0, true, 0, TPoint{12, 9}, TPoint{50, 40}));
  };
  const auto partial = [](FilterDocument& f) {
    CMaskData* mask = f.Paper().GetActiveMask();
    ASSERT_NE(mask, nullptr);
    ASSERT_TRUE(mask->createMask(f.Paper().canvasWidth, f.Paper().canvasHeight));
    for (int32_t y = 3; y < 51; ++y)
      for (int32_t x = 5; x < 70; ++x) mask->Store()->SetPixel(x, y, static_cast<uint8_t>((x * 7 + y * 3) % 256));
  };
  const auto moved = [&](FilterDocument& f) {
    ASSERT_TRUE(f.Paper().OffsetLayerGrow(f.Flow(), 0, true, 5, -7, 3));
    rect(f);
  };
  const std::vector<Case> cases = {
      {"invert, no selection", none, &InvertProc},
      {"invert, a rectangle", rect, &InvertProc},
      {"invert, a partial mask", partial, &InvertProc},
      {"invert, a moved layer", moved, &InvertProc},
      {"erase, a rectangle", rect, &EraseCovered},
      {"erase, no selection", none, &EraseCovered},
      {"copy of the source (tiles committed, no pixel changed)", partial, &CopySourceCovered},
      {"copy of the source, no selection", none, &CopySourceCovered},
      {"nothing", rect, &NoChangeProc},
      {"nothing, no selection", none, &NoChangeProc},
  };
  for (const Case& c : cases) RunAll(c);
}

// The layer's thumbnail as it is, and as a whole draw of it makes it (the thumbnail left so).
std::vector<uint32_t> ThumbnailPixels(FilterDocument& f) {
  std::vector<uint32_t> out;
  const TMTC* t = f.Layer(0).Thumbnail();
  if (t == nullptr || !t->IsValid()) return out;
  for (int32_t y = 0; y < t->Height(); ++y)
    for (int32_t x = 0; x < t->Width(); ++x) out.push_back(t->GetPixel(x, y));
  return out;
}

std::vector<uint32_t> RedrawnThumbnail(FilterDocument& f) {
  f.Paper().UpdateLayerThumbnail(0);
  return ThumbnailPixels(f);
}

// Runs one after another over a whole painted layer. After a run that changed all of it the
// working copy is read from the layer again only when the next run binds (which then does not
// check it), and the thumbnail is drawn once. Every state, and every undo and redo after, is that
// of the same runs over whole copies; the thumbnail is the one a whole draw makes. Between the
// runs the store may change without the copy hearing of it: the copy read at the binding holds
// the store as it is.
TEST_F(FilterRunnerUndoTilesTest, RunsAfterWholeLayerRunsGiveTheStatesOfRunsOverWholeCopies) {
  struct Between {
    const char* name;
    std::function<void(FilterDocument&)> setup;   // before the first run
    std::function<void(FilterDocument&)> change;  // between the first and the second
    int32_t width = 72;
  };
  const auto none = [](FilterDocument&) {};
  // The left half blank and clear: the repaint passes over what holds nothing to show, but the
  // inversion changes its fill, which the thumbnail shows.
  const auto clearHalf = [](FilterDocument& f) {
    SRectWH r{0, 0, 128, 56};
    ASSERT_TRUE(f.Layer(0).Store()->FillRect(r, 0x00000000u));
    f.Layer(0).Store()->Compact();
    f.Paper().CommitFlowImage(f.Flow(), 0, false);
    f.Paper().UpdateLayerThumbnail(0);
  };
  const std::vector<Between> cases = {
      {"nothing between", none, none},
      {"tiles of every kind", [](FilterDocument& f) { VariedTiles(f, 0); }, none},
      {"the left half blank and clear", clearHalf, none, 256},
      {"the store painted straight between", none,
       [](FilterDocument& f) {
         SRectWH r{10, 5, 40, 30};
         ASSERT_TRUE(f.Layer(0).Store()->FillRect(r, 0xFF204060u));
       }},
      {"a part selected for the second run", none,
       [](FilterDocument& f) {
         ASSERT_TRUE(f.Paper().SelectRect(f.Flow(), 0, true, 0, TPoint{12, 9}, TPoint{50, 40}));
       }},
  };
  for (const Between& c : cases) {
    SCOPED_TRACE(c.name);
    FilterDocument reference(c.width), tiles(c.width);
    ASSERT_TRUE(reference.ok && tiles.ok);
    ASSERT_NE(tiles.Layer(0).Thumbnail(), nullptr);
    for (FilterDocument* f : {&reference, &tiles}) c.setup(*f);
    for (int32_t run = 0; run < 3; ++run) {
      if (run == 1) {
        c.change(reference);
        c.change(tiles);
      }
      CFlt4Core a(reference.Paper(), reference.Flow(), 0, &InvertProc, true);
      ASSERT_TRUE(a.IsValid());
      ASSERT_NE(a.Backup(), nullptr);  // the run over a whole copy
      ASSERT_TRUE(a.Run0(81));
      CFlt4Core b(tiles.Paper(), tiles.Flow(), 0, &InvertProc, true);
      ASSERT_TRUE(b.IsValid());
      ASSERT_TRUE(b.Run0(81));
      EXPECT_EQ(Differences(StateOf(reference, 0), StateOf(tiles, 0)), "") << "run " << run;
      const std::vector<uint32_t> drawn = ThumbnailPixels(tiles);
      EXPECT_EQ(drawn, ThumbnailPixels(reference)) << "run " << run;
      EXPECT_EQ(drawn, RedrawnThumbnail(tiles)) << "run " << run;
    }
    const bool steps[] = {true, true, false, true, false, false};
    for (size_t i = 0; i < std::size(steps); ++i) {
      SRectWH rect{};
      for (FilterDocument* f : {&reference, &tiles})
        ASSERT_TRUE(steps[i] ? f->Paper().Undo(f->Flow(), 0, rect) : f->Paper().Redo(f->Flow(), 0, rect));
      EXPECT_EQ(Differences(StateOf(reference, 0), StateOf(tiles, 0)), "") << "step " << i;
    }
    // And a run after the steps, over the copy they left.
    CFlt4Core a(reference.Paper(), reference.Flow(), 0, &InvertProc, true);
    CFlt4Core b(tiles.Paper(), tiles.Flow(), 0, &InvertProc, true);
    ASSERT_TRUE(a.IsValid() && b.IsValid());
    ASSERT_NE(a.Backup(), nullptr);
    ASSERT_TRUE(a.Run0(81) && b.Run0(81));
    EXPECT_EQ(Differences(StateOf(reference, 0), StateOf(tiles, 0)), "");
  }
}

// A run that changes nothing still makes one undo step (the depth counts it as before), which
// holds one tile.
TEST_F(FilterRunnerUndoTilesTest, ARunThatChangesNothingKeepsItsStepInOneTile) {
  FilterDocument f(256, 256);
  ASSERT_TRUE(f.ok);
  TPaper& paper = f.Paper();
  const int32_t count = paper.UndoMngr()->UndoCount();
  const int64_t memory = paper.GetUndoMemory();
  CFlt4Core core(paper, f.Flow(), 0, &NoChangeProc, true);
  ASSERT_TRUE(core.IsValid());
  ASSERT_TRUE(core.Run0(81));
  EXPECT_EQ(paper.UndoMngr()->UndoCount(), count + 1);
  EXPECT_TRUE(core.ChangedRect().right <= core.ChangedRect().left);
  EXPECT_LE(paper.GetUndoMemory() - memory, 4096);
}

// The memory of the undo steps follows what the filters changed: a small selection of a large,
// painted layer keeps its tiles, not the layer, in the undo and in the process.
TEST_F(FilterRunnerUndoTilesTest, TheUndoStepOfASmallSelectionHoldsItsTilesNotTheLayer) {
  ScopedFilterProc invert(FilterKey::Invert, &InvertProc);
  FilterDocument f(1024, 1024);
  ASSERT_TRUE(f.ok);
  TPaper& paper = f.Paper();
  ASSERT_TRUE(paper.SelectRect(f.Flow(), 0, true, 0, TPoint{100, 100}, TPoint{164, 164}));
  const int64_t layerBytes = int64_t{1024} * 1024 * 4;
  const int64_t undoBefore = paper.GetUndoMemory();
  const int64_t privateBefore = ProcessAnonymousBytes();
  for (int32_t i = 0; i < 10; ++i) ASSERT_TRUE(CmdInvert(paper, f.Flow(), 0, false));
  const int64_t undoGrowth = paper.GetUndoMemory() - undoBefore;
  // Ten steps of the selection's 3 x 3 tiles (it lies across tile borders), far below one layer.
  EXPECT_LE(undoGrowth, int64_t{10} * 9 * 4096);
  if (privateBefore >= 0) {
    EXPECT_LT(ProcessAnonymousBytes() - privateBefore, layerBytes);
  }
  // The step is refreshed as a whole-layer one always was.
  SRectWH rect{};
  ASSERT_TRUE(paper.Undo(f.Flow(), 0, rect));
  EXPECT_EQ(rect.width, f.Layer().StoreWidth());
  EXPECT_EQ(rect.height, f.Layer().StoreHeight());
}

// No memory for the undo step: the run fails as out of memory and the layer, the working copy,
// the stream and the undo are as they were.
TEST_F(FilterRunnerUndoTilesTest, ARefusedUndoStepLeavesTheDocumentWhole) {
  FilterDocument f(128, 96);
  ASSERT_TRUE(f.ok);
  TPaper& paper = f.Paper();
  paper.UndoMngr()->Spares().Clear();
  const DocumentState before = StateOf(f, 0);
  const int64_t committed = f.Events().committed();
  const int32_t count = paper.UndoMngr()->UndoCount();
  CFlt4Core core(paper, f.Flow(), 0, &InvertProc, true);
  ASSERT_TRUE(core.IsValid());
  // Every tile of the layer is committed: the filter commits nothing, the step's tiles are the
  // first commits asked for.
  RefuseNextCommits(1000);
  EXPECT_FALSE(core.Run0(81));
  ResetAddressSpaceSettings();
  EXPECT_EQ(core.Failure(), FilterFailure::kNoBackup);
  EXPECT_EQ(StateOf(f, 0), before);
  EXPECT_EQ(f.Events().committed(), committed);
  EXPECT_EQ(paper.UndoMngr()->UndoCount(), count);
}

// An algorithm that writes the store and fails: the layer goes back as bound, tile by tile.
TEST_F(FilterRunnerUndoTilesTest, AFailedRunWithoutAWholeCopyPutsTheTilesBack) {
  FilterDocument f;
  ASSERT_TRUE(f.ok);
  VariedTiles(f, 0);
  TPaper& paper = f.Paper();
  ASSERT_TRUE(paper.SelectRect(f.Flow(), 0, true, 0, TPoint{4, 4}, TPoint{70, 50}));
  const DocumentState before = StateOf(f, 0);
  CFlt4Core core(paper, f.Flow(), 0, &StoreOnlyFailingProc, true);
  ASSERT_TRUE(core.IsValid());
  EXPECT_FALSE(core.Run0(81));
  EXPECT_EQ(core.Failure(), FilterFailure::kProcFailed);
  EXPECT_EQ(StateOf(f, 0), before);
}

}  // namespace
}  // namespace tf::test
