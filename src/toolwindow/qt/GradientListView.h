// TGradientListView: the gradient list's widget over CGradientListCore (toolwindow/GradientListCore.h).
#pragma once
// For the tool options pane and the tool box strip: Items().BindSet(set) binds the tool window's
// gradient set, Items().OnChange reports a new current gradient (Items().CurrentIndex()),
// Items().SetItemOptions carries the option controls, Items().SetForeBack recolours the stops.
#include "toolwindow/GradientListCore.h"
#include "toolwindow/qt/ListView.h"

namespace tf {

class TGradientListView : public TtFListView {
  Q_OBJECT
 public:
  explicit TGradientListView(QWidget* parent = nullptr);

  CGradientListCore& Items() { return static_cast<CGradientListCore&>(Core()); }
};

}  // namespace tf
