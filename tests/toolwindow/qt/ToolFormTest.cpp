#include "toolwindow/qt/ToolForm.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QWheelEvent>
#include <memory>
#include <set>

#include "support/qt/MouseDriver.h"
#include "support/qt/PaletteOwner.h"
#include "program/AppProfile.h"
#include "toolwindow/PaletteArrangement.h"
#include "toolwindow/PenMethodListCore.h"
#include "toolwindow/qt/PenMethodListView.h"
#include "toolwindow/qt/ToolBox.h"
#include "paint/PaintParam.h"
#include "paint/PenRender.h"
#include "paint/Stroke.h"
#include "paint/ToolDefs.h"
#include "support/FakeKeyState.h"
#include "controls/qt/GlyphLabel.h"
#include "controls/qt/GraphicProgressBar.h"
#include "controls/qt/NumEdits.h"
#include "controls/qt/NumSpin.h"
#include "toolwindow/PlaybackPenView.h"
#include "toolwindow/ToolKeys.h"
#include "paint/FalloffMap.h"
#include "paint/GradientSet.h"
#include "paint/NibPreset.h"
#include "paint/PenMethod.h"
#include "paint/Swatches.h"
#include "paint/ToneSet.h"
#include "toolwindow/qt/ColourPanes.h"
#include "toolwindow/qt/EventLogPane.h"
#include "toolwindow/qt/FormForce.h"
#include "toolwindow/qt/LayerPane.h"
#include "platform/Clock.h"
#include "platform/Confirm.h"
#include "playback/Player.h"
#include "controls/ToolGlyphs.h"
#include "support/HandClock.h"
#include "controls/qt/ItemPicker.h"
#include "controls/qt/LoupeControl.h"

namespace tf {
namespace {

using namespace tf::test;

void FreeLater() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

using Owner = PaletteOwner;

struct ToolFormTest : ::testing::Test {
  std::unique_ptr<Owner> owner = std::make_unique<Owner>();
  std::unique_ptr<TToolForm> tool;
  ToolFormTest() {
    ResetAppProfile();
    AppProfile().EnbLabelDrag = true;
    AppProfile().EnbLabelDblClk = true;
    tool = std::make_unique<TToolForm>(*owner, [](const std::string&) { return false; });
  }
  ~ToolFormTest() override {
    tool.reset();
    owner->manager.reset();
    FreeLater();
    ResetAppProfile();
  }
  // Every pane in exactly one column of one registered form.
  void ExpectEachPaneDockedOnce() {
    std::set<const TtFDockView*> seen;
    TDockFloatManager* m = owner->manager.get();
    for (int32_t i = 0; i < m->GetFormCount(); ++i) {
      TDockFloatForm* f = m->GetForm(i);
      for (int32_t j = 0; f != nullptr && j < f->GetSiteManagerCount(); ++j)
        for (int32_t k = 0; k < f->GetSiteManager(j)->GetViewCount(); ++k) {
          auto* v = static_cast<const TtFDockView*>(f->GetSiteManager(j)->GetView(k));
          EXPECT_TRUE(seen.insert(v).second) << "pane " << static_cast<int>(v->Kind()) << " twice";
        }
    }
    EXPECT_EQ(seen.size(), static_cast<size_t>(PaneKind::kCount));
  }
};

TEST_F(ToolFormTest, ToolsByButtonMenuAltClickAndKeys) {
  tool->ResetPosition();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(tool.get()));
  CToolSelection& sel = tool->Core().Selection();
  // A click on the eyedropper button.
  TToolGroupButton* eyedropper = tool->ToolBox()->ButtonOfGroup(13);
  Click(eyedropper, QPoint(4, 4));
  EXPECT_EQ(sel.Kind(), 34);
  EXPECT_FALSE(tool->ToolDensityEdit()->isEnabled());
  EXPECT_FALSE(tool->ItemListView()->isVisible());
  // Keys on the tool window: G picks the blur group, Shift+G steps to its alternate.
  QTest::keyClick(tool.get(), Qt::Key_G);
  EXPECT_EQ(sel.CurrentGroup(), 4);
  const uint8_t blur = sel.Kind();
  QTest::keyClick(tool.get(), Qt::Key_G, Qt::ShiftModifier);
  EXPECT_EQ(sel.Kind(), CToolSelection::AlternateKind(blur));
  // Alt+click on the current group's button steps again (Alt comes through the input host).
  {
    FakeKeyState keys;
    keys.Hold(false, false, true);
    const uint8_t before = sel.Kind();
    Click(tool->ToolBox()->ButtonOfGroup(4), QPoint(4, 4));
    EXPECT_EQ(sel.Kind(), CToolSelection::AlternateKind(before));
  }
  // A menu item picks its kind.
  TToolGroupButton* pencil = tool->ToolBox()->ButtonOfGroup(0);
  ASSERT_TRUE(pencil->HasMenu());
  for (QAction* a : pencil->Menu()->actions())
    if (TToolBox::KindOfMenuItem(a) == PaintKindToTool(9)) a->trigger();
  EXPECT_EQ(sel.Kind(), PaintKindToTool(9));
  EXPECT_TRUE(tool->ItemListView()->isVisible());
  EXPECT_EQ(tool->ItemListView()->Items().ItemPaintKind(), 9);
  std::string caption;
  ToolName(sel.Kind(), caption);
  EXPECT_EQ(tool->Pane(PaneKind::kToolOptions)->Caption(), caption);
  // Digits set the tool density into the item.
  QTest::keyClick(tool.get(), Qt::Key_3);
  EXPECT_NEAR(tool->GetPaintParam()->opaque, 0.3f, 1e-6f);
}

TEST_F(ToolFormTest, RadiusLabelDraggedFiftyPixelsFromATenthGivesTwentyPixels) {
  tool->ResetPosition();
  CToolFormCore& core = tool->Core();
  core.Selection().SelectTool(PaintKindToTool(9));
  core.numNibRadius.SetValue(0.1f);
  TtFGlyphLabel* label = tool->OptionLabel(5);
  ASSERT_TRUE(label->isVisible());
  ASSERT_TRUE(QTest::qWaitForWindowExposed(label->window()));
  Press(label, QPoint(8, 8));
  MoveTo(label, QPoint(30, 8));
  MoveTo(label, QPoint(58, 8));
  Release(label, QPoint(58, 8));
  EXPECT_NEAR(core.numNibRadius.Value(), 20.0f, 0.01f);
  EXPECT_NEAR(tool->GetPaintParam()->GetParametricWidth(), 20.0f, 0.01f);
  CPenRender render(&tool->GetStroke());
  tool->SetupPen(nullptr, render);
  EXPECT_NEAR(tool->GetNibSize(), 20.0f, 0.01f);
}

TEST_F(ToolFormTest, ResetPositionTwiceDocksEveryPaneOnce) {
  tool->ResetPosition();
  FreeLater();
  ExpectEachPaneDockedOnce();
  tool->ResetPosition();
  FreeLater();
  ExpectEachPaneDockedOnce();
  // The tool window itself holds no pane; the options pane is shown.
  EXPECT_EQ(tool->GetSiteManagerCount(), 0);
  EXPECT_TRUE(tool->Pane(PaneKind::kToolOptions)->isVisible());
}

TEST_F(ToolFormTest, LayoutSavedAndRestoredByAFreshToolWindow) {
  tool->ResetPosition();
  FreeLater();
  // Rearrange: the loupe joins the layers' form as a second column, the colour form rolls up,
  // the information pane's form moves.
  TtFDockView* loupe = tool->Pane(PaneKind::kLoupe);
  TDockFloatForm* layers = tool->Pane(PaneKind::kLayers)->GetFloatForm();
  owner->manager->RemoveView(loupe);
  FreeLater();
  layers->DockView(1, loupe);
  layers->LayoutSite(true);
  TDockFloatForm* colour = tool->Pane(PaneKind::kColour)->GetFloatForm();
  colour->GetSiteManager(0)->SetClosed(true);
  TDockFloatForm* nav = tool->Pane(PaneKind::kNavigator)->GetFloatForm();
  nav->GetSiteManager(0)->SetActiveView(1);
  // The user's arrangement lies on the screen (a form partly off it would be brought back).
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  for (int32_t i = 0; i < owner->manager->GetFormCount(); ++i) {
    TDockFloatForm* f = owner->manager->GetForm(i);
    if (f->frameGeometry().bottom() > screen.bottom()) f->move(f->x(), screen.bottom() - f->frameGeometry().height());
  }
  CAppProfile& profile = AppProfile();
  tool->SaveSettings(profile);
  const SDockState before = tool->DockState();
  EXPECT_EQ(profile.FloatFormCount, 4);

  tool.reset();
  FreeLater();
  EXPECT_EQ(owner->manager->GetFormCount(), 0);
  tool = std::make_unique<TToolForm>(*owner, [](const std::string&) { return false; });
  tool->RestoreLayout(profile);
  FreeLater();
  ExpectEachPaneDockedOnce();
  const SDockState after = tool->DockState();
  ASSERT_EQ(after.floatForms.size(), before.floatForms.size());
  for (size_t i = 0; i < before.floatForms.size(); ++i) {
    const SDockFormState& a = before.floatForms[i];
    const SDockFormState& b = after.floatForms[i];
    EXPECT_EQ(b.x, a.x) << i;
    EXPECT_EQ(b.y, a.y) << i;
    ASSERT_EQ(b.columns.size(), a.columns.size()) << i;
    for (size_t j = 0; j < a.columns.size(); ++j) {
      EXPECT_EQ(b.columns[j].viewCount, a.columns[j].viewCount);
      EXPECT_EQ(b.columns[j].activeView, a.columns[j].activeView);
      EXPECT_EQ(b.columns[j].activeClosed, a.columns[j].activeClosed);
    }
  }
  for (int32_t v = 0; v < kDockViewCount; ++v) {
    EXPECT_EQ(after.views[v].ParentForm, before.views[v].ParentForm) << v;
    EXPECT_EQ(after.views[v].ParentPane, before.views[v].ParentPane) << v;
    EXPECT_EQ(after.views[v].ViewIndex, before.views[v].ViewIndex) << v;
  }
}

TEST_F(ToolFormTest, UnusableSavedLayoutFallsBackWithoutEmptyForms) {
  CAppProfile& profile = AppProfile();
  tool->ResetPosition();
  FreeLater();
  tool->SaveSettings(profile);
  // The second column names a place no pane holds.
  profile.views[3].ParentForm = 7;
  tool.reset();
  FreeLater();
  tool = std::make_unique<TToolForm>(*owner, [](const std::string&) { return false; });
  tool->RestoreLayout(profile);
  FreeLater();
  ExpectEachPaneDockedOnce();
  for (int32_t i = 0; i < owner->manager->GetFormCount(); ++i) {
    TDockFloatForm* f = owner->manager->GetForm(i);
    if (f == tool.get()) continue;
    EXPECT_GT(f->GetSiteManagerCount(), 0) << "form " << i << " left empty";
  }
}

TEST_F(ToolFormTest, ColoursReachTheStrokeAndTheSettings) {
  tool->SetForeColor(0xFF102030u);
  EXPECT_EQ(tool->GetStroke().GetColor() & 0xFFFFFFu, 0x102030u);
  QTest::keyClick(tool.get(), Qt::Key_X, Qt::ShiftModifier);
  EXPECT_EQ(tool->GetStroke().GetBackColor() & 0xFFFFFFu, 0x102030u);
}

}  // namespace
}  // namespace tf

