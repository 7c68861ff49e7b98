/*
 * Checks the undo code table and the CUndoData undo record against expectations written
 * independently of the library. The code table is compared, category and flags per code, with a
 * run list built from what each flag bit means. Records are checked for their fresh defaults,
 * tile-aligned pixel snapshots and their restore, clipped alpha snapshots, deep copies, and the
 * release and memory rules for held objects, which depend on the code and the undone state. The
 * helper objects bump a counter the test owns when destroyed, so each case can tell whether a
 * record freed, kept or handed back what it held. Some cases capture debug lines through a
 * temporary sink and put the previous sink back afterwards.
 */
#include "document/UndoData.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "document/LayerData.h"
#include "document/LayerMngr.h"
#include "platform/AddressSpace.h"
#include "platform/Debug.h"
#include "raster/BlockVMTC.h"
#include "support/FakeLayers.h"
#include "support/TestStores.h"

namespace tf {
namespace {

using test::FakeLayers;
using test::GridPixels;
using test::PatternStore;

// ---------------------------------------------------------------------------------------------
// Helpers

// An object a record can hold: counts its destruction, reports a memory size.
struct FakeObject {
  // Points at a counter owned by the test, which must outlive the object; the destructor adds one,
  // so after a scope 1 means the record freed the object and 0 means it left it alone.
  int* destroyed;
  // The size GetMemory reports; memory cases give the held object 100 and the extra 10, so a
  // record counting both reports 110.
  int64_t memory;
  FakeObject(int* counter, int64_t bytes) : destroyed(counter), memory(bytes) {}
  ~FakeObject() { ++*destroyed; }
  int64_t GetMemory() const { return memory; }
};

// A stack of objects that owns its entries, with the stack's Count and Extract.
struct FakeStack {
  // Shared counter, bumped once when the stack itself goes; entries deleted in the destructor bump
  // their own counters.
  int* destroyed;
  std::vector<FakeObject*> entries;
  explicit FakeStack(int* counter) : destroyed(counter) {}
  // Deletes only the entries still in the vector, so an entry removed with Extract survives the
  // stack and belongs to whoever took it.
  ~FakeStack() {
    for (FakeObject* entry : entries) delete entry;
    ++*destroyed;
  }
  int32_t Count() const { return static_cast<int32_t>(entries.size()); }
  // Removes the entry at index and returns it undeleted, shifting later entries down; there is no
  // range check, so index must lie in 0..Count()-1.
  FakeObject* Extract(int32_t index) {
    FakeObject* entry = entries[static_cast<size_t>(index)];
    entries.erase(entries.begin() + index);
    return entry;
  }
  // Sums the entries still present: four entries of 10 give 40, the figure expected for an intact
  // visible-merge stack.
  int64_t GetMemory() const {
    int64_t sum = 0;
    for (const FakeObject* entry : entries) sum += entry->memory;
    return sum;
  }
};

// Overloads for each fake type that forward to GetMemory, one per type a record may hold.
int64_t MemoryUse(const FakeObject& object) { return object.GetMemory(); }
int64_t MemoryUse(const FakeStack& stack) { return stack.GetMemory(); }

using FakeList = std::vector<std::unique_ptr<FakeObject>>;

// ---------------------------------------------------------------------------------------------
// Code table: each run of codes with what it records, its category and its flags composed from
// what each bit means. Written from the table's meaning, not from the code's array.

// The flag bits by meaning.
constexpr uint16_t kLayerList = 0x0001;       // layer list changed, refresh the layer pane too
constexpr uint16_t kRebuildView = 0x0002;     // reload the working copy and recompose everything
constexpr uint16_t kCanvasSize = 0x0004;      // canvas size changed
constexpr uint16_t kWholeStore = 0x0008;      // refresh the active layer's whole store
constexpr uint16_t kCountsDepth = 0x0010;     // counts against the document undo depth
constexpr uint16_t kOwnsBlock = 0x0020;       // the byte block is owned
constexpr uint16_t kLayerPane = 0x0040;       // refresh the layer pane
constexpr uint16_t kMasksChanged = 0x0080;    // refresh the mask pane
constexpr uint16_t kOutline = 0x0100;         // rebuild the selection outline
constexpr uint16_t kKeepActive = 0x0200;      // keep the active layer
constexpr uint16_t kNoReload = 0x0400;        // do not reload the working copy
constexpr uint16_t kContentRegions = 0x0800;  // refresh through the content regions
constexpr uint16_t kNoLayerRefresh = 0x1000;  // no layer refresh at all

// An inclusive range first..last of consecutive codes sharing one category and one flag set; what
// is only a label shown by SCOPED_TRACE when a check fails.
struct CodeRun {
  int first, last;
  int category;
  uint16_t flags;
  const char* what;
};

// Runs must start at 0, follow each other without gaps or overlaps and end on the last code; run
// {27, 30} stands for the four codes 27, 28, 29 and 30.
const CodeRun kCodeRuns[] = {
    {0, 6, 1, 0, "pixel rectangles: own undo, area commands, clear, stroke, shape, paste, filter"},
    {7, 11, 3, 0, "one layer flipped, inverted, turned, alpha inverted"},
    {12, 15, 3, kLayerList, "every layer flipped, inverted, turned"},
    {16, 16, 2, kCountsDepth | kOwnsBlock, "layer alpha replaced"},
    {17, 17, 4, kLayerList, "paper colour"},
    {18, 18, 4, kLayerList | kNoReload | kContentRegions, "layer opacity"},
    {19, 19, 4, kLayerList | kNoReload, "folder opacity"},
    {20, 21, 4, kLayerList | kNoReload | kContentRegions, "dissolve, blend mode"},
    {22, 22, 4, kLayerList | kKeepActive | kNoReload | kContentRegions, "layer visibility"},
    {23, 23, 4, kLayerList, "layer offset"},
    {24, 24, 4, kLayerPane | kMasksChanged | kOutline, "layer and selection offset"},
    {25, 25, 4, kLayerPane | kNoLayerRefresh, "layer name"},
    {26, 26, 4, kLayerPane, "alpha protect"},
    {27, 30, 5, kLayerList | kCountsDepth, "new, deleted, duplicated, pasted layer"},
    {31, 31, 5, kLayerList, "layer moved in the stack"},
    {32, 32, 5, kLayerList | kWholeStore | kCountsDepth, "merged down"},
    {33, 33, 5, kLayerList | kCountsDepth, "visible layers merged"},
    {34, 34, 5, kLayerList | kRebuildView | kCountsDepth, "layer moved with its store grown"},
    {35, 35, 5, kLayerList | kRebuildView | kCountsDepth | kMasksChanged | kOutline,
     "the same with the selection"},
    {36, 36, 5, kLayerList | kCountsDepth, "layer store rebuilt"},
    {37, 37, 5, kLayerList | kCountsDepth | kOwnsBlock, "selection copied or cut to a new layer"},
    {38, 38, 5, kLayerList | kCountsDepth | kLayerPane, "folder depths changed"},
    {39, 39, 5, kLayerList | kCountsDepth | kOwnsBlock, "folder removed, content kept"},
    {40, 40, 5, kLayerList | kRebuildView | kCountsDepth, "folder merged"},
    {41, 41, 5, kLayerList | kCountsDepth, "folder deleted with its content"},
    {42, 42, 5, kLayerList | kLayerPane, "block of layers moved"},
    {43, 43, 5, kLayerList | kRebuildView | kCountsDepth, "block moved with grown stores"},
    {44, 44, 5, kLayerList | kRebuildView | kCountsDepth | kMasksChanged | kOutline,
     "the same with the selection"},
    {45, 47, 5, kLayerList | kOwnsBlock, "visibility of every layer set"},
    {48, 48, 5, kLayerList | kOwnsBlock | kKeepActive | kNoReload, "visibility of a folder's block"},
    {49, 49, 5, kLayerList | kRebuildView, "canvas turned"},
    {50, 52, 5, kLayerList | kRebuildView | kCanvasSize | kCountsDepth, "canvas size, resolution, trim"},
    {53, 56, 6, kCountsDepth | kMasksChanged | kOutline, "mask added, made, deleted, painted"},
    {57, 60, 6, kMasksChanged | kOutline, "active mask, mask order, inversion, offset"},
    {61, 61, 6, kMasksChanged, "selection shown and enabled"},
    {62, 62, 6, kCountsDepth | kMasksChanged | kOutline, "masks combined"},
    {63, 63, 6, kNoLayerRefresh, "mask name"},
};

// next is the code the following run has to start with, so a gap or an overlap stops at the ASSERT
// before any entry of that run is read.
TEST(UndoCodeTable, EveryEntryHasItsCategoryAndFlags) {
  int next = 0;
  for (const CodeRun& run : kCodeRuns) {
    ASSERT_EQ(run.first, next) << "the runs cover every code once, in order";
    for (int code = run.first; code <= run.last; ++code) {
      SCOPED_TRACE(testing::Message() << "code " << code << ": " << run.what);
      // Both the raw table entry, whose code field must equal its index, and the UndoCodeInfo
      // lookup are checked, so a table in the wrong order fails even when the lookup agrees with
      // it.
      const TUndoCodeInfo& entry = kUndoCodeTable[code];
      EXPECT_EQ(entry.code, code);
      EXPECT_EQ(entry.category, run.category);
      EXPECT_EQ(entry.flags, run.flags);
      EXPECT_EQ(UndoCodeInfo(code).category, run.category);
      EXPECT_EQ(UndoCodeInfo(code).flags, run.flags);
    }
    // After the last run, which ends at 63, next is 64 and must equal kUndoCodeCount, so the table
    // has no codes past the runs.
    next = run.last + 1;
  }
  EXPECT_EQ(next, kUndoCodeCount);
}

// The expected lists follow from kCodeRuns: owning is every code carrying kOwnsBlock, and heavy is
// every code carrying kCountsDepth, so 31 and 42 stay out although they are layer-structure codes.
TEST(UndoCodeTable, OwnedBlocksAndHeavyCodes) {
  // The codes whose records own a byte block, and the layer-structure codes that count against
  // the depth: both follow from the flags alone.
  std::vector<int> owning, heavy;
  for (int code = 0; code < kUndoCodeCount; ++code) {
    if (UndoCodeFlags(code) & kUndoFlagOwnsBlock) owning.push_back(code);
    if (UndoCodeFlags(code) & kUndoFlagHeavy) heavy.push_back(code);
  }
  EXPECT_EQ(owning, (std::vector<int>{16, 37, 39, 45, 46, 47, 48}));
  EXPECT_EQ(heavy, (std::vector<int>{16, 27, 28, 29, 30, 32, 33, 34, 35, 36, 37, 38, 39,
                                     40, 41, 43, 44, 50, 51, 52, 53, 54, 55, 56, 62}));
}

// -1, 64 and 200 all lie outside 0..63; the lookup answers with no category and zero flags instead
// of indexing the table, and a record whose code is out of range reports zero flags in the same
// way.
TEST(UndoCodeTable, CodesOutsideTheTableHaveNoCategory) {
  for (int code : {-1, 64, 200}) {
    EXPECT_EQ(UndoCodeInfo(code).category, kUndoCategoryNone);
    EXPECT_EQ(UndoCodeInfo(code).flags, 0);
  }
  CUndoData record;
  record.code = 64;
  EXPECT_EQ(record.Flags(), 0);
}

// ---------------------------------------------------------------------------------------------
// Fresh records and small accessors

TEST(UndoData, FreshRecord) {
  // A fresh record is unfilled and not undone, with an empty rect, index and id -1, no pixels,
  // plane or held object, and the own-pixels code in the pixel category; being unfilled it reports
  // no memory. The int constructor sets only layerId.
  CUndoData record;
  EXPECT_FALSE(record.filled);
  EXPECT_FALSE(record.undone);
  EXPECT_EQ(record.rect, (SRectWH{0, 0, 0, 0}));
  EXPECT_EQ(record.layerIndex, -1);
  EXPECT_EQ(record.layerId, -1);
  EXPECT_FALSE(record.HasPixels());
  EXPECT_EQ(record.Pixels2(), nullptr);
  EXPECT_FALSE(ByteImageAssigned(record.AlphaPlane()));
  EXPECT_FALSE(record.HasHeld());
  EXPECT_EQ(record.value1 | record.value2 | record.value3 | record.value4, 0);
  EXPECT_EQ(record.category, kUndoCategoryPixels);
  EXPECT_EQ(record.code, kUndoOwnPixels);
  EXPECT_EQ(record.MemorySize(), 0);
  EXPECT_EQ(CUndoData(77).layerId, 77);
}

TEST(UndoData, SmallAccessors) {
  // SetAttribute stores the four values 1..4 for the layer-name code; SwapValues12 then exchanges
  // both value1 with value2 and name1 with name2, the names being the string form of those values
  // for code 25.
  CUndoData record(5);
  record.SetAttribute(5, kUndoLayerName, 1, 2, 3, 4);
  record.name1 = "old";
  record.name2 = "new";
  record.SwapValues12();
  EXPECT_EQ(record.value1, 2);
  EXPECT_EQ(record.value2, 1);
  EXPECT_EQ(record.name1, "new");  // the names stand for value1 and value2 of code 25
  EXPECT_EQ(record.name2, "old");
  // ExchangeLayerId returns the old id 5 and keeps the new one, 9.
  EXPECT_EQ(record.ExchangeLayerId(9), 5);
  EXPECT_EQ(record.layerId, 9);
  // SetOrigin and SetSize overwrite the corner and size that SetRect set, so GetRect returns {10,
  // 20, 30, 40}, not {1, 2, 3, 4}.
  record.SetRect({1, 2, 3, 4});
  record.SetOrigin(10, 20);
  record.SetSize(30, 40);
  EXPECT_EQ(record.GetRect(), (SRectWH{10, 20, 30, 40}));
  // SetValues takes the filled state first, then category and code, and the four values last, so
  // value4 becomes 10.
  record.SetValues(true, 3, kUndoCategoryLayers, kUndoMoveLayer, 7, 8, 9, 10);
  EXPECT_TRUE(record.filled);
  EXPECT_EQ(record.category, kUndoCategoryLayers);
  EXPECT_EQ(record.code, kUndoMoveLayer);
  EXPECT_EQ(record.value4, 10);
}

// Each setter that switches the category to reversible or attribute drops the saved pixel block;
// an attribute record for opacity, whose code has no counts-depth flag, is not heavy.
TEST(UndoData, SettingAnotherCategoryFreesThePixels) {
  auto store = PatternStore(64, 64, 1);
  auto record = CUndoData::CreateRect(1, kUndoStroke, {0, 0, 64, 64});
  ASSERT_TRUE(record && record->SavePixels(*store, {0, 0, 64, 64}));
  record->SetReversible(1, {0, 0, 64, 64}, kUndoFlipLayerHorizontal);
  EXPECT_FALSE(record->HasPixels());
  EXPECT_EQ(record->category, kUndoCategoryReversible);
  ASSERT_TRUE(record->SavePixels(*store, {0, 0, 64, 64}));
  record->SetAttribute(1, kUndoLayerOpacity, 255, 128, 0, 0);
  EXPECT_FALSE(record->HasPixels());
  EXPECT_EQ(record->category, kUndoCategoryAttribute);
  EXPECT_FALSE(record->IsHeavy());
}

// ---------------------------------------------------------------------------------------------
// Pixel records

TEST(UndoData, CreateRectAlignsOutwardToTiles) {
  // CreateRect widens the rectangle to whole 32-pixel tiles, rounding left and top down and right
  // and bottom up: {30, 0, 4, 1} has right edge 34, which becomes 64, and height 1 becomes 32.
  struct Case {
    SRectWH in, out;
  };
  const Case cases[] = {
      {{5, 7, 10, 10}, {0, 0, 32, 32}},
      {{30, 0, 4, 1}, {0, 0, 64, 32}},
      {{33, 33, 1, 1}, {32, 32, 32, 32}},
      {{32, 64, 32, 32}, {32, 64, 32, 32}},
      {{31, 31, 2, 2}, {0, 0, 64, 64}},
      // Negative origins go down to the tile below (floor), never toward zero.
      {{-5, -40, 10, 10}, {-32, -64, 64, 64}},
      {{-32, -1, 1, 1}, {-32, -32, 32, 32}},
  };
  // Each case checks that the allocated pixel block matches the aligned size and that the record
  // stays unfilled, since CreateRect only allocates and SavePixels is what fills it.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.in.left << "," << c.in.top << "," << c.in.width << "," << c.in.height);
    auto record = CUndoData::CreateRect(4, kUndoStroke, c.in);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->rect, c.out);
    EXPECT_EQ(record->layerId, 4);
    EXPECT_EQ(record->code, kUndoStroke);
    EXPECT_EQ(record->category, kUndoCategoryPixels);
    ASSERT_TRUE(record->HasPixels());
    EXPECT_EQ(record->Pixels()->Width(), c.out.width);
    EXPECT_EQ(record->Pixels()->Height(), c.out.height);
    EXPECT_FALSE(record->filled);
  }
  // Zero or negative width or height gives null, and so does a rectangle whose right edge would
  // overflow int32.
  EXPECT_EQ(CUndoData::CreateRect(1, 0, {0, 0, 0, 5}), nullptr);
  EXPECT_EQ(CUndoData::CreateRect(1, 0, {0, 0, 5, -1}), nullptr);
  EXPECT_EQ(CUndoData::CreateRect(1, 0, {INT32_MAX - 3, 0, INT32_MAX, 1}), nullptr);
}

