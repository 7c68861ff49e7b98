/*
 * Translates between the remembered filter memory, the values each dialog shows and the blocks the
 * filters take. For each filter, Load reads FilterMemory and the preview flag into a value struct,
 * Build packs values into a zeroed block, and Confirm writes back what OK keeps, which is not
 * always the same layout as the block. Every number goes through RoundHalfAway and is then clamped
 * to its field's range. CScaleDialogModel keeps four number managers linked in pixels and percent,
 * and the centre pad functions map between pad pixels and 0..1 positions.
 */
#include "filters/FilterDialogRecords.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "filters/Convolve.h"
#include "filters/FilterBlocks.h"
#include "filters/FilterDialogValues.h"
#include "platform/ByteOrder.h"
#include "platform/Clock.h"

namespace tf {

namespace {

// Rounds, then clamps: a 50% opacity gives 127.5, which rounds to 128, and 300 becomes 255.
uint8_t ByteOf(long double x) { return static_cast<uint8_t>(std::clamp(RoundHalfAway(x), 0, 255)); }
uint16_t WordOf(long double x) { return static_cast<uint16_t>(std::clamp(RoundHalfAway(x), 0, 65535)); }
// Clamped to the int16 range, so 40000 becomes 32767.
int16_t ShortOf(long double x) { return static_cast<int16_t>(std::clamp<int32_t>(RoundHalfAway(x), INT16_MIN, INT16_MAX)); }

SFilterMemory& Memory(FilterKey key) { return FilterMemory(key); }

}  // namespace

// ---- Tiles

STilesDialogValues LoadTilesDialog(uint32_t foreground, uint32_t background) {
  const uint8_t* m = Memory(FilterKey::Tiles).block;
  STilesDialogValues v;
  v.squares = m[0] != 0;
  v.third = m[1] != 0;
  v.width = LoadLE<uint16_t>(m + 2);
  // Tool-window colours get alpha 255; the third colour comes from the block.
  v.colours[0] = foreground | 0xFF000000u;
  v.colours[1] = background | 0xFF000000u;
  v.colours[2] = TilesBlockColour(m, 2);
  // Opacity bytes sit at offsets 7, 11 and 15; 128 reads back as about 50.2%.
  for (int32_t i = 0; i < 3; ++i) v.opacity[i] = static_cast<float>(m[4 + 4 * i + 3] * 100.0 / 255.0);
  v.preview = FilterPreviewMemory(FilterKey::Tiles);
  return v;
}

void BuildTilesBlock(const STilesDialogValues& v, uint8_t block[16]) {
  std::memset(block, 0, 16);
  block[0] = v.squares ? 1 : 0;
  block[1] = v.third ? 1 : 0;
  StoreLE<uint16_t>(block + 2, WordOf(v.width));
  for (int32_t i = 0; i < 3; ++i) {
    uint8_t* c = block + 4 + 4 * i;
    // Low byte first: B, G, R. The pixel's alpha is not stored, and TilesBlockColour puts 255
    // back.
    c[0] = static_cast<uint8_t>(v.colours[i]);
    c[1] = static_cast<uint8_t>(v.colours[i] >> 8);
    c[2] = static_cast<uint8_t>(v.colours[i] >> 16);
    c[3] = ByteOf(static_cast<long double>(v.opacity[i]) * 255 / 100);
  }
}

uint32_t TilesBlockColour(const uint8_t block[16], int32_t slot) {
  // Slots outside 0..2 are clamped to the nearest end.
  const uint8_t* c = block + 4 + 4 * std::clamp(slot, 0, 2);
  return 0xFF000000u | static_cast<uint32_t>(c[2]) << 16 | static_cast<uint32_t>(c[1]) << 8 | c[0];
}

// ---- Zoom blur

SZoomBlurDialogValues LoadZoomBlurDialog(const TRect& bounds) {
  SZoomBlurDialogValues v;
  // Only the amount is read back; the offsets always start from the struct's defaults.
  v.amount = Memory(FilterKey::RadialBlur).block[4];
  v.boundsWidth = bounds.right - bounds.left;
  v.boundsHeight = bounds.bottom - bounds.top;
  v.preview = FilterPreviewMemory(FilterKey::RadialBlur);
  return v;
}

void BuildZoomBlurBlock(float amount, float x, float y, uint8_t alphaProtect, uint8_t block[8]) {
  std::memset(block, 0, 8);
  StoreLE<int16_t>(block + 0, ShortOf(x));
  StoreLE<int16_t>(block + 2, ShortOf(y));
  block[4] = ByteOf(amount);
  block[5] = alphaProtect;
  block[6] = 1;
}

void ConfirmZoomBlurDialog(const uint8_t block[8], int32_t boundsWidth, int32_t boundsHeight, bool preview) {
  SFilterMemory& m = Memory(FilterKey::RadialBlur);
  std::memcpy(m.block, block, 8);
  // The Bounds size is kept as two int32 values in inlineBytes 0..7.
  StoreLE<int32_t>(m.inlineBytes + 0, boundsWidth);
  StoreLE<int32_t>(m.inlineBytes + 4, boundsHeight);
  FilterPreviewMemory(FilterKey::RadialBlur) = preview;
}

// ---- The centre pad

void TrackAreaPointToPos(int32_t width, int32_t height, int32_t x, int32_t y, float& horizontal, float& vertical) {
  const auto pos = [](int32_t side, int32_t v) {
    // Below 5 the divisor side - 4 would be 0 or less. Width 104 and x 52 give 50 / 100 = 0.5,
    // while x 0 gives -0.02, clamped to 0.
    if (side < 5) return 0.5f;
    return std::clamp(static_cast<float>(v - 2) / static_cast<float>(side - 4), 0.0f, 1.0f);
  };
  horizontal = pos(width, x);
  vertical = pos(height, y);
}

// Integer division: side 105 and i 2 give 2 x 100 / 4 + 2 = 52.
int32_t TrackAreaGridLine(int32_t side, int32_t i) { return i * (side - 5) / 4 + 2; }

TPoint TrackAreaKnobOrigin(int32_t width, int32_t height, float horizontal, float vertical, int32_t glyphWidth,
                           int32_t glyphHeight) {
  const auto at = [](int32_t side, float p, int32_t glyph) {
    // Side 105, position 0.5 and glyph 10 give 50 - 5 + 2.5 = 47.5, truncated to 47.
    return static_cast<int32_t>(std::trunc(static_cast<double>(side - 5) * p - glyph / 2.0 + 2.5));
  };
  return {at(width, horizontal, glyphWidth), at(height, vertical, glyphHeight)};
}

// ---- Polar coordinates, rotate, wave, twirl

void BuildPolarBlock(int32_t direction, uint8_t alphaProtect, uint8_t block[8]) {
  std::memset(block, 0, 8);
  // Any direction other than 0 or 1 is stored as 255.
  block[0] = direction == 0 || direction == 1 ? static_cast<uint8_t>(direction) : 255;
  block[1] = alphaProtect;
}

void BuildRotateBlock(float dialogAngle, uint8_t alphaProtect, uint8_t block[8]) {
  std::memset(block, 0, 8);
  const float angle = -dialogAngle;
  // The float is copied in host byte order, unlike the StoreLE fields.
  std::memcpy(block, &angle, 4);
  block[4] = alphaProtect;
  block[5] = 1;
}

SWaveDialogValues LoadWaveDialog() {
  const uint8_t* m = Memory(FilterKey::Wave).block;
  SWaveDialogValues v;
  v.horizontalCount = m[0];
  v.verticalCount = m[1];
  v.horizontalStrength = m[2];
  v.verticalStrength = m[3];
  float radians;
  std::memcpy(&radians, m + 4, 4);
  // Stored as radians and shown in degrees: pi gives 180.
  v.phase = static_cast<float>(radians * 180.0 / std::numbers::pi);
  return v;
}

void BuildWaveBlock(const SWaveDialogValues& v, uint8_t block[8]) {
  std::memset(block, 0, 8);
  block[0] = ByteOf(v.horizontalCount);
  block[1] = ByteOf(v.verticalCount);
  block[2] = ByteOf(v.horizontalStrength);
  block[3] = ByteOf(v.verticalStrength);
  const float radians = static_cast<float>(v.phase * std::numbers::pi / 180.0);
  std::memcpy(block + 4, &radians, 4);
}

float LoadTwirlDialog() { return LoadLE<int16_t>(Memory(FilterKey::Twirl).block); }

void BuildTwirlBlock(float angle, uint8_t block[8]) {
  std::memset(block, 0, 8);
  StoreLE<int16_t>(block, ShortOf(angle));
  block[2] = 1;
}

void ConfirmBlockDialog(FilterKey key, const uint8_t* block, bool preview) {
  // The row's block size sets how many bytes are read from block.
  RememberFilterBlock(key, block, FilterRow(key).blockSize);
  FilterPreviewMemory(key) = preview;
}

// ---- Scale

CScaleDialogModel::CScaleDialogModel() = default;

void CScaleDialogModel::Load(int32_t w0, int32_t h0) {
  // At least 1, so the percent divisions by w0_ and h0_ are defined.
  w0_ = std::max(1, w0);
  h0_ = std::max(1, h0);
  const auto side = [](TNumMngr& num, int32_t whole) {
    SNumMngrProps p;
    p.valueMin = 0;
    // The multiplication is done in int64, then capped at 10000: whole 300 gives 4800, 800 gives
    // 10000.
    p.valueMax = static_cast<float>(std::min<int64_t>(10000, static_cast<int64_t>(whole) * 16));
    p.value = p.valueDefault = static_cast<float>(whole);
    num.Load(p);
  };
  const auto percent = [](TNumMngr& num, const TNumMngr& pixels, int32_t whole) {
    SNumMngrProps p;
    p.valueMin = 0;
    // The percent range follows the pixel range, kept between 100 and 1600: 800 wide gives 1250,
    // 300 gives 1600.
    p.valueMax = static_cast<float>(std::max(100.0, std::min(1600.0, pixels.ValueMax() * 100.0 / whole)));
    p.value = p.valueDefault = 100;
    p.useCenter = true;
    p.valueCenter = 100;
    p.amountHigh = 10;
    num.Load(p);
  };
  side(numW, w0_);
  side(numH, h0_);
  percent(numWS, numW, w0_);
  percent(numHS, numH, h0_);
  lock = Memory(FilterKey::Scale).block[8] != 0;
  mirrorH = mirrorV = false;
}

void CScaleDialogModel::ApplyWidth(float x, bool percentEditFocused) {
  // Under the lock the height's percent range also bounds the width. With w0 300 and h0 800, numHS
  // tops at 1250%, so x is capped at 3750.
  if (lock) x = std::min(x, static_cast<float>(static_cast<double>(w0_) * numHS.ValueMax() / 100.0));
  if (numW.Value() != x) numW.SetValue(x);
  // A percent edit being typed into keeps its text.
  if (!percentEditFocused) numWS.SetValue(static_cast<float>(static_cast<double>(x) * 100.0 / w0_));
  if (lock) {
    // The lock carries the percentage across, then derives the other side's pixels from it.
    numHS.SetValue(numWS.Value());
    numH.SetValue(static_cast<float>(static_cast<double>(numHS.Value()) * h0_ / 100.0));
  }
}

void CScaleDialogModel::ApplyHeight(float y, bool percentEditFocused) {
  if (lock) y = std::min(y, static_cast<float>(static_cast<double>(h0_) * numWS.ValueMax() / 100.0));
  if (numH.Value() != y) numH.SetValue(y);
  if (!percentEditFocused) numHS.SetValue(static_cast<float>(static_cast<double>(y) * 100.0 / h0_));
  if (lock) {
    numWS.SetValue(numHS.Value());
    numW.SetValue(static_cast<float>(static_cast<double>(numWS.Value()) * w0_ / 100.0));
  }
}

void CScaleDialogModel::Reset() {
  lock = true;
  mirrorH = mirrorV = false;
  // Both sides run with the lock on, so the percentages end at 100.
  ApplyWidth(static_cast<float>(w0_), false);
  ApplyHeight(static_cast<float>(h0_), false);
}

void CScaleDialogModel::Build(uint8_t alphaProtect, uint8_t block[16]) const {
  std::memset(block, 0, 16);
  // Rounded pixel sizes, negated when mirrored.
  const int32_t w = RoundHalfAway(numW.Value()), h = RoundHalfAway(numH.Value());
  StoreLE<int32_t>(block + 0, mirrorH ? -w : w);
  StoreLE<int32_t>(block + 4, mirrorV ? -h : h);
  block[8] = alphaProtect;
  block[9] = 1;
}

void CScaleDialogModel::Confirm(bool preview) const {
  SFilterMemory& m = Memory(FilterKey::Scale);
  // OK keeps percentages as floats, not the block's pixel sizes, and marks byte 8, the lock, as
  // on.
  const float pw = mirrorH ? -numWS.Value() : numWS.Value();
  const float ph = mirrorV ? -numHS.Value() : numHS.Value();
  std::memcpy(m.block + 0, &pw, 4);
  std::memcpy(m.block + 4, &ph, 4);
  m.block[8] = 1;
  FilterPreviewMemory(FilterKey::Scale) = preview;
}

// ---- Clouds/rock

SCloudsDialogValues LoadCloudsDialog(uint32_t foreground, uint32_t background) {
  const SFilterMemory& m = Memory(FilterKey::CloudsRock);
  SCloudsDialogValues v;
  v.colour1 = foreground | 0xFF000000u;
  v.colour2 = background | 0xFF000000u;
  // Layout of inlineBytes: clouds contrast at 0, rock contrast at 2, wrap at 4, rock flag at 5,
  // softness at 6.
  v.rock = m.inlineBytes[5] != 0;
  v.contrast = CloudsKindContrast(v.rock);
  v.softness = LoadLE<uint16_t>(m.inlineBytes + 6);
  v.width = LoadLE<uint16_t>(m.block + 12);
  v.height = LoadLE<uint16_t>(m.block + 14);
  v.wrap = m.inlineBytes[4] != 0;
  // Each opening gets a new seed from the clock.
  v.seed = timeGetTime();
  v.preview = FilterPreviewMemory(FilterKey::CloudsRock);
  return v;
}

float CloudsKindContrast(bool rock) { return LoadLE<uint16_t>(Memory(FilterKey::CloudsRock).inlineBytes + (rock ? 2 : 0)); }

void SwitchCloudsKind(bool fromRock, float shownContrast) {
  StoreLE<uint16_t>(Memory(FilterKey::CloudsRock).inlineBytes + (fromRock ? 2 : 0), WordOf(shownContrast));
}

void BuildCloudsBlock(const SCloudsDialogValues& v, int32_t storeWidth, int32_t storeHeight, uint8_t block[24]) {
  std::memset(block, 0, 24);
  StoreLE<uint32_t>(block + 0, v.colour2 | 0xFF000000u);
  StoreLE<uint32_t>(block + 4, v.colour1 | 0xFF000000u);
  StoreLE<uint32_t>(block + 8, v.seed);
  // Without wrap, the tile takes the whole store's size.
  StoreLE<uint16_t>(block + 12, v.wrap ? WordOf(v.width) : WordOf(storeWidth));
  StoreLE<uint16_t>(block + 14, v.wrap ? WordOf(v.height) : WordOf(storeHeight));
  StoreLE<uint16_t>(block + 16, WordOf(v.contrast));
  StoreLE<uint16_t>(block + 18, v.rock ? WordOf(v.softness) : 0);
}

void ConfirmCloudsDialog(const SCloudsDialogValues& v, bool preview) {
  SFilterMemory& m = Memory(FilterKey::CloudsRock);
  StoreLE<uint32_t>(m.block + 0, v.colour2 | 0xFF000000u);
  StoreLE<uint32_t>(m.block + 4, v.colour1 | 0xFF000000u);
  StoreLE<uint16_t>(m.block + 12, WordOf(v.width));
  StoreLE<uint16_t>(m.block + 14, WordOf(v.height));
  StoreLE<uint16_t>(m.block + 16, WordOf(v.contrast));
  // The contrast is also kept under the kind in use, so a later switch reads it back.
  StoreLE<uint16_t>(m.inlineBytes + (v.rock ? 2 : 0), WordOf(v.contrast));
  m.inlineBytes[4] = v.wrap ? 1 : 0;
  m.inlineBytes[5] = v.rock ? 1 : 0;
  // Softness is written only for rock, so the clouds kind leaves the remembered softness alone.
  if (v.rock) StoreLE<uint16_t>(m.inlineBytes + 6, WordOf(v.softness));
  FilterPreviewMemory(FilterKey::CloudsRock) = preview;
}

// ---- Plasma

SPlasmaDialogValues LoadPlasmaDialog() {
  const uint8_t* m = Memory(FilterKey::Plasma).block;
  SPlasmaDialogValues v;
  v.monochrome = m[4] != 0;
  v.contrast = LoadLE<uint16_t>(m + 6);
  v.mode = m[8];
  v.opacity = m[9];
  v.seed = timeGetTime();
  v.preview = FilterPreviewMemory(FilterKey::Plasma);
  return v;
}

void BuildPlasmaBlock(const SPlasmaDialogValues& v, uint8_t block[16]) {
  std::memset(block, 0, 16);
  StoreLE<uint32_t>(block + 0, v.seed);
  block[4] = v.monochrome ? 1 : 0;
  // Scaled from percent: 100 becomes 256.
  StoreLE<uint16_t>(block + 6, WordOf(static_cast<long double>(v.contrast) * 256 / 100));
  block[8] = static_cast<uint8_t>(std::clamp(v.mode, 0, 21));
  block[9] = ByteOf(static_cast<long double>(v.opacity) * 255 / 100);
}

void ConfirmPlasmaDialog(const SPlasmaDialogValues& v) {
  uint8_t* m = Memory(FilterKey::Plasma).block;
  m[4] = v.monochrome ? 1 : 0;
  // Memory keeps the percentages as shown, unlike the block: opacity 100 is stored as 100, while
  // Build writes 255.
  StoreLE<uint16_t>(m + 6, WordOf(v.contrast));
  m[8] = static_cast<uint8_t>(std::clamp(v.mode, 0, 21));
  m[9] = ByteOf(v.opacity);
  FilterPreviewMemory(FilterKey::Plasma) = v.preview;
}

// ---- Custom kernel

void LoadCustomDialog(int32_t kernel[27]) {
  const SFilterMemory& m = Memory(FilterKey::Custom);
  InitKernel5x5(kernel);
  // Too little remembered data keeps the default kernel from InitKernel5x5.
  if (m.data.size() < static_cast<size_t>(kKernel5x5Bytes)) return;
  for (int32_t i = 0; i < 27; ++i) kernel[i] = LoadLE<int32_t>(m.data.data() + 4 * i);
}

void ConfirmCustomDialog(const int32_t kernel[27], bool preview) {
  SFilterMemory& m = Memory(FilterKey::Custom);
  // The data is reset to kKernel5x5Bytes zeros before the 27 little-endian integers are written.
  m.data.assign(static_cast<size_t>(kKernel5x5Bytes), 0);
  for (int32_t i = 0; i < 27; ++i) StoreLE<int32_t>(m.data.data() + 4 * i, kernel[i]);
  FilterPreviewMemory(FilterKey::Custom) = preview;
}

}  // namespace tf
