// The main window's file commands with real widgets: drops where they land, printing into a PDF
// rasterised by pdftoppm, the print preview dialog, the scanner's device list and wait box, File >
// New and New from the clipboard short of memory.
#include "app/qt/FileCommands.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <cstdio>
#include <fstream>

#include "support/qt/MouseDriver.h"
#include "program/AppProfile.h"
#include "app/PrintLayout.h"
#include "docwindow/qt/DrawWindowWidget.h"
#include "app/qt/FormNew.h"
#include "app/qt/FormPrint.h"
#include "app/qt/MainForm.h"
#include "app/qt/ScanDialogs.h"
#include "files/DocFile.h"
#include "files/ImageCodec.h"
#include "files/PngCodec.h"
#include "files/Scanner.h"
#include "app/qt/MainMenus.h"
#include "program/ActionTable.h"
#include "platform/Confirm.h"
#include "platform/FileDialog.h"
#include "platform/Memory.h"
#include "platform/Registry.h"
#include "platform/ScopeExit.h"
#include "platform/Warning.h"
#include "platform/qt/QtPrinter.h"
#include "platform/qt/ToolkitTranslations.h"
#include "raster/DibImage.h"
#include "support/TempFolder.h"
#include "controls/qt/UiHosts.h"

namespace tf {
namespace {

using namespace tf::test;

// A P6 picture from pdftoppm.
struct Ppm {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
  uint32_t At(int x, int y) const {
    const uint8_t* p = &rgb[static_cast<size_t>((y * width + x) * 3)];
    return static_cast<uint32_t>(p[0]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[2];
  }
};

bool Rasterise(const std::string& pdf, const std::string& prefix, Ppm& out) {
  const std::string command = "pdftoppm -r 72 -singlefile '" + pdf + "' '" + prefix + "'";
  if (std::system(command.c_str()) != 0) return false;
  std::ifstream f(prefix + ".ppm", std::ios::binary);
  std::string magic;
  int maxValue = 0;
  f >> magic >> out.width >> out.height >> maxValue;
  f.get();
  out.rgb.resize(static_cast<size_t>(out.width * out.height * 3));
  f.read(reinterpret_cast<char*>(out.rgb.data()), static_cast<std::streamsize>(out.rgb.size()));
  return magic == "P6" && static_cast<bool>(f);
}

TEST(FileCommandsPrint, APdfJobHasItsCopiesAtTheirDotsExactly) {
  ScopedTempFolder folder("tf-pdf");
  QtPrinterHost printer;
  printer.SetPdfOutput(folder.File("out.pdf"));
  printer.Device().setResolution(72);
  TPrinterInfo info;
  ASSERT_TRUE(printer.ReadPrinterInfo(info));
  EXPECT_EQ(info.pageWidth, 595);  // A4, full page
  EXPECT_EQ(info.pageHeight, 842);
  EXPECT_EQ(info.printableLeft, 0);
  TMTC picture(4, 2);
  const uint32_t colours[8] = {0xFF0000FF, 0xFFFF0000, 0xFF00FF00, 0xFFFFFFFF,
                               0xFF000000, 0xFF808080, 0xFF123456, 0xFFFEDCBA};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) *picture.Pixel(x, y) = colours[y * 4 + x];
  const SPrintPlacement placement{100, 120, 80, 40};
  ASSERT_TRUE(PrintCopies(printer, picture, placement, 2, 1, "test"));
  Ppm page;
  ASSERT_TRUE(Rasterise(folder.File("out.pdf"), folder.File("page"), page));
  ASSERT_EQ(page.width, 595);
  for (int copy = 0; copy < 2; ++copy) {
    for (int y = 0; y < 2; ++y) {
      for (int x = 0; x < 4; ++x) {
        const int px = 100 + copy * 80 + x * 20 + 10;
        const int py = 120 + y * 20 + 10;
        EXPECT_EQ(page.At(px, py), colours[y * 4 + x] & 0xFFFFFF) << copy << " " << x << "," << y;
      }
    }
  }
  EXPECT_EQ(page.At(99, 130), 0xFFFFFFu);
  EXPECT_EQ(page.At(260, 130), 0xFFFFFFu);
  // A printer that refuses to begin is reported.
  RecordingWarningHost warnings;
  WarningHost* before = SetWarningHost(&warnings);
  printer.SetPdfOutput("/nonexistent-folder/x.pdf");
  EXPECT_FALSE(PrintCopies(printer, picture, placement, 1, 1, "test"));
  EXPECT_EQ(warnings.Texts(), std::vector<std::string>{"印刷に失敗しました！"});
  SetWarningHost(before);
}

TEST(FileCommandsPrint, PreviewDialogSettingsOnlyAndDrag) {
  RecordingPrinterHost printer;
  printer.info.printerName = "rec";
  printer.info.pageWidth = 4960;
  printer.info.pageHeight = 7016;
  printer.info.printableRight = 4960;
  printer.info.printableBottom = 7016;
  printer.info.dpiX = printer.info.dpiY = 600;
  PrinterHost* before = SetPrinterHost(&printer);
  SPrintSettings settings;
  settings.centre = false;
  TMTC source(50, 40);
  source.FillAll(0xFF2040C0);
  int32_t draws = 0;
  SetPrintDialogProbe([](TFormPrint& form) {
    QTimer::singleShot(0, [&form] {
      EXPECT_TRUE(QTest::qWaitForWindowExposed(&form));
      EXPECT_EQ(form.windowTitle(), QStringLiteral("印刷プレビュー"));
      EXPECT_EQ(form.LblPrinterName->text(), "rec");
      const TRect r = form.layout.ImageRect();
      const QPoint inside((r.left + r.right) / 2, (r.top + r.bottom) / 2);
      const QColor shown = form.BoxPreview->Picture().pixelColor(inside);
      EXPECT_EQ(shown.rgb() & 0xFFFFFF, 0x2040C0u);
      const float x = form.layout.X();
      Press(form.BoxPreview, inside);
      MoveTo(form.BoxPreview, inside + QPoint(12, 0));
      Release(form.BoxPreview, inside + QPoint(12, 0));
      EXPECT_GT(form.layout.X(), x + 100);
      Click(form.BtnEnd, {10, 10});
    });
  });
  const int32_t result = RunPrintDialog(
      settings, 50, 40, 72,
      [&](TMTC& surface, int32_t q, int32_t rx, int32_t ry, const TRect& rect) {
        ++draws;
        SamplePrintPreview(source, surface, q, rx, ry, rect);
      },
      nullptr);
  SetPrintDialogProbe(nullptr);
  EXPECT_EQ(result, 8);
  EXPECT_GT(settings.x, 5.0f) << "the dragged position kept";
  EXPECT_GT(draws, 1);
  // No printer: 2 at once.
  printer.printers.clear();
  EXPECT_EQ(RunPrintDialog(settings, 50, 40, 72, nullptr, nullptr), 2);
  SetPrinterHost(before);
}

class FileCommandsWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallUiHosts();
    ResetAppProfile();
    store_ = std::make_unique<CRegistry>(folder_.Path());
    AppProfile().SetRegistry(store_.get());
    AppProfile().LoadAll();
    warningsBefore_ = SetWarningHost(&warnings_);
    form_ = std::make_unique<TMainForm>(SMainFormStart{});
    form_->resize(900, 700);
    ASSERT_TRUE(ShowWindow(form_.get()));
  }
  void TearDown() override {
    form_.reset();
    SetWarningHost(warningsBefore_);
    ResetAppProfile();
  }
  std::string Document(const char* name, int32_t w, int32_t h) {
    FakeDocument doc(w, h);
    const std::string path = folder_.File(name);
    EXPECT_TRUE(SaveDocFile(path, doc.Paper(), 0));
    return path;
  }
  // A drop as the window system delivers it to the widget under the pointer.
  static void DropOn(QWidget* widget, const std::vector<std::string>& paths) {
    QMimeData data;
    QList<QUrl> urls;
    for (const std::string& p : paths) urls.push_back(QUrl::fromLocalFile(QString::fromStdString(p)));
    data.setUrls(urls);
    const QPointF at(widget->width() / 2.0, widget->height() / 2.0);
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &drop);
    EXPECT_TRUE(drop.isAccepted());
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
  }
  struct FakeDocument {
    FakeDocument(int32_t w, int32_t h) {
      form = std::make_unique<TMainForm>(SMainFormStart{});
      ok = form->NewDocumentWindow(w, h, "d", false, 0, 72);
    }
    TPaper& Paper() { return form->ActiveDrawWindow()->Core().Document(); }
    std::unique_ptr<TMainForm> form;
    bool ok = false;
  };

  ScopedTempFolder folder_{"tf-filecmd"};
  std::unique_ptr<CRegistry> store_;
  std::unique_ptr<TMainForm> form_;
  RecordingWarningHost warnings_;
  WarningHost* warningsBefore_ = nullptr;
};

