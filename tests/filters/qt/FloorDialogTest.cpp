/*
 * Drives the floor filter's dialog through scripts instead of a modal loop, with scripted file
 * choices and recorded warnings in place of the real hosts. The test cancels after switching
 * textures and finds the layer unchanged. It then loads an unreadable file and a readable PNG,
 * returns the floor to the layer and confirms with OK. Afterwards it checks the remembered values,
 * rebuilds the repeat block with LoadLastFloor and repeats without opening a dialog.
 */
#include <gtest/gtest.h>

// The test documents first: their fields are named like Qt keywords.
#include "filters/FilterRunSupport.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QPushButton>
#include <QRadioButton>
#include <cstdio>
#include <fstream>

#include "filters/FilterCommands.h"
#include "filters/FilterCore.h"
#include "filters/FilterDialogValues.h"
#include "filters/qt/FilterDialogsQt.h"
#include "filters/qt/FloorDialog.h"
#include "platform/ByteOrder.h"
#include "platform/Clock.h"
#include "platform/FileDialog.h"
#include "platform/Warning.h"
#include "controls/NumMngr.h"
#include "controls/qt/ColorCells.h"

namespace tf {
namespace {
using namespace tf::test;

class FloorDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetFilterMemory();
    ResetFilterPreviewMemory();
    SetMillisecondSource([this] { return now; });
    // SetFileDialogHost and SetWarningHost hand back the hosts they replace, and TearDown puts
    // those back.
    previousFiles = SetFileDialogHost(&files);
    previousWarnings = SetWarningHost(&warnings);
    InstallFilterDialogs([this](QDialog* dialog) {
      dialog->show();
      QCoreApplication::processEvents();
      ++shown;
      // shown is counted before the cast, so a dialog of another type still counts; its script is
      // then skipped and 2 returned.
      auto* d = dynamic_cast<TFormFloor4*>(dialog);
      EXPECT_NE(d, nullptr);
      const int32_t r = d != nullptr && script ? script(*d) : 2;
      dialog->hide();
      return r;
    });
  }
  void TearDown() override {
    UninstallFilterDialogs();
    SetFileDialogHost(previousFiles);
    SetWarningHost(previousWarnings);
    SetMillisecondSource({});
    ResetFilterMemory();
    ResetFilterPreviewMemory();
  }
  // The fake clock handed to SetMillisecondSource; a script adds 700 before TimerTick so that an
  // edited value counts as rested.
  uint32_t now = 1000;
  int32_t shown = 0;
  std::function<int32_t(TFormFloor4&)> script;
  ScriptedFileDialogHost files;
  FileDialogHost* previousFiles = nullptr;
  RecordingWarningHost warnings;
  WarningHost* previousWarnings = nullptr;
};

