/*
 * Opens, reads whole and atomically replaces image files, turning stream failures into the
 * ImageResult codes the codecs return.
 */
#include "files/ImageCodec.h"

#include <cerrno>
#include <new>

#include "platform/Stream.h"

namespace tf {

uint8_t OpenImageFile(const std::string& path, FileStream& file, uint64_t& size) {
  size = 0;
  // errno is read right after the failed open: ENOENT gives kImageMissing, anything else
  // kImageOpenFailed.
  if (!file.OpenRead(path)) return errno == ENOENT ? kImageMissing : kImageOpenFailed;
  const int64_t bytes = file.Size();
  if (bytes < 0) return kImageOpenFailed;
  size = static_cast<uint64_t>(bytes);
  return kImageOk;
}

uint8_t ReadImageFileBytes(const std::string& path, std::vector<uint8_t>& bytes, int64_t maxBytes) {
  bytes.clear();
  FileStream file;
  if (!file.OpenRead(path)) return errno == ENOENT ? kImageMissing : kImageOpenFailed;
  const int64_t size = file.Size();
  if (size < 0) return kImageOpenFailed;
  // The size is checked before allocating, so an oversized file costs no memory.
  if (size > maxBytes) return kImageTooLarge;
  try {
    bytes.resize(static_cast<size_t>(size));
  } catch (const std::bad_alloc&) {
    return kImageNoMemory;
  }
  if (!file.ReadExact(bytes.data(), size)) {
    // Emptied so a caller never sees partly filled bytes.
    bytes.clear();
    return kImageShortRead;
  }
  return kImageOk;
}

uint8_t WriteImageFileBytes(const std::string& path, const uint8_t* bytes, size_t count) {
  int error = 0;
  bool wrote = false;
  const bool saved = SaveFileAtomically(
      path,
      [&](Stream& stream) {
        wrote = stream.WriteExact(bytes, static_cast<int64_t>(count));
        return wrote;
      },
      kKeepFileMode, &error);
  if (saved) return kImageOk;
  // A failure after the bytes were written gives kImageCreateFailed. A failed write with error
  // still 0 gives kImageShortWrite.
  return wrote ? kImageCreateFailed : (error == 0 ? kImageShortWrite : kImageCreateFailed);
}

}  // namespace tf
