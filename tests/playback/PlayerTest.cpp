// The event player: a recorded, saved and loaded painting replays byte for byte, step by step and
// point by point; the checkpoint ring after playback; malformed packets; version boundaries;
// the row table; filter replay rows.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "events/EventFile.h"
#include "paint/Gradient.h"
#include "paper/EventFileIO.h"
#include "paper/PaperEventFile.h"
#include "paper/PaperTestSupport.h"
#include "playback/PlaybackTestSupport.h"
#include "support/SavedRecordingReplay.h"
#include "support/TempFolder.h"

namespace tf::test {
namespace {

// The canvas size most fixture tests record and replay on; tests that need another size pass their
// own.
constexpr int32_t kWidth = 96;
constexpr int32_t kHeight = 72;

// Each test gets its own temporary folder, reached through PathOf, and a PaperTestScope member
// whose warnings and debug output the tests read after a replay; as a member the scope lives as
// long as the test.
class PlayerTest : public TempFolderTest {
 protected:
  PlayerTest() : TempFolderTest("tf-player") {}
  PaperTestScope scope;

  // Records the painting into a, saves it as an event file; its path.
  std::string RecordAndSave(RecordingDocument& a, uint64_t seed, int32_t commands,
                            std::vector<StepCheck>* checks = nullptr) {
    // A document whose setup failed is reported here but still painted and saved, so the test goes
    // on and fails later where the documents differ.
    EXPECT_TRUE(a.ok);
    std::vector<StepCheck> made = RecordPainting(a, seed, commands);
    // The per-step checks are moved out only when the caller asks;
    // EveryStepMatchesTheRecordingAfterTheSameStep uses them to compare the replay after each
    // closed step.
    if (checks != nullptr) *checks = std::move(made);
    // The file name carries the seed, so the two paintings a test records (seed and seed + 1) get
    // separate files in the folder.
    const std::string path = PathOf("painting" + std::to_string(seed) + ".te4");
    CPaperEventFileDocument file(a.Paper());
    // The save's result is only expected, not asserted, and the path is returned either way.
    EXPECT_TRUE(SaveEventFile(path, file, false, -1, -1, true));
    return path;
  }
};

// Compares fingerprints as vectors of strings, so a failure prints the lines of the two documents
// that differ rather than one unequal checksum.
void ExpectSameDocument(TPaper& expected, TPaper& actual) {
  const std::vector<std::string> a = Fingerprint(expected);
  const std::vector<std::string> b = Fingerprint(actual);
  EXPECT_EQ(a, b);
}

// A snapshot of the checkpoint ring taken through its public counts; the defaulted equality
// compares the three counts and the slot values in order, so two rings match only when they hold
// the same steps in the same places.
struct RingState {
  int32_t back = 0, forward = 0, current = 0;
  std::vector<int32_t> slots;
  bool operator==(const RingState&) const = default;
};

RingState RingOf(const CEventMngr& m) {
  RingState r;
  r.back = m.ring().BackCount();
  r.forward = m.ring().ForwardCount();
  r.current = m.ring().Current();
  // Peeks every position from the oldest back slot to the newest forward one: with back 3 and
  // forward 1, i runs -2, -1, 0, 1, four peeks. A position Peek reports empty adds no slot, so
  // slots can be shorter than back + forward.
  for (int32_t i = 1 - r.back; i <= r.forward; ++i) {
    int32_t v = -1;
    if (m.ring().Peek(i, v)) r.slots.push_back(v);
  }
  return r;
}

TEST_F(PlayerTest, RecordedSavedLoadedPaintingReplaysByteForByte) {
  for (const bool pointByPoint : {false, true}) {
    SCOPED_TRACE(pointByPoint ? "point by point" : "whole strokes");
    RecordingDocument a(kWidth, kHeight);
    // The seed adds the bool, so the whole-stroke run records seed 0x9a1e7 and the point-by-point
    // run 0x9a1e8.
    const std::string path = RecordAndSave(a, 0x9a1e7 + pointByPoint, 40);
    HeadlessPlaybackWindow b;
    CPlayer player(b.Paper(), &b);
    ASSERT_EQ(player.startPlay(path), kStartPlayStarted);
    // appVersion is major * 100 + minor, so a recording made by this build reports 458, version
    // 4.58.
    EXPECT_EQ(player.appVersion(), 458);
    int32_t steps = 0;
    uint8_t r = kPlayStepPlayed;
    // The cap of 100000 calls only keeps a player that never ends from hanging the test; the loop
    // stops at the first result other than played.
    while (r == kPlayStepPlayed && steps < 100000) {
      player.setPointByPoint(pointByPoint);
      r = player.playStep();
      ++steps;
    }
    // After the last step the result is ended and the event manager stays in the finished state
    // until stopPlay hands the document back for recording.
    EXPECT_EQ(r, kPlayStepEnded);
    EXPECT_EQ(b.Paper().EventMngr()->state, kEventFinished);
    // Stopping with true must succeed and put the manager back to recording before the documents
    // are compared.
    ASSERT_TRUE(player.stopPlay(true));
    EXPECT_EQ(b.Paper().EventMngr()->state, kEventRecording);
    ExpectSameDocument(a.Paper(), b.Paper());
    // The played stream is the recorded one, and closes its steps where recording closed them.
    EXPECT_EQ(b.Paper().EventMngr()->committed(), a.Events().committed());
    // Step count and ring must match as well, so the replayed document carries the same undo
    // history as the recording.
    EXPECT_EQ(b.Paper().EventMngr()->stepCount(), a.Events().stepCount());
    EXPECT_EQ(RingOf(*b.Paper().EventMngr()), RingOf(a.Events()));
    // A replay that matches but warned still fails: the scope collects warnings for the whole test
    // and must hold none.
    EXPECT_TRUE(scope.warnings.Texts().empty());
  }
}

TEST_F(PlayerTest, EveryStepMatchesTheRecordingAfterTheSameStep) {
  for (const bool pointByPoint : {false, true}) {
    SCOPED_TRACE(pointByPoint ? "point by point" : "whole strokes");
    RecordingDocument a(kWidth, kHeight);
    std::vector<StepCheck> checks;
    const std::string path = RecordAndSave(a, 0x51e9 + pointByPoint, 30, &checks);
    std::map<int32_t, StepCheck> bySteps;
    // The document right after each step closed (a command that records no step of its own, as
    // choosing the active layer, reaches the stream with the next step's state records).
    for (const StepCheck& c : checks) bySteps.emplace(c.steps, c);

    HeadlessPlaybackWindow b;
    CPlayer player(b.Paper(), &b);
    ASSERT_EQ(player.startPlay(path), kStartPlayStarted);
    player.setPointByPoint(pointByPoint);
    CEventMngr& m = *b.Paper().EventMngr();
    int32_t compared = 0, pointSteps = 0;
    uint8_t r = kPlayStepPlayed;
    while (r == kPlayStepPlayed) {
      r = player.playStep();
      // While a stroke played point by point is open, the document is mid-stroke and has no
      // recorded check to compare with, so those calls are only counted.
      if (m.runFlags & kRunStrokeOpen) {
        ++pointSteps;
        continue;  // inside a stroke played point by point
      }
      // Checks are keyed by the number of closed steps; a step count the recording has no check
      // for, and the final call that returns ended, are passed over.
      auto it = bySteps.find(m.playStepCount);
      if (it == bySteps.end() || r != kPlayStepPlayed) continue;
      // Stops at the first step whose fingerprint checksum differs, naming the step count and the
      // command recorded there.
      ASSERT_EQ(FingerprintChecksum(b.Paper()), it->second.checksum)
          << "after step " << m.playStepCount << " (" << it->second.name << ")";
      ++compared;
    }
    EXPECT_EQ(r, kPlayStepEnded);
    // Thirty commands give fewer compared steps than commands, since some close no step of their
    // own, but at least 20 must be compared so the test cannot pass on almost nothing.
    EXPECT_GE(compared, 20);
    if (pointByPoint) {
      // More than 100 calls inside open strokes show that point-by-point mode really paused within
      // strokes instead of playing them whole.
      EXPECT_GT(pointSteps, 100);
    }
  }
}

TEST_F(PlayerTest, StoppedPlaybackKeepsThePlayedStepsForUndo) {
  RecordingDocument a(kWidth, kHeight);
  const std::string path = RecordAndSave(a, 0xab1e, 16);
  HeadlessPlaybackWindow b;
  // The window gets its own stroke and renderer before play, so the test can see stopPlay hand
  // them back after the player swapped in its own.
  TStroke ownStroke{2};
  CPenRender ownRenderer{&ownStroke};
  b.stroke = &ownStroke;
  b.penRender = &ownRenderer;
  TPaper& paper = b.Paper();
  CPlayer player(paper, &b);
  ASSERT_EQ(player.startPlay(path), kStartPlayStarted);
  // Seven steps of a 16-command painting stop playback partway, with stream bytes past the read
  // position still unplayed.
  for (int i = 0; i < 7; ++i) ASSERT_EQ(player.playStep(), kPlayStepPlayed);
  CEventMngr& m = *paper.EventMngr();
  // The played step count and the read position are taken before stopping: stopPlay(false) keeps
  // what was played, so the step count becomes played and the committed stream ends at the byte
  // the player had reached.
  const int32_t played = m.playStepCount;
  const int32_t readPos = m.readPos;
  const std::vector<std::string> atStop = Fingerprint(paper);
  ASSERT_TRUE(player.stopPlay(false));
  EXPECT_EQ(m.state, kEventRecording);
  EXPECT_EQ(m.stepCount(), played);
  EXPECT_EQ(m.committed(), readPos);
  EXPECT_EQ(b.stroke, &ownStroke);  // the window has its own stroke back
  EXPECT_FALSE(b.IsLockedForPlayback());
  // The played steps sit in the ring where recording put them.
  RingState recorded = RingOf(a.Events());
  RingState replayed = RingOf(m);
  // Having played only a prefix, the replay can hold no more back steps than the recording.
  ASSERT_LE(replayed.back, recorded.back);
  // The slots from the oldest step: the replayed ring holds the first played steps of the
  // recorded one.
  for (size_t i = 0; i < static_cast<size_t>(replayed.back) && i < replayed.slots.size(); ++i)
    EXPECT_EQ(replayed.slots[i], recorded.slots[i]) << i;

  // A new command after the played prefix, undone and redone.
  m.stroke = &a.source;
  // A command recorded after the played prefix must append exactly one step after the kept ones.
  ASSERT_TRUE(paper.SetPaperColor(0x123456, true));
  EXPECT_EQ(m.stepCount(), played + 1);
  SRectWH rect{};
  // Undo takes the new step away: committed returns to readPos and the document to its fingerprint
  // at the stop.
  ASSERT_TRUE(paper.Undo(&b.Flow(), paper.GetActiveLayerIndex(), rect));
  EXPECT_EQ(m.stepCount(), played);
  EXPECT_EQ(m.committed(), readPos);
  EXPECT_EQ(Fingerprint(paper), atStop);
  // Redo must bring back both the step and the paper colour 0x123456.
  ASSERT_TRUE(paper.Redo(&b.Flow(), paper.GetActiveLayerIndex(), rect));
  EXPECT_EQ(m.stepCount(), played + 1);
  EXPECT_EQ(paper.paperColor, 0x123456u);
  // The played prefix is intact.
  std::vector<uint8_t> recordedBytes(static_cast<size_t>(readPos)), playedBytes(static_cast<size_t>(readPos));
  // The first readPos bytes of both streams are compared, so neither the new command nor its undo
  // and redo rewrote the played prefix.
  a.Events().readSpan(0, recordedBytes.data(), static_cast<uint32_t>(readPos));
  m.readSpan(0, playedBytes.data(), static_cast<uint32_t>(readPos));
  EXPECT_EQ(playedBytes, recordedBytes);
}

// A click of the older engines without a point, between a command and its undo: the undo once
// took back the command but the click's step, so the replay kept the command.
TEST_F(PlayerTest, OlderEngineClickThenUndoReplaysToTheRecordedDocument) {
  RecordingDocument a(kWidth, kHeight);
  ASSERT_TRUE(a.ok);
  TPaper& paper = a.Paper();
  // Engine 1 is an older engine; VersionBoundaries expects BeginsStrokeDirect(1, v) at every
  // version it lists.
  ASSERT_TRUE(paper.SelectStrokeEngine(1));
  a.stroke.SetPenType(0);
  a.stroke.SetWidth(4);
  // Setting layer 0's opacity to 100 is the command the undo below must take back; the layer reads
  // 255 once it is undone.
  ASSERT_TRUE(paper.SetLayerOpacity(0, 100, true));
  // Begin and end with no point between them, the click this test is about.
  ASSERT_TRUE(paper.BeginStroke(a.Flow(), a.stroke, true, 12, 12, 1));
  SRectWH rect{};
  ASSERT_TRUE(paper.EndStroke(a.Flow(), a.stroke, true, rect, 0));
  // After the undo the opacity reads 255 again, so the opacity command is what was taken back, not
  // only the click.
  ASSERT_TRUE(paper.Undo(a.Flow(), 0, rect));
  EXPECT_EQ(paper.GetLayer(0)->opacity, 255);
  // A command after the undo, so the replay must also play past the undone part of the stream.
  ASSERT_TRUE(paper.SetPaperColor(0x336699, true));
  HeadlessPlaybackWindow b;
  // The helper gets the document, a file path in the folder and the replay window; the replayed
  // layer must keep opacity 255 as well.
  ASSERT_TRUE(PlaySavedRecording(paper, PathOf("click.te4"), b));
  EXPECT_EQ(b.Paper().GetLayer(0)->opacity, 255);
  ExpectSameDocument(paper, b.Paper());
  EXPECT_TRUE(scope.warnings.Texts().empty());
}

// A fill of the older ellipse recorded code 3, which a recording of this version plays as the
// newer ellipse: the replay painted another ellipse. Its step states the version that still drew
// the older one, and the strokes and fills after it play as this version's. A stored recording of
// this version whose code 3 states no older version still plays the newer ellipse.
TEST_F(PlayerTest, OlderFillEllipseReplaysAsTheOlderEllipse) {
  // With older set, the first ellipse passes false as its last argument and is drawn as the older
  // ellipse; the second is always drawn with true, so the newer document draws both the newer way.
  auto paint = [](RecordingDocument& d, bool older) {
    d.stroke.SetColor(0x3366CC);
    return d.Paper().FillEllipse(d.Flow(), 0, true, TPoint{-5, 2}, SPointF{41.5f, 30.25f}, !older) &&
           d.Paper().FillEllipse(d.Flow(), 0, true, TPoint{50, 40}, SPointF{90.0f, 71.0f}, true);
  };
  // Loads raw bytes, starts from them and plays to the end; readPos equal to the byte count shows
  // every byte, the last packet included, was consumed.
  auto replay = [](const std::vector<uint8_t>& bytes, HeadlessPlaybackWindow& b) {
    ASSERT_TRUE(LoadStreamBytes(b.Paper(), bytes));
    CPlayer player(b.Paper(), &b);
    ASSERT_EQ(player.startLoaded(), kStartPlayStarted);
    PlayToEnd(player);
    ASSERT_EQ(static_cast<size_t>(b.Paper().EventMngr()->readPos), bytes.size());
  };
  RecordingDocument older(kWidth, kHeight), newer(kWidth, kHeight);
  ASSERT_TRUE(older.ok && newer.ok);
  ASSERT_TRUE(paint(older, true));
  ASSERT_TRUE(paint(newer, false));
  // Only a painting where the two ellipse forms give different pixels can show which form the
  // replay drew.
  ASSERT_NE(Fingerprint(older.Paper()), Fingerprint(newer.Paper())) << "the two ellipses should differ here";
  SceneRng rng(0x31);
  // A stroke after the older fill checks that the older version stated by the fill's step does not
  // carry over to the strokes after it.
  ASSERT_GT(RecordStroke(older, rng, 12), 0);
  HeadlessPlaybackWindow b;
  replay(RecordedBytes(older.Events()), b);
  ExpectSameDocument(older.Paper(), b.Paper());

  // The newer fill's recording with its code put back to 3: still the newer ellipse.
  std::vector<uint8_t> bytes = RecordedBytes(newer.Events());
  int32_t changed = 0;
  // Every fill packet of code 6 is counted, but only the first, while changed is still 0, has its
  // byte at pos + 1, the code, set to 3; the second keeps 6.
  newer.Events().walkPackets(0, newer.Events().committed(), [&](const SPacketFrame& f) {
    if (f.header.cls == kPcFill && f.header.code == 6 && changed++ == 0) bytes[f.pos + 1] = 3;
    return true;
  });
  // Two code-6 packets must be found, one per FillEllipse call, or the rewrite missed the packet
  // it meant to change.
  ASSERT_EQ(changed, 2);
  HeadlessPlaybackWindow c;
  replay(bytes, c);
  // The rewritten stream states no older version, so it must still replay to the newer document.
  ExpectSameDocument(newer.Paper(), c.Paper());
  EXPECT_TRUE(scope.warnings.Texts().empty());
}

// Fills take their colour from the stroke state recorded before them (the layer fill also from
// its own packet): the replay paints the colour the fills painted, red and blue where they were.
TEST_F(PlayerTest, RecordedFillsReplayInTheStrokeColour) {
  // On a 40 by 30 canvas the layer fill covers everything, the red rectangle spans (2,3) to (9,9)
  // and the blue ellipse is drawn in the box (14,4) to (36,24).
  RecordingDocument a(40, 30);
  ASSERT_TRUE(a.ok);
  TPaper& paper = a.Paper();
  const int32_t layer = paper.GetActiveLayerIndex();
  a.stroke.SetColor(0x2040C0u);
  // The layer fill also gets its colour in its own packet, the case the comment above singles out.
  ASSERT_TRUE(paper.FillLayer(a.Flow(), layer, true, true, a.stroke.GetColor()));
  a.stroke.SetColor(0xF30848u);
  ASSERT_TRUE(paper.FillRect(a.Flow(), layer, true, true, TPoint{2, 3}, SPointF{9, 9}));
  a.stroke.SetColor(0x0000FFu);
  ASSERT_TRUE(paper.FillEllipse(a.Flow(), layer, true, TPoint{14, 4}, SPointF{36, 24}, true));
  const std::string path = PathOf("fills.te4");
  CPaperEventFileDocument file(paper);
  ASSERT_TRUE(SaveEventFile(path, file, false, -1, -1, true));

  HeadlessPlaybackWindow b;
  CPlayer player(b.Paper(), &b);
  ASSERT_EQ(player.startPlay(path), kStartPlayStarted);
  EXPECT_EQ(PlayToEnd(player), kPlayStepEnded);
  ExpectSameDocument(paper, b.Paper());
  const CLayerData* played = b.Paper().GetLayer(b.Paper().GetActiveLayerIndex());
  ASSERT_NE(played, nullptr);
  // Each probe lies in one area only: (1,28) is outside both shapes and keeps the layer fill,
  // (5,5) is inside the rectangle, and (25,14) is the ellipse box's centre, ((14+36)/2, (4+24)/2).
  // Each colour reads back with alpha FF.
  EXPECT_EQ(played->Store()->GetPixel(1, 28), 0xFF2040C0u);
  EXPECT_EQ(played->Store()->GetPixel(5, 5), 0xFFF30848u);
  EXPECT_EQ(played->Store()->GetPixel(25, 14), 0xFF0000FFu);
}

// A kept recording and the checksum of its replay: a change that alters what old recordings
// paint fails here. Set TF_WRITE_PLAYBACK_FIXTURE=1 to write the recording again (only when
// the recorder's output is meant to change).
TEST_F(PlayerTest, KeptRecordingReplaysToItsChecksum) {
  // The recording is a file kept with the test data, not made on each run, so it pins what the
  // recorder wrote when it was saved.
  const std::string path = std::string(TF_TEST_DATA_DIR) + "/player_painting.te4";
  // The stroke opacities are trunc(x * 1000) of the exact product since the setters multiply in
  // double (the single-precision product had rounded some up by one thousandth).
  constexpr uint64_t kKeptChecksum = 0x66633fcdf8c954e9ull;
  // With the variable set, the file is recorded again on a 64 by 48 canvas and the new painting's
  // checksum printed; that number must then go into kKeptChecksum, since the replay below still
  // checks against the constant.
  if (std::getenv("TF_WRITE_PLAYBACK_FIXTURE") != nullptr) {
    RecordingDocument a(64, 48);
    SceneRng rng(0x7e4);
    // Twelve strokes cycle through the scene pens with seeded colours and a point count from
    // rng.Range(5, 40); after strokes 3, 7 and 11 (i % 4 == 3) the paper colour changes too.
    for (int i = 0; i < 12; ++i) {
      const auto& pens = ScenePens();
      SetScenePen(a, pens[static_cast<size_t>(i) % pens.size()], rng.Next(), rng);
      RecordStroke(a, rng, rng.Range(5, 40));
      if (i % 4 == 3) a.Paper().SetPaperColor(rng.Next() & 0xFFFFFF, true);
    }
    CPaperEventFileDocument file(a.Paper());
    ASSERT_TRUE(SaveEventFile(path, file, false, -1, -1, true));
    std::printf("kept recording checksum %016llx\n",
                static_cast<unsigned long long>(FingerprintChecksum(a.Paper())));
  }
  HeadlessPlaybackWindow b;
  CPlayer player(b.Paper(), &b);
  ASSERT_EQ(player.startPlay(path), kStartPlayStarted);
  EXPECT_EQ(PlayToEnd(player), kPlayStepEnded);
  const uint64_t checksum = FingerprintChecksum(b.Paper());
  // On a mismatch the new checksum is printed in hex with the whole fingerprint, so the differing
  // document can be inspected.
  EXPECT_EQ(checksum, kKeptChecksum) << std::hex << checksum << "\n"
                                     << ::testing::PrintToString(Fingerprint(b.Paper()));
}

// ---- starting, stepping and stopping

TEST_F(PlayerTest, StartRefusesStreamsThatCannotPlay) {
  HeadlessPlaybackWindow b;
  CPlayer player(b.Paper(), &b);
  // A path that does not exist is refused as a file error before any packet is read.
  EXPECT_EQ(player.startPlay(PathOf("missing.te4")), kStartPlayFileError);

  // A first command that is not a new document.
  StreamBuilder s;
  // The application-state record states version 4.58, but no new-document packet follows, so the
  // start is refused and the paper gets no layer.
  SAppStateRecord app{};
  app.major = 4;
  app.minor = 58;
  s.Record(kPcState, kStAppState, app);
  SPaperColorPacket colour{};
  s.Record(kPcPaper, 1, colour);
  ASSERT_TRUE(LoadStreamBytes(b.Paper(), s.bytes));
  EXPECT_EQ(player.startLoaded(), kStartPlayError);
  EXPECT_EQ(b.Paper().GetLayerCount(), 0);

  // An unknown packet: the whole-stream check names it.
  HeadlessPlaybackWindow c;
  // This window is not quiet, and the unknown packet must leave exactly two warnings: the one
  // locating the packet and the general bad-packet text.
  c.quiet = false;
  CPlayer other(c.Paper(), &c);
  StreamBuilder t;
  // Start writes the new document, then a packet of class 13, code 33 with four zero bytes; the
  // warning prints them in hex, 0xd and 0x21, with the packet's stream offset 0x2e.
  t.Start(20, 20).Add(13, 33, "\0\0\0\0", 4);
  ASSERT_TRUE(LoadStreamBytes(c.Paper(), t.bytes));
  EXPECT_EQ(other.startLoaded(), kStartPlayPacketError);
  ASSERT_EQ(scope.warnings.Texts().size(), 2u);
  EXPECT_EQ(scope.warnings.Texts()[0], "unknown packet at 0x2e(0xd,0x21)\rlast code at 0x2c(0x2,0x8)");
  EXPECT_EQ(scope.warnings.Texts()[1], kBadPacketText);
}

TEST_F(PlayerTest, ProtectedStreams) {
  StreamBuilder s;
  s.Start(16, 16);
  SFlagWordRecord flags{};
  flags.flags = kFlagProtected;
  // The protected bit sits in a flag-word state record, followed directly by the end marker.
  s.Record(kPcState, kStFlagWord, flags).Add(kPcPaper, kPaperEndMarker);
  // The same bytes are started twice: a window in render mode refuses the protected stream, an
  // ordinary one plays it and marks the document protected.
  for (const bool render : {false, true}) {
    HeadlessPlaybackWindow b;
    b.renderMode = render;
    CPlayer player(b.Paper(), &b);
    ASSERT_TRUE(LoadStreamBytes(b.Paper(), s.bytes));
    bool isProtected = false;
    // Query mode reports the bit through the out pointer before either window starts.
    ASSERT_TRUE(player.setProtected(FlagWalkMode::kQuery, &isProtected));
    EXPECT_TRUE(isProtected);
    if (render) {
      EXPECT_EQ(player.startLoaded(), kStartPlayProtected);
      continue;
    }
    ASSERT_EQ(player.startLoaded(), kStartPlayStarted);
    EXPECT_EQ(b.Paper().protectedDocument, 1);
    EXPECT_EQ(PlayToEnd(player), kPlayStepEnded);
    // The walk clears the bit in place.
    ASSERT_TRUE(player.setProtected(FlagWalkMode::kClear, nullptr));
    ASSERT_TRUE(player.setProtected(FlagWalkMode::kQuery, &isProtected));
    EXPECT_FALSE(isProtected);
  }
}

TEST_F(PlayerTest, PausedStepsDoNothingAndAStreamWithoutEndMarkerEndsInError) {
  StreamBuilder s;
  s.Start(16, 16);
  SPaperColorPacket colour{};
  colour.color = 0x102030;
  // One paper-colour packet and no end marker: the first unpaused step plays it and the next runs
  // out of stream.
  s.Record(kPcPaper, 1, colour);
  HeadlessPlaybackWindow b;
  CPlayer player(b.Paper(), &b);
  ASSERT_TRUE(LoadStreamBytes(b.Paper(), s.bytes));
  ASSERT_EQ(player.startLoaded(), kStartPlayStarted);
  // A paused player returns paused without playing anything, so the paper keeps its default white
  // 0xFFFFFF.
  player.setPaused(true);
  EXPECT_TRUE(player.isPaused());
  EXPECT_EQ(player.playStep(), kPlayStepPaused);
  EXPECT_EQ(b.Paper().paperColor, 0xFFFFFFu);
  player.setPaused(false);
  EXPECT_EQ(player.playStep(), kPlayStepPlayed);
  EXPECT_EQ(b.Paper().paperColor, 0x102030u);
  // The stream ends without its end marker, so the step after the last packet fails instead of
  // ending.
  EXPECT_EQ(player.playStep(), kPlayStepError);
}

// Stream pieces for stroke tests: a document with one stroke's pen state, then packets.
StreamBuilder StrokeStream() {
  StreamBuilder s;
  s.Start(64, 48);
  SPenColorRecord pen{};
  pen.rgb[0] = 0x20;
  pen.opacity = 1.0f;
  s.Record(kPcState, kStPenColor, pen);
  SNibShapeRecord nib{};
  nib.nib0 = 600;
  nib.nib1 = 1000;
  nib.nib3 = 1000;
  s.Record(kPcState, kStNibShape, nib);
  SStrokeDynamicsRecord dyn{};
  dyn.opacity1000 = 1000;
  dyn.gamma100 = 100;
  dyn.spacing1000 = 150;
  // Record returns the builder, so the stream with its three state records is returned for each
  // test to extend with stroke packets.
  return s.Record(kPcState, kStStrokeDynamics, dyn);
}

// Points lie 3 pixels apart on the row y = 20 at full pressure, from x0 on: Points(16, 5) spans x
// 5 to 50, and Points(3, 53) continues at 53, 56 and 59.
std::vector<uint8_t> Points(int32_t count, float x0) {
  std::vector<uint8_t> bytes;
  for (int32_t i = 0; i < count; ++i) {
    SPenPoint p{};
    p.x = x0 + 3.0f * static_cast<float>(i);
    p.y = 20.0f;
    p.pressure = 1.0f;
    // Resized and copied: GCC 12 warns falsely of an overflow on a vector's insert here.
    const size_t at = bytes.size();
    bytes.resize(at + sizeof p);
    std::memcpy(bytes.data() + at, &p, sizeof p);
  }
  return bytes;
}

TEST_F(PlayerTest, StrokeStepping) {
  SStrokeStartPacket start{};
  start.layer = 0;
  start.mask = -1;
  // Each case lists every playStep result up to the first that is not played, and the number of
  // steps the player has closed once it stops.
  struct Case {
    const char* name;
    bool pointByPoint;
    std::function<void(StreamBuilder&)> strokes;
    std::vector<uint8_t> results;  // playStep results after the first step
    int32_t stepsPlayed;           // the player's closed steps at the end
  };
  const std::vector<Case> cases = {
      {"a whole stroke is one step",
       false,
       [&](StreamBuilder& s) {
         // Sixteen points in a more packet and three in the last: one whole-stroke call plays all
         // 19, and the next call ends.
         s.Record(kPcStrokeStart4, 0, start)
             .Bytes(kPcPointsMore, 16, Points(16, 5))
             .Bytes(kPcPointsLast, 3, Points(3, 53));
       },
       {kPlayStepPlayed, kPlayStepEnded},
       3},
      {"point by point: one point a step",
       true,
       [&](StreamBuilder& s) { s.Record(kPcStrokeStart4, 0, start).Bytes(kPcPointsLast, 4, Points(4, 5)); },
       {kPlayStepPlayed, kPlayStepPlayed, kPlayStepPlayed, kPlayStepPlayed, kPlayStepEnded},
       3},
      {"point by point: a last packet of one point ends the stroke in the same call",
       true,
       [&](StreamBuilder& s) {
         // Two points in a more packet, then a last packet of one point: three played calls,
         // because the single last point and the stroke's end come in one call.
         s.Record(kPcStrokeStart4, 0, start)
             .Bytes(kPcPointsMore, 2, Points(2, 5))
             .Bytes(kPcPointsLast, 1, Points(1, 30));
       },
       {kPlayStepPlayed, kPlayStepPlayed, kPlayStepPlayed, kPlayStepEnded},
       3},
      {"points without a start open a stroke on the active layer",
       false,
       [&](StreamBuilder& s) { s.Bytes(kPcPointsLast, 5, Points(5, 5)); },
       {kPlayStepPlayed, kPlayStepEnded},
       3},
      {"a stroke followed by a command is finished and closed first",
       false,
       [&](StreamBuilder& s) {
         // This stroke has no last packet; the paper colour that follows must finish and close it
         // first, which gives 4 closed steps where the other cases have 3.
         SPaperColorPacket colour{};
         colour.color = 0x00AA00;
         s.Record(kPcStrokeStart4, 0, start).Bytes(kPcPointsMore, 4, Points(4, 5)).Record(kPcPaper, 1, colour);
       },
       {kPlayStepPlayed, kPlayStepEnded},
       4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StreamBuilder s = StrokeStream();
    c.strokes(s);
    s.Add(kPcPaper, kPaperEndMarker);
    HeadlessPlaybackWindow b;
    CPlayer player(b.Paper(), &b);
    ASSERT_TRUE(LoadStreamBytes(b.Paper(), s.bytes));
    ASSERT_EQ(player.startLoaded(), kStartPlayStarted);
    // The checksum before stepping is compared at the end, so each case must show the stroke
    // painted.
    const uint64_t before = FingerprintChecksum(b.Paper());
    std::vector<uint8_t> results;
    uint8_t r = kPlayStepPlayed;
    // The cap of 50 calls only keeps a broken player from looping; the longest case ends after
    // five.
    while (r == kPlayStepPlayed && results.size() < 50) {
      player.setPointByPoint(c.pointByPoint);
      r = player.playStep();
      results.push_back(r);
    }
    EXPECT_EQ(results, c.results);
    EXPECT_EQ(b.Paper().EventMngr()->playStepCount, c.stepsPlayed);
    EXPECT_NE(FingerprintChecksum(b.Paper()), before);  // the stroke painted
    // No stroke may be left open at the end, including the stroke that had no last packet.
    EXPECT_FALSE(b.Paper().EventMngr()->runFlags & kRunStrokeOpen);
  }
}

TEST_F(PlayerTest, CompleteStrokeFinishesAnOpenStrokeAtOnce) {
  SStrokeStartPacket start{};
  StreamBuilder s = StrokeStream();
  s.Record(kPcStrokeStart4, 0, start)
      .Bytes(kPcPointsMore, 8, Points(8, 5))
      .Bytes(kPcPointsLast, 8, Points(8, 30));
  s.Add(kPcPaper, kPaperEndMarker);
  HeadlessPlaybackWindow b;
  CPlayer player(b.Paper(), &b);
  ASSERT_TRUE(LoadStreamBytes(b.Paper(), s.bytes));
  ASSERT_EQ(player.startLoaded(), kStartPlayStarted);
  player.setPointByPoint(true);
  // The first point-by-point step opens the stroke; completeStroke then plays the remaining points
  // at once and closes it, leaving the closed count at 2 with the end marker still to play.
  ASSERT_EQ(player.playStep(), kPlayStepPlayed);
  ASSERT_TRUE(b.Paper().EventMngr()->runFlags & kRunStrokeOpen);
  EXPECT_EQ(player.completeStroke(), kPlayStepPlayed);
  EXPECT_FALSE(b.Paper().EventMngr()->runFlags & kRunStrokeOpen);
  EXPECT_EQ(b.Paper().EventMngr()->playStepCount, 2);
  // Playing the end marker brings the closed count to 3.
  EXPECT_EQ(player.playStep(), kPlayStepEnded);
  EXPECT_EQ(b.Paper().EventMngr()->playStepCount, 3);
}

// ---- malformed packets: each fails its step (3) and leaves the document as it was

std::vector<uint8_t> ImagePacket(int32_t w, int32_t h, int32_t pixelBytes, int32_t length, uint8_t attributes,
                                 int16_t nameLength, size_t trailing) {
  // The header always states 32 bits per pixel and takes the sizes as given, so a case can make
  // them disagree on purpose.
  SImagePacketHeader header{};
  header.width = w;
  header.height = h;
  header.bitsPerPixel = 32;
  header.hasAttributes = attributes;
  header.length = length;
  header.nameLength = nameLength;
  header.pixelBytes = pixelBytes;
  // The packet is the header followed by the trailing bytes, each 0x7F.
  std::vector<uint8_t> bytes(sizeof header + trailing, 0x7F);
  std::memcpy(bytes.data(), &header, sizeof header);
  return bytes;
}

TEST_F(PlayerTest, MalformedPacketsFailTheirStepAndChangeNothing) {
  // Cases marked startFails are refused by the whole-stream check in startLoaded; the others start
  // and fail only at their own step.
  struct Case {
    const char* name;
    std::function<void(StreamBuilder&)> bad;
    bool startFails;
  };
  const std::vector<Case> cases = {
      {"points above 16", [](StreamBuilder& s) { s.Bytes(kPcPointsLast, 17, Points(17, 5)); }, false},
      {"texture whose pixel count is not its size",
       [](StreamBuilder& s) { s.Bytes(kPcState, kStFloorTexture, ImagePacket(4, 4, 60, 64, 0, 0, 64)); }, false},
      {"texture of zero width",
       [](StreamBuilder& s) { s.Bytes(kPcState, kStWallTexture, ImagePacket(0, 4, 0, 0, 0, 0, 0)); }, false},
      {"texture side beyond the store",
       [](StreamBuilder& s) { s.Bytes(kPcState, kStFloorTexture, ImagePacket(70000, 1, 280000, 16, 0, 0, 16)); },
       false},
      {"texture whose parts pass its length",
       [](StreamBuilder& s) { s.Bytes(kPcState, kStFloorTexture, ImagePacket(2, 2, 16, 16, 1, 0, 16)); }, false},
      {"texture with a name past its length",
       [](StreamBuilder& s) { s.Bytes(kPcState, kStFloorTexture, ImagePacket(2, 2, 16, 20, 0, 6, 20)); }, false},
      {"texture of 24 bits",
       [](StreamBuilder& s) {
         std::vector<uint8_t> p = ImagePacket(2, 2, 16, 16, 0, 0, 16);
         // Byte 10 of the header is overwritten with 24 for the 24-bit case; otherwise the packet
         // matches a 2 by 2 texture of 16 pixel bytes.
         p[10] = 24;
         s.Bytes(kPcState, kStFloorTexture, p);
       },
       false},
      {"application state of another extension version",
       [](StreamBuilder& s) {
         // The application state names extension-flags version 1; the step that plays it must
         // fail.
         SAppStateRecord app{};
         app.major = 4;
         app.extFlagsVersion = 1;
         s.Record(kPcState, kStAppState, app).Record(kPcPaper, 1, SPaperColorPacket{});
       },
       false},
      {"gradient colours of no slot",
       [](StreamBuilder& s) { s.Record(kPcState, kStGradColors, SGradOptionsRecord{}); }, false},
      {"colour range whose count is not its length",
       [](StreamBuilder& s) {
         // Four bytes of lead and 28 of body: byte 0 states the length 28 and byte 4 the range
         // count.
         std::vector<uint8_t> p(4 + 28, 0);
         p[0] = 28;
         p[4] = 2;  // two ranges claimed, one present
         s.Bytes(kPcState, kStColorRange, p);
       },
       false},
      {"a second new document", [](StreamBuilder& s) { s.Start(30, 30); }, false},
      {"a filter that cannot be replayed (the older clouds/rock with a tile of no width)",
       [](StreamBuilder& s) {
         // Only contrast and tile height are set; every other value, the tile width the case names
         // among them, stays zero.
         SLayerValue6Packet p{};
         p.p[3] = 20;  // contrast
         p.p[5] = 8;   // tile height
         s.Record(kPcFilter6, 38, p);
       },
       false},
      {"a lighting block of 4 data bytes",
       [](StreamBuilder& s) {
         // The block header states 4 data bytes, and those 4 bytes are appended by hand after it.
         SFilterBlock block{};
         block.dataLength = 4;
         s.Record(kPcFilterBlock, 39, block);
         s.bytes.insert(s.bytes.end(), {1, 2, 3, 4});
       },
       false},
      {"information of a negative length",
       [](StreamBuilder& s) {
         // A negative length in the information header is caught before play starts.
         SInfoHeader info{};
         info.n = -4;
         s.Record(kPcInfo, 3, info);
       },
       true},
      {"unknown code", [](StreamBuilder& s) { s.Add(kPcPaper, 77); }, true},
      {"unknown class", [](StreamBuilder& s) { s.Add(3, 0); }, true},
      {"a packet cut short", [](StreamBuilder& s) { s.Add(kPcPointsLast, 2, "\0\0\0\0", 4); }, true},
  };
  // Every case starts from the same valid prefix: the stroke state records and a paper colour of
  // 0x405060.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StreamBuilder s = StrokeStream();
    SPaperColorPacket colour{};
    colour.color = 0x405060;
    s.Record(kPcPaper, 1, colour);
    c.bad(s);
    s.Add(kPcPaper, kPaperEndMarker);
    HeadlessPlaybackWindow b;
    CPlayer player(b.Paper(), &b);
    player.AddFilterRows({});
    ASSERT_TRUE(LoadStreamBytes(b.Paper(), s.bytes));
    if (c.startFails) {
      EXPECT_EQ(player.startLoaded(), kStartPlayPacketError);
      continue;
    }
    ASSERT_EQ(player.startLoaded(), kStartPlayStarted);
    ASSERT_EQ(player.playStep(), kPlayStepPlayed);  // the state and the paper colour
    const std::vector<std::string> before = Fingerprint(b.Paper());
    // The bad packet's step fails, and the fingerprint taken before it must be unchanged, so a
    // rejected packet leaves nothing half applied.
    EXPECT_EQ(player.playStep(), kPlayStepError);
    EXPECT_EQ(Fingerprint(b.Paper()), before);
  }
}

TEST_F(PlayerTest, APairWithoutARowFailsAndIsNamed) {
  StreamBuilder s;
  // Event 9 (an older sharpen) without its row.
  s.Start(16, 16).Record(kPcFilter0, 9, SLayerValuePacket{}).Add(kPcPaper, kPaperEndMarker);
  HeadlessPlaybackWindow b;
  CPlayer player(b.Paper(), &b);
  std::vector<SFilterReplayRow> rows;
  // The rows are the full replay table without the one for class kPcFilter0, id 9, and the
  // player's rows are cleared before this list is added.
  for (const SFilterReplayRow& row : FilterReplayRows())
    if (!(row.cls == kPcFilter0 && row.id == 9)) rows.push_back(row);
  player.ClearFilterRows();
  player.AddFilterRows(rows);
  ASSERT_TRUE(LoadStreamBytes(b.Paper(), s.bytes));
  ASSERT_EQ(player.startLoaded(), kStartPlayStarted);
  // The packet passes the start check, but its step fails, and the debug output names the pair as
  // (32, 9), the class of kPcFilter0 in decimal and the event id.
  EXPECT_EQ(player.playStep(), kPlayStepError);
  EXPECT_TRUE(scope.DebugSaid("no replay routine for the filter packet (32, 9)"));
}

// ---- filter replay rows

struct FakeFilterLog {
  // Each field holds what the last call passed; calls counts how many times FakeFilter ran.
  int32_t calls = 0;
  int32_t alphaProtect = -1;
  int32_t params[6] = {};
  int32_t layer = -1;
  std::vector<uint8_t> data;
  bool hadGradient = false;
};
// FakeFilter is a plain function stored in the row table and cannot capture a log, so it writes
// through this pointer, which must point at a live log whenever one of its rows can run.
FakeFilterLog* gFilterLog = nullptr;

// Copies every field of the call into the log, then paints the layer so the step changes the
// document.
bool FakeFilter(const SFilterReplayCall& call) {
  ++gFilterLog->calls;
  gFilterLog->alphaProtect = call.alphaProtect;
  std::memcpy(gFilterLog->params, call.params, sizeof gFilterLog->params);
  gFilterLog->layer = call.layer;
  gFilterLog->data.assign(call.data.begin(), call.data.end());
  gFilterLog->hadGradient = call.gradient != nullptr;
  // The replay paints like a filter would: the whole layer in one colour.
  CLayerData* layer = call.paper.GetLayer(call.layer);
  SRectWH area{0, 0, 4, 4};
  layer->Store()->FillRect(area, 0xFF112233u);
  return true;
}

TEST_F(PlayerTest, FilterPacketsGoToTheirReplayRowsWithTheAlphaProtectRuleByVersion) {
  // Two plain layer filters, a four-value filter and a block filter with data, one row per pair
  // the cases play.
  constexpr SFilterReplayRow kRows[] = {
      {kPcFilter0, 0, FakeFilter, "blur"},
      {kPcFilter0, 20, FakeFilter, "grayscale"},
      {kPcFilter4, 62, FakeFilter, "brightness and contrast"},
      {kPcFilterBlock, 39, FakeFilter, "lighting"},
  };
  struct Case {
    uint16_t minor;
    uint8_t cls, id;
    int32_t expectedProtect;
  };
  // Versions 4.6 (206) and 4.7 (207): every filter takes the flag above 206 only.
  const Case cases[] = {{6, kPcFilter0, 0, 0},
                        {7, kPcFilter0, 0, 1},
                        {6, kPcFilter0, 20, 0},
                        {7, kPcFilter0, 20, 1},
                        {58, kPcFilter4, 62, 1},
                        {58, kPcFilterBlock, 39, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.minor) + " " + std::to_string(c.cls) + "/" + std::to_string(c.id));
    FakeFilterLog log;
    gFilterLog = &log;
    StreamBuilder s;
    // Major 2 with the case's minor, so appVersion is 200 + minor: 206, 207 or 258.
    s.Start(16, 16, 2, c.minor);
    SLayerAttrPacket protect{};
    protect.flags = kLayerFlagProtect | kLayerFlagVisible;
    if (c.cls == kPcFilter0) {
      s.Record(kPcFilter0, c.id, SLayerValuePacket{});
    } else if (c.cls == kPcFilter4) {
      SLayerValue4Packet p{};
      for (int i = 0; i < 4; ++i) p.p[i] = 10 * (i + 1);
      s.Record(kPcFilter4, c.id, p);
    } else {
      SFilterBlock block{};
      // The block header is built with 56, and the loop appends the 56 bytes 0 to 55 that the log
      // must receive.
      InitFilterBlock(block, 0, 0, 1, 56);
      s.Record(kPcFilterBlock, c.id, block);
      for (int i = 0; i < 56; ++i) s.bytes.push_back(static_cast<uint8_t>(i));
    }
    s.Add(kPcPaper, kPaperEndMarker);
    HeadlessPlaybackWindow b;
    CPlayer player(b.Paper(), &b);
    player.AddFilterRows(kRows);
    ASSERT_TRUE(LoadStreamBytes(b.Paper(), s.bytes));
    ASSERT_EQ(player.startLoaded(), kStartPlayStarted);
    EXPECT_EQ(player.appVersion(), 200 + c.minor);
    // Layer 0's alpha protection is switched on before the step, so the value the row receives
    // shows whether the version passes it: 0 at 206, 1 at 207 and 258.
    b.Paper().GetLayer(0)->alphaProtect = 1;
    EXPECT_EQ(player.playStep(), kPlayStepPlayed);
    EXPECT_EQ(log.calls, 1);
    EXPECT_EQ(log.alphaProtect, c.expectedProtect);
    EXPECT_EQ(log.layer, 0);
    if (c.cls == kPcFilter4) {
      EXPECT_EQ(log.params[0], 10);
      EXPECT_EQ(log.params[3], 40);
    }
    if (c.cls == kPcFilterBlock) {
      EXPECT_EQ(log.data.size(), 56u);
    }
    EXPECT_EQ(player.playStep(), kPlayStepEnded);
  }
  // Each case's log lived only for its loop turn, so the pointer is cleared before any other test
  // runs.
  gFilterLog = nullptr;
}

// ---- versions

TEST_F(PlayerTest, VersionBoundaries) {
  struct Case {
    uint16_t major, minor;
    bool flagWordAlpha, filterAlpha, beginsDirect, twoColour, newerEllipse;
  };
  // Read down the table: only 205 takes the flag word's alpha; filters get alpha protection from
  // 207; engine 2 begins strokes directly up to 222; the two-colour gradient holds up to 281 and
  // again at 298 and 299, but not from 282 to 297 or from 300 on; the newer ellipse starts at 306.
  const Case cases[] = {
      {2, 5, true, false, true, true, false},    {2, 6, false, false, true, true, false},
      {2, 7, false, true, true, true, false},    {2, 22, false, true, true, true, false},
      {2, 23, false, true, false, true, false},  {2, 81, false, true, false, true, false},
      {2, 82, false, true, false, false, false}, {2, 97, false, true, false, false, false},
      {2, 98, false, true, false, true, false},  {2, 99, false, true, false, true, false},
      {3, 0, false, true, false, false, false},  {3, 5, false, true, false, false, false},
      {3, 6, false, true, false, false, true},   {4, 58, false, true, false, false, true},
  };
  for (const Case& c : cases) {
    // Versions are major * 100 + minor, so 2.5 is 205 and 4.58 is 458.
    const int32_t v = c.major * 100 + c.minor;
    SCOPED_TRACE(v);
    EXPECT_EQ(PlaysFlagWordAlpha(v), c.flagWordAlpha);
    EXPECT_EQ(PassesFilterAlphaProtect(v), c.filterAlpha);
    EXPECT_EQ(BeginsStrokeDirect(2, v), c.beginsDirect);
    EXPECT_TRUE(BeginsStrokeDirect(1, v));
    EXPECT_EQ(UsesTwoColourGradient(v), c.twoColour);
    EXPECT_EQ(UsesNewerEllipse(v), c.newerEllipse);

    // The played application-state record sets the version; the flag word's alpha bit is read
    // only below 206.
    StreamBuilder s;
    s.Start(16, 16, c.major, c.minor);
    SFlagWordRecord flags{};
    flags.flags = kFlagAlphaKeep;
    // The flag word with the alpha-keep bit is played at every version; only where flagWordAlpha
    // holds does it reach the player's stroke and layer 0's alpha protection.
    s.Record(kPcState, kStFlagWord, flags).Add(kPcPaper, kPaperEndMarker);
    HeadlessPlaybackWindow b;
    CPlayer player(b.Paper(), &b);
    ASSERT_TRUE(LoadStreamBytes(b.Paper(), s.bytes));
    ASSERT_EQ(player.startLoaded(), kStartPlayStarted);
    EXPECT_EQ(player.appVersion(), v);
    EXPECT_EQ(player.playStep(), kPlayStepEnded);
    EXPECT_EQ(player.Stroke() != nullptr && player.Stroke()->GetKeepAlpha(), c.flagWordAlpha);
    EXPECT_EQ(b.Paper().GetLayer(0)->alphaProtect, c.flagWordAlpha ? 1 : 0);
  }
  // Without an application-state record the recording counts as version 200.
  StreamBuilder s;
  // A bare 8 by 8 new-document packet with no application-state record before it.
  SNewDocumentPacket doc{};
  doc.canvasWidth = doc.canvasHeight = doc.layerWidth = doc.layerHeight = 8;
  s.Record(kPcPaper, kPaperNewDocument, doc).Add(kPcPaper, kPaperEndMarker);
  HeadlessPlaybackWindow b;
  CPlayer player(b.Paper(), &b);
  ASSERT_TRUE(LoadStreamBytes(b.Paper(), s.bytes));
  ASSERT_EQ(player.startLoaded(), kStartPlayStarted);
  EXPECT_EQ(player.appVersion(), 200);
}

TEST_F(PlayerTest, NewDocumentSizes) {
  struct Case {
    int32_t w, h, lw, lh;
    bool ok;
  };
  // The bounds the cases pin: a canvas 10000 wide is accepted and 10001 refused; a zero side of
  // canvas or layer is refused, as is a layer 70000 wide; a layer larger than its canvas, 40 by 30
  // on 20 by 20, is accepted.
  const Case cases[] = {{10000, 1, 10000, 1, true}, {10001, 1, 10001, 1, false}, {0, 5, 5, 5, false},
                        {5, 5, 0, 5, false},        {5, 5, 70000, 1, false},     {20, 20, 40, 30, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    StreamBuilder s;
    s.Start(c.w, c.h);
    // The new-document body is taken to start 16 bytes into what Start wrote; only its layer size
    // is overwritten, leaving the canvas size from Start.
    SNewDocumentPacket* doc = reinterpret_cast<SNewDocumentPacket*>(s.bytes.data() + 16);
    doc->layerWidth = c.lw;
    doc->layerHeight = c.lh;
    s.Add(kPcPaper, kPaperEndMarker);
    HeadlessPlaybackWindow b;
    CPlayer player(b.Paper(), &b);
    ASSERT_TRUE(LoadStreamBytes(b.Paper(), s.bytes));
    // A refused size fails the start and leaves the paper with no layer.
    EXPECT_EQ(player.startLoaded(), c.ok ? kStartPlayStarted : kStartPlayError);
    EXPECT_EQ(b.Paper().GetLayerCount(), c.ok ? 1 : 0);
    if (c.ok) {
      EXPECT_EQ(b.Paper().canvasWidth, c.w);
      EXPECT_EQ(b.Paper().GetLayer(0)->StoreWidth(), c.lw);
    }
  }
}

// ---- the row table

TEST(PlayTableTest, NoPairIsInTwoLists) {
  // Duplicates must be empty for the whole table, and the per-list loop below also names any pair
  // found in two lists.
  EXPECT_TRUE(PlayTable().Duplicates().empty()) << PlayTable().Duplicates().size() << " pairs held twice";
  // Each pair is keyed as cls * 256 + code, one number per pair while codes stay below 256: class
  // 32, code 9 becomes 8201.
  std::map<uint16_t, int> seen;
  for (auto list : {CorePlayRows(), LayerPlayRows(), SelectionPlayRows(), FillPlayRows(), CanvasPlayRows(),
                    FolderPlayRows(), TextPlayRows()})
    for (const SPlayRow& row : list)
      EXPECT_EQ(++seen[static_cast<uint16_t>(row.cls * 256 + row.code)], 1)
          << int(row.cls) << "/" << int(row.code) << " " << row.name;
}

TEST(PlayTableTest, EveryCoreRowIsAPacket) {
  for (const SPlayRow& row : CorePlayRows()) {
    SPacketLengthRule rule;
    // GetPacketLengthRule must know every pair a core row plays.
    EXPECT_TRUE(GetPacketLengthRule(row.cls, row.code, rule)) << int(row.cls) << "/" << int(row.code);
  }
}

TEST(PlayerFileExtTest, ExtensionByVersionByte) {
  struct Case {
    uint8_t version;
    const char* ext;
  };
  for (const Case& c :
       {Case{43, ".te4"}, Case{32, ".te4"}, Case{31, ".te3"}, Case{16, ".te3"}, Case{15, ".tes"}}) {
    std::string ext;
    // getFileExt returns the version byte it was given and writes the extension: 32 and up gives
    // .te4, 16 to 31 .te3, and 15 .tes.
    EXPECT_EQ(CPlayer::getFileExt(c.version, ext), c.version);
    EXPECT_EQ(ext, c.ext);
  }
}

}  // namespace
}  // namespace tf::test

