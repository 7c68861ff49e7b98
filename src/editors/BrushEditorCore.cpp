/*
 * Holds the logic of the brush and nib editor: two frames that edit a TPaintParam through TNumMngr
 * models, and an editor that moves a working TPaintParam between the frames and a brush or nib
 * selected in a list. Each model's OnChange calls its frame's ValueChange with a sender;
 * ValueChange syncs the mirrored slider, dial or pad field with the model under a busy guard, then
 * fires OnRefresh and OnChange. The editor hooks both frames' OnChange to FrameChanged, which
 * saves the frames into the working param and enables Apply. A list selection loads the selected
 * item into the working param and the frames. WriteWorkingCopy writes the working param back into
 * the selected item, but only after a trial write on a copy succeeds.
 */
#include "editors/BrushEditorCore.h"

#include <algorithm>
#include <cmath>

#include "toolwindow/NibListCore.h"
#include "toolwindow/PenMethodListCore.h"
#include "toolwindow/ToolKeys.h"
#include "paint/NibPreset.h"
#include "paint/PaintParam.h"
#include "paint/PenMethod.h"
#include "platform/Debug.h"
#include "platform/ResourceText.h"
#include "platform/Warning.h"
#include "raster/ColorMath.h"
#include "raster/FlatImage.h"
#include "raster/Geometry.h"
#include "raster/ScaleImage.h"
#include "controls/Appearance.h"