TEST(UndoData, SaveAndRestorePixelsWholeTiles) {
  // GridPixels lays rows out across the store's width rounded up to whole tiles: 128 for a
  // 100-wide store, which is why pixel (5, 5) sits at 5 + 5 * 128.
  auto layer = PatternStore(100, 70, 7);
  const std::vector<uint32_t> before = GridPixels(*layer);
  auto record = CUndoData::CreateRect(1, kUndoStroke, {40, 10, 30, 30});
  ASSERT_TRUE(record);
  ASSERT_TRUE(record->SavePixels(*layer, {40, 10, 30, 30}));
  EXPECT_TRUE(record->filled);
  // {40, 10, 30, 30} spans x 40..70 and y 10..40, which align to x 32..96 and y 0..64, so {32, 0,
  // 64, 64}.
  EXPECT_EQ(record->rect, (SRectWH{32, 0, 64, 64}));
  EXPECT_EQ(record->GetRect(), (SRectWH{32, 0, 64, 64}));

  // Change pixels inside and outside the saved tiles.
  SRectWH inside{32, 0, 64, 64};
  layer->FillRect(inside, 0xFF123456);
  layer->SetPixel(5, 5, 0xFF000000);
  // The restore writes back only the saved tiles: the fill inside them is undone, while pixel (5,
  // 5), which lies outside them, keeps its change.
  ASSERT_TRUE(record->RestorePixels(*layer));
  std::vector<uint32_t> expected = before;
  expected[5 + 5 * 128] = 0xFF000000;  // outside the saved tiles: stays changed
  EXPECT_EQ(GridPixels(*layer), expected);
}

