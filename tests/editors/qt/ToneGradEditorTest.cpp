// The tone and gradient editors as real widgets, opened from their lists by a double click, driven
// by real events on the offscreen platform.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

#include "app/qt/FormValue.h"
#include "paint/Gradient.h"
#include "paint/GradientSet.h"
#include "paint/ScreenTone.h"
#include "paint/ToneSet.h"
#include "editors/qt/EditorParts.h"
#include "editors/qt/GradEditor.h"
#include "toolwindow/qt/GradientListView.h"
#include "editors/qt/ToneEditor.h"
#include "toolwindow/qt/ToneListView.h"
#include "platform/Text.h"
#include "controls/qt/GradientEdit.h"
#include "controls/qt/NumEdits.h"

namespace tf {
namespace {

// Starts from InitToneAttr's defaults and overrides only what the tests vary, plus a fixed ruling
// of 40, spread of 10 and toneSwitch of 1.
SToneAttr Attr(uint8_t shape, float resolution, float density, float angle) {
  SToneAttr a;
  InitToneAttr(a);
  a.shape = shape;
  a.resolution = resolution;
  a.ruling = 40;
  a.density = density;
  a.angle = angle;
  a.spread = 10;
  a.toneSwitch = 1;
  return a;
}

// Runs act inside the modal dialog the double click opens; the list's edit result.
template <class Form>
bool EditFromList(TtFListView& view, const std::function<void(Form&)>& act) {
  // Returns whether act ran, not the editor's result. An ASSERT failing inside the queued lambda
  // returns only from that lambda, so ran stays false and the EXPECT below reports it.
  bool ran = false;
  // Queued before the double click, so it runs inside the modal loop that the double click opens
  // and finds the form as the active modal widget.
  QTimer::singleShot(0, [&] {
    auto* form = qobject_cast<Form*>(QApplication::activeModalWidget());
    ASSERT_NE(form, nullptr);
    ran = true;
    act(*form);
  });
  CListViewCore& list = view.Core();
  // Hits 4 pixels inside the top-left corner of the selected item, so the double click opens the
  // editor on that item.
  const TRect r = list.GetItemRect(list.GetSelected());
  QTest::mouseDClick(&view, Qt::LeftButton, Qt::NoModifier, QPoint(r.left + 4, r.top + 4));
  // The double click's own release (QTest leaves the button held after the double click).
  QTest::mouseRelease(&view, Qt::LeftButton, Qt::NoModifier, QPoint(r.left + 4, r.top + 4));
  EXPECT_TRUE(ran);
  return ran;
}

struct EditorFixture : ::testing::Test {
  // The install object is kept for the fixture's lifetime.
  EditorFixture() { install = InstallToneAndGradientEditors({}); }
  std::unique_ptr<EditorServicesInstall> install;
};

TEST_F(EditorFixture, ToneEditorAppliesAndEndsWithCloseOrTheCloseBox) {
  CToneMngr set;
  // Entry 0 has shape 0, resolution 320, density 10 and angle 0; entry 1 has shape 6, resolution
  // 640, density 40 and angle 45.
  set.AddTone(Attr(0, 320, 10, 0), true, nullptr);
  set.AddTone(Attr(6, 640, 40, 45), true, nullptr);
  set.SetCurrent(0);
  // Cleared, so IsModified at the end shows only what the editor applied.
  set.SetModified(false);
  TToneListView strip;
  strip.Items().SetOptions(513);
  strip.resize(200, 40);
  strip.Items().BindSet(&set);
  strip.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&strip));
  EditFromList<TFormToneEditor>(strip, [&](TFormToneEditor& form) {
    EXPECT_EQ(form.windowTitle(), QString::fromUtf8("トーンエディタ"));
    EXPECT_FALSE(form.ApplyButton()->isEnabled());
    EXPECT_TRUE(form.AutoNameCheck()->isChecked());
    // Type a density: the name follows, Apply comes on.
    TNumEdit* density = form.Edit(4);
    density->setFocus();
    density->selectAll();
    QTest::keyClicks(density, "35");
    QTest::keyClick(density, Qt::Key_Tab);
    EXPECT_EQ(form.ToneCore().numDensity.Value(), 35.0f);
    EXPECT_TRUE(form.ApplyButton()->isEnabled());
    // With automatic naming on, the name is rebuilt from the attributes and includes the new
    // density of 35.
    EXPECT_EQ(form.NameEdit()->text(), QString::fromUtf8("Round 8px 0° 35, 10%"));
    // Typing a name ends automatic naming.
    form.NameEdit()->setFocus();
    form.NameEdit()->selectAll();
    QTest::keyClicks(form.NameEdit(), "mine");
    EXPECT_FALSE(form.AutoNameCheck()->isChecked());
    EXPECT_EQ(form.ToneCore().Name(), "mine");
    QTest::mouseClick(form.ApplyButton(), Qt::LeftButton);
    // Apply writes to the set but leaves the form open with Apply off.
    EXPECT_TRUE(form.isVisible());
    EXPECT_FALSE(form.ApplyButton()->isEnabled());
    // Another entry: loads, and its edits are dropped on close.
    form.List()->Items().SelectItem(1, true);
    EXPECT_EQ(form.ToneCore().numDensity.Value(), 40.0f);
    form.Edit(5)->setFocus();
    form.Edit(5)->selectAll();
    QTest::keyClicks(form.Edit(5), "10");
    QTest::keyClick(form.Edit(5), Qt::Key_Tab);
    EXPECT_TRUE(form.ApplyButton()->isEnabled());
    // Escape closes the form, and entry 1's unapplied edit is dropped.
    QTest::keyClick(&form, Qt::Key_Escape);
  });
  EXPECT_EQ(strip.Items().GetSelected(), 1);
  EXPECT_EQ(set.Count(), 2);
  // Entry 0 keeps the applied name and density, and entry 1 keeps its angle of 45.
  EXPECT_EQ(set.GetItem(0)->Name(), "mine");
  EXPECT_EQ(static_cast<const CPat8Tone*>(set.GetItem(0))->Attr().density, 35.0f);
  EXPECT_EQ(static_cast<const CPat8Tone*>(set.GetItem(1))->Attr().angle, 45.0f);
  EXPECT_TRUE(set.IsModified());
  // The canvas paints the current entry, not the dropped edit.
  const auto* working = dynamic_cast<const CPat8Tone*>(set.WorkingCopy());
  ASSERT_NE(working, nullptr);
  EXPECT_EQ(working->Attr().angle, 45.0f);
  strip.Items().UnbindSet();
}

