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

// The source preview moves over the canvas, not the layer's store: a band the layer keeps past
// the canvas's right edge is neither shown nor picked. The displayed picture shows through where
// the canvas colour is hidden, and a pick there takes nothing.
TEST(ColorMaskDialogTest, SourcePreviewShowsAndPicksTheCanvasOnly) {
  uint32_t now = 1000;
  SetMillisecondSource([&] { return now; });
  ColorRangeMemory() = SColorRangeMemory{};
  FilterDocument f(40, 20);
  ASSERT_TRUE(f.ok);
  CBlockVMTC& store = *f.Layer().Store();
  for (int32_t y = 0; y < 20; ++y)
    for (int32_t x = 0; x < 40; ++x) {
      const uint32_t v = x >= 34 ? 0xFF00FF00u : 0xFF0000FFu;  // blue, a green band at the right
      *store.WritePtr(x, y) = v;
      *f.Flow()->Image().Pixel(x, y) = v;
    }
  TPaper& paper = f.Paper();
  ASSERT_TRUE(paper.OffsetLayerGrow(f.Flow(), 0, false, 0, 12, paper.GetOffsetOverflow(f.Layer(), 12, 0)));
  ASSERT_GT(f.Layer().StoreWidth(), 40);
  ASSERT_TRUE(paper.SetShowCanvasColor(false));
  int32_t shown = 0;
  InstallColorMaskDialog([&](QDialog* dialog) {
    auto* d = dynamic_cast<TFormColorMask*>(dialog);
    EXPECT_NE(d, nullptr);
    if (d == nullptr) return 2;
    ++shown;
    d->show();
    QCoreApplication::processEvents();
    TPreviewLayer* source = d->PreviewLayer1();
    EXPECT_EQ(source->GetLayerWidth(), 40);
    EXPECT_EQ(source->GetLayerHeight(), 20);
    CPreviewGeometry& g = source->Geometry();
    // The window: the whole canvas, no more.
    EXPECT_EQ(g.Window(), (TRect{0, 0, 40, 20}));
    const TMTC& image = source->WindowImage();
    for (int32_t y = 0; y < image.Height(); ++y)
      for (int32_t x = 0; x < image.Width(); ++x) EXPECT_NE(*image.Pixel(x, y), 0xFF00FF00u) << x << "," << y;
    // The view's last column is the canvas's: blue.
    d->RadioGroupM()->button(1)->click();
    const int32_t countBefore = d->Logic().Count();
    ClickAt(source->PaintBox1(), QPoint(g.ViewLeft() + g.ViewWidth() - 1, g.ViewTop() + 10));
    EXPECT_EQ(d->Logic().Count(), countBefore + 1);
    EXPECT_EQ(d->Logic().Entries()[d->Logic().Count() - 1].colour, 0xFF0000FFu);
    // The displayed picture without its canvas colour: the uncovered columns show through.
    d->ComboBox1()->setCurrentIndex(1);
    EXPECT_EQ(source->SourceKind(), 1);
    EXPECT_LT(*source->WindowImage().Pixel(3, 10) >> 24, 255u);
    EXPECT_EQ(*source->WindowImage().Pixel(30, 10), 0xFF0000FFu);
    const int32_t countThen = d->Logic().Count();
    ClickAt(source->PaintBox1(), QPoint(g.ViewLeft() + 3, g.ViewTop() + 10));
    EXPECT_EQ(d->Logic().Count(), countThen);  // nothing there to pick
    d->ButtonCancel()->click();
    return d->result();
  });
  EXPECT_FALSE(ColorRangeCommand(paper, f.Flow(), 0));
  EXPECT_EQ(shown, 1);
  UninstallColorMaskDialog();
  SetMillisecondSource({});
}

}  // namespace
}  // namespace tf
