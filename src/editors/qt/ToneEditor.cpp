// The tone editor's window.
#include "editors/qt/ToneEditor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "program/AppProfile.h"
#include "toolwindow/ToneListCore.h"
#include "paint/ToneSet.h"
#include "toolwindow/qt/ToneListView.h"
#include "platform/ResourceText.h"
#include "platform/Text.h"
#include "platform/qt/QtHosts.h"
#include "controls/qt/GraphicTrackbar.h"
#include "controls/qt/NumEdits.h"
#include "controls/qt/PresetPreview.h"

namespace tf {

namespace {

// Every text through the formatter, so that "%%" shows as "%".
QString Q(TextId id) { return QString::fromStdString(TxFormat(id)); }


}  // namespace

TFormToneEditor::TFormToneEditor(CToneMngr& set, TPaper* document, QWidget* parent)
    : TFormPresetEditor(std::make_unique<CToneEditorCore>(set, document), parent), set_(set) {
  // Core() returns the core made in the initializer, a CToneEditorCore, so this downcast holds.
  // The base keeps ownership.
  core_ = static_cast<CToneEditorCore*>(&Core());
  setWindowTitle(Q(TextId::ToneEditorCaption));
  list_ = new TToneListView(this);
  list_->setGeometry(ListViewBox());
  list_->Items().SetOptions(385);
  list_->Items().SetDisplayStyle(3);
  // The list is bound to the set passed in, not to a copy; the destructor unbinds it.
  list_->Items().BindSet(&set_);
  SetListView(list_);
  preview_ = new TTonePreview(this);
  preview_->setGeometry(PreviewBox());
  preview_->ShareToneMaker(&set_.Maker());

  const QRect area = EditorArea();
  // General.
  auto* general = new QGroupBox(Q(TextId::ToneGroupGeneral), this);
  // The groups stack inside the 404-high area: general 0..98, pattern 102..282, bitmap 286..404.
  general->setGeometry(area.x(), area.y(), area.width(), 98);
  edtName_ = new QLineEdit(general);
  edtName_->setGeometry(72, 20, 300, 20);
  edtName_->setMaxLength(255);
  EditorLabel(general, Q(TextId::ToneName), 8, 20, 62, edtName_);
  const TextId generalRows[3] = {TextId::ToneScale, TextId::ToneLeft, TextId::ToneTop};
  const TextId generalUnits[3] = {TextId::ToneUnitPercent, TextId::ToneUnitPixel, TextId::ToneUnitPixel};
  for (int32_t i = 0; i < 3; ++i) {
    auto* e = new TNumEdit(general);
    // The three edits sit 124 apart. Each unit label starts at 102 + 124i, just past its edit's
    // right edge at 100 + 124i.
    e->setGeometry(56 + 124 * i, 46, 44, 20);
    e->SetFormatString("%1.0f");
    edits_[static_cast<size_t>(i)] = e;
    EditorLabel(general, Q(generalRows[i]), 8 + 124 * i, 46, 46, e);
    EditorLabel(general, Q(generalUnits[i]), 102 + 124 * i, 46, 20);
  }
  chkInvert_ = new QCheckBox(Q(TextId::ToneInvert), general);
  chkInvert_->setGeometry(8, 72, 200, 20);

  // Pattern.
  auto* pattern = new QGroupBox(Q(TextId::ToneGroupPattern), this);
  pattern->setGeometry(area.x(), area.y() + 102, area.width(), 180);
  cmbType_ = new QComboBox(pattern);
  cmbType_->setGeometry(80, 20, 160, 22);
  // The combo's items come from one text split on '|', so an item's index is the shape index
  // SetShape receives.
  for (const QString& item : Q(TextId::ToneTypes).split(QLatin1Char('|'))) cmbType_->addItem(item);
  auto* typeLabel = EditorLabel(pattern, Q(TextId::ToneType), 8, 20, 70, cmbType_);
  // The combo, its label and four parts per row make 18 entries, within patternRow_'s 24.
  patternRow_[static_cast<size_t>(patternRowCount_++)] = cmbType_;
  patternRow_[static_cast<size_t>(patternRowCount_++)] = typeLabel;
  const TextId rows[4] = {TextId::ToneLineWidth, TextId::ToneDensity, TextId::ToneDegree, TextId::ToneBlur};
  const TextId units[4] = {TextId::ToneUnitPixel, TextId::ToneUnitPercent, TextId::ToneUnitDegree,
                           TextId::ToneUnitPercent};
  const char* formats[4] = {"%1.4g", "%1.0f", "%1.0f", "%1.0f"};
  for (int32_t i = 0; i < 4; ++i) {
    const int y = 48 + 26 * i;
    // Only rows 3..6 get sliders; sliders_ stays null for rows 0..2, hence the null checks.
    const size_t row = static_cast<size_t>(3 + i);
    auto* e = new TNumEdit(pattern);
    e->setGeometry(80, y, 50, 20);
    e->SetFormatString(formats[i]);
    edits_[row] = e;
    auto* s = new TGraphicTrackbar(pattern);
    s->setGeometry(160, y + 1, 212, 18);
    sliders_[row] = s;
    for (QWidget* w : {static_cast<QWidget*>(EditorLabel(pattern, Q(rows[i]), 8, y, 70, e)), static_cast<QWidget*>(e),
                       static_cast<QWidget*>(EditorLabel(pattern, Q(units[i]), 132, y, 24)), static_cast<QWidget*>(s)})
      patternRow_[static_cast<size_t>(patternRowCount_++)] = w;
  }
  chkAutoName_ = new QCheckBox(Q(TextId::ToneAutoNameCheck), pattern);
  chkAutoName_->setGeometry(8, 154, 240, 20);

  // Bitmap.
  auto* bitmap = new QGroupBox(Q(TextId::ToneGroupBitmap), this);
  bitmap->setGeometry(area.x(), area.y() + 286, area.width(), 118);
  auto* box = new TPictureBox(bitmap);
  boxShape_ = box;
  btnLoad_ = new QPushButton(Q(TextId::ToneShapeLoad), bitmap);
  btnLoad_->setGeometry(160, 20, 140, 24);
  btnCreate_ = new QPushButton(Q(TextId::ToneShapeCreate), bitmap);
  btnCreate_->setGeometry(160, 50, 140, 24);
  btnRemove_ = new QPushButton(Q(TextId::ToneShapeRemove), bitmap);
  btnRemove_->setGeometry(160, 80, 140, 24);
  for (QPushButton* b : {btnLoad_, btnCreate_, btnRemove_}) b->setAutoDefault(false);

  TNumMngr* models[kRows] = {&core_->numScale,   &core_->numLeft,   &core_->numTop, &core_->numLineWidth,
                             &core_->numDensity, &core_->numDegree, &core_->numBlur};
  for (int32_t i = 0; i < kRows; ++i) {
    edits_[static_cast<size_t>(i)]->SetAssociate(models[i]);
    if (TGraphicTrackbar* s = sliders_[static_cast<size_t>(i)]) {
      TNumMngr* model = models[i];
      // While Refresh moves the sliders to the model values, refreshing_ stops those moves from
      // being written back.
      s->OnChange = [this, model](TGraphicTrackbar* sender) {
        if (!refreshing_) model->SetPosition(sender->GetPosition());
      };
    }
  }
  // Set before setGeometry, so the first resize already tells the core the box size and shows its
  // image.
  box->OnResized = [this, box](int32_t w, int32_t h) {
    core_->SetBoxSize(w, h);
    box->SetPicture(&core_->BoxImage());
  };
  box->setGeometry(8, 20, 140, 90);
  core_->OnChanged = [this] { Refresh(); };
  list_->Items().OnChange = [this](CListViewCore&) { core_->ToneSelected(); };

  // textEdited fires only on user input, so Refresh's setText does not reach SetName. The name is
  // stored as CP932.
  connect(edtName_, &QLineEdit::textEdited, this,
          [this](const QString& text) { core_->SetName(Utf8ToCp932(text.toStdString()), true); });
  // activated fires only on a user's choice, unlike the toggled signals below, which need the
  // refreshing_ guard.
  connect(cmbType_, &QComboBox::activated, this, [this](int index) { core_->SetShape(index); });
  connect(chkInvert_, &QCheckBox::toggled, this, [this](bool on) {
    if (!refreshing_) core_->SetInvert(on);
  });
  connect(chkAutoName_, &QCheckBox::toggled, this, [this](bool on) {
    if (!refreshing_) core_->SetAutoName(on);
  });
  connect(btnLoad_, &QPushButton::clicked, this, [this] { core_->LoadPictureFile(HandleOfWidget(window())); });
  connect(btnCreate_, &QPushButton::clicked, this, [this] { core_->CreateFromDocument(); });
  connect(btnRemove_, &QPushButton::clicked, this, [this] { core_->RemoveBitmap(); });

  // The core loads the list's selected tone.
  core_->Bind(list_->Items());
  Refresh();
}

TFormToneEditor::~TFormToneEditor() {
  // The callbacks are cleared first so that unbinding and closing cannot call Refresh or
  // ToneSelected. The edits drop their models before the base deletes the core.
  core_->OnChanged = nullptr;
  list_->Items().OnChange = nullptr;
  // The list lets go of the set before Qt deletes the children; the working copy follows the set.
  list_->Items().UnbindSet();
  for (TNumEdit* e : edits_) e->SetAssociate(nullptr);
  core_->Close();
}

void TFormToneEditor::Refresh() {
  // Stops re-entry when a change made here leads back through OnChanged.
  if (refreshing_) return;
  refreshing_ = true;
  CToneEditorCore& c = *core_;
  const QString name = QString::fromStdString(Cp932ToUtf8(c.Name()));
  // The name is compared first, so an unchanged name is not rewritten.
  if (edtName_->text() != name) edtName_->setText(name);
  cmbType_->setCurrentIndex(c.Shape());
  chkInvert_->setChecked(c.Invert());
  chkAutoName_->setChecked(c.AutoName());
  TNumMngr* models[kRows] = {&c.numScale,   &c.numLeft,   &c.numTop, &c.numLineWidth,
                             &c.numDensity, &c.numDegree, &c.numBlur};
  for (int32_t i = 0; i < kRows; ++i)
    if (TGraphicTrackbar* s = sliders_[static_cast<size_t>(i)]) s->SetPosition(models[i]->GetPosition());
  // In tone mode the pattern rows and automatic naming are enabled; Remove is enabled only outside
  // tone mode.
  const bool tone = c.ToneMode();
  for (int32_t i = 0; i < patternRowCount_; ++i) patternRow_[static_cast<size_t>(i)]->setEnabled(tone);
  chkAutoName_->setEnabled(tone);
  btnRemove_->setEnabled(!tone);
  btnCreate_->setEnabled(c.CanCreateFromDocument());
  preview_->SetPattern(c.WorkingPattern());
  static_cast<TPictureBox*>(boxShape_)->SetPicture(&c.BoxImage());
  refreshing_ = false;
}

void TFormToneEditor::BeforeShow() { core_->RestoreListStyle(AppProfile().EdtToneListType); }

void TFormToneEditor::AfterShow() {
  AppProfile().EdtToneListType = core_->ListStyleToStore(AppProfile().EdtToneListType);
  core_->Close();
}

bool ShowToneEditor(CToneListCore& list) {
  CToneMngr* set = list.Set();
  // With no set, no dialog opens and the result is false.
  if (set == nullptr) return false;
  const SEditorContext& context = EditorContext();
  TFormToneEditor form(*set, context.document());
  return form.ShowModal() == 1;
}

bool EditNewTone(CToneListCore& list) {
  if (list.Set() == nullptr) return false;
  // The copy of the selected tone goes in at index GetCount, after the last item, and only then
  // does the editor open.
  list.CopyItem(list.GetCount(), list.GetSelected(), true);
  return ShowToneEditor(list);
}

}  // namespace tf