namespace tf {
namespace {

TEST_F(ToolFormTest, PlaybackModeKeepsOnlyHandAndZoomAndReturnsToTheEditGroup) {
  tool->ResetPosition();
  CToolSelection& sel = tool->Core().Selection();
  sel.SelectGroup(2, false);
  tool->SetPlaybackMode(1);
  EXPECT_EQ(sel.CurrentGroup(), kHandBoxGroup);
  EXPECT_FALSE(tool->ToolBox()->ButtonOfGroup(0)->isEnabled());
  EXPECT_TRUE(tool->ToolBox()->ButtonOfGroup(kZoomBoxGroup)->isEnabled());
  EXPECT_TRUE(tool->OptionLabel(0)->ReadOnly());
  // Option changes are ignored while playing.
  const float spacing = tool->GetPaintParam()->penSpacing;
  tool->Core().numBrushSpace.SetValue(77);
  EXPECT_FLOAT_EQ(tool->GetPaintParam()->penSpacing, spacing);
  // The same mode again changes nothing; back to edit mode selects the group left.
  tool->SetPlaybackMode(1);
  tool->SetPlaybackMode(0);
  EXPECT_EQ(sel.CurrentGroup(), 2);
  EXPECT_TRUE(tool->ToolBox()->ButtonOfGroup(0)->isEnabled());
  EXPECT_FALSE(tool->OptionLabel(0)->ReadOnly());
}

TEST_F(ToolFormTest, PlaybackProgressBarStepsItsReadingOnAClick) {
  tool->ResetPosition();
  tool->SetPlaybackMode(1);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(tool.get()));
  TGraphicProgressBar* bar = tool->PlaybackProgressBar();
  ASSERT_NE(bar, nullptr);
  ASSERT_TRUE(bar->isVisible());
  tool->SetPlaybackProgress(3, 12, 0);
  EXPECT_EQ(bar->DisplayMode(), kProgressPercent);
  EXPECT_EQ(bar->RenderedText(), "25.00%");
  // Percentage, count, elapsed time, and back to the percentage.
  Click(bar, QPoint(10, 8));
  EXPECT_EQ(bar->DisplayMode(), kProgressCount);
  EXPECT_EQ(bar->RenderedText(), "3 / 12");
  Click(bar, QPoint(10, 8));
  EXPECT_EQ(bar->DisplayMode(), kProgressElapsed);
  Click(bar, QPoint(10, 8));
  EXPECT_EQ(bar->DisplayMode(), kProgressPercent);
  tool->SetPlaybackMode(0);
}

}  // namespace
}  // namespace tf

