// LoadOldDocument: the layered pictures of the program's first version (.wpb, second form "WPB2").
#pragma once
// Layout, little-endian. Header of 32 bytes: "WPB2"; uint32 0 when layer data follows; uint32
// width, height; uint32 paper colour; uint8 layer count - 1; uint8 active layer; two unused
// bytes; uint32 length of the event data at the end; uint32 unused. Then per layer from the
// bottom: an 8-byte record (blend mode, opacity, visible, five unused), a uint32 data length and
// run-length pixels, rows from the bottom of the picture up, each left to right: a byte b below
// 125 repeats the colour of the next 3 bytes b times, b from 125 on gives 255 - b literal
// 3-byte pixels. Then the event data, an older event stream. The program never writes this form.
#include <cstdint>
#include <string>
#include <vector>

namespace tf {

class CBlockVMTC;
class TMTC;
class TPaper;
class TFlowImage;
class TEventPacket;

inline constexpr int32_t kOldDocumentHeaderSize = 32;
inline constexpr int32_t kOldDocumentMaxSide = 10000;

// Reads the file into the fresh document and its event data into packets (checked; a sealed
// stream makes the document protected, the end code is taken off; broken event data warns and
// leaves packets empty, the picture still opens). True when the layers were read. A wrong
// magic warns and changes nothing; a canvas side outside 1..10000 changes nothing; a blend mode
// the layer stack refuses or a file that cannot be read fails the load.
bool LoadOldDocument(TPaper& paper, TFlowImage* flow, const std::string& path, TEventPacket& packets);

// The reader's former path, kept as the tests' reference for DecodeOldLayerOpaque.
// One layer's run-length data into its store (every pixel written; pixels past the end of the
// data are 0), through band, a flat picture of one tile row kept from layer to layer. Throws
// std::bad_alloc when band cannot be made. With uniformTilesAsFills, whole tiles of one colour
// are left uncommitted with that fill (what Compact makes of them): for a caller that compacts
// the store next, which then holds what it would have held.
void DecodeOldLayerRuns(const std::vector<uint8_t>& data, CBlockVMTC& store, TMTC& band,
                        bool uniformTilesAsFills = false);

// What the reader makes of one layer: the store DecodeOldLayerRuns with uniformTilesAsFills,
// Compact and SetAlphaAll(255) make of a fresh store (no tile committed), byte for byte (pixels,
// which tiles are committed, fills, the edge tiles' overhang), in one pass: the runs go tile row
// by tile row through band (kept from layer to layer), each tile decided there: a whole tile of
// one colour, or an edge tile that reads as its fill, stays uncommitted with that fill made
// opaque; every other tile of the row is committed before any is written, then written once,
// alpha 255 (a row of tiles is too short a span to prepare as one: ordinary page faults measured
// faster than large pages here). False when a commit is refused (that tile row then reads as before). Throws
// std::bad_alloc when band cannot be made.
//
// With thumbnail, also what DrawBlockScaledTo(store, *thumbnail.image, the whole image, the
// source area) writes once the store is made, summed from the rows as they are decoded rather
// than from the store read again (written only when the layer was read).
struct SOldLayerThumbnail {
  TMTC* image = nullptr;
  int32_t sourceX = 0, sourceY = 0, sourceWidth = 0, sourceHeight = 0;
};
bool DecodeOldLayerOpaque(const std::vector<uint8_t>& data, CBlockVMTC& store, TMTC& band,
                          const SOldLayerThumbnail* thumbnail = nullptr);

}  // namespace tf
