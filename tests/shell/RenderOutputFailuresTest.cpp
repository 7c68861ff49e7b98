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
#include <ostream>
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

// One output that cannot be written: how the output folder is made ready (returns the -o value),
// the recording rendered, whether the run has a file-size limit of half the picture it writes
// when free (measured by a run without one), whether it runs as another user (the superuser
// only), the output folder's names afterwards, what is said of the picture or copy, and what is
// said of the copy when the picture failed before it.
enum class Recording { kPainting, kTooShortToSeal, kSealable };
enum class CopyLine { kNone, kNoProtectedCopy, kNoSealedCopy };
struct OutputCase {
  const char* name;
  std::string (*prepare)(const test::ScopedTempFolder& work);
  Recording recording;
  bool halfThePicture;
  bool asNobodyWhenSuperuser;
  std::vector<std::string> kept;
  std::string (*said)(const std::string& out);
  CopyLine copyLine;
  // What was in the output folder is kept (null: nothing was there).
  void (*keptAsItWas)(const test::ScopedTempFolder& work) = nullptr;
};
void PrintTo(const OutputCase& c, std::ostream* os) { *os << c.name; }

class RenderOutputFailures : public ::testing::TestWithParam<OutputCase> {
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
  // Outputs named by symbolic links (the picture a link into another folder, the protected copy a
  // link whose file does not exist yet), rendered: the links stay, the files they name are
  // written. Leaves the folder the links point into.
  std::string RenderThroughLinks() {
    const std::string out = work_.File("out");
    const std::string elsewhere = work_.File("elsewhere");
    fs::create_directories(out);
    fs::create_directories(elsewhere);
    std::ofstream(elsewhere + "/picture.bmp") << "old";
    EXPECT_EQ(::symlink("../elsewhere/picture.bmp", (out + "/player_painting.bmp").c_str()), 0);
    EXPECT_EQ(::symlink((elsewhere + "/copy.te4").c_str(), (out + "/player_painting.te4").c_str()), 0);
    const Outcome run = RunRender({"-render", "-o:" + out, painting_}, work_.Path(), "linked");
    EXPECT_EQ(run.status, 8) << run.errors;
    EXPECT_TRUE(fs::is_symlink(out + "/player_painting.bmp"));
    EXPECT_TRUE(fs::is_symlink(out + "/player_painting.te4"));
    EXPECT_GT(fs::file_size(elsewhere + "/copy.te4"), 100u);
    EXPECT_EQ(NamesIn(out), (std::vector<std::string>{"player_painting.bmp", "player_painting.te4"}));
    EXPECT_EQ(NamesIn(elsewhere), (std::vector<std::string>{"copy.te4", "picture.bmp"}));
    return elsewhere;
  }

  test::ScopedTempFolder work_{"tf-render-outputs"};
  const std::string painting_ = work_.CopyOfFixture("player_painting.te4");
};

// A case a test, so that the packing of the test processes spreads their runs of the program.
TEST_P(RenderOutputFailures, EachOutputThatIsNotWrittenIsNamedWithItsReason) {
  const OutputCase& c = GetParam();
  std::string recording = painting_;
  if (c.recording == Recording::kTooShortToSeal) recording = OlderRecording("short.wpe", 10);
  // Long enough to seal, its picture far bigger than its sealed copy.
  if (c.recording == Recording::kSealable) recording = OlderRecording("long.wpe", 60, 200, 150);
  rlim_t limit = 0;
  if (c.halfThePicture) {
    // The picture's size, from a run that writes every output.
    const std::string free = work_.File("free");
    const Outcome run = RunRender({"-render", "-o:" + free, recording}, work_.Path(), "free");
    ASSERT_EQ(run.status, 8) << run.errors;
    EXPECT_EQ(run.errors.find("could not be written"), std::string::npos) << run.errors;
    const std::string stem = fs::path(recording).stem().string();
    if (c.recording == Recording::kSealable) {
      ASSERT_EQ(NamesIn(free), (std::vector<std::string>{stem + ".bmp", stem + ".wpe"}));
      ASSERT_LT(fs::file_size(free + "/" + stem + ".wpe") * 4, fs::file_size(free + "/" + stem + ".bmp"));
    }
    limit = static_cast<rlim_t>(fs::file_size(free + "/" + stem + ".bmp")) / 2;
  }
  const std::string out = c.prepare(work_);
  const Outcome run = RunRender({"-render", "-o:" + out, recording}, work_.Path(), fs::path(out).filename().string(),
                                limit, c.asNobodyWhenSuperuser && ::geteuid() == 0);
  ASSERT_FALSE(run.signalled) << run.errors;
  EXPECT_EQ(run.status, 9) << run.errors;
  const std::string said = "tintaframe4: " + c.said(out) + "\n";
  EXPECT_NE(run.errors.find(said), std::string::npos) << "wanted: " << said << "got: " << run.errors;
  if (c.copyLine != CopyLine::kNone) {
    const bool sealed = c.copyLine == CopyLine::kNoSealedCopy;
    const std::string copy = std::string("tintaframe4: the ") + (sealed ? "sealed copy" : "protected copy") + " \"" +
                             out + "/" + (sealed ? "long.wpe" : "player_painting.te4") +
                             "\" was not written: the picture could not be written, and the copy is made only after it\n";
    EXPECT_NE(run.errors.find(copy), std::string::npos) << "wanted: " << copy << "got: " << run.errors;
  } else {
    EXPECT_EQ(run.errors.find("was not written"), std::string::npos) << run.errors;
  }
  EXPECT_EQ(NamesIn(out), c.kept);
  if (c.keptAsItWas != nullptr) c.keptAsItWas(work_);
}

