// The atomic save onto a name that is no regular file: a named pipe, a socket or a device node, by
// its own name or at the end of links, is refused with its own reason and stays what it was, with
// no temporary left beside it. One that appears while the file is written is refused by the commit.
// Each runs with unnamed temporaries and, as on a file system without them, named.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/Stream.h"
#include "platform/AtomicSaveFixture.h"
#include "support/RawInstanceSocket.h"

namespace tf {
namespace {

namespace fs = std::filesystem;

class AtomicSaveSpecialFiles : public test::AtomicSaveTest {
 protected:
  AtomicSaveSpecialFiles() : AtomicSaveTest("tf-save-special") {}
  static mode_t KindOf(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? (st.st_mode & S_IFMT) : 0;
  }
};

TEST_P(AtomicSaveSpecialFiles, ANameThatIsNoRegularFileIsRefusedAndKept) {
  struct SCase {
    const char* what;
    const char* special;  // the special file made
    std::function<bool(const std::string& path)> make;
    const char* link;  // a link to it saved through, or nullptr: saved by its own name
  };
  const SCase cases[] = {
      {"a named pipe", "pipe", [](const std::string& p) { return ::mkfifo(p.c_str(), 0644) == 0; }, nullptr},
      {"a link to a named pipe", "pipe", [](const std::string& p) { return ::mkfifo(p.c_str(), 0644) == 0; },
       "x.bmp"},
      {"a socket", "sock",
       [](const std::string& p) {
         const int fd = test::ListenAtSocketPath(p);
         if (fd >= 0) ::close(fd);
         return fd >= 0;
       },
       nullptr},
      // A device node of the null device's numbers, in the test's folder (the superuser only).
      {"a link to a device node", "null",
       [](const std::string& p) { return ::mknod(p.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0; }, "x.te4"},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    const std::string special = PathOf(c.special);
    if (!c.make(special)) {
      ASSERT_NE(std::string(c.special), "pipe");
      continue;  // no sockets or device nodes here
    }
    const mode_t kind = KindOf(special);
    std::string saved = special;
    if (c.link != nullptr) {
      saved = PathOf(c.link);
      ASSERT_EQ(::symlink(c.special, saved.c_str()), 0);
    }
    const std::vector<std::string> names = Names();
    int error = 0;
    bool wrote = false;
    EXPECT_FALSE(SaveFileAtomically(saved, [&](Stream& s) { return wrote = s.WriteExact("data", 4); }, kKeepFileMode,
                                    &error));
    EXPECT_FALSE(wrote) << "refused before anything is written";
    EXPECT_EQ(error, kNotRegularFileError);
    EXPECT_EQ(LastSaveError(), kNotRegularFileError);
    EXPECT_EQ(KindOf(special), kind);
    EXPECT_EQ(Names(), names);
  }
  EXPECT_EQ(SaveErrorText(kNotRegularFileError), "it is not a regular file (a named pipe, a device or a socket)");
  EXPECT_EQ(SaveErrorText(EACCES), std::strerror(EACCES));
}

// A pipe made at the name while the new file was written: the commit refuses it and leaves it.
TEST_P(AtomicSaveSpecialFiles, APipeMadeWhileTheFileIsWrittenIsRefusedByTheCommit) {
  const std::string target = PathOf("late.png");
  AtomicFileWriter writer;
  ASSERT_TRUE(writer.Begin(target));
  ASSERT_TRUE(writer.GetStream().WriteExact("data", 4));
  ASSERT_EQ(::mkfifo(target.c_str(), 0644), 0);
  EXPECT_FALSE(writer.Commit());
  EXPECT_EQ(writer.LastError(), kNotRegularFileError);
  EXPECT_EQ(KindOf(target), static_cast<mode_t>(S_IFIFO));
  EXPECT_EQ(Names(), std::vector<std::string>{"late.png"});
}

INSTANTIATE_TEST_SUITE_P(Temporaries, AtomicSaveSpecialFiles, ::testing::Values(true, false), test::TemporariesName);

}  // namespace
}  // namespace tf
