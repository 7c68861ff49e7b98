/*
 * Tests the distort, pattern, cloud, scale, rotate and custom-kernel dialogs through a scripted
 * runner that passes each shown dialog to `script` as a TFormFilter. SetUp installs a paper host
 * with tool colours 0x102030 and 0xF0E0D0 and a warning host that records texts, and TearDown puts
 * the previous hosts back. Repeat state, filter memory and preview memory are reset around each
 * test. Ok here first calls Rest, so the last edit is applied before OK; As casts the form to the
 * dialog type a case expects.
 */
#include <gtest/gtest.h>

// The test documents first: their fields are named like Qt keywords.
#include "filters/FilterRunSupport.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QPushButton>
#include <QRadioButton>
#include <functional>

#include "filters/FilterCommands.h"
#include "filters/FilterCore.h"
#include "filters/FilterDialogRecords.h"
#include "filters/FilterDialogValues.h"
#include "filters/qt/CloudDialogs.h"
#include "filters/qt/DistortDialogs.h"
#include "filters/qt/FilterDialogsQt.h"
#include "filters/qt/PatternDialogs.h"
#include "filters/qt/PreviewFrame.h"
#include "platform/ByteOrder.h"
#include "platform/Clock.h"
#include "platform/Warning.h"
#include "controls/ColorValue.h"
#include "controls/qt/ColorCells.h"
#include "controls/qt/GraphicTrackbar.h"
#include "controls/qt/NumEdits.h"
#include "support/qt/MouseDriver.h"

namespace tf {
namespace {
using namespace tf::test;

// Runs the dialogs the commands open through a script instead of a modal loop.
class FilterDialogsMoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetFilterMemory();
    ResetFilterPreviewMemory();
    ResetRepeatFilter();
    host.hasToolColours = true;
    // The clouds and tiles dialogs open with these colours, reported with full alpha as 0xFF102030
    // and 0xFFF0E0D0.
    host.toolForeground = 0x00102030;
    host.toolBackground = 0x00F0E0D0;
    // The previous hosts are kept so TearDown can restore them.
    previousHost = SetPaperHost(&host);
    previousWarnings = SetWarningHost(&warnings);
    SetMillisecondSource([this] { return now; });
    InstallFilterDialogs([this](QDialog* dialog) {
      dialog->show();
      QCoreApplication::processEvents();
      auto* form = dynamic_cast<TFormFilter*>(dialog);
      EXPECT_NE(form, nullptr);
      ++shown;
      if (qEnvironmentVariableIsSet("TF_SHOT")) dialog->grab().save(QString("/tmp/w59-more-%1.png").arg(shown));
      // A dialog that is not a TFormFilter fails the check above and is answered with 2.
      const int32_t r = form != nullptr && script ? script(*form) : 2;
      dialog->hide();
      return r;
    });
  }
  void TearDown() override {
    UninstallFilterDialogs();
    SetMillisecondSource({});
    SetPaperHost(previousHost);
    SetWarningHost(previousWarnings);
    ResetFilterMemory();
    ResetFilterPreviewMemory();
    ResetRepeatFilter();
  }
  void Rest(TFormFilter& form) {
    now += 700;
    form.TimerTick();
  }
  int32_t Ok(TFormFilter& d) {
    // Rest comes before the click, so the last change is already in the applied block when OK
    // reads it.
    Rest(d);
    d.ButtonOK()->click();
    return d.result();
  }

  TestPaperHost host;
  PaperHost* previousHost = nullptr;
  RecordingWarningHost warnings;
  WarningHost* previousWarnings = nullptr;
  uint32_t now = 1000;
  int32_t shown = 0;
  std::function<int32_t(TFormFilter&)> script;
};

// Casts the form to the dialog type a case expects and records a test failure when it is another
// type.
template <class T>
T& As(TFormFilter& d) {
  auto* t = dynamic_cast<T*>(&d);
  EXPECT_NE(t, nullptr);
  return *t;
}

