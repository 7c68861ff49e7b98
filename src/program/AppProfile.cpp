/*
 * Loads and saves the application's settings object against a registry-style key store, and probes
 * the runtime environment for values those settings depend on. Each section has one templated
 * visit function that lists its keys. Running it with a Loader reads, range-checks and assigns
 * each field; running it with a Saver writes the fields back. This way both directions share key
 * names, order and defaults. The window section is driven by hand because its float-form and pane
 * records are counted and numbered across forms. LoadAll probes the environment first, and SaveAll
 * first lets optional callbacks copy live window state into the fields. One lazily made
 * process-wide instance is reached through AppProfile().
 */
#include "program/AppProfile.h"
#include "program/Startup.h"

#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>

#include "files/FileKinds.h"
#include "platform/PrivateFolders.h"
#include "platform/Screen.h"
#include "platform/Stream.h"

namespace tf {
namespace {

// Settings strings longer than this are not ours (paths and names); they read as missing.
constexpr size_t kMaxSettingString = 4096;

// ---------------------------------------------------------------------------------------------
// Range checks of values read from the registry.

struct IntRange {
  // With the default bounds spanning all of int32_t, Any() accepts every value.
  int32_t lo = INT32_MIN;
  int32_t hi = INT32_MAX;
  bool clamp = true;          // out of range: the nearer end; else the default
  bool skipNegative = false;  // negative values pass unchanged
};

constexpr IntRange Any() { return {}; }
constexpr IntRange Clamp(int32_t lo, int32_t hi) { return {lo, hi, true, false}; }
constexpr IntRange OrDefault(int32_t lo, int32_t hi) { return {lo, hi, false, false}; }
// Window coordinates and sizes: anything beyond the window system's 16-bit range is not ours.
constexpr IntRange Coord() { return OrDefault(-32768, 32767); }

// skipNegative is tested before the bounds so that -1 survives a range such as Clamp(200, 1920).
// Examples: Clamp(0, 100) turns 150 into 100 and -5 into 0. OrDefault(0, 2) turns 5 into the
// default.
int32_t CheckInt(int32_t value, int32_t def, const IntRange& r) {
  if (r.skipNegative && value < 0) return value;
  if (value >= r.lo && value <= r.hi) return value;
  if (!r.clamp) return def;
  return value < r.lo ? r.lo : r.hi;
}

struct FloatRange {
  float lo;
  float hi;
  bool clamp;
};

float CheckFloat(float value, float def, const FloatRange& r) {
  // NaN must be rejected first. Every comparison with it is false, so with clamp set it would
  // otherwise come out as hi.
  if (!std::isfinite(value)) return def;
  if (value >= r.lo && value <= r.hi) return value;
  if (!r.clamp) return def;
  return value < r.lo ? r.lo : r.hi;
}

// An opacity of 1.5 clamps to 1.0 and -0.2 to 0.0. NaN or infinity gives the default.
constexpr FloatRange kOpacity{0.0f, 1.0f, true};

// ColorSampler: picker kind 0..3 in bits 16 to 23 (the four picker buttons), colour space 0..8
// in bits 0 to 7.
bool IsColorSampler(int32_t value) { return ((value >> 16) & 0xFF) <= 3 && (value & 0xFF) <= 8; }
// Lengths outside the range are not clamped: a stored 0 or 20000 gives the caller's default (640
// or 480 for paper).
constexpr FloatRange kPaperLength{0.01f, 10000.0f, false};

// The result is limited to 63 characters by the buffer, and snprintf truncates anything longer.
// For example, ("FloatPane%dCollapse", 12) gives "FloatPane12Collapse".
std::string Indexed(const char* format, int index) {
  char name[64];
  std::snprintf(name, sizeof name, format, index);
  return name;
}

// ---------------------------------------------------------------------------------------------
// One list of keys per section serves both directions: a loader reads and checks each value,
// a saver writes it.

class Loader {
 public:
  // Holds only a reference, so the key must outlive the loader, as it does inside VisitSection and
  // LoadWindow.
  explicit Loader(const CRegistryKey& key) : key_(key) {}

