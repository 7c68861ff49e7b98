// Seeded paintings with undo and redo between their commands (one step and several, of every
// command the painting has): after every command and every step the working copy reads as the
// active layer's store, its work channel holds no coverage and the picture shown equals a fresh
// composition (unless a layer dissolves); at the end the recorded document equals the
// replay of its recording (which holds no undone step), layer by layer and composed. And each
// command kind, undone, gives back the document it changed, and redone, the document it made.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "paper/PaperTestSupport.h"
#include "paper/UndoMngrEx.h"
#include "events/EventNames.h"
#include "events/EventPacket.h"
#include "playback/PlaybackTestSupport.h"
#include "playback/SweepCommands.h"

namespace tf::test {
namespace {

// The document's lines without what cut steps counted (the default names of layers and masks),
// and without what undo leaves as the command left it (the active layer and mask) unless asked
// for: everything else of every layer and mask, the selection in force and the composed picture.
std::vector<std::string> DocumentLines(TPaper& paper, bool withActive, bool withSelection = true) {
  std::vector<std::string> lines = Fingerprint(paper);
  for (std::string& line : lines) {
    // Names stand between single quotes.
    for (size_t open = line.find('\''); open != std::string::npos; open = line.find('\'', open + 2)) {
      const size_t close = line.find('\'', open + 1);
      if (close == std::string::npos) break;
      line.replace(open, close - open + 1, "''");
    }
  }
  // The first line: "canvas ... layers n active i mask m".
  if (!withActive && !lines.empty()) {
    for (const char* word : {" active ", " mask "}) {
      const size_t at = lines[0].find(word);
      if (at == std::string::npos) continue;
      const size_t end = lines[0].find(' ', at + std::strlen(word));
      lines[0].erase(at, (end == std::string::npos ? lines[0].size() : end) - at);
    }
  }
  // The folders: each layer's depth.
  std::string depths = "depths";
  for (int32_t i = 0; i < paper.GetLayerCount(); ++i)
    depths.append(" ").append(std::to_string(paper.GetLayer(i)->GroupDepth()));
  lines.push_back(depths);
  // The switches matter only where a selection exists: with its mask not made, none is in force.
  if (withSelection) {
    char text[80];
    const bool exists = paper.HasSelection();
    std::snprintf(text, sizeof text, "selection in force %d shown %d", exists && paper.selectionEnabled != 0,
                  exists && paper.selectionVisible != 0);
    lines.emplace_back(text);
  }
  return lines;
}

std::string Differences(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  std::string text;
  for (size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
    const std::string x = i < a.size() ? a[i] : "", y = i < b.size() ? b[i] : "";
    if (x != y) text += "\n  expected: " + x + "\n  found:    " + y;
  }
  return text;
}

// The image's size and then its pixels, row by row, into rows.
void CopyRows(const TMTC& image, std::vector<uint32_t>& rows) {
  const size_t w = static_cast<size_t>(std::max(0, image.Width())),
               h = static_cast<size_t>(std::max(0, image.Height()));
  rows.resize(2 + w * h);
  rows[0] = static_cast<uint32_t>(w);
  rows[1] = static_cast<uint32_t>(h);
  for (size_t y = 0; y < h; ++y) std::memcpy(&rows[2 + y * w], image.Pixel(0, static_cast<int32_t>(y)), w * 4);
}

// Whether the image holds what CopyRows took.
bool SameRows(const TMTC& image, const std::vector<uint32_t>& rows) {
  const size_t w = static_cast<size_t>(std::max(0, image.Width())),
               h = static_cast<size_t>(std::max(0, image.Height()));
  if (rows.size() != 2 + w * h || rows[0] != w || rows[1] != h) return false;
  for (size_t y = 0; y < h; ++y)
    if (std::memcmp(&rows[2 + y * w], image.Pixel(0, static_cast<int32_t>(y)), w * 4) != 0) return false;
  return true;
}

// Empty when the working copy holds the active layer's store, pixel for pixel, its work channel
// no coverage, and the picture shown (drawn where it was put off) equals the picture composed
// afresh.
std::string ViewAndCopyFault(RecordingDocument& d) {
  TPaper& paper = d.Paper();
  TFlowImage& flow = *d.Flow();
  std::string fault;
  const int32_t active = paper.GetActiveLayerIndex();
  const CLayerData* layer = paper.GetLayer(active);
  if (layer != nullptr && layer->Store() != nullptr) {
    const CBlockVMTC& store = *layer->Store();
    // A read of the copy goes through a load of the active layer, as a stroke's does.
    paper.SyncFlowImage(&flow, active, false);
    const TMTC& image = flow.Image();
    // The store's pixels read whole (an uncommitted tile as its fill), then compared row by row.
    const int32_t w = store.Width(), h = store.Height();
    TMTC pixels(w, h);
    TPoint at{0, 0};
    SRectWH all{0, 0, w, h};
    int32_t differ = 0;
    if (w <= 0 || h <= 0) {
      // nothing to compare
    } else if (!pixels.IsValid() || !store.CopyToImage(pixels, at, all, 255, false)) {
      fault += " the store could not be read;";
    } else {
      const int32_t rows = std::min(h, image.Height()), columns = std::min(w, image.Width());
      differ = (h - rows) * w + rows * (w - columns);
      for (int32_t y = 0; y < rows; ++y) {
        const uint32_t* a = image.Pixel(0, y);
        const uint32_t* b = pixels.Pixel(0, y);
        if (std::memcmp(a, b, static_cast<size_t>(columns) * 4) == 0) continue;
        for (int32_t x = 0; x < columns; ++x) differ += a[x] != b[x] ? 1 : 0;
      }
    }
    TRect covered{};
    if (flow.WorkChannel().GetNonZeroBounds(covered)) fault += " the work channel holds coverage;";
    if (flow.layer != active || differ != 0)
      fault += " the copy holds layer " + std::to_string(flow.layer) + " for " + std::to_string(active) + ", " +
               std::to_string(differ) + " pixels differ;";
  }
  // A dissolving layer draws its pattern afresh from the origin of every rectangle composed (the
  // same rectangles, the same pattern): a picture refreshed in parts shows other dots than one
  // composed whole, and the comparison holds only for a stack without one.
  for (int32_t i = 0; i < paper.GetLayerCount(); ++i)
    if (const CLayerData* drawn = paper.GetLayer(i); drawn != nullptr && drawn->dissolve != 0 && drawn->visible != 0)
      return fault;
  const TTC& shown = paper.DisplayBuffer();
  static std::vector<uint32_t> before;  // kept between calls: its memory is reused
  CopyRows(shown, before);
  paper.ComposeRect(SRectWH{0, 0, shown.Width(), shown.Height()}, false);
  if (!SameRows(paper.DisplayBuffer(), before)) fault += " the picture shown is not the composed one;";
  return fault;
}

int32_t UndoCount(TPaper& paper) {
  const CUndoMngrEx* undo = paper.UndoMngr();
  return undo != nullptr ? undo->UndoCount() : 0;
}

int32_t RedoCount(TPaper& paper) {
  const CUndoMngrEx* undo = paper.UndoMngr();
  return undo != nullptr ? undo->RedoCount() : 0;
}

// The newest record of the undo list, or null.
const CUndoData* Newest(TPaper& paper) {
  CUndoData* record = nullptr;
  const CUndoMngrEx* undo = paper.UndoMngr();
  return undo != nullptr && undo->PeekUndo(record) ? record : nullptr;
}

// The recording so far played into a fresh document and compared with the recorded one; empty
// when they agree. The recorder writes the active layer and mask with the state of the next
// command, so a painting that ends on choosing a layer holds that choice in the document only.
std::string SweepReplayFault(RecordingDocument& a) {
  // The recording closed as a saved one is: with the end marker, so that a step refused at the
  // very end shows as a failed step and not as the end of the stream.
  std::vector<uint8_t> bytes = RecordedBytes(a.Events());
  bytes.push_back(kPcPaper);
  bytes.push_back(kPaperEndMarker);
  HeadlessPlaybackWindow b;
  if (!LoadStreamBytes(b.Paper(), bytes)) return "the stream was not loaded";
  CPlayer player(b.Paper(), &b);
  if (player.startLoaded() != kStartPlayStarted) return "the replay does not start";
  if (PlayToEnd(player) != kPlayStepEnded)
    return "the replay stopped at step " + std::to_string(b.Paper().EventMngr()->playStepCount);
  const std::vector<std::string> recorded = DocumentLines(a.Paper(), false);
  const std::vector<std::string> played = DocumentLines(b.Paper(), false);
  if (recorded != played) {
    std::string text = "the replay differs:" + Differences(recorded, played);
    // TF_UNDO_SWEEP_PIXELS: the first pixels that differ in each layer of the same store size.
    if (std::getenv("TF_UNDO_SWEEP_PIXELS") != nullptr) {
      for (int32_t i = 0; i < std::min(a.Paper().GetLayerCount(), b.Paper().GetLayerCount()); ++i) {
        const CLayerData* x = a.Paper().GetLayer(i);
        const CLayerData* y = b.Paper().GetLayer(i);
        if (x->Store() == nullptr || y->Store() == nullptr || x->StoreWidth() != y->StoreWidth() ||
            x->StoreHeight() != y->StoreHeight())
          continue;
        int32_t shown = 0, count = 0;
        for (int32_t py = 0; py < x->StoreHeight(); ++py)
          for (int32_t px = 0; px < x->StoreWidth(); ++px) {
            const uint32_t p = x->Store()->GetPixel(px, py), q = y->Store()->GetPixel(px, py);
            if (p == q) continue;
            ++count;
            if (shown++ >= 6) continue;
            char line[96];
            std::snprintf(line, sizeof line, "\n  layer %d at %d,%d: %08x recorded, %08x played", i, px, py, p, q);
            text += line;
          }
        if (count > 0) text += "\n  layer " + std::to_string(i) + ": " + std::to_string(count) + " pixels differ";
      }
    }
    return text;
  }
  return {};
}

// What a sweep painting makes and checks besides the copy and the view.
struct SweepOptions {
  // The commands drawn from; null: the kept paintings' (SceneSteps), drawn as they always were.
  const std::vector<SceneStep>* steps = nullptr;
  // The wider sweep: strokes of every kind every third command, and runs of redo alone after a
  // command that pushed nothing (the redo list it left must still play as recorded).
  bool wide = false;
  // Walk the commands in turn instead of at random (every command made, whatever the seed).
  bool inTurn = false;
  // Replay the recording so far after every command and every step and compare.
  bool replayEachStep = false;
  // The replay of the whole recording compared at the end.
  bool compareReplay = false;
  // Gets the (class, code) of every packet the painting recorded, undone ones included.
  std::set<std::pair<int, int>>* recorded = nullptr;
  // The orders (SweepOrderSteps): when given, the second command of every three is drawn from
  // them (the other draws as without them, the paintings without orders unchanged).
  const std::vector<SceneStep>* orders = nullptr;
  // Gets the names of the commands that ran (answered true), with how often.
  std::map<std::string, int32_t>* ran = nullptr;
  // When given, the painting stops before its next command once this says so (the sweep of the
  // kinds made: its paintings are checked whole in tests of their own).
  std::function<bool()> enough;
};

// The steps of the wider sweep drawn for every third command.
bool IsSweepStrokeStep(const SceneStep& step) {
  return step.cls == kPcStrokeStart4 || step.cls == kPcStrokeStart4i || step.cls == kPcStrokeStart2 ||
         step.cls == kPcStrokeStart2i;
}

// Records a seeded painting of count commands with undo and redo steps at random between them;
// empty when every check holds (after every command and every step), else the first that does
// not. The names of the commands whose records were undone go into undone.
std::string UndoRedoSweepFault(int32_t width, int32_t height, uint64_t seed, int32_t count,
                               std::set<std::string>& undone, const SweepOptions& options) {
  char head[160];
  std::snprintf(head, sizeof head, "seed %#llx, %d commands, %dx%d%s: ", static_cast<unsigned long long>(seed),
                count, width, height, options.wide ? " (wide)" : "");
  RecordingDocument a(width, height);
  if (!a.ok) return std::string(head) + "the document was not made";
  TPaper& paper = a.Paper();
  // The gradient fills paint with the colours a tool window would offer: stops normalised, as
  // every group a gradient list hands out is (the replay normalises the recorded stops).
  CColorSlotGroup stops(4);
  if (!stops.SetStop(0, 0x203040u, 65536, 255) || !stops.SetStop(1, 0xF0C020u, 65536, 160) || !stops.Normalize())
    return std::string(head) + "the gradient colours were not made";
  a.window.gradientStops = &stops;
  paper.UpdateGradation();
  const std::vector<SceneStep> kept = options.steps == nullptr ? SceneSteps() : std::vector<SceneStep>{};
  const std::vector<SceneStep>& steps = options.steps == nullptr ? kept : *options.steps;
  std::vector<const SceneStep*> strokes;
  for (const SceneStep& step : steps)
    if (IsSweepStrokeStep(step)) strokes.push_back(&step);
  const bool trace = std::getenv("TF_UNDO_SWEEP_TRACE") != nullptr;
  SceneRng rng(seed);
  // The packets recorded since the last look.
  uint32_t seen = 0;
  const bool tracePackets = std::getenv("TF_UNDO_SWEEP_TRACE_PACKETS") != nullptr;
  auto collect = [&] {
    const uint32_t end = static_cast<uint32_t>(a.Events().committed());
    if ((options.recorded != nullptr || tracePackets) && end > seen)
      a.Events().walkPackets(seen, end, [&](const SPacketFrame& f) {
        if (options.recorded != nullptr) options.recorded->insert({f.header.cls, f.header.code});
        if (tracePackets) std::fprintf(stderr, "    packet %d/%d, %d bytes\n", f.header.cls, f.header.code, f.length);
        return true;
      });
    seen = end;
  };
  // The command that pushed each record on the undo list, newest last; undone ones move over.
  std::vector<std::string> undoNames, redoNames;
  int32_t nextInTurn = 0;
  // TF_UNDO_SWEEP_FIGURES: a line a painting with what it made and compared.
  struct Figures {
    int32_t commands = 0, ran = 0, orders = 0, steps = 0, replays = 0;
  } figures;
  const bool printFigures = std::getenv("TF_UNDO_SWEEP_FIGURES") != nullptr;
  auto says = [&](const std::string& fault) {
    if (printFigures)
      std::fprintf(stderr, "FIGURES %dx%d seed %#llx: %d commands (%d ran, %d orders), %d steps, %d replays%s\n",
                   width, height, static_cast<unsigned long long>(seed), figures.commands, figures.ran,
                   figures.orders, figures.steps, figures.replays, fault.empty() ? "" : ", FAULT");
    return fault;
  };
  for (int32_t i = 0; i < count; ++i) {
    if (options.enough && options.enough()) break;
    const SceneStep* chosen = nullptr;
    const bool order = options.orders != nullptr && !options.orders->empty() && i % 3 == 1;
    if (order) {
      chosen = &(*options.orders)[rng.Next() % options.orders->size()];
    } else if (!options.wide) {
      chosen = (i % 3 == 0) ? &steps[1] : &steps[rng.Next() % steps.size()];
    } else if (i % 3 == 0 && !strokes.empty()) {
      chosen = strokes[rng.Next() % strokes.size()];
    } else if (options.inTurn) {
      chosen = &steps[static_cast<size_t>(nextInTurn++) % steps.size()];
    } else {
      chosen = &steps[rng.Next() % steps.size()];
    }
    const SceneStep& step = *chosen;
    const CUndoData* newest = Newest(paper);
    const int32_t redoBefore = RedoCount(paper);
    bool ran = step.run(a, rng);
    // Walking the commands in turn, one refused here is tried again (its draws differ).
    for (int32_t attempt = 1; options.inTurn && !ran && attempt < 6; ++attempt) ran = step.run(a, rng);
    collect();
    if (options.ran != nullptr && ran) ++(*options.ran)[step.name];
    ++figures.commands;
    figures.ran += ran ? 1 : 0;
    figures.orders += order ? 1 : 0;
    if (trace)
      std::fprintf(stderr, "%d %s %d (active %d of %d) stream %d, %d steps, %d undo records\n", i, step.name, ran,
                   paper.GetActiveLayerIndex(), paper.GetLayerCount(), a.Events().committed(),
                   a.Events().getUndoSteps(), UndoCount(paper));
    // A new newest record, or a redo list cut short (a push clears it): the newest record's
    // address alone can come back, when the record it had was freed and a new one took its place,
    // and the painting drawn from a seed would then hang on the heap's history.
    const bool pushed = Newest(paper) != newest || RedoCount(paper) < redoBefore;
    if (order) {
      // An order may undo records and push several: its name stands for what it left.
      while (static_cast<int32_t>(undoNames.size()) > UndoCount(paper)) undoNames.pop_back();
      while (static_cast<int32_t>(undoNames.size()) < UndoCount(paper)) undoNames.push_back(step.name);
      if (pushed && !undoNames.empty()) undoNames.back() = step.name;
      while (static_cast<int32_t>(redoNames.size()) > RedoCount(paper)) redoNames.erase(redoNames.begin());
      while (static_cast<int32_t>(redoNames.size()) < RedoCount(paper)) redoNames.push_back(step.name);
    } else if (pushed) {
      // A new record: the redo list went with it.
      undoNames.push_back(step.name);
      redoNames.clear();
    }
    // Records dropped at the old end are forgotten there.
    while (static_cast<int32_t>(undoNames.size()) > UndoCount(paper)) undoNames.erase(undoNames.begin());
    // The command leaves the copy and the view as an undo step must: a drift found at an undo
    // may have begun at the command before it.
    if (const std::string fault = ViewAndCopyFault(a); !fault.empty())
      return says(std::string(head) + "after command " + std::to_string(i) + " '" + step.name + "':" + fault);
    figures.replays += options.replayEachStep ? 1 : 0;
    if (options.replayEachStep)
      if (const std::string fault = SweepReplayFault(a); !fault.empty())
        return says(std::string(head) + "after command " + std::to_string(i) + " '" + step.name + "', " + fault);
    const uint32_t roll = rng.Next() % 8;
    // Undo one step (roll 0), several (1), or several and redo some of them (2); in the wider
    // sweep, after a command that pushed nothing and kept a redo list, redo alone (roll 3).
    int32_t back = 0, forth = 0;
    if (roll == 0) {
      back = 1;
    } else if (roll == 1 || roll == 2) {
      back = rng.Range(2, 5);
      forth = roll == 2 ? rng.Range(1, back) : 0;
    } else if (options.wide && roll == 3 && !pushed && redoBefore > 0) {
      forth = rng.Range(1, redoBefore);
    } else {
      continue;
    }
    for (int32_t k = 0; k < back + forth; ++k) {
      const bool undoing = k < back;
      if (undoing ? !paper.CanUndo(paper.GetActiveLayerIndex()) : !paper.CanRedo(paper.GetActiveLayerIndex())) break;
      std::string name = undoing ? (undoNames.empty() ? "?" : undoNames.back())
                                 : (redoNames.empty() ? "?" : redoNames.back());
      SRectWH rect{};
      const bool done = undoing ? paper.Undo(a.Flow(), paper.GetActiveLayerIndex(), rect)
                                : paper.Redo(a.Flow(), paper.GetActiveLayerIndex(), rect);
      collect();
      if (!done)
        return says(std::string(head) + "after command " + std::to_string(i) + " '" + step.name + "', the " +
                    (undoing ? "undo" : "redo") + " of '" + name + "' failed");
      ++figures.steps;
      if (trace)
        std::fprintf(stderr, "  %s %s: stream %d, %d steps, %d undo records\n", undoing ? "undo" : "redo",
                     name.c_str(), a.Events().committed(), a.Events().getUndoSteps(), UndoCount(paper));
      if (undoing) {
        undone.insert(name);
        if (!undoNames.empty()) undoNames.pop_back();
        redoNames.push_back(name);
      } else {
        if (!redoNames.empty()) redoNames.pop_back();
        undoNames.push_back(name);
      }
      const std::string what = std::string(undoing ? "undo" : "redo") + " of '" + name + "'";
      if (const std::string fault = ViewAndCopyFault(a); !fault.empty())
        return says(std::string(head) + "after command " + std::to_string(i) + ", " + what + ":" + fault);
      figures.replays += options.replayEachStep ? 1 : 0;
      if (options.replayEachStep)
        if (const std::string fault = SweepReplayFault(a); !fault.empty())
          return says(std::string(head) + "after command " + std::to_string(i) + " '" + step.name + "', " + what +
                      ", " + fault);
    }
  }
  if (!options.compareReplay) return says({});
  // The recording holds no undone step: its replay is the same document by the other road.
  ++figures.replays;
  if (const std::string fault = SweepReplayFault(a); !fault.empty()) return says(std::string(head) + fault);
  return says({});
}

SweepOptions SeededSweepOptions(bool compareReplay) {
  SweepOptions options;
  options.compareReplay = compareReplay;
  options.replayEachStep = std::getenv("TF_UNDO_SWEEP_EACH_STEP") != nullptr;
  return options;
}

std::string UndoRedoSweepFault(int32_t width, int32_t height, uint64_t seed, int32_t count,
                               std::set<std::string>& undone, bool compareReplay) {
  return UndoRedoSweepFault(width, height, seed, count, undone, SeededSweepOptions(compareReplay));
}

// TF_UNDO_SWEEP_SEED (with TF_UNDO_SWEEP_COMMANDS and TF_UNDO_SWEEP_SIZE=WxH) looks at one painting;
// TF_UNDO_SWEEP_TRACE prints its commands and steps.
TEST(UndoRedoSweep, OnePaintingNamedByTheEnvironment) {
  const char* one = std::getenv("TF_UNDO_SWEEP_SEED");
  if (one == nullptr) GTEST_SKIP() << "TF_UNDO_SWEEP_SEED not set";
  PaperTestScope scope;
  scope.host.settings.undoMax = 12;
  const char* commands = std::getenv("TF_UNDO_SWEEP_COMMANDS");
  const char* size = std::getenv("TF_UNDO_SWEEP_SIZE");
  int32_t w = 96, h = 72;
  if (size != nullptr) std::sscanf(size, "%dx%d", &w, &h);
  std::set<std::string> undone;
  // TF_UNDO_SWEEP_WIDE: a painting of the wider sweep (TF_UNDO_SWEEP_WIDE=turn: its commands in
  // turn, as the coverage paintings make them).
  const char* wide = std::getenv("TF_UNDO_SWEEP_WIDE");
  std::unique_ptr<SweepHostScope> sweepHost;
  if (wide != nullptr) sweepHost = std::make_unique<SweepHostScope>(scope.host);
  const bool inTurn = wide != nullptr && std::strcmp(wide, "turn") == 0;
  const std::vector<SceneStep> steps = wide != nullptr ? SweepSteps(inTurn) : std::vector<SceneStep>{};
  SweepOptions options;
  options.steps = wide != nullptr ? &steps : nullptr;
  options.wide = wide != nullptr;
  options.inTurn = inTurn;
  options.compareReplay = std::getenv("TF_UNDO_SWEEP_NO_REPLAY") == nullptr;
  options.replayEachStep = std::getenv("TF_UNDO_SWEEP_EACH_STEP") != nullptr;
  // TF_UNDO_SWEEP_ORDERS: the orders among the wider sweep's commands.
  const std::vector<SceneStep> orders = SweepOrderSteps();
  if (wide != nullptr && std::getenv("TF_UNDO_SWEEP_ORDERS") != nullptr) options.orders = &orders;
  EXPECT_EQ(UndoRedoSweepFault(w, h, std::strtoull(one, nullptr, 0), commands ? std::atoi(commands) : 60, undone,
                               options),
            "");
  // TF_UNDO_SWEEP_DEBUG: the last lines the program said on the developer output.
  if (std::getenv("TF_UNDO_SWEEP_DEBUG") != nullptr) {
    const size_t n = scope.debugLines.size();
    for (size_t i = n > 20 ? n - 20 : 0; i < n; ++i) std::fprintf(stderr, "debug: %s", scope.debugLines[i].c_str());
  }
}

struct SweepCanvas {
  int32_t width, height;
};

std::string CanvasName(const SweepCanvas& c) { return std::to_string(c.width) + "x" + std::to_string(c.height); }

// Painting i of the seeded sweep on the canvas, recorded with its checks; empty when they hold.
std::string SeededSweepFault(const SweepCanvas& canvas, int32_t i, std::set<std::string>& undone,
                             const SweepOptions& options) {
  const uint64_t seed = 0x0dd5eed0ull + static_cast<uint64_t>(i) * 104729u + static_cast<uint64_t>(canvas.width);
  const int32_t commands = 60 + (i * 53) % 90;
  return UndoRedoSweepFault(canvas.width, canvas.height, seed, commands, undone, options);
}

// TF_UNDO_SWEEP_COUNT paintings on the canvas (6 unless set), those of the block (painting i in
// block i % kSeededBlocks); with compareReplay each recording is also replayed and compared with
// the recorded document.
constexpr int32_t kSeededBlocks = 3;

struct SeededBlock {
  SweepCanvas canvas;
  int32_t block;
};

void SweepPaintings(const SeededBlock& b, bool compareReplay) {
  PaperTestScope scope;
  scope.host.settings.undoMax = 12;
  const int32_t count = std::getenv("TF_UNDO_SWEEP_COUNT") ? std::atoi(std::getenv("TF_UNDO_SWEEP_COUNT")) : 6;
  std::set<std::string> undone;
  int32_t failed = 0;
  for (int32_t i = b.block; i < count; i += kSeededBlocks) {
    const std::string fault = SeededSweepFault(b.canvas, i, undone, SeededSweepOptions(compareReplay));
    if (fault.empty()) continue;
    if (++failed <= 4) ADD_FAILURE() << fault;
  }
  EXPECT_EQ(failed, 0);
}

// A test a block, so that the test processes spread them.
class UndoRedoSweepOnCanvas : public ::testing::TestWithParam<SeededBlock> {};

TEST_P(UndoRedoSweepOnCanvas, SeededPaintingsWithUndoAndRedoKeepTheCopyAndTheView) {
  SweepPaintings(GetParam(), false);
}

// The same paintings, each recorded document compared with the replay of its recording.
TEST_P(UndoRedoSweepOnCanvas, SeededPaintingsWithUndoAndRedoReplayAsRecorded) {
  SweepPaintings(GetParam(), true);
}

std::vector<SeededBlock> SeededBlocks() {
  std::vector<SeededBlock> blocks;
  for (const SweepCanvas canvas : {SweepCanvas{96, 72}, SweepCanvas{64, 40}})
    for (int32_t block = 0; block < kSeededBlocks; ++block) blocks.push_back({canvas, block});
  return blocks;
}

INSTANTIATE_TEST_SUITE_P(Canvases, UndoRedoSweepOnCanvas, ::testing::ValuesIn(SeededBlocks()),
                         [](const ::testing::TestParamInfo<SeededBlock>& info) {
                           return CanvasName(info.param.canvas) + "_" + std::to_string(info.param.block);
                         });

// Those paintings reach the undo of the layer steps that move the stack under the copy. Each
// painting goes only as far as it must: the test ends once every one was undone, the paintings
// being checked whole by the tests above. The three that undo them all go first.
TEST(UndoRedoSweep, SeededPaintingsUndoTheLayerStepsThatMoveTheStack) {
  PaperTestScope scope;
  scope.host.settings.undoMax = 12;
  const char* const names[] = {"stroke",       "add layer",  "new layer",
                               "delete layer", "move layer", "duplicate layer"};
  std::set<std::string> undone;
  auto everyOneUndone = [&] {
    return std::all_of(std::begin(names), std::end(names),
                       [&](const char* name) { return undone.count(name) != 0; });
  };
  SweepOptions options = SeededSweepOptions(false);
  options.enough = everyOneUndone;
  struct Painting {
    SweepCanvas canvas;
    int32_t index;
  };
  std::vector<Painting> paintings = {{{96, 72}, 2}, {{64, 40}, 3}, {{64, 40}, 5}};
  for (const SweepCanvas canvas : {SweepCanvas{96, 72}, SweepCanvas{64, 40}})
    for (int32_t i = 0; i < 6; ++i) paintings.push_back({canvas, i});
  for (const Painting& p : paintings) {
    if (everyOneUndone()) break;
    EXPECT_EQ(SeededSweepFault(p.canvas, p.index, undone, options), "");
  }
  for (const char* name : names) EXPECT_TRUE(undone.count(name) != 0) << name << " was never undone";
}

// Paintings of longer sweeps that each found a way for the recorded document to part from its
// replay: a watercolour dab near a layer's edge after an undone turn left the working copy taller
// than the layer (0xe0aab49), a watercolour stroke after an undone larger layer (0xdd5ef10), the
// one gradient fill of a painting (0xdd5ef30).
TEST(UndoRedoSweep, PaintingsThatPartedFromTheirReplaysReplayAsRecorded) {
  PaperTestScope scope;
  scope.host.settings.undoMax = 12;
  struct Painting {
    uint64_t seed;
    int32_t width, height, commands;
  };
  for (const Painting& p : {Painting{0xe0aab49u, 64, 40, 99}, Painting{0xdd5ef10u, 64, 40, 60},
                            Painting{0xdd5ef30u, 96, 72, 60}}) {
    std::set<std::string> undone;
    EXPECT_EQ(UndoRedoSweepFault(p.width, p.height, p.seed, p.commands, undone, true), "");
  }
}

// Each command kind on a painted document: the undo gives back the document as it was before the
// command (every layer's pixels and attributes, the masks and the selection), the redo the
// document it made; the copy holds the active layer after both. The commands in kCommandGroups
// tests, command s in group s % kCommandGroups, so that the test processes spread them.
constexpr int32_t kCommandGroups = 8;

class UndoRedoSweepCommands : public ::testing::TestWithParam<int32_t> {};

TEST_P(UndoRedoSweepCommands, EachCommandUndoneAndRedoneGivesBackItsDocuments) {
  PaperTestScope scope;
  scope.host.settings.undoMax = 50;
  const std::vector<SceneStep> steps = SceneSteps();
  const int32_t group = GetParam();
  auto inGroup = [&](size_t s) { return static_cast<int32_t>(s % kCommandGroups) == group; };
  std::map<std::string, int32_t> checked;
  for (int32_t round = 0; round < 2; ++round) {
    for (size_t s = 0; s < steps.size(); ++s) {
      if (!inGroup(s)) continue;
      const SceneStep& step = steps[s];
      SCOPED_TRACE(std::string(step.name) + ", round " + std::to_string(round));
      RecordingDocument d(72, 56);
      ASSERT_TRUE(d.ok);
      // A painted document of several layers, a selection and a mask.
      RecordPainting(d, 0xd0c5eedull + round * 31 + s, 16, false);
      TPaper& paper = d.Paper();
      SceneRng prepare(0xadd5eedull + round * 7 + s);
      for (int32_t k = 0; k < 3; ++k) {
        ASSERT_TRUE(paper.AddLayer(d.Flow(), prepare.Range(0, paper.GetLayerCount()), true, true, 200, 3,
                                   paper.canvasHeight, paper.canvasWidth));
        steps[1].run(d, prepare);  // a stroke on it
      }
      SceneRng rng(0x5eedull * (round + 1) + s);
      // The selection in force and the active mask come back with every step, as everything else.
      const bool withSelection = true;
      std::vector<std::string> before;
      int32_t maskBefore = -1;
      bool ran = false;
      for (int32_t attempt = 0; attempt < 6 && !ran; ++attempt) {
        before = DocumentLines(paper, false, withSelection);
        maskBefore = paper.GetActiveMaskIndex();
        const CUndoData* newest = Newest(paper);
        ran = step.run(d, rng) && Newest(paper) != newest;
      }
      if (!ran) continue;  // refused here, or records nothing to undo
      const std::vector<std::string> after = DocumentLines(paper, false, withSelection);
      const int32_t maskAfter = paper.GetActiveMaskIndex();
      SRectWH rect{};
      ASSERT_TRUE(paper.Undo(d.Flow(), paper.GetActiveLayerIndex(), rect));
      EXPECT_EQ(DocumentLines(paper, false, withSelection), before)
          << Differences(before, DocumentLines(paper, false, withSelection));
      EXPECT_EQ(paper.GetActiveMaskIndex(), maskBefore);
      EXPECT_EQ(ViewAndCopyFault(d), "");
      ASSERT_TRUE(paper.Redo(d.Flow(), paper.GetActiveLayerIndex(), rect));
      EXPECT_EQ(DocumentLines(paper, false, withSelection), after)
          << Differences(after, DocumentLines(paper, false, withSelection));
      EXPECT_EQ(paper.GetActiveMaskIndex(), maskAfter);
      EXPECT_EQ(ViewAndCopyFault(d), "");
      ++checked[step.name];
    }
  }
  // Every command that keeps an undo record was checked at least once (in the group of its step;
  // one that no step makes, in the first group).
  for (const char* name : {"stroke", "add layer", "new layer", "duplicate layer", "delete layer", "move layer",
                           "opacity", "blend mode", "visibility", "select rectangle", "new mask", "fill layer",
                           "canvas size", "merge down", "turn 90", "scale"}) {
    const auto at =
        std::find_if(steps.begin(), steps.end(), [&](const SceneStep& s) { return s.name == std::string(name); });
    if (at == steps.end() ? group == 0 : inGroup(static_cast<size_t>(at - steps.begin()))) {
      EXPECT_GT(checked[name], 0) << name;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Groups, UndoRedoSweepCommands, ::testing::Range(0, kCommandGroups));

// ---- The wider sweep: every command the recorder can write ----

// TF_UNDO_SWEEP_CANVASES ("WxH,WxH,...") in place of the canvases given.
std::vector<SweepCanvas> CanvasesFromEnvironment(std::vector<SweepCanvas> canvases) {
  const char* text = std::getenv("TF_UNDO_SWEEP_CANVASES");
  if (text == nullptr) return canvases;
  canvases.clear();
  for (const char* p = text; *p != 0;) {
    SweepCanvas c{};
    if (std::sscanf(p, "%dx%d", &c.width, &c.height) == 2 && c.width > 0 && c.height > 0) canvases.push_back(c);
    const char* comma = std::strchr(p, ',');
    if (comma == nullptr) break;
    p = comma + 1;
  }
  return canvases;
}

int32_t SweepEnvironmentNumber(const char* name, int32_t fallback) {
  const char* text = std::getenv(name);
  return text != nullptr ? std::atoi(text) : fallback;
}

// The seed of painting i of the wider sweep on a canvas.
uint64_t WideSeed(const SweepCanvas& c, int32_t i) {
  return 0x31de5eedull + static_cast<uint64_t>(i) * 7727u + static_cast<uint64_t>(c.width) * 131u +
         static_cast<uint64_t>(c.height);
}

// Paintings first .. first + count - 1 of the wider sweep on the canvas; the faults found (at most
// four reported), each with its seed.
int32_t SweepWidePaintings(const SweepCanvas& canvas, int32_t first, int32_t count, int32_t commands,
                           std::set<std::string>& undone, bool withOrders) {
  const std::vector<SceneStep> steps = SweepSteps(false);
  SweepOptions options;
  options.steps = &steps;
  options.wide = true;
  options.compareReplay = true;
  options.replayEachStep = std::getenv("TF_UNDO_SWEEP_EACH_STEP") != nullptr;
  const std::vector<SceneStep> orders = SweepOrderSteps();
  if (withOrders) options.orders = &orders;
  int32_t failed = 0;
  for (int32_t i = first; i < first + count; ++i) {
    const int32_t n = commands > 0 ? commands : 60 + (i * 53) % 141;  // 60 to 200
    const std::string fault = UndoRedoSweepFault(canvas.width, canvas.height, WideSeed(canvas, i), n, undone, options);
    if (fault.empty()) continue;
    if (++failed <= 4) ADD_FAILURE() << fault;
    if (std::getenv("TF_UNDO_SWEEP_LIST") != nullptr) std::fprintf(stderr, "FAULT %s\n", fault.c_str());
  }
  return failed;
}

// One block of paintings on one canvas; the blocks spread over the test processes. The block's
// paintings are TF_UNDO_SWEEP_COUNT (the block's own number unless set) of TF_UNDO_SWEEP_COMMANDS
// commands (60 to 200 unless set) from painting TF_UNDO_SWEEP_FIRST on; TF_UNDO_SWEEP_CANVASES
// ("WxH,...") sweeps other canvases (the 96x72 blocks then take their own paintings of each, the
// other blocks stand aside); TF_UNDO_SWEEP_EACH_STEP replays the recording after every command and
// step; TF_UNDO_SWEEP_ORDERS draws every third command from the orders (SweepOrderSteps).
// A long run split over processes gives each its own TF_UNDO_SWEEP_FIRST, for instance
// TF_UNDO_SWEEP_CANVASES=96x72,17x300,301x7,257x129 TF_UNDO_SWEEP_COMMANDS=200
// TF_UNDO_SWEEP_COUNT=25 and TF_UNDO_SWEEP_FIRST=0, 100, 200, 300, 400 in five processes (four
// blocks of 25 paintings a canvas each): 2,000 paintings.
struct WideBlock {
  SweepCanvas canvas;
  int32_t block;
  int32_t paintings;  // unless TF_UNDO_SWEEP_COUNT says
};

class UndoRedoWideSweep : public ::testing::TestWithParam<WideBlock> {};

TEST_P(UndoRedoWideSweep, EveryCommandKindUndoneAndRedoneReplaysAsRecorded) {
  PaperTestScope scope;
  scope.host.settings.undoMax = 12;
  const WideBlock& w = GetParam();
  const SweepHostScope sweepHost(scope.host);
  const int32_t count = SweepEnvironmentNumber("TF_UNDO_SWEEP_COUNT", w.paintings);
  const int32_t commands = SweepEnvironmentNumber("TF_UNDO_SWEEP_COMMANDS", 0);
  const int32_t first = SweepEnvironmentNumber("TF_UNDO_SWEEP_FIRST", 0) + w.block * count;
  const bool named = std::getenv("TF_UNDO_SWEEP_CANVASES") != nullptr;
  // Canvases from the environment are swept by the blocks of the first canvas alone, each block
  // its own paintings.
  if (named && (w.canvas.width != 96 || w.canvas.height != 72))
    GTEST_SKIP() << "the canvases come from TF_UNDO_SWEEP_CANVASES: the 96x72 blocks sweep them";
  const std::vector<SweepCanvas> canvases = CanvasesFromEnvironment({w.canvas});
  std::set<std::string> undone;
  int32_t failed = 0;
  // TF_UNDO_SWEEP_ORDERS: the orders among the commands (the long run's paintings).
  const bool withOrders = std::getenv("TF_UNDO_SWEEP_ORDERS") != nullptr;
  for (const SweepCanvas& c : canvases) failed += SweepWidePaintings(c, first, count, commands, undone, withOrders);
  EXPECT_EQ(failed, 0) << "of " << count * static_cast<int32_t>(canvases.size()) << " paintings"
                       << (named ? " (canvases from the environment)" : "");
}

// The blocks: paintings 0 to 11 of the usual canvas and of 257x129, 0 to 5 of the others, in
// blocks small enough to spread. Odd canvases found faults that the usual ones hid: a wand mask
// the size of the working copy (257x129), rows and columns of one tile (17x300, 301x7).
std::vector<WideBlock> WideBlocks() {
  struct Sweep {
    SweepCanvas canvas;
    int32_t paintings, perBlock;
  };
  std::vector<WideBlock> blocks;
  for (const Sweep& s : {Sweep{{96, 72}, 12, 3}, Sweep{{64, 40}, 6, 3}, Sweep{{17, 300}, 6, 2},
                         Sweep{{301, 7}, 6, 3}, Sweep{{257, 129}, 12, 1}})
    for (int32_t block = 0; block * s.perBlock < s.paintings; ++block)
      blocks.push_back({s.canvas, block, s.perBlock});
  return blocks;
}

INSTANTIATE_TEST_SUITE_P(Blocks, UndoRedoWideSweep, ::testing::ValuesIn(WideBlocks()),
                         [](const ::testing::TestParamInfo<WideBlock>& info) {
                           return CanvasName(info.param.canvas) + "_" + std::to_string(info.param.block);
                         });

// A few paintings of the wider sweep whose recording is replayed and compared after every command
// and every undo and redo step, not only at the end; a test each.
struct SoFarPainting {
  SweepCanvas canvas;
  int32_t index;
};

class UndoRedoWideSweepSoFar : public ::testing::TestWithParam<SoFarPainting> {};

TEST_P(UndoRedoWideSweepSoFar, RecordingSoFarReplaysAfterEveryCommandAndStep) {
  PaperTestScope scope;
  scope.host.settings.undoMax = 12;
  const SweepHostScope sweepHost(scope.host);
  const std::vector<SceneStep> steps = SweepSteps(false);
  SweepOptions options;
  options.steps = &steps;
  options.wide = true;
  options.replayEachStep = true;
  options.compareReplay = true;
  std::set<std::string> undone;
  const SweepCanvas& c = GetParam().canvas;
  EXPECT_EQ(UndoRedoSweepFault(c.width, c.height, WideSeed(c, GetParam().index), 40, undone, options), "");
}

INSTANTIATE_TEST_SUITE_P(Paintings, UndoRedoWideSweepSoFar,
                         ::testing::Values(SoFarPainting{{48, 36}, 1000}, SoFarPainting{{48, 36}, 1001},
                                           SoFarPainting{{19, 61}, 1000}, SoFarPainting{{19, 61}, 1001}),
                         [](const ::testing::TestParamInfo<SoFarPainting>& info) {
                           return CanvasName(info.param.canvas) + "_" + std::to_string(info.param.index);
                         });

// Paintings of the wider sweep with the orders among their commands: a gradient fill undone, or
// made in another open document, before gradation strokes of both engines; texts at the layer's
// edges, drawn and as a selection; selections grown and shrunk in their store after undone turns,
// resolution changes and masks from layers; fills under a commit budget. Each recording replays
// as its document, at the end on the odd canvases and after every command and step on a small one;
// a test each.
struct OrdersPainting {
  SweepCanvas canvas;
  int32_t commands;
  bool eachStep;
};

const OrdersPainting kOrdersPaintings[] = {{{96, 72}, 30, false},
                                           {{17, 300}, 30, false},
                                           {{301, 7}, 30, false},
                                           {{257, 129}, 30, false},
                                           {{48, 36}, 24, true}};

std::string OrdersPaintingFault(const OrdersPainting& p, SweepOptions options,
                                const std::vector<SceneStep>& steps, const std::vector<SceneStep>& orders) {
  options.steps = &steps;
  options.orders = &orders;
  options.wide = true;
  options.replayEachStep = p.eachStep;
  std::set<std::string> undone;
  return UndoRedoSweepFault(p.canvas.width, p.canvas.height, WideSeed(p.canvas, 3000), p.commands, undone,
                            options);
}

class UndoRedoWideSweepOrders : public ::testing::TestWithParam<OrdersPainting> {};

TEST_P(UndoRedoWideSweepOrders, OrdersThatPartedRecordingsFromTheirReplaysReplayAsRecorded) {
  PaperTestScope scope;
  scope.host.settings.undoMax = 12;
  const SweepHostScope sweepHost(scope.host);
  SweepOptions options;
  options.compareReplay = true;
  EXPECT_EQ(OrdersPaintingFault(GetParam(), options, SweepSteps(false), SweepOrderSteps()), "");
}

INSTANTIATE_TEST_SUITE_P(Paintings, UndoRedoWideSweepOrders, ::testing::ValuesIn(kOrdersPaintings),
                         [](const ::testing::TestParamInfo<OrdersPainting>& info) {
                           return CanvasName(info.param.canvas) + (info.param.eachStep ? "_EachStep" : "");
                         });

// Each order runs in those paintings (the text orders only with the text face). Each painting goes
// only as far as it must: the test ends once every order ran, the paintings being checked whole by
// the tests above.
TEST(UndoRedoWideSweep, EachOrderRunsInThePaintingsWithOrders) {
  PaperTestScope scope;
  scope.host.settings.undoMax = 12;
  const SweepHostScope sweepHost(scope.host);
  const std::vector<SceneStep> steps = SweepSteps(false);
  const std::vector<SceneStep> orders = SweepOrderSteps();
  const bool face = HaveSweepFace();
  std::map<std::string, int32_t> ran;
  auto everyOrderRan = [&] {
    return std::all_of(orders.begin(), orders.end(), [&](const SceneStep& order) {
      return (!face && std::string(order.name).find("text") != std::string::npos) || ran[order.name] > 0;
    });
  };
  SweepOptions options;
  options.ran = &ran;
  options.enough = everyOrderRan;
  for (const OrdersPainting& p : kOrdersPaintings) {
    if (everyOrderRan()) break;
    EXPECT_EQ(OrdersPaintingFault(p, options, steps, orders), "");
  }
  for (const SceneStep& order : orders) {
    if (!face && std::string(order.name).find("text") != std::string::npos) continue;
    EXPECT_GT(ran[order.name], 0) << order.name << " never ran";
  }
}

// The (class, code) pairs of the event kinds the recorder writes: every pair the kind table names,
// the stroke starts of both engines (with and without interpolation), the points packets, and
// every filter id in the class its parameters take. Left out only the pairs no command of this
// program writes, which older recordings alone carry.
std::set<std::pair<int, int>> RecorderPairs() {
  static const std::set<std::pair<int, int>> olderOnly = {
      {kPcPaper, 0},  // the older new document (this program writes 2/8)
      {kPcPaper, 6},  // the older canvas cut and merge of the visible layers (2/11 and 2/10 now)
      {kPcPaper, 7},
      {kPcImage, 0},  // named as a kind, no packet
      {kPcMask, 17},     // the older ellipse selection (both ellipses write 10/19 now)
      {kPcChannel, 1},   // the wand over the layer's store: played, the wand records 13/3
      {kPcPaper, kPaperEndMarker},  // closes a saved recording; no command writes it
      // Filters of the second generation (played, never recorded), and the first colour balance
      // and luminance to alpha, whose replays record today's events.
      {kPcFilter2, 10}, {kPcFilter2, 32}, {kPcFilter2, 34}, {kPcFilter4, 33}, {kPcFilter4, 36},
      {kPcFilter6, 35}, {kPcFilter6, 37}, {kPcFilter6, 38}, {kPcFilterBlock, 39}, {kPcFilter4, 17},
      {kPcFilter0, 52},
  };
  std::set<std::pair<int, int>> pairs;
  for (int cls = 1; cls < 256; ++cls) {
    if (cls == kPcPointsMore || cls == kPcPointsLast) continue;
    const bool filter = cls == kPcFilter0 || cls == kPcFilter2 || cls == kPcFilter4 || cls == kPcFilter6 ||
                        cls == kPcFilterBlock;
    for (int code = 0; code < 256; ++code) {
      if (getEventKind(static_cast<uint8_t>(cls), static_cast<uint8_t>(code)) == 0) continue;
      if (filter && FilterClassOfId(static_cast<uint8_t>(code)) != cls) continue;
      if (olderOnly.count({cls, code}) != 0) continue;
      pairs.insert({cls, code});
    }
  }
  // The stroke starts name no kind of their own; their points do.
  for (const int cls : {kPcStrokeStart2, kPcStrokeStart2i, kPcStrokeStart4, kPcStrokeStart4i}) pairs.insert({cls, 0});
  pairs.insert({kPcPointsMore, 16});
  pairs.insert({kPcPointsLast, 16});
  pairs.insert({kPcPointsLast, 1});
  return pairs;
}

// The paintings that walk every command in turn, with undo and redo between (every third command
// a stroke: each command comes about twice a painting).
struct KindsPainting {
  SweepCanvas canvas;
  int32_t index;
};

const KindsPainting kKindsPaintings[] = {{{96, 72}, 2000}, {{96, 72}, 2001}, {{57, 83}, 2000}, {{57, 83}, 2001}};

std::string KindsPaintingFault(const KindsPainting& p, SweepOptions options,
                               const std::vector<SceneStep>& steps) {
  options.steps = &steps;
  options.wide = true;
  options.inTurn = true;
  std::set<std::string> undone;
  const int32_t commands = static_cast<int32_t>(steps.size()) * 3 + 30;
  return UndoRedoSweepFault(p.canvas.width, p.canvas.height, WideSeed(p.canvas, p.index), commands, undone,
                            options);
}

// Each of those paintings replays as recorded, checked after every command and step as the wider
// sweep's are; a test each.
class UndoRedoWideSweepKinds : public ::testing::TestWithParam<KindsPainting> {};

TEST_P(UndoRedoWideSweepKinds, PaintingsThatMakeEveryKindReplayAsRecorded) {
  PaperTestScope scope;
  scope.host.settings.undoMax = 12;
  const SweepHostScope sweepHost(scope.host);
  SweepOptions options;
  options.compareReplay = true;
  EXPECT_EQ(KindsPaintingFault(GetParam(), options, SweepSteps(true)), "");
}

INSTANTIATE_TEST_SUITE_P(Paintings, UndoRedoWideSweepKinds, ::testing::ValuesIn(kKindsPaintings),
                         [](const ::testing::TestParamInfo<KindsPainting>& info) {
                           return CanvasName(info.param.canvas) + "_" + std::to_string(info.param.index);
                         });

// Those paintings make every kind the recorder writes (a kind added to the table and not to the
// sweep fails here). Each painting goes only as far as it must: the test ends once every kind
// was made, the paintings being checked whole by the tests above. The second goes first: it
// makes all but one kind, and the third makes that one.
TEST(UndoRedoWideSweep, SweepMakesEveryKindTheRecorderWrites) {
  PaperTestScope scope;
  scope.host.settings.undoMax = 12;
  const SweepHostScope sweepHost(scope.host);
  const std::vector<SceneStep> steps = SweepSteps(true);
  // Without the text face the text makers draw nothing: their kinds are said, not failed.
  const bool face = HaveSweepFace();
  if (!face) std::printf("%s is not installed: text drawn and text selected are not checked\n", kSweepFace);
  std::set<std::pair<int, int>> wanted;
  for (const auto& [cls, code] : RecorderPairs())
    if (face || cls != kPcChannel || (code != 16 && code != 17)) wanted.insert({cls, code});
  std::set<std::pair<int, int>> recorded;
  // The last points of a stroke stand for 48/16 with any count above 1.
  auto made = [&](const std::pair<int, int>& pair) {
    return pair == std::pair<int, int>{kPcPointsLast, 16}
               ? std::any_of(recorded.begin(), recorded.end(),
                             [](const auto& p) { return p.first == kPcPointsLast && p.second > 1; })
               : recorded.count(pair) != 0;
  };
  auto everyKindMade = [&] { return std::all_of(wanted.begin(), wanted.end(), made); };
  SweepOptions options;
  options.recorded = &recorded;
  options.enough = everyKindMade;
  for (const size_t i : {1, 2, 0, 3}) {
    if (everyKindMade()) break;
    EXPECT_EQ(KindsPaintingFault(kKindsPaintings[i], options, steps), "");
  }
  std::string missing;
  for (const auto& [cls, code] : wanted) {
    if (!made({cls, code})) {
      char text[120];
      std::snprintf(text, sizeof text, "\n  %d/%d (%s)", cls, code,
                    getEventName(getEventKind(static_cast<uint8_t>(cls), static_cast<uint8_t>(code))));
      missing += text;
    }
  }
  EXPECT_EQ(missing, "") << "kinds the recorder writes that the sweep never made";
}

}  // namespace
}  // namespace tf::test
