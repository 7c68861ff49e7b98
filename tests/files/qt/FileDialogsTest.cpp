// The file dialogs as real QFileDialogs on the offscreen platform, driven by real events: the
// filter switch renames the file, a missing name is refused, the preview pane follows the
// selection, and the check box is kept in the settings.
#include <gtest/gtest.h>

#include "paper/HeadlessWindow.h"
#include "paper/PaperTestSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <fstream>
#include <functional>
#include <utility>
#include <vector>

#include "program/AppProfile.h"
#include "files/DocFile.h"
#include "files/FileKinds.h"
#include "files/JpegCodec.h"
#include "files/qt/FileDialogs.h"
#include "controls/qt/BaseForm.h"
#include "controls/qt/UiHosts.h"
#include "platform/Confirm.h"
#include "platform/FileDialog.h"
#include "platform/ScopeExit.h"
#include "platform/Warning.h"
#include "platform/qt/QtHosts.h"
#include "support/TempFolder.h"

namespace tf {
namespace {

class FileDialogsTest : public test::TempFolderTest {
 protected:
  FileDialogsTest() : TempFolderTest("dialogs") {}
  void SetUp() override {
    TempFolderTest::SetUp();
    AppProfile().useFilePreview = true;
    SetFilePreviewSetting([]() -> bool& { return AppProfile().useFilePreview; });
  }
  void TearDown() override {
    SetFilePreviewSetting(nullptr);
    TempFolderTest::TearDown();
  }
  // Runs fn once the modal dialog is up.
  static void WhenShown(std::function<void(CPrevOpenDialog*)> fn) {
    QTimer::singleShot(0, [fn] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      fn(static_cast<CPrevOpenDialog*>(dialog));
    });
  }
};

QLineEdit* NameEdit(QFileDialog* d) { return d->findChild<QLineEdit*>("fileNameEdit"); }

TEST_F(FileDialogsTest, FilterSwitchRewritesTheName) {
  const int32_t index = 3;
  std::unique_ptr<CPrevOpenDialog> dialog(MakeFileDialog(8, "picture.tfi", &dir_, &index));
  ASSERT_TRUE(dialog);
  dialog->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
  ASSERT_NE(NameEdit(dialog.get()), nullptr);
  EXPECT_EQ(NameEdit(dialog.get())->text(), "picture.jpg");
  EXPECT_EQ(dialog->FilterIndex(), 3);
  // The user picks filter 1 from the type box with the keyboard.
  auto* types = dialog->findChild<QComboBox*>("fileTypeCombo");
  ASSERT_NE(types, nullptr);
  types->setFocus();
  QTest::keyClick(types, Qt::Key_Up);
  QTest::keyClick(types, Qt::Key_Up);
  EXPECT_EQ(dialog->FilterIndex(), 1);
  EXPECT_EQ(NameEdit(dialog.get())->text(), "picture.tfi");
  // The filter text stands as given, its patterns hidden.
  EXPECT_EQ(types->itemText(1), "BMP (*.bmp)");
  EXPECT_EQ(dialog->defaultSuffix(), "tfi");
}

TEST_F(FileDialogsTest, OpenKindRefusesAMissingName) {
  QtFileDialogHost host;
  bool stillOpen = false, warned = false;
  WhenShown([&](CPrevOpenDialog* d) {
    QLineEdit* edit = NameEdit(d);
    ASSERT_NE(edit, nullptr);
    edit->clear();
    QTest::keyClicks(edit, "missing.png");
    // The dialog answers with its own message box; close it.
    QTimer::singleShot(0, [&] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        warned = true;
        box->accept();
      }
    });
    QTest::keyClick(edit, Qt::Key_Return);
    stillOpen = d->isVisible();
    d->reject();
  });
  std::string path, folder = dir_;
  EXPECT_FALSE(host.ExecuteFileDialog(path, 0, "", &folder, nullptr, 0));
  EXPECT_TRUE(stillOpen);
  EXPECT_TRUE(warned);
}

