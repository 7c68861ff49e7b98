/*
 * Qt versions of the platform hosts (warnings, confirmations, shell opening, screens, window
 * geometry, cursor and key state), plus helpers that turn window handles into widgets and choose
 * the owner of a box. InstallPlatformQtHosts builds one set of these hosts and installs each one,
 * and uninstalling restores the default hosts before the set is freed. Every box passes its text
 * through MessageBoxText and gets its parent from DialogOwner. Non-modifier key state comes from
 * the keys AppEventFilter saw pressed. The shell host keeps the URL opener processes it started
 * until they finish, or kills them when the application quits or the host is destroyed.
 */
#include "platform/qt/QtHosts.h"

#include <QApplication>
#include <QCursor>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QUrl>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QTimer>
#include <QWidget>

#include "platform/Debug.h"
#include "platform/ResourceText.h"
#include "platform/qt/AppEventFilter.h"

namespace tf {

// The handle is just the widget's address, so the cast loses nothing and needs no table.
WindowHandle HandleOfWidget(QWidget* widget) { return reinterpret_cast<WindowHandle>(widget); }

// Matches the handle against live widgets instead of casting it back, so a handle of a widget
// already destroyed yields null rather than a dangling pointer; the cost grows with the number of
// widgets.
QWidget* WidgetOfHandle(WindowHandle handle) {
  if (handle == 0) return nullptr;
  for (QWidget* w : QApplication::allWidgets()) {
    if (reinterpret_cast<WindowHandle>(w) == handle) return w;
  }
  return nullptr;
}

namespace {

// A QPointer clears itself when the widget is destroyed, so MainWindowWidget returns null once the
// main window is gone.
QPointer<QWidget>& MainWindowSlot() {
  static QPointer<QWidget> window;
  return window;
}

}  // namespace

void SetMainWindowWidget(QWidget* window) { MainWindowSlot() = window; }
QWidget* MainWindowWidget() { return MainWindowSlot().data(); }

namespace {

// True when window is modal or one of its windows (not blocked by it).
bool WithinModal(const QWidget* window, const QWidget* modal) {
  // Walks up the parent chain, and the window itself counts as within.
  for (const QWidget* w = window; w != nullptr; w = w->parentWidget()) {
    if (w == modal) return true;
  }
  return false;
}

}  // namespace

// For example, a modal dialog is running and the active window is a palette parented to it: the
// palette is returned. If the active window is the blocked main window, or none, the modal dialog
// is returned.
QWidget* DialogOwner(QWidget* given) {
  if (given != nullptr) return given->window();
  // While a modal dialog runs the user can reach only it (and its own windows): a box opened
  // over anything else would open behind it, or behind a dialog that stays on top, and the
  // program would look frozen. The active window alone is not enough: it is none while another
  // program has the focus.
  QWidget* active = QApplication::activeWindow();
  if (QWidget* modal = QApplication::activeModalWidget()) {
    return active != nullptr && WithinModal(active, modal) ? active : modal;
  }
  if (active != nullptr) return active;
  return MainWindowWidget();
}

// For example, "a\r\nb\rc" becomes "a\nb\nc"; pairs are replaced first, else each "\r\n" would
// turn into two breaks.
QString MessageBoxText(std::string_view text) {
  QString out = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  out.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return out;
}

// Formats the caption text together with the product name through the resource texts.
QString StandardWarningCaption() {
  return QString::fromStdString(TxFormat(TextId::WarningCaptionFormat, Tx(TextId::WarningCaption), Tx(TextId::ProductName)));
}

// exec runs a modal loop and returns when the box is closed. A null caption takes the standard
// caption, and owner 0 lets DialogOwner pick a parent.
void QtWarningHost::ShowWarningBox(std::string_view text, WindowHandle owner, const char* caption) {
  const QString title = caption != nullptr ? QString::fromUtf8(caption) : StandardWarningCaption();
  QMessageBox box(QMessageBox::Warning, title, MessageBoxText(text), QMessageBox::Ok, DialogOwner(WidgetOfHandle(owner)));
  box.exec();
}

// Captioned with the product name, owner chosen by DialogOwner; the text's line breaks are handled
// as for warnings.
void QtWarningHost::ShowInformation(std::string_view text) {
  QMessageBox box(QMessageBox::Information, QString::fromUtf8(Tx(TextId::ProductName)), MessageBoxText(text),
                  QMessageBox::Ok, DialogOwner());
  box.exec();
}

void QtWarningHost::ShowMessage(std::string_view text) {
  QMessageBox box(QMessageBox::NoIcon, QString::fromUtf8(Tx(TextId::ProductName)), MessageBoxText(text),
                  QMessageBox::Ok, DialogOwner());
  box.exec();
}

// Only an existing regular file that reports itself readable is passed on, and opening it once for
// reading checks that access really works before desktop services receive its absolute path as a
// local URL.
bool QtShellHost::ShellOpen(const std::string& path) {
  const QFileInfo info(QString::fromStdString(path));
  if (!info.isFile() || !info.isReadable()) {
    DebugOutF("ShellOpen: %s is no readable file\n", path.c_str());
    return false;
  }
  QFile file(info.absoluteFilePath());
  if (!file.open(QIODevice::ReadOnly)) return false;
  file.close();
  return QDesktopServices::openUrl(QUrl::fromLocalFile(info.absoluteFilePath()));
}

// Kills openers still running and drops the aboutToQuit connection, whose lambda captures this and
// must not run after destruction.
QtShellHost::~QtShellHost() {
  EndOpenersUnheard();
  QObject::disconnect(quitting_);
}

// Runs webOpener_, found on the executable path, with the fully encoded URL as its only argument
// and every standard stream on the null device. True means only that it started; a failing exit is
// reported later through notOpened.
bool QtShellHost::OpenURL(const std::string& address, std::function<void()> notOpened) {
  if (address.empty()) return false;
  const QUrl url(QString::fromStdString(address));
  if (!url.isValid()) return false;
  const QString program = QStandardPaths::findExecutable(QString::fromStdString(webOpener_));
  if (program.isEmpty()) {
    DebugOutF("OpenURL: no %s to open %s\n", webOpener_.c_str(), address.c_str());
    return false;
  }
  auto* opener = new QProcess();
  opener->setProgram(program);
  opener->setArguments({url.toString(QUrl::FullyEncoded)});
  opener->setStandardInputFile(QProcess::nullDevice());
  opener->setStandardOutputFile(QProcess::nullDevice());
  opener->setStandardErrorFile(QProcess::nullDevice());
  // Connected with the process as context, so the handler goes with the process; it also prunes
  // entries whose process is already gone.
  QObject::connect(opener, &QProcess::finished, opener,
                   [this, opener, address, notOpened](int code, QProcess::ExitStatus status) {
                     std::erase_if(openers_, [opener](const QPointer<QProcess>& p) { return p.isNull() || p == opener; });
                     opener->deleteLater();
                     // Exit code 0 with a normal exit counts as opened; anything else is logged,
                     // and notOpened is queued if given.
                     if (status == QProcess::NormalExit && code == 0) return;
                     DebugOutF("OpenURL: %s did not open %s (exit status %d%s)\n", webOpener_.c_str(), address.c_str(),
                               code, status == QProcess::NormalExit ? "" : ", crashed");
                     // Said once the opener's own signal has returned: the warning runs a loop.
                     if (notOpened && QCoreApplication::instance() != nullptr)
                       QTimer::singleShot(0, QCoreApplication::instance(), notOpened);
                   });
  opener->start();
  // Blocks until the process starts or fails; a process that failed to start is deleted here and
  // not listed.
  if (!opener->waitForStarted(-1)) {
    DebugOutF("OpenURL: %s could not be started for %s\n", program.toLocal8Bit().constData(), address.c_str());
    delete opener;
    return false;
  }
  // Listed so that quitting or destroying the host can end it.
  openers_.emplace_back(opener);
  // The aboutToQuit hook is connected once; quitting_ stays valid after that.
  if (!quitting_ && QCoreApplication::instance() != nullptr) {
    quitting_ = QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit,
                                 [this] { EndOpenersUnheard(); });
  }
  return true;
}

