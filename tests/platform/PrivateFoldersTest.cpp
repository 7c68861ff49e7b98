// Private folders in shared places: a folder of ours alone, never a link, and no folder made
// through a link someone else could have planted.
#include "platform/PrivateFolders.h"

#include <grp.h>
#include <pwd.h>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/TempFolder.h"

namespace tf {
namespace {

namespace fs = std::filesystem;

// A group no one is in: no listed member and no user's own group (tty, say); -1 when there is none.
gid_t GroupOfNoOne() {
  gid_t chosen = static_cast<gid_t>(-1);
  ::setgrent();
  while (struct group* g = ::getgrent()) {
    if (g->gr_gid == 0 || g->gr_mem == nullptr || g->gr_mem[0] != nullptr) continue;
    bool someone = false;
    ::setpwent();
    while (struct passwd* user = ::getpwent())
      if (user->pw_gid == g->gr_gid) someone = true;
    ::endpwent();
    if (!someone) {
      chosen = g->gr_gid;
      break;
    }
  }
  ::endgrent();
  return chosen;
}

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

// A second user for the folders that are not ours: only root can give a folder away, so without
// root those cases are left out and the ones made of modes stand in.
constexpr uid_t kOtherUser = 12345;
bool CanGiveAway() { return ::geteuid() == 0; }

// Every folder on the way must be ours or root's and closed to others (a shared folder passes
// only with the sticky bit, as /tmp), links included, and the folder itself must be ours; as ssh
// asks of ~/.ssh. Verdicts of the walk that makes nothing, and of the one that makes.
TEST(PrivateFoldersTest, EveryFolderOnTheWayIsOursOrRootsAndClosedToOthers) {
  test::ScopedTempFolder root("tf-private-rule");
  ASSERT_FALSE(root.Path().empty());
  const std::string r = root.Path();
  auto folder = [&](const std::string& name, fs::perms perms) {
    ASSERT_TRUE(fs::create_directories(r + "/" + name)) << name;
    fs::permissions(r + "/" + name, perms, fs::perm_options::replace);
  };
  const fs::perms open = fs::perms::all, closed = fs::perms::owner_all | fs::perms::group_read |
                                                 fs::perms::group_exec | fs::perms::others_read |
                                                 fs::perms::others_exec;
  folder("closed", closed);
  folder("closed/mine", fs::perms::owner_all);
  folder("groupw", closed | fs::perms::group_write);
  folder("groupw/mine", fs::perms::owner_all);
  folder("otherw", closed | fs::perms::others_write);
  folder("otherw/mine", fs::perms::owner_all);
  folder("open", open);
  folder("open/mine", fs::perms::owner_all);
  folder("sticky", open | fs::perms::sticky_bit);
  folder("sticky/mine", fs::perms::owner_all);
  folder("sticky/mine/deeper", fs::perms::owner_all);
  folder("links", closed);
  fs::create_directory_symlink("../closed/mine", r + "/links/relative");
  fs::create_directory_symlink(r + "/open/mine", r + "/links/through-open");
  fs::create_directory_symlink(r + "/sticky/mine", r + "/links/into-sticky");
  fs::create_directory_symlink("loop", r + "/links/loop");
  std::ofstream(r + "/closed/file") << "x";
  // A folder its group may write into is open to others unless the group holds its owner alone
  // (a user's own group): a group of another's (a gid no one else shares would do as well).
  if (CanGiveAway()) {
    ASSERT_EQ(::chown((r + "/groupw").c_str(), static_cast<uid_t>(-1), kOtherUser), 0);
    folder("owngroupw", closed | fs::perms::group_write);
    folder("owngroupw/mine", fs::perms::owner_all);
    ASSERT_EQ(::chown((r + "/owngroupw").c_str(), static_cast<uid_t>(-1), 0), 0);
  }
  // A group no one is in is no one's own group: a folder it may write into is not the owner's
  // alone (anyone later added to the group could change it).
  const gid_t nobodysGroup = CanGiveAway() ? GroupOfNoOne() : static_cast<gid_t>(-1);
  if (nobodysGroup != static_cast<gid_t>(-1)) {
    folder("emptygroupw", closed | fs::perms::group_write);
    folder("emptygroupw/mine", fs::perms::owner_all);
    ASSERT_EQ(::chown((r + "/emptygroupw").c_str(), static_cast<uid_t>(-1), nobodysGroup), 0);
  }
  // Root's group holds root alone here (as on the machines the tests run on).
  const struct group* rootGroup = ::getgrgid(0);
  const bool rootGroupAlone = CanGiveAway() && rootGroup != nullptr && rootGroup->gr_mem[0] == nullptr;
  if (CanGiveAway()) {
    folder("theirs", closed);
    folder("theirs/mine", fs::perms::owner_all);
    folder("sticky/theirs", fs::perms::owner_all);
    ASSERT_EQ(::chown((r + "/theirs").c_str(), kOtherUser, kOtherUser), 0);
    ASSERT_EQ(::chown((r + "/sticky/theirs").c_str(), kOtherUser, kOtherUser), 0);
    fs::create_directory_symlink(r + "/theirs", r + "/links/to-theirs");
    // A link of another user's in a folder of ours (root could have put it there on their behalf).
    fs::create_directory_symlink(r + "/closed/mine", r + "/links/their-link");
    ASSERT_EQ(::lchown((r + "/links/their-link").c_str(), kOtherUser, kOtherUser), 0);
  }

  using T = FolderTrust;
  const struct {
    const char* path;
    T trust;
    bool given;  // a case of another user's folder: only where folders can be given away
  } cases[] = {
      {"closed/mine", T::kReached, false},
      {"closed", T::kReached, false},
      {"groupw", T::kRefused, true},  // the folder itself open to its group
      {"groupw/mine", T::kRefused, true},
      {"otherw/mine", T::kRefused, false},
      {"open/mine", T::kRefused, false},  // without the sticky bit our folder could be renamed away
      {"sticky/mine", T::kReached, false},
      {"sticky/mine/deeper", T::kReached, false},
      {"sticky", T::kRefused, false},  // a shared folder is none of ours
      {"links/relative", T::kReached, false},
      {"links/through-open", T::kRefused, false},
      {"links/into-sticky", T::kReached, false},
      {"links/loop", T::kRefused, false},
      {"closed/file", T::kRefused, false},
      {"closed/file/below", T::kRefused, false},
      {"closed/missing", T::kMissing, false},
      {"closed/missing/below", T::kMissing, false},
      {"sticky/missing", T::kCannotMake, false},  // nothing is made in a shared folder
      {"open/missing", T::kRefused, false},
      {"groupw/missing", T::kRefused, true},
      {"owngroupw", T::kReached, true},  // its group is root's own, and we are root
      {"owngroupw/mine", T::kReached, true},
      {"emptygroupw", T::kRefused, true},
      {"emptygroupw/mine", T::kRefused, true},
      {"theirs", T::kRefused, true},
      {"theirs/mine", T::kRefused, true},
      {"sticky/theirs", T::kRefused, true},
      {"links/to-theirs", T::kRefused, true},
      {"links/their-link", T::kRefused, true},
  };
  for (const auto& c : cases) {
    if (c.given && !CanGiveAway()) continue;
    if (std::string(c.path).rfind("owngroupw", 0) == 0 && !rootGroupAlone) continue;
    if (std::string(c.path).rfind("emptygroupw", 0) == 0 && nobodysGroup == static_cast<gid_t>(-1)) continue;
    const std::string path = r + "/" + c.path;
    std::string why;
    EXPECT_EQ(CheckFolderNoLinks(path, &why), c.trust) << c.path << ": " << why;
    EXPECT_EQ(IsFolderNoLinks(path), c.trust == T::kReached) << c.path;
    if (c.trust != T::kReached) {
      EXPECT_FALSE(why.empty()) << c.path;
    }
    // The making walk makes what is missing in folders of ours, and nothing anywhere else.
    const bool existed = fs::exists(fs::symlink_status(path));
    why.clear();
    const bool made = MakeFoldersNoLinks(path, 0700, &why);
    EXPECT_EQ(made, c.trust == T::kReached || c.trust == T::kMissing) << c.path << ": " << why;
    if (!made) {
      EXPECT_FALSE(why.empty()) << c.path;
      EXPECT_EQ(fs::exists(fs::symlink_status(path)), existed) << c.path;
    }
  }
  EXPECT_TRUE(fs::is_directory(r + "/closed/missing/below"));
  for (const char* untouched : {"sticky", "open", "groupw"})
    if (CanGiveAway() || std::string(untouched) != "groupw") {
      EXPECT_FALSE(fs::exists(r + "/" + untouched + "/missing")) << untouched;
    }
  // A refusal names the folder that broke the rule.
  std::string why;
  EXPECT_EQ(CheckFolderNoLinks(r + "/otherw/mine", &why), T::kRefused);
  EXPECT_NE(why.find(r + "/otherw"), std::string::npos) << why;
  if (CanGiveAway()) {
    EXPECT_EQ(CheckFolderNoLinks(r + "/links/to-theirs/mine", &why), T::kRefused);
    EXPECT_NE(why.find(r + "/theirs"), std::string::npos) << why;
    EXPECT_NE(why.find("another user"), std::string::npos) << why;
    // Nothing made in another user's folder, even one we (root) could write into.
    EXPECT_FALSE(MakeFoldersNoLinks(r + "/theirs/made"));
    EXPECT_FALSE(MakePrivateFolder(r + "/theirs/private"));
    EXPECT_FALSE(fs::exists(r + "/theirs/made"));
    EXPECT_FALSE(fs::exists(r + "/theirs/private"));
  }
  // A private folder may be made in a shared sticky folder (its name is then ours), not in one
  // others may write into without the sticky bit.
  EXPECT_TRUE(MakePrivateFolder(r + "/sticky/private"));
  EXPECT_FALSE(MakePrivateFolder(r + "/open/private"));
  EXPECT_FALSE(fs::exists(r + "/open/private"));
}

// Where no folder can be given away, a folder of ours that we may not write into: a missing
// name below it cannot be made (as a home of root's cannot, for anyone else).
TEST(PrivateFoldersTest, AMissingNameInAFolderWeCannotWriteCannotBeMade) {
  if (CanGiveAway()) GTEST_SKIP() << "root writes into any folder: the settings tests run this as a second user";
  test::ScopedTempFolder root("tf-private-readonly");
  ASSERT_FALSE(root.Path().empty());
  const std::string locked = root.Path() + "/locked";
  ASSERT_TRUE(fs::create_directory(locked));
  fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec, fs::perm_options::replace);
  std::string why;
  EXPECT_EQ(CheckFolderNoLinks(locked + "/missing", &why), FolderTrust::kCannotMake);
  EXPECT_NE(why.find(locked), std::string::npos) << why;
  EXPECT_FALSE(MakeFoldersNoLinks(locked + "/missing"));
  fs::permissions(locked, fs::perms::owner_all, fs::perm_options::replace);
}

}  // namespace
}  // namespace tf
