// The processors of the affinity mask, lowered to a cgroup CPU quota.
#include "platform/ProcessorCount.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <limits>
#include <thread>
#include <vector>

namespace tf {

namespace {

std::atomic<int32_t> gAllowed{0};

// Files of /proc and /sys are read whole; none we read is near this long.
constexpr size_t kMostFileBytes = size_t{1} << 20;

bool ReadSmallFile(const std::string& path, std::string& text) {
  text.clear();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buffer, static_cast<size_t>(n));
    if (text.size() > kMostFileBytes) break;
  }
  ::close(fd);
  return true;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// Digits only, at least one, within 64 bits.
bool ReadWhole(std::string_view s, uint64_t& out) {
  if (s.empty() || s.size() > 20) return false;
  uint64_t value = 0;
  for (const char c : s) {
    if (c < '0' || c > '9') return false;
    const uint64_t digit = static_cast<uint64_t>(c - '0');
    if (value > (std::numeric_limits<uint64_t>::max() - digit) / 10) return false;
    value = value * 10 + digit;
  }
  out = value;
  return true;
}

// A quota over a period in processors, rounded up; 0 when either is 0.
int32_t QuotaProcessors(uint64_t quota, uint64_t period) {
  if (quota == 0 || period == 0) return 0;
  const uint64_t n = quota / period + (quota % period != 0 ? 1 : 0);
  return static_cast<int32_t>(std::min<uint64_t>(n, static_cast<uint64_t>(std::numeric_limits<int32_t>::max())));
}

// The fields of a line split at runs of blanks.
std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> fields;
  size_t at = 0;
  while (at < line.size()) {
    while (at < line.size() && IsBlank(line[at])) ++at;
    const size_t start = at;
    while (at < line.size() && !IsBlank(line[at])) ++at;
    if (at > start) fields.push_back(line.substr(start, at - start));
  }
  return fields;
}

