// The document window's commands: saves by kind (a table), the dated bitmap names, one layer
// saved and read back by PIL, copies with and without a selection, a new document from the
// clipboard's box, the layer properties replayed, and the recorded events saved and stopped.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <filesystem>
#include <map>
#include <string>

#include "docwindow/DrawWindowFakes.h"
#include "docwindow/DocumentDialogHost.h"
#include "docwindow/DrawWindowCommands.h"
#include "docwindow/PlaybackControl.h"
#include "document/LayerData.h"
#include "document/Mask.h"
#include "events/EventStream.h"
#include "files/ClipboardExchange.h"
#include "files/DocFile.h"
#include "files/ImageFiles.h"
#include "files/PsdFile.h"
#include "paper/EventFileIO.h"
#include "paper/PaperEventFile.h"
#include "platform/ClipboardFormats.h"
#include "platform/FileDialog.h"
#include "platform/ResourceText.h"
#include "platform/Text.h"
#include "playback/PlaybackTestSupport.h"
#include "playback/Player.h"
#include "support/PythonReader.h"
#include "support/SavedRecordingReplay.h"
#include "support/TempFolder.h"

namespace tf {
namespace {

using test::DrawWindowTestScope;
using test::FakeWindow;

// A picture with every alpha from 0 to 255 and varied colours.
void TestPicture(TMTC& image, int32_t w, int32_t h) {
  image.Resize(w, h);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      *image.Pixel(x, y) = (static_cast<uint32_t>((x * 7 + y * 13) & 255) << 24) | (uint32_t(x * 9 & 255) << 16) |
                           (uint32_t(y * 11 & 255) << 8) | uint32_t((x + y) * 5 & 255);
}

class DrawWindowCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previousDialogs_ = SetDocumentDialogHost(&dialogs_);
    previousFiles_ = SetFileDialogHost(&files_);
    previousClipboard_ = SetClipboardService(&clipboard_);
    InstallClipboardExchange(true);
  }
  void TearDown() override {
    InstallClipboardExchange(false);
    SetClipboardService(previousClipboard_);
    SetFileDialogHost(previousFiles_);
    SetDocumentDialogHost(previousDialogs_);
  }
  // A document with a second layer holding the test picture.
  void Paint(FakeWindow& w, bool noise = false) {
    TPaper& paper = w.Paper();
    ASSERT_TRUE(paper.NewLayer(&w.window->Flow(), 1, true, true, "", 0xFFFFFF, 255, 3, paper.canvasHeight,
                               paper.canvasWidth));
    TMTC picture;
    TestPicture(picture, paper.canvasWidth, paper.canvasHeight);
    if (noise) {
      // Pixels no writer can squeeze: every file of them is about as large as the picture.
      uint32_t seed = 12345;
      for (int32_t y = 0; y < picture.Height(); ++y)
        for (int32_t x = 0; x < picture.Width(); ++x) {
          seed = seed * 1664525u + 1013904223u;
          *picture.Pixel(x, y) = seed | 0x80000000u;
        }
    }
    ASSERT_TRUE(paper.PasteImageToLayer(&w.window->Flow(), paper.GetActiveLayerIndex(), true, "", nullptr, picture));
  }

  DrawWindowTestScope scope_;
  ScriptedDocumentDialogHost dialogs_;
  ScriptedFileDialogHost files_;
  MemoryClipboard clipboard_;
  test::ScopedTempFolder folder_{"w50-commands"};

 private:
  DocumentDialogHost* previousDialogs_ = nullptr;
  FileDialogHost* previousFiles_ = nullptr;
  ClipboardService* previousClipboard_ = nullptr;
};

std::vector<uint32_t> Pixels(const TMTC& image) {
  std::vector<uint32_t> out;
  for (int32_t y = 0; y < image.Height(); ++y)
    for (int32_t x = 0; x < image.Width(); ++x) out.push_back(image.GetPixel(x, y));
  return out;
}

