/*
 * Connects the file decisions in road_ to the Qt main window. Host calls are answered by mapping
 * each TDrawWindow core to the DrawWindowWidget that holds it, and dialogs, the clipboard, the
 * status bar and the recent list are reached through form_. The constructor registers the scan
 * callback and, when no printer host is installed yet, the Qt one; the destructor undoes exactly
 * those two. Widgets given to AcceptDropsOn send their drag events through eventFilter, which
 * accepts only local files and opens them one turn of the event loop later.
 */
#include "app/qt/FileCommands.h"

#include <QAction>
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMimeData>
#include <QTimer>
#include <QUrl>

#include "files/FileKinds.h"
#include "program/AppProfile.h"
#include "program/Startup.h"
#include "docwindow/ToolWindow.h"
#include "docwindow/qt/DrawWindowWidget.h"
#include "app/qt/FormNew.h"
#include "app/qt/MainForm.h"
#include "files/ClipboardExchange.h"
#include "files/Scanner.h"
#include "raster/DibImage.h"
#include "platform/qt/QtHosts.h"
#include "platform/qt/QtPrinter.h"

namespace tf {

// road_ is declared after form_, so form_ is already set when road_ is built with this object as
// its host.
TFileCommands::TFileCommands(TMainForm& form) : QObject(&form), form_(form), road_(*this) {
  // A scanned picture becomes a new untitled document (a scan cut to the canvas limit says so).
  SetNewDocumentFromScan([this](std::unique_ptr<TTC> picture, int32_t scannedWidth, int32_t scannedHeight) {
    // A null picture gives false without reaching road_.
    return picture != nullptr && road_.NewFromPicture(*picture, 0, scannedWidth, scannedHeight);
  });
  // The system's printers (or Qt's PDF printer), unless a host is installed already.
  if (!PrinterHostInstalled()) {
    InstallQtPrinterHost(true);
    // Recorded so the destructor removes only a host this object installed, leaving one installed
    // elsewhere in place.
    installedPrinter_ = true;
  }
}

TFileCommands::~TFileCommands() {
  // The scan callback captures this, so it is cleared before the object goes.
  SetNewDocumentFromScan({});
  if (installedPrinter_) InstallQtPrinterHost(false);
}

void TFileCommands::AcceptDropsOn(QWidget* widget) {
  if (widget == nullptr) return;
  widget->setAcceptDrops(true);
  widget->installEventFilter(this);
}

bool TFileCommands::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
      // QDragEnterEvent derives from QDragMoveEvent, so the cast holds for both event types.
      auto* drag = static_cast<QDragMoveEvent*>(event);
      for (const QUrl& url : drag->mimeData()->urls()) {
        if (url.isLocalFile()) {
          // One local file is enough to accept the whole drag; other URLs in it are skipped at the
          // drop.
          drag->acceptProposedAction();
          return true;
        }
      }
      // Returning true after ignoring keeps the watched widget from handling a drag that has no
      // local files.
      drag->ignore();
      return true;
    }
    case QEvent::Drop: {
      auto* drop = static_cast<QDropEvent*>(event);
      std::vector<std::string> paths;
      for (const QUrl& url : drop->mimeData()->urls()) {
        // Other URLs are skipped; a drop made only of them still reaches Drop, with an empty list.
        if (url.isLocalFile()) paths.push_back(url.toLocalFile().toStdString());
      }
      drop->acceptProposedAction();
      // After the drag's own handling has finished: opening may show boxes.
      QTimer::singleShot(0, this, [this, paths] { Drop(paths); });
      return true;
    }
    default: return QObject::eventFilter(watched, event);
  }
}

// A window not found gives nullptr, which makes FreeDrawWindow and FocusDrawWindow do nothing.
DrawWindowWidget* TFileCommands::WidgetOf(TDrawWindow* window) const {
  for (DrawWindowWidget* widget : form_.DrawWindows()) {
    if (&widget->Core() == window) return widget;
  }
  return nullptr;
}

std::vector<TDrawWindow*> TFileCommands::DocumentWindows() {
  std::vector<TDrawWindow*> list;
  for (DrawWindowWidget* widget : form_.DrawWindows()) list.push_back(&widget->Core());
  return list;
}

