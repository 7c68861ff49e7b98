#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointingDevice>
#include <QScreen>
#include <QScrollBar>
#include <QTabletEvent>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "program/AppProfile.h"
#include "app/MainActions.h"
#include "app/MainFormFiles.h"
#include "app/qt/MainMenus.h"
#include "platform/Confirm.h"
#include "platform/FileDialog.h"
#include "platform/ScopeExit.h"
#include "toolwindow/PaletteArrangement.h"
#include "events/EventStream.h"
#include "platform/Clock.h"
#include "docwindow/MainFormCore.h"
#include "app/WinTab32.h"
#include "docwindow/PlaybackControl.h"
#include "docwindow/qt/CursorSlots.h"
#include "docwindow/qt/DrawWindowWidget.h"
#include "app/qt/MRUMenu.h"
#include "app/qt/FormAbout.h"
#include "app/qt/FileCommands.h"
#include "app/qt/MainForm.h"
#include "app/qt/MainStatusBar.h"
#include "docwindow/qt/TextToolWindow.h"
#include "paper/HeadlessWindow.h"
#include "paper/Paper.h"
#include "platform/Debug.h"
#include "platform/Registry.h"
#include "platform/Tablet.h"
#include "platform/qt/AppEventFilter.h"
#include "platform/qt/QtTablet.h"
#include "support/TempFolder.h"
#include "platform/Warning.h"
#include "controls/qt/UiHosts.h"

namespace tf {
namespace {

// A document window as the main window sees it: a widget over a headless document.
class FakeChild final : public QWidget, public MainFormChild {
 public:
  explicit FakeChild(std::string caption) : caption_(std::move(caption)) {
    document_.Paper().NewDocument("p", &document_.Flow(), false, false, 72, 30, 40);
    setWindowTitle(QString::fromStdString(caption_));
    resize(200, 150);
  }
  TPaper* Paper() override { return &document_.Paper(); }
  std::string Caption() const override { return caption_; }
  bool CloseQuery() override {
    ++closeQueries;
    return allowClose;
  }
  void TimerTick() override { ++ticks; }
  void Activated(bool) override {}
  void SelectToolHandler() override {}
  bool StrokeOrPlaybackRunning() const override { return false; }
  bool IsPlaying() const override { return false; }
  void UseStrokeEngine(int32_t engine) override { this->engine = engine; }
  void ZoomAboutCentre(int32_t n, int32_t d) override { zoomed = {n, d}; }
  void ActualSize() override { ++actualSize; }
  void SetViewRotation(float degrees) override { rotation = degrees; }
  bool ScreenToCanvas(int32_t x, int32_t y, TPoint& canvas) override {
    const QPoint local = mapFromGlobal(QPoint(x, y));
    canvas = {local.x() / 2, local.y() / 2};
    return true;
  }
  TDrawWindow* DrawWindow() override { return nullptr; }

  HeadlessDocumentWindow document_;
  std::string caption_;
  bool allowClose = true;
  int closeQueries = 0;
  int ticks = 0;
  int engine = 0;
  int actualSize = 0;
  TZoomRatio zoomed{0, 0};
  float rotation = 1.0f;
};

class MainFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallUiHosts();
    ResetAppProfile();
    store_ = std::make_unique<CRegistry>(folder_.Path());
    AppProfile().SetRegistry(store_.get());
    AppProfile().LoadAll();
    AppProfile().mainWinMax = false;
    sink_ = SetDebugSink([this](std::string_view line) { lines_.emplace_back(line); });
  }
  void TearDown() override {
    form_.reset();
    SetDebugSink(sink_);
    ResetAppProfile();
  }

  // A fresh settings object over a fresh read of the store's file (a restart).
  void Restart() {
    ResetAppProfile();
    store_ = std::make_unique<CRegistry>(folder_.Path());
    store_->Load();
    AppProfile().SetRegistry(store_.get());
    AppProfile().LoadAll();
  }

  TMainForm& Make(SMainFormStart start = {}) {
    form_ = std::make_unique<TMainForm>(std::move(start));
    return *form_;
  }
  FakeChild* AddChild(const std::string& caption) {
    auto* child = new FakeChild(caption);
    QMdiSubWindow* sub = form_->MdiArea()->addSubWindow(child);
    sub->show();
    form_->MdiArea()->setActiveSubWindow(sub);
    return child;
  }
  bool Logged(const std::string& part) const {
    for (const std::string& line : lines_) {
      if (line.find(part) != std::string::npos) return true;
    }
    return false;
  }

  test::ScopedTempFolder folder_{"mainform"};
  std::unique_ptr<CRegistry> store_;
  std::unique_ptr<TMainForm> form_;
  std::vector<std::string> lines_;

 private:
  DebugSink sink_;
};

TEST_F(MainFormTest, CaptionsAndTheStartTextsOfThePanels) {
  TMainForm& form = Make();
  EXPECT_EQ(form.windowTitle(), "Tintaframe 4.5.18 Plus");
  EXPECT_EQ(form.StatusBar()->PanelText(kPanelTablet), "Off");
  EXPECT_EQ(form.StatusBar()->PanelText(kPanelTabletType), "タブレット 1");
  EXPECT_EQ(form.StatusBar()->PanelText(kPanelTabletMode), "OS 座標");
  EXPECT_EQ(AppProfile().appVerID, 20);
  EXPECT_NE(form.Tool(), nullptr);
  EXPECT_EQ(form.Core().strokeEngine, 2);
  form_.reset();

  SMainFormStart render;
  render.renderOrViewerMode = true;
  EXPECT_EQ(Make(render).windowTitle(), "Tintaframe 4.5.18 Plus Render!");
  form_.reset();
  render.viewerMode = true;
  EXPECT_EQ(Make(render).windowTitle(), "Tintaframe 4.5.18 Plus");
}

// Help > about shows the version line of the caption, " Render!" included in render mode.
TEST_F(MainFormTest, AboutBoxVersionLineFollowsTheMode) {
  for (const bool render : {false, true}) {
    SMainFormStart start;
    start.renderOrViewerMode = render;
    TMainForm& form = Make(start);
    QString seen;
    QTimer::singleShot(0, &form, [&seen] {
      auto* about = qobject_cast<TFormAbout*>(QApplication::activeModalWidget());
      if (about == nullptr) return;
      seen = about->LblVersion->text();
      about->done(1);
    });
    form.Menus()->ExecuteAction(kactAboutBox);
    EXPECT_EQ(seen.toStdString(), render ? "Tintaframe 4.5.18 Plus Render!" : "Tintaframe 4.5.18 Plus");
    form_.reset();
  }
}

TEST(MainStatusBarTest, PanelsAndClicksAtBarWidths1000And400) {
  for (int width : {1000, 400}) {
    TMainStatusBar bar;
    bar.resize(width, 22);
    std::vector<int32_t> clicked;
    bar.onPanelClick = [&clicked](int32_t panel, const QRect&) { clicked.push_back(panel); };
    SStatusPanel panels[kStatusPanelCount];
    StatusPanelLayout(width, panels);
    for (int32_t i = 0; i < kStatusPanelCount; ++i) {
      EXPECT_EQ(bar.PanelRect(i).left(), panels[i].left);
      EXPECT_EQ(bar.PanelRect(i).width(), std::max(0, panels[i].width));
    }
    for (int x = 0; x < width; x += 7) {
      clicked.clear();
      QTest::mouseClick(&bar, Qt::LeftButton, {}, QPoint(x, 10));
      const int32_t expected = StatusPanelAt(width, x);
      if (expected < 0) {
        EXPECT_TRUE(clicked.empty()) << width << " " << x;
      } else {
        ASSERT_EQ(clicked.size(), 1u) << width << " " << x;
        EXPECT_EQ(clicked[0], expected) << width << " " << x;
      }
    }
    bar.SetPanelText(kPanelHint, "hint");
    EXPECT_EQ(bar.PanelText(kPanelHint), "hint");
  }
}

