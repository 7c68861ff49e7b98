/*
 * Builds the clouds/rock, plasma and custom 5×5 kernel filter dialogs, and the functions that run
 * them. Each constructor lays out its controls and routes every change to Changed with the control
 * itself as sender. The host then calls LoadControls to fill the controls from the filter's stored
 * values, and ControlChanged to sort each sender (0 when the sender is not the dialog's, otherwise
 * 1 or 2). ReadControls encodes the controls into current_, and Confirmed stores the values back.
 * The custom dialog keeps its 27 kernel integers in a separate buffer that the block's data
 * pointer refers to.
 */
#include "filters/qt/CloudDialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include "document/BlendMode.h"
#include "filters/Convolve.h"
#include "filters/PointEffects.h"
#include "platform/ByteOrder.h"
#include "paper/DocumentWindow.h"
#include "platform/Clock.h"
#include "platform/ResourceText.h"
#include "controls/ColorValue.h"
#include "controls/qt/ColorCells.h"
#include "filters/qt/PreviewFrame.h"
#include "controls/qt/NumEdits.h"

namespace tf {

namespace {

// Height is fixed at 20. The label is returned so callers can attach a buddy to it.
QLabel* Caption(QWidget* parent, TextId text, int32_t x, int32_t y, int32_t w) {
  auto* label = new QLabel(QString::fromUtf8(Tx(text)), parent);
  label->setGeometry(x, y, w, 20);
  return label;
}

}  // namespace

// ---- Clouds/rock

TFormClouds4::TFormClouds4(QWidget* parent) : TBlockDialog(FilterKey::CloudsRock, parent) {
  // Every signal passes its own control to Changed, so ControlChanged can tell senders apart by
  // pointer alone.
  Caption(this, TextId::FilterKindLabel, 16, 8, 60);
  radC_ = new QRadioButton(QString::fromUtf8(Tx(TextId::FilterCloudsC)), this);
  radC_->setGeometry(80, 8, 100, 20);
  radC_->setChecked(true);
  radR_ = new QRadioButton(QString::fromUtf8(Tx(TextId::FilterRockO)), this);
  radR_->setGeometry(184, 8, 100, 20);
  connect(radC_, &QRadioButton::clicked, this, [this] { Changed(radC_); });
  connect(radR_, &QRadioButton::clicked, this, [this] { Changed(radR_); });
  numC_ = std::make_unique<TNumberRow>(
      *this, SNumberRowSetup{Tx(TextId::FilterContrastN), "", 1, 1000, 1, 100, "%1.0f", false, true, 100}, 16, 34);
  numS_ = std::make_unique<TNumberRow>(*this, SNumberRowSetup{Tx(TextId::FilterSoftnessS), "", 1, 100, 1, 50}, 16, 60);
  checkA_ = new QCheckBox(QString::fromUtf8(Tx(TextId::FilterWrapAroundW)), this);
  checkA_->setGeometry(16, 86, 220, 20);
  connect(checkA_, &QCheckBox::toggled, this, [this](bool) { Changed(checkA_); });
  numW_ = std::make_unique<TNumberRow>(
      *this, SNumberRowSetup{Tx(TextId::FilterWidthI), Tx(TextId::FilterUnitPixels), 20, 256, 1, 256}, 32, 110);
  numH_ = std::make_unique<TNumberRow>(
      *this, SNumberRowSetup{Tx(TextId::FilterHeightH), Tx(TextId::FilterUnitPixels), 20, 256, 1, 256}, 32, 136);
  Caption(this, TextId::FilterColour1, 16, 166, 30);
  cell1_ = new TPickerColorCell(this);
  cell1_->setGeometry(48, 166, 28, 20);
  Caption(this, TextId::FilterColour2, 96, 166, 30);
  cell2_ = new TPickerColorCell(this);
  cell2_->setGeometry(128, 166, 28, 20);
  // These callbacks capture this, which is why the destructor clears them.
  for (TPickerColorCell* cell : {cell1_, cell2_}) cell->SetOnChange([this, cell](TCustomColorCell&) { Changed(cell); });
  buttonD_ = new QPushButton(QString::fromUtf8(Tx(TextId::FilterDefaultsD)), this);
  buttonD_->setGeometry(16, 196, 88, 24);
  buttonR_ = new QPushButton(QString::fromUtf8(Tx(TextId::FilterRecreateR)), this);
  buttonR_->setGeometry(112, 196, 88, 24);
  connect(buttonD_, &QPushButton::clicked, this, [this] { Changed(buttonD_); });
  connect(buttonR_, &QPushButton::clicked, this, [this] { Changed(buttonR_); });
  resize(400, 232);
  PlaceCheckBoxBesideButtons();
}

// Clears the colour cells' callbacks so a change arriving during teardown cannot call into a form
// that is being destroyed.
TFormClouds4::~TFormClouds4() {
  cell1_->SetOnChange(nullptr);
  cell2_->SetOnChange(nullptr);
}

void TFormClouds4::UpdateSizeEnabled() {
  // Width and height are only editable while wrap-around is checked.
  numW_->SetEnabled(checkA_->isChecked());
  numH_->SetEnabled(checkA_->isChecked());
}

// seed_ does not come from a control. It is set by LoadControls or by the recreate button.
SCloudsDialogValues TFormClouds4::Values() const {
  SCloudsDialogValues v;
  v.colour1 = CellPixel(cell1_);
  v.colour2 = CellPixel(cell2_);
  v.rock = radR_->isChecked();
  v.contrast = numC_->Value();
  v.softness = numS_->Value();
  v.width = numW_->Value();
  v.height = numH_->Value();
  v.wrap = checkA_->isChecked();
  v.seed = seed_;
  return v;
}

void TFormClouds4::ReadControls() {
  const CLayerData* layer = HasCore() ? Core()->Layer() : nullptr;
  // Without a core or layer the block is built for a 0×0 size.
  const int32_t w = layer != nullptr ? layer->StoreWidth() : 0, h = layer != nullptr ? layer->StoreHeight() : 0;
  BuildCloudsBlock(Values(), w, h, current_);
}

void TFormClouds4::SetToolColours() {
  const uint8_t* m = FilterMemory(key_).block;
  uint32_t fore = 0, back = 0;
  // The words at bytes 4 and 0 of the filter's stored block go to ToolColoursOr in that order.
  ToolColoursOr(fore, back, LoadLE<uint32_t>(m + 4), LoadLE<uint32_t>(m + 0));
  // Alpha is forced to opaque, e.g. 0x00336699 becomes 0xFF336699.
  SetCellPixel(cell1_, fore | 0xFF000000u);
  SetCellPixel(cell2_, back | 0xFF000000u);
}

void TFormClouds4::LoadControls() {
  const SCloudsDialogValues v = LoadCloudsDialog(0, 0);
  seed_ = v.seed;
  // Records which kind is shown, so ControlChanged can tell a real kind switch from a repeated
  // click.
  rockShown_ = v.rock;
  (v.rock ? radR_ : radC_)->setChecked(true);
  numC_->Load(v.contrast);
  numS_->Load(v.softness);
  const CLayerData* layer = HasCore() ? Core()->Layer() : nullptr;
  const float w = layer != nullptr ? static_cast<float>(layer->StoreWidth()) : 256;
  const float h = layer != nullptr ? static_cast<float>(layer->StoreHeight()) : 256;
  // The upper bound is the layer's stored size but never below 20. A 12‑pixel‑wide layer gives a
  // range of 20..20, and no layer gives 20..256.
  numW_->Num().SetRange(nullptr, v.width, 20, std::max(20.0f, w));
  numH_->Num().SetRange(nullptr, v.height, 20, std::max(20.0f, h));
  // The range was changed on the number directly, so the sliders are resynchronised with it.
  numW_->SyncTrack();
  numH_->SyncTrack();
  checkA_->setChecked(v.wrap);
  UpdateSizeEnabled();
  // Softness applies only to rock.
  numS_->SetEnabled(v.rock);
  SetToolColours();
  SetPreviewOn(v.preview);
}

int32_t TFormClouds4::ControlChanged(const void* sender) {
  if (sender == radC_ || sender == radR_) {
    const bool rock = radR_->isChecked();
    // Clicking the radio button that is already checked skips the contrast swap and only refreshes
    // the softness state.
    if (rock != rockShown_) {
      // The contrast of the kind left is kept at once, even if the dialog is cancelled.
      SwitchCloudsKind(rockShown_, numC_->Value());
      numC_->Load(CloudsKindContrast(rock));
      rockShown_ = rock;
    }
    numS_->SetEnabled(rock);
    return 1;
  }
  for (TNumberRow* row : {numC_.get(), numS_.get(), numW_.get(), numH_.get()}) {
    // Sync returns true when the sender belonged to that row, and the first match ends the search.
    if (row->Sync(sender)) return 2;
  }
  if (sender == checkA_) {
    UpdateSizeEnabled();
    return 1;
  }
  if (sender == buttonR_) {
    // A new seed from the clock makes the next block produce a different pattern.
    seed_ = timeGetTime();
    return 1;
  }
  // Resets colours, numbers and wrap-around, but leaves the kind and the seed as they are.
  if (sender == buttonD_) {
    SetToolColours();
    numC_->Load(100);
    numS_->Load(50);
    numW_->Load(256);
    numH_->Load(256);
    checkA_->setChecked(true);
    UpdateSizeEnabled();
    return 1;
  }
  // The colour cells need no syncing because Values reads them directly.
  if (sender == cell1_ || sender == cell2_) return 1;
  return 0;
}

// The preview state is passed separately because SCloudsDialogValues is filled without it.
void TFormClouds4::Confirmed() { ConfirmCloudsDialog(Values(), IsPreviewOn()); }

// ---- Plasma

TFormPlasma4::TFormPlasma4(QWidget* parent) : TBlockDialog(FilterKey::Plasma, parent) {
  Caption(this, TextId::FilterKindLabel, 16, 8, 60);
  radC_ = new QRadioButton(QString::fromUtf8(Tx(TextId::FilterColourC)), this);
  radC_->setGeometry(80, 8, 100, 20);
  radC_->setChecked(true);
  radG_ = new QRadioButton(QString::fromUtf8(Tx(TextId::FilterMonochromeG)), this);
  radG_->setGeometry(184, 8, 100, 20);
  connect(radC_, &QRadioButton::clicked, this, [this] { Changed(radC_); });
  connect(radG_, &QRadioButton::clicked, this, [this] { Changed(radG_); });
  numC_ = std::make_unique<TNumberRow>(
      *this, SNumberRowSetup{Tx(TextId::FilterContrastN), "", 1, 1000, 1, 100, "%1.0f", false, true, 100}, 16, 34);
  QLabel* mode = Caption(this, TextId::FilterBlendModeM, 16, 60, 96);
  cmbM_ = new QComboBox(this);
  cmbM_->setGeometry(114, 60, 160, 22);
  // Adds 22 blend modes, indices 0..21, so the combo index is the mode number.
  for (uint32_t i = 0; i <= 21; ++i) cmbM_->addItem(QString::fromStdString(BlendModeName(i)));
  mode->setBuddy(cmbM_);
  // activated fires only on user choice, so setCurrentIndex in LoadControls does not report a
  // change.
  connect(cmbM_, &QComboBox::activated, this, [this](int) { Changed(cmbM_); });
  const std::string percent = TxFormat(TextId::FilterUnitPercent);
  numO_ = std::make_unique<TNumberRow>(
      *this, SNumberRowSetup{Tx(TextId::FilterOpacityO), percent.c_str(), 1, 100, 1, 100}, 16, 90);
  btnR_ = new QPushButton(QString::fromUtf8(Tx(TextId::FilterRecreateR)), this);
  btnR_->setGeometry(16, 120, 88, 24);
  connect(btnR_, &QPushButton::clicked, this, [this] { Changed(btnR_); });
  resize(400, 156);
  PlaceCheckBoxBesideButtons();
}

SPlasmaDialogValues TFormPlasma4::Values() const {
  SPlasmaDialogValues v;
  v.monochrome = radG_->isChecked();
  v.contrast = numC_->Value();
  // currentIndex is -1 when nothing is selected, and that is clamped to mode 0.
  v.mode = std::max(0, cmbM_->currentIndex());
  v.opacity = numO_->Value();
  v.seed = seed_;
  v.preview = IsPreviewOn();
  return v;
}

void TFormPlasma4::ReadControls() { BuildPlasmaBlock(Values(), current_); }

void TFormPlasma4::LoadControls() {
  const SPlasmaDialogValues v = LoadPlasmaDialog();
  seed_ = v.seed;
  (v.monochrome ? radG_ : radC_)->setChecked(true);
  numC_->Load(v.contrast);
  cmbM_->setCurrentIndex(v.mode);
  numO_->Load(v.opacity);
  SetPreviewOn(v.preview);
}

int32_t TFormPlasma4::ControlChanged(const void* sender) {
  if (sender == radC_ || sender == radG_) return 1;
  // Short‑circuited: once one row has synced, the rest are not checked.
  if (numC_->Sync(sender) || numO_->Sync(sender) || sender == cmbM_) return 2;
  if (sender == btnR_) {
    seed_ = timeGetTime();
    return 1;
  }
  return 0;
}

void TFormPlasma4::Confirmed() { ConfirmPlasmaDialog(Values()); }

// ---- Custom kernel

TFormCustom4::TFormCustom4(QWidget* parent) : TFormFilterPreview(parent) {
  setWindowTitle(QString::fromUtf8(FilterRow(FilterKey::Custom).name));
  // All 27 values are filled, but only the first 25 serve as the weights' defaults.
  int32_t builtIn[27];
  BuiltInKernel5x5(builtIn);
  const int32_t top = 246, left = 16;
  QWidget* previous = Preview();
  for (int32_t i = 0; i < 25; ++i) {
    weights_[i] = std::make_unique<TNumMngr>();
    SNumMngrProps p;
    p.valueMin = -999;
    p.valueMax = 999;
    p.value = p.valueDefault = static_cast<float>(builtIn[i]);
    weights_[i]->Load(p);
    // Weight i is placed at column i % 5, row i / 5. For example, i = 7 goes to x = 16 + 84 = 100,
    // y = 246 + 28 = 274.
    edits_[i] = AddEdit(*weights_[i], left + 42 * (i % 5), top + 28 * (i / 5), 40);
    edits_[i]->setMaxLength(5);
    // Tab order runs from the preview through the grid row by row.
    setTabOrder(previous, edits_[i]);
    previous = edits_[i];
  }
  SNumMngrProps s;
  s.valueMin = 1;
  s.valueMax = 9999;
  s.value = s.valueDefault = 1;
  numS_.Load(s);
  SNumMngrProps o;
  o.valueMin = -9999;
  o.valueMax = 9999;
  numO_.Load(o);
  // Divisor range is 1..9999 with default 1, and offset range is -9999..9999.
  edits_[25] = AddEdit(numS_, 270, top + 28, 56);
  edits_[26] = AddEdit(numO_, 270, top + 56, 56);
  edits_[25]->setMaxLength(6);
  edits_[26]->setMaxLength(6);
  auto* labelS = Caption(this, TextId::FilterDivisorS, 232, top + 28, 36);
  labelS->setBuddy(edits_[25]);
  auto* labelO = Caption(this, TextId::FilterOffsetO, 232, top + 56, 36);
  labelO->setBuddy(edits_[26]);
  current_.data = currentData_;
  applied_.data = appliedData_;
  InitFilterBlock50(current_, 1, kKernel5x5Bytes);
  InitFilterBlock50(applied_, 1, kKernel5x5Bytes);
  // Set again after InitFilterBlock50, so each block points to its own buffer whatever the init
  // stored in it.
  current_.data = currentData_;
  applied_.data = appliedData_;
  resize(344, top + 28 * 5);
}

TFormCustom4::~TFormCustom4() {
  // Edits are detached from their managers before the managers and callbacks go. The edits are
  // child widgets that outlive this body.
  for (int32_t i = 26; i >= 0; --i) {
    if (edits_[i] != nullptr) edits_[i]->SetAssociate(nullptr);
  }
  for (int32_t i = 24; i >= 0; --i) {
    weights_[i]->OnChange = nullptr;
    weights_[i].reset();
  }
  numS_.OnChange = nullptr;
  numO_.OnChange = nullptr;
}

TNumEdit* TFormCustom4::AddEdit(TNumMngr& num, int32_t x, int32_t y, int32_t width) {
  auto* edit = new TNumEdit(this);
  edit->setGeometry(x, y, width, 20);
  edit->SetFormatString("%1.0f");
  edit->SetAssociate(&num);
  // The manager, not the edit, is the sender, and that is the pointer ControlChanged compares
  // against.
  num.OnChange = [this, &num](TNumMngr*) { Changed(&num); };
  return edit;
}

void TFormCustom4::SetAppliedParams(const void* block) {
  const auto* b = static_cast<const SFilterParam50*>(block);
  std::memcpy(applied_.bytes, b->bytes, sizeof applied_.bytes);
  // With a null data pointer, the previously applied kernel bytes are kept.
  if (b->data != nullptr) std::memcpy(appliedData_, b->data, kKernel5x5Bytes);
  applied_.data = appliedData_;
  // Decodes the 27 little‑endian integers so NeedsUpdate can compare them with kernel_.
  for (int32_t i = 0; i < 27; ++i) appliedKernel_[i] = LoadLE<int32_t>(appliedData_ + 4 * i);
}

void TFormCustom4::ReadControls() {
  InitKernel5x5(kernel_);
  // Rounds half away from zero: 2.5 gives 3, and -2.5 gives -3.
  for (int32_t i = 0; i < 25; ++i) kernel_[i] = RoundHalfAway(weights_[i]->Value());
  kernel_[25] = RoundHalfAway(numS_.Value());
  kernel_[26] = RoundHalfAway(numO_.Value());
  // Writes 27 little‑endian integers (108 bytes): 25 weights, then divisor, then offset.
  for (int32_t i = 0; i < 27; ++i) StoreLE<int32_t>(currentData_ + 4 * i, kernel_[i]);
}

void TFormCustom4::LoadControls() {
  int32_t k[27];
  LoadCustomDialog(k);
  for (int32_t i = 0; i < 25; ++i) weights_[i]->SetValue(static_cast<float>(k[i]));
  numS_.SetValue(static_cast<float>(k[25]));
  numO_.SetValue(static_cast<float>(k[26]));
  SetPreviewOn(FilterPreviewMemory(FilterKey::Custom));
}

int32_t TFormCustom4::ControlChanged(const void* sender) {
  for (const auto& w : weights_) {
    // Any weight, the divisor or the offset returns 2.
    if (sender == w.get()) return 2;
  }
  return sender == &numS_ || sender == &numO_ ? 2 : 0;
}

bool TFormCustom4::NeedsUpdate() const {
  if (IsPreviewOn() != PreviewSeen()) return true;
  // Compares the kernel from the last ReadControls with the applied one, not the raw block bytes.
  return std::memcmp(kernel_, appliedKernel_, sizeof kernel_) != 0;
}

void TFormCustom4::Confirmed() { ConfirmCustomDialog(kernel_, IsPreviewOn()); }

bool RunCloudsRockDialog(CFlt4Core& core, const FilterModalRunner& runner, void* block) {
  return RunBlockDialog<TFormClouds4>(core, runner, block);
}

bool RunPlasmaDialog(CFlt4Core& core, const FilterModalRunner& runner, void* block) {
  return RunBlockDialog<TFormPlasma4>(core, runner, block);
}

bool RunCustomDialog(CFlt4Core& core, const FilterModalRunner& runner, void* block) {
  auto dialog = std::make_unique<TFormCustom4>(FilterDialogParent(core));
  // The dialog gets no block here. The kernel is copied into the caller's block below, once the
  // dialog has been confirmed.
  if (!RunFormFilter(*dialog, core, runner, nullptr)) return false;
  auto& out = *static_cast<SFilterParam50*>(block);
  const auto& in = *static_cast<const SFilterParam50*>(dialog->GetParams());
  uint8_t* data = out.data;
  // The caller's block must bring its own data buffer. Without one the result is false, even after
  // confirmation.
  if (data == nullptr) return false;
  std::memcpy(out.bytes, in.bytes, sizeof out.bytes);
  std::memcpy(data, in.data, kKernel5x5Bytes);
  // The caller keeps its own buffer pointer rather than the dialog's.
  out.data = data;
  return true;
}

}  // namespace tf
