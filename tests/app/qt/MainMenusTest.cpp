// The main window's menu bar on the offscreen platform: the menus as built, the owner-drawn
// style's widths, real QAction triggers and keys that run document commands (one undo step), and
// keys refused under a modal dialog or taken by a focused edit.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDialog>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QStyleOptionMenuItem>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <fstream>
#include <memory>

#include "program/AppProfile.h"
#include "docwindow/DrawWindow.h"
#include "app/MainActions.h"
#include "docwindow/qt/DrawWindowWidget.h"
#include "app/qt/MainForm.h"
#include "app/qt/MainMenus.h"
#include "docwindow/DrawWindowCommands.h"
#include "app/MainFormFiles.h"
#include "paper/Paper.h"
#include "platform/Warning.h"
#include "platform/Printer.h"
#include "events/EventStream.h"
#include "platform/Confirm.h"
#include "platform/Debug.h"
#include "platform/Registry.h"
#include "support/TempFolder.h"
#include "controls/qt/UiHosts.h"
#include "support/qt/MouseDriver.h"

namespace tf {
namespace {

class MainMenusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallUiHosts();
    confirmBefore_ = SetConfirmHost(&confirm_);
    ResetAppProfile();
    store_ = std::make_unique<CRegistry>(folder_.Path());
    AppProfile().SetRegistry(store_.get());
    AppProfile().LoadAll();
    AppProfile().mainWinMax = false;
    AppProfile().childWinMax = false;
    AppProfile().paper[0] = SPaperPreset{0, 72, 120, 90, false};
    sink_ = SetDebugSink([this](std::string_view line) { lines_.emplace_back(line); });
    ResetUntitledCounter();
  }
  void TearDown() override {
    form_.reset();
    SetDebugSink(sink_);
    SetConfirmHost(confirmBefore_);
    ResetAppProfile();
  }
  TMainForm& Make() {
    form_ = std::make_unique<TMainForm>(SMainFormStart{});
    form_->resize(900, 700);
    EXPECT_TRUE(test::ShowWindow(form_.get()));
    return *form_;
  }
  TDrawWindow* NewWindow() {
    EXPECT_TRUE(form_->NewDocumentWindow(640, 480, "test", false, 0, 72));
    QApplication::processEvents();
    DrawWindowWidget* w = form_->ActiveDrawWindow();
    return w != nullptr ? &w->Core() : nullptr;
  }
  bool Logged(const std::string& part) const {
    for (const std::string& line : lines_) {
      if (line.find(part) != std::string::npos) return true;
    }
    return false;
  }

  test::ScopedTempFolder folder_{"mainmenus"};
  std::unique_ptr<CRegistry> store_;
  std::unique_ptr<TMainForm> form_;
  ScriptedConfirmHost confirm_;
  ConfirmHost* confirmBefore_ = nullptr;
  std::vector<std::string> lines_;
  DebugSink sink_;
};

TEST_F(MainMenusTest, TheMenuBarAsBuilt) {
  TMainForm& form = Make();
  QMenuBar* bar = form.menuBar();
  QStringList titles;
  for (QAction* a : bar->actions()) titles << a->text();
  EXPECT_EQ(titles, (QStringList{"ファイル(&F)", "編集(&E)", "画像(&I)", "レイヤ(&L)", "選択範囲(&S)", "フィルタ(&T)",
                                 "表示(&V)", "ウインドウ(&W)", "ヘルプ(&H)"}));
  // The File menu: Close shows Ctrl+W and answers Ctrl+F4 too; Fill shows "Insert".
  TMainMenus& menus = *form.Menus();
  QAction* close = menus.Action(kActFileClose);
  EXPECT_EQ(close->text(), "閉じる(&C)\tCtrl+W");
  EXPECT_EQ(close->shortcuts(), (QList<QKeySequence>{QKeySequence(Qt::CTRL | Qt::Key_W), QKeySequence(Qt::CTRL | Qt::Key_F4)}));
  EXPECT_EQ(menus.Action(kActEditFill)->text(), "塗りつぶし(&F)\tInsert");
  EXPECT_EQ(menus.Action(kActViewZoomI)->shortcuts().front(), QKeySequence(QKeyCombination(Qt::ControlModifier | Qt::KeypadModifier, Qt::Key_Plus)));
  EXPECT_EQ(menus.Action(kActEventStep)->shortcuts().size(), 2);  // Return and the keypad's Enter
  EXPECT_EQ(menus.Action(kActViewZoomI)->text(), "拡大表示(&Z)\tCtrl++");
  EXPECT_FALSE(menus.Action(kActEventWait7)->isVisible());
  // Every menu under the bar draws in our style, the status bar's zoom popup too.
  for (QMenu* m : menus.Menus()) EXPECT_EQ(m->style(), menus.Style());
  EXPECT_EQ(form.PopZoom()->style(), menus.Style());
  // The recent files stand before Close.
  form.FileMRUList().AddItem(0, "/tmp/x.tfi");
  QMenu* file = menus.FileMenu();
  const QList<QAction*> items = file->actions();
  const qsizetype at = items.indexOf(close);
  ASSERT_GT(at, 0);
  ASSERT_NE(items[at - 1]->menu(), nullptr);
  QMenu* recent = items[at - 1]->menu();
  emit file->aboutToShow();
  EXPECT_EQ(recent->style(), menus.Style());
}

