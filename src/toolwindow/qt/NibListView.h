// TPenNibListView: the nib list's widget over CPenNibListCore (toolwindow/NibListCore.h).
#pragma once
// For the nib popup of the tool options pane and the nib pages of the preset editors:
// Items().BindSet(set) binds the tool window's nib set, Items().SetOwnNib gives the tool's nib,
// Items().OnChange reports a new current nib (Items().GetCurrentShape()).
#include "toolwindow/NibListCore.h"
#include "toolwindow/qt/ListView.h"

namespace tf {

class TPenNibListView : public TtFListView {
  Q_OBJECT
 public:
  explicit TPenNibListView(QWidget* parent = nullptr);

  CPenNibListCore& Items() { return static_cast<CPenNibListCore&>(Core()); }
};

}  // namespace tf
