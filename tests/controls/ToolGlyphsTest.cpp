// The tool glyphs: the artwork's layout, the tints of the three states, the look-up tables.
#include "controls/ToolGlyphs.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/ByteOrder.h"

namespace tf {
namespace {

// A glyph picture of the exact layout: every pixel transparent paper, except those set.
class Picture {
 public:
  // Copies the built-in picture, then overwrites every pixel (stored as blue, green, red) with
  // blue 255, green 255 and red 0. Red acts as opacity and green as the share of paper, so each
  // pixel starts as transparent paper. The 54 header bytes are left as they are.
  Picture() : bytes_(ToolGlyphPicture(), ToolGlyphPicture() + kGlyphPictureBytes) {
    // Pixel data starts at byte 54, after the 14-byte file header and the 40-byte info header. It
    // spans 2088 rows of 72 bytes each, that is, 24 pixels of 3 bytes.
    for (size_t i = 54; i + 2 < 54 + 72 * 2088; i += 3) {
      bytes_[i] = 255;
      bytes_[i + 1] = 255;
      bytes_[i + 2] = 0;
    }
  }
  // Glyph type, x and y counted from the glyph's top.
  void Set(int type, int x, int y, uint8_t red, uint8_t green) {
    // Glyph types are stacked from the top in 24-pixel bands, but the rows are stored bottom-up.
    // So type 0's top row is the last stored row, 2087.
    const int row = kGlyphPictureHeight - 1 - (type * kGlyphSize + y);  // bottom-up
    uint8_t* p = bytes_.data() + 54 + row * 72 + x * 3;
    p[1] = green;
    p[2] = red;
  }
  const std::vector<uint8_t>& Bytes() const { return bytes_; }

