// Private folders in shared places: a folder of ours alone, never a link, and no folder made
// through a link someone else could have planted.
#include "platform/PrivateFolders.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/TempFolder.h"

namespace tf {
namespace {

namespace fs = std::filesystem;

uint32_t ModeOf(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0xFFFFFFFFu;
}

// The private folder itself a link, even to a folder of ours with mode 0700 and even from a
// folder only we may write, is refused and nothing behind it changes; the folder it points to
// passes, as does one made where nothing stood.
TEST(PrivateFoldersTest, APrivateFolderThatIsALinkIsRefusedWhereverItPoints) {
  test::ScopedTempFolder root("tf-private");
  ASSERT_FALSE(root.Path().empty());
  const std::string target = root.Path() + "/target", link = root.Path() + "/private";
  ASSERT_TRUE(fs::create_directory(target));
  fs::permissions(target, fs::perms::owner_all, fs::perm_options::replace);
  ASSERT_EQ(ModeOf(target), 0700u);
  ASSERT_EQ(ModeOf(root.Path()), 0700u);  // only we may write where the link is
  EXPECT_TRUE(IsPrivateFolder(target));
  fs::create_directory_symlink(target, link);
  EXPECT_FALSE(IsPrivateFolder(link));
  EXPECT_FALSE(MakePrivateFolder(link));
  EXPECT_FALSE(IsPrivateFolder(link + "/"));
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_TRUE(fs::is_empty(target));
  EXPECT_EQ(ModeOf(target), 0700u);
  // Its parent a link of ours in our own folder: followed to reach it.
  EXPECT_TRUE(MakePrivateFolder(link + "/inner"));
  EXPECT_TRUE(IsPrivateFolder(target + "/inner"));

  // Nothing at the name: made ours alone.
  const std::string fresh = root.Path() + "/fresh";
  EXPECT_FALSE(IsPrivateFolder(fresh));
  EXPECT_TRUE(MakePrivateFolder(fresh));
  EXPECT_EQ(ModeOf(fresh), 0700u);
  EXPECT_TRUE(IsPrivateFolder(fresh));
  // A folder of ours others may enter: refused, not changed.
  fs::permissions(fresh, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec,
                  fs::perm_options::replace);
  EXPECT_FALSE(IsPrivateFolder(fresh));
  EXPECT_FALSE(MakePrivateFolder(fresh));
  EXPECT_EQ(ModeOf(fresh), 0750u);
}

// The walk to a folder: a link in a folder others may write is not followed (anyone could have
// put it there), and nothing is made inside such a folder; links of ours in folders of ours are.
TEST(PrivateFoldersTest, TheWalkFollowsNoLinkInASharedFolderAndMakesNothingThere) {
  test::ScopedTempFolder root("tf-private-walk");
  ASSERT_FALSE(root.Path().empty());
  const std::string shared = root.Path() + "/shared", elsewhere = root.Path() + "/elsewhere";
  ASSERT_TRUE(fs::create_directory(shared));
  ASSERT_TRUE(fs::create_directory(elsewhere));
  fs::permissions(shared, fs::perms::all | fs::perms::sticky_bit, fs::perm_options::replace);
  fs::create_directory_symlink(elsewhere, shared + "/link");
  EXPECT_FALSE(IsFolderNoLinks(shared + "/link"));
  EXPECT_FALSE(MakeFoldersNoLinks(shared + "/link/made"));
  EXPECT_FALSE(MakePrivateFolder(shared + "/link/made"));
  EXPECT_TRUE(fs::is_empty(elsewhere));
  EXPECT_FALSE(MakeFoldersNoLinks(shared + "/new/made"));
  EXPECT_FALSE(fs::exists(shared + "/new"));
  // The shared folder's own private folder may be made in it (its name is then ours).
  EXPECT_TRUE(MakePrivateFolder(shared + "/mine"));
  EXPECT_TRUE(IsFolderNoLinks(shared + "/mine"));

  const std::string own = root.Path() + "/own";
  ASSERT_TRUE(fs::create_directory(own));
  fs::create_directory_symlink(elsewhere, own + "/link");
  EXPECT_TRUE(IsFolderNoLinks(own + "/link"));
  EXPECT_TRUE(MakeFoldersNoLinks(own + "/link/a/b"));
  EXPECT_TRUE(fs::is_directory(elsewhere + "/a/b"));
  EXPECT_FALSE(IsFolderNoLinks(own + "/missing"));
  EXPECT_FALSE(IsFolderNoLinks("relative/path"));
}

}  // namespace
}  // namespace tf
