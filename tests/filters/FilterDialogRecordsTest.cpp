#include <gtest/gtest.h>

#include <cstring>

#include "filters/FilterDialogRecords.h"
#include "filters/FilterDialogValues.h"
#include "filters/FilterTestSupport.h"
#include "platform/ByteOrder.h"
#include "platform/Clock.h"

namespace tf {
namespace {
using namespace tf::test;

std::vector<uint8_t> Bytes(const uint8_t* b, int32_t n) { return std::vector<uint8_t>(b, b + n); }

class FilterDialogRecordsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetFilterMemory();
    ResetFilterPreviewMemory();
    SetMillisecondSource([this] { return now; });
  }
  void TearDown() override {
    SetMillisecondSource({});
    ResetFilterMemory();
    ResetFilterPreviewMemory();
  }
  // Filter > Repeat's block on a fresh layer of the size given.
  std::vector<uint8_t> Repeat(FilterKey key, int32_t w = 16, int32_t h = 16, uint8_t alpha = 0) {
    FilterDocument f(w, h);
    EXPECT_TRUE(f.ok);
    f.Layer().alphaProtect = alpha;
    std::vector<uint8_t> block(static_cast<size_t>(FilterRow(key).blockSize), 0xCD);
    EXPECT_TRUE(LoadLastFilter(key, block.data(), f.Layer()));
    return block;
  }
  uint32_t now = 5000;
};

TEST_F(FilterDialogRecordsTest, TilesOpacityColoursAndRepeatWithTheThirdColour) {
  STilesDialogValues v = LoadTilesDialog(0x112233, 0x445566);
  EXPECT_TRUE(v.squares);
  EXPECT_FLOAT_EQ(v.width, 32);
  EXPECT_EQ(v.colours[0], 0xFF112233u);  // cells 1 and 2 from the tool window
  EXPECT_EQ(v.colours[1], 0xFF445566u);
  EXPECT_EQ(v.colours[2], 0xFF000000u);
  EXPECT_FLOAT_EQ(v.opacity[0], 100);
  v.squares = false;
  v.third = true;
  v.width = 40.5f;
  v.colours[2] = 0xFFABCDEFu;
  v.opacity[0] = 50;    // 127.5 -> 128
  v.opacity[1] = 0.2f;  // 0.51 -> 1
  uint8_t block[16];
  BuildTilesBlock(v, block);
  const std::vector<uint8_t> expected = {0, 1, 41, 0, 0x33, 0x22, 0x11, 128, 0x66, 0x55, 0x44, 1, 0xEF, 0xCD, 0xAB, 255};
  EXPECT_EQ(Bytes(block, 16), expected);
  ConfirmBlockDialog(FilterKey::Tiles, block, false);
  EXPECT_EQ(Repeat(FilterKey::Tiles), expected);  // the third colour remembered, not the second
  // The next opening: colours 1 and 2 again from the tool window, colour 3 remembered.
  const STilesDialogValues again = LoadTilesDialog(0x010203, 0x040506);
  EXPECT_EQ(again.colours[0], 0xFF010203u);
  EXPECT_EQ(again.colours[2], 0xFFABCDEFu);
  EXPECT_FALSE(again.preview);
  EXPECT_NEAR(again.opacity[0], 128 * 100.0 / 255, 1e-4);
}

TEST_F(FilterDialogRecordsTest, ZoomBlurCentreFollowsTheSelectionSizeAndOnlyOkRemembersIt) {
  // Before any dialog: offsets 0 and 0 whatever the selection.
  std::vector<uint8_t> before = Repeat(FilterKey::RadialBlur, 200, 50);
  EXPECT_EQ(LoadLE<int16_t>(before.data()), 0);
  EXPECT_EQ(LoadLE<int16_t>(before.data() + 2), 0);
  EXPECT_EQ(before[4], 1);
  ResetFilterMemory();

  // Accepted with (10, -20) on 100 x 100.
  const SZoomBlurDialogValues opened = LoadZoomBlurDialog(TRect{0, 0, 100, 100});
  EXPECT_FALSE(opened.preview);
  uint8_t block[8];
  BuildZoomBlurBlock(7, 10, -20, 1, block);
  EXPECT_EQ(Bytes(block, 8), (std::vector<uint8_t>{10, 0, 0xEC, 0xFF, 7, 1, 1, 0}));
  ConfirmZoomBlurDialog(block, opened.boundsWidth, opened.boundsHeight, true);
  // A dialog opened (and cancelled) on another selection changes nothing remembered.
  LoadZoomBlurDialog(TRect{0, 0, 30, 30});
  const std::vector<uint8_t> r = Repeat(FilterKey::RadialBlur, 200, 50, 0);
  EXPECT_EQ(LoadLE<int16_t>(r.data()), 20);
  EXPECT_EQ(LoadLE<int16_t>(r.data() + 2), -10);
  EXPECT_EQ(r[4], 7);
  EXPECT_EQ(r[5], 0);  // the layer's flag now
  EXPECT_EQ(r[6], 1);
}

