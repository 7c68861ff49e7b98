// The information, colour, layer and mask panes built by the tool window: every control where the
// pane's table puts it (pane width 210, height 96), the layer pane's density glyph drawn, and a
// floating window whose tabs are switched keeping its height.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QToolButton>
#include <memory>
#include <string>

#include "controls/Appearance.h"
#include "controls/qt/ColorPickers.h"
#include "controls/qt/ColorCells.h"
#include "controls/qt/DockFloat.h"
#include "controls/qt/GlyphLabel.h"
#include "controls/qt/GraphicProgressBar.h"
#include "controls/qt/ItemPicker.h"
#include "controls/qt/NumEdits.h"
#include "controls/qt/NumSpin.h"
#include "program/AppProfile.h"
#include "support/qt/PaletteOwner.h"
#include "toolwindow/qt/ColourPanes.h"
#include "toolwindow/qt/EventLogPane.h"
#include "toolwindow/qt/LayerPane.h"
#include "toolwindow/qt/PenMethodListView.h"
#include "toolwindow/qt/SwatchListView.h"
#include "toolwindow/qt/ToolForm.h"
#include "toolwindow/qt/ToolWindowParts.h"

namespace tf {
namespace {

// Delivers every pending DeferredDelete event at once, so widgets released with deleteLater are
// destroyed now rather than at some later turn of the event loop; the fixture's destructor calls
// it after freeing the tool form and the dock manager, before the profile is reset.
void FreeLater() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// Each test starts from a reset profile, registers the tool window parts, then builds a tool form
// on a PaletteOwner and puts it at its reset position; the final processEvents lets the first
// layout run before any test reads a geometry. The lambda given to both calls answers false for
// every string.
struct PanePlacesTest : ::testing::Test {
  std::unique_ptr<test::PaletteOwner> owner = std::make_unique<test::PaletteOwner>();
  std::unique_ptr<TToolForm> tool;
  PanePlacesTest() {
    ResetAppProfile();
    RegisterToolWindowParts([](const std::string&) { return false; });
    tool = std::make_unique<TToolForm>(*owner, [](const std::string&) { return false; });
    tool->ResetPosition();
    QApplication::processEvents();
  }
  // Teardown runs in a fixed order: the tool form is destroyed first, then the owner's dock
  // manager it was built with, then deferred deletions are flushed, and only then is the profile
  // reset, so the next test starts from the defaults.
  ~PanePlacesTest() override {
    tool.reset();
    owner->manager.reset();
    FreeLater();
    ResetAppProfile();
  }
  // The pane shown in its column at its least size (210 by 96).
  TtFDockView* Show(PaneKind kind) {
    // Makes the view the active tab of its dock pane, shrinks it to its minimum height while
    // keeping its width, and checks the 210 by 96 size that every place table below assumes;
    // EXPECT rather than ASSERT is used because a gtest ASSERT can only appear in a function
    // returning void.
    TtFDockView* view = tool->Pane(kind);
    EXPECT_TRUE(view->Pane()->SetActiveView(view->Pane()->IndexOf(view)));
    view->resize(view->width(), view->minimumHeight());
    QApplication::processEvents();
    EXPECT_EQ(view->width(), 210);
    EXPECT_EQ(view->height(), 96);
    return view;
  }
};

// One row of a place table: a label for failure messages, the control, and its expected rectangle
// in the view's coordinates.
struct SPlace {
  const char* name;
  QWidget* control;
  QRect rect;
  // The control may be wider than the table says, to show its text whole.
  bool mayGrow = false;
};

// Checks each row in turn; a null control fails the ASSERT and returns, skipping the rows after
// it. With mayGrow only the top-left corner and the height must match, and the width may be
// larger, e.g. a row of 25,5 13x13 accepts 25,5 20x13 but not 26,5 13x13.
void ExpectPlaces(TtFDockView* view, std::initializer_list<SPlace> places) {
  for (const SPlace& p : places) {
    ASSERT_NE(p.control, nullptr) << p.name;
    // mapTo walks up through any intermediate parents, so a control nested inside pane content is
    // compared in the view's own frame rather than its parent's.
    const QRect r(p.control->mapTo(view, QPoint(0, 0)), p.control->size());
    if (!p.mayGrow) {
      EXPECT_EQ(r, p.rect) << p.name;
      continue;
    }
    EXPECT_EQ(r.topLeft(), p.rect.topLeft()) << p.name;
    EXPECT_EQ(r.height(), p.rect.height()) << p.name;
    EXPECT_GE(r.width(), p.rect.width()) << p.name;
  }
}

TEST_F(PanePlacesTest, TheInformationPaneAsItsTableSays) {
  TtFDockView* view = Show(PaneKind::kInformation);
  auto* info = dynamic_cast<TInfoPaneContent*>(tool->Content(PaneKind::kInformation));
  ASSERT_NE(info, nullptr);
  // Finds a QLabel descendant of the view by its object name; an unknown name gives null, which
  // ExpectPlaces then reports under that row's name.
  auto named = [&](const char* name) { return view->findChild<QLabel*>(QString::fromLatin1(name)); };
  // Label order of the pane: X, Y, R, G, B, SX, SY, W, H, U caption, V caption, U, V.
  ExpectPlaces(view, {
                         {"PBoxInfCol", info->SwatchBox(), {5, 21, 14, 14}},
                         {"StaticInfCol1", named("StaticInfCol1"), {25, 5, 13, 13}, true},
                         {"StaticInfCol2", named("StaticInfCol2"), {25, 21, 13, 13}, true},
                         {"StaticInfCol3", named("StaticInfCol3"), {25, 37, 13, 13}, true},
                         {"StaticInfX", named("StaticInfX"), {25, 61, 13, 13}, true},
                         {"StaticInfY", named("StaticInfY"), {25, 77, 13, 13}, true},
                         {"StaticSelX", named("StaticSelX"), {130, 5, 13, 13}, true},
                         {"StaticSelY", named("StaticSelY"), {130, 19, 13, 13}, true},
                         {"StaticSelW", named("StaticSelW"), {130, 34, 13, 13}, true},
                         {"StaticSelH", named("StaticSelH"), {130, 48, 13, 13}, true},
                         {"StaticOpt1", info->Label(9), {130, 63, 13, 13}, true},
                         {"StaticOpt2", info->Label(10), {130, 77, 13, 13}, true},
                         {"LblInfCol1", info->Label(2), {50, 5, 25, 13}, true},
                         {"LblInfCol2", info->Label(3), {50, 21, 25, 13}, true},
                         {"LblInfCol3", info->Label(4), {50, 37, 25, 13}, true},
                         {"LblInfX", info->Label(0), {38, 61, 40, 13}, true},
                         {"LblInfY", info->Label(1), {38, 77, 40, 13}, true},
                         {"LblSelX", info->Label(5), {143, 5, 40, 13}, true},
                         {"LblSelY", info->Label(6), {143, 19, 40, 13}, true},
                         {"LblSelW", info->Label(7), {143, 34, 40, 13}, true},
                         {"LblSelH", info->Label(8), {143, 48, 40, 13}, true},
                         {"LblOpt1", info->Label(11), {143, 63, 40, 13}, true},
                         {"LblOpt2", info->Label(12), {143, 77, 40, 13}, true},
                     });
  // The values left of the separator end before it; those right of it inside the pane.
  for (int32_t i : {0, 1, 2, 3, 4}) EXPECT_LE(info->Label(i)->geometry().right(), 103) << i;
  // geometry() is relative to the label's parent, not the view, and QRect::right() is x + width -
  // 1, so a 40-wide label at x 143 ends at 182; 209 is the last column of the 210-wide pane.
  for (int32_t i : {5, 6, 7, 8, 11, 12}) EXPECT_LE(info->Label(i)->geometry().right(), 209) << i;
}

TEST_F(PanePlacesTest, TheColourPaneAsItsTableSays) {
  TtFDockView* view = Show(PaneKind::kColour);
  auto* colour = dynamic_cast<TColourPaneContent*>(tool->Content(PaneKind::kColour));
  ASSERT_NE(colour, nullptr);
  ExpectPlaces(view, {
                         {"LblCol1", colour->NumberCaption(0), {6, 5, 8, 12}, true},
                         {"LblCol2", colour->NumberCaption(1), {6, 24, 8, 12}, true},
                         {"LblCol3", colour->NumberCaption(2), {6, 43, 8, 12}, true},
                         {"EdtCol1", colour->NumberEdit(0), {16, 3, 28, 17}, true},
                         {"EdtCol2", colour->NumberEdit(1), {16, 22, 28, 17}, true},
                         {"EdtCol3", colour->NumberEdit(2), {16, 41, 28, 17}, true},
                         {"twin colour cell", colour->Cell(), {12, 61, 32, 32}},
                         {"picker", colour->PickerWidget(), {46, 0, 136, 96}},
                         {"area and slider", colour->KindButton(kPickerAreaSlider), {184, 2, 26, 16}},
                         {"hue ring and area", colour->KindButton(kPickerTriangle), {184, 18, 26, 16}},
                         {"hue ring and slider", colour->KindButton(kPickerCircle), {184, 34, 26, 16}},
                         {"sliders", colour->KindButton(kPickerSliders), {184, 50, 26, 16}},
                     });
  // The number column ends before the picker.
  for (int32_t i = 0; i < 3; ++i) EXPECT_LE(colour->NumberEdit(i)->geometry().right(), 45) << i;
  // Another picker kind takes the same place; a taller pane grows the picker alone.
  colour->Core().SetPickerKind(kPickerSliders, false, false, false);
  // The event loop runs once so the new picker kind is in place before its rectangle is read.
  QApplication::processEvents();
  ExpectPlaces(view, {{"sliders picker", colour->PickerWidget(), {46, 0, 136, 96}}});
  // PaneResized is called directly with the new size: the picker takes the 40 extra pixels of
  // width (136 to 176) and the full 180 height, the kind buttons move right by the same 40 (184 to
  // 224), and the number column and the twin cell stay put.
  colour->PaneResized(250, 180);
  ExpectPlaces(view, {{"grown picker", colour->PickerWidget(), {46, 0, 176, 180}},
                      {"sliders", colour->KindButton(kPickerSliders), {224, 50, 26, 16}},
                      {"twin colour cell", colour->Cell(), {12, 61, 32, 32}},
                      {"EdtCol3", colour->NumberEdit(2), {16, 41, 28, 17}, true}});
}

// Each block makes one pane the shown tab through Show and checks only that pane's table, so the
// panes are checked one after another at the same 210 by 96 size.
TEST_F(PanePlacesTest, TheLayerMaskSwatchAndEventLogPanesAsTheirTablesSay) {
  {
    TtFDockView* view = Show(PaneKind::kLayers);
    auto* layers = dynamic_cast<LayerPaneContent*>(tool->Content(PaneKind::kLayers));
    ASSERT_NE(layers, nullptr);
    ExpectPlaces(view, {
                           {"blend mode", layers->BlendMode(), {2, 2, 115, 16}},
                           {"density glyph", layers->DensityGlyph(), {123, 2, 16, 16}},
                           {"EdtLyrDens", layers->Opacity(), {141, 1, 37, 17}},
                           {"StaticLyrDens", layers->DensityUnit(), {180, 4, 11, 13}},
                           {"protect", layers->ProtectButton(), {192, 2, 18, 16}},
                           {"layer list", layers->List(), {0, 20, 210, 59}},
                           {"new layer", layers->NewButton(), {174, 80, 18, 16}},
                           {"delete layer", layers->DeleteButton(), {192, 80, 18, 16}},
                       });
    // The unit label beside the layer density edit shows a percent sign.
    EXPECT_EQ(layers->DensityUnit()->text(), QStringLiteral("%"));
  }
  {
    TtFDockView* view = Show(PaneKind::kMasks);
    auto* masks = dynamic_cast<MaskPaneContent*>(tool->Content(PaneKind::kMasks));
    ASSERT_NE(masks, nullptr);
    ExpectPlaces(view, {
                           {"mask list", masks->List(), {0, 1, 210, 78}},
                           {"new mask", masks->NewButton(), {174, 80, 18, 16}},
                           {"delete mask", masks->DeleteButton(), {192, 80, 18, 16}},
                       });
  }
  {
    TtFDockView* view = Show(PaneKind::kSwatches);
    auto* swatches = dynamic_cast<TSwatchPaneContent*>(tool->Content(PaneKind::kSwatches));
    ASSERT_NE(swatches, nullptr);
    ExpectPlaces(view, {
                           {"swatch list", swatches->List(), {0, 0, 210, 80}},
                           {"new colour", swatches->NewButton(), {174, 80, 18, 16}},
                           {"delete colour", swatches->DeleteButton(), {192, 80, 18, 16}},
                       });
  }
  {
    TtFDockView* view = Show(PaneKind::kBrushes);
    ExpectPlaces(view, {{"brush list", tool->BrushListView(), {0, 0, 210, 80}}});
  }
  {
    TtFDockView* view = Show(PaneKind::kEventLog);
    auto* log = dynamic_cast<EventLogPaneContent*>(tool->Content(PaneKind::kEventLog));
    ASSERT_NE(log, nullptr);
    ExpectPlaces(view, {{"event list", log->List(), {0, 0, 210, 80}}});
  }
}

// The options pane in playback: the played pen's glyph in the drawing method's place, the two
// readouts at the right, the playback row at the bottom; in a larger pane the nib control grows
// downwards (across, the pen glyph and the drop-downs stand beside it) and the bottom row follows
// the bottom edge.
TEST_F(PanePlacesTest, TheOptionsPaneInPlaybackAsItsTableSays) {
  // Not opened through Show: in playback this pane is 144 high, not the 96 that Show checks.
  TtFDockView* view = tool->Pane(PaneKind::kToolOptions);
  ASSERT_TRUE(view->Pane()->SetActiveView(view->Pane()->IndexOf(view)));
  // Made with no pen read yet.
  EXPECT_EQ(tool->GradientUseReadout()->GlyphType(), tgGradNone);
  EXPECT_EQ(tool->ToneUseReadout()->GlyphType(), tgToneNone);
  tool->SetPlaybackMode(1);
  QApplication::processEvents();
  ASSERT_EQ(view->width(), 210);
  ASSERT_EQ(view->height(), 144);
  EXPECT_TRUE(tool->PlaybackPenGlyph()->isVisible());
  EXPECT_TRUE(tool->GradientUseReadout()->isVisible());
  EXPECT_TRUE(tool->ToneUseReadout()->ReadOnly());
  EXPECT_NE(tool->ToneUseReadout()->Style(), kPickerNoDropDown);
  // The played pen's glyph is shown pressed.
  EXPECT_TRUE(tool->PlaybackPenGlyph()->GetDown());
  ExpectPlaces(view, {
                         {"pen glyph", tool->PlaybackPenGlyph(), {88, 36, 32, 26}},
                         {"gradient use", tool->GradientUseReadout(), {184, 91, 26, 16}},
                         {"tone use", tool->ToneUseReadout(), {184, 109, 26, 16}},
                         {"play", tool->PlaybackButton(0), {152, 128, 18, 16}},
                         {"stop", tool->PlaybackButton(2), {192, 128, 18, 16}},
                         {"progress", tool->PlaybackProgressBar(), {20, 127, 130, 17}},
                         {"nib", tool->OptionControlWidget(OptionControl::kNibControl), {0, 36, 86, 88}},
                     });
  // Enlarged by 50 across and 26 down: the bottom row follows the bottom edge (play/stop from 128
  // to 154, progress from 127 to 153), the nib control grows by the same 26 (88 to 114), and the x
  // positions of these controls stay where they were.
  view->resize(260, 170);
  QApplication::processEvents();
  ASSERT_EQ(view->size(), QSize(260, 170));
  ExpectPlaces(view, {
                         {"pen glyph", tool->PlaybackPenGlyph(), {88, 36, 32, 26}},
                         {"nib", tool->OptionControlWidget(OptionControl::kNibControl), {0, 36, 86, 114}},
                         {"gradient preview", tool->OptionControlWidget(OptionControl::kGradPreview), {0, 36, 120, 114}},
                         {"stop", tool->PlaybackButton(2), {192, 154, 18, 16}},
                         {"progress", tool->PlaybackProgressBar(), {20, 153, 130, 17}},
                     });
  // Playback is turned off again before teardown.
  tool->SetPlaybackMode(0);
}

// The layer pane's density label draws its glyph: pixels of another colour than the face.
TEST_F(PanePlacesTest, TheLayerPanesDensityGlyphIsDrawn) {
  Show(PaneKind::kLayers);
  auto* layers = dynamic_cast<LayerPaneContent*>(tool->Content(PaneKind::kLayers));
  ASSERT_NE(layers, nullptr);
  TtFGlyphLabel* glyph = layers->DensityGlyph();
  ASSERT_NE(glyph, nullptr);
  EXPECT_EQ(glyph->GlyphType(), tgDensity);
  // grab renders the label into a pixmap; converting to ARGB32 makes each pixel read carry its
  // alpha for the test below.
  const QImage image = glyph->grab().toImage().convertToFormat(QImage::Format_ARGB32);
  ASSERT_FALSE(image.isNull());
  ASSERT_EQ(image.size(), QSize(16, 16));
  // The top-left pixel is taken as the label's face colour.
  const QRgb face = image.pixel(0, 0);
  int32_t inked = 0;
  for (int32_t y = 0; y < image.height(); ++y)
    for (int32_t x = 0; x < image.width(); ++x)
      if (qAlpha(image.pixel(x, y)) > 0 && image.pixel(x, y) != face) ++inked;
  EXPECT_GE(inked, 12) << "the glyph left the label (nearly) empty";
}

// Each floating window keeps its height whichever of its panes is shown (the colour pane once
// needed 200 pixels and grew its window from 135 to 239 when its tab was chosen).
TEST_F(PanePlacesTest, AWindowKeepsItsHeightWhenItsTabChanges) {
  // Each row lists panes that share one floating window; the second row names the layer pane
  // twice, so it is shown again right after the masks pane.
  const PaneKind groups[][3] = {{PaneKind::kColour, PaneKind::kSwatches, PaneKind::kBrushes},
                                {PaneKind::kLayers, PaneKind::kMasks, PaneKind::kLayers},
                                {PaneKind::kNavigator, PaneKind::kInformation, PaneKind::kEventLog}};
  for (const auto& group : groups) {
    TDockFloatForm* form = tool->Pane(group[0])->GetFloatForm();
    ASSERT_NE(form, nullptr);
    // Stays -1 until the first pane shown in this window records the height that all the others
    // must match.
    int32_t height = -1;
    // Two rounds, so every tab is also chosen again after the others have been shown, and a
    // revisited tab must not change the height either.
    for (int32_t round = 0; round < 2; ++round) {
      for (PaneKind kind : group) {
        TtFDockView* view = tool->Pane(kind);
        ASSERT_EQ(view->GetFloatForm(), form);
        ASSERT_TRUE(view->Pane()->SetActiveView(view->Pane()->IndexOf(view)));
        QApplication::processEvents();
        if (height < 0) height = form->height();
        EXPECT_EQ(form->height(), height) << view->Caption();
      }
    }
  }
}

}  // namespace
}  // namespace tf