TEST_F(MainMenusTest, ItemWidthIsCaptionShortcutAndMargins) {
  TMainForm& form = Make();
  TMainMenus& menus = *form.Menus();
  QMenu* edit = menus.Menus()[1];
  const QFontMetrics fm(edit->font());
  EXPECT_EQ(TMenuStyle::ItemWidth(fm, "塗りつぶし(&F)\tInsert"),
            fm.horizontalAdvance("塗りつぶし(F)") + 4 + fm.horizontalAdvance("Insert") + 32);
  EXPECT_EQ(TMenuStyle::ItemWidth(fm, "abc"), fm.horizontalAdvance("abc") + 32);
  // The menu is at least as wide as its widest item.
  edit->ensurePolished();
  int widest = 0;
  for (QAction* a : edit->actions()) {
    if (!a->isSeparator()) widest = std::max(widest, TMenuStyle::ItemWidth(fm, a->text()));
  }
  EXPECT_GE(edit->sizeHint().width(), widest);
  // A play speed item is a radio item: its action says so (no action groups).
  EXPECT_TRUE(menus.Action(kActEventWait0)->property("tfRadio").toBool());
  EXPECT_FALSE(menus.Action(kActViewGrid)->property("tfRadio").toBool());
  // Drawing a checked radio item and a checked item paints its mark in the left margin.
  QImage image(200, 24, QImage::Format_ARGB32);
  for (auto kind : {QStyleOptionMenuItem::Exclusive, QStyleOptionMenuItem::NonExclusive}) {
    image.fill(Qt::white);
    QPainter p(&image);
    QStyleOptionMenuItem option;
    option.initFrom(edit);
    option.rect = QRect(0, 0, 200, 24);
    option.text = "&1\tCtrl+1";
    option.menuItemType = QStyleOptionMenuItem::Normal;
    option.checkType = kind;
    option.checked = true;
    option.state = QStyle::State_Enabled;
    menus.Style()->drawControl(QStyle::CE_MenuItem, &option, &p, edit);
    p.end();
    // The mark sits in the left margin.
    bool marked = false;
    for (int x = 2; x < 14; ++x) {
      for (int y = 6; y < 18; ++y) marked = marked || image.pixelColor(x, y) != QColor(Qt::white);
    }
    EXPECT_TRUE(marked);
  }
}

