// The text window's core on a headless document window: the text as code page 932 (CR LF, refused
// characters, the packet limit), the live preview against what OK commits on a moved layer
// (horizontal, vertical, bold), the recording and its replay, and the text click of the tool.
// Uses IPAGothic (installed by scripts/deps.sh); skipped without it.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include <unistd.h>

#include "program/AppProfile.h"
#include "docwindow/DrawWindow.h"
#include "docwindow/DrawWindowFakes.h"
#include "docwindow/FontWindowCore.h"
#include "document/LayerData.h"
#include "events/EventPacket.h"
#include "paint/Stroke.h"
#include "paper/EventFileIO.h"
#include "paper/PaperEventFile.h"
#include "paper/PaperTestSupport.h"
#include "platform/Text.h"
#include "playback/HeadlessPlaybackWindow.h"
#include "playback/PlaybackTestSupport.h"
#include "support/SavedRecordingReplay.h"
#include "playback/Player.h"

namespace tf::test {
namespace {

constexpr const char* kFace = "IPAGothic";

bool HaveFace() {
  SFontRequest r;
  r.face = kFace;
  auto f = CFontFace::Open(r);
  return f != nullptr && f->Family() == kFace && HasVerticalFace(kFace);
}

#define REQUIRE_FACE() \
  if (!HaveFace()) GTEST_SKIP() << kFace << " is not installed (scripts/deps.sh installs fonts-ipafont-gothic)"

using Result = CFontWindowCore::TextResult;

TEST(FontWindowCore, TextBecomesCodePage932WithCrLfAndRefusesWhatItCannotHold) {
  struct Case {
    std::string utf8;
    Result result;
    std::string cp932;
  };
  const Case cases[] = {
      {"A\nB", Result::kOk, "A\r\nB"},
      {"A\r\nB\rC", Result::kOk, "A\r\nB\r\nC"},
      {"縦", Result::kOk, Utf8ToCp932("縦")},
      {"A\xF0\x9F\x98\x80", Result::kRefused, ""},  // an emoji has no code page 932 form
      {std::string("A\0B", 3), Result::kRefused, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.utf8);
    std::string out;
    EXPECT_EQ(CFontWindowCore::ToCp932(c.utf8, out), c.result);
    if (c.result != Result::kRefused) {
      EXPECT_EQ(out, c.cp932);
    }
  }

  // Past the 65533 bytes a text packet holds, the text is cut without splitting a character or a
  // line end; a refused change keeps the text as it was.
  CFontWindowCore core(nullptr);
  std::string longText(65532, 'a');
  EXPECT_EQ(core.SetText(longText + "あ"), Result::kCut);
  EXPECT_EQ(core.Text().size(), 65532u);
  EXPECT_EQ(core.SetText(std::string(65532, 'a') + "\n"), Result::kCut);
  EXPECT_EQ(core.Text().size(), 65532u);
  EXPECT_EQ(core.SetText(std::string(65533, 'a')), Result::kOk);
  EXPECT_EQ(core.SetText("\xF0\x9F\x98\x80"), Result::kRefused);
  EXPECT_EQ(core.Text().size(), 65533u);
  ASSERT_EQ(core.SetText("あ\nい"), Result::kOk);
  EXPECT_EQ(core.TextUtf8(), "あ\nい");
  // Without a window there is nothing to preview or commit.
  EXPECT_EQ(core.Preview(), -1);
  EXPECT_EQ(core.Commit(), -1);
}

TEST(FontWindowCore, SettingsTakeTheWindowFontWhereEmptyAndGoBack) {
  DrawWindowTestScope scope;
  CAppProfile& p = AppProfile();
  p.font = SFontSettings{};
  p.font.charset = -1;
  p.font.useFont = true;
  p.font.usePreview = false;
  CFontWindowCore core(nullptr);
  core.LoadSettings(p, "Face", 14, 128);
  EXPECT_EQ(core.face, "Face");
  EXPECT_EQ(core.size, 14);
  EXPECT_EQ(core.charset, 128);
  EXPECT_FALSE(core.preview);
  core.face = "Other";
  core.size = 72;
  core.spacing = -999;
  core.vertical = true;
  core.bold = true;
  core.SaveSettings(p);
  CFontWindowCore again(nullptr);
  again.LoadSettings(p, "Face", 14, 128);
  EXPECT_EQ(again.face, "Other");
  EXPECT_EQ(again.size, 72);
  EXPECT_EQ(again.spacing, -999);
  EXPECT_TRUE(again.vertical);
  EXPECT_TRUE(again.bold);
  EXPECT_EQ(again.Font().face, "@Other");
}

// A document of one opaque layer moved off its place, and the window's stroke.
struct TextWindow {
  DrawWindowTestScope scope;
  FakeWindow w{160, 120};

