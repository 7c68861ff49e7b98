// Starting the real program from a test: the environment of an unattended run and the argument
// and environment arrays of a spawn or an exec.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace tf::test {

// The test's environment without a display of any kind or Qt's platform choice, with the given
// settings and runtime folders. With a home folder given, the other XDG folders are left unset,
// so that they default into it.
inline std::vector<std::string> ChildEnvironment(const std::string& config, const std::string& runtime,
                                                 const std::string& home = {}) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry(*e);
    const std::string name = entry.substr(0, entry.find('='));
    if (name == "DISPLAY" || name == "WAYLAND_DISPLAY" || name == "QT_QPA_PLATFORM" || name == "XDG_CONFIG_HOME" ||
        name == "XDG_RUNTIME_DIR")
      continue;
    if (!home.empty() &&
        (name == "HOME" || name == "XDG_DATA_HOME" || name == "XDG_CACHE_HOME" || name == "XDG_STATE_HOME"))
      continue;
    env.push_back(entry);
  }
  env.push_back("XDG_CONFIG_HOME=" + config);
  env.push_back("XDG_RUNTIME_DIR=" + runtime);
  if (!home.empty()) env.push_back("HOME=" + home);
  return env;
}

// The argument and environment arrays of program, args and env, each ending in null; they point
// into the strings kept here.
class ExecArrays {
 public:
  ExecArrays(const std::string& program, const std::vector<std::string>& args, const std::vector<std::string>& env)
      : args_{program}, env_(env) {
    args_.insert(args_.end(), args.begin(), args.end());
    for (std::string& a : args_) argv_.push_back(a.data());
    argv_.push_back(nullptr);
    for (std::string& e : env_) envp_.push_back(e.data());
    envp_.push_back(nullptr);
  }
  ExecArrays(const ExecArrays&) = delete;
  ExecArrays& operator=(const ExecArrays&) = delete;
  char* const* Argv() const { return argv_.data(); }
  char* const* Envp() const { return envp_.data(); }

 private:
  std::vector<std::string> args_, env_;
  std::vector<char*> argv_, envp_;
};

// Starts program with args and env, its standard error into a pipe whose reading end comes back
// in errorPipe (-1 and no pipe left open when it could not start).
inline pid_t SpawnWithErrorPipe(const std::string& program, const std::vector<std::string>& args,
                                const std::vector<std::string>& env, int& errorPipe) {
  errorPipe = -1;
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
  const ExecArrays arrays(program, args, env);
  pid_t pid = -1;
  if (posix_spawn(&pid, program.c_str(), &actions, nullptr, arrays.Argv(), arrays.Envp()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  if (pid < 0) {
    ::close(fds[0]);
    return -1;
  }
  errorPipe = fds[0];
  return pid;
}

}  // namespace tf::test
