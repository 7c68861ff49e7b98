// The main window's file road with a scripted main window: every kind, reopening (unchanged,
// changed with Yes and No, a reload that fails), exact paths, drops, second starts, the render
// mode's refusal, new documents, saving over.
#include "app/MainFormFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>

#include "app/MRUFileList.h"
#include "docwindow/DrawWindowCommands.h"
#include "docwindow/DrawWindowFakes.h"
#include "events/EventStream.h"
#include "files/BmpCodec.h"
#include "files/ClipboardExchange.h"
#include "files/DocFile.h"
#include "files/ImageCodec.h"
#include "files/ImageFiles.h"
#include "files/JpegCodec.h"
#include "files/PngCodec.h"
#include "paper/EventFileIO.h"
#include "paper/PaperEventFile.h"
#include "platform/ClipboardFormats.h"
#include "platform/Confirm.h"
#include "platform/FileDialog.h"
#include "platform/Memory.h"
#include "platform/PageBlock.h"
#include "platform/ScopeExit.h"
#include "platform/Warning.h"
#include "files/StripedPictures.h"
#include "support/ProcessMemory.h"
#include "support/PythonReader.h"
#include "support/TempFolder.h"

namespace tf {
namespace {

using namespace tf::test;

// The main window as the road sees it: windows made on fakes, the recent list, the calls.
class ScriptedFilesHost final : public MainFormFilesHost {
 public:
  std::vector<TDrawWindow*> DocumentWindows() override { return owner.windows; }
  TDrawWindow* ActiveDocumentWindow() override { return active; }
  TDrawWindow* CreateDrawWindow() override {
    if (refuseWindows) return nullptr;
    sites.push_back(std::make_unique<FakeSite>());
    windows.push_back(std::make_unique<TDrawWindow>(*sites.back(), owner));
    owner.windows.push_back(windows.back().get());
    active = windows.back().get();
    ++created;
    return active;
  }
  void FreeDrawWindow(TDrawWindow* window) override {
    owner.windows.erase(std::find(owner.windows.begin(), owner.windows.end(), window));
    for (size_t i = 0; i < windows.size(); ++i) {
      if (windows[i].get() == window) {
        windows.erase(windows.begin() + static_cast<std::ptrdiff_t>(i));
        sites.erase(sites.begin() + static_cast<std::ptrdiff_t>(i));
        break;
      }
    }
    if (active == window) active = owner.windows.empty() ? nullptr : owner.windows.back();
    ++freed;
  }
  void FocusDrawWindow(TDrawWindow* window) override { active = window; }
  bool RenderOrViewerMode() const override { return renderMode; }
  void AddRecentFile(const std::string& path) override {
    recent.erase(std::remove(recent.begin(), recent.end(), path), recent.end());
    recent.insert(recent.begin(), path);
  }
  TDrawWindow* OpenEventWindow(const std::string& path, int32_t kind) override {
    eventOpens.push_back({path, kind});
    return eventWindowsOpen ? CreateDrawWindow() : nullptr;
  }
  void SetBusy(bool busy) override { busyDepth += busy ? 1 : -1; }
  void ReportOpenFailure() override { ++failureMarkers; }
  void SetStatusText(const std::string& text, int32_t panel) override {
    if (panel == 3) hint = text;
  }
  void BringToFront() override { ++fronts; }
  uint8_t ClipboardPicture(SClipLayerAttr&, bool& hasAttributes, SRectWH& clipBox, bool& hasClipBox,
                           int32_t keepWidth, int32_t keepHeight, SPictureTopLeft& picture) override {
    hasAttributes = false;
    hasClipBox = clipboardBox;
    clipBox = {2, 3, 10, 5};
    // The main window's own reader over the memory clipboard.
    if (realClipboard) return ReadClipboardPictureTopLeft(WindowHandle{}, keepWidth, keepHeight, picture);
    if (clipboardWidth == 0) return kImageMissing;
    // A stand-in that hands the picture over whole.
    picture.picture = std::make_unique<TMTC>(clipboardWidth, clipboardHeight);
    picture.width = clipboardWidth;
    picture.height = clipboardHeight;
    return kImageOk;
  }
  bool RunNewDocumentDialog(TNewDocumentValue& value) override {
    dialogName = value.name;
    if (!dialogAnswer) return false;
    value = *dialogAnswer;
    return true;
  }

  FakeOwner owner;
  std::vector<std::unique_ptr<FakeSite>> sites;
  std::vector<std::unique_ptr<TDrawWindow>> windows;
  TDrawWindow* active = nullptr;
  bool renderMode = false;
  bool refuseWindows = false;
  bool clipboardBox = false;
  bool eventWindowsOpen = false;
  bool realClipboard = false;
  int32_t clipboardWidth = 0, clipboardHeight = 0;
  std::vector<std::string> recent;
  std::vector<std::pair<std::string, int32_t>> eventOpens;
  int32_t busyDepth = 0, created = 0, freed = 0, failureMarkers = 0, fronts = 0;
  std::string hint, dialogName;
  std::optional<TNewDocumentValue> dialogAnswer;
};

class MainFormFilesTest : public TempFolderTest {
 protected:
  MainFormFilesTest() : TempFolderTest("tf-files") {}
  void SetUp() override {
    TempFolderTest::SetUp();
    warningsBefore = SetWarningHost(&warnings);
    confirmBefore = SetConfirmHost(&confirm);
    // A plain stand-in for the document window's picture command.
    hooksBefore = SetDocumentCommandHooks(
        {[this](TDrawWindow& w, const TMTC& picture, const std::string& name, int32_t resolution,
                const SClipLayerAttr*, const SRectWH* clipBox) {
           pictureNames.push_back(name);
           if (clipBox != nullptr) lastClipBox = *clipBox;
           if (!w.InitNewDocument(name, picture.Width(), picture.Height(), false, resolution > 0 ? resolution : 72,
                                  0))
             return false;
           return w.Document().PutImage(0, picture, 255, 0, 0);
         },
         [this](TDrawWindow&, const std::string& path) {
           saves.push_back(path);
           return saveSucceeds;
         },
         [this](TDrawWindow&) {
           ++saveAsCalls;
           return true;
         },
         {}});
  }
  void TearDown() override {
    SetDocumentCommandHooks(hooksBefore);
    SetConfirmHost(confirmBefore);
    SetWarningHost(warningsBefore);
    TempFolderTest::TearDown();
  }
  std::string Copy(const std::string& fixture, const std::string& name) {
    const std::string to = PathOf(name);
    std::filesystem::copy_file(fixture, to, std::filesystem::copy_options::overwrite_existing);
    return to;
  }
  std::string SavedDocument(const std::string& name, int32_t width, int32_t height) {
    FakeWindow maker(width, height);
    const std::string path = PathOf(name);
    EXPECT_TRUE(SaveDocFile(path, maker.Paper(), 0));
    return path;
  }