TEST_F(DrawWindowCommandsTest, SaveByKindWritesEachKindOverWhiteAndPutsTheViewBack) {
  struct Case {
    const char* name;
    bool written;
    const char* information;  // success text, or "" for none
    const char* warning;      // failure text, or ""
  };
  const std::string tfi = folder_.File("a.tfi");
  const Case cases[] = {
      {"a.tfi", true, "", ""},
      {"a.bmp", true, "画像をビットマップで保存しました", ""},
      {"a.JPG", true, "画像をJPEGで保存しました", ""},
      {"a.png", true, "PNG形式で画像を保存しました", ""},
      {"a.psd", true, "", ""},
      {"a.wpb", false, "", "この形式での保存はサポートしていません!"},
      {"a.xyz", false, "", " は未対応の形式です"},
  };
  dialogs_.jpeg = [](TJpegOptionValue& v) {
    v.quality = 95;
    return true;
  };
  FakeWindow w(40, 30);
  ASSERT_TRUE(w.ok);
  Paint(w);
  TPaper& paper = w.Paper();
  // The checkerboard display: the canvas colour hidden, a grey paper.
  paper.showCanvasColor = 0;
  paper.StorePaperColor(0x336699);
  paper.RedrawAll(false);
  const std::vector<uint32_t> shown = Pixels(paper.DisplayBuffer());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    scope_.warnings.Clear();
    const std::string path = folder_.File(c.name);
    EXPECT_EQ(SaveByKind(*w.window, path, true), c.written);
    EXPECT_EQ(std::filesystem::exists(path), c.written);
    EXPECT_EQ(paper.paperColor, 0x336699u);
    EXPECT_EQ(paper.showCanvasColor, 0);
    EXPECT_EQ(Pixels(paper.DisplayBuffer()), shown);
    if (c.written) {
      ASSERT_EQ(scope_.warnings.Informations().size(), 1u);
      EXPECT_NE(scope_.warnings.Informations()[0].find(*c.information ? c.information : "として保存しました"),
                std::string::npos);
      EXPECT_TRUE(scope_.warnings.Texts().empty());
    } else {
      ASSERT_EQ(scope_.warnings.Texts().size(), 1u);
      EXPECT_NE(scope_.warnings.Texts()[0].find(c.warning), std::string::npos);
    }
  }
  const uint64_t saved = test::FingerprintChecksum(paper);
  // The flat files hold the picture over white: the BMP and PNG exactly, their alpha opaque.
  TMTC overWhite;
  {
    paper.showCanvasColor = 1;
    paper.StorePaperColor(0xFFFFFF);
    paper.RedrawAll(false);
    overWhite.Resize(paper.canvasWidth, paper.canvasHeight);
    for (int32_t y = 0; y < paper.canvasHeight; ++y)
      for (int32_t x = 0; x < paper.canvasWidth; ++x)
        *overWhite.Pixel(x, y) = paper.DisplayBuffer().GetPixel(x, y) | 0xFF000000u;
  }
  for (const char* name : {"a.bmp", "a.png"}) {
    std::unique_ptr<TMTC> read = LoadImageFile(folder_.File(name));
    ASSERT_NE(read, nullptr) << name;
    EXPECT_EQ(Pixels(*read), Pixels(overWhite)) << name;
  }
  // The native file opens again as saved.
  FakeWindow again;
  ASSERT_EQ(LoadDocFile(tfi, again.Paper()), 0);
  EXPECT_EQ(again.Paper().GetLayerCount(), 2);
  EXPECT_EQ(test::FingerprintChecksum(again.Paper()), saved);
  // The PSD opens again with its layers, each the same pixels in the canvas, and the same
  // picture over white.
  {
    FakeWindow psd;
    ASSERT_EQ(ImportPsdFile(folder_.File("a.psd"), psd.Paper()), 0);
    TPaper& read = psd.Paper();
    ASSERT_EQ(read.GetLayerCount(), paper.GetLayerCount());
    ASSERT_EQ(read.canvasWidth, paper.canvasWidth);
    ASSERT_EQ(read.canvasHeight, paper.canvasHeight);
    for (int32_t i = 0; i < paper.GetLayerCount(); ++i) {
      SCOPED_TRACE(i);
      TMTC mine, theirs;
      ASSERT_TRUE(mine.Resize(paper.canvasWidth, paper.canvasHeight));
      ASSERT_TRUE(theirs.Resize(paper.canvasWidth, paper.canvasHeight));
      const SRectWH canvas{0, 0, paper.canvasWidth, paper.canvasHeight};
      ASSERT_TRUE(paper.GetLayer(i)->CopyRectToImage(mine, canvas));
      ASSERT_TRUE(read.GetLayer(i)->CopyRectToImage(theirs, canvas));
      EXPECT_EQ(Pixels(theirs), Pixels(mine));
    }
    read.showCanvasColor = 1;
    read.StorePaperColor(0xFFFFFF);
    read.RedrawAll(false);
    TMTC shownAgain;
    ASSERT_TRUE(shownAgain.Resize(read.canvasWidth, read.canvasHeight));
    for (int32_t y = 0; y < read.canvasHeight; ++y)
      for (int32_t x = 0; x < read.canvasWidth; ++x)
        *shownAgain.Pixel(x, y) = read.DisplayBuffer().GetPixel(x, y) | 0xFF000000u;
    EXPECT_EQ(Pixels(shownAgain), Pixels(overWhite));
  }
  // The JPEG (quality 95) reads back as the picture over white within the format's loss. Its
  // colour is sampled at half resolution (libjpeg's default, as other programs write it), which on
  // this deliberately busy picture moves single channels by up to ~140 levels; the brightness
  // stays within a few levels, and the channels on average too (a swapped or shifted channel
  // would be off by tens).
  {
    std::unique_ptr<TMTC> read = LoadImageFile(folder_.File("a.JPG"));
    ASSERT_NE(read, nullptr);
    ASSERT_EQ(read->Width(), overWhite.Width());
    ASSERT_EQ(read->Height(), overWhite.Height());
    double worstLuma = 0, totalLuma = 0, totalChannels = 0;
    auto luma = [](uint32_t p) { return 0.299 * ((p >> 16) & 255) + 0.587 * ((p >> 8) & 255) + 0.114 * (p & 255); };
    for (int32_t y = 0; y < read->Height(); ++y)
      for (int32_t x = 0; x < read->Width(); ++x) {
        const uint32_t a = read->GetPixel(x, y), b = overWhite.GetPixel(x, y);
        const double d = std::abs(luma(a) - luma(b));
        worstLuma = std::max(worstLuma, d);
        totalLuma += d;
        for (int shift : {0, 8, 16})
          totalChannels += std::abs(static_cast<int32_t>((a >> shift) & 255) - static_cast<int32_t>((b >> shift) & 255));
      }
    const double pixels = static_cast<double>(read->Width()) * read->Height();
    EXPECT_LE(worstLuma, 32.0);
    EXPECT_LE(totalLuma / pixels, 2.5);
    EXPECT_LE(totalChannels / (3 * pixels), 8.0);
  }
}