TEST_F(MainFormTest, PanelClicksOpenTheirPopupsAboveTheirPanels) {
  TMainForm& form = Make();
  form.show();
  // (The offscreen screen is 800 pixels wide.)
  for (int width : {760, 400}) {
    form.resize(width, 400);
    QApplication::processEvents();
    TMainStatusBar* bar = form.StatusBar();
    ASSERT_EQ(bar->width(), width);
    // Without a document window the document popups stay closed.
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->PanelRect(kPanelZoom).center());
    EXPECT_FALSE(form.PopZoom()->isVisible());
    FakeChild* child = AddChild("a");
    struct Case {
      int32_t panel;
      QMenu* menu;
    };
    for (const Case& c : {Case{kPanelZoom, form.PopZoom()}, Case{kPanelRotation, form.PopRotate()},
                          Case{kPanelInfo, form.PopReso()}, Case{kPanelTabletType, form.PopTabletType()},
                          Case{kPanelTabletMode, form.PopTabletMode()}}) {
      const QRect panel = bar->PanelRect(c.panel);
      // Panels after a hint panel of negative width overlap those before it: the click goes to
      // the panel the position rule finds.
      int x = panel.left();
      while (x <= panel.right() && StatusPanelAt(bar->width(), x) != c.panel) ++x;
      ASSERT_LE(x, panel.right()) << width << " " << c.panel;
      QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(x, panel.center().y()));
      EXPECT_TRUE(c.menu->isVisible()) << width << " " << c.panel;
      const QRect screenPanel(bar->mapToGlobal(panel.topLeft()), panel.size());
      const QRect popup = form.LastPopupRect();
      const QRect screen = QGuiApplication::primaryScreen()->geometry();
      // Centred on the panel's middle unless the screen's edge holds it back; never over the panel.
      EXPECT_FALSE(popup.intersects(screenPanel)) << width << " " << c.panel;
      EXPECT_TRUE(screen.contains(popup)) << width << " " << c.panel;
      const bool atEdge = popup.left() == screen.left() || popup.right() == screen.right();
      EXPECT_TRUE(atEdge || std::abs(popup.center().x() - screenPanel.center().x()) <= 1)
          << width << " " << c.panel;
      c.menu->hide();
    }
    // A right click opens nothing.
    QTest::mouseClick(bar, Qt::RightButton, {}, bar->PanelRect(kPanelZoom).center());
    EXPECT_FALSE(form.PopZoom()->isVisible());
    delete child->parentWidget();
    QApplication::processEvents();
  }
  // At 400 the hint panel has no width and the tablet panels sit further left.
  EXPECT_EQ(form.StatusBar()->PanelRect(kPanelHint).width(), 0);
  EXPECT_EQ(form.StatusBar()->PanelRect(kPanelTabletType).left(), 64 + 64 + 128 - 80 + 32);
}

TEST_F(MainFormTest, PopupChecksAndChoices) {
  TMainForm& form = Make();
  FakeChild* child = AddChild("a");
  child->Paper()->SetZoomRatio(1, 3);
  emit form.PopZoom()->aboutToShow();
  const QList<QAction*> zoom = form.PopZoom()->actions();
  ASSERT_EQ(zoom.size(), 17);
  EXPECT_EQ(zoom[5]->text(), "33.33%");
  for (int i = 0; i < zoom.size(); ++i) EXPECT_EQ(zoom[i]->isChecked(), i == 5) << i;
  zoom[8]->trigger();
  EXPECT_EQ(child->actualSize, 1);
  zoom[7]->trigger();
  EXPECT_EQ(child->zoomed, (TZoomRatio{2, 3}));

  child->Paper()->rotation.degrees = -180.0f;
  emit form.PopRotate()->aboutToShow();
  EXPECT_TRUE(form.PopRotate()->actions()[2]->isChecked());
  form.PopRotate()->actions()[3]->trigger();
  EXPECT_EQ(child->rotation, -270.0f);

  form.PopReso()->actions()[0]->trigger();
  EXPECT_EQ(form.StatusBar()->PanelText(kPanelInfo), "40 × 30 px");
  form.PopReso()->actions()[1]->trigger();
  EXPECT_TRUE(form.StatusBar()->PanelText(kPanelInfo).startsWith("使用メモリ : "));
  emit form.PopReso()->aboutToShow();
  EXPECT_TRUE(form.PopReso()->actions()[1]->isChecked());

  // Without an open tablet context the tablet menus are disabled.
  emit form.PopTabletType()->aboutToShow();
  EXPECT_FALSE(form.PopTabletType()->actions()[0]->isEnabled());
  EXPECT_TRUE(form.PopTabletType()->actions()[0]->isChecked());
  form.PopTabletMode()->actions()[1]->trigger();
  EXPECT_TRUE(AppProfile().DrawToolMode);
  EXPECT_EQ(form.StatusBar()->PanelText(kPanelTabletMode), "タブレット座標");
}

TEST_F(MainFormTest, ANestedModalDialogGetsCancelAtOnce) {
  TMainForm& form = Make();
  QDialog outer(&form);
  int32_t inner = -1;
  QTimer::singleShot(0, &outer, [&] {
    QDialog second(&form);
    inner = form.RunModalDialog(&second);
    outer.done(1);
  });
  EXPECT_EQ(form.RunModalDialog(&outer), 1);
  EXPECT_EQ(inner, 2);
  EXPECT_FALSE(form.Core().gate.ModalRunning());
  // And again afterwards.
  QDialog again(&form);
  QTimer::singleShot(0, &again, [&] { again.done(0); });
  EXPECT_EQ(form.RunModalDialog(&again), 0);
}

class FakeTextWindow final : public TextToolWindow {
 public:
  FakeTextWindow() { edit.resize(200, 40); }
  QWidget* Widget() override { return &edit; }
  void BeginSemiModal() override { log += "B"; }
  void EndSemiModal() override { log += "E"; }
  void CanvasPoint(int32_t x, int32_t y) override { points.push_back({x, y}); }
  bool AltKey(QKeyEvent*) override {
    ++altKeys;
    return true;
  }
  bool IsEditing() const override { return editing; }
  int32_t ModalResult() const override { return result; }
  void SetModalResult(int32_t r) override { result = r; }

  QLineEdit edit;
  std::string log;
  std::vector<TPoint> points;
  int altKeys = 0;
  bool editing = false;
  int32_t result = 0;
};

TEST_F(MainFormTest, TheTextWindowRunsSemiModally) {
  TMainForm& form = Make();
  form.show();
  FakeChild* child = AddChild("doc");
  QApplication::processEvents();
  FakeTextWindow text;
  int32_t modalDuring = -1;
  QTimer::singleShot(0, &form, [&] {
    // A click on the canvas becomes a canvas point, not a click.
    QTest::mouseClick(child, Qt::LeftButton, {}, QPoint(20, 30));
    // Alt keys go to the text window.
    QKeyEvent alt(QEvent::KeyPress, Qt::Key_B, Qt::AltModifier);
    QCoreApplication::sendEvent(&text.edit, &alt);
    QDialog dialog(&form);
    modalDuring = form.RunModalDialog(&dialog);
    text.SetModalResult(1);
  });
  EXPECT_EQ(form.RunTextToolWindow(text), 1);
  EXPECT_EQ(text.log, "BE");
  ASSERT_EQ(text.points.size(), 1u);
  EXPECT_EQ(text.points[0], (TPoint{10, 15}));
  EXPECT_EQ(text.altKeys, 1);
  EXPECT_EQ(modalDuring, 2);
  EXPECT_FALSE(text.edit.isVisible());
  EXPECT_FALSE(form.Core().gate.SemiModalRunning());

  // Closing the text window cancels; so does the application's quitting.
  QTimer::singleShot(0, &form, [&] { text.edit.close(); });
  EXPECT_EQ(form.RunTextToolWindow(text), 2);
  QTimer::singleShot(0, &form, [&] { QCoreApplication::postEvent(qApp, new QEvent(QEvent::Quit)); });
  EXPECT_EQ(form.RunTextToolWindow(text), 2);
}