TEST_F(FileCommandsWindow, DropsLandWhereTheyAreDropped) {
  const std::string a = Document("a.tfi", 32, 16);
  const std::string b = Document("b.tfi", 20, 20);
  DropOn(form_->MdiArea()->viewport(), {a, folder_.File("missing.tfi")});
  ASSERT_EQ(form_->DrawWindows().size(), 1u);
  EXPECT_EQ(form_->ActiveDrawWindow()->Core().DocumentPath(), a);
  EXPECT_EQ(warnings_.Texts(), std::vector<std::string>{"ファイルが見つかりません！\r    path = " +
                                                        folder_.File("missing.tfi")});
  // Onto the document window itself.
  DropOn(form_->ActiveDrawWindow(), {b});
  ASSERT_EQ(form_->DrawWindows().size(), 2u);
  EXPECT_EQ(form_->ActiveDrawWindow()->Core().Document().canvasWidth, 20);
  EXPECT_EQ(form_->FileMRUList().Entries().front(), b);
  // The second start's road: the same window for the same file.
  form_->OpenFile(a);
  EXPECT_EQ(form_->DrawWindows().size(), 2u);
  EXPECT_EQ(form_->ActiveDrawWindow()->Core().DocumentPath(), a);
}

// A picture no layer can take (wider than a layer's store reaches), through the main window's own
// picture command: no blank document is left in its place, whether it is opened from its file or
// handed over as a picture; one that fits makes its document.
TEST_F(FileCommandsWindow, RegressionAPictureTheLayerCannotTakeOpensNoBlankDocument) {
  SDib wide;
  ASSERT_TRUE(wide.Make(65537, 1, 24, 0));
  // Every byte written: Make leaves the pixels as the allocator hands them over.
  for (int32_t x = 0; x < 65537; ++x) {
    uint8_t* p = wide.pixels.get() + int64_t{x} * 3;
    p[0] = 0;
    p[1] = 0;
    p[2] = 255;
  }
  const std::string path = folder_.File("red_65537x1.png");
  ASSERT_EQ(pngSaveImage(path, wide, -1), kImageOk);
  // From its file it is read cut to the canvas limit (only its top left is decoded): it opens
  // cut, never blank.
  form_->OpenFile(path);
  ASSERT_EQ(form_->DrawWindows().size(), 1u);
  TDrawWindow& cut = form_->DrawWindows()[0]->Core();
  EXPECT_EQ(cut.Document().canvasWidth, 10000);
  EXPECT_EQ(cut.Document().GetLayer(0)->Store()->GetPixel(9999, 0) & 0xFFFFFFu, 0xFF0000u);
  EXPECT_TRUE(cut.DocumentPath().empty());
  form_->Files().FreeDrawWindow(&cut);
  ASSERT_TRUE(form_->DrawWindows().empty());
  warnings_.Clear();
  EXPECT_FALSE(form_->Files().Road().NewFromPicture(TMTC(65537, 1), 0));
  EXPECT_TRUE(form_->DrawWindows().empty());
  EXPECT_EQ(warnings_.Texts(), std::vector<std::string>{"新規ウインドウの作成に失敗しました！"});
  warnings_.Clear();
  TMTC fits(40, 30);
  fits.FillAll(0xFF2040C0u);
  ASSERT_TRUE(form_->Files().Road().NewFromPicture(fits, 0));
  ASSERT_EQ(form_->DrawWindows().size(), 1u);
  TPaper& paper = form_->ActiveDrawWindow()->Core().Document();
  EXPECT_EQ(paper.canvasWidth, 40);
  EXPECT_EQ(paper.GetLayer(0)->Store()->GetPixel(39, 29) & 0xFFFFFFu, 0x2040C0u);
  EXPECT_TRUE(warnings_.Texts().empty());
}

