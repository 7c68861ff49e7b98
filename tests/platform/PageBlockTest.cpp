// Large pixel blocks on pages of their own, and fills that map pages instead of writing them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/Memory.h"
#include "platform/PageBlock.h"

namespace tf {
namespace {

constexpr int64_t kBytes = int64_t{3} << 20;

// The bytes a plain fill of [at, at + size) with the pattern writes, checked against the block.
bool HoldsPattern(const uint8_t* at, size_t size, uint32_t pattern) {
  for (size_t i = 0; i < size; ++i)
    if (at[i] != static_cast<uint8_t>(pattern >> (8 * ((reinterpret_cast<uintptr_t>(at) + i) & 3)))) return false;
  return true;
}

struct Block {
  Block() : bytes(AllocPageBlock(kBytes)) {}
  ~Block() { FreePageBlock(bytes); }
  uint8_t* bytes;
};

TEST(PageBlock, ABlockIsZeroAndOnlyItsOwnPointerFreesIt) {
  Block b;
  ASSERT_NE(b.bytes, nullptr);
  EXPECT_TRUE(HoldsPattern(b.bytes, kBytes, 0));
  void* heap = nullptr;
  ASSERT_TRUE(TryGetMem(heap, 64));
  EXPECT_FALSE(FreePageBlock(heap));
  FreeMem(heap);
  EXPECT_FALSE(FreePageBlock(b.bytes + 4096));
  EXPECT_FALSE(FreePageBlock(nullptr));
}

TEST(PageBlock, ARefusedAllocationGivesNull) {
  SetMemoryRefusals(1);
  EXPECT_EQ(AllocPageBlock(kBytes), nullptr);
  SetMemoryRefusals(0);
}

TEST(PageBlock, LazyFillsGiveThePlainFillsBytesAndWritesStayPrivate) {
  Block a, b;
  ASSERT_NE(a.bytes, nullptr);
  ASSERT_NE(b.bytes, nullptr);
  // Without the mark nothing is mapped: the caller writes.
  EXPECT_FALSE(FillPagesLazily(a.bytes, kBytes, 0x00FFFFFFu));
  ASSERT_TRUE(SetPageBlockLazyFills(a.bytes, true));
  ASSERT_TRUE(SetPageBlockLazyFills(b.bytes, true));
  std::memset(a.bytes, 0x5A, kBytes);
  std::memset(b.bytes, 0x5A, kBytes);
  const int64_t before = PatternMappingsMade();
  // A span that starts and ends inside pages: the partial pages are written, the rest mapped.
  const size_t head = 4096 * 3 + 12, size = 2 * 1024 * 1024 + 4096 * 7 + 20;
  ASSERT_TRUE(FillPagesLazily(a.bytes + head, size, 0x00FFFFFFu));
  ASSERT_TRUE(FillPagesLazily(b.bytes + head, size, 0x00FFFFFFu));
  EXPECT_GT(PatternMappingsMade(), before);
  EXPECT_TRUE(HoldsPattern(a.bytes + head, size, 0x00FFFFFFu));
  EXPECT_TRUE(HoldsPattern(a.bytes, head, 0x5A5A5A5Au));
  EXPECT_TRUE(HoldsPattern(a.bytes + head + size, kBytes - head - size, 0x5A5A5A5Au));
  // A write into one mapped page changes that block only.
  a.bytes[head + 8192] = 1;
  EXPECT_EQ(b.bytes[head + 8192], 0xFF);
  EXPECT_TRUE(HoldsPattern(b.bytes + head, size, 0x00FFFFFFu));
  // Zero, another pattern, and the same again over what was mapped and written.
  ASSERT_TRUE(FillPagesLazily(a.bytes, kBytes, 0));
  EXPECT_TRUE(HoldsPattern(a.bytes, kBytes, 0));
  ASSERT_TRUE(FillPagesLazily(a.bytes + 4, kBytes - 8, 0x80402010u));
  EXPECT_TRUE(HoldsPattern(a.bytes + 4, kBytes - 8, 0x80402010u));
  EXPECT_TRUE(HoldsPattern(a.bytes, 4, 0));
  // Small spans are left to the caller.
  EXPECT_FALSE(FillPagesLazily(a.bytes, 4096 * 4, 0));
}

// The masked fill every pixel of a plain picture takes.
void PlainMaskedFill(uint8_t* at, size_t size, uint32_t mask, uint32_t value) {
  uint32_t* p = reinterpret_cast<uint32_t*>(at);
  for (size_t i = 0; i < size / 4; ++i) p[i] = (value & mask) | (p[i] & ~mask);
}

TEST(PageBlock, MaskedLazyFillsGiveThePlainMaskedFillsBytes) {
  Block a;
  ASSERT_NE(a.bytes, nullptr);
  std::vector<uint8_t> plain(kBytes, 0);
  // Unmarked blocks are left to the caller.
  EXPECT_FALSE(MaskedFillPagesLazily(a.bytes, kBytes, 0x00FFFFFFu, 0x00102030u));
  ASSERT_TRUE(SetPageBlockLazyFills(a.bytes, true));
  // Fresh pages, a lazy fill, written pages among mapped ones, spans starting and ending inside
  // pages, a mask that leaves the pattern as it was, the other mask over what the first left.
  struct Step {
    size_t at, size;
    uint32_t mask, value;
    bool fill;  // a plain lazy fill of the pattern instead
  };
  const Step steps[] = {
      {0, kBytes, 0x00FFFFFFu, 0x00ABCDEFu, false},     {4096 + 8, kBytes - 4096 * 3 - 20, 0xFF000000u, 0x7F000000u, false},
      {4, kBytes - 8, 0, 0x11223344u, true},               {0, kBytes, 0x00FFFFFFu, 0x00FFFFFFu, false},
      {8192 * 5 + 12, 4096 * 100, 0x00FFFFFFu, 0x00FFFFFFu, false}, {0, kBytes, 0xFF000000u, 0u, false},
      {64, kBytes - 128, 0xFFFFFFFFu, 0x01020304u, false},
  };
  for (size_t n = 0; n < sizeof steps / sizeof steps[0]; ++n) {
    SCOPED_TRACE(n);
    const Step& st = steps[n];
    if (st.fill) {
      ASSERT_TRUE(FillPagesLazily(a.bytes + st.at, st.size, st.value));
      for (size_t i = 0; i < st.size; ++i) plain[st.at + i] = static_cast<uint8_t>(st.value >> (8 * ((st.at + i) & 3)));
    } else {
      // Too many runs of pages to map are left to the caller, who writes them.
      const bool mapped = MaskedFillPagesLazily(a.bytes + st.at, st.size, st.mask, st.value);
      if (n == 0) {
        EXPECT_TRUE(mapped);
      }
      if (!mapped) PlainMaskedFill(a.bytes + st.at, st.size, st.mask, st.value);
      PlainMaskedFill(plain.data() + st.at, st.size, st.mask, st.value);
    }
    ASSERT_EQ(std::memcmp(a.bytes, plain.data(), kBytes), 0);
    // Some pages written between the steps.
    for (size_t i = n * 4096 * 7 + 100; i < kBytes; i += 4096 * 13) {
      a.bytes[i] ^= 0x5A;
      plain[i] ^= 0x5A;
    }
  }
}

TEST(PageBlock, PagesThatHoldTheirPatternAreKnownAndNotMappedAgain) {
  Block a;
  ASSERT_NE(a.bytes, nullptr);
  ASSERT_TRUE(SetPageBlockLazyFills(a.bytes, true));
  ASSERT_TRUE(FillPagesLazily(a.bytes, kBytes, 0x00FFFFFFu));
  const uint8_t* page = a.bytes + 4096 * 10 - 64;  // the block begins 64 bytes into its first page
  {
    const PagePatterns known(a.bytes, kBytes);
    EXPECT_TRUE(known.Hold(page, 4096, 0x00FFFFFFu));
    EXPECT_FALSE(known.Hold(page, 4096, 0x00FFFFFEu));
    EXPECT_FALSE(known.Hold(a.bytes - 4096, 16, 0x00FFFFFFu));  // outside the span
  }
  // Read pages are still known; a written page is not, and neither is its span.
  EXPECT_EQ(page[5], 0xFF);
  a.bytes[4096 * 20] = 1;
  {
    const PagePatterns known(a.bytes, kBytes);
    EXPECT_TRUE(known.Hold(page, 4096, 0x00FFFFFFu));
    EXPECT_FALSE(known.Hold(a.bytes + 4096 * 20, 4, 0x00FFFFFFu));
    EXPECT_FALSE(known.Hold(page, 4096 * 12, 0x00FFFFFFu));
  }
  // The same fill again maps only the written page; a masked fill that keeps the pattern maps
  // nothing and writes only the written page.
  const int64_t before = PatternMappingsMade();
  ASSERT_TRUE(FillPagesLazily(a.bytes, kBytes, 0x00FFFFFFu));
  EXPECT_EQ(PatternMappingsMade(), before + 1);
  a.bytes[4096 * 30] = 1;
  ASSERT_TRUE(MaskedFillPagesLazily(a.bytes, kBytes, 0x00FFFFFFu, 0x00FFFFFFu));
  EXPECT_EQ(PatternMappingsMade(), before + 1);
  EXPECT_TRUE(HoldsPattern(a.bytes, kBytes, 0x00FFFFFFu));
  // Outside lazy blocks nothing is known.
  std::vector<uint8_t> heap(8192, 0);
  EXPECT_FALSE(PagePatterns(heap.data(), heap.size()).Hold(heap.data(), 4, 0));
}

// The pages of a span a writer owns ahead: one page each, their bytes unchanged, none of the
// fill's shared pages mapped around them; a later fill maps them anew and a later span owns
// them again.
int64_t SharedResidentKB() {
  FILE* f = std::fopen("/proc/self/status", "r");
  if (f == nullptr) return -1;
  char line[256];
  int64_t kb = -1;
  while (std::fgets(line, sizeof line, f) != nullptr)
    if (std::strncmp(line, "RssShmem:", 9) == 0) kb = std::atoll(line + 9);
  std::fclose(f);
  return kb;
}

TEST(PageBlock, PagesOwnedAheadKeepTheirBytesAndMapNothingAround) {
  Block a;
  ASSERT_NE(a.bytes, nullptr);
  ASSERT_TRUE(SetPageBlockLazyFills(a.bytes, true));
  for (const uint32_t pattern : {0x00FFFFFFu, 0u}) {
    ASSERT_TRUE(FillPagesLazily(a.bytes, kBytes, pattern));
    const int64_t shared = SharedResidentKB();
    {
      PageWriteAhead ahead(a.bytes, kBytes);
      ASSERT_TRUE(ahead.Active());
      // Every 40000 bytes, 100 bytes across a page edge now and then: rows of a wide picture.
      for (size_t at = 8000; at + 100 < static_cast<size_t>(kBytes); at += 40000) ahead.Span(a.bytes + at, 100);
      ahead.Span(a.bytes, 0);
      ahead.Span(a.bytes - 4096, 16);  // outside the span: nothing
    }
    if (shared >= 0) {
      EXPECT_EQ(SharedResidentKB(), shared) << pattern;
    }
    // The owned pages are written pages: not known to hold the pattern any more.
    const PagePatterns known(a.bytes, kBytes);
    EXPECT_FALSE(known.Hold(a.bytes + 8000, 100, pattern));
    EXPECT_TRUE(known.Hold(a.bytes + 28000, 100, pattern));
    EXPECT_TRUE(HoldsPattern(a.bytes, kBytes, pattern)) << pattern;
  }
  // A fill maps the owned pages anew; owning them again writes them again (their bytes kept).
  ASSERT_TRUE(FillPagesLazily(a.bytes, kBytes, 0x01020304u));
  EXPECT_TRUE(PagePatterns(a.bytes, kBytes).Hold(a.bytes + 8000, 100, 0x01020304u));
  PageWriteAhead(a.bytes, kBytes).Span(a.bytes + 8000, 100);
  EXPECT_FALSE(PagePatterns(a.bytes, kBytes).Hold(a.bytes + 8000, 100, 0x01020304u));
  EXPECT_TRUE(HoldsPattern(a.bytes, kBytes, 0x01020304u));
  // Other memory: nothing to own.
  std::vector<uint8_t> heap(8192, 7);
  PageWriteAhead none(heap.data(), heap.size());
  EXPECT_FALSE(none.Active());
  none.Span(heap.data(), heap.size());
  EXPECT_EQ(heap[100], 7);
}

// Fills that no page of the span can hold already map the whole span without reading the page
// table: zero fills always (fresh zero pages over pages that hold zero cost nothing), others while
// the record tells that no page of the span was mapped from the pattern. The record of a large
// block is made zero again in long runs; the pages' bytes and what is known of them are a plain
// fill's, the pages just outside a span keep what they held, and pages owned before a fill are
// owned again after it.
TEST(PageBlock, FillsThatNoPageHoldsAlreadyReadNoPageTable) {
  constexpr int64_t kLarge = int64_t{64} << 20;  // a record of 64 KB, marks of 16 KB
  constexpr size_t kPage = 4096;
  constexpr size_t kPages = static_cast<size_t>(kLarge) / kPage;  // page 0 is the block's partial first page
  uint8_t* const block = AllocPageBlock(kLarge);
  ASSERT_NE(block, nullptr);
  ASSERT_TRUE(SetPageBlockLazyFills(block, true));
  const auto page = [&](size_t k) { return block - 64 + k * kPage; };
  // Each whole page's pattern, and whether it was read (a zero page read is no longer known) or
  // written since its last fill.
  enum Touch : uint8_t { kUntouched, kRead, kWritten };
  std::vector<uint32_t> model(kPages, 0);
  std::vector<Touch> touched(kPages, kUntouched);
  struct Step {
    size_t first, pages;
    uint32_t pattern;
    bool readsTable;
  };
  const Step steps[] = {
      {1, kPages - 2, 0x00FFFFFFu, false}, {1, kPages - 2, 0x00FFFFFFu, true},  {1000, 8000, 0, false},
      {1, kPages - 2, 0, false},           {3000, 12000, 0x80402010u, false}, {2000, 5000, 0x80402010u, true},
      {2500, 4000, 0, false},
  };
  const size_t owned[] = {1200, 5000, 8500};
  for (size_t n = 0; n < sizeof steps / sizeof steps[0]; ++n) {
    SCOPED_TRACE(n);
    const Step& st = steps[n];
    const size_t end = st.first + st.pages;
    // Written and owned pages inside the span, which the fill clears.
    for (size_t k = st.first + 3; k < end; k += 997) page(k)[100] ^= 0x5A;
    {
      PageWriteAhead ahead(page(1), (kPages - 2) * kPage);
      for (const size_t k : owned)
        if (k >= st.first && k < end) ahead.Span(page(k) + 8, 16);
    }
    const int64_t before = PageTableEntriesRead();
    ASSERT_TRUE(FillPagesLazily(page(st.first) - 12, st.pages * kPage + 24, st.pattern));
    EXPECT_EQ(PageTableEntriesRead() > before, st.readsTable);
    std::fill(model.begin() + static_cast<ptrdiff_t>(st.first), model.begin() + static_cast<ptrdiff_t>(end),
              st.pattern);
    std::fill(touched.begin() + static_cast<ptrdiff_t>(st.first), touched.begin() + static_cast<ptrdiff_t>(end),
              kUntouched);
    // The partial pages at the ends were written.
    EXPECT_TRUE(HoldsPattern(page(st.first) - 12, 12, st.pattern));
    EXPECT_TRUE(HoldsPattern(page(end), 12, st.pattern));
    touched[st.first - 1] = touched[end] = kWritten;
    model[st.first - 1] = model[end] = ~0u;  // two patterns: checked no more
    const PagePatterns known(page(1), (kPages - 2) * kPage);
    for (const size_t k : {st.first, st.first + 10, size_t{1024}, size_t{5000}, size_t{8191}, size_t{8192},
                           end - 1, end + 1, st.first - 2, size_t{15500}}) {
      if (k < 1 || k >= kPages - 1 || model[k] == ~0u) continue;
      SCOPED_TRACE(k);
      const bool stillKnown = touched[k] == kUntouched || (touched[k] == kRead && model[k] != 0);
      EXPECT_EQ(known.Hold(page(k), kPage, model[k]), stillKnown);
      EXPECT_TRUE(HoldsPattern(page(k), kPage, model[k]));
      if (touched[k] == kUntouched) touched[k] = kRead;
    }
    // Owned again after the fill: a written page, no longer known.
    for (const size_t k : owned) {
      if (k < st.first || k >= end) continue;
      PageWriteAhead(page(1), (kPages - 2) * kPage).Span(page(k) + 8, 16);
      touched[k] = kWritten;
      EXPECT_FALSE(PagePatterns(page(1), (kPages - 2) * kPage).Hold(page(k), kPage, st.pattern)) << k;
      EXPECT_TRUE(HoldsPattern(page(k), kPage, st.pattern)) << k;
    }
  }
  EXPECT_TRUE(FreePageBlock(block));
}

// A freed block is kept for the next block of its size, which reads zero throughout whatever the
// freed one held: written pages, pages mapped from a pattern (read or not), pages read as zero;
// its marks are a fresh block's (no lazy fills). Other sizes get fresh blocks; with no bound
// nothing is kept.
TEST(PageBlock, AFreedBlockServesTheNextOfItsSizeReadingZero) {
  struct Case {
    const char* label;
    bool lazy;
    uint32_t pattern;  // a lazy fill of the whole block first
    bool writeOwn;
  } cases[] = {
      {"plain, written", false, 0, false},
      {"lazy, a pattern mapped, pages written and read", true, 0x00FFFFFFu, false},
      {"lazy, zero mapped, pages read", true, 0, false},
      {"writing its own pages, a pattern written over them", true, 0x80402010u, true},
  };
  // No block kept by an earlier test: a larger one would serve the other size below.
  SetKeptPageBlockBytes(0);
  SetKeptPageBlockBytes(kKeptPageBlockDefaultBytes);
  int64_t otherBytes = kBytes;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    otherBytes += 8192;  // a size no block had before
    uint8_t* a = AllocPageBlock(kBytes);
    ASSERT_NE(a, nullptr);
    std::memset(a + 100000, 0x5A, 300000);
    if (c.lazy) {
      ASSERT_TRUE(SetPageBlockLazyFills(a, true));
      if (c.writeOwn) {
        ASSERT_TRUE(SetPageBlockWritesOwnPages(a, true));
      }
      ASSERT_TRUE(FillPagesLazily(a, kBytes, c.pattern));
      for (size_t i = 4096 * 7; i < static_cast<size_t>(kBytes); i += 4096 * 11) a[i] ^= 0x21;
      volatile uint8_t sum = 0;
      for (size_t i = 4096 * 5; i < static_cast<size_t>(kBytes); i += 4096 * 13) sum = static_cast<uint8_t>(sum + a[i]);
    }
    const int32_t live = LivePageBlocks();
    const int64_t reused = ReusedPageBlocks();
    ASSERT_TRUE(FreePageBlock(a));
    EXPECT_EQ(LivePageBlocks(), live - 1);
    EXPECT_GE(KeptPageBlockBytes(), static_cast<uint64_t>(kBytes));
    uint8_t* b = AllocPageBlock(kBytes);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b, a);
    EXPECT_EQ(ReusedPageBlocks(), reused + 1);
    EXPECT_TRUE(HoldsPattern(b, kBytes, 0));
    EXPECT_FALSE(FillPagesLazily(b, kBytes, 0x01010101u));  // the marks went with the old block
    // Another size: a fresh block; the kept one stays for its size.
    uint8_t* other = AllocPageBlock(otherBytes);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(ReusedPageBlocks(), reused + 1);
    EXPECT_TRUE(FreePageBlock(other));
    EXPECT_TRUE(FreePageBlock(b));
  }
  // No bound: the kept blocks go back, and nothing more is kept.
  SetKeptPageBlockBytes(0);
  EXPECT_EQ(KeptPageBlockBytes(), 0u);
  uint8_t* c = AllocPageBlock(kBytes);
  ASSERT_NE(c, nullptr);
  EXPECT_TRUE(FreePageBlock(c));
  EXPECT_EQ(KeptPageBlockBytes(), 0u);
  SetKeptPageBlockBytes(kKeptPageBlockDefaultBytes);
}

