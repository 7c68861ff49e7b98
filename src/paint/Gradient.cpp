/*
 * Stores gradient colour stops and renders gradients from them. CColorSlotGroup holds 24-byte
 * slots in a vector, and Normalize turns the stops' weights into 16.16 positions and spans.
 * ColorAt then interpolates those positions, so the stops must be normalised (and, for ColorAt,
 * compact) before colours are read. CGradObj owns one group plus its options and takes ids from a
 * process-wide counter. CGradation turns a 16.16 line into single-precision geometry, and
 * SetOptions picks a per-pixel and a per-row routine by shape, endless and mirror. FillRect and
 * PixelRow compute stop positions for pieces of a row, then look the colours up in a
 * PositionColors table that is filled on demand and begun afresh only when the stops' slots
 * change.
 */
#include "paint/Gradient.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "platform/ByteOrder.h"
#include "platform/Processor.h"
#include "raster/ColorMath.h"
#include "raster/FlatImage.h"

namespace tf {

namespace {

// The next id: each CGradObj constructor and RenewId take it and add one, and ResetGradIdCounter
// sets it.
int32_t g_nextGradId = 1;

// Both bytes must be non-zero. Every scan for stops goes through this test, so a slot with only
// one of them set is skipped like an empty one.
bool IsStop(const SColorSlot& s) { return s.used != 0 && s.active != 0; }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Stored records

void ColorSlotToBytes(const SColorSlot& slot, uint8_t out[24]) {
  // Each 32-bit field goes to the offset the header asserts for the struct, so these bytes match
  // the in-memory record.
  out[0] = slot.used;
  out[1] = slot.active;
  out[2] = slot.flag;
  out[3] = slot.alpha;
  StoreU32(out + 4, static_cast<uint32_t>(slot.index));
  StoreU32(out + 8, slot.color);
  StoreU32(out + 12, static_cast<uint32_t>(slot.weight));
  StoreU32(out + 16, static_cast<uint32_t>(slot.position));
  StoreU32(out + 20, static_cast<uint32_t>(slot.span));
}

SColorSlot ColorSlotFromBytes(const uint8_t in[24]) {
  SColorSlot s;
  s.used = in[0];
  s.active = in[1];
  s.flag = in[2];
  s.alpha = in[3];
  // Signed fields go through uint32 and back, so a stored weight of -1 comes back as -1.
  s.index = static_cast<int32_t>(LoadU32(in + 4));
  s.color = LoadU32(in + 8);
  s.weight = static_cast<int32_t>(LoadU32(in + 12));
  s.position = static_cast<int32_t>(LoadU32(in + 16));
  s.span = static_cast<int32_t>(LoadU32(in + 20));
  return s;
}

void GradOptionToBytes(const SGradOption& option, uint8_t out[8]) {
  out[0] = option.ownOptions;
  out[1] = option.shape;
  out[2] = option.mirror;
  out[3] = option.endless;
  StoreU32(out + 4, static_cast<uint32_t>(option.repeatCount));
}

SGradOption GradOptionFromBytes(const uint8_t in[8]) {
  SGradOption o;
  o.ownOptions = in[0];
  o.shape = in[1];
  o.mirror = in[2];
  o.endless = in[3];
  o.repeatCount = static_cast<int32_t>(LoadU32(in + 4));
  return o;
}

void InitGradOption(SGradOption& option) { option = SGradOption{0, 0, 0, 0, 1}; }

// ---------------------------------------------------------------------------------------------
// CColorSlotGroup

SColorSlot CColorSlotGroup::ResetSlot(int32_t index) {
  // A zeroed record with flag 1, alpha 255, its own index and the fixed source in colour byte 3.
  // Its used and active bytes are 0, so it is no stop. SetDynamicColors leaves it alone because
  // its source is fixed.
  SColorSlot s{};
  s.flag = 1;
  s.alpha = 255;
  s.index = index;
  s.color = uint32_t{kSourceFixed} << 24;
  return s;
}

// Capacities below 4 become 4 here, and Reset then caps the step at kMaxSlots - 1.
CColorSlotGroup::CColorSlotGroup(int32_t capacity) { Reset(std::max(4, capacity)); }

void CColorSlotGroup::Reset(int32_t capacity) {
  // Example: Reset(10000) sets the step to 2729, Reset(2) sets it to 4, and Reset(0) keeps the
  // current step, which is what CopyTo uses when it restarts a target.
  if (capacity > 0) growStep_ = std::clamp(capacity, 4, kMaxSlots - 1);
  highest_ = -1;
  first_ = -1;
  last_ = -1;
  stopCount_ = 0;
  weightSum_ = 0;
  name_ = "untitled";
  // The fresh array is built aside and swapped in, so the old slots are freed with the temporary
  // and the capacity becomes exactly the grow step.
  std::vector<SColorSlot> slots(static_cast<size_t>(growStep_));
  for (int32_t i = 0; i < growStep_; ++i) slots[i] = ResetSlot(i);
  slots_.swap(slots);
}

void CColorSlotGroup::Clear() {
  highest_ = -1;
  first_ = -1;
  last_ = -1;
  stopCount_ = 0;
  weightSum_ = 0;
  // Swapping with an empty vector releases the storage, so the capacity becomes 0 while the name
  // and grow step stay.
  std::vector<SColorSlot>().swap(slots_);
}

bool CColorSlotGroup::Grow(int32_t slotsNeeded) {
  if (slotsNeeded >= kMaxSlots) return false;
  const int32_t capacity = Capacity();
  // The early return needs the capacity strictly above the need. With capacity equal to the need,
  // the resize below changes nothing, but the slots above highest_ are reset again.
  if (capacity > slotsNeeded) return true;
  int32_t newCapacity = capacity;
  while (newCapacity < slotsNeeded) newCapacity += growStep_;
  newCapacity = std::min(newCapacity, kMaxSlots - 1);
  try {
    slots_.resize(static_cast<size_t>(newCapacity));
  } catch (const std::bad_alloc&) {
    return false;
  }
  // resize leaves the added records zeroed, so every slot above the highest one, new or old, is
  // given its reset form.
  for (int32_t i = highest_ + 1; i < newCapacity; ++i) slots_[i] = ResetSlot(i);
  return true;
}

bool CColorSlotGroup::SetSlot(int32_t index, const SColorSlot& slot) {
  // Index 2729 would ask Grow for 2730 slots and is refused, so stored indexes run 0..2728. On
  // refusal nothing changes.
  if (index < 0 || index >= kMaxSlots || !Grow(index + 1)) return false;
  slots_[index] = slot;
  // Only highest_ moves here; first_, last_, the stop count and the positions stay as they were
  // until Normalize.
  if (index > highest_) highest_ = index;
  return true;
}

bool CColorSlotGroup::SetStop(int32_t index, uint32_t colorWord, int32_t weight, uint8_t alpha) {
  SColorSlot s = ResetSlot(index);
  s.used = 1;
  s.active = 1;
  s.alpha = alpha;
  s.color = colorWord;
  s.weight = weight;
  s.position = 0;
  s.span = 0;
  return SetSlot(index, s);
}

SColorSlot* CColorSlotGroup::GetSlot(int32_t index) {
  return index >= 0 && index <= highest_ ? &slots_[index] : nullptr;
}

const SColorSlot* CColorSlotGroup::GetSlot(int32_t index) const {
  return index >= 0 && index <= highest_ ? &slots_[index] : nullptr;
}

bool CColorSlotGroup::DeleteSlot(int32_t index) {
  // Slot 0 cannot be deleted. Moved records keep their own index field; only the vacated top slot
  // gets a fresh reset record.
  if (index < 1 || index > highest_) return false;
  for (int32_t i = index; i < highest_; ++i) slots_[i] = slots_[i + 1];
  slots_[highest_] = ResetSlot(highest_);
  --highest_;
  return true;
}

bool CColorSlotGroup::RemoveStop(int32_t index) {
  // The neighbours are read directly by index, so this expects the stops to sit in consecutive
  // slots. The previous stop takes, as its weight, the gap of positions from the last Normalize.
  // Example: stops at 0, 32768 and 65536 with index 1 removed give slot 0 weight 65536, and
  // Normalize then gives it a span of 65536 to the new last stop.
  if (index <= first_ || index >= last_ || index + 1 > highest_) return false;
  SColorSlot& previous = slots_[index - 1];
  previous.weight = SaturateInt32(int64_t{slots_[index + 1].position} - previous.position);
  DeleteSlot(index);
  last_ = LastUsed();
  Normalize();
  return true;
}

int32_t CColorSlotGroup::FirstUsed() const {
  for (int32_t i = 0; i <= highest_; ++i)
    if (IsStop(slots_[i])) return i;
  return -1;
}

int32_t CColorSlotGroup::LastUsed() const {
  for (int32_t i = highest_; i >= 0; --i)
    if (IsStop(slots_[i])) return i;
  return -1;
}

int32_t CColorSlotGroup::NextUsed(int32_t index) const {
  if (index >= highest_) return -1;
  // A start below -1 still begins at slot 0.
  for (int32_t i = std::max(index + 1, 0); i <= highest_; ++i)
    if (IsStop(slots_[i])) return i;
  return -1;
}

bool CColorSlotGroup::Normalize() {
  weightSum_ = 0;
  stopCount_ = 0;
  first_ = FirstUsed();
  last_ = LastUsed();
  // Without any stop the counts stay 0, so the group is not IsValid.
  if (first_ < 0 || last_ < 0) return false;
  if (first_ == last_) {
    stopCount_ = 1;
    weightSum_ = kFixOne;
    slots_[0].position = 0;
    slots_[0].span = kFixOne;
    return true;
  }
  // Weights come from files and events: negative ones count as 0 and the sum must fit int32.
  int64_t sum = 0;
  int32_t count = 0;
  // The walk follows the stop chain from first_ and stops before last_, so the last stop's weight
  // is never added. count is raised once more afterwards for the last stop.
  for (int32_t i = first_; i >= 0 && i < last_; i = NextUsed(i)) {
    sum += std::max(slots_[i].weight, 0);
    ++count;
  }
  ++count;
  // When the sum fails, the stop count and weight sum stay 0 even though first_ and last_ are set,
  // and the positions keep their old values.
  if (sum <= 0 || sum > INT32_MAX) return false;
  weightSum_ = static_cast<int32_t>(sum);
  stopCount_ = count;
  // Example: stops with weights 1 and 3 before the last give a sum of 4, spans FixDiv(1, 4) =
  // 16384 and FixDiv(3, 4) = 49152, and positions 0 and 16384.
  int32_t total = 0;
  for (int32_t i = first_; i >= 0 && i < last_; i = NextUsed(i)) {
    const int32_t span = FixDiv(std::max(slots_[i].weight, 0), weightSum_);
    slots_[i].position = total;
    slots_[i].span = span;
    total += span;
  }
  // The last stop is set to 65536 outright, because the rounded spans need not add up to it
  // exactly.
  slots_[last_].position = kFixOne;
  slots_[last_].span = 0;
  return true;
}

bool CColorSlotGroup::IsValid() const {
  return stopCount_ > 0 && first_ >= 0 && first_ <= highest_ && last_ >= 0 && last_ <= highest_;
}

bool CColorSlotGroup::AllUsed() const {
  if (!IsValid()) return false;
  // Every slot from 0 to highest_ must be a stop, so a group with a gap fails even when it is
  // normalised.
  for (int32_t i = 0; i <= highest_; ++i)
    if (!IsStop(slots_[i])) return false;
  return true;
}

bool CColorSlotGroup::Equals(const CColorSlotGroup& other) const {
  if (!IsValid() || !other.IsValid() || highest_ != other.highest_) return false;
  // Compares whole records, including flag, index, position and span, so the same colours in
  // different positions or under different index fields differ.
  return std::memcmp(slots_.data(), other.slots_.data(),
                     static_cast<size_t>(highest_ + 1) * sizeof(SColorSlot)) == 0;
}

bool CColorSlotGroup::GetData(const uint8_t*& data, int32_t& byteSize) const {
  if (highest_ < 0) {
    data = nullptr;
    byteSize = 0;
    return false;
  }
  // The pointer is into the vector's storage and goes stale when the group grows, resets or
  // clears.
  data = reinterpret_cast<const uint8_t*>(slots_.data());
  byteSize = (highest_ + 1) * kColorSlotBytes;
  return true;
}

bool CColorSlotGroup::SetDynamicColors(uint32_t foreground, uint32_t background) {
  if (highest_ < 1) return false;
  for (int32_t i = 0; i <= highest_; ++i) {
    SColorSlot& s = slots_[i];
    // Example: background 0xAABBCCDD on a background-source stop gives 0x01BBCCDD. Fixed-source
    // slots keep their colour.
    const uint32_t source = s.color >> 24;
    if (source == kSourceForeground)
      s.color = (foreground & 0xFFFFFFu) | (uint32_t{kSourceForeground} << 24);
    else if (source == kSourceBackground)
      s.color = (background & 0xFFFFFFu) | (uint32_t{kSourceBackground} << 24);
  }
  // The colours are already changed when Normalize returns false.
  return Normalize();
}

bool CColorSlotGroup::CopyTo(CColorSlotGroup* target) const {
  if (target == nullptr || !AllUsed()) return false;
  if (target == this) return true;
  // The target is emptied by removing stop 1 repeatedly until its last stop is at most 1; each
  // RemoveStop normalises it again.
  while (target->last_ > 1) {
    if (!target->RemoveStop(1)) {
      // Stops the target cannot give up one by one: start it afresh.
      target->Reset(0);
      break;
    }
  }
  for (int32_t i = first_; i <= last_; ++i)
    if (!target->SetSlot(i, slots_[i])) return false;
  target->name_ = name_;
  return target->Normalize();
}

std::unique_ptr<CColorSlotGroup> CColorSlotGroup::CreateCompactCopy() {
  // Normalises this group first, which is why the method is not const, and gives nullptr when that
  // fails.
  if (!Normalize()) return nullptr;
  try {
    auto copy = std::make_unique<CColorSlotGroup>(growStep_);
    int32_t k = 0;
    // Walks the chain from first_ to last_, ending when i reaches last_, and packs the stops into
    // slots 0, 1, 2 ... so that the copy's ColorAt can pair neighbouring slots.
    for (int32_t i = first_; i >= 0; i = (i == last_) ? -1 : NextUsed(i))
      if (!copy->SetSlot(k++, slots_[i])) return nullptr;
    if (!copy->Normalize()) return nullptr;
    copy->name_ = name_;
    return copy;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

uint32_t CColorSlotGroup::SlotColor(int32_t index) const {
  // Bounded by the capacity rather than highest_; an index outside it gives 0.
  if (index < 0 || index >= Capacity()) return 0;
  const SColorSlot& s = slots_[index];
  return (s.color & 0xFFFFFFu) | (uint32_t{s.alpha} << 24);
}

uint32_t CColorSlotGroup::ColorAt(int32_t f) const {
  // With fewer than two stops, or at or below position 0, the result is slot 0's colour; at or
  // past 65536 it is the last stop's.
  if (stopCount_ < 2 || f <= 0) return SlotColor(0);
  if (f >= kFixOne) return SlotColor(last_);
  // Each of slots 0 .. n-1 is paired with the next slot, so i + 1 stays within the capacity. Slots
  // are read in order, which matches the stop order only in a compact group.
  const int32_t n = std::min(stopCount_ - 1, Capacity() - 1);
  for (int32_t i = 0; i < n; ++i) {
    const SColorSlot& s = slots_[i];
    // Takes the first segment whose end reaches f. Example: slot 0 at position 0 with span 16384
    // and f = 8192 give offset 8192 and k = 32768, halfway to slot 1.
    if (int64_t{s.position} + s.span >= f) {
      // Positions and spans are Normalize's in a compact group; others are kept in range.
      const int64_t offset = int64_t{f} - s.position;
      int32_t k;
      // A segment of zero span has no inside, so any point past its start takes the next stop's
      // colour.
      if (s.span <= 0)
        k = offset > 0 ? kFixOne : 0;
      else
        k = FixDiv(SaturateInt32(offset), s.span);
      return LerpColor(SlotColor(i), SlotColor(i + 1), std::clamp(k, 0, kFixOne));
    }
  }
  // Reached when rounding of the spans leaves f beyond the last segment's end.
  return SlotColor(last_);
}

uint32_t LerpColor(uint32_t a, uint32_t b, int32_t k) {
  uint32_t result = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const int32_t x = static_cast<int32_t>((a >> shift) & 0xFFu);
    const int32_t y = static_cast<int32_t>((b >> shift) & 0xFFu);
    // Example with k = 32768: going from 0 to 255 gives 127, and going from 255 to 0 gives 255 +
    // floor(-127.5) = 127. (y - x) * k stays within 255 × 65536.
    const int32_t v = x + (((y - x) * k) >> 16);  // arithmetic shift: the floor
    result |= static_cast<uint32_t>(v & 0xFF) << shift;
  }
  return result;
}

// ---------------------------------------------------------------------------------------------
// CGradObj

void ResetGradIdCounter(int32_t next) { g_nextGradId = next; }

CGradObj::CGradObj() : id_(g_nextGradId++), stops_(std::make_unique<CColorSlotGroup>(16)) {
  InitGradOption(options_);
}

CGradObj::~CGradObj() {
  stops_.reset();
  options_ = SGradOption{};
}

std::unique_ptr<CGradObj> CGradObj::CreateCopy(const CGradObj& source) {
  // The copy gets a fresh id, not the source's, and Assign's result is dropped.
  auto copy = std::make_unique<CGradObj>();
  copy->Assign(source);
  return copy;
}

std::unique_ptr<CGradObj> CGradObj::CreateTwoColor(uint32_t color0, uint32_t color1, const std::string& name) {
  auto g = std::make_unique<CGradObj>();
  g->stops_->SetName(name);
  // The colour words are stored as given, so each one's byte 3 picks that stop's colour source.
  // The last stop's weight is unused, so stop 0 spans the whole range.
  g->stops_->SetStop(0, color0, kFixOne, 255);
  g->stops_->SetStop(1, color1, kFixOne, 255);
  g->stops_->Normalize();
  return g;
}

void CGradObj::SetOptions(const SGradOption& option) {
  options_ = option;
  if (options_.repeatCount <= 0) options_.repeatCount = 1;
}

bool CGradObj::Assign(const CGradObj& source) {
  // The options are copied even when the stop copy fails.
  SetOptions(source.options_);
  return source.stops_->CopyTo(stops_.get());
}

void CGradObj::SetDefaultName(int32_t n) { stops_->SetName("untitled" + std::to_string(n)); }

void CGradObj::Normalize() {
  if (stops_) stops_->Normalize();
}

int32_t CGradObj::RenewId() {
  const int32_t old = id_;
  id_ = g_nextGradId++;
  return old;
}

// ---------------------------------------------------------------------------------------------
// CGradation

float AngleOf(float x, float y) {
  if (x != 0.0f) {
    // atan2 divided by a full turn gives -0.5..0.5, and negatives move up by one turn. Example:
    // (1, 1) gives 0.125 and (1, -1) gives 0.875.
    float a = static_cast<float>(std::atan2(static_cast<double>(y), static_cast<double>(x)) / 6.283185307179586);
    if (a < 0.0f) a = a + 1.0f;
    return a;
  }
  // On the y axis atan2 is skipped: straight down (y grows downward) is a quarter turn, and (0, 0)
  // counts as down.
  return y >= 0.0f ? 0.25f : 0.75f;
}

namespace {

enum RepeatKind { kRepeatCount, kRepeatEndless, kRepeatRadial };

using Geom = CGradation::Geometry;

// Keeps the sign: Frac(2.25) is 0.25 and Frac(-1.25) is -0.25.
inline float Frac(float t) { return t - std::trunc(t); }

template <int Shape>
inline float ShapeValue(const Geom& g, float vx, float vy) {
  if constexpr (Shape == kGradLinear) {
    // A line of zero length has no direction: the first stop everywhere.
    if (g.lengthSq == 0.0f) return 0.0f;
    // The projection onto the line divided by its squared length: 0 at the start and 1 at the end.
    // Example: line (0,0)-(100,0) and vx = 25 give 2500 / 10000 = 0.25.
    return (g.direction.x * vx + g.direction.y * vy) / g.lengthSq;
  } else if constexpr (Shape == kGradRadial) {
    // The angle relative to the line's direction, brought into 0..1 by whole turns.
    float t = AngleOf(vx, vy) - g.referenceAngle;
    while (t < 0.0f) t = t + 1.0f;
    while (t > 1.0f) t = t - 1.0f;
    return t;
  } else {
    if (g.scale.x == 0.0f || g.scale.y == 0.0f) return 0.0f;
    // Distance in units of the scale on each axis, so the scale pair describes the ellipse where
    // the value is 1.
    const float a = vx / g.scale.x;
    const float b = vy / g.scale.y;
    return std::sqrt(a * a + b * b);
  }
}

template <int Repeat>
inline float RepeatValue(const Geom& g, float t) {
  if constexpr (Repeat == kRepeatCount) {
    // Only inside the first count repetitions is the fraction kept; outside, t passes unchanged
    // and ColorAt clamps it. Example: count 3 gives 0.4 for t = 2.4, and t = 3.5 stays, showing
    // the last stop. The comparison is in double so large counts are not rounded.
    if (t > 0.0f && static_cast<double>(t) < static_cast<double>(g.repeatCount)) return Frac(t);
    return t;
  } else if constexpr (Repeat == kRepeatEndless) {
    if (t >= 0.0f) return Frac(t);
    // Negative t wraps backwards: -0.25 gives 0.75.
    return 1.0f - Frac(-t);
  } else {
    // The angle fraction times the count. Example: count 4 (reciprocal 0.25) and t = 0.3 give 1.2,
    // whose fraction is 0.2.
    return Frac(t / g.reciprocal);
  }
}

inline float MapMirror(float t) {
  // A tent: 0 and 1 map to 0, 0.5 maps to 1 and 0.75 maps to 0.5.
  if (t <= 0.0f) return 0.0f;
  if (t <= 0.5f) return 2.0f * t;
  if (t < 1.0f) return 2.0f * (1.0f - t);
  return 0.0f;
}

template <int Shape, int Repeat, bool Mirror>
inline uint32_t ColorAtT(const Geom& g, const CColorSlotGroup& stops, float vx, float vy) {
  float t = ShapeValue<Shape>(g, vx, vy);
  t = RepeatValue<Repeat>(g, t);
  if constexpr (Mirror) t = MapMirror(t);
  return stops.ColorAt(SingleToFix(t));
}

template <int Shape, int Repeat, bool Mirror>
uint32_t ColorFuncT(const Geom& g, const CColorSlotGroup& stops, float vx, float vy) {
  return ColorAtT<Shape, Repeat, Mirror>(g, stops, vx, vy);
}

// Min(max(SingleToFix(t), 0), 65536): the stop position of t as ColorAt reads it (at or below 0
// the first stop, at or past 65536 the last). t * 65536 is exact in single precision as in
// double (a power of two) but where it overflows, and a value of 0..65536 is rounded to nearest,
// ties to even, by adding and taking away 1.5 * 2^23.
inline int32_t StopPosition(float t) {
  const float v = t * 65536.0f;
  const float low = v > 0.0f ? v : 0.0f;  // NaN too
  const float clamped = low < 65536.0f ? low : 65536.0f;
  // Example: t = 0.5 gives 32768, while t = 1.7 gives 111411.2, clamped to 65536 (the last stop).
  return static_cast<int32_t>((clamped + 12582912.0f) - 12582912.0f);
}

// ShapeValue, RepeatValue and MapMirror of the linear and circular shapes without branches, for
// a line and a count that let them go without (a linear line of some length, a circular scale
// without a zero, a count held exactly as a single): the same single-precision operations, each
// value worked out and then chosen, so that a row's loop runs several pixels at once.
template <int Shape, int Repeat, bool Mirror>
inline float PlainValue(const Geom& g, float vx, float vy, float count) {
  float t;
  if constexpr (Shape == kGradLinear) {
    t = (g.direction.x * vx + g.direction.y * vy) / g.lengthSq;
  } else {
    const float a = vx / g.scale.x;
    const float b = vy / g.scale.y;
    t = std::sqrt(a * a + b * b);
  }
  const float frac = t - std::trunc(t);
  if constexpr (Repeat == kRepeatCount) {
    // Bitwise & evaluates both comparisons without a branch. The count is exact as a single
    // because HasPlainValues refused counts above 2^24.
    t = (t > 0.0f) & (t < count) ? frac : t;
  } else {
    const float back = 1.0f - (-t - std::trunc(-t));
    t = t >= 0.0f ? frac : back;
  }
  if constexpr (Mirror) {
    const float up = 2.0f * t;
    const float down = 2.0f * (1.0f - t);
    const float mirrored = t <= 0.5f ? up : down;
    // Outside (0, 1) the result is 0, as MapMirror gives.
    t = (t > 0.0f) & (t < 1.0f) ? mirrored : 0.0f;
  }
  return t;
}

template <int Shape, int Repeat>
bool HasPlainValues(const Geom& g) {
  // The radial shape needs AngleOf's branch on x, so it always takes the general loop.
  if constexpr (Shape == kGradRadial) return false;
  if constexpr (Repeat == kRepeatCount)
    if (g.repeatCount > (1 << 24)) return false;
  // A zero length or a zero scale needs ShapeValue's early return of 0.
  if constexpr (Shape == kGradLinear) return g.lengthSq != 0.0f;
  return g.scale.x != 0.0f && g.scale.y != 0.0f;
}

// The stop positions of count pixels of a row from column x (x + i as a single, minus the start,
// as ColorAt takes it).
template <int Shape, int Repeat, bool Mirror>
inline void PositionsLoop(const Geom& g, int32_t* positions, int32_t x, float vy, int32_t count) {
  if constexpr (Shape != kGradRadial) {
    if (HasPlainValues<Shape, Repeat>(g)) {
      const float repeats = static_cast<float>(g.repeatCount);
      for (int32_t i = 0; i < count; ++i) {
        // The column as a single minus the start, as ColorAt computes vx, so rows and single
        // pixels agree.
        const float vx = static_cast<float>(x + i) - g.start.x;
        positions[i] = StopPosition(PlainValue<Shape, Repeat, Mirror>(g, vx, vy, repeats));
      }
      return;
    }
  }
  for (int32_t i = 0; i < count; ++i) {
    const float vx = static_cast<float>(x + i) - g.start.x;
    float t = ShapeValue<Shape>(g, vx, vy);
    t = RepeatValue<Repeat>(g, t);
    if constexpr (Mirror) t = MapMirror(t);
    positions[i] = StopPosition(t);
  }
}

#if TF_GRADIENT_AVX2
// The same loop built for AVX2 as well (the same single-precision operations, no fused
// multiply-adds), chosen once per row by GradientRowsBody.
template <int Shape, int Repeat, bool Mirror>
__attribute__((target("avx2"), flatten)) void PositionsAvx2(const Geom& g, int32_t* positions, int32_t x, float vy,
                                                            int32_t count) {
  PositionsLoop<Shape, Repeat, Mirror>(g, positions, x, vy, count);
}
#endif

bool gForceBaselineGradientRows = false;
// The build of the positions loop that ran the thread's last piece of a row (tests ask it).
thread_local std::optional<GradientRowBody> tGradientBodyRan;

template <int Shape, int Repeat, bool Mirror>
void RowFuncT(const Geom& g, CGradation::PositionColors& colours, uint32_t* row, int32_t x, int32_t y,
              int32_t width) {
  const float vy = static_cast<float>(y) - g.start.y;
#if TF_GRADIENT_AVX2
  // The build is chosen once per row, so a change of setting applies from the next row.
  const bool avx2 = GradientRowsBody() == GradientRowBody::kAvx2;
#endif
  // Pieces of a row: the positions first (a loop of single-precision arithmetic), then the colours.
  constexpr int32_t kPiece = 256;
  // A fixed piece on the stack: a row of 600 pixels runs as pieces of 256, 256 and 88.
  int32_t positions[kPiece];
  for (int32_t done = 0; done < width;) {
    const int32_t count = std::min(kPiece, width - done);
#if TF_GRADIENT_AVX2
    if (avx2) {
      PositionsAvx2<Shape, Repeat, Mirror>(g, positions, x + done, vy, count);
      tGradientBodyRan = GradientRowBody::kAvx2;
    } else
#endif
    {
      PositionsLoop<Shape, Repeat, Mirror>(g, positions, x + done, vy, count);
      tGradientBodyRan = GradientRowBody::kBaseline;
    }
    // Each position goes through the shared table, so while the table holds, each position's
    // colour is worked out at most once.
    for (int32_t i = 0; i < count; ++i) row[done + i] = colours.PixelAt(positions[i]);
    done += count;
  }
}

}  // namespace

GradientRowBody GradientRowsBody() {
#if TF_GRADIENT_AVX2
  // Without the second build the rows are always baseline.
  if (ProcessorHasAvx2() && !gForceBaselineGradientRows) return GradientRowBody::kAvx2;
#endif
  return GradientRowBody::kBaseline;
}

void ForceBaselineGradientRows(bool force) { gForceBaselineGradientRows = force; }

std::optional<GradientRowBody> LastGradientRowBodyRan() { return tGradientBodyRan; }

void ClearGradientRowBodyRan() { tGradientBodyRan.reset(); }

// ---------------------------------------------------------------------------------------------
// Colours by stop position

void CGradation::PositionColors::Serve(const CColorSlotGroup& stops) {
  const std::vector<SColorSlot>& slots = stops.Slots();
  stops_ = &stops;
  // The table is kept only when the stop count, the last stop and every slot byte of the whole
  // capacity match. stops_ is updated either way.
  if (!colours_.empty() && stopCount_ == stops.StopCount() && last_ == stops.LastStop() &&
      slots_.size() == slots.size() &&
      (slots.empty() || std::memcmp(slots_.data(), slots.data(), slots.size() * sizeof(SColorSlot)) == 0))
    return;
  colours_.clear();
  try {
    slots_ = slots;
    stopCount_ = stops.StopCount();
    last_ = stops.LastStop();
    // One entry per position 0..65536, and known_ marks the entries already filled.
    known_.assign(kFixOne + 1, 0);
    colours_.resize(kFixOne + 1);
  } catch (const std::bad_alloc&) {
    colours_.clear();  // the colours are worked out one by one
  }
}

uint32_t CGradation::PositionColors::Work(int32_t f) const { return ColorToPixel(stops_->ColorAt(f)); }

CGradation::CGradation(const CColorSlotGroup* stops) : stops_(stops) {
  // SetLine runs while options_ is still zero (linear), so the scale pair gets equal axes.
  SetLine(TPoint{0, 0}, TPoint{100 * kFixOne, 0});
  SetOptions(kGradLinear, 0, 0, 1);
}

CGradation::CGradation(const TPoint& start, const TPoint& end, const CColorSlotGroup* stops) : stops_(stops) {
  SetLine(start, end);
  SetOptions(kGradLinear, 0, 0, 1);
}

bool CGradation::SetOptions(int32_t shape, int32_t mirror, int32_t endless, int32_t repeatCount) {
  // Any out-of-range argument returns before anything is written.
  if (shape < 0 || shape > 2 || mirror < 0 || mirror > 1 || endless < 0 || endless > 1 || repeatCount <= 0)
    return false;
  options_.shape = static_cast<uint8_t>(shape);
  options_.mirror = static_cast<uint8_t>(mirror);
  options_.endless = static_cast<uint8_t>(endless);
  options_.repeatCount = repeatCount;
  // The count stays an integer and its reciprocal is rounded once: above 2^24 a count held as
  // a single would round.
  g_.repeatCount = repeatCount;
  g_.reciprocal = static_cast<float>(1.0 / static_cast<double>(repeatCount));

  // Routines by [shape][endless][mirror]; the radial shape always repeats around the start.
  struct Routines {
    ColorFunc color;
    RowFunc row;
  };
#define TF_ROUTINES(S, R, M) \
  Routines { &ColorFuncT<S, R, M>, &RowFuncT<S, R, M> }
  static constexpr Routines kRoutines[3][2][2] = {
      {{TF_ROUTINES(kGradLinear, kRepeatCount, false), TF_ROUTINES(kGradLinear, kRepeatCount, true)},
       {TF_ROUTINES(kGradLinear, kRepeatEndless, false), TF_ROUTINES(kGradLinear, kRepeatEndless, true)}},
      {{TF_ROUTINES(kGradRadial, kRepeatRadial, false), TF_ROUTINES(kGradRadial, kRepeatRadial, true)},
       {TF_ROUTINES(kGradRadial, kRepeatRadial, false), TF_ROUTINES(kGradRadial, kRepeatRadial, true)}},
      {{TF_ROUTINES(kGradCircular, kRepeatCount, false), TF_ROUTINES(kGradCircular, kRepeatCount, true)},
       {TF_ROUTINES(kGradCircular, kRepeatEndless, false), TF_ROUTINES(kGradCircular, kRepeatEndless, true)}}};
#undef TF_ROUTINES
  // Example: shape 2, endless 0 and mirror 1 give the circular shape with counted repeats and
  // mirroring. Both endless entries of the radial shape are the same.
  const Routines& chosen = kRoutines[shape][endless][mirror];
  colorFunc_ = chosen.color;
  rowFunc_ = chosen.row;
  return true;
}

void CGradation::SetLine(const TPoint& start, const TPoint& end) {
  start16_ = start;
  end16_ = end;
  g_.start = SPointF{FixToSingle(start.x), FixToSingle(start.y)};
  g_.end = SPointF{FixToSingle(end.x), FixToSingle(end.y)};
  // The difference is taken in 16.16 (64 bits, so far-apart points cannot wrap), then as singles.
  const int64_t dx16 = int64_t{end.x} - start.x;
  const int64_t dy16 = int64_t{end.y} - start.y;
  // The 64-bit differences are truncated to 32 bits here, while the singles below use the full
  // 64-bit values.
  direction16_ = TPoint{static_cast<int32_t>(static_cast<uint32_t>(dx16)),
                        static_cast<int32_t>(static_cast<uint32_t>(dy16))};
  const float dx = static_cast<float>(dx16) * (1.0f / 65536.0f);
  const float dy = static_cast<float>(dy16) * (1.0f / 65536.0f);
  g_.direction = SPointF{dx, dy};
  // Equal points give length 0, which the linear shape treats as the first stop everywhere.
  g_.lengthSq = dx * dx + dy * dy;
  g_.referenceAngle = AngleOf(dx, dy);
  // The axes are kept apart only when the shape is circular at the time of this call. Example: dx
  // 40 and dy 20 give the scale (40, 20), and dx 50 with dy 0 gives (50, 50). For any other shape
  // both axes take the larger magnitude.
  if (options_.shape == kGradCircular) {
    g_.scale.x = dx != 0.0f ? dx : dy;
    g_.scale.y = dy != 0.0f ? dy : dx;
  } else {
    const float m = std::max(std::fabs(dx), std::fabs(dy));
    g_.scale = SPointF{m, m};
  }
}

void CGradation::GetLine(TPoint& start, TPoint& end) const {
  start = start16_;
  end = end16_;
}

uint32_t CGradation::ColorAt(int32_t x, int32_t y) const {
  if (stops_ == nullptr || colorFunc_ == nullptr) return 0;
  // The result is in stop order with alpha, not in ColorToPixel's order.
  return colorFunc_(g_, *stops_, static_cast<float>(x) - g_.start.x, static_cast<float>(y) - g_.start.y);
}

CGradation::PositionColors& CGradation::ColorsOfStops() const {
  // The table is mutable, and each call serves it again, so changes to the stops between calls are
  // picked up.
  positionColors_.Serve(*stops_);
  return positionColors_;
}

bool CGradation::FillRect(TMTC& image, SRectWH& rect) const {
  if (stops_ == nullptr || rowFunc_ == nullptr) return false;
  // ClipRect may change rect, and the caller sees the change.
  if (!image.ClipRect(rect)) return false;
  PositionColors& colours = ColorsOfStops();
  for (int32_t y = rect.top; y < rect.top + rect.height; ++y)
    rowFunc_(g_, colours, image.Pixel(rect.left, y), rect.left, y, rect.width);
  return true;
}

bool CGradation::PixelRow(int32_t x, int32_t y, int32_t count, uint32_t* out) const {
  if (stops_ == nullptr || rowFunc_ == nullptr) return false;
  // A count of 0 or less writes nothing but still returns true.
  if (count > 0) rowFunc_(g_, ColorsOfStops(), out, x, y, count);
  return true;
}

bool DrawGradientSample(TMTC& image, const CGradObj& gradient, const SGradOption& option) {
  if (!image.IsValid() || gradient.Stops() == nullptr || option.repeatCount <= 0) return false;
  const int32_t w = image.Width();
  const int32_t h = image.Height();
  // The line is kept in 16.16.
  if (w > 32768 || h > 32768) return false;
  const int32_t n = option.endless ? 10 : std::min(option.repeatCount, 10);
  const Fixed cx = ((w - 1) << 16) / 2;
  const Fixed cy = ((h - 1) << 16) / 2;
  TPoint start{0, 0};
  TPoint end{0, 0};
  switch (option.shape) {
    case kGradLinear:
      // FixDiv((w - 1) << 16, n << 16), taken without the shifts so wide images cannot wrap.
      end = TPoint{FixDiv(w - 1, n), 0};
      break;
    case kGradRadial:
      start = TPoint{cx, cy};
      // The line runs from the centre to the middle of the right edge, so angle 0 points right.
      end = TPoint{(w - 1) << 16, cy};
      break;
    case kGradCircular:
      start = TPoint{cx, cy};
      // The radius is max(cx, cy) / n. Example: w = 201, h = 101 and n = 2 give cx = 100 and a
      // radius of 50 pixels.
      end = TPoint{cx + FixDiv(std::max(cx, cy), n << 16), cy};
      break;
    default: return false;
  }
  // The line is set while the renderer is still linear, so the circular sample gets equal axes, a
  // circle.
  CGradation renderer(start, end, gradient.Stops());
  if (!renderer.SetOptions(option.shape, option.mirror, option.endless, option.repeatCount)) return false;
  SRectWH rect{0, 0, w, h};
  return renderer.FillRect(image, rect);
}

}  // namespace tf
