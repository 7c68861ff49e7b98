// Renders of the real program whose outputs cannot be written end with 9 and say on standard error
// which output was not written and why, the system's reason where a save failed with one: past the
// file-size limit, a read-only picture or copy, an output folder that is a file or another user's,
// a first-version recording too short to seal, a named pipe or a socket where an output goes. The
// copy of the recording follows only a written picture: when the picture fails, the copy is named
// as not written and why. A render whose output name is a symbolic link writes the file the link
// names and ends 8, the link kept.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/Stream.h"
#include "shell/ChildRun.h"
#include "support/RawInstanceSocket.h"
#include "support/OldStreamBuilder.h"
#include "support/TempFolder.h"

namespace tf {
namespace {

namespace fs = std::filesystem;

using test::BytesOf;
using test::NamesIn;
using Outcome = test::ChildRun;

// Runs the program with settings and runtime folders of its own under `work`, named by `name`, as
// the user nobody when asked (the superuser only), under a file-size limit when given.
Outcome RunRender(const std::vector<std::string>& args, const std::string& work, const std::string& name,
                  rlim_t limitBytes = 0, bool asNobody = false) {
  return test::RunProgramChild(args, work + "/" + name + "-", limitBytes, asNobody);
}

class RenderOutputFailures : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(painting_.empty());
    // Readable by every user: one case runs the program as another user.
    ::chmod(work_.Path().c_str(), 0755);
    ::chmod(painting_.c_str(), 0644);
  }
  // A first-version recording of `strokes` strokes after a new canvas (events: strokes + 2).
  std::string OlderRecording(const char* name, int32_t strokes, uint16_t width = 40, uint16_t height = 30) {
    test::OldStreamBuilder b;
    b.NewCanvas(width, height);
    for (int32_t i = 0; i < strokes; ++i) b.Stroke(0, 0, 0x203040u, 3, {{5, 5, 1}, {20, static_cast<int16_t>(i % 30), 1}});
    b.End();
    const std::string path = work_.File(name);
    test::WriteFileBytes(path, b.bytes);
    return path;
  }

  test::ScopedTempFolder work_{"tf-render-outputs"};
  const std::string painting_ = work_.CopyOfFixture("player_painting.te4");
};

