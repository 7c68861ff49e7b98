// The atomic save through symbolic links: a save writes the file a link names and the link stays a
// link, whatever kind of link (relative, absolute, a chain, one in another folder, one whose file
// does not exist yet); a loop or a link whose folder is missing fails and changes nothing. Each
// runs with unnamed temporaries and, as on a file system without them, named.
#include <gtest/gtest.h>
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

namespace fs = std::filesystem;

class AtomicSaveLinks : public test::AtomicSaveTest {
 protected:
  AtomicSaveLinks() : AtomicSaveTest("tf-save-links") {}
  void SetUp() override {
    AtomicSaveTest::SetUp();
    fs::create_directories(PathOf("docs"));
    fs::create_directories(PathOf("elsewhere/deeper"));
  }
  void Link(const std::string& text, const std::string& at) { ASSERT_EQ(::symlink(text.c_str(), PathOf(at).c_str()), 0) << at; }
  static bool IsLink(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
  }
  static std::string LinkText(const std::string& path) { return fs::read_symlink(path).string(); }
  // Every entry below the test's folder, with its kind: "name@" a link, "name/" a folder.
  std::vector<std::string> Tree() const {
    std::vector<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(dir_)) {
      std::string name = e.path().string().substr(dir_.size() + 1);
      if (e.is_symlink()) {
        name += "@";
      } else if (e.is_directory()) {
        name += "/";
      }
      names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  static bool SaveBytes(const std::string& path, const std::string& bytes, int* error = nullptr) {
    return SaveFileAtomically(path, [&](Stream& s) { return s.WriteExact(bytes.data(), static_cast<int64_t>(bytes.size())); },
                              kKeepFileMode, error);
  }
};

struct SLinkCase {
  const char* what;
  // Links made in order, each "name -> text" (a text starting with "/" is made under the folder).
  std::vector<std::pair<const char*, const char*>> links;
  const char* saved;   // the name the save is given
  const char* target;  // the file it writes
  bool targetExists;
};

const SLinkCase kLinkCases[] = {
    {"relative, same folder", {{"docs/pic.tfi", "real.tfi"}}, "docs/pic.tfi", "docs/real.tfi", true},
    {"absolute", {{"docs/pic.tfi", "/docs/real.tfi"}}, "docs/pic.tfi", "docs/real.tfi", true},
    {"relative, another folder", {{"docs/pic.tfi", "../elsewhere/deeper/real.tfi"}}, "docs/pic.tfi",
     "elsewhere/deeper/real.tfi", true},
    {"absolute, another folder", {{"docs/pic.tfi", "/elsewhere/real.tfi"}}, "docs/pic.tfi", "elsewhere/real.tfi",
     true},
    {"relative, into a subfolder", {{"pic.tfi", "elsewhere/deeper/real.tfi"}}, "pic.tfi", "elsewhere/deeper/real.tfi",
     true},
    {"a chain across folders",
     {{"docs/pic.tfi", "../elsewhere/hop1"}, {"elsewhere/hop1", "/elsewhere/deeper/hop2"},
      {"elsewhere/deeper/hop2", "../real.tfi"}},
     "docs/pic.tfi",
     "elsewhere/real.tfi",
     true},
    {"dangling: the file is made", {{"docs/pic.tfi", "../elsewhere/new.tfi"}}, "docs/pic.tfi", "elsewhere/new.tfi",
     false},
    {"a chain ending dangling", {{"docs/pic.tfi", "hop"}, {"docs/hop", "/elsewhere/deeper/new.tfi"}}, "docs/pic.tfi",
     "elsewhere/deeper/new.tfi", false},
    {"through a linked folder", {{"linked", "elsewhere/deeper"}, {"docs/pic.tfi", "../linked/real.tfi"}},
     "docs/pic.tfi", "elsewhere/deeper/real.tfi", true},
};

// A save through a link writes the file the link names, keeps that file's mode, and leaves every
// link as it was; nothing else is left in any folder.
TEST_P(AtomicSaveLinks, ASaveThroughALinkWritesTheFileItNamesAndTheLinkStays) {
  for (const SLinkCase& c : kLinkCases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir_);
    fs::create_directories(PathOf("docs"));
    fs::create_directories(PathOf("elsewhere/deeper"));
    std::vector<std::pair<std::string, std::string>> made;
    for (const auto& [at, text] : c.links) {
      const std::string t = text[0] == '/' ? dir_ + text : std::string(text);
      Link(t, at);
      made.emplace_back(PathOf(at), t);
    }
    const std::string target = PathOf(c.target);
    if (c.targetExists) {
      WriteFile(target, "old");
      ::chmod(target.c_str(), 0640);
    }
    const std::vector<std::string> before = Tree();

    AtomicFileWriter writer;
    ASSERT_TRUE(writer.Begin(PathOf(c.saved))) << writer.LastError();
    EXPECT_EQ(fs::weakly_canonical(writer.TargetPath()), fs::weakly_canonical(target)) << writer.TargetPath();
    // The temporary is made (or, unnamed, will be named) beside the file it replaces.
    EXPECT_EQ(fs::canonical(fs::path(writer.TempPath()).parent_path()), fs::canonical(fs::path(target).parent_path()));
    ASSERT_TRUE(writer.GetStream().WriteExact("new", 3));
    ASSERT_TRUE(writer.Commit()) << writer.LastError();

    EXPECT_EQ(ReadFile(target), "new");
    EXPECT_EQ(ReadFile(PathOf(c.saved)), "new");
    for (const auto& [at, text] : made) {
      EXPECT_TRUE(IsLink(at)) << at;
      EXPECT_EQ(LinkText(at), text) << at;
    }
    EXPECT_EQ(ModeOf(target), c.targetExists ? 0640u : (0666u & ~[] {
      const mode_t mask = ::umask(0);
      ::umask(mask);
      return mask;
    }()));
    std::vector<std::string> expected = before;
    if (!c.targetExists) {
      expected.push_back(c.target);
      std::sort(expected.begin(), expected.end());
    }
    EXPECT_EQ(Tree(), expected);

    // Again, through the one-call save.
    ASSERT_TRUE(SaveBytes(PathOf(c.saved), "again"));
    EXPECT_EQ(ReadFile(target), "again");
    EXPECT_EQ(Tree(), expected);
  }
}