namespace tf {

namespace {

// Gives a model its range, default and step and sets its value to the default, all inside one
// TNumMngr::Loading scope.
void SetupModel(TNumMngr& model, float min, float max, float def, float step) {
  TNumMngr::Loading loading(model);
  model.SetValueMin(min);
  model.SetValueMax(max);
  model.SetValueDefault(def);
  model.Amount = step;
  model.SetValue(def);
}

// Whether a stored image nib of the size has a scale range at whole percents (rounded inwards).
void RoundedScaleRange(int32_t width, int32_t height, float& lo, float& hi) {
  BitmapNibScaleRange(width, height, lo, hi);
  // The range comes in factors (1.0 is 100 %); ceil and floor keep the whole-percent bounds inside
  // it, so a narrow range such as 0.851..0.853 becomes 86..85, an empty range that the callers
  // check for.
  lo = std::ceil(lo * 100.0f);
  hi = std::floor(hi * 100.0f);
}

// The boxes' pictures: the box less 2 pixels each side, on the appearance background.
bool ResizeBoxPicture(TMTC& picture, int32_t boxWidth, int32_t boxHeight) {
  // Below 5 pixels nothing of at least 1 x 1 is left inside the 2-pixel margins; the picture then
  // keeps its old size and no rebuild follows.
  if (boxWidth < 5 || boxHeight < 5) return false;
  return picture.Resize(boxWidth - 4, boxHeight - 4);
}

void ClearBoxPicture(TMTC& picture) {
  // A picture that was never sized is left alone; the fill uses the button-face colour with its
  // top byte forced to 0xFF.
  if (picture.IsValid()) picture.FillAll(AppearanceColors[acBtnFace] | 0xFF000000u);
}

// The place of a source in the box picture: scaled to fit, centred.
bool FitInBox(SRectWH& into, const TMTC& picture, const SSize& source) {
  // False when the picture has not been sized or FitSizeInBox finds no place; the rebuilds then
  // stop after clearing.
  return picture.IsValid() && FitSizeInBox(into, picture.Size(), source);
}

}  // namespace

void SetupGammaModel(TNumMngr& gamma) {
  TNumMngr::Loading loading(gamma);
  gamma.SetValueMin(0.05f);
  gamma.SetValueMax(6.0f);
  gamma.SetValueDefault(1.0f);
  gamma.SetValueCenter(1.0f);
  gamma.UseCenter = true;
  gamma.AmountLow = 0.01f;
  gamma.AmountHigh = 0.05f;
  gamma.Amount = 0.01f;
  gamma.SetValue(1.0f);
}

// ---------------------------------------------------------------------------------------------
// Nib frame

CNibFrameCore::CNibFrameCore() : preview_(std::make_unique<TMTC>()) {
  SetupModel(numRadius, 0.1f, 200, 1, 1);
  SetupModel(numScale, 1, 500, 100, 1);
  SetupModel(numMinRad, 1, 100, 50, 1);
  SetupModel(numAspect, 0, 99, 0, 1);
  SetupModel(numDegree, -360, 360, 0, 1);
  {
    // The angle also gets a wrap range of -180..180 with wrap-around on; this needs its own
    // Loading scope because SetupModel's scope has already closed.
    TNumMngr::Loading loading(numDegree);
    numDegree.SetWrapMin(-180);
    numDegree.SetWrapMax(180);
    numDegree.SetWrapAround(true);
  }
  SetupModel(numFlat, 0, 100, 0, 1);
  SetupModel(numAdd, 0, 100, 0, 1);
  // Pairs each model with its sender so that one ValueChange serves them all.
  const std::pair<TNumMngr*, NibFrameSender> models[] = {
      {&numRadius, NibFrameSender::kRadius}, {&numScale, NibFrameSender::kScale},
      {&numMinRad, NibFrameSender::kMinRad}, {&numAspect, NibFrameSender::kAspect},
      {&numDegree, NibFrameSender::kDegree}, {&numFlat, NibFrameSender::kFlat},
      {&numAdd, NibFrameSender::kAdd},
  };
  for (const auto& [model, sender] : models) {
    // The sender is captured by copy because a structured binding cannot be captured directly
    // before C++20.
    model->OnChange = [this, sender = sender](TNumMngr*) { ValueChange(sender); };
  }
  // Sliders and pad in step with the models, kind 0 down (no owner yet: nothing reported).
  for (NibFrameSender s : {NibFrameSender::kRadius, NibFrameSender::kScale, NibFrameSender::kMinRad,
                           NibFrameSender::kAspect, NibFrameSender::kDegree}) {
    // kFlat and kAdd are left out of this pass, so padX and padY keep their initial 0 until
    // LoadFromParam sets them.
    ValueChange(s);
  }
  buttonKind = 0;
  // With buttonKind 0, kKindButton copies it into padKind, so the pad also starts on kind 0.
  ValueChange(NibFrameSender::kKindButton);
}

CNibFrameCore::~CNibFrameCore() {
  // The models' callbacks capture this; clearing them keeps a model from calling into the frame
  // once destruction has begun.
  for (TNumMngr* model : {&numRadius, &numScale, &numMinRad, &numAspect, &numDegree, &numFlat, &numAdd}) {
    model->OnChange = nullptr;
  }
}

void CNibFrameCore::Refresh() {
  if (OnRefresh) OnRefresh();
}

void CNibFrameCore::ValueChange(NibFrameSender sender) {
  // A change raised through a model's OnChange while the switch below is setting that model
  // returns here at once, so each edit syncs in one direction only and the notifications fire
  // once.
  if (busy_) return;
  {
    ScopedBusy busy(busy_);
    switch (sender) {
      case NibFrameSender::kRadius:
        // Without an image the size slider shows the radius through NibRadiusInFilter; with an
        // image it shows the scale, so a radius change leaves it alone.
        if (!HasImage()) sizeSlider = NibRadiusInFilter(numRadius.GetPosition());
        break;
      case NibFrameSender::kScale:
        if (HasImage()) sizeSlider = numScale.GetPosition();
        break;
      case NibFrameSender::kMinRad: minSlider = numMinRad.GetPosition(); break;
      case NibFrameSender::kAspect: aspectSlider = numAspect.GetPosition(); break;
      case NibFrameSender::kDegree: degreeDial = numDegree.GetPosition(); break;
      case NibFrameSender::kSizeSlider:
        if (HasImage()) {
          // When the scale is fixed, moving the slider is not passed on to numScale.
          if (scaleEditable) numScale.SetPosition(sizeSlider);
        } else {
          numRadius.SetPosition(NibRadiusOutFilter(sizeSlider));
        }
        break;
      case NibFrameSender::kMinSlider: numMinRad.SetPosition(minSlider); break;
      case NibFrameSender::kAspectSlider: numAspect.SetPosition(aspectSlider); break;
      case NibFrameSender::kDegreeDial: numDegree.SetPosition(degreeDial); break;
      case NibFrameSender::kFlat: padX = numFlat.GetPosition(); break;
      case NibFrameSender::kAdd: padY = numAdd.GetPosition(); break;
      case NibFrameSender::kPad:
        // Kind 2 has no button (see kNibKindButtons), so picking it on the pad leaves down the
        // button that was already down.
        if (padKind != 2) buttonKind = padKind;
        numFlat.SetPosition(padX);
        numAdd.SetPosition(padY);
        break;
      case NibFrameSender::kKindButton: padKind = buttonKind; break;
      // The widget has already set antiAlias; only the notifications below are needed.
      case NibFrameSender::kAntiAlias: break;
      // kOther returns before OnRefresh and OnChange, so it reports nothing.
      case NibFrameSender::kOther: return;
    }
  }
  Refresh();
  if (OnChange) OnChange();
}

void CNibFrameCore::ClearImage() {
  // Goes back to a parametric nib: no bitmap, a cleared preview, radius 1, and the size slider
  // following the radius again.
  channel_.reset();
  RebuildPreview();
  scaleEditable = true;
  numRadius.SetValue(1);
  sizeSlider = NibRadiusInFilter(numRadius.GetPosition());
}

void CNibFrameCore::SetBoxSize(int32_t width, int32_t height) {
  if (ResizeBoxPicture(*preview_, width, height)) RebuildPreview();
}

void CNibFrameCore::RebuildPreview() {
  ClearBoxPicture(*preview_);
  SRectWH into{};
  // Without a nib, or before the box is sized, only the background remains.
  if (!channel_ || !FitInBox(into, *preview_, channel_->Size())) return;
  CScaleImageCH2TMTC scaler(channel_.get(), preview_.get());
  scaler.Scale(SRectWH{0, 0, channel_->Width(), channel_->Height()}, into);
}

bool CNibFrameCore::SetImageFromPicture(const TMTC* picture) {
  if (picture == nullptr) {
    // Removing an existing image counts as a replacement; removing when there is none keeps the
    // flag as it was.
    imageReplaced_ = imageReplaced_ || HasImage();
    ClearImage();
    Refresh();
    return true;
  }
  const int32_t w = picture->Width();
  const int32_t h = picture->Height();
  // An empty or invalid picture fails before anything changes.
  if (!picture->IsValid() || w <= 0 || h <= 0) return false;
  float lo = 0, hi = 0;
  BitmapNibScaleRange(w, h, lo, hi);
  // A long, thin picture can have no scale at all (600 x 2: at least 2.0, at most 0.853): such a
  // nib could not be drawn at any size.
  if (lo > hi) {
    ShowWarning(Tx(TextId::ListOperationFailed));
    return false;
  }
  auto channel = std::make_unique<TChannel>(w, h);
  if (!channel->IsValid()) return false;
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      *channel->GetPixelPtr(x, y) = static_cast<uint8_t>(PixelLuminance(picture->Pixel(x, y)));
    }
  }
  channel_ = std::move(channel);
  RebuildPreview();
  imageReplaced_ = true;
  scaleEditable = true;
  // Unlike a stored nib, the range is not rounded and the value starts at 100 % clamped into it;
  // for example, a range of 0.5..0.8 gives 50..80 with the value at 80.
  numScale.SetRange(nullptr, std::clamp(100.0f, lo * 100.0f, hi * 100.0f), lo * 100.0f, hi * 100.0f);
  sizeSlider = numScale.GetPosition();
  Refresh();
  return true;
}

