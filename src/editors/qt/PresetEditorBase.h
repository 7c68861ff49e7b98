// TFormPresetEditor: the common dialog of the preset editors (brush and nib, tone, gradient) over
// a CPresetEditorCore (editors/PresetEditorCore.h).
#pragma once
// The dialog (client 608 x 448) has the list on the left (ListViewBox), the preview under it
// (PreviewBox), the path label with the set menu's drop-down button above the list, the
// editor's controls on the right (EditorArea) and "適用(&A)" and "閉じる(&C)" at the bottom right.
// Apply gives no result and neither button is the default (Enter in an edit does nothing);
// Close and Esc end the dialog with 1, the close box with 2.
//
// An editor creates its list view and preview over the two boxes, hands the list view to
// SetListView (the form gives its wheel to it, the core its menu), and writes its working copy in
// its core's WriteWorkingCopy. The list is the editor's: it unbinds it from the set in its
// destructor body, before Qt deletes the children. The base deletes its child widgets before the
// core, so controls may refer to the core to the end.
#include <QMenu>
#include <QPointer>
#include <QRect>
#include <array>
#include <memory>

#include "editors/PresetEditorCore.h"
#include "toolwindow/qt/ListView.h"
#include "controls/qt/BaseForm.h"
#include "controls/qt/NumEdits.h"

class QAction;

namespace tf {

class TPathLabel;
class TDropDownMenu;

class TFormPresetEditor : public TDialogBaseForm, public FormWheelHandler {
  Q_OBJECT
 public:
  // Without a parent the dialog is transient for the active window (so it stays above the
  // floating tool window).
  explicit TFormPresetEditor(std::unique_ptr<CPresetEditorCore> core, QWidget* parent = nullptr);
  ~TFormPresetEditor() override;

  // BeforeShow, the modal loop, AfterShow; the result (1 Close or Esc, 2 the close box).
  virtual int ShowModal();

  CPresetEditorCore& Core() { return *core_; }
  TtFListView* ListView() const { return listView_; }
  TPathLabel* PathLabel() const { return lblPath_; }
  TDropDownMenu* MenuButton() const { return menuButton_; }
  QMenu* SetMenu() const { return popup_; }
  QAction* MenuAction(PresetMenuItem item) const { return actions_[static_cast<size_t>(item)]; }
  QPushButton* ApplyButton() const { return ButtonOK(); }
  QPushButton* CloseButton() const { return ButtonCancel(); }

  // The places an editor builds its parts in.
  static QRect ListViewBox() { return {8, 26, 200, 300}; }
  static QRect PreviewBox() { return {8, 334, 200, 106}; }
  static QRect EditorArea() { return {216, 8, 384, 404}; }

  // FormWheelHandler: a wheel over the list scrolls it, wherever the focus is.
  bool FormMouseWheel(QWheelEvent* event) override;

 protected:
  // Restores / stores the list's style from the editor's settings key.
  virtual void BeforeShow() {}
  virtual void AfterShow() {}
  // The list view shown (bound to the core's list too); null: none.
  void SetListView(TtFListView* view);
  // The menu's states, read as it opens.
  void RefreshMenu();
  // Apply: commits the number edit with the focus, then the core's Apply.
  void ButtonOKClick() override;
  void resizeEvent(QResizeEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  void ShowPathLabel();

  std::unique_ptr<CPresetEditorCore> core_;
  QPointer<TtFListView> listView_;
  TPathLabel* lblPath_ = nullptr;
  TDropDownMenu* menuButton_ = nullptr;
  QMenu* popup_ = nullptr;
  std::array<QAction*, kPresetMenuItemCount> actions_{};
};

}  // namespace tf
