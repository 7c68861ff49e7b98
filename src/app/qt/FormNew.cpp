/*
 * Runs the File > New dialog as a view over CNewDocumentModel. Each user action on a control is
 * passed to the model, and Refresh then writes the model's whole state back into every control.
 * refreshing_ stops the feedback this would cause, because programmatic setChecked calls fire
 * toggled, which returns early while a refresh is running. The preset combo draws through
 * TNewTypeDelegate, which reads item size texts from the model. The constructor seeds the model
 * from the profile's paper settings and the clipboard's picture size, and the destructor stores
 * the presets back. RunNewDocumentDialog copies the name in, runs the dialog and fills the record
 * only on result 1.
 */
#include "app/qt/FormNew.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QPainter>

#include "program/AppProfile.h"
#include "files/ClipboardExchange.h"
#include "platform/ResourceText.h"
#include "platform/qt/QtHosts.h"
#include "controls/Appearance.h"
#include "raster/LengthUnit.h"
#include "controls/qt/UiAppearance.h"

namespace tf {

namespace {

QString T(TextId id) { return QString::fromUtf8(Tx(id)); }

// A function-local static gives one probe for the whole process. An empty function means no probe.
std::function<void(TFormNew&)>& Probe() {
  static std::function<void(TFormNew&)> probe;
  return probe;
}

QComboBox* UnitList(QWidget* parent, int x, int y) {
  auto* list = new QComboBox(parent);
  // List row u is unit index u. The same index goes to model.SelectUnit and comes back from
  // UnitWidth and UnitHeight.
  for (int32_t u = 0; u < 4; ++u) list->addItem(QString::fromUtf8(UnitLongNames[u].data()));
  list->setGeometry(x, y, 72, 20);
  return list;
}

TNumEdit* NumRow(QWidget* parent, const QString& label, TNumMngr& model, int x, int y) {
  auto* l = new QLabel(label, parent);
  l->setGeometry(x, y + 2, 56, 16);
  auto* edit = new TNumEdit(parent);
  edit->setGeometry(x + 60, y, 72, 20);
  edit->SetAssociate(&model);
  // setBuddy lets the label's mnemonic move focus to the edit.
  l->setBuddy(edit);
  return edit;
}

}  // namespace

// The form is the delegate's QObject parent, so the delegate is deleted with the form. The
// reference to the form is used to reach model while painting.
TNewTypeDelegate::TNewTypeDelegate(TFormNew& form) : QStyledItemDelegate(&form), form_(form) {}

void TNewTypeDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const QRect r = option.rect;
  const int32_t item = index.row();
  // Separators are real list rows, so the row number alone decides how a row is drawn.
  if (IsNewPresetSeparator(item)) {
    p->fillRect(r, AppearanceColor(acWindow));
    p->setPen(AppearanceColor(acGrayText));
    const int y = r.top() + r.height() / 2;
    p->drawLine(r.left() + 4, y, r.right() - 4, y);
    return;
  }
  const bool selected = (option.state & QStyle::State_Selected) != 0;
  p->fillRect(r, AppearanceColor(selected ? acHighlight : acWindow));
  p->setPen(AppearanceColor(selected ? acHighlightText : acWindowText));
  const QRect text = r.adjusted(4, 0, -4, 0);
  p->drawText(text, Qt::AlignLeft | Qt::AlignVCenter, index.data().toString());
  // The size text is right-aligned in the same rectangle as the left-aligned name.
  p->drawText(text, Qt::AlignRight | Qt::AlignVCenter, QString::fromStdString(form_.model.ItemSizeText(item)));
}

QSize TNewTypeDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  // Adds 96 px to the default width to make room for the size text, and fixes rows at 16 px high.
  return QSize(QStyledItemDelegate::sizeHint(option, index).width() + 96, 16);
}

