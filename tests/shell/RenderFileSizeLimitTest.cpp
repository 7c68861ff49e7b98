// A render of the real program under a file-size limit (ulimit -f): the picture that does not fit
// is a failed output (9), the file it would have replaced is kept, and no signal ends the run.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "shell/ChildRun.h"
#include "support/TempFolder.h"


namespace tf {
namespace {

namespace fs = std::filesystem;

using test::BytesOf;
using test::NamesIn;

TEST(RenderFileSizeLimit, APictureThatDoesNotFitEndsNineAndKeepsTheOldPicture) {
  test::ScopedTempFolder work("tf-render-limit");
  const std::string painting = work.CopyOfFixture("player_painting.te4");
  ASSERT_FALSE(painting.empty());

  // Without a limit: the picture's size.
  const std::string free = work.File("free");
  fs::create_directories(free);
  // Each run keeps its settings, runtime folder and standard error in a folder of its own.
  test::ChildRun run = test::RunProgramChild({"-render", "-o:" + free, painting}, work.File("free-run") + "/");
  ASSERT_EQ(run.status, 8) << run.errors;
  const auto pictureBytes = static_cast<rlim_t>(fs::file_size(free + "/player_painting.bmp"));
  ASSERT_GT(pictureBytes, 4096u);

  // Under a limit of half the picture, over an older picture of the same name.
  const std::string out = work.File("out");
  fs::create_directories(out);
  const std::string old = "an older picture";
  std::ofstream(out + "/player_painting.bmp", std::ios::binary) << old;
  const rlim_t limit = pictureBytes / 2;
  run = test::RunProgramChild({"-render", "-o:" + out, painting}, work.File("limited-run") + "/", limit);
  ASSERT_FALSE(run.signalled) << "ended by signal " << run.signal << "\n" << run.errors;
  EXPECT_EQ(run.status, 9) << run.errors;
  EXPECT_EQ(BytesOf(out + "/player_painting.bmp"), old);
  EXPECT_EQ(NamesIn(out), std::vector<std::string>{"player_painting.bmp"});
}

}  // namespace
}  // namespace tf
