#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "docwindow/PlaybackLockFakes.h"
#include "app/AppPaperHost.h"
#include "program/AppProfile.h"
#include "docwindow/MainFormCore.h"
#include "docwindow/ToolWindow.h"
#include "paint/GradientSet.h"
#include "paint/NibShape.h"
#include "paint/PaintParam.h"
#include "paint/PenRender.h"
#include "paint/Stroke.h"
#include "paper/DocumentWindow.h"
#include "platform/Debug.h"

namespace tf {
namespace {

class Owner final : public ToolWindowOwner {
 public:
  CPenRender* MainPenRender() override { return renderer; }
  MainFormChild* ActiveChild() override { return nullptr; }
  int32_t StrokeEngine() const override { return 2; }
  void ToggleStrokeEngine() override {}
  CPenRender* renderer = nullptr;
};

class ToolWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetAppProfile();
    sink_ = SetDebugSink([this](std::string_view line) { lines_.emplace_back(line); });
  }
  void TearDown() override {
    SetDebugSink(sink_);
    SetToolWindowFactory(nullptr);
    ResetAppProfile();
  }
  std::vector<std::string> lines_;
  Owner owner_;

 private:
  DebugSink sink_;
};

TEST_F(ToolWindowTest, TheInterimHoldsThePencilWithTheColoursOfTheSettings) {
  AppProfile().fgCol = 0x0000FF;  // red, red in the low byte
  AppProfile().bgCol = 0xFF0000;  // blue
  std::unique_ptr<ToolWindow> window = CreateToolWindow(owner_);
  ASSERT_NE(window, nullptr);
  EXPECT_FALSE(lines_.empty());  // says it is the interim
  EXPECT_EQ(window->GetStroke().GetColor(), 0xFF0000u);  // pixel order: red in the third byte
  EXPECT_EQ(window->GetStroke().GetBackColor(), 0x0000FFu);
  ASSERT_NE(window->GetPaintParam(), nullptr);
  EXPECT_EQ(window->GetPaintParam()->kind, 9);  // the current engine's pencil
  EXPECT_EQ(window->ToolMode(), 0);
  EXPECT_TRUE(window->QueryClose());
  EXPECT_FALSE(window->HandleToolKey('A', 0));
  EXPECT_GE(window->OutlineExtent(), 1);
  EXPECT_EQ(window->GetToneMngr(), nullptr);
  // Another mode is held (the document windows' temporary tools); a mode past 32 is refused loudly.
  lines_.clear();
  window->SetToolMode(29, false);
  EXPECT_EQ(window->ToolMode(), 29);
  EXPECT_TRUE(lines_.empty());
  window->SetToolMode(33, true);
  EXPECT_EQ(window->ToolMode(), 29);
  EXPECT_FALSE(lines_.empty());
  window->SetToolMode(0, true);
  FreeToolWindow(window);
  EXPECT_EQ(window, nullptr);
}

TEST_F(ToolWindowTest, SetupPenPutsThePencilIntoTheRenderer) {
  std::unique_ptr<ToolWindow> window = CreateToolWindow(owner_);
  TStroke stroke(0);
  CPenRender renderer(&stroke);
  window->GetPaintParam()->SetWidth(7.0f);
  window->SetupPen(nullptr, renderer);
  SNibShape expected;
  ASSERT_TRUE(window->GetPaintParam()->GetNibShape(expected));
  SNibShape got;
  renderer.GetNibShape(got);
  EXPECT_EQ(std::memcmp(&got, &expected, sizeof got), 0);
  // ApplyTool does nothing to the renderer while no document window is bound.
  owner_.renderer = &renderer;
  window->GetPaintParam()->SetWidth(20.0f);
  window->ApplyTool();
  renderer.GetNibShape(got);
  EXPECT_EQ(std::memcmp(&got, &expected, sizeof got), 0);
}

