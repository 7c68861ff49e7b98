// TToneListView: the tone list's widget over CToneListCore (toolwindow/ToneListCore.h).
#pragma once
// For the tool options pane's tone strip: Items().BindSet(set) binds the tool window's tone set,
// Items().OnChange reports a new current tone (Items().CurrentIndex()), Items().SetToneParams
// carries the placement controls.
#include "toolwindow/ToneListCore.h"
#include "toolwindow/qt/ListView.h"

namespace tf {

class TToneListView : public TtFListView {
  Q_OBJECT
 public:
  explicit TToneListView(QWidget* parent = nullptr);

  CToneListCore& Items() { return static_cast<CToneListCore&>(Core()); }
};

}  // namespace tf
