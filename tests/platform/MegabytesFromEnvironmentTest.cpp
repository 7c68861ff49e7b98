// Memory bounds read from the environment in megabytes: decimal digits alone, else the default.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>

#include "platform/Memory.h"

namespace tf {
namespace {

// Test-only variable; the test requires it unset on entry and leaves it unset on exit.
constexpr const char* kName = "TF_TEST_BOUND_MB";
// Default of 77 MB in bytes (77 << 20 = 80740352), unlike every parsed expectation, so a wrong
// fallback shows.
constexpr uint64_t kFallback = uint64_t{77} << 20;

TEST(MegabytesFromEnvironment, DigitsAloneSetTheBoundAnythingElseKeepsTheDefault) {
  struct Case {
    const char* text;  // null: unset
    uint64_t bytes;
  } cases[] = {
      {nullptr, kFallback},
      {"", kFallback},
      {"0", 0},
      {"64", uint64_t{64} << 20},
      {"0064", uint64_t{64} << 20},
      {"16777216", uint64_t{1} << 44},  // 2^24 megabytes, the largest
      {"16777217", kFallback},
      {"99999999999999999999999", kFallback},
      {"64MB", kFallback},
      {"64 ", kFallback},
      {" 64", kFallback},
      {"6 4", kFallback},
      {"+64", kFallback},
      {"-0", kFallback},
      {"-1", kFallback},
      {"0x40", kFallback},
      {"1e3", kFallback},
      {"64.0", kFallback},
      {"MB", kFallback},
  };
  // Requiring it unset here lets the final unsetenv restore the environment exactly.
  const char* before = std::getenv(kName);
  ASSERT_EQ(before, nullptr);
  for (const Case& c : cases) {
    // Labels any failure with the text tried.
    SCOPED_TRACE(c.text == nullptr ? "(unset)" : c.text);
    if (c.text == nullptr)
      unsetenv(kName);
    else
      setenv(kName, c.text, 1);
    // Megabytes become bytes by a 20-bit shift: "0064" gives 64 << 20 = 67108864.
    EXPECT_EQ(MegabytesFromEnvironment(kName, kFallback), c.bytes);
  }
  unsetenv(kName);
}

}  // namespace
}  // namespace tf
