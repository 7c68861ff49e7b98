// TSwatchListView: the swatch list's widget.
#include "toolwindow/qt/SwatchListView.h"

#include "controls/ColorValue.h"
#include "controls/qt/ColorPickerForm.h"

namespace tf {

TSwatchListView::TSwatchListView(QWidget* parent) : TtFListView(std::make_unique<CSwatchListCore>(), parent) {
  // Cancelling the dialog returns false and leaves colour as it was; an accepted pick is written
  // back fully opaque, with alpha 255, whatever alpha the swatch had.
  Items().PickColour = [](uint32_t& colour) {
    SColorValue value;
    BGRAToColorValue(colour, value);
    if (!PickColorDialog(value)) return false;
    colour = ColorValueToBGRA(value, 255);
    return true;
  };
}

void TSwatchListView::BeginDrag() {
  TtFListView::BeginDrag();
  if (OnDragBegin) OnDragBegin();
}

void TSwatchListView::mouseReleaseEvent(QMouseEvent* event) {
  TtFListView::mouseReleaseEvent(event);
  // Fires after every release the list handles, whether or not a drag began before it.
  if (OnDragEnd) OnDragEnd();
}

}  // namespace tf
