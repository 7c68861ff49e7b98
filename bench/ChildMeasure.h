#pragma once

// Memory of one piece of work measured in a child process of its own (Release benchmarks), so
// that one measure's pages never count for the next: the child reports its peak resident bytes
// above what it held before the work (VmHWM after the peak was started over), the settled
// resident bytes with what the work made still held, the kept picture's own bytes (w * h * 4)
// and the seconds. Also a program's own peak (RunProgram) and the 24-bit BMP writer the picture
// benchmarks share.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../tests/support/ProcessMemory.h"

namespace tf::bench {

inline double MB(int64_t bytes) { return static_cast<double>(bytes) / (1024.0 * 1024.0); }

struct SChildFigure {
  double peakMB = 0;     // peak resident above what the child held before the work
  double settledMB = 0;  // resident with what the work made held, above the same
  double keptMB = 0;     // the kept picture's bytes (0 when the work kept nothing)
  double seconds = 0;
  int32_t width = 0, height = 0;  // the kept picture's size
  int ok = 0;                     // the work succeeded
};

// The work: answers whether it succeeded, sets the kept picture's size and keeps what it made
// alive in held until the figures are taken.
using ChildWork = std::function<bool(int32_t& width, int32_t& height, std::shared_ptr<void>& held)>;

inline SChildFigure MeasureInChild(const ChildWork& work) {
  SChildFigure f{};
  int fds[2];
  if (::pipe(fds) != 0) return f;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    SChildFigure c{};
    std::shared_ptr<void> held;
    const int64_t before = test::ProcessStatusBytes("VmRSS:");
    test::ResetPeakResident();
    const auto start = std::chrono::steady_clock::now();
    c.ok = work(c.width, c.height, held) ? 1 : 0;
    c.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    c.peakMB = MB(test::PeakResidentBytes() - before);
    c.settledMB = MB(test::ProcessStatusBytes("VmRSS:") - before);
    if (held) c.keptMB = MB(int64_t{4} * c.width * c.height);
    (void)!::write(fds[1], &c, sizeof c);
    ::close(fds[1]);
    std::_Exit(0);
  }
  ::close(fds[1]);
  if (pid < 0 || ::read(fds[0], &f, sizeof f) != static_cast<ssize_t>(sizeof f)) f = SChildFigure{};
  ::close(fds[0]);
  int status = 0;
  if (pid > 0) ::waitpid(pid, &status, 0);
  return f;
}

// Runs a program to its end, standard error to /dev/null and standard output into output when
// given: its exit status (-1 when it did not start or end normally), its peak resident bytes
// (wait4's ru_maxrss) and the bytes this process held resident when it started the program.
// It starts from a forked copy, never from posix_spawn: that one runs in this process's own memory
// until the exec (vfork), and Linux keeps the high-water mark of the memory an exec leaves behind
// in the new program's ru_maxrss, so a program was charged with this process's own peak. A forked
// copy holds at most the pages resident at the fork: a peak above fromBytes is the program's own.
inline int RunProgram(const std::vector<std::string>& args, std::string* output, int64_t& peakBytes,
                      int64_t& fromBytes) {
  std::vector<std::string> a = args;
  std::vector<char*> argv;
  for (std::string& s : a) argv.push_back(s.data());
  argv.push_back(nullptr);
  int fds[2] = {-1, -1};
  if (a.empty() || (output != nullptr && ::pipe2(fds, O_CLOEXEC) != 0)) return -1;
  fromBytes = test::ProcessStatusBytes("VmRSS:");
  const pid_t pid = ::fork();
  if (pid == 0) {
    // Only calls safe after a fork until the exec.
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null >= 0) ::dup2(null, 2);
    if (output != nullptr) ::dup2(fds[1], 1);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  if (output != nullptr) {
    ::close(fds[1]);
    char buffer[512];
    for (ssize_t n; pid > 0 && (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
      output->append(buffer, static_cast<size_t>(n));
    ::close(fds[0]);
  }
  if (pid < 0) return -1;
  int status = 0;
  struct rusage usage {};
  if (::wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status)) return -1;
  peakBytes = int64_t{usage.ru_maxrss} * 1024;
  return WEXITSTATUS(status);
}

// A 24-bit BMP, bottom-up, written a row at a time: row(y, bgr) fills picture row y (width
// pixels of blue, green, red).
inline bool WriteBmp24(const std::string& path, int32_t width, int32_t height,
                       const std::function<void(int64_t y, uint8_t* bgr)>& row) {
  const int64_t stride = (int64_t{width} * 3 + 3) / 4 * 4;
  std::vector<uint8_t> head(54, 0);
  auto le32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) head[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  head[0] = 'B', head[1] = 'M';
  le32(2, static_cast<uint32_t>(54 + stride * height));
  le32(10, 54);
  le32(14, 40);
  le32(18, static_cast<uint32_t>(width));
  le32(22, static_cast<uint32_t>(height));
  head[26] = 1, head[28] = 24;
  le32(34, static_cast<uint32_t>(stride * height));
  FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) return false;
  bool written = std::fwrite(head.data(), 1, head.size(), out) == head.size();
  std::vector<uint8_t> bytes(static_cast<size_t>(stride), 0);
  for (int64_t fileRow = 0; written && fileRow < height; ++fileRow) {
    row(height - 1 - fileRow, bytes.data());
    written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  }
  return std::fclose(out) == 0 && written;
}

}  // namespace tf::bench
