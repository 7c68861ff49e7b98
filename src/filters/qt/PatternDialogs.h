// The tiles and zoom blur dialogs, and the zoom blur's centre pad TTrackArea.
#pragma once
#include <functional>
#include <memory>

#include "filters/FilterDialogRecords.h"
#include "filters/qt/BlockDialog.h"
#include "filters/qt/NumberRow.h"
#include "controls/qt/GraphicControl.h"

// Only forward declarations: the header holds these widgets by pointer, so it never needs their
// full definitions.
class QCheckBox;
class QLabel;
class QRadioButton;

namespace tf {

class TPickerColorCell;

// A square pad with a 3 x 3 grid and a knob at two positions 0..1; a press or a drag moves the
// knob under the pointer (clamped) and fires OnChange.
class TTrackArea : public GraphicControl {
  Q_OBJECT
 public:
  explicit TTrackArea(QWidget* parent = nullptr);
  float HorzPos() const { return horzPos_; }
  float VertPos() const { return vertPos_; }
  // Stores both and fires OnChange when either differs.
  void SetPos(float horizontal, float vertical);
  void PointToPos(int32_t x, int32_t y, float& horizontal, float& vertical) const;
  // Stores the pointer without taking ownership of it; nullptr clears it.
  void SetFocusControl(QWidget* control) { focusControl_ = control; }
  bool Dragging() const { return dragging_; }

  // Starts empty; the owner assigns it to hear of position changes.
  std::function<void(TTrackArea* sender)> OnChange;

 protected:
  void RenderGraphic() override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void TakePoint(int32_t x, int32_t y);
  // Both positions start at the pad's centre, 0.5 of the 0..1 range each way.
  float horzPos_ = 0.5f;
  float vertPos_ = 0.5f;
  bool dragging_ = false;
  QWidget* focusControl_ = nullptr;
};

class TFormTiles4 : public TBlockDialog<TFormFilterPreview> {
 public:
  explicit TFormTiles4(QWidget* parent = nullptr);
  ~TFormTiles4() override;
  void ReadControls() override;
  void LoadControls() override;
  int32_t ControlChanged(const void* sender) override;

  // The three getters read the block's current values through TilesBlockColour with index 0, 1 or
  // 2, not the picker cells, while the setters below write the cells instead.
  uint32_t GetColor1() const { return TilesBlockColour(current_, 0); }
  uint32_t GetColor2() const { return TilesBlockColour(current_, 1); }
  uint32_t GetColor3() const { return TilesBlockColour(current_, 2); }
  void SetColor1(uint32_t pixel) { SetCellColour(0, pixel); }
  void SetColor2(uint32_t pixel) { SetCellColour(1, pixel); }
  void SetColor3(uint32_t pixel) { SetCellColour(2, pixel); }
  void UpdateColor3Enabled();

  QRadioButton* RadS() const { return radS_; }
  QRadioButton* RadT() const { return radT_; }
  QCheckBox* Chk3() const { return chk3_; }
  TNumberRow& NumW() { return *numW_; }
  // NumO and Cell index three-element arrays without a check, so i must be 0, 1 or 2.
  TNumberRow& NumO(int32_t i) { return *numO_[i]; }
  TPickerColorCell* Cell(int32_t i) const { return cells_[i]; }

 protected:
  void Confirmed() override;

 private:
  void SetCellColour(int32_t i, uint32_t pixel);
  uint32_t CellColour(int32_t i) const;
  QRadioButton* radS_;
  QRadioButton* radT_;
  QCheckBox* chk3_;
  // Owned here and released with the dialog. numO_ holds three rows, indexed like cells_.
  std::unique_ptr<TNumberRow> numW_;
  std::unique_ptr<TNumberRow> numO_[3];
  // Value-initialised, so all three slots start null.
  TPickerColorCell* cells_[3]{};
  QLabel* cellLabels_[3]{};
};

class TFormRadialBlur4 : public TBlockDialog<TFormFilterPreview> {
 public:
  explicit TFormRadialBlur4(QWidget* parent = nullptr);
  ~TFormRadialBlur4() override;
  void ReadControls() override;
  void LoadControls() override;
  int32_t ControlChanged(const void* sender) override;

  TNumberRow& NumA() { return *numA_; }
  TNumberRow& NumL() { return *numL_; }
  TNumberRow& NumT() { return *numT_; }
  TTrackArea* Pad() const { return pad_; }

 protected:
  void Confirmed() override;

 private:
  // Owned here and released with the dialog. NumA, NumL and NumT dereference them without a null
  // check.
  std::unique_ptr<TNumberRow> numA_;
  std::unique_ptr<TNumberRow> numL_;
  std::unique_ptr<TNumberRow> numT_;
  TTrackArea* pad_;
  SZoomBlurDialogValues opened_;
  uint8_t alphaProtect_ = 0;
};

// Each takes the filter core, a runner for the modal dialog and an untyped block pointer, and
// reports its outcome as a bool.
bool RunTilesDialog(CFlt4Core& core, const FilterModalRunner& runner, void* block);
bool RunRadialBlurDialog(CFlt4Core& core, const FilterModalRunner& runner, void* block);

}  // namespace tf
