/*
 * Packs dialog settings into the value bytes that FloorFilter reads, and fills a floor block's
 * ceiling and floor textures. BuildFloorValues writes bytes 0 to 46 and sets the generation byte
 * to 2, while the per-side source sizes at bytes 47 to 54 are written separately by
 * SetFloorSourceSize whenever a texture is set from an image or a store. CopyFloorBlock copies the
 * values together with both textures' pixels, resolution and path.
 */
#include "filters/FloorDialogValues.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "filters/Convolve.h"
#include "filters/Floor.h"
#include "platform/ByteOrder.h"
#include "raster/FlatImage.h"
#include "raster/ScaleImage.h"

namespace tf {

namespace {

void StoreSingle(uint8_t* at, float v) { std::memcpy(at, &v, 4); }

SFltTexture& TextureOf(SFltFloor& block, int32_t index) { return index == 0 ? block.ceiling : block.floor; }

}  // namespace

void BuildFloorValues(const SFloorDialogValues& v, uint8_t values[kFloorValueBytes]) {
  // Only the first 47 bytes are cleared, so the source sizes from an earlier texture survive a
  // rebuild.
  std::memset(values, 0, 47);
  const int32_t e = RoundHalfAway(v.ceiling);
  StoreLE<int32_t>(values + 0, RoundHalfAway(v.x) + 50);
  // The distance FloorFilter reads at offset 4: y = 0 with a ceiling of 100 gives (0 + 100) x 100
  // / 200 = 50.
  StoreSingle(values + 4, static_cast<float>(RoundHalfAway(v.y) + 100) * static_cast<float>(e) / 200.0f);
  StoreLE<int32_t>(values + 8, RoundHalfAway(v.z) + 50);
  // Degrees to radians, as FloorFilter takes the sine and cosine of these angles directly.
  StoreSingle(values + 12, static_cast<float>(v.heading * std::numbers::pi / 180.0));
  StoreSingle(values + 16, static_cast<float>(v.tilt * std::numbers::pi / 180.0));
  StoreLE<int32_t>(values + 24, RoundHalfAway(v.projection));
  StoreLE<int32_t>(values + 28, e);
  StoreLE<int32_t>(values + 32, RoundHalfAway(v.fogOpacity));
  // Alpha is forced to 0xFF here; FloorFilter masks it off again.
  StoreLE<uint32_t>(values + 36, v.fogColour | 0xFF000000u);
  values[40] = v.keep ? 1 : 0;
  values[41] = v.transparent ? 1 : 0;
  values[42] = static_cast<uint8_t>((v.useCeiling ? 1 : 0) | (v.useFloor ? 2 : 0));
  values[43] = static_cast<uint8_t>((v.ceilingFromFile ? 1 : 0) | (v.floorFromFile ? 2 : 0));
  values[44] = v.infinite ? 1 : 0;
  // Generation 2 keeps FloorFilter from sending the block to OlderFloorFilter.
  values[45] = 2;
  values[46] = static_cast<uint8_t>(std::clamp(RoundHalfAway(v.fogDistance), 0, 255));
}

void SetFloorSourceSize(uint8_t values[kFloorValueBytes], int32_t index, int32_t width, int32_t height) {
  // Clamped into 1..32767 so the int16 holds it and FloorFilter's positive-size check passes: a
  // width of 0 is stored as 1.
  const auto side = [](int32_t s) { return static_cast<int16_t>(std::clamp(s, 1, 32767)); };
  // Index 0 writes offsets 47 and 49, index 1 writes 51 and 53.
  StoreLE<int16_t>(values + 47 + 4 * index, side(width));
  StoreLE<int16_t>(values + 49 + 4 * index, side(height));
}

bool SetFloorTextureFromImage(SFltFloor& block, int32_t index, const TMTC& image, const TRect& rect,
                              const std::string& path, int32_t resolution) {
  SFltTexture& t = TextureOf(block, index);
  const TRect r{std::max(rect.left, 0), std::max(rect.top, 0), std::min(rect.right, image.Width()),
                std::min(rect.bottom, image.Height())};
  if (t.image == nullptr || r.left >= r.right || r.top >= r.bottom) return false;
  TMTC scaled(kFloorTextureSide, kFloorTextureSide);
  if (!scaled.IsValid()) return false;
  CScaleImageTMTC scaler(const_cast<TMTC*>(&image), &scaled);
  if (!scaler.Scale(SRectWH{r.left, r.top, r.right - r.left, r.bottom - r.top},
                    SRectWH{0, 0, kFloorTextureSide, kFloorTextureSide}))
    return false;
  // The block's texture is resized only after scaling succeeds, so a failed scaling leaves the
  // texture's pixels untouched.
  if (!t.image->Resize(kFloorTextureSide, kFloorTextureSide)) return false;
  for (int32_t y = 0; y < kFloorTextureSide; ++y)
    std::memcpy(t.image->Pixel(0, y), scaled.Pixel(0, y), 4 * static_cast<size_t>(kFloorTextureSide));
  t.resolution = resolution;
  t.path = path;
  // The clipped rectangle's size becomes the recorded source size that sets the texture scale.
  SetFloorSourceSize(block.values, index, r.right - r.left, r.bottom - r.top);
  return true;
}

bool SetFloorTextureFromStore(SFltFloor& block, int32_t index, const CBlockVMTC& store, const TRect& rect,
                              int32_t resolution) {
  SFltTexture& t = TextureOf(block, index);
  if (t.image == nullptr || !MakeLayerTexture(store, rect, *t.image)) return false;
  t.resolution = resolution;
  t.path.clear();
  // Same clipping as MakeLayerTexture, so the recorded size matches the area that was scaled.
  const int32_t w = std::min(rect.right, store.Width()) - std::max(rect.left, 0);
  const int32_t h = std::min(rect.bottom, store.Height()) - std::max(rect.top, 0);
  SetFloorSourceSize(block.values, index, w, h);
  return true;
}

// Both textures are copied at the source's own size; either side with a null image makes it return
// false.
bool CopyFloorBlock(SFltFloor& to, const SFltFloor& from) {
  std::memcpy(to.values, from.values, kFloorValueBytes);
  const SFltTexture* src[2] = {&from.ceiling, &from.floor};
  SFltTexture* dst[2] = {&to.ceiling, &to.floor};
  for (int32_t i = 0; i < 2; ++i) {
    if (src[i]->image == nullptr || dst[i]->image == nullptr) return false;
    const TMTC& s = *src[i]->image;
    if (!dst[i]->image->Resize(s.Width(), s.Height())) return false;
    for (int32_t y = 0; y < s.Height(); ++y)
      std::memcpy(dst[i]->image->Pixel(0, y), s.Pixel(0, y), 4 * static_cast<size_t>(s.Width()));
    dst[i]->resolution = src[i]->resolution;
    dst[i]->path = src[i]->path;
  }
  return true;
}

}  // namespace tf
