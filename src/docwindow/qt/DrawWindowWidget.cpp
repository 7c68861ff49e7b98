/*
 * The Qt widget behind a document window: it owns a TDrawWindow core and hands it mouse, wheel,
 * key, scroll-bar and close events. The core calls back through the site methods for scroll bars,
 * invalidation, cursor, caption, timers and geometry. Painting goes through a back buffer:
 * UpdateBackBuffer fills the margin strips and lets the document paint through an ImageSurface
 * clipped to the dirty area. paintEvent then copies that area to the screen and draws the tool
 * overlay, shape rubber band, selection ants and brush outline on top. The core is made last in
 * the constructor and destroyed explicitly in the destructor, and settingPosition_ stops the
 * widget's own scroll-bar updates from being reported back to the core.
 */
#include "docwindow/qt/DrawWindowWidget.h"

#include "docwindow/ToolShapes.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QKeyEvent>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPolygon>
#include <QRegion>
#include <QScrollBar>
#include <QSizeGrip>
#include <QTimer>
#include <QWheelEvent>
#include <QWindowStateChangeEvent>
#include <algorithm>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "program/AppProfile.h"
#include "docwindow/ToolShapes.h"
#include "docwindow/ToolWindow.h"
#include "docwindow/qt/CursorSlots.h"
#include "app/qt/MainForm.h"
#include "platform/Clock.h"
#include "platform/Debug.h"
#include "platform/Surface.h"
#include "platform/qt/QtHosts.h"
#include "controls/qt/GrabberControl.h"

namespace tf {

namespace {

// The fill for every area the document does not cover: a fresh back buffer, the margin strips and
// the whole client while the document is not ready.
constexpr QRgb kBackground = 0xFFCCCCCCu;

// to[x] := from[x] with alpha 255, four pixels at a time where the processor has SSE2.
void OpaqueRow(uint32_t* to, const uint32_t* from, int32_t count) {
  // x is shared by both loops, so the scalar loop finishes whatever the four-pixel loop left; for
  // count 7 the SSE2 loop does pixels 0 to 3 and the tail does 4 to 6.
  int32_t x = 0;
#if defined(__SSE2__)
  // OR-ing this into each pixel sets its top byte; the cast is needed because the intrinsic takes
  // a signed int.
  const __m128i alpha = _mm_set1_epi32(static_cast<int32_t>(0xFF000000u));
  for (; x + 4 <= count; x += 4) {
    // Unaligned loads and stores, since neither the block's rows nor the image's scanlines are
    // known to be 16-byte aligned.
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + x));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + x), _mm_or_si128(v, alpha));
  }
#endif
  for (; x < count; ++x) to[x] = from[x] | 0xFF000000u;
}

// A surface over a 32-bit image that writes only inside a clip rectangle; every pixel opaque.
class ImageSurface final : public Surface {
 public:
  // The clip is cut to the image first, so every later scanLine write stays inside the image.
  ImageSurface(QImage& image, const QRect& clip) : image_(image), clip_(clip.intersected(image.rect())) {}
  int32_t Width() const override { return image_.width(); }
  int32_t Height() const override { return image_.height(); }

  bool Blit(int32_t dx, int32_t dy, int32_t w, int32_t h, const PixelBlockView& block, int32_t sx,
            int32_t sy) override {
    // Clip the source to the block, then the destination to the clip.
    if (sx < 0) {
      // A negative source offset moves the destination by the same amount and shortens the run; sx
      // -3, dx 10, w 20 become sx 0, dx 13, w 17.
      dx -= sx;
      w += sx;
      sx = 0;
    }
    if (sy < 0) {
      dy -= sy;
      h += sy;
      sy = 0;
    }
    // w and h may go negative here when the source starts past the block; the max with 0 below
    // turns that into an empty target.
    w = std::min(w, block.width - sx);
    h = std::min(h, block.height - sy);
    const QRect target = QRect(dx, dy, std::max(w, 0), std::max(h, 0)).intersected(clip_);
    // Nothing left after clipping is not a failure, so the call still reports true.
    if (target.isEmpty()) return true;
    // The source start moves by however much the clip cut off the left and top; with dx 5 and a
    // clip left of 8, ox is sx + 3.
    const int32_t ox = sx + (target.left() - dx);
    const int32_t oy = sy + (target.top() - dy);
    for (int32_t y = 0; y < target.height(); ++y) {
      const uint32_t* from = block.Row(oy + y) + ox;
      auto* to = reinterpret_cast<uint32_t*>(image_.scanLine(target.top() + y)) + target.left();
      OpaqueRow(to, from, target.width());
    }
    return true;
  }

