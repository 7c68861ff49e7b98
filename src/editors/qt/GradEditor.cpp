// The gradient editor's window and the split count's dialog.
#include "editors/qt/GradEditor.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <cmath>

#include "program/AppProfile.h"
#include "toolwindow/GradientListCore.h"
#include "app/qt/FormValue.h"
#include "paint/GradientSet.h"
#include "toolwindow/qt/GradientListView.h"
#include "platform/ResourceText.h"
#include "platform/Text.h"
#include "controls/qt/ColorCells.h"
#include "controls/qt/GradientEdit.h"
#include "controls/qt/GraphicTrackbar.h"
#include "controls/qt/NumEdits.h"
#include "controls/qt/PresetPreview.h"
#include "controls/qt/SmallControls.h"
#include "controls/qt/UiAppearance.h"

namespace tf {

namespace {

// Every text through the formatter, so that "%%" shows as "%".
QString Q(TextId id) { return QString::fromStdString(TxFormat(id)); }


// A swatch of the foreground or background colour: a frame in the grey text colour, one in the
// button face colour, the colour inside.
class TColorSwatch : public QWidget {
 public:
  // The packed value is read with red in bits 16–23, green in bits 8–15 and blue in bits 0–7; the
  // colour is converted once and kept.
  TColorSwatch(QWidget* parent, const SColorValue& colour) : QWidget(parent) {
    const uint32_t p = ColorValueToBGRA(colour, 255);
    colour_ = QColor((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
  }

 protected:
  // Three nested fills give a 1 px grey frame, then a 1 px face ring, then the colour; a 14×14
  // swatch shows 10×10 of colour.
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), AppearanceColor(acGrayText));
    painter.fillRect(rect().adjusted(1, 1, -1, -1), AppearanceColor(acBtnFace));
    painter.fillRect(rect().adjusted(2, 2, -2, -2), colour_);
  }

 private:
  QColor colour_;
};

// Empty by default, in which case AskSplitCount runs the dialog modally.
SplitCountDialogHook& SplitHook() {
  static SplitCountDialogHook hook;
  return hook;
}

}  // namespace