// A picture wider than the canvas limit, opened by the road of the command line and the second
// start and by a drop: the warning says it was cut, the window keeps no path. Ctrl+S then writes
// nothing over the file (no question, the file's bytes as they were), and Save As offers the
// picture's name for the user to choose.
TEST_F(FileCommandsWindow, RegressionCtrlSNeverWritesACutPictureOverItsFile) {
  SDib dib;
  ASSERT_TRUE(dib.Make(10050, 2, 24, 0));
  const int64_t stride = DibRowLength(10050, 24);
  for (int32_t y = 0; y < 2; ++y) {
    for (int32_t x = 0; x < 10050; ++x) {
      uint8_t* p = dib.pixels.get() + y * stride + int64_t{x} * 3;
      p[0] = x >= 10000 ? 255 : 0;  // the columns past the limit blue, the rest red
      p[1] = 0;
      p[2] = x >= 10000 ? 0 : 255;
    }
  }
  const std::string png = folder_.File("wide.png");
  ASSERT_EQ(pngSaveImage(png, dib, -1), kImageOk);
  auto bytesOf = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const std::string original = bytesOf(png);
  ScriptedConfirmHost confirm;
  ConfirmHost* confirmBefore = SetConfirmHost(&confirm);
  for (int i = 0; i < 4; ++i) confirm.Answer(kResultYes);
  ScriptedFileDialogHost dialogs;
  FileDialogHost* dialogsBefore = SetFileDialogHost(&dialogs);
  // The save dialogs start in the document's folder, the last open folder elsewhere.
  CAppProfile& profile = AppProfile();
  const CAppProfile profileBefore = profile;
  profile.FileIODir = 1;
  profile.loadPath = "/";
  ScopeExit restore([&] {
    SetFileDialogHost(dialogsBefore);
    SetConfirmHost(confirmBefore);
    profile = profileBefore;
  });

  form_->OpenFile(png);
  DropOn(form_->MdiArea()->viewport(), {png});
  // One window: the drop finds the cut one by its document's name (it keeps no path).
  EXPECT_EQ(form_->DrawWindows().size(), 1u);
  const std::string said =
      "画像が大きすぎるため、10050 × 2 のうち左上の 10000 × 2 だけを読み込みました!\r"
      "元のファイルには上書き保存できません。「名前をつけて保存」で保存してください。\r    path = " + png;
  EXPECT_EQ(warnings_.Texts(), (std::vector<std::string>{said}));
  for (DrawWindowWidget* widget : form_->DrawWindows()) {
    TDrawWindow& window = widget->Core();
    EXPECT_TRUE(window.DocumentPath().empty());
    EXPECT_EQ(window.Document().canvasWidth, 10000);
    EXPECT_EQ(window.Document().filePath, png);
    // Ctrl+S in the window: File > Save has no file to save over.
    form_->MdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(widget->parentWidget()));
    QApplication::processEvents();
    form_->Menus()->UpdateAll();
    EXPECT_FALSE(form_->Menus()->Action(kActFileSave)->isEnabled());
    QTest::keyClick(widget, Qt::Key_S, Qt::ControlModifier);
    QApplication::processEvents();
  }
  EXPECT_TRUE(confirm.Questions().empty());
  EXPECT_EQ(bytesOf(png), original);
  // Save As offers the picture's name (the dialog gives it the chosen kind's extension), in the
  // picture's folder.
  dialogs.Cancel();
  form_->Menus()->UpdateAll();
  form_->Menus()->Action(kActFileSaveAs)->trigger();
  ASSERT_EQ(dialogs.Requests().size(), 1u);
  EXPECT_EQ(dialogs.Requests()[0].kind, kFileDialogSaveDocument);
  EXPECT_EQ(dialogs.Requests()[0].initialName, "wide.png");
  EXPECT_EQ(dialogs.Requests()[0].folder, folder_.Path());
  EXPECT_EQ(bytesOf(png), original);
}

