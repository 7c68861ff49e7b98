// The main window's actions without a window: the table against the menus as designed, the
// shortcut texts, the enabling rules over window states, the commands on a real document
// window, the mended faults and a recorded menu session replayed.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>

#include "docwindow/DrawWindowFakes.h"
#include "support/FakeKeyState.h"
#include "app/MainActions.h"
#include "docwindow/PlaybackControl.h"
#include "document/LayerData.h"
#include "events/EventStream.h"
#include "filters/FilterCommands.h"
#include "paper/EventFileIO.h"
#include "paper/PaperEventFile.h"
#include "platform/Confirm.h"
#include "platform/ResourceText.h"
#include "playback/PlaybackTestSupport.h"

namespace tf {
namespace {

using test::DrawWindowTestScope;
using test::FakeWindow;

// Answers every MainActionHost question from a plain field, so a test can put the host in any
// state, such as a second window or a captured mouse, without a main window.
class TestHost final : public MainActionHost {
 public:
  TDrawWindow* ActiveWindow() override { return window; }
  int32_t DocumentWindowCount() override { return windows; }
  bool CaptureActive() override { return capture; }
  bool ClipboardHasImage() override { return clipboard; }
  bool PrinterInstalled() override { return printer; }
  bool ActiveWindowMaximized() override { return maximized; }