// Each dialog on a moved layer with a selection: a change, OK; one run, one packet, one undo
// step; Filter > Repeat builds the confirmed block; the recording replays byte-identical.
TEST_F(FilterDialogsMoreTest, EachDialogChangesConfirmsRepeatsAndReplays) {
  struct Case {
    FilterKey key;
    std::function<void(TFormFilter&)> change;
    // Repeat draws a fresh seed into these bytes. The comparison copies the confirmed seed over
    // them, and Redo stands in for Repeat's picture.
    std::vector<int32_t> seedBytes;  // bytes of the block that take a new seed at Repeat
  };
  const Case cases[] = {
      {FilterKey::Tiles, [](TFormFilter& d) { As<TFormTiles4>(d).NumW().Num().SetValue(12); }, {}},
      {FilterKey::RadialBlur,
       [](TFormFilter& d) {
         As<TFormRadialBlur4>(d).NumA().Num().SetValue(9);
         As<TFormRadialBlur4>(d).NumL().Num().SetValue(6);
       },
       {}},
      {FilterKey::Polar, [](TFormFilter& d) { As<TFormPolarCoordinates4>(d).RadM()->button(1)->click(); }, {}},
      {FilterKey::Rotate, [](TFormFilter& d) { As<TFormRotate4>(d).NumA().Num().SetValue(33); }, {}},
      {FilterKey::Scale, [](TFormFilter& d) { As<TFormScale4>(d).Model().numWS.SetValue(150); }, {}},
      {FilterKey::Wave, [](TFormFilter& d) { As<TFormWave4>(d).Row(1).Num().SetValue(30); }, {}},
      {FilterKey::Twirl, [](TFormFilter& d) { As<TFormTwirl4>(d).NumA().Num().SetValue(-200); }, {}},
      {FilterKey::CloudsRock, [](TFormFilter& d) { As<TFormClouds4>(d).NumC().Num().SetValue(250); }, {8, 9, 10, 11}},
      {FilterKey::Plasma, [](TFormFilter& d) { As<TFormPlasma4>(d).NumO().Num().SetValue(60); }, {0, 1, 2, 3}},
      {FilterKey::Custom, [](TFormFilter& d) { As<TFormCustom4>(d).Weight(0).SetValue(5); }, {}},
  };
  FilterDocument f(90, 70);
  ASSERT_TRUE(f.ok);
  TPaper& paper = f.Paper();
  // Moves the layer and selects a rectangle, so each filter runs on a moved layer with a
  // selection.
  ASSERT_TRUE(paper.OffsetLayerGrow(f.Flow(), 0, true, 5, -7, 3));
  ASSERT_TRUE(paper.SelectRect(f.Flow(), 0, true, 0, TPoint{6, 5}, TPoint{70, 54}));
  for (const Case& c : cases) {
    SCOPED_TRACE(FilterRow(c.key).keyName);
    std::vector<uint8_t> confirmed;
    script = [&](TFormFilter& d) {
      c.change(d);
      const int32_t r = Ok(d);
      // The custom block keeps its 5x5 kernel behind a pointer, so the kernel bytes are copied
      // from `data`; the other dialogs give a flat block of GetParamSize bytes.
      if (c.key == FilterKey::Custom) {
        const auto& b = *static_cast<const SFilterParam50*>(d.GetParams());
        confirmed.assign(b.data, b.data + kKernel5x5Bytes);
      } else {
        const auto* b = static_cast<const uint8_t*>(d.GetParams());
        confirmed.assign(b, b + d.GetParamSize());
      }
      return r;
    };
    const std::vector<uint32_t> before = LayerPixels(paper, 0);
    const int32_t committed = f.Events().committed();
    ASSERT_TRUE(RunFilterCommand(c.key, paper, f.Flow(), 0, false));
    EXPECT_GT(f.Events().committed(), committed);
    const std::vector<uint32_t> after = LayerPixels(paper, 0);
    EXPECT_NE(after, before);
    SRectWH rect{};
    // One Undo restores the starting pixels, which shows the run added a single undo step.
    ASSERT_TRUE(paper.Undo(f.Flow(), 0, rect));
    EXPECT_EQ(LayerPixels(paper, 0), before);
    if (c.seedBytes.empty()) {
      // Filter > Repeat on the same selection paints what the dialog's OK painted.
      ASSERT_TRUE(RunRepeatFilter(paper, f.Flow(), 0, true));
      EXPECT_EQ(LayerPixels(paper, 0), after);
    } else {
      ASSERT_TRUE(paper.Redo(f.Flow(), 0, rect));
      EXPECT_EQ(LayerPixels(paper, 0), after);
    }
    // Repeat's block (the zoom blur and scale here scaled from the selection to the layer).
    std::vector<uint8_t> repeat;
    if (c.key == FilterKey::Custom) {
      // LoadLastFilter writes the custom kernel through the block's `data` pointer into this
      // vector.
      std::vector<uint8_t> data(kKernel5x5Bytes);
      SFilterParam50 b{};
      InitFilterBlock50(b, 1, kKernel5x5Bytes);
      b.data = data.data();
      ASSERT_TRUE(LoadLastFilter(c.key, &b, f.Layer()));
      repeat = data;
    } else {
      repeat.assign(static_cast<size_t>(FilterRow(c.key).blockSize), 0);
      ASSERT_TRUE(LoadLastFilter(c.key, repeat.data(), f.Layer()));
      for (int32_t i : c.seedBytes) repeat[static_cast<size_t>(i)] = confirmed[static_cast<size_t>(i)];
    }
    // These two blocks are scaled from the selection to the layer, so they are allowed to differ
    // from the confirmed bytes.
    if (c.key != FilterKey::RadialBlur && c.key != FilterKey::Scale) {
      EXPECT_EQ(repeat, confirmed);
    }
    EXPECT_EQ(RepeatFilterName(), FilterRow(c.key).name);
  }
  // Plays back the recording saved under the temp directory; the replayed layer must match the
  // final layer.
  HeadlessPlaybackWindow b;
  ASSERT_TRUE(PlaySavedRecording(paper, ::testing::TempDir() + "/w59-dialogs.tfe", b));
  EXPECT_EQ(LayerPixels(b.Paper(), 0), LayerPixels(paper, 0));
}

