// Layer and mask blocks unpacked straight into their tiles leave the store as unpacking into a
// buffer and copying tile by tile left it: on success, when a chunk's bytes do not unpack, and
// when memory runs out inside a chunk.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/AddressSpace.h"
#include "platform/Stream.h"
#include "raster/BlockChunk.h"
#include "raster/BlockVCH.h"
#include "raster/BlockVMTC.h"

namespace tf {
namespace {

uint8_t WriteBlocksOf(Stream& stream, const CBlockVMTC& store) { return WriteLayerBlocks(stream, store); }
uint8_t WriteBlocksOf(Stream& stream, const CBlockVCH& store) { return WriteMaskBlocks(stream, store); }
uint8_t ReadBlocksOf(Stream& stream, CBlockVMTC& store, int32_t a, int32_t d) {
  return ReadLayerBlocks(stream, store, a, d);
}
uint8_t ReadBlocksOf(Stream& stream, CBlockVCH& store, int32_t a, int32_t d) {
  return ReadMaskBlocks(stream, store, a, d);
}

// The byte every committed tile holds at i: different for every tile.
uint8_t ByteOf(int32_t tile, int32_t i) { return static_cast<uint8_t>(i * (tile + 3) + tile); }

// A store whose first `committed` tiles hold bytes and whose others keep the default fill.
template <class Store>
void MakeStore(Store& store, int32_t committed) {
  for (int32_t t = 0; t < committed; ++t) {
    STileInfo* tile = store.GetTile(t % store.TilesAcross(), t / store.TilesAcross(), true);
    ASSERT_NE(tile, nullptr);
    for (int32_t i = 0; i < tile->byteSize(); ++i) tile->block[i] = ByteOf(t, i);
  }
}

// Where each chunk starts.
std::vector<int64_t> ChunkStarts(const std::vector<uint8_t>& bytes) {
  std::vector<int64_t> starts;
  for (int64_t at = 0; at + kTiledBlockHeadBytes <= static_cast<int64_t>(bytes.size());) {
    starts.push_back(at);
    at += 8 + DecodeTiledBlockHead(bytes.data() + at).size;
  }
  return starts;
}

// Tiles 0 .. placed-1 hold their bytes; every other tile is uncommitted at the default fill.
template <class Store>
void ExpectPlaced(const Store& store, int32_t placed, uint32_t defaultFill) {
  EXPECT_EQ(store.CommittedTileCount(), placed);
  for (int32_t t = 0; t < store.TileCount(); ++t) {
    SCOPED_TRACE(t);
    ASSERT_EQ(store.TileCommittedAt(t), t < placed);
    if (t >= placed) {
      ASSERT_EQ(store.TileFillAt(t), defaultFill);
      continue;
    }
    const STileInfo& tile = store.TileByIndex(t);
    for (int32_t i = 0; i < tile.byteSize(); ++i) ASSERT_EQ(tile.block[i], ByteOf(t, i)) << i;
  }
}

// A store of across x down tiles whose first `committed` tiles hold bytes, written, then read
// whole, with one packed chunk's bytes damaged, and with the commits refused after `allowed`
// tiles. Long runs of packed chunks (512 tiles and more) are committed ahead of their chunks;
// shorter ones tile by tile: both must end alike.
template <class Store>
void CheckReads(int32_t side, int32_t across, int32_t down, int32_t committed, uint8_t lengthsCode) {
  Store source(across * side, down * side);
  MakeStore(source, committed);
  MemoryStream written;
  ASSERT_EQ(WriteBlocksOf(written, source), 0);
  const std::vector<uint8_t> good = written.TakeBytes();
  const std::vector<int64_t> starts = ChunkStarts(good);
  const int32_t packedChunks = (committed + 15) / 16;
  ASSERT_GE(static_cast<int32_t>(starts.size()), packedChunks);
  const uint32_t defaultFill = Store(side, side).TileFillAt(0);

  // Everything comes back.
  {
    MemoryStream stream(good);
    Store store(across * side, down * side);
    ASSERT_EQ(ReadBlocksOf(stream, store, across, down), 0);
    EXPECT_EQ(stream.Position(), stream.Size());
    ExpectPlaced(store, committed, defaultFill);
  }
  // A packed chunk's bytes damaged: the chunks before it stay, it leaves nothing (its tiles are
  // not committed and read as before), and the read stops there.
  for (const int32_t damaged : {1, packedChunks / 2, packedChunks - 1}) {
    SCOPED_TRACE(damaged);
    std::vector<uint8_t> bad = good;
    const int64_t at = starts[static_cast<size_t>(damaged)];
    const int64_t packed = at + kTiledBlockHeadBytes;
    const int32_t length = DecodeTiledBlockHead(bad.data() + at).packedLength;
    for (int32_t i = length / 3; i < length / 3 + 8; ++i) bad[static_cast<size_t>(packed + i)] ^= 0x5A;
    MemoryStream stream(bad);
    Store store(across * side, down * side);
    EXPECT_EQ(ReadBlocksOf(stream, store, across, down), lengthsCode);
    ExpectPlaced(store, 16 * damaged, defaultFill);
  }
  // Memory refused after `allowed` tiles: the tiles before hold their blocks, as a tile-by-tile
  // copy leaves them.
  for (const int32_t allowed : {20, committed / 2 + 5, committed - 1}) {
    SCOPED_TRACE(allowed);
    MemoryStream stream(good);
    Store store(across * side, down * side);
    ASSERT_EQ(store.CommittedTileCount(), 0);
    SetCommitBudget(CommittedBytesTotal() + uint64_t(allowed) * kTiledBlockBytes);
    EXPECT_EQ(ReadBlocksOf(stream, store, across, down), kFileNoMemory);
    SetCommitBudget(0);
    ExpectPlaced(store, allowed, defaultFill);
  }
}

TEST(TileChunkIntoTiles, LayerBlocksFailAsTheyDidThroughABuffer) {
  CheckReads<CBlockVMTC>(32, 8, 6, 40, kFileLayerLengths);
}

TEST(TileChunkIntoTiles, MaskBlocksFailAsTheyDidThroughABuffer) {
  CheckReads<CBlockVCH>(64, 8, 6, 40, kFileMaskLengths);
}

TEST(TileChunkIntoTiles, LongRunsCommittedAheadFailAsTheyDidThroughABuffer) {
  CheckReads<CBlockVMTC>(32, 32, 24, 700, kFileLayerLengths);
  CheckReads<CBlockVCH>(64, 30, 20, 560, kFileMaskLengths);
}

// A run of packed chunks long enough to be committed ahead, between uniform tiles, in a store
// whose tiles are read in guard mode (touching an uncommitted tile faults).
TEST(TileChunkIntoTiles, LongRunsBetweenUniformTilesRoundTripGuarded) {
  SetAddressSpaceGuardMode(true);
  CBlockVMTC source(40 * 32, 30 * 32);
  for (int32_t t = 30; t < 30 + 600; ++t) {
    STileInfo* tile = source.GetTile(t % 40, t / 40, true);
    ASSERT_NE(tile, nullptr);
    for (int32_t i = 0; i < tile->byteSize(); ++i) tile->block[i] = ByteOf(t, i);
  }
  source.GetTile(5, 29, false)->fill = 0x80402010u;
  MemoryStream stream;
  ASSERT_EQ(WriteLayerBlocks(stream, source), 0);
  ASSERT_TRUE(stream.SetPosition(0));
  CBlockVMTC store(40 * 32, 30 * 32);
  ASSERT_EQ(ReadLayerBlocks(stream, store, 40, 30), 0);
  SetAddressSpaceGuardMode(false);
  ASSERT_EQ(store.CommittedTileCount(), 600);
  for (int32_t t = 0; t < store.TileCount(); ++t) {
    SCOPED_TRACE(t);
    ASSERT_EQ(store.TileCommittedAt(t), t >= 30 && t < 630);
    if (!store.TileCommittedAt(t)) {
      ASSERT_EQ(store.TileFillAt(t), source.TileFillAt(t));
      continue;
    }
    const STileInfo& tile = store.TileByIndex(t);
    ASSERT_EQ(std::memcmp(tile.block, source.TileByIndex(t).block, static_cast<size_t>(tile.byteSize())), 0);
  }
}

// Tiles committed before the read take the blocks over their old bytes (the copy path).
TEST(TileChunkIntoTiles, CommittedTilesAreOverwritten) {
  CBlockVMTC source(4 * 32, 32);
  MakeStore(source, 4);
  MemoryStream stream;
  ASSERT_EQ(WriteLayerBlocks(stream, source), 0);
  ASSERT_TRUE(stream.SetPosition(0));
  CBlockVMTC store(4 * 32, 32);
  ASSERT_TRUE(store.SetPixel(2 * 32 + 5, 7, 0x01020304u));
  ASSERT_EQ(ReadLayerBlocks(stream, store, 4, 1), 0);
  ExpectPlaced(store, 4, 0);
}

// Packed blocks are unpacked in batches on several threads. Whatever the batch boundaries, the
// store ends as a chunk-by-chunk read leaves it: every chunk before the first bad one placed,
// nothing from that one on, and the bad one's code answered.

uint8_t BatchByteOf(int32_t tile, int32_t i) { return static_cast<uint8_t>(i * (tile + 5) + tile * 3); }

// Runs of painted tiles (the first longer than one batch, some long enough to be committed ahead,
// most not) between runs of uncommitted tiles, a few of them with fills of their own.
template <class Store>
void Paint(Store& store) {
  int32_t t = 0;
  int32_t run = 0;
  while (t < store.TileCount()) {
    const int32_t painted = run == 0 ? 2100 : run % 5 == 0 ? 600 : 7 + run % 40;
    for (int32_t k = 0; k < painted && t < store.TileCount(); ++k, ++t) {
      STileInfo* tile = store.GetTile(t % store.TilesAcross(), t / store.TilesAcross(), true);
      ASSERT_NE(tile, nullptr);
      for (int32_t i = 0; i < tile->byteSize(); ++i) tile->block[i] = BatchByteOf(t, i);
    }
    const int32_t blank = 3 + run % 11;
    for (int32_t k = 0; k < blank && t < store.TileCount(); ++k, ++t)
      if (k == 1) store.GetTile(t % store.TilesAcross(), t / store.TilesAcross(), false)->fill = 0x40u + static_cast<uint32_t>(t & 0x3F);
    ++run;
  }
}

struct SChunkSpan {
  int64_t at;        // the chunk's place in the bytes
  int32_t first;     // its first tile
  int32_t count;     // its tiles
  bool packed;
};

std::vector<SChunkSpan> Chunks(const std::vector<uint8_t>& bytes) {
  std::vector<SChunkSpan> chunks;
  int32_t tile = 0;
  for (int64_t at = 0; at + kTiledBlockHeadBytes <= static_cast<int64_t>(bytes.size());) {
    const STiledBlockHead head = DecodeTiledBlockHead(bytes.data() + at);
    chunks.push_back(SChunkSpan{at, tile, head.count, head.kind == kBlocksPacked});
    tile += head.count;
    at += 8 + head.size;
  }
  return chunks;
}

// The tiles of chunks before `upTo` read as the source's; every other tile is uncommitted at the
// default fill.
template <class Store>
void ExpectUpTo(const Store& store, const Store& source, const std::vector<SChunkSpan>& chunks, size_t upTo) {
  const int32_t end = upTo < chunks.size() ? chunks[upTo].first : source.TileCount();
  const uint32_t defaultFill = Store(64, 64).TileFillAt(0);
  int32_t committed = 0;
  for (int32_t t = 0; t < store.TileCount(); ++t) {
    SCOPED_TRACE(t);
    if (t >= end) {
      ASSERT_FALSE(store.TileCommittedAt(t));
      ASSERT_EQ(store.TileFillAt(t), defaultFill);
      continue;
    }
    ASSERT_EQ(store.TileCommittedAt(t), source.TileCommittedAt(t));
    if (!source.TileCommittedAt(t)) {
      ASSERT_EQ(store.TileFillAt(t), source.TileFillAt(t));
      continue;
    }
    ++committed;
    const STileInfo& tile = store.TileByIndex(t);
    ASSERT_EQ(std::memcmp(tile.block, source.TileByIndex(t).block, static_cast<size_t>(tile.byteSize())), 0);
  }
  EXPECT_EQ(store.CommittedTileCount(), committed);
}

template <class Store>
void CheckBatches(int32_t side, int32_t across, int32_t down, uint8_t lengthsCode) {
  Store source(across * side, down * side);
  Paint(source);
  MemoryStream written;
  ASSERT_EQ(WriteBlocksOf(written, source), 0);
  const std::vector<uint8_t> good = written.TakeBytes();
  const std::vector<SChunkSpan> chunks = Chunks(good);
  std::vector<size_t> packed;
  for (size_t c = 0; c < chunks.size(); ++c)
    if (chunks[c].packed) packed.push_back(c);
  ASSERT_GT(packed.size(), 200u);  // more than one batch

  {
    MemoryStream stream(good);
    Store store(across * side, down * side);
    ASSERT_EQ(ReadBlocksOf(stream, store, across, down), 0);
    EXPECT_EQ(stream.Position(), stream.Size());
    ExpectUpTo(store, source, chunks, chunks.size());
  }
  // One packed chunk's bytes damaged: early, last of the first batch, first of the next, later, last.
  for (const size_t which : {size_t{0}, size_t{3}, size_t{127}, size_t{128}, packed.size() / 2, packed.size() - 1}) {
    const size_t c = packed[which];
    SCOPED_TRACE(c);
    std::vector<uint8_t> bad = good;
    const int64_t at = chunks[c].at + kTiledBlockHeadBytes;
    const int32_t length = DecodeTiledBlockHead(bad.data() + chunks[c].at).packedLength;
    for (int32_t i = length / 2; i < length / 2 + 8 && i < length; ++i) bad[static_cast<size_t>(at + i)] ^= 0x5A;
    MemoryStream stream(bad);
    Store store(across * side, down * side);
    EXPECT_EQ(ReadBlocksOf(stream, store, across, down), lengthsCode);
    ExpectUpTo(store, source, chunks, c);
  }
  // The bytes end inside a chunk: what came before it is placed.
  for (const size_t c : {packed[packed.size() / 2], packed[packed.size() / 2] + 1, chunks.size() - 1}) {
    SCOPED_TRACE(c);
    std::vector<uint8_t> cut(good.begin(), good.begin() + chunks[c].at + kTiledBlockHeadBytes + 2);
    MemoryStream stream(cut);
    Store store(across * side, down * side);
    EXPECT_NE(ReadBlocksOf(stream, store, across, down), 0);
    ExpectUpTo(store, source, chunks, c);
  }
}

TEST(TileChunkBatch, LayerBlocksEndAsReadOneByOne) { CheckBatches<CBlockVMTC>(32, 64, 80, kFileLayerLengths); }

TEST(TileChunkBatch, MaskBlocksEndAsReadOneByOne) { CheckBatches<CBlockVCH>(64, 64, 80, kFileMaskLengths); }

// Memory refused part-way through a batch of many chunks: the tiles before the refusal hold their
// blocks, nothing after it is committed.
TEST(TileChunkBatch, RefusedCommitInsideABatch) {
  CBlockVMTC source(40 * 32, 40 * 32);
  for (int32_t t = 0; t < 1500; ++t) {
    STileInfo* tile = source.GetTile(t % 40, t / 40, true);
    ASSERT_NE(tile, nullptr);
    for (int32_t i = 0; i < tile->byteSize(); ++i) tile->block[i] = BatchByteOf(t, i);
  }
  MemoryStream written;
  ASSERT_EQ(WriteLayerBlocks(written, source), 0);
  const std::vector<uint8_t> good = written.TakeBytes();
  for (const int32_t allowed : {3, 17, 250, 1499}) {
    SCOPED_TRACE(allowed);
    MemoryStream stream(good);
    CBlockVMTC store(40 * 32, 40 * 32);
    SetCommitBudget(CommittedBytesTotal() + uint64_t(allowed) * kTiledBlockBytes);
    EXPECT_EQ(ReadLayerBlocks(stream, store, 40, 40), kFileNoMemory);
    SetCommitBudget(0);
    EXPECT_EQ(store.CommittedTileCount(), allowed);
    for (int32_t t = 0; t < store.TileCount(); ++t) {
      SCOPED_TRACE(t);
      ASSERT_EQ(store.TileCommittedAt(t), t < allowed);
      if (t < allowed) {
        ASSERT_EQ(std::memcmp(store.TileByIndex(t).block, source.TileByIndex(t).block, kTiledBlockBytes), 0);
      }
    }
  }
}

}  // namespace
}  // namespace tf
