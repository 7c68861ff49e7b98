// The nib list's logic (CPenNibListCore): the nib set as nib previews, with the list's own nib in
// front of it.
#pragma once
// The list shows a nib set it does not own (BindSet / UnbindSet). Position 0 may show the list's
// own nib (a private CPenShapeObj): the nib the current tool uses when it is not one of the set.
// With the own-nib item shown, position p > 0 is set index p - 1; without it position p is set
// index p.
//
// Widget API (toolwindow/qt/NibListView.h, TPenNibListView): the nib popup of the tool options pane and
// the nib pages of the preset editors bind the tool window's nib set; OnChange reports a new
// current nib (GetCurrentShape).
//
// The nib editor comes later: it reaches the list through NibListServices (SetNibListServices).
// Until installed, New and Edit refuse and say so on the developer output. The popup comes from
// the preset popup's builder (toolwindow/PresetPopupCore.h).
#include <cstdint>
#include <memory>
#include <string>

#include "toolwindow/ListViewCore.h"

namespace tf {

class CPenShapeMngr;
class CPenShapeObj;
class CPenNibListCore;

class NibListServices {
 public:
  virtual ~NibListServices() = default;
  // Appends a copy of the selected nib and opens the nib editor on it.
  virtual bool EditNewPenNib(CPenNibListCore& list) = 0;
  virtual bool ShowNibEditor(CPenNibListCore& list) = 0;
};
NibListServices* SetNibListServices(NibListServices* services);
NibListServices* GetNibListServices();

// The item text (UTF-8): "半径 %0.4gpx, 最小 %0.0f%%" of the radius and the minimum ratio x 100.
std::string NibItemText(const CPenShapeObj& nib);

class CPenNibListCore : public CListViewCore {
 public:
  CPenNibListCore();
  ~CPenNibListCore() override;

  // ---- overrides ----
  bool IsValidIndex(int32_t position) override;
  int32_t GetCount() override;
  uint32_t GetItemFlags(int32_t position) override;
  std::string GetItemText(int32_t position) override;
  void DrawItemImage(TMemoryGraphic& image, const TRect& rect, uint32_t state, int32_t position) override;
  int32_t GetSelected() override;
  void SetSelected(int32_t position) override;
  bool CanDelete(int32_t position) override;
  bool DeleteItem(int32_t position, bool redraw) override;
  bool NewItem(bool redraw) override;
  bool EditItem(int32_t position) override;
  bool InsertCopy(CListViewCore* destination, int32_t index, int32_t sourcePosition, bool redraw) override;
  bool OpenPopup() override;
  bool ClosePopup() override;
  bool GetModified() override;
  void SetModified(bool flag) override;

  // ---- its own ----
  void BindSet(CPenShapeMngr* set);
  CPenShapeMngr* UnbindSet();
  CPenShapeMngr* Set() const { return set_; }
  // The own nib copies the nib; with select and the own-nib item shown it is selected, else the
  // owner is told.
  void SetOwnNib(const CPenShapeObj& nib, bool select);
  CPenShapeObj& OwnNib() { return *ownNib_; }
  bool OwnNibInUse() const { return ownNibInUse_; }
  bool OwnNibItem() const { return ownNibItem_ != 0; }
  CPenShapeObj* GetShape(int32_t position);
  CPenShapeObj* GetCurrentShape();
  // Shows or hides the own-nib item, keeping the same nib selected.
  void SetOwnNibItem(bool flag);
  bool AddShape(std::unique_ptr<CPenShapeObj> nib, bool redraw);
  bool PutShape(int32_t position, std::unique_ptr<CPenShapeObj> nib, bool redraw);
  // Nibs too large for their cell are labelled with their radius.
  void SetRadiusLabel(bool on) { radiusLabel_ = on; }
  bool RadiusLabel() const { return radiusLabel_; }

  Callback OnSetBound;

 private:
  int32_t SetIndexOf(int32_t position) const { return position - ownNibItem_; }

  CPenShapeMngr* set_ = nullptr;
  int32_t ownNibItem_ = 1;
  std::unique_ptr<CPenShapeObj> ownNib_;
  bool ownNibInUse_ = true;
  bool radiusLabel_ = true;
  TMemoryGraphic preview_;
};

}  // namespace tf
