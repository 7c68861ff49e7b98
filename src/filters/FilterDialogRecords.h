// What the dialogs of the tiles, zoom blur, distortions, clouds/rock, plasma and custom kernel
// filters show and build, without widgets: their opening values, their blocks and what OK
// remembers; the centre pad's arithmetic; the scale dialog's linked sizes.
#pragma once
// Blocks (every number made integer with RoundHalfAway):
//   Tiles       byte 0 shape (1 squares), byte 1 third colour used, uint16 width at 2, at 4, 8
//               and 12 a colour's B, G, R and its opacity byte (opacity x 255 / 100)
//   RadialBlur  int16 x and y offsets from the middle of Bounds, amount byte 4, the layer's
//               alpha protection at 5, sampler byte 6 = 1
//   Polar       direction byte (255 without a choice), the layer's alpha protection at 1
//   Rotate      Single angle (the dialog's negated), alpha protection at 4, method byte 5 = 1
//   Scale       int32 new width and height (negative when mirrored), alpha protection at 8,
//               method byte 9 = 1
//   Wave        horizontal count, vertical count, horizontal strength, vertical strength,
//               Single phase in radians at 4
//   Twirl       int16 angle, sampler byte 2 = 1
//   CloudsRock  colour A ("色2"), colour B ("色1"), seed, uint16 tile width and height, uint16
//               contrast, uint16 softness (0 for clouds)
//   Plasma      seed, monochrome byte 4, uint16 roughness (contrast x 256 / 100) at 6, blend mode
//               at 8, opacity byte (x 255 / 100) at 9
//   Custom      the 108-byte kernel record of a 50-byte block
// Only OK writes the remembered values, with one exception the clouds dialog makes on purpose:
// its kind switch keeps the contrast of the kind being left at once.
#include <cstdint>

#include "filters/FilterCommands.h"
#include "filters/FilterDialogValues.h"
#include "raster/Geometry.h"
#include "controls/NumMngr.h"

