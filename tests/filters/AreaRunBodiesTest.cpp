// The rotate and scale filters over a layer with nothing masked (the tile-row runs and their
// vector bodies: exact halving and quarters in integer lanes, the rotation's border steps, the
// division left out for unit areas) against the covered loop over the same pixels, on the
// baseline (SSE2) body and on the processor's.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "document/Mask.h"
#include "filters/Distortions.h"
#include "filters/rows/FilterBands.h"
#include "filters/FilterContext.h"
#include "filters/rows/RotateAreaRuns.h"
#include "platform/AddressSpace.h"
#include "platform/Processor.h"
#include "raster/BlockVMTC.h"
#include "filters/FilterScenes.h"

namespace tf::test::area_run_bodies {
namespace {

using scenes::Next;
using Layer = scenes::Built;

// How the picture's alpha is made: all opaque, opaque with a rare alpha 0 (some vector steps
// meet one, most do not), or any alpha (a quarter of them 0); or every byte, alpha too, one of
// 0 .. 3 and 252 .. 255 (sums of four at both ends, their low bits all kinds).
enum class Alphas { Opaque, RareClear, Any, EndBytes };

std::unique_ptr<Layer> MakeLayer(int32_t w, int32_t h, uint64_t seed, Alphas alphas, bool keep, bool preview) {
  auto l = std::make_unique<Layer>();
  l->store = std::make_unique<CBlockVMTC>(w, h);
  uint64_t r = seed * 0x9e3779b97f4a7c15ull + 11;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      uint32_t p = static_cast<uint32_t>(Next(r));
      if (alphas == Alphas::Opaque || (alphas == Alphas::RareClear && Next(r) % 300 != 0)) p |= 0xFF000000u;
      if (alphas == Alphas::RareClear && (p >> 24) != 0xFF) p &= 0x00FFFFFFu;
      if (alphas == Alphas::Any && Next(r) % 4 == 0) p &= 0x00FFFFFFu;
      if (alphas == Alphas::EndBytes) {
        uint32_t q = 0;
        for (int32_t c = 0; c < 4; ++c) {
          const uint32_t v = static_cast<uint32_t>(Next(r) % 8);
          q |= (v < 4 ? v : 248 + v) << (8 * c);
        }
        p = q;
      }
      l->store->SetPixel(x, y, p);
    }
  scenes::Attach(*l, keep);
  l->mask = std::make_unique<CMaskData>();
  l->context.Mask = l->mask.get();
  if (preview) l->context.Work = TRect{w / 5, h / 4, w - w / 6, h - 1};
  return l;
}

// Runs proc on a layer with nothing masked, on both bodies, and by the covered loop; every
// pixel the same. With then given, proc runs a second time with that block over the first run's
// pixels.
void ExpectRunsMatchCoveredLoop(const std::string& what, FilterProc proc, const std::vector<uint8_t>& block,
                                int32_t w, int32_t h, uint64_t seed, Alphas alphas, bool keep, bool preview,
                                const std::vector<uint8_t>* then = nullptr) {
  const auto run = [&](FilterContext& context) {
    const bool first = proc(context, block.data(), static_cast<int32_t>(block.size()));
    return then == nullptr ? first : proc(context, then->data(), static_cast<int32_t>(then->size())) && first;
  };
  // The layer made once, each run over a copy of it.
  const auto made = MakeLayer(w, h, seed, alphas, keep, preview);
  auto reference = scenes::Duplicate(*made);
  // A selection of every pixel at 255: the same pixels by the filters' covered loops.
  reference->mask = CMaskData::Create(0, w, h);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) reference->mask->Store()->SetPixel(x, y, 255);
  reference->context.Mask = reference->mask.get();
  reference->context.Coverage = &MaskCoverage;
  const bool okReference = run(reference->context);
  const std::vector<uint32_t> want = scenes::Pixels(*reference->store);
  for (const bool baseline : {true, false}) {
    if (!baseline && !ProcessorHasAvx2()) continue;  // the processor's body is the baseline
    ForceBaselineAreaRuns(baseline);
    struct SReset {
      ~SReset() { ForceBaselineAreaRuns(false); }
    } reset;
    SCOPED_TRACE(what + (baseline ? ", baseline body" : ", processor's body") + ", " + std::to_string(w) + "x" +
                 std::to_string(h) + (keep ? ", alpha kept" : "") + (preview ? ", preview" : "") + ", alphas " +
                 std::to_string(static_cast<int>(alphas)));
    auto l = scenes::Duplicate(*made);
    const bool ok = run(l->context);
    ASSERT_EQ(ok, okReference);
    ASSERT_TRUE(scenes::SamePixels(scenes::Pixels(*l->store), want, w));
  }
}

