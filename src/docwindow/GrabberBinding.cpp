/*
 * Decides when the shared view grabber shows over a document window and where it is placed,
 * working only through ViewGrabberHandle. UpdateGrabberForCursor applies GrabberWanted on each
 * cursor update, and DetachGrabberFor followed by AttachGrabberTo moves it when the tool window is
 * bound to another window.
 */
#include "docwindow/GrabberBinding.h"

#include "controls/ViewGrabber.h"

namespace tf {

bool GrabberWanted(int32_t mode, bool useGrabCtrl, bool middleHeld, bool playing) {
  return mode == kHandDrawMode && useGrabCtrl && !middleHeld && !playing;
}

TPoint GrabberCentredIn(const SSize& client) {
  // Integer division truncates toward zero, also for a client smaller than the grabber.
  return TPoint{(client.width - kGrabberWidth) / 2, (client.height - kGrabberHeight) / 2};
}

TPoint GrabberAtPointer(const TPoint& mouse) {
  return TPoint{mouse.x - kGrabberWidth / 2, mouse.y - kGrabberWidth / 2};
}

GrabberChange UpdateGrabberForCursor(ViewGrabberHandle& grabber, const SGrabberCursorState& s) {
  const bool wanted = GrabberWanted(s.mode, s.useGrabCtrl, s.middleHeld, s.playing);
  // Nothing moves while visibility already matches the rule, so a shown grabber keeps its place.
  if (wanted == grabber.IsShown()) return GrabberChange::kNone;
  if (!wanted) {
    grabber.Show(false);
    return GrabberChange::kHidden;
  }
  // An effective mode that differs from the tool window's own mode means a temporary hand, so the
  // grabber goes under the pointer.
  if (s.mode != s.toolWindowMode) {
    grabber.MoveTo(GrabberAtPointer(s.mouse));
  } else if (s.toolKind == kHandToolKind) {
    grabber.MoveTo(GrabberCentredIn(s.client));
  }
  grabber.Show(true);
  // Show may leave it hidden, for instance without a window; that is reported as kNone.
  return grabber.IsShown() ? GrabberChange::kShown : GrabberChange::kNone;
}

bool DetachGrabberFor(ViewGrabberHandle& grabber, TDrawWindow* window, bool useGrabCtrl) {
  if (grabber.IsShown() && grabber.Window() == window && window != nullptr && useGrabCtrl) return false;
  grabber.Show(false);
  grabber.Attach(nullptr);
  return true;
}

bool AttachGrabberTo(ViewGrabberHandle& grabber, TDrawWindow& window, const SSize& client, bool useGrabCtrl,
                     int32_t drawMode, bool editMode) {
  // Off-screen first, so that it never flashes where it stood in another window.
  grabber.MoveTo(TPoint{-kGrabberWidth, -kGrabberHeight});
  grabber.Attach(&window);
  const bool shown = useGrabCtrl && drawMode == kHandDrawMode && editMode;
  grabber.Show(shown);
  grabber.MoveTo(GrabberCentredIn(client));
  return shown && grabber.IsShown();
}

}  // namespace tf
