// The atomic save at the edges of what the system allows: names near the longest a folder takes,
// targets that could not be written in place (read-only files), and writes past the process's
// file-size limit. Each runs with unnamed temporaries and, as on a file system without them, named.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/AtomicSaveFixture.h"
#include "platform/Stream.h"

namespace tf {
namespace {

class AtomicSaveLimits : public test::AtomicSaveTest {
 protected:
  AtomicSaveLimits() : AtomicSaveTest("tf-save-limits") {}
};

std::string NameOfPath(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

bool IsUtf8(const std::string& s) {
  for (size_t i = 0; i < s.size();) {
    const auto c = static_cast<uint8_t>(s[i]);
    const size_t length = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
    if (length == 0 || i + length > s.size()) return false;
    for (size_t k = 1; k < length; ++k)
      if ((static_cast<uint8_t>(s[i + k]) & 0xC0) != 0x80) return false;
    i += length;
  }
  return true;
}

// A file name of exactly `bytes` bytes: ASCII, or three-byte characters ("あ") after an ASCII
// lead of 0 to 2 bytes, so that the lengths put the cut at every place inside a character.
std::string NameOfLength(size_t bytes, bool multibyte) {
  if (!multibyte) return std::string(bytes - 4, 'n') + ".tfi";
  std::string name(bytes % 3, 'a');
  while (name.size() < bytes) name += "\xE3\x81\x82";
  return name;
}

// Names of 243 to 255 bytes open, so they save too: the temporary's name stays within the
// folder's limit (cut at a character of UTF-8, or at bytes for a name that is not UTF-8), hidden,
// and the next save still sweeps a temporary of that name left behind.
TEST_P(AtomicSaveLimits, NamesUpToTheLongestTheFolderTakesAreSaved) {
  const long longest = ::pathconf(dir_.c_str(), _PC_NAME_MAX);
  ASSERT_GE(longest, 255);
  std::vector<std::string> names;
  for (size_t bytes = 243; bytes <= 255; ++bytes) {
    names.push_back(NameOfLength(bytes, false));
    names.push_back(NameOfLength(bytes, true));
  }
  names.emplace_back(255, '\xE3');  // not UTF-8: cut at its bytes
  for (const std::string& name : names) {
    SCOPED_TRACE(std::to_string(name.size()) + " bytes: " + name.substr(0, 12));
    const std::string target = PathOf(name);
    WriteFile(target, "old");
    ASSERT_EQ(ReadFile(target), "old");  // the system takes the name

    AtomicFileWriter writer;
    ASSERT_TRUE(writer.Begin(target)) << writer.LastError();
    const std::string temp = NameOfPath(writer.TempPath());
    EXPECT_LE(temp.size(), 255u);
    EXPECT_EQ(temp[0], '.');
    if (IsUtf8(name)) {
      EXPECT_TRUE(IsUtf8(temp));
    }
    ASSERT_TRUE(writer.GetStream().WriteExact("new", 3));
    ASSERT_TRUE(writer.Commit()) << writer.LastError();
    EXPECT_EQ(ReadFile(target), "new");
    EXPECT_EQ(Names(), std::vector<std::string>{name});

    // A temporary of this naming that nobody holds (a save killed between link and rename) goes
    // with the next save.
    const std::string stale = temp.substr(0, temp.size() - 6) + "Stale9";
    WriteFile(PathOf(stale), "left behind");
    ASSERT_TRUE(std::filesystem::exists(PathOf(stale)));
    ASSERT_TRUE(SaveFileAtomically(target, [](Stream& s) { return s.WriteExact("next", 4); }));
    EXPECT_EQ(ReadFile(target), "next");
    EXPECT_EQ(Names(), std::vector<std::string>{name});
    std::filesystem::remove(target);
  }
}

struct SModeCase {
  mode_t mode;
  bool refusedForOwner;  // as the file's owner, an ordinary user
  bool refusedForRoot;   // as the superuser, whom the system lets write anything
};

// A file that could not be written in place is not replaced: no write permission for anyone is
// read-only for every user, the superuser too; for an ordinary user its own permissions count.
// The file keeps its bytes and its mode; a writable file keeps its mode through the save.
const SModeCase kModeCases[] = {
    {0444, true, true}, {0400, true, true}, {0000, true, true}, {0555, true, true},
    {0464, true, false}, {0644, false, false}, {0600, false, false}, {0640, false, false}, {0222, false, false},
};

// Runs every case as the current user: true when each went as it should.
::testing::AssertionResult SavesByMode(const std::string& folder, bool root) {
  for (const SModeCase& c : kModeCases) {
    const std::string target = folder + "/doc.tfi";
    std::filesystem::remove(target);
    {
      FileStream file;
      if (!file.Create(target) || !file.WriteExact("old", 3)) return ::testing::AssertionFailure() << "setup";
    }
    ::chmod(target.c_str(), c.mode);
    const bool refused = root ? c.refusedForRoot : c.refusedForOwner;
    int error = -1;
    const bool saved = SaveFileAtomically(target, [](Stream& s) { return s.WriteExact("new", 3); }, kKeepFileMode, &error);
    struct stat st {};
    ::stat(target.c_str(), &st);
    size_t entries = static_cast<size_t>(std::distance(std::filesystem::directory_iterator(folder), {}));
    ::chmod(target.c_str(), 0600);
    MemoryStream read;
    read.LoadFromFile(target);
    const std::string bytes(read.Bytes().begin(), read.Bytes().end());
    if (saved == refused || (refused && error != EACCES) || bytes != (refused ? "old" : "new") ||
        (st.st_mode & 07777) != c.mode || entries != 1 || RefusesReplacing(folder + "/none"))
      return ::testing::AssertionFailure() << "mode " << std::oct << c.mode << std::dec << (root ? " as root" : "")
                                           << ": saved " << saved << ", errno " << error << ", bytes " << bytes
                                           << ", mode after " << std::oct << (st.st_mode & 07777) << std::dec
                                           << ", entries " << entries;
  }
  return ::testing::AssertionSuccess();
}

TEST_P(AtomicSaveLimits, AFileThatCouldNotBeWrittenInPlaceIsNotReplaced) {
  const bool root = ::geteuid() == 0;
  EXPECT_TRUE(SavesByMode(dir_, root));
  if (!root) return;
  // The superuser runs the cases once more as an ordinary user who owns the folder and files.
  const uid_t nobody = 65534;
  ASSERT_EQ(::chown(dir_.c_str(), nobody, nobody), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::setgid(nobody) != 0 || ::setuid(nobody) != 0) _exit(2);
    _exit(SavesByMode(dir_, false) ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "as an ordinary user";

  // A file of another user's in the user's own folder, which the user may not write: renaming
  // over it needs only the folder's permission, writing it in place is refused.
  const std::string target = PathOf("theirs.tfi");
  WriteFile(target, "theirs");
  ::chmod(target.c_str(), 0644);  // root's, readable by all
  const pid_t other = ::fork();
  ASSERT_GE(other, 0);
  if (other == 0) {
    if (::setgid(nobody) != 0 || ::setuid(nobody) != 0) _exit(2);
    int error = 0;
    const bool saved = SaveFileAtomically(target, [](Stream& s) { return s.WriteExact("mine", 4); }, kKeepFileMode, &error);
    _exit(!saved && error == EACCES ? 0 : 1);
  }
  ASSERT_EQ(::waitpid(other, &status, 0), other);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(ReadFile(target), "theirs");
}

// A save keeps the file's owner and group where the system allows: the superuser saving a file of
// another user's leaves it that user's; an ordinary user's save of a file whose group is one of
// the user's keeps that group.
TEST_P(AtomicSaveLimits, ASaveKeepsTheFilesOwnerAndGroup) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs the superuser";
  const uid_t nobody = 65534;
  const std::string target = PathOf("theirs.tfi");
  WriteFile(target, "theirs");
  ASSERT_EQ(::chown(target.c_str(), nobody, nobody), 0);
  ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
  ASSERT_TRUE(SaveFileAtomically(target, [](Stream& s) { return s.WriteExact("saved", 5); }));
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, nobody);
  EXPECT_EQ(st.st_gid, nobody);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(ReadFile(target), "saved");
  // A file of the saver's own stays the saver's.
  const std::string mine = PathOf("mine.tfi");
  WriteFile(mine, "mine");
  ASSERT_TRUE(SaveFileAtomically(mine, [](Stream& s) { return s.WriteExact("again", 5); }));
  ASSERT_EQ(::stat(mine.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 0u);
}

// The superuser's save keeps whichever of the file's owner and group is not the superuser's own:
// most often a file of one's own in a shared project group (0660), whose group alone differs.
TEST_P(AtomicSaveLimits, ASaveKeepsAnOwnerOrAGroupThatAloneDiffers) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs the superuser";
  const uid_t me = ::geteuid();
  const gid_t myGroup = ::getegid();
  const uid_t nobody = 65534;
  const gid_t project = 4242;
  ASSERT_NE(myGroup, project);
  struct Case {
    const char* what;
    uid_t uid;
    gid_t gid;
    mode_t mode;
  };
  const Case cases[] = {
      {"the group alone differs", me, project, 0660},
      {"the owner alone differs", nobody, myGroup, 0640},
      {"both differ", nobody, project, 0660},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string target = PathOf("shared.tfi");
    WriteFile(target, "old");
    ASSERT_EQ(::chown(target.c_str(), c.uid, c.gid), 0);
    ASSERT_EQ(::chmod(target.c_str(), c.mode), 0);
    ASSERT_TRUE(SaveFileAtomically(target, [](Stream& s) { return s.WriteExact("saved", 5); }));
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, c.uid);
    EXPECT_EQ(st.st_gid, c.gid);
    EXPECT_EQ(st.st_mode & 07777, c.mode);
    EXPECT_EQ(ReadFile(target), "saved");
    EXPECT_EQ(Names(), std::vector<std::string>{"shared.tfi"});
    std::filesystem::remove(target);
  }
}

// An ordinary user saving a file of another user's that the user may write: the owner cannot be
// given away, so the new file is the saver's, but a group the saver belongs to (a shared project
// group) is kept, and the project's other members keep their access. A group the saver is not in
// cannot be given: the file takes the saver's own group, as any new file.
TEST_P(AtomicSaveLimits, AnOrdinaryUsersSaveKeepsAGroupOfTheirsThoughNotTheOwner) {
  if (::geteuid() != 0) GTEST_SKIP() << "saving as another user needs the superuser";
  const uid_t nobody = 65534;
  const gid_t project = 4242;
  const gid_t foreign = 4343;
  struct Case {
    const char* name;
    gid_t group;  // the file's, owned by the superuser
    mode_t mode;  // writable by the saver: through the group, or by anyone
    gid_t kept;   // the group after the save
  };
  const Case cases[] = {
      {"project.tfi", project, 0660, project},
      {"foreign.tfi", foreign, 0666, nobody},
  };
  // The user's own folder, in which the user may rename over files.
  ASSERT_EQ(::chown(dir_.c_str(), nobody, nobody), 0);
  for (const Case& c : cases) {
    WriteFile(PathOf(c.name), "theirs");
    ASSERT_EQ(::chown(PathOf(c.name).c_str(), 0, c.group), 0);
    ASSERT_EQ(::chmod(PathOf(c.name).c_str(), c.mode), 0);
  }
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The user nobody, a member of the project group besides its own.
    if (::setgroups(1, &project) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0) _exit(2);
    int failed = 0;
    for (const Case& c : cases) {
      int error = 0;
      if (!SaveFileAtomically(PathOf(c.name), [](Stream& s) { return s.WriteExact("mine", 4); }, kKeepFileMode,
                              &error))
        failed = 10 + error;
    }
    _exit(failed);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0) << "2: could not become the user; 10 + errno: a save failed";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    struct stat st {};
    ASSERT_EQ(::stat(PathOf(c.name).c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, nobody);
    EXPECT_EQ(st.st_gid, c.kept);
    EXPECT_EQ(st.st_mode & 07777, c.mode);
    EXPECT_EQ(ReadFile(PathOf(c.name)), "mine");
  }
  EXPECT_EQ(Names(), (std::vector<std::string>{"foreign.tfi", "project.tfi"}));
}