  bool StretchBlit(int32_t dx, int32_t dy, int32_t dw, int32_t dh, const PixelBlockView& block, int32_t sx,
                   int32_t sy, int32_t sw, int32_t sh) override {
    // Zero or negative sizes are rejected before the divisions by dw and dh below.
    if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0) return false;
    const QRect target = QRect(dx, dy, dw, dh).intersected(clip_);
    if (target.isEmpty()) return true;
    // QRect's bottom() and right() are inclusive, hence the <= in both loops.
    for (int32_t y = target.top(); y <= target.bottom(); ++y) {
      // Nearest-neighbour mapping of each destination row back to a source row, in 64 bits so the
      // product cannot overflow; with dh 200, sh 100 and y - dy 51, the source row is sy + 25.
      const int64_t syy = sy + (static_cast<int64_t>(y - dy) * sh) / dh;
      // Rows and columns that map outside the block are skipped and keep what the back buffer
      // already held.
      if (syy < 0 || syy >= block.height) continue;
      const uint32_t* row = block.Row(static_cast<int32_t>(syy));
      auto* to = reinterpret_cast<uint32_t*>(image_.scanLine(y));
      for (int32_t x = target.left(); x <= target.right(); ++x) {
        const int64_t sxx = sx + (static_cast<int64_t>(x - dx) * sw) / dw;
        if (sxx < 0 || sxx >= block.width) continue;
        to[x] = row[sxx] | 0xFF000000u;
      }
    }
    return true;
  }

 private:
  QImage& image_;
  QRect clip_;
};

// A surface that draws through a painter (the overlays on the window).
class PainterSurface final : public Surface {
 public:
  // Each block part is copied into a temporary image and drawn with the painter, so the painter's
  // clip region and composition mode apply to it.
  PainterSurface(QPainter& painter, int32_t width, int32_t height) : p_(painter), w_(width), h_(height) {}
  int32_t Width() const override { return w_; }
  int32_t Height() const override { return h_; }
  bool Blit(int32_t dx, int32_t dy, int32_t w, int32_t h, const PixelBlockView& block, int32_t sx,
            int32_t sy) override {
    // Unlike ImageSurface, this one does not clip: any source rectangle reaching outside the block
    // is refused.
    if (w <= 0 || h <= 0 || sx < 0 || sy < 0 || sx + w > block.width || sy + h > block.height) return false;
    QImage part(w, h, QImage::Format_RGB32);
    for (int32_t y = 0; y < h; ++y) {
      const uint32_t* from = block.Row(sy + y) + sx;
      OpaqueRow(reinterpret_cast<uint32_t*>(part.scanLine(y)), from, w);
    }
    p_.drawImage(dx, dy, part);
    return true;
  }
  bool StretchBlit(int32_t dx, int32_t dy, int32_t dw, int32_t dh, const PixelBlockView& block, int32_t sx,
                   int32_t sy, int32_t sw, int32_t sh) override {
    if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0 || sx < 0 || sy < 0 || sx + sw > block.width ||
        sy + sh > block.height)
      return false;
    // The source is copied at its own size and drawImage scales it into the destination rectangle.
    QImage part(sw, sh, QImage::Format_RGB32);
    for (int32_t y = 0; y < sh; ++y) {
      const uint32_t* from = block.Row(sy + y) + sx;
      auto* to = reinterpret_cast<uint32_t*>(part.scanLine(y));
      for (int32_t x = 0; x < sw; ++x) to[x] = from[x] | 0xFF000000u;
    }
    p_.drawImage(QRect(dx, dy, dw, dh), part);
    return true;
  }

 private:
  QPainter& p_;
  int32_t w_, h_;
};

// Qt's modifiers and held buttons translated into the core's shift-state bits, one bit per key or
// button.
uint32_t ShiftOf(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons) {
  uint32_t s = 0;
  if (modifiers & Qt::ShiftModifier) s |= kSsShift;
  if (modifiers & Qt::AltModifier) s |= kSsAlt;
  if (modifiers & Qt::ControlModifier) s |= kSsCtrl;
  if (buttons & Qt::LeftButton) s |= kSsLeft;
  if (buttons & Qt::RightButton) s |= kSsRight;
  if (buttons & Qt::MiddleButton) s |= kSsMiddle;
  return s;
}

// Only left, right and middle are known; for any other button the mouse handlers drop the event.
bool ButtonOf(Qt::MouseButton button, MouseButton& out) {
  switch (button) {
    case Qt::LeftButton: out = MouseButton::kLeft; return true;
    case Qt::RightButton: out = MouseButton::kRight; return true;
    case Qt::MiddleButton: out = MouseButton::kMiddle; return true;
    default: return false;
  }
}

