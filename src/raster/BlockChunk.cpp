#include "raster/BlockChunk.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "platform/AddressSpace.h"
#include "platform/BlockPack.h"
#include "platform/ByteOrder.h"
#include "platform/SpareThreads.h"
#include "platform/Stream.h"
#include "raster/BlockVCH.h"
#include "raster/BlockVMTC.h"

namespace tf {

void EncodeTiledBlockHead(const STiledBlockHead& head, uint8_t* out) {
  StoreU32(out + 0, head.id);
  StoreU32(out + 4, head.size);
  StoreI32(out + 8, head.blockWidth);
  StoreI32(out + 12, head.blockHeight);
  StoreI32(out + 16, head.kind);
  StoreI32(out + 20, head.count);
  StoreI32(out + 24, head.packedLength);
  StoreI32(out + 28, head.dataLength);
  std::memcpy(out + 32, head.reserved, sizeof head.reserved);
}

STiledBlockHead DecodeTiledBlockHead(const uint8_t* in) {
  STiledBlockHead head;
  head.id = LoadU32(in + 0);
  head.size = LoadU32(in + 4);
  head.blockWidth = LoadI32(in + 8);
  head.blockHeight = LoadI32(in + 12);
  head.kind = LoadI32(in + 16);
  head.count = LoadI32(in + 20);
  head.packedLength = LoadI32(in + 24);
  head.dataLength = LoadI32(in + 28);
  std::memcpy(head.reserved, in + 32, sizeof head.reserved);
  return head;
}

namespace {

// The values that make one algorithm serve both stores.
struct SBlockInstance {
  uint32_t id;
  int32_t side;       // tile and block width and height
  uint32_t fillMask;  // the part of a fill value the store keeps
  uint8_t geometryCode;
  uint8_t countCode;
  uint8_t kindCode;
  uint8_t lengthsCode;
  uint8_t tileCode;
};

constexpr SBlockInstance kLayerBlocks{
    kChunkLayerBlocks, 32, 0xFFFFFFFFu, kFileLayerGeometry, kFileLayerCount, kFileLayerKind, kFileLayerLengths,
    kFileLayerTile};
constexpr SBlockInstance kMaskBlocks{
    kChunkMaskBlocks, 64,           0xFFu, kFileMaskGeometry, kFileMaskCount, kFileMaskKind,
    kFileMaskLengths, kFileMaskTile};

bool GeometryFits(const CBlockImage& store, const SBlockInstance& instance) {
  return store.TileWidth() == instance.side && store.TileHeight() == instance.side &&
         store.TileByteSize() == kTiledBlockBytes;
}

// Whether a run's bytes look like noise that will not pack: its first kilobyte packs to
// nearly its own size. Such runs are stored, which costs a copy instead of a search for matches.
bool LooksIncompressible(BlockPacker& packer, const uint8_t* data, size_t length, std::vector<uint8_t>& packed) {
  const size_t sample = std::min<size_t>(length, 1024);
  const uint32_t n = packer.Pack(data, sample, packed);
  return n != 0 && n >= sample - sample / 32;
}

bool WriteHead(Stream& stream, const STiledBlockHead& head) {
  uint8_t bytes[kTiledBlockHeadBytes];
  EncodeTiledBlockHead(head, bytes);
  return stream.WriteExact(bytes, sizeof bytes);
}

// One run of committed tiles as a kind-1 chunk.
uint8_t WritePackedRun(Stream& stream, const CBlockImage& store, const SBlockInstance& instance,
                       BlockPacker& packer, std::vector<uint8_t>& gather, std::vector<uint8_t>& probe,
                       int32_t first, int32_t count) {
  const size_t dataLength = size_t{kTiledBlockBytes} * static_cast<size_t>(count);
  try {
    gather.resize(dataLength);
  } catch (const std::bad_alloc&) {
    return kFileNoMemory;
  }
  for (int32_t k = 0; k < count; ++k)
    std::memcpy(gather.data() + size_t{kTiledBlockBytes} * static_cast<size_t>(k),
                store.TileByIndex(first + k).block, kTiledBlockBytes);
  STiledBlockHead head;
  head.id = instance.id;
  head.size = kTiledBlockHeadBytes - kChunkHeaderBytes;
  head.blockWidth = head.blockHeight = instance.side;
  head.kind = kBlocksPacked;
  head.count = count;
  head.dataLength = static_cast<int32_t>(dataLength);
  const int64_t start = stream.Position();
  if (start < 0) return kFileSeekFailed;
  if (!WriteHead(stream, head)) return kFileShortWrite;
  const int level =
      LooksIncompressible(packer, gather.data(), dataLength, probe) ? kBlockStoreLevel : kBlockPackLevel;
  const uint32_t packed = packer.Pack(gather.data(), dataLength, stream, level);
  if (packed == 0) return kFileShortWrite;
  const int32_t padding = WriteChunkPadding(stream);
  if (padding < 0) return kFileShortWrite;
  const int64_t end = stream.Position();
  head.packedLength = static_cast<int32_t>(packed);
  head.size =
      static_cast<uint32_t>(kTiledBlockHeadBytes - kChunkHeaderBytes) + packed + static_cast<uint32_t>(padding);
  if (end < 0 || !stream.SetPosition(start)) return kFileSeekFailed;
  if (!WriteHead(stream, head)) return kFileShortWrite;
  if (!stream.SetPosition(end)) return kFileSeekFailed;
  return kFileOk;
}

// One run of uncommitted tiles as a kind-2 chunk of fill values.
uint8_t WriteUniformRun(Stream& stream, const CBlockImage& store, const SBlockInstance& instance,
                        std::vector<uint8_t>& gather, int32_t first, int32_t count) {
  const size_t dataLength = size_t{4} * static_cast<size_t>(count);
  try {
    gather.resize(kTiledBlockHeadBytes + dataLength);
  } catch (const std::bad_alloc&) {
    return kFileNoMemory;
  }
  STiledBlockHead head;
  head.id = instance.id;
  head.size = static_cast<uint32_t>(kTiledBlockHeadBytes - kChunkHeaderBytes + dataLength);
  head.blockWidth = head.blockHeight = instance.side;
  head.kind = kBlocksUniform;
  head.count = count;
  head.dataLength = static_cast<int32_t>(dataLength);
  EncodeTiledBlockHead(head, gather.data());
  for (int32_t k = 0; k < count; ++k)
    StoreU32(gather.data() + kTiledBlockHeadBytes + 4 * static_cast<size_t>(k),
             store.TileFillAt(first + k) & instance.fillMask);
  return stream.WriteExact(gather.data(), static_cast<int64_t>(gather.size())) ? kFileOk : kFileShortWrite;
}

uint8_t WriteBlocks(Stream& stream, const CBlockImage& store, const SBlockInstance& instance) {
  if (!store.IsValid() || !GeometryFits(store, instance)) return instance.geometryCode;
  const int32_t tileCount = store.TileCount();
  BlockPacker packer;
  std::vector<uint8_t> gather;
  std::vector<uint8_t> probe;
  int32_t first = 0;
  int32_t count = 0;
  bool committed = false;
  auto flush = [&]() -> uint8_t {
    if (count == 0) return kFileOk;
    const uint8_t code = committed ? WritePackedRun(stream, store, instance, packer, gather, probe, first, count)
                                   : WriteUniformRun(stream, store, instance, gather, first, count);
    count = 0;
    return code;
  };
  for (int32_t i = 0; i < tileCount; ++i) {
    const bool state = store.TileCommittedAt(i);
    if (count > 0 && state != committed)
      if (uint8_t code = flush()) return code;
    if (count == 0) {
      first = i;
      committed = state;
    }
    ++count;
    if (committed && count == kMaxPackedBlocksPerChunk)
      if (uint8_t code = flush()) return code;
  }
  return flush();
}

// ---------------------------------------------------------------------------------------------

// The tile at a raster position of the owning record's grid, or null when the store has none.
STileInfo* TileAtIndex(CBlockImage& store, int64_t index, int32_t tilesAcross, int64_t tileCount) {
  if (index >= tileCount) return nullptr;  // past the record's grid
  const int64_t column = index % tilesAcross;
  const int64_t row = index / tilesAcross;
  if (row > INT32_MAX) return nullptr;
  return store.GetTile(static_cast<int32_t>(column), static_cast<int32_t>(row), false);
}

// A tile committed for a chunk whose bytes did not come: uncommitted again, reading as its fill
// (when the system keeps the memory, the memory is made to read so).
void GiveBack(CBlockImage& store, STileInfo& tile);

// Every pixel of a committed tile := the value (its kept part, by bytes per pixel).
void FillCommittedTile(STileInfo& tile, uint32_t value, int32_t bytesPerPixel) {
  if (bytesPerPixel == 1) {
    std::memset(tile.block, static_cast<uint8_t>(value), static_cast<size_t>(tile.byteSize()));
    return;
  }
  auto* pixels = reinterpret_cast<uint32_t*>(tile.block);
  std::fill(pixels, pixels + tile.byteSize() / 4, value);
}

// Tiles committed ahead of their chunks. Fresh tile memory faults page by page as it is first
// written, which costs more than unpacking into it; the tiles of long runs of packed chunks are
// therefore committed before the read, so that the store prepares their memory as one span.
// Until its chunk has been read, such a tile is marked here; a read that fails gives every
// marked tile back, leaving the store as a read without them would.
class CPreparedTiles {
 public:
  // Scans the block chunk heads from the stream's position (and puts the stream back there).
  // False only when the stream cannot be put back.
  bool Prepare(Stream& stream, CBlockImage& store, const SBlockInstance& instance, int32_t tilesAcross,
               int64_t tileCount);
  bool Marked(int64_t index) const {
    return !marked_.empty() && index >= 0 && index < static_cast<int64_t>(marked_.size()) &&
           marked_[static_cast<size_t>(index)];
  }
  void Unmark(int64_t index) {
    if (Marked(index)) {
      marked_[static_cast<size_t>(index)] = false;
      --count_;
    }
  }
  // Every tile still marked: given back.
  void GiveBackRest(CBlockImage& store, int32_t tilesAcross, int64_t tileCount);

