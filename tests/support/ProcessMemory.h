#pragma once
// The process's private (anonymous) memory, for tests that check what an operation writes.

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

}  // namespace tf::test