// A file made read-only while its new contents were written is not replaced either.
TEST_P(AtomicSaveLimits, AFileMadeReadOnlyDuringTheSaveIsKept) {
  const std::string target = PathOf("doc.tfi");
  WriteFile(target, "old");
  AtomicFileWriter writer;
  ASSERT_TRUE(writer.Begin(target));
  ASSERT_TRUE(writer.GetStream().WriteExact("new", 3));
  ::chmod(target.c_str(), 0444);
  EXPECT_FALSE(writer.Commit());
  EXPECT_EQ(writer.LastError(), EACCES);
  EXPECT_EQ(ReadFile(target), "old");
  EXPECT_EQ(ModeOf(target), 0444u);
  EXPECT_EQ(Names(), std::vector<std::string>{"doc.tfi"});
}

// Under a file-size limit (ulimit -f), with the program's start-up setting of the signal, a save
// past the limit fails with EFBIG and keeps the old file, and the process lives on; without it
// the first write past the limit would end the process (SIGXFSZ).
TEST_P(AtomicSaveLimits, ASavePastTheFileSizeLimitFailsAndTheProcessLivesOn) {
  const std::string target = PathOf("doc.tfi");
  WriteFile(target, "old");
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_DFL);  // as a process starts, whatever this one inherited
    IgnoreFileSizeSignal();
    const rlimit limit{64 * 1024, 64 * 1024};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(10);
    // The bytes up to the limit are taken, the rest refused: a short write, then EFBIG.
    FileStream plain;
    if (!plain.Create(PathOf("plain.bin"))) _exit(11);
    const std::vector<char> bytes(256 * 1024, 'x');
    if (plain.Write(bytes.data(), 100 * 1024) != 64 * 1024 || plain.LastError() != EFBIG) _exit(12);
    if (plain.WriteExact(bytes.data(), 1)) _exit(13);
    plain.Close();
    std::filesystem::remove(PathOf("plain.bin"));
    int error = 0;
    // Whole, or in small writes.
    if (SaveFileAtomically(target, [&](Stream& s) { return s.WriteExact(bytes.data(), 256 * 1024); }, kKeepFileMode,
                           &error))
      _exit(14);
    if (SaveFileAtomically(target, [&](Stream& s) {
          for (int i = 0; i < 256; ++i)
            if (!s.WriteExact(bytes.data(), 1024)) return false;
          return true;
        }))
      _exit(15);
    // A save within the limit still goes.
    if (!SaveFileAtomically(PathOf("small.bin"), [&](Stream& s) { return s.WriteExact(bytes.data(), 1024); })) _exit(16);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_FALSE(WIFSIGNALED(status)) << "ended by signal " << WTERMSIG(status);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(ReadFile(target), "old");
  EXPECT_EQ(Names(), (std::vector<std::string>{"doc.tfi", "small.bin"}));
}

INSTANTIATE_TEST_SUITE_P(Temporaries, AtomicSaveLimits, ::testing::Bool(), test::TemporariesName);

}  // namespace
}  // namespace tf