std::vector<uint8_t> ScaleBlock(int32_t nw, int32_t nh, bool keep) {
  std::vector<uint8_t> block(16, 0);
  std::memcpy(block.data(), &nw, 4);
  std::memcpy(block.data() + 4, &nh, 4);
  block[8] = keep ? 1 : 0;
  block[9] = 1;
  return block;
}

std::vector<uint8_t> RotateBlock(float angle, bool keep) {
  std::vector<uint8_t> block(8, 0);
  std::memcpy(block.data(), &angle, 4);
  block[4] = keep ? 1 : 0;
  block[5] = 1;
  return block;
}

// Exact halving and doubling (the integer bodies, doubling with and without sums shared between
// rows), their mirrors, and factors near them (the float bodies beside them), on even and odd
// sizes, wide enough for many vector steps.
TEST(AreaRunBodiesTest, ScaleByHalvesQuartersAndNearThemMatchesTheCoveredLoop) {
  struct Factor {
    const char* name;
    int32_t numX, denX, addX, numY, denY, addY;
  };
  const Factor factors[] = {
      {"half", 1, 2, 0, 1, 2, 0},
      {"double", 2, 1, 0, 2, 1, 0},
      {"half, mirrored", -1, 2, 0, 1, 2, 0},
      {"double, upside down", 2, 1, 0, -2, 1, 0},
      {"half across, double down", 1, 2, 0, 2, 1, 0},
      {"four times", 4, 1, 0, 4, 1, 0},
      {"a pixel less than half", 1, 2, -1, 1, 2, -1},
      {"a pixel more than double", 2, 1, 1, 2, 1, 1},
      {"three halves", 3, 2, 0, 3, 2, 0},
      {"double across only", 2, 1, 0, 1, 1, 0},
      {"double down only", 1, 1, 0, 2, 1, 0},
  };
  const int32_t sizes[][2] = {{130, 37}, {97, 41}, {64, 64}, {33, 9}};
  uint64_t seed = 1;
  for (const Factor& f : factors)
    for (const auto& size : sizes)
      for (const Alphas alphas : {Alphas::Opaque, Alphas::RareClear, Alphas::Any})
        for (const bool keep : {false, true}) {
          const int32_t w = size[0], h = size[1];
          const int32_t nw = w * f.numX / f.denX + f.addX, nh = h * f.numY / f.denY + f.addY;
          if (nw == 0 || nh == 0) continue;
          const bool preview = seed % 3 == 0;
          ExpectRunsMatchCoveredLoop(std::string("scale ") + f.name, &ScaleFilter, ScaleBlock(nw, nh, keep), w, h,
                                     seed++, alphas, keep, preview);
          if (HasFatalFailure()) return;
        }
}

// Exact halving (and its mirror, and halving one way only) over pictures whose bytes lie at both
// ends: the integer sums at their largest (4 x 255) and smallest, every remainder of the division
// by 4, and alpha 0 and 255 beside each other; both bodies, whole layers and previews.
TEST(AreaRunBodiesTest, HalvingAtTheEndsOfItsSumsMatchesTheCoveredLoop) {
  struct Case {
    const char* name;
    int32_t nw, nh;  // the new size from the layer's 130 x 38
  };
  const Case cases[] = {{"half", 65, 19}, {"half, mirrored", -65, 19}, {"half across only", 65, 38},
                        {"half down only", 130, -19}};
  uint64_t seed = 900;
  for (const Case& c : cases)
    for (const bool keep : {false, true})
      for (const bool preview : {false, true}) {
        ExpectRunsMatchCoveredLoop(std::string("scale ") + c.name, &ScaleFilter, ScaleBlock(c.nw, c.nh, keep), 130,
                                   38, seed++, Alphas::EndBytes, keep, preview);
        if (HasFatalFailure()) return;
      }
}

