// The millisecond clock moved by hand for the life of the object (popups' press thresholds, timers
// and repeats read it).
#pragma once

#include <cstdint>

#include "platform/Clock.h"

namespace tf::test {

struct HandClock {
  uint32_t now = 5000;
  MillisecondSource before;
  explicit HandClock(uint32_t start = 5000) : now(start) {
    before = SetMillisecondSource([this] { return now; });
  }
  ~HandClock() { SetMillisecondSource(before); }
  HandClock(const HandClock&) = delete;
  HandClock& operator=(const HandClock&) = delete;
};

}  // namespace tf::test