// Cancel after canvas previews leaves the layer byte for byte, records and remembers nothing.
TEST_F(FilterDialogsMoreTest, CancelAfterPreviewsLeavesTheLayer) {
  FilterDocument f(80, 60);
  ASSERT_TRUE(f.ok);
  MaskOfRect(f, TRect{10, 8, 70, 50});
  const std::vector<uint32_t> original = LayerPixels(f.Paper(), 0);
  const int32_t committed = f.Events().committed();
  for (FilterKey key : {FilterKey::Rotate, FilterKey::Plasma, FilterKey::Tiles, FilterKey::Twirl}) {
    SCOPED_TRACE(FilterRow(key).keyName);
    const std::vector<uint8_t> remembered(FilterMemory(key).block, FilterMemory(key).block + 24);
    script = [&](TFormFilter& d) {
      EXPECT_TRUE(d.CheckBoxPreview()->isChecked());
      EXPECT_TRUE(d.Core()->PreviewDirty());
      if (key == FilterKey::Rotate) As<TFormRotate4>(d).NumA().Num().SetValue(45);
      if (key == FilterKey::Plasma) As<TFormPlasma4>(d).BtnR()->click();
      if (key == FilterKey::Tiles) As<TFormTiles4>(d).RadT()->click();
      if (key == FilterKey::Twirl) As<TFormTwirl4>(d).NumA().Num().SetValue(300);
      Rest(d);
      EXPECT_NE(LayerPixels(f.Paper(), 0), original);  // the canvas shows the preview
      d.ButtonCancel()->click();
      return d.result();
    };
    EXPECT_FALSE(RunFilterCommand(key, f.Paper(), f.Flow(), 0, false));
    EXPECT_EQ(LayerPixels(f.Paper(), 0), original);
    EXPECT_EQ(f.Events().committed(), committed);
    EXPECT_EQ(std::vector<uint8_t>(FilterMemory(key).block, FilterMemory(key).block + 24), remembered);
  }
}

// The pad and the number edits move together within half the 60 x 42 selection: -30 to 30 across
// and -21 to 21 down. A press at the corner gives (-30, -21), and a drag past the right edge
// clamps the horizontal value to 30.
TEST_F(FilterDialogsMoreTest, ZoomBlurPadAndNumbersMoveTogether) {
  FilterDocument f(100, 80);
  ASSERT_TRUE(f.ok);
  MaskOfRect(f, TRect{10, 8, 70, 50});  // Bounds 60 x 42
  script = [&](TFormFilter& form) {
    auto& d = As<TFormRadialBlur4>(form);
    EXPECT_FALSE(d.CheckBoxPreview()->isChecked());  // the zoom blur opens without the canvas preview
    EXPECT_FLOAT_EQ(d.NumL().Num().ValueMin(), -30);
    EXPECT_FLOAT_EQ(d.NumT().Num().ValueMax(), 21);
    EXPECT_FLOAT_EQ(d.Pad()->HorzPos(), 0.5f);
    // A press at the pad's left and top edges (2, 2), then a drag beyond the right edge.
    TTrackArea* pad = d.Pad();
    Press(pad, QPoint(2, 2));
    EXPECT_FLOAT_EQ(d.NumL().Value(), -30);
    EXPECT_FLOAT_EQ(d.NumT().Value(), -21);
    MoveTo(pad, QPoint(pad->width() + 40, 2));
    EXPECT_FLOAT_EQ(d.NumL().Value(), 30);
    Release(pad, QPoint(pad->width() + 40, 2));
    EXPECT_FALSE(pad->Dragging());
    // Setting the vertical number back to 0 re-centres the pad's vertical position at 0.5.
    d.NumT().Num().SetValue(0);
    EXPECT_FLOAT_EQ(pad->VertPos(), 0.5f);
    Rest(d);
    // The applied block starts with the horizontal offset as a little-endian int16.
    EXPECT_EQ(LoadLE<int16_t>(static_cast<const uint8_t*>(d.GetAppliedParams())), 30);
    return 2;
  };
  EXPECT_FALSE(RunFilterCommand(FilterKey::RadialBlur, f.Paper(), f.Flow(), 0, false));
  EXPECT_EQ(shown, 1);
  // Cancelled: the remembered selection size is still the start's.
  EXPECT_EQ(LoadLE<int32_t>(FilterMemory(FilterKey::RadialBlur).inlineBytes), 256);
}

