// A document window's widget and main window as headless fakes: the scroll bars keep their
// ranges and positions like the toolkit's, the main window holds the interim tool window, its
// pen renderer and the application's document host.
#pragma once
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/AppPaperHost.h"
#include "program/AppProfile.h"
#include "docwindow/DrawWindow.h"
#include "docwindow/ToolWindow.h"
#include "paint/PenRender.h"
#include "paint/PixelWriters.h"
#include "paint/Stroke.h"
#include "platform/Confirm.h"
#include "platform/Debug.h"
#include "platform/Warning.h"

namespace tf::test {

// Records what a document window asks of its platform site in public fields that tests set and
// read, and draws nothing. Handle returns the object's own address, so each fake site has its own
// handle.
class FakeSite final : public DrawWindowSite {
 public:
  WindowHandle Handle() const override { return reinterpret_cast<WindowHandle>(this); }
  SSize ClientSize() const override { return client; }
  int32_t ScrollBarThickness(bool) const override { return 16; }
  // A new geometry pulls the kept position back into 0..MaxPosition, as a toolkit bar does when
  // its range shrinks. For example, position 500 becomes 200 when the new maximum is 200.
  void SetScrollBar(bool horizontal, const SScrollBarGeometry& g) override {
    (horizontal ? h : v) = g;
    int32_t& p = horizontal ? posH : posV;
    p = std::clamp(p, 0, g.MaxPosition());
  }
  void SetScrollBarsVisible(bool on) override { barsVisible = on; }
  bool ScrollBarsVisible() const override { return barsVisible; }
  int32_t ScrollPosition(bool horizontal) const override { return horizontal ? posH : posV; }
  // The requested position is clamped against the geometry last set for that bar. Before any
  // SetScrollBar, the default-constructed geometry gives the bound.
  void SetScrollPosition(bool horizontal, int32_t position) override {
    const SScrollBarGeometry& g = horizontal ? h : v;
    (horizontal ? posH : posV) = std::clamp(position, 0, g.MaxPosition());
  }
  // Every call is counted, but lastRect changes only when a rectangle is passed. A whole-client
  // invalidation (null) therefore leaves the previous rectangle in place.
  void InvalidateClient(const TRect* rect) override {
    ++invalidations;
    if (rect != nullptr) lastRect = *rect;
  }
  void PaintNow() override { ++paints; }
  void SetCursorSlot(int32_t slot) override { cursor = slot; }
  void Beep() override { ++beeps; }
  void SetAutoScrollTimer(bool on) override { timer = on; }
  void SchedulePause(uint32_t milliseconds) override { pauseAskedAfter = milliseconds; }
  bool ModalDialogOpen() const override { return modalOpen; }
  void SetCaption(const std::string& text) override { caption = text; }
  std::string Caption() const override { return caption; }
  TPoint ClientOrigin() const override { return origin; }
  TPoint MousePosition() const override { return mouse; }
  bool IsMinimized() const override { return minimized; }
  bool IsMaximized() const override { return maximized; }
  void RestoreMinimized() override { minimized = false; }
  SWindowFrame Frame() const override { return {4, 4, 20}; }
  TRect WindowRect() const override { return rect; }
  void SetWindowRect(const TRect& r) override { rect = r; }

