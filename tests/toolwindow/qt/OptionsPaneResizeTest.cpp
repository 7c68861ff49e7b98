// The options pane through the real tool window: its floating window widened, a value changed
// there, then narrowed back. The controls anchored to the right edge came back with it; none
// stayed where the wide pane had put it, outside the narrow one, and none lies under another.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <memory>
#include <string>

#include "controls/qt/DockFloat.h"
#include "controls/qt/ItemPicker.h"
#include "controls/qt/NumSpin.h"
#include "paint/ToolDefs.h"
#include "program/AppProfile.h"
#include "support/qt/MouseDriver.h"
#include "support/qt/PaletteOwner.h"
#include "toolwindow/ToolSelect.h"
#include "toolwindow/qt/ToolForm.h"

namespace tf {
namespace {

void FreeLater() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

struct OptionsPaneResizeTest : ::testing::Test {
  std::unique_ptr<test::PaletteOwner> owner = std::make_unique<test::PaletteOwner>();
  std::unique_ptr<TToolForm> tool;
  TtFDockView* pane = nullptr;
  TDockFloatForm* form = nullptr;
  OptionsPaneResizeTest() {
    ResetAppProfile();
    tool = std::make_unique<TToolForm>(*owner, [](const std::string&) { return false; });
    tool->ResetPosition();
    QApplication::processEvents();
    pane = tool->Pane(PaneKind::kToolOptions);
    form = pane->GetFloatForm();
  }
  ~OptionsPaneResizeTest() override {
    tool.reset();
    owner->manager.reset();
    FreeLater();
    ResetAppProfile();
  }
  // The floating window made as wide as it must be for the pane to have this width.
  void SetPaneWidth(int32_t width) {
    form->resize(form->width() + width - pane->width(), form->height());
    QApplication::processEvents();
  }
  QRect InPane(QWidget* w) const { return QRect(w->mapTo(pane, QPoint(0, 0)), w->size()); }
  // Every control the pane shows lies inside it and under no other; the first fault, or "".
  std::string Fault() const {
    const QList<QWidget*> shown = pane->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    for (qsizetype i = 0; i < shown.size(); ++i) {
      QWidget* a = shown[i];
      if (a->isWindow() || !a->isVisibleTo(pane)) continue;
      const QRect r = InPane(a);
      auto name = [](QWidget* w, const QRect& at) {
        return std::string(w->metaObject()->className()) + " at " + std::to_string(at.x()) + "," +
               std::to_string(at.y()) + " " + std::to_string(at.width()) + "x" + std::to_string(at.height());
      };
      if (!pane->rect().contains(r))
        return name(a, r) + " outside the pane of " + std::to_string(pane->width()) + "x" +
               std::to_string(pane->height());
      for (qsizetype j = i + 1; j < shown.size(); ++j) {
        QWidget* b = shown[j];
        if (b->isWindow() || !b->isVisibleTo(pane)) continue;
        if (r.intersects(InPane(b))) return name(a, r) + " under " + name(b, InPane(b));
      }
    }
    return "";
  }
};

// Widened, the anti-alias toggle clicked (a change of the tool item: the pane is laid out again at
// the wide width), narrowed back to 210: the density row and the anti-alias toggle are at the
// narrow pane's right edge again, reachable, and nothing overlaps at either width.
TEST_F(OptionsPaneResizeTest, RegressionWidenedEditedAndNarrowedPaneKeepsItsRightEdgeControlsInside) {
  ASSERT_NE(form, nullptr);
  ASSERT_TRUE(pane->Pane()->SetActiveView(pane->Pane()->IndexOf(pane)));
  form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
  tool->Core().Selection().SelectTool(PaintKindToTool(9));  // the current pencil
  QApplication::processEvents();
  ASSERT_EQ(pane->width(), 210);
  QWidget* density = tool->OptionEdit(0);
  TtFGlyphButton* antiAlias = tool->AntiAliasToggle();
  ASSERT_TRUE(density->isVisibleTo(pane));
  ASSERT_TRUE(antiAlias->isVisibleTo(pane));
  EXPECT_EQ(InPane(density), QRect(141, 1, 37, 16));
  EXPECT_EQ(InPane(antiAlias), QRect(192, 54, 18, 16));

  SetPaneWidth(360);
  ASSERT_EQ(pane->width(), 360);
  EXPECT_EQ(InPane(density), QRect(291, 1, 37, 16));
  EXPECT_EQ(InPane(antiAlias), QRect(342, 54, 18, 16));
  EXPECT_EQ(Fault(), "") << "at 360";
  const bool was = antiAlias->GetDown();
  test::Click(antiAlias, antiAlias->rect().center());
  QApplication::processEvents();
  ASSERT_NE(antiAlias->GetDown(), was) << "the click reached the toggle";
  EXPECT_EQ(InPane(antiAlias), QRect(342, 54, 18, 16));

  SetPaneWidth(210);
  ASSERT_EQ(pane->width(), 210);
  EXPECT_EQ(InPane(density), QRect(141, 1, 37, 16));
  EXPECT_EQ(InPane(antiAlias), QRect(192, 54, 18, 16));
  EXPECT_EQ(Fault(), "") << "back at 210";
  // Still in reach: a click on it at its narrow place changes it back.
  test::Click(antiAlias, antiAlias->rect().center());
  QApplication::processEvents();
  EXPECT_EQ(antiAlias->GetDown(), was);
}

// Every tool, the pane widened step by step and the tool chosen while wide (the pane laid out at
// the wide width), then narrowed: at every width the shown controls lie inside and apart.
TEST_F(OptionsPaneResizeTest, EveryToolsControlsLieApartAndInsideAsThePaneIsWidenedAndNarrowed) {
  ASSERT_NE(form, nullptr);
  ASSERT_TRUE(pane->Pane()->SetActiveView(pane->Pane()->IndexOf(pane)));
  form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
  for (int32_t kind = 0; kind < kToolKindCount; ++kind) {
    SCOPED_TRACE("tool " + std::to_string(kind));
    SetPaneWidth(210);
    for (int32_t width : {240, 296, 480}) {
      SetPaneWidth(width);
      EXPECT_EQ(Fault(), "") << "widened to " << width;
    }
    tool->Core().Selection().SelectTool(static_cast<uint8_t>(kind));
    QApplication::processEvents();
    EXPECT_EQ(Fault(), "") << "chosen at 480";
    for (int32_t width : {296, 250, 210}) {
      SetPaneWidth(width);
      ASSERT_EQ(pane->width(), width);
      EXPECT_EQ(Fault(), "") << "narrowed to " << width;
    }
  }
  // In playback the played pen's controls and the playback row, widened and narrowed.
  tool->SetPlaybackMode(1);
  for (int32_t width : {330, 210}) {
    SetPaneWidth(width);
    EXPECT_EQ(Fault(), "") << "playback at " << width;
  }
  tool->SetPlaybackMode(0);
}

}  // namespace
}  // namespace tf
