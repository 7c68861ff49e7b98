#include "controls/qt/ProgressWindow.h"

#include <algorithm>

#include <QApplication>
#include <QElapsedTimer>
#include <QScreen>
#include <QThread>
#include <QWindow>

#include "platform/qt/QtHosts.h"
#include "program/Startup.h"
#include "docwindow/MainFormCore.h"

namespace tf {

QString ProgramTitleText() {
  return QString::fromStdString(MainCaption(RenderOrViewerMode && !ViewerMode));
}

TProgressWindow::TProgressWindow(QWidget* parent)
    : TBaseForm(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
  setFixedSize(272, 88);
  label1_ = new QLabel(this);
  label1_->setGeometry(16, 12, 240, 13);
  label2_ = new QLabel(this);
  label2_->setGeometry(16, 36, 240, 13);
  bar_ = new QProgressBar(this);
  bar_->setGeometry(16, 60, 205, 15);
  bar_->setRange(0, 100);
  bar_->setTextVisible(false);
  label3_ = new QLabel(QStringLiteral("100%"), this);
  label3_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  // Right-justified, ending at 256: as wide as "100%" needs in the form's font, growing to the
  // left up to 2 pixels from the bar.
  const int32_t wide = std::clamp(label3_->fontMetrics().horizontalAdvance(QStringLiteral("100%")), 32, 256 - 223);
  label3_->setGeometry(256 - wide, 61, wide, 13);
}

void TProgressWindow::PaintNow(QWidget* widget) {
  if (isVisible()) widget->repaint();
}

void TProgressWindow::ShowTitle(const std::string& title) {
  setWindowTitle(title.empty() ? ProgramTitleText() : QString::fromStdString(title));
  PaintNow(this);
}

void TProgressWindow::ShowMessage(const std::string& text) {
  label1_->setText(QString::fromStdString(text));
  PaintNow(label1_);
}

void TProgressWindow::ShowStatus(const std::string& text) {
  label2_->setText(QString::fromStdString(text));
  PaintNow(label2_);
}

void TProgressWindow::ShowPercent(int32_t percent) {
  // No lower clamp: a negative position shows as such (the bar stays at its minimum).
  bar_->setValue(std::max(percent, bar_->minimum()));
  label3_->setText(QString::number(percent) + QStringLiteral("%"));
  PaintNow(bar_);
  PaintNow(label3_);
}

void TProgressWindow::ShowWindow(WindowHandle owner) {
  // Centred over the owner; a window without one (files opened or saved with no document window
  // around) over the main window; the main screen only when neither exists.
  QWidget* anchor = WidgetOfHandle(owner);
  if (anchor == nullptr) anchor = MainWindowWidget();
  if (anchor != nullptr) anchor = anchor->window();
  QRect area;
  if (anchor != nullptr && anchor->isVisible()) {
    area = anchor->frameGeometry();
  } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
    area = screen->availableGeometry();
  }
  if (area.isValid()) move(area.center() - QPoint(width() / 2, height() / 2));
  // It stays above that window, as a dialog of it, without being its child (the caller owns it).
  if (anchor != nullptr) {
    winId();
    if (QWindow* own = windowHandle(); own != nullptr && anchor->windowHandle() != nullptr)
      own->setTransientParent(anchor->windowHandle());
  }
  show();
  raise();
  // The caller goes on working without running the event loop: wait (briefly) until the window
  // system has shown the window, so that the repaints below reach the screen.
  QElapsedTimer waited;
  waited.start();
  while (windowHandle() && !windowHandle()->isExposed() && waited.elapsed() < 500) {
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);
    QThread::yieldCurrentThread();
  }
  repaint();
}

std::unique_ptr<TProgressDlg> QtProgressHost::MakeProgressDlg() { return std::make_unique<TProgressWindow>(); }

}  // namespace tf
