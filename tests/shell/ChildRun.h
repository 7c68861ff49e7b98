// The shell tests' run of the real program as a child: no display, settings and runtime folders of
// its own, standard error into a file, and a file-size limit, an address-space limit or another
// user when a test asks for one. With the output folders' names and bytes the tests look at afterwards.
#pragma once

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

namespace tf::test {

// The user the superuser runs the program as where a test wants another user's run.
constexpr uid_t kNobody = 65534;

struct ChildRun {
  bool signalled = false;
  int signal = 0;   // the signal that ended the run, when signalled
  int status = -1;  // the exit status; -1 when signalled or not started
  std::string errors;
};

// Runs the program with args and waits for it. Its settings folder is `files` + "config", its
// runtime folder `files` + "runtime" and its standard error goes to `files` + "errors.txt", so
// `files` is a folder with its slash or a prefix of names. Under a file-size limit when one is
// given (0: none), with the file-size signal at its default as a shell's `ulimit -f` leaves it; as
// the user nobody when asked (the superuser only); its address space limited to
// addressSpaceKilobytes as `ulimit -v` does (0: none).
inline ChildRun RunProgramChild(const std::vector<std::string>& args, const std::string& files,
                                rlim_t limitBytes = 0, bool asNobody = false, rlim_t addressSpaceKilobytes = 0) {
  namespace fs = std::filesystem;
  const std::string config = files + "config", runtime = files + "runtime", errors = files + "errors.txt";
  fs::create_directories(config);
  fs::create_directories(runtime);
  fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
  if (asNobody) {
    (void)::chown(config.c_str(), kNobody, kNobody);
    (void)::chown(runtime.c_str(), kNobody, kNobody);
  }
  const ExecArrays arrays(TF_PROGRAM_PATH, args, ChildEnvironment(config, runtime));

  ChildRun run;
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
    if (addressSpaceKilobytes > 0) {
      const rlimit limit{addressSpaceKilobytes * 1024, addressSpaceKilobytes * 1024};
      if (::setrlimit(RLIMIT_AS, &limit) != 0) _exit(121);
    }
    if (asNobody && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) _exit(123);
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

// A whole file's bytes as a string (empty when it cannot be read).
inline std::string BytesOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The names in a folder, sorted; none when it is not a folder.
inline std::vector<std::string> NamesIn(const std::string& folder) {
  namespace fs = std::filesystem;
  std::vector<std::string> names;
  if (!fs::is_directory(folder)) return names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace tf::test