// Waits for each opener in turn, front first; the finished handler normally removes it from the
// list while waitForFinished runs. Afterwards the deferred deletions queued by those handlers are
// carried out, and pending events are processed.
void QtShellHost::WaitForOpeners() {
  while (!openers_.empty()) {
    QPointer<QProcess> opener = openers_.front();
    if (!opener.isNull()) opener->waitForFinished(-1);
    // The finished signal took it off the list; one that ended otherwise goes here.
    if (!openers_.empty() && openers_.front() == opener) openers_.erase(openers_.begin());
  }
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QCoreApplication::processEvents();
}

// The list is swapped out first so nothing edits it during the kills. Disconnecting all signals
// keeps finished handlers, and with them notOpened, from running for a killed process.
void QtShellHost::EndOpenersUnheard() {
  std::vector<QPointer<QProcess>> openers;
  openers.swap(openers_);
  for (const QPointer<QProcess>& opener : openers) {
    if (opener.isNull()) continue;
    QObject::disconnect(opener.data(), nullptr, nullptr, nullptr);
    if (opener->state() != QProcess::NotRunning) {
      opener->kill();
      opener->waitForFinished(-1);
    }
    delete opener.data();
  }
}

// buttons selects a set by index, and an index out of range gets the OK-only set. The cautious
// answer's button is the escape button and the first button is the default; for example, buttons 3
// gives Yes, No, Cancel with Yes as default.
int32_t QtConfirmHost::AskConfirm(std::string_view text, int32_t buttons) {
  struct Button {
    QMessageBox::StandardButton qt;
    int32_t result;
  };
  static const std::vector<std::vector<Button>> sets = {
      {{QMessageBox::Ok, kResultOk}},
      {{QMessageBox::Ok, kResultOk}, {QMessageBox::Cancel, kResultCancel}},
      {{QMessageBox::Abort, kResultAbort},
       {QMessageBox::Retry, kResultRetry},
       {QMessageBox::Ignore, kResultIgnore}},
      {{QMessageBox::Yes, kResultYes}, {QMessageBox::No, kResultNo}, {QMessageBox::Cancel, kResultCancel}},
      {{QMessageBox::Yes, kResultYes}, {QMessageBox::No, kResultNo}},
      {{QMessageBox::Retry, kResultRetry}, {QMessageBox::Cancel, kResultCancel}},
  };
  const std::vector<Button>& set =
      buttons >= 0 && buttons < static_cast<int32_t>(sets.size()) ? sets[buttons] : sets[0];
  const int32_t cautious = CautiousAnswer(buttons);
  QMessageBox box(QMessageBox::Question, QString::fromUtf8(Tx(TextId::ProductName)), MessageBoxText(text),
                  QMessageBox::NoButton, DialogOwner());
  for (const Button& b : set) {
    QAbstractButton* button = box.addButton(b.qt);
    if (b.result == cautious) box.setEscapeButton(button);
  }
  box.setDefaultButton(set.front().qt);
  box.exec();
  QAbstractButton* clicked = box.clickedButton();
  // A click on none of the set's buttons returns the cautious answer.
  for (const Button& b : set) {
    if (clicked != nullptr && clicked == box.button(b.qt)) return b.result;
  }
  return cautious;
}

