// Bytes written into an event stream and read back from it, for the stream tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "events/EventStream.h"
#include "platform/ByteOrder.h"

namespace tf::test {

// n bytes of a seeded pattern.
inline std::vector<uint8_t> Pattern(size_t n, uint32_t seed) {
  std::vector<uint8_t> bytes(n);
  uint32_t s = seed * 2654435761u + 1;
  for (auto& b : bytes) {
    s = s * 1664525u + 1013904223u;
    b = static_cast<uint8_t>(s >> 24);
  }
  return bytes;
}

// An info packet (class 1, code 3) carrying data.
inline bool AppendInfo(CEventMngr& m, const std::vector<uint8_t>& data) {
  uint8_t n[4];
  StoreU32(n, static_cast<uint32_t>(data.size()));
  return m.appendPacket(kPcInfo, 3, n, 4, data.data(), static_cast<uint32_t>(data.size()));
}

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