// Keys by role as the window's virtual keys; 0 for keys it does not know.
int32_t VirtualKeyOf(const QKeyEvent& e) {
  // The keypad modifier decides between the pad and main-keyboard codes for plus and minus;
  // Key_Equal gives the same codes as Key_Plus.
  const bool keypad = (e.modifiers() & Qt::KeypadModifier) != 0;
  const int key = e.key();
  switch (key) {
    case Qt::Key_Plus:
    case Qt::Key_Equal: return keypad ? kKeyPadPlus : kKeyPlus;
    case Qt::Key_Minus: return keypad ? kKeyPadMinus : kKeyMinus;
    case Qt::Key_F4: return kKeyF4;
    case Qt::Key_F5: return kKeyF5;
    case Qt::Key_F6: return kKeyF6;
    case Qt::Key_Insert: return kKeyInsert;
    case Qt::Key_Delete: return kKeyDelete;
    case Qt::Key_Backspace: return kKeyBack;
    case Qt::Key_Return:
    case Qt::Key_Enter: return kKeyEnter;
    case Qt::Key_Escape: return kKeyEscape;
    // Arrows, space and tab come back as literal codes in the same numbering the letter, digit and
    // function-key ranges below use.
    case Qt::Key_Left: return 37;
    case Qt::Key_Up: return 38;
    case Qt::Key_Right: return 39;
    case Qt::Key_Down: return 40;
    case Qt::Key_Space: return 32;
    case Qt::Key_Tab: return 9;
    default: break;
  }
  // Letters, digits and F1 to F24 are contiguous in Qt's numbering, so each maps by its offset
  // from the range's first key; Key_C gives 0x41 + 2.
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return 0x41 + (key - Qt::Key_A);
  if (key >= Qt::Key_0 && key <= Qt::Key_9) return 0x30 + (key - Qt::Key_0);
  if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return 0x70 + (key - Qt::Key_F1);
  return 0;
}

// TRect's right and bottom are exclusive while QRect's corner constructor takes inclusive corners,
// hence the - 1; {0, 0, 10, 10} becomes a 10 by 10 QRect.
QRect QRectOf(const TRect& r) { return QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1)); }

// The one key event already offered elsewhere (set by MarkKeyOffered); keyPressEvent compares it
// by address, passes that event on without giving it to the core, and clears it on every key
// press.
const QEvent* offeredKey = nullptr;

}  // namespace

// Outside access to the same key and shift-state translations the event handlers use.
int32_t WindowVirtualKey(const QKeyEvent& event) { return VirtualKeyOf(event); }
uint32_t WindowShiftState(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons) {
  return ShiftOf(modifiers, buttons);
}
void MarkKeyOffered(const QEvent* event) { offeredKey = event; }

DrawWindowWidget::DrawWindowWidget(DrawWindowOwner& owner, QWidget* parent) : QWidget(parent) {
  setObjectName("DrawWindow");
  setWindowTitle("DrawWindow");
  // paintEvent covers its whole area from the back buffer, so Qt need not clear it first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  // Tracking gives move events with no button held, which the brush outline follows.
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  resize(320, 240);
  hbar_ = new QScrollBar(Qt::Horizontal, this);
  vbar_ = new QScrollBar(Qt::Vertical, this);
  grip_ = new QSizeGrip(this);
  // The bars never take focus, so keys keep reaching this widget; they stay hidden until
  // SetScrollBarsVisible.
  for (QScrollBar* bar : {hbar_, vbar_}) {
    bar->setFocusPolicy(Qt::NoFocus);
    bar->hide();
    bar->setGeometry(0, 0, bar->sizeHint().width(), bar->sizeHint().height());
  }
  grip_->hide();
  // The pointer over a bar or the grip has left the picture: the outline goes.
  for (QWidget* child : std::initializer_list<QWidget*>{hbar_, vbar_, grip_}) child->installEventFilter(this);
  // Clicks and drags go through ScrollAction; a released slider then reports its final value as a
  // kPosition scroll.
  connect(hbar_, &QScrollBar::actionTriggered, this, [this](int action) { ScrollAction(true, action); });
  connect(vbar_, &QScrollBar::actionTriggered, this, [this](int action) { ScrollAction(false, action); });
  connect(hbar_, &QScrollBar::sliderReleased, this, [this] {
    core_->ScrollBarScroll(true, TDrawWindow::ScrollCode::kPosition, hbar_->value());
  });
  connect(vbar_, &QScrollBar::sliderReleased, this, [this] {
    core_->ScrollBarScroll(false, TDrawWindow::ScrollCode::kPosition, vbar_->value());
  });
  autoScroll_ = new QTimer(this);
  // The auto-scroll tick while SetAutoScrollTimer(true) holds.
  autoScroll_->setInterval(100);
  connect(autoScroll_, &QTimer::timeout, this, [this] { core_->TimerAutoScrollTimer(); });
  pause_ = new QTimer(this);
  pause_->setSingleShot(true);
  connect(pause_, &QTimer::timeout, this, [this] {
    // The timeout checks the core because it can arrive while the window is going.
    if (core_ && !core_->IsDestroying()) core_->PauseAfterWork();
  });
  // At least 1 by 1, since the widget may have no size yet; resizeEvent and UpdateBackBuffer
  // replace it with one of the real size.
  back_ = QImage(std::max(1, width()), std::max(1, height()), QImage::Format_RGB32);
  back_.fill(kBackground);
  // The core is made last, once the bars, grip, timers and back buffer the site methods use all
  // exist.
  core_ = std::make_unique<TDrawWindow>(*this, owner);
}

