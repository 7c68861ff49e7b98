// The list views' peer: a QListView over pre-rendered 48 x 48 icons, scrolled one row per sample
// with its viewport repainted (the time in microseconds).
#pragma once
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QListView>
#include <QPixmap>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QWheelEvent>
#include <chrono>
#include <memory>
#include <vector>

namespace tf::bench {

struct IconListView {
  QListView* view = nullptr;
  std::unique_ptr<QStandardItemModel> model = std::make_unique<QStandardItemModel>();
};

// Icon mode lays the icons out in a grid; list mode one row each with a caption.
inline IconListView MakeIconListView(QWidget* parent, const QRect& geometry, QListView::ViewMode mode, int count) {
  IconListView v;
  v.view = new QListView(parent);
  v.view->setGeometry(geometry);
  v.view->setViewMode(mode);
  v.view->setIconSize(QSize(48, 48));
  if (mode == QListView::IconMode) {
    v.view->setGridSize(QSize(48, 48));
    v.view->setMovement(QListView::Static);
    v.view->setResizeMode(QListView::Adjust);
  }
  v.view->setUniformItemSizes(true);
  v.view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  for (int i = 0; i < count; ++i) {
    QImage image(48, 48, QImage::Format_ARGB32);
    for (int x = 0; x < 48; ++x)
      for (int y = 0; y < 48; ++y) image.setPixel(x, y, QColor::fromHsv((i * 7 + x) % 360, 200, 220).rgb());
    v.model->appendRow(new QStandardItem(QIcon(QPixmap::fromImage(image)),
                                         mode == QListView::ListMode ? QStringLiteral("item") : QString()));
  }
  v.view->setModel(v.model.get());
  return v;
}

// One 48-pixel row a sample, back and forth at the ends.
inline std::vector<double> ScrollRows(benchmark::State& state, QListView* view) {
  QScrollBar* bar = view->verticalScrollBar();
  std::vector<double> us;
  int step = 48;
  for (auto _ : state) {
    const int before = bar->value();
    const auto t0 = std::chrono::steady_clock::now();
    bar->setValue(before + step);
    view->viewport()->repaint();
    us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
    if (bar->value() == before) step = -step;
  }
  return us;
}

// One wheel notch a sample on one of our list widgets (a TtFListView), handled and repainted;
// the direction turns at the ends.
template <class List>
std::vector<double> WheelRows(benchmark::State& state, List* list) {
  std::vector<double> us;
  int direction = -120;
  for (auto _ : state) {
    const int32_t before = list->Core().GetScrollPos();
    const QPointF p(40, 40);
    QWheelEvent e(p, list->mapToGlobal(p), QPoint(), QPoint(0, direction), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    const auto t0 = std::chrono::steady_clock::now();
    QApplication::sendEvent(list, &e);
    list->repaint();
    us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
    if (list->Core().GetScrollPos() == before) direction = -direction;
  }
  return us;
}

}  // namespace tf::bench
