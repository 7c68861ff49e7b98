// The render and viewer runs of the real program, started as a child without a display: exit
// statuses, pictures equal to a headless replay, markers, the result pipe, the first file only, the
// settings left as they were, and parallel runs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "events/OldEventPacket.h"
#include "paper/Paper.h"
#include "platform/Registry.h"
#include "program/AppProfile.h"
#include "raster/BmpData.h"
#include "raster/FlatImage.h"
#include "support/OldStreamBuilder.h"
#include "support/PlayedRecording.h"
#include "support/ProgramRun.h"
#include "support/TempFolder.h"

namespace tf {
namespace {

namespace fs = std::filesystem;
using test::ScopedTempFolder;

struct RunOutcome {
  int status = -1;  // exit status; -1 when killed or not started
  std::string errors;
};

using test::ChildEnvironment;

// Starts the program; its standard error is collected through a pipe.
pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& env, int& errorPipe) {
  return test::SpawnWithErrorPipe(TF_PROGRAM_PATH, args, env, errorPipe);
}

// Waits for the child, reading its standard error; a run that outlives the limit is killed.
RunOutcome Finish(pid_t pid, int errorPipe, int limitSeconds = 120) {
  RunOutcome outcome;
  if (pid < 0) {
    if (errorPipe >= 0) ::close(errorPipe);
    return outcome;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limitSeconds);
  char buffer[4096];
  int status = 0;
  bool ended = false;
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      ::kill(pid, SIGKILL);
      break;
    }
    // The child's end of the pipe can outlive the child (a process it started may hold it): once
    // the child has ended, what is left in the pipe is read without waiting for its end.
    pollfd p{errorPipe, POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(std::min<int64_t>(left.count(), ended ? 0 : 200)));
    if (ready <= 0) {
      if (ended) break;
      ended = ::waitpid(pid, &status, WNOHANG) == pid;
      continue;
    }
    const ssize_t n = ::read(errorPipe, buffer, sizeof buffer);
    if (n <= 0) break;
    outcome.errors.append(buffer, static_cast<size_t>(n));
  }
  ::close(errorPipe);
  if (!ended) ::waitpid(pid, &status, 0);
  if (WIFEXITED(status)) outcome.status = WEXITSTATUS(status);
  return outcome;
}

// A run with its own settings and runtime folders (unless given).
class RenderRunTest : public ::testing::Test {
 protected:
  void SetUp() override { ::chmod(runtime_.Path().c_str(), 0700); }
  RunOutcome Run(const std::vector<std::string>& args, int limitSeconds = 120) {
    int errorPipe = -1;
    const pid_t pid = Spawn(args, ChildEnvironment(config_.Path(), runtime_.Path(), home_), errorPipe);
    return Finish(pid, errorPipe, limitSeconds);
  }
  // Settings of this test's own written into its settings folder.
  void WriteSettings(const std::function<void(CAppProfile&)>& change) {
    const char* oldConfig = std::getenv("XDG_CONFIG_HOME");
    const std::string keptConfig = oldConfig != nullptr ? oldConfig : "";
    CRegistry::ResetInstance();
    ::setenv("XDG_CONFIG_HOME", config_.Path().c_str(), 1);
    {
      CAppProfile profile;
      profile.LoadAll();
      change(profile);
      EXPECT_TRUE(profile.SaveAll());
    }
    CRegistry::ResetInstance();
    if (oldConfig != nullptr) {
      ::setenv("XDG_CONFIG_HOME", keptConfig.c_str(), 1);
    } else {
      ::unsetenv("XDG_CONFIG_HOME");
    }
  }
  // Every file and folder below a folder (folders end with '/').
  static std::vector<std::string> Tree(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
      names.push_back(entry.path().string() + (entry.is_directory() ? "/" : ""));
    std::sort(names.begin(), names.end());
    return names;
  }
  std::vector<std::string> Files(const std::string& folder) const {
    std::vector<std::string> names;
    if (!fs::exists(folder)) return names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  // Every file of the settings folder with its bytes.
  std::map<std::string, std::string> Settings() const {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(config_.Path())) {
      if (!entry.is_regular_file()) continue;
      std::ifstream in(entry.path(), std::ios::binary);
      files[entry.path().string()] = std::string(std::istreambuf_iterator<char>(in), {});
    }
    return files;
  }

