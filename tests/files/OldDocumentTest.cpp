// The first version's layered pictures (.wpb): the independently written fixtures (three layers
// named レイヤ1 to レイヤ3, runs of every kind, sealed and broken events, a wrong magic) and the
// header and run edge cases, with the faults mended: unchecked sizes and lengths, the active
// index, a layer whose runs end early.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "document/LayerData.h"
#include "events/OldEventPacket.h"
#include "files/OldDocument.h"
#include "paper/FlowImage.h"
#include "paper/Paper.h"
#include "paper/PaperTestSupport.h"
#include "platform/Text.h"
#include "support/OldStreamBuilder.h"
#include "support/PythonReader.h"
#include "support/TempFolder.h"

namespace tf::test {
namespace {

// A .wpb file built from its layout.
struct WpbBuilder {
  // One layer's record: its mode, opacity and visibility bytes, then its runs. A declaredLength
  // left at 0xFFFFFFFF writes the runs' real size, and any other value is written as given, so a
  // length can disagree with the bytes that follow.
  struct Layer {
    uint8_t mode, opacity, visible;
    std::vector<uint8_t> runs;
    uint32_t declaredLength = 0xFFFFFFFFu;  // the runs' size unless set
  };
  // The default picture is 2 x 1, so one repeat run {2, r, g, b} covers it whole.
  uint32_t width = 2, height = 1, paper = 0xFFFFFF, flag = 0;
  uint8_t active = 0;
  std::vector<Layer> layers;
  std::vector<uint8_t> events;
  uint32_t declaredEvents = 0xFFFFFFFFu;
  // Writes "WPB2", then flag, width, height and paper colour, then the layer count less one, the
  // active index and two zero bytes. Then come the events' length and a zero word, each layer's
  // eight header bytes, its length and its runs, and finally the events.
  std::string Bytes() const {
    OldStreamBuilder b;
    for (char c : std::string("WPB2")) b.U8(static_cast<uint8_t>(c));
    // Each 32-bit value goes out as two 16-bit halves, the low half first.
    auto u32 = [&b](uint32_t v) { b.U16(static_cast<uint16_t>(v)).U16(static_cast<uint16_t>(v >> 16)); };
    u32(flag);
    u32(width);
    u32(height);
    u32(paper);
    // The count is stored less one: two layers write 1.
    b.U8(static_cast<uint8_t>(layers.size() - 1)).U8(active).U8(0).U8(0);
    // Same sentinel as a layer's declaredLength: 0xFFFFFFFF writes the events' real size.
    u32(declaredEvents != 0xFFFFFFFFu ? declaredEvents : static_cast<uint32_t>(events.size()));
    u32(0);
    for (const Layer& l : layers) {
      b.U8(l.mode).U8(l.opacity).U8(l.visible).U8(0).U8(0).U8(0).U8(0).U8(0);
      u32(l.declaredLength != 0xFFFFFFFFu ? l.declaredLength : static_cast<uint32_t>(l.runs.size()));
      b.bytes.insert(b.bytes.end(), l.runs.begin(), l.runs.end());
    }
    b.bytes.insert(b.bytes.end(), events.begin(), events.end());
    return std::string(b.bytes.begin(), b.bytes.end());
  }
};

class OldDocumentTest : public TempFolderTest {
 protected:
  OldDocumentTest() : TempFolderTest("old-document") {}
  // Loads into the fixture's window, so each test sees the document and packets one load leaves.
  bool Load(const std::string& file) {
    return LoadOldDocument(window.Paper(), &window.Flow(), PathOf(file), packets);
  }
  // Every call overwrites the same t.wpb before loading it.
  bool LoadBytes(const std::string& bytes) {
    WriteFile(PathOf("t.wpb"), bytes);
    return Load("t.wpb");
  }
  TPaper& Paper() { return window.Paper(); }
  uint32_t Pixel(int32_t layer, int32_t x, int32_t y) { return Paper().GetLayer(layer)->Store()->GetPixel(x, y); }