TEST_F(MainFormTest, PlacementComesBackAfterARestartWithoutDrift) {
  AppProfile().mainWinX = 120;
  AppProfile().mainWinY = 80;
  AppProfile().mainWinW = 700;
  AppProfile().mainWinH = 500;
  QRect first;
  for (int start = 0; start < 3; ++start) {
    TMainForm& form = Make();
    form.show();
    QApplication::processEvents();
    QTest::qWait(0);
    ASSERT_TRUE(AppProfile().SaveAll());
    const QRect frame(AppProfile().mainWinX, AppProfile().mainWinY, AppProfile().mainWinW, AppProfile().mainWinH);
    if (start == 0) first = frame;
    EXPECT_EQ(frame, first) << start;
    EXPECT_EQ(frame.size(), QSize(700, 500));
    form_.reset();
    Restart();
  }
  EXPECT_EQ(AppProfile().mainWinW, 700);
  // Each value is applied where it is not negative, the others on their own: (0, 0) is a place
  // like any other.
  for (const QPoint saved : {QPoint(0, 0), QPoint(-1, 90), QPoint(70, -1), QPoint(0, 60)}) {
    AppProfile().mainWinX = saved.x();
    AppProfile().mainWinY = saved.y();
    TMainForm& form = Make();
    form.show();
    QApplication::processEvents();
    QTest::qWait(0);
    if (saved.x() >= 0) {
      EXPECT_EQ(form.frameGeometry().x(), saved.x()) << saved.x() << "," << saved.y();
    }
    if (saved.y() >= 0) {
      EXPECT_EQ(form.frameGeometry().y(), saved.y()) << saved.x() << "," << saved.y();
    }
    EXPECT_EQ(form.frameGeometry().size(), QSize(700, 500));
    form_.reset();
  }
  // Maximised is kept as a flag.
  AppProfile().mainWinMax = true;
  TMainForm& form = Make();
  form.show();
  QApplication::processEvents();
  EXPECT_TRUE(form.isMaximized());
}

// The first start (nothing saved; the default asks for a maximised window): a normal window that
// fills the work area's height beside the palettes' default places, covering none of them; Window >
// reset palette positions brings it back there from wherever it went, maximised or not.
TEST_F(MainFormTest, FirstStartFillsTheWorkAreaBesideThePalettes) {
  AppProfile().mainWinMax = true;  // the settings' default
  ASSERT_LT(AppProfile().mainWinW, 0);
  ASSERT_LT(AppProfile().mainWinX, 0);
  TMainForm& form = Make();
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  const QRect area = form.screen()->availableGeometry();
  const TRect m =
      ArrangePalettes({area.left(), area.top(), area.right() + 1, area.bottom() + 1}, SPaletteSizes{}).mainWindow;
  const QRect expected(m.left, m.top, m.right - m.left, m.bottom - m.top);
  EXPECT_TRUE(QTest::qWaitFor([&] { return form.frameGeometry() == expected; }))
      << form.frameGeometry().x() << "," << form.frameGeometry().y() << " " << form.frameGeometry().width() << "x"
      << form.frameGeometry().height();
  EXPECT_FALSE(form.isMaximized());
  EXPECT_EQ(form.frameGeometry().height(), area.height());
  // Moved, shrunk and maximised, then reset.
  form.move(area.left() + 30, area.top() + 40);
  form.resize(300, 200);
  form.showMaximized();
  QApplication::processEvents();
  form.ArrangeWithPalettes();
  EXPECT_TRUE(QTest::qWaitFor([&] { return form.frameGeometry() == expected; }));
  EXPECT_FALSE(form.isMaximized());
  // Saved maximised, the window still knows where it stood: the next start is no first start.
  form.showMaximized();
  QApplication::processEvents();
  AppProfile().storeMainWindowState(AppProfile());
  if (form.isMaximized()) {
    EXPECT_GE(AppProfile().mainWinW, 0);
  }
}

TEST_F(MainFormTest, ARefusingCloseQueryStopsTheClose) {
  TMainForm& form = Make();
  form.show();
  FakeChild* first = AddChild("first");
  FakeChild* second = AddChild("second");
  first->allowClose = false;
  EXPECT_FALSE(form.close());
  EXPECT_TRUE(form.isVisible());
  EXPECT_EQ(first->closeQueries, 1);
  EXPECT_EQ(second->closeQueries, 0);
  EXPECT_TRUE(first->isVisible());
  first->allowClose = true;
  second->allowClose = false;
  EXPECT_FALSE(form.close());
  EXPECT_EQ(first->closeQueries, 2);
  EXPECT_EQ(second->closeQueries, 1);
  EXPECT_TRUE(second->isVisible());
  second->allowClose = true;
  EXPECT_TRUE(form.close());
  EXPECT_EQ(second->closeQueries, 2);
}

// A tool window that keeps the program open (modified presets the user wants to keep).
class RefusingToolWindow final : public InterimToolWindow {
 public:
  using InterimToolWindow::InterimToolWindow;
  bool QueryClose() override {
    ++asked;
    return !refuse;
  }
  bool refuse = true;
  int asked = 0;
};

TEST_F(MainFormTest, TheToolWindowIsAskedAfterTheDocumentWindows) {
  RefusingToolWindow* tool = nullptr;
  SetToolWindowFactory([&tool](ToolWindowOwner& owner) {
    auto window = std::make_unique<RefusingToolWindow>(owner);
    tool = window.get();
    return std::unique_ptr<ToolWindow>(std::move(window));
  });
  TMainForm& form = Make();
  SetToolWindowFactory(nullptr);
  ASSERT_EQ(form.Tool(), tool);
  form.show();
  FakeChild* child = AddChild("doc");
  child->allowClose = false;
  EXPECT_FALSE(form.close());
  EXPECT_EQ(tool->asked, 0);
  child->allowClose = true;
  EXPECT_FALSE(form.close());
  EXPECT_EQ(tool->asked, 1);
  EXPECT_TRUE(form.isVisible());
  tool->refuse = false;
  EXPECT_TRUE(form.close());
  // Render and viewer modes close without asking anybody.
  form_.reset();
  SMainFormStart render;
  render.renderOrViewerMode = true;
  TMainForm& unattended = Make(render);
  unattended.show();
  FakeChild* modified = AddChild("modified");
  modified->allowClose = false;
  EXPECT_TRUE(unattended.close());
  EXPECT_EQ(modified->closeQueries, 0);
}