TEST_F(EditorFixture, ToneEditorResultsAndAScaledPatternKeepsItsTile) {
  CToneMngr set;
  // Values are x * 8 + y, at most 29 * 8 + 19 = 251, so each fits in a byte and the pixels differ
  // enough to show any resampling.
  TChannel tile(30, 20);
  for (int32_t y = 0; y < 20; ++y)
    for (int32_t x = 0; x < 30; ++x) *tile.GetPixelPtr(x, y) = static_cast<uint8_t>(x * 8 + y);
  set.Add(set.NewPattern(tile, 50, nullptr));
  set.SetCurrent(0);
  CToneListCore list;
  list.SetOptions(kLvSelection);
  list.BindSet(&set);
  // Escape gives 1 (the opener's true), the close box 2 (false).
  QTimer::singleShot(0, [] {
    auto* form = qobject_cast<TFormToneEditor*>(QApplication::activeModalWidget());
    ASSERT_NE(form, nullptr);
    // A pattern entry is not in tone mode, so the type combo is off; Create is off with no
    // document open.
    EXPECT_FALSE(form->ToneCore().ToneMode());
    EXPECT_FALSE(form->TypeCombo()->isEnabled());
    EXPECT_TRUE(form->RemoveButton()->isEnabled());
    EXPECT_FALSE(form->CreateButton()->isEnabled());  // no document
    // Inverting twice and then applying must leave the 30x20 tile pixel for pixel as it was, at
    // scale 50.
    form->InvertCheck()->click();
    form->InvertCheck()->click();
    form->ApplyButton()->click();
    form->close();
  });
  EXPECT_FALSE(ShowToneEditor(list));
  const auto* entry = static_cast<const CPat8*>(set.GetItem(0));
  ASSERT_EQ(entry->Tile().Width(), 30);
  for (int32_t y = 0; y < 20; ++y)
    for (int32_t x = 0; x < 30; ++x) ASSERT_EQ(entry->Tile().GetPixel(x, y), tile.GetPixel(x, y));
  EXPECT_EQ(entry->Scale(), 50);
  QTimer::singleShot(0, [] { QTest::keyClick(QApplication::activeModalWidget(), Qt::Key_Escape); });
  EXPECT_TRUE(ShowToneEditor(list));
  // New: a copy appended and selected, then the editor.
  QTimer::singleShot(0, [] { QTest::keyClick(QApplication::activeModalWidget(), Qt::Key_Escape); });
  // NewItem appends a copy, selects it (index 1) and opens the editor, which the queued Escape
  // closes with true.
  EXPECT_TRUE(list.NewItem(false));
  EXPECT_EQ(set.Count(), 2);
  EXPECT_EQ(list.GetSelected(), 1);
  list.UnbindSet();
}

