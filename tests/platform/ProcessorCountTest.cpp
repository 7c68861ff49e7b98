// The processors the process may run on: the affinity mask, the cgroup quota texts and files, and
// the count the thread pools take under a narrowed mask.
#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/ProcessorCount.h"
#include "platform/SpareThreads.h"
#include "support/TempFolder.h"

namespace tf {
namespace {

using test::ScopedTempFolder;

TEST(ProcessorCountTest, CpuMaxTextsReadAsProcessorsRoundedUp) {
  const struct {
    const char* text;
    int32_t processors;
  } cases[] = {
      {"200000 100000\n", 2},
      {"100000 100000", 1},
      {"150000 100000\n", 2},  // a part of a processor keeps one more thread busy part of the time
      {"50000 100000\n", 1},
      {"1000 100000\n", 1},
      {"  400000\t100000  \n", 4},
      {"800000 50000\n", 16},
      {"max 100000\n", 0},  // no limit
      {"max\n", 0},
      {"", 0},
      {"\n", 0},
      {"200000\n", 0},  // no period
      {"200000 100000 7\n", 0},
      {"0 100000\n", 0},
      {"200000 0\n", 0},
      {"-1 100000\n", 0},
      {"2e5 100000\n", 0},
      {"200000 1e5\n", 0},
      {"0x30d40 100000\n", 0},
      {"200000 100000x\n", 0},
      {"99999999999999999999999 100000\n", 0},  // past 64 bits
      {"18446744073709551615 1\n", 2147483647},  // a quota no machine reaches: as many as asked
  };
  for (const auto& c : cases) EXPECT_EQ(ProcessorsFromCpuMax(c.text), c.processors) << '"' << c.text << '"';
}

TEST(ProcessorCountTest, CfsQuotaTextsReadAsProcessorsRoundedUp) {
  const struct {
    const char* quota;
    const char* period;
    int32_t processors;
  } cases[] = {
      {"200000\n", "100000\n", 2}, {"250000\n", "100000\n", 3}, {"-1\n", "100000\n", 0},
      {"\n", "100000\n", 0},       {"200000\n", "\n", 0},       {"200000\n", "0\n", 0},
      {"abc\n", "100000\n", 0},    {"200000", "100000", 2},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ProcessorsFromCfsQuota(c.quota, c.period), c.processors) << c.quota << " / " << c.period;
}

void WriteText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::trunc) << text;
}

void MakeFolders(const std::string& path) { std::filesystem::create_directories(path); }

// A mountinfo line that mounts a hierarchy of the given type and options at a folder.
std::string MountLine(int id, const std::string& root, const std::string& at, const std::string& type,
                      const std::string& options) {
  return std::to_string(id) + " 23 0:" + std::to_string(id) + " " + root + " " + at +
         " rw,nosuid,nodev,noexec,relatime shared:" + std::to_string(id) + " - " + type + " " + type + " " +
         options + "\n";
}

TEST(ProcessorCountTest, UnifiedHierarchyTakesTheLowestQuotaOfTheGroupAndThoseAbove) {
  ScopedTempFolder folder("tf-cgroup");
  ASSERT_FALSE(folder.Path().empty());
  const std::string mount = folder.Path() + "/unified";
  MakeFolders(mount + "/ci.slice/job-7/step");
  WriteText(mount + "/ci.slice/cpu.max", "max 100000\n");
  WriteText(mount + "/ci.slice/job-7/cpu.max", "300000 100000\n");
  WriteText(mount + "/ci.slice/job-7/step/cpu.max", "max 100000\n");
  const std::string mounts = MountLine(30, "/", "/proc", "proc", "rw") +
                             MountLine(31, "/", mount, "cgroup2", "rw,nsdelegate");
  EXPECT_EQ(CgroupProcessorLimit(mounts, "0::/ci.slice/job-7/step\n"), 3);
  // A lower quota above the group holds too.
  WriteText(mount + "/ci.slice/cpu.max", "150000 100000\n");
  EXPECT_EQ(CgroupProcessorLimit(mounts, "0::/ci.slice/job-7/step\n"), 2);
  // No quota anywhere: no limit.
  WriteText(mount + "/ci.slice/cpu.max", "max 100000\n");
  WriteText(mount + "/ci.slice/job-7/cpu.max", "max 100000\n");
  EXPECT_EQ(CgroupProcessorLimit(mounts, "0::/ci.slice/job-7/step\n"), 0);
  // A container sees its own group as the root of its mount; its /proc/self/cgroup says "/".
  WriteText(mount + "/cpu.max", "100000 100000\n");
  EXPECT_EQ(CgroupProcessorLimit(mounts, "0::/\n"), 1);
  // A group the mount does not hold (outside the mount's root) reads the mount point's own files.
  const std::string inner = MountLine(31, "/ci.slice/job-7", mount + "/ci.slice/job-7", "cgroup2", "rw");
  WriteText(mount + "/ci.slice/job-7/cpu.max", "200000 100000\n");
  EXPECT_EQ(CgroupProcessorLimit(inner, "0::/elsewhere/group\n"), 2);
  EXPECT_EQ(CgroupProcessorLimit(inner, "0::/ci.slice/job-7/step\n"), 2);
}