// The tool window is bound by more roads than a window's activation (the file commands bind a
// document they open or make, the tablet panel the active one). A window closed while another
// road had bound the tool window to it left the tool window pointing at it, and the next tool
// change drew the cursor into the freed window; a window closed in the background unbound the
// window another road had bound. The tool window follows what it is bound to, whichever road.
TEST_F(MainFormTest, RegressionTheToolWindowIsNeverLeftBoundToAClosedDocumentWindow) {
  TMainForm& form = Make();
  form.show();
  ToolWindow* tool = form.Tool();
  ASSERT_NE(tool, nullptr);
  ASSERT_TRUE(form.NewDocumentWindow(40, 30, "a", false, 0, 72));
  DrawWindowWidget* a = form.ActiveDrawWindow();
  ASSERT_TRUE(form.NewDocumentWindow(40, 30, "b", false, 0, 72));
  DrawWindowWidget* b = form.ActiveDrawWindow();
  ASSERT_NE(a, b);
  ASSERT_EQ(tool->BoundDrawWindow(), static_cast<MainFormChild*>(&b->Core()));
  // The file road binds a; b, closed in the background, leaves it bound.
  form.Files().BindToolWindow(&a->Core());
  delete b;
  EXPECT_EQ(tool->BoundDrawWindow(), static_cast<MainFormChild*>(&a->Core()));
  // A third window, bound by its activation, then a by the file road again; a closed unbinds it.
  ASSERT_TRUE(form.NewDocumentWindow(40, 30, "c", false, 0, 72));
  DrawWindowWidget* c = form.ActiveDrawWindow();
  ASSERT_EQ(tool->BoundDrawWindow(), static_cast<MainFormChild*>(&c->Core()));
  form.Files().BindToolWindow(&a->Core());
  delete a;
  EXPECT_EQ(tool->BoundDrawWindow(), nullptr);
  // The next tool change draws no cursor anywhere (it drew one into the closed window).
  for (const int32_t mode : {1, 2, 0}) tool->SetToolMode(mode, true);
  QApplication::processEvents();
}

TEST_F(MainFormTest, DelayedStartupRunsOnceWithoutAnActivation) {
  SMainFormStart start;
  start.arguments = {"-render", "/tmp/one.tfi", "", "/tmp/two.tfi"};
  RecordingWarningHost warnings;
  WarningHost* before = SetWarningHost(&warnings);
  TMainForm& form = Make(start);
  EXPECT_FALSE(form.DelayedStartupDone());
  form.show();
  QTest::qWait(0);
  QApplication::processEvents();
  EXPECT_TRUE(form.DelayedStartupDone());
  // Both files are handed to opening (they do not exist: each is said so), the switch is not.
  EXPECT_EQ(warnings.Texts(), (std::vector<std::string>{"ファイルが見つかりません！\r    path = /tmp/one.tfi",
                                                        "ファイルが見つかりません！\r    path = /tmp/two.tfi"}));
  warnings.Clear();
  emit qApp->applicationStateChanged(Qt::ApplicationActive);
  EXPECT_TRUE(warnings.Texts().empty());
  SetWarningHost(before);
}

// What the opens of the command line's files saw of the main window as each began.
class CommandLineOpensTest : public MainFormTest {
 protected:
  struct Seen {
    std::string file;  // the file's name
    bool exposed = false;
    int paints = 0;  // paint events of the main window and its parts before it
    bool busy = false;
  };

  // Counts the paints of the watched window and everything in it.
  class PaintCounter final : public QObject {
   public:
    QWidget* window = nullptr;
    int count = 0;

   protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
      auto* widget = qobject_cast<QWidget*>(watched);
      if (event->type() == QEvent::Paint && widget != nullptr && window != nullptr && widget->window() == window)
        ++count;
      return false;
    }
  };

  // A missing file's open says so first of all; the text is where the open began.
  class LookingWarnings final : public WarningHost {
   public:
    explicit LookingWarnings(CommandLineOpensTest& test) : test_(test) {}
    void ShowWarning(std::string_view text) override {
      texts.emplace_back(text);
      test_.Look(std::string(text.substr(text.rfind('/') + 1)));
    }
    std::vector<std::string> texts;

   private:
    CommandLineOpensTest& test_;
  };

  void SetUp() override {
    MainFormTest::SetUp();
    for (const char* name : {"first.png", "second.png"}) {
      QImage picture(40, 30, QImage::Format_ARGB32);
      picture.fill(Qt::red);
      ASSERT_TRUE(picture.save(QString::fromStdString(File(name)), "PNG"));
    }
    qApp->installEventFilter(&paints_);
    warningsBefore_ = SetWarningHost(&warnings_);
  }
  void TearDown() override {
    made_.reset();
    qApp->removeEventFilter(&paints_);
    SetWarningHost(warningsBefore_);
    MainFormTest::TearDown();
  }

  std::string File(const char* name) const { return folder_.Path() + "/" + name; }

  // The main window the program's start makes for these arguments, not yet shown; each picture
  // read for a document is looked at.
  TMainForm& MakeAsTheStartDoes(std::vector<std::string> arguments) {
    RegisterMainForm();
    const MainWindowFactory factory = SetMainWindowFactory({});
    made_ = factory(ProgramStart{std::move(arguments), folder_.Path() + "/", "tintaframe4"});
    auto* form = dynamic_cast<TMainForm*>(made_.get());
    paints_.window = form;
    SDocumentCommandHooks hooks = DocumentCommandHooks();
    auto take = hooks.newFromReadPicture;
    hooks.newFromReadPicture = [this, take](TDrawWindow& window, TMTC& picture, const std::string& name,
                                            int32_t resolution) {
      Look(std::filesystem::path(name).filename().string());
      return take(window, picture, name, resolution);
    };
    SetDocumentCommandHooks(std::move(hooks));
    return *form;
  }

  void Look(const std::string& file) {
    QWindow* handle = paints_.window != nullptr ? paints_.window->windowHandle() : nullptr;
    const QCursor* cursor = QApplication::overrideCursor();
    seen_.push_back({file, handle != nullptr && handle->isExposed(), paints_.count,
                     cursor != nullptr && cursor->shape() == Qt::WaitCursor});
  }
  std::vector<std::string> FilesSeen() const {
    std::vector<std::string> files;
    for (const Seen& seen : seen_) files.push_back(seen.file);
    return files;
  }

  PaintCounter paints_;
  LookingWarnings warnings_{*this};
  WarningHost* warningsBefore_ = nullptr;
  std::unique_ptr<ProgramMainWindow> made_;
  std::vector<Seen> seen_;
};

TEST_F(CommandLineOpensTest, RegressionTheFilesOpenOnlyOnceTheWindowIsPainted) {
  TMainForm& form = MakeAsTheStartDoes({File("missing.png"), "", File("first.png"), File("second.png")});
  // The main block's show; the start-up runs from the event loop.
  form.show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return seen_.size() == 3; }));
  EXPECT_EQ(FilesSeen(), (std::vector<std::string>{"missing.png", "first.png", "second.png"}));
  // The first open began with the window on the screen, painted.
  EXPECT_TRUE(seen_[0].exposed);
  EXPECT_GT(seen_[0].paints, 0);
  // The pictures were read under the busy cursor, as from the menu; it is gone afterwards.
  EXPECT_TRUE(seen_[1].busy);
  EXPECT_TRUE(seen_[2].busy);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(warnings_.texts.size(), 1u);
  EXPECT_EQ(form.DrawWindows().size(), 2u);
}

TEST_F(CommandLineOpensTest, ALaterStartsFileWaitingBesideThemOpensAfterThem) {
  TMainForm& form = MakeAsTheStartDoes({File("first.png")});
  form.show();
  ASSERT_NE(form.windowHandle(), nullptr);
  ASSERT_FALSE(form.windowHandle()->isExposed());
  // Activated before the window system exposed it: the start-up runs, the file waits.
  QEvent activate(QEvent::WindowActivate);
  QApplication::sendEvent(&form, &activate);
  EXPECT_TRUE(form.DelayedStartupDone());
  EXPECT_TRUE(seen_.empty());
  // A later start hands a file over now: the command line's goes first.
  form.OpenFile(File("second.png"));
  EXPECT_EQ(FilesSeen(), (std::vector<std::string>{"first.png", "second.png"}));
  QApplication::processEvents();
  EXPECT_EQ(seen_.size(), 2u);
}