namespace tf {

// ---- Tiles

struct STilesDialogValues {
  bool squares = true;
  float width = 32;
  uint32_t colours[3]{};  // packed pixels; the block takes B, G, R
  bool third = false;
  float opacity[3]{100, 100, 100};  // percent
  bool preview = true;
};
// Colours 1 and 2 from the tool window (foreground, background), colour 3 as remembered.
STilesDialogValues LoadTilesDialog(uint32_t foreground, uint32_t background);
void BuildTilesBlock(const STilesDialogValues& values, uint8_t block[16]);
// The colour of the block's slot 0..2 as a packed pixel with alpha 255.
uint32_t TilesBlockColour(const uint8_t block[16], int32_t slot);

// ---- Zoom blur

struct SZoomBlurDialogValues {
  float amount = 1;
  int32_t boundsWidth = 0;  // the Bounds size noted at opening (the offsets' ranges)
  int32_t boundsHeight = 0;
  bool preview = false;
};
SZoomBlurDialogValues LoadZoomBlurDialog(const TRect& bounds);
void BuildZoomBlurBlock(float amount, float x, float y, uint8_t alphaProtect, uint8_t block[8]);
// OK: the offsets and amount of the block, and the Bounds size they were made for.
void ConfirmZoomBlurDialog(const uint8_t block[8], int32_t boundsWidth, int32_t boundsHeight, bool preview);

// ---- The centre pad

// The knob's positions 0..1 of a point of a pad width x height: ((x - 2) / (width - 4),
// (y - 2) / (height - 4)), clamped; a side under 5 pixels gives 0.5.
void TrackAreaPointToPos(int32_t width, int32_t height, int32_t x, int32_t y, float& horizontal, float& vertical);
// Grid line i (1..3) along a side: i x (side - 5) div 4 + 2.
int32_t TrackAreaGridLine(int32_t side, int32_t i);
// The top-left of a glyph of the knob's size centred on the positions.
TPoint TrackAreaKnobOrigin(int32_t width, int32_t height, float horizontal, float vertical, int32_t glyphWidth,
                           int32_t glyphHeight);

// ---- Polar coordinates, rotate, wave, twirl

void BuildPolarBlock(int32_t direction, uint8_t alphaProtect, uint8_t block[8]);
void BuildRotateBlock(float dialogAngle, uint8_t alphaProtect, uint8_t block[8]);
struct SWaveDialogValues {
  float verticalCount = 1, verticalStrength = 10, horizontalCount = 1, horizontalStrength = 10;
  float phase = 0;  // degrees
};
SWaveDialogValues LoadWaveDialog();
void BuildWaveBlock(const SWaveDialogValues& values, uint8_t block[8]);
float LoadTwirlDialog();
void BuildTwirlBlock(float angle, uint8_t block[8]);
// OK of the dialogs that remember their block as it stands (polar, rotate, wave, twirl, tiles).
void ConfirmBlockDialog(FilterKey key, const uint8_t* block, bool preview);

// ---- Scale

// The four sizes of the scale dialog and their links: widths in pixels and percent of W0 (the
// Bounds' width), heights likewise; with the aspect lock on a change of one side's percentage
// carries to the other.
class CScaleDialogModel {
 public:
  CScaleDialogModel();
  // Ranges and values for Bounds of w0 x h0; the lock as remembered; mirrors off.
  void Load(int32_t w0, int32_t h0);
  // x pixels of width (percentEditFocused: the percent edit is being typed into and keeps its
  // text); ApplyHeight the same with the axes exchanged.
  void ApplyWidth(float x, bool percentEditFocused);
  void ApplyHeight(float y, bool percentEditFocused);
  // "リセット(&R)": the lock on, the mirrors off, the sizes of Bounds.
  void Reset();
  void Build(uint8_t alphaProtect, uint8_t block[16]) const;
  // OK: the percentages (negative when mirrored), the lock as on.
  void Confirm(bool preview) const;

  TNumMngr numW, numWS, numH, numHS;
  bool lock = true;
  bool mirrorH = false;
  bool mirrorV = false;
  int32_t W0() const { return w0_; }
  int32_t H0() const { return h0_; }

 private:
  int32_t w0_ = 1;
  int32_t h0_ = 1;
};

// ---- Clouds/rock and plasma

struct SCloudsDialogValues {
  uint32_t colour1 = 0;  // "色1" (the tool window's foreground at opening)
  uint32_t colour2 = 0;  // "色2"
  bool rock = false;
  float contrast = 100;
  float softness = 50;
  float width = 256, height = 256;
  bool wrap = true;
  uint32_t seed = 0;
  bool preview = true;
};
SCloudsDialogValues LoadCloudsDialog(uint32_t foreground, uint32_t background);
// The contrast remembered for a kind; the switch keeps the contrast shown for the kind left.
float CloudsKindContrast(bool rock);
void SwitchCloudsKind(bool fromRock, float shownContrast);
void BuildCloudsBlock(const SCloudsDialogValues& values, int32_t storeWidth, int32_t storeHeight, uint8_t block[24]);
void ConfirmCloudsDialog(const SCloudsDialogValues& values, bool preview);

struct SPlasmaDialogValues {
  bool monochrome = false;
  float contrast = 100;
  int32_t mode = 0;
  float opacity = 100;
  uint32_t seed = 0;
  bool preview = true;
};
SPlasmaDialogValues LoadPlasmaDialog();
void BuildPlasmaBlock(const SPlasmaDialogValues& values, uint8_t block[16]);
void ConfirmPlasmaDialog(const SPlasmaDialogValues& values);

// ---- Custom kernel

// The remembered 27 integers (25 weights, divisor, offset) and preview box.
void LoadCustomDialog(int32_t kernel[27]);
void ConfirmCustomDialog(const int32_t kernel[27], bool preview);

}  // namespace tf
