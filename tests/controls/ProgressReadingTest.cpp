/*
 * Tests the plain helpers behind a progress display: splitting milliseconds into time parts,
 * estimating the remaining time, measuring elapsed time on a wrapping millisecond clock, sizing
 * the bar in pixels and forming each reading's text. All of them work on plain values, so tables
 * of cases are checked directly.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "controls/ProgressReading.h"

namespace tf {
namespace {

// 3723456 ms is 3600000 + 120000 + 3000 + 456, which splits into 1:02:03.456. UINT32_MAX splits
// into 1193 h 2 min 47 s 295 ms.
TEST(ProgressReading, TimesSplitIntoHoursMinutesSecondsAndMilliseconds) {
  struct Case {
    uint32_t ms;
    SSplitTime split;
  } cases[] = {
      {0, {0, 0, 0, 0}},
      {3723456, {1, 2, 3, 456}},
      {90061001, {25, 1, 1, 1}},  // hours are not limited to 23
      {59999, {0, 0, 59, 999}},
      {UINT32_MAX, {1193, 2, 47, 295}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitTime(c.ms), c.split) << c.ms;
}

// The remaining time scales the elapsed time by (total - done) / done: 600000 * 99000 / 1000 =
// 59400000, and that product needs more than 32 bits. A done count of zero or less, or at or past
// the total, gives 0. ProgressElapsed subtracts unsigned values, so a start of 2^32 - 100 and a
// clock reading of 100 give 200.
TEST(ProgressReading, RemainingTimeIsFormedIn64BitsAndNeverNegative) {
  EXPECT_EQ(ProgressRemaining(600000, 1000, 100000), 59400000u);  // 16:30:00.000
  EXPECT_EQ(ProgressRemaining(123456, 0, 100), 0u);               // nothing done yet
  EXPECT_EQ(ProgressRemaining(123456, -5, 100), 0u);
  EXPECT_EQ(ProgressRemaining(5000, 150, 100), 0u);               // more than the total done
  EXPECT_EQ(ProgressRemaining(5000, 100, 100), 0u);
  EXPECT_EQ(ProgressRemaining(UINT32_MAX, 1, INT32_MAX), UINT32_MAX);  // saturates
  // The wrapping clock: a start just before the wrap still gives the span.
  EXPECT_EQ(ProgressElapsed(100, UINT32_MAX - 99), 200u);
}

// The width is inner * numerator / denominator, rounded to the nearest pixel and held within
// 0..inner. For example, 98 * 50 / 200 = 24.5 gives 25, and 96 * 300 / 200 would be 144 but stays
// 96.
TEST(ProgressReading, BarWidthRoundsToTheNearestPixelWithinTheArea) {
  struct Case {
    SRatio progress;
    int32_t inner;
    int32_t width;
  } cases[] = {
      {{0, 100}, 96, 0},    {{50, 200}, 96, 24},  {{50, 200}, 98, 25},  // 24.5 rounds up
      {{200, 200}, 96, 96}, {{300, 200}, 96, 96}, {{1, 0}, 96, 96},     // total 0 is 32767: held
      {{-5, 100}, 96, 0},   {{1, 3}, 0, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ProgressBarWidth(c.progress, c.inner), c.width) << c.progress.numerator << "/" << c.progress.denominator;
}

// Percent text has two decimals and is held within 0..100. The time readings show milliseconds as
// H:MM:SS.mmm after a label; the remaining reading goes through ProgressRemaining, so {1000,
// 100000} at 600000 ms shows 16:30:00.000. An unknown kind gives an empty string.
TEST(ProgressReading, TextsOfTheFourReadings) {
  EXPECT_EQ(ProgressText(kProgressPercent, {0, 100}, 0), "0.00%");
  EXPECT_EQ(ProgressText(kProgressPercent, {50, 200}, 0), "25.00%");
  EXPECT_EQ(ProgressText(kProgressPercent, {1, 8}, 0), "12.50%");
  EXPECT_EQ(ProgressText(kProgressPercent, {5, 0}, 0), "100.00%");   // total 0: limited
  EXPECT_EQ(ProgressText(kProgressPercent, {-3, 10}, 0), "0.00%");
  EXPECT_EQ(ProgressText(kProgressCount, {7, 12}, 0), "7 / 12");
  EXPECT_EQ(ProgressText(kProgressElapsed, {7, 12}, 3723456), "経過: 1:02:03.456");
  EXPECT_EQ(ProgressText(kProgressElapsed, {7, 12}, 90061001), "経過: 25:01:01.001");
  EXPECT_EQ(ProgressText(kProgressRemaining, {0, 12}, 3723456), "残り: 0:00:00.000");
  EXPECT_EQ(ProgressText(kProgressRemaining, {1000, 100000}, 600000), "残り: 16:30:00.000");
  EXPECT_EQ(ProgressText(4, {7, 12}, 0), "");
}

}  // namespace
}  // namespace tf
