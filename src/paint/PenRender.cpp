// The dab renderer: settings, sizes, dab set-up and the plain paint and coverage dabs.
#include "paint/PenRender.h"

#include <cmath>
#include <cstring>

#include "paint/NibPreset.h"
#include "paint/PenRenderWalk.h"
#include "paint/PixelWriters.h"
#include "paint/Stroke.h"
#include "platform/Debug.h"
#include "raster/FlatImage.h"
#include "raster/LazyFill.h"
#include "raster/SafeConvert.h"

namespace tf {

// The shape reads its falloff from the grade map this renderer owns; nib shape 10, a cleared nib
// flag and antialiasing, falloff and lookup on are the defaults.
CPenRender::CPenRender(TStroke* stroke)
    : stroke_(stroke),
      gradeMap_(std::make_unique<CGradeMapObj>(kFalloffEntries)),
      shape_(std::make_unique<CPenShape>(gradeMap_.get())) {
  nibShape_.Init(10);
  NibFlagWord::Clear(nibFlag_);
  shape_->SetAntialias(true);
  shape_->SetUseFalloff(true);
  shape_->SetUseLookup(true);
}

CPenRender::~CPenRender() = default;

// Neither pointer is deleted here; each setter returns the previous one so a caller can put it
// back.
TStroke* CPenRender::SetStroke(TStroke* stroke) {
  TStroke* old = stroke_;
  stroke_ = stroke;
  return old;
}

PaintDocument* CPenRender::SetPaper(PaintDocument* paper) {
  PaintDocument* old = paper_;
  paper_ = paper;
  return old;
}

// The failure flag stays set until TakeFailure reads it, and StartDab and the coverage passes stop
// on it; returning false lets callers write return Fail(...).
bool CPenRender::Fail(const char* what) {
  failed_ = true;
  DebugOutF("%s (%s): %s\n", kPenAssertionText, kPenAssertionSource, what);
  return false;
}

bool CPenRender::TakeFailure() {
  const bool was = failed_;
  failed_ = false;
  return was;
}

// ---------------------------------------------------------------------------------------------
// Settings

void CPenRender::GetPenParams(SPenParam& record) const { record = params_; }
void CPenRender::GetGradeMap(SGradeMap& record) const { record = gradeMap_->Profile(); }
void CPenRender::GetColor(uint32_t pair[2]) const {
  pair[0] = colours_[0];
  pair[1] = colours_[1];
}
void CPenRender::GetNibShape(SNibShape& record) const { record = nibShape_; }
void CPenRender::GetNibFlag(uint32_t& word) const { word = nibFlag_; }

// True only when the record differs; an equal one is left untouched.
bool CPenRender::SetNibShape(const SNibShape& record) {
  if (nibShape_.Equal(record)) return false;
  nibShape_ = record;
  return true;
}

bool CPenRender::SetNibFlag(uint32_t word) {
  if (NibFlagWord::Equal(nibFlag_, word)) return false;
  nibFlag_ = word;
  return true;
}

// The shape is refreshed only when the grade map takes the profile.
bool CPenRender::SetGradeMap(const SGradeMap& profile) {
  if (!gradeMap_->SetProfile(profile)) return false;
  shape_->Update();
  return true;
}

// A bitmap preset switches the renderer to its image nib, kept by pointer; anything else turns
// image mode off. Shape, flag and profile are copied only from a non-null preset and only as
// asked.
void CPenRender::SetPenShape(CPenShapeObj* preset, bool copyShape, bool copyFlag, bool copyProfile) {
  if (preset != nullptr && preset->IsBitmapNib()) {
    imageNib_ = preset;
    imageNibFlag_ = 1;
    shape_->SetImageNib(preset, true);
  } else {
    imageNib_ = nullptr;
    imageNibFlag_ = 0;
    imageNibScale_ = 0;
  }
  if (preset == nullptr) return;
  if (copyShape) SetNibShape(preset->Shape());
  if (copyFlag) SetNibFlag(preset->Flag());
  if (copyProfile) SetGradeMap(preset->Profile());
}

namespace {

// A byte field: 255 or a negative argument leaves it; true when it changed.
bool SetByteField(uint8_t& field, int32_t value) {
  if (value < 0 || value == 255) return false;
  const uint8_t stored = static_cast<uint8_t>(value);
  if (field == stored) return false;
  field = stored;
  return true;
}

}  // namespace

bool CPenRender::SetPenHeader(int32_t type, int32_t option2, int32_t channel, int32_t option1) {
  bool changed = SetByteField(params_.type, type);
  changed |= SetByteField(params_.option2, option2);
  // Checked here because the 0/1 mapping would otherwise turn a skip value of 255 into 1; any
  // other nonzero channel is stored as 1.
  if (channel >= 0 && channel != 255) changed |= SetByteField(params_.channel, channel != 0 ? 1 : 0);
  changed |= SetByteField(params_.option1, option1);
  return changed;
}

// Mask bits 0, 1 and 2 pick the 4-byte slots at offsets 4, 8 and 12 of the record: mask 5 copies
// bytes 4..7 and 12..15 and leaves 8..11.
bool CPenRender::SetPenValues(const SPenParam& record, uint32_t mask) {
  auto* own = reinterpret_cast<uint8_t*>(&params_);
  const auto* given = reinterpret_cast<const uint8_t*>(&record);
  bool changed = false;
  for (int32_t slot = 0; slot < 3; ++slot) {
    if ((mask & (1u << slot)) == 0) continue;
    const size_t offset = 4 + 4 * static_cast<size_t>(slot);
    if (std::memcmp(own + offset, given + offset, 4) != 0) {
      std::memcpy(own + offset, given + offset, 4);
      changed = true;
    }
  }
  return changed;
}

bool CPenRender::SetPenParams(const SPenParam& record, uint32_t mask) {
  // Both parts are computed before combining, so the values are set even when the header changed.
  const bool header = SetPenHeader(record.type, record.option2, record.channel, record.option1);
  const bool values = SetPenValues(record, mask);
  return header || values;
}

// Foreground and background colours come from the stroke; without one the call fails and sets the
// failure flag.
bool CPenRender::LoadColors() {
  if (stroke_ == nullptr) return Fail("LoadColors without a stroke");
  colours_[0] = stroke_->GetColor();
  colours_[1] = stroke_->GetBackColor();
  return true;
}

// ---------------------------------------------------------------------------------------------
// Sizes

float CPenRender::GetNibSize() const {
  // With an image nib the size is the scale percent captured at StartDab.
  if (imageNibFlag_ != 0) return static_cast<float>(imageNibScale_);
  return nibShape_.GetSize();
}

float CPenRender::GetMinSize(float size) const {
  if (imageNibFlag_ != 0 && imageNib_ != nullptr) {
    const int64_t low = imageNib_->GetScaleMin();
    // Interpolates between the nib's smallest scale and its current one: low 20, scale 100 and a
    // minimum of 50 percent give 20 + 50 * 80 / 100 = 60.
    const int64_t value = low + int64_t{nibShape_.GetMinPercent()} * (int64_t{imageNibScale_} - low) / 100;
    return static_cast<float>(value);
  }
  return nibShape_.GetMinRatio() * size;
}

float CPenRender::GetSpacingPixels(float spacing, float size) const {
  if (imageNibFlag_ != 0 && imageNib_ != nullptr) {
    // The nib's long side at the current scale percent, times spacing: 64 pixels at 50 percent
    // with spacing 0.25 give 8.
    return static_cast<float>(imageNib_->GetLongSide()) * static_cast<float>(imageNibScale_) * 0.01f * spacing;
  }
  return spacing * size;
}

void CPenRender::GetDabExtent(float size, int32_t& hx, int32_t& hy) const {
  if (imageNibFlag_ != 0 && imageNib_ != nullptr && imageNib_->Image() != nullptr) {
    const TChannel& image = *imageNib_->Image();
    // Half the nib image's side at size percent (0.005 is half of 0.01): width 64 at size 50 gives
    // 16; a plain nib uses the size as radius both ways.
    hx = CeilSaturated(static_cast<float>(image.Width()) * size * 0.005f);
    hy = CeilSaturated(static_cast<float>(image.Height()) * size * 0.005f);
    return;
  }
  hx = hy = CeilSaturated(size);
}

// ---------------------------------------------------------------------------------------------
// Dab set-up

bool CPenRender::SetupDab(int32_t width, int32_t height, const SDabPoint& dab, uint32_t value, float rx,
                          float ry) {
  // Written as a negated test so a NaN opacity also draws nothing.
  if (!(dab.opacity > 0.0f)) return false;
  // A position or radius that is not a number draws nothing.
  if (!std::isfinite(dab.x) || !std::isfinite(dab.y) || std::isnan(rx) || std::isnan(ry)) return false;
  rx = std::max(0.1f, rx);
  ry = std::max(0.1f, ry);
  dabX_ = dab.x;
  dabY_ = dab.y;
  // Centre, radii and opacity are kept in the 16.16 fixed point the shifts below read.
  centreX_ = SingleToFix(dab.x);
  centreY_ = SingleToFix(dab.y);
  radiusX_ = SingleToFix(rx);
  radiusY_ = SingleToFix(ry);
  opacity_ = SingleToFix(dab.opacity);
  value_ = value;
  // Centre 10.5 with radius 2 gives left 8 and right 13, since right rounds up: columns 8 to 12.
  const int64_t left = (int64_t{centreX_} - radiusX_) >> 16;
  const int64_t top = (int64_t{centreY_} - radiusY_) >> 16;
  const int64_t right = (int64_t{centreX_} + radiusX_ + 0xFFFF) >> 16;
  const int64_t bottom = (int64_t{centreY_} + radiusY_ + 0xFFFF) >> 16;
  // Clipped to the given width and height; the max calls make a dab wholly off the canvas an empty
  // box rather than an inverted one.
  const int64_t clippedLeft = std::max<int64_t>(left, 0), clippedTop = std::max<int64_t>(top, 0);
  const int64_t clippedRight = std::min<int64_t>(right, width), clippedBottom = std::min<int64_t>(bottom, height);
  bounds_ = {static_cast<int32_t>(clippedLeft), static_cast<int32_t>(clippedTop),
             static_cast<int32_t>(std::max(clippedRight, clippedLeft)),
             static_cast<int32_t>(std::max(clippedBottom, clippedTop))};
  // How far the clipped box starts inside the unclipped one: a left edge at -3 gives 3.
  clipX_ = static_cast<int32_t>(clippedLeft - left);
  clipY_ = static_cast<int32_t>(clippedTop - top);
  return clippedRight > clippedLeft && clippedBottom > clippedTop;
}

bool CPenRender::PrepareNib() {
  const int32_t aspect = nibShape_.GetAspectPercent();
  const int32_t angle = nibShape_.GetAngleInt();
  // A nonzero option2 places the nib exactly at the sub-pixel centre, with minorAxis_; otherwise
  // the footprint is sampled over the window of the dab's bounds.
  const bool exact = params_.option2 != 0;
  // The walk reads the footprint at the pixels of the dab's bounds only.
  const SSampleWindow window{centreX_, centreY_, bounds_};
  bool ok;
  // An aspect of 100 percent is a circle; otherwise an ellipse at that aspect and the negated
  // angle.
  if (aspect == 100) {
    ok = exact ? shape_->SetExactCircle(centreX_, centreY_, minorAxis_, radiusX_)
               : shape_->SetCircle(radiusX_, &window);
  } else {
    ok = exact ? shape_->SetExactEllipse(centreX_, centreY_, minorAxis_, -angle, aspect, radiusX_)
               : shape_->SetEllipse(radiusX_, aspect, -angle, &window);
  }
  return ok ? true : Fail("the nib could not be prepared");
}

bool CPenRender::PrepareDab(float size) {
  if (imageNibFlag_ == 0 || imageNib_ == nullptr) return PrepareNib();
  // The size rounded half up to a whole scale, 49.6 giving 50; a scale outside the nib's range
  // keeps the previous one.
  const double scale = std::trunc(static_cast<double>(size) + 0.5);
  if (scale >= imageNib_->GetScaleMin() && scale <= imageNib_->GetScaleMax()) {
    imageNib_->SetScale(static_cast<int32_t>(scale));
  }
  return shape_->SetImageNib(imageNib_, false) ? true : Fail("the image nib could not be prepared");
}

bool CPenRender::SetupAndPrepare(int32_t width, int32_t height, const SDabPoint& dab, uint32_t value,
                                 float size) {
  // An image nib is prepared first, because the dab's radii are the shape's half sizes at the new
  // scale; a plain nib needs its bounds first, as PrepareNib samples over bounds_.
  if (imageNibFlag_ != 0 && imageNib_ != nullptr) {
    if (!PrepareDab(size)) return false;
    return SetupDab(width, height, dab, value, FixToSingle(shape_->HalfWidth()),
                    FixToSingle(shape_->HalfHeight()));
  }
  if (!SetupDab(width, height, dab, value, size, size)) return false;
  shape_->SetExactLimit(width, height);
  return PrepareDab(size);
}

// ---------------------------------------------------------------------------------------------
// Drawing

bool CPenRender::StartDab(TMTC& image, float x, float y, float /*pressure*/) {
  // The image nib's scale at the stroke's start, which EndStroke hands back to SetScale.
  imageNibScale_ = (imageNibFlag_ != 0 && imageNib_ != nullptr) ? imageNib_->GetScalePercent() : 0;
  switch (params_.type) {
    case kRenderWatercolour: WatercolourStart(image, x, y); break;
    case kRenderBlur: BlurStart(); break;
    case kRenderSpread:
    case kRenderFingertip: SmudgeStart(image, x, y); break;
    case kRenderBurnDodge: BurnDodgeStart(); break;
    default: break;
  }
  // False also for an earlier failure that was never taken.
  return !failed_;
}

bool CPenRender::DabToImage(TMTC& image, const SDabPoint& dab, uint32_t colour, float size) {
  if (!image.IsValid()) return false;
  // A dab paints and reads the layer's pixels only: past the layer's store the working copy holds
  // what other layers left there, which never reaches the layer.
  const SSize within = stroke_ != nullptr ? stroke_->ReadableSize(image) : image.Size();
  if (!SetupAndPrepare(within.width, within.height, dab, colour, size)) return false;
  return RunImageDab(image);
}

bool CPenRender::RunImageDab(TMTC& image) {
  // Every dab reads the pixels it writes: their pages become the image's own first.
  OwnRowsForWriting(image, SRectWH{bounds_.left, bounds_.top, bounds_.right - bounds_.left,
                                   bounds_.bottom - bounds_.top});
  switch (params_.type) {
    case kRenderPaint: return PaintDabImage(image);
    case kRenderWatercolour: return WatercolourDab(image);
    case kRenderBlur: return BlurDab(image);
    case kRenderEraser: return EraserDab(image);
    case kRenderSpread: return SpreadDab(image);
    case kRenderFingertip: return FingertipDab(image);
    case kRenderBurnDodge: return BurnDodgeDab(image);
    // Unknown render types are logged and draw nothing.
    default: DebugOutF("CPenRender::DabToImage: unknown render type %d, no dab\n", params_.type); return false;
  }
}

bool CPenRender::PaintDabImage(TMTC& image) {
  const SDibView& view = image.View();
  const uint32_t colour = value_;
  // The plain first stage with a writer that leaves a pixel alone at value 0: the dense walk.
  if (GetImageStage1() == &ImageValuePlain && opacity_ <= 0x10000) {
    const PixelOp op = GetColourWriter();
    if (op == &PixelPaintOver) {
      WalkRowsDense<uint32_t>(view, [colour](uint32_t* p, int32_t v) { PixelPaintOver(p, colour, v); });
      return true;
    }
    if (op == &BlendColor) {
      WalkRowsDense<uint32_t>(view, [colour](uint32_t* p, int32_t v) { BlendColor(p, colour, v); });
      return true;
    }
  }
  // The general writer gets x and y with each value, for first stages that sample mask or tone at
  // the pixel.
  WithImageWriter([&](auto write) {
    WalkDab([&](int32_t x, int32_t y, int32_t value) { write(PixelAddr32(view, x, y), x, y, value, colour); });
  });
  return true;
}

bool CPenRender::PaintDabChannel(TChannel& channel) {
  const SDibView& view = channel.View();
  // For coverage dabs value_ carries the channel value, not a colour.
  const auto extra = static_cast<int32_t>(value_);
  // Dense only with the plain stage, the max writer and an opacity of at most 1.0.
  if (GetChannelStage1() == &ChannelValuePlain && GetChannelStage2() == &ChannelWriteMax && opacity_ <= 0x10000) {
    WalkRowsDense<uint8_t>(view, [extra](uint8_t* p, int32_t v) { ChannelWriteMax(p, extra, v); });
    return true;
  }
  WithChannelWriter([&](auto write) {
    WalkDab([&](int32_t x, int32_t y, int32_t value) { write(PixelAddr8(view, x, y), x, y, value, extra); });
  });
  return true;
}

bool CPenRender::DabToChannelOnce(TChannel& channel, const SDabPoint& dab, int32_t value, float size) {
  if (!SetupAndPrepare(channel.Width(), channel.Height(), dab, static_cast<uint32_t>(value), size)) return false;
  return PaintDabChannel(channel);
}

bool CPenRender::DabToChannel(TChannel& channel, const SDabPoint& dab, int32_t value, float size) {
  if (!channel.IsValid()) return false;
  return DabToChannelPasses(channel, dab, value, size);
}

bool CPenRender::DabToChannelPasses(TChannel& channel, const SDabPoint& dab, int32_t value, float size) {
  // Coverage dabs always place the nib at its sub-pixel position.
  const uint8_t option2 = params_.option2;
  params_.option2 = 1;
  bool drawn;
  // Sizes from 0.5 up to but not including 3 get two passes, first with minorAxis_ set and then
  // without, and either one drawing counts; size 2 takes two passes, size 3 one.
  if (size >= 0.5f && size < 3.0f) {
    minorAxis_ = true;
    drawn = DabToChannelOnce(channel, dab, value, size);
    minorAxis_ = false;
    // The second pass is skipped once the first has failed.
    if (!failed_) drawn |= DabToChannelOnce(channel, dab, value, size);
  } else {
    drawn = DabToChannelOnce(channel, dab, value, size);
  }
  params_.option2 = option2;
  return drawn && !failed_;
}

void CPenRender::EndStroke() {
  // Puts back the scale PrepareDab changed dab by dab.
  if (imageNibFlag_ != 0 && imageNib_ != nullptr) imageNib_->SetScale(imageNibScale_);
}

}  // namespace tf