DrawWindowWidget::~DrawWindowWidget() {
  // Stopped first, so no tick reaches a core being destroyed.
  autoScroll_->stop();
  // The tool window's grabber hides while the window can still answer the leave and the paint
  // its hiding causes; the tool window takes it out when the core unbinds.
  if (auto* grabber = findChild<TGrabberControl*>(QString(), Qt::FindDirectChildrenOnly)) grabber->hide();
  // The core goes here, before the base destructor deletes the child widgets.
  core_.reset();
}

QAction* SubWindowSizeCommand(const QMenu& menu) {
  // Qt makes the sub-window's system menu itself and keeps no public handle on its commands. It
  // names the size command with its own text for it, looked up in the toolkit's texts loaded at
  // the time ("サイズ(&S)" in Japanese): the same look-up finds it in any language.
  const QString qtName = QMdiSubWindow::tr("&Size");
  for (QAction* action : menu.actions()) {
    if (!action->isSeparator() && action->text() == qtName) return action;
  }
  DebugOut("DrawWindowWidget: the sub-window's system menu has no size command to take out\n");
  // No match leaves the menu as it was.
  return nullptr;
}

void DrawWindowWidget::AttachSubWindow(QMdiSubWindow* sub) {
  sub_ = sub;
  // subObject_ is kept as a plain QObject pointer for the comparisons in eventFilter.
  subObject_ = sub;
  if (sub == nullptr) return;
  // The system menu has no Size command; the sub-window's state changes are watched.
  if (QMenu* menu = sub->systemMenu()) {
    if (QAction* size = SubWindowSizeCommand(*menu)) menu->removeAction(size);
  }
  // The filter sees the sub-window's presses, releases and state changes.
  sub->installEventFilter(this);
}

bool DrawWindowWidget::eventFilter(QObject* watched, QEvent* event) {
  // A press on the sub-window's frame (its caption or border) begins a move or resize that ends
  // with the release: the tablet's strokes wait for it.
  // (The sub-window is reached through its QObject: it may be part-way through its destruction.)
  if ((event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease) &&
      watched == subObject_ && core_) {
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (event->type() == QEvent::MouseButtonRelease) {
      // Any release ends the move or resize, whichever button it is.
      core_->SetInSizeMove(false);
    } else if (mouse->button() == Qt::LeftButton && !geometry().contains(mouse->position().toPoint())) {
      core_->SetInSizeMove(true);
    }
  }
  // Entering a bar or the grip is leaving the picture, so the outline is taken off.
  if (event->type() == QEvent::Enter && core_ && (watched == hbar_ || watched == vbar_ || watched == grip_))
    core_->EraseBrushOutline();
  if (event->type() == QEvent::WindowStateChange && watched == subObject_ && sub_) {
    const auto* change = static_cast<QWindowStateChangeEvent*>(event);
    const Qt::WindowStates now = sub_->windowState();
    if (core_->IsInKeyMoveMode()) {
      // Refused in cursor-key move mode: the state goes back.
      if (now != change->oldState()) {
        const Qt::WindowStates old = change->oldState();
        // The old state is put back on a later pass of the event loop rather than inside this
        // event.
        QTimer::singleShot(0, sub_, [sub = sub_, old] {
          if (sub) sub->setWindowState(old);
        });
      }
      // false lets the state-change event go on to the sub-window as usual.
      return false;
    }
    // Whether children open maximized is remembered in the profile; a minimized state leaves the
    // setting as it was.
    if (now & Qt::WindowMaximized) {
      AppProfile().childWinMax = true;
    } else if (!(now & Qt::WindowMinimized)) {
      AppProfile().childWinMax = false;
    }
  }
  return QWidget::eventFilter(watched, event);
}

std::string DrawWindowWidget::Caption() const { return windowTitle().toStdString(); }

// ---- site ----

WindowHandle DrawWindowWidget::Handle() const { return HandleOfWidget(const_cast<DrawWindowWidget*>(this)); }

int32_t DrawWindowWidget::ScrollBarThickness(bool horizontal) const {
  // A horizontal bar's thickness is its height, a vertical bar's its width.
  return horizontal ? hbar_->sizeHint().height() : vbar_->sizeHint().width();
}