 private:
  std::vector<bool> marked_;
  int64_t count_ = 0;
};

// A chunk's commits refused at tile k (out of memory): the tiles before it get their blocks, as
// copying them one by one would leave them; bytes that do not unpack leave none. The code to
// answer: kFileNoMemory, or lengthsCode when the bytes do not unpack.
uint8_t CommitRefusedAt(CBlockImage& store, const std::vector<uint8_t>& packed, STileInfo* const* tiles, int32_t k,
                        int32_t count, int64_t index, uint8_t lengthsCode, CPreparedTiles& prepared) {
  std::vector<uint8_t> data;
  bool unpacked = false;
  try {
    data.resize(size_t{kTiledBlockBytes} * static_cast<size_t>(count));
    unpacked = BlockUnpack(packed.data(), packed.size(), data.data(), data.size());
  } catch (const std::bad_alloc&) {
  }
  for (int32_t j = 0; j < k; ++j) {
    if (unpacked)
      std::memcpy(tiles[j]->block, data.data() + size_t{kTiledBlockBytes} * static_cast<size_t>(j), kTiledBlockBytes);
    else
      GiveBack(store, *tiles[j]);
    prepared.Unmark(index + j);
  }
  return unpacked || data.empty() ? static_cast<uint8_t>(kFileNoMemory) : lengthsCode;
}

// The tiles of count blocks from index on, when the blocks can be unpacked straight into them:
// tiles of the grid, none committed yet (or committed ahead for this read), whose memory follows
// on (the store's tiles lie in raster order). False when they are not.
bool ContiguousTiles(CBlockImage& store, int64_t index, int32_t count, int32_t tilesAcross, int64_t tileCount,
                     const CPreparedTiles& prepared, STileInfo** tiles) {
  if (tilesAcross != store.TilesAcross() || index + count > tileCount || store.TileByteSize() != kTiledBlockBytes ||
      count > kMaxPackedBlocksPerChunk)
    return false;
  for (int32_t k = 0; k < count; ++k) {
    tiles[k] = TileAtIndex(store, index + k, tilesAcross, tileCount);
    if (tiles[k] == nullptr || (tiles[k]->committed && !prepared.Marked(index + k)) || tiles[k]->block == nullptr ||
        tiles[k]->block != tiles[0]->block + size_t{kTiledBlockBytes} * static_cast<size_t>(k))
      return false;
  }
  return true;
}

bool CPreparedTiles::Prepare(Stream& stream, CBlockImage& store, const SBlockInstance& instance,
                             int32_t tilesAcross, int64_t tileCount) {
  // Runs shorter than this gain nothing from being prepared at once.
  constexpr int64_t kShortestRun = int64_t{kDenseTileSpan} / kTiledBlockBytes;
  if (!store.IsValid() || tilesAcross != store.TilesAcross() || store.TileByteSize() != kTiledBlockBytes ||
      store.TileWidth() != instance.side || store.TileHeight() != instance.side || tileCount < kShortestRun)
    return true;
  const int64_t start = stream.Position();
  const int64_t end = stream.Size();
  if (start < 0 || end < 0) return true;
  // The packed chunks' tile spans as the reader will meet them, as long as their heads agree.
  std::vector<std::pair<int64_t, int64_t>> runs;  // first tile, tiles
  int64_t index = 0;
  int64_t at = start;
  while (index < tileCount && at + kTiledBlockHeadBytes <= end) {
    uint8_t bytes[kTiledBlockHeadBytes];
    if (!stream.SetPosition(at) || !stream.ReadExact(bytes, sizeof bytes)) break;
    const STiledBlockHead head = DecodeTiledBlockHead(bytes);
    const int64_t body = int64_t{head.size} - (kTiledBlockHeadBytes - kChunkHeaderBytes);
    if (head.id != instance.id || head.blockWidth != instance.side || head.blockHeight != instance.side ||
        head.count < 1 || index + head.count > tileCount || body < 0 || body > end - at - kTiledBlockHeadBytes)
      break;
    if (head.kind == kBlocksPacked) {
      if (head.dataLength != int64_t{head.count} * kTiledBlockBytes || head.packedLength < 1 ||
          head.packedLength > body)
        break;
      if (!runs.empty() && runs.back().first + runs.back().second == index) runs.back().second += head.count;
      else runs.emplace_back(index, head.count);
    } else if (head.kind != kBlocksUniform) {
      break;
    }
    index += head.count;
    at += kTiledBlockHeadBytes + body;
  }
  if (!stream.SetPosition(start)) return false;
  CBlockImage::PendingCommits pending(store);
  bool any = false;
  try {
    for (const auto& [first, tiles] : runs) {
      if (tiles < kShortestRun) continue;
      if (marked_.empty()) marked_.assign(static_cast<size_t>(tileCount), false);
      for (int64_t i = first; i < first + tiles; ++i) {
        STileInfo* tile = TileAtIndex(store, i, tilesAcross, tileCount);
        if (tile == nullptr || tile->committed) continue;  // read as it comes
        if (!pending.Commit(*tile, true)) break;
        marked_[static_cast<size_t>(i)] = true;
        ++count_;
        any = true;
      }
      if (pending.Failed()) break;
    }
  } catch (const std::bad_alloc&) {
    marked_.clear();
    count_ = 0;
    return true;
  }
  if (pending.Failed()) {
    // Memory ran short: the read meets the refusal where it would have anyway.
    pending.Rollback();
    marked_.clear();
    count_ = 0;
    return true;
  }
  if (any) pending.PrepareForWrite();
  return true;
}

void CPreparedTiles::GiveBackRest(CBlockImage& store, int32_t tilesAcross, int64_t tileCount) {
  for (int64_t i = 0; count_ > 0 && i < static_cast<int64_t>(marked_.size()); ++i) {
    if (!marked_[static_cast<size_t>(i)]) continue;
    if (STileInfo* tile = TileAtIndex(store, i, tilesAcross, tileCount)) GiveBack(store, *tile);
    Unmark(i);
  }
}

void GiveBack(CBlockImage& store, STileInfo& tile) {
  if (!store.CBlockImage::DecommitTile(tile)) FillCommittedTile(tile, tile.fill, store.BytesPerPixel());
}

// The fill values of one uniform chunk into its tiles, from the tile at index on.
uint8_t PlaceFills(CBlockImage& store, const SBlockInstance& instance, int32_t tilesAcross, int64_t tileCount,
                   int64_t index, int32_t count, const uint8_t* values, CPreparedTiles& prepared) {
  for (int32_t k = 0; k < count; ++k) {
    const uint32_t value = LoadU32(values + 4 * static_cast<size_t>(k)) & instance.fillMask;
    // A tile of an untouched page already reads as the untouched fill: leave its page be.
    const int64_t column = (index + k) % tilesAcross;
    const int64_t row = (index + k) / tilesAcross;
    if (index + k < tileCount && column < store.TilesAcross() && row < store.TilesDown() &&
        value == store.UntouchedFill() && !store.TileTouched(static_cast<int32_t>(column + row * store.TilesAcross())))
      continue;
    STileInfo* tile = TileAtIndex(store, index + k, tilesAcross, tileCount);
    if (tile == nullptr) return instance.tileCode;
    if (prepared.Marked(index + k)) {  // committed ahead for a packed chunk it never got
      GiveBack(store, *tile);
      prepared.Unmark(index + k);
    }
    tile->fill = value;
    if (tile->committed) FillCommittedTile(*tile, value, store.BytesPerPixel());
  }
  return kFileOk;
}

// Chunks read ahead and placed together: the packed ones are unpacked on up to kUnpackThreads
// threads straight into their tiles, the uniform ones wait for them. Every chunk writes tiles of
// its own, so the order of the unpacking changes no byte; the outcome is taken in file order,
// and the store ends as reading the chunks one by one leaves it: the chunks before a failing
// one placed, the failing one and those after it given back.
class CUnpackBatch {
 public:
  static constexpr int32_t kUnpackThreads = 4;
  // A batch is placed once it holds this many chunks or packed bytes.
  static constexpr size_t kMostChunks = 256;
  static constexpr size_t kMostPackedBytes = size_t{8} << 20;
  // Fewer packed chunks than this are unpacked on the reading thread.
  static constexpr size_t kThreadedChunks = 8;
  // A chunk's buffer larger than this is not kept from batch to batch.
  static constexpr size_t kKeptBufferBytes = size_t{2} * kMaxPackedBlocksPerChunk * kTiledBlockBytes;

