/*
 * Keeps the controls' colour table and draws the small glyphs from it. A system colour table, with
 * red in the low byte, becomes AppearanceColors through TableFrom, which converts each entry to
 * BGRA and adds translucent variants. MakeTextsReadable can be applied to a system table first to
 * move texts or grounds until they meet kReadableContrast. TAppearanceManager loads its colours
 * and then builds marks, caption roofs, grips, buttons, list toggles and check glyphs from them in
 * its constructor, so glyphs keep the colours they were built with until ResetAppearanceManager
 * makes a new manager. Every getter returns one shared empty glyph for an index out of range.
 */
#include "controls/Appearance.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "raster/ColorConvert.h"

namespace tf {
namespace {

// Red goes in the low byte and blue at bit 16, so Rgb(10, 36, 106) is 0x6A240A.
constexpr uint32_t Rgb(uint32_t r, uint32_t g, uint32_t b) { return r | g << 8 | b << 16; }

constexpr SystemColorTable kClassic = {
    Rgb(64, 64, 64),     // 3D dark shadow
    Rgb(212, 208, 200),  // button face
    Rgb(255, 255, 255),  // button highlight
    Rgb(212, 208, 200),  // 3D light
    Rgb(128, 128, 128),  // button shadow
    Rgb(212, 208, 200),  // active border
    Rgb(10, 36, 106),    // active caption
    Rgb(128, 128, 128),  // application workspace
    Rgb(58, 110, 165),   // desktop
    Rgb(0, 0, 0),        // button text
    Rgb(255, 255, 255),  // caption text
    Rgb(166, 202, 240),  // gradient of the active caption
    Rgb(192, 192, 192),  // gradient of an inactive caption
    Rgb(128, 128, 128),  // grey text
    Rgb(10, 36, 106),    // highlight
    Rgb(255, 255, 255),  // highlight text
    Rgb(0, 0, 128),      // hot-tracked item
    Rgb(212, 208, 200),  // inactive border
    Rgb(128, 128, 128),  // inactive caption
    Rgb(212, 208, 200),  // inactive caption text
    Rgb(255, 255, 225),  // tooltip background
    Rgb(0, 0, 0),        // tooltip text
    Rgb(212, 208, 200),  // menu
    Rgb(0, 0, 0),        // menu text
    Rgb(212, 208, 200),  // scroll bar
    Rgb(255, 255, 255),  // window
    Rgb(0, 0, 0),        // window frame
    Rgb(0, 0, 0),        // window text
};

// Keeps the three colour bytes and replaces the top byte with the alpha.
constexpr uint32_t WithAlpha(uint32_t pixel, uint32_t alpha) { return (pixel & 0x00FFFFFF) | alpha << 24; }

// The first kSystemColorCount entries are converted with opaque alpha, and the named variants take
// alphas of 128, 85, 170 or 0. Any other entry past the system colours stays 0.
constexpr std::array<uint32_t, kAppearanceColorCount> TableFrom(const SystemColorTable& system) {
  std::array<uint32_t, kAppearanceColorCount> t{};
  for (int32_t i = 0; i < kSystemColorCount; ++i) t[i] = ColorToBGRA(system[i], 255);
  t[acHighlightHalf] = WithAlpha(t[acHighlight], 128);
  t[acGrayTextHalf] = WithAlpha(t[acGrayText], 128);
  t[acBtnFaceClear] = WithAlpha(t[acBtnFace], 0);
  t[acBtnFaceHalf] = WithAlpha(t[acBtnFace], 128);
  t[acBtnFaceThird] = WithAlpha(t[acBtnFace], 85);
  t[acBtnFaceTwoThirds] = WithAlpha(t[acBtnFace], 170);
  return t;
}

using Map7 = std::array<std::array<uint8_t, 7>, 7>;

// Symbol 0: the triangle pointing up in rows 1..4, 128 at both ends of each row, 255 between.
constexpr Map7 TriangleUp() {
  // Row 1 + k spans columns 3 - k to 3 + k: k = 0 is the tip at column 3, and k = 3 is the base,
  // covering columns 0 to 6 of row 4.
  Map7 m{};
  for (int k = 0; k < 4; ++k) {
    for (int c = 3 - k; c <= 3 + k; ++c) m[1 + k][c] = (c == 3 - k || c == 3 + k) ? 128 : 255;
  }
  return m;
}

// Transposing the upward triangle puts its tip in column 1 and its base in column 4, so it points
// left. Flipping that map's columns makes it point right, and flipping the triangle's rows makes
// it point down.
constexpr Map7 Transposed(const Map7& m) {
  Map7 t{};
  for (int r = 0; r < 7; ++r)
    for (int c = 0; c < 7; ++c) t[r][c] = m[c][r];
  return t;
}
constexpr Map7 FlippedRows(const Map7& m) {
  Map7 t{};
  for (int r = 0; r < 7; ++r) t[r] = m[6 - r];
  return t;
}
constexpr Map7 FlippedColumns(const Map7& m) {
  Map7 t{};
  for (int r = 0; r < 7; ++r)
    for (int c = 0; c < 7; ++c) t[r][c] = m[r][6 - c];
  return t;
}

// Symbol 4: small up and down triangles (widths 1, 3, 5) around a faint bar.
constexpr Map7 UpDownArrow() {
  Map7 m{};
  for (int k = 0; k < 3; ++k) {
    for (int c = 3 - k; c <= 3 + k; ++c) {
      const uint8_t v = (c == 3 - k || c == 3 + k) ? 128 : 255;
      m[k][c] = v;
      m[6 - k][c] = v;
    }
  }
  // The middle row is overwritten last with the faint bar between the two triangles.
  m[3] = {32, 64, 64, 64, 64, 64, 32};
  return m;
}

// Lays a 3x3 block centred on (cx, cy), so both must lie in 1..5 to stay inside the 7x7 map.
constexpr Map7 SmallDot(int cx, int cy) {
  Map7 m{};
  constexpr uint8_t block[3][3] = {{85, 204, 85}, {204, 255, 204}, {85, 204, 85}};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) m[cy - 1 + r][cx - 1 + c] = block[r][c];
  return m;
}

// Always draws the horizontal bar on row 3, columns 1 to 5; vertical adds column 3, rows 1 to 5,
// so false gives the bar alone.
constexpr Map7 Plus(bool vertical) {
  Map7 m{};
  for (int i = 1; i <= 5; ++i) {
    m[3][i] = 255;
    if (vertical) m[i][3] = 255;
  }
  return m;
}

// Indexed by the symbol argument of GetButtonGlyph. Entry 1 is also the grips' symbol.
constexpr std::array<Map7, TAppearanceManager::kButtonSymbolCount> kSymbols = {
    TriangleUp(),
    FlippedRows(TriangleUp()),
    Transposed(TriangleUp()),
    FlippedColumns(Transposed(TriangleUp())),
    UpDownArrow(),
    Transposed(UpDownArrow()),
    Map7{{{0, 32, 0, 0, 0, 32, 0},
          {32, 255, 85, 0, 85, 255, 32},
          {0, 85, 255, 128, 255, 85, 0},
          {0, 0, 128, 255, 128, 0, 0},
          {0, 85, 255, 128, 255, 85, 0},
          {32, 255, 85, 0, 85, 255, 32},
          {0, 32, 0, 0, 0, 32, 0}}},
    SmallDot(5, 3),
    SmallDot(3, 5),
    SmallDot(1, 3),
    SmallDot(3, 1),
    Plus(true),
    Plus(false),
};

// Laid only into list glyph kind 1, at (2, 2).
constexpr Map7 kCheckMark = {{{0, 0, 0, 0, 0, 0, 128},
                              {0, 0, 0, 0, 0, 128, 255},
                              {128, 0, 0, 0, 128, 255, 128},
                              {255, 128, 0, 128, 255, 128, 0},
                              {128, 255, 128, 255, 128, 0, 0},
                              {0, 128, 255, 128, 0, 0, 0},
                              {0, 0, 128, 0, 0, 0, 0}}};

using Map9x7 = std::array<std::array<uint8_t, 9>, 7>;
// One 9x7 map for each check kind, laid at (2, 3) in the 13x13 check glyphs.
constexpr std::array<Map9x7, 2> kEyes = {{
    {{{0, 0, 0, 0, 0, 0, 0, 0, 0},
      {0, 0, 0, 0, 0, 0, 0, 0, 0},
      {0, 51, 51, 51, 0, 0, 51, 153, 255},
      {51, 204, 255, 204, 153, 204, 255, 255, 51},
      {204, 153, 102, 128, 255, 160, 204, 102, 0},
      {0, 0, 0, 0, 0, 0, 0, 0, 0},
      {0, 0, 0, 0, 0, 0, 0, 0, 0}}},
    {{{0, 0, 0, 51, 102, 102, 51, 0, 0},
      {0, 102, 204, 255, 255, 255, 255, 204, 0},
      {51, 204, 255, 51, 204, 255, 255, 255, 153},
      {153, 204, 255, 204, 255, 255, 255, 153, 204},
      {204, 0, 204, 255, 255, 255, 204, 0, 153},
      {51, 0, 153, 204, 255, 204, 102, 51, 0},
      {0, 0, 102, 153, 255, 204, 153, 51, 0}}},
}};

// Lays a coverage map at (x, y): each value v > 0 blends the colour bytes towards the ink with
// weight v / 255, alpha unchanged.
template <size_t W, size_t H>
void LaySymbol(TMemoryGraphic& g, int32_t x, int32_t y, const std::array<std::array<uint8_t, W>, H>& map,
               uint32_t ink) {
  // Pixels outside the graphic are skipped, so a map may overhang its edge. A value of 255
  // replaces the colour with the ink, and 128 moves it about halfway.
  for (size_t r = 0; r < H; ++r) {
    for (size_t c = 0; c < W; ++c) {
      const uint8_t v = map[r][c];
      if (v == 0) continue;
      const int32_t px = x + static_cast<int32_t>(c), py = y + static_cast<int32_t>(r);
      if (!g.Contains(px, py)) continue;
      const float weight = static_cast<float>(v / 255.0);
      uint32_t p = g.GetPixel(px, py);
      // The loop stops before bit 24, so the alpha byte is copied unchanged.
      uint32_t out = p & 0xFF000000u;
      for (int shift = 0; shift < 24; shift += 8) {
        out |= uint32_t{ApplyChannelOp(ChannelBlend, p >> shift & 0xFF, ink >> shift & 0xFF, weight)} << shift;
      }
      g.SetPixel(px, py, out);
    }
  }
}

// Index-map palette of the marks and caption glyphs; 0 and unknown values leave the pixel.
void SetFromIndex(TMemoryGraphic& g, int32_t x, int32_t y, int32_t index) {
  // Slot 0 is never read because of the range check. Indexes 1 to 6 name table entries, read when
  // painting, so a map drawn after a colour change uses the new colours.
  static constexpr int32_t kPalette[7] = {-1,        acWindowFrame, ac3DDkShadow,  acBtnShadow,
                                          acBtnFace, ac3DLight,     acBtnHighlight};
  if (index < 1 || index > 6) return;
  g.SetPixel(x, y, AppearanceColors[kPalette[index]]);
}

// A ';' starts the next row at x = 0. Each digit advances x by one, with '0' painting nothing; any
// other character is ignored and does not advance x.
void PaintMap(TMemoryGraphic& g, const char* rows) {
  int32_t x = 0, y = 0;
  for (const char* p = rows; *p; ++p) {
    if (*p == ';') {
      ++y;
      x = 0;
    } else if (*p >= '0' && *p <= '9') {
      SetFromIndex(g, x++, y, *p - '0');
    }
  }
}

constexpr const char* kPentagon =
    "000010000;000161000;001643100;016444310;164444431;164444431;164444431;143333331;111111111";
// Entry i is painted into marks_[i]. Entry 0 is null because mark 0 is the ring drawn by FrameDot
// in BuildMarkGlyphs, which starts painting maps at 1.
constexpr const char* kMarkMaps[8] = {
    nullptr,
    kPentagon,
    kPentagon,
    "000010000;000161000;001643100;016444310;164444431;143333331;111111111",
    "000010000;000141000;001432100;014323210;143232321;142323221;143232321;132222221;111111111",
    "000010000;000161000;001633100;016343310;163434331;164343431;163434331;133333331;111111111",
    "000010000;000161000;001665100;016656510;166565631;165656531;166565631;153333331;111111111",
    "1111111111;1666666641;1644444431;1644444431;1644444431;1433333331;1111111111",
};
// Width and height of each mark; each map's row length and row count match its entry.
constexpr int32_t kMarkSizes[8][2] = {{11, 11}, {9, 9}, {9, 9}, {9, 7}, {9, 9}, {9, 9}, {9, 9}, {10, 7}};

// Indexes into AppearanceColors. The rows of each state table are picked by the glyph state, and
// the second row draws in the highlight colours.
struct SStateColors {
  int32_t ring, face, ink;
};
constexpr SStateColors kButtonStates[3] = {
    {acBtnShadow, acBtnFace, acWindowText},
    {acHighlight, acHighlightText, acHighlight},
    {acBtnShadow, acBtnFace, acGrayText},
};
// The list toggles lie over pictures (the gradient and tone strips): the outline is the text
// colour between two rings of the face, so it stands out whatever lies under the glyph.
constexpr SStateColors kListStates[3] = {
    {acWindowText, acWindow, acWindowText},
    {acHighlight, acHighlightText, acHighlight},
    {acBtnShadow, acBtnFace, acGrayText},
};
// The bevel's two edge colours, then the inside fill and the symbol's ink.
struct SToggleColors {
  int32_t topLeft, bottomRight, face, ink;
};
constexpr SToggleColors kToggleStates[3] = {
    {acBtnShadow, acBtnHighlight, acBtnFace, acWindowText},
    {acHighlight, acHighlight, acHighlightText, acHighlight},
    {acBtnShadow, acBtnHighlight, acBtnFace, acGrayText},
};

// A single default graphic, so a bad index still yields a valid reference.
const TMemoryGraphic& EmptyGlyph() {
  static const TMemoryGraphic empty;
  return empty;
}

// The index is widened to 64 bits before comparing, so a negative value is rejected rather than
// wrapping to a large size_t.
template <class Array>
const TMemoryGraphic& Pick(const Array& glyphs, int64_t index) {
  return index >= 0 && index < static_cast<int64_t>(glyphs.size()) ? glyphs[static_cast<size_t>(index)]
                                                                   : EmptyGlyph();
}

bool ValidState(int32_t state) { return state >= gsNone && state <= gsDisabled; }

// Holds the single manager; it stays empty until AppearanceManager or ResetAppearanceManager fills
// it.
std::unique_ptr<TAppearanceManager>& ManagerSlot() {
  static std::unique_ptr<TAppearanceManager> manager;
  return manager;
}

}  // namespace

