// A hint before fresh memory is written whole.
#pragma once
#include <cstddef>

namespace tf {

// Before a write that covers all of [base, base + size) of fresh anonymous memory (a large flat
// picture about to be decoded or copied into): the whole large pages inside the span back it
// and the span is faulted in at once, rather than one page per first touch. Fresh memory costs
// more per page than the write into it. Nothing for spans below 2 MB; nothing changes when the
// system declines.
void PrepareDenseMemory(void* base, size_t size);

}  // namespace tf
