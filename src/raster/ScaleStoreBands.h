// Area-averaging scaling of a tiled store into bands of rows, without flat copies.
#pragma once
#include <cstdint>
#include <functional>

#include "raster/Geometry.h"

namespace tf {

class CBlockVMTC;

// Takes a band of scaled rows: the first row's index, the rows (the last band may be shorter)
// and their pixels, width apart; false stops the scaling.
using ScaledBandSink = std::function<bool(int32_t top, int32_t rows, const uint32_t* pixels)>;

// Whether ScaleStoreInBands takes this scaling: both sizes make a scaling (the whole-ratio
// reductions of 2, 3 and 4 included).
bool ScaleStoreInBandsApplies(const SSize& source, const SSize& dest);

// The whole 32-bit store scaled into a picture of the destination size, with the bytes
// CScaleImageTMTC gives from a flat copy of the store, handed to the sink a band of bandRows
// rows at a time, top to bottom; the source is read a tile row at a time. False when it does not
// apply, on an allocation failure or when the sink answers false.
bool ScaleStoreInBands(const CBlockVMTC& source, const SSize& dest, int32_t bandRows, const ScaledBandSink& sink);

}  // namespace tf