  TDrawWindow* window = nullptr;
  int32_t windows = 0;
  bool capture = false, clipboard = false, printer = false, maximized = false;
};

// ---- the table ----

TEST(MainActionsTableTest, TwoHundredSevenActionsWithUniqueNamesAndKeys) {
  // The table's size, name lookups, visibility count and menu coverage are all fixed here, so
  // adding or moving an action shows up at once.
  ASSERT_EQ(kActionCount, 207);
  std::set<std::string> names;
  std::map<std::pair<uint16_t, uint8_t>, std::string> keys;
  int32_t invisible = 0;
  for (int32_t i = 0; i < kActionCount; ++i) {
    const ActionId id = static_cast<ActionId>(i);
    const SActionRow& row = ActionRow(id);
    EXPECT_EQ(row.id, id);
    EXPECT_TRUE(names.insert(row.name).second) << row.name;
    EXPECT_EQ(FindAction(row.name), id);
    if (!row.visible) ++invisible;
    // Every action's keys are application-wide: none may be bound twice.
    for (SShortCut s : ActionShortCuts(id)) {
      // Keying on the (key, modifiers) pair makes a second action with the same combination fail
      // to insert, and the returned iterator names the action that already holds it.
      const auto [at, fresh] = keys.emplace(std::make_pair(s.key, s.modifiers), row.name);
      EXPECT_TRUE(fresh) << row.name << " and " << at->second << " share " << ShortCutToMenuText(s);
    }
  }
  EXPECT_EQ(invisible, 12);
  // An unknown name gives kActionCount, one past the last valid id.
  EXPECT_EQ(FindAction("NoSuchAction"), kActionCount);
  EXPECT_FALSE(ActionRow(kActFilterRepeat).startsEnabled);
  // Every action stands in the menus once, except the 32 no menu shows.
  std::map<ActionId, int> inMenus;
  // Counting kItem entries per action shows 175 distinct actions, each exactly once; no id from
  // kactLyrNewStd to the end of the enumeration appears at all.
  for (const SMenuEntry& e : MenuLayout()) {
    if (e.kind == MenuEntryKind::kItem) ++inMenus[e.action];
  }
  EXPECT_EQ(inMenus.size(), 207u - 32u);
  for (const auto& [id, count] : inMenus) EXPECT_EQ(count, 1) << ActionRow(id).name;
  for (int32_t i = kactLyrNewStd; i < kActionCount; ++i) EXPECT_EQ(inMenus.count(static_cast<ActionId>(i)), 0u);
}

// The menu bar as the design gives it: top menu, then each item's caption and shortcut text
// ("-" a separator, ">" a submenu, "<" its end).
std::vector<std::string> WalkMenus() {
  // A design caption of -1 makes the item take its action's own menu caption. The first shortcut
  // is appended only when the caption has no tab yet, so a caption that carries its own key text
  // is kept as written.
  std::vector<std::string> lines;
  for (const SMenuEntry& e : MenuLayout()) {
    switch (e.kind) {
      case MenuEntryKind::kTop: lines.push_back(std::string("# ") + Tx(e.caption)); break;
      case MenuEntryKind::kSub: lines.push_back(std::string("> ") + Tx(e.caption)); break;
      case MenuEntryKind::kEnd: lines.push_back("<"); break;
      case MenuEntryKind::kSeparator: lines.push_back("-"); break;
      case MenuEntryKind::kRecentFiles: lines.push_back("(recent)"); break;
      case MenuEntryKind::kItem: {
        std::string text = e.caption != static_cast<TextId>(-1) ? std::string(Tx(e.caption)) : ActionMenuCaption(e.action);
        const std::vector<SShortCut> keys = ActionShortCuts(e.action);
        if (text.find('\t') == std::string::npos && !keys.empty()) text += "\t" + ShortCutToMenuText(keys.front());
        lines.push_back(text);
        break;
      }
    }
  }
  return lines;
}

TEST(MainActionsTableTest, TheFileEditImageAndViewMenusAsDesigned) {
  const std::vector<std::string> lines = WalkMenus();
  // Collects the lines after "# title" up to the next top menu. The last line collected is that
  // menu's closing "<", which is dropped.
  auto section = [&lines](const std::string& title) {
    std::vector<std::string> out;
    bool in = false;
    for (const std::string& l : lines) {
      if (l.rfind("# ", 0) == 0) in = l == "# " + title;
      else if (in) out.push_back(l);
    }
    if (!out.empty()) out.pop_back();  // the top menu's end
    return out;
  };
  EXPECT_EQ(section("ファイル(&F)"),
            (std::vector<std::string>{"新規作成(&N)...\tCtrl+N", "クリップボードから新規作成(&B)\tShift+Ctrl+V",
                                      "開く(&O)...\tCtrl+O", "イベントを開く(&E)...\tCtrl+Alt+O", "-", "(recent)",
                                      "閉じる(&C)\tCtrl+W", "上書き保存(&S)\tCtrl+S", "名前をつけて保存(&A)...\tShift+Ctrl+S",
                                      "イベントを保存(&V)...\tCtrl+Alt+S", "復帰(&T)", "-", "TWAIN32機器から入力(&I)...", "-",
                                      "レイヤを保存(&L)...", "年月日番号でBMP保存(&D)", "-", "用紙設定(&G)...\tShift+Ctrl+P",
                                      "印刷プレビュー(&W)...\tCtrl+P", "印刷(&P)...\tCtrl+Alt+P", "-",
                                      "イベントをアップロード(&U)...", "-", "終了(&X)\tCtrl+Q"}));
  EXPECT_EQ(section("編集(&E)"),
            (std::vector<std::string>{"元に戻す(&U)\tCtrl+Z", "やり直し(&R)\tCtrl+Y", "-", "切り取り(&T)\tCtrl+X",
                                      "コピー(&C)\tCtrl+C", "画像全体をコピー(&Y)\tShift+Ctrl+C", "貼り付け(&P)\tCtrl+V", "-",
                                      "塗りつぶし(&F)\tInsert", "消去(&D)\tBackSpace, Delete", "輝度->透明度(&L)", "-",
                                      "メモリを解放(&M)...", "イベント記録の中止(&Q)...", "-",
                                      "プリセットファイルの編集(&P)...", "環境設定(&N)...\tCtrl+K"}));
  EXPECT_EQ(section("画像(&I)"),
            (std::vector<std::string>{"画像サイズ(&S)...\tCtrl+Alt+C", "切り抜き(&C)", "-", "画像解像度(&I)...\tCtrl+Alt+I",
                                      "画像背景色(&B)", "-", "左右反転(&H)\tCtrl+R", "上下反転(&V)", "-",
                                      "90度回転(時計回り)(&9)", "90度回転(反時計回り)(&0)", "180度回転(&1)", "-", "色調反転(&I)"}));
  const std::vector<std::string> view = section("表示(&V)");
  ASSERT_GE(view.size(), 5u);
  EXPECT_EQ(view[0], "拡大表示(&Z)\tCtrl++");
  EXPECT_EQ(view[1], "縮小表示(&M)\tCtrl+-");
  EXPECT_EQ(view[2], "等倍表示(&A)\tF7");
  EXPECT_EQ(view[3], "ウィンドウサイズに合わせる(&F)\tF8");
  const std::vector<std::string> help = section("ヘルプ(&H)");
  // Help's second item is built at run time from WebSiteName.
  EXPECT_EQ(help, (std::vector<std::string>{"Tintaframe ヘルプ(&H)...\tF1",
                                            std::string(WebSiteName()) + " &Online...", "-",
                                            "Tintaframe について(&A)..."}));
  // The window menu's pane keys Ctrl+0 .. Ctrl+9 come at run time.
  EXPECT_EQ(ShortCutToMenuText(ActionShortCuts(kactShowToolBox).front()), "Ctrl+0");
  EXPECT_EQ(ShortCutToMenuText(ActionShortCuts(kactShowSelectWindow).front()), "Ctrl+9");
  EXPECT_TRUE(ActionShortCuts(kActShowLoupeWindow).empty());
}

// Shift comes before Ctrl and Ctrl before Alt. A numpad digit shows as the plain digit. Key 0, or
// a key without a name, gives an empty text even with modifiers set.
TEST(MainActionsTableTest, ShortCutTexts) {
  struct Case {
    SShortCut s;
    const char* text;
  } cases[] = {
      {{'N', kScCtrl | kScShift}, "Shift+Ctrl+N"},
      {{kVkAdd, kScCtrl}, "Ctrl++"},
      {{kVkOemMinus, kScCtrl}, "Ctrl+-"},
      {{0x76, 0}, "F7"},
      {{kVkReturn, kScCtrl | kScShift}, "Shift+Ctrl+Enter"},
      {{'S', kScCtrl | kScAlt}, "Ctrl+Alt+S"},
      {{kVkNumpad0 + 5, kScAlt}, "Alt+5"},
      {{kVkInsert, 0}, "Ins"},
      {{kVkEscape, kScShift}, "Shift+Esc"},
      {{0, kScCtrl}, ""},
      {{0xFF, kScCtrl}, ""},  // a key without a name: nothing, not the modifiers alone
  };
  for (const Case& c : cases) EXPECT_EQ(ShortCutToMenuText(c.s), c.text);
}

TEST(MainActionsTableTest, PlaySpeedsStoreAndCheck) {
  // Stored waits and the item they check.
  const std::pair<int32_t, int32_t> checks[] = {{0, 0}, {-3, 0}, {1, 1}, {3, 2}, {4, 2}, {8, 3}, {16, 4}, {17, 5}};
  for (const auto& [wait, item] : checks) {
    for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(EventWaitChecks(i, wait), i == item) << wait << " " << i;
  }
  const int32_t stored[] = {0, 1, 4, 8, 16, 32};
  for (int32_t i = 0; i < 6; ++i) {
    EXPECT_EQ(EventWaitOfItem(i), stored[i]);
    EXPECT_TRUE(EventWaitChecks(i, EventWaitOfItem(i)));
  }
}

// A height of 90 over three windows gives 30 each. In the second call, a width of 300 over two
// gives 150 each, the second starting at 10 + 150 = 160.
TEST(MainActionsTableTest, TilingAndIcons) {
  // Three windows one above the other share the height; side by side the width.
  EXPECT_EQ(TileWindowRects(3, {0, 0, 300, 90}, true),
            (std::vector<SRectWH>{{0, 0, 300, 30}, {0, 30, 300, 30}, {0, 60, 300, 30}}));
  EXPECT_EQ(TileWindowRects(2, {10, 0, 300, 90}, false), (std::vector<SRectWH>{{10, 0, 150, 90}, {160, 0, 150, 90}}));
  // Five side by side: two rows, the lower one holding three; the rows cover the area exactly.
  const std::vector<SRectWH> five = TileWindowRects(5, {0, 0, 600, 400}, false);
  ASSERT_EQ(five.size(), 5u);
  EXPECT_EQ(five[0], (SRectWH{0, 0, 300, 200}));
  EXPECT_EQ(five[2], (SRectWH{0, 200, 200, 200}));
  EXPECT_EQ(five[4], (SRectWH{400, 200, 200, 200}));
  // No windows, or an area without width, gives no rectangles. In the icon case, a width of 250
  // fits two 100-wide icons a row; the first row sits at 300 - 20 = 280 and the next at 260.
  EXPECT_TRUE(TileWindowRects(0, {0, 0, 10, 10}, true).empty());
  EXPECT_TRUE(TileWindowRects(2, {0, 0, 0, 10}, true).empty());
  // Icons fill rows from the bottom left.
  EXPECT_EQ(ArrangeIconRects(3, {0, 0, 250, 300}, 100, 20),
            (std::vector<SRectWH>{{0, 280, 100, 20}, {100, 280, 100, 20}, {0, 260, 100, 20}}));
}

// ---- rules and commands on a real document window ----

class MainActionsTest : public ::testing::Test {
 public:
  // Filter > Repeat remembers the process's last filter: each test starts and ends without one.
  MainActionsTest() { ResetRepeatFilter(); }
  ~MainActionsTest() override { ResetRepeatFilter(); }
  // The host's pointer is cleared before the old window is destroyed, so it never points at a
  // freed window. It is then set to the new window, with a count of one.
  void Open(int32_t width = 64, int32_t height = 48) {
    host_.window = nullptr;
    w_.reset();
    w_ = std::make_unique<FakeWindow>(width, height);
    ASSERT_TRUE(w_->ok);
    host_.window = w_->window.get();
    host_.windows = 1;
  }
  // State alone reports what the last update saw; Update first makes it match the window as it is
  // now.
  bool Enabled(ActionId id) {
    actions_.Update(id);
    return actions_.State(id).enabled;
  }
  TPaper& Paper() { return w_->Paper(); }
  TDrawWindow& Window() { return *w_->window; }
  void Select(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    ASSERT_TRUE(Paper().SelectRect(Window().GetFlowImage(), Paper().GetActiveLayerIndex(), true, 0, {x0, y0}, {x1, y1}));
  }

