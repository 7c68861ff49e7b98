/*
 * Works out which option controls the tool pane shows for the current tool kind and its paint
 * parameters, places every piece of that pane, and holds the tool window's state: the preset sets,
 * the stroke with its two colours, and the number managers behind the option edits. An edit flows
 * from a number manager's OnChange or a view control into PaintParamChange, which writes the
 * changed field into the item list's current paint parameter, may save it, then has RefreshOptions
 * rebuild the layout through LayOutOptions and ApplyTool set up the bound window's pen. Flags such
 * as inOptionChange_, inRefresh_, inToolName_, inSeedChange_ and inColorChange_ keep these
 * handlers from re-entering themselves while the code sets controls. While playback_ is set, the
 * option handlers return early. The swatch set is lent to the swatch list with LendSwatchSet and
 * comes back through ReturnSwatchSet.
 */
#include "toolwindow/ToolFormCore.h"

#include <algorithm>
#include <cmath>

#include "program/AppProfile.h"
#include "toolwindow/GradientListCore.h"
#include "toolwindow/ToolGradients.h"
#include "controls/AspectRotation.h"
#include "docwindow/MainFormCore.h"
#include "toolwindow/PenMethodListCore.h"
#include "docwindow/ToolWindow.h"
#include "paint/GradientSet.h"
#include "paint/NibPreset.h"
#include "paint/PaintParam.h"
#include "paint/PenMethod.h"
#include "paint/PenRender.h"
#include "paint/PenSetting.h"
#include "paint/PresetSettings.h"
#include "paint/Stroke.h"
#include "paint/StrokeMngr.h"
#include "paint/Swatches.h"
#include "paint/ToneSet.h"
#include "paint/ToolDefs.h"
#include "paper/Paper.h"
#include "platform/Debug.h"
#include "platform/ScopeExit.h"
#include "platform/Text.h"
#include "controls/ColorCells.h"
#include "raster/ColorConvert.h"
#include "controls/ColorValue.h"