namespace tf {
namespace {

// A recorded pen of the current engine: the pencil with a round nib of the radius.
struct RecordedPen {
  CPenShapeObj nib;
  SPlaybackPen pen;
  explicit RecordedPen(float radius, bool gradation = false) {
    SGradeMap profile{};
    profile.Init();
    SNibShape shape{};
    shape.Init(10.0f);
    shape.SetSize(radius);
    uint32_t flag = 0;
    nib.SetParametric(&profile, &shape, &flag);
    pen.gradeMap = profile;
    pen.shape = &nib;
    pen.useGradation = gradation;
    EXPECT_TRUE(PenParamForKind(pen.penParams, 9));
  }
};

TEST_F(ToolFormTest, PlaybackShowsThePlayedPenReadOnlyAndRedrawsOnlyOnAChange) {
  tool->ResetPosition();
  tool->SetPlaybackMode(1);
  TtFDockView* options = tool->Pane(PaneKind::kToolOptions);
  EXPECT_EQ(options->Caption(), "イベント - 再生");
  EXPECT_FALSE(tool->OptionControlWidget(OptionControl::kItemList)->isVisible());
  EXPECT_FALSE(tool->OptionControlWidget(OptionControl::kToolName)->isVisible());
  EXPECT_TRUE(tool->PlaybackPenGlyph()->isVisible());
  // Without a window playing an event file: play and step off, the lock on.
  EXPECT_FALSE(tool->PlaybackButton(0)->isEnabled());
  EXPECT_TRUE(tool->EventLockLabel()->isEnabled());

  RecordedPen recorded(12.0f, true);
  const int32_t before = tool->PlaybackView().Redraws();
  tool->ShowPlaybackPen(recorded.pen);
  EXPECT_EQ(tool->PlaybackView().Redraws(), before + 1);
  EXPECT_FLOAT_EQ(tool->Core().numNibRadius.Value(), 12.0f);
  EXPECT_TRUE(tool->OptionControlWidget(OptionControl::kNibRadius)->isVisible());
  EXPECT_TRUE(tool->OptionEdit(5)->ReadOnly());
  EXPECT_EQ(tool->GradientUseReadout()->GlyphType(), tgGradUse);
  EXPECT_EQ(tool->PlaybackPenGlyph()->GlyphType(), PenKindToGlyph(9));
  // The same pen again: nothing redrawn.
  tool->ShowPlaybackPen(recorded.pen);
  EXPECT_EQ(tool->PlaybackView().Redraws(), before + 1);
  // The played pen never reaches the tool's own settings.
  tool->SetPlaybackMode(0);
  EXPECT_NE(tool->Pane(PaneKind::kToolOptions)->Caption(), "イベント - 再生");
  EXPECT_FALSE(tool->PlaybackPenGlyph()->isVisible());
}

TEST_F(ToolFormTest, AnOlderStrokeWithUnchangedSettingsIsNotRedrawn) {
  tool->SetPlaybackMode(1);
  TStroke stroke(1);
  CPlaybackPenView& view = tool->PlaybackView();
  // The current engine's document ignores older strokes.
  EXPECT_FALSE(view.ShowStroke(stroke, 2));
  const bool first = view.ShowStroke(stroke, 1);
  const int32_t redraws = view.Redraws();
  EXPECT_FALSE(view.ShowStroke(stroke, 1));
  EXPECT_EQ(view.Redraws(), redraws);
  (void)first;
}

TEST_F(ToolFormTest, SavedSettingsComeBackInAFreshToolWindow) {
  RegisterColourPanes();
  RegisterLayerPanes();
  tool.reset();
  FreeLater();
  CAppProfile& profile = AppProfile();
  profile.ToolSubMode = 0x22;
  profile.LoupeMagnification = 0;
  profile.LoupeCenter = false;
  profile.EventCapacity = -1;
  profile.NavigatorContains = 0x00100010;
  profile.PreviewCounterRotate = true;
  profile.ColorSampler = 0x20004;
  profile.BrushListType = 5;
  tool = std::make_unique<TToolForm>(*owner, [](const std::string&) { return false; });
  tool->ApplySettings();
  CToolSelection& sel = tool->Core().Selection();
  EXPECT_EQ(sel.LastKindOfGroup(1), 4);
  EXPECT_EQ(sel.LastKindOfGroup(4), 10);
  EXPECT_EQ(tool->ToolBox()->ButtonOfGroup(1)->GlyphType(), ToolToGlyph(4));
  auto* loupe = dynamic_cast<TLoupePaneContent*>(tool->Content(PaneKind::kLoupe));
  ASSERT_NE(loupe, nullptr);
  EXPECT_FLOAT_EQ(loupe->Loupe()->Magnification(), 0.5f);
  EXPECT_FALSE(loupe->Loupe()->Grid());
  auto* log = dynamic_cast<EventLogPaneContent*>(tool->Content(PaneKind::kEventLog));
  ASSERT_NE(log, nullptr);
  EXPECT_EQ(log->List()->Log().GetCapacity(), 5);
  auto* colour = dynamic_cast<TColourPaneContent*>(tool->Content(PaneKind::kColour));
  ASSERT_NE(colour, nullptr);
  EXPECT_EQ(colour->Picker().GetPickerKind(), 2);
  EXPECT_EQ(tool->BrushListView()->Core().DisplayStyle(), 5);

  // Saved as they are, then applied by a fresh window: the same state.
  loupe->Loupe()->SetMagnification(0.25f);
  CAppProfile saved;
  saved.UseLastFile = true;
  tool->SaveSettings(saved);
  EXPECT_EQ(saved.NavigatorContains, 0x00100010);
  EXPECT_TRUE(saved.PreviewCounterRotate);
  EXPECT_EQ(saved.LoupeMagnification, 4);
  EXPECT_EQ(saved.ToolSubMode & 0x22, 0x22);
  EXPECT_EQ(saved.ColorSampler >> 16, 2);
  EXPECT_EQ(saved.brushFile, tool->Core().BrushSet().GetFileName());
  tool.reset();
  FreeLater();
  tool = std::make_unique<TToolForm>(*owner, [](const std::string&) { return false; });
  saved.ToolSubMode = 0x22;
  AppProfile().LoupeMagnification = saved.LoupeMagnification;
  AppProfile().NavigatorContains = saved.NavigatorContains;
  tool->ApplySettings();
  CAppProfile again;
  tool->SaveSettings(again);
  EXPECT_EQ(again.LoupeMagnification, 4);
  EXPECT_EQ(again.NavigatorContains, 0x00100010);
}

TEST_F(ToolFormTest, QueryCloseAsksAboutAChangedBrushSet) {
  ScriptedConfirmHost confirm;
  ConfirmHost* before = SetConfirmHost(&confirm);
  AppProfile().PresetSaveAsQuit = 0;
  // Sets made from the built-ins (no preset files here) start unmodified: a first close asks
  // nothing about them.
  CToolFormCore& core = tool->Core();
  ASSERT_TRUE(core.BrushSet().GetFileName().empty());
  EXPECT_FALSE(core.BrushSet().IsModified());
  EXPECT_FALSE(core.NibSet().IsModified());
  EXPECT_FALSE(core.SwatchSet().IsModified());
  EXPECT_FALSE(core.GradientSet().IsModified());
  EXPECT_FALSE(core.ToneSet().IsModified());
  EXPECT_TRUE(tool->QueryClose());
  EXPECT_TRUE(confirm.Questions().empty());
  tool->Core().BrushSet().SetModified(true);
  confirm.Answer(kResultCancel);
  EXPECT_FALSE(tool->QueryClose());
  confirm.Answer(kResultNo);
  EXPECT_TRUE(tool->QueryClose());
  ASSERT_EQ(confirm.Questions().size(), 2u);
  EXPECT_EQ(confirm.Questions()[0].text, "\"ブラシ集\" は変更されています。\r保存しますか？");
  AppProfile().PresetSaveAsQuit = 2;
  tool->ResetPosition();
  FreeLater();
  EXPECT_TRUE(tool->QueryClose());
  EXPECT_EQ(confirm.Questions().size(), 2u);
  SetConfirmHost(before);
  // The forms hide with the main window before the settings are written: saved as they were.
  owner->manager->HideAll();
  CAppProfile saved;
  tool->SaveSettings(saved);
  for (int32_t i = 0; i < saved.FloatFormCount; ++i) EXPECT_TRUE(saved.floatForms[i].Visible) << i;
}

}  // namespace
}  // namespace tf