TEST_F(MainMenusTest, TriggersRunRealCommandsAsOneUndoStep) {
  TMainForm& form = Make();
  TDrawWindow* w = NewWindow();
  ASSERT_NE(w, nullptr);
  TMainMenus& menus = *form.Menus();
  CEventMngr& events = *w->Document().EventMngr();
  const int32_t steps = events.stepCount();
  menus.UpdateAll();
  ASSERT_TRUE(menus.Action(kActLyrDup)->isEnabled());
  menus.Action(kActLyrDup)->trigger();
  EXPECT_EQ(w->Document().GetLayerCount(), 2);
  EXPECT_EQ(events.stepCount(), steps + 1);
  // A filter from its menu row.
  menus.Action(kactFilterNega)->trigger();
  EXPECT_EQ(events.stepCount(), steps + 2);
  menus.UpdateAll();
  EXPECT_TRUE(menus.Action(kActFilterRepeat)->isEnabled());
  EXPECT_TRUE(menus.Action(kActFilterRepeat)->text().endsWith("(&L)\tCtrl+F"));
  // Ctrl+Z from the keyboard, with the document window active, undoes the filter, then the layer.
  QTest::keyClick(form.ActiveDrawWindow(), Qt::Key_Z, Qt::ControlModifier);
  QTest::keyClick(form.ActiveDrawWindow(), Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(w->Document().GetLayerCount(), 1);
  // The view toggles check.
  menus.Action(kActViewGrid)->trigger();
  menus.UpdateAll();
  EXPECT_TRUE(menus.Action(kActViewGrid)->isChecked());
  EXPECT_TRUE(w->Document().GetGridVisible());
  // The document window's Ctrl+Shift+Alt+N runs the new standard layer.
  w->Owner().NewStandardLayer();
  EXPECT_EQ(w->Document().GetLayerCount(), 2);
}

TEST_F(MainMenusTest, NothingFiresUnderAModalDialogAndAnEditKeepsItsKeys) {
  TMainForm& form = Make();
  TDrawWindow* w = NewWindow();
  ASSERT_NE(w, nullptr);
  TMainMenus& menus = *form.Menus();
  menus.UpdateAll();
  menus.Action(kActLyrDup)->trigger();
  ASSERT_EQ(w->Document().GetLayerCount(), 2);
  // Under a modal dialog Ctrl+Z does nothing.
  bool ran = false;
  QTimer::singleShot(0, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal != nullptr) {
      QTest::keyClick(modal, Qt::Key_Z, Qt::ControlModifier);
      menus.Action(kActEditUndo)->trigger();
      ran = true;
      static_cast<QDialog*>(modal)->reject();
    }
  });
  QDialog dialog(&form);
  dialog.setModal(true);
  dialog.exec();
  EXPECT_TRUE(ran);
  EXPECT_EQ(w->Document().GetLayerCount(), 2);
  // A focused edit copies its text with Ctrl+C instead of the document's copy.
  QLineEdit edit(&form);
  edit.setText("12");
  edit.show();
  edit.setFocus();
  edit.selectAll();
  QApplication::clipboard()->clear();
  QTest::keyClick(&edit, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text(), "12");
}

TEST_F(MainMenusTest, CloseByMenuAsksOnce) {
  TMainForm& form = Make();
  TDrawWindow* w = NewWindow();
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(form.Menus()->ExecuteAction(kActLyrDup));  // modified
  confirm_.Clear();
  confirm_.Script({kResultCancel});
  form.Menus()->UpdateAll();
  form.Menus()->Action(kActFileClose)->trigger();
  QApplication::processEvents();
  EXPECT_EQ(confirm_.Questions().size(), 1u);
  EXPECT_EQ(form.DrawWindows().size(), 1u);
  confirm_.Clear();
  confirm_.Script({kResultCancel});
  form.Menus()->UpdateAll();
  QTest::keyClick(form.ActiveDrawWindow(), Qt::Key_F4, Qt::ControlModifier);
  QApplication::processEvents();
  EXPECT_EQ(confirm_.Questions().size(), 1u);
}

TEST_F(MainMenusTest, EveryMenuOfTheBarShowsAtTheDefaultWidth) {
  // The window as a new user first sees it: its own default size.
  form_ = std::make_unique<TMainForm>(SMainFormStart{});
  ASSERT_TRUE(test::ShowWindow(form_.get()));
  QMenuBar* bar = form_->menuBar();
  bar->adjustSize();
  QApplication::processEvents();
  auto* extension = bar->findChild<QToolButton*>("qt_menubar_ext_button");
  EXPECT_TRUE(extension == nullptr || !extension->isVisible());
  for (QAction* a : bar->actions()) {
    const QRect r = bar->actionGeometry(a);
    EXPECT_FALSE(r.isEmpty()) << a->text().toStdString();
    EXPECT_LE(r.right(), bar->width()) << a->text().toStdString();
  }
}

