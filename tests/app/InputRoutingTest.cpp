// The key pre-filter's decisions and the playback throttles on the wrapping millisecond clock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/KeyPreFilter.h"
#include "docwindow/MainFormCore.h"

namespace tf {
namespace {

// A KeyRouteHost whose answers come from public fields set per case, and which logs each hook the
// pre-filter reaches, in call order. Each case can then check both the returned decision and the
// route taken to it.
class RecordingRoute final : public KeyRouteHost {
 public:
  bool HasActiveDocument() override { return document; }
  bool ActiveDocumentBusy() override { return busy; }
  // The shift state goes into the log, which tells a plain key's "tool 0" apart from "tool 2" in
  // the Alt+F4 case without a document.
  bool ToolKey(int32_t, uint32_t shift) override {
    calls.push_back("tool " + std::to_string(shift));
    return toolAnswer;
  }
  bool DocumentKey(int32_t, bool, uint32_t) override {
    calls.push_back("document");
    return documentAnswer;
  }
  // Only the Alt+F4 case's key is claimed, so with a document that case stops at "sys" and counts
  // as handled.
  bool DocumentSysKey(int32_t key, uint32_t) override {
    calls.push_back("sys");
    return key == 0x73;
  }
  void UpdateDocumentCursor() override { calls.push_back("cursor"); }

