// The real program started where there is no display and no render or viewer switch: it says so
// in its own language, with the way to render without one, and ends with status 1 before Qt's
// X11 platform can abort it.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "support/ProgramRun.h"
#include "support/TempFolder.h"


namespace tf {
namespace {

struct NoDisplayOutcome {
  bool exited = false;  // ended by exit (not by a signal, not killed for taking too long)
  int status = -1;
  int signal = 0;
  std::string errors;
};

// Runs the program with args in the test's environment less every display variable and Qt's
// platform choice, settings and runtime folders of its own; collects its standard error.
NoDisplayOutcome RunWithoutDisplay(const std::vector<std::string>& args, const std::string& folder) {
  NoDisplayOutcome outcome;
  int errorPipe = -1;
  const pid_t pid = test::SpawnWithErrorPipe(
      TF_PROGRAM_PATH, args, test::ChildEnvironment(folder + "/config", folder + "/runtime"), errorPipe);
  if (pid < 0) return outcome;
  // It ends at once; a start that hangs instead is killed after a generous limit.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  char buffer[4096];
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) {
      ::kill(pid, SIGKILL);
      break;
    }
    pollfd p{errorPipe, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left)) <= 0) continue;
    const ssize_t n = ::read(errorPipe, buffer, sizeof buffer);
    if (n <= 0) break;
    outcome.errors.append(buffer, static_cast<size_t>(n));
  }
  ::close(errorPipe);
  int status = 0;
  if (::waitpid(pid, &status, 0) == pid) {
    outcome.exited = WIFEXITED(status);
    if (outcome.exited) outcome.status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) outcome.signal = WTERMSIG(status);
  }
  return outcome;
}

// Regression: without a display the program went on into Qt's X11 platform, which aborted it
// (status 134) with "could not connect to display" in English; --help did the same.
TEST(NoDisplayStart, SaysSoInJapaneseAndEndsWithStatusOne) {
  test::ScopedTempFolder folder("tf-nodisplay");
  ASSERT_FALSE(folder.Path().empty());
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, std::vector<std::string>{"--help"}, std::vector<std::string>{"picture.tfi"}}) {
    const std::string what = args.empty() ? "no arguments" : args[0];
    const NoDisplayOutcome outcome = RunWithoutDisplay(args, folder.Path());
    EXPECT_TRUE(outcome.exited) << what << ": signal " << outcome.signal << "\n" << outcome.errors;
    EXPECT_EQ(outcome.status, 1) << what << "\n" << outcome.errors;
    EXPECT_NE(outcome.errors.find("画面 (ディスプレイ) が見つからない"), std::string::npos) << what << "\n" << outcome.errors;
    EXPECT_NE(outcome.errors.find(std::string(TF_PROGRAM_PATH) + " -render -o:"), std::string::npos)
        << what << "\n" << outcome.errors;
    EXPECT_EQ(outcome.errors.find("could not connect to display"), std::string::npos) << what;
  }
}

}  // namespace
}  // namespace tf
