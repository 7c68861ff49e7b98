/*
 * These tests cover the two-sided preset file form and the nib list core. The fixture resets the
 * app profile, installs a scripted file dialog and creates a fresh temporary folder with mkdtemp;
 * its destructor undoes all three. Drag and Row send real mouse gestures at list rows. The tests
 * check that a brush dragged from the left list is copied to the right and can be saved through
 * the set menu without moving any profile setting. They also check that each page keeps its sets
 * and display styles across page switches, and that the nib list's extra own-nib item shifts
 * positions by one.
 */
#include "editors/qt/PresetFileDialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QListWidget>
#include <QMenu>
#include <QTest>
#include <filesystem>

#include "support/qt/MouseDriver.h"
#include "program/AppProfile.h"
#include "toolwindow/NibListCore.h"
#include "toolwindow/qt/ItemDrag.h"
#include "toolwindow/qt/ListView.h"
#include "paint/PenMethod.h"
#include "paint/PenMethodFile.h"
#include "paint/PresetSettings.h"
#include "platform/FileDialog.h"
#include "platform/Text.h"
#include "paint/NibPreset.h"
#include "controls/qt/SmallControls.h"

namespace tf {
namespace {

using namespace tf::test;
namespace fs = std::filesystem;

struct PresetFileDialogTest : ::testing::Test {
  ScriptedFileDialogHost dialogs;
  FileDialogHost* dialogsBefore = nullptr;
  std::string folder;
  PresetFileDialogTest() {
    ResetAppProfile();
    dialogsBefore = SetFileDialogHost(&dialogs);
    // mkdtemp overwrites the XXXXXX in place, so after the call pattern holds the created folder's
    // path.
    char pattern[] = "/tmp/tf-presetfile-XXXXXX";
    EXPECT_NE(mkdtemp(pattern), nullptr);
    folder = pattern;
  }
  ~PresetFileDialogTest() override {
    SetFileDialogHost(dialogsBefore);
    ResetAppProfile();
    // The error_code overload, so cleanup never throws from the destructor.
    std::error_code ec;
    fs::remove_all(folder, ec);
  }
  // Assumes 32-pixel rows: row r's middle is content top + 32r + 16, e.g. row 2 is at top + 80,
  // with x fixed at 40.
  static QPoint Row(TtFListView* v, int r) { return {40, v->Core().ContentRect().top + 32 * r + 16}; }
  // All events go to from, which holds the press: a 3-pixel move stays under the drag threshold,
  // the next one passes it, and the target in to is mapped through global coordinates into from's
  // space.
  static void Drag(TtFListView* from, QPoint start, TtFListView* to, QPoint end) {
    Press(from, start);
    MoveTo(from, start + QPoint(0, 3));
    MoveTo(from, start + QPoint(0, QApplication::startDragDistance() + 2));
    const QPoint target = from->mapFromGlobal(to->mapToGlobal(end));
    MoveTo(from, (start + target) / 2);
    MoveTo(from, target);
    Release(from, target);
  }
};

TEST_F(PresetFileDialogTest, ABrushDraggedAcrossIsCopiedAndSavedLeavingTheSettingsAlone) {
  const std::string brushFile = AppProfile().brushFile;
  const std::string penPath = AppProfile().penPath;
  // Settings captured before the form opens, to prove that copying and saving leave them
  // unchanged.
  const std::string gradientFile = GetPresetSettingsHost().File(PresetSet::kGradients);
  TFormPresetFile form;
  ASSERT_TRUE(ShowWindow(&form));
  TtFListView* left = form.List(0);
  TtFListView* right = form.List(1);
  const int32_t count = left->Core().GetCount();
  ASSERT_GT(count, 0);
  EXPECT_EQ(right->Core().GetCount(), 0);
  // The empty right set can be neither saved nor reverted.
  form.PrepareMenu(1);
  // PrepareMenu(1) readies the set menu for the right side; actions are picked by their position
  // in the menu.
  EXPECT_FALSE(form.SetMenu()->actions()[13]->isEnabled());  // save
  EXPECT_FALSE(form.SetMenu()->actions()[11]->isEnabled());  // revert

  Drag(left, Row(left, 0), right, {40, 20});
  EXPECT_FALSE(ItemDrag::Active());
  // A copy, not a move: the left count is unchanged, and only the right side's label turns
  // modified.
  EXPECT_EQ(left->Core().GetCount(), count);
  ASSERT_EQ(right->Core().GetCount(), 1);
  EXPECT_TRUE(form.PathLabel(1)->Modified());
  EXPECT_FALSE(form.PathLabel(0)->Modified());
  form.PrepareMenu(1);
  EXPECT_TRUE(form.SetMenu()->actions()[13]->isEnabled());
  EXPECT_FALSE(form.SetMenu()->actions()[11]->isEnabled());  // still no file

  // Saved through the set menu: the file, the label without "*".
  const std::string path = folder + "/moved.pmt";
  // The scripted dialog returns this path to the save command.
  dialogs.Choose(path);
  EXPECT_TRUE(form.DoMenuCommand(PresetFileItem::kSave));
  EXPECT_TRUE(fs::exists(path));
  EXPECT_FALSE(form.PathLabel(1)->Modified());
  EXPECT_EQ(form.PathLabel(1)->Path().toStdString(), path);
  CPenMethodMngr check;
  // Reloading the saved file gives exactly the one dragged brush.
  ASSERT_EQ(LoadBrushSet(path, check, false), 0);
  EXPECT_EQ(check.Count(), 1);
  // Nothing of the settings moved.
  EXPECT_EQ(AppProfile().brushFile, brushFile);
  EXPECT_EQ(AppProfile().penPath, penPath);
  EXPECT_EQ(GetPresetSettingsHost().File(PresetSet::kGradients), gradientFile);
}

TEST_F(PresetFileDialogTest, PagesKeepTheirSetsAndShowTheirOwnStyles) {
  TFormPresetFile form;
  ASSERT_TRUE(ShowWindow(&form));
  // The left side to small icons on the brush page.
  form.PrepareMenu(0);
  // Puts the left side into style 0, the same style expected again after returning to the brush
  // page.
  EXPECT_TRUE(form.DoMenuCommand(PresetFileItem::kStyle, 0));
  EXPECT_EQ(form.SideStyle(0), 0);
  const int32_t brushes = form.List(0)->Core().GetCount();
  // Adds one brush, so the count on returning must be brushes + 1 for the page's set to have been
  // kept.
  form.List(0)->Core().DuplicateItem(brushes, true);
  form.PageList()->setCurrentRow(kPageSwatches);
  EXPECT_EQ(form.Page(), kPageSwatches);
  // The swatch page shows style 5 and the nib page style 4, whatever the brush page's side uses.
  EXPECT_EQ(form.List(0)->Core().DisplayStyle(), 5);
  // No small or normal icons on the swatch page.
  form.PrepareMenu(0);
  EXPECT_FALSE(form.SetMenu()->actions()[4]->isVisible());
  EXPECT_FALSE(form.SetMenu()->actions()[5]->isVisible());
  EXPECT_GT(form.List(0)->Core().GetCount(), 0);
  form.PageList()->setCurrentRow(kPageNibs);
  EXPECT_EQ(form.List(0)->Core().DisplayStyle(), 4);
  EXPECT_EQ(form.List(0)->Core().GetItemText(0).empty(), false);
  form.PageList()->setCurrentRow(kPageGradients);
  form.PageList()->setCurrentRow(kPageTones);
  form.PageList()->setCurrentRow(kPageSwatches);
  EXPECT_GT(form.List(0)->Core().GetCount(), 0);
  form.PageList()->setCurrentRow(kPageBrushes);
  // As left: the duplicate kept, the selection back at the first item.
  EXPECT_EQ(form.List(0)->Core().GetCount(), brushes + 1);
  EXPECT_EQ(form.List(0)->Core().GetSelected(), 0);
  EXPECT_TRUE(form.PathLabel(0)->Modified());
  EXPECT_EQ(form.List(0)->Core().DisplayStyle(), 0);
}

// The nib list puts its own nib at index 0, so the count is the set's count + 1 and set item 2
// shows as list item 3.
TEST(NibListCore, PositionsWithAndWithoutTheOwnNib) {
  CPenShapeMngr set;
  set.AddBuiltinShapes();
  set.SetCurrent(2);
  CPenNibListCore list;
  list.SetOptions(kLvSelection);
  EXPECT_EQ(list.GetItemText(0), list.GetItemText(0));
  list.BindSet(&set);
  EXPECT_EQ(list.GetCount(), set.Count() + 1);
  EXPECT_EQ(list.GetSelected(), 3);
  EXPECT_EQ(list.GetItemFlags(0) & kItemFixed, kItemFixed);
  // Hiding the own nib keeps the same nib selected.
  list.SetOwnNibItem(false);
  EXPECT_EQ(list.GetSelected(), 2);
  EXPECT_EQ(list.GetShape(2), set.GetItem(2));
  // Deleting stops at one nib.
  while (list.CanDelete(0)) ASSERT_TRUE(list.DeleteItem(0, false));
  EXPECT_EQ(set.Count(), 1);
  list.UnbindSet();
  // Once unbound, item 0 reads as the CP932-converted fallback text.
  EXPECT_EQ(list.GetItemText(0), Utf8ToCp932("未定義"));
}

}  // namespace
}  // namespace tf
