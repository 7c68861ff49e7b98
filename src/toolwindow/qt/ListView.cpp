// TtFListView: the widget half of the list view.
#include "toolwindow/qt/ListView.h"

#include <QApplication>
#include <QEnterEvent>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QStatusTipEvent>
#include <QToolTip>
#include <QWheelEvent>

#include "controls/qt/HotTrack.h"
#include "controls/qt/MemoryGraphicQt.h"
#include "controls/qt/UiAppearance.h"

namespace tf {

// Each Qt modifier maps on its own to the list's bit, so Shift with Ctrl gives kKeyShift |
// kKeyCtrl. Any other modifier is dropped, and no modifiers give 0.
uint32_t ShiftOf(Qt::KeyboardModifiers m) {
  uint32_t s = 0;
  if (m & Qt::ShiftModifier) s |= kKeyShift;
  if (m & Qt::ControlModifier) s |= kKeyCtrl;
  if (m & Qt::AltModifier) s |= kKeyAlt;
  return s;
}

TtFListView::TtFListView(std::unique_ptr<CListViewCore> core, QWidget* parent)
    : GraphicControl(parent), core_(std::move(core)), bar_(new QScrollBar(Qt::Vertical)) {
  setMouseTracking(true);
  QFont uiFont = DefaultFormFont();
  SetDefaultUIFont(uiFont, kShiftJisCharset);
  setFont(uiFont);
  core_->SetHost(this);
  core_->SetTextPainter(this);
  bar_->setFixedWidth(kScrollBarWidth);
  bar_->setFocusPolicy(Qt::NoFocus);
  // The bar starts with range 0..1, disabled and hidden until ScrollBarChanged applies the core's
  // scroll model.
  bar_->setRange(0, 1);
  bar_->setEnabled(false);
  bar_->hide();
  // A list made without a parent leaves its bar parentless; the ParentChange case in event()
  // adopts it later.
  if (parent != nullptr) bar_->setParent(parent);
  QScrollBar* bar = bar_;
  // Press and release report the same position with the thumb flag true and then false, so the
  // core can tell a thumb drag from its end.
  connect(bar, &QScrollBar::sliderPressed, this, [this] { core_->ScrollBarScroll(bar_->sliderPosition(), true); });
  connect(bar, &QScrollBar::sliderReleased, this, [this] { core_->ScrollBarScroll(bar_->sliderPosition(), false); });
  connect(bar, &QScrollBar::actionTriggered, this, &TtFListView::BarAction);
  // Only the interval is taken from the core here; StartTimer starts the timer.
  timer_.setInterval(core_->TimerInterval());
  connect(&timer_, &QTimer::timeout, this, [this] { core_->TimerTick(); });
  const std::string hint = core_->Hint();
  if (!hint.empty()) SetHint(hint);
}

TtFListView::~TtFListView() {
  // Only a drag in which this list is the source or the target is cancelled; drags between other
  // lists go on.
  if (ItemDrag::Active() && (ItemDrag::Source() == this || ItemDrag::Target() == this)) ItemDrag::Cancel();
  timer_.stop();
  // core_ is destroyed only after this body runs, so host and painter are cleared first and the
  // core keeps no pointer to this widget from then on.
  core_->SetHost(nullptr);
  core_->SetTextPainter(nullptr);
  // The bar is a sibling, not a child, so the list deletes it itself. The QPointer is null if the
  // parent already deleted it, and deleting null does nothing.
  delete bar_.data();
}

void TtFListView::BarAction(int action) {
  if (!bar_) return;
  // thumb is true only while the thumb is held and moved; arrow and page clicks pass false. On
  // actionTriggered, sliderPosition already holds the position the action moves to.
  const bool thumb = action == QAbstractSlider::SliderMove && bar_->isSliderDown();
  core_->ScrollBarScroll(bar_->sliderPosition(), thumb);
}

bool TtFListView::MouseWheel(uint32_t shift, int32_t delta, QPoint global) {
  return core_->MouseWheel(shift, delta, {global.x(), global.y()});
}

// ---------------------------------------------------------------------------------------------
// Host

void TtFListView::Invalidate(const TRect& rect) {
  // Nothing is painted while RenderGraphic or resizeEvent is inside the core's paint, or while the
  // buffer's size lags the widget's. Otherwise the whole control is painted and only rect is
  // scheduled: {10, 20, 110, 40} gives QRect(10, 20, 100, 20).
  if (rendering_ || Graphic().Width() != width() || Graphic().Height() != height()) return;
  core_->PaintControl(Graphic());
  update(QRect(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top));
}

void TtFListView::UpdateNow() {
  // repaint paints at once, unlike update; a hidden list skips it.
  if (isVisible()) repaint();
}

void TtFListView::PlaceScrollBar() {
  if (!bar_) return;
  QWidget* parent = parentWidget();
  if (bar_->parentWidget() != parent) {
    bar_->setParent(parent);
    if (parent != nullptr) bar_->raise();
  }
  const TRect r = core_->ScrollBarRect();
  // The core's rect is in list coordinates. Adding x() and y() maps it into the parent, where the
  // bar lives: a list at (100, 50) with r.top 0 puts the bar's top at 50. An inverted rect gives
  // height 0.
  const QRect place(x() + r.left, y() + r.top, kScrollBarWidth, std::max(r.bottom - r.top, 0));
  // Geometry is set and the bar raised only on a change, so repeated moves do not restack it.
  if (bar_->geometry() != place) {
    bar_->setGeometry(place);
    if (parent != nullptr) bar_->raise();
  }
}

void TtFListView::ScrollBarChanged() {
  if (!bar_) return;
  const SListScrollModel& m = core_->ScrollModel();
  // QScrollBar's maximum is the highest first position. Minimum 0, maximum 99 and page 10 give
  // 0..90, and a page larger than the content collapses the range to minimum.
  bar_->setRange(m.minimum, std::max(m.minimum, m.maximum - m.page + 1));
  bar_->setPageStep(std::max(m.page, 1));
  bar_->setSingleStep(m.smallChange);
  bar_->setValue(m.position);
  bar_->setEnabled(m.enabled);
  PlaceScrollBar();
  // The bar shows only when the core asks for it and the list is visible and has a parent.
  bar_->setVisible(m.visible && parentWidget() != nullptr && isVisible());
}

void TtFListView::StartTimer(int32_t milliseconds) {
  // A running timer keeps going at its current interval; milliseconds applies only to a start.
  if (!timer_.isActive()) timer_.start(milliseconds);
}

void TtFListView::SetTimerInterval(int32_t milliseconds) { timer_.setInterval(milliseconds); }
void TtFListView::StopTimer() { timer_.stop(); }

void TtFListView::SetHint(std::string_view utf8) {
  const QString text = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
  // The text splits at the first '|': "Open|Opens a file" gives "Open" and "Opens a file". Without
  // '|', both take the whole text.
  const qsizetype bar = text.indexOf(QLatin1Char('|'));
  tip_ = bar < 0 ? text : text.left(bar);
  longHint_ = bar < 0 ? text : text.mid(bar + 1);
  setStatusTip(longHint_);
  // The status tip alone reaches the hint line only on the next hover, so the event is sent now
  // while the pointer is already over the list.
  if (underMouse()) {
    QStatusTipEvent tip(longHint_);
    QApplication::sendEvent(this, &tip);
  }
}

void TtFListView::CancelHint() { QToolTip::hideText(); }

void TtFListView::SetShowHint(bool show) {
  showHint_ = show;
  if (!show) QToolTip::hideText();
}

TPoint TtFListView::ClientToScreen(TPoint point) {
  const QPoint p = mapToGlobal(QPoint(point.x, point.y));
  return {p.x(), p.y()};
}

TPoint TtFListView::DragThreshold() {
  const int32_t d = QApplication::startDragDistance();
  return {d, d};
}

// The drag starts at the last screen point mouseMoveEvent recorded.
void TtFListView::BeginDrag() { ItemDrag::Begin(this, lastGlobal_); }

bool TtFListView::DrawText(TMemoryGraphic& graphic, std::string_view text, TRect& rect, uint32_t format,
                           uint32_t colour) {
  return tf::DrawText(graphic, text, rect, format, colour, font());
}

bool TtFListView::ItemDragOver(TtFListView* source, QPoint point, int32_t state) {
  return core_->DragOver(source != nullptr ? &source->Core() : nullptr, {point.x(), point.y()}, state);
}

void TtFListView::ItemDragDrop(TtFListView* source, QPoint point) {
  core_->DragDrop(source != nullptr ? &source->Core() : nullptr, {point.x(), point.y()});
}

void TtFListView::ItemDragEnded() { core_->DragEnded(); }

// ---------------------------------------------------------------------------------------------
// Events

void TtFListView::RenderGraphic() {
  // rendering_ makes any Invalidate during this paint return early.
  rendering_ = true;
  core_->PaintControl(Graphic());
  rendering_ = false;
}

bool TtFListView::event(QEvent* event) {
  switch (event->type()) {
    // On a parent change, the bar follows the list to its new parent and its range, place and
    // visibility are applied again.
    case QEvent::ParentChange:
      if (bar_) {
        bar_->setParent(parentWidget());
        ScrollBarChanged();
      }
      break;
    case QEvent::ToolTip: {
      auto* help = static_cast<QHelpEvent*>(event);
      // The event is consumed either way, so the base class shows no tooltip of its own.
      if (showHint_ && !tip_.isEmpty()) {
        QToolTip::showText(help->globalPos(), tip_, this);
      } else {
        QToolTip::hideText();
      }
      return true;
    }
    default: break;
  }
  return GraphicControl::event(event);
}

void TtFListView::resizeEvent(QResizeEvent* event) {
  // The core learns the new size before the base resize handling and before PlaceScrollBar reads
  // its ScrollBarRect.
  rendering_ = true;
  core_->SetBounds(width(), height());
  rendering_ = false;
  GraphicControl::resizeEvent(event);
  PlaceScrollBar();
}

void TtFListView::moveEvent(QMoveEvent* event) {
  GraphicControl::moveEvent(event);
  PlaceScrollBar();
}

void TtFListView::showEvent(QShowEvent* event) {
  GraphicControl::showEvent(event);
  ScrollBarChanged();
}

void TtFListView::hideEvent(QHideEvent* event) {
  GraphicControl::hideEvent(event);
  if (bar_) bar_->hide();
}

void TtFListView::mousePressEvent(QMouseEvent* event) {
  // Only left presses that CanHotTrack allows reach the core. A true result from MouseDown ignores
  // the event, so it passes on to the parent.
  if (event->button() != Qt::LeftButton || !CanHotTrack(this)) {
    event->ignore();
    return;
  }
  const QPoint p = event->position().toPoint();
  if (core_->MouseDown(p.x(), p.y(), ShiftOf(event->modifiers()))) {
    event->ignore();
  } else {
    event->accept();
  }
}

void TtFListView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    event->ignore();
    return;
  }
  // A drag this list started is dropped at the release point before the core sees MouseUp.
  if (ItemDrag::Active() && ItemDrag::Source() == this) ItemDrag::Drop(event->globalPosition().toPoint());
  core_->MouseUp();
}

