/*
 * Draws and drives three number controls bound to a TNumMngr: a pair of step arrows, a button that
 * opens a track-bar popup, and a label that shows the formatted value and opens either an inline
 * edit or that popup. Each control attaches itself to its manager in SetAssociate and detaches
 * when it is released or destroyed. Painting has two layers: RenderGraphic fills the control's
 * memory graphic with frames and bevels, then paintEvent draws the style's arrows or the text over
 * it. The popup button holds one popup at a time, records the value when it opens and writes it
 * back when the popup closes with any result but 1.
 */
#include "controls/qt/NumSpin.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <cmath>

#include "controls/Appearance.h"
#include "controls/qt/ControlSupport.h"
#include "controls/qt/HotTrack.h"
#include "controls/qt/NumEdits.h"
#include "controls/qt/UiAppearance.h"

namespace tf {

namespace {

// Passed to every fill, bevel and frame below, so each draws with ChannelCopy in both slots.
constexpr SChannelOps kCopy{ChannelCopy, ChannelCopy};

// A button frame of a state: raised when normal or hot, sunken when pressed.
void DrawButtonFrame(TMemoryGraphic& g, const TRect& r, bool pushed) {
  g.FillRect(r, AppearanceColors[acBtnFace], kCopy);
  // Swapping the two bevel colours is what turns the raised frame into a sunken one.
  g.DrawBevel(r, 1, pushed ? AppearanceColors[acBtnShadow] : AppearanceColors[acBtnHighlight],
              pushed ? AppearanceColors[acBtnHighlight] : AppearanceColors[acBtnShadow], kCopy);
}

// The style's arrow inside a rectangle.
void DrawStyleArrow(QWidget* w, QPainter& p, const QRect& r, QStyle::PrimitiveElement arrow, bool enabled) {
  QStyleOption option;
  option.initFrom(w);
  // Inset 2 pixels on each side: a 16x8 half gives the style a 12x4 arrow rectangle.
  option.rect = r.adjusted(2, 2, -2, -2);
  if (!enabled) {
    // Both the state flag and the palette group are changed so the style draws the arrow greyed.
    option.state &= ~QStyle::State_Enabled;
    option.palette.setCurrentColorGroup(QPalette::Disabled);
  }
  w->style()->drawPrimitive(arrow, &option, &p, w);
}

// Read from the live keyboard because Tick runs from the timer, which carries no modifiers.
bool ShiftDown() { return (QApplication::queryKeyboardModifiers() & Qt::ShiftModifier) != 0; }

}  // namespace

// ---- Spin arrows ------------------------------------------------------------------------------

TNumUpDown::TNumUpDown(QWidget* parent) : GraphicControl(parent) {
  resize(16, 16);
  // Tracking lets mouseMoveEvent follow the hot half while no button is down.
  setMouseTracking(true);
  timer_.setInterval(100);
  connect(&timer_, &QTimer::timeout, this, [this] { Tick(); });
}

TNumUpDown::~TNumUpDown() { SetAssociate(nullptr); }

void TNumUpDown::SetAssociate(TNumMngr* manager) {
  // The old manager is detached before the new one is attached, so passing the same manager again
  // detaches and re-attaches it.
  if (associate_ != nullptr) associate_->Detach(this);
  associate_ = manager;
  if (manager != nullptr) manager->Attach(this);
  // UpdateState returns at once without a manager, so both arrows are set disabled and redrawn
  // here.
  if (manager == nullptr) {
    upState_ = downState_ = 0;
    Rerender();
  }
  UpdateState();
}

int32_t TNumUpDown::HalfAt(QPoint p) const {
  if (!rect().contains(p)) return 0;
  // Height 16: rows 0 to 7 are the up half, 8 to 15 the down half.
  return p.y() < height() / 2 ? 1 : 2;
}

void TNumUpDown::UpdateState() {
  if (associate_ == nullptr) return;
  const bool enabled = isEnabled();
  // Disabled or at the end of the range gives 0, otherwise pressed beats hot: hot_ 1, pressed_ 0,
  // below max gives 2.
  const uint8_t up = associate_->IsAtMax() || !enabled ? 0 : pressed_ == 1 ? 3 : hot_ == 1 ? 2 : 1;
  const uint8_t down = associate_->IsAtMin() || !enabled ? 0 : pressed_ == 2 ? 3 : hot_ == 2 ? 2 : 1;
  // Nothing is redrawn unless a state changed.
  if (up == upState_ && down == downState_) return;
  upState_ = up;
  downState_ = down;
  Rerender();
}

void TNumUpDown::Tick() {
  if (associate_ != nullptr) {
    if (pressed_ == 1) associate_->StepUp(this, ShiftDown());
    if (pressed_ == 2) associate_->StepDown(this, ShiftDown());
  }
  UpdateState();
}

void TNumUpDown::RenderGraphic() {
  TMemoryGraphic& g = Graphic();
  // The height is at least 2 so neither half is empty; with h 15 the up frame is rows 0 to 6 and
  // the down frame takes the odd pixel.
  const int32_t w = std::max(width(), 1), h = std::max(height(), 2);
  if (g.Width() != w || g.Height() != h) g.SetSize(w, h);
  DrawButtonFrame(g, {0, 0, w, h / 2}, upState_ >= 2);
  DrawButtonFrame(g, {0, h / 2, w, h}, downState_ >= 2);
}

void TNumUpDown::paintEvent(QPaintEvent* event) {
  GraphicControl::paintEvent(event);
  QPainter p(this);
  DrawStyleArrow(this, p, QRect(0, 0, width(), height() / 2), QStyle::PE_IndicatorArrowUp, upState_ != 0);
  // The down half's height is height() - height()/2, so an odd height's extra row goes to it, as
  // in RenderGraphic.
  DrawStyleArrow(this, p, QRect(0, height() / 2, width(), height() - height() / 2), QStyle::PE_IndicatorArrowDown,
                 downState_ != 0);
}

void TNumUpDown::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !isEnabled() || associate_ == nullptr) return;
  // Shift here comes from the press itself, unlike the repeat ticks.
  const bool big = (event->modifiers() & Qt::ShiftModifier) != 0;
  const int32_t half = HalfAt(event->position().toPoint());
  // The repeat runs from this press to its release.
  timer_.start();
  // A press on a disabled arrow still starts the timer but sets no pressed_, so its ticks only
  // recompute the state.
  if (half == 1 && upState_ != 0) {
    associate_->StepUp(this, big);
    pressed_ = 1;
  } else if (half == 2 && downState_ != 0) {
    associate_->StepDown(this, big);
    pressed_ = 2;
  }
  UpdateState();
}

