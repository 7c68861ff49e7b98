// Saving from the main window onto names that are symbolic links or read-only files, through the
// program's own commands (File > Save, File > Save As): a link stays a link and the file it names
// gets the document; a read-only file is kept and the warning says why.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QMdiArea>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/qt/MainForm.h"
#include "app/qt/MainMenus.h"
#include "controls/qt/UiHosts.h"
#include "docwindow/qt/DrawWindowWidget.h"
#include "files/DocFile.h"
#include "paper/Paper.h"
#include "program/ActionTable.h"
#include "program/AppProfile.h"
#include "platform/Confirm.h"
#include "platform/FileDialog.h"
#include "platform/Registry.h"
#include "platform/ScopeExit.h"
#include "platform/Warning.h"
#include "support/TempFolder.h"
#include "support/qt/MouseDriver.h"

namespace tf {
namespace {

namespace fs = std::filesystem;
using namespace tf::test;

std::string BytesOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool IsLink(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

class SaveThroughLinks : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallUiHosts();
    ResetAppProfile();
    store_ = std::make_unique<CRegistry>(settings_.Path());
    AppProfile().SetRegistry(store_.get());
    AppProfile().LoadAll();
    AppProfile().silentFileIO = false;
    warningsBefore_ = SetWarningHost(&warnings_);
    confirmBefore_ = SetConfirmHost(&confirm_);
    dialogsBefore_ = SetFileDialogHost(&dialogs_);
    form_ = std::make_unique<TMainForm>(SMainFormStart{});
    form_->resize(900, 700);
    ASSERT_TRUE(ShowWindow(form_.get()));
    fs::create_directories(folder_.File("docs"));
    fs::create_directories(folder_.File("elsewhere"));
  }
  void TearDown() override {
    form_.reset();
    SetFileDialogHost(dialogsBefore_);
    SetConfirmHost(confirmBefore_);
    SetWarningHost(warningsBefore_);
    ResetAppProfile();
  }
  void Trigger(ActionId action) {
    form_->Menus()->UpdateAll();
    form_->Menus()->Action(action)->trigger();
    QApplication::processEvents();
  }
  // A document of w x h saved at path, then opened in its window.
  void OpenDocument(const std::string& path, int32_t w, int32_t h) {
    ASSERT_TRUE(form_->NewDocumentWindow(w, h, "d", false, 0, 72));
    ASSERT_TRUE(SaveDocFile(path, form_->ActiveDrawWindow()->Core().Document(), 0));
    form_->ActiveDrawWindow()->Core().SetModified(false);
    form_->OpenFile(path);
    ASSERT_EQ(form_->ActiveDrawWindow()->Core().DocumentPath(), path);
  }
  // The canvas width of the document a file holds, opened in a window of its own (0: none).
  int32_t WidthOfDocumentIn(const std::string& path) {
    TMainForm other{SMainFormStart{}};
    other.OpenFile(path);
    return other.ActiveDrawWindow() != nullptr ? other.ActiveDrawWindow()->Core().Document().canvasWidth : 0;
  }