TEST_F(MainFormTest, DeactivationForgetsTheKeysHeldDown) {
  TMainForm& form = Make();
  form.show();
  QApplication::processEvents();
  ASSERT_NE(form.windowHandle(), nullptr);
  QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier);
  QCoreApplication::sendEvent(form.windowHandle(), &space);
  EXPECT_TRUE(AppEventFilter::Instance().IsQtKeyDown(Qt::Key_Space));
  emit qApp->applicationStateChanged(Qt::ApplicationInactive);
  EXPECT_FALSE(AppEventFilter::Instance().IsQtKeyDown(Qt::Key_Space));
}

TEST_F(MainFormTest, TheWindowListFocusesTheWindowOfTheItemsPosition) {
  TMainForm& form = Make();
  form.show();
  FakeChild* upper = AddChild("Picture");
  FakeChild* lower = AddChild("picture");
  form.MdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(lower->parentWidget()));
  form.RebuildWindowList();
  const std::vector<QAction*>& items = form.WindowMRUMenu()->ItemActions();
  ASSERT_EQ(items.size(), 2u);
  EXPECT_FALSE(items[0]->isChecked());
  EXPECT_TRUE(items[1]->isChecked());
  items[0]->trigger();
  EXPECT_EQ(form.ActiveSubWindow()->widget(), upper);
  items[1]->trigger();
  EXPECT_EQ(form.ActiveSubWindow()->widget(), lower);
}

TEST_F(MainFormTest, RecentFilesShowInTheFileMenuAndAreSavedWithTheSettings) {
  TMainForm& form = Make();
  QMenu* file = form.FileMenu();
  // An empty list shows no submenu.
  for (QAction* a : file->actions()) EXPECT_EQ(a->menu(), nullptr);
  form.FileMRUList().AddItem(0, "/tmp/a.tfi");
  form.FileMRUList().AddItem(0, "/tmp/b.tfi");
  QMenu* submenu = nullptr;
  for (QAction* a : file->actions()) {
    if (a->menu() != nullptr) submenu = a->menu();
  }
  ASSERT_NE(submenu, nullptr);
  EXPECT_EQ(submenu->title(), "最近使用したファイルを開く(&R)");
  ASSERT_EQ(submenu->actions().size(), 2);
  EXPECT_EQ(submenu->actions()[0]->text(), "&1 /tmp/b.tfi");
  RecordingWarningHost warnings;
  WarningHost* before = SetWarningHost(&warnings);
  // A file that does not open leaves the list and the menu.
  submenu->actions()[1]->trigger();
  SetWarningHost(before);
  EXPECT_EQ(warnings.Texts(), std::vector<std::string>{"ファイルが見つかりません！\r    path = /tmp/a.tfi"});
  EXPECT_EQ(form.FileMRUList().Entries(), std::vector<std::string>{"/tmp/b.tfi"});
  submenu = nullptr;  // the menu was built again
  for (QAction* a : file->actions()) {
    if (a->menu() != nullptr) submenu = a->menu();
  }
  ASSERT_NE(submenu, nullptr);
  ASSERT_EQ(submenu->actions().size(), 1);
  EXPECT_EQ(submenu->actions()[0]->text(), "&1 /tmp/b.tfi");
  form.FileMRUList().AppendItem("/tmp/a.tfi");
  ASSERT_TRUE(AppProfile().SaveAll());
  form_.reset();
  CRegistry fresh(folder_.Path());
  ASSERT_TRUE(fresh.Load());
  std::string value;
  EXPECT_TRUE(fresh.ReadString("Software\\Quillmarsh\\Tintaframe4 Plus\\fileMRU", "path0", value));
  EXPECT_EQ(value, "/tmp/b.tfi");
  // The next start shows them again.
  Restart();
  TMainForm& again = Make();
  EXPECT_EQ(again.FileMRUList().Entries(), (std::vector<std::string>{"/tmp/b.tfi", "/tmp/a.tfi"}));
}

TEST_F(MainFormTest, TheTimerTicksEveryDocumentWindow) {
  TMainForm& form = Make();
  FakeChild* a = AddChild("a");
  FakeChild* b = AddChild("b");
  form.Timer1Timer();
  EXPECT_EQ(a->ticks, 1);
  EXPECT_EQ(b->ticks, 1);
  EXPECT_EQ(form.Timer1()->interval(), 50);
  form.ToggleStrokeEngine();
  EXPECT_EQ(b->engine, 1);
}

TEST_F(MainFormTest, ToolCursorsFillSlots5To37) {
  LoadToolCursors();
  EXPECT_EQ(ToolCursor(4).shape(), Qt::ArrowCursor);
  EXPECT_EQ(ToolCursor(38).shape(), Qt::ArrowCursor);
  for (int32_t slot = kCursorSlotFirst; slot <= kCursorSlotLast; ++slot) {
    const QCursor cursor = ToolCursor(slot);
    EXPECT_EQ(cursor.shape(), Qt::BitmapCursor) << slot;
    EXPECT_EQ(cursor.pixmap().size(), QSize(32, 32));
    const SCursorArt& art = kCursorArt[slot - kCursorSlotFirst];
    EXPECT_EQ(cursor.hotSpot(), QPoint(art.hotX, art.hotY)) << art.name;
  }
  EXPECT_STREQ(kCursorArt[0].name, "CR_SELECT");
  EXPECT_STREQ(kCursorArt[kCursorSlotCount - 1].name, "CR_DETAILAND");
}

// ---- the Qt tablet driver ----

class QtTabletTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallUiHosts();
    driver_ = std::make_unique<QtTabletDriver>([this] { return stylus_; });
    before_ = SetTabletDriver(driver_.get());
  }
  void TearDown() override {
    SetTabletDriver(before_);
    driver_.reset();
  }
  bool stylus_ = true;
  std::unique_ptr<QtTabletDriver> driver_;
  TabletDriver* before_ = nullptr;
};

