/*
 * Exercises CPenMethodListCore, the list that shows a CPenMethodMngr's brushes for one kind, or
 * all of them, and passes the chosen brush to a TStroke and a CPenSettingBlock. Each test fills a
 * set, binds it with BindSet and picks a kind with SetPaintKind. It then drives selection,
 * deletion, field edits, storing, copying or painting and checks both list positions and set
 * items. For older pens the list shows five fixed slots from the block instead of brushes. The
 * fixture routes debug output into a vector so tests can read the messages the list emits.
 */
#include "toolwindow/PenMethodListCore.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "paint/PaintParam.h"
#include "paint/PenMethod.h"
#include "paint/PenSetting.h"
#include "paint/Stroke.h"
#include "raster/FlatImage.h"
#include "platform/Debug.h"
#include "support/TestRng.h"

namespace tf {
namespace {

// Kind of the set item at i, which is 255 for a brush of no valid kind.
uint8_t KindIndexAt(const CPenMethodMngr& set, int32_t i) { return PenMethodKindIndex(set.GetItem(i)); }

// The nine default brushes, then copies of random kinds, each named by its kind and number.
void FillSet(CPenMethodMngr& set, int32_t extra, uint64_t seed) {
  // AddMissingKinds yields nine brushes here, one per kind, as the later counts of nine show.
  ASSERT_TRUE(set.AddMissingKinds());
  test::XorShiftRng rng(seed);
  for (int32_t i = 0; i < extra; ++i) {
    // Copies come from whatever items sit at indices 0 to 8 after earlier inserts.
    const int32_t from = int32_t(rng.Next() % 9);
    auto copy = CPenMethodObj::CreateCopy(*set.GetItem(from));
    copy->SetName(std::string("k").append(std::to_string(from)).append("-").append(std::to_string(i)));
    // The position ranges over 0 to Count inclusive, so a copy may also land after the last item;
    // the fixed seed keeps the layout the same on every run.
    set.Insert(int32_t(rng.Next() % uint32_t(set.Count() + 1)), std::move(copy));
  }
  // Filling counts as unmodified, so only the operation under test can set the modified flag.
  set.SetModified(false);
}

struct PenMethodListCoreTest : ::testing::Test {
  CPenMethodMngr set;
  TStroke stroke{2};
  CPenSettingBlock block;
  CPenMethodListCore list;
  std::vector<std::string> debug;
  DebugSink formerSink;