void CNibFrameCore::SetImageFromBytes(const uint8_t* bytes, int32_t width, int32_t height) {
  // Null bytes or a zero size fall back to the parametric nib.
  if (bytes == nullptr || width <= 0 || height <= 0) {
    ClearImage();
    Refresh();
    return;
  }
  auto channel = std::make_unique<TChannel>(width, height);
  if (!channel->IsValid()) {
    ClearImage();
    Refresh();
    return;
  }
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      *channel->GetPixelPtr(x, y) = static_cast<uint8_t>(255 - bytes[static_cast<size_t>(y) * width + x]);
    }
  }
  channel_ = std::move(channel);
  RebuildPreview();
  float lo = 0, hi = 0;
  RoundedScaleRange(width, height, lo, hi);
  // A size with no whole-percent range fixes the scale at its current value, with min, max and
  // value all equal.
  scaleEditable = lo <= hi;
  const float value = numScale.Value();
  if (scaleEditable) {
    // Unlike SetImageFromPicture, the current scale is kept and only clamped into the new range;
    // for example, 150 with a range of 20..120 becomes 120.
    numScale.SetRange(nullptr, std::clamp(value, lo, hi), lo, hi);
  } else {
    numScale.SetRange(nullptr, value, value, value);
  }
  sizeSlider = numScale.GetPosition();
  Refresh();
}

