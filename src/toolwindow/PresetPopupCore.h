// The preset popup's logic without its window: which list it shows, its menu (enabling, captions,
// checks), the preview sizes, the state it keeps in the settings, the option rows of the gradient
// and tone popups, and the builder the lists reach it through.
#pragma once
// The popup itself (toolwindow/qt/PresetPopup.h, TPresetPopupForm) is a frameless window holding a second
// list view of the owner's class over the same preset set. The lists open it in OpenPopup through
// OpenPresetPopup, which asks the builder the palettes install (SetPresetPopupBuilder); without a
// builder the list refuses and says so on the developer output.
#include <array>
#include <cstdint>
#include <string>

#include "toolwindow/ListViewCore.h"
#include "paint/Gradient.h"

namespace tf {

class CAppProfile;
class CPat8;

// The kinds of preset list a popup can hold (and the sets behind them).
enum class PresetListKind : uint8_t { kBrushes, kNibs, kSwatches, kGradients, kTones, kOther };

// The kind of a list by its class.
PresetListKind PresetListKindOf(const CListViewCore& list);
// "ブラシ", "ペン先", "色", "グラデーション", "トーン", "アイテム" (UTF-8).
std::string PresetItemWord(PresetListKind kind);
// "ブラシ集", "ペン先集", "色見本", "グラデーション集", "トーン集", "セット" (UTF-8).
std::string PresetSetWord(PresetListKind kind);

// ---- The builder ----

class PresetPopupBuilder {
 public:
  virtual ~PresetPopupBuilder() = default;
  // A popup over the list's set, not shown yet; null when none is made (no set, no items).
  virtual ListPopup* BuildPopup(CListViewCore& list) = 0;
  // Frees the popup (its list's style is remembered first).
  virtual void FreePopup(CListViewCore& list, ListPopup* popup) = 0;
};
// Returns the builder installed before; null removes it.
PresetPopupBuilder* SetPresetPopupBuilder(PresetPopupBuilder* builder);
PresetPopupBuilder* GetPresetPopupBuilder();
// The list's popup from the builder; without one: null and a developer-output line.
ListPopup* OpenPresetPopup(CListViewCore& list);
// Frees a popup through the builder (nothing for null).
void FreePresetPopup(CListViewCore& list, ListPopup* popup);

// ---- The menu ----

enum class PopupMenuItem : uint8_t {
  kItemAppend,
  kItemDuplicate,
  kItemDelete,
  kItemEdit,
  kDispAll,
  kDispText,
  kDispIconS,
  kDispIconM,
  kDispIconL,
  kDispListS,
  kDispListM,
  kDispListL,
  kPreviewHide,
  kPreviewS,
  kPreviewM,
  kPreviewL,
  kSetRevert,
  kSetAppend,
  kSetSave,
  kSetOpen,
  kCount
};
inline constexpr int32_t kPopupMenuItemCount = static_cast<int32_t>(PopupMenuItem::kCount);

struct SMenuItemState {
  bool visible = true;
  bool enabled = false;
  bool checked = false;
  std::string caption;  // UTF-8, with its "&" accelerator
};

struct SPopupMenuInput {
  PresetListKind kind = PresetListKind::kOther;
  bool hasPreview = false;
  int32_t previewSize = 2;
  bool showAllItem = false;
  bool showAll = false;
  // The tool window's file of this set exists (for revert).
  bool setFileExists = false;
};

// The menu as it opens (PresetPopupMenuPopup), from the popup's list.
std::array<SMenuItemState, kPopupMenuItemCount> PreparePopupMenu(CListViewCore& list, const SPopupMenuInput& input);
// The display style of a display item (6, 0 .. 5), -1 for other items.
int32_t PopupMenuStyle(PopupMenuItem item);
// The preview size of a preview item (0 .. 3), -1 for other items.
int32_t PopupMenuPreviewSize(PopupMenuItem item);

// ---- Sizes ----

// The window's minimum: 223 x 97 plus the frame, the list's band 120 higher with a preview.
inline constexpr int32_t kPopupClientWidth = 223;
inline constexpr int32_t kPopupClientHeight = 97;
inline constexpr int32_t kPopupOptionBand = 120;
// The preview's height by size: hidden -4, small 48, medium 96, large 192.
int32_t PopupPreviewHeight(int32_t size);

// A control of the popup and how it follows a change of preview size.
struct SPopupChild {
  TRect bounds;  // left, top, right, bottom in the client
  bool anchorTop = false;
  bool anchorBottom = false;
  bool preview = false;
  bool visible = true;
};
// SetPreviewSize's arithmetic: the children, the minimum height and the form's height change; the
// client height is taken before. False (nothing changed) when the size is the same or the two
// heights are equal.
bool ApplyPreviewSize(int32_t oldSize, int32_t newSize, int32_t clientHeight, SPopupChild* children, int32_t count,
                      int32_t& minHeight, int32_t& formHeight);

// What RestoreState puts in place of a stored client size: a stored size below the minimum (a
// fresh profile holds -1) keeps the builder's size; one above the work area is cut to it.
int32_t RestoredClientExtent(int32_t stored, int32_t minimum, int32_t builder, int32_t workArea);

// The state a popup keeps in the settings, by list kind (kinds without keys keep nothing).
struct SPopupState {
  int32_t style = -1;
  int32_t previewSize = -1;
  int32_t width = -1;
  int32_t height = -1;
};
bool PopupStateHasKeys(PresetListKind kind);
bool PopupStateHasPreviewKey(PresetListKind kind);
SPopupState LoadPopupState(const CAppProfile& profile, PresetListKind kind);
void StorePopupState(CAppProfile& profile, PresetListKind kind, const SPopupState& state);
// Only the style (the Free routines remember it once more).
void StorePopupStyle(CAppProfile& profile, PresetListKind kind, int32_t style);
// A stored style is used only when it is at most 15 and allowed; else the default.
int32_t PopupStyleFor(int32_t stored, uint16_t allowedStyles, int32_t fallback);

// ---- The option rows ----

struct SGradientControls {
  bool linear = false;
  bool radial = false;
  bool circular = false;
  bool roundTrip = false;
  bool infinite = false;
  bool ownOptions = false;
  float repeat = 1.0f;
};
// GradientControlsChange: shape is the first pressed of linear, radial, circular, else 3; the
// repeat count the edit's value rounded.
SGradOption GradientOptionFromControls(const SGradientControls& controls);
// LoadGradientControls.
SGradientControls GradientControlsFromOption(const SGradOption& option);

struct SToneControls {
  float xMin = 0, xMax = 99, x = 0;
  float yMin = 0, yMax = 99, y = 0;
  float scaleMin = 1, scaleMax = 200, scale = 100;
  bool invert = false;
};
// LoadToneControls: the ranges and values of the current pattern.
SToneControls ToneControlsFromPattern(const CPat8& pattern);

}  // namespace tf
