/*
 * Builds the colour dialog at fixed positions and keeps three views of one colour in step: the
 * picker, the preview cell and the nine number fields. Every change from any of them goes into
 * ColorChange, whose inColorChange_ flag drops the notifications its own updates cause. The kind
 * list replaces the picker with another kind, and spaces_ remembers a colour space for each kind.
 * The radios pick that space among those the current picker supports. PickColorDialog runs the
 * form modally unless a runner has been installed, in which case the runner answers instead.
 */
#include "controls/qt/ColorPickerForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QWindow>

#include "platform/Confirm.h"
#include "platform/ResourceText.h"
#include "controls/qt/ColorCells.h"
#include "controls/qt/ColorPickers.h"
#include "controls/qt/NumEdits.h"
#include "platform/qt/QtHosts.h"

namespace tf {
namespace {

QString Text(TextId id) { return QString::fromUtf8(Tx(id)); }

PickColorDialogRunner& Runner() {
  // A function-local static, created on first use, so a runner can be set before any dialog runs;
  // an empty function means the form is shown.
  static PickColorDialogRunner runner;
  return runner;
}

// Places of the radio buttons and edits, in field order (H S V U A L R G B).
struct SFieldPlace {
  int32_t radioX, radioY, editX, editY;
  TextId label;
};
// The constructor pairs entry f with radios_[f], labels_[f], edits_[f] and numbers_.Field(f), so
// the entries must stay in field order.
constexpr SFieldPlace kFieldPlaces[kColorDialogFieldCount] = {
    {312, 118, 344, 116, TextId::ColorPickerLabelH}, {312, 142, 344, 140, TextId::ColorPickerLabelS},
    {312, 166, 344, 164, TextId::ColorPickerLabelV}, {392, 118, 440, 116, TextId::ColorPickerLabelU},
    {392, 142, 440, 140, TextId::ColorPickerLabelA}, {392, 166, 440, 164, TextId::ColorPickerLabelL},
    {312, 202, 344, 200, TextId::ColorPickerLabelR}, {312, 226, 344, 224, TextId::ColorPickerLabelG},
    {312, 250, 344, 248, TextId::ColorPickerLabelB},
};

// The kind each item of ComboBoxK makes.
constexpr int32_t kItemKinds[3] = {kPickerAreaSlider, kPickerTriangle, kPickerCircle};

}  // namespace

TColorPickerForm::TColorPickerForm(QWidget* parent) : TDialogBaseForm(parent) {
  setWindowTitle(Text(TextId::ColorPickerCaption));
  resize(488, 300);

  picker_ = new TColorPicker(this);
  picker_->setGeometry(11, 5, 284, 266);
  preview_ = new TPickerColorCell(this);
  preview_->setGeometry(312, 8, 56, 56);
  preview_->SetDrawInitialColor(true);
  preview_->SetCallPickerDialog(false);
  // The preview never opens a dialog of its own; its colour changes and presses are handled by the
  // form instead.
  preview_->SetOnChange([this](TCustomColorCell&) { ColorChange(Source::Preview, -1); });
  preview_->SetOnMouseDown([this](TCustomColorCell&, int32_t x, int32_t y) { PreviewMouseDown(x, y); });

  labelK_ = new QLabel(Text(TextId::ColorPickerKind), this);
  labelK_->move(312, 84);
  comboBoxK_ = new QComboBox(this);
  comboBoxK_->setGeometry(352, 80, 120, 20);
  comboBoxK_->addItems({Text(TextId::ColorPickerKindAreaSlider), Text(TextId::ColorPickerKindRingArea),
                        Text(TextId::ColorPickerKindRingSlider)});
  comboBoxK_->setCurrentIndex(0);
  labelK_->setBuddy(comboBoxK_);
  connect(comboBoxK_, &QComboBox::activated, this, [this](int) { ComboBoxKChange(); });

  for (int32_t f = 0; f < kColorDialogFieldCount; ++f) {
    const SFieldPlace& place = kFieldPlaces[f];
    radios_[f] = new QRadioButton(this);
    radios_[f]->setGeometry(place.radioX, place.radioY, 16, 16);
    labels_[f] = new QLabel(Text(place.label), this);
    labels_[f]->move(place.radioX + 16, place.radioY);
    edits_[f] = new TNumEdit(this);
    edits_[f]->setGeometry(place.editX, place.editY, 32, 20);
    edits_[f]->SetAlignment(Qt::AlignRight);
    edits_[f]->SetFormatString("%1.0f");
    edits_[f]->SetAssociate(&numbers_.Field(f));
    labels_[f]->setBuddy(edits_[f]);
    // Capturing f tells ColorChange which field was edited.
    numbers_.Field(f).OnChange = [this, f](TNumMngr*) { ColorChange(Source::Number, f); };
    connect(radios_[f], &QRadioButton::clicked, this, [this, f] { RadioClick(f); });
  }
  // H starts checked; UpdateRadios at the end of the constructor moves the check to the picker's
  // actual space.
  radios_[cfH]->setChecked(true);

  checkBoxC_ = new QCheckBox(Text(TextId::ColorPickerSliderColored), this);
  checkBoxC_->move(16, 276);
  checkBoxC_->adjustSize();
  checkBoxC_->setChecked(true);
  connect(checkBoxC_, &QCheckBox::toggled, this, [this](bool on) { picker_->SetSliderColored(on); });

  labelX_ = new QLabel(Text(TextId::ColorPickerLabelX), this);
  labelX_->move(410, 252);
  labelX_->adjustSize();
  labelX_->hide();
  editX_ = new QLineEdit(QStringLiteral("000000"), this);
  editX_->setGeometry(424, 248, 48, 20);
  editX_->hide();
  // "0&x" names the edit: shown as "0x" with its key underlined.
  labelX_->setBuddy(editX_);
  labelX_->adjustSize();

  // Tab order: the list, the H S V radios and edits, U A L, R G B, then the hidden edit and the
  // check box; OK and Cancel follow.
  QWidget* previous = comboBoxK_;
  // Each call links the previous widget to next and then advances, so the calls below list the tab
  // order from first to last.
  auto chain = [&](QWidget* next) {
    setTabOrder(previous, next);
    previous = next;
  };
  // Group 0 is H S V, 1 is U A L, 2 is R G B; the three radios of a group come before its three
  // edits.
  for (int32_t group = 0; group < 3; ++group) {
    for (int32_t i = 0; i < 3; ++i) chain(radios_[group * 3 + i]);
    for (int32_t i = 0; i < 3; ++i) chain(edits_[group * 3 + i]);
  }
  chain(editX_);
  chain(checkBoxC_);
  chain(ButtonOK());
  chain(ButtonCancel());

  BindPicker();
  UpdateRadios();
}

TColorPickerForm::~TColorPickerForm() {
  // Cleared first, so a field change during teardown no longer reaches ColorChange on a form that
  // is being destroyed.
  for (int32_t f = 0; f < kColorDialogFieldCount; ++f) numbers_.Field(f).OnChange = nullptr;
}

void TColorPickerForm::BindPicker() {
  picker_->SetOnChange([this](TCustomColorPicker&) { ColorChange(Source::Picker, -1); });
}

void TColorPickerForm::SetInitialColor(const SColorValue& value) { preview_->SetInitialColor(value); }

void TColorPickerForm::SetColor(const SColorValue& value) {
  preview_->SetColor(value);
  picker_->SetColor(value);
}

void TColorPickerForm::GetColor(SColorValue& value) const { preview_->GetColor(value); }

void TColorPickerForm::ComboBoxKChange() {
  const int32_t item = comboBoxK_->currentIndex();
  // currentIndex is -1 when nothing is selected; only items 0..2 index kItemKinds and spaces_.
  if (item < 0 || item > 2) return;
  // picker_ is passed by reference and points at the new widget afterwards. The remembered space
  // is applied only if the new kind supports it. For example, item 1 builds kPickerTriangle and
  // offers spaces_[1], which is cpRGB to start with.
  ReplaceColorPicker(picker_, kItemKinds[item], spaces_[item]);
  BindPicker();
  UpdateRadios();
  // The slider-colouring option is disabled for the ring-and-area kind.
  checkBoxC_->setEnabled(picker_->GetPickerKind() != kPickerTriangle);
}

void TColorPickerForm::UpdateRadios() {
  const uint16_t mask = picker_->GetColorSpaces();
  for (int32_t f = 0; f < kColorDialogFieldCount; ++f) {
    // A radio is enabled only when its field's space is in the picker's mask. If
    // ColorDialogFieldOfSpace gives -1, the checked radio stays as it was.
    radios_[f]->setEnabled(ColorSpaceInMask(mask, kColorDialogFieldSpace[f]));
  }
  const int32_t field = ColorDialogFieldOfSpace(picker_->ColorSpace());
  if (field >= 0) radios_[field]->setChecked(true);
}

void TColorPickerForm::RadioClick(int32_t field) {
  const uint8_t space = kColorDialogFieldSpace[field];
  const int32_t item = comboBoxK_->currentIndex();
  // A radio whose space the picker does not accept does nothing, so spaces_ records only spaces
  // that were applied.
  if (!ColorSpaceInMask(picker_->GetColorSpaces(), space) || item < 0 || item > 2) return;
  spaces_[item] = space;
  picker_->SetColorSpace(space);
}

void TColorPickerForm::PreviewMouseDown(int32_t x, int32_t y) {
  // Only a press where the preview's hit test gives 2 restores the initial colour. A nonzero
  // IsEqualPickerColor result is treated as different here, so the picker is set only when its
  // colour changed.
  if (preview_->Core().HitTest(x, y, preview_->width(), preview_->height()) != 2) return;
  SColorValue initial, current;
  preview_->GetInitialColor(initial);
  picker_->GetColor(current);
  if (IsEqualPickerColor(initial, current) != 0) picker_->SetColor(initial);
}

void TColorPickerForm::ColorChange(Source source, int32_t field) {
  // Reentry guard: the SetColor and FillFromColor calls below fire change callbacks that come
  // straight back here and are dropped.
  if (inColorChange_) return;
  inColorChange_ = true;
  SColorValue colour;
  switch (source) {
    case Source::Preview:
      preview_->GetColor(colour);
      numbers_.FillFromColor(colour);
      break;
    case Source::Picker: {
      picker_->GetColor(colour);
      SColorValue shown;
      preview_->GetColor(shown);
      // The preview is set only when it differs, which avoids a needless change and repaint.
      if (IsEqualPickerColor(shown, colour) != 0) preview_->SetColor(colour);
      numbers_.FillFromColor(colour);
      break;
    }
    case Source::Number:
      // The edited field is written into the picker's colour manager directly rather than through
      // SetColor, so the picker's background is rebuilt by hand before the colour is read back for
      // the preview.
      numbers_.ApplyField(field, picker_->ColorManager());
      picker_->Core().RenderBackground();
      picker_->GetColor(colour);
      preview_->SetColor(colour);
      break;
  }
  // Every source ends with a repaint of the picker.
  picker_->Rerender();
  inColorChange_ = false;
}

bool PickColorDialog(SColorValue& value) {
  // A runner installed through SetPickColorDialogRunner answers instead of the form, and the form
  // is never built.
  if (Runner()) return Runner()(value);
  TColorPickerForm form(nullptr);
  if (QWidget* active = DialogOwner()) {
    // winId forces the native window to be created, so windowHandle is no longer null and can be
    // made transient for the owner's window.
    form.winId();
    if (active->windowHandle() && form.windowHandle()) form.windowHandle()->setTransientParent(active->windowHandle());
  }
  // The initial colour is set first, then the current one; the preview shows both.
  form.SetInitialColor(value);
  form.SetColor(value);
  if (form.exec() != kResultOk) return false;
  form.GetColor(value);
  return true;
}

PickColorDialogRunner SetPickColorDialogRunner(PickColorDialogRunner runner) {
  // The old runner is moved out and returned, and the static then takes the new one; passing an
  // empty runner restores the form.
  PickColorDialogRunner old = std::move(Runner());
  Runner() = std::move(runner);
  return old;
}

}  // namespace tf