TEST(UndoData, NegativeLeftIsClippedBeforeAligning) {
  // A rectangle reaching left of and above the store must still save the tiles it covers
  // inside the store, starting at the store's own tile 0.
  auto layer = PatternStore(80, 80, 3);
  const std::vector<uint32_t> before = GridPixels(*layer);
  // The rectangle is first clipped to the 80x80 store, giving {0, 0, 35, 37}, and then aligned to
  // {0, 0, 64, 64}; aligning before clipping would have started at -64.
  auto record = CUndoData::CreateRect(1, kUndoShape, {-40, -3, 75, 40});
  ASSERT_TRUE(record);
  ASSERT_TRUE(record->SavePixels(*layer, {-40, -3, 75, 40}));
  EXPECT_EQ(record->rect, (SRectWH{0, 0, 64, 64}));
  EXPECT_EQ(record->Pixels()->Width(), 64);
  SRectWH all{0, 0, 80, 80};
  layer->FillRect(all, 0xFF00FF00);
  ASSERT_TRUE(record->RestorePixels(*layer));
  const std::vector<uint32_t> after = GridPixels(*layer);
  for (int32_t y = 0; y < 80; ++y)
    for (int32_t x = 0; x < 80; ++x) {
      // Rows are 96 wide here, 80 rounded up to whole tiles.
      const size_t i = static_cast<size_t>(x + y * 96);
      // Pixels inside the 64x64 saved area return to their old values; everything else keeps the
      // green fill.
      ASSERT_EQ(after[i], x < 64 && y < 64 ? before[i] : 0xFF00FF00u) << x << "," << y;
    }
}

