// The filter commands: Filter > Repeat, remembered values, refusals and failures that change
// nothing, the messages of out of memory and exceptions, the blocks built without a dialog, the
// gradient map's record, rows whose algorithm is put aside, and the parameter blocks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "events/EventPacket.h"
#include "filters/FilterTestSupport.h"
#include "filters/FilterTexts.h"
#include "paint/GradientSet.h"
#include "platform/ByteOrder.h"
#include "platform/Clock.h"
#include "platform/Stream.h"
#include "support/TempFolder.h"

namespace tf::test {
namespace {

class FilterCommandsTest : public TempFolderTest {
 protected:
  FilterCommandsTest() : TempFolderTest("tf-filter-commands") { SetFilterDialogHost(&dialogs); }
  ~FilterCommandsTest() override { SetMillisecondSource({}); }
  FilterTestScope scope;
  ScriptedDialogHost dialogs;
};

std::vector<uint8_t> Payload(const RecordedCommand& c) {
  return std::vector<uint8_t>(c.payload.data(), c.payload.data() + c.payload.size());
}

struct Snapshot {
  std::vector<std::string> document;
  int64_t committed;
  int64_t undo;
  bool operator==(const Snapshot&) const = default;
};
Snapshot Take(FilterDocument& f) {
  return Snapshot{Fingerprint(f.Paper()), f.Events().committed(), f.Paper().GetUndoMemory()};
}

// Filter > Repeat starts empty, with its generic caption, and refuses to run. The first Mosaic run
// opens the scripted dialog and makes Mosaic the filter to repeat. A repeat without the dialog
// reuses the confirmed values. A repeat with the dialog records whatever the dialog now returns.
TEST_F(FilterCommandsTest, RepeatRunsTheLastFilterWithItsLastValuesOrItsDialog) {
  ScopedFilterProc mosaic(FilterKey::Mosaic, &ThresholdProc);
  FilterDocument f;
  ASSERT_TRUE(f.ok);
  TPaper& paper = f.Paper();
  // Nothing has run yet in this scope, so there is nothing to repeat, and RunRepeatFilter returns
  // false.
  EXPECT_FALSE(CanRepeatFilter());
  EXPECT_EQ(RepeatFilterCaption(), "フィルタの再実行(&L)");
  EXPECT_FALSE(RunRepeatFilter(paper, f.Flow(), 0, true));

  dialogs.words[0] = 90;
  dialogs.words[1] = static_cast<int32_t>(0xFF00FF00u);
  // The last argument false lets the command open its dialog. The call count shows it did, once.
  ASSERT_TRUE(CmdMosaic(paper, f.Flow(), 0, false));
  EXPECT_EQ(dialogs.calls, 1);
  EXPECT_EQ(dialogs.lastKey, FilterKey::Mosaic);
  EXPECT_TRUE(dialogs.lastCoreValid);
  EXPECT_TRUE(CanRepeatFilter());
  EXPECT_EQ(RepeatFilterName(), "モザイク");
  EXPECT_EQ(RepeatFilterCaption(), "モザイク(&L)");

  // Without a dialog: the values confirmed last.
  dialogs.words[0] = 200;
  // The step count before the repeat, so that exactly one new recorded step can be checked for.
  const int32_t steps = f.Events().stepCount();
  // With true the dialog is skipped: the call count stays 1 even though its first word was changed
  // to 200.
  ASSERT_TRUE(RunRepeatFilter(paper, f.Flow(), 0, true));
  EXPECT_EQ(dialogs.calls, 1);
  EXPECT_EQ(f.Events().stepCount(), steps + 1);
  RecordedCommand last = LastRecordedCommand(f.Events());
  ASSERT_TRUE(last.found);
  EXPECT_EQ(last.frame.header.code, 26);
  // 90, not 200: the repeat used the values remembered from the confirmed run, not the dialog's
  // current words.
  EXPECT_EQ(LoadLE<int32_t>(Payload(last).data() + 4), 90);

  // With its dialog (Alt held); cancelling it changes nothing.
  ASSERT_TRUE(RunRepeatFilter(paper, f.Flow(), 0, false));
  // Passing false reopens the dialog, so the call count reaches 2 and the recorded block carries
  // the new 200.
  EXPECT_EQ(dialogs.calls, 2);
  last = LastRecordedCommand(f.Events());
  EXPECT_EQ(LoadLE<int32_t>(Payload(last).data() + 4), 200);
  dialogs.cancel = true;
  const Snapshot before = Take(f);
  // A cancelled dialog makes the repeat return false; the snapshot shows no step, commit or undo
  // memory was added.
  EXPECT_FALSE(RunRepeatFilter(paper, f.Flow(), 0, false));
  EXPECT_EQ(Take(f), before);
  EXPECT_EQ(RepeatFilterName(), "モザイク");
}

// Each case is refused or fails. It must leave the document snapshot, the filter to repeat
// (Invert, set by the run just before) and the layer held by the flow exactly as they were. It
// must also add no warning.
TEST_F(FilterCommandsTest, RefusedAndFailedCommandsLeaveRepeatAndDocumentAsTheyWere) {
  ScopedFilterProc invert(FilterKey::Invert, &InvertProc);
  ScopedFilterProc blur(FilterKey::Blur, &SourceScribblingProc);
  ScopedFilterProc luminance(FilterKey::LuminanceToAlpha, &ThresholdProc);
  FilterDocument f;
  ASSERT_TRUE(f.ok);
  TPaper& paper = f.Paper();
  ASSERT_TRUE(CmdInvert(paper, f.Flow(), 0, false));
  ASSERT_EQ(RepeatFilterName(), "色調反転");
  // The draw window is cast to the headless test window so the cases can set its stroke and
  // playback flags directly.
  auto& window = static_cast<HeadlessDocumentWindow&>(*paper.GetDrawWindow());

  struct Case {
    const char* name;
    std::function<bool()> run;
    bool result;
  };
  // Each case puts back any state it changes before returning, so every case starts from the same
  // document and the same snapshot holds.
  const Case cases[] = {
      {"a stroke in progress",
       [&] {
         window.strokeActive = true;
         const bool r = CmdBlur(paper, f.Flow(), 0, false);
         window.strokeActive = false;
         return r;
       },
       false},
      {"during playback",
       [&] {
         window.playing = true;
         window.playbackPaused = true;
         const bool r = CmdBlur(paper, f.Flow(), 0, false);
         window.playing = false;
         return r;
       },
       false},
      {"an empty selection",
       [&] {
         CMaskData* mask = paper.GetActiveMask();
         // A mask of the canvas size is built, which this case counts as an empty selection. Its
         // store is cleared afterwards so the later cases run without a mask.
         mask->createMask(paper.canvasWidth, paper.canvasHeight);
         const bool r = CmdInvert(paper, f.Flow(), 0, false);
         mask->SetStore(nullptr);
         return r;
       },
       false},
      {"an algorithm that fails", [&] { return CmdBlur(paper, f.Flow(), 0, false); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Snapshot before = Take(f);
    EXPECT_EQ(c.run(), c.result);
    EXPECT_EQ(Take(f), before);
    EXPECT_EQ(RepeatFilterName(), "色調反転");
    // The flow must still hold layer 0 after every refusal, not only the document's pixels.
    EXPECT_TRUE(FlowHoldsLayer(paper, *f.Flow(), 0));
  }
  // Refusals and a failing algorithm stay silent: none of them pushes a warning text.
  EXPECT_TRUE(scope.paper.warnings.Texts().empty());

  // Luminance to alpha runs but never becomes Filter > Repeat's: its block is the stroke's colour
  // and mix flag 1.
  f.d.stroke.SetColor(0x00C08040u);
  // The stroke colour set just above is what the command must copy into its block.
  ASSERT_TRUE(CmdLuminanceToAlpha(paper, f.Flow(), 0, false));
  EXPECT_EQ(RepeatFilterName(), "色調反転");
  const RecordedCommand last = LastRecordedCommand(f.Events());
  ASSERT_TRUE(last.found);
  // An 8-byte block, so its class is kPcFilter2, matching the block-size mapping checked in the
  // catalogue test.
  EXPECT_EQ(last.frame.header.cls, kPcFilter2);
  EXPECT_EQ(last.frame.header.code, 63);
  EXPECT_EQ(LoadLE<uint32_t>(Payload(last).data() + 4), f.d.stroke.GetColor());
  EXPECT_EQ(LoadLE<int32_t>(Payload(last).data() + 8), 1);
}

// Each case runs Invert on a fresh document and must fail with its warning text. It must leave the
// snapshot and the layer held by the flow unchanged, and it must not set a filter to repeat.
TEST_F(FilterCommandsTest, OutOfMemoryAndExceptionsShowTheirTextsAndChangeNothing) {
  struct Case {
    const char* name;
    FilterProc proc;
    int32_t refuse;  // commits refused from the start of the command
    bool emptyLayer;
    std::string text;
  };
  const Case cases[] = {
      {"an exception in the algorithm", &ThrowingProc, 0, false, "例外発生のため実行できません！"},
      {"a refused commit", &InvertProc, 3, true, "メモリ不足のため実行できませんでした！"},
      {"no memory for the backup", &InvertProc, 1, false, "メモリ不足のため実行できませんでした！"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    scope.paper.warnings.Clear();
    ScopedFilterProc proc(FilterKey::Invert, c.proc);
    FilterDocument f;
    ASSERT_TRUE(f.ok);
    TPaper& paper = f.Paper();
    int32_t layer = 0;
    if (c.emptyLayer) {
      // An empty layer is added, and its index, read back as the active layer, becomes the layer
      // the command runs on.
      ASSERT_TRUE(paper.NewLayer(f.Flow(), 1, true, true, "empty", 0, 255, 0, paper.canvasHeight, paper.canvasWidth));
      layer = paper.GetActiveLayerIndex();
    }
    const Snapshot before = Take(f);
    RefuseNextCommits(c.refuse);
    EXPECT_FALSE(CmdInvert(paper, f.Flow(), layer, false));
    // The refusal setting is undone before the snapshot comparison, so the check and the next case
    // run with commits allowed.
    ResetAddressSpaceSettings();
    EXPECT_EQ(Take(f), before);
    EXPECT_TRUE(FlowHoldsLayer(paper, *f.Flow(), layer));
    ASSERT_FALSE(scope.paper.warnings.Texts().empty());
    // Only the first warning is matched, by substring, and the full text is printed when it does
    // not match.
    EXPECT_NE(scope.paper.warnings.Texts().front().find(c.text), std::string::npos)
        << scope.paper.warnings.Texts().front();
    EXPECT_FALSE(CanRepeatFilter());
  }
}

// Every key from 0 to kFilterKeyCount − 1 has a catalogue row with an algorithm. FilterProcOf
// returns that same pointer, since no ScopedFilterProc overrides it in this plain test.
TEST(FilterCatalogueTest, EveryFilterHasItsAlgorithm) {
  for (int32_t i = 0; i < kFilterKeyCount; ++i) {
    const FilterKey key = static_cast<FilterKey>(i);
    EXPECT_NE(FilterRow(key).proc, nullptr) << FilterRow(key).keyName;
    EXPECT_EQ(FilterProcOf(key), FilterRow(key).proc) << FilterRow(key).keyName;
  }
}

TEST_F(FilterCommandsTest, MissingDialogsAndAlgorithmsFailLoudly) {
  FilterDocument f;
  ASSERT_TRUE(f.ok);
  TPaper& paper = f.Paper();
  const Snapshot before = Take(f);
  // An algorithm put aside: the command, its replay and the player's row say so.
  ScopedFilterProc unbuilt(FilterKey::FindEdges, nullptr);
  EXPECT_FALSE(CmdFindEdges(paper, f.Flow(), 0, false));
  EXPECT_TRUE(scope.paper.DebugSaid("filter FindEdges (actFilterFindEdge): no algorithm is set for it"));
  SFilterRecordedValues values;
  EXPECT_FALSE(ReplayFindEdges(paper, f.Flow(), 0, values, false, 0));
  EXPECT_TRUE(scope.paper.DebugSaid("filter FindEdges: no algorithm is set for it"));
  // The missing algorithm is found before any dialog opens, so the scripted host was never called.
  EXPECT_EQ(dialogs.calls, 0);
  // No dialog host: the default names the filter and its dialog.
  ScopedFilterProc mosaic(FilterKey::Mosaic, &ThresholdProc);
  SetFilterDialogHost(nullptr);
  EXPECT_FALSE(CmdMosaic(paper, f.Flow(), 0, false));
  EXPECT_TRUE(scope.paper.DebugSaid("filter Mosaic: no dialog TFormMosaic4 is installed"));
  // No tool window gives the clouds their colours.
  scope.paper.host.hasToolColours = false;
  EXPECT_FALSE(CmdClouds(paper, f.Flow(), 0, false));
  EXPECT_TRUE(scope.paper.DebugSaid("no tool window gives the foreground and background colours"));
  // All three failures together left the document as the snapshot taken before them.
  EXPECT_EQ(Take(f), before);
  EXPECT_FALSE(CanRepeatFilter());

  // Every catalogue row that has no algorithm yet fails its replay through the player.
  for (const SFilterReplayRow& row : FilterReplayRows()) {
    bool built = false;
    for (const SFilterCatalogueRow& r : FilterCatalogue())
      built = built || (std::string(r.keyName) == row.name && FilterProcOf(r.key) != nullptr);
    // The older generations' rows (their own runners, not the catalogue's) are tested with them.
    bool older = false;
    for (const SFilterReplayRow& o : OlderFilterReplayRows())
      older = older || (o.cls == row.cls && o.id == row.id && o.id != 40);
    if (built || older || std::string(row.name).ends_with("V1")) continue;
    // The replay call gets layer 0, the row's own class and id, and zero or null for every other
    // field. A row with no algorithm must fail even on this input.
    SFilterReplayCall call{paper, f.Flow(), 0, row.cls, row.id, 0, {0, 0, 0, 0, 0, 0}, 0, 0, nullptr, {},
                           nullptr, nullptr, nullptr, nullptr};
    EXPECT_FALSE(row.replay(call)) << row.name;
  }
  EXPECT_EQ(Take(f), before);
}

TEST_F(FilterCommandsTest, CatalogueRowsMatchTheRecorderAndThePlayer) {
  int32_t rows = 0;
  for (const SFilterCatalogueRow& row : FilterCatalogue()) {
    SCOPED_TRACE(row.keyName);
    // The class is derived from the event id and must agree with the block size. For example, 8
    // bytes gives kPcFilter2, and Floor's 87 bytes falls to kPcFilterBlock.
    const uint8_t cls = FilterClassOfId(row.eventId);
    const uint8_t expected = row.blockSize == 0    ? kPcFilter0
                             : row.blockSize == 8  ? kPcFilter2
                             : row.blockSize == 16 ? kPcFilter4
                             : row.blockSize == 24 ? kPcFilter6
                                                   : kPcFilterBlock;
    EXPECT_EQ(cls, expected);
    // Only LuminanceToAlpha has no name, matching its never becoming the filter to repeat.
    EXPECT_EQ(row.name == nullptr, row.key == FilterKey::LuminanceToAlpha);
    bool played = false;
    // Each catalogue row must have a replay row with the same class and id, so everything recorded
    // can be played.
    for (const SFilterReplayRow& r : FilterReplayRows()) played = played || (r.cls == cls && r.id == row.eventId);
    EXPECT_TRUE(played);
    ++rows;
  }
  // The count equals kFilterKeyCount, so there is exactly one catalogue row per key.
  EXPECT_EQ(rows, kFilterKeyCount);
  EXPECT_EQ(FilterRow(FilterKey::Floor).blockSize, 87);
  EXPECT_STREQ(FilterRow(FilterKey::Rotate180).name, "180°回転");
}

TEST_F(FilterCommandsTest, CloudsTakeTheToolColoursAndANewSeedEachTime) {
  // The erase stands in for the generator (which takes a 16-byte block).
  ScopedFilterProc any(FilterKey::Clouds, [](FilterContext& c, const void*, int32_t) { return EraseCovered(c, nullptr, 0); });
  ScopedFilterProc any2(FilterKey::Clouds2, [](FilterContext& c, const void*, int32_t) { return EraseCovered(c, nullptr, 0); });
  // The clock value the command reads through the millisecond source becomes the recorded seed.
  // Changing now between runs gives each run a new seed.
  uint32_t now = 1234;
  SetMillisecondSource([&] { return now; });
  FilterDocument f;
  ASSERT_TRUE(f.ok);
  ASSERT_TRUE(CmdClouds(f.Paper(), f.Flow(), 0, false));
  RecordedCommand last = LastRecordedCommand(f.Events());
  ASSERT_TRUE(last.found);
  EXPECT_EQ(last.frame.header.cls, kPcFilter4);
  EXPECT_EQ(last.frame.header.code, 70);
  std::vector<uint8_t> expected = Payload(last);
  const uint8_t* p = expected.data() + 4;
  // The block reads, in order: the two tool colours, the seed (1234) at block offset 8, a 16-bit
  // 256, then bytes 0 and 255.
  EXPECT_EQ(LoadLE<uint32_t>(p + 0), 0xFF102030u);
  EXPECT_EQ(LoadLE<uint32_t>(p + 4), 0xFFF0E0D0u);
  EXPECT_EQ(LoadLE<uint32_t>(p + 8), 1234u);
  EXPECT_EQ(LoadLE<uint16_t>(p + 12), 256);
  EXPECT_EQ(p[14], 0);
  EXPECT_EQ(p[15], 255);
  now = 5678;
  ASSERT_TRUE(CmdClouds2(f.Paper(), f.Flow(), 0, false));
  EXPECT_EQ(RepeatFilterName(), "雲模様2");
  now = 9999;
  // Repeating Clouds2 without a dialog still records code 70 like Clouds. It takes the new clock
  // value 9999 as the seed, and its byte 14 is 16 where Clouds had 0.
  ASSERT_TRUE(RunRepeatFilter(f.Paper(), f.Flow(), 0, true));
  last = LastRecordedCommand(f.Events());
  EXPECT_EQ(last.frame.header.code, 70);
  EXPECT_EQ(LoadLE<uint32_t>(Payload(last).data() + 12), 9999u);
  EXPECT_EQ(Payload(last)[4 + 14], 16);
  EXPECT_EQ(dialogs.calls, 0);
}

// The gradient map's block refers to colour stops: it records a 50-byte block whose data is the
// gradient record, and replays from it. A record beyond the 16-bit data length ends the command
// before the run.
class GradientDialog : public ScriptedDialogHost {
 public:
  // Only GradientMap gets a filled block: the test's stops, reverse 1 and keepAlpha 0. Any other
  // key returns false, which the command treats like a cancel.
  bool RunFilterDialog(const SFilterCatalogueRow& row, CFlt4Core&, void* block) override {
    ++calls;
    if (row.key != FilterKey::GradientMap) return false;
    auto& b = *static_cast<SGradientMapBlock*>(block);
    b.stops = stops;
    b.reverse = 1;
    b.keepAlpha = 0;
    return true;
  }
  const CColorSlotGroup* stops = nullptr;
};

// The proc refuses other block sizes and a null stop group. It paints each covered pixel with the
// first stop's RGB under the pixel's own alpha, inverted when reverse is set. For example, a first
// stop of 0x336699 reversed gives 0xCC9966.
bool GradientMapTestProc(FilterContext& c, const void* block, int32_t size) {
  if (size != kBlockGradientMap) return false;
  const auto& b = *static_cast<const SGradientMapBlock*>(block);
  if (b.stops == nullptr) return false;
  const uint32_t first = b.stops->GetSlot(b.stops->FirstStop())->color & 0x00FFFFFFu;
  return ForEachCoveredPixel(c, b.keepAlpha != 0, [&](int32_t, int32_t, uint32_t p) {
    return (p & 0xFF000000u) | (b.reverse != 0 ? first ^ 0xFFFFFFu : first);
  });
}

TEST_F(FilterCommandsTest, GradientMapRecordsItsGradientAndRefusesOversizedRecords) {
  ScopedFilterProc proc(FilterKey::GradientMap, &GradientMapTestProc);
  GradientDialog gradient;
  SetFilterDialogHost(&gradient);
  // A group of four slots with two stops set; Normalize must succeed before the group is handed to
  // the dialog.
  CColorSlotGroup stops(4);
  ASSERT_TRUE(stops.SetStop(0, 0x00336699u, 65536, 255));
  ASSERT_TRUE(stops.SetStop(1, 0x00FFFFFFu, 65536, 255));
  ASSERT_TRUE(stops.Normalize());
  gradient.stops = &stops;

  FilterDocument f;
  ASSERT_TRUE(f.ok);
  TPaper& paper = f.Paper();
  ASSERT_TRUE(CmdGradientMap(paper, f.Flow(), 0, false));
  EXPECT_EQ(RepeatFilterName(), "グラデーションマップ");
  const RecordedCommand last = LastRecordedCommand(f.Events());
  ASSERT_TRUE(last.found);
  EXPECT_EQ(last.frame.header.cls, kPcFilterBlock);
  EXPECT_EQ(last.frame.header.code, 54);
  const std::vector<uint8_t> payload = Payload(last);
  MemoryStream record;
  // The expected gradient record is written separately, with the same stops, so its bytes can be
  // compared with the recorded data.
  ASSERT_EQ(WriteGradientRecord(record, stops, SGradOption{0, 0, 0, 0, 1}), 0);
  // The payload is 4 leading bytes, the 46 block bytes, then the record: 50 bytes plus the
  // record's length.
  ASSERT_EQ(payload.size(), 50 + record.Bytes().size());
  EXPECT_EQ(LoadLE<uint16_t>(payload.data() + 4), record.Bytes().size());
  EXPECT_EQ(LoadLE<uint16_t>(payload.data() + 6), 1);
  // At payload 18 (4 + kInlineOffset), the inline bytes start with the stop count, LastUsed() + 1.
  // The reverse and keepAlpha bytes follow at 22 and 23.
  EXPECT_EQ(LoadLE<int32_t>(payload.data() + 18), stops.LastUsed() + 1);
  EXPECT_EQ(payload[22], 1);
  EXPECT_EQ(payload[23], 0);
  EXPECT_EQ(std::vector<uint8_t>(payload.begin() + 50, payload.end()), record.Bytes());

  // Played into another document, the same pixels.
  HeadlessPlaybackWindow b;
  // The document's recording file in the temp folder is played into a headless window. The
  // replayed pixels must equal those the command produced.
  ASSERT_TRUE(PlaySavedRecording(f.Paper(), PathOf("recording.te4"), b));
  EXPECT_EQ(LayerPixels(b.Paper(), 0), LayerPixels(paper, 0));

  // A name that makes the record longer than 32767 bytes.
  stops.SetName(std::string(40000, 'g'));
  const Snapshot before = Take(f);
  EXPECT_FALSE(CmdGradientMap(paper, f.Flow(), 0, false));
  EXPECT_EQ(Take(f), before);
  EXPECT_TRUE(scope.paper.DebugSaid("does not fit a filter block"));
}

// ---- Parameter blocks

TEST(FilterBlocksTest, LayoutsAndOperations) {
  // Recorded parts of the blocks.
  static_assert(sizeof(SFilterParam50::bytes) == 46 && SFilterParam50::kInlineOffset == 14);
  // These sizes are recorded as they are; a change to either breaks the saved layout.
  static_assert(sizeof(SFltFloor::values) == 63);
  // A float field of -0.0 is another block than one of 0.0.
  SFilterWords16 a{}, b{};
  // -0.0 and 0.0 compare equal as floats but differ in their bytes. The inequality shows the block
  // comparison goes by bytes.
  const float zero = 0.0f, minusZero = -0.0f;
  std::memcpy(&a.words[2], &zero, 4);
  std::memcpy(&b.words[2], &minusZero, 4);
  EXPECT_FALSE(EqualFilterBlock16(&a, &b));
  EXPECT_TRUE(EqualFilterBlock16(&a, &a));
  // Clearing b zeroes every word, so it matches the zero-initialised a again.
  ClearFilterBlock16(&b);
  EXPECT_TRUE(EqualFilterBlock16(&a, &b));

  // InitFilterBlock50 keeps bytes 6..13 and clears the inline bytes and the data address.
  SFilterParam50 block;
  std::memset(block.bytes, 0xAB, sizeof block.bytes);
  uint8_t buffer[4];
  block.data = buffer;
  ASSERT_TRUE(InitFilterBlock50(block, 2, 54));
  // The data length is count × item size: 2 × 54 = 108.
  EXPECT_EQ(block.DataLength(), 108);
  EXPECT_EQ(block.Count(), 2);
  EXPECT_EQ(block.ItemSize(), 54);
  for (int32_t i = 6; i < 14; ++i) EXPECT_EQ(block.bytes[i], 0xAB) << i;
  for (int32_t i = 14; i < 46; ++i) EXPECT_EQ(block.bytes[i], 0) << i;
  EXPECT_EQ(block.data, nullptr);
  // 2 × 20000 = 40000 does not fit 16 bits. The refused call leaves the earlier count of 2 in
  // place.
  EXPECT_FALSE(InitFilterBlock50(block, 2, 20000));  // beyond the 16-bit length
  EXPECT_EQ(block.Count(), 2);

  SFltFloor floor;
  InitFloorBlock(floor);
  EXPECT_EQ(floor.values[44], 1);
  EXPECT_EQ(floor.values[46], 30);
  EXPECT_EQ(floor.ceiling.image, nullptr);
  floor.values[42] = 3;
  // Value 3 in 42 textures both planes. In 43, value 2 marks only the floor's picture as coming
  // from a file, where 3 would mark both.
  floor.values[43] = 2;  // the ceiling comes from a layer, the floor from a file
  EXPECT_FALSE(IsCeilingTextureFromFile(floor));
  EXPECT_TRUE(IsFloorTextureFromFile(floor));

  // 27 ints are 108 bytes, the size of the custom filter's remembered data. Index 25 is at byte
  // 100, where that data keeps its divisor.
  int32_t kernel[27];
  InitKernel5x5(kernel);
  EXPECT_EQ(kernel[24], 0);
  EXPECT_EQ(kernel[25], 1);
  EXPECT_EQ(kernel[26], 0);
  SGradientMapBlock map;
  map.keepAlpha = 0;
  InitGradientMapBlock(map);
  EXPECT_EQ(map.keepAlpha, 1);
  EXPECT_EQ(map.options.repeatCount, 1);
}

// A 50-byte block records its count, item size and inline bytes into the header, its data after
// it, and the player rebuilds the same block.
TEST_F(FilterCommandsTest, FiftyByteBlocksRecordAndReplayTheirDataAndInlineBytes) {
  // The vectors are static because the lambda captures nothing, which lets it convert to a plain
  // FilterProc pointer.
  static std::vector<uint8_t> seen;
  static std::vector<uint8_t> seenInline;
  ScopedFilterProc custom(FilterKey::Custom, [](FilterContext& c, const void* block, int32_t size) {
    if (size != kBlock50) return false;
    const auto& b = *static_cast<const SFilterParam50*>(block);
    seen.assign(b.data, b.data + b.DataLength());
    seenInline.assign(b.Inline(), b.Inline() + SFilterParam50::kInlineSize);
    return EraseCovered(c, nullptr, 0);
  });
  // The remembered values of the custom filter: a kernel and an inline byte.
  SFilterMemory& memory = FilterMemory(FilterKey::Custom);
  ASSERT_EQ(memory.data.size(), 108u);
  EXPECT_EQ(LoadLE<int32_t>(memory.data.data() + 100), 4);  // the built-in kernel's divisor
  memory.data[0] = 7;
  memory.inlineBytes[3] = 9;
  FilterDocument f;
  ASSERT_TRUE(f.ok);
  // true skips the dialog, so the block comes from the remembered data and inline bytes changed
  // just above.
  ASSERT_TRUE(CmdCustom(f.Paper(), f.Flow(), 0, true));
  ASSERT_EQ(seen.size(), 108u);
  EXPECT_EQ(seen[0], 7);
  const std::vector<uint8_t> recordedData = seen;
  const std::vector<uint8_t> recordedInline = seenInline;
  const RecordedCommand last = LastRecordedCommand(f.Events());
  ASSERT_TRUE(last.found);
  const std::vector<uint8_t> payload = Payload(last);
  ASSERT_EQ(payload.size(), 50u + 108u);
  // The header carries the data length 108, a count of 1 and an item size of 108.
  EXPECT_EQ(LoadLE<uint16_t>(payload.data() + 4), 108);
  EXPECT_EQ(LoadLE<uint16_t>(payload.data() + 6), 1);
  EXPECT_EQ(LoadLE<uint16_t>(payload.data() + 8), 108);
  // Inline byte 3 sits at payload 18 + 3, that is 4 + kInlineOffset + 3.
  EXPECT_EQ(payload[18 + 3], 9);
  // The vectors are cleared so that only the replay can refill them.
  seen.clear();
  seenInline.clear();
  HeadlessPlaybackWindow b;
  ASSERT_TRUE(PlaySavedRecording(f.Paper(), PathOf("recording.te4"), b));
  EXPECT_EQ(seen, recordedData);
  EXPECT_EQ(seenInline, recordedInline);
  EXPECT_EQ(LayerPixels(b.Paper(), 0), LayerPixels(f.Paper(), 0));
}

// A replayed Levels step gets the recorded block whole, its last word's mode byte (byte 20)
// included, not the remembered one.
TEST_F(FilterCommandsTest, ReplayedLevelsKeepEveryWordOfTheirBlockAndTheModeByte) {
  // The vector is static for the same reason as above: a capture-free lambda is needed as a
  // FilterProc.
  static std::vector<uint8_t> seen;
  ScopedFilterProc levels(FilterKey::Levels, [](FilterContext& c, const void* block, int32_t size) {
    const auto* bytes = static_cast<const uint8_t*>(block);
    seen.assign(bytes, bytes + size);
    return EraseCovered(c, nullptr, 0);
  });
  SFilterMemory& memory = FilterMemory(FilterKey::Levels);
  memory.block[3] = 12;
  // 2 differs from the default's 1, so a replay that took the mode byte from memory after the
  // reset would be caught.
  memory.block[20] = 2;  // not the default's 1
  memory.block[21] = 5;
  FilterDocument f;
  ASSERT_TRUE(f.ok);
  ASSERT_TRUE(RunFilterCommand(FilterKey::Levels, f.Paper(), f.Flow(), 0, true));
  // Levels' block is 24 bytes, which maps it to kPcFilter6.
  ASSERT_EQ(seen.size(), 24u);
  ASSERT_EQ(seen[20], 2);
  const std::vector<uint8_t> recorded = seen;
  // What remains remembered must not stand in for what was recorded.
  ResetFilterMemory();
  seen.clear();
  HeadlessPlaybackWindow b;
  ASSERT_TRUE(PlaySavedRecording(f.Paper(), PathOf("recording.te4"), b));
  EXPECT_EQ(seen, recorded);
  EXPECT_EQ(LayerPixels(b.Paper(), 0), LayerPixels(f.Paper(), 0));
}

// A picture's size and pixels; empty for none.
std::vector<uint32_t> PicturePixels(const TMTC* image) {
  // The vector holds width, height, then pixels row by row. A null picture gives an empty vector,
  // which compares unequal to any real picture.
  std::vector<uint32_t> out;
  if (image == nullptr) return out;
  out.push_back(static_cast<uint32_t>(image->Width()));
  out.push_back(static_cast<uint32_t>(image->Height()));
  for (int32_t y = 0; y < image->Height(); ++y)
    for (int32_t x = 0; x < image->Width(); ++x) out.push_back(*image->Pixel(x, y));
  return out;
}

// A replayed floor gets each of its two pictures from files on its own plane: the ceiling's
// picture on the ceiling, the floor's on the floor.
TEST_F(FilterCommandsTest, ReplayedFloorPutsEachFilePictureOnItsOwnPlane) {
  struct Seen {
    std::vector<uint32_t> ceiling, floor;
  };
  // The struct is static so the capture-free lambda can write to it.
  static Seen seen;
  ScopedFilterProc floor(FilterKey::Floor, [](FilterContext& c, const void* block, int32_t) {
    const auto& b = *static_cast<const SFltFloor*>(block);
    seen.ceiling = PicturePixels(b.ceiling.image);
    seen.floor = PicturePixels(b.floor.image);
    return EraseCovered(c, nullptr, 0);
  });
  // Each pixel is colour + x + 16·y, so pixels differ within a row up to 16 wide. For example, (2,
  // 1) of the first picture is 0xFF200012.
  auto picture = [](int32_t w, int32_t h, uint32_t colour) {
    auto image = std::make_shared<TMTC>(w, h);
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) *image->Pixel(x, y) = colour + static_cast<uint32_t>(x + 16 * y);
    return image;
  };
  SFilterMemory& memory = FilterMemory(FilterKey::Floor);
  memory.floorValues[42] = 3;  // both planes textured,
  memory.floorValues[43] = 3;  // both from files
  // The two pictures differ in size and colour (6×4 and 5×7), so a swap of planes on replay would
  // show.
  memory.floorPictures[0] = picture(6, 4, 0xFF200000u);
  memory.floorPictures[1] = picture(5, 7, 0xFF000020u);
  memory.floorResolutions[0] = memory.floorResolutions[1] = 72;
  FilterDocument f;
  ASSERT_TRUE(f.ok);
  ASSERT_TRUE(RunFilterCommand(FilterKey::Floor, f.Paper(), f.Flow(), 0, true));
  // The live run must already hand the ceiling picture 0 and the floor picture 1.
  ASSERT_EQ(seen.ceiling, PicturePixels(memory.floorPictures[0].get()));
  ASSERT_EQ(seen.floor, PicturePixels(memory.floorPictures[1].get()));
  const Seen recorded = seen;
  // The reset removes the pictures from memory, so the replay has to take both from the recording.
  ResetFilterMemory();
  seen = {};
  HeadlessPlaybackWindow b;
  ASSERT_TRUE(PlaySavedRecording(f.Paper(), PathOf("recording.te4"), b));
  EXPECT_EQ(seen.ceiling, recorded.ceiling);
  EXPECT_EQ(seen.floor, recorded.floor);
}

}  // namespace
}  // namespace tf::test