TEST_F(FileDialogsTest, OpenReturnsPathFolderAndFilter) {
  const std::string file = PathOf("a.png");
  std::ofstream(file) << "x";
  QtFileDialogHost host;
  WhenShown([&](CPrevOpenDialog* d) {
    QLineEdit* edit = NameEdit(d);
    ASSERT_NE(edit, nullptr);
    edit->clear();
    QTest::keyClicks(edit, "a.png");
    QTest::keyClick(edit, Qt::Key_Return);
  });
  std::string path, folder = dir_;
  int32_t index = 5;
  ASSERT_TRUE(host.ExecuteFileDialog(path, 0, "", &folder, &index, 0));
  EXPECT_EQ(path, file);
  EXPECT_EQ(folder, dir_ + "/");
  EXPECT_EQ(index, 5);
}

// With the JPEG type chosen, a name typed without an extension was saved as a native document
// (the suffix stayed the first type's), so the JPEG save and its options dialog never came: a name
// without an extension takes the chosen type's.
TEST_F(FileDialogsTest, RegressionATypedNameTakesTheChosenTypesExtension) {
  QtFileDialogHost host;
  struct Case {
    int32_t type;
    const char* saved;
  } cases[] = {{3, "typed.jpg"}, {4, "typed.png"}, {1, "typed.tfi"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.saved);
    WhenShown([&](CPrevOpenDialog* d) {
      QLineEdit* edit = NameEdit(d);
      ASSERT_NE(edit, nullptr);
      edit->clear();
      QTest::keyClicks(edit, "typed");
      QTest::keyClick(edit, Qt::Key_Return);
    });
    std::string path, folder = dir_;
    int32_t index = c.type;
    ASSERT_TRUE(host.ExecuteFileDialog(path, 8, "picture", &folder, &index, 0));
    EXPECT_EQ(path, PathOf(c.saved));
    EXPECT_EQ(index, c.type);
  }
}

// A real click on the file's row of the dialog's list, once the folder has been read.
void ClickItem(QFileDialog* dialog, const char* name) {
  auto* list = dialog->findChild<QListView*>("listView");
  ASSERT_NE(list, nullptr);
  QModelIndex item;
  ASSERT_TRUE(QTest::qWaitFor([&] {
    const QModelIndex root = list->rootIndex();
    for (int row = 0; row < list->model()->rowCount(root); ++row) {
      const QModelIndex i = list->model()->index(row, 0, root);
      if (i.data().toString() == QString::fromUtf8(name)) {
        item = i;
        return true;
      }
    }
    return false;
  }, 5000));
  list->scrollTo(item);
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(item).center());
  QApplication::processEvents();
}

void WriteJpeg(const std::string& path) {
  SDib dib;
  ASSERT_TRUE(dib.Make(300, 200, 24, 0));
  for (size_t i = 0; i < dib.pixelBytes; ++i) dib.pixels[i] = static_cast<uint8_t>(i % 251);
  ASSERT_EQ(jpegSaveImage(path, dib, SJpegOptions{}), 0);
}

TEST_F(FileDialogsTest, PreviewFollowsTheSelection) {
  // A document with its thumbnail, the recording fixture, a JPEG and a folder.
  {
    test::PaperTestScope scope;
    HeadlessDocumentWindow window;
    ASSERT_TRUE(window.Paper().NewDocument("d.tfi", &window.Flow(), false, false, 72, 64, 40));
    ASSERT_TRUE(SaveDocFile(PathOf("d.tfi"), window.Paper(), kDocLayers | kDocThumbnail));
  }
  std::ifstream in(std::string(TF_TEST_DATA_DIR) + "/py_events_full.te4", std::ios::binary);
  std::ofstream(PathOf("p.te4"), std::ios::binary) << in.rdbuf();
  WriteJpeg(PathOf("j.jpg"));
  ASSERT_EQ(::mkdir(PathOf("sub").c_str(), 0700), 0);

  const int32_t allFiles = 8;
  std::unique_ptr<CPrevOpenDialog> dialog(MakeFileDialog(0, "", &dir_, &allFiles));
  dialog->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
  TOpenFrame* frame = dialog->Frame();
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->LabelSize->text(), "大きさ:");
  EXPECT_EQ(frame->LabelUpdateTime->text(), "更新日:");
  struct Case {
    const char* name;
    bool available;
    const char* size;
  };
  const Case cases[] = {{"d.tfi", true, "大きさ: 40 × 64"},
                        {"j.jpg", true, "大きさ: 300 × 200"},
                        {"p.te4", true, nullptr},
                        {"sub", false, "大きさ:"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClickItem(dialog.get(), c.name);
    EXPECT_EQ(dialog->Preview().Path(), PathOf(c.name));
    EXPECT_EQ(dialog->Preview().Available(), c.available);
    EXPECT_EQ(frame->PaintBox1->isEnabled(), c.available);
    if (c.size) {
      EXPECT_EQ(frame->LabelSize->text().toStdString(), c.size);
    }
    if (c.available) {
      EXPECT_TRUE(frame->LabelUpdateTime->text().startsWith(QString::fromUtf8("更新日: 20")));
      EXPECT_NE(dialog->Preview().Image().GetPixel(63, 63), 0u);
    } else {
      EXPECT_EQ(frame->LabelUpdateTime->text(), QString::fromUtf8("更新日:"));
      EXPECT_EQ(dialog->Preview().Image().GetPixel(63, 63), 0u);
    }
  }
  // The check box: a real click; its state is kept when the dialog closes.
  ClickItem(dialog.get(), "j.jpg");
  QTest::mouseClick(frame->CheckBoxPreview, Qt::LeftButton, {}, QPoint(4, frame->CheckBoxPreview->height() / 2));
  EXPECT_FALSE(frame->CheckBoxPreview->isChecked());
  EXPECT_EQ(dialog->Preview().Image().GetPixel(63, 63), 0u);
  dialog->reject();
  EXPECT_FALSE(AppProfile().useFilePreview);
}

