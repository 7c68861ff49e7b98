#pragma once
// The process's memory as the system counts it: private (anonymous) bytes for tests that check
// what an operation writes, and the resident bytes with their peak for tests and benchmarks that
// check what an operation holds at its height.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tf::test {

// Private (anonymous) bytes of the process, from /proc/self/smaps_rollup: written pages of page
// blocks and the heap. -1 when unknown.
inline int64_t ProcessAnonymousBytes() {
  FILE* f = std::fopen("/proc/self/smaps_rollup", "r");
  if (f == nullptr) return -1;
  char line[256];
  int64_t kb = -1;
  while (std::fgets(line, sizeof line, f) != nullptr)
    if (std::strncmp(line, "Anonymous:", 10) == 0) kb = std::atoll(line + 10);
  std::fclose(f);
  return kb < 0 ? -1 : kb * 1024;
}

// Resident bytes of the process (Rss of /proc/self/smaps_rollup): its own pages and the shared
// pages it has mapped in, such as the pages a fill's pattern is mapped from. -1 when unknown.
inline int64_t ProcessResidentBytes() {
  FILE* f = std::fopen("/proc/self/smaps_rollup", "r");
  if (f == nullptr) return -1;
  char line[256];
  int64_t kb = -1;
  while (std::fgets(line, sizeof line, f) != nullptr)
    if (std::strncmp(line, "Rss:", 4) == 0) kb = std::atoll(line + 4);
  std::fclose(f);
  return kb < 0 ? -1 : kb * 1024;
}

// A field of /proc/self/status given in kB ("VmRSS:", "VmHWM:", "RssAnon:" ...), in bytes; -1
// when unknown.
inline int64_t ProcessStatusBytes(const char* key) {
  FILE* f = std::fopen("/proc/self/status", "r");
  if (f == nullptr) return -1;
  char line[256];
  int64_t kb = -1;
  const size_t n = std::strlen(key);
  while (std::fgets(line, sizeof line, f) != nullptr)
    if (std::strncmp(line, key, n) == 0) kb = std::atoll(line + n);
  std::fclose(f);
  return kb < 0 ? -1 : kb * 1024;
}

// The peak resident bytes since the process began or since ResetPeakResident (VmHWM); -1 when
// unknown.
inline int64_t PeakResidentBytes() { return ProcessStatusBytes("VmHWM:"); }

// Starts the peak over from the resident bytes now (5 into /proc/self/clear_refs); false when the
// system does not allow it.
inline bool ResetPeakResident() {
  FILE* f = std::fopen("/proc/self/clear_refs", "w");
  if (f == nullptr) return false;
  const bool written = std::fputs("5", f) >= 0;
  return std::fclose(f) == 0 && written;
}

}  // namespace tf::test
