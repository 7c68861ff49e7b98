/*
 * Tests the colour controls by driving real widgets with simulated mouse and key input. The widget
 * tests cover a picker dragged past its edges, swapping a picker for another kind, and two colour
 * cells that may open the pick-colour dialog. ScriptedDialog replaces that dialog's runner with a
 * lambda for its lifetime, so the cells get scripted answers without a modal window and each
 * request is recorded. The form tests build a TColorPickerForm through DialogFixture, then check
 * that typed numbers, picker clicks, preview clicks and kind choices keep the fields, the picker
 * and the preview in step. The last test runs the real modal dialog and answers it from a
 * zero-delay timer.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <numbers>
#include <vector>

#include "support/qt/MouseDriver.h"
#include "controls/qt/ColorCells.h"
#include "controls/qt/ColorPickerForm.h"
#include "controls/qt/ColorPickers.h"
#include "controls/qt/NumEdits.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

namespace tf {
namespace {

using namespace tf::test;

// Converts a packed pixel, in the order ColorValueToBGRA produces, into an SColorValue so tests
// can set colours from literals.
SColorValue FromPixel(uint32_t pixel) {
  SColorValue v;
  BGRAToColorValue(pixel, v);
  return v;
}

// Answers PickColorDialog from a script and records what it was asked.
struct ScriptedDialog {
  // Each colour the dialog was opened with, packed with alpha 255, in call order; tests read its
  // size as the number of dialog openings.
  std::vector<uint32_t> asked;
  // When false, the runner returns false and leaves the value as it was, which is how a cancelled
  // dialog looks to the caller.
  bool confirm = true;
  uint32_t answer = 0xFF336699;
  // Holds the runner that was installed before, so the destructor can put it back and later tests
  // see the usual dialog.
  PickColorDialogRunner saved;
  ScriptedDialog() {
    // The lambda captures this, so the object must not be copied or moved while its runner is
    // installed.
    saved = SetPickColorDialogRunner([this](SColorValue& v) {
      asked.push_back(ColorValueToBGRA(v, 255));
      if (confirm) BGRAToColorValue(answer, v);
      return confirm;
    });
  }
  ~ScriptedDialog() { SetPickColorDialogRunner(saved); }
};

TEST(ColorPickerWidgetTest, DragsLeavingTheControlClamp) {
  QWidget top;
  top.resize(400, 400);
  auto* picker = new TColorPicker(&top);
  picker->setGeometry(50, 50, 300, 282);
  int32_t changes = 0;
  picker->SetOnChange([&](TCustomColorPicker& sender) {
    EXPECT_EQ(&sender, picker);
    ++changes;
  });
  ASSERT_TRUE(ShowWindow(&top));
  ASSERT_EQ(picker->ColorSpace(), cpHSV);
  Press(picker, {100, 100});
  EXPECT_GT(changes, 0);
  // MoveTo sends moves while the button stays down, so these points outside the widget still reach
  // the drag handler.
  MoveTo(picker, {-40, 330});  // left of and below the control: saturation 0, value 0
  EXPECT_EQ(picker->ColorManager().GetHSV().s, 0.0f);
  EXPECT_EQ(picker->ColorManager().GetHSV().v, 0.0f);
  MoveTo(picker, {340, -40});  // right of and above: 1, 1
  EXPECT_EQ(picker->ColorManager().GetHSV().s, 1.0f);
  EXPECT_EQ(picker->ColorManager().GetHSV().v, 1.0f);
  Release(picker, {340, -40});
  // A drag mode of 0 means the release ended the drag.
  EXPECT_EQ(picker->Core().DragMode(), 0);
  // The control shows the foreground at its offset.
  EXPECT_EQ(picker->Graphic().GetPixel(100, 100), picker->Core().Foreground().GetPixel(100, 100));
}

TEST(ColorPickerWidgetTest, ReplaceKeepsTheColourAndMovesTheManager) {
  QWidget top;
  top.resize(400, 400);
  TCustomColorPicker* picker = new TColorPicker(&top);
  picker->setGeometry(10, 20, 200, 182);
  picker->SetColorSpace(cpSHV);
  picker->SetColor(FromPixel(0xFF204080));
  int32_t changes = 0;
  picker->SetOnChange([&](TCustomColorPicker&) { ++changes; });
  ASSERT_TRUE(ShowWindow(&top));
  // A QPointer becomes null when its widget is deleted, so it can show when the old picker is
  // actually freed.
  QPointer<TCustomColorPicker> old = picker;
  TColorManager* manager = &picker->ColorManager();
  // ReplaceColorPicker takes the pointer by reference and, on success, points it at the new
  // widget.
  ASSERT_TRUE(ReplaceColorPicker(picker, kPickerTriangle, cpSHV));
  EXPECT_NE(picker, old.data());
  EXPECT_EQ(picker->GetPickerKind(), kPickerTriangle);
  EXPECT_EQ(picker->ColorSpace(), cpHSL);  // cpSHV is not the triangle's
  EXPECT_EQ(&picker->ColorManager(), manager);
  EXPECT_EQ(picker->ColorManager().GetPackedRGB(), 0x204080u);
  EXPECT_EQ(picker->geometry(), QRect(10, 20, 200, 182));
  EXPECT_EQ(picker->parentWidget(), &top);
  EXPECT_TRUE(picker->isVisible());
  ASSERT_FALSE(old.isNull());  // deleted later
  EXPECT_FALSE(old->isVisible());
  EXPECT_EQ(old->parentWidget(), nullptr);
  // Runs pending deleteLater requests now, so the old picker is freed before the next check.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(old.isNull());
  Click(picker, {100, 6});  // on the hue ring: the moved callback fires
  EXPECT_GT(changes, 0);
  // Same kind: nothing; a kind outside 0..3: false.
  TCustomColorPicker* same = picker;
  EXPECT_TRUE(ReplaceColorPicker(picker, kPickerTriangle, cpHSV));
  EXPECT_EQ(picker, same);
  // 7 is outside the accepted kinds 0..3, so the call fails and the pointer is left unchanged.
  EXPECT_FALSE(ReplaceColorPicker(picker, 7, cpHSV));
  EXPECT_EQ(picker, same);
}

TEST(ColorCellWidgetTest, TwinCellOf36By36) {
  ScriptedDialog dialog;
  QWidget top;
  top.resize(100, 100);
  auto* cell = new TTwinColorCell(&top);
  cell->setGeometry(10, 10, 36, 36);
  ASSERT_TRUE(ShowWindow(&top));
  // The top-right corner of the twin cell swaps the main and sub colours instead of selecting a
  // cell.
  Click(cell, {30, 5});
  EXPECT_EQ(cell->ColorManager().GetPackedRGB(), 0xFFFFFFu);  // swapped: main white
  Click(cell, {30, 30});
  EXPECT_EQ(cell->ActiveCell(), 2);
  // A double-click on the corner swaps once and opens nothing.
  DoubleClick(cell, {30, 5});
  EXPECT_EQ(cell->ColorManager().GetPackedRGB(), 0x000000u);
  EXPECT_TRUE(dialog.asked.empty());
  // A double-click on the main colour: its first click makes it active, the dialog opens for it.
  DoubleClick(cell, {5, 5});
  EXPECT_EQ(cell->ActiveCell(), 1);
  ASSERT_EQ(dialog.asked.size(), 1u);
  // The first double-click swapped the colours back, so the main colour is black again when the
  // dialog is asked.
  EXPECT_EQ(dialog.asked[0], 0xFF000000u);
  EXPECT_EQ(cell->ColorManager().GetPackedRGB(), 0x336699u);
  // Declined: unchanged.
  dialog.confirm = false;
  // The sub colour is opened and declined: the dialog counts a second request, but the colour
  // stays white.
  DoubleClick(cell, {30, 30});
  EXPECT_EQ(dialog.asked.size(), 2u);
  EXPECT_EQ(cell->Core().SubColor().GetPackedRGB(), 0xFFFFFFu);
}

TEST(ColorCellWidgetTest, PickerCellHalvesAndFrame) {
  ScriptedDialog dialog;
  QWidget top;
  top.resize(100, 100);
  auto* cell = new TPickerColorCell(&top);
  cell->setGeometry(10, 10, 40, 30);
  cell->SetColor(FromPixel(0xFF102030));
  cell->SetInitialColor(FromPixel(0xFFA0B0C0));
  cell->SetDrawInitialColor(true);
  std::vector<std::pair<int, int>> downs;
  cell->SetOnMouseDown([&](TCustomColorCell&, int32_t x, int32_t y) { downs.emplace_back(x, y); });
  int32_t changes = 0;
  cell->SetOnChange([&](TCustomColorCell&) { ++changes; });
  ASSERT_TRUE(ShowWindow(&top));
  EXPECT_EQ(cell->Graphic().GetPixel(20, 5) & 0xFFFFFF, 0xA0B0C0u);
  EXPECT_EQ(cell->Graphic().GetPixel(20, 25) & 0xFFFFFF, 0x102030u);
  Click(cell, {1, 10});  // the frame: the usual handling only
  EXPECT_TRUE(dialog.asked.empty());
  Click(cell, {20, 5});  // upper half: the dialog on the current colour
  Click(cell, {20, 25});
  // OnMouseDown fires for all three clicks, including the one on the frame that opens no dialog.
  EXPECT_EQ(downs.size(), 3u);
  ASSERT_EQ(dialog.asked.size(), 2u);
  EXPECT_EQ(dialog.asked[0], 0xFF102030u);
  EXPECT_EQ(cell->ColorManager().GetPackedRGB(), 0x336699u);
  // The second dialog answers with the colour the cell already holds, so only one change is
  // counted.
  EXPECT_EQ(changes, 1);
  cell->SetCallPickerDialog(false);
  Click(cell, {20, 25});
  EXPECT_EQ(dialog.asked.size(), 2u);
  cell->setEnabled(false);
  // A disabled cell no longer draws its current colour in the lower half.
  EXPECT_NE(cell->Graphic().GetPixel(20, 25) & 0xFFFFFF, 0x336699u);
}

// Types text into a number edit as a person does: focus, the keys, Return.
void Type(TNumEdit* edit, const char* text) {
  // Focus first so the keys go to this edit; selectAll lets the typed text replace the old value,
  // and Return commits it.
  edit->setFocus();
  edit->selectAll();
  QTest::keyClicks(edit, QString::fromUtf8(text));
  QTest::keyClick(edit, Qt::Key_Return);
}

struct DialogFixture {
  TColorPickerForm form;
  DialogFixture() {
    SColorValue start = FromPixel(0xFF406080);
    form.SetInitialColor(start);
    form.SetColor(start);
    form.show();
    // Waits until the form is exposed, because clicks on a window that is not shown would be lost.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&form));
  }
  // Reads the value the form's number model holds for field f, whatever the edit shows.
  float Field(int32_t f) { return form.Numbers().Field(f).Value(); }
};

TEST(ColorPickerFormTest, TypedNumbers) {
  DialogFixture d;
  // 370 wraps to 10 degrees; the manager keeps hue in radians, hence 10·π/180.
  Type(d.form.Edit(cfH), "370");
  EXPECT_EQ(d.Field(cfH), 10.0f);
  EXPECT_NEAR(d.form.Picker()->ColorManager().GetHSV().h, 10 * std::numbers::pi / 180, 1e-5);
  Type(d.form.Edit(cfR), "255");
  Type(d.form.Edit(cfG), "0");
  Type(d.form.Edit(cfB), "0");
  // After R=255, G=0 and B=0 the other fields are derived from pure red.
  EXPECT_EQ(d.Field(cfH), 0.0f);
  EXPECT_NEAR(d.Field(cfS), 100.0f, 1e-4);
  EXPECT_NEAR(d.Field(cfV), 100.0f, 1e-4);
  EXPECT_EQ(d.Field(cfU), 0.0f);
  EXPECT_NEAR(d.Field(cfA), 100.0f, 1e-4);
  EXPECT_NEAR(d.Field(cfL), 50.0f, 1e-4);
  Type(d.form.Edit(cfR), "0");
  Type(d.form.Edit(cfB), "255");
  EXPECT_NEAR(d.Field(cfH), 240.0f, 1e-3);
  SColorValue shown;
  d.form.GetColor(shown);
  EXPECT_EQ(ColorValueToBGRA(shown, 255), 0xFF0000FFu);  // the preview follows
}

TEST(ColorPickerFormTest, PickerClicksFillTheNumbersAndTheUpperPreviewRestores) {
  DialogFixture d;
  Click(d.form.Picker(), {150, 50});
  SColorValue picked;
  d.form.GetColor(picked);
  EXPECT_NE(ColorValueToBGRA(picked, 255), 0xFF406080u);
  // Bits 16–23 of the packed value are the byte the R field shows.
  EXPECT_EQ(d.Field(cfR), static_cast<float>(ColorValueToBGRA(picked, 0) >> 16 & 0xFF));
  Click(d.form.Preview(), {28, 10});  // the upper half: the colour the dialog opened with
  d.form.GetColor(picked);
  EXPECT_EQ(ColorValueToBGRA(picked, 255), 0xFF406080u);
  // 64 is 0x40, the top colour byte of 0xFF406080, restored from the upper preview half.
  EXPECT_EQ(d.Field(cfR), 64.0f);
  EXPECT_EQ(d.form.Picker()->ColorManager().GetPackedRGB(), 0x406080u);
}

TEST(ColorPickerFormTest, KindsEnableTheirSpaces) {
  DialogFixture d;
  EXPECT_TRUE(d.form.Radio(cfH)->isChecked());
  // setCurrentIndex does not emit activated, so the test emits it itself, as a user's choice
  // would.
  d.form.ComboBoxK()->setCurrentIndex(1);
  emit d.form.ComboBoxK()->activated(1);
  EXPECT_EQ(d.form.Picker()->GetPickerKind(), kPickerTriangle);
  EXPECT_EQ(d.form.Picker()->ColorManager().GetPackedRGB(), 0x406080u);
  // The triangle kind checks the U radio and disables the radios of spaces it cannot show.
  EXPECT_TRUE(d.form.Radio(cfU)->isChecked());
  for (int32_t f : {cfR, cfG, cfB, cfS, cfV, cfA, cfL}) EXPECT_FALSE(d.form.Radio(f)->isEnabled()) << f;
  EXPECT_TRUE(d.form.Radio(cfH)->isEnabled());
  EXPECT_FALSE(d.form.CheckBoxC()->isEnabled());
  d.form.Radio(cfH)->click();
  EXPECT_EQ(d.form.Picker()->ColorSpace(), cpHSV);
  d.form.ComboBoxK()->setCurrentIndex(2);
  emit d.form.ComboBoxK()->activated(2);
  EXPECT_EQ(d.form.Picker()->ColorSpace(), cpLHS);
  EXPECT_TRUE(d.form.CheckBoxC()->isEnabled());
  d.form.ComboBoxK()->setCurrentIndex(1);
  emit d.form.ComboBoxK()->activated(1);
  EXPECT_EQ(d.form.Picker()->ColorSpace(), cpHSV);  // remembered for the item
  d.form.CheckBoxC()->setChecked(false);
  EXPECT_FALSE(d.form.Picker()->SliderColored());
}

TEST(ColorPickerFormTest, PickColorDialogCancelKeepsAndOkReturns) {
  for (bool ok : {false, true}) {
    SColorValue value = FromPixel(0xFF112233);
    // PickColorDialog blocks in a modal loop, and a zero-delay timer runs inside that loop once
    // the form is the active modal widget.
    QTimer::singleShot(0, [ok] {
      auto* form = qobject_cast<TColorPickerForm*>(QApplication::activeModalWidget());
      ASSERT_NE(form, nullptr);
      form->Numbers().Field(cfR).SetValue(200);
      (ok ? form->ButtonOK() : form->ButtonCancel())->click();
    });
    EXPECT_EQ(PickColorDialog(value), ok);
    // 200 is 0xC8, so OK replaces the 0x11 byte and Cancel keeps the value it was given.
    EXPECT_EQ(ColorValueToBGRA(value, 255), ok ? 0xFFC82233u : 0xFF112233u);
  }
}

}  // namespace
}  // namespace tf
