// The pool of tile pages that stores gave back, reused before fresh pages are faulted in.
#pragma once
// Fresh memory is dear: every page a store commits costs a fault and a page the system clears,
// and every page it gives back costs a call that flushes the address translations of the
// process. So a tile a store decommits (a blank tile compacted away, a freed store's tiles) keeps
// its page resident, marked retired in its range, within a bound for the process:
//   - a later commit of that tile in the same range clears it (it reads as zero, as fresh memory
//     does) instead of faulting a fresh page in;
//   - a range given back while it holds retired pages stays reserved, kept for the next
//     reservation, which takes it whatever its size (the range is cut or grown to the size asked,
//     the pages moving with it), so that the next command's new stores (undo copies, backups,
//     scratch layers, an opened document) write pages already resident.
// Beyond the bound the oldest kept ranges go back to the system first, then decommits are real
// again. Guarded ranges (AddressSpace.h) never keep pages: a decommitted tile faults when touched.
//
// An uncommitted tile of a range may thus hold old pixels: nothing may read the memory of a tile
// that is not committed (a store answers such a tile from its fill value alone).
#include <cstdint>

namespace tf {

// The bound of retired pages, kept ranges and ranges in use together; TF_TILE_POOL_MB in the
// environment sets another in megabytes (0: no pool, every decommit gives its pages back).
constexpr uint64_t kTilePoolDefaultBytes = uint64_t{512} << 20;

// Bytes of retired tile pages held now, and ranges kept for the next reservation.
uint64_t PooledTileBytes();
int32_t KeptTileRanges();
// Gives every kept range back to the system (retired pages of ranges in use stay until those
// are committed or released).
void ReleaseKeptTileRanges();
// The bound (0: retire nothing, every decommit gives its pages back). Lowering it gives kept
// ranges back until the pool fits.
void SetTilePoolBytes(uint64_t bytes);
uint64_t TilePoolBytes();

// Test aid: retired pages are filled with this pattern (0: left as they were), so that a reader
// of an uncommitted tile's memory reads junk rather than the pixels or zeros it happened to hold.
// ResetAddressSpaceSettings restores the junk of the process (none; in the checked build, the
// sanitizers', a pattern in every process) and the bound of the process (TF_TILE_POOL_MB or the
// default).
void SetRetiredTileJunk(uint32_t pattern);

// Reuses of retired pages (commits that cleared one) and retirements since the process began.
uint64_t ReusedTilePages();
uint64_t RetiredTilePages();

}  // namespace tf