// A loop of links, a chain longer than the system follows, and a link into a folder that does not
// exist fail with the system's reason and change nothing; 40 links in a row are followed.
TEST_P(AtomicSaveLinks, LoopsAndLinksIntoMissingFoldersFailAndChangeNothing) {
  Link("self.tfi", "self.tfi");
  Link("b.tfi", "a.tfi");
  Link(dir_ + "/docs/../a.tfi", "b.tfi");
  Link(dir_ + "/b.tfi", "docs/c.tfi");
  Link("missing/new.tfi", "lost.tfi");
  const struct {
    const char* name;
    int error;
  } cases[] = {{"self.tfi", ELOOP}, {"a.tfi", ELOOP}, {"docs/c.tfi", ELOOP}, {"lost.tfi", ENOENT}};
  const std::vector<std::string> before = Tree();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AtomicFileWriter writer;
    EXPECT_FALSE(writer.Begin(PathOf(c.name)));
    EXPECT_EQ(writer.LastError(), c.error);
    EXPECT_EQ(LastSaveError(), c.error);
    int error = 0;
    EXPECT_FALSE(SaveBytes(PathOf(c.name), "new", &error));
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(Tree(), before);
  }

  // A chain of 40 links is followed; one of 41 is taken for a loop.
  fs::create_directories(PathOf("chain"));
  WriteFile(PathOf("chain/end.tfi"), "old");
  std::string next = "end.tfi";
  for (int i = 1; i <= 41; ++i) {
    const std::string name = std::string("chain/l").append(std::to_string(i));
    Link(next, name);
    next = std::string("l").append(std::to_string(i));
  }
  EXPECT_TRUE(SaveBytes(PathOf("chain/l40"), "forty"));
  EXPECT_EQ(LastSaveError(), 0) << "a save that went leaves no reason behind";
  EXPECT_EQ(ReadFile(PathOf("chain/end.tfi")), "forty");
  int error = 0;
  EXPECT_FALSE(SaveBytes(PathOf("chain/l41"), "too far", &error));
  EXPECT_EQ(error, ELOOP);
  EXPECT_EQ(LastSaveError(), ELOOP);
  EXPECT_EQ(ReadFile(PathOf("chain/end.tfi")), "forty");
  EXPECT_TRUE(IsLink(PathOf("chain/l41")));
}