TFormGradEditor::TFormGradEditor(CGradMngr& set, const SColorValue& foreground, const SColorValue& background,
                                 QWidget* parent)
    : TFormPresetEditor(std::make_unique<CGradEditorCore>(set, foreground, background), parent), set_(set) {
  // The static_cast holds because the base was handed a CGradEditorCore in the initialiser above.
  core_ = static_cast<CGradEditorCore*>(&Core());
  setWindowTitle(Q(TextId::GradEditorCaption));
  const QRect area = EditorArea();
  bar_ = new TGradientEdit(this);
  // The bar spans the editor area's width at 34 px high; the general group starts 38 px down,
  // which leaves a 4 px gap.
  bar_->setGeometry(area.x(), area.y(), area.width(), 34);
  list_ = new TGradientListView(this);
  list_->setGeometry(ListViewBox());
  list_->Items().SetOptions(385);
  list_->Items().SetDisplayStyle(3);
  list_->Items().BindSet(&set_);
  // Registers the list with the base form, so the core sees the list's core and wheel events over
  // the form can reach the list.
  SetListView(list_);
  preview_ = new TGradientPreview(this);
  preview_->setGeometry(PreviewBox());

  // General.
  auto* general = new QGroupBox(Q(TextId::GradGroupGeneral), this);
  general->setGeometry(area.x(), area.y() + 38, area.width(), 98);
  edtName_ = new QLineEdit(general);
  edtName_->setGeometry(64, 18, 312, 20);
  edtName_->setMaxLength(255);
  staticName_ = EditorLabel(general, Q(TextId::GradName), 8, 18, 54, edtName_);
  cmbType_ = new QComboBox(general);
  cmbType_->setGeometry(64, 44, 90, 22);
  // The shape names come from one resource text split at '|'; their order must match the core's
  // Shape index, which Refresh passes to setCurrentIndex.
  for (const QString& item : Q(TextId::GradTypes).split(QLatin1Char('|'))) cmbType_->addItem(item);
  EditorLabel(general, Q(TextId::GradType), 8, 44, 54, cmbType_);
  edtRepeat_ = new TNumEdit(general);
  edtRepeat_->setGeometry(216, 44, 44, 20);
  // Shows the repeat count with at most four significant digits.
  edtRepeat_->SetFormatString("%1.4g");
  EditorLabel(general, Q(TextId::GradRepeat), 164, 44, 50, edtRepeat_);
  EditorLabel(general, Q(TextId::GradRepeatUnit), 262, 44, 20);
  chkInfinity_ = new QCheckBox(Q(TextId::GradInfinity), general);
  chkInfinity_->setGeometry(8, 72, 90, 20);
  chkAround_ = new QCheckBox(Q(TextId::GradAround), general);
  chkAround_->setGeometry(104, 72, 90, 20);
  chkUnique_ = new QCheckBox(Q(TextId::GradUnique), general);
  chkUnique_->setGeometry(200, 72, 140, 20);

  // The stop rows: a colour cell, three kind radios with the swatches, an opacity row.
  auto stopRows = [&](QGroupBox* group, int top, TPickerColorCell*& cell, std::array<QRadioButton*, 3>& radios,
                      const std::array<TextId, 3>& kinds, TextId opacity, TNumEdit*& edit,
                      TGraphicTrackbar*& slider, std::array<QWidget*, 3>& row, int swatchIndex) {
    // The control point group and the joined point group share this layout; swatchIndex picks the
    // pair of swatches_ slots to use (0 and 1 on the left, 2 and 3 on the right).
    cell = new TPickerColorCell(group);
    cell->setGeometry(8, top, 40, 40);
    cell->SetDrawInitialColor(false);
    for (int32_t k = 0; k < 3; ++k) {
      auto* r = new QRadioButton(Q(kinds[static_cast<size_t>(k)]), group);
      r->setGeometry(56 + 104 * k, top, 84, 20);
      radios[static_cast<size_t>(k)] = r;
    }
    swatches_[static_cast<size_t>(swatchIndex)] = new TColorSwatch(group, foreground);
    // The foreground swatch sits at x = 244, just past the second radio (160 + 84), and the
    // background swatch at x = 348, past the third (264 + 84).
    swatches_[static_cast<size_t>(swatchIndex)]->setGeometry(56 + 104 + 84, top + 3, 14, 14);
    swatches_[static_cast<size_t>(swatchIndex + 1)] = new TColorSwatch(group, background);
    swatches_[static_cast<size_t>(swatchIndex + 1)]->setGeometry(56 + 208 + 84, top + 3, 14, 14);
    edit = new TNumEdit(group);
    edit->setGeometry(140, top + 24, 40, 20);
    edit->SetFormatString("%1.0f");
    slider = new TGraphicTrackbar(group);
    slider->setGeometry(206, top + 25, 170, 18);
    // The row gathers the label, the percent label and the slider so Refresh can enable them
    // together; the edit is enabled separately.
    row = {EditorLabel(group, Q(opacity), 56, top + 24, 82, edit),
           EditorLabel(group, Q(TextId::ToneUnitPercent), 182, top + 24, 20),
           slider};
  };

  // Control point.
  auto* stop = new QGroupBox(Q(TextId::GradGroupStop), this);
  stop->setGeometry(area.x(), area.y() + 140, area.width(), 120);
  edtPosition_ = new TNumEdit(stop);
  edtPosition_->setGeometry(64, 18, 50, 20);
  edtPosition_->SetFormatString("%1.4g");
  // The third slot is left null because the position row has no slider; Refresh skips null
  // entries.
  positionRow_ = {EditorLabel(stop, Q(TextId::GradPosition), 8, 18, 54, edtPosition_),
                  EditorLabel(stop, Q(TextId::ToneUnitPercent), 116, 18, 16), nullptr};
  dropPosition_ = new TDropDownMenu(stop);
  dropPosition_->setGeometry(134, 18, 16, 20);
  btnCenter_ = new QPushButton(Q(TextId::GradCenter), stop);
  btnCenter_->setGeometry(160, 16, 200, 24);
  stopRows(stop, 44, cellL_, radL_, {TextId::GradLFixed, TextId::GradLFore, TextId::GradLBack}, TextId::GradLOpaque,
           edtLOpaque_, sliderL_, opacityRowL_, 0);
  btnUnionL_ = new QPushButton(Q(TextId::GradUnionL), stop);
  btnUnionL_->setGeometry(160, 92, 100, 24);
  btnUnionR_ = new QPushButton(Q(TextId::GradUnionR), stop);
  btnUnionR_->setGeometry(266, 92, 100, 24);

  // Joined point.
  auto* joint = new QGroupBox(Q(TextId::GradGroupJoint), this);
  joint->setGeometry(area.x(), area.y() + 264, area.width(), 100);
  stopRows(joint, 18, cellR_, radR_, {TextId::GradRFixed, TextId::GradRFore, TextId::GradRBack}, TextId::GradROpaque,
           edtROpaque_, sliderR_, opacityRowR_, 2);
  dropColor_ = new TDropDownMenu(joint);
  dropColor_->setGeometry(8, 64, 16, 20);
  btnDisunion_ = new QPushButton(Q(TextId::GradDisunion), joint);
  btnDisunion_->setGeometry(160, 68, 140, 24);

  btnFlip_ = new QPushButton(Q(TextId::GradFlip), this);
  btnFlip_->setGeometry(area.x(), area.y() + 370, 150, 26);
  btnSplit_ = new QPushButton(Q(TextId::GradSplit), this);
  btnSplit_->setGeometry(area.x() + 160, area.y() + 370, 150, 26);
  // Turning off autoDefault keeps these buttons from becoming the dialog's default when focused,
  // so Enter in an edit does not press them.
  for (QPushButton* b : {btnCenter_, btnUnionL_, btnUnionR_, btnDisunion_, btnFlip_, btnSplit_}) b->setAutoDefault(false);

  // Menus.
  popPosition_ = new QMenu(this);
  popColor_ = new QMenu(this);
  const TextId copyTexts[4] = {TextId::GradCopyL, TextId::GradCopyR, TextId::GradExchangeL, TextId::GradExchangeR};
  using S = CGradEditorCore::CopySide;
  // Index i pairs the menu text with a side: copy L, copy R, exchange L, exchange R; the position
  // menu uses the kL1/kR1 sides and the colour menu the kL2/kR2 sides.
  const S positionSides[4] = {S::kL1, S::kR1, S::kL1, S::kR1};
  const S colorSides[4] = {S::kL2, S::kR2, S::kL2, S::kR2};
  for (int32_t i = 0; i < 4; ++i) {
    // A separator before index 2 divides the copy items from the exchange items in both menus.
    if (i == 2) {
      popPosition_->addSeparator();
      popColor_->addSeparator();
    }
    const bool exchange = i >= 2;
    positionActions_[static_cast<size_t>(i)] = popPosition_->addAction(Q(copyTexts[i]));
    colorActions_[static_cast<size_t>(i)] = popColor_->addAction(Q(copyTexts[i]));
    const S ps = positionSides[i], cs = colorSides[i];
    connect(positionActions_[static_cast<size_t>(i)], &QAction::triggered, this, [this, ps, exchange] {
      exchange ? core_->ExchangeColour(ps) : core_->CopyColour(ps);
    });
    connect(colorActions_[static_cast<size_t>(i)], &QAction::triggered, this, [this, cs, exchange] {
      exchange ? core_->ExchangeColour(cs) : core_->CopyColour(cs);
    });
  }
  dropPosition_->SetPopupMenu(popPosition_);
  dropColor_->SetPopupMenu(popColor_);
  popSplit_ = new QMenu(this);
  for (int32_t n = 2; n <= 10; ++n) {
    // Counts 2 to 9 get their digit as the mnemonic, and 10 becomes "1&0" so its mnemonic is 0.
    QAction* a = popSplit_->addAction(n < 10 ? QStringLiteral("&%1").arg(n) : QStringLiteral("1&0"));
    // Count n goes into slot n − 2 (2 goes to slot 0, 10 to slot 8); slot 9 is kept for the custom
    // item.
    splitActions_[static_cast<size_t>(n - 2)] = a;
    connect(a, &QAction::triggered, this, [this, n] { core_->Split(n); });
  }
  popSplit_->addSeparator();
  splitActions_[9] = popSplit_->addAction(Q(TextId::GradSplitCustom));
  connect(splitActions_[9], &QAction::triggered, this, [this] { core_->SplitCustom(); });
  // Item states are recomputed each time a menu opens, so they match the core at that moment.
  for (QMenu* m : {popPosition_, popColor_, popSplit_}) connect(m, &QMenu::aboutToShow, this, [this] { RefreshMenus(); });
  // The menu opens on press rather than on click; setDown(false) stops the button from staying
  // drawn as pressed while the popup holds the mouse.
  connect(btnSplit_, &QPushButton::pressed, this, [this] {
    btnSplit_->setDown(false);
    popSplit_->popup(btnSplit_->mapToGlobal(btnSplit_->rect().bottomLeft()));
  });

  // When the core needs a custom split count it asks through this, with the editor as the dialog's
  // owner.
  core_->askSplitCount = [this](int32_t limit, int32_t& count) { return AskSplitCount(limit, count, this); };
  // The number edits read and write the core's values directly; the destructor unbinds them.
  edtRepeat_->SetAssociate(&core_->numRepeat);
  edtPosition_->SetAssociate(&core_->numPosition);
  edtLOpaque_->SetAssociate(&core_->numLOpaque);
  edtROpaque_->SetAssociate(&core_->numROpaque);
  // Refresh sets the slider positions, which can fire OnChange; the refreshing_ guard stops those
  // values from being fed back into the core.
  sliderL_->OnChange = [this](TGraphicTrackbar* s) {
    if (!refreshing_) core_->SetLeftSlider(s->GetPosition());
  };
  sliderR_->OnChange = [this](TGraphicTrackbar* s) {
    if (!refreshing_) core_->SetRightSlider(s->GetPosition());
  };
  cellL_->SetOnChange([this](TCustomColorCell& cell) {
    if (refreshing_) return;
    SColorValue c;
    cell.GetColor(c);
    core_->SetLeftColour(c);
  });
  cellR_->SetOnChange([this](TCustomColorCell& cell) {
    if (refreshing_) return;
    SColorValue c;
    cell.GetColor(c);
    core_->SetRightColour(c);
  });
  for (int32_t k = 0; k < 3; ++k) {
    const auto kind = static_cast<uint8_t>(k);
    connect(radL_[static_cast<size_t>(k)], &QRadioButton::toggled, this, [this, kind](bool on) {
      if (on && !refreshing_) core_->SetLeftKind(kind);
    });
    connect(radR_[static_cast<size_t>(k)], &QRadioButton::toggled, this, [this, kind](bool on) {
      if (on && !refreshing_) core_->SetRightKind(kind);
    });
  }
  // Every bar change goes to the core tagged as coming from the bar, which lets the core tell the
  // bar's edits apart from the other controls'.
  bar_->OnChange = [this](TGradientEdit*) { core_->ValueChange(CGradEditorCore::Sender::kBar); };
  // After each change the core reports back, and the form re-reads everything it shows.
  core_->OnChanged = [this] { Refresh(); };
  // A new selection in the list makes the core load that gradient.
  list_->Items().OnChange = [this](CListViewCore&) { core_->GradientSelected(); };
  connect(edtName_, &QLineEdit::textChanged, this, [this](const QString& text) {
    // The core holds names in CP932, so the text is converted from UTF-8 here and back again in
    // Refresh.
    if (!refreshing_) core_->SetName(Utf8ToCp932(text.toStdString()));
  });
  // QComboBox::activated fires only on a user's choice, not on setCurrentIndex, so Refresh cannot
  // trigger it and no guard is needed.
  connect(cmbType_, &QComboBox::activated, this, [this](int index) { core_->SetShape(index); });
  connect(chkInfinity_, &QCheckBox::toggled, this, [this](bool on) {
    if (!refreshing_) core_->SetInfinity(on);
  });
  connect(chkAround_, &QCheckBox::toggled, this, [this](bool on) {
    if (!refreshing_) core_->SetAround(on);
  });
  connect(chkUnique_, &QCheckBox::toggled, this, [this](bool on) {
    if (!refreshing_) core_->SetUnique(on);
  });
  connect(btnCenter_, &QPushButton::clicked, this, [this] { core_->Center(); });
  connect(btnUnionL_, &QPushButton::clicked, this, [this] { core_->UnionLeft(); });
  connect(btnUnionR_, &QPushButton::clicked, this, [this] { core_->UnionRight(); });
  connect(btnDisunion_, &QPushButton::clicked, this, [this] { core_->Disunion(); });
  connect(btnFlip_, &QPushButton::clicked, this, [this] { core_->Flip(); });

  // The core loads the list's selected gradient into the bar.
  core_->Bind(list_->Items(), bar_->Stops());
  Refresh();
}

