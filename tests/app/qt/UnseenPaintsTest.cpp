// Unattended runs on the offscreen platform draw no window: every paint event is dropped while the
// program's filter is in place, and windows paint again once it is gone.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QPaintEvent>
#include <QTest>
#include <QWidget>

#include "app/qt/Program.h"

namespace tf {
namespace {

class CountingWidget : public QWidget {
 public:
  int paints = 0;

 protected:
  void paintEvent(QPaintEvent*) override { ++paints; }
};

TEST(UnseenPaints, AnUnattendedRunOffscreenPaintsNoWindow) {
  ASSERT_EQ(QGuiApplication::platformName(), QLatin1String("offscreen"));
  CountingWidget window;
  window.resize(120, 80);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  struct Case {
    const char* name;
    bool dropped;
  };
  for (const Case c : {Case{"the filter in place", true}, Case{"the filter removed", false}}) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DropPaintsWhereUnseen(c.dropped), c.dropped);
    window.paints = 0;
    window.repaint();
    EXPECT_EQ(window.paints, c.dropped ? 0 : 1);
  }
  DropPaintsWhereUnseen(false);
}

}  // namespace
}  // namespace tf
