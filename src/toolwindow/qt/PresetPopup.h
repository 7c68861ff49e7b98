// TPresetPopupForm: the drop-down of a preset list (brushes, nibs, gradients, tones): a second list
// view of the owner's class over the same set in a larger, resizable window, with a menu of item,
// display and set commands; the gradient and tone popups add an option row and a preview.
#pragma once
// The logic (menu states, preview sizes, stored state, option rows) is toolwindow/PresetPopupCore.h.
// The popup is accepted (result 1) only by its close button; a click elsewhere, Escape or another
// window taking the focus cancel it (result 2: the owner restores its selection). While its own
// menu or a question shows it stays open. It is sized at its edges like the floating tool windows.
// Popups are freed with deleteLater (they close from inside their own events).
//
// InstallPresetPopups registers the builder the lists' OpenPopup reaches.
#include <QPointer>
#include <array>
#include <functional>
#include <memory>

#include "toolwindow/PresetPopupCore.h"
#include "controls/NumMngr.h"
#include "controls/qt/PopupBase.h"

class QMenu;
class QAction;

namespace tf {

class CAppProfile;
class CGradMngr;
class CGradientListCore;
class CPenMethodListCore;
class CPenMethodMngr;
class CPenShapeMngr;
class CPenShapeObj;
class CToneListCore;
class CToneMngr;
class TGradientPreview;
class TNumLabelEditPopup;
class TTonePreview;
class TtFGlyphButton;
class TtFGlyphLabel;
class TtFListView;

class TPresetPopupForm : public TPopupBaseForm, public ListPopup {
  Q_OBJECT
 public:
  // The frame around the client (the floating windows' border).
  static constexpr int32_t kFrame = 2;
  static constexpr int32_t kButtonGlyph = 11;

  explicit TPresetPopupForm(QWidget* owner);
  ~TPresetPopupForm() override;

  // ---- ListPopup ----
  CListViewCore* PopupView() override;
  int32_t PopupResult() const override { return Result(); }
  int32_t OpenIndex() const override { return savedIndex_; }
  void ShowPopup(int32_t x, int32_t y, const TRect& avoid, std::function<void()> opened,
                 std::function<void()> closed) override;

  // ---- building ----
  // Takes the list (parented to the popup), gives it options 513 and places it.
  void SetList(TtFListView* list, PresetListKind kind);
  TtFListView* List() const { return list_; }
  PresetListKind Kind() const { return kind_; }
  void SetSavedIndex(int32_t index) { savedIndex_ = index; }
  // The brush popup's show-all item, bound to the brush list's show-all flag.
  void OfferShowAll(bool state);
  bool ShowAllState() const { return showAll_; }
  // The option rows: the client grows by the 120-pixel band (also the minimum height).
  void AddGradientRow();
  void AddToneRow();
  void LoadGradientControls();
  void LoadToneControls();
  bool HasPreview() const { return hasPreview_; }
  int32_t PreviewSize() const { return previewSize_; }
  void SetPreviewSize(int32_t size);
  QMenu* Menu() const { return menu_; }
  bool MenuShowing() const { return menuShowing_; }
  // Opens the menu at the menu button's bottom-left corner.
  void OpenMenu();
  // The two buttons in window coordinates.
  QRect CloseButtonRect() const;
  QRect MenuButtonRect() const;
  // Option controls (tests drive them).
  TtFGlyphButton* GradientButton(int32_t index) const;  // 0..2 shapes, 3 return, 4 infinity, 5 remind
  TNumMngr& RepeatNumber() { return numRepeat_; }
  TNumMngr& ToneNumber(int32_t index) { return numTone_[static_cast<size_t>(index)]; }  // scale, x, y
  TtFGlyphButton* InvertButton() const { return invert_; }
  QWidget* Preview() const;

  // ---- TPopupBaseForm ----
  void RestoreState() override;
  void StoreState() override;
  void ClosePopup() override;
  void AppMessage(QEvent* event) override;
  void AppDeactivate(QWindow* newFocus) override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  void BuildMenu();
  void PrepareMenu();
  void MenuChosen(PopupMenuItem item);
  void PlaceChildren();
  int32_t BandHeight() const;
  void GradientControlsChange();
  void ToneControlsChange();
  QRect ClientRect() const;

  TtFListView* list_ = nullptr;
  PresetListKind kind_ = PresetListKind::kOther;
  int32_t savedIndex_ = -1;
  bool closeHot_ = false;
  bool closePressed_ = false;
  bool menuHot_ = false;
  bool menuShowing_ = false;
  bool showAllItem_ = false;
  bool showAll_ = false;
  bool hasPreview_ = false;
  int32_t previewSize_ = 2;
  bool updating_ = false;
  QPointer<QMenu> menu_;
  std::array<QAction*, kPopupMenuItemCount> actions_{};
  // Sizing at the edges.
  Qt::Edges sizing_;
  QRect sizeStart_;
  QPoint sizeCursor_;
  // Option rows.
  TGradientPreview* gradPreview_ = nullptr;
  TTonePreview* tonePreview_ = nullptr;
  std::array<TtFGlyphButton*, 6> gradButtons_{};
  TtFGlyphLabel* repeatLabel_ = nullptr;
  TNumLabelEditPopup* repeatEdit_ = nullptr;
  TNumMngr numRepeat_;
  std::array<TNumMngr, 3> numTone_;
  std::array<TtFGlyphLabel*, 3> toneLabels_{};
  std::array<TNumLabelEditPopup*, 3> toneEdits_{};
  TtFGlyphButton* invert_ = nullptr;
};

// ---- builders (each returns the popup, or null) ----

TPresetPopupForm* CreatePresetPopup(QWidget* owner);
// Null without a set or without brushes.
TPresetPopupForm* BuildBrushPopup(CPenMethodListCore& list, CPenMethodMngr* set);
TPresetPopupForm* BuildNibPopup(QWidget* owner, CPenShapeMngr* set, const CPenShapeObj& ownNib, int32_t start);
TPresetPopupForm* BuildGradientPopup(CGradientListCore& list, CGradMngr* set);
TPresetPopupForm* BuildTonePopup(CToneListCore& list, CToneMngr* set);
// Remembers the popup list's style, hides and frees the popup (later), clears the reference.
void FreePresetPopupForm(TPresetPopupForm*& popup);

// Registers the builder the lists' OpenPopup reaches (idempotent).
void InstallPresetPopups();

}  // namespace tf
