// Gradient rows in both builds of their positions loop (the AVX2 one and the baseline), rows
// narrower and wider than the 256-pixel pieces the loop works in, along lines of many angles:
// every pixel of a row reads as the colour asked of that pixel alone. The body a row takes is
// checked first, so that a switch that stopped working cannot leave one build untried, and the
// body that ran is the one the switch names (the bytes alone cannot tell: both builds give the
// same, but the AVX2 one dies on a processor without AVX2).
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "paint/Gradient.h"
#include "platform/Processor.h"
#include "raster/ColorMath.h"
#include "raster/FlatImage.h"

extern char** environ;

namespace tf {

static void PrintTo(GradientRowBody b, std::ostream* os) {
  *os << (b == GradientRowBody::kAvx2 ? "the AVX2 build" : "the baseline build");
}

namespace {

constexpr uint32_t kFixed = 0xFF000000u;  // colour source 255 in a colour word

// Forces the baseline build or not, and checks that the rows then take the body it names: the
// AVX2 build only where the program has one and the processor and the row-body setting
// (TF_ROW_BODIES) allow it.
void SwitchGradientBody(bool baseline) {
  ForceBaselineGradientRows(baseline);
  const bool avx2 = !baseline && TF_GRADIENT_AVX2 != 0 && ProcessorHasAvx2();
  EXPECT_EQ(GradientRowsBody(), avx2 ? GradientRowBody::kAvx2 : GradientRowBody::kBaseline)
      << (baseline ? "baseline forced" : "the widest body allowed");
}

struct ResetBody {
  ~ResetBody() { ForceBaselineGradientRows(false); }
};

// The setting reaches the rows: TF_ROW_BODIES=plain leaves the AVX2 build unused, as it leaves
// every other body wider than the baseline.
TEST(GradientRowBodies, TheRowBodySettingChoosesTheBody) {
  ResetBody reset;
  const bool plain = RowBodiesAllowed() == RowBodies::kPlain;
  if (plain) {
    EXPECT_FALSE(ProcessorHasAvx2());
  }
  SwitchGradientBody(false);
  if (plain) {
    EXPECT_EQ(GradientRowsBody(), GradientRowBody::kBaseline);
  }
  SwitchGradientBody(true);
  SwitchGradientBody(false);
}

// The build of the positions loop that ran each row, in every shape with and without repetition
// and mirroring, by a row alone and by a rectangle, is the one the switch names: the AVX2 build only
// where the program has one, the baseline is not forced and the processor and the row-body setting
// (TF_ROW_BODIES) allow it. A run under each setting checks each (the test below runs this one so).
TEST(GradientRowBodies, TheBodyThatRanIsTheOneTheSwitchNames) {
  ResetBody reset;
  CColorSlotGroup stops;
  ASSERT_TRUE(stops.SetStop(0, kFixed | 0x102030, 65536, 255));
  ASSERT_TRUE(stops.SetStop(1, kFixed | 0xF0E0D0, 65536, 40));
  ASSERT_TRUE(stops.Normalize());
  for (const bool baseline : {false, true, false}) {
    SCOPED_TRACE(baseline ? "baseline forced" : "the widest body allowed");
    SwitchGradientBody(baseline);
    const GradientRowBody want = !baseline && TF_GRADIENT_AVX2 != 0 && ProcessorHasAvx2()
                                     ? GradientRowBody::kAvx2
                                     : GradientRowBody::kBaseline;
    for (int32_t shape = 0; shape <= 2; ++shape)
      for (const int32_t endless : {0, 1})
        for (const int32_t mirror : {0, 1}) {
          SCOPED_TRACE(testing::Message() << "shape " << shape << " endless " << endless << " mirror " << mirror);
          CGradation r(TPoint{5 << 16, 3 << 16}, TPoint{90 << 16, 40 << 16}, &stops);
          ASSERT_TRUE(r.SetOptions(shape, mirror, endless, endless ? 1 : 3));
          std::vector<uint32_t> out(300);
          ClearGradientRowBodyRan();
          ASSERT_TRUE(r.PixelRow(-7, 11, static_cast<int32_t>(out.size()), out.data()));
          EXPECT_EQ(LastGradientRowBodyRan(), std::optional<GradientRowBody>(want)) << "a row";
          TMTC image(40, 3);
          ASSERT_TRUE(image.IsValid());
          SRectWH rect{0, 0, 40, 3};
          ClearGradientRowBodyRan();
          ASSERT_TRUE(r.FillRect(image, rect));
          EXPECT_EQ(LastGradientRowBodyRan(), std::optional<GradientRowBody>(want)) << "a rectangle";
        }
  }
}

// Runs this program's test above with TF_ROW_BODIES set to value (null: unset) and without the
// shard variables of this run; true when it ran and passed. Its output goes to output.
bool RunBodyTestWithSetting(const char* value, std::string& output) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry(*e);
    if (entry.rfind("TF_ROW_BODIES=", 0) == 0 || entry.rfind("GTEST_", 0) == 0) continue;
    env.push_back(entry);
  }
  if (value != nullptr) env.push_back(std::string("TF_ROW_BODIES=") + value);
  std::vector<std::string> args{"/proc/self/exe",
                                "--gtest_filter=GradientRowBodies.TheBodyThatRanIsTheOneTheSwitchNames"};
  std::vector<char*> argv, envp;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  int fds[2];
  if (::pipe(fds) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, "/proc/self/exe", &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  if (spawned != 0) {
    ::close(fds[0]);
    return false;
  }
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
    if (n <= 0) break;
    output.append(buffer, static_cast<size_t>(n));
  }
  ::close(fds[0]);
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 && output.find("[  PASSED  ] 1 test") != std::string::npos;
}