TFormGradEditor::~TFormGradEditor() {
  // Callbacks are cleared first so that nothing calls into this half-destroyed form while the set
  // is unbound, the core is closed and the base deletes the children.
  core_->OnChanged = nullptr;
  bar_->OnChange = nullptr;
  list_->Items().OnChange = nullptr;
  list_->Items().UnbindSet();
  for (TNumEdit* e : {edtRepeat_, edtPosition_, edtLOpaque_, edtROpaque_}) e->SetAssociate(nullptr);
  core_->Close();
}

QAction* TFormGradEditor::SplitAction(int32_t parts) const {
  // A count of 0 maps to the custom item in slot 9, and 2 to 10 map to slot parts − 2; any other
  // value, such as 1 or 11, gives nullptr.
  if (parts == 0) return splitActions_[9];
  return parts >= 2 && parts <= 10 ? splitActions_[static_cast<size_t>(parts - 2)] : nullptr;
}

void TFormGradEditor::RefreshMenus() {
  using S = CGradEditorCore::CopySide;
  const S sides[4] = {S::kL1, S::kR1, S::kL1, S::kR1};
  for (int32_t i = 0; i < 4; ++i) positionActions_[static_cast<size_t>(i)]->setEnabled(core_->CanCopy(sides[i]));
  colorActions_[0]->setEnabled(core_->CanCopy(S::kL2));
  colorActions_[1]->setEnabled(core_->CanCopy(S::kR2));
  // Each count is enabled by the core's CanSplit(n); the custom item is enabled whenever a split
  // into 2 is possible.
  for (int32_t n = 2; n <= 10; ++n) splitActions_[static_cast<size_t>(n - 2)]->setEnabled(core_->CanSplit(n));
  splitActions_[9]->setEnabled(core_->CanSplit(2));
}

