/*
 * Checks the numeric spin arrows and the popup edit label against a TNumMngr value manager,
 * driving them with synthetic mouse presses, moves and releases plus a hand-set clock. The popup
 * tests cover the popup's placement, the held-versus-quick release, the shared numeric edit, and
 * what happens when the control or the manager is destroyed while the popup is open. Settle runs
 * between phases so that closed popups are really deleted before the next step.
 */
#include "controls/qt/NumSpin.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "support/qt/MouseDriver.h"
#include "platform/Clock.h"
#include "platform/qt/AppEventFilter.h"
#include "controls/qt/NumEdits.h"
#include "support/HandClock.h"

namespace tf {
namespace {

using namespace tf::test;

using Clock = test::HandClock;

// What the last events left to do (a closed popup's deletion among it) is done.
void Settle() {
  QApplication::processEvents();
  // processEvents does not deliver DeferredDelete events, so pending deleteLater requests are
  // flushed separately here.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The manager starts at its maximum of 10. The up arrow (y 3) therefore cannot step, while the
// down arrow (y 12) steps once on press and once per Tick: 10 -> 9, then nine ticks reach 0, where
// the down arrow's state reads 0.
TEST(NumUpDownTest, ArrowsAtTheEndsAndRepeats) {
  QWidget top;
  top.resize(100, 60);
  TNumMngr m;
  m.SetValueMax(10);
  m.SetValue(10);
  auto* spin = new TNumUpDown(&top);
  spin->setGeometry(10, 10, 16, 16);
  spin->SetAssociate(&m);
  ASSERT_TRUE(ShowWindow(&top));
  EXPECT_EQ(spin->UpState(), 0);
  Click(spin, {8, 3});
  EXPECT_EQ(m.Value(), 10);
  Press(spin, {8, 12});  // holding down: one step, then one a tick
  EXPECT_EQ(m.Value(), 9);
  EXPECT_TRUE(spin->Repeating());
  for (int i = 0; i < 9; ++i) spin->Tick();
  EXPECT_EQ(m.Value(), 0);
  EXPECT_EQ(spin->DownState(), 0);
  Release(spin, {8, 12});
  EXPECT_FALSE(spin->Repeating());
  m.SetValueMax(255);
  // With the maximum raised to 255, one shifted click on the up arrow takes the value from 0 to
  // 10.
  Click(spin, {8, 3}, Qt::ShiftModifier);
  EXPECT_EQ(m.Value(), 10);
  spin->SetAssociate(nullptr);
  EXPECT_EQ(spin->UpState(), 0);
}

// Holds a 60x20 vertical popup label at (20, 150) in a 200x200 window, bound to a manager holding
// 50 of 100. The window is not shown here; each test shows it.
struct PopupFixture {
  Clock clock;
  QWidget top;
  TNumMngr m;
  TNumLabelEditPopup* label;
  PopupFixture() {
    top.resize(200, 200);
    label = new TNumLabelEditPopup(&top);
    label->setGeometry(20, 150, 60, 20);
    label->Orientation = TGraphicTrackbarOrientation::gtVertical;
    m.SetValueMax(100);
    m.SetValue(50);
    label->SetAssociate(&m);
  }
  // The button area's centre, where a press opens the popup.
  QPoint Arrow() const { return label->ButtonArea().center(); }
};

TEST(NumLabelEditPopupTest, AreasAndTheVerticalAnchor) {
  PopupFixture f;
  // The 60x20 label less a 2-pixel border: 40 pixels of label, then the 16x16 button at x 42.
  EXPECT_EQ(f.label->LabelArea(), QRect(2, 2, 40, 16));
  EXPECT_EQ(f.label->ButtonArea(), QRect(42, 2, 16, 16));
  EXPECT_EQ(f.label->Text(), "50");
  ASSERT_TRUE(ShowWindow(&f.top));
  Press(f.label, f.Arrow());
  TTrackPopupForm* popup = f.label->PopupForm();
  ASSERT_NE(popup, nullptr);
  // In global coordinates the popup's anchor lies 59 pixels above the press point.
  EXPECT_EQ(popup->LastAnchor().y(), f.label->mapToGlobal(f.Arrow()).y() - 59);
  EXPECT_EQ(popup->size(), QSize(24, 119));
  // Escape closes the popup and drops its mouse grab while the button is still down.
  QTest::keyClick(WindowOf(f.label), Qt::Key_Escape);
  EXPECT_EQ(f.label->PopupForm(), nullptr);
  EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
  Release(f.label, f.Arrow());
}

TEST(NumLabelEditPopupTest, HeldTwoSecondsAcceptsHalfASecondStaysOpen) {
  PopupFixture f;
  ASSERT_TRUE(ShowWindow(&f.top));
  Press(f.label, f.Arrow());
  TTrackPopupForm* popup = f.label->PopupForm();
  ASSERT_NE(popup, nullptr);
  EXPECT_EQ(QWidget::mouseGrabber(), popup->Track);
  // The opening press drags the thumb: up by 20 pixels of 102.
  MoveTo(f.label, f.Arrow() - QPoint(0, 20));
  const float dragged = f.m.Value();
  EXPECT_GT(dragged, 50);
  EXPECT_EQ(f.label->Text().toStdString(), FormatNum("%1.0f", dragged));
  // A hold of 2000 on the hand clock between press and release counts as long, so the release
  // keeps the dragged value and closes the popup.
  f.clock.now += 2000;
  Release(f.label, f.Arrow() - QPoint(0, 20));
  EXPECT_EQ(f.label->PopupForm(), nullptr);
  EXPECT_EQ(f.m.Value(), dragged);
  EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
  Settle();

  Press(f.label, f.Arrow());
  MoveTo(f.label, f.Arrow() + QPoint(0, 30));
  EXPECT_LT(f.m.Value(), dragged);
  // After only 500 the release leaves the popup open without a grab; Escape then brings back the
  // value from before this press.
  f.clock.now += 500;
  Release(f.label, f.Arrow() + QPoint(0, 30));
  ASSERT_NE(f.label->PopupForm(), nullptr);  // a quick release leaves it open
  EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
  QTest::keyClick(WindowOf(f.label), Qt::Key_Escape);
  EXPECT_EQ(f.label->PopupForm(), nullptr);
  EXPECT_EQ(f.m.Value(), dragged);  // restored
}

TEST(NumLabelEditPopupTest, LabelOpensTheEditAndNothingElseWhileOpen) {
  PopupFixture f;
  ASSERT_TRUE(ShowWindow(&f.top));
  // The test waits for the window to become active before clicking, so the shared edit can take
  // focus.
  f.top.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&f.top));
  // (10, 10) lies in the label area (x 2..42), which opens the shared numeric edit rather than the
  // popup.
  Click(f.label, {10, 10});
  ASSERT_TRUE(SharedNumEdit()->isVisible());
  Click(f.label, f.Arrow());  // a click outside the edit: ends it, opens nothing
  EXPECT_FALSE(SharedNumEdit()->isVisible());
  EXPECT_EQ(f.label->PopupForm(), nullptr);
}

TEST(NumLabelEditPopupTest, DestroyedWhileOpenGivesEverythingBack) {
  PopupFixture f;
  ASSERT_TRUE(ShowWindow(&f.top));
  // The filter depth is recorded before the popup opens, so the check after deletion compares
  // against the state with no popup.
  const int32_t depth = AppEventFilter::Instance().Depth();
  Press(f.label, f.Arrow());
  MoveTo(f.label, f.Arrow() - QPoint(0, 20));
  EXPECT_NE(f.m.Value(), 50);
  delete f.label;
  EXPECT_EQ(f.m.Value(), 50);
  EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
  EXPECT_EQ(AppEventFilter::Instance().Depth(), depth);
  EXPECT_EQ(f.m.ControlCount(), 0);
  // The button comes up over the window: nothing stays held for the tests after this one.
  Release(&f.top, QPoint(5, 5));
  Settle();
}

TEST(NumLabelEditPopupTest, ManagerDestroyedClosesThePopupFirst) {
  QWidget top;
  top.resize(200, 200);
  // The manager is held by a unique_ptr so it can be destroyed while the popup is still open.
  auto m = std::make_unique<TNumMngr>();
  auto* button = new TNumPopupButton(&top);
  button->setGeometry(20, 20, 16, 16);
  button->SetAssociate(m.get());
  ASSERT_TRUE(ShowWindow(&top));
  Press(button, {8, 8});
  ASSERT_NE(button->PopupForm(), nullptr);
  m.reset();
  EXPECT_EQ(button->PopupForm(), nullptr);
  EXPECT_EQ(button->Associate(), nullptr);
  EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
  Release(button, {8, 8});
  Settle();
}

}  // namespace
}  // namespace tf
