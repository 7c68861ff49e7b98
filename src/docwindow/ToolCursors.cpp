/*
 * Builds the document window's cursor tables from the cursor settings. The paint row starts as the
 * standard row and is filled whole with kCursorDetail, or with kCursorFromFile when a cursor file
 * exists and the loader accepts it. The mode row is either the standard row or the one DetailModes
 * builds.
 */
#include "docwindow/ToolCursors.h"

#include <filesystem>
#include <system_error>

#include "platform/Debug.h"

namespace tf {

namespace {
constexpr std::array<int16_t, 18> kPaintStandard = {12, 13, 14, 15, 16, 16, 17, 19, 20,
                                                    12, 13, 14, 15, 16, 17, 18, 19, 20};
constexpr std::array<int16_t, 33> kModeStandard = {5,  5,  5,  5,  5,  5,  5,  5,  5,  5,  5,
                                                   5,  21, 13, 5,  5,  5,  5,  5,  5,  22, 26,
                                                   26, 26, 26, 27, 27, 5,  28, 31, 31, 32, 33};

// A few modes get fixed numbers; every other mode gets kCursorDetail.
std::array<int16_t, 33> DetailModes() {
  std::array<int16_t, 33> m{};
  for (int32_t i = 0; i < 33; ++i) {
    if (i == 6)
      m[i] = 5;
    else if (i >= 21 && i <= 24)
      m[i] = 26;
    else if (i == 25 || i == 26)
      m[i] = 27;
    else if (i == 29 || i == 30)
      m[i] = 31;
    else if (i == 31)
      m[i] = 32;
    else if (i == 32)
      m[i] = 33;
    else
      m[i] = kCursorDetail;
  }
  return m;
}
}  // namespace

SToolCursorTables MakeToolCursorTables(int32_t drawToolCursor, int32_t otherToolCursor, const std::string& cursorFile,
                                       const CursorFileLoader& load) {
  SToolCursorTables t;
  t.paint = kPaintStandard;
  if (drawToolCursor == 1) {
    t.paint.fill(kCursorDetail);
  } else if (!cursorFile.empty()) {
    // The error_code overload makes a missing or unreadable path answer false instead of throwing.
    // A path that is not a regular file is skipped with no message.
    std::error_code ec;
    if (std::filesystem::is_regular_file(cursorFile, ec)) {
      // An empty loader counts as a failed load and keeps the standard row.
      if (load && load(cursorFile))
        t.paint.fill(kCursorFromFile);
      else
        DebugOutF("tool cursors: %s is not a cursor that can be read; using the standard cursors",
                  cursorFile.c_str());
    }
  }
  // Only the value 1 selects the detail row; any other value gives the standard one.
  t.mode = otherToolCursor == 1 ? DetailModes() : kModeStandard;
  return t;
}

}  // namespace tf