TEST_F(FloorDialogTest, TexturesFromFilesAndTheLayerOkAndRepeat) {
  FilterDocument f(80, 60);
  ASSERT_TRUE(f.ok);
  const std::vector<uint32_t> original = LayerPixels(f.Paper(), 0);
  const std::string good = std::string(TF_TEST_DATA_DIR) + "/floor_texture.png";
  const std::string bad = ::testing::TempDir() + "w60_not_a_picture.png";
  {
    std::ofstream out(bad, std::ios::binary);
    out << "not a picture";
  }
  // Cancel after every switch: the layer stays.
  script = [&](TFormFloor4& d) {
    EXPECT_EQ(d.windowTitle().toStdString(), "床");
    EXPECT_TRUE(d.RadC()->isChecked());  // opens with colour fog, whatever the memory says
    // Before any file is chosen, the value at offset 47 is 80 here, matching this document's
    // 80-pixel width.
    EXPECT_EQ(LoadLE<int16_t>(d.Current().values + 47), 80);  // the filter rectangle
    d.ChkR()->setChecked(false);
    // With ChkR cleared, ChkF and Btn(1) are disabled so at least one texture stays on; rechecking
    // ChkR enables ChkF again.
    EXPECT_FALSE(d.ChkF()->isEnabled());  // one texture always stays in use
    EXPECT_FALSE(d.Btn(1)->isEnabled());
    d.ChkR()->setChecked(true);
    EXPECT_TRUE(d.ChkF()->isEnabled());
    d.Num(TFormFloor4::kH).SetValue(30);
    now += 700;
    d.TimerTick();
    d.ButtonCancel()->click();
    return d.result();
  };
  EXPECT_FALSE(RunFilterCommand(FilterKey::Floor, f.Paper(), f.Flow(), 0, false));
  EXPECT_EQ(LayerPixels(f.Paper(), 0), original);

  script = [&](TFormFloor4& d) {
    // An unreadable file: the warning with its path, the texture as it was.
    files.Choose(bad);
    d.Btn(1)->click();
    EXPECT_FALSE(d.FromFile(0));
    EXPECT_FALSE(d.Btn(2)->isEnabled());
    EXPECT_EQ(warnings.Texts().size(), 1u);
    if (!warnings.Texts().empty()) {
      EXPECT_EQ(warnings.Texts()[0], "画像ファイルを開くことができませんでした！\r    path = " + bad);
    }
    // The Python-made PNG: the ceiling from the file, its size recorded, "解除" enabled.
    files.Choose(good);
    d.Btn(1)->click();
    EXPECT_TRUE(d.FromFile(0));
    EXPECT_TRUE(d.Btn(2)->isEnabled());
    // The readable PNG's size lands at offsets 47 and 49 (64 and 32), replacing the 80 seen before
    // any file.
    EXPECT_EQ(LoadLE<int16_t>(d.Current().values + 47), 64);
    EXPECT_EQ(LoadLE<int16_t>(d.Current().values + 49), 32);
    EXPECT_EQ(d.Current().ceiling.path, good);
    EXPECT_EQ(*d.Current().ceiling.image->Pixel(0, 0) & 0xFFu, 200u);
    // The floor from a file, then back to the layer over the canvas area.
    files.Choose(good);
    d.Btn(3)->click();
    EXPECT_TRUE(d.FromFile(1));
    // Btn(4) returns the floor to the layer: offset 51 goes back to 80 and the button disables
    // itself.
    d.Btn(4)->click();
    EXPECT_FALSE(d.FromFile(1));
    EXPECT_FALSE(d.Btn(4)->isEnabled());
    EXPECT_EQ(LoadLE<int16_t>(d.Current().values + 51), 80);
    d.RadT()->setChecked(true);
    EXPECT_FALSE(d.Cell()->isEnabled());
    d.Num(TFormFloor4::kY).SetValue(20);
    d.ButtonOK()->click();
    return d.result();
  };
  const int32_t committedBefore = f.Events().committed();
  EXPECT_TRUE(RunFilterCommand(FilterKey::Floor, f.Paper(), f.Flow(), 0, false));
  EXPECT_GT(f.Events().committed(), committedBefore);
  const std::vector<uint32_t> floored = LayerPixels(f.Paper(), 0);
  EXPECT_NE(floored, original);
  const SFilterMemory& m = FilterMemory(FilterKey::Floor);
  EXPECT_EQ(m.floorValues[41], 1);
  EXPECT_EQ(m.floorValues[43], 1);
  ASSERT_TRUE(m.floorPictures[0] != nullptr);

  // Repeat: the ceiling picture remembered from the file, the floor afresh from the layer.
  SFltFloor block{};
  InitFloorBlock(block);
  TMTC ceiling, floorPicture;
  block.ceiling.image = &ceiling;
  block.floor.image = &floorPicture;
  ASSERT_TRUE(LoadLastFloor(&block, f.Layer()));
  EXPECT_EQ(*ceiling.Pixel(10, 10), *m.floorPictures[0]->Pixel(10, 10));
  EXPECT_EQ(LoadLE<int16_t>(block.values + 47), 64);
  EXPECT_EQ(LoadLE<int16_t>(block.values + 51), 80);
  // With the final true no dialog opens, so shown stays at the two openings made by the scripts.
  EXPECT_TRUE(RunFilterCommand(FilterKey::Floor, f.Paper(), f.Flow(), 0, true));
  EXPECT_EQ(shown, 2);
  std::remove(bad.c_str());
}

}  // namespace
}  // namespace tf
