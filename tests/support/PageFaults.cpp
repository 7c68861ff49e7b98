// The pages each test first touched: every test's report (--gtest_output=xml) carries the minor
// page faults of the process while the test ran, with those of the programs it started and
// waited for ("page_faults"). A first touch of a fresh page (or of one given back with
// MADV_DONTNEED) is one fault; where a page is dear (a virtual machine whose pages cost tens of
// microseconds) a test's time is mostly these, and the test processes are packed by them too
// (scripts/test_shards.py).
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdint>
#include <string>

namespace {

int64_t MinorFaults() {
  int64_t faults = 0;
  rusage usage{};
  if (getrusage(RUSAGE_SELF, &usage) == 0) faults += usage.ru_minflt + usage.ru_majflt;
  if (getrusage(RUSAGE_CHILDREN, &usage) == 0) faults += usage.ru_minflt + usage.ru_majflt;
  return faults;
}

class PageFaultCount : public ::testing::EmptyTestEventListener {
 public:
  void OnTestStart(const ::testing::TestInfo&) override { start_ = MinorFaults(); }
  // Called while the test is still the current one: the property lands in its report.
  void OnTestEnd(const ::testing::TestInfo&) override {
    ::testing::Test::RecordProperty("page_faults", std::to_string(MinorFaults() - start_));
  }

 private:
  int64_t start_ = 0;
};

// Appended before main reads its flags: the listeners GoogleTest adds then (the report writers)
// see the property all the same, as they write at the end of the run.
const bool g_pageFaultsCounted = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new PageFaultCount);
  return true;
}();

}  // namespace
