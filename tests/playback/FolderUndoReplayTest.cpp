// The folder commands under undo and redo: undone, each gives back the document it changed
// (depths included), redone, the document it made, and the saved recording of what is left plays
// back to the document. Stacks of several folder shapes, among them layers deeper than anything
// below them (left so by plain layer moves and deletions), every block move the stack allows.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

#include "document/LayerData.h"
#include "paper/PaperTestSupport.h"
#include "paper/UndoMngrEx.h"
#include "playback/PlaybackTestSupport.h"
#include "support/SavedRecordingReplay.h"

namespace tf::test {
namespace {

constexpr int32_t kW = 32;
constexpr int32_t kH = 24;

// The document's lines without the active layer and mask (undo leaves them as the command left
// them), with every layer's folder depth.
std::vector<std::string> Lines(TPaper& paper) {
  std::vector<std::string> lines = Fingerprint(paper);
  for (const char* word : {" active ", " mask "}) {
    const size_t at = lines[0].find(word);
    if (at == std::string::npos) continue;
    const size_t end = lines[0].find(' ', at + std::strlen(word));
    lines[0].erase(at, (end == std::string::npos ? lines[0].size() : end) - at);
  }
  std::string depths = "depths";
  for (int32_t i = 0; i < paper.GetLayerCount(); ++i)
    depths.append(" ").append(std::to_string(paper.GetLayer(i)->GroupDepth()));
  lines.push_back(depths);
  return lines;
}

std::string Text(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += "\n  " + line;
  return text;
}

// The recording saved and played into a new document, against the document.
void ExpectReplayEquals(TPaper& paper, const char* when) {
  char path[] = "/tmp/tf-folder-undo-XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  HeadlessPlaybackWindow b;
  EXPECT_TRUE(PlaySavedRecording(paper, path, b)) << when;
  std::remove(path);
  const std::vector<std::string> played = Lines(b.Paper()), recorded = Lines(paper);
  EXPECT_EQ(played, recorded) << when << "\nrecorded:" << Text(recorded) << "\nplayed:" << Text(played);
}

// A stack made by recorded commands: layers added at the top with opacities that tell them
// apart, then each shaping step in turn.
struct Shape {
  const char* name;
  int32_t layers;
  std::function<bool(RecordingDocument&)> shape;
};

bool Indent(RecordingDocument& d, std::initializer_list<int32_t> indexes) {
  for (int32_t i : indexes)
    if (!d.Paper().ChangeGroupDepth(d.Flow(), i, true, true)) return false;
  return true;
}

std::vector<Shape> Shapes() {
  return {
      // The stack of the report: a folder row moved to the top by a plain move and deleted,
      // leaving its two content layers deeper than anything below them.
      {"orphaned content", 3,
       [](RecordingDocument& d) {
         TPaper& p = d.Paper();
         return Indent(d, {1, 2}) && p.MoveLayer(d.Flow(), 0, true, 2) && p.DeleteLayer(d.Flow(), 2, true);
       }},
      {"a folder of two in the middle", 5,
       [](RecordingDocument& d) {
         return Indent(d, {2, 3});
       }},
      {"nested folders", 6,
       [](RecordingDocument& d) {
         return Indent(d, {1, 2, 2, 3, 3, 4});
       }},
      {"a folder whose content starts two levels deeper", 5,
       [](RecordingDocument& d) {
         // depths 0 1 2 0 0, then the layer of depth 1 moved above the top: 0 2 0 0 1.
         return Indent(d, {1, 2, 2}) && d.Paper().MoveLayer(d.Flow(), 1, true, 4);
       }},
      {"a deep layer at the bottom", 4,
       [](RecordingDocument& d) {
         // depths 0 1 1 0, the bottom row moved to the top: 1 1 0 0.
         return Indent(d, {1, 2}) && d.Paper().MoveLayer(d.Flow(), 0, true, 3);
       }},
  };
}

bool Build(RecordingDocument& d, const Shape& shape) {
  TPaper& p = d.Paper();
  for (int32_t i = 1; i < shape.layers; ++i)
    if (!p.AddLayer(d.Flow(), p.GetLayerCount(), true, true, static_cast<uint8_t>(255 - 20 * i), 3, kH, kW))
      return false;
  return shape.shape(d);
}

// A folder command on the stack; false when it was refused (nothing to check then).
struct Command {
  std::string name;
  std::function<bool(RecordingDocument&)> run;
};

std::vector<Command> CommandsFor(TPaper& paper) {
  std::vector<Command> commands;
  const int32_t n = paper.GetLayerCount();
  for (int32_t from = 0; from < n; ++from) {
    const int32_t size = paper.GetGroupSize(from);
    for (int32_t to = 0; to <= n; ++to)
      commands.push_back(
          {"move block " + std::to_string(from) + " -> " + std::to_string(to),
           [=](RecordingDocument& d) { return d.Paper().MoveLayerGroup(d.Flow(), from, true, to, size); }});
    for (const bool deeper : {true, false})
      commands.push_back(
          {std::string(deeper ? "deeper " : "shallower ") + std::to_string(from),
           [=](RecordingDocument& d) { return d.Paper().ChangeGroupDepth(d.Flow(), from, true, deeper); }});
    commands.push_back({"merge folder " + std::to_string(from), [=](RecordingDocument& d) {
                          return d.Paper().CanMergeGroup(from) &&
                                 d.Paper().MergeGroup(d.Flow(), from, true, size);
                        }});
    commands.push_back({"delete folder " + std::to_string(from),
                        [=](RecordingDocument& d) { return d.Paper().DeleteGroup(d.Flow(), from, true, size); }});
    commands.push_back({"delete folder row " + std::to_string(from), [=](RecordingDocument& d) {
                          return size > 1 && d.Paper().DeleteFolderRow(d.Flow(), from, true);
                        }});
    commands.push_back({"hide folder " + std::to_string(from), [=](RecordingDocument& d) {
                          return d.Paper().SetGroupVisible(from, size, true, false);
                        }});
  }
  return commands;
}

// Runs the command on a fresh stack; false when it was refused.
bool RunOnFresh(RecordingDocument& d, const Shape& shape, const Command& command) {
  EXPECT_TRUE(d.ok);
  EXPECT_TRUE(Build(d, shape));
  return command.run(d);
}

TEST(FolderUndoReplay, EveryFolderCommandUndoesRedoesAndReplaysOnEveryShape) {
  PaperTestScope scope;
  int32_t checked = 0;
  for (const Shape& shape : Shapes()) {
    RecordingDocument probe(kW, kH);
    ASSERT_TRUE(probe.ok);
    ASSERT_TRUE(Build(probe, shape)) << shape.name;
    for (const Command& command : CommandsFor(probe.Paper())) {
      SCOPED_TRACE(std::string(shape.name) + ": " + command.name);
      SRectWH rect{};
      {
        // Undo, redo, undo again: before, after, before; the recording of what is left replays.
        RecordingDocument d(kW, kH);
        ASSERT_TRUE(Build(d, shape));
        TPaper& paper = d.Paper();
        const std::vector<std::string> before = Lines(paper);
        const uint64_t pushes = paper.UndoMngr()->CommandPushes();
        if (!command.run(d)) {
          EXPECT_EQ(Lines(paper), before) << "a refused command changed the document";
          continue;
        }
        ++checked;
        ASSERT_EQ(paper.UndoMngr()->CommandPushes(), pushes + 1);
        const std::vector<std::string> after = Lines(paper);
        const int32_t undoable = paper.UndoMngr()->UndoCount();
        if (!paper.Undo(d.Flow(), paper.GetActiveLayerIndex(), rect)) {
          ADD_FAILURE() << "the undo failed";
          continue;
        }
        EXPECT_EQ(paper.UndoMngr()->UndoCount(), undoable - 1) << "the undo lost other records";
        EXPECT_EQ(Lines(paper), before) << "undone:" << Text(Lines(paper)) << "\nbefore:" << Text(before);
        if (!paper.Redo(d.Flow(), paper.GetActiveLayerIndex(), rect)) {
          ADD_FAILURE() << "the redo failed";
          continue;
        }
        EXPECT_EQ(Lines(paper), after) << "redone:" << Text(Lines(paper)) << "\nafter:" << Text(after);
        EXPECT_TRUE(paper.Undo(d.Flow(), paper.GetActiveLayerIndex(), rect)) << "the second undo failed";
        EXPECT_EQ(Lines(paper), before) << "undone again";
        ExpectReplayEquals(paper, "after undo, redo and undo");
      }
      {
        RecordingDocument d(kW, kH);
        ASSERT_TRUE(RunOnFresh(d, shape, command));
        ExpectReplayEquals(d.Paper(), "after the command");
      }
      {
        RecordingDocument d(kW, kH);
        ASSERT_TRUE(RunOnFresh(d, shape, command));
        TPaper& paper = d.Paper();
        EXPECT_TRUE(paper.Undo(d.Flow(), paper.GetActiveLayerIndex(), rect));
        EXPECT_TRUE(paper.Redo(d.Flow(), paper.GetActiveLayerIndex(), rect));
        ExpectReplayEquals(paper, "after undo and redo");
      }
    }
  }
  EXPECT_GT(checked, 40);
}

// A folder block moved to the bottom under a deeper layer takes depth 0, and at its new place
// the deeper layer above it counts as its content: the undo must still put the one layer back
// with its depth, and keep the rest of the history.
TEST(FolderUndoReplay, BlockMovedUnderADeeperLayerUndoesWithoutLosingHistory) {
  PaperTestScope scope;
  RecordingDocument d(kW, kH);
  ASSERT_TRUE(d.ok);
  TPaper& paper = d.Paper();
  ASSERT_TRUE(paper.AddLayer(d.Flow(), 1, true, true, 200, 3, kH, kW));
  ASSERT_TRUE(paper.AddLayer(d.Flow(), 2, true, true, 150, 3, kH, kW));
  ASSERT_TRUE(Indent(d, {1, 2}));
  ASSERT_TRUE(paper.MoveLayer(d.Flow(), 0, true, 2));
  ASSERT_TRUE(paper.DeleteLayer(d.Flow(), 2, true));
  const std::vector<std::string> before = Lines(paper);
  EXPECT_EQ(before.back(), "depths 1 1");
  const int32_t records = paper.UndoMngr()->UndoCount();
  ASSERT_TRUE(paper.MoveLayerGroup(d.Flow(), 1, true, 0, 1));
  EXPECT_EQ(Lines(paper).back(), "depths 0 1");
  SRectWH rect{};
  ASSERT_TRUE(paper.Undo(d.Flow(), paper.GetActiveLayerIndex(), rect));
  EXPECT_EQ(Lines(paper), before);
  EXPECT_EQ(paper.UndoMngr()->UndoCount(), records);
  ASSERT_TRUE(paper.Redo(d.Flow(), paper.GetActiveLayerIndex(), rect));
  EXPECT_EQ(Lines(paper).back(), "depths 0 1");
  // Every earlier command still undoes, back to the single layer.
  for (int32_t i = 0; i < records + 1; ++i)
    ASSERT_TRUE(paper.Undo(d.Flow(), paper.GetActiveLayerIndex(), rect)) << i;
  EXPECT_EQ(paper.GetLayerCount(), 1);
  ExpectReplayEquals(paper, "undone to the start");
}

}  // namespace
}  // namespace tf::test
