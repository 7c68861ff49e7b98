// The nib frame's "読み込み(&I)...": a file that cannot be read as a picture is warned about with
// its path and leaves the bitmap nib as it was (the one set, or none), with no change reported; a
// picture read becomes the nib.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "editors/BrushEditorCore.h"
#include "editors/qt/BrushEditor.h"
#include "platform/FileDialog.h"
#include "platform/Warning.h"
#include "program/AppProfile.h"
#include "raster/FlatImage.h"
#include "support/TempFolder.h"

namespace tf {
namespace {

// What the frame shows of its bitmap nib.
struct NibSeen {
  bool image = false;
  std::vector<uint8_t> bytes;
  int32_t width = 0, height = 0;
  float scale = 0, radius = 0;
  bool removable = false;
  bool operator==(const NibSeen&) const = default;
};

NibSeen Seen(TFramePenNibEditor& frame) {
  CNibFrameCore& core = frame.Core();
  NibSeen s;
  s.image = core.HasImage();
  if (const TChannel* c = core.Channel()) {
    s.width = c->Width();
    s.height = c->Height();
    for (int32_t y = 0; y < c->Height(); ++y)
      for (int32_t x = 0; x < c->Width(); ++x) s.bytes.push_back(c->GetPixel(x, y));
  }
  s.scale = core.numScale.GetValue();
  s.radius = core.numRadius.GetValue();
  s.removable = frame.RemoveButton()->isEnabled();
  return s;
}

class NibPictureLoadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previousFiles_ = SetFileDialogHost(&files_);
    previousWarnings_ = SetWarningHost(&warnings_);
    loadPath_ = AppProfile().loadPath;
    AppProfile().loadPath = folder_.Path();
  }
  void TearDown() override {
    AppProfile().loadPath = loadPath_;
    SetWarningHost(previousWarnings_);
    SetFileDialogHost(previousFiles_);
  }
  ScriptedFileDialogHost files_;
  RecordingWarningHost warnings_;
  test::ScopedTempFolder folder_{"nib-picture"};

 private:
  FileDialogHost* previousFiles_ = nullptr;
  WarningHost* previousWarnings_ = nullptr;
  std::string loadPath_;
};

TEST_F(NibPictureLoadTest, AFileThatIsNoPictureLeavesTheNibAsItWas) {
  ASSERT_FALSE(folder_.Path().empty());
  const std::string notPicture = folder_.File("not-a-picture.png");
  std::ofstream(notPicture) << "no picture";
  const std::string missing = folder_.File("missing.bmp");
  const std::string picture = std::string(TF_TEST_DATA_DIR) + "/py_24bit_3x2.bmp";
  for (const bool withNib : {false, true}) {
    for (const std::string& path : {notPicture, missing}) {
      SCOPED_TRACE(path + (withNib ? ", a bitmap nib set" : ", no bitmap nib"));
      CNibFrameCore core;
      TFramePenNibEditor frame(core, {}, nullptr);
      if (withNib) {
        TMTC nib(7, 5);
        for (int32_t y = 0; y < 5; ++y)
          for (int32_t x = 0; x < 7; ++x) *nib.Pixel(x, y) = 0xFF000000u | static_cast<uint32_t>(x * 30 + y * 9);
        ASSERT_TRUE(core.SetImageFromPicture(&nib));
        frame.Refresh();
      }
      int32_t changes = 0;
      core.OnChange = [&changes] { ++changes; };
      const NibSeen before = Seen(frame);
      ASSERT_EQ(before.image, withNib);
      warnings_.Clear();
      files_.Clear();
      files_.Choose(path);
      QTest::mouseClick(frame.LoadButton(), Qt::LeftButton);
      ASSERT_EQ(files_.Requests().size(), 1u);
      EXPECT_EQ(files_.Requests()[0].kind, kFileDialogOpenImage);
      EXPECT_EQ(Seen(frame), before);
      EXPECT_EQ(changes, 0);
      ASSERT_EQ(warnings_.Texts().size(), 1u);
      EXPECT_EQ(warnings_.Texts()[0], "画像ファイルを開くことができませんでした！\r    path = " + path);

      // A picture read becomes the nib, and the change is reported.
      files_.Choose(picture);
      QTest::mouseClick(frame.LoadButton(), Qt::LeftButton);
      const NibSeen loaded = Seen(frame);
      EXPECT_TRUE(loaded.image);
      EXPECT_EQ(loaded.width, 3);
      EXPECT_EQ(loaded.height, 2);
      EXPECT_TRUE(loaded.removable);
      EXPECT_GE(changes, 1);
      EXPECT_EQ(warnings_.Texts().size(), 1u);
    }
  }
}

}  // namespace
}  // namespace tf
