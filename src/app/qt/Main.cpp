// The program's entry: Qt's settings, the QApplication, then the main block.
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/qt/DisplayProbe.h"
#include "app/qt/MainForm.h"
#include "program/Startup.h"
#include "app/qt/Program.h"
#include "platform/Stream.h"

#ifdef TF_LSAN_SUPPRESSIONS
// Sanitizer builds: the leaks Qt and fontconfig report of their own are listed in this file.
extern "C" const char* __lsan_default_options() { return "suppressions=" TF_LSAN_SUPPRESSIONS; }
#endif

namespace {

// On the offscreen platform (render runs, and viewer runs without a display) the window calls
// that place and raise windows have nothing to act on; Qt says so on every call, which would bury
// the run's own lines on standard error.
QtMessageHandler g_qtMessages = nullptr;
void QuietOffscreenMessages(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type == QtWarningMsg && message.startsWith(QLatin1String("This plugin does not support"))) return;
  if (g_qtMessages != nullptr) {
    g_qtMessages(type, context, message);
  } else {
    std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
  }
}

}  // namespace

int main(int argc, char** argv) {
  // A write past the file-size limit (ulimit -f) fails as a save that fails, in every mode,
  // instead of ending the program with the documents' unsaved work.
  tf::IgnoreFileSizeSignal();
  // All geometry is in pixels; floating tool windows place themselves, which needs X11.
  setenv("QT_ENABLE_HIGHDPI_SCALING", "0", 1);
  // Render runs paint into memory, and viewer runs do on a machine without a display.
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  const char* asked = std::getenv("QT_QPA_PLATFORM");
  std::string platform = tf::ChoosePlatform(arguments, asked, std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY"));
  // Qt's X11 platform aborts without a display, in English and with a signal: say it in the
  // program's language, with the way to render without one, and end with a plain failure.
  if (tf::StartsWithoutDisplay(arguments, asked, platform, tf::X11DisplayReachable)) {
    std::fprintf(stderr, "%s\n", tf::NoDisplayMessage(argc > 0 && argv[0] != nullptr ? argv[0] : "").c_str());
    return 1;
  }
  if (!platform.empty()) setenv("QT_QPA_PLATFORM", platform.c_str(), 1);
  // Render and viewer runs use Qt's own event dispatcher rather than glib's main loop (a user's
  // setting stays): they show no toolkit dialog that needs glib's loop, and glib ends a process
  // whose allocation fails from inside its logging, where a run short of memory must say why
  // and end with its own code.
  if (tf::AsksUnattendedRun(arguments)) setenv("QT_NO_GLIB", "1", 0);
  const char* chosen = std::getenv("QT_QPA_PLATFORM");
  if (chosen != nullptr && std::strcmp(chosen, "offscreen") == 0) g_qtMessages = qInstallMessageHandler(QuietOffscreenMessages);
  // The application comes first: the colour depth question needs a screen.
  QApplication application(argc, argv);
  tf::RegisterMainForm();
  return tf::RunProgram(argc, argv);
}