  ScopedTempFolder config_{"tf-render-config"};
  ScopedTempFolder runtime_{"tf-render-runtime"};
  ScopedTempFolder work_{"tf-render-work"};
  // The recording the runs play, a copy in a folder of its own: a run whose output folder were
  // lost writes beside it there, never into the source tree.
  ScopedTempFolder source_{"tf-render-source"};
  const std::string painting_ = source_.CopyOfFixture("player_painting.te4");
  std::string home_;  // the child's HOME when set
};

// The picture a run wrote equals the composed document of a headless replay of the same file.
void ExpectPictureOfReplay(const std::string& bmpPath, const std::string& recording) {
  test::PlayedRecording played(recording);
  ASSERT_EQ(played.end, kPlayStepEnded);
  TPaper& paper = played.window.Paper();
  ASSERT_TRUE(paper.ComposeRectXY(0, 0, paper.canvasWidth, paper.canvasHeight, false));
  std::ifstream in(bmpPath, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  TMTC picture;
  int32_t dpi = -1;
  ASSERT_TRUE(LoadBMPFromMemory(picture, bytes.data(), static_cast<int64_t>(bytes.size()), &dpi)) << bmpPath;
  ASSERT_EQ(picture.Width(), paper.canvasWidth);
  ASSERT_EQ(picture.Height(), paper.canvasHeight);
  for (int32_t y = 0; y < paper.canvasHeight; ++y)
    for (int32_t x = 0; x < paper.canvasWidth; ++x)
      ASSERT_EQ(picture.GetPixel(x, paper.canvasHeight - 1 - y) & 0xFFFFFF,
                paper.DisplayBuffer().GetPixel(x, y) & 0xFFFFFF)
          << x << "," << y;
}

TEST_F(RenderRunTest, ARenderWritesThePictureAndAProtectedCopyThatARenderRefuses) {
  const std::string out = work_.File("out");  // made by the run
  const auto settingsBefore = Settings();
  RunOutcome run = Run({"-render", "-o:" + out, painting_});
  ASSERT_EQ(run.status, 8) << run.errors;
  EXPECT_EQ(Files(out), (std::vector<std::string>{"player_painting.bmp", "player_painting.te4"}));
  ExpectPictureOfReplay(out + "/player_painting.bmp", painting_);
  // The run leaves the settings as it found them.
  EXPECT_EQ(Settings(), settingsBefore);

  // The protected copy: a render refuses it with the ".prt" marker and writes no picture.
  const std::string again = work_.File("again");
  run = Run({"-render", "-o:" + again, out + "/player_painting.te4"});
  EXPECT_EQ(run.status, 11) << run.errors;
  EXPECT_EQ(Files(again), (std::vector<std::string>{"player_painting.prt"}));
}

TEST_F(RenderRunTest, RunsThatCannotPlayEndWithTenAtOnce) {
  // A truncated recording, a missing one, a picture, named pipes, no file at all.
  const std::string truncated = work_.File("cut.te4");
  {
    std::ifstream in(painting_, std::ios::binary);
    std::string bytes(std::istreambuf_iterator<char>(in), {});
    std::ofstream(truncated, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
  }
  // A recording whose event header counts -1 steps: refused as it is read.
  const std::string negative = work_.File("negative.te4");
  {
    std::ifstream in(painting_, std::ios::binary);
    std::string bytes(std::istreambuf_iterator<char>(in), {});
    size_t at = bytes.find("TEVP");
    if (at == std::string::npos) at = bytes.find("TEVS");
    ASSERT_NE(at, std::string::npos);
    for (size_t i = 0; i < 4; ++i) bytes[at + 24 + i] = static_cast<char>(0xFF);
    std::ofstream(negative, std::ios::binary) << bytes;
  }
  const std::string picture = work_.File("picture.bmp");
  fs::copy_file(std::string(TF_TEST_DATA_DIR) + "/py_24bit_3x2.bmp", picture);
  // A named pipe, and a link to one: nobody writes into them, and reading them would wait forever.
  ASSERT_EQ(::mkfifo(work_.File("pipe.wpe").c_str(), 0600), 0);
  fs::create_symlink("pipe.wpe", work_.File("linked.te4"));
  // Each run says why on standard error, as a run stopped during playback does.
  const struct {
    std::vector<std::string> files;
    std::vector<std::string> outputs;
    std::string said;
  } cases[] = {
      {{truncated}, {"cut.bad"}, "cut.te4\" could not start: "},
      {{negative},
       {"negative.bad"},
       "negative.te4\" could not start: the file could not be read as an event file"},
      {{work_.File("missing.te4")}, {"missing.bad"}, "missing.te4\" could not start: the file could not be read"},
      {{picture}, {"picture.bad"}, "picture.bmp\" is not an event file"},
      {{work_.File("pipe.wpe")}, {"pipe.bad"}, "pipe.wpe\" could not start: the file could not be read"},
      {{work_.File("linked.te4")}, {"linked.bad"}, "linked.te4\" could not start: the file could not be read"},
      {{}, {}, "no event file to play"},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string out = work_.File(("out" + std::to_string(n++)).c_str());
    std::vector<std::string> args{"-render", "-o:" + out};
    args.insert(args.end(), c.files.begin(), c.files.end());
    const RunOutcome run = Run(args);
    EXPECT_EQ(run.status, 10) << (c.files.empty() ? "no file" : c.files[0]) << "\n" << run.errors;
    EXPECT_EQ(Files(out), c.outputs);
    EXPECT_NE(run.errors.find(c.said), std::string::npos) << run.errors;
  }
}

TEST_F(RenderRunTest, OnlyTheFirstFilePlaysAndTheViewerReportsThirteen) {
  const std::string out = work_.File("out");
  const std::string second = work_.File("second.te4");
  fs::copy_file(painting_, second);
  RunOutcome run = Run({"-render", "-o:" + out, painting_, second});
  EXPECT_EQ(run.status, 8) << run.errors;
  EXPECT_NE(run.errors.find(second), std::string::npos) << run.errors;
  EXPECT_EQ(Files(out), (std::vector<std::string>{"player_painting.bmp", "player_painting.te4"}));

  const std::string watched = work_.File("watched");
  run = Run({"-viewer", "-t:0", "-o:" + watched, painting_});
  EXPECT_EQ(run.status, 13) << run.errors;
  EXPECT_TRUE(Files(watched).empty());
}

TEST_F(RenderRunTest, TheResultGoesToTheStartersPipeAsFourLittleEndianBytes) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);  // inherited by the child
  const std::string out = work_.File("out");
  int errorPipe = -1;
  const pid_t pid = Spawn({"-render", "-o:" + out, "-w:" + std::to_string(fds[1]), painting_},
                          ChildEnvironment(config_.Path(), runtime_.Path()), errorPipe);
  ::close(fds[1]);
  const RunOutcome run = Finish(pid, errorPipe);
  EXPECT_EQ(run.status, 8) << run.errors;
  unsigned char code[8] = {};
  const ssize_t n = ::read(fds[0], code, sizeof code);
  ::close(fds[0]);
  ASSERT_EQ(n, 4);
  EXPECT_EQ(code[0] | code[1] << 8 | code[2] << 16 | code[3] << 24, 8);

  // A descriptor that is not open is a starter that went away: the run still ends with its code.
  const RunOutcome gone = Run({"-render", "-o:" + work_.File("gone"), "-w:987", painting_});
  EXPECT_EQ(gone.status, 8) << gone.errors;
}

