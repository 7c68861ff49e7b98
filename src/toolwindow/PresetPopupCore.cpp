// The preset popup's logic: menu, sizes, stored state, option rows, builder.
#include "toolwindow/PresetPopupCore.h"

#include <algorithm>
#include <cmath>

#include "program/AppProfile.h"
#include "toolwindow/GradientListCore.h"
#include "toolwindow/NibListCore.h"
#include "toolwindow/PenMethodListCore.h"
#include "toolwindow/SwatchListCore.h"
#include "toolwindow/ToneListCore.h"
#include "paint/ScreenTone.h"
#include "platform/Debug.h"
#include "platform/ResourceText.h"

namespace tf {

namespace {

// The one installed builder; null until SetPresetPopupBuilder is called. Every open and free goes
// through it.
PresetPopupBuilder* g_builder = nullptr;

// Used only in the developer line printed when no builder is installed.
const char* KindName(PresetListKind kind) {
  switch (kind) {
    case PresetListKind::kBrushes: return "brush";
    case PresetListKind::kNibs: return "nib";
    case PresetListKind::kSwatches: return "swatch";
    case PresetListKind::kGradients: return "gradient";
    case PresetListKind::kTones: return "tone";
    default: return "preset";
  }
}

std::string Caption(TextId format, const std::string& word, bool ellipsis) {
  return TxFormat(format, word.c_str(), ellipsis ? Tx(TextId::PresetEllipsis) : "");
}

}  // namespace

// The first matching list type wins; any other list is kOther.
PresetListKind PresetListKindOf(const CListViewCore& list) {
  if (dynamic_cast<const CPenMethodListCore*>(&list) != nullptr) return PresetListKind::kBrushes;
  if (dynamic_cast<const CPenNibListCore*>(&list) != nullptr) return PresetListKind::kNibs;
  if (dynamic_cast<const CSwatchListCore*>(&list) != nullptr) return PresetListKind::kSwatches;
  if (dynamic_cast<const CGradientListCore*>(&list) != nullptr) return PresetListKind::kGradients;
  if (dynamic_cast<const CToneListCore*>(&list) != nullptr) return PresetListKind::kTones;
  return PresetListKind::kOther;
}

std::string PresetItemWord(PresetListKind kind) {
  // Indexed by the kind's enum value, so the order must follow PresetListKind: brushes, nibs,
  // swatches, gradients, tones, other.
  constexpr TextId ids[6] = {TextId::PresetItemBrush,    TextId::PresetItemNib,  TextId::PresetItemColour,
                             TextId::PresetItemGradient, TextId::PresetItemTone, TextId::PresetItemOther};
  return Tx(ids[static_cast<size_t>(kind)]);
}

std::string PresetSetWord(PresetListKind kind) {
  constexpr TextId ids[6] = {TextId::PresetSetBrush,    TextId::PresetSetNib,  TextId::PresetSetSwatch,
                             TextId::PresetSetGradient, TextId::PresetSetTone, TextId::PresetSetOther};
  return Tx(ids[static_cast<size_t>(kind)]);
}

PresetPopupBuilder* SetPresetPopupBuilder(PresetPopupBuilder* builder) {
  // The former builder is returned so a caller can put it back.
  PresetPopupBuilder* former = g_builder;
  g_builder = builder;
  return former;
}

PresetPopupBuilder* GetPresetPopupBuilder() { return g_builder; }

ListPopup* OpenPresetPopup(CListViewCore& list) {
  // Without a builder, a developer line names the kind and null comes back, which makes the list's
  // OpenPopup return false.
  if (g_builder == nullptr) {
    DebugOutF("No %s popup can open: no popup builder is installed.\n", KindName(PresetListKindOf(list)));
    return nullptr;
  }
  return g_builder->BuildPopup(list);
}

void FreePresetPopup(CListViewCore& list, ListPopup* popup) {
  // Nothing is freed for a null popup or while no builder is installed.
  if (popup != nullptr && g_builder != nullptr) g_builder->FreePopup(list, popup);
}

// ---------------------------------------------------------------------------------------------
// Menu

std::array<SMenuItemState, kPopupMenuItemCount> PreparePopupMenu(CListViewCore& list, const SPopupMenuInput& in) {
  std::array<SMenuItemState, kPopupMenuItemCount> m{};
  auto at = [&m](PopupMenuItem item) -> SMenuItemState& { return m[static_cast<size_t>(item)]; };
  const int32_t s = list.GetSelected();
  const int32_t n = list.GetCount();
  const std::string item = PresetItemWord(in.kind), set = PresetSetWord(in.kind);
  using I = PopupMenuItem;
  // Appending is tested at the end position n, and duplicating copies the selection s to that end.
  at(I::kItemAppend) = {true, list.CanInsertAt(n), false, Caption(TextId::PresetMenuNew, item, true)};
  at(I::kItemDuplicate) = {true, list.CanCopyFrom(n, &list, s), false, Caption(TextId::PresetMenuDuplicate, item, false)};
  at(I::kItemDelete) = {true, list.CanDelete(s), false, Caption(TextId::PresetMenuDelete, item, true)};
  at(I::kItemEdit) = {true, list.CanEditItem(s), false, Caption(TextId::PresetMenuEdit, item, true)};
  at(I::kDispAll) = {in.showAllItem, true, in.showAll, Tx(TextId::PresetMenuDispAll)};
  constexpr TextId disp[7] = {TextId::PresetMenuDispText,  TextId::PresetMenuDispIconS, TextId::PresetMenuDispIconM,
                              TextId::PresetMenuDispIconL, TextId::PresetMenuDispListS, TextId::PresetMenuDispListM,
                              TextId::PresetMenuDispListL};
  // The seven display entries follow kDispText in order. Each is offered only when its style's bit
  // is set in AllowedStyles, and it is checked when it is the list's current style.
  for (int32_t i = 0; i < 7; ++i) {
    const auto id = static_cast<PopupMenuItem>(static_cast<int32_t>(I::kDispText) + i);
    const int32_t style = PopupMenuStyle(id);
    at(id) = {(list.AllowedStyles() & (1u << style)) != 0, true, list.DisplayStyle() == style, Tx(disp[i])};
  }
  constexpr TextId prev[4] = {TextId::PresetMenuPreviewHide, TextId::PresetMenuPreviewS, TextId::PresetMenuPreviewM,
                              TextId::PresetMenuPreviewL};
  // The preview entries follow kPreviewHide in order; entry i is checked when the preview size
  // equals i, so size 0 is the hidden preview.
  for (int32_t i = 0; i < 4; ++i) {
    const auto id = static_cast<PopupMenuItem>(static_cast<int32_t>(I::kPreviewHide) + i);
    at(id) = {in.hasPreview, true, in.previewSize == i, Tx(prev[i])};
  }
  // Revert can be chosen only when the set has a file and the list is modified.
  at(I::kSetRevert) = {true, in.setFileExists && list.GetModified(), false, Caption(TextId::PresetMenuRevert, set, true)};
  at(I::kSetAppend) = {true, list.CanInsertFrom(&list, s), false, Caption(TextId::PresetMenuAppend, set, true)};
  at(I::kSetSave) = {true, true, false, Caption(TextId::PresetMenuSave, set, true)};
  at(I::kSetOpen) = {true, true, false, Caption(TextId::PresetMenuOpen, set, true)};
  return m;
}

int32_t PopupMenuStyle(PopupMenuItem item) {
  switch (item) {
    case PopupMenuItem::kDispText: return kStyleText;
    case PopupMenuItem::kDispIconS: return kStyleIconSmall;
    case PopupMenuItem::kDispIconM: return kStyleIconNormal;
    case PopupMenuItem::kDispIconL: return kStyleIconLarge;
    case PopupMenuItem::kDispListS: return kStyleListSmall;
    case PopupMenuItem::kDispListM: return kStyleListNormal;
    case PopupMenuItem::kDispListL: return kStyleListLarge;
    // Items other than the seven display entries give -1.
    default: return -1;
  }
}

int32_t PopupMenuPreviewSize(PopupMenuItem item) {
  const int32_t i = static_cast<int32_t>(item) - static_cast<int32_t>(PopupMenuItem::kPreviewHide);
  // The offset from kPreviewHide gives 0..3 for the four preview entries; every other item falls
  // outside that range and gives -1.
  return i >= 0 && i <= 3 ? i : -1;
}

// ---------------------------------------------------------------------------------------------
// Sizes

int32_t PopupPreviewHeight(int32_t size) {
  // Size 0 is the hidden preview, at -4. Any size outside 0..3 falls back to size 2, which is 96.
  constexpr int32_t heights[4] = {-4, 48, 96, 192};
  return size >= 0 && size <= 3 ? heights[size] : heights[2];
}

// For example, from size 1 (48) to size 2 (96): d = -48. The preview spans clientHeight - 98 to
// clientHeight - 2. Children anchored at top and bottom lose 48 at the bottom, children anchored
// only at the bottom move up 48, and the minimum and form heights each grow by 48.
bool ApplyPreviewSize(int32_t oldSize, int32_t newSize, int32_t clientHeight, SPopupChild* children, int32_t count,
                      int32_t& minHeight, int32_t& formHeight) {
  if (oldSize == newSize) return false;
  const int32_t oldHeight = PopupPreviewHeight(oldSize), newHeight = PopupPreviewHeight(newSize);
  // Two sizes with the same height, or the same size, touch nothing and return false.
  if (oldHeight == newHeight) return false;
  const int32_t d = oldHeight - newHeight;
  for (int32_t i = 0; i < count; ++i) {
    SPopupChild& c = children[i];
    if (c.preview) {
      // A preview hidden by size 0 keeps its old bounds.
      c.visible = newSize != 0;
      if (c.visible) {
        c.bounds.top = clientHeight - newHeight - 2;
        c.bounds.bottom = c.bounds.top + newHeight;
      }
    } else if (c.anchorBottom && c.anchorTop) {
      c.bounds.bottom += d;
    } else if (c.anchorBottom) {
      c.bounds.top += d;
      c.bounds.bottom += d;
    }
  }
  minHeight -= d;
  formHeight -= d;
  return true;
}

int32_t RestoredClientExtent(int32_t stored, int32_t minimum, int32_t builder, int32_t workArea) {
  // A stored extent below the minimum, such as an unset one, gives the builder's value. A positive
  // work area caps the extent but never below the minimum; for example, stored 900, minimum 200
  // and work area 768 give 768. A work area of 0 or less means no cap.
  if (stored < minimum) return builder;
  if (workArea > 0 && stored > workArea) return std::max(minimum, workArea);
  return stored;
}

// Only these four kinds have stored popup state; swatches and other lists have none.
bool PopupStateHasKeys(PresetListKind kind) {
  return kind == PresetListKind::kBrushes || kind == PresetListKind::kNibs || kind == PresetListKind::kGradients ||
         kind == PresetListKind::kTones;
}

bool PopupStateHasPreviewKey(PresetListKind kind) {
  return kind == PresetListKind::kGradients || kind == PresetListKind::kTones;
}

namespace {

// Pointers into the profile's fields for one kind; preview is null for kinds without a preview
// key.
struct SStateFields {
  int32_t* style;
  int32_t* preview;
  int32_t* width;
  int32_t* height;
};

SStateFields FieldsOf(CAppProfile& p, PresetListKind kind) {
  switch (kind) {
    case PresetListKind::kBrushes: return {&p.PopBrushListType, nullptr, &p.PopBrushListWidth, &p.PopBrushListHeight};
    case PresetListKind::kNibs:
      return {&p.PopPenNibListType, nullptr, &p.PopPenNibListWidth, &p.PopPenNibListHeight};
    case PresetListKind::kGradients:
      return {&p.PopGradListType, &p.PopGradPrevType, &p.PopGradListWidth, &p.PopGradListHeight};
    case PresetListKind::kTones:
      return {&p.PopToneListType, &p.PopTonePrevType, &p.PopToneListWidth, &p.PopToneListHeight};
    // All null means the kind has nothing stored, and the callers below then do nothing.
    default: return {nullptr, nullptr, nullptr, nullptr};
  }
}

}  // namespace

SPopupState LoadPopupState(const CAppProfile& profile, PresetListKind kind) {
  SPopupState s;
  const SStateFields f = FieldsOf(const_cast<CAppProfile&>(profile), kind);
  // Kinds without keys get a default state; brushes and nibs keep the default preview size.
  if (f.style == nullptr) return s;
  s.style = *f.style;
  if (f.preview != nullptr) s.previewSize = *f.preview;
  s.width = *f.width;
  s.height = *f.height;
  return s;
}

void StorePopupState(CAppProfile& profile, PresetListKind kind, const SPopupState& state) {
  const SStateFields f = FieldsOf(profile, kind);
  // Nothing is written for kinds without keys.
  if (f.style == nullptr) return;
  *f.style = state.style;
  if (f.preview != nullptr) *f.preview = state.previewSize;
  *f.width = state.width;
  *f.height = state.height;
}

void StorePopupStyle(CAppProfile& profile, PresetListKind kind, int32_t style) {
  const SStateFields f = FieldsOf(profile, kind);
  if (f.style != nullptr) *f.style = style;
}

int32_t PopupStyleFor(int32_t stored, uint16_t allowedStyles, int32_t fallback) {
  // A stored style is taken only if it is in 0..15 and its bit is allowed. For example, stored 3
  // with allowed 0x0006 tests 0x8, which is not set, so the fallback is used.
  if (stored >= 0 && stored <= 15 && (allowedStyles & (1u << stored)) != 0) return stored;
  return fallback;
}

// ---------------------------------------------------------------------------------------------
// Option rows

SGradOption GradientOptionFromControls(const SGradientControls& c) {
  SGradOption o;
  InitGradOption(o);
  o.ownOptions = c.ownOptions ? 1 : 0;
  // A non-finite repeat becomes 1; otherwise it is rounded to the nearest integer and clamped to
  // 1..500. For example, 2.6 gives 3, 0 gives 1 and 900 gives 500.
  const float r = std::isfinite(c.repeat) ? std::nearbyint(c.repeat) : 1.0f;
  o.repeatCount = static_cast<int32_t>(std::clamp(r, 1.0f, 500.0f));
  o.endless = c.infinite ? 1 : 0;
  // The first set flag among linear, radial and circular wins; with none set, the shape is 3.
  o.shape = c.linear ? 0 : c.radial ? 1 : c.circular ? 2 : 3;
  o.mirror = c.roundTrip ? 1 : 0;
  return o;
}

SGradientControls GradientControlsFromOption(const SGradOption& o) {
  SGradientControls c;
  c.repeat = static_cast<float>(o.repeatCount);
  // Endless and mirror read true only for the value 1. Shape 3 leaves all three shape flags false.
  c.infinite = o.endless == 1;
  c.linear = o.shape == 0;
  c.radial = o.shape == 1;
  c.circular = o.shape == 2;
  c.roundTrip = o.mirror == 1;
  c.ownOptions = o.ownOptions != 0;
  return c;
}

SToneControls ToneControlsFromPattern(const CPat8& p) {
  SToneControls c;
  c.xMin = 0;
  c.xMax = static_cast<float>(p.Width());
  c.x = static_cast<float>(p.OffsetX());
  c.yMin = 0;
  c.yMax = static_cast<float>(p.Height());
  c.y = static_cast<float>(p.OffsetY());
  // These bounds are used unless GetScaleRange changes them. The minimum is capped at 100, and the
  // maximum is raised to at least 100 and capped at 200, so 100 is always in range; for example,
  // lo 150 and hi 400 give 100..200.
  int32_t lo = 1, hi = 200;
  p.GetScaleRange(lo, hi);
  c.scaleMin = static_cast<float>(std::min(lo, 100));
  c.scaleMax = static_cast<float>(std::min(std::max(hi, 100), 200));
  c.scale = static_cast<float>(p.Scale());
  c.invert = p.Inverted();
  return c;
}

}  // namespace tf
