// Where the settings folder is and how it is made: never in the shared temporary folder, never
// through a link someone else could have planted there.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "platform/Registry.h"
#include "support/TempFolder.h"

namespace tf {
namespace {

namespace fs = std::filesystem;

const std::string kRoot(kRegistryRoot);

// An environment variable set (or unset with nullptr) for the scope, then put back.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedVariable() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// The account database answering as the test says, for the scope.
std::string g_accountHome;
class ScopedAccountHome {
 public:
  explicit ScopedAccountHome(std::string home) {
    g_accountHome = std::move(home);
    previous_ = SetAccountHomeLookup([] { return g_accountHome; });
  }
  ~ScopedAccountHome() { SetAccountHomeLookup(previous_); }

 private:
  AccountHomeLookup previous_;
};

class SettingsFolderTest : public ::testing::Test {
 protected:
  void SetUp() override { CRegistry::ResetInstance(); }
  void TearDown() override { CRegistry::ResetInstance(); }
};

// Without HOME and without an account entry the settings folder used to be
// /tmp/.config/Quillmarsh/..., made through whatever stood at /tmp/.config: anyone may make that
// name first, as a link into a folder of theirs, and so choose and keep the settings. Now there
// is no settings folder: the program says so once and runs with the defaults.
TEST_F(SettingsFolderTest, WithoutAHomeThereIsNoSettingsFolderAndTheDefaultsAreUsed) {
  ScopedVariable config("XDG_CONFIG_HOME", nullptr), home("HOME", nullptr);
  ScopedAccountHome account("");
  ASSERT_EQ(CRegistry::DefaultFolder(), "");

  testing::internal::CaptureStderr();
  CRegistry& store = CRegistry::Instance();
  EXPECT_TRUE(store.Folder().empty());
  EXPECT_TRUE(store.SubKeyNames(kRoot).empty());
  ASSERT_TRUE(store.WriteDword(kRoot, "undoMax", 7));
  EXPECT_FALSE(store.Save());  // nothing is kept
  EXPECT_FALSE(store.Save());
  EXPECT_TRUE(store.Load());  // still the defaults
  EXPECT_EQ(&CRegistry::Instance(), &store);
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("no settings folder"), std::string::npos) << said;
  EXPECT_EQ(said.find("no settings folder"), said.rfind("no settings folder")) << said;  // once

