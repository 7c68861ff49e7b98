// How many processors this process may keep busy.
#pragma once
// The machine's count (std::thread::hardware_concurrency) is the wrong one for sizing a pool of
// threads: under `taskset -c 0,1`, in a container or on a CI runner the process may run on fewer
// processors than the machine has, and threads beyond those only wait for one another. So the
// count is that of the process's affinity mask, lowered to a cgroup CPU quota where one is set
// (rounded up: a quota of 1.5 processors keeps two threads busy part of the time).
#include <cstdint>
#include <string>
#include <string_view>

namespace tf {

// The processors the process may run on: counted at the first call, then kept (at least 1).
int32_t AllowedProcessors();
// Counts again at the next AllowedProcessors (tests that narrow the mask).
void ResetAllowedProcessors();

// Counted now and not kept: the processors of the calling thread's affinity mask, no more than a
// cgroup quota allows; at least 1.
int32_t CountAllowedProcessors();

// The count to keep busy from the processors of the affinity mask and a cgroup quota in
// processors (either 0 or less: not known, no quota): the lower of the two, at least 1. A quota
// above the mask's count changes nothing.
int32_t ProcessorsOfMaskAndQuota(int32_t maskProcessors, int32_t quotaProcessors);

// The processors of the calling thread's affinity mask; 0 when the system will not say.
int32_t AffinityProcessors();

// The processors a cgroup v2 cpu.max text allows ("200000 100000": a quota of 200000 us a period
// of 100000 us, two processors; rounded up), 0 for no limit ("max 100000") or a text that does
// not read as a quota and a period of positive whole numbers.
int32_t ProcessorsFromCpuMax(std::string_view text);
// The same for cgroup v1's cpu.cfs_quota_us and cpu.cfs_period_us texts (quota -1: no limit).
int32_t ProcessorsFromCfsQuota(std::string_view quota, std::string_view period);

// The lowest quota, in processors, of the process's cgroup and those above it, from the texts of
// /proc/self/mountinfo (where the cgroup hierarchies are mounted) and /proc/self/cgroup (the
// process's group in each), reading the quota files under the mount points those name; 0 when no
// quota is set or none can be read.
int32_t CgroupProcessorLimit(std::string_view mountinfo, std::string_view cgroups);

}  // namespace tf
