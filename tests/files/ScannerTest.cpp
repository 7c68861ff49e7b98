// The scanner: frames of every kind into pictures (synthetic data), and whole acquisitions on
// the scanner library's test device, checked against the library's own command-line front end.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <csignal>

#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "files/Scanner.h"
#include "platform/Host.h"
#include "platform/Warning.h"
#include "raster/DibImage.h"
#include "support/TempFolder.h"

namespace tf {
namespace {

// ---- frames

// One page's frames through an assembler that keeps at most maxSide a side.
struct Assembled {
  std::unique_ptr<TTC> picture;
  std::string refusal;
  int32_t scannedWidth = 0, scannedHeight = 0;
  size_t mostHeld = 0;  // the most bytes the assembler held at once
};

Assembled AssembleKeeping(const std::vector<std::pair<SScanFrame, std::vector<uint8_t>>>& frames,
                          int32_t maxSide) {
  CScanAssembler a(maxSide);
  Assembled out;
  for (const auto& [frame, data] : frames) {
    if (!a.BeginFrame(frame)) break;
    // In uneven pieces, as a device hands them over.
    size_t at = 0;
    bool ok = true;
    for (size_t piece = 1; at < data.size() && ok; piece = piece * 2 + 1) {
      const size_t n = std::min(piece, data.size() - at);
      ok = a.Append(data.data() + at, n);
      at += n;
      out.mostHeld = std::max(out.mostHeld, a.BytesHeld());
    }
    if (!ok || !a.EndFrame()) break;
  }
  out.picture = a.TakePicture();
  out.refusal = a.Refusal();
  out.scannedWidth = a.ScannedWidth();
  out.scannedHeight = a.ScannedHeight();
  return out;
}

std::unique_ptr<TTC> Assemble(const std::vector<std::pair<SScanFrame, std::vector<uint8_t>>>& frames,
                              std::string* refusal = nullptr) {
  Assembled a = AssembleKeeping(frames, kScanMaxSide);
  if (refusal != nullptr) *refusal = a.refusal;
  return std::move(a.picture);
}

std::vector<uint32_t> PixelsOf(const TTC& p) {
  std::vector<uint32_t> v;
  v.reserve(static_cast<size_t>(p.Width()) * static_cast<size_t>(p.Height()));
  for (int32_t y = 0; y < p.Height(); ++y)
    for (int32_t x = 0; x < p.Width(); ++x) v.push_back(p.GetPixel(x, y));
  return v;
}

TEST(ScanFrames, EveryKindOfFrameBecomesAnOpaquePicture) {
  using F = ScanFrameFormat;
  const uint16_t hi = 0xAB12, lo = 0x0433;  // 16-bit samples in host order: the high byte counts
  std::vector<uint8_t> sixteen(4);
  std::memcpy(sixteen.data(), &hi, 2);
  std::memcpy(sixteen.data() + 2, &lo, 2);
  std::vector<uint8_t> rgb16(12, 0);
  for (int i = 0; i < 6; ++i) {
    const uint16_t v = static_cast<uint16_t>((i * 40 + 1) << 8 | 0x7F);
    std::memcpy(rgb16.data() + i * 2, &v, 2);
  }
  struct Case {
    const char* name;
    std::vector<std::pair<SScanFrame, std::vector<uint8_t>>> frames;
    int32_t width, height;
    std::vector<uint32_t> pixels;
  } cases[] = {
      // 1 bit: 1 is black, most significant bit first; lines padded to two bytes.
      {"grey 1 bit", {{{F::kGray, 1, 10, 2, 2}, {0b10100000, 0b01000000, 0x00, 0xFF}}}, 10, 2,
       {0xFF000000, 0xFFFFFFFF, 0xFF000000, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF,
        0xFF000000, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF,
        0xFF000000, 0xFF000000}},
      {"grey 8 padded", {{{F::kGray, 8, 2, 4, 2}, {0x10, 0x20, 0xEE, 0xEE, 0x30, 0x40, 0xEE, 0xEE}}}, 2, 2,
       {0xFF101010, 0xFF202020, 0xFF303030, 0xFF404040}},
      {"grey 16", {{{F::kGray, 16, 2, 4, 1}, sixteen}}, 2, 1, {0xFFABABAB, 0xFF040404}},
      {"rgb 8", {{{F::kRgb, 8, 2, 6, 1}, {1, 2, 3, 4, 5, 6}}}, 2, 1, {0xFF010203, 0xFF040506}},
      {"rgb 16", {{{F::kRgb, 16, 2, 12, 1}, rgb16}}, 2, 1, {0xFF012951, 0xFF79A1C9}},
      {"three pass",
       {{{F::kRed, 8, 2, 2, 1}, {0x11, 0x22}}, {{F::kGreen, 8, 2, 2, 1}, {0x33, 0x44}}, {{F::kBlue, 8, 2, 2, 1}, {0x55, 0x66}}},
       2, 1, {0xFF113355, 0xFF224466}},
      {"three pass, other order",
       {{{F::kBlue, 8, 1, 1, 1}, {0x03}}, {{F::kRed, 8, 1, 1, 1}, {0x01}}, {{F::kGreen, 8, 1, 1, 1}, {0x02}}}, 1, 1,
       {0xFF010203}},
      // A hand scanner knows no height: the data counts it (a part line is dropped).
      {"hand scanner", {{{F::kGray, 8, 2, 2, -1}, {1, 2, 3, 4, 5, 6, 7}}}, 2, 3, {0xFF010101, 0xFF020202, 0xFF030303,
                                                                                  0xFF040404, 0xFF050505, 0xFF060606}},
  };
  for (const Case& c : cases) {
    std::unique_ptr<TTC> p = Assemble(c.frames);
    ASSERT_TRUE(p) << c.name;
    EXPECT_EQ(p->Width(), c.width) << c.name;
    EXPECT_EQ(p->Height(), c.height) << c.name;
    EXPECT_EQ(PixelsOf(*p), c.pixels) << c.name;
  }
}

TEST(ScanFrames, FramesThatCannotMakeAPictureAreRefusedBeforeTheyCostMemory) {
  using F = ScanFrameFormat;
  struct Case {
    const char* name;
    std::vector<std::pair<SScanFrame, std::vector<uint8_t>>> frames;
  } cases[] = {
      {"line shorter than its pixels", {{{F::kRgb, 8, 4, 11, 1}, std::vector<uint8_t>(11)}}},
      {"data shorter than its lines", {{{F::kGray, 8, 2, 2, 3}, {1, 2, 3}}}},
      {"depth 4", {{{F::kGray, 4, 2, 1, 1}, {0}}}},
      {"format 9", {{{static_cast<F>(9), 8, 1, 1, 1}, {0}}}},
      {"no lines", {{{F::kGray, 8, 1, 1, 0}, {}}}},
      {"bands of other widths", {{{F::kRed, 8, 2, 2, 1}, {1, 2}}, {{F::kGreen, 8, 3, 3, 1}, {1, 2, 3}}}},
      {"bands of other heights", {{{F::kRed, 8, 1, 1, 1}, {1}}, {{F::kGreen, 8, 1, 1, 2}, {1, 2}}}},
      {"a band missing", {{{F::kRed, 8, 1, 1, 1}, {1}}, {{F::kGreen, 8, 1, 1, 1}, {1}}}},
  };
  for (const Case& c : cases) {
    std::string refusal;
    EXPECT_FALSE(Assemble(c.frames, &refusal)) << c.name;
    EXPECT_FALSE(refusal.empty()) << c.name;
  }
}

// A page larger than a canvas keeps its top left, for every kind of frame: the same pixels as
// the whole page's, with the whole page's size known, and no more bytes of the frame held than a
// kept line (a hand scan: its kept lines).
TEST(ScanFrames, APageLargerThanACanvasKeepsItsTopLeftAndHoldsOnlyThat) {
  using F = ScanFrameFormat;
  uint32_t seed = 12345;
  auto frame = [&seed](F format, int32_t depth, int32_t width, int32_t padding, int32_t lines, int32_t dataLines,
                       int32_t partLine = 0) {
    const int32_t samples = format == F::kRgb ? 3 : 1;
    const int32_t stride = (width * samples * depth + 7) / 8 + padding;
    std::vector<uint8_t> data(static_cast<size_t>(stride) * static_cast<size_t>(dataLines) +
                              static_cast<size_t>(partLine));
    for (uint8_t& b : data) b = static_cast<uint8_t>((seed = seed * 1103515245u + 12345u) >> 23);
    return std::pair<SScanFrame, std::vector<uint8_t>>{{format, depth, width, stride, lines}, std::move(data)};
  };
  struct Case {
    const char* name;
    std::vector<std::pair<SScanFrame, std::vector<uint8_t>>> frames;
  };
  const std::vector<Case> cases = {
      {"grey 1 bit, padded", {frame(F::kGray, 1, 21, 1, 11, 11)}},
      {"grey 8 bits, padded", {frame(F::kGray, 8, 13, 3, 11, 11)}},
      {"grey 16 bits", {frame(F::kGray, 16, 13, 0, 11, 11)}},
      {"colour 8 bits", {frame(F::kRgb, 8, 13, 0, 11, 11)}},
      {"colour 8 bits, padded", {frame(F::kRgb, 8, 13, 2, 11, 11)}},
      {"colour 16 bits", {frame(F::kRgb, 16, 13, 1, 11, 11)}},
      {"three pass", {frame(F::kGreen, 8, 13, 1, 11, 11), frame(F::kRed, 8, 13, 1, 11, 11),
                      frame(F::kBlue, 8, 13, 1, 11, 11)}},
      {"more data than lines", {frame(F::kGray, 8, 13, 0, 11, 14)}},
      // The pieces of 127 bytes cross the last line 38 bytes into a line: the excess must not
      // become a line past the picture when the page is cut in width only.
      {"more data than lines, the excess arriving mid-line", {frame(F::kGray, 8, 41, 0, 5, 8)}},
      {"hand scanner, a part line at the end", {frame(F::kGray, 8, 13, 2, -1, 11, 5)}},
      {"hand scanner, colour", {frame(F::kRgb, 8, 13, 0, -1, 12)}},
  };
  for (const Case& c : cases) {
    const Assembled whole = AssembleKeeping(c.frames, kScanMaxSide);
    ASSERT_TRUE(whole.picture) << c.name << ": " << whole.refusal;
    const int32_t width = whole.picture->Width(), height = whole.picture->Height();
    EXPECT_EQ(whole.scannedWidth, width) << c.name;
    EXPECT_EQ(whole.scannedHeight, height) << c.name;
    // Wider, higher, both, at the limit and past it.
    for (const int32_t maxSide : {1, 5, 8, 11, 12, 13, 21, 40}) {
      const Assembled cut = AssembleKeeping(c.frames, maxSide);
      const std::string name = std::string(c.name) + ", keeping " + std::to_string(maxSide);
      ASSERT_TRUE(cut.picture) << name << ": " << cut.refusal;
      const int32_t keptWidth = std::min(width, maxSide), keptHeight = std::min(height, maxSide);
      ASSERT_EQ(cut.picture->Width(), keptWidth) << name;
      ASSERT_EQ(cut.picture->Height(), keptHeight) << name;
      EXPECT_EQ(cut.scannedWidth, width) << name;
      EXPECT_EQ(cut.scannedHeight, height) << name;
      std::vector<uint32_t> topLeft;
      for (int32_t y = 0; y < keptHeight; ++y)
        for (int32_t x = 0; x < keptWidth; ++x) topLeft.push_back(whole.picture->GetPixel(x, y));
      EXPECT_EQ(PixelsOf(*cut.picture), topLeft) << name;
      const SScanFrame& f = c.frames.front().first;
      const size_t keptLine = static_cast<size_t>(keptWidth * (f.format == F::kRgb ? 3 : 1) * f.depth + 7) / 8;
      // A frame that knows its height holds one kept line at a time; a hand scan its kept lines
      // (and a part line after them).
      EXPECT_LE(cut.mostHeld, f.lines > 0 ? keptLine : keptLine * static_cast<size_t>(keptHeight + 1)) << name;
    }
  }
  // At the canvas limit itself: a line of 10,003 pixels and a hand scan of 10,005 lines.
  std::vector<uint8_t> wide(10003 * 2);
  for (size_t i = 0; i < wide.size(); ++i) wide[i] = static_cast<uint8_t>(i * 7 + i / 10003);
  const Assembled cutWide = AssembleKeeping({{{F::kGray, 8, 10003, 10003, 2}, wide}}, kScanMaxSide);
  ASSERT_TRUE(cutWide.picture);
  EXPECT_EQ(cutWide.picture->Width(), 10000);
  EXPECT_EQ(cutWide.scannedWidth, 10003);
  EXPECT_EQ(cutWide.picture->GetPixel(9999, 1), (0xFF000000u | 0x010101u * wide[10003 + 9999]));
  EXPECT_LE(cutWide.mostHeld, 10000u);
  std::vector<uint8_t> tall(2 * 10005 + 1);
  for (size_t i = 0; i < tall.size(); ++i) tall[i] = static_cast<uint8_t>(i * 13);
  const Assembled cutTall = AssembleKeeping({{{F::kGray, 8, 2, 2, -1}, tall}}, kScanMaxSide);
  ASSERT_TRUE(cutTall.picture);
  EXPECT_EQ(cutTall.picture->Height(), 10000);
  EXPECT_EQ(cutTall.scannedHeight, 10005);
  EXPECT_EQ(cutTall.picture->GetPixel(1, 9999), (0xFF000000u | 0x010101u * tall[2 * 9999 + 1]));
}

// ---- acquisitions on the test device

// The test device's settings folder, as the library reads it (SANE_CONFIG_DIR).
class ScannerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(folder_.Path().empty());
    std::ofstream(folder_.File("dll.conf")) << "test\n";
    // A small area at 50 dpi: pictures of 157 x 196.
    std::ofstream(folder_.File("test.conf"))
        << "number_of_devices 2\nmode Gray\ndepth 8\nresolution 50.0\ntest-picture \"Solid black\"\n"
           "geometry_min 0.0\ngeometry_max 300.0\ngeometry_quant 1.0\ntl_x 0.0\ntl_y 0.0\nbr_x 80.0\nbr_y 100.0\n";
    const char* old = std::getenv("SANE_CONFIG_DIR");
    hadConfig_ = old != nullptr;
    if (hadConfig_) oldConfig_ = old;
    setenv("SANE_CONFIG_DIR", folder_.Path().c_str(), 1);
    before_ = SetWarningHost(&warnings_);
    // The library is there (deps.sh installs it); without it these tests cannot run.
    if (!LibraryPresent()) GTEST_SKIP() << "the scanner library is not installed";
  }
  void TearDown() override {
    SetWarningHost(before_);
    if (hadConfig_) setenv("SANE_CONFIG_DIR", oldConfig_.c_str(), 1);
    else unsetenv("SANE_CONFIG_DIR");
  }
  static bool LibraryPresent() {
    void* h = dlopen("libsane.so.1", RTLD_NOW | RTLD_LOCAL);
    if (h != nullptr) dlclose(h);
    return h != nullptr;
  }
  test::ScopedTempFolder folder_{"scanner"};
  RecordingWarningHost warnings_;
  WarningHost* before_ = nullptr;
  bool hadConfig_ = false;
  std::string oldConfig_;
};

