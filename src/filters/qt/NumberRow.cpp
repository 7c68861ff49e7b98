/*
 * Builds one labelled number row on a filter form. NumberRowProps turns a setup into model
 * properties. The constructor lays out the caption, edit, unit and an optional track bar at fixed
 * offsets from left, and hooks the model and bar to the form's Changed. The form's ControlChanged
 * hands each sender to Sync to keep the two in step. The remaining helpers convert between colour
 * cells and packed pixels and fetch the tool colours.
 */
#include "filters/qt/NumberRow.h"

#include <QLabel>

#include "filters/qt/FormFilter.h"
#include "paper/DocumentWindow.h"
#include "controls/ColorValue.h"
#include "controls/qt/ColorCells.h"
#include "controls/qt/GraphicTrackbar.h"
#include "controls/qt/NumEdits.h"

namespace tf {

SNumMngrProps NumberRowProps(const SNumberRowSetup& setup) {
  SNumMngrProps p;
  // The starting value also serves as the default.
  p.value = p.valueDefault = setup.value;
  p.valueMin = setup.min;
  p.valueMax = setup.max;
  p.amount = p.amountLow = setup.step;
  // The large step is ten times the setup's step.
  p.amountHigh = setup.step * 10;
  if (setup.centre) {
    p.useCenter = true;
    p.valueCenter = setup.centreValue;
  }
  if (setup.wrap) {
    p.wrapAround = true;
    p.wrapMin = -180;
    p.wrapMax = 180;
  }
  return p;
}

TNumberRow::TNumberRow(TFormFilter& form, const SNumberRowSetup& setup, int32_t left, int32_t top) {
  num_.Load(NumberRowProps(setup));
  label_ = new QLabel(QString::fromUtf8(setup.caption), &form);
  // Offsets from left: caption at 0 (96 wide), edit at 98, unit at 156 and bar at 180. A
  // horizontal bar is 84 × 12 at top + 4; any other orientation gets a 24-pixel dial at top - 2.
  label_->setGeometry(left, top, 96, 20);
  edit_ = new TNumEdit(&form);
  edit_->setGeometry(left + 98, top, 56, 20);
  edit_->SetFormatString(setup.format);
  edit_->SetAssociate(&num_);
  label_->setBuddy(edit_);
  if (setup.unit != nullptr && *setup.unit != 0) {
    unit_ = new QLabel(QString::fromUtf8(setup.unit), &form);
    unit_->setGeometry(left + 156, top, 22, 20);
  }
  if (setup.track) {
    track_ = new TGraphicTrackbar(&form);
    track_->SetOrientation(setup.orientation);
    if (setup.orientation == TGraphicTrackbarOrientation::gtHorizontal) {
      track_->setGeometry(left + 180, top + 4, 84, 12);
    } else {
      track_->setGeometry(left + 180, top - 2, 24, 24);
    }
    track_->SetCenterLine(setup.centre);
    track_->SetFocusControl(edit_);
  }
  // In step before either reports to the form.
  SyncTrack();
  if (track_ != nullptr) {
    TGraphicTrackbar* track = track_;
    track_->OnChange = [&form, track](TGraphicTrackbar*) { form.Changed(track); };
  }
  // The callback captures this, so the row must stay where it was built; copying is deleted, and
  // the destructor clears the callback.
  num_.OnChange = [&form, this](TNumMngr*) { form.Changed(&num_); };
}

// Only unhooks; the widgets are children of the form and go with it.
TNumberRow::~TNumberRow() {
  if (edit_ != nullptr) edit_->SetAssociate(nullptr);
  num_.OnChange = nullptr;
  if (track_ != nullptr) track_->OnChange = nullptr;
}

bool TNumberRow::Sync(const void* sender) {
  // A null sender never matches, even when track_ is null.
  if (sender == nullptr) return false;
  if (sender == &num_) {
    SyncTrack();
    return true;
  }
  if (track_ != nullptr && sender == track_) {
    num_.SetPosition(track_->GetPosition());
    return true;
  }
  return false;
}

void TNumberRow::Load(float value) {
  num_.SetValue(value);
  SyncTrack();
}

void TNumberRow::SyncTrack() {
  if (track_ != nullptr) track_->SetPosition(num_.GetPosition());
}

void TNumberRow::SetEnabled(bool enabled) {
  for (QWidget* w : {static_cast<QWidget*>(label_), static_cast<QWidget*>(edit_), static_cast<QWidget*>(unit_),
                     static_cast<QWidget*>(track_)}) {
    if (w != nullptr) w->setEnabled(enabled);
  }
}

uint32_t CellPixel(const TPickerColorCell* cell) {
  SColorValue value;
  cell->GetColor(value);
  // Alpha is always set to 255, whatever the cell holds.
  return ColorValueToBGRA(value, 255);
}

void SetCellPixel(TPickerColorCell* cell, uint32_t pixel) {
  SColorValue value;
  BGRAToColorValue(pixel, value);
  cell->SetColor(value);
}

void ToolColoursOr(uint32_t& foreground, uint32_t& background, uint32_t fallbackFore, uint32_t fallbackBack) {
  // When the host supplies colours they stand; otherwise both are replaced by the fallbacks.
  if (GetPaperHost().ToolColours(foreground, background)) return;
  foreground = fallbackFore;
  background = fallbackBack;
}

}  // namespace tf