// Halving wide enough for whole tile rows of halving columns, which go straight into their tiles
// (alpha not kept, none of the new pixels clear), beside the columns and tiles that do not: the
// edges of the new size, tiles cut by a preview's Work, new pixels of alpha 0, alpha kept. The
// widest makes rows of more such tile rows side by side than the first source row's sums are
// kept for at once.
TEST(AreaRunBodiesTest, HalvingInWholeTileRowsMatchesTheCoveredLoop) {
  const int32_t sizes[][2] = {{256, 70}, {263, 66}, {300, 9}, {4352, 8}};
  uint64_t seed = 1300;
  for (const auto& size : sizes)
    for (const Alphas alphas : {Alphas::Opaque, Alphas::RareClear, Alphas::Any})
      for (const bool keep : {false, true})
        for (const bool preview : {false, true}) {
          const int32_t w = size[0], h = size[1];
          ExpectRunsMatchCoveredLoop("scale half", &ScaleFilter, ScaleBlock(w / 2, h / 2, keep), w, h, seed++, alphas,
                                     keep, preview);
          if (HasFatalFailure()) return;
        }
}

// A second scale over the first one's pixels: the part outside the new size already faded,
// whole lines of it and lines partly (cut where neither size's edge meets a line of 16 pixels),
// beside parts not faded yet; halving in whole tile rows on either side.
TEST(AreaRunBodiesTest, ScaleOverAnEarlierScalesFadeMatchesTheCoveredLoop) {
  struct Case {
    int32_t nw0, nh0, nw1, nh1;  // of a 256 x 70 layer
  };
  const Case cases[] = {{128, 35, 128, 35}, {198, 50, 128, 35}, {214, 44, 128, 35}, {128, 35, 200, 61},
                        {90, 21, 128, 35}};
  uint64_t seed = 1700;
  for (const Case& c : cases)
    for (const Alphas alphas : {Alphas::Opaque, Alphas::Any})
      for (const bool keep : {false, true})
        for (const bool preview : {false, true}) {
          const std::vector<uint8_t> then = ScaleBlock(c.nw1, c.nh1, keep);
          ExpectRunsMatchCoveredLoop("scale " + std::to_string(c.nw0) + " then " + std::to_string(c.nw1), &ScaleFilter,
                                     ScaleBlock(c.nw0, c.nh0, keep), 256, 70, seed++, alphas, keep, preview, &then);
          if (HasFatalFailure()) return;
        }
}

// The tables by column and row a scale keeps on its thread from one run to the next: runs one
// after another, each on a Work narrower or shorter than the one before (the kept tables longer
// than the run's), one whose sides together pass what is kept (its tables given back after it)
// and ones after it, each against the covered loop.
TEST(AreaRunBodiesTest, ScaleRunsOneAfterAnotherOverOtherSizesMatchTheCoveredLoop) {
  struct Case {
    int32_t w, h, nw, nh;
  };
  const Case cases[] = {{263, 66, 131, 33}, {97, 41, 194, 20}, {256, 9, 128, 5},    {40, 70, 20, -35},
                        {16400, 3, 8200, 2}, {64, 64, 33, 31},  {263, 66, 131, 33}};
  uint64_t seed = 2100;
  for (const Case& c : cases)
    for (const bool keep : {false, true}) {
      const bool preview = c.w < 1000 && seed % 2 == 0;
      ExpectRunsMatchCoveredLoop("scale " + std::to_string(c.w) + "x" + std::to_string(c.h) + " to " +
                                     std::to_string(c.nw) + "x" + std::to_string(c.nh),
                                 &ScaleFilter, ScaleBlock(c.nw, c.nh, keep), c.w, c.h, seed++, Alphas::Any, keep,
                                 preview);
      if (HasFatalFailure()) return;
    }
}

