/*
 * Tests EditNavigatorMaxSize through a hook that stands in for showing the dialog: the hook gets
 * the TFormForce, drives its controls and returns whether it was accepted.
 */
#include "toolwindow/qt/FormForce.h"

#include <gtest/gtest.h>

#include <QTest>

#include "controls/qt/GraphicTrackbar.h"
#include "controls/qt/NumEdits.h"

namespace tf {
namespace {

TEST(FormForce, TypedSizesAreKeptInsideSixteenToTwoHundredFiftySix) {
  int32_t width = 64, height = 96;
  bool ran = false;
  ForceDialogHook before = SetForceDialogHook([&](TFormForce& form) {
    ran = true;
    EXPECT_FLOAT_EQ(form.NumWidth.Value(), 64.0f);
    EXPECT_FLOAT_EQ(form.NumHeight.Value(), 96.0f);
    // The track bars follow the numbers and the numbers the track bars.
    EXPECT_FLOAT_EQ(form.TrackHeight()->GetPosition(), (96.0f - 16.0f) / 240.0f);
    form.EdtWidth->setFocus();
    form.EdtWidth->selectAll();
    // 300 is clamped to 256.
    QTest::keyClicks(form.EdtWidth, "300");
    QTest::keyClick(form.EdtWidth, Qt::Key_Return);
    // Position 0 maps to 16; the change handler, when set, is invoked directly.
    form.TrackHeight()->SetPosition(0.0f);
    if (form.TrackHeight()->OnChange) form.TrackHeight()->OnChange(form.TrackHeight());
    return true;
  });
  EXPECT_TRUE(EditNavigatorMaxSize(width, height));
  EXPECT_TRUE(ran);
  EXPECT_EQ(width, 256);
  EXPECT_EQ(height, 16);
  // Cancelled: the size stays.
  SetForceDialogHook([](TFormForce& form) {
    form.NumWidth.SetValue(100);
    return false;
  });
  EXPECT_FALSE(EditNavigatorMaxSize(width, height));
  EXPECT_EQ(width, 256);
  SetForceDialogHook(std::move(before));
}

}  // namespace
}  // namespace tf
