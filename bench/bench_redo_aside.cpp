// A 4000x3000 picture recorded over an undone one (an image added as a layer, undone, another
// added): the recorder keeps the undone steps aside until the command ends, so that a command that
// keeps no step can give them back. Ours takes the blocks written over aside whole; the peer is the
// keeper it replaced, which copied every overwritten byte into a vector that grew piece by piece,
// on a copy of the same 64 KB block store. Beside both, the same write with nothing kept (what the
// recorder did before it kept anything) on the recorder and on the copy: the floor, and the check
// that the copy's store writes as fast as the recorder's.
//
// Every iteration records the picture's packet (48,000,000 bytes) over the undone one, closes the
// step and ends the command (what is aside is given up); the undo before it is not timed. The
// pictures alternate so that every byte written over differs. Counters: the peak resident memory
// above the start of the run. "Same picture" writes the undone picture again.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "BenchSupport.h"
#include "events/EventStream.h"
#include "platform/ByteOrder.h"

namespace tf {
namespace {

constexpr uint32_t kBlock = 65536;
constexpr int32_t kWidth = 4000, kHeight = 3000;
constexpr uint32_t kPictureBytes = uint32_t{kWidth} * kHeight * 4;

const std::vector<uint8_t>& Picture(int which) {
  static std::vector<uint8_t> pictures[2];
  std::vector<uint8_t>& p = pictures[which & 1];
  if (p.empty()) {
    p.resize(kPictureBytes);
    uint64_t s = 0x9E3779B97F4A7C15ull + static_cast<uint64_t>(which & 1);
    for (size_t i = 0; i < p.size(); i += 8) {
      const uint64_t v = XorShift64(s);
      std::memcpy(p.data() + i, &v, std::min<size_t>(8, p.size() - i));
    }
  }
  return p;
}

// The picture's packet as the recorder writes it: a short header in the packet, the pixels as
// trailing bytes (written 64 KB at a time).
bool AppendPicture(CEventMngr& m, int which) {
  uint8_t n[4];
  StoreU32(n, kPictureBytes);
  return m.appendPacket(kPcInfo, 3, n, 4, Picture(which).data(), kPictureBytes);
}

void Report(benchmark::State& state, int64_t before, bool peakKnown) {
  const int64_t peak = PeakResidentBytes();
  if (peakKnown && peak > 0 && before > 0)
    state.counters["peak MB above"] = static_cast<double>(peak - before) / (1 << 20);
}

// ---- ours: the recorder itself

enum class Keep : uint8_t { kNothing, kBlocks };

void RunRecorder(benchmark::State& state, Keep keep, bool samePicture) {
  CEventMngr m(kBlock, 1048576);
  if (!m.setupRecording(nullptr, nullptr, 200, 200) || !m.commitStep() || !AppendPicture(m, 0) ||
      !m.commitStep()) {
    state.SkipWithError("the first picture could not be recorded");
    return;
  }
  Picture(1);
  int which = 0;
  const int64_t before = ResidentBytes();
  const bool peakKnown = ResetPeakResident();
  for (auto _ : state) {
    state.PauseTiming();
    bool ok = m.undoStep();
    if (keep == Keep::kNothing) ok = m.clearRedo() && ok;
    if (!samePicture) which ^= 1;
    state.ResumeTiming();
    ok = AppendPicture(m, which) && ok;
    ok = m.commitStep() && ok;
    m.forgetRedoAside();  // the command ends
    if (!ok) state.SkipWithError("the picture could not be recorded over the undone one");
  }
  Report(state, before, peakKnown);
}

void BM_RecorderKeepsBlocks(benchmark::State& state) { RunRecorder(state, Keep::kBlocks, false); }
void BM_RecorderKeepsBlocksSamePicture(benchmark::State& state) { RunRecorder(state, Keep::kBlocks, true); }
void BM_RecorderKeepsNothing(benchmark::State& state) { RunRecorder(state, Keep::kNothing, false); }
BENCHMARK(BM_RecorderKeepsBlocks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RecorderKeepsBlocksSamePicture)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RecorderKeepsNothing)->Unit(benchmark::kMillisecond);

// ---- the peer: the block store with the copying keeper, as the recorder had it

class CopyingStore {
 public:
  bool addBlock() {
    auto block = std::make_unique<CMemSeg>(static_cast<int32_t>(kBlock));
    if (!block->memory) return false;
    blocks_.push_back(std::move(block));
    allocated_ += kBlock;
    return true;
  }
  uint32_t writeAt(uint32_t pos, const void* data, uint32_t len) {
    if (len == 0 || len > kBlock || !data || pos > writePos_) return 0;
    const uint64_t end = uint64_t{pos} + len;
    if (held_) keepOverwritten(pos, len);
    if (end > writePos_ && !(uint64_t{writePos_} + len < allocated_)) {
      if (!addBlock()) return 0;
    }
    const uint32_t b = pos / kBlock, c = static_cast<uint32_t>(end / kBlock), offset = pos % kBlock;
    if (b == c) return blocks_[b]->write(offset, data, len);
    const uint32_t first = kBlock - offset;
    uint32_t done = blocks_[b]->write(offset, data, first);
    if (done < first || len == first) return done;
    return done + blocks_[c]->write(0, static_cast<const uint8_t*>(data) + first, len - first);
  }
  uint32_t writeSpan(uint32_t pos, const void* data, uint32_t len) {
    const auto* from = static_cast<const uint8_t*>(data);
    uint32_t done = 0;
    while (done < len) {
      const uint32_t piece = std::min(len - done, kBlock);
      const uint32_t n = writeAt(pos + done, from + done, piece);
      done += n;
      if (pos + done > writePos_) writePos_ = pos + done;
      if (n < piece) break;
    }
    return done;
  }
  // The first packet over undone steps keeps them aside (as far as they get written over).
  bool appendPacket(const uint8_t header[2], const void* payload, uint32_t payloadLen, const void* trailing,
                    uint32_t trailingLen) {
    if (undoneEnd_ > committed_ && !held_) {
      held_ = true;
      base_ = committed_;
      end_ = undoneEnd_;
      bytes_.clear();
    }
    undoneEnd_ = 0;
    if (writeAt(writePos_, header, 2) != 2) return false;
    writePos_ += 2;
    if (writeAt(writePos_, payload, payloadLen) != payloadLen) return false;
    writePos_ += payloadLen;
    return writeSpan(writePos_, trailing, trailingLen) == trailingLen;
  }
  void commitStep() {
    stepStart_ = committed_;
    committed_ = writePos_;
  }
  void undoStep() {
    undoneEnd_ = committed_;
    committed_ = writePos_ = stepStart_;
  }
  void forgetRedoAside() {
    held_ = false;
    std::vector<uint8_t>().swap(bytes_);
  }
  bool appendPicture(int which) {
    uint8_t header[2] = {kPcInfo, 3}, n[4];
    StoreU32(n, kPictureBytes);
    return appendPacket(header, n, 4, Picture(which).data(), kPictureBytes);
  }
  bool keeping = true;

