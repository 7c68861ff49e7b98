/*
 * Keeps bytes in a scratch file that has no name, or loses it at once, so nothing stays after
 * close. Write makes the file on first use, trying $TMPDIR, /var/tmp and /tmp in turn; if none
 * works, refused_ makes later writes fail at once until Close clears it. Reads and writes use
 * pread and pwrite at given offsets, looping until the whole count moves.
 */
#include "platform/SpillFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <string>

namespace tf {

namespace {

std::atomic<SpillFault> gFault{SpillFault::kNone};

int MakeUnnamedFile(const char* dir) {
  // A null or empty TMPDIR ends here, so the loop in Write moves on to the next folder.
  if (dir == nullptr || *dir == 0) return -1;
#ifdef O_TMPFILE
  int fd = ::open(dir, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
#endif
  // Systems or file systems without unnamed files: a name for as long as it takes to unlink it.
  std::string pattern = std::string(dir) + "/tf-spill-XXXXXX";
  int named = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (named < 0) return -1;
  // Without the unlink the name would outlive the file, so the descriptor is given up.
  if (::unlink(pattern.c_str()) != 0) {
    ::close(named);
    return -1;
  }
  return named;
}

}  // namespace

void SetSpillFaultForTests(SpillFault fault) { gFault.store(fault); }

CSpillFile::~CSpillFile() { Close(); }

void CSpillFile::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  refused_ = false;
}

bool CSpillFile::Write(uint64_t offset, const void* data, size_t count) {
  // Keeps offset + count within off_t: offset INT64_MAX - 3 with count 4 is refused.
  if (offset > static_cast<uint64_t>(INT64_MAX) - count) return false;
  if (fd_ < 0) {
    if (refused_) return false;
    if (gFault.load() != SpillFault::kCannotMake) {
      const char* dirs[] = {std::getenv("TMPDIR"), "/var/tmp", "/tmp"};
      for (const char* dir : dirs)
        if (fd_ < 0) fd_ = MakeUnnamedFile(dir);
    }
    if (fd_ < 0) {
      refused_ = true;
      return false;
    }
  }
  const auto* from = static_cast<const uint8_t*>(data);
  const bool shortWrites = gFault.load() == SpillFault::kShortWrite;
  size_t done = 0;
  while (done < count) {
    size_t piece = count - done;
    // Under kShortWrite each pass stores half of what is left, so 10 bytes asked become 5 stored,
    // and then the write fails.
    if (shortWrites) piece = piece > 1 ? piece / 2 : piece;
    const ssize_t n = ::pwrite(fd_, from + done, piece, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
    if (shortWrites) return false;  // the disk filled up after a part
  }
  return true;
}

bool CSpillFile::Read(uint64_t offset, void* buffer, size_t count) const {
  if (fd_ < 0) return false;
  if (offset > static_cast<uint64_t>(INT64_MAX) - count) return false;
  auto* to = static_cast<uint8_t*>(buffer);
  size_t done = 0;
  while (done < count) {
    const ssize_t n = ::pread(fd_, to + done, count - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

void CSpillFile::Cut(uint64_t size) {
  if (fd_ >= 0 && size <= static_cast<uint64_t>(INT64_MAX)) (void)::ftruncate(fd_, static_cast<off_t>(size));
}

}  // namespace tf
