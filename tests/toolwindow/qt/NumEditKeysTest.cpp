// A tool key right after a number typed into the options pane, through the program's main window
// and tool window: Enter closes the inline number edit and the focus goes back where it was, so
// the key chooses its tool. Hiding the focused edit handed the focus to the next widget in the
// chain, the pen's name field, and the key was typed into the pen's name.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <string>

#include "support/qt/ToolWindowFixture.h"
#include "toolwindow/ToolFormCore.h"
#include "toolwindow/ToolSelect.h"
#include "controls/qt/NumEdits.h"
#include "controls/qt/NumSpin.h"

namespace tf {
namespace {

class NumEditKeysTest : public ToolWindowFixture {
 protected:
  NumEditKeysTest() : ToolWindowFixture("numedit-keys") {}
};

struct SEditCase {
  const char* what;
  uint8_t kind;            // the tool whose options show the edit
  OptionControl control;   // the edit (kCount: the tool box's density edit)
  const char* typed;
  char key;                // a tool key, and the button group it chooses
  uint8_t group;
};

constexpr SEditCase kCases[] = {
    {"pencil radius", 0, OptionControl::kNibRadius, "3", 's', 1},
    {"pencil density", 0, OptionControl::kDensity, "40", 's', 1},
    {"pencil spacing", 0, OptionControl::kSpacing, "20", 's', 1},
    {"blur effect", 9, OptionControl::kEffect1, "30", 'a', 0},
    {"gradient repeat count", 23, OptionControl::kGradRepeat, "2", 's', 1},
    {"seed fill colour range", 22, OptionControl::kSeedRange, "12", 'a', 0},
    {"eraser tool density", 2, OptionControl::kCount, "50", 'a', 0},
};

TEST_F(NumEditKeysTest, AToolKeyAfterEnterInANumberChoosesItsToolAndRenamesNothing) {
  TToolForm* tool = ShowMainForm();
  ASSERT_NE(tool, nullptr);
  ASSERT_NE(NewCanvasWindow(320, 240, "keys"), nullptr);
  CToolSelection& selection = tool->Core().Selection();
  for (const SEditCase& c : kCases) {
    SCOPED_TRACE(c.what);
    selection.SelectTool(c.kind);
    QApplication::processEvents();
    ASSERT_EQ(selection.Kind(), c.kind);
    auto* edit = c.control == OptionControl::kCount
                     ? tool->ToolDensityEdit()
                     : dynamic_cast<TNumLabelEditPopup*>(tool->OptionControlWidget(c.control));
    ASSERT_NE(edit, nullptr);
    ASSERT_TRUE(edit->isVisible());
    // The tools with a pen (or a gradient) name it in the pane's name field; the others hide it.
    QWidget* nameField = tool->OptionControlWidget(OptionControl::kToolName);
    const bool named = nameField->isVisible() && nameField->isEnabled();
    const std::string name = tool->ToolNameText();
    QWidget* window = edit->window();
    // A click into the tool window activates it (the window manager's part).
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    // The window holds the focus itself, not the pen's name field.
    QWidget* focusBefore = window->focusWidget();
    EXPECT_EQ(qobject_cast<QLineEdit*>(focusBefore), nullptr);

    test::Click(edit, edit->LabelArea().center());
    ASSERT_TRUE(SharedNumEdit()->isVisible());
    SharedNumEdit()->selectAll();
    for (const char* t = c.typed; *t != 0; ++t) QTest::keyClick(test::WindowOf(edit), *t);
    QTest::keyClick(test::WindowOf(edit), Qt::Key_Return);
    ASSERT_FALSE(SharedNumEdit()->isVisible());
    ASSERT_NE(edit->Associate(), nullptr);
    EXPECT_EQ(edit->Associate()->Value(), std::stof(c.typed));
    // The focus is back where it was; no edit of the pane holds it.
    EXPECT_EQ(QApplication::focusWidget(), focusBefore);
    EXPECT_EQ(qobject_cast<QLineEdit*>(QApplication::focusWidget()), nullptr);

    QTest::keyClick(test::WindowOf(edit), c.key);
    EXPECT_EQ(selection.CurrentGroup(), c.group);
    EXPECT_NE(selection.Kind(), c.kind);
    // The pen the edit belonged to keeps its name.
    selection.SelectTool(c.kind);
    QApplication::processEvents();
    if (named) {
      EXPECT_EQ(tool->ToolNameText(), name);
    }
  }
}

}  // namespace
}  // namespace tf
