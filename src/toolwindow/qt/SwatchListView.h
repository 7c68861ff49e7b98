// TSwatchListView: the swatch list's widget over CSwatchListCore (toolwindow/SwatchListCore.h).
#pragma once
#include <functional>

#include "toolwindow/SwatchListCore.h"
#include "toolwindow/qt/ListView.h"

namespace tf {

class TSwatchListView : public TtFListView {
  Q_OBJECT
 public:
  // New and Edit open the colour picker dialog.
  explicit TSwatchListView(QWidget* parent = nullptr);

  CSwatchListCore& Items() { return static_cast<CSwatchListCore&>(Core()); }

  // A drag of a swatch starts, and the button that ended it is released.
  std::function<void()> OnDragBegin;
  std::function<void()> OnDragEnd;
  void BeginDrag() override;

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
};

}  // namespace tf