void TNumUpDown::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  timer_.stop();
  const int32_t was = pressed_;
  pressed_ = 0;
  UpdateState();
  // OnClick fires only when the release lands on the half that was pressed; the direction is 0 for
  // up, 1 for down.
  if (was != 0 && OnClick && isEnabled() && HalfAt(event->position().toPoint()) == was) OnClick(this, was - 1);
}

void TNumUpDown::mouseMoveEvent(QMouseEvent* event) {
  const int32_t half = HalfAt(event->position().toPoint());
  if (half != hot_) {
    // OnLeave and OnEnter fire only during a press, and carry the pressed half's direction, not
    // the hot one.
    if (OnLeave && hot_ != 0 && pressed_ != 0) OnLeave(this, pressed_ - 1);
    hot_ = half;
    if (OnEnter && hot_ != 0 && pressed_ != 0) OnEnter(this, pressed_ - 1);
  }
  // While the left button is held, moves do not recompute the state; the release does.
  if ((event->buttons() & Qt::LeftButton) == 0 && isEnabled()) UpdateState();
}

void TNumUpDown::enterEvent(QEnterEvent* event) {
  if (!HotTrackEnter(this)) return;
  hot_ = HalfAt(event->position().toPoint());
  UpdateState();
}

void TNumUpDown::leaveEvent(QEvent*) {
  if (HotTrackLeave(this)) HotTrackMouseLeave();
}