// Filled from the classic table at static initialisation, so code that reads it before any load
// sees the classic colours.
std::array<uint32_t, kAppearanceColorCount> AppearanceColors = TableFrom(kClassic);

const SystemColorTable& ClassicSystemColors() { return kClassic; }

namespace {

// The sRGB decoding curve: a byte of 128 gives 0.502, and ((0.502 + 0.055) / 1.055)^2.4 is about
// 0.216.
double LinearChannel(uint32_t byte) {
  const double c = static_cast<double>(byte & 0xFF) / 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// A system colour (red in the low byte) moved towards black (0) or white (255) by t / 255.
uint32_t MixTowards(uint32_t color, uint32_t extreme, uint32_t t) {
  uint32_t out = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    const uint32_t c = color >> shift & 0xFF;
    const uint32_t v = (c * (255 - t) + extreme * t + 127) / 255;
    out |= v << shift;
  }
  return out;
}

// Both colours are converted from the system layout to BGRA before the ratio is measured.
double SystemContrast(uint32_t a, uint32_t b) { return ContrastRatio(ColorToBGRA(a, 255), ColorToBGRA(b, 255)); }

// The least contrast of a colour against others.
double LeastContrast(uint32_t color, const uint32_t* others, int32_t count) {
  // Starts at 21, the largest possible ratio, so an empty list leaves any colour readable.
  double least = 21.0;
  for (int32_t i = 0; i < count; ++i) least = std::min(least, SystemContrast(color, others[i]));
  return least;
}

// The colour nearest to `color` on its way to black or to white that reads against all of
// `others`; when neither extreme reads against all of them, the extreme that comes nearest.
uint32_t ReadableAgainst(uint32_t color, const uint32_t* others, int32_t count) {
  // Each extreme is searched upward only below the best step found so far. White therefore wins
  // only with a strictly smaller step than black, and ties keep black.
  if (LeastContrast(color, others, count) >= kReadableContrast) return color;
  uint32_t best = color;
  uint32_t bestStep = 256;
  for (uint32_t extreme : {0u, 255u}) {
    for (uint32_t t = 1; t <= 255 && t < bestStep; ++t) {
      const uint32_t mixed = MixTowards(color, extreme, t);
      if (LeastContrast(mixed, others, count) >= kReadableContrast) {
        best = mixed;
        bestStep = t;
        break;
      }
    }
  }
  if (bestStep <= 255) return best;
  // Pure black and white in the system layout. The fallback takes whichever has the larger least
  // contrast, with black winning a tie.
  const uint32_t black = 0, white = 0x00FFFFFF;
  return LeastContrast(black, others, count) >= LeastContrast(white, others, count) ? black : white;
}

}  // namespace

