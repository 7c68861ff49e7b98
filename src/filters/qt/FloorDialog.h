// TFormFloor4: the floor filter's dialog (numbers of the view, fog and the two textures, each
// from the layer or from a picture file), previewed in its frame.
#pragma once
#include <memory>

#include "filters/FilterBlocks.h"
#include "filters/FloorDialogValues.h"
#include "filters/qt/AdjustDialogs.h"
#include "filters/qt/FormFilter.h"
#include "raster/FlatImage.h"

class QCheckBox;
class QPushButton;
class QRadioButton;

namespace tf {

class TPickerColorCell;

class TFormFloor4 : public TFormFilterPreview {
  Q_OBJECT
 public:
  explicit TFormFloor4(QWidget* parent = nullptr);
  ~TFormFloor4() override;

  const void* GetParams() const override { return &current_; }
  const void* GetAppliedParams() const override { return &applied_; }
  int32_t GetParamSize() const override { return kBlockFloor; }
  void SetAppliedParams(const void* block) override;
  bool NeedsUpdate() const override { return true; }
  void ReadControls() override;
  void LoadControls() override;
  int32_t ControlChanged(const void* sender) override;

  enum Number { kX, kY, kZ, kH, kP, kS, kE, kD, kO, kNumbers };
  TNumMngr& Num(int32_t i) { return *numbers_[i].num; }
  QCheckBox* ChkL() const { return chkL_; }
  QCheckBox* ChkI() const { return chkI_; }
  QCheckBox* ChkR() const { return chkR_; }
  QCheckBox* ChkF() const { return chkF_; }
  QRadioButton* RadC() const { return radC_; }
  QRadioButton* RadT() const { return radT_; }
  TPickerColorCell* Cell() const { return cell_; }
  QPushButton* Btn(int32_t i) const { return buttons_[i - 1]; }  // 1..4
  bool FromFile(int32_t index) const { return fromFile_[index]; }
  const SFltFloor& Current() const { return current_; }

  // Reads a picture file for a texture (0 ceiling, 1 floor); the warning and false when it
  // cannot be read.
  bool BrowseTexture(int32_t index);
  // The texture from the layer over the whole canvas area.
  bool ReleaseTexture(int32_t index);

 protected:
  void Confirmed() override;

 private:
  void UpdateEnabling();

  SAdjustNumber numbers_[kNumbers];
  QCheckBox* chkL_;
  QCheckBox* chkI_;
  QCheckBox* chkR_;
  QCheckBox* chkF_;
  QRadioButton* radC_;
  QRadioButton* radT_;
  TPickerColorCell* cell_;
  QPushButton* buttons_[4];
  bool fromFile_[2] = {false, false};
  TMTC textures_[4];  // current ceiling, floor; applied ceiling, floor
  SFltFloor current_{};
  SFltFloor applied_{};
};

bool RunFloorDialog(CFlt4Core& core, const FilterModalRunner& runner, void* block);

}  // namespace tf
