// The threads the banded filters take by default: the processors the process may run on.
#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <thread>

#include "filters/rows/FilterBands.h"
#include "platform/ProcessorCount.h"

namespace tf {
namespace {

// Regression: the filters took the machine's processor count (hardware_concurrency), so under
// `taskset -c 0,1` they started a thread for each of the machine's processors, which took turns
// on two and ran several times slower than one thread.
TEST(FilterThreadsTest, DefaultFollowsTheAffinityMask) {
  SetFilterThreads(0);
  const int32_t whole = AffinityProcessors();
  ASSERT_GT(whole, 0);
  ResetAllowedProcessors();
  EXPECT_EQ(FilterThreads(), std::min(CountAllowedProcessors(), 64));
  if (whole < 2) GTEST_SKIP() << "one processor: nothing to narrow";
  int32_t seen = 0, expected = 0;
  std::thread narrowed([&] {
    // This thread on the first processor of the mask only; threads it starts inherit the mask.
    cpu_set_t mine, one;
    CPU_ZERO(&mine);
    CPU_ZERO(&one);
    if (::sched_getaffinity(0, sizeof mine, &mine) != 0) return;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
      if (CPU_ISSET(cpu, &mine)) {
        CPU_SET(cpu, &one);
        break;
      }
    }
    if (::sched_setaffinity(0, sizeof one, &one) != 0) return;
    ResetAllowedProcessors();
    expected = CountAllowedProcessors();
    seen = FilterThreads();
    ResetAllowedProcessors();
  });
  narrowed.join();
  EXPECT_EQ(expected, 1);
  EXPECT_EQ(seen, 1);
  // A count set by hand still wins, and 0 goes back to the processors'.
  SetFilterThreads(3);
  EXPECT_EQ(FilterThreads(), 3);
  SetFilterThreads(0);
  EXPECT_EQ(FilterThreads(), std::min(AllowedProcessors(), 64));
}

}  // namespace
}  // namespace tf
