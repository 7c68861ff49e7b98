// Where a layer's pixel records go: the document undo, the layer's own (the older engine's), or
// another kind of document undo that saves them itself. The plain save, the quiet save and the
// fills' record held back until the store takes the pixels all choose through PixelUndoFor.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "paint/PixelWriters.h"
#include "paint/Stroke.h"
#include "paper/PaperTestSupport.h"
#include "paper/UndoMngrEx.h"

namespace tf {
namespace {

using test::PaperTestScope;

enum class Undo { kDocument, kLayersOwn, kOtherKind };

// A 40 x 30 document of one white layer, its undo of the given kind (without document undo the
// document's first layer has an undo of its own).
struct UndoChoiceFixture {
  explicit UndoChoiceFixture(Undo kind) {
    ResetPixelWriters();
    scope.host.settings.undoMax = 16;
    window = std::make_unique<HeadlessDocumentWindow>();
    window->stroke = &stroke;
    stroke.SetColor(0x000000FFu);
    if (kind == Undo::kLayersOwn) Paper().AdoptDocumentUndo(nullptr);
    if (kind == Undo::kOtherKind) {
      auto undo = std::make_unique<test::ScriptedUndo>(log);
      scripted = undo.get();
      Paper().AdoptDocumentUndo(std::move(undo));
    }
    EXPECT_TRUE(Paper().NewDocument("u", Flow(), false, false, 72, 30, 40));
    Layer().Store()->FillAll(0xFFFFFFFFu);
    EXPECT_TRUE(Layer().Store()->SetPixel(3, 4, 0xFF101010u));  // a committed tile to save
    Paper().SyncFlowImage(Flow(), 0, true);
  }
  ~UndoChoiceFixture() { ResetPixelWriters(); }
  TPaper& Paper() { return window->Paper(); }
  TFlowImage* Flow() { return &window->Flow(); }
  CLayerData& Layer() { return *Paper().Layers().Get(0); }
  // The codes of the records the fixture's undo holds, newest first.
  std::vector<int32_t> Codes() {
    std::vector<int32_t> out;
    if (scripted != nullptr) {
      for (auto it = scripted->pushes.rbegin(); it != scripted->pushes.rend(); ++it) out.push_back(it->code);
      return out;
    }
    const CUndoMngr* undo = Paper().HasDocumentUndo() ? Paper().UndoMngr() : Layer().OwnUndo();
    for (int32_t i = 0; undo != nullptr && i < undo->UndoList().Count(); ++i)
      out.push_back(undo->UndoList().Get(i)->code);
    return out;
  }

  PaperTestScope scope;
  TStroke stroke{1};
  std::vector<std::string> log;
  test::ScriptedUndo* scripted = nullptr;
  std::unique_ptr<HeadlessDocumentWindow> window;
};

TEST(PixelUndoChoice, EverySaveAndEveryFillTakesTheUndoAndTheCodePixelUndoForGives) {
  struct Case {
    const char* label;
    Undo kind;
    bool layersOwn;              // the manager is the layer's own, not the document's
    std::vector<int32_t> codes;  // after a fill, a quiet stroke save and a plain save, newest first
  };
  const std::vector<Case> cases = {
      {"document undo", Undo::kDocument, false, {kUndoLayerRect, kUndoStroke, kUndoLayerRect}},
      {"the layer's own", Undo::kLayersOwn, true, {kUndoOwnPixels, kUndoOwnPixels, kUndoOwnPixels}},
      {"another kind", Undo::kOtherKind, false, {kUndoLayerRect, kUndoStroke, kUndoLayerRect}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    UndoChoiceFixture f(c.kind);
    ASSERT_EQ(f.Layer().HasOwnUndo(), c.layersOwn);
    for (const uint8_t code : {uint8_t{kUndoLayerRect}, uint8_t{kUndoStroke}}) {
      const TPaper::PixelUndo pixels = f.Paper().PixelUndoFor(f.Layer(), code);
      CUndoMngr* expected = c.kind == Undo::kDocument    ? f.Paper().UndoMngr()
                            : c.kind == Undo::kLayersOwn ? f.Layer().OwnUndo()
                                                         : nullptr;
      EXPECT_EQ(pixels.manager, expected);
      if (expected != nullptr) {
        EXPECT_EQ(pixels.code, c.layersOwn ? uint8_t{kUndoOwnPixels} : code);
      }
    }
    // A record of another category is the document undo's own to save.
    if (c.kind != Undo::kLayersOwn) {
      EXPECT_EQ(f.Paper().PixelUndoFor(f.Layer(), kUndoLayerAlpha).manager, nullptr);
    }

    const SRectWH rect{2, 3, 8, 8};
    bool outOfMemory = true;
    ASSERT_TRUE(f.Paper().SaveLayerUndo(0, rect, kUndoLayerRect));
    ASSERT_TRUE(f.Paper().SaveLayerUndoQuietly(0, rect, kUndoStroke, outOfMemory));
    EXPECT_FALSE(outOfMemory);
    ASSERT_TRUE(f.Paper().FillRect(f.Flow(), 0, true, true, TPoint{2, 3}, SPointF{9, 9}));
    EXPECT_NE(f.Layer().Store()->GetPixel(4, 5), 0xFFFFFFFFu);
    EXPECT_EQ(f.Codes(), c.codes);
  }
}

}  // namespace
}  // namespace tf
