// Renders of the real program short of memory: a first-version recording of a large canvas
// rendered under address-space limits that leave no room for its layers. The run never crashes
// and never says written over a picture its play could not make: it ends 10 with its marker,
// writes no picture and no sealed copy, and says why on standard error. With room enough, the
// same recording renders and ends 8.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/OldStreamBuilder.h"
#include "support/ProgramRun.h"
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

struct Outcome {
  bool signalled = false;
  int signal = 0;
  int status = -1;
  std::string errors;
};

// Runs the program with its own settings, runtime folder and standard error under `files`, its
// address space limited to limitKilobytes (0: none) as `ulimit -v` does.
Outcome RunUnderLimit(const std::vector<std::string>& args, const std::string& files, rlim_t limitKilobytes) {
  const std::string config = files + "config", runtime = files + "runtime", errors = files + "errors.txt";
  fs::create_directories(config);
  fs::create_directories(runtime);
  fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
  const test::ExecArrays arrays(TF_PROGRAM_PATH, args, test::ChildEnvironment(config, runtime));
  Outcome outcome;
  const pid_t pid = ::fork();
  if (pid < 0) return outcome;
  if (pid == 0) {
    const int fd = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0 || ::dup2(fd, 2) < 0) _exit(120);
    if (limitKilobytes > 0) {
      const rlimit limit{limitKilobytes * 1024, limitKilobytes * 1024};
      if (::setrlimit(RLIMIT_AS, &limit) != 0) _exit(121);
    }
    ::execve(TF_PROGRAM_PATH, arrays.Argv(), arrays.Envp());
    _exit(122);
  }
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return outcome;
  outcome.signalled = WIFSIGNALED(status);
  if (outcome.signalled) outcome.signal = WTERMSIG(status);
  if (WIFEXITED(status)) outcome.status = WEXITSTATUS(status);
  std::ifstream in(errors, std::ios::binary);
  outcome.errors.assign(std::istreambuf_iterator<char>(in), {});
  return outcome;
}

// 8,000 x 6,000 pixels, layers added and filled whole with rectangles: 48 events with the end.
std::vector<uint8_t> LargeCanvasRecording() {
  test::OldStreamBuilder b;
  b.NewCanvas(8000, 6000);
  for (int32_t i = 0; i < 46; ++i) {
    const auto layer = static_cast<uint8_t>(i / 6);
    if (i % 6 == 0 && i > 0) {
      b.Code(256).U8(layer);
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
  struct Case {
    rlim_t kilobytes;
    bool fits;
  };
  const Case cases[] = {{900000, false}, {1200000, false}, {1500000, false}, {0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE("ulimit -v " + std::to_string(c.kilobytes));
    const std::string out = work.File(("out" + std::to_string(c.kilobytes)).c_str());
    const Outcome run =
        RunUnderLimit({"-render", "-o:" + out, recording}, work.File(("run" + std::to_string(c.kilobytes) + "-").c_str()),
                      c.kilobytes);
    ASSERT_FALSE(run.signalled) << "signal " << run.signal << "\n" << run.errors;
    if (c.fits) {
      EXPECT_EQ(run.status, 8) << run.errors;
      EXPECT_TRUE(fs::exists(out + "/large.bmp"));
      EXPECT_TRUE(fs::exists(out + "/large.wpe"));
      continue;
    }
    EXPECT_EQ(run.status, 10) << run.errors;
    EXPECT_NE(run.errors.find("tintaframe4: the playback of \"" + recording + "\" failed: "), std::string::npos)
        << run.errors;
    EXPECT_TRUE(fs::exists(out + "/large.bad"));
    EXPECT_FALSE(fs::exists(out + "/large.bmp"));
    EXPECT_FALSE(fs::exists(out + "/large.wpe"));
  }
#endif
}

}  // namespace
}  // namespace tf