// Lines of a text, the last one without its line end too.
template <class Each>
void ForEachLine(std::string_view text, Each&& each) {
  while (!text.empty()) {
    const size_t end = text.find('\n');
    each(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
}

// mountinfo writes a blank, a tab, a line end and a backslash in a path as \040, \011, \012, \134.
std::string Unescaped(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] >= '0' && s[i + 1] <= '3' &&
        s[i + 2] >= '0' && s[i + 2] <= '7' && s[i + 3] >= '0' && s[i + 3] <= '7') {
      out.push_back(static_cast<char>((s[i + 1] - '0') * 64 + (s[i + 2] - '0') * 8 + (s[i + 3] - '0')));
      i += 3;
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

bool HasOption(std::string_view options, std::string_view name) {
  while (!options.empty()) {
    const size_t comma = options.find(',');
    if (options.substr(0, comma) == name) return true;
    if (comma == std::string_view::npos) break;
    options.remove_prefix(comma + 1);
  }
  return false;
}

bool IsFolder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A hierarchy as mountinfo names it: where it is mounted and which of its groups is the mount's root.
struct Hierarchy {
  std::string mountPoint;
  std::string root;
  bool found = false;
};

// The folder of the process's group under a hierarchy's mount point: the group's path made
// relative to the mount's root; the mount point itself when the group lies outside the mount
// (a container that sees only its own group) or its folder is not there.
std::string GroupFolder(const Hierarchy& h, std::string_view group) {
  std::string relative;
  if (!group.empty() && group.front() == '/' && group.find("/..") == std::string_view::npos) {
    if (h.root == "/") {
      relative = std::string(group);
    } else if (group.substr(0, h.root.size()) == h.root &&
               (group.size() == h.root.size() || group[h.root.size()] == '/')) {
      relative = std::string(group.substr(h.root.size()));
    }
  }
  while (!relative.empty() && relative.back() == '/') relative.pop_back();
  std::string folder = h.mountPoint + relative;
  return IsFolder(folder) ? folder : h.mountPoint;
}

// The lowest limit read from the folder and each above it up to the mount point (0: none).
template <class ReadLimit>
int32_t LowestLimitUpTo(std::string folder, const std::string& mountPoint, ReadLimit&& read) {
  int32_t lowest = 0;
  for (int32_t depth = 0; depth < 64; ++depth) {
    const int32_t limit = read(folder);
    if (limit > 0 && (lowest == 0 || limit < lowest)) lowest = limit;
    if (folder.size() <= mountPoint.size()) break;
    const size_t slash = folder.rfind('/');
    if (slash == std::string::npos) break;
    folder.resize(std::max(slash, mountPoint.size()));
  }
  return lowest;
}

int32_t Lower(int32_t a, int32_t b) {
  if (a <= 0) return b;
  if (b <= 0) return a;
  return std::min(a, b);
}

}  // namespace

int32_t ProcessorsFromCpuMax(std::string_view text) {
  const std::vector<std::string_view> fields = Fields(Trimmed(text));
  if (fields.size() != 2) return 0;
  uint64_t quota = 0, period = 0;
  if (!ReadWhole(fields[0], quota) || !ReadWhole(fields[1], period)) return 0;  // "max": no limit
  return QuotaProcessors(quota, period);
}

int32_t ProcessorsFromCfsQuota(std::string_view quota, std::string_view period) {
  uint64_t q = 0, p = 0;
  if (!ReadWhole(Trimmed(quota), q) || !ReadWhole(Trimmed(period), p)) return 0;  // "-1": no limit
  return QuotaProcessors(q, p);
}

int32_t CgroupProcessorLimit(std::string_view mountinfo, std::string_view cgroups) {
  Hierarchy unified, cpu;
  ForEachLine(mountinfo, [&](std::string_view line) {
    // id parent major:minor root mount-point options [optional fields] - type source super-options
    const std::vector<std::string_view> fields = Fields(line);
    size_t dash = 6;
    while (dash < fields.size() && fields[dash] != "-") ++dash;
    if (dash + 3 >= fields.size()) return;  // cut short: no type, source and options
    const std::string_view type = fields[dash + 1];
    const std::string_view super = fields[dash + 3];
    Hierarchy* h = nullptr;
    if (type == "cgroup2") {
      h = &unified;
    } else if (type == "cgroup" && HasOption(super, "cpu")) {
      h = &cpu;
    }
    if (h == nullptr || h->found) return;
    h->root = Unescaped(fields[3]);
    h->mountPoint = Unescaped(fields[4]);
    while (h->mountPoint.size() > 1 && h->mountPoint.back() == '/') h->mountPoint.pop_back();
    h->found = !h->mountPoint.empty() && h->mountPoint.front() == '/' && !h->root.empty() && h->root.front() == '/';
  });
  int32_t lowest = 0;
  ForEachLine(cgroups, [&](std::string_view line) {
    // id:controllers:path (the path may itself hold a colon)
    const size_t first = line.find(':');
    if (first == std::string_view::npos) return;
    const size_t second = line.find(':', first + 1);
    if (second == std::string_view::npos) return;
    const std::string_view id = line.substr(0, first);
    const std::string_view controllers = line.substr(first + 1, second - first - 1);
    const std::string_view group = line.substr(second + 1);
    if (id == "0" && controllers.empty() && unified.found) {
      const std::string folder = GroupFolder(unified, group);
      lowest = Lower(lowest, LowestLimitUpTo(folder, unified.mountPoint, [](const std::string& f) {
                       std::string text;
                       return ReadSmallFile(f + "/cpu.max", text) ? ProcessorsFromCpuMax(text) : 0;
                     }));
    } else if (HasOption(controllers, "cpu") && cpu.found) {
      const std::string folder = GroupFolder(cpu, group);
      lowest = Lower(lowest, LowestLimitUpTo(folder, cpu.mountPoint, [](const std::string& f) {
                       std::string quota, period;
                       if (!ReadSmallFile(f + "/cpu.cfs_quota_us", quota) ||
                           !ReadSmallFile(f + "/cpu.cfs_period_us", period))
                         return 0;
                       return ProcessorsFromCfsQuota(quota, period);
                     }));
    }
  });
  return lowest;
}

int32_t ProcessorsOfMaskAndQuota(int32_t maskProcessors, int32_t quotaProcessors) {
  int32_t n = maskProcessors;
  if (quotaProcessors > 0 && (n <= 0 || quotaProcessors < n)) n = quotaProcessors;
  return std::max(n, 1);
}

int32_t AffinityProcessors() {
  // The mask's size is the kernel's count of possible processors, which may pass the default set's.
  for (size_t processors = CPU_SETSIZE; processors <= (size_t{1} << 20); processors *= 2) {
    cpu_set_t* set = CPU_ALLOC(processors);
    if (set == nullptr) return 0;
    const size_t bytes = CPU_ALLOC_SIZE(processors);
    CPU_ZERO_S(bytes, set);
    if (::sched_getaffinity(0, bytes, set) == 0) {
      const int n = CPU_COUNT_S(bytes, set);
      CPU_FREE(set);
      return n;
    }
    const int error = errno;
    CPU_FREE(set);
    if (error != EINVAL) return 0;
  }
  return 0;
}

int32_t CountAllowedProcessors() {
  int32_t n = AffinityProcessors();
  if (n <= 0) n = static_cast<int32_t>(std::min(std::thread::hardware_concurrency(), 1024u));
  std::string mountinfo, cgroups;
  int32_t quota = 0;
  if (ReadSmallFile("/proc/self/mountinfo", mountinfo) && ReadSmallFile("/proc/self/cgroup", cgroups))
    quota = CgroupProcessorLimit(mountinfo, cgroups);
  return ProcessorsOfMaskAndQuota(n, quota);
}

int32_t AllowedProcessors() {
  int32_t n = gAllowed.load(std::memory_order_relaxed);
  if (n > 0) return n;
  n = CountAllowedProcessors();
  gAllowed.store(n, std::memory_order_relaxed);
  return n;
}

void ResetAllowedProcessors() { gAllowed.store(0, std::memory_order_relaxed); }

}  // namespace tf
