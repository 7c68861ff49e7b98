// A render of a recording of the program's first version that cannot start says why on standard
// error, as a render of a newer recording does: a file that cannot be read as an event stream, a
// stream whose first event cannot be played, and a sealed stream, which a render may not play. One
// that stops on the way names the event it could not play.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "docwindow/DrawWindowFakes.h"
#include "docwindow/OlderPlayback.h"
#include "events/OldEventPacket.h"
#include "raster/MyStream.h"
#include "support/OldStreamBuilder.h"
#include "support/TempFolder.h"

namespace tf {
namespace {

using test::DrawWindowTestScope;
using test::FakeWindow;
using test::OldStreamBuilder;

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) { test::WriteFileBytes(path, bytes); }

// A stream of the first version long enough to be sealed: a canvas and paper colours.
std::vector<uint8_t> LongStream() {
  OldStreamBuilder b;
  b.NewCanvas(40, 30);
  for (int32_t i = 0; i < 60; ++i) b.Code(513).Colour(0x102030u + static_cast<uint32_t>(i));
  b.End();
  return b.bytes;
}

TEST(OlderRunRefusal, ARenderThatCannotStartSaysWhy) {
  DrawWindowTestScope scope;
  test::ScopedTempFolder folder("older-refusal");
  ASSERT_FALSE(folder.Path().empty());
  // Not a stream of the first version at all.
  const std::string garbled = folder.File("garbled.wpe");
  WriteBytes(garbled, {'n', 'o', 't'});
  // A whole stream whose first event, its canvas, the document refuses.
  const std::string refused = folder.File("refused.wpe");
  {
    OldStreamBuilder b;
    b.NewCanvas(0, 0).Code(513).Colour(0x405060u).End();
    WriteBytes(refused, b.bytes);
  }
  // The same stream as a long one, sealed.
  const std::string sealed = folder.File("sealed.wpe");
  {
    TEventPacket packets;
    TMyMemory m(64);
    const std::vector<uint8_t> bytes = LongStream();
    m.Write(bytes.data(), static_cast<int32_t>(bytes.size()));
    m.RewindRead();
    bool wasSealed = true;
    ASSERT_TRUE(packets.Validate(m, wasSealed));
    ASSERT_TRUE(packets.SaveToFile(sealed, true));
    TEventPacket check;
    ASSERT_TRUE(check.LoadFromFile(sealed, wasSealed));
    ASSERT_TRUE(wasSealed);
  }
  struct Case {
    std::string path;
    bool opens;  // what the window answers
    std::string said;
  };
  const Case cases[] = {
      {folder.File("missing.wpe"), false, "the file could not be read as an event file"},
      {garbled, false, "the file could not be read as an event file"},
      {refused, false, "its first step could not be played"},
      {sealed, true, "the stream is protected and may not be rendered"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    FakeWindow w;
    w.owner.unattended = true;
    testing::internal::CaptureStderr();
    EXPECT_EQ(w.window->OpenOlderEventFile(c.path), c.opens);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said, "tintaframe4: the playback of \"" + c.path + "\" could not start: " + c.said + "\n");
    EXPECT_FALSE(w.window->IsPlaying());
  }
  // Interactively the window says nothing on standard error (the main window shows its message).
  FakeWindow interactive;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(interactive.window->OpenOlderEventFile(refused));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(OlderRunRefusal, RegressionARenderThatStopsOnTheWaySaysWhichEvent) {
  DrawWindowTestScope scope;
  test::ScopedTempFolder folder("older-stop");
  ASSERT_FALSE(folder.Path().empty());
  // A layer of a mode the first version never wrote stops the play at the third event.
  OldStreamBuilder b;
  b.NewCanvas(40, 30).Code(513).Colour(0x405060u).Code(256).U8(4).Code(513).Colour(0x102030u).End();
  const std::string path = folder.File("stops.wpe");
  WriteBytes(path, b.bytes);
  FakeWindow w;
  w.owner.unattended = true;
  ASSERT_TRUE(w.window->OpenOlderEventFile(path));
  testing::internal::CaptureStderr();
  for (int32_t i = 0; i < 10 && w.window->IsPlaying(); ++i) w.window->PlaybackStep();
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(w.window->IsPlaying());
  EXPECT_EQ(w.window->OlderPlayback()->ended, 3);
  EXPECT_EQ(said, "tintaframe4: the playback stopped at event 3 of 4: the event 256 could not be played\n");
}

}  // namespace
}  // namespace tf
