// The pixel writer chain, the plot hooks, the air maps and the lightness curve.
#include "paint/PixelWriters.h"

#include <cmath>
#include <cstring>

#include "paint/Stroke.h"
#include "platform/Debug.h"
#include "raster/FlatImage.h"
#include "raster/SafeConvert.h"

namespace tf {

namespace {

// Fills the start-up lightness curve as a straight line from 0 to 65536 (1.0 in 16.16), with i /
// 2047 as the input: i = 2047 gives 65536, and i = 1023 gives 1023 * 65536 / 2047 = 32751 after
// integer division.
void FillStartLightnessCurve(int32_t* table) {
  for (int32_t i = 0; i < kAirMapEntries; ++i)
    table[i] = static_cast<int32_t>((int64_t{i} * 65536) / (kAirMapEntries - 1));
}

// The five air-map tables and the start-up lightness curve: built at the first use, constant
// after.
struct SConstantTables {
  int32_t airMaps[5][kAirMapEntries];
  int32_t startCurve[kAirMapEntries];
  SConstantTables() {
    // Kinds 0..4 each get their own table, so a later SetAirMap or RestoreBinding only moves a
    // pointer and never builds one.
    for (uint8_t kind = 0; kind < 5; ++kind) BuildAirMap(kind, airMaps[kind]);
    FillStartLightnessCurve(startCurve);
  }
};

// A function-local static, so the tables are built on the first call, which the language runs
// once. Every pointer handed out points into this one object.
const SConstantTables& ConstantTables() {
  static const SConstantTables tables;
  return tables;
}

// The lightness curves of the last few k, by k's bits: a document that paints beside another one
// with a different k makes its own curve current again without building it.
struct SCurveCache {
  static constexpr int32_t kSlots = 4;
  struct Slot {
    bool built = false;
    uint32_t bits = 0;
    // The value of `uses` at this slot's last hit or build. The smallest value marks the least
    // recently used slot.
    uint64_t used = 0;
    int32_t table[kAirMapEntries];
  };
  Slot slots[kSlots];
  uint64_t uses = 0;
};

SCurveCache& CurveCache() {
  static SCurveCache cache;
  return cache;
}

// The cache compares k by its bit pattern, not with ==. So 0.0 and -0.0 take separate slots, and a
// NaN with the same bits finds its own slot again.
uint32_t BitsOf(float k) {
  uint32_t bits = 0;
  std::memcpy(&bits, &k, sizeof bits);
  return bits;
}

// The curve of k, taken from the cache or built into its least recently used slot.
const int32_t* CurveOf(float k) {
  SCurveCache& cache = CurveCache();
  const uint32_t bits = BitsOf(k);
  SCurveCache::Slot* oldest = &cache.slots[0];
  for (SCurveCache::Slot& slot : cache.slots) {
    if (slot.built && slot.bits == bits) {
      slot.used = ++cache.uses;
      return slot.table;
    }
    // An unbuilt slot wins over any built one. Among built slots, the one with the smallest `used`
    // wins. The hit test comes first for each slot, so a match later in the array is still found.
    if (!slot.built || (oldest->built && slot.used < oldest->used)) oldest = &slot;
  }
  for (int32_t i = 0; i < kAirMapEntries; ++i) {
    // Example: k = 2, i = 1023 gives (1023 / 2047)^2 ≈ 0.24976, which is 16367 after truncation. i
    // = 2047 always gives 65536.
    const double value = std::pow(static_cast<double>(i) / 2047.0, static_cast<double>(k));
    oldest->table[i] = TruncClamped(ClampDoubleChecked(value, 0.0, 1.0) * 65536.0, 0, 65536);
  }
  oldest->built = true;
  oldest->bits = bits;
  oldest->used = ++cache.uses;
  return oldest->table;
}

// The values ResetPixelWriters and MakeKeptWritersCurrent start from. `airMap` and
// `lightnessCurve` point into the constant tables and are never freed.
SWriterState MakeStartState() {
  SWriterState s{};
  s.channelStage1 = &ChannelValuePlain;
  s.imageStage1 = &ImageValuePlain;
  s.channelStage2 = &ChannelWriteMax;
  s.colourWriter = &BlendColor;
  s.window = nullptr;
  s.tone = nullptr;
  s.mask = nullptr;
  s.maskOffset = {0, 0};
  s.locked = false;
  s.airMapKind = 3;
  s.airMapTable = 3;
  s.lightnessStart = true;
  s.lightnessK = 1.0f;
  s.boundStroke = nullptr;
  s.airMap = ConstantTables().airMaps[3];
  s.lightnessCurve = ConstantTables().startCurve;
  // The count starts at 0 only for the first state. ResetPixelWriters carries the running count
  // over.
  s.writes = 0;
  return s;
}

// The state, writable here only: every write goes through WritableState(), which counts it.
SWriterState& StateStorage() {
  // Created on the first call, from the first read or write, whichever comes first.
  static SWriterState state = MakeStartState();
  return state;
}

// Reading through here never moves the count. Only WritableState does.
const SWriterState& State() { return StateStorage(); }

// The count rises even when the caller then writes the same values. For example,
// RefreshToneAndMask moves the mark every time it runs.
SWriterState& WritableState() {
  SWriterState& s = StateStorage();
  ++s.writes;
  return s;
}

}  // namespace

const SWriterState& WriterState() { return State(); }

// The state's count plus the two plot hooks' counts. A write to any of the three changes the sum.
uint64_t WriterMark() { return State().writes + DotPlotterWrites() + SoftDotPlotterWrites(); }

void ResetPixelWriters() {
  // The count is read before the assignment below overwrites it with 0. It is then set one past
  // the old value, so the mark moves and no binding kept before the reset finds its mark again.
  const uint64_t writes = State().writes;
  WritableState() = MakeStartState();
  StateStorage().writes = writes + 1;
  SetPlotters(nullptr, nullptr);
}

ChannelStage1 SetChannelStage1(ChannelStage1 stage) {
  SWriterState& s = WritableState();
  const ChannelStage1 before = s.channelStage1;
  // Null puts back the start-up stage. The old stage is returned so a caller, such as
  // ScopedColourWriter, can restore it.
  s.channelStage1 = stage != nullptr ? stage : &ChannelValuePlain;
  return before;
}

ImageStage1 SetImageStage1(ImageStage1 stage) {
  SWriterState& s = WritableState();
  const ImageStage1 before = s.imageStage1;
  s.imageStage1 = stage != nullptr ? stage : &ImageValuePlain;
  return before;
}

ChannelStage2 SetChannelStage2(ChannelStage2 stage) {
  SWriterState& s = WritableState();
  const ChannelStage2 before = s.channelStage2;
  s.channelStage2 = stage != nullptr ? stage : &ChannelWriteMax;
  return before;
}

PixelOp SetColourWriter(PixelOp writer) {
  SWriterState& s = WritableState();
  const PixelOp before = s.colourWriter;
  s.colourWriter = writer != nullptr ? writer : &BlendColor;
  return before;
}

void SetWriterLock(bool locked) { WritableState().locked = locked; }

// ---------------------------------------------------------------------------------------------
// Window, tone and mask

void SetCurrentDrawWindow(PaintDocument* window) {
  // The window is stored first because RefreshToneAndMask reads it from the state.
  WritableState().window = window;
  RefreshToneAndMask();
}

void RefreshToneAndMask() {
  SWriterState& s = WritableState();
  PaintDocument* window = s.window;
  s.tone = window != nullptr ? window->GetToneSampler() : nullptr;
  // The mask and offset are cleared before every refresh, so a mask from an earlier window never
  // survives.
  s.mask = nullptr;
  s.maskOffset = {0, 0};
  if (window != nullptr && window->IsSelectionEnabled()) {
    s.mask = window->GetActiveMask();
    // A mask that is set but not allocated stays in `mask` with offset (0, 0). UpdateStrokeWriters
    // still chooses the no-mask stages for it.
    if (s.mask != nullptr && s.mask->IsAllocated()) {
      const TPoint origin = window->GetActiveMaskOrigin();
      const TPoint offset = window->GetActiveLayerOffset();
      // The mask offset is the mask origin minus the layer offset, e.g. origin (100, 40) and layer
      // offset (20, 10) give (80, 30).
      s.maskOffset = {SubSat(origin.x, offset.x), SubSat(origin.y, offset.y)};
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Choosing the stages

namespace {
// A kind that builds no table paints with the table its document's recording leaves in force (the
// one the replay has), never with one another document or the tool window built last.
void UseDocumentAirMap(uint8_t kind) {
  if (AirMapBuildsTable(kind) || State().window == nullptr) return;
  const int32_t own = State().window->AirMapTableInForce();
  // Out-of-range values and a table already in force return before WritableState, so they leave
  // the mark unchanged.
  if (own < 0 || own > 4 || own == State().airMapTable) return;
  SWriterState& s = WritableState();
  s.airMap = ConstantTables().airMaps[own];
  s.airMapTable = static_cast<uint8_t>(own);
}
}  // namespace

void UpdateStrokeWriters(TStroke& stroke) {
  // Tone and mask are refreshed first because the stage choice below reads `s.tone` and `s.mask`.
  RefreshToneAndMask();
  SetAirMap(&stroke, stroke.GetAirMapKind(), false);
  // Runs after SetAirMap so that, for kinds 127 and 255, the document's table replaces whatever
  // table SetAirMap left.
  UseDocumentAirMap(stroke.GetAirMapKind());
  SWriterState& s = WritableState();
  // The bound stroke is recorded even while locked. Only the stage choice below is skipped.
  s.boundStroke = &stroke;
  if (s.locked) return;
  const bool tone = stroke.GetUseTone();
  const bool gradation = stroke.GetUseGradation();
  const bool mask = s.mask != nullptr && s.mask->IsAllocated();
  // The tone stage is still installed. Its functor returns at once while `tone` is null.
  if (tone && s.tone == nullptr)
    DebugOut("UpdateStrokeWriters: tone stage without a tone source; it writes nothing\n");
  if (gradation && s.window == nullptr) {
    DebugOut("UpdateStrokeWriters: gradation stage without a document; it writes nothing\n");
  }
  // Channel stages are indexed [tone][mask]. They have no gradation form.
  static constexpr ChannelStage1 kChannel[2][2] = {{&ChannelValuePlain, &ChannelValueMask},
                                                   {&ChannelValueTone, &ChannelValueToneMask}};
  static constexpr ImageStage1 kImage[2][2][2] = {
      {{&ImageValuePlain, &ImageValueMask}, {&ImageValueGradation, &ImageValueGradationMask}},
      {{&ImageValueTone, &ImageValueToneMask}, {&ImageValueToneGradation, &ImageValueToneGradationMask}}};
  s.channelStage1 = kChannel[tone][mask];
  // Indexed [tone][gradation][mask]. For example, no tone, gradation on and an allocated mask pick
  // ImageValueGradationMask.
  s.imageStage1 = kImage[tone][gradation][mask];
  SetPlotters(&ChannelPlot, &ImagePlot);
  s.colourWriter = stroke.GetKeepAlpha() ? &BlendColor : &PixelPaintOver;
}

void BindStrokeToPaper(TStroke& stroke, PaintDocument* paper) {
  // The stroke paints into this document: its tone, mask and gradation, never those of the
  // document whose command left its window current.
  if (paper != nullptr && State().window != paper) WritableState().window = paper;
  // The window is switched before this call so tone, mask and gradation come from `paper`. With a
  // null paper the current window stays.
  UpdateStrokeWriters(stroke);
  if (paper == nullptr) return;
  if (paper->HasLayers()) stroke.SetKeepAlpha(paper->ActiveLayerKeepsAlpha(), true);
  // Overrides the colour writer chosen inside UpdateStrokeWriters. It has to come after that call.
  if (paper->IsLockedForPlayback() && !paper->HasModernEngine()) WritableState().colourWriter = &BlendColor;
}

// ---------------------------------------------------------------------------------------------
// A document's own binding

void KeepWriterBinding(SWriterBinding& b) {
  // Nothing written since the binding was kept (the document's point painted without changing
  // the state, the common case): it holds the state as it is.
  const uint64_t mark = WriterMark();
  // A kept binding whose mark is unchanged already matches the state, so nothing is copied.
  if (b.kept && b.mark == mark) return;
  const SWriterState& s = State();
  b.kept = true;
  b.channelStage1 = s.channelStage1;
  b.imageStage1 = s.imageStage1;
  b.channelStage2 = s.channelStage2;
  b.colourWriter = s.colourWriter;
  // The plot hooks live outside SWriterState, so they are read through their getters.
  b.channelPlot = GetDotPlotter();
  b.imagePlot = GetSoftDotPlotter();
  b.locked = s.locked;
  b.airMapKind = s.airMapKind;
  b.airMapTable = s.airMapTable;
  b.lightnessStart = s.lightnessStart;
  b.lightnessK = s.lightnessK;
  b.stroke = s.boundStroke;
  b.window = s.window;
  // The mark was taken before the copy. Reading the state does not move it, so the mark still
  // matches.
  b.mark = mark;
}

namespace {

// Whether the state's lightness curve is the binding's (the same k, bit for bit).
bool SameLightnessCurve(const SWriterState& s, const SWriterBinding& b) {
  // The start-up curve ignores k. Two curves are equal only when both are the start-up curve, or
  // both are built from k with identical bits.
  if (s.lightnessStart || b.lightnessStart) return s.lightnessStart == b.lightnessStart;
  return BitsOf(s.lightnessK) == BitsOf(b.lightnessK);
}

// The binding made current again: its window, stages, plot hooks, lock and tables (pointers to
// tables built before), with the tone and mask taken again from the window's document.
void RestoreBinding(const SWriterBinding& b, PaintDocument* window) {
  SWriterState& s = WritableState();
  s.window = window;
  s.channelStage1 = b.channelStage1;
  s.imageStage1 = b.imageStage1;
  s.channelStage2 = b.channelStage2;
  s.colourWriter = b.colourWriter;
  // Each hook is set only when it differs, so an equal hook adds no write to its count.
  if (GetDotPlotter() != b.channelPlot) SetDotPlotter(b.channelPlot);
  if (GetSoftDotPlotter() != b.imagePlot) SetSoftDotPlotter(b.imagePlot);
  s.locked = b.locked;
  // The table pointer changes only when the table kind differs. A stored kind outside 0..4 falls
  // back to the table of kind 3.
  if (s.airMapTable != b.airMapTable) s.airMap = ConstantTables().airMaps[b.airMapTable < 5 ? b.airMapTable : 3];
  s.airMapTable = b.airMapTable;
  s.airMapKind = b.airMapKind;
  if (!SameLightnessCurve(s, b))
    s.lightnessCurve = b.lightnessStart ? ConstantTables().startCurve : CurveOf(b.lightnessK);
  s.lightnessStart = b.lightnessStart;
  s.lightnessK = b.lightnessK;
  s.boundStroke = b.stroke;
  // Runs last, so tone and mask come from `window` as it is now, never from pointers kept in the
  // binding.
  RefreshToneAndMask();
}

}  // namespace

void MakeWritersCurrent(SWriterBinding& b, PaintDocument* window, TStroke& stroke) {
  // Fast path: same stroke, same window and no write anywhere since the binding was kept.
  if (b.kept && b.stroke == &stroke && b.window == window && b.mark == WriterMark()) return;
  // With no binding, or one kept for another stroke, the stages are chosen afresh. Otherwise the
  // stroke is the same and only the window or the mark moved, so the kept choice is restored.
  if (!b.kept || b.stroke != &stroke) {
    BindStrokeToPaper(stroke, window);
  } else {
    RestoreBinding(b, window);
  }
  // The binding is kept again after either branch, so the writes just made become part of its
  // mark.
  KeepWriterBinding(b);
}

void MakeKeptWritersCurrent(SWriterBinding& b, PaintDocument* window, TStroke* pen) {
  if (b.kept) {
    // A kept binding is restored whatever the pen. The pen only matters when nothing was kept.
    if (b.window == window && b.mark == WriterMark()) return;
    RestoreBinding(b, window);
  } else if (pen != nullptr) {
    BindStrokeToPaper(*pen, window);
  } else {
    // Only the stages, colour writer, window and plot hooks take start-up values. The lock, air
    // map and lightness curve stay as they are.
    const SWriterState start = MakeStartState();
    SWriterState& s = WritableState();
    s.channelStage1 = start.channelStage1;
    s.imageStage1 = start.imageStage1;
    s.channelStage2 = start.channelStage2;
    s.colourWriter = start.colourWriter;
    s.window = window;
    SetPlotters(nullptr, nullptr);
    RefreshToneAndMask();
  }
  KeepWriterBinding(b);
}

void InitStrokeWriters(TStroke& stroke) {
  // Forced, so the state takes the stroke's kind even when it equals the one last asked for.
  SetAirMap(&stroke, stroke.GetAirMapKind(), true);
  BindStrokeToPaper(stroke, nullptr);
}

// ---------------------------------------------------------------------------------------------
// First stages (the function forms of the dispatch's functors)

namespace {
using writer_detail::ChannelWriterPointer;
using writer_detail::ColourWriterPointer;

// The function form builds the stage functor on every call, from the state as it is then. Its
// colour writer is always called through the pointer.
template <bool kMask, bool kTone, bool kGradation>
void RunImageStage(uint32_t* pixel, int32_t x, int32_t y, int32_t value, uint32_t colour) {
  const SWriterState& s = State();
  writer_detail::MakeImageStage<kMask, kTone, kGradation>(s, ColourWriterPointer{s.colourWriter})(pixel, x, y,
                                                                                                  value, colour);
}

template <bool kMask, bool kTone>
void RunChannelStage(uint8_t* pixel, int32_t x, int32_t y, int32_t value, int32_t extra) {
  const SWriterState& s = State();
  writer_detail::MakeChannelStage<kMask, kTone>(s, ChannelWriterPointer{s.channelStage2})(pixel, x, y, value,
                                                                                          extra);
}
}  // namespace

void ChannelValuePlain(uint8_t* p, int32_t x, int32_t y, int32_t v, int32_t e) {
  RunChannelStage<false, false>(p, x, y, v, e);
}
void ChannelValueMask(uint8_t* p, int32_t x, int32_t y, int32_t v, int32_t e) {
  RunChannelStage<true, false>(p, x, y, v, e);
}
void ChannelValueTone(uint8_t* p, int32_t x, int32_t y, int32_t v, int32_t e) {
  RunChannelStage<false, true>(p, x, y, v, e);
}
void ChannelValueToneMask(uint8_t* p, int32_t x, int32_t y, int32_t v, int32_t e) {
  RunChannelStage<true, true>(p, x, y, v, e);
}

void ImageValuePlain(uint32_t* p, int32_t x, int32_t y, int32_t v, uint32_t c) {
  RunImageStage<false, false, false>(p, x, y, v, c);
}
void ImageValueMask(uint32_t* p, int32_t x, int32_t y, int32_t v, uint32_t c) {
  RunImageStage<true, false, false>(p, x, y, v, c);
}
void ImageValueGradation(uint32_t* p, int32_t x, int32_t y, int32_t v, uint32_t c) {
  RunImageStage<false, false, true>(p, x, y, v, c);
}
void ImageValueGradationMask(uint32_t* p, int32_t x, int32_t y, int32_t v, uint32_t c) {
  RunImageStage<true, false, true>(p, x, y, v, c);
}
void ImageValueTone(uint32_t* p, int32_t x, int32_t y, int32_t v, uint32_t c) {
  RunImageStage<false, true, false>(p, x, y, v, c);
}
void ImageValueToneMask(uint32_t* p, int32_t x, int32_t y, int32_t v, uint32_t c) {
  RunImageStage<true, true, false>(p, x, y, v, c);
}
void ImageValueToneGradation(uint32_t* p, int32_t x, int32_t y, int32_t v, uint32_t c) {
  RunImageStage<false, true, true>(p, x, y, v, c);
}
void ImageValueToneGradationMask(uint32_t* p, int32_t x, int32_t y, int32_t v, uint32_t c) {
  RunImageStage<true, true, true>(p, x, y, v, c);
}

// ---------------------------------------------------------------------------------------------
// Plot hooks

bool ChannelPlot(TChannel& channel, int32_t x, int32_t y, int32_t value, int32_t extra) {
  // Returns false without writing for an invalid channel or a point outside it.
  if (!channel.IsValid() || !PointInSize(x, y, channel.Width(), channel.Height())) return false;
  // The stage goes through the slot's pointer for each pixel, unlike the inlined dispatch of
  // WithChannelWriter.
  State().channelStage1(PixelAddr8(channel.View(), x, y), x, y, value, extra);
  return true;
}

void ImagePlot(TMTC& image, int32_t x, int32_t y, uint32_t colour, int32_t value) {
  if (!image.IsValid() || !PointInSize(x, y, image.Width(), image.Height())) return;
  State().imageStage1(image.Pixel(x, y), x, y, value, colour);
}

void SetPlotters(DotPlotter channelPlot, SoftDotPlotter imagePlot) {
  SetDotPlotter(channelPlot);
  SetSoftDotPlotter(imagePlot);
}

// ---------------------------------------------------------------------------------------------
// Air maps

void SetAirMap(TStroke* stroke, uint8_t kind, bool force) {
  // The stroke records the kind even when the state below is left untouched.
  if (stroke != nullptr) stroke->StoreAirMapKind(kind);
  // An unforced request for the same kind returns before WritableState, so the mark stays put.
  if (!force && kind == State().airMapKind) return;
  SWriterState& s = WritableState();
  if (AirMapBuildsTable(kind)) {
    // Only the low 7 bits pick the table, e.g. kind 0x83 uses table 3. For kinds 127 and 255 the
    // kind changes but the table stays.
    s.airMap = ConstantTables().airMaps[kind & 0x7F];
    s.airMapTable = static_cast<uint8_t>(kind & 0x7F);
  }
  s.airMapKind = kind;
}

bool BuildAirMap(uint8_t kind, int32_t* table) {
  switch (kind & 0x7F) {
    case 0: AirMapHard(table); return true;
    case 1: AirMapCircle(table); return true;
    case 2: AirMapSmooth(table); return true;
    case 3: AirMapLinear(table); return true;
    case 4: AirMapInverseCircle(table); return true;
    default: return false;  // 127 and 255 come from settings and recordings: the table stays
  }
}

namespace {
// 255 in 16.16, the full value of every air map entry.
constexpr int32_t kFull = 255 << 16;

// trunc(f * (255 << 16)) of a curve f evaluated in single precision at x = i / 2047.
template <class Curve>
void FillAirMap(int32_t* table, Curve curve) {
  for (int32_t i = 0; i < kAirMapEntries; ++i) {
    const float x = static_cast<float>(i) / 2047.0f;
    // Example for the circle: i = 0 gives x = 0 and the full value. i = 2047 gives x = 1 and 0.
    table[i] = TruncClamped(curve(x) * static_cast<float>(kFull), 0, kFull);
  }
}
}  // namespace

void AirMapHard(int32_t* table) {
  // Flat at full value up to i = 1843, then a straight fall over the last 203 entries. i = 2047
  // gives kFull - kFull = 0.
  for (int32_t i = 0; i < kAirMapEntries; ++i) table[i] = i < 1844 ? kFull : kFull - MulDiv(kFull, i - 1844, 203);
}

void AirMapCircle(int32_t* table) {
  FillAirMap(table, [](float x) { return std::sqrt(1.0f - x * x); });
}

void AirMapSmooth(int32_t* table) {
  // Falls from 1 at x = 0 to 0 at x = 1, passing 0.5 at x = 0.5, with zero slope at both ends.
  FillAirMap(table, [](float x) { return 2.0f * x * x * x - 3.0f * x * x + 1.0f; });
}

void AirMapLinear(int32_t* table) {
  // i = 0 gives kFull and i = 2047 gives 0, falling evenly between them.
  for (int32_t i = 0; i < kAirMapEntries; ++i) table[i] = MulDiv(kFull, 2047 - i, 2047);
}

void AirMapInverseCircle(int32_t* table) {
  // Stays below the linear map. At x = 0.5, y = 0.5 and the value is 1 - sqrt(0.75) ≈ 0.134.
  FillAirMap(table, [](float x) {
    const float y = 1.0f - x;
    return 1.0f - std::sqrt(1.0f - y * y);
  });
}

// ---------------------------------------------------------------------------------------------
// Lightness curve

void BuildLightnessCurve(float k) {
  // Fetched before taking the state for writing. CurveOf touches only the cache.
  const int32_t* curve = CurveOf(k);
  SWriterState& s = WritableState();
  // Marks the curve as built from k even when k is 1, so SameLightnessCurve compares it by k.
  s.lightnessStart = false;
  s.lightnessK = k;
  s.lightnessCurve = curve;
}

int32_t LightnessCurveLookup(int32_t lightness) {
  // Lightness 0..255 in 16.16 shifted by 13 gives 0..2040, then is stretched onto 0..2047. For
  // example, 128 << 16 gives 1024, and 1024 * 2047 / 2040 = 1027.
  int32_t index = ((lightness >> 13) * 2047) / 2040;
  index = index < 0 ? 0 : (index > 2047 ? 2047 : index);
  // Curve entries are 0..65536. Times 255 this gives 0..255 in 16.16, the scale HSL lightness
  // uses.
  return State().lightnessCurve[index] * 255;
}

void PixelLightnessCurve(uint32_t* pixel, uint32_t /*colour*/, int32_t v) {
  SHSLFix hsl;
  PixelToHSL(pixel, hsl);
  hsl.lightness = LightnessCurveLookup(hsl.lightness);
  // Starts as a copy of the pixel, so anything HSLToPixel does not set keeps the pixel's value.
  uint32_t changed = *pixel;
  HSLToPixel(hsl, &changed);
  // The curved pixel is blended over the original by v. The colour argument is unused.
  BlendColor(pixel, changed, v);
}

}  // namespace tf
