#pragma once

// Memory of one piece of work measured in a child process of its own (Release benchmarks), so
// that one measure's pages never count for the next: the child reports its peak resident bytes
// above what it held before the work (VmHWM after the peak was started over), the settled
// resident bytes with what the work made still held, the kept picture's own bytes (w * h * 4)
// and the seconds. Also the 24-bit BMP writer the picture benchmarks share.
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