// The file size limit makes every write past it fail (EFBIG) the way a full disk does.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &old_);
    rlimit limit = old_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, oldHandler_);
  }

 private:
  rlimit old_{};
  void (*oldHandler_)(int) = nullptr;
};

std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST_F(DrawWindowCommandsTest, ASaveThatFailsHalfwayLeavesTheFileBeforeItAsItWas) {
  dialogs_.jpeg = [](TJpegOptionValue& v) {
    v.quality = 100;
    return true;
  };
  // A large layer: 1200 x 900 of noise is megabytes in every format.
  FakeWindow w(1200, 900);
  ASSERT_TRUE(w.ok);
  Paint(w, true);
  const int32_t layer = w.Paper().GetActiveLayerIndex();
  struct Case {
    const char* name;
    bool layerOnly;
  };
  const Case cases[] = {{"doc.tfi", false}, {"doc.bmp", false}, {"doc.png", false}, {"doc.jpg", false},
                        {"doc.psd", false}, {"layer.bmp", true},  {"layer.png", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = folder_.File(c.name);
    { std::ofstream(path, std::ios::binary) << "the good file"; }
    scope_.warnings.Clear();
    bool saved = true;
    {
      FileSizeLimit limit(64 * 1024);
      saved = c.layerOnly ? SaveLayer(*w.window, path, layer) : SaveByKind(*w.window, path, true);
    }
    EXPECT_FALSE(saved);
    EXPECT_EQ(FileText(path), "the good file");
    ASSERT_EQ(scope_.warnings.Texts().size(), 1u);
    EXPECT_TRUE(scope_.warnings.Informations().empty());
    if (c.layerOnly) {
      EXPECT_EQ(scope_.warnings.Texts()[0], "レイヤの保存に失敗しました！");
    }
  }
  // Nothing else is left in the folder: no temporary file of a failed write.
  size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder_.Path())) {
    (void)entry;
    ++files;
  }
  EXPECT_EQ(files, std::size(cases));
  // Without the limit the same saves write.
  EXPECT_TRUE(SaveLayer(*w.window, folder_.File("layer.png"), layer));
  EXPECT_GT(std::filesystem::file_size(folder_.File("layer.png")), 64u * 1024u);
}

TEST_F(DrawWindowCommandsTest, ACancelledJpegDialogSavesNothingAndSaysNothing) {
  FakeWindow w(20, 20);
  ASSERT_TRUE(w.ok);
  const std::string path = folder_.File("c.jpg");
  EXPECT_FALSE(SaveByKind(*w.window, path, true));
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_TRUE(scope_.warnings.Texts().empty());
  EXPECT_TRUE(scope_.warnings.Informations().empty());
  EXPECT_EQ(dialogs_.asked, std::vector<std::string>{"jpeg"});
}

