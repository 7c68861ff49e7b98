/*
 * Saves a CEventMngr's committed stream as a file chunk and loads it back, in two forms. The full
 * form is a 56-byte header followed by blocks, each compressed with BlockPacker and preceded by a
 * 28-byte block header. The raw form is a 40-byte header, then the stream bytes unpacked, then
 * padding. Each header layout is described once by a field walk, which the Store and Load visitors
 * drive in both directions. Writers refuse a broken or unwalkable stream before emitting anything.
 * Readers take a 40-byte lead, skipping a leading image chunk, and pick the form from its chunk
 * id.
 */
#include "events/EventFile.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <filesystem>
#include <new>
#include <vector>

#include "events/EventStream.h"
#include "platform/BlockPack.h"
#include "platform/ByteOrder.h"
#include "platform/Memory.h"
#include "platform/Progress.h"
#include "platform/Stream.h"
#include "platform/Warning.h"
#include "raster/ImageChunk.h"

namespace tf {

// ---------------------------------------------------------------------------------------------
// Layouts

namespace {

// One walk over a header's fields serves both directions: the field visitor stores each field at
// its offset (StoreFields) or loads it from there (LoadFields).
struct StoreFields {
  // Start of the encoded header; every offset a walk passes is relative to this pointer.
  uint8_t* out;
  // The overload is chosen by the member's type, so a uint16_t member takes two bytes and the
  // 32-bit ones take four.
  void operator()(int offset, uint32_t v) const { StoreU32(out + offset, v); }
  void operator()(int offset, int32_t v) const { StoreI32(out + offset, v); }
  void operator()(int offset, uint16_t v) const { StoreU16(out + offset, v); }
};
struct LoadFields {
  const uint8_t* in;
  void operator()(int offset, uint32_t& v) const { v = LoadU32(in + offset); }
  void operator()(int offset, int32_t& v) const { v = LoadI32(in + offset); }
  void operator()(int offset, uint16_t& v) const { v = LoadU16(in + offset); }
};

// The 40 bytes the event file's header and the stream header share: chunk id and size, canvas,
// version, flag word, program version, steps, stream length and two reserved words.
template <class Header, class Reserved, class Fields>
void WalkStreamHead(Header& h, Reserved& reserved, Fields field) {
  // Fields from 16 to 22 sit two bytes apart, so version, flagWord, appMajor and appMinor must be
  // 16-bit members; a wider type would overwrite its neighbour.
  field(0, h.id);
  field(4, h.size);
  field(8, h.canvasWidth);
  field(12, h.canvasHeight);
  field(16, h.version);
  field(18, h.flagWord);
  field(20, h.appMajor);
  field(22, h.appMinor);
  field(24, h.stepCount);
  field(28, h.streamLength);
  field(32, reserved[0]);
  field(36, reserved[1]);
}

template <class Header, class Fields>
void WalkFileHeader(Header& h, Fields field) {
  // The full header is the 40-byte head plus four more words, so it ends at byte 56.
  WalkStreamHead(h, h.reserved1, field);
  field(40, h.blockCount);
  field(44, h.blockSize);
  field(48, h.reserved2[0]);
  field(52, h.reserved2[1]);
}

template <class Header, class Fields>
void WalkBlockHeader(Header& h, Fields field) {
  // Seven four-byte fields make 28 bytes; size excludes the 8-byte id and size, which is why
  // writers set it to 20 plus the body.
  field(0, h.id);
  field(4, h.size);
  field(8, h.offset);
  field(12, h.unpackedLength);
  field(16, h.packedLength);
  field(20, h.reserved[0]);
  field(24, h.reserved[1]);
}

}  // namespace

// out must hold the full 56 bytes; nothing here checks its length.
void EncodeEventFileHeader(const SEventFileHeader& h, uint8_t* out) { WalkFileHeader(h, StoreFields{out}); }

SEventFileHeader DecodeEventFileHeader(const uint8_t* in) {
  SEventFileHeader h;
  WalkFileHeader(h, LoadFields{in});
  return h;
}

void EncodeEventBlockHeader(const SEventBlockHeader& h, uint8_t* out) { WalkBlockHeader(h, StoreFields{out}); }

SEventBlockHeader DecodeEventBlockHeader(const uint8_t* in) {
  SEventBlockHeader h;
  WalkBlockHeader(h, LoadFields{in});
  return h;
}

void EncodeEventStreamHeader(const SEventStreamHeader& h, uint8_t* out) {
  WalkStreamHead(h, h.reserved, StoreFields{out});
}

SEventStreamHeader DecodeEventStreamHeader(const uint8_t* in) {
  SEventStreamHeader h;
  WalkStreamHead(h, h.reserved, LoadFields{in});
  return h;
}

// ---------------------------------------------------------------------------------------------
// Writing

namespace {

// A block of memory from the nothrow allocator, freed with the object.
struct MemBlock {
  uint8_t* data = nullptr;
  ~MemBlock() { FreeMem(data); }
  // Whatever TryGetMem reports, data stays owned here and is freed by the destructor.
  bool Get(int64_t size) { return TryGetMem(data, size); }
};

}  // namespace

// The visitor accepts every frame, so this fails only when walkPackets cannot walk from 0 to
// committed; the warning is shown before returning false.
bool CheckEventStreamForWriting(const CEventMngr& manager) {
  if (manager.isBroken()) return false;
  const SPacketWalkResult walk = manager.walkPackets(0, static_cast<uint32_t>(manager.committed()),
                                                     [](const SPacketFrame&) { return true; });
  if (!walk.ok) {
    ShowWarning(kEventPacketsBadText);
    return false;
  }
  return true;
}

// Committed bytes go out in blockSize pieces: 10000 bytes with blockSize 4096 become blocks of
// 4096, 4096 and 1808, each written as header, packed bytes and zero padding.
uint8_t WriteEventBlocks(Stream& stream, const CEventMngr& manager, TProgressDlg* dialog) {
  if (manager.isBroken()) return kFileBrokenStream;
  const uint32_t blockSize = manager.blockSize();
  MemBlock input;
  // A zero block size is reported as a memory failure, before the empty-stream check below.
  if (blockSize == 0 || !input.Get(blockSize)) return kFileNoMemory;
  std::vector<uint8_t> output;
  BlockPacker packer;
  const int32_t length = manager.committed();
  if (manager.getBlockCount() <= 0 || length <= 0) return kFileEmptyStream;
  uint32_t offset = 0;
  while (offset < static_cast<uint32_t>(length)) {
    const uint32_t e = std::min(blockSize, static_cast<uint32_t>(length) - offset);
    if (e > blockSize) return kFileBlockSize;
    if (manager.readSpan(offset, input.data, e) != e) return kFileBlockRead;
    const uint32_t packed = packer.Pack(input.data, e, output);
    // A packer result of 0 is treated as out of memory, not as an empty block.
    if (packed == 0) return kFileNoMemory;
    SEventBlockHeader header;
    header.size = 20 + packed + ChunkPadding(packed);
    header.offset = static_cast<int32_t>(offset);
    header.unpackedLength = static_cast<int32_t>(e);
    header.packedLength = static_cast<int32_t>(packed);
    uint8_t bytes[kEventBlockHeaderBytes];
    EncodeEventBlockHeader(header, bytes);
    // The padding written from this buffer must never exceed its four bytes.
    static const uint8_t kZeros[4] = {};
    if (!stream.WriteExact(bytes, sizeof bytes) || !stream.WriteExact(output.data(), packed) ||
        !stream.WriteExact(kZeros, ChunkPadding(packed)))
      return kFileShortWrite;
    offset += e;
    // One progress step per block, matching the range a reader sets from blockCount.
    ProgressStepBy(dialog, 1);
  }
  return kFileOk;
}

uint8_t WriteEventData(Stream& stream, const CEventMngr& manager, const SSize& canvasSize, int32_t level,
                       TProgressDlg* dialog, int32_t flagWord) {
  if (manager.isBroken()) return kFileBrokenStream;
  if (manager.committed() <= 0) return kFileEmptyStream;
  if (!CheckEventStreamForWriting(manager)) return kFileBrokenStream;
  SEventFileHeader header;
  header.canvasWidth = canvasSize.width;
  header.canvasHeight = canvasSize.height;
  // A level outside 0 to kMaxEventFileLevel is clamped to the maximum, so -1 is written as
  // kMaxEventFileLevel.
  header.version = static_cast<uint16_t>(level >= 0 && level <= kMaxEventFileLevel ? level : kMaxEventFileLevel);
  // -1 means no flags and is stored as 0; any other value is truncated to 16 bits.
  header.flagWord = static_cast<uint16_t>(flagWord == -1 ? 0 : flagWord);
  header.appMajor = kAppVersionMajor;
  header.appMinor = kAppVersionMinor;
  header.stepCount = manager.stepCount();
  header.streamLength = manager.committed();
  header.blockCount = manager.getBlockCount();
  header.blockSize = static_cast<int32_t>(manager.blockSize());
  uint8_t bytes[kEventFileHeaderBytes];
  EncodeEventFileHeader(header, bytes);
  // The header goes out before any block, so a later block failure leaves a partial chunk in the
  // stream.
  if (!stream.WriteExact(bytes, sizeof bytes)) return kFileShortWrite;
  return WriteEventBlocks(stream, manager, dialog);
}

uint8_t WriteEventStream(Stream& stream, const CEventMngr& manager, const SSize& canvasSize) {
  if (manager.isBroken()) return kFileBrokenStream;
  const int32_t length = manager.committed();
  if (length <= 0) return kFileEmptyStream;
  if (!CheckEventStreamForWriting(manager)) return kFileBrokenStream;
  SEventStreamHeader header;
  // 32 is the 40-byte header less its 8-byte id and size, so size counts the rest of the header,
  // the stream and its padding.
  header.size = 32 + static_cast<uint32_t>(length) + ChunkPadding(static_cast<uint32_t>(length));
  header.canvasWidth = canvasSize.width;
  header.canvasHeight = canvasSize.height;
  header.version = kMaxEventFileLevel;
  header.appMajor = kAppVersionMajor;
  header.appMinor = kAppVersionMinor;
  header.stepCount = manager.stepCount();
  header.streamLength = length;
  uint8_t bytes[kEventStreamHeaderBytes];
  EncodeEventStreamHeader(header, bytes);
  if (!stream.WriteExact(bytes, sizeof bytes)) return kFileShortWrite;
  // writeStreamTo stops at the first block it cannot supply, so any shortfall counts as a short
  // write.
  if (manager.writeStreamTo(stream) != static_cast<uint32_t>(length)) return kFileShortWrite;
  static const uint8_t kZeros[4] = {};
  if (!stream.WriteExact(kZeros, ChunkPadding(static_cast<uint32_t>(length)))) return kFileShortWrite;
  return kFileOk;
}

// ---------------------------------------------------------------------------------------------
// Reading

namespace {

// The longest stream the manager's blocks can hold (positions are int32).
int64_t LongestStream(const CEventMngr& manager) {
  // Rounded down to whole blocks: with blockSize 4096 the limit is 524287 × 4096 = 2147479552
  // bytes.
  const int64_t block = manager.blockSize();
  return block > 0 ? (int64_t{INT32_MAX} / block) * block : 0;
}

// The first step: 40 bytes, after a thumbnail when one comes first; the id must be TEVP or TEVS.
uint8_t ReadEventLead(Stream& stream, uint8_t (&lead)[kEventStreamHeaderBytes]) {
  if (!stream.ReadExact(lead, sizeof lead)) return kFileShortRead;
  SChunkHeader header = DecodeChunkHeader(lead);
  if (header.id == kChunkImage) {
    // 40 bytes of the thumbnail were read: the header and 32 of its info.
    if (header.size < kImageChunkInfoBytes) return kFileChunkSize;
    // Checking Remaining first stops a corrupt size from causing a long skip past the end.
    if (int64_t{header.size} - 32 > stream.Remaining()) return kFileShortRead;
    if (!SkipChunkBytes(stream, int64_t{header.size} - 32)) return kFileShortRead;
    // Only one image chunk is skipped; anything else before the event chunk fails the id check.
    if (!stream.ReadExact(lead, sizeof lead)) return kFileShortRead;
    header = DecodeChunkHeader(lead);
  }
  if (header.id != kChunkEventData && header.id != kChunkEventStream) return kFileChunkId;
  return kFileOk;
}

// The TBEV blocks after a TEVP header; total := the bytes appended.
uint8_t ReadEventBlocks(Stream& stream, CEventMngr& manager, TProgressDlg* dialog, int32_t length,
                        uint32_t& total) {
  const uint32_t blockSize = manager.blockSize();
  std::vector<uint8_t> packed;
  std::vector<uint8_t> data;
  while (total < static_cast<uint32_t>(length)) {
    // Remembered so that a failed block leaves the stream at its header rather than partway
    // through.
    const int64_t blockStart = stream.Position();
    uint8_t code = kFileOk;
    // The one-pass loop lets every failure break to the single restore below.
    do {
      uint8_t bytes[kEventBlockHeaderBytes];
      if (!stream.ReadExact(bytes, sizeof bytes)) {
        code = kFileShortRead;
        break;
      }
      const SEventBlockHeader header = DecodeEventBlockHeader(bytes);
      if (header.id != kChunkEventBlock) {
        code = kFileChunkId;
        break;
      }
      // Every length is checked before it is used: the body, the block, what is left of the
      // stream, and what the packed bytes can unpack to.
      const int64_t body = int64_t{header.size} - 20;
      const int64_t left = int64_t{length} - total;
      // A negative body is left to the size check that follows, which reports it as
      // kFileChunkSize.
      if (body >= 0 && body > stream.Remaining()) {
        code = kFileShortRead;
        break;
      }
      // For example, with blockSize 4096 and 100 bytes left, an unpacked length of 4096 is refused
      // here because it exceeds what remains of the stream.
      if (body < 0 || header.packedLength < 1 || header.packedLength > body || header.unpackedLength < 1 ||
          static_cast<uint32_t>(header.unpackedLength) > blockSize || header.unpackedLength > left ||
          static_cast<uint64_t>(header.unpackedLength) >
              MaxUnpackedLength(static_cast<uint64_t>(header.packedLength))) {
        code = kFileChunkSize;
        break;
      }
      try {
        // Both buffers are reused across blocks; only the allocation can throw, and it is reported
        // as a memory failure.
        packed.resize(static_cast<size_t>(header.packedLength));
        data.assign(static_cast<size_t>(header.unpackedLength), 0);
      } catch (const std::bad_alloc&) {
        code = kFileNoMemory;
        break;
      }
      if (!stream.ReadExact(packed.data(), header.packedLength)) {
        code = kFileShortRead;
        break;
      }
      // Skips the block's padding and any body bytes past the packed data.
      if (!SkipChunkBytes(stream, body - header.packedLength)) {
        code = kFileShortRead;
        break;
      }
      if (!BlockUnpack(packed.data(), packed.size(), data.data(), data.size())) {
        code = kFileBadEventBlock;
        break;
      }
      const uint32_t n = static_cast<uint32_t>(data.size());
      // Each block is appended at total, so blocks must arrive in stream order; header.offset is
      // never consulted.
      if (manager.writeSpan(total, data.data(), n) != n) {
        code = kFileBlockAppend;
        break;
      }
      total += n;
      ProgressStepBy(dialog, 1);
    } while (false);
    if (code != kFileOk) {
      // A negative start means the position was unknown, so no rewind is attempted.
      if (blockStart >= 0) stream.SetPosition(blockStart);
      return code;
    }
  }
  return kFileOk;
}

uint8_t ReadFullForm(Stream& stream, CEventMngr* manager, TProgressDlg* dialog) {
  // The lead already consumed the first 40 bytes; stepping back lets the full 56-byte header be
  // read in one piece.
  if (!stream.SetPosition(stream.Position() - kEventStreamHeaderBytes)) return kFileSeekFailed;
  uint8_t bytes[kEventFileHeaderBytes];
  if (!stream.ReadExact(bytes, sizeof bytes)) return kFileShortRead;
  const SEventFileHeader header = DecodeEventFileHeader(bytes);
  // 48 is the 56-byte header less the 8-byte id and size.
  if (uint8_t code = CheckChunkHeader(SChunkHeader{header.id, header.size}, kChunkEventData, 48)) return code;
  if (header.version > kMaxEventFileLevel) return kFileLevel;
  if (manager == nullptr || !manager->isReady()) return kFileNoEventManager;
  // A block count of zero is reported as empty before its sign is checked.
  if (header.blockCount == 0) return kFileEmptyStream;
  // The block size must equal the manager's, since each block's unpacked length is limited to it.
  if (header.blockSize < 0 || static_cast<uint32_t>(header.blockSize) != manager->blockSize())
    return kFileBlockSize;
  if (header.streamLength < 0 || header.stepCount < 0 || header.blockCount < 0 ||
      header.streamLength > LongestStream(*manager))
    return kFileChunkSize;
  if (header.streamLength == 0) return kFileEmptyStream;
  // The manager's current stream is cleared here, so any failure after this point leaves only what
  // the blocks supplied.
  if (!manager->resetForLoad()) return kFileNoEventManager;
  ProgressSetRange(dialog, header.blockCount, 0);

  uint32_t total = 0;
  const uint8_t code = ReadEventBlocks(stream, *manager, dialog, header.streamLength, total);
  // Whatever was read becomes the stream, also after a failure.
  if (total > 0) manager->setLoadedLength(static_cast<int32_t>(total), header.stepCount);
  if (code == kFileOk) {
    // Version and flags are taken only when every block loaded.
    manager->version = static_cast<uint8_t>(header.version);
    manager->fileFlags = header.flagWord;
  }
  return code;
}

uint8_t ReadRawForm(Stream& stream, CEventMngr* manager, const uint8_t* lead) {
  const SEventStreamHeader header = DecodeEventStreamHeader(lead);
  if (header.version > kMaxEventFileLevel) return kFileLevel;
  if (header.flagWord != 0) return kFileContentCode;
  // Whatever size holds beyond the stream and header is padding: size 1036 with streamLength 1001
  // leaves 3.
  const int64_t padding = int64_t{header.size} - header.streamLength - 32;
  if (padding < 0 || header.streamLength < 0 || header.stepCount < 0) return kFileChunkSize;
  if (manager == nullptr || !manager->isReady()) return kFileNoEventManager;
  if (header.streamLength > LongestStream(*manager)) return kFileChunkSize;
  if (header.streamLength == 0) return kFileEmptyStream;
  // The stream and its padding must be in the file before the manager's stream is replaced.
  if (int64_t{header.size} - 32 > stream.Remaining()) return kFileRawStreamShort;
  // loadRawStream resets the manager again when it reads less than the full length.
  if (manager->loadRawStream(stream, header.streamLength, header.stepCount) !=
      static_cast<uint32_t>(header.streamLength))
    return kFileRawStreamShort;
  manager->version = static_cast<uint8_t>(header.version);
  manager->fileFlags = header.flagWord;
  // The padding is skipped after the manager is updated, so a failed seek reports an error over a
  // stream that did load.
  if (!SkipChunkBytes(stream, padding)) return kFileSeekFailed;
  return kFileOk;
}

}  // namespace

uint8_t ReadEventChunk(Stream& stream, CEventMngr* manager, TProgressDlg* dialog) {
  uint8_t lead[kEventStreamHeaderBytes];
  if (uint8_t code = ReadEventLead(stream, lead)) return code;
  // The lead was validated as one of two ids, so anything that is not full-form data is read as
  // raw.
  if (DecodeChunkHeader(lead).id == kChunkEventData) return ReadFullForm(stream, manager, dialog);
  return ReadRawForm(stream, manager, lead);
}

uint8_t ReadEventThumbnail(const std::string& path, std::unique_ptr<TMTC>& image, SSize& canvasSize) {
  // Filesystem and allocation exceptions become kFileException instead of leaving the function.
  try {
    std::error_code error;
    // The error_code overload makes a missing or unreadable path return kFileMissing rather than
    // throw.
    if (!std::filesystem::is_regular_file(path, error)) return kFileMissing;
    FileStream file;
    if (!file.OpenRead(path)) return kFileOpenFailed;
    uint8_t lead[kEventStreamHeaderBytes];
    if (uint8_t code = ReadEventLead(file, lead)) return code;
    // Width and height are read straight from offsets 8 and 12 of the lead, the same for both
    // header forms.
    canvasSize = SSize{LoadI32(lead + 8), LoadI32(lead + 12)};
    // The thumbnail is then read from the start of the file, as its own chunk.
    if (!file.SetPosition(0)) return kFileSeekFailed;
    return ReadImageChunk(file, image);
  } catch (...) {
    return kFileException;
  }
}

}  // namespace tf
