// The bytes an event stream holds, read back for comparisons in the stream tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "events/EventStream.h"

namespace tf::test {

// The first n bytes of the stream.
inline std::vector<uint8_t> StreamBytes(const CEventMngr& m, uint32_t n) {
  std::vector<uint8_t> bytes(n);
  EXPECT_EQ(m.readSpan(0, bytes.data(), n), n);
  return bytes;
}

// Every byte of the blocks held, past the write position too (what a redo or a later write
// position reads). Moves the write position, which forgets a redo part kept aside: only once the
// command is settled.
inline std::vector<uint8_t> HeldBytes(CEventMngr& m) {
  const uint32_t writePos = m.writePos();
  const int32_t committed = m.committed(), steps = m.stepCount();
  const uint32_t n = m.allocated() - 1;
  m.setWritePosition(n, 0, 0);
  std::vector<uint8_t> bytes(n);
  EXPECT_EQ(m.readSpan(0, bytes.data(), n), n);
  m.setWritePosition(writePos, committed, steps);
  return bytes;
}

}  // namespace tf::test