namespace tf::test {
namespace {

// The afterStep bits of the state records, and the pen the window is handed.
TEST_F(PlayerTest, StateRecordsSetTheirAfterStepBits) {
  struct Case {
    const char* name;
    std::function<void(StreamBuilder&)> packets;
    uint8_t afterStep;
  };
  SActiveLayerRecord active{};
  active.layer = 0;
  active.mask = -1;
  // The bits each record sets: active layer and mask 0x18, the same when it is played twice, nib
  // falloff and nib shape 0x40, pen parameters and stroke dynamics 0x20, pen colour none.
  const std::vector<Case> cases = {
      {"first active layer and mask", [&](StreamBuilder& s) { s.Record(kPcState, kStActiveLayer, active); },
       0x18},
      {"the same again",
       [&](StreamBuilder& s) {
         s.Record(kPcState, kStActiveLayer, active).Record(kPcState, kStActiveLayer, active);
       },
       0x18},
      {"nib falloff", [](StreamBuilder& s) { s.Record(kPcState, kStNibFalloff, SNibFalloffRecord{}); }, 0x40},
      {"nib shape", [](StreamBuilder& s) { s.Record(kPcState, kStNibShape, SNibShapeRecord{}); }, 0x40},
      {"pen parameters", [](StreamBuilder& s) { s.Record(kPcState, kStPenParamsB, SPenParamsBRecord{}); }, 0x20},
      {"stroke dynamics",
       [](StreamBuilder& s) { s.Record(kPcState, kStStrokeDynamics, SStrokeDynamicsRecord{}); }, 0x20},
      {"pen colour", [](StreamBuilder& s) { s.Record(kPcState, kStPenColor, SPenColorRecord{}); }, 0x00},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StreamBuilder s;
    s.Start(16, 16);
    c.packets(s);
    SPaperColorPacket colour{};
    // A paper colour follows the state records, so the bits are read after a played step, and
    // lastPacket must be that paper packet.
    s.Record(kPcPaper, 1, colour).Add(kPcPaper, kPaperEndMarker);
    HeadlessPlaybackWindow b;
    CPlayer player(b.Paper(), &b);
    ASSERT_TRUE(LoadStreamBytes(b.Paper(), s.bytes));
    ASSERT_EQ(player.startLoaded(), kStartPlayStarted);
    ASSERT_EQ(player.playStep(), kPlayStepPlayed);
    EXPECT_EQ(b.Paper().EventMngr()->afterStep, c.afterStep);
    EXPECT_EQ(b.Paper().EventMngr()->lastPacket.cls, kPcPaper);
  }
}

TEST_F(PlayerTest, PlayedPenStateReachesTheRendererAndTheWindow) {
  StreamBuilder s;
  s.Start(16, 16);
  SPenParamsARecord a{};
  a.byte3Set = 1;
  a.params[0] = kRenderWatercolour;
  a.params[1] = 1;
  a.params[2] = 2;
  SPenParamsBRecord words{};
  // The low half 0x0032 reaches the pen as its effect and the high half 0x0028 as its env, as the
  // checks below expect.
  words.words[0] = 0x00280032;
  SNibShapeRecord nib{};
  nib.nib0 = 700;
  nib.nib3 = 300;
  nib.nib1 = 800;
  nib.nib2 = 450;
  SStrokeDynamicsRecord dyn{};
  // Flags 0x02 come back as ifSize 0 and ifTransparency 1 in the stroke parameters.
  dyn.flags = 0x02;
  dyn.opacity1000 = 900;
  dyn.gamma100 = 120;
  dyn.spacing1000 = 180;
  SActiveLayerRecord active{};
  // Layer -1 and mask -1; the check after the step shows that -1 leaves the active mask as it was.
  active.layer = -1;
  active.mask = -1;
  s.Record(kPcState, kStPenParamsA, a).Record(kPcState, kStPenParamsB, words).Record(kPcState, kStNibShape, nib);
  s.Record(kPcState, kStStrokeDynamics, dyn).Record(kPcState, kStActiveLayer, active);
  s.Record(kPcPaper, 1, SPaperColorPacket{}).Add(kPcPaper, kPaperEndMarker);
  HeadlessPlaybackWindow b;
  CPlayer player(b.Paper(), &b);
  ASSERT_TRUE(LoadStreamBytes(b.Paper(), s.bytes));
  ASSERT_EQ(player.startLoaded(), kStartPlayStarted);
  const int32_t mask = b.Paper().GetActiveMaskIndex();
  ASSERT_EQ(player.playStep(), kPlayStepPlayed);
  EXPECT_EQ(b.Paper().GetActiveMaskIndex(), mask);  // -1 keeps the active mask
  SPenParam params{};
  player.PenRender()->GetPenParams(params);
  EXPECT_EQ(params.type, kRenderWatercolour);
  EXPECT_EQ(params.option1, 1);
  EXPECT_EQ(params.option2, 2);
  EXPECT_EQ(params.channel, 1);
  EXPECT_EQ(params.effect, 0x32);
  EXPECT_EQ(params.env, 0x28);
  SNibShape shape{};
  player.PenRender()->GetNibShape(shape);
  EXPECT_EQ(shape.size, 700);
  EXPECT_EQ(shape.aspect, 800);
  EXPECT_EQ(shape.angle, 450);
  EXPECT_EQ(shape.minRatio, 300);
  SStrokeParam stroke{};
  b.Paper().StrokeMngr()->GetStrokeParams(stroke);
  EXPECT_EQ(stroke.ifSize, 0);
  EXPECT_EQ(stroke.ifTransparency, 1);
  EXPECT_EQ(stroke.opacity, 900);
  EXPECT_EQ(stroke.spacing, 180);
  // The window shows the player's pen after such a step.
  ASSERT_TRUE(b.Paper().EventMngr()->afterStep & 0x60);
  player.showPlaybackPen();
  EXPECT_EQ(b.pensShown, 1);
  EXPECT_EQ(b.shownPen.penParams.type, kRenderWatercolour);
  EXPECT_EQ(b.shownPen.strokeParams.opacity, 900);
  EXPECT_EQ(b.shownPen.shape, player.BaseShape());
  // The window paints with the player's objects while it plays, and gets its own back after.
  EXPECT_EQ(b.CurrentStroke(), player.Stroke());
  EXPECT_EQ(b.CurrentPenRender(), player.PenRender());
  EXPECT_TRUE(b.IsLockedForPlayback());
  EXPECT_EQ(player.playStep(), kPlayStepEnded);
  ASSERT_TRUE(player.stopPlay(true));
  // After stopPlay the window's stroke reads null and the window no longer counts as playing.
  EXPECT_EQ(b.CurrentStroke(), nullptr);
  EXPECT_FALSE(b.IsPlaying());
}

// A gradation stroke takes its colours from the paper's gradient line, which reaches the replay
// only through the end-points state record (16.16 points, as the paper keeps them). Each way the
// line is set before the stroke: the new document's own, set alone by the gradient tool, and left
// by a recorded gradient fill.
TEST_F(PlayerTest, GradationStrokesReplayAlongTheRecordedGradientLine) {
  struct Case {
    const char* name;
    std::function<bool(RecordingDocument&)> setLine;
  };
  const Case cases[] = {
      {"the new document's line", [](RecordingDocument&) { return true; }},
      {"a line only set",
       [](RecordingDocument& d) {
         return d.Paper().GradientFillLayer(d.Flow(), 0, true, true, TPoint{80, 10}, SPointF{-5.5f, 60.25f});
       }},
      {"after a gradient fill",
       [](RecordingDocument& d) {
         TPaper& p = d.Paper();
         return p.AddLayer(d.Flow(), p.GetLayerCount(), true, true, 255, 3, p.canvasHeight, p.canvasWidth) &&
                p.GradientFillLayer(d.Flow(), 0, true, false, TPoint{10, 70}, SPointF{90.0f, 5.0f});
       }},
  };
  // Three stops with fixed-point weights 2, 1 and 1 and opacities 255, 200 and 255, normalized
  // before use; the group is declared outside the loop so it outlives every case's document that
  // points at it.
  CColorSlotGroup stops(16);
  ASSERT_TRUE(stops.SetStop(0, 0xFF000000u, 2 * kFixOne, 255));
  ASSERT_TRUE(stops.SetStop(1, 0xFF3080F0u, kFixOne, 200));
  ASSERT_TRUE(stops.SetStop(2, 0xFFFFFFFFu, kFixOne, 255));
  ASSERT_TRUE(stops.Normalize());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingDocument a(kWidth, kHeight);
    ASSERT_TRUE(a.ok);
    // The window must point at the stops before UpdateGradation, so the paper builds its gradation
    // from them.
    a.window.gradientStops = &stops;
    a.Paper().UpdateGradation();
    ASSERT_TRUE(c.setLine(a));
    SceneRng rng{0x6ead};
    // Scene pen 1 in colour 0x102030, then full opacity and gradation on, so the three strokes
    // take their colours from the gradient line.
    SetScenePen(a, ScenePens()[1], 0x102030u, rng);
    a.stroke.SetOpacity(1.0f);
    a.stroke.SetUseGradation(true, true);
    for (int32_t i = 0; i < 3; ++i) ASSERT_GT(RecordStroke(a, rng, 40), 0);
    // Saves, replays and compares in one helper, so each case checks that the end-points record
    // carried the line into the replay.
    ExpectSavedRecordingReplays(a.Paper());
  }
}

TEST_F(PlayerTest, OlderNewDocumentForm) {
  StreamBuilder s;
  SNewDocumentOldPacket doc{};
  doc.canvasWidth = 40;
  doc.canvasHeight = 30;
  doc.layerWidth = 50;
  doc.layerHeight = 30;
  // The older new-document form with canvas 40 by 30 and layer 50 by 30; playing it also sets
  // showCanvasColor to 1.
  s.Record(kPcPaper, kPaperNewDocumentOld, doc).Add(kPcPaper, kPaperEndMarker);
  HeadlessPlaybackWindow b;
  CPlayer player(b.Paper(), &b);
  ASSERT_TRUE(LoadStreamBytes(b.Paper(), s.bytes));
  ASSERT_EQ(player.startLoaded(), kStartPlayStarted);
  EXPECT_EQ(b.Paper().canvasWidth, 40);
  EXPECT_EQ(b.Paper().GetLayer(0)->StoreWidth(), 50);
  EXPECT_EQ(b.Paper().showCanvasColor, 1);
  EXPECT_EQ(player.playStep(), kPlayStepEnded);
}

}  // namespace
}  // namespace tf::test
