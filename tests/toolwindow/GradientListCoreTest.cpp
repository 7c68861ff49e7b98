// The gradient list over a real gradient set, headless, and the set's Insert against a model.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "toolwindow/GradientListCore.h"
#include "paint/Gradient.h"
#include "paint/GradientSet.h"
#include "platform/Debug.h"

namespace tf {
namespace {

// Builds a two-stop gradient that carries the given name. The tests identify entries only through
// Stops()->Name(), so both colours are the same on every call.
std::unique_ptr<CGradObj> Named(const std::string& name) {
  auto g = CGradObj::CreateTwoColor(0xFF0000FFu, 0xFFFF0000u, name);
  return g;
}

// Runs 400 seeded steps of insert, set-current and delete on the set, and mirrors each one on a
// plain vector of names. After every step the set must match the vector in count and order, and
// its current entry must still be the same gradient.
TEST(GradientSetInsert, KeepsTheCurrentEntryAgainstAModel) {
  std::mt19937 random(47);
  CGradMngr set;
  std::vector<std::string> model;
  std::string currentName;
  int32_t serial = 0;
  for (int step = 0; step < 400; ++step) {
    // Ops 0 and 1 insert, 2 sets the current entry, and 3 deletes. An empty model always inserts,
    // because random() % count would otherwise divide by zero.
    const int op = static_cast<int>(random() % 4);
    const int32_t count = static_cast<int32_t>(model.size());
    if (op <= 1 || count == 0) {
      // Tries one index below and one above the valid range. With count 2, random() % 5 gives
      // 0..4, so at is -1..3.
      const int32_t at = static_cast<int32_t>(random() % (count + 3)) - 1;  // -1 .. count + 1
      const std::string name = "g" + std::to_string(serial++);
      const int32_t landed = set.Insert(at, Named(name));
      // An index outside 0..count appends at the end. With count 2, at 3 and at -1 both land at 2,
      // while at 1 lands at 1.
      const int32_t expect = at >= 0 && at <= count ? at : count;
      ASSERT_EQ(landed, expect);
      model.insert(model.begin() + expect, name);
    } else if (op == 2) {
      const int32_t at = static_cast<int32_t>(random() % count);
      // The model records the name, not the index, so later inserts and deletes check that the set
      // keeps following the same gradient.
      set.SetCurrent(at);
      currentName = model[static_cast<size_t>(at)];
    } else {
      const int32_t at = static_cast<int32_t>(random() % count);
      ASSERT_TRUE(set.Delete(at));
      model.erase(model.begin() + at);
      // After a delete the test takes whatever entry the set made current, then checks that later
      // inserts keep it.
      currentName = set.Current() != nullptr ? set.Current()->Stops()->Name() : std::string();
    }
    ASSERT_EQ(set.Count(), static_cast<int32_t>(model.size()));
    for (int32_t i = 0; i < set.Count(); ++i) ASSERT_EQ(set.GetItem(i)->Stops()->Name(), model[static_cast<size_t>(i)]);
    // The current entry is the same gradient after every insert.
    if (set.Current() != nullptr) {
      // An insert before the current entry shifts its index but must not change which gradient is
      // current.
      ASSERT_EQ(set.Current()->Stops()->Name(), currentName);
      // CurrentIndex and Current must agree, so the index is kept in step with the shift.
      ASSERT_EQ(set.GetItem(set.CurrentIndex()), set.Current());
    }
  }
}

struct GradientListFixture : ::testing::Test {
  // Three gradients a, b and c, with a current, bound to a selection-enabled list of fixed size.
  GradientListFixture() {
    for (const char* n : {"a", "b", "c"}) set.Add(Named(n));
    set.SetCurrent(0);
    list.SetOptions(kLvSelection);
    list.SetBounds(200, 60);
    list.BindSet(&set);
  }
  // The destructor body runs before any member is destroyed, so the list lets go of the set while
  // the set still exists.
  ~GradientListFixture() override { list.UnbindSet(); }
  CGradMngr set;
  CGradientListCore list;
};

TEST_F(GradientListFixture, ForeAndBackReachOnlyFollowingStops) {
  CGradMngr own;
  // The first stop is tagged with kSourceForeground in its top byte, and the second stop has no
  // tag.
  own.AddTwoColor(uint32_t{kSourceForeground} << 24, 0xFF00FF00u);  // a fixed second stop
  list.BindSet(&own);
  // SetForeBack rewrites only the stops tagged with a source. The tagged stop keeps its tag byte
  // and takes its colour from the fore value, while the untagged stop is left alone.
  ASSERT_TRUE(list.SetForeBack(0xFFFF0000u, 0xFF0000FFu));
  const CColorSlotGroup* stops = own.GetItem(0)->Stops();
  EXPECT_EQ(stops->GetSlot(stops->FirstStop())->color, 0x000000FFu);  // red low, source kept
  EXPECT_EQ(stops->GetSlot(stops->LastStop())->color, 0xFF00FF00u);    // fixed: untouched
  CGradMngr empty;
  list.BindSet(&empty);
  // A set with no gradients has nothing to write into, so the call reports false.
  EXPECT_FALSE(list.SetForeBack(0xFFFF0000u, 0xFF0000FFu));
  // Rebinds to the fixture's set before the local sets are destroyed, so the fixture's destructor
  // never unbinds a dead set.
  list.BindSet(&set);
}

TEST_F(GradientListFixture, OwnOptionsStayAndSharedOnesFollowTheView) {
  SGradOption radial;
  InitGradOption(radial);
  radial.shape = kGradRadial;
  radial.ownOptions = 1;
  // Gradient 1 gets options with ownOptions set, so later shared changes must pass it by.
  list.SelectItem(1, false);
  list.SetItemOptions(radial);
  EXPECT_EQ(set.GetItem(1)->Options().shape, kGradRadial);
  EXPECT_EQ(set.GetItem(1)->Options().ownOptions, 1);
  // Shared options: the view and every gradient without its own.
  SGradOption circular;
  InitGradOption(circular);
  circular.shape = kGradCircular;
  list.SelectItem(0, false);
  // Gradient 0 has no own options, so its change goes to the shared options. These reach the view
  // and gradient 2 but not gradient 1.
  list.SetItemOptions(circular);
  SGradOption view;
  list.GetViewOptions(view);
  EXPECT_EQ(view.shape, kGradCircular);
  EXPECT_EQ(set.GetItem(2)->Options().shape, kGradCircular);
  EXPECT_EQ(set.GetItem(1)->Options().shape, kGradRadial);
  // Shape 3 and switches of 2 become 0.
  SGradOption bad;
  InitGradOption(bad);
  bad.shape = 3;
  bad.mirror = 2;
  bad.endless = 2;
  // ApplyOptions clamps values out of range: a shape past the known ones falls back to linear, and
  // switch values other than 0 or 1 become 0.
  list.ApplyOptions(bad);
  list.GetViewOptions(view);
  EXPECT_EQ(view.shape, kGradLinear);
  EXPECT_EQ(view.mirror, 0);
  EXPECT_EQ(view.endless, 0);
}

TEST_F(GradientListFixture, DeletesCopiesAndTheLastGradient) {
  list.SelectItem(2, false);
  // Deleting the selected last row moves the selection down to the new last row, index 1.
  ASSERT_TRUE(list.DeleteItem(2, true));
  EXPECT_EQ(list.GetSelected(), 1);
  // After a and c are gone only b is left, and the last gradient can never be deleted.
  ASSERT_TRUE(list.DeleteItem(0, true));
  EXPECT_EQ(list.GetSelected(), 0);
  EXPECT_FALSE(list.CanDelete(0));
  EXPECT_FALSE(list.DeleteItem(0, true));
  EXPECT_EQ(list.GetCount(), 1);
  // A copy to another list goes in front of the index and is selected there.
  CGradMngr other;
  other.Add(Named("x"));
  CGradientListCore second;
  second.SetOptions(kLvSelection);
  second.BindSet(&other);
  // Copies item 0 of this list, b, into the second list in front of its index 0.
  ASSERT_TRUE(list.InsertCopy(&second, 0, 0, false));
  EXPECT_EQ(other.Count(), 2);
  EXPECT_EQ(other.GetItem(0)->Stops()->Name(), "b");
  EXPECT_EQ(second.GetSelected(), 0);
  second.UnbindSet();
  // Without a set: no items, every item flag set.
  CGradientListCore none;
  EXPECT_EQ(none.GetCount(), 0);
  EXPECT_EQ(none.GetItemFlags(0), 15u);
}

// The entries later issues fill: until then they refuse and say so.
TEST_F(GradientListFixture, EditorAndPopupEntriesFailLoudly) {
  std::vector<std::string> lines;
  // Captures every debug line, and keeps the previous sink so it can be put back.
  DebugSink before = SetDebugSink([&lines](std::string_view l) { lines.emplace_back(l); });
  // With no services installed, each of the three entries has nothing to open and must fail.
  ASSERT_EQ(GetGradientListServices(), nullptr);
  EXPECT_FALSE(list.NewItem(true));
  EXPECT_FALSE(list.EditItem(0));
  EXPECT_FALSE(list.OpenPopup());
  // The sink is restored before any ASSERT, so a failing assert cannot leave the lambda installed
  // while it still points at the local lines.
  SetDebugSink(before);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_NE(lines[0].find("No gradient editor is installed"), std::string::npos);
  EXPECT_NE(lines[2].find("No gradient popup can open: no popup builder is installed"), std::string::npos);
  // The failed entries did not add to or remove from the set.
  EXPECT_EQ(set.Count(), 3);
}

}  // namespace
}  // namespace tf