// The C library loads its unwinder under the loader's lock when the first thread of a process
// ends or is cancelled. The test device's reader thread ends at the end of each page while the
// scan cancels it asynchronously: cancelled right then, it dies holding that lock, and the scan
// then waits for ever to unload the scanner library. A thread ended first loads the unwinder.
void LoadTheUnwinder() {
  pthread_t thread;
  if (pthread_create(&thread, nullptr, +[](void*) -> void* { pthread_exit(nullptr); }, nullptr) == 0)
    pthread_join(thread, nullptr);
}

// Runs the body in a forked child and expects it to end with no failure; the child leaves by
// _exit, so the scanner library's own leaks are never counted, and writes its failures to the
// error output. The child ends when its body does, however long that takes on a busy machine:
// nothing here limits its time (a child that never ended would meet the test process's limit).
template <typename Body>
void InChild(Body body) {
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // A group of its own: whatever the body starts goes with it (below).
    setpgid(0, 0);
    LoadTheUnwinder();
    body();
    const ::testing::TestResult* result = ::testing::UnitTest::GetInstance()->current_test_info()->result();
    for (int i = 0; i < result->total_part_count(); ++i) {
      const ::testing::TestPartResult& part = result->GetTestPartResult(i);
      if (part.failed())
        std::fprintf(stderr, "child: %s:%d: %s\n", part.file_name() ? part.file_name() : "?", part.line_number(),
                     part.message());
    }
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
  }
  setpgid(pid, pid);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A process the body started and left behind would hold the test's output open after the test
  // ends, and the run would wait on it.
  kill(-pid, SIGKILL);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
}

