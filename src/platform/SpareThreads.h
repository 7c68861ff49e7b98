#pragma once
// Work shared out over a few threads while the caller waits for it.

#include <atomic>
#include <cstddef>
#include <new>
#include <thread>
#include <vector>

#include "platform/ProcessorCount.h"

namespace tf {

// The processors the process may run on (its affinity mask and cgroup quota), at least one.
inline size_t HardwareThreads() { return static_cast<size_t>(AllowedProcessors()); }

// Runs f at the top of a thread: whatever it throws (memory that ran short, std::bad_alloc, or
// anything else) stops there and becomes the answer false, since an exception that leaves a thread
// ends the program.
template <class F>
bool RunCaught(F&& f) noexcept {
  try {
    f();
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  } catch (...) {
    return false;
  }
}

// Runs work on the calling thread and on up to threads - 1 more, and returns when every run has
// finished. A thread the system will not start is left out: the runs take their items from a
// counter they share, so those that did start (the calling thread always among them) do its share.
// False when a run threw (memory ran short): the items it had taken may be left undone, and the
// caller, which knows which are done, does them or fails.
template <class Work>
bool RunOnSpareThreads(size_t threads, const Work& work) {
  std::atomic<bool> failed{false};
  const auto run = [&work, &failed] {
    if (!RunCaught(work)) failed.store(true, std::memory_order_relaxed);
  };
  std::vector<std::thread> workers;
  try {
    for (size_t t = 1; t < threads; ++t) workers.emplace_back(run);
  } catch (...) {
    // No more threads to be had.
  }
  run();
  for (std::thread& worker : workers) worker.join();
  return !failed.load(std::memory_order_relaxed);
}

}  // namespace tf
