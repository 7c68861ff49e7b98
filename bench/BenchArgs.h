#pragma once

// Reading the command lines of the benchmark programs that take their own words (not Google
// Benchmark's flags): whole numbers with a floor, lists of them, and `list` for the case names.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace tf::bench_args {

// argv[at] as a whole number, no less than least; fallback where the line ends before it.
inline int32_t IntAt(int argc, char** argv, int at, int32_t fallback,
                     int32_t least = std::numeric_limits<int32_t>::min()) {
  return argc > at ? std::max(least, static_cast<int32_t>(std::atoi(argv[at]))) : fallback;
}

// "1000,3000,50000": the whole numbers between the commas, each no less than least.
inline std::vector<int32_t> IntList(const char* text, int32_t least) {
  std::vector<int32_t> values;
  for (const char* p = text; *p != '\0';) {
    values.push_back(std::max(least, static_cast<int32_t>(std::atoi(p))));
    const char* comma = std::strchr(p, ',');
    if (comma == nullptr) break;
    p = comma + 1;
  }
  return values;
}

inline const char* NameOf(const std::string& name) { return name.c_str(); }
template <class Case>
const char* NameOf(const Case& c) {
  return c.name;
}

// With no words, or `list` first: prints the cases' names, one a line, and gives the program's
// exit code (2, with the usage on standard error, when there were no words). -1: the words name a
// case, the program goes on.
template <class Cases>
int ListCases(int argc, char** argv, const char* usage, const Cases& cases) {
  if (argc >= 2 && std::strcmp(argv[1], "list") != 0) return -1;
  if (argc < 2) std::fprintf(stderr, "usage: %s %s\n", argv[0], usage);
  for (const auto& c : cases) std::printf("%s\n", NameOf(c));
  return argc < 2 ? 2 : 0;
}

}  // namespace tf::bench_args
