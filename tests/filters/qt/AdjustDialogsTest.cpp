/*
 * Tests the levels, colour-adjust and gradient-map dialogs by running their filter commands with a
 * scripted dialog runner in place of the modal loop. SetUp installs a runner that shows each
 * dialog, counts it in `shown`, and hands it to the current `script`, whose return value becomes
 * the dialog's result; RunFilterCommand then reports whether the filter was committed. The
 * fixture's `now` replaces the millisecond clock, and Rest moves it on before calling TimerTick,
 * so pending edits reach the applied parameters without waiting. Filter memory and preview memory
 * are reset before and after each test, so remembered values start clean in every case.
 */
#include <gtest/gtest.h>

// The test documents first: their fields are named like Qt keywords.
#include "filters/FilterRunSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QCoreApplication>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <functional>

#include "filters/AdjustDialogValues.h"
#include "filters/FilterCommands.h"
#include "filters/FilterCore.h"
#include "filters/FilterDialogValues.h"
#include "filters/qt/AdjustDialogs.h"
#include "filters/qt/FilterDialogsQt.h"
#include "filters/qt/PreviewFrame.h"
#include "paint/GradientSet.h"
#include "paper/DocumentWindow.h"
#include "platform/ByteOrder.h"
#include "platform/Clock.h"
#include "platform/Debug.h"
#include "controls/NumMngr.h"
#include "controls/qt/GraphicTrackbar.h"
#include "controls/qt/NumEdits.h"

namespace tf {
namespace {
using namespace tf::test;

// Runs each dialog the commands open through a script instead of a modal loop.
class AdjustDialogsTest : public ::testing::Test {
 protected:
  // Without a script the runner returns 2. The scripts also return 2 when they leave without OK,
  // and every such run here makes the command return false.
  void SetUp() override {
    ResetFilterMemory();
    ResetFilterPreviewMemory();
    // The lambda captures `this`, so TearDown must clear the source before the fixture goes away.
    SetMillisecondSource([this] { return now; });
    InstallFilterDialogs([this](QDialog* dialog) {
      dialog->show();
      QCoreApplication::processEvents();
      ++shown;
      // Setting TF_SHOT saves a picture of each shown dialog, numbered by the running count.
      if (qEnvironmentVariableIsSet("TF_SHOT")) dialog->grab().save(QString("/tmp/w60-%1.png").arg(shown));
      const int32_t r = script ? script(dialog) : 2;
      // The dialog is hidden before its result goes back to the command, whatever path the script
      // took.
      dialog->hide();
      return r;
    });
  }
  void TearDown() override {
    UninstallFilterDialogs();
    // The gradient test installs a list factory. Clearing it here keeps later tests on the no-list
    // path.
    SetGradientMapListFactory({});
    SetMillisecondSource({});
    ResetFilterMemory();
    ResetFilterPreviewMemory();
  }
  // Moves the clock on by 700 ms and ticks the form, so the last edit appears in GetAppliedParams;
  // the levels test checks this with an input minimum of 60.
  void Rest(TFormFilter& form) {
    now += 700;
    form.TimerTick();
  }
  // Clicks OK and returns the dialog's own result, which the runner passes back as the command's
  // answer.
  int32_t Ok(TFormFilter& d) {
    d.ButtonOK()->click();
    return d.result();
  }