namespace tf {
namespace {

TEST_F(ToolFormTest, NavigatorSizeMenuSetsTheLimitTheSettingsKeep) {
  RegisterColourPanes();
  tool.reset();
  FreeLater();
  tool = std::make_unique<TToolForm>(*owner, [](const std::string&) { return false; });
  QMenu* menu = tool->Pane(PaneKind::kNavigator)->findChild<QMenu*>("PopNavigator");
  ASSERT_NE(menu, nullptr);
  const QList<QAction*> items = menu->actions();  // counter, separator, free, 32, 64, 96, 128, custom
  ASSERT_EQ(items.size(), 8);
  items[4]->trigger();
  CAppProfile saved;
  tool->SaveSettings(saved);
  EXPECT_EQ(saved.NavigatorContains, 0x00400040);
  emit menu->aboutToShow();
  EXPECT_TRUE(items[4]->isChecked());
  // The custom size: the dialog with the current box; its answer becomes the limit.
  ForceDialogHook before = SetForceDialogHook([](TFormForce& form) {
    EXPECT_FLOAT_EQ(form.NumWidth.Value(), 64.0f);
    form.NumWidth.SetValue(16);
    form.NumHeight.SetValue(300);
    return true;
  });
  items[7]->trigger();
  SetForceDialogHook(std::move(before));
  tool->SaveSettings(saved);
  EXPECT_EQ(saved.NavigatorContains, 0x01000010);
  items[2]->trigger();
  tool->SaveSettings(saved);
  EXPECT_EQ(saved.NavigatorContains, -1);
}

}  // namespace
}  // namespace tf

namespace tf {
namespace {

using HandClock = test::HandClock;

QPoint ArrowOf(TNumLabelEditPopup* edit) { return edit->ButtonArea().center(); }

TEST_F(ToolFormTest, NibRadiusPopupSlidesOnTheRadiusCurve) {
  HandClock clock;
  AppProfile().UseVertSlider = true;
  tool->ApplySliderDirection();
  tool->ResetPosition();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(tool->Pane(PaneKind::kToolOptions)->window()));
  TNumLabelEditPopup* radius = tool->OptionEdit(5);
  ASSERT_TRUE(radius->isVisible());
  TNumMngr& n = tool->Core().numNibRadius;
  n.SetValue(20.0f);
  // 20 px sits in the middle of the slider, not at a tenth of it.
  Press(radius, ArrowOf(radius));
  TTrackPopupForm* popup = radius->PopupForm();
  ASSERT_NE(popup, nullptr);
  EXPECT_NEAR(popup->Track->DrawnPosition(), 0.5f, 1e-3f);
  EXPECT_FLOAT_EQ(n.Value(), 20.0f);
  // Dragged up: the value is the radius at the drawn position through the curve.
  MoveTo(radius, ArrowOf(radius) - QPoint(0, 20));
  const float drawn = popup->Track->DrawnPosition();
  EXPECT_GT(drawn, 0.6f);
  EXPECT_NEAR(n.Value(), n.ValueAt(NibRadiusOutFilter(drawn)), 0.01f);
  EXPECT_LT(n.Value(), n.ValueAt(drawn) / 2);  // far below the straight slider's
  EXPECT_EQ(radius->Text().toStdString(), FormatNum("%1.1f", n.Value()));
  const float dragged = n.Value();
  clock.now += 2000;
  Release(radius, ArrowOf(radius) - QPoint(0, 20));
  EXPECT_EQ(radius->PopupForm(), nullptr);
  EXPECT_FLOAT_EQ(n.Value(), dragged);
  FreeLater();

