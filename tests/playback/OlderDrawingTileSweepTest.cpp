// Seeded first-version streams that grow and shrink the canvas off the tile grid, change layer
// modes, paint, fill, erase, merge and undo, played three times side by side: as played, with every
// tile committed after each step, and with every uniform tile released after each step. The older
// drawing must give one picture whatever tiles happen to be committed, and an undo the picture from
// before the step it undoes.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "document/PixelUndo.h"
#include "document/UndoData.h"
#include "events/OldEventPacket.h"
#include "paint/PixelWriters.h"
#include "paint/Stroke.h"
#include "paper/FlowImage.h"
#include "paper/Paper.h"
#include "paper/PaperTestSupport.h"
#include "playback/OldPlayer.h"
#include "playback/PlaybackTestSupport.h"
#include "raster/MyStream.h"
#include "support/OldStreamBuilder.h"
#include "support/TestRng.h"
#include "support/TestStores.h"

namespace tf::test {
namespace {

// One step of a generated stream: its bytes, the layer it paints (-1: none; the layer an undo
// after it most often names) and the layer it undoes (-1: not an undo).
struct GeneratedStep {
  std::vector<uint8_t> bytes;
  int32_t paintsLayer = -1;
  int32_t undoesLayer = -1;
};

// The layer a painting event of the stream's own generator names (the byte after its code), or -1.
int32_t PaintedLayerOf(const std::vector<uint8_t>& event) {
  if (event.size() < 3) return -1;
  const int32_t code = event[0] | (event[1] << 8);
  const bool saves = code <= 4 || (code >= kOldFlipLayerVertical && code <= kOldErasePolygon) ||
                     code == kOldFillPolygon;
  return saves ? event[2] : -1;
}

uint16_t OffGrid(uint32_t n) { return static_cast<uint16_t>(n % 32 == 0 ? n + 1 : n); }

// The stream: a canvas off the grid with three layers, then count steps. Half the steps are events
// of the seeded generator the pinned streams use; the rest grow or shrink the canvas at any anchor,
// change a layer's mode, fill or erase large rectangles across the canvas, merge in a mode, and undo
// the last painting.
std::vector<GeneratedStep> GeneratedSteps(uint64_t seed, int32_t count, std::vector<uint8_t>& header) {
  XorShiftRng rng(seed);
  uint16_t w = OffGrid(40 + rng.Next() % 60), h = OffGrid(30 + rng.Next() % 50);
  OldStreamBuilder head;
  head.NewCanvas(w, h).Code(kOldPaperColor).Colour(0x8090A0).Code(kOldNewLayer).U8(0).Code(kOldNewLayer).U8(1);
  header = head.bytes;
  std::vector<GeneratedStep> steps;
  int32_t lastSaved = -1;
  const auto L = [&] { return static_cast<uint8_t>(rng.Next() % 3); };
  const auto X = [&](int32_t size) { return static_cast<int16_t>(static_cast<int32_t>(rng.Next() % (size + 20)) - 20); };
  for (int32_t i = 0; i < count; ++i) {
    GeneratedStep step;
    OldStreamBuilder b;
    const uint32_t pick = rng.Next() % 20;
    if (pick < 9) {
      // One event of the pinned streams' generator: its stream less the canvas, the two layers and
      // the end code.
      const std::vector<uint8_t> one = RandomOldStream(rng.Next(), 1, w, h);
      step.bytes.assign(one.begin() + 12, one.end() - 2);
      step.paintsLayer = PaintedLayerOf(step.bytes);
      if (step.bytes.size() == 3 && (step.bytes[0] | (step.bytes[1] << 8)) == kOldUndoLayer) step.undoesLayer = step.bytes[2];
    } else if (pick < 11) {
      w = OffGrid(16 + rng.Next() % 120);
      h = OffGrid(16 + rng.Next() % 100);
      b.Code(kOldCanvasSize).U16(w).U16(h).U8(static_cast<uint8_t>(rng.Next() % 9));
    } else if (pick < 13) {
      const uint8_t layer = L();
      b.Code(kOldLayerMode).U8(layer).U8(static_cast<uint8_t>(rng.Next() % 4));
    } else if (pick < 15) {
      const uint8_t layer = L();
      const bool fill = rng.Next() % 3 != 0;
      const int16_t x = X(w), y = X(h);
      const auto rw = static_cast<int16_t>(21 + rng.Next() % w);
      const auto rh = static_cast<int16_t>(21 + rng.Next() % h);
      b.Code(fill ? kOldFillRect : kOldEraseRect).U8(layer).I16(x).I16(y).I16(rw).I16(rh);
      if (fill) b.Colour(rng.Next());
      step.paintsLayer = layer;
    } else if (pick < 16) {
      // The visible layers merged in a mode, two layers added again.
      const auto mode = static_cast<uint8_t>(rng.Next() % 4);
      for (uint8_t l = 0; l < 3; ++l) b.Code(kOldLayerVisible).U8(l).U8(1).Code(kOldLayerMode).U8(l).U8(mode);
      b.Code(kOldMergeVisible).Code(kOldNewLayer).U8(mode).Code(kOldNewLayer).U8(static_cast<uint8_t>(rng.Next() % 4));
    } else if (pick < 17) {
      const auto layer = static_cast<uint8_t>(1 + rng.Next() % 2);
      b.Code(kOldLayerMode).U8(layer).U8(static_cast<uint8_t>(rng.Next() % 4)).Code(kOldMergeDown).U8(layer);
      b.Code(kOldNewLayer).U8(static_cast<uint8_t>(rng.Next() % 4));
    } else {
      const uint8_t layer = lastSaved >= 0 && rng.Next() % 4 != 0 ? static_cast<uint8_t>(lastSaved) : L();
      b.Code(kOldUndoLayer).U8(layer);
      step.undoesLayer = layer;
    }
    if (step.bytes.empty()) step.bytes = b.bytes;
    if (step.undoesLayer < 0) lastSaved = step.paintsLayer;
    steps.push_back(std::move(step));
  }
  return steps;
}

// A document playing the stream with the older engine, one event at a time.
struct SteppedDocument {
  SteppedDocument() {
    window.stroke = &stroke;
    if (CEventMngr* events = window.Paper().EventMngr(); events != nullptr) events->resetStream();
    UseStrokeEngine0(window.Paper());
  }
  ~SteppedDocument() { ResetPixelWriters(); }
  TPaper& Paper() { return window.Paper(); }
  bool Load(const std::vector<uint8_t>& bytes) {
    TMyMemory m(64);
    m.Write(bytes.data(), static_cast<int32_t>(bytes.size()));
    m.RewindRead();
    bool sealed = false;
    return packets.Validate(m, sealed);
  }
  // Plays until the read position reaches end and no stroke is open.
  void PlayTo(int32_t end) {
    uint16_t code = 0;
    int32_t changed = 0;
    while (packets.InStroke() || packets.Memory().GetReadPos() < end) {
      if (!PlayOldEvents(window.Paper(), &window.Flow(), packets, code, changed, 0, stroke,
                         [&] { return std::string("u").append(std::to_string(++untitled)); }))
        break;
    }
  }
  std::vector<uint32_t> Composed() {
    TPaper& paper = Paper();
    paper.ComposeRect(SRectWH{0, 0, paper.canvasWidth, paper.canvasHeight}, false);
    const TTC& display = paper.DisplayBuffer();
    std::vector<uint32_t> out;
    out.push_back(static_cast<uint32_t>(paper.canvasWidth));
    out.push_back(static_cast<uint32_t>(paper.canvasHeight));
    for (int32_t y = 0; y < paper.canvasHeight; ++y)
      for (int32_t x = 0; x < paper.canvasWidth; ++x) out.push_back(display.GetPixel(x, y) & 0xFFFFFFu);
    return out;
  }
  // Each layer's newest own undo record (null: none), by the layer's id.
  std::map<int32_t, const CUndoData*> NewestUndoRecords() {
    std::map<int32_t, const CUndoData*> out;
    for (int32_t i = 0; i < Paper().GetLayerCount(); ++i) {
      const CUndoMngr* undo = Paper().GetLayer(i)->OwnUndo();
      out[Paper().GetLayer(i)->id] = undo != nullptr && undo->CanUndo() ? undo->UndoList().Get(0) : nullptr;
    }
    return out;
  }
  void CommitEveryTile() {
    for (int32_t i = 0; i < Paper().GetLayerCount(); ++i)
      ASSERT_TRUE(test::CommitEveryTile(*Paper().GetLayer(i)->Store()));
  }
  void CompactEveryLayer() {
    for (int32_t i = 0; i < Paper().GetLayerCount(); ++i) Paper().GetLayer(i)->Store()->Compact();
  }
  struct WritersReset {
    WritersReset() { ResetPixelWriters(); }
  } resetWriters;
  HeadlessDocumentWindow window;
  TStroke stroke{0};
  TEventPacket packets;
  int32_t untitled = 0;
};

int32_t Differing(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  if (a.size() != b.size() || a[0] != b[0]) return -1;
  int32_t n = 0;
  for (size_t i = 2; i < a.size(); ++i) n += a[i] != b[i] ? 1 : 0;
  return n;
}

std::string Hex(const std::vector<uint8_t>& bytes) {
  std::string out;
  char part[4];
  for (const uint8_t v : bytes) {
    std::snprintf(part, sizeof part, "%02x ", v);
    out += part;
  }
  return out;
}

// One test a seed, so that the test processes spread them.
class OlderDrawingTileSweep : public ::testing::TestWithParam<uint64_t> {};

TEST_P(OlderDrawingTileSweep, ThePictureFollowsNeitherCommittedTilesNorUndo) {
  PaperTestScope scope;
  const uint64_t seed = GetParam();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::vector<uint8_t> stream;
  const std::vector<GeneratedStep> steps = GeneratedSteps(seed, 70, stream);
  std::vector<int32_t> ends;
  ends.push_back(static_cast<int32_t>(stream.size()));
  for (const GeneratedStep& s : steps) {
    stream.insert(stream.end(), s.bytes.begin(), s.bytes.end());
    ends.push_back(static_cast<int32_t>(stream.size()));
  }
  OldStreamBuilder end;
  end.End();
  stream.insert(stream.end(), end.bytes.begin(), end.bytes.end());
  // As played, every tile committed, uniform tiles released.
  auto played = std::make_unique<SteppedDocument>();
  auto committed = std::make_unique<SteppedDocument>();
  auto compacted = std::make_unique<SteppedDocument>();
  for (SteppedDocument* d : {played.get(), committed.get(), compacted.get()}) ASSERT_TRUE(d->Load(stream));
  // Pictures before the steps an undo may take back, newest last.
  struct Undoable {
    int32_t layer;  // id
    std::vector<uint32_t> before;
  };
  std::vector<Undoable> undoable;
  std::vector<uint32_t> picture;
  std::map<int32_t, const CUndoData*> saved;
  bool failed = false;
  for (size_t i = 0; i < ends.size() && !failed; ++i) {
    for (SteppedDocument* d : {played.get(), committed.get(), compacted.get()}) d->PlayTo(ends[i]);
    const std::vector<uint32_t> before = picture;
    picture = played->Composed();
    committed->CommitEveryTile();
    compacted->CompactEveryLayer();
    const std::string where =
        i == 0 ? std::string("the canvas") : "step " + std::to_string(i) + ": " + Hex(steps[i - 1].bytes);
    const int32_t withCommitted = Differing(picture, committed->Composed());
    const int32_t withCompacted = Differing(picture, compacted->Composed());
    EXPECT_EQ(withCommitted, 0) << where << " (every tile committed)";
    EXPECT_EQ(withCompacted, 0) << where << " (uniform tiles released)";
    failed = withCommitted != 0 || withCompacted != 0;
    const std::map<int32_t, const CUndoData*> newest = played->NewestUndoRecords();
    if (i == 0) {
      saved = newest;
      continue;
    }
    // The layer whose own undo the step saved (one at most), from its newest record.
    int32_t savedLayer = -1, savedLayers = 0, changedLayers = 0;
    for (const auto& [id, record] : newest) {
      const auto was = saved.find(id);
      if (was != saved.end() ? was->second != record : record != nullptr) {
        ++changedLayers;
        if (record != nullptr) {
          savedLayer = id;
          ++savedLayers;
        }
      }
    }
    saved = newest;
    const GeneratedStep& step = steps[i - 1];
    if (step.undoesLayer >= 0) {
      const CLayerData* undone = played->Paper().GetLayer(step.undoesLayer);
      if (!undoable.empty() && undone != nullptr && undoable.back().layer == undone->id) {
        const int32_t n = Differing(undoable.back().before, picture);
        EXPECT_EQ(n, 0) << where << " (undo)";
        failed = failed || n != 0;
        undoable.pop_back();
      } else {
        undoable.clear();
      }
    } else if (savedLayers == 1 && changedLayers == 1) {
      undoable.push_back({savedLayer, before});
    } else {
      undoable.clear();  // another change: an undo now takes back more than one step
    }
  }
}

// Among them: a stream that undoes painting saved before the canvas grew (1109); streams whose
// first merge of the visible layers meets transparent tiles never committed in modes 0 to 2
// (13, 15, 17, 1046, 1130, 2058); one whose merge down in mode 3 meets them and whose opacity
// then changes (1287).
INSTANTIATE_TEST_SUITE_P(Seeds, OlderDrawingTileSweep,
                         ::testing::Values(11, 12, 13, 14, 15, 16, 17, 18, 1046, 1109, 1130, 1287, 2058),
                         [](const ::testing::TestParamInfo<uint64_t>& info) {
                           return std::to_string(info.param);
                         });

}  // namespace
}  // namespace tf::test
