// The program's main block on Qt.
#include "app/qt/Program.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QWidget>
#include <clocale>

#include "program/AppPresetSettings.h"
#include "program/AppProfile.h"
#include "program/Startup.h"
#include "docwindow/qt/CursorSlots.h"
#include "toolwindow/qt/ToolWindowParts.h"
#include "platform/Debug.h"
#include "platform/Registry.h"
#include "program/RenderMode.h"
#include "platform/qt/QtHosts.h"
#include "platform/qt/SingleInstanceQt.h"
#include "platform/qt/ToolkitTranslations.h"
#include "controls/Appearance.h"
#include "raster/Composite.h"
#include "controls/ToolGlyphs.h"
#include "controls/qt/UiAppearance.h"
#include "controls/qt/UiHosts.h"

namespace tf {
namespace {

MainWindowFactory& Factory() {
  static MainWindowFactory factory;
  return factory;
}

class UnseenPaintFilter final : public QObject {
 public:
  bool eventFilter(QObject*, QEvent* event) override { return event->type() == QEvent::Paint; }
};

UnseenPaintFilter* g_unseenPaints = nullptr;

}  // namespace

bool DropPaintsWhereUnseen(bool on) {
  QCoreApplication* application = QCoreApplication::instance();
  if (!on || application == nullptr || QGuiApplication::platformName() != QLatin1String("offscreen")) {
    if (g_unseenPaints != nullptr && application != nullptr) application->removeEventFilter(g_unseenPaints);
    delete g_unseenPaints;
    g_unseenPaints = nullptr;
    return false;
  }
  if (g_unseenPaints == nullptr) {
    g_unseenPaints = new UnseenPaintFilter;
    application->installEventFilter(g_unseenPaints);
  }
  return true;
}

void ProgramMainWindow::RaiseAndRestore() {
  QWidget* w = Window();
  if (w == nullptr) return;
  if (w->isMinimized()) w->setWindowState(w->windowState() & ~Qt::WindowMinimized);
  w->show();
  w->raise();
  w->activateWindow();
}

MainWindowFactory SetMainWindowFactory(MainWindowFactory factory) {
  MainWindowFactory before = std::move(Factory());
  Factory() = std::move(factory);
  return before;
}

bool HasMainWindowFactory() { return static_cast<bool>(Factory()); }

int RunProgram(int argc, char** argv) {
  // The QApplication set the user's locale; numbers are written and read with "." everywhere.
  std::setlocale(LC_NUMERIC, "C");

  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i] != nullptr ? argv[i] : "");
  // Render and viewer runs read the settings and change nothing in their folder, damaged or not.
  const bool unattended = AsksUnattendedRun(arguments);
  if (unattended) CRegistry::SetInstanceReadOnly(true);

  // 1. The modules' initialisation: settings object, tables, appearance and glyphs, the hosts.
  CAppProfile& profile = AppProfile();
  InitCompositeTables();
  // The controls' colours follow the desktop's palette, as Qt's own widgets do.
  LoadAppearanceFromApplication();
  InstallUiHosts();
  InstallToolkitTranslations();
  InstallAppPresetSettings();
  // The panes, the tool window and the gradient map dialog's list, before the main window makes
  // the tool window.
  RegisterToolWindowParts([](const std::string& path) { return LoadCursorFile(path); });
  GlyphManager();
  // The program's window icon (the document windows' title bars show it): the pencil glyph.
  if (const TMemoryGraphic& pencil = GlyphManager().GetGlyph(tgPencil4, 0);
      pencil.Width() > 0 && pencil.Height() > 0) {
    const QImage picture(reinterpret_cast<const uchar*>(pencil.Pixels()), pencil.Width(), pencil.Height(),
                         static_cast<qsizetype>(pencil.Stride()), QImage::Format_ARGB32);
    QApplication::setWindowIcon(QIcon(QPixmap::fromImage(picture.copy())));
  }

  // Unattended runs never show a box: nobody would close it.
  if (unattended) InstallUnattendedHosts(true);
  // Nor do they draw windows nobody sees.
  if (unattended) DropPaintsWhereUnseen(true);

  // 2. Start-up checks; the instance lock (when taken) is released however this block is left.
  QtInstanceHost instance;
  if (const int32_t checks = StartupChecks(arguments, instance); checks > 0) return StartupEndStatus(checks);

  // 4. Settings and the language module.
  if (!InitApplication(profile)) return 1;

  // 5. The main window.
  QApplication::setApplicationDisplayName(QString());
  if (!HasMainWindowFactory()) {
    DebugOut("RunProgram: no main window factory is registered; the program ends here\n");
    return 1;
  }
  ProgramStart start{arguments, profile.programFolder, profile.programFileName};
  std::unique_ptr<ProgramMainWindow> window = Factory()(start);
  if (!window || window->Window() == nullptr) {
    DebugOut("RunProgram: the main window could not be made\n");
    return 1;
  }
  SetMainWindowWidget(window->Window());
  if (InstanceServer* server = instance.Server()) {
    server->SetReply(QueryReply());
    ProgramMainWindow* target = window.get();
    server->SetReceiver([target](const std::string& path) { target->OpenFile(path); },
                        [target] { target->RaiseAndRestore(); });
  }
  window->Window()->show();

  // 6. The message loop, until the main window closes.
  QApplication::exec();

  // 7. Settings saved, 8. lock released; the window goes after the settings. Render and viewer
  // runs leave the settings as they found them (parallel runs never contend for the file).
  if (!RenderOrViewerMode) profile.SaveAll();
  instance.ReleaseInstanceLock();
  SetMainWindowWidget(nullptr);
  window.reset();
  // An unattended run ends with its result code (1 when it never reached a result).
  return RenderOrViewerMode ? RunExitCode() : 0;
}

}  // namespace tf