TEST_F(DrawWindowCommandsTest, SaveAsTakesTheChosenPathOnlyWhenSaved) {
  FakeWindow w(20, 20);
  ASSERT_TRUE(w.ok);
  w.Paper().filePath = "名称未設定 3";
  files_.Choose(folder_.File("b.xyz"));
  EXPECT_FALSE(SaveAs(*w.window));
  EXPECT_EQ(w.window->DocumentPath(), "");
  // An untitled document offers its title.
  EXPECT_EQ(files_.Requests().back().initialName, "名称未設定 3");
  files_.Choose(folder_.File("b.tfi"));
  EXPECT_TRUE(SaveAs(*w.window));
  EXPECT_EQ(w.window->DocumentPath(), folder_.File("b.tfi"));
  EXPECT_EQ(w.Paper().filePath, folder_.File("b.tfi"));
  EXPECT_EQ(files_.Requests().back().kind, kFileDialogSaveDocument);
}

// Yes to the close question saves through Save As and closes; a Save As given no file keeps the
// window and the document modified.
TEST_F(DrawWindowCommandsTest, YesToTheCloseQuestionSavesAsAndCloses) {
  FakeWindow w(20, 20);
  ASSERT_TRUE(w.ok);
  Paint(w);
  w.Paper().filePath = "名称未設定 4";
  w.window->SetModified(true);
  scope_.confirm.Answer(kResultYes);
  files_.Cancel();
  EXPECT_FALSE(w.window->CloseQuery());
  EXPECT_TRUE(w.window->IsModified());
  scope_.confirm.Answer(kResultYes);
  files_.Choose(folder_.File("closed.tfi"));
  EXPECT_TRUE(w.window->CloseQuery());
  EXPECT_EQ(files_.Requests().back().initialName, "名称未設定 4");
  EXPECT_TRUE(std::filesystem::exists(folder_.File("closed.tfi")));
  EXPECT_EQ(w.window->DocumentPath(), folder_.File("closed.tfi"));
}

TEST_F(DrawWindowCommandsTest, DatedBitmapNamesAreClaimedOnceEach) {
  const std::string folder = folder_.Path();
  EXPECT_EQ(ClaimDatedBmpName(folder, 2026, 1, 2), folder + "/2026-1-2-0.bmp");
  EXPECT_EQ(ClaimDatedBmpName(folder, 2026, 1, 2), folder + "/2026-1-2-1.bmp");
  // A file the user made is passed over and never replaced.
  {
    std::FILE* f = std::fopen((folder + "/2026-1-2-2.bmp").c_str(), "wb");
    std::fputs("mine", f);
    std::fclose(f);
  }
  EXPECT_EQ(ClaimDatedBmpName(folder, 2026, 1, 2), folder + "/2026-1-2-3.bmp");
  EXPECT_EQ(std::filesystem::file_size(folder + "/2026-1-2-2.bmp"), 4u);
  EXPECT_EQ(ClaimDatedBmpName(folder + "/missing", 2026, 1, 2), "");
  // The command writes into the document's folder.
  FakeWindow w(10, 10);
  ASSERT_TRUE(w.ok);
  w.window->SetDocumentPath(folder + "/doc.tfi");
  EXPECT_TRUE(SaveAutoNamedBmp(*w.window));
  size_t bitmaps = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.path().extension() == ".bmp" && entry.file_size() > 4) ++bitmaps;
  EXPECT_EQ(bitmaps, 1u);
}

TEST_F(DrawWindowCommandsTest, LayerFileNamesNeverNameAnotherFolder) {
  EXPECT_EQ(LayerFileName("/x/pic.tfi", 2, "a/b"), "pic[2](a_b)");
  EXPECT_EQ(LayerFileName("", 0, "../../etc"), "名称未設定[0](.._.._etc)");
}

