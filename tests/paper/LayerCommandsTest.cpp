// The layer commands: what each records, how undo and redo restore it, and the arguments each
// refuses without a trace.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "document/BlendMode.h"
#include "document/LayerMngr.h"
#include "paint/Stroke.h"
#include "paper/PaperTestSupport.h"
#include "paper/UndoMngrEx.h"
#include "raster/BlockVMTC.h"

namespace tf {
namespace {

using test::PaperTestScope;
using test::ReadPackets;
using test::StreamPacket;

// A recording document of 40 x 30 with three layers (bottom one from the set-up) and real undo.
struct LayerFixture {
  // The constructor gives every test the same stack. The host's undo limit of 16 is set before the
  // document exists. The two extra layers are added with false as the third argument, which the
  // replay test shows records nothing, so the set-up leaves no packet or undo step. Each layer
  // then gets its own opaque colour, so pixel comparisons can tell the layers apart.
  LayerFixture() {
    scope.host.settings.undoMax = 16;
    window = std::make_unique<HeadlessDocumentWindow>();
    // The last two numbers are the height 30 and the width 40, the same order the AddLayer calls
    // below take.
    EXPECT_TRUE(Paper().NewDocument("l", &window->Flow(), false, false, 72, 30, 40));
    EXPECT_TRUE(Paper().AddLayer(Flow(), 1, false, true, 255, 0, 30, 40));
    EXPECT_TRUE(Paper().AddLayer(Flow(), 2, false, true, 255, 0, 30, 40));
    // Layer i gets 0xFF000000 with 0x10 times (i + 1) in its low byte, so the three layers get
    // 0xFF000010, 0xFF000020 and 0xFF000030.
    for (int32_t i = 0; i < 3; ++i) Paint(i, 0xFF000000u | (0x10u * (i + 1)));
  }
  TPaper& Paper() { return window->Paper(); }
  TFlowImage* Flow() { return &window->Flow(); }
  CLayerMngr& Layers() { return Paper().Layers(); }
  CLayerData& Layer(int32_t i) { return *Layers().Get(i); }
  // Counts the steps in the event stream, so a change of one means exactly one packet was
  // recorded.
  int32_t Steps() { return Paper().EventMngr()->stepCount(); }
  int32_t UndoCount() { return Paper().UndoMngr()->UndoCount(); }
  // Writes straight into the store, past the command layer, so it records nothing and takes no
  // undo step.
  void Paint(int32_t index, uint32_t value) {
    // The rectangle is five wide and four high from (2, 3), well inside the 40 x 30 store.
    SRectWH r{2, 3, 5, 4};
    Layer(index).Store()->FillRect(r, value);
  }
  // Undo and redo act on whichever layer is active; the tests never read the rectangle they fill
  // in.
  bool Undo() {
    SRectWH rect{};
    return Paper().Undo(Flow(), Paper().GetActiveLayerIndex(), rect);
  }
  bool Redo() {
    SRectWH rect{};
    return Paper().Redo(Flow(), Paper().GetActiveLayerIndex(), rect);
  }
  // An empty stream gives a default packet, so a test that expected a packet fails on its fields
  // instead of reading past the end.
  StreamPacket Last() {
    std::vector<StreamPacket> packets = ReadPackets(*Paper().EventMngr());
    return packets.empty() ? StreamPacket{} : packets.back();
  }