  ScriptedFilesHost host;
  CMainFormFiles files{host};
  RecordingWarningHost warnings;
  ScriptedConfirmHost confirm;
  WarningHost* warningsBefore = nullptr;
  ConfirmHost* confirmBefore = nullptr;
  SDocumentCommandHooks hooksBefore;
  std::vector<std::string> pictureNames, saves;
  SRectWH lastClipBox{};
  bool saveSucceeds = true;
  int32_t saveAsCalls = 0;
};

const std::string kImages = std::string(TF_TEST_DATA_DIR) + "/images/";

TEST_F(MainFormFilesTest, EveryKindByItsExtension) {
  const std::string jpeg = Copy(kImages + "colour.jpg", "x.JPEG");
  const std::string png = Copy(kImages + "grey8.png", "g.png");
  const std::string psd = Copy(std::string(TF_TEST_DATA_DIR) + "/psd/layers.psd", "l.PSD");
  const std::string tfi = SavedDocument("d.tfi", 40, 30);
  const std::string text = PathOf("x.txt");
  WriteFile(text, "hello");
  const std::string wpb1 = PathOf("old1.wpb");
  WriteFile(wpb1, std::string("WPB ") + std::string(60, '\0'));
  const std::string wpbShort = PathOf("short.wpb");
  WriteFile(wpbShort, "WP");
  const std::string wpbOther = PathOf("other.wpb");
  WriteFile(wpbOther, "XXXXmore");
  const std::string badTfi = PathOf("bad.tfi");
  WriteFile(badTfi, "not a document at all");
  const std::string badPng = PathOf("bad.png");
  WriteFile(badPng, "not a picture");
  const std::string events = PathOf("e.te4");
  WriteFile(events, "x");

  struct Case {
    std::string path;
    bool opens;
    std::vector<std::string> warnings;
  };
  const std::vector<Case> cases = {
      {jpeg, true, {}},
      {png, true, {}},
      {psd, true, {}},
      {tfi, true, {}},
      {text, false, {text + " は未対応の形式です"}},
      {wpb1, false, {"not implemented!", wpb1 + "\rのオープンに失敗しました!  (err=1)"}},
      {wpbShort, false, {"画像ファイルを開くことができませんでした！\r    path = " + wpbShort}},
      {wpbOther, false, {"未知の形式です！"}},
      {badTfi, false, {}},  // the reader's code, checked below
      {badPng, false, {"画像ファイルを開くことができませんでした！\r    path = " + badPng}},
      {PathOf("missing.png"), false, {"ファイルが見つかりません！\r    path = " + PathOf("missing.png")}},
      {events, false, {}},
  };
  for (const Case& c : cases) {
    warnings.Clear();
    const size_t windowsBefore = host.owner.windows.size();
    TDrawWindow* window = files.OpenFile(c.path);
    EXPECT_EQ(window != nullptr, c.opens) << c.path;
    EXPECT_EQ(host.busyDepth, 0) << c.path;
    EXPECT_EQ(host.owner.windows.size(), windowsBefore + (c.opens ? 1 : 0)) << c.path << ": no window left behind";
    if (c.path == badTfi) {
      ASSERT_EQ(warnings.Texts().size(), 1u);
      EXPECT_EQ(warnings.Texts()[0].rfind(badTfi + "\rのオープンに失敗しました!  (err=", 0), 0u) << warnings.Texts()[0];
    } else {
      EXPECT_EQ(warnings.Texts(), c.warnings) << c.path;
    }
    if (window != nullptr) {
      EXPECT_EQ(window->DocumentPath(), c.path);
      EXPECT_EQ(window->Document().filePath, c.path);
      EXPECT_EQ(host.recent.front(), c.path);
      EXPECT_EQ(window->Document().ready, 1) << c.path;
    }
  }
  ASSERT_EQ(host.eventOpens.size(), 1u);
  EXPECT_EQ(host.eventOpens[0].second, 6);
  EXPECT_EQ(pictureNames, (std::vector<std::string>{jpeg, png}));
  EXPECT_EQ(host.owner.windows[3]->Document().canvasWidth, 40);
}

// A window made for a file records nothing that could not be played: a PSD, a document saved
// without its recording and an older document leave it stopped (Save events is disabled); a
// document saved with its recording records on in that one, and what it records plays.
TEST_F(MainFormFilesTest, OpenedDocumentsRecordOnlyWhatCanBePlayed) {
  std::map<std::string, std::string> out;
  std::string output;
  ASSERT_EQ(RunDataScript("old_files.py", "write '" + dir_ + "'", out, output), 0) << output;
  const std::string psd = Copy(std::string(TF_TEST_DATA_DIR) + "/psd/layers.psd", "l.psd");
  const std::string plain = SavedDocument("plain.tfi", 24, 16);
  for (const std::string& path : {psd, plain, PathOf("three.wpb")}) {
    TDrawWindow* window = files.OpenFile(path);
    ASSERT_NE(window, nullptr) << path;
    EXPECT_FALSE(IsRecording(*window)) << path;
    EXPECT_FALSE(CanSaveEvents(*window)) << path;
  }

  const std::string recorded = PathOf("recorded.tfi");
  {
    FakeWindow maker(20, 12);
    ASSERT_TRUE(maker.ok);
    ASSERT_TRUE(maker.Paper().AddLayerAboveActive(&maker.window->Flow(), 3, true));
    ASSERT_TRUE(SaveDocFile(recorded, maker.Paper(), kDocCallerFlags));
  }
  TDrawWindow* window = files.OpenFile(recorded);
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(CanSaveEvents(*window));
  ASSERT_TRUE(window->Document().AddLayerAboveActive(&window->Flow(), 3, true));
  CPaperEventFileDocument document(window->Document());
  ASSERT_TRUE(SaveEventFile(PathOf("recorded.te4"), document, false, -1, -1, true));
  FakeWindow replay;
  ASSERT_TRUE(replay.window->OpenEventFile(PathOf("recorded.te4")));
  int32_t errors = 0;
  for (int i = 0; i < 10000 && replay.window->IsPlaying(); ++i) errors += replay.window->PlaybackStep(true) == 3;
  EXPECT_EQ(errors, 0);
  EXPECT_FALSE(replay.window->IsPlaying());
  EXPECT_EQ(replay.Paper().canvasWidth, 20);
  EXPECT_EQ(replay.Paper().GetLayerCount(), window->Document().GetLayerCount());
}

// A first-version stream that cannot be opened is said once, with the one text; a recording the
// recorder refused was said by the window already. File > Open events makes its first progress
// report, nothing of 100 played.
TEST_F(MainFormFilesTest, EventFilesSayOneTextAndOpenEventsReportsTheFirstProgress) {
  const std::string wpe = PathOf("bad.wpe");
  WriteFile(wpe, "not a stream");
  EXPECT_EQ(files.OpenFile(wpe), nullptr);
  EXPECT_EQ(warnings.Texts(), (std::vector<std::string>{"イベントファイルとして開くことができません!"}));
  warnings.Clear();
  const std::string te4 = PathOf("bad.te4");
  WriteFile(te4, "x");
  EXPECT_EQ(files.OpenFile(te4), nullptr);
  EXPECT_TRUE(warnings.Texts().empty());
  // Dropped: the same one text, no second box.
  files.OpenDroppedFiles({wpe});
  EXPECT_EQ(warnings.Texts(), (std::vector<std::string>{"イベントファイルとして開くことができません!"}));

  ScriptedFileDialogHost dialogs;
  FileDialogHost* before = SetFileDialogHost(&dialogs);
  ScopeExit restore([&] { SetFileDialogHost(before); });
  host.eventWindowsOpen = true;
  const std::string good = PathOf("good.te4");
  WriteFile(good, "x");
  dialogs.Choose(good);
  ASSERT_TRUE(files.OpenEventFromDialog());
  ASSERT_EQ(host.owner.progressReports.size(), 1u);
  EXPECT_EQ(host.owner.progressReports[0].done, 0);
  EXPECT_EQ(host.owner.progressReports[0].total, 100);
}

TEST_F(MainFormFilesTest, OpeningAgainUnchangedChangedAndAFailedReload) {
  const std::string tfi = SavedDocument("d.tfi", 40, 30);
  const std::string other = Copy(kImages + "grey8.png", "o.png");
  TDrawWindow* first = files.OpenFile(tfi);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(files.OpenFile(other), nullptr);
  // Unchanged: the same window, focused, at the top of the list; through a path that differs in
  // its spelling but names the same file.
  EXPECT_EQ(files.OpenFile(PathOf("./sub/../d.tfi")), first);
  EXPECT_EQ(host.active, first);
  EXPECT_EQ(host.recent.front(), tfi);
  EXPECT_EQ(host.created, 2);
  // Changed, No: the window as it is.
  first->SetModified(true);
  confirm.Answer(kResultNo);
  EXPECT_EQ(files.OpenFile(tfi), first);
  ASSERT_EQ(confirm.Questions().size(), 1u);
  EXPECT_EQ(confirm.Questions()[0].text, tfi + "\rに加えられた変更を破棄して再読込していいですか?");
  EXPECT_TRUE(first->IsModified());
  // A reload that fails keeps the changed window.
  std::filesystem::resize_file(tfi, 20);
  confirm.Answer(kResultYes);
  warnings.Clear();
  EXPECT_EQ(files.OpenFile(tfi), nullptr);
  EXPECT_EQ(warnings.Texts().size(), 1u);
  EXPECT_EQ(host.owner.windows.size(), 2u);
  EXPECT_EQ(host.owner.windows[0], first);
  EXPECT_TRUE(first->IsModified());
  // Yes with a good file: a new window in its place.
  SavedDocument("d.tfi", 50, 20);
  confirm.Answer(kResultYes);
  TDrawWindow* again = files.OpenFile(tfi);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(host.owner.windows.size(), 2u);
  EXPECT_EQ(std::count(host.owner.windows.begin(), host.owner.windows.end(), first), 0);
  EXPECT_EQ(again->Document().canvasWidth, 50);
  EXPECT_FALSE(again->IsModified());
}

// The picture command the main window installs, in place of the stand-in.
void UseTheWindowsPictureCommand() {
  SDocumentCommandHooks real = DocumentCommandHooks();
  real.newFromImage = NewDocumentFromPictureCommand;
  real.newFromReadPicture = NewDocumentTakingPictureCommand;
  SetDocumentCommandHooks(real);
}

// A picture just read from its file is that file: the document is not modified, so closing it
// at once or quitting asks nothing (the document command that builds it records the picture,
// which used to mark it modified). Made through the document window's own command.
TEST_F(MainFormFilesTest, RegressionAPictureJustOpenedIsNotModified) {
  UseTheWindowsPictureCommand();
  for (const char* fixture : {"rgb8.png", "colour.jpg", "rgb24.bmp"}) {
    SCOPED_TRACE(fixture);
    TDrawWindow* window = files.OpenFile(Copy(kImages + fixture, std::string("opened-") + fixture));
    ASSERT_NE(window, nullptr);
    EXPECT_GT(window->Document().GetLayerCount(), 0);
    EXPECT_FALSE(window->IsModified());
    // A change afterwards marks it as before.
    window->Document().SetModified(true);
    EXPECT_TRUE(window->IsModified());
  }
  EXPECT_TRUE(warnings.Texts().empty());
}

// A picture no layer can take (wider than a layer's store reaches) is not made a blank document:
// saving that would write the blank over the picture. From the clipboard or the scanner as it
// stands it makes no document. A file that wide is read cut to the canvas limit (only its top
// left is decoded) and opens cut, never blank; one side short of the limit opens the same.
TEST_F(MainFormFilesTest, RegressionAPictureTheLayerCannotTakeOpensNoBlankDocument) {
  UseTheWindowsPictureCommand();
  auto redDib = [](int32_t width) {
    SDib dib;
    EXPECT_TRUE(dib.Make(width, 1, 24, 0));
    for (int32_t x = 0; x < width; ++x) {
      uint8_t* p = dib.pixels.get() + int64_t{x} * 3;
      p[0] = 0;
      p[1] = 0;
      p[2] = 255;
    }
    return dib;
  };
  const SDib wide = redDib(65537);
  const std::string png = PathOf("red_65537x1.png");
  const std::string bmp = PathOf("red_65537x1.bmp");
  ASSERT_EQ(pngSaveImage(png, wide, -1), kImageOk);
  ASSERT_EQ(bmpSaveImage(bmp, wide), kImageOk);
  for (const std::string& path : {png, bmp}) {
    SCOPED_TRACE(path);
    ASSERT_NE(LoadImageFile(path), nullptr);  // the whole picture, which no layer takes
    TDrawWindow* window = files.OpenFile(path);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(files.LastPictureCut());
    EXPECT_EQ(window->Document().canvasWidth, 10000);
    EXPECT_EQ(window->Document().GetLayer(0)->Store()->GetPixel(9999, 0) & 0xFFFFFFu, 0xFF0000u);
    EXPECT_TRUE(window->DocumentPath().empty());
    host.FreeDrawWindow(window);
  }
  ASSERT_TRUE(host.owner.windows.empty());
  host.clipboardWidth = 65537;
  host.clipboardHeight = 1;
  // Each says so in its own box.
  warnings.Clear();
  EXPECT_FALSE(files.NewFromClipboard());
  EXPECT_TRUE(host.owner.windows.empty());
  EXPECT_EQ(warnings.Texts(), std::vector<std::string>{"新規ウインドウの作成に失敗しました！"});
  warnings.Clear();
  EXPECT_FALSE(files.NewFromPicture(TMTC(65537, 1), 0));
  EXPECT_TRUE(host.owner.windows.empty());
  EXPECT_EQ(warnings.Texts(), std::vector<std::string>{"新規ウインドウの作成に失敗しました！"});

  const std::string fits = PathOf("red_65536x1.png");
  ASSERT_EQ(pngSaveImage(fits, redDib(65536), -1), kImageOk);
  TDrawWindow* window = files.OpenFile(fits);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->Document().canvasWidth, 10000);
  EXPECT_EQ(window->Document().GetLayer(0)->Store()->GetPixel(9999, 0) & 0xFFFFFFu, 0xFF0000u);
}

// Short of memory, a picture that could not be held was called damaged, and a new document whose
// display or working copy could not be had was made all the same (then every fill on it was
// refused without a word); a new document from the clipboard's picture said nothing at all. Each
// road says out of memory, in one box, and leaves no window. Blocks above the cap are refused as
// the system refuses them: a 300 x 200 picture's, not the road's small ones.
TEST_F(MainFormFilesTest, RegressionARoadShortOfMemorySaysOutOfMemoryOnce) {
  UseTheWindowsPictureCommand();
  SDib dib;
  ASSERT_TRUE(dib.Make(300, 200, 24, 0));
  for (int64_t i = 0; i < DibRowLength(300, 24) * 200; ++i) dib.pixels.get()[i] = static_cast<uint8_t>(i * 7);
  const std::string png = PathOf("short.png");
  const std::string jpeg = PathOf("short.jpg");
  const std::string bmp = PathOf("short.bmp");
  ASSERT_EQ(pngSaveImage(png, dib, -1), kImageOk);
  ASSERT_EQ(jpegSaveImage(jpeg, dib, SJpegOptions{}), kImageOk);
  ASSERT_EQ(bmpSaveImage(bmp, dib), kImageOk);
  const std::string progressive = PathOf("short-progressive.jpg");
  SJpegOptions progressiveOptions;
  progressiveOptions.progressive = -1;
  ASSERT_EQ(jpegSaveImage(progressive, dib, progressiveOptions), kImageOk);
  // The same files put on the clipboard by another program, read by the main window's reader.
  MemoryClipboard clipboard;
  ClipboardService* serviceBefore = SetClipboardService(&clipboard);
  ScopeExit restoreClipboard([&] { SetClipboardService(serviceBefore); });
  host.realClipboard = true;
  auto fromClipboard = [&](const char* format, const std::string& path) {
    return [this, format, path] {
      std::ifstream in(path, std::ios::binary);
      std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
      ClipboardEmpty(WindowHandle{}, true);
      return ClipboardSetData(WindowHandle{}, format, std::move(bytes)) && files.NewFromClipboard();
    };
  };
  struct Case {
    const char* name;
    std::function<bool()> run;
    // The JPEG library's own memory runs short (held below what a progressive picture's
    // coefficients need), not our blocks.
    bool libraryShort = false;
  } cases[] = {
      {"open PNG", [&] { return files.OpenFile(png) != nullptr; }},
      {"open JPEG", [&] { return files.OpenFile(jpeg) != nullptr; }},
      {"open BMP", [&] { return files.OpenFile(bmp) != nullptr; }},
      {"open progressive JPEG", [&] { return files.OpenFile(progressive) != nullptr; }, true},
      {"new document", [&] { return files.NewDocumentWindow(300, 200, "new", false, 0, 72); }},
      {"new from the clipboard's PNG", fromClipboard("image/png", png)},
      {"new from the clipboard's JPEG", fromClipboard("image/jpeg", jpeg)},
      {"new from the clipboard's BMP", fromClipboard("image/bmp", bmp)},
      {"new from the clipboard's progressive JPEG", fromClipboard("image/jpeg", progressive), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    warnings.Clear();
    const char* heldBefore = std::getenv("JPEGMEM");
    const std::string held = heldBefore != nullptr ? heldBefore : "";
    const int64_t capBefore = c.libraryShort ? SetMemoryBlockCap(0) : SetMemoryBlockCap(100000);
    if (c.libraryShort) {
      ASSERT_EQ(::setenv("JPEGMEM", "10", 1), 0);
    }
    const bool made = c.run();
    SetMemoryBlockCap(capBefore);
    if (heldBefore != nullptr) ::setenv("JPEGMEM", held.c_str(), 1);
    else ::unsetenv("JPEGMEM");
    EXPECT_FALSE(made);
    EXPECT_EQ(warnings.Texts(), std::vector<std::string>{"メモリ不足のため実行できませんでした！"});
    EXPECT_TRUE(host.owner.windows.empty());
    // With the memory back it opens.
    warnings.Clear();
    EXPECT_TRUE(c.run());
    EXPECT_TRUE(warnings.Texts().empty());
    EXPECT_EQ(host.owner.windows.size(), 1u);
    while (!host.owner.windows.empty()) host.FreeDrawWindow(host.owner.windows.back());
  }
}

// Every answer of the clipboard's reader, as New from the clipboard meets it: an empty clipboard
// says nothing (the command is offered only for a picture); a picture that cannot be read says
// what Paste says of it; memory is named even when another format follows; a window that cannot
// be made says so. None leaves a window; damaged data lets the next format be read.
TEST_F(MainFormFilesTest, RegressionEveryFailureOfANewFromTheClipboardSaysWhy) {
  UseTheWindowsPictureCommand();
  MemoryClipboard clipboard;
  ClipboardService* serviceBefore = SetClipboardService(&clipboard);
  ScopeExit restoreClipboard([&] { SetClipboardService(serviceBefore); });
  host.realClipboard = true;
  SDib dib;
  ASSERT_TRUE(dib.Make(300, 200, 24, 0));
  for (int64_t i = 0; i < DibRowLength(300, 24) * 200; ++i) dib.pixels.get()[i] = static_cast<uint8_t>(i * 7);
  std::vector<uint8_t> png, bmp;
  ASSERT_TRUE(PngEncodeDib(dib, -1, png));
  const std::string bmpPath = PathOf("p.bmp");
  ASSERT_EQ(bmpSaveImage(bmpPath, dib), kImageOk);
  ASSERT_EQ(ReadImageFileBytes(bmpPath, bmp), kImageOk);
  const std::vector<uint8_t> cutPng(png.begin(), png.begin() + static_cast<std::ptrdiff_t>(png.size() / 2));
  std::vector<uint8_t> damagedPng = png;
  for (size_t i = 40; i < damagedPng.size(); i += 3) damagedPng[i] ^= 0x5A;
  std::vector<uint8_t> sevenBitBmp = bmp;
  sevenBitBmp[28] = 7;  // a depth no reader knows
  const std::vector<uint8_t> notJpeg{0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0x00, 0x00, 0x13};
  const std::string noBitmap = "ビットマップデータがクリップボードにありません!";
  const std::string memory = "メモリ不足のため実行できませんでした！";
  const std::string noWindow = "新規ウインドウの作成に失敗しました！";
  const struct Case {
    const char* name;
    std::map<std::string, std::vector<uint8_t>> formats;
    std::vector<std::string> said;
    bool made = false;
    int64_t blockCap = 0;  // blocks above it refused (0: none)
    bool refuseWindows = false;
  } cases[] = {
      {"empty", {}, {}},
      {"a cut PNG", {{"image/png", cutPng}}, {noBitmap}},
      {"a damaged PNG", {{"image/png", damagedPng}}, {noBitmap}},
      {"a JPEG that ends in its header", {{"image/jpeg", notJpeg}}, {noBitmap}},
      {"a BMP of a depth no reader knows", {{"image/bmp", sevenBitBmp}}, {noBitmap}},
      {"a damaged BMP before a good PNG", {{"image/bmp", sevenBitBmp}, {"image/png", png}}, {}, true},
      {"a PNG short of memory before a damaged JPEG", {{"image/png", png}, {"image/jpeg", notJpeg}}, {memory},
       false, 100000},
      {"no window", {{"image/png", png}}, {noWindow}, false, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clipboard.PutFromOtherProgram(c.formats);
    warnings.Clear();
    host.refuseWindows = c.refuseWindows;
    const int64_t capBefore = SetMemoryBlockCap(c.blockCap);
    const bool made = files.NewFromClipboard();
    SetMemoryBlockCap(capBefore);
    host.refuseWindows = false;
    EXPECT_EQ(made, c.made);
    EXPECT_EQ(warnings.Texts(), c.said);
    EXPECT_EQ(host.owner.windows.size(), c.made ? 1u : 0u);
    while (!host.owner.windows.empty()) host.FreeDrawWindow(host.owner.windows.back());
  }
}

// A picture with a side above the canvas limit opens cut to its top left. The cut is not the file:
// the open says so with both sizes, and the window keeps no path, so saving never writes the cut
// over the whole picture (File > Save goes to the save-as dialog, as for an untitled document).
// The same on every road that opens a file (command line and second start, drops) and for every
// picture kind; unattended runs show no box. A picture of exactly the limit is the file as ever.
TEST_F(MainFormFilesTest, RegressionAPictureCutToTheCanvasLimitIsNeverSavedOverItsFile) {
  UseTheWindowsPictureCommand();
  // Red, with the columns from `blueFrom` on blue.
  auto dibOf = [](int32_t width, int32_t height, int32_t blueFrom) {
    SDib dib;
    EXPECT_TRUE(dib.Make(width, height, 24, 0));
    const int64_t stride = DibRowLength(width, 24);
    for (int32_t y = 0; y < height; ++y) {
      for (int32_t x = 0; x < width; ++x) {
        uint8_t* p = dib.pixels.get() + y * stride + int64_t{x} * 3;
        const bool blue = x >= blueFrom;
        p[0] = blue ? 255 : 0;
        p[1] = 0;
        p[2] = blue ? 0 : 255;
      }
    }
    return dib;
  };
  const std::string png = PathOf("wide.png");
  const std::string bmp = PathOf("wide.bmp");
  const std::string jpeg = PathOf("wide.jpg");
  const std::string tall = PathOf("tall.png");
  const std::string exact = PathOf("exact.png");
  ASSERT_EQ(pngSaveImage(png, dibOf(10050, 2, 10000), -1), kImageOk);
  ASSERT_EQ(bmpSaveImage(bmp, dibOf(10050, 2, 10000)), kImageOk);
  ASSERT_EQ(jpegSaveImage(jpeg, dibOf(10050, 8, 10000), SJpegOptions{}), kImageOk);
  ASSERT_EQ(pngSaveImage(tall, dibOf(3, 10020, 3), -1), kImageOk);
  ASSERT_EQ(pngSaveImage(exact, dibOf(10000, 2, 10000), -1), kImageOk);
  auto bytesOf = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const std::map<std::string, std::string> before = {
      {png, bytesOf(png)}, {bmp, bytesOf(bmp)}, {jpeg, bytesOf(jpeg)}, {tall, bytesOf(tall)}};
  auto cutText = [](int w, int h, int kw, int kh, const std::string& path) {
    return "画像が大きすぎるため、" + std::to_string(w) + " × " + std::to_string(h) + " のうち左上の " +
           std::to_string(kw) + " × " + std::to_string(kh) +
           " だけを読み込みました!\r元のファイルには上書き保存できません。「名前をつけて保存」で保存してください。"
           "\r    path = " + path;
  };

  // An unattended run shows no box (and plays no picture anyway).
  host.renderMode = true;
  ASSERT_NE(files.OpenFile(png), nullptr);
  EXPECT_TRUE(files.LastPictureCut());
  EXPECT_TRUE(host.owner.windows[0]->DocumentPath().empty());
  EXPECT_TRUE(warnings.Texts().empty());
  host.FreeDrawWindow(host.owner.windows[0]);
  host.renderMode = false;

  struct Case {
    std::string path;
    std::function<void()> open;
    int32_t width, height, keptWidth, keptHeight;
  };
  const Case cases[] = {
      {png, [&] { ASSERT_NE(files.OpenFile(png), nullptr); }, 10050, 2, 10000, 2},
      {bmp, [&] { files.OpenDroppedFiles({bmp}); }, 10050, 2, 10000, 2},
      {jpeg, [&] { EXPECT_TRUE(files.OpenFromSecondStart(jpeg)); }, 10050, 8, 10000, 8},
      {tall, [&] { files.OpenDroppedFiles({tall}); }, 3, 10020, 3, 10000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    warnings.Clear();
    const size_t windowsBefore = host.owner.windows.size();
    c.open();
    ASSERT_EQ(host.owner.windows.size(), windowsBefore + 1);
    TDrawWindow* window = host.owner.windows.back();
    EXPECT_TRUE(files.LastPictureCut());
    EXPECT_EQ(warnings.Texts(),
              std::vector<std::string>{cutText(c.width, c.height, c.keptWidth, c.keptHeight, c.path)});
    EXPECT_EQ(window->Document().canvasWidth, c.keptWidth);
    EXPECT_EQ(window->Document().canvasHeight, c.keptHeight);
    // No path to save over; the file's name stays the document's title, and the recent list has it.
    EXPECT_TRUE(window->DocumentPath().empty());
    EXPECT_FALSE(HasFileName(*window));
    EXPECT_EQ(window->Document().filePath, c.path);
    EXPECT_FALSE(window->IsModified());
    EXPECT_EQ(host.recent.front(), c.path);
    // Saving asks for a name: no question about saving over, nothing written by kind.
    const int32_t saveAsBefore = saveAsCalls;
    const size_t questions = confirm.Questions().size();
    host.active = window;
    EXPECT_TRUE(files.SaveActive());
    EXPECT_EQ(saveAsCalls, saveAsBefore + 1);
    EXPECT_EQ(confirm.Questions().size(), questions);
  }
  EXPECT_TRUE(saves.empty());
  for (const auto& [path, bytes] : before) EXPECT_EQ(bytesOf(path), bytes) << path;

  // Exactly the limit: the file itself, saved over after the usual question.
  warnings.Clear();
  TDrawWindow* whole = files.OpenFile(exact);
  ASSERT_NE(whole, nullptr);
  EXPECT_FALSE(files.LastPictureCut());
  EXPECT_TRUE(warnings.Texts().empty());
  EXPECT_EQ(whole->DocumentPath(), exact);
  EXPECT_EQ(whole->Document().canvasWidth, 10000);
  confirm.Answer(kResultYes);
  EXPECT_TRUE(files.SaveActive());
  EXPECT_EQ(saves, std::vector<std::string>{exact});
}

// A cut picture keeps no path to save over, but its document keeps the file's name: opening the
// file again finds that window as it finds any window showing the file. Unchanged, it comes
// forward (no second warning, no second window), by every road; changed, the reload question is
// asked: No keeps it, Yes reads the file again (cut again, said again) in its place.
TEST_F(MainFormFilesTest, RegressionACutPictureOpenedAgainIsFoundByItsDocumentsName) {
  UseTheWindowsPictureCommand();
  const std::string png = PathOf("close.png");
  WriteBytes(png, StripedPngBytes(12000, 200, 10000, 200));
  const std::string cut = "画像が大きすぎるため、12000 × 200 のうち左上の 10000 × 200 だけを読み込みました!\r"
                          "元のファイルには上書き保存できません。「名前をつけて保存」で保存してください。\r    path = " + png;
  TDrawWindow* first = files.OpenFile(png);
  ASSERT_NE(first, nullptr);
  ASSERT_TRUE(first->DocumentPath().empty());
  EXPECT_EQ(warnings.Texts(), std::vector<std::string>{cut});
  // Unchanged: the same window, by the file road, a second start and a drop.
  EXPECT_EQ(files.OpenFile(png), first);
  EXPECT_TRUE(files.OpenFromSecondStart(png));
  files.OpenDroppedFiles({png});
  EXPECT_EQ(host.owner.windows.size(), 1u);
  EXPECT_EQ(host.active, first);
  EXPECT_EQ(warnings.Texts().size(), 1u);
  EXPECT_TRUE(confirm.Questions().empty());
  // Changed (drawn on): the question; No keeps the window as it is.
  first->Document().SetModified(true);
  confirm.Answer(kResultNo);
  EXPECT_EQ(files.OpenFile(png), first);
  ASSERT_EQ(confirm.Questions().size(), 1u);
  EXPECT_EQ(confirm.Questions()[0].text, png + "\rに加えられた変更を破棄して再読込していいですか?");
  EXPECT_EQ(host.owner.windows.size(), 1u);
  EXPECT_TRUE(first->IsModified());
  EXPECT_EQ(warnings.Texts().size(), 1u);
  // Yes: read again in its place, cut and said again, still no path to save over.
  confirm.Answer(kResultYes);
  TDrawWindow* again = files.OpenFile(png);
  ASSERT_NE(again, nullptr);
  ASSERT_EQ(host.owner.windows.size(), 1u);
  EXPECT_EQ(host.owner.windows[0], again);
  EXPECT_FALSE(again->IsModified());
  EXPECT_TRUE(again->DocumentPath().empty());
  EXPECT_EQ(again->Document().filePath, png);
  EXPECT_EQ(warnings.Texts(), (std::vector<std::string>{cut, cut}));
  // An untitled document is found by no file's name.
  host.clipboardWidth = 30;
  host.clipboardHeight = 20;
  ASSERT_TRUE(files.NewFromClipboard());
  EXPECT_EQ(files.OpenFile(png), again);
  EXPECT_EQ(host.owner.windows.size(), 2u);
}

// Photographs and scans above 100 million pixels, both sides above the canvas limit: only the
// top left the canvas keeps is decoded, and they open cut with the warning that says both sizes,
// by every road that opens a picture as a document (the file road, a second start, a drop, the
// recent list, the clipboard), the file as it was and no path to save over. Sizes past what can be
// read are refused with the size and the limit, on every road, the clipboard included.
// A large picture and the road it opens by: the file road, a second start, a drop, the recent
// list, or the clipboard in a format other programs put it there in.
struct LargePicture {
  const char* test;  // the test's name
  const char* name;  // the file
  int32_t width, height, keptHeight;
  const char* road;  // a file road, or the clipboard format
};
void PrintTo(const LargePicture& c, std::ostream* os) { *os << c.name << " by " << c.road; }

class MainFormFilesLargePictures : public MainFormFilesTest, public testing::WithParamInterface<LargePicture> {
 protected:
  void SetUp() override {
    MainFormFilesTest::SetUp();
    // The document of the picture as the stand-in makes it, without its layer's copy: the
    // picture itself is looked at here (the red top left only, nothing of the blue rest).
    SetDocumentCommandHooks({[this](TDrawWindow& w, const TMTC& picture, const std::string& name, int32_t,
                                    const SClipLayerAttr*, const SRectWH*) {
                               pictureNames.push_back(name);
                               int32_t notRed = 0;
                               for (int32_t y = 0; y < picture.Height(); y += 97)
                                 for (int32_t x = 0; x < picture.Width(); x += 89) notRed += !Red(picture, x, y);
                               notRed += !Red(picture, picture.Width() - 3, picture.Height() - 3);
                               EXPECT_EQ(notRed, 0) << name;
                               return w.InitNewDocument(name, picture.Width(), picture.Height(), false, 72, 0);
                             },
                             {},
                             [this](TDrawWindow&) {
                               ++saveAsCalls;
                               return true;
                             },
                             {}});
  }
  static bool Red(const TMTC& picture, int32_t x, int32_t y) {
    const uint32_t p = *picture.Pixel(x, y);
    // Red (JPEG's chroma tints the stripe's last rows and columns, which are not probed).
    return ((p >> 16) & 0xFF) > 200 && (p & 0xFF) < 60;
  }
  // The pictures, in one folder for the process: each is written the first time a test asks for
  // it (the tests of a process share them; each test needs one or two).
  static std::string Path(const std::string& name) {
    static ScopedTempFolder folder("tf-large");
    static std::map<std::string, bool> written;
    const std::string path = folder.Path() + "/" + name;
    if (written[name]) return path;
    written[name] = true;
    if (name == "square.png") WriteBytes(path, StripedPngBytes(10001, 10001, 10000, 10000));
    if (name == "phone.png") WriteBytes(path, StripedPngBytes(12032, 9024, 10000, 9024));
    if (name == "square.jpg") WriteBytes(path, StripedJpegBytes(10001, 10001, 10000, 10000));
    if (name == "phone.jpg") WriteBytes(path, StripedJpegBytes(12032, 9024, 10000, 9024));
    if (name == "scan.bmp") WriteStripedBmp(path, 12000, 12000, 10000, 10000);
    if (name == "huge.png") WriteBytes(path, StripedPngBytes(1000001, 2, 1, 1, false));
    return path;
  }
  static std::string BytesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes(std::filesystem::file_size(path), '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<size_t>(in.gcount()));
    return bytes;
  }
};

// Each picture by its road a test: every test decodes a picture of 100 million pixels.
TEST_P(MainFormFilesLargePictures, OpenCutByEveryFileRoad) {
  const LargePicture& c = GetParam();
  TMRUFileList list;
  list.SetMaximum(9);
  list.removeOnClick = false;
  list.onItemClick = [&](const SMRUItem&, const std::string& entry) { files.OpenRecentFile(list, entry); };
  const std::string path = Path(c.name);
  const std::string before = BytesOf(path);
  const std::string road = c.road;
  if (road == "file") {
    ASSERT_NE(files.OpenFile(path), nullptr);
  } else if (road == "second start") {
    ASSERT_TRUE(files.OpenFromSecondStart(path));
  } else if (road == "drop") {
    files.OpenDroppedFiles({path});
  } else {
    ASSERT_EQ(road, "recent list");
    list.AddItem(0, path);
    list.ClickItem(1);
  }
  ASSERT_EQ(host.owner.windows.size(), 1u);
  TDrawWindow* window = host.owner.windows[0];
  EXPECT_TRUE(files.LastPictureCut());
  EXPECT_EQ(warnings.Texts(),
            std::vector<std::string>{"画像が大きすぎるため、" + std::to_string(c.width) + " × " +
                                     std::to_string(c.height) + " のうち左上の 10000 × " +
                                     std::to_string(c.keptHeight) +
                                     " だけを読み込みました!\r元のファイルには上書き保存できません。"
                                     "「名前をつけて保存」で保存してください。\r    path = " + path});
  EXPECT_EQ(window->Document().canvasWidth, 10000);
  EXPECT_EQ(window->Document().canvasHeight, c.keptHeight);
  EXPECT_TRUE(window->DocumentPath().empty());
  EXPECT_EQ(window->Document().filePath, path);
  host.active = window;
  EXPECT_TRUE(files.SaveActive());  // the save-as dialog, nothing over the file
  EXPECT_EQ(BytesOf(path), before);
  host.FreeDrawWindow(window);
  EXPECT_EQ(saveAsCalls, 1);
  EXPECT_TRUE(saves.empty());
}

INSTANTIATE_TEST_SUITE_P(FileRoads, MainFormFilesLargePictures,
                         testing::Values(LargePicture{"SquarePngByTheFileRoad", "square.png", 10001, 10001, 10000, "file"},
                                         LargePicture{"PhonePngByASecondStart", "phone.png", 12032, 9024, 9024,
                                                      "second start"},
                                         LargePicture{"SquareJpegByADrop", "square.jpg", 10001, 10001, 10000, "drop"},
                                         LargePicture{"PhoneJpegByTheRecentList", "phone.jpg", 12032, 9024, 9024,
                                                      "recent list"},
                                         LargePicture{"ScanBmpByTheFileRoad", "scan.bmp", 12000, 12000, 10000, "file"}),
                         [](const testing::TestParamInfo<LargePicture>& info) { return std::string(info.param.test); });

// The clipboard: the same pictures as other programs put them there, a picture a test.
class MainFormFilesLargeClipboardPictures : public MainFormFilesLargePictures {};

TEST_P(MainFormFilesLargeClipboardPictures, NewFromTheClipboardCut) {
  const LargePicture& c = GetParam();
  MemoryClipboard clipboard;
  ClipboardService* serviceBefore = SetClipboardService(&clipboard);
  ScopeExit restore([&] { SetClipboardService(serviceBefore); });
  host.realClipboard = true;
  const std::string bytes = BytesOf(Path(c.name));
  ClipboardEmpty(WindowHandle{}, true);
  ASSERT_TRUE(ClipboardSetData(WindowHandle{}, c.road, std::vector<uint8_t>(bytes.begin(), bytes.end())));
  ASSERT_TRUE(files.NewFromClipboard());
  ASSERT_EQ(host.owner.windows.size(), 1u);
  EXPECT_EQ(host.owner.windows[0]->Document().canvasWidth, 10000);
  EXPECT_EQ(host.owner.windows[0]->Document().canvasHeight, c.keptHeight);
  EXPECT_TRUE(host.owner.windows[0]->DocumentPath().empty());
  EXPECT_EQ(warnings.Texts(),
            std::vector<std::string>{"画像が大きすぎるため、" + std::to_string(c.width) + " × " +
                                     std::to_string(c.height) + " のうち左上の 10000 × " +
                                     std::to_string(c.keptHeight) + " だけを読み込みました!"});
  host.FreeDrawWindow(host.owner.windows[0]);
}

INSTANTIATE_TEST_SUITE_P(Formats, MainFormFilesLargeClipboardPictures,
                         testing::Values(LargePicture{"PhonePng", "phone.png", 12032, 9024, 9024, "image/png"},
                                         LargePicture{"SquareJpeg", "square.jpg", 10001, 10001, 10000, "image/jpeg"},
                                         LargePicture{"ScanBmp", "scan.bmp", 12000, 12000, 10000, "image/bmp"}),
                         [](const testing::TestParamInfo<LargePicture>& info) { return std::string(info.param.test); });

// The size and both limits, the limits written alike with their thousands marked (the side limit
// was once written bare beside the grouped pixel limit), by the file, a second start, a drop and
// the clipboard. A progressive JPEG is refused by the coefficients it would hold: its own limit.
TEST_F(MainFormFilesLargePictures, TooLargeToReadIsSaidWithItsSizeOnEveryRoad) {
  std::string progressive = StripedJpegBytes(32, 32, 16, 16, true, true);
  const size_t frame = progressive.find("\xFF\xC2");
  ASSERT_NE(frame, std::string::npos);
  progressive.replace(frame + 5, 4, std::string("\x34\xBC\x36\xB0", 4));  // 13500 rows of 14000
  const struct Case {
    const char* name;
    std::string bytes;
    const char* format;
    const char* said;  // after the first line
  } cases[] = {
      {"huge.png", BytesOf(Path("huge.png")), "image/png",
       "1000001 × 2 (開ける画像は幅・高さとも 1,000,000 以下、1,000,000,000,000 画素までです)"},
      {"tall.png", StripedPngBytes(3, 1000001, 1, 1, false), "image/png",
       "3 × 1000001 (開ける画像は幅・高さとも 1,000,000 以下、1,000,000,000,000 画素までです)"},
      {"max.png", StripedPngBytes(2147483647u, 2147483647u, 1, 1, false), "image/png",
       "2147483647 × 2147483647 (開ける画像は幅・高さとも 1,000,000 以下、1,000,000,000,000 画素までです)"},
      {"progressive.jpg", progressive, "image/jpeg",
       "14000 × 13500 (開ける画像は幅・高さとも 1,000,000 以下、178,903,962 画素までです)"},
  };
  MemoryClipboard clipboard;
  ClipboardService* serviceBefore = SetClipboardService(&clipboard);
  ScopeExit restore([&] { SetClipboardService(serviceBefore); });
  host.realClipboard = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Path(std::string("refused-") + c.name);
    WriteBytes(path, c.bytes);
    const std::string said = std::string("画像が大きすぎるため開くことができません!\r") + c.said;
    const std::string opened = said + "\r    path = " + path;
    warnings.Clear();
    EXPECT_EQ(files.OpenFile(path), nullptr);
    EXPECT_TRUE(files.LastFailureReported());
    EXPECT_FALSE(files.OpenFromSecondStart(path));
    files.OpenDroppedFiles({path});
    EXPECT_EQ(warnings.Texts(), (std::vector<std::string>{opened, opened, opened}));
    EXPECT_TRUE(host.owner.windows.empty());
    // The clipboard says it too (it used to make nothing without a word).
    ClipboardEmpty(WindowHandle{}, true);
    ASSERT_TRUE(ClipboardSetData(WindowHandle{}, c.format, std::vector<uint8_t>(c.bytes.begin(), c.bytes.end())));
    warnings.Clear();
    EXPECT_FALSE(files.NewFromClipboard());
    EXPECT_EQ(warnings.Texts(), std::vector<std::string>{said});
    EXPECT_TRUE(host.owner.windows.empty());
  }
  // Unattended runs show no box and mark the failure.
  host.renderMode = true;
  warnings.Clear();
  EXPECT_EQ(files.OpenFile(Path("huge.png")), nullptr);
  EXPECT_TRUE(warnings.Texts().empty());
  EXPECT_EQ(host.failureMarkers, 1);
}

// A New from the clipboard (or the scanner) that is refused takes no untitled number: the next
// document that stands is the next number. Made through the document window's own command.
TEST_F(MainFormFilesTest, RegressionARefusedNewFromTheClipboardUsesNoUntitledNumber) {
  UseTheWindowsPictureCommand();
  ResetUntitledCounter();
  host.clipboardWidth = 65537;  // wider than a layer takes
  host.clipboardHeight = 1;
  EXPECT_FALSE(files.NewFromClipboard());
  EXPECT_FALSE(files.NewFromPicture(TMTC(65537, 1), 0));
  EXPECT_TRUE(host.owner.windows.empty());
  host.clipboardWidth = 30;
  host.clipboardHeight = 20;
  ASSERT_TRUE(files.NewFromClipboard());
  EXPECT_EQ(host.owner.windows.back()->Document().filePath, "名称未設定 1");
  EXPECT_TRUE(host.owner.windows.back()->DocumentPath().empty());
  ASSERT_TRUE(files.NewFromPicture(TMTC(8, 8), 0));
  EXPECT_EQ(host.owner.windows.back()->Document().filePath, "名称未設定 2");
  EXPECT_EQ(MakeUntitledName(), "名称未設定 3");
}

TEST_F(MainFormFilesTest, RegressionAPictureFromTheClipboardOrTheScannerCutToTheCanvasLimitSaysSo) {
  UseTheWindowsPictureCommand();
  const auto said = [](int w, int h, int keptW, int keptH) {
    return "画像が大きすぎるため、" + std::to_string(w) + " × " + std::to_string(h) + " のうち左上の " +
           std::to_string(keptW) + " × " + std::to_string(keptH) + " だけを読み込みました!";
  };
  host.clipboardWidth = 10050;
  host.clipboardHeight = 2;
  ASSERT_TRUE(files.NewFromClipboard());
  EXPECT_EQ(host.owner.windows.back()->Document().canvasWidth, 10000);
  ASSERT_TRUE(files.NewFromPicture(TMTC(3, 10001), 0));
  EXPECT_EQ(host.owner.windows.back()->Document().canvasHeight, 10000);
  // A scan comes cut already: the size the device scanned is what is named.
  ASSERT_TRUE(files.NewFromPicture(TMTC(10000, 4), 0, 10393, 4));
  EXPECT_EQ(host.owner.windows.back()->Document().canvasWidth, 10000);
  EXPECT_EQ(warnings.Texts(), (std::vector<std::string>{said(10050, 2, 10000, 2), said(3, 10001, 3, 10000),
                                                        said(10393, 4, 10000, 4)}));
  // At the limit nothing is cut, and nothing is said.
  host.clipboardWidth = 10000;
  ASSERT_TRUE(files.NewFromClipboard());
  ASSERT_TRUE(files.NewFromPicture(TMTC(10000, 1), 0));
  ASSERT_TRUE(files.NewFromPicture(TMTC(10000, 1), 0, 10000, 1));
  EXPECT_EQ(warnings.Texts().size(), 3u);
}

TEST_F(MainFormFilesTest, NamesDifferingInCaseAreTwoFiles) {
  SavedDocument("a.tfi", 10, 10);
  SavedDocument("A.tfi", 12, 10);
  TDrawWindow* lower = files.OpenFile(PathOf("a.tfi"));
  TDrawWindow* upper = files.OpenFile(PathOf("A.tfi"));
  ASSERT_NE(lower, nullptr);
  ASSERT_NE(upper, nullptr);
  EXPECT_NE(lower, upper);
  EXPECT_EQ(upper->Document().canvasWidth, 12);
  EXPECT_EQ(host.recent, (std::vector<std::string>{PathOf("A.tfi"), PathOf("a.tfi")}));
}

TEST_F(MainFormFilesTest, DropsAndSecondStarts) {
  const std::string good1 = Copy(kImages + "grey8.png", "1.png");
  const std::string good2 = SavedDocument("2.tfi", 16, 16);
  const std::string broken = PathOf("3.jpg");
  WriteFile(broken, "no jpeg");
  std::filesystem::create_directory(PathOf("folder.png"));
  files.OpenDroppedFiles({good1, PathOf("folder.png"), PathOf("gone.png"), broken, good2});
  EXPECT_EQ(host.owner.windows.size(), 2u);
  EXPECT_EQ(warnings.Texts(), (std::vector<std::string>{
                                  "ファイルが見つかりません！\r    path = " + PathOf("folder.png"),
                                  "ファイルが見つかりません！\r    path = " + PathOf("gone.png"),
                                  "画像ファイルを開くことができませんでした！\r    path = " + broken,
                              }));
  EXPECT_EQ(host.fronts, 1);
  EXPECT_EQ(host.busyDepth, 0);
  // A second start: the main window comes forward only when the file opened.
  EXPECT_FALSE(files.OpenFromSecondStart(PathOf("gone.png")));
  EXPECT_EQ(host.fronts, 1);
  const std::string good3 = Copy(kImages + "grey8.png", "4.png");
  EXPECT_TRUE(files.OpenFromSecondStart(good3));
  EXPECT_EQ(host.fronts, 2);
}

// A recent-file click that does not open takes the entry out of the list (a file gone, a file
// its reader refuses); one that opens keeps it; a click the road refuses without trying the file
// (a second document in render mode) keeps it too.
TEST_F(MainFormFilesTest, ARecentFileThatDoesNotOpenLeavesTheList) {
  const std::string good = SavedDocument("good.tfi", 20, 10);
  const std::string later = SavedDocument("later.tfi", 12, 8);
  const std::string bad = PathOf("bad.tfi");
  WriteFile(bad, "not a document at all");
  const std::string gone = PathOf("gone.tfi");
  TMRUFileList list;
  list.SetMaximum(9);
  list.removeOnClick = false;
  for (const std::string& path : {later, gone, bad, good}) list.AddItem(0, path);
  std::vector<bool> opened;
  list.onItemClick = [&](const SMRUItem&, const std::string& entry) {
    opened.push_back(files.OpenRecentFile(list, entry));
  };
  ASSERT_EQ(list.Entries(), (std::vector<std::string>{good, bad, gone, later}));
  list.ClickItem(3);  // gone
  EXPECT_EQ(list.Entries(), (std::vector<std::string>{good, bad, later}));
  list.ClickItem(2);  // bad
  EXPECT_EQ(list.Entries(), (std::vector<std::string>{good, later}));
  EXPECT_EQ(warnings.Texts().size(), 2u);
  list.ClickItem(1);  // good
  EXPECT_EQ(list.Entries(), (std::vector<std::string>{good, later}));
  EXPECT_EQ(host.owner.windows.size(), 1u);
  host.renderMode = true;
  list.ClickItem(2);  // later, refused: one document is open
  EXPECT_EQ(list.Entries(), (std::vector<std::string>{good, later}));
  EXPECT_EQ(host.owner.windows.size(), 1u);
  EXPECT_EQ(opened, (std::vector<bool>{false, false, true, false}));
}

TEST_F(MainFormFilesTest, RenderModeTakesOneDocumentAndMarksFailures) {
  host.renderMode = true;
  const std::string bad = PathOf("bad.png");
  WriteFile(bad, "x");
  EXPECT_EQ(files.OpenFile(bad), nullptr);
  EXPECT_TRUE(warnings.Texts().empty()) << "no box in render mode";
  EXPECT_EQ(host.failureMarkers, 1);
  ASSERT_NE(files.OpenFile(SavedDocument("a.tfi", 8, 8)), nullptr);
  EXPECT_EQ(files.OpenFile(SavedDocument("b.tfi", 8, 8)), nullptr);
  EXPECT_EQ(host.owner.windows.size(), 1u);
}

TEST_F(MainFormFilesTest, OpenDialogsUseTheirSettings) {
  ScriptedFileDialogHost dialogs;
  FileDialogHost* before = SetFileDialogHost(&dialogs);
  AppProfile().loadPath = PathOf("");
  dialogs.Choose(Copy(kImages + "grey8.png", "d.png"));
  EXPECT_TRUE(files.OpenFromDialog());
  dialogs.Cancel();
  EXPECT_FALSE(files.OpenFromDialog());
  ASSERT_EQ(dialogs.Requests().size(), 2u);
  EXPECT_EQ(dialogs.Requests()[0].kind, 0);
  EXPECT_EQ(dialogs.Requests()[0].folder, PathOf(""));
  // The event dialog: only event kinds; a failed event open is said.
  const std::string events = PathOf("e.tes");
  WriteFile(events, "x");
  dialogs.Choose(events);
  EXPECT_FALSE(files.OpenEventFromDialog());
  EXPECT_EQ(warnings.Texts().back(), "イベントファイルとして開くことができません!");
  dialogs.Choose(PathOf("d.png"));
  EXPECT_FALSE(files.OpenEventFromDialog());
  EXPECT_EQ(host.eventOpens.size(), 1u);
  SetFileDialogHost(before);
}

TEST_F(MainFormFilesTest, NewDocumentsFromTheDialogAndTheClipboard) {
  ResetUntitledCounter();
  host.dialogAnswer = TNewDocumentValue{"", 300, 200, 150, true};
  EXPECT_TRUE(files.NewDocumentFromDialog());
  EXPECT_EQ(host.dialogName, "名称未設定 1");
  ASSERT_EQ(host.owner.windows.size(), 1u);
  TPaper& paper = host.owner.windows[0]->Document();
  EXPECT_EQ(paper.canvasWidth, 300);
  EXPECT_EQ(paper.canvasHeight, 200);
  EXPECT_EQ(paper.filePath, "名称未設定 1");
  host.dialogAnswer.reset();
  EXPECT_FALSE(files.NewDocumentFromDialog());
  // A size the document refuses: the warning, no window.
  host.dialogAnswer = TNewDocumentValue{"big", 0, 10, 72, false};
  EXPECT_FALSE(files.NewDocumentFromDialog());
  EXPECT_EQ(warnings.Texts().back(), "新規ウインドウの作成に失敗しました！");
  EXPECT_EQ(host.owner.windows.size(), 1u);
  // The clipboard: nothing there, then a picture with its clip box.
  EXPECT_FALSE(files.NewFromClipboard());
  host.clipboardWidth = 30;
  host.clipboardHeight = 20;
  host.clipboardBox = true;
  EXPECT_TRUE(files.NewFromClipboard());
  // No name: the window takes the next untitled one once its document stands.
  EXPECT_EQ(pictureNames.back(), "");
  EXPECT_EQ(lastClipBox.width, 10);
  EXPECT_EQ(host.owner.windows.size(), 2u);
}

TEST_F(MainFormFilesTest, SavingOverSilentAndAsked) {
  EXPECT_FALSE(files.SaveActive()) << "no window";
  const std::string tfi = SavedDocument("s.tfi", 8, 8);
  ASSERT_NE(files.OpenFile(tfi), nullptr);
  AppProfile().silentFileIO = false;
  confirm.Answer(kResultNo);
  EXPECT_FALSE(files.SaveActive());
  EXPECT_TRUE(saves.empty());
  confirm.Answer(kResultYes);
  EXPECT_TRUE(files.SaveActive());
  EXPECT_EQ(confirm.Questions().back().text, "上書き保存してよろしいですか？\r    path = " + tfi);
  EXPECT_EQ(warnings.Informations().back(), "上書き保存しました (" + tfi + ")");
  AppProfile().silentFileIO = true;
  EXPECT_TRUE(files.SaveActive());
  EXPECT_EQ(host.hint, "上書き保存しました (" + tfi + ")");
  EXPECT_EQ(confirm.Questions().size(), 2u);
  saveSucceeds = false;
  EXPECT_FALSE(files.SaveActive());
  EXPECT_EQ(warnings.Texts().back(), "上書き保存に失敗しました！");
  EXPECT_EQ(saves.size(), 3u);
  // A window without a path goes to save as.
  host.dialogAnswer = TNewDocumentValue{"n", 10, 10, 72, false};
  ASSERT_TRUE(files.NewDocumentFromDialog());
  EXPECT_TRUE(files.SaveActive());
  EXPECT_EQ(saveAsCalls, 1);
  AppProfile().silentFileIO = false;
}

// A picture opened from its file stood whole three times at the height of the open: the decoded
// picture beside the layer that took its rows (it lived until the open ended), and the display
// composed whole at once (its rows composed for the blank document before counted as composed
// and were composed again). The picture gives its rows back as the layer takes them and the
// display composes what is read: the open peaks at what the document keeps (the layer and the
// recording's copy of the picture) and a little more. A textured picture (no tile of one colour)
// of 64 MB.
TEST_F(MainFormFilesTest, RegressionAnOpenedPictureNeverStandsWholeBesideTheDocumentAndItsDisplay) {
  UseTheWindowsPictureCommand();
  constexpr int32_t kSide = 4096;
  const auto texture = [](int64_t x, int64_t y) {
    return static_cast<uint32_t>((x * 7 + y * 3) % 251) << 16 | static_cast<uint32_t>((x * 5 + y * 11) % 241) << 8 |
           static_cast<uint32_t>((x ^ y) & 0xFF);
  };
  const std::string path = PathOf("textured.bmp");
  {
    SDib dib;
    ASSERT_TRUE(dib.Make(kSide, -kSide, 24, 0));
    for (int64_t y = 0; y < kSide; ++y) {
      uint8_t* row = dib.Writable() + y * DibRowLength(kSide, 24);
      for (int64_t x = 0; x < kSide; ++x) {
        const uint32_t rgb = texture(x, y);
        row[3 * x] = static_cast<uint8_t>(rgb), row[3 * x + 1] = static_cast<uint8_t>(rgb >> 8);
        row[3 * x + 2] = static_cast<uint8_t>(rgb >> 16);
      }
    }
    ASSERT_EQ(bmpSaveImage(path, dib), kImageOk);
  }
  // Blocks freed go back to the system at once (none kept for the next one of their size), so that
  // what stays resident is what the document holds.
  SetKeptPageBlockBytes(0);
  ScopeExit keepAgain([] { SetKeptPageBlockBytes(kKeptPageBlockDefaultBytes); });
  if (!ResetPeakResident()) GTEST_SKIP() << "the system does not let the peak start over";
  const int64_t before = ProcessStatusBytes("VmRSS:");
  TDrawWindow* window = files.OpenFile(path);
  const int64_t peak = PeakResidentBytes() - before;
  const int64_t settled = ProcessStatusBytes("VmRSS:") - before;
  ASSERT_NE(window, nullptr);
  // What the open holds at its height beyond what the document keeps: a band of rows, not a
  // picture (measured against what stays, the sanitizers' own bytes count on both sides).
  const int64_t kept = int64_t{4} * kSide * kSide;
  EXPECT_LT(peak - settled, kept / 2) << "peak " << (peak >> 20) << " MB, settled " << (settled >> 20)
                                      << " MB for a picture of " << (kept >> 20) << " MB";
  const CBlockVMTC& store = *window->Document().GetLayer(0)->Store();
  for (const int32_t at : {0, 1, 1000, 4095})
    EXPECT_EQ(store.GetPixel(at, kSide - 1 - at), 0xFF000000u | texture(at, kSide - 1 - at)) << at;
  EXPECT_FALSE(window->IsModified());
}

TEST(MainFormFilesHooks, UnsetHooksRefuseLoudly) {
  SDocumentCommandHooks before = SetDocumentCommandHooks({});
  ScriptedFilesHost host;
  CMainFormFiles files(host);
  host.clipboardWidth = 4;
  host.clipboardHeight = 4;
  EXPECT_FALSE(files.NewFromClipboard());
  EXPECT_TRUE(host.owner.windows.empty());
  SetDocumentCommandHooks(before);
}

}  // namespace
}  // namespace tf
