// The swatch list's logic (CSwatchListCore): a colour-swatch set shown as coloured cells.
#pragma once
// Unlike the other preset lists the swatch list owns its set: it starts with an empty one, BindSet
// moves a set in (the one it held is freed) and DetachSet hands it out again, leaving an empty
// one (the tool window takes its set back this way before the list goes). The list never opens
// a popup (styles 7 to 9 are not allowed), so no second view ever holds the same set.
//
// A swatch's colour word is 0x00RRGGBB with an .aco colour space in the top byte: the list
// draws, names and hands out the RGB part only, as pixel values 0xFFRRGGBB.
//
// The colour picker dialog comes from the widget half: PickColour asks it (an initial colour in,
// the chosen one out; false when cancelled); without it New and Edit refuse.
#include <cstdint>
#include <functional>
#include <memory>

#include "toolwindow/ListViewCore.h"

namespace tf {

class TSwatchMngr;

class CSwatchListCore : public CListViewCore {
 public:
  CSwatchListCore();
  ~CSwatchListCore() override;

  // ---- overrides ----
  int32_t GetCount() override;
  void DrawItemImage(TMemoryGraphic& image, const TRect& rect, uint32_t state, int32_t index) override;
  uint32_t GetItemFlags(int32_t) override { return kItemNoRename; }
  std::string GetItemText(int32_t index) override;
  void SetCellSize(SSize size) override;
  void UpdateScrollBar() override;
  bool NewItem(bool redraw) override;
  bool DeleteItem(int32_t index, bool redraw) override;
  bool InsertCopy(CListViewCore* destination, int32_t index, int32_t sourceIndex, bool redraw) override;
  bool PutCurrentAt(int32_t index, bool redraw) override;
  bool CopyCurrentTo(CListViewCore* destination, int32_t index, bool redraw) override;
  bool EditItem(int32_t index) override;
  bool GetModified() override;
  void SetModified(bool flag) override;

  // ---- its own ----
  // Takes the set (null is ignored; the set already held only refreshes).
  void BindSet(std::unique_ptr<TSwatchMngr> set);
  std::unique_ptr<TSwatchMngr> DetachSet();
  TSwatchMngr& Set() { return *set_; }
  // The selected swatch's colour with option bit 0 (and a valid selection), else the fallback.
  uint32_t GetCurrentColour();
  // 0xFFRRGGBB; the fallback colour for an invalid index.
  uint32_t GetColour(int32_t index);
  // False for an invalid index; fires the change callback.
  bool SetColour(int32_t index, uint32_t colour);
  // The colour a click adds: the query's answer, else the selected swatch's, else 0.
  uint32_t GetAddColour();
  bool InsertColour(int32_t index, uint32_t colour, bool redraw);
  uint32_t FallbackColour() const { return fallback_; }

  // The colour to add, asked of the owner (the tool window's drawing colour).
  std::function<bool(CSwatchListCore& view, uint32_t& colour)> OnColourQuery;
  Callback OnSetBound;
  // The colour picker dialog: colour in (initial), out (chosen); false when cancelled.
  std::function<bool(uint32_t& colour)> PickColour;

 private:
  void StoreLayout();
  // The index a swatch put at index lands on.
  int32_t LandingIndex(int32_t index);

  std::unique_ptr<TSwatchMngr> set_;
  uint32_t fallback_ = 0xFF000000u;
};

// The swatch item text: "R %3.3d, G %3.3d, B %3.3d".
std::string SwatchItemText(uint32_t colour);

}  // namespace tf
