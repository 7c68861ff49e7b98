// The navigator, loupe and information panes on a real document window of the main window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <cmath>
#include <memory>

#include "program/AppProfile.h"
#include "docwindow/DrawWindow.h"
#include "docwindow/qt/DrawWindowWidget.h"
#include "app/qt/MainForm.h"
#include "paper/Paper.h"
#include "toolwindow/ToolKeys.h"
#include "toolwindow/qt/ColourPanes.h"
#include "controls/qt/GlyphLabel.h"
#include "controls/qt/ItemPicker.h"
#include "controls/qt/UiAppearance.h"
#include "platform/Confirm.h"
#include "platform/Debug.h"
#include "platform/Registry.h"
#include "support/TempFolder.h"
#include "controls/qt/LoupeControl.h"
#include "support/qt/MouseDriver.h"
#include "controls/qt/NumEdits.h"
#include "controls/qt/NumSpin.h"
#include "controls/qt/UiHosts.h"

namespace tf {
namespace {

class NavigatorPanesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallUiHosts();
    confirmBefore_ = SetConfirmHost(&confirm_);
    ResetAppProfile();
    store_ = std::make_unique<CRegistry>(folder_.Path());
    AppProfile().SetRegistry(store_.get());
    AppProfile().LoadAll();
    AppProfile().mainWinMax = false;
    AppProfile().childWinMax = false;
    AppProfile().useZoomAntialias = false;
    AppProfile().paper[0] = SPaperPreset{0, 72, 320, 240, false};
    sink_ = SetDebugSink([](std::string_view) {});
    RegisterColourPanes();
    form_ = std::make_unique<TMainForm>(SMainFormStart{});
    form_->resize(900, 700);
    ASSERT_TRUE(test::ShowWindow(form_.get()));
    ASSERT_TRUE(form_->NewDocumentWindow(640, 480, "test", false, 0, 72));
    QApplication::processEvents();
    window_ = form_->ActiveDrawWindow();
    ASSERT_NE(window_, nullptr);
    context_.toolWindow = form_->Tool();
    context_.profile = &AppProfile();
    panes_.resize(420, 360);
    // The program's font, as the panes take it from the tool window they are docked into.
    panes_.setFont(DefaultFormFont());
    naviPane_ = new QWidget(&panes_);
    naviPane_->setGeometry(0, 0, 200, 160);
    loupePane_ = new QWidget(&panes_);
    loupePane_->setGeometry(210, 0, 120, 120);
    infoPane_ = new QWidget(&panes_);
    infoPane_->setGeometry(0, 200, 210, 100);
    navi_ = Make(PaneKind::kNavigator, naviPane_);
    loupe_ = Make(PaneKind::kLoupe, loupePane_);
    info_ = Make(PaneKind::kInformation, infoPane_);
    navi_->PaneResized(200, 160);
    loupe_->PaneResized(120, 120);
    ASSERT_TRUE(test::ShowWindow(&panes_));
    for (auto* p : {navi_.get(), loupe_.get(), info_.get()}) p->SetDrawWindow(window_);
  }
  void TearDown() override {
    navi_.reset();
    loupe_.reset();
    info_.reset();
    form_.reset();
    SetDebugSink(sink_);
    SetConfirmHost(confirmBefore_);
    ResetAppProfile();
  }
  std::unique_ptr<PaneContent> Make(PaneKind kind, QWidget* pane) {
    const PaneContentFactory* factory = FindPaneContent(kind);
    EXPECT_NE(factory, nullptr);
    return factory != nullptr ? (*factory)(pane, context_) : nullptr;
  }
  TNavigatorPaneContent& Navi() { return static_cast<TNavigatorPaneContent&>(*navi_); }
  // A click on the field's number opens its inline edit; the text typed there is applied by Return.
  void Type(TNumLabelEditPopup* field, const char* text) {
    field->window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(field->window()));
    test::Click(field, field->LabelArea().center());
    ASSERT_TRUE(SharedNumEdit()->isVisible());
    SharedNumEdit()->selectAll();
    for (const char* c = text; *c != 0; ++c) QTest::keyClick(test::WindowOf(field), *c);
    QTest::keyClick(test::WindowOf(field), Qt::Key_Return);
    ASSERT_FALSE(SharedNumEdit()->isVisible());
  }

  test::ScopedTempFolder folder_{"navipanes"};
  std::unique_ptr<CRegistry> store_;
  ScriptedConfirmHost confirm_;
  ConfirmHost* confirmBefore_ = nullptr;
  DebugSink sink_;
  std::unique_ptr<TMainForm> form_;
  DrawWindowWidget* window_ = nullptr;
  PaneContext context_;
  QWidget panes_;
  QWidget* naviPane_ = nullptr;
  QWidget* loupePane_ = nullptr;
  QWidget* infoPane_ = nullptr;
  std::unique_ptr<PaneContent> navi_, loupe_, info_;
};

