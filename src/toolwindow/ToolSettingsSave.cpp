/*
 * Converts the tool window's saved settings between the settings object and SToolSettings, keeps
 * each button group's remembered tool in the ToolSubMode bit word, and asks at close about preset
 * sets that were changed. ApplyToolSettings runs at start-up in a fixed order: remembered kinds
 * from the bits, then colours, then the values, then the slider direction. SaveToolSettings goes
 * the other way: group kinds into bits, preset file names only when UseLastFile is set, the pane
 * layout, the values, then the pen settings. Widgets are reached only through ToolSettingsTarget
 * and PresetSetsOnClose.
 */
#include "toolwindow/ToolSettingsSave.h"

#include <cmath>

#include "program/AppProfile.h"
#include "paint/PresetSettings.h"
#include "platform/Confirm.h"
#include "platform/ResourceText.h"

namespace tf {

// A group may own several entries, and the lowest set bit wins; group 1 has bits 1 (kind 4) and 2
// (kind 3). Groups 9 and 12 to 15 have no entry, so their tools are never remembered.
const std::array<SToolSubModeBit, kToolSubModeBitCount> kToolSubModeBits = {{
    {0, 1},
    {1, 4},   {1, 3},
    {2, 6},
    {3, 8},
    {4, 10},  {4, 11},  {4, 12},  {4, 13},
    {5, 15},  {5, 16},  {5, 17},
    {6, 19},  {6, 20},  {6, 21},
    {7, 23},
    {8, 25},  {8, 26},  {8, 27},
    {10, 30},
    {11, 32},
}};

// Scans from bit 0 upward and stops at the first set bit of the group; for example, bits 0b110 for
// group 1 give kind 4. Bits from 21 up are never read.
int32_t ToolSubModeKindOfGroup(uint32_t bits, int32_t group) {
  for (int32_t n = 0; n < kToolSubModeBitCount; ++n)
    if ((bits & (1u << n)) != 0 && kToolSubModeBits[static_cast<size_t>(n)].group == group)
      return kToolSubModeBits[static_cast<size_t>(n)].kind;
  return -1;
}

// A group whose kind matches no entry, such as its first kind, sets no bit; for example, kinds[1]
// == 3 sets only bit 2.
uint32_t ToolSubModeFromGroups(const std::array<uint8_t, 16>& kinds) {
  uint32_t bits = 0;
  for (int32_t n = 0; n < kToolSubModeBitCount; ++n) {
    const SToolSubModeBit& b = kToolSubModeBits[static_cast<size_t>(n)];
    if (kinds[b.group] == b.kind) bits |= 1u << n;
  }
  return bits;
}

namespace {
// -1 (255) and every value the lists do not know leave the list's own style.
uint8_t StyleByte(int32_t value) { return static_cast<uint8_t>(value & 0xFF); }
}  // namespace

// The box must be square to get items 1 to 4: 64 x 64 gives 2, and 64 x 32 gives 5.
int32_t NavigatorSizeItem(bool limit, int32_t width, int32_t height) {
  if (!limit) return 0;
  for (int32_t i = 0; i < 4; ++i)
    if (width == kNavigatorSquares[i] && height == kNavigatorSquares[i]) return i + 1;
  return 5;
}

SToolSettings ToolSettingsFromProfile(const CAppProfile& p) {
  SToolSettings s;
  // Each half is read as a signed 16-bit value, so the -1 written for "no limit" gives -1 x -1,
  // fails the test below, and leaves the default 32 x 32.
  const int32_t width = static_cast<int16_t>(static_cast<uint32_t>(p.NavigatorContains) & 0xFFFFu);
  const int32_t height = static_cast<int16_t>((static_cast<uint32_t>(p.NavigatorContains) >> 16) & 0xFFFFu);
  // 16 is the size dialog's smallest side, so a limit of 16 pixels comes back too.
  s.navigatorLimit = width >= 16 && height >= 16;
  if (s.navigatorLimit) {
    s.navigatorWidth = width;
    s.navigatorHeight = height;
  }
  s.counterRotate = p.PreviewCounterRotate;
  s.listDoubleClick = p.OptionListDblClick;
  // The picker kind sits in bits 16 to 23 and the colour space in the low byte.
  s.pickerKind = (p.ColorSampler >> 16) & 0xFF;
  s.pickerSpace = p.ColorSampler & 0xFF;
  s.sliderColoured = !p.rgbPalBarFixed;
  s.swatchStyle = StyleByte(p.SwathListType);
  s.brushStyle = StyleByte(p.BrushListType);
  s.layerStyle = StyleByte(p.LayerListType);
  s.maskStyle = StyleByte(p.MaskListType);
  s.eventCapacity = EventLogCapacitySetting(p.EventCapacity);
  // The settings hold a whole divisor n and the value becomes 1/n; 2 gives 0.5, and 0 or a
  // negative number gives 0.5.
  s.loupeMagnification = p.LoupeMagnification >= 1 ? 1.0f / static_cast<float>(p.LoupeMagnification) : 0.5f;
  s.loupeGrid = p.LoupeCenter;
  return s;
}

void ToolSettingsToProfile(const SToolSettings& s, CAppProfile& p) {
  if (s.navigatorLimit)
    p.NavigatorContains = static_cast<int32_t>((static_cast<uint32_t>(s.navigatorWidth) & 0xFFFFu) |
                                               ((static_cast<uint32_t>(s.navigatorHeight) & 0xFFFFu) << 16));
  else
    p.NavigatorContains = -1;
  p.PreviewCounterRotate = s.counterRotate;
  // The kind is masked to 7 bits, so bit 23 is always clear.
  p.ColorSampler = static_cast<int32_t>(((static_cast<uint32_t>(s.pickerKind) << 16) & 0x7F0000u) |
                                        (static_cast<uint32_t>(s.pickerSpace) & 0xFFu));
  p.rgbPalBarFixed = !s.sliderColoured;
  p.SwathListType = s.swatchStyle;
  p.BrushListType = s.brushStyle;
  p.EventCapacity = s.eventCapacity;
  p.LayerListType = s.layerStyle;
  p.MaskListType = s.maskStyle;
  // Rounds 1/m to the nearest whole number: 0.5 gives 2, 0.25 gives 4, and 0.3 gives trunc(3.83) =
  // 3. A value of zero or less is stored as 2.
  const float m = s.loupeMagnification > 0.0f ? s.loupeMagnification : 0.5f;
  p.LoupeMagnification = static_cast<int32_t>(std::trunc(1.0f / m + 0.5f));
  p.LoupeCenter = s.loupeGrid;
}

void ApplyToolSettings(const CAppProfile& profile, ToolSettingsTarget& target) {
  const uint32_t bits = static_cast<uint32_t>(profile.ToolSubMode);
  // Bit 0 is group 0's only entry, so its kind is selected like a click instead of being set on
  // the button.
  if ((bits & 1u) != 0) target.SelectTool(kToolSubModeBits[0].kind);
  // A group with no set bit keeps the tool it already has.
  for (int32_t group = 1; group < 16; ++group) {
    const int32_t kind = ToolSubModeKindOfGroup(bits, group);
    if (kind >= 0) target.SetGroupTool(group, static_cast<uint8_t>(kind));
  }
  target.SetColours(profile.fgCol, profile.bgCol);
  target.ApplyValues(ToolSettingsFromProfile(profile));
  target.ApplySliderDirection(profile.UseVertSlider);
}

void SaveToolSettings(ToolSettingsTarget& target, CAppProfile& profile) {
  std::array<uint8_t, 16> kinds{};
  for (int32_t g = 0; g < 16; ++g) kinds[static_cast<size_t>(g)] = target.GroupTool(g);
  profile.ToolSubMode = static_cast<int32_t>(ToolSubModeFromGroups(kinds));
  // Without UseLastFile, the profile keeps its earlier preset file names.
  if (profile.UseLastFile) {
    const std::array<std::string, 5> files = target.PresetFileNames();
    profile.brushFile = files[0];
    profile.nibFile = files[1];
    profile.palFile = files[2];
    profile.gradFile2 = files[3];
    profile.toneFile = files[4];
  }
  target.SavePaneLayout(profile);
  ToolSettingsToProfile(target.ReadValues(), profile);
  target.SavePenSettings();
}

// ---- the close query ----

namespace {
// Kinds 11 to 14 have their own names, and every other kind, including 15, gets the tones name.
TextId SetNameOf(int32_t kind) {
  switch (kind) {
    case 11: return TextId::PresetSetNameBrushes;
    case 12: return TextId::PresetSetNameNibs;
    case 13: return TextId::PresetSetNameSwatches;
    case 14: return TextId::PresetSetNameGradients;
    default: return TextId::PresetSetNameTones;
  }
}
}  // namespace

bool QuerySavePresetSet(PresetSetsOnClose& sets, int32_t kind, bool overwrite, bool ask) {
  // A kind outside 11 to 15 returns false, which stops the close.
  if (kind < kFirstPresetSetKind || kind > kLastPresetSetKind) return false;
  const std::string file = sets.FileName(kind);
  // An existing file is overwritten without a question.
  if (overwrite && PresetFileExists(file)) return sets.SaveTo(kind, file);
  // With neither flag set, the question is skipped and the save dialog opens at once. An overwrite
  // whose file is missing is asked about too.
  if (ask || overwrite) {
    const int32_t answer = AskYesNoCancel(TxFormat(TextId::PresetSetSaveQuestion, Tx(SetNameOf(kind))));
    if (answer == kResultNo) return true;
    // Cancel, or any answer other than Yes and No, stops the close.
    if (answer != kResultYes) return false;
  }
  // The save dialog of the set's kind (file kinds 11 to 15 are the sets' save dialogs).
  std::string path;
  // Cancelling the dialog also stops the close.
  if (!RunPresetFileDialog(kind, file, path)) return false;
  return sets.SaveTo(kind, path);
}

bool QueryClosePresetSets(PresetSetsOnClose& sets, int32_t presetSaveAsQuit) {
  // With 2, the sets are never checked.
  if (presetSaveAsQuit == 2) return true;
  const bool overwrite = presetSaveAsQuit == 1;
  for (int32_t kind = kFirstPresetSetKind; kind <= kLastPresetSetKind; ++kind)
    if (sets.Modified(kind) && !QuerySavePresetSet(sets, kind, overwrite, !overwrite)) return false;
  return true;
}

}  // namespace tf
