/*
 * Builds the Qt dialogs for the polar coordinates, rotate, scale, wave and twirl filters. Each
 * constructor places its controls at fixed pixel positions and routes each control's change signal
 * to Changed, with that control or its number manager as sender. LoadControls fills the controls
 * from the remembered block or from fresh defaults and restores the preview switch. ReadControls
 * packs the controls into current_ through a Build helper. ControlChanged mostly returns 2 after a
 * value edit, 1 after a mode, mirror or reset control, and 0 for a sender it does not know; the
 * polar dialog returns 1 for every sender.
 */
#include "filters/qt/DistortDialogs.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include "platform/ResourceText.h"
#include "controls/qt/GraphicTrackbar.h"
#include "controls/qt/NumEdits.h"

namespace tf {

namespace {
constexpr int32_t kRowsTop = 246;  // below the preview frame
// Clockwise dial orientation, given to the rotate angle row and the wave phase row.
constexpr auto kDial = TGraphicTrackbarOrientation::gtClockWise;
}  // namespace

// ---- Polar coordinates

TFormPolarCoordinates4::TFormPolarCoordinates4(QWidget* parent) : TBlockDialog(FilterKey::Polar, parent) {
  auto* group = new QGroupBox(QString::fromUtf8(Tx(TextId::FilterModeGroup)), this);
  group->setGeometry(16, kRowsTop, 312, 64);
  radM_ = new QButtonGroup(this);
  const TextId items[2] = {TextId::FilterPolarToPolarR, TextId::FilterPolarToRectO};
  for (int32_t i = 0; i < 2; ++i) {
    auto* radio = new QRadioButton(QString::fromUtf8(Tx(items[i])), group);
    radio->setGeometry(8, 18 + 22 * i, 290, 20);
    // Ids 0 and 1 are what ReadControls reads back through checkedId and what LoadControls looks
    // up from the remembered direction byte.
    radM_->addButton(radio, i);
  }
  // Checking button 0 here means the exclusive group has a checked id of 0 or 1 even before
  // LoadControls runs.
  radM_->button(0)->setChecked(true);
  connect(radM_, &QButtonGroup::idClicked, this, [this](int) { Changed(radM_); });
  resize(344, kRowsTop + 72);
}

void TFormPolarCoordinates4::ReadControls() { BuildPolarBlock(radM_->checkedId(), AlphaProtect(), current_); }

void TFormPolarCoordinates4::LoadControls() {
  const uint8_t direction = FilterMemory(key_).block[0];
  // button() returns null for an id other than 0 or 1, so a remembered byte of, say, 5 leaves the
  // current selection as it was.
  if (QAbstractButton* b = radM_->button(direction)) b->setChecked(true);
  SetPreviewOn(FilterPreviewMemory(key_));
}

// Every sender, known or not, yields 1; the radio group is the only control this dialog wires to
// Changed.
int32_t TFormPolarCoordinates4::ControlChanged(const void*) { return 1; }

// ---- Rotate

TFormRotate4::TFormRotate4(QWidget* parent) : TBlockDialog(FilterKey::Rotate, parent) {
  SNumberRowSetup angle{Tx(TextId::FilterAngleA), Tx(TextId::FilterUnitDegrees), -999, 999, 1, 0, "%.6g", true};
  // The orientation is set after aggregate initialisation, so the row is built as a clockwise
  // dial.
  angle.orientation = kDial;
  numA_ = std::make_unique<TNumberRow>(*this, angle, 16, 12);
  buttonR_ = new QPushButton(QString::fromUtf8(Tx(TextId::FilterResetR)), this);
  buttonR_->setGeometry(16, 44, 88, 24);
  connect(buttonR_, &QPushButton::clicked, this, [this] { Changed(buttonR_); });
  resize(400, 104);
  PlaceCheckBoxBesideButtons();
}

void TFormRotate4::ReadControls() { BuildRotateBlock(numA_->Value(), AlphaProtect(), current_); }

void TFormRotate4::LoadControls() {
  // The remembered angle is Repeat's; the dialog always starts upright.
  numA_->Load(0);
  SetPreviewOn(FilterPreviewMemory(key_));
}

int32_t TFormRotate4::ControlChanged(const void* sender) {
  // Sync is true when the sender belongs to the angle row; the reset button reloads the number's
  // own default and returns 1, and any other sender gives 0.
  if (numA_->Sync(sender)) return 2;
  if (sender == buttonR_) {
    numA_->Load(numA_->Num().ValueDefault());
    return 1;
  }
  return 0;
}

// ---- Scale

namespace {

// The number manager's OnChange, not the edit, calls Changed, so ControlChanged receives &num as
// sender; the lambda holds references to form and num, which the destructor detaches later.
TNumEdit* ScaleEdit(TFormFilter& form, TNumMngr& num, const char* format, int32_t x, int32_t y) {
  auto* edit = new TNumEdit(&form);
  edit->setGeometry(x, y, 64, 20);
  edit->SetFormatString(format);
  edit->SetAssociate(&num);
  num.OnChange = [&form, &num](TNumMngr*) { form.Changed(&num); };
  return edit;
}

void AddLabel(QWidget* parent, const char* text, int32_t x, int32_t y, int32_t w, QWidget* buddy = nullptr) {
  auto* label = new QLabel(QString::fromUtf8(text), parent);
  label->setGeometry(x, y, w, 20);
  // The buddy makes the label's mnemonic move focus to that edit.
  if (buddy != nullptr) label->setBuddy(buddy);
}

}  // namespace

TFormScale4::TFormScale4(QWidget* parent) : TBlockDialog(FilterKey::Scale, parent, Tx(TextId::FilterScaleCaption)) {
  // 256 x 256 gives the model values before LoadControls reloads it from the real bounds.
  model_.Load(256, 256);
  // Held in a std::string so that its c_str pointer stays valid for both percent labels.
  const std::string percent = TxFormat(TextId::FilterUnitPercent);
  editW_ = ScaleEdit(*this, model_.numW, "%1.0f", 104, 8);
  AddLabel(this, Tx(TextId::FilterWidthW), 16, 8, 86, editW_);
  AddLabel(this, Tx(TextId::FilterUnitPixels), 170, 8, 24);
  editWS_ = ScaleEdit(*this, model_.numWS, "%.6g", 104, 34);
  AddLabel(this, percent.c_str(), 170, 34, 24);
  editH_ = ScaleEdit(*this, model_.numH, "%1.0f", 104, 68);
  AddLabel(this, Tx(TextId::FilterHeightH), 16, 68, 86, editH_);
  AddLabel(this, Tx(TextId::FilterUnitPixels), 170, 68, 24);
  editHS_ = ScaleEdit(*this, model_.numHS, "%.6g", 104, 94);
  AddLabel(this, percent.c_str(), 170, 94, 24);
  trackWS_ = new TGraphicTrackbar(this);
  trackWS_->setGeometry(196, 38, 84, 12);
  trackHS_ = new TGraphicTrackbar(this);
  trackHS_->setGeometry(196, 98, 84, 12);
  // Both trackbars pass themselves as sender, and ControlChanged handles each like its matching
  // percent number.
  for (TGraphicTrackbar* t : {trackWS_, trackHS_}) {
    t->SetCenterLine(true);
    t->OnChange = [this, t](TGraphicTrackbar*) { Changed(t); };
  }
  trackWS_->SetFocusControl(editWS_);
  trackHS_->SetFocusControl(editHS_);
  chkC_ = new QCheckBox(QString::fromUtf8(Tx(TextId::FilterAspectLockC)), this);
  chkC_->setGeometry(16, 124, 200, 20);
  chkH_ = new QCheckBox(QString::fromUtf8(Tx(TextId::FilterMirrorF)), this);
  chkH_->setGeometry(16, 148, 200, 20);
  chkV_ = new QCheckBox(QString::fromUtf8(Tx(TextId::FilterMirrorL)), this);
  chkV_->setGeometry(16, 172, 200, 20);
  for (QCheckBox* c : {chkC_, chkH_, chkV_}) connect(c, &QCheckBox::toggled, this, [this, c](bool) { Changed(c); });
  buttonR_ = new QPushButton(QString::fromUtf8(Tx(TextId::FilterResetR)), this);
  connect(buttonR_, &QPushButton::clicked, this, [this] { Changed(buttonR_); });
  // Resizing first makes width() 400, so the 88-pixel reset button lands at x 296 and ends 16
  // pixels from the right edge.
  resize(400, 200);
  buttonR_->setGeometry(width() - 104, 104, 88, 24);
  PlaceCheckBoxBesideButtons();
}

TFormScale4::~TFormScale4() {
  // The edits, numbers and trackbars hold lambdas that capture this or references into model_;
  // clearing them first stops a late change signal from reaching the form while it is being
  // destroyed.
  for (TNumEdit* e : {editW_, editWS_, editH_, editHS_}) e->SetAssociate(nullptr);
  for (TNumMngr* n : {&model_.numW, &model_.numWS, &model_.numH, &model_.numHS}) n->OnChange = nullptr;
  trackWS_->OnChange = nullptr;
  trackHS_->OnChange = nullptr;
}

void TFormScale4::SyncTracks() {
  trackWS_->SetPosition(model_.numWS.GetPosition());
  trackHS_->SetPosition(model_.numHS.GetPosition());
}

void TFormScale4::ReadControls() {
  model_.lock = chkC_->isChecked();
  model_.mirrorH = chkH_->isChecked();
  model_.mirrorV = chkV_->isChecked();
  model_.Build(AlphaProtect(), current_);
}

void TFormScale4::LoadControls() {
  // Without a core the size falls back to 256 x 256; width is right minus left, so TRect{0, 0,
  // 640, 480} loads 640 x 480.
  const TRect bounds = HasCore() ? Core()->Bounds() : TRect{0, 0, 256, 256};
  model_.Load(bounds.right - bounds.left, bounds.bottom - bounds.top);
  chkC_->setChecked(model_.lock);
  // The mirrors always start off, while the aspect lock comes from the model.
  chkH_->setChecked(false);
  chkV_->setChecked(false);
  SyncTracks();
  SetPreviewOn(FilterPreviewMemory(key_));
}

int32_t TFormScale4::ControlChanged(const void* sender) {
  // The lock is read on every call, so toggling chkC_ alone updates model_.lock and then returns 0
  // through the final branch.
  model_.lock = chkC_->isChecked();
  // w0 and h0 are the reference sizes for the percent fields: with w0 = 640, a percent of 50
  // applies a width of 640 * 50 / 100 = 320.
  const double w0 = model_.W0(), h0 = model_.H0();
  // A trackbar first copies its position into the percent number, so the branch below converts
  // that single value whichever of the two controls moved.
  if (sender == trackWS_) model_.numWS.SetPosition(trackWS_->GetPosition());
  if (sender == trackHS_) model_.numHS.SetPosition(trackHS_->GetPosition());
  if (sender == &model_.numW) {
    model_.ApplyWidth(model_.numW.Value(), editWS_->hasFocus());
  } else if (sender == &model_.numWS || sender == trackWS_) {
    model_.ApplyWidth(static_cast<float>(model_.numWS.Value() * w0 / 100), editWS_->hasFocus());
  } else if (sender == &model_.numH) {
    model_.ApplyHeight(model_.numH.Value(), editHS_->hasFocus());
  } else if (sender == &model_.numHS || sender == trackHS_) {
    model_.ApplyHeight(static_cast<float>(model_.numHS.Value() * h0 / 100), editHS_->hasFocus());
  } else if (sender == chkH_ || sender == chkV_) {
    return 1;
  } else if (sender == buttonR_) {
    // Reset turns the lock back on and both mirrors off before the model resets, then brings the
    // trackbars in line.
    chkC_->setChecked(true);
    chkH_->setChecked(false);
    chkV_->setChecked(false);
    model_.Reset();
    SyncTracks();
    return 1;
  } else {
    return 0;
  }
  // Only the four size branches reach this point, and their new values are shown on the trackbars
  // before 2 is returned.
  SyncTracks();
  return 2;
}

void TFormScale4::Confirmed() { model_.Confirm(IsPreviewOn()); }

// ---- Wave

TFormWave4::TFormWave4(QWidget* parent) : TBlockDialog(FilterKey::Wave, parent) {
  // The five rows share one index order across the constructor, ReadControls, LoadControls and
  // Row(i), so a row added or moved must sit at the same index in all of them.
  const SNumberRowSetup specs[5] = {
      {Tx(TextId::FilterWaveCountN), "", 1, 50, 1, 1},
      {Tx(TextId::FilterWaveStrengthS), "", 0, 100, 1, 10},
      {Tx(TextId::FilterWaveCountU), "", 1, 50, 1, 1},
      {Tx(TextId::FilterWaveStrengthT), "", 0, 100, 1, 10},
      {Tx(TextId::FilterWavePhaseH), Tx(TextId::FilterUnitDegrees), -999, 999, 1, 0, "%1.0f", true, true, 0, kDial},
  };
  // The rows stack 26 pixels apart from kRowsTop, so the phase row sits at 246 + 4 * 26 = 350 and
  // the dialog is 384 high.
  for (int32_t i = 0; i < 5; ++i) rows_[i] = std::make_unique<TNumberRow>(*this, specs[i], 16, kRowsTop + 26 * i);
  resize(344, kRowsTop + 26 * 5 + 8);
}

void TFormWave4::ReadControls() {
  SWaveDialogValues v;
  v.verticalCount = rows_[0]->Value();
  v.verticalStrength = rows_[1]->Value();
  v.horizontalCount = rows_[2]->Value();
  v.horizontalStrength = rows_[3]->Value();
  v.phase = rows_[4]->Value();
  BuildWaveBlock(v, current_);
}

void TFormWave4::LoadControls() {
  const SWaveDialogValues v = LoadWaveDialog();
  const float values[5] = {v.verticalCount, v.verticalStrength, v.horizontalCount, v.horizontalStrength, v.phase};
  for (int32_t i = 0; i < 5; ++i) rows_[i]->Load(values[i]);
  SetPreviewOn(FilterPreviewMemory(key_));
}

int32_t TFormWave4::ControlChanged(const void* sender) {
  // The first row whose Sync claims the sender ends the search with 2.
  for (auto& row : rows_) {
    if (row->Sync(sender)) return 2;
  }
  return 0;
}

// ---- Twirl

TFormTwirl4::TFormTwirl4(QWidget* parent) : TBlockDialog(FilterKey::Twirl, parent) {
  // No orientation is given here, unlike the rotate angle and wave phase rows.
  SNumberRowSetup angle{Tx(TextId::FilterTwirlAngleA), Tx(TextId::FilterUnitDegrees), -999, 999, 1, 50, "%1.0f", false,
                       true, 0};
  numA_ = std::make_unique<TNumberRow>(*this, angle, 16, kRowsTop);
  resize(344, kRowsTop + 34);
}

void TFormTwirl4::ReadControls() { BuildTwirlBlock(numA_->Value(), current_); }

void TFormTwirl4::LoadControls() {
  numA_->Load(LoadTwirlDialog());
  SetPreviewOn(FilterPreviewMemory(key_));
}

int32_t TFormTwirl4::ControlChanged(const void* sender) { return numA_->Sync(sender) ? 2 : 0; }

// Each runner only instantiates its dialog type through RunBlockDialog with the caller's core,
// runner and block.
bool RunPolarDialog(CFlt4Core& core, const FilterModalRunner& runner, void* block) {
  return RunBlockDialog<TFormPolarCoordinates4>(core, runner, block);
}
bool RunRotateDialog(CFlt4Core& core, const FilterModalRunner& runner, void* block) {
  return RunBlockDialog<TFormRotate4>(core, runner, block);
}
bool RunScaleDialog(CFlt4Core& core, const FilterModalRunner& runner, void* block) {
  return RunBlockDialog<TFormScale4>(core, runner, block);
}
bool RunWaveDialog(CFlt4Core& core, const FilterModalRunner& runner, void* block) {
  return RunBlockDialog<TFormWave4>(core, runner, block);
}
bool RunTwirlDialog(CFlt4Core& core, const FilterModalRunner& runner, void* block) {
  return RunBlockDialog<TFormTwirl4>(core, runner, block);
}

}  // namespace tf
