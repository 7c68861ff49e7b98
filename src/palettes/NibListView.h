// TPenNibListView: the nib list's widget over CPenNibListCore (app/NibListCore.h).
#pragma once
#include "app/NibListCore.h"
#include "palettes/ListView.h"

namespace tf {

class TPenNibListView : public TtFListView {
  Q_OBJECT
 public:
  explicit TPenNibListView(QWidget* parent = nullptr);

  CPenNibListCore& Items() { return static_cast<CPenNibListCore&>(Core()); }
};

}  // namespace tf