 private:
  // Owns its bytes, so a test can hand them to a TtFGlyphManager or cut them short.
  std::vector<uint8_t> bytes_;
};

// The header fields are read little-endian at their byte offsets: a 24x2088, 24-bit, uncompressed
// picture with pixel data at 54, so 2088 / 24 gives 87 glyph bands. Each glyph then read from it
// must have more than 15 pixels with alpha of at least 128.
TEST(ToolGlyphs, TheArtworkHasTheExactLayout) {
  const uint8_t* p = ToolGlyphPicture();
  EXPECT_EQ(std::memcmp(p, "BM", 2), 0);
  EXPECT_EQ(LoadLE<uint32_t>(p + 2), 150392u);
  EXPECT_EQ(LoadLE<uint32_t>(p + 10), 54u);
  EXPECT_EQ(LoadLE<uint32_t>(p + 14), 40u);
  EXPECT_EQ(LoadLE<int32_t>(p + 18), 24);
  EXPECT_EQ(LoadLE<int32_t>(p + 22), 2088);  // bottom-up
  EXPECT_EQ(LoadLE<uint16_t>(p + 26), 1);
  EXPECT_EQ(LoadLE<uint16_t>(p + 28), 24);
  EXPECT_EQ(LoadLE<uint32_t>(p + 30), 0u);  // BI_RGB
  EXPECT_EQ(LoadLE<uint32_t>(p + 34), 150338u);
  EXPECT_EQ(LoadLE<int32_t>(p + 38), 2834);
  EXPECT_EQ(LoadLE<int32_t>(p + 42), 2834);
  TtFGlyphManager manager;
  EXPECT_TRUE(manager.PictureRead());
  // Every glyph has something opaque to show.
  for (int type = 0; type < kGlyphTypeCount; ++type) {
    const TMemoryGraphic& g = manager.GetGlyph(type, gsNone);
    int drawn = 0;
    for (int y = 0; y < 24; ++y) {
      for (int x = 0; x < 24; ++x) drawn += (g.GetPixel(x, y) >> 24) >= 128;
    }
    EXPECT_GT(drawn, 15) << "glyph " << type;
  }
}

TEST(ToolGlyphs, TintsOfTheThreeStates) {
  // The classic colours make the window white and the window text black, so the gsNone tint can be
  // checked as plain black ink on white paper.
  ResetAppearanceManager(ClassicSystemColors());
  ASSERT_EQ(AppearanceColors[acWindow] & 0xFFFFFFu, 0xFFFFFFu);
  ASSERT_EQ(AppearanceColors[acWindowText] & 0xFFFFFFu, 0u);
  Picture picture;
  // Red is opacity and green is paper: (255,0) is fully inked, (255,255) is plain paper, (0,0) is
  // clear, and (128,128) gives alpha 0x80 with an ink weight of 127/255.
  picture.Set(tgPlay, 0, 0, 255, 0);     // opaque, full ink
  picture.Set(tgPlay, 1, 0, 255, 255);   // opaque, no ink
  picture.Set(tgPlay, 2, 0, 0, 0);       // transparent, full ink
  picture.Set(tgPlay, 3, 0, 128, 128);   // half opaque, half ink
  picture.Set(tgPlay, 23, 23, 255, 0);   // the glyph's last pixel
  TtFGlyphManager manager(picture.Bytes().data(), picture.Bytes().size());
  ASSERT_TRUE(manager.PictureRead());
  struct Tint {
    TGlyphState state;
    TAppearanceColor paper, ink;
  };
  // Each state takes one paper colour and one ink colour from the appearance table; gsActive inks
  // with the highlight colour on highlight-text paper.
  const Tint tints[] = {{gsNone, acWindow, acWindowText},
                        {gsActive, acHighlightText, acHighlight},
                        {gsDisabled, acBtnFace, acGrayText}};
  for (const Tint& t : tints) {
    SCOPED_TRACE(static_cast<int>(t.state));
    const TMemoryGraphic& g = manager.GetGlyph(tgPlay, t.state);
    const uint32_t paper = AppearanceColors[t.paper] & 0xFFFFFFu;
    const uint32_t ink = AppearanceColors[t.ink] & 0xFFFFFFu;
    EXPECT_EQ(g.GetPixel(0, 0), 0xFF000000u | ink);
    EXPECT_EQ(g.GetPixel(1, 0), 0xFF000000u | paper);
    EXPECT_EQ(g.GetPixel(2, 0) >> 24, 0u);
    EXPECT_EQ(g.GetPixel(23, 23), 0xFF000000u | ink);
    // w = 127 / 255: paper + Trunc((ink - paper) * w) per channel.
    const float w = 127.0f / 255.0f;
    // The half pixel's alpha comes from red 128. Each colour channel moves from the paper toward
    // the ink by the truncated, weighted difference.
    uint32_t half = 0x80000000u;
    for (int shift = 0; shift < 24; shift += 8) {
      const int p = (paper >> shift) & 0xFF, k = (ink >> shift) & 0xFF;
      half |= static_cast<uint32_t>(p + static_cast<int>(static_cast<float>(k - p) * w)) << shift;
    }
    EXPECT_EQ(g.GetPixel(3, 0), half);
  }
  EXPECT_EQ(manager.GetGlyph(tgPlay, gsNone).GetPixel(0, 0), 0xFF000000u);  // black, opaque
  EXPECT_EQ(manager.GetGlyph(tgPlay, gsNone).GetPixel(1, 0), 0xFFFFFFFFu);  // white, opaque
  // The neighbours above and below belong to other glyphs and stay clear.
  EXPECT_EQ(manager.GetGlyph(tgPause, gsNone).GetPixel(0, 0) >> 24, 0u);
  EXPECT_EQ(manager.GetGlyph(tgEventLock, gsNone).GetPixel(23, 23) >> 24, 0u);
}

// GetGlyph took its indexes modulo 128, unchecked against the 261 surfaces.
TEST(ToolGlyphs, GlyphsOutsideTheTableAreEmpty) {
  // The shared manager holds 87 types in 3 states. Type 87, negative values, and states 3 or -1
  // all give an invalid graphic, while type 86 in state 2 is the last valid one.
  TtFGlyphManager& manager = GlyphManager();
  for (auto [type, state] : {std::pair{87, 0}, {127, 2}, {-1, 0}, {0, 3}, {86, -1}, {200, 1}}) {
    EXPECT_FALSE(manager.GetGlyph(type, state).IsValid()) << type << "," << state;
  }
  EXPECT_TRUE(manager.GetGlyph(86, 2).IsValid());
  EXPECT_EQ(manager.GetGlyph(0, 0).Width(), 24);
}

// Cut to 1000 bytes, the picture cannot be read. The manager reports the failure but still hands
// out glyphs: the gsNone one is filled with the clear button-face colour, and the disabled one
// with the grey text colour with its alpha cleared. A null buffer fails the same way.
TEST(ToolGlyphs, AnUnreadablePictureLeavesClearGlyphs) {
  Picture picture;
  std::vector<uint8_t> bytes = picture.Bytes();
  bytes.resize(1000);
  TtFGlyphManager manager(bytes.data(), bytes.size());
  EXPECT_FALSE(manager.PictureRead());
  EXPECT_EQ(manager.GetGlyph(tgPencil4, gsNone).GetPixel(5, 5), AppearanceColors[acBtnFaceClear]);
  EXPECT_EQ(manager.GetGlyph(tgPencil4, gsDisabled).GetPixel(5, 5), AppearanceColors[acGrayText] & 0xFFFFFFu);
  TtFGlyphManager none(nullptr, 0);
  EXPECT_FALSE(none.PictureRead());
}

// Pen kinds 4 and 5 share the first blur glyph, and tools 0 to 9 map to the glyph type of the same
// number. Tool 38 and pen kind 18, which lie past their tables, fall back to tgPencil4.
TEST(ToolGlyphs, PenKindsAndToolsMapToTheirGlyphs) {
  const TtFGlyphType kinds[18] = {tgPencil1,   tgEraser1,    tgWaterColor1, tgAirBrush1, tgBlur1,     tgBlur1,
                                  tgFingertip1, tgBurn1,     tgDodge1,      tgPencil4,   tgEraser4,   tgWaterColor4,
                                  tgAirBrush4,  tgBlur4,     tgFingertip4,  tgSpread4,   tgBurn4,     tgDodge4};
  for (int k = 0; k < 18; ++k) EXPECT_EQ(PenKindToGlyph(k), kinds[k]) << k;
  EXPECT_EQ(PenKindToGlyph(4), PenKindToGlyph(5));
  for (int t = 0; t <= 9; ++t) EXPECT_EQ(ToolToGlyph(t), t);
  EXPECT_EQ(ToolToGlyph(10), tgFingertip4);
  EXPECT_EQ(ToolToGlyph(12), tgBlur1);
  EXPECT_EQ(ToolToGlyph(17), tgDodge1);
  EXPECT_EQ(ToolToGlyph(18), tgFillRectangle);
  EXPECT_EQ(ToolToGlyph(37), tgZoom);
  EXPECT_EQ(ToolToGlyph(38), tgPencil4);
  EXPECT_EQ(PenKindToGlyph(18), tgPencil4);
}

}  // namespace
}  // namespace tf