TFormNew::TFormNew(QWidget* parent) : TDialogBaseForm(parent) {
  setWindowTitle(T(TextId::NewFormCaption));
  // Wide enough that OK and Cancel stand clear of the image group.
  resize(428, 280);
  auto* nameLabel = new QLabel(T(TextId::NewFileNameLabel), this);
  nameLabel->setGeometry(8, 10, 72, 16);
  EdtFileName = new QLineEdit(this);
  EdtFileName->setGeometry(84, 8, 220, 20);
  nameLabel->setBuddy(EdtFileName);

  GrpImage = new QGroupBox(T(TextId::NewImageGroup), this);
  GrpImage->setGeometry(8, 36, 312, 176);
  auto* typeLabel = new QLabel(T(TextId::NewTypeLabel), GrpImage);
  typeLabel->setGeometry(8, 22, 56, 16);
  CmbType = new QComboBox(GrpImage);
  CmbType->setGeometry(68, 20, 236, 20);
  CmbType->setItemDelegate(new TNewTypeDelegate(*this));
  CmbType->setMaxVisibleItems(16);
  // A scrolling list of 16 items rather than a menu over the whole screen.
  CmbType->setStyleSheet("combobox-popup: 0;");
  typeLabel->setBuddy(CmbType);
  // After each preset is added, a blank separator row is appended if the preset's list row plus
  // one equals a group's start position. For example, if NewPresetToList(t) is 2 and positions[0]
  // is 3, the blank row follows preset t. The last group is not checked, so no separator trails
  // the list.
  for (int32_t t = 0; t < kNewPresetCount; ++t) {
    CmbType->addItem(QString::fromStdString(NewPresetName(t)));
    // A separator after every group but the last: a real, empty item.
    const int32_t* positions = NewPresetPositions();
    for (int32_t g = 0; g < kNewPresetGroups - 1; ++g) {
      if (NewPresetToList(t) + 1 == positions[g]) CmbType->addItem(QString());
    }
  }
  EdtWidth = NumRow(GrpImage, T(TextId::NewWidthLabel), model.NumWidth, 8, 50);
  CmbWidth = UnitList(GrpImage, 148, 50);
  EdtHeight = NumRow(GrpImage, T(TextId::NewHeightLabel), model.NumHeight, 8, 76);
  CmbHeight = UnitList(GrpImage, 148, 76);
  EdtResolution = NumRow(GrpImage, T(TextId::NewResolutionLabel), model.NumResolution, 8, 102);
  // Resolution is shown with no decimals. Width and height formats are set per unit in Refresh.
  EdtResolution->SetFormatString("%1.0f");
  auto* resUnit = new QLabel(T(TextId::NewResolutionUnit), GrpImage);
  resUnit->setGeometry(148, 104, 100, 16);
  RadHorizontal = new QRadioButton(T(TextId::NewHorizontal), GrpImage);
  RadHorizontal->setGeometry(8, 136, 120, 20);
  RadHorizontal->setChecked(true);
  RadVertical = new QRadioButton(T(TextId::NewVertical), GrpImage);
  RadVertical->setGeometry(148, 136, 120, 20);
  // Both orientation buttons start disabled. Refresh enables them when model.OrientationEnabled
  // says so.
  RadHorizontal->setEnabled(false);
  RadVertical->setEnabled(false);

  GrpBackground = new QGroupBox(T(TextId::NewBackground), this);
  GrpBackground->setGeometry(8, 218, 312, 48);
  RadWhite = new QRadioButton(T(TextId::NewWhite), GrpBackground);
  RadWhite->setGeometry(8, 20, 100, 20);
  RadWhite->setChecked(true);
  RadTransparent = new QRadioButton(T(TextId::NewTransparent), GrpBackground);
  RadTransparent->setGeometry(148, 20, 100, 20);

  // The user's changes go to the model; the controls then show what followed.
  for (TNumMngr* m : {&model.NumWidth, &model.NumHeight, &model.NumResolution}) {
    // The existing handler is copied into the lambda and runs first, so the model updates before
    // Refresh reads it.
    auto inner = m->OnChange;
    m->OnChange = [this, inner](TNumMngr* s) {
      inner(s);
      Refresh();
    };
  }
  // QComboBox::activated fires only on user picks, not on the setCurrentIndex calls in Refresh, so
  // these handlers need no refreshing_ check.
  connect(CmbType, &QComboBox::activated, this, [this](int i) {
    model.SelectListItem(i);
    Refresh();
  });
  connect(CmbWidth, &QComboBox::activated, this, [this](int i) {
    model.SelectUnit(false, i);
    Refresh();
  });
  connect(CmbHeight, &QComboBox::activated, this, [this](int i) {
    model.SelectUnit(true, i);
    Refresh();
  });
  connect(RadHorizontal, &QRadioButton::clicked, this, [this] {
    model.ClickOrientation(false);
    Refresh();
  });
  connect(RadVertical, &QRadioButton::clicked, this, [this] {
    model.ClickOrientation(true);
    Refresh();
  });
  // toggled also fires on setChecked inside Refresh. Without this check, each refresh would write
  // the value back into the model and start another refresh.
  connect(RadTransparent, &QRadioButton::toggled, this, [this](bool on) {
    if (refreshing_) return;
    model.SetTransparent(on);
    Refresh();
  });

  int32_t cw = 0, ch = 0, bits = 0;
  const WindowHandle handle = HandleOfWidget(this);
  // When the clipboard holds an image, its size seeds the model. A successful GetClipBox replaces
  // that size with the box's width and height.
  const bool picture = GetClipboardImageSize(handle, cw, ch, bits);
  SRectWH box{};
  if (picture && GetClipBox(handle, box)) {
    cw = box.width;
    ch = box.height;
  }
  model.Start(AppProfile().paper, picture, cw, ch);
  // The first Refresh moves the model's starting state into the controls.
  Refresh();
}

