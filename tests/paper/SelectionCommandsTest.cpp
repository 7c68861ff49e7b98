// The mask and selection commands: what each records, how undo and redo restore it, the combine
// mode from the modifier keys, and the arguments each refuses without a trace.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "document/ColorMask.h"
#include "document/LayerMngr.h"
#include "document/Mask.h"
#include "paper/FlowImage.h"
#include "paper/PaperTestSupport.h"
#include "paper/UndoMngrEx.h"
#include "raster/BlockVCH.h"
#include "raster/BlockVMTC.h"
#include "support/FakeKeyState.h"

namespace tf {
namespace {

using test::PaperTestScope;
using test::ReadPackets;
using test::StreamPacket;

// A headless window whose clipboard copy succeeds or fails as the test says.
class ClipboardWindow : public HeadlessDocumentWindow {
 public:
  // Counts every call and keeps its arguments, so a test can tell whether a cut went through the
  // clipboard and with which layer and mask; the returned flag lets a test make the copy fail.
  bool CopySelectionToClipboard(int32_t layer, int32_t mask) override {
    ++copies;
    lastLayer = layer;
    lastMask = mask;
    return clipboardWorks;
  }
  // The value every copy returns; a test sets it to false to see how a cut behaves when the
  // clipboard refuses.
  bool clipboardWorks = true;
  // Stays 0 when no command reached the clipboard, which is how the refusal and no-record cut
  // tests show the copy was never tried.
  int32_t copies = 0;
  // Overwritten by each copy, so after several cuts only the arguments of the most recent one
  // remain.
  int32_t lastLayer = -2;
  int32_t lastMask = -2;
};

// Everything of a mask a command may change: geometry, name and every byte of its store.
struct MaskState {
  // A null mask, or one with no store, keeps these defaults: width, height and bytes stay zero and
  // empty, so two such masks compare equal when their name and offsets match.
  bool allocated = false;
  int32_t offsetX = 0, offsetY = 0, width = 0, height = 0;
  std::string name;
  std::vector<uint8_t> bytes;
  // Member-wise comparison, so equal states mean identical geometry, name and every store byte in
  // the same order.
  bool operator==(const MaskState&) const = default;
};

// Reads the name and offsets first, then stops early for a null or unallocated mask; otherwise
// copies the store row by row, so for a 40 x 30 store pixel (x, y) lands at index y * 40 + x.
MaskState StateOf(const CMaskData* mask) {
  MaskState s;
  if (mask == nullptr) return s;
  s.name = mask->name;
  s.offsetX = mask->offsetX;
  s.offsetY = mask->offsetY;
  s.allocated = mask->IsAllocated();
  if (!s.allocated) return s;
  // The mask's own store size, which need not match the canvas; offsetX and offsetY place it on
  // the canvas.
  s.width = mask->Store()->Width();
  s.height = mask->Store()->Height();
  for (int32_t y = 0; y < s.height; ++y)
    for (int32_t x = 0; x < s.width; ++x) s.bytes.push_back(mask->Store()->GetPixel(x, y));
  return s;
}

// Flattens a layer's store row by row so a whole layer can be compared before and after a command
// with a single equality.
std::vector<uint32_t> Pixels(const CLayerData& layer) {
  std::vector<uint32_t> out;
  for (int32_t y = 0; y < layer.StoreHeight(); ++y)
    for (int32_t x = 0; x < layer.StoreWidth(); ++x) out.push_back(layer.Store()->GetPixel(x, y));
  return out;
}

// Narrows each int to a byte, so character and number literals can be mixed when building an
// expected payload; a value above 255 would wrap.
std::vector<uint8_t> Bytes(std::initializer_list<int> values) {
  std::vector<uint8_t> out;
  for (int v : values) out.push_back(static_cast<uint8_t>(v));
  return out;
}

// A recording document of 40 x 30 with two opaque layers and real undo.
struct SelectionFixture {
  // The undo limit is set before the document exists, and the window is made before any accessor
  // runs, since every accessor goes through it.
  SelectionFixture() {
    scope.host.settings.undoMax = 32;
    window = std::make_unique<ClipboardWindow>();
    EXPECT_TRUE(Paper().NewDocument("s", Flow(), false, false, 72, 30, 40));
    EXPECT_TRUE(Paper().AddLayer(Flow(), 1, false, true, 255, 0, 30, 40));
    // Gives each layer a different opaque fill: i = 0 gives 0xFF000020 and i = 1 gives 0xFF000040,
    // so pixels of the two layers can be told apart.
    for (int32_t i = 0; i < 2; ++i) {
      SRectWH r{0, 0, 40, 30};
      Layer(i).Store()->FillRect(r, 0xFF000000u | (0x20u * (i + 1)));
    }
    // The set-up's steps minus its undo records; the destructor requires the same difference at
    // the end. For example, with 2 steps and 0 records it is 2, and after three recorded commands
    // with three records it is still 2.
    stepsBeforeUndo = Paper().EventMngr()->getUndoSteps() - UndoCount();
  }
  // All accessors below dereference window, so they work only after the constructor has created
  // it.
  TPaper& Paper() { return window->Paper(); }
  TFlowImage* Flow() { return &window->Flow(); }
  CLayerMngr& Layers() { return Paper().Layers(); }
  // Dereferences the manager's result unchecked; callers pass only indexes that exist.
  CLayerData& Layer(int32_t i) { return *Layers().Get(i); }
  CMaskMngr& Masks() { return *Paper().MaskMngr(); }
  // The default state when there is no active mask, because StateOf accepts null.
  MaskState Active() { return StateOf(Paper().GetActiveMask()); }
  int32_t Steps() { return Paper().EventMngr()->stepCount(); }
  int32_t UndoCount() { return Paper().UndoMngr()->UndoCount(); }
  // Undo and redo act on the current active layer; the rectangle the call fills in is thrown away.
  bool Undo() {
    SRectWH rect{};
    return Paper().Undo(Flow(), Paper().GetActiveLayerIndex(), rect);
  }
  bool Redo() {
    SRectWH rect{};
    return Paper().Redo(Flow(), Paper().GetActiveLayerIndex(), rect);
  }
  // The newest packet of the event stream, or an empty packet when there is none, so a later
  // comparison fails instead of reading past an empty vector.
  StreamPacket Last() {
    std::vector<StreamPacket> packets = ReadPackets(*Paper().EventMngr());
    return packets.empty() ? StreamPacket{} : packets.back();
  }
  // Looks at the newest undo record without taking it, and gives null when there is none.
  CUndoData* NewestUndo() {
    CUndoData* record = nullptr;
    return Paper().UndoMngr()->PeekUndo(record) ? record : nullptr;
  }
  // A rectangle selected on layer 1, recorded.
  bool SelectBox(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t mode = 0) {
    // Recording is always on; mode 0 replaces, 1 adds, 2 subtracts and 3 intersects, as the tests
    // below use them.
    return Paper().SelectRect(Flow(), 1, true, mode, TPoint{x0, y0}, TPoint{x1, y1});
  }

  // Runs after every test body, so any command that warns or leaves steps and undo records out of
  // step fails the test it ran in.
  ~SelectionFixture() {
    // No command may leave the stream and the undo out of step, nor warn.
    EXPECT_TRUE(scope.warnings.Texts().empty()) << scope.warnings.Texts().front();
    EXPECT_EQ(Paper().EventMngr()->getUndoSteps() - UndoCount(), stepsBeforeUndo);
  }

