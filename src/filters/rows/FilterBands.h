// Rows of a filter split into bands over the processor's threads: the bands are computed on
// whichever thread takes them and written in order on the calling thread while later ones are
// still computed (the store is written by one thread only). The values are the same whatever the
// number of threads.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "filters/rows/FilterLoops.h"

namespace tf {

// The threads the banded filters use: 1 runs every row on the calling thread (the filters then
// take their plain row loops). By default the processors the process may run on
// (AllowedProcessors: its affinity mask and cgroup quota), at most 64.
int32_t FilterThreads();
// 0 or less: the processors' count again.
void SetFilterThreads(int32_t threads);

// How many worker threads the banded runs (PipelinedTasks, SharedTasks) have started in this
// process: for tests and measurements of which runs took threads.
int64_t FilterWorkersStarted();

// Whether a filter pass over `pixels` pixels that reads and weighs about `taps` values a pixel
// pays for bands on threads. The calling thread writes every band into the store, from values
// another core made, and a band makes its first rows again from the rows above it: where a
// pixel costs few taps, that hand-off takes as long as making the rows on the calling thread,
// and two threads are no faster than one (slower on a busy machine). Small runs do not pay for
// starting the threads. Decided from the work alone, so the same on every machine; a filter
// that does not pay runs on the calling thread, with the same values.
bool BandsPayFor(int64_t pixels, int32_t taps);
// The least taps a pixel BandsPayFor takes, for measuring the choice (1: every run in bands);
// 0 or less: the built-in least again.
void SetBandMinTaps(int32_t taps);

// For rows top .. bottom - 1 of n values each, where computing a row never reads what writing
// one changes: compute(first, last, values) fills a band of rows (row y's values at values +
// (y - first) * n) on whichever thread takes the band, bands taken in order by the workers and by
// the calling thread; write(y, values) runs on the calling thread for every row in order once its
// band is done (between the bands the calling thread computes itself), while later bands are
// still computed. The threads are started once per call; at most twice as many bands as threads,
// and two, wait for writing. False as soon as write is (the bands still running
// finish, no more start); an exception of compute is raised again on the calling thread once
// every band has stopped. On one thread, or for one band, every band on the calling thread.
bool PipelinedRows(int32_t top, int32_t bottom, int32_t n,
                   const std::function<void(int32_t, int32_t, uint32_t*)>& compute,
                   const std::function<bool(int32_t, const uint32_t*)>& write);

// The slots PipelinedTasks keeps tasks in for `tasks` tasks on FilterThreads() threads: 1 on one
// thread, else at most twice as many as threads, and two.
int32_t PipelineSlots(int32_t tasks);

// Tasks 0 .. tasks - 1, where computing one never reads what writing one changes: compute(k, slot)
// on whichever thread takes task k (tasks taken in order by the workers and by the calling
// thread), into the caller's place `slot` (0 .. slots - 1: task k's is k % slots, taken again
// only once task k is written); write(k, slot) on the calling thread for every task in order once
// it is done, while later tasks are still computed. At most min(FilterThreads(), tasks, slots)
// threads, started once per call. False as soon as write is (the tasks still running finish, no
// more start); an exception of compute is raised again on the calling thread once every task has
// stopped. On one thread every task on the calling thread, each written before the next is made.
bool PipelinedTasks(int32_t tasks, int32_t slots, const std::function<void(int32_t, int32_t)>& compute,
                    const std::function<bool(int32_t, int32_t)>& write);

// The threads SharedTasks takes for `tasks` tasks: FilterThreads(), at most one a task, at least 1.
int32_t TaskThreads(int32_t tasks);

// Tasks 0 .. tasks - 1 whose order does not matter (each writes only places of its own), taken in
// order one at a time by up to `threads` threads, the calling thread one of them: run(k, thread),
// thread 0 .. threads - 1 the taker's own index (the calling thread's 0) for places kept by
// thread; then done(thread) on each thread once it takes no more. An exception of run stops the
// others taking more and is raised again on the calling thread once every thread has stopped.
void SharedTasks(int32_t tasks, int32_t threads, const std::function<void(int32_t, int32_t)>& run,
                 const std::function<void(int32_t)>& done);

// Work's rows from a row maker (make() gives an object with Row(y, out) filling Work's n values
// of row y into out, n + 8 writable; asked for rows one after another from where it starts),
// written by the coverage: in bands over the threads when there are several (the rows read only
// the unfiltered Source), else a row at a time.
// bands false keeps every row on the calling thread: for rows so cheap to make that writing
// them on one thread takes as long as making and writing them there.
template <class Make>
bool WriteRowsCovered(const FilterContext& context, bool keepAlpha, Make&& make, bool bands = true) {
  const TRect& work = context.Work;
  const int32_t n = work.right - work.left;
  if (n <= 0 || work.bottom <= work.top) return true;
  const size_t span = static_cast<size_t>(n) + 8;
  if (!bands || FilterThreads() <= 1) {
    auto rows = make();
    std::vector<uint32_t> values(span);
    for (int32_t y = work.top; y < work.bottom; ++y) {
      rows.Row(y, values.data());
      if (!WriteCoveredRow(context, y, values.data(), nullptr, keepAlpha)) {
        FinishFullCoverageRuns();
        return false;
      }
    }
    FinishFullCoverageRuns();
    return true;
  }
  // The rows read the unfiltered Source only, never the store, so the calling thread writes
  // the finished bands while the workers compute later ones.
  const bool ok = PipelinedRows(
      work.top, work.bottom, static_cast<int32_t>(span),
      [&](int32_t first, int32_t last, uint32_t* values) {
        auto rows = make();
        for (int32_t y = first; y < last; ++y) rows.Row(y, values + static_cast<size_t>(y - first) * span);
      },
      [&](int32_t y, const uint32_t* values) { return WriteCoveredRow(context, y, values, nullptr, keepAlpha); });
  FinishFullCoverageRuns();
  return ok;
}

}  // namespace tf