bool CNibFrameCore::LoadFromParam(const TPaintParam* p) {
  if (p == nullptr) return false;
  // A load clears the replaced flag, so only pictures set after it count as a new nib; the
  // SetImageFromBytes call below does not touch the flag.
  imageReplaced_ = false;
  const bool image = p->hasNibImage != 0 && p->nibImage != nullptr;
  if (image) {
    SetImageFromBytes(p->nibImage.get(), p->nibImageWidth, p->nibImageHeight);
  } else {
    SetImageFromBytes(nullptr, 0, 0);
  }
  numRadius.SetValue(p->GetParametricWidth());
  // Without an image the range is the fixed 0.01..5.0, which becomes 1..500 % after rounding; with
  // an image it is that image's own range.
  float lo = 0.01f, hi = 5.0f;
  if (image) {
    BitmapNibScaleRange(p->nibImageWidth, p->nibImageHeight, lo, hi);
  }
  lo = std::ceil(lo * 100.0f);
  hi = std::floor(hi * 100.0f);
  const float scale = p->nibScale * 100.0f;
  // A parametric nib is always editable, and an image nib only when its rounded range is not
  // empty. This replaces the range SetImageFromBytes set, and uses the param's stored scale
  // unclamped (nibScale 0.5 gives 50).
  scaleEditable = !image || lo <= hi;
  if (lo <= hi) {
    numScale.SetRange(nullptr, scale, lo, hi);
  } else {
    numScale.SetRange(nullptr, scale, scale, scale);
  }
  numMinRad.SetValue(p->min * 100.0f);
  // The edit shows 100 minus the ratio in percent, so nibRatio 0.75 shows as 25; SaveToParam
  // reverses this.
  numAspect.SetValue(100.0f - p->nibRatio * 100.0f);
  numDegree.SetValue(p->nibAngle);
  numFlat.SetValue(p->airMapParam1 * 100.0f);
  numAdd.SetValue(p->airMapParam2 * 100.0f);
  padKind = p->airMap;
  padX = numFlat.GetPosition();
  padY = numAdd.GetPosition();
  // Kind 2 and kinds above 6 leave down the button that was already down, while the pad still
  // holds the stored kind.
  if (padKind != 2 && padKind <= 6) buttonKind = padKind;
  // nibFlag 0 means anti-aliasing is on; SaveToParam writes it back the same way.
  antiAlias = p->nibFlag == 0;
  sizeSlider = HasImage() ? numScale.GetPosition() : NibRadiusInFilter(numRadius.GetPosition());
  Refresh();
  return true;
}

bool CNibFrameCore::SaveToParam(TPaintParam* p) {
  if (p == nullptr) return false;
  // An image nib is written with width 1 and its scale as a factor (150 % becomes 1.5); a
  // parametric nib gets its radius and scale 1 with no image.
  if (HasImage()) {
    p->SetWidth(1);
    p->SetNibScale(numScale.Value() / 100.0f);
    p->SetNibImage(channel_.get());
  } else {
    p->SetWidth(numRadius.Value());
    p->SetNibScale(1);
    p->SetNibImage(nullptr);
  }
  p->SetMin(numMinRad.Value() / 100.0f);
  p->SetNibRatio((100.0f - numAspect.Value()) / 100.0f);
  p->SetNibAngle(numDegree.Value());
  p->SetAirMap(padKind);
  p->SetAirMapParam1(numFlat.Value() / 100.0f);
  p->SetAirMapParam2(numAdd.Value() / 100.0f);
  p->SetNibFlag(antiAlias ? 0 : 1);
  return true;
}

// ---------------------------------------------------------------------------------------------
// Brush frame

CBrushFrameCore::CBrushFrameCore() : preview_(std::make_unique<TMTC>()) {
  SetupModel(numDensity, 1, 100, 100, 1);
  SetupModel(numSpace, 1, 200, 10, 1);
  SetupModel(numEffect1, 0, 100, 50, 1);
  SetupModel(numEffect2, 0, 100, 50, 1);
  SetupModel(numEffect3, 0, 100, 50, 1);
  SetupGammaModel(numGamma);
  const std::pair<TNumMngr*, BrushFrameSender> models[] = {
      {&numDensity, BrushFrameSender::kDensity}, {&numSpace, BrushFrameSender::kSpace},
      {&numEffect1, BrushFrameSender::kEffect1}, {&numEffect2, BrushFrameSender::kEffect2},
      {&numEffect3, BrushFrameSender::kEffect3}, {&numGamma, BrushFrameSender::kGamma},
  };
  for (const auto& [model, sender] : models) {
    model->OnChange = [this, sender = sender](TNumMngr*) { ValueChange(sender); };
  }
  // Syncs the kind controls and the five sliders once; kGamma is left out, so curveGamma keeps its
  // initial 1, which is also the gamma model's default.
  for (BrushFrameSender s : {BrushFrameSender::kType, BrushFrameSender::kDensity, BrushFrameSender::kSpace,
                             BrushFrameSender::kEffect1, BrushFrameSender::kEffect2, BrushFrameSender::kEffect3}) {
    ValueChange(s);
  }
}

