// TPenNibListView: the nib list's widget.
#include "palettes/NibListView.h"

namespace tf {

TPenNibListView::TPenNibListView(QWidget* parent) : TtFListView(std::make_unique<CPenNibListCore>(), parent) {}

}  // namespace tf