  // These are defaults a test may overwrite before it builds the window: the client size, the
  // client area's screen origin, the mouse position and the window rectangle.
  SSize client{400, 300};
  SScrollBarGeometry h, v;
  int32_t posH = 0, posV = 0;
  bool barsVisible = false;
  int32_t invalidations = 0, paints = 0, beeps = 0;
  TRect lastRect{0, 0, 0, 0};
  // Stays -1 until the window sets a cursor slot.
  int32_t cursor = -1;
  bool timer = false;
  uint32_t pauseAskedAfter = 0;  // the last SchedulePause's wait; 0 when none was asked
  bool modalOpen = false;
  std::string caption;
  TPoint origin{100, 50};
  TPoint mouse{0, 0};
  bool minimized = false, maximized = false;
  TRect rect{0, 0, 300, 200};
};

// The interim tool window that keeps what the playback shows in the event pane's caption.
class CaptionKeepingToolWindow final : public InterimToolWindow {
 public:
  using InterimToolWindow::InterimToolWindow;
  // Appends rather than replaces, so a test can check the order of captions, such as pause
  // followed by play.
  void SetEventPaneCaption(const std::string& caption, int32_t glyph) override {
    eventPaneCaptions.emplace_back(caption, glyph);
  }
  std::vector<std::pair<std::string, int32_t>> eventPaneCaptions;
};

class FakeOwner final : public DrawWindowOwner, public ToolWindowOwner {
 public:
  // The order matters. The renderer and the stroke writers are built on the tool window's stroke,
  // and the document host is given the tool window, so the tool window comes first. The host is
  // then installed as the paper host, and the one it replaces is kept.
  FakeOwner() {
    tool = std::make_unique<CaptionKeepingToolWindow>(*this);
    render = std::make_unique<CPenRender>(&tool->GetStroke());
    InitStrokeWriters(tool->GetStroke());
    host = std::make_unique<CAppPaperHost>(AppProfile(), tool.get());
    previousHost = SetPaperHost(host.get());
  }
  // Reinstalls the previous host before anything is destroyed. It then releases the objects in
  // reverse order of construction, so the host goes before the tool window it was given.
  ~FakeOwner() override {
    SetPaperHost(previousHost);
    host.reset();
    render.reset();
    tool.reset();
  }
  // DrawWindowOwner.
  ToolWindow* Tool() override { return tool.get(); }
  CPenRender* MainPenRender() override { return render.get(); }
  int32_t StrokeEngine() const override { return engine; }
  bool RenderOrViewerMode() const override { return unattended; }
  bool TabletPenInProximity() const override { return penInRange; }
  void SetStatusText(const std::string& text, int32_t panel) override {
    // Only panels 0 to 6 are stored, matching the seven-element array. Any other index is ignored.
    if (panel >= 0 && panel < 7) panels[panel] = text;
  }
  std::vector<TDrawWindow*> DocumentWindows() override { return windows; }
  void ActivateNextWindow(bool backwards) override { nextWindow.push_back(backwards); }
  // Every report is kept in order, so a test can find the last one and count those with atEnd set.
  void ShowPlaybackProgress(int32_t done, int32_t total, uint32_t startTime, bool atEnd = false) override {
    progressReports.push_back({done, total, startTime, atEnd});
  }
  SSize MainClientSize() const override { return {1000, 700}; }
  // Uses the test's callback when one is set, and otherwise falls back to the base owner's
  // behaviour.
  bool RunTextTool(TDrawWindow& window, const TPoint& canvas, bool asSelection) override {
    return runTextTool ? runTextTool(window, canvas, asSelection)
                       : DrawWindowOwner::RunTextTool(window, canvas, asSelection);
  }
  // ToolWindowOwner.
  MainFormChild* ActiveChild() override { return nullptr; }
  void ToggleStrokeEngine() override {}

  struct ProgressReport {
    int32_t done, total;
    uint32_t startTime;
    bool atEnd;
  };
  std::vector<ProgressReport> progressReports;
  std::unique_ptr<CaptionKeepingToolWindow> tool;
  std::unique_ptr<CPenRender> render;
  std::unique_ptr<CAppPaperHost> host;
  PaperHost* previousHost = nullptr;
  int32_t engine = 2;
  bool unattended = false;
  bool penInRange = false;
  std::string panels[7];
  std::vector<TDrawWindow*> windows;
  std::vector<bool> nextWindow;
  // The text window a text click runs (the owner's default refuses when unset).
  std::function<bool(TDrawWindow&, const TPoint&, bool)> runTextTool;
};

// A document window with its fakes; a document of the size when given.
struct FakeWindow {
  // The window is built on this object's site and owner, which are declared before it and so exist
  // first, and it is registered in the owner's window list. With a zero width there is no new
  // document and ok stays false. Otherwise the window gets a 72 dpi document, and ok holds
  // InitNewDocument's result.
  explicit FakeWindow(int32_t width = 0, int32_t height = 0) {
    window = std::make_unique<TDrawWindow>(site, owner);
    owner.windows.push_back(window.get());
    if (width > 0) ok = window->InitNewDocument("", width, height, false, 72, 0);
  }
  // Destroys the window explicitly, while the site and owner it refers to still exist.
  ~FakeWindow() { window.reset(); }
  TPaper& Paper() { return window->Document(); }

  FakeSite site;
  FakeOwner owner;
  std::unique_ptr<TDrawWindow> window;
  bool ok = false;
};

// Fresh settings with their defaults, a recording warning host, the developer output kept.
class DrawWindowTestScope {
 public:
  // Settings are reset and reloaded with their defaults. Then the warning host, confirm host and
  // debug sink are swapped in, and the previous ones are kept. The untitled counter is reset so
  // that document names start afresh in each test.
  DrawWindowTestScope() {
    ResetAppProfile();
    AppProfile().LoadAll();
    previousWarnings_ = SetWarningHost(&warnings);
    previousConfirm_ = SetConfirmHost(&confirm);
    previousSink_ = SetDebugSink([this](std::string_view text) { debugLines.emplace_back(text); });
    ResetUntitledCounter();
  }
  // Restores the hosts and the sink in reverse order of installation. It then resets the settings
  // again, so one test's changes do not reach the next.
  ~DrawWindowTestScope() {
    SetDebugSink(previousSink_);
    SetConfirmHost(previousConfirm_);
    SetWarningHost(previousWarnings_);
    ResetAppProfile();
  }
  // True when any captured developer-output line contains the text anywhere. False when nothing
  // was captured.
  bool DebugSaid(const std::string& part) const {
    for (const std::string& line : debugLines)
      if (line.find(part) != std::string::npos) return true;
    return false;
  }
  RecordingWarningHost warnings;
  ScriptedConfirmHost confirm;
  std::vector<std::string> debugLines;

 private:
  WarningHost* previousWarnings_ = nullptr;
  ConfirmHost* previousConfirm_ = nullptr;
  DebugSink previousSink_;
};

}  // namespace tf::test