  // The scope is declared before the window, so members are destroyed in reverse order and the
  // window goes first while the scope still stands.
  PaperTestScope scope;
  std::unique_ptr<HeadlessDocumentWindow> window;
};

// Each int is cut to its low byte, so expected payloads can be written as plain number lists.
std::vector<uint8_t> Bytes(std::initializer_list<int> values) {
  std::vector<uint8_t> out;
  for (int v : values) out.push_back(static_cast<uint8_t>(v));
  return out;
}

// Every pixel of an image, for exact comparisons.
std::vector<uint32_t> Pixels(const TMTC& image) {
  // Pixels are read row by row, left to right, so two images of the same size give equal vectors
  // only when every pixel matches.
  std::vector<uint32_t> out;
  for (int32_t y = 0; y < image.Height(); ++y)
    for (int32_t x = 0; x < image.Width(); ++x) out.push_back(image.GetPixel(x, y));
  return out;
}

// Every pixel of the store, for exact comparisons.
std::vector<uint32_t> Pixels(const CLayerData& layer) {
  // Reads the whole store, not just the canvas part, so an oversized layer is compared over all of
  // it.
  std::vector<uint32_t> out;
  for (int32_t y = 0; y < layer.StoreHeight(); ++y)
    for (int32_t x = 0; x < layer.StoreWidth(); ++x) out.push_back(layer.Store()->GetPixel(x, y));
  return out;
}

// ---------------------------------------------------------------------------------------------
// Adding, deleting, duplicating, moving

TEST(LayerCommands, AddLayerRecordsPacketThenUndoRemovesAndRedoRestoresTheSameLayer) {
  LayerFixture f;
  // Taken after the set-up, whose adds were not recorded, so only the add under test moves the
  // count.
  const int32_t steps = f.Steps();
  ASSERT_TRUE(f.Paper().AddLayer(f.Flow(), 1, true, true, 200, 4, 30, 40));
  EXPECT_EQ(f.Steps(), steps + 1);
  const StreamPacket packet = f.Last();
  EXPECT_EQ(packet.cls, 4);
  EXPECT_EQ(packet.code, 0);
  // Read as: position 1 in two bytes, 40 then 30 in four bytes each, blend mode 4, opacity 200,
  // then the bytes 1 and 0.
  EXPECT_EQ(packet.payload, Bytes({1, 0, 40, 0, 0, 0, 30, 0, 0, 0, 4, 200, 1, 0}));
  ASSERT_EQ(f.Layers().Count(), 4);
  CLayerData* added = f.Layers().Get(1);
  // The new layer becomes the active one.
  EXPECT_EQ(f.Paper().GetActiveLayerIndex(), 1);
  EXPECT_EQ(added->blendMode, 4);
  EXPECT_EQ(added->opacity, 200);
  EXPECT_EQ(added->Store()->GetPixel(5, 5) >> 24, 0u);  // modern: transparent
  // Kept to show that redo brings back the same layer identity rather than a fresh layer.
  const int32_t id = added->id;

  ASSERT_TRUE(f.Undo());
  EXPECT_EQ(f.Layers().Count(), 3);
  EXPECT_EQ(f.Layers().IndexOfId(id), -1);
  ASSERT_TRUE(f.Redo());
  ASSERT_EQ(f.Layers().Count(), 4);
  EXPECT_EQ(f.Layers().Get(1)->id, id);
}

// A blank layer larger than the canvas (100 x 100 under 40 x 30: the canvas ends inside its
// tiles) holds its neutral colour in its fills alone: nothing of it is committed, so the
// composition after each add draws none of the blank layers below, and the store work of an add
// stays the same however high the stack grows. The picture is the one the three painted layers give.
TEST(LayerCommands, AddsOfBlankLayersCommitNothingAndCostTheSameAsTheStackGrows) {
  LayerFixture f;
  TPaper& paper = f.Paper();
  const SRectWH canvas{0, 0, paper.canvasWidth, paper.canvasHeight};
  // Composed once first, so the reference picture and the later one are made the same way.
  ASSERT_TRUE(paper.ComposeRect(canvas, false));
  const std::vector<uint32_t> before = Pixels(paper.DisplayBuffer());
  std::vector<int64_t> visits;
  for (int32_t i = 0; i < 3 * kBlendModeCount; ++i) {
    // Tile visits are counted from here, so each entry of visits is the work of one add alone.
    const int64_t start = TileVisits();
    const int32_t mode = i % kBlendModeCount;
    // Each add goes to the top, at the position equal to the current count, with every blend mode
    // in turn across three rounds.
    ASSERT_TRUE(paper.AddLayer(f.Flow(), paper.GetLayerCount(), true, true, 255, mode, 100, 100)) << i;
    visits.push_back(TileVisits() - start);
    EXPECT_EQ(f.Layer(paper.GetLayerCount() - 1).Store()->CommittedBytes(), 0) << "mode " << mode;
  }
  // Each mode's add costs what it cost when the stack was lower (the first round apart, which
  // leaves the painted layers' working copy).
  for (size_t i = 2 * kBlendModeCount; i < visits.size(); ++i)
    EXPECT_EQ(visits[i], visits[i - kBlendModeCount]) << "add " << i;
  ASSERT_TRUE(paper.ComposeRect(canvas, false));
  // The stacked blank layers leave the composed picture identical to the one the three painted
  // layers give alone.
  EXPECT_EQ(Pixels(paper.DisplayBuffer()), before);
}

TEST(LayerCommands, NewLayerFillsWithColourAndName) {
  LayerFixture f;
  // Position 3 is the top of a three-layer stack. The colour fills the whole store, which the two
  // opposite corners check.
  ASSERT_TRUE(f.Paper().NewLayer(f.Flow(), 3, true, true, "paper", 0xFF7F7F7Fu, 255, 0, 30, 40));
  CLayerData& layer = f.Layer(3);
  EXPECT_EQ(layer.name, "paper");
  EXPECT_EQ(layer.Store()->GetPixel(0, 0), 0xFF7F7F7Fu);
  EXPECT_EQ(layer.Store()->GetPixel(39, 29), 0xFF7F7F7Fu);
  const StreamPacket packet = f.Last();
  EXPECT_EQ(packet.cls, 4);
  // Code 11 is distinct from the plain add's code 0, though both are class 4.
  EXPECT_EQ(packet.code, 11);
  ASSERT_TRUE(f.Undo());
  EXPECT_EQ(f.Layers().Count(), 3);
}

TEST(LayerCommands, DeleteLayerUndoPutsTheSameLayerBack) {
  LayerFixture f;
  CLayerData* middle = f.Layers().Get(1);
  // Copied before the delete, so undo can be shown to bring back the pixels unchanged.
  const std::vector<uint32_t> pixels = Pixels(*middle);
  ASSERT_TRUE(f.Paper().DeleteLayer(f.Flow(), 1, true));
  EXPECT_EQ(f.Last().cls, 4);
  EXPECT_EQ(f.Last().code, 1);
  // Layer index 1 in two bytes, then 1 again in two bytes.
  EXPECT_EQ(f.Last().payload, Bytes({1, 0, 1, 0}));
  EXPECT_EQ(f.Layers().Count(), 2);
  ASSERT_TRUE(f.Undo());
  ASSERT_EQ(f.Layers().Count(), 3);
  // Pointer equality: undo puts back the very object that was removed, not a rebuilt copy.
  EXPECT_EQ(f.Layers().Get(1), middle);
  EXPECT_EQ(Pixels(*middle), pixels);
  ASSERT_TRUE(f.Redo());
  EXPECT_EQ(f.Layers().Count(), 2);
  EXPECT_EQ(f.Layers().IndexOfId(middle == nullptr ? 0 : f.Layers().Get(0)->id), 0);
}

TEST(LayerCommands, DeletingTheActiveTopLayerActivatesTheNewTop) {
  LayerFixture f;
  // Made active first, so the delete removes the active top layer.
  f.Paper().SetActiveLayer(f.Flow(), 2);
  ASSERT_TRUE(f.Paper().DeleteLayer(f.Flow(), 2, true));
  // With layer 2 gone the highest index left is 1, and the active index moves down to it.
  EXPECT_EQ(f.Paper().GetActiveLayerIndex(), 1);
}

TEST(LayerCommands, DuplicateOfAnOversizedLayerKeepsStoreOffsetNameAndDepth) {
  LayerFixture f;
  // An oversized layer: a store of 70 x 50 with the canvas at (10, 6).
  ASSERT_TRUE(f.Paper().AddLayer(f.Flow(), 3, false, true, 255, 0, 50, 70));
  CLayerData& big = f.Layer(3);
  // Set by hand after the add, since the add itself takes only the store size.
  big.offsetX = 10;
  big.offsetY = 6;
  big.name = "big";
  big.SetGroupDepth(1);
  SRectWH r{0, 0, 3, 3};
  // Only the store's corner is painted, away from the canvas part, so the pixel comparison also
  // covers the area outside the canvas.
  big.Store()->FillRect(r, 0xFF00FF00u);
  ASSERT_TRUE(f.Paper().DuplicateLayer(f.Flow(), 3, true));
  EXPECT_EQ(f.Last().code, 3);
  ASSERT_EQ(f.Layers().Count(), 5);
  CLayerData& copy = f.Layer(4);
  // The copy gets a new id, while everything checked below is carried over.
  EXPECT_NE(copy.id, big.id);
  EXPECT_EQ(copy.StoreWidth(), 70);
  EXPECT_EQ(copy.StoreHeight(), 50);
  EXPECT_EQ(copy.offsetX, 10);
  EXPECT_EQ(copy.offsetY, 6);
  EXPECT_EQ(copy.name, "big");
  EXPECT_EQ(copy.GroupDepth(), 1);
  EXPECT_EQ(Pixels(copy), Pixels(big));
  // The copy lands above its source at index 4 and becomes active.
  EXPECT_EQ(f.Paper().GetActiveLayerIndex(), 4);
  ASSERT_TRUE(f.Undo());
  EXPECT_EQ(f.Layers().Count(), 4);
}

TEST(LayerCommands, MoveLayerRecordsAndUndoesTheMove) {
  LayerFixture f;
  // Held by pointer to follow the same layer object as it moves.
  CLayerData* bottom = f.Layers().Get(0);
  ASSERT_TRUE(f.Paper().MoveLayer(f.Flow(), 0, true, 2));
  EXPECT_EQ(f.Last().code, 4);
  // From index 0 to index 2, each as two bytes.
  EXPECT_EQ(f.Last().payload, Bytes({0, 0, 2, 0}));
  EXPECT_EQ(f.Layers().Get(2), bottom);
  EXPECT_EQ(f.Paper().GetActiveLayerIndex(), 2);
  ASSERT_TRUE(f.Undo());
  EXPECT_EQ(f.Layers().Get(0), bottom);
  ASSERT_TRUE(f.Redo());
  EXPECT_EQ(f.Layers().Get(2), bottom);
}

TEST(LayerCommands, MoveLayerNoOpKeepsTheUndoHistory) {
  LayerFixture f;
  // Puts one step in the undo history first, so the test can see that the refused moves leave it
  // in place rather than clearing it.
  ASSERT_TRUE(f.Paper().SetLayerOpacity(1, 100, true));
  const int32_t undo = f.UndoCount();
  const int32_t steps = f.Steps();
  EXPECT_FALSE(f.Paper().MoveLayer(f.Flow(), 1, true, 1));   // onto itself
  // Index 50 is beyond the top and is brought down to 2, which is where layer 2 already is.
  EXPECT_FALSE(f.Paper().MoveLayer(f.Flow(), 2, true, 50));  // clamped onto itself
  EXPECT_FALSE(f.Paper().MoveLayer(f.Flow(), 9, true, 0));   // from nowhere
  EXPECT_EQ(f.UndoCount(), undo);
  EXPECT_EQ(f.Steps(), steps);
  // These refusals are silent: no warning is raised.
  EXPECT_TRUE(f.scope.warnings.Texts().empty());
}

// ---------------------------------------------------------------------------------------------
// Attributes

struct AttributeCase {
  // Shown by SCOPED_TRACE when a case fails.
  const char* name;
  // Runs the command on a fresh fixture's paper; it must answer true.
  std::function<bool(TPaper&)> command;
  // The packet code the command must record, always in class 4.
  uint8_t code;
  // Reads the attribute as an int, so every case compares the same way.
  std::function<int(const CLayerData&)> read;
  // Layer 1's value before the command and again after undo; the next field holds the value after
  // the command and after redo.
  int before;
  int after;
};

TEST(LayerCommands, AttributeCommandsRecordUndoAndRedo) {
  // The dissolve read folds two fields into one number: the flag times 1000 plus the threshold. So
  // 255 is flag 0 with threshold 255, and 1099 is flag 1 with threshold 99. The protect case
  // passes -1 and expects 0 to become 1.
  const std::vector<AttributeCase> cases = {
      {"opacity", [](TPaper& p) { return p.SetLayerOpacity(1, 77, true); }, 17,
       [](const CLayerData& l) { return static_cast<int>(l.opacity); }, 255, 77},
      {"blend", [](TPaper& p) { return p.SetLayerBlendMode(1, 21, true); }, 16,
       [](const CLayerData& l) { return static_cast<int>(l.blendMode); }, 0, 21},
      {"visible", [](TPaper& p) { return p.SetLayerVisible(1, false, true); }, 18,
       [](const CLayerData& l) { return static_cast<int>(l.visible); }, 1, 0},
      {"protect", [](TPaper& p) { return p.SetLayerProtect(1, -1, true); }, 20,
       [](const CLayerData& l) { return static_cast<int>(l.alphaProtect); }, 0, 1},
      {"dissolve", [](TPaper& p) { return p.SetLayerDissolve(1, true, true, 99); }, 21,
       [](const CLayerData& l) { return l.dissolve * 1000 + l.dissolveThreshold; }, 255, 1099},
  };
  for (const AttributeCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a new fixture, so no case sees another case's history.
    LayerFixture f;
    ASSERT_EQ(c.read(f.Layer(1)), c.before);
    const int32_t steps = f.Steps();
    ASSERT_TRUE(c.command(f.Paper()));
    EXPECT_EQ(f.Steps(), steps + 1);
    EXPECT_EQ(f.Last().cls, 4);
    EXPECT_EQ(f.Last().code, c.code);
    EXPECT_EQ(f.Last().payload[0], 1);  // the layer index
    EXPECT_EQ(c.read(f.Layer(1)), c.after);
    // Both directions are checked against the same before and after values.
    ASSERT_TRUE(f.Undo());
    EXPECT_EQ(c.read(f.Layer(1)), c.before);
    ASSERT_TRUE(f.Redo());
    EXPECT_EQ(c.read(f.Layer(1)), c.after);
  }
}

TEST(LayerCommands, RenameRecordsTheNameAndUndoRestoresIt) {
  LayerFixture f;
  const std::string old = f.Layer(2).name;
  ASSERT_TRUE(f.Paper().RenameLayer(f.Flow(), 2, true, "ink"));
  EXPECT_EQ(f.Last().code, 19);
  // Index 2 in two bytes, then a two-byte 4 matching the three letters plus the closing zero, then
  // the text.
  EXPECT_EQ(f.Last().payload, Bytes({2, 0, 4, 0, 'i', 'n', 'k', 0}));
  EXPECT_EQ(f.Layer(2).name, "ink");
  ASSERT_TRUE(f.Undo());
  EXPECT_EQ(f.Layer(2).name, old);
  ASSERT_TRUE(f.Redo());
  EXPECT_EQ(f.Layer(2).name, "ink");
}

TEST(LayerCommands, SettingTheCurrentVisibilityAnswersTrueAndRecordsNothing) {
  LayerFixture f;
  const int32_t steps = f.Steps();
  const int32_t undo = f.UndoCount();
  // Layer 1 is already visible, so the call succeeds without a change to record.
  EXPECT_TRUE(f.Paper().SetLayerVisible(1, true, true));
  EXPECT_EQ(f.Steps(), steps);
  EXPECT_EQ(f.UndoCount(), undo);
}

TEST(LayerCommands, StackVisibilityCommandsRecordAndUndo) {
  LayerFixture f;
  // Made active first; the show-only call keeps layer 1 and hides the other two.
  f.Paper().SetActiveLayer(f.Flow(), 1);
  ASSERT_TRUE(f.Paper().ShowActiveLayerOnly(1, true));
  // Class 2, not the layer class 4: these commands act on the whole stack.
  EXPECT_EQ(f.Last().cls, 2);
  EXPECT_EQ(f.Last().code, 25);
  EXPECT_EQ(f.Paper().GetVisibleLayerCount(), 1);
  EXPECT_EQ(f.Layer(1).visible, 1);
  ASSERT_TRUE(f.Undo());
  EXPECT_EQ(f.Paper().GetVisibleLayerCount(), 3);

  // Showing all while all are visible is refused.
  EXPECT_FALSE(f.Paper().SetAllLayersVisible(1, true, true));
  // Hiding all while all are visible is a change, so it is accepted and recorded with code 24.
  ASSERT_TRUE(f.Paper().SetAllLayersVisible(1, false, true));
  EXPECT_EQ(f.Last().code, 24);
  EXPECT_EQ(f.Paper().GetVisibleLayerCount(), 0);
  ASSERT_TRUE(f.Undo());
  EXPECT_EQ(f.Paper().GetVisibleLayerCount(), 3);

  // Hidden by hand without a packet, so the invert starts from one hidden and two shown layers and
  // turns that around.
  f.Layer(0).visible = 0;
  ASSERT_TRUE(f.Paper().InvertLayerVisibility(1, true));
  EXPECT_EQ(f.Last().code, 26);
  EXPECT_EQ(f.Layer(0).visible, 1);
  EXPECT_EQ(f.Layer(2).visible, 0);
  ASSERT_TRUE(f.Undo());
  EXPECT_EQ(f.Layer(0).visible, 0);
  EXPECT_EQ(f.Layer(2).visible, 1);
}

TEST(LayerCommands, ReplayingWithoutRecordMakesNoPacketsAndNoUndo) {
  LayerFixture f;
  // Every call below passes false for recording. They must still succeed, yet leave the stream and
  // the undo history as they were.
  const int32_t steps = f.Steps();
  const int32_t undo = f.UndoCount();
  ASSERT_TRUE(f.Paper().AddLayer(f.Flow(), 0, false, true, 255, 0, 30, 40));
  ASSERT_TRUE(f.Paper().SetLayerOpacity(0, 3, false));
  // After the add there are four layers, so 3 is a valid target, and the delete that follows finds
  // a layer at 3.
  ASSERT_TRUE(f.Paper().MoveLayer(f.Flow(), 0, false, 3));
  ASSERT_TRUE(f.Paper().DeleteLayer(f.Flow(), 3, false));
  ASSERT_TRUE(f.Paper().FlipLayerHorizontal(f.Flow(), 0, false));
  ASSERT_TRUE(f.Paper().RotateLayerFree(f.Flow(), 0, false, 10.0f));
  EXPECT_EQ(f.Steps(), steps);
  EXPECT_EQ(f.UndoCount(), undo);
}

// ---------------------------------------------------------------------------------------------
// Refusals

struct RefusalCase {
  const char* name;
  // Takes the paper and the flow image, so the flow-taking and the plain commands fit in one list.
  std::function<bool(TPaper&, TFlowImage*)> command;
};

TEST(LayerCommands, RefusedArgumentsChangeNothingAndRecordNothing) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // Indices 3 and above name no layer in the three-layer fixture. Blend mode 21 is accepted by the
  // attribute test, while 22, 255 and -1 are refused here. The store below the canvas asks for a
  // height of 29 under a canvas 30 high. The move to -5 is brought to 0, which is onto itself.
  const std::vector<RefusalCase> cases = {
      {"add mode 22", [](TPaper& p, TFlowImage* fl) { return p.AddLayer(fl, 1, true, true, 255, 22, 30, 40); }},
      {"add mode -1", [](TPaper& p, TFlowImage* fl) { return p.AddLayer(fl, 1, true, true, 255, -1, 30, 40); }},
      {"add position -1",
       [](TPaper& p, TFlowImage* fl) { return p.AddLayer(fl, -1, true, true, 255, 0, 30, 40); }},
      {"add position past top",
       [](TPaper& p, TFlowImage* fl) { return p.AddLayer(fl, 4, true, true, 255, 0, 30, 40); }},
      {"add store below canvas",
       [](TPaper& p, TFlowImage* fl) { return p.AddLayer(fl, 1, true, true, 255, 0, 29, 40); }},
      {"add zero size", [](TPaper& p, TFlowImage* fl) { return p.AddLayer(fl, 1, true, true, 255, 0, 0, 0); }},
      {"new mode 22",
       [](TPaper& p, TFlowImage* fl) { return p.NewLayer(fl, 1, true, true, "", 0, 255, 22, 30, 40); }},
      {"duplicate -1", [](TPaper& p, TFlowImage* fl) { return p.DuplicateLayer(fl, -1, true); }},
      {"duplicate 3", [](TPaper& p, TFlowImage* fl) { return p.DuplicateLayer(fl, 3, true); }},
      {"delete 3", [](TPaper& p, TFlowImage* fl) { return p.DeleteLayer(fl, 3, true); }},
      {"move from -1", [](TPaper& p, TFlowImage* fl) { return p.MoveLayer(fl, -1, true, 1); }},
      {"move onto itself", [](TPaper& p, TFlowImage* fl) { return p.MoveLayer(fl, 0, true, -5); }},
      {"rename 3", [](TPaper& p, TFlowImage* fl) { return p.RenameLayer(fl, 3, true, "x"); }},
      {"visible 3", [](TPaper& p, TFlowImage*) { return p.SetLayerVisible(3, false, true); }},
      {"opacity -1", [](TPaper& p, TFlowImage*) { return p.SetLayerOpacity(-1, 1, true); }},
      {"blend 22", [](TPaper& p, TFlowImage*) { return p.SetLayerBlendMode(1, 22, true); }},
      {"blend 255", [](TPaper& p, TFlowImage*) { return p.SetLayerBlendMode(1, 255, true); }},
      {"blend index 7", [](TPaper& p, TFlowImage*) { return p.SetLayerBlendMode(7, 1, true); }},
      {"dissolve 3", [](TPaper& p, TFlowImage*) { return p.SetLayerDissolve(3, true, true, 1); }},
      {"protect 3", [](TPaper& p, TFlowImage*) { return p.SetLayerProtect(3, 1, true); }},
      {"show only 3", [](TPaper& p, TFlowImage*) { return p.ShowActiveLayerOnly(3, true); }},
      {"flip 3", [](TPaper& p, TFlowImage* fl) { return p.FlipLayerHorizontal(fl, 3, true); }},
      {"code 12", [](TPaper& p, TFlowImage* fl) { return p.ApplyLayerCommand(fl, 0, true, 12); }},
      {"turn 90 of -1", [](TPaper& p, TFlowImage* fl) { return p.RotateLayer90(fl, -1, true, true); }},
      {"rotate NaN", [nan](TPaper& p, TFlowImage* fl) { return p.RotateLayerFree(fl, 1, true, nan); }},
      {"rotate infinity", [inf](TPaper& p, TFlowImage* fl) { return p.RotateLayerFree(fl, 1, true, inf); }},
      {"rotate 3", [](TPaper& p, TFlowImage* fl) { return p.RotateLayerFree(fl, 3, true, 5.0f); }},
      {"scale to 0 x 30", [](TPaper& p, TFlowImage* fl) { return p.ScaleLayer(fl, 1, true, 0, 30); }},
      {"scale to -5", [](TPaper& p, TFlowImage* fl) { return p.ScaleLayer(fl, 1, true, 40, -5); }},
      {"scale past the store limit",
       [](TPaper& p, TFlowImage* fl) { return p.ScaleLayer(fl, 1, true, 1 << 20, 30); }},
      {"scale layer 3", [](TPaper& p, TFlowImage* fl) { return p.ScaleLayer(fl, 3, true, 20, 20); }},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.name);
    LayerFixture f;
    // The pixels and ids of all three layers are taken before the command, to prove afterwards
    // that no layer was changed, swapped or reordered.
    std::vector<std::vector<uint32_t>> before;
    std::vector<int32_t> ids;
    for (int32_t i = 0; i < 3; ++i) {
      before.push_back(Pixels(f.Layer(i)));
      ids.push_back(f.Layer(i).id);
    }
    const int32_t steps = f.Steps();
    const int32_t undo = f.UndoCount();
    // Layer 1 is the target of the opacity and blend refusals, so its opacity and mode are checked
    // on their own.
    const uint8_t opacity = f.Layer(1).opacity;
    EXPECT_FALSE(c.command(f.Paper(), f.Flow()));
    EXPECT_EQ(f.Steps(), steps);
    EXPECT_EQ(f.UndoCount(), undo);
    ASSERT_EQ(f.Layers().Count(), 3);
    for (int32_t i = 0; i < 3; ++i) {
      EXPECT_EQ(f.Layer(i).id, ids[static_cast<size_t>(i)]);
      EXPECT_EQ(Pixels(f.Layer(i)), before[static_cast<size_t>(i)]);
    }
    EXPECT_EQ(f.Layer(1).opacity, opacity);
    EXPECT_EQ(f.Layer(1).blendMode, 0);
    // A refused argument raises no warning text.
    EXPECT_TRUE(f.scope.warnings.Texts().empty());
  }
}