  // The image scale slides on the image nib's curve over the scale's range (100 % in the middle).
  TNumLabelEditPopup* scale = tool->NibScaleEdit();
  tool->Core().numNibShpScl.SetRange(nullptr, 100.0f, 20.0f, 300.0f);
  for (float x : {0.0f, 0.3f, (100.0f - 20.0f) / 280.0f, 1.0f}) {
    float in = x, out = x;
    scale->OnInFilter(nullptr, in);
    scale->OnOutFilter(nullptr, out);
    EXPECT_FLOAT_EQ(in, NibScaleInFilter(x, 20.0f, 300.0f)) << x;
    EXPECT_FLOAT_EQ(out, NibScaleOutFilter(x, 20.0f, 300.0f)) << x;
  }
  // The other edits slide straight.
  for (int32_t i : {0, 1, 2, 3, 4, 6, 7}) EXPECT_FALSE(tool->OptionEdit(i)->OnInFilter) << i;
}

TEST_F(ToolFormTest, SliderDirectionSetsEveryPopupOfTheWindowAndItsPanes) {
  RegisterColourPanes();
  RegisterLayerPanes();
  tool.reset();
  FreeLater();
  tool = std::make_unique<TToolForm>(*owner, [](const std::string&) { return false; });
  auto* navi = dynamic_cast<TNavigatorPaneContent*>(tool->Content(PaneKind::kNavigator));
  auto* layers = dynamic_cast<LayerPaneContent*>(tool->Content(PaneKind::kLayers));
  ASSERT_NE(navi, nullptr);
  ASSERT_NE(layers, nullptr);
  using O = TGraphicTrackbarOrientation;
  struct Row {
    const char* name;
    TNumPopupButton* edit;
    O on, off;
  };
  const Row rows[] = {
      {"EdtToolDens", tool->ToolDensityEdit(), O::gtVertical, O::gtHorizontal},
      {"EdtOptDens", tool->OptionEdit(0), O::gtVertical, O::gtHorizontal},
      {"EdtBrushSpace", tool->OptionEdit(1), O::gtVertical, O::gtHorizontal},
      {"EdtBrushEfct1", tool->OptionEdit(2), O::gtVertical, O::gtHorizontal},
      {"EdtBrushEfct2", tool->OptionEdit(3), O::gtVertical, O::gtHorizontal},
      {"EdtBrushEfct3", tool->OptionEdit(4), O::gtVertical, O::gtHorizontal},
      {"EdtNibRadius", tool->OptionEdit(5), O::gtVertical, O::gtHorizontal},
      {"EdtNibMinRad", tool->OptionEdit(6), O::gtVertical, O::gtHorizontal},
      {"EdtGradRep", tool->OptionEdit(7), O::gtVertical, O::gtHorizontal},
      {"EdtNibShpScl", tool->NibScaleEdit(), O::gtVertical, O::gtHorizontal},
      {"EdtSeedRange", tool->SeedRangeEdit(), O::gtVertical, O::gtHorizontal},
      {"EdtLyrDens", layers->Opacity(), O::gtVertical, O::gtHorizontal},
      {"EdtDispScale", navi->ScaleEdit(), O::gtVertical, O::gtHorizontal},
      {"EdtDispRot", navi->RotationEdit(), O::gtVertical, O::gtCounterClockWise},
  };
  // Each way twice, from either side.
  for (bool vertical : {true, false, true, false}) {
    AppProfile().UseVertSlider = vertical;
    tool->ApplySliderDirection();
    for (const Row& r : rows) {
      ASSERT_NE(r.edit, nullptr) << r.name;
      EXPECT_EQ(r.edit->Orientation, vertical ? r.on : r.off) << r.name << (vertical ? " vertical" : " horizontal");
    }
  }
  // The popup opens in that direction: the dial of the rotation, a vertical bar with the setting.
  tool->ResetPosition();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(tool->Pane(PaneKind::kToolOptions)->window()));
  TNumLabelEditPopup* density = tool->OptionEdit(0);
  ASSERT_TRUE(density->isVisible());
  Press(density, ArrowOf(density));
  ASSERT_NE(density->PopupForm(), nullptr);
  EXPECT_EQ(density->PopupForm()->Track->Orientation(), O::gtHorizontal);
  QTest::keyClick(WindowOf(density), Qt::Key_Escape);
  Release(density, ArrowOf(density));
  EXPECT_EQ(density->PopupForm(), nullptr);
  FreeLater();
  AppProfile().UseVertSlider = true;
  tool->ApplySliderDirection();
  Press(density, ArrowOf(density));
  ASSERT_NE(density->PopupForm(), nullptr);
  EXPECT_EQ(density->PopupForm()->Track->Orientation(), O::gtVertical);
  QTest::keyClick(WindowOf(density), Qt::Key_Escape);
  Release(density, ArrowOf(density));
  FreeLater();
}

TEST_F(ToolFormTest, NumberEditsAreReadOnlyInPlaybackOnly) {
  tool->ResetPosition();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(tool->Pane(PaneKind::kToolOptions)->window()));
  std::vector<TNumLabelEditPopup*> edits{tool->ToolDensityEdit(), tool->NibScaleEdit(), tool->SeedRangeEdit()};
  for (int32_t i = 0; i < 8; ++i) edits.push_back(tool->OptionEdit(i));
  TNumLabelEditPopup* density = tool->OptionEdit(0);
  ASSERT_TRUE(density->isVisible());
  for (int32_t mode : {1, 0, 1, 0}) {
    tool->SetPlaybackMode(mode);
    for (size_t i = 0; i < edits.size(); ++i) EXPECT_EQ(edits[i]->ReadOnly(), mode == 1) << i << " mode " << mode;
  }
  // Read-only, neither a click on the number nor one on the arrow opens anything.
  tool->SetPlaybackMode(1);
  ASSERT_TRUE(density->isVisible());
  const float value = tool->Core().numToolDens.Value();
  test::Click(density, density->LabelArea().center());
  EXPECT_FALSE(SharedNumEdit()->isVisible());
  Press(density, ArrowOf(density));
  EXPECT_EQ(density->PopupForm(), nullptr);
  Release(density, ArrowOf(density));
  EXPECT_FLOAT_EQ(tool->Core().numToolDens.Value(), value);
  // Back in edit mode the arrow opens the popup again.
  tool->SetPlaybackMode(0);
  Press(density, ArrowOf(density));
  EXPECT_NE(density->PopupForm(), nullptr);
  QTest::keyClick(WindowOf(density), Qt::Key_Escape);
  Release(density, ArrowOf(density));
  EXPECT_FLOAT_EQ(tool->Core().numToolDens.Value(), value);
  FreeLater();
}

const char* PaneName(PaneKind kind) {
  static const char* kNames[] = {"tool options", "navigator", "information", "colour", "swatches",
                                 "brushes",      "layers",    "masks",       "event log", "loupe"};
  return kNames[static_cast<int32_t>(kind)];
}