// The main window's half of File > new from the scanner: a scan the device made wider than a
// canvas comes cut already, and the new document names the scanned size in its warning.
TEST_F(FileCommandsWindow, AScanCutToTheCanvasLimitOpensAsANewDocumentThatSaysSo) {
  NewDocumentFromScanFn installed = SetNewDocumentFromScan({});
  SetNewDocumentFromScan(installed);
  ASSERT_TRUE(installed);
  auto scan = std::make_unique<TTC>(10000, 4, true);
  scan->FillAll(0xFF2040C0u);
  ASSERT_TRUE(installed(std::move(scan), 10393, 4));
  ASSERT_EQ(form_->DrawWindows().size(), 1u);
  TDrawWindow& window = form_->DrawWindows()[0]->Core();
  EXPECT_EQ(window.Document().canvasWidth, 10000);
  EXPECT_EQ(window.Document().GetLayer(0)->Store()->GetPixel(9999, 3) & 0xFFFFFFu, 0x2040C0u);
  EXPECT_TRUE(window.DocumentPath().empty());
  EXPECT_EQ(warnings_.Texts(),
            std::vector<std::string>{"画像が大きすぎるため、10393 × 4 のうち左上の 10000 × 4 だけを読み込みました!"});
}

// The boxes as they are shown, with the document windows standing at that moment.
class FramesAtEachBox final : public WarningHost {
 public:
  explicit FramesAtEachBox(TMainForm& form) : form_(form) {}
  void ShowWarning(std::string_view text) override {
    texts.emplace_back(text);
    int32_t shown = 0;
    for (QMdiSubWindow* sub : form_.MdiArea()->subWindowList()) shown += sub->isVisible() ? 1 : 0;
    framesShown.push_back(shown);
    documentWindows.push_back(static_cast<int32_t>(form_.DrawWindows().size()));
  }
  std::vector<std::string> texts;
  std::vector<int32_t> framesShown, documentWindows;

