// The dialogs of the clouds/rock pattern and the plasma (canvas preview only), and of the custom
// 5 x 5 kernel (frame preview).
#pragma once
#include <memory>

#include "filters/FilterDialogRecords.h"
#include "filters/qt/BlockDialog.h"
#include "filters/qt/NumberRow.h"

class QCheckBox;
class QComboBox;
class QPushButton;
class QRadioButton;

namespace tf {

class TNumEdit;
class TPickerColorCell;

// Unlike TFormPlasma4 it declares its own destructor, a SetToolColours helper, UpdateSizeEnabled
// and the flag rockShown_, which starts false.
class TFormClouds4 : public TBlockDialog<TFormFilter> {
 public:
  explicit TFormClouds4(QWidget* parent = nullptr);
  ~TFormClouds4() override;
  void ReadControls() override;
  void LoadControls() override;
  int32_t ControlChanged(const void* sender) override;
  void UpdateSizeEnabled();

  QRadioButton* RadC() const { return radC_; }
  QRadioButton* RadR() const { return radR_; }
  // The row accessors dereference their unique_ptr without a check, so they are valid only once
  // the rows exist.
  TNumberRow& NumC() { return *numC_; }
  TNumberRow& NumS() { return *numS_; }
  TNumberRow& NumW() { return *numW_; }
  TNumberRow& NumH() { return *numH_; }
  QCheckBox* CheckA() const { return checkA_; }
  TPickerColorCell* Cell1() const { return cell1_; }
  TPickerColorCell* Cell2() const { return cell2_; }
  QPushButton* ButtonD() const { return buttonD_; }
  QPushButton* ButtonR() const { return buttonR_; }
  // Seed() reports seed_, which is 0 until the dialog's code sets it.
  uint32_t Seed() const { return seed_; }
  SCloudsDialogValues Values() const;

 protected:
  void Confirmed() override;

 private:
  void SetToolColours();
  QRadioButton* radC_;
  QRadioButton* radR_;
  std::unique_ptr<TNumberRow> numC_, numS_, numW_, numH_;
  QCheckBox* checkA_;
  TPickerColorCell* cell1_;
  TPickerColorCell* cell2_;
  QPushButton* buttonD_;
  QPushButton* buttonR_;
  uint32_t seed_ = 0;
  bool rockShown_ = false;
};

class TFormPlasma4 : public TBlockDialog<TFormFilter> {
 public:
  explicit TFormPlasma4(QWidget* parent = nullptr);
  void ReadControls() override;
  void LoadControls() override;
  int32_t ControlChanged(const void* sender) override;

  QRadioButton* RadC() const { return radC_; }
  QRadioButton* RadG() const { return radG_; }
  TNumberRow& NumC() { return *numC_; }
  TNumberRow& NumO() { return *numO_; }
  QComboBox* CmbM() const { return cmbM_; }
  QPushButton* BtnR() const { return btnR_; }
  uint32_t Seed() const { return seed_; }
  SPlasmaDialogValues Values() const;

 protected:
  void Confirmed() override;

 private:
  QRadioButton* radC_;
  QRadioButton* radG_;
  std::unique_ptr<TNumberRow> numC_, numO_;
  QComboBox* cmbM_;
  QPushButton* btnR_;
  uint32_t seed_ = 0;
};

// The custom kernel's dialog: a 50-byte block whose data is the dialog's own kernel record.
class TFormCustom4 : public TFormFilterPreview {
 public:
  explicit TFormCustom4(QWidget* parent = nullptr);
  ~TFormCustom4() override;
  // These return addresses of the members current_ and applied_, so the pointers are usable only
  // while the dialog lives; the size is kBlock50 for both.
  const void* GetParams() const override { return &current_; }
  const void* GetAppliedParams() const override { return &applied_; }
  int32_t GetParamSize() const override { return kBlock50; }
  void SetAppliedParams(const void* block) override;
  void ReadControls() override;
  void LoadControls() override;
  int32_t ControlChanged(const void* sender) override;
  // The box, or any of the 27 integers of the two records.
  bool NeedsUpdate() const override;

  // Weight(i) indexes weights_ with no range check, so i must be 0 to 24 and that slot must
  // already hold a manager.
  TNumMngr& Weight(int32_t i) { return *weights_[i]; }
  TNumMngr& NumS() { return numS_; }
  TNumMngr& NumO() { return numO_; }
  // Kernel() exposes the 27 integers of kernel_; 27 int32 values take 108 bytes, the kernel record
  // size named at RunCustomDialog.
  const int32_t* Kernel() const { return kernel_; }

 protected:
  void Confirmed() override;

 private:
  TNumEdit* AddEdit(TNumMngr& num, int32_t x, int32_t y, int32_t width);
  std::unique_ptr<TNumMngr> weights_[25];
  // edits_ has 27 slots, the same count as kernel_, and every slot starts null.
  TNumEdit* edits_[27]{};
  TNumMngr numS_, numO_;
  // kernel_ and appliedKernel_ both start all zero.
  int32_t kernel_[27]{};
  int32_t appliedKernel_[27]{};
  uint8_t currentData_[kKernel5x5Bytes]{};
  uint8_t appliedData_[kKernel5x5Bytes]{};
  // current_ and applied_ start zero-initialised, and their addresses are what the two params
  // getters return.
  SFilterParam50 current_{};
  SFilterParam50 applied_{};
};

// Each runner returns a bool and takes the caller's block as an untyped pointer, so the caller
// must pass a block of the size that dialog expects.
bool RunCloudsRockDialog(CFlt4Core& core, const FilterModalRunner& runner, void* block);
bool RunPlasmaDialog(CFlt4Core& core, const FilterModalRunner& runner, void* block);
// On OK the caller's 50-byte block takes the dialog's header and its data (the caller's kernel
// record, 108 bytes) the dialog's kernel.
bool RunCustomDialog(CFlt4Core& core, const FilterModalRunner& runner, void* block);

}  // namespace tf
