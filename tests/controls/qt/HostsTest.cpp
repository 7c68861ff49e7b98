/*
 * Tests the Qt hosts that InstallUiHosts puts in place. It covers warning and confirmation boxes,
 * screen and window queries, the single managed cursor override, key and button state, and
 * progress windows. It also covers the appearance helpers for fonts, frames and colours taken from
 * the application palette. Message boxes block until answered, so WithMessageBox queues its action
 * before the blocking call starts. The UiAppearanceTest cases run without the fixture and restore
 * the palette and the managers themselves.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QProgressBar>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include "platform/Confirm.h"
#include "platform/Host.h"
#include "platform/Progress.h"
#include "platform/Screen.h"
#include "platform/Warning.h"
#include "platform/Window.h"
#include "platform/qt/AppEventFilter.h"
#include "platform/qt/QtHosts.h"
#include "program/Startup.h"
#include "controls/Appearance.h"
#include "controls/ToolGlyphs.h"
#include "controls/qt/BaseForm.h"
#include "controls/qt/ProgressWindow.h"
#include "controls/qt/UiAppearance.h"
#include "controls/qt/UiHosts.h"

namespace tf {
namespace {

class HostsTest : public ::testing::Test {
 protected:
  // The hosts are installed before each test and uninstalled after it.
  void SetUp() override { InstallUiHosts(); }
  void TearDown() override { UninstallUiHosts(); }
};

// Acts on the message box once it shows.
void WithMessageBox(const std::function<void(QMessageBox*)>& act) {
  // The queued action runs inside the box's own modal loop, where the active modal widget is the
  // box.
  QTimer::singleShot(0, [act] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    act(box);
  });
}

TEST_F(HostsTest, WarningBoxShowsAtOnce) {
  QString caption, text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  WithMessageBox([&](QMessageBox* box) {
    caption = box->windowTitle();
    text = box->text();
    icon = box->icon();
    box->button(QMessageBox::Ok)->click();
  });
  ShowWarning("メモリ不足のため実行できませんでした！");
  EXPECT_EQ(caption, QString::fromUtf8("警告 (Tintaframe)"));
  EXPECT_EQ(text, QString::fromUtf8("メモリ不足のため実行できませんでした！"));
  EXPECT_EQ(icon, QMessageBox::Warning);
  // The default warning host holds no stored texts, so the warning was shown at once.
  EXPECT_TRUE(DefaultWarningHost().Texts().empty());
}

TEST_F(HostsTest, ConfirmationButtonSets) {
  struct Case {
    int32_t buttons;
    std::vector<QMessageBox::StandardButton> shown;
    QMessageBox::StandardButton click;
    int32_t answer;
    int32_t closed;  // the cautious answer, on Esc
  };
  // Each set is answered once by a click and once by Escape; Escape gives the set's cautious
  // answer, and an OK-only box gives OK.
  const Case cases[] = {
      {kButtonsOk, {QMessageBox::Ok}, QMessageBox::Ok, kResultOk, kResultOk},
      {kButtonsOkCancel, {QMessageBox::Ok, QMessageBox::Cancel}, QMessageBox::Ok, kResultOk, kResultCancel},
      {kButtonsAbortRetryIgnore,
       {QMessageBox::Abort, QMessageBox::Retry, QMessageBox::Ignore},
       QMessageBox::Retry,
       kResultRetry,
       kResultAbort},
      {kButtonsYesNoCancel,
       {QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel},
       QMessageBox::No,
       kResultNo,
       kResultCancel},
      {kButtonsYesNo, {QMessageBox::Yes, QMessageBox::No}, QMessageBox::Yes, kResultYes, kResultNo},
      {kButtonsRetryCancel,
       {QMessageBox::Retry, QMessageBox::Cancel},
       QMessageBox::Retry,
       kResultRetry,
       kResultCancel},
  };
  for (const Case& c : cases) {
    WithMessageBox([&](QMessageBox* box) {
      EXPECT_EQ(box->buttons().size(), static_cast<qsizetype>(c.shown.size())) << c.buttons;
      for (auto b : c.shown) EXPECT_NE(box->button(b), nullptr) << c.buttons;
      box->button(c.click)->click();
    });
    EXPECT_EQ(AskConfirm("保存しますか?", c.buttons), c.answer) << c.buttons;
    WithMessageBox([&](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Escape); });
    EXPECT_EQ(AskConfirm("保存しますか?", c.buttons), c.closed) << c.buttons;
    EXPECT_EQ(c.closed, CautiousAnswer(c.buttons));
  }
}

TEST_F(HostsTest, ScreenAndWindows) {
  EXPECT_GT(GetPrimaryScreenWidth(), 1);
  EXPECT_EQ(GetMonitorCount(), static_cast<int32_t>(QGuiApplication::screens().size()));
  const std::vector<MonitorInfo> monitors = GetMonitors();
  ASSERT_FALSE(monitors.empty());
  EXPECT_EQ(monitors[0].bounds.width, GetPrimaryScreenWidth());
  QWidget w;
  w.setGeometry(40, 50, 120, 80);
  w.show();
  ScreenRect r;
  ASSERT_TRUE(GetWindowHost().GetWindowRect(HandleOfWidget(&w), r));
  EXPECT_EQ(r.width, w.frameGeometry().width());
  EXPECT_TRUE(GetWindowHost().MoveWindow(HandleOfWidget(&w), 70, 60));
  EXPECT_EQ(w.pos(), QPoint(70, 60));
  // A value that HandleOfWidget never returned does not resolve to a window, so the query fails.
  EXPECT_FALSE(GetWindowHost().GetWindowRect(12345, r));  // not a widget
  EXPECT_GT(GetWindowHost().VirtualScreen().width, 0);
}

TEST_F(HostsTest, OneManagedCursorOverride) {
  const intptr_t before = SetWaitCursor();
  ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
  // The cursor shape of the existing override is changed in place; the previous value, wait, is
  // returned for restoring.
  const intptr_t wait = SetSystemCursor(kCursorCross);  // changed in place, not stacked
  EXPECT_EQ(wait, kCursorWait);
  EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::CrossCursor);
  RestoreCursor(wait);
  RestoreCursor(before);
  // Restoring to wait and then to the state before leaves no override, because only one is ever
  // pushed.
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);  // none left over
  {
    // The scope object sets the wait cursor and restores the previous cursor when it ends.
    WaitCursor busy;
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
  }
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(HostsTest, KeyAndButtonState) {
  QWidget w;
  w.setGeometry(40, 50, 120, 80);
  w.show();
  w.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
  // The key states follow the press and release events delivered to the window.
  QTest::keyPress(w.windowHandle(), Qt::Key_A);
  EXPECT_TRUE(IsKeyDown(kVkA));
  EXPECT_FALSE(IsKeyDown(kVkSpace));
  QTest::keyRelease(w.windowHandle(), Qt::Key_A);
  EXPECT_FALSE(IsKeyDown(kVkA));
  QTest::keyPress(w.windowHandle(), Qt::Key_Shift, Qt::ShiftModifier);
  EXPECT_TRUE(IsKeyDown(kVkShift));
  EXPECT_EQ(GetShiftButtons() & kShiftKey, kShiftKey);
  QTest::keyRelease(w.windowHandle(), Qt::Key_Shift);
  EXPECT_FALSE(IsKeyDown(kVkShift));
  QTest::mousePress(w.windowHandle(), Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_TRUE(IsKeyDown(kVkLeftButton));
  QTest::mouseRelease(w.windowHandle(), Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_FALSE(IsKeyDown(kVkLeftButton));
}

// Counts paint events of one widget.
class PaintCounter : public QObject {
 public:
  int paints = 0;
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) ++paints;
    // Returning false lets the paint go on as usual.
    return false;
  }
};

TEST_F(HostsTest, ProgressWindowPercentagesAndRepaintsWithinTheCall) {
  QWidget owner;
  owner.setGeometry(100, 100, 600, 400);
  owner.show();
  std::unique_ptr<TProgressDlg> dlg = CreateProgressDlg(HandleOfWidget(&owner), 200, "保存中", "レイヤー");
  ASSERT_NE(dlg, nullptr);
  auto* window = dynamic_cast<TProgressWindow*>(dlg.get());
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(window->windowTitle(), QString::fromUtf8("Tintaframe 4.5.18 Plus"));  // no title: the main window's
  EXPECT_EQ(window->Label1()->text(), QString::fromUtf8("保存中"));
  EXPECT_EQ(window->Label2()->text(), QString::fromUtf8("レイヤー"));
  EXPECT_EQ(window->Label3()->text(), "0%");
  EXPECT_NEAR(window->frameGeometry().center().x(), owner.frameGeometry().center().x(), 2);  // centred
  EXPECT_TRUE(window->windowHandle()->isExposed());  // shown before the work goes on

  PaintCounter counter;
  window->Label3()->installEventFilter(&counter);
  struct Step {
    int32_t maximum, position, percent;
    QString label;
    int bar;
  };
  const Step steps[] = {
      {0, 0, 0, "0%", 0},
      {0, 1, 100, "100%", 100},                 // maximum 0 becomes 1
      {200, 250, 100, "100%", 100},             // clamped above
      {100, -10, -10, "-10%", 0},               // no lower clamp; the bar stays at its minimum
      {2000000000, 1000000000, 50, "50%", 50},  // the product needs 64 bits
  };
  for (const Step& s : steps) {
    const int before = counter.paints;
    // The percentage is position·100/maximum. For the last step, 1000000000·100 exceeds 32 bits,
    // so the product needs 64 bits to give 50.
    EXPECT_EQ(ProgressSetRange(dlg.get(), s.maximum, s.position), s.percent);
    EXPECT_EQ(window->Label3()->text(), s.label);
    EXPECT_EQ(window->ProgressBar1()->value(), s.bar);
    EXPECT_GT(counter.paints, before) << "painted within the call";
  }
  ProgressSetRange(dlg.get(), 4, 0);
  EXPECT_EQ(ProgressStepBy(dlg.get(), 1), 25);
  // With a range of 4, one step gives 1/4, that is 25%, and two more give 3/4, that is 75%.
  EXPECT_EQ(ProgressStepBy(dlg.get(), 2), 75);
  ProgressSetTexts(dlg.get(), "読み込み", "ロード中", "");
  EXPECT_EQ(window->windowTitle(), QString::fromUtf8("読み込み"));
  EXPECT_EQ(ProgressStepBy(nullptr, 1), 0);
  EXPECT_EQ(ProgressSetPosition(nullptr, 1), 0);
  // A null dialog is accepted: the calls return 0 and change nothing.
  ProgressSetStatus(nullptr, "x");
  dlg.reset();  // freeing hides it
}

// A progress window without an owner (a file opened or saved with no document window around)
// stands over the main window, centred on it and kept above it, and is titled as the main window
// is, in render mode too.
TEST_F(HostsTest, OwnerlessProgressWindowStandsOverTheMainWindow) {
  QWidget main;
  main.setGeometry(300, 200, 500, 360);
  main.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
  SetMainWindowWidget(&main);
  // The scope puts both mode flags back on every exit, including an ASSERT that returns early.
  struct ModeScope {
    bool render = RenderOrViewerMode, viewer = ViewerMode;
    ~ModeScope() {
      RenderOrViewerMode = render;
      ViewerMode = viewer;
    }
  } modes;
  for (const bool render : {false, true}) {
    RenderOrViewerMode = render;
    ViewerMode = false;
    // Owner 0 means no owner, so the main window set above is used.
    std::unique_ptr<TProgressDlg> dlg = CreateProgressDlg(0, 10, "ロード中", "");
    ASSERT_NE(dlg, nullptr);
    auto* window = dynamic_cast<TProgressWindow*>(dlg.get());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(),
              QString::fromUtf8(render ? "Tintaframe 4.5.18 Plus Render!" : "Tintaframe 4.5.18 Plus"));
    EXPECT_NEAR(window->frameGeometry().center().x(), main.frameGeometry().center().x(), 2);
    EXPECT_NEAR(window->frameGeometry().center().y(), main.frameGeometry().center().y(), 2);
    ASSERT_NE(window->windowHandle(), nullptr);
    // The main window is the transient parent, which keeps the progress window above it.
    EXPECT_EQ(window->windowHandle()->transientParent(), main.windowHandle());
  }
  // The main window is unregistered before it is destroyed.
  SetMainWindowWidget(nullptr);
}

TEST(UiAppearanceTest, FontsAndFrames) {
  QFont font(QStringLiteral("Some Font"));
  font.setPixelSize(17);
  // None of the Windows user-interface fonts is installed here: false, font unchanged.
  EXPECT_FALSE(SetDefaultUIFont(font, kShiftJisCharset));
  EXPECT_EQ(font.family(), QStringLiteral("Some Font"));
  EXPECT_EQ(font.pixelSize(), 17);
  EXPECT_TRUE(IsFontInstalled(QStringLiteral("dejavu sans"), kAnsiCharset));
  EXPECT_FALSE(IsFontInstalled(QStringLiteral("Tahoma"), kAnsiCharset));
  // The substitution maps the form font to an installed Japanese family.
  EXPECT_TRUE(QFontInfo(DefaultFormFont()).family().startsWith(QStringLiteral("IPA")));

  QImage image(8, 6, QImage::Format_RGB32);
  image.fill(Qt::green);
  {
    QPainter p(&image);
    // The raised frame puts the highlight colour on the top-left, the shadow colour on the bottom
    // and right edges, and fills the inside red.
    DrawRaisedFrame(p, QRect(0, 0, 8, 6), QColor(Qt::red));
  }
  EXPECT_EQ(image.pixel(0, 0), AppearanceColor(2).rgb());  // highlight top-left
  EXPECT_EQ(image.pixel(7, 5), AppearanceColor(4).rgb());  // shadow bottom-right
  EXPECT_EQ(image.pixel(7, 0), AppearanceColor(4).rgb());
  EXPECT_EQ(image.pixel(3, 3), QColor(Qt::red).rgb());
  {
    QPainter p(&image);
    // With no fill colour, the inside keeps the red from before.
    DrawSunkenFrame(p, QRect(0, 0, 8, 6), std::nullopt);
  }
  EXPECT_EQ(image.pixel(0, 0), AppearanceColor(4).rgb());
  EXPECT_EQ(image.pixel(1, 1), AppearanceColor(26).rgb());
  EXPECT_EQ(image.pixel(3, 3), QColor(Qt::red).rgb());

  QPoint p;
  GetCursorPosIn(nullptr, p);
  // With no control, the position is in screen coordinates.
  EXPECT_EQ(p, QCursor::pos());  // screen coordinates without a control
  QWidget top;
  auto* child = new QWidget(&top);
  child->setGeometry(10, 20, 30, 30);
  QCursor::setPos(QPoint(0, 0));
  GetCursorPosIn(child, p);
  // The child's position is the parent's mapping minus the child's offset (10, 20).
  EXPECT_EQ(p, top.mapFromGlobal(QCursor::pos()) - QPoint(10, 20));
  QSize frame(-1, -1);
  EXPECT_TRUE(GetWindowFrameSize(frame, &top));
  EXPECT_GE(frame.width(), 0);
  // Only a top-level window has a frame to measure, so the child gives false.
  EXPECT_FALSE(GetWindowFrameSize(frame, child));
}

// The controls take their colours from the application's palette (a dark one here): the table's
// system colours in window-system order, its copies with other alphas, the base forms' background
// and the tool glyphs' tints follow. Every text of this palette reads on its ground, so each colour
// is taken as it is (AppearancePaletteTest covers palettes whose texts do not read).
TEST(UiAppearanceTest, TheApplicationsPaletteBecomesTheControlsColours) {
  // The palette is saved here and restored at the end, with the colour table and glyphs rebuilt.
  const QPalette before = QApplication::palette();
  QPalette dark = before;
  const struct {
    QPalette::ColorRole role;
    QColor colour;
  } roles[] = {
      {QPalette::Window, QColor(0x35, 0x36, 0x37)},     {QPalette::WindowText, QColor(0xE8, 0xE9, 0xEA)},
      {QPalette::Button, QColor(0x40, 0x41, 0x42)},     {QPalette::ButtonText, QColor(0xF0, 0xF1, 0xF2)},
      {QPalette::Light, QColor(0x60, 0x61, 0x62)},      {QPalette::Midlight, QColor(0x50, 0x51, 0x52)},
      {QPalette::Dark, QColor(0x20, 0x21, 0x22)},       {QPalette::Mid, QColor(0x30, 0x31, 0x32)},
      {QPalette::Shadow, QColor(0x08, 0x09, 0x0A)},     {QPalette::Base, QColor(0x18, 0x19, 0x1A)},
      {QPalette::Text, QColor(0xD0, 0xD1, 0xD2)},       {QPalette::Highlight, QColor(0x2A, 0x6A, 0xB8)},
      {QPalette::HighlightedText, QColor(0xFA, 0xFB, 0xFC)}, {QPalette::ToolTipBase, QColor(0x44, 0x45, 0x46)},
      {QPalette::ToolTipText, QColor(0xCC, 0xCD, 0xCE)}, {QPalette::Link, QColor(0x40, 0x90, 0xF0)},
  };
  for (const auto& r : roles) dark.setColor(r.role, r.colour);
  // The disabled text colour feeds the gray-text entry.
  dark.setColor(QPalette::Disabled, QPalette::Text, QColor(0x70, 0x71, 0x72));
  QApplication::setPalette(dark);
  // The colour table is read again from the palette just set.
  LoadAppearanceFromApplication();
  const struct {
    int32_t entry;
    uint32_t pixel;
  } want[] = {
      {acBtnFace, 0xFF404142u},      {acBtnHighlight, 0xFF606162u}, {ac3DLight, 0xFF505152u},
      {acBtnShadow, 0xFF202122u},    {ac3DDkShadow, 0xFF08090Au},   {acBtnText, 0xFFF0F1F2u},
      {acGrayText, 0xFF707172u},     {acHighlight, 0xFF2A6AB8u},    {acHighlightText, 0xFFFAFBFCu},
      {acWindow, 0xFF18191Au},       {acWindowFrame, 0xFF08090Au},  {acWindowText, 0xFFD0D1D2u},
      {acMenu, 0xFF353637u},         {acMenuText, 0xFFE8E9EAu},     {acInfoBk, 0xFF444546u},
      {acInfoText, 0xFFCCCDCEu},     {acHotLight, 0xFF4090F0u},     {acBtnFaceClear, 0x00404142u},
      {acHighlightHalf, 0x802A6AB8u}, {acGrayTextHalf, 0x80707172u}, {acBtnFaceTwoThirds, 0xAA404142u},
  };
  // Alpha variants keep the RGB bits: clear gets 0x00, half gets 0x80 and two-thirds gets 0xAA.
  for (const auto& w : want) EXPECT_EQ(AppearanceColors[w.entry], w.pixel) << w.entry;
  {
    TBaseForm form;
    // A base form's background is the palette's Button colour.
    EXPECT_EQ(form.palette().color(QPalette::Window), QColor(0x40, 0x41, 0x42));
  }
  // The tool glyphs are tinted anew: paper of the normal state is the window colour.
  const TMemoryGraphic& pencil = GlyphManager().GetGlyph(tgPencil4, gsNone);
  ASSERT_TRUE(pencil.IsValid());
  int32_t paper = 0;
  for (int32_t y = 0; y < pencil.Height(); ++y)
    for (int32_t x = 0; x < pencil.Width(); ++x) paper += (pencil.GetPixel(x, y) & 0xFFFFFF) == 0x18191Au ? 1 : 0;
  EXPECT_GT(paper, 0);
  QApplication::setPalette(before);
  ResetAppearanceManager(ClassicSystemColors());
  // The classic colours and fresh glyphs are restored, so later tests are unaffected by the dark
  // palette.
  ResetGlyphManager();
}

}  // namespace
}  // namespace tf
