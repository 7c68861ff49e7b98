// File > New without its window: the preset table and its list positions, the five user presets,
// the size, unit and resolution arithmetic of the new-document dialog.
#pragma once
// The dialog (app/qt/FormNew.h) shows the preset list, the number edits over the models here and
// the unit lists; it tells the model what the user changed (the sender) and shows what follows.
// The preset list holds the 40 entries with an empty separator item after each group but the
// last: 50 items, the index arithmetic below counting the separators.
#include <cstdint>
#include <string>

#include "program/AppProfile.h"
#include "controls/NumMngr.h"

namespace tf {

// What File > New asks for.
struct TNewDocumentValue {
  std::string name;
  int32_t width = 0;
  int32_t height = 0;
  int32_t resolution = 72;
  bool transparent = false;
};

struct SNewPresetEntry {
  int32_t unit;
  int32_t resolution;
  float width;  // the long side for the fixed presets
  float height;
};

inline constexpr int32_t kNewPresetCount = 40;
inline constexpr int32_t kNewPresetGroups = 11;
inline constexpr int32_t kNewPresetListCount = 50;
inline constexpr int32_t kNewPresetCustom = 0;
inline constexpr int32_t kNewPresetFirstUser = 1;
inline constexpr int32_t kNewPresetFirstFixed = 6;
inline constexpr int32_t kNewUserPresetCount = 5;

extern const SNewPresetEntry kNewPresets[kNewPresetCount];
// The entry's name in the list.
std::string NewPresetName(int32_t tableIndex);
// The eleven list positions: 1, 7, 14, 18, 22, 26, 30, 34, 38, 42, 50.
const int32_t* NewPresetPositions();
int32_t NewPresetToList(int32_t tableIndex);
int32_t NewListToPreset(int32_t listIndex);
// A separator item (an empty line of the list).
bool IsNewPresetSeparator(int32_t listIndex);
// "%0.5g %s %0.5g %s": width, "×", height and the unit's short name.
std::string NewPresetSizeText(float width, float height, int32_t unit);
// The edits' formats: "%1.0f" for pixels, "%1.6g" for the other units.
const char* NewSizeFormat(int32_t unit);

class CNewDocumentModel {
 public:
  enum Sender : uint8_t { sNone, sCmbType, sRadHorizontal, sRadVertical, sNumWidth, sNumHeight, sNumResolution,
                          sCmbWidth, sCmbHeight };
  CNewDocumentModel();

  // Creation: the user presets from the settings (records 0 to 4), pixels in both unit lists,
  // "カスタム" selected; then the clipboard picture's size when there is one (clip box first,
  // set as typing would), else user preset "1" applied.
  void Start(const SPaperPreset* settingsRecords, bool clipboardPicture, int32_t clipWidth, int32_t clipHeight);
  // The user presets back into the settings records 0 to 4 (OK and Cancel both).
  void StorePresets(SPaperPreset* settingsRecords) const;

  // The user's changes.
  // The preset list moved to an item: nothing when the same; a separator moves one further in the
  // direction of travel.
  void SelectListItem(int32_t listIndex);
  void ClickOrientation(bool vertical);
  void SelectUnit(bool height, int32_t unit);
  void SetTransparent(bool transparent);

  void DocumentSizeChange(Sender sender);
  void UpdateUserSettings();

  // The state the dialog shows.
  TNumMngr NumWidth, NumHeight, NumResolution;
  int32_t ListIndex() const { return listIndex_; }
  int32_t TableIndex() const { return NewListToPreset(listIndex_); }
  int32_t UnitWidth() const { return unitW_; }
  int32_t UnitHeight() const { return unitH_; }
  bool Horizontal() const { return !vertical_; }
  bool Vertical() const { return vertical_; }
  bool OrientationEnabled() const { return orientationEnabled_; }
  bool Transparent() const { return transparent_; }
  const std::string& GroupCaption() const { return caption_; }
  const SPaperPreset& UserPreset(int32_t i) const { return user_[i]; }
  // The size text drawn for a list item (empty for separators and "カスタム").
  std::string ItemSizeText(int32_t listIndex) const;
  // The dialog's result on OK.
  void FillResult(TNewDocumentValue& value) const;
  int32_t PixelWidth() const;
  int32_t PixelHeight() const;

 private:
  void SetValueQuiet(TNumMngr& model, float value);
  bool MatchSide(const SNewPresetEntry& e, float entrySide, float current, int32_t currentUnit, float res) const;
  void MatchFixedPreset();
  void SelectListQuiet(int32_t listIndex);

  SPaperPreset user_[kNewUserPresetCount];
  float rememberedW_ = 512;
  float rememberedH_ = 512;
  int32_t rememberedUnitW_ = 0;
  int32_t rememberedUnitH_ = 0;
  int32_t listIndex_ = 0;
  int32_t previousIndex_ = 0;
  int32_t unitW_ = 0;
  int32_t unitH_ = 0;
  bool vertical_ = false;
  bool orientationEnabled_ = false;
  bool transparent_ = false;
  bool busy_ = false;
  std::string caption_;
};

}  // namespace tf