namespace tf {

namespace {
using OC = OptionControl;

// Controls start hidden and enabled (enabled is filled with true); Show defaults to showing.
void Show(SOptionLayout& l, OC c, bool on = true) { l.visible[static_cast<size_t>(c)] = on; }
void Enable(SOptionLayout& l, OC c, bool on) { l.enabled[static_cast<size_t>(c)] = on; }
// Bit n of the parameter's setting mask gates each field a painting tool lets the user set; a null
// parameter has no bits, so non-painting kinds hide every bit-gated control.
bool Bit(const TPaintParam* p, int32_t n) { return p != nullptr && (p->settingMask & (1u << n)) != 0; }
// An image nib needs the flag and an image; the flag without an image counts as parametric.
bool ImageNib(const TPaintParam& p) { return p.hasNibImage != 0 && p.nibImage != nullptr; }
// Exact comparison: the handlers write a field only when the control's value differs from the
// stored one, so re-setting a control to what it shows writes nothing.
bool Differs(float a, float b) { return a != b; }
}  // namespace

// Any kind that maps to a paint kind is painting before the fixed kind numbers are checked; every
// kind left unmatched is kOther.
ToolKindClass ClassOfToolKind(uint8_t kind) {
  uint8_t paintKind = 0;
  if (ToolToPaintKind(kind, paintKind)) return ToolKindClass::kPainting;
  if (kind == 23) return ToolKindClass::kGradient;
  if (kind == 3 || kind == 22 || kind == 28) return ToolKindClass::kColourRange;
  if ((kind >= 24 && kind <= 27) || kind == 29 || kind == 30) return ToolKindClass::kCursorMove;
  return ToolKindClass::kOther;
}

SOptionLayout LayOutOptions(const SOptionLayoutInput& in) {
  SOptionLayout l;
  l.enabled.fill(true);
  l.kindClass = ClassOfToolKind(in.kind);
  // The parameter is dropped for every non-painting kind even when one is passed, so engine reads
  // 0 and every Bit check fails for them.
  const TPaintParam* p = l.kindClass == ToolKindClass::kPainting ? in.param : nullptr;
  const bool painting = l.kindClass == ToolKindClass::kPainting;
  const bool gradient = l.kindClass == ToolKindClass::kGradient;
  const bool colourRange = l.kindClass == ToolKindClass::kColourRange;
  l.image = p != nullptr && ImageNib(*p);
  const uint8_t engine = p != nullptr ? p->engine : 0;

  // The density edit and its companions.
  l.paneWidth = in.paneWidth;
  // Painting and gradient tools anchor the density edit 69 pixels from the pane's right edge, with
  // a 220-wide pane giving left 151; other kinds use fixed, unanchored places.
  if (painting || gradient)
    l.density = {in.paneWidth - 69, 1, true};
  else if (colourRange)
    l.density = {20, 19, false};
  else
    l.density = {20, 1, false};
  // The anti-alias toggle.
  if (painting)
    l.antiAlias = {in.paneWidth - 18, 54, true};
  else if (colourRange)
    l.antiAlias = {in.seedUseAllRight + 4, 1, false};

  // Kinds 18 to 22 and 31 show the density edit whatever their class.
  Show(l, OC::kDensity,
       gradient || (painting && Bit(p, 2)) || (in.kind >= 18 && in.kind <= 22) || in.kind == 31);
  Show(l, OC::kToolName, painting || gradient);
  // For painting tools the name edit is enabled only with engine 2; every other kind leaves it
  // enabled.
  Enable(l, OC::kToolName, !(painting && engine != 2));
  Show(l, OC::kNewItem, gradient || (painting && engine == 2));
  Show(l, OC::kDeleteItem, gradient || (painting && engine == 2));
  // Enabled states are recorded even for hidden controls.
  Enable(l, OC::kNewItem, in.canInsert);
  Enable(l, OC::kDeleteItem, in.canDelete);
  Show(l, OC::kAntiAlias, colourRange || (painting && Bit(p, 21)));
  Show(l, OC::kItemList, painting);
  Show(l, OC::kSubPaint, painting);
  Show(l, OC::kAirMap, painting);
  // Stays disabled for every non-painting kind, because p is null there.
  Enable(l, OC::kAirMap, p != nullptr && (p->airMapMode != 0 || Bit(p, 20)));
  Show(l, OC::kPrsDensity, painting);
  Show(l, OC::kSaveSettings, painting);
  // With auto-save on, PaintParamChange saves as fields change, so the save button is disabled.
  Enable(l, OC::kSaveSettings, !in.autoSave);
  Show(l, OC::kNibControl, painting && Bit(p, 12));
  Show(l, OC::kGamma, painting && Bit(p, 7));
  Show(l, OC::kSpacing, painting && Bit(p, 3));
  Show(l, OC::kEffect1, painting && Bit(p, 4));
  Show(l, OC::kEffect2, painting && Bit(p, 5));
  Show(l, OC::kEffect3, painting && Bit(p, 6));
  Show(l, OC::kMinRadius, painting && Bit(p, 13));
  Show(l, OC::kPrsSize, painting && Bit(p, 9));
  Show(l, OC::kRadiusLabel, painting && (Bit(p, 12) || Bit(p, 19)));
  // The radius edit and the scale edit share a place; l.image picks which one can show, and the
  // unit becomes percent for an image nib.
  Show(l, OC::kNibRadius, painting && Bit(p, 12) && !l.image);
  Show(l, OC::kNibScale, painting && Bit(p, 19) && l.image);
  l.unitPercent = l.image;
  for (OC c : {OC::kGradList, OC::kGradPreview, OC::kGradShape, OC::kGradReturn, OC::kGradInfinity, OC::kGradRemind,
               OC::kGradRepeat})
    Show(l, c, gradient);
  Show(l, OC::kSeedRange, colourRange);
  Show(l, OC::kSeedUseAll, colourRange);
  Show(l, OC::kMoveOK, l.kindClass == ToolKindClass::kCursorMove);
  l.optionMenu = gradient || (painting && engine == 2);
  return l;
}

// Pieces below kOptionsPlaceCount are named from the place table, those up to kOptionPieceCount
// from kNames in piece order; the array size ties kNames to that range, and any other number gives
// "?".
const char* OptionPieceName(int32_t piece) {
  static constexpr const char* kNames[static_cast<int32_t>(kOptionPieceCount) - static_cast<int32_t>(kOptionsPlaceCount)] = {
      "density label", "density edit", "density unit", "radius label", "radius edit", "scale edit", "radius unit",
      "minimum radius label", "minimum radius edit", "minimum radius unit", "spacing label", "spacing edit",
      "spacing unit", "effect 1 label", "effect 1 edit", "effect 2 label", "effect 2 edit", "effect 3 label",
      "effect 3 edit", "pressure-density toggle", "pressure-size toggle", "anti-alias toggle", "linear button",
      "radial button", "circular button", "round-trip toggle", "infinity toggle", "own-settings toggle",
      "repeat label", "repeat edit", "repeat unit", "seed range edit", "seed target check box", "end-of-move button"};
  if (piece >= 0 && piece < kOptionsPlaceCount) return OptionsPanePlaces()[static_cast<size_t>(piece)].name;
  if (piece >= kOptionsPlaceCount && piece < kOptionPieceCount) return kNames[piece - static_cast<int32_t>(kOptionsPlaceCount)];
  return "?";
}

// Table places are put first, all hidden; visibility is then set for the listed ones, and the
// hand-placed pieces follow at fixed design coordinates.
SOptionPanePieces PlaceOptionPieces(const SOptionLayout& l, bool playback, int32_t width, int32_t height) {
  SOptionPanePieces out;
  auto put = [&](int32_t piece, SRectWH r, bool shown) {
    out.rect[static_cast<size_t>(piece)] = r;
    out.visible[static_cast<size_t>(piece)] = shown;
  };
  // The table's controls follow their anchors. The nib control and the gradient preview are
  // anchored on every side, but the drawing-method and density-range drop-downs (beside the nib)
  // and the gradient tool's rows (beside the preview) stand at their right from the design width
  // on: across, they stop where those begin, which is their table width; downwards they take the
  // pane's extra height, the bottom row moving down with the bottom edge.
  const std::span<const SPaneControlPlace> table = OptionsPanePlaces();
  for (int32_t i = 0; i < kOptionsPlaceCount; ++i) {
    const SPaneControlPlace& place = table[static_cast<size_t>(i)];
    SRectWH r = PlaceInPane(place, width, height, kOptionsPaneDesignHeight);
    // Only these two are capped, to their table width, so they stop where their right-hand
    // neighbours begin.
    if (i == kOptNib || i == kOptGradPreview) r.width = std::min(r.width, place.rect.width);
    // A table piece not named in the visibility calls below stays hidden.
    put(i, r, false);
  }
  auto shown = [&](int32_t piece, bool on) { out.visible[static_cast<size_t>(piece)] = on; };
  shown(kOptItemList, l.Visible(OC::kItemList));
  shown(kOptGradList, l.Visible(OC::kGradList));
  shown(kOptNib, l.Visible(OC::kNibControl));
  shown(kOptGradPreview, l.Visible(OC::kGradPreview));
  shown(kOptSubPaint, l.Visible(OC::kSubPaint));
  shown(kOptAirMap, l.Visible(OC::kAirMap));
  shown(kOptGamma, l.Visible(OC::kGamma));
  shown(kOptSave, l.Visible(OC::kSaveSettings));
  shown(kOptToolName, l.Visible(OC::kToolName));
  shown(kOptNewItem, l.Visible(OC::kNewItem));
  shown(kOptDeleteItem, l.Visible(OC::kDeleteItem));
  // The playback controls show exactly while in playback.
  for (int32_t i : {kOptPlaybackPen, kOptGradUse, kOptToneUse, kOptPlaybackCell, kOptEventLock, kOptPlay, kOptStep,
                    kOptStop, kOptProgress})
    shown(i, playback);

  // A right-anchored place keeps the distance to the right edge it had when it was laid out.
  const int32_t shift = width - l.paneWidth;
  // Laid out at pane width 220 with the density at 151, a pane now 260 wide gives shift 40 and
  // left 191; unanchored places keep their left.
  auto at = [shift](const SControlPlace& p) { return p.anchorRight ? p.left + shift : p.left; };
  const int32_t dens = at(l.density);
  const bool density = l.Visible(OC::kDensity);
  put(kPieceDensityLabel, {dens - 18, l.density.top, 16, 16}, density);
  put(kPieceDensityEdit, {dens, l.density.top, 37, 16}, density);
  put(kPieceDensityUnit, {dens + 38, l.density.top + 1, 12, 16}, density);
  // The density's pressure toggle stands at the end of the density row, at the right edge.
  put(kPiecePrsDensity, {width - 18, 0, 18, 16}, l.Visible(OC::kPrsDensity));
  put(kPiecePrsSize, {192, 36, 18, 16}, l.Visible(OC::kPrsSize));
  put(kPieceAntiAlias, {at(l.antiAlias), l.antiAlias.top, 18, 16}, l.Visible(OC::kAntiAlias));

  // The columns of glyph labels, edits and units.
  put(kPieceRadiusLabel, {123, 19, 16, 16}, l.Visible(OC::kRadiusLabel));
  put(kPieceRadiusEdit, {141, 19, 47, 16}, l.Visible(OC::kNibRadius));
  put(kPieceScaleEdit, {141, 19, 47, 16}, l.Visible(OC::kNibScale));
  put(kPieceRadiusUnit, {189, 20, 14, 16}, l.Visible(OC::kRadiusLabel));
  const bool minRadius = l.Visible(OC::kMinRadius);
  put(kPieceMinRadiusLabel, {123, 37, 16, 16}, minRadius);
  put(kPieceMinRadiusEdit, {141, 37, 37, 16}, minRadius);
  put(kPieceMinRadiusUnit, {179, 38, 12, 16}, minRadius);
  const bool spacing = l.Visible(OC::kSpacing);
  put(kPieceSpacingLabel, {123, 55, 16, 16}, spacing);
  put(kPieceSpacingEdit, {141, 55, 37, 16}, spacing);
  put(kPieceSpacingUnit, {179, 56, 12, 16}, spacing);
  const OC effects[3] = {OC::kEffect1, OC::kEffect2, OC::kEffect3};
  // Effect rows sit 18 pixels apart at 73, 91 and 109; labels and edits alternate in piece
  // numbering, hence the step of 2.
  for (int32_t i = 0; i < 3; ++i) {
    const int32_t top = 73 + 18 * i;
    put(kPieceEffect1Label + 2 * i, {123, top, 16, 16}, l.Visible(effects[i]));
    put(kPieceEffect1Edit + 2 * i, {141, top, 37, 16}, l.Visible(effects[i]));
  }

  // The gradient tool's rows.
  for (int32_t i = 0; i < 3; ++i) put(kPieceGradLinear + i, {123 + 18 * i, 19, 18, 16}, l.Visible(OC::kGradShape));
  put(kPieceGradReturn, {179, 19, 18, 16}, l.Visible(OC::kGradReturn));
  put(kPieceGradInfinity, {192, 36, 18, 16}, l.Visible(OC::kGradInfinity));
  put(kPieceGradRemind, {192, 55, 18, 16}, l.Visible(OC::kGradRemind));
  const bool repeat = l.Visible(OC::kGradRepeat);
  put(kPieceRepeatLabel, {123, 37, 16, 16}, repeat);
  put(kPieceRepeatEdit, {141, 37, 37, 16}, repeat);
  put(kPieceRepeatUnit, {179, 39, 12, 15}, repeat);

  // The colour-range tools' row, and the cursor-move tools' button as wide as the pane.
  put(kPieceSeedRange, {20, 1, 37, 16}, l.Visible(OC::kSeedRange));
  put(kPieceSeedUseAll, {61, 1, 70, 16}, l.Visible(OC::kSeedUseAll));
  // A negative width gives a zero-width button.
  put(kPieceMoveOK, {0, 2, std::max(width, 0), 20}, l.Visible(OC::kMoveOK));
  return out;
}

// Indexed by tool kind; kinds past the table give 255, which ApplyTool treats as no category and
// stores no opacity for.
uint8_t ToolDensityCategory(uint8_t kind) {
  static constexpr uint8_t kCategory[kToolKindCount] = {
      0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0, 0, 0, 0, 0, 0, 11, 11,
      11, 11, 4,  19, 16, 16, 17, 17, 18, 8,  8,  14, 15, 20, 9, 2, 1, 5};
  return kind < kToolKindCount ? kCategory[kind] : 255;
}

// ---------------------------------------------------------------------------------------------

CToolFormCore::CToolFormCore(ToolWindowOwner& owner) : owner_(owner), selection_(*this) {
  CAppProfile& profile = AppProfile();
  // playbackParam_ is what CurrentParam returns in playback when no item list is bound.
  playbackParam_ = std::make_unique<TPaintParam>(9);
  stroke_ = std::make_unique<TStroke>(2);
  const std::string programFolder = GetPresetSettingsHost().ProgramFolder();
  brushes_ = std::make_unique<CPenMethodMngr>();
  brushes_->LoadDefault(true, profile.penPath, profile.brushFile, programFolder);
  // The older pens' slots from the settings' store (saved back by SaveSettings at exit).
  penSettings_ = std::make_unique<CPenSettingBlock>();
  LoadPenSettings(profile.Registry(), *penSettings_);
  nibs_ = std::make_unique<CPenShapeMngr>();
  nibs_->LoadDefault(true, profile.penPath, profile.nibFile, programFolder);
  penShape_ = std::make_unique<CPenShapeObj>();
  swatches_ = std::make_unique<TSwatchMngr>();
  // swatchSet_ keeps the raw pointer so ReturnSwatchSet can tell whether the set that comes back
  // is the one lent.
  swatchSet_ = swatches_.get();
  swatches_->LoadDefault(true);
  gradients_ = std::make_unique<CGradMngr>(false);
  gradients_->LoadDefault(true);
  tones_ = std::make_unique<CToneMngr>();
  tones_->LoadDefault(true);
  // Sets made from the built-ins (no preset file found) are nothing the user changed: closing the
  // program does not ask to save them until they are edited.
  if (brushes_->GetFileName().empty()) brushes_->SetModified(false);
  if (nibs_->GetFileName().empty()) nibs_->SetModified(false);
  if (swatches_->FileName().empty()) swatches_->SetModified(false);
  if (gradients_->FileName().empty()) gradients_->SetModified(false);
  if (tones_->FileName().empty()) tones_->SetModified(false);
  stroke_->SetColor(ColorToBGRA(profile.fgCol, 0));
  stroke_->SetBackColor(ColorToBGRA(profile.bgCol, 0));
  // The number managers get their ranges, then playback_ is set, so their handlers and
  // RefreshOptions return early until SetPlayback(false).
  SetupNumbers();
  playback_ = true;
}

CToolFormCore::~CToolFormCore() {
  // Lists first: the sets outlive every list bound to them.
  playback_ = true;
  SetItemList(nullptr);
  SetColorCell(nullptr);
  // OnChange is cleared so no value change after this point calls back into the form.
  for (TNumMngr* n : {&numToolDens, &numBrushSpace, &numBrushEfct1, &numBrushEfct2, &numBrushEfct3, &numNibRadius,
                      &numNibShpScl, &numNibMinRad, &numGradRep, &numSeedRange})
    n->OnChange = nullptr;
}

// Ownership moves out and swatches_ is null until the set returns; swatchSet_ still points at the
// lent set.
std::unique_ptr<TSwatchMngr> CToolFormCore::LendSwatchSet() { return std::move(swatches_); }

// A null return is replaced by an empty set, a different set is kept with a note; either way
// swatchSet_ is reset to what is now held.
void CToolFormCore::ReturnSwatchSet(std::unique_ptr<TSwatchMngr> set) {
  if (set == nullptr) {
    DebugOut("CToolFormCore::ReturnSwatchSet: no set came back; the swatch set is empty now.\n");
    set = std::make_unique<TSwatchMngr>();
  } else if (set.get() != swatchSet_) {
    DebugOut("CToolFormCore::ReturnSwatchSet: another set than the one lent came back; it is kept.\n");
  }
  swatches_ = std::move(set);
  swatchSet_ = swatches_.get();
}

void CToolFormCore::SetupNumbers() {
  // Each manager gets its range and default, with every step amount 1.
  auto set = [](TNumMngr& n, float min, float max, float def) {
    SNumMngrProps props;
    props.value = def;
    props.valueDefault = def;
    props.valueMin = min;
    props.valueMax = max;
    props.amount = 1;
    props.amountLow = 1;
    props.amountHigh = 1;
    n.Load(props);
  };
  set(numToolDens, 1, 100, 100);
  set(numBrushSpace, 1, 200, 10);
  set(numBrushEfct1, 0, 100, 0);
  set(numBrushEfct2, 0, 100, 0);
  set(numBrushEfct3, 0, 100, 0);
  set(numNibRadius, 0.1f, 200, 1);
  set(numNibShpScl, 1, 500, 100);
  set(numNibMinRad, 0, 100, 0);
  set(numGradRep, 1, 500, 1);
  {
    TNumMngr::Loading loading(numGradRep);
    numGradRep.UseCenter = true;
    numGradRep.SetValueCenter(50);
  }
  set(numSeedRange, 1, 500, 1);
  // Handlers are attached only after every Load, so loading the defaults calls none of them;
  // numGradRep gets no handler here.
  numToolDens.OnChange = [this](TNumMngr*) { PaintParamChange(ChangeSender::kToolDensity); };
  numBrushSpace.OnChange = [this](TNumMngr*) { PaintParamChange(ChangeSender::kSpacing); };
  numBrushEfct1.OnChange = [this](TNumMngr*) { PaintParamChange(ChangeSender::kEffect1); };
  numBrushEfct2.OnChange = [this](TNumMngr*) { PaintParamChange(ChangeSender::kEffect2); };
  numBrushEfct3.OnChange = [this](TNumMngr*) { PaintParamChange(ChangeSender::kEffect3); };
  numNibRadius.OnChange = [this](TNumMngr*) { PaintParamChange(ChangeSender::kNibRadius); };
  numNibShpScl.OnChange = [this](TNumMngr*) { PaintParamChange(ChangeSender::kNibScale); };
  numNibMinRad.OnChange = [this](TNumMngr*) { PaintParamChange(ChangeSender::kMinRadius); };
  numSeedRange.OnChange = [this](TNumMngr*) { SeedParamChange(); };
}

// The old list's callbacks are cleared before it is unbound, so unbinding cannot call back into
// this form.
void CToolFormCore::SetItemList(CPenMethodListCore* list) {
  if (items_ != nullptr) {
    items_->OnChange = nullptr;
    items_->OnKindChange = nullptr;
    items_->UnbindSet();
  }
  items_ = list;
  if (items_ == nullptr) return;
  items_->BindSet(brushes_.get(), stroke_.get(), penSettings_.get());
  items_->OnChange = [this](CListViewCore&) { PaintParamChange(ChangeSender::kItemList); };
  // The list chose another kind itself (brush pane, show-all): select its tool.
  items_->OnKindChange = [this](CListViewCore&) {
    // Skipped while the selection is itself selecting, so a kind change it caused does not select
    // a tool again.
    if (items_ != nullptr && !selection_.Selecting()) selection_.SelectTool(PaintKindToTool(items_->ItemPaintKind()));
  };
}

// The cell is loaded from the stroke's two colours; null just drops the cell, and colours then go
// straight to the stroke.
void CToolFormCore::SetColorCell(CTwinColorCellCore* cell) {
  cell_ = cell;
  if (cell_ == nullptr) return;
  SColorValue v;
  BGRAToColorValue(stroke_->GetColor(), v);
  cell_->SetMainColor(v);
  BGRAToColorValue(stroke_->GetBackColor(), v);
  cell_->SetSubColor(v);
}

void CToolFormCore::SetPlayback(bool playback) {
  // modeSwitched_ makes the first call run even though the constructor already set playback_;
  // later repeats of the same mode are ignored.
  if (playback == playback_ && modeSwitched_) return;
  modeSwitched_ = true;
  playback_ = playback;
  // The group of the mode being left is remembered; the new mode's group is selected with the
  // new flag set (in playback the options pane is not rebuilt by it).
  modeGroup_[playback ? 0 : 1] = selection_.SetGroup(0);
  if (view_ != nullptr) view_->SetPlaybackButtons(playback);
  selection_.SelectGroup(modeGroup_[playback ? 1 : 0], false);
  // Entering edit mode reloads the controls from the current item and rebuilds the pane.
  if (!playback) {
    if (items_ != nullptr) PaintParamChange(ChangeSender::kItemList);
    RefreshOptions(true);
  }
}

void CToolFormCore::SetModeGroups(uint8_t editGroup, uint8_t playbackGroup) {
  // Only the low four bits are kept, so 18 becomes 2.
  modeGroup_[0] = editGroup & 15;
  modeGroup_[1] = playbackGroup & 15;
}

void CToolFormCore::SetDrawWindow(MainFormChild* window) {
  bound_ = window;
  if (bound_ != nullptr) ApplyTool();
}

// ---- services ----

TPaintParam* CToolFormCore::CurrentParam() {
  // In edit mode without an item list there is no parameter, and every caller returns early on
  // null.
  if (playback_ && items_ == nullptr) return playbackParam_.get();
  return items_ != nullptr ? &items_->GetPaintParam() : nullptr;
}

void CToolFormCore::SetupPen(CStrokeMngr* manager, CPenRender& renderer) {
  // A playing window's player owns the pen; the bound window gets ours back when it is unbound.
  if (PenLockedFor(bound_)) return;
  const TPaintParam* param = CurrentParam();
  if (param == nullptr) return;
  SPenStripToggles toggles;
  // Strips that are absent leave their toggles at SPenStripToggles' defaults.
  if (gradientLists != nullptr && gradientLists->Strip() != nullptr)
    toggles.gradation = gradientLists->Strip()->ToggleState();
  if (toneStrip != nullptr) toggles.tone = toneStrip->ToggleState();
  SetupPenFrom(*param, *stroke_, *penShape_, manager, renderer, toggles);
}

void CToolFormCore::ApplyTool() {
  if (bound_ != nullptr && owner_.MainPenRender() != nullptr) {
    TPaper* paper = bound_->Paper();
    if (paper != nullptr) SetupPen(paper->StrokeMngr(), *owner_.MainPenRender());
  }
  // Density 100 gives 1.00001, capped to 1; 50 gives 0.50001.
  const float d = std::min(1.0f, numToolDens.Value() / 100.0f + 0.00001f);
  const uint8_t category = ToolDensityCategory(selection_.Kind());
  if (category != 255) AppProfile().SetToolOpacity(category, d);
}

void CToolFormCore::UpdateOutlineExtent() {
  const TPaintParam* p = CurrentParam();
  if (p == nullptr) return;
  float scale = 1.0f;
  // The nib control's display scale, when shown; a non-positive or non-finite scale counts as 1.
  if (view_ != nullptr && view_->NibControl() != nullptr) scale = view_->NibControl()->DispScale();
  if (!(scale > 0.0f) || !std::isfinite(scale)) scale = 1.0f;
  // Rounded up and at least 1: width 3.2 at scale 1.5 gives 4.8, so 5.
  outline_ = std::max(1, static_cast<int32_t>(std::ceil(p->GetEffectiveWidth() * scale)));
}

void CToolFormCore::SetOutlineScale(float factor) {
  const TPaintParam* p = CurrentParam();
  if (p == nullptr || !std::isfinite(factor)) return;
  // Truncated here rather than rounded up: 3.2 times 1.5 gives 4; results are kept between 1 and
  // 1,000,000.
  const double extent = std::trunc(double(p->GetEffectiveWidth()) * factor);
  outline_ = extent >= 1.0 ? static_cast<int32_t>(std::min(extent, 1.0e6)) : 1;
}

float CToolFormCore::GetNibSize() {
  const TPaintParam* p = CurrentParam();
  if (p == nullptr) return 0.0f;
  // An image nib reports its scale in percent, a parametric nib its width; with no parameter the
  // size is 0.
  return ImageNib(*p) ? p->nibScale * 100.0f : p->GetParametricWidth();
}

// The value goes to the number manager the nib kind uses, so the same range and handler apply as
// for the edit.
void CToolFormCore::SetNibSize(float value) {
  const TPaintParam* p = CurrentParam();
  if (p == nullptr) return;
  if (ImageNib(*p))
    numNibShpScl.SetValue(value);
  else
    numNibRadius.SetValue(value);
}

void CToolFormCore::GetNibSizeLimits(float& minimum, float& maximum) {
  const TPaintParam* p = CurrentParam();
  if (p != nullptr && ImageNib(*p)) {
    minimum = numNibShpScl.ValueMin();
    maximum = numNibShpScl.ValueMax();
  } else {
    minimum = numNibRadius.ValueMin();
    maximum = numNibRadius.ValueMax();
  }
}

bool CToolFormCore::HandleKey(int32_t key, int32_t shift) { return HandleToolKey(selection_, *this, key, shift); }

uint32_t CToolFormCore::ForeColor() const { return stroke_->GetColor(); }
uint32_t CToolFormCore::BackColor() const { return stroke_->GetBackColor(); }

// With a cell the cell holds the colours, and the stroke and profile follow through
// ColorCellChanged; without one they are updated here and the owner notified.
void CToolFormCore::SetForeColor(uint32_t colour) {
  if (cell_ != nullptr) {
    SColorValue v;
    BGRAToColorValue(colour, v);
    cell_->SetMainColor(v);  // its change runs ColorCellChanged
    return;
  }
  stroke_->SetColor(colour);
  AppProfile().fgCol = BGRAToColor(colour);
  if (OnColorsChanged) OnColorsChanged(stroke_->GetColor(), stroke_->GetBackColor());
}

void CToolFormCore::SetBackColor(uint32_t colour) {
  if (cell_ != nullptr) {
    SColorValue v;
    BGRAToColorValue(colour, v);
    cell_->SetSubColor(v);
    return;
  }
  stroke_->SetBackColor(colour);
  AppProfile().bgCol = BGRAToColor(colour);
  if (OnColorsChanged) OnColorsChanged(stroke_->GetColor(), stroke_->GetBackColor());
}

void CToolFormCore::ColorCellChanged() {
  // inColorChange_ stops a cell change raised while this runs from running it again.
  if (cell_ == nullptr || inColorChange_) return;
  inColorChange_ = true;
  ScopeExit clear([this] { inColorChange_ = false; });
  SColorValue main, sub;
  cell_->GetMainColor(main);
  cell_->GetSubColor(sub);
  const uint32_t fore = ColorValueToBGRA(main, 0);
  const uint32_t back = ColorValueToBGRA(sub, 0);
  // Stroke, profile and callback all take the same pair read from the cell.
  stroke_->SetColor(fore);
  stroke_->SetBackColor(back);
  CAppProfile& profile = AppProfile();
  profile.fgCol = BGRAToColor(fore);
  profile.bgCol = BGRAToColor(back);
  if (OnColorsChanged) OnColorsChanged(fore, back);
}

void CToolFormCore::LoadToolCursors(const CursorFileLoader& load) {
  const CAppProfile& profile = AppProfile();
  cursors_ = MakeToolCursorTables(profile.DrawToolCursor, profile.OtherToolCursor, profile.CursorFile, load);
  if (bound_ != nullptr && view_ != nullptr) view_->UpdateDrawWindowCursor();
}

// ---- options pane ----

void CToolFormCore::RefreshOptions(bool layout) {
  // No layout work in playback or while a refresh is running; layout false only re-applies the
  // tool.
  if (playback_ || inRefresh_) return;
  if (!layout) {
    ApplyTool();
    return;
  }
  // The flag is cleared by the scope's end, before ApplyTool runs.
  inRefresh_ = true;
  {
    ScopeExit clear([this] { inRefresh_ = false; });
    const uint8_t kind = selection_.Kind();
    SOptionLayoutInput in;
    in.kind = kind;
    in.param = items_ != nullptr ? &items_->GetPaintParam() : nullptr;
    in.paneWidth = view_ != nullptr ? view_->OptionPaneWidth() : 0;
    in.autoSave = AppProfile().DrawToolAutoSave;
    in.seedUseAllRight = view_ != nullptr ? view_->SeedUseAllRight() : 0;
    const ToolKindClass cls = ClassOfToolKind(kind);
    // Insert and delete permission come from the item list for painting tools and from the
    // gradient lists for the gradient tool; other kinds keep the input's defaults.
    if (cls == ToolKindClass::kPainting && items_ != nullptr) {
      in.canInsert = items_->CanInsertAt(-1);
      in.canDelete = items_->CanDelete(items_->CurrentIndex());
    } else if (cls == ToolKindClass::kGradient && gradientLists != nullptr) {
      in.canInsert = gradientLists->CanInsert();
      in.canDelete = gradientLists->CanDelete();
    }
    layout_ = LayOutOptions(in);
    if (cls == ToolKindClass::kPainting && items_ != nullptr && view_ != nullptr) {
      // inToolName_ is set around the text change so ToolNameChanged returns at its guard if the
      // view reports it.
      inToolName_ = true;
      ScopeExit clearName([this] { inToolName_ = false; });
      view_->SetToolNameText(Cp932ToUtf8(items_->GetPaintParam().name));
    }
    if (cls == ToolKindClass::kGradient && gradientLists != nullptr && view_ != nullptr) {
      inToolName_ = true;
      ScopeExit clearName([this] { inToolName_ = false; });
      view_->SetToolNameText(Cp932ToUtf8(gradientLists->CurrentName()));
    }
    // The colour-range kinds load their limit and toggles from the profile before the view applies
    // the layout.
    if (cls == ToolKindClass::kColourRange) LoadSeedParam();
    if (view_ != nullptr) {
      view_->ApplyOptionLayout(layout_, kind, in.param);
      std::string caption;
      ToolName(kind, caption);
      view_->SetOptionCaption(caption);
    }
  }
  ApplyTool();
}

// Fields are numbered as the setting-mask bits; a switch is written as 0 or 1.
void CToolFormCore::SetField(int32_t field, float value) { items_->SetRealField(field, value); }
void CToolFormCore::SetSwitch(int32_t field, bool value) { items_->SetSwitchField(field, value ? 1 : 0); }

void CToolFormCore::NibParamsToControl(const TPaintParam& p) {
  CAspectRotation* nib = view_ != nullptr ? view_->NibControl() : nullptr;
  if (nib == nullptr) return;
  SAspectParams a;
  // Parametric values go to the control in its units: a nib ratio of 0.75 shows as flattening 25,
  // and the minimum and air map values as percents.
  a.kind = p.nibFlag == 0 ? 1 : 0;
  a.maxRadius = p.GetParametricWidth();
  a.minRadius = p.min * 100.0f;
  a.flattening = 100.0f - p.nibRatio * 100.0f;
  a.rotation = p.nibAngle;
  a.percentA = p.airMapParam1 * 100.0f;
  a.percentB = p.airMapParam2 * 100.0f;
  nib->SetParams(a);
}

void CToolFormCore::LoadControlsFromItem() { LoadControlsFrom(items_->GetPaintParam()); }

void CToolFormCore::LoadControlsFrom(const TPaintParam& p) {
  const bool image = ImageNib(p);
  if (image) {
    float lo = 0, hi = 0;
    // The scale range comes back as factors and is turned into percents for the scale edit.
    BitmapNibScaleRange(p.nibImageWidth, p.nibImageHeight, lo, hi);
    lo *= 100.0f;
    hi *= 100.0f;
    // A minimum above the maximum (a nib too small one way and too large the other) leaves the
    // scale alone; the scale edit is then disabled.
    if (lo <= hi) numNibShpScl.SetRange(nullptr, p.nibScale * 100.0f, lo, hi);
  }
  CAspectRotation* nib = view_ != nullptr ? view_->NibControl() : nullptr;
  if (nib != nullptr) {
    nib->SetAspectEnabled(Bit(&p, 14));
    nib->SetNibListVisible(p.engine == 2);
    nib->SetMapping(image, p.nibImageWidth, p.nibImageHeight, p.nibScale * 100.0f);
    NibParamsToControl(p);
  }
  numToolDens.SetValue(p.opaque * 100.0f);
  numBrushSpace.SetValue(p.penSpacing * 100.0f);
  numBrushEfct1.SetValue(p.effect);
  numBrushEfct2.SetValue(p.env);
  numBrushEfct3.SetValue(p.speed);
  numNibRadius.SetValue(p.GetParametricWidth());
  if (image) numNibShpScl.SetValue(p.nibScale * 100.0f);
  numNibMinRad.SetValue(p.min * 100.0f);
  if (view_ != nullptr) {
    view_->SetGamma(p.gamma);
    {
      inToolName_ = true;
      ScopeExit clearName([this] { inToolName_ = false; });
      view_->SetToolNameText(Cp932ToUtf8(p.name));
    }
    // Modes 1 and 2 show the parameter's own air map kind; otherwise the edge switch gives 3 or 2,
    // and 2 is also the default.
    uint8_t kind = 2;
    if (p.airMapMode == 1 || p.airMapMode == 2)
      kind = p.airMap;
    else if (Bit(&p, 20))
      kind = p.ifEdge != 0 ? 3 : 2;
    view_->SetAirMap(p.airMapMode, kind, p.airMapParam1 * 100.0f, p.airMapParam2 * 100.0f);
    SOptionToggles t = view_->OptionToggles();
    t.prsDensity = p.ifTransparency != 0;
    t.prsSize = p.ifSize != 0;
    // The anti-alias toggle is on when nibFlag is 0, the inverse PaintParamChange writes back.
    t.antiAlias = p.nibFlag == 0;
    view_->SetOptionToggles(t);
    view_->RepaintBrushPane();
  }
}

void CToolFormCore::PaintParamChange(ChangeSender sender) {
  if (playback_ || inOptionChange_) return;
  if (items_ == nullptr) return;
  inOptionChange_ = true;
  bool changed = false;
  {
    // Runs for every sender, also when nothing changed: the flag is cleared first, then the pane
    // is rebuilt.
    ScopeExit finish([this] {
      inOptionChange_ = false;
      RefreshOptions(true);
    });
    TPaintParam& p = items_->GetPaintParam();
    const bool image = ImageNib(p);
    CAspectRotation* nib = view_ != nullptr ? view_->NibControl() : nullptr;
    switch (sender) {
      case ChangeSender::kToolDensity:
        // The control shows 1 to 100 and the field holds 0 to 1: 60 is stored as 0.6. changed
        // stays false while a tool is being selected, so nothing is auto-saved then.
        if (Bit(&p, 2) && Differs(numToolDens.Value(), p.opaque * 100.0f)) {
          SetField(2, numToolDens.Value() / 100.0f);
          changed = !selection_.Selecting();
        }
        break;
      case ChangeSender::kItemList:
        // Controls are loaded only when the list has items; the outline is updated either way.
        if (items_->GetCount() > 0) LoadControlsFromItem();
        UpdateOutlineExtent();
        break;
      case ChangeSender::kNibControl:
        if (nib == nullptr) break;
        if (image) {
          // An image nib writes its map scale in percent divided by 100; a parametric nib writes
          // the maximum radius unscaled.
          if (Bit(&p, 19) && Differs(nib->MapScale(), p.nibScale * 100.0f)) {
            SetField(19, nib->MapScale() / 100.0f);
            changed = true;
          }
        } else if (Bit(&p, 12) && Differs(nib->Params().maxRadius, p.GetParametricWidth())) {
          SetField(12, nib->Params().maxRadius);
          changed = true;
        }
        if (Bit(&p, 13) && Differs(nib->Params().minRadius, p.min * 100.0f)) {
          SetField(13, nib->Params().minRadius / 100.0f);
          changed = true;
        }
        // Flattening is inverted back into the ratio: 25 gives 0.75.
        if (Bit(&p, 14) && Differs((100.0f - nib->GetFlattening()) / 100.0f, p.nibRatio)) {
          SetField(14, (100.0f - nib->GetFlattening()) / 100.0f);
          changed = true;
        }
        if (Bit(&p, 15) && Differs(nib->GetRotation(), p.nibAngle)) {
          SetField(15, nib->GetRotation());
          changed = true;
        }
        // The edits follow the nib control even when no field was written.
        numNibRadius.SetValue(nib->Params().maxRadius);
        if (image) numNibShpScl.SetValue(nib->MapScale());
        numNibMinRad.SetValue(nib->Params().minRadius);
        UpdateOutlineExtent();
        break;
      case ChangeSender::kAirMap: {
        if (view_ == nullptr) break;
        uint8_t kind = 0;
        float x = 0, y = 0;
        view_->GetAirMap(kind, x, y);
        // Mode 1 writes only the kind, mode 2 the kind and both values as fractions, and any other
        // mode the edge switch when bit 20 allows.
        if (p.airMapMode == 1) {
          if (kind != p.airMap) {
            items_->SetIntField(16, kind);
            changed = true;
          }
        } else if (p.airMapMode == 2) {
          const bool valuesDiffer = Differs(x, p.airMapParam1 * 100.0f) || Differs(y, p.airMapParam2 * 100.0f);
          if (kind != p.airMap || valuesDiffer) {
            changed = true;
            items_->SetIntField(16, kind);
            SetField(17, x / 100.0f);
            SetField(18, y / 100.0f);
          }
          if (valuesDiffer) NibParamsToControl(p);
        } else if (Bit(&p, 20)) {
          // Kind 2 means no edge, matching the 3 or 2 LoadControlsFrom shows.
          const bool edge = kind != 2;
          if (edge != (p.ifEdge != 0)) {
            SetSwitch(20, edge);
            changed = true;
          }
        }
        break;
      }
      case ChangeSender::kSpacing:
        if (Bit(&p, 3) && Differs(numBrushSpace.Value(), p.penSpacing * 100.0f)) {
          SetField(3, numBrushSpace.Value() / 100.0f);
          changed = true;
        }
        break;
      case ChangeSender::kEffect1:
      case ChangeSender::kEffect2:
      case ChangeSender::kEffect3: {
        // Relies on kEffect1 to kEffect3 being consecutive to map them to fields 4 to 6; effect
        // values are stored unscaled.
        const int32_t field = 4 + static_cast<int32_t>(sender) - static_cast<int32_t>(ChangeSender::kEffect1);
        const TNumMngr& n = field == 4 ? numBrushEfct1 : field == 5 ? numBrushEfct2 : numBrushEfct3;
        const float now = field == 4 ? p.effect : field == 5 ? p.env : p.speed;
        if (Bit(&p, field) && Differs(n.Value(), now)) {
          SetField(field, n.Value());
          changed = true;
        }
        break;
      }
      case ChangeSender::kGamma:
        if (view_ != nullptr && Bit(&p, 7) && Differs(view_->Gamma(), p.gamma)) {
          SetField(7, view_->Gamma());
          changed = true;
        }
        break;
      case ChangeSender::kNibRadius:
        if (!image && Bit(&p, 12) && Differs(numNibRadius.Value(), p.GetParametricWidth())) {
          SetField(12, numNibRadius.Value());
          changed = true;
        }
        if (nib != nullptr) nib->SetMaxRadius(numNibRadius.Value());
        UpdateOutlineExtent();
        break;
      case ChangeSender::kNibScale:
        if (image && Bit(&p, 19) && Differs(numNibShpScl.Value(), p.nibScale * 100.0f)) {
          SetField(19, numNibShpScl.Value() / 100.0f);
          changed = true;
        }
        if (nib != nullptr) nib->SetMapScale(numNibShpScl.Value());
        UpdateOutlineExtent();
        break;
      case ChangeSender::kMinRadius:
        if (Bit(&p, 13) && Differs(numNibMinRad.Value(), p.min * 100.0f)) {
          SetField(13, numNibMinRad.Value() / 100.0f);
          changed = true;
        }
        if (nib != nullptr) nib->SetMinRadius(numNibMinRad.Value());
        break;
      case ChangeSender::kPrsDensity:
      case ChangeSender::kPrsSize: {
        if (view_ == nullptr) break;
        const SOptionToggles t = view_->OptionToggles();
        const int32_t field = sender == ChangeSender::kPrsDensity ? 8 : 9;
        const bool pressed = field == 8 ? t.prsDensity : t.prsSize;
        const bool now = (field == 8 ? p.ifTransparency : p.ifSize) != 0;
        if (Bit(&p, field) && pressed != now) {
          SetSwitch(field, pressed);
          changed = true;
        }
        break;
      }
      case ChangeSender::kAntiAlias: {
        if (view_ == nullptr) break;
        // The toggle shows anti-alias on, which the field stores as nibFlag 0; the nib control's
        // kind follows the same flag.
        const bool flag = !view_->OptionToggles().antiAlias;
        if (Bit(&p, 21) && flag != (p.nibFlag != 0)) {
          SetSwitch(21, flag);
          changed = true;
        }
        if (nib != nullptr) nib->SetKind(flag ? 0 : 1);
        break;
      }
    }
    // The nib popup opens at its first item again after any option change.
    nibPopupIndex_ = 0;
    // Saves only when a field was written and auto-save is on.
    if (changed && AppProfile().DrawToolAutoSave) items_->SaveSettings();
  }
}

// The colour-range kinds keep anti-alias in the profile; every other kind keeps it in the paint
// parameter.
void CToolFormCore::ToolAntiAliasChange() {
  const uint8_t kind = selection_.Kind();
  if (kind == 3 || kind == 22 || kind == 28)
    SeedParamChange();
  else
    PaintParamChange(ChangeSender::kAntiAlias);
}

void CToolFormCore::SeedParamChange() {
  if (inSeedChange_ || view_ == nullptr || playback_) return;
  inSeedChange_ = true;
  ScopeExit clear([this] { inSeedChange_ = false; });
  CAppProfile& profile = AppProfile();
  const SOptionToggles t = view_->OptionToggles();
  // Rounded half up: 12.5 gives 13 and 12.4 gives 12.
  const int32_t limit = static_cast<int32_t>(std::trunc(numSeedRange.Value() + 0.5f));
  const uint8_t kind = selection_.Kind();
  // Kinds 3 and 22 share the fill settings and 28 has its own; any other kind writes nothing.
  if (kind == 3 || kind == 22) {
    profile.fillLimit = limit;
    profile.fillTarget = t.seedUseAll ? 1 : 0;
    profile.fillAntiAlias = t.antiAlias;
  } else if (kind == 28) {
    profile.wandLimit = limit;
    profile.wandTarget = t.seedUseAll ? 1 : 0;
    profile.wandAntiAlias = t.antiAlias;
  }
}

void CToolFormCore::LoadSeedParam() {
  if (inSeedChange_ || view_ == nullptr) return;
  // While the guard is set, SeedParamChange returns at once, so setting the edit and toggles below
  // cannot write back into the profile.
  inSeedChange_ = true;
  ScopeExit clear([this] { inSeedChange_ = false; });
  const CAppProfile& profile = AppProfile();
  const uint8_t kind = selection_.Kind();
  const bool wand = kind == 28;
  numSeedRange.SetValue(static_cast<float>(wand ? profile.wandLimit : profile.fillLimit));
  SOptionToggles t = view_->OptionToggles();
  t.seedUseAll = (wand ? profile.wandTarget : profile.fillTarget) != 0;
  t.antiAlias = wand ? profile.wandAntiAlias : profile.fillAntiAlias;
  view_->SetOptionToggles(t);
}

void CToolFormCore::ToolNameChanged() {
  if (inToolName_ || view_ == nullptr || items_ == nullptr || playback_) return;
  inToolName_ = true;
  ScopeExit clear([this] { inToolName_ = false; });
  // With the item list hidden the name goes to the gradient strip's current item, and only when
  // that index is valid.
  if (!layout_.Visible(OptionControl::kItemList)) {
    // The gradient tool names the strip's current gradient.
    if (layout_.Visible(OptionControl::kGradList) && gradientLists != nullptr && gradientLists->Strip() != nullptr) {
      CGradientListCore& strip = *gradientLists->Strip();
      if (strip.IsValidIndex(strip.CurrentIndex()))
        strip.SetItemText(strip.CurrentIndex(), Utf8ToCp932(view_->ToolNameText()));
    }
    return;
  }
  TPaintParam& p = items_->GetPaintParam();
  // A tool without bit 0 keeps its name; the text is compared in Cp932, as it is stored.
  if (!Bit(&p, 0)) return;
  const std::string text = Utf8ToCp932(view_->ToolNameText());
  if (text == p.name) return;
  items_->SetItemName(false, text);
  if (AppProfile().DrawToolAutoSave) items_->SaveSettings();
}

void CToolFormCore::OptionSave() {
  if (items_ == nullptr || playback_) return;
  items_->SaveSettings();
  // Engine 2 re-applies the whole tool; other engines copy the parameter straight onto the stroke.
  if (items_->PenEngine() == 2)
    ApplyTool();
  else
    items_->GetPaintParam().ApplyToStroke(*stroke_);
}

TNumMngr* CToolFormCore::LabelNumber(int32_t label) {
  switch (label) {
    case 0: return &numToolDens;
    case 1: return &numBrushSpace;
    case 2: return &numBrushEfct1;
    case 3: return &numBrushEfct2;
    case 4: return &numBrushEfct3;
    // Label 5 drives the scale or the radius, as RadiusLabelDrivesScale decides; unknown labels
    // give null, and the label handlers then do nothing.
    case 5: return RadiusLabelDrivesScale() ? &numNibShpScl : &numNibRadius;
    case 6: return &numNibMinRad;
    case 7: return &numGradRep;
    default: return nullptr;
  }
}

float CToolFormCore::LabelBeginDrag(int32_t label) {
  TNumMngr* n = LabelNumber(label);
  if (n == nullptr) return 0.0f;
  const float x = n->GetPosition();
  // The radius is dragged in filtered position space: the start is reported filtered and LabelDrag
  // unfilters, so both agree.
  return n == &numNibRadius ? NibRadiusInFilter(x) : x;
}

void CToolFormCore::LabelDrag(int32_t label, float position) {
  TNumMngr* n = LabelNumber(label);
  if (n == nullptr || !AppProfile().EnbLabelDrag) return;
  // Positions are kept between 0 and 1; nothing moves unless label dragging is enabled in the
  // profile.
  const float p = std::clamp(position, 0.0f, 1.0f);
  n->SetPosition(n == &numNibRadius ? NibRadiusOutFilter(p) : p);
}

void CToolFormCore::LabelDblClick(int32_t label) {
  TNumMngr* n = LabelNumber(label);
  // Resets to the default only when double-click reset is enabled in the profile.
  if (n != nullptr && AppProfile().EnbLabelDblClk) n->ResetValue();
}

// ---- ToolSelectionHost ----

void CToolFormCore::EnableToolDensity(bool enabled) {
  if (view_ != nullptr) view_->EnableToolDensity(enabled);
}
uint8_t CToolFormCore::SubPaintShape() { return view_ != nullptr ? view_->SubPaintShape() : 0; }
void CToolFormCore::SetSubPaintShape(uint8_t shape) {
  if (view_ != nullptr) view_->SetSubPaintShape(shape);
}
void CToolFormCore::PressGroupButton(uint8_t group, TtFGlyphType glyph) {
  if (view_ != nullptr) view_->PressGroupButton(group, glyph);
}
void CToolFormCore::SetItemListPaintKind(uint8_t paintKind) {
  if (items_ != nullptr) items_->SetPaintKind(paintKind);
}
int32_t CToolFormCore::StrokeEngine() { return owner_.StrokeEngine(); }
void CToolFormCore::ToggleStrokeEngine() { owner_.ToggleStrokeEngine(); }
bool CToolFormCore::AutoFreeHand() { return AppProfile().AutoFreeHand; }

void CToolFormCore::DropToolHandler(bool cancel) {
  (void)cancel;  // the window drops and picks its handler in one call (below)
}
void CToolFormCore::UpdateToolCursorAtMouse() {
  if (view_ != nullptr) view_->UpdateDrawWindowCursor();
}
void CToolFormCore::PickToolHandler() {
  if (bound_ != nullptr) bound_->SelectToolHandler();
}

// ---- ToolKeyHost ----

void CToolFormCore::FlipFloatVisibility() {
  if (view_ != nullptr) view_->FlipFloatVisibility();
}
void CToolFormCore::SetEventWait(int32_t wait) { AppProfile().eventWait = wait; }
bool CToolFormCore::ToolFindNext() { return AppProfile().ToolFindNext; }
bool CToolFormCore::ButtonOpenedMenu(uint8_t group) { return view_ != nullptr && view_->ButtonOpenedMenu(group); }
bool CToolFormCore::ItemListVisible() { return layout_.Visible(OptionControl::kItemList); }
bool CToolFormCore::GradientListVisible() { return layout_.Visible(OptionControl::kGradList); }

void CToolFormCore::StepItemList(int32_t delta) {
  if (items_ == nullptr) return;
  const int32_t to = items_->CurrentIndex() + delta;
  // A step past either end is ignored; there is no wrap.
  if (items_->IsValidIndex(to)) items_->SelectItem(to, true);
}

void CToolFormCore::StepGradientList(int32_t delta) {
  if (stepGradientList) {
    stepGradientList(delta);
    return;
  }
  // Without the callback the keys only log a note.
  DebugOut("No gradient list is bound: E and R do not step through gradients.\n");
}

void CToolFormCore::SwapColors() {
  // Both cell colours are set before ColorCellChanged runs, so the stroke gets the swapped pair at
  // once.
  if (cell_ != nullptr) {
    SColorValue main, sub;
    cell_->GetMainColor(main);
    cell_->GetSubColor(sub);
    cell_->SetSubColor(main);
    cell_->SetMainColor(sub);
    ColorCellChanged();
    return;
  }
  // The foreground is saved first because SetForeColor overwrites it; each setter notifies, so
  // OnColorsChanged fires twice.
  const uint32_t fore = stroke_->GetColor();
  SetForeColor(stroke_->GetBackColor());
  SetBackColor(fore);
}

bool CToolFormCore::HasDocument() { return bound_ != nullptr && bound_->Paper() != nullptr; }

void CToolFormCore::MoveSelectedLayer(bool up) {
  if (moveSelectedLayer)
    moveSelectedLayer(up);
  else
    DebugOut("No layer pane is bound: Ctrl+[ and Ctrl+] do not move layers.\n");
}

void CToolFormCore::SelectVisibleLayer(bool next) {
  if (selectVisibleLayer)
    selectVisibleLayer(next);
  else
    DebugOut("No layer pane is bound: Alt+[ and Alt+] do not select layers.\n");
}

void CToolFormCore::NibSizeStep(bool shift, float delta) {
  // Shift steps the minimum radius instead of the size.
  if (shift) {
    if (delta > 0)
      numNibMinRad.StepUp(nullptr, false);
    else
      numNibMinRad.StepDown(nullptr, false);
    return;
  }
  const TPaintParam* p = CurrentParam();
  if (p != nullptr && ImageNib(*p)) {
    float lo = 0, hi = 0;
    BitmapNibScaleRange(p->nibImageWidth, p->nibImageHeight, lo, hi);
    lo *= 100.0f;
    hi *= 100.0f;
    // A scale range that cannot be edited leaves the size unchanged.
    if (!NibScaleEditable(lo, hi)) return;
    numNibShpScl.SetPosition(NibScaleStep(numNibShpScl.GetPosition(), delta, lo, hi));
  } else {
    // A parametric nib steps its radius by position, 0.05 per press from NibSizeUp and
    // NibSizeDown.
    numNibRadius.SetPosition(NibRadiusStep(numNibRadius.GetPosition(), delta));
  }
}

void CToolFormCore::NibSizeUp(bool shift) { NibSizeStep(shift, 0.05f); }
void CToolFormCore::NibSizeDown(bool shift) { NibSizeStep(shift, -0.05f); }

}  // namespace tf
