// TDrawWindow: life cycle, the command gate, the view refreshes, caption and the close question.
#include "docwindow/DrawWindow.h"

#include "docwindow/GrabberBinding.h"
#include "docwindow/PreferenceValues.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>

#include "program/AppProfile.h"
#include "docwindow/DrawWindowCommands.h"
#include "docwindow/OlderPlayback.h"
#include "docwindow/PlaybackControl.h"
#include "docwindow/ToolWindow.h"
#include "paint/Stroke.h"
#include "paper/ViewRender.h"
#include "platform/Confirm.h"
#include "platform/Debug.h"
#include "platform/ResourceText.h"
#include "platform/Screen.h"
#include "platform/Warning.h"

namespace tf {

namespace {
// One counter for the whole process, shared by NextUntitledName, MakeUntitledName and
// ResetUntitledCounter; it starts at 0, so the first untitled name carries the number 1.
int32_t& UntitledCounter() {
  static int32_t counter = 0;
  return counter;
}

// The view's background (0xCCCCCC, the same in either byte order).
constexpr uint32_t kViewBackground = 0xCCCCCCu;

// Only the first "%s" is replaced, and the value is put in as plain text, so a "%" inside it is
// not read as a format. A format without "%s" comes back unchanged. For example, "Save %s?" with
// "a.png" gives "Save a.png?".
std::string FormatText(const char* format, const std::string& value) {
  std::string out;
  const std::string f = format;
  const size_t at = f.find("%s");
  if (at == std::string::npos) return f;
  out = f.substr(0, at) + value + f.substr(at + 2);
  return out;
}
}  // namespace

// This owner has no menus, so the command only writes a developer-output line; an owner with menus
// overrides this.
void DrawWindowOwner::RepeatFilter() { DebugOut("Filter > Repeat from a document window: its owner has no menus; nothing was done.\n"); }

void DrawWindowOwner::NewStandardLayer() {
  DebugOut("A new standard layer from a document window: its owner has no menus; nothing was done.\n");
}

// The next number is counter + 1, and the counter itself is not changed, so repeated calls give
// the same name until MakeUntitledName takes it. The buffer is 256 bytes, and snprintf cuts off a
// longer name.
std::string NextUntitledName() {
  char text[256];
  std::snprintf(text, sizeof text, Tx(TextId::DrawWindowUntitled), UntitledCounter() + 1);
  return text;
}

// The name is formatted before the counter rises, so it matches what NextUntitledName returned
// just before. With the counter at 2, this returns number 3 and leaves the counter at 3.
std::string MakeUntitledName() {
  std::string name = NextUntitledName();
  ++UntitledCounter();
  return name;
}

// After the reset, the next untitled name is numbered 1 again.
void ResetUntitledCounter() { UntitledCounter() = 0; }

// One cascade record, shared by every document window for the window placement.
SCascade& TDrawWindow::Cascade() {
  static SCascade cascade;
  return cascade;
}

// The order matters: the flow image is given a pointer to the paper, so the paper must exist
// first.
TDrawWindow::TDrawWindow(DrawWindowSite& site, DrawWindowOwner& owner) : site_(site), owner_(owner) {
  // 1. - 2.
  for (TRect& r : margins_) r = TRect{0, 0, 0, 0};
  site_.SetCursorSlot(5);
  outlineShown_ = false;
  // 3. The document, its working copy and the window's stroke.
  paper_ = std::make_unique<TPaper>(this);
  // When the document becomes ready, the tool window is bound here without applying its settings;
  // when it stops being ready, the binding is dropped, but only if it points here.
  paper_->readyHandler = [this](TPaper&, bool ready) {
    if (ready) {
      BindToolWindow(false);
    } else {
      UnbindToolWindow();
    }
  };
  flow_ = std::make_unique<TFlowImage>(paper_.get());
  stroke_ = std::make_unique<TStroke>(0);
  // 4. Flags and margins: half the primary screen's available width.
  const CAppProfile& profile = AppProfile();
  smoothSetting_ = profile.useZoomAntialias;
  smoothNow_ = smoothSetting_;
  const std::vector<MonitorInfo> monitors = GetMonitors();
  // The margin comes from the first monitor's work-area width, or the primary screen's width when
  // there are no monitors or the width is not positive. Both margins use the width: a 1920-wide
  // work area gives marginX_ = marginY_ = 960.
  int32_t available = monitors.empty() ? GetPrimaryScreenWidth() : monitors.front().workArea.width;
  if (available <= 0) available = GetPrimaryScreenWidth();
  marginX_ = available / 2;
  marginY_ = available / 2;
  inputFlags_ = 0;
  StopAutoScroll();
  // 5.
  setupPosList(10);
  offsets_.clear();
  SelectToolHandler(false);
  // 6.
  SetViewOutsideColour(kViewBackground);
  // 7.
  UpdateVisibleRect();
  // The mask pane is only updated when a tool window exists.
  if (ToolWindow* tool = owner_.Tool()) tool->UpdateMaskPane();
  // Fitting around the canvas (and stepping the cascade back for the placement after loading)
  // waits for a canvas: a window without one is not fitted.
}

TDrawWindow::~TDrawWindow() {
  // destroying_ is set first, so Invalidate, PaintNow and ReapplyToolPen return at once during
  // teardown. The abandon routine then puts back any document changes an unfinished drag made for
  // its preview.
  destroying_ = true;
  RunAbandonRoutine();
  // The player holds the document: it goes first.
  playback_.reset();
  canvasRegion_.clear();
  // With clear set, this empties the zoom, rotation and info panels of the status bar.
  UpdateCaption(true);
  UnbindToolWindow();
  positions_.clear();
  offsets_.clear();
  paper_.reset();
  // The owner is told about the playing state only after the player and the paper are gone.
  owner_.UpdatePlayingState();
  flow_.reset();
  stroke_.reset();
}

// ---- the tool window's binding ----

// The tool window itself says which window it is bound to: every road that binds it (activation,
// the file commands, the tablet) is seen, and no window keeps a note of its own that another road
// could leave stale.
void TDrawWindow::BindToolWindow(bool apply) {
  // Without a tool window there is nothing to bind. With apply, the tool window's current settings
  // are handed to this window's document.
  ToolWindow* tool = owner_.Tool();
  if (tool == nullptr) return;
  tool->SetDrawWindow(this);
  if (apply) tool->ApplyTool();
}

void TDrawWindow::ReapplyToolPen() {
  // This does nothing while the window is being destroyed, or when the tool window is bound to
  // another window.
  if (destroying_) return;
  ToolWindow* tool = owner_.Tool();
  if (tool != nullptr && tool->BoundDrawWindow() == this) tool->ApplyTool();
}

void TDrawWindow::UnbindToolWindow() {
  // Another window's binding stays: a window closed in the background leaves the active one bound.
  ToolWindow* tool = owner_.Tool();
  if (tool != nullptr && tool->BoundDrawWindow() == this) tool->SetDrawWindow(nullptr);
}

// ---- DocumentWindow ----

bool TDrawWindow::PrepareCommand(bool allowDuringPlayback, bool onlyWhenPaused) {
  // The gate sees a snapshot of the window and its owner; CommandGateAllows alone decides. The
  // stroke manager is updated only after the command is allowed.
  SCommandGateState state;
  state.documentReady = paper_ != nullptr && paper_->ready != 0;
  state.unattendedMode = owner_.RenderOrViewerMode();
  state.modernEngine = paper_ != nullptr && paper_->HasModernEngine();
  state.strokeActive = IsStrokeActive();
  state.keyMoveMode = IsInKeyMoveMode();
  state.textWindowOpen = owner_.TextWindowOpen();
  state.playing = playing_;
  state.playbackPaused = IsPlaybackPaused();
  if (!CommandGateAllows(state, allowDuringPlayback, onlyWhenPaused)) return false;
  paper_->UpdateStrokeMngr();
  return true;
}

bool TDrawWindow::SetModified(bool value) {
  // Returns the previous flag, so the caller can tell whether the state changed.
  const bool previous = modified_;
  modified_ = value;
  return previous;
}

bool TDrawWindow::IsStrokeActive() const {
  // A stroke reported through SetStrokeProgress counts first; otherwise the event manager's
  // in-stroke state decides. Without a paper or an event manager, no stroke is active.
  if (strokeLock_) return true;
  const CEventMngr* events = paper_ != nullptr ? paper_->EventMngr() : nullptr;
  return events != nullptr && events->isInStroke();
}

void TDrawWindow::SetStrokeProgress(bool active, int32_t points) {
  strokeLock_ = active;
  strokePoints_ = points;
}

void TDrawWindow::Invalidate(bool) {
  if (destroying_) return;
  // Inside StrokeTo, a whole-window repaint request is only noted, so the stroke's own rectangle
  // is repainted instead of the whole client. The erase argument is ignored.
  if (strokeRepaint_) {
    strokeInvalidated_ = true;
    return;
  }
  site_.InvalidateClient(nullptr);
}

void TDrawWindow::PaintNow() {
  if (!destroying_) site_.PaintNow();
}

void TDrawWindow::EraseBrushOutline() {
  // Only the old outline's rectangle is repainted, and only when an outline is shown.
  if (!outlineShown_) return;
  outlineShown_ = false;
  site_.InvalidateClient(&outlineRect_);
}

void TDrawWindow::DrawBrushOutlineAt(int32_t x, int32_t y) {
  EraseBrushOutline();
  // No outline is drawn while the grabber shows, in any window; the old outline has already been
  // erased by then.
  if (GrabberShown()) return;
  ToolWindow* tool = owner_.Tool();
  const int32_t r = tool != nullptr ? std::max(1, tool->OutlineExtent()) : 1;
  // The radius is at least 1, and right/bottom lie one past the last pixel. For x=100, y=50, r=3
  // the rectangle is {97,47,104,54}, which is 7 pixels wide.
  outlineRect_ = TRect{x - r, y - r, x + r + 1, y + r + 1};
  outlineShown_ = true;
  site_.InvalidateClient(&outlineRect_);
}

TStroke* TDrawWindow::MainStroke() {
  ToolWindow* tool = owner_.Tool();
  return tool != nullptr ? &tool->GetStroke() : nullptr;
}

TStroke* TDrawWindow::CurrentStroke() {
  // The order of choice is: a bound player's stroke, then the window's own stroke while an older
  // stream plays (playbackSource_ 0), then the tool window's stroke.
  if (boundPlayer_ != nullptr) return boundPlayer_->Stroke();
  // An older version's stream plays with the window's own stroke: the layer it loads and the
  // alpha protection it selects stay out of the tool window's pen.
  if (playing_ && older_ != nullptr && playbackSource_ == 0) return stroke_.get();
  return MainStroke();
}

CPenShapeObj* TDrawWindow::CurrentPenShape() {
  // A bound player's shape wins over the tool window's; without either, this returns null.
  if (boundPlayer_ != nullptr) return boundPlayer_->PlayShape();
  ToolWindow* tool = owner_.Tool();
  return tool != nullptr ? tool->GetPenShape() : nullptr;
}

const CColorSlotGroup* TDrawWindow::CurrentGradientStops() {
  if (boundPlayer_ != nullptr) return &boundPlayer_->Events().slotGroup;
  ToolWindow* tool = owner_.Tool();
  return tool != nullptr ? tool->GetGradientStops() : nullptr;
}

CPenRender* TDrawWindow::CurrentPenRender() {
  return boundPlayer_ != nullptr ? boundPlayer_->PenRender() : owner_.MainPenRender();
}

CToneMngr* TDrawWindow::ToneMngr() {
  if (boundPlayer_ != nullptr) return boundPlayer_->Tones();
  ToolWindow* tool = owner_.Tool();
  return tool != nullptr ? tool->GetToneMngr() : nullptr;
}

// ---- caption ----

void TDrawWindow::UpdateCaption(bool clear) {
  // The clear form only empties the three status panels and returns, leaving the caption alone.
  if (clear) {
    for (int32_t panel : {kPanelZoom, kPanelRotation, kPanelInfo}) owner_.SetStatusText("", panel);
    return;
  }
  if (paper_ == nullptr) return;
  std::string title;
  paper_->GetCaption(title);
  int32_t number = 1;
  // Windows whose paper has the same caption are numbered in window order, from 2 up, and this
  // window gets " (1)". Three windows with the caption "a" become "a (1)", "a (2)" and "a (3)".
  // Each number is added to the paper's caption, not to the shown one, so repeated calls never
  // stack suffixes.
  for (TDrawWindow* other : owner_.DocumentWindows()) {
    if (other == this || other == nullptr || other->paper_ == nullptr) continue;
    std::string theirs;
    other->paper_->GetCaption(theirs);
    if (theirs != title) continue;
    ++number;
    other->site_.SetCaption(title + " (" + std::to_string(number) + ")");
  }
  site_.SetCaption(number > 1 ? title + " (1)" : title);
  // The zoom factor is shown as a percentage: a zoom of 0.5 is passed as 50.
  owner_.SetStatusText(ZoomText(paper_->GetZoom() * 100.0f), kPanelZoom);
  owner_.SetStatusText(RotationText(paper_->rotation.degrees), kPanelRotation);
  owner_.UpdateInfoPanel();
}

// ---- life cycle ----

bool TDrawWindow::CloseQuery() {
  // Closing is refused during the key-move mode or a temporary tool.
  if (!IsUsable() || (inputFlags_ & kInTempTool) != 0) return false;
  // No question is asked, and closing goes ahead, when there is no paper, nothing changed, the
  // document is protected or needs no save prompt, or the owner is in render or viewer mode.
  if (paper_ == nullptr || !modified_ || paper_->protectedDocument != 0 || paper_->noSavePrompt != 0 ||
      owner_.RenderOrViewerMode())
    return true;
  // The question goes through a 1024-byte buffer, so a longer text is cut off.
  char text[1024];
  std::snprintf(text, sizeof text, "%s", FormatText(Tx(TextId::DrawWindowSaveQuestion), paper_->filePath).c_str());
  switch (AskYesNoCancel(text)) {
    case kResultNo: return true;
    case kResultYes:
      // Saved under the name the user gives, the window closes; a cancelled or failed save keeps it.
      return SaveAs(*this);
    // Cancel, or any other answer, keeps the window open.
    default: return false;
  }
}

void TDrawWindow::TimerTick() {
  // The client is repainted only when StepAnts reports that the selection outline moved.
  if (paper_ != nullptr && paper_->ready != 0 && paper_->selectionVisible != 0 && paper_->StepAnts())
    site_.InvalidateClient(nullptr);
}

void TDrawWindow::Activated(bool active) {
  if (active) {
    FormActivate();
  } else {
    FormDeactivate();
  }
}

void TDrawWindow::FormActivate() {
  owner_.UpdatePlayingState();
  // The window system may activate the window for the very press that begins a stroke (after
  // the press has arrived): that press's handler stays.
  if ((inputFlags_ & (kInLeft | kInRight | kInMiddle)) == 0) SelectToolHandler(true);
  if (paper_ == nullptr || paper_->ready == 0) return;
  ApplyPreferences(false);
  // The stroke engine is not switched while a stroke is being drawn or a playback runs.
  if (!IsStrokeActive() && !playing_) paper_->SelectStrokeEngine(owner_.StrokeEngine());
  paper_->SyncStrokeState(true);
  BindToolWindow(true);
  UpdateCaption(false);
  const TPoint mouse = site_.MousePosition();
  UpdateToolCursor(mouse.x, mouse.y);
}

void TDrawWindow::FormDeactivate() {
  if (paper_ != nullptr && paper_->ready != 0) {
    // A stroke still in progress is ended at the owner's last pen position, mapped to client
    // coordinates, so it does not go on after the window loses focus.
    if (IsStrokeActive()) {
      if (TStroke* stroke = MainStroke()) {
        const TPoint at = CanvasToClient(owner_.LastPenPosition());
        StrokeEnd(*stroke, false, static_cast<float>(at.x), static_cast<float>(at.y));
      }
    }
    paper_->SyncStrokeState(false);
  }
  EraseBrushOutline();
}

void TDrawWindow::UseStrokeEngine(int32_t engine) {
  if (paper_ != nullptr) paper_->SelectStrokeEngine(engine);
}

bool TDrawWindow::ScreenToCanvas(int32_t screenX, int32_t screenY, TPoint& canvas) {
  if (paper_ == nullptr || paper_->ready == 0) return false;
  const TPoint origin = site_.ClientOrigin();
  // Screen coordinates become client coordinates by subtracting the client origin. A point outside
  // 0..width-1 or 0..height-1 gives false and leaves canvas unchanged.
  const TPoint p = ClientToCanvasInt(screenX - origin.x, screenY - origin.y);
  if (p.x < 0 || p.y < 0 || p.x >= paper_->canvasWidth || p.y >= paper_->canvasHeight) return false;
  canvas = p;
  return true;
}

bool TDrawWindow::InitNewDocument(const std::string& name, int32_t width, int32_t height, bool transparent,
                                  int32_t resolution, int32_t creationFlag) {
  // False when the document refuses the new picture or the stroke manager cannot be created;
  // nothing after that runs.
  if (!paper_->NewDocument(name, flow_.get(), transparent, creationFlag != 0, resolution, height, width)) return false;
  if (!paper_->CreateStrokeMngr()) return false;
  paper_->SelectStrokeEngine(owner_.StrokeEngine());
  paper_->SyncStrokeState(true);
  BindToolWindow(true);
  UpdateCaption(false);
  FitWindowToImage(true);
  // AutoSizeAdjust bit 1 lets a maximised window zoom to fit, and bit 4 forbids enlarging. An
  // adjust value of 5 fits the canvas without zooming it up.
  const int32_t adjust = AppProfile().AutoSizeAdjust;
  if (site_.IsMaximized() && (adjust & 1) != 0) {
    ZoomToFit(false, (adjust & 4) == 0);
  } else {
    PlaceCanvas();
  }
  // The view is centred on the canvas: a 640×480 canvas scrolls to (320, 240).
  ScrollToCanvasPoint(false, static_cast<float>(width) / 2.0f, static_cast<float>(height) / 2.0f);
  return true;
}

void TDrawWindow::FormResize() {
  if (paper_ == nullptr || paper_->ready == 0 || site_.IsMinimized()) return;
  // The scroll positions were measured from the old client's top-left: kept as they are, a grown
  // window (a maximised one) showed the canvas where it was, its top-left still scrolled away. The
  // canvas point at the old view centre goes to the new centre (a turned view keeps its centre).
  const SSize client = site_.ClientSize();
  // This runs only for an unturned view whose last laid-out client size is known and has changed.
  if (!paper_->IsRotated() && laidOutClient_.width > 0 && laidOutClient_.height > 0 &&
      (client.width != laidOutClient_.width || client.height != laidOutClient_.height)) {
    int32_t cx = 0, cy = 0;
    paper_->GetViewCenter(laidOutClient_.width, laidOutClient_.height, cx, cy);
    // The old view centre is clamped to the canvas, so a centre in the margin becomes the nearest
    // canvas point.
    const float x = std::clamp(static_cast<float>(cx), 0.0f, static_cast<float>(paper_->canvasWidth));
    const float y = std::clamp(static_cast<float>(cy), 0.0f, static_cast<float>(paper_->canvasHeight));
    const float z = paper_->GetZoom();
    SViewInputs in;
    SScrollBarGeometry horizontal, vertical;
    // The bars are laid out for the new client first, so the positions set next fall within their
    // new ranges.
    SetBarGeometry(in, horizontal, vertical);
    site_.SetScrollPosition(true, ScrollPositionAt(x, z, client.width, marginX_));
    site_.SetScrollPosition(false, ScrollPositionAt(y, z, client.height, marginY_));
  }
  Render(ViewNeedsRebuild(), nullptr);
  NavigatorChanged();
  // The grabber is re-centred only when it lives in this window.
  if (ViewGrabberHandle* grabber = GrabberHere()) grabber->MoveTo(GrabberCentredIn(site_.ClientSize()));
}

// ---- the view grabber ----

ViewGrabberHandle* TDrawWindow::ToolGrabber() const {
  ToolWindow* tool = owner_.Tool();
  return tool != nullptr ? tool->Grabber() : nullptr;
}

ViewGrabberHandle* TDrawWindow::GrabberHere() const {
  ViewGrabberHandle* grabber = ToolGrabber();
  // A grabber that lives in another window gives null here, while GrabberShown still reports it.
  return grabber != nullptr && grabber->Window() == this ? grabber : nullptr;
}

bool TDrawWindow::GrabberShown() const {
  const ViewGrabberHandle* grabber = ToolGrabber();
  return grabber != nullptr && grabber->IsShown();
}

bool TDrawWindow::ResetGrabberScale() {
  ViewGrabberHandle* grabber = ToolGrabber();
  if (grabber == nullptr || !grabber->IsShown()) return false;
  grabber->SetScale(1.0f);
  return true;
}

// ---- view refreshes ----

bool TDrawWindow::ViewNeedsRebuild() const {
  if (paper_ == nullptr) return false;
  // False without a paper. No rebuild is needed only with the canvas colour shown, a whole-number
  // zoom and no rotation.
  return !(paper_->showCanvasColor != 0 && paper_->IsWholeZoomView() && !paper_->IsRotated());
}

void TDrawWindow::Render(bool rebuild, const TPoint* position) {
  if (paper_ == nullptr || paper_->ready == 0) return;
  // The scroll bars are updated first, so the rebuild and the paint use the new scroll position.
  UpdateScrollBars(position);
  if (rebuild) paper_->RenderView();
  site_.PaintNow();
  // What the view composed for this stays until a pause in the work gives it back.
  site_.SchedulePause(kPauseMilliseconds);
}

void TDrawWindow::RefreshView(bool rebuild) {
  if (paper_ == nullptr || paper_->ready == 0) return;
  UpdateScrollBars(nullptr);
  if (rebuild) {
    // Only RefreshView counts its rebuilds (ViewRebuilds); Render does not.
    ++viewRebuilds_;
    paper_->RenderView();
  }
  BuildCanvasRegion();
  site_.PaintNow();
  // What the view composed for this stays until a pause in the work gives it back.
  site_.SchedulePause(kPauseMilliseconds);
}

bool TDrawWindow::RefreshCanvasPart(const SRectWH& canvasRect) {
  if (paper_ == nullptr || paper_->ready == 0) return false;
  if (paper_->showCanvasColor == 0 || !paper_->IsWholeZoomView() || paper_->IsRotated() ||
      paper_->selectionVisible != 0)
    return false;
  UpdateScrollBars(nullptr);
  BuildCanvasRegion();
  // Where PaintDirect puts the rectangle.
  const SViewGeometry view = paper_->ViewGeometry();
  // The zoom is whole here, so the integer quotient is the exact scale. The client coordinate is
  // scroll + f × (canvas − offset), worked out in 64 bits and clamped to int32. For f=2,
  // scroll=10, offset=0, left=5, the left edge is 20.
  const int64_t f = view.zoomNumerator / view.zoomDenominator;
  const auto client = [&](int64_t canvas, int32_t scroll, int32_t offset) {
    return static_cast<int32_t>(std::clamp<int64_t>(scroll + f * canvas - f * offset, INT32_MIN, INT32_MAX));
  };
  const TRect part{client(canvasRect.left, view.scrollX, view.offsetX), client(canvasRect.top, view.scrollY, view.offsetY),
                   client(int64_t{canvasRect.left} + canvasRect.width, view.scrollX, view.offsetX),
                   client(int64_t{canvasRect.top} + canvasRect.height, view.scrollY, view.offsetY)};
  // An empty part paints nothing, but the pause is still scheduled and true is returned.
  if (part.left < part.right && part.top < part.bottom) site_.PaintNowRect(part);
  site_.SchedulePause(kPauseMilliseconds);
  return true;
}

void TDrawWindow::InvalidateView(bool rebuild, bool erase) {
  (void)erase;
  if (paper_ == nullptr) return;
  if (rebuild) {
    ApplyScrollPosition(site_.ScrollPosition(true), site_.ScrollPosition(false));
    paper_->RenderView();
  }
  site_.InvalidateClient(nullptr);
}

void TDrawWindow::RedrawDocument() {
  if (paper_ == nullptr || paper_->ready == 0) return;
  // The whole document is composed again, then the thumbnails from the active layer, then the view
  // is refreshed.
  paper_->RedrawAll(true);
  paper_->UpdateThumbnailsAll(false, paper_->GetActiveLayerIndex());
  RefreshView(ViewNeedsRebuild());
}

void TDrawWindow::RedrawCanvasRect(const SRectWH& rect) {
  if (paper_ == nullptr || paper_->ready == 0) return;
  paper_->ComposeRect(rect, true);
  paper_->UpdateThumbnailsRect(false, paper_->GetActiveLayerIndex(), rect);
  RefreshView(ViewNeedsRebuild());
}

void TDrawWindow::SuspendSmoothing() {
  // This only turns smoothing off; the view is not rendered, so the next render is unsmoothed.
  if (!smoothNow_) return;
  smoothNow_ = false;
}

void TDrawWindow::RestoreSmoothing() {
  if (smoothNow_ == smoothSetting_) return;
  smoothNow_ = smoothSetting_;
  // A render is done only when smoothing is turned back on, and only with a ready document.
  if (smoothNow_ && paper_ != nullptr && paper_->ready != 0) Render(ViewNeedsRebuild(), nullptr);
}

void TDrawWindow::SetZoomAntialias(bool on) {
  // Nothing happens, not even the status hint, when both the setting and the current state already
  // equal on.
  if (smoothSetting_ == on && smoothNow_ == on) return;
  smoothSetting_ = on;
  smoothNow_ = on;
  if (on) Render(ViewNeedsRebuild(), nullptr);
  std::string text = Tx(TextId::DrawWindowSmoothDisplay);
  text += ' ';
  text += Tx(on ? TextId::DrawWindowOn : TextId::DrawWindowOff);
  owner_.SetStatusText(text, kPanelHint);
}

void TDrawWindow::ApplyPreferences(bool flag) {
  if (paper_ == nullptr) return;
  const CAppProfile& profile = AppProfile();
  // The grid's visibility is kept; only its size is read again from the profile.
  paper_->SetGrid(paper_->gridVisible != 0, profile.gridW, profile.gridH, flag);
  paper_->ApplyUndoDepth();
  UpdateScrollBars(nullptr);
}

void TDrawWindow::FillViewBackground(TMTC& image, const TRect* rect) {
  if (!image.IsValid()) return;
  SRectWH area{0, 0, image.Width(), image.Height()};
  if (rect != nullptr && !ClipRectToBounds(area, *rect)) return;
  // The grey is filled fully opaque. An invalid image, or a rectangle that does not overlap the
  // image, leaves it untouched.
  image.FillRect(area, 0xFF000000u | kViewBackground);
}

bool TDrawWindow::setupPosList(int32_t capacity) {
  // The list is cleared first, so a failed reserve leaves it empty, shows the warning and returns
  // false. At least 4 entries are reserved.
  positions_.clear();
  try {
    positions_.reserve(static_cast<size_t>(std::max(capacity, 4)));
  } catch (const std::exception&) {
    ShowWarningBox(Tx(TextId::DrawWindowPosListFailed), 0, nullptr);
    return false;
  }
  return true;
}

// ---- mapping ----

void TDrawWindow::ClientToCanvasF(float x, float y, float& cx, float& cy) const {
  const SSize client = site_.ClientSize();
  cx = x;
  cy = y;
  // The paper maps the point using the current client size.
  paper_->ClientToCanvas(client.width, client.height, cx, cy);
}

TPoint TDrawWindow::ClientToCanvasInt(int32_t x, int32_t y) const {
  float cx = 0, cy = 0;
  ClientToCanvasF(static_cast<float>(x), static_cast<float>(y), cx, cy);
  // nearbyint follows the current rounding mode; under the default mode a half rounds to even (2.5
  // gives 2, 3.5 gives 4).
  return {TruncToInt(std::nearbyint(cx)), TruncToInt(std::nearbyint(cy))};
}

TPoint TDrawWindow::CanvasToClient(const TPoint& canvas) const {
  TPoint p = canvas;
  paper_->CanvasToClientPoint(p);
  return p;
}

void TDrawWindow::UpdateVisibleRect() {
  if (paper_ == nullptr) return;
  // If the visible rectangle cannot be found, it becomes empty rather than keeping a stale value.
  if (!paper_->GetVisibleCanvasRect(visibleRect_)) visibleRect_ = TRect{0, 0, 0, 0};
}

void TDrawWindow::BuildCanvasRegion() {
  // The region is emptied, and stays empty while the document is not ready.
  canvasRegion_.clear();
  if (paper_ == nullptr || paper_->ready == 0) return;
  const float w = static_cast<float>(paper_->canvasWidth);
  const float h = static_cast<float>(paper_->canvasHeight);
  // The corners are taken in order: top-left, top-right, bottom-right, bottom-left. Each goes
  // through the view's mapping, so a turned view gives a turned four-sided outline.
  const float xs[4] = {0, w, w, 0};
  const float ys[4] = {0, 0, h, h};
  for (int32_t i = 0; i < 4; ++i) {
    float x = xs[i], y = ys[i];
    paper_->CanvasToClient(x, y);
    canvasRegion_.push_back({TruncToInt(x), TruncToInt(y)});
  }
}

}  // namespace tf

namespace tf {
namespace {

// The preferences dialog's document half: the window re-reads its grid and undo settings.
const bool kPreferencesApplierRegistered = [] {
  // The applier is registered during static initialization. It returns false when the child is not
  // a document window, and otherwise re-applies the preferences with flag set.
  SetDocumentPreferencesApplier([](MainFormChild* child) {
    TDrawWindow* window = child != nullptr ? child->DrawWindow() : nullptr;
    if (window == nullptr) return false;
    window->ApplyPreferences(true);
    return true;
  });
  return true;
}();

}  // namespace
}  // namespace tf