TEST_F(NavigatorPanesTest, FieldsSteerTheWindowAndFollowIt) {
  TPaper& paper = window_->Core().Document();
  EXPECT_TRUE(Navi().ScaleEdit()->isEnabled());
  // 2000 typed: 1600 shown, the window at 16x.
  Type(Navi().ScaleEdit(), "2000");
  EXPECT_FLOAT_EQ(Navi().ScaleValue(), 1600.0f);
  EXPECT_FLOAT_EQ(paper.GetZoom(), 16.0f);
  Type(Navi().ScaleEdit(), "200");
  EXPECT_FLOAT_EQ(paper.GetZoom(), 2.0f);
  // 30 typed in the rotation field: the window turns to -30 degrees.
  Type(Navi().RotationEdit(), "30");
  EXPECT_NEAR(paper.rotation.radians, -30.0 * 3.14159265 / 180.0, 1e-3);
  // The window's own zoom: the field follows once it reports.
  window_->Core().SetZoomRatio(1, 2, false);
  Navi().UpdateNavigator();
  EXPECT_FLOAT_EQ(Navi().ScaleValue(), 50.0f);
  // The navigator image was rendered.
  const TMTC* image = paper.NavigatorImage();
  ASSERT_NE(image, nullptr);
  EXPECT_TRUE(image->IsValid());
}

// A maximum size (from the size menu or the saved settings) stays what was chosen, and the
// document's navigator picture fills the thumbnail's inner area (the 640 x 480 canvas at 4:3)
// with no band left undrawn.
TEST_F(NavigatorPanesTest, MaximumSizeStaysChosenAndThePictureFillsTheThumbnail) {
  TPaper& paper = window_->Core().Document();
  TPreviewControl* preview = Navi().Preview();
  struct Case {
    bool limit;
    int32_t box, innerWidth, innerHeight;
  };
  // Without a maximum the thumbnail fills the picture control's height.
  const int32_t freeHeight = preview->height() - 4, freeWidth = freeHeight * 4 / 3;
  const Case cases[] = {{true, 32, 32, 24},  {true, 64, 64, 48},   {true, 96, 96, 72},
                        {true, 128, 128, 96}, {false, 0, freeWidth, freeHeight}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.box);
    preview->SetFitToControl(c.limit);
    if (c.limit) preview->SetThumbnailSize(c.box, c.box);
    preview->UpdatePreview(kNavigatorThumbnail | kNavigatorFrame);
    const CNavigator& n = preview->Logic();
    if (c.limit) {
      EXPECT_EQ(n.ThumbnailBoxWidth(), c.box);
      EXPECT_EQ(n.ThumbnailBoxHeight(), c.box);
    }
    EXPECT_EQ(n.InnerWidth(), c.innerWidth);
    EXPECT_EQ(n.InnerHeight(), c.innerHeight);
    Navi().UpdateNaviImage(nullptr);
    const TMTC* image = paper.NavigatorImage();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->Width(), n.InnerWidth());
    EXPECT_EQ(image->Height(), n.InnerHeight());
  }
}

