// ui_tryout --panes: the main window with a new document, and beside it a plain window holding
// the information, colour, swatch, navigator and loupe panes bound to that document.
#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <memory>

#include "program/AppProfile.h"
#include "docwindow/ToolWindow.h"
#include "docwindow/qt/DrawWindowWidget.h"
#include "app/qt/MainForm.h"
#include "toolwindow/qt/ColourPanes.h"

namespace tf {

int RunPanesTryout() {
  AppProfile().mainWinMax = false;
  AppProfile().childWinMax = false;
  RegisterColourPanes();
  auto form = std::make_unique<TMainForm>(SMainFormStart{});
  form->setGeometry(0, 0, 820, 760);
  form->show();
  QApplication::processEvents();
  if (!form->NewDocumentWindow(640, 480, "tryout", false, 0, 72)) return 1;
  QApplication::processEvents();
  DrawWindowWidget* window = form->ActiveDrawWindow();
  static PaneContext context;
  context.toolWindow = form->Tool();
  context.profile = &AppProfile();
  auto* panes = new QWidget;
  panes->setWindowTitle(QStringLiteral("Panes"));
  panes->setGeometry(830, 0, 440, 760);
  struct Slot {
    PaneKind kind;
    int x, y, w, h;
  };
  const Slot places[] = {{PaneKind::kNavigator, 0, 0, 210, 180},   {PaneKind::kLoupe, 220, 0, 200, 180},
                        {PaneKind::kInformation, 0, 190, 210, 100}, {PaneKind::kSwatches, 220, 190, 210, 100},
                        {PaneKind::kColour, 0, 300, 210, 300}};
  static std::vector<std::unique_ptr<PaneContent>> contents;
  for (const Slot& s : places) {
    auto* pane = new QWidget(panes);
    pane->setGeometry(s.x, s.y, s.w, s.h);
    contents.push_back((*FindPaneContent(s.kind))(pane, context));
    contents.back()->PaneResized(s.w, s.h);
    contents.back()->SetDrawWindow(window);
  }
  panes->show();
  // The document window reports to the interim tool window, which has no panes: the tryout
  // forwards the pointer and the view to the panes itself.
  auto* timer = new QTimer(panes);
  QObject::connect(timer, &QTimer::timeout, [window] {
    const QPoint p = window->mapFromGlobal(QCursor::pos());
    for (auto& c : contents) {
      if (window->rect().contains(p)) c->UpdateInfoPane(1, p.x(), p.y());
      c->UpdateNavigator();
    }
  });
  timer->start(200);
  std::printf("panes ready\n");
  std::fflush(stdout);
  const int rc = QApplication::exec();
  contents.clear();
  delete panes;
  return rc;
}

}  // namespace tf