// With no primary screen the size is reported as 0.
int32_t QtScreenHost::PrimaryScreenWidth() {
  QScreen* s = QGuiApplication::primaryScreen();
  return s ? s->geometry().width() : 0;
}
int32_t QtScreenHost::PrimaryScreenHeight() {
  QScreen* s = QGuiApplication::primaryScreen();
  return s ? s->geometry().height() : 0;
}
int32_t QtScreenHost::MonitorCount() { return static_cast<int32_t>(QGuiApplication::screens().size()); }
int32_t QtScreenHost::DesktopBitsPerPixel() {
  QScreen* s = QGuiApplication::primaryScreen();
  return s ? s->depth() : 0;
}
// For each screen, in Qt's order: its full geometry, then its available geometry without panels
// and docks.
std::vector<MonitorInfo> QtScreenHost::Monitors() {
  std::vector<MonitorInfo> out;
  for (QScreen* s : QGuiApplication::screens()) {
    const QRect g = s->geometry(), a = s->availableGeometry();
    out.push_back({{g.x(), g.y(), g.width(), g.height()}, {a.x(), a.y(), a.width(), a.height()}});
  }
  return out;
}

// The primary screen's virtual geometry spans all screens of its virtual desktop.
ScreenRect QtWindowHost::VirtualScreen() {
  QScreen* s = QGuiApplication::primaryScreen();
  if (!s) return {};
  const QRect v = s->virtualGeometry();
  return {v.x(), v.y(), v.width(), v.height()};
}

