// Where the painting code lies: the build lays the functions that show a document and paint a
// stroke together at the start of the program's code (each function in a section of its own,
// ordered by scripts/paint_path.ld), so that a first stroke maps no code pages that showing the
// document had not. This checks that the build still does: the flags and the script are given,
// and the script's names still name functions (a renamed one lies elsewhere until the script is
// made again by scripts/make_paint_path.py).
#include <gtest/gtest.h>

#include <cstdint>

#include "paint/PenSetting.h"
#include "paint/PixelWriters.h"

// The bounds of the laid-out code, given by the linker script.
extern "C" const char tf_paint_path_start[];
extern "C" const char tf_paint_path_end[];

namespace tf {
namespace {

bool InPaintPath(uintptr_t code) {
  return code >= reinterpret_cast<uintptr_t>(tf_paint_path_start) &&
         code < reinterpret_cast<uintptr_t>(tf_paint_path_end);
}

TEST(PaintPathLayout, ShowingAndPaintingFunctionsLieInTheLaidOutCode) {
  ASSERT_LT(reinterpret_cast<uintptr_t>(tf_paint_path_start), reinterpret_cast<uintptr_t>(tf_paint_path_end));
  // A function that showing a document runs, and one that only a stroke does.
  EXPECT_TRUE(InPaintPath(reinterpret_cast<uintptr_t>(&ResetPixelWriters)));
  EXPECT_TRUE(InPaintPath(reinterpret_cast<uintptr_t>(&PenTypeFixedSpacing)));
  // One that neither runs stays in the rest of the code.
  EXPECT_FALSE(InPaintPath(reinterpret_cast<uintptr_t>(&PenTypeName)));
}

}  // namespace
}  // namespace tf