// Clouds open with the tool colours and a width limit of 64, the canvas width. Re-creating changes
// the seed at byte 8, while a contrast change keeps it; contrast is the uint16 at byte 16.
TEST_F(FilterDialogsMoreTest, CloudsOpenWithToolColoursAndKeepTheKindsContrast) {
  FilterDocument f(64, 48);
  ASSERT_TRUE(f.ok);
  script = [&](TFormFilter& form) {
    auto& d = As<TFormClouds4>(form);
    SColorValue c;
    d.Cell1()->GetColor(c);
    EXPECT_EQ(ColorValueToBGRA(c, 255), 0xFF102030u);
    d.Cell2()->GetColor(c);
    EXPECT_EQ(ColorValueToBGRA(c, 255), 0xFFF0E0D0u);
    EXPECT_FALSE(d.NumS().Track()->isEnabled());
    EXPECT_FLOAT_EQ(d.NumW().Num().ValueMax(), 64);
    // "再作成(&R)" shows a new pattern at once; the contrast alone keeps the seed.
    const uint32_t seed = d.Seed();
    // Moves the fake clock on before re-creating.
    now += 3;
    d.ButtonR()->click();
    EXPECT_NE(d.Seed(), seed);
    EXPECT_EQ(LoadLE<uint32_t>(static_cast<const uint8_t*>(d.GetAppliedParams()) + 8), d.Seed());
    d.NumC().Num().SetValue(420);
    Rest(d);
    EXPECT_EQ(LoadLE<uint32_t>(static_cast<const uint8_t*>(d.GetAppliedParams()) + 8), d.Seed());
    EXPECT_EQ(LoadLE<uint16_t>(static_cast<const uint8_t*>(d.GetAppliedParams()) + 16), 420);
    // Wrap around off: the tile is the store.
    d.CheckA()->setChecked(false);
    // With wrap-around off, the width edit is disabled and block byte 12 holds 64.
    EXPECT_FALSE(d.NumW().Edit()->isEnabled());
    EXPECT_EQ(LoadLE<uint16_t>(static_cast<const uint8_t*>(d.GetParams()) + 12), 64);
    d.RadR()->click();
    EXPECT_TRUE(d.NumS().Track()->isEnabled());
    EXPECT_FLOAT_EQ(d.NumC().Value(), 100);  // rock's own contrast
    d.ButtonCancel()->click();
    return d.result();
  };
  EXPECT_FALSE(RunFilterCommand(FilterKey::CloudsRock, f.Paper(), f.Flow(), 0, false));
  // The rock switch brought its own contrast of 100, yet the plain kind's 420 is kept even though
  // the dialog was cancelled.
  EXPECT_FLOAT_EQ(CloudsKindContrast(false), 420);  // kept though cancelled
}

