#include "editors/qt/PresetEditorBase.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <memory>

#include "toolwindow/qt/ListView.h"
#include "controls/NumMngr.h"
#include "support/StandInList.h"
#include "controls/qt/NumEdits.h"
#include "controls/qt/SmallControls.h"

namespace tf {
namespace {

using namespace tf::test;

// Each write copies the number's current value into written and marks the list modified, so a test
// can check both the committed value and the "*" on the path label.
class CountingCore : public CPresetEditorCore {
 public:
  int writes = 0;
  float written = 0;
  TNumMngr number;
  // A fixed set path, so the label is expected to read exactly "/sets/a.set*" once a write has
  // marked the list modified.
  std::string GetSetFileName() override { return "/sets/a.set"; }
  bool WriteWorkingCopy() override {
    ++writes;
    written = number.Value();
    GetListView()->SetModified(true);
    return true;
  }
};

// An editor with a stand-in list over the base's box and one number edit.
class TestEditor : public TFormPresetEditor {
 public:
  // Not owned: the unique_ptr is moved into the base form, and this pointer is recovered by
  // casting Core() back to CountingCore.
  CountingCore* core;
  TNumEdit* edit;
  int befores = 0;
  int afters = 0;

  // Delegates so the core exists before the base constructor receives it.
  TestEditor() : TestEditor(std::make_unique<CountingCore>()) {}
  explicit TestEditor(std::unique_ptr<CountingCore> c) : TFormPresetEditor(std::move(c)) {
    core = static_cast<CountingCore*>(&Core());
    auto list = std::make_unique<StandInList>();
    // Forty rows, more than the list box shows at once, so the wheel test finds its scroll bar
    // enabled.
    for (int i = 0; i < 40; ++i) list->Items().push_back({"item" + std::to_string(i)});
    auto* view = new TtFListView(std::move(list), this);
    view->Core().SetOptions(385);
    view->Core().SetDisplayStyle(kStyleListSmall);
    view->setGeometry(ListViewBox());
    SetListView(view);
    core->number.SetRange(nullptr, 10, 0, 100);
    // Any change to the number turns Apply on, whether it comes from typing or from SetValue.
    core->number.OnChange = [this](TNumMngr*) { core->SetApplyEnabled(true); };
    edit = new TNumEdit(this);
    edit->setGeometry(EditorArea().left(), EditorArea().top(), 60, 18);
    edit->SetAssociate(&core->number);
    // Called after SetListView so the label is built from a list that is already attached.
    core->UpdatePathLabel();
  }

