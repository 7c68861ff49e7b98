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
#include "platform/Host.h"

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

// A cursor host whose wait cursor throws once armed: the merge shows the wait cursor before it
// makes anything.
class ThrowingWaitCursor final : public CursorHost {
 public:
  intptr_t SetCursor(intptr_t cursor) override {
    if (cursor == kCursorWait && arm != Throw::kNothing) {
      const Throw thrown = arm;
      arm = Throw::kNothing;
      if (thrown == Throw::kOutOfMemory) throw std::bad_alloc();
      throw std::runtime_error("injected");
    }
    const intptr_t previous = current_;
    current_ = cursor;
    return previous;
  }
  intptr_t SystemCursorHandle(int32_t cursorId) override { return cursorId; }
  Throw arm = Throw::kNothing;

 private:
  intptr_t current_ = 0;
};

// A failure before the merged layer took its place: the merge did not happen, so the command says
// so and answers false, with the layers, the recording and the undo list as they were.
TEST(MergeVisibleFailure, AFailureBeforeTheMergeAnswersFalseAndChangesNothing) {
  struct SCase {
    const char* name;
    Throw thrown;
    std::string warning;
  };
  const SCase cases[] = {
      {"other", Throw::kOther, Tx(TextId::PaperMergeException)},
      {"out of memory", Throw::kOutOfMemory, Tx(TextId::PaperCommandIncomplete)},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    PaperTestScope scope;
    ThrowingWaitCursor cursor;
    CursorHost* cursorBefore = SetCursorHost(&cursor);
    HeadlessDocumentWindow window;
    TPaper& paper = window.Paper();
    ASSERT_TRUE(paper.NewDocument("p", &window.Flow(), false, false, 72, 16, 16));
    ASSERT_GE(paper.Layers().AddLayer(16, 16, true, 255, false, 0), 0);
    ASSERT_EQ(paper.GetLayerCount(), 2);
    const uint32_t writePos = paper.EventMngr()->writePos();
    const int32_t steps = paper.EventMngr()->stepCount();
    const bool couldUndo = paper.CanUndo(paper.GetActiveLayerIndex());
    cursor.arm = c.thrown;
    const bool merged = paper.MergeVisibleLayers(&window.Flow(), false, true, 1);
    SetCursorHost(cursorBefore);
    ASSERT_EQ(cursor.arm, Throw::kNothing) << "the merge showed no wait cursor";
    EXPECT_FALSE(merged);
    EXPECT_EQ(scope.warnings.Texts(), std::vector<std::string>{c.warning});
    EXPECT_EQ(paper.GetLayerCount(), 2);
    EXPECT_EQ(paper.EventMngr()->writePos(), writePos);
    EXPECT_EQ(paper.EventMngr()->stepCount(), steps);
    EXPECT_EQ(paper.CanUndo(paper.GetActiveLayerIndex()), couldUndo);
  }
}

}  // namespace
}  // namespace tf
