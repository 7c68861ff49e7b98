// TPenMethodListView: the tool-item list's widget.
#include "toolwindow/qt/PenMethodListView.h"

namespace tf {

TPenMethodListView::TPenMethodListView(QWidget* parent)
    : TtFListView(std::make_unique<CPenMethodListCore>(), parent) {}

}  // namespace tf