std::string PictureSaid(const std::string& out, const char* name, const std::string& why) {
  return "the picture \"" + out + "/" + name + "\" could not be written: " + why;
}

const OutputCase kOutputCases[] = {
    {"PastTheFileSizeLimit",
     [](const test::ScopedTempFolder& work) {
       fs::create_directories(work.File("limited"));
       return work.File("limited");
     },
     Recording::kPainting, true, false, {},
     [](const std::string& out) { return PictureSaid(out, "player_painting.bmp", std::strerror(EFBIG)); },
     CopyLine::kNoProtectedCopy},
    {"AReadOnlyPicture",
     [](const test::ScopedTempFolder& work) {
       fs::create_directories(work.File("locked"));
       std::ofstream(work.File("locked/player_painting.bmp")) << "old";
       ::chmod(work.File("locked/player_painting.bmp").c_str(), 0444);
       return work.File("locked");
     },
     Recording::kPainting, false, false, {"player_painting.bmp"},
     [](const std::string& out) { return PictureSaid(out, "player_painting.bmp", std::strerror(EACCES)); },
     CopyLine::kNoProtectedCopy,
     [](const test::ScopedTempFolder& work) { EXPECT_EQ(BytesOf(work.File("locked/player_painting.bmp")), "old"); }},
    {"AReadOnlyProtectedCopy",
     [](const test::ScopedTempFolder& work) {
       fs::create_directories(work.File("copy-locked"));
       std::ofstream(work.File("copy-locked/player_painting.te4")) << "old";
       ::chmod(work.File("copy-locked/player_painting.te4").c_str(), 0444);
       return work.File("copy-locked");
     },
     Recording::kPainting, false, false, {"player_painting.bmp", "player_painting.te4"},
     [](const std::string& out) {
       return "the protected copy \"" + out + "/player_painting.te4\" could not be written: " + std::strerror(EACCES);
     },
     CopyLine::kNone,
     [](const test::ScopedTempFolder& work) {
       EXPECT_EQ(BytesOf(work.File("copy-locked/player_painting.te4")), "old");
     }},
    {"OutputFolderThatIsAFile",
     [](const test::ScopedTempFolder& work) {
       std::ofstream(work.File("a-file")) << "not a folder";
       return work.File("a-file");
     },
     Recording::kPainting, false, false, {},
     [](const std::string& out) {
       return PictureSaid(out, "player_painting.bmp",
                          "the output folder \"" + out + "\" could not be made: " + std::strerror(ENOTDIR));
     },
     CopyLine::kNoProtectedCopy,
     [](const test::ScopedTempFolder& work) { EXPECT_EQ(BytesOf(work.File("a-file")), "not a folder"); }},
    {"OutputFolderOfAnotherUser",
     [](const test::ScopedTempFolder& work) {
       fs::create_directories(work.File("theirs"));
       // The superuser's, the run as nobody; for a plain user, its own locked.
       ::chmod(work.File("theirs").c_str(), ::geteuid() == 0 ? 0755 : 0555);
       return work.File("theirs");
     },
     Recording::kPainting, false, true, {},
     [](const std::string& out) { return PictureSaid(out, "player_painting.bmp", std::strerror(EACCES)); },
     CopyLine::kNoProtectedCopy},
    {"APictureThroughALinkToANamedPipe",
     [](const test::ScopedTempFolder& work) {
       fs::create_directories(work.File("pipe"));
       ::mkfifo(work.File("pipe/fifo").c_str(), 0644);
       ::symlink("fifo", work.File("pipe/player_painting.bmp").c_str());
       return work.File("pipe");
     },
     Recording::kPainting, false, false, {"fifo", "player_painting.bmp"},
     [](const std::string& out) {
       return PictureSaid(out, "player_painting.bmp", SaveErrorText(kNotRegularFileError));
     },
     CopyLine::kNoProtectedCopy,
     [](const test::ScopedTempFolder& work) {
       EXPECT_TRUE(fs::is_fifo(work.File("pipe/fifo")));
       EXPECT_TRUE(fs::is_symlink(work.File("pipe/player_painting.bmp")));
     }},
    {"AProtectedCopyThatIsASocket",
     [](const test::ScopedTempFolder& work) {
       fs::create_directories(work.File("socket"));
       const int fd = test::ListenAtSocketPath(work.File("socket/player_painting.te4"));
       if (fd >= 0) ::close(fd);
       return work.File("socket");
     },
     Recording::kPainting, false, false, {"player_painting.bmp", "player_painting.te4"},
     [](const std::string& out) {
       return "the protected copy \"" + out + "/player_painting.te4\" could not be written: " +
              SaveErrorText(kNotRegularFileError);
     },
     CopyLine::kNone,
     [](const test::ScopedTempFolder& work) { EXPECT_TRUE(fs::is_socket(work.File("socket/player_painting.te4"))); }},
    {"AFirstVersionRecordingTooShortToSeal", [](const test::ScopedTempFolder& work) { return work.File("short"); },
     Recording::kTooShortToSeal, false, false, {"short.bmp"},
     [](const std::string& out) {
       return "the sealed copy \"" + out +
              "/short.wpe\" could not be written: the recording holds 12 events with its end, and a sealed copy "
              "needs at least 48";
     },
     CopyLine::kNone},
    // A first-version recording: the picture fails, the sealed copy is not made.
    {"AFirstVersionPictureThroughALinkToANamedPipe",
     [](const test::ScopedTempFolder& work) {
       fs::create_directories(work.File("older-pipe"));
       ::mkfifo(work.File("older-pipe/fifo").c_str(), 0644);
       ::symlink("fifo", work.File("older-pipe/long.bmp").c_str());
       return work.File("older-pipe");
     },
     Recording::kSealable, false, false, {"fifo", "long.bmp"},
     [](const std::string& out) { return PictureSaid(out, "long.bmp", SaveErrorText(kNotRegularFileError)); },
     CopyLine::kNoSealedCopy},
    {"AReadOnlyFirstVersionPicture",
     [](const test::ScopedTempFolder& work) {
       fs::create_directories(work.File("older-locked"));
       std::ofstream(work.File("older-locked/long.bmp")) << "old";
       ::chmod(work.File("older-locked/long.bmp").c_str(), 0444);
       return work.File("older-locked");
     },
     Recording::kSealable, false, false, {"long.bmp"},
     [](const std::string& out) { return PictureSaid(out, "long.bmp", std::strerror(EACCES)); },
     CopyLine::kNoSealedCopy},
    {"AFirstVersionPicturePastTheFileSizeLimitItsCopyWithinIt",
     [](const test::ScopedTempFolder& work) {
       fs::create_directories(work.File("older-limited"));
       return work.File("older-limited");
     },
     Recording::kSealable, true, false, {},
     [](const std::string& out) { return PictureSaid(out, "long.bmp", std::strerror(EFBIG)); },
     CopyLine::kNoSealedCopy},
};
INSTANTIATE_TEST_SUITE_P(Outputs, RenderOutputFailures, testing::ValuesIn(kOutputCases),
                         [](const testing::TestParamInfo<OutputCase>& info) { return std::string(info.param.name); });

// Outputs named by symbolic links write the files the links name: the picture is the one a
// render without links writes, the copy the protected one, which a render refuses.
TEST_F(RenderOutputFailures, OutputsThatAreLinksWriteTheFilesTheyName) {
  const std::string elsewhere = RenderThroughLinks();
  const Outcome plain = RunRender({"-render", "-o:" + work_.File("plain"), painting_}, work_.Path(), "plain");
  ASSERT_EQ(plain.status, 8) << plain.errors;
  EXPECT_TRUE(BytesOf(elsewhere + "/picture.bmp") == BytesOf(work_.File("plain/player_painting.bmp")));
  const Outcome again = RunRender({"-render", "-o:" + work_.File("again"), elsewhere + "/copy.te4"}, work_.Path(),
                                  "again");
  EXPECT_EQ(again.status, 11) << again.errors;
}

}  // namespace
}  // namespace tf
