// The single-instance rule's core: frames, the run folder and the lock.
#include "platform/SingleInstance.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "support/TempFolder.h"

namespace tf {
namespace {

std::vector<uint8_t> Frame(uint32_t length, const std::string& payload) {
  std::vector<uint8_t> out;
  AppendLE32(out, length);
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

TEST(InstanceFrames, RepliesAreFourCharactersFirstLowest) {
  EXPECT_EQ(kInstanceReplyNormal, 0x30344654u);  // "TF40"
  EXPECT_EQ(kInstanceReplyViewer, 0x77564654u);  // "TFVw"
  EXPECT_EQ(kInstanceReplyRender, 0x65524654u);  // "TFRe"
}

TEST(InstanceFrames, EncodedFramesDecodeInOrderWhateverTheirSplit) {
  std::vector<uint8_t> stream = EncodeQueryFrame();
  std::vector<uint8_t> path;
  ASSERT_TRUE(EncodePathFrame("/home/a/one.tfi", path));
  stream.insert(stream.end(), path.begin(), path.end());
  ASSERT_TRUE(EncodePathFrame("/two", path));
  stream.insert(stream.end(), path.begin(), path.end());
  const std::vector<uint8_t> raise = EncodeRaiseFrame();
  stream.insert(stream.end(), raise.begin(), raise.end());
  for (size_t chunk : {size_t{1}, size_t{3}, size_t{7}, stream.size()}) {
    SCOPED_TRACE(chunk);
    InstanceFrameDecoder decoder;
    std::vector<std::string> seen;
    for (size_t at = 0; at < stream.size(); at += chunk) {
      decoder.Feed(stream.data() + at, std::min(chunk, stream.size() - at));
      std::string p;
      for (InstanceFrameDecoder::Result r; (r = decoder.Next(p)) != InstanceFrameDecoder::kNeedMore;) {
        ASSERT_NE(r, InstanceFrameDecoder::kBad);
        seen.push_back(r == InstanceFrameDecoder::kQuery ? "query" : r == InstanceFrameDecoder::kRaise ? "raise" : p);
      }
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"query", "/home/a/one.tfi", "/two", "raise"}));
    EXPECT_EQ(decoder.Pending(), 0u);
  }
}

// The receiver took a zero-terminated path without its size; now a frame of at most 4096 bytes
// holding its zero, anything else refused.
TEST(InstanceFrames, BadFramesAreRefusedAndStayRefused) {
  const std::string longest(4095, 'a');
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    bool bad;
  };
  const Case cases[] = {
      {"longest path", Frame(4096, "/" + longest.substr(1) + std::string(1, '\0')), false},
      {"too long", Frame(4097, ""), true},
      {"huge length", Frame(0xFFFFFFFFu, ""), true},
      {"no zero", Frame(4, "/abc"), true},
      {"zero inside", Frame(5, std::string("/a\0b\0", 5)), true},
      {"relative path", Frame(4, std::string("abc\0", 4)), true},
      {"zero alone", Frame(1, std::string(1, '\0')), true},
      {"other text", Frame(10, std::string("tF2 qvery\0", 10)), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InstanceFrameDecoder decoder;
    decoder.Feed(c.bytes.data(), c.bytes.size());
    std::string path;
    const auto result = decoder.Next(path);
    EXPECT_EQ(result == InstanceFrameDecoder::kBad, c.bad);
    if (c.bad) {
      const std::vector<uint8_t> query = EncodeQueryFrame();
      decoder.Feed(query.data(), query.size());
      EXPECT_EQ(decoder.Next(path), InstanceFrameDecoder::kBad);
    }
  }
  std::vector<uint8_t> out = {1, 2};
  EXPECT_FALSE(EncodePathFrame("relative", out));
  EXPECT_FALSE(EncodePathFrame("/" + std::string(4095, 'x'), out));
  EXPECT_FALSE(EncodePathFrame(std::string("/a\0b", 4), out));
  EXPECT_EQ(out, (std::vector<uint8_t>{1, 2}));
  EXPECT_TRUE(EncodePathFrame("/" + std::string(4094, 'x'), out));
  EXPECT_EQ(out.size(), 4u + 4096u);
}

class EnvironmentValue {
 public:
  EnvironmentValue(const char* name, const char* value) : name_(name) {
    const char* old = std::getenv(name);
    had_ = old != nullptr;
    if (had_) old_ = old;
    if (value != nullptr) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~EnvironmentValue() {
    if (had_) {
      ::setenv(name_, old_.c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  const char* name_;
  bool had_ = false;
  std::string old_;
};

TEST(InstanceRunFolderTest, PrivateFolderUnderTheRuntimeFolderElseTheCacheFolder) {
  test::ScopedTempFolder temp("tf-run");
  test::ScopedTempFolder cache("tf-cache");
  ::chmod(temp.Path().c_str(), 0700);
  ::chmod(cache.Path().c_str(), 0700);
  EnvironmentValue cacheHome("XDG_CACHE_HOME", cache.Path().c_str());
  const std::string cacheFolder = cache.Path() + "/tintaframe4-run";
  {
    EnvironmentValue runtime("XDG_RUNTIME_DIR", temp.Path().c_str());
    std::string folder;
    ASSERT_TRUE(InstanceRunFolder(folder));
    EXPECT_EQ(folder, temp.Path() + "/tintaframe4");
    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // Open to others, or a symbolic link: not taken; the cache folder serves instead.
    ::chmod(folder.c_str(), 0755);
    ASSERT_TRUE(InstanceRunFolder(folder));
    EXPECT_EQ(folder, cacheFolder);
    ::rmdir((temp.Path() + "/tintaframe4").c_str());
    ASSERT_EQ(::symlink("/tmp", (temp.Path() + "/tintaframe4").c_str()), 0);
    folder.clear();
    ASSERT_TRUE(InstanceRunFolder(folder));
    EXPECT_EQ(folder, cacheFolder);
  }
  {
    // A runtime folder others can write in is not used.
    test::ScopedTempFolder open("tf-open");
    ::chmod(open.Path().c_str(), 0777);
    EnvironmentValue runtime("XDG_RUNTIME_DIR", open.Path().c_str());
    std::string folder;
    ASSERT_TRUE(InstanceRunFolder(folder));
    EXPECT_EQ(folder, cacheFolder);
    struct stat st {};
    EXPECT_NE(::lstat((open.Path() + "/tintaframe4").c_str(), &st), 0);
  }
  {
    // Without a runtime folder: the cache folder, never a name in the shared temporary folder
    // (anyone could make that first).
    EnvironmentValue runtime("XDG_RUNTIME_DIR", nullptr);
    std::string folder;
    ASSERT_TRUE(InstanceRunFolder(folder));
    EXPECT_EQ(folder, cacheFolder);
    struct stat st {};
    ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, ::getuid());
  }
  {
    // ~/.cache when XDG_CACHE_HOME is not set; made when missing.
    test::ScopedTempFolder home("tf-home");
    EnvironmentValue runtime("XDG_RUNTIME_DIR", nullptr);
    EnvironmentValue noCache("XDG_CACHE_HOME", nullptr);
    EnvironmentValue homeValue("HOME", home.Path().c_str());
    std::string folder;
    ASSERT_TRUE(InstanceRunFolder(folder));
    EXPECT_EQ(folder, home.Path() + "/.cache/tintaframe4-run");
  }
  {
    // The cache folder's name taken by a plain file, a link or a folder open to others, and no
    // runtime folder: no folder, said on standard error (not silently).
    EnvironmentValue runtime("XDG_RUNTIME_DIR", nullptr);
    const std::function<void()> squats[] = {
        [&] { std::ofstream(cacheFolder) << "x"; },
        [&] { ASSERT_EQ(::symlink(temp.Path().c_str(), cacheFolder.c_str()), 0); },
        [&] { ASSERT_EQ(::mkdir(cacheFolder.c_str(), 0777), 0); ::chmod(cacheFolder.c_str(), 0777); },
    };
    for (const auto& squat : squats) {
      std::filesystem::remove_all(cacheFolder);
      std::filesystem::remove(cacheFolder);
      squat();
      std::string folder;
      testing::internal::CaptureStderr();
      EXPECT_FALSE(InstanceRunFolder(folder));
      const std::string said = testing::internal::GetCapturedStderr();
      EXPECT_NE(said.find(cacheFolder), std::string::npos) << said;
    }
    std::filesystem::remove_all(cacheFolder);
    std::filesystem::remove(cacheFolder);
  }
}

// A HOME (or a runtime folder below one) that is a link planted in a shared folder such as /tmp,
// pointing into a folder someone else chose and may write into: the run folder, its lock and its
// socket are not made through it, nor the cache folder, and that is said.
TEST(InstanceRunFolderTest, NothingIsMadeThroughAHomeThatIsAPlantedLink) {
  namespace fs = std::filesystem;
  test::ScopedTempFolder root("tf-run-planted");
  ASSERT_FALSE(root.Path().empty());
  const std::string shared = root.Path() + "/shared", target = root.Path() + "/target";
  ASSERT_TRUE(fs::create_directory(shared));
  ASSERT_TRUE(fs::create_directory(target));
  ASSERT_TRUE(fs::create_directory(target + "/run"));
  fs::permissions(shared, fs::perms::all | fs::perms::sticky_bit, fs::perm_options::replace);
  fs::permissions(target, fs::perms::all, fs::perm_options::replace);
  fs::permissions(target + "/run", fs::perms::owner_all, fs::perm_options::replace);
  const std::string home = shared + "/home";
  fs::create_directory_symlink(target, home);
  if (::geteuid() == 0) {
    // Planted by a second user, in a folder of theirs.
    ASSERT_EQ(::lchown(home.c_str(), 12345, 12345), 0);
    ASSERT_EQ(::chown(target.c_str(), 12345, 12345), 0);
  }
  EnvironmentValue cacheHome("XDG_CACHE_HOME", nullptr);
  EnvironmentValue homeValue("HOME", home.c_str());
  for (const char* runtimeFolder : {static_cast<const char*>(nullptr), "/run"}) {
    const std::string runtimePath = runtimeFolder ? home + runtimeFolder : std::string();
    EnvironmentValue runtime("XDG_RUNTIME_DIR", runtimeFolder ? runtimePath.c_str() : nullptr);
    std::string folder;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(InstanceRunFolder(folder)) << folder;
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("single-instance rule is off"), std::string::npos) << said;
    EXPECT_FALSE(fs::exists(target + "/.cache"));
    EXPECT_TRUE(fs::is_empty(target + "/run"));
  }
}

TEST(InstanceRunFolderTest, DisplayNamesAreFileNames) {
  {
    EnvironmentValue display("DISPLAY", ":91.0");
    EXPECT_EQ(InstanceDisplayName(), "_91.0");
  }
  {
    EnvironmentValue display("DISPLAY", "../../etc/x");
    EXPECT_EQ(InstanceDisplayName(), ".._.._etc_x");
  }
  {
    EnvironmentValue display("DISPLAY", nullptr);
    EnvironmentValue wayland("WAYLAND_DISPLAY", nullptr);
    EXPECT_EQ(InstanceDisplayName(), "nodisplay");
  }
}

TEST(InstanceLockTest, OneHolderAtATime) {
  test::ScopedTempFolder temp("tf-lock");
  const std::string path = temp.File("x.lock");
  InstanceLock first, second;
  EXPECT_EQ(first.Take(path), 1);
  EXPECT_EQ(second.Take(path), 0);
  EXPECT_FALSE(second.Held());
  first.Release();
  EXPECT_EQ(second.Take(path), 1);
  EXPECT_EQ(first.Take(temp.File("missing/x.lock")), -1);
  // A symbolic link is never followed.
  ASSERT_EQ(::symlink(path.c_str(), temp.File("link.lock").c_str()), 0);
  EXPECT_EQ(first.Take(temp.File("link.lock")), -1);
}

}  // namespace
}  // namespace tf
