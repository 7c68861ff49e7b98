// TPenNibListView: the nib list's widget.
#include "toolwindow/qt/NibListView.h"

namespace tf {

TPenNibListView::TPenNibListView(QWidget* parent) : TtFListView(std::make_unique<CPenNibListCore>(), parent) {}

}  // namespace tf
