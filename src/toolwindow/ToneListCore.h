// The tone list's logic (CToneListCore): the tone set as tiles of its patterns and screen tones,
// and the placement (offset, scale, inversion) of the current tone.
#pragma once
// Widget API for the tool options pane's tone strip (toolwindow/qt/ToneListView.h, TToneListView):
// BindSet(set) binds the tool window's tone set, OnChange reports a new current tone
// (CurrentIndex, GetCurrentPattern), SetToneParams carries the placement controls.
//
// The tone editor comes later (ToneListServices); until installed, New and Edit refuse and say so
// on the developer output. The popup comes from the preset popup's builder (toolwindow/PresetPopupCore.h).
#include <cstdint>
#include <memory>

#include "toolwindow/PresetListCore.h"
#include "paint/ToneSet.h"
#include "raster/FlatImage.h"

namespace tf {

class CToneMngr;
class CPat8;
class CPatObj;
class CToneListCore;

class ToneListServices {
 public:
  virtual ~ToneListServices() = default;
  virtual bool EditNewTone(CToneListCore& list) = 0;
  virtual bool ShowToneEditor(CToneListCore& list) = 0;
};
ToneListServices* SetToneListServices(ToneListServices* services);

class CToneListCore : public CPresetListCore<CToneMngr> {
 public:
  CToneListCore();
  ~CToneListCore() override;

  void DrawItemImage(TMemoryGraphic& image, const TRect& rect, uint32_t state, int32_t index) override;
  uint32_t GetItemFlags(int32_t) override { return 0; }
  std::string GetItemText(int32_t index) override;
  void SetItemText(int32_t index, const std::string& text) override;
  bool NewItem(bool redraw) override;
  bool EditItem(int32_t index) override;
  bool InsertCopy(CListViewCore* destination, int32_t index, int32_t sourceIndex, bool redraw) override;

  void BindSet(CToneMngr* set);
  CToneMngr* Set() const { return set_; }
  using CPresetListCore::UnbindSet;
  CPat8* GetPattern(int32_t index);
  CPat8* GetCurrentPattern();
  CPat8* GetWorkingPattern();
  // The placement of the current tone; equal values change nothing. Returns true when it changed.
  bool SetToneParams(int32_t x, int32_t y, int32_t scale, bool invert);
  bool AddPattern(std::unique_ptr<CPat8> pattern, bool redraw);
  bool PutPattern(int32_t index, std::unique_ptr<CPat8> pattern, bool redraw);
  // Times the working copy was rebuilt / updated by SetToneParams (tests).
  int32_t rebuilds = 0;
  int32_t updates = 0;

 private:
  TMTC render_;
};

}  // namespace tf