 private:
  TMainForm& form_;
};

// One box saying memory was short, with no document window and no frame shown at it, and none
// left after it.
void ExpectOneMemoryBoxOverNoFrame(const FramesAtEachBox& boxes, TMainForm& form) {
  EXPECT_EQ(boxes.texts, std::vector<std::string>{"メモリ不足のため実行できませんでした！"});
  EXPECT_EQ(boxes.framesShown, std::vector<int32_t>{0});
  EXPECT_EQ(boxes.documentWindows, std::vector<int32_t>{0});
  EXPECT_TRUE(form.DrawWindows().empty());
  EXPECT_TRUE(form.MdiArea()->subWindowList().empty());
}

// File > New of a document memory cannot hold said so in one box, but the empty frame of the
// window made for it stood behind the box until OK. At each box the main window shows no document
// window; after it none is left, and with the memory back the same File > New makes the document.
TEST_F(FileCommandsWindow, RegressionANewDocumentShortOfMemoryShowsNoFrameBehindItsBox) {
  // The dialog offers 1,200 x 900 (every user preset); OK once it shows.
  for (SPaperPreset& preset : AppProfile().paper) preset = {0, 72, 1200, 900, false};
  QApplication::clipboard()->clear();
  SetNewDocumentDialogProbe([](TFormNew&) {
    QTimer::singleShot(0, [] {
      auto* dialog = qobject_cast<TFormNew*>(QApplication::activeModalWidget());
      if (dialog == nullptr) {
        ADD_FAILURE() << "no dialog";
        return;
      }
      EXPECT_EQ(dialog->EdtWidth->text(), "1200");
      EXPECT_EQ(dialog->EdtHeight->text(), "900");
      dialog->ButtonOK()->click();
    });
  });
  const ScopeExit noProbe([] { SetNewDocumentDialogProbe(nullptr); });
  // Every block above 100,000 bytes is refused as the system refuses one it cannot give.
  FramesAtEachBox boxes(*form_);
  WarningHost* before = SetWarningHost(&boxes);
  const int64_t capBefore = SetMemoryBlockCap(100000);
  form_->Menus()->Action(kActFileNew)->trigger();
  SetMemoryBlockCap(capBefore);
  SetWarningHost(before);
  ExpectOneMemoryBoxOverNoFrame(boxes, *form_);
  warnings_.Clear();
  form_->Menus()->Action(kActFileNew)->trigger();
  ASSERT_EQ(form_->DrawWindows().size(), 1u);
  EXPECT_EQ(form_->ActiveDrawWindow()->Core().Document().canvasWidth, 1200);
  EXPECT_TRUE(warnings_.Texts().empty());
}