TEST_F(QtTabletTest, TabletEventsBecomePacketsOfTheOpenContext) {
  stylus_ = false;
  TWinTab32 tablet(true, 1);
  EXPECT_FALSE(tablet.Open(1, nullptr));
  stylus_ = true;
  std::vector<STabletMessage> messages;
  ASSERT_TRUE(tablet.Open(1, [&](const STabletMessage& m) { messages.push_back(m); }));
  EXPECT_EQ(tablet.pressureMaximum, 65535);

  QWidget target;
  target.resize(100, 100);
  target.show();
  QApplication::processEvents();
  QPointingDevice pen("pen", 1001, QInputDevice::DeviceType::Stylus, QPointingDevice::PointerType::Pen,
                      QInputDevice::Capability::Position | QInputDevice::Capability::Pressure, 1, 3);
  QPointingDevice eraser("eraser", 1002, QInputDevice::DeviceType::Stylus, QPointingDevice::PointerType::Eraser,
                         QInputDevice::Capability::Position | QInputDevice::Capability::Pressure, 1, 3);
  const QPointF global(10.5, 20.25);
  QTabletEvent press(QEvent::TabletPress, &pen, QPointF(1, 1), global, 0.5, 0.0f, 0.0f, 0.0f, 0.0, 0.0f, {},
                     Qt::LeftButton, Qt::LeftButton);
  QCoreApplication::sendEvent(target.windowHandle(), &press);
  // Left unaccepted: Qt makes the mouse events from it.
  EXPECT_FALSE(press.isAccepted());
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].message, kTabletProximityMessage);
  EXPECT_EQ(messages[1].message, kTabletPacketMessage);
  STabletDecoded decoded;
  ASSERT_TRUE(tablet.Decode(messages[0], decoded));
  EXPECT_TRUE(tablet.inRange);
  ASSERT_TRUE(tablet.Decode(messages[1], decoded));
  ASSERT_TRUE(decoded.packet);
  EXPECT_FLOAT_EQ(tablet.screenX, 10.5f);
  EXPECT_FLOAT_EQ(tablet.screenY, 20.25f);
  EXPECT_EQ(tablet.pressure, 32768);
  EXPECT_EQ(tablet.altitude, 900);
  EXPECT_EQ(tablet.buttons, 1u);

  QTabletEvent rub(QEvent::TabletMove, &eraser, QPointF(1, 1), QPointF(3, 4), 1.0, 30.0f, 0.0f, 0.0f, 45.0, 0.0f,
                   {}, Qt::NoButton, Qt::LeftButton);
  QCoreApplication::sendEvent(target.windowHandle(), &rub);
  ASSERT_TRUE(tablet.Decode(messages.back(), decoded));
  EXPECT_EQ(tablet.pressure, 65535);
  EXPECT_EQ(tablet.altitude, -600);  // tilted 30 degrees, eraser end
  EXPECT_EQ(tablet.twist, 450);
  EXPECT_LT(tablet.AltitudeFraction(), 0.0f);

  // X11 sends no proximity events: a mouse event of the mouse ends the range.
  QMouseEvent mouse(QEvent::MouseMove, QPointF(5, 5), QPointF(5, 5), Qt::NoButton, Qt::NoButton, {},
                    QPointingDevice::primaryPointingDevice());
  QCoreApplication::sendEvent(target.windowHandle(), &mouse);
  ASSERT_TRUE(tablet.Decode(messages.back(), decoded));
  EXPECT_FALSE(tablet.inRange);

  // The queue keeps a bounded number of packets.
  for (size_t i = 0; i < QtTabletDriver::kQueueLimit + 10; ++i) driver_->TakeTabletEvent(press);
  EXPECT_EQ(driver_->QueuedPackets(), QtTabletDriver::kQueueLimit);
  tablet.Close();
  EXPECT_EQ(driver_->QueuedPackets(), 0u);
}

}  // namespace
}  // namespace tf

namespace tf {
namespace {

// A recording opened by the main window plays in a new document window under the 50 ms timer and
// the idle timer, and its end shows the report (closed here as soon as it opens).
TEST_F(MainFormTest, ARecordingPlaysUnderTheTimersToItsReport) {
  TMainForm& form = Make();
  form.show();
  // The idle timer's ticks are counted as they come: a short recording may start and stop it
  // between two looks at it.
  ASSERT_NE(form.IdleTimer(), nullptr);
  int32_t idleTicks = 0;
  QObject counting;
  QObject::connect(form.IdleTimer(), &QTimer::timeout, &counting, [&idleTicks] { ++idleTicks; });
  form.OpenFile(folder_.CopyOfFixture("player_painting.te4"));
  DrawWindowWidget* window = form.ActiveDrawWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->Core().IsEventPlayback());
  bool reportShown = false;
  QTimer closer;
  closer.setInterval(5);
  QObject::connect(&closer, &QTimer::timeout, [&] {
    if (QWidget* modal = QApplication::activeModalWidget()) {
      reportShown = true;
      if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->done(0);
    }
  });
  closer.start();
  // The bounds only keep a broken build from hanging: each wait ends at its state.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !window->Core().IsPlaying(); }, 120000));
  EXPECT_TRUE(QTest::qWaitFor([&] { return reportShown; }, 60000));
  EXPECT_GT(idleTicks, 0);
  ASSERT_NE(window->Core().Playback(), nullptr);
  EXPECT_EQ(window->Core().Playback()->LastReport().state, kReportFinished);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !form.IdleTimer()->isActive(); }, 60000));
  // The window shows the played picture: its canvas's middle is the display buffer's.
  window->RefreshBackBuffer();
  const TPaper& paper = window->Core().Document();
  const TPoint middle = window->Core().CanvasToClient(TPoint{paper.canvasWidth / 2, paper.canvasHeight / 2});
  const QRgb shown = window->BackBuffer().pixel(middle.x, middle.y);
  EXPECT_EQ(shown & 0xFFFFFFu, paper.DisplayBuffer().GetPixel(paper.canvasWidth / 2, paper.canvasHeight / 2) & 0xFFFFFFu)
      << "canvas middle at " << middle.x << "," << middle.y;
}

// With a wait between steps the idle timer sleeps until the next step is due instead of ticking
// through the wait (which would burn the processor).
TEST_F(MainFormTest, APlaybackWaitSleepsOnTheIdleTimer) {
  AppProfile().eventWait = 1000;
  TMainForm& form = Make();
  form.show();
  form.OpenFile(std::string(TF_TEST_DATA_DIR) + "/player_painting.te4");
  DrawWindowWidget* window = form.ActiveDrawWindow();
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(window->Core().IsPlaying());
  QTimer* idle = form.IdleTimer();
  ASSERT_NE(idle, nullptr);
  // Wait for the idle timer to run with the wait (a tick sets it after the first step); the
  // bounds here only keep a broken build from hanging.
  EXPECT_TRUE(QTest::qWaitFor([&] { return idle->isActive() && idle->interval() > 0; }, 60000));
  EXPECT_TRUE(idle->isActive());
  EXPECT_GT(idle->interval(), 0);
  EXPECT_LE(idle->interval(), 1000);
  EXPECT_TRUE(window->Core().IsPlaying());
  // Paused: the idle timer only looks now and then.
  window->Core().SetPlaybackPause(true);
  EXPECT_TRUE(QTest::qWaitFor([&] { return idle->interval() == static_cast<int>(kPausedPollMilliseconds); }, 60000));
  EXPECT_EQ(idle->interval(), static_cast<int>(kPausedPollMilliseconds));
}

// A tool window that takes every key and counts the progress reports it is given.
class KeyTakingToolWindow final : public InterimToolWindow {
 public:
  using InterimToolWindow::InterimToolWindow;
  bool HandleToolKey(int32_t key, int32_t) override {
    keys.push_back(key);
    return true;
  }
  void SetPlaybackProgress(int32_t done, int32_t, uint32_t) override { progress.push_back(done); }
  std::vector<int32_t> keys;
  std::vector<int32_t> progress;
};

// Makes the main form (make) with a KeyTakingToolWindow as its tool window, and gives that window.
template <class MakeForm>
KeyTakingToolWindow* WithKeyTakingTool(MakeForm make) {
  KeyTakingToolWindow* tool = nullptr;
  SetToolWindowFactory([&tool](ToolWindowOwner& owner) {
    auto window = std::make_unique<KeyTakingToolWindow>(owner);
    tool = window.get();
    return std::unique_ptr<ToolWindow>(std::move(window));
  });
  make();
  SetToolWindowFactory(nullptr);
  return tool;
}

