// A shape fill paints the working copy and the layer's store before it pushes the undo record it
// saved: when that push fails (the undo list cannot grow), or the store cannot take the pixels,
// the fill is refused and the store takes back the saved pixels, so the layer, the undo lists and
// the recording stay as they were, and out of memory is said once. Every allocation of the fill is
// made to fail in turn, with the undo list full to the room it has.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <iterator>
#include <new>
#include <string>
#include <vector>

#include "paper/PaperTestSupport.h"
#include "paper/UndoMngrEx.h"
#include "platform/ResourceText.h"
#include "playback/PlaybackTestSupport.h"
#include "support/CountingNew.h"
#include "support/SavedRecordingReplay.h"

namespace tf::test {
namespace {

struct DocumentState {
  std::vector<std::string> fingerprint;
  std::vector<uint32_t> store;
  int32_t undo = 0;
  int32_t redo = 0;
  std::vector<uint8_t> bytes;

  explicit DocumentState(RecordingDocument& d)
      : fingerprint(Fingerprint(d.Paper())),
        undo(d.Paper().UndoMngr()->UndoCount()),
        redo(d.Paper().UndoMngr()->RedoCount()),
        bytes(RecordedBytes(d.Events())) {
    // Every pixel of the layer's store, row by row (an uncommitted tile as its fill).
    const CBlockVMTC& s = *d.Paper().GetLayer(0)->Store();
    TMTC pixels(s.Width(), s.Height());
    TPoint at{0, 0};
    SRectWH all{0, 0, s.Width(), s.Height()};
    EXPECT_TRUE(s.CopyToImage(pixels, at, all, 255, false));
    store.resize(static_cast<size_t>(s.Width()) * static_cast<size_t>(s.Height()));
    for (int32_t y = 0; y < s.Height(); ++y)
      std::memcpy(&store[static_cast<size_t>(y) * static_cast<size_t>(s.Width())], pixels.Pixel(0, y),
                  static_cast<size_t>(s.Width()) * 4);
  }
};

struct ShapeFill {
  const char* name;
  std::function<bool(RecordingDocument&)> run;
};

const ShapeFill kShapeFills[] = {
    {"rectangle",
     [](RecordingDocument& d) {
       return d.Paper().FillRect(d.Flow(), 0, true, true, TPoint{6, 5}, SPointF{90.0f, 70.0f});
     }},
    {"polygon",
     [](RecordingDocument& d) {
       const TPoint points[4] = {{3, 4}, {90, 9}, {81, 70}, {8, 60}};
       return d.Paper().FillPolygon(d.Flow(), 0, true, 4, points);
     }},
    {"ellipse",
     [](RecordingDocument& d) {
       return d.Paper().FillEllipse(d.Flow(), 0, true, TPoint{2, 3}, SPointF{92.0f, 70.0f}, true);
     }},
};

// A fill, and the attribute records (no pixels) before it: the undo list holds from none of them
// to more than its first room. A test each, so that the test processes spread them.
struct PushCase {
  int32_t fill;
  int32_t light;
};

std::vector<PushCase> PushCases() {
  std::vector<PushCase> cases;
  for (int32_t fill = 0; fill < static_cast<int32_t>(std::size(kShapeFills)); ++fill)
    for (int32_t light = 0; light <= 6; ++light) cases.push_back({fill, light});
  return cases;
}

class FillUndoPushFailure : public ::testing::TestWithParam<PushCase> {};

TEST_P(FillUndoPushFailure, AFillWhoseUndoCannotBePushedPutsTheLayersPixelsBack) {
  PaperTestScope scope;
  scope.host.settings.undoMax = 4;
  const ShapeFill& fill = kShapeFills[GetParam().fill];
  const int32_t light = GetParam().light;
  int32_t refused = 0;
  bool landed = false;
  for (int64_t after = 0; !landed && after < 100000; ++after) {
    SCOPED_TRACE(std::string(fill.name) + ", " + std::to_string(light) + " attribute records, allocation " +
                 std::to_string(after) + " fails");
    RecordingDocument d(96, 72);
    ASSERT_TRUE(d.ok);
    ASSERT_TRUE(d.Paper().FillLayer(d.Flow(), 0, true, true, 0xFF20A060u));
    for (int32_t i = 0; i < light; ++i) {
      ASSERT_TRUE(d.Paper().SetLayerOpacity(0, static_cast<uint8_t>(200 + i), true));
    }
    const DocumentState before(d);
    scope.warnings.Clear();
    bool done = false;
    bool failed = false;
    bool threw = false;
    {
      ScopedNewFailure failure(after);
      try {
        done = fill.run(d);
      } catch (const std::bad_alloc&) {
        threw = true;
      }
      failed = NewFailureHappened();
    }
    // Out of memory anywhere in the command is refused with its message, never thrown out of it.
    EXPECT_FALSE(threw);
    if (threw) continue;
    if (!failed) {
      ASSERT_TRUE(done);
      landed = true;
      EXPECT_EQ(d.Paper().UndoMngr()->UndoCount(), before.undo + 1);
      EXPECT_EQ(RecordingReplayFault(d), "");
      continue;
    }
    if (done) continue;  // the failure fell where the fill could do without
    const DocumentState now(d);
    EXPECT_EQ(now.undo, before.undo);
    EXPECT_EQ(now.redo, before.redo);
    EXPECT_TRUE(now.bytes == before.bytes) << "the recording changed";
    // A refused fill, wherever its memory ran out (its undo record, the store's tiles, its
    // filler): the layer is as it was.
    EXPECT_TRUE(now.store == before.store) << "the layer keeps the refused fill's pixels";
    EXPECT_EQ(now.fingerprint, before.fingerprint);
    // Out of memory, in one box, whichever allocation failed (the undo record's own among them).
    EXPECT_EQ(scope.warnings.Texts(), std::vector<std::string>{Tx(TextId::PaperCommandOutOfMemory)});
    ++refused;
    if (HasFailure()) return;
  }
  EXPECT_TRUE(landed);
  EXPECT_GT(refused, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, FillUndoPushFailure, ::testing::ValuesIn(PushCases()),
                         [](const ::testing::TestParamInfo<PushCase>& info) {
                           return std::string(kShapeFills[info.param.fill].name) + "_" +
                                  std::to_string(info.param.light);
                         });

}  // namespace
}  // namespace tf::test