  // A buffer for the next chunk's packed bytes or fill values (kept from batch to batch).
  std::vector<uint8_t>& NextBytes() {
    if (used_ == chunks_.size()) chunks_.emplace_back();
    return chunks_[used_].bytes;
  }
  // The packed chunk whose bytes NextBytes holds joins the batch; its tiles are the contiguous ones.
  void AddPacked(int64_t index, int32_t count, STileInfo* const* tiles) {
    SChunk& chunk = Add(index, count, true);
    std::copy(tiles, tiles + count, chunk.tiles);
    packedBytes_ += chunk.bytes.size();
  }
  // The uniform chunk whose fill values NextBytes holds joins the batch.
  void AddUniform(int64_t index, int32_t count) { Add(index, count, false); }
  bool Full() const { return used_ >= kMostChunks || packedBytes_ >= kMostPackedBytes; }
  // Commits, unpacks and places every chunk of the batch, then empties it.
  uint8_t Flush(CBlockImage& store, const SBlockInstance& instance, int32_t tilesAcross, int64_t tileCount,
                CPreparedTiles& prepared);

 private:
  struct SChunk {
    int64_t index = 0;
    int32_t count = 0;
    bool packed = false;
    bool unpacked = false;
    STileInfo* tiles[kMaxPackedBlocksPerChunk] = {};
    std::vector<uint8_t> bytes;
  };
  SChunk& Add(int64_t index, int32_t count, bool packed) {
    SChunk& chunk = chunks_[used_++];
    chunk.index = index;
    chunk.count = count;
    chunk.packed = packed;
    chunk.unpacked = false;
    return chunk;
  }
  void UnpackRange(size_t end);
  // The tiles the packed chunks from first on (the one at refused: its first refusedTile) were
  // committed with in this batch, given back.
  void GiveBackFrom(CBlockImage& store, size_t first, size_t refused, int32_t refusedTile, CPreparedTiles& prepared);

