/*
 * Turns the frames a scanner library delivers into one 32-bit picture, and drives that library
 * through loading, device choice, options and a page transfer on a worker thread. CScanAssembler
 * takes a frame's parameters in BeginFrame, its bytes in chunks of any size through Append, and
 * its end in EndFrame. Gray and RGB frames fill the picture alone, while colour bands each fill
 * one channel of a shared picture, which TakePicture then hands out. CScanSession keeps a numbered
 * state_ (2 loaded, 3 library initialised, 4 device open, 5 device idle, 6 a page may start, 7 a
 * page being read) that the open calls raise and the close calls lower; AcquireNative walks it up
 * and back down, with ReadPage feeding one assembler per page. A process-wide session and a
 * replaceable hook turn the first scanned page into a new document.
 */
#include "files/Scanner.h"

#include <dlfcn.h>
#include <sane/sane.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cfenv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <thread>

#include "platform/Debug.h"
#include "platform/Host.h"
#include "platform/ResourceText.h"
#include "platform/SpareThreads.h"
#include "platform/UserFolders.h"
#include "platform/Warning.h"
#include "raster/DibImage.h"

namespace tf {

// ---------------------------------------------------------------------------------------------
// Frames into pictures

bool CScanAssembler::Refuse(const std::string& why) {
  // Only the first reason is kept and logged. Later refusals still drop the held bytes and
  // picture, and since BeginFrame, Append, EndFrame and TakePicture all return at once once
  // refused_ is set, one refusal leaves the assembler unusable.
  if (!refused_) {
    refused_ = true;
    refusal_ = why;
    DebugOutF("scanner: %s\n", why.c_str());
  }
  data_.clear();
  picture_.reset();
  return false;
}

// The clamp to 1 keeps keptWidth_ and the picture height at least one pixel even for a zero or
// negative limit.
CScanAssembler::CScanAssembler(int32_t maxSide) : maxSide_(std::max(maxSide, 1)) {}
CScanAssembler::~CScanAssembler() = default;

namespace {

// Reads sample index of a line as 8 bits. One-bit samples are packed high bit first, and 1 maps to
// 0 while 0 maps to 255. Sixteen-bit samples keep their high byte, so 0x12AB becomes 0x12. Any
// depth other than 1 and 8 is read as 16, which BeginFrame ensures.
inline uint8_t Sample(const uint8_t* line, int32_t depth, int64_t index) {
  switch (depth) {
    case 1: return (line[index >> 3] >> (7 - (index & 7))) & 1 ? 0 : 255;  // 1 is black
    case 8: return line[index];
    default: {
      uint16_t v;
      std::memcpy(&v, line + index * 2, 2);  // host order
      return static_cast<uint8_t>(v >> 8);
    }
  }
}

// One line of a frame into a line of the picture: the sample depth known inside the loop (a page
// is millions of pixels).
template <int Depth>
void ConvertLineOf(ScanFrameFormat format, const uint8_t* line, uint32_t* out, int32_t width) {
  // Writes width opaque pixels with alpha in the top byte, then red, green and blue. Gray spreads
  // one sample over all three channels, so 0x80 gives 0xFF808080.
  switch (format) {
    case ScanFrameFormat::kGray:
      for (int32_t x = 0; x < width; ++x) {
        const uint32_t g = Sample(line, Depth, x);
        out[x] = 0xFF000000u | g << 16 | g << 8 | g;
      }
      break;
    case ScanFrameFormat::kRgb:
      if (Depth == 8 && std::endian::native == std::endian::little) {
        // The common frame: three bytes a pixel read four at a time (R, G, B and the next pixel's
        // red), turned round so the red comes on top; the line's last pixel by its bytes, so the
        // read never passes the line.
        int32_t x = 0;
        for (; x + 1 < width; ++x) {
          uint32_t v;
          // Because x + 1 < width, the fourth byte read belongs to pixel x + 1 inside the kept
          // line. For example, bytes 10 20 30 40 load as 0x40302010, are swapped to 0x10203040 and
          // are shifted to 0x102030.
          std::memcpy(&v, line + int64_t{x} * 3, 4);
          out[x] = 0xFF000000u | __builtin_bswap32(v) >> 8;
        }
        const uint8_t* p = line + int64_t{x} * 3;
        // The loop leaves x at width − 1; BeginFrame's checks keep width at one or more, so this
        // is always the line's last pixel.
        out[x] = 0xFF000000u | uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
        break;
      }
      // Sixteen-bit RGB and big-endian hosts go sample by sample. Indexes 3x to 3x + 2 count
      // samples, not bytes, and Sample doubles them for 16 bits.
      for (int32_t x = 0; x < width; ++x) {
        const int64_t at = int64_t{x} * 3;
        out[x] = 0xFF000000u | uint32_t{Sample(line, Depth, at)} << 16 | uint32_t{Sample(line, Depth, at + 1)} << 8 |
                 Sample(line, Depth, at + 2);
      }
      break;
    case ScanFrameFormat::kRed:
    case ScanFrameFormat::kGreen:
    case ScanFrameFormat::kBlue: {
      // A colour band fills its channel in place and leaves the other two.
      const int shift = format == ScanFrameFormat::kRed ? 16 : format == ScanFrameFormat::kGreen ? 8 : 0;
      // keep clears only this band's byte (green, with shift 8, gives 0xFFFF00FF), so bands
      // already written and the alpha stay as they are.
      const uint32_t keep = ~(0xFFu << shift);
      for (int32_t x = 0; x < width; ++x) out[x] = (out[x] & keep) | uint32_t{Sample(line, Depth, x)} << shift;
      break;
    }
  }
}

}  // namespace

// The picture takes the kept width and at most maxSide_ rows, while width_ and height_ record the
// frame's full size so later colour bands are checked against it.
bool CScanAssembler::MakePicture(int32_t height) {
  // The picture is made once, at the page's first frame; a colour band leaves the other two
  // channels black.
  const bool single = frame_.format == ScanFrameFormat::kGray || frame_.format == ScanFrameFormat::kRgb;
  width_ = frame_.pixelsPerLine;
  height_ = height;
  picture_ = std::make_unique<TTC>(keptWidth_, std::min(height, maxSide_), true);
  // A failed allocation leaves an invalid picture; refusing drops it, so TakePicture returns null.
  if (!picture_->IsValid()) return Refuse("out of memory");
  if (!single)
    for (int32_t y = 0; y < picture_->Height(); ++y) std::fill_n(picture_->Pixel(0, y), keptWidth_, 0xFF000000u);
  return true;
}

// y must be below the picture's height. ConvertLineOf reads no more than keptStride_ bytes of line
// at keptWidth_ pixels.
void CScanAssembler::ConvertLine(const uint8_t* line, int32_t y) {
  uint32_t* out = picture_->Pixel(0, y);
  switch (frame_.depth) {
    case 1: ConvertLineOf<1>(frame_.format, line, out, keptWidth_); break;
    case 8: ConvertLineOf<8>(frame_.format, line, out, keptWidth_); break;
    default: ConvertLineOf<16>(frame_.format, line, out, keptWidth_); break;
  }
}

// Checks a frame's parameters before any of its bytes arrive and prepares the buffers. Each frame
// must be given as BeginFrame, then any number of Append calls, then EndFrame, and it resets the
// line counters so each band counts from zero.
bool CScanAssembler::BeginFrame(const SScanFrame& frame) {
  if (refused_) return false;
  frame_ = frame;
  data_.clear();
  linesSeen_ = lineAt_ = 0;
  // Relies on the formats being numbered up to kBlue, so any larger value from the device is
  // refused.
  const bool known = frame.format <= ScanFrameFormat::kBlue;
  if (!known) return Refuse("frame format unknown");
  if (frame.depth != 1 && frame.depth != 8 && frame.depth != 16) return Refuse("sample depth unknown");
  if (frame.depth == 1 && frame.format == ScanFrameFormat::kRgb) return Refuse("one-bit colour frames are not read");
  // A lines value of -1 marks a frame of unknown height (a hand scan); 0 and anything below -1 are
  // refused.
  if (frame.pixelsPerLine <= 0 || frame.lines == 0 || frame.lines < -1) return Refuse("empty frame");
  const int64_t samples = frame.format == ScanFrameFormat::kRgb ? 3 : 1;
  // These are the bytes the pixels need, rounded up: 100 RGB pixels at 16 bits give (100·3·16+7)/8
  // = 600, and 10 one-bit gray pixels give 2.
  const int64_t needed = (int64_t{frame.pixelsPerLine} * samples * frame.depth + 7) / 8;
  if (frame.bytesPerLine < needed) return Refuse("line shorter than its pixels");
  const bool single = frame.format == ScanFrameFormat::kGray || frame.format == ScanFrameFormat::kRgb;
  // channels_ records bands already ended, so no gray or RGB frame may follow one. width_ is set
  // only once a picture is made, so the first band passes and later ones must match it.
  if (single && channels_ != 0) return Refuse("a whole frame after a colour band");
  if (!single && width_ != 0 && frame.pixelsPerLine != width_) return Refuse("colour bands of other widths");
  // Only the kept pixels of a line are held; they come first in it, whatever the depth.
  keptWidth_ = std::min(frame.pixelsPerLine, maxSide_);
  // For one-bit frames the kept stride rounds up to whole bytes, so a keptWidth_ of 10 keeps 2
  // bytes of each line.
  keptStride_ = (int64_t{keptWidth_} * samples * frame.depth + 7) / 8;
  // A frame that knows its height goes into the picture a line at a time, one line held; a hand
  // scan's lines are held until its end tells its height.
  streaming_ = frame.lines > 0;
  if (streaming_) {
    // The first band makes the picture; the second and third only check their height against it.
    if (single || channels_ == 0) {
      if (!MakePicture(frame.lines)) return false;
    } else if (frame.lines != height_) {
      return Refuse("colour bands of other heights");
    }
    // Streaming holds one kept line at a time and converts it as soon as it is complete.
    data_.reserve(static_cast<size_t>(keptStride_));
  }
  return true;
}

// Accepts the frame's bytes split anywhere. lineAt_ counts bytes into the current device line and
// linesSeen_ counts whole lines.
bool CScanAssembler::Append(const uint8_t* data, size_t size) {
  if (refused_) return false;
  const int64_t stride = frame_.bytesPerLine;
  if (frame_.lines > 0) {
    // A device that sends more than it announced: the rest is not part of the picture.
    const int64_t left = (frame_.lines - linesSeen_) * stride - lineAt_;
    if (static_cast<int64_t>(size) > left) size = static_cast<size_t>(std::max<int64_t>(left, 0));
  }
  while (size > 0) {
    // take never crosses a line's end, so each pass handles a piece of a single line.
    const int64_t take = std::min<int64_t>(static_cast<int64_t>(size), stride - lineAt_);
    // Lines past maxSide_, and bytes past keptStride_ (padding and pixels beyond the kept width),
    // are skipped but still counted.
    if (linesSeen_ < maxSide_ && lineAt_ < keptStride_) {
      const int64_t keep = std::min(take, keptStride_ - lineAt_);
      data_.insert(data_.end(), data, data + keep);
      // In a hand scan the kept lines instead pile up in data_ back to back, keptStride_ bytes
      // each, for EndFrame to convert.
      if (streaming_ && lineAt_ + keep == keptStride_) {
        ConvertLine(data_.data(), static_cast<int32_t>(linesSeen_));
        data_.clear();
      }
    }
    data += take;
    size -= static_cast<size_t>(take);
    lineAt_ += take;
    if (lineAt_ == stride) {
      lineAt_ = 0;
      // A line counts only once all of its bytesPerLine bytes have arrived.
      if (++linesSeen_ == INT32_MAX) {
        // Only a hand scan can run on this long (a known height stops at its lines).
        tooLarge_ = true;
        frame_.lines = INT32_MAX;
        return Refuse("a hand scan longer than its lines can be counted");
      }
    }
  }
  return true;
}

bool CScanAssembler::EndFrame() {
  if (refused_) return false;
  // A hand scan's height is its whole lines (a part line at its end is dropped).
  const int64_t lines = frame_.lines > 0 ? frame_.lines : linesSeen_;
  // An announced frame must have delivered every line, and a hand scan must have at least one
  // whole line.
  if (lines <= 0 || linesSeen_ < lines) return Refuse("frame shorter than its lines");
  if (!streaming_) {
    const bool single = frame_.format == ScanFrameFormat::kGray || frame_.format == ScanFrameFormat::kRgb;
    if (single || channels_ == 0) {
      if (!MakePicture(static_cast<int32_t>(lines))) return false;
    } else if (lines != height_) {
      return Refuse("colour bands of other heights");
    }
    // Row y starts at y·keptStride_ in data_. The picture has min(lines, maxSide_) rows, and
    // Append kept the first maxSide_ whole lines, so every row is present.
    for (int32_t y = 0; y < picture_->Height(); ++y)
      ConvertLine(data_.data() + static_cast<size_t>(y) * static_cast<size_t>(keptStride_), y);
  }
  // Red, green and blue set bits 1, 2 and 4; once any band is seen, TakePicture wants all three
  // (7).
  if (frame_.format == ScanFrameFormat::kRed) channels_ |= 1;
  if (frame_.format == ScanFrameFormat::kGreen) channels_ |= 2;
  if (frame_.format == ScanFrameFormat::kBlue) channels_ |= 4;
  data_.clear();
  // Hands back a hand scan's possibly large buffer before the next frame.
  data_.shrink_to_fit();
  return true;
}

// Gives the picture away once, so a second call yields null. A page with only some bands, such as
// channels_ 3, is refused here.
std::unique_ptr<TTC> CScanAssembler::TakePicture() {
  if (refused_ || !picture_) return nullptr;
  if (channels_ != 0 && channels_ != 7) {
    Refuse("colour bands missing");
    return nullptr;
  }
  return std::move(picture_);
}

// ---------------------------------------------------------------------------------------------
// The library

namespace {

// This name is handed to dlopen, which searches the usual library path; SetLibraryName replaces it
// for later loads.
std::string& LibraryName() {
  static std::string name = "libsane.so.1";
  return name;
}

void ScanError(TextId text) { ShowWarningBox(Tx(text), 0, Tx(TextId::ScanErrorCaption)); }

}  // namespace

// Holds the loaded library's handle and its entry points, found by name at run time. cancelled is
// atomic because the transfer loop on the worker thread reads it while CancelTransfer can set it.
struct CScanSession::Library {
  void* handle = nullptr;
  SANE_Status (*init)(SANE_Int*, SANE_Auth_Callback) = nullptr;
  void (*exit)() = nullptr;
  SANE_Status (*getDevices)(const SANE_Device***, SANE_Bool) = nullptr;
  SANE_Status (*open)(SANE_String_Const, SANE_Handle*) = nullptr;
  void (*close)(SANE_Handle) = nullptr;
  const SANE_Option_Descriptor* (*optionDescriptor)(SANE_Handle, SANE_Int) = nullptr;
  SANE_Status (*controlOption)(SANE_Handle, SANE_Int, SANE_Action, void*, SANE_Int*) = nullptr;
  SANE_Status (*getParameters)(SANE_Handle, SANE_Parameters*) = nullptr;
  SANE_Status (*start)(SANE_Handle) = nullptr;
  SANE_Status (*read)(SANE_Handle, SANE_Byte*, SANE_Int, SANE_Int*) = nullptr;
  void (*cancel)(SANE_Handle) = nullptr;
  std::atomic<bool> cancelled{false};

