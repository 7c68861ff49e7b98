// The walk over the records of a preset set file (nib sets, brush sets): chunk after chunk by the
// declared sizes, each record of the set's kind read by its reader, the ones that fail skipped.
#pragma once
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "platform/Debug.h"
#include "platform/Stream.h"
#include "raster/ChunkStream.h"

namespace tf {

// Reads from the stream's position up to `announced` records of chunk id `recordId`; other chunks
// are stepped over. readRecord(stream, bodySize, entry, trailing) reads one record's body into
// entry and says how many bytes follow the chunk (an image, followers); they count only while
// they lie inside the file. A short or overlong chunk header ends the walk (the entries read so
// far are kept); a record that fails is skipped with a developer line "<setName>: <itemName> N
// skipped (err=code)". kFileOk, or kFileSeekFailed when the stream cannot be placed. Out of memory
// outside a record's reader leaves as std::bad_alloc.
template <class Entry, class ReadRecord>
uint8_t WalkPresetRecords(Stream& stream, int32_t announced, uint32_t recordId, const char* setName,
                          const char* itemName, ReadRecord readRecord,
                          std::vector<std::unique_ptr<Entry>>& entries) {
  const int64_t end = stream.Size();
  int64_t position = stream.Position();
  if (end < 0 || position < 0) return kFileSeekFailed;
  int32_t attempted = 0;
  while (attempted < announced && position < end) {
    const int64_t left = end - position;
    SChunkHeader chunk;
    if (!ReadChunkHeader(stream, chunk) || int64_t{chunk.size} > left - kChunkHeaderBytes) break;
    const int64_t bodyStart = position + kChunkHeaderBytes;
    int64_t trailing = 0;
    if (chunk.id == recordId) {
      ++attempted;
      std::unique_ptr<Entry> entry;
      uint8_t code;
      try {
        code = readRecord(stream, chunk.size, entry, trailing);
      } catch (const std::bad_alloc&) {
        code = kFileNoMemory;
      } catch (...) {
        code = kFileException;
      }
      if (code == kFileOk) {
        entries.push_back(std::move(entry));
      } else {
        DebugOutF("%s: %s %d skipped (err=%d)\n", setName, itemName, static_cast<int>(attempted),
                  static_cast<int>(code));
      }
      if (trailing < 0 || trailing > left - kChunkHeaderBytes - int64_t{chunk.size}) trailing = 0;
    }
    // Every step goes by the declared sizes and what follows the record.
    position = bodyStart + chunk.size + trailing;
    if (!stream.SetPosition(position)) return kFileSeekFailed;
  }
  return kFileOk;
}

}  // namespace tf