TEST_F(EditorFixture, GradientEditorEditsTheBarAndApplies) {
  CGradMngr set;
  // Two opaque two-colour gradients named bw and rb, so each has two end stops.
  set.Add(CGradObj::CreateTwoColor(0xFF000000u, 0xFFFFFFFFu, "bw"));
  set.Add(CGradObj::CreateTwoColor(0xFFFF0000u, 0xFF0000FFu, "rb"));
  set.SetCurrent(0);
  set.SetModified(false);
  TGradientListView strip;
  strip.Items().SetOptions(513);
  strip.resize(200, 40);
  strip.Items().BindSet(&set);
  strip.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&strip));
  EditFromList<TFormGradEditor>(strip, [&](TFormGradEditor& form) {
    EXPECT_EQ(form.windowTitle(), QString::fromUtf8("グラデーションエディタ"));
    EXPECT_EQ(form.Bar()->Count(), 2);
    // Only the end stops exist, and an end stop's position cannot be edited.
    EXPECT_FALSE(form.PositionEdit()->isEnabled());  // an end stop
    // A click on the bar adds a stop and selects it.
    const QPoint middle(form.Bar()->width() / 2, form.Bar()->height() / 2);
    // A click in the middle of the bar adds a third stop, selects it and turns Apply on.
    QTest::mouseClick(form.Bar(), Qt::LeftButton, Qt::NoModifier, middle);
    ASSERT_EQ(form.Bar()->Count(), 3);
    EXPECT_TRUE(form.ApplyButton()->isEnabled());
    EXPECT_TRUE(form.PositionEdit()->isEnabled());
    // With one inner stop nothing can join.
    EXPECT_FALSE(form.UnionLeftButton()->isEnabled());
    EXPECT_FALSE(form.UnionRightButton()->isEnabled());
    // The kind buttons are exclusive, so choosing kind 2 unchecks kind 0.
    form.LeftKind(2)->click();
    EXPECT_FALSE(form.LeftKind(0)->isChecked());
    QTest::mouseClick(form.ApplyButton(), Qt::LeftButton);
    EXPECT_FALSE(form.ApplyButton()->isEnabled());
    // The shared shape goes to the set at once and leaves Apply off.
    form.TypeCombo()->setFocus();
    QTest::keyClick(form.TypeCombo(), Qt::Key_Down);
    // The shape change reaches the set's entry 1 immediately and does not turn Apply on.
    EXPECT_EQ(set.GetItem(1)->Options().shape, 1);
    EXPECT_FALSE(form.ApplyButton()->isEnabled());
    // A name typed and dropped.
    form.NameEdit()->setFocus();
    QTest::keyClicks(form.NameEdit(), "x");
    EXPECT_TRUE(form.ApplyButton()->isEnabled());
    // Close drops the typed name: entry 0 keeps the applied third stop and the name bw, and so
    // does the working copy.
    QTest::mouseClick(form.CloseButton(), Qt::LeftButton);
  });
  EXPECT_EQ(set.GetItem(0)->Stops()->StopCount(), 3);
  EXPECT_EQ(set.GetItem(0)->Stops()->Name(), "bw");
  EXPECT_EQ(set.WorkingCopy()->Stops()->Name(), "bw");
  EXPECT_TRUE(set.IsModified());
  strip.Items().UnbindSet();
}

TEST(AskSplitCount, NeverOffersMoreThanSixteenOrTheRoomLeft) {
  // Each case gives limit, typed value, expected result, shown maximum and count. Limit 100 caps
  // the maximum at 16, and a typed 9.4 gives 9; limit 6 caps it at 6, so a typed 12 gives 6; limit
  // 1 returns false, shows no dialog and leaves count at -1.
  struct Case {
    int32_t limit;
    float typed;
    bool ok;
    float max;
    int32_t count;
  } cases[] = {{100, 9.4f, true, 16, 9}, {6, 6, true, 6, 6}, {6, 12, true, 6, 6}, {1, 2, false, 0, -1}};
  for (const Case& c : cases) {
    float shownMax = 0;
    // Stands in for the dialog: it records the offered maximum, sets the typed value and accepts.
    // The former hook is restored after every case.
    SplitCountDialogHook former = SetSplitCountDialogHook([&](TFormSplit& form) {
      shownMax = form.NumValue.ValueMax();
      EXPECT_EQ(form.windowTitle(), QString::fromUtf8("分割"));
      form.NumValue.SetValue(c.typed);
      return true;
    });
    int32_t count = -1;
    EXPECT_EQ(AskSplitCount(c.limit, count), c.ok) << c.limit;
    SetSplitCountDialogHook(former);
    EXPECT_EQ(shownMax, c.max) << c.limit;
    EXPECT_EQ(count, c.count) << c.limit;
  }
  // A hook that cancels: the call fails and leaves the caller's count at 7.
  SplitCountDialogHook former = SetSplitCountDialogHook([](TFormSplit&) { return false; });
  int32_t count = 7;
  EXPECT_FALSE(AskSplitCount(10, count));
  EXPECT_EQ(count, 7);
  SetSplitCountDialogHook(former);
}

}  // namespace
}  // namespace tf
