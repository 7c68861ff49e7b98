// Fills and the recording. A fill that runs short of memory (a tile commit or a store's address
// range refused, for its undo record or for the layer's pixels) takes its step back: the
// document, its undo and redo lists and its recording stay as they were, out of memory is said
// once, and the recording still plays to the document; so does the text tool's drawn text. A
// fill that paints nothing (a shape without area) changes nothing and leaves both redo lists as
// they were.
// A selection grown in its store gives the same pixels whichever of its tiles happen to be
// committed.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "document/LayerData.h"
#include "document/Mask.h"
#include "paint/Gradient.h"
#include "paint/Text.h"
#include "paper/FlowImage.h"
#include "paper/PaperTestSupport.h"
#include "paper/UndoMngrEx.h"
#include "platform/AddressSpace.h"
#include "platform/Memory.h"
#include "playback/PlaybackTestSupport.h"
#include "support/SavedRecordingReplay.h"

namespace tf::test {
namespace {

constexpr int32_t kFillWidth = 96;
constexpr int32_t kFillHeight = 72;

bool FillUndo(RecordingDocument& d) {
  SRectWH rect{};
  return d.Paper().Undo(d.Flow(), d.Paper().GetActiveLayerIndex(), rect);
}

bool FillRedo(RecordingDocument& d) {
  SRectWH rect{};
  return d.Paper().Redo(d.Flow(), d.Paper().GetActiveLayerIndex(), rect);
}

bool FillTestStroke(RecordingDocument& d, uint64_t seed) {
  SceneRng rng(seed);
  SetScenePen(d, ScenePens()[1], 0x3060C0u, rng);
  return RecordStroke(d, rng, 24) > 0;
}

// Two strokes, the second undone: the document and the recording each hold one redo step.
void PaintWithOneRedo(RecordingDocument& d) {
  ASSERT_TRUE(FillTestStroke(d, 0x11u));
  ASSERT_TRUE(FillTestStroke(d, 0x22u));
  ASSERT_TRUE(FillUndo(d));
  ASSERT_EQ(d.Paper().UndoMngr()->RedoCount(), 1);
  ASSERT_EQ(d.Events().getRedoSteps(), 1);
}

// What a command must leave as it was when it changes nothing.
struct FillState {
  std::vector<std::string> fingerprint;
  int32_t undo = 0;
  int32_t redo = 0;
  int32_t steps = 0;
  int32_t redoSteps = 0;
  std::vector<uint8_t> bytes;