 protected:
  // Both hooks only count calls; the first test expects one of each after one modal run.
  void BeforeShow() override { ++befores; }
  void AfterShow() override { ++afters; }
};

// ShowModal blocks, so singleShot(0) queues act to run once the modal event loop starts; the
// result is ShowModal's return code.
int RunEditor(TestEditor& editor, const std::function<void()>& act) {
  QTimer::singleShot(0, &editor, act);
  return editor.ShowModal();
}

TEST(PresetEditorBaseTest, ApplyKeepsTheDialogOpenCloseAndEscapeGiveOneTheCloseBoxTwo) {
  TestEditor editor;
  EXPECT_EQ(editor.size(), QSize(608, 448));
  EXPECT_FALSE(editor.ApplyButton()->isEnabled());
  EXPECT_EQ(editor.ApplyButton()->text(), QString::fromUtf8("適用(&A)"));
  EXPECT_EQ(editor.CloseButton()->text(), QString::fromUtf8("閉じる(&C)"));
  bool openAfterApply = false;
  bool openAfterEnter = false;
  EXPECT_EQ(RunEditor(editor,
                [&] {
                  ASSERT_TRUE(QTest::qWaitForWindowActive(&editor));
                  editor.edit->setFocus();
                  editor.edit->selectAll();
                  QTest::keyClicks(editor.edit, "42");
                  // Return must not close the form, because the form has no default button;
                  // openAfterEnter records this.
                  QTest::keyClick(editor.edit, Qt::Key_Return);  // no default button
                  openAfterEnter = editor.isVisible();
                  // Typed text is committed by Apply itself.
                  editor.core->SetApplyEnabled(true);
                  editor.ApplyButton()->click();
                  openAfterApply = editor.isVisible();
                  // Escape ends this modal run, and the run is expected to return 1.
                  QTest::keyClick(&editor, Qt::Key_Escape);
                }),
            1);
  EXPECT_TRUE(openAfterEnter);
  EXPECT_TRUE(openAfterApply);
  EXPECT_EQ(editor.core->writes, 1);
  EXPECT_EQ(editor.core->written, 42.0f);
  // After a successful write, Apply turns itself off again.
  EXPECT_FALSE(editor.ApplyButton()->isEnabled());
  EXPECT_EQ(editor.PathLabel()->Caption(), QString::fromUtf8("/sets/a.set*"));
  EXPECT_EQ(editor.befores, 1);
  EXPECT_EQ(editor.afters, 1);
  // The Close button also returns 1, while closing the window (the close box) returns 2.
  EXPECT_EQ(RunEditor(editor, [&] { editor.CloseButton()->click(); }), 1);
  EXPECT_EQ(RunEditor(editor, [&] { editor.close(); }), 2);
}

// Apply in a window that is not active: setFocus sends no focus-out, the edit is still committed.
TEST(PresetEditorBaseTest, ApplyCommitsTheFocusedEditOfAnInactiveWindow) {
  TestEditor editor;
  editor.show();
  editor.edit->setFocus();
  editor.edit->setText("77");
  // In an inactive window, setFocus delivers no focus-out, so only Apply's own commit can carry
  // the typed 77 into the number.
  ASSERT_FALSE(editor.isActiveWindow());
  editor.core->SetApplyEnabled(true);
  editor.ApplyButton()->click();
  EXPECT_EQ(editor.core->written, 77.0f);
}

TEST(PresetEditorBaseTest, AWheelOverTheListScrollsItOnce) {
  TestEditor editor;
  editor.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
  CListViewCore& list = editor.ListView()->Core();
  list.UpdateScrollBar();
  ASSERT_TRUE(list.ScrollModel().enabled);
  // A delta of -120 is one notch downward and is expected to move the scroll position by exactly
  // one row.
  const QPointF inList(40, 40);
  QWheelEvent onList(inList, editor.ListView()->mapToGlobal(inList), QPoint(), QPoint(0, -120), Qt::NoButton,
                     Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(editor.ListView(), &onList);
  EXPECT_EQ(list.GetScrollPos(), 1);
  // Over the number edit with the pointer on the list (the form's handler).
  QWheelEvent viaEdit(QPointF(2, 2), editor.ListView()->mapToGlobal(inList), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(editor.edit, &viaEdit);
  EXPECT_EQ(list.GetScrollPos(), 2);
  EXPECT_EQ(editor.core->number.Value(), 10.0f);
}

TEST(PresetEditorBaseTest, MenuStatesAreReadAsItOpens) {
  TestEditor editor;
  QMenu* menu = editor.SetMenu();
  EXPECT_FALSE(editor.MenuAction(PresetMenuItem::kDuplicate)->isEnabled());  // as the form starts
  EXPECT_EQ(editor.MenuButton()->PopupMenu(), menu);
  // Stubbed so that items depending on whether the set file exists do not depend on the disk.
  editor.Core().fileExists = [](const std::string&) { return true; };
  // Emits aboutToShow as if the menu were opening; the form refreshes enabled and checked states
  // only at that point.
  QMetaObject::invokeMethod(menu, "aboutToShow");
  // Delete may be off only when nothing is selected.
  EXPECT_TRUE(editor.MenuAction(PresetMenuItem::kDelete)->isEnabled() ||
              editor.ListView()->Core().GetSelected() < 0);
  // Matches kStyleListSmall, set on the list in the TestEditor constructor.
  EXPECT_TRUE(editor.MenuAction(PresetMenuItem::kDispListS)->isChecked());
  EXPECT_FALSE(editor.MenuAction(PresetMenuItem::kSetRevert)->isEnabled());  // not modified
  editor.ListView()->Core().SetModified(true);
  QMetaObject::invokeMethod(menu, "aboutToShow");
  EXPECT_TRUE(editor.MenuAction(PresetMenuItem::kSetRevert)->isEnabled());
  // Triggering the text-style item changes the list's own display style, not just the check mark.
  editor.MenuAction(PresetMenuItem::kDispText)->trigger();
  EXPECT_EQ(editor.ListView()->Core().DisplayStyle(), kStyleText);
}

}  // namespace
}  // namespace tf
