// Replays fuzz inputs without fuzzing: calls the target's LLVMFuzzerTestOneInput once for every
// file named on the command line and every file in the folders named there (sorted by name).
// Built with each fuzz target in the test configuration, so that the kept corpora run under the
// sanitizers of the test build. Exits 1 when a folder or file cannot be read or nothing was
// found to replay; a finding stops the program as it would stop the fuzzer.
// --part=K/N first: only every Nth input from the Kth on (counted over all the inputs in order),
// so that a large corpus runs as N processes side by side.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace {

bool Replay(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A block of exactly the input's size, so that a read past the end is caught.
  std::unique_ptr<uint8_t[]> exact(new uint8_t[bytes.empty() ? 1 : bytes.size()]);
  std::copy(bytes.begin(), bytes.end(), exact.get());
  std::fprintf(stderr, "replay %s (%zu bytes)\n", path.c_str(), bytes.size());
  LLVMFuzzerTestOneInput(exact.get(), bytes.size());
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
  if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);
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
      if (!Replay(file)) {
        std::fprintf(stderr, "cannot read %s\n", file.c_str());
        return 1;
      }
      ++replayed;
    }
  }
  std::fprintf(stderr, "%zu inputs replayed\n", replayed);
  return replayed > 0 ? 0 : 1;
}