CBrushFrameCore::~CBrushFrameCore() {
  for (TNumMngr* model : {&numDensity, &numSpace, &numEffect1, &numEffect2, &numEffect3, &numGamma}) {
    model->OnChange = nullptr;
  }
}

const TMTC* CBrushFrameCore::Texture() const {
  if (ownTexture_) return texture_.get();
  return PaintKindDefaultIcon(GetKind());
}

void CBrushFrameCore::UpdateKindControls() {
  const uint8_t kind = GetKind();
  const uint32_t mask = PaintKindSettingMask(kind);
  for (int32_t i = 0; i < 3; ++i) {
    PaintKindEffectLabel(kind, i, effectLabels[i]);
    // Row i is enabled by the mask bit kSettingEffect << i; the labels also come from the kind.
    effectEnabled[i] = (mask & (kSettingEffect << i)) != 0;
  }
  // The preview is rebuilt because the built-in texture follows the kind.
  RebuildPreview();
}

void CBrushFrameCore::SetBoxSize(int32_t width, int32_t height) {
  if (ResizeBoxPicture(*preview_, width, height)) RebuildPreview();
}

void CBrushFrameCore::RebuildPreview() {
  ClearBoxPicture(*preview_);
  const TMTC* texture = Texture();
  SRectWH into{};
  if (texture == nullptr || !texture->IsValid() || !FitInBox(into, *preview_, texture->Size())) return;
  CScaleImageTMTC scaler(const_cast<TMTC*>(texture), preview_.get());
  scaler.Scale(SRectWH{0, 0, texture->Width(), texture->Height()}, into);
}

bool CBrushFrameCore::SetOwnTexture(const TMTC* picture) {
  // A null or invalid picture, or a failed copy, leaves the current texture in place and returns
  // false.
  if (picture == nullptr || !picture->IsValid()) return false;
  auto copy = std::make_unique<TMTC>(*picture);
  if (!copy->IsValid()) return false;
  texture_ = std::move(copy);
  ownTexture_ = true;
  UpdateKindControls();
  if (OnRefresh) OnRefresh();
  if (OnChange) OnChange();
  return true;
}

void CBrushFrameCore::RemoveOwnTexture() {
  // The kind's built-in texture shows again after this.
  texture_.reset();
  ownTexture_ = false;
  UpdateKindControls();
  if (OnRefresh) OnRefresh();
  if (OnChange) OnChange();
}

void CBrushFrameCore::ValueChange(BrushFrameSender sender) {
  if (busy_) return;
  {
    ScopedBusy busy(busy_);
    // The senders kDensity..kEffect3 and kDensitySlider..kEffect3Slider are consecutive in the
    // enum, so the offset from the first gives the row; for example, kEffect2 - kDensity = 3,
    // which is numEffect2.
    TNumMngr* rows[5] = {&numDensity, &numSpace, &numEffect1, &numEffect2, &numEffect3};
    switch (sender) {
      case BrushFrameSender::kType: UpdateKindControls(); break;
      case BrushFrameSender::kDensity:
      case BrushFrameSender::kSpace:
      case BrushFrameSender::kEffect1:
      case BrushFrameSender::kEffect2:
      case BrushFrameSender::kEffect3: {
        const int32_t row = static_cast<int32_t>(sender) - static_cast<int32_t>(BrushFrameSender::kDensity);
        sliders[row] = rows[row]->GetPosition();
        break;
      }
      // Gamma has no slider; the curve widget mirrors curveGamma.
      case BrushFrameSender::kGamma: curveGamma = numGamma.Value(); break;
      case BrushFrameSender::kDensitySlider:
      case BrushFrameSender::kSpaceSlider:
      case BrushFrameSender::kEffect1Slider:
      case BrushFrameSender::kEffect2Slider:
      case BrushFrameSender::kEffect3Slider: {
        const int32_t row =
            static_cast<int32_t>(sender) - static_cast<int32_t>(BrushFrameSender::kDensitySlider);
        rows[row]->SetPosition(sliders[row]);
        break;
      }
      case BrushFrameSender::kCurve: numGamma.SetValue(curveGamma); break;
      // The widget has already stored the name and the pressure boxes; they only need the
      // notifications.
      case BrushFrameSender::kName:
      case BrushFrameSender::kPrsDensity:
      case BrushFrameSender::kPrsRadius: break;
      case BrushFrameSender::kOther: return;
    }
  }
  if (OnRefresh) OnRefresh();
  if (OnChange) OnChange();
}

