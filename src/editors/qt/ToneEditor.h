// TFormToneEditor: the tone editor ("トーンエディタ") over CToneEditorCore (editors/ToneEditorCore.h),
// and its openers, the tone list's New and Edit.
#pragma once
// The right side holds the general group (name, scale, offsets, inversion), the pattern group
// (shape, line distance, density, angle, blur with their sliders, automatic naming) and the
// bitmap group (the picture box and its three buttons). The widgets only pass their input to the
// core and show what it holds after each change.
#include <QWidget>
#include <array>
#include <memory>

#include "editors/ToneEditorCore.h"
#include "editors/qt/EditorParts.h"
#include "toolwindow/qt/ListView.h"
#include "editors/qt/PresetEditorBase.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace tf {

class CToneListCore;
class TGraphicTrackbar;
class TNumEdit;
class TPaper;
class TTonePreview;
class TToneListView;

class TFormToneEditor : public TFormPresetEditor {
  Q_OBJECT
 public:
  // The list is bound to the set the editor shows (the tool window's). document: the active
  // document when the dialog opens, or null.
  TFormToneEditor(CToneMngr& set, TPaper* document, QWidget* parent = nullptr);
  ~TFormToneEditor() override;

  CToneEditorCore& ToneCore() { return *core_; }
  TToneListView* List() const { return list_; }
  TTonePreview* Preview() const { return preview_; }
  QLineEdit* NameEdit() const { return edtName_; }
  QComboBox* TypeCombo() const { return cmbType_; }
  QCheckBox* InvertCheck() const { return chkInvert_; }
  QCheckBox* AutoNameCheck() const { return chkAutoName_; }
  TNumEdit* Edit(int32_t index) const { return edits_[static_cast<size_t>(index)]; }
  TGraphicTrackbar* Slider(int32_t index) const { return sliders_[static_cast<size_t>(index)]; }
  QPushButton* LoadButton() const { return btnLoad_; }
  QPushButton* CreateButton() const { return btnCreate_; }
  QPushButton* RemoveButton() const { return btnRemove_; }
  QWidget* BitmapBox() const { return boxShape_; }

  // Number rows: 0 scale, 1 left, 2 top, 3 line distance, 4 density, 5 angle, 6 blur.
  static constexpr int32_t kRows = 7;

 protected:
  // The list's style from and to its settings key; the working copy follows the set again.
  void BeforeShow() override;
  void AfterShow() override;

 private:
  void Refresh();

  CToneMngr& set_;
  TToneListView* list_ = nullptr;
  TTonePreview* preview_ = nullptr;
  CToneEditorCore* core_ = nullptr;  // the base form owns it
  QLineEdit* edtName_ = nullptr;
  QComboBox* cmbType_ = nullptr;
  QCheckBox* chkInvert_ = nullptr;
  QCheckBox* chkAutoName_ = nullptr;
  std::array<TNumEdit*, kRows> edits_{};
  std::array<TGraphicTrackbar*, kRows> sliders_{};  // rows 3..6 only
  std::array<QWidget*, 24> patternRow_{};           // the tone rows' parts, enabled in tone mode
  int32_t patternRowCount_ = 0;
  QPushButton* btnLoad_ = nullptr;
  QPushButton* btnCreate_ = nullptr;
  QPushButton* btnRemove_ = nullptr;
  QWidget* boxShape_ = nullptr;
  bool refreshing_ = false;
};

// The tone list's Edit: the dialog over the list's set; true when it ended with "閉じる(&C)" or
// Esc.
bool ShowToneEditor(CToneListCore& list);
// The tone list's New: a copy of the selected tone appended and selected, then the editor.
bool EditNewTone(CToneListCore& list);

}  // namespace tf