  std::vector<SChunk> chunks_;
  size_t used_ = 0;
  size_t packedBytes_ = 0;
};

void CUnpackBatch::UnpackRange(size_t end) {
  std::vector<SChunk*> packed;
  packed.reserve(end);
  for (size_t j = 0; j < end; ++j)
    if (chunks_[j].packed) packed.push_back(&chunks_[j]);
  const auto unpack = [&packed](size_t j) {
    SChunk& c = *packed[j];
    c.unpacked = BlockUnpack(c.bytes.data(), c.bytes.size(), c.tiles[0]->block,
                             size_t{kTiledBlockBytes} * static_cast<size_t>(c.count));
  };
  const size_t n = packed.size();
  const size_t threads =
      std::min<size_t>({static_cast<size_t>(kUnpackThreads), HardwareThreads(), n / (kThreadedChunks / 2)});
  if (n < kThreadedChunks || threads < 2) {
    for (size_t j = 0; j < n; ++j) unpack(j);
    return;
  }
  std::atomic<size_t> next{0};
  const auto work = [&] {
    for (size_t j = next.fetch_add(1); j < n; j = next.fetch_add(1)) unpack(j);
  };
  RunOnSpareThreads(threads, work);
}

void CUnpackBatch::GiveBackFrom(CBlockImage& store, size_t first, size_t refused, int32_t refusedTile,
                                CPreparedTiles& prepared) {
  for (size_t j = first; j <= refused && j < used_; ++j) {
    SChunk& c = chunks_[j];
    if (!c.packed) continue;
    const int32_t tiles = j < refused ? c.count : refusedTile;
    for (int32_t k = 0; k < tiles; ++k) {
      GiveBack(store, *c.tiles[k]);
      prepared.Unmark(c.index + k);
    }
  }
}

uint8_t CUnpackBatch::Flush(CBlockImage& store, const SBlockInstance& instance, int32_t tilesAcross,
                            int64_t tileCount, CPreparedTiles& prepared) {
  const size_t count = used_;
  if (count == 0) return kFileOk;
  // Every byte of the tiles is written next: the commits skip filling them (the store's own
  // commit would); the content rectangles are rebuilt after the read. A refused commit ends the
  // batch at its chunk, which then fails as it fails read alone.
  size_t refused = count;
  int32_t refusedTile = 0;
  for (size_t j = 0; j < count && refused == count; ++j) {
    if (!chunks_[j].packed) continue;
    for (int32_t k = 0; k < chunks_[j].count; ++k) {
      STileInfo& tile = *chunks_[j].tiles[k];
      if (tile.committed || store.CBlockImage::CommitTile(tile)) continue;
      refused = j;
      refusedTile = k;
      break;
    }
  }
  UnpackRange(refused);
  uint8_t code = kFileOk;
  for (size_t j = 0; j < refused && code == kFileOk; ++j) {
    SChunk& c = chunks_[j];
    if (!c.packed) {
      code = PlaceFills(store, instance, tilesAcross, tileCount, c.index, c.count, c.bytes.data(), prepared);
      if (code != kFileOk) GiveBackFrom(store, j + 1, refused, refusedTile, prepared);
    } else if (c.unpacked) {
      for (int32_t k = 0; k < c.count; ++k) prepared.Unmark(c.index + k);
    } else {
      // Bytes that do not unpack: this chunk and the ones after it leave nothing.
      GiveBackFrom(store, j, refused, refusedTile, prepared);
      code = instance.lengthsCode;
    }
  }
  if (code == kFileOk && refused < count) {
    const SChunk& c = chunks_[refused];
    code = CommitRefusedAt(store, c.bytes, c.tiles, refusedTile, c.count, c.index, instance.lengthsCode, prepared);
  }
  // Buffers are kept for the next batch up to twice what the program's chunks use; a larger one
  // (a chunk with bytes to spare) is given back, so that a file cannot make the kept ones grow.
  for (size_t j = 0; j < count; ++j)
    if (chunks_[j].bytes.capacity() > kKeptBufferBytes) std::vector<uint8_t>().swap(chunks_[j].bytes);
  used_ = 0;
  packedBytes_ = 0;
  return code;
}

// One chunk at the position into the store, from the tile at index on; count := its blocks.
// Uniform chunks, and packed chunks whose tiles follow on in memory, join the batch; any other
// chunk is read once the batch before it has been placed.
uint8_t ReadBlockChunk(Stream& stream, CBlockImage& store, const SBlockInstance& instance, int32_t tilesAcross,
                       int64_t tileCount, int64_t index, CUnpackBatch& batch, CPreparedTiles& prepared,
                       int32_t& count) {
  uint8_t bytes[kTiledBlockHeadBytes];
  if (!stream.ReadExact(bytes, sizeof bytes)) return kFileShortRead;
  const STiledBlockHead head = DecodeTiledBlockHead(bytes);
  if (head.id != instance.id) return kFileChunkId;
  if (head.blockWidth != instance.side || head.blockHeight != instance.side || !store.IsValid() ||
      !GeometryFits(store, instance))
    return instance.geometryCode;
  if (head.kind != kBlocksPacked && head.kind != kBlocksUniform) return instance.kindCode;
  if (head.count < 1) return instance.countCode;
  const int64_t body = int64_t{head.size} - (kTiledBlockHeadBytes - kChunkHeaderBytes);
  if (body > stream.Remaining()) return kFileShortRead;
  const auto placed = [&] {
    count = head.count;
    return batch.Full() ? batch.Flush(store, instance, tilesAcross, tileCount, prepared) : uint8_t{kFileOk};
  };

  if (head.kind == kBlocksPacked) {
    const int64_t dataLength = int64_t{head.count} * kTiledBlockBytes;
    if (dataLength != head.dataLength || head.packedLength < 1 || head.packedLength > body)
      return instance.lengthsCode;
    if (static_cast<uint64_t>(dataLength) > MaxUnpackedLength(static_cast<uint64_t>(head.packedLength)))
      return instance.lengthsCode;
    std::vector<uint8_t>& packed = batch.NextBytes();
    try {
      packed.resize(static_cast<size_t>(head.packedLength));
    } catch (const std::bad_alloc&) {
      return kFileNoMemory;
    }
    if (!stream.ReadExact(packed.data(), head.packedLength)) return kFileShortRead;
    if (!SkipChunkBytes(stream, body - head.packedLength)) return kFileSeekFailed;
    // Tiles that lie one after another in the store's memory take the bytes straight from
    // the unpacking.
    STileInfo* tiles[kMaxPackedBlocksPerChunk];
    if (ContiguousTiles(store, index, head.count, tilesAcross, tileCount, prepared, tiles)) {
      batch.AddPacked(index, head.count, tiles);
      return placed();
    }
    if (uint8_t code = batch.Flush(store, instance, tilesAcross, tileCount, prepared)) return code;
    std::vector<uint8_t> data;
    try {
      data.resize(static_cast<size_t>(dataLength));
    } catch (const std::bad_alloc&) {
      return kFileNoMemory;
    }
    if (!BlockUnpack(packed.data(), packed.size(), data.data(), data.size())) return instance.lengthsCode;
    // The blocks go in order; a block past the grid fails there, the ones before it stay placed.
    for (int32_t k = 0; k < head.count; ++k) {
      STileInfo* tile = TileAtIndex(store, index + k, tilesAcross, tileCount);
      if (tile == nullptr) return instance.tileCode;
      // Every byte is written next: the commit skips filling the tile (the store's own commit
      // would); the content rectangles are rebuilt after the read.
      if (!store.CBlockImage::CommitTile(*tile)) return kFileNoMemory;
      std::memcpy(tile->block, data.data() + size_t{kTiledBlockBytes} * static_cast<size_t>(k), kTiledBlockBytes);
      prepared.Unmark(index + k);
    }
    count = head.count;
    return kFileOk;
  }
  const int64_t valuesLength = int64_t{head.count} * 4;
  if (valuesLength > body) return instance.lengthsCode;
  std::vector<uint8_t>& values = batch.NextBytes();
  try {
    values.resize(static_cast<size_t>(valuesLength));
  } catch (const std::bad_alloc&) {
    return kFileNoMemory;
  }
  if (!stream.ReadExact(values.data(), valuesLength)) return kFileShortRead;
  if (!SkipChunkBytes(stream, body - valuesLength)) return kFileSeekFailed;
  batch.AddUniform(index, head.count);
  return placed();
}

uint8_t ReadBlocks(Stream& stream, CBlockImage& store, const SBlockInstance& instance, int32_t tilesAcross,
                   int32_t tilesDown) {
  if (tilesAcross <= 0 || tilesDown <= 0) return kFileOk;
  const int64_t tileCount = int64_t{tilesAcross} * tilesDown;
  int64_t blocksLeft = tileCount;
  int64_t index = 0;
  CUnpackBatch batch;
  CPreparedTiles prepared;
  if (!prepared.Prepare(stream, store, instance, tilesAcross, tileCount)) return kFileSeekFailed;
  uint8_t code = kFileOk;
  while (blocksLeft > 0) {
    int32_t count = 0;
    code = ReadBlockChunk(stream, store, instance, tilesAcross, tileCount, index, batch, prepared, count);
    if (code != kFileOk) break;
    index += count;
    blocksLeft -= count;
  }
  // The chunks read ahead of a failure are placed first: a failure among them is the one met
  // first in the file.
  if (const uint8_t placed = batch.Flush(store, instance, tilesAcross, tileCount, prepared)) code = placed;
  prepared.GiveBackRest(store, tilesAcross, tileCount);
  return code;
}

}  // namespace

uint8_t WriteLayerBlocks(Stream& stream, const CBlockVMTC& store) {
  return WriteBlocks(stream, store, kLayerBlocks);
}
uint8_t WriteMaskBlocks(Stream& stream, const CBlockVCH& store) {
  return WriteBlocks(stream, store, kMaskBlocks);
}

uint8_t ReadLayerBlocks(Stream& stream, CBlockVMTC& store, int32_t tilesAcross, int32_t tilesDown) {
  const uint8_t code = ReadBlocks(stream, store, kLayerBlocks, tilesAcross, tilesDown);
  // Fills and commits change which tiles show.
  if (store.IsValid()) store.UpdateContentRects();
  return code;
}

uint8_t ReadMaskBlocks(Stream& stream, CBlockVCH& store, int32_t tilesAcross, int32_t tilesDown) {
  return ReadBlocks(stream, store, kMaskBlocks, tilesAcross, tilesDown);
}

}  // namespace tf