// Every pane at its default size shows every control it holds: no control of a pane (the colour
// pane's square and number fields, the layer pane's rows and buttons, the options pane's
// name and save row) reaches past the pane's edge.
TEST_F(ToolFormTest, DefaultPaneSizesShowEveryControl) {
  RegisterColourPanes();
  RegisterLayerPanes();
  tool.reset();
  FreeLater();
  tool = std::make_unique<TToolForm>(*owner, [](const std::string&) { return false; });
  tool->ResetPosition();
  FreeLater();
  for (int32_t k = 0; k < static_cast<int32_t>(PaneKind::kCount); ++k) {
    TtFDockView* view = tool->Pane(static_cast<PaneKind>(k));
    ASSERT_NE(view, nullptr);
    SCOPED_TRACE(PaneName(static_cast<PaneKind>(k)));
    // The pane at its default (least) height, laid out as a form lays it out.
    view->resize(view->width(), view->minimumHeight());
    QApplication::processEvents();
    int32_t controls = 0;
    for (QWidget* w : view->findChildren<QWidget*>()) {
      if (w->isWindow() || !w->isVisibleTo(view) || w->width() <= 0 || w->height() <= 0) continue;
      // Only the controls themselves: a widget that merely holds others may stretch.
      if (!w->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly).isEmpty() && w->layout() != nullptr) continue;
      const QRect r(w->mapTo(view, QPoint(0, 0)), w->size());
      EXPECT_TRUE(view->rect().contains(r)) << w->metaObject()->className() << " " << w->objectName().toStdString()
                                            << " at " << r.x() << "," << r.y() << " " << r.width() << "x" << r.height()
                                            << " in a pane of " << view->width() << "x" << view->height();
      ++controls;
    }
    if (k != static_cast<int32_t>(PaneKind::kInformation)) {
      EXPECT_GT(controls, 0);
    }
  }
  // The layer list at the pane's least height is as high as the pane's table makes it (59) and
  // shows a whole row inside its 2-pixel border, not a sliver; a taller pane gives it more.
  auto* layers = dynamic_cast<LayerPaneContent*>(tool->Content(PaneKind::kLayers));
  ASSERT_NE(layers, nullptr);
  tool->Pane(PaneKind::kLayers)->resize(210, tool->Pane(PaneKind::kLayers)->minimumHeight());
  QApplication::processEvents();
  EXPECT_EQ(layers->List()->height(), 59);
  EXPECT_GE(layers->List()->height() - 4, layers->List()->Core().GetCellHeight());
}

// A wheel turn that reaches a floating form (one the list under the pointer left alone, as a
// disabled list does, or one the main window passes on) scrolls the pane's list under the pointer.
TEST_F(ToolFormTest, WheelReachingTheFormScrollsThePanesListUnderThePointer) {
  tool->ResetPosition();
  FreeLater();
  TtFDockView* pane = tool->Pane(PaneKind::kBrushes);
  TPenMethodListView* list = tool->BrushListView();
  ASSERT_NE(pane, nullptr);
  ASSERT_NE(list, nullptr);
  TDockFloatForm* form = pane->GetFloatForm();
  ASSERT_NE(form, nullptr);
  ASSERT_TRUE(pane->Pane()->SetActiveView(pane->Pane()->IndexOf(pane)));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
  QApplication::processEvents();
  ASSERT_EQ(pane->GetViewState(), 0);
  ASSERT_TRUE(list->isVisible());
  ASSERT_TRUE(list->Core().ScrollModel().enabled) << "the built-in brushes fill more than the list";
  auto turn = [&](QWidget* over, QPoint at, int32_t delta) {
    const QPointF global = over->mapToGlobal(QPointF(at));
    QWheelEvent e(form->mapFromGlobal(global), global, QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(form, &e);
    return e.isAccepted();
  };
  const QPoint middle = list->rect().center();
  const int32_t top = list->Core().GetScrollPos();
  EXPECT_TRUE(turn(list, middle, -120));
  EXPECT_EQ(list->Core().GetScrollPos(), top + 1);
  EXPECT_TRUE(turn(list, middle, 120));
  EXPECT_EQ(list->Core().GetScrollPos(), top);
  // A disabled list is still the one under the pointer.
  list->setEnabled(false);
  EXPECT_TRUE(turn(list, middle, -120));
  EXPECT_EQ(list->Core().GetScrollPos(), top + 1);
  list->setEnabled(true);
  // Over the form's caption, not over a list: left alone.
  EXPECT_FALSE(turn(form, QPoint(4, 4), -120));
  EXPECT_EQ(list->Core().GetScrollPos(), top + 1);
}

// Rolled up and unrolled (by its caption or the Window menu), a pane comes back as high as it was.
TEST_F(ToolFormTest, UnrollingAPaneGivesBackItsHeight) {
  RegisterColourPanes();
  RegisterLayerPanes();
  tool.reset();
  FreeLater();
  tool = std::make_unique<TToolForm>(*owner, [](const std::string&) { return false; });
  tool->ResetPosition();
  FreeLater();
  for (PaneKind kind : {PaneKind::kColour, PaneKind::kLayers, PaneKind::kToolOptions}) {
    SCOPED_TRACE(PaneName(kind));
    TtFDockView* view = tool->Pane(kind);
    TDockFloatForm* form = view->GetFloatForm();
    ASSERT_NE(form, nullptr);
    const int32_t viewHeight = view->height();
    const int32_t formHeight = form->height();
    form->SetAllClosed(true);
    EXPECT_LT(form->height(), formHeight);
    form->SetAllClosed(false);
    EXPECT_EQ(view->height(), viewHeight);
    EXPECT_EQ(form->height(), formHeight);
    const int32_t layoutIndex = [kind] {
      for (int32_t i = 0; i < kDockViewCount; ++i)
        if (PaneKindOfLayoutIndex(i) == kind) return i;
      return -1;
    }();
    ASSERT_TRUE(tool->TogglePane(layoutIndex, true));
    ASSERT_TRUE(tool->TogglePane(layoutIndex, false));
    EXPECT_EQ(view->height(), viewHeight);
    EXPECT_EQ(form->height(), formHeight);
  }
}

// The window list names each floating form by its panes, and the tool window as such.
TEST_F(ToolFormTest, FloatingFormsAreTitledByTheirPanes) {
  tool->ResetPosition();
  FreeLater();
  EXPECT_EQ(tool->windowTitle().toStdString(), "ツール");
  const std::string nav = tool->Pane(PaneKind::kNavigator)->GetFloatForm()->windowTitle().toStdString();
  EXPECT_EQ(nav, "ナビゲータ / 情報 / イベント");
  const std::string colour = tool->Pane(PaneKind::kColour)->GetFloatForm()->windowTitle().toStdString();
  EXPECT_EQ(colour, "カラー / 色見本 / ブラシ集");
  // The options pane is named after the current tool, and follows it.
  TDockFloatForm* options = tool->Pane(PaneKind::kToolOptions)->GetFloatForm();
  EXPECT_FALSE(options->windowTitle().isEmpty());
  tool->SetOptionCaption("テスト");
  EXPECT_EQ(options->windowTitle().toStdString(), "テスト");
}

// The main window as it arranges itself with the palettes: a work area.
struct ArrangingOwner : Owner {
  TRect placed{0, 0, 0, 0};
  bool DockOwnerWorkArea(TRect& area) override {
    area = TRect{0, 0, 1600, 1000};
    return true;
  }
  void DockOwnerPlaceFrame(const TRect& frame) override { placed = frame; }
};

// Reset palette positions: the tool window at the work area's top left, the palettes in two
// columns at its right edge, edge to edge, none covering another or the main window's place.
TEST_F(ToolFormTest, ResetPositionPlacesThePalettesBesideTheMainWindow) {
  RegisterColourPanes();
  RegisterLayerPanes();
  tool.reset();
  owner->manager.reset();
  FreeLater();
  owner = std::make_unique<ArrangingOwner>();
  tool = std::make_unique<TToolForm>(*owner, [](const std::string&) { return false; });
  tool->ResetPosition();
  FreeLater();
  const SPaletteArrangement mainPlace = ArrangePalettes({0, 0, 1600, 1000}, SPaletteSizes{});
  std::vector<std::pair<std::string, QRect>> windows = {
      {"main", QRect(mainPlace.mainWindow.left, mainPlace.mainWindow.top,
                     mainPlace.mainWindow.right - mainPlace.mainWindow.left,
                     mainPlace.mainWindow.bottom - mainPlace.mainWindow.top)}};
  TDockFloatManager* m = owner->manager.get();
  for (int32_t i = 0; i < m->GetFormCount(); ++i) {
    TDockFloatForm* f = m->GetForm(i);
    windows.push_back({f->windowTitle().toStdString(), f->frameGeometry()});
  }
  EXPECT_EQ(tool->frameGeometry().topLeft(), QPoint(0, 0));
  for (size_t i = 0; i < windows.size(); ++i) {
    EXPECT_TRUE(QRect(0, 0, 1600, 1000).contains(windows[i].second)) << windows[i].first;
    for (size_t j = i + 1; j < windows.size(); ++j)
      EXPECT_FALSE(windows[i].second.intersects(windows[j].second)) << windows[i].first << " covers " << windows[j].first;
  }
  // The layer window reaches the bottom; the column's windows meet edge to edge.
  const QRect nav = tool->Pane(PaneKind::kNavigator)->GetFloatForm()->frameGeometry();
  const QRect options = tool->Pane(PaneKind::kToolOptions)->GetFloatForm()->frameGeometry();
  const QRect colour = tool->Pane(PaneKind::kColour)->GetFloatForm()->frameGeometry();
  const QRect layers = tool->Pane(PaneKind::kLayers)->GetFloatForm()->frameGeometry();
  EXPECT_EQ(options.top(), nav.bottom() + 1);
  EXPECT_EQ(colour.top(), options.bottom() + 1);
  EXPECT_EQ(layers.top(), colour.bottom() + 1);
  EXPECT_EQ(layers.bottom(), 999);
  // Reset by itself leaves the main window alone (the Window menu's command places it).
  EXPECT_EQ(static_cast<ArrangingOwner*>(owner.get())->placed, (TRect{0, 0, 0, 0}));
}

// A window manager that decorates the tool window (title bar, borders) must not move it at every
// restart: its frame comes back where it was, three restarts in a row.
TEST_F(ToolFormTest, ToolWindowKeepsItsPlaceOverRestarts) {
  CAppProfile& profile = AppProfile();
  auto decorated = [this] {
    // Without the frameless hint the window system adds a frame (as such a manager does).
    tool->setWindowFlag(Qt::FramelessWindowHint, false);
  };
  decorated();
  tool->ResetPosition();
  FreeLater();
  tool->move(100, 120);
  ASSERT_TRUE(test::ShowWindow(tool.get()));
  ASSERT_NE(tool->frameGeometry().topLeft(), tool->geometry().topLeft()) << "the test needs a frame";
  const QPoint place = tool->frameGeometry().topLeft();
  for (int32_t run = 0; run < 3; ++run) {
    tool->SaveSettings(profile);
    tool.reset();
    FreeLater();
    tool = std::make_unique<TToolForm>(*owner, [](const std::string&) { return false; });
    decorated();
    tool->RestoreLayout(profile);
    FreeLater();
    ASSERT_TRUE(test::ShowWindow(tool.get()));
    EXPECT_EQ(tool->frameGeometry().topLeft(), place) << "restart " << run;
  }
}

}  // namespace
}  // namespace tf

