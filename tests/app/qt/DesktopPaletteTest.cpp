// The program's start takes the desktop's palette for its own controls, as Qt's widgets do.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPalette>
#include <QTimer>
#include <QWidget>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/qt/Program.h"
#include "controls/Appearance.h"
#include "controls/qt/UiAppearance.h"
#include "raster/ColorConvert.h"

namespace tf {
namespace {

std::array<uint32_t, kAppearanceColorCount> g_seenByTheMainWindow{};
bool g_mainWindowAsked = false;

// Runs the program's start under a dark desktop palette and ends the process: 0 when the
// controls' colours were those of the palette (also when the main window was to be made), 1 when
// not. The main window is never made: the start ends there.
[[noreturn]] void StartUnderADarkPalette() {
  QApplication::setPalette(QPalette(QColor("#31363b"), QColor("#2a2e32")));
  ResetAppearanceManager(ClassicSystemColors());
  SetMainWindowFactory([](const ProgramStart&) -> std::unique_ptr<ProgramMainWindow> {
    g_seenByTheMainWindow = AppearanceColors;
    g_mainWindowAsked = true;
    return nullptr;
  });
  // A box the start shows (the test program has no language module beside it) is closed.
  QTimer closer;
  QObject::connect(&closer, &QTimer::timeout, [] {
    if (QWidget* box = QApplication::activeModalWidget()) box->close();
  });
  closer.start(20);
  std::string program = "tintaframe4";
  char* argv[] = {program.data(), nullptr};
  RunProgram(1, argv);
  closer.stop();
  const SystemColorTable want = SystemColorsFromPalette(QApplication::palette());
  int32_t wrong = want == ClassicSystemColors() ? 1 : 0;
  for (int32_t i = 0; i < kSystemColorCount; ++i) {
    const uint32_t expected = ColorToBGRA(want[i], 255);
    if (AppearanceColors[i] != expected || (g_mainWindowAsked && g_seenByTheMainWindow[i] != expected)) {
      std::fprintf(stderr, "entry %d: %08x, the palette gives %08x\n", i, AppearanceColors[i], expected);
      ++wrong;
    }
  }
  std::fflush(stderr);
  std::_Exit(wrong == 0 ? 0 : 1);
}

// The start changes process-wide state (settings, hosts, the instance lock), so it runs in a
// process of its own.
TEST(DesktopPaletteTest, TheStartTakesTheDesktopPaletteForTheControls) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(StartUnderADarkPalette(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace tf