// The save dialog opened on the document's own file showed "0 x 0" and a black pane until the
// file was clicked: the file named beforehand is previewed as soon as the dialog is up.
TEST_F(FileDialogsTest, RegressionTheFileNamedBeforehandIsPreviewedAtOnce) {
  WriteJpeg(PathOf("picture.jpg"));
  const int32_t jpeg = 3;
  std::unique_ptr<CPrevOpenDialog> dialog(MakeFileDialog(8, "picture.tfi", &dir_, &jpeg));
  ASSERT_TRUE(dialog);
  dialog->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
  EXPECT_EQ(NameEdit(dialog.get())->text(), "picture.jpg");
  TOpenFrame* frame = dialog->Frame();
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(dialog->Preview().Path(), PathOf("picture.jpg"));
  EXPECT_TRUE(dialog->Preview().Available());
  EXPECT_EQ(frame->LabelSize->text().toStdString(), "大きさ: 300 × 200");
  EXPECT_TRUE(frame->PaintBox1->isEnabled());
  // A name of no file shows nothing (see below); choosing the JPEG type renames it to the file,
  // now shown.
  const int32_t native = 1;
  std::unique_ptr<CPrevOpenDialog> other(MakeFileDialog(8, "picture.tfi", &dir_, &native));
  ASSERT_TRUE(other);
  other->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(other.get()));
  EXPECT_FALSE(other->Preview().Available());
  EXPECT_EQ(other->Frame()->LabelSize->text(), "大きさ:");
  auto* types = other->findChild<QComboBox*>("fileTypeCombo");
  ASSERT_NE(types, nullptr);
  types->setFocus();
  QTest::keyClick(types, Qt::Key_Down);
  QTest::keyClick(types, Qt::Key_Down);
  ASSERT_EQ(other->FilterIndex(), 3);
  EXPECT_EQ(NameEdit(other.get())->text(), "picture.jpg");
  EXPECT_TRUE(other->Preview().Available());
  EXPECT_EQ(other->Frame()->LabelSize->text().toStdString(), "大きさ: 300 × 200");
}

// The save dialog of a new file name showed a black box over "大きさ: 0 x 0": with nothing to
// show, the box stays empty and the labels bare, as for a folder.
TEST_F(FileDialogsTest, RegressionANewFileNameShowsAnEmptyPreview) {
  const int32_t native = 1;
  std::unique_ptr<CPrevOpenDialog> dialog(MakeFileDialog(8, "new picture.tfi", &dir_, &native));
  ASSERT_TRUE(dialog);
  dialog->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
  EXPECT_EQ(NameEdit(dialog.get())->text(), "new picture.tfi");
  TOpenFrame* frame = dialog->Frame();
  ASSERT_NE(frame, nullptr);
  EXPECT_FALSE(dialog->Preview().Available());
  EXPECT_EQ(frame->LabelSize->text(), "大きさ:");
  EXPECT_EQ(frame->LabelUpdateTime->text(), "更新日:");
  EXPECT_FALSE(frame->PaintBox1->isEnabled());
  // Inside its frame the box is the pane's own colour everywhere.
  const QImage box = frame->PaintBox1->grab().toImage().convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(box.size(), QSize(128, 128));
  const QRgb pane = box.pixel(64, 64);
  EXPECT_NE(qGray(pane), 0);
  int32_t other = 0;
  for (int32_t y = 2; y < 126; ++y)
    for (int32_t x = 2; x < 126; ++x) other += box.pixel(x, y) != pane;
  EXPECT_EQ(other, 0);
}