TEST_F(RenderOutputFailures, EachOutputThatIsNotWrittenIsNamedWithItsReason) {
  // The picture's size, from a run that writes it.
  const std::string free = work_.File("free");
  Outcome run = RunRender({"-render", "-o:" + free, painting_}, work_.Path(), "free");
  ASSERT_EQ(run.status, 8) << run.errors;
  EXPECT_EQ(run.errors.find("could not be written"), std::string::npos) << run.errors;
  const auto pictureBytes = static_cast<rlim_t>(fs::file_size(free + "/player_painting.bmp"));

  const bool root = ::geteuid() == 0;
  struct Case {
    const char* what;
    std::function<std::string()> prepare;  // makes the output folder's state; returns the -o value
    std::vector<std::string> recording;    // empty: the painting
    rlim_t limit;
    bool asNobody;
    std::vector<std::string> kept;  // the output folder's names afterwards
    std::function<std::string(const std::string& out)> said;
    // The copy's own line when the picture failed before it (null: the copy was tried).
    std::function<std::string(const std::string& out)> copySaid = nullptr;
  };
  const std::string older = OlderRecording("short.wpe", 10);
  // Long enough to seal, its picture far bigger than its sealed copy.
  const std::string sealable = OlderRecording("long.wpe", 60, 200, 150);
  run = RunRender({"-render", "-o:" + work_.File("older-free"), sealable}, work_.Path(), "older-free");
  ASSERT_EQ(run.status, 8) << run.errors;
  ASSERT_EQ(NamesIn(work_.File("older-free")), (std::vector<std::string>{"long.bmp", "long.wpe"}));
  const auto olderPictureBytes = static_cast<rlim_t>(fs::file_size(work_.File("older-free/long.bmp")));
  ASSERT_LT(fs::file_size(work_.File("older-free/long.wpe")) * 4, olderPictureBytes);
  const auto copyAfterPicture = [](const char* copy, const char* name) {
    return [copy, name](const std::string& out) {
      return std::string("the ") + copy + " \"" + out + "/" + name +
             "\" was not written: the picture could not be written, and the copy is made only after it";
    };
  };
  const auto noProtectedCopy = copyAfterPicture("protected copy", "player_painting.te4");
  const auto noSealedCopy = copyAfterPicture("sealed copy", "long.wpe");
  const Case cases[] = {
      {"past the file-size limit",
       [&] {
         fs::create_directories(work_.File("limited"));
         return work_.File("limited");
       },
       {}, pictureBytes / 2, false, {},
       [](const std::string& out) {
         return "the picture \"" + out + "/player_painting.bmp\" could not be written: " + std::strerror(EFBIG);
       },
       noProtectedCopy},
      {"a read-only picture",
       [&] {
         fs::create_directories(work_.File("locked"));
         std::ofstream(work_.File("locked/player_painting.bmp")) << "old";
         ::chmod(work_.File("locked/player_painting.bmp").c_str(), 0444);
         return work_.File("locked");
       },
       {}, 0, false, {"player_painting.bmp"},
       [](const std::string& out) {
         return "the picture \"" + out + "/player_painting.bmp\" could not be written: " + std::strerror(EACCES);
       },
       noProtectedCopy},
      {"a read-only protected copy",
       [&] {
         fs::create_directories(work_.File("copy-locked"));
         std::ofstream(work_.File("copy-locked/player_painting.te4")) << "old";
         ::chmod(work_.File("copy-locked/player_painting.te4").c_str(), 0444);
         return work_.File("copy-locked");
       },
       {}, 0, false, {"player_painting.bmp", "player_painting.te4"},
       [](const std::string& out) {
         return "the protected copy \"" + out + "/player_painting.te4\" could not be written: " +
                std::strerror(EACCES);
       }},
      {"-o naming a file",
       [&] {
         std::ofstream(work_.File("a-file")) << "not a folder";
         return work_.File("a-file");
       },
       {}, 0, false, {},
       [](const std::string& out) {
         return "the picture \"" + out + "/player_painting.bmp\" could not be written: the output folder \"" + out +
                "\" could not be made: " + std::strerror(ENOTDIR);
       },
       noProtectedCopy},
      {"-o naming a folder of another user's",
       [&] {
         fs::create_directories(work_.File("theirs"));
         ::chmod(work_.File("theirs").c_str(), root ? 0755 : 0555);  // root's; for a plain user, its own locked
         return work_.File("theirs");
       },
       {}, 0, root, {},
       [](const std::string& out) {
         return "the picture \"" + out + "/player_painting.bmp\" could not be written: " + std::strerror(EACCES);
       },
       noProtectedCopy},
      {"a picture through a link to a named pipe",
       [&] {
         fs::create_directories(work_.File("pipe"));
         ::mkfifo(work_.File("pipe/fifo").c_str(), 0644);
         ::symlink("fifo", work_.File("pipe/player_painting.bmp").c_str());
         return work_.File("pipe");
       },
       {}, 0, false, {"fifo", "player_painting.bmp"},
       [](const std::string& out) {
         return "the picture \"" + out + "/player_painting.bmp\" could not be written: " +
                SaveErrorText(kNotRegularFileError);
       },
       noProtectedCopy},
      {"a protected copy that is a socket",
       [&] {
         fs::create_directories(work_.File("socket"));
         const int fd = test::ListenAtSocketPath(work_.File("socket/player_painting.te4"));
         if (fd >= 0) ::close(fd);
         return work_.File("socket");
       },
       {}, 0, false, {"player_painting.bmp", "player_painting.te4"},
       [](const std::string& out) {
         return "the protected copy \"" + out + "/player_painting.te4\" could not be written: " +
                SaveErrorText(kNotRegularFileError);
       }},
      {"a first-version recording too short to seal",
       [&] { return work_.File("short"); },
       {older}, 0, false, {"short.bmp"},
       [](const std::string& out) {
         return "the sealed copy \"" + out +
                "/short.wpe\" could not be written: the recording holds 12 events with its end, and a sealed copy "
                "needs at least 48";
       }},
      // A first-version recording: the picture fails, the sealed copy is not made.
      {"a first-version picture through a link to a named pipe",
       [&] {
         fs::create_directories(work_.File("older-pipe"));
         ::mkfifo(work_.File("older-pipe/fifo").c_str(), 0644);
         ::symlink("fifo", work_.File("older-pipe/long.bmp").c_str());
         return work_.File("older-pipe");
       },
       {sealable}, 0, false, {"fifo", "long.bmp"},
       [](const std::string& out) {
         return "the picture \"" + out + "/long.bmp\" could not be written: " + SaveErrorText(kNotRegularFileError);
       },
       noSealedCopy},
      {"a read-only first-version picture",
       [&] {
         fs::create_directories(work_.File("older-locked"));
         std::ofstream(work_.File("older-locked/long.bmp")) << "old";
         ::chmod(work_.File("older-locked/long.bmp").c_str(), 0444);
         return work_.File("older-locked");
       },
       {sealable}, 0, false, {"long.bmp"},
       [](const std::string& out) {
         return "the picture \"" + out + "/long.bmp\" could not be written: " + std::strerror(EACCES);
       },
       noSealedCopy},
      {"a first-version picture past the file-size limit, its copy within it",
       [&] {
         fs::create_directories(work_.File("older-limited"));
         return work_.File("older-limited");
       },
       {sealable}, olderPictureBytes / 2, false, {},
       [](const std::string& out) {
         return "the picture \"" + out + "/long.bmp\" could not be written: " + std::strerror(EFBIG);
       },
       noSealedCopy},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string out = c.prepare();
    std::vector<std::string> args{"-render", "-o:" + out};
    args.push_back(c.recording.empty() ? painting_ : c.recording[0]);
    std::vector<std::string> before = NamesIn(out);
    run = RunRender(args, work_.Path(), fs::path(out).filename().string(), c.limit, c.asNobody);
    ASSERT_FALSE(run.signalled) << run.errors;
    EXPECT_EQ(run.status, 9) << run.errors;
    const std::string said = "tintaframe4: " + c.said(out) + "\n";
    EXPECT_NE(run.errors.find(said), std::string::npos) << "wanted: " << said << "got: " << run.errors;
    if (c.copySaid) {
      const std::string copy = "tintaframe4: " + c.copySaid(out) + "\n";
      EXPECT_NE(run.errors.find(copy), std::string::npos) << "wanted: " << copy << "got: " << run.errors;
    } else {
      EXPECT_EQ(run.errors.find("was not written"), std::string::npos) << run.errors;
    }
    EXPECT_EQ(NamesIn(out), c.kept);
  }
  // What was there is kept.
  EXPECT_EQ(BytesOf(work_.File("locked/player_painting.bmp")), "old");
  EXPECT_EQ(BytesOf(work_.File("copy-locked/player_painting.te4")), "old");
  EXPECT_EQ(BytesOf(work_.File("a-file")), "not a folder");
  EXPECT_TRUE(fs::is_fifo(work_.File("pipe/fifo")));
  EXPECT_TRUE(fs::is_symlink(work_.File("pipe/player_painting.bmp")));
  EXPECT_TRUE(fs::is_socket(work_.File("socket/player_painting.te4")));
}