// Keys reach the pre-filter at the window before any widget: typed into an edit they stay there,
// elsewhere the tool window takes them and they go no further.
TEST_F(MainFormTest, AKeyTypedIntoAnEditStaysThereAndOthersGoToTheToolWindow) {
  TMainForm* made = nullptr;
  KeyTakingToolWindow* tool = WithKeyTakingTool([&] { made = &Make(); });
  TMainForm& form = *made;
  ASSERT_NE(tool, nullptr);
  form.show();
  auto* edit = new QLineEdit(&form);
  edit->move(10, 40);
  edit->show();
  form.activateWindow();
  edit->setFocus();
  QApplication::processEvents();
  ASSERT_EQ(QApplication::focusWidget(), edit);
  QTest::keyClick(form.windowHandle(), Qt::Key_A);
  QTest::keyClick(form.windowHandle(), Qt::Key_B);
  QApplication::processEvents();
  EXPECT_EQ(edit->text(), "ab");
  EXPECT_TRUE(tool->keys.empty());
  // Held down (auto-repeat) the key is the tool window's.
  QKeyEvent repeat(QEvent::KeyPress, Qt::Key_C, Qt::NoModifier, "c", true);
  QApplication::sendEvent(form.windowHandle(), &repeat);
  EXPECT_EQ(tool->keys, std::vector<int32_t>{0x43});
  EXPECT_EQ(edit->text(), "ab");
  delete edit;
  form.setFocus();
  QApplication::processEvents();
  QTest::keyClick(form.windowHandle(), Qt::Key_D);
  EXPECT_EQ(tool->keys.back(), 0x44);
}

// Under a window manager a click into a filter dialog right after the pointer entered it left the
// application with no active window and no focused widget for a moment; keys typed then were
// taken for the main window's, so Tab hid the palettes and a digit set the fill opacity. A key
// belongs to the window it was delivered to: the dialog's is for none of the main window's
// handlers, while one delivered to the main window still is, whatever the application knows.
TEST_F(MainFormTest, KeysOfAModalDialogNeverReachTheToolWindow) {
  TMainForm* made = nullptr;
  KeyTakingToolWindow* tool = WithKeyTakingTool([&] { made = &Make(); });
  TMainForm& form = *made;
  ASSERT_NE(tool, nullptr);
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  QDialog dialog(&form);
  dialog.setModal(true);
  dialog.resize(200, 100);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  for (const bool knowsTheDialog : {true, false}) {
    SCOPED_TRACE(knowsTheDialog);
    if (knowsTheDialog) {
      dialog.activateWindow();
      QApplication::processEvents();
    } else {
      QApplication::setActiveWindow(nullptr);
      ASSERT_EQ(QApplication::activeWindow(), nullptr);
      ASSERT_EQ(QApplication::focusWidget(), nullptr);
    }
    QTest::keyClick(dialog.windowHandle(), Qt::Key_Tab);
    QTest::keyClick(dialog.windowHandle(), Qt::Key_5);
    EXPECT_TRUE(tool->keys.empty());
  }
  dialog.hide();
  QApplication::setActiveWindow(nullptr);
  QTest::keyClick(form.windowHandle(), Qt::Key_5);
  EXPECT_EQ(tool->keys, std::vector<int32_t>{0x35});
}

// A tick with a menu open still plays, but the progress waits for the menu to close.
TEST_F(MainFormTest, ATickWithAPopupOpenPlaysButReportsNoProgress) {
  TMainForm* made = nullptr;
  KeyTakingToolWindow* tool = WithKeyTakingTool([&] { made = &Make(); });
  TMainForm& form = *made;
  form.show();
  form.OpenFile(folder_.CopyOfFixture("player_painting.te4"));
  DrawWindowWidget* window = form.ActiveDrawWindow();
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(window->Core().IsPlaying());
  // The ticks are this test's own: the timers stay still.
  form.Timer1()->stop();
  QTimer::singleShot(0, &form, [&form] { form.SetIdlePlayback(false); });
  form.PopZoom()->popup(form.mapToGlobal(QPoint(20, 20)));
  QApplication::processEvents();
  form.SetIdlePlayback(false);
  ASSERT_NE(QApplication::activePopupWidget(), nullptr);
  ASSERT_TRUE(window->Core().IsPlaying());
  const int32_t before = window->Core().Document().EventMngr()->playStepCount;
  for (int i = 0; i < 3; ++i) form.PlaybackStep();
  EXPECT_GT(window->Core().Document().EventMngr()->playStepCount, before);
  // The report times are the test's own, counted from one reading of the clock: how long the
  // steps between take on this machine does not matter.
  const uint32_t now = timeGetTime();
  EXPECT_TRUE(form.ReportPlaybackProgress(now + 5000, 100, 10, 0));
  EXPECT_TRUE(tool->progress.empty());
  form.PopZoom()->close();
  QApplication::processEvents();
  EXPECT_TRUE(form.ReportPlaybackProgress(now + 10000, 100, 20, 0));
  EXPECT_EQ(tool->progress, std::vector<int32_t>{20});
  // The report time was taken while the menu was open: a report within the second is not due.
  EXPECT_FALSE(form.ReportPlaybackProgress(now + 10500, 100, 30, 0));
}

}  // namespace
}  // namespace tf


namespace tf {
namespace {

// Events > Save events is offered only for a recording that plays: a PSD opened into a new window
// does not record (its window never saw the document made), a new document does.
TEST_F(MainFormTest, SaveEventsIsDisabledAfterOpeningAPsd) {
  TMainForm& form = Make();
  form.show();
  test::ScopedTempFolder files{"mainform-psd"};
  const std::string psd = files.Path() + "/layers.psd";
  std::filesystem::copy_file(std::string(TF_TEST_DATA_DIR) + "/psd/layers.psd", psd);
  form.OpenFile(psd);
  DrawWindowWidget* window = form.ActiveDrawWindow();
  ASSERT_NE(window, nullptr);
  form.Menus()->UpdateAll();
  EXPECT_FALSE(form.Menus()->Action(kActEventSaveAs)->isEnabled());
  EXPECT_FALSE(form.Menus()->Action(kactFileSaveEventGuard)->isEnabled());
  ScriptedFileDialogHost dialogs;
  FileDialogHost* dialogsBefore = SetFileDialogHost(&dialogs);
  ScopeExit restore([&] { SetFileDialogHost(dialogsBefore); });
  EXPECT_FALSE(form.Menus()->ExecuteAction(kActEventSaveAs));
  EXPECT_TRUE(dialogs.Requests().empty()) << "no save dialog";
  ASSERT_TRUE(form.NewDocumentWindow(40, 30, "n", false, 0, 72));
  ASSERT_NE(form.ActiveDrawWindow(), window);
  form.Menus()->UpdateAll();
  EXPECT_TRUE(form.Menus()->Action(kActEventSaveAs)->isEnabled());
}

// The protected save asks its question first: No saves nothing (no save dialog), Yes goes on to
// the save dialog with its protect box set.
TEST_F(MainFormTest, TheProtectedEventSaveAsksFirst) {
  TMainForm& form = Make();
  form.show();
  ASSERT_TRUE(form.NewDocumentWindow(40, 30, "n", false, 0, 72));
  ScriptedConfirmHost confirm;
  ConfirmHost* confirmBefore = SetConfirmHost(&confirm);
  ScriptedFileDialogHost dialogs;
  FileDialogHost* dialogsBefore = SetFileDialogHost(&dialogs);
  ScopeExit restore([&] {
    SetFileDialogHost(dialogsBefore);
    SetConfirmHost(confirmBefore);
  });
  test::ScopedTempFolder files{"mainform-lock"};

  confirm.Answer(kResultNo);
  EXPECT_FALSE(form.Menus()->ExecuteAction(kactFileSaveEventGuard));
  ASSERT_EQ(confirm.Questions().size(), 1u);
  EXPECT_EQ(confirm.Questions()[0].text,
            std::string("保護をすると後でイベントに追記できなくなります。\rまた ") + WebSiteName() +
                " にアップロードする事もできません。\rよろしいですか?");
  EXPECT_EQ(confirm.Questions()[0].buttons, kButtonsYesNo);
  EXPECT_TRUE(dialogs.Requests().empty());

  confirm.Answer(kResultYes);
  dialogs.checkBox = true;
  dialogs.Choose(files.Path() + "/locked.te4");
  EXPECT_TRUE(form.Menus()->ExecuteAction(kactFileSaveEventGuard));
  EXPECT_EQ(confirm.Questions().size(), 2u);
  ASSERT_EQ(dialogs.Requests().size(), 1u);
  EXPECT_TRUE(std::filesystem::exists(files.Path() + "/locked.te4"));
}

}  // namespace
}  // namespace tf