// Runs whatever exec returned, including Cancel.
TFormNew::~TFormNew() { model.StorePresets(AppProfile().paper); }

void TFormNew::Refresh() {
  // Refresh can re-enter through control signals, and the guard drops those nested calls.
  if (refreshing_) return;
  refreshing_ = true;
  CmbType->setCurrentIndex(model.ListIndex());
  CmbWidth->setCurrentIndex(model.UnitWidth());
  CmbHeight->setCurrentIndex(model.UnitHeight());
  // Each number edit's format follows its own unit, so width and height can show different
  // precision.
  EdtWidth->SetFormatString(NewSizeFormat(model.UnitWidth()));
  EdtHeight->SetFormatString(NewSizeFormat(model.UnitHeight()));
  RadHorizontal->setChecked(model.Horizontal());
  RadVertical->setChecked(model.Vertical());
  RadHorizontal->setEnabled(model.OrientationEnabled());
  RadVertical->setEnabled(model.OrientationEnabled());
  RadTransparent->setChecked(model.Transparent());
  RadWhite->setChecked(!model.Transparent());
  GrpImage->setTitle(QString::fromStdString(model.GroupCaption()));
  // Repaints the combo so the delegate redraws its size texts after a model change.
  CmbType->update();
  refreshing_ = false;
}

bool RunNewDocumentDialog(TNewDocumentValue& value, QWidget* owner) {
  TFormNew form(owner);
  form.EdtFileName->setText(QString::fromStdString(value.name));
  // The probe sees the form after the name is set and before it becomes modal, so it can read or
  // drive the controls.
  if (Probe()) Probe()(form);
  // On any result other than 1, value is left untouched.
  if (form.exec() != 1) return false;
  value.name = form.EdtFileName->text().toStdString();
  form.model.FillResult(value);
  return true;
}

// Passing an empty function clears the probe.
void SetNewDocumentDialogProbe(std::function<void(TFormNew&)> probe) { Probe() = std::move(probe); }

}  // namespace tf
