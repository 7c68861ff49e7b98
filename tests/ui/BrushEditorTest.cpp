/*
 * Exercises the brush editor opened from the tool window's brush list, with a list view bound to a
 * pen method set, a stroke and a default pen settings block. SetUp saves the current tool item
 * services before InstallBrushEditor, and TearDown unbinds the list and puts those services back.
 * EditItem and NewItem run the editor's modal loop and return only once it closes, so each test
 * first queues its actions with OnEditor, records what it sees in locals, and checks them after
 * the call returns.
 */
#include "palettes/BrushEditor.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cstring>
#include <functional>

#include "app/PenMethodListCore.h"
#include "paint/PaintParam.h"
#include "paint/PenMethod.h"
#include "paint/PenSetting.h"
#include "paint/Stroke.h"
#include "palettes/PenMethodListView.h"
#include "ui/NumEdits.h"
#include "ui/SmallControls.h"

namespace tf {
namespace {

// The tool window's brush list over a set of the nine default brushes and a second pencil.
struct BrushEditorTest : ::testing::Test {
  CPenMethodMngr set;
  TStroke stroke{2};
  CPenSettingBlock block;
  TPenMethodListView* toolList = nullptr;
  QWidget toolWindow;
  // The services in place before InstallBrushEditor, restored in TearDown so later tests do not
  // see the editor installed.
  ToolItemServices* former = nullptr;
  // Counts calls of the set's change callback; the first test uses it to show that the callback
  // survives the editor.
  int toolNotices = 0;