// A rectangle lying wholly right of a 64-wide store has nothing to save, so the record stays
// unfilled and a later restore fails as well.
TEST(UndoData, SavePixelsOutsideTheStoreFails) {
  auto layer = PatternStore(64, 64, 3);
  auto record = CUndoData::CreateRect(1, kUndoShape, {100, 0, 10, 10});
  ASSERT_TRUE(record);
  EXPECT_FALSE(record->SavePixels(*layer, {100, 0, 10, 10}));
  EXPECT_FALSE(record->filled);
  EXPECT_FALSE(record->RestorePixels(*layer));
}

TEST(UndoData, SavePixelsOutOfMemoryFails) {
  auto layer = PatternStore(64, 64, 3);  // tile (1, 0) committed
  auto record = CUndoData::CreateRect(1, kUndoShape, {32, 0, 32, 32});
  ASSERT_TRUE(record);
  // Makes the next address-space commit fail, so allocating the snapshot tile fails and SavePixels
  // returns false; the reset restores normal commits for the tests that follow.
  RefuseNextCommits(1);
  EXPECT_FALSE(record->SavePixels(*layer, {32, 0, 32, 32}));
  ResetAddressSpaceSettings();
  EXPECT_FALSE(record->filled);
}

// SetPixelBlock takes ownership of a finished store and marks the record filled at once; the raw
// pointer is kept only to check that the block is the same object, not a copy.
TEST(UndoData, SetPixelBlockTakesTheStore) {
  auto record = std::make_unique<CUndoData>();
  auto store = PatternStore(64, 32, 9);
  CBlockVMTC* raw = store.get();
  record->SetPixelBlock(2, 8, kUndoFilter, {0, 0, 64, 32}, std::move(store));
  EXPECT_EQ(record->Pixels(), raw);
  EXPECT_TRUE(record->filled);
  EXPECT_EQ(record->layerIndex, 2);
  EXPECT_EQ(record->layerId, 8);
  EXPECT_EQ(record->code, kUndoFilter);
  // The memory reported is the store's committed bytes, with no tile rounding of its own.
  EXPECT_EQ(record->MemorySize(), raw->CommittedBytes());
  EXPECT_TRUE(record->IsHeavy());
}

// MemorySize adds the committed bytes of the second block to those of the first: one pixel set in
// a 32x32 block commits one tile, 32 * 32 * 4 = 4096 bytes.
TEST(UndoData, UnfilledRecordReportsNoMemory) {
  auto layer = PatternStore(64, 64, 3);
  auto record = CUndoData::CreateRect(1, kUndoStroke, {0, 0, 64, 64});
  ASSERT_TRUE(record->SavePixels(*layer, {0, 0, 64, 64}));
  ASSERT_GT(record->Pixels()->CommittedBytes(), 0);
  EXPECT_EQ(record->MemorySize(), record->Pixels()->CommittedBytes());
  auto second = std::make_unique<CBlockVMTC>(32, 32);
  second->SetPixel(0, 0, 1);
  record->SetPixels2(std::move(second));
  EXPECT_EQ(record->MemorySize(), record->Pixels()->CommittedBytes() + 4096);
  // Once filled is cleared, the record reports zero memory even though it still holds both blocks.
  record->filled = false;
  EXPECT_EQ(record->MemorySize(), 0);
}

// ---------------------------------------------------------------------------------------------
// Alpha records

TEST(UndoData, SaveAndRestoreAlpha) {
  auto layer = PatternStore(70, 50, 5);
  const std::vector<uint32_t> before = GridPixels(*layer);
  CUndoData record;
  // SaveAlpha clips {60, -5, 20, 20} to the 70x50 store, giving x 60..70 and y 0..15, and does not
  // widen to tiles: a 10x15 plane of one byte per pixel, 150 bytes.
  ASSERT_TRUE(record.SaveAlpha(6, *layer, kUndoLayerAlpha, {60, -5, 20, 20}));
  EXPECT_TRUE(record.filled);
  EXPECT_EQ(record.layerId, 6);
  EXPECT_EQ(record.category, kUndoCategoryAlpha);
  EXPECT_EQ(record.code, kUndoLayerAlpha);
  EXPECT_EQ(record.rect, (SRectWH{60, 0, 10, 15}));  // clipped origin, plane size
  EXPECT_EQ(record.MemorySize(), 150);
  EXPECT_TRUE(record.IsHeavy());

  SRectWH all{0, 0, 70, 50};
  // Sets every alpha to 0x40 so the restore can be seen: only the saved plane gets its old alpha
  // back, and colour channels are never touched.
  layer->SetAlphaRect(all, 0x40);
  ASSERT_TRUE(record.RestoreAlpha(*layer));
  for (int32_t y = 0; y < 50; ++y)
    for (int32_t x = 0; x < 70; ++x) {
      const uint32_t was = before[static_cast<size_t>(x + y * 96)];
      const uint32_t now = layer->GetPixel(x, y);
      ASSERT_EQ(now & 0x00FFFFFFu, was & 0x00FFFFFFu) << x << "," << y;
      // The saved area is exactly the clipped rectangle: x from 60 to the right edge, y below 15.
      const bool saved = x >= 60 && y < 15;
      ASSERT_EQ(now >> 24, saved ? was >> 24 : 0x40u) << x << "," << y;
    }
}

