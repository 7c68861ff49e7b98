#pragma once
// Work shared out over a few threads while the caller waits for it.

#include <cstddef>
#include <thread>
#include <vector>

namespace tf {

// The processors the system says it has, at least one.
inline size_t HardwareThreads() {
  const unsigned hardware = std::thread::hardware_concurrency();
  return hardware > 0 ? size_t{hardware} : size_t{1};
}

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