  uint32_t now = 1000;
  int32_t shown = 0;
  std::function<int32_t(QDialog*)> script;
};

// Fills the canvas with `a` and puts `b` on every even index of the row-major pixel array. On the
// even-width canvases used here this makes columns 0, 2, 4 and so on take `b`, giving two equal
// halves of distinct values.
void FillPicture(FilterDocument& f, uint32_t a, uint32_t b) {
  const int32_t w = f.Paper().canvasWidth, h = f.Paper().canvasHeight;
  std::vector<uint32_t> pixels(static_cast<size_t>(w) * h, a);
  for (int32_t i = 0; i < w * h; i += 2) pixels[i] = b;
  SetPicture(f, pixels);
}

// Cancel must leave pixels, committed events, undo memory and the remembered block untouched. OK
// must add a packet and an undo step and give the same picture as running its block directly.
TEST_F(AdjustDialogsTest, LevelsCancelKeepsTheLayerAndOkRecordsOneStep) {
  FilterDocument f(64, 48);
  ASSERT_TRUE(f.ok);
  MaskOfRect(f, TRect{4, 4, 60, 40});
  const std::vector<uint32_t> original = LayerPixels(f.Paper(), 0);
  const int32_t committedBefore = f.Events().committed();
  const int64_t undoBefore = f.Paper().GetUndoMemory();
  script = [&](QDialog* dialog) {
    auto* d = dynamic_cast<TFormLevels4*>(dialog);
    EXPECT_NE(d, nullptr);
    if (d == nullptr) return 2;
    EXPECT_EQ(d->windowTitle().toStdString(), "レベル補正");
    EXPECT_EQ(d->NumIMin().Value(), 0);
    EXPECT_EQ(d->NumIMax().Value(), 255);
    EXPECT_FLOAT_EQ(d->NumIMid().Value(), 1.0f);
    EXPECT_GT(d->Histogram()->Data().Total(), 0.0f);
    d->NumIMin().SetValue(60);
    EXPECT_NEAR(d->InputSlider()->PositionMin(), 60.0f / 255, 1e-6);
    Rest(*d);
    // Byte 0 of the levels block holds the input minimum of channel 0, the combo's first entry.
    EXPECT_EQ(static_cast<const uint8_t*>(d->GetAppliedParams())[0], 60);
    EXPECT_TRUE(d->Core()->PreviewDirty());
    d->ButtonCancel()->click();
    return d->result();
  };
  EXPECT_FALSE(RunFilterCommand(FilterKey::Levels, f.Paper(), f.Flow(), 0, false));
  EXPECT_EQ(LayerPixels(f.Paper(), 0), original);
  EXPECT_EQ(f.Events().committed(), committedBefore);
  EXPECT_EQ(f.Paper().GetUndoMemory(), undoBefore);
  EXPECT_EQ(FilterMemory(FilterKey::Levels).block[0], 0);

  // OK with the red channel's input minimum at 30 and the linear box cleared: one run, one packet,
  // one undo step; Repeat takes the remembered block; the next opening shows the defaults.
  script = [&](QDialog* dialog) {
    auto* d = dynamic_cast<TFormLevels4*>(dialog);
    if (d == nullptr) return 2;
    // Index 1 is the red channel. Its minimum lands in block byte 1, while byte 0 for the
    // composite stays 0.
    d->CmbC()->setCurrentIndex(1);
    d->NumIMin().SetValue(30);
    d->ChkL()->setChecked(false);
    return Ok(*d);
  };
  EXPECT_TRUE(RunFilterCommand(FilterKey::Levels, f.Paper(), f.Flow(), 0, false));
  EXPECT_GT(f.Events().committed(), committedBefore);  // its packet
  EXPECT_GT(f.Paper().GetUndoMemory(), undoBefore);
  const std::vector<uint32_t> leveled = LayerPixels(f.Paper(), 0);
  EXPECT_NE(leveled, original);
  uint8_t block[24];
  ASSERT_TRUE(LoadLastLevels(block, f.Layer()));
  EXPECT_EQ(block[0], 0);
  EXPECT_EQ(block[1], 30);
  EXPECT_EQ(block[20], 0);
  // The same block run directly gives the same picture.
  FilterDocument g(64, 48);
  MaskOfRect(g, TRect{4, 4, 60, 40});
  // A fresh document with the same mask, run through the core with the loaded 24-byte block, must
  // match the dialog's result pixel for pixel.
  CFlt4Core core(g.Paper(), g.Flow(), 0, FilterProcOf(FilterKey::Levels), false);
  ASSERT_TRUE(core.Run24(FilterRow(FilterKey::Levels).eventId, block));
  EXPECT_EQ(LayerPixels(g.Paper(), 0), leveled);
  script = [&](QDialog* dialog) {
    auto* d = dynamic_cast<TFormLevels4*>(dialog);
    if (d == nullptr) return 2;
    // The reopened dialog shows channel 0 and a zero red minimum, because only the linear checkbox
    // carries over.
    EXPECT_EQ(d->CmbC()->currentIndex(), 0);
    EXPECT_EQ(static_cast<const uint8_t*>(d->GetParams())[1], 0);
    EXPECT_FALSE(d->ChkL()->isChecked());  // the linear flag is remembered
    return 2;
  };
  EXPECT_FALSE(RunFilterCommand(FilterKey::Levels, f.Paper(), f.Flow(), 0, false));
}

// With every channel at 40, automatic levels gives 39 to 41. The test also checks channel
// switching, a typed min/max crossing and a knob drag onto the maximum.
TEST_F(AdjustDialogsTest, LevelsChannelsCrossingsAndAutomatic) {
  FilterDocument f(40, 30);
  ASSERT_TRUE(f.ok);
  FillPicture(f, 0xFF282828u, 0xFF282828u);  // every channel 40
  script = [&](QDialog* dialog) {
    auto* d = dynamic_cast<TFormLevels4*>(dialog);
    if (d == nullptr) return 2;
    // Switching the channel loads its edits and starts no preview.
    d->NumIMax().SetValue(100);
    Rest(*d);
    // Byte 8 of the block holds channel 0's input maximum: the bytes from 8 + c on hold the
    // maxima, as the bytes from c on hold the minima.
    const uint8_t applied = static_cast<const uint8_t*>(d->GetAppliedParams())[8];
    EXPECT_EQ(applied, 100);
    d->CmbC()->setCurrentIndex(2);
    EXPECT_EQ(d->NumIMax().Value(), 255);
    EXPECT_EQ(d->OutputSlider()->Channel(), TLevelsChannel::lcGreen);
    EXPECT_EQ(d->Histogram()->DisplayChannel(), 2);
    // Changing channels only reloads the edits, so the preview timer must stay idle.
    EXPECT_FALSE(d->TimerUpdate()->isActive());
    d->CmbC()->setCurrentIndex(0);
    EXPECT_EQ(d->NumIMax().Value(), 100);

    // A typed crossing: the slider stays, the block takes it as it is, leaving the edit repairs.
    const float knob = d->InputSlider()->PositionMin();
    d->NumIMin().SetValue(200);
    EXPECT_FLOAT_EQ(d->InputSlider()->PositionMin(), knob);
    EXPECT_EQ(static_cast<const uint8_t*>(d->GetParams())[0], 200);
    // Leaving the edit repairs the crossing: with a minimum of 200 over a maximum of 100, the
    // maximum becomes 201 and the knobs move to 200/255 and 201/255.
    d->EditIExit(true);
    EXPECT_EQ(d->NumIMax().Value(), 201);
    EXPECT_NEAR(d->InputSlider()->PositionMax(), 201.0f / 255, 1e-6);
    EXPECT_NEAR(d->InputSlider()->PositionMin(), 200.0f / 255, 1e-6);

    // Dragging the minimum knob onto the maximum leaves it one below.
    d->ButtonD()->click();
    TLevelsTrackbar* s = d->InputSlider();
    const TRect t = s->TrackRect();
    const int32_t w = t.right - t.left;
    // A press one pixel inside the track's left end grabs the minimum knob, so ButtonD has left
    // that knob at the left end.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(t.left + 1, 5), QPointF(t.left + 1, 5), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(s, &press);
    EXPECT_EQ(s->Dragging(), TLevelsTrackbarPart::ltpMin);
    // The drag goes 20 px past the track's right end. The minimum is clamped one below the
    // maximum, giving 254 under 255.
    QMouseEvent move(QEvent::MouseMove, QPointF(t.left + w + 20, 5), QPointF(t.left + w + 20, 5), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(s, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(t.left + w + 20, 5), QPointF(t.left + w + 20, 5),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(s, &release);
    EXPECT_EQ(d->NumIMin().Value(), 254);
    EXPECT_EQ(d->NumIMax().Value(), 255);

    // Automatic levels with G shown: its edits take the automatic 39..41 and keep them.
    d->CmbC()->setCurrentIndex(2);
    d->ButtonA()->click();
    EXPECT_EQ(d->NumIMin().Value(), 39);
    EXPECT_EQ(d->NumIMax().Value(), 41);
    const auto* b = static_cast<const uint8_t*>(d->GetParams());
    for (int32_t c = 1; c <= 3; ++c) {
      EXPECT_EQ(b[c], 39) << c;
      EXPECT_EQ(b[8 + c], 41) << c;
    }
    EXPECT_EQ(b[0], 0);
    EXPECT_EQ(b[8], 255);
    return 2;
  };
  EXPECT_FALSE(RunFilterCommand(FilterKey::Levels, f.Paper(), f.Flow(), 0, false));
  EXPECT_EQ(shown, 1);
}

// The output levels' label lay over the input levels' edits: no two controls of the levels box
// cover each other.
TEST_F(AdjustDialogsTest, RegressionTheLevelsControlsDoNotOverlap) {
  FilterDocument f(40, 30);
  ASSERT_TRUE(f.ok);
  int32_t checked = 0;
  script = [&](QDialog* dialog) {
    auto* d = dynamic_cast<TFormLevels4*>(dialog);
    if (d == nullptr) return 2;
    for (QGroupBox* group : d->findChildren<QGroupBox*>()) {
      std::vector<QWidget*> controls;
      for (QObject* child : group->children()) {
        auto* w = qobject_cast<QWidget*>(child);
        if (w != nullptr && w->isVisible()) controls.push_back(w);
      }
      // Twelve is the least number of visible controls the levels group holds.
      EXPECT_GE(controls.size(), 12u);
      for (size_t i = 0; i < controls.size(); ++i) {
        EXPECT_TRUE(group->contentsRect().contains(controls[i]->geometry())) << controls[i]->metaObject()->className();
        for (size_t j = i + 1; j < controls.size(); ++j) {
          ++checked;
          EXPECT_FALSE(controls[i]->geometry().intersects(controls[j]->geometry()))
              << controls[i]->metaObject()->className() << " " << controls[j]->metaObject()->className() << " "
              << controls[i]->geometry().y() << " " << controls[j]->geometry().y();
        }
      }
    }
    return 2;
  };
  EXPECT_FALSE(RunFilterCommand(FilterKey::Levels, f.Paper(), f.Flow(), 0, false));
  EXPECT_GT(checked, 0);
}

// Controls -> block -> OK -> record -> what the next opening shows and what Repeat applies.
TEST_F(AdjustDialogsTest, ColourDialogsBlocksRememberedValuesAndRepeat) {
  struct Case {
    const char* name;
    FilterKey key;
    std::function<void(TFormColorAdjust&)> act;
    std::vector<int32_t> words;  // the block's words (the recorded values)
    std::function<void(TFormColorAdjust&)> reopened;
  };
  // Colour balance records floats, so the expected word is the raw bit pattern of 1.5 read as an
  // int32.
  const float oneAndHalf = 1.5f;
  int32_t half;
  std::memcpy(&half, &oneAndHalf, 4);
  const std::vector<Case> cases = {
      {"brightness 30 opens at 0, repeats 30", FilterKey::BrightnessContrast,
       [](TFormColorAdjust& d) {
         d.Num(0).SetValue(30);
         d.ChkL()->setChecked(true);
       },
       {30, 0, 1, 0},
       [](TFormColorAdjust& d) {
         EXPECT_EQ(d.Num(0).Value(), 0);
         EXPECT_TRUE(d.ChkL()->isChecked());
       }},
      {"colour balance synchronised", FilterKey::ColorBalance,
       [](TFormColorAdjust& d) {
         d.Check()->setChecked(true);
         d.Num(0).SetValue(1.5f);
         EXPECT_EQ(d.Num(1).Value(), 1.5f);
         EXPECT_EQ(d.Num(2).Value(), 1.5f);
         EXPECT_FLOAT_EQ(d.Track(2)->GetPosition(), d.Track(0)->GetPosition());
       },
       {half, half, half, 0},
       [](TFormColorAdjust& d) {
         EXPECT_EQ(d.Num(0).Value(), 1.0f);
         EXPECT_TRUE(d.Check()->isChecked());
       }},
      {"monotone moves saturation 0 to 50, hue 270 wraps", FilterKey::HueSaturation,
       [](TFormColorAdjust& d) {
         d.Check()->setChecked(true);
         EXPECT_EQ(d.Num(1).Value(), 50);
         d.Num(0).SetValue(270);
       },
       {-90, 50, 0, 1},
       [](TFormColorAdjust& d) {
         EXPECT_FALSE(d.Check()->isChecked());
         EXPECT_EQ(d.Num(1).Value(), 0);
         EXPECT_EQ(d.Num(1).ValueMin(), -100);
       }},
      {"posterize reopens at its last value", FilterKey::Posterize,
       [](TFormColorAdjust& d) {
         EXPECT_EQ(d.Num(0).Value(), 4);
         EXPECT_NE(d.Preview(), nullptr);
         d.Num(0).SetValue(7);
       },
       {7, 0},
       [](TFormColorAdjust& d) { EXPECT_EQ(d.Num(0).Value(), 7); }},
      {"threshold automatic", FilterKey::Threshold,
       [](TFormColorAdjust& d) {
         d.ButtonA()->click();
         EXPECT_EQ(d.Num(0).Value(), 105);
       },
       {105 | (1 << 8), 0},
       [](TFormColorAdjust& d) { EXPECT_EQ(d.Num(0).Value(), 105); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FilterDocument f(40, 30);
    ASSERT_TRUE(f.ok);
    FillPicture(f, 0xFF0A0A0Au, 0xFFC8C8C8u);
    const int32_t committedBefore = f.Events().committed();
    script = [&](QDialog* dialog) {
      auto* d = dynamic_cast<TFormColorAdjust*>(dialog);
      EXPECT_NE(d, nullptr);
      if (d == nullptr) return 2;
      c.act(*d);
      return Ok(*d);
    };
    ASSERT_TRUE(RunFilterCommand(c.key, f.Paper(), f.Flow(), 0, false));
    EXPECT_GT(f.Events().committed(), committedBefore);  // its packet
    const RecordedCommand last = LastRecordedCommand(f.Events());
    ASSERT_TRUE(last.found);
    // The payload is a 4-byte prefix followed by one little-endian int32 per word. For posterize's
    // two words that is 12 bytes.
    ASSERT_EQ(last.payload.size(), 4 + 4 * c.words.size());
    for (size_t i = 0; i < c.words.size(); ++i)
      EXPECT_EQ(LoadLE<int32_t>(last.payload.data() + 4 + 4 * i), c.words[i]) << i;
    script = [&](QDialog* dialog) {
      auto* d = dynamic_cast<TFormColorAdjust*>(dialog);
      if (d != nullptr) c.reopened(*d);
      return 2;
    };
    EXPECT_FALSE(RunFilterCommand(c.key, f.Paper(), f.Flow(), 0, false));
    // Repeat applies the confirmed values (threshold from the luminance: source byte 0).
    uint8_t block[16]{};
    ASSERT_TRUE(LoadLastFilter(c.key, block, f.Layer()));
    for (size_t i = 0; i < c.words.size(); ++i) {
      const int32_t expected = c.key == FilterKey::Threshold && i == 0 ? 105 : c.words[i];
      EXPECT_EQ(BlockWord(block, static_cast<int32_t>(i)), expected) << i;
    }
  }
}

// A gradient list over a QListWidget, as the gradient pane's would behave.
class FakeGradientList : public IGradientMapList {
 public:
  explicit FakeGradientList(int32_t* made) { ++*made; }
  QWidget* Widget() override { return &list_; }
  // Adds one row per gradient and selects the current one. A row change moves the manager's
  // current gradient only when option bit 0 is set, then calls OnChange.
  void BindSet(CGradMngr* gradients) override {
    gradients_ = gradients;
    for (int32_t i = 0; i < gradients->Count(); ++i) list_.addItem(QString::number(i));
    list_.setCurrentRow(gradients->CurrentIndex());
    QObject::connect(&list_, &QListWidget::currentRowChanged, [this](int row) {
      if ((options_ & 1) != 0) gradients_->SetCurrent(row);
      if (OnChange) OnChange();
    });
  }
  void SetOptions(uint32_t options) override { options_ = options; }
  int32_t GetSelected() const override { return list_.currentRow(); }
  void SetDisplayStyle(int32_t style) override { style_ = style; }
  int32_t DisplayStyle() const override { return style_; }
  QListWidget list_;
  CGradMngr* gradients_ = nullptr;
  uint32_t options_ = 0;
  // The style reported until the dialog sets another.
  int32_t style_ = 3;
};

// Hands the dialog the gradient manager the test fills, in place of the main window's.
class GradientHost : public PaperHost {
 public:
  CGradMngr* MainGradMngr() override { return &gradients; }
  CGradMngr gradients;
};

// Without a list factory the dialog refuses, logs a message and shows nothing, while Repeat still
// paints. With the fake list, both Cancel and OK leave the manager's current gradient at 0, and
// only OK commits and remembers the reverse box.
TEST_F(AdjustDialogsTest, GradientMapKeepsTheToolWindowsGradientAndFailsLoudlyWithoutItsList) {
  FilterDocument f(40, 30);
  ASSERT_TRUE(f.ok);
  GradientHost host;
  // The previous host is kept so it can be put back at the end.
  PaperHost* previousHost = SetPaperHost(&host);
  ASSERT_GE(host.gradients.AddTwoColor(0xFF000000u, 0xFFFFFFFFu), 0);
  ASSERT_GE(host.gradients.AddTwoColor(0xFFFF0000u, 0xFF0000FFu), 0);
  host.gradients.SetCurrent(0);
  const std::vector<uint32_t> original = LayerPixels(f.Paper(), 0);

  // No list yet: the dialog refuses, says so, and shows nothing; Repeat still works.
  std::string said;
  // Collects debug output so the refusal's text can be searched for "gradient list".
  auto previousSink = SetDebugSink([&](std::string_view text) { said += text; });
  EXPECT_FALSE(RunFilterCommand(FilterKey::GradientMap, f.Paper(), f.Flow(), 0, false));
  EXPECT_NE(said.find("gradient list"), std::string::npos) << said;
  EXPECT_EQ(shown, 0);
  // The last argument set to true runs Repeat, which needs no dialog and still changes the layer.
  EXPECT_TRUE(RunFilterCommand(FilterKey::GradientMap, f.Paper(), f.Flow(), 0, true));
  EXPECT_NE(LayerPixels(f.Paper(), 0), original);
  SetDebugSink(previousSink);

  int32_t made = 0;
  SetGradientMapListFactory([&](QWidget*, QMenu*) { return std::make_unique<FakeGradientList>(&made); });
  for (const bool ok : {false, true}) {
    SCOPED_TRACE(ok ? "OK" : "Cancel");
    const int32_t committedBefore = f.Events().committed();
    script = [&](QDialog* dialog) {
      auto* d = dynamic_cast<TFormGradientMap4*>(dialog);
      EXPECT_NE(d, nullptr);
      if (d == nullptr) return 2;
      auto* list = static_cast<FakeGradientList*>(d->List());
      list->list_.setCurrentRow(1);
      // Picking row 1 moves the manager's current gradient at once, so the dialog has set option
      // bit 0; the applied block takes that gradient's stops.
      EXPECT_EQ(host.gradients.CurrentIndex(), 1);
      EXPECT_EQ(static_cast<const SGradientMapBlock*>(d->GetAppliedParams())->stops,
                host.gradients.GetItem(1)->Stops());
      d->ChkR()->setChecked(true);
      if (!ok) {
        d->ButtonCancel()->click();
        return d->result();
      }
      return Ok(*d);
    };
    EXPECT_EQ(RunFilterCommand(FilterKey::GradientMap, f.Paper(), f.Flow(), 0, false), ok);
    // After either button the manager is back on gradient 0, the one the tool window had selected.
    EXPECT_EQ(host.gradients.CurrentIndex(), 0);
    EXPECT_EQ(f.Events().committed() > committedBefore, ok);
    EXPECT_EQ(FilterMemory(FilterKey::GradientMap).gradientReverse, ok ? 1 : 0);
  }
  // One list per opening: the Cancel round and the OK round.
  EXPECT_EQ(made, 2);
  SetPaperHost(previousHost);
}

}  // namespace
}  // namespace tf
