// The widget tests' own main: a QApplication on the offscreen platform (unless the environment
// names another), then every test. After each test, what it left of the mouse and the keyboard
// (a button held, a grab, an open popup or modal box) fails that test and is taken back, so
// that no test depends on the ones before it (a shard, a filter or a shuffled order runs any
// test after any other).
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QTest>
#include <QWidget>
#include <QWindow>
#include <string>

#include "controls/qt/UiAppearance.h"

// Qt and fontconfig are not built with the sanitizers; the leaks they report of their own are
// listed in this file (library frames only).
extern "C" const char* __lsan_default_options() { return "suppressions=" TF_LSAN_SUPPRESSIONS; }

namespace {

class LeftStateCheck : public ::testing::EmptyTestEventListener {
 public:
  void OnTestEnd(const ::testing::TestInfo& info) override {
    std::string left;
    // Popups and modal boxes first: closing them may end a grab of theirs.
    for (int i = 0; i < 10 && QApplication::activePopupWidget() != nullptr; ++i) {
      left += " an open popup (" + Name(QApplication::activePopupWidget()) + ");";
      QApplication::activePopupWidget()->close();
    }
    for (int i = 0; i < 10 && QApplication::activeModalWidget() != nullptr; ++i) {
      QWidget* modal = QApplication::activeModalWidget();
      left += " an open modal window (" + Name(modal) + ");";
      if (auto* dialog = qobject_cast<QDialog*>(modal)) {
        dialog->reject();
      } else {
        modal->close();
      }
    }
    if (QWidget* grabber = QWidget::mouseGrabber()) {
      left += " the mouse grabbed by " + Name(grabber) + ";";
      grabber->releaseMouse();
    }
    if (QWidget* grabber = QWidget::keyboardGrabber()) {
      left += " the keyboard grabbed by " + Name(grabber) + ";";
      grabber->releaseKeyboard();
    }
    // QTest keeps a held button of its own (its double click on a widget leaves it held): the
    // next test's moves would be drags.
    const Qt::MouseButtons held = QGuiApplication::mouseButtons() | QTestPrivate::qtestMouseButtons;
    if (held != Qt::NoButton) {
      left += " a mouse button held;";
      ReleaseButtons(held);
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (!left.empty()) ADD_FAILURE() << info.test_suite_name() << "." << info.name() << " left" << left;
  }

 private:
  static std::string Name(const QWidget* widget) {
    const QString name = widget->objectName();
    std::string text = widget->metaObject()->className();
    if (!name.isEmpty()) text.append(" ").append(name.toStdString());
    return text;
  }
  // Releases the buttons the application still takes as held through a window of its own, as a
  // window system would at the next release.
  static void ReleaseButtons(Qt::MouseButtons held) {
    QWindow window;
    window.resize(10, 10);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) return;
    for (const Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton})
      if (held.testFlag(button)) QTest::mouseRelease(&window, button, {}, QPoint(5, 5));
    QCoreApplication::processEvents();
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
  ::testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  tf::InstallFontSubstitutions();
  // The check runs after the test's own teardown and, as gtest hands the end of a test to its
  // listeners last first, before the result is printed: a failure it adds counts for the test.
  ::testing::UnitTest::GetInstance()->listeners().Append(new LeftStateCheck);
  return RUN_ALL_TESTS();
}
