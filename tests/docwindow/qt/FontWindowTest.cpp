// The text tool's window in the main window, with real events on the offscreen platform: a text
// click opens it, typed Japanese text previews on a moved layer, a click on the canvas moves the
// text, Alt+V writes it vertically, Enter outside the text box commits what the preview showed,
// Esc leaves the document as it was, and characters outside code page 932 are refused.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "program/AppProfile.h"
#include "docwindow/DrawWindow.h"
#include "docwindow/qt/DrawWindowWidget.h"
#include "docwindow/qt/FontWindow.h"
#include "app/qt/MainForm.h"
#include "document/LayerData.h"
#include "paper/EventFileIO.h"
#include "paper/PaperEventFile.h"
#include "platform/Debug.h"
#include "platform/Font.h"
#include "platform/Registry.h"
#include "platform/Text.h"
#include "playback/PlaybackTestSupport.h"
#include "support/TempFolder.h"
#include "support/qt/MouseDriver.h"
#include "controls/qt/UiHosts.h"

namespace tf {
namespace {

constexpr const char* kFace = "IPAGothic";

class FontWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallUiHosts();
    ResetAppProfile();
    store_ = std::make_unique<CRegistry>(folder_.Path());
    AppProfile().SetRegistry(store_.get());
    AppProfile().LoadAll();
    AppProfile().mainWinMax = false;
    AppProfile().childWinMax = false;
    AppProfile().useZoomAntialias = false;
    AppProfile().paper[0] = SPaperPreset{0, 72, 160, 120, false};
    AppProfile().font.face = kFace;
    AppProfile().font.point = 18;
    sink_ = SetDebugSink([](std::string_view) {});
    ResetUntitledCounter();
  }
  void TearDown() override {
    form_.reset();
    SetDebugSink(sink_);
    ResetAppProfile();
  }
  DrawWindowWidget* Open() {
    form_ = std::make_unique<TMainForm>(SMainFormStart{});
    form_->resize(900, 700);
    EXPECT_TRUE(test::ShowWindow(form_.get()));
    EXPECT_TRUE(form_->NewDocumentWindow(160, 120, MakeUntitledName(), false, 0, 72));
    DrawWindowWidget* w = form_->ActiveDrawWindow();
    QApplication::processEvents();
    return w;
  }
  QPoint ClientOf(DrawWindowWidget* w, int32_t x, int32_t y) {
    const TPoint p = w->Core().CanvasToClient(TPoint{x, y});
    return QPoint(p.x, p.y);
  }
  static TFontWindow* TextWindow() {
    for (QWidget* top : QApplication::topLevelWidgets())
      if (auto* f = qobject_cast<TFontWindow*>(top); f != nullptr && f->isVisible()) return f;
    return nullptr;
  }
  // A text click at the canvas point with the tool mode; the body runs while the window is open.
  void ClickText(DrawWindowWidget* w, int32_t mode, int32_t x, int32_t y,
                 std::function<void(TFontWindow&)> body) {
    form_->Tool()->SetToolMode(mode, false);
    w->Core().SelectToolHandler(false);
    bool ran = false;
    QTimer::singleShot(0, form_.get(), [&] {
      TFontWindow* f = TextWindow();
      ASSERT_NE(f, nullptr);
      ran = true;
      body(*f);
      if (f->ModalResult() == 0) f->SetModalResult(2);
    });
    QTest::mouseClick(w, Qt::LeftButton, {}, ClientOf(w, x, y));
    QApplication::processEvents();
    EXPECT_TRUE(ran);
  }
  // Typed character by character as key events carrying the text (input from a keyboard layout
  // or an input method).
  static void Type(QWidget* target, const QString& text) {
    for (QChar ch : text) {
      QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
      QApplication::sendEvent(target, &press);
      QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(ch));
      QApplication::sendEvent(target, &release);
    }
  }
  static QImage Shown(DrawWindowWidget* w) {
    w->RefreshBackBuffer();
    return w->BackBuffer().convertToFormat(QImage::Format_RGB32);
  }

  test::ScopedTempFolder folder_{"fontwindow"};
  std::unique_ptr<CRegistry> store_;
  std::unique_ptr<TMainForm> form_;

 private:
  DebugSink sink_;
};

