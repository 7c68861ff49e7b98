// A render of the real program under a file-size limit (ulimit -f): the picture that does not fit
// is a failed output (9), the file it would have replaced is kept, and no signal ends the run.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/ProgramRun.h"
#include "support/TempFolder.h"


namespace tf {
namespace {

namespace fs = std::filesystem;

struct LimitedRun {
  bool signalled = false;
  int signal = 0;
  int status = -1;
  std::string errors;
};

// Runs the program without a display, its settings and runtime folders of its own, under a
// file-size limit (0: none) with the file-size signal at its default, as a shell's `ulimit -f`
// leaves it; standard error goes to a file in `folder`.
LimitedRun RunUnderFileSizeLimit(const std::vector<std::string>& args, rlim_t limitBytes, const std::string& folder) {
  const std::string config = folder + "/config", runtime = folder + "/runtime", errors = folder + "/errors.txt";
  fs::create_directories(config);
  fs::create_directories(runtime);
  fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
  const test::ExecArrays arrays(TF_PROGRAM_PATH, args, test::ChildEnvironment(config, runtime));

  LimitedRun run;
  const pid_t pid = ::fork();
  if (pid < 0) return run;
  if (pid == 0) {
    const int fd = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0 || ::dup2(fd, 2) < 0) _exit(120);
    ::signal(SIGXFSZ, SIG_DFL);
    if (limitBytes > 0) {
      const rlimit limit{limitBytes, limitBytes};
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(121);
    }
    ::execve(TF_PROGRAM_PATH, arrays.Argv(), arrays.Envp());
    _exit(122);
  }
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return run;
  run.signalled = WIFSIGNALED(status);
  if (run.signalled) run.signal = WTERMSIG(status);
  if (WIFEXITED(status)) run.status = WEXITSTATUS(status);
  std::ifstream in(errors, std::ios::binary);
  run.errors.assign(std::istreambuf_iterator<char>(in), {});
  return run;
}

std::string BytesOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> NamesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(RenderFileSizeLimit, APictureThatDoesNotFitEndsNineAndKeepsTheOldPicture) {
  test::ScopedTempFolder work("tf-render-limit");
  const std::string painting = work.CopyOfFixture("player_painting.te4");
  ASSERT_FALSE(painting.empty());

  // Without a limit: the picture's size.
  const std::string free = work.File("free");
  fs::create_directories(free);
  LimitedRun run = RunUnderFileSizeLimit({"-render", "-o:" + free, painting}, 0, work.File("free-run"));
  ASSERT_EQ(run.status, 8) << run.errors;
  const auto pictureBytes = static_cast<rlim_t>(fs::file_size(free + "/player_painting.bmp"));
  ASSERT_GT(pictureBytes, 4096u);

  // Under a limit of half the picture, over an older picture of the same name.
  const std::string out = work.File("out");
  fs::create_directories(out);
  const std::string old = "an older picture";
  std::ofstream(out + "/player_painting.bmp", std::ios::binary) << old;
  run = RunUnderFileSizeLimit({"-render", "-o:" + out, painting}, pictureBytes / 2, work.File("limited-run"));
  ASSERT_FALSE(run.signalled) << "ended by signal " << run.signal << "\n" << run.errors;
  EXPECT_EQ(run.status, 9) << run.errors;
  EXPECT_EQ(BytesOf(out + "/player_painting.bmp"), old);
  EXPECT_EQ(NamesIn(out), std::vector<std::string>{"player_painting.bmp"});
}

}  // namespace
}  // namespace tf