TEST_F(FilterDialogRecordsTest, CentrePadPositions) {
  struct Case {
    int32_t w, h, x, y;
    float hp, vp;
  } cases[] = {
      {76, 76, 2, 2, 0, 0},          // the left and top edges
      {76, 76, 74, 74, 1, 1},        // the right and bottom edges
      {76, 76, -30, 200, 0, 1},      // clamped
      {76, 76, 38, 20, 0.5f, 0.25f},
      {4, 76, 1, 38, 0.5f, 0.5f},    // a side under 5 pixels gives 0.5
      {76, 3, 74, 0, 1, 0.5f},
  };
  for (const Case& c : cases) {
    float h = -1, v = -1;
    TrackAreaPointToPos(c.w, c.h, c.x, c.y, h, v);
    EXPECT_FLOAT_EQ(h, c.hp) << c.w << "x" << c.h << " at " << c.x << "," << c.y;
    EXPECT_FLOAT_EQ(v, c.vp) << c.w << "x" << c.h << " at " << c.x << "," << c.y;
  }
  EXPECT_EQ(TrackAreaGridLine(77, 1), 20);
  EXPECT_EQ(TrackAreaGridLine(77, 3), 56);
  EXPECT_EQ(TrackAreaKnobOrigin(77, 77, 0.5f, 0.0f, 9, 9).x, 34);
  EXPECT_EQ(TrackAreaKnobOrigin(77, 77, 0.5f, 0.0f, 9, 9).y, -2);
}

TEST_F(FilterDialogRecordsTest, PolarRotateWaveTwirlBlocksAndRepeat) {
  uint8_t b[8];
  BuildPolarBlock(1, 1, b);
  EXPECT_EQ(Bytes(b, 2), (std::vector<uint8_t>{1, 1}));
  BuildPolarBlock(-1, 0, b);
  EXPECT_EQ(b[0], 255);
  BuildPolarBlock(1, 1, b);
  ConfirmBlockDialog(FilterKey::Polar, b, true);
  EXPECT_EQ(Repeat(FilterKey::Polar, 16, 16, 0)[1], 0);  // the layer's protection at Repeat
  EXPECT_EQ(Repeat(FilterKey::Polar)[0], 1);

  // Rotate: the block holds the dialog's angle negated; Repeat turns by it.
  BuildRotateBlock(30, 1, b);
  float angle;
  std::memcpy(&angle, b, 4);
  EXPECT_FLOAT_EQ(angle, -30);
  EXPECT_EQ(b[4], 1);
  EXPECT_EQ(b[5], 1);
  ConfirmBlockDialog(FilterKey::Rotate, b, true);
  const std::vector<uint8_t> r = Repeat(FilterKey::Rotate, 16, 16, 0);
  std::memcpy(&angle, r.data(), 4);
  EXPECT_FLOAT_EQ(angle, -30);
  EXPECT_EQ(r[4], 0);

  SWaveDialogValues w = LoadWaveDialog();
  EXPECT_FLOAT_EQ(w.verticalStrength, 10);
  w.verticalCount = 3;
  w.horizontalCount = 4.5f;
  w.phase = 90;
  BuildWaveBlock(w, b);
  EXPECT_EQ(Bytes(b, 4), (std::vector<uint8_t>{5, 3, 10, 10}));
  ConfirmBlockDialog(FilterKey::Wave, b, true);
  EXPECT_EQ(Repeat(FilterKey::Wave), Bytes(b, 8));
  EXPECT_NEAR(LoadWaveDialog().phase, 90, 1e-4);

  EXPECT_FLOAT_EQ(LoadTwirlDialog(), 50);
  BuildTwirlBlock(-120.5f, b);
  EXPECT_EQ(LoadLE<int16_t>(b), -121);
  EXPECT_EQ(b[2], 1);
  ConfirmBlockDialog(FilterKey::Twirl, b, true);
  EXPECT_EQ(Repeat(FilterKey::Twirl), Bytes(b, 8));
}

