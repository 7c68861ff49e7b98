/*
 * Drives the dialog and popup base forms with real Qt events and checks what each key, click or
 * window change does to them. Dialogs run modally: the action is queued before exec() blocks, and
 * the test compares the result exec() returns. Popups get their keys and clicks on the main
 * window's QWindow, so the input takes the same path as window-system input. PopupTest swaps the
 * millisecond source for a field it advances by hand, which makes the hold timing deterministic.
 * It also records the app event filter's depth in SetUp, and TearDown checks that every popup has
 * restored that depth by the time it is closed or destroyed.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include "platform/Clock.h"
#include "platform/qt/AppEventFilter.h"
#include "controls/qt/BaseForm.h"
#include "controls/qt/PopupBase.h"

namespace tf {
namespace {

// Runs the dialog modally and does `act` once it shows; the dialog's result.
int RunDialog(TDialogBaseForm& dialog, const std::function<void()>& act) {
  // The zero-delay timer runs only once exec() has started its event loop and shown the dialog.
  // The dialog is the context object, so the action is dropped if the dialog is destroyed first.
  QTimer::singleShot(0, &dialog, act);
  return dialog.exec();
}

TEST(DialogBaseTest, EscapeClicksTheCancelRoleButton) {
  TDialogBaseForm dialog;
  // In the default mode the Cancel button holds the cancel role, so Escape and the close box give
  // Cancel's result 2, while Return gives OK's result 1.
  EXPECT_EQ(dialog.ButtonMode(), 1);
  dialog.SetButtonMode(1);  // unchanged
  EXPECT_EQ(dialog.CancelRoleButton(), dialog.ButtonCancel());
  EXPECT_EQ(RunDialog(dialog, [&] { QTest::keyClick(&dialog, Qt::Key_Escape); }), 2);
  EXPECT_EQ(RunDialog(dialog, [&] { QTest::keyClick(&dialog, Qt::Key_Return); }), 1);
  EXPECT_EQ(RunDialog(dialog, [&] { dialog.ButtonCancel()->click(); }), 2);
  // Closing without any button still gives 2, the same result Cancel gives.
  EXPECT_EQ(RunDialog(dialog, [&] { dialog.close(); }), 2);
}

TEST(DialogBaseTest, ModeZeroClosesWithOKOnEscape) {
  TDialogBaseForm dialog;
  // Mode 0 moves the cancel role to OK, so Escape now closes with OK's result 1.
  dialog.SetButtonMode(0);
  EXPECT_EQ(dialog.CancelRoleButton(), dialog.ButtonOK());
  bool cancelVisible = true;
  EXPECT_EQ(RunDialog(dialog,
                      [&] {
                        // Visibility is read while the dialog runs, because any child of a hidden
                        // dialog reports not visible and would prove nothing.
                        cancelVisible = dialog.ButtonCancel()->isVisible();
                        QTest::keyClick(&dialog, Qt::Key_Escape);
                      }),
            1);
  EXPECT_FALSE(cancelVisible);
  dialog.SetButtonMode(7);  // stored, nothing else changes
  EXPECT_EQ(dialog.ButtonMode(), 7);
  // The unknown mode 7 is stored but leaves the cancel role with OK.
  EXPECT_EQ(dialog.CancelRoleButton(), dialog.ButtonOK());
}

TEST(DialogBaseTest, OKTakesTheFocusBeforeClosing) {
  TDialogBaseForm dialog;
  // The dialog is the edit's parent and deletes it.
  auto* edit = new QLineEdit(&dialog);
  edit->setGeometry(8, 8, 100, 20);
  bool editLostFocus = false;
  // editingFinished fires when the edit loses focus with changed contents, so the flag shows that
  // focus left the edit before the dialog closed.
  QObject::connect(edit, &QLineEdit::editingFinished, [&] { editLostFocus = true; });
  EXPECT_EQ(RunDialog(dialog,
                      [&] {
                        // Focus is only given inside an active window, so setFocus would have no
                        // effect before activation.
                        EXPECT_TRUE(QTest::qWaitForWindowActive(&dialog));
                        edit->setFocus();
                        // Changing the text gives editingFinished a change to report when focus
                        // leaves.
                        edit->setText("5");
                        dialog.ButtonOK()->click();
                      }),
            1);
  EXPECT_TRUE(editLostFocus);
  EXPECT_EQ(dialog.ButtonOK()->geometry(), QRect(216, 8, 88, 20));
  // Centred on the screen.
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  // A 2-pixel tolerance absorbs rounding when an odd difference is halved.
  EXPECT_NEAR(dialog.frameGeometry().center().x(), screen.center().x(), 2);
}

// An Apply-and-Close dialog: OK gives no result and is not the default; Cancel and Esc give 1,
// the close box 2.
TEST(DialogBaseTest, ResultPerButtonAndNoDefault) {
  TDialogBaseForm dialog;
  // The three results are OK, Cancel and close box in that order, as the OKResult, CancelResult
  // and CloseBoxResult checks on the plain dialog show.
  dialog.SetButtonResults(0, 1, 2);
  dialog.SetNoDefaultButton();
  auto* edit = new QLineEdit(&dialog);
  edit->setGeometry(8, 8, 100, 20);
  bool stillOpen = false;
  EXPECT_EQ(RunDialog(dialog,
                      [&] {
                        // An OK result of 0 does not end the dialog, so it is still open when the
                        // key presses that follow arrive.
                        dialog.ButtonOK()->click();
                        edit->setFocus();
                        // With no default button, Return in the edit clicks nothing and the dialog
                        // stays open.
                        QTest::keyClick(edit, Qt::Key_Return);
                        stillOpen = dialog.isVisible();
                        // Escape ends the dialog with Cancel's result 1, not with a fixed value.
                        QTest::keyClick(&dialog, Qt::Key_Escape);
                      }),
            1);
  EXPECT_TRUE(stillOpen);
  EXPECT_FALSE(dialog.ButtonOK()->isDefault());
  EXPECT_FALSE(dialog.ButtonCancel()->autoDefault());
  EXPECT_EQ(RunDialog(dialog, [&] { dialog.ButtonCancel()->click(); }), 1);
  EXPECT_EQ(RunDialog(dialog, [&] { dialog.close(); }), 2);
  // The defaults stay for every other dialog.
  TDialogBaseForm plain;
  EXPECT_EQ(plain.OKResult(), 1);
  EXPECT_EQ(plain.CancelResult(), 2);
  EXPECT_EQ(plain.CloseBoxResult(), 2);
}

// Qt centres a dialog over its owner; ours opens centred on the screen, unless placed first.
TEST(DialogBaseTest, DialogWithAnOwnerOpensCentredOnTheScreen) {
  QWidget owner;
  owner.setGeometry(20, 30, 300, 200);
  owner.show();
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  TDialogBaseForm dialog(&owner);
  QPoint shownAt;
  EXPECT_EQ(RunDialog(dialog,
                      [&] {
                        // The centre is read while the dialog is shown, after the form has placed
                        // itself.
                        shownAt = dialog.geometry().center();
                        dialog.ButtonOK()->click();
                      }),
            1);
  EXPECT_NEAR(shownAt.x(), screen.center().x(), 2);
  EXPECT_NEAR(shownAt.y(), screen.center().y(), 2);

  TDialogBaseForm placed(&owner);
  // A position set before showing is kept rather than replaced by the screen centre.
  placed.move(40, 50);
  EXPECT_EQ(RunDialog(placed, [&] { placed.ButtonOK()->click(); }), 1);
  EXPECT_EQ(placed.pos(), QPoint(40, 50));
}

// Popups with real events delivered through the window system's path and a fake clock.
class PopupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Time is whatever now_ holds, so tests advance it by adding to now_; TearDown clears the
    // source before the fixture and now_ go away.
    SetMillisecondSource([this] { return now_; });
    main_.setGeometry(100, 100, 400, 300);
    main_.show();
    // The main window must be active so that key events reach it and so that activating another
    // window counts as a change.
    main_.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main_));
    // This baseline lets TearDown and the nesting tests count the handlers that shown popups add
    // to the filter.
    depth_ = AppEventFilter::Instance().Depth();
  }
  void TearDown() override {
    SetMillisecondSource({});
    EXPECT_EQ(AppEventFilter::Instance().Depth(), depth_) << "handlers left behind";
  }
  QWindow* MainWindow() { return main_.windowHandle(); }
  void Key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    // Keys are sent to the QWindow rather than the widget, so they pass through the
    // application-level filter as window-system input would.
    QTest::keyClick(MainWindow(), static_cast<Qt::Key>(key), mods);
  }
  // A click at a point of the main window's client area.
  void Click(QPoint local, Qt::MouseButton button = Qt::LeftButton) {
    // The point is in the main window's client coordinates. With the window at (100, 100), the
    // local point (20, 20) is screen point (120, 120).
    QTest::mouseClick(MainWindow(), button, {}, local);
  }

  // OpenTime records this starting value.
  uint32_t now_ = 5000;
  QWidget main_;
  int32_t depth_ = 0;
};

TEST_F(PopupTest, KeysCloseAcceptedOrCancelled) {
  struct Case {
    int key;
    Qt::KeyboardModifiers mods;
    int32_t result;
  };
  // Escape cancels with 2. Tab, Backtab, Return, Enter and Space accept with 1.
  for (const Case& c :
       {Case{Qt::Key_Escape, {}, 2}, Case{Qt::Key_Tab, {}, 1}, Case{Qt::Key_Backtab, Qt::ShiftModifier, 1},
        Case{Qt::Key_Return, {}, 1}, Case{Qt::Key_Enter, {}, 1}, Case{Qt::Key_Space, {}, 1}}) {
    TPopupBaseForm popup;
    int opened = 0, closed = 0;
    // Each callback must run exactly once per open and close.
    popup.OnPopupOpen = [&](TPopupBaseForm*) { ++opened; };
    popup.OnPopupClose = [&](TPopupBaseForm*) { ++closed; };
    popup.Popup(150, 150);
    ASSERT_TRUE(popup.isVisible());
    EXPECT_FALSE(popup.isActiveWindow());  // shown without activating
    Key(Qt::Key_A);                        // other keys pass
    EXPECT_TRUE(popup.IsShown());
    Key(c.key, c.mods);
    EXPECT_FALSE(popup.IsShown()) << c.key;
    EXPECT_FALSE(popup.isVisible());
    EXPECT_EQ(popup.Result(), c.result) << c.key;
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(closed, 1);
    popup.Popup(150, 150);  // opens again
    // Reopening resets Result to 0. ClosePopup then takes the handler off before the next loop, so
    // TearDown's depth check holds.
    EXPECT_EQ(popup.Result(), 0);
    popup.ClosePopup();
  }
}

TEST_F(PopupTest, ClickOutsideClosesAcceptedInsideDoesNot) {
  TPopupBaseForm popup;
  popup.Popup(200, 200);
  ASSERT_TRUE(popup.frameGeometry().contains(QPoint(210, 210)));
  // A click inside the popup's own window does not close it.
  QTest::mouseClick(popup.windowHandle(), Qt::LeftButton, {}, QPoint(10, 10));
  EXPECT_TRUE(popup.IsShown());
  Click(QPoint(20, 20), Qt::RightButton);  // screen (120, 120): outside
  EXPECT_FALSE(popup.IsShown());
  // An outside click, even with the right button, closes the popup as accepted.
  EXPECT_EQ(popup.Result(), 1);
  popup.Popup(200, 200);
  popup.Popup(10, 10);  // ignored while shown
  EXPECT_EQ(popup.pos(), QPoint(200, 200));
  Click(QPoint(150, 150));  // screen (250, 250): inside the popup's bounds
  EXPECT_TRUE(popup.IsShown());
  popup.ClosePopup();
}

// With hold set, the first release decides: 500 ms after opening is too soon, and the popup stays
// with hold cleared; 1200 ms after opening closes it.
TEST_F(PopupTest, HoldRule) {
  TPopupBaseForm popup;
  popup.SetHold(true);  // opened by a press
  popup.Popup(150, 150);
  EXPECT_EQ(popup.OpenTime(), 5000u);
  now_ += 500;
  QTest::mouseRelease(MainWindow(), Qt::LeftButton, {}, QPoint(10, 10));
  EXPECT_TRUE(popup.IsShown());  // too quick: stays, the hold flag cleared
  EXPECT_FALSE(popup.Hold());
  now_ += 700;
  QTest::mouseRelease(MainWindow(), Qt::LeftButton, {}, QPoint(10, 10));
  EXPECT_TRUE(popup.IsShown());  // only the first release may close it
  popup.ClosePopup();

  TPopupBaseForm held;
  held.SetHold(true);
  held.Popup(150, 150);
  now_ += 1200;
  QTest::mouseRelease(MainWindow(), Qt::LeftButton, {}, QPoint(10, 10));
  EXPECT_FALSE(held.IsShown());
  EXPECT_EQ(held.Result(), 1);
  EXPECT_TRUE(held.Hold());  // left set by the release that closed it
  // The clock wraps: the difference is taken without sign.
  TPopupBaseForm wrapped;
  now_ = 0xFFFFFF00u;
  wrapped.SetHold(true);
  wrapped.Popup(150, 150);
  // The unsigned difference is 0x400 − 0xFFFFFF00, which wraps to 0x500, that is 1280 ms. That is
  // longer than the 1200 ms that closed the held popup, so this one closes too.
  now_ = 0x00000400u;
  QTest::mouseRelease(MainWindow(), Qt::LeftButton, {}, QPoint(10, 10));
  EXPECT_FALSE(wrapped.IsShown());
}

TEST_F(PopupTest, ShortcutsAreSwallowedWhileOpen) {
  QAction action(&main_);
  action.setShortcut(QKeySequence(Qt::CTRL | Qt::Key_K));
  // An application-wide shortcut would fire whichever window is active, so the missing trigger
  // shows that the open popup swallowed the key.
  action.setShortcutContext(Qt::ApplicationShortcut);
  main_.addAction(&action);
  int fired = 0;
  QObject::connect(&action, &QAction::triggered, [&] { ++fired; });
  Key(Qt::Key_K, Qt::ControlModifier);
  ASSERT_EQ(fired, 1);
  TPopupBaseForm popup;
  popup.Popup(150, 150);
  Key(Qt::Key_K, Qt::ControlModifier);
  EXPECT_EQ(fired, 1);
  EXPECT_TRUE(popup.IsShown());
  popup.ClosePopup();
  Key(Qt::Key_K, Qt::ControlModifier);
  // After the popup closes, the same shortcut fires again.
  EXPECT_EQ(fired, 2);
}

TEST_F(PopupTest, AModalDialogAboveLeavesThePopupAlone) {
  TPopupBaseForm popup;
  popup.Popup(150, 150);
  QDialog modal(&main_);
  QAction action(&modal);
  action.setShortcut(QKeySequence(Qt::CTRL | Qt::Key_J));
  modal.addAction(&action);
  int fired = 0;
  QObject::connect(&action, &QAction::triggered, [&] { ++fired; });
  modal.setWindowModality(Qt::ApplicationModal);
  modal.setGeometry(500, 100, 100, 100);
  modal.show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&modal));
  // The popup's handlers are checked while a modal dialog is up.
  ASSERT_TRUE(IsModalFormShowing());
  // The click is outside the popup, yet the popup stays open.
  QTest::mouseClick(modal.windowHandle(), Qt::LeftButton, {}, QPoint(5, 5));  // outside the popup
  EXPECT_TRUE(popup.IsShown());
  QTest::keyClick(modal.windowHandle(), Qt::Key_J, Qt::ControlModifier);
  EXPECT_EQ(fired, 1);  // shortcuts are not swallowed under a modal dialog
  QEvent deactivate(QEvent::ApplicationDeactivate);
  // Application deactivation while the modal dialog is up does not close the popup.
  QCoreApplication::sendEvent(qApp, &deactivate);
  EXPECT_TRUE(popup.IsShown());
  QTest::keyClick(modal.windowHandle(), Qt::Key_Escape);  // closes the dialog, not the popup
  EXPECT_FALSE(modal.isVisible());
  EXPECT_TRUE(popup.IsShown());
  main_.activateWindow();
  EXPECT_TRUE(QTest::qWaitForWindowActive(&main_));
  // Once the modal dialog is gone and the main window is active again, Escape reaches the popup
  // and cancels it with 2.
  Key(Qt::Key_Escape);
  EXPECT_FALSE(popup.IsShown());
  EXPECT_EQ(popup.Result(), 2);
}

TEST_F(PopupTest, DeactivationAndFocusLossCloseAccepted) {
  TPopupBaseForm popup;
  popup.Popup(150, 150);
  QEvent deactivate(QEvent::ApplicationDeactivate);
  // The event is sent directly to the application object; it stands for the whole application
  // losing activation.
  QCoreApplication::sendEvent(qApp, &deactivate);
  EXPECT_FALSE(popup.IsShown());
  // Deactivation closes the popup as accepted, not cancelled.
  EXPECT_EQ(popup.Result(), 1);
  popup.Popup(150, 150);
  QWidget other;
  other.setGeometry(600, 100, 100, 100);
  other.show();
  // Activating another of the application's windows closes the popup as well.
  other.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
  EXPECT_FALSE(popup.IsShown());  // a click on another window's title bar ends here
  EXPECT_EQ(popup.Result(), 1);
}

TEST_F(PopupTest, NestedPopupsCloseInnermostFirst) {
  TPopupBaseForm outer, inner;
  outer.Popup(150, 150);
  inner.Popup(180, 180);
  // Each shown popup adds one handler on top of the baseline.
  EXPECT_EQ(AppEventFilter::Instance().Depth(), depth_ + 2);
  Key(Qt::Key_Escape);
  EXPECT_FALSE(inner.IsShown());
  // Escape reaches only the innermost popup.
  EXPECT_TRUE(outer.IsShown());
  Key(Qt::Key_Escape);
  EXPECT_FALSE(outer.IsShown());
  // Deactivation closes both, innermost first.
  outer.Popup(150, 150);
  inner.Popup(180, 180);
  std::vector<TPopupBaseForm*> order;
  // The callbacks are set only after reopening, so the list holds just the closes caused by
  // deactivation.
  outer.OnPopupClose = inner.OnPopupClose = [&](TPopupBaseForm* p) { order.push_back(p); };
  QEvent deactivate(QEvent::ApplicationDeactivate);
  QCoreApplication::sendEvent(qApp, &deactivate);
  EXPECT_EQ(order, (std::vector<TPopupBaseForm*>{&inner, &outer}));
}

// A popup destroyed while shown left its handlers installed, so the next event called into a
// freed object. It now takes them off (and hides) in its destructor.
TEST_F(PopupTest, DestroyedWhileShownTakesItsHandlersOff) {
  TPopupBaseForm outer;
  outer.Popup(150, 150);
  auto* inner = new TPopupBaseForm();
  inner->Popup(180, 180);
  delete inner;
  // Deleting the shown inner popup took exactly its own handler off.
  EXPECT_EQ(AppEventFilter::Instance().Depth(), depth_ + 1);
  Key(Qt::Key_Escape);  // reaches the outer popup, not the freed one
  EXPECT_FALSE(outer.IsShown());
  EXPECT_EQ(outer.Result(), 2);
}

TEST_F(PopupTest, PlacedBesideTheRectangleToAvoid) {
  TPopupBaseForm popup;
  popup.resize(100, 40);
  const TRect avoid{140, 140, 300, 170};
  popup.Popup(150, 150, &avoid);
  // The requested point (150, 150) lies inside the rectangle to avoid. The popup keeps x 150 and
  // moves to y 170, the rectangle's last coordinate.
  EXPECT_EQ(popup.geometry(), QRect(150, 170, 100, 40));  // below it
  popup.ClosePopup();
}

}  // namespace
}  // namespace tf
