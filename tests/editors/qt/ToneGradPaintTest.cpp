// The tone and gradient editors over the tool window's own sets in the real main window: a tone
// made from the canvas and a gradient with a joined stop, each applied and painted, replay to the
// same layers; edits closed without Apply change no stroke.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <memory>
#include <string>
#include <vector>

#include "program/AppProfile.h"
#include "docwindow/DrawWindow.h"
#include "toolwindow/GradientListCore.h"
#include "toolwindow/ToneListCore.h"
#include "docwindow/qt/DrawWindowWidget.h"
#include "app/qt/MainForm.h"
#include "paint/GradientSet.h"
#include "paint/PaintParam.h"
#include "paint/ScreenTone.h"
#include "paint/Stroke.h"
#include "paint/ToneSet.h"
#include "paint/ToolDefs.h"
#include "editors/qt/GradEditor.h"
#include "editors/qt/ToneEditor.h"
#include "toolwindow/qt/GradientListView.h"
#include "toolwindow/qt/ToneListView.h"
#include "toolwindow/qt/ToolForm.h"
#include "paper/EventFileIO.h"
#include "paper/PaperEventFile.h"
#include "platform/Confirm.h"
#include "platform/Debug.h"
#include "platform/Registry.h"
#include "playback/PlaybackTestSupport.h"
#include "support/TempFolder.h"
#include "controls/qt/GradientEdit.h"
#include "support/qt/MouseDriver.h"
#include "controls/qt/NumEdits.h"
#include "controls/qt/UiHosts.h"
#include "support/qt/ToolWindowFixture.h"

namespace tf {
namespace {

using test::MoveTo;
using test::Press;
using test::Release;

class ToneGradPaintTest : public ToolWindowFixture {
 protected:
  ToneGradPaintTest() : ToolWindowFixture("tonegrad") {}
  template <class Form>
  void InDialog(std::function<void(Form&)> act) {
    QTimer::singleShot(0, [act] {
      auto* form = qobject_cast<Form*>(QApplication::activeModalWidget());
      ASSERT_NE(form, nullptr);
      act(*form);
    });
  }
};

TEST_F(ToneGradPaintTest, AToneFromTheCanvasAndAJoinedGradientPaintAndReplay) {
  TToolForm* tool = ShowMainForm();
  ASSERT_NE(tool, nullptr);
  DrawWindowWidget* w = NewCanvasWindow(160, 120, "canvas");
  ASSERT_NE(w, nullptr);
  CToolSelection& sel = tool->Core().Selection();
  sel.SelectTool(PaintKindToTool(9));
  tool->Core().numNibRadius.SetValue(6.0f);
  Stroke(w, {{10, 10}, {40, 30}, {80, 60}});

  // A screen tone applied, then painted.
  CToneMngr& tones = *tool->GetToneMngr();
  ASSERT_GT(tones.Count(), 0);
  CToneListCore toneList;
  toneList.SetOptions(kLvSelection);
  toneList.BindSet(&tones);
  InDialog<TFormToneEditor>([](TFormToneEditor& f) {
    if (!f.ToneCore().ToneMode()) f.RemoveButton()->click();
    f.ToneCore().numLineWidth.SetValue(6);
    f.ToneCore().numDensity.SetValue(40);
    f.ApplyButton()->click();
    QTest::keyClick(&f, Qt::Key_Escape);
  });
  EXPECT_TRUE(ShowToneEditor(toneList));
  ASSERT_EQ(tones.CurrentEntry()->Kind(), kPatternTone);
  // The tool box's tone toggle on.
  tool->ToneStrip()->Items().SetToggle(true);
  ASSERT_TRUE(tool->GetStroke().GetUseTone());
  Stroke(w, {{20, 100}, {60, 80}, {120, 90}});

  // Edits closed without Apply change no stroke (the editor's tones went through the set's maker).
  InDialog<TFormToneEditor>([](TFormToneEditor& f) {
    f.ToneCore().numLineWidth.SetValue(20);
    f.ToneCore().numDegree.SetValue(30);
    EXPECT_TRUE(f.ApplyButton()->isEnabled());
    QTest::keyClick(&f, Qt::Key_Escape);
  });
  EXPECT_TRUE(ShowToneEditor(toneList));
  Stroke(w, {{100, 10}, {130, 40}, {150, 20}});

  // A tone from the canvas, applied and painted.
  InDialog<TFormToneEditor>([](TFormToneEditor& f) {
    EXPECT_TRUE(f.CreateButton()->isEnabled());
    f.CreateButton()->click();
    EXPECT_FALSE(f.ToneCore().ToneMode());
    f.ApplyButton()->click();
    QTest::keyClick(&f, Qt::Key_Escape);
  });
  EXPECT_TRUE(ShowToneEditor(toneList));
  const CPat8* current = static_cast<const CPat8*>(tones.CurrentEntry());
  ASSERT_NE(current, nullptr);
  EXPECT_EQ(current->Kind(), kPatternPlain);
  EXPECT_EQ(current->Width(), 160);
  Stroke(w, {{30, 20}, {70, 110}, {140, 60}});
  toneList.UnbindSet();

  EXPECT_EQ(test::Fingerprint(*w->Paper()), Replayed(*w->Paper()));

  // A gradient with a joined stop, applied, then a gradation stroke.
  CGradMngr& gradients = *tool->GetGradMngr();
  CGradientListCore gradList;
  gradList.SetOptions(kLvSelection);
  gradList.BindSet(&gradients);
  InDialog<TFormGradEditor>([](TFormGradEditor& f) {
    TGradientEdit* bar = f.Bar();
    const int y = bar->height() / 2;
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, QPoint(bar->width() / 3, y));
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, QPoint(2 * bar->width() / 3, y));
    f.Bar()->SetSelectIndex(1);
    ASSERT_TRUE(f.UnionRightButton()->isEnabled());
    f.UnionRightButton()->click();
    EXPECT_TRUE(f.DisunionButton()->isEnabled());
    f.ApplyButton()->click();
    QTest::keyClick(&f, Qt::Key_Escape);
  });
  EXPECT_TRUE(ShowGradEditor(gradList));
  gradList.UnbindSet();
  // The tone toggle off, the gradient toggle on.
  tool->ToneStrip()->Items().SetToggle(false);
  tool->GradientStrip()->Items().SetToggle(true);
  ASSERT_FALSE(tool->GetStroke().GetUseTone());
  ASSERT_TRUE(tool->GetStroke().GetUseGradation());
  Stroke(w, {{10, 60}, {80, 20}, {150, 110}});

  TPaper& paper = *w->Paper();
  EXPECT_EQ(test::Fingerprint(paper), Replayed(paper));
}

}  // namespace
}  // namespace tf
