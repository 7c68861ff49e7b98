// File > New's dialog: name, size by preset or typed in a unit, resolution, orientation and
// background. The arithmetic is app/NewDocumentModel.h; this form shows it.
#pragma once
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QStyledItemDelegate>

#include "app/NewDocumentModel.h"
#include "controls/qt/BaseForm.h"
#include "controls/qt/NumEdits.h"

namespace tf {

class TFormNew;

// Draws the preset list: a grey line for a separator, else the name left and the size right.
class TNewTypeDelegate : public QStyledItemDelegate {
 public:
  explicit TNewTypeDelegate(TFormNew& form);
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 private:
  TFormNew& form_;
};

class TFormNew : public TDialogBaseForm {
  Q_OBJECT
 public:
  // Seeds from the settings' user presets and the clipboard's picture (when there is one).
  explicit TFormNew(QWidget* parent = nullptr);
  // The user presets go back to the settings, whatever the dialog ended with.
  ~TFormNew() override;

  CNewDocumentModel model;
  QLineEdit* EdtFileName;
  QGroupBox* GrpImage;
  QComboBox* CmbType;
  TNumEdit *EdtWidth, *EdtHeight, *EdtResolution;
  QComboBox *CmbWidth, *CmbHeight;
  QRadioButton *RadHorizontal, *RadVertical;
  QGroupBox* GrpBackground;
  QRadioButton *RadWhite, *RadTransparent;

  // Shows the model's state in the controls.
  void Refresh();

 private:
  bool refreshing_ = false;
};

// Runs the dialog over the record (its name goes into the name edit); true on OK with the record
// filled.
bool RunNewDocumentDialog(TNewDocumentValue& value, QWidget* owner = nullptr);

// Tests and the try-out: called with the form just before it is shown modally (null: none).
void SetNewDocumentDialogProbe(std::function<void(TFormNew&)> probe);

}  // namespace tf
