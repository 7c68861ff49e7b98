// Trimming a layer to the canvas, pasting images, the selection-limited and the image-wide
// transforms: what each records, how undo and redo restore it, and what each refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "document/ClipLayerAttr.h"
#include "document/Clipboard.h"
#include "document/LayerMngr.h"
#include "document/Mask.h"
#include "paper/PaperTestSupport.h"
#include "paper/UndoMngrEx.h"
#include "platform/AddressSpace.h"
#include "platform/ByteOrder.h"
#include "platform/Host.h"
#include "raster/BlockVCH.h"
#include "raster/BlockVMTC.h"
#include "raster/Composite.h"

namespace tf {
namespace {

using test::PaperTestScope;
using test::ReadPackets;
using test::StreamPacket;

// The canvas size used throughout: 40 wide, 30 high.
constexpr int32_t kW = 40;
constexpr int32_t kH = 30;

// A recording document of 40 x 30: layer 0 canvas-sized, layer 1 a 64 x 50 store at (12, 7), both
// with distinct opaque pixels; real undo.
struct Fixture {
  // Layer 1's offsets are the canvas's position inside its store. Its 64 x 50 store therefore
  // overhangs the canvas by 12 and 7 on the left and top, and by 64 - 12 - 40 = 12 and 50 - 7 - 30
  // = 13 on the right and bottom. Every stored pixel, inside the canvas or not, gets a value from
  // its layer and position.
  Fixture() {
    scope.host.settings.undoMax = 16;
    window = std::make_unique<HeadlessDocumentWindow>();
    EXPECT_TRUE(Paper().NewDocument("i", Flow(), false, false, 72, kH, kW));
    // Recording off, blend mode 3, 50 high and 64 wide.
    EXPECT_TRUE(Paper().AddLayer(Flow(), 1, false, true, 255, 3, 50, 64));
    Layer(1).offsetX = 12;
    Layer(1).offsetY = 7;
    for (int32_t i = 0; i < 2; ++i)
      for (int32_t y = 0; y < Layer(i).StoreHeight(); ++y)
        for (int32_t x = 0; x < Layer(i).StoreWidth(); ++x) Layer(i).Store()->SetPixel(x, y, Value(i, x, y));
  }
  // Opaque, with x in the third byte, y in the second and the layer number plus one in the low
  // byte, so layer 1 at (3, 2) gives 0xFF030202. Both stores are under 256 in each direction, so
  // no two pixels of a layer share a value.
  static uint32_t Value(int32_t i, int32_t x, int32_t y) {
    return 0xFF000000u | static_cast<uint32_t>(x << 16 | y << 8 | (i + 1));
  }
  TPaper& Paper() { return window->Paper(); }
  TFlowImage* Flow() { return &window->Flow(); }
  CLayerData& Layer(int32_t i) { return *Paper().GetLayer(i); }
  int32_t Steps() { return Paper().EventMngr()->stepCount(); }
  int32_t UndoCount() { return Paper().UndoMngr()->UndoCount(); }
  bool Undo() {
    SRectWH rect{};
    return Paper().Undo(Flow(), Paper().GetActiveLayerIndex(), rect);
  }
  bool Redo() {
    SRectWH rect{};
    return Paper().Redo(Flow(), Paper().GetActiveLayerIndex(), rect);
  }
  // The newest packet of the stream.
  StreamPacket Last() { return ReadPackets(*Paper().EventMngr()).back(); }
  // An active mask of the canvas size with the given values.
  template <class Fn>
  CMaskData& Select(Fn value) {
    // Makes a new mask, makes it active and sizes it to the canvas; only the non-zero values from
    // the function are written.
    CMaskMngr& masks = *Paper().MaskMngr();
    const int32_t m = masks.NewMask(0);
    masks.SetActive(m);
    CMaskData& mask = *masks.GetMask(m);
    EXPECT_TRUE(mask.createMask(kW, kH));
    for (int32_t y = 0; y < kH; ++y)
      for (int32_t x = 0; x < kW; ++x)
        if (const uint8_t v = value(x, y); v != 0) mask.Store()->SetPixel(x, y, v);
    return mask;
  }