void DrawWindowWidget::SetScrollBar(bool horizontal, const SScrollBarGeometry& g) {
  QScrollBar* bar = horizontal ? hbar_ : vbar_;
  (horizontal ? hGeometry_ : vGeometry_) = g;
  const int32_t thickness = ScrollBarThickness(horizontal);
  if (horizontal) {
    bar->setGeometry(g.left, g.top, std::max(0, g.length), thickness);
  } else {
    bar->setGeometry(g.left, g.top, thickness, std::max(0, g.length));
  }
  // Flagged so ScrollAction ignores any action raised while the range and steps change; page and
  // single steps are kept at 1 or more.
  settingPosition_ = true;
  bar->setRange(0, g.MaxPosition());
  bar->setPageStep(std::max(1, g.page));
  bar->setSingleStep(std::max(1, g.smallStep));
  settingPosition_ = false;
  LayoutCorner();
}

void DrawWindowWidget::SetScrollBarsVisible(bool visible) {
  barsVisible_ = visible;
  hbar_->setVisible(visible);
  vbar_->setVisible(visible);
  LayoutCorner();
}

void DrawWindowWidget::LayoutCorner() {
  const int32_t w = ScrollBarThickness(false);
  const int32_t h = ScrollBarThickness(true);
  // The grip fills the bottom-right corner where the two bars meet and shows only with them.
  grip_->setGeometry(width() - w, height() - h, w, h);
  grip_->setVisible(barsVisible_);
}

int32_t DrawWindowWidget::ScrollPosition(bool horizontal) const { return (horizontal ? hbar_ : vbar_)->value(); }

void DrawWindowWidget::SetScrollPosition(bool horizontal, int32_t position) {
  QScrollBar* bar = horizontal ? hbar_ : vbar_;
  // Both slider and value are set, flagged so neither is reported back to the core.
  settingPosition_ = true;
  bar->setSliderPosition(position);
  bar->setValue(position);
  settingPosition_ = false;
}

void DrawWindowWidget::InvalidateClient(const TRect* rect) {
  // A null rectangle means the whole client area.
  if (rect == nullptr) {
    update();
  } else {
    update(QRectOf(*rect));
  }
}

void DrawWindowWidget::PaintNow() {
  // Painted at once only when visible and not inside resizeEvent; otherwise the paint is queued.
  if (isVisible() && !resizing_) {
    repaint();
  } else {
    update();
  }
}

void DrawWindowWidget::PaintNowRect(const TRect& rect) {
  if (isVisible() && !resizing_) {
    repaint(QRectOf(rect));
  } else {
    update(QRectOf(rect));
  }
}

void DrawWindowWidget::SetCursorSlot(int32_t slot) {
  // Asking again for the same slot changes nothing; slot 0 hides the pointer.
  if (slot == cursorSlot_) return;
  cursorSlot_ = slot;
  if (slot == 0) {
    setCursor(Qt::BlankCursor);
  } else {
    setCursor(ToolCursor(slot));
  }
}

void DrawWindowWidget::Beep() { QApplication::beep(); }

void DrawWindowWidget::SchedulePause(uint32_t milliseconds) {
  // Capped at one minute, which also keeps the int conversion in range; starting the timer again
  // replaces a pending timeout.
  pause_->start(static_cast<int>(std::min<uint32_t>(milliseconds, 60000u)));
}

bool DrawWindowWidget::ModalDialogOpen() const { return QApplication::activeModalWidget() != nullptr; }

void DrawWindowWidget::SetAutoScrollTimer(bool on) {
  if (on) {
    // A running timer is left alone, so its ticks keep their spacing.
    if (!autoScroll_->isActive()) autoScroll_->start();
  } else {
    autoScroll_->stop();
  }
}

void DrawWindowWidget::SetCaption(const std::string& caption) {
  const QString text = QString::fromStdString(caption);
  setWindowTitle(text);
  // The title goes on the sub-window too, when there is one.
  if (sub_) sub_->setWindowTitle(text);
}

TPoint DrawWindowWidget::ClientOrigin() const {
  const QPoint p = mapToGlobal(QPoint(0, 0));
  return {p.x(), p.y()};
}

TPoint DrawWindowWidget::MousePosition() const {
  const QPoint p = mapFromGlobal(QCursor::pos());
  return {p.x(), p.y()};
}

// With a sub-window attached, its state is the one that counts, as in IsMaximized and
// RestoreMinimized.
bool DrawWindowWidget::IsMinimized() const { return sub_ ? sub_->isMinimized() : isMinimized(); }

void DrawWindowWidget::RestoreMinimized() {
  QWidget* frame = sub_ ? static_cast<QWidget*>(sub_) : this;
  if (frame->isMinimized()) frame->showNormal();
}
bool DrawWindowWidget::IsMaximized() const { return sub_ ? sub_->isMaximized() : isMaximized(); }

