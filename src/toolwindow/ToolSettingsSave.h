// The tool window's saved settings and its close query, without widgets: what it reads from the
// settings object at start-up and writes back at exit (remembered tools, navigator and loupe
// options, colours, the colour picker, the list styles, the log capacity, the preset files), and
// what happens at exit to preset sets that were changed and not saved.
#pragma once
// The tool window (toolwindow/qt/ToolForm.h) implements ToolSettingsTarget over its panes and
// PresetSetsOnClose over its preset sets; tests use fakes.
#include <array>
#include <cstdint>
#include <string>

namespace tf {

class CAppProfile;

// ---- ToolSubMode: one bit per tool kind that is not its group's default ----

struct SToolSubModeBit {
  uint8_t group;
  uint8_t kind;
};
inline constexpr int32_t kToolSubModeBitCount = 21;
// Bit n of ToolSubMode stands for entry n.
extern const std::array<SToolSubModeBit, kToolSubModeBitCount> kToolSubModeBits;

// The kind the bits remember for a group (the group's lowest set bit), or -1 when none is set.
int32_t ToolSubModeKindOfGroup(uint32_t bits, int32_t group);
// The bits of the remembered kinds of the 16 groups.
uint32_t ToolSubModeFromGroups(const std::array<uint8_t, 16>& kinds);

// ---- the values, as the tool window holds them ----

struct SToolSettings {
  // Navigator: the image-size limit and the counter-rotation option.
  bool navigatorLimit = false;
  int32_t navigatorWidth = 32;
  int32_t navigatorHeight = 32;
  bool counterRotate = false;
  // Double-click edits in the options pane's lists.
  bool listDoubleClick = false;
  // Colour picker: kind 0..3, colour space, coloured sliders.
  int32_t pickerKind = 0;
  int32_t pickerSpace = 3;
  bool sliderColoured = false;
  // Display styles (255: keep the list's own).
  uint8_t swatchStyle = 255;
  uint8_t brushStyle = 255;
  uint8_t layerStyle = 255;
  uint8_t maskStyle = 255;
  int32_t eventCapacity = 5;
  // Loupe: 1 for 100 %, 2 for 200 % ..., and its centre line.
  float loupeMagnification = 0.5f;
  bool loupeGrid = true;
};

// The navigator size menu's checked size item: 0 no limit, 1..4 the squares 32, 64, 96, 128,
// 5 any other box.
int32_t NavigatorSizeItem(bool limit, int32_t width, int32_t height);
inline constexpr int32_t kNavigatorSquares[4] = {32, 64, 96, 128};

// The settings' values as the tool window applies them: the navigator limit is on when both
// saved sides are 16 or more (the size dialog's smallest), a negative log capacity reads as 5, a
// loupe magnification below 1 as 200 %.
SToolSettings ToolSettingsFromProfile(const CAppProfile& profile);
// The values back into the settings object (the navigator's -1 pair when it has no limit).
void ToolSettingsToProfile(const SToolSettings& settings, CAppProfile& profile);

// What applying and saving reach of the tool window.
class ToolSettingsTarget {
 public:
  virtual ~ToolSettingsTarget() = default;
  // Group 0's second tool: selected like a click.
  virtual void SelectTool(uint8_t kind) = 0;
  // Another group's remembered tool (its button shows the kind's glyph).
  virtual void SetGroupTool(int32_t group, uint8_t kind) = 0;
  virtual uint8_t GroupTool(int32_t group) = 0;
  virtual void SetColours(uint32_t fore, uint32_t back) = 0;
  // Everything of SToolSettings, in the order of its fields.
  virtual void ApplyValues(const SToolSettings& settings) = 0;
  virtual SToolSettings ReadValues() = 0;
  // The popup sliders of the number edits: vertical or horizontal.
  virtual void ApplySliderDirection(bool vertical) = 0;
  // The five preset sets' file names: brushes, nibs, swatches, gradients, tones.
  virtual std::array<std::string, 5> PresetFileNames() = 0;
  // The pane arrangement and the older pens' setting slots.
  virtual void SavePaneLayout(CAppProfile& profile) = 0;
  virtual void SavePenSettings() = 0;
};

// Start-up, after the pane arrangement is restored: remembered tools, colours, then the values.
void ApplyToolSettings(const CAppProfile& profile, ToolSettingsTarget& target);
// Exit, before the settings are written.
void SaveToolSettings(ToolSettingsTarget& target, CAppProfile& profile);

// ---- the close query ----

// The preset sets in the order the close query checks them: kinds 11 to 15.
inline constexpr int32_t kFirstPresetSetKind = 11;
inline constexpr int32_t kLastPresetSetKind = 15;

class PresetSetsOnClose {
 public:
  virtual ~PresetSetsOnClose() = default;
  virtual bool Modified(int32_t kind) = 0;
  virtual std::string FileName(int32_t kind) = 0;
  // Saves the set to the path (it reports its own failure); true when it was written.
  virtual bool SaveTo(int32_t kind, const std::string& path) = 0;
};

// One set (kind 11..15): saved over its file when overwrite is set and the file exists; else,
// with ask set, "... は変更されています。保存しますか？" (No: go on unsaved; Cancel or the closed box:
// stop); after Yes, or for an overwrite without a file, the save dialog of the kind. True to go
// on closing.
bool QuerySavePresetSet(PresetSetsOnClose& sets, int32_t kind, bool overwrite, bool ask);
// Every modified set by PresetSaveAsQuit (0 ask, 1 save over, 2 nothing); false stops the close
// at the first set that says so.
bool QueryClosePresetSets(PresetSetsOnClose& sets, int32_t presetSaveAsQuit);

}  // namespace tf
