// The nib list's logic (CPenNibListCore): the nib set as nib previews, with an optional item in
// front of the set, the list's own nib (the tool's nib when it is not one of the set).
#pragma once
// Widget: palettes/NibListView.h (TPenNibListView). The nib editor and the nib popup come with
// the preset editors (NibListServices); until installed, New, Edit and the popup refuse and say
// so on the developer output.
#include <cstdint>
#include <memory>

#include "app/ListViewCore.h"
#include "raster/MemoryGraphic.h"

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
  virtual ListPopup* OpenNibPopup(CPenNibListCore& list) = 0;
  virtual bool CloseNibPopup(CPenNibListCore& list, ListPopup* popup) = 0;
};
NibListServices* SetNibListServices(NibListServices* services);

class CPenNibListCore : public CListViewCore {
 public:
  CPenNibListCore();
  ~CPenNibListCore() override;

  int32_t GetCount() override;
  bool IsValidIndex(int32_t position) override;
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

  void BindSet(CPenShapeMngr* set);
  CPenShapeMngr* UnbindSet();
  CPenShapeMngr* Set() const { return set_; }
  // The own nib copies the nib; with select and the own-nib item shown it is selected.
  void SetOwnNib(const CPenShapeObj& nib, bool select);
  CPenShapeObj* GetShape(int32_t position);
  CPenShapeObj* GetCurrentShape();
  bool OwnNibItem() const { return ownItem_; }
  void SetOwnNibItem(bool flag);
  bool OwnNibInUse() const { return ownInUse_; }
  bool AddShape(std::unique_ptr<CPenShapeObj> nib, bool redraw);
  bool PutShape(int32_t position, std::unique_ptr<CPenShapeObj> nib, bool redraw);
  void SetRadiusLabel(bool on) { radiusLabel_ = on; }

  Callback OnSetBound;

 private:
  int32_t Offset() const { return ownItem_ ? 1 : 0; }

  CPenShapeMngr* set_ = nullptr;
  std::unique_ptr<CPenShapeObj> own_;
  bool ownItem_ = true;
  bool ownInUse_ = true;
  bool radiusLabel_ = true;
  TMemoryGraphic preview_;
};

}  // namespace tf