SWindowFrame DrawWindowWidget::Frame() const {
  // Measured on the sub-window: the widget's place inside it is the frame and the caption.
  SWindowFrame f;
  if (!sub_) return f;
  const QRect inner = geometry();
  f.frameWidth = std::max(0, inner.left());
  // With inner left 4, sub-window height 300 and inner bottom 295, the frame is 4 wide and 4 high;
  // an inner top of 26 leaves a caption of 22.
  f.frameHeight = std::max(0, sub_->height() - inner.bottom() - 1);
  f.captionHeight = std::max(0, inner.top() - f.frameHeight);
  return f;
}

TRect DrawWindowWidget::WindowRect() const {
  const QRect r = sub_ ? sub_->geometry() : geometry();
  // Returned with exclusive right and bottom, as TRect keeps them.
  return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

void DrawWindowWidget::SetWindowRect(const TRect& rect) {
  // SetWindowRect turns the exclusive TRect back into a width and height.
  const QRect r(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
  if (sub_) {
    sub_->setGeometry(r);
  } else {
    setGeometry(r);
  }
}

void DrawWindowWidget::RequestClose() {
  if (sub_) {
    // Closing the sub-window lets the close go through its own close handling.
    sub_->close();
  } else {
    close();
  }
}

// ---- painting ----

void DrawWindowWidget::UpdateBackBuffer(const QRect& area) {
  // A back buffer of the wrong size is replaced and cleared; a zero-sized widget keeps the old
  // one.
  if (back_.size() != size() && width() > 0 && height() > 0) {
    back_ = QImage(size(), QImage::Format_RGB32);
    back_.fill(kBackground);
  }
  TPaper& paper = core_->Document();
  const QRect clip = area.intersected(back_.rect());
  if (clip.isEmpty()) return;
  // No document ready: the area is only cleared.
  if (paper.ready == 0) {
    QPainter p(&back_);
    p.fillRect(clip, QColor::fromRgb(kBackground));
    return;
  }
  // 1. The margin strips; 2. the document's picture.
  {
    QPainter p(&back_);
    // The four margin rectangles; empty ones are skipped.
    for (int32_t i = 0; i < 4; ++i) {
      const TRect& m = core_->MarginRects()[i];
      if (m.right > m.left && m.bottom > m.top) p.fillRect(QRectOf(m).intersected(clip), QColor::fromRgb(kBackground));
    }
  }
  // The document paints only inside clip, so the rest of the back buffer keeps its pixels.
  ImageSurface surface(back_, clip);
  paper.PaintWindow(&surface);
  // 3. The view grabber living in this window, while it shows and no playback runs: it paints
  // nothing itself, the window composites it over the picture.
  TGrabberControl* grabber = findChild<TGrabberControl*>(QString(), Qt::FindDirectChildrenOnly);
  if (grabber != nullptr && !grabber->isHidden() && !core_->IsPlaying() && grabber->geometry().intersects(clip)) {
    QPainter p(&back_);
    p.setClipRect(clip);
    grabber->DrawTo(p, grabber->x(), grabber->y());
  }
}

// The whole client redrawn into the back buffer.
void DrawWindowWidget::RefreshBackBuffer() { UpdateBackBuffer(rect()); }

bool DrawWindowWidget::DeferRenderPaint() {
  // Paints are held back only while playback runs in render mode; true means this paint is
  // skipped.
  if (!core_->IsPlaying() || !core_->RenderMode()) return false;
  const uint32_t now = timeGetTime();
  // The unsigned subtraction still gives the elapsed time across a wrap of the clock; the first
  // paint always goes through because renderPaintShown_ starts false.
  if (renderPaintShown_ && now - lastRenderPaint_ < kRenderPaintMilliseconds) {
    // What this paint would have shown is shown whole by one paint when the interval is over.
    if (!renderPaintDue_) {
      // At most one catch-up paint is pending at a time.
      renderPaintDue_ = true;
      QTimer::singleShot(static_cast<int>(kRenderPaintMilliseconds), this, [this] {
        renderPaintDue_ = false;
        update();
      });
    }
    return true;
  }
  renderPaintShown_ = true;
  lastRenderPaint_ = now;
  return false;
}

void DrawWindowWidget::paintEvent(QPaintEvent* event) {
  // Going: the window's core is gone (a child hiding asks for one last paint).
  if (!core_ || core_->IsDestroying()) return;
  if (DeferRenderPaint()) return;
  const QRect area = event->rect();
  UpdateBackBuffer(area);
  QPainter p(this);
  // 4. The back buffer.
  p.drawImage(area, back_, area);
  TPaper& paper = core_->Document();
  if (paper.ready == 0) return;
  // 5. The tool's overlay.
  if ((core_->InputFlags() & kInOverlay) != 0 && !core_->PositionList().empty() && core_->Handler().paint != nullptr) {
    PainterSurface overlay(p, width(), height());
    core_->Handler().paint(*core_, overlay);
  }
  PaintShapeOverlay(p);
  // 6. The selection outline inside the canvas.
  if (paper.selectionVisible != 0) {
    // The canvas outline is rebuilt and used, odd-even filled, as the clip for the ants.
    core_->BuildCanvasRegion();
    QPolygon polygon;
    for (const TPoint& q : core_->CanvasRegion()) polygon << QPoint(q.x, q.y);
    p.save();
    p.setClipRegion(QRegion(polygon, Qt::OddEvenFill));
    PainterSurface ants(p, width(), height());
    paper.DrawAnts(ants, width(), height());
    p.restore();
  }
  // 8. The brush outline: not-xor, so that painting it twice leaves the screen as it was.
  if (core_->BrushOutlineShown()) {
    const TRect& r = core_->BrushOutlineRect();
    p.setCompositionMode(QPainter::RasterOp_NotSourceXorDestination);
    p.setPen(QColor::fromRgb(0x555555));
    p.setBrush(Qt::NoBrush);
    // One pixel less each way so the outline, drawn one pixel wider than its rectangle, stays
    // inside the exclusive right and bottom edges.
    p.drawEllipse(QRect(r.left, r.top, r.right - r.left - 1, r.bottom - r.top - 1));
  }
}

void DrawWindowWidget::PaintShapeOverlay(QPainter& p) {
  // The rubber band of the shape, fill and selection tools: black one-pixel dots on white,
  // nothing filled, clipped to the canvas.
  std::vector<TPoint> points;
  bool closed = false;
  // The tool fills in the points and whether they close; false means there is no band to draw.
  if (!ShapeTools::Overlay(*core_, points, closed)) return;
  core_->BuildCanvasRegion();
  QPolygon clip;
  for (const TPoint& q : core_->CanvasRegion()) clip << QPoint(q.x, q.y);
  QPolygon line;
  for (const TPoint& q : points) line << QPoint(q.x, q.y);
  p.save();
  p.setClipRegion(QRegion(clip, Qt::OddEvenFill));
  QPen pen(Qt::black, 1, Qt::CustomDashLine);
  // One-pixel dashes with an opaque white background: the gaps are drawn white.
  pen.setDashPattern({1, 1});
  p.setPen(pen);
  p.setBackground(Qt::white);
  p.setBackgroundMode(Qt::OpaqueMode);
  p.setBrush(Qt::NoBrush);
  if (closed) {
    p.drawPolygon(line);
  } else {
    p.drawPolyline(line);
  }
  p.restore();
}

void DrawWindowWidget::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (width() > 0 && height() > 0) {
    // The old picture is dropped; the core's FormResize below sees to repainting the new area.
    back_ = QImage(size(), QImage::Format_RGB32);
    back_.fill(kBackground);
  }
  LayoutCorner();
  // The view follows the new size, but its paint waits for the event loop: painted at once here,
  // inside a geometry change the frame makes (tiling moves and sizes every window in turn), the
  // window's new area was taken as painted while windows not yet moved still covered it, and it
  // kept the area's grey and the outlines of where the windows had stood.
  const bool before = resizing_;
  // The earlier flag is restored afterwards, so a resize inside a resize keeps it set.
  resizing_ = true;
  core_->FormResize();
  resizing_ = before;
}

// ---- input ----

void DrawWindowWidget::OutlineAfterMouse(int32_t kind, const QPoint& at) {
  // kind is 0 for a move, 1 for a press and 2 for a release.
  const CAppProfile& profile = AppProfile();
  ToolWindow* tool = core_->Owner().Tool();
  const int32_t mode = tool != nullptr ? tool->ToolMode() : 0;
  // In mode 0 with BrushGhost the outline follows every mouse event, in mode 6 only moves;
  // otherwise a release takes it off.
  if ((mode == 0 && profile.BrushGhost) || (mode == 6 && kind == 0)) {
    core_->DrawBrushOutlineAt(at.x(), at.y());
  } else if (kind == 2) {
    core_->EraseBrushOutline();
  }
}

void DrawWindowWidget::mousePressEvent(QMouseEvent* event) {
  MouseButton button;
  if (!ButtonOf(event->button(), button)) return;
  const QPoint at = event->position().toPoint();
  core_->FormMouseDown(button, ShiftOf(event->modifiers(), event->buttons()), at.x(), at.y());
  // Only the left button moves the outline.
  if (button == MouseButton::kLeft) OutlineAfterMouse(1, at);
}

void DrawWindowWidget::mouseDoubleClickEvent(QMouseEvent* event) {
  // A double click is a press with the double-click bit, never a second press.
  MouseButton button;
  if (!ButtonOf(event->button(), button)) return;
  const QPoint at = event->position().toPoint();
  // kSsDouble marks the press as the second click.
  core_->FormMouseDown(button, ShiftOf(event->modifiers(), event->buttons()) | kSsDouble, at.x(), at.y());
}

void DrawWindowWidget::mouseMoveEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  core_->FormMouseMove(ShiftOf(event->modifiers(), event->buttons()), at.x(), at.y());
  OutlineAfterMouse(0, at);
}

