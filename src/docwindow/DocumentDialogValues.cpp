/*
 * Holds the dialog logic that does not depend on the window system. The image-size and resolution
 * cores keep each side as its current pixel count plus an edited size in some unit. Their
 * ParamChange keeps the unit fields and the pixel fields in step. A busy_ flag makes the SetValue
 * calls that ParamChange itself makes return at once instead of re-entering it. The JPEG core ties
 * the quality value to four profile presets or a custom choice, and the new-layer core follows the
 * blend mode's neutral fill colour. The preview functions draw a stored picture scaled into a
 * square box, framed, with the canvas outlined.
 */
#include "docwindow/DocumentDialogValues.h"

#include <algorithm>
#include <cmath>

#include "program/AppProfile.h"
#include "document/BlendMode.h"
#include "filters/Convolve.h"
#include "platform/ResourceText.h"
#include "controls/Appearance.h"
#include "raster/BlockVCH.h"
#include "raster/BlockVMTC.h"
#include "raster/FlatImage.h"

namespace tf {

namespace {

// Pixel limits for one side of the result; the pixel fields' ranges and the percent limits in
// SideLimits are derived from these two values.
constexpr float kMinSide = 8;
constexpr float kMaxSide = 10000;

SNumMngrProps SizeProps(float value, float min, float max) {
  SNumMngrProps p;
  p.value = value;
  p.valueMin = min;
  p.valueMax = max;
  p.wrapMin = min;
  p.wrapMax = max;
  return p;
}

// Sets range and value without the change reaching back (the caller is busy).
void Put(TNumMngr& model, float value) { model.SetValue(value); }
// Bounds may arrive in either order. The model's current value is passed back as the value, so
// only the range changes.
void Range(TNumMngr& model, float min, float max) {
  if (min > max) std::swap(min, max);
  model.SetRange(nullptr, model.Value(), min, max);
}

// Unit limits of a side: percent takes the pixel limits as percentages of the side.
SUnitLimits SideLimits(uint8_t unit, float r, int32_t current) {
  // Percent limits come from the pixel limits. E.g. with current 400 px the range is 8/400*100 =
  // 2% to 10000/400*100 = 2500%. A current of 0 counts as 1 so nothing divides by zero.
  if (unit == luPercent) {
    const long double c = std::max(current, 1);
    return {static_cast<float>(kMinSide / c * 100), static_cast<float>(kMaxSide / c * 100)};
  }
  return GetSizeLimits(unit, r);
}

}  // namespace

// List indices 0 to 3 map through kUnitListUnits; any other index, including -1, gives percent.
uint8_t UnitOfListIndex(int32_t index) { return index >= 0 && index < 4 ? kUnitListUnits[index] : static_cast<uint8_t>(luPercent); }

// Adds one half and truncates toward zero: 2.5 gives 3 and 2.4 gives 2, but -2.7 gives -2.
int32_t TruncHalfUp(long double v) { return static_cast<int32_t>(std::trunc(v + 0.5L)); }
// Opacity 128 gives 12800/255 = 50.196%. PercentToOpacity turns that back into trunc(128.0 + 0.5)
// = 128, so the pair round-trips.
float OpacityToPercent(int32_t opacity) { return static_cast<float>(opacity * 100.0L / 255); }
int32_t PercentToOpacity(float percent) { return TruncHalfUp(static_cast<long double>(percent) * 2.55L); }

float SidePixels(const SSizeSide& side, float resolution) {
  return ConvertUnit(side.unit, luPixel, side.size, resolution);
}

// Percent is measured against the side's current pixel count: a size of 200 px on a current 400 px
// side shows as 50%.
float SideInUnit(const SSizeSide& side, uint8_t unit, float resolution) {
  if (unit == luPercent) return static_cast<float>(SidePixels(side, resolution) * 100.0L / std::max(side.current, 1));
  return ConvertUnit(side.unit, unit, side.size, resolution);
}

// ---- Image size -----------------------------------------------------------------------------

CImageSizeCore::CImageSizeCore() {
  // The unit fields accept 0 to 1e6 because their real limits depend on unit and resolution and
  // are set on every ParamChange. The pixel fields start within the pixel limits.
  NumWidth.Load(SizeProps(100, 0, 1.0e6f));
  NumHeight.Load(SizeProps(100, 0, 1.0e6f));
  NumPixelW.Load(SizeProps(8, kMinSide, kMaxSide));
  NumPixelH.Load(SizeProps(8, kMinSide, kMaxSide));
}

// Only the four numeric models are hooked here. The unit-combo and relation senders reach
// ParamChange only through other calls.
void CImageSizeCore::Wire() {
  NumWidth.OnChange = [this](TNumMngr*) { ParamChange(sNumWidth); };
  NumHeight.OnChange = [this](TNumMngr*) { ParamChange(sNumHeight); };
  NumPixelW.OnChange = [this](TNumMngr*) { ParamChange(sNumPixelW); };
  NumPixelH.OnChange = [this](TNumMngr*) { ParamChange(sNumPixelH); };
}

// Both sides start in pixels at their current size. The unit fields are not set here; they are
// refreshed by a later ParamChange.
void CImageSizeCore::Seed(int32_t width, int32_t height, int32_t resolution) {
  w_ = {width, static_cast<float>(width), luPixel};
  h_ = {height, static_cast<float>(height), luPixel};
  resolution_ = static_cast<float>(resolution);
  NumPixelW.SetValue(static_cast<float>(width));
  NumPixelH.SetValue(static_cast<float>(height));
}


void CImageSizeCore::ParamChange(Sender sender) {
  if (busy_) return;
  busy_ = true;
  const uint8_t u = UnitOfListIndex(unitIndexW), v = UnitOfListIndex(unitIndexH);
  const float r = resolution_;
  float pw = 0, ph = 0, qw = 0, qh = 0;
  if (relation) {
    pw = static_cast<float>(w_.current);
    ph = static_cast<float>(h_.current);
    qw = u == luPercent ? 100 : ConvertUnit(luPixel, u, pw, r);
    qh = v == luPercent ? 100 : ConvertUnit(luPixel, v, ph, r);
  }
  Range(NumPixelW, kMinSide - pw, kMaxSide - pw);
  Range(NumPixelH, kMinSide - ph, kMaxSide - ph);
  // The unit limits are recomputed on every call because they depend on the unit chosen and on the
  // resolution.
  const SUnitLimits lw = SideLimits(u, r, w_.current), lh = SideLimits(v, r, h_.current);
  Range(NumWidth, lw.min - qw, lw.max - qw);
  Range(NumHeight, lh.min - qh, lh.max - qh);
  auto refreshW = [&] { Put(NumWidth, SideInUnit(w_, u, resolution_) - qw); };
  auto refreshH = [&] { Put(NumHeight, SideInUnit(h_, v, resolution_) - qh); };
  // A percent entry is turned into pixels at once, so a side never stores percent. E.g. 150% of
  // 400 px gives 600 px, and with relation on a field value of 50 plus q 100 gives the same. Any
  // other unit is kept as typed, so later conversions start from the user's own value.
  auto takeUnit = [&](SSizeSide& side, TNumMngr& unitModel, uint8_t unit, float q) {
    const long double value = static_cast<long double>(unitModel.Value()) + q;
    if (unit == luPercent) {
      side.size = static_cast<float>(value * side.current / 100);
      side.unit = luPixel;
    } else {
      side.size = static_cast<float>(value);
      side.unit = unit;
    }
  };
  // Width and height are edited independently here; nothing links the two sides. A unit change
  // only redraws that side's unit field, since the stored size does not change. The relation
  // toggle rewrites all four fields because the offsets have just changed.
  switch (sender) {
    case sCmbWidth: refreshW(); break;
    case sCmbHeight: refreshH(); break;
    case sNumPixelW:
      w_.size = NumPixelW.Value() + pw;
      w_.unit = luPixel;
      refreshW();
      break;
    case sNumPixelH:
      h_.size = NumPixelH.Value() + ph;
      h_.unit = luPixel;
      refreshH();
      break;
    case sNumWidth:
      takeUnit(w_, NumWidth, u, qw);
      Put(NumPixelW, SidePixels(w_, resolution_) - pw);
      break;
    case sNumHeight:
      takeUnit(h_, NumHeight, v, qh);
      Put(NumPixelH, SidePixels(h_, resolution_) - ph);
      break;
    case sChkRelation:
      Put(NumPixelW, SidePixels(w_, resolution_) - pw);
      Put(NumPixelH, SidePixels(h_, resolution_) - ph);
      refreshW();
      refreshH();
      break;
    default: break;
  }
  busy_ = false;
}

// Shows the current dimensions, not the edited ones.
std::string CImageSizeCore::SizeText() const {
  return TxFormat(TextId::DocSizeFormat, w_.current, Tx(TextId::DocTimes), h_.current);
}
std::string CImageSizeCore::PixelCaption() const {
  return TxFormat(TextId::DocPixelGroupFormat, static_cast<double>(SidePixels(w_, resolution_)), static_cast<double>(SidePixels(h_, resolution_)));
}
// The edited size is rounded half up to whole pixels: 499.5 px gives 500.
int32_t CImageSizeCore::ResultWidth() const { return TruncHalfUp(SidePixels(w_, resolution_)); }
int32_t CImageSizeCore::ResultHeight() const { return TruncHalfUp(SidePixels(h_, resolution_)); }

// ---- Resolution -----------------------------------------------------------------------------

CResolutionCore::CResolutionCore() {
  NumWidth.Load(SizeProps(100, 0, 1.0e6f));
  NumHeight.Load(SizeProps(100, 0, 1.0e6f));
  NumPixelW.Load(SizeProps(8, kMinSide, kMaxSide));
  NumPixelH.Load(SizeProps(8, kMinSide, kMaxSide));
  // The resolution field accepts 72 to 600 and resets to 72.
  SNumMngrProps r = SizeProps(72, 72, 600);
  r.valueDefault = 72;
  NumResolution.Load(r);
}

void CResolutionCore::Wire() {
  NumWidth.OnChange = [this](TNumMngr*) { ParamChange(sNumWidth); };
  NumHeight.OnChange = [this](TNumMngr*) { ParamChange(sNumHeight); };
  NumPixelW.OnChange = [this](TNumMngr*) { ParamChange(sNumPixelW); };
  NumPixelH.OnChange = [this](TNumMngr*) { ParamChange(sNumPixelH); };
  NumResolution.OnChange = [this](TNumMngr*) { ParamChange(sNumResolution); };
}

// The resolution goes into its model rather than into a member, so later reads come back through
// Resolution() already rounded.
void CResolutionCore::Seed(int32_t width, int32_t height, int32_t resolution) {
  w_ = {width, static_cast<float>(width), luPixel};
  h_ = {height, static_cast<float>(height), luPixel};
  NumResolution.SetValue(static_cast<float>(resolution));
  NumPixelW.SetValue(static_cast<float>(width));
  NumPixelH.SetValue(static_cast<float>(height));
}

// Rounded half up, so 299.6 gives 300, and every conversion in this core uses a whole-number
// resolution.
int32_t CResolutionCore::Resolution() const { return TruncHalfUp(NumResolution.Value()); }


// constraint keeps the aspect ratio of the current size: the side the user edits leads and the
// other follows. W0 and H0 are the current sizes with 0 taken as 1, so the ratio never divides by
// zero.
void CResolutionCore::ParamChange(Sender sender) {
  if (busy_) return;
  busy_ = true;
  const float r = static_cast<float>(Resolution());
  const uint8_t u = UnitOfListIndex(unitIndexW), v = UnitOfListIndex(unitIndexH);
  const SUnitLimits lw = SideLimits(u, r, w_.current), lh = SideLimits(v, r, h_.current);
  const long double W0 = std::max(w_.current, 1), H0 = std::max(h_.current, 1);
  // The ranges are narrowed so that the following side also stays within limits. E.g. W0 400 and
  // H0 200 give a pixel width of max(16, 8) = 16 to min(10000, 20000) = 10000. They give a pixel
  // height of max(4, 8) = 8 to min(10000, 5000) = 5000, so a width of 10000 maps to a height of
  // 5000.
  if (constraint) {
    Range(NumWidth, static_cast<float>(std::max<long double>(lw.min * W0 / H0, lw.min)),
          static_cast<float>(std::min<long double>(lw.max, lw.max * W0 / H0)));
    Range(NumHeight, static_cast<float>(std::max<long double>(lh.min * H0 / W0, lh.min)),
          static_cast<float>(std::min<long double>(lh.max, lh.max * H0 / W0)));
    Range(NumPixelW, static_cast<float>(std::max<long double>(kMinSide * W0 / H0, kMinSide)),
          static_cast<float>(std::min<long double>(kMaxSide, kMaxSide * W0 / H0)));
    Range(NumPixelH, static_cast<float>(std::max<long double>(kMinSide * H0 / W0, kMinSide)),
          static_cast<float>(std::min<long double>(kMaxSide, kMaxSide * H0 / W0)));
  } else {
    Range(NumWidth, lw.min, lw.max);
    Range(NumHeight, lh.min, lh.max);
    Range(NumPixelW, kMinSide, kMaxSide);
    Range(NumPixelH, kMinSide, kMaxSide);
  }
  auto takeUnit = [&](SSizeSide& side, const TNumMngr& model, uint8_t unit) {
    if (unit == luPercent) {
      side.size = static_cast<float>(static_cast<long double>(model.Value()) * side.current / 100);
      side.unit = luPixel;
    } else {
      side.size = model.Value();
      side.unit = unit;
    }
  };
  // Records which side was edited, so the constraint step after the switch knows which side to
  // derive from which.
  bool widthLeads = false, heightLeads = false;
  switch (sender) {
    case sCmbWidth: Put(NumWidth, SideInUnit(w_, u, r)); break;
    case sCmbHeight: Put(NumHeight, SideInUnit(h_, v, r)); break;
    case sNumPixelW:
      w_ = {w_.current, NumPixelW.Value(), luPixel};
      Put(NumWidth, SideInUnit(w_, u, r));
      widthLeads = true;
      break;
    case sNumWidth:
      takeUnit(w_, NumWidth, u);
      Put(NumPixelW, SidePixels(w_, r));
      widthLeads = true;
      break;
    case sNumPixelH:
      h_ = {h_.current, NumPixelH.Value(), luPixel};
      Put(NumHeight, SideInUnit(h_, v, r));
      heightLeads = true;
      break;
    case sNumHeight:
      takeUnit(h_, NumHeight, v);
      Put(NumPixelH, SidePixels(h_, r));
      heightLeads = true;
      break;
    // A side shown in percent keeps its pixels. If the height is in percent the width leads; if
    // only the width is, the height leads. When both are in physical units neither leads, since
    // both kept their size. E.g. 4 inches at 72 dpi is 288 px, and at 144 dpi it becomes 576 px.
    case sNumResolution:
      // The physical size is kept: the unit field's value stays, the pixels follow.
      if (u != luPercent) {
        w_ = {w_.current, NumWidth.Value(), u};
        Put(NumPixelW, SidePixels(w_, r));
      }
      if (v != luPercent) {
        h_ = {h_.current, NumHeight.Value(), v};
        Put(NumPixelH, SidePixels(h_, r));
      }
      widthLeads = v == luPercent;
      heightLeads = !widthLeads && u == luPercent;
      break;
    default: break;
  }
  // The following side takes the leader's unit, scaled by the current ratio: a width of 6 inches
  // with W0 400 and H0 200 gives a height of 3 inches. A percent field is then computed from the
  // pixel field against H0, which is the original height.
  if (constraint && widthLeads) {
    h_.size = static_cast<float>(H0 * w_.size / W0);
    h_.unit = w_.unit;
    Put(NumPixelH, SidePixels(h_, r));
    Put(NumHeight, v == luPercent ? static_cast<float>(NumPixelH.Value() * 100.0L / H0) : SideInUnit(h_, v, r));
  } else if (constraint && heightLeads) {
    w_.size = static_cast<float>(W0 * h_.size / H0);
    w_.unit = h_.unit;
    Put(NumPixelW, SidePixels(w_, r));
    Put(NumWidth, u == luPercent ? static_cast<float>(NumPixelW.Value() * 100.0L / W0) : SideInUnit(w_, u, r));
  }
  busy_ = false;
}

std::string CResolutionCore::SizeText() const {
  return TxFormat(TextId::DocSizeFormat, w_.current, Tx(TextId::DocTimes), h_.current);
}
std::string CResolutionCore::PixelCaption() const {
  const float r = static_cast<float>(Resolution());
  return TxFormat(TextId::DocPixelGroupFormat, static_cast<double>(SidePixels(w_, r)), static_cast<double>(SidePixels(h_, r)));
}
// Uses the rounded resolution, just as ParamChange does, so the result matches the pixel fields.
int32_t CResolutionCore::ResultWidth() const { return TruncHalfUp(SidePixels(w_, static_cast<float>(Resolution()))); }
int32_t CResolutionCore::ResultHeight() const { return TruncHalfUp(SidePixels(h_, static_cast<float>(Resolution()))); }

// ---- JPEG -----------------------------------------------------------------------------------

int32_t JpegPresetQuality(const CAppProfile& profile, int32_t index) {
  // Index 0 reads jpegQVHigh, 2 jpegQStd, 3 jpegQLow, and 1 or any other index jpegQHigh.
  switch (index) {
    case 0: return profile.jpegQVHigh;
    case 2: return profile.jpegQStd;
    case 3: return profile.jpegQLow;
    default: return profile.jpegQHigh;
  }
}

// Compares twice the quality with the sum of two neighbouring presets, which is the same as
// comparing the quality with their midpoint. So it picks the nearest preset when the presets fall
// from index 0 to 3. E.g. with jpegQVHigh 90 and jpegQHigh 80, any quality of 85 or more gives 0.
int32_t JpegPresetOfQuality(const CAppProfile& profile, float quality) {
  const long double c = 2.0L * quality;
  if (c >= profile.jpegQVHigh + profile.jpegQHigh) return 0;
  if (c >= profile.jpegQHigh + profile.jpegQStd) return 1;
  if (c >= profile.jpegQStd + profile.jpegQLow) return 2;
  return 3;
}

// JpegTrackIn and JpegTrackOut undo each other and both keep 0 and 1 fixed. E.g. JpegTrackIn(0.5)
// = 2.5/9 ≈ 0.278, and JpegTrackOut(0.278) = 3.61/7.22 ≈ 0.5.
float JpegTrackIn(float p) { return static_cast<float>(5.0L * p / (13 - 8.0L * p)); }
float JpegTrackOut(float p) { return static_cast<float>(13.0L * p / (8.0L * p + 5)); }

// Unlike the size cores, this core hooks its models in the constructor. Its busy_ flag ignores the
// calls that Seed and ValueChange cause themselves.
CJpegOptionCore::CJpegOptionCore(const CAppProfile& profile) : profile_(profile) {
  SNumMngrProps q = SizeProps(75, 10, 100);
  q.valueDefault = 75;
  NumQ.Load(q);
  NumS.Load(SizeProps(0, 0, 100));
  NumQ.OnChange = [this](TNumMngr*) { ValueChange(sNumQ); };
  NumS.OnChange = [this](TNumMngr*) { ValueChange(sNumS); };
}

void CJpegOptionCore::Seed() {
  busy_ = true;
  // A stored jpegQType from 0 to 3 restores that preset's quality. Any other value, such as the 4
  // that Fill writes for a custom quality, restores jpegQuality and derives the preset for the
  // combo.
  if (profile_.jpegQType >= 0 && profile_.jpegQType <= 3) {
    presetIndex = profile_.jpegQType;
    NumQ.SetValue(static_cast<float>(JpegPresetQuality(profile_, presetIndex)));
  } else {
    NumQ.SetValue(static_cast<float>(profile_.jpegQuality));
    presetIndex = JpegPresetOfQuality(profile_, NumQ.Value());
  }
  // grayscale is not read from the profile; it keeps whatever the member already holds.
  NumS.SetValue(static_cast<float>(profile_.jpegValSmooth));
  progressive = profile_.jpegUseProgressive;
  trackQ = NumQ.GetPosition();
  trackS = NumS.GetPosition();
  Fill();
  busy_ = false;
}

// trackPosition is read only by the two track senders, which move the model through SetPosition.
// An edited quality reselects the nearest preset, and a preset choice overwrites the quality. An
// unknown sender returns without Fill but still clears busy_.
void CJpegOptionCore::ValueChange(Sender sender, float trackPosition) {
  if (busy_) return;
  busy_ = true;
  switch (sender) {
    case sCmbC:
      NumQ.SetValue(static_cast<float>(JpegPresetQuality(profile_, presetIndex)));
      trackQ = NumQ.GetPosition();
      break;
    case sNumQ:
      presetIndex = JpegPresetOfQuality(profile_, NumQ.Value());
      trackQ = NumQ.GetPosition();
      break;
    case sTrackQ:
      NumQ.SetPosition(trackPosition);
      presetIndex = JpegPresetOfQuality(profile_, NumQ.Value());
      trackQ = trackPosition;
      break;
    case sNumS: trackS = NumS.GetPosition(); break;
    case sTrackS:
      NumS.SetPosition(trackPosition);
      trackS = trackPosition;
      break;
    case sChkG:
    case sChkP: break;
    default: busy_ = false; return;
  }
  Fill();
  busy_ = false;
}

void CJpegOptionCore::Fill() {
  // A quality that differs from the chosen preset's exact value reports choice 4. E.g. preset 1
  // showing 80 while jpegQHigh is 85 gives 4. Presets and seeded values are whole numbers, so the
  // exact float comparison matches them.
  value.qualityChoice =
      NumQ.Value() != static_cast<float>(JpegPresetQuality(profile_, presetIndex)) ? 4 : presetIndex;
  value.quality = TruncHalfUp(NumQ.Value());
  value.smoothing = TruncHalfUp(NumS.Value());
  value.grayscale = grayscale;
  value.progressive = progressive;
}

void CJpegOptionCore::WriteSettings(CAppProfile& profile) const {
  // Storing choice 4 as jpegQType makes the next Seed take its custom branch and restore
  // jpegQuality. jpegUseSmooth follows from whether smoothing is above 0, and grayscale is not
  // written.
  profile.jpegQType = value.qualityChoice;
  profile.jpegQuality = value.quality;
  profile.jpegValSmooth = value.smoothing;
  profile.jpegUseSmooth = value.smoothing > 0;
  profile.jpegUseProgressive = value.progressive;
}

// ---- New layer ------------------------------------------------------------------------------

namespace {
// Index order (white, black, grey) is shared by colourItems, the item choice in ModeChange and
// kColours in Result.
const TextId kColourNames[3] = {TextId::DocColourWhite, TextId::DocColourBlack, TextId::DocColourGrey};
}

CNewLayerCore::CNewLayerCore() : lastEntry_(3) {
  for (int i = 0; i < 3; ++i) colourItems[i] = Tx(kColourNames[i]);
  SNumMngrProps o = SizeProps(100, 0, 100);
  o.valueDefault = 100;
  NumOpaque.Load(o);
}

// A mode whose entry differs from the last one resets the labels, which removes an earlier neutral
// mark. With the neutral-fill flag, the colour's low 24 bits pick an item: 0 gives black (1),
// 0xFFFFFF gives white (0), anything else grey (2). That item is marked and selected. A mode with
// no entry stores modeIndex only and leaves labels and selection as they were.
void CNewLayerCore::ModeChange(int32_t index) {
  modeIndex = index;
  const uint8_t mode = BlendModeToLayerMode(static_cast<uint32_t>(index));
  const SLayerParam* entry = GetBlendModeEntry(mode);
  if (entry == nullptr) return;
  if (static_cast<uint32_t>(entry->id) != lastEntry_) {
    for (int i = 0; i < 3; ++i) colourItems[i] = Tx(kColourNames[i]);
    lastEntry_ = static_cast<uint32_t>(entry->id);
  }
  if ((entry->flags & kModeFlagNeutralFill) != 0) {
    const uint32_t c = entry->neutralColor & 0xFFFFFF;
    const int item = c == 0 ? 1 : c == 0xFFFFFF ? 0 : 2;
    colourItems[item] = TxFormat(TextId::DocNeutralItemFormat, Tx(kColourNames[item]), Tx(TextId::DocNeutralColour));
    colourIndex = item;
  } else {
    colourIndex = 0;
  }
}

TNewLayerValue CNewLayerCore::Result(const std::string& name) const {
  static constexpr uint32_t kColours[3] = {0xFFFFFF, 0x000000, 0x7F7F7F};
  TNewLayerValue v;
  v.name = name;
  v.blendMode = BlendModeToLayerMode(static_cast<uint32_t>(modeIndex));
  v.opacity = PercentToOpacity(NumOpaque.Value());
  // The colour is the item's RGB with alpha 0xFF, or alpha 0 when transparent; e.g. opaque grey is
  // 0xFF7F7F7F. The index is clamped, so a stray colourIndex still names one of the three.
  v.color = kColours[std::clamp(colourIndex, 0, 2)] | (transparent ? 0u : 0xFF000000u);
  return v;
}

// ---- Layer and mask options -------------------------------------------------------------------

void SeedPositionModel(TNumMngr& model, int32_t storeSide, int32_t value) {
  // The range is plus or minus the smaller of the side and 10000 minus the side, widened to
  // include the current value. E.g. a side of 8000 gives -2000..2000, and a value of 2500
  // stretches it to -2000..2500.
  const int32_t a = std::min(storeSide, 10000 - storeSide);
  const float lo = static_cast<float>(std::min(-a, value)), hi = static_cast<float>(std::max(a, value));
  model.Load(SizeProps(static_cast<float>(value), lo, hi));
}

bool CropOffered(int32_t storeW, int32_t storeH, int32_t canvasW, int32_t canvasH) {
  // True when the canvas is narrower or shorter than the stored picture.
  return canvasW < storeW || canvasH < storeH;
}

namespace {

constexpr SChannelOps kCopyOps{ChannelCopy, ChannelCopy};
constexpr SChannelOps kBlendOps{ChannelBlend, ChannelKeep};

struct SPreviewPlace {
  int32_t left, top, width, height;
  long double scale;
};

// The picture of w x h in a square of side, centred, 2 pixels in from the box edge.
SPreviewPlace PlaceInSquare(int32_t side, int32_t w, int32_t h) {
  const int32_t longSide = std::max(w, h), shortSide = std::min(w, h);
  const int32_t scaledShort = std::max(1, TruncHalfUp(static_cast<long double>(shortSide) * side / longSide));
  SPreviewPlace p;
  p.width = w >= h ? side : scaledShort;
  p.height = w >= h ? scaledShort : side;
  p.left = 2 + (side - p.width) / 2;
  p.top = 2 + (side - p.height) / 2;
  p.scale = static_cast<long double>(side) / longSide;
  return p;
}

// Draws two one-pixel rings, shadow at one pixel out and highlight at two. That is why callers
// place pictures in a square of the box width minus 4.
void FramePicture(TMemoryGraphic& box, const SPreviewPlace& p) {
  box.FrameRect({p.left - 1, p.top - 1, p.left + p.width + 1, p.top + p.height + 1}, 1,
                AppearanceColors[acBtnShadow], kCopyOps);
  box.FrameRect({p.left - 2, p.top - 2, p.left + p.width + 2, p.top + p.height + 2}, 1,
                AppearanceColors[acBtnHighlight], kCopyOps);
}

void OutlineCanvas(TMemoryGraphic& box, const SPreviewPlace& p, int32_t x, int32_t y, int32_t cw, int32_t ch) {
  // Canvas edges in stored-picture coordinates are scaled and rounded to the nearest pixel. E.g. x
  // 100 and width 200 at scale 0.24 give 24..72. A rectangle that collapses below one pixel in
  // either direction is not drawn.
  auto edge = [&](int32_t v) { return static_cast<int32_t>(std::nearbyint(static_cast<double>(v * p.scale))); };
  const TRect r{p.left + edge(x), p.top + edge(y), p.left + edge(x + cw), p.top + edge(y + ch)};
  if (r.right - r.left >= 1 && r.bottom - r.top >= 1) box.FrameRect(r, 1, AppearanceColors[acHighlight], kBlendOps);
}

bool StartBox(TMemoryGraphic& box) {
  // Boxes under 8 pixels either way are refused before anything is drawn. Otherwise the box is
  // cleared to the button face colour.
  if (box.Width() < 8 || box.Height() < 8) return false;
  box.SetBackground(AppearanceColors[acBtnFace]);
  box.Clear();
  return true;
}

}  // namespace

bool DrawLayerPreview(TMemoryGraphic& box, const CBlockVMTC& store, int32_t x, int32_t y, int32_t canvasW,
                      int32_t canvasH) {
  const int32_t sw = store.Width(), sh = store.Height();
  if (sw < 1 || sh < 1 || !StartBox(box)) return false;
  // Placement uses the box width alone, so the picture is laid out in a square of that width.
  const SPreviewPlace p = PlaceInSquare(box.Width() - 4, sw, sh);
  TMTC scaled;
  if (!scaled.Resize(p.width, p.height)) return false;
  store.DrawScaledTo(scaled, 0, 0, p.width, p.height, 0, 0, sw, sh);
  const TRect picture{p.left, p.top, p.left + p.width, p.top + p.height};
  // The checkerboard goes down first so that the blend on the next step lets transparent parts of
  // the layer show it.
  box.FillChecker(picture, 4, 4, 0xFFFFFFFFu, 0xFFCCCCCCu, kCopyOps);
  box.DrawBits(p.left, p.top, p.width, p.height, reinterpret_cast<const uint32_t*>(scaled.Bits()), 0, 0, p.width,
               p.height, kBlendOps);
  FramePicture(box, p);
  OutlineCanvas(box, p, x, y, canvasW, canvasH);
  return true;
}

bool DrawMaskPreview(TMemoryGraphic& box, const CBlockVCH* store, int32_t x, int32_t y, int32_t canvasW,
                     int32_t canvasH) {
  // With no stored mask, only the canvas shape is drawn, filled with the window colour, and no
  // canvas outline is added.
  if (store == nullptr) {
    if (canvasW < 1 || canvasH < 1 || !StartBox(box)) return false;
    // Only the canvas: scaled into the box's full width, centred, framed and filled.
    const int32_t side = box.Width();
    SPreviewPlace p = PlaceInSquare(side - 4, canvasW, canvasH);
    const TRect r{p.left, p.top, p.left + p.width, p.top + p.height};
    box.FillRect(r, AppearanceColors[acWindow], kCopyOps);
    FramePicture(box, p);
    return true;
  }
  const int32_t sw = store->Width(), sh = store->Height();
  if (sw < 1 || sh < 1 || !StartBox(box)) return false;
  const SPreviewPlace p = PlaceInSquare(box.Width() - 4, sw, sh);
  TMTC scaled;
  if (!scaled.Resize(p.width, p.height)) return false;
  // Here a failed scaling ends the preview with false before anything is copied into the box.
  if (!store->DrawScaledTo(scaled, 0, 0, p.width, p.height, 0, 0, sw, sh)) return false;
  // The mask is copied, not blended, so no checkerboard is needed under it.
  box.CopyBits(p.left, p.top, p.width, p.height, reinterpret_cast<const uint32_t*>(scaled.Bits()), 0, 0, p.width,
               p.height);
  FramePicture(box, p);
  OutlineCanvas(box, p, x, y, canvasW, canvasH);
  return true;
}

}  // namespace tf
