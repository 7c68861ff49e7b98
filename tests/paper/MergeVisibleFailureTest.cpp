// Merging the visible layers when something fails after the merged layer took its place: an
// exception other than out of memory and out of memory are each shown in the merge's own words,
// and the merge stays made with its step and its undo, so the recording still replays to the
// document.
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "paper/PaperTestSupport.h"

namespace tf {
namespace {

using test::PaperTestScope;

enum class Throw { kNothing, kOther, kOutOfMemory };

// A window whose "modified" notice throws when armed (the merge marks the document modified once
// the merged layer is in).
class ThrowingWindow : public HeadlessDocumentWindow {
 public:
  bool SetModified(bool value) override {
    if (value && arm == Throw::kOther) throw std::runtime_error("injected");
    if (value && arm == Throw::kOutOfMemory) throw std::bad_alloc();
    return HeadlessDocumentWindow::SetModified(value);
  }
  Throw arm = Throw::kNothing;
};

TEST(MergeVisibleFailure, AFailureAfterTheMergeShowsItsOwnWordsAndKeepsTheMerge) {
  struct SCase {
    const char* name;
    Throw thrown;
    std::vector<std::string> warnings;
  };
  const SCase cases[] = {
      {"other", Throw::kOther, {Tx(TextId::PaperMergeException)}},
      {"out of memory", Throw::kOutOfMemory, {Tx(TextId::PaperCommandIncomplete)}},
  };
  for (const SCase& c : cases) {
    PaperTestScope scope;
    ThrowingWindow window;
    TPaper& paper = window.Paper();
    ASSERT_TRUE(paper.NewDocument("p", &window.Flow(), false, false, 72, 16, 16)) << c.name;
    ASSERT_GE(paper.Layers().AddLayer(16, 16, true, 255, false, 0), 0) << c.name;
    ASSERT_EQ(paper.GetLayerCount(), 2) << c.name;
    const uint32_t writePos = paper.EventMngr()->writePos();
    const int32_t steps = paper.EventMngr()->stepCount();
    window.arm = c.thrown;
    EXPECT_TRUE(paper.MergeVisibleLayers(&window.Flow(), false, true, 1)) << c.name;
    window.arm = Throw::kNothing;
    EXPECT_EQ(scope.warnings.Texts(), c.warnings) << c.name;
    // The merge stands, and so do its step and its undo.
    EXPECT_EQ(paper.GetLayerCount(), 1) << c.name;
    EXPECT_GT(paper.EventMngr()->writePos(), writePos) << c.name;
    EXPECT_EQ(paper.EventMngr()->stepCount(), steps + 1) << c.name;
    ASSERT_TRUE(paper.CanUndo(paper.GetActiveLayerIndex())) << c.name;
    SRectWH rect{};
    EXPECT_TRUE(paper.Undo(&window.Flow(), paper.GetActiveLayerIndex(), rect)) << c.name;
    EXPECT_EQ(paper.GetLayerCount(), 2) << c.name;
    EXPECT_EQ(paper.EventMngr()->stepCount(), steps) << c.name;
  }
  EXPECT_EQ(Tx(TextId::PaperMergeException), std::string("例外の発生により正常に実行できませんでした！"));
  EXPECT_EQ(Tx(TextId::PaperCommandIncomplete), std::string("メモリ不足により正常に実行できませんでした！"));
}

}  // namespace
}  // namespace tf
