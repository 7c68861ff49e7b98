// Strokes begun straight at their points (the older engines' line tool, and the strokes and lines
// of the first version's player) read the state they record under their own document's draw
// window, as a stroke's ordinary begin does: a command of another open document in between, which
// leaves its own draw window current, changes nothing of what such a stroke records and paints.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "events/OldEventPacket.h"
#include "paint/PixelWriters.h"
#include "platform/Clock.h"
#include "paint/Stroke.h"
#include "paper/PaperTestSupport.h"
#include "playback/OldPlayer.h"
#include "playback/PaintedStrokes.h"
#include "playback/PlaybackTestSupport.h"
#include "support/OldStreamBuilder.h"

namespace tf::test {
namespace {

// The other document's command: a stroke of its own engine across its layer.
void OtherStroke(RecordingDocument& o, int32_t engine) {
  ASSERT_TRUE(o.Paper().SelectStrokeEngine(engine));
  UseOlderPen(o.stroke, 0, 9, 0xC03020u, 0.7f, 0);
  PaintStrokePoints(
      o, StrokeAlong(12, [](int32_t i) { return SStrokePoint{10.0f + 9.0f * i, 10.0f + 5.0f * i, 0.9f}; }));
  ASSERT_EQ(GetCurrentDrawWindow(), &o.Paper().StrokeSide()) << "the other document's window is not left current";
}

// The first version's events played into a recording document (its recording is not stopped, so
// what the player's strokes record can be seen).
bool PlayOlder(RecordingDocument& d, const std::vector<uint8_t>& bytes) {
  // Taken in without the stream's check, which asks for a new canvas first: these events go into
  // the document as it stands.
  TEventPacket packets;
  packets.Memory().Write(bytes.data(), static_cast<int32_t>(bytes.size()));
  packets.Memory().RewindRead();
  uint16_t code = 0;
  int32_t layersChanged = 0;
  int32_t steps = 0;
  while (steps < 1000 && PlayOldEvents(d.Paper(), d.Flow(), packets, code, layersChanged, 0, d.stroke,
                                       [] { return std::string("older"); }))
    ++steps;
  return code == kOldEndCode;
}

struct DirectCommand {
  const char* name;
  std::function<void(RecordingDocument&, int32_t)> run;  // the document, the command's number
};

const std::vector<DirectCommand>& DirectCommands() {
  static const std::vector<DirectCommand> commands = {
      {"the line tool",
       [](RecordingDocument& d, int32_t n) {
         d.stroke.SetPenType(static_cast<uint8_t>(n % 2 == 0 ? 0 : 3));
         d.stroke.SetWidth(5.0f + static_cast<float>(n));
         d.stroke.SetColor(0x2050C0u + static_cast<uint32_t>(n) * 0x101010u);
         d.stroke.SetLayerIndex(1);
         ASSERT_TRUE(d.Paper().DrawLine(d.Flow(), d.stroke, 0, 12 + 20 * n, 90, 150, 20 + 30 * n));
       }},
      {"the older player's line and stroke",
       [](RecordingDocument& d, int32_t n) {
         OldStreamBuilder b;
         // A line: pen settings, pen type, then its two ends.
         b.Code(kOldLine).Pen(1, 0x3080F0u, 1, 4.0f).I16(0);
         b.I16(8).I16(static_cast<int16_t>(100 - 20 * n)).I16(180).I16(static_cast<int16_t>(30 + 25 * n));
         b.Stroke(1, 1, 0x20C060u, 7.0f, {{20, 20, 0.5f}, {60, 50, 1.0f}, {110, static_cast<int16_t>(40 + 30 * n), 0.75f}});
         b.End();
         ASSERT_TRUE(PlayOlder(d, b.bytes));
       }},
  };
  return commands;
}

struct Outcome {
  std::vector<uint8_t> bytes;
  std::vector<std::string> fingerprint;
};

// Two commands in a document of the oldest engine whose stroke has an opacity of its own (which
// that engine does not paint with); with the other document given, that document's command runs
// between them. What the document recorded and how it looks.
Outcome RunTwice(const DirectCommand& command, RecordingDocument* other, int32_t otherEngine) {
  RecordingDocument d(200, 140);
  EXPECT_TRUE(d.ok);
  UseStrokeEngine0(d.Paper());
  // The oldest engine keeps no document undo: the layer painted on keeps its own, as the layers of
  // a first-version document do.
  EXPECT_EQ(d.Paper().Layers().AddLayer(200, 140, true, 255, true, 0), 1);
  d.Paper().SelectLayer(d.Flow(), 1);
  d.stroke.SetOpacity(0.45f);
  command.run(d, 0);
  if (other != nullptr) OtherStroke(*other, otherEngine);
  command.run(d, 1);
  return Outcome{RecordedBytes(d.Events()), Fingerprint(d.Paper())};
}

TEST(DirectStrokeElsewhere, AnotherDocumentsCommandLeavesWhatADirectStrokeRecordsAndPaints) {
  PaperTestScope scope;
  scope.host.settings.undoMax = 20;
  // The recordings' time records read one fixed clock.
  const WallTimeSource clock = SetWallTimeSource([] { return SystemTimeFromUnix(1700000000, 0); });
  for (const DirectCommand& command : DirectCommands()) {
    SCOPED_TRACE(command.name);
    const Outcome alone = RunTwice(command, nullptr, 0);
    ASSERT_FALSE(alone.bytes.empty());
    for (const int32_t engine : {1, 2}) {
      SCOPED_TRACE("the other document's stroke engine " + std::to_string(engine));
      RecordingDocument other(200, 140);
      ASSERT_TRUE(other.ok);
      const Outcome elsewhere = RunTwice(command, &other, engine);
      EXPECT_TRUE(elsewhere.bytes == alone.bytes) << "the recording differs";
      EXPECT_EQ(elsewhere.fingerprint, alone.fingerprint);
    }
  }
  EXPECT_TRUE(scope.debugLines.empty()) << scope.debugLines.front();
  SetWallTimeSource(clock);
}

// Strokes begun straight at their first point and drawn on point by point, as the players draw
// them. Between two such strokes of the same pen the document makes a selection: the second
// stroke paints with the stages its begin bound (through the mask), never with those the document
// kept for the stroke before it, so it leaves everything outside the selection as it was.
TEST(DirectStrokeElsewhere, ADirectStrokesPointsPaintWithTheStagesItsBeginBoundNotThoseOfTheStrokeBefore) {
  PaperTestScope scope;
  scope.host.settings.undoMax = 20;
  const SRectWH selected{60, 30, 140, 120};
  for (const uint8_t penType : {kPenPen, kPenAirbrush}) {
    SCOPED_TRACE("pen type " + std::to_string(penType));
    RecordingDocument d(300, 200);
    ASSERT_TRUE(d.ok && d.Paper().SelectStrokeEngine(1));
    TPaper& paper = d.Paper();
    UseOlderPen(d.stroke, penType, 14, 0x2050C0u, 0.8f, 0);
    auto direct = [&](float y0) {
      ASSERT_TRUE(paper.BeginStrokeDirect(d.Flow(), d.stroke, true, 15.0f, y0, 0.8f));
      for (int32_t i = 1; i < 16; ++i) paper.StrokeTo(d.Flow(), d.stroke, true, 0, 15.0f + 18.0f * i, y0 + 6.0f * i, 0.8f);
      SRectWH rect{};
      ASSERT_TRUE(paper.EndStroke(d.Flow(), d.stroke, true, rect, 0));
    };
    direct(10.0f);
    ASSERT_TRUE(paper.NewMask(d.Flow(), 0, true, -1));
    ASSERT_TRUE(paper.SelectRect(d.Flow(), 0, true, kMaskReplace, TPoint{selected.left, selected.top},
                                 TPoint{selected.left + selected.width, selected.top + selected.height}));
    const CBlockVMTC& store = *paper.GetLayer(0)->Store();
    std::vector<uint32_t> before;
    for (int32_t y = 0; y < 200; ++y)
      for (int32_t x = 0; x < 300; ++x) before.push_back(store.GetPixel(x, y));
    direct(50.0f);
    int32_t outside = 0, inside = 0;
    for (int32_t y = 0; y < 200; ++y)
      for (int32_t x = 0; x < 300; ++x) {
        if (store.GetPixel(x, y) == before[static_cast<size_t>(y * 300 + x)]) continue;
        // The rectangle's corners both lie inside it.
        const bool in = x >= selected.left && x <= selected.left + selected.width && y >= selected.top &&
                        y <= selected.top + selected.height;
        ++(in ? inside : outside);
      }
    EXPECT_GT(inside, 0) << "the second stroke painted nothing";
    EXPECT_EQ(outside, 0) << "pixels changed outside the selection";
  }
}

}  // namespace
}  // namespace tf::test
