// Bands of rows and tasks computed on threads, written in order.
#include "filters/rows/FilterBands.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/ProcessorCount.h"

namespace tf {

namespace {

std::atomic<int32_t> gThreads{0};
std::atomic<int64_t> gWorkersStarted{0};
std::atomic<int32_t> gBandMinTaps{0};

// The processors the process may run on, not the machine's: threads beyond those (under
// taskset, in a container) only take turns on the same processors.
int32_t ProcessorThreads() { return std::min(AllowedProcessors(), 64); }

// The rows of a pipelined band: small enough that a band is written while still in the cache
// of the core that computed it.
constexpr int32_t kPipeRows = 16;

// The least taps a pixel for which bands on threads are faster than the calling thread alone,
// measured with bench_filter_threads on two processors (the Gaussian at sigma 1 reads 14 taps a
// pixel, at 2 22, at 3 30, at 10 70); and the least work (pixels x taps) worth starting a thread
// for, a few microseconds of it.
constexpr int32_t kBandMinTaps = 20;
constexpr int64_t kBandMinWork = int64_t{1} << 12;

}  // namespace

int64_t FilterWorkersStarted() { return gWorkersStarted.load(std::memory_order_relaxed); }

bool BandsPayFor(int64_t pixels, int32_t taps) {
  const int32_t least = gBandMinTaps.load(std::memory_order_relaxed);
  return taps >= (least > 0 ? least : kBandMinTaps) && pixels > 0 && pixels * taps >= kBandMinWork;
}

void SetBandMinTaps(int32_t taps) { gBandMinTaps.store(std::max(taps, 0)); }

int32_t FilterThreads() {
  const int32_t n = gThreads.load(std::memory_order_relaxed);
  return n > 0 ? n : ProcessorThreads();
}

void SetFilterThreads(int32_t threads) { gThreads.store(threads > 0 ? std::min(threads, 64) : 0); }

int32_t PipelineSlots(int32_t tasks) {
  if (tasks <= 1) return 1;
  const int32_t threads = std::min(FilterThreads(), tasks);
  // Twice as many slots as threads: while the calling thread computes a task, the workers go on
  // with later ones rather than wait for it to write.
  return threads <= 1 ? 1 : std::min(tasks, 2 * threads + 2);
}

bool PipelinedTasks(int32_t tasks, int32_t slots, const std::function<void(int32_t, int32_t)>& compute,
                    const std::function<bool(int32_t, int32_t)>& write) {
  if (tasks <= 0) return true;
  slots = std::clamp(slots, 1, tasks);
  const int32_t threads = std::min({FilterThreads(), tasks, slots});
  if (threads <= 1) {
    for (int32_t k = 0; k < tasks; ++k) {
      compute(k, k % slots);
      if (!write(k, k % slots)) return false;
    }
    return true;
  }
  // Task k is computed into slot k % slots; a slot is taken again once its task is written.
  std::vector<int32_t> ready(static_cast<size_t>(slots), -1);  // the task done in each slot
  std::mutex lock;
  std::condition_variable toCaller, toWorkers;  // a task done or a stop; a slot free or a stop
  int32_t next = 0, writtenTasks = 0;
  bool stop = false;
  std::exception_ptr failure;
  const auto stopAll = [&] {
    stop = true;
    toCaller.notify_all();
    toWorkers.notify_all();
  };
  // Takes and computes the next task when its slot is free (lock held on entry and on return);
  // false when there is none to take now.
  const auto takeTask = [&](std::unique_lock<std::mutex>& held) {
    if (stop || next >= tasks || next >= writtenTasks + slots) return false;
    const int32_t k = next++;
    held.unlock();
    std::exception_ptr thrown;
    try {
      compute(k, k % slots);
    } catch (...) {
      thrown = std::current_exception();
    }
    held.lock();
    if (thrown) {
      if (!failure) failure = thrown;
      stopAll();
    } else {
      ready[static_cast<size_t>(k % slots)] = k;
      toCaller.notify_one();
    }
    return true;
  };
  const auto work = [&] {
    std::unique_lock<std::mutex> held(lock);
    for (;;) {
      if (takeTask(held)) continue;
      if (stop || next >= tasks) return;
      toWorkers.wait(held);
    }
  };
  std::vector<std::thread> workers;
  workers.reserve(static_cast<size_t>(threads) - 1);
  for (int32_t t = 1; t < threads; ++t) {
    try {
      workers.emplace_back(work);
      gWorkersStarted.fetch_add(1, std::memory_order_relaxed);
    } catch (...) {
      break;  // fewer workers: the calling thread computes what they would have
    }
  }
  bool ok = true;
  {
    std::unique_lock<std::mutex> held(lock);
    for (int32_t k = 0; k < tasks && ok;) {
      if (ready[static_cast<size_t>(k % slots)] == k) {
        held.unlock();
        try {
          ok = write(k, k % slots);
        } catch (...) {
          ok = false;
          held.lock();
          if (!failure) failure = std::current_exception();
          held.unlock();
        }
        held.lock();
        ready[static_cast<size_t>(k % slots)] = -1;
        writtenTasks = ++k;
        toWorkers.notify_one();  // one slot free
        continue;
      }
      if (stop) break;
      // The calling thread writes, and while the task it waits for is still being computed it
      // takes the next free task itself: on two processors one worker alone would leave the
      // second one idle but for the writes.
      if (!takeTask(held)) toCaller.wait(held);
    }
    stopAll();
  }
  for (std::thread& t : workers) t.join();
  if (failure) std::rethrow_exception(failure);
  return ok;
}

int32_t TaskThreads(int32_t tasks) { return std::max(1, std::min(FilterThreads(), tasks)); }

void SharedTasks(int32_t tasks, int32_t threads, const std::function<void(int32_t, int32_t)>& run,
                 const std::function<void(int32_t)>& done) {
  if (tasks <= 0) return;
  threads = std::max(1, std::min(threads, tasks));
  std::atomic<int32_t> next{0};
  std::atomic<bool> failed{false};
  std::vector<std::exception_ptr> failures(static_cast<size_t>(threads));
  const auto take = [&](int32_t thread) {
    try {
      while (!failed.load(std::memory_order_relaxed)) {
        const int32_t k = next.fetch_add(1, std::memory_order_relaxed);
        if (k >= tasks) break;
        run(k, thread);
      }
    } catch (...) {
      failures[static_cast<size_t>(thread)] = std::current_exception();
      failed.store(true, std::memory_order_relaxed);
    }
    try {
      done(thread);
    } catch (...) {
      if (!failures[static_cast<size_t>(thread)]) failures[static_cast<size_t>(thread)] = std::current_exception();
    }
  };
  std::vector<std::thread> workers;
  workers.reserve(static_cast<size_t>(threads) - 1);
  for (int32_t t = 1; t < threads; ++t) {
    try {
      workers.emplace_back(take, t);
      gWorkersStarted.fetch_add(1, std::memory_order_relaxed);
    } catch (...) {
      break;  // fewer workers: the threads that started take their tasks
    }
  }
  take(0);
  for (std::thread& t : workers) t.join();
  for (const std::exception_ptr& f : failures)
    if (f) std::rethrow_exception(f);
}

bool PipelinedRows(int32_t top, int32_t bottom, int32_t n,
                   const std::function<void(int32_t, int32_t, uint32_t*)>& compute,
                   const std::function<bool(int32_t, const uint32_t*)>& write) {
  if (bottom <= top || n <= 0) return true;
  const int32_t rows = bottom - top;
  const int32_t bands = (rows + kPipeRows - 1) / kPipeRows;
  const int32_t slots = PipelineSlots(bands);
  const size_t row = static_cast<size_t>(n);
  const size_t bandValues = row * static_cast<size_t>(std::min(kPipeRows, rows));
  std::vector<uint32_t> values(bandValues * static_cast<size_t>(slots));
  return PipelinedTasks(
      bands, slots,
      [&](int32_t k, int32_t slot) {
        const int32_t y0 = top + k * kPipeRows;
        compute(y0, std::min(bottom, y0 + kPipeRows), values.data() + bandValues * static_cast<size_t>(slot));
      },
      [&](int32_t k, int32_t slot) {
        const uint32_t* band = values.data() + bandValues * static_cast<size_t>(slot);
        const int32_t y0 = top + k * kPipeRows, y1 = std::min(bottom, y0 + kPipeRows);
        for (int32_t y = y0; y < y1; ++y)
          if (!write(y, band + row * static_cast<size_t>(y - y0))) return false;
        return true;
      });
}

}  // namespace tf