  TextWindow() {
    TPaper& paper = w.Paper();
    EXPECT_TRUE(paper.FillLayer(&w.window->Flow(), paper.GetActiveLayerIndex(), true, true, 0xFFC0D0E0u));
    EXPECT_TRUE(paper.OffsetLayer(&w.window->Flow(), paper.GetActiveLayerIndex(), true, 7, -5));
    paper.ComposeRect(SRectWH{0, 0, paper.canvasWidth, paper.canvasHeight}, false);
    TStroke& stroke = w.owner.tool->GetStroke();
    stroke.SetColor(0x00204080u);
  }
  TPaper& Paper() { return w.Paper(); }
  std::vector<uint32_t> Pixels(const TMTC& image) {
    std::vector<uint32_t> out;
    for (int32_t y = 0; y < image.Height(); ++y)
      for (int32_t x = 0; x < image.Width(); ++x) out.push_back(image.GetPixel(x, y));
    return out;
  }
};

TEST(FontWindowCore, ThePreviewShowsWhatOkCommitsOnAMovedLayerAndTheRecordingReplays) {
  REQUIRE_FACE();
  struct Case {
    const char* name;
    bool vertical;
    bool bold;
    const char* text;
    TPoint at;
  };
  const Case cases[] = {
      {"horizontal", false, false, "文字A\nかな", {20, 40}},
      {"vertical", true, false, "縦書き\nテキ", {110, 10}},
      {"bold", false, true, "太字", {30, 90}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextWindow t;
    TPaper& paper = t.Paper();
    const CLayerData& layer = *paper.GetLayer(paper.GetActiveLayerIndex());
    ASSERT_TRUE(layer.offsetX != 0 || layer.offsetY != 0);
    const std::vector<uint32_t> before = t.Pixels(paper.DisplayBuffer());
    const int32_t steps = paper.EventMngr()->stepCount();

    CFontWindowCore core(t.w.window.get());
    core.face = kFace;
    core.size = 20;
    core.vertical = c.vertical;
    core.bold = c.bold;
    core.preview = true;
    ASSERT_EQ(core.SetText(c.text), Result::kOk);
    core.SetPosition(c.at);
    ASSERT_TRUE(core.PreviewShown());
    EXPECT_TRUE(paper.HasViewSource());
    // The preview touches only its picture: the document and its recording stay as they were.
    EXPECT_EQ(t.Pixels(paper.DisplayBuffer()), before);
    EXPECT_EQ(paper.EventMngr()->stepCount(), steps);
    const std::vector<uint32_t> preview = t.Pixels(core.BackingImage());
    EXPECT_NE(preview, before);
    const SRectWH r = core.PreviewRect();
    if (c.vertical) {
      // Columns go down from the point and the second one stands to the left of it.
      EXPECT_LT(r.left, c.at.x - 10);
      EXPECT_GE(r.top, c.at.y - 1);
    } else {
      EXPECT_LT(r.top, c.at.y);
      EXPECT_GE(r.left, c.at.x - 2);
    }

    EXPECT_GT(core.Commit(), 0);
    EXPECT_FALSE(paper.HasViewSource());
    EXPECT_EQ(paper.EventMngr()->stepCount(), steps + 1);
    EXPECT_EQ(t.Pixels(paper.DisplayBuffer()), preview) << "the committed picture differs from its preview";
    EXPECT_TRUE(t.w.window->IsModified());

    // The text goes into the recording in code page 932 with CR LF.
    const std::vector<StreamPacket> packets = ReadPackets(*paper.EventMngr());
    ASSERT_GE(packets.size(), 2u);
    const StreamPacket& text = packets[packets.size() - 2];
    ASSERT_EQ(text.code, 33);
    const std::string cp932 = Utf8ToCp932(c.text);
    std::string expected;
    for (char ch : cp932) expected += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(text.payload.data() + 2), expected.size()), expected);
    ExpectSavedRecordingReplays(paper);
  }
}

TEST(FontWindowCore, PreviewFollowsClicksClearsAndAnEmptyTextCommitsNothing) {
  REQUIRE_FACE();
  TextWindow t;
  TPaper& paper = t.Paper();
  const std::vector<uint32_t> before = t.Pixels(paper.DisplayBuffer());
  const int32_t steps = paper.EventMngr()->stepCount();
  CFontWindowCore core(t.w.window.get());
  core.face = kFace;
  core.size = 16;

  // With the preview off, typing and clicking leave the view alone.
  core.preview = false;
  core.SetText("あ");
  core.SetPosition({10, 30});
  EXPECT_FALSE(paper.HasViewSource());
  EXPECT_FALSE(core.PreviewShown());

  // A click moves the text: the old place shows the document again.
  core.preview = true;
  core.Refresh();
  const SRectWH first = core.PreviewRect();
  core.SetPosition({100, 100});
  const SRectWH second = core.PreviewRect();
  EXPECT_NE(first.left, second.left);
  const std::vector<uint32_t> moved = t.Pixels(core.BackingImage());
  for (int32_t y = first.top; y < first.top + first.height; ++y)
    for (int32_t x = first.left; x < first.left + first.width; ++x) {
      const bool inSecond =
          x >= second.left && x < second.left + second.width && y >= second.top && y < second.top + second.height;
      if (!inSecond) {
        ASSERT_EQ(moved[y * 160 + x], before[y * 160 + x]) << x << "," << y;
      }
    }

  // Emptying the text clears the preview; OK then draws and records nothing.
  core.SetText("");
  core.Refresh();
  EXPECT_FALSE(core.PreviewShown());
  EXPECT_FALSE(paper.HasViewSource());
  EXPECT_EQ(core.Commit(), 0);
  EXPECT_EQ(paper.EventMngr()->stepCount(), steps);
  EXPECT_EQ(t.Pixels(paper.DisplayBuffer()), before);
  EXPECT_FALSE(core.Committed());
}

// The preview paints the text with the pen's opacity in the window's own document, whichever
// window drew last: a window of the newest engine after another ran the oldest (where a pen's
// opacity reads full) shows what OK commits, and a window of the oldest engine after another ran
// the newest shows what it shows when nothing else drew.
TEST(FontWindowCore, ThePreviewsOpacityIsItsOwnDocumentsAfterAnotherEngineDrewElsewhere) {
  REQUIRE_FACE();
  auto preview = [](bool windowOldest, bool otherDrew, std::vector<uint32_t>* committed) {
    TextWindow t;
    TPaper& paper = t.Paper();
    if (windowOldest) UseStrokeEngine0(paper);
    TStroke& pen = t.w.owner.tool->GetStroke();
    pen.SetOpacity(0.45f);
    RecordingDocument other(120, 90);
    EXPECT_TRUE(other.ok);
    if (otherDrew) {
      TPaper& o = other.Paper();
      other.stroke.SetPenType(0);
      other.stroke.SetWidth(6);
      other.stroke.SetLayerIndex(0);
      SRectWH rect{};
      if (windowOldest) {
        EXPECT_TRUE(o.SelectStrokeEngine(2));
        EXPECT_TRUE(o.BeginStrokeMngr(other.Flow(), other.stroke, false, 10.0f, 10.0f, 1.0f));
        for (int32_t i = 1; i < 6; ++i) o.StrokeToMngr(other.Flow(), other.stroke, false, 0, 10.0f + 9 * i, 10.0f, 1.0f);
        EXPECT_TRUE(o.EndStrokeMngr(other.Flow(), other.stroke, false, rect, 0));
      } else {
        UseStrokeEngine0(o);
        EXPECT_TRUE(o.BeginStroke(other.Flow(), other.stroke, false, 10.0f, 10.0f, 1.0f));
        for (int32_t i = 1; i < 6; ++i) o.StrokeTo(other.Flow(), other.stroke, false, 0, 10.0f + 9 * i, 10.0f, 1.0f);
        EXPECT_TRUE(o.EndStroke(other.Flow(), other.stroke, false, rect, 0));
      }
      EXPECT_EQ(pen.GetOpacity255() == 255, !windowOldest) << "the other document's window is not current";
    }
    CFontWindowCore core(t.w.window.get());
    core.face = kFace;
    core.size = 24;
    core.bold = true;
    core.preview = true;
    EXPECT_EQ(core.SetText("濃淡"), Result::kOk);
    core.SetPosition({20, 40});
    EXPECT_TRUE(core.PreviewShown());
    const std::vector<uint32_t> shown = t.Pixels(core.BackingImage());
    if (committed != nullptr) {
      EXPECT_GT(core.Commit(), 0);
      *committed = t.Pixels(paper.DisplayBuffer());
    }
    return shown;
  };
  {
    SCOPED_TRACE("a window of the newest engine");
    std::vector<uint32_t> committed;
    const std::vector<uint32_t> shown = preview(false, true, &committed);
    EXPECT_TRUE(shown == committed) << "the committed picture differs from its preview";
  }
  {
    SCOPED_TRACE("a window of the oldest engine");
    EXPECT_TRUE(preview(true, true, nullptr) == preview(true, false, nullptr)) << "the preview differs";
  }
}

TEST(FontWindowCore, ATurnedOrZoomedViewShowsThePreviewAndThenTheDocumentAgain) {
  REQUIRE_FACE();
  for (int32_t view = 0; view < 2; ++view) {
    SCOPED_TRACE(view);
    TextWindow t;
    TDrawWindow& w = *t.w.window;
    if (view == 0) {
      w.SetViewRotation(true, 30.0f);
    } else {
      w.SetZoomRatio(2, 3, false);
    }
    TPaper& paper = t.Paper();
    ASSERT_TRUE(paper.RenderView());
    const std::vector<uint32_t> plain = t.Pixels(paper.ViewBuffer());
    CFontWindowCore core(&w);
    core.face = kFace;
    core.size = 24;
    core.SetText("文字");
    core.SetPosition({40, 60});
    ASSERT_TRUE(core.PreviewShown());
    EXPECT_NE(t.Pixels(paper.ViewBuffer()), plain);
    // A full render while the preview shows keeps it.
    ASSERT_TRUE(paper.RenderView());
    const std::vector<uint32_t> shown = t.Pixels(paper.ViewBuffer());
    EXPECT_NE(shown, plain);
    core.ClearPreview();
    EXPECT_EQ(t.Pixels(paper.ViewBuffer()), plain);
  }
}

TEST(FontWindowCore, TheTextClickOpensTheWindowAtTheCanvasPoint) {
  DrawWindowTestScope scope;
  FakeWindow w{160, 120};
  TDrawWindow& win = *w.window;
  struct Call {
    TPoint canvas;
    bool asSelection;
  };
  std::vector<Call> calls;
  w.owner.runTextTool = [&](TDrawWindow& target, const TPoint& canvas, bool asSelection) {
    EXPECT_EQ(&target, &win);
    calls.push_back({canvas, asSelection});
    return true;
  };
  for (int32_t mode : {25, 26}) {
    w.owner.tool->SetToolMode(mode, false);
    win.SelectToolHandler(false);
    const TPoint client = win.CanvasToClient({33, 44});
    win.FormMouseDown(MouseButton::kLeft, kSsLeft, client.x, client.y);
    win.FormMouseUp(MouseButton::kLeft, 0, client.x, client.y);
  }
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].canvas, (TPoint{33, 44}));
  EXPECT_FALSE(calls[0].asSelection);
  EXPECT_EQ(calls[1].canvas, (TPoint{33, 44}));
  EXPECT_TRUE(calls[1].asSelection);

  // Without a text window the click beeps and says so.
  w.owner.runTextTool = nullptr;
  const int32_t beeps = w.site.beeps;
  const TPoint client = win.CanvasToClient({10, 10});
  win.FormMouseDown(MouseButton::kLeft, kSsLeft, client.x, client.y);
  win.FormMouseUp(MouseButton::kLeft, 0, client.x, client.y);
  EXPECT_EQ(w.site.beeps, beeps + 1);
  EXPECT_TRUE(scope.DebugSaid("its owner has no text tool window"));
}

}  // namespace
}  // namespace tf::test