// A top-level widget reports its frame, with decorations; a child reports its own rectangle in
// global coordinates.
bool QtWindowHost::GetWindowRect(WindowHandle window, ScreenRect& rect) {
  QWidget* w = WidgetOfHandle(window);
  if (!w) return false;
  const QRect r = w->isWindow() ? w->frameGeometry() : QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
  rect = {r.x(), r.y(), r.width(), r.height()};
  return true;
}

bool QtWindowHost::MoveWindow(WindowHandle window, int32_t left, int32_t top) {
  QWidget* w = WidgetOfHandle(window);
  if (!w) return false;
  // A child is moved in its parent's coordinates, so the global point is mapped into them first.
  w->move(w->isWindow() ? QPoint(left, top) : w->parentWidget()->mapFromGlobal(QPoint(left, top)));
  return true;
}

namespace {

// Unknown cursor codes fall back to the arrow.
Qt::CursorShape ShapeOf(intptr_t cursor) {
  switch (cursor) {
    case kCursorIBeam: return Qt::IBeamCursor;
    case kCursorWait: return Qt::WaitCursor;
    case kCursorCross: return Qt::CrossCursor;
    case kCursorSizeAll: return Qt::SizeAllCursor;
    case kCursorNo: return Qt::ForbiddenCursor;
    case kCursorHand: return Qt::PointingHandCursor;
    default: return Qt::ArrowCursor;
  }
}

}  // namespace

// Keeps the application from holding an override cursor after the host is gone.
QtCursorHost::~QtCursorHost() {
  if (overridden_ && QGuiApplication::instance()) QGuiApplication::restoreOverrideCursor();
}

// Keeps at most one entry on Qt's override cursor stack: set once, changed afterwards, restored on
// 0 or any code that maps to the arrow. Returns the previous code as given, not its shape.
intptr_t QtCursorHost::SetCursor(intptr_t cursor) {
  const intptr_t previous = current_;
  current_ = cursor;
  const Qt::CursorShape shape = ShapeOf(cursor);
  if (cursor == 0 || shape == Qt::ArrowCursor) {
    if (overridden_) QGuiApplication::restoreOverrideCursor();
    overridden_ = false;
  } else if (overridden_) {
    QGuiApplication::changeOverrideCursor(QCursor(shape));
  } else {
    QGuiApplication::setOverrideCursor(QCursor(shape));
    overridden_ = true;
  }
  return previous;
}

