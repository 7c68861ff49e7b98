/*
 * Before fresh memory is written whole, asks the kernel to back the span's aligned interior with
 * large pages and then faults in its whole small pages in one call.
 */
#include "platform/DenseMemory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace tf {

void PrepareDenseMemory(void* base, size_t size) {
  constexpr size_t kLargePage = size_t{2} << 20;
  if (base == nullptr || size < kLargePage) return;
  const uintptr_t start = reinterpret_cast<uintptr_t>(base);
  const uintptr_t end = start + size;
#if defined(MADV_HUGEPAGE)
  // Only the large pages wholly inside the span: the memory around it may belong to others.
  const uintptr_t hugeStart = (start + kLargePage - 1) / kLargePage * kLargePage;
  // For example, start 0x1FF000 and size 4 MB give end 0x5FF000, so hugeStart is 0x200000 and
  // hugeEnd is 0x400000: exactly one large page.
  const uintptr_t hugeEnd = end / kLargePage * kLargePage;
  if (hugeEnd > hugeStart) (void)madvise(reinterpret_cast<void*>(hugeStart), hugeEnd - hugeStart, MADV_HUGEPAGE);
#endif
#if defined(MADV_POPULATE_WRITE)
  const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  // A page only partly inside the span is left alone, for the same reason as the large pages.
  const uintptr_t pageStart = (start + page - 1) / page * page;
  const uintptr_t pageEnd = end / page * page;
  if (pageEnd > pageStart)
    (void)madvise(reinterpret_cast<void*>(pageStart), pageEnd - pageStart, MADV_POPULATE_WRITE);
#endif
}

}  // namespace tf