void TFormGradEditor::Refresh() {
  // A guard against re-entry: the setters below emit signals, and those could reach the core and,
  // through OnChanged, come back here.
  if (refreshing_) return;
  refreshing_ = true;
  CGradEditorCore& c = *core_;
  const CGradEditorCore::SControls& s = c.Controls();
  const QString name = QString::fromStdString(Cp932ToUtf8(c.Name()));
  // The text is replaced only when it differs, because setText would move the cursor of a user who
  // is typing.
  if (edtName_->text() != name) edtName_->setText(name);
  cmbType_->setCurrentIndex(c.Shape());
  chkInfinity_->setChecked(c.Infinity());
  chkAround_->setChecked(c.Around());
  chkUnique_->setChecked(c.Unique());
  for (QWidget* w : positionRow_)
    if (w != nullptr) w->setEnabled(s.positionRow);
  edtPosition_->setEnabled(s.positionRow);
  btnCenter_->setEnabled(s.positionRow);
  for (QRadioButton* r : radL_) r->setEnabled(s.leftRow);
  // The kind is clamped to 2, so a larger value checks the last radio instead of indexing past the
  // array.
  radL_[std::min<size_t>(s.leftKind, 2)]->setChecked(true);
  for (QWidget* w : opacityRowL_) w->setEnabled(s.leftRow);
  edtLOpaque_->setEnabled(s.leftRow);
  sliderL_->SetPosition(s.leftSlider);
  cellL_->SetColor(s.leftColour);
  cellL_->setEnabled(s.leftCell);
  btnUnionL_->setEnabled(s.unionLeft);
  btnUnionR_->setEnabled(s.unionRight);
  dropPosition_->setEnabled(s.leftRow);
  for (QRadioButton* r : radR_) r->setEnabled(s.joint);
  radR_[std::min<size_t>(s.rightKind, 2)]->setChecked(true);
  for (QWidget* w : opacityRowR_) w->setEnabled(s.joint);
  edtROpaque_->setEnabled(s.joint);
  sliderR_->SetPosition(s.rightSlider);
  cellR_->SetColor(s.rightColour);
  cellR_->setEnabled(s.rightCell);
  dropColor_->setEnabled(s.joint);
  btnDisunion_->setEnabled(s.joint);
  btnFlip_->setEnabled(s.hasGradient);
  edtName_->setEnabled(s.hasGradient);
  staticName_->setEnabled(s.hasGradient);
  // The split button follows the same test as the custom item, a possible split into 2.
  btnSplit_->setEnabled(c.CanSplit(2));
  const CGradObj* w = c.Working();
  // Without a working gradient the preview gets a null gradient and default options, so it shows
  // nothing.
  if (w != nullptr) {
    preview_->SetGradient(w, w->Options());
  } else {
    SGradOption none;
    InitGradOption(none);
    preview_->SetGradient(nullptr, none);
  }
  refreshing_ = false;
}