// Save As kept the preview of the file first offered after a change of type renamed it: a
// document's thumbnail stood beside a new .png name. The pane follows the name shown.
TEST_F(FileDialogsTest, RegressionAChangeOfTypeToANewNameEmptiesThePreview) {
  {
    test::PaperTestScope scope;
    HeadlessDocumentWindow window;
    ASSERT_TRUE(window.Paper().NewDocument("pic.tfi", &window.Flow(), false, false, 72, 64, 40));
    ASSERT_TRUE(SaveDocFile(PathOf("pic.tfi"), window.Paper(), kDocLayers | kDocThumbnail));
  }
  const int32_t native = 1;
  std::unique_ptr<CPrevOpenDialog> dialog(MakeFileDialog(8, "pic.tfi", &dir_, &native));
  ASSERT_TRUE(dialog);
  dialog->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
  TOpenFrame* frame = dialog->Frame();
  ASSERT_NE(frame, nullptr);
  ASSERT_EQ(dialog->Preview().Path(), PathOf("pic.tfi"));
  ASSERT_TRUE(dialog->Preview().Available());
  // The user picks PNG from the type box.
  auto* types = dialog->findChild<QComboBox*>("fileTypeCombo");
  ASSERT_NE(types, nullptr);
  types->setFocus();
  for (int i = 0; i < 3; ++i) QTest::keyClick(types, Qt::Key_Down);
  ASSERT_EQ(dialog->FilterIndex(), 4);
  EXPECT_EQ(NameEdit(dialog.get())->text(), "pic.png");
  EXPECT_EQ(dialog->Preview().Path(), PathOf("pic.png"));
  EXPECT_FALSE(dialog->Preview().Available());
  EXPECT_EQ(frame->LabelSize->text(), "大きさ:");
  EXPECT_EQ(frame->LabelUpdateTime->text(), "更新日:");
  EXPECT_FALSE(frame->PaintBox1->isEnabled());
  const QImage box = frame->PaintBox1->grab().toImage().convertToFormat(QImage::Format_RGB32);
  const QRgb pane = box.pixel(64, 64);
  int32_t other = 0;
  for (int32_t y = 2; y < 126; ++y)
    for (int32_t x = 2; x < 126; ++x) other += box.pixel(x, y) != pane;
  EXPECT_EQ(other, 0);
  // Back to the document's type: its name names the file again, shown again.
  for (int i = 0; i < 3; ++i) QTest::keyClick(types, Qt::Key_Up);
  EXPECT_EQ(NameEdit(dialog.get())->text(), "pic.tfi");
  EXPECT_EQ(dialog->Preview().Path(), PathOf("pic.tfi"));
  EXPECT_TRUE(dialog->Preview().Available());
  EXPECT_EQ(frame->LabelSize->text().toStdString(), "大きさ: 40 × 64");
}

// With no folder remembered the first Save As opened in the program's working folder. A dialog
// opens in the remembered folder when there is one; else in the user's pictures folder; else home.
TEST_F(FileDialogsTest, DialogsWithNoFolderRememberedOpenInPicturesElseHome) {
  const QByteArray homeBefore = qgetenv("HOME");
  const QByteArray configBefore = qgetenv("XDG_CONFIG_HOME");
  const std::string home = PathOf("home");
  ASSERT_EQ(::mkdir(home.c_str(), 0700), 0);
  ASSERT_EQ(::mkdir(PathOf("config").c_str(), 0700), 0);
  qputenv("HOME", QByteArray::fromStdString(home));
  qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(PathOf("config")));
  const std::string pictures = home + "/Pictures";
  const std::string mine = PathOf("mine");
  ASSERT_EQ(::mkdir(mine.c_str(), 0700), 0);
  auto openedIn = [&](int32_t kind, const std::string* folder) {
    std::unique_ptr<CPrevOpenDialog> dialog(MakeFileDialog(kind, "", folder, nullptr));
    return dialog ? dialog->directory().absolutePath().toStdString() : std::string("(none)");
  };
  const std::string empty, gone = PathOf("gone");
  for (const int32_t kind : {8, 0, 13}) {
    SCOPED_TRACE(kind);
    EXPECT_EQ(openedIn(kind, &empty), home);
    EXPECT_EQ(openedIn(kind, nullptr), home);
    ASSERT_EQ(::mkdir(pictures.c_str(), 0700), 0);
    EXPECT_EQ(openedIn(kind, &empty), pictures);
    EXPECT_EQ(openedIn(kind, &gone), pictures);
    EXPECT_EQ(openedIn(kind, &mine), mine);
    ASSERT_EQ(::rmdir(pictures.c_str()), 0);
  }
  qputenv("HOME", homeBefore);
  if (configBefore.isNull()) {
    qunsetenv("XDG_CONFIG_HOME");
  } else {
    qputenv("XDG_CONFIG_HOME", configBefore);
  }
}