// Chooses a device, sets options, presses Scan (or Cancel), waits or cancels.
struct ScriptedScanner : ScannerUiHost {
  int32_t choose = 0;
  std::vector<std::pair<std::string, std::string>> texts;
  std::vector<std::pair<std::string, double>> numbers;
  bool scan = true;
  bool cancelWhileReading = false;
  std::vector<std::string> devices;
  std::vector<SScanOption> options;
  std::vector<std::string> failedOptions;

  int32_t ChooseDevice(const std::vector<SScannerDevice>& list, int32_t) override {
    for (const SScannerDevice& d : list) devices.push_back(d.name);
    return choose;
  }
  bool RunScanDialog(CScanSession& session) override {
    // Options that are inactive until another is set (a three-pass order needs three-pass on)
    // get a second try.
    std::vector<std::string> failed;
    for (int pass = 0; pass < 2; ++pass) {
      failed.clear();
      for (const auto& [name, value] : texts)
        if (!session.SetText(name, value)) failed.push_back(name);
      for (const auto& [name, value] : numbers)
        if (!session.SetNumber(name, value)) failed.push_back(name);
    }
    failedOptions = failed;
    options = session.Options();
    return scan;
  }
  void WaitForTransfer(CScanSession& session, const std::function<bool()>& finished) override {
    if (cancelWhileReading) {
      // The cancel comes once the page is flowing: the library's test device stops its reader
      // thread at once, which must not be in the middle of setting itself up.
      while (session.BytesRead() == 0 && !finished()) std::this_thread::yield();
      session.CancelTransfer();
    }
    while (!finished()) std::this_thread::yield();
  }
};

