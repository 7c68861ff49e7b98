// A headless document window that plays a first-version stream whole with the older engine, for
// the tests of the older drawing (merges, modes, grown canvases).
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "events/OldEventPacket.h"
#include "paint/PixelWriters.h"
#include "paint/Stroke.h"
#include "paper/Paper.h"
#include "paper/PaperTestSupport.h"
#include "playback/OldPlayer.h"
#include "playback/PlaybackTestSupport.h"
#include "raster/MyStream.h"
#include "support/OldestEngineWindow.h"

namespace tf::test {

struct WritersReset {
  WritersReset() { ResetPixelWriters(); }
};

// The writers reset before the window is made and again when the document goes.
struct OlderEngineDocument : WritersReset, OldestEngineWindow {
  ~OlderEngineDocument() { ResetPixelWriters(); }
  TPaper& Paper() { return window.Paper(); }
  // Plays the stream to its end with the older engine; reset, the document then goes back to the
  // newer engines as the window does when the playback ends (kept, the older drawing composes).
  void Play(const std::vector<uint8_t>& bytes, bool reset = true) {
    TEventPacket packets;
    TMyMemory m(64);
    m.Write(bytes.data(), static_cast<int32_t>(bytes.size()));
    m.RewindRead();
    bool sealed = false;
    ASSERT_TRUE(packets.Validate(m, sealed));
    uint16_t code = 0;
    int32_t changed = 0, untitled = 0;
    while (PlayOldEvents(window.Paper(), &window.Flow(), packets, code, changed, 0, stroke,
                         [&] { return std::string("u").append(std::to_string(++untitled)); })) {
    }
    EXPECT_EQ(code, 0xFFFF);
    if (reset) window.Paper().ResetStrokeEngines();
  }
};

}  // namespace tf::test