bool CBrushFrameCore::LoadFromParam(const TPaintParam* p) {
  if (p == nullptr) return false;
  // Brush kinds are 9..17 in the low seven bits, and anything else fails before any field changes;
  // for example, kind 0x8B gives 11 - 9 = combo index 2.
  const int32_t index = static_cast<int32_t>(p->kind & 0x7F) - 9;
  if (index < 0 || index > 8) return false;
  typeIndex = index;
  name = p->name;
  // Density and spacing are stored as factors and shown as percents, so opaque 0.4 shows as 40.
  numDensity.SetValue(p->opaque * 100.0f);
  numSpace.SetValue(p->penSpacing * 100.0f);
  numEffect1.SetValue(p->effect);
  numEffect2.SetValue(p->env);
  numEffect3.SetValue(p->speed);
  numGamma.SetValue(p->gamma);
  prsDensity = p->ifTransparency != 0;
  prsRadius = p->ifSize != 0;
  ownTexture_ = p->hasIcon != 0 && p->icon != nullptr;
  // The texture is copy-constructed from the param's icon, so the frame owns its own copy.
  texture_ = ownTexture_ ? std::make_unique<TMTC>(*p->icon) : nullptr;
  // Runs after typeIndex and the texture are set, so the labels, enabled rows and preview match
  // the loaded kind.
  UpdateKindControls();
  TNumMngr* rows[5] = {&numDensity, &numSpace, &numEffect1, &numEffect2, &numEffect3};
  // The mirrored fields are set here directly rather than left to the models' change callbacks.
  for (int32_t i = 0; i < 5; ++i) sliders[i] = rows[i]->GetPosition();
  curveGamma = numGamma.Value();
  if (OnRefresh) OnRefresh();
  return true;
}

bool CBrushFrameCore::SaveToParam(TPaintParam* p) {
  if (p == nullptr) return false;
  p->SetKind(GetKind());  // every field back to the kind's defaults, the nib's too
  p->SetName(name);
  p->SetOpaque(numDensity.Value() / 100.0f);
  p->SetPenSpacing(numSpace.Value() / 100.0f);
  // settingMask is read after SetKind, so it is the new kind's mask; an effect the kind does not
  // use keeps its default.
  const uint32_t mask = p->settingMask;
  if ((mask & kSettingEffect) != 0) p->SetEffect(numEffect1.Value());
  if ((mask & kSettingEnv) != 0) p->SetEnv(numEffect2.Value());
  if ((mask & kSettingSpeed) != 0) p->SetSpeed(numEffect3.Value());
  p->SetGamma(numGamma.Value());
  p->SetIfTransparency(prsDensity ? 1 : 0);
  p->SetIfSize(prsRadius ? 1 : 0);
  p->SetIcon(ownTexture_ ? texture_.get() : nullptr);
  return true;
}

// ---------------------------------------------------------------------------------------------
// The editor

CBrushEditorCore::CBrushEditorCore(CPenMethodListCore& toolList, CPenShapeMngr* nibSet)
    : brushSet_(toolList.BrushSet()), nibSet_(nibSet) {
  bool made = false;
  working_ = TPaintParam::CreateCopy(toolList.GetPaintParam(), made);
  // If the tool list's settings cannot be copied, the working param starts as a fresh kind-9
  // param.
  if (working_ == nullptr) working_ = std::make_unique<TPaintParam>(9);
  nibFrame.OnChange = [this] { FrameChanged(); };
  brushFrame.OnChange = [this] { FrameChanged(); };
}

CBrushEditorCore::~CBrushEditorCore() {
  // The frame callbacks capture this; they are cleared before Unbind so that no frame change
  // reaches the editor while it is being destroyed.
  nibFrame.OnChange = nullptr;
  brushFrame.OnChange = nullptr;
  Unbind();
}

void CBrushEditorCore::Unbind() {
  // Each list's callback is cleared before its set is unbound, so any change the unbind raises
  // does not reach the editor's selection handlers.
  if (brushList_ != nullptr) {
    brushList_->OnChange = nullptr;
    brushList_->UnbindSet();
    brushList_ = nullptr;
  }
  if (nibList_ != nullptr) {
    nibList_->OnChange = nullptr;
    nibList_->UnbindSet();
    nibList_ = nullptr;
  }
  SetListView(nullptr);
}