TEST_F(FilterDialogRecordsTest, ScaleLinksItsSidesAndRepeatsByPercent) {
  CScaleDialogModel m;
  m.Load(100, 50);
  EXPECT_TRUE(m.lock);
  EXPECT_FLOAT_EQ(m.numW.Value(), 100);
  EXPECT_FLOAT_EQ(m.numW.ValueMax(), 1600);
  EXPECT_FLOAT_EQ(m.numWS.ValueMax(), 1600);
  EXPECT_FLOAT_EQ(m.numWS.Value(), 100);
  // 200 % of the width with the lock on: the height follows.
  m.numWS.SetValue(200);
  m.ApplyWidth(m.numWS.Value() * 100 / 100.0f, false);
  EXPECT_FLOAT_EQ(m.numW.Value(), 200);
  EXPECT_FLOAT_EQ(m.numHS.Value(), 200);
  EXPECT_FLOAT_EQ(m.numH.Value(), 100);
  // Typing into the percent edit: its value is not rewritten from the pixels.
  m.numWS.SetValue(33.3f);
  m.ApplyWidth(33.3f, true);
  EXPECT_FLOAT_EQ(m.numWS.Value(), 33.3f);
  EXPECT_FLOAT_EQ(m.numW.Value(), 33.3f);
  // Without the lock the other side stays.
  m.lock = false;
  m.ApplyHeight(10, false);
  EXPECT_FLOAT_EQ(m.numHS.Value(), 20);
  EXPECT_FLOAT_EQ(m.numWS.Value(), 33.3f);
  m.mirrorH = true;
  uint8_t b[16];
  m.Build(1, b);
  EXPECT_EQ(LoadLE<int32_t>(b), -33);
  EXPECT_EQ(LoadLE<int32_t>(b + 4), 10);
  EXPECT_EQ(b[8], 1);
  EXPECT_EQ(b[9], 1);
  m.Confirm(true);
  // Repeat on another layer scales by the remembered percentages of its Bounds.
  const std::vector<uint8_t> r = Repeat(FilterKey::Scale, 300, 40);
  EXPECT_EQ(LoadLE<int32_t>(r.data()), -100);  // -33.3 % of 300 = -99.9
  EXPECT_EQ(LoadLE<int32_t>(r.data() + 4), 8);
  // The next opening: 100 %, lock on (OK remembers it on), mirrors off.
  CScaleDialogModel again;
  again.Load(300, 40);
  EXPECT_TRUE(again.lock);
  EXPECT_FLOAT_EQ(again.numWS.Value(), 100);
  EXPECT_FALSE(again.mirrorH);
  // "リセット(&R)".
  again.lock = false;
  again.ApplyWidth(10, false);
  again.Reset();
  EXPECT_TRUE(again.lock);
  EXPECT_FLOAT_EQ(again.numW.Value(), 300);
  EXPECT_FLOAT_EQ(again.numH.Value(), 40);
}