TEST_F(RenderRunTest, ParallelRendersWithAPlaybackDelayGiveTheSamePictureAndKeepTheSettings) {
  // A playback delay in the settings (for watching) changes nothing in a render.
  // The store is made for the folder the environment names at its first use.
  const char* oldConfig = std::getenv("XDG_CONFIG_HOME");
  const std::string keptConfig = oldConfig != nullptr ? oldConfig : "";
  CRegistry::ResetInstance();
  ::setenv("XDG_CONFIG_HOME", config_.Path().c_str(), 1);
  {
    CAppProfile profile;
    profile.LoadAll();
    profile.eventWait = 32;
    EXPECT_TRUE(profile.SaveAll());
  }
  CRegistry::ResetInstance();
  if (oldConfig != nullptr) {
    ::setenv("XDG_CONFIG_HOME", keptConfig.c_str(), 1);
  } else {
    ::unsetenv("XDG_CONFIG_HOME");
  }
  const auto settingsBefore = Settings();
  ASSERT_FALSE(settingsBefore.empty());

  const auto env = ChildEnvironment(config_.Path(), runtime_.Path());
  std::vector<std::pair<pid_t, int>> runs;
  for (int i = 0; i < 4; ++i) {
    int errorPipe = -1;
    const pid_t pid =
        Spawn({"-render", "-o:" + work_.File(("out" + std::to_string(i)).c_str()), painting_}, env, errorPipe);
    runs.emplace_back(pid, errorPipe);
  }
  for (int i = 0; i < 4; ++i) {
    const RunOutcome run = Finish(runs[static_cast<size_t>(i)].first, runs[static_cast<size_t>(i)].second);
    EXPECT_EQ(run.status, 8) << i << "\n" << run.errors;
    ExpectPictureOfReplay(work_.File(("out" + std::to_string(i)).c_str()) + "/player_painting.bmp", painting_);
  }
  EXPECT_EQ(Settings(), settingsBefore);
}

