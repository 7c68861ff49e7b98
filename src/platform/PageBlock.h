// Large pixel blocks on pages of their own, and fills that map pages instead of writing them.
#pragma once
// A flat picture of a large canvas is mostly never touched: the working copy of a layer holds
// the layer's fill wherever nothing was painted, its work channel is zero wherever no stroke
// went. Blocks from AllocPageBlock are anonymous pages of their own (zero, costing nothing until
// written). A block marked for lazy fills takes large fills by mapping: whole pages of a span
// filled with one 32-bit pattern become copy-on-write views of a few shared pages holding that
// pattern (zero: fresh anonymous pages), so a page costs memory only once it is written, and
// what it held before goes back to the system. The bytes read are those a plain fill writes.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tf {

// Blocks of at least this many bytes are taken from AllocPageBlock by the flat images.
inline constexpr int64_t kPageBlockMinBytes = int64_t{32} << 20;
// Spans below this are filled by writing.
inline constexpr size_t kLazyFillMinBytes = size_t{256} << 10;

// A block of bytes (its pages its own; it begins a cache line into its first page), every byte zero; null when refused (the size
// rule and refusal hook of AllocationAllowed, or the system). Release with FreePageBlock.
uint8_t* AllocPageBlock(int64_t bytes);
// AllocPageBlock asking the system for addresses just past near (a hint it may not follow): a
// block whose bytes lie within 32-bit offsets of another's. The caller checks the distance.
uint8_t* AllocPageBlockNear(const void* near, int64_t bytes);
// Releases a block from AllocPageBlock and answers true; false (nothing done) for any other
// pointer, null included. A released block stays mapped, kept for the next AllocPageBlock of
// its size or of up to half its size (fresh pages are dear: a fault and a cleared page each, and giving pages back
// flushes the address translations of every core the process ran on), while the kept blocks
// stay within a bound; the block taken again reads zero throughout, as a fresh one does.
bool FreePageBlock(void* block);
// A live block from AllocPageBlock made a block of bytes in place, every byte zero as a fresh
// one reads and its marks a fresh block's (no lazy fills), keeping the pages the process owns
// rather than give them back and fault them in again: for a size down to half its own (its whole
// size stays its own), or grown into the room every fresh block reserves past its end (as much
// again as its size, within bounds; none for a block asked for near another). Answers the block;
// null when it cannot serve the size (below half, past the room) or AllocationAllowed refuses
// one it would serve (then refused, when given, is set: the caller fails as a refused allocation
// does). The block is then still the caller's, what it holds undefined.
uint8_t* ResizePageBlock(void* block, int64_t bytes, bool* refused = nullptr);
// The bound of kept blocks: kKeptPageBlockDefaultBytes, or TF_BLOCK_POOL_MB in the environment
// (megabytes; 0: every block released goes back to the system). Lowering it gives kept blocks
// back until they fit.
inline constexpr uint64_t kKeptPageBlockDefaultBytes = uint64_t{256} << 20;
void SetKeptPageBlockBytes(uint64_t bytes);
// Bytes of blocks kept now, and blocks taken again since the process began.
uint64_t KeptPageBlockBytes();
int64_t ReusedPageBlocks();
// Large fills of the block (a pointer from AllocPageBlock) map pages from now on (on) or write
// them (off, the default). False when the pointer is no page block.
bool SetPageBlockLazyFills(void* block, bool on);
// A block marked for lazy fills fills the pages the process owns already (written since they
// were last mapped) by writing them, from now on (on) or not (off, the default): a page written
// again costs neither a fault nor a flush of the processor's address translations, for the price
// of keeping its memory (the pages a fill would have given back stay resident, their bytes the
// fill's). Untouched pages and pattern pages are mapped as before; ReleasePages still gives pages
// back. False when the pointer is no block marked for lazy fills.
bool SetPageBlockWritesOwnPages(void* block, bool on);
// Fills bytes [at, at + size) with the pattern (byte i of the span takes byte ((at + i) mod 4)
// of the little-endian pattern; at must be 4-aligned unless all four bytes are equal). Maps the
// whole pages of the span when it lies in a page block marked for lazy fills and is large;
// otherwise does nothing and answers false, and the caller writes the span itself. Pages that
// hold the pattern already (mapped from it and never written since) are left as they are; the
// page table is read for that only when the pattern is not zero and the block's record tells
// that some page of the span was mapped from it (zero: fresh pages over the whole span, one call).
bool FillPagesLazily(uint8_t* at, size_t size, uint32_t pattern);
// FillPagesLazily that maps every whole page of the span, the block's own pages too (whatever
// SetPageBlockWritesOwnPages says): the memory they held goes back to the system.
bool FillPagesGivingBack(uint8_t* at, size_t size, uint32_t pattern);
// Gives the pages of [at, at + size) of a block marked for lazy fills back to the system: they
// read as zero from now on (FillPagesLazily with 0 at any size of a page or more). False, nothing
// done, for other memory.
bool ReleasePages(uint8_t* at, size_t size);