void TtFListView::mouseMoveEvent(QMouseEvent* event) {
  const QPoint global = event->globalPosition().toPoint();
  // The point is recorded first, so a BeginDrag during this move starts here.
  lastGlobal_ = global;
  // During its own drag the list sends its moves to ItemDrag, not to the core.
  if (ItemDrag::Active() && ItemDrag::Source() == this) {
    ItemDrag::Move(global);
    return;
  }
  if (!CanHotTrack(this)) return;
  const QPoint p = event->position().toPoint();
  core_->MouseMove(p.x(), p.y(), (event->buttons() & Qt::LeftButton) != 0, ShiftOf(event->modifiers()));
}

void TtFListView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !CanHotTrack(this)) {
    event->ignore();
    return;
  }
  const QPoint p = event->position().toPoint();
  core_->DoubleClick(p.x(), p.y(), ShiftOf(event->modifiers()));
}

void TtFListView::wheelEvent(QWheelEvent* event) {
  const QPoint p = event->globalPosition().toPoint();
  // angleDelta().y() counts eighths of a degree, 120 per notch, and any horizontal part is
  // dropped. The point is in screen coordinates, as in MouseWheel.
  if (core_->MouseWheel(ShiftOf(event->modifiers()), event->angleDelta().y(), {p.x(), p.y()})) {
    event->accept();
  } else {
    event->ignore();
  }
}

void TtFListView::enterEvent(QEnterEvent* event) {
  GraphicControl::enterEvent(event);
  // The core hears of an enter only when HotTrackEnter agrees, while every leave reaches it.
  if (!HotTrackEnter(this)) return;
  const QPoint p = event->position().toPoint();
  core_->MouseEnter(p.x(), p.y());
}

void TtFListView::leaveEvent(QEvent* event) {
  GraphicControl::leaveEvent(event);
  core_->MouseLeave();
}

}  // namespace tf
