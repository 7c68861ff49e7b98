// The older event player: one table of (stream, document change, layers changed, result); a
// stroke played point by point; markers; the anchor, solo and out-of-range layer cases; the
// faults of short streams, markers in a row and strokes of one point; a seeded stream over every
// code played to its pinned checksum.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "document/LayerData.h"
#include "events/OldEventPacket.h"
#include "paint/PixelWriters.h"
#include "paint/Stroke.h"
#include "paper/FlowImage.h"
#include "paper/Paper.h"
#include "paper/PaperTestSupport.h"
#include "playback/OldPlayer.h"
#include "raster/ColorMath.h"
#include "support/OldStreamBuilder.h"
#include "support/PythonReader.h"
#include "support/TempFolder.h"

namespace tf::test {
namespace {

// Plays an older event stream into a headless document window, one event a Step, keeping between
// steps the packets, the stroke, the last event's code, the layersChanged value and the count of
// untitled names handed out.
struct OldPlay {
  OldPlay() {
    // The window and every PlayOldEvents call share this one stroke member, so a stroke that a
    // step begins is the one the window reports as active.
    window.stroke = &stroke;
    // As the document window does before an older stream plays: recording stopped, the stream
    // reset, the older engine.
    if (CEventMngr* events = window.Paper().EventMngr(); events != nullptr) events->resetStream();
    UseStrokeEngine0(window.Paper());
  }
  TPaper& Paper() { return window.Paper(); }
  // Returns Validate's verdict on the bytes and drops the sealed flag it reports; streams the
  // check refuses go through LoadRaw instead.
  bool Load(const std::vector<uint8_t>& bytes) {
    TMyMemory m(64);
    m.Write(bytes.data(), static_cast<int32_t>(bytes.size()));
    // Rewound so that Validate reads the bytes just written from their first byte.
    m.RewindRead();
    bool sealed = false;
    return packets.Validate(m, sealed);
  }
  // Loads without the check (streams the check refuses).
  void LoadRaw(const std::vector<uint8_t>& bytes) {
    // Cleared first so bytes of an earlier load never come before these; nothing is checked, so
    // cut or unknown events reach the player as they are.
    packets.Clear();
    packets.Memory().Write(bytes.data(), static_cast<int32_t>(bytes.size()));
  }
  // One PlayOldEvents call that overwrites code and layersChanged through their references; each
  // new document name is the fixed prefix plus the incremented counter, so the first name ends in
  // 1.
  bool Step() {
    return PlayOldEvents(Paper(), &window.Flow(), packets, code, layersChanged, 0, stroke,
                         [this] { return "無題" + std::to_string(++untitled); });
  }
  // Steps until false (at most cap); the number of steps taken.
  int32_t PlayToEnd(int32_t cap = 1000000) {
    // The step that returns false is not counted: on Canvas(), PlayToEnd(3) returns 3 after the
    // new canvas and two layers and leaves the event after them unplayed.
    int32_t n = 0;
    while (n < cap && Step()) ++n;
    return n;
  }
  // FNV-1a over the canvas size, the paper colour and each layer's visibility, opacity, mode and
  // pixels, in stack order; the active layer and thumbnails are left out, so steps that change
  // only them keep the checksum.
  uint64_t Checksum() {
    uint64_t h = 1469598103934665603ull;
    auto add = [&h](uint64_t v) { h = (h ^ v) * 1099511628211ull; };
    add(static_cast<uint64_t>(Paper().canvasWidth));
    add(static_cast<uint64_t>(Paper().canvasHeight));
    add(Paper().paperColor);
    for (int32_t l = 0; l < Paper().GetLayerCount(); ++l) {
      const CLayerData* layer = Paper().GetLayer(l);
      add(layer->visible);
      add(layer->opacity);
      add(layer->blendMode);
      // Only pixels inside the canvas count, whatever size the store has.
      for (int32_t y = 0; y < Paper().canvasHeight; ++y)
        for (int32_t x = 0; x < Paper().canvasWidth; ++x) add(layer->Store()->GetPixel(x, y));
    }
    return h;
  }
  uint32_t Pixel(int32_t layer, int32_t x, int32_t y) { return Paper().GetLayer(layer)->Store()->GetPixel(x, y); }