// Outputs named by symbolic links (the picture a link into another folder, the protected copy a
// link whose file does not exist yet): the files the links name are written, the links stay.
TEST_F(RenderOutputFailures, OutputsThatAreLinksWriteTheFilesTheyName) {
  const std::string out = work_.File("out");
  const std::string elsewhere = work_.File("elsewhere");
  fs::create_directories(out);
  fs::create_directories(elsewhere);
  std::ofstream(elsewhere + "/picture.bmp") << "old";
  ASSERT_EQ(::symlink("../elsewhere/picture.bmp", (out + "/player_painting.bmp").c_str()), 0);
  ASSERT_EQ(::symlink((elsewhere + "/copy.te4").c_str(), (out + "/player_painting.te4").c_str()), 0);
  const Outcome run = RunRender({"-render", "-o:" + out, painting_}, work_.Path(), "linked");
  ASSERT_EQ(run.status, 8) << run.errors;
  EXPECT_TRUE(fs::is_symlink(out + "/player_painting.bmp"));
  EXPECT_TRUE(fs::is_symlink(out + "/player_painting.te4"));
  // The picture is the one a render without links writes.
  const Outcome plain = RunRender({"-render", "-o:" + work_.File("plain"), painting_}, work_.Path(), "plain");
  ASSERT_EQ(plain.status, 8) << plain.errors;
  EXPECT_TRUE(BytesOf(elsewhere + "/picture.bmp") == BytesOf(work_.File("plain/player_painting.bmp")));
  EXPECT_GT(fs::file_size(elsewhere + "/copy.te4"), 100u);
  EXPECT_EQ(NamesIn(out), (std::vector<std::string>{"player_painting.bmp", "player_painting.te4"}));
  EXPECT_EQ(NamesIn(elsewhere), (std::vector<std::string>{"copy.te4", "picture.bmp"}));
  // The copy written through the link is the protected one: a render refuses it.
  const Outcome again = RunRender({"-render", "-o:" + work_.File("again"), elsewhere + "/copy.te4"}, work_.Path(),
                                  "again");
  EXPECT_EQ(again.status, 11) << again.errors;
}

}  // namespace
}  // namespace tf
