// TFormPresetFile: the dialog that moves presets between preset files. Two lists of one preset
// kind side by side, each over a set of the dialog's own; items are dragged across (copied) or
// within a list (moved); the set menu duplicates, deletes, changes the style, reverts, appends,
// replaces and saves. ShowPresetFileDialog runs it modally (Edit > preset files).
#pragma once
// The rules are editors/PresetFileDialogCore.h. The tool window's sets are never touched; nothing
// reaches a file but "セットを保存(S)...".
#include <QPointer>
#include <array>
#include <memory>

#include "editors/PresetFileDialogCore.h"
#include "controls/qt/BaseForm.h"

class QListWidget;
class QMenu;
class QAction;

namespace tf {

class TDropDownMenu;
class TPathLabel;
class TPresetPreview;
class TtFListView;

class TFormPresetFile : public TDialogBaseForm {
  Q_OBJECT
 public:
  explicit TFormPresetFile(QWidget* parent = nullptr);
  ~TFormPresetFile() override;

  // Shows the page's two lists and previews (nothing when it is the page shown); false when they
  // could not be made (the page shown stays).
  bool SetPage(int32_t page);
  int32_t Page() const { return page_; }
  // 0 left, 1 right.
  TtFListView* List(int32_t side) const { return lists_[static_cast<size_t>(side)]; }
  TPresetPreview* Preview(int32_t side) const { return previews_[static_cast<size_t>(side)]; }
  TPathLabel* PathLabel(int32_t side) const { return paths_[static_cast<size_t>(side)]; }
  TDropDownMenu* MenuButton(int32_t side) const { return menus_[static_cast<size_t>(side)]; }
  QListWidget* PageList() const { return lstPage_; }
  QMenu* SetMenu() const { return popup_; }
  CPresetFileSets& Sets() { return sets_; }
  uint8_t SideStyle(int32_t side) const { return styles_[static_cast<size_t>(side)]; }
  // The menu as it opens over a side (tests call it; the drop-down buttons choose the side).
  void PrepareMenu(int32_t side);
  // A set menu item on the side the menu was last prepared for.
  bool DoMenuCommand(PresetFileItem item, uint8_t style = 0);
  // The set of a side on the page shown, as the set menu works on it.
  SPresetSetOps SideSet(int32_t side);
  // The side's list changed: its preview and path label follow.
  void ListChanged(int32_t side);

 private:
  void BuildMenu();
  std::unique_ptr<TtFListView> MakeList(int32_t page, int32_t side);
  TPresetPreview* MakePreview(int32_t page, QWidget* box);
  void FreePage();
  std::string SideFileName(int32_t side);
  bool SideModified(int32_t side);

  CPresetFileSets sets_;
  int32_t page_ = -1;
  int32_t target_ = 0;
  std::array<uint8_t, 2> styles_{3, 3};
  QListWidget* lstPage_ = nullptr;
  std::array<TPathLabel*, 2> paths_{};
  std::array<TDropDownMenu*, 2> menus_{};
  std::array<QWidget*, 2> boxLists_{};
  std::array<QWidget*, 2> boxPreviews_{};
  std::array<TtFListView*, 2> lists_{};
  std::array<TPresetPreview*, 2> previews_{};
  QMenu* popup_ = nullptr;
  QAction* duplicate_ = nullptr;
  QAction* delete_ = nullptr;
  std::array<QAction*, kPresetMenuStyleCount> styleItems_{};
  QAction* revert_ = nullptr;
  QAction* append_ = nullptr;
  QAction* save_ = nullptr;
  QAction* open_ = nullptr;
};

// Runs the dialog modally and frees it; a hook (tests) replaces the modal run.
void ShowPresetFileDialog(QWidget* owner = nullptr);
using PresetFileDialogHook = std::function<void(TFormPresetFile& form)>;
PresetFileDialogHook SetPresetFileDialogHook(PresetFileDialogHook hook);

}  // namespace tf
