// Where the focus goes when an inline edit closes: back to where it was when the edit opened, or,
// where that was nothing of the edit's window, to none of its widgets (the window itself takes the
// next key). Hiding the focused edit handed the focus to the next edit of the window, and the next
// key was typed into it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <functional>

#include "controls/NumMngr.h"
#include "controls/qt/NumEdits.h"
#include "support/qt/MouseDriver.h"

namespace tf {
namespace {

using namespace tf::test;

// A window holding the focus itself, an inline-edit label, and an edit after it in the chain.
struct SFocusWindow {
  QWidget window;
  TNumMngr number;
  TNumLabelEdit* numberLabel = new TNumLabelEdit(&window);
  TLabelEdit* textLabel = new TLabelEdit(&window);
  QLineEdit* after = new QLineEdit(&window);
  SFocusWindow() {
    window.resize(240, 120);
    window.setFocusPolicy(Qt::ClickFocus);
    numberLabel->setGeometry(10, 10, 60, 20);
    numberLabel->SetAssociate(&number);
    textLabel->setGeometry(10, 40, 60, 20);
    textLabel->setText(QStringLiteral("name"));
    after->setGeometry(10, 70, 100, 20);
  }
  ~SFocusWindow() { numberLabel->SetAssociate(nullptr); }
};

struct SCase {
  const char* what;
  bool number;        // the number label, else the text label
  bool windowFocus;   // the window held the focus before, else nothing of the window did
  Qt::Key end;
};

TEST(InlineEditFocusTest, ClosingGivesTheFocusBackAndNeverToTheNextEdit) {
  const SCase cases[] = {
      {"number, Enter", true, true, Qt::Key_Return},      {"number, Tab", true, true, Qt::Key_Tab},
      {"number, Escape", true, true, Qt::Key_Escape},     {"number, nothing focused", true, false, Qt::Key_Return},
      {"text, Enter", false, true, Qt::Key_Return},       {"text, Escape", false, true, Qt::Key_Escape},
      {"text, nothing focused", false, false, Qt::Key_Return},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.what);
    SFocusWindow f;
    f.window.show();
    f.window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f.window));
    if (c.windowFocus) {
      f.window.setFocus(Qt::OtherFocusReason);
    } else if (QApplication::focusWidget() != nullptr) {
      QApplication::focusWidget()->clearFocus();
    }
    QWidget* before = QApplication::focusWidget();
    ASSERT_EQ(before, c.windowFocus ? &f.window : nullptr);
    QWidget* label = c.number ? static_cast<QWidget*>(f.numberLabel) : f.textLabel;
    QLineEdit* edit = c.number ? static_cast<QLineEdit*>(SharedNumEdit()) : SharedTextEdit();
    Click(label, {30, 10});
    ASSERT_TRUE(edit->isVisible());
    QTest::keyClick(WindowOf(label), '7');
    QTest::keyClick(WindowOf(label), c.end);
    ASSERT_FALSE(edit->isVisible());
    // Back where it was; from nothing focused, nothing or the window itself.
    QWidget* now = QApplication::focusWidget();
    EXPECT_TRUE(now == before || (before == nullptr && now == &f.window)) << now;
    EXPECT_FALSE(f.after->hasFocus());
    // The next key reaches no edit.
    const QString text = f.after->text();
    QTest::keyClick(WindowOf(label), 's');
    EXPECT_EQ(f.after->text(), text);
  }
}

}  // namespace
}  // namespace tf