void TNumUpDown::HotTrackMouseLeave() {
  if (hot_ == 0) return;
  hot_ = 0;
  UpdateState();
}

void TNumUpDown::changeEvent(QEvent* event) {
  GraphicControl::changeEvent(event);
  // Enabling or disabling the control changes both arrows, so the state is recomputed.
  if (event->type() == QEvent::EnabledChange) UpdateState();
}

// ---- Popup track bar ------------------------------------------------------------------------

TTrackPopupForm::TTrackPopupForm(QWidget* parent) : TPopupBaseForm(parent) {
  resize(128, 24);
  Track = new TGraphicTrackbar(this);
  Track->OnChange = [this](TGraphicTrackbar* bar) {
    // Each move of the thumb becomes the manager's position.
    if (manager != nullptr) manager->SetPosition(bar->GetPosition());
  };
  // The form watches the track's moves and releases in eventFilter.
  Track->installEventFilter(this);
  // With hold on, a left release after the hold threshold closes the popup accepted.
  SetHold(true);
}

TTrackPopupForm::~TTrackPopupForm() { ReleaseGrab(); }

void TTrackPopupForm::ReleaseGrab() {
  if (!grabbing_) return;
  grabbing_ = false;
  Track->releaseMouse();
}

void TTrackPopupForm::Popup(int32_t x, int32_t y, const TRect* avoid) {
  Track->SetOrientation(Orientation);
  Track->SetCenterLine(CenterLine);
  switch (Orientation) {
    case TGraphicTrackbarOrientation::gtHorizontal: Track->setGeometry(2, 4, 109, 14); break;
    case TGraphicTrackbarOrientation::gtVertical: {
      Track->setGeometry(2, 2, 14, 109);
      // The thumb comes under the pointer.
      float p = manager != nullptr ? manager->GetPosition() : 0.0f;
      if (Track->OnInFilter) Track->OnInFilter(Track, p);
      // Moves the popup so the thumb sits under the pointer: p 1 lowers y by 8, p 0 by 110, p 0.5
      // by trunc(51.5) + 8 = 59; OnInFilter may remap p first.
      y -= static_cast<int32_t>(std::trunc((1 - p) * 102 + 0.5f)) + 8;
      break;
    }
    default: Track->setGeometry(2, 2, 32, 32); break;
  }
  // A 10-pixel margin around the track: the horizontal form is 119x24.
  resize(Track->width() + 10, Track->height() + 10);
  lastAnchor_ = QPoint(x, y);
  // A vertical popup gets no rectangle to avoid, so placement only keeps it on the monitor and the
  // thumb stays under the pointer.
  TPopupBaseForm::Popup(x, y, Orientation == TGraphicTrackbarOrientation::gtVertical ? nullptr : avoid);
  if (HoldArmed()) {
    // The opening press goes on in the track bar.
    Track->grabMouse();
    // The grab sends the still-held press's moves and release to the track.
    grabbing_ = true;
  }
  if (Orientation != TGraphicTrackbarOrientation::gtVertical) ReapplyValue();
}

void TTrackPopupForm::ClosePopup() {
  ReleaseGrab();
  TPopupBaseForm::ClosePopup();
}