// Rotations whose corners reach past the source (the border steps under masks), at angles of
// every quadrant, on odd sizes and one pixel wide or high, and on a size with rows of whole tiles
// wholly inside the source; samples at both ends of the bytes too (averages just over 255). Each
// angle a test of its own.
constexpr float kBorderStepAngles[] = {30.0f, -17.5f, 45.0f, 89.9f, 135.25f, -200.0f, 333.0f, 0.7f};

class RotationWithBorderStepsMatchesTheCoveredLoop : public ::testing::TestWithParam<int32_t> {};

TEST_P(RotationWithBorderStepsMatchesTheCoveredLoop, ByAngle) {
  const int32_t sizes[][2] = {{101, 67}, {64, 33}, {17, 90}, {1, 40}, {40, 1}, {160, 96}};
  uint64_t seed = 100;  // counted over every angle, as when the angles were one test
  for (int32_t index = 0; index < static_cast<int32_t>(std::size(kBorderStepAngles)); ++index) {
    const float angle = kBorderStepAngles[index];
    for (const auto& size : sizes)
      for (const Alphas alphas : {Alphas::Opaque, Alphas::RareClear, Alphas::Any, Alphas::EndBytes})
        for (const bool keep : {false, true}) {
          const uint64_t runSeed = seed++;
          if (index != GetParam()) continue;
          const bool preview = runSeed % 4 == 0 && size[0] > 4 && size[1] > 4;
          ExpectRunsMatchCoveredLoop("rotate " + std::to_string(angle), &RotateFilter, RotateBlock(angle, keep),
                                     size[0], size[1], runSeed, alphas, keep, preview);
          if (HasFatalFailure()) return;
        }
  }
}

INSTANTIATE_TEST_SUITE_P(AreaRunBodiesTest, RotationWithBorderStepsMatchesTheCoveredLoop,
                         ::testing::Range(0, static_cast<int32_t>(std::size(kBorderStepAngles))),
                         [](const ::testing::TestParamInfo<int32_t>& info) {
                           std::ostringstream angle;
                           angle << kBorderStepAngles[info.param];
                           std::string name;
                           for (const char ch : angle.str()) name += ch == '-' ? "minus" : ch == '.' ? "_" : std::string(1, ch);
                           return name;
                         });

// The bands of rows of tiles over threads against the one-thread walk: the same pixels, the same
// answer and the same note, on both bodies, for Work from whole stores to previews whose first
// row of tiles holds one row, for any number of bands (one row of tiles each at the most), and for
// stores whose blank tiles run out of commits halfway.
struct SBandsReset {
  ~SBandsReset() {
    SetFilterThreads(0);
    SetAreaRunMinBandPixels(-1);
    ForceBaselineAreaRuns(false);
    SetCommitBudget(0);
  }
};

struct SBandedCase {
  std::string what;
  FilterProc proc;
  std::vector<uint8_t> block;
};

// A layer whose store holds pixels only in some tiles (the others blank, so uncommitted), its
// unfiltered pixels the same.
void MakeSparse(Layer& l, uint64_t seed) {
  const int32_t w = l.store->Width(), h = l.store->Height();
  auto sparse = std::make_unique<CBlockVMTC>(w, h);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      if ((x / 32 + 2 * (y / 32) + static_cast<int32_t>(seed)) % 3 == 0)
        sparse->SetPixel(x, y, l.store->GetPixel(x, y));
  l.store = std::move(sparse);
  l.backup = std::make_unique<CBlockVMTC>(*l.store);
  l.backup->CopyAllToImage(*l.source, 0, 0, 255, false);
  l.context.Store = l.store.get();
  l.context.Backup = l.backup.get();
}

struct SBandedRun {
  bool ok = false, refused = false;
  std::vector<uint32_t> pixels;
};