// The row under the picture: the zoom and rotation glyph labels, their fields and their units,
// enabled with a bound window; the labels drag and reset their fields.
TEST_F(NavigatorPanesTest, GlyphLabelsAndUnitsFlankTheFields) {
  TtFGlyphLabel* zoom = Navi().ScaleLabel();
  TtFGlyphLabel* turn = Navi().RotationLabel();
  ASSERT_NE(zoom, nullptr);
  ASSERT_NE(turn, nullptr);
  ASSERT_NE(Navi().ScaleUnit(), nullptr);
  ASSERT_NE(Navi().RotationUnit(), nullptr);
  EXPECT_EQ(zoom->GlyphType(), tgZoom);
  EXPECT_EQ(turn->GlyphType(), tgDegree);
  EXPECT_EQ(Navi().ScaleUnit()->text(), QStringLiteral("%"));
  EXPECT_EQ(Navi().RotationUnit()->text(), QStringLiteral("°"));
  // Left to right on one row, inside the pane, none over another.
  const QWidget* row[8] = {zoom, Navi().ScaleEdit(), Navi().ScaleUnit(), Navi().ZoomOutButton(),
                           Navi().ZoomInButton(), turn, Navi().RotationEdit(), Navi().RotationUnit()};
  // The row fits the pane's least width.
  EXPECT_LE(row[7]->geometry().right() + 1, 210);
  const QRect pane = Navi().Widget()->rect();
  for (int32_t i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(row[i]->isVisibleTo(Navi().Widget()));
    EXPECT_TRUE(pane.contains(row[i]->geometry()));
    EXPECT_FALSE(row[i]->geometry().intersects(Navi().Preview()->geometry()));
    if (i > 0) {
      EXPECT_LE(row[i - 1]->geometry().right(), row[i]->geometry().left());
    }
    EXPECT_TRUE(row[i]->isEnabled());
  }
  // 50 pixels right from 100 % (the slider's middle), then a double-click back to 100 %.
  AppProfile().EnbLabelDrag = true;
  AppProfile().EnbLabelDblClk = true;
  TPaper& paper = window_->Core().Document();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(zoom->window()));
  test::Press(zoom, QPoint(8, 8));
  test::MoveTo(zoom, QPoint(30, 8));
  test::MoveTo(zoom, QPoint(58, 8));
  test::Release(zoom, QPoint(58, 8));
  const float dragged = DispScaleAtSlider(1.0f, false);
  EXPECT_FLOAT_EQ(Navi().ScaleValue(), dragged);
  EXPECT_NEAR(paper.GetZoom(), dragged / 100.0f, 1e-3f);
  test::DoubleClick(zoom, QPoint(8, 8));
  EXPECT_FLOAT_EQ(Navi().ScaleValue(), 100.0f);
  EXPECT_FLOAT_EQ(paper.GetZoom(), 1.0f);
  // The rotation label: a quarter of the travel right from 0 degrees is +90 in the field.
  test::Press(turn, QPoint(8, 8));
  test::MoveTo(turn, QPoint(20, 8));
  test::MoveTo(turn, QPoint(33, 8));
  test::Release(turn, QPoint(33, 8));
  EXPECT_NEAR(Navi().RotationValue(), 90.0f, 0.01f);
  EXPECT_NEAR(paper.rotation.radians, -90.0 * 3.14159265 / 180.0, 1e-3);
  // No window: every control of the row is disabled.
  Navi().SetDrawWindow(nullptr);
  for (const QWidget* w : row) EXPECT_FALSE(w->isEnabled());
}

TEST_F(NavigatorPanesTest, LoupeKeepsAtMost320By320CentredInItsPane) {
  auto& loupe = static_cast<TLoupePaneContent&>(*loupe_);
  struct Case {
    int32_t w, h;
    QRect expected;
  };
  const Case cases[] = {{120, 120, QRect(0, 0, 120, 120)},  {210, 96, QRect(0, 0, 210, 96)},
                        {400, 150, QRect(40, 0, 320, 150)}, {181, 500, QRect(0, 90, 181, 320)},
                        {333, 333, QRect(6, 6, 320, 320)}};
  for (const Case& c : cases) {
    loupePane_->resize(c.w, c.h);
    loupe.PaneResized(c.w, c.h);
    EXPECT_EQ(loupe.Loupe()->geometry(), c.expected) << c.w << " x " << c.h;
    EXPECT_EQ(loupe.Loupe()->Logic().Width(), c.expected.width());
    EXPECT_EQ(loupe.Loupe()->Logic().Height(), c.expected.height());
  }
}