TEST_F(FontWindowTest, TypedTextPreviewsOnAMovedLayerAndEnterCommitsWhatThePreviewShowed) {
  SFontRequest r;
  r.face = kFace;
  auto face = CFontFace::Open(r);
  if (face == nullptr || face->Family() != kFace) GTEST_SKIP() << kFace << " is not installed";
  DrawWindowWidget* w = Open();
  ASSERT_NE(w, nullptr);
  TPaper& paper = *w->Paper();
  ASSERT_TRUE(paper.FillLayer(&w->Core().Flow(), 0, true, true, 0xFFD0E0F0u));
  ASSERT_TRUE(paper.OffsetLayer(&w->Core().Flow(), 0, true, 6, -9));
  w->Core().RefreshView(true);
  const QImage before = Shown(w);
  const int32_t steps = paper.EventMngr()->stepCount();
  QImage preview;
  int32_t result = -1;
  ClickText(w, 25, 20, 30, [&](TFontWindow& f) {
    EXPECT_EQ(f.Core().Position(), (TPoint{20, 30}));
    f.SelectFace(kFace);
    Type(f.TextBox(), QString::fromUtf8("文字"));
    QTest::keyClick(f.TextBox(), Qt::Key_Return);
    Type(f.TextBox(), QString::fromUtf8("かな"));
    EXPECT_EQ(f.Core().Text(), Utf8ToCp932("文字\r\nかな"));
    EXPECT_TRUE(f.Core().PreviewShown());
    EXPECT_NE(Shown(w), before);
    // A character outside code page 932 is refused.
    f.TextBox()->insertPlainText(QString::fromUtf8("\xF0\x9F\x98\x80"));
    EXPECT_EQ(f.Core().Text(), Utf8ToCp932("文字\r\nかな"));
    // A click on the canvas moves the text; Alt+V writes it vertically.
    QTest::mouseClick(w, Qt::LeftButton, {}, ClientOf(w, 120, 10));
    EXPECT_EQ(f.Core().Position(), (TPoint{120, 10}));
    EXPECT_TRUE(f.VerticalBox()->isEnabled());
    QTest::keyClick(f.TextBox(), Qt::Key_V, Qt::AltModifier);
    EXPECT_TRUE(f.VerticalBox()->isChecked());
    EXPECT_EQ(f.Core().Font().face, std::string("@") + kFace);
    EXPECT_EQ(paper.EventMngr()->stepCount(), steps);
    preview = Shown(w);
    // Enter outside the text box is OK.
    f.ButtonOK()->setFocus();
    QTest::keyClick(f.ButtonOK(), Qt::Key_Return);
    result = f.ModalResult();
  });
  EXPECT_EQ(result, 1);
  EXPECT_EQ(paper.EventMngr()->stepCount(), steps + 1);
  EXPECT_FALSE(paper.HasViewSource());
  EXPECT_EQ(Shown(w), preview) << "the committed picture differs from its preview";
  EXPECT_NE(preview, before);
  EXPECT_TRUE(AppProfile().font.vertical);
  EXPECT_EQ(AppProfile().font.face, kFace);

  // Esc cancels: the document and its recording stay as they were, the view shows the document.
  const std::vector<std::string> committed = test::Fingerprint(paper);
  ClickText(w, 25, 40, 40, [&](TFontWindow& f) {
    // The last text comes back.
    EXPECT_EQ(f.TextBox()->toPlainText(), QString::fromUtf8("文字\nかな"));
    EXPECT_TRUE(f.Core().PreviewShown());
    QTest::keyClick(f.TextBox(), Qt::Key_Escape);
    result = f.ModalResult();
  });
  EXPECT_EQ(result, 2);
  EXPECT_EQ(paper.EventMngr()->stepCount(), steps + 1);
  EXPECT_EQ(test::Fingerprint(paper), committed);
  EXPECT_FALSE(paper.HasViewSource());
  EXPECT_EQ(Shown(w), preview);
}

// The window comes back where it was left: the place kept is the frame's, which is what a move
// puts back (the window inside its frame crept down and right by the frame each opening).
TEST_F(FontWindowTest, RegressionTheTextWindowOpensWhereItWasLeftNotAFrameLower) {
  DrawWindowWidget* w = Open();
  ASSERT_NE(w, nullptr);
  AppProfile().fontDlgX = 200;
  AppProfile().fontDlgY = 150;
  AppProfile().fontDlgW = 420;
  AppProfile().fontDlgH = 300;
  for (int opening = 0; opening < 3; ++opening) {
    QPoint at;
    QSize size;
    ClickText(w, 25, 20, 30, [&](TFontWindow& f) {
      at = f.pos();
      size = f.size();
      QTest::keyClick(f.TextBox(), Qt::Key_Escape);
    });
    EXPECT_EQ(at, QPoint(200, 150)) << "opening " << opening;
    EXPECT_EQ(size, QSize(420, 300)) << "opening " << opening;
    EXPECT_EQ(AppProfile().fontDlgX, 200) << "opening " << opening;
    EXPECT_EQ(AppProfile().fontDlgY, 150) << "opening " << opening;
    EXPECT_EQ(AppProfile().fontDlgW, 420) << "opening " << opening;
    EXPECT_EQ(AppProfile().fontDlgH, 300) << "opening " << opening;
  }
}

}  // namespace
}  // namespace tf