// The layer of a case's runs, made once: refusalsAfter >= 0 a sparse store; covered, under a
// selection of every pixel at 255 (the same pixels by the filter's covered loop).
std::unique_ptr<Layer> BandedLayer(int32_t w, int32_t h, const TRect& work, uint64_t seed, bool keep,
                                   int32_t refusalsAfter, bool covered) {
  auto l = MakeLayer(w, h, seed, Alphas::Any, keep, false);
  l->context.Work = work;
  if (refusalsAfter >= 0) MakeSparse(*l, seed);
  if (covered) {
    l->mask = CMaskData::Create(0, w, h);
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) l->mask->Store()->SetPixel(x, y, 255);
    l->context.Mask = l->mask.get();
    l->context.Coverage = &MaskCoverage;
  }
  return l;
}

// One run of c over a copy of the layer made; refusalsAfter >= 0: a store that can commit that
// many more tiles (none for the covered loop, which has no limit on the commits).
SBandedRun RunBanded(const SBandedCase& c, const Layer& made, int32_t refusalsAfter, bool covered = false) {
  auto l = scenes::Duplicate(made);
  SFilterRunNote note;
  l->context.Note = &note;
  if (refusalsAfter >= 0 && !covered) SetCommitBudget(CommittedBytesTotal() + static_cast<uint64_t>(refusalsAfter) * 4096);
  SBandedRun r;
  r.ok = c.proc(l->context, c.block.data(), static_cast<int32_t>(c.block.size()));
  SetCommitBudget(0);
  r.refused = note.commitRefused;
  r.pixels = scenes::Pixels(*l->store);
  return r;
}

std::vector<SBandedCase> BandedCases() {
  return {
      {"scale half", &ScaleFilter, ScaleBlock(65, 100, false)},
      {"scale double", &ScaleFilter, ScaleBlock(260, 400, false)},
      {"scale three halves, mirrored", &ScaleFilter, ScaleBlock(-195, 300, false)},
      {"scale a pixel less than half", &ScaleFilter, ScaleBlock(64, 99, false)},
      {"scale a third across, double down", &ScaleFilter, ScaleBlock(43, 400, false)},
      {"rotate 30", &RotateFilter, RotateBlock(30.0f, false)},
      {"rotate -17.5", &RotateFilter, RotateBlock(-17.5f, false)},
      {"rotate 135.25", &RotateFilter, RotateBlock(135.25f, false)},
  };
}

// Each case (a scale or a turn) a test of its own.
class BandsOverThreadsMatchTheOneThreadWalk : public ::testing::TestWithParam<int32_t> {};

TEST_P(BandsOverThreadsMatchTheOneThreadWalk, ByCase) {
  SBandsReset reset;
  const std::vector<SBandedCase> cases = BandedCases();
  const int32_t w = 130, h = 201;
  // Whole; a preview whose first row of tiles holds one row (31) and whose last ends inside a
  // tile; one row; the lower part of one column of tiles.
  const TRect works[] = {{0, 0, w, h}, {7, 31, w - 3, h - 6}, {0, 100, w, 101}, {40, 63, 70, h}};
  uint64_t seed = 500;  // counted over every case, as when the cases were one test
  for (size_t index = 0; index < cases.size(); ++index)
    for (const TRect& work : works)
      for (const int32_t refusalsAfter : {-1, 0, 5}) {
        if (refusalsAfter >= 0 && work.bottom - work.top == 1) continue;
        const bool keep = ++seed % 2 == 0;
        if (static_cast<int32_t>(index) != GetParam()) continue;
        SBandedCase c = cases[index];
        c.block[c.proc == &ScaleFilter ? 8 : 4] = keep ? 1 : 0;
        const auto made = BandedLayer(w, h, work, seed, keep, refusalsAfter, false);
        // The bytes themselves, not only the same bytes on every number of threads: the covered
        // loop over the same layer, where the walk succeeds (a fault shared by the walk on one
        // thread and the bands would pass the comparison between them).
        SetFilterThreads(1);
        const SBandedRun covered = RunBanded(c, *BandedLayer(w, h, work, seed, keep, refusalsAfter, true), refusalsAfter, true);
        for (const bool baseline : {true, false}) {
          if (!baseline && !ProcessorHasAvx2()) continue;  // the processor's body is the baseline
          ForceBaselineAreaRuns(baseline);
          SetFilterThreads(1);
          SetAreaRunMinBandPixels(-1);
          const SBandedRun want = RunBanded(c, *made, refusalsAfter);
          if (refusalsAfter == 0) {
            EXPECT_FALSE(want.ok) << c.what;
          }
          if (want.ok) {
            SCOPED_TRACE(c.what + (baseline ? ", baseline body" : ", processor's body") + ", one thread, work " +
                         std::to_string(work.left) + "," + std::to_string(work.top) + " to " +
                         std::to_string(work.right) + "," + std::to_string(work.bottom) +
                         (keep ? ", alpha kept" : "") +
                         (refusalsAfter >= 0 ? ", refusals after " + std::to_string(refusalsAfter) : ""));
            ASSERT_TRUE(covered.ok);
            ASSERT_TRUE(scenes::SamePixels(want.pixels, covered.pixels, w)) << "against the covered loop";
          }
          SetAreaRunMinBandPixels(0);
          for (const int32_t threads : {3, 64}) {
            SetFilterThreads(threads);
            SCOPED_TRACE(c.what + (baseline ? ", baseline body" : ", processor's body") + ", work " +
                         std::to_string(work.left) + "," + std::to_string(work.top) + " to " +
                         std::to_string(work.right) + "," + std::to_string(work.bottom) +
                         (keep ? ", alpha kept" : "") + ", " + std::to_string(threads) + " threads" +
                         (refusalsAfter >= 0 ? ", refusals after " + std::to_string(refusalsAfter) : ""));
            const SBandedRun got = RunBanded(c, *made, refusalsAfter);
            ASSERT_EQ(got.ok, want.ok);
            ASSERT_EQ(got.refused, want.refused);
            ASSERT_TRUE(scenes::SamePixels(got.pixels, want.pixels, w));
          }
        }
      }
}