// The zoom buttons are glyph buttons (zoom out, zoom in) with their hints, and step the window's
// zoom.
TEST_F(NavigatorPanesTest, ZoomButtonsAreGlyphButtonsWithTheirHints) {
  TtFGlyphButton* in = Navi().ZoomInButton();
  TtFGlyphButton* out = Navi().ZoomOutButton();
  ASSERT_NE(in, nullptr);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(in->GlyphType(), tgZoomIn);
  EXPECT_EQ(out->GlyphType(), tgZoomOut);
  // The tip is the hint's first part; the whole hint goes to the hint line, which shows its second.
  EXPECT_EQ(in->toolTip().toStdString(), "拡大表示");
  EXPECT_EQ(in->statusTip().toStdString(), "拡大表示|クリック: 拡大表示");
  EXPECT_EQ(out->toolTip().toStdString(), "縮小表示");
  EXPECT_EQ(out->statusTip().toStdString(), "縮小表示|クリック: 縮小表示");
  // A click steps the zoom, and the scale field follows.
  TPaper& paper = window_->Core().Document();
  const float before = paper.GetZoom();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(in->window()));
  test::Click(in, in->rect().center());
  EXPECT_GT(paper.GetZoom(), before);
  EXPECT_NEAR(Navi().ScaleValue(), paper.GetZoom() * 100.0f, 0.05f);
  test::Click(out, out->rect().center());
  test::Click(out, out->rect().center());
  EXPECT_LT(paper.GetZoom(), before);
  EXPECT_NEAR(Navi().ScaleValue(), paper.GetZoom() * 100.0f, 0.05f);
}

// Each field shows its widest values whole (no leading digit cut), in the font the pane has at
// first and in the program's font it takes when docked; the row still fits the pane's width.
TEST_F(NavigatorPanesTest, FieldsShowTheirWidestValuesWhole) {
  struct Case {
    bool scale;
    float value;
    const char* shown;
  };
  const Case cases[] = {
      {true, 1600.0f, "1600.0"}, {true, 1200.0f, "1200.0"}, {true, 1000.0f, "1000.0"}, {true, 6.25f, "6.2"},
      {false, -180.0f, "-180.0"}, {false, 180.0f, "180.0"}, {false, -179.9f, "-179.9"},
  };
  for (const bool programFont : {false, true}) {
    panes_.setFont(programFont ? DefaultFormFont() : QApplication::font());
    QApplication::processEvents();
    SCOPED_TRACE(programFont ? "program font" : "the application's font");
    for (const Case& c : cases) {
      TNumLabelEditPopup* field = c.scale ? Navi().ScaleEdit() : Navi().RotationEdit();
      if (c.scale) {
        Navi().SetScaleField(c.value);
      } else {
        Navi().SetRotationField(c.value);
      }
      EXPECT_EQ(field->Text().toStdString(), c.shown);
      EXPECT_LE(field->fontMetrics().horizontalAdvance(field->Text()), field->TextRoom()) << c.shown;
    }
    // In the program's font the row keeps the pane's least width; in a wider one the pane's
    // content grows instead of cutting a field.
    if (programFont) {
      EXPECT_LE(Navi().RotationUnit()->geometry().right() + 1, 210);
    }
    EXPECT_LE(Navi().RotationUnit()->geometry().right() + 1, Navi().Widget()->width());
    EXPECT_GE(Navi().Widget()->minimumWidth(), Navi().RotationUnit()->geometry().right() + 1);
    EXPECT_LE(Navi().ScaleUnit()->geometry().right(), Navi().ZoomOutButton()->geometry().left());
    EXPECT_LE(Navi().ZoomInButton()->geometry().right(), Navi().RotationLabel()->geometry().left());
  }
}