TEST(UndoData, FailedAlphaSnapshotLeavesTheRecord) {
  auto layer = PatternStore(64, 64, 5);
  CUndoData record(3);
  record.code = kUndoStroke;
  // A rectangle starting at the store's right edge has nothing to save; the failed call leaves the
  // id, category and code set before it untouched.
  EXPECT_FALSE(record.SaveAlpha(6, *layer, kUndoLayerAlpha, {64, 0, 5, 5}));
  EXPECT_FALSE(record.filled);
  EXPECT_EQ(record.layerId, 3);
  EXPECT_EQ(record.category, kUndoCategoryPixels);
  EXPECT_EQ(record.code, kUndoStroke);
  EXPECT_FALSE(record.RestoreAlpha(*layer));  // nothing held
  ASSERT_TRUE(record.SaveAlpha(6, *layer, kUndoLayerAlpha, {0, 0, 5, 5}));
  // After a good save, putting the category back to pixels is enough for RestoreAlpha to refuse,
  // so the category is checked as well as the presence of a plane.
  record.category = kUndoCategoryPixels;
  EXPECT_FALSE(record.RestoreAlpha(*layer));  // not an alpha record
}

// ---------------------------------------------------------------------------------------------
// Copies

TEST(UndoData, CreateCopyIsDeep) {
  // CreateCopy duplicates every block it can reach: pixels, the second pixel block, the alpha
  // plane, the tables and names. It resets layerIndex to -1, clears undone and leaves the held
  // object behind.
  auto layer = PatternStore(64, 64, 11);
  auto source = CUndoData::CreateRect(2, kUndoStroke, {0, 0, 64, 64});
  ASSERT_TRUE(source->SavePixels(*layer, {0, 0, 64, 64}));
  source->SetLayerIndex(3);
  source->undone = true;
  source->value1 = 1;
  source->value4 = 4;
  source->maskId = 77;
  source->table = {1, 2, 3};
  source->table2 = {4};
  source->layerIds = {70000, -2};
  source->name1 = "\x83\x8C\x83\x43\x83\x84";  // a code page 932 name
  source->name2 = "b";
  SByteImage plane;
  ByteImageInit(plane);
  ASSERT_TRUE(ByteImageAlloc(plane, 4, 2));
  std::memset(plane.data, 0x5A, 8);
  source->AdoptAlphaPlane(plane);
  auto second = std::make_unique<CBlockVMTC>(32, 32);
  second->SetPixel(1, 1, 0xFF0000FF);
  source->SetPixels2(std::move(second));
  int destroyed = 0;
  // With undone set, the delete-mask code makes the source free its held object when it is
  // destroyed, which gives destroyed == 1 after the reset below.
  source->code = kUndoDeleteMask;
  ASSERT_TRUE(source->SetHeld(new FakeObject(&destroyed, 5)));

  auto copy = CUndoData::CreateCopy(*source);
  ASSERT_TRUE(copy);
  EXPECT_TRUE(copy->filled);
  EXPECT_EQ(copy->rect, source->rect);
  EXPECT_EQ(copy->layerId, 2);
  EXPECT_EQ(copy->layerIndex, -1);
  EXPECT_FALSE(copy->undone);
  EXPECT_FALSE(copy->HasHeld());
  EXPECT_EQ(copy->code, kUndoDeleteMask);
  EXPECT_EQ(copy->value1, 1);
  EXPECT_EQ(copy->value4, 4);
  EXPECT_EQ(copy->maskId, 77);
  EXPECT_EQ(copy->table, source->table);
  EXPECT_EQ(copy->table2, source->table2);
  EXPECT_EQ(copy->layerIds, source->layerIds);
  EXPECT_EQ(copy->name1, source->name1);
  ASSERT_TRUE(copy->HasPixels());
  EXPECT_NE(copy->Pixels(), source->Pixels());
  EXPECT_EQ(GridPixels(*copy->Pixels()), GridPixels(*source->Pixels()));
  ASSERT_NE(copy->Pixels2(), nullptr);
  EXPECT_EQ(copy->Pixels2()->GetPixel(1, 1), 0xFF0000FFu);
  ASSERT_TRUE(ByteImageAssigned(copy->AlphaPlane()));
  EXPECT_NE(copy->AlphaPlane().data, source->AlphaPlane().data);

  // Freeing the source leaves the copy whole (the copy shares nothing).
  source.reset();
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(copy->AlphaPlane().data[7], 0x5A);
  EXPECT_EQ(copy->table[2], 3);
  copy->Pixels()->SetPixel(0, 0, 1);
  EXPECT_EQ(copy->Pixels()->GetPixel(0, 0), 1u);
}

// Flattens the count, the held rectangle and both values of a grown blank into one string, so the
// comparison prints every field when it fails.
std::string GrownBlankText(const SGrownBlank& g) {
  return std::to_string(g.count) + " (" + std::to_string(g.held.left) + "," + std::to_string(g.held.top) + " " +
         std::to_string(g.held.width) + "x" + std::to_string(g.held.height) + ") " + std::to_string(g.values[0]) +
         " " + std::to_string(g.values[1]);
}