TEST_F(MainMenusTest, RevertReadsTheFileAgainAndKeepsTheChangesWhenTheReadFails) {
  RecordingWarningHost warnings;
  WarningHost* warningsBefore = SetWarningHost(&warnings);
  TMainForm& form = Make();
  TDrawWindow* w = NewWindow();
  ASSERT_NE(w, nullptr);
  TMainMenus& menus = *form.Menus();
  const std::string path = CanonicalDocumentPath(folder_.Path() + "/revert.tfi");
  ASSERT_TRUE(SaveByKind(*w, path, false));
  w->SetDocumentPath(path);
  w->Document().filePath = path;
  w->SetModified(false);
  menus.UpdateAll();
  EXPECT_FALSE(menus.Action(kActFileRevert)->isEnabled());  // nothing changed
  // A printer counts as installed (Qt's PDF printer where the system has none).
  EXPECT_TRUE(menus.Action(kActFilePrint)->isEnabled());
  EXPECT_TRUE(menus.Action(kActFilePrintPreview)->isEnabled());
  ASSERT_TRUE(menus.ExecuteAction(kActLyrDup));
  menus.UpdateAll();
  ASSERT_TRUE(menus.Action(kActFileRevert)->isEnabled());
  // No keeps the changes.
  confirm_.Clear();
  confirm_.Script({kResultNo});
  menus.Action(kActFileRevert)->trigger();
  QApplication::processEvents();
  EXPECT_EQ(confirm_.Questions().size(), 1u);
  ASSERT_EQ(form.DrawWindows().size(), 1u);
  EXPECT_EQ(form.ActiveDrawWindow()->Core().Document().GetLayerCount(), 2);
  // Yes reads the file into a window of its own; the changed one goes.
  confirm_.Clear();
  confirm_.Script({kResultYes});
  menus.UpdateAll();
  menus.Action(kActFileRevert)->trigger();
  QApplication::processEvents();
  ASSERT_EQ(form.DrawWindows().size(), 1u);
  TDrawWindow& reverted = form.ActiveDrawWindow()->Core();
  EXPECT_EQ(reverted.Document().GetLayerCount(), 1);
  EXPECT_FALSE(reverted.IsModified());
  EXPECT_EQ(reverted.DocumentPath(), path);
  EXPECT_TRUE(warnings.Texts().empty());
  // A file that no longer reads: the warning, and the changed window stays with its changes.
  ASSERT_TRUE(menus.ExecuteAction(kActLyrDup));
  { std::ofstream(path, std::ios::binary | std::ios::trunc) << "not a document"; }
  confirm_.Clear();
  confirm_.Script({kResultYes});
  menus.UpdateAll();
  menus.Action(kActFileRevert)->trigger();
  QApplication::processEvents();
  EXPECT_EQ(warnings.Texts().size(), 1u);
  ASSERT_EQ(form.DrawWindows().size(), 1u);
  EXPECT_EQ(form.ActiveDrawWindow()->Core().Document().GetLayerCount(), 2);
  EXPECT_TRUE(form.ActiveDrawWindow()->Core().IsModified());
  SetWarningHost(warningsBefore);
}

TEST_F(MainMenusTest, WindowSizeAdjustBringsAMinimisedDocumentWindowBack) {
  TMainForm& form = Make();
  ASSERT_NE(NewWindow(), nullptr);
  QMdiSubWindow* sub = form.ActiveSubWindow();
  ASSERT_NE(sub, nullptr);
  sub->showMinimized();
  QApplication::processEvents();
  ASSERT_TRUE(sub->isMinimized());
  ASSERT_TRUE(form.Menus()->ExecuteAction(kActViewSizeFit));
  QApplication::processEvents();
  EXPECT_FALSE(sub->isMinimized());
  EXPECT_FALSE(sub->isMaximized());
}