TEST_F(NavigatorPanesTest, LoupeBackdropFollowsTheCanvasColourAndThePattern) {
  auto& loupe = static_cast<TLoupePaneContent&>(*loupe_);
  TPaper& paper = window_->Core().Document();
  ASSERT_NE(paper.showCanvasColor, 0);
  EXPECT_EQ(loupe.Loupe()->Background(), lbCanvas);
  ASSERT_TRUE(paper.SetShowCanvasColor(false));
  ASSERT_TRUE(paper.SetBackgroundPattern(true));
  loupe.UpdateLoupeBackground();
  EXPECT_EQ(loupe.Loupe()->Background(), lbTransparent);
  ASSERT_TRUE(paper.SetBackgroundPattern(false));
  loupe.UpdateLoupeBackground();
  EXPECT_EQ(loupe.Loupe()->Background(), lbNone);
  // A window bound afresh reads the same rule.
  loupe.SetDrawWindow(window_);
  EXPECT_EQ(loupe.Loupe()->Background(), lbNone);
  ASSERT_TRUE(paper.SetShowCanvasColor(true));
  loupe.UpdateLoupeBackground();
  EXPECT_EQ(loupe.Loupe()->Background(), lbCanvas);
}

TEST_F(NavigatorPanesTest, DraggingTheFrameScrollsTheWindow) {
  TPaper& paper = window_->Core().Document();
  Type(Navi().ScaleEdit(), "400");
  const SSize client = window_->Core().ClientSize();
  int32_t x0 = 0, y0 = 0;
  paper.GetViewCenter(client.width, client.height, x0, y0);
  Navi().Core().SetNaviViewPos(NaviSender::kNavigator, 20.0f, 20.0f);
  int32_t x1 = 0, y1 = 0;
  paper.GetViewCenter(client.width, client.height, x1, y1);
  EXPECT_LT(x1, x0);
  EXPECT_LT(y1, y0);
  // The frame shows where the window went.
  EXPECT_EQ(Navi().Preview()->Logic().ViewCenterX(), x1);
  EXPECT_EQ(Navi().Preview()->Logic().ViewCenterY(), y1);
}

TEST_F(NavigatorPanesTest, LoupeAndInformationFollowThePointer) {
  auto& loupe = static_cast<TLoupePaneContent&>(*loupe_);
  auto& info = static_cast<TInfoPaneContent&>(*info_);
  const TPoint c = window_->Core().CanvasToClient(TPoint{100, 80});
  test::MoveTo(window_, QPoint(c.x, c.y));
  window_->Core().TrackPointer(c);
  info.UpdateInfoPane(1, c.x, c.y);
  loupe.UpdateInfoPane(1, c.x, c.y);
  EXPECT_EQ(info.Label(2)->text(), QStringLiteral("255"));  // white paper
  EXPECT_EQ(info.Label(0)->text().left(3), QStringLiteral("100"));
  EXPECT_EQ(loupe.Follow().X(), 100);
  // Held while drawing when asked.
  AppProfile().LoupeStroking = 1;
  loupe.UpdateLoupe(10, 10, true);
  EXPECT_EQ(loupe.Follow().X(), 100);
  loupe.UpdateLoupe(10, 10, false);
  EXPECT_EQ(loupe.Follow().X(), 10);
  loupe.PrepareMenu();
  EXPECT_TRUE(loupe.MenuAction(5)->isChecked());
  EXPECT_EQ(loupe.MenuAction(0)->text(), QStringLiteral("&100%"));
  EXPECT_EQ(loupe.MenuAction(3)->text(), QStringLiteral("&800%"));
  loupe.MenuAction(2)->trigger();
  EXPECT_FLOAT_EQ(loupe.Loupe()->Magnification(), 0.25f);
}

