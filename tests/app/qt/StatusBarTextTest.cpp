// The status bar's texts in a font wider than the program's: each stays inside its panel, a
// number or state drawn narrower to be read whole, the hint cut at its panel's end.
#include <gtest/gtest.h>

#include <QFont>
#include <QImage>

#include <algorithm>
#include <vector>

#include "app/qt/MainStatusBar.h"

namespace tf {
namespace {

// Regression: the panels' texts were centred in their rooms whatever their width, so in a wide
// desktop font "1600.0 %" and "タブレット 1" ran out of both sides of their panels, over the
// frames and the neighbouring panels.
TEST(StatusBarText, TextsInAWideFontStayInsideTheirPanels) {
  TMainStatusBar bar;
  QFont font = bar.font();
  font.setPixelSize(20);
  bar.setFont(font);
  bar.resize(900, 30);
  const char* texts[kStatusPanelCount] = {"1600.0 %", "-180.0 °", "65535 × 65535 px",
                                          "アンチエイリアス表示 有効 アンチエイリアス表示 有効 アンチエイリアス表示 有効",
                                          "Off", "タブレット 1", "OS 座標"};
  for (int32_t i = 0; i < kStatusPanelCount; ++i) bar.SetPanelText(i, texts[i]);
  const QImage image = bar.grab().toImage().convertToFormat(QImage::Format_ARGB32);
  const QRgb ground = bar.palette().color(QPalette::Window).rgb();
  // Where text may be drawn: each panel's room inside its frame.
  std::vector<bool> room(static_cast<size_t>(image.width()), false), edge(room);
  std::vector<int> panelOf(static_cast<size_t>(image.width()), -1);
  for (int32_t i = 0; i < kStatusPanelCount; ++i) {
    const QRect frame = bar.PanelRect(i).adjusted(1, 1, -2, -2);
    for (const int x : {frame.left(), frame.right()})
      if (x >= 0 && x < image.width()) edge[static_cast<size_t>(x)] = true;
    const QRect r = frame.adjusted(3, 0, -3, 0);
    for (int x = std::max(0, r.left()); x <= std::min(image.width() - 1, r.right()); ++x) {
      room[static_cast<size_t>(x)] = true;
      panelOf[static_cast<size_t>(x)] = i;
    }
  }
  std::vector<int> first(kStatusPanelCount, -1), last(kStatusPanelCount, -1);
  // Rows inside the frames (the frame's own lines are the panels' top and bottom rows).
  for (int y = 3; y < image.height() - 3; ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QRgb c = image.pixel(x, y);
      if (c == ground || edge[static_cast<size_t>(x)]) continue;  // the ground, or a panel's frame
      ASSERT_TRUE(room[static_cast<size_t>(x)]) << "ink at x " << x << ", y " << y << " outside every panel's room";
      const int p = panelOf[static_cast<size_t>(x)];
      if (first[static_cast<size_t>(p)] < 0 || x < first[static_cast<size_t>(p)]) first[static_cast<size_t>(p)] = x;
      last[static_cast<size_t>(p)] = std::max(last[static_cast<size_t>(p)], x);
    }
  // The squeezed numbers span their rooms: read whole, not cut at both ends.
  for (const int32_t p : {0, 5}) {
    const QRect r = bar.PanelRect(p).adjusted(1, 1, -2, -2).adjusted(3, 0, -3, 0);
    ASSERT_GE(first[static_cast<size_t>(p)], 0) << "panel " << p << " shows nothing";
    EXPECT_LE(first[static_cast<size_t>(p)], r.left() + 2) << "panel " << p;
    EXPECT_GE(last[static_cast<size_t>(p)], r.right() - 3) << "panel " << p;
  }
}

}  // namespace
}  // namespace tf
