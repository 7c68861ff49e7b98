// What the levels and colour adjustment dialogs open with, the blocks they build from their
// controls, and what OK remembers.
#pragma once
// Brightness/contrast, colour balance and hue/saturation open at neutral values (their check
// boxes but the monotone one as remembered), so Filter > Repeat applies the remembered values
// while the dialog starts afresh; posterize and threshold reopen at their last values; levels
// opens at the defaults with the remembered linear flag. Blocks:
//   BrightnessContrast  words 0, 1 RoundHalfAway(brightness, contrast), byte 8 linear
//   ColorBalance        Single exponents red, green, blue at 0, 4, 8
//   HueSaturation       words 0..2 RoundHalfAway(hue wrapped), saturation, lightness; byte 12
//                       monotone, byte 13 linear
//   Posterize           word 0 RoundHalfAway(levels)
//   Threshold           byte 0 RoundHalfAway(threshold), byte 1 source 1 (colour by luminance)
//   Levels              24 bytes (filters/ColourAdjust.h)
// The colour balance's synchronise box is remembered beside its block (it is not recorded).
#include <cstdint>

#include "filters/FilterCommands.h"

namespace tf {

struct SAdjustDialogValues {
  float a = 0;  // brightness, red exponent, hue, levels, threshold
  float b = 0;  // contrast, green exponent, saturation
  float c = 0;  // blue exponent, lightness
  bool check = false;   // synchronise, monotone, reverse
  bool linear = false;  // brightness/contrast and hue/saturation
  bool preview = true;
};

bool IsAdjustDialog(FilterKey key);
SAdjustDialogValues LoadAdjustDialog(FilterKey key);
// The block of the row's size (cleared first; not for the gradient map or levels).
void BuildAdjustBlock(FilterKey key, const SAdjustDialogValues& values, uint8_t* block);
// OK: the block, the dialog's own values and the preview state become the remembered ones.
void ConfirmAdjustDialog(FilterKey key, const uint8_t* block, const SAdjustDialogValues& values, bool preview);
// The colour balance's remembered synchronise box.
uint8_t& ColorBalanceSyncMemory();
// The gradient map's remembered reverse flag.
void ConfirmGradientMapDialog(bool reverse, bool preview);

// Levels: the remembered block (every channel and the linear flag) and the preview switch.
void ConfirmLevelsDialog(const uint8_t block[24], bool preview);
bool RememberedLevelsLinear();

}  // namespace tf