TEST_F(DrawWindowCommandsTest, ALayerSavedAsPngKeepsItsAlphaForAnotherReader) {
  FakeWindow w(24, 16);
  ASSERT_TRUE(w.ok);
  Paint(w);
  TPaper& paper = w.Paper();
  const int32_t layer = paper.GetActiveLayerIndex();
  const std::string png = folder_.File("layer.png");
  ASSERT_TRUE(SaveLayer(*w.window, png, layer));
  EXPECT_EQ(scope_.warnings.Informations().back(), "レイヤを保存しました");
  // PIL of the system's Python reads what the store holds, alpha included.
  struct stat st;
  const std::string python = ::stat("/usr/bin/python3", &st) == 0 ? "/usr/bin/python3" : "python3";
  std::map<std::string, std::string> out;
  std::string text;
  ASSERT_EQ(test::RunDataScript("image_files.py", "probe '" + png + "'", out, text, python), 0) << text;
  EXPECT_EQ(out["size"], "24x16");
  const CLayerData& data = *paper.GetLayer(layer);
  std::string expected;
  char hex[9];
  for (int32_t y = 0; y < data.StoreHeight(); ++y)
    for (int32_t x = 0; x < data.StoreWidth(); ++x) {
      const uint32_t p = data.Store()->GetPixel(x, y);
      std::snprintf(hex, sizeof hex, "%02x%02x%02x%02x", (p >> 16) & 255, (p >> 8) & 255, p & 255, p >> 24);
      expected += hex;
    }
  EXPECT_EQ(out["rgba"], expected);
  // Another extension is refused with its name.
  scope_.warnings.Clear();
  EXPECT_FALSE(SaveLayer(*w.window, folder_.File("layer.gif"), layer));
  ASSERT_EQ(scope_.warnings.Texts().size(), 1u);
  EXPECT_EQ(scope_.warnings.Texts()[0], "gif は未対応の形式です");
}

TEST_F(DrawWindowCommandsTest, CopyGivesTwentyFourBitsWithoutASelectionAndTheSelectionAsAlphaWithIt) {
  FakeWindow w(32, 24);
  ASSERT_TRUE(w.ok);
  Paint(w);
  TPaper& paper = w.Paper();
  const WindowHandle handle = w.window->Handle();
  ASSERT_TRUE(CopyImageToClipboard(*w.window));
  int32_t width = 0, height = 0, bits = 0;
  ASSERT_TRUE(GetClipboardImageSize(handle, width, height, bits));
  EXPECT_EQ(bits, 24);
  SRectWH box{};
  EXPECT_FALSE(GetClipBox(handle, box));
  // A rectangular selection.
  ASSERT_TRUE(paper.SelectRect(&w.window->Flow(), paper.GetActiveLayerIndex(), true, 0, TPoint{4, 6}, TPoint{20, 18}));
  paper.selectionEnabled = 1;
  ASSERT_TRUE(HasActiveSelection(*w.window, -1));
  ASSERT_TRUE(CopyImageToClipboard(*w.window));
  ASSERT_TRUE(GetClipboardImageSize(handle, width, height, bits));
  EXPECT_EQ(bits, 32);
  EXPECT_EQ(width, 32);
  ASSERT_TRUE(GetClipBox(handle, box));
  EXPECT_EQ(box.left, 4);
  EXPECT_EQ(box.top, 6);
  EXPECT_EQ(box.width, 17);
  EXPECT_EQ(box.height, 13);
  // A new document from the clipboard takes the box as its canvas.
  FakeWindow fresh;
  std::unique_ptr<TMTC> image = ReadClipboardImage(handle);
  ASSERT_NE(image, nullptr);
  ASSERT_TRUE(fresh.window->NewDocumentFromImage(nullptr, *image, 0, true, true));
  EXPECT_EQ(fresh.Paper().canvasWidth, 17);
  EXPECT_EQ(fresh.Paper().canvasHeight, 13);
  // The layer copy with the selection is the selected part with the layer's attributes.
  ASSERT_TRUE(CopyLayerToClipboard(*w.window, -1));
  SClipLayerAttr attributes{};
  std::string name;
  EXPECT_TRUE(ReadClipLayerAttr(handle, attributes, name));
  ASSERT_TRUE(GetClipBox(handle, box));
  EXPECT_EQ(box.width, 17);
}