// File > Open showed only *.tfi at first although it opens every picture kind: its first chosen
// filter (the remembered index before the user chose one) lists every extension it opens.
TEST_F(FileDialogsTest, FileOpenStartsWithTheFilterOfEveryPictureKind) {
  const int32_t first = kOpenAllPicturesFilter;
  std::unique_ptr<CPrevOpenDialog> dialog(MakeFileDialog(0, "", &dir_, &first));
  ASSERT_TRUE(dialog);
  EXPECT_EQ(dialog->FilterIndex(), first);
  // The dialog shows the filters' texts without their patterns: the chosen one is read from the
  // filter list at the index the dialog reports, and must be the one shown.
  EXPECT_EQ(dialog->selectedNameFilter(), QString::fromUtf8("すべての画像"));
  const QString chosen = dialog->nameFilters().value(dialog->FilterIndex() - 1);
  EXPECT_TRUE(chosen.startsWith(QString::fromUtf8("すべての画像"))) << chosen.toStdString();
  for (const char* ext : {"tfi", "wpb", "bmp", "jpg", "jpeg", "jpe", "jif", "jfif", "jfi", "png", "psd"}) {
    ASSERT_TRUE(IsExtensionOfKind(ext, 0)) << ext;
    EXPECT_TRUE(chosen.contains(QString("*.") + ext)) << ext << " in " << chosen.toStdString();
    EXPECT_TRUE(chosen.contains((QString("*.") + ext).toUpper())) << ext;
  }
}

// A save dialog given no name offered a bare extension (".tpl" for a palette without a file): it
// offers no name then, and a set's name with the type's extension.
TEST_F(FileDialogsTest, ASaveDialogNeverOffersABareExtension) {
  struct Case {
    int32_t kind;
    const char* given;
    const char* offered;
  };
  const Case cases[] = {{13, "", ""}, {13, ".tpl", ""}, {13, "色見本", "色見本.tpl"}, {11, "ブラシ集", "ブラシ集.pmt"},
                        {8, "", ""},  {17, "layer.png", "layer.bmp"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.given) + " " + std::to_string(c.kind));
    std::unique_ptr<CPrevOpenDialog> dialog(MakeFileDialog(c.kind, c.given, &dir_, nullptr));
    ASSERT_TRUE(dialog);
    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    ASSERT_NE(NameEdit(dialog.get()), nullptr);
    EXPECT_EQ(NameEdit(dialog.get())->text().toStdString(), c.offered);
  }
}

// The dialogs kept the address of the settings object's preview switch from when the hosts were
// installed; a settings object made anew afterwards (as every window test does) left them reading
// and writing freed memory. The switch is found where it lives when a dialog opens and closes.
TEST_F(FileDialogsTest, RegressionThePreviewSwitchFollowsASettingsObjectMadeAfterTheHostsWereInstalled) {
  InstallUiHosts();
  for (const bool shown : {false, true}) {
    SCOPED_TRACE(shown);
    ResetAppProfile();
    AppProfile().useFilePreview = shown;
    const int32_t allFiles = 8;
    std::unique_ptr<CPrevOpenDialog> dialog(MakeFileDialog(0, "", &dir_, &allFiles));
    ASSERT_TRUE(dialog);
    TOpenFrame* frame = dialog->Frame();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->CheckBoxPreview->isChecked(), shown);
    frame->CheckBoxPreview->setChecked(!shown);
    dialog->reject();
    EXPECT_EQ(AppProfile().useFilePreview, !shown);
  }
  UninstallUiHosts();
  ResetAppProfile();
}

