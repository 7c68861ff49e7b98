// CHistogramData: the colour histogram of a layer within the selection (red, green, blue and
// luminance), its picture, and the automatic levels and threshold read from it; the arithmetic of
// the levels sliders (TLevelsTrackbar's knobs, hits and drags) and of the levels dialog's edits.
#pragma once
// Weights: a pixel of alpha a at selection value c adds c * a / 65025 to its bins. The sums are
// kept as 64-bit integers of c * a and made Single once at the end, so a large flat layer does
// not stall where a Single sum stops growing (2^24).
#include <cstdint>

#include "raster/Geometry.h"

namespace tf {

class CBlockVMTC;
class CMaskData;
class TMemoryGraphic;

class CHistogramData {
 public:
  static constexpr int32_t kWidth = 258;
  static constexpr int32_t kHeight = 102;
  static constexpr int32_t kRed = 0, kGreen = 1, kBlue = 2, kLuminance = 3;

  CHistogramData();
  // Stores the source (the layer store, the layer's offsets: canvas = store - offset, the store
  // rectangle to count, the selection) and counts. True when an image and a mask are given and
  // the rectangle is not empty; otherwise the histogram is empty.
  bool SetSource(const CBlockVMTC* image, int32_t offsetX, int32_t offsetY, const TRect& rect, const CMaskData* mask);
  void Count();

  float Bin(int32_t channel, int32_t index) const { return bins_[channel & 3][index & 255]; }
  float Largest(int32_t channel) const { return largest_[channel & 3]; }
  int32_t NonEmpty(int32_t channel) const { return nonEmpty_[channel & 3]; }
  // 255 when empty.
  int32_t Lowest(int32_t channel) const { return lowest_[channel & 3]; }
  // 0 when empty.
  int32_t Highest(int32_t channel) const { return highest_[channel & 3]; }
  float Total() const { return total_; }

  // The picture (kWidth x kHeight, resized when needed) for display 0 (red, green and blue
  // multiplied over each other), 1..3 (one colour) or 4 (luminance in black).
  bool Draw(TMemoryGraphic& g, int32_t display) const;

 private:
  void Clear();

  const CBlockVMTC* image_ = nullptr;
  int32_t offsetX_ = 0, offsetY_ = 0;
  TRect rect_{0, 0, 0, 0};
  const CMaskData* mask_ = nullptr;
  float bins_[4][256];
  float largest_[4];
  int32_t nonEmpty_[4];
  int32_t lowest_[4];
  int32_t highest_[4];
  float total_ = 0;
};

// The bar colours of the histogram (0xRRGGBB as pixels).
inline constexpr uint32_t kHistogramRed = 0xFFCC5555u;
inline constexpr uint32_t kHistogramGreen = 0xFF55CC55u;
inline constexpr uint32_t kHistogramBlue = 0xFF5555CCu;

// Automatic levels of one colour channel from its lowest and highest non-empty bin: the input
// minimum and maximum (empty: 127 and 255; all 40: 39 and 41).
void AutoLevelsOf(int32_t lowest, int32_t highest, int32_t& inputMin, int32_t& inputMax);
// The levels block reset to the compiled defaults, then red, green and blue (block channels 1..3)
// set from the histogram; the master channel keeps its defaults.
void AutoLevelsBlock(const CHistogramData& histogram, bool linear, uint8_t block[24]);
// The levels block of the compiled defaults with the linear flag given.
void DefaultLevelsBlock(bool linear, uint8_t block[24]);
// The automatic threshold from the luminance's lowest and highest non-empty bin (10..200: 105).
int32_t AutoThresholdOf(const CHistogramData& histogram);

// ---------------------------------------------------------------------------------------------
// The levels sliders

enum class TLevelsTrackbarType : uint8_t { ltInput, ltOutput };
enum class TLevelsChannel : uint8_t { lcRGB, lcRed, lcGreen, lcBlue };
enum class TLevelsTrackbarPart : uint8_t { ltpMin, ltpMax, ltpMid, ltpNone };

struct CLevelsTrackbarLogic {
  TLevelsTrackbarType type = TLevelsTrackbarType::ltInput;
  float min = 0;
  float max = 1;
  float mid = 0.5f;  // relative: its place is min + (max - min) * mid
  TLevelsTrackbarPart drag = TLevelsTrackbarPart::ltpNone;

  bool IsInput() const { return type == TLevelsTrackbarType::ltInput; }
  float AbsoluteMid() const { return min + (max - min) * mid; }
  float Position(TLevelsTrackbarPart part) const;
  // The knob nearest to x (relative to the track's left) on a track of the width given: the
  // maximum on a tie; an input slider's midtone when at least as near as the winner.
  TLevelsTrackbarPart HitTest(int32_t x, int32_t trackWidth) const;
  // The value a drag to fraction p gives the part (an input slider keeps the knobs in order).
  // The midtone keeps its value where the two end knobs meet (no width to measure it in).
  float DragValue(TLevelsTrackbarPart part, float p) const;
  // Clamps to 0..1 and stores; true when the stored position changed. A value that is not a
  // finite number changes nothing.
  bool SetPart(TLevelsTrackbarPart part, float value);
};

// Where a knob of the width given is drawn on a control of the width given.
int32_t LevelsKnobX(int32_t controlWidth, int32_t markWidth, float position);
// Rounds half away from zero (the sliders' hits and knob places).
int32_t RoundHalfAwayF(double x);

// Leaving an input edit repairs a crossing: when max is not above min, leaving the minimum raises
// the maximum to min + 1, leaving the maximum lowers the minimum to max - 1 (within 0..255).
void RepairLevelsCrossing(float& inputMin, float& inputMax, bool leavingMin);

}  // namespace tf