  // Declared first, so it exists before the constructor changes its settings and is destroyed
  // after the window, which is destroyed first.
  PaperTestScope scope;
  // The modifier keys the combine-mode query reads; the tests hold them directly rather than
  // sending key events.
  test::FakeKeyState keys;
  std::unique_ptr<ClipboardWindow> window;
  int32_t stepsBeforeUndo = 0;  // the set-up's steps, which have no undo records
};

// ---------------------------------------------------------------------------------------------
// The combine mode from the keys

TEST(SelectionCommands, CombineModeFollowsShiftAndTheShortcutModeSetting) {
  // Every case is checked twice: without a selection, where all give 0, and with one, where the
  // table applies.
  SelectionFixture f;
  struct Case {
    int32_t shortcutMode;
    bool shift, ctrl, alt;
    int32_t expected;
  };
  // In mode 0, shift adds 1 and alt adds 2, so shift plus alt gives 3, and ctrl changes nothing.
  // In mode 1, ctrl takes alt's part: ctrl gives 2, shift plus ctrl gives 3, and alt alone gives
  // 0. In mode 2, shift alone decides, giving 1.
  const Case cases[] = {
      {0, false, false, false, 0}, {0, true, false, false, 1}, {0, false, false, true, 2},
      {0, true, false, true, 3},   {0, false, true, false, 0}, {0, true, true, false, 1},
      {1, false, true, false, 2},  {1, true, true, false, 3},  {1, true, false, true, 1},
      {1, false, false, true, 0},  {2, true, true, true, 1},   {2, false, true, true, 0},
  };
  // Without a selection every combination replaces.
  for (const Case& c : cases) {
    f.scope.host.settings.shortcutMode = c.shortcutMode;
    // All three keys are given for each case, so each case states the full modifier set it
    // expects.
    f.keys.Hold(c.shift, c.ctrl, c.alt);
    EXPECT_EQ(f.Paper().GetSelectionCombineMode(), 0);
  }
  // Clears the modifiers before the box is selected; the second loop sets them again case by case.
  f.keys.ReleaseAll();
  // With a selection present, the combine mode now follows the keys and the setting.
  ASSERT_TRUE(f.SelectBox(2, 2, 5, 5));
  for (const Case& c : cases) {
    f.scope.host.settings.shortcutMode = c.shortcutMode;
    f.keys.Hold(c.shift, c.ctrl, c.alt);
    EXPECT_EQ(f.Paper().GetSelectionCombineMode(), c.expected)
        << "mode " << c.shortcutMode << " shift " << c.shift << " ctrl " << c.ctrl << " alt " << c.alt;
  }
}

TEST(SelectionCommands, QueriesReadTheSelectionUnderTheWindowAndTheCommandGate) {
  SelectionFixture f;
  // -1 means there is no selection at all, unlike 0, which below means a pixel outside an existing
  // selection.
  EXPECT_EQ(f.Paper().SelectionValueAt(5, 5), -1);  // no selection
  EXPECT_FALSE(f.Paper().CanSelectionToLayer());
  ASSERT_TRUE(f.SelectBox(3, 4, 9, 7));
  f.Paper().SelectLayer(f.Flow(), 1);
  // (5, 5) lies inside the box from (3, 4) to (9, 7) and (20, 20) lies outside it.
  EXPECT_EQ(f.Paper().SelectionValueAt(5, 5), 255);
  EXPECT_EQ(f.Paper().SelectionValueAt(20, 20), 0);
  EXPECT_TRUE(f.Paper().CanSelectionToLayer());
  // Switching the selection off closes the gate even though the mask still holds its pixels.
  f.Paper().SetSelectionEnabled(f.Flow(), 1, true, false);
  EXPECT_FALSE(f.Paper().CanSelectionToLayer());
}

// ---------------------------------------------------------------------------------------------
// Shapes

TEST(SelectionCommands, SelectRectRecordsItsPacketAndUndoRedoRestoreTheMaskExactly) {
  SelectionFixture f;
  const MaskState before = f.Active();
  const int32_t steps = f.Steps();
  ASSERT_TRUE(f.SelectBox(3, 4, 9, 7));
  // One command, one step in the event stream.
  EXPECT_EQ(f.Steps(), steps + 1);
  const StreamPacket packet = f.Last();
  EXPECT_EQ(packet.cls, 10);
  EXPECT_EQ(packet.code, 16);
  // The leading bytes are followed by the two corners as four 32-bit values, in the order the
  // command received them.
  std::vector<uint8_t> expected = Bytes({1, 0, 0, 0, 0, 0});
  for (int32_t v : {3, 4, 9, 7}) test::AppendI32(expected, v);
  EXPECT_EQ(packet.payload, expected);
  // A new rectangle turns both the enabled and the visible switch on.
  EXPECT_EQ(f.Paper().selectionEnabled, 1);
  EXPECT_EQ(f.Paper().selectionVisible, 1);
  const CMaskData* mask = f.Paper().GetActiveMask();
  ASSERT_TRUE(mask->IsAllocated());
  // Both corners are inclusive: (3, 4) and (9, 7) are selected, while (10, 7) and (2, 4), one
  // pixel beyond, are not.
  EXPECT_EQ(mask->ValueAtCanvas(3, 4), 255);
  EXPECT_EQ(mask->ValueAtCanvas(9, 7), 255);
  EXPECT_EQ(mask->ValueAtCanvas(10, 7), 0);
  EXPECT_EQ(mask->ValueAtCanvas(2, 4), 0);
  ASSERT_NE(f.NewestUndo(), nullptr);
  // The rectangle's undo record has the mask-pixel kind.
  EXPECT_EQ(f.NewestUndo()->code, kUndoMaskPixels);
  const MaskState after = f.Active();

  ASSERT_TRUE(f.Undo());
  // Whole-state equality, so undo must bring back geometry, name and every byte, not just the
  // selected area.
  EXPECT_EQ(f.Active(), before);
  ASSERT_TRUE(f.Redo());
  EXPECT_EQ(f.Active(), after);
}

TEST(SelectionCommands, ShapesCombineByModeAndPolygonAndEllipseRecordTheirCodes) {
  SelectionFixture f;
  // Subtracting the box 5..14 from 0..9 keeps (2, 2) and clears (7, 7); intersecting with 0..3
  // then keeps (2, 2) and clears (5, 2).
  ASSERT_TRUE(f.SelectBox(0, 0, 9, 9));
  ASSERT_TRUE(f.SelectBox(5, 5, 14, 14, 2));  // subtract
  const CMaskData* mask = f.Paper().GetActiveMask();
  EXPECT_EQ(mask->ValueAtCanvas(2, 2), 255);
  EXPECT_EQ(mask->ValueAtCanvas(7, 7), 0);
  ASSERT_TRUE(f.SelectBox(0, 0, 3, 3, 3));  // intersect
  mask = f.Paper().GetActiveMask();
  EXPECT_EQ(mask->ValueAtCanvas(2, 2), 255);
  EXPECT_EQ(mask->ValueAtCanvas(5, 2), 0);

  // Added in mode 1, so the earlier selection at (2, 2) survives.
  const TPoint triangle[3] = {{10, 2}, {30, 2}, {20, 20}};
  ASSERT_TRUE(f.Paper().SelectPolygon(f.Flow(), 1, true, 1, 3, triangle));
  StreamPacket packet = f.Last();
  EXPECT_EQ(packet.code, 18);
  // After the leading bytes, each point follows as an x, y pair of 32-bit values, in the order
  // given.
  std::vector<uint8_t> expected = Bytes({1, 0, 0, 0, 1, 0, 3, 0});
  for (const TPoint& p : triangle) {
    test::AppendI32(expected, p.x);
    test::AppendI32(expected, p.y);
  }
  EXPECT_EQ(packet.payload, expected);
  // At y = 8 the triangle's left edge lies at x = 10 + 10 * 6 / 18, about 13.3, and its right edge
  // at about 26.7, so x = 20 is inside.
  EXPECT_EQ(f.Paper().GetActiveMask()->ValueAtCanvas(20, 8), 255);
  EXPECT_EQ(f.Paper().GetActiveMask()->ValueAtCanvas(2, 2), 255);  // added to what was there

  // Mode 0 replaces: in the bounding box 0..19, the centre (10, 10) is inside the ellipse and the
  // corner (0, 0) is outside it.
  ASSERT_TRUE(f.Paper().SelectEllipse(f.Flow(), 1, true, 0, TPoint{0, 0}, TPoint{19, 19}, true));
  EXPECT_EQ(f.Last().code, 19);
  EXPECT_EQ(f.Paper().GetActiveMask()->ValueAtCanvas(10, 10), 255);
  EXPECT_EQ(f.Paper().GetActiveMask()->ValueAtCanvas(0, 0), 0);
}

TEST(SelectionCommands, ShapeOutsideTheStoreChangesAndRecordsNothing) {
  SelectionFixture f;
  // Gives a selection to compare against, so a refusal that cleared it would be seen.
  ASSERT_TRUE(f.SelectBox(2, 2, 5, 5));
  const MaskState before = f.Active();
  const int32_t steps = f.Steps();
  const int32_t undos = f.UndoCount();
  // The store is 40 x 30, so a box from 100 to 120 covers none of it.
  EXPECT_FALSE(f.SelectBox(100, 100, 120, 120));
  const TPoint line[2] = {{1, 1}, {5, 5}};
  EXPECT_FALSE(f.Paper().SelectPolygon(f.Flow(), 1, true, 0, 2, line));  // fewer than three points
  // Three points on a line: a shape with bounds that fills no pixel.
  const TPoint flat[3] = {{1, 3}, {9, 3}, {15, 3}};
  EXPECT_FALSE(f.Paper().SelectPolygon(f.Flow(), 1, true, 0, 3, flat));
  // The three refusals leave the mask, the step count and the undo records exactly as they were.
  EXPECT_EQ(f.Active(), before);
  EXPECT_EQ(f.Steps(), steps);
  EXPECT_EQ(f.UndoCount(), undos);
}

// ---------------------------------------------------------------------------------------------
// Select all, invert, cancel, offset, grow and shrink

TEST(SelectionCommands, SelectAllInvertOffsetGrowAndBackThroughUndo) {
  SelectionFixture f;
  // states[0] is the starting state with no selection and states[1] is select all; both are
  // targets for undo.
  std::vector<MaskState> states{f.Active()};
  ASSERT_TRUE(f.Paper().SelectAll(f.Flow(), 1, true));
  EXPECT_EQ(f.Last().code, 20);
  // 40 * 30 = 1200 bytes, every one of them 255.
  EXPECT_EQ(f.Active().bytes, std::vector<uint8_t>(40 * 30, 255));
  states.push_back(f.Active());

  // A canvas-sized mask inverts in place: undo code 59, nothing held.
  ASSERT_TRUE(f.Paper().InvertSelection(f.Flow(), 1, true));
  EXPECT_EQ(f.Last().code, 3);
  EXPECT_EQ(f.NewestUndo()->code, kUndoInvertMask);
  // Compare the mask that sticks out of the canvas in the next test, whose inversion does hold the
  // old mask.
  EXPECT_FALSE(f.NewestUndo()->HasHeld());
  EXPECT_EQ(f.Active().bytes, std::vector<uint8_t>(40 * 30, 0));
  // The second inversion brings all bytes back to 255; the box then replaces them.
  ASSERT_TRUE(f.Paper().InvertSelection(f.Flow(), 1, true));
  ASSERT_TRUE(f.SelectBox(0, 10, 5, 15));
  const MaskState box = f.Active();

  // OffsetMask: (0, 0) is refused; a move records dx, dy and moves the selection.
  EXPECT_FALSE(f.Paper().OffsetMask(f.Flow(), 1, true, 0, 0));
  // Moves 7 right and 3 up: the box x 0..5, y 10..15 becomes x 7..12, y 7..12, so (7, 7) is now
  // selected and (0, 10) no longer is.
  ASSERT_TRUE(f.Paper().OffsetMask(f.Flow(), 1, true, 7, -3));
  StreamPacket packet = f.Last();
  EXPECT_EQ(packet.code, 8);
  std::vector<uint8_t> expected = Bytes({1, 0, 0, 0});
  test::AppendI32(expected, 7);
  test::AppendI32(expected, -3);
  EXPECT_EQ(packet.payload, expected);
  EXPECT_EQ(f.Paper().GetActiveMask()->ValueAtCanvas(7, 7), 255);
  EXPECT_NE(f.Paper().GetActiveMask()->ValueAtCanvas(0, 10), 255);

  // The moved box sticks out of the canvas on no side; grow it and shrink it back.
  const MaskState moved = f.Active();
  // (6, 6) lies diagonally next to the corner (7, 7) and is selected after growing.
  ASSERT_TRUE(f.Paper().GrowSelectionOnePixel(f.Flow(), 1, true, true, -1));
  EXPECT_EQ(f.Last().code, 10);
  EXPECT_EQ(f.Paper().GetActiveMask()->ValueAtCanvas(6, 6), 255);
  // Shrinking removes the grown ring again: (6, 6) clears while the corner (7, 7) stays.
  ASSERT_TRUE(f.Paper().ShrinkSelectionOnePixel(f.Flow(), 1, true, -1));
  EXPECT_EQ(f.Paper().GetActiveMask()->ValueAtCanvas(6, 6), 0);
  EXPECT_EQ(f.Paper().GetActiveMask()->ValueAtCanvas(7, 7), 255);

  // Back through shrink, grow, offset to the box, through the inversions to select all, to none.
  ASSERT_TRUE(f.Undo());
  ASSERT_TRUE(f.Undo());
  EXPECT_EQ(f.Active(), moved);
  ASSERT_TRUE(f.Undo());
  EXPECT_EQ(f.Active(), box);
  // These three undo the box, the second inversion and the first inversion, which leaves select
  // all.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(f.Undo());
  EXPECT_EQ(f.Active(), states[1]);
  ASSERT_TRUE(f.Undo());
  EXPECT_EQ(f.Active(), states[0]);
  // Five redos repeat select all, both inversions, the box and the move, in that order.
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(f.Redo());
  EXPECT_EQ(f.Active(), moved);
}

TEST(SelectionCommands, InvertOfAMaskOutsideTheCanvasHoldsTheOldMask) {
  SelectionFixture f;
  ASSERT_TRUE(f.SelectBox(0, 0, 4, 4));
  // The box 0..4 moved 2 left covers canvas columns -2..2.
  ASSERT_TRUE(f.Paper().OffsetMask(f.Flow(), 1, true, -2, 0));  // sticks out on the left
  const MaskState before = f.Active();
  ASSERT_TRUE(f.Paper().InvertSelection(f.Flow(), 1, true));
  // Unlike the in-place inversion, this one records mask pixels and keeps the old mask in the
  // record.
  EXPECT_EQ(f.NewestUndo()->code, kUndoMaskPixels);
  EXPECT_TRUE(f.NewestUndo()->HasHeld());
  ASSERT_TRUE(f.Undo());
  EXPECT_EQ(f.Active(), before);
}

TEST(SelectionCommands, GrowAtTheStoreEdgeWidensTheStoreAndKeepsCanvasPlaces) {
  SelectionFixture f;
  // Starts at x = 0, so growing must go past the store's left edge.
  ASSERT_TRUE(f.SelectBox(0, 5, 3, 8));  // touches the store's left edge
  const CMaskData* before = f.Paper().GetActiveMask();
  // Copied before the grow so the checks compare against the old geometry.
  const int32_t width = before->Store()->Width();
  const int32_t height = before->Store()->Height();
  const int32_t offsetX = before->offsetX;
  ASSERT_TRUE(f.Paper().GrowSelectionOnePixel(f.Flow(), 1, true, true, -1));
  const CMaskData* after = f.Paper().GetActiveMask();
  // Only the width grows by one, and the offset changes with it, so canvas places stay where they
  // were.
  EXPECT_EQ(after->Store()->Width(), width + 1);
  EXPECT_EQ(after->Store()->Height(), height);
  EXPECT_EQ(after->offsetX, offsetX + 1);
  EXPECT_EQ(after->ValueAtCanvas(0, 5), 255);
  // Column -1 lies left of the canvas, and (4, 6) is one past the box's old right edge at 3; (5,
  // 6) stays unselected.
  EXPECT_EQ(after->ValueAtCanvas(-1, 6), 255);  // grown past the old edge
  EXPECT_EQ(after->ValueAtCanvas(4, 6), 255);
  EXPECT_EQ(after->ValueAtCanvas(5, 6), 0);
}

TEST(SelectionCommands, CancelLeavesTheSwitchesAndUndoBringsTheSelectionBack) {
  SelectionFixture f;
  ASSERT_TRUE(f.SelectBox(2, 2, 6, 6));
  const MaskState selected = f.Active();
  // Cancelling removes the selection but leaves the enabled switch on.
  ASSERT_TRUE(f.Paper().CancelSelection(f.Flow(), 1, true));
  EXPECT_EQ(f.Last().code, 1);
  EXPECT_FALSE(f.Paper().HasSelection());
  EXPECT_EQ(f.Paper().selectionEnabled, 1);
  // Refused once nothing remains to cancel.
  EXPECT_FALSE(f.Paper().CancelSelection(f.Flow(), 1, true));  // nothing left to cancel
  ASSERT_TRUE(f.Undo());
  EXPECT_EQ(f.Active(), selected);
}

TEST(SelectionCommands, SwitchesRecordTheFlagsWordAndUndoRestoresIt) {
  SelectionFixture f;
  ASSERT_TRUE(f.SelectBox(2, 2, 6, 6));
  // Returns 0 here; the two 32-bit words that follow the leading bytes are compared as recorded
  // values.
  EXPECT_EQ(f.Paper().SetSelectionVisible(f.Flow(), 1, true, false), 0);
  StreamPacket packet = f.Last();
  EXPECT_EQ(packet.code, 13);
  std::vector<uint8_t> expected = Bytes({1, 0, 0, 0});
  test::AppendI32(expected, 65537);
  test::AppendI32(expected, 65536);
  EXPECT_EQ(packet.payload, expected);
  EXPECT_EQ(f.Paper().SetSelectionEnabled(f.Flow(), 1, true, false), 0);
  packet = f.Last();
  EXPECT_EQ(packet.code, 14);
  expected = Bytes({1, 0, 0, 0});
  test::AppendI32(expected, 65536);
  test::AppendI32(expected, 0);
  EXPECT_EQ(packet.payload, expected);
  // Setting the byte it has already records nothing.
  const int32_t steps = f.Steps();
  // The command still returns 0, but records no step because the switch already has that value.
  EXPECT_EQ(f.Paper().SetSelectionEnabled(f.Flow(), 1, true, false), 0);
  EXPECT_EQ(f.Steps(), steps);
  // Undo runs newest first: the enabled switch comes back first while visible stays 0, then the
  // second undo restores visible.
  ASSERT_TRUE(f.Undo());
  EXPECT_EQ(f.Paper().selectionEnabled, 1);
  EXPECT_EQ(f.Paper().selectionVisible, 0);
  ASSERT_TRUE(f.Undo());
  EXPECT_EQ(f.Paper().selectionVisible, 1);
  // Two redos apply both switches again in their first order.
  ASSERT_TRUE(f.Redo());
  ASSERT_TRUE(f.Redo());
  EXPECT_EQ(f.Paper().selectionEnabled, 0);
  EXPECT_EQ(f.Paper().selectionVisible, 0);
}

// ---------------------------------------------------------------------------------------------
// The mask list

TEST(SelectionCommands, NewMaskAboveTheActiveOneAndUndoRestoresTheActiveIndex) {
  SelectionFixture f;
  // A new document starts with exactly one mask.
  ASSERT_EQ(f.Masks().GetCount(), 1);
  // -1 places the new mask above the active one, index 0, so it lands at 1 and becomes active.
  ASSERT_TRUE(f.Paper().NewMask(f.Flow(), 1, true, -1));
  EXPECT_EQ(f.Last().code, 0);
  EXPECT_EQ(f.Last().payload, Bytes({1, 0, 1, 0}));
  EXPECT_EQ(f.Masks().GetCount(), 2);
  EXPECT_EQ(f.Masks().GetActiveIndex(), 1);
  const int32_t id = f.Masks().GetMask(1)->id;
  ASSERT_TRUE(f.Undo());
  EXPECT_EQ(f.Masks().GetCount(), 1);
  EXPECT_EQ(f.Masks().GetActiveIndex(), 0);
  ASSERT_TRUE(f.Redo());
  // Redo brings back the same mask id rather than creating a new mask.
  EXPECT_EQ(f.Masks().GetMask(1)->id, id);
  EXPECT_EQ(f.Masks().GetActiveIndex(), 1);
}

TEST(SelectionCommands, DeleteDuplicateMoveActivateAndRenameUndoExactly) {
  SelectionFixture f;
  // The only mask cannot be deleted.
  EXPECT_FALSE(f.Paper().DeleteMask(f.Flow(), 1, true, 0));  // a single mask stays
  ASSERT_TRUE(f.SelectBox(1, 1, 3, 3));
  // The copy goes above mask 0 while the active index stays 0, and its bytes match the source.
  ASSERT_TRUE(f.Paper().DuplicateMask(f.Flow(), 1, true, 0));
  EXPECT_EQ(f.Masks().GetCount(), 2);
  EXPECT_EQ(f.Masks().GetActiveIndex(), 0);
  EXPECT_EQ(StateOf(f.Masks().GetMask(0)).bytes, StateOf(f.Masks().GetMask(1)).bytes);
  // Index 2 equals the count, so the new mask is appended at the top.
  ASSERT_TRUE(f.Paper().NewMask(f.Flow(), 1, true, 2));
  ASSERT_EQ(f.Masks().GetCount(), 3);
  const int32_t ids[3] = {f.Masks().GetMask(0)->id, f.Masks().GetMask(1)->id, f.Masks().GetMask(2)->id};

  // Deleting the last of several leaves the new last one active.
  ASSERT_TRUE(f.Paper().DeleteMask(f.Flow(), 1, true, 2));
  EXPECT_EQ(f.Last().code, 2);
  EXPECT_EQ(f.Masks().GetCount(), 2);
  EXPECT_EQ(f.Masks().GetActiveIndex(), 1);
  // Undo puts the same mask back at index 2 and makes it active again.
  ASSERT_TRUE(f.Undo());
  EXPECT_EQ(f.Masks().GetMask(2)->id, ids[2]);
  EXPECT_EQ(f.Masks().GetActiveIndex(), 2);

  // The mask from index 0 ends up at 2, and the active index there is 2.
  ASSERT_TRUE(f.Paper().MoveMask(f.Flow(), 1, true, 0, 2));
  EXPECT_EQ(f.Last().code, 7);
  EXPECT_EQ(f.Masks().GetMask(2)->id, ids[0]);
  EXPECT_EQ(f.Masks().GetActiveIndex(), 2);
  ASSERT_TRUE(f.Undo());
  EXPECT_EQ(f.Masks().GetMask(0)->id, ids[0]);
  EXPECT_EQ(f.Masks().GetMask(2)->id, ids[2]);

  // An index equal to the count appends an empty mask; undo takes it away again.
  ASSERT_TRUE(f.Paper().SetActiveMask(f.Flow(), 1, true, 3));
  EXPECT_EQ(f.Last().code, 5);
  EXPECT_EQ(f.Masks().GetCount(), 4);
  EXPECT_EQ(f.Masks().GetActiveIndex(), 3);
  ASSERT_TRUE(f.Undo());
  EXPECT_EQ(f.Masks().GetCount(), 3);
  // Undoing the activation leaves a different mask active.
  ASSERT_TRUE(f.Paper().SetActiveMask(f.Flow(), 1, true, 1));
  ASSERT_TRUE(f.Undo());
  EXPECT_NE(f.Masks().GetActiveIndex(), 1);

  const std::string oldName = f.Masks().GetMask(1)->name;
  ASSERT_TRUE(f.Paper().RenameMask(f.Flow(), 1, true, "edge", 1));
  StreamPacket packet = f.Last();
  EXPECT_EQ(packet.code, 12);
  // The name's bytes appear in the payload followed by zero bytes.
  EXPECT_EQ(packet.payload, Bytes({1, 0, 6, 0, 'e', 'd', 'g', 'e', 0, 0}));
  EXPECT_EQ(f.Masks().GetMask(1)->name, "edge");
  // Undo restores whatever name the mask had before, and redo sets the new one again.
  ASSERT_TRUE(f.Undo());
  EXPECT_EQ(f.Masks().GetMask(1)->name, oldName);
  ASSERT_TRUE(f.Redo());
  EXPECT_EQ(f.Masks().GetMask(1)->name, "edge");
}

TEST(SelectionCommands, CombineTrimAndMaskFromLayerUndoExactly) {
  SelectionFixture f;
  // Mask 0 gets the box 0..4; the new mask 1 then becomes active and gets the box 10..14.
  ASSERT_TRUE(f.SelectBox(0, 0, 4, 4));
  ASSERT_TRUE(f.Paper().NewMask(f.Flow(), 1, true, -1));
  ASSERT_TRUE(f.SelectBox(10, 10, 14, 14));
  const MaskState target = StateOf(f.Masks().GetMask(1));
  // Adds mode 1, source 0, into target 1, so mask 1 ends up holding both boxes, at (2, 2) and (12,
  // 12).
  ASSERT_TRUE(f.Paper().CombineMasks(f.Flow(), 1, true, 1, 0, 1));
  StreamPacket packet = f.Last();
  EXPECT_EQ(packet.code, 9);
  std::vector<uint8_t> expected = Bytes({1, 0, 0, 0});
  test::AppendI32(expected, 1);
  test::AppendI32(expected, 1);
  EXPECT_EQ(packet.payload, expected);
  EXPECT_EQ(f.Masks().GetMask(1)->ValueAtCanvas(2, 2), 255);
  EXPECT_EQ(f.Masks().GetMask(1)->ValueAtCanvas(12, 12), 255);
  ASSERT_TRUE(f.Undo());
  EXPECT_EQ(StateOf(f.Masks().GetMask(1)), target);

  // Trim: refused inside the canvas, done once the mask sticks out.
  EXPECT_FALSE(f.Paper().TrimOutMask(f.Flow(), 1, true, 1));
  // The box 10..14 moved 30 right covers 40..44, past the 40-wide canvas.
  ASSERT_TRUE(f.Paper().OffsetMask(f.Flow(), 1, true, 30, 0));
  const MaskState outside = f.Active();
  ASSERT_TRUE(f.Paper().TrimOutMask(f.Flow(), 1, true, 1));
  EXPECT_EQ(f.Last().code, 6);
  // After trimming, the store is the canvas width.
  EXPECT_EQ(f.Paper().GetActiveMask()->Store()->Width(), 40);
  ASSERT_TRUE(f.Undo());
  EXPECT_EQ(f.Active(), outside);

  // A mask from the layer's alpha, above mask 0.
  SRectWH clear{0, 0, 20, 30};
  f.Layer(0).Store()->FillRect(clear, 0x00FFFFFFu);
  const int32_t count = f.Masks().GetCount();
  // The new mask goes above mask 0 and follows layer 0's alpha: (5, 5) in the cleared part is 0
  // and (25, 5) is 255.
  ASSERT_TRUE(f.Paper().NewMaskFromLayer(f.Flow(), 0, true, 0, 1, 0));
  EXPECT_EQ(f.Last().code, 22);
  EXPECT_EQ(f.Masks().GetCount(), count + 1);
  EXPECT_EQ(f.Masks().GetActiveIndex(), 1);
  EXPECT_EQ(f.Paper().GetActiveMask()->ValueAtCanvas(5, 5), 0);
  EXPECT_EQ(f.Paper().GetActiveMask()->ValueAtCanvas(25, 5), 255);
  ASSERT_TRUE(f.Undo());
  EXPECT_EQ(f.Masks().GetCount(), count);
  ASSERT_TRUE(f.Redo());
  EXPECT_EQ(f.Masks().GetCount(), count + 1);
}

// ---------------------------------------------------------------------------------------------
// The selection state through undo and redo

// The selection of a document: the active mask, the two switches, every mask and the outline.
struct SelectionState {
  // -1 means no mask is active or, for outlineIndex, that there is no outline.
  int32_t active = -1;
  int32_t enabled = 0, visible = 0;
  std::vector<MaskState> masks;
  bool outline = false;
  int32_t outlineIndex = -1;
  bool operator==(const SelectionState&) const = default;
};

// OutlineIndex is read only when an outline exists, so states without one compare equal regardless
// of that index.
SelectionState SelectionOf(SelectionFixture& f) {
  SelectionState s;
  s.active = f.Masks().GetActiveIndex();
  s.enabled = f.Paper().selectionEnabled;
  s.visible = f.Paper().selectionVisible;
  for (int32_t i = 0; i < f.Masks().GetCount(); ++i) s.masks.push_back(StateOf(f.Masks().GetMask(i)));
  s.outline = f.Masks().HasOutline();
  s.outlineIndex = s.outline ? f.Masks().OutlineIndex() : -1;
  return s;
}

// Builds a short failure text: geometry and the count of nonzero bytes per mask instead of every
// byte. For example, a fully selected 10 x 10 store at the origin reads "10x10 at 0,0 selected
// 100".
std::string Describe(const SelectionState& s) {
  std::string text = "active " + std::to_string(s.active) + " enabled " + std::to_string(s.enabled) + " shown " +
                     std::to_string(s.visible) + " outline " +
                     (s.outline ? std::to_string(s.outlineIndex) : "none");
  for (const MaskState& m : s.masks) {
    size_t selected = 0;
    for (uint8_t b : m.bytes) selected += b != 0 ? 1 : 0;
    text += " | " + std::to_string(m.width) + "x" + std::to_string(m.height) + " at " +
            std::to_string(m.offsetX) + "," + std::to_string(m.offsetY) + " selected " + std::to_string(selected);
  }
  return text;
}

// Each selection and mask command, from documents with no selection, with one switched off, with
// one in force but hidden, and with another mask active than the one the command works on: undone,
// the selection is the one before (mask pixels, active mask, switches, outline); redone, the one the
// command made.
TEST(SelectionCommands, UndoGivesBackTheSelectionStateBeforeAndRedoTheOneAfter) {
  using Run = std::function<bool(SelectionFixture&)>;
  // Each situation prepares a fresh fixture and returns false if any step is refused; the
  // assertion at the call stops the run then.
  const std::vector<std::pair<const char*, Run>> situations = {
      {"no selection", [](SelectionFixture&) { return true; }},
      {"selection switched off",
       [](SelectionFixture& f) {
         // && stops at the first refused step, so a failed preparation never goes on with half a
         // set-up.
         return f.SelectBox(2, 2, 12, 12) && f.Paper().SetSelectionVisible(f.Flow(), 1, true, false) == 0 &&
                f.Paper().SetSelectionEnabled(f.Flow(), 1, true, false) == 0;
       }},
      {"selection hidden",
       [](SelectionFixture& f) {
         return f.SelectBox(2, 2, 12, 12) && f.Paper().SetSelectionVisible(f.Flow(), 1, true, false) == 0;
       }},
      // Mask 0 active (switched off), mask 1 sticking out of the canvas on the right, mask 2.
      {"another mask active",
       [](SelectionFixture& f) {
         // The box 20..30 moved 15 right covers 35..45, past the canvas on the right; mask 2 gets
         // its own box, then mask 0 is made active and switched off.
         return f.SelectBox(2, 2, 12, 12) && f.Paper().NewMask(f.Flow(), 1, true, -1) &&
                f.SelectBox(20, 5, 30, 15) && f.Paper().OffsetMask(f.Flow(), 1, true, 15, 0) &&
                f.Paper().NewMask(f.Flow(), 1, true, -1) && f.SelectBox(5, 18, 15, 28) &&
                f.Paper().SetActiveMask(f.Flow(), 1, true, 0) &&
                f.Paper().SetSelectionEnabled(f.Flow(), 1, true, false) == 0;
       }},
  };
  // Static, so the capture-less lambda below can use it; its colour equals layer 1's fill,
  // 0xFF000040.
  static const SColorEntry kEntry[1] = {{0xFF000040u, 1, 20, {0, 0}}};
  const std::vector<std::pair<const char*, Run>> commands = {
      {"select rectangle", [](SelectionFixture& f) { return f.SelectBox(4, 4, 9, 9); }},
      {"select rectangle, added", [](SelectionFixture& f) { return f.SelectBox(4, 4, 9, 9, kMaskAdd); }},
      {"select ellipse",
       [](SelectionFixture& f) {
         return f.Paper().SelectEllipse(f.Flow(), 1, true, kMaskReplace, TPoint{3, 3}, TPoint{15, 11}, true);
       }},
      {"select polygon",
       [](SelectionFixture& f) {
         const TPoint points[4] = {{2, 2}, {20, 4}, {16, 20}, {4, 14}};
         return f.Paper().SelectPolygon(f.Flow(), 1, true, kMaskReplace, 4, points);
       }},
      {"select all", [](SelectionFixture& f) { return f.Paper().SelectAll(f.Flow(), 1, true); }},
      {"magic wand",
       [](SelectionFixture& f) {
         return f.Paper().MagicWand(f.Flow(), 1, true, false, kMaskReplace, TPoint{5, 5});
       }},
      {"colour range",
       [](SelectionFixture& f) {
         // count is 1, matching the one entry in kEntry.
         SColorRangeSettings settings;
         settings.count = 1;
         return f.Paper().ColorRangeSelect(1, true, settings, kEntry, -1);
       }},
      {"grow one pixel",
       [](SelectionFixture& f) { return f.Paper().GrowSelectionOnePixel(f.Flow(), 1, true, true, -1); }},
      {"shrink one pixel",
       [](SelectionFixture& f) { return f.Paper().ShrinkSelectionOnePixel(f.Flow(), 1, true, -1); }},
      {"grow mask 1 one pixel",
       [](SelectionFixture& f) { return f.Paper().GrowSelectionOnePixel(f.Flow(), 1, true, true, 1); }},
      {"grow by n", [](SelectionFixture& f) { return f.Paper().GrowSelectionBy(1, -1, true, 0, 2); }},
      {"shrink mask 1 by n", [](SelectionFixture& f) { return f.Paper().ShrinkSelectionBy(1, 1, true, 0, 2); }},
      {"invert selection", [](SelectionFixture& f) { return f.Paper().InvertSelection(f.Flow(), 1, true); }},
      {"cancel selection", [](SelectionFixture& f) { return f.Paper().CancelSelection(f.Flow(), 1, true); }},
      {"move selection", [](SelectionFixture& f) { return f.Paper().OffsetMask(f.Flow(), 1, true, 3, 2); }},
      {"mask from layer",
       [](SelectionFixture& f) { return f.Paper().NewMaskFromLayer(f.Flow(), 1, true, 0, 1, -1); }},
      {"new mask", [](SelectionFixture& f) { return f.Paper().NewMask(f.Flow(), 1, true, -1); }},
      {"duplicate mask 1", [](SelectionFixture& f) { return f.Paper().DuplicateMask(f.Flow(), 1, true, 1); }},
      {"delete mask 1", [](SelectionFixture& f) { return f.Paper().DeleteMask(f.Flow(), 1, true, 1); }},
      {"move mask 1 to 2", [](SelectionFixture& f) { return f.Paper().MoveMask(f.Flow(), 1, true, 1, 2); }},
      {"activate mask 2", [](SelectionFixture& f) { return f.Paper().SetActiveMask(f.Flow(), 1, true, 2); }},
      {"combine mask 1 into 2",
       [](SelectionFixture& f) { return f.Paper().CombineMasks(f.Flow(), 1, true, kMaskAdd, 1, 2); }},
      {"trim mask 1", [](SelectionFixture& f) { return f.Paper().TrimOutMask(f.Flow(), 1, true, 1); }},
      {"switch the selection on",
       [](SelectionFixture& f) { return f.Paper().SetSelectionEnabled(f.Flow(), 1, true, true) != 0; }},
      {"selection to alpha",
       [](SelectionFixture& f) { return f.Paper().SelectionToLayerAlpha(f.Flow(), 1, true, -1); }},
  };
  // Keyed both by command plus situation and by command alone, counting only the runs whose undo
  // and redo were checked.
  std::map<std::string, int32_t> checked;
  for (const auto& [situation, prepare] : situations) {
    for (const auto& [command, run] : commands) {
      SCOPED_TRACE(std::string(command) + ", " + situation);
      // The wand and the colour range record the stroke's and the pen's state with their step.
      TStroke stroke{1};
      // Declared before the fixture, so the stroke and the pen the fixture points at outlive the
      // fixture's destructor.
      FakeRecordedPen pen;
      SelectionFixture f;
      // Attached before preparing, so every step of the situation sees the same stroke and pen.
      f.window->stroke = &stroke;
      f.Paper().EventMngr()->attachPen(&pen);
      ASSERT_TRUE(prepare(f));
      const SelectionState before = SelectionOf(f);
      const int32_t records = f.UndoCount();
      // For example, "delete mask 1" with no selection has only mask 0 to work with and is
      // refused, so it is skipped here; refusals are tested separately below.
      if (!run(f) || f.UndoCount() == records) continue;  // refused here, or nothing to undo
      // Each accepted command makes exactly one undo record, so a single undo must reverse all of
      // it.
      ASSERT_EQ(f.UndoCount(), records + 1);
      const SelectionState after = SelectionOf(f);
      ASSERT_TRUE(f.Undo());
      // Compares every mask, the active index, both switches and the outline, not just the active
      // mask.
      EXPECT_TRUE(SelectionOf(f) == before)
          << "\n  before: " << Describe(before) << "\n  undone: " << Describe(SelectionOf(f));
      ASSERT_TRUE(f.Redo());
      EXPECT_TRUE(SelectionOf(f) == after)
          << "\n  after:  " << Describe(after) << "\n  redone: " << Describe(SelectionOf(f));
      ++checked[std::string(command) + ", " + situation];
      ++checked[command];
    }
  }
  // No command may be skipped in every situation, or its undo and redo would go unchecked.
  for (const auto& [command, run] : commands) EXPECT_GT(checked[command], 0) << command;
  // The situations that show the faults were reached.
  for (const char* key : {"select rectangle, no selection", "select ellipse, selection switched off",
                          "select polygon, selection hidden", "combine mask 1 into 2, another mask active",
                          "trim mask 1, another mask active", "move mask 1 to 2, another mask active",
                          "mask from layer, selection switched off"})
    EXPECT_GT(checked[key], 0) << key;
}

// ---------------------------------------------------------------------------------------------
// The selected part of a layer

TEST(SelectionCommands, SelectionToNewLayerCutsTheSourceAndUndoRestoresEverything) {
  // Layer 1 is made active before the cut, so the new layer's place follows it.
  SelectionFixture f;
  ASSERT_TRUE(f.SelectBox(5, 5, 14, 14));
  f.Paper().SelectLayer(f.Flow(), 1);
  const std::vector<uint32_t> source = Pixels(f.Layer(1));
  // false means the source is cut, not kept; the new layer lands at index 2 and becomes active.
  ASSERT_TRUE(f.Paper().SelectionToNewLayer(f.Flow(), 1, true, false, 1, -1));
  StreamPacket packet = f.Last();
  EXPECT_EQ(packet.code, 24);
  std::vector<uint8_t> expected = Bytes({1, 0, 0, 0});
  test::AppendI32(expected, 1);
  test::AppendI32(expected, 0);
  EXPECT_EQ(packet.payload, expected);
  ASSERT_EQ(f.Layers().Count(), 3);
  EXPECT_EQ(f.Paper().GetActiveLayerIndex(), 2);
  // The top byte, which the fills treat as alpha: inside the box the new layer is opaque and the
  // source cleared, and outside it is the other way round.
  EXPECT_EQ(f.Layer(2).Store()->GetPixel(7, 7) >> 24, 255u);
  EXPECT_EQ(f.Layer(2).Store()->GetPixel(2, 2) >> 24, 0u);
  EXPECT_EQ(f.Layer(1).Store()->GetPixel(7, 7) >> 24, 0u);
  EXPECT_EQ(f.Layer(1).Store()->GetPixel(2, 2) >> 24, 255u);
  const std::vector<uint32_t> cut = Pixels(f.Layer(1));
  const std::vector<uint32_t> made = Pixels(f.Layer(2));

  // Undo removes the new layer and restores every source pixel.
  ASSERT_TRUE(f.Undo());
  ASSERT_EQ(f.Layers().Count(), 2);
  EXPECT_EQ(Pixels(f.Layer(1)), source);
  // Redo brings back both the cut source and the made layer, pixel for pixel.
  ASSERT_TRUE(f.Redo());
  ASSERT_EQ(f.Layers().Count(), 3);
  EXPECT_EQ(Pixels(f.Layer(1)), cut);
  EXPECT_EQ(Pixels(f.Layer(2)), made);

  // Keeping the source: a copy only.
  ASSERT_TRUE(f.Paper().SelectionToNewLayer(f.Flow(), 1, true, true, 1, -1));
  EXPECT_EQ(f.Layers().Count(), 4);
  EXPECT_EQ(Pixels(f.Layer(1)), cut);
}

TEST(SelectionCommands, SelectionToNewLayerRefusedForAFullStackLeavesTheSourceWhole) {
  SelectionFixture f;
  ASSERT_TRUE(f.SelectBox(5, 5, 14, 14));
  // Fills the stack directly through the manager until no layer can be added; the steps are read
  // only after that.
  while (f.Paper().CanAddLayer(-1)) {
    ASSERT_GE(f.Layers().InsertLayer(f.Layers().Count(), 4, 4, false, 255, false, 3), 0);
  }
  const std::vector<uint32_t> source = Pixels(f.Layer(1));
  const int32_t steps = f.Steps();
  const int32_t count = f.Layers().Count();
  // Refused with the stack full, the cut leaves no trace: the source pixels, layer count and step
  // count are all unchanged.
  EXPECT_FALSE(f.Paper().SelectionToNewLayer(f.Flow(), 1, true, false, 1, -1));
  EXPECT_EQ(Pixels(f.Layer(1)), source);
  EXPECT_EQ(f.Layers().Count(), count);
  EXPECT_EQ(f.Steps(), steps);
}

TEST(SelectionCommands, CutSelectionCutsOnlyWhenTheClipboardTookItAndUndoRestores) {
  SelectionFixture f;
  ASSERT_TRUE(f.SelectBox(5, 5, 14, 14));
  const std::vector<uint32_t> source = Pixels(f.Layer(1));
  const int32_t steps = f.Steps();
  f.window->clipboardWorks = false;
  // The copy is tried once, fails, and the cut is then refused with nothing changed and nothing
  // recorded.
  EXPECT_FALSE(f.Paper().CutSelection(f.Flow(), 1, true, -1));
  EXPECT_EQ(f.window->copies, 1);
  EXPECT_EQ(Pixels(f.Layer(1)), source);
  EXPECT_EQ(f.Steps(), steps);

  f.window->clipboardWorks = true;
  ASSERT_TRUE(f.Paper().CutSelection(f.Flow(), 1, true, -1));
  EXPECT_EQ(f.window->copies, 2);
  // The -1 mask argument reaches the clipboard as the active mask, index 0.
  EXPECT_EQ(f.window->lastMask, 0);
  StreamPacket packet = f.Last();
  // A different packet class from the selection commands above, which use class 10.
  EXPECT_EQ(packet.cls, 4);
  EXPECT_EQ(packet.code, 9);
  EXPECT_EQ(packet.payload, Bytes({1, 0, 0, 0}));
  EXPECT_EQ(f.Layer(1).Store()->GetPixel(7, 7) >> 24, 0u);
  ASSERT_TRUE(f.Undo());
  EXPECT_EQ(Pixels(f.Layer(1)), source);
}

TEST(SelectionCommands, CutSelectionWithoutRecordNeverTouchesTheClipboardAndAlwaysCuts) {
  SelectionFixture f;
  ASSERT_TRUE(f.SelectBox(5, 5, 14, 14));
  f.window->clipboardWorks = false;
  // Without recording, the clipboard is never asked, and the cut happens even though a copy would
  // fail.
  ASSERT_TRUE(f.Paper().CutSelection(f.Flow(), 1, false, -1));
  EXPECT_EQ(f.window->copies, 0);
  EXPECT_EQ(f.Layer(1).Store()->GetPixel(7, 7) >> 24, 0u);
}

TEST(SelectionCommands, SelectionToLayerAlphaMakesTheMaskTheAlphaAndUndoRestores) {
  SelectionFixture f;
  ASSERT_TRUE(f.SelectBox(5, 5, 14, 14));
  const std::vector<uint32_t> source = Pixels(f.Layer(0));
  // The mask becomes layer 0's alpha: opaque inside the box and transparent outside it.
  ASSERT_TRUE(f.Paper().SelectionToLayerAlpha(f.Flow(), 0, true, -1));
  EXPECT_EQ(f.Last().code, 21);
  EXPECT_EQ(f.Last().payload, Bytes({0, 0, 0, 0}));
  EXPECT_EQ(f.Layer(0).Store()->GetPixel(7, 7) >> 24, 255u);
  EXPECT_EQ(f.Layer(0).Store()->GetPixel(2, 2) >> 24, 0u);
  ASSERT_TRUE(f.Undo());
  EXPECT_EQ(Pixels(f.Layer(0)), source);
}

// ---------------------------------------------------------------------------------------------
// Refusals: every layer and mask argument is range-tested first

TEST(SelectionCommands, OutOfRangeLayerAndMaskArgumentsAreRefusedWithoutATrace) {
  // Each case is refused, and the checks after each one show no step, undo record, mask or layer
  // was added.
  SelectionFixture f;
  ASSERT_TRUE(f.SelectBox(5, 5, 14, 14));
  TPaper& p = f.Paper();
  TFlowImage* flow = f.Flow();
  struct Case {
    const char* name;
    std::function<bool()> run;
  };
  // For example, "CutSelection mask 1" names an index past the one mask, "SelectRect mode 4" lies
  // beyond modes 0..3, and "SetActiveMask 2 of 1" is past the count, which is the highest index
  // accepted.
  const Case cases[] = {
      {"SelectAll layer 2", [&] { return p.SelectAll(flow, 2, true); }},
      {"SelectAll layer -1", [&] { return p.SelectAll(flow, -1, true); }},
      {"SelectFromWorkChannel layer 9", [&] { return p.SelectFromWorkChannel(flow, 9, true, 0); }},
      {"SelectFromWorkChannel mode 4", [&] { return p.SelectFromWorkChannel(flow, 1, true, 4); }},
      {"NewMaskFromLayer layer 2", [&] { return p.NewMaskFromLayer(flow, 2, true, 0, 1, 0); }},
      {"NewMaskFromLayer mask 5", [&] { return p.NewMaskFromLayer(flow, 0, true, 0, 1, 5); }},
      {"NewMaskFromLayer kind 2", [&] { return p.NewMaskFromLayer(flow, 0, true, 0, 2, 0); }},
      {"CutSelection layer 2", [&] { return p.CutSelection(flow, 2, true, -1); }},
      {"CutSelection mask 1", [&] { return p.CutSelection(flow, 1, true, 1); }},
      {"CutSelection mask -2", [&] { return p.CutSelection(flow, 1, true, -2); }},
      {"DeleteMask mask 1 of 1", [&] { return p.DeleteMask(flow, 1, true, 1); }},
      {"SetActiveMask 2 of 1", [&] { return p.SetActiveMask(flow, 1, true, 2); }},
      {"SetActiveMask -5", [&] { return p.SetActiveMask(flow, 1, true, -5); }},
      {"SelectionToLayerAlpha layer 2", [&] { return p.SelectionToLayerAlpha(flow, 2, true, -1); }},
      {"SelectionToLayerAlpha mask 3", [&] { return p.SelectionToLayerAlpha(flow, 0, true, 3); }},
      {"SelectionToNewLayer layer -3", [&] { return p.SelectionToNewLayer(flow, -3, true, false, 1, -1); }},
      {"SelectionToNewLayer mask 1", [&] { return p.SelectionToNewLayer(flow, 1, true, false, 1, 1); }},
      {"SelectRect layer 2",
       [&] {
         return p.SelectRect(flow, 2, true, 0, TPoint{0, 0}, TPoint{4, 4});
       }},
      {"SelectRect mode 4",
       [&] {
         return p.SelectRect(flow, 1, true, 4, TPoint{0, 0}, TPoint{4, 4});
       }},
      {"DuplicateMask mask 1", [&] { return p.DuplicateMask(flow, 1, true, 1); }},
      {"TrimOutMask mask 7", [&] { return p.TrimOutMask(flow, 1, true, 7); }},
      {"MoveMask from 3", [&] { return p.MoveMask(flow, 1, true, 3, 0); }},
      {"CombineMasks source 2", [&] { return p.CombineMasks(flow, 1, true, 1, 2, 0); }},
      {"RenameMask mask 4", [&] { return p.RenameMask(flow, 1, true, "x", 4); }},
      {"NewMask at 3 of 1", [&] { return p.NewMask(flow, 1, true, 3); }},
      {"GrowSelectionOnePixel mask 1", [&] { return p.GrowSelectionOnePixel(flow, 1, true, true, 1); }},
  };
  // Taken once before all cases, so the final checks cover every refusal together.
  const MaskState mask = f.Active();
  const std::vector<uint32_t> layer0 = Pixels(f.Layer(0));
  const std::vector<uint32_t> layer1 = Pixels(f.Layer(1));
  for (const Case& c : cases) {
    const int32_t steps = f.Steps();
    const int32_t undos = f.UndoCount();
    EXPECT_FALSE(c.run()) << c.name;
    EXPECT_EQ(f.Steps(), steps) << c.name;
    EXPECT_EQ(f.UndoCount(), undos) << c.name;
    EXPECT_EQ(f.Masks().GetCount(), 1) << c.name;
    EXPECT_EQ(f.Layers().Count(), 2) << c.name;
  }
  EXPECT_EQ(f.Active(), mask);
  EXPECT_EQ(Pixels(f.Layer(0)), layer0);
  EXPECT_EQ(Pixels(f.Layer(1)), layer1);
  // No refused cut reached the clipboard, so the range checks come before the copy.
  EXPECT_EQ(f.window->copies, 0);
}

TEST(SelectionCommands, SelectFromWorkChannelCombinesTheChannelAndClearsIt) {
  SelectionFixture f;
  // Syncs layer 1 into the flow image before its work channel is written.
  f.Paper().SyncFlowImage(f.Flow(), 1, false);
  TChannel& channel = f.Flow()->WorkChannel();
  // Writes 200 into the block x 3..7, y 3..5 of the channel.
  for (int32_t y = 3; y < 6; ++y)
    for (int32_t x = 3; x < 8; ++x) *channel.GetPixelPtr(x, y) = 200;
  const int32_t steps = f.Steps();
  ASSERT_TRUE(f.Paper().SelectFromWorkChannel(f.Flow(), 1, true));
  EXPECT_EQ(f.Steps(), steps);  // no event of its own: its caller (the text tool) records
  f.stepsBeforeUndo -= 1;       // its undo record stands without a step here
  // The mask takes the channel's value, 200, and not just 255, and the selection is switched on.
  EXPECT_EQ(f.Paper().GetActiveMask()->ValueAtCanvas(4, 4), 200);
  EXPECT_EQ(f.Paper().selectionEnabled, 1);
  TRect left{};
  // No nonzero pixel is left, so the channel was cleared.
  EXPECT_FALSE(channel.GetNonZeroBounds(left));
  // Refused, the channel is cleared all the same.
  *channel.GetPixelPtr(1, 1) = 9;
  // Layer 5 does not exist, so the command is refused, yet the pixel written just before is
  // cleared all the same.
  EXPECT_FALSE(f.Paper().SelectFromWorkChannel(f.Flow(), 5, true));
  EXPECT_FALSE(channel.GetNonZeroBounds(left));
}

}  // namespace
}  // namespace tf
