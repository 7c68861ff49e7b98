// Where and when the view grabber (controls/ViewGrabber.h) shows over a document window.
#pragma once
// The tool window owns the one grabber; it lives in the bound document window while it shows.
// The document window shows it for the hand (draw mode 29) when the UseGrabCtrl setting is on,
// the middle button is not held and no playback runs: centred for the hand tool itself, under
// the pointer for a temporary hand. ViewGrabberHandle is what both windows need of the control
// (toolwindow/qt/ToolForm.h implements it over controls/qt/GrabberControl.h; tests use a fake).
#include <cstdint>

#include "raster/Geometry.h"

namespace tf {

class TDrawWindow;

inline constexpr int32_t kHandDrawMode = 29;
inline constexpr int32_t kHandToolKind = 35;

class ViewGrabberHandle {
 public:
  virtual ~ViewGrabberHandle() = default;
  // The document window it is a child of; null while it has none.
  virtual TDrawWindow* Window() const = 0;
  // Into a window (null: out of every window, hidden).
  virtual void Attach(TDrawWindow* window) = 0;
  virtual bool IsShown() const = 0;
  // Shown only inside a window; a grabber without one stays hidden.
  virtual void Show(bool shown) = 0;
  virtual void MoveTo(const TPoint& topLeft) = 0;
  virtual void SetScale(float scale) = 0;
  // Its area of the window is painted again.
  virtual void Repaint() = 0;
};

// The grabber is wanted over the window in this draw mode.
bool GrabberWanted(int32_t mode, bool useGrabCtrl, bool middleHeld, bool playing);
// Its top-left centred in a client area, each half truncated toward zero.
TPoint GrabberCentredIn(const SSize& client);
// Its top-left for a temporary hand: the pointer less half the grabber's width both ways, so the
// ring's centre sits under the pointer.
TPoint GrabberAtPointer(const TPoint& mouse);

// The document window's cursor update, for the grabber living in it.
struct SGrabberCursorState {
  int32_t mode = 0;            // the effective mode (a temporary tool's, else the tool window's)
  int32_t toolWindowMode = 0;  // the tool window's own mode
  int32_t toolKind = -1;       // the tool window's tool kind
  bool useGrabCtrl = true;
  bool middleHeld = false;
  bool playing = false;
  TPoint mouse{0, 0};
  SSize client{0, 0};
};
enum class GrabberChange : uint8_t { kNone, kHidden, kShown };
// Shows or hides it when the rule's answer differs from its visibility; a grabber shown for the
// hand tool is centred, for a temporary hand placed under the pointer, otherwise left in place.
GrabberChange UpdateGrabberForCursor(ViewGrabberHandle& grabber, const SGrabberCursorState& state);

// Binding the tool window to a window (null: none). First: it stays only when shown, already in
// that window and UseGrabCtrl is on; otherwise it is hidden and taken out (true: taken out).
bool DetachGrabberFor(ViewGrabberHandle& grabber, TDrawWindow* window, bool useGrabCtrl);
// Then, for a window with a document, when it was taken out: off-screen, into the window, shown
// for UseGrabCtrl with draw mode 29 in edit mode, and centred in the client area. True when it
// was shown.
bool AttachGrabberTo(ViewGrabberHandle& grabber, TDrawWindow& window, const SSize& client, bool useGrabCtrl,
                     int32_t drawMode, bool editMode);

}  // namespace tf
