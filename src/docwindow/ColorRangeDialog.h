// Select > colour range: what its dialog keeps and computes without widgets (the colour list,
// the modes, the preview source, its coverage and its pictures) and the menu command.
#pragma once
// The dialog (docwindow/qt/ColorMaskDialog.h) shows the source (the active layer or the displayed
// picture) and a small preview of the selection the colour list gives. The preview is computed
// on a copy of the source resampled to the preview's size; OK hands the list and the settings to
// TPaper::ColorRangeSelect, which computes the coverage of the whole source.
#include <cstdint>
#include <functional>
#include <vector>

#include "document/ColorMask.h"
#include "raster/BlockVMTC.h"
#include "raster/FlatImage.h"

namespace tf {

class TPaper;
class TFlowImage;

// The values the dialog opens with (the last range, display and source), kept for the run.
struct SColorRangeMemory {
  int32_t range = 50;
  int32_t display = 0;  // 0 grey, 1 colour over white, 2 colour over black
  int32_t source = 0;   // 0 the active layer, 1 the displayed picture
};
SColorRangeMemory& ColorRangeMemory();

// The preview's size inside a box: the longer side fills the box, the shorter trunc(short / long
// x side), at least 1 (a 10000 x 1 canvas still has a one-pixel row).
SSize ColorRangePreviewSize(int32_t areaWidth, int32_t areaHeight, int32_t boxWidth, int32_t boxHeight);

class CColorRangeDialog {
 public:
  enum class AddResult { kAdded, kIgnored, kFull };
  static constexpr uint32_t kRangeDelayMs = 500;

  // Binds to the document's layer, takes the source area for the source given and resamples the
  // preview source into a preview fitted to the box; false when there is no layer.
  bool Setup(TPaper& paper, int32_t layer, int32_t source, int32_t boxWidth, int32_t boxHeight);
  // Another source: resampled, recomputed in full.
  bool SetSource(int32_t source);
  int32_t Source() const { return settings_.source; }

  // Mode 0 new, 1 add, 2 remove.
  void SetMode(int32_t mode) { mode_ = mode; }
  int32_t Mode() const { return mode_; }
  // The list := one add entry of the colour at the current range; the preview channel cleared.
  void ResetColours(uint32_t strokeColour);
  // A picked pixel (alpha 0 is ignored): mode 0 makes it the only entry; modes 1 and 2 first drop
  // an entry of the same colour and kind, then append it while fewer than 256 are in use.
  AddResult AddColour(uint32_t pixel);
  // The range (1..255) of the last entry and of the next ones; the time of the change noted.
  void SetRange(int32_t range, uint32_t now);
  int32_t Range() const { return range_; }
  // The range rested kRangeDelayMs: the preview is recomputed in full (true when it was due).
  bool RangeTimerDue(uint32_t now);
  bool TimerArmed() const { return timerArmed_; }

  // Brings the preview channel up to date (in full when flagged, else the last entry on top).
  void Update();
  bool OutOfDate() const { return outOfDate_; }
  // The preview picture of the channel for the display given.
  void Render(int32_t display, TMTC& picture) const;

  SSize PreviewSize() const { return {previewWidth_, previewHeight_}; }
  // The preview source's pixel (0 outside).
  uint32_t PreviewPixel(int32_t x, int32_t y) const;
  const TChannel& Channel() const { return channel_; }
  const SColorRangeSettings& Settings() const { return settings_; }
  const SColorEntry* Entries() const { return entries_.data(); }
  int32_t Count() const { return settings_.count; }
  TRect SourceArea() const { return area_; }

 private:
  bool Resample();
  void FlagFull() {
    full_ = true;
    outOfDate_ = true;
  }

  TPaper* paper_ = nullptr;
  int32_t layer_ = 0;
  int32_t boxWidth_ = 1, boxHeight_ = 1;
  int32_t previewWidth_ = 1, previewHeight_ = 1;
  TRect area_{0, 0, 0, 0};
  CBlockVMTC previewSource_;
  TChannel channel_;
  CColorMask mask_;
  SColorRangeSettings settings_{};
  std::vector<SColorEntry> entries_ = std::vector<SColorEntry>(kMaxColorEntries);
  int32_t mode_ = 0;
  int32_t range_ = 50;
  bool outOfDate_ = false;
  bool full_ = false;
  bool timerArmed_ = false;
  uint32_t lastChange_ = 0;
};

// The source preview's picture of a window of the canvas (canvas coordinates): source 0 the
// layer's store under it (canvas point + the layer's offset; transparent where the store does not
// reach), source 1 the displayed picture, made opaque when the document shows its canvas colour.
// The image takes the window's size first. False without a store or picture, or when the image
// cannot be had.
bool ColorRangeSourceWindow(TPaper& paper, int32_t layer, int32_t source, const TRect& window, TMTC& image);

// Runs the dialog modally for the document's layer; on OK fills the settings and the list and
// answers true. Installed by the window system's half (docwindow/qt/ColorMaskDialog.h).
using ColorRangeDialogRunner =
    std::function<bool(TPaper& paper, TFlowImage* flow, int32_t layer, SColorRangeSettings& settings,
                       std::vector<SColorEntry>& entries)>;
ColorRangeDialogRunner SetColorRangeDialogRunner(ColorRangeDialogRunner runner);

// Select > colour range: when the window accepts a command and the layer exists, warns "有効な
// 選択範囲がありません" when the layer and the selection do not meet; otherwise the dialog, and on
// OK the selection from the colours, recorded, over the active mask. Out of memory and exceptions
// are reported with the document's command reports.
bool ColorRangeCommand(TPaper& paper, TFlowImage* flow, int32_t layer);

}  // namespace tf
