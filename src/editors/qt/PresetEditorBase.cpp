/*
 * Provides the base dialog shared by the preset editors: it owns the editor core, relabels the OK
 * and Cancel buttons as Apply and Close, and adds a path label and a drop-down menu whose items go
 * to the core's MenuClick. Subclasses build their content, register their list with SetListView,
 * and override BeforeShow and AfterShow, which ShowModal runs around exec. The core calls back
 * through OnPathLabel and OnApplyEnabled, and those callbacks are cleared again in the destructor.
 */
#include "editors/qt/PresetEditorBase.h"

#include <QAction>
#include <QFocusEvent>
#include <QPushButton>
#include <QWheelEvent>
#include <vector>

#include "toolwindow/ListViewCore.h"
#include "toolwindow/qt/ListView.h"
#include "platform/ResourceText.h"
#include "controls/qt/SmallControls.h"
#include "platform/qt/QtHosts.h"

namespace tf {

namespace {
QString Q(TextId id) { return QString::fromUtf8(Tx(id)); }

// This order must match the PresetMenuItem values, because the constructor and RefreshMenu cast
// each index straight to an item.
constexpr TextId kMenuTexts[kPresetMenuItemCount] = {
    TextId::PresetEditorMenuDuplicate, TextId::PresetEditorMenuDelete,    TextId::PresetMenuDispText,
    TextId::PresetMenuDispIconS, TextId::PresetMenuDispIconM, TextId::PresetMenuDispIconL,
    TextId::PresetMenuDispListS, TextId::PresetMenuDispListM, TextId::PresetMenuDispListL,
    TextId::PresetMenuSetRevert, TextId::PresetMenuSetAppend, TextId::PresetMenuSetSave,
    TextId::PresetMenuSetOpen,
};
}  // namespace

TFormPresetEditor::TFormPresetEditor(std::unique_ptr<CPresetEditorCore> core, QWidget* parent)
    : TDialogBaseForm(DialogOwner(parent)), core_(std::move(core)) {
  resize(608, 448);
  SetButtonResults(0, 1, 2);
  SetNoDefaultButton();
  ButtonOK()->setText(Q(TextId::PresetEditApply));
  ButtonCancel()->setText(Q(TextId::PresetEditClose));
  // Apply starts disabled, and the core turns it on later through OnApplyEnabled.
  ButtonOK()->setEnabled(false);

  lblPath_ = new TPathLabel(this);
  lblPath_->setGeometry(8, 8, 184, 14);
  menuButton_ = new TDropDownMenu(this);
  menuButton_->setGeometry(197, 10, 11, 11);
  popup_ = new QMenu(this);
  for (int32_t i = 0; i < kPresetMenuItemCount; ++i) {
    const auto item = static_cast<PresetMenuItem>(i);
    // Separators placed before kDispText and kSetRevert split the menu into the edit items, the
    // display styles and the set commands.
    if (item == PresetMenuItem::kDispText || item == PresetMenuItem::kSetRevert) popup_->addSeparator();
    QAction* action = popup_->addAction(Q(kMenuTexts[i]));
    if (PresetMenuItemStyle(item) >= 0) action->setCheckable(true);
    // Duplicate, Delete and the set commands start disabled; RefreshMenu sets their real state
    // each time the menu opens.
    if (item == PresetMenuItem::kDuplicate || item == PresetMenuItem::kDelete || item >= PresetMenuItem::kSetRevert) {
      action->setEnabled(false);
    }
    connect(action, &QAction::triggered, this, [this, item] { core_->MenuClick(item); });
    actions_[static_cast<size_t>(i)] = action;
  }
  connect(popup_, &QMenu::aboutToShow, this, [this] { RefreshMenu(); });
  menuButton_->SetPopupMenu(popup_);

  core_->OnPathLabel = [this] { ShowPathLabel(); };
  core_->OnApplyEnabled = [this] { ButtonOK()->setEnabled(core_->ApplyEnabled()); };
}

TFormPresetEditor::~TFormPresetEditor() {
  core_->OnPathLabel = nullptr;
  core_->OnApplyEnabled = nullptr;
  core_->SetListView(nullptr);
  // The editor's frames and controls refer to the core: they go before it does.
  // (A list deletes its sibling scroll bar, so each child is held by a guarded pointer.)
  std::vector<QPointer<QWidget>> children;
  for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) children.emplace_back(child);
  // A child that a sibling has already deleted reads as null here, and deleting a null pointer
  // does nothing.
  for (QPointer<QWidget>& child : children) delete child.data();
}

int TFormPresetEditor::ShowModal() {
  // BeforeShow and AfterShow always run around the modal loop, whatever result it ends with.
  BeforeShow();
  const int result = exec();
  AfterShow();
  return result;
}

void TFormPresetEditor::SetListView(TtFListView* view) {
  listView_ = view;
  core_->SetListView(view != nullptr ? &view->Core() : nullptr);
}

void TFormPresetEditor::RefreshMenu() {
  for (int32_t i = 0; i < kPresetMenuItemCount; ++i) {
    const SPresetMenuItemState state = core_->MenuItemState(static_cast<PresetMenuItem>(i));
    QAction* action = actions_[static_cast<size_t>(i)];
    action->setVisible(state.visible);
    action->setEnabled(state.enabled);
    // Only the checkable display-style items take a checked state.
    if (action->isCheckable()) action->setChecked(state.checked);
  }
}

void TFormPresetEditor::ShowPathLabel() {
  lblPath_->SetPath(QString::fromUtf8(core_->LabelPath().c_str()));
  lblPath_->SetModified(core_->LabelModified());
}

void TFormPresetEditor::ButtonOKClick() {
  // A number edit commits its text when it loses the focus; an inactive window's setFocus sends no
  // focus-out, so the edit is told here.
  QWidget* focused = focusWidget();
  if (focused != nullptr && focused != ButtonOK() && !isActiveWindow()) {
    QFocusEvent out(QEvent::FocusOut, Qt::OtherFocusReason);
    QCoreApplication::sendEvent(focused, &out);
  }
  TDialogBaseForm::ButtonOKClick();  // the focus moves to Apply; no result
  // Apply runs only after the focused edit has committed its text and the base has handled the
  // click.
  core_->Apply();
}

void TFormPresetEditor::resizeEvent(QResizeEvent* event) {
  TDialogBaseForm::resizeEvent(event);
  // Apply and Close sit at the bottom right.
  ButtonCancel()->setGeometry(width() - 96, height() - 28, 88, 20);
  // Apply sits 96 px to the left of Close, which leaves an 8 px gap; for example, at width 608
  // Close starts at x = 512 and Apply at x = 416.
  ButtonOK()->setGeometry(width() - 192, height() - 28, 88, 20);
}

bool TFormPresetEditor::FormMouseWheel(QWheelEvent* event) {
  // With no list, or once the list is gone, the wheel is not consumed.
  if (listView_.isNull()) return false;
  return listView_->MouseWheel(ShiftOf(event->modifiers()), event->angleDelta().y(),
                               event->globalPosition().toPoint());
}

void TFormPresetEditor::wheelEvent(QWheelEvent* event) {
  // A wheel the list itself declined comes here too: it is not offered to the list again.
  QWidget* under = childAt(event->position().toPoint());
  const bool fromList = !listView_.isNull() && under != nullptr &&
                        (under == listView_.data() || listView_->isAncestorOf(under));
  if (!fromList && FormMouseWheel(event)) {
    event->accept();
    return;
  }
  // A wheel event that nothing took is ignored so it can reach the parent.
  event->ignore();
}

}  // namespace tf