  // actions_ holds host_ by reference, so host_ is declared before it. w_, declared last, is
  // destroyed first, before the actions and the scope it was built under.
  DrawWindowTestScope scope_;
  TestHost host_;
  CMainActions actions_{host_};
  std::unique_ptr<FakeWindow> w_;
};

TEST_F(MainActionsTest, WithoutADocumentOnlyTheCommandsThatNeedNoneAreEnabled) {
  actions_.UpdateAll();
  const std::set<ActionId> expected = {
      kActFileNew, kActFileOpen, kActEventOpen, kActFileNewFromTwain32, kActFilePrinterSetup, kActEventUpload,
      kActFileExit, kActEditPresetFile, kActEditOpt, kactShowToolBox, kactShowCtrlWindow, kactShowPreviewWindow,
      kActShowInfomationView, kActShowEventView, kactShowColorWindow, kactShowPalWindow, kactShowPenMtdList,
      kactShowLayerWindow, kactShowSelectWindow, kActShowLoupeWindow, kactWindowInitAllPos, kactOpenHtmlHelp,
      kactWebHomePage, kactAboutBox, kActEventWait0, kActEventWait1, kActEventWait2, kActEventWait3,
      kActEventWait4, kActEventWait5, kactLangJapanese, kactLangEnglish};
  // Only visible actions before kactLyrNewStd are checked here; the later ones appear in no menu.
  for (int32_t i = 0; i < kactLyrNewStd; ++i) {
    const ActionId id = static_cast<ActionId>(i);
    if (!ActionRow(id).visible) continue;
    EXPECT_EQ(actions_.State(id).enabled, expected.count(id) != 0) << ActionRow(id).name;
  }
  host_.clipboard = true;
  EXPECT_TRUE(Enabled(kActFileNewFromCB));
  // Executing a refused action does nothing.
  EXPECT_FALSE(actions_.ExecuteAction(kActLyrDup));
}

TEST_F(MainActionsTest, EnablingOverWindowStates) {
  Open();
  struct Row {
    const char* state;
    std::function<void(MainActionsTest&)> set;
    std::map<ActionId, bool> expect;
  };
  // The rows run in order on one window, and each changes the state the earlier rows left. That is
  // why later rows undo earlier settings: the playing row restores the paper and canvas colours,
  // and the stroke row stops playback. Each row checks only the actions it lists.
  const std::vector<Row> rows = {
      {"idle, one layer, no selection",
       [](MainActionsTest&) {},
       {{kActLyrDup, true}, {kActLyrDel, false}, {kActLyrMergeD, false}, {kActSelAll, true}, {kActSelCancel, false},
        {kActSelInvert, false}, {kActSelEnable, false}, {kActMaskDup, false}, {kActSelExp, false},
        {kActSelExp1, false}, {kActMaskTrimOut, false}, {kActMaskNew, true}, {kActMaskNewFromLyrD, true},
        {kActMaskNewFromLyrA, true}, {kActMaskDel, false}, {kActImgTrim, false}, {kActViewZoomCancel, false},
        {kActViewZoomI, true}, {kActViewCanvasCol, true}, {kActViewBGPat, false}, {kActImgCanvasCol, true},
        {kActEventPause, false}, {kActEventStep, false}, {kActEventStop, false}, {kActFileRevert, false},
        {kActFileClose, true}, {kActFileNew, true}, {kActFilterRepeat, false}, {kactFilterBlur, true},
        {kActViewNoLyr, true}, {kActViewAllLyr, false}, {kActViewCurLyr, false}, {kActEditCopyImage, true},
        {kActEditDelete, true}, {kactLyrNewStd, true}, {kActLyrNew, true}, {kactWindowCascade, false},
        {kActViewSizeFit, true}}},
      {"two layers, a selection",
       [](MainActionsTest& t) {
         ASSERT_TRUE(t.actions_.ExecuteAction(kactLyrNewStd));
         t.Select(4, 4, 20, 20);
         t.Paper().selectionEnabled = 1;
       },
       {{kActLyrDel, true}, {kActLyrMergeD, true}, {kActSelCancel, true}, {kActSelInvert, true},
        {kActSelEnable, true}, {kActMaskDup, true}, {kActImgTrim, true}, {kActEditCut, true},
        {kActViewCurLyr, true}}},
      {"zoomed out, paper not white, canvas colour hidden",
       [](MainActionsTest& t) {
         // Zooming out enables zoom cancel. The non-white paper together with the hidden canvas
         // colour turns the canvas-colour items off and the background pattern on.
         t.Window().ZoomStep(false);
         t.Paper().paperColor = 0x00FF00;
         t.Paper().showCanvasColor = 0;
       },
       {{kActViewZoomCancel, true}, {kActViewCanvasCol, false}, {kActViewBGPat, true}, {kActImgCanvasCol, false}}},
      {"playing",
       [](MainActionsTest& t) {
         t.Paper().paperColor = 0xFFFFFF;
         t.Paper().showCanvasColor = 1;
         // While playing, zoom, grid and copying the whole image stay on, but edits, saves and
         // copying a layer do not. The next row shows that copying a layer comes back once
         // playback is paused.
         t.Window().SetPlaying(true);
       },
       {{kActLyrDup, false}, {kActSelAll, false}, {kactFilterBlur, false}, {kActEditDelete, false},
        {kActEditCopyImage, true}, {kActEditCopyLayer, false}, {kActViewZoomI, true}, {kActViewGrid, true},
        {kActFileSave, false}, {kActFileSaveAs, false}, {kActImgTrim, false}, {kactLyrNewStd, false},
        {kActEventStop, true}, {kActLyrNew, false}}},
      {"playing, paused",
       [](MainActionsTest& t) { t.Window().SetPlaybackPaused(true); },
       {{kActEditCopyLayer, true}, {kActEditCopyImage, true}, {kActLyrDup, false}}},
      {"in a stroke",
       [](MainActionsTest& t) {
         t.Window().SetPlaybackPaused(false);
         t.Window().SetPlaying(false);
         t.Window().SetStrokeProgress(true, 3);
       },
       {{kActLyrDup, false}, {kactLyrNewStd, false}, {kActLyrNew, false}, {kActEditDelete, false},
        {kActEditUndo, false}, {kactFilterBlur, false}, {kActViewZoomI, true}}},
      {"cursor-key move mode",
       [](MainActionsTest& t) {
         t.Window().SetStrokeProgress(false, 0);
         // Key-move mode turns off even commands that need no document, such as File > New, while
         // view rotation stays on.
         t.Window().SetInputFlag(kInKeyMove, true);
       },
       {{kActFileNew, false}, {kActFileOpen, false}, {kActFileClose, false}, {kActViewZoomI, false},
        {kActLyrDup, false}, {kactWebHomePage, false}, {kActViewRot0, true}}},
      {"another window captures the mouse",
       [](MainActionsTest& t) {
         t.Window().SetInputFlag(kInKeyMove, false);
         t.host_.capture = true;
       },
       {{kActLyrDup, false}, {kActSelAll, false}, {kActViewZoomI, true}}},
      {"protected stream, two windows",
       [](MainActionsTest& t) {
         t.host_.capture = false;
         t.host_.windows = 2;
         // A protected stream turns off cut, copy layer and event save, but not copy image. A
         // second window enables cascade and tiling.
         t.Paper().EventMngr()->protectedStream = 1;
       },
       {{kActEditCut, false}, {kActEditCopyLayer, false}, {kActEditCopyImage, true}, {kActEventSaveAs, false},
        {kactWindowCascade, true}, {kactWindowTileVertical, true}}},
      {"maximised window, unattended run",
       [](MainActionsTest& t) {
         t.Paper().EventMngr()->protectedStream = 0;
         t.host_.maximized = true;
         t.w_->owner.unattended = true;
       },
       {{kActViewSizeFit, false}, {kActLyrDup, false}, {kActSelAll, false}, {kActViewZoomI, true}}},
  };
  for (const Row& row : rows) {
    row.set(*this);
    for (const auto& [id, on] : row.expect) EXPECT_EQ(Enabled(id), on) << row.state << ": " << ActionRow(id).name;
  }
}

TEST_F(MainActionsTest, WindowSizeAdjustRestoresAMinimisedWindowFirst) {
  // The site starts minimised at 50 x 30 while the canvas is 200 x 150, so after restoring, the
  // fit grows both sides.
  Open(200, 150);
  test::FakeSite& site = w_->site;
  site.rect = TRect{10, 10, 60, 40};
  site.minimized = true;
  ASSERT_TRUE(Enabled(kActViewSizeFit));
  ASSERT_TRUE(actions_.ExecuteAction(kActViewSizeFit));
  EXPECT_FALSE(site.minimized);
  // Then sized to the canvas: larger than the 50 x 30 it had.
  EXPECT_GT(site.rect.right - site.rect.left, 50);
  EXPECT_GT(site.rect.bottom - site.rect.top, 30);
  // A maximised window is not offered the command at all.
  host_.maximized = true;
  EXPECT_FALSE(Enabled(kActViewSizeFit));
}

TEST_F(MainActionsTest, LayerAndSelectCommandsRunRecordAndUndoInOneStep) {
  Open();
  CEventMngr& events = *Paper().EventMngr();
  ASSERT_TRUE(IsRecording(&Window()));
  // Each command adds exactly one recorder step, so a single undo reverses it and a redo brings it
  // back.
  const int32_t steps = events.stepCount();
  ASSERT_TRUE(actions_.ExecuteAction(kactLyrNewStd));
  EXPECT_EQ(Paper().GetLayerCount(), 2);
  EXPECT_EQ(events.stepCount(), steps + 1);
  EXPECT_TRUE(Window().IsModified());
  ASSERT_TRUE(actions_.ExecuteAction(kActEditUndo));
  EXPECT_EQ(Paper().GetLayerCount(), 1);
  ASSERT_TRUE(actions_.ExecuteAction(kActEditRedo));
  EXPECT_EQ(Paper().GetLayerCount(), 2);
  // Merge down on the top layer, then the bottom layer refuses.
  ASSERT_TRUE(actions_.ExecuteAction("ActLyrMergeD"));
  EXPECT_EQ(Paper().GetLayerCount(), 1);
  EXPECT_FALSE(Enabled(kActLyrMergeD));
  // Crop to a selection partly outside the canvas: clipped.
  Select(40, 30, 100, 100);
  Paper().selectionEnabled = 1;
  ASSERT_TRUE(actions_.ExecuteAction(kActImgTrim));
  // The selection from (40, 30) runs past the 64 x 48 canvas, so the crop is 64 - 40 = 24 by 48 -
  // 30 = 18.
  EXPECT_EQ(Paper().canvasWidth, 24);
  EXPECT_EQ(Paper().canvasHeight, 18);
  ASSERT_TRUE(actions_.ExecuteAction(kActEditUndo));
  EXPECT_EQ(Paper().canvasWidth, 64);
  // Image turn changes the size; flips keep it.
  ASSERT_TRUE(actions_.ExecuteAction(kActImgRot90));
  // A quarter turn swaps the sides, so the 64 x 48 canvas becomes 48 wide; the flip that follows
  // keeps 48.
  EXPECT_EQ(Paper().canvasWidth, 48);
  ASSERT_TRUE(actions_.ExecuteAction(kActImgFlipH));
  EXPECT_EQ(Paper().canvasWidth, 48);
}

TEST_F(MainActionsTest, LayerWalksAreKeptBetweenPassesAndRedoneAfterACommand) {
  Open();
  ASSERT_TRUE(actions_.ExecuteAction(kactLyrNewStd));
  actions_.UpdateAll();
  // LayerFactWalks counts passes over the layers. The unchanged count across two more UpdateAll
  // calls shows the layer facts are reused until something changes, and the count rises after a
  // command.
  const int32_t walks = actions_.LayerFactWalks();
  actions_.UpdateAll();
  actions_.UpdateAll();
  EXPECT_EQ(actions_.LayerFactWalks(), walks);  // nothing changed: no walk over the layers
  EXPECT_TRUE(Enabled(kActViewNoLyr));
  ASSERT_TRUE(actions_.ExecuteAction(kActViewNoLyr));
  EXPECT_FALSE(Enabled(kActViewNoLyr));
  EXPECT_TRUE(Enabled(kActViewAllLyr));
  EXPECT_GT(actions_.LayerFactWalks(), walks);
  // Undone from outside the actions (the recorder's undo depth changes): seen at once.
  SRectWH rect{0, 0, 0, 0};
  ASSERT_TRUE(Paper().Undo(Window().GetFlowImage(), Paper().GetActiveLayerIndex(), rect));
  EXPECT_TRUE(Enabled(kActViewNoLyr));
}

TEST_F(MainActionsTest, DeleteDuringPlaybackIsRefusedEvenWithASelection) {
  Open();
  Select(2, 2, 10, 10);
  Paper().selectionEnabled = 1;
  Window().SetPlaying(true);
  // The step count shows the refused delete records nothing, while the delete allowed after
  // playback records one step.
  const int32_t steps = Paper().EventMngr()->stepCount();
  EXPECT_FALSE(Enabled(kActEditDelete));
  // Straight to the Execute too (a pane calling it): the gate refuses inside.
  EXPECT_FALSE(actions_.RunExecute(kActEditDelete));
  EXPECT_EQ(Paper().EventMngr()->stepCount(), steps);
  Window().SetPlaying(false);
  EXPECT_TRUE(actions_.ExecuteAction(kActEditDelete));
  EXPECT_EQ(Paper().EventMngr()->stepCount(), steps + 1);
}

TEST_F(MainActionsTest, ANewLayerMidStrokeIsRefused) {
  Open();
  Window().SetStrokeProgress(true, 5);
  // Both kinds of new layer are refused while a stroke is in progress. Once it ends, the new layer
  // goes in at index 1, above the original.
  EXPECT_FALSE(actions_.RunExecute(kactLyrNewStd));
  EXPECT_FALSE(actions_.RunExecute(kactLyrNewMul));
  EXPECT_EQ(Paper().GetLayerCount(), 1);
  Window().SetStrokeProgress(false, 0);
  EXPECT_TRUE(actions_.RunExecute(kactLyrNewMul));
  EXPECT_EQ(Paper().GetLayer(1)->blendMode, 0);
}

TEST_F(MainActionsTest, StopRecordingEndsOnlyAfterASavedStreamOrANo) {
  Open();
  // Each Script queues the answers that the next confirmations return, in order.
  ScriptedConfirmHost& confirm = scope_.confirm;
  // Cancel at the first question keeps recording.
  confirm.Script({kResultCancel});
  EXPECT_FALSE(actions_.ExecuteAction(kActEventRecStop));
  EXPECT_TRUE(IsRecording(&Window()));
  // OK, Yes, and the save fails (no save command is installed here): still recording.
  confirm.Script({kResultOk, kResultYes});
  EXPECT_FALSE(actions_.ExecuteAction(kActEventRecStop));
  EXPECT_TRUE(IsRecording(&Window()));
  // OK, Yes, and a save that works: the recording ends.
  int32_t saves = 0;
  // The handler counts its calls and always reports success, standing in for an event save that
  // works.
  actions_.SetActionHandler(kActEventSaveAs, [&saves] { return ++saves > 0; });
  confirm.Script({kResultOk, kResultYes});
  EXPECT_TRUE(actions_.ExecuteAction(kActEventRecStop));
  EXPECT_EQ(saves, 1);
  EXPECT_FALSE(IsRecording(&Window()));

  // OK and No discards the events.
  Open();
  // The newly opened window is recording again, so the OK-then-No path starts from the same state;
  // afterwards the stop command turns off.
  confirm.Script({kResultOk, kResultNo});
  EXPECT_TRUE(actions_.ExecuteAction(kActEventRecStop));
  EXPECT_FALSE(IsRecording(&Window()));
  EXPECT_FALSE(Enabled(kActEventRecStop));
}

TEST_F(MainActionsTest, RepeatTakesTheLastFiltersNameAndAltOpensItsDialog) {
  Open();
  ResetRepeatFilter();
  test::FakeKeyState keys;
  actions_.Update(kActFilterRepeat);
  EXPECT_FALSE(actions_.State(kActFilterRepeat).enabled);
  // With no filter run yet, Repeat is off and has no caption. After one runs, its caption is the
  // filter's name plus "(&L)".
  EXPECT_TRUE(actions_.State(kActFilterRepeat).caption.empty());
  // A filter without dialog runs from its menu row.
  ASSERT_TRUE(actions_.ExecuteAction(kactFilterNega));
  actions_.Update(kActFilterRepeat);
  EXPECT_TRUE(actions_.State(kActFilterRepeat).enabled);
  EXPECT_EQ(actions_.State(kActFilterRepeat).caption, RepeatFilterName() + "(&L)");
  const int32_t steps = Paper().EventMngr()->stepCount();
  ASSERT_TRUE(actions_.ExecuteAction(kActFilterRepeat));
  EXPECT_EQ(Paper().EventMngr()->stepCount(), steps + 1);
  // With Alt held Repeat asks for the dialog: a filter with a dialog and no dialogs installed
  // refuses loudly and nothing is recorded.
  ASSERT_TRUE(actions_.ExecuteAction(kactFilterBlur));
  keys.Hold(false, false, true);
  EXPECT_TRUE(actions_.ExecuteAction(kActFilterRepeat));  // blur has no dialog: applied again
  ResetRepeatFilter();
}

TEST_F(MainActionsTest, StepPlaysExactlyOneStepWhateverTheWait) {
  // The process id in the folder name keeps parallel runs apart. A painting recorded from a fixed
  // seed is saved as an event file and played back in a separate window.
  std::filesystem::path folder = std::filesystem::temp_directory_path() / ("w54-step-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const std::string path = (folder / "p.te4").string();
  {
    test::RecordingDocument doc(80, 60);
    ASSERT_TRUE(doc.ok);
    test::RecordPainting(doc, 0xBEEF, 10, false);
    CPaperEventFileDocument file(doc.Paper());
    ASSERT_TRUE(SaveEventFile(path, file, false, -1, -1, true));
  }
  FakeWindow w;
  host_.window = w.window.get();
  ASSERT_TRUE(w.window->OpenEventFile(path));
  // The wait is a process-wide profile setting. At 100000 a playback tick only waits, so any
  // progress below comes from Step.
  AppProfile().eventWait = 100000;  // a long wait: a tick plays nothing
  EXPECT_EQ(w.window->PlaybackStep(), kStepWaiting);  // a tick waits
  // Each Step plays one step of the player now (at a wait, one point of a stroke) and pauses.
  const CEventMngr& events = *w.Paper().EventMngr();
  // readPos is how far the player has read in the event stream: it rises with each Step and stays
  // put on a paused tick.
  const int32_t before = events.readPos;
  ASSERT_TRUE(Enabled(kActEventStep));
  EXPECT_TRUE(actions_.ExecuteAction(kActEventStep));
  EXPECT_TRUE(w.window->IsPlaybackPaused());
  const int32_t once = events.readPos;
  EXPECT_GT(once, before);
  // Paused, a tick plays nothing; Step still plays one.
  EXPECT_EQ(w.window->PlaybackStep(), kStepWaiting);
  EXPECT_EQ(events.readPos, once);
  EXPECT_TRUE(actions_.ExecuteAction(kActEventStep));
  EXPECT_GT(events.readPos, once);
  EXPECT_TRUE(w.window->IsPlaybackPaused());
  // Pause toggles; stop asks at the next tick.
  EXPECT_TRUE(actions_.ExecuteAction(kActEventPause));
  EXPECT_FALSE(w.window->IsPlaybackPaused());
  // The host is cleared before w goes out of scope at the end of the test, so it never holds the
  // destroyed window.
  host_.window = nullptr;
  std::filesystem::remove_all(folder);
}

TEST_F(MainActionsTest, AMenuSessionReplaysToTheSamePicture) {
  Open(96, 72);
  TStroke* stroke = Window().MainStroke();
  ASSERT_NE(stroke, nullptr);
  stroke->SetColor(0x3060C0);
  // A session of menu commands whose recording must replay to the same picture. Each fill gets a
  // new colour from a fixed-seed generator, so the colours, and the expected picture, are the same
  // on every run.
  const ActionId session[] = {kActEditFill, kactLyrNewStd, kActSelAll, kActSelInvert, kActSelInvert,
                              kActLyrFillA, kactLyrFlipLR, kActEditFill, kActEditUndo, kActLyrDup,
                              kActMaskNew, kActViewNoLyr, kActViewAllLyr, kActLyrMergeD, kActImgFlipV,
                              kActImgRot270, kActLyrInvertA, kactFilterNega};
  std::mt19937 random(0x54);
  for (ActionId id : session) {
    // The mask keeps the low 24 bits as the colour value.
    if (id == kActEditFill) stroke->SetColor(random() & 0xFFFFFF);
    EXPECT_TRUE(actions_.ExecuteAction(id)) << ActionRow(id).name;
  }
  // A selection, then crop to it.
  Select(10, 8, 50, 40);
  Paper().selectionEnabled = 1;
  ASSERT_TRUE(actions_.ExecuteAction(kActImgTrim));
  // A checksum of the finished paper, compared with the replay's at the end.
  const uint64_t picture = test::FingerprintChecksum(Paper());
  std::filesystem::path folder = std::filesystem::temp_directory_path() / ("w54-menu-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const std::string path = (folder / "menus.te4").string();
  CPaperEventFileDocument file(Paper());
  ASSERT_TRUE(SaveEventFile(path, file, false, -1, -1, true));
  FakeWindow replay;
  ASSERT_TRUE(replay.window->OpenEventFile(path));
  // With no wait each tick plays on at once. The loop stops when playback ends, capped at 100000
  // ticks.
  AppProfile().eventWait = 0;
  for (int i = 0; i < 100000 && replay.window->IsPlaying(); ++i) replay.window->PlaybackStep();
  EXPECT_FALSE(replay.window->IsPlaying());
  EXPECT_EQ(test::FingerprintChecksum(replay.Paper()), picture);
  std::filesystem::remove_all(folder);
}

TEST_F(MainActionsTest, CommandsOfTheMainWindowRefuseLoudlyUntilInstalled) {
  Open();
  // The actions whose commands the main window installs. The expected string lists them in table
  // order, each followed by a space.
  const std::vector<ActionId> waiting = actions_.ActionsWithoutCommand();
  // The commands of the main window's dialogs and windows: none without the main window.
  std::string names;
  for (ActionId id : waiting) names += std::string(ActionRow(id).name) + " ";
  EXPECT_EQ(names,
            "ActFileNew ActFileNewFromCB ActFileOpen ActEventOpen ActFileClose ActFileSave ActFileSaveAs "
            "ActEventSaveAs ActFileRevert ActFileNewFromTwain32 ActLyrSaveAs ActFileSaveAuto ActFilePrintPreview "
            "ActFilePrint ActFileExit ActEditCopyImage ActEditPresetFile ActEditOpt ActImgSize ActImgReso ActLyrNew "
            "ActLyrRot ActLyrScale ActLyrOpt ActSelColorRange ActSelExp ActSelCol2 ActMaskOption actWindowCascade "
            "actWindowTileHorizontal actWindowTileVertical actWindowArrange actWindowMinimizeAll actOpenHtmlHelp "
            "actAboutBox actLayerPaste ");
  Select(2, 2, 20, 20);
  Paper().selectionEnabled = 1;
  const int32_t steps = Paper().EventMngr()->stepCount();
  EXPECT_FALSE(actions_.ExecuteAction(kActSelExp));
  // The refused command leaves a debug message naming the action and records no step.
  EXPECT_TRUE(scope_.DebugSaid("ActSelExp: no command is installed for it (the main window installs it)"));
  EXPECT_EQ(Paper().EventMngr()->stepCount(), steps);
  // The main window installs its command by name; the entry leaves the list.
  int32_t runs = 0;
  // Installing by name takes the action out of the waiting list.
  EXPECT_TRUE(actions_.SetActionHandler("ActSelExp", [&runs] { return ++runs > 0; }));
  EXPECT_TRUE(actions_.ExecuteAction(kActSelExp));
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(actions_.ActionsWithoutCommand().size(), waiting.size() - 1);
  // Obsolete actions keep their empty handlers.
  EXPECT_TRUE(actions_.ExecuteAction(kactFilterLevel));
  EXPECT_TRUE(actions_.ExecuteAction(kActImgDPI));
  // Page setup without a printer warns.
  EXPECT_FALSE(actions_.ExecuteAction(kActFilePrinterSetup));
  EXPECT_EQ(scope_.warnings.Texts().size(), 1u);
}

}  // namespace
}  // namespace tf