  void SetUp() override {
    // Every debug line goes into debug for the test to read; TearDown puts the earlier sink back.
    formerSink = SetDebugSink([this](std::string_view line) { debug.emplace_back(line); });
    block.SetDefaults();
    list.SetOptions(kLvSelection | kLvDragSource);
    list.SetBounds(200, 300);
  }
  void TearDown() override { SetDebugSink(formerSink); }
};

TEST_F(PenMethodListCoreTest, PositionsAgreeWithABruteForceCount) {
  FillSet(set, 40, 5);
  list.BindSet(&set, &stroke, &block);
  // For each of the nine kind filters, list position p must name the p-th set index of that kind,
  // in set order, both ways.
  for (uint8_t kind = 0; kind < 9; ++kind) {
    list.SetKindFilter(kind);
    std::vector<int32_t> ofKind;
    for (int32_t i = 0; i < set.Count(); ++i) {
      if (KindIndexAt(set, i) == kind) ofKind.push_back(i);
    }
    ASSERT_EQ(list.KindItemCount(), int32_t(ofKind.size()));
    EXPECT_EQ(list.GetCount(), int32_t(ofKind.size()));
    for (int32_t p = 0; p < int32_t(ofKind.size()); ++p) {
      EXPECT_EQ(list.SetIndexOf(p), ofKind[p]);
      EXPECT_EQ(list.ListPosOf(ofKind[p]), p);
      EXPECT_EQ(list.GetMethod(p), set.GetItem(ofKind[p]));
    }
    // Positions out of range give -1, except one past the last list position, which maps to the
    // set's last index.
    EXPECT_EQ(list.SetIndexOf(-1), -1);
    EXPECT_EQ(list.SetIndexOf(set.Count()), -1);
    EXPECT_EQ(list.SetIndexOf(int32_t(ofKind.size())), set.Count() - 1);
    EXPECT_EQ(list.ListPosOf(set.Count()), -1);
  }
  // Under show-all, list positions equal set indices.
  list.SetShowAll(true);
  EXPECT_EQ(list.GetCount(), set.Count());
  EXPECT_EQ(list.GetMethod(7), set.GetItem(7));
}

TEST_F(PenMethodListCoreTest, KindsLeftAndRetakenReturnToTheirBrush) {
  FillSet(set, 30, 9);
  list.BindSet(&set, &stroke, &block);
  int kindChanges = 0;
  list.OnKindChange = [&](CListViewCore&) { ++kindChanges; };
  list.SetPaintKind(9);
  ASSERT_GE(list.GetCount(), 2);
  // Paint kind 9 shows one kind's brushes; choosing the last makes it current and its name reaches
  // the paint parameters.
  list.SelectItem(list.GetCount() - 1, true);
  const CPenMethodObj* pencil = set.GetCurrent();
  EXPECT_EQ(list.GetPaintParam().name, pencil->Name());
  // Paint kind 11 maps to kind filter 2, and choosing there makes a kind-2 brush current.
  list.SetPaintKind(11);
  EXPECT_EQ(list.KindFilter(), 2);
  list.SelectItem(0, true);
  EXPECT_EQ(KindIndexAt(set, set.GetCurrentIndex()), 2);
  // Returning to paint kind 9 brings back its remembered position and brush; the three switches
  // raise two kind-change notifications.
  list.SetPaintKind(9);
  EXPECT_EQ(set.GetCurrent(), pencil);
  EXPECT_EQ(list.GetSelected(), list.GetCount() - 1);
  EXPECT_EQ(list.GetPaintParam().name, pencil->Name());
  EXPECT_EQ(kindChanges, 2);
  EXPECT_EQ(list.ItemPaintKind(), 9);
}

TEST_F(PenMethodListCoreTest, TheLastBrushOfAKindStays) {
  FillSet(set, 0, 1);
  auto copy = CPenMethodObj::CreateCopy(*set.GetItem(3));
  set.Add(std::move(copy));
  // Nine defaults plus two copies of item 3 give eleven brushes; paint kind 9 still shows one,
  // paint kind 12 three.
  set.Add(CPenMethodObj::CreateCopy(*set.GetItem(3)));
  list.SetOptions(kLvSelection | kLvDeleteClick);
  list.BindSet(&set, &stroke, &block);
  list.SetPaintKind(9);
  ASSERT_EQ(list.GetCount(), 1);
  // A kind's only brush can't be deleted by call, and a Ctrl-click on it with kLvDeleteClick set
  // deletes nothing either, leaving 11.
  EXPECT_FALSE(list.CanDelete(0));
  EXPECT_FALSE(list.DeleteItem(0, true));
  list.MouseDown(list.ContentRect().left + 5, list.ContentRect().top + 5, kKeyCtrl);
  EXPECT_EQ(set.Count(), 11);
  list.SetPaintKind(12);
  ASSERT_EQ(list.GetCount(), 3);
  list.SelectItem(2, true);
  // Deleting an item above the selection moves the selection up by one, from 2 to 1.
  EXPECT_TRUE(list.DeleteItem(0, true));
  EXPECT_EQ(list.GetSelected(), 1);
  EXPECT_TRUE(list.DeleteItem(1, true));
  EXPECT_EQ(list.GetCount(), 1);
  // With one brush of the kind left, deletion is refused; the two deletions bring the set back to
  // 9 and mark set and list modified.
  EXPECT_FALSE(list.DeleteItem(0, true));
  EXPECT_EQ(set.Count(), 9);
  EXPECT_TRUE(set.IsModified());
  EXPECT_TRUE(list.GetModified());
}

TEST_F(PenMethodListCoreTest, ShowAllFollowsTheKindOfTheChosenBrush) {
  FillSet(set, 12, 3);
  list.BindSet(&set, &stroke, &block);
  list.SetPaintKind(9);
  std::vector<uint8_t> seen;
  // The callback records the kind filter at each notification.
  list.OnKindChange = [&](CListViewCore& v) { seen.push_back(static_cast<CPenMethodListCore&>(v).KindFilter()); };
  list.SetShowAll(true);
  int32_t burn = -1;
  for (int32_t i = set.Count() - 1; i >= 0; --i) {
    // Walking down from the end leaves burn at the lowest index of kind 7.
    if (KindIndexAt(set, i) == 7) burn = i;
  }
  // Choosing a brush of another kind under show-all moves the filter to 7 with one notification
  // and remembers that brush's list position for kind 7.
  list.SelectItem(burn, true);
  EXPECT_EQ(list.KindFilter(), 7);
  EXPECT_EQ(seen, std::vector<uint8_t>{7});
  EXPECT_EQ(set.GetCurrentIndex(), burn);
  EXPECT_EQ(list.GetSelected(), burn);
  EXPECT_EQ(list.RememberedBrush(7), list.ListPosOf(burn));
}

// A brush of no valid kind (a preset file's unknown render type) has kind index 255; with
// show-all it was used as an index into the nine remembered positions.
TEST_F(PenMethodListCoreTest, BrushOfNoKindIsListedAndChosenWithoutTouchingTheKinds) {
  FillSet(set, 5, 4);
  auto odd = CPenMethodObj::CreateCopy(*set.GetItem(0));
  SPenParam pen = odd->Params().pen;
  pen.type = 99;
  odd->SetParams(&pen, nullptr, nullptr);
  odd->SetName("odd");
  ASSERT_EQ(PenMethodKindIndex(odd.get()), 255);
  const int32_t oddIndex = set.Add(std::move(odd));
  list.BindSet(&set, &stroke, &block);
  list.SetPaintKind(11);
  list.SelectItem(0, true);
  // Snapshot of the nine remembered positions after choosing under kind filter 2.
  int32_t remembered[9];
  for (int k = 0; k < 9; ++k) remembered[k] = list.RememberedBrush(k);
  list.SetShowAll(true);
  EXPECT_EQ(list.GetCount(), set.Count());
  // Choosing the no-kind brush makes it current and selected, yet leaves the filter at 2 and every
  // remembered position as it was.
  list.SelectItem(oddIndex, true);
  EXPECT_EQ(set.GetCurrentIndex(), oddIndex);
  EXPECT_EQ(list.GetSelected(), oddIndex);
  EXPECT_EQ(list.KindFilter(), 2);
  for (int k = 0; k < 9; ++k) EXPECT_EQ(list.RememberedBrush(k), remembered[k]);
  EXPECT_EQ(list.GetItemText(oddIndex), "odd");
  list.SetDisplayStyle(kStyleListLarge);
  list.Repaint();  // drawn with the others
  list.SetShowAll(false);
  // Leaving show-all falls back to the remembered kind-2 position when it is within the kind's
  // count, else to the first item.
  EXPECT_EQ(list.GetSelected(), remembered[2] < list.KindItemCount() ? remembered[2] : 0);
}

TEST_F(PenMethodListCoreTest, OlderPensShowFiveFixedSlotsThatReachTheStroke) {
  FillSet(set, 0, 1);
  list.SetOptions(kLvSelection | kLvDragSource | kLvDeleteClick);
  list.BindSet(&set, &stroke, &block);
  list.SetPaintKind(2);  // watercolour, pen 2
  // Paint kind 2 takes its engine from PaintKindEngine and its group is 2; the list shows five
  // fixed, unnamed slots from the block instead of brushes.
  EXPECT_EQ(list.PenEngine(), PaintKindEngine(2));
  EXPECT_EQ(list.PenGroup(), 2);
  EXPECT_EQ(list.GetCount(), 5);
  EXPECT_EQ(list.ItemPaintKind(), 2);
  for (int32_t i = 0; i < 5; ++i) {
    EXPECT_EQ(list.GetItemFlags(i), kItemFixed | kItemNoRename);
    EXPECT_FALSE(list.CanDelete(i));
    EXPECT_EQ(list.GetItemText(i), "");
  }
  // Fixed slots can be neither deleted nor reordered.
  EXPECT_FALSE(list.DeleteItem(1, true));
  EXPECT_FALSE(list.MoveItem(3, 0, true));
  block.Slot(2, 3)->width = 21;
  // Choosing slot 3 loads the block's slot (2,3) into the stroke and remembers slot 3 for group 2.
  list.SelectItem(3, true);
  EXPECT_EQ(list.RememberedSlot(2), 3);
  EXPECT_EQ(stroke.GetWidth(), 21.0f);
  // Every field setter reaches the stroke at once.
  list.SetRealField(12, 33.0f);
  EXPECT_EQ(stroke.GetWidth(), 33.0f);
  // As read back from the stroke, field 12 is width, 5 is env and 7 is gamma.
  list.SetRealField(5, 17.0f);
  EXPECT_EQ(stroke.GetEnv(), 17.0f);
  list.SetRealField(7, 2.5f);
  EXPECT_EQ(stroke.GetGamma(), 2.5f);
  list.SetRealField(99, 1.0f);  // changes nothing, still applies
  EXPECT_EQ(stroke.GetWidth(), 33.0f);
  // Stored into the selected slot only.
  list.StoreSettings();
  EXPECT_EQ(block.Slot(2, 3)->width, 33.0f);
  EXPECT_EQ(block.Slot(2, 3)->env, 17.0f);
  EXPECT_NE(block.Slot(2, 2)->width, 33.0f);
  // Slots live in the block, so storing them leaves the set unmodified.
  EXPECT_FALSE(set.IsModified());
  // Kinds 4 and 5 share group 4 and its remembered slot.
  list.SetPaintKind(4);
  // Slot 4 chosen under kind 4 is what kind 5 shows, since both use group 4, which also reports
  // paint kind 4.
  list.SelectItem(4, true);
  list.SetPaintKind(5);
  EXPECT_EQ(list.PenGroup(), 4);
  EXPECT_EQ(list.GetSelected(), 4);
  EXPECT_EQ(list.ItemPaintKind(), 4);
  // Back to watercolour: slot 3 again.
  list.SetPaintKind(2);
  // Group 2 still remembers slot 3, whose stored width of 33 is loaded again.
  EXPECT_EQ(list.GetSelected(), 3);
  EXPECT_EQ(list.GetPaintParam().width, 33.0f);
  // Without a block a slot reads as all zero.
  list.UnbindSet();
  SPenSetting record;
  record.width = 5;
  list.GetPenSetting(0, record);
  // The record's width of 5 is overwritten with 0, and StoreSettings, having nothing to store
  // into, returns null.
  EXPECT_EQ(record.width, 0.0f);
  EXPECT_EQ(list.StoreSettings(), nullptr);
}

TEST_F(PenMethodListCoreTest, StoreSettingsWritesTheSelectedBrush) {
  FillSet(set, 6, 2);
  list.BindSet(&set, &stroke, &block);
  list.SetPaintKind(9);
  list.SelectItem(0, true);
  int changes = 0, modified = 0;
  list.OnChange = [&](CListViewCore&) { ++changes; };
  list.OnModified = [&](CListViewCore&) { ++modified; };
  list.SetRealField(12, 44.0f);
  list.SetSwitchField(10, 1);
  // Each field setter fires OnChange but leaves the set alone until StoreSettings writes the
  // selected brush, marks the set modified and fires OnModified once.
  EXPECT_EQ(changes, 2);
  EXPECT_FALSE(set.IsModified());
  ASSERT_EQ(list.StoreSettings(), &list.GetPaintParam());
  EXPECT_TRUE(set.IsModified());
  EXPECT_EQ(modified, 1);
  TPaintParam check(9);
  // Reading the brush back shows field 12 stored as width and switch field 10 as useGradation.
  ASSERT_TRUE(check.LoadFromPenMethod(list.GetMethod(0)));
  EXPECT_EQ(check.width, 44.0f);
  EXPECT_EQ(check.useGradation, 1);
  // SetItemName renames the working paint parameters; SetItemText renames the set's brush
  // directly.
  list.SetItemName(false, "renamed");
  EXPECT_EQ(list.GetPaintParam().name, "renamed");
  list.SetItemText(0, "direct");
  EXPECT_EQ(list.GetMethod(0)->Name(), "direct");
}

TEST_F(PenMethodListCoreTest, PopupAndEditorsRefuseUntilTheyAreBuilt) {
  FillSet(set, 3, 6);
  list.BindSet(&set, &stroke, &block);
  list.SetPaintKind(9);
  list.SetDisplayStyle(kStyleStrip);
  const int32_t count = set.Count();
  // With no services installed, the popup, new-brush and editor calls return false and leave the
  // set unchanged and unmodified.
  EXPECT_FALSE(list.OpenPopup());
  EXPECT_FALSE(list.NewItem(true));
  EXPECT_FALSE(list.EditItem(0));
  EXPECT_EQ(set.Count(), count);
  EXPECT_FALSE(set.IsModified());
  // One debug line per refused call; the second, from NewItem, names the missing brush editor.
  ASSERT_EQ(debug.size(), 3u);
  EXPECT_NE(debug[0].find("No brush popup can open: no popup builder is installed"), std::string::npos);
  EXPECT_NE(debug[1].find("no brush editor is installed"), std::string::npos);
  // With the services installed the list uses them.
  struct Services : ToolItemServices {
    int edits = 0, news = 0;
    bool EditNewPenMethod(CPenMethodListCore&, int32_t) override { return ++news, true; }
    bool ShowBrushEditor(CPenMethodListCore&) override { return ++edits, true; }
  } services;
  // SetToolItemServices returns the services it replaces, which are put back at the end.
  ToolItemServices* former = SetToolItemServices(&services);
  // NewItem adds one brush and calls EditNewPenMethod once; EditItem calls ShowBrushEditor once.
  EXPECT_TRUE(list.NewItem(true));
  EXPECT_EQ(set.Count(), count + 1);
  EXPECT_TRUE(list.EditItem(0));
  EXPECT_EQ(services.news, 1);
  EXPECT_EQ(services.edits, 1);
  SetToolItemServices(former);
}

TEST_F(PenMethodListCoreTest, CopiesGoToAnotherListsSet) {
  FillSet(set, 4, 8);
  CPenMethodMngr otherSet;
  // Nine defaults for the target list, which accepts drops.
  FillSet(otherSet, 0, 1);
  CPenMethodListCore other;
  other.SetOptions(kLvSelection | kLvDropTarget);
  other.SetBounds(200, 300);
  list.BindSet(&set, &stroke, &block);
  other.BindSet(&otherSet, &stroke, &block);
  list.SetPaintKind(10);
  other.SetPaintKind(10);
  list.SetShowAll(true);
  other.SetShowAll(true);
  list.SelectItem(3, true);
  // A target position past the end appends: the copy lands at 9 as a distinct object with the same
  // name, is selected there and marks the target set modified.
  EXPECT_TRUE(list.CopyCurrentTo(&other, 100, true));
  ASSERT_EQ(otherSet.Count(), 10);
  EXPECT_EQ(otherSet.GetItem(9)->Name(), set.GetItem(3)->Name());
  EXPECT_NE(otherSet.GetItem(9), set.GetItem(3));
  EXPECT_EQ(other.GetSelected(), 9);
  EXPECT_TRUE(otherSet.IsModified());
  // A position within range inserts there, while the source keeps its 13 brushes, nine defaults
  // plus four copies.
  EXPECT_TRUE(list.CopyCurrentTo(&other, 2, true));
  EXPECT_EQ(otherSet.GetItem(2)->Name(), set.GetItem(3)->Name());
  EXPECT_EQ(set.Count(), 13);
  // InsertCopy with 99 as its third argument is refused.
  EXPECT_FALSE(list.InsertCopy(&other, 0, 99, true));
}

// Repaints reuse scaled pictures; a brush whose icon changes shows the new one.
TEST_F(PenMethodListCoreTest, ThumbnailsFollowTheIcon) {
  FillSet(set, 2, 3);
  list.SetDisplayStyle(kStyleIconLarge);
  list.BindSet(&set, &stroke, &block);
  list.SetPaintKind(9);
  // Pixel (24,24) of the first item's picture before any icon is set.
  const uint32_t before = list.ViewImage().GetPixel(24, 24);
  // Two colours in turn, so a picture reused from the first repaint would fail the second check.
  for (uint32_t colour : {0xFFFF0000u, 0xFF00FF00u}) {
    TMTC icon(64, 64);
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x) *icon.Pixel(x, y) = colour;
    list.GetMethod(0)->SetIcon(&icon);
    list.Repaint();
    // Only the colour channels are compared; the alpha byte is masked off.
    EXPECT_EQ(list.ViewImage().GetPixel(24, 24) & 0xFFFFFFu, colour & 0xFFFFFFu);
  }
  // Clearing the icon brings back the original picture.
  list.GetMethod(0)->SetIcon(static_cast<const TMTC*>(nullptr));
  list.Repaint();
  EXPECT_EQ(list.ViewImage().GetPixel(24, 24), before);
}

}  // namespace
}  // namespace tf
