// Work shared over spare threads when a run throws (memory that runs short): the failure comes
// back as the answer, every thread is joined, and the program goes on.
#include <gtest/gtest.h>

#include <atomic>
#include <new>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/SpareThreads.h"

namespace tf {
namespace {

TEST(SpareThreads, RegressionARunThatThrowsEndsAsFalseWithEveryThreadJoined) {
  enum Where { kNowhere, kSpareThreads, kCallingThread, kEveryThread };
  struct Case {
    const char* name;
    Where where;
    bool otherThanMemory;
  };
  const Case cases[] = {{"nothing thrown", kNowhere, false},
                        {"memory short on the spare threads", kSpareThreads, false},
                        {"memory short on the calling thread", kCallingThread, false},
                        {"memory short everywhere", kEveryThread, false},
                        {"another exception on the spare threads", kSpareThreads, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::thread::id caller = std::this_thread::get_id();
    constexpr int kItems = 64;
    std::atomic<int> next{0}, done{0};
    std::atomic<bool> others{false};
    const auto work = [&] {
      const bool calling = std::this_thread::get_id() == caller;
      if (!calling) others = true;
      // A run that throws does so before it takes an item: the others do every item.
      const bool throws = c.where == kEveryThread || (c.where == kSpareThreads && !calling) ||
                          (c.where == kCallingThread && calling);
      if (throws && c.otherThanMemory) throw std::runtime_error("a run that fails");
      if (throws) throw std::bad_alloc();
      for (int i = next.fetch_add(1); i < kItems; i = next.fetch_add(1)) done.fetch_add(1);
    };
    const bool ok = RunOnSpareThreads(4, work);
    EXPECT_TRUE(others.load());
    EXPECT_EQ(ok, c.where == kNowhere);
    EXPECT_EQ(done.load(), c.where == kEveryThread ? 0 : kItems);
  }
}

}  // namespace
}  // namespace tf
