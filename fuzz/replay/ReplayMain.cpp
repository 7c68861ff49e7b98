// Replays fuzz inputs without fuzzing:
//   fuzz_replay <target> [--part=K/N] <file or folder>...
// calls the named target's entry once for every file named on the command line and every file in
// the folders named there (sorted by name). Every fuzz target with a corpus is built into this one
// program in the test configuration (fuzz/CMakeLists.txt), so that the kept corpora run under the
// sanitizers of the test build. Exits 1 when the target is unknown, a folder or file cannot be
// read or nothing was found to replay; a finding stops the program as it would stop the fuzzer.
// --part=K/N: only every Nth input from the Kth on (counted over all the inputs in order), so
// that a large corpus runs as N processes side by side.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

// Each target's entries, renamed when its source was compiled for this program.
#define TF_REPLAY_TARGET(name)                                                 \
  extern "C" int TfReplay_##name(const uint8_t* data, size_t size);            \
  extern "C" __attribute__((weak)) int TfReplayInit_##name(int* argc, char*** argv);
#include "fuzz_replay_targets.inc"
#undef TF_REPLAY_TARGET

namespace {

struct ReplayTarget {
  const char* name;
  int (*testOneInput)(const uint8_t* data, size_t size);
  int (*initialize)(int* argc, char*** argv);  // null unless the target defines one
};

const ReplayTarget kTargets[] = {
#define TF_REPLAY_TARGET(name) {#name, TfReplay_##name, TfReplayInit_##name},
#include "fuzz_replay_targets.inc"
#undef TF_REPLAY_TARGET
};

const ReplayTarget* FindTarget(const char* name) {
  for (const ReplayTarget& target : kTargets) {
    if (std::strcmp(target.name, name) == 0) return &target;
  }
  return nullptr;
}

bool Replay(const ReplayTarget& target, const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A block of exactly the input's size, so that a read past the end is caught.
  std::unique_ptr<uint8_t[]> exact(new uint8_t[bytes.empty() ? 1 : bytes.size()]);
  std::copy(bytes.begin(), bytes.end(), exact.get());
  std::fprintf(stderr, "replay %s (%zu bytes)\n", path.c_str(), bytes.size());
  target.testOneInput(exact.get(), bytes.size());
  return true;
}

}  // namespace

// "--part=K/N" with 0 <= K < N: true and the two numbers.
static bool ParsePart(const char* arg, unsigned long& part, unsigned long& parts) {
  const std::string text(arg);
  const std::string prefix = "--part=";
  if (text.compare(0, prefix.size(), prefix) != 0) return false;
  char* end = nullptr;
  part = std::strtoul(text.c_str() + prefix.size(), &end, 10);
  if (end == nullptr || *end != '/') return false;
  const char* second = end + 1;
  parts = std::strtoul(second, &end, 10);
  return end != second && *end == 0 && parts > 0 && part < parts;
}

int main(int argc, char** argv) {
  const ReplayTarget* target = argc > 1 ? FindTarget(argv[1]) : nullptr;
  if (target == nullptr) {
    std::fprintf(stderr, "usage: %s <target> [--part=K/N] <file or folder>...\ntargets:", argv[0]);
    for (const ReplayTarget& known : kTargets) std::fprintf(stderr, " %s", known.name);
    std::fprintf(stderr, "\n");
    return 1;
  }
  // The target's own initialisation sees the command line as the fuzzer would give it: the
  // program's name and the inputs, without the target's name.
  argv[1] = argv[0];
  --argc;
  ++argv;
  if (target->initialize) target->initialize(&argc, &argv);
  unsigned long part = 0, parts = 1;
  int first = 1;
  if (argc > 1 && std::string(argv[1]).rfind("--part", 0) == 0) {
    if (!ParsePart(argv[1], part, parts)) {
      std::fprintf(stderr, "%s: --part=K/N with 0 <= K < N\n", argv[1]);
      return 1;
    }
    first = 2;
  }
  size_t replayed = 0, seen = 0;
  for (int i = first; i < argc; ++i) {
    std::error_code ec;
    const std::filesystem::path arg(argv[i]);
    std::vector<std::filesystem::path> files;
    if (std::filesystem::is_directory(arg, ec)) {
      for (const auto& entry : std::filesystem::directory_iterator(arg, ec)) {
        if (entry.is_regular_file()) files.push_back(entry.path());
      }
      if (ec) {
        std::fprintf(stderr, "cannot read the folder %s\n", argv[i]);
        return 1;
      }
      std::sort(files.begin(), files.end());
    } else {
      files.push_back(arg);
    }
    for (const auto& file : files) {
      if (seen++ % parts != part) continue;
      if (!Replay(*target, file)) {
        std::fprintf(stderr, "cannot read %s\n", file.c_str());
        return 1;
      }
      ++replayed;
    }
  }
  std::fprintf(stderr, "%zu inputs replayed\n", replayed);
  return replayed > 0 ? 0 : 1;
}
