// The one limit on a layer's store: every command that would make or grow a store past what the
// working copy and the document reader hold is refused before anything changes, with the
// out-of-memory message of the commands, recorded or played; a layer at the limit is painted and
// kept whole.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "document/ClipLayerAttr.h"
#include "document/LayerMngr.h"
#include "document/Mask.h"
#include "files/DocFile.h"
#include "paint/PixelWriters.h"
#include "paint/Stroke.h"
#include "paper/LayerBuild.h"
#include "paper/PaperTestSupport.h"
#include "paper/UndoMngrEx.h"
#include "platform/Stream.h"
#include "raster/BlockVMTC.h"
#include "support/FakeRecordSources.h"

namespace tf {
namespace {

using test::PaperTestScope;

constexpr int32_t kCanvas = 1000;

TEST(LayerLimit, OneLimitAtTheEdge) {
  struct Case {
    int64_t width, height;
    bool fits;
  };
  const Case cases[] = {
      {1, 1, true},
      {23168, 23168, true},    // 724 x 724 tiles: the largest square
      {23169, 23169, false},   // 725 tiles a side
      {23170, 23170, false},   // its flat bytes fit 32 bits, its tiles do not
      {23200, 23200, false},
      {24000, 24000, false},
      {65536, 8160, true},     // the longest side with 255 tile rows
      {65536, 8161, false},
      {65537, 1, false},       // past what the tiled store addresses
      {0, 10, false},
      {10, -1, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LayerStoreFits(c.width, c.height), c.fits) << c.width << " x " << c.height;
    EXPECT_EQ(LayerStoreFits(c.height, c.width), c.fits) << c.height << " x " << c.width;
  }
}

struct LayerShape {
  int32_t width = 0, height = 0, offsetX = 0, offsetY = 0;
  bool operator==(const LayerShape&) const = default;
};

// A recording 1000 x 1000 document with undo: layer 0 the background, layer 1 a canvas-size
// layer with a few pixels, one mask with pixels.
struct LimitFixture {
  LimitFixture() {
    ResetPixelWriters();
    scope.host.settings.undoMax = 16;
    window = std::make_unique<HeadlessDocumentWindow>();
    window->stroke = &stroke;
    stroke.SetColor(0x000000FFu);
    EXPECT_TRUE(Paper().NewDocument("limit", Flow(), false, false, 72, kCanvas, kCanvas));
    Paper().EventMngr()->attachPen(&pen);
    EXPECT_TRUE(Paper().AddLayer(Flow(), 1, true, true, 255, 3, kCanvas, kCanvas));
    Paper().GetLayer(1)->Store()->SetPixel(5, 6, 0xFF336699u);
    CMaskData* mask = Paper().MaskMngr()->GetMask(0);
    EXPECT_TRUE(mask->createMask(kCanvas, kCanvas));
    mask->Store()->SetPixel(4, 4, 200);
    scope.warnings.Clear();
  }
  ~LimitFixture() { ResetPixelWriters(); }
  TPaper& Paper() { return window->Paper(); }
  TFlowImage* Flow() { return &window->Flow(); }
  std::vector<LayerShape> Shapes() {
    std::vector<LayerShape> out;
    for (int32_t i = 0; i < Paper().GetLayerCount(); ++i) {
      const CLayerData& l = *Paper().GetLayer(i);
      out.push_back({l.StoreWidth(), l.StoreHeight(), l.offsetX, l.offsetY});
    }
    return out;
  }
  int32_t Steps() { return Paper().EventMngr()->stepCount(); }
  int32_t UndoCount() { return Paper().UndoMngr()->UndoList().Count(); }