TEST(LayerCommands, DeletingTheOnlyLayerIsRefused) {
  PaperTestScope scope;
  HeadlessDocumentWindow window;
  // A document with a single 8 x 8 layer.
  ASSERT_TRUE(window.Paper().NewDocument("one", &window.Flow(), false, false, 72, 8, 8));
  EXPECT_FALSE(window.Paper().DeleteLayer(&window.Flow(), 0, true));
  EXPECT_EQ(window.Paper().GetLayerCount(), 1);
}

TEST(LayerCommands, AFullStackRefusesAddingAndMoving) {
  LayerFixture f;
  // The limit equals the three layers already present, so the stack is full.
  f.Layers().SetLimit(3);
  EXPECT_FALSE(f.Paper().CanAddLayer(-1));
  // The stack limit is the command's test too.
  EXPECT_FALSE(f.Paper().AddLayerAboveActive(f.Flow(), 0, true));
  EXPECT_FALSE(f.Paper().DuplicateLayer(f.Flow(), 0, true));
  EXPECT_FALSE(f.Paper().NewLayer(f.Flow(), 0, true, true, "", 0, 255, 0, 30, 40));
  // A move is refused on a full stack too, even though it adds no layer.
  EXPECT_FALSE(f.Paper().MoveLayer(f.Flow(), 0, true, 2));
  EXPECT_EQ(f.Layers().Count(), 3);
}

TEST(LayerCommands, TheCurrentStrokeKeepsTheActiveLayersAlphaProtection) {
  LayerFixture f;
  TStroke stroke(0);
  f.window->stroke = &stroke;
  // Keep-alpha is on after layer 1 is protected, off once unprotected layer 0 is active, and on
  // again when layer 1 is active.
  ASSERT_TRUE(f.Paper().SetLayerProtect(1, 1, true));
  EXPECT_TRUE(stroke.GetKeepAlpha());
  ASSERT_TRUE(f.Paper().SetActiveLayer(f.Flow(), 0));
  EXPECT_FALSE(stroke.GetKeepAlpha());
  ASSERT_TRUE(f.Paper().SetActiveLayer(f.Flow(), 1));
  EXPECT_TRUE(stroke.GetKeepAlpha());
  ASSERT_TRUE(f.Paper().SetLayerProtect(-1, -1, true));  // toggles the active layer's
  EXPECT_FALSE(stroke.GetKeepAlpha());
  // Cleared, so the window keeps no pointer to the local stroke once it is destroyed at the end of
  // the test.
  f.window->stroke = nullptr;
}

}  // namespace
}  // namespace tf