// Reads a BGRA pixel with red at bit 16; LinearChannel masks to one byte, so the alpha is ignored.
// The weights are those of the sRGB standard.
double RelativeLuminance(uint32_t pixel) {
  return 0.2126 * LinearChannel(pixel >> 16) + 0.7152 * LinearChannel(pixel >> 8) + 0.0722 * LinearChannel(pixel);
}

// The result runs from 1, for equal luminance, to 21 for black against white, whichever argument
// is brighter.
double ContrastRatio(uint32_t pixelA, uint32_t pixelB) {
  const double a = RelativeLuminance(pixelA), b = RelativeLuminance(pixelB);
  return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

bool DarkInkReadsOn(uint32_t pixel) { return ContrastRatio(pixel, 0xFF000000u) >= kReadableContrast; }

// Changes the table in place, so it must run before the table is loaded for the new colours to
// take effect. Texts are moved first, then grounds, and the grounds are checked against texts that
// this pass does not change.
void MakeTextsReadable(SystemColorTable& c) {
  // Texts drawn on the controls' own grounds move; the button face and the window stay the
  // desktop's. The window text serves labels on forms (button face) as well as lists.
  const uint32_t buttonGround[] = {c[acBtnFace]};
  c[acBtnText] = ReadableAgainst(c[acBtnText], buttonGround, 1);
  const uint32_t windowGrounds[] = {c[acWindow], c[acBtnFace]};
  // Window text is checked against both the window and the button face, since it also labels
  // forms.
  c[acWindowText] = ReadableAgainst(c[acWindowText], windowGrounds, 2);
  const uint32_t menuGround[] = {c[acMenu]};
  c[acMenuText] = ReadableAgainst(c[acMenuText], menuGround, 1);
  const uint32_t hintGround[] = {c[acInfoBk]};
  c[acInfoText] = ReadableAgainst(c[acInfoText], hintGround, 1);
  // The selection and the captions keep their texts (white on a coloured bar, as the desktop
  // draws them) and move their grounds.
  const std::pair<int32_t, int32_t> grounds[] = {
      {acHighlightText, acHighlight},
      {acCaptionText, acActiveCaption},
      {acCaptionText, acGradientActiveCaption},
      {acInactiveCaptionText, acInactiveCaption},
      {acInactiveCaptionText, acGradientInactiveCaption},
  };
  // Each text is passed as a one-element array of grounds to read against.
  for (const auto& [text, ground] : grounds) c[ground] = ReadableAgainst(c[ground], &c[text], 1);
}

// Replaces the global table; glyphs that were already built keep their old colours.
void TAppearanceManager::LoadSystemColors(const SystemColorTable& systemColors) {
  AppearanceColors = TableFrom(systemColors);
}

TAppearanceManager::TAppearanceManager(const SystemColorTable& systemColors) {
  // The colours are loaded first because every Build step reads AppearanceColors, including the
  // grips' transparent background.
  LoadSystemColors(systemColors);
  for (int32_t i = 0; i < kMarkCount; ++i)
    marks_[i] = TMemoryGraphic(kMarkSizes[i][0], kMarkSizes[i][1], BGRAClear);
  BuildMarkGlyphs();
  for (auto& g : captions_) g = TMemoryGraphic(18, 18, BGRAClear);
  BuildCaptionGlyphs();
  for (auto& g : grips_) g = TMemoryGraphic(17, 15, AppearanceColors[acBtnFaceClear]);
  BuildGripGlyphs();
  for (auto& g : buttons_) g = TMemoryGraphic(11, 11, BGRAClear);
  BuildButtonGlyphs();
  for (auto& g : lists_) g = TMemoryGraphic(11, 11);
  BuildListGlyphs();
  for (auto& g : checks_) g = TMemoryGraphic(13, 13);
  BuildCheckGlyphs();
}

void TAppearanceManager::BuildMarkGlyphs() {
  TMemoryGraphic& ring = marks_[0];
  ring.Clear();
  // The ring's coverage into alpha only, then a white ring inside it.
  ring.FrameDot(0, 0, 11, 4, BGRABlack, {ChannelKeep, ChannelBlend});
  ring.FrameDot(1, 1, 9, 2, BGRAWhite, {ChannelBlend, ChannelKeep});
  // Marks 1 and up are cleared and then painted from their maps.
  for (int32_t i = 1; i < kMarkCount; ++i) {
    marks_[i].Clear();
    PaintMap(marks_[i], kMarkMaps[i]);
  }
}

void TAppearanceManager::BuildCaptionGlyphs() {
  for (int32_t active = 0; active < kCaptionCount; ++active) {
    TMemoryGraphic& g = captions_[active];
    g.Clear();
    // The roof: outline rising from the bottom corners to two pixels in the middle, face inside.
    for (int32_t r = 0; r < 16; ++r) {
      // Row r spans from left = 8 - (r + 1) / 2 to right = 9 + (r + 1) / 2: row 0 is columns 8 and
      // 9, and row 15 covers all 18 columns. The active shading appears only where the edges are
      // more than one column apart, which means from row 1 on.
      const int32_t left = 8 - (r + 1) / 2, right = 9 + (r + 1) / 2;
      SetFromIndex(g, left, r, 1);
      SetFromIndex(g, right, r, 1);
      for (int32_t c = left + 1; c < right; ++c) SetFromIndex(g, c, r, 4);
      if (active && right - left > 1) {
        SetFromIndex(g, left + 1, r, 6);
        SetFromIndex(g, right - 1, r, 3);
      }
    }
    // Rows 16 and 17 form the base. The active glyph repeats row 15 and ends with a face row lit
    // at column 0; the inactive glyph draws an outline row and then a highlight row.
    for (int32_t c = 0; c < 18; ++c) {
      if (active) {
        g.SetPixel(c, 16, g.GetPixel(c, 15));
        SetFromIndex(g, c, 17, c == 0 ? 6 : 4);
      } else {
        SetFromIndex(g, c, 16, 1);
        SetFromIndex(g, c, 17, 6);
      }
    }
  }
}

void TAppearanceManager::BuildGripGlyphs() {
  for (int32_t s = 0; s < kGripCount; ++s) {
    TMemoryGraphic& g = grips_[s];
    // One grip per state, using the button colours and the downward symbol at (5, 4).
    const SStateColors& c = kButtonStates[s];
    g.SetBackground(WithAlpha(AppearanceColors[c.ring], 0));
    g.Clear();
    g.FillDot(3, 2, 11, AppearanceColors[c.ring], {ChannelCopy, ChannelBlend});
    g.FillDot(4, 3, 9, AppearanceColors[c.face], {ChannelBlend, ChannelKeep});
    LaySymbol(g, 5, 4, kSymbols[1], AppearanceColors[c.ink]);
  }
}

void TAppearanceManager::BuildButtonGlyphs() {
  for (int32_t symbol = 0; symbol < kButtonSymbolCount; ++symbol) {
    for (int32_t s = 0; s < 3; ++s) {
      // Three states per symbol, stored at symbol * 3 + state; GetButtonGlyph reads the same
      // layout.
      TMemoryGraphic& g = buttons_[symbol * 3 + s];
      const SStateColors& c = kButtonStates[s];
      g.SetBackground(WithAlpha(AppearanceColors[c.ring], 0));
      g.Clear();
      g.FillDot(0, 0, 11, AppearanceColors[c.ring], {ChannelCopy, ChannelBlend});
      g.FillDot(1, 1, 9, AppearanceColors[c.face], {ChannelBlend, ChannelKeep});
      LaySymbol(g, 2, 2, kSymbols[symbol], AppearanceColors[c.ink]);
    }
  }
}

void TAppearanceManager::BuildListGlyphs() {
  for (int32_t kind = 0; kind < kListKindCount; ++kind) {
    for (int32_t s = 0; s < 3; ++s) {
      TMemoryGraphic& g = lists_[kind * 3 + s];
      const SStateColors& c = kListStates[s];
      g.SetBackground(WithAlpha(AppearanceColors[c.face], 255));
      g.Clear();
      g.FrameRect({1, 1, 10, 10}, 1, AppearanceColors[c.ring], {ChannelCopy, ChannelBlend});
      // Kind 0 is the empty box and kind 1 holds the check mark; both use the three list colour
      // states.
      if (kind == 1) LaySymbol(g, 2, 2, kCheckMark, AppearanceColors[c.ink]);
    }
  }
}

void TAppearanceManager::BuildCheckGlyphs() {
  for (int32_t kind = 0; kind < kCheckKindCount; ++kind) {
    for (int32_t s = 0; s < 3; ++s) {
      // The same layout of kind * 3 + state as the list glyphs, drawn with a one-pixel bevel and
      // the kind's map as the symbol.
      TMemoryGraphic& g = checks_[kind * 3 + s];
      const SToggleColors& c = kToggleStates[s];
      g.SetBackground(WithAlpha(AppearanceColors[c.face], 255));
      g.Clear();
      g.DrawBevel({0, 0, 13, 13}, 1, AppearanceColors[c.topLeft], AppearanceColors[c.bottomRight],
                  {ChannelCopy, ChannelBlend});
      g.FillRect({1, 1, 12, 12}, AppearanceColors[c.face], {ChannelBlend, ChannelKeep});
      LaySymbol(g, 2, 3, kEyes[kind], AppearanceColors[c.ink]);
    }
  }
}

const TMemoryGraphic& TAppearanceManager::GetMarkGlyph(int32_t index) const { return Pick(marks_, index); }
const TMemoryGraphic& TAppearanceManager::GetCaptionGlyph(int32_t active) const {
  return Pick(captions_, active);
}
const TMemoryGraphic& TAppearanceManager::GetGripGlyph(int32_t state) const { return Pick(grips_, state); }

const TMemoryGraphic& TAppearanceManager::GetButtonGlyph(int32_t symbol, int32_t state) const {
  // Both the state and the symbol are range-checked before the flat index is computed; a bad value
  // gives the empty glyph.
  if (!ValidState(state) || symbol < 0 || symbol >= kButtonSymbolCount) return EmptyGlyph();
  return buttons_[symbol * 3 + state];
}
const TMemoryGraphic& TAppearanceManager::GetListGlyph(int32_t kind, int32_t state) const {
  if (!ValidState(state) || kind < 0 || kind >= kListKindCount) return EmptyGlyph();
  return lists_[kind * 3 + state];
}
const TMemoryGraphic& TAppearanceManager::GetCheckGlyph(int32_t kind, int32_t state) const {
  if (!ValidState(state) || kind < 0 || kind >= kCheckKindCount) return EmptyGlyph();
  return checks_[kind * 3 + state];
}

// Creates the manager with its default argument on first use and then always returns the same one.
TAppearanceManager& AppearanceManager() {
  auto& slot = ManagerSlot();
  if (!slot) slot = std::make_unique<TAppearanceManager>();
  return *slot;
}

// Builds a new manager from the given table, which also replaces AppearanceColors. References
// obtained from the previous manager must not be used after this, because it is destroyed here.
TAppearanceManager& ResetAppearanceManager(const SystemColorTable& systemColors) {
  auto& slot = ManagerSlot();
  slot = std::make_unique<TAppearanceManager>(systemColors);
  return *slot;
}

}  // namespace tf
