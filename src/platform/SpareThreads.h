#pragma once
// Work shared out over a few threads while the caller waits for it.

#include <cstddef>
#include <thread>
#include <vector>

#include "platform/ProcessorCount.h"

namespace tf {

// The processors the process may run on (its affinity mask and cgroup quota), at least one.
inline size_t HardwareThreads() { return static_cast<size_t>(AllowedProcessors()); }

// Runs work on the calling thread and on up to threads - 1 more, and returns when every run has
// finished. A thread the system will not start is left out: the runs take their items from a
// counter they share, so those that did start (the calling thread always among them) do its share.
template <class Work>
void RunOnSpareThreads(size_t threads, const Work& work) {
  std::vector<std::thread> workers;
  try {
    for (size_t t = 1; t < threads; ++t) workers.emplace_back(work);
  } catch (...) {
    // No more threads to be had.
  }
  work();
  for (std::thread& worker : workers) worker.join();
}

}  // namespace tf
