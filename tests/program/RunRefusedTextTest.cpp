// The line an unattended run writes when its recording's playback cannot start: the path and the
// reason of each start result, and the stream's own words for a result it does not know.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "playback/Player.h"
#include "program/RenderMode.h"

namespace tf {
namespace {

TEST(RunRefusedText, EachStartResultNamesItsReason) {
  const struct {
    uint8_t result;
    const char* reason;
  } cases[] = {
      {kStartPlayError, "its first step could not be played"},
      {kStartPlayFileError, "the file could not be read as an event file"},
      {kStartPlayPacketError, "its packets do not check"},
      {kStartPlayVersionError, "its stream version is not one this program plays"},
      {kStartPlayProtected, "the stream is protected and may not be rendered"},
      {kStartPlayStarted, "it could not be played"},
      {77, "it could not be played"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.result));
    EXPECT_EQ(RunRefusedText("/work/a b/rec.te4", c.result),
              std::string("the playback of \"/work/a b/rec.te4\" could not start: ") + c.reason);
  }
}

}  // namespace
}  // namespace tf