// A copy left out the record's note that it holds the whole layer and the layer's grown blank:
// restored, it put the pixels back but not the blank, so the older drawing then painted the
// blank the original's undo leaves undrawn.
TEST(UndoData, RegressionACopiedWholeLayerRecordPutsBackTheGrownBlank) {
  // One case restores the document-undo code into a same-size layer, the other the own-pixels code
  // into a layer grown to 96x72.
  struct Case {
    const char* name;
    uint8_t code;
    SSize target;  // the layer restored into
  };
  const Case cases[] = {
      {"document undo", kUndoLayerRect, {64, 64}},
      {"own undo into the layer grown since", kUndoOwnPixels, {96, 72}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto layer = PatternStore(64, 64, 5);
    // The layer carries a grown-blank note before the snapshot, and SavePixels of the whole layer
    // has to take that note along.
    layer->RecordGrownBlank(SRectWH{0, 0, 40, 24}, 0x00FFFFFFu);
    ASSERT_TRUE(layer->HasGrownBlank());
    auto source = CUndoData::CreateRect(2, c.code, {0, 0, 64, 64});
    ASSERT_TRUE(source->SavePixels(*layer, {0, 0, 64, 64}));
    auto copy = CUndoData::CreateCopy(*source);
    ASSERT_TRUE(copy);

    // Both restored into the same changed layer, which lost its blank.
    auto changed = PatternStore(c.target.width, c.target.height, 9);
    // Two identical copies of the changed store, neither with a blank, so the original and the
    // copy restore into the same starting state.
    CBlockVMTC byOriginal(*changed), byCopy(*changed);
    ASSERT_FALSE(byOriginal.HasGrownBlank());
    ASSERT_TRUE(source->RestorePixels(byOriginal));
    ASSERT_TRUE(copy->RestorePixels(byCopy));
    // The copy has to match the original in both the pixels and the grown blank it puts back.
    EXPECT_EQ(GridPixels(byCopy), GridPixels(byOriginal));
    EXPECT_TRUE(byOriginal.HasGrownBlank());
    EXPECT_EQ(GrownBlankText(byCopy.GrownBlank()), GrownBlankText(byOriginal.GrownBlank()));
  }
}

// ---------------------------------------------------------------------------------------------
// Held objects: release rules

struct ReleaseCase {
  uint8_t code;
  bool undone;
  int32_t value2;
  bool heldFreed;
  bool withExtra;
  bool extraFreed;
};

TEST(UndoData, ReleaseRulesByCodeAndState) {
  // Objects a step added (new, pasted, duplicated, selection or mask layers) are freed only after
  // the step is undone; objects it removed (deleted layer, removed folder) only while it is not
  // undone; for merge-down and resolution the extra is freed only while not undone.
  const ReleaseCase cases[] = {
      {kUndoNewLayer, false, 0, false, false, false},  // lives in the document
      {kUndoNewLayer, true, 0, true, false, false},    // taken out by the undo
      {kUndoDuplicateLayer, true, 0, true, false, false},
      {kUndoNewLayerFromPaste, false, 0, false, false, false},
      {kUndoSelectionToLayer, true, 0, true, false, false},
      {kUndoMaskFromLayer, false, 0, false, false, false},
      {kUndoMaskFromLayer, true, 0, true, false, false},
      {kUndoDeleteLayer, false, 0, true, false, false},  // still deleted
      {kUndoDeleteLayer, true, 0, false, false, false},  // back in the stack
      {kUndoRemoveFolder, false, 0, true, false, false},
      {kUndoRemoveFolder, true, 0, false, false, false},
      {kUndoMergeDown, false, 0, true, true, true},
      {kUndoMergeDown, true, 0, true, true, false},  // the upper layer is back
      {kUndoGrowLayer, true, 0, true, false, false},
      {kUndoGrowLayerWithSelection, false, 0, true, false, false},
      {kUndoRebuildLayer, false, 0, true, false, false},
      {kUndoCanvasSize, true, 0, true, false, false},
      {kUndoTrimCanvas, false, 0, true, false, false},
      {kUndoResolution, false, 0, true, true, true},
      {kUndoResolution, true, 0, true, false, false},
      {kUndoAddMask, false, 0, true, false, false},
      {kUndoDeleteMask, true, 0, true, false, false},
      {kUndoMaskPixels, false, 0, true, false, false},
      {kUndoCombineMasks, true, 0, true, false, false},
      // Codes that hold no object: whatever is there is not freed.
      {kUndoPaperColor, false, 0, false, false, false},
      {kUndoFlipLayerHorizontal, false, 0, false, false, false},
      {kUndoLayerOpacity, false, 0, false, false, false},
      {kUndoMoveLayer, true, 0, false, false, false},
      {kUndoActiveMask, false, 0, false, false, false},
  };
  std::vector<std::string> debugLines;
  // Captures debug lines for the whole loop; the previous sink is put back after it.
  DebugSink previous = SetDebugSink([&](std::string_view text) { debugLines.emplace_back(text); });
  for (const ReleaseCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "code " << int{c.code} << " undone " << c.undone);
    int heldDestroyed = 0, extraDestroyed = 0;
    auto* held = new FakeObject(&heldDestroyed, 1);
    auto* extra = c.withExtra ? new FakeObject(&extraDestroyed, 1) : nullptr;
    {
      CUndoData record(1);
      record.code = c.code;
      // The category is taken from the table, so the record is consistent with its code as it
      // would be in use.
      record.category = UndoCodeCategory(c.code);
      record.undone = c.undone;
      record.value2 = c.value2;
      ASSERT_TRUE(record.SetHeld(held));
      if (extra) {
        ASSERT_TRUE(record.SetHeldExtra(extra));
      }
      // Held<T> returns the object only for the type it was stored as; asking for FakeStack gives
      // null.
      EXPECT_EQ(record.Held<FakeObject>(), held);
      EXPECT_EQ(record.Held<FakeStack>(), nullptr);  // another type
    }
    EXPECT_EQ(heldDestroyed, c.heldFreed ? 1 : 0);
    // Whatever the record left alive is deleted here, so each case ends with nothing leaked.
    if (!c.heldFreed) delete held;
    if (extra) {
      EXPECT_EQ(extraDestroyed, c.extraFreed ? 1 : 0);
      if (!c.extraFreed) delete extra;
    }
  }
  SetDebugSink(previous);
  // Only the codes that hold nothing at all report what was left in them.
  EXPECT_EQ(debugLines.size(), 3u);
}

// value2 0: the stack and all four entries are freed and memory counts the four 10s, 40. value2 1,
// after the undo: the stack goes with entry 0 only, entries 1..3 are extracted and left alive, and
// memory is 0.
TEST(UndoData, VisibleMergeAfterItsUndoLeavesTheReinsertedLayers) {
  for (int32_t value2 : {0, 1}) {
    SCOPED_TRACE(value2);
    int stackDestroyed = 0, layersDestroyed = 0;
    auto* stack = new FakeStack(&stackDestroyed);
    std::vector<FakeObject*> layers;
    for (int i = 0; i < 4; ++i) layers.push_back(new FakeObject(&layersDestroyed, 10));
    stack->entries = layers;
    {
      CUndoData record;
      record.SetValues(true, 1, kUndoCategoryLayers, kUndoMergeVisible, 0, value2, 0, 0);
      ASSERT_TRUE(record.SetHeld(stack));
      EXPECT_EQ(record.MemorySize(), value2 == 0 ? 40 : 0);
    }
    EXPECT_EQ(stackDestroyed, 1);
    if (value2 == 1) {
      // Entry 0 (the replaced bottom layer) goes with the stack; entries 1..3 live on.
      EXPECT_EQ(layersDestroyed, 1);
      for (int i = 1; i < 4; ++i) delete layers[static_cast<size_t>(i)];
    } else {
      EXPECT_EQ(layersDestroyed, 4);
    }
  }
}