TEST_F(FileDialogsTest, EventDialogsCarryTheirCheckBox) {
  std::ofstream(PathOf("e.te4")) << "x";
  QtFileDialogHost host;
  WhenShown([&](CPrevOpenDialog* d) {
    auto* box = d->findChild<QCheckBox*>("ExtraCheckBox");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), QString::fromUtf8("停止状態で開く(&A)"));
    EXPECT_FALSE(box->isChecked());
    box->setChecked(true);
    QLineEdit* edit = NameEdit(d);
    edit->clear();
    QTest::keyClicks(edit, "e.te4");
    QTest::keyClick(edit, Qt::Key_Return);
  });
  std::string path, folder = dir_;
  bool stopped = false;
  ASSERT_TRUE(host.OpenEventFileDialog(path, stopped, "", nullptr, &folder, 0));
  EXPECT_TRUE(stopped);
  EXPECT_EQ(path, PathOf("e.te4"));
  WhenShown([&](CPrevOpenDialog* d) {
    auto* box = d->findChild<QCheckBox*>("ExtraCheckBox");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), QString::fromUtf8("保護付きイベント(&V)"));
    EXPECT_EQ(NameEdit(d)->text(), "rec.te4");
    d->reject();
  });
  bool prot = true;
  EXPECT_FALSE(host.SaveEventFileDialog(path, prot, "rec.tfi", nullptr, &folder, 0));
  // Above 18: no dialog.
  EXPECT_FALSE(host.ExecuteFileDialog(path, 19, "", nullptr, nullptr, 0));
}

// Every dialog opens over the window it was asked from: the given owner's window; without one
// (the core's requests: preset sets, saves, the tone editor's picture) the modal dialog that runs,
// also while no window of the program is active (another program has the focus). Before, the file
// dialogs had no parent at all and opened behind the dialogs that stay on top; boxes asked for
// with no window active opened over nothing.
TEST_F(FileDialogsTest, RegressionADialogOpensOverTheWindowItWasAskedFrom) {
  InstallUiHosts();
  ScopeExit uninstall([] { UninstallUiHosts(); });
  QWidget* opener = nullptr;
  QWidget* seenParent = nullptr;
  QTimer answer;
  answer.setInterval(5);
  QObject::connect(&answer, &QTimer::timeout, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr || modal == opener) return;
    seenParent = modal->parentWidget();
    if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
  });
  answer.start();

  // A given owner: a control of a window names that window.
  QWidget window;
  auto* control = new QPushButton(QStringLiteral("x"), &window);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  std::string path, folder = dir_;
  bool checked = false;
  EXPECT_FALSE(ExecuteFileDialog(path, kFileDialogOpenImage, "", &folder, nullptr, HandleOfWidget(control)));
  EXPECT_EQ(seenParent, &window);
  seenParent = nullptr;
  EXPECT_FALSE(SaveEventFileDialog(path, checked, "rec", nullptr, &folder, HandleOfWidget(control)));
  EXPECT_EQ(seenParent, &window);

  // No owner, from inside a running modal dialog, no window active.
  TDialogBaseForm modal(&window);
  opener = &modal;
  std::vector<std::pair<const char*, std::function<void()>>> asks = {
      {"file dialog", [&] { ExecuteFileDialog(path, kFileDialogOpenImage, "", &folder, nullptr); }},
      {"event dialog", [&] { OpenEventFileDialog(path, checked, "", nullptr, &folder); }},
      {"warning", [] { ShowWarning("warning"); }},
      {"question", [] { AskConfirm("question", kButtonsYesNo); }},
  };
  std::vector<QWidget*> parents;
  QTimer::singleShot(0, [&] {
    for (auto& ask : asks) {
      QApplication::setActiveWindow(nullptr);
      seenParent = nullptr;
      ask.second();
      parents.push_back(seenParent);
    }
    modal.done(2);
  });
  modal.exec();
  ASSERT_EQ(parents.size(), asks.size());
  for (size_t i = 0; i < asks.size(); ++i) EXPECT_EQ(parents[i], &modal) << asks[i].first;
}

}  // namespace
}  // namespace tf