  bool document = true, busy = false, toolAnswer = false, documentAnswer = false;
  std::vector<std::string> calls;
};

// With a document open the tool hook is asked first, but the document's answer decides; without a
// document the tool's answer stands. A busy document, an edit's typed key, Ctrl+Tab in a tab
// control and another window's key reach no hook and stay unhandled. A key the document takes from
// a palette, or a plain Tab there, also refreshes the cursor.
TEST(KeyPreFilterTest, RoutesKeysAsTheMainWindowDoes) {
  struct Case {
    const char* name;
    SKeyMessage message;
    bool document, busy, toolAnswer, documentAnswer;
    bool handled;
    std::vector<std::string> calls;
  };
  // Each message below copies an earlier one and changes a field or two, so neighbouring cases
  // differ only in what their names describe.
  SKeyMessage down;
  down.key = 0x42;
  down.forMainOrDocument = true;
  SKeyMessage inTool = down;
  inTool.forMainOrDocument = false;
  inTool.forToolWindow = true;
  SKeyMessage typed = inTool;
  typed.focusIsEdit = true;
  SKeyMessage repeated = typed;
  // Auto-repeat alone sends the edit's key back down the route: "held down in an edit" reaches the
  // tool and document hooks, while "typed into a number edit" reaches none.
  repeated.autoRepeat = true;
  SKeyMessage ctrlTab = inTool;
  ctrlTab.key = kVkTab;
  ctrlTab.shift = 4;
  ctrlTab.focusIsTabControl = true;
  SKeyMessage plainTab = ctrlTab;
  plainTab.shift = 0;
  SKeyMessage elsewhere = down;
  elsewhere.forMainOrDocument = false;
  SKeyMessage altF4 = down;
  altF4.kind = KeyMessageKind::kSysKeyDown;
  altF4.key = 0x73;
  altF4.shift = 2;
  SKeyMessage up = down;
  up.kind = KeyMessageKind::kKeyUp;
  const Case cases[] = {
      {"the document decides", down, true, false, true, false, false, {"tool 0", "document"}},
      {"the document takes it", down, true, false, false, true, true, {"tool 0", "document"}},
      {"no document: the tool decides", down, false, false, true, false, true, {"tool 0"}},
      {"a stroke or playback runs", down, true, true, true, true, false, {}},
      {"a key in a palette", inTool, true, false, false, true, true, {"tool 0", "document", "cursor"}},
      {"typed into a number edit", typed, true, false, true, true, false, {}},
      {"held down in an edit", repeated, true, false, false, true, true, {"tool 0", "document"}},
      {"Ctrl+Tab in a tab control", ctrlTab, true, false, true, true, false, {}},
      {"Tab in a tab control", plainTab, true, false, false, true, true, {"tool 0", "document", "cursor"}},
      {"another window", elsewhere, true, false, true, true, false, {}},
      {"Alt+F4 closes", altF4, true, false, false, false, true, {"sys"}},
      {"Alt+F4 without a document", altF4, false, false, false, false, false, {"tool 2"}},
      {"a key up", up, true, false, true, true, false, {"cursor"}},
  };
  for (const Case& c : cases) {
    // A fresh host for each case keeps the log from carrying calls over from the case before.
    RecordingRoute host;
    host.document = c.document;
    host.busy = c.busy;
    host.toolAnswer = c.toolAnswer;
    host.documentAnswer = c.documentAnswer;
    EXPECT_EQ(KeyPreFilter(c.message, host), c.handled) << c.name;
    EXPECT_EQ(host.calls, c.calls) << c.name;
  }
}

// A pane refresh is due once 500 ms have passed (+500, not +499), and a progress report only after
// more than 1000 ms (+1001, not +1000). Each due answer restarts its own interval, so the panes
// count from +1000 to +1500 and progress from +1001 to +2002, all across the 32-bit wrap.
TEST(PlaybackThrottleTest, PanesEveryHalfSecondProgressOnceASecondAcrossTheWrap) {
  struct Case {
    uint32_t now;
    bool pane, progress;
  };
  CMainFormCore core;
  core.lastPaneRefreshTime = core.lastProgressTime = 0xFFFFFF00u;  // 256 ms before the wrap
  const Case cases[] = {
      {0xFFFFFF00u + 100, false, false}, {0xFFFFFF00u + 499, false, false}, {0xFFFFFF00u + 500, true, false},
      {0xFFFFFF00u + 999, false, false}, {0xFFFFFF00u + 1000, true, false}, {0xFFFFFF00u + 1001, false, true},
      {0xFFFFFF00u + 1500, true, false}, {0xFFFFFF00u + 2001, true, false}, {0xFFFFFF00u + 2002, false, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(core.PaneRefreshDue(c.now), c.pane) << c.now;
    EXPECT_EQ(core.ProgressReportDue(c.now), c.progress) << c.now;
  }
}

// Every fact set in press favours a stroke, and each case changes a few. A new press needs all of
// them. An active stroke goes on whatever the position or activation. A lift (no pressure) gives
// kPenUp, except while the window is being moved or sized.
TEST(TabletRouteTest, PacketsReachTheWindowOnlyWhenItTakesThem) {
  // A press over the window's own client area, the main window active, freehand, no stroke yet.
  STabletRouteFacts press;
  press.packet = press.window = press.pressure = press.freehand = true;
  press.underIsWindow = press.activeIsOurs = press.insideClient = true;
  struct Case {
    const char* name;
    void (*change)(STabletRouteFacts&);
    TabletRoute route;
  };
  const Case cases[] = {
      {"a press over the canvas", [](STabletRouteFacts&) {}, TabletRoute::kStroke},
      {"proximity only", [](STabletRouteFacts& f) { f.packet = false; }, TabletRoute::kNone},
      {"no document window", [](STabletRouteFacts& f) { f.window = false; }, TabletRoute::kNone},
      {"the window is being moved or sized", [](STabletRouteFacts& f) { f.inSizeMove = true; }, TabletRoute::kNone},
      {"a lift while it is moved", [](STabletRouteFacts& f) { f.inSizeMove = true; f.pressure = false; },
       TabletRoute::kNone},
      {"the tool window is active", [](STabletRouteFacts& f) { f.activeIsOurs = false; }, TabletRoute::kNone},
      {"another window under the pen", [](STabletRouteFacts& f) { f.underIsWindow = false; }, TabletRoute::kNone},
      {"outside the client area", [](STabletRouteFacts& f) { f.insideClient = false; }, TabletRoute::kNone},
      {"not freehand", [](STabletRouteFacts& f) { f.freehand = false; }, TabletRoute::kNone},
      {"a stroke goes on wherever the pen is",
       [](STabletRouteFacts& f) {
         f.strokeActive = true;
         f.activeIsOurs = f.underIsWindow = f.insideClient = false;
       },
       TabletRoute::kStroke},
      {"a lift", [](STabletRouteFacts& f) { f.pressure = false; f.activeIsOurs = false; }, TabletRoute::kPenUp},
      {"a hover in another mode", [](STabletRouteFacts& f) { f.pressure = false; f.freehand = false; },
       TabletRoute::kPenUp},
  };
  for (const Case& c : cases) {
    // Each case starts from its own copy of press, so one case's changes never reach the next.
    STabletRouteFacts f = press;
    c.change(f);
    EXPECT_EQ(RouteTabletPacket(f), c.route) << c.name;
  }
}

// The bar stopped at the last report of the second before the end (38 % of a short recording):
// the end's report is always due, and the next second counts from it.
TEST(PlaybackThrottleTest, RegressionTheReportAtTheEndIsAlwaysDue) {
  CMainFormCore core;
  core.lastProgressTime = 5000;
  // 200 ms after the last report is not due. Passing true (the end) makes it due anyway and
  // restarts the second from 5200, so 6100 (900 ms on) is early and 6201 (1001 ms on) is due.
  EXPECT_FALSE(core.ProgressReportDue(5200));
  EXPECT_TRUE(core.ProgressReportDue(5200, true));
  EXPECT_FALSE(core.ProgressReportDue(6100));
  EXPECT_TRUE(core.ProgressReportDue(6201));
}

}  // namespace
}  // namespace tf
