/*
 * Holds the new-document dialog's preset list and the model behind the dialog. Preset table
 * indexes are mapped to list rows, with a separator row after each group. Width, height and
 * resolution are kept in step with the chosen preset, the units, the orientation and the five
 * editable user presets. Start loads the user records. Each selection, click, unit change or
 * number edit then runs through DocumentSizeChange, which a busy flag guards against its own
 * change handlers. StorePresets hands the records back, and FillResult gives the final pixel size.
 */
#include "app/NewDocumentModel.h"

#include <algorithm>
#include <cmath>

#include "platform/ResourceText.h"
#include "platform/Text.h"
#include "raster/LengthUnit.h"

namespace tf {

namespace {

// How many table entries each list group holds, in table order. The 11 sizes add up to the 40
// preset entries.
constexpr int32_t kGroupSizes[kNewPresetGroups] = {1, 5, 6, 3, 3, 3, 3, 3, 3, 3, 7};

// at[i] is the list row of the separator that follows group i: 1, 7, 14, 18, 22, 26, 30, 34, 38,
// 42, 50. Each row is the end of the previous group plus that group's size plus one separator.
struct SPositions {
  int32_t at[kNewPresetGroups];
  SPositions() {
    at[0] = kGroupSizes[0];
    for (int32_t i = 1; i < kNewPresetGroups; ++i) at[i] = at[i - 1] + kGroupSizes[i] + 1;
  }
};

const SPositions& Positions() {
  static const SPositions positions;
  return positions;
}

// Names of the fixed entries that are no texts of the language module.
const char* const kFixedNames[kNewPresetCount] = {
    nullptr, "1",      "2",      "3",      "4",      "5",  "QVGA", "VGA", "SVGA", "XGA", "SXGA", "UXGA", "A6",
    "A5",    "A4",     "B6",     "B5",     "B4",     "B6 JIS", "B5 JIS", "B4 JIS", "F0", "F2", "F4", "P0", "P2",
    "P4",    "M0",     "M2",     "M4",     nullptr,  nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr};

// Rounds half up for positive values: 2.5 gives 3 and 2.49 gives 2.
int32_t RoundPixels(double v) { return static_cast<int32_t>(std::trunc(v + 0.5)); }

}  // namespace

// Each entry is unit index, resolution, width and height, in the unit that ConvertUnit and
// UnitShortNames take. Entries with fractional sides such as 8.5 keep their exact value.
const SNewPresetEntry kNewPresets[kNewPresetCount] = {
    {0, 72, 512, 512},                                                                       // カスタム
    {0, 72, 640, 480}, {0, 72, 640, 480}, {0, 72, 640, 480}, {0, 72, 640, 480}, {0, 72, 640, 480},  // users
    {0, 72, 320, 240}, {0, 72, 640, 480}, {0, 72, 800, 600}, {0, 72, 1024, 768}, {0, 72, 1280, 1024},
    {0, 72, 1600, 1200},
    {3, 150, 148, 105}, {3, 150, 210, 148}, {3, 150, 297, 210},
    {3, 150, 176, 125}, {3, 150, 250, 176}, {3, 150, 353, 250},
    {3, 150, 182, 128}, {3, 150, 257, 182}, {3, 150, 364, 257},
    {3, 150, 180, 140}, {3, 150, 240, 190}, {3, 150, 333, 242},
    {3, 150, 180, 120}, {3, 150, 240, 160}, {3, 150, 333, 220},
    {3, 150, 180, 100}, {3, 150, 240, 140}, {3, 150, 333, 190},
    {3, 150, 148, 100}, {1, 150, 11, 8.5f}, {1, 150, 14, 8.5f},
    {3, 150, 127, 89},  {3, 150, 165, 120}, {3, 150, 178, 127}, {1, 150, 8, 6}, {1, 150, 10, 8}, {1, 150, 12, 10},
    {1, 150, 14, 11},
};

// Fixed names come first. The user rows are named by their digits, Custom has its own text, and
// the last ten entries (table 30 and up) take language texts in table order.
std::string NewPresetName(int32_t t) {
  if (t < 0 || t >= kNewPresetCount) return std::string();
  if (kFixedNames[t] != nullptr) return kFixedNames[t];
  static const TextId kTexts[] = {TextId::NewPresetPostcard, TextId::NewPresetLetter,    TextId::NewPresetLegal,
                                  TextId::NewPresetL,        TextId::NewPresetCabinet,   TextId::NewPreset2L,
                                  TextId::NewPresetYatsugiri, TextId::NewPresetMutsugiri, TextId::NewPresetYotsugiri,
                                  TextId::NewPresetOyotsugiri};
  if (t == kNewPresetCustom) return Tx(TextId::NewPresetCustom);
  return Tx(kTexts[t - 30]);
}

const int32_t* NewPresetPositions() { return Positions().at; }

// Moves past one separator for each group boundary the index reaches. Preset 6 gives 6 → 7 (past
// at[0]=1) → 8 (past at[1]=7), so row 8.
int32_t NewPresetToList(int32_t t) {
  int32_t index = t;
  for (int32_t i = 0; i < kNewPresetGroups && index >= Positions().at[i]; ++i) ++index;
  return index;
}

// Undoes NewPresetToList. The boundaries are shifted by i because i separators have already been
// removed. Row 8 gives 7 (≥1) → 6 (≥6) → stops (6<12), so preset 6.
int32_t NewListToPreset(int32_t l) {
  int32_t index = l;
  for (int32_t i = 0; i < kNewPresetGroups && index >= Positions().at[i] - i; ++i) --index;
  return index;
}

// A separator row does not survive the round trip. Row 7 maps to preset 5, and preset 5 maps back
// to row 6.
bool IsNewPresetSeparator(int32_t l) {
  if (l < 0 || l >= kNewPresetListCount) return false;
  return NewPresetToList(NewListToPreset(l)) != l;
}

// The unit is clamped into the four short names. %0.5g prints up to five significant digits, so 11
// prints as 11 and 8.5 as 8.5.
std::string NewPresetSizeText(float width, float height, int32_t unit) {
  const int32_t u = std::clamp(unit, 0, 3);
  return FormatC("%0.5g %s %0.5g %s", static_cast<double>(width), "×", static_cast<double>(height),
                 UnitShortNames[u].data());
}

// Pixels show as whole numbers; other units show up to six significant digits.
const char* NewSizeFormat(int32_t unit) { return unit == luPixel ? "%1.0f" : "%1.6g"; }

// Sides range from 1 to 10000 and resolution from 72 to 600 until a preset or unit narrows them.
// Each number model's change handler feeds DocumentSizeChange with its own sender.
CNewDocumentModel::CNewDocumentModel() {
  SNumMngrProps size;
  size.value = 1;
  size.valueDefault = 1;
  size.valueMin = 1;
  size.valueMax = 10000;
  size.wrapMax = 10000;
  NumWidth.Load(size);
  NumHeight.Load(size);
  SNumMngrProps res;
  res.value = 72;
  res.valueDefault = 72;
  res.valueMin = 72;
  res.valueMax = 600;
  res.wrapMax = 600;
  NumResolution.Load(res);
  for (SPaperPreset& p : user_) p = {0, 72, 640, 480, false};
  NumWidth.OnChange = [this](TNumMngr*) { DocumentSizeChange(sNumWidth); };
  NumHeight.OnChange = [this](TNumMngr*) { DocumentSizeChange(sNumHeight); };
  NumResolution.OnChange = [this](TNumMngr*) { DocumentSizeChange(sNumResolution); };
}

// records must hold kNewUserPresetCount entries. The units start as pixels, and Custom is selected
// without recomputing anything.
void CNewDocumentModel::Start(const SPaperPreset* records, bool clipboardPicture, int32_t clipWidth,
                              int32_t clipHeight) {
  for (int32_t i = 0; i < kNewUserPresetCount; ++i) user_[i] = records[i];
  unitW_ = unitH_ = luPixel;
  SelectListQuiet(NewPresetToList(kNewPresetCustom));
  // With a clipboard picture the dialog stays on Custom with the picture's size. The sign is
  // dropped because the size may come in negative.
  if (clipboardPicture) {
    NumWidth.SetValue(static_cast<float>(std::abs(clipWidth)));
    NumHeight.SetValue(static_cast<float>(std::abs(clipHeight)));
  } else {
    // Otherwise the first user preset is selected and applied as if it were picked from the list.
    SelectListQuiet(NewPresetToList(kNewPresetFirstUser));
    DocumentSizeChange(sCmbType);
  }
}

void CNewDocumentModel::StorePresets(SPaperPreset* records) const {
  for (int32_t i = 0; i < kNewUserPresetCount; ++i) records[i] = user_[i];
}

void CNewDocumentModel::SelectListQuiet(int32_t listIndex) {
  listIndex_ = listIndex;
  previousIndex_ = listIndex;
}

void CNewDocumentModel::SelectListItem(int32_t listIndex) {
  if (listIndex < 0 || listIndex >= kNewPresetListCount) return;
  // Picking the current row again stores it and recomputes nothing.
  if (listIndex == previousIndex_) {
    listIndex_ = listIndex;
    return;
  }
  // A separator steps one row in the direction of travel. Moving down from row 6 onto 7 lands on
  // 8; moving up from 8 lands on 6.
  if (IsNewPresetSeparator(listIndex)) listIndex += listIndex < previousIndex_ ? -1 : 1;
  listIndex_ = listIndex;
  previousIndex_ = listIndex;
  DocumentSizeChange(sCmbType);
}

void CNewDocumentModel::ClickOrientation(bool vertical) {
  // Orientation is enabled only while a fixed preset is selected; see the end of
  // DocumentSizeChange.
  if (!orientationEnabled_) return;
  vertical_ = vertical;
  DocumentSizeChange(vertical ? sRadVertical : sRadHorizontal);
}

void CNewDocumentModel::SelectUnit(bool height, int32_t unit) {
  if (unit < 0 || unit > 3) return;
  (height ? unitH_ : unitW_) = unit;
  DocumentSizeChange(height ? sCmbHeight : sCmbWidth);
}

void CNewDocumentModel::SetTransparent(bool transparent) {
  transparent_ = transparent;
  UpdateUserSettings();
}

// The handler returns at once because busy_ is set, so the value changes without a recursive
// recompute.
void CNewDocumentModel::SetValueQuiet(TNumMngr& model, float value) {
  // Inside DocumentSizeChange the model's change handler meets the re-entry flag.
  model.SetValue(value);
}

// Compares one side in whole pixels. A pixel entry is compared at the current resolution.
bool CNewDocumentModel::MatchSide(const SNewPresetEntry& e, float entrySide, float current, int32_t currentUnit,
                                  float res) const {
  const auto eu = static_cast<uint8_t>(e.unit);
  const auto er = static_cast<float>(e.resolution);
  if (eu == luPixel) {
    return RoundPixels(ConvertUnit(static_cast<uint8_t>(currentUnit), luPixel, current, res)) == RoundPixels(entrySide);
  }
  // Other entries pass through their own unit and then to pixels at the entry's resolution, so the
  // physical size decides. For example, 297 in the entry's unit matches at any dialog resolution.
  const float inEntryUnit = ConvertUnit(static_cast<uint8_t>(currentUnit), eu, current, res);
  return RoundPixels(ConvertUnit(eu, luPixel, inEntryUnit, er)) == RoundPixels(ConvertUnit(eu, luPixel, entrySide, er));
}

// The first fixed entry in table order wins. For each entry the swapped, upright sides are tried
// before the lying ones, so a square entry always comes out upright. 480 wide by 640 high pixels
// at 72 selects the 640 × 480 entry upright. With no match the list falls back to Custom.
void CNewDocumentModel::MatchFixedPreset() {
  const float res = NumResolution.Value();
  const float w = NumWidth.Value();
  const float h = NumHeight.Value();
  for (int32_t t = kNewPresetFirstFixed; t < kNewPresetCount; ++t) {
    const SNewPresetEntry& e = kNewPresets[t];
    if (MatchSide(e, e.width, h, unitH_, res) && MatchSide(e, e.height, w, unitW_, res)) {
      SelectListQuiet(NewPresetToList(t));
      vertical_ = true;
      return;
    }
    if (MatchSide(e, e.width, w, unitW_, res) && MatchSide(e, e.height, h, unitH_, res)) {
      SelectListQuiet(NewPresetToList(t));
      vertical_ = false;
      return;
    }
  }
  SelectListQuiet(NewPresetToList(kNewPresetCustom));
}

void CNewDocumentModel::DocumentSizeChange(Sender sender) {
  // Setting a number model's value fires its handler, which comes back here; busy_ turns that
  // re-entry away.
  if (busy_) return;
  const int32_t t = TableIndex();
  if (t < 0 || t >= kNewPresetCount) return;
  busy_ = true;
  const bool builtIn = t >= kNewPresetFirstFixed;
  const bool userPreset = t >= kNewPresetFirstUser && t < kNewPresetFirstFixed;
  if (sender == sCmbType || sender == sRadHorizontal || sender == sRadVertical) {
    // Custom keeps the current numbers. The method returns before the caption and user presets are
    // touched.
    if (t == kNewPresetCustom) {
      orientationEnabled_ = false;
      busy_ = false;
      return;
    }
    SNewPresetEntry e = kNewPresets[t];
    // A user preset supplies its own unit (clamped to 0..3), resolution, sides and transparency in
    // place of the table row.
    if (userPreset) {
      const SPaperPreset& p = user_[t - kNewPresetFirstUser];
      e = {std::clamp(p.unit, 0, 3), p.dpi, p.w, p.h};
      transparent_ = p.transparent;
    }
    unitW_ = unitH_ = e.unit;
    rememberedUnitW_ = rememberedUnitH_ = e.unit;
    const SUnitLimits limits = GetSizeLimits(static_cast<uint8_t>(e.unit), static_cast<float>(e.resolution));
    // The ranges are set for the preset's unit before its values are set, so the values are
    // clamped against the new limits.
    NumWidth.SetRange(nullptr, NumWidth.Value(), limits.min, limits.max);
    NumHeight.SetRange(nullptr, NumHeight.Value(), limits.min, limits.max);
    float w = e.width;
    float h = e.height;
    // Only fixed presets turn for the upright orientation; user presets keep their sides as
    // stored.
    if (builtIn && vertical_) std::swap(w, h);
    SetValueQuiet(NumWidth, w);
    SetValueQuiet(NumHeight, h);
    // The remembered sides are read back from the models, so they hold any clamping the range
    // applied.
    rememberedW_ = NumWidth.Value();
    rememberedH_ = NumHeight.Value();
    SetValueQuiet(NumResolution, static_cast<float>(e.resolution));
  } else {
    const float res = NumResolution.Value();
    const SUnitLimits lw = GetSizeLimits(static_cast<uint8_t>(unitW_), res);
    const SUnitLimits lh = GetSizeLimits(static_cast<uint8_t>(unitH_), res);
    NumWidth.SetRange(nullptr, NumWidth.Value(), lw.min, lw.max);
    NumHeight.SetRange(nullptr, NumHeight.Value(), lh.min, lh.max);
  }
  // The resolution keeps the pixel size within 8 .. 10000.
  {
    const float res = NumResolution.Value();
    const float inchesW = ConvertUnit(static_cast<uint8_t>(unitW_), luInch, NumWidth.Value(), res);
    const float inchesH = ConvertUnit(static_cast<uint8_t>(unitH_), luInch, NumHeight.Value(), res);
    const SUnitLimits r = GetResolutionLimits(std::max(inchesW, inchesH));
    // When no resolution fits the largest side (min above max), the resolution range is left as it
    // was.
    if (r.min <= r.max) NumResolution.SetRange(nullptr, NumResolution.Value(), r.min, r.max);
  }
  // A typed number becomes the remembered value in its unit. A resolution change records both
  // sides, so PixelWidth and PixelHeight follow it.
  switch (sender) {
    case sNumResolution:
      rememberedW_ = NumWidth.Value();
      rememberedUnitW_ = unitW_;
      rememberedH_ = NumHeight.Value();
      rememberedUnitH_ = unitH_;
      break;
    case sNumWidth:
      rememberedW_ = NumWidth.Value();
      rememberedUnitW_ = unitW_;
      break;
    case sNumHeight:
      rememberedH_ = NumHeight.Value();
      rememberedUnitH_ = unitH_;
      break;
    // A unit change converts the remembered value and leaves it unchanged. Pixels 640 at 72 show
    // as 8.8889 inches, and going back gives 640 again, not a rounded 640.0008.
    case sCmbWidth:
      SetValueQuiet(NumWidth, ConvertUnit(static_cast<uint8_t>(rememberedUnitW_), static_cast<uint8_t>(unitW_),
                                          rememberedW_, NumResolution.Value()));
      break;
    case sCmbHeight:
      SetValueQuiet(NumHeight, ConvertUnit(static_cast<uint8_t>(rememberedUnitH_), static_cast<uint8_t>(unitH_),
                                           rememberedH_, NumResolution.Value()));
      break;
    default: break;
  }
  // User presets are never matched away, because editing one rewrites it through
  // UpdateUserSettings.
  if (sender != sCmbType && (builtIn || t == kNewPresetCustom)) MatchFixedPreset();
  orientationEnabled_ = TableIndex() >= kNewPresetFirstFixed;
  caption_ = TxFormat(TextId::NewImageGroupSize, PixelWidth(), PixelHeight());
  // busy_ is cleared before UpdateUserSettings, which sets no model values.
  busy_ = false;
  UpdateUserSettings();
}

// Only a selected user preset is written. Both sides are stored in the width's unit, and the
// resolution is rounded to whole dots.
void CNewDocumentModel::UpdateUserSettings() {
  const int32_t t = TableIndex();
  if (t < kNewPresetFirstUser || t >= kNewPresetFirstFixed) return;
  SPaperPreset& p = user_[t - kNewPresetFirstUser];
  const float res = NumResolution.Value();
  p.unit = unitW_;
  p.dpi = RoundPixels(res);
  p.w = ConvertUnit(static_cast<uint8_t>(rememberedUnitW_), static_cast<uint8_t>(unitW_), rememberedW_, res);
  p.h = ConvertUnit(static_cast<uint8_t>(rememberedUnitH_), static_cast<uint8_t>(unitW_), rememberedH_, res);
  p.transparent = transparent_;
}

// Separators and Custom show no size text. User rows show their stored record, and fixed rows show
// the table values.
std::string CNewDocumentModel::ItemSizeText(int32_t listIndex) const {
  if (IsNewPresetSeparator(listIndex)) return std::string();
  const int32_t t = NewListToPreset(listIndex);
  if (t <= kNewPresetCustom || t >= kNewPresetCount) return std::string();
  if (t < kNewPresetFirstFixed) {
    const SPaperPreset& p = user_[t - kNewPresetFirstUser];
    return NewPresetSizeText(p.w, p.h, p.unit);
  }
  const SNewPresetEntry& e = kNewPresets[t];
  return NewPresetSizeText(e.width, e.height, e.unit);
}

// The size comes from the remembered value and unit, not the shown one. 8 inches at 72 gives 576.
int32_t CNewDocumentModel::PixelWidth() const {
  return RoundPixels(ConvertUnit(static_cast<uint8_t>(rememberedUnitW_), luPixel, rememberedW_, NumResolution.Value()));
}

int32_t CNewDocumentModel::PixelHeight() const {
  return RoundPixels(ConvertUnit(static_cast<uint8_t>(rememberedUnitH_), luPixel, rememberedH_, NumResolution.Value()));
}

// The result is in pixels and rounded whole dots, whatever units the dialog shows.
void CNewDocumentModel::FillResult(TNewDocumentValue& value) const {
  value.width = PixelWidth();
  value.height = PixelHeight();
  value.resolution = RoundPixels(NumResolution.Value());
  value.transparent = transparent_;
}

}  // namespace tf