TEST_F(FilterDialogRecordsTest, CloudsKindSwitchWrapAndRepeat) {
  SCloudsDialogValues v = LoadCloudsDialog(0x102030, 0xF0E0D0);
  EXPECT_EQ(v.seed, now);
  EXPECT_FALSE(v.rock);
  EXPECT_FLOAT_EQ(v.contrast, 100);
  // Clouds -> rock while showing 300: the clouds contrast is kept at once (a cancel keeps it).
  SwitchCloudsKind(false, 300);
  EXPECT_FLOAT_EQ(CloudsKindContrast(false), 300);
  EXPECT_FLOAT_EQ(CloudsKindContrast(true), 100);
  EXPECT_FLOAT_EQ(LoadCloudsDialog(0, 0).contrast, 300);
  v.rock = true;
  v.contrast = 40;
  v.softness = 20;
  v.width = 64;
  v.height = 32;
  v.wrap = false;
  uint8_t b[24];
  BuildCloudsBlock(v, 500, 400, b);
  EXPECT_EQ(LoadLE<uint32_t>(b + 0), 0xFFF0E0D0u);  // colour A from "色2"
  EXPECT_EQ(LoadLE<uint32_t>(b + 4), 0xFF102030u);  // colour B from "色1"
  EXPECT_EQ(LoadLE<uint32_t>(b + 8), now);
  EXPECT_EQ(LoadLE<uint16_t>(b + 12), 500);  // wrap off: the store's size
  EXPECT_EQ(LoadLE<uint16_t>(b + 14), 400);
  EXPECT_EQ(LoadLE<uint16_t>(b + 16), 40);
  EXPECT_EQ(LoadLE<uint16_t>(b + 18), 20);
  v.rock = false;
  BuildCloudsBlock(v, 500, 400, b);
  EXPECT_EQ(LoadLE<uint16_t>(b + 18), 0);  // no softness for clouds
  v.rock = true;
  v.wrap = true;
  ConfirmCloudsDialog(v, false);
  now += 9;
  const std::vector<uint8_t> r = Repeat(FilterKey::CloudsRock, 90, 70);
  EXPECT_EQ(LoadLE<uint32_t>(r.data() + 0), 0xFFF0E0D0u);  // the colours confirmed last
  EXPECT_EQ(LoadLE<uint32_t>(r.data() + 8), now);
  EXPECT_EQ(LoadLE<uint16_t>(r.data() + 12), 64);
  EXPECT_EQ(LoadLE<uint16_t>(r.data() + 16), 40);
  EXPECT_EQ(LoadLE<uint16_t>(r.data() + 18), 20);
  const SCloudsDialogValues again = LoadCloudsDialog(0x1, 0x2);
  EXPECT_EQ(again.colour1, 0xFF000001u);  // the dialog shows the tool window's colours again
  EXPECT_TRUE(again.rock);
  EXPECT_FLOAT_EQ(again.contrast, 40);
  EXPECT_FALSE(again.preview);
}

TEST_F(FilterDialogRecordsTest, PlasmaConversionsAndRepeat) {
  struct Case {
    float contrast, opacity;
    uint16_t roughness;
    uint8_t opacityByte;
  } cases[] = {{100, 100, 256, 255}, {1, 1, 3, 3}, {1000, 50, 2560, 128}, {37, 73, 95, 186}};
  for (const Case& c : cases) {
    SPlasmaDialogValues v = LoadPlasmaDialog();
    v.contrast = c.contrast;
    v.opacity = c.opacity;
    v.mode = 5;
    v.monochrome = true;
    uint8_t b[16];
    BuildPlasmaBlock(v, b);
    EXPECT_EQ(LoadLE<uint16_t>(b + 6), c.roughness) << c.contrast;
    EXPECT_EQ(b[9], c.opacityByte) << c.opacity;
    ConfirmPlasmaDialog(v);
    std::vector<uint8_t> r = Repeat(FilterKey::Plasma);
    StoreLE<uint32_t>(r.data(), LoadLE<uint32_t>(b));  // a new seed at Repeat
    EXPECT_EQ(r, Bytes(b, 16)) << c.contrast;
  }
}

TEST_F(FilterDialogRecordsTest, CustomKernelRoundTrip) {
  int32_t k[27];
  LoadCustomDialog(k);
  EXPECT_EQ(k[6], -2);
  EXPECT_EQ(k[12], 4);
  EXPECT_EQ(k[25], 4);
  for (int32_t i = 0; i < 27; ++i) k[i] = i - 13;
  k[25] = 7;
  ConfirmCustomDialog(k, false);
  int32_t again[27];
  LoadCustomDialog(again);
  EXPECT_EQ(std::memcmp(k, again, sizeof k), 0);
  EXPECT_FALSE(FilterPreviewMemory(FilterKey::Custom));
}

}  // namespace
}  // namespace tf
