// The part of the document area a window leaves is repainted after each move or size change: the
// place it left last, not the first place it ever left.
#include "app/qt/LeftAreaRepainter.h"

#include <gtest/gtest.h>

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTest>
#include <vector>

namespace tf {
namespace {

TEST(LeftAreaRepainter, RegressionEachChangeRepaintsThePlaceLeftLast) {
  QMdiArea area;
  area.resize(800, 600);
  QMdiSubWindow* sub = area.addSubWindow(new QWidget);
  area.show();
  sub->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
  sub->setGeometry(10, 10, 100, 80);
  std::vector<QRegion> repainted;
  QWidget* repaintedArea = nullptr;
  new LeftAreaRepainter(sub, [&](QWidget* where, const QRegion& left) {
    repaintedArea = where;
    repainted.push_back(left);
  });
  const QRect first = sub->geometry();
  sub->move(300, 200);
  const QRect second = sub->geometry();
  sub->move(500, 20);
  const QRect third = sub->geometry();
  ASSERT_EQ(repainted.size(), 2u);
  EXPECT_EQ(repaintedArea, sub->parentWidget());
  EXPECT_EQ(repainted[0], QRegion(first));
  EXPECT_EQ(repainted[1], QRegion(second));  // the first place was repainted already
  // A size change repaints only what the window no longer covers.
  sub->resize(third.width() - 40, third.height());
  ASSERT_EQ(repainted.size(), 3u);
  EXPECT_EQ(repainted[2], QRegion(third) - QRegion(sub->geometry()));
  // Hidden, a window leaves nothing to repaint; shown again, it goes on from where it stands.
  sub->hide();
  sub->move(20, 300);
  sub->show();
  const QRect shown = sub->geometry();
  sub->move(400, 400);
  ASSERT_EQ(repainted.size(), 4u);
  EXPECT_EQ(repainted[3], QRegion(shown));
}

}  // namespace
}  // namespace tf