// The test above under every row-body setting (the baseline only, AVX2 at most, every body the
// processor offers), each in a process of its own as the setting is read once at start-up.
TEST(GradientRowBodies, EveryRowBodySettingRunsTheBodyItNames) {
  for (const char* value : {"plain", "avx2", static_cast<const char*>(nullptr)}) {
    std::string output;
    EXPECT_TRUE(RunBodyTestWithSetting(value, output))
        << "TF_ROW_BODIES=" << (value != nullptr ? value : "(unset)") << ":\n"
        << output;
  }
}

// Rows of 1, 255, 256, 257, 1000 and 4096 pixels (within one piece, at its edge, across several
// and many), from columns left of, at and right of the line's start, along lines of angles all
// round the turn, in every shape with and without repetition and mirroring, in both builds.
TEST(GradientRowBodies, RowsOfEveryWidthReadAsTheColourAtEachPixel) {
  ResetBody reset;
  CColorSlotGroup stops;
  // Four stops with alpha and a hard edge: neighbouring positions give different colours.
  ASSERT_TRUE(stops.SetStop(0, kFixed | 0x0000FF, 20000, 255));
  ASSERT_TRUE(stops.SetStop(1, kFixed | 0x30FF10, 0, 200));
  ASSERT_TRUE(stops.SetStop(2, kFixed | 0x000000, 30000, 9));
  ASSERT_TRUE(stops.SetStop(3, kFixed | 0xFF80C0, 65536, 255));
  ASSERT_TRUE(stops.Normalize());

  // Lines from (start) by (dx, dy) in 16.16: angles of 0, about 30, 45, 90, 135, 180, 250 and 330
  // degrees, of lengths shorter than a piece, about one and longer than the widest row.
  struct Line {
    const char* name;
    int32_t sx, sy, dx, dy;
  };
  const Line lines[] = {
      {"right", 100, 7, 300, 0},       {"thirty", -40, 3, 520, 300},       {"diagonal", 0, 0, 181, 181},
      {"down", 600, -50, 0, 90},       {"back_diagonal", 2000, 10, -700, 700}, {"left", 4000, 1, -5000, 0},
      {"steep", 1300, 20, -20, -57},   {"shallow_up", 10, 400, 3000, -1731},
  };
  struct Row {
    int32_t x, y;
  };
  const Row starts[] = {{-300, 0}, {0, 13}, {1111, -77}};
  int64_t checked = 0;
  for (const bool baseline : {false, true}) {
    SwitchGradientBody(baseline);
    for (const Line& line : lines)
      for (int32_t shape = 0; shape <= 2; ++shape)
        for (const int32_t endless : {0, 1})
          for (const int32_t mirror : {0, 1}) {
            const int32_t count = endless ? 1 : 3;
            CGradation r(&stops);
            ASSERT_TRUE(r.SetOptions(shape, mirror, endless, count));
            // The circular scale pair follows the shape in force when the line is set.
            r.SetLine(TPoint{line.sx * 65536, line.sy * 65536},
                      TPoint{(line.sx + line.dx) * 65536, (line.sy + line.dy) * 65536});
            for (const int32_t width : {1, 255, 256, 257, 1000, 4096})
              for (const Row& at : starts) {
                std::vector<uint32_t> out(static_cast<size_t>(width) + 1, 0xDEADBEEFu);
                ASSERT_TRUE(r.PixelRow(at.x, at.y, width, out.data()));
                for (int32_t i = 0; i < width; ++i) {
                  ASSERT_EQ(out[static_cast<size_t>(i)], ColorToPixel(r.ColorAt(at.x + i, at.y)))
                      << (baseline ? "baseline" : "widest") << " " << line.name << " shape " << shape
                      << " endless " << endless << " mirror " << mirror << " width " << width << " at ("
                      << at.x + i << ", " << at.y << ")";
                  ++checked;
                }
                ASSERT_EQ(out.back(), 0xDEADBEEFu) << "written past the row of " << width;
              }
          }
  }
  EXPECT_GT(checked, 0);
}

// A rectangle wider than a piece, filled at an offset in a wider picture, in both builds: each
// row's pixels are those of the colour at each pixel, and the columns outside are not touched.
TEST(GradientRowBodies, WideRectanglesFillAsTheColourAtEachPixel) {
  ResetBody reset;
  CColorSlotGroup stops;
  ASSERT_TRUE(stops.SetStop(0, kFixed | 0x102030, 65536, 255));
  ASSERT_TRUE(stops.SetStop(1, kFixed | 0xF0E0D0, 65536, 40));
  ASSERT_TRUE(stops.Normalize());
  for (const bool baseline : {false, true}) {
    SwitchGradientBody(baseline);
    for (int32_t shape = 0; shape <= 2; ++shape) {
      CGradation r(TPoint{37 << 16, 5 << 16}, TPoint{(37 + 211) << 16, (5 + 64) << 16}, &stops);
      ASSERT_TRUE(r.SetOptions(shape, 1, 1, 1));
      TMTC image(700, 6);
      ASSERT_TRUE(image.IsValid());
      image.FillAll(0x11223344u);
      SRectWH rect{3, 1, 690, 4};
      ASSERT_TRUE(r.FillRect(image, rect));
      for (int32_t y = 0; y < 6; ++y)
        for (int32_t x = 0; x < 700; ++x) {
          const bool inside = x >= 3 && x < 693 && y >= 1 && y < 5;
          ASSERT_EQ(image.GetPixel(x, y), inside ? ColorToPixel(r.ColorAt(x, y)) : 0x11223344u)
              << (baseline ? "baseline" : "widest") << " shape " << shape << " at (" << x << ", " << y << ")";
        }
    }
  }
}

}  // namespace
}  // namespace tf
