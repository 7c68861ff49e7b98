// A scratch file of bytes moved out of memory (CSpillFile), gone as soon as it is closed.
#pragma once
// The file is unnamed from the start where the system allows it (made in $TMPDIR when set, else
// /var/tmp, else /tmp), or named for no longer than it takes to unlink it: nothing of it stays on
// disk once it is closed or the process ends, however it ends. It is made on the first write.
// Reads and writes move exact counts at a given offset and answer false otherwise (no file, a
// full disk, an error); a caller that is refused keeps its bytes in memory.
#include <cstddef>
#include <cstdint>

namespace tf {

class CSpillFile {
 public:
  CSpillFile() = default;
  ~CSpillFile();
  CSpillFile(const CSpillFile&) = delete;
  CSpillFile& operator=(const CSpillFile&) = delete;

  // count bytes at offset; the file is made first when there is none.
  bool Write(uint64_t offset, const void* data, size_t count);
  // count bytes at offset; false for bytes never written.
  bool Read(uint64_t offset, void* buffer, size_t count) const;
  // Gives back the disk from size on (best effort).
  void Cut(uint64_t size);
  // Closes the file, its bytes gone; the next write makes a new one.
  void Close();
  bool IsOpen() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
  bool refused_ = false;  // no file could be made: not tried again until Close
};

// Tests: how the spill files made from now on fail.
enum class SpillFault : uint8_t {
  kNone,
  kCannotMake,  // no file can be made
  kShortWrite,  // every write stores less than asked, as on a full disk
};
void SetSpillFaultForTests(SpillFault fault);

}  // namespace tf