// Runs of digits, letters and F keys map by offset: kVkA + 2 gives Qt::Key_C, kVkF1 + 23 gives
// Qt::Key_F24. Keys not mapped give 0.
int QtKeyOfVirtualKey(int32_t vk) {
  if (vk >= kVk0 && vk <= kVk0 + 9) return Qt::Key_0 + (vk - kVk0);
  if (vk >= kVkA && vk <= kVkA + 25) return Qt::Key_A + (vk - kVkA);
  if (vk >= kVkF1 && vk < kVkF1 + 24) return Qt::Key_F1 + (vk - kVkF1);
  switch (vk) {
    case kVkBack: return Qt::Key_Backspace;
    case kVkTab: return Qt::Key_Tab;
    case kVkReturn: return Qt::Key_Return;
    case kVkEscape: return Qt::Key_Escape;
    case kVkSpace: return Qt::Key_Space;
    case kVkPrior: return Qt::Key_PageUp;
    case kVkNext: return Qt::Key_PageDown;
    case kVkEnd: return Qt::Key_End;
    case kVkHome: return Qt::Key_Home;
    case kVkLeft: return Qt::Key_Left;
    case kVkUp: return Qt::Key_Up;
    case kVkRight: return Qt::Key_Right;
    case kVkDown: return Qt::Key_Down;
    case kVkInsert: return Qt::Key_Insert;
    case kVkDelete: return Qt::Key_Delete;
    default: return 0;
  }
}

// Modifiers are asked of the system at call time and mouse buttons come from Qt's state, with left
// and right variants not told apart. Any other key is down only if the filter saw it pressed and
// not released in this application.
bool QtInputHost::IsKeyDown(int32_t vk) {
  const Qt::KeyboardModifiers mods = QGuiApplication::queryKeyboardModifiers();
  const Qt::MouseButtons buttons = QGuiApplication::mouseButtons();
  switch (vk) {
    case kVkShift:
    case kVkLeftShift:
    case kVkRightShift: return mods & Qt::ShiftModifier;
    case kVkControl:
    case kVkLeftControl:
    case kVkRightControl: return mods & Qt::ControlModifier;
    case kVkMenu:
    case kVkLeftMenu:
    case kVkRightMenu: return mods & Qt::AltModifier;
    case kVkLeftButton: return buttons & Qt::LeftButton;
    case kVkRightButton: return buttons & Qt::RightButton;
    case kVkMiddleButton: return buttons & Qt::MiddleButton;
    default: {
      const int key = QtKeyOfVirtualKey(vk);
      return key != 0 && AppEventFilter::Instance().IsQtKeyDown(key);
    }
  }
}

// Reports whether the filter saw the Caps Lock key held down.
bool QtInputHost::IsCapsLockOn() { return AppEventFilter::Instance().IsQtKeyDown(Qt::Key_CapsLock); }

namespace {

// Holds every Qt host in one object, so they are created and freed together.
struct PlatformHosts {
  QtWarningHost warning;
  QtConfirmHost confirm;
  QtShellHost shell;
  QtScreenHost screen;
  QtWindowHost window;
  QtCursorHost cursor;
  QtInputHost input;
};

PlatformHosts*& Installed() {
  static PlatformHosts* hosts = nullptr;
  return hosts;
}

}  // namespace

// A repeated install or uninstall does nothing. The filter is created at install so key tracking
// begins at once; uninstall resets every host to its default before deleting, so no installed host
// points at freed memory.
void InstallPlatformQtHosts(bool install) {
  PlatformHosts*& hosts = Installed();
  if (install && !hosts) {
    hosts = new PlatformHosts();
    AppEventFilter::Instance();
    SetWarningHost(&hosts->warning);
    SetConfirmHost(&hosts->confirm);
    SetShellHost(&hosts->shell);
    SetScreenHost(&hosts->screen);
    SetWindowHost(&hosts->window);
    SetCursorHost(&hosts->cursor);
    SetInputHost(&hosts->input);
  } else if (!install && hosts) {
    SetWarningHost(nullptr);
    SetConfirmHost(nullptr);
    SetShellHost(nullptr);
    SetScreenHost(nullptr);
    SetWindowHost(nullptr);
    SetCursorHost(nullptr);
    SetInputHost(nullptr);
    delete hosts;
    hosts = nullptr;
  }
}

}  // namespace tf
