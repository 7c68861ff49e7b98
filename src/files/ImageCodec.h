// What the image codecs share: their result codes, reading a whole file, replacing a file.
#pragma once
// The BMP, JPEG and PNG readers and writers answer 0 for success and one of these codes
// otherwise (the file result codes of the document files where they mean the same).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tf {

class FileStream;
class Stream;

enum ImageResult : uint8_t {
  kImageOk = 0,
  kImageNoMemory = 1,
  kImageMissing = 4,
  kImageCreateFailed = 5,
  kImageOpenFailed = 6,
  kImageShortWrite = 8,
  kImageShortRead = 9,
  kImageCorrupt = 20,      // the codec refused the data
  kImageTooLarge = 21,     // over kMaxBmpPixels, refused before anything was allocated
  kImageUnsupported = 22,  // a depth, compression or colour space the codecs do not read or write
};

// The bytes a decoder reads: a block in memory, or a stream of size bytes read in pieces from its
// start as the decoder asks (a file is never held whole). A stream that gives fewer bytes than
// its size promised is a failed read (kImageShortRead), not the end of the data.
struct SImageSource {
  const uint8_t* data = nullptr;
  Stream* stream = nullptr;
  uint64_t size = 0;
  static SImageSource Memory(const uint8_t* bytes, size_t count) { return {bytes, nullptr, count}; }
  static SImageSource Of(Stream& in, uint64_t count) { return {nullptr, &in, count}; }
};

// Opens the file for reading and tells its size: kImageOk, kImageMissing or kImageOpenFailed.
uint8_t OpenImageFile(const std::string& path, FileStream& file, uint64_t& size);
// The whole file into bytes (at most maxBytes; a larger file is kImageTooLarge).
uint8_t ReadImageFileBytes(const std::string& path, std::vector<uint8_t>& bytes, int64_t maxBytes = int64_t{1} << 32);
// Replaces the file with the bytes through AtomicFileWriter: the old file stays as it was on
// any failure.
uint8_t WriteImageFileBytes(const std::string& path, const uint8_t* bytes, size_t count);

}  // namespace tf
