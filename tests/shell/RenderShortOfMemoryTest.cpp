// Renders of the real program short of memory: a first-version recording of a large canvas
// rendered under address-space limits that leave no room for its layers. The run never crashes
// and never says written over a picture its play could not make: it ends 10 with its marker,
// writes no picture and no sealed copy, and says why on standard error. With room enough, the
// same recording renders and ends 8.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "shell/ChildRun.h"
#include "support/OldStreamBuilder.h"
#include "support/TempFolder.h"

#if defined(__SANITIZE_ADDRESS__)
#define TF_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TF_ADDRESS_SANITIZER 1
#endif
#endif

namespace tf {
namespace {

namespace fs = std::filesystem;

// 8,000 x 6,000 pixels, seven layers added (normal mode) and filled with large rectangles: 48
// events with the end.
[[maybe_unused]] std::vector<uint8_t> LargeCanvasRecording() {
  test::OldStreamBuilder b;
  b.NewCanvas(8000, 6000);
  for (int32_t i = 0; i < 46; ++i) {
    const auto layer = static_cast<uint8_t>(i / 6);
    if (i % 6 == 0 && i > 0) {
      b.Code(256).U8(0);
    } else {
      b.Code(296).U8(layer).I16(static_cast<int16_t>(100 * i)).I16(static_cast<int16_t>(80 * i)).I16(7000).I16(5000);
      b.Colour(0x102030u * static_cast<uint32_t>(i + 1));
    }
  }
  b.End();
  return b.bytes;
}

TEST(RenderShortOfMemory, RegressionARenderWhosePlayRanShortEnds10AndWritesNothing) {
#ifdef TF_ADDRESS_SANITIZER
  GTEST_SKIP() << "the address sanitizer's shadow needs more address space than these limits leave";
#else
  test::ScopedTempFolder work("tf-render-memory");
  const std::string recording = work.File("large.wpe");
  {
    const std::vector<uint8_t> bytes = LargeCanvasRecording();
    std::ofstream(recording, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                     static_cast<std::streamsize>(bytes.size()));
  }
  const std::string playback = "tintaframe4: the playback of \"" + recording + "\" ";
  struct Case {
    rlim_t kilobytes;  // 0: no limit
    int status;
    std::string said;  // the line that says why, for a failed play
  };
  const Case cases[] = {
      // Not even the canvas: the first step fails.
      {900000, 10, playback + "could not start: its first step could not be played\n"},
      // The canvas, but not every layer: undo records lost on the way cost nothing, the layers do.
      {1200000, 10, playback + "failed: レイヤの初期化に失敗しました!"},
      {1500000, 10, playback + "failed: レイヤの初期化に失敗しました!"},
      {0, 8, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("ulimit -v " + std::to_string(c.kilobytes));
    const std::string name = std::to_string(c.kilobytes);
    const std::string out = work.File(("out" + name).c_str());
    const test::ChildRun run = test::RunProgramChild({"-render", "-o:" + out, recording},
                                                     work.File(("run" + name + "-").c_str()), 0, false, c.kilobytes);
    ASSERT_FALSE(run.signalled) << "signal " << run.signal << "\n" << run.errors;
    EXPECT_EQ(run.status, c.status) << run.errors;
    const bool rendered = c.status == 8;
    EXPECT_EQ(fs::exists(out + "/large.bmp"), rendered);
    EXPECT_EQ(fs::exists(out + "/large.wpe"), rendered);
    EXPECT_EQ(fs::exists(out + "/large.bad"), !rendered);
    if (rendered) {
      EXPECT_EQ(run.errors.find("the playback of"), std::string::npos) << run.errors;
    } else {
      EXPECT_NE(run.errors.find(c.said), std::string::npos) << run.errors;
    }
  }
#endif
}

}  // namespace
}  // namespace tf
