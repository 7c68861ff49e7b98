// A one-line text in a room: drawn as it is when it fits (to the last pixel), narrowed to the
// room when it is even one pixel wider, and not drawn at all in a room of no width (never
// mirrored to the left of it).
#include <gtest/gtest.h>

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QString>
#include <algorithm>

#include "controls/qt/ControlSupport.h"

namespace tf {
namespace {

const QString kText = QStringLiteral("0123456789 WWW");

QFont TestFont() {
  QFont font;
  font.setPixelSize(14);
  return font;
}

// The text drawn on white in black into the room, in an image 200 by 30.
QImage Drawn(const QRect& room, Qt::Alignment align) {
  QImage image(200, 30, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.setFont(TestFont());
  painter.setPen(Qt::black);
  DrawFittedText(painter, room, align, kText);
  painter.end();
  return image;
}

// The columns from first to last (inclusive) that hold ink; first > last when there is none.
void InkColumns(const QImage& image, int& first, int& last) {
  first = image.width();
  last = -1;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixel(x, y) != QColor(Qt::white).rgb()) {
        first = std::min(first, x);
        last = std::max(last, x);
      }
}

TEST(FittedText, TheScaleAtTheRoomsEdge) {
  const QFontMetrics metrics(TestFont());
  const int wide = metrics.horizontalAdvance(kText);
  ASSERT_GT(wide, 20);
  struct SCase {
    int room;
    qreal scale;
  };
  const SCase cases[] = {{wide + 1, 1.0},
                         {wide, 1.0},
                         {wide - 1, static_cast<qreal>(wide - 1) / wide},
                         {wide / 2, static_cast<qreal>(wide / 2) / wide},
                         {1, 1.0 / wide},
                         {0, 0.0},
                         {-1, 0.0},
                         {-wide, 0.0}};
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.room - wide);
    EXPECT_DOUBLE_EQ(FittedTextScale(metrics, kText, c.room), c.scale);
  }
  // Nothing to narrow: an empty text fits any room.
  EXPECT_DOUBLE_EQ(FittedTextScale(metrics, QString(), 0), 1.0);
  EXPECT_DOUBLE_EQ(FittedTextScale(metrics, QString(), -3), 1.0);
}

// The drawn ink against the room: within it when narrowed, and nothing at all (not a mirrored text
// left of the room) in a room of 0 or less width, whatever the alignment.
TEST(FittedText, DrawnWithinTheRoomAndNothingInARoomOfNoWidth) {
  const int wide = QFontMetrics(TestFont()).horizontalAdvance(kText);
  ASSERT_LT(wide, 150);
  for (const Qt::Alignment align : {Qt::AlignLeft, Qt::AlignRight, Qt::AlignHCenter}) {
    SCOPED_TRACE(static_cast<int>(align));
    for (const int room : {wide + 1, wide, wide - 1, wide / 2}) {
      SCOPED_TRACE(room - wide);
      const QRect r(30, 2, room, 26);
      int first = 0, last = 0;
      InkColumns(Drawn(r, align | Qt::AlignVCenter), first, last);
      ASSERT_LE(first, last) << "nothing drawn";
      EXPECT_GE(first, r.left());
      EXPECT_LE(last, r.right() + (room >= wide ? 1 : 0));
    }
    for (const int room : {0, -1, -20, -wide}) {
      SCOPED_TRACE(room);
      int first = 0, last = 0;
      InkColumns(Drawn(QRect(120, 2, room, 26), align | Qt::AlignVCenter), first, last);
      EXPECT_GT(first, last) << "drawn from column " << first << " to " << last;
    }
  }
}

}  // namespace
}  // namespace tf