namespace tf {
namespace {

// File > イベントを開く: each recording adds its document window and nothing else. The window
// showed first as a bare title bar where the area had room, captioned with the widget's
// placeholder ("D..."); moved and sized for its canvas at the first step, it left that title bar
// painted on the document area, a dead one that no menu listed and no click reached, one more for
// each recording opened. What the area shows is read from the screen's own pixels.
TEST_F(MainFormTest, RegressionOpeningRecordingsShowsOnlyTheWindowsTheWindowMenuLists) {
  ScriptedFileDialogHost dialogs;
  FileDialogHost* dialogsBefore = SetFileDialogHost(&dialogs);
  ScopeExit restore([dialogsBefore] { SetFileDialogHost(dialogsBefore); });
  // A second between steps: the area is looked at once the first step has placed the window,
  // with nothing shown over it since (no report yet).
  AppProfile().eventWait = 1000;
  TMainForm& form = Make();
  form.resize(900, 700);
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  const std::string recording = folder_.CopyOfFixture("player_painting.te4");
  QMdiArea* area = form.MdiArea();
  const QRgb background = area->background().color().rgb();
  for (int opened = 1; opened <= 3; ++opened) {
    SCOPED_TRACE(opened);
    dialogs.Choose(recording);
    ASSERT_TRUE(form.Menus()->ExecuteAction(kActEventOpen));
    DrawWindowWidget* window = form.ActiveDrawWindow();
    ASSERT_NE(window, nullptr);
    const TPaper& paper = window->Core().Document();
    ASSERT_TRUE(QTest::qWaitFor([&] { return paper.ready != 0; }, 60000));
    ASSERT_TRUE(window->Core().IsPlaying());
    // Paused while the area is looked at: however long the looking takes on this machine, no
    // later step and no end-of-playback report comes in between.
    window->Core().SetPlaybackPause(true);

    // The Window menu lists every window of the area, one per recording.
    form.RebuildWindowList();
    const std::vector<QMdiSubWindow*> windows = form.SubWindows();
    ASSERT_EQ(windows.size(), static_cast<size_t>(opened));
    ASSERT_EQ(form.WindowMRUMenu()->ItemActions().size(), windows.size());
    QRegion listed;
    for (QMdiSubWindow* sub : windows) {
      EXPECT_TRUE(sub->isVisible());
      listed += sub->geometry();
    }
    // Nothing else stands in the area.
    for (QWidget* child : area->viewport()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      if (!child->isVisible()) continue;
      EXPECT_NE(std::find(windows.begin(), windows.end(), child), windows.end())
          << child->metaObject()->className();
    }
    // And nothing else is painted there, once the paints asked for have run: outside the listed
    // windows the screen shows the area's background.
    const QPoint origin = area->viewport()->mapTo(&form, QPoint(0, 0));
    const QRegion bare = QRegion(area->viewport()->rect()) - listed;
    QPoint first;
    auto paintedOutside = [&] {
      const QImage shown = form.screen()->grabWindow(form.winId()).toImage();
      int32_t count = 0;
      for (const QRect& r : bare) {
        for (int y = r.top(); y <= r.bottom(); ++y) {
          for (int x = r.left(); x <= r.right(); ++x) {
            const QPoint at = origin + QPoint(x, y);
            if (!shown.rect().contains(at) || (shown.pixel(at) | 0xFF000000u) == (background | 0xFF000000u)) {
              continue;
            }
            if (count++ == 0) first = QPoint(x, y);
          }
        }
      }
      return count;
    };
    // The bound only keeps a broken build from hanging.
    (void)QTest::qWaitFor([&] { return paintedOutside() == 0; }, 60000);
    EXPECT_EQ(paintedOutside(), 0) << "first at " << first.x() << "," << first.y();
    EXPECT_TRUE(window->Core().IsPlaying());
  }
}

// Window > ドキュメント > 左右に並べて表示 over three played recordings: every window shows its
// picture on the screen afterwards. The first window, grown over the places the others left,
// showed only the area's grey and the outlines of where the windows had stood, until its title bar
// was clicked. What the screen shows of each window is compared with what the window paints.
TEST_F(MainFormTest, RegressionEveryTiledWindowPaintsItsPicture) {
  ScriptedFileDialogHost dialogs;
  FileDialogHost* dialogsBefore = SetFileDialogHost(&dialogs);
  ScopeExit restore([dialogsBefore] { SetFileDialogHost(dialogsBefore); });
  AppProfile().eventWait = 0;
  TMainForm& form = Make();
  form.resize(1000, 700);
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  // The end-of-playback reports are closed as they come.
  QTimer closer;
  QObject::connect(&closer, &QTimer::timeout, [] {
    if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
  });
  closer.start(20);
  for (const char* recording : {"player_painting.te4", "filters_neighbourhood.te4", "filters_generators.te4"}) {
    SCOPED_TRACE(recording);
    dialogs.Choose(folder_.CopyOfFixture(recording));
    ASSERT_TRUE(form.Menus()->ExecuteAction(kActEventOpen));
    DrawWindowWidget* window = form.ActiveDrawWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->Core().IsPlaying(); }, 60000));
  }
  ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activeModalWidget() == nullptr; }, 5000));
  closer.stop();
  const std::vector<QMdiSubWindow*> windows = form.SubWindows();
  ASSERT_EQ(windows.size(), 3u);
  // The recordings leave selections, whose outlines march on the main window's 50 ms timer: the
  // timer is held while the screen and the windows are compared, so that nothing changes between
  // a window's last paint on the screen and its own paint of the same picture.
  form.Timer1()->stop();

  // What differs between the screen and what a window paints, window by window.
  auto differing = [&](QMdiSubWindow* sub, QPoint& first) {
    auto* window = qobject_cast<DrawWindowWidget*>(sub->widget());
    if (window == nullptr) return -1;
    const QImage painted = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage shown = form.screen()->grabWindow(form.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    const QPoint origin = window->mapTo(&form, QPoint(0, 0));
    int32_t count = 0;
    for (int y = 0; y < painted.height(); ++y) {
      for (int x = 0; x < painted.width(); ++x) {
        const QPoint at = origin + QPoint(x, y);
        if (shown.rect().contains(at) && shown.pixel(at) == painted.pixel(x, y)) continue;
        if (count++ == 0) first = QPoint(x, y);
      }
    }
    return count;
  };
  // Side by side, then one above the other (each window moves and grows again).
  for (ActionId tiling : {kactWindowTileVertical, kactWindowTileHorizontal}) {
    ASSERT_TRUE(form.Menus()->ExecuteAction(tiling));
    for (QMdiSubWindow* sub : windows) {
      SCOPED_TRACE(sub->windowTitle().toStdString());
      QPoint first;
      // Once the paints the tiling asked for have run they agree; the bound only keeps a broken
      // build from hanging.
      (void)QTest::qWaitFor([&] { return differing(sub, first) == 0; }, 60000);
      EXPECT_EQ(differing(sub, first), 0) << "first at " << first.x() << "," << first.y();
    }
  }
}

}  // namespace
}  // namespace tf
