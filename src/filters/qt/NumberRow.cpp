#include "filters/qt/NumberRow.h"

#include <QLabel>

#include "filters/qt/FormFilter.h"
#include "paper/DocumentWindow.h"
#include "raster/ColorValue.h"
#include "ui/ColorCells.h"
#include "ui/GraphicTrackbar.h"
#include "ui/NumEdits.h"

namespace tf {

SNumMngrProps NumberRowProps(const SNumberRowSpec& spec) {
  SNumMngrProps p;
  p.value = p.valueDefault = spec.value;
  p.valueMin = spec.min;
  p.valueMax = spec.max;
  p.amount = p.amountLow = spec.step;
  p.amountHigh = spec.step * 10;
  if (spec.centre) {
    p.useCenter = true;
    p.valueCenter = spec.centreValue;
  }
  if (spec.wrap) {
    p.wrapAround = true;
    p.wrapMin = -180;
    p.wrapMax = 180;
  }
  return p;
}

TNumberRow::TNumberRow(TFormFilter& form, const SNumberRowSpec& spec, int32_t left, int32_t top) {
  num_.Load(NumberRowProps(spec));
  label_ = new QLabel(QString::fromUtf8(spec.caption), &form);
  label_->setGeometry(left, top, 96, 20);
  edit_ = new TNumEdit(&form);
  edit_->setGeometry(left + 98, top, 56, 20);
  edit_->SetFormatString(spec.format);
  edit_->SetAssociate(&num_);
  label_->setBuddy(edit_);
  if (spec.unit != nullptr && *spec.unit != 0) {
    unit_ = new QLabel(QString::fromUtf8(spec.unit), &form);
    unit_->setGeometry(left + 156, top, 22, 20);
  }
  if (spec.track) {
    track_ = new TGraphicTrackbar(&form);
    track_->SetOrientation(spec.orientation);
    if (spec.orientation == TGraphicTrackbarOrientation::gtHorizontal) {
      track_->setGeometry(left + 180, top + 4, 84, 12);
    } else {
      track_->setGeometry(left + 180, top - 2, 24, 24);
    }
    track_->SetCenterLine(spec.centre);
    track_->SetFocusControl(edit_);
  }
  // In step before either reports to the form.
  SyncTrack();
  if (track_ != nullptr) {
    TGraphicTrackbar* track = track_;
    track_->OnChange = [&form, track](TGraphicTrackbar*) { form.Changed(track); };
  }
  num_.OnChange = [&form, this](TNumMngr*) { form.Changed(&num_); };
}

TNumberRow::~TNumberRow() {
  if (edit_ != nullptr) edit_->SetAssociate(nullptr);
  num_.OnChange = nullptr;
  if (track_ != nullptr) track_->OnChange = nullptr;
}

bool TNumberRow::Sync(const void* sender) {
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
  return ColorValueToBGRA(value, 255);
}

void SetCellPixel(TPickerColorCell* cell, uint32_t pixel) {
  SColorValue value;
  BGRAToColorValue(pixel, value);
  cell->SetColor(value);
}

void ToolColoursOr(uint32_t& foreground, uint32_t& background, uint32_t fallbackFore, uint32_t fallbackBack) {
  if (GetPaperHost().ToolColours(foreground, background)) return;
  foreground = fallbackFore;
  background = fallbackBack;
}

}  // namespace tf