// Regression: with the real layer stack, whose Extract hands the layer back in an owning
// pointer, the entries taken out of a visible merge's stack after its undo were freed on the
// spot, although the document holds them again.
TEST(UndoData, VisibleMergeUndoneLeavesTheLayersOfARealStack) {
  // The record gets merged as a raw pointer, while document takes the same pointers for layers
  // 1..3, as after an undo of a visible merge.
  auto* merged = new CLayerMngr(4);
  CLayerMngr document(4);
  std::vector<CLayerData*> layers;
  for (int i = 0; i < 4; ++i) {
    auto layer = std::make_unique<CLayerData>(i);
    ASSERT_TRUE(layer->Init(32, 32, 3));
    layer->name = "layer" + std::to_string(i);
    layers.push_back(layer.get());
    ASSERT_EQ(merged->InsertAt(i, layer), i);
  }
  // After the undo the merged layers 1..3 live in the document again.
  for (int i = 1; i < 4; ++i) {
    // document now shares layers 1..3 with merged; the record must extract them before freeing the
    // stack, or document would be left holding freed layers.
    std::unique_ptr<CLayerData> shared(layers[static_cast<size_t>(i)]);
    ASSERT_EQ(document.InsertAt(i - 1, shared), i - 1);
  }
  {
    CUndoData record;
    record.SetValues(true, 1, kUndoCategoryLayers, kUndoMergeVisible, 0, 1, 0, 0);
    ASSERT_TRUE(record.SetHeld(merged));
  }
  // The three layers in document still have their names and stores after the record is gone.
  ASSERT_EQ(document.Count(), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(document.Get(i)->name, "layer" + std::to_string(i + 1));  // still alive (ASan)
    EXPECT_NE(document.Get(i)->Store(), nullptr);
  }
  // An object that is no stack cannot give its entries back: it is left unfreed, not freed
  // with them.
  int destroyed = 0;
  // Under the visible-merge code with value2 1, an object that is not a stack is left unfreed, and
  // exactly one debug line reports it.
  auto* odd = new FakeObject(&destroyed, 0);
  std::vector<std::string> lines;
  DebugSink previous = SetDebugSink([&](std::string_view text) { lines.emplace_back(text); });
  {
    CUndoData record;
    record.SetValues(true, 1, kUndoCategoryLayers, kUndoMergeVisible, 0, 1, 0, 0);
    ASSERT_TRUE(record.SetHeld(odd));
  }
  SetDebugSink(previous);
  EXPECT_EQ(destroyed, 0);
  EXPECT_EQ(lines.size(), 1u);
  delete odd;
}

// The deleted-layer code frees its layer only while not undone: the undone record leaves it, and
// the second record, not undone, frees it.
TEST(UndoData, DeletedLayerIsFreedOnlyWhileDeleted) {
  int destroyed = 0;
  auto* layer = new FakeObject(&destroyed, 0);
  {
    CUndoData record;
    record.SetValues(true, 1, kUndoCategoryLayers, kUndoDeleteLayer, 0, 0, 0, 0);
    record.SetHeld(layer);
    record.undone = true;  // the layer is back in the stack
  }
  EXPECT_EQ(destroyed, 0);
  {
    CUndoData record;
    record.SetValues(true, 1, kUndoCategoryLayers, kUndoDeleteLayer, 0, 0, 0, 0);
    record.SetHeld(layer);
  }
  EXPECT_EQ(destroyed, 1);
}

// TakeHeld<T> returns and clears the slot only for the matching type; the mismatched call leaves
// the object in place.
TEST(UndoData, TakeAndReplaceHeld) {
  int destroyed = 0;
  auto* first = new FakeObject(&destroyed, 0);
  auto* second = new FakeObject(&destroyed, 0);
  CUndoData record;
  record.SetValues(true, 1, kUndoCategoryMasks, kUndoMaskPixels, 0, 0, 0, 0);
  record.SetHeld(first);
  EXPECT_EQ(record.TakeHeld<FakeStack>(), nullptr);  // wrong type: nothing taken
  EXPECT_TRUE(record.HasHeld());
  EXPECT_EQ(record.TakeHeld<FakeObject>(), first);
  EXPECT_FALSE(record.HasHeld());
  record.SetHeld(second);
  record.SetHeld(first);  // replacing forgets the previous object, frees nothing
  EXPECT_EQ(destroyed, 0);
  EXPECT_EQ(record.HeldAddress(), first);
  // second, which was replaced, was never freed by the record; the test deletes it, and first goes
  // with the record at the end of the test.
  delete second;
  EXPECT_EQ(destroyed, 1);
}

// ExchangeHeld swaps the slot with the caller's pointer when the type matches: the caller gets the
// old object and the record keeps the new one.
TEST(UndoData, ExchangeHeldWithTheDocument) {
  // An undo step of a replaced layer (code 34): the record's layer goes into the stack, the
  // stack's into the record, both unfreed.
  int destroyed = 0;
  auto* former = new FakeObject(&destroyed, 7);
  auto* grown = new FakeObject(&destroyed, 9);
  {
    CUndoData record;
    record.SetValues(true, 1, kUndoCategoryLayers, kUndoGrowLayer, 0, 0, 0, 0);
    ASSERT_TRUE(record.SetHeld(former));
    FakeObject* inStack = grown;
    ASSERT_TRUE(record.ExchangeHeld(inStack));
    EXPECT_EQ(inStack, former);
    EXPECT_EQ(record.Held<FakeObject>(), grown);
    // Memory now counts the object just taken in, 9, not the one handed out.
    EXPECT_EQ(record.MemorySize(), 9);

    FakeStack* other = nullptr;
    EXPECT_FALSE(record.ExchangeHeld(other));  // another type: nothing changes
    EXPECT_EQ(record.Held<FakeObject>(), grown);

    FakeObject* none = nullptr;
    ASSERT_TRUE(record.ExchangeHeld(none));  // null empties the slot
    EXPECT_EQ(none, grown);
    EXPECT_FALSE(record.HasHeld());
    FakeObject* back = grown;
    ASSERT_TRUE(record.ExchangeHeld(back));  // an empty slot takes the object
    EXPECT_EQ(back, nullptr);
    EXPECT_EQ(record.Held<FakeObject>(), grown);

    FakeObject* extra = former;
    ASSERT_TRUE(record.ExchangeHeldExtra(extra));
    EXPECT_EQ(extra, nullptr);
    EXPECT_EQ(record.HeldExtra<FakeObject>(), former);
    EXPECT_EQ(record.TakeHeldExtra<FakeObject>(), former);
  }
  // Only grown was still in the slot when the record went; former had been taken back from the
  // extra slot.
  EXPECT_EQ(destroyed, 1);  // only the record's layer went with the record
  delete former;
  EXPECT_EQ(destroyed, 2);
}