TEST(ProcessorCountTest, CpuControllerOfTheFirstVersionReadsQuotaAndPeriod) {
  ScopedTempFolder folder("tf-cgroup");
  ASSERT_FALSE(folder.Path().empty());
  const std::string mount = folder.Path() + "/cpu,cpuacct";
  MakeFolders(mount + "/docker/abc");
  WriteText(mount + "/cpu.cfs_quota_us", "-1\n");
  WriteText(mount + "/cpu.cfs_period_us", "100000\n");
  WriteText(mount + "/docker/abc/cpu.cfs_quota_us", "250000\n");
  WriteText(mount + "/docker/abc/cpu.cfs_period_us", "100000\n");
  const std::string mounts = MountLine(33, "/", mount, "cgroup", "rw,cpu,cpuacct") +
                             MountLine(34, "/", folder.Path() + "/memory", "cgroup", "rw,memory");
  const std::string groups = "9:memory:/docker/abc\n4:cpu,cpuacct:/docker/abc\n0::/\n";
  EXPECT_EQ(CgroupProcessorLimit(mounts, groups), 3);
  // The memory hierarchy is no cpu one; "cpuacct" alone is not "cpu".
  EXPECT_EQ(CgroupProcessorLimit(MountLine(33, "/", mount, "cgroup", "rw,cpuacct"), groups), 0);
  EXPECT_EQ(CgroupProcessorLimit(mounts, "4:cpuacct:/docker/abc\n"), 0);
  // A quota without its period file reads as none.
  ASSERT_EQ(::unlink((mount + "/docker/abc/cpu.cfs_period_us").c_str()), 0);
  EXPECT_EQ(CgroupProcessorLimit(mounts, groups), 0);
}

