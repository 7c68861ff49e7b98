// A gradient fill in one document window, then a gradation stroke in another, through the real
// main window and tool window: the stroke's document records everything the stroke paints with,
// so its saved recording plays back to it whatever the other document did (the fill kept or
// undone, made before or after the second document was opened, with other gradient options).
#include <gtest/gtest.h>

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <string>
#include <tuple>
#include <vector>

#include "app/MainActions.h"
#include "app/qt/MainMenus.h"
#include "paint/GradientSet.h"
#include "paint/PaintParam.h"
#include "paint/Stroke.h"
#include "paint/ToolDefs.h"
#include "program/ActionTable.h"
#include "toolwindow/GradientListCore.h"
#include "toolwindow/ListViewCore.h"
#include "toolwindow/qt/GradientListView.h"
#include "support/qt/ToolWindowFixture.h"

namespace tf {
namespace {

struct Pen {
  int32_t engine;
  uint8_t kind;
};
// First engine: pen-setting types 5 and 0 (kinds 3 and 0); the second engine's pencil.
const Pen kPens[] = {{1, 3}, {1, 0}, {2, 9}};

enum class Order { kFillThenOpen, kOpenThenFill, kFillUndone, kOtherOptions };
const char* Name(Order o) {
  switch (o) {
    case Order::kFillThenOpen: return "fill, then the second document opened";
    case Order::kOpenThenFill: return "second document open before the fill";
    case Order::kFillUndone: return "fill undone";
    case Order::kOtherOptions: return "fill with other gradient options";
  }
  return "";
}

class GradientFillElsewhereTest : public ToolWindowFixture,
                                  public testing::WithParamInterface<std::tuple<Pen, Order>> {
 protected:
  GradientFillElsewhereTest() : ToolWindowFixture("gradelsewhere") {}

  // The gradient tool's drag across the document.
  void GradientFill(TToolForm* tool, DrawWindowWidget* w) {
    ASSERT_TRUE(tool->HandleToolKey('K', 0));
    Stroke(w, {{20, 30}, {120, 90}, {200, 150}});
  }
  // The gradient strip's toggle clicked into the state.
  void GradationToggle(TToolForm* tool, bool on) {
    CListViewCore& items = tool->GradientStrip()->Items();
    if (items.ToggleState() == on) return;
    const TRect r = items.ToggleRect();
    test::Click(tool->GradientStrip(), QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2));
  }
  // The brush of the kind on the engine, gradation on, one stroke across the document.
  void GradationStroke(TToolForm* tool, DrawWindowWidget* w, int32_t engine, uint8_t kind) {
    Activate(w);
    if (form_->StrokeEngine() != engine) form_->ToggleStrokeEngine();
    ASSERT_EQ(form_->StrokeEngine(), engine);
    tool->Core().Selection().SelectTool(PaintKindToTool(kind));
    tool->Core().numNibRadius.SetValue(9.0f);
    GradationToggle(tool, true);
    tool->ApplyTool();
    ASSERT_TRUE(tool->GetStroke().GetUseGradation());
    Stroke(w, {{30, 40}, {90, 70}, {160, 110}, {260, 160}});
  }
};

// A pen and an order a test, each with a main window of its own.
TEST_P(GradientFillElsewhereTest, AGradientFillInAnotherDocumentLeavesTheStrokeAsItsRecording) {
  const Pen pen = std::get<0>(GetParam());
  const Order order = std::get<1>(GetParam());
  TToolForm* tool = ShowMainForm();
  ASSERT_NE(tool, nullptr);
  ASSERT_GT(tool->GetGradMngr()->Count(), 0);
  SCOPED_TRACE(testing::Message() << "engine " << pen.engine << ", kind " << int(pen.kind) << ", " << Name(order));
  DrawWindowWidget* wa = NewCanvasWindow(300, 200, "a");
  ASSERT_NE(wa, nullptr);
  DrawWindowWidget* wb = nullptr;
  if (order != Order::kFillThenOpen) {
    wb = NewCanvasWindow(300, 200, "b");
    ASSERT_NE(wb, nullptr);
    Activate(wa);
  }
  if (order == Order::kOtherOptions) {
    SGradOption circular{};
    InitGradOption(circular);
    circular.shape = kGradCircular;
    circular.mirror = 1;
    circular.repeatCount = 3;
    tool->GradientStrip()->Items().ApplyOptions(circular);
  }
  const std::vector<std::string> blank = test::Fingerprint(*wa->Paper());
  GradientFill(tool, wa);
  // The fill painted the other document.
  EXPECT_NE(test::Fingerprint(*wa->Paper()), blank);
  if (order == Order::kFillUndone) {
    ASSERT_TRUE(form_->Menus()->ExecuteAction(kActEditUndo));
    EXPECT_EQ(test::Fingerprint(*wa->Paper()), blank);
  }
  if (order == Order::kOtherOptions) {
    SGradOption linear{};
    InitGradOption(linear);
    tool->GradientStrip()->Items().ApplyOptions(linear);
  }
  if (wb == nullptr) {
    wb = NewCanvasWindow(300, 200, "b");
    ASSERT_NE(wb, nullptr);
  }
  const std::vector<std::string> unpainted = test::Fingerprint(*wb->Paper());
  GradationStroke(tool, wb, pen.engine, pen.kind);
  TPaper& paper = *wb->Paper();
  EXPECT_NE(test::Fingerprint(paper), unpainted);
  EXPECT_EQ(test::Fingerprint(paper), Replayed(paper));
}

std::string PenAndOrderName(const testing::TestParamInfo<std::tuple<Pen, Order>>& info) {
  const Pen pen = std::get<0>(info.param);
  const char* orders[] = {"FillThenOpen", "OpenThenFill", "FillUndone", "OtherOptions"};
  return "Engine" + std::to_string(pen.engine) + "Kind" + std::to_string(int(pen.kind)) + "_" +
         orders[static_cast<int>(std::get<1>(info.param))];
}

INSTANTIATE_TEST_SUITE_P(PensAndOrders, GradientFillElsewhereTest,
                         testing::Combine(testing::ValuesIn(kPens),
                                          testing::Values(Order::kFillThenOpen, Order::kOpenThenFill,
                                                          Order::kFillUndone, Order::kOtherOptions)),
                         PenAndOrderName);

}  // namespace
}  // namespace tf
