// The tone list over a real tone set, headless.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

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

SToneAttr ToneAttr(uint8_t shape, float ruling, float density, float angle, const char* name) {
  SToneAttr a;
  InitToneAttr(a);
  a.shape = shape;
  a.resolution = 320;
  a.ruling = ruling;
  a.density = density;
  a.angle = angle;
  a.name = name;
  return a;
}

// The working copy's tone values over a 48 x 40 area of the canvas.
std::vector<uint8_t> ToneValues(const CToneMngr& set) {
  std::vector<uint8_t> values;
  for (int32_t y = 0; y < 40; ++y) {
    std::vector<uint8_t> row(48, 255);
    set.ToneRow(-7, y + 3, 48, row.data());
    values.insert(values.end(), row.begin(), row.end());
  }
  return values;
}

// A screen tone copied from another list (another tone set: a file's, in the preset dialog)
// stays a screen tone: its attributes, placement and tile, and, once chosen, it paints as it did
// there. The copy samples with the screen of the set it went into, so that the list it came from
// may go (and its screen be set up for another tone meanwhile).
TEST_F(ToneListFixture, RegressionAScreenToneCopiedIntoAnotherListStaysAScreenTone) {
  auto other = std::make_unique<CToneMngr>();
  CToneListCore from;
  from.SetOptions(kLvSelection);
  from.BindSet(other.get());
  const int32_t tone = other->AddTone(ToneAttr(2, 40, 35, 0, "dots"), true, nullptr);
  const int32_t another = other->AddTone(ToneAttr(5, 64, 60, 0, "lines"), true, nullptr);
  ASSERT_GE(tone, 0);
  ASSERT_GE(another, 0);
  auto* source = dynamic_cast<CPat8Tone*>(from.GetPattern(tone));
  ASSERT_NE(source, nullptr);
  source->SetOffsets(5, 9);
  source->SetInverted(true);
  other->SetCurrent(tone);
  const std::vector<uint8_t> painted = ToneValues(*other);
  const int32_t count = list.GetCount();
  ASSERT_TRUE(from.InsertCopy(&list, count, tone, false));
  ASSERT_EQ(list.GetCount(), count + 1);
  const auto* copy = dynamic_cast<const CPat8Tone*>(list.GetPattern(count));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->Kind(), kPatternTone);
  EXPECT_TRUE(SameToneBytes(copy->Attr(), source->Attr()));
  EXPECT_EQ(copy->Attr().name, "dots");
  EXPECT_EQ(list.GetItemText(count), "dots");
  EXPECT_EQ(copy->OffsetX(), 5);
  EXPECT_EQ(copy->OffsetY(), 9);
  EXPECT_TRUE(copy->Inverted());
  EXPECT_EQ(copy->Scale(), source->Scale());
  ASSERT_TRUE(copy->Tile().IsValid());
  ASSERT_EQ(copy->Tile().Width(), source->Tile().Width());
  ASSERT_EQ(copy->Tile().Height(), source->Tile().Height());
  for (int32_t y = 0; y < copy->Tile().Height(); ++y)
    for (int32_t x = 0; x < copy->Tile().Width(); ++x)
      ASSERT_EQ(copy->Tile().GetPixel(x, y), source->Tile().GetPixel(x, y)) << x << "," << y;
  // Chosen here, it paints as it painted there, through its own samples too: while the list it
  // came from sets its screen up for another tone, and once that list has gone.
  list.SetSelected(count);
  ASSERT_EQ(set.CurrentIndex(), count);
  ASSERT_NE(dynamic_cast<const CPat8Tone*>(set.WorkingCopy()), nullptr);
  EXPECT_EQ(ToneValues(set), painted);
  other->SetCurrent(another);
  std::vector<uint8_t> samples(48);
  copy->PixelRow(-7, 3, 48, samples.data());
  EXPECT_EQ(samples, std::vector<uint8_t>(painted.begin(), painted.begin() + 48));
  from.UnbindSet();
  other.reset();
  copy->PixelRow(-7, 3, 48, samples.data());
  EXPECT_EQ(samples, std::vector<uint8_t>(painted.begin(), painted.begin() + 48));
  EXPECT_EQ(ToneValues(set), painted);
}

}  // namespace
}  // namespace tf