TDrawWindow* TFileCommands::ActiveDocumentWindow() {
  DrawWindowWidget* widget = form_.ActiveDrawWindow();
  return widget != nullptr ? &widget->Core() : nullptr;
}

TDrawWindow* TFileCommands::CreateDrawWindow() {
  DrawWindowWidget* widget = form_.CreateDrawWindow(std::string());
  return widget != nullptr ? &widget->Core() : nullptr;
}

void TFileCommands::FreeDrawWindow(TDrawWindow* window) {
  DrawWindowWidget* widget = WidgetOf(window);
  if (widget == nullptr) return;
  if (widget->SubWindow() != nullptr) {
    // Deleting the MDI sub-window also deletes the widget it holds as its child; a widget without
    // one is deleted on its own.
    delete widget->SubWindow();
  } else {
    delete widget;
  }
}

void TFileCommands::FocusDrawWindow(TDrawWindow* window) {
  DrawWindowWidget* widget = WidgetOf(window);
  if (widget == nullptr || widget->SubWindow() == nullptr) return;
  // Only a window inside the MDI area can be focused.
  form_.MdiArea()->setActiveSubWindow(widget->SubWindow());
  widget->setFocus();
}

// tf:: names the global flag, which this member of the same name hides.
bool TFileCommands::RenderOrViewerMode() const { return tf::RenderOrViewerMode; }

void TFileCommands::AddRecentFile(const std::string& path) {
  if (tf::RenderOrViewerMode) return;  // unattended runs leave the list as they found it
  form_.FileMRUList().AddItem(0, path);
}

TDrawWindow* TFileCommands::OpenEventWindow(const std::string& path, int32_t kind) {
  // A recording plays into a fresh window; one that cannot start leaves its window ignoring input
  // in the viewer and render modes (the run has ended with its result), else the window goes.
  DrawWindowWidget* widget = form_.CreateDrawWindow(std::string());
  if (widget == nullptr) return nullptr;
  const bool started =
      kind == kPathOldEvents ? widget->Core().OpenOlderEventFile(path) : widget->Core().OpenEventFile(path);
  if (started) return &widget->Core();
  if (!tf::RenderOrViewerMode) FreeDrawWindow(&widget->Core());
  return nullptr;
}

void TFileCommands::SetBusy(bool busy) {
  if (busy) {
    // Qt's override cursors stack and each restore removes one, so every SetBusy(true) needs a
    // matching SetBusy(false).
    QApplication::setOverrideCursor(Qt::WaitCursor);
  } else {
    QApplication::restoreOverrideCursor();
  }
}

void TFileCommands::BindToolWindow(TDrawWindow* window) {
  if (form_.Tool() != nullptr) form_.Tool()->SetDrawWindow(window);
}

void TFileCommands::SetStatusText(const std::string& text, int32_t panel) { form_.SetStatusText(text, panel); }

void TFileCommands::BringToFront() { form_.RaiseAndRestore(); }

uint8_t TFileCommands::ClipboardPicture(SClipLayerAttr& attributes, bool& hasAttributes, SRectWH& clipBox,
                                        bool& hasClipBox, int32_t keepWidth, int32_t keepHeight,
                                        SPictureTopLeft& picture) {
  // Each optional part reports whether it was found through its flag; the layer name read with the
  // attributes is not used.
  const WindowHandle handle = HandleOfWidget(&form_);
  std::string name;
  hasAttributes = ReadClipLayerAttr(handle, attributes, name);
  hasClipBox = GetClipBox(handle, clipBox);
  return ReadClipboardPictureTopLeft(handle, keepWidth, keepHeight, picture);
}

bool TFileCommands::RunNewDocumentDialog(TNewDocumentValue& value) {
  // When the gate refuses to begin a modal, no dialog is shown and the answer is false; otherwise
  // EndModal follows whatever the dialog returns.
  if (!form_.Core().gate.BeginModal()) return false;
  // tf:: calls the free function rather than this member of the same name, which would call
  // itself.
  const bool ok = tf::RunNewDocumentDialog(value, &form_);
  form_.Core().gate.EndModal();
  return ok;
}

}  // namespace tf