// Maps the value to a 0..1 track position; nothing is set when the span is zero or negative.
void TTrackPopupForm::ReapplyValue() {
  if (manager == nullptr) return;
  const long double v = manager->Value();
  long double span = 0, p = 0;
  if (manager->WrapAround()) {
    span = static_cast<long double>(manager->WrapMax()) - manager->WrapMin();
    // Wrap range 0 to 360, value 90: p = 90/360 = 0.25.
    if (span > 0) p = (v - manager->WrapMin()) / span;
  } else if (manager->UseCenter) {
    const long double c = manager->ValueCenter();
    if (v >= c) {
      span = (manager->ValueMax() - c) * 2;
      // Min 0, centre 10, max 100, value 55: span 180, p = 45/180 + 0.5 = 0.75, so each side of
      // the centre fills half the track.
      if (span > 0) p = (v - c) / span + 0.5L;
    } else {
      span = (c - manager->ValueMin()) * 2;
      // Same range, value 5: span 20, p = 5/20 = 0.25.
      if (span > 0) p = (v - manager->ValueMin()) / span;
    }
  } else {
    span = static_cast<long double>(manager->ValueMax()) - manager->ValueMin();
    if (span > 0) p = (v - manager->ValueMin()) / span;
  }
  if (span > 0) manager->SetPosition(static_cast<float>(p));
}

bool TTrackPopupForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Track) {
    // A held move at or below the track's top edge while the hold is armed turns the track's
    // dragging on.
    if (event->type() == QEvent::MouseMove && Hold() && HoldArmed() &&
        static_cast<QMouseEvent*>(event)->position().y() >= 0) {
      Track->SetDragging(true);
    } else if (event->type() == QEvent::MouseButtonRelease && !Hold()) {
      // The press that opened the popup has ended without closing it.
      ReleaseGrab();
    }
  }
  // The base filter sees every event, whether or not it was handled here.
  return TPopupBaseForm::eventFilter(watched, event);
}

// ---- Popup button -----------------------------------------------------------------------------

TNumPopupButton::TNumPopupButton(QWidget* parent) : GraphicControl(parent) {
  resize(16, 16);
  setMouseTracking(true);
}

TNumPopupButton::~TNumPopupButton() {
  // A popup still open closes as cancelled: the value goes back, its grab and handlers go.
  if (popup_) {
    // Closing runs DoPopupClose, which restores the opening value (the result is 0, not 1) and
    // nulls popup_; the local pointer keeps the form to delete.
    TTrackPopupForm* popup = popup_;
    popup->ClosePopup();
    delete popup;
  }
  SetAssociate(nullptr);
}

void TNumPopupButton::SetAssociate(TNumMngr* manager) {
  if (associate_ != nullptr) associate_->Detach(this);
  associate_ = manager;
  if (manager != nullptr) manager->Attach(this);
  Refresh();
}

void TNumPopupButton::NumRelease() {
  // The manager is going: close the popup first, without setting anything back.
  if (popup_) {
    // The manager is cut from the popup and from this button during the close, so neither the
    // track nor DoPopupClose writes to it; it is put back only so SetAssociate can detach it.
    popup_->manager = nullptr;
    TNumMngr* manager = associate_;
    associate_ = nullptr;
    popup_->ClosePopup();
    associate_ = manager;
  }
  SetAssociate(nullptr);
}

void TNumPopupButton::SetReadOnly(bool readOnly) {
  readOnly_ = readOnly;
  if (readOnly) {
    // Read-only withholds the mouse; leaving it lets the mouse through only while the control is
    // enabled.
    SetWithholdsMouse(true);
  } else if (isEnabled()) {
    SetWithholdsMouse(false);
  }
  UpdateState();
}

void TNumPopupButton::Refresh() { UpdateState(); }

void TNumPopupButton::UpdateState() {
  // Without a manager or while disabled 0, popup open 3, hot 2, else 1.
  const uint8_t s = associate_ == nullptr || !isEnabled() ? 0 : popup_ ? 3 : hot_ ? 2 : 1;
  if (s == state_) return;
  state_ = s;
  Rerender();
}

void TNumPopupButton::DoPopupOpen() {
  if (associate_ != nullptr && popup_) {
    // Called from the form's Popup before it is shown: the value to restore is kept and the thumb
    // starts at the manager's position.
    valueAtOpen_ = associate_->Value();
    popup_->Track->SetPosition(associate_->GetPosition());
  }
  if (OnPopupOpen) OnPopupOpen(this);
  PopupOpened();
}

