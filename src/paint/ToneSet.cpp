/*
 * Holds the tone palette's patterns as an owned list with a current entry and a working copy of
 * that entry at its scale, and turns that copy into per-pixel tone values. Choosing an entry runs
 * SetCurrent, which builds the working copy through MakeWorkingCopy. UpdateWorkingCopy then copies
 * the entry's name, offsets and inversion and fires the change event. CacheWorkingCopy keeps typed
 * pointers that ToneValueAt and ToneRow read. Tones are built against the set's one screen maker,
 * so entries moved in from another set are rebound to it. The set file is a fixed header and
 * records, read into a separate set and then moved in.
 */
#include "paint/ToneSet.h"

#include <algorithm>
#include <new>

#include "paint/OwnedPresetList.h"
#include "paint/PresetSettings.h"
#include "paint/ToneRecord.h"
#include "platform/ByteOrder.h"
#include "platform/Debug.h"
#include "platform/FileDialog.h"
#include "platform/Stream.h"
#include "raster/ChunkStream.h"
#include "raster/Composite.h"
#include "raster/ScaleImage.h"

namespace tf {

// ---------------------------------------------------------------------------------------------
// CPatMngrBase

CPatMngrBase::~CPatMngrBase() = default;

void CPatMngrBase::Notify() {
  if (changed_) changed_(*this);
}

bool CPatMngrBase::HasCurrent() const { return !items_.empty() && InRange(current_); }

int32_t CPatMngrBase::Clear() { return DeleteAll(); }

// Only the entries go; the working copy stays. The count is taken before clearing.
int32_t CPatMngrBase::DeleteAll() {
  const int32_t count = Count();
  current_ = -1;
  currentEntry_ = nullptr;
  items_.clear();
  Notify();
  return count;
}

void CPatMngrBase::FreeWorkingCopy() {
  working_.reset();
  Notify();
}

CPatObj* CPatMngrBase::UpdateWorkingCopy() {
  if (!working_ || currentEntry_ == nullptr) return working_.get();
  working_->SetName(currentEntry_->Name());
  working_->SetOffsets(currentEntry_->OffsetX(), currentEntry_->OffsetY());
  // The working copy already holds pixels at the entry's scale (a resampled tile or a tone rebuilt
  // at scaled resolution), so its own scale is 100.
  working_->SetScale(100);
  Notify();
  return working_.get();
}

int32_t CPatMngrBase::SetCurrent(int32_t index) {
  if (items_.empty()) {
    current_ = -1;
    currentEntry_ = nullptr;
    FreeWorkingCopy();
    return -1;
  }
  // Out-of-range indices are clamped rather than refused: with three entries, -1 selects 0 and 7
  // selects 2.
  current_ = ClampInt(index, 0, Count() - 1);
  currentEntry_ = items_[static_cast<size_t>(current_)].get();
  MakeWorkingCopy();
  return current_;
}

int32_t CPatMngrBase::Add(std::unique_ptr<CPatObj> pattern) {
  if (AppendOwnedEntry(items_, std::move(pattern)) < 0) return -1;
  SetModified(true);
  return Count() - 1;
}

int32_t CPatMngrBase::Insert(int32_t index, std::unique_ptr<CPatObj> pattern) {
  index = InsertOwnedEntry(items_, index, std::move(pattern));
  if (index < 0) return -1;
  // Keeps current_ on the same entry: with current 2, inserting at 1 moves it to 3, while
  // inserting at 3 leaves it. currentEntry_ needs no change because the owned objects keep their
  // addresses.
  if (current_ >= index) ++current_;
  SetModified(true);
  return index;
}

bool CPatMngrBase::Delete(int32_t index) {
  if (!InRange(index)) return false;
  items_.erase(items_.begin() + index);
  // The erase has freed the entry. KeepCurrentAfterDelete gets the new count, both current fields
  // by reference and SetCurrent as a callback to bring them back in line.
  KeepCurrentAfterDelete(index, Count(), current_, currentEntry_, [this](int32_t i) { SetCurrent(i); });
  SetModified(true);
  return true;
}

void CPatMngrBase::SetModified(bool modified) {
  modified_ = modified;
  Notify();
}

void CPatMngrBase::SetFileName(const std::string& path) {
  if (path == fileName_) return;
  fileName_ = path;
  Notify();
}

void CPatMngrBase::TakeEntriesFrom(CPatMngrBase& other) {
  items_.reserve(items_.size() + other.items_.size());
  // Ownership moves entry by entry, so the objects keep their addresses. This set's current entry
  // is left alone and no event fires; the other set's working copy is not touched.
  for (auto& p : other.items_) items_.push_back(std::move(p));
  other.items_.clear();
  other.current_ = -1;
  other.currentEntry_ = nullptr;
}

// ---------------------------------------------------------------------------------------------
// CToneMngr

CToneMngr::CToneMngr() = default;

CToneMngr::~CToneMngr() {
  // Tones in working_ and items_ were given maker_'s address, and maker_, a member of this class,
  // is destroyed before the base's members. Freeing them in this body releases them while the
  // maker still exists.
  changed_ = nullptr;
  working_.reset();
  items_.clear();
}

std::unique_ptr<CPat8> CToneMngr::NewPattern(const TChannel& channel, int32_t scale, const TPoint* offsets) {
  // Sides above kMaxPatternSide are refused before allocating. A nothrow allocation failure or a
  // tile that could not be sized also yields null.
  if (!channel.IsValid() || channel.Width() > kMaxPatternSide || channel.Height() > kMaxPatternSide)
    return nullptr;
  std::unique_ptr<CPat8> p(new (std::nothrow) CPat8(channel.Width(), channel.Height(), kTypeCodePattern));
  if (!p || !p->Tile().IsValid()) return nullptr;
  p->SetFromChannel(channel);
  p->SetBuilt(true);
  p->SetScale(scale);
  if (offsets != nullptr) p->SetOffsets(offsets->x, offsets->y);
  return p;
}

int32_t CToneMngr::AddPattern(const TChannel& channel, int32_t scale, const TPoint* offsets) {
  return Add(NewPattern(channel, scale, offsets));
}

std::unique_ptr<CPat8Tone> CToneMngr::NewTone(const SToneAttr& attr, bool rebuild, const TChannel* channel) {
  try {
    std::unique_ptr<CPat8Tone> t(new CPat8Tone());
    if (!t->Build(&attr, &maker_, rebuild, channel)) return nullptr;
    t->SetName(attr.name);
    return t;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

int32_t CToneMngr::AddTone(const SToneAttr& attr, bool rebuild, const TChannel* channel) {
  return Add(NewTone(attr, rebuild, channel));
}

std::unique_ptr<CPat8> CToneMngr::DrawDotPattern(float width, float height, float step, float radius) {
  return MakeDotPattern(WorkChannel(), width, height, step, radius);
}

int32_t CToneMngr::AddDotPattern(float width, float height, float step, float radius) {
  return Add(DrawDotPattern(width, height, step, radius));
}

TChannel& CToneMngr::WorkChannel() {
  // Made on first use: only the dot patterns draw on it.
  if (!work_.IsValid()) work_.Resize(256, 256);
  return work_;
}

void CToneMngr::CacheWorkingCopy() {
  // A present working copy sets exactly one of the two pointers, chosen by its kind; without one
  // both stay null.
  workingPlain_ = nullptr;
  workingTone_ = nullptr;
  if (!working_) return;
  if (working_->Kind() == kPatternTone)
    workingTone_ = static_cast<const CPat8Tone*>(working_.get());
  else
    workingPlain_ = static_cast<const CPat8*>(working_.get());
}

void CToneMngr::FreeWorkingCopy() {
  working_.reset();
  CacheWorkingCopy();
  Notify();
}

CPatObj* CToneMngr::UpdateWorkingCopy() {
  // The inversion flag is copied for both kinds before the base copies the name and offsets and
  // fires the event.
  if (working_ && currentEntry_ != nullptr)
    static_cast<CPat8*>(working_.get())->SetInverted(static_cast<CPat8*>(currentEntry_)->Inverted());
  return CPatMngrBase::UpdateWorkingCopy();
}

CPatObj* CToneMngr::MakeWorkingCopy() {
  if (currentEntry_ == nullptr) {
    FreeWorkingCopy();
    return nullptr;
  }
  CPatObj* result = currentEntry_->Kind() == kPatternTone ? MakeToneWorkingCopy() : MakePatternWorkingCopy();
  CacheWorkingCopy();
  return result;
}

CPatObj* CToneMngr::MakePatternWorkingCopy() {
  const CPat8& entry = *static_cast<const CPat8*>(currentEntry_);
  const int32_t s = entry.Scale();
  // The scaled sides are 64-bit and checked against 1..kMaxPatternSide before the int32 casts, so
  // an extreme scale is refused rather than overflowing.
  const int64_t w = ScaledPatternSide(entry.Width(), s);
  const int64_t h = ScaledPatternSide(entry.Height(), s);
  if (!entry.Tile().IsValid() || w < 1 || h < 1 || w > kMaxPatternSide || h > kMaxPatternSide) {
    DebugOutF("CToneMngr::MakePatternWorkingCopy: scale %d of a %dx%d tile refused\n", s, entry.Width(),
              entry.Height());
    FreeWorkingCopy();
    return nullptr;
  }
  if (!working_ || working_->Kind() != kPatternPlain || working_->Width() != w || working_->Height() != h) {
    working_.reset(new (std::nothrow) CPat8(static_cast<int32_t>(w), static_cast<int32_t>(h), kTypeCodePattern));
    if (!working_ || !static_cast<CPat8*>(working_.get())->Tile().IsValid()) {
      FreeWorkingCopy();
      return nullptr;
    }
  } else {
    // A reused working copy is a new picture: recordings key pictures by serial id.
    working_->RenewId();
  }
  CPat8& work = *static_cast<CPat8*>(working_.get());
  // At scale 100 the tile is copied as is; otherwise the whole source tile is resampled into the
  // whole working tile. The scaler takes a non-const source, hence the const_cast.
  if (s == 100) {
    work.SetFromChannel(entry.Tile());
  } else {
    TChannel& source = const_cast<TChannel&>(entry.Tile());
    CScaleImageCH scaler(&source, &work.Tile());
    scaler.Scale(SRectWH{0, 0, entry.Tile().Width(), entry.Tile().Height()},
                 SRectWH{0, 0, work.Tile().Width(), work.Tile().Height()});
  }
  work.SetBuilt(true);
  return UpdateWorkingCopy();
}

CPatObj* CToneMngr::MakeToneWorkingCopy() {
  const CPat8Tone& entry = *static_cast<const CPat8Tone*>(currentEntry_);
  if (!working_ || working_->Kind() != kPatternTone) {
    working_.reset(new (std::nothrow) CPat8Tone());
    if (!working_) {
      FreeWorkingCopy();
      return nullptr;
    }
  } else {
    working_->RenewId();
  }
  SToneAttr attr = entry.Attr();
  const int32_t s = entry.Scale();
  // The cell grows with the scale.
  if (s != 100) attr.resolution = static_cast<float>(s) * attr.resolution / 100.0f;
  if (!static_cast<CPat8Tone*>(working_.get())->Build(&attr, &maker_, true, nullptr)) {
    DebugOutF("CToneMngr::MakeToneWorkingCopy: the tone at scale %d cannot be built\n", s);
    FreeWorkingCopy();
    return nullptr;
  }
  return UpdateWorkingCopy();
}

int32_t CToneMngr::ToneValueAt(int32_t x, int32_t y, int32_t value) const {
  uint32_t v;
  if (workingTone_ != nullptr) {
    // The tone is sampled from the maker at the pixel's place within the pattern; inversion flips
    // the sample, so 30 becomes 225.
    v = maker_.Sample(workingTone_->PatternX(x), workingTone_->PatternY(y));
    if (workingTone_->Inverted()) v = 255 - v;
  } else if (workingPlain_ != nullptr) {
    v = workingPlain_->PixelAt(x, y);
  } else {
    return value;
  }
  // Only the low byte of value is used, so 0x1C8 counts as 0xC8.
  return static_cast<int32_t>(MulDiv255(static_cast<uint32_t>(value) & 0xFFu, v));
}

void CToneMngr::ToneRow(int32_t x, int32_t y, int32_t count, uint8_t* values) const {
  if (count <= 0 || (workingTone_ == nullptr && workingPlain_ == nullptr)) return;
  uint8_t pattern[256];
  // Works in slices of at most 256 so each slice fits the stack buffer: a count of 600 runs as
  // 256, 256 and 88.
  for (int32_t done = 0; done < count;) {
    const int32_t n = std::min(count - done, 256);
    if (workingTone_ != nullptr)
      workingTone_->PixelRow(x + done, y, n, pattern);
    else
      workingPlain_->PixelRow(x + done, y, n, pattern);
    for (int32_t i = 0; i < n; ++i)
      values[done + i] = static_cast<uint8_t>(MulDiv255(values[done + i], pattern[i]));
    done += n;
  }
}

bool CToneMngr::AddBuiltinTones() {
  try {
    // Two 64 x 64 dot patterns, step 8 with radius 2 and step 16 with radius 3. If the second
    // fails, the first stays in the set.
    if (AddDotPattern(64, 64, 8, 2) < 0) return false;
    if (AddDotPattern(64, 64, 16, 3) < 0) return false;
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

bool CToneMngr::LoadBuiltins() {
  const bool ok = AddBuiltinTones();
  if (!InRange(current_)) SetCurrent(0);
  return ok;
}

namespace {
constexpr SPresetSetFiles kTonesFiles{kToneSetWord, PresetSet::kTones, "default.tts", kFileDialogToneSetOpen,
                                      kFileDialogToneSetSave};
}  // namespace

bool CToneMngr::LoadFromFile(const std::string& path, bool append) {
  return PresetLoadAnswer(LoadToneSet(path, *this, append), kTonesFiles);
}

bool CToneMngr::Save(const std::string& path) { return PresetSaveAnswer(SaveToneSet(path, *this), kTonesFiles); }

bool CToneMngr::LoadDefault(bool builtinsOnFailure) {
  return LoadDefaultPresetSet(*this, kTonesFiles, builtinsOnFailure);
}

bool CToneMngr::LoadWithDialog(bool append) { return LoadPresetSetWithDialog(*this, kTonesFiles, append); }

bool CToneMngr::SaveWithDialog() { return SavePresetSetWithDialog(*this, kTonesFiles); }

void CToneMngr::TakeEntries(CToneMngr& other) {
  // The other set's tones were built with its maker, which dies with that set, so they are pointed
  // at this set's maker before moving in.
  for (auto& p : other.items_)
    if (p->Kind() == kPatternTone) static_cast<CPat8Tone*>(p.get())->UseMaker(&maker_);
  TakeEntriesFrom(other);
}

// ---------------------------------------------------------------------------------------------
// The set file

uint8_t SaveToneSet(const std::string& path, CToneMngr& manager) {
  // The count must be 1..0xFFFF to fit the header's 16-bit field.
  if (manager.Count() == 0) return kToneEmptySet;
  if (manager.Count() > 0xFFFF) return kFileChunkSize;
  const uint8_t code = SavePresetFile(path, [&](Stream& stream) -> uint8_t {
    // Layout: id at 0, size 24 at 4, bytes 8 and 9 left zero as the loader demands, version 1 at
    // 10, count at 12 and current index at 14. A current index of -1 is written as 0xFFFF, and the
    // rest stays zero.
    uint8_t header[kToneSetHeaderBytes] = {};
    StoreU32(header + 0, kToneSetId);
    StoreU32(header + 4, 24);
    StoreU16(header + 10, 1);
    StoreU16(header + 12, static_cast<uint16_t>(manager.Count()));
    StoreU16(header + 14, static_cast<uint16_t>(manager.CurrentIndex()));
    if (!stream.WriteExact(header, sizeof header)) return kFileShortWrite;
    for (int32_t i = 0; i < manager.Count(); ++i) {
      // Every entry, tones included, is written through the CPat8 view; the first non-zero code
      // from a record ends the save.
      const CPat8& p = *static_cast<const CPat8*>(manager.GetItem(i));
      if (uint8_t c = WriteGuarded(stream, [&] { return WritePatternRecord(stream, p); })) return c;
    }
    return kFileOk;
  });
  if (code != 0) return code;
  manager.SetFileName(path);
  manager.SetModified(false);
  return 0;
}

uint8_t ReadPatternRecords(Stream& stream, CToneMngr& manager, int32_t most, int32_t& loaded) {
  loaded = 0;
  const int64_t size = stream.Size();
  int64_t position = stream.Position();
  if (size < 0 || position < 0) return kFileSeekFailed;
  while (most > 0 && position < size) {
    SChunkHeader header;
    if (!ReadChunkHeader(stream, header)) return kFileShortRead;
    const int64_t remaining = size - position - kChunkHeaderBytes;
    // A chunk claiming more bytes than remain ends the walk, and the records already added stay.
    if (int64_t{header.size} > remaining) return kFileSeekFailed;
    int64_t imageLength = 0;
    if (header.id == kPatternRecordId) {
      SPatternRecord record;
      uint8_t code = kFileException;
      try {
        code = ReadPatternRecord(stream, header.size, record, imageLength);
      } catch (const std::bad_alloc&) {
        code = kFileNoMemory;
      } catch (...) {
        code = kFileException;
      }
      if (code == kFileOk) {
        const TPoint offsets{record.offsetX, record.offsetY};
        int32_t index = -1;
        if (record.kind == kPatternPlain)
          index = manager.AddPattern(*record.tile, record.scale, &offsets);
        else
          index = manager.AddTone(record.attr, false, record.tile.get());
        // GetItem(-1) is null, so an entry that could not be added is neither counted nor charged
        // against most. Offsets, scale, name and inversion are set again after adding because
        // AddTone takes none of them.
        if (CPat8* p = static_cast<CPat8*>(manager.GetItem(index))) {
          p->SetOffsets(record.offsetX, record.offsetY);
          p->SetScale(record.scale);
          p->SetName(record.name);
          p->SetInverted((record.flags & kPatternFlagInverted) != 0);
          ++loaded;
          --most;
        }
      }
    }
    // Step over the chunk and the image after a record by their declared sizes.
    position += kChunkHeaderBytes + int64_t{header.size} + imageLength;
    if (position >= size) break;
    if (!stream.SetPosition(position)) return kFileSeekFailed;
  }
  return kFileOk;
}

uint8_t LoadToneSet(const std::string& path, CToneMngr& manager, bool append) {
  MemoryStream stream;
  if (uint8_t code = LoadPresetFile(path, stream)) return code;
  return LoadToneSetFromStream(stream, path, manager, append);
}

uint8_t LoadToneSetFromStream(Stream& stream, const std::string& path, CToneMngr& manager, bool append) {
  uint8_t header[kToneSetHeaderBytes];
  if (!stream.ReadExact(header, sizeof header)) return kFileShortRead;
  if (LoadU32(header) != kToneSetId) return kFileChunkId;
  if (LoadU32(header + 4) != 24) return kFileChunkSize;
  if (LoadU16(header + 8) != 0) return kToneRecordField;
  if (LoadU16(header + 10) > 1) return kFileLevel;
  const int32_t count = LoadU16(header + 12);
  if (count == 0) return kToneEmptySet;
  // The stored index is signed: 0xFFFF is -1, then clamped.
  const int32_t storedCurrent = LoadI16(header + 14);

  // Read into a set of its own first: a replacing load changes nothing unless an entry reads.
  CToneMngr read;
  int32_t loaded = 0;
  uint8_t code = kFileOk;
  try {
    code = ReadPatternRecords(stream, read, count, loaded);
  } catch (const std::bad_alloc&) {
    code = kFileNoMemory;
  }
  // None loaded is the empty set's code, also when the walk stopped on a damaged chunk.
  if (loaded == 0) return code != kFileOk && code != kFileShortRead && code != kFileSeekFailed ? code : kToneEmptySet;
  if (!append) manager.Clear();
  manager.TakeEntries(read);
  if (!append) {
    // The stored index is clamped, so -1 selects the first entry and an index past the loaded ones
    // selects the last; the working copy is built then.
    manager.SetCurrent(storedCurrent);
    manager.SetFileName(path);
  }
  // A replacing load now matches its file, so only an append leaves the set modified.
  manager.SetModified(append);
  if (loaded < count) ShowPresetMissingCount(count - loaded, kToneSetWord);
  return kFileOk;
}

}  // namespace tf
