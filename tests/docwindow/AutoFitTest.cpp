// The view's refit after a change of the picture's size: with "画像サイズの変更後に表示をウィンドウ
// に合わせる" the view zooms to fit the window; with "イベント再生時のみ" besides, only in a window
// that plays a recording, and a window the user works in keeps its zoom.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "docwindow/DocumentDialogHost.h"
#include "docwindow/DrawWindowCommands.h"
#include "docwindow/DrawWindowFakes.h"
#include "paper/EventFileIO.h"
#include "paper/PaperEventFile.h"
#include "playback/PlaybackTestSupport.h"
#include "program/AppProfile.h"
#include "support/TempFolder.h"

namespace tf {
namespace {

using test::DrawWindowTestScope;
using test::FakeWindow;

// The canvas grows from 100 x 80 to 800 x 600: twice what the window's 400 x 300 shows at the
// actual size.
constexpr int32_t kGrownWidth = 800;
constexpr int32_t kGrownHeight = 600;

struct Zoom {
  int32_t numerator, denominator;
  bool operator==(const Zoom&) const = default;
};

Zoom ZoomOf(TPaper& paper) { return Zoom{paper.zoom.numerator, paper.zoom.denominator}; }

// The grown canvas zoomed to fit the window's client area (400 x 300): below the actual size, and
// whole inside it.
bool Fitted(TPaper& paper) {
  const Zoom z = ZoomOf(paper);
  return z.numerator < z.denominator && int64_t{kGrownWidth} * z.numerator <= int64_t{400} * z.denominator &&
         int64_t{kGrownHeight} * z.numerator <= int64_t{300} * z.denominator;
}

// A recording whose canvas grows, then a step after it: saved as an event file.
std::string GrowingRecording(const test::ScopedTempFolder& folder) {
  test::RecordingDocument d(100, 80);
  EXPECT_TRUE(d.ok);
  EXPECT_TRUE(d.Paper().FillLayer(d.Flow(), 0, true, true, 0xFF408020u));
  EXPECT_TRUE(d.Paper().ResizeCanvas(d.Flow(), kGrownWidth, true, false, 4, kGrownHeight));
  EXPECT_TRUE(d.Paper().SetPaperColor(0x203040u, true));
  const std::string path = folder.File("grows.te4");
  CPaperEventFileDocument file(d.Paper());
  EXPECT_TRUE(SaveEventFile(path, file, false, -1, -1, true));
  return path;
}

TEST(AutoFit, TheViewFitsAfterASizeChangeOnlyWhereTheSettingsAsk) {
  DrawWindowTestScope scope;
  test::ScopedTempFolder folder("auto-fit");
  ASSERT_FALSE(folder.Path().empty());
  const std::string recording = GrowingRecording(folder);
  ScriptedDocumentDialogHost dialogs;
  DocumentDialogHost* previous = SetDocumentDialogHost(&dialogs);
  dialogs.imageSize = [](TImageSizeValue& v) {
    v.width = kGrownWidth;
    v.height = kGrownHeight;
    return true;
  };
  const Zoom actual{1, 1};
  // AutoSizeAdjust: bit 0 the refit, bit 1 only while playing.
  const struct {
    int32_t adjust;
    bool fitsWhileWorking;
    bool fitsWhilePlaying;
  } cases[] = {{0, false, false}, {1, true, true}, {3, false, true}, {2, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE("AutoSizeAdjust " + std::to_string(c.adjust));
    AppProfile().AutoSizeAdjust = c.adjust;
    {
      SCOPED_TRACE("the image size command in a window the user works in");
      FakeWindow w(100, 80);
      ASSERT_TRUE(w.ok);
      ASSERT_EQ(ZoomOf(w.Paper()), actual);
      EXPECT_EQ(w.window->IsAutoFitOn(), c.fitsWhileWorking);
      ASSERT_TRUE(ImageSizeDialog(*w.window));
      ASSERT_EQ(w.Paper().canvasWidth, kGrownWidth);
      if (c.fitsWhileWorking) {
        EXPECT_TRUE(Fitted(w.Paper()));
      } else {
        EXPECT_EQ(ZoomOf(w.Paper()), actual);
      }
    }
    {
      SCOPED_TRACE("the same size change played from a recording");
      FakeWindow w;
      ASSERT_TRUE(w.window->OpenEventFile(recording));
      int32_t steps = 0;
      while (w.window->IsPlaying() && w.Paper().canvasWidth != kGrownWidth && steps < 100) {
        ASSERT_EQ(ZoomOf(w.Paper()), actual) << "step " << steps;
        w.window->PlaybackStep(true);
        ++steps;
      }
      ASSERT_EQ(w.Paper().canvasWidth, kGrownWidth);
      ASSERT_TRUE(w.window->IsPlaying());
      EXPECT_EQ(w.window->IsAutoFitOn(), c.fitsWhilePlaying);
      if (c.fitsWhilePlaying) {
        EXPECT_TRUE(Fitted(w.Paper()));
      } else {
        EXPECT_EQ(ZoomOf(w.Paper()), actual);
      }
    }
  }
  SetDocumentDialogHost(previous);
}

}  // namespace
}  // namespace tf