TEST(ClipBoxOnImageTest, SumsIn64BitsAndEmptyBoxesAreIgnored) {
  struct Case {
    SRectWH box;
    int32_t dx, dy;
    bool ok;
    SRectWH out;
  };
  const Case cases[] = {
      {{2, 3, 10, 5}, 0, 0, true, {2, 3, 10, 5}},
      {{2, 3, 10, 5}, 4, 1, true, {6, 4, 10, 5}},
      {{-5, -5, 10, 10}, 0, 0, true, {0, 0, 5, 5}},
      {{2, 3, 0, 5}, 0, 0, false, {}},
      {{2, 3, 10, -5}, 0, 0, false, {}},
      {{INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX}, INT32_MAX, INT32_MAX, false, {}},
      {{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, INT32_MIN, 0, false, {}},
      {{0, 0, 100, 100}, 100, 0, false, {}},
  };
  for (const Case& c : cases) {
    SRectWH out{};
    EXPECT_EQ(ClipBoxOnImage(c.box, c.dx, c.dy, 100, 80, out), c.ok) << c.box.left << " " << c.dx;
    if (c.ok) {
      EXPECT_EQ(out.left, c.out.left);
      EXPECT_EQ(out.top, c.out.top);
      EXPECT_EQ(out.width, c.out.width);
      EXPECT_EQ(out.height, c.out.height);
    }
  }
}

TEST_F(DrawWindowCommandsTest, LayerPropertiesAreRecordedInOrderAndReplayToTheSamePicture) {
  FakeWindow w(30, 20);
  ASSERT_TRUE(w.ok);
  Paint(w);
  dialogs_.layerOptions = [](TLayerOptionValue& v) {
    v.name = "影";
    v.opacity = 128;
    v.blendMode = 5;
    v.dither = true;
    v.ditherStrength = 100;
    v.x += 3;
    v.y -= 2;
    return true;
  };
  ASSERT_TRUE(LayerOptionsDialog(*w.window));
  const CLayerData& layer = *w.Paper().GetActiveLayer();
  EXPECT_EQ(layer.opacity, 128);
  EXPECT_EQ(layer.blendMode, 5);
  EXPECT_EQ(layer.dissolve, 1);
  EXPECT_EQ(layer.dissolveThreshold, 100);
  // The recording replays to what the window shows.
  const std::string path = folder_.File("options.te4");
  CPaperEventFileDocument file(w.Paper());
  ASSERT_TRUE(SaveEventFile(path, file, false, -1, -1, true));
  FakeWindow replay;
  ASSERT_TRUE(replay.window->OpenEventFile(path));
  for (int i = 0; i < 10000 && replay.window->IsPlaying(); ++i) replay.window->PlaybackStep();
  EXPECT_EQ(test::FingerprintChecksum(replay.Paper()), test::FingerprintChecksum(w.Paper()));
}

TEST_F(DrawWindowCommandsTest, SavingEventsProtectedLeavesTheStreamUnprotectedAndRefusesAProtectedOne) {
  FakeWindow w(20, 20);
  ASSERT_TRUE(w.ok);
  Paint(w);
  w.Paper().filePath = "名称未設定 2";
  TDrawWindow& window = *w.window;
  ASSERT_TRUE(CanSaveEvents(window));
  files_.checkBox = true;
  files_.Choose(folder_.File("p.te4"));
  ASSERT_TRUE(SaveEvents(window, true));
  EXPECT_EQ(files_.Requests().back().kind, kFileDialogSaveEvents);
  // An untitled document offers its title with the recording's extension.
  EXPECT_EQ(files_.Requests().back().initialName, "名称未設定 2.te4");
  CPlayer flags(w.Paper(), nullptr);
  bool protectedNow = true;
  ASSERT_TRUE(flags.setProtected(FlagWalkMode::kQuery, &protectedNow));
  EXPECT_FALSE(protectedNow);
  // The saved file is protected: it plays, and what it plays cannot be saved again.
  FakeWindow replay;
  ASSERT_TRUE(replay.window->OpenEventFile(folder_.File("p.te4")));
  for (int i = 0; i < 10000 && replay.window->IsPlaying(); ++i) replay.window->PlaybackStep();
  EXPECT_FALSE(CanSaveEvents(*replay.window));
  // A stream whose flag word is protected already is refused.
  ASSERT_TRUE(flags.setProtected(FlagWalkMode::kSet, nullptr));
  files_.Choose(folder_.File("q.te4"));
  scope_.warnings.Clear();
  EXPECT_FALSE(SaveEvents(window, true));
  ASSERT_EQ(scope_.warnings.Texts().size(), 1u);
  EXPECT_EQ(scope_.warnings.Texts()[0], "このイベントファイルはすでに保護されているため保存できません!");
  EXPECT_FALSE(std::filesystem::exists(folder_.File("q.te4")));
}

// The layer's pixels as the store holds them.
std::vector<uint32_t> ActiveLayerPixels(TPaper& paper) {
  const CBlockVMTC& store = *paper.GetLayer(paper.GetActiveLayerIndex())->Store();
  std::vector<uint32_t> out;
  for (int32_t y = 0; y < store.Height(); ++y)
    for (int32_t x = 0; x < store.Width(); ++x) out.push_back(store.GetPixel(x, y));
  return out;
}

// Delete with a selection gives the selected area the paper colour and leaves the rest; Insert
// fills the layer with the drawing colour, Shift+Insert with the background colour; each is one
// undoable step, and the recording replays to the same picture.
TEST_F(DrawWindowCommandsTest, DeleteAndInsertKeysClearTheSelectedAreaAndFillTheLayer) {
  FakeWindow w(20, 20);
  ASSERT_TRUE(w.ok);
  Paint(w);
  TDrawWindow& window = *w.window;
  TPaper& paper = w.Paper();
  paper.paperColor = 0x336699;
  const std::vector<uint32_t> painted = ActiveLayerPixels(paper);
  ASSERT_TRUE(paper.SelectRect(&window.Flow(), paper.GetActiveLayerIndex(), true, 0, TPoint{4, 4}, TPoint{10, 10}));
  ASSERT_TRUE(CanClearSelection(window));
  // During playback the key is refused: the clear would be written into the stream being played.
  const int32_t steps = paper.EventMngr()->stepCount();
  window.SetPlaying(true);
  window.KeyDown(kKeyDelete, false, 0);
  window.SetPlaying(false);
  EXPECT_EQ(paper.EventMngr()->stepCount(), steps);
  EXPECT_EQ(ActiveLayerPixels(paper), painted);
  window.KeyDown(kKeyDelete, false, 0);
  EXPECT_EQ(paper.EventMngr()->stepCount(), steps + 1);
  const std::vector<uint32_t> cleared = ActiveLayerPixels(paper);
  int32_t changed = 0;
  for (int32_t y = 0; y < 20; ++y)
    for (int32_t x = 0; x < 20; ++x) {
      const size_t i = static_cast<size_t>(y * 20 + x);
      const bool inside = x >= 4 && x <= 10 && y >= 4 && y <= 10;  // the corners are inside
      if (inside) {
        EXPECT_EQ(cleared[i] & 0xFFFFFFu, 0x336699u) << x << "," << y;
      } else {
        EXPECT_EQ(cleared[i], painted[i]) << x << "," << y;
      }
      changed += cleared[i] != painted[i] ? 1 : 0;
    }
  EXPECT_GT(changed, 0);
  ASSERT_TRUE(Undo(window));
  EXPECT_EQ(ActiveLayerPixels(paper), painted);
  ASSERT_TRUE(paper.CancelSelection(&window.Flow(), paper.GetActiveLayerIndex(), true));

  TStroke* stroke = window.MainStroke();
  ASSERT_NE(stroke, nullptr);
  // The stroke keeps its colours as pixel values 0x00RRGGBB, as the layer its pixels 0xAARRGGBB:
  // the fill paints them as they are (it used to exchange red and blue).
  stroke->SetColor(0x00FF8040);
  stroke->SetBackColor(0x00102030);
  window.KeyDown(kKeyInsert, false, 0);
  std::vector<uint32_t> filled = ActiveLayerPixels(paper);
  EXPECT_EQ(filled.front() & 0xFFFFFFu, 0xFF8040u);
  EXPECT_EQ(filled.back() & 0xFFFFFFu, 0xFF8040u);
  window.KeyDown(kKeyInsert, false, kSsShift);
  filled = ActiveLayerPixels(paper);
  EXPECT_EQ(filled.front() & 0xFFFFFFu, 0x102030u);
  EXPECT_EQ(filled.back() & 0xFFFFFFu, 0x102030u);
  EXPECT_EQ(test::ReplayedFingerprint(paper, folder_.File("keys.te4")), test::Fingerprint(paper));
}

// A recording saved onto a name that cannot take it (a link to a named pipe, a read-only file)
// writes nothing there and says so once, by the menu's road and by the stop question's (which
// discards the recording next); the pipe and the file stay as they were, and a later save works.
TEST_F(DrawWindowCommandsTest, RegressionAnEventSaveThatWritesNothingSaysSo) {
  namespace fs = std::filesystem;
  const std::string pipe = folder_.File("pipe");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
  const std::string link = folder_.File("x.te4");
  fs::create_symlink("pipe", link);
  const std::string readOnly = folder_.File("kept.te4");
  std::ofstream(readOnly) << "kept";
  fs::permissions(readOnly, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  const std::string failed = "\rの保存に失敗しました!";
  struct Case {
    const char* what;
    std::string path;
    std::string said;
    bool stopping;  // by the stop question, which discards the recording after the save
  };
  const Case cases[] = {
      {"a link to a named pipe", link, link + failed, false},
      {"a read-only file", readOnly, readOnly + failed + "\r    ファイルが読み取り専用のため書き込めません。", false},
      {"a link to a named pipe, asked when stopping", link, link + failed, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeWindow w(20, 20);
    ASSERT_TRUE(w.ok);
    Paint(w);
    TDrawWindow& window = *w.window;
    ASSERT_TRUE(CanSaveEvents(window));
    files_.Choose(c.path);
    scope_.warnings.Clear();
    if (c.stopping) {
      scope_.confirm.Script({kResultOk, kResultYes});
      EXPECT_TRUE(StopRecording(window, true));
    } else {
      EXPECT_FALSE(SaveEvents(window, false));
    }
    ASSERT_EQ(scope_.warnings.Texts().size(), 1u);
    EXPECT_EQ(scope_.warnings.Texts()[0], c.said);
    struct stat st {};
    ASSERT_EQ(::stat(pipe.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_TRUE(fs::is_symlink(link));
    std::ifstream in(readOnly);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "kept");
    if (c.stopping) continue;
    // The recording is whole after the failure: saved elsewhere, it plays to the window's picture.
    const std::string good = folder_.File("good.te4");
    files_.Choose(good);
    scope_.warnings.Clear();
    ASSERT_TRUE(SaveEvents(window, false));
    EXPECT_TRUE(scope_.warnings.Texts().empty());
    FakeWindow replay;
    ASSERT_TRUE(replay.window->OpenEventFile(good));
    for (int i = 0; i < 10000 && replay.window->IsPlaying(); ++i) replay.window->PlaybackStep();
    EXPECT_EQ(test::FingerprintChecksum(replay.Paper()), test::FingerprintChecksum(w.Paper()));
    fs::remove(good);
  }
}

TEST_F(DrawWindowCommandsTest, StopRecordingAsksAndDiscards) {
  FakeWindow w(20, 20);
  ASSERT_TRUE(w.ok);
  TDrawWindow& window = *w.window;
  ASSERT_TRUE(IsRecording(window));
  scope_.confirm.Script({kResultCancel});
  EXPECT_FALSE(StopRecording(window, true));
  EXPECT_TRUE(IsRecording(window));
  scope_.confirm.Script({kResultOk, kResultNo});
  EXPECT_TRUE(StopRecording(window, true));
  EXPECT_FALSE(IsRecording(window));
  EXPECT_TRUE(files_.Requests().empty());
  EXPECT_EQ(scope_.confirm.Questions().size(), 3u);
  EXPECT_TRUE(StopRecording(window, true));
  EXPECT_EQ(scope_.confirm.Questions().size(), 3u);
}

TEST_F(DrawWindowCommandsTest, NewLayerFromTheDialogAndClearUndoAsk) {
  FakeWindow w(20, 20);
  ASSERT_TRUE(w.ok);
  dialogs_.newLayer = [](TNewLayerValue& v) {
    v.blendMode = 4;
    v.opacity = 200;
    return true;
  };
  ASSERT_TRUE(NewLayerDialog(*w.window));
  EXPECT_EQ(w.Paper().GetLayerCount(), 2);
  EXPECT_EQ(w.Paper().GetActiveLayer()->opacity, 200);
  EXPECT_EQ(w.Paper().GetActiveLayer()->blendMode, 4);
  EXPECT_TRUE(CanUndo(*w.window));
  scope_.confirm.Script({kResultNo});
  EXPECT_FALSE(ClearUndo(*w.window));
  EXPECT_TRUE(CanUndo(*w.window));
  scope_.confirm.Script({kResultYes});
  EXPECT_TRUE(ClearUndo(*w.window));
  EXPECT_FALSE(CanUndo(*w.window));
  // The dialog proposes the document's next name; a typed name reaches the layer in the document's
  // code page, one left as proposed lets the document name it.
  std::string proposed;
  dialogs_.newLayer = [&proposed](TNewLayerValue& v) {
    proposed = v.name;
    v.name = "線画";
    return true;
  };
  ASSERT_TRUE(NewLayerDialog(*w.window));
  EXPECT_FALSE(proposed.empty());
  EXPECT_EQ(w.Paper().GetActiveLayer()->name, Utf8ToCp932("線画"));
  dialogs_.newLayer = [](TNewLayerValue&) { return true; };
  ASSERT_TRUE(NewLayerDialog(*w.window));
  EXPECT_FALSE(w.Paper().GetActiveLayer()->name.empty());
  EXPECT_NE(w.Paper().GetActiveLayer()->name, Utf8ToCp932("線画"));
  // Without a dialog host nothing happens.
  dialogs_.newLayer = nullptr;
  EXPECT_FALSE(NewLayerDialog(*w.window));
  EXPECT_EQ(w.Paper().GetLayerCount(), 4);
}

}  // namespace
}  // namespace tf