  // A failed read leaves v at def, which then goes through the same range check as a stored value.
  void Int(std::string_view name, int32_t& field, int32_t def, IntRange r = Any()) {
    int32_t v;
    RegReadInt(key_, name, v, def);
    field = CheckInt(v, def, r);
  }
  // No range check is done here. The 32 bits round-trip through a signed int, so 0x80000000 is
  // stored as INT32_MIN and read back unchanged.
  void Color(std::string_view name, uint32_t& field, uint32_t def) {
    int32_t v;
    RegReadInt(key_, name, v, static_cast<int32_t>(def));
    field = static_cast<uint32_t>(v);
  }
  void Bool(std::string_view name, bool& field, bool def) { RegReadBool(key_, name, field, def); }
  void Float(std::string_view name, float& field, float def, const FloatRange& r) {
    float v;
    RegReadFloat(key_, name, v, def);
    field = CheckFloat(v, def, r);
  }
  // Both an unreadable value and one longer than kMaxSettingString fall back to the default.
  void String(std::string_view name, std::string& field, std::string_view def) {
    std::string v;
    if (!RegReadString(key_, name, v, def) || v.size() > kMaxSettingString) v.assign(def);
    field = std::move(v);
  }
  // A value that is used only when valid says so; otherwise the default.
  void IntIf(std::string_view name, int32_t& field, int32_t def, bool (*valid)(int32_t)) {
    int32_t v;
    RegReadInt(key_, name, v, def);
    // No range is applied; the predicate alone decides, so IsColorSampler rejecting 0x00040000
    // (kind 4) yields 3.
    field = valid(v) ? v : def;
  }
  // A value only written (the loader leaves the field alone).
  void WriteOnly(std::string_view, const std::string&) {}
  // A value whose absence gives another number than the default the read passes.
  void IntMissingAs(std::string_view name, int32_t& field, int32_t def, int32_t missing) {
    int32_t v;
    // The default passed to the read is not used. For appVerID, a missing key gives 0, while a
    // present one gives its stored value unchecked.
    field = RegReadInt(key_, name, v, def) ? v : missing;
  }
  // A value read into the field but written from the current environment.
  void IntFromNow(std::string_view name, int32_t& field, int32_t now) { RegReadInt(key_, name, field, now); }

 private:
  const CRegistryKey& key_;
};

// Offers the same member names and parameter lists as Loader, so each Visit template compiles for
// both. Defaults, ranges and predicates are ignored when writing.
class Saver {
 public:
  explicit Saver(CRegistryKey& key) : key_(key) {}

  void Int(std::string_view name, int32_t& field, int32_t, IntRange = Any()) { RegWriteInt(key_, name, field); }
  void Color(std::string_view name, uint32_t& field, uint32_t) {
    RegWriteInt(key_, name, static_cast<int32_t>(field));
  }
  void Bool(std::string_view name, bool& field, bool) { RegWriteBool(key_, name, field); }
  void Float(std::string_view name, float& field, float, const FloatRange&) { RegWriteFloat(key_, name, field); }
  void String(std::string_view name, std::string& field, std::string_view) { RegWriteString(key_, name, field); }
  void IntIf(std::string_view name, int32_t& field, int32_t, bool (*)(int32_t)) {
    RegWriteInt(key_, name, field);
  }
  void WriteOnly(std::string_view name, const std::string& value) { RegWriteString(key_, name, value); }
  void IntMissingAs(std::string_view name, int32_t& field, int32_t, int32_t) { RegWriteInt(key_, name, field); }
  // The field is not written; the current environment value passed in is written instead.
  void IntFromNow(std::string_view name, int32_t&, int32_t now) { RegWriteInt(key_, name, now); }

