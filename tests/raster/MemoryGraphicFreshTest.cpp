// A fresh surface is filled with its background without reading its pixels, which hold nothing
// yet: filling by lanes looked each unwritten pixel's bytes up in a table (memory never written
// used as an index), which valgrind reported at every start. The reads leave no trace in the
// pixels (a copy gives the same value whatever it reads), so under valgrind the test also asks
// memcheck to have found no error while the surfaces were made and cleared.
#include <gtest/gtest.h>

#include <cstdint>

#include "raster/MemoryGraphic.h"

#if __has_include(<valgrind/memcheck.h>)
#include <valgrind/memcheck.h>
#define TF_MEMCHECK_ERRORS() VALGRIND_COUNT_ERRORS
#else
#define TF_MEMCHECK_ERRORS() 0u
#endif

namespace tf {
namespace {

TEST(MemoryGraphicFreshTest, AFreshSurfaceTakesItsBackgroundWithoutReadingUnwrittenPixels) {
  struct SSize {
    int32_t width, height;
  } const sizes[] = {{1, 1}, {31, 33}, {32, 32}, {40, 26}, {162, 162}, {300, 7}};
  for (const SSize& size : sizes) {
    for (uint32_t background : {BGRAClearWhite, 0x80123456u, 0xFF000000u}) {
      SCOPED_TRACE(testing::Message() << size.width << "x" << size.height << " " << std::hex << background);
      const unsigned errorsBefore = TF_MEMCHECK_ERRORS();
      TMemoryGraphic surface(size.width, size.height, background);
      // A resize makes fresh pixels again.
      TMemoryGraphic resized(4, 4, background);
      ASSERT_TRUE(resized.SetSize(size.width + 1, size.height + 2));
      // Every pixel looked at, so that memcheck sees any pixel left unwritten as well.
      uint32_t differing = 0;
      for (const TMemoryGraphic* g : {&surface, &resized}) {
        for (int32_t y = 0; y < g->Height(); ++y) {
          const uint32_t* row = g->ScanLine(y);
          for (int32_t x = 0; x < g->Width(); ++x) differing += row[x] != background ? 1 : 0;
        }
      }
      EXPECT_EQ(differing, 0u);
      EXPECT_EQ(TF_MEMCHECK_ERRORS(), errorsBefore);
    }
  }
}

}  // namespace
}  // namespace tf