// The read-only refusal, the owner and group kept and the cut of a long name go by the file the
// link names, not by the link.
TEST_P(AtomicSaveLinks, RefusalOwnerAndLongNamesGoByTheLinkedFile) {
  // A read-only file behind a link is refused, the link and the file kept.
  WriteFile(PathOf("elsewhere/locked.tfi"), "old");
  ::chmod(PathOf("elsewhere/locked.tfi").c_str(), 0444);
  Link("../elsewhere/locked.tfi", "docs/locked.tfi");
  int error = 0;
  EXPECT_FALSE(SaveBytes(PathOf("docs/locked.tfi"), "new", &error));
  EXPECT_EQ(error, EACCES);
  EXPECT_EQ(ReadFile(PathOf("elsewhere/locked.tfi")), "old");
  EXPECT_TRUE(IsLink(PathOf("docs/locked.tfi")));
  EXPECT_EQ(ModeOf(PathOf("elsewhere/locked.tfi")), 0444u);

  // A short link to a name of 255 bytes: the temporary's name is cut to fit the linked file's
  // folder; a link of 255 bytes to a short name needs no cut.
  const std::string longName(255, 'n');
  WriteFile(PathOf("elsewhere/" + longName), "old");
  Link("../elsewhere/" + longName, "docs/short.tfi");
  AtomicFileWriter writer;
  ASSERT_TRUE(writer.Begin(PathOf("docs/short.tfi"))) << writer.LastError();
  ASSERT_TRUE(writer.GetStream().WriteExact("new", 3));
  EXPECT_LE(fs::path(writer.TempPath()).filename().string().size(), 255u);
  EXPECT_EQ(fs::canonical(fs::path(writer.TempPath()).parent_path()), fs::canonical(PathOf("elsewhere")));
  ASSERT_TRUE(writer.Commit()) << writer.LastError();
  EXPECT_EQ(ReadFile(PathOf("elsewhere/" + longName)), "new");
  EXPECT_TRUE(IsLink(PathOf("docs/short.tfi")));
  WriteFile(PathOf("elsewhere/short.tfi"), "old");
  Link("../elsewhere/short.tfi", "docs/" + longName);
  EXPECT_TRUE(SaveBytes(PathOf("docs/" + longName), "new"));
  EXPECT_EQ(ReadFile(PathOf("elsewhere/short.tfi")), "new");
  EXPECT_TRUE(IsLink(PathOf("docs/" + longName)));

  // Owner and group: the superuser saving through a link to another user's file leaves it theirs.
  if (::geteuid() != 0) return;
  const uid_t nobody = 65534;
  WriteFile(PathOf("elsewhere/theirs.tfi"), "theirs");
  ASSERT_EQ(::chown(PathOf("elsewhere/theirs.tfi").c_str(), nobody, nobody), 0);
  ASSERT_EQ(::chmod(PathOf("elsewhere/theirs.tfi").c_str(), 0604), 0);
  Link(dir_ + "/elsewhere/theirs.tfi", "docs/theirs.tfi");
  ASSERT_TRUE(SaveBytes(PathOf("docs/theirs.tfi"), "saved"));
  struct stat st {};
  ASSERT_EQ(::stat(PathOf("elsewhere/theirs.tfi").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, nobody);
  EXPECT_EQ(st.st_gid, nobody);
  EXPECT_EQ(st.st_mode & 07777, 0604u);
  EXPECT_EQ(ReadFile(PathOf("elsewhere/theirs.tfi")), "saved");
  EXPECT_TRUE(IsLink(PathOf("docs/theirs.tfi")));
}

INSTANTIATE_TEST_SUITE_P(Temporaries, AtomicSaveLinks, ::testing::Bool(), test::TemporariesName);

}  // namespace
}  // namespace tf
