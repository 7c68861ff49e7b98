// TNumberRow: one number of a filter dialog: caption, number edit, unit and track bar over one
// value model, kept in step.
#pragma once
#include <cstdint>
#include <memory>

#include "controls/NumMngr.h"
#include "controls/TrackbarGeometry.h"

class QLabel;
class QWidget;

namespace tf {

class TFormFilter;
class TGraphicTrackbar;
class TNumEdit;
class TPickerColorCell;

struct SNumberRowSetup {
  const char* caption = "";
  const char* unit = "";
  float min = 0, max = 100, step = 1, value = 0;
  const char* format = "%1.0f";
  bool wrap = false;              // -180..180
  bool centre = false;            // the track bar's middle is centreValue
  float centreValue = 0;
  TGraphicTrackbarOrientation orientation = TGraphicTrackbarOrientation::gtHorizontal;
  bool track = true;              // without: caption, edit and unit only
};

class TNumberRow {
 public:
  // Places the row on the form at (left, top); its model, edit and bar report to the form.
  TNumberRow(TFormFilter& form, const SNumberRowSetup& setup, int32_t left, int32_t top);
  ~TNumberRow();
  TNumberRow(const TNumberRow&) = delete;
  TNumberRow& operator=(const TNumberRow&) = delete;

  // The model's change moves the bar, the bar's sets the model: true when sender was either.
  bool Sync(const void* sender);
  // The value and the bar's position.
  void Load(float value);
  void SyncTrack();
  void SetEnabled(bool enabled);

  TNumMngr& Num() { return num_; }
  float Value() const { return num_.Value(); }
  TNumEdit* Edit() const { return edit_; }
  TGraphicTrackbar* Track() const { return track_; }
  QLabel* Label() const { return label_; }

 private:
  TNumMngr num_;
  QLabel* label_ = nullptr;
  TNumEdit* edit_ = nullptr;
  QLabel* unit_ = nullptr;
  TGraphicTrackbar* track_ = nullptr;
};

// The number model properties a row's setup gives (range, step, centre, wrap).
SNumMngrProps NumberRowProps(const SNumberRowSetup& setup);

// A colour cell's colour as a packed pixel with alpha 255, and the cell set from one.
uint32_t CellPixel(const TPickerColorCell* cell);
void SetCellPixel(TPickerColorCell* cell, uint32_t pixel);
// The tool window's colours, or the fallbacks when there is no tool window.
void ToolColoursOr(uint32_t& foreground, uint32_t& background, uint32_t fallbackFore, uint32_t fallbackBack);

}  // namespace tf