bool CBrushEditorCore::SetNibMode(CPenNibListCore* list) {
  // Calling this again in nib mode keeps the current list, even if a different list is passed.
  if (mode_ == Mode::kNib) return true;
  if (list == nullptr || nibSet_ == nullptr) {
    DebugOut("nib editor: there is no nib set to edit");
    return false;
  }
  Unbind();
  mode_ = Mode::kNib;
  framesEnabled_ = true;
  nibList_ = list;
  list->SetOwnNibItem(false);
  list->SetOptions(385);
  list->SetDisplayStyle(kStyleListNormal);
  list->BindSet(nibSet_);
  // The own nib (not shown here) is the nib of the brush set's current brush.
  CPenShapeObj own;
  TPaintParam current(9);
  // The own nib is built from the brush set's current brush through a temporary param; if any of
  // these steps fails, this call gives the list no own nib.
  if (brushSet_ != nullptr && current.LoadFromPenMethod(brushSet_->GetCurrent()) && current.SaveToPenShape(&own))
    list->SetOwnNib(own, false);
  list->OnChange = [this](CListViewCore&) { PenNibSelected(); };
  SetListView(list);
  list->SelectItem(list->GetSelected(), true);
  // PenNibSelected is also called directly, so the frames are loaded even if SelectItem raises no
  // change.
  PenNibSelected();
  UpdatePathLabel();
  return true;
}

void CBrushEditorCore::PenNibSelected() {
  // A selection change raised while the frames are loading returns here at once.
  if (busy_ || nibList_ == nullptr) return;
  {
    ScopedBusy busy(busy_);
    const CPenShapeObj* nib = nibList_->GetShape(nibList_->GetSelected());
    // The nib fields are read into a copy first, so that a nib that cannot be read leaves the
    // working param as it was.
    bool made = false;
    std::unique_ptr<TPaintParam> fresh = TPaintParam::CreateCopy(*working_, made);
    // framesEnabled_ also gates FrameChanged and WriteWorkingCopy, so a nib that cannot be read
    // stays visible but can be neither edited nor written.
    framesEnabled_ = nib != nullptr && nib->IsValid() && fresh != nullptr && fresh->LoadFromPenShape(nib);
    if (!framesEnabled_) {
      DebugOut("nib editor: the selected nib cannot be read; it cannot be edited");
    } else {
      working_->Assign(*fresh);
      nibFrame.LoadFromParam(working_.get());
    }
    // A freshly loaded item has nothing to apply yet.
    SetApplyEnabled(false);
  }
  // OnLoaded fires outside the busy scope, once the frames hold the new values.
  if (OnLoaded) OnLoaded();
}

void CBrushEditorCore::SetBrushMode(CPenMethodListCore* list) {
  // Already in brush mode, or no list given: nothing changes.
  if (mode_ == Mode::kBrush || list == nullptr) return;
  Unbind();
  mode_ = Mode::kBrush;
  brushList_ = list;
  list->SetShowAll(true);
  list->BindSet(brushSet_, nullptr, nullptr);
  list->OnChange = [this](CListViewCore&) { PenMethodSelected(); };
  SetListView(list);
  list->SelectItem(list->GetSelected(), true);
  PenMethodSelected();
  UpdatePathLabel();
}

void CBrushEditorCore::PenMethodSelected() {
  if (busy_ || brushList_ == nullptr) return;
  {
    ScopedBusy busy(busy_);
    const CPenMethodObj* brush = brushList_->GetMethod(brushList_->GetSelected());
    TPaintParam fresh(9);
    // The load goes into a kind-9 scratch param, so a failed read leaves working_ untouched.
    framesEnabled_ = brush != nullptr && fresh.LoadFromPenMethod(brush);
    if (!framesEnabled_) {
      // A brush of a render type this program does not know: shown in the list, not editable.
      DebugOut("brush editor: the selected brush has an unknown render type; it cannot be edited");
    } else {
      working_->Assign(fresh);
      brushFrame.LoadFromParam(working_.get());
      // The type combo is enabled only for brushes that the list allows to be deleted.
      brushFrame.typeEnabled = brushList_->CanDelete(brushList_->GetSelected());
      nibFrame.LoadFromParam(working_.get());
    }
    SetApplyEnabled(false);
  }
  if (OnLoaded) OnLoaded();
}

