// TGradientListView: the gradient list's widget.
#include "toolwindow/qt/GradientListView.h"

namespace tf {

TGradientListView::TGradientListView(QWidget* parent)
    : TtFListView(std::make_unique<CGradientListCore>(), parent) {}

}  // namespace tf