// While one lives on a thread, the flat images made there take every block of at least
// kLazyFillMinBytes from AllocPageBlock, not only the largest (the working copy asks this for its
// picture and channel, which it marks for lazy fills).
class PageBlockScope {
 public:
  PageBlockScope();
  ~PageBlockScope();
  PageBlockScope(const PageBlockScope&) = delete;
  PageBlockScope& operator=(const PageBlockScope&) = delete;
};
// Whether a block of the size is to come from AllocPageBlock on this thread.
bool WantsPageBlock(int64_t bytes);

// Every 32-bit word w of [at, at + size) (both 4-aligned) := (value & mask) | (w & ~mask), as a
// plain masked fill writes it. In a page block marked for lazy fills, whole pages that still hold
// the one pattern a fill mapped there (never written since; the system's page table tells) are
// mapped anew from the resulting pattern, or left alone when it is the same; written pages are
// written. False (nothing done) for small spans, other memory, or when the page table cannot be
// read: the caller writes the span itself.
bool MaskedFillPagesLazily(uint8_t* at, size_t size, uint32_t mask, uint32_t value);

// Which pages of a span still hold the pattern a fill mapped there (never written since), read
// once from the system's page table: a reader can then pass over bytes it knows without touching
// their pages. Knows nothing outside lazy page blocks or when the table cannot be read.
class PagePatterns {
 public:
  PagePatterns(const uint8_t* at, size_t size);
  // True when every page touching [p, p + n) lies in the span and is known to hold the pattern.
  bool Hold(const uint8_t* p, size_t n, uint32_t pattern) const;
  // The pattern of the page holding p when it lies in the span and is known; false otherwise.
  bool PatternAt(const uint8_t* p, uint32_t& pattern) const;
  // Whether any page of the span is known at all.
  bool Any() const { return !known_.empty(); }

 private:
  uintptr_t first_ = 0;  // the span's first page
  std::vector<uint32_t> patterns_;
  std::vector<uint8_t> known_;
};

// Pages of a lazy block that a writer reading what it writes (a blend, a masked fill) is about to
// change: the first touch of a page holding a fill's pattern would read it, and the system then
// maps the pattern's shared pages around it for reading too (fault-around), a run of pages that
// stay resident though nothing changes them. A page made the writer's own by a write first costs
// that page alone. One lookup of the block per object; Span is cheap for pages already owned.
class PageWriteAhead {
 public:
  // Knows nothing (Span does nothing) outside lazy page blocks.
  PageWriteAhead(const uint8_t* at, size_t size);
  bool Active() const { return owned_ != nullptr; }
  // Makes every page touching [p, p + n) (inside the span given above) the writer's own, its
  // bytes unchanged.
  void Span(uint8_t* p, size_t n) {
    if (owned_ != nullptr && n != 0) OwnPages(p, n);
  }

 private:
  void OwnPages(uint8_t* p, size_t n);

  uintptr_t base_ = 0;
  uintptr_t end_ = 0;
  size_t pageShift_ = 12;
  uint8_t* owned_ = nullptr;  // the block's marks, a byte a page
};

// Test aids: the page blocks alive now, the pattern mappings made and the page table entries read
// since the process began.
int32_t LivePageBlocks();
// Test aid: the next count records of a block's pages (made when it is first marked for lazy
// fills) are refused as if the system had no room; 0 turns it off.
void RefuseNextPageRecords(int32_t count);
int64_t PatternMappingsMade();
int64_t PageTableEntriesRead();
// Measuring aids: the resident bytes of the pages over [at, at + size), the process's own
// (anonymous, written or copied) and the shared pattern pages mapped in; false without a readable
// page table (then both are 0).
bool ResidentPageBytes(const void* at, size_t size, int64_t& own, int64_t& shared);

}  // namespace tf
