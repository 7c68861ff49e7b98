// The layer and mask lists' logic (CLayerListCore, CMaskListCore): one row per layer (bottom-up)
// or mask of the bound document, and every edit the rows offer as a recorded document command.
#pragma once
// Both lists answer CListViewCore's questions from the document they are bound to and hold no
// copy of it. A list is bound to a document window (DocumentWindow, the command gate and the
// refreshes) and its document (TPaper); unbound it is empty. "Editable" is the window's gate
// now (PrepareCommand(false, true)): every editing operation asks it and refuses (false, nothing
// changed, nothing recorded) when the window does not take commands.
#include <cstdint>
#include <functional>
#include <string>

#include "toolwindow/ListViewCore.h"

namespace tf {

class DocumentWindow;
class TPaper;
class TFlowImage;

// The list options the tool window gives both lists: keep a selection, drag, drop, double-click
// edits.
inline constexpr uint16_t kLayerListOptions = 899;
// Row flags while the window is busy: fixed, no rename, not editable.
inline constexpr uint32_t kBusyItemFlags = 14;
// The visibility box of a layer row: item points with x up to here.
inline constexpr int32_t kVisibilityBoxRight = 17;

// What a pane list is bound to.
struct PaneBinding {
  DocumentWindow* window = nullptr;
  TPaper* paper = nullptr;
  bool Bound() const { return window != nullptr && paper != nullptr; }
  // The window takes a document command now.
  bool Editable() const;
  TFlowImage* Flow() const;
  // After a command: the window's refresh, its modified flag.
  void Refresh(bool layersChanged, bool repaint) const;
  void Modified() const;
};

// Opacity byte and percent (both rounded to nearest, clamped).
uint8_t PercentToByte(float percent);
int32_t ByteToPercent(int32_t byte);

class CLayerListCore : public CListViewCore {
 public:
  CLayerListCore();

  void Bind(DocumentWindow* window, TPaper* paper);
  void Unbind();
  const PaneBinding& Binding() const { return binding_; }
  bool Editable() const { return binding_.Editable(); }
  // Edge of the square layer thumbnails at the current row height.
  int32_t GetThumbnailSize();
  void SelectPrevVisible();
  void SelectNextVisible();
  // The selected row moves up past its folder's rows (and itself), or down by one row to at
  // least row 0, as far as the list allows; false when nothing moved.
  bool MoveSelectedLayer(bool up);
  // How many times every layer thumbnail was rebuilt for a new cell size (tests, benchmark).
  int32_t ThumbnailRebuilds() const { return thumbnailRebuilds_; }

  // ---- overrides ----
  bool CanMoveItem(int32_t to, int32_t from) override;
  bool CanInsertFrom(CListViewCore* source, int32_t sourceIndex) override;
  bool CanMoveFrom(int32_t to, CListViewCore* source, int32_t from) override;
  bool CanDelete(int32_t index) override;
  bool CanCopyFrom(int32_t to, CListViewCore* source, int32_t from) override;
  void DrawItemImage(TMemoryGraphic& image, const TRect& rect, uint32_t state, int32_t index) override;
  void DrawListCell(const TRect& rect, int32_t index, uint32_t state) override;
  void DrawTextCell(const TRect& rect, int32_t index, uint32_t state) override;
  int32_t GetCount() override;
  void ItemsChanged() override {}
  int32_t HitTestArea(int32_t x, int32_t y) override;
  uint32_t GetItemFlags(int32_t index) override;
  uint32_t GetItemState(int32_t index) override;
  std::string GetItemText(int32_t index) override;
  void SetItemText(int32_t index, const std::string& text) override;
  SSize GetThumbSize(int32_t index) override;
  void SetCellSize(SSize size) override;
  bool NewItem(bool) override { return false; }
  bool DeleteItem(int32_t index, bool redraw) override;
  bool MoveItem(int32_t to, int32_t from, bool redraw) override;
  bool InsertCopy(CListViewCore* destination, int32_t index, int32_t sourceIndex, bool redraw) override;
  bool EditItem(int32_t index) override;
  int32_t GetSelected() override;
  void SetSelected(int32_t index) override;
  bool MouseDown(int32_t x, int32_t y, uint32_t shift) override;

  // The layer-options dialog (the main window's layer options action); false when none runs it.
  std::function<bool()> OnEditOptions;

 private:
  bool HasFolders() const;
  // The folder rule: a row's block cannot move into itself.
  bool FolderAllows(int32_t to, int32_t from) const;
  void AfterEdit(bool redraw);
  void SelectVisible(int32_t from, int32_t to, int32_t step, bool& found);

  PaneBinding binding_;
  int32_t thumbnailRebuilds_ = 0;
};

// Combine modes of a mask into the selection, with the modifier of a left click.
int32_t MaskCombineModeOfKeys(uint32_t shift);

class CMaskListCore : public CListViewCore {
 public:
  CMaskListCore();

  void Bind(DocumentWindow* window, TPaper* paper);
  void Unbind();
  const PaneBinding& Binding() const { return binding_; }
  bool Editable() const { return binding_.Editable(); }
  int32_t GetThumbnailSize();
  bool CombineClick() const { return combineClick_; }
  // The right-click menu: the mask under the control point when the menu is to open (editable,
  // a valid mask that is not the active one), else -1.
  int32_t MenuTarget(int32_t x, int32_t y);
  // The menu's answer: ids 1000..1003 combine the mask by mode id - 1000.
  bool ApplyMenuChoice(int32_t mask, int32_t id);
  // Combines mask into the active mask (recorded).
  bool Combine(int32_t mask, int32_t mode);

  // ---- overrides ----
  bool CanMoveItem(int32_t to, int32_t from) override;
  bool CanInsertFrom(CListViewCore* source, int32_t sourceIndex) override;
  bool CanMoveFrom(int32_t to, CListViewCore* source, int32_t from) override;
  bool CanDelete(int32_t index) override;
  bool CanCopyFrom(int32_t to, CListViewCore* source, int32_t from) override;
  void DrawItemImage(TMemoryGraphic& image, const TRect& rect, uint32_t state, int32_t index) override;
  int32_t GetCount() override;
  void ItemsChanged() override {}
  int32_t HitTestArea(int32_t x, int32_t y) override;
  uint32_t GetItemFlags(int32_t index) override;
  std::string GetItemText(int32_t index) override;
  void SetItemText(int32_t index, const std::string& text) override;
  SSize GetThumbSize(int32_t index) override;
  void SetCellSize(SSize size) override;
  bool NewItem(bool) override { return false; }
  bool DeleteItem(int32_t index, bool redraw) override;
  bool MoveItem(int32_t to, int32_t from, bool redraw) override;
  bool InsertCopy(CListViewCore* destination, int32_t index, int32_t sourceIndex, bool redraw) override;
  bool EditItem(int32_t index) override;
  int32_t GetSelected() override;
  void SetSelected(int32_t index) override;
  bool MouseDown(int32_t x, int32_t y, uint32_t shift) override;

  // The mask-options dialog (the main window's mask options action); false when none runs it.
  std::function<bool()> OnEditOptions;

 private:
  void AfterEdit(bool redraw);
  int32_t Layer() const;

  PaneBinding binding_;
  bool combineClick_ = false;
};

}  // namespace tf
