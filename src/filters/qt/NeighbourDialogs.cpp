/*
 * Builds the parameter dialog shared by the neighbourhood filters. The constructor picks one to
 * four number rows by filter key, each a value model, edit and track bar set up from NumberForm;
 * noise and diffuse also get a check box and a recreate button, and diffuse alone gets a group of
 * three mode radios. Every control reports through Changed to ControlChanged, which keeps each
 * model and its bar in step. LoadControls fills the controls from the remembered dialog values.
 * ReadControls packs the controls, the seed and the layer's alpha protection into current_, and
 * Confirmed stores that block together with the preview state.
 */
#include "filters/qt/NeighbourDialogs.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <algorithm>
#include <cstring>
#include <memory>

#include "document/LayerData.h"
#include "filters/FilterCore.h"
#include "platform/Clock.h"
#include "platform/ResourceText.h"
#include "controls/NumMngr.h"
#include "controls/qt/GraphicTrackbar.h"
#include "controls/qt/NumEdits.h"

namespace tf {

namespace {

// Range, step, default and printf format of one number row. wrap turns the row into an angle that
// wraps on -180..180 and is shown on a dial; centre puts the bar's centre line at the default
// value.
struct SNumberForm {
  float min, max, step, defaultValue;
  const char* format;
  bool wrap;
  bool centre = false;
};

// Keyed on filter and row index. Only motion blur, emboss and colour halftone look at the index,
// so the other filters get the same form for any row. For example, emboss row 2 is 1..500 with
// default 100, and its centre also lies at 100.
SNumberForm NumberForm(FilterKey key, int32_t index) {
  switch (key) {
    case FilterKey::GaussianBlur: return {0.1f, 10, 0.1f, 1, "%.4g", false};
    case FilterKey::MotionBlur:
      return index == 0 ? SNumberForm{-999, 999, 1, 0, "%1.0f", true} : SNumberForm{1, 100, 1, 1, "%1.0f", false};
    case FilterKey::SharpenCustom: return {0, 1, 0.01f, 0.3f, "%.6g", false};
    case FilterKey::Noise: return {0, 512, 1, 1, "%1.0f", false};
    case FilterKey::Diffuse: return {1, 255, 1, 1, "%1.0f", false};
    case FilterKey::Median: return {1, 100, 1, 8, "%1.0f", false};
    case FilterKey::Mosaic: return {2, 255, 1, 16, "%1.0f", false};
    case FilterKey::Emboss:
      if (index == 0) return {-999, 999, 1, 120, "%1.0f", true};
      if (index == 1) return {0.1f, 100, 1, 3, "%0.6g", false};
      return {1, 500, 1, 100, "%1.0f", false, true};
    case FilterKey::ColorHalftone:
      return index == 0 ? SNumberForm{3, 255, 1, 8, "%1.0f", false} : SNumberForm{-999, 999, 1, 0, "%1.0f", true};
    // Keys not listed, and so the constructor's default row, get 0..1 in steps of 1.
    default: return {0, 1, 1, 0, "%1.0f", false};
  }
}

}  // namespace

TFormNeighbourFilter::TFormNeighbourFilter(FilterKey key, QWidget* parent) : TFormFilterPreview(parent), key_(key) {
  setWindowTitle(QString::fromUtf8(FilterRow(key).name));
  // Rows start 246 pixels down, one every 26 pixels.
  const int32_t top = 246;
  switch (key) {
    case FilterKey::MotionBlur:
      // numbers_ is the count of rows that LoadControls and ControlChanged walk. It starts at 1,
      // so the single-row cases leave it alone.
      numbers_ = 2;
      AddNumber(0, Tx(TextId::FilterAngleA), Tx(TextId::FilterUnitDegrees), top + 0);
      AddNumber(1, Tx(TextId::FilterDistanceD), Tx(TextId::FilterUnitPixels), top + 26);
      break;
    case FilterKey::Median: AddNumber(0, Tx(TextId::FilterRadiusR), Tx(TextId::FilterUnitPixels), top + 0); break;
    case FilterKey::Mosaic: AddNumber(0, Tx(TextId::FilterSizeC), Tx(TextId::FilterUnitPixels), top + 0); break;
    case FilterKey::Diffuse: AddNumber(0, Tx(TextId::FilterRangeA), "", top); break;
    case FilterKey::Emboss:
      numbers_ = 3;
      AddNumber(0, Tx(TextId::FilterAngleA), Tx(TextId::FilterUnitDegrees), top + 0);
      AddNumber(1, Tx(TextId::FilterHeightH), Tx(TextId::FilterUnitPixels), top + 26);
      AddNumber(2, Tx(TextId::FilterAmountM), TxFormat(TextId::FilterUnitPercent).c_str(), top + 52);
      break;
    case FilterKey::ColorHalftone: {
      numbers_ = 4;
      AddNumber(0, Tx(TextId::FilterDiameterD), Tx(TextId::FilterUnitPixels), top + 0);
      // The three screen angles under their group "角度", each row in the same columns as the
      // dot size above.
      angleGroup_ = new QGroupBox(QString::fromUtf8(Tx(TextId::FilterAngleGroup)), this);
      // The group is 18 pixels for its caption, plus three 26-pixel rows, plus 4, giving 100 high.
      // Its bottom then sets the dialog height below.
      angleGroup_->setGeometry(kAngleGroupLeft, top + 26, 336 - kAngleGroupLeft, 18 + 26 * 3 + 4);
      const TextId angles[3] = {TextId::FilterAngleR, TextId::FilterAngleG, TextId::FilterAngleB};
      for (int32_t i = 0; i < 3; ++i)
        AddNumber(1 + i, Tx(angles[i]), Tx(TextId::FilterUnitDegrees), 18 + 26 * i, angleGroup_, kAngleGroupLeft);
      break;
    }
    default: AddNumber(0, Tx(TextId::FilterAmountA), "", top); break;
  }
  // For example, motion blur gives 246 + 52 + 8 = 306. For the halftone, the group's bottom is 246
  // + 26 + 100 - 1 = 371, so the height is 380.
  int32_t height = top + 26 * numbers_ + 8;
  if (angleGroup_ != nullptr) height = angleGroup_->geometry().bottom() + 1 + 8;
  // Noise gets the monochrome check and diffuse the radial one; both get the recreate button.
  if (key == FilterKey::Noise || key == FilterKey::Diffuse) {
    check_ = new QCheckBox(QString::fromUtf8(Tx(key == FilterKey::Noise ? TextId::FilterMonochromeM : TextId::FilterRadialS)), this);
    // As wide as its caption needs (indicator included), keeping its place; the dialog widens
    // with it when it must.
    check_->setGeometry(240, 104, std::max(100, check_->sizeHint().width()), 20);
    connect(check_, &QCheckBox::toggled, this, [this](bool) { Changed(check_); });
    buttonR_ = new QPushButton(QString::fromUtf8(Tx(TextId::FilterRecreateR)), this);
    buttonR_->setGeometry(240, 130, 88, 24);
    connect(buttonR_, &QPushButton::clicked, this, [this] { Changed(buttonR_); });
  }
  if (key == FilterKey::Diffuse) {
    auto* group = new QGroupBox(QString::fromUtf8(Tx(TextId::FilterModeGroup)), this);
    group->setGeometry(240, 160, 100, 84);
    modes_ = new QButtonGroup(this);
    const TextId items[3] = {TextId::FilterModeNormal, TextId::FilterModeDarken, TextId::FilterModeLighten};
    for (int32_t i = 0; i < 3; ++i) {
      auto* radio = new QRadioButton(QString::fromUtf8(Tx(items[i])), group);
      radio->setGeometry(6, 18 + 20 * i, 90, 18);
      modes_->addButton(radio, i);
    }
    connect(modes_, &QButtonGroup::idClicked, this, [this](int) { Changed(modes_); });
  }
  // The check box's right edge plus a 4-pixel margin, so a long caption can push the width past
  // the 344 minimum.
  const int32_t right = check_ != nullptr ? check_->geometry().right() + 1 + 4 : 0;
  resize(std::max(344, right), std::max(292, height));
}

// Detaches each edit and clears each callback before deleting the model it points at. Only the
// models are deleted here; the edits and bars are Qt children of the dialog. Unused rows are null
// and skipped.
TFormNeighbourFilter::~TFormNeighbourFilter() {
  for (int32_t i = 0; i < kNumbers; ++i) {
    if (edit_[i] != nullptr) edit_[i]->SetAssociate(nullptr);
    if (num_[i] != nullptr) num_[i]->OnChange = nullptr;
    if (track_[i] != nullptr) track_[i]->OnChange = nullptr;
    delete num_[i];
  }
}

// Columns are 16 for the caption, 88 for the edit, 150 for the unit and 172 for the bar. The
// caption is the edit's buddy, so its mnemonic focuses the edit.
void TFormNeighbourFilter::AddNumber(int32_t index, const char* caption, const char* unit, int32_t top, QWidget* parent,
                                     int32_t parentLeft) {
  if (parent == nullptr) parent = this;
  // Columns in the dialog's coordinates, whatever the row's parent.
  auto x = [parentLeft](int32_t left) { return left - parentLeft; };
  const SNumberForm form = NumberForm(key_, index);
  num_[index] = new TNumMngr();
  SNumMngrProps props;
  props.value = form.defaultValue;
  props.valueDefault = form.defaultValue;
  props.valueMin = form.min;
  props.valueMax = form.max;
  props.amount = form.step;
  props.amountLow = form.step;
  // The large step is ten times the small one, e.g. 1 for a Gaussian blur step of 0.1.
  props.amountHigh = form.step * 10;
  if (form.centre) {
    props.useCenter = true;
    props.valueCenter = form.defaultValue;
  }
  if (form.wrap) {
    props.wrapAround = true;
    props.wrapMin = -180;
    props.wrapMax = 180;
  }
  num_[index]->Load(props);
  auto* label = new QLabel(QString::fromUtf8(caption), parent);
  label->setGeometry(x(16), top, 70, 20);
  edit_[index] = new TNumEdit(parent);
  edit_[index]->setGeometry(x(88), top, 60, 20);
  edit_[index]->SetFormatString(form.format);
  edit_[index]->SetAssociate(num_[index]);
  label->setBuddy(edit_[index]);
  // An empty unit, as for diffuse and the default row, makes no label.
  if (unit != nullptr && *unit != 0) {
    auto* unitLabel = new QLabel(QString::fromUtf8(unit), parent);
    unitLabel->setGeometry(x(150), top, 20, 20);
  }
  track_[index] = new TGraphicTrackbar(parent);
  if (form.wrap) {
    // Angles turn a dial clockwise.
    track_[index]->SetOrientation(TGraphicTrackbarOrientation::gtClockWise);
    track_[index]->setGeometry(x(172), top - 2, 24, 24);
  } else {
    track_[index]->setGeometry(x(172), top + 4, 60, 12);
  }
  track_[index]->SetCenterLine(form.centre);
  TNumMngr* num = num_[index];
  TGraphicTrackbar* track = track_[index];
  // Each callback passes its own object as sender, which ControlChanged matches against num_ and
  // track_.
  num->OnChange = [this, num](TNumMngr*) { Changed(num); };
  track->OnChange = [this, track](TGraphicTrackbar*) { Changed(track); };
}

int32_t TFormNeighbourFilter::GetParamSize() const { return FilterRow(key_).blockSize; }

void TFormNeighbourFilter::SetAppliedParams(const void* block) {
  // Copies the filter's block size, taken from FilterRow, into the 16-byte applied_.
  std::memcpy(applied_, block, static_cast<size_t>(GetParamSize()));
}

void TFormNeighbourFilter::ReadControls() {
  SNeighbourDialogValues v;
  v.a = num_[0]->Value();
  // Rows beyond numbers_ are null, so their fields keep the defaults of SNeighbourDialogValues.
  if (num_[1] != nullptr) v.b = num_[1]->Value();
  if (num_[2] != nullptr) v.c = num_[2]->Value();
  if (num_[3] != nullptr) v.d = num_[3]->Value();
  v.check = check_ != nullptr && check_->isChecked();
  // checkedId is -1 while no radio is checked; that case is read as mode 0.
  v.choice = modes_ != nullptr ? std::max(0, modes_->checkedId()) : 0;
  v.seed = seed_;
  // Alpha protection comes from the core's layer, or 0 when there is no core or no layer.
  const uint8_t alpha = HasCore() && Core()->Layer() != nullptr ? Core()->Layer()->alphaProtect : 0;
  BuildNeighbourBlock(key_, v, alpha, current_);
}

void TFormNeighbourFilter::LoadControls() {
  const SNeighbourDialogValues v = LoadNeighbourDialog(key_);
  seed_ = v.seed;
  // Only the first numbers_ entries are used.
  const float values[kNumbers] = {v.a, v.b, v.c, v.d};
  for (int32_t i = 0; i < numbers_; ++i) {
    num_[i]->SetValue(values[i]);
    track_[i]->SetPosition(num_[i]->GetPosition());
  }
  if (check_ != nullptr) check_->setChecked(v.check);
  // A remembered choice that names no button leaves the group as it was.
  if (modes_ != nullptr && modes_->button(v.choice) != nullptr) modes_->button(v.choice)->setChecked(true);
  if (key_ == FilterKey::ColorHalftone) {
    // Opens with the box cleared; the remembered state counts as seen.
    SetPreviewOn(false);
    SetPreviewSeen(v.preview);
  } else {
    SetPreviewOn(v.preview);
  }
}

// A model change moves its bar and a bar change sets its model; both return 2. The recreate
// button, check box and modes return 1, and anything else returns 0.
int32_t TFormNeighbourFilter::ControlChanged(const void* sender) {
  for (int32_t i = 0; i < numbers_; ++i) {
    if (sender == num_[i]) {
      track_[i]->SetPosition(num_[i]->GetPosition());
      return 2;
    }
    if (sender == track_[i]) {
      num_[i]->SetPosition(track_[i]->GetPosition());
      return 2;
    }
  }
  if (sender != nullptr && sender == buttonR_) {
    // The new seed reaches the block on the next ReadControls.
    seed_ = timeGetTime();
    return 1;
  }
  // The null test matters: check_ and modes_ are null for most filters, and a null sender would
  // otherwise match them.
  if (sender != nullptr && (sender == check_ || sender == modes_)) return 1;
  return 0;
}

void TFormNeighbourFilter::Confirmed() { ConfirmNeighbourDialog(key_, current_, IsPreviewOn()); }

bool RunNeighbourDialog(FilterKey key, CFlt4Core& core, const FilterModalRunner& runner, void* block) {
  auto dialog = std::make_unique<TFormNeighbourFilter>(key, FilterDialogParent(core));
  return RunFormFilter(*dialog, core, runner, block);
}

}  // namespace tf
