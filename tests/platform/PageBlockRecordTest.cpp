// A page block whose record of mapped pages was refused still reads zero when it serves again.
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/PageBlock.h"

namespace tf {
namespace {

constexpr int64_t kRecordBlockBytes = int64_t{2} << 20;

bool AllZero(const uint8_t* p, size_t bytes) {
  for (size_t i = 0; i < bytes; ++i)
    if (p[i] != 0) return false;
  return true;
}

// A lazy fill maps pages from its pattern; untouched since, they look untouched in the page
// table, and only the block's record tells them from fresh pages. Without the record (refused),
// a block taken again after it was freed, or made another size in place, still reads zero, never
// the pattern of its old user.
TEST(PageBlockRecord, ABlockWithoutItsRecordReadsZeroWhenItServesAgain) {
  int64_t own = 0, shared = 0;
  if (!ResidentPageBytes(nullptr, 0, own, shared)) GTEST_SKIP() << "no /proc/self/pagemap";
  struct Case {
    const char* label;
    int32_t refusals;  // the pattern record is made first, then the marks of owned pages
    bool resize;
  } cases[] = {
      {"pattern record refused, freed and taken again", 1, false},
      {"both records refused, freed and taken again", 2, false},
      {"pattern record refused, made smaller in place", 1, true},
      {"both records refused, made smaller in place", 2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    SetKeptPageBlockBytes(0);  // nothing kept from before: a fresh block
    SetKeptPageBlockBytes(kKeptPageBlockDefaultBytes);
    uint8_t* a = AllocPageBlock(kRecordBlockBytes);
    ASSERT_NE(a, nullptr);
    RefuseNextPageRecords(c.refusals);
    ASSERT_TRUE(SetPageBlockLazyFills(a, true));
    RefuseNextPageRecords(0);
    ASSERT_TRUE(FillPagesLazily(a, kRecordBlockBytes, 0x11223344u));
    EXPECT_EQ(a[kRecordBlockBytes / 2], 0x44);  // (a page between, read: it stays the pattern's)
    uint8_t* b = nullptr;
    int64_t bytes = kRecordBlockBytes;
    if (c.resize) {
      bytes -= 8192;
      b = ResizePageBlock(a, bytes);
    } else {
      ASSERT_TRUE(FreePageBlock(a));
      b = AllocPageBlock(bytes);
    }
    ASSERT_EQ(b, a);
    EXPECT_TRUE(AllZero(b, static_cast<size_t>(bytes)));
    EXPECT_TRUE(FreePageBlock(b));
  }
  SetKeptPageBlockBytes(0);
  SetKeptPageBlockBytes(kKeptPageBlockDefaultBytes);
}

}  // namespace
}  // namespace tf