INSTANTIATE_TEST_SUITE_P(AreaRunBodiesTest, BandsOverThreadsMatchTheOneThreadWalk, ::testing::Range(0, 8),
                         [](const ::testing::TestParamInfo<int32_t>& info) {
                           const std::string what = BandedCases()[static_cast<size_t>(info.param)].what;
                           std::string name;
                           for (const char ch : what)
                             if (std::isalnum(static_cast<unsigned char>(ch)) != 0)
                               name.push_back(ch);
                             else if (ch == ' ' || ch == '.')
                               name.push_back('_');
                             else if (ch == '-')
                               name += "minus";
                           return name;
                         });

// The scale and the turn over a layer painted in one square, the rest of its tiles at their fill:
// the tiles whose pixels they leave as they were stay uncommitted, on one thread and on several,
// and every tile they change is committed; the pixels those of the covered loop.
TEST(AreaRunBodiesTest, ScaleAndTurnLeaveTheTilesTheyDoNotChangeAtTheirFill) {
  SBandsReset reset;
  const int32_t w = 256, h = 224;
  const struct {
    const char* what;
    FilterProc proc;
    std::vector<uint8_t> block;
  } cases[] = {
      {"scale half", &ScaleFilter, ScaleBlock(128, 112, false)},
      {"scale double", &ScaleFilter, ScaleBlock(512, 448, false)},
      {"scale a little, alpha kept", &ScaleFilter, ScaleBlock(200, 150, true)},
      {"scale mirrored", &ScaleFilter, ScaleBlock(-250, 224, false)},
      {"scale down only", &ScaleFilter, ScaleBlock(256, 96, false)},
      {"rotate 30", &RotateFilter, RotateBlock(30.0f, false)},
      {"rotate -3, alpha kept", &RotateFilter, RotateBlock(-3.0f, true)},
  };
  uint64_t seed = 1200;
  for (const auto& c : cases)
    for (const int32_t threads : {1, 3}) {
      ++seed;
      const bool keep = c.block[c.proc == &ScaleFilter ? 8 : 4] != 0;
      const auto make = [&] {
        auto l = MakeLayer(w, h, seed, Alphas::Opaque, keep, false);
        auto square = std::make_unique<CBlockVMTC>(w, h);
        for (int32_t y = 96; y < 140; ++y)
          for (int32_t x = 70; x < 100; ++x) square->SetPixel(x, y, l->store->GetPixel(x, y));
        l->store = std::move(square);
        l->backup = std::make_unique<CBlockVMTC>(*l->store);
        l->backup->CopyAllToImage(*l->source, 0, 0, 255, false);
        l->context.Store = l->store.get();
        l->context.Backup = l->backup.get();
        return l;
      };
      SCOPED_TRACE(std::string(c.what) + ", " + std::to_string(threads) + " threads");
      const int32_t size = static_cast<int32_t>(c.block.size());
      auto covered = make();
      covered->mask = CMaskData::Create(0, w, h);
      for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) covered->mask->Store()->SetPixel(x, y, 255);
      covered->context.Mask = covered->mask.get();
      covered->context.Coverage = &MaskCoverage;
      SetFilterThreads(1);
      ASSERT_TRUE(c.proc(covered->context, c.block.data(), size));
      SetFilterThreads(threads);
      SetAreaRunMinBandPixels(0);
      auto l = make();
      const CBlockVMTC before(*l->store);
      ASSERT_TRUE(c.proc(l->context, c.block.data(), size));
      const std::vector<uint32_t> got = StorePixels(*l->store), want = StorePixels(*covered->store);
      for (size_t i = 0; i < got.size(); ++i)
        ASSERT_EQ(got[i], want[i]) << "pixel " << i % static_cast<size_t>(w) << "," << i / static_cast<size_t>(w);
      int32_t kept = 0;
      for (int32_t ty = 0; ty < h / 32; ++ty)
        for (int32_t tx = 0; tx < w / 32; ++tx) {
          if (before.TileCommittedAt(tx, ty)) continue;
          const uint32_t fill = before.TileFillAt(tx, ty);
          bool changes = false;
          for (int32_t y = ty * 32; y < ty * 32 + 32; ++y)
            for (int32_t x = tx * 32; x < tx * 32 + 32; ++x) changes = changes || l->store->GetPixel(x, y) != fill;
          EXPECT_EQ(l->store->TileCommittedAt(tx, ty), changes) << "tile " << tx << "," << ty;
          kept += changes ? 0 : 1;
        }
      EXPECT_GT(kept, 0);
    }
}