  PaperTestScope scope;
  std::unique_ptr<HeadlessDocumentWindow> window;
};

// Every layer's geometry and pixels, for exact comparisons.
struct Snapshot {
  // Holds the id, store size and offsets as well as the pixels, so a layer swapped for a copy or
  // moved within its store counts as a change.
  struct Layer {
    int32_t id, width, height, ox, oy;
    std::vector<uint32_t> pixels;
    bool operator==(const Layer&) const = default;
  };
  std::vector<Layer> layers;
  // Defaulted comparison, field by field in order.
  bool operator==(const Snapshot&) const = default;
};

// Walks the layers by index, so the stack order is part of the snapshot.
Snapshot Take(TPaper& paper) {
  Snapshot s;
  for (int32_t i = 0; i < paper.GetLayerCount(); ++i) {
    const CLayerData& l = *paper.GetLayer(i);
    Snapshot::Layer entry{l.id, l.StoreWidth(), l.StoreHeight(), l.offsetX, l.offsetY, {}};
    for (int32_t y = 0; y < l.StoreHeight(); ++y)
      for (int32_t x = 0; x < l.StoreWidth(); ++x) entry.pixels.push_back(l.Store()->GetPixel(x, y));
    s.layers.push_back(std::move(entry));
  }
  return s;
}

// Undo gives back the state before, redo the state after.
void ExpectUndoRedo(Fixture& f, const Snapshot& before, const Snapshot& after) {
  // An ASSERT inside this helper returns from the helper only; the calling test goes on.
  ASSERT_TRUE(f.Undo());
  EXPECT_TRUE(Take(f.Paper()) == before);
  ASSERT_TRUE(f.Redo());
  EXPECT_TRUE(Take(f.Paper()) == after);
}

// ---------------------------------------------------------------------------------------------
// Bounds

TEST(LayerImages, BoundsUniteTheCanvasWithTheMatchingStores) {
  Fixture f;
  TRect bounds{};
  // Layer 1's store (64 x 50 at offset (12, 7)) reaches from (-12, -7) to (52, 43).
  EXPECT_EQ(f.Paper().GetAllLayersBounds(bounds, true), 2);
  // 52 is 64 minus 12, and 43 is 50 minus 7.
  EXPECT_EQ(bounds, (TRect{-12, -7, 52, 43}));
  // Hidden by hand; with the visible-only switch on, only the canvas is left.
  f.Layer(1).visible = 0;
  EXPECT_EQ(f.Paper().GetAllLayersBounds(bounds, true), 1);
  EXPECT_EQ(bounds, (TRect{0, 0, kW, kH}));
  // Here the hidden layer 1's store still widens the bounds.
  EXPECT_EQ(f.Paper().GetLayersBounds(0, 5, false, bounds), 1);
  EXPECT_EQ(bounds, (TRect{-12, -7, 52, 43}));
  EXPECT_EQ(f.Paper().GetLayerRangeBounds(0, 1, bounds), 1);
  EXPECT_EQ(bounds, (TRect{0, 0, kW, kH}));
  EXPECT_EQ(f.Paper().GetLayerRangeBounds(-3, 2, bounds), 0);  // no valid layer in range
  EXPECT_EQ(f.Paper().GetAllStoresBounds(bounds), 2);
  EXPECT_EQ(bounds, (TRect{-12, -7, 52, 43}));
  // Inserted at 2 with a canvas-sized store.
  const int32_t index = f.Paper().InsertCanvasLayer(2, true, 255, 3);
  ASSERT_EQ(index, 2);
  EXPECT_EQ(f.Layer(2).StoreWidth(), kW);
  EXPECT_TRUE(f.Paper().RefreshLayerContent(2, true));
  // There is no layer 7, so the refresh answers false.
  EXPECT_FALSE(f.Paper().RefreshLayerContent(7, true));
}

// A layer placed elsewhere whose pixels changed: refreshing its content gives the display a full
// redraw gives (the content rectangles are moved to the canvas by the layer's own offsets).
TEST(LayerImages, RefreshingAMovedLayersContentEqualsAFullRedraw) {
  struct Case {
    int32_t ox, oy;
  };
  // The negative case is included: at -3 the store begins three columns right of the canvas's left
  // edge.
  const Case cases[] = {{12, 7}, {24, 10}, {5, 16}, {18, 3}, {-3, 12}};
  for (const Case& c : cases) {
    Fixture f;
    // A third layer with the same 64 x 50 store, moved to each case's offsets.
    ASSERT_TRUE(f.Paper().AddLayer(f.Flow(), 2, false, true, 255, 0, 50, 64));
    f.Layer(2).offsetX = c.ox;
    f.Layer(2).offsetY = c.oy;
    // Brings the display up to date before the store is changed behind its back.
    f.Paper().RedrawAll(true);
    // New pixels in part of the store, the display not told.
    for (int32_t y = 14; y < 25; ++y)
      for (int32_t x = 20; x < 34; ++x)
        f.Layer(2).Store()->SetPixel(x, y, 0xFF000000u | static_cast<uint32_t>(x * 5 << 16 | y * 7 << 8 | 0x55));
    // The refresh result is copied out below, before the full redraw overwrites the same buffer.
    f.Paper().RefreshLayerContent(2, true);
    // A reference, so after RedrawAll it holds the full redraw.
    const TTC& display = f.Paper().DisplayBuffer();
    std::vector<uint32_t> refreshed;
    for (int32_t y = 0; y < kH; ++y)
      for (int32_t x = 0; x < kW; ++x) refreshed.push_back(display.GetPixel(x, y));
    f.Paper().RedrawAll(true);
    int32_t differing = 0;
    for (int32_t y = 0; y < kH; ++y)
      for (int32_t x = 0; x < kW; ++x)
        if (refreshed[static_cast<size_t>(y * kW + x)] != display.GetPixel(x, y)) ++differing;
    EXPECT_EQ(differing, 0) << c.ox << "," << c.oy;
    // The new pixels show: a redraw without the layer differs there.
    const int32_t x = 27 - c.ox, y = 19 - c.oy;
    // Hiding the layer and redrawing shows that the compared pixel really came from it.
    f.Layer(2).visible = 0;
    f.Paper().RedrawAll(true);
    EXPECT_NE(display.GetPixel(x, y), refreshed[static_cast<size_t>(y * kW + x)]) << c.ox << "," << c.oy;
  }
}

// ---------------------------------------------------------------------------------------------
// Trimming

TEST(LayerImages, TrimKeepsTheCanvasPartRecordsAfterTheReplacementAndUndoes) {
  Fixture f;
  // Name and opacity are set so the test can show that the trimmed replacement keeps them.
  f.Layer(1).name = "trim me";
  f.Layer(1).opacity = 90;
  const Snapshot before = Take(f.Paper());
  ASSERT_TRUE(f.Paper().TrimLayer(f.Flow(), 1, true));
  CLayerData& trimmed = f.Layer(1);
  EXPECT_EQ(trimmed.StoreWidth(), kW);
  EXPECT_EQ(trimmed.StoreHeight(), kH);
  EXPECT_EQ(trimmed.offsetX, 0);
  EXPECT_EQ(trimmed.offsetY, 0);
  EXPECT_EQ(trimmed.name, "trim me");
  EXPECT_EQ(trimmed.opacity, 90);
  // Canvas (0, 0) was store (12, 7) and canvas (39, 29) was store (51, 36), so the trimmed store
  // starts where the canvas did.
  EXPECT_EQ(trimmed.Store()->GetPixel(0, 0), Fixture::Value(1, 12, 7));
  EXPECT_EQ(trimmed.Store()->GetPixel(39, 29), Fixture::Value(1, 51, 36));
  EXPECT_EQ(f.Last().cls, 4);
  EXPECT_EQ(f.Last().code, 8);
  // Layer 1 in two bytes, then 1 again in two bytes.
  EXPECT_EQ(f.Last().payload, (std::vector<uint8_t>{1, 0, 1, 0}));
  ExpectUndoRedo(f, before, Take(f.Paper()));
}

// The trim once showed no busy cursor.
TEST(LayerImages, TrimShowsTheBusyCursorAndRestoresIt) {
  Fixture f;
  RecordingCursorHost cursors;
  // The recording host goes in, and the previous one is put back right after the trim.
  CursorHost* previous = SetCursorHost(&cursors);
  ASSERT_TRUE(f.Paper().TrimLayer(f.Flow(), 1, true));
  SetCursorHost(previous);
  ASSERT_GE(cursors.History().size(), 2u);
  // The first cursor shown is the wait cursor, and the last one set is 0.
  EXPECT_EQ(cursors.History().front(), kCursorWait);
  EXPECT_EQ(cursors.Current(), 0);
}

// A tile of the trimmed store that cannot be committed fails the trim: the layer stays whole,
// nothing is recorded.
TEST(LayerImages, TrimWithARefusedTileFailsAndKeepsTheLayer) {
  Fixture f;
  const Snapshot before = Take(f.Paper());
  CLayerData* layer = &f.Layer(1);
  const int32_t steps = f.Steps();
  const int32_t undo = f.UndoCount();
  // Only the next commit is refused, and the trim hits it. The settings are reset right after, so
  // the refusal reaches no other code.
  RefuseNextCommits(1);
  EXPECT_FALSE(f.Paper().TrimLayer(f.Flow(), 1, true));
  ResetAddressSpaceSettings();
  // The same layer object remains; it was not replaced.
  EXPECT_EQ(&f.Layer(1), layer);
  EXPECT_EQ(f.Layer(1).StoreWidth(), 64);
  EXPECT_EQ(Take(f.Paper()), before);
  EXPECT_EQ(f.Steps(), steps);
  EXPECT_EQ(f.UndoCount(), undo);
}

TEST(LayerImages, TrimOfACanvasSizedOrMissingLayerIsRefusedWithoutATrace) {
  Fixture f;
  const int32_t steps = f.Steps();
  const int32_t undo = f.UndoCount();
  // Layer 0 already matches the canvas; indices 2 and -1 name no layer.
  EXPECT_FALSE(f.Paper().TrimLayer(f.Flow(), 0, true));
  EXPECT_FALSE(f.Paper().TrimLayer(f.Flow(), 2, true));
  EXPECT_FALSE(f.Paper().TrimLayer(f.Flow(), -1, true));
  EXPECT_EQ(f.Steps(), steps);
  EXPECT_EQ(f.UndoCount(), undo);
}

// ---------------------------------------------------------------------------------------------
// Pasting as a new layer

TEST(LayerImages, PastedLayerStoreCoversCanvasImageAndWhatTheAttributesAsk) {
  struct Case {
    const char* name;
    int32_t imageW, imageH;
    bool attributes;
    uint16_t flags;
    int32_t x, y, storeW, storeH;
    int32_t expectW, expectH;
  };
  // Traced: a 10 x 10 image fits the canvas and gives 40 x 30; a 70-wide image widens it to 70;
  // offsets (5, 3) with the clipboard flag give 45 x 33; the stored 80 x 60 is taken as it is;
  // without that flag a 50-wide image at (6, 4) gives 56 x 34.
  const Case cases[] = {
      {"small image", 10, 10, false, 0, 0, 0, 0, 0, kW, kH},
      {"large image", 70, 20, false, 0, 0, 0, 0, 0, 70, kH},
      {"positions of the store", 10, 10, true, kClipLayerClipboard, 5, 3, 0, 0, kW + 5, kH + 3},
      {"stored size", 10, 10, true, kClipLayerClipboard, 0, 0, 80, 60, 80, 60},
      {"grown by the position", 50, 10, true, 0, 6, 4, 0, 0, 56, kH + 4},
  };
  for (const Case& c : cases) {
    Fixture f;
    TMTC image(c.imageW, c.imageH);
    image.FillAll(0xFF336699u);
    SClipLayerAttr attr;
    // The visible flag is added to every case's flags.
    attr.flags = static_cast<uint16_t>(c.flags | kClipLayerVisible);
    attr.offsetX = c.x;
    attr.offsetY = c.y;
    attr.storeWidth = c.storeW;
    attr.storeHeight = c.storeH;
    // A case without attributes passes no attribute record at all.
    ASSERT_TRUE(f.Paper().AddImageLayer(f.Flow(), image, true, "p", c.attributes ? &attr : nullptr)) << c.name;
    // The pasted layer lands on top of the fixture's two layers.
    CLayerData& layer = f.Layer(2);
    EXPECT_EQ(layer.StoreWidth(), c.expectW) << c.name;
    EXPECT_EQ(layer.StoreHeight(), c.expectH) << c.name;
    // The image's bottom-right pixel lands at the same coordinates in the store.
    EXPECT_EQ(layer.Store()->GetPixel(c.imageW - 1, c.imageH - 1), 0xFF336699u) << c.name;
    EXPECT_EQ(f.Paper().GetActiveLayerIndex(), 2) << c.name;
  }
}

TEST(LayerImages, AddImageLayerRecordsTheImagePacketAndUndoRemovesTheLayer) {
  Fixture f;
  // Layer 0 is active before the paste, and the packet records it.
  f.Paper().SetActiveLayer(f.Flow(), 0);
  TMTC image(3, 2);
  for (int32_t y = 0; y < 2; ++y)
    for (int32_t x = 0; x < 3; ++x)
      *image.Pixel(x, y) = 0x10000000u * static_cast<uint32_t>(x + 1) + static_cast<uint32_t>(y);
  SClipLayerAttr attr;
  attr.flags = kClipLayerVisible | kClipLayerProtected | kClipLayerDissolveValid;
  attr.blendMode = 6;
  attr.opacity = 100;
  attr.dissolveOpacity = 40;
  const Snapshot before = Take(f.Paper());
  ASSERT_TRUE(f.Paper().AddImageLayer(f.Flow(), image, true, "clip", &attr));
  const CLayerData& layer = f.Layer(2);
  EXPECT_EQ(layer.blendMode, 6);
  EXPECT_EQ(layer.opacity, 100);
  EXPECT_EQ(layer.alphaProtect, 1);
  EXPECT_EQ(layer.name, "clip");
  const StreamPacket packet = f.Last();
  EXPECT_EQ(packet.cls, 12);
  EXPECT_EQ(packet.code, 1);
  // A 22-byte header, 72 bytes of attributes, 6 more bytes, then 3 x 2 pixels of four bytes each,
  // which is 24.
  ASSERT_GE(packet.payload.size(), 22u + 72u + 6u + 24u);
  EXPECT_EQ(LoadI16(packet.payload.data()), 0);  // the active layer before the paste
  // Width 3 and height 2, as four-byte values at 2 and 6.
  EXPECT_EQ(LoadI32(packet.payload.data() + 2), 3);
  EXPECT_EQ(LoadI32(packet.payload.data() + 6), 2);
  EXPECT_EQ(packet.payload[11], 1);
  EXPECT_EQ(DecodeClipLayerAttr(packet.payload.data() + 22).blendMode, 6);
  // The name starts at byte 94, right after the attributes, and is read up to its closing zero.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(packet.payload.data() + 94)), "clip");
  // The pixels start at byte 100; this is the first one.
  EXPECT_EQ(LoadU32(packet.payload.data() + 22 + 72 + 6), *image.Pixel(0, 0));
  ExpectUndoRedo(f, before, Take(f.Paper()));
}

TEST(LayerImages, RegressionPastedAttributesWithANegativePositionAreRefused) {
  Fixture f;
  TMTC image(10, 10);
  image.FillAll(0xFF000000u);
  struct Bad {
    const char* name;
    uint16_t flags;
    int32_t x, y, storeW, storeH;
  };
  const Bad cases[] = {
      {"negative x shrinks the store", 0, -30, 0, 0, 0},
      {"negative y with the clipboard flag", kClipLayerClipboard, 0, -1, 0, 0},
      {"negative stored size", kClipLayerClipboard, 0, 0, -5, 0},
      {"position beyond the store reach", 0, 1 << 30, 0, 0, 0},
      {"stored size beyond the store reach", kClipLayerClipboard, 0, 0, 0, 1 << 20},
  };
  // Counted once for all cases, since none of the refusals below may record.
  const int32_t steps = f.Steps();
  for (const Bad& c : cases) {
    SClipLayerAttr attr;
    attr.flags = c.flags;
    attr.offsetX = c.x;
    attr.offsetY = c.y;
    attr.storeWidth = c.storeW;
    attr.storeHeight = c.storeH;
    EXPECT_FALSE(f.Paper().AddImageLayer(f.Flow(), image, true, "", &attr)) << c.name;
    // The fixture's two layers remain.
    EXPECT_EQ(f.Paper().GetLayerCount(), 2) << c.name;
  }
  TMTC empty;
  // An empty image is refused even without attributes.
  EXPECT_FALSE(f.Paper().AddImageLayer(f.Flow(), empty, true, "", nullptr));
  EXPECT_EQ(f.Steps(), steps);
}

TEST(LayerImages, PasteFromTheClipboardTakesItsAttributesAndFailsWithoutAnImage) {
  Fixture f;
  ScriptedClipboardHost clipboard;
  ClipboardHost* previous = SetClipboardHost(&clipboard);
  const int32_t steps = f.Steps();
  EXPECT_FALSE(f.Paper().PasteClipboardAsLayer(f.Flow(), true));  // empty clipboard
  EXPECT_EQ(f.Steps(), steps);
  // A 5 x 4 image whose pixel at (x, y) has x * 16 + y in its low byte, so the corner (4, 3) gives
  // 67, checked below.
  ASSERT_TRUE(clipboard.PutImage(5, 4, [](int32_t x, int32_t y) { return 0xFF000000u | uint32_t(x * 16 + y); }));
  // Attributes with only the visible flag and an opacity of 66, plus a name; the paste takes all
  // of them.
  clipboard.hasAttributes = true;
  clipboard.attributes.flags = kClipLayerVisible;
  clipboard.attributes.opacity = 66;
  clipboard.name = "from clipboard";
  ASSERT_TRUE(f.Paper().PasteClipboardAsLayer(f.Flow(), true));
  EXPECT_EQ(f.Layer(2).name, "from clipboard");
  EXPECT_EQ(f.Layer(2).opacity, 66);
  EXPECT_EQ(f.Layer(2).Store()->GetPixel(4, 3), 0xFF000000u | 67u);
  EXPECT_EQ(f.Last().code, 1);
  // The previous host is put back before the last check, which runs with no host.
  SetClipboardHost(previous);
  // Without a clipboard host the paste fails and says why.
  EXPECT_FALSE(f.Paper().PasteClipboardAsLayer(f.Flow(), true));
  // The reason reaches the debug output.
  EXPECT_TRUE(f.scope.DebugSaid("no clipboard host"));
}

// ---------------------------------------------------------------------------------------------
// Pasting into a layer

TEST(LayerImages, RegressionPasteIntoALayerRecordsAPacketThePlayerKnowsWithTheWholeStore) {
  Fixture f;
  TMTC image(100, 5);  // wider than the 64-wide store: cut to it
  image.FillAll(0x80ABCDEFu);
  const Snapshot before = Take(f.Paper());
  // Empty name and no attributes; the image goes into layer 1 from the store's origin.
  ASSERT_TRUE(f.Paper().PasteImageToLayer(f.Flow(), 1, true, std::string(), nullptr, image));
  EXPECT_EQ(f.Layer(1).Store()->GetPixel(63, 4), 0x80ABCDEFu);
  // Row 5 is below the five-row image, so it keeps its old value.
  EXPECT_EQ(f.Layer(1).Store()->GetPixel(63, 5), Fixture::Value(1, 63, 5));
  const StreamPacket packet = f.Last();
  EXPECT_EQ(packet.cls, 12);
  EXPECT_EQ(packet.code, 2);  // never the unknown 12/0
  EXPECT_EQ(LoadI16(packet.payload.data()), 1);
  EXPECT_EQ(LoadI32(packet.payload.data() + 2), 64);  // the store after the paste, whole
  EXPECT_EQ(LoadI32(packet.payload.data() + 6), 50);
  // Pixels follow the 22-byte header row by row, four bytes each, so row 4, column 63 is at 22 + 4
  // * 64 * 4 + 4 * 63.
  EXPECT_EQ(LoadU32(packet.payload.data() + 22 + (4 * 64 * 4) + 4 * 63), 0x80ABCDEFu);
  // Row 5, column 0 was not painted, so it holds the fixture's value.
  EXPECT_EQ(LoadU32(packet.payload.data() + 22 + (5 * 64 * 4)), Fixture::Value(1, 0, 5));
  ExpectUndoRedo(f, before, Take(f.Paper()));
}

// The paste's packet is the layer's whole store after the paste, byte for byte, whether the
// picture is the store's size (recorded as it stands, no copy made), smaller or wider.
TEST(LayerImages, PasteIntoALayerRecordsTheStoreAfterThePasteForEverySize) {
  // The sizes are equal to the store, smaller, wider and shorter, and taller than the store's 50
  // rows.
  const struct {
    int32_t width, height;
  } sizes[] = {{64, 50}, {30, 20}, {100, 5}, {64, 80}};
  for (const auto& size : sizes) {
    SCOPED_TRACE(::testing::Message() << size.width << " x " << size.height);
    Fixture f;
    TMTC image(size.width, size.height);
    for (int32_t y = 0; y < size.height; ++y)
      for (int32_t x = 0; x < size.width; ++x) *image.Pixel(x, y) = 0x01000000u * static_cast<uint32_t>(y + 1) + 0x10101u * static_cast<uint32_t>(x);
    ASSERT_TRUE(f.Paper().PasteImageToLayer(f.Flow(), 1, true, std::string(), nullptr, image));
    const StreamPacket packet = f.Last();
    ASSERT_EQ(packet.cls, 12);
    // The recorded size is the store's 64 x 50 for every image size.
    ASSERT_EQ(LoadI32(packet.payload.data() + 2), 64);
    ASSERT_EQ(LoadI32(packet.payload.data() + 6), 50);
    ASSERT_GE(packet.payload.size(), size_t{22} + 4 * 64 * 50);
    int32_t differing = 0;
    // Every store pixel is compared with its place in the packet, four bytes per pixel after the
    // 22-byte header.
    for (int32_t y = 0; y < 50; ++y)
      for (int32_t x = 0; x < 64; ++x)
        differing += LoadU32(packet.payload.data() + 22 + 4 * (64 * y + x)) != f.Layer(1).Store()->GetPixel(x, y);
    EXPECT_EQ(differing, 0);
    // The last pixel the image and the store share came from the image.
    EXPECT_EQ(f.Layer(1).Store()->GetPixel(std::min(size.width, 64) - 1, std::min(size.height, 50) - 1),
              image.GetPixel(std::min(size.width, 64) - 1, std::min(size.height, 50) - 1));
  }
}

TEST(LayerImages, RegressionPasteIntoALayerChecksTheLayerIndexFirst) {
  Fixture f;
  TMTC image(4, 4);
  image.FillAll(0xFF000000u);
  const int32_t steps = f.Steps();
  // Below zero, just past the two layers, and far out: each is refused.
  for (int32_t index : {-1, 2, 10000})
    EXPECT_FALSE(f.Paper().PasteImageToLayer(f.Flow(), index, true, "", nullptr, image));
  TMTC empty;
  // A valid index with an empty image is refused too.
  EXPECT_FALSE(f.Paper().PasteImageToLayer(f.Flow(), 0, true, "", nullptr, empty));
  EXPECT_EQ(f.Steps(), steps);
}

TEST(LayerImages, LegacyShiftPutsTheStoreIntoACanvasSizedOneAtTheDistance) {
  Fixture f;
  // Store (0, 0) lies outside the canvas before the shift.
  const uint32_t moved = f.Layer(1).Store()->GetPixel(0, 0);
  ASSERT_TRUE(f.Paper().ShiftLayerLegacy(f.Flow(), 1, 3, 2));
  EXPECT_EQ(f.Layer(1).StoreWidth(), kW);
  EXPECT_EQ(f.Layer(1).StoreHeight(), kH);
  EXPECT_EQ(f.Layer(1).offsetX, 0);
  // That pixel now sits at canvas (3, 2), the distance given.
  EXPECT_EQ(f.Layer(1).Store()->GetPixel(3, 2), moved);
  EXPECT_EQ(f.Layer(1).Store()->GetPixel(2, 2) >> 24, 0u);  // neutral, transparent in a modern document
  // No layer 5 exists.
  EXPECT_FALSE(f.Paper().ShiftLayerLegacy(f.Flow(), 5, 0, 0));
}

// ---------------------------------------------------------------------------------------------
// Within the selection

TEST(LayerImages, SelectionFlipMirrorsWithinTheBoundsAndBlendsThroughTheMask) {
  Fixture f;
  // Canvas columns 2..5 of rows 1..2 selected, column 2 at half strength.
  f.Select([](int32_t x, int32_t y) {
    return uint8_t(y >= 1 && y <= 2 && x >= 2 && x <= 5 ? (x == 2 ? 128 : 255) : 0);
  });
  const Snapshot before = Take(f.Paper());
  // The true before code 7 and the last argument -1 both appear in the payload checked below.
  ASSERT_TRUE(f.Paper().TransformInSelection(f.Flow(), 0, true, true, 7, -1));
  CBlockVMTC& s = *f.Layer(0).Store();
  // Column 5 takes column 2's pixel, column 3 column 4's.
  EXPECT_EQ(s.GetPixel(5, 1), Fixture::Value(0, 2, 1));
  EXPECT_EQ(s.GetPixel(3, 2), Fixture::Value(0, 4, 2));
  // Column 2 gets column 5's pixel mixed into its own at weight 128. The expected colour is built
  // the same way, and its alpha is set from that weight against full alpha.
  uint32_t half = Fixture::Value(0, 2, 1);
  BlendColor(&half, Fixture::Value(0, 5, 1), 128);
  EXPECT_EQ(s.GetPixel(2, 1), (half & 0xFFFFFFu) | (MulDiv255(128, 255) << 24));
  EXPECT_EQ(s.GetPixel(6, 1), Fixture::Value(0, 6, 1));  // outside the selection
  EXPECT_EQ(s.GetPixel(3, 3), Fixture::Value(0, 3, 3));
  const StreamPacket packet = f.Last();
  EXPECT_EQ(packet.cls, 4);
  EXPECT_EQ(packet.code, 48);
  // Layer 0 and -1 as two bytes each, then 1 for the true alpha argument, then zeros.
  EXPECT_EQ(packet.payload, (std::vector<uint8_t>{0, 0, 0xFF, 0xFF, 1, 0, 0, 0, 0, 0, 0, 0}));
  ExpectUndoRedo(f, before, Take(f.Paper()));
}

TEST(LayerImages, SelectionTransformOfAProtectedLayerKeepsItsAlpha) {
  Fixture f;
  f.Layer(1).alphaProtect = 1;
  // Row 10 of the store gets alpha 0x20 across its whole width.
  for (int32_t x = 0; x < 64; ++x) f.Layer(1).Store()->SetPixel(x, 10, 0x20000000u | static_cast<uint32_t>(x));
  f.Select([](int32_t, int32_t y) { return uint8_t(y == 3 ? 200 : 0); });  // canvas row 3 = store row 10
  ASSERT_TRUE(f.Paper().RotateSelection180(f.Flow(), 1, true));
  EXPECT_EQ(f.Last().code, 50);
  EXPECT_EQ(f.Last().payload[4], 0);  // the alpha switch is off
  // Store columns 12 to 51 are the canvas's 40 columns, and their alpha stays 0x20 after the turn.
  for (int32_t x = 12; x < 52; ++x) EXPECT_EQ(f.Layer(1).Store()->GetPixel(x, 10) >> 24, 0x20u) << x;
}

TEST(LayerImages, SelectionTransformWithAnEmptySelectionActsOnTheWholeLayer) {
  Fixture f;
  // A mask exists and is active but has no selected pixel.
  f.Select([](int32_t, int32_t) { return uint8_t(0); });
  ASSERT_TRUE(f.Paper().FlipSelectionVertical(f.Flow(), 0, true));
  EXPECT_EQ(f.Last().code, 33);  // the whole-layer event, not the selection event
  // Canvas (0, 0) now holds the bottom row's pixel.
  EXPECT_EQ(f.Layer(0).Store()->GetPixel(0, 0), Fixture::Value(0, 0, kH - 1));
}

TEST(LayerImages, SelectionTransformRefusesBadArgumentsWithoutATrace) {
  Fixture f;
  // A non-empty selection, so the refusals come from the arguments alone.
  f.Select([](int32_t x, int32_t) { return uint8_t(x < 4 ? 255 : 0); });
  const int32_t steps = f.Steps();
  const Snapshot before = Take(f.Paper());
  EXPECT_FALSE(f.Paper().TransformInSelection(f.Flow(), 2, true, true, 7, -1));   // layer
  EXPECT_FALSE(f.Paper().TransformInSelection(f.Flow(), 0, true, true, 11, -1));  // code
  EXPECT_FALSE(f.Paper().TransformInSelection(f.Flow(), 0, true, true, 7, 3));    // mask
  EXPECT_EQ(f.Steps(), steps);
  EXPECT_TRUE(Take(f.Paper()) == before);
}

// A write-back into the layer that is refused inside the selection fails the transform with the
// layer-command warning; the layer and the stream stay as they were.
TEST(LayerImages, SelectionTransformWithARefusedWriteBackWarnsAndChangesNothing) {
  struct Case {
    int32_t code;
    bool withAlpha;
  };
  const Case cases[] = {{kUndoFlipLayerHorizontal, true},
                        {kUndoFlipLayerHorizontal, false},
                        {kUndoFlipLayerVertical, true},
                        {kUndoRotateLayer180, false}};
  for (const Case& c : cases) {
    Fixture f;
    // A transparent canvas-sized layer on top: none of its tiles is committed yet.
    ASSERT_TRUE(f.Paper().AddLayer(f.Flow(), 2, false, true, 255, 0, kH, kW));
    f.Select([](int32_t x, int32_t y) { return uint8_t(x >= 3 && x < 30 && y >= 2 && y < 20 ? 255 : 0); });
    const Snapshot before = Take(f.Paper());
    const int32_t steps = f.Steps();
    f.scope.warnings.Clear();
    // Every commit from here until the reset is refused.
    RefuseNextCommits(1 << 20);
    const bool done = f.Paper().TransformInSelection(f.Flow(), 2, true, c.withAlpha, c.code, -1);
    ResetAddressSpaceSettings();
    EXPECT_FALSE(done) << c.code << " " << c.withAlpha;
    // Exactly one warning, with this text.
    EXPECT_EQ(f.scope.warnings.Texts(), std::vector<std::string>{"Failed to execute layer command!"})
        << c.code << " " << c.withAlpha;
    EXPECT_TRUE(Take(f.Paper()) == before) << c.code;
    EXPECT_EQ(f.Steps(), steps) << c.code;
  }
}

// ---------------------------------------------------------------------------------------------
// The whole image

TEST(LayerImages, ImageWideCommandsRecordTheirPaperEventAndUndoEveryLayer) {
  struct Case {
    uint8_t code;
    bool all;
    uint8_t event;
  };
  // Codes 12 to 15 map to events 32, 33, 35 and 34 for all layers, and to 16, 17, 19 and 18 for
  // visible layers.
  const Case cases[] = {{12, true, 32},  {13, true, 33},  {14, true, 35},  {15, true, 34},
                        {12, false, 16}, {13, false, 17}, {14, false, 19}, {15, false, 18}};
  for (const Case& c : cases) {
    Fixture f;
    // Layer 0 is hidden and layer 1 shown, so the two forms can be told apart.
    f.Layer(0).visible = 0;
    const Snapshot before = Take(f.Paper());
    ASSERT_TRUE(c.all ? f.Paper().ApplyImageToAll(f.Flow(), c.code, true)
                      : f.Paper().ApplyImageToVisible(f.Flow(), c.code, true));
    EXPECT_EQ(f.Last().cls, 2);
    EXPECT_EQ(f.Last().code, c.event);
    const Snapshot after = Take(f.Paper());
    // The hidden layer changes only with the all-layers form.
    EXPECT_EQ(after.layers[0] == before.layers[0], !c.all) << int{c.code};
    // Layer 1 is visible, so it changes under either form.
    EXPECT_FALSE(after.layers[1] == before.layers[1]) << int{c.code};
    ExpectUndoRedo(f, before, after);
  }
}

TEST(LayerImages, ImageWideMirrorKeepsEveryOffsetInStep) {
  Fixture f;
  ASSERT_TRUE(f.Paper().FlipImageHorizontal(f.Flow(), true));
  // The store's right overhang is 64 - 12 - 40 = 12, and it becomes the left one, so the offset
  // stays 12.
  EXPECT_EQ(f.Layer(1).offsetX, 64 - 12 - kW);
  // Store (0, 0) takes the old (63, 0), and canvas-sized layer 0 takes its own column 39.
  EXPECT_EQ(f.Layer(1).Store()->GetPixel(0, 0), Fixture::Value(1, 63, 0));
  EXPECT_EQ(f.Layer(0).Store()->GetPixel(0, 0), Fixture::Value(0, kW - 1, 0));
  const int32_t steps = f.Steps();
  // Code 11 is refused.
  EXPECT_FALSE(f.Paper().ApplyImageToAll(f.Flow(), 11, true));
  f.Layer(0).visible = 0;
  f.Layer(1).visible = 0;
  EXPECT_FALSE(f.Paper().ApplyImageToVisible(f.Flow(), 12, true));  // nothing visible to change
  // Neither refusal recorded a step.
  EXPECT_EQ(f.Steps(), steps);
}

}  // namespace
}  // namespace tf
