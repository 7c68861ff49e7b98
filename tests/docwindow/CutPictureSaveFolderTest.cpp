// A picture cut to the canvas limit opens in a window that keeps no path to save over, but its
// document still names the file it came from: the save dialogs of that window start in the
// picture's folder: a layer's save always, Save As and the recording's save when the settings ask
// for the document's folder (else in the stored folder).
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "docwindow/DrawWindowCommands.h"
#include "docwindow/DrawWindowFakes.h"
#include "platform/FileDialog.h"
#include "program/AppProfile.h"
#include "support/TempFolder.h"

namespace tf {
namespace {

using test::DrawWindowTestScope;
using test::FakeWindow;

class CutPictureSaveFolderTest : public ::testing::Test {
 protected:
  void SetUp() override { previous_ = SetFileDialogHost(&files_); }
  void TearDown() override { SetFileDialogHost(previous_); }

  DrawWindowTestScope scope_;
  ScriptedFileDialogHost files_;
  test::ScopedTempFolder pictures_{"cut-picture"};
  test::ScopedTempFolder stored_{"cut-stored"};

 private:
  FileDialogHost* previous_ = nullptr;
};

TEST_F(CutPictureSaveFolderTest, TheSaveDialogsOfACutPictureStartInThePicturesFolder) {
  ASSERT_FALSE(pictures_.Path().empty());
  ASSERT_FALSE(stored_.Path().empty());
  struct Save {
    const char* name;
    int32_t kind;
    bool followsSetting;  // the document's folder only when the settings ask for it
    std::function<bool(TDrawWindow&)> run;
  };
  const Save saves[] = {
      {"Save As", kFileDialogSaveDocument, true, [](TDrawWindow& w) { return SaveAs(w); }},
      {"a layer's save", kFileDialogExportPicture, false, [](TDrawWindow& w) { return SaveLayerAs(w, 0); }},
      {"the recording's save", kFileDialogSaveEvents, true, [](TDrawWindow& w) { return SaveEvents(w, false); }},
  };
  for (const bool documentFolder : {true, false}) {
    for (const Save& save : saves) {
      SCOPED_TRACE(std::string(save.name) + (documentFolder ? ", the document's folder first" : ", the stored folder"));
      CAppProfile& profile = AppProfile();
      profile.FileIODir = documentFolder ? 1 : 0;
      profile.loadPath = stored_.Path();
      FakeWindow w(40, 30);
      ASSERT_TRUE(w.ok);
      // What opening a picture too large for the canvas leaves: no path of the window's own, the
      // document named after the picture's file.
      w.Paper().filePath = pictures_.File("wide.png");
      ASSERT_TRUE(w.window->DocumentPath().empty());
      ASSERT_TRUE(CanSaveEvents(*w.window));
      files_.Clear();
      files_.Cancel();
      EXPECT_FALSE(save.run(*w.window));
      ASSERT_EQ(files_.Requests().size(), 1u);
      EXPECT_EQ(files_.Requests()[0].kind, save.kind);
      EXPECT_EQ(files_.Requests()[0].folder,
                documentFolder || !save.followsSetting ? pictures_.Path() : stored_.Path());
    }
  }
}

}  // namespace
}  // namespace tf
