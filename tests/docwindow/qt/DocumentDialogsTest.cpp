/*
 * Drives the document dialogs and value forms through real key and mouse input. WhenShown queues a
 * callback that finds the modal dialog once its event loop runs, applies a test's actions and
 * presses OK or Cancel, while TypeInto replaces an edit's text keystroke by keystroke. Each dialog
 * test then checks what the Exec function returned and what it wrote into the value record or the
 * app profile. The FormValue tests build forms directly and check how edit, track and number
 * manager stay in step, and the limits each form kind loads.
 */
#include "docwindow/qt/DocumentDialogs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>

#include "support/qt/MouseDriver.h"
#include "program/AppProfile.h"
#include "app/qt/FormValue.h"
#include "raster/BlockVMTC.h"

namespace tf {
namespace {

using namespace tf::test;

// Runs what a person does in the modal dialog once it shows, then presses OK or Cancel.
template <typename Form>
void WhenShown(std::function<void(Form&)> act, bool ok) {
  // A zero-delay single shot fires only once an event loop runs, here the modal dialog's, so
  // WhenShown must be called before the Exec call it serves.
  QTimer::singleShot(0, [act, ok] {
    // Null when no modal widget is active or it is another form type; the failure is reported
    // instead of crashing.
    auto* form = qobject_cast<Form*>(QApplication::activeModalWidget());
    if (form == nullptr) {
      ADD_FAILURE() << "no dialog";
      return;
    }
    // Keys and clicks are only delivered to a window that is exposed.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(form));
    act(*form);
    QPushButton* button = ok ? form->ButtonOK() : form->ButtonCancel();
    // A real press and release at 10,10 inside the button, as a person would click it.
    Click(button, {10, 10});
  });
}

void TypeInto(QLineEdit* edit, const char* text) {
  edit->setFocus();
  // Selecting all makes the typed text replace the old value rather than append to it.
  edit->selectAll();
  // Keys go to the edit's window and reach the edit through the focus set above.
  for (const char* c = text; *c != '\0'; ++c) QTest::keyClick(WindowOf(edit), *c);
}

TEST(DocumentDialogsTest, ImageSizeHalfWidth) {
  TImageSizeValue v{640, 480, 4};
  WhenShown<TFormImageSize>(
      [](TFormImageSize& f) {
        EXPECT_EQ(f.LblSize->text(), QStringLiteral("640 × 480 pixel"));
        // 50 percent of width 640 gives 320 pixels, while the height stays 480.
        TypeInto(f.width.edit, "50");
        EXPECT_EQ(f.pixelW.edit->text(), "320");
        EXPECT_EQ(f.GrpPixel->title(), QStringLiteral("ピクセル ( 320 × 480 px )"));
        Click(f.Position, f.Position->Cell(8).center());
        // A click on the position control's border leaves the chosen cell 8 as the anchor.
        Click(f.Position, {0, 0});  // the border keeps the cell
      },
      true);
  EXPECT_TRUE(ExecImageSizeDialog(v, 72));
  EXPECT_EQ(v.width, 320);
  EXPECT_EQ(v.height, 480);
  EXPECT_EQ(v.anchor, 8);
  // Cancel, and OK without a change, leave the record.
  WhenShown<TFormImageSize>([](TFormImageSize& f) { TypeInto(f.width.edit, "50"); }, false);
  EXPECT_FALSE(ExecImageSizeDialog(v, 72));
  WhenShown<TFormImageSize>([](TFormImageSize&) {}, true);
  EXPECT_FALSE(ExecImageSizeDialog(v, 72));
  EXPECT_EQ(v.width, 320);
}

TEST(DocumentDialogsTest, ResolutionWithAspectAndLayerScale) {
  TResolutionValue v{640, 480, 72};
  // With the aspect kept, 320 of 640 pixels scales the height 480 to 240.
  WhenShown<TFormResolution>([](TFormResolution& f) { TypeInto(f.pixelW.edit, "320"); }, true);
  EXPECT_TRUE(ExecResolutionDialog(v, 0));
  EXPECT_EQ(v.width, 320);
  EXPECT_EQ(v.height, 240);
  EXPECT_EQ(v.resolution, 72);
  WhenShown<TFormResolution>(
      [](TFormResolution& f) {
        EXPECT_EQ(f.windowTitle(), QStringLiteral("拡大縮小"));
        EXPECT_FALSE(f.resolution.edit->isVisible());
        // In mode 1 the edit takes a percentage: 200 percent of 320 × 240 gives 640 × 480.
        TypeInto(f.width.edit, "200");  // percent
      },
      true);
  EXPECT_TRUE(ExecResolutionDialog(v, 1));
  EXPECT_EQ(v.width, 640);
  EXPECT_EQ(v.height, 480);
}

TEST(DocumentDialogsTest, JpegWritesSettingsOnlyOnOk) {
  ResetAppProfile();
  CAppProfile& p = AppProfile();
  p.jpegQVHigh = 100;
  p.jpegQHigh = 90;
  p.jpegQStd = 75;
  p.jpegQLow = 50;
  p.jpegQType = 1;
  TJpegOptionValue v;
  v.quality = -1;
  // Cancel leaves the record's quality at -1 and the profile's type at 1.
  WhenShown<TFormJpegOption>([](TFormJpegOption& f) { TypeInto(f.quality.edit, "82"); }, false);
  EXPECT_FALSE(ExecJpegOptionDialog(v));
  EXPECT_EQ(v.quality, -1);
  EXPECT_EQ(p.jpegQType, 1);
  WhenShown<TFormJpegOption>(
      [](TFormJpegOption& f) {
        EXPECT_EQ(f.quality.edit->text(), "90");
        // 82 matches none of the four preset qualities set above; on OK the choice recorded is 4,
        // in the record and the profile alike.
        TypeInto(f.quality.edit, "82");
        EXPECT_EQ(f.CmbC->currentText(), QStringLiteral("標準"));
        Click(f.ChkP, {5, 10});
      },
      true);
  EXPECT_TRUE(ExecJpegOptionDialog(v));
  EXPECT_EQ(v.quality, 82);
  EXPECT_EQ(v.qualityChoice, 4);
  EXPECT_TRUE(v.progressive);
  EXPECT_EQ(p.jpegQType, 4);
  EXPECT_EQ(p.jpegQuality, 82);
  EXPECT_TRUE(p.jpegUseProgressive);
  ResetAppProfile();
}

TEST(DocumentDialogsTest, NewLayerAndRotation) {
  TNewLayerValue v;
  v.name = "layer 2";
  WhenShown<TFormNewLayer>(
      [](TFormNewLayer& f) {
        Click(f.ChkTransparent, {5, 10});
        // 50 percent of 255 is 127.5, stored as 128.
        TypeInto(f.opacity.edit, "50");
      },
      true);
  EXPECT_TRUE(ExecNewLayerDialog(v));
  EXPECT_EQ(v.name, "layer 2");
  EXPECT_EQ(v.opacity, 128);
  EXPECT_EQ(v.color, 0xFFFFFFFFu);
  float angle = 3;
  // 190 degrees lies past the wrap range of -180 to 180 and comes back as 190 - 360 = -170.
  WhenShown<TFormRotation>([](TFormRotation& f) { TypeInto(f.EdtValue, "190"); }, true);
  EXPECT_TRUE(ExecRotationDialog(angle));
  EXPECT_EQ(angle, -170);
  WhenShown<TFormRotation>([](TFormRotation& f) { TypeInto(f.EdtValue, "20"); }, false);
  EXPECT_FALSE(ExecRotationDialog(angle));
  EXPECT_EQ(angle, -170);
}

TEST(DocumentDialogsTest, LayerOptionsKeepWhatIsLeftAlone) {
  CBlockVMTC store;
  ASSERT_TRUE(store.Create(700, 480));
  TLayerOptionValue v;
  v.x = 30;
  v.opacity = 128;
  v.ditherStrength = 77;
  v.blendMode = 5;
  WhenShown<TFormLayerOption>(
      [](TFormLayerOption& f) {
        EXPECT_TRUE(f.ChkCrop->isEnabled());
        EXPECT_FALSE(f.dither.edit->isEnabled());
        // An opacity of 128 shows as 50 percent.
        EXPECT_EQ(f.opacity.edit->text(), "50");
      },
      true);
  // OK with no edits must leave every field as it was.
  const TLayerOptionValue before = v;
  EXPECT_TRUE(ExecLayerOptionDialog(v, store, 640, 480));
  EXPECT_EQ(v.opacity, 128);
  EXPECT_EQ(v.ditherStrength, before.ditherStrength);
  EXPECT_EQ(v.blendMode, 5);
  EXPECT_EQ(v.x, 30);
  TMaskOptionValue m;
  WhenShown<TFormLayerOption>(
      [](TFormLayerOption& f) {
        EXPECT_EQ(f.windowTitle(), QStringLiteral("マスクのプロパティ"));
        EXPECT_FALSE(f.ChkCrop->isEnabled());
        TypeInto(f.EdtLayerName, "m");
      },
      true);
  EXPECT_TRUE(ExecMaskOptionDialog(m, nullptr, 640, 480));
  EXPECT_EQ(m.name, "m");
  CBlockVMTC empty;
  // An empty store returns false without showing a dialog, so nothing is queued for it.
  EXPECT_FALSE(ExecLayerOptionDialog(v, empty, 640, 480));  // no preview, no dialog
}

TEST(FormValueTest, EditAndTrackFollowEachOther) {
  TFormLogCount form;
  // 60 exceeds this form's maximum of 50, so the edit shows 50.
  form.NumValue.SetValue(60);
  EXPECT_EQ(form.EdtValue->text(), "50");
  ASSERT_TRUE(ShowWindow(&form));
  TypeInto(form.EdtValue, "25");
  // 25 in the range 0 to 50 draws the track at its midpoint.
  EXPECT_FLOAT_EQ(form.Track->DrawnPosition(), 0.5f);
  // A click near the track's right end sets the maximum.
  Click(form.Track, {form.Track->width() - 2, 6});
  EXPECT_EQ(form.NumValue.Value(), 50);
  EXPECT_EQ(form.EdtValue->text(), "50");
  TFormSplit split;
  split.NumValue.SetValueMax(2);  // a range of no width: position 0, no NaN
  EXPECT_EQ(split.Track->DrawnPosition(), 0.0f);
  EXPECT_EQ(TFormSelExt().NumValue.ValueCenter(), 16);
}

TEST(FormValueTest, EveryKindLoadsItsCaptionAndNumber) {
  struct Kind {
    std::unique_ptr<TFormValue> form;
    TextId caption;
    float value, valueMin, valueMax, valueCenter;
    bool wrapAround;
    float wrapMin, wrapMax;
  };
  Kind kinds[] = {
      {std::make_unique<TFormValue>(), TextId::ValueCaption, 0, 0, 255, 0, false, 0, 255},
      {std::make_unique<TFormSelExt>(), TextId::SelExtCaption, 1, 1, 32, 16, false, 0, 32},
      {std::make_unique<TFormRotation>(), TextId::RotationCaption, 0, -999, 999, 0, true, -180, 180},
      {std::make_unique<TFormSplit>(), TextId::SplitCaption, 2, 2, 16, 0, false, 0, 16},
      {std::make_unique<TFormLogCount>(), TextId::LogCountCaption, 10, 0, 50, 0, false, 0, 50},
  };
  for (const Kind& k : kinds) {
    // Names the failing kind by its caption in any failure below.
    SCOPED_TRACE(Tx(k.caption));
    const TNumMngr& n = k.form->NumValue;
    EXPECT_EQ(k.form->windowTitle(), QString::fromUtf8(Tx(k.caption)));
    EXPECT_EQ(n.Value(), k.value);
    // A freshly loaded form holds its default value.
    EXPECT_EQ(n.ValueDefault(), k.value);
    EXPECT_EQ(n.ValueMin(), k.valueMin);
    EXPECT_EQ(n.ValueMax(), k.valueMax);
    EXPECT_EQ(n.ValueCenter(), k.valueCenter);
    EXPECT_EQ(n.WrapAround(), k.wrapAround);
    EXPECT_EQ(n.WrapMin(), k.wrapMin);
    EXPECT_EQ(n.WrapMax(), k.wrapMax);
  }
}

}  // namespace
}  // namespace tf