  void SetUp() override {
    ASSERT_TRUE(set.AddMissingKinds());
    set.SetChangeCallback([this](CPenMethodMngr&) { ++toolNotices; });
    // Cleared so that IsModified at the end of a test reflects only what the editor did.
    set.SetModified(false);
    block.SetDefaults();
    toolList = new TPenMethodListView(&toolWindow);
    toolList->setGeometry(0, 0, 160, 200);
    toolList->Items().SetOptions(kLvSelection | kLvEditDoubleClick);
    toolList->Items().BindSet(&set, &stroke, &block);
    toolList->Items().SelectItem(0, false);
    toolWindow.show();
    former = GetToolItemServices();
    // The editor is given no paper: the lambda always returns null.
    InstallBrushEditor([]() -> TPaper* { return nullptr; });
  }
  void TearDown() override {
    // Unbinding here, before any member is destroyed, leaves the view with no pointers into set,
    // stroke or block.
    toolList->Items().UnbindSet();
    SetToolItemServices(former);
  }
  CPenMethodListCore& Items() { return toolList->Items(); }
};

// Runs act on the editor once it shows (the modal loop of EditItem or NewItem).
void OnEditor(const std::function<void(TFormBrushEditor&)>& act) {
  // A zero-delay timer runs once the modal loop started by EditItem or NewItem processes events,
  // by which time the editor is the active modal widget.
  QTimer::singleShot(0, [act] {
    auto* editor = qobject_cast<TFormBrushEditor*>(QApplication::activeModalWidget());
    ASSERT_NE(editor, nullptr);
    act(*editor);
  });
}

TEST_F(BrushEditorTest, ApplyAnotherItemEscapeAndTheCloseBox) {
  bool applyBefore = true;
  bool applyAfterEdit = false;
  bool applyAfterSwitch = true;
  QString caption;
  // The first EditItem ends with Escape after an Apply and is expected to return true; the second
  // ends through close() with nothing applied and is expected to return false.
  OnEditor([&](TFormBrushEditor& e) {
    caption = e.windowTitle();
    applyBefore = e.ApplyButton()->isEnabled();
    // Tab 1 is made active before typing so the radius edit is shown and can take focus.
    e.Tabs()->SetActiveIndex(1);
    TNumEdit* radius = e.NibFrame()->RadiusEdit();
    radius->setFocus();
    radius->selectAll();
    QTest::keyClicks(radius, "12");
    // Tab moves focus out of the edit, which is when the Apply button is expected to become
    // enabled.
    QTest::keyClick(radius, Qt::Key_Tab);
    applyAfterEdit = e.ApplyButton()->isEnabled();
    QTest::mouseClick(e.ApplyButton(), Qt::LeftButton);
    // Another brush, edited and left: its edit is dropped.
    e.BrushList()->Core().SelectItem(2, true);
    // Brush 2 gets a radius of 50 that is never applied; switching back to brush 0 drops it, so
    // brush 2 in the set keeps another width and Apply is disabled again.
    e.Editor().nibFrame.numRadius.SetValue(50);
    e.BrushList()->Core().SelectItem(0, true);
    applyAfterSwitch = e.ApplyButton()->isEnabled();
    QTest::keyClick(&e, Qt::Key_Escape);
  });
  EXPECT_TRUE(Items().EditItem(0));
  EXPECT_EQ(caption, QString::fromUtf8("ブラシエディタ"));
  EXPECT_FALSE(applyBefore);
  EXPECT_TRUE(applyAfterEdit);
  EXPECT_FALSE(applyAfterSwitch);
  // Reads brush 0 back from the set: the 12 typed and applied is now its parametric width.
  TPaintParam stored(9);
  ASSERT_TRUE(stored.LoadFromPenMethod(set.GetItem(0)));
  EXPECT_FLOAT_EQ(stored.GetParametricWidth(), 12);
  TPaintParam other(9);
  ASSERT_TRUE(other.LoadFromPenMethod(set.GetItem(2)));
  EXPECT_NE(other.GetParametricWidth(), 50);
  EXPECT_TRUE(set.IsModified());
  EXPECT_GT(toolNotices, 0);
  // The tool window keeps its set's change callback.
  const int notices = toolNotices;
  // One more Notify must reach the counter exactly once, showing the editor left the set's
  // callback in place.
  set.Notify();
  EXPECT_EQ(toolNotices, notices + 1);

  OnEditor([](TFormBrushEditor& e) { e.close(); });
  EXPECT_FALSE(Items().EditItem(0));
}

TEST_F(BrushEditorTest, TheLastBrushOfAKindLocksItsKind) {
  bool lockedAlone = false;
  bool freeWithACopy = false;
  OnEditor([&](TFormBrushEditor& e) {
    e.BrushList()->Core().SelectItem(0, true);  // the only pencil
    lockedAlone = !e.BrushFrame()->TypeCombo()->isEnabled();
    // With a duplicate in the list, brush 0 is no longer the only pencil, so its type combo is
    // expected to unlock.
    e.Core().MenuClick(PresetMenuItem::kDuplicate);
    freeWithACopy = e.BrushFrame()->TypeCombo()->isEnabled();
    e.CloseButton()->click();
  });
  EXPECT_TRUE(Items().EditItem(0));
  EXPECT_TRUE(lockedAlone);
  EXPECT_TRUE(freeWithACopy);
}

// A new brush is a selected copy; closing without Apply leaves it as copied.
TEST_F(BrushEditorTest, NewBrushClosedWithoutApplyStaysACopy) {
  const int32_t count = set.Count();
  int32_t selectedInEditor = -1;
  OnEditor([&](TFormBrushEditor& e) {
    selectedInEditor = e.BrushList()->Core().GetSelected();
    // The radius of 77 is set but never applied before the close button.
    e.Editor().nibFrame.numRadius.SetValue(77);
    e.CloseButton()->click();
  });
  EXPECT_TRUE(Items().NewItem(true));
  ASSERT_EQ(set.Count(), count + 1);
  EXPECT_EQ(selectedInEditor, count);
  SPenMethodParams a{}, b{};
  ASSERT_TRUE(set.GetItem(0)->GetParamsBlock(a));
  ASSERT_TRUE(set.GetItem(count)->GetParamsBlock(b));
  // Byte equality with brush 0, the list's selection when NewItem ran, shows the 77 never reached
  // the new brush.
  EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
}

}  // namespace
}  // namespace tf
