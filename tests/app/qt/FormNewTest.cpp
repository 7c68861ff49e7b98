// File > New's dialog with real widgets: the preset list drawn with its separators, keys that skip
// them, typing, units, OK and Cancel with the user presets, the clipboard's picture size.
#include "app/qt/FormNew.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "support/qt/MouseDriver.h"
#include "program/AppProfile.h"
#include "files/ClipboardExchange.h"
#include "platform/qt/QtClipboard.h"

namespace tf {
namespace {

using namespace tf::test;

void TypeInto(QLineEdit* edit, const char* text) {
  edit->setFocus();
  edit->selectAll();
  for (const char* c = text; *c != '\0'; ++c) QTest::keyClick(WindowOf(edit), *c);
  QTest::keyClick(WindowOf(edit), Qt::Key_Tab);
}

void ResetPresets() {
  for (SPaperPreset& p : AppProfile().paper) p = {0, 72, 640, 480, false};
  QApplication::clipboard()->clear();
}

// Acts on the dialog once it shows, then presses OK or Cancel.
void WhenShown(std::function<void(TFormNew&)> act, bool ok) {
  SetNewDocumentDialogProbe([act, ok](TFormNew&) {
    QTimer::singleShot(0, [act, ok] {
      auto* form = qobject_cast<TFormNew*>(QApplication::activeModalWidget());
      if (form == nullptr) {
        ADD_FAILURE() << "no dialog";
        return;
      }
      EXPECT_TRUE(QTest::qWaitForWindowExposed(form));
      act(*form);
      Click(ok ? form->ButtonOK() : form->ButtonCancel(), {10, 10});
    });
  });
}

TEST(FormNewTest, PresetListSeparatorsKeysAndA4) {
  ResetPresets();
  TNewDocumentValue v;
  v.name = "名称未設定 3";
  WhenShown(
      [](TFormNew& f) {
        EXPECT_EQ(f.windowTitle(), QStringLiteral("新規作成"));
        EXPECT_EQ(f.CmbType->count(), 50);
        EXPECT_TRUE(f.CmbType->itemText(7).isEmpty());
        EXPECT_EQ(f.CmbType->itemText(8), "QVGA");
        EXPECT_EQ(f.CmbType->currentIndex(), 2);  // user preset "1"
        EXPECT_EQ(f.EdtWidth->text(), "640");
        EXPECT_FALSE(f.RadVertical->isEnabled());
        // Down from "5" steps over the separator onto QVGA.
        f.CmbType->setFocus();
        for (int i = 0; i < 4; ++i) QTest::keyClick(WindowOf(f.CmbType), Qt::Key_Down);
        EXPECT_EQ(f.CmbType->currentIndex(), 6);
        QTest::keyClick(WindowOf(f.CmbType), Qt::Key_Down);
        EXPECT_EQ(f.CmbType->currentIndex(), 8);
        EXPECT_EQ(f.EdtWidth->text(), "320");
        QTest::keyClick(WindowOf(f.CmbType), Qt::Key_Up);
        EXPECT_EQ(f.CmbType->currentIndex(), 6);
        // A4 across, then upright.
        f.CmbType->setCurrentIndex(NewPresetToList(14));
        emit f.CmbType->activated(NewPresetToList(14));
        EXPECT_EQ(f.GrpImage->title(), QStringLiteral("画像サイズ ( 1754 × 1240 px )"));
        EXPECT_EQ(f.CmbWidth->currentText(), "mm");
        EXPECT_EQ(f.EdtWidth->text(), "297");
        EXPECT_TRUE(f.RadVertical->isEnabled());
        Click(f.RadVertical, {6, 10});
        EXPECT_EQ(f.EdtWidth->text(), "210");
        EXPECT_EQ(f.CmbType->currentIndex(), NewPresetToList(14));
      },
      true);
  EXPECT_TRUE(RunNewDocumentDialog(v));
  EXPECT_EQ(v.name, "名称未設定 3");
  EXPECT_EQ(v.width, 1240);
  EXPECT_EQ(v.height, 1754);
  EXPECT_EQ(v.resolution, 150);
  EXPECT_FALSE(v.transparent);
  SetNewDocumentDialogProbe(nullptr);
}

TEST(FormNewTest, TypingUnitsAndTheUserPresetKeptOnCancel) {
  ResetPresets();
  TNewDocumentValue v;
  WhenShown(
      [](TFormNew& f) {
        TypeInto(f.EdtWidth, "1000");
        EXPECT_EQ(f.CmbType->currentIndex(), 2);  // the user preset stays
        f.CmbWidth->setCurrentIndex(1);
        emit f.CmbWidth->activated(1);
        EXPECT_EQ(f.EdtWidth->text(), "13.8889");
        Click(f.RadTransparent, {6, 10});
        f.EdtFileName->setText("");
      },
      false);
  EXPECT_FALSE(RunNewDocumentDialog(v));
  EXPECT_FLOAT_EQ(AppProfile().paper[0].w, 1000.0f / 72.0f);
  EXPECT_EQ(AppProfile().paper[0].unit, 1);
  EXPECT_TRUE(AppProfile().paper[0].transparent);
  // Opened again: the edited preset, and OK gives its pixels.
  WhenShown([](TFormNew& f) { EXPECT_EQ(f.EdtWidth->text(), "13.8889"); }, true);
  EXPECT_TRUE(RunNewDocumentDialog(v));
  EXPECT_EQ(v.width, 1000);
  EXPECT_EQ(v.height, 480);
  EXPECT_TRUE(v.transparent);
  EXPECT_EQ(v.name, "");
  SetNewDocumentDialogProbe(nullptr);
  ResetPresets();
}

TEST(FormNewTest, ClipboardPictureGivesItsSize) {
  ResetPresets();
  // A copied selection: the picture of its bounds with the clip box inside; the box's size wins.
  QtClipboardService service;
  ClipboardService* before = SetClipboardService(&service);
  TMTC image(400, 300);
  ASSERT_TRUE(ClipboardEmpty(0, true));
  ASSERT_TRUE(PutClipboardImage32(0, image, {0, 0, 400, 300}));
  ASSERT_TRUE(PutClipBox(0, {10, 10, 300, 200}));
  TNewDocumentValue v;
  WhenShown([](TFormNew& f) { EXPECT_EQ(f.CmbType->currentIndex(), 0); }, true);
  EXPECT_TRUE(RunNewDocumentDialog(v));
  EXPECT_EQ(v.width, 300);
  EXPECT_EQ(v.height, 200);
  SetNewDocumentDialogProbe(nullptr);
  ResetPresets();
  SetClipboardService(before);
}

}  // namespace
}  // namespace tf