// A change to the picture under the loupe shows in it at the document's next notice to the
// panes (after a filter, an undo), without the pointer moving; a cleared loupe stays cleared.
TEST_F(NavigatorPanesTest, LoupeShowsAChangedPictureWithoutAPointerMove) {
  auto& loupe = static_cast<TLoupePaneContent&>(*loupe_);
  TPaper& paper = window_->Core().Document();
  // The picture the loupe should show now: the same sampling of the display image.
  auto expected = [&] {
    const CLoupe& shown = loupe.Loupe()->Logic();
    CLoupe reference;
    EXPECT_TRUE(reference.SetSize(shown.Width(), shown.Height()));
    reference.SetMagnification(shown.Magnification());
    reference.SetGrid(shown.Grid());
    reference.SetBackground(shown.Background());
    EXPECT_TRUE(reference.DrawLoupe(paper.DisplayBuffer(), 100.0f, 80.0f, paper.rotation.radians));
    return TMTC(reference.Picture());
  };
  auto same = [](const TMTC& a, const TMTC& b) {
    if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
    for (int32_t y = 0; y < a.Height(); ++y)
      for (int32_t x = 0; x < a.Width(); ++x)
        if (a.GetPixel(x, y) != b.GetPixel(x, y)) return false;
    return true;
  };
  // A red square on the active layer around the point, composed as an edit composes it.
  auto paintSquare = [&](uint32_t colour) {
    TMTC square(30, 30);
    square.FillAll(colour);
    ASSERT_TRUE(paper.PutImage(paper.GetActiveLayerIndex(), square, 255, 85, 65));
    window_->Core().RedrawCanvasRect(SRectWH{85, 65, 30, 30});
  };

  loupe.UpdateLoupe(100, 80, false);
  const TMTC before = expected();
  ASSERT_TRUE(same(loupe.Loupe()->Logic().Picture(), before));
  paintSquare(0xFFFF0000u);
  const TMTC after = expected();
  ASSERT_FALSE(same(before, after));  // the change meets the loupe's area
  // Until the notice the loupe shows the old picture; each notice shows the new one.
  EXPECT_TRUE(same(loupe.Loupe()->Logic().Picture(), before));
  loupe.UpdateNavigator();
  EXPECT_TRUE(same(loupe.Loupe()->Logic().Picture(), after));
  paintSquare(0xFF00FF00u);
  const TMTC third = expected();
  loupe.UpdateNaviImage(nullptr);
  EXPECT_TRUE(same(loupe.Loupe()->Logic().Picture(), third));

  // The same window bound again, as at every activation (a dialog closing, a filter's progress
  // window going): the loupe keeps following it.
  loupe.SetDrawWindow(window_);
  paintSquare(0xFF00FFFFu);
  const TMTC fourth = expected();
  loupe.UpdateNavigator();
  EXPECT_TRUE(same(loupe.Loupe()->Logic().Picture(), fourth));

  // Another document window bound, then this one again: nothing is drawn until the pointer moves.
  ASSERT_TRUE(form_->NewDocumentWindow(200, 150, "other", false, 0, 72));
  QApplication::processEvents();
  DrawWindowWidget* other = form_->ActiveDrawWindow();
  ASSERT_NE(other, nullptr);
  ASSERT_NE(other, window_);
  loupe.SetDrawWindow(other);
  loupe.SetDrawWindow(window_);
  paintSquare(0xFF0000FFu);
  loupe.UpdateNavigator();
  EXPECT_TRUE(same(loupe.Loupe()->Logic().Picture(), fourth));
  // A new magnification clears the picture, and it stays cleared.
  loupe.UpdateLoupe(100, 80, false);
  loupe.MenuAction(loupe.Loupe()->Magnification() == 1.0f ? 1 : 0)->trigger();
  const TMTC cleared(loupe.Loupe()->Logic().Picture());
  ASSERT_FALSE(same(cleared, fourth));
  paintSquare(0xFFFFFFFFu);
  loupe.UpdateNaviImage(nullptr);
  EXPECT_TRUE(same(loupe.Loupe()->Logic().Picture(), cleared));
  loupe.UpdateLoupe(100, 80, false);
  EXPECT_TRUE(same(loupe.Loupe()->Logic().Picture(), expected()));
}

}  // namespace
}  // namespace tf