// A kept block serves a smaller block of more than half its size (not a smaller one), and
// whatever its pages past the smaller block held (a pattern mapped, pages written) reads zero
// when a block of its whole size takes it again.
TEST(PageBlock, AKeptBlockServesSmallerBlocksAndItsWholeSizeReadsZeroAgain) {
  SetKeptPageBlockBytes(0);  // nothing kept from before
  SetKeptPageBlockBytes(kKeptPageBlockDefaultBytes);
  constexpr int64_t kWhole = kBytes * 2;
  uint8_t* a = AllocPageBlock(kWhole);
  ASSERT_NE(a, nullptr);
  ASSERT_TRUE(SetPageBlockLazyFills(a, true));
  ASSERT_TRUE(FillPagesLazily(a, kWhole, 0x00FFFFFFu));
  a[kWhole - 5000] = 1;  // a page of the tail written
  ASSERT_TRUE(FreePageBlock(a));
  const int64_t reused = ReusedPageBlocks();
  EXPECT_EQ(AllocPageBlock(kWhole / 2 + 4096 * 10), a);  // more than half: taken
  EXPECT_EQ(ReusedPageBlocks(), reused + 1);
  EXPECT_TRUE(HoldsPattern(a, kWhole, 0));
  // Written and mapped again in its first part only, then freed: the tail is not its record's.
  ASSERT_TRUE(SetPageBlockLazyFills(a, true));
  ASSERT_TRUE(FillPagesLazily(a, kWhole / 4, 0x11223344u));
  std::memset(a + kWhole - 9000, 0x77, 100);
  ASSERT_TRUE(FreePageBlock(a));
  uint8_t* small = AllocPageBlock(kWhole / 2 - 4096 * 200);  // below half: a fresh block
  ASSERT_NE(small, nullptr);
  EXPECT_NE(small, a);
  EXPECT_EQ(ReusedPageBlocks(), reused + 1);
  EXPECT_EQ(AllocPageBlock(kWhole), a);
  EXPECT_TRUE(HoldsPattern(a, kWhole, 0));
  EXPECT_TRUE(FreePageBlock(small));
  EXPECT_TRUE(FreePageBlock(a));
}

