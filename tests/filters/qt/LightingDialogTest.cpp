#include <gtest/gtest.h>

// The test documents first: their fields are named like Qt keywords.
#include "filters/FilterRunSupport.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QPushButton>

#include "filters/FilterCommands.h"
#include "filters/FilterCore.h"
#include "filters/FilterDialogValues.h"
#include "filters/qt/FilterDialogsQt.h"
#include "filters/qt/LightingDialog.h"
#include "platform/ByteOrder.h"
#include "platform/Clock.h"
#include "controls/NumMngr.h"
#include "controls/qt/NumEdits.h"

namespace tf {
namespace {
using namespace tf::test;

float SingleOf(const uint8_t* at) {
  float v;
  std::memcpy(&v, at, 4);
  return v;
}

void Mouse(QWidget* w, QEvent::Type type, QPointF p) {
  QMouseEvent e(type, p, w->mapToGlobal(p), Qt::LeftButton,
                type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(w, &e);
}

// Opens as a point light at the centre whatever ran last; a spot light dragged in the top view
// is recorded by OK, repeated by Filter > Repeat, and the next opening is a point light again.
TEST(LightingDialogTest, SpotLightDraggedOkRepeatAndReopen) {
  ResetFilterMemory();
  ResetFilterPreviewMemory();
  uint32_t now = 1000;
  SetMillisecondSource([&] { return now; });
  FilterDocument f(120, 80);
  ASSERT_TRUE(f.ok);
  const std::vector<uint32_t> original = LayerPixels(f.Paper(), 0);
  std::function<int32_t(TFormLighting4&)> script;
  int32_t shown = 0;
  InstallFilterDialogs([&](QDialog* dialog) {
    dialog->show();
    QCoreApplication::processEvents();
    ++shown;
    auto* d = dynamic_cast<TFormLighting4*>(dialog);
    EXPECT_NE(d, nullptr);
    const int32_t r = d != nullptr && script ? script(*d) : 2;
    dialog->hide();
    return r;
  });
  script = [&](TFormLighting4& d) {
    EXPECT_EQ(d.windowTitle().toStdString(), "照明");
    EXPECT_EQ(d.CmbK()->currentIndex(), 0);
    EXPECT_EQ(d.Num(TFormLighting4::kX).ValueMax(), 120);
    EXPECT_FLOAT_EQ(SingleOf(d.Record() + 16), 0.5f);
    d.CmbK()->setCurrentIndex(2);
    EXPECT_EQ(d.Num(TFormLighting4::kF).Value(), 10);
    EXPECT_EQ(d.Num(TFormLighting4::kF).ValueMin(), 3);
    // Move the light right by half an image width in the top view.
    TLightPreview* p = d.Preview();
    const QPointF m = p->Marker();
    Mouse(p, QEvent::MouseButtonPress, m);
    Mouse(p, QEvent::MouseMove, m + QPointF(p->ImageRect().width() / 2.0, 0));
    Mouse(p, QEvent::MouseButtonRelease, m + QPointF(p->ImageRect().width() / 2.0, 0));
    EXPECT_NEAR(SingleOf(d.Record() + 16), 1.0f, 0.02f);
    // Aim: a drag on the ring sets direction and tilt; the side view shows the same tilt.
    const QPointF c = p->Marker();
    Mouse(p, QEvent::MouseButtonPress, c + QPointF(-1 + 12, -1));
    Mouse(p, QEvent::MouseButtonRelease, c + QPointF(-1 + 12, -1));
    EXPECT_NEAR(d.Num(TFormLighting4::kH).Value(), 0, 1e-4);
    EXPECT_NEAR(d.Side()->Pitch(), d.Num(TFormLighting4::kP).Value(), 1e-4);
    d.Num(TFormLighting4::kH).SetValue(45);
    now += 700;
    d.TimerTick();
    EXPECT_TRUE(d.Core()->PreviewDirty());
    d.ButtonOK()->click();
    return d.result();
  };
  const int32_t committedBefore = f.Events().committed();
  ASSERT_TRUE(RunFilterCommand(FilterKey::Lighting, f.Paper(), f.Flow(), 0, false));
  EXPECT_GT(f.Events().committed(), committedBefore);
  const std::vector<uint32_t> lit = LayerPixels(f.Paper(), 0);
  EXPECT_NE(lit, original);
  const SFilterMemory& m = FilterMemory(FilterKey::Lighting);
  ASSERT_EQ(m.data.size(), 56u);
  EXPECT_EQ(LoadLE<int32_t>(m.data.data()), 2);
  EXPECT_FLOAT_EQ(SingleOf(m.data.data() + 28), static_cast<float>(-45 * M_PI / 180));
  // Repeat: the spot light again, no dialog.
  EXPECT_TRUE(RunFilterCommand(FilterKey::Lighting, f.Paper(), f.Flow(), 0, true));
  EXPECT_EQ(shown, 1);
  script = [&](TFormLighting4& d) {
    EXPECT_EQ(d.CmbK()->currentIndex(), 0);
    EXPECT_FALSE(d.Num(TFormLighting4::kF).ValueMin() > 0);
    d.CmbK()->setCurrentIndex(2);
    d.ButtonD()->click();
    EXPECT_EQ(d.CmbK()->currentIndex(), 0);
    EXPECT_EQ(d.Num(TFormLighting4::kI).Value(), 300);
    return 2;
  };
  EXPECT_FALSE(RunFilterCommand(FilterKey::Lighting, f.Paper(), f.Flow(), 0, false));
  UninstallFilterDialogs();
  SetMillisecondSource({});
  ResetFilterMemory();
  ResetFilterPreviewMemory();
}

}  // namespace
}  // namespace tf