  template <typename F>
  bool Find(F& slot, const char* name) {
    // A missing symbol leaves the slot null and returns false, which stops Load's && chain at the
    // first miss.
    slot = reinterpret_cast<F>(dlsym(handle, name));
    return slot != nullptr;
  }
};

// Returns the previous name so a caller can restore it.
std::string CScanSession::SetLibraryName(const std::string& name) {
  std::string old = LibraryName();
  LibraryName() = name;
  return old;
}

CScanSession::CScanSession() = default;

// Each call returns at once unless the state is its own, so closing runs source, then manager,
// then library: Unload acts only once CloseManager has brought the state back to 2.
CScanSession::~CScanSession() {
  CloseSource();
  CloseManager();
  Unload();
}

// A single process-wide session, made on first use.
CScanSession& ScanSession() {
  static CScanSession session;
  return session;
}

// Keeps a non-empty value the user already set. Otherwise it points the variable at a folder under
// the user's cache folder, overwriting an empty value, or returns empty when there is no cache
// folder. The folder is only named here, not created.
std::string KeepScannerStateInUserFolders() {
  if (const char* named = std::getenv("SNMP_PERSISTENT_DIR"); named != nullptr && *named != '\0') return named;
  const std::string cache = UserCacheFolder();
  if (cache.empty()) return {};
  const std::string folder = cache + "/tintaframe4/snmp";
  setenv("SNMP_PERSISTENT_DIR", folder.c_str(), 1);
  return folder;
}

bool CScanSession::Load() {
  // A state of 2 or above means the library is already loaded.
  if (state_ >= 2) return true;
  // Before the library's backends start: what they keep goes to the user's folders.
  if (KeepScannerStateInUserFolders().empty())
    DebugOut("The scanner's network state has no user folder to go to (no HOME).\n");
  auto lib = std::make_unique<Library>();
  // RTLD_NOW resolves every symbol at load time, and RTLD_LOCAL keeps the library's symbols out of
  // lookups made for other libraries.
  lib->handle = dlopen(LibraryName().c_str(), RTLD_NOW | RTLD_LOCAL);
  if (lib->handle == nullptr) return false;
  const bool all = lib->Find(lib->init, "sane_init") && lib->Find(lib->exit, "sane_exit") &&
                   lib->Find(lib->getDevices, "sane_get_devices") && lib->Find(lib->open, "sane_open") &&
                   lib->Find(lib->close, "sane_close") &&
                   lib->Find(lib->optionDescriptor, "sane_get_option_descriptor") &&
                   lib->Find(lib->controlOption, "sane_control_option") &&
                   lib->Find(lib->getParameters, "sane_get_parameters") && lib->Find(lib->start, "sane_start") &&
                   lib->Find(lib->read, "sane_read") && lib->Find(lib->cancel, "sane_cancel");
  // A library missing any entry point is closed again and not kept.
  if (!all) {
    dlclose(lib->handle);
    return false;
  }
  lib_ = std::move(lib);
  state_ = 2;
  return true;
}

void CScanSession::Unload() {
  // Unloads only from state 2, so a library whose manager is still open stays loaded.
  if (state_ != 2 || !lib_) return;
  dlclose(lib_->handle);
  lib_.reset();
  state_ = 1;
}

bool CScanSession::OpenManager() {
  // When called out of order, a library that is not loaded is reported, while a manager that is
  // already open counts as success.
  if (state_ != 2) {
    if (state_ < 2) ShowWarningBox(Tx(TextId::ScanAssertion), 0, Tx(TextId::ScanAssertCaption));
    return state_ >= 3;
  }
  SANE_Int version = 0;
  // The reported version is not checked, and no authorization callback is passed.
  if (lib_->init(&version, nullptr) != SANE_STATUS_GOOD) return false;
  state_ = 3;
  return true;
}

void CScanSession::CloseManager() {
  if (state_ != 3) return;
  lib_->exit();
  state_ = 2;
}

bool CScanSession::OpenSource() {
  if (state_ != 3) {
    ShowWarningBox(Tx(TextId::ScanAssertion), 0, Tx(TextId::ScanAssertCaption));
    return false;
  }
  SANE_Handle h = nullptr;
  // Opens the device picked in SelectImageSource; with no device picked, nothing is opened.
  if (chosenDevice_.empty() || lib_->open(chosenDevice_.c_str(), &h) != SANE_STATUS_GOOD) return false;
  device_ = h;
  state_ = 4;
  return true;
}

void CScanSession::CloseSource() {
  // A state above 4 means a scan may be under way, so it is cancelled before the device closes.
  if (state_ > 4) {
    lib_->cancel(device_);
    state_ = 4;
  }
  if (state_ != 4) return;
  lib_->close(device_);
  device_ = nullptr;
  state_ = 3;
}

// The library is loaded only for the choice and unloaded afterwards, so AcquireNative loads it
// again.
bool CScanSession::SelectImageSource(ScannerUiHost& host) {
  if (!Load()) {
    ScanError(TextId::ScanCannotLoad);
    return false;
  }
  std::vector<SScannerDevice> devices;
  bool opened = false;
  {
    // Starting the backends and asking every one of them for its devices takes seconds when
    // network backends look around: the busy cursor shows meanwhile.
    WaitCursor busy;
    opened = OpenManager();
    const SANE_Device** list = nullptr;
    // SANE_FALSE asks for network devices as well as local ones; the list belongs to the library
    // and is copied out here.
    if (opened && lib_->getDevices(&list, SANE_FALSE) == SANE_STATUS_GOOD && list != nullptr) {
      // The list ends at a null entry, and at most 1000 entries are taken; null strings become
      // empty.
      for (int32_t i = 0; list[i] != nullptr && i < 1000; ++i) {
        const SANE_Device* d = list[i];
        devices.push_back({d->name ? d->name : "", d->vendor ? d->vendor : "", d->model ? d->model : "",
                           d->type ? d->type : ""});
      }
    }
  }
  if (!opened) {
    ScanError(TextId::ScanCannotOpen);
    Unload();
    return false;
  }
  int32_t current = 0;
  // Preselects the previously chosen device (its last match), and otherwise the first device.
  for (size_t i = 0; i < devices.size(); ++i)
    if (devices[i].name == chosenDevice_) current = static_cast<int32_t>(i);
  const int32_t chosen = host.ChooseDevice(devices, current);
  // Any index outside the list, such as -1, means no choice and leaves chosenDevice_ unchanged.
  const bool ok = chosen >= 0 && chosen < static_cast<int32_t>(devices.size());
  if (ok) chosenDevice_ = devices[static_cast<size_t>(chosen)].name;
  CloseManager();
  Unload();
  return ok;
}

int32_t CScanSession::OptionIndex(const std::string& name) {
  if (state_ < 4) return -1;
  // In SANE, option 0 gives the option count, so names are searched from 1 until no descriptor
  // comes back. This needs an open device.
  for (SANE_Int i = 1; i < 10000; ++i) {
    const SANE_Option_Descriptor* d = lib_->optionDescriptor(device_, i);
    if (d == nullptr) break;
    if (d->name != nullptr && name == d->name) return i;
  }
  return -1;
}

// Describes every option with its current value and its allowed values. Inactive options, and
// types other than number and text, get no value read.
std::vector<SScanOption> CScanSession::Options() {
  std::vector<SScanOption> options;
  if (state_ < 4) return options;
  for (SANE_Int i = 1; i < 10000; ++i) {
    const SANE_Option_Descriptor* d = lib_->optionDescriptor(device_, i);
    if (d == nullptr) break;
    SScanOption o;
    o.index = i;
    o.name = d->name ? d->name : "";
    o.title = d->title ? d->title : "";
    o.type = d->type;
    o.unit = d->unit;
    o.active = (d->cap & SANE_CAP_INACTIVE) == 0;
    o.settable = (d->cap & SANE_CAP_SOFT_SELECT) != 0;
    if (o.active && (d->type == SANE_TYPE_BOOL || d->type == SANE_TYPE_INT || d->type == SANE_TYPE_FIXED) &&
        d->size >= static_cast<SANE_Int>(sizeof(SANE_Word))) {
      // The buffer is one word longer than the option's size. Only the first word becomes number,
      // so a fixed 0x00018000 reads as 1.5.
      std::vector<SANE_Word> words(static_cast<size_t>(d->size) / sizeof(SANE_Word) + 1);
      if (lib_->controlOption(device_, i, SANE_ACTION_GET_VALUE, words.data(), nullptr) == SANE_STATUS_GOOD)
        o.number = d->type == SANE_TYPE_FIXED ? SANE_UNFIX(words[0]) : words[0];
    } else if (o.active && d->type == SANE_TYPE_STRING && d->size > 0) {
      // One byte more than the option's size keeps a terminator even when the library fills every
      // byte.
      std::vector<char> text(static_cast<size_t>(d->size) + 1, '\0');
      if (lib_->controlOption(device_, i, SANE_ACTION_GET_VALUE, text.data(), nullptr) == SANE_STATUS_GOOD)
        o.text = text.data();
    }
    // Constraint values share the option's type: fixed words are unfixed, and the others are taken
    // as integers.
    auto number = [d](SANE_Word w) { return d->type == SANE_TYPE_FIXED ? SANE_UNFIX(w) : static_cast<double>(w); };
    if (d->constraint_type == SANE_CONSTRAINT_RANGE && d->constraint.range != nullptr) {
      o.minimum = number(d->constraint.range->min);
      o.maximum = number(d->constraint.range->max);
      o.step = number(d->constraint.range->quant);
    } else if (d->constraint_type == SANE_CONSTRAINT_WORD_LIST && d->constraint.word_list != nullptr) {
      // A word list's first word is its count, with the values after it; a string list ends at a
      // null entry.
      const SANE_Int n = d->constraint.word_list[0];
      for (SANE_Int k = 1; k <= n && k < 10000; ++k) o.numbers.push_back(number(d->constraint.word_list[k]));
    } else if (d->constraint_type == SANE_CONSTRAINT_STRING_LIST && d->constraint.string_list != nullptr) {
      for (int32_t k = 0; d->constraint.string_list[k] != nullptr && k < 10000; ++k)
        o.texts.emplace_back(d->constraint.string_list[k]);
    }
    options.push_back(std::move(o));
  }
  return options;
}

// Fixed values are scaled by 65536, so 300.5 becomes 19693568. Integers and booleans are rounded
// half away from zero, so 2.5 becomes 3. Non-finite values, other types and multi-word options are
// refused.
bool CScanSession::SetNumber(const std::string& name, double value) {
  const int32_t i = OptionIndex(name);
  if (i < 0 || !std::isfinite(value)) return false;
  const SANE_Option_Descriptor* d = lib_->optionDescriptor(device_, i);
  SANE_Word w;
  if (d->type == SANE_TYPE_FIXED) w = SANE_FIX(value);
  else if (d->type == SANE_TYPE_INT || d->type == SANE_TYPE_BOOL) w = static_cast<SANE_Word>(std::lround(value));
  else return false;
  // A word list option with several words (gamma tables and the like) is not set here.
  if (d->size != static_cast<SANE_Int>(sizeof(SANE_Word))) return false;
  return lib_->controlOption(device_, i, SANE_ACTION_SET_VALUE, &w, nullptr) == SANE_STATUS_GOOD;
}

bool CScanSession::SetText(const std::string& name, const std::string& value) {
  const int32_t i = OptionIndex(name);
  if (i < 0) return false;
  const SANE_Option_Descriptor* d = lib_->optionDescriptor(device_, i);
  if (d->type != SANE_TYPE_STRING || d->size <= 0) return false;
  // The value is cut to size − 1 bytes so a terminator always remains; a longer value is
  // shortened, not refused.
  std::vector<char> text(static_cast<size_t>(std::max<SANE_Int>(d->size, 1)), '\0');
  std::strncpy(text.data(), value.c_str(), text.size() - 1);
  return lib_->controlOption(device_, i, SANE_ACTION_SET_VALUE, text.data(), nullptr) == SANE_STATUS_GOOD;
}

void CScanSession::CancelTransfer() {
  // This acts only in states 6 and 7. The flag is set first, so the read loop and TransferPages
  // treat what follows as a cancel, not a device fault.
  if (lib_ && device_ != nullptr && state_ >= 6) {
    lib_->cancelled = true;
    lib_->cancel(device_);
  }
}

bool CScanSession::NoteRefusal(const CScanAssembler& assembler) {
  // Always returns false so callers can return it directly. Unless the page was cancelled, it
  // records the refusal and any too-large size for AcquireNative's message.
  if (lib_->cancelled) return false;  // a cancelled page ends silently, whatever it looked like
  refusal_ = assembler.Refusal();
  if (assembler.RefusedAsTooLarge()) {
    tooLargeWidth_ = assembler.RefusedWidth();
    tooLargeHeight_ = assembler.RefusedHeight();
  }
  return false;
}

// Reads a page of one to three frames: a single frame marked last, or colour bands each after
// their own start. TransferPages has already started the first frame.
bool CScanSession::ReadPage(CScanAssembler& assembler) {
  std::vector<SANE_Byte> buffer(64 * 1024);
  for (int32_t frame = 0; frame < 3; ++frame) {
    if (frame > 0 && lib_->start(device_) != SANE_STATUS_GOOD) return false;
    SANE_Parameters p{};
    if (lib_->getParameters(device_, &p) != SANE_STATUS_GOOD) return false;
    SScanFrame f;
    // The device's format value is cast as it stands, and BeginFrame refuses values it does not
    // know.
    f.format = static_cast<ScanFrameFormat>(p.format);
    f.depth = p.depth;
    f.pixelsPerLine = p.pixels_per_line;
    f.bytesPerLine = p.bytes_per_line;
    f.lines = p.lines;
    if (!assembler.BeginFrame(f)) return NoteRefusal(assembler);
    for (;;) {
      // A cancel that came before the device started (the library then had nothing to cancel)
      // is seen here: a slow device would otherwise deliver the whole page first.
      if (lib_->cancelled) return false;
      SANE_Int got = 0;
      const SANE_Status status = lib_->read(device_, buffer.data(), static_cast<SANE_Int>(buffer.size()), &got);
      // A cancelled device may end the page early with an EOF: a cut page, not a faulty one.
      if (status == SANE_STATUS_EOF) {
        if (lib_->cancelled) return false;
        break;
      }
      if (status != SANE_STATUS_GOOD) return false;  // cancelled or a device error
      // A count outside the buffer is treated as a failed read, so Append is only given bytes the
      // buffer holds.
      if (got < 0 || got > static_cast<SANE_Int>(buffer.size())) return false;
      // Counts the bytes of the whole acquisition; AcquireNative resets the count.
      bytesRead_.fetch_add(got, std::memory_order_relaxed);
      if (!assembler.Append(buffer.data(), static_cast<size_t>(got))) return NoteRefusal(assembler);
    }
    if (!assembler.EndFrame()) return NoteRefusal(assembler);
    if (p.last_frame) return true;
  }
  return false;  // more than three frames make no page
}

// Runs on the worker thread. Every exit path leaves state 5, which ends the loop.
void CScanSession::TransferPages() {
  // State 6: a page is ready. One page after another until the device has no more.
  for (int32_t page = 0; state_ == 6; ++page) {
    // The page limit and a cancel end the loop the same way: the device is stopped and the state
    // goes back to 5.
    if (page >= kScanMaxPages || lib_->cancelled) {
      lib_->cancel(device_);
      state_ = 5;
      break;
    }
    const SANE_Status started = lib_->start(device_);
    // After a first page, having no documents means the feeder ran empty, which is the normal end.
    // On the first page it falls through to the failure below.
    if (started == SANE_STATUS_NO_DOCS && page > 0) {
      state_ = 5;
      break;
    }
    if (started != SANE_STATUS_GOOD) {
      // Cancelled, or a device that fails to start: no retry, the acquisition ends here.
      transferFailed_ = !lib_->cancelled && started != SANE_STATUS_CANCELLED;
      lib_->cancel(device_);
      state_ = 5;
      break;
    }
    // The state is 7 while the page is read; CancelTransfer acts in 6 and 7.
    state_ = 7;
    CScanAssembler assembler;
    const bool read = ReadPage(assembler);
    std::unique_ptr<TTC> picture = read ? assembler.TakePicture() : nullptr;
    if (!picture) {
      // A refusal gets its own message, so only an unexplained loss marks the transfer as failed.
      if (!lib_->cancelled && refusal_.empty()) transferFailed_ = true;
      lib_->cancel(device_);
      state_ = 5;
      break;
    }
    ++pageCount_;
    // Only the first page is kept; the others are counted.
    if (pages_.empty()) {
      pages_.push_back(std::move(picture));
      scannedWidth_ = assembler.ScannedWidth();
      scannedHeight_ = assembler.ScannedHeight();
    }
    // A feeder gives the next page on the next start; a flatbed has none.
    state_ = 6;
    bool feeder = false;
    // Reads the device's source option. A value containing ADF, Feeder or feeder counts as a
    // feeder, and devices without the option count as flatbeds.
    if (const int32_t i = OptionIndex("source"); i >= 0) {
      const SANE_Option_Descriptor* d = lib_->optionDescriptor(device_, i);
      // The extra byte keeps a terminator after a value of the option's full size.
      std::vector<char> text(static_cast<size_t>(std::max<SANE_Int>(d->size, 1)) + 1, '\0');
      if (lib_->controlOption(device_, i, SANE_ACTION_GET_VALUE, text.data(), nullptr) == SANE_STATUS_GOOD) {
        const std::string source = text.data();
        feeder = source.find("ADF") != std::string::npos || source.find("Feeder") != std::string::npos ||
                 source.find("feeder") != std::string::npos;
      }
    }
    if (!feeder) {
      lib_->cancel(device_);
      state_ = 5;
    }
  }
}

// Runs one acquisition from loading to unloading and returns at most one page. The results of any
// earlier acquisition are reset first.
std::vector<std::unique_ptr<TTC>> CScanSession::AcquireNative(ScannerUiHost& host) {
  pages_.clear();
  pageCount_ = 0;
  scannedWidth_ = scannedHeight_ = 0;
  transferFailed_ = false;
  refusal_.clear();
  tooLargeWidth_ = tooLargeHeight_ = 0;
  bytesRead_ = 0;
  std::vector<std::unique_ptr<TTC>> result;
  if (!Load()) {
    ScanError(TextId::ScanCannotLoad);
    return result;
  }
  if (!OpenManager()) {
    ScanError(TextId::ScanCannotOpen);
    Unload();
    return result;
  }
  if (OpenSource()) {
    // Clears a cancel left over from an earlier acquisition, so it cannot end this one.
    lib_->cancelled = false;
    // The state is 5 while the dialog sets options on the open device.
    state_ = 5;
    // The options dialog; Scan makes the transfer ready, Cancel closes the source.
    if (host.RunScanDialog(*this)) {
      state_ = 6;
      std::atomic<bool> done{false};
      // The host waits in WaitForTransfer, polling done, while the worker reads. done lives on
      // this stack, and join keeps it alive until the worker has finished.
      std::thread worker([this, &done] {
        // Memory that runs short while a page is kept ends the transfer as a failed one.
        if (!RunCaught([this] { TransferPages(); })) {
          transferFailed_ = true;
          lib_->cancel(device_);
          state_ = 5;
        }
        done = true;
      });
      host.WaitForTransfer(*this, [&done] { return done.load(); });
      worker.join();
    }
  } else {
    ScanError(TextId::ScanLastError);
  }
  // At most one message is shown: a too-large page first, then a refusal, then a failure that left
  // no page. A failure after a page was kept shows nothing.
  if (tooLargeWidth_ != 0) {
    ShowWarningBox(TxFormat(TextId::ScanTooLarge, tooLargeWidth_, tooLargeHeight_, kScanMaxSide, kScanMaxSide), 0,
                   Tx(TextId::ScanErrorCaption));
  } else if (!refusal_.empty()) {
    ScanError(TextId::ScanLastError);
  } else if (transferFailed_ && pages_.empty()) {
    ScanError(TextId::ScanLastError);
  }
  // Closes in reverse order of opening; each step does nothing when its state was never reached.
  CloseSource();
  CloseManager();
  Unload();
  result = std::move(pages_);
  pages_.clear();
  return result;
}

std::unique_ptr<TTC> CScanSession::AcquireImage(ScannerUiHost& host) {
  // Saves the floating-point environment (rounding mode and exception flags) before the library
  // runs and restores it afterwards, so nothing the library changes there outlasts the
  // acquisition. Only the first page is returned.
  if (!SelectImageSource(host)) return nullptr;
  std::fenv_t environment;
  std::fegetenv(&environment);
  std::vector<std::unique_ptr<TTC>> pages = AcquireNative(host);
  std::fesetenv(&environment);
  if (pages.empty()) return nullptr;
  return std::move(pages.front());
}

namespace {

// The hook stays empty until SetNewDocumentFromScan sets it; both callers share it by reference.
NewDocumentFromScanFn& NewDocumentHook() {
  static NewDocumentFromScanFn fn;
  return fn;
}

}  // namespace

// Returns the previous hook so a caller can put it back.
NewDocumentFromScanFn SetNewDocumentFromScan(NewDocumentFromScanFn fn) {
  NewDocumentFromScanFn old = std::move(NewDocumentHook());
  NewDocumentHook() = std::move(fn);
  return old;
}

// Returns false when no picture came or no hook is set. Otherwise the hook gets the picture
// together with the size the session recorded for the kept page.
bool NewFromScanner(ScannerUiHost& host) {
  std::unique_ptr<TTC> picture = ScanSession().AcquireImage(host);
  if (!picture) return false;
  if (!NewDocumentHook()) {
    DebugOut("NewFromScanner: documents cannot be made from a picture yet (the document window's commands)\n");
    return false;
  }
  const CScanSession& session = ScanSession();
  return NewDocumentHook()(std::move(picture), session.ScannedWidth(), session.ScannedHeight());
}

}  // namespace tf
