// TToneListView: the tone list's widget.
#include "toolwindow/qt/ToneListView.h"

namespace tf {

TToneListView::TToneListView(QWidget* parent) : TtFListView(std::make_unique<CToneListCore>(), parent) {}

}  // namespace tf