 private:
  CRegistryKey& key_;
};

template <class V>
void VisitFileIO(CAppProfile& p, V& v) {
  const std::string& folder = p.programFolder;
  // programFolder ends in '/' after ProbeEnvironment, so "/opt/app/" gives "/opt/app/preset". This
  // is one reason LoadAll probes before loading.
  const std::string preset = folder + "preset";
  // The loader's version does nothing, so the stored value is never read back.
  v.WriteOnly("appPath", folder);
  // No folder remembered yet: the dialogs open in the user's pictures folder (else home).
  v.String("loadPath", p.loadPath, "");
  v.String("savePath", p.savePath, "");
  v.String("eventPath", p.eventPath, "");
  v.String("palPath", p.palPath, preset);
  v.String("tonePath", p.tonePath, preset);
  v.String("gradPath2", p.gradPath2, preset);
  v.String("penPath", p.penPath, preset);
  v.String("palFile", p.palFile, "");
  v.String("toneFile", p.toneFile, "");
  v.String("gradFile2", p.gradFile2, "");
  v.String("nibFile", p.nibFile, "");
  v.String("brushFile", p.brushFile, "");
  // FileIODir and psdSaveFlags take Any(), so every stored integer is kept.
  v.Int("FileIODir", p.FileIODir, 1);
  // File > Open starts with the filter that lists every picture kind it opens.
  v.Int("pictLoadExtIdx", p.pictLoadExtIdx, kOpenAllPicturesFilter, OrDefault(1, 64));
  v.Int("eventLoadExtIdx", p.eventLoadExtIdx, 1, OrDefault(1, 64));
  v.Bool("silentFileIO", p.silentFileIO, false);
  v.Bool("jpegUseProgressive", p.jpegUseProgressive, false);
  v.Bool("jpegUseSmooth", p.jpegUseSmooth, false);
  v.Int("jpegValSmooth", p.jpegValSmooth, 0, Clamp(0, 100));
  v.Int("jpegQType", p.jpegQType, 1, Clamp(0, 4));
  v.Int("jpegQuality", p.jpegQuality, 90, Clamp(0, 100));
  v.Int("jpegQVHigh", p.jpegQVHigh, 100, Clamp(0, 100));
  v.Int("jpegQHigh", p.jpegQHigh, 90, Clamp(0, 100));
  v.Int("jpegQStd", p.jpegQStd, 75, Clamp(0, 100));
  v.Int("jpegQLow", p.jpegQLow, 50, Clamp(0, 100));
  // Clamped into 3..7, so a stored 9 loads as 7 and 1 as 3.
  v.Int("psdSaveVer", p.psdSaveVer, 6, Clamp(3, 7));
  v.Int("psdSaveFlags", p.psdSaveFlags, 0);
}

template <class V>
void VisitConfig(CAppProfile& p, V& v) {
  // A missing key loads as 0, not 20, which lets other code tell a fresh settings store from one
  // written by a run.
  v.IntMissingAs("appVerID", p.appVerID, 20, 0);
  // The current code page and locale come from ProbeEnvironment and are saved, while the stored
  // ones load into lastCP and lastLCID.
  v.IntFromNow("lastCP", p.lastCP, p.ansiCodePage);
  v.IntFromNow("lastLCID", p.lastLCID, p.userLocale);
  v.Int("gridW", p.gridW, 32, Clamp(2, 500));
  v.Int("gridH", p.gridH, 32, Clamp(2, 500));
  v.Int("undoMax", p.undoMax, 8, Clamp(1, 50));
  v.Int("fillLimit", p.fillLimit, 20, Clamp(0, 500));
  v.Int("wandLimit", p.wandLimit, 20, Clamp(0, 500));
  v.Int("fillTarget", p.fillTarget, 0, Clamp(0, 1));
  v.Int("wandTarget", p.wandTarget, 0, Clamp(0, 1));
  v.Bool("fillAntiAlias", p.fillAntiAlias, false);
  v.Bool("wandAntiAlias", p.wandAntiAlias, false);
  v.Int("gradType", p.gradType, 0, OrDefault(0, 2));
  v.Int("gradMap", p.gradMap, 0, Clamp(0, 1));
  v.Int("gradRep", p.gradRep, 0, Clamp(0, 1));
  v.Int("gradRepCnt", p.gradRepCnt, 1, Clamp(1, 500));
  v.Bool("ignoreTablet", p.ignoreTablet, false);
  v.Int("eventWait", p.eventWait, 0, Clamp(0, 60000));
  v.Int("tabletType", p.tabletType, 0, OrDefault(0, 1));
  v.Bool("rgbPalBarFixed", p.rgbPalBarFixed, true);
  v.Bool("useRBtnColPicker", p.useRBtnColPicker, true);
  v.Bool("useAutoScroll", p.useAutoScroll, false);
  v.Bool("useFilePreview", p.useFilePreview, true);
  // The default depends on the probed clock, which must already be set. The built-in probe's 2e9
  // fallback makes it true, and a custom probe that writes nothing leaves 0, making it false.
  v.Bool("useZoomAntialias", p.useZoomAntialias, p.processorSpeed > 1e9);
  v.Bool("showScrollBar", p.showScrollBar, false);
  v.Bool("titleFullpath", p.titleFullpath, false);
  v.Int("mouseMBtnFunc", p.mouseMBtnFunc, 0, Clamp(0, 10));
  v.Float("opaquePaint", p.opaquePaint, 1.0f, kOpacity);
  v.Float("opaqueAreaFill", p.opaqueAreaFill, 1.0f, kOpacity);
  v.Float("opaqueSeedFill", p.opaqueSeedFill, 1.0f, kOpacity);
  v.Float("opaqueGradate", p.opaqueGradate, 1.0f, kOpacity);
  v.Float("opaqueDraw", p.opaqueDraw, 1.0f, kOpacity);
  v.Float("opaqueLine", p.opaqueLine, 1.0f, kOpacity);
  v.Float("opaqueFont", p.opaqueFont, 1.0f, kOpacity);
  v.Bool("DrawToolMode", p.DrawToolMode, false);
  v.Bool("AutoFreeHand", p.AutoFreeHand, false);
  // Schemes other than 0 and 1 are kept: they offer only replace and add.
  v.Int("ShortcutMode", p.ShortcutMode, 0);
  v.Bool("UseLastFile", p.UseLastFile, true);
  v.Int("PresetSaveAsQuit", p.PresetSaveAsQuit, 0, OrDefault(0, 2));
  // Stored through Color, so the high bit survives the signed round trip.
  v.Color("GridColor", p.GridColor, 0x80000000u);
  v.Bool("DrawToolAutoSave", p.DrawToolAutoSave, false);
  v.Int("DrawToolCursor", p.DrawToolCursor, 0, OrDefault(0, 1));
  v.Int("OtherToolCursor", p.OtherToolCursor, 0, OrDefault(0, 1));
  v.String("CursorFile", p.CursorFile, "");
  v.Bool("BrushGhost", p.BrushGhost, false);
  v.Bool("ShowGhostCenter", p.ShowGhostCenter, true);
  v.Bool("UseGrabCtrl", p.UseGrabCtrl, true);
  v.Bool("CellExchange", p.CellExchange, false);
  v.Int("AutoSizeAdjust", p.AutoSizeAdjust, 7);
  v.Bool("PlayAntiOff", p.PlayAntiOff, true);
  v.Bool("ForceDispParam", p.ForceDispParam, false);
  v.Bool("RotZoomDblClk", p.RotZoomDblClk, true);
  v.Bool("RotGrabDblClk", p.RotGrabDblClk, true);
  v.Bool("UseVertSlider", p.UseVertSlider, true);
  v.Bool("ToolFindNext", p.ToolFindNext, true);
  v.Int("ToolSubMode", p.ToolSubMode, 0);
}

template <class V>
void VisitColor(CAppProfile& p, V& v) {
  v.Color("fgCol", p.fgCol, 0x000000u);
  v.Color("bgCol", p.bgCol, 0xFFFFFFu);
}

template <class V>
void VisitPaper(CAppProfile& p, V& v) {
  for (int i = 0; i < kPaperPresetCount; ++i) {
    SPaperPreset& preset = p.paper[i];
    // Each preset's keys carry its index, so preset 0 uses "unit0", "dpi0", "w0", "h0" and
    // "transparent0".
    v.Int(Indexed("unit%d", i), preset.unit, 0, OrDefault(0, 3));
    v.Int(Indexed("dpi%d", i), preset.dpi, 72, Clamp(72, 600));
    v.Float(Indexed("w%d", i), preset.w, 640.0f, kPaperLength);
    v.Float(Indexed("h%d", i), preset.h, 480.0f, kPaperLength);
    v.Bool(Indexed("transparent%d", i), preset.transparent, false);
  }
}

// The window section up to the float forms.
template <class V>
void VisitWindowHead(CAppProfile& p, V& v) {
  // The upper bound follows the primary screen but is at least 200, so lo never exceeds hi even if
  // the screen reports 0. On a 1920-wide screen, 3000 loads as 1920 and 100 as 200.
  IntRange width = Clamp(200, std::max(200, GetPrimaryScreenWidth()));
  IntRange height = Clamp(200, std::max(200, GetPrimaryScreenHeight()));
  // With skipNegative, the -1 default, or any stored negative width or height, passes unchanged.
  width.skipNegative = height.skipNegative = true;
  v.Int("mainWinX", p.mainWinX, -1, Coord());
  v.Int("mainWinY", p.mainWinY, -1, Coord());
  v.Int("mainWinW", p.mainWinW, -1, width);
  v.Int("mainWinH", p.mainWinH, -1, height);
  v.Bool("mainWinMax", p.mainWinMax, true);
  v.Bool("childWinMax", p.childWinMax, false);
  v.Int("fontDlgX", p.fontDlgX, -1, Coord());
  v.Int("fontDlgY", p.fontDlgY, -1, Coord());
  v.Int("fontDlgW", p.fontDlgW, -1, Coord());
  v.Int("fontDlgH", p.fontDlgH, -1, Coord());
}

template <class V>
void VisitFloatForm(SFloatFormLayout& f, int i, V& v) {
  v.Bool(Indexed("FloatForm%dVisible", i), f.Visible, true);
  v.Int(Indexed("FloatForm%dX", i), f.X, 0, Coord());
  v.Int(Indexed("FloatForm%dY", i), f.Y, 0, Coord());
  v.Int(Indexed("FloatForm%dWidth", i), f.Width, 0, Coord());
  v.Int(Indexed("FloatForm%dHeight", i), f.Height, 0, Coord());
}

template <class V>
void VisitFloatPane(SFloatColumnLayout& c, int n, V& v) {
  // Indices outside -1 up to the last form or pane slot load as -1 instead of being clamped.
  v.Int(Indexed("FloatPane%dParentForm", n), c.ParentForm, -1, OrDefault(-1, kFloatFormMax - 1));
  v.Int(Indexed("FloatPane%dPaneIndex", n), c.PaneIndex, -1, OrDefault(-1, kFloatPaneMax - 1));
  v.Int(Indexed("FloatPane%dActiveView", n), c.ActiveView, -1, OrDefault(-1, kDockViewCount - 1));
  v.Int(Indexed("FloatPane%dViewCount", n), c.ViewCount, 0, OrDefault(0, kDockViewCount));
  v.Bool(Indexed("FloatPane%dCollapse", n), c.Collapse, false);
}

// The window section after the float forms.
template <class V>
void VisitWindowTail(CAppProfile& p, V& v) {
  v.Bool("ToolFormVisible", p.ToolFormVisible, true);
  v.Int("ToolFormX", p.ToolFormX, -1, Coord());
  v.Int("ToolFormY", p.ToolFormY, -1, Coord());
  v.Int("ToolFormWidth", p.ToolFormWidth, -1, Coord());
  v.Int("ToolFormHeight", p.ToolFormHeight, -1, Coord());
  for (int i = 0; i < kDockViewCount; ++i) {
    SViewLayout& view = p.views[i];
    // Key names are the view's name plus a suffix, such as the name followed by "Width".
    std::string prefix = kDockViewNames[i];
    v.Int(prefix + "ParentForm", view.ParentForm, -1, OrDefault(-1, kFloatFormMax - 1));
    v.Int(prefix + "ParentPane", view.ParentPane, -1, OrDefault(-1, kFloatPaneMax - 1));
    v.Int(prefix + "ViewIndex", view.ViewIndex, -1, OrDefault(-1, kDockViewCount - 1));
    v.Int(prefix + "Width", view.Width, -1, Coord());
    v.Int(prefix + "Height", view.Height, -1, Coord());
    v.Bool(prefix + "Visible", view.Visible, true);
  }
  v.Int("NavigatorContains", p.NavigatorContains, -1);
  v.Bool("PreviewCounterRotate", p.PreviewCounterRotate, false);
  v.Bool("OptionListDblClick", p.OptionListDblClick, false);
  // Any stored value that fails IsColorSampler loads as 3.
  v.IntIf("ColorSampler", p.ColorSampler, 3, IsColorSampler);
  v.Int("SwathListType", p.SwathListType, -1);
  v.Int("BrushListType", p.BrushListType, -1);
  v.Int("LayerListType", p.LayerListType, -1);
  v.Int("MaskListType", p.MaskListType, -1);
  // Values from -1 to 50 are kept; others are clamped to those ends.
  v.Int("EventCapacity", p.EventCapacity, -1, Clamp(-1, 50));
  v.Int("LoupeMagnification", p.LoupeMagnification, 2, Clamp(0, 8));
  v.Bool("LoupeCenter", p.LoupeCenter, true);
  v.Int("LoupeStroking", p.LoupeStroking, 1);
  v.Int("PopBrushListWidth", p.PopBrushListWidth, -1, Coord());
  v.Int("PopBrushListHeight", p.PopBrushListHeight, -1, Coord());
  v.Int("PopPenNibListWidth", p.PopPenNibListWidth, -1, Coord());
  v.Int("PopPenNibListHeight", p.PopPenNibListHeight, -1, Coord());
  v.Int("PopGradListWidth", p.PopGradListWidth, -1, Coord());
  v.Int("PopGradListHeight", p.PopGradListHeight, -1, Coord());
  v.Int("PopToneListWidth", p.PopToneListWidth, -1, Coord());
  v.Int("PopToneListHeight", p.PopToneListHeight, -1, Coord());
  v.Int("PopBrushListType", p.PopBrushListType, -1);
  v.Int("PopPenNibListType", p.PopPenNibListType, -1);
  v.Int("PopGradListType", p.PopGradListType, -1);
  v.Int("PopToneListType", p.PopToneListType, -1);
  v.Int("PopGradPrevType", p.PopGradPrevType, -1);
  v.Int("PopTonePrevType", p.PopTonePrevType, -1);
  v.Int("EdtBrushListType", p.EdtBrushListType, -1);
  v.Int("EdtPenNibListType", p.EdtPenNibListType, -1);
  v.Int("EdtGradListType", p.EdtGradListType, -1);
  v.Int("EdtToneListType", p.EdtToneListType, -1);
}

template <class V>
void VisitFont(CAppProfile& p, V& v) {
  SFontSettings& f = p.font;
  v.String("face", f.face, "");
  v.Int("point", f.point, 0, Clamp(0, 999));
  v.Int("charset", f.charset, -1, OrDefault(-1, 255));
  v.Bool("italic", f.italic, false);
  v.Bool("bold", f.bold, false);
  v.Bool("vertical", f.vertical, false);
  v.Bool("underline", f.underline, false);
  v.Bool("strikeout", f.strikeout, false);
  v.Int("spacing", f.spacing, 0, Clamp(-999, 999));
  v.Int("leading", f.leading, 0, Clamp(-999, 999));
  v.Bool("useFont", f.useFont, true);
  v.Bool("usePreview", f.usePreview, true);
}

// Opens the key of a section, making it when missing.
bool OpenSectionKey(CRegistryKey& key, const char* section) {
  // Appended rather than "\\" + path: gcc 12 warns falsely (-Wrestrict) on that form.
  std::string path = "\\";
  // Produces "\\" + kRegistryRoot + "\\" + section, an absolute path from the store's root.
  path += CAppProfile::SectionPath(section);
  // The true argument asks OpenKey to create the key when it is missing.
  return key.OpenKey(path, true);
}

// A section's one list of keys, read (V = Loader) or written (V = Saver); false when the key
// does not open.
template <class V>
bool VisitSection(CAppProfile& p, const char* section, void (*visit)(CAppProfile&, V&)) {
  // Opened on p.Registry(), so a registry set through SetRegistry is used instead of the shared
  // instance.
  CRegistryKey key(&p.Registry());
  if (!OpenSectionKey(key, section)) return false;
  V visitor(key);
  visit(p, visitor);
  return true;
}

// Every form slot is reset to this default before loading, and every pane slot to the next one.
const SFloatFormLayout kDefaultFloatForm{0, true, 0, 0, 0, 0};
const SFloatColumnLayout kDefaultFloatPane{-1, -1, -1, 0, false};

// ---------------------------------------------------------------------------------------------
// Environment

std::string WithSlash(std::string folder) {
  // An empty folder becomes "/", and a folder already ending in '/' is returned as is.
  if (folder.empty() || folder.back() != '/') folder.push_back('/');
  return folder;
}

int32_t LocaleFromEnvironment() {
  const char* names[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
  // Only the first non-empty variable decides. An LC_ALL of "C" gives 0x409 even if LANG starts
  // with "ja".
  for (const char* name : names) {
    const char* value = std::getenv(name);
    if (!value || !*value) continue;
    // Only a two-letter prefix is compared, so "ja_JP.UTF-8" and "ja" both give 0x411.
    if (std::strncmp(value, "ja", 2) == 0) return 0x411;
    if (std::strncmp(value, "ko", 2) == 0) return 0x412;
    return 0x409;
  }
  return 0x409;
}

int32_t OsVersionNumber() {
  struct utsname u;
  if (::uname(&u) != 0) return 0;
  int major = 0, minor = 0;
  if (std::sscanf(u.release, "%d.%d", &major, &minor) < 1) return 0;
  // A release of "5.15.0-91" gives 515, "6" gives 600, and an unparsable release gives 0.
  return major * 100 + minor;
}

// The first argument is ignored. The figure is written even when both sources fail.
void BuiltInSpeedProbe(int32_t, double* figure) {
  if (!figure) return;
  // The processor's clock in Hz; every processor this runs on is fast, so unknown means fast.
  double hz = 0;
  {
    std::ifstream in("/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq");
    double khz = 0;
    // The sysfs file holds kHz, so 3600000 gives 3.6e9 Hz.
    if (in >> khz && khz > 0) hz = khz * 1000.0;
  }
  if (hz <= 0) {
    std::ifstream in("/proc/cpuinfo");
    std::string line;
    while (std::getline(in, line)) {
      if (line.rfind("cpu MHz", 0) == 0) {
        size_t colon = line.find(':');
        if (colon != std::string::npos) {
          double mhz = std::atof(line.c_str() + colon + 1);
          if (mhz > 0) hz = mhz * 1e6;
        }
        // The search stops at the first "cpu MHz" line, even one whose number does not parse.
        break;
      }
    }
  }
  *figure = hz > 0 ? hz : 2e9;
}

CAppProfile::SpeedProbe& SpeedProbeSlot() {
  // Empty until SetSpeedProbe stores one; ProbeEnvironment uses the built-in probe while it is
  // empty.
  static CAppProfile::SpeedProbe probe;
  return probe;
}

std::unique_ptr<CAppProfile>& ProfileSlot() {
  // Empty until AppProfile() first runs or ResetAppProfile replaces it.
  static std::unique_ptr<CAppProfile> profile;
  return profile;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Registry access routines

bool RegReadInt(const CRegistryKey& key, std::string_view name, int32_t& value, int32_t def) {
  // Each read assigns the default on failure and returns false. Callers can therefore use the
  // value unconditionally, while IntMissingAs and LoadWindow act on the result.
  if (key.ReadInteger(name, value)) return true;
  value = def;
  return false;
}

bool RegReadBool(const CRegistryKey& key, std::string_view name, bool& value, bool def) {
  if (key.ReadBool(name, value)) return true;
  value = def;
  return false;
}

bool RegReadFloat(const CRegistryKey& key, std::string_view name, float& value, float def) {
  double d;
  if (key.ReadDouble(name, d)) {
    // Read as double and narrowed to float. CheckFloat then rejects non-finite results.
    value = static_cast<float>(d);
    return true;
  }
  value = def;
  return false;
}

bool RegReadString(const CRegistryKey& key, std::string_view name, std::string& value, std::string_view def) {
  if (key.ReadString(name, value)) return true;
  value.assign(def);
  return false;
}

bool RegWriteInt(CRegistryKey& key, std::string_view name, int32_t value) {
  return key.WriteInteger(name, value);
}

bool RegWriteBool(CRegistryKey& key, std::string_view name, bool value) { return key.WriteBool(name, value); }

bool RegWriteFloat(CRegistryKey& key, std::string_view name, float value) {
  return key.WriteDouble(name, static_cast<double>(value));
}

bool RegWriteString(CRegistryKey& key, std::string_view name, std::string_view value) {
  return key.WriteString(name, value);
}

// ---------------------------------------------------------------------------------------------

CAppProfile::CAppProfile(CRegistry* registry) : registry_(registry) {}

// A null registry pointer means the shared CRegistry::Instance(), which is how a default-built
// profile works.
CRegistry& CAppProfile::Registry() const { return registry_ ? *registry_ : CRegistry::Instance(); }

void CAppProfile::SetRegistry(CRegistry* registry) { registry_ = registry; }

// For a section "X", this gives kRegistryRoot followed by "\\X". It does not add the leading
// backslash that OpenSectionKey prepends.
std::string CAppProfile::SectionPath(std::string_view section) {
  std::string path(kRegistryRoot);
  path.push_back('\\');
  path.append(section);
  return path;
}

// Returns the previous probe so a caller can restore it. Passing an empty probe returns
// ProbeEnvironment to the built-in one.
CAppProfile::SpeedProbe CAppProfile::SetSpeedProbe(SpeedProbe probe) {
  SpeedProbe previous = std::move(SpeedProbeSlot());
  SpeedProbeSlot() = std::move(probe);
  return previous;
}

void CAppProfile::ProbeEnvironment() {
  userLocale = LocaleFromEnvironment();
  ansiCodePage = 932;  // strings of files, events and settings are code page 932
  if (ansiCodePage == 932 || userLocale == 0x411) {
    UiLanguage = 0;
  } else if (ansiCodePage == 949 || userLocale == 0x412) {
    UiLanguage = 1;
  } else {
    UiLanguage = 2;
  }
  isNTFamily = true;
  osVersion = OsVersionNumber();
  counterFrequency = 1e9;  // the monotonic clock counts nanoseconds
  // Reset before probing, so a probe that writes nothing leaves 0 instead of a value from an
  // earlier probe.
  processorSpeed = 0;
  if (SpeedProbeSlot()) {
    SpeedProbeSlot()(100, &processorSpeed);
  } else {
    BuiltInSpeedProbe(100, &processorSpeed);
  }
  monitorCount = GetMonitorCount();

  // The user's data folder: $XDG_DATA_HOME, else ~/.local/share; none without a home (never one
  // in the shared temporary folder, where anyone may have made the name first).
  const char* data = std::getenv("XDG_DATA_HOME");
  const char* home = std::getenv("HOME");
  std::string shared;
  // Only absolute paths are accepted. A relative XDG_DATA_HOME falls back to the home folder, and
  // with neither available the folder stays unset.
  if (data && data[0] == '/') {
    shared = data;
  } else if (home && home[0] == '/') {
    shared = std::string(home) + "/.local/share";
  }
  // Made when missing, through no link that someone else could have planted, but not by a render
  // or viewer run: those write nothing outside their output folder. A folder that cannot be had
  // that way is left unset.
  sharedDataFolder.clear();
  // In render or viewer mode the path is taken without being created. Otherwise it is set only if
  // MakeFoldersNoLinks succeeds.
  if (!shared.empty() && (RenderOrViewerMode || MakeFoldersNoLinks(shared))) sharedDataFolder = WithSlash(shared);

  char exe[4096];
  // readlink does not add a terminator, so the string is built from the returned length n. A
  // result of 0 or -1 takes the fallback below.
  ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n > 0) {
    std::string path(exe, static_cast<size_t>(n));
    size_t slash = path.rfind('/');
    // If no slash were found, npos + 1 wraps to 0, giving an empty folder and the whole path as
    // the file name.
    programFolder = path.substr(0, slash + 1);
    programFileName = path.substr(slash + 1);
  } else {
    programFolder = "./";
    programFileName = "tintaframe4";
  }

  const char* tmp = std::getenv("TMPDIR");
  // TMPDIR is used only when absolute. Either way the folder ends in '/'.
  tempFolder = WithSlash(tmp && tmp[0] == '/' ? tmp : "/tmp");
}

bool CAppProfile::LoadAll() {
  // Must run before the sections load, because defaults use programFolder, processorSpeed,
  // ansiCodePage and userLocale. The result is always true, whatever each section's load returns.
  ProbeEnvironment();
  EnbLabelDrag = true;
  EnbLabelDblClk = true;
  LoadFileIO();
  LoadConfig();
  LoadColor();
  LoadPaper();
  LoadWindow();
  LoadFont();
  return true;
}

bool CAppProfile::SaveAll() {
  // The optional callbacks copy the live main-window and tool-window state into the fields before
  // they are written.
  if (storeMainWindowState) storeMainWindowState(*this);
  if (storeToolWindowLayout) storeToolWindowLayout(*this);
  SaveWindow();
  SaveFileIO();
  SaveConfig();
  SaveColor();
  SavePaper();
  SaveFont();
  // Only the store's save result is returned; a section whose key did not open is not reported.
  return Registry().Save();
}

// Each Load and Save pair passes the same visit function, so keys, order and defaults cannot drift
// apart between reading and writing.
bool CAppProfile::LoadFileIO() { return VisitSection<Loader>(*this, kSectionFileIO, VisitFileIO); }
bool CAppProfile::SaveFileIO() { return VisitSection<Saver>(*this, kSectionFileIO, VisitFileIO); }
bool CAppProfile::LoadConfig() { return VisitSection<Loader>(*this, kSectionConfig, VisitConfig); }
bool CAppProfile::SaveConfig() { return VisitSection<Saver>(*this, kSectionConfig, VisitConfig); }
bool CAppProfile::LoadColor() { return VisitSection<Loader>(*this, kSectionColor, VisitColor); }
bool CAppProfile::SaveColor() { return VisitSection<Saver>(*this, kSectionColor, VisitColor); }
bool CAppProfile::LoadPaper() { return VisitSection<Loader>(*this, kSectionPaper, VisitPaper); }
bool CAppProfile::SavePaper() { return VisitSection<Saver>(*this, kSectionPaper, VisitPaper); }
bool CAppProfile::LoadFont() { return VisitSection<Loader>(*this, kSectionFont, VisitFont); }
bool CAppProfile::SaveFont() { return VisitSection<Saver>(*this, kSectionFont, VisitFont); }

bool CAppProfile::LoadWindow() {
  CRegistryKey key(&Registry());
  if (!OpenSectionKey(key, kSectionWindow)) return false;
  Loader loader(key);
  VisitWindowHead(*this, loader);

  // Float forms keep their places; pane records are numbered on across the forms and there
  // are at most 16 of both.
  int32_t count;
  RegReadInt(key, "FloatFormCount", count, 0);
  // A stored count below 0 or above kFloatFormMax is clamped, so 20 loads as kFloatFormMax.
  FloatFormCount = std::clamp(count, 0, kFloatFormMax);
  int pane = 0;
  for (int i = 0; i < kFloatFormMax; ++i) {
    SFloatFormLayout& form = floatForms[i];
    // Every slot is reset, including those beyond the count, so no layout from an earlier load
    // remains.
    form = kDefaultFloatForm;
    int32_t paneCount;
    // A form past the count, or one whose pane count is missing, keeps the default and adds no
    // panes. Later forms still number their panes from the running total.
    if (i >= FloatFormCount || !RegReadInt(key, Indexed("FloatForm%dPaneCount", i), paneCount, 0)) {
      continue;
    }
    // The pane budget is shared across forms. With 16 slots, if form 0 asks for 10 and form 1 for
    // 10, form 1 gets 6 and any later form gets 0.
    form.PaneCount = std::clamp(paneCount, 0, kFloatPaneMax - pane);
    VisitFloatForm(form, i, loader);
    for (int j = 0; j < form.PaneCount; ++j, ++pane) {
      floatPanes[pane] = kDefaultFloatPane;
      VisitFloatPane(floatPanes[pane], pane, loader);
    }
  }
  // Pane slots that no form claimed are reset, so FloatPaneTotal and the saved records see no
  // stale panes.
  for (int n = pane; n < kFloatPaneMax; ++n) floatPanes[n] = kDefaultFloatPane;

  VisitWindowTail(*this, loader);
  return true;
}

bool CAppProfile::SaveWindow() {
  CRegistryKey key(&Registry());
  if (!OpenSectionKey(key, kSectionWindow)) return false;
  static const char* const kRecordNames[] = {
      "FloatForm%dPaneCount",  "FloatForm%dVisible",   "FloatForm%dX",          "FloatForm%dY",
      "FloatForm%dWidth",      "FloatForm%dHeight",    "FloatPane%dParentForm", "FloatPane%dPaneIndex",
      "FloatPane%dActiveView", "FloatPane%dViewCount", "FloatPane%dCollapse"};
  for (int i = 0; i < kFloatFormMax; ++i) {
    // Indexed records for every form slot are deleted first, so records from an earlier save with
    // more forms do not outlive this one.
    for (const char* name : kRecordNames) key.DeleteValue(Indexed(name, i));
  }

  Saver saver(key);
  VisitWindowHead(*this, saver);
  // The same caps as LoadWindow apply, so the pane numbers written here are the ones the loader
  // will read back.
  int32_t count = std::clamp(FloatFormCount, 0, kFloatFormMax);
  RegWriteInt(key, "FloatFormCount", count);
  int pane = 0;
  for (int i = 0; i < count; ++i) {
    SFloatFormLayout& form = floatForms[i];
    int32_t paneCount = std::clamp(form.PaneCount, 0, kFloatPaneMax - pane);
    RegWriteInt(key, Indexed("FloatForm%dPaneCount", i), paneCount);
    VisitFloatForm(form, i, saver);
    for (int j = 0; j < paneCount; ++j, ++pane) VisitFloatPane(floatPanes[pane], pane, saver);
  }
  VisitWindowTail(*this, saver);
  return true;
}

void CAppProfile::SetToolOpacity(int32_t kind, float opacity) {
  // Only the low 7 bits select the tool. For example, 0x8B becomes 11, the area fill. Kinds not
  // listed are ignored.
  switch (kind & 0x7F) {
    case 0: opaquePaint = opacity; break;
    case 4: opaqueSeedFill = opacity; break;
    case 10: opaqueDraw = opacity; break;
    case 11:
    case 13: opaqueAreaFill = opacity; break;
    case 12: opaqueLine = opacity; break;
    case 14: opaqueFont = opacity; break;
    case 19: opaqueGradate = opacity; break;
    default: break;
  }
}

int32_t CAppProfile::FloatPaneTotal() const {
  int32_t total = 0;
  int32_t count = std::clamp(FloatFormCount, 0, kFloatFormMax);
  for (int i = 0; i < count; ++i) {
    // Applies the same running cap as LoadWindow and SaveWindow, so the total never exceeds
    // kFloatPaneMax.
    total += std::clamp(floatForms[i].PaneCount, 0, kFloatPaneMax - total);
  }
  return total;
}

CAppProfile& AppProfile() {
  std::unique_ptr<CAppProfile>& slot = ProfileSlot();
  // Created on first use with the default registry. The reference stays valid until
  // ResetAppProfile replaces the object.
  if (!slot) slot = std::make_unique<CAppProfile>();
  return *slot;
}

// Destroys the previous instance. Any reference to it, such as the one an installed
// CAppPresetSettings holds, then refers to a destroyed object until InstallAppPresetSettings runs
// again.
void ResetAppProfile() { ProfileSlot() = std::make_unique<CAppProfile>(); }

}  // namespace tf