  HeadlessDocumentWindow window;
  TStroke stroke{0};
  TEventPacket packets;
  // Each Step writes both; the table below expects layersChanged 1 for stack and canvas changes
  // and 0 for the active layer and for rectangle and polygon fills.
  uint16_t code = 0;
  int32_t layersChanged = -1;
  int32_t untitled = 0;
};

class OldPlayerTest : public ::testing::Test {
 protected:
  // Writers are reset before and after each test, so no pixel-writer state passes from one test to
  // the next.
  void SetUp() override { ResetPixelWriters(); }
  void TearDown() override { ResetPixelWriters(); }
  PaperTestScope scope;
};

// Three events, the new canvas and two new layers of modes 0 and 1, which is why each test plays
// exactly three steps before the event it checks.
OldStreamBuilder Canvas() {
  OldStreamBuilder b;
  b.NewCanvas(16, 12).Code(256).U8(0).Code(256).U8(1);  // three layers
  return b;
}

// Each case starts from a fresh document holding Canvas(), its event and the end code: three setup
// steps, then one Step whose result, layersChanged and effect are checked.
TEST_F(OldPlayerTest, OneStepPerEventTable) {
  struct Case {
    const char* name;
    std::vector<uint8_t> event;
    std::function<bool(OldPlay&)> changed;
    int32_t layersChanged;
    bool result;
  };
  // Modes 0 to 3 add a layer, while 4 fails and leaves the count at three; deleting missing layer
  // 9 still succeeds and changes nothing; codes 520 and 300 and the end code return false.
  const std::vector<Case> cases = {
      {"new layer", OldStreamBuilder().Code(256).U8(2).bytes,
       [](OldPlay& p) { return p.Paper().GetLayerCount() == 4 && p.Paper().GetLayer(3)->blendMode == 2; }, 1,
       true},
      {"new layer of the last mode, 3", OldStreamBuilder().Code(256).U8(3).bytes,
       [](OldPlay& p) { return p.Paper().GetLayerCount() == 4 && p.Paper().GetLayer(3)->blendMode == 3; }, 1,
       true},
      {"new layer of mode 4 fails", OldStreamBuilder().Code(256).U8(4).bytes,
       [](OldPlay& p) { return p.Paper().GetLayerCount() == 3; }, 1, false},
      {"delete layer", OldStreamBuilder().Code(257).U8(1).bytes,
       [](OldPlay& p) { return p.Paper().GetLayerCount() == 2; }, 1, true},
      {"delete a missing layer", OldStreamBuilder().Code(257).U8(9).bytes,
       [](OldPlay& p) { return p.Paper().GetLayerCount() == 3; }, 1, true},
      {"copy to top", OldStreamBuilder().Code(259).U8(0).bytes,
       [](OldPlay& p) { return p.Paper().GetLayerCount() == 4; }, 1, true},
      {"active layer", OldStreamBuilder().Code(273).U8(1).bytes,
       [](OldPlay& p) { return p.Paper().GetActiveLayerIndex() == 1; }, 0, true},
      {"hide layer", OldStreamBuilder().Code(274).U8(1).U8(2).bytes,
       [](OldPlay& p) { return !p.Paper().GetLayer(1)->visible; }, 1, true},
      {"opacity", OldStreamBuilder().Code(275).U8(2).U8(77).bytes,
       [](OldPlay& p) { return p.Paper().GetLayer(2)->opacity == 77; }, 1, true},
      {"blend mode", OldStreamBuilder().Code(276).U8(2).U8(3).bytes,
       [](OldPlay& p) { return p.Paper().GetLayer(2)->blendMode == 3; }, 1, true},
      {"fill layer", OldStreamBuilder().Code(293).U8(0).Colour(0x123456).bytes,
       [](OldPlay& p) { return (p.Pixel(0, 5, 5) & 0xFFFFFF) == ColorToPixel(0x123456); }, 1, true},
      {"fill rectangle", OldStreamBuilder().Code(296).U8(0).I16(2).I16(2).I16(3).I16(3).Colour(0x00FF00).bytes,
       [](OldPlay& p) {
         // The rectangle at (2,2) of size 3 covers x and y from 2 to 4, so (3,3) is green and
         // (6,6) is not.
         return (p.Pixel(0, 3, 3) & 0xFFFFFF) == ColorToPixel(0x00FF00) &&
                (p.Pixel(0, 6, 6) & 0xFFFFFF) != ColorToPixel(0x00FF00);
       },
       0, true},
      {"fill polygon",
       OldStreamBuilder()
           .Code(304)
           .U8(0)
           .Colour(0x00FF00)
           .U16(3)
           .I16(0)
           .I16(0)
           .I16(12)
           .I16(0)
           .I16(0)
           .I16(10)
           .bytes,
       [](OldPlay& p) { return (p.Pixel(0, 2, 2) & 0xFFFFFF) == 0x00FF00u; }, 0, true},
      {"paper colour", OldStreamBuilder().Code(513).Colour(0x102030).bytes,
       [](OldPlay& p) { return p.Paper().paperColor == 0x102030u; }, 1, true},
      {"resample", OldStreamBuilder().Code(515).U16(8).U16(6).bytes,
       [](OldPlay& p) { return p.Paper().canvasWidth == 8 && p.Paper().canvasHeight == 6; }, 1, true},
      {"turn clockwise", OldStreamBuilder().Code(516).bytes,
       [](OldPlay& p) { return p.Paper().canvasWidth == 12 && p.Paper().canvasHeight == 16; }, 1, true},
      {"second new canvas form has no operation", OldStreamBuilder().Code(520).U16(4).U16(4).bytes,
       [](OldPlay& p) { return p.Paper().canvasWidth == 16; }, 1, false},
      {"unknown code", OldStreamBuilder().Code(300).bytes, [](OldPlay&) { return true; }, 1, false},
      {"end code", OldStreamBuilder().End().bytes, [](OldPlay& p) { return p.Paper().GetLayerCount() == 3; }, 1,
       false},
  };
  for (const Case& k : cases) {
    OldPlay p;
    OldStreamBuilder b = Canvas();
    // The event goes between the canvas events and the end code.
    b.bytes.insert(b.bytes.end(), k.event.begin(), k.event.end());
    b.End();
    // Loaded raw, so each case is played whether or not the check would accept its stream.
    p.LoadRaw(b.bytes);
    // A count below three means the setup itself failed, and the test stops there.
    ASSERT_EQ(p.PlayToEnd(3), 3) << k.name;
    const uint64_t before = p.Checksum();
    EXPECT_EQ(p.Step(), k.result) << k.name;
    EXPECT_EQ(p.layersChanged, k.layersChanged) << k.name;
    EXPECT_TRUE(k.changed(p)) << k.name;
    // Codes are little-endian, so only the end-code case is a two-byte event whose first byte is
    // 0xFF, and only that case must leave the checksum as it was.
    if (k.event.size() == 2 && k.event[0] == 0xFF) {
      EXPECT_EQ(p.Checksum(), before) << k.name;
    }
    // After a successful step only the end code is left, and a step on it returns false.
    if (k.result) {
      EXPECT_FALSE(p.Step()) << k.name << ": the end code follows";
    }
  }
}

TEST_F(OldPlayerTest, AStrokeOfThreeMorePointsTakesFourStepsAndTheLastRefreshesItsThumbnail) {
  OldPlay p;
  OldStreamBuilder b = Canvas();
  b.Stroke(0, 2, 0x0000FF, 4, {{2, 2, 1}, {6, 4, 1}, {10, 6, 1}, {14, 8, 1}}).End();
  ASSERT_TRUE(p.Load(b.bytes));
  ASSERT_EQ(p.PlayToEnd(3), 3);
  // Copied before the stroke, to compare with copies taken during it and after it.
  TMTC* thumbnail = p.Paper().GetLayer(2)->Thumbnail();
  ASSERT_NE(thumbnail, nullptr);
  const std::vector<uint8_t> thumbBefore(thumbnail->Bits(), thumbnail->Bits() + thumbnail->GetImageSize());
  // A value no step yields here, so the check after the loop shows that a step wrote the code.
  p.code = 1234;
  for (int32_t i = 0; i < 3; ++i) {
    EXPECT_TRUE(p.Step());
    EXPECT_EQ(p.layersChanged, 0);
    EXPECT_TRUE(p.packets.InStroke()) << i;
    EXPECT_TRUE(p.window.strokeActive) << i;
  }
  EXPECT_EQ(p.code, 0) << "the stroke start reports its code";
  // The thumbnail stays as it was during the stroke; only the ending step refreshes it.
  const std::vector<uint8_t> thumbMid(thumbnail->Bits(), thumbnail->Bits() + thumbnail->GetImageSize());
  EXPECT_EQ(thumbMid, thumbBefore);
  EXPECT_TRUE(p.Step());
  EXPECT_FALSE(p.packets.InStroke());
  EXPECT_FALSE(p.window.strokeActive);
  const std::vector<uint8_t> thumbAfter(thumbnail->Bits(), thumbnail->Bits() + thumbnail->GetImageSize());
  EXPECT_NE(thumbAfter, thumbBefore);
  // (10,6) is one of the stroke's points and (0,11) lies far from them, so their colours differ
  // only if the stroke painted.
  EXPECT_NE(p.Pixel(2, 10, 6) & 0xFFFFFF, p.Pixel(2, 0, 11) & 0xFFFFFF) << "the stroke painted";
  EXPECT_FALSE(p.Step());
  // Nothing was recorded: the stream was reset before playing, so the new canvas started no recording.
  EXPECT_FALSE(p.Paper().IsRecording());
  ASSERT_NE(p.Paper().EventMngr(), nullptr);
  // A write position of zero means no bytes went into the event manager.
  EXPECT_EQ(p.Paper().EventMngr()->writePos(), 0u);
}

TEST_F(OldPlayerTest, AStrokeOfOnePointIsBegunAndEndedInItsStepAndTheNextEventsStayEvents) {
  OldPlay p;
  OldStreamBuilder b = Canvas();
  // One point: the step that begins the stroke also ends it, and the active-layer event after it
  // is played by the next step rather than taken into the stroke.
  b.Stroke(0, 1, 0x0000FF, 4, {{5, 5, 1}}).Code(273).U8(0).End();
  ASSERT_TRUE(p.Load(b.bytes));
  ASSERT_EQ(p.PlayToEnd(3), 3);
  EXPECT_TRUE(p.Step());
  EXPECT_FALSE(p.packets.InStroke());
  EXPECT_FALSE(p.window.strokeActive);
  EXPECT_TRUE(p.Step());
  EXPECT_EQ(p.code, 273);
  EXPECT_EQ(p.Paper().GetActiveLayerIndex(), 0);
  EXPECT_FALSE(p.Step());
  // The step that stops reports the end code's value 0xFFFF.
  EXPECT_EQ(p.code, 0xFFFF);
}

TEST_F(OldPlayerTest, MarkersInARowArePassedOverInTheStepAndTheFirstMarkerIsReported) {
  OldPlay p;
  OldStreamBuilder b = Canvas();
  // Two markers, then the active-layer event: one Step passes both markers, plays code 273 and
  // reports 770, the first marker.
  b.Code(770).Code(771).Code(273).U8(1).End();
  p.LoadRaw(b.bytes);
  ASSERT_EQ(p.PlayToEnd(3), 3);
  EXPECT_TRUE(p.Step());
  EXPECT_EQ(p.code, 770);
  EXPECT_EQ(p.Paper().GetActiveLayerIndex(), 1);
  EXPECT_FALSE(p.Step());
}

TEST_F(OldPlayerTest, AStreamCutInsideAnEventFailsTheStepInsteadOfWaitingForEver) {
  OldPlay p;
  OldStreamBuilder b = Canvas();
  // A rectangle fill needs a layer, four coordinates and a colour; only the layer and one
  // coordinate are here, with no end code after them.
  b.Code(296).U8(0).I16(1);
  p.LoadRaw(b.bytes);
  ASSERT_EQ(p.PlayToEnd(3), 3);
  p.code = 7;
  EXPECT_FALSE(p.Step());
  EXPECT_EQ(p.code, 7) << "nothing was read";
  // The last setup step, a new layer, left layersChanged at 1, so 0 shows that the failed step
  // wrote it.
  EXPECT_EQ(p.layersChanged, 0);
  OldPlay q;
  // A marker as the stream's last event: nothing follows it, so the step fails.
  q.LoadRaw(Canvas().Code(771).bytes);
  ASSERT_EQ(q.PlayToEnd(3), 3);
  EXPECT_FALSE(q.Step()) << "a marker with nothing after it";
}

TEST_F(OldPlayerTest, CanvasSizeWithTheOlderAnchorOneResizesAroundTheCurrentAnchorThree) {
  OldPlay played;
  OldStreamBuilder b = Canvas();
  // Layer 0 is filled first, so the checksum shows where the old pixels land after the resize; the
  // five steps are the three setup events, the fill and the resize.
  b.Code(293).U8(0).Colour(0xFF0000).Code(514).U16(24).U16(20).U8(1).End();
  ASSERT_TRUE(played.Load(b.bytes));
  EXPECT_EQ(played.PlayToEnd(), 5);
  OldPlay direct;
  ASSERT_TRUE(direct.Load(Canvas().Code(293).U8(0).Colour(0xFF0000).End().bytes));
  EXPECT_EQ(direct.PlayToEnd(), 4);
  // The same resize made directly with anchor 3, which the played anchor 1 must match pixel for
  // pixel.
  ASSERT_TRUE(direct.Paper().ResizeCanvasOld(&direct.window.Flow(), 24, 3, 20));
  EXPECT_EQ(played.Checksum(), direct.Checksum());
  EXPECT_EQ(played.Paper().canvasWidth, 24);
}

TEST_F(OldPlayerTest, ShowOnlyTogglesBetweenTheLayerAloneAndTheOthers) {
  OldPlay p;
  OldStreamBuilder b = Canvas();
  // Solo layer 1, then the visibility event for layer 2, then solo layer 2, one step each.
  b.Code(277).U8(1).Code(274).U8(2).U8(0).Code(277).U8(2).End();
  ASSERT_TRUE(p.Load(b.bytes));
  ASSERT_EQ(p.PlayToEnd(3), 3);
  ASSERT_TRUE(p.Step());  // a visible layer: hidden, every other shown
  EXPECT_TRUE(p.Paper().GetLayer(0)->visible);
  EXPECT_FALSE(p.Paper().GetLayer(1)->visible);
  EXPECT_TRUE(p.Paper().GetLayer(2)->visible);
  ASSERT_TRUE(p.Step());  // layer 2 stays hidden
  ASSERT_TRUE(p.Step());  // a hidden layer: shown, every other hidden
  EXPECT_FALSE(p.Paper().GetLayer(0)->visible);
  EXPECT_FALSE(p.Paper().GetLayer(1)->visible);
  EXPECT_TRUE(p.Paper().GetLayer(2)->visible);
}

TEST_F(OldPlayerTest, RectanglesAndPolygonsOnALayerAbove23ChangeNoPixel) {
  OldPlay p;
  OldStreamBuilder b;
  b.NewCanvas(16, 12);
  // With the canvas's own layer, 25 adds make 26 layers, indices 0 to 25; the canvas event and the
  // adds are the 26 steps played next.
  for (int i = 0; i < 25; ++i) b.Code(256).U8(0);
  b.Code(295).U8(24).I16(0).I16(0).I16(8).I16(8);
  b.Code(296).U8(25).I16(0).I16(0).I16(8).I16(8).Colour(0x00FF00);
  b.Code(297).U8(24).U16(3).I16(0).I16(0).I16(9).I16(0).I16(0).I16(9);
  b.Code(304).U8(24).Colour(0x00FF00).U16(3).I16(0).I16(0).I16(9).I16(0).I16(0).I16(9).End();
  ASSERT_TRUE(p.Load(b.bytes));
  ASSERT_EQ(p.PlayToEnd(26), 26);
  ASSERT_EQ(p.Paper().GetLayerCount(), 26);
  const uint64_t before = p.Checksum();
  // Each of the four events on layer 24 or 25 still succeeds as a step, while the checksum stays
  // the same.
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(p.Step()) << i;
  EXPECT_EQ(p.Checksum(), before);
  EXPECT_FALSE(p.Step());
}

TEST_F(OldPlayerTest, PolygonBoundsLieTwoPixelsAround) {
  const TPoint pts[3] = {{5, 7}, {1, 9}, {4, 3}};
  // The points span x 1 to 5 and y 3 to 9; two pixels out gives left -1 and top 1, and width 8 and
  // height 10 end the box at x 7 and y 11, each two past the largest coordinate.
  EXPECT_EQ(PolygonBounds(pts, 3), (SRectWH{-1, 1, 8, 10}));
}

// The independently written fixture: played step by step (the stroke of three more points in
// four steps) to its pinned picture.
TEST_F(OldPlayerTest, FixtureStreamPlaysStepByStepToItsPinnedPicture) {
  // The value is printed below, so a deliberate change of replay can read the new one.
  constexpr uint64_t kPinned = 0x8bfe658f94807543ull;
  ScopedTempFolder folder("old-player");
  std::map<std::string, std::string> out;
  std::string output;
  // The script writes its files into the folder, and its output is shown if it exits with a
  // nonzero status.
  ASSERT_EQ(RunDataScript("old_files.py", "write '" + folder.Path() + "'", out, output), 0) << output;
  OldPlay p;
  // Starts true, so the check below shows that LoadFromFile wrote false.
  bool sealed = true;
  ASSERT_TRUE(p.packets.LoadFromFile(folder.File("open.wpe"), sealed));
  EXPECT_FALSE(sealed);
  std::vector<uint16_t> codes;
  while (p.Step()) codes.push_back(p.code);
  // The four 0 codes are the four steps of the stroke, whose steps report 0 as in the stroke test.
  EXPECT_EQ(codes, (std::vector<uint16_t>{512, 513, 256, 0, 0, 0, 0, 296, 304, 305}));
  const uint64_t checksum = p.Checksum();
  std::printf("fixture checksum 0x%016llx\n", static_cast<unsigned long long>(checksum));
  EXPECT_EQ(checksum, kPinned);
  // The canvas's layer plus the one added by code 256.
  EXPECT_EQ(p.Paper().GetLayerCount(), 2);
  EXPECT_EQ(p.untitled, 1) << "the new canvas took one untitled name";
}

// A seeded stream over every code and the five pen types, played to the end: its picture's
// checksum is pinned, so a change that alters the replay of old recordings fails here.
TEST_F(OldPlayerTest, SeededStreamPlaysToItsPinnedChecksum) {
  constexpr uint64_t kPinned = 0x92c4879dc31a86fbull;
  // Seed 49, 400 events, a 48 by 36 canvas.
  std::vector<uint8_t> stream = RandomOldStream(49, 400, 48, 36);
  OldPlay p;
  ASSERT_TRUE(p.Load(stream));
  const int32_t steps = p.PlayToEnd();
  // 0xFFFF shows that stepping stopped on the end code rather than on a failed event.
  EXPECT_EQ(p.code, 0xFFFF) << "the playback reached its end code after " << steps << " steps";
  // The end code is dropped and the stroke engines are reset before the checksum; the replay below
  // resets them the same way, so both checksums are taken alike.
  p.packets.DropEndCode();
  p.Paper().ResetStrokeEngines();
  const uint64_t checksum = p.Checksum();
  std::printf("old stream checksum 0x%016llx after %d steps\n", static_cast<unsigned long long>(checksum), steps);
  EXPECT_EQ(checksum, kPinned);
  // The played stream written back sealed, as the render mode does, validates sealed.
  p.packets.AppendEndCode();
  const std::string path = ::testing::TempDir() + "old_player_resave.wpe";
  ASSERT_TRUE(p.packets.SaveToFile(path, true));
  TEventPacket resaved;
  bool sealed = false;
  ASSERT_TRUE(resaved.LoadFromFile(path, sealed));
  EXPECT_TRUE(sealed);
  // The reload holds as many events as the played packets.
  EXPECT_EQ(resaved.EventCount(), p.packets.EventCount());
  std::remove(path.c_str());
  // Played again, the same picture.
  OldPlay again;
  ASSERT_TRUE(again.Load(stream));
  // The replay's step count is not checked; only its picture is.
  again.PlayToEnd();
  again.Paper().ResetStrokeEngines();
  EXPECT_EQ(again.Checksum(), checksum);
}

}  // namespace
}  // namespace tf::test