// A new document from a scan (or the clipboard) that memory cannot hold says so in one box, with
// no empty frame of the window made for it behind the box; with the memory back the same scan
// opens.
TEST_F(FileCommandsWindow, RegressionANewDocumentFromAScanShortOfMemoryShowsNoFrameBehindItsBox) {
  NewDocumentFromScanFn installed = SetNewDocumentFromScan({});
  SetNewDocumentFromScan(installed);
  ASSERT_TRUE(installed);
  auto scan = [] {
    auto picture = std::make_unique<TTC>(1200, 900, true);
    picture->FillAll(0xFF2040C0u);
    return picture;
  };
  FramesAtEachBox boxes(*form_);
  WarningHost* before = SetWarningHost(&boxes);
  auto first = scan();
  const int64_t capBefore = SetMemoryBlockCap(100000);
  EXPECT_FALSE(installed(std::move(first), 1200, 900));
  SetMemoryBlockCap(capBefore);
  SetWarningHost(before);
  ExpectOneMemoryBoxOverNoFrame(boxes, *form_);
  warnings_.Clear();
  ASSERT_TRUE(installed(scan(), 1200, 900));
  ASSERT_EQ(form_->DrawWindows().size(), 1u);
  EXPECT_EQ(form_->ActiveDrawWindow()->Core().Document().canvasWidth, 1200);
  EXPECT_TRUE(warnings_.Texts().empty());
}

// Ctrl+Shift+V with a picture on the clipboard that memory cannot hold (another program's PNG)
// made nothing and said nothing. It says out of memory in one box, with no frame behind it; with
// the memory back the same command makes the document.
TEST_F(FileCommandsWindow, RegressionANewDocumentFromTheClipboardShortOfMemorySaysSo) {
  SDib dib;
  ASSERT_TRUE(dib.Make(300, 200, 24, 0));
  for (int64_t i = 0; i < DibRowLength(300, 24) * 200; ++i) dib.pixels.get()[i] = static_cast<uint8_t>(i * 7);
  std::vector<uint8_t> png;
  ASSERT_TRUE(PngEncodeDib(dib, -1, png));
  auto* data = new QMimeData;
  data->setData(QStringLiteral("image/png"),
                QByteArray(reinterpret_cast<const char*>(png.data()), static_cast<qsizetype>(png.size())));
  QApplication::clipboard()->setMimeData(data);
  const ScopeExit clear([] { QApplication::clipboard()->clear(); });
  form_->Menus()->UpdateAll();
  QAction* paste = form_->Menus()->Action(kActFileNewFromCB);
  ASSERT_TRUE(paste->isEnabled());
  FramesAtEachBox boxes(*form_);
  WarningHost* before = SetWarningHost(&boxes);
  const int64_t capBefore = SetMemoryBlockCap(100000);
  paste->trigger();
  SetMemoryBlockCap(capBefore);
  SetWarningHost(before);
  ExpectOneMemoryBoxOverNoFrame(boxes, *form_);
  warnings_.Clear();
  paste->trigger();
  ASSERT_EQ(form_->DrawWindows().size(), 1u);
  EXPECT_EQ(form_->ActiveDrawWindow()->Core().Document().canvasWidth, 300);
  EXPECT_TRUE(warnings_.Texts().empty());
}