std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The child's environment with TF_ROW_BODIES set to value (null: unset).
std::vector<std::string> RowBodiesEnvironment(const std::string& config, const std::string& runtime,
                                              const char* value) {
  std::vector<std::string> env;
  for (const std::string& e : ChildEnvironment(config, runtime))
    if (e.rfind("TF_ROW_BODIES=", 0) != 0) env.push_back(e);
  if (value != nullptr) env.push_back(std::string("TF_ROW_BODIES=") + value);
  return env;
}

// TF_ROW_BODIES holds the row bodies back for a whole run (read once at start-up): kept recordings
// of painting and of the filters, rendered with the plain rows, with the AVX2 rows at most and with
// every body the processor runs, give the same picture byte for byte. Each run names the setting
// it took on its standard error; an unknown value says so and takes every body. One recording a
// test: each is three starts of the program, which some machines make dear.
class RowBodiesRenderTest : public RenderRunTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(RowBodiesRenderTest, RendersWithThePlainAndTheAvx2RowBodiesGiveTheSamePictures) {
  struct Setting {
    const char* value;  // null: unset
    const char* said;   // on standard error
  };
  const Setting settings[] = {{nullptr, nullptr},
                              {"plain", "TF_ROW_BODIES=plain: the baseline row bodies only"},
                              {"avx2", "TF_ROW_BODIES=avx2: no row body wider than AVX2"}};
  const char* kept = GetParam();
  const std::string recording = source_.CopyOfFixture(std::string(kept) + ".te4");
  std::string first;
  for (const Setting& setting : settings) {
    const std::string out =
        work_.File((std::string(kept) + "-" + (setting.value ? setting.value : "all")).c_str());
    int errorPipe = -1;
    const RunOutcome run =
        Finish(Spawn({"-render", "-o:" + out, recording},
                     RowBodiesEnvironment(config_.Path(), runtime_.Path(), setting.value), errorPipe),
               errorPipe);
    ASSERT_EQ(run.status, 8) << run.errors;
    // What the setting says on standard error is checked where it is read (the platform tests).
    (void)setting.said;
    const std::string picture = FileBytes(out + "/" + kept + ".bmp");
    ASSERT_FALSE(picture.empty());
    if (first.empty()) {
      first = picture;
    } else {
      EXPECT_TRUE(picture == first) << "the picture with TF_ROW_BODIES=" << setting.value << " differs";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(KeptRecordings, RowBodiesRenderTest,
                         ::testing::Values("player_painting", "filters_neighbourhood", "filters_generators",
                                           "py_filters_older"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           return std::string(info.param);
                         });

TEST_F(RenderRunTest, AnUnknownRowBodiesSettingTakesEveryBodyAndRendersTheReplaysPicture) {
  int errorPipe = -1;
  const std::string out = work_.File("unknown");
  const RunOutcome run = Finish(Spawn({"-render", "-o:" + out, painting_},
                                      RowBodiesEnvironment(config_.Path(), runtime_.Path(), "widest"), errorPipe),
                                errorPipe);
  ASSERT_EQ(run.status, 8) << run.errors;
  ExpectPictureOfReplay(out + "/player_painting.bmp", painting_);
}

TEST_F(RenderRunTest, AnOlderRecordingRendersSealedAndASealedOneIsRefused) {
  // A seeded older stream of 48 events, saved open.
  TEventPacket packets;
  bool sealed = false;
  for (int32_t n = 20; n < 80 && packets.EventCount() != 48; ++n) {
    const std::vector<uint8_t> bytes = test::RandomOldStream(7, n, 40, 30);
    TMyMemory m(64);
    m.Write(bytes.data(), static_cast<int32_t>(bytes.size()));
    m.RewindRead();
    ASSERT_TRUE(packets.Validate(m, sealed));
  }
  ASSERT_EQ(packets.EventCount(), 48);
  const std::string older = work_.File("older.wpe");
  ASSERT_TRUE(packets.SaveToFile(older, false));

  const std::string out = work_.File("out");
  RunOutcome run = Run({"-render", "-o:" + out, older});
  ASSERT_EQ(run.status, 8) << run.errors;
  EXPECT_EQ(Files(out), (std::vector<std::string>{"older.bmp", "older.wpe"}));
  TEventPacket resaved;
  ASSERT_TRUE(resaved.LoadFromFile(out + "/older.wpe", sealed));
  EXPECT_TRUE(sealed);

  // The sealed copy: a render refuses it, the viewer plays it.
  run = Run({"-render", "-o:" + work_.File("again"), out + "/older.wpe"});
  EXPECT_EQ(run.status, 11) << run.errors;
  EXPECT_EQ(Files(work_.File("again")), (std::vector<std::string>{"older.prt"}));
  run = Run({"-viewer", "-t:0", "-o:" + work_.File("watched"), out + "/older.wpe"});
  EXPECT_EQ(run.status, 13) << run.errors;
}

// A render plays without waiting whatever the play speed in the settings says: with a minute
// between steps it still ends at once, with the picture of a replay.
TEST_F(RenderRunTest, ARenderDoesNotWaitBetweenStepsWhateverThePlaySpeed) {
  WriteSettings([](CAppProfile& profile) { profile.eventWait = 60000; });
  const std::string out = work_.File("out");
  const RunOutcome run = Run({"-render", "-o:" + out, painting_}, 60);
  ASSERT_EQ(run.status, 8) << run.errors;
  ExpectPictureOfReplay(out + "/player_painting.bmp", painting_);
}

// Render and viewer runs change nothing in the settings folder, a damaged settings file
// included (it is neither moved aside nor locked), and write nothing outside their output
// folder (nothing in the home folder).
TEST_F(RenderRunTest, UnattendedRunsLeaveTheSettingsFolderAndTheHomeFolderAlone) {
  ScopedTempFolder home("tf-render-home");
  home_ = home.Path();
  WriteSettings([](CAppProfile& profile) { profile.undoMax = 12; });
  const std::string folder = config_.Path() + "/Quillmarsh/Tintaframe4 Plus";
  std::filesystem::remove(folder + "/registry.lock");
  for (const bool damaged : {false, true}) {
    SCOPED_TRACE(damaged ? "damaged settings" : "sound settings");
    if (damaged) std::ofstream(folder + "/registry.txt", std::ios::binary | std::ios::trunc) << "TF4REG 2\n";
    const auto settingsBefore = Tree(config_.Path());
    const auto bytesBefore = Settings();
    const std::string out = work_.File(damaged ? "out-damaged" : "out");
    RunOutcome run = Run({"-render", "-o:" + out, painting_});
    EXPECT_EQ(run.status, 8) << run.errors;
    run = Run({"-viewer", "-t:0", "-o:" + work_.File(damaged ? "seen-damaged" : "seen"), painting_});
    EXPECT_EQ(run.status, 13) << run.errors;
    EXPECT_EQ(Tree(config_.Path()), settingsBefore);
    EXPECT_EQ(Settings(), bytesBefore);
    EXPECT_EQ(Tree(home.Path()), std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace tf