void DrawWindowWidget::mouseReleaseEvent(QMouseEvent* event) {
  MouseButton button;
  if (!ButtonOf(event->button(), button)) return;
  const QPoint at = event->position().toPoint();
  core_->FormMouseUp(button, ShiftOf(event->modifiers(), event->buttons()), at.x(), at.y());
  if (button == MouseButton::kLeft) OutlineAfterMouse(2, at);
}

void DrawWindowWidget::wheelEvent(QWheelEvent* event) {
  // The main window offers it to the floating palettes first.
  if (auto* main = qobject_cast<TMainForm*>(window()); main != nullptr && main->OfferWheelToPalettes(*event)) {
    event->accept();
    return;
  }
  // One zoom step per 120 units (touchpads send many small deltas).
  wheelRemainder_ += event->angleDelta().y();
  while (wheelRemainder_ >= 120 || wheelRemainder_ <= -120) {
    const int32_t sign = wheelRemainder_ > 0 ? 1 : -1;
    wheelRemainder_ -= sign * 120;
    core_->WheelStep(sign);
  }
  event->accept();
}

void DrawWindowWidget::keyPressEvent(QKeyEvent* event) {
  const int32_t key = VirtualKeyOf(*event);
  // The offered mark holds for one key press only and is cleared whatever the key.
  const bool offered = offeredKey == event;
  offeredKey = nullptr;
  if (key == 0 || offered) {
    QWidget::keyPressEvent(event);
    return;
  }
  // The core answers whether it used the key; an unused key goes to the default handling.
  if (core_->KeyDown(key, event->isAutoRepeat(), ShiftOf(event->modifiers(), Qt::NoButton))) {
    event->accept();
  } else {
    QWidget::keyPressEvent(event);
  }
}