 private:
  void keepOverwritten(uint32_t pos, uint32_t len) {
    if (!keeping) return;
    const uint64_t from = uint64_t{base_} + bytes_.size();
    const uint64_t to = std::min<uint64_t>(uint64_t{pos} + len, end_);
    if (to <= from) return;
    const size_t kept = bytes_.size();
    try {
      bytes_.resize(kept + static_cast<size_t>(to - from));
    } catch (const std::bad_alloc&) {
      forgetRedoAside();
      return;
    }
    if (!copyFromBlocks(static_cast<uint32_t>(from), bytes_.data() + kept, static_cast<uint32_t>(to - from)))
      forgetRedoAside();
  }
  bool copyFromBlocks(uint32_t pos, uint8_t* buffer, uint32_t len) const {
    if (uint64_t{pos} + len > allocated_) return false;
    while (len > 0) {
      const uint32_t index = pos / kBlock, offset = pos % kBlock;
      const uint32_t n = std::min(len, kBlock - offset);
      if (index >= blocks_.size() || blocks_[index]->read(offset, buffer, n) != n) return false;
      pos += n;
      buffer += n;
      len -= n;
    }
    return true;
  }

  std::vector<std::unique_ptr<CMemSeg>> blocks_;
  uint32_t allocated_ = 0, writePos_ = 0, committed_ = 0, stepStart_ = 0, undoneEnd_ = 0;
  bool held_ = false;
  uint32_t base_ = 0, end_ = 0;
  std::vector<uint8_t> bytes_;
};

void RunCopyingPeer(benchmark::State& state, bool keeping) {
  CopyingStore store;
  store.keeping = keeping;
  // The application state step first, as in the recorder (14 bytes), then the first picture.
  const uint8_t app[12] = {};
  const uint8_t header[2] = {kPcState, 0};
  if (!store.addBlock() || !store.appendPacket(header, app, sizeof app, nullptr, 0)) {
    state.SkipWithError("no store");
    return;
  }
  store.commitStep();
  if (!store.appendPicture(0)) {
    state.SkipWithError("the first picture could not be stored");
    return;
  }
  store.commitStep();
  Picture(1);
  int which = 0;
  const int64_t before = ResidentBytes();
  const bool peakKnown = ResetPeakResident();
  for (auto _ : state) {
    state.PauseTiming();
    store.undoStep();
    which ^= 1;
    state.ResumeTiming();
    const bool ok = store.appendPicture(which);
    store.commitStep();
    store.forgetRedoAside();
    if (!ok) state.SkipWithError("the picture could not be stored over the undone one");
  }
  Report(state, before, peakKnown);
}

void BM_CopyingKeeperPeer(benchmark::State& state) { RunCopyingPeer(state, true); }
void BM_CopyingStoreKeepsNothing(benchmark::State& state) { RunCopyingPeer(state, false); }
BENCHMARK(BM_CopyingKeeperPeer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyingStoreKeepsNothing)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tf

int main(int argc, char** argv) {
  tf::CpuPeerRatioReporter reporter({{"BM_RecorderKeepsBlocks", "BM_CopyingKeeperPeer", 0},
                                     {"BM_RecorderKeepsBlocks", "BM_RecorderKeepsNothing", 0},
                                     {"BM_CopyingKeeperPeer", "BM_CopyingStoreKeepsNothing", 0},
                                     {"BM_RecorderKeepsNothing", "BM_CopyingStoreKeepsNothing", 0}});
  return tf::RunBenchmarks(argc, argv, reporter);
}