  ScopedTempFolder settings_{"tf-links-settings"};
  ScopedTempFolder folder_{"tf-links"};
  std::unique_ptr<CRegistry> store_;
  std::unique_ptr<TMainForm> form_;
  RecordingWarningHost warnings_;
  ScriptedConfirmHost confirm_;
  ScriptedFileDialogHost dialogs_;
  WarningHost* warningsBefore_ = nullptr;
  ConfirmHost* confirmBefore_ = nullptr;
  FileDialogHost* dialogsBefore_ = nullptr;
};

// Save As onto a name that is a link (into another folder, relative) writes the document into the
// file the link names; the link stays, the window keeps the name it was given, and File > Save
// through it writes the same file again. A picture saved through a link likewise.
TEST_F(SaveThroughLinks, SaveAsOntoALinkWritesTheLinkedFileAndTheLinkStays) {
  ASSERT_TRUE(form_->NewDocumentWindow(48, 20, "d", false, 0, 72));
  const std::string real = folder_.File("elsewhere/real.tfi");
  std::ofstream(real, std::ios::binary) << "an older file";
  ::chmod(real.c_str(), 0640);
  const std::string link = folder_.File("docs/link.tfi");
  ASSERT_EQ(::symlink("../elsewhere/real.tfi", link.c_str()), 0);

  dialogs_.Choose(link);
  Trigger(kActFileSaveAs);
  ASSERT_EQ(dialogs_.Requests().size(), 1u);
  EXPECT_TRUE(IsLink(link));
  EXPECT_EQ(fs::read_symlink(link).string(), "../elsewhere/real.tfi");
  EXPECT_NE(BytesOf(real), "an older file");
  EXPECT_EQ(WidthOfDocumentIn(real), 48);
  EXPECT_EQ(fs::status(real).permissions() & fs::perms::all, fs::perms(0640));
  EXPECT_EQ(form_->ActiveDrawWindow()->Core().DocumentPath(), link);
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_.File("docs")), {}), 1);
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_.File("elsewhere")), {}), 1);

  // File > Save through the link, after the usual question.
  const std::string first = BytesOf(real);
  fs::remove(real);
  confirm_.Answer(kResultYes);
  Trigger(kActFileSave);
  ASSERT_EQ(confirm_.Questions().size(), 1u);
  EXPECT_EQ(confirm_.Questions()[0].text, "上書き保存してよろしいですか？\r    path = " + link);
  EXPECT_TRUE(IsLink(link));
  EXPECT_EQ(WidthOfDocumentIn(real), 48) << "a link whose file was removed makes it again";

  // A picture through an absolute link.
  const std::string png = folder_.File("elsewhere/picture.png");
  std::ofstream(png, std::ios::binary) << "old";
  const std::string pngLink = folder_.File("docs/picture.png");
  ASSERT_EQ(::symlink(png.c_str(), pngLink.c_str()), 0);
  dialogs_.Choose(pngLink);
  Trigger(kActFileSaveAs);
  EXPECT_TRUE(IsLink(pngLink));
  EXPECT_EQ(BytesOf(png).substr(1, 3), "PNG");
}

// File > Save of a document whose file was made read-only: the file is kept, and the warning
// keeps its text and adds the path and the reason. Save As onto a read-only file says the same
// reason under its own text.
TEST_F(SaveThroughLinks, ARefusedReadOnlyFileSaysWhy) {
  const std::string path = folder_.File("docs/locked.tfi");
  OpenDocument(path, 30, 10);
  const std::string before = BytesOf(path);
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
  warnings_.Clear();
  confirm_.Answer(kResultYes);
  Trigger(kActFileSave);
  ASSERT_EQ(confirm_.Questions().size(), 1u);
  ASSERT_FALSE(warnings_.Texts().empty());
  EXPECT_EQ(warnings_.Texts().back(), "上書き保存に失敗しました！\r    path = " + path +
                                          "\r    ファイルが読み取り専用のため書き込めません。");
  EXPECT_EQ(BytesOf(path), before);

  // Through a link to it, the same.
  const std::string link = folder_.File("elsewhere/locked-link.tfi");
  ASSERT_EQ(::symlink(path.c_str(), link.c_str()), 0);
  warnings_.Clear();
  dialogs_.Choose(link);
  Trigger(kActFileSaveAs);
  ASSERT_FALSE(warnings_.Texts().empty());
  EXPECT_EQ(warnings_.Texts().back(),
            link + "\rの保存に失敗しました!\r    ファイルが読み取り専用のため書き込めません。");
  EXPECT_EQ(BytesOf(path), before);
  EXPECT_TRUE(IsLink(link));

  // Another failure keeps the plain text: a folder where the file should be.
  const std::string folderPath = folder_.File("docs/folder.tfi");
  fs::create_directories(folderPath);
  dialogs_.Choose(folderPath);
  Trigger(kActFileSaveAs);
  ASSERT_FALSE(warnings_.Texts().empty());
  EXPECT_EQ(warnings_.Texts().back(), folderPath + "\rの保存に失敗しました!");
}

}  // namespace
}  // namespace tf
