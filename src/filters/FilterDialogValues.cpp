/*
 * Loads and saves the values of the neighbour-style filter dialogs. LoadNeighbourDialog unpacks a
 * filter's remembered parameter block into SNeighbourDialogValues. BuildNeighbourBlock packs
 * edited values into a zeroed block of the filter's size. ConfirmNeighbourDialog stores that block
 * together with the preview flag. Per-filter preview flags live in a table that is filled with
 * defaults on first access, and angles are wrapped into [-180, 180) before being rounded into a
 * block.
 */
#include "filters/FilterDialogValues.h"

#include <cmath>
#include <cstring>

#include "filters/Convolve.h"
#include "filters/FilterBlocks.h"
#include "platform/ByteOrder.h"
#include "platform/Clock.h"

namespace tf {

namespace {

// The motion and zoom blurs open with the canvas preview off.
bool DefaultPreview(FilterKey key) { return key != FilterKey::MotionBlur && key != FilterKey::RadialBlur; }

// Indexed by the FilterKey's integer value; its contents mean nothing until gPreviewSet is true.
bool gPreview[kFilterKeyCount];
bool gPreviewSet = false;

// Fills the table on first use; ResetFilterPreviewMemory sets gPreviewSet, so every later call
// returns at once.
void EnsurePreviewDefaults() {
  if (gPreviewSet) return;
  ResetFilterPreviewMemory();
}

// Adds 0.5 and truncates toward zero, so 2.5 gives 3 while -2.7 gives -2.2 and then -2: halves
// round up only for non-negative inputs.
int32_t TruncHalfUp(float x) { return static_cast<int32_t>(std::trunc(static_cast<double>(x) + 0.5)); }

}  // namespace

bool IsNeighbourDialog(FilterKey key) {
  switch (key) {
    case FilterKey::GaussianBlur:
    case FilterKey::MotionBlur:
    case FilterKey::SharpenCustom:
    case FilterKey::Noise:
    case FilterKey::Diffuse:
    case FilterKey::Median:
    case FilterKey::Mosaic:
    case FilterKey::Emboss:
    case FilterKey::ColorHalftone:
      return true;
    default:
      return false;
  }
}

// Returns a reference so callers can both read the flag and assign to it, as
// ConfirmNeighbourDialog does.
bool& FilterPreviewMemory(FilterKey key) {
  EnsurePreviewDefaults();
  return gPreview[static_cast<int32_t>(key)];
}

void ResetFilterPreviewMemory() {
  for (int32_t i = 0; i < kFilterKeyCount; ++i) gPreview[i] = DefaultPreview(static_cast<FilterKey>(i));
  gPreviewSet = true;
}

// Shifts by 180, reduces modulo 360 and moves negatives up: 190 gives 370 mod 360 = 10, then -170;
// -190 gives -10, then 350, then 170.
float WrapAngle180(float angle) {
  double a = std::fmod(static_cast<double>(angle) + 180.0, 360.0);
  if (a < 0) a += 360.0;
  return static_cast<float>(a - 180.0);
}

// Fields a key does not read keep their SNeighbourDialogValues defaults. Noise and Diffuse take a
// fresh seed from the clock rather than from the block.
SNeighbourDialogValues LoadNeighbourDialog(FilterKey key) {
  const uint8_t* m = FilterMemory(key).block;
  SNeighbourDialogValues v;
  v.preview = FilterPreviewMemory(key);
  switch (key) {
    case FilterKey::GaussianBlur:
      std::memcpy(&v.a, m, 4);
      break;
    case FilterKey::MotionBlur:
      // The motion blur layout is the distance in byte 0 and a little-endian int16 angle in bytes
      // 2 and 3, matching BuildNeighbourBlock.
      v.a = LoadLE<int16_t>(m + 2);
      v.b = m[0];
      break;
    case FilterKey::SharpenCustom:
      // This key ignores its block on load and always opens at this value.
      v.a = 0.3f;
      break;
    case FilterKey::Noise:
      v.a = static_cast<float>(BlockWord(m, 0));
      v.check = BlockWord(m, 1) != 0;
      v.seed = timeGetTime();
      break;
    case FilterKey::Diffuse:
      v.a = static_cast<float>(BlockWord(m, 0));
      v.choice = BlockWord(m, 1);
      // The Diffuse flag is a single byte at offset 12, not a word.
      v.check = m[12] != 0;
      v.seed = timeGetTime();
      break;
    case FilterKey::Median:
      v.a = m[0];
      break;
    case FilterKey::Mosaic:
      v.a = static_cast<float>(BlockWord(m, 0));
      break;
    case FilterKey::Emboss:
      v.a = static_cast<float>(BlockWord(m, 0));
      std::memcpy(&v.b, m + 4, 4);
      v.c = static_cast<float>(BlockWord(m, 2));
      break;
    case FilterKey::ColorHalftone:
      v.a = static_cast<float>(BlockWord(m, 0));
      v.b = static_cast<float>(BlockWord(m, 1));
      v.c = static_cast<float>(BlockWord(m, 2));
      v.d = static_cast<float>(BlockWord(m, 3));
      break;
    default:
      break;
  }
  return v;
}

// The block is zeroed to FilterRow(key).blockSize first, so unset bytes stay zero; the caller's
// buffer must hold at least that many bytes.
void BuildNeighbourBlock(FilterKey key, const SNeighbourDialogValues& v, uint8_t alphaProtect, uint8_t* block) {
  std::memset(block, 0, static_cast<size_t>(FilterRow(key).blockSize));
  switch (key) {
    case FilterKey::GaussianBlur:
    case FilterKey::SharpenCustom:
      std::memcpy(block, &v.a, 4);
      break;
    case FilterKey::MotionBlur:
      block[0] = static_cast<uint8_t>(RoundHalfAway(v.b));
      block[1] = 2;
      StoreLE<int16_t>(block + 2, static_cast<int16_t>(RoundHalfAway(WrapAngle180(v.a))));
      break;
    case FilterKey::Noise:
      SetBlockWord(block, 0, RoundHalfAway(v.a));
      SetBlockWord(block, 1, v.check ? 1 : 0);
      SetBlockWord(block, 2, static_cast<int32_t>(v.seed));
      break;
    case FilterKey::Diffuse:
      SetBlockWord(block, 0, RoundHalfAway(v.a));
      SetBlockWord(block, 1, v.choice);
      SetBlockWord(block, 2, static_cast<int32_t>(v.seed));
      block[12] = v.check ? 1 : 0;
      block[14] = alphaProtect;
      break;
    case FilterKey::Median:
      block[0] = static_cast<uint8_t>(TruncHalfUp(v.a));
      block[1] = alphaProtect;
      break;
    case FilterKey::Mosaic:
      SetBlockWord(block, 0, TruncHalfUp(v.a));
      SetBlockWord(block, 1, alphaProtect);
      break;
    case FilterKey::Emboss:
      // The wrapped angle is negated before rounding, so a dialog angle of 30 is stored as -30.
      SetBlockWord(block, 0, RoundHalfAway(-static_cast<long double>(WrapAngle180(v.a))));
      std::memcpy(block + 4, &v.b, 4);
      SetBlockWord(block, 2, RoundHalfAway(v.c));
      break;
    case FilterKey::ColorHalftone:
      SetBlockWord(block, 0, RoundHalfAway(v.a));
      SetBlockWord(block, 1, RoundHalfAway(WrapAngle180(v.b)));
      SetBlockWord(block, 2, RoundHalfAway(WrapAngle180(v.c)));
      SetBlockWord(block, 3, RoundHalfAway(WrapAngle180(v.d)));
      break;
    default:
      break;
  }
}

// FilterPreviewMemory fills the defaults before the assignment overwrites this key's flag.
void ConfirmNeighbourDialog(FilterKey key, const uint8_t* block, bool preview) {
  // The emboss's angle goes back to the dialog's sense there.
  RememberFilterBlock(key, block, FilterRow(key).blockSize);
  FilterPreviewMemory(key) = preview;
}

}  // namespace tf