// The pages of [at, at + size) the process owns (present, anonymous, mapped here alone); -1
// without a readable page table.
int64_t OwnPageCount(const uint8_t* at, size_t size) {
  FILE* f = std::fopen("/proc/self/pagemap", "rb");
  if (f == nullptr) return -1;
  const uintptr_t first = reinterpret_cast<uintptr_t>(at) / 4096, last = (reinterpret_cast<uintptr_t>(at) + size - 1) / 4096;
  std::vector<uint64_t> entries(last - first + 1);
  const bool read = std::fseek(f, static_cast<long>(first * 8), SEEK_SET) == 0 &&
                    std::fread(entries.data(), 8, entries.size(), f) == entries.size();
  std::fclose(f);
  if (!read) return -1;
  int64_t own = 0;
  for (const uint64_t e : entries)
    if ((e >> 63) == 1 && ((e >> 56) & 1) == 1 && ((e >> 61) & 1) == 0) ++own;
  return own;
}

// A block that writes its own pages: a fill writes the pages the process owns (they stay its
// own, resident), leaves the pages that hold the pattern already and maps the rest; the bytes
// are a plain fill's every time. A fill that gives back maps the own pages too.
TEST(PageBlock, OwnPagesAreWrittenAndTheOthersMapped) {
  SetKeptPageBlockBytes(0);  // a fresh block, its pages untouched
  SetKeptPageBlockBytes(kKeptPageBlockDefaultBytes);
  Block a;
  ASSERT_NE(a.bytes, nullptr);
  EXPECT_FALSE(SetPageBlockWritesOwnPages(a.bytes, true));  // not marked for lazy fills
  ASSERT_TRUE(SetPageBlockLazyFills(a.bytes, true));
  ASSERT_TRUE(SetPageBlockWritesOwnPages(a.bytes, true));
  if (OwnPageCount(a.bytes, kBytes) < 0) GTEST_SKIP() << "no /proc/self/pagemap";
  std::vector<uint8_t> plain(kBytes, 0);
  const auto fill = [&](size_t at, size_t size, uint32_t pattern) {
    for (size_t i = 0; i < size; ++i) plain[at + i] = static_cast<uint8_t>(pattern >> (8 * ((at + i) & 3)));
  };
  // Pages written: every 9th page of the first half.
  const auto write = [&] {
    for (size_t i = 4096 * 2; i < static_cast<size_t>(kBytes) / 2; i += 4096 * 9) {
      a.bytes[i] ^= 0x5A;
      plain[i] ^= 0x5A;
    }
  };
  struct Step {
    size_t at, size;
    uint32_t pattern;
  } steps[] = {
      {0, kBytes, 0x00FFFFFFu}, {4096 + 12, kBytes - 4096 * 3, 0x00FFFFFFu}, {4, kBytes - 8, 0x80402010u},
      {0, kBytes, 0},           {4096 * 100 + 8, 4096 * 200, 0x01020304u},
  };
  for (size_t n = 0; n < sizeof steps / sizeof steps[0]; ++n) {
    SCOPED_TRACE(n);
    write();
    const int64_t ownBefore = OwnPageCount(a.bytes, kBytes);
    const int64_t mappingsBefore = PatternMappingsMade();
    ASSERT_TRUE(FillPagesLazily(a.bytes + steps[n].at, steps[n].size, steps[n].pattern));
    // Every own page stays the process's own (the partial pages at the ends of a span are
    // written, and may become so).
    const int64_t own = OwnPageCount(a.bytes, kBytes);
    EXPECT_GE(own, ownBefore);
    EXPECT_LE(own, ownBefore + 2);
    fill(steps[n].at, steps[n].size, steps[n].pattern);
    ASSERT_EQ(std::memcmp(a.bytes, plain.data(), kBytes), 0);
    // The untouched pages of the fresh block are mapped; pages that hold the pattern already
    // are left (a read page may be the process's own or the pattern's, as the system has it:
    // written or left alone, no mapping either way).
    if (n == 0) {
      EXPECT_GT(PatternMappingsMade(), mappingsBefore);
    }
    if (n == 1) {
      EXPECT_EQ(PatternMappingsMade(), mappingsBefore);
    }
  }
  // Given back: the own pages of the span go too.
  write();
  ASSERT_TRUE(FillPagesGivingBack(a.bytes, kBytes, 0x00FFFFFFu));
  fill(0, kBytes, 0x00FFFFFFu);
  EXPECT_LE(OwnPageCount(a.bytes, kBytes), 2);  // the partial first and last pages, written
  ASSERT_EQ(std::memcmp(a.bytes, plain.data(), kBytes), 0);
}
// A block resized in place: the pages the process owns stay its own (written with zeros, not
// given back), pages still holding a pattern go back, every byte of the new size reads zero and
// the block's marks are a fresh one's. A size below half the block's, or past the room it
// reserves, or a refused one is not served (a refusal is told): the block stays the caller's.
TEST(PageBlock, AResizedBlockKeepsThePagesItOwnsAndReadsZero) {
  struct Case {
    const char* label;
    int64_t bytes;  // the size asked for
    bool served;
    bool refused = false;
  } cases[] = {
      {"the same size", kBytes, true},
      {"smaller, above half", kBytes * 2 / 3, true},
      {"a little larger", kBytes + 5000, true},
      {"twice as large", kBytes * 2, true},
      {"below half", kBytes / 3, false},
      {"past the room", kBytes + (int64_t{300} << 20), false},
      {"refused", kBytes + 5000, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    SetKeptPageBlockBytes(0);  // a fresh block
    SetKeptPageBlockBytes(kKeptPageBlockDefaultBytes);
    uint8_t* a = AllocPageBlock(kBytes);
    ASSERT_NE(a, nullptr);
    if (OwnPageCount(a, kBytes) < 0) GTEST_SKIP() << "no /proc/self/pagemap";
    // The first half written; a pattern mapped over the second, a few of its pages written.
    std::memset(a, 0x5A, kBytes / 2);
    ASSERT_TRUE(SetPageBlockLazyFills(a, true));
    ASSERT_TRUE(FillPagesLazily(a + kBytes / 2, kBytes / 2, 0x00FFFFFFu));
    for (int64_t i = kBytes / 2 + 4096 * 3; i < kBytes; i += 4096 * 16) a[i] = 7;
    const int64_t kept = std::min(c.bytes, kBytes);  // the part of the block both sizes share
    const int64_t ownBefore = OwnPageCount(a, static_cast<size_t>(kept));
    const int32_t live = LivePageBlocks();
    const int64_t reused = ReusedPageBlocks();
    if (c.refused) SetMemoryRefusals(1);
    bool refused = false;
    uint8_t* b = ResizePageBlock(a, c.bytes, &refused);
    EXPECT_EQ(refused, c.refused);
    SetMemoryRefusals(0);
    EXPECT_EQ(LivePageBlocks(), live);
    EXPECT_EQ(ReusedPageBlocks(), reused);
    if (!c.served) {
      EXPECT_EQ(b, nullptr);
      EXPECT_TRUE(FreePageBlock(a));
      continue;
    }
    ASSERT_EQ(b, a);
    // (Counted before anything reads the block: a read may bring pages in.)
    EXPECT_GE(OwnPageCount(b, static_cast<size_t>(kept)), ownBefore - 2);
    EXPECT_TRUE(HoldsPattern(b, static_cast<size_t>(c.bytes), 0));
    EXPECT_FALSE(FillPagesLazily(b, static_cast<size_t>(c.bytes), 0x01010101u));  // marks of a fresh block
    // Every byte of the size is the block's: written and read back.
    std::memset(b, 0x33, static_cast<size_t>(c.bytes));
    EXPECT_TRUE(HoldsPattern(b, static_cast<size_t>(c.bytes), 0x33333333u));
    EXPECT_TRUE(FreePageBlock(b));
  }
}

// Pages all made the writer's own ahead (as the display buffer's are after a draw) are filled,
// plainly or masked, without the page table being read; once a fill has mapped some of them, the
// next fill reads it again and leaves every byte as the plain fill would.
TEST(PageBlock, FillsOverPagesAllOwnedAheadReadNoPageTable) {
  Block a;
  ASSERT_NE(a.bytes, nullptr);
  ASSERT_TRUE(SetPageBlockLazyFills(a.bytes, true));
  ASSERT_TRUE(SetPageBlockWritesOwnPages(a.bytes, true));
  if (OwnPageCount(a.bytes, kBytes) < 0) GTEST_SKIP() << "no /proc/self/pagemap";
  std::vector<uint8_t> plain(kBytes, 0);
  const auto ownAll = [&] { PageWriteAhead(a.bytes, kBytes).Span(a.bytes, kBytes); };
  struct Step {
    bool ownFirst;    // every page owned ahead first
    bool masked;      // a masked fill, else a plain one
    size_t at, size;  // the span
    uint32_t mask, value;
    bool readsTable;
  };
  const Step steps[] = {
      {true, true, 0, kBytes, 0x00FFFFFFu, 0x00ABCDEFu, false},
      {false, false, 4096 * 3 + 8, kBytes - 4096 * 9, 0, 0x10203040u, false},
      {false, true, 64, kBytes - 128, 0xFF000000u, 0x7F000000u, false},
      // Mapped over: those pages are no longer owned.
      {false, false, 4096 * 10, 4096 * 200, 0, 0x01020304u, true},  // given back below, then filled
      {false, true, 0, kBytes, 0x00FFFFFFu, 0x00FFFFFFu, true},
      {true, true, 12, kBytes - 24, 0xFFFFFFFFu, 0x55AA55AAu, false},
  };
  for (size_t n = 0; n < sizeof steps / sizeof steps[0]; ++n) {
    SCOPED_TRACE(n);
    const Step& st = steps[n];
    if (st.ownFirst) ownAll();
    if (n == 3) {
      ASSERT_TRUE(FillPagesGivingBack(a.bytes + st.at, st.size, 0x01020304u));
      for (size_t i = 0; i < st.size; ++i)
        plain[st.at + i] = static_cast<uint8_t>(0x01020304u >> (8 * ((st.at + i) & 3)));
    }
    const int64_t before = PageTableEntriesRead();
    if (st.masked) {
      ASSERT_TRUE(MaskedFillPagesLazily(a.bytes + st.at, st.size, st.mask, st.value));
      PlainMaskedFill(plain.data() + st.at, st.size, st.mask, st.value);
    } else {
      ASSERT_TRUE(FillPagesLazily(a.bytes + st.at, st.size, st.value));
      for (size_t i = 0; i < st.size; ++i)
        plain[st.at + i] = static_cast<uint8_t>(st.value >> (8 * ((st.at + i) & 3)));
    }
    EXPECT_EQ(PageTableEntriesRead() > before, st.readsTable);
    ASSERT_EQ(std::memcmp(a.bytes, plain.data(), kBytes), 0);
  }
}

}  // namespace
}  // namespace tf
