// The main window's File menu from the click to the shown menu (offscreen Qt): the menu's
// aboutToShow work (the Update pass over the actions, the recent files), our owner-drawn style's
// measuring and painting, beside the floor: a QMenu holding the same actions in the application's
// default style with nothing connected, shown the same way in the same run (aim: within 1.2x).
// A document window is open and the recent-file list is full, as in a working session.
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QStyle>
#include <QStyleFactory>
#include <cstdio>
#include <string>

#include "BenchSupport.h"
#include "program/AppProfile.h"
#include "app/qt/MainForm.h"
#include "app/qt/MainMenus.h"
#include "controls/qt/UiHosts.h"

namespace tf {
namespace {

TMainForm& Form() {
  static TMainForm* form = nullptr;
  if (form == nullptr) {
    InstallUiHosts();
    AppProfile().mainWinMax = false;
    AppProfile().childWinMax = false;
    form = new TMainForm(SMainFormStart{});
    form->show();
    form->NewDocumentWindow(640, 480, "bench", false, 0, 72);
    for (int i = 0; i < 10; ++i) form->FileMRUList().AddItem(0, "/tmp/bench-file-menu/picture" + std::to_string(i) + ".tfi");
    QApplication::processEvents();
  }
  return *form;
}

// Shows the menu where the menu bar would drop it, lets it lay out and paint; hidden again
// outside the timing.
void ShowMenu(benchmark::State& state, QMenu* menu) {
  const QPoint at = Form().menuBar()->mapToGlobal(QPoint(0, Form().menuBar()->height()));
  for (auto _ : state) {
    menu->popup(at);
    QApplication::processEvents();
    state.PauseTiming();
    menu->hide();
    QApplication::processEvents();
    state.ResumeTiming();
  }
}

void BM_FileMenuOurs(benchmark::State& state) { ShowMenu(state, Form().Menus()->FileMenu()); }

void BM_FileMenuDefaultStyle(benchmark::State& state) {
  static QMenu* floor = nullptr;
  if (floor == nullptr) {
    QMenu* file = Form().Menus()->FileMenu();
    emit file->aboutToShow();  // the recent files in place, as ours shows them
    floor = new QMenu();
    floor->setStyle(QApplication::style());
    for (QAction* a : file->actions()) floor->addAction(a);
  }
  ShowMenu(state, floor);
}

BENCHMARK(BM_FileMenuDefaultStyle)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1);
BENCHMARK(BM_FileMenuOurs)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1);

}  // namespace
}  // namespace tf

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  tf::TimeRatioReporter reporter("BM_FileMenuOurs", "BM_FileMenuDefaultStyle", 1.2, "ms");
  return tf::RunBenchmarks(argc, argv, reporter);
}