// What the library's own front end scans with the same options: a PNM file read back.
struct Pnm {
  int32_t width = 0, height = 0;
  std::vector<uint32_t> pixels;
};

// Where the samples of a PNM file begin and where the file ends, from its first bytes: false
// until they hold the whole header, or when it is no PNM the front end writes.
struct PnmLayout {
  char kind = 0;  // '4' bitmap, '5' grey, '6' colour
  int32_t width = 0, height = 0, maxValue = 1;
  size_t samplesAt = 0, lineBytes = 0, fileBytes = 0;
};

bool ReadPnmHeader(const std::vector<uint8_t>& file, PnmLayout& layout) {
  size_t at = 2;
  const auto skip = [&] {
    for (;;) {
      while (at < file.size() && std::isspace(file[at])) ++at;
      if (at >= file.size() || file[at] != '#') return;
      while (at < file.size() && file[at] != '\n') ++at;
    }
  };
  // A number, whole only when something follows it.
  const auto number = [&] {
    skip();
    int32_t n = 0;
    const size_t first = at;
    for (; at < file.size() && std::isdigit(file[at]) && n < (1 << 24); ++at) n = n * 10 + (file[at] - '0');
    return at > first && at < file.size() ? n : -1;
  };
  if (file.size() < 2 || file[0] != 'P' || (file[1] != '4' && file[1] != '5' && file[1] != '6')) return false;
  layout.kind = static_cast<char>(file[1]);
  layout.width = number();
  layout.height = number();
  layout.maxValue = layout.kind == '4' ? 1 : number();
  if (layout.width <= 0 || layout.height <= 0 || layout.maxValue <= 0) return false;
  const size_t width = static_cast<size_t>(layout.width);
  const size_t sampleBytes = (layout.kind == '6' ? 3 : 1) * (layout.maxValue > 255 ? 2 : 1);
  layout.lineBytes = layout.kind == '4' ? (width + 7) / 8 : width * sampleBytes;
  layout.samplesAt = at + 1;  // past the one white space that ends the header
  layout.fileBytes = layout.samplesAt + layout.lineBytes * static_cast<size_t>(layout.height);
  return true;
}

