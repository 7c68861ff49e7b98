/*
 * Exercises the recent-files list: newest-first order under a maximum, exact path matching,
 * batched rebuilds, shortened captions with 1-based click positions, and saving to and loading
 * from a registry store in a temporary folder. The fixture ties one list to one store and captures
 * each rebuild's items through onRebuild. Its measure counts one pixel a character, so caption
 * widths are string lengths. The list's Save only changes the store in memory; the store's own
 * Save followed by a fresh CRegistry's Load shows what survives a restart.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "program/AppProfile.h"
#include "app/MRUFileList.h"
#include "platform/Registry.h"
#include "support/TempFolder.h"

namespace tf {
namespace {

const char* kRoot = "Software\\Quillmarsh\\Tintaframe4 Plus";
const char* kKey = "Software\\Quillmarsh\\Tintaframe4 Plus\\fileMRU";

// One pixel a character.
int32_t CharWidth(std::string_view text) { return static_cast<int32_t>(text.size()); }

// The recent files' settings of the main window over a store.
void StoredIn(TMRUFileList& list, CRegistry& store) {
  // The same storage settings as the fixture but without a rebuild hook or measure, for a second
  // list reading a fresh store.
  list.SetMaximum(9);
  list.autoSaveName = kRoot;
  list.autoSaveKey = "fileMRU";
  list.registry = &store;
}

class MRUFileListTest : public ::testing::Test {
 protected:
  // folder_ is declared before store_, so the folder exists and has its path when the store is
  // built from it.
  MRUFileListTest() : folder_("mru"), store_(folder_.Path()) {
    list_.SetMaximum(9);
    list_.removeOnClick = false;
    list_.useSubmenu = true;
    list_.insertSeparator = false;
    list_.autoSaveName = kRoot;
    list_.autoSaveKey = "fileMRU";
    list_.registry = &store_;
    list_.measure = CharWidth;
    list_.onRebuild = [this](const std::vector<SMRUItem>& items) {
      shown_ = items;
      ++rebuilds_;
    };
  }

  void Fill(int n) {
    // Adding from n down to 1 at position 0 leaves "/f/1" first and "/f/n" last.
    for (int i = n; i >= 1; --i) list_.AddItem(0, "/f/" + std::to_string(i));
  }

  test::ScopedTempFolder folder_;
  CRegistry store_;
  TMRUFileList list_;
  std::vector<SMRUItem> shown_;
  int rebuilds_ = 0;
};

TEST_F(MRUFileListTest, AddingKeepsTheNewestFirstAndAtMostMaximum) {
  Fill(9);
  ASSERT_EQ(list_.Entries().size(), 9u);
  EXPECT_EQ(list_.Entries().front(), "/f/1");
  // A tenth file drops the oldest.
  list_.AddItem(0, "/f/new");
  // The list held /f/1 to /f/9 newest first, so /f/9 was dropped and /f/8 is now last.
  ASSERT_EQ(list_.Entries().size(), 9u);
  EXPECT_EQ(list_.Entries().front(), "/f/new");
  EXPECT_EQ(list_.Entries().back(), "/f/8");
  // A file already third moves to the top, not duplicated.
  list_.AddItem(0, "/f/2");
  ASSERT_EQ(list_.Entries().size(), 9u);
  EXPECT_EQ(list_.Entries()[0], "/f/2");
  EXPECT_EQ(list_.Entries()[1], "/f/new");
  EXPECT_EQ(list_.Entries()[2], "/f/1");
  // Appending an existing entry also moves it to the top; a new one goes last.
  list_.AppendItem("/f/1");
  EXPECT_EQ(list_.Entries()[0], "/f/1");
  // Lowering the maximum keeps the first three. Appending to the full list then leaves it
  // unchanged, and "/f/last" fits only after a removal.
  list_.SetMaximum(3);
  list_.AppendItem("/f/last");
  EXPECT_EQ(list_.Entries(), (std::vector<std::string>{"/f/1", "/f/2", "/f/new"}));
  list_.RemoveItem("/f/2");
  EXPECT_EQ(list_.Entries(), (std::vector<std::string>{"/f/1", "/f/new"}));
  list_.AppendItem("/f/last");
  EXPECT_EQ(list_.Entries().back(), "/f/last");
  // The shown items follow every change.
  ASSERT_EQ(shown_.size(), 3u);
  // The caption starts with "&" and the entry's 1-based position, here 3.
  EXPECT_EQ(shown_[2].fullCaption, "&3 /f/last");
  EXPECT_EQ(shown_[2].position, 3);
}

TEST_F(MRUFileListTest, EntriesCompareExactly) {
  list_.AddItem(0, "/home/a/Picture.tfi");
  list_.AddItem(0, "/home/a/picture.tfi");
  EXPECT_EQ(list_.Entries().size(), 2u);
  // Only the case differs, so nothing is removed. The entry added first sits at index 1, the later
  // one at 0.
  list_.RemoveItem("/HOME/a/picture.tfi");
  EXPECT_EQ(list_.Entries().size(), 2u);
  EXPECT_EQ(list_.IndexOf("/home/a/Picture.tfi"), 1);
}

TEST_F(MRUFileListTest, AnEmptyListShowsNoItems) {
  // Rebuild reports even an empty list, once. Between BeginUpdate and EndUpdate adds do not
  // rebuild, and EndUpdate rebuilds once with both entries.
  list_.Rebuild();
  EXPECT_TRUE(shown_.empty());
  EXPECT_EQ(rebuilds_, 1);
  list_.BeginUpdate();
  list_.AddItem(0, "/a");
  list_.AddItem(0, "/b");
  EXPECT_EQ(rebuilds_, 1);
  list_.EndUpdate();
  EXPECT_EQ(rebuilds_, 2);
  EXPECT_EQ(shown_.size(), 2u);
}

TEST_F(MRUFileListTest, ALongPathIsShortenedButTheClickReportsItWhole) {
  // The limit applies to the path after the "&1 " prefix: the shortened path is 29 characters,
  // within 30, while the whole caption is 32.
  list_.maxCaptionWidth = 30;
  const std::string path = "/home/someone/pictures/2026/december/sketch.tfi";
  list_.AddItem(0, path);
  ASSERT_EQ(shown_.size(), 1u);
  EXPECT_EQ(shown_[0].fullCaption, "&1 " + path);
  EXPECT_EQ(shown_[0].caption, "&1 /.../2026/december/sketch.tfi");
  std::string clicked;
  list_.onItemClick = [&clicked](const SMRUItem&, const std::string& entry) { clicked = entry; };
  // Positions are 1-based, as in the captions, and the handler receives the full path rather than
  // the shortened caption.
  list_.ClickItem(1);
  EXPECT_EQ(clicked, path);
  EXPECT_EQ(list_.Entries().size(), 1u);
  // With RemoveOnClick the entry goes.
  list_.removeOnClick = true;
  list_.ClickItem(1);
  EXPECT_TRUE(list_.Entries().empty());
  // Positions outside the list do nothing.
  clicked.clear();
  // The list is now empty, so position 1 lies outside it and the handler is not called.
  list_.ClickItem(1);
  EXPECT_TRUE(clicked.empty());
}

TEST(ShortenPathTest, EveryPassShortensUntilItFitsOrOnlyTheNameIsLeft) {
  struct Case {
    const char* path;
    int32_t width;
    const char* shown;
  };
  // The width is a character count. At 15 the whole path fits; at 14 the 13-character
  // "/.../name.png" fits; at 12 only ".../name.png" does. From 11 down only the name is left, even
  // when it is wider. "/only/" has an empty name and shows nothing.
  const Case cases[] = {
      {"/a/b/c/name.png", 15, "/a/b/c/name.png"},
      // The first pass may be longer: "/a/" becomes "/.../".
      {"/a/b/c/name.png", 14, "/.../name.png"},
      {"/a/b/c/name.png", 12, ".../name.png"},
      {"/a/b/c/name.png", 11, "name.png"},
      {"/a/b/c/name.png", 5, "name.png"},
      {"/a/b/c/name.png", 0, "name.png"},
      {"relative/dir/name.png", 16, ".../dir/name.png"},
      {"name.png", 1, "name.png"},
      {"C:/x/name.png", 12, ".../name.png"},
      {"/only/", 1, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ShortenPath(c.path, c.width, CharWidth), c.shown) << c.path << " " << c.width;
  }
}

TEST_F(MRUFileListTest, SaveWritesThePathValuesInListOrderAndLoadReadsThemBack) {
  Fill(4);
  // list_.Save fills the store in memory; store_.Save writes it to the folder, which the fresh
  // store then reads.
  ASSERT_TRUE(list_.Save());
  ASSERT_TRUE(store_.Save());
  CRegistry fresh(folder_.Path());
  ASSERT_TRUE(fresh.Load());
  EXPECT_EQ(fresh.ValueNames(kKey), (std::vector<std::string>{"path0", "path1", "path2", "path3"}));
  TMRUFileList loaded;
  StoredIn(loaded, fresh);
  ASSERT_TRUE(loaded.Load());
  EXPECT_EQ(loaded.Entries(), list_.Entries());
  // A shorter list replaces the key as a whole.
  list_.RemoveItem("/f/4");
  // Three entries leave three values, with no stale "path3" from the longer list.
  ASSERT_TRUE(list_.Save());
  EXPECT_EQ(store_.ValueNames(kKey).size(), 3u);
  // No key names: refused.
  loaded.autoSaveKey.clear();
  EXPECT_FALSE(loaded.Load());
  EXPECT_FALSE(loaded.Save());
}

TEST_F(MRUFileListTest, LoadTakesTheRegistrysOrderAtMostMaximumNoRepeatsNoEmptyOnes) {
  ASSERT_TRUE(store_.CreateKey(kKey));
  // Written by hand, in another order, with an empty value, a repeat, a dword and too many.
  store_.WriteString(kKey, "path3", "/d");
  store_.WriteString(kKey, "path0", "/a");
  store_.WriteString(kKey, "path9", "");
  store_.WriteString(kKey, "other", "/a");
  store_.WriteDword(kKey, "path5", 5);
  store_.WriteString(kKey, "path1", "/b");
  store_.WriteString(kKey, "path2", "/c");
  store_.WriteString(kKey, "path4", "/e");
  list_.SetMaximum(4);
  // Load walks the values in the store's order, not by the numbers in their names. "/d" comes
  // first. The empty value, the repeated "/a" and the dword are skipped, and "/e" is left out once
  // four entries are taken.
  ASSERT_TRUE(list_.Load());
  EXPECT_EQ(list_.Entries(), (std::vector<std::string>{"/d", "/a", "/b", "/c"}));
  // A missing subkey loads an empty list and makes the program's key.
  CRegistry empty(folder_.Path() + "/other");
  // This store points at a folder with nothing in it.
  list_.registry = &empty;
  ASSERT_TRUE(list_.Load());
  EXPECT_TRUE(list_.Entries().empty());
  EXPECT_TRUE(empty.KeyExists(kRoot));
}

TEST_F(MRUFileListTest, SavedFromTheSettingsSaverItSurvivesARestart) {
  CAppProfile profile(&store_);
  Fill(2);
  profile.storeMainWindowState = [this](CAppProfile&) { list_.Save(); };
  // SaveAll calls the hook, where the list writes into the store, and the store reaches the
  // folder, as the fresh store on the same folder shows.
  ASSERT_TRUE(profile.SaveAll());
  CRegistry fresh(folder_.Path());
  ASSERT_TRUE(fresh.Load());
  TMRUFileList loaded;
  StoredIn(loaded, fresh);
  ASSERT_TRUE(loaded.Load());
  EXPECT_EQ(loaded.Entries(), (std::vector<std::string>{"/f/1", "/f/2"}));
}

}  // namespace
}  // namespace tf