  // A HOME that is not an absolute path is no home either; the account's home is taken then.
  {
    ScopedVariable relative("HOME", "relative/home");
    EXPECT_EQ(CRegistry::DefaultFolder(), "");
    ScopedAccountHome found("/home/someone");
    EXPECT_EQ(CRegistry::DefaultFolder(), "/home/someone/.config/Quillmarsh/Tintaframe4 Plus");
    // An account home that is not an absolute path is no base either (it would name a folder
    // below wherever the program was started).
    ScopedAccountHome relativeAccount("home/someone");
    EXPECT_EQ(CRegistry::DefaultFolder(), "");
  }
  ScopedVariable own("HOME", "/home/own");
  EXPECT_EQ(CRegistry::DefaultFolder(), "/home/own/.config/Quillmarsh/Tintaframe4 Plus");
}

// A HOME in a folder others may write (as /tmp is, sticky) holding a link at ".config" into a
// folder of someone else's: the settings there are not read, and nothing is made through the
// link or inside the shared folder; a home of one's own whose .config is a link of one's own is
// followed, and the folder is made ours alone.
TEST_F(SettingsFolderTest, TheFolderIsMadeAndReadThroughNoPlantedLink) {
  test::ScopedTempFolder root("tf-settings-folder");
  ASSERT_FALSE(root.Path().empty());
  const std::string shared = root.Path() + "/shared", victim = root.Path() + "/victim";
  fs::create_directories(shared);
  fs::create_directories(victim + "/Quillmarsh/Tintaframe4 Plus");
  fs::permissions(shared, fs::perms::all | fs::perms::sticky_bit);
  fs::create_directory_symlink(victim, shared + "/.config");
  {
    CRegistry seed(victim + "/Quillmarsh/Tintaframe4 Plus");
    ASSERT_TRUE(seed.WriteDword(kRoot, "undoMax", 99));
    ASSERT_TRUE(seed.Save());
  }
  const std::string planted = victim + "/Quillmarsh/Tintaframe4 Plus/registry.txt";
  const uintmax_t plantedSize = fs::file_size(planted);
  auto entries = [&] {
    return std::distance(fs::directory_iterator(victim + "/Quillmarsh/Tintaframe4 Plus"),
                         fs::directory_iterator());
  };
  const auto plantedEntries = entries();
  ScopedVariable config("XDG_CONFIG_HOME", nullptr), home("HOME", shared.c_str());
  {
    CRegistry store(CRegistry::DefaultFolder());
    ASSERT_EQ(store.Folder(), shared + "/.config/Quillmarsh/Tintaframe4 Plus");
    EXPECT_TRUE(store.Load());
    int32_t value = 0;
    EXPECT_FALSE(store.ReadDword(kRoot, "undoMax", value));  // the planted settings are not read
    ASSERT_TRUE(store.WriteDword(kRoot, "undoMax", 5));
    EXPECT_FALSE(store.Save());
  }
  EXPECT_EQ(fs::file_size(planted), plantedSize);
  EXPECT_EQ(entries(), plantedEntries);

  // Nothing at the name: nothing is made inside the shared folder.
  fs::remove(shared + "/.config");
  {
    CRegistry store(CRegistry::DefaultFolder());
    ASSERT_TRUE(store.WriteDword(kRoot, "undoMax", 5));
    EXPECT_FALSE(store.Save());
  }
  EXPECT_TRUE(fs::is_empty(shared));

  // A home of one's own, its .config a link of one's own: followed; the folders made 0700.
  const std::string own = root.Path() + "/home", dots = root.Path() + "/dots";
  fs::create_directories(own);
  fs::create_directories(dots);
  fs::create_directory_symlink(dots, own + "/.config");
  ScopedVariable ownHome("HOME", own.c_str());
  {
    CRegistry store(CRegistry::DefaultFolder());
    ASSERT_TRUE(store.WriteDword(kRoot, "undoMax", 5));
    EXPECT_TRUE(store.Save());
  }
  struct stat st;
  ASSERT_EQ(::lstat((dots + "/Quillmarsh/Tintaframe4 Plus").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  CRegistry again(CRegistry::DefaultFolder());
  ASSERT_TRUE(again.Load());
  int32_t value = 0;
  EXPECT_TRUE(again.ReadDword(kRoot, "undoMax", value));
  EXPECT_EQ(value, 5);
}

// A second user for folders that are not ours; only root can give folders away or take on
// another user id, so without root folders of the wrong mode stand in.
constexpr uid_t kOtherUser = 12345;
bool Root() { return ::geteuid() == 0; }

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// Settings planted in a folder the program must not take for its own: not read, not written,
// and the person told once on standard error (the session's settings would be lost silently).
TEST_F(SettingsFolderTest, AFolderOfAnotherUserOrOpenToOthersIsNotReadNorWrittenAndThatIsSaidOnce) {
  test::ScopedTempFolder root("tf-settings-other");
  ASSERT_FALSE(root.Path().empty());
  const std::string r = root.Path();
  const std::string settings = "/Quillmarsh/Tintaframe4 Plus";
  // Where the settings base may come from, each planted with someone else's settings.
  struct Case {
    const char* label;
    std::string config;  // XDG_CONFIG_HOME, or empty for HOME's .config
    std::string home;
    std::string plant;  // the folder that holds the planted settings
  };
  std::vector<Case> cases;
  // A config folder its group or everyone may write into, of ours: anyone could have put the
  // settings there, or put them there later.
  fs::create_directories(r + "/groupw" + settings);
  // A group that holds us alone is no one else: where folders can be given, the group is
  // another's; elsewhere everyone may write too.
  fs::permissions(r + "/groupw",
                  fs::perms::owner_all | fs::perms::group_all | (Root() ? fs::perms::none : fs::perms::others_write),
                  fs::perm_options::replace);
  if (Root()) {
    ASSERT_EQ(::chown((r + "/groupw").c_str(), static_cast<uid_t>(-1), kOtherUser), 0);
  }
  cases.push_back({"config open to its group", r + "/groupw", "", r + "/groupw" + settings});
  // HOME under a folder everyone may write into (no sticky bit): the home, though ours, could
  // have been renamed away and put back as someone else's.
  fs::create_directories(r + "/open/home/.config" + settings);
  fs::permissions(r + "/open", fs::perms::all, fs::perm_options::replace);
  cases.push_back({"home in an open folder", "", r + "/open/home", r + "/open/home/.config" + settings});
  if (Root()) {
    // XDG_CONFIG_HOME naming another user's folder.
    fs::create_directories(r + "/theirs" + settings);
    for (const std::string& f : {r + "/theirs", r + "/theirs/Quillmarsh", r + "/theirs" + settings})
      ASSERT_EQ(::chown(f.c_str(), kOtherUser, kOtherUser), 0);
    cases.push_back({"config of another user", r + "/theirs", "", r + "/theirs" + settings});
    // HOME of another user (as under sudo without -H): its .config is theirs.
    fs::create_directories(r + "/their-home/.config" + settings);
    ASSERT_EQ(::chown((r + "/their-home").c_str(), kOtherUser, kOtherUser), 0);
    cases.push_back({"home of another user", "", r + "/their-home", r + "/their-home/.config" + settings});
  }
  for (const Case& c : cases) {
    const std::string planted = c.plant + "/registry.txt";
    {
      // A settings text the program would read, made in a folder of ours and copied there.
      test::ScopedTempFolder own("tf-settings-seed");
      CRegistry seed(own.Path());
      ASSERT_TRUE(seed.WriteDword(kRoot, "undoMax", 99));
      ASSERT_TRUE(seed.Save());
      fs::copy_file(own.Path() + "/registry.txt", planted, fs::copy_options::overwrite_existing);
    }
    const auto plantedBytes = test::FileBytes(planted);
    ScopedVariable config("XDG_CONFIG_HOME", c.config.empty() ? nullptr : c.config.c_str());
    ScopedVariable home("HOME", c.home.empty() ? "/nonexistent" : c.home.c_str());
    CRegistry store(CRegistry::DefaultFolder());
    ASSERT_EQ(store.Folder(), c.plant) << c.label;
    testing::internal::CaptureStderr();
    EXPECT_TRUE(store.Load()) << c.label;
    int32_t value = 0;
    EXPECT_FALSE(store.ReadDword(kRoot, "undoMax", value)) << c.label << ": the planted settings were read";
    ASSERT_TRUE(store.WriteDword(kRoot, "undoMax", 5));
    EXPECT_FALSE(store.Save()) << c.label;
    EXPECT_FALSE(store.Save()) << c.label;
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(test::FileBytes(planted), plantedBytes) << c.label;
    EXPECT_EQ(std::distance(fs::directory_iterator(c.plant), fs::directory_iterator()), 1) << c.label;
    EXPECT_EQ(Count(said, "tintaframe4:"), 1u) << c.label << ": " << said;
    EXPECT_NE(said.find(c.plant), std::string::npos) << c.label << ": " << said;
    EXPECT_NE(said.find("not used"), std::string::npos) << c.label << ": " << said;
  }
}

// A home in which the settings folder cannot be made (a system account's, or one of root's for
// anyone else): the settings of the session are not kept, and the person is told once at the
// start. Run as a second user when the test runs as root; else in a folder of ours we may not
// write into. A settings folder of root's is not read by anyone else either.
TEST_F(SettingsFolderTest, AHomeThatCannotBeWrittenIsSaidOnce) {
  test::ScopedTempFolder root("tf-settings-home");
  ASSERT_FALSE(root.Path().empty());
  const std::string home = root.Path() + "/home";
  fs::create_directories(home);
  fs::permissions(root.Path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                   fs::perms::others_read | fs::perms::others_exec,
                  fs::perm_options::replace);
  fs::permissions(home,
                  Root() ? fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec
                         : fs::perms::owner_read | fs::perms::owner_exec,
                  fs::perm_options::replace);
  // A settings folder of root's (root may be trusted above our folder, but the folder itself
  // must be ours): read by no one else. Without root, "/" stands for it.
  const std::string roots = Root() ? root.Path() + "/roots" : "/";
  if (Root()) {
    CRegistry seed(roots);
    ASSERT_TRUE(seed.WriteDword(kRoot, "undoMax", 99));
    ASSERT_TRUE(seed.Save());
    fs::permissions(roots, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec,
                    fs::perm_options::replace);
    fs::permissions(roots + "/registry.txt", fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read,
                    fs::perm_options::replace);
  }
  ScopedVariable config("XDG_CONFIG_HOME", nullptr), homeValue("HOME", home.c_str());
  // What the start says and whether the settings were kept, as the user who starts.
  auto start = [&](std::string& said) {
    CRegistry store(CRegistry::DefaultFolder());
    testing::internal::CaptureStderr();
    const bool loaded = store.Load();
    const bool written = store.WriteDword(kRoot, "undoMax", 5);
    const bool saved = store.Save() || store.Save();
    said = testing::internal::GetCapturedStderr();
    CRegistry rootsStore(roots);
    int32_t value = 0;
    testing::internal::CaptureStderr();
    const bool rootsRead = rootsStore.Load() && rootsStore.ReadDword(kRoot, "undoMax", value);
    const std::string rootsSaid = testing::internal::GetCapturedStderr();
    return loaded && written && !saved && !rootsRead && rootsSaid.find("uid 0") != std::string::npos;
  };
  std::string said;
  if (Root()) {
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(pipeEnds[0]);
      if (::setgid(kOtherUser) != 0 || ::setuid(kOtherUser) != 0) ::_exit(3);
      std::string text;
      const bool asExpected = start(text);
      const ssize_t put = ::write(pipeEnds[1], text.data(), text.size());
      ::_exit(asExpected && put == static_cast<ssize_t>(text.size()) ? 0 : 1);
    }
    ::close(pipeEnds[1]);
    char buffer[4096];
    for (ssize_t n; (n = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;) said.append(buffer, static_cast<size_t>(n));
    ::close(pipeEnds[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << said;
  } else {
    EXPECT_TRUE(start(said)) << said;
  }
  EXPECT_EQ(Count(said, "tintaframe4:"), 1u) << said;
  EXPECT_NE(said.find("cannot be made"), std::string::npos) << said;
  EXPECT_NE(said.find(home), std::string::npos) << said;
  EXPECT_FALSE(fs::exists(home + "/.config"));
  fs::permissions(home, fs::perms::owner_all, fs::perm_options::replace);
}

}  // namespace
}  // namespace tf