// Tiles open with colours 1 and 2 from the tool, and colour 3 is applied as soon as it is set.
// Scale locks the two percentages together up to 1600 %, so a 48-pixel height becomes 768. Rotate
// reopens at 0, while Repeat keeps the confirmed angle.
TEST_F(FilterDialogsMoreTest, TilesCellsScaleLockAndRotateOpening) {
  FilterDocument f(64, 48);
  ASSERT_TRUE(f.ok);
  script = [&](TFormFilter& form) {
    auto& d = As<TFormTiles4>(form);
    EXPECT_EQ(d.GetColor1(), 0xFF102030u);
    EXPECT_EQ(d.GetColor2(), 0xFFF0E0D0u);
    EXPECT_FALSE(d.NumO(2).Edit()->isEnabled());
    d.Chk3()->setChecked(true);
    EXPECT_TRUE(d.NumO(2).Edit()->isEnabled());
    d.SetColor3(0xFF0000FFu);
    EXPECT_EQ(d.GetColor3(), 0xFF0000FFu);
    EXPECT_EQ(static_cast<const uint8_t*>(d.GetAppliedParams())[1], 1);  // applied at once
    return Ok(d);
  };
  EXPECT_TRUE(RunFilterCommand(FilterKey::Tiles, f.Paper(), f.Flow(), 0, false));

  script = [&](TFormFilter& form) {
    auto& d = As<TFormScale4>(form);
    EXPECT_TRUE(d.ChkC()->isChecked());
    EXPECT_FLOAT_EQ(d.Model().numW.Value(), 64);
    // The track's far end is 1600 %. With the lock on, the height follows: 48 × 16 = 768 pixels.
    d.TrackWS()->SetPosition(1.0f);  // the far end: 1600 %
    EXPECT_FLOAT_EQ(d.Model().numWS.Value(), 1600);
    EXPECT_FLOAT_EQ(d.Model().numHS.Value(), 1600);
    EXPECT_FLOAT_EQ(d.Model().numH.Value(), 48 * 16);
    EXPECT_FLOAT_EQ(d.TrackHS()->GetPosition(), 1.0f);
    d.ChkC()->setChecked(false);
    d.ButtonR()->click();
    EXPECT_TRUE(d.ChkC()->isChecked());
    EXPECT_FLOAT_EQ(d.Model().numW.Value(), 64);
    d.ChkC()->setChecked(false);
    // With the lock off, changing the width to 50 % leaves the height scale at 100 %.
    d.Model().numWS.SetValue(50);
    EXPECT_FLOAT_EQ(d.Model().numHS.Value(), 100);
    return Ok(d);
  };
  EXPECT_TRUE(RunFilterCommand(FilterKey::Scale, f.Paper(), f.Flow(), 0, false));
  EXPECT_EQ(FilterMemory(FilterKey::Scale).block[8], 1);  // the lock remembered on

  // The rotate dialog opens at 0 each time; Repeat still turns by the confirmed angle.
  for (int32_t round = 0; round < 2; ++round) {
    script = [&](TFormFilter& form) {
      auto& d = As<TFormRotate4>(form);
      EXPECT_FLOAT_EQ(d.NumA().Value(), 0);
      d.NumA().Num().SetValue(20);
      d.ButtonR()->click();
      EXPECT_FLOAT_EQ(d.NumA().Value(), 0);
      d.NumA().Num().SetValue(20);
      return Ok(d);
    };
    EXPECT_TRUE(RunFilterCommand(FilterKey::Rotate, f.Paper(), f.Flow(), 0, false));
  }
  uint8_t block[8];
  ASSERT_TRUE(LoadLastFilter(FilterKey::Rotate, block, f.Layer()));
  float angle;
  std::memcpy(&angle, block, 4);
  // An angle of 20 entered in the dialog is stored in Repeat's block as the float -20.
  EXPECT_FLOAT_EQ(angle, -20);
}

// A slot's exception cancels the dialog and reaches the command's report.
TEST_F(FilterDialogsMoreTest, AnExceptionInASlotReachesTheCommand) {
  FilterDocument f(64, 48);
  ASSERT_TRUE(f.ok);
  const std::vector<uint32_t> original = LayerPixels(f.Paper(), 0);
  script = [&](TFormFilter& form) {
    auto& d = As<TFormTwirl4>(form);
    d.NumA().Num().OnChange = [&d](TNumMngr*) { d.Guard([] { throw std::runtime_error("slot failed"); }); };
    d.NumA().Num().SetValue(10);
    EXPECT_TRUE(d.PendingException() != nullptr);
    return d.result();
  };
  EXPECT_FALSE(RunFilterCommand(FilterKey::Twirl, f.Paper(), f.Flow(), 0, false));
  EXPECT_EQ(LayerPixels(f.Paper(), 0), original);
  ASSERT_FALSE(warnings.Texts().empty());
  EXPECT_NE(warnings.Texts().back().find("slot failed"), std::string::npos) << warnings.Texts().back();
}

}  // namespace
}  // namespace tf