// Runs the library's own front end and reads the picture it writes, to its last byte: that
// decides, not how the front end ends. (The test device cancels its reader thread
// asynchronously at the end of a page; a reader cancelled while the C library loads its unwinder
// dies holding the loader's lock, and the front end, whose picture is whole by then, waits for
// ever to unload the library. It is ended once its picture is read.)
bool RunScanImage(const std::string& args, Pnm& pnm) {
  const std::string command = "exec scanimage --format=pnm " + args + " 2>/dev/null";
  int fds[2];
  if (pipe(fds) != 0) return false;
  const pid_t pid = fork();
  if (pid < 0) {
    close(fds[0]);
    close(fds[1]);
    return false;
  }
  if (pid == 0) {
    dup2(fds[1], STDOUT_FILENO);
    close(fds[0]);
    close(fds[1]);
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  std::vector<uint8_t> file;
  PnmLayout layout;
  bool header = false;
  std::vector<uint8_t> chunk(size_t{1} << 16);
  for (;;) {
    header = header || ReadPnmHeader(file, layout);
    if (header && file.size() >= layout.fileBytes) break;
    const ssize_t got = read(fds[0], chunk.data(), chunk.size());
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;  // the front end ended (or failed) before its picture was whole
    file.insert(file.end(), chunk.begin(), chunk.begin() + got);
  }
  close(fds[0]);
  kill(pid, SIGKILL);
  while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
  if (!header || file.size() < layout.fileBytes) return false;
  pnm.width = layout.width;
  pnm.height = layout.height;
  const size_t width = static_cast<size_t>(layout.width), height = static_cast<size_t>(layout.height);
  const size_t samples = layout.kind == '6' ? 3 : 1, bytes = layout.maxValue > 255 ? 2 : 1;
  pnm.pixels.assign(width * height, 0);
  uint32_t* pixel = pnm.pixels.data();
  for (size_t y = 0; y < height; ++y) {
    const uint8_t* row = file.data() + layout.samplesAt + y * layout.lineBytes;
    for (size_t x = 0; x < width; ++x, ++pixel) {
      if (layout.kind == '4') {
        *pixel = (row[x / 8] >> (7 - x % 8)) & 1 ? 0xFF000000u : 0xFFFFFFFFu;
        continue;
      }
      // The high byte of each sample (PNM is big-endian).
      const uint8_t* p = row + x * samples * bytes;
      const uint32_t r = p[0], g = p[(samples - 1) / 2 * bytes], b = p[(samples - 1) * bytes];
      *pixel = 0xFF000000u | r << 16 | g << 8 | b;
    }
  }
  return true;
}

// The top left width x height of the picture's pixels, row by row.
std::vector<uint32_t> TopLeftPixels(const Pnm& pnm, int32_t width, int32_t height) {
  std::vector<uint32_t> pixels;
  for (int32_t y = 0; y < height; ++y) {
    const size_t row = static_cast<size_t>(y) * static_cast<size_t>(pnm.width);
    for (int32_t x = 0; x < width; ++x) pixels.push_back(pnm.pixels[row + static_cast<size_t>(x)]);
  }
  return pixels;
}

// Where a picture first differs from the top left of what the front end scanned, or nothing when
// every pixel of it is the same.
std::string FirstDifferenceFromTopLeft(const TTC& picture, const Pnm& pnm) {
  for (int32_t y = 0; y < picture.Height(); ++y) {
    const uint32_t* row = picture.Pixel(0, y);
    const uint32_t* expected = pnm.pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(pnm.width);
    if (std::memcmp(row, expected, sizeof(uint32_t) * static_cast<size_t>(picture.Width())) == 0) continue;
    int32_t x = 0;
    while (row[x] == expected[x]) ++x;
    char text[96];
    std::snprintf(text, sizeof text, "first difference at %d,%d: %08X instead of %08X", x, y, row[x], expected[x]);
    return text;
  }
  return {};
}

// A setting of the test device: its options as the scanner host sets them and the same settings as
// the library's own front end takes them, with what a case expects of the scan.
struct DeviceCase {
  const char* name;
  std::vector<std::pair<std::string, std::string>> texts;
  std::vector<std::pair<std::string, double>> numbers;
  const char* args;
  // The size the front end scans, where a case checks it.
  int32_t width = 0, height = 0;
  // The front end does not honour padded lines: the model is the unpadded scan, cut to width.
  bool cutToWidth = false;
};

TEST_F(ScannerTest, PicturesOfEveryModeMatchTheLibrarysOwnFrontEnd) {
  // The scanner library and its test device keep buffers they never free: each acquisition
  // runs in a child process that ends without the leak check.
  InChild([&] {
    const DeviceCase cases[] = {
        {"colour 8", {{"mode", "Color"}, {"test-picture", "Color pattern"}}, {{"depth", 8}},
         "--mode Color --test-picture 'Color pattern' --depth 8"},
        {"grey 8 grid", {{"mode", "Gray"}, {"test-picture", "Grid"}}, {{"depth", 8}},
         "--mode Gray --test-picture Grid --depth 8"},
        {"grey 1", {{"mode", "Gray"}, {"test-picture", "Grid"}}, {{"depth", 1}},
         "--mode Gray --test-picture Grid --depth 1"},
        {"colour 16", {{"mode", "Color"}, {"test-picture", "Color pattern"}}, {{"depth", 16}},
         "--mode Color --test-picture 'Color pattern' --depth 16"},
        {"three pass", {{"mode", "Color"}, {"test-picture", "Color pattern"}, {"three-pass-order", "GBR"}},
         {{"depth", 8}, {"three-pass", 1}}, "--mode Color --test-picture 'Color pattern' --depth 8 --three-pass=yes --three-pass-order GBR"},
        {"hand scanner", {{"mode", "Gray"}, {"test-picture", "Grid"}}, {{"hand-scanner", 1}},
         "--mode Gray --test-picture Grid --hand-scanner=yes"},
        {"padded lines", {{"mode", "Color"}, {"test-picture", "Color pattern"}}, {{"ppl-loss", 7}},
         "--mode Color --test-picture 'Color pattern'", 0, 0, true},
    };
    for (const DeviceCase& c : cases) {
      ScriptedScanner host;
      host.texts = c.texts;
      host.numbers = c.numbers;
      CScanSession session;
      std::unique_ptr<TTC> picture = session.AcquireImage(host);
      ASSERT_TRUE(picture) << c.name << ": " << ::testing::PrintToString(warnings_.Texts());
      EXPECT_TRUE(host.failedOptions.empty()) << c.name << ::testing::PrintToString(host.failedOptions);
      EXPECT_EQ(session.State(), 1) << "wound down";
      Pnm expected;
      ASSERT_TRUE(RunScanImage(std::string("-d test:0 ") + c.args, expected)) << c.name;
      if (c.cutToWidth && picture->Width() < expected.width) {
        expected.pixels = TopLeftPixels(expected, picture->Width(), expected.height);
        expected.width = picture->Width();
        EXPECT_EQ(picture->Width(), 150) << "seven pixels of each line are padding";
      }
      ASSERT_EQ(picture->Width(), expected.width) << c.name;
      ASSERT_EQ(picture->Height(), expected.height) << c.name;
      EXPECT_EQ(PixelsOf(*picture), expected.pixels) << c.name;
    }
    EXPECT_TRUE(warnings_.Texts().empty());
  });
}

// A scan past the canvas limit at 1200 dpi: the top left of what the library's own front end
// scans, and the document is told the scanned size, so that it says what was cut.
TEST_F(ScannerTest, AScanLargerThanACanvasKeepsItsTopLeft) {
  InChild([&] {
    const DeviceCase cases[] = {
        {"grey 8, taller", {{"mode", "Gray"}, {"test-picture", "Grid"}},
         {{"depth", 8}, {"resolution", 1200}, {"br-x", 10}, {"br-y", 250}},
         "--mode Gray --test-picture Grid --depth 8 --resolution 1200 -x 10 -y 250", 472, 11811},
        {"colour 8, wider", {{"mode", "Color"}, {"test-picture", "Color pattern"}},
         {{"depth", 8}, {"resolution", 1200}, {"br-x", 220}, {"br-y", 3}},
         "--mode Color --test-picture 'Color pattern' --depth 8 --resolution 1200 -x 220 -y 3", 10393, 141},
        {"grey 1, wider", {{"mode", "Gray"}, {"test-picture", "Grid"}},
         {{"depth", 1}, {"resolution", 1200}, {"br-x", 220}, {"br-y", 3}},
         "--mode Gray --test-picture Grid --depth 1 --resolution 1200 -x 220 -y 3", 10393, 141},
    };
    for (const DeviceCase& c : cases) {
      ScriptedScanner host;
      host.texts = c.texts;
      host.numbers = c.numbers;
      std::unique_ptr<TTC> kept;
      int32_t scannedWidth = 0, scannedHeight = 0;
      NewDocumentFromScanFn before = SetNewDocumentFromScan([&](std::unique_ptr<TTC> p, int32_t w, int32_t h) {
        kept = std::move(p);
        scannedWidth = w;
        scannedHeight = h;
        return true;
      });
      EXPECT_TRUE(NewFromScanner(host)) << c.name;
      SetNewDocumentFromScan(before);
      ASSERT_TRUE(kept) << c.name << ": " << ::testing::PrintToString(warnings_.Texts());
      EXPECT_TRUE(host.failedOptions.empty()) << c.name << ::testing::PrintToString(host.failedOptions);
      EXPECT_EQ(scannedWidth, c.width) << c.name;
      EXPECT_EQ(scannedHeight, c.height) << c.name;
      Pnm whole;
      ASSERT_TRUE(RunScanImage(std::string("-d test:0 ") + c.args, whole)) << c.name;
      ASSERT_EQ(whole.width, c.width) << c.name;
      ASSERT_EQ(whole.height, c.height) << c.name;
      const int32_t keptWidth = std::min(c.width, kScanMaxSide), keptHeight = std::min(c.height, kScanMaxSide);
      ASSERT_EQ(kept->Width(), keptWidth) << c.name;
      ASSERT_EQ(kept->Height(), keptHeight) << c.name;
      EXPECT_EQ(FirstDifferenceFromTopLeft(*kept, whole), "") << c.name;
    }
    // The scan itself says nothing: the new document says what it kept.
    EXPECT_TRUE(warnings_.Texts().empty()) << ::testing::PrintToString(warnings_.Texts());
  });
}

TEST_F(ScannerTest, AFeederGivesItsTenPagesAndTheFirstIsKept) {
  // The scanner library and its test device keep buffers they never free: each acquisition
  // runs in a child process that ends without the leak check.
  InChild([&] {
    ScriptedScanner host;
    host.texts = {{"source", "Automatic Document Feeder"}, {"test-picture", "Solid white"}};
    CScanSession session;
    std::unique_ptr<TTC> picture = session.AcquireImage(host);
    ASSERT_TRUE(picture);
    EXPECT_EQ(session.PageCount(), 10);
    EXPECT_EQ(picture->GetPixel(3, 3), 0xFFFFFFFFu);
    EXPECT_EQ(host.devices, (std::vector<std::string>{"test:0", "test:1"}));
    EXPECT_EQ(session.ChosenDevice(), "test:0");
    EXPECT_TRUE(warnings_.Texts().empty());
  });
}

TEST_F(ScannerTest, CancelsEndSilentlyAndFailuresSayOnceAndEnd) {
  // The scanner library and its test device keep buffers they never free: each acquisition
  // runs in a child process that ends without the leak check. Each acquisition that stops a
  // device in the middle of a page has a child of its own: the test device stops its reader
  // thread at once, wherever it is, and a reader stopped inside the allocator leaves it locked
  // for whatever that process does next.
  InChild([&] {
    ScriptedScanner host;
    host.choose = -1;  // the device choice cancelled
    CScanSession session;
    EXPECT_FALSE(session.AcquireImage(host));
    host.choose = 1;
    host.scan = false;  // the options dialog cancelled
    EXPECT_FALSE(session.AcquireImage(host));
    EXPECT_EQ(session.ChosenDevice(), "test:1");
    EXPECT_TRUE(warnings_.Texts().empty()) << ::testing::PrintToString(warnings_.Texts());
  });
  InChild([&] {
    ScriptedScanner host;
    host.cancelWhileReading = true;  // cancelled while reading
    // Slow reads, so that the cancel comes while the page is read.
    host.numbers = {{"resolution", 600}, {"read-delay", 1}, {"read-delay-duration", 100000}};
    CScanSession session;
    EXPECT_FALSE(session.AcquireImage(host));
    // The page is 4.5 MB; the read stopped long before its end.
    EXPECT_GT(session.BytesRead(), 0);
    EXPECT_LT(session.BytesRead(), 1 << 20);
    EXPECT_EQ(session.State(), 1);
    EXPECT_TRUE(warnings_.Texts().empty()) << ::testing::PrintToString(warnings_.Texts());
  });
  // A device whose reads fail: one message, no picture, no retry for ever.
  for (const char* status : {"SANE_STATUS_IO_ERROR", "SANE_STATUS_JAMMED", "SANE_STATUS_NO_MEM"}) {
    InChild([&] {
      ScriptedScanner host;
      host.texts = {{"read-return-value", status}};
      CScanSession session;
      EXPECT_FALSE(session.AcquireImage(host)) << status;
      EXPECT_EQ(warnings_.Texts(), (std::vector<std::string>{"TWAIN_ReportLastError: an error occurred"})) << status;
      EXPECT_EQ(warnings_.Captions(), (std::vector<std::string>{"TWAIN Error"}));
      EXPECT_EQ(session.State(), 1);
    });
  }
}

// Searching the devices shows the busy cursor (the list comes with the arrow again), and the
// library's network state goes to the user's cache folder, not the system's variable data.
TEST_F(ScannerTest, TheDeviceSearchShowsTheBusyCursorAndKeepsStateInTheUsersFolders) {
  InChild([&] {
    test::ScopedTempFolder cache("scancache");
    unsetenv("SNMP_PERSISTENT_DIR");
    setenv("XDG_CACHE_HOME", cache.Path().c_str(), 1);
    RecordingCursorHost cursors;
    CursorHost* before = SetCursorHost(&cursors);
    struct ListHost : ScriptedScanner {
      RecordingCursorHost* cursors = nullptr;
      intptr_t cursorAtList = -1;
      int32_t ChooseDevice(const std::vector<SScannerDevice>& list, int32_t current) override {
        cursorAtList = cursors->Current();
        return ScriptedScanner::ChooseDevice(list, current);
      }
    } host;
    host.cursors = &cursors;
    host.choose = -1;
    CScanSession session;
    EXPECT_FALSE(session.SelectImageSource(host));
    SetCursorHost(before);
    EXPECT_FALSE(host.devices.empty());
    ASSERT_FALSE(cursors.History().empty()) << "no busy cursor while the devices were searched";
    EXPECT_EQ(cursors.History().front(), kCursorWait);
    EXPECT_EQ(host.cursorAtList, 0) << "the list shows with the busy cursor still up";
    const char* state = std::getenv("SNMP_PERSISTENT_DIR");
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(std::string(state), cache.Path() + "/tintaframe4/snmp");
    // A folder the user names is kept.
    setenv("SNMP_PERSISTENT_DIR", "/tmp/users-own", 1);
    EXPECT_EQ(KeepScannerStateInUserFolders(), "/tmp/users-own");
  });
}

TEST_F(ScannerTest, WithoutTheLibraryTheLoadMessageAndNothingElse) {
  // The scanner library and its test device keep buffers they never free: each acquisition
  // runs in a child process that ends without the leak check.
  InChild([&] {
    const std::string old = CScanSession::SetLibraryName("libsane-that-is-not-there.so.1");
    ScriptedScanner host;
    CScanSession session;
    EXPECT_FALSE(session.AcquireImage(host));
    CScanSession::SetLibraryName(old);
    EXPECT_EQ(warnings_.Texts(), (std::vector<std::string>{"Unable to load Source Manager (libsane.so.1)"}));
    EXPECT_TRUE(host.devices.empty());
    // The command: nothing scanned, no document asked for.
    int documents = 0;
    NewDocumentFromScanFn before = SetNewDocumentFromScan([&](std::unique_ptr<TTC>, int32_t, int32_t) { return ++documents > 0; });
    host.choose = -1;
    EXPECT_FALSE(NewFromScanner(host));
    SetNewDocumentFromScan(before);
    EXPECT_EQ(documents, 0);
  });
}

TEST_F(ScannerTest, TheCommandOpensTheFirstPageAsANewDocument) {
  // The scanner library and its test device keep buffers they never free: each acquisition
  // runs in a child process that ends without the leak check.
  InChild([&] {
    ScriptedScanner host;
    host.texts = {{"test-picture", "Solid white"}};
    std::vector<std::pair<int32_t, int32_t>> made;
    NewDocumentFromScanFn before = SetNewDocumentFromScan([&](std::unique_ptr<TTC> p, int32_t w, int32_t h) {
      made.emplace_back(p->Width(), p->Height());
      EXPECT_EQ(std::make_pair(w, h), made.back()) << "nothing was cut";
      return true;
    });
    EXPECT_TRUE(NewFromScanner(host));
    SetNewDocumentFromScan(before);
    ASSERT_EQ(made.size(), 1u);
    EXPECT_GT(made[0].first, 0);
    // Without the document half the command says so on the developer output and makes nothing.
    NewDocumentFromScanFn none = SetNewDocumentFromScan({});
    EXPECT_FALSE(NewFromScanner(host));
    SetNewDocumentFromScan(none);
  });
}

}  // namespace
}  // namespace tf
