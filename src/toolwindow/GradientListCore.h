// The gradient list's logic (CGradientListCore): the gradient set as samples over a checkerboard,
// and the gradient options the option controls exchange through it.
#pragma once
// The list shows a set it does not own (BindSet / UnbindSet). Its view options (shape, round trip,
// infinite, repeat count) are the options gradients without their own are drawn with; they follow
// the set's options.
//
// Widget API for the tool options pane and the tool box strip (palettes/PresetListViews.h,
// TGradientListView): BindSet(set) binds, OnChange fires when the current gradient changes (its
// index is CurrentIndex, the gradient GetCurrentGradient), SetItemOptions carries the option
// controls' values, SetForeBack recolours the foreground and background stops.
//
// The gradient editor comes later: it reaches the list through GradientListServices
// (SetGradientListServices). Until installed, New and Edit refuse and say so on the developer
// output. The popup comes from the preset popup's builder (toolwindow/PresetPopupCore.h).
#include <cstdint>
#include <memory>

#include "toolwindow/PresetListCore.h"
#include "paint/Gradient.h"
#include "paint/GradientSet.h"
#include "raster/FlatImage.h"

namespace tf {

class CGradMngr;
class CGradObj;
class CColorSlotGroup;
class CGradientListCore;

class GradientListServices {
 public:
  virtual ~GradientListServices() = default;
  // Appends a copy of the selected gradient and opens the gradient editor on it.
  virtual bool EditNewGradient(CGradientListCore& list) = 0;
  virtual bool ShowGradEditor(CGradientListCore& list) = 0;
};
GradientListServices* SetGradientListServices(GradientListServices* services);
GradientListServices* GetGradientListServices();

// Shape 0..2 (3 and above become linear), switches 0 or 1 (2 and above become 0).
SGradOption SanitiseGradOption(const SGradOption& option);

class CGradientListCore : public CPresetListCore<CGradMngr> {
 public:
  CGradientListCore();
  ~CGradientListCore() override;

  // ---- overrides ----
  void DrawItemImage(TMemoryGraphic& image, const TRect& rect, uint32_t state, int32_t index) override;
  uint32_t GetItemFlags(int32_t index) override;
  std::string GetItemText(int32_t index) override;
  void SetItemText(int32_t index, const std::string& text) override;
  bool NewItem(bool redraw) override;
  bool EditItem(int32_t index) override;
  bool InsertCopy(CListViewCore* destination, int32_t index, int32_t sourceIndex, bool redraw) override;

  // ---- its own ----
  void BindSet(CGradMngr* set);
  CGradMngr* Set() const { return set_; }
  using CPresetListCore::UnbindSet;
  void GetViewOptions(SGradOption& out) const;
  void ApplyOptions(const SGradOption& options);
  void GetItemOptions(SGradOption& out) const;
  void SetItemOptions(const SGradOption& options);
  // Pixel values 0xAARRGGBB; false without a set or items.
  bool SetForeBack(uint32_t foreground, uint32_t background);
  CGradObj* GetGradient(int32_t index);
  CGradObj* GetCurrentGradient();
  CGradObj* GetWorkingGradient();
  CColorSlotGroup* GetWorkingStops();
  void AssignGradient(int32_t index, const CGradObj& gradient);
  void AssignToSelected(const CGradObj& gradient);
  bool AddGradient(std::unique_ptr<CGradObj> gradient, bool redraw);
  bool PutGradient(int32_t index, std::unique_ptr<CGradObj> gradient, bool redraw);

 protected:
  void AfterSelect() override;

 private:
  TMTC render_;
  uint8_t shape_ = 0;
  uint8_t roundTrip_ = 0;
  uint8_t infinite_ = 0;
  int32_t repeat_ = 1;
};

}  // namespace tf
