// The nib list over a real nib set, headless: positions with and without the own nib, deletes,
// copies, previews, and the entries the nib editor fills later.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "toolwindow/NibListCore.h"
#include "paint/NibPreset.h"
#include "platform/Debug.h"
#include "platform/ResourceText.h"
#include "platform/Text.h"
#include "controls/Appearance.h"

namespace tf {
namespace {

std::unique_ptr<CPenShapeObj> NibOfRadius(float radius) {
  auto nib = std::make_unique<CPenShapeObj>();
  SNibShape shape;
  shape.Init(radius);
  nib->SetParametric(nullptr, &shape, nullptr);
  return nib;
}

struct NibListFixture : ::testing::Test {
  NibListFixture() {
    set.AddBuiltinShapes();
    set.SetCurrent(2);
    set.SetModified(false);
    list.SetOptions(kLvSelection);
    list.SetBounds(200, 120);
    list.BindSet(&set);
  }
  ~NibListFixture() override { list.UnbindSet(); }
  CPenShapeMngr set;
  CPenNibListCore list;
};

TEST_F(NibListFixture, PositionsFollowTheOwnNibItem) {
  const int32_t n = set.Count();
  ASSERT_GT(n, 2);
  EXPECT_EQ(list.GetCount(), n + 1);
  EXPECT_FALSE(list.OwnNibInUse());
  EXPECT_EQ(list.GetSelected(), 3);  // set index 2 behind the own nib
  EXPECT_EQ(list.GetItemFlags(0), 15u);
  EXPECT_EQ(list.GetItemFlags(1), 4u);
  EXPECT_FALSE(list.CanDelete(0));
  EXPECT_FALSE(list.CanEditItem(0));
  EXPECT_FALSE(list.CanCopyFrom(0, &list, 2));  // nothing lands in front of the own nib
  EXPECT_EQ(list.GetShape(0), &list.OwnNib());
  EXPECT_EQ(list.GetShape(1), set.GetItem(0));
  EXPECT_EQ(list.GetShape(n + 1), nullptr);
  // Selecting the own nib puts it in use; the set's current index stays.
  list.SelectItem(0, true);
  EXPECT_TRUE(list.OwnNibInUse());
  EXPECT_EQ(list.GetCurrentShape(), &list.OwnNib());
  EXPECT_EQ(set.GetCurrentIndex(), 2);
  list.SelectItem(4, true);
  EXPECT_EQ(set.GetCurrentIndex(), 3);
  EXPECT_EQ(list.GetCurrentShape(), set.GetItem(3));
  // Hiding the own-nib item keeps the same nib selected.
  list.SetOwnNibItem(false);
  EXPECT_EQ(list.GetCount(), n);
  EXPECT_EQ(list.GetSelected(), 3);
  EXPECT_EQ(list.GetShape(3), set.GetItem(3));
  list.SetOwnNibItem(true);
  EXPECT_EQ(list.GetSelected(), 4);
  EXPECT_EQ(list.GetCurrentShape(), set.GetItem(3));
}

TEST_F(NibListFixture, DeletingStopsAtOneNibAndReselects) {
  list.SelectItem(2, true);  // set index 1
  ASSERT_TRUE(list.DeleteItem(1, true));  // a nib before the selected one
  EXPECT_TRUE(set.IsModified());
  EXPECT_EQ(list.GetSelected(), 1);
  while (set.Count() > 1) ASSERT_TRUE(list.DeleteItem(list.GetCount() - 1, true));
  EXPECT_FALSE(list.CanDelete(1));
  EXPECT_FALSE(list.DeleteItem(1, true));
  EXPECT_EQ(set.Count(), 1);
  EXPECT_TRUE(list.IsValidIndex(list.GetSelected()));
  // Without the own-nib item the last nib stays too.
  list.SetOwnNibItem(false);
  EXPECT_FALSE(list.CanDelete(0));
}

TEST_F(NibListFixture, CopiesGoToAnotherNibListAndTheOwnNibIsACopy) {
  CPenShapeMngr other;
  other.Add(NibOfRadius(5));
  CPenNibListCore target;
  target.SetOptions(kLvSelection);
  target.BindSet(&other);
  ASSERT_TRUE(list.InsertCopy(&target, 1, 3, true));  // in front of the other's first nib
  ASSERT_EQ(other.Count(), 2);
  EXPECT_NE(other.GetItem(0), set.GetItem(2));
  EXPECT_EQ(other.GetItem(0)->GetRadius(), set.GetItem(2)->GetRadius());
  EXPECT_EQ(target.GetSelected(), 1);
  EXPECT_TRUE(other.IsModified());
  // The own nib as a source; position 0 of the target refuses.
  auto big = NibOfRadius(40);
  list.SetOwnNib(*big, true);
  EXPECT_EQ(list.GetSelected(), 0);
  EXPECT_FLOAT_EQ(list.OwnNib().GetRadius(), big->GetRadius());
  EXPECT_FALSE(list.InsertCopy(&target, 0, 0, true));
  EXPECT_TRUE(list.InsertCopy(&target, -1, 0, true));  // appended
  EXPECT_EQ(other.Count(), 3);
  EXPECT_FLOAT_EQ(other.GetItem(2)->GetRadius(), big->GetRadius());
  target.UnbindSet();
}

TEST(NibList, WithoutASetTheTextIsUndefinedAndBindingPlacesTheOwnNib) {
  CPenNibListCore list;
  list.SetOptions(kLvSelection);
  EXPECT_EQ(Cp932ToUtf8(list.GetItemText(0)), Tx(TextId::ListUndefinedName));
  EXPECT_EQ(list.GetSelected(), 0);  // the own nib is in use
  CPenShapeMngr empty;
  list.BindSet(&empty);
  EXPECT_TRUE(list.OwnNibInUse());
  EXPECT_EQ(list.CurrentIndex(), 0);
  EXPECT_EQ(list.GetCurrentShape(), &list.OwnNib());
  empty.Add(NibOfRadius(12.34f));
  EXPECT_EQ(Cp932ToUtf8(list.GetItemText(1)), "半径 12.34px, 最小 100%");
  list.UnbindSet();
}

TEST(NibList, LargeNibsAreDrawnReducedWithTheirRadius) {
  CPenShapeMngr set;
  set.Add(NibOfRadius(3));   // radius 3: fits a 32-pixel cell
  set.Add(NibOfRadius(50));  // radius 50: reduced
  CPenNibListCore list;
  list.SetOptions(kLvSelection);
  list.BindSet(&set);
  const uint32_t face = AppearanceColors[static_cast<size_t>(acBtnFace)];
  auto draw = [&](int32_t position, int32_t size) {
    TMemoryGraphic image(size, size, face);
    image.Clear();
    list.DrawItemImage(image, {0, 0, size, size}, 0, position);
    int32_t inked = 0;
    for (int32_t y = 0; y < size; ++y)
      for (int32_t x = 0; x < size; ++x) inked += (image.GetPixel(x, y) & 0xFFFFFFu) != (face & 0xFFFFFFu);
    return inked;
  };
  const int32_t small = draw(1, 32), large = draw(2, 32);
  EXPECT_GT(small, 0);
  EXPECT_GT(large, small);  // drawn at the cell's largest radius
  EXPECT_LT(large, 32 * 32);
  // A thumbnail under 5 pixels shows nothing.
  EXPECT_EQ(draw(2, 4), 0);
  list.UnbindSet();
}

// The nib editor fills New and Edit later: until then they refuse and say so.
TEST_F(NibListFixture, EditorEntriesFailLoudlyUntilFilled) {
  std::vector<std::string> lines;
  DebugSink before = SetDebugSink([&lines](std::string_view l) { lines.emplace_back(l); });
  ASSERT_EQ(GetNibListServices(), nullptr);
  const int32_t count = set.Count();
  EXPECT_FALSE(list.NewItem(true));
  EXPECT_FALSE(list.EditItem(1));
  EXPECT_FALSE(list.OpenPopup());
  SetDebugSink(before);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_NE(lines[0].find("No nib editor is installed"), std::string::npos);
  EXPECT_NE(lines[2].find("No nib popup can open: no popup builder is installed"), std::string::npos);
  EXPECT_EQ(set.Count(), count);
  struct Services : NibListServices {
    int news = 0, edits = 0;
    bool EditNewPenNib(CPenNibListCore& l) override {
      ++news;
      return l.AddShape(std::make_unique<CPenShapeObj>(), false);
    }
    bool ShowNibEditor(CPenNibListCore&) override { return ++edits, true; }
  } services;
  NibListServices* former = SetNibListServices(&services);
  EXPECT_TRUE(list.NewItem(true));
  EXPECT_EQ(set.Count(), count + 1);
  EXPECT_EQ(list.GetSelected(), count + 1);
  EXPECT_TRUE(list.EditItem(1));
  EXPECT_EQ(services.edits, 1);
  SetNibListServices(former);
}

}  // namespace
}  // namespace tf
