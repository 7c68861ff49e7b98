/*
 * Keeps an ordered list of owned gradients, an optional pinned two-colour entry, a current index
 * with a pointer to that entry, and a working copy assigned from it. SetPinned, Insert and Delete
 * shift pinned_ and current_ so that both keep naming the same entries. Options come from the
 * settings, go to every gradient without options of its own, and go back to the settings. Saving
 * writes a 32-byte header and then one TGRD record per entry, skipping the pinned one. Loading
 * reads the records into a temporary set and changes the manager only once at least one gradient
 * has read. The record readers rewind on failure, so the chunk walk can step past a bad record.
 */
#include "paint/GradientSet.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "paint/OwnedPresetList.h"
#include "paint/PresetSettings.h"
#include "platform/ByteOrder.h"
#include "platform/Debug.h"
#include "platform/FileDialog.h"
#include "platform/Stream.h"
#include "platform/Text.h"
#include "raster/ChunkStream.h"

namespace tf {

namespace {

// A colour with red in the low byte as a stop colour word of the given source.
uint32_t ColorWord(uint32_t color, uint8_t source) { return (color & 0x00FFFFFFu) | (uint32_t{source} << 24); }

// Clears ownOptions so that the settings' options count as set-wide and not as a gradient's own.
SGradOption SettingsOptions() {
  SGradOption o = GetPresetSettingsHost().GradientOptions();
  o.ownOptions = 0;
  return o;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// CGradMngr

CGradMngr::CGradMngr(bool withPinned) {
  // The pinned entry is made first. With a pinned entry, SetOptions leaves options_ at its initial
  // value and GetOptions reads the options back from that entry instead.
  SetPinned(withPinned);
  SetOptions(SettingsOptions());
}

CGradMngr::~CGradMngr() {
  changed_ = nullptr;
  ClearAll();
}

void CGradMngr::Notify() {
  if (changed_) changed_(*this);
}

std::unique_ptr<CGradObj> CGradMngr::MakePinnedEntry() const {
  // Converts the name to code page 932 because gradient names are held in that encoding.
  auto entry = CGradObj::CreateTwoColor(0x00000000u, 0xFFFFFFFFu, Utf8ToCp932(kPinnedGradientName));
  if (entry) entry->SetOptions(SettingsOptions());
  return entry;
}

bool CGradMngr::SetPinned(bool on) {
  if (!on) {
    if (!HasPinned()) return true;
    // Erasing frees the entry, so whether it was current must be decided first. Example: pinned at
    // 0 and current 3 gives current 2 after the erase.
    const int32_t at = pinned_;
    const bool wasCurrent = current_ == at;
    items_.erase(items_.begin() + at);
    pinned_ = -1;
    if (wasCurrent) {
      // Clears the pointer to the freed entry before SetCurrent(0) picks the new first entry. On a
      // now-empty set, SetCurrent also drops the working copy.
      currentEntry_ = nullptr;
      current_ = -1;
      SetCurrent(0);
    } else if (current_ > at) {
      --current_;
    }
    return true;
  }
  if (HasPinned()) return true;
  auto entry = MakePinnedEntry();
  // A failed allocation still reports true; the set is then left without a pinned entry.
  if (!entry) return true;
  items_.insert(items_.begin(), std::move(entry));
  pinned_ = 0;
  // Adding at the front moves every index up, so current_ follows its entry. Example: 2 becomes 3.
  if (current_ >= 0) ++current_;
  return true;
}

void CGradMngr::GetOptions(SGradOption& out) const {
  out = HasPinned() ? items_[static_cast<size_t>(pinned_)]->Options() : options_;
}

void CGradMngr::SetOptions(const SGradOption& options) {
  SGradOption o = options;
  o.ownOptions = 0;
  // The renderer needs a repeat count of at least 1, so 0 or a negative value becomes 1.
  if (o.repeatCount <= 0) o.repeatCount = 1;
  if (!HasPinned()) options_ = o;
  for (auto& g : items_)
    if (g->Options().ownOptions == 0) g->SetOptions(o);
  StoreOptionsToProfile();
}

void CGradMngr::StoreOptionsToProfile() {
  SGradOption o;
  GetOptions(o);
  GetPresetSettingsHost().SetGradientOptions(o);
}

bool CGradMngr::SetWorkingOptions(const SGradOption& options, bool renewId) {
  if (!working_) return false;
  working_->SetOptions(options);
  if (renewId) working_->RenewId();
  return true;
}

bool CGradMngr::SetDynamicColors(uint32_t foreground, uint32_t background) {
  if (items_.empty()) return false;
  for (auto& g : items_) g->Stops()->SetDynamicColors(foreground, background);
  // Assigns the working copy again from the current entry so it carries the new colours as well.
  GetWorkingCopy();
  return true;
}

CGradObj* CGradMngr::GetItem(int32_t index) {
  return InRange(index) ? items_[static_cast<size_t>(index)].get() : nullptr;
}

const CGradObj* CGradMngr::GetItem(int32_t index) const {
  return InRange(index) ? items_[static_cast<size_t>(index)].get() : nullptr;
}

int32_t CGradMngr::SetCurrent(int32_t index) {
  if (items_.empty()) {
    current_ = -1;
    currentEntry_ = nullptr;
    working_.reset();
    return -1;
  }
  // Clamps the index. Example: with 3 entries, 7 becomes 2 and -1 becomes 0.
  current_ = ClampInt(index, 0, Count() - 1);
  currentEntry_ = items_[static_cast<size_t>(current_)].get();
  GetWorkingCopy();
  Notify();
  return current_;
}

CGradObj* CGradMngr::GetWorkingCopy() {
  if (!working_) {
    // Uses nothrow allocation. On failure it returns null and working_ stays empty.
    working_.reset(new (std::nothrow) CGradObj());
    if (!working_) return nullptr;
  }
  // With no current entry, a newly made copy keeps its default contents.
  if (currentEntry_ != nullptr) working_->Assign(*currentEntry_);
  return working_.get();
}

int32_t CGradMngr::Add(std::unique_ptr<CGradObj> gradient) {
  // A negative result from the helper means the entry could not be appended.
  if (AppendOwnedEntry(items_, std::move(gradient)) < 0) return -1;
  SetModified(true);
  return Count() - 1;
}

int32_t CGradMngr::Insert(int32_t index, std::unique_ptr<CGradObj> gradient) {
  index = InsertOwnedEntry(items_, index, std::move(gradient));
  if (index < 0) return -1;
  // Indexes at or above the landing point move up. Example: current 2 with an insert at 1 becomes
  // 3. currentEntry_ stays valid because only the owning pointers move.
  if (pinned_ >= index) ++pinned_;
  if (current_ >= index) ++current_;
  SetModified(true);
  return index;
}

int32_t CGradMngr::AddTwoColor(uint32_t color0, uint32_t color1) {
  return Add(CGradObj::CreateTwoColor(color0, color1, ""));
}

bool CGradMngr::Delete(int32_t index) {
  if (!InRange(index)) return false;
  items_.erase(items_.begin() + index);
  if (pinned_ == index)
    pinned_ = -1;
  else if (pinned_ > index)
    --pinned_;
  // The erase has already happened, so Count() is the new count. The helper repairs current_ and
  // currentEntry_ and calls SetCurrent when the entry must change.
  KeepCurrentAfterDelete(index, Count(), current_, currentEntry_, [this](int32_t i) { SetCurrent(i); });
  SetModified(true);
  return true;
}

// Sends no change event and keeps the working copy and options_. A later SetCurrent or
// GetWorkingCopy reassigns the copy.
int32_t CGradMngr::Clear() {
  const int32_t count = Count();
  items_.clear();
  pinned_ = -1;
  current_ = -1;
  currentEntry_ = nullptr;
  return count;
}

int32_t CGradMngr::ClearAll() {
  const int32_t count = Clear();
  working_.reset();
  return count;
}

void CGradMngr::TakeEntries(CGradMngr& other) {
  items_.reserve(items_.size() + other.items_.size());
  // Moving leaves null pointers in the other set until its Clear erases them. This set's pinned
  // and current indexes and its modified flag are left unchanged.
  for (auto& g : other.items_) items_.push_back(std::move(g));
  other.Clear();
}

void CGradMngr::SetModified(bool modified) {
  modified_ = modified;
  Notify();
}

void CGradMngr::SetFileName(const std::string& path) {
  if (path == fileName_) return;
  fileName_ = path;
  Notify();
}

bool CGradMngr::AddBuiltinGradients() {
  struct Stop {
    uint32_t color;  // red in the low byte
    int32_t weight;
  };
  // Each row is one gradient: a colour with red in the low byte and a weight for each stop.
  static const std::vector<Stop> kBuiltins[4] = {
      {{0x000000, 65536}, {0xFFFFFF, 65536}},
      {{0x000000, 65536}, {0x00FFFF, 65536}},
      {{0xFF0000, 32768}, {0x00FF00, 32768}, {0x0000FF, 65536}},
      {{0xFF0000, 21845}, {0xFF0000, 0}, {0x00FF00, 21845}, {0x00FF00, 0}, {0x0000FF, 21846}, {0x0000FF, 65536}},
  };
  try {
    for (int32_t n = 0; n < 4; ++n) {
      auto g = std::make_unique<CGradObj>();
      const std::vector<Stop>& stops = kBuiltins[n];
      for (size_t i = 0; i < stops.size(); ++i)
        if (!g->Stops()->SetStop(static_cast<int32_t>(i), ColorWord(stops[i].color, kSourceFixed),
                                 stops[i].weight, 255))
          return false;
      g->Normalize();
      // Default names are numbered 1 to 4 in table order.
      g->SetDefaultName(n + 1);
      if (Add(std::move(g)) < 0) return false;
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

bool CGradMngr::LoadBuiltins() {
  const bool ok = AddBuiltinGradients();
  // Only an out-of-range current index, such as -1 on a set that was empty, is reset to 0; an
  // existing current entry stays.
  if (!InRange(current_)) SetCurrent(0);
  return ok;
}

namespace {
// Shared description used by the preset helpers: the word for messages, the set kind, the default
// file name, and the open and save dialog kinds.
constexpr SPresetSetFiles kGradientsFiles{kGradientSetWord, PresetSet::kGradients, "default.tgs",
                                          kFileDialogGradientSetOpen, kFileDialogGradientSetSave};
}  // namespace

bool CGradMngr::LoadFromFile(const std::string& path, bool append) {
  return PresetLoadAnswer(LoadGradientSet(path, *this, append), kGradientsFiles);
}

bool CGradMngr::Save(const std::string& path) {
  return PresetSaveAnswer(SaveGradientSet(path, *this), kGradientsFiles);
}

bool CGradMngr::LoadDefault(bool builtinsOnFailure) {
  return LoadDefaultPresetSet(*this, kGradientsFiles, builtinsOnFailure);
}

bool CGradMngr::LoadWithDialog(bool append) { return LoadPresetSetWithDialog(*this, kGradientsFiles, append); }

bool CGradMngr::SaveWithDialog() { return SavePresetSetWithDialog(*this, kGradientsFiles); }

// ---------------------------------------------------------------------------------------------
// Records

uint8_t WriteGradientRecord(Stream& stream, const CColorSlotGroup& stops, const SGradOption& options) {
  // Rejects the group before writing anything, so a refused record leaves no bytes behind.
  if (!stops.AllUsed()) return kGradientNotStops;
  const std::string& name = stops.Name();
  // The name length is stored in 16 bits at offset 34, so the name is cut to at most 0xFFFF bytes.
  const size_t nameLength = Cp932FitLength(name, 0xFFFF);
  const uint32_t padding = ChunkPadding(nameLength);
  const int32_t count = stops.LastStop() + 1;
  uint8_t head[kGradientRecordHeadBytes] = {};
  StoreU32(head + 0, kGradientRecordId);
  // The size counts the 28 header bytes after the id and size fields, the name, its padding, and
  // 24 bytes per stop. Example: an unnamed three-stop gradient adds 72 bytes of stops to 28 plus
  // the padding.
  StoreU32(head + 4, static_cast<uint32_t>(28 + nameLength + padding + size_t{24} * static_cast<size_t>(count)));
  // Bit 0 marks options of its own. Offset 10 holds level 1, which the reader accepts. Bytes 20 to
  // 29 stay zero.
  StoreU16(head + 8, options.ownOptions != 0 ? 1 : 0);
  StoreU16(head + 10, 1);
  StoreU16(head + 12, options.shape);
  StoreU16(head + 14, options.mirror);
  StoreU16(head + 16, options.endless);
  // The repeat count is stored in 16 bits.
  StoreU16(head + 18, static_cast<uint16_t>(options.repeatCount));
  StoreU16(head + 30, static_cast<uint16_t>(count));
  StoreU16(head + 32, kColorSlotBytes);
  StoreU16(head + 34, static_cast<uint16_t>(nameLength));
  if (!stream.WriteExact(head, sizeof head)) return kFileShortWrite;
  if (!stream.WriteExact(name.data(), static_cast<int64_t>(nameLength))) return kFileShortWrite;
  const uint8_t zeros[4] = {};
  if (!stream.WriteExact(zeros, padding)) return kFileShortWrite;
  for (int32_t i = 0; i < count; ++i) {
    uint8_t bytes[kColorSlotBytes];
    ColorSlotToBytes(*stops.GetSlot(i), bytes);
    if (!stream.WriteExact(bytes, sizeof bytes)) return kFileShortWrite;
  }
  return kFileOk;
}

uint8_t WriteGradientRecordSafe(Stream& stream, const CColorSlotGroup& stops, const SGradOption& options) {
  return WriteGuarded(stream, [&] { return WriteGradientRecord(stream, stops, options); });
}

uint8_t ReadGradientRecord(Stream& stream, CColorSlotGroup& stops, SGradOption& options) {
  uint8_t head[kGradientRecordHeadBytes];
  // The options are filled in before the size check, so after a later failure the caller's options
  // already hold the stored values.
  if (!stream.ReadExact(head, sizeof head)) return kFileShortRead;
  if (LoadU32(head) != kGradientRecordId) return kFileChunkId;
  if (LoadU16(head + 10) > 1) return kFileLevel;
  const uint32_t size = LoadU32(head + 4);
  options.ownOptions = (LoadU16(head + 8) & 1) != 0 ? 1 : 0;
  // Out-of-range values are clamped, not rejected. Example: a stored shape of 5 reads as 2.
  options.shape = static_cast<uint8_t>(std::min<uint16_t>(LoadU16(head + 12), 2));
  options.mirror = static_cast<uint8_t>(std::min<uint16_t>(LoadU16(head + 14), 1));
  options.endless = static_cast<uint8_t>(std::min<uint16_t>(LoadU16(head + 16), 1));
  // Every other road keeps the count at 1 or more; the renderer needs it.
  options.repeatCount = std::max<int32_t>(LoadU16(head + 18), 1);
  const uint32_t nameLength = LoadU16(head + 34);
  const uint64_t nameBytes = uint64_t{nameLength} + ChunkPadding(nameLength);
  // Checks size < 28 first so that size - 28 cannot wrap. The name sum is 64-bit. Example: a size
  // of 30 with a 4-byte name and no padding gives 4 > 2, so kFileChunkSize.
  if (size < 28 || nameBytes > size - 28) return kFileChunkSize;
  std::string name;
  if (uint8_t code = ReadChunkString(stream, nameLength, name)) return code;
  stops.SetName(name);
  if (!SkipChunkBytes(stream, ChunkPadding(nameLength))) return kFileSeekFailed;
  uint64_t remaining = size - 28 - nameBytes;
  int32_t index = 0;
  // Reads stops while a whole slot remains. Trailing bytes shorter than a slot are left unread;
  // the chunk walk reseeks by the declared size.
  while (remaining >= kColorSlotBytes) {
    uint8_t bytes[kColorSlotBytes];
    if (!stream.ReadExact(bytes, sizeof bytes)) return kFileShortRead;
    if (!stops.SetSlot(index, ColorSlotFromBytes(bytes))) return kGradientStopStore;
    ++index;
    remaining -= kColorSlotBytes;
  }
  if (index < 2) return kGradientNotStops;
  return kFileOk;
}

uint8_t ReadGradientRecordSafe(Stream& stream, CColorSlotGroup& stops, SGradOption& options) {
  // Takes the start before reading so that any failed code, including a caught exception, puts the
  // stream back at the record's start.
  const int64_t start = stream.Position();
  uint8_t code = kFileException;
  try {
    code = ReadGradientRecord(stream, stops, options);
  } catch (const std::bad_alloc&) {
    code = kFileNoMemory;
  } catch (...) {
    code = kFileException;
  }
  if (code != kFileOk) stream.SetPosition(start);
  return code;
}

uint8_t ReadGradientRecords(Stream& stream, CGradMngr& manager, int32_t most, int32_t& loaded) {
  loaded = 0;
  const int64_t size = stream.Size();
  int64_t position = stream.Position();
  if (size < 0 || position < 0) return kFileSeekFailed;
  // Measures what is left from the current position, not from the stream's start.
  int64_t remaining = size - position;
  while (most > 0 && remaining > 0) {
    SChunkHeader header;
    if (!ReadChunkHeader(stream, header)) return kFileShortRead;
    remaining -= kChunkHeaderBytes;
    // A chunk claiming more bytes than remain ends the walk.
    if (int64_t{header.size} > remaining) return kFileSeekFailed;
    // Goes back to the chunk start because the record reader reads its own id and size again.
    if (header.id == kGradientRecordId && stream.SetPosition(position)) {
      auto gradient = std::unique_ptr<CGradObj>(new (std::nothrow) CGradObj());
      SGradOption options;
      InitGradOption(options);
      // A fresh options value per record, so one record's stored options never carry into the
      // next.
      if (gradient && ReadGradientRecordSafe(stream, *gradient->Stops(), options) == kFileOk) {
        gradient->SetOptionsRaw(options);
        // A gradient whose stops do not normalise (negative or overflowing weights) or whose
        // slots are not all stops cannot be rendered or copied: it counts as unreadable.
        if (gradient->Stops()->Normalize() && gradient->Stops()->AllUsed() &&
            manager.Add(std::move(gradient)) >= 0) {
          ++loaded;
          --most;
        }
      }
    }
    // Step by the declared size, whatever the record read, so the walk stays in step.
    remaining -= int64_t{header.size};
    // Example: a chunk at position 32 declaring size 40 moves the walk to 32 + kChunkHeaderBytes +
    // 40.
    position += kChunkHeaderBytes + int64_t{header.size};
    if (!stream.SetPosition(position)) return kFileSeekFailed;
  }
  return kFileOk;
}

// ---------------------------------------------------------------------------------------------
// The set file

uint8_t SaveGradientSet(const std::string& path, CGradMngr& manager) {
  // The pinned entry is never written, so it is left out of the count. The count field is 16 bits,
  // which gives the 0xFFFF limit.
  const int32_t count = manager.Count() - (manager.HasPinned() ? 1 : 0);
  if (count <= 0) return kGradientEmptySet;
  if (count > 0xFFFF) return kFileChunkSize;
  const uint8_t code = SavePresetFile(path, [&](Stream& stream) -> uint8_t {
    uint8_t header[kGradientSetHeaderBytes] = {};
    StoreU32(header + 0, kGradientSetId);
    // 24 is the header length after the id and size fields; the loader demands exactly this value.
    StoreU32(header + 4, 24);
    StoreU16(header + 8, kGradientSetVersion);
    StoreU16(header + 10, static_cast<uint16_t>(count));
    if (!manager.HasPinned()) {
      // Without a pinned entry, offset 18 is 0xFFFF, and a current index of -1 is also stored as
      // 0xFFFF.
      StoreU16(header + 16, static_cast<uint16_t>(manager.CurrentIndex()));
      StoreU16(header + 18, 0xFFFF);
    } else {
      StoreU16(header + 18, static_cast<uint16_t>(manager.PinnedIndex()));
      if (manager.IsCurrentPinned()) {
        StoreU32(header + 12, 1);
        StoreU16(header + 16, static_cast<uint16_t>(manager.PinnedIndex()));
      } else {
        // Minus one gives the current entry's position among the written records. Example: pinned
        // at 0 and current 3 store 2.
        StoreU16(header + 16, static_cast<uint16_t>(manager.CurrentIndex() - 1));
      }
    }
    if (!stream.WriteExact(header, sizeof header)) return kFileShortWrite;
    int32_t written = 0;
    for (int32_t i = 0; i < manager.Count(); ++i) {
      if (manager.IsPinnedIndex(i)) continue;
      const CGradObj* g = manager.GetItem(i);
      if (uint8_t c = WriteGradientRecordSafe(stream, *g->Stops(), g->Options())) return c;
      ++written;
    }
    return written > 0 ? uint8_t{kFileOk} : kGradientEmptySet;
  });
  // The file name and the modified flag change only after a complete save, and each may send a
  // change event.
  if (code != 0) return code;
  manager.SetFileName(path);
  manager.SetModified(false);
  return 0;
}

uint8_t LoadGradientSet(const std::string& path, CGradMngr& manager, bool append) {
  MemoryStream stream;
  // Loads the whole file into memory, then parses it from there.
  if (uint8_t code = LoadPresetFile(path, stream)) return code;
  return LoadGradientSetFromStream(stream, path, manager, append);
}

uint8_t LoadGradientSetFromStream(Stream& stream, const std::string& path, CGradMngr& manager, bool append) {
  uint8_t header[kGradientSetHeaderBytes];
  if (!stream.ReadExact(header, sizeof header)) return kFileShortRead;
  if (LoadU32(header) != kGradientSetId) return kFileChunkId;
  if (LoadU32(header + 4) != 24) return kFileChunkSize;
  const uint16_t version = LoadU16(header + 8);
  if (version > kGradientSetVersion) return kFileLevel;
  const int32_t count = LoadU16(header + 10);
  if (count == 0) return kGradientEmptySet;
  const uint32_t flags = LoadU32(header + 12);
  // The stored index is signed: 0xFFFF is -1.
  const int32_t storedCurrent = LoadI16(header + 16);

  PresetSettingsHost& settings = GetPresetSettingsHost();
  const uint32_t foreground = ColorWord(settings.ForegroundColor(), kSourceForeground);
  const uint32_t background = ColorWord(settings.BackgroundColor(), kSourceBackground);

  // Read into a set of its own first: a replacing load changes nothing unless an entry reads.
  CGradMngr read(false);
  int32_t loaded = 0;
  uint8_t code = kFileOk;
  try {
    // The header's count caps how many gradients are taken.
    code = ReadGradientRecords(stream, read, count, loaded);
  } catch (const std::bad_alloc&) {
    code = kFileNoMemory;
  }
  // None loaded is the empty set's code, also when the walk stopped on a damaged chunk.
  if (loaded == 0) return code != kFileOk && code != kFileShortRead && code != kFileSeekFailed ? code
                                                                                                 : kGradientEmptySet;

  if (!append) {
    // Replacing removes the pinned entry as well. Version 1 files then get a plain two-colour
    // entry from the current colours at the front.
    manager.ClearAll();
    if (version == 1) manager.AddTwoColor(foreground, background);
  }
  manager.TakeEntries(read);
  if (!append) {
    // Example: version 1 with a stored 2 and no flag gives SetCurrent(3), the third record behind
    // the added entry. A stored -1 gives 0.
    if (version == 2 || (flags & 1) != 0)
      manager.SetCurrent(0);
    else
      manager.SetCurrent(storedCurrent + 1);
    manager.SetFileName(path);
  }
  // Reapplying the options gives them to loaded gradients without options of their own and stores
  // them in the settings.
  manager.SetDynamicColors(foreground, background);
  SGradOption options;
  manager.GetOptions(options);
  manager.SetOptions(options);
  // An append leaves the set modified; a replace leaves it matching the file.
  manager.SetModified(append);
  // Example: a header count of 10 with 7 loaded reports 3 missing.
  if (loaded < count) ShowPresetMissingCount(count - loaded, kGradientSetWord);
  // What was read is kept; the result is the walk's own code.
  return code;
}

}  // namespace tf
