// Repaints the part of the document area a document window leaves when it moves or changes size.
#pragma once
// Qt leaves that part as it was when the program moves and sizes a shown window at once and the
// document window draws its picture at once inside the change (it redraws as it is resized): a
// recording's window, shown as a bare title bar where the area had room and placed for its canvas
// at the first step, left that title bar on the area (a dead one, in no menu, deaf to clicks). The
// area is repainted there once the change is over. Each change repaints what was left since the
// one before it.
#include <functional>

#include <QObject>
#include <QRect>
#include <QRegion>

class QMdiSubWindow;
class QWidget;

namespace tf {

class LeftAreaRepainter final : public QObject {
 public:
  // Repaints the part left of the area (the sub-window's parent); by default it asks the area for
  // a paint there once the events of the change have run.
  using Repaint = std::function<void(QWidget* area, const QRegion& left)>;
  // Owned by the sub-window.
  explicit LeftAreaRepainter(QMdiSubWindow* sub, Repaint repaint = {});

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QMdiSubWindow* sub_;
  QRect last_;  // where the window stood after the last change
  Repaint repaint_;
};

}  // namespace tf