TEST(FileCommandsScan, DeviceListChoosesAndWarnsWithoutDevices) {
  RecordingWarningHost warnings;
  WarningHost* before = SetWarningHost(&warnings);
  QtScannerUi ui(nullptr);
  EXPECT_EQ(ui.ChooseDevice({}, 0), -1);
  EXPECT_EQ(warnings.Texts(), std::vector<std::string>{"スキャナが見つかりません。"});
  SetScanDialogProbe([](QDialog& dialog) {
    QTimer::singleShot(0, [&dialog] {
      auto* list = dialog.findChild<QListWidget*>();
      ASSERT_NE(list, nullptr);
      EXPECT_EQ(list->currentRow(), 1);
      list->setCurrentRow(0);
      dialog.accept();
    });
  });
  EXPECT_EQ(ui.ChooseDevice({{"test:0", "Noname", "frontend-tester", "virtual"},
                             {"test:1", "Noname", "frontend-tester", "virtual"}},
                            1),
            0);
  SetScanDialogProbe(nullptr);
  SetWarningHost(before);
}

// The wait box while a scan is read, in the program's language (Qt's Japanese texts in): its
// button read "Cancel", since Qt's catalogue has that word under other contexts than the one it
// was asked under, and the box was so narrow that the window manager's title bar cut its caption
// to "ス…ン". Escape and the close box stand for the button.
TEST(FileCommandsScan, TheWaitBoxSaysCancelInJapaneseShowsItsCaptionWholeAndEscapeCancels) {
  ASSERT_TRUE(InstallToolkitTranslations()) << "qt6-translations-l10n (scripts/deps.sh) is not installed";
  const ScopeExit untranslate([] { InstallToolkitTranslations(false); });
  QtScannerUi ui(nullptr);
  CScanSession session;
  bool finished = false;
  int32_t clicks = 0;
  SetScanDialogProbe([&](QDialog& box) {
    // Once it shows: the wait runs the event loop.
    QTimer::singleShot(0, &box, [&] {
      const ScopeExit finish([&] { finished = true; });
      EXPECT_TRUE(box.isVisible());
      EXPECT_EQ(box.windowTitle(), QString::fromUtf8("スキャン"));
      auto* label = box.findChild<QLabel*>();
      ASSERT_NE(label, nullptr);
      EXPECT_EQ(label->text(), QString::fromUtf8("スキャンしています..."));
      auto* cancel = box.findChild<QPushButton*>();
      ASSERT_NE(cancel, nullptr);
      EXPECT_EQ(cancel->text(), QString::fromUtf8("キャンセル"));
      // A window manager's title bar: the caption in bold beside an icon and three buttons each
      // as wide as the bar is tall (the caption's line with air), and a bar's width of margins.
      QFont font = QApplication::font("QMdiSubWindowTitleBar");
      font.setBold(true);
      const QFontMetrics metrics(font);
      const int32_t bar = metrics.height() + 12;
      EXPECT_GE(box.frameGeometry().width(), metrics.horizontalAdvance(box.windowTitle()) + 5 * bar);
      // Escape and the close box cancel as the button does (they hid the box, and the scan went
      // on and opened its document later); the box stays until the transfer has ended.
      QObject::connect(cancel, &QPushButton::clicked, &box, [&clicks] { ++clicks; });
      QTest::keyClick(&box, Qt::Key_Escape);
      EXPECT_EQ(clicks, 1);
      EXPECT_TRUE(box.isVisible());
      box.close();
      EXPECT_EQ(clicks, 2);
      EXPECT_TRUE(box.isVisible());
      cancel->click();
      EXPECT_EQ(clicks, 3);
    });
  });
  ui.WaitForTransfer(session, [&] { return finished; });
  SetScanDialogProbe(nullptr);
  EXPECT_TRUE(finished);
}

}  // namespace
}  // namespace tf