  PaperTestScope scope;
  HeadlessDocumentWindow window;
  TEventPacket packets;
};

TEST_F(OldDocumentTest, IndependentlyWrittenFixturesOpen) {
  std::map<std::string, std::string> out;
  std::string output;
  // The script writes the fixtures into the temporary folder, and its output is shown if it fails.
  ASSERT_EQ(RunDataScript("old_files.py", "write '" + dir_ + "'", out, output), 0) << output;
  ASSERT_TRUE(Load("three.wpb"));
  ASSERT_EQ(Paper().GetLayerCount(), 3);
  EXPECT_EQ(Paper().canvasWidth, 4);
  EXPECT_EQ(Paper().canvasHeight, 3);
  for (int32_t i = 0; i < 3; ++i)
    EXPECT_EQ(Cp932ToUtf8(Paper().GetLayer(i)->name), "レイヤ" + std::to_string(i + 1));
  // The file's active index is 1, and the load keeps it.
  EXPECT_EQ(Paper().GetActiveLayerIndex(), 1);
  // Rows bottom-up: the file's first row is the picture's last.
  EXPECT_EQ(Pixel(0, 0, 2), 0xFF112233u);
  EXPECT_EQ(Pixel(0, 3, 1), 0xFF445566u);
  EXPECT_EQ(Pixel(0, 1, 0), 0xFF778899u);
  EXPECT_EQ(Pixel(1, 0, 2), 0xFF010203u) << "a zero repeat and an empty literal run pass";
  EXPECT_EQ(Pixel(1, 3, 2), 0xFF0A0B0Cu);
  EXPECT_EQ(Pixel(1, 2, 0), 0xFFFF0000u);
  EXPECT_EQ(Paper().GetLayer(1)->opacity, 128);
  EXPECT_EQ(Paper().GetLayer(1)->blendMode, 1);
  EXPECT_FALSE(Paper().GetLayer(2)->visible);
  EXPECT_EQ(Pixel(2, 1, 1), 0xFF808080u) << "a layer of mode 3 is opaque too";
  EXPECT_EQ(Paper().protectedDocument, 0);
  // The open events, without their end code.
  const std::string stream = ReadFile(PathOf("open.wpe"));
  // The end code takes two bytes, so the packets hold the stream less two.
  EXPECT_EQ(packets.Memory().GetWritePos(), static_cast<int32_t>(stream.size()) - 2);
  EXPECT_EQ(packets.EventCount(), 7);
  EXPECT_TRUE(scope.warnings.Texts().empty());

  // Each later fixture opens into a window of its own, so it starts from an empty document.
  HeadlessDocumentWindow sealedWindow;
  TEventPacket sealedPackets;
  ASSERT_TRUE(LoadOldDocument(sealedWindow.Paper(), &sealedWindow.Flow(), PathOf("sealed.wpb"), sealedPackets));
  EXPECT_EQ(sealedWindow.Paper().protectedDocument, 1);
  EXPECT_EQ(sealedWindow.Paper().GetLayer(0)->Store()->GetPixel(1, 0), 0xFF123456u);

  HeadlessDocumentWindow brokenWindow;
  TEventPacket brokenPackets;
  ASSERT_TRUE(LoadOldDocument(brokenWindow.Paper(), &brokenWindow.Flow(), PathOf("broken.wpb"), brokenPackets));
  EXPECT_EQ(brokenPackets.Memory().GetWritePos(), 0);
  // Warnings collect across the whole test: the broken events add the first one, and the wrong
  // magic adds the last.
  ASSERT_EQ(scope.warnings.Texts().size(), 1u);
  EXPECT_EQ(scope.warnings.Texts()[0], "イベントデータ部が壊れています! イベント出力は無効です...");

  HeadlessDocumentWindow magicWindow;
  TEventPacket magicPackets;
  EXPECT_FALSE(LoadOldDocument(magicWindow.Paper(), &magicWindow.Flow(), PathOf("magic.wpb"), magicPackets));
  EXPECT_EQ(magicWindow.Paper().GetLayerCount(), 0) << "the document stays as it was";
  EXPECT_EQ(scope.warnings.Texts().back(), "未知の形式です！");
}

TEST_F(OldDocumentTest, RunEdgeCases) {
  WpbBuilder w;
  // With width 130, the 125 byte's 255 - 125 = 130 literals fill the row exactly.
  w.width = 130;
  // 255: no pixels; 0: zero repeats; 125: 130 literals.
  std::vector<uint8_t> runs = {255, 0, 1, 2, 3, 125};
  for (int i = 0; i < 130; ++i) runs.insert(runs.end(), {static_cast<uint8_t>(i), 0, 0});
  w.layers = {{2, 255, 1, runs}};
  ASSERT_TRUE(LoadBytes(w.Bytes()));
  EXPECT_EQ(Pixel(0, 0, 0), 0xFF000000u);
  // Literal 129 carries the bytes (129, 0, 0): red 0x81, opaque.
  EXPECT_EQ(Pixel(0, 129, 0), 0xFF810000u);
}

TEST_F(OldDocumentTest, SizesAndLengthsFromTheHeaderAreChecked) {
  // A zero width, one past 10000, and one with the top bit set: each is refused, and the fresh
  // document keeps no layers.
  for (uint32_t side : {0u, 10001u, 0x80000000u}) {
    WpbBuilder w;
    w.width = side;
    w.layers = {{0, 255, 1, {2, 1, 2, 3}}};
    HeadlessDocumentWindow fresh;
    WriteFile(PathOf("s.wpb"), w.Bytes());
    EXPECT_FALSE(LoadOldDocument(fresh.Paper(), &fresh.Flow(), PathOf("s.wpb"), packets)) << side;
    EXPECT_EQ(fresh.Paper().GetLayerCount(), 0) << side;
  }
  // A layer length and an event length far beyond the file: what is there is read, nothing more.
  WpbBuilder w;
  // The declared length 0xFFFFFFF0 is far beyond the file, yet the four bytes present still paint
  // both pixels 0x010203.
  w.layers = {{0, 255, 1, {2, 1, 2, 3}, 0xFFFFFFF0u}};
  w.events = OldStreamBuilder().NewCanvas(2, 1).End().bytes;
  w.declaredEvents = 0xFFFFFFF0u;
  ASSERT_TRUE(LoadBytes(w.Bytes()));
  EXPECT_EQ(Pixel(0, 1, 0), 0xFF010203u);
  // With the event length also far beyond the file, no events reach the packets.
  EXPECT_EQ(packets.Memory().GetWritePos(), 0);
}

TEST_F(OldDocumentTest, ABlendModeTheStackRefusesFailsTheLoad) {
  WpbBuilder w;
  // Mode 200 is one the layer stack refuses, and that refusal fails the whole load.
  w.layers = {{200, 255, 1, {2, 1, 2, 3}}};
  EXPECT_FALSE(LoadBytes(w.Bytes()));
}

TEST_F(OldDocumentTest, AnActiveIndexBeyondTheLayersTakesTheTopLayer) {
  WpbBuilder w;
  // Index 9 with two layers gives index 1, the top layer.
  w.active = 9;
  w.layers = {{0, 255, 1, {2, 1, 2, 3}}, {0, 255, 1, {2, 4, 5, 6}}};
  ASSERT_TRUE(LoadBytes(w.Bytes()));
  EXPECT_EQ(Paper().GetActiveLayerIndex(), 1);
}

TEST_F(OldDocumentTest, ALayerWhoseRunsEndEarlyDoesNotShowThePreviousLayer) {
  WpbBuilder w;
  // The second layer's runs cover one pixel only, so its other pixel must read opaque black, not
  // the first layer's 0x090909.
  w.layers = {{0, 255, 1, {2, 9, 9, 9}}, {0, 255, 1, {1, 4, 5, 6}}};
  ASSERT_TRUE(LoadBytes(w.Bytes()));
  EXPECT_EQ(Pixel(1, 0, 0), 0xFF040506u);
  EXPECT_EQ(Pixel(1, 1, 0), 0xFF000000u);
}

TEST_F(OldDocumentTest, ANonZeroLayerFlagReadsNoLayersButTheEvents) {
  WpbBuilder w;
  // A flag of 1 makes the load answer false and add no layers, but the NewCanvas event still comes
  // through.
  w.flag = 1;
  w.layers = {{0, 255, 1, {2, 9, 9, 9}}};
  w.events = OldStreamBuilder().NewCanvas(2, 1).End().bytes;
  EXPECT_FALSE(LoadBytes(w.Bytes()));
  EXPECT_EQ(packets.EventCount(), 1);
}

// The runs carry no alpha: a normal layer (mode 3) left at alpha 0 would compose as nothing,
// while the older player makes its layers opaque.
TEST_F(OldDocumentTest, ANormalLayerShowsOverTheLayerBelow) {
  WpbBuilder w;
  w.layers = {{0, 255, 1, {2, 0x80, 0x80, 0x80}}, {3, 255, 1, {2, 0x20, 0x40, 0xF0}}};
  ASSERT_TRUE(LoadBytes(w.Bytes()));
  ASSERT_TRUE(Paper().ComposeRect(SRectWH{0, 0, 2, 1}, false));
  // Only the colour bits are compared: the top layer's blue replaces the grey below.
  EXPECT_EQ(Paper().DisplayBuffer().GetPixel(0, 0) & 0xFFFFFF, 0x2040F0u);
}


// Each layer's thumbnail is summed while its rows are decoded: the same bytes as drawing it from
// the finished store, on a canvas off the tile grid with clear, one-colour and varied layers.
TEST_F(OldDocumentTest, ThumbnailsSummedWhileDecodingMatchADrawFromTheStore) {
  WpbBuilder w;
  w.width = 203;
  w.height = 71;
  std::vector<uint8_t> varied, flat;
  uint32_t r = 5;
  for (int32_t n = 0; n < 203 * 71;) {
    // A linear congruential step seeded at 5, so the runs come out the same on every run of the
    // test.
    r = r * 1664525u + 1013904223u;
    // k lies from 1 to 40, the pixel count of this run.
    const uint8_t k = static_cast<uint8_t>(1 + (r >> 9) % 40);
    // When the top two bits are zero (about one step in four), a literal run is written as 255 - k
    // followed by k colours. Otherwise a repeat run of k is written.
    if ((r >> 30) == 0) {
      varied.push_back(static_cast<uint8_t>(255 - k));
      for (int32_t i = 0; i < k; ++i)
        varied.insert(varied.end(), {static_cast<uint8_t>(r >> (i % 24)), static_cast<uint8_t>(i * 7), static_cast<uint8_t>(r)});
    } else {
      varied.insert(varied.end(), {k, static_cast<uint8_t>(r >> 16), static_cast<uint8_t>(r >> 8), 0x33});
    }
    // n can pass 203 * 71 on the last run, so the runs may spill past the picture.
    n += k;
  }
  // Repeats of 100 white pixels: 145 runs give 14500 pixels for the 14413 needed.
  for (int32_t n = 0; n < 203 * 71; n += 100) flat.insert(flat.end(), {100, 0xFF, 0xFF, 0xFF});
  // The layers are clear (no runs), one colour (white), and varied (mode 3).
  w.layers = {{0, 255, 1, {}}, {0, 255, 1, flat}, {3, 255, 1, varied}};
  ASSERT_TRUE(LoadBytes(w.Bytes()));
  ASSERT_EQ(Paper().GetLayerCount(), 3);
  for (int32_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    // The thumbnail built during the load is copied out first, because UpdateLayerThumbnail
    // redraws through the same pointer.
    const TMTC* thumb = Paper().GetLayer(i)->Thumbnail();
    ASSERT_TRUE(thumb != nullptr && thumb->IsValid());
    std::vector<uint32_t> loaded;
    for (int32_t y = 0; y < thumb->Height(); ++y)
      loaded.insert(loaded.end(), thumb->Pixel(0, y), thumb->Pixel(0, y) + thumb->Width());
    // Redraws the thumbnail from the finished store, so the load's result and the redraw can be
    // compared byte for byte.
    ASSERT_TRUE(Paper().UpdateLayerThumbnail(i));
    std::vector<uint32_t> drawn;
    for (int32_t y = 0; y < thumb->Height(); ++y)
      drawn.insert(drawn.end(), thumb->Pixel(0, y), thumb->Pixel(0, y) + thumb->Width());
    EXPECT_EQ(loaded, drawn);
  }
}

}  // namespace
}  // namespace tf::test