// While a player paints in the bound window, neither ApplyTool nor SetupPen (into any renderer)
// touches the stroke manager or a renderer; unlocked, the pen changed meanwhile goes in.
TEST_F(ToolWindowTest, TheInterimLeavesThePenOfAWindowLockedForPlaybackAlone) {
  test::HeadlessChild child;
  ASSERT_TRUE(child.ok);
  EXPECT_FALSE(PenLockedFor(nullptr));
  EXPECT_FALSE(PenLockedFor(&child));
  std::unique_ptr<ToolWindow> window = CreateToolWindow(owner_);
  CPenRender mainRender(&window->GetStroke());
  owner_.renderer = &mainRender;
  CStrokeMngr& manager = *child.Manager();
  test::SetOddPen(manager, mainRender);
  test::SetOddPen(manager, child.renderer);
  child.window.lockedForPlayback = true;
  EXPECT_TRUE(PenLockedFor(&child));
  const test::PenRecords main(manager, mainRender);
  const test::PenRecords played(manager, child.renderer);
  window->SetDrawWindow(&child);
  window->ApplyTool();
  window->SetNibSize(12.0f);
  window->SetupPen(&manager, mainRender);
  window->SetupPen(&manager, child.renderer);
  EXPECT_TRUE(test::PenRecords(manager, mainRender) == main);
  EXPECT_TRUE(test::PenRecords(manager, child.renderer) == played);

  child.window.lockedForPlayback = false;
  EXPECT_FALSE(PenLockedFor(&child));
  window->ApplyTool();
  SStrokeParam expected{};
  ASSERT_TRUE(window->GetPaintParam()->SaveToStrokeParam(expected));
  SNibShape nib{};
  ASSERT_TRUE(window->GetPaintParam()->GetNibShape(nib));
  const test::PenRecords applied(manager, mainRender);
  EXPECT_EQ(applied.stroke.spacing, expected.spacing);
  EXPECT_EQ(applied.stroke.opacity, expected.opacity);
  EXPECT_EQ(std::memcmp(&applied.nib, &nib, sizeof nib), 0);
  EXPECT_NEAR(window->GetNibSize(), 12.0f, 1e-5f);
  // The document window's own renderer was never the tool window's to set.
  const test::PenRecords own(manager, child.renderer);
  EXPECT_EQ(std::memcmp(&own.pen, &played.pen, sizeof own.pen), 0);
  EXPECT_EQ(std::memcmp(&own.nib, &played.nib, sizeof own.nib), 0);
  window->SetDrawWindow(nullptr);
  owner_.renderer = nullptr;
}

TEST_F(ToolWindowTest, ARegisteredFactoryIsUsed) {
  bool called = false;
  SetToolWindowFactory([&called](ToolWindowOwner& owner) -> std::unique_ptr<ToolWindow> {
    called = true;
    return std::make_unique<InterimToolWindow>(owner);
  });
  EXPECT_NE(CreateToolWindow(owner_), nullptr);
  EXPECT_TRUE(called);
  // A factory that fails falls back to the interim, loudly.
  SetToolWindowFactory([](ToolWindowOwner&) { return std::unique_ptr<ToolWindow>(); });
  lines_.clear();
  EXPECT_NE(CreateToolWindow(owner_), nullptr);
  EXPECT_GE(lines_.size(), 2u);
}

TEST_F(ToolWindowTest, ThePaperHostReadsSettingsAndTheToolWindowsStroke) {
  CAppProfile& profile = AppProfile();
  profile.undoMax = 12;
  profile.gridW = 10;
  profile.GridColor = 0x40112233;
  profile.fillTarget = 1;
  profile.gradType = 1;
  profile.gradRepCnt = 3;
  std::unique_ptr<ToolWindow> window = CreateToolWindow(owner_);
  CAppPaperHost host(profile, window.get());
  const SPaperSettings s = host.Settings();
  EXPECT_EQ(s.undoMax, 12);
  EXPECT_EQ(s.gridW, 10);
  EXPECT_EQ(s.gridColor, 0x40112233u);
  EXPECT_TRUE(s.fillTarget);
  // No gradient set in the interim: the settings' options.
  const SGradOption options = host.CurrentGradientOptions();
  EXPECT_EQ(options.shape, 1);
  EXPECT_EQ(options.repeatCount, 3);
  ASSERT_NE(host.MainRecordedStroke(), nullptr);
  window->GetStroke().SetColor(0x123456);
  SRecordedStroke recorded;
  host.MainRecordedStroke()->recordedStroke(recorded);
  EXPECT_EQ(recorded.color & 0xFFFFFF, 0x123456u);
  EXPECT_EQ(host.MainRecordedTones(), nullptr);
  CAppPaperHost without(profile, nullptr);
  EXPECT_EQ(without.MainRecordedStroke(), nullptr);
  EXPECT_EQ(without.MainGradMngr(), nullptr);
}

// Filter > gradient map did nothing in the program: the documents' host never handed over the
// tool window's gradient set, so the dialog found nothing to choose from and gave up.
TEST_F(ToolWindowTest, RegressionThePaperHostHandsOverTheToolWindowsGradientSet) {
  class WithGradients final : public InterimToolWindow {
   public:
    using InterimToolWindow::InterimToolWindow;
    CGradMngr* GetGradMngr() override { return &gradients; }
    CGradMngr gradients;
  };
  WithGradients window(owner_);
  CAppPaperHost host(AppProfile(), &window);
  EXPECT_EQ(host.MainGradMngr(), &window.gradients);
  PaperHost* before = SetPaperHost(&host);
  EXPECT_EQ(MainGradMngr(), &window.gradients);
  SetPaperHost(before);
}

}  // namespace
}  // namespace tf
