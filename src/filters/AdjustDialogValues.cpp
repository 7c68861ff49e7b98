/*
 * Maps the adjustment dialogs' controls to and from the remembered filter memory. LoadAdjustDialog
 * gives what a dialog opens with, BuildAdjustBlock packs its controls into a block, and the
 * Confirm routines store that block with the check boxes and preview switch on OK.
 */
#include "filters/AdjustDialogValues.h"

#include <cstring>

#include "filters/Convolve.h"
#include "filters/FilterBlocks.h"
#include "filters/FilterDialogValues.h"

namespace tf {

// Only these five keys count; the gradient map and levels have their own Confirm routines, though
// LoadAdjustDialog also reads the gradient map's reverse flag.
bool IsAdjustDialog(FilterKey key) {
  switch (key) {
    case FilterKey::BrightnessContrast:
    case FilterKey::ColorBalance:
    case FilterKey::HueSaturation:
    case FilterKey::Posterize:
    case FilterKey::Threshold:
      return true;
    default:
      return false;
  }
}

// Kept in the row's inline bytes, which a 16-byte block neither uses nor records.
uint8_t& ColorBalanceSyncMemory() { return FilterMemory(FilterKey::ColorBalance).inlineBytes[0]; }

// Only flags and the posterize and threshold values come from memory; brightness, contrast, hue,
// saturation and lightness stay 0, and the colour balance exponents start at 1.0. Hue/saturation's
// monotone byte 12 is not read, so its check starts false.
SAdjustDialogValues LoadAdjustDialog(FilterKey key) {
  const uint8_t* m = FilterMemory(key).block;
  SAdjustDialogValues v;
  v.preview = FilterPreviewMemory(key);
  switch (key) {
    case FilterKey::BrightnessContrast: v.linear = m[8] != 0; break;
    case FilterKey::ColorBalance:
      v.a = v.b = v.c = 1.0f;
      v.check = ColorBalanceSyncMemory() != 0;
      break;
    case FilterKey::HueSaturation: v.linear = m[13] != 0; break;
    case FilterKey::Posterize: v.a = static_cast<float>(BlockWord(m, 0)); break;
    case FilterKey::Threshold: v.a = m[0]; break;
    case FilterKey::GradientMap: v.check = FilterMemory(key).gradientReverse != 0; break;
    default: break;
  }
  return v;
}

// The block must hold at least the row's blockSize bytes; the unused bytes stay 0. Threshold
// example: 127.5 rounds half away from zero to 128 in byte 0.
void BuildAdjustBlock(FilterKey key, const SAdjustDialogValues& v, uint8_t* block) {
  std::memset(block, 0, static_cast<size_t>(FilterRow(key).blockSize));
  switch (key) {
    case FilterKey::BrightnessContrast:
      SetBlockWord(block, 0, RoundHalfAway(v.a));
      SetBlockWord(block, 1, RoundHalfAway(v.b));
      block[8] = v.linear ? 1 : 0;
      break;
    case FilterKey::ColorBalance:
      std::memcpy(block + 0, &v.a, 4);
      std::memcpy(block + 4, &v.b, 4);
      std::memcpy(block + 8, &v.c, 4);
      break;
    case FilterKey::HueSaturation:
      SetBlockWord(block, 0, RoundHalfAway(WrapAngle180(v.a)));
      SetBlockWord(block, 1, RoundHalfAway(v.b));
      SetBlockWord(block, 2, RoundHalfAway(v.c));
      block[12] = v.check ? 1 : 0;
      block[13] = v.linear ? 1 : 0;
      break;
    case FilterKey::Posterize: SetBlockWord(block, 0, RoundHalfAway(v.a)); break;
    case FilterKey::Threshold:
      block[0] = static_cast<uint8_t>(RoundHalfAway(v.a));
      block[1] = 1;
      break;
    default: break;
  }
}

void ConfirmAdjustDialog(FilterKey key, const uint8_t* block, const SAdjustDialogValues& v, bool preview) {
  RememberFilterBlock(key, block, FilterRow(key).blockSize);
  // The synchronise flag is not in the block, so it is stored on its own.
  if (key == FilterKey::ColorBalance) ColorBalanceSyncMemory() = v.check ? 1 : 0;
  FilterPreviewMemory(key) = preview;
}

void ConfirmGradientMapDialog(bool reverse, bool preview) {
  FilterMemory(FilterKey::GradientMap).gradientReverse = reverse ? 1 : 0;
  FilterPreviewMemory(FilterKey::GradientMap) = preview;
}

void ConfirmLevelsDialog(const uint8_t block[24], bool preview) {
  RememberFilterBlock(FilterKey::Levels, block, 24);
  FilterPreviewMemory(FilterKey::Levels) = preview;
}

// Byte 20 of the remembered 24-byte levels block holds the linear flag.
bool RememberedLevelsLinear() { return FilterMemory(FilterKey::Levels).block[20] != 0; }

}  // namespace tf