void TFormGradEditor::BeforeShow() { core_->RestoreListStyle(AppProfile().EdtGradListType); }

void TFormGradEditor::AfterShow() {
  // The list style is written back after the modal run; ListStyleToStore receives the old stored
  // value.
  AppProfile().EdtGradListType = core_->ListStyleToStore(AppProfile().EdtGradListType);
  core_->Close();
}

bool ShowGradEditor(CGradientListCore& list) {
  CGradMngr* set = list.Set();
  // A list without a set opens no editor and reports false.
  if (set == nullptr) return false;
  const SEditorContext& context = EditorContext();
  // The tool window's colours are read once, when the editor opens, and the swatches keep them for
  // the dialog's life.
  TFormGradEditor form(*set, context.foreground(), context.background());
  return form.ShowModal() == 1;
}

bool EditNewGradient(CGradientListCore& list) {
  if (list.Set() == nullptr) return false;
  // A copy of the selected item is added at index GetCount(), the end of the list, before the
  // editor opens.
  list.CopyItem(list.GetCount(), list.GetSelected(), true);
  return ShowGradEditor(list);
}

SplitCountDialogHook SetSplitCountDialogHook(SplitCountDialogHook hook) {
  // The old hook is returned, so the caller can put it back later.
  SplitCountDialogHook previous = std::move(SplitHook());
  SplitHook() = std::move(hook);
  return previous;
}

bool AskSplitCount(int32_t limit, int32_t& count, QWidget* owner) {
  // The maximum is the smaller of the editor's limit and the caller's; for example, a limit of 1
  // gives 1, which is below 2, so no dialog appears and the result is false.
  const int32_t most = std::min(kGradEditorMaxSplit, limit);
  if (most < 2) return false;
  TFormSplit form(owner);
  // The current value is lowered to fit the new maximum while the minimum stays the same; for
  // example, a value of 20 with a maximum of 5 becomes 5.
  form.NumValue.SetRange(nullptr, std::min(form.NumValue.Value(), static_cast<float>(most)), form.NumValue.ValueMin(),
                         static_cast<float>(most));
  // When a hook is set it takes the place of exec, and its answer counts as OK or not.
  const bool ok = SplitHook() ? SplitHook()(form) : form.exec() == 1;
  if (!ok) return false;
  // The count is rounded to the nearest whole number: 3.5 becomes 4, while 3.4 becomes 3.
  count = static_cast<int32_t>(std::trunc(form.NumValue.Value() + 0.5f));
  return true;
}

}  // namespace tf