#include <QToolButton>
#include <filesystem>

#include "program/AppPresetSettings.h"
#include "toolwindow/ColourPaneCore.h"
#include "toolwindow/PresetSetCommands.h"
#include "toolwindow/SwatchListCore.h"
#include "toolwindow/qt/SwatchListView.h"
#include "platform/FileDialog.h"
#include "platform/ScopeExit.h"
#include "raster/ColorConvert.h"
#include "controls/ColorValue.h"
#include "support/TempFolder.h"
#include "controls/qt/ColorCells.h"
#include "controls/qt/ColorPickers.h"

namespace tf {
namespace {

// One swatch set: the one the swatch pane edits is the one the close query asks about, the one
// whose file the settings keep and the one the next start shows; a palette opened from the pane's
// menu is remembered too.
TEST_F(ToolFormTest, TheSwatchPaneEditsTheSetThatIsAskedAboutSavedAndRestored) {
  RegisterColourPanes();
  PresetSettingsHost* presetsBefore = InstallAppPresetSettings();
  ScriptedConfirmHost confirm;
  ConfirmHost* confirmBefore = SetConfirmHost(&confirm);
  ScriptedFileDialogHost dialogs;
  FileDialogHost* dialogsBefore = SetFileDialogHost(&dialogs);
  // The hosts go back also when an assertion ends the test early.
  ScopeExit restore([&] {
    SetFileDialogHost(dialogsBefore);
    SetConfirmHost(confirmBefore);
    SetPresetSettingsHost(presetsBefore);
  });
  test::ScopedTempFolder folder{"tool-swatches"};
  AppProfile().PresetSaveAsQuit = 0;
  AppProfile().UseLastFile = true;
  auto remake = [this] {
    tool.reset();
    FreeLater();
    tool = std::make_unique<TToolForm>(*owner, [](const std::string&) { return false; });
  };
  auto paneList = [this]() -> CSwatchListCore* {
    auto* pane = dynamic_cast<TSwatchPaneContent*>(tool->Content(PaneKind::kSwatches));
    return pane != nullptr && pane->List() != nullptr ? &pane->List()->Items() : nullptr;
  };
  remake();
  CSwatchListCore* items = paneList();
  ASSERT_NE(items, nullptr);
  EXPECT_EQ(&items->Set(), &tool->Core().SwatchSet());
  const int32_t count = items->GetCount();
  ASSERT_GT(count, 0);

  // A colour added with the pane's new button: the close query asks, Yes saves where the dialog says.
  tool->SetForeColor(0x00123456u);
  auto* pane = dynamic_cast<TSwatchPaneContent*>(tool->Content(PaneKind::kSwatches));
  pane->NewButton()->click();
  ASSERT_EQ(items->GetCount(), count + 1);
  const uint32_t added = items->GetColour(count);
  const std::string mine = folder.File("mine.tpl");
  confirm.Answer(kResultYes);
  dialogs.Choose(mine);
  EXPECT_TRUE(tool->QueryClose());
  ASSERT_EQ(confirm.Questions().size(), 1u);
  EXPECT_EQ(confirm.Questions()[0].text, "\"色見本\" は変更されています。\r保存しますか？");
  ASSERT_EQ(dialogs.Requests().size(), 1u);
  EXPECT_EQ(dialogs.Requests()[0].kind, 13);
  EXPECT_TRUE(std::filesystem::exists(mine));
  CAppProfile saved;
  saved.UseLastFile = true;
  tool->SaveSettings(saved);
  EXPECT_EQ(saved.palFile, mine);

  // The next start shows the saved swatches and asks nothing at the close.
  AppProfile().palFile = saved.palFile;
  remake();
  items = paneList();
  ASSERT_NE(items, nullptr);
  ASSERT_EQ(items->GetCount(), count + 1);
  EXPECT_EQ(items->GetColour(count), added);
  EXPECT_TRUE(tool->QueryClose());
  EXPECT_EQ(confirm.Questions().size(), 1u);

  // A palette opened from the pane's menu is the set the settings remember.
  const std::string other = folder.File("other.tpl");
  {
    TSwatchMngr written;
    ASSERT_TRUE(written.InsertColor(-1, 0x00ABCDEFu));
    ASSERT_TRUE(written.SaveToFile(other));
  }
  EXPECT_EQ(tool->Core().SwatchSet().FileName(), mine);
  dialogs.Choose(other);
  ASSERT_TRUE(tool->SetCommands().OpenSwatchSet(false));
  EXPECT_EQ(items->GetCount(), 1);
  CAppProfile again;
  again.UseLastFile = true;
  tool->SaveSettings(again);
  EXPECT_EQ(again.palFile, other);
}

}  // namespace
}  // namespace tf

