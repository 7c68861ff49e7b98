// The nib set file: reader and writer.
#include "paint/NibSetFile.h"

#include <sys/stat.h>

#include <algorithm>
#include <new>
#include <vector>

#include "paint/NibPreset.h"
#include "paint/PresetRecordWalk.h"
#include "platform/ByteOrder.h"
#include "platform/Debug.h"
#include "platform/Stream.h"
#include "platform/Warning.h"
#include "raster/FlatImage.h"
#include "raster/ImageChunk.h"
#include "raster/SmallRoutines.h"

namespace tf {

namespace {

// Body offsets.
enum : int32_t {
  // Byte offsets within the fixed body of a nib record (kNibBodyBytes long); bytes between the
  // fields are written as zero and ignored on reading.
  kBodyKind = 0,
  kBodyNameLength = 2,
  kBodyVersion = 4,
  kBodyCurve = 16,
  kBodyCore = 20,
  kBodyFloor = 22,
  kBodySize = 40,
  kBodyMinRatio = 42,
  kBodyAspect = 44,
  kBodyAngle = 46,
  kBodyFlag = 64,
  kBodyScale = 88,
  kBodyScaleMin = 92,
  kBodyScaleMax = 94,
};

// Group size, stride and tail of the byte pass of nib images.
constexpr uint8_t kNibImageGroupSize = 7;
constexpr uint8_t kNibImageStride = 3;

// Keeps the low 16 bits: -1 becomes 0xFFFF and 70000 becomes 4464.
uint16_t Low16(int32_t v) { return static_cast<uint16_t>(static_cast<uint32_t>(v) & 0xFFFFu); }

// Writes the record chunk header, the body, the name and the zero padding, then, for an image nib
// only, an image chunk. The header's size counts body, name and padding but not the image chunk.
uint8_t WriteNibRecordBody(Stream& stream, const CPenShapeObj& nib) {
  if (nib.GetNibKind() > CPenShapeObj::kImage) return kNibKindUnwritable;
  const bool image = nib.IsBitmapNib();
  const std::string& name = nib.Name();
  // The name's length field is 16 bits, so a longer name is cut to 65535 bytes.
  const uint32_t nameLength = static_cast<uint32_t>(std::min<size_t>(name.size(), 0xFFFF));
  uint8_t body[kNibBodyBytes] = {};
  StoreU16(body + kBodyKind, image ? 1 : 0);
  StoreU16(body + kBodyNameLength, static_cast<uint16_t>(nameLength));
  StoreU16(body + kBodyVersion, 1);
  StoreU16(body + kBodyCurve, nib.Profile().kind);
  StoreU16(body + kBodyCore, Low16(nib.Profile().core));
  StoreU16(body + kBodyFloor, Low16(nib.Profile().floor));
  StoreU16(body + kBodySize, Low16(nib.Shape().size));
  StoreU16(body + kBodyMinRatio, Low16(nib.Shape().minRatio));
  StoreU16(body + kBodyAspect, Low16(nib.Shape().aspect));
  StoreU16(body + kBodyAngle, Low16(nib.Shape().angle));
  StoreU32(body + kBodyFlag, nib.Flag());
  // The scale fields are written only for image nibs; parametric records keep zeros there.
  if (image) {
    StoreU16(body + kBodyScale, Low16(nib.GetScalePercent()));
    StoreU16(body + kBodyScaleMin, Low16(nib.GetScaleMin()));
    StoreU16(body + kBodyScaleMax, Low16(nib.GetScaleMax()));
  }
  const SChunkHeader header{kChunkNib, kNibBodyBytes + nameLength + ChunkPadding(nameLength)};
  if (!WriteChunkHeader(stream, header) || !stream.WriteExact(body, sizeof body) ||
      !stream.WriteExact(name.data(), nameLength)) {
    return kFileShortWrite;
  }
  const uint8_t zeros[4] = {};
  if (!stream.WriteExact(zeros, ChunkPadding(nameLength))) return kFileShortWrite;
  if (!image) return kFileOk;
  // The image chunk covers the whole channel, at source size, with GetImageSize bytes unpacked.
  const TChannel& channel = *nib.Image();
  SImageChunkInfo info;
  info.kind = kImagePassed;
  info.contentCode = kContentChannel4;
  info.groupSize = kNibImageGroupSize;
  info.xorByte = kNibImageXorByte;
  info.stride = kNibImageStride;
  info.tail = 0;
  info.sourceWidth = info.width = channel.Width();
  info.sourceHeight = info.height = channel.Height();
  info.unpackedLength = channel.GetImageSize();
  return WriteImageChunk(stream, info, channel.Bits());
}

}  // namespace

uint8_t WriteNibRecord(Stream& stream, const CPenShapeObj& nib) {
  return WriteGuarded(stream, [&] { return WriteNibRecordBody(stream, nib); });
}

// A count above 65535 does not fit the 16-bit field and is refused before anything is written.
uint8_t WriteNibSet(Stream& stream, const CPenShapeMngr& manager) {
  if (manager.Count() > 0xFFFF) return kFileChunkSize;
  uint8_t header[kNibSetHeaderBytes] = {};
  EncodeChunkHeader(SChunkHeader{kChunkNibSet, kNibSetHeaderBytes - kChunkHeaderBytes}, header);
  // Header layout: version 1 at byte 8, nib count at 12, current index at 14 (-1 is stored as
  // 0xFFFF).
  StoreU16(header + 8, 1);
  StoreU16(header + 12, static_cast<uint16_t>(manager.Count()));
  StoreU16(header + 14, Low16(manager.GetCurrentIndex()));
  if (!stream.WriteExact(header, sizeof header)) return kFileShortWrite;
  for (int32_t i = 0; i < manager.Count(); ++i) {
    // Stops at the first record that fails and returns its code.
    if (const uint8_t code = WriteNibRecord(stream, *manager.GetItem(i))) return code;
  }
  return kFileOk;
}

// An empty set is refused. The file name and the modified flag change only after the whole file
// has been written.
uint8_t SaveNibSet(const std::string& path, CPenShapeMngr& manager) {
  if (manager.Count() == 0) return kNibSetEmpty;
  const uint8_t code = SaveChunkFileAtomically(path, kNibSetCreateFailed,
                                               [&](Stream& stream) { return WriteNibSet(stream, manager); });
  if (code != kFileOk) return code;
  manager.SetFileName(path);
  manager.SetModified(false);
  return kFileOk;
}

// nib is assigned only on success; on any error the caller's pointer is left as it was.
uint8_t ReadNibRecord(Stream& stream, uint32_t size, std::unique_ptr<CPenShapeObj>& nib, int64_t& imageLength) {
  imageLength = 0;
  const int64_t bodyStart = stream.Position();
  if (size < static_cast<uint32_t>(kNibBodyBytes)) return kNibRecordShort;
  uint8_t body[kNibBodyBytes];
  if (!stream.ReadExact(body, sizeof body)) return kFileShortRead;
  const uint16_t kind = LoadU16(body + kBodyKind);
  const uint16_t nameLength = LoadU16(body + kBodyNameLength);
  // The size check above ensures that size - kNibBodyBytes cannot wrap; the name must fit inside
  // the chunk after the body.
  if (nameLength > size - kNibBodyBytes) return kNibRecordShort;
  std::string name;
  if (const uint8_t code = ReadChunkString(stream, nameLength, name)) return code;
  // Seeking to the end given by the chunk size skips the padding and any bytes a writer put after
  // the name.
  if (!stream.SetPosition(bodyStart + size)) return kFileSeekFailed;  // the padding
  if (LoadU16(body + kBodyVersion) >= 2) return kFileLevel;
  SNibRecord record{};
  record.profile.kind = body[kBodyCurve];
  record.profile.core = LoadU16(body + kBodyCore);
  record.profile.floor = LoadU16(body + kBodyFloor);
  record.shape.size = LoadU16(body + kBodySize);
  record.shape.minRatio = LoadU16(body + kBodyMinRatio);
  record.shape.aspect = LoadU16(body + kBodyAspect);
  record.shape.angle = LoadU16(body + kBodyAngle);
  record.flag = LoadU32(body + kBodyFlag);
  // Read for every record but used only for image nibs.
  const int32_t scale = LoadU16(body + kBodyScale);
  std::unique_ptr<TChannel> image;
  if (kind == CPenShapeObj::kImage) {
    SImageChunkInfo info;
    // The image chunk follows the record chunk; its length is passed back through imageLength.
    if (const uint8_t code = ReadChannelChunk(stream, info, image, imageLength)) return code;
    // The picture must be whole: exactly width x height bytes of a non-empty image.
    if (info.width < 1 || info.height < 1 || info.width > kMaxImageChunkSide ||
        info.height > kMaxImageChunkSide || int64_t{info.unpackedLength} != int64_t{info.width} * info.height) {
      return kFileContentCode;
    }
  } else if (kind != CPenShapeObj::kParametric) {
    return kFileContentCode;
  }
  // Constructing from the record makes a valid parametric nib whose profile has already been
  // clamped.
  std::unique_ptr<CPenShapeObj> result(new (std::nothrow) CPenShapeObj(record));
  if (result == nullptr) return kFileNoMemory;
  if (kind == CPenShapeObj::kImage) {
    // SetImage keeps the record's aspect, angle and minimum ratio but sets the size from its
    // default scale; the stored scale is then applied. For a 64 x 64 image (range 6..500), a
    // stored 250 gives size 25000. A stored scale outside the range only prints a debug message,
    // and the nib keeps the scale SetImage gave it.
    if (!result->SetImage(std::move(image), false)) return kFileContentCode;
    if (scale != result->GetScalePercent() && !result->SetScale(scale)) {
      DebugOut("ReadNibRecord: internal error: the stored scale lies outside the image's range\n");
    }
  }
  result->SetName(std::move(name));
  nib = std::move(result);
  return kFileOk;
}

uint8_t ReadNibSet(Stream& stream, CPenShapeMngr& manager, bool append, const std::string& path) {
  try {
    uint8_t header[kNibSetHeaderBytes];
    if (!stream.ReadExact(header, sizeof header)) return kFileShortRead;
    if (const uint8_t code =
            CheckChunkHeader(DecodeChunkHeader(header), kChunkNibSet, kNibSetHeaderBytes - kChunkHeaderBytes)) {
      return code;
    }
    if (LoadU16(header + 8) > 1) return kFileLevel;
    const int32_t announced = LoadU16(header + 12);
    // Read as signed, so 0xFFFF comes back as -1.
    const int32_t storedCurrent = LoadI16(header + 14);  // 0xFFFF is -1
    // A set that announces no nibs is refused before any record is read.
    if (announced == 0) return kNibSetEmpty;

    std::vector<std::unique_ptr<CPenShapeObj>> nibs;
    // A nib's reader answers every exception of its own as an exception.
    auto readNib = [](Stream& s, uint32_t size, std::unique_ptr<CPenShapeObj>& nib, int64_t& imageLength) {
      try {
        return ReadNibRecord(s, size, nib, imageLength);
      } catch (...) {
        return static_cast<uint8_t>(kFileException);
      }
    };
    if (const uint8_t code = WalkPresetRecords(stream, announced, kChunkNib, "ReadNibSet", "nib", readNib, nibs))
      return code;
    // The manager is changed only after all records have been walked, so an error return leaves it
    // as it was.
    if (nibs.empty()) return kNibSetEmpty;
    // Example: 10 announced and 8 read gives a warning about 2 missing nibs.
    const int32_t missing = announced - static_cast<int32_t>(nibs.size());
    // Appending keeps the manager's current entry, file name and modified state; replacing takes
    // them from the file.
    if (append) {
      manager.AppendItems(std::move(nibs));
    } else {
      manager.ReplaceItems(std::move(nibs));
      // A stored index of 12 with 8 nibs read gives 7, and -1 gives 0.
      manager.SetCurrent(std::clamp(storedCurrent, 0, manager.Count() - 1));
      manager.SetFileName(path);
      manager.SetModified(false);
    }
    if (missing > 0) ShowWarningF(kPartialLoadFormat, static_cast<int>(missing), kNibSetWord);
    return kFileOk;
  } catch (const std::bad_alloc&) {
    return kFileNoMemory;
  } catch (...) {
    return kFileException;
  }
}

// A missing file and a file that cannot be opened get separate codes before any reading starts.
uint8_t LoadNibSet(const std::string& path, CPenShapeMngr& manager, bool append) {
  if (!FileExists(path)) return kFileMissing;
  std::unique_ptr<FileStream> file = TryCreateFileStream(path, FileMode::kOpenRead);
  if (file == nullptr) return kFileOpenFailed;
  return ReadNibSet(*file, manager, append, path);
}

}  // namespace tf
