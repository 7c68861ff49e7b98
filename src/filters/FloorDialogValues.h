// What the floor dialog builds: the 63 recorded bytes of the floor block from its numbers and
// switches, and its textures from a picture's rectangle.
#pragma once
// Offsets: 0 int32 X + 50; 4 Single (Y + 100) x E / 200; 8 int32 Z + 50; 12, 16 Single heading and
// tilt in radians; 20 int32 0; 24, 28, 32 int32 projection distance, ceiling height, fog opacity;
// 36 the fog colour with alpha 255; 40 keep the picture; 41 transparent fog; 42 textures in use
// (1 ceiling, 2 floor); 43 taken from files; 44 infinite distance; 45 generation 2; 46 fog
// distance; 47..54 int16 source width and height of the ceiling, then the floor. Every number is
// rounded half away from zero first.
#include <cstdint>
#include <string>

#include "filters/FilterBlocks.h"
#include "raster/Geometry.h"

namespace tf {

class TMTC;
class CBlockVMTC;

struct SFloorDialogValues {
  float x = 0, y = 0, z = 0, heading = 0, tilt = 0;
  float projection = 100, ceiling = 100, fogDistance = 50, fogOpacity = 100;
  uint32_t fogColour = 0;
  bool keep = true;
  bool transparent = false;  // the dialog opens with colour fog
  bool infinite = true;
  bool useCeiling = true;
  bool useFloor = true;
  bool ceilingFromFile = false;
  bool floorFromFile = false;
};

// Bytes 0..46 of the block (the source sizes at 47..54 are left as they are).
void BuildFloorValues(const SFloorDialogValues& v, uint8_t values[kFloorValueBytes]);
// A texture's source size, clamped into the int16 fields' 1..32767 (a 65536-wide rectangle would
// wrap to 0 and divide by it).
void SetFloorSourceSize(uint8_t values[kFloorValueBytes], int32_t index, int32_t width, int32_t height);
// The rectangle of a picture scaled into the 256 x 256 texture by area averaging; the texture's
// resolution and path stored and its source size set. False (nothing changed) when the rectangle
// is empty or memory runs out.
bool SetFloorTextureFromImage(SFltFloor& block, int32_t index, const TMTC& image, const TRect& rect,
                              const std::string& path, int32_t resolution);
bool SetFloorTextureFromStore(SFltFloor& block, int32_t index, const CBlockVMTC& store, const TRect& rect,
                              int32_t resolution);
// Copies a block's values, texture pictures, resolutions and paths (the pictures must exist).
bool CopyFloorBlock(SFltFloor& to, const SFltFloor& from);

}  // namespace tf
