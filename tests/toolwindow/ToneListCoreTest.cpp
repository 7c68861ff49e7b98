// The tone list over a real tone set, headless.
#include <gtest/gtest.h>

#include "toolwindow/ToneListCore.h"
#include "paint/ScreenTone.h"
#include "paint/ToneSet.h"

namespace tf {
namespace {

struct ToneListFixture : ::testing::Test {
  ToneListFixture() {
    set.AddBuiltinTones();
    set.SetCurrent(0);
    list.SetOptions(kLvSelection);
    list.SetBounds(200, 60);
    list.BindSet(&set);
  }
  ~ToneListFixture() override { list.UnbindSet(); }
  CToneMngr set;
  CToneListCore list;
};

TEST_F(ToneListFixture, PlacementUpdatesOrRebuildsTheWorkingCopy) {
  ASSERT_GT(list.GetCount(), 1);
  CPat8* entry = list.GetCurrentPattern();
  ASSERT_NE(entry, nullptr);
  set.SetModified(false);
  // The same placement again marks nothing.
  EXPECT_FALSE(list.SetToneParams(entry->OffsetX(), entry->OffsetY(), entry->Scale(), entry->Inverted()));
  EXPECT_FALSE(set.IsModified());
  // Offset or inversion alone: an update; a new scale: a rebuild.
  EXPECT_TRUE(list.SetToneParams(entry->OffsetX() + 3, entry->OffsetY(), entry->Scale(), entry->Inverted()));
  EXPECT_TRUE(list.SetToneParams(entry->OffsetX(), entry->OffsetY(), entry->Scale(), !entry->Inverted()));
  EXPECT_EQ(list.updates, 2);
  EXPECT_EQ(list.rebuilds, 0);
  EXPECT_TRUE(list.SetToneParams(entry->OffsetX(), entry->OffsetY(), 150, entry->Inverted()));
  EXPECT_EQ(list.rebuilds, 1);
  EXPECT_TRUE(set.IsModified());
  ASSERT_NE(list.GetWorkingPattern(), nullptr);
  EXPECT_EQ(list.GetWorkingPattern()->OffsetX(), entry->OffsetX());
}

TEST_F(ToneListFixture, CopiesKeepTheirKindAndTheLastStays) {
  CToneMngr other;
  CToneListCore second;
  second.SetOptions(kLvSelection);
  second.BindSet(&other);
  const bool firstIsTone = dynamic_cast<CPat8Tone*>(list.GetPattern(0)) != nullptr;
  ASSERT_TRUE(list.InsertCopy(&second, 0, 0, false));
  EXPECT_EQ(dynamic_cast<CPat8Tone*>(second.GetPattern(0)) != nullptr, firstIsTone);
  EXPECT_EQ(second.GetItemText(0), list.GetItemText(0));
  // Inserting in front keeps the current entry the same one.
  ASSERT_TRUE(list.InsertCopy(&second, 0, 1, false));
  EXPECT_EQ(second.GetCount(), 2);
  EXPECT_EQ(second.GetSelected(), 0);
  EXPECT_FALSE(second.CanDelete(5));
  ASSERT_TRUE(second.DeleteItem(0, false));
  EXPECT_FALSE(second.DeleteItem(0, false));  // the last tone stays
  second.UnbindSet();
  // A tile drawn multiplies onto the cell.
  TMemoryGraphic cell(16, 16, 0xFFFFFFFFu);
  list.DrawItemImage(cell, {0, 0, 16, 16}, 0, 0);
  bool dark = false;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) dark |= (cell.ScanLine(y)[x] & 0xFF) < 0x80;
  EXPECT_TRUE(dark);
  EXPECT_FALSE(list.NewItem(true));
  EXPECT_FALSE(list.EditItem(0));
  EXPECT_FALSE(list.OpenPopup());
}

}  // namespace
}  // namespace tf