  explicit FillState(RecordingDocument& d)
      : fingerprint(Fingerprint(d.Paper())),
        undo(d.Paper().UndoMngr()->UndoCount()),
        redo(d.Paper().UndoMngr()->RedoCount()),
        steps(d.Events().stepCount()),
        redoSteps(d.Events().getRedoSteps()),
        bytes(RecordedBytes(d.Events())) {}
};

void ExpectFillStateKept(RecordingDocument& d, const FillState& before) {
  const FillState now(d);
  EXPECT_EQ(now.fingerprint, before.fingerprint) << "the document changed";
  EXPECT_EQ(now.undo, before.undo) << "undo list";
  EXPECT_EQ(now.redo, before.redo) << "redo list";
  EXPECT_EQ(now.steps, before.steps) << "recorded steps";
  EXPECT_EQ(now.redoSteps, before.redoSteps) << "the recording's redo steps";
  EXPECT_TRUE(now.bytes == before.bytes) << "the recording changed";
}

struct FillKind {
  const char* name;
  bool mask;  // a selection first
  std::function<bool(RecordingDocument&)> run;
};

const std::vector<FillKind>& FillKinds() {
  static const std::vector<FillKind> kinds = {
      {"fill layer", false, [](RecordingDocument& d) { return d.Paper().FillLayer(d.Flow(), 0, true, true, 0x80C04020u); }},
      {"fill rectangle", false,
       [](RecordingDocument& d) {
         return d.Paper().FillRect(d.Flow(), 0, true, true, TPoint{6, 5}, SPointF{90.0f, 70.0f});
       }},
      {"gradient fill", false,
       [](RecordingDocument& d) {
         return d.Paper().GradientFillLayer(d.Flow(), 0, true, false, TPoint{4, 4}, SPointF{80.0f, 60.0f});
       }},
      {"polygon fill", false,
       [](RecordingDocument& d) {
         const TPoint points[4] = {{3, 4}, {90, 9}, {81, 70}, {8, 60}};
         return d.Paper().FillPolygon(d.Flow(), 0, true, 4, points);
       }},
      {"ellipse fill", false,
       [](RecordingDocument& d) {
         return d.Paper().FillEllipse(d.Flow(), 0, true, TPoint{2, 3}, SPointF{92.0f, 70.0f}, true);
       }},
      {"bucket fill", false,
       [](RecordingDocument& d) { return d.Paper().BucketFill(d.Flow(), 0, true, false, true, TPoint{90, 66}); }},
      {"selection fill", true,
       [](RecordingDocument& d) { return d.Paper().ClearSelection(d.Flow(), 0, 0x2080E0u, true); }},
  };
  return kinds;
}

// The two ways a fill's memory runs out: the tiles committed (a budget of n tiles beyond those
// committed when the fill begins) and the address ranges of new stores, its undo record's among
// them (the first n reservations of the fill are made, the later ones refused).
struct Shortage {
  const char* name;
  int32_t most;  // n runs from 0 to most
  void (*set)(int32_t n);
  void (*clear)();
};

const Shortage kShortages[] = {
    {"tile commits", 24,
     [](int32_t n) { SetCommitBudget(CommittedBytesTotal() + static_cast<uint64_t>(n) * 4096u); },
     [] { SetCommitBudget(0); }},
    {"store reservations", 8, [](int32_t n) { RefuseReservationsAfter(n); }, [] { RefuseReservationsAfter(-1); }},
};

// What a command that landed while memory was short leaves: one more undo step, no box, and a
// recording that replays to the document (and, where the command must change the picture, a
// changed picture).
void ExpectLandedQuietly(RecordingDocument& d, const FillState& before, const RecordingWarningHost& warnings,
                         bool changesThePicture) {
  if (changesThePicture) {
    EXPECT_NE(Fingerprint(d.Paper()), before.fingerprint) << "the command landed and changed nothing";
  }
  EXPECT_EQ(d.Paper().UndoMngr()->UndoCount(), before.undo + 1);
  EXPECT_TRUE(warnings.Texts().empty()) << ::testing::PrintToString(warnings.Texts());
  EXPECT_EQ(RecordingReplayFault(d), "");
}

// What a command refused for memory leaves: the document as it was, out of memory in one box, the
// step undone before (when there was one) still there to redo, and a recording that replays to
// the document.
void ExpectRefusedForMemory(RecordingDocument& d, const FillState& before, const RecordingWarningHost& warnings,
                            bool redoWaits) {
  ExpectFillStateKept(d, before);
  EXPECT_EQ(warnings.Texts(), std::vector<std::string>{Tx(TextId::PaperCommandOutOfMemory)});
  if (redoWaits) {
    ASSERT_TRUE(FillRedo(d));
    EXPECT_EQ(d.Events().getRedoSteps(), 0);
  }
  EXPECT_EQ(RecordingReplayFault(d), "");
}

// A refused fill used to show two boxes when its undo record was what ran short: the undo
// warning and then out of memory. Wherever its memory runs out, a refused fill says out of
// memory in one box. A test for each way of running short and each fill.
struct ShortFill {
  int32_t shortage;
  int32_t kind;
};

std::vector<ShortFill> ShortFills() {
  std::vector<ShortFill> cases;
  for (int32_t shortage = 0; shortage < static_cast<int32_t>(std::size(kShortages)); ++shortage)
    for (int32_t kind = 0; kind < static_cast<int32_t>(FillKinds().size()); ++kind)
      cases.push_back({shortage, kind});
  return cases;
}

// The case's name: the words of the fill and of the shortage, each word capitalised.
std::string CaseName(std::initializer_list<const char*> parts) {
  std::string name;
  for (const char* part : parts)
    for (const char* c = part; *c != 0; ++c) {
      if (*c == ' ') continue;
      const bool first = c == part || c[-1] == ' ';
      name += first ? static_cast<char>(std::toupper(static_cast<unsigned char>(*c))) : *c;
    }
  return name;
}

class FillRefusal : public ::testing::TestWithParam<ShortFill> {};

TEST_P(FillRefusal, RegressionAFillRefusedForMemoryTakesItsStepBackAndSaysSoInOneBox) {
  PaperTestScope scope;
  scope.host.settings.undoMax = 20;
  const Shortage& shortage = kShortages[GetParam().shortage];
  const FillKind& kind = FillKinds()[static_cast<size_t>(GetParam().kind)];
  SCOPED_TRACE(std::string(kind.name) + ", short of " + shortage.name);
  int32_t refused = 0, landed = 0;
  for (int32_t n = 0; n <= shortage.most; ++n) {
    SCOPED_TRACE("n = " + std::to_string(n));
    RecordingDocument d(kFillWidth, kFillHeight);
    ASSERT_TRUE(d.ok);
    if (kind.mask) {
      ASSERT_TRUE(d.Paper().SelectRect(d.Flow(), 0, true, 0, TPoint{5, 7}, TPoint{88, 69}));
    }
    PaintWithOneRedo(d);
    const FillState before(d);
    scope.warnings.Clear();
    shortage.set(n);
    const bool done = kind.run(d);
    shortage.clear();
    if (done) {
      ++landed;
      // (The gradient of a new document paints the pixels the layer held.)
      ExpectLandedQuietly(d, before, scope.warnings, std::string(kind.name) != "gradient fill");
      continue;
    }
    ++refused;
    ExpectRefusedForMemory(d, before, scope.warnings, true);
  }
  EXPECT_GT(refused, 0) << "nothing refused the fill";
  EXPECT_GT(landed, 0) << "the fill never landed";
}

INSTANTIATE_TEST_SUITE_P(Fills, FillRefusal, ::testing::ValuesIn(ShortFills()),
                         [](const ::testing::TestParamInfo<ShortFill>& info) {
                           return CaseName({FillKinds()[static_cast<size_t>(info.param.kind)].name, "short of",
                                            kShortages[info.param.shortage].name});
                         });

// Whether the working copy holds what the active layer's store holds (a refused command leaves
// none of its pixels there for the next stroke to merge).
bool WorkingCopyHoldsTheStore(RecordingDocument& d) {
  const CLayerData* layer = d.Paper().GetLayer(d.Paper().GetActiveLayerIndex());
  const TMTC& copy = d.Flow()->Image();
  if (d.Flow()->layer != layer->index || copy.Width() != layer->StoreWidth() || copy.Height() != layer->StoreHeight())
    return false;
  TMTC store(layer->StoreWidth(), layer->StoreHeight());
  TPoint dest{0, 0};
  SRectWH source{0, 0, layer->StoreWidth(), layer->StoreHeight()};
  return layer->Store()->CopyToImage(store, dest, source, 255, false) && ImageChecksum(store) == ImageChecksum(copy);
}

// The text drawn by the text tool, short of memory for its undo record, showed the undo warning
// instead of out of memory; short of memory for the layer's tiles, it was refused without a word
// and left its pixels in the working copy. Wherever its memory runs out, refused text takes its
// step back, leaves the working copy as the layer and says out of memory in one box, as the
// fills do.
TEST(FillRefusal, RegressionTextRefusedForMemorySaysOutOfMemoryInOneBox) {
  constexpr const char* kFace = "DejaVu Sans";
  {
    SFontRequest r;
    r.face = kFace;
    const auto face = CFontFace::Open(r);
    if (face == nullptr || face->Family() != kFace)
      GTEST_SKIP() << kFace << " is not installed (scripts/deps.sh installs fonts-dejavu-core)";
  }
  PaperTestScope scope;
  scope.host.settings.undoMax = 20;
  struct Setup {
    const char* name;
    bool redo;  // a step undone before, to redo after the refusal
  };
  // Over painted tiles the record is what runs short; on a new layer, its tiles.
  const Setup setups[] = {{"over the painting", true}, {"on a new layer", false}};
  for (const Setup& setup : setups) {
    for (const Shortage& shortage : kShortages) {
      SCOPED_TRACE(std::string(setup.name) + ", short of " + shortage.name);
      int32_t refused = 0, landed = 0;
      for (int32_t n = 0; n <= shortage.most; ++n) {
        SCOPED_TRACE("n = " + std::to_string(n));
        RecordingDocument d(kFillWidth, kFillHeight);
        ASSERT_TRUE(d.ok);
        if (setup.redo) {
          PaintWithOneRedo(d);
        } else {
          ASSERT_TRUE(d.Paper().AddLayerAboveActive(d.Flow(), 0, true));
        }
        d.stroke.SetColor(0x20A040u);
        d.stroke.SetOpacity(1.0f);
        const FillState before(d);
        STextJob job;
        job.font.face = kFace;
        job.font.pointSize = 28;
        job.font.bold = true;
        job.text = "Tg\r\nW";
        job.x = 6;
        job.y = 4;
        scope.warnings.Clear();
        shortage.set(n);
        const int32_t glyphs = d.Paper().CommitText(d.Flow(), d.stroke, job, false, true);
        shortage.clear();
        EXPECT_TRUE(WorkingCopyHoldsTheStore(d));
        if (glyphs > 0) {
          ++landed;
          ExpectLandedQuietly(d, before, scope.warnings, true);
          continue;
        }
        ++refused;
        EXPECT_EQ(glyphs, -1);
        ExpectRefusedForMemory(d, before, scope.warnings, setup.redo);
      }
      EXPECT_GT(refused, 0) << "nothing refused the text";
      EXPECT_GT(landed, 0) << "the text never landed";
    }
  }
}

TEST(FillRefusal, FillWithoutAreaLeavesBothRedoListsAsTheyWere) {
  PaperTestScope scope;
  scope.host.settings.undoMax = 20;
  struct Case {
    const char* name;
    std::function<bool(RecordingDocument&)> run;
  };
  const Case cases[] = {
      {"polygon of three points on a row",
       [](RecordingDocument& d) {
         const TPoint points[3] = {{10, 10}, {30, 10}, {50, 10}};
         return d.Paper().FillPolygon(d.Flow(), 0, true, 3, points);
       }},
      {"polygon of four points on a row",
       [](RecordingDocument& d) {
         const TPoint points[4] = {{70, 33}, {5, 33}, {90, 33}, {20, 33}};
         return d.Paper().FillPolygon(d.Flow(), 0, true, 4, points);
       }},
      {"polygon of one point thrice",
       [](RecordingDocument& d) {
         const TPoint points[3] = {{20, 20}, {20, 20}, {20, 20}};
         return d.Paper().FillPolygon(d.Flow(), 0, true, 3, points);
       }},
      {"flat ellipse, older form",
       [](RecordingDocument& d) {
         return d.Paper().FillEllipse(d.Flow(), 0, true, TPoint{10, 12}, SPointF{60.0f, 12.0f}, false);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingDocument d(kFillWidth, kFillHeight);
    ASSERT_TRUE(d.ok);
    PaintWithOneRedo(d);
    const FillState before(d);
    EXPECT_FALSE(c.run(d));
    ExpectFillStateKept(d, before);
    EXPECT_TRUE(FillRedo(d));
    EXPECT_EQ(RecordingReplayFault(d), "");
  }
}

// Commits every tile of the store, each keeping the pixels it read as: the same picture in a
// store of another shape (as an undo leaves it where a replay has only the painted tiles).
void CommitEveryMaskTile(CBlockVCH& store) {
  for (int32_t y = 0; y < store.Height(); y += 64) {
    for (int32_t x = 0; x < store.Width(); x += 64) {
      const uint8_t value = store.GetPixel(x, y);
      uint8_t* pixel = store.WritePtr(x, y);
      ASSERT_NE(pixel, nullptr);
      *pixel = value;
    }
  }
}

TEST(FillRefusal, SelectionGrownInStoreFollowsItsPixelsNotItsCommittedTiles) {
  PaperTestScope scope;
  // Rectangles whose edges lie on the tile grid of the mask (64 pixels) and off it; the mask
  // grows and shrinks in its store and as a whole.
  struct Case {
    TPoint p1, p2;
  };
  const Case rects[] = {{{10, 8}, {64, 40}}, {{64, 20}, {150, 64}}, {{3, 5}, {120, 128}}, {{70, 70}, {90, 100}}};
  for (const Case& r : rects) {
    for (int32_t op = 0; op < 3; ++op) {
      SCOPED_TRACE("rectangle " + std::to_string(r.p1.x) + "," + std::to_string(r.p1.y) + " - " +
                   std::to_string(r.p2.x) + "," + std::to_string(r.p2.y) + ", operation " + std::to_string(op));
      RecordingDocument d(200, 150);
      ASSERT_TRUE(d.ok);
      ASSERT_TRUE(d.Paper().SelectRect(d.Flow(), 0, true, 0, r.p1, r.p2));
      CMaskData* mask = d.Paper().MaskMngr()->GetActiveMask();
      ASSERT_NE(mask, nullptr);
      const std::vector<std::string> compact = Fingerprint(d.Paper());
      CommitEveryMaskTile(*mask->Store());
      ASSERT_EQ(Fingerprint(d.Paper()), compact) << "committing changed the pixels";
      bool done = false;
      if (op == 0) done = d.Paper().GrowSelectionOnePixelInStore(d.Flow(), 0, true, true, -1);
      if (op == 1) done = d.Paper().GrowSelectionOnePixelInStore(d.Flow(), 0, true, false, -1);
      if (op == 2) done = d.Paper().GrowSelectionOnePixel(d.Flow(), 0, true, true, -1);
      ASSERT_TRUE(done);
      // The replay's mask has only the tiles the rectangle painted.
      EXPECT_EQ(RecordingReplayFault(d), "");
    }
  }
}

}  // namespace
}  // namespace tf::test
