// TFormGradEditor: the gradient editor ("グラデーションエディタ") over CGradEditorCore
// (editors/GradEditorCore.h), its openers (the gradient list's New and Edit) and the custom split
// count's dialog.
#pragma once
// The bar (TGradientEdit) sits above the general group (name, shape, repeat count, the three
// switches), the control point group (position, colour and kind, opacity, joins, the copy menu)
// and the joined point group (the right stop's colour, kind and opacity, unjoin); "flip" and the
// split menu's button close the right side. The widgets pass their input to the core and show
// what it holds after each change.
#include <QWidget>
#include <array>
#include <functional>
#include <memory>

#include "editors/GradEditorCore.h"
#include "editors/qt/EditorParts.h"
#include "toolwindow/qt/ListView.h"
#include "editors/qt/PresetEditorBase.h"

class QAction;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;

namespace tf {

class CGradientListCore;
class TDropDownMenu;
class TFormSplit;
class TGradientEdit;
class TGradientListView;
class TGradientPreview;
class TGraphicTrackbar;
class TNumEdit;
class TPickerColorCell;

class TFormGradEditor : public TFormPresetEditor {
  Q_OBJECT
 public:
  TFormGradEditor(CGradMngr& set, const SColorValue& foreground, const SColorValue& background,
                  QWidget* parent = nullptr);
  ~TFormGradEditor() override;

  CGradEditorCore& GradCore() { return *core_; }
  TGradientListView* List() const { return list_; }
  TGradientEdit* Bar() const { return bar_; }
  TGradientPreview* Preview() const { return preview_; }
  QLineEdit* NameEdit() const { return edtName_; }
  QComboBox* TypeCombo() const { return cmbType_; }
  QCheckBox* UniqueCheck() const { return chkUnique_; }
  QCheckBox* AroundCheck() const { return chkAround_; }
  QCheckBox* InfinityCheck() const { return chkInfinity_; }
  TNumEdit* PositionEdit() const { return edtPosition_; }
  TNumEdit* LeftOpacityEdit() const { return edtLOpaque_; }
  TNumEdit* RightOpacityEdit() const { return edtROpaque_; }
  QRadioButton* LeftKind(int32_t kind) const { return radL_[static_cast<size_t>(kind)]; }
  QRadioButton* RightKind(int32_t kind) const { return radR_[static_cast<size_t>(kind)]; }
  QPushButton* CenterButton() const { return btnCenter_; }
  QPushButton* UnionLeftButton() const { return btnUnionL_; }
  QPushButton* UnionRightButton() const { return btnUnionR_; }
  QPushButton* DisunionButton() const { return btnDisunion_; }
  QPushButton* FlipButton() const { return btnFlip_; }
  QPushButton* SplitButton() const { return btnSplit_; }
  QMenu* SplitMenu() const { return popSplit_; }
  // Actions of the split menu: 2..10 for "&2".."1&0", 0 for "カスタム(&C)...".
  QAction* SplitAction(int32_t parts) const;
  QMenu* PositionMenu() const { return popPosition_; }
  QMenu* ColorMenu() const { return popColor_; }

 protected:
  // The list's style from and to its settings key; the working copy follows the set again.
  void BeforeShow() override;
  void AfterShow() override;

 private:
  void Refresh();
  void RefreshMenus();

  CGradMngr& set_;
  TGradientListView* list_ = nullptr;
  TGradientPreview* preview_ = nullptr;
  TGradientEdit* bar_ = nullptr;
  CGradEditorCore* core_ = nullptr;  // the base form owns it
  QLineEdit* edtName_ = nullptr;
  QComboBox* cmbType_ = nullptr;
  TNumEdit* edtRepeat_ = nullptr;
  QCheckBox* chkInfinity_ = nullptr;
  QCheckBox* chkAround_ = nullptr;
  QCheckBox* chkUnique_ = nullptr;
  TNumEdit* edtPosition_ = nullptr;
  std::array<QWidget*, 3> positionRow_{};
  TPickerColorCell* cellL_ = nullptr;
  TPickerColorCell* cellR_ = nullptr;
  std::array<QRadioButton*, 3> radL_{};
  std::array<QRadioButton*, 3> radR_{};
  TNumEdit* edtLOpaque_ = nullptr;
  TNumEdit* edtROpaque_ = nullptr;
  TGraphicTrackbar* sliderL_ = nullptr;
  TGraphicTrackbar* sliderR_ = nullptr;
  std::array<QWidget*, 3> opacityRowL_{};
  std::array<QWidget*, 3> opacityRowR_{};
  TDropDownMenu* dropPosition_ = nullptr;
  TDropDownMenu* dropColor_ = nullptr;
  QMenu* popPosition_ = nullptr;
  QMenu* popColor_ = nullptr;
  QMenu* popSplit_ = nullptr;
  std::array<QAction*, 4> positionActions_{};  // copy L, copy R, exchange L, exchange R
  std::array<QAction*, 4> colorActions_{};
  std::array<QAction*, 10> splitActions_{};     // 2..10, then the custom one
  QPushButton* btnCenter_ = nullptr;
  QPushButton* btnUnionL_ = nullptr;
  QPushButton* btnUnionR_ = nullptr;
  QPushButton* btnDisunion_ = nullptr;
  QPushButton* btnFlip_ = nullptr;
  QPushButton* btnSplit_ = nullptr;
  QWidget* staticName_ = nullptr;
  std::array<QWidget*, 4> swatches_{};
  bool refreshing_ = false;
};

// The gradient list's Edit: the dialog over the list's set; true when it ended with
// "閉じる(&C)" or Esc.
bool ShowGradEditor(CGradientListCore& list);
// The gradient list's New: a copy of the selected gradient appended and selected, then the editor.
bool EditNewGradient(CGradientListCore& list);

// The custom split count: the split dialog with its maximum lowered to min(16, limit); true with
// the count (rounded) when it ends with OK.
bool AskSplitCount(int32_t limit, int32_t& count, QWidget* owner = nullptr);
// Tests replace the modal run: the hook gets the form and answers OK or not.
using SplitCountDialogHook = std::function<bool(TFormSplit& form)>;
SplitCountDialogHook SetSplitCountDialogHook(SplitCountDialogHook hook);

}  // namespace tf