void DrawWindowWidget::keyReleaseEvent(QKeyEvent* event) {
  // Every release, of any key, is passed to the core without the key.
  core_->KeyUp();
  QWidget::keyReleaseEvent(event);
}

void DrawWindowWidget::leaveEvent(QEvent* event) {
  if (!core_) return;
  core_->EraseBrushOutline();
  // Leaving the window zeroes the tool window's info pane.
  if (ToolWindow* tool = core_->Owner().Tool()) tool->UpdateInfoPane(0, 0, 0);
  QWidget::leaveEvent(event);
}

void DrawWindowWidget::closeEvent(QCloseEvent* event) {
  // The window closes only if the core agrees.
  if (core_->CloseQuery()) {
    event->accept();
  } else {
    event->ignore();
  }
}

void DrawWindowWidget::ScrollAction(bool horizontal, int action) {
  // Actions raised while the widget itself sets the bar are not reported.
  if (settingPosition_) return;
  QScrollBar* bar = horizontal ? hbar_ : vbar_;
  const SScrollBarGeometry& g = horizontal ? hGeometry_ : vGeometry_;
  const int32_t old = bar->value();
  int32_t position = bar->sliderPosition();
  TDrawWindow::ScrollCode code = TDrawWindow::ScrollCode::kLine;
  switch (action) {
    // Line and page steps come from the stored geometry: line steps use smallStep, page steps
    // largeStep.
    case QAbstractSlider::SliderSingleStepAdd: position = old + g.smallStep; break;
    case QAbstractSlider::SliderSingleStepSub: position = old - g.smallStep; break;
    case QAbstractSlider::SliderPageStepAdd:
      position = old + g.largeStep;
      code = TDrawWindow::ScrollCode::kPage;
      break;
    case QAbstractSlider::SliderPageStepSub:
      position = old - g.largeStep;
      code = TDrawWindow::ScrollCode::kPage;
      break;
    case QAbstractSlider::SliderToMinimum: position = 0; break;
    case QAbstractSlider::SliderToMaximum: position = bar->maximum(); break;
    // A drag keeps the slider's position and is reported as tracking; actions not listed, such as
    // no action, are ignored.
    case QAbstractSlider::SliderMove: code = TDrawWindow::ScrollCode::kTrack; break;
    default: return;
  }
  // The position is clamped to the bar's range, and the slider shows the clamped value before the
  // core hears of it.
  position = std::clamp(position, bar->minimum(), bar->maximum());
  bar->setSliderPosition(position);
  core_->ScrollBarScroll(horizontal, code, position);
}

}  // namespace tf
