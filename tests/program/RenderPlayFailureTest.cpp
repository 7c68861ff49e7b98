// A render whose play lost painting (a layer that could not be made for memory, a command refused)
// writes no picture and no copy over what it could not play: it ends 10 with its marker and says
// why on standard error. An undo record lost for memory costs the picture nothing and the render
// goes on, until an undo is asked after it. Warnings before the file began to play (an unknown
// switch) change nothing. Each case starts from a fresh run (ResetRenderRun, no warning counted):
// a lost layer that is the run's first warning fails the play as surely as one after another
// warning (a case left counted by the one before it hid a play that lost its first warning).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "document/LayerMngr.h"
#include "document/UndoData.h"
#include "events/EventStream.h"
#include "events/OldEventPacket.h"
#include "paint/Stroke.h"
#include "paper/HeadlessWindow.h"
#include "paper/Paper.h"
#include "platform/Warning.h"
#include "playback/OldPlayer.h"
#include "program/RenderMode.h"
#include "program/Startup.h"
#include "support/OldStreamBuilder.h"
#include "support/TempFolder.h"

namespace tf {
namespace {

struct ResultHost : RunResultHost {
  std::vector<int32_t> codes;
  void DeliverResult(int32_t code) override { codes.push_back(code); }
  void CloseProgram() override {}
};

class RenderPlayFailure : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetRenderRun();
    saved_ = {RenderOrViewerMode, ViewerMode, OutputFolder};
    RenderOrViewerMode = true;
    ViewerMode = false;
    InstallUnattendedHosts(true);
  }
  void TearDown() override {
    InstallUnattendedHosts(false);
    RenderOrViewerMode = saved_.render;
    ViewerMode = saved_.viewer;
    OutputFolder = saved_.folder;
    ResetRenderRun();
  }
  struct {
    bool render;
    bool viewer;
    std::string folder;
  } saved_{};
};

TEST_F(RenderPlayFailure, RegressionOnlyAPlayThatLostPaintingEnds10WithoutOutputsAndSaysWhy) {
  struct Case {
    const char* name;
    bool warnedBeforePlay;
    // What happens at the end of the play: L a layer that could not be made, U an undo record
    // lost for memory, Z an undo asked.
    const char* during;
    int32_t code;
    std::string said;  // on standard error after the warnings' own lines
  };
  const std::string undoLost = kUndoOutOfMemoryText;
  const Case cases[] = {
      {"a play that warned nothing", false, "", kRunRendered, ""},
      {"a warning before the file began to play", true, "", kRunRendered, ""},
      {"one layer that could not be made", false, "L", kRunBadFile, "failed: レイヤの初期化に失敗しました!\n"},
      {"three layers that could not be made", true, "LLL", kRunBadFile,
       "failed: レイヤの初期化に失敗しました! (and 2 more warnings)\n"},
      {"undo records lost for memory", false, "UU", kRunRendered, ""},
      {"an undo asked before a record was lost", false, "ZU", kRunRendered, ""},
      {"an undo asked after a record was lost", false, "UZ", kRunBadFile,
       "failed: " + undoLost + ", and an undo was played after it\n"},
      {"undo records lost around a layer that could not be made", false, "ULU", kRunBadFile,
       "failed: レイヤの初期化に失敗しました!\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetRenderRun();
    test::ScopedTempFolder folder("render-play-failure");
    OutputFolder = folder.Path();
    const std::string recording = folder.File("blank.wpe");
    HeadlessDocumentWindow window;
    TStroke stroke{0};
    window.stroke = &stroke;
    if (CEventMngr* events = window.Paper().EventMngr(); events != nullptr) events->resetStream();
    TEventPacket packets;
    ResultHost host;
    ::testing::internal::CaptureStderr();
    if (c.warnedBeforePlay) ShowWarning("unknown command line switch!");
    StartUnattendedRun({recording}, host, [&](const std::string&) {
      // A seeded first-version stream of more than 48 events, played as the window plays it; the layer
      // stack's warning stands for what memory refused on the way.
      const std::vector<uint8_t> bytes = test::RandomOldStream(7, 60, 40, 30);
      TMyMemory m(64);
      m.Write(bytes.data(), static_cast<int32_t>(bytes.size()));
      m.RewindRead();
      bool sealed = false;
      if (!packets.Validate(m, sealed)) return false;
      uint16_t code = 0;
      int32_t layersChanged = 0;
      while (PlayOldEvents(window.Paper(), &window.Flow(), packets, code, layersChanged, 0, stroke,
                           [] { return std::string("無題"); })) {
      }
      // Past the stream's own undos, what the case asks happens before the play ends.
      for (const char* what = c.during; *what != 0; ++what) {
        SRectWH rect{};
        if (*what == 'L') ShowWarning(kLayerInitFailedText);
        if (*what == 'U') ShowWarning(kUndoOutOfMemoryText);
        if (*what == 'Z') window.Paper().Undo(nullptr, window.Paper().GetActiveLayerIndex(), rect);
      }
      packets.DropEndCode();
      return code == 0xFFFF;
    });
    ASSERT_TRUE(host.codes.empty());
    const std::string during = c.during;
    EXPECT_EQ(WarningsDuringPlay(), static_cast<int32_t>(during.size()) - std::count(during.begin(), during.end(), 'Z'));
    EXPECT_EQ(LosingWarningsDuringPlay(), std::count(during.begin(), during.end(), 'L'));
    RenderOutput(SRenderSource{&window.Paper(), recording, nullptr, &packets}, host);
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(host.codes, (std::vector<int32_t>{c.code}));
    const bool failed = c.code == kRunBadFile;
    EXPECT_EQ(std::filesystem::exists(folder.File("blank.bmp")), !failed);
    EXPECT_EQ(std::filesystem::exists(folder.File("blank.bad")), failed);
    const std::string why = "tintaframe4: the playback of \"" + recording + "\" " + c.said;
    if (failed) {
      EXPECT_NE(said.find(why), std::string::npos) << said;
    } else {
      EXPECT_EQ(said.find("the playback of"), std::string::npos) << said;
    }
  }
}

}  // namespace
}  // namespace tf
