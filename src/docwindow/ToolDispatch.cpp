/*
 * Holds the single handler table of the document window's tools, indexed by handler group. The
 * table is built on first use from the pen routines and from the records the view, move, shape and
 * text files supply. SetToolHandlerRoutines overwrites one entry in place, and ResetToolHandlers
 * rebuilds the whole table. Lookups mask the group and answer the idle record for groups out of
 * range.
 */
#include "docwindow/ToolDispatch.h"

#include <array>

#include "docwindow/DrawWindow.h"
#include "docwindow/ToolMoves.h"
#include "docwindow/ToolShapes.h"
#include "docwindow/ToolText.h"
#include "docwindow/ToolViews.h"
#include "paint/ToolDefs.h"

namespace tf {

namespace {

std::array<SToolHandler, kToolGroupCount> BuiltTable() {
  using namespace ToolRoutines;
  std::array<SToolHandler, kToolGroupCount> t;
  SToolHandler& pen = t[kGroupFreehand];
  pen.leftDown = &PenDown;
  pen.leftDrag = &PenDrag;
  pen.leftUp = &PenUp;
  // A double click with the pen resets the grabber instead of drawing.
  pen.leftDouble = &GrabberReset;
  pen.rightDown = &RightPick;
  pen.hover = &TrackPointer;
  pen.commit = &NoCommit;
  pen.cancel = &Finish;
  t[kGroupZoom] = ViewTools::ZoomRecord();
  t[kGroupEyedropper] = ViewTools::EyedropperRecord();
  t[kGroupHand] = ViewTools::ViewRecord();
  t[kGroupClick] = ViewTools::ClickRecord();
  t[kGroupDrag] = MoveTools::MoveRecord();
  t[kGroupShapePaint] = ShapeTools::OutlineRecord();
  t[kGroupShapeFill] = ShapeTools::FillRecord();
  t[kGroupShapeSelect] = ShapeTools::SelectRecord();
  t[kGroupText] = TextTools::TextRecord();
  // The click and text tools pick colours with the right button like the pen.
  t[kGroupClick].rightDown = &RightPick;
  t[kGroupText].rightDown = &RightPick;
  return t;
}

std::array<SToolHandler, kToolGroupCount>& Table() {
  // Built once on the first call. Replacements made through SetToolHandlerRoutines last until
  // ResetToolHandlers.
  static std::array<SToolHandler, kToolGroupCount> table = BuiltTable();
  return table;
}

// Every slot is empty except commit. Out-of-range lookups and IdleToolHandler return this same
// record.
const SToolHandler kIdle{nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,           nullptr,
                         nullptr, nullptr, nullptr, nullptr, &ToolRoutines::NoCommit, nullptr};

}  // namespace

const SToolHandler& ToolHandlerOf(uint8_t group) {
  // The top bit is dropped, so group 0x83 looks up group 3.
  group &= 0x7F;
  if (group >= kToolGroupCount) return kIdle;
  return Table()[group];
}

const SToolHandler& IdleToolHandler() { return kIdle; }

SToolHandler SetToolHandlerRoutines(uint8_t group, const SToolHandler& record) {
  group &= 0x7F;
  if (group >= kToolGroupCount) return kIdle;
  // The old entry is copied before the overwrite, so the caller can put it back.
  const SToolHandler before = Table()[group];
  Table()[group] = record;
  return before;
}

// Discards every replacement and sets the click and text right-button routines again.
void ResetToolHandlers() { Table() = BuiltTable(); }

}  // namespace tf
