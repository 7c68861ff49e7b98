#include <gtest/gtest.h>

// The test documents first: their fields are named like Qt keywords.
#include "filters/FilterRunSupport.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>

#include "docwindow/ColorRangeDialog.h"
#include "docwindow/qt/ColorMaskDialog.h"
#include "document/Mask.h"
#include "platform/Clock.h"
#include "controls/NumMngr.h"

namespace tf {
namespace {
using namespace tf::test;

void ClickAt(QWidget* w, QPoint p) {
  QMouseEvent press(QEvent::MouseButtonPress, p, w->mapToGlobal(p), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(w, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, p, w->mapToGlobal(p), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(w, &release);
}

// A pick in the selection preview and one in the source preview, a range change resting on the
// timer, OK: the mask from the list, and the range, display and source remembered.
TEST(ColorMaskDialogTest, PicksInBothPreviewsRangeTimerAndOk) {
  uint32_t now = 1000;
  SetMillisecondSource([&] { return now; });
  ColorRangeMemory() = SColorRangeMemory{};
  FilterDocument f(120, 60);
  ASSERT_TRUE(f.ok);
  ASSERT_TRUE(f.Paper().SelectAll(f.Flow(), 0, true));
  int32_t shown = 0;
  InstallColorMaskDialog([&](QDialog* dialog) {
    auto* d = dynamic_cast<TFormColorMask*>(dialog);
    EXPECT_NE(d, nullptr);
    if (d == nullptr) return 2;
    ++shown;
    d->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(d->windowTitle().toStdString(), "色域選択");
    // The preview keeps the canvas's proportions inside its box.
    EXPECT_EQ(d->PreviewRect().width(), 160);
    EXPECT_EQ(d->PreviewRect().height(), 80);
    EXPECT_EQ(d->Logic().Count(), 1);
    d->RadioGroupM()->button(1)->click();
    ClickAt(d->PreviewS(), d->PreviewRect().center());
    EXPECT_EQ(d->Logic().Count(), 2);
    EXPECT_EQ(d->Logic().Entries()[1].add, 1);
    const uint32_t picked = d->Logic().Entries()[1].colour;
    // The grey display shows the picked colour's pixel selected.
    const QPoint c = d->PreviewRect().center() - d->PreviewRect().topLeft();
    EXPECT_EQ(*d->Picture().Pixel(c.x(), c.y()), 0xFFFFFFFFu);
    // A pick in the source preview (its view's centre).
    CPreviewGeometry& g = d->PreviewLayer1()->Geometry();
    ClickAt(d->PreviewLayer1()->PaintBox1(), QPoint(g.ViewLeft() + g.ViewWidth() / 2, g.ViewTop() + g.ViewHeight() / 2));
    EXPECT_EQ(d->Logic().Count(), 3);
    EXPECT_NE(d->Logic().Entries()[2].colour, 0u);
    // The range: the last entry follows, the preview after 500 ms.
    d->NumR().SetValue(90);
    EXPECT_EQ(d->Logic().Entries()[2].range, 90);
    EXPECT_TRUE(d->Timer1()->isActive());
    now += 500;
    d->TimerTick();
    EXPECT_FALSE(d->Timer1()->isActive());
    d->ComboBoxS()->setCurrentIndex(2);
    (void)picked;
    d->ButtonOK()->click();
    return d->result();
  });
  const int32_t committedBefore = f.Events().committed();
  EXPECT_TRUE(ColorRangeCommand(f.Paper(), f.Flow(), 0));
  EXPECT_EQ(shown, 1);
  EXPECT_GT(f.Events().committed(), committedBefore);
  EXPECT_EQ(ColorRangeMemory().range, 90);
  EXPECT_EQ(ColorRangeMemory().display, 2);
  EXPECT_EQ(ColorRangeMemory().source, 0);
  UninstallColorMaskDialog();
  SetMillisecondSource({});
}

}  // namespace
}  // namespace tf