void TNumPopupButton::DoPopupClose() {
  TTrackPopupForm* popup = popup_;
  if (popup == nullptr) return;
  // Result 1 is an accept (Tab, Enter, Space, a click outside, a hold release); Escape's 2 and a
  // plain close's 0 restore the value.
  if (popup->Result() != 1 && associate_ != nullptr) associate_->SetValue(valueAtOpen_);
  if (OnPopupClose) OnPopupClose(this);
  PopupClosed();
  // Clearing the handlers keeps a later close of the form from calling back into this button.
  popup->OnPopupOpen = nullptr;
  popup->OnPopupClose = nullptr;
  popup_ = nullptr;
  // Deleted later because this runs inside the form's own ClosePopup.
  popup->deleteLater();
  QPoint cursor;
  GetCursorPosIn(this, cursor);
  // The hot flag is taken from where the cursor really is, since the popup had the pointer while
  // it was open.
  hot_ = rect().contains(cursor);
  UpdateState();
}

void TNumPopupButton::OpenPopup(QPoint point) {
  if (!CanHotTrack(this) || parentWidget() == nullptr || IsBusy()) return;
  auto* popup = new TTrackPopupForm();
  popup->manager = associate_;
  popup->Orientation = Orientation;
  popup->CenterLine = CenterLine;
  popup->Track->OnInFilter = OnInFilter;
  popup->Track->OnOutFilter = OnOutFilter;
  popup->OnPopupOpen = [this](TPopupBaseForm*) { DoPopupOpen(); };
  popup->OnPopupClose = [this](TPopupBaseForm*) { DoPopupClose(); };
  // popup_ is set before Popup so DoPopupOpen finds it and the state already reads 3.
  popup_ = popup;
  UpdateState();
  if (Orientation == TGraphicTrackbarOrientation::gtVertical) {
    // The vertical popup's anchor is the left edge of the button area at the press's height; Popup
    // then raises it by the thumb offset.
    const QPoint anchor = mapToGlobal(QPoint(width() - height() + 2, point.y()));
    popup->Popup(anchor.x(), anchor.y());
  } else {
    const QPoint anchor = mapToGlobal(QPoint(0, height()));
    const QPoint topLeft = mapToGlobal(QPoint(0, 0));
    // A horizontal popup opens below the control and is placed clear of the control's own screen
    // rectangle.
    const TRect avoid{topLeft.x(), topLeft.y(), topLeft.x() + width(), topLeft.y() + height()};
    popup->Popup(anchor.x(), anchor.y(), &avoid);
  }
}

void TNumPopupButton::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  OpenPopup(event->position().toPoint());
}

void TNumPopupButton::DrawArrow() {}

void TNumPopupButton::RenderGraphic() {
  TMemoryGraphic& g = Graphic();
  const int32_t w = std::max(width(), 1), h = std::max(height(), 1);
  if (g.Width() != w || g.Height() != h) g.SetSize(w, h);
  // The frame is sunken only while the popup is open.
  DrawButtonFrame(g, {0, 0, w, h}, state_ == 3);
}

void TNumPopupButton::paintEvent(QPaintEvent* event) {
  GraphicControl::paintEvent(event);
  QPainter p(this);
  DrawStyleArrow(this, p, rect(), QStyle::PE_IndicatorArrowRight, state_ != 0);
}

void TNumPopupButton::enterEvent(QEnterEvent*) {
  if (!HotTrackEnter(this)) return;
  hot_ = true;
  UpdateState();
}

void TNumPopupButton::leaveEvent(QEvent*) {
  if (HotTrackLeave(this)) HotTrackMouseLeave();
}

void TNumPopupButton::HotTrackMouseLeave() {
  hot_ = false;
  UpdateState();
}