void CBrushEditorCore::FrameChanged() {
  // Changes raised while loading (busy_) or on an item that cannot be read are ignored, so a load
  // does not mark the item as changed.
  if (busy_ || !framesEnabled_) return;
  {
    ScopedBusy busy(busy_);
    // The brush frame goes first because its SaveToParam resets every field to the kind's
    // defaults, nib fields included; the nib frame then writes the nib fields back.
    if (mode_ == Mode::kBrush) brushFrame.SaveToParam(working_.get());
    nibFrame.SaveToParam(working_.get());
    // Another picture is another nib to a recording, which keys nib pictures by serial id.
    if (nibFrame.TakeImageReplaced()) working_->nibSerialId = static_cast<int32_t>(CPenShapeObj().SerialId());
    SetApplyEnabled(true);
  }
  if (OnLoaded) OnLoaded();
}

template <typename Fn>
auto CBrushEditorCore::WithModeSet(Fn&& fn) {
  // kNone falls through to the brush set. The lambdas are generic because the two sets have
  // different types, and both branches must return the same type for auto to deduce it.
  if (mode_ == Mode::kNib) return fn(nibSet_, static_cast<CListViewCore*>(nibList_));
  return fn(brushSet_, static_cast<CListViewCore*>(brushList_));
}

std::string CBrushEditorCore::GetSetFileName() {
  return WithModeSet([](auto* set, CListViewCore*) { return set != nullptr ? set->GetFileName() : std::string(); });
}

bool CBrushEditorCore::GetSetModified() {
  return WithModeSet([](auto* set, CListViewCore*) { return set != nullptr && set->IsModified(); });
}

bool CBrushEditorCore::RevertSet(const std::string& path) {
  return WithModeSet([&](auto* set, CListViewCore* list) {
    if (set == nullptr) return false;
    const bool done = set->LoadFromFile(path, false);
    if (list != nullptr) list->UpdateScrollBar();
    return done;
  });
}

bool CBrushEditorCore::LoadSetWithDialog(bool append) {
  return WithModeSet([&](auto* set, CListViewCore* list) {
    if (set == nullptr) return false;
    const bool done = set->LoadWithDialog(append);
    if (list != nullptr) {
      list->UpdateScrollBar();
      list->Repaint();
    }
    return done;
  });
}

bool CBrushEditorCore::SaveSetWithDialog() {
  return WithModeSet([](auto* set, CListViewCore*) { return set != nullptr && set->SaveWithDialog(); });
}

bool CBrushEditorCore::WriteWorkingCopy() {
  // Nothing is written while the selected item cannot be read, and kNone also returns false.
  if (!framesEnabled_) return false;
  if (mode_ == Mode::kNib) return WriteNib();
  if (mode_ == Mode::kBrush) return WriteBrush();
  return false;
}

bool CBrushEditorCore::WriteBrush() {
  if (brushList_ == nullptr) return false;
  const CPenMethodObj* brush = brushList_->GetMethod(brushList_->GetSelected());
  if (brush == nullptr) return false;
  // The brush writer refuses some settings (a falloff it cannot store): try on a copy first, so
  // that a refusal leaves the set as it was.
  std::unique_ptr<CPenMethodObj> trial = CPenMethodObj::CreateCopy(*brush);
  // Only after the trial on the copy succeeds is the working param assigned to the list's paint
  // param and SaveSettings called; the trial copy is then discarded.
  if (trial == nullptr || !working_->SaveToPenMethod(trial.get())) return false;
  brushList_->GetPaintParam().Assign(*working_);
  brushList_->SaveSettings();
  brushList_->EnsureCurrentVisible(true);
  brushList_->Repaint();
  return true;
}

bool CBrushEditorCore::WriteNib() {
  if (nibList_ == nullptr) return false;
  CPenShapeObj* nib = nibList_->GetShape(nibList_->GetSelected());
  if (nib == nullptr) return false;
  // As for brushes: the nib writer's refusal (a falloff it cannot store) must leave the set nib as
  // it was, so it writes a scratch nib first.
  CPenShapeObj trial;
  // The scratch write comes first, and short-circuiting skips the real write if it fails; the
  // set's nib is then written in place.
  if (!working_->SaveToPenShape(&trial) || !working_->SaveToPenShape(nib)) return false;
  // The list is marked modified here because the nib was changed in place.
  nibList_->SetModified(true);
  nibList_->EnsureCurrentVisible(true);
  nibList_->Repaint();
  return true;
}

}  // namespace tf