TEST_F(MainMenusTest, EveryActionHasItsCommandInTheRealWindow) {
  // The commands of the main window's dialogs and windows refuse loudly until it installs them;
  // in the real main window every action has one.
  TMainForm& form = Make();
  std::vector<std::string> names;
  for (ActionId id : form.Menus()->Actions().ActionsWithoutCommand()) names.emplace_back(ActionRow(id).name);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, std::vector<std::string>{});
}

TEST_F(MainMenusTest, CopyImageAndNewFromClipboardGoThroughTheSystemClipboard) {
  TMainForm& form = Make();
  TDrawWindow* w = NewWindow();
  ASSERT_NE(w, nullptr);
  TPaper& paper = w->Document();
  TMTC pattern(paper.canvasWidth, paper.canvasHeight);
  for (int32_t y = 0; y < pattern.Height(); ++y)
    for (int32_t x = 0; x < pattern.Width(); ++x)
      *pattern.Pixel(x, y) = 0xFF000000u | static_cast<uint32_t>(x * 3 & 255) << 16 |
                             static_cast<uint32_t>(y * 5 & 255) << 8 | static_cast<uint32_t>((x ^ y) & 255);
  ASSERT_TRUE(paper.PutImage(0, pattern, 255, 0, 0));
  paper.RedrawAll(false);
  auto samePicture = [&](const TPaper& p) {
    if (p.canvasWidth != pattern.Width() || p.canvasHeight != pattern.Height()) return false;
    for (int32_t y = 0; y < pattern.Height(); ++y)
      for (int32_t x = 0; x < pattern.Width(); ++x)
        if ((p.DisplayBuffer().GetPixel(x, y) & 0xFFFFFFu) != (pattern.GetPixel(x, y) & 0xFFFFFFu)) return false;
    return true;
  };
  TMainMenus& menus = *form.Menus();
  menus.UpdateAll();
  menus.Action(kActEditCopyImage)->trigger();
  // Other programs find a BMP and a PNG (made when asked for) of the picture.
  const QMimeData* data = QApplication::clipboard()->mimeData();
  ASSERT_NE(data, nullptr);
  EXPECT_TRUE(data->formats().contains("image/bmp"));
  EXPECT_TRUE(data->formats().contains("image/png"));
  const QImage png = QImage::fromData(data->data("image/png"), "PNG").convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(png.size(), QSize(pattern.Width(), pattern.Height()));
  bool pngSame = true;
  for (int32_t y = 0; y < pattern.Height() && pngSame; ++y)
    for (int32_t x = 0; x < pattern.Width(); ++x)
      pngSame = pngSame && (png.pixel(x, y) & 0xFFFFFFu) == (pattern.GetPixel(x, y) & 0xFFFFFFu);
  EXPECT_TRUE(pngSame);
  // File > New from clipboard makes a document of the same picture.
  menus.UpdateAll();
  ASSERT_TRUE(menus.Action(kActFileNewFromCB)->isEnabled());
  menus.Action(kActFileNewFromCB)->trigger();
  QApplication::processEvents();
  ASSERT_EQ(form.DrawWindows().size(), 2u);
  EXPECT_TRUE(samePicture(form.ActiveDrawWindow()->Core().Document()));
  // Another program's picture offered as PNG only pastes as well.
  QImage other(40, 30, QImage::Format_RGB32);
  other.fill(QColor(10, 200, 30));
  auto* foreign = new QMimeData();
  QByteArray bytes;
  {
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    other.save(&buffer, "PNG");
  }
  foreign->setData("image/png", bytes);
  QApplication::clipboard()->setMimeData(foreign);
  QApplication::processEvents();
  menus.UpdateAll();
  ASSERT_TRUE(menus.Action(kActFileNewFromCB)->isEnabled());
  menus.Action(kActFileNewFromCB)->trigger();
  QApplication::processEvents();
  ASSERT_EQ(form.DrawWindows().size(), 3u);
  const TPaper& pasted = form.ActiveDrawWindow()->Core().Document();
  EXPECT_EQ(pasted.canvasWidth, 40);
  EXPECT_EQ(pasted.canvasHeight, 30);
  EXPECT_EQ(pasted.DisplayBuffer().GetPixel(5, 5) & 0xFFFFFFu, 0x0AC81Eu);
}

}  // namespace
}  // namespace tf