void TNumPopupButton::changeEvent(QEvent* event) {
  GraphicControl::changeEvent(event);
  if (event->type() == QEvent::EnabledChange) UpdateState();
}

// ---- Label with popup -------------------------------------------------------------------------

TNumLabelEditPopup::TNumLabelEditPopup(QWidget* parent) : TNumPopupButton(parent) { resize(60, 20); }

TNumLabelEditPopup::~TNumLabelEditPopup() {
  // Closes the shared inline edit if this control opened it.
  CloseSharedNumEditOf(this);
  // A session still open (the popup closes only in the base's destructor) ends here.
  EndSession();
}

void TNumLabelEditPopup::BeginSession() {
  // The flag pairs each begin with one end, however often the callers run.
  if (session_) return;
  session_ = true;
  if (OnSessionBegin) OnSessionBegin(this);
}

void TNumLabelEditPopup::EndSession() {
  if (!session_) return;
  session_ = false;
  if (OnSessionEnd) OnSessionEnd(this);
}

void TNumLabelEditPopup::SetFormatString(const std::string& format) {
  // An unchanged format neither reformats nor redraws.
  if (format == FormatString) return;
  FormatString = format;
  Refresh();
}

// At 60x20 the label is 40x16 at (2,2) and the button 16x16 at (42,2).
QRect TNumLabelEditPopup::LabelArea() const { return QRect(2, 2, width() - height(), height() - 4); }
QRect TNumLabelEditPopup::ButtonArea() const {
  return QRect(width() - height() + 2, 2, height() - 4, height() - 4);
}

// The room is width - height - 2, so adding height + 2 to the text's advance gives a room equal to
// it: advance 30, height 20 gives 52.
int32_t TNumLabelEditPopup::WidthToShow(const QString& text) const {
  // The room is the width less the button (as wide as the control is high) and 4 pixels.
  return fontMetrics().horizontalAdvance(text) + height() + 2;
}

qreal TNumLabelEditPopup::TextScale(const QString& text) const {
  return FittedTextScale(fontMetrics(), text, TextRoom());
}

QString TNumLabelEditPopup::WidestText() const {
  const TNumMngr* m = Associate();
  if (m == nullptr) return QStringLiteral("0");
  const float ends[2] = {m->WrapAround() ? m->WrapMin() : m->ValueMin(), m->WrapAround() ? m->WrapMax() : m->ValueMax()};
  QString widest;
  for (const float v : ends) {
    const QString text = QString::fromStdString(FormatNum(FormatString.c_str(), v));
    // The widest by advance wins, ties keep the earlier end; widest starts empty, so any text with
    // a width beats it.
    if (fontMetrics().horizontalAdvance(text) > fontMetrics().horizontalAdvance(widest)) widest = text;
  }
  return widest;
}

void TNumLabelEditPopup::Refresh() {
  UpdateState();
  // Without a manager the text shows 0 in FormatString.
  text_ = QString::fromStdString(FormatNum(FormatString.c_str(), Associate() != nullptr ? Associate()->Value() : 0.0f));
  if (parentWidget() != nullptr) Rerender();
}

bool TNumLabelEditPopup::IsBusy() const {
  // The shared inline edit being visible, whichever control opened it, also makes this control
  // busy.
  return busy_ || TNumPopupButton::IsBusy() || SharedNumEdit()->isVisible();
}