namespace tf {
namespace {

// The tool box's twin cell is the master of the colour pane: with CellExchange off the sub colour
// made active there is what the pane's picker edits; turned on in the preferences (no restart), a
// press on the sub colour swaps the two and the main cell is active again, in both cells.
TEST_F(ToolFormTest, TheToolBoxCellIsTheMasterOfTheColourPane) {
  RegisterColourPanes();
  tool.reset();
  FreeLater();
  AppProfile().CellExchange = false;
  tool = std::make_unique<TToolForm>(*owner, [](const std::string&) { return false; });
  ScopeExit restore([] { AppProfile().CellExchange = false; });
  tool->ResetPosition();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(tool.get()));
  auto* colour = dynamic_cast<TColourPaneContent*>(tool->Content(PaneKind::kColour));
  ASSERT_NE(colour, nullptr);
  TTwinColorCell* box = tool->ColorCell();
  ASSERT_NE(box, nullptr);
  ASSERT_EQ(tool->MasterColourCell(), &box->Core());
  tool->SetForeColor(0x00FF0000u);
  tool->SetBackColor(0x000000FFu);
  ASSERT_EQ(box->Core().ActiveCell(), 1);
  const QPoint sub(box->width() - 5, box->height() - 5);
  const QPoint main(5, 5);

  // Off: the sub colour pressed in the tool box is the pane's active colour; the picker edits it.
  Click(box, sub);
  EXPECT_EQ(box->Core().ActiveCell(), 2);
  EXPECT_EQ(colour->Cell()->Core().ActiveCell(), 2);
  EXPECT_EQ(colour->Core().ActiveColourPixel(), 0xFF0000FFu);
  SColorValue v;
  colour->PickerWidget()->Core().GetColor(v);
  EXPECT_EQ(ColorValueToBGRA(v, 255), 0xFF0000FFu);
  BGRAToColorValue(0xFF00FF00u, v);
  colour->PickerWidget()->Core().SetColor(v);
  EXPECT_EQ(tool->Core().BackColor(), 0x0000FF00u);
  EXPECT_EQ(tool->Core().ForeColor(), 0x00FF0000u);
  Click(box, main);
  EXPECT_EQ(colour->Cell()->Core().ActiveCell(), 1);

  // On, as the preferences set it: a press on the sub colour swaps and cell 1 stays active.
  AppProfile().CellExchange = true;
  Click(box, sub);
  EXPECT_EQ(box->Core().ActiveCell(), 1);
  EXPECT_EQ(colour->Cell()->Core().ActiveCell(), 1);
  EXPECT_EQ(tool->Core().ForeColor(), 0x0000FF00u);
  EXPECT_EQ(tool->Core().BackColor(), 0x00FF0000u);
  EXPECT_EQ(colour->Core().ForePixel(), 0xFF00FF00u);
  EXPECT_EQ(colour->Core().BackPixel(), 0xFFFF0000u);
  // The pane's own cell follows the same rule.
  colour->Cell()->Core().MouseDown(35, 35, 40, 40);
  EXPECT_EQ(box->Core().ActiveCell(), 1);
  EXPECT_EQ(tool->Core().ForeColor(), 0x00FF0000u);
  EXPECT_EQ(tool->Core().BackColor(), 0x0000FF00u);
}

}  // namespace
}  // namespace tf

namespace tf {
namespace {

// In playback mode the options pane is the playback's pane: pausing captions it "イベント - 一時停止"
// with the pause glyph, playing again "イベント - 再生" with the play glyph; back in edit mode it is
// the tool's pane again, without a glyph.
TEST_F(ToolFormTest, PauseAndPlayShowInThePlaybackPanesCaptionWithTheirGlyphs) {
  TtFDockView* options = tool->Pane(PaneKind::kToolOptions);
  ASSERT_NE(options, nullptr);
  const std::string editCaption = options->Caption();
  tool->SetEventPaneCaption("イベント - 一時停止", tgPause);
  EXPECT_EQ(options->Caption(), editCaption) << "not in playback mode";
  tool->SetPlaybackMode(1);
  EXPECT_EQ(options->Caption(), "イベント - 再生");
  const int32_t plainWidth = options->GetTabWidth();
  tool->SetEventPaneCaption("イベント - 一時停止", tgPause);
  EXPECT_EQ(options->Caption(), "イベント - 一時停止");
  EXPECT_EQ(options->CaptionGlyph(), tgPause);
  tool->SetEventPaneCaption("イベント - 再生", tgPlay);
  EXPECT_EQ(options->Caption(), "イベント - 再生");
  EXPECT_EQ(options->CaptionGlyph(), tgPlay);
  EXPECT_GT(options->GetTabWidth(), plainWidth) << "room for the glyph";
  tool->SetPlaybackMode(0);
  EXPECT_EQ(options->Caption(), editCaption);
  EXPECT_EQ(options->CaptionGlyph(), -1);
}

}  // namespace
}  // namespace tf