  PaperTestScope scope;
  std::unique_ptr<HeadlessDocumentWindow> window;
  TStroke stroke{1};
  FakeRecordedPen pen;
};

// Refused: false, the out-of-memory message once, and the document as it was (layers, store
// sizes, offsets, the stream's steps, the undo list).
void ExpectRefusedWithMessage(LimitFixture& f, const std::function<bool(LimitFixture&, bool)>& command) {
  for (const bool record : {true, false}) {
    SCOPED_TRACE(record ? "recorded" : "played");
    const std::vector<LayerShape> before = f.Shapes();
    const int32_t steps = f.Steps();
    const int32_t undo = f.UndoCount();
    const uint32_t pixel = f.Paper().GetLayer(1)->Store()->GetPixel(5, 6);
    f.scope.warnings.Clear();
    EXPECT_FALSE(command(f, record));
    EXPECT_EQ(f.scope.warnings.Texts(), std::vector<std::string>{Tx(TextId::PaperCommandOutOfMemory)});
    EXPECT_EQ(f.Shapes(), before);
    EXPECT_EQ(f.Steps(), steps);
    EXPECT_EQ(f.UndoCount(), undo);
    EXPECT_EQ(f.Paper().GetLayer(1)->Store()->GetPixel(5, 6), pixel);
  }
}

struct RefusalCase {
  const char* name;
  friend void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }
  // Builds what the command needs (on the fixture, unrecorded); may be null.
  std::function<void(LimitFixture&)> prepare;
  std::function<bool(LimitFixture&, bool)> command;
};

// A layer of the size added at the top, unrecorded, as prepared stores.
void AddStore(LimitFixture& f, int32_t width, int32_t height, int32_t offsetX = 0, int32_t offsetY = 0) {
  const int32_t at = f.Paper().GetLayerCount();
  ASSERT_TRUE(f.Paper().AddLayer(f.Flow(), at, false, true, 255, 3, height, width));
  f.Paper().GetLayer(at)->offsetX = offsetX;
  f.Paper().GetLayer(at)->offsetY = offsetY;
  f.Paper().SetActiveLayer(f.Flow(), 1);
}

const RefusalCase kRefusals[] = {
    {"AddLayer23200", nullptr,
     [](LimitFixture& f, bool record) { return f.Paper().AddLayer(f.Flow(), 2, record, true, 255, 3, 23200, 23200); }},
    {"AddLayer23169", nullptr,
     [](LimitFixture& f, bool record) { return f.Paper().AddLayer(f.Flow(), 2, record, true, 255, 3, 23169, 23169); }},
    {"AddLayerPastTheStoreSide", nullptr,
     [](LimitFixture& f, bool record) { return f.Paper().AddLayer(f.Flow(), 2, record, true, 255, 3, kCanvas, 1 << 20); }},
    {"AddLayerLongAndLow", nullptr,
     [](LimitFixture& f, bool record) { return f.Paper().AddLayer(f.Flow(), 2, record, true, 255, 3, 8161, 65536); }},
    {"NewLayer23200", nullptr,
     [](LimitFixture& f, bool record) {
       return f.Paper().NewLayer(f.Flow(), 2, record, true, "big", 0xFF808080u, 255, 3, 23200, 23200);
     }},
    {"ScaleLayer", nullptr,
     [](LimitFixture& f, bool record) { return f.Paper().ScaleLayer(f.Flow(), 1, record, 23200, 23200); }},
    // The brief's grown move: a 1000 x 1000 layer moved 23000 pixels would become 24000 x 24000.
    {"GrownMove", nullptr,
     [](LimitFixture& f, bool record) { return f.Paper().OffsetLayer(f.Flow(), 1, record, 23000, 23000); }},
    {"GrownMoveWithTheSelection", nullptr,
     [](LimitFixture& f, bool record) {
       return f.Paper().OffsetLayerInMask(f.Flow(), 1, record, TPoint{-23000, 23000}, -1);
     }},
    {"RotateLayerFree", [](LimitFixture& f) { AddStore(f, 20000, 20000); },
     [](LimitFixture& f, bool record) { return f.Paper().RotateLayerFree(f.Flow(), 2, record, 45.0f); }},
    {"ResampleCanvas", [](LimitFixture& f) { AddStore(f, 20000, 20000); },
     [](LimitFixture& f, bool record) { return f.Paper().ChangeResolution(f.Flow(), 2000, record, true, 2000); }},
    {"ResizeCanvas", [](LimitFixture& f) { AddStore(f, 23168, 23168); },
     // Anchored bottom right: the new canvas reaches 100 pixels left of and above the store.
     [](LimitFixture& f, bool record) { return f.Paper().ResizeCanvas(f.Flow(), 1100, record, true, 8, 1100); }},
    {"MergeDown",
     [](LimitFixture& f) {
       AddStore(f, 13000, 13000);
       AddStore(f, 13000, 13000, 12000, 12000);
     },
     [](LimitFixture& f, bool record) { return f.Paper().MergeDown(f.Flow(), 3, record); }},
    {"PasteAsLayer", nullptr,
     [](LimitFixture& f, bool record) {
       TMTC image(23200, 20);
       SClipLayerAttr attributes{};
       attributes.flags = kClipLayerClipboard;
       attributes.storeWidth = 23200;
       attributes.storeHeight = 23200;
       return image.IsValid() && f.Paper().AddImageLayer(f.Flow(), image, record, "p", &attributes);
     }},
};

class LayerLimitRefusals : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(LayerLimitRefusals, RefusedBeforeAnythingChangesWithTheMessage) {
  const RefusalCase& c = GetParam();
  LimitFixture f;
  if (c.prepare) c.prepare(f);
  ExpectRefusedWithMessage(f, c.command);
}

INSTANTIATE_TEST_SUITE_P(Table, LayerLimitRefusals, ::testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

// A turn on a canvas that is not square moves the store by the difference of the half sides: a
// 23168 x 23168 store on a 1000 x 100 canvas would turn into one 450 pixels wider.
TEST(LayerLimit, ATurnPastTheLimitIsRefused) {
  PaperTestScope scope;
  scope.host.settings.undoMax = 16;
  HeadlessDocumentWindow window;
  TPaper& paper = window.Paper();
  ASSERT_TRUE(paper.NewDocument("turn", &window.Flow(), false, false, 72, 100, 1000));
  ASSERT_TRUE(paper.AddLayer(&window.Flow(), 1, false, true, 255, 3, 23168, 23168));
  paper.GetLayer(1)->offsetY = 23168 - 100;
  scope.warnings.Clear();
  const int32_t steps = paper.EventMngr()->stepCount();
  for (const bool record : {true, false}) {
    EXPECT_FALSE(paper.RotateLayer90(&window.Flow(), 1, record, true));
    EXPECT_EQ(paper.GetLayer(1)->StoreWidth(), 23168);
    EXPECT_EQ(paper.GetLayer(1)->offsetY, 23168 - 100);
  }
  EXPECT_EQ(paper.EventMngr()->stepCount(), steps);
  EXPECT_EQ(scope.warnings.Texts(), std::vector<std::string>(2, Tx(TextId::PaperCommandOutOfMemory)));
}

// Under the limit the same move goes on: a layer moved 22168 pixels grows to 23168 wide. (A
// grown move to 23168 x 23168 is made as well, but its working copy of 2 GB is written whole
// and takes half a minute under the sanitizers: the limit's edge is the table above.)
TEST(LayerLimit, AGrownMoveUnderTheLimitIsMade) {
  LimitFixture f;
  ASSERT_TRUE(f.Paper().OffsetLayer(f.Flow(), 1, true, 0, 22168));
  EXPECT_EQ(f.Paper().GetLayer(1)->StoreWidth(), 23168);
  EXPECT_EQ(f.Paper().GetLayer(1)->StoreHeight(), kCanvas);
  EXPECT_TRUE(f.scope.warnings.Texts().empty());
}

TEST(LayerLimit, ADocumentPastTheLimitIsNotMade) {
  PaperTestScope scope;
  HeadlessDocumentWindow window;
  EXPECT_FALSE(window.Paper().InitDocument("big", &window.Flow(), true, false, 72, 23200, 23200, 100, 100));
  EXPECT_EQ(scope.warnings.Texts(), std::vector<std::string>{Tx(TextId::PaperCommandOutOfMemory)});
  EXPECT_EQ(window.Paper().ready, 0);
  EXPECT_EQ(window.Paper().GetLayerCount(), 0);
}

// A layer at the limit: a fill through the working copy reaches its far corner, and the layer
// goes through a document file and back whole. (The stores stay blank but for the fill; the
// working copies map what they never write.)
TEST(LayerLimit, ALayerAtTheLimitIsPaintedAndKeptWhole) {
  constexpr int32_t kSide = 23168;
  std::vector<uint8_t> bytes;
  {
    LimitFixture f;
    ASSERT_TRUE(f.Paper().AddLayer(f.Flow(), 2, true, true, 255, 3, kSide, kSide));
    ASSERT_EQ(f.Paper().GetActiveLayerIndex(), 2);
    ASSERT_TRUE(f.Paper().FillRect(f.Flow(), 2, true, true, TPoint{kSide - 40, kSide - 30}, SPointF{kSide - 2, kSide - 1}));
    const CBlockVMTC& store = *f.Paper().GetLayer(2)->Store();
    EXPECT_EQ(store.GetPixel(kSide - 20, kSide - 10) & 0x00FFFFFFu, 0x000000FFu);
    EXPECT_EQ(store.GetPixel(kSide - 100, kSide - 10), CBlockVMTC::kDefaultFill);
    EXPECT_TRUE(f.scope.warnings.Texts().empty());
    MemoryStream stream;
    ASSERT_TRUE(WriteDocStream(stream, f.Paper(), kDocLayers | kDocMasks, nullptr));
    bytes = stream.TakeBytes();
  }
  PaperTestScope scope;
  HeadlessDocumentWindow window;
  MemoryStream stream(bytes);
  ASSERT_EQ(LoadDocStream(stream, window.Paper(), "limit.tfi", nullptr), 0);
  EXPECT_TRUE(scope.warnings.Texts().empty());
  ASSERT_EQ(window.Paper().GetLayerCount(), 3);
  const CBlockVMTC& read = *window.Paper().GetLayer(2)->Store();
  EXPECT_EQ(read.Width(), kSide);
  EXPECT_EQ(read.Height(), kSide);
  EXPECT_EQ(read.GetPixel(kSide - 20, kSide - 10) & 0x00FFFFFFu, 0x000000FFu);
  EXPECT_EQ(window.Paper().GetLayer(1)->Store()->GetPixel(5, 6), 0xFF336699u);
}

// A wide layer and a tall one (stores of at least the canvas) each within the limit: a copy as wide as the one and as tall as the
// other could not be made, and a stroke on either still reaches its layer.
TEST(LayerLimit, AWideLayerAndATallOneAreBothPainted) {
  constexpr int32_t kLong = 24000;
  constexpr int32_t kShort = kCanvas;
  LimitFixture f;
  ASSERT_TRUE(f.Paper().AddLayer(f.Flow(), 2, true, true, 255, 3, kShort, kLong));
  ASSERT_TRUE(f.Paper().FillRect(f.Flow(), 2, true, true, TPoint{kLong - 40, 10}, SPointF{kLong - 2, 20}));
  ASSERT_TRUE(f.Paper().AddLayer(f.Flow(), 3, true, true, 255, 3, kLong, kShort));
  ASSERT_EQ(f.Paper().GetActiveLayerIndex(), 3);
  // Each layer taken into the copy in turn: the copy holds it whole.
  for (int32_t index : {2, 3}) {
    f.Paper().SyncFlowImage(f.Flow(), index, true);
    EXPECT_TRUE(f.Flow()->Holds(index)) << index;
    EXPECT_GE(f.Flow()->ImageLoaded().Width(), f.Paper().GetLayer(index)->Store()->Width()) << index;
    EXPECT_GE(f.Flow()->ImageLoaded().Height(), f.Paper().GetLayer(index)->Store()->Height()) << index;
  }
  ASSERT_TRUE(f.Paper().FillRect(f.Flow(), 3, true, true, TPoint{10, kLong - 40}, SPointF{20, kLong - 2}));
  EXPECT_EQ(f.Paper().GetLayer(2)->Store()->GetPixel(kLong - 20, 15) & 0x00FFFFFFu, 0x000000FFu);
  EXPECT_EQ(f.Paper().GetLayer(3)->Store()->GetPixel(15, kLong - 20) & 0x00FFFFFFu, 0x000000FFu);
  ASSERT_TRUE(f.Paper().SelectLayer(f.Flow(), 2));
  ASSERT_TRUE(f.Paper().FillRect(f.Flow(), 2, true, true, TPoint{100, 30}, SPointF{120, 40}));
  EXPECT_EQ(f.Paper().GetLayer(2)->Store()->GetPixel(110, 35) & 0x00FFFFFFu, 0x000000FFu);
  EXPECT_TRUE(f.scope.warnings.Texts().empty());
}

}  // namespace
}  // namespace tf
