// The swatch list over a real swatch set, headless.
#include <gtest/gtest.h>

#include <memory>

#include "toolwindow/SwatchListCore.h"
#include "paint/Swatches.h"

namespace tf {
namespace {

std::unique_ptr<TSwatchMngr> SetOf(std::initializer_list<uint32_t> colours) {
  auto set = std::make_unique<TSwatchMngr>();
  for (uint32_t c : colours) set->InsertColor(-1, c);
  set->SetModified(false);
  return set;
}

struct SwatchListFixture : ::testing::Test {
  SwatchListFixture() {
    list.SetBounds(210, 80);
    list.BindSet(SetOf({0x0A141E, 0x112233, 0x445566}));
  }
  CSwatchListCore list;
};

TEST_F(SwatchListFixture, DeletingMovesTheSelectionAndAnEmptiedListSelectsNothing) {
  list.SetOptions(kLvSelection);
  struct Case {
    int32_t selected, deleted, expected;
  };
  // Below the selection it moves down with its swatch; the selected last one hands over to the
  // new last one.
  const Case cases[] = {{2, 0, 1}, {2, 2, 1}, {0, 1, 0}, {1, 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.selected * 10 + c.deleted);
    list.BindSet(SetOf({1, 2, 3}));
    list.SelectItem(c.selected, false);
    ASSERT_TRUE(list.DeleteItem(c.deleted, true));
    EXPECT_EQ(list.GetSelected(), c.expected);
    EXPECT_TRUE(list.GetModified());
  }
  // The only swatch deleted: nothing stays selected, every colour read answers the fallback.
  list.BindSet(SetOf({0x123456}));
  list.SelectItem(0, false);
  ASSERT_TRUE(list.DeleteItem(0, true));
  EXPECT_EQ(list.GetSelected(), -1);
  EXPECT_EQ(list.CurrentIndex(), -1);
  EXPECT_EQ(list.GetCurrentColour(), 0xFF000000u);
  EXPECT_EQ(list.GetColour(0), 0xFF000000u);
  EXPECT_EQ(list.GetAddColour(), 0u);
  EXPECT_FALSE(list.SetColour(0, 0xFFFFFFFF));
  EXPECT_FALSE(list.SetColour(-1, 0xFFFFFFFF));
  EXPECT_FALSE(list.DeleteItem(0, true));
  // Without selection the current index moves the same way.
  list.SetOptions(0);
  list.BindSet(SetOf({1, 2, 3}));
  list.SetCurrentIndex(2);
  list.DeleteItem(2, true);
  EXPECT_EQ(list.CurrentIndex(), 1);
}

TEST_F(SwatchListFixture, BindingKeepsOneOwner) {
  TSwatchMngr* held = &list.Set();
  // The same set again only refreshes (under ASan a freed set would show here).
  list.BindSet(std::unique_ptr<TSwatchMngr>(held));
  EXPECT_EQ(&list.Set(), held);
  EXPECT_EQ(list.GetCount(), 3);
  // Nil keeps the set; a new one replaces it (the old one freed).
  list.BindSet(nullptr);
  EXPECT_EQ(list.GetCount(), 3);
  int bound = 0;
  list.OnSetBound = [&bound](CListViewCore&) { ++bound; };
  list.BindSet(SetOf({7}));
  EXPECT_EQ(bound, 1);
  EXPECT_EQ(list.GetCount(), 1);
  EXPECT_EQ(list.CurrentIndex(), 0);
  // The layout reaches the set.
  EXPECT_EQ(list.Set().cellWidth, 12);
  EXPECT_GT(list.Set().columns, 1);
  std::unique_ptr<TSwatchMngr> out = list.DetachSet();
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out->Count(), 1);
  EXPECT_EQ(list.GetCount(), 0);
}

TEST_F(SwatchListFixture, TextsPicturesAndColoursAreRgbOnly) {
  // A colour space byte on top (an .aco swatch) never reaches a reader.
  list.BindSet(SetOf({0x020A141E}));
  EXPECT_EQ(list.GetItemText(0), "R 010, G 020, B 030");
  EXPECT_EQ(list.GetColour(0), 0xFF0A141Eu);
  TMemoryGraphic cell(4, 4, 0x80FFFFFFu);
  list.DrawItemImage(cell, {0, 0, 4, 4}, 0, 0);
  EXPECT_EQ(cell.ScanLine(1)[1], 0x800A141Eu);  // destination alpha kept
  EXPECT_EQ(list.GetItemFlags(0), kItemNoRename);
  // Styles 7 to 9 are refused.
  for (int32_t style : {7, 8, 9}) {
    list.SetDisplayStyle(style);
    EXPECT_EQ(list.DisplayStyle(), kStyleIconSmall);
  }
  list.SetDisplayStyle(kStyleText);
  EXPECT_EQ(list.DisplayStyle(), kStyleText);
  EXPECT_FALSE(list.OpenPopup());
}

TEST_F(SwatchListFixture, AddingPutsTheOwnersColourWhereTheSwatchLands) {
  list.OnColourQuery = [](CSwatchListCore&, uint32_t& c) {
    c = 0xFFFF0000u;
    return true;
  };
  // In front of a swatch: the clicked one stays, one further on.
  ASSERT_TRUE(list.PutCurrentAt(1, true));
  EXPECT_EQ(list.GetCount(), 4);
  EXPECT_EQ(list.CurrentIndex(), 1);
  EXPECT_EQ(list.GetColour(1), 0xFFFF0000u);
  EXPECT_EQ(list.GetColour(2), 0xFF112233u);
  // An invalid index appends; the current index is the new last one.
  ASSERT_TRUE(list.PutCurrentAt(-1, true));
  EXPECT_EQ(list.CurrentIndex(), 4);
  ASSERT_TRUE(list.PutCurrentAt(99, true));
  EXPECT_EQ(list.CurrentIndex(), 5);
  // InsertColour past the end appends and selects the landed swatch.
  list.SetOptions(kLvSelection);
  ASSERT_TRUE(list.InsertColour(50, 0xFF00FF00u, true));
  EXPECT_EQ(list.GetSelected(), 6);
  EXPECT_EQ(list.GetCurrentColour(), 0xFF00FF00u);
}

TEST_F(SwatchListFixture, CopiesBetweenListsAndMoves) {
  CSwatchListCore other;
  other.SetBounds(100, 60);
  ASSERT_TRUE(list.InsertCopy(&other, 5, 2, true));  // clamped to the end
  EXPECT_EQ(other.GetCount(), 1);
  EXPECT_EQ(other.GetColour(0), 0xFF445566u);
  EXPECT_FALSE(list.InsertCopy(&other, 0, 7, true));  // no such source
  ASSERT_TRUE(list.CopyItem(0, 2, true));  // Ctrl+Shift: a copy in front
  EXPECT_EQ(list.GetColour(0), 0xFF445566u);
  EXPECT_EQ(list.GetCount(), 4);
  ASSERT_TRUE(list.MoveItem(4, 0, true));  // a drag within the view
  EXPECT_EQ(list.GetCount(), 4);
  EXPECT_EQ(list.GetColour(3), 0xFF445566u);
  EXPECT_EQ(list.GetColour(0), 0xFF0A141Eu);
}

TEST_F(SwatchListFixture, NewAndEditAskTheDialog) {
  // Without the dialog both refuse.
  EXPECT_FALSE(list.NewItem(true));
  EXPECT_FALSE(list.EditItem(0));
  list.PickColour = [](uint32_t& c) {
    c = 0x00ABCDEF;
    return true;
  };
  ASSERT_TRUE(list.NewItem(true));
  EXPECT_EQ(list.GetColour(3), 0xFFABCDEFu);
  int changes = 0;
  list.OnChange = [&changes](CListViewCore&) { ++changes; };
  ASSERT_TRUE(list.EditItem(0));
  EXPECT_EQ(list.GetColour(0), 0xFFABCDEFu);
  EXPECT_EQ(changes, 1);
  list.PickColour = [](uint32_t&) { return false; };
  EXPECT_FALSE(list.EditItem(1));
  EXPECT_EQ(list.GetColour(1), 0xFF112233u);
}

}  // namespace
}  // namespace tf
