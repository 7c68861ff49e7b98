// The dialogs of the distortions: polar coordinates, wave and twirl preview in a frame; rotate
// and scale on the canvas only.
#pragma once
#include <memory>

#include "filters/FilterDialogRecords.h"
#include "filters/qt/BlockDialog.h"
#include "filters/qt/NumberRow.h"

class QButtonGroup;
class QCheckBox;
class QPushButton;

namespace tf {

class TGraphicTrackbar;
class TNumEdit;

// The selection is a QButtonGroup whose ids 0 and 1 stand for its two items.
class TFormPolarCoordinates4 : public TBlockDialog<TFormFilterPreview> {
 public:
  explicit TFormPolarCoordinates4(QWidget* parent = nullptr);
  void ReadControls() override;
  void LoadControls() override;
  int32_t ControlChanged(const void* sender) override;
  QButtonGroup* RadM() const { return radM_; }

 protected:
  // Confirming hands the filter key, the current_ block and whether the preview is on to
  // ConfirmBlockDialog; the rotate, wave and twirl dialogs do the same.
  void Confirmed() override { ConfirmBlockDialog(key_, current_, IsPreviewOn()); }

 private:
  QButtonGroup* radM_;
};

class TFormRotate4 : public TBlockDialog<TFormFilter> {
 public:
  explicit TFormRotate4(QWidget* parent = nullptr);
  void ReadControls() override;
  void LoadControls() override;
  int32_t ControlChanged(const void* sender) override;
  TNumberRow& NumA() { return *numA_; }
  QPushButton* ButtonR() const { return buttonR_; }

 protected:
  void Confirmed() override { ConfirmBlockDialog(key_, current_, IsPreviewOn()); }

 private:
  std::unique_ptr<TNumberRow> numA_;
  QPushButton* buttonR_;
};

// Scale keeps its sizes in model_ rather than building current_ directly, confirms through the
// model, and needs a destructor to detach the callbacks its controls hold.
class TFormScale4 : public TBlockDialog<TFormFilter> {
 public:
  explicit TFormScale4(QWidget* parent = nullptr);
  ~TFormScale4() override;
  void ReadControls() override;
  void LoadControls() override;
  int32_t ControlChanged(const void* sender) override;

  // Model() returns a mutable reference, so changes made through it bypass ControlChanged and
  // leave the trackbars unsynced.
  CScaleDialogModel& Model() { return model_; }
  TNumEdit* EditW() const { return editW_; }
  TNumEdit* EditWS() const { return editWS_; }
  TNumEdit* EditHS() const { return editHS_; }
  TGraphicTrackbar* TrackWS() const { return trackWS_; }
  TGraphicTrackbar* TrackHS() const { return trackHS_; }
  QCheckBox* ChkC() const { return chkC_; }
  QCheckBox* ChkH() const { return chkH_; }
  QCheckBox* ChkV() const { return chkV_; }
  QPushButton* ButtonR() const { return buttonR_; }

 protected:
  void Confirmed() override;

 private:
  void SyncTracks();
  // model_ owns the four TNumMngr values that the edits are bound to. Members are destroyed before
  // the Qt base class deletes the child edits, which is why the destructor detaches them from
  // model_ first.
  CScaleDialogModel model_;
  // Raw pointers to controls parented to the form, which Qt deletes along with it.
  TNumEdit* editW_;
  TNumEdit* editWS_;
  TNumEdit* editH_;
  TNumEdit* editHS_;
  TGraphicTrackbar* trackWS_;
  TGraphicTrackbar* trackHS_;
  QCheckBox* chkC_;
  QCheckBox* chkH_;
  QCheckBox* chkV_;
  QPushButton* buttonR_;
};

class TFormWave4 : public TBlockDialog<TFormFilterPreview> {
 public:
  explicit TFormWave4(QWidget* parent = nullptr);
  void ReadControls() override;
  void LoadControls() override;
  int32_t ControlChanged(const void* sender) override;
  // 0 vertical count, 1 vertical strength, 2 horizontal count, 3 horizontal strength, 4 phase.
  TNumberRow& Row(int32_t i) { return *rows_[i]; }

 protected:
  void Confirmed() override { ConfirmBlockDialog(key_, current_, IsPreviewOn()); }

 private:
  // Row(i) indexes rows_ without a check, so i must be 0 to 4.
  std::unique_ptr<TNumberRow> rows_[5];
};

class TFormTwirl4 : public TBlockDialog<TFormFilterPreview> {
 public:
  explicit TFormTwirl4(QWidget* parent = nullptr);
  void ReadControls() override;
  void LoadControls() override;
  int32_t ControlChanged(const void* sender) override;
  TNumberRow& NumA() { return *numA_; }

 protected:
  void Confirmed() override { ConfirmBlockDialog(key_, current_, IsPreviewOn()); }

 private:
  std::unique_ptr<TNumberRow> numA_;
};

// Each runner returns the result of RunBlockDialog for its own dialog type.
bool RunPolarDialog(CFlt4Core& core, const FilterModalRunner& runner, void* block);
bool RunRotateDialog(CFlt4Core& core, const FilterModalRunner& runner, void* block);
bool RunScaleDialog(CFlt4Core& core, const FilterModalRunner& runner, void* block);
bool RunWaveDialog(CFlt4Core& core, const FilterModalRunner& runner, void* block);
bool RunTwirlDialog(CFlt4Core& core, const FilterModalRunner& runner, void* block);

}  // namespace tf
