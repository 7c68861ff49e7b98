// Where the settings folder is and how it is made: never in the shared temporary folder, never
// through a link someone else could have planted there.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <optional>
#include <string>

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

}  // namespace
}  // namespace tf
