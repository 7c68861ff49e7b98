/*
 * Gives the program's forms their colours and font, and builds the modal dialog's OK and Cancel
 * buttons. TDialogBaseForm sends OK, Cancel, Esc and the close box to done() with the stored
 * results. It centres itself when first shown unless already placed, and keeps the buttons
 * anchored to the right edge on resize.
 */
#include "controls/qt/BaseForm.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>

#include "platform/Confirm.h"
#include "controls/Appearance.h"
#include "controls/qt/UiAppearance.h"

namespace tf {

TBaseForm::TBaseForm(QWidget* parent, Qt::WindowFlags flags) : QDialog(parent, flags) {
  QPalette p = palette();
  p.setColor(QPalette::Window, AppearanceColor(acBtnFace));
  p.setColor(QPalette::WindowText, AppearanceColor(acWindowText));
  setPalette(p);
  // Fills the background with the palette's Window colour set above.
  setAutoFillBackground(true);
  setFont(DefaultFormFont());
}

namespace {
// The buttons' distance from the right edge at the starting 320-pixel width (left 216), kept on
// every resize.
constexpr int kButtonRightMargin = 320 - 216;
}

TDialogBaseForm::TDialogBaseForm(QWidget* parent)
    : TBaseForm(parent, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                            Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint) {
  resize(320, 80);
  buttonOK_ = new QPushButton(QStringLiteral("OK"), this);
  buttonOK_->setGeometry(216, 8, 88, 20);
  buttonOK_->setDefault(true);
  buttonCancel_ = new QPushButton(QString::fromUtf8("キャンセル"), this);
  buttonCancel_->setGeometry(216, 40, 88, 20);
  setTabOrder(buttonOK_, buttonCancel_);
  connect(buttonOK_, &QPushButton::clicked, this, [this] { ButtonOKClick(); });
  connect(buttonCancel_, &QPushButton::clicked, this, [this] {
    // A Cancel result of 0 leaves the dialog open.
    if (cancelResult_ != 0) done(cancelResult_);
  });
  // This takes effect because buttonMode_ starts at 255, which matches no mode.
  SetButtonMode(1);
}

void TDialogBaseForm::SetButtonMode(uint8_t mode) {
  if (mode == buttonMode_) return;
  buttonMode_ = mode;
  if (mode == 1) {
    cancelRole_ = buttonCancel_;
    buttonCancel_->setVisible(true);
  } else if (mode == 0) {
    cancelRole_ = buttonOK_;
    buttonCancel_->setVisible(false);
  }
}

void TDialogBaseForm::SetButtonResults(int ok, int cancel, int closeBox) {
  okResult_ = ok;
  cancelResult_ = cancel;
  closeResult_ = closeBox;
}

void TDialogBaseForm::SetNoDefaultButton() {
  for (QPushButton* button : {buttonOK_, buttonCancel_}) {
    button->setDefault(false);
    // Auto-default is cleared too, since a focused auto-default button in a dialog becomes the
    // default.
    button->setAutoDefault(false);
  }
}

void TDialogBaseForm::ButtonOKClick() {
  buttonOK_->setFocus(Qt::OtherFocusReason);
  if (okResult_ != 0) done(okResult_);
}

void TDialogBaseForm::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    // The key is accepted even when the cancel-role button is hidden or disabled, so it never
    // reaches QDialog's own Esc handling.
    if (cancelRole_ && cancelRole_->isVisible() && cancelRole_->isEnabled()) cancelRole_->click();
    event->accept();
    return;
  }
  TBaseForm::keyPressEvent(event);
}

void TDialogBaseForm::reject() {
  // Closing the window: the close box's result (Cancel's unless a dialog set its own), whatever
  // the mode.
  done(closeResult_);
}

void TDialogBaseForm::setVisible(bool visible) {
  // Centred on the screen (the owner's, when there is one) unless the caller placed it. Placing
  // it before Qt shows it keeps Qt's own placement (centred over the owner) out.
  if (visible && !isVisible() && !testAttribute(Qt::WA_Moved)) {
    // An ownerless dialog uses the primary screen; with no screen at all, the position is left to
    // Qt.
    QScreen* screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
    if (screen) {
      const QRect area = screen->availableGeometry();
      move(area.center() - QPoint(width() / 2, height() / 2));
    }
  }
  TBaseForm::setVisible(visible);
}

void TDialogBaseForm::resizeEvent(QResizeEvent* event) {
  TBaseForm::resizeEvent(event);
  // Anchored top and right.
  buttonOK_->move(width() - kButtonRightMargin, buttonOK_->y());
  buttonCancel_->move(width() - kButtonRightMargin, buttonCancel_->y());
}

}  // namespace tf