void TNumLabelEditPopup::RenderGraphic() {
  TMemoryGraphic& g = Graphic();
  const int32_t w = std::max(width(), 8), h = std::max(height(), 8);
  if (g.Width() != w || g.Height() != h) g.SetSize(w, h);
  g.FillRect({0, 0, w, h}, AppearanceColors[acBtnFace], kCopy);
  const QRect b = ButtonArea().adjusted(1, 1, -1, -1);
  // QRect's right and bottom are inclusive, so 1 is added to make the TRect's edges exclusive.
  const TRect br{b.left(), b.top(), b.right() + 1, b.bottom() + 1};
  // Hot draws the button raised, popup open sunken; otherwise only a frame in the window colour.
  if (state_ == 2 || state_ == 3) {
    g.DrawBevel(br, 1, state_ == 2 ? AppearanceColors[acBtnHighlight] : AppearanceColors[acBtnShadow],
                state_ == 2 ? AppearanceColors[acBtnShadow] : AppearanceColors[acBtnHighlight], kCopy);
  } else {
    g.FrameRect(br, 1, AppearanceColors[acWindow], kCopy);
  }
  // The arrow: three vertical lines narrowing to the right.
  const uint32_t ink = state_ == 0 || (state_ == 1 && !isEnabled()) ? AppearanceColors[acGrayText]
                                                                      : AppearanceColors[acWindowText];
  const QRect a = ButtonArea();
  const int32_t cx = (a.left() + a.left() + a.width()) / 2, cy = (a.top() + a.top() + a.height()) / 2;
  // Column i is one pixel wide at cx - 1 + i and spans rows cy - 2 + i to cy + 2 - i: heights 5, 3
  // and 1 make the arrow.
  for (int32_t i = 0; i < 3; ++i) g.FillRect({cx - 1 + i, cy - 2 + i, cx + i, cy + 3 - i}, ink, kCopy);
  if (hot_) {
    g.DrawBevel({0, 0, w, h}, 1, AppearanceColors[acBtnShadow], AppearanceColors[acBtnHighlight], kCopy);
  } else {
    g.FrameRect({0, 0, w, h}, 1, AppearanceColors[acBtnFace], kCopy);
  }
  g.FrameRect({1, 1, w - 1, h - 1}, 1, AppearanceColors[acBtnFace], kCopy);
  const QRect l = LabelArea();
  // The label background is filled last, over the frames drawn above.
  g.FillRect({l.left(), l.top(), l.left() + l.width(), l.top() + l.height()}, AppearanceColors[acWindow], kCopy);
}

void TNumLabelEditPopup::paintEvent(QPaintEvent* event) {
  if (parentWidget() == nullptr || !isVisible()) return;
  GraphicControl::paintEvent(event);
  QPainter p(this);
  p.setFont(font());
  p.setPen(isEnabled() ? AppearanceColor(acWindowText) : AppearanceColor(acGrayText));
  // The 2-pixel right margin matches TextRoom, so text that does not fit is narrowed rather than
  // cut.
  DrawFittedText(p, LabelArea().adjusted(0, 0, -2, 0), Qt::AlignRight | Qt::AlignVCenter, text_);
}

void TNumLabelEditPopup::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const QPoint point = event->position().toPoint();
  if (!CanHotTrack(this)) return;
  // A press on the label while nothing is busy opens the inline edit; a press elsewhere outside
  // the button does nothing.
  if (!ButtonArea().contains(point) && !IsBusy()) {
    if (LabelArea().contains(point)) {
      valueAtEdit_ = Associate() != nullptr ? Associate()->Value() : 0.0f;
      // The guard lets a completion after this control is gone still finish the edit, with 0.
      QPointer<TNumLabelEditPopup> self(this);
      OpenSharedNumEdit(this, parentWidget(), LabelArea().translated(pos()), false, font(), Associate(), FormatString,
                        MaxLength, text_, [self] {
                          if (self) {
                            self->Completion();
                          } else {
                            FinishSharedNumEdit(0);
                          }
                        });
      if (OnEditEnter) OnEditEnter(this);
      BeginSession();
    }
    return;
  }
  // OpenPopup checks IsBusy itself, so an open edit or popup blocks a second one.
  if (ButtonArea().contains(point)) OpenPopup(point);
}

void TNumLabelEditPopup::Completion() {
  if (OnEditExit) OnEditExit(this);
  // The value recorded at the press goes to the finish; the session ends only after it, once the
  // value has settled.
  FinishSharedNumEdit(valueAtEdit_);
  EndSession();
}

}  // namespace tf