TEST(UndoData, ForgetHeldLetsTheDocumentsObjectsGo) {
  // A merge-down record taken back after a failed merge: the upper layer it names still lives
  // in the stack, and a record not undone would free it.
  int destroyed = 0;
  // Both objects are stack locals; ForgetHeld clears both slots without deleting, so destroying
  // the merge-down record frees neither.
  FakeObject upper(&destroyed, 1), lower(&destroyed, 1);
  {
    CUndoData record;
    record.SetValues(true, 1, kUndoCategoryLayers, kUndoMergeDown, 0, 0, 0, 0);
    ASSERT_TRUE(record.SetHeld(&lower));
    ASSERT_TRUE(record.SetHeldExtra(&upper));
    record.ForgetHeld();
    EXPECT_FALSE(record.HasHeld());
    EXPECT_FALSE(record.HasHeldExtra());
  }
  EXPECT_EQ(destroyed, 0);
}

// ---------------------------------------------------------------------------------------------
// Memory by code

struct MemoryCase {
  uint8_t code;
  bool undone;
  int32_t value2;
  // Expected memory with a held object of 100 and an extra of 10 in place.
  int64_t expected;  // held 100, extra 10
};

TEST(UndoData, MemorySizeCountsHeldObjectsByCode) {
  // An object counts only while the record owns it in its current state: merge-down not undone
  // counts both, 110, and undone only the held object, 100; a new layer counts only once undone.
  const MemoryCase cases[] = {
      {kUndoNewLayer, false, 0, 0},       {kUndoNewLayer, true, 0, 100},      {kUndoDeleteLayer, false, 0, 100},
      {kUndoDeleteLayer, true, 0, 0},     {kUndoRemoveFolder, false, 0, 100}, {kUndoGrowLayer, false, 0, 100},
      {kUndoRebuildLayer, true, 0, 100},  {kUndoMergeDown, false, 0, 110},    {kUndoMergeDown, true, 0, 100},
      {kUndoMergeVisible, false, 0, 100}, {kUndoMergeVisible, false, 1, 0},   {kUndoCanvasSize, false, 0, 100},
      {kUndoTrimCanvas, true, 0, 100},    {kUndoResolution, false, 0, 110},   {kUndoMoveLayer, false, 0, 0},
      {kUndoFolderDepths, false, 0, 0},   {kUndoAddMask, false, 0, 100},      {kUndoMaskFromLayer, false, 0, 0},
      {kUndoMaskFromLayer, true, 0, 100},
  };
  for (const MemoryCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "code " << int{c.code} << " undone " << c.undone);
    int destroyed = 0;
    auto* held = new FakeObject(&destroyed, 100);
    auto* extra = new FakeObject(&destroyed, 10);
    CUndoData record;
    record.SetValues(true, 1, UndoCodeCategory(c.code), c.code, 0, c.value2, 0, 0);
    record.undone = c.undone;
    record.SetHeld(held);
    record.SetHeldExtra(extra);
    EXPECT_EQ(record.MemorySize(), c.expected);
    record.filled = false;
    EXPECT_EQ(record.MemorySize(), 0);
    // Hand the objects back so that every case frees them the same way.
    delete record.TakeHeld<FakeObject>();
    delete record.TakeHeldExtra<FakeObject>();
  }
}

// A held list sums its entries and skips nulls, 30 + 12 = 42, and is freed with both layers; the
// null entry is passed over.
TEST(UndoData, MemoryOfListsAndSelectionLayers) {
  int destroyed = 0;
  auto* list = new FakeList;
  list->push_back(std::make_unique<FakeObject>(&destroyed, 30));
  list->push_back(nullptr);
  list->push_back(std::make_unique<FakeObject>(&destroyed, 12));
  {
    CUndoData record;
    record.SetValues(true, 1, kUndoCategoryLayers, kUndoMergeFolder, 0, 0, 0, 0);
    record.SetHeld(list);
    EXPECT_EQ(record.MemorySize(), 42);
  }
  EXPECT_EQ(destroyed, 2);  // a list is always freed, with its layers

  auto* layer = new FakeObject(&destroyed, 1000);
  CUndoData record;
  record.SetValues(true, 1, kUndoCategoryLayers, kUndoSelectionToLayer, 0, 0, 0, 0);
  record.SetHeld(layer);
  SByteImage plane;
  ByteImageInit(plane);
  ASSERT_TRUE(ByteImageAlloc(plane, 8, 4));
  record.AdoptAlphaPlane(plane);
  // Selection-to-layer not undone counts only the 8x4 plane, 32 bytes; once undone it adds the
  // 1000-byte layer, 1032. Still undone at the end, the record frees the layer.
  EXPECT_EQ(record.MemorySize(), 32);  // the plane; the layer lives in the document
  record.undone = true;
  EXPECT_EQ(record.MemorySize(), 1032);
}

// ---------------------------------------------------------------------------------------------
// Finding layers by id

TEST(UndoData, FindLayerByIdNotByIndex) {
  // FindLayer matches on layerId 20, not on the stored index 0, and writes the found position, 1;
  // once id 20 is gone it returns null and sets the index to -1.
  CBlockVMTC a(32, 32), b(32, 32);
  FakeLayers targets;
  targets.layers = {{10, &a}, {20, &b}};
  CUndoData record(20);
  record.SetLayerIndex(0);  // the index it had once; the id decides
  int32_t index = -5;
  EXPECT_EQ(record.FindLayer(targets, &index), &b);
  EXPECT_EQ(index, 1);
  targets.layers.erase(targets.layers.begin() + 1);
  EXPECT_EQ(record.FindLayer(targets, &index), nullptr);
  EXPECT_EQ(index, -1);
}

}  // namespace
}  // namespace tf
