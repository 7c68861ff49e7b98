// The nib editor opened from the tool options pane's nib popup in the real main window: a nib
// edited and applied is the pen that paints, and the painting replays to the same layers; an edit
// closed without Apply changes no stroke.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <vector>

#include "toolwindow/NibListCore.h"
#include "toolwindow/PenMethodListCore.h"
#include "toolwindow/PresetPopupCore.h"
#include "paint/NibPreset.h"
#include "paint/PaintParam.h"
#include "paint/ToolDefs.h"
#include "editors/qt/BrushEditor.h"
#include "toolwindow/qt/PresetPopup.h"
#include "toolwindow/qt/ToolForm.h"
#include "support/qt/ToolWindowFixture.h"

namespace tf {
namespace {

class NibEditPaintTest : public ToolWindowFixture {
 protected:
  NibEditPaintTest() : ToolWindowFixture("nibpaint") {}

  // Runs act on the nib editor once it shows.
  static void InEditor(std::function<void(TFormBrushEditor&)> act) {
    QTimer::singleShot(0, [act] {
      auto* form = qobject_cast<TFormBrushEditor*>(QApplication::activeModalWidget());
      ASSERT_NE(form, nullptr);
      act(*form);
    });
  }
  // The popup menu's entry, chosen as a click would.
  static void Choose(TPresetPopupForm* popup, PopupMenuItem item) {
    emit popup->Menu()->aboutToShow();
    std::vector<QAction*> actions;
    for (QAction* a : popup->Menu()->actions())
      if (!a->isSeparator()) actions.push_back(a);
    QAction* action = actions.at(static_cast<size_t>(item));
    ASSERT_TRUE(action->isEnabled());
    emit popup->Menu()->aboutToHide();
    action->trigger();
  }
};

TEST_F(NibEditPaintTest, AnEditedNibPaintsAndReplays) {
  TToolForm* tool = ShowMainForm();
  ASSERT_NE(tool, nullptr);
  DrawWindowWidget* w = NewCanvasWindow(160, 120, "canvas");
  ASSERT_NE(w, nullptr);
  tool->Core().Selection().SelectTool(PaintKindToTool(9));
  tool->Core().numNibRadius.SetValue(4.0f);
  Stroke(w, {{10, 10}, {40, 30}, {80, 60}});

  // The nib popup: a set nib picked, then edited through the popup's menu.
  tool->OpenNibPopup(200, 200);
  TPresetPopupForm* popup = tool->NibPopup();
  ASSERT_NE(popup, nullptr);
  auto* nibs = dynamic_cast<CPenNibListCore*>(popup->PopupView());
  ASSERT_NE(nibs, nullptr);
  nibs->SelectItem(3, true);
  CPenShapeMngr& set = tool->Core().NibSet();
  InEditor([](TFormBrushEditor& e) {
    CNibFrameCore& nib = e.Editor().nibFrame;
    nib.numRadius.SetValue(9);
    nib.numAspect.SetValue(60);
    nib.numDegree.SetValue(45);
    nib.numMinRad.SetValue(30);
    e.ApplyButton()->click();
    QTest::keyClick(&e, Qt::Key_Escape);
  });
  Choose(popup, PopupMenuItem::kItemEdit);
  EXPECT_TRUE(set.IsModified());
  EXPECT_FLOAT_EQ(set.GetItem(2)->GetRadius(), 9);
  // The current pen follows the edited nib.
  const TPaintParam& pen = tool->Core().ItemList()->GetPaintParam();
  EXPECT_FLOAT_EQ(pen.GetParametricWidth(), 9);
  EXPECT_NEAR(pen.nibRatio, 0.4f, 1e-4);
  EXPECT_NEAR(pen.nibAngle, 45, 1e-3);
  ASSERT_EQ(tool->NibPopup(), popup);  // the popup held open under the editor

  // An edit closed without Apply changes neither the set nor the pen.
  InEditor([](TFormBrushEditor& e) {
    e.Editor().nibFrame.numRadius.SetValue(30);
    e.Editor().nibFrame.numAspect.SetValue(0);
    QTest::keyClick(&e, Qt::Key_Escape);
  });
  Choose(popup, PopupMenuItem::kItemEdit);
  EXPECT_FLOAT_EQ(set.GetItem(2)->GetRadius(), 9);
  EXPECT_FLOAT_EQ(tool->Core().ItemList()->GetPaintParam().GetParametricWidth(), 9);
  popup->ClosePopup();
  QApplication::processEvents();
  EXPECT_EQ(tool->NibPopup(), nullptr);
  Stroke(w, {{20, 100}, {60, 80}, {120, 90}});
  Stroke(w, {{100, 10}, {130, 40}, {150, 20}});

  // A nib made from the canvas, painted; then made again from the changed canvas, painted: each
  // picture is another nib to the recording.
  for (int32_t round = 0; round < 2; ++round) {
    tool->OpenNibPopup(200, 200);
    popup = tool->NibPopup();
    ASSERT_NE(popup, nullptr);
    nibs = dynamic_cast<CPenNibListCore*>(popup->PopupView());
    ASSERT_NE(nibs, nullptr);
    nibs->SelectItem(3, true);
    InEditor([](TFormBrushEditor& e) {
      ASSERT_TRUE(e.NibFrame()->CreateButton()->isEnabled());
      e.NibFrame()->CreateButton()->click();
      EXPECT_TRUE(e.Editor().nibFrame.HasImage());
      e.Editor().nibFrame.numScale.SetValue(10);
      e.ApplyButton()->click();
      QTest::keyClick(&e, Qt::Key_Escape);
    });
    Choose(popup, PopupMenuItem::kItemEdit);
    ASSERT_TRUE(set.GetItem(2)->IsBitmapNib());
    EXPECT_EQ(tool->Core().ItemList()->GetPaintParam().hasNibImage, 1);
    popup->ClosePopup();
    QApplication::processEvents();
    Stroke(w, {{30 + 40 * round, 20}, {70, 110}, {140 - 30 * round, 60}});
  }

  TPaper& paper = *w->Paper();
  EXPECT_EQ(test::Fingerprint(paper), Replayed(paper));
}

}  // namespace
}  // namespace tf