// A quota only ever lowers the mask's count: a quota of one processor on a two-processor mask
// keeps one thread busy, a quota above the mask changes nothing. Quotas as cpu.max texts give them.
TEST(ProcessorCountTest, TheMaskAndTheQuotaGiveTheLowerOfTheTwo) {
  const struct {
    int32_t mask;
    const char* cpuMax;
    int32_t processors;
  } cases[] = {
      {2, "100000 100000", 1}, {4, "200000 100000", 2}, {2, "400000 100000", 2},
      {2, "150000 100000", 2},  // 1.5 processors round up to the mask's two
      {8, "max 100000", 8},     {1, "400000 100000", 1}, {3, "300000 100000", 3},
      {0, "200000 100000", 2},  // the mask not known: the quota
      {0, "max 100000", 1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ProcessorsOfMaskAndQuota(c.mask, ProcessorsFromCpuMax(c.cpuMax)), c.processors)
        << "mask " << c.mask << ", cpu.max " << c.cpuMax;
  // What the process counts now is the same combination of its own mask and quota.
  EXPECT_LE(CountAllowedProcessors(), std::max(AffinityProcessors(), 1));
}

TEST(ProcessorCountTest, DamagedTextsReadAsNoLimit) {
  ScopedTempFolder folder("tf-cgroup");
  ASSERT_FALSE(folder.Path().empty());
  WriteText(folder.Path() + "/cpu.max", "200000 100000\n");
  const std::string good = MountLine(31, "/", folder.Path(), "cgroup2", "rw");
  ASSERT_EQ(CgroupProcessorLimit(good, "0::/\n"), 2);
  const struct {
    std::string mountinfo, cgroups;
    int32_t limit;
  } cases[] = {
      {"", "", 0},
      {good, "", 0},
      {"", "0::/\n", 0},
      {"31 23 0:31 / " + folder.Path() + " rw\n", "0::/\n", 0},  // cut short before its type
      {"31 23 0:31 / " + folder.Path() + " rw - cgroup2\n", "0::/\n", 0},
      {"31 23 0:31 relative " + folder.Path() + " rw - cgroup2 cgroup2 rw\n", "0::/\n", 0},
      {good, "garbage\n", 0},
      {good, "0:/\n", 0},
      {good, "1::/\n", 0},  // a first-version line without controllers
      {good, "0::\n", 2},   // a group that is no path: the mount point's own quota
      {good, "0::/../..\n", 2},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CgroupProcessorLimit(c.mountinfo, c.cgroups), c.limit) << c.mountinfo << " / " << c.cgroups;
  // Escaped blanks in a mount point (mountinfo writes a blank as \040).
  ScopedTempFolder spaced("tf-cgroup sp");
  ASSERT_FALSE(spaced.Path().empty());
  WriteText(spaced.Path() + "/cpu.max", "300000 100000\n");
  std::string escaped = spaced.Path();
  escaped.replace(escaped.find(' '), 1, "\\040");
  EXPECT_EQ(CgroupProcessorLimit(MountLine(31, "/", escaped, "cgroup2", "rw"), "0::/\n"), 3);
}

// Runs check on a thread of its own whose affinity mask holds the first processors of the
// process's mask, `count` of them; false when the mask could not be narrowed so.
template <class Check>
bool OnNarrowedThread(int32_t count, const Check& check) {
  bool narrowed = false;
  std::thread thread([&] {
    cpu_set_t mine;
    CPU_ZERO(&mine);
    if (::sched_getaffinity(0, sizeof mine, &mine) != 0) return;
    cpu_set_t few;
    CPU_ZERO(&few);
    int32_t taken = 0;
    for (int cpu = 0; cpu < CPU_SETSIZE && taken < count; ++cpu) {
      if (CPU_ISSET(cpu, &mine)) {
        CPU_SET(cpu, &few);
        ++taken;
      }
    }
    if (taken < count || ::sched_setaffinity(0, sizeof few, &few) != 0) return;
    narrowed = true;
    check();
  });
  thread.join();
  return narrowed;
}

// Regression: the thread pools took the machine's processors (hardware_concurrency) and under
// `taskset -c 0,1` started as many threads as the machine has, each slower than one alone.
TEST(ProcessorCountTest, NarrowedMaskGivesItsCountToThePools) {
  std::string mountinfo, cgroups;
  {
    std::ifstream a("/proc/self/mountinfo"), b("/proc/self/cgroup");
    mountinfo.assign(std::istreambuf_iterator<char>(a), {});
    cgroups.assign(std::istreambuf_iterator<char>(b), {});
  }
  const int32_t quota = CgroupProcessorLimit(mountinfo, cgroups);
  const int32_t whole = AffinityProcessors();
  ASSERT_GT(whole, 0);
  EXPECT_EQ(CountAllowedProcessors(), quota > 0 ? std::min(whole, quota) : whole);
  for (const int32_t count : {1, 2}) {
    if (count > whole) continue;
    const int32_t expected = quota > 0 ? std::min(count, quota) : count;
    const bool ran = OnNarrowedThread(count, [&] {
      EXPECT_EQ(AffinityProcessors(), count);
      EXPECT_EQ(CountAllowedProcessors(), expected);
      ResetAllowedProcessors();
      EXPECT_EQ(AllowedProcessors(), expected);
      EXPECT_EQ(HardwareThreads(), static_cast<size_t>(expected));
      ResetAllowedProcessors();
    });
    EXPECT_TRUE(ran) << count;
  }
  EXPECT_EQ(AllowedProcessors(), CountAllowedProcessors());
}

}  // namespace
}  // namespace tf