// Rows of tiles that are not a whole number of the steps the bands take them in: every row of
// tiles is made on any number of threads, the last few ones after the last whole step too (35
// rows of tiles on two threads go four at a time, three left over), also for one row of tiles
// and for fewer rows of tiles than threads.
TEST(AreaRunBodiesTest, BandsMakeTheRowsOfTilesLeftOverPastTheLastWholeStep) {
  SBandsReset reset;
  const std::vector<SBandedCase> cases = {
      {"scale double down", &ScaleFilter, ScaleBlock(40, 2200, false)},
      {"scale a little smaller", &ScaleFilter, ScaleBlock(37, 1000, false)},
      {"rotate 3", &RotateFilter, RotateBlock(3.0f, false)},
  };
  const int32_t w = 40;
  // Heights in rows of tiles: 35 (steps of 4 on two threads, of 2 on three), 13, 2, 1.
  const int32_t heights[] = {35 * 32, 13 * 32 - 5, 2 * 32, 20};
  uint64_t seed = 900;
  for (const SBandedCase& c : cases)
    for (const int32_t h : heights) {
      ++seed;
      const TRect work{0, 0, w, h};
      const auto made = BandedLayer(w, h, work, seed, false, -1, false);
      SetFilterThreads(1);
      SetAreaRunMinBandPixels(-1);
      const SBandedRun want = RunBanded(c, *made, -1);
      ASSERT_TRUE(want.ok) << c.what;
      SetAreaRunMinBandPixels(0);
      for (const int32_t threads : {2, 3, 4}) {
        SetFilterThreads(threads);
        SCOPED_TRACE(c.what + ", height " + std::to_string(h) + ", " + std::to_string(threads) + " threads");
        const SBandedRun got = RunBanded(c, *made, -1);
        ASSERT_TRUE(got.ok);
        ASSERT_TRUE(scenes::SamePixels(got.pixels, want.pixels, w));
      }
    }
}

}  // namespace
}  // namespace tf::test::area_run_bodies
