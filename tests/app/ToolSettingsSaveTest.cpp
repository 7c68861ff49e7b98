
/*
 * Checks two helpers of the preset file dialog, run against real files in a temporary folder: the
 * style a preset page shows for the one remembered, and the search for a default preset file.
 */
#include "app/PresetFileDialogCore.h"

namespace tf {
namespace {

TEST(PresetFileDialogCore, PageStylesAndTheReadOnlyDefaultLookup) {
  struct Case {
    int32_t page;
    uint8_t remembered, shown;
  };
  // Nibs show 4 for a remembered 0, swatches show 5 for 0 and 1, and the other listed cases keep
  // their value.
  for (const Case& c : {Case{kPageNibs, 0, 4}, Case{kPageNibs, 1, 1}, Case{kPageSwatches, 0, 5},
                        Case{kPageSwatches, 1, 5}, Case{kPageSwatches, 3, 3}, Case{kPageBrushes, 0, 0}})
    EXPECT_EQ(PresetPageStyle(c.page, c.remembered), c.shown) << c.page << " " << int(c.remembered);

  char pattern[] = "/tmp/tf-lookup-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string root = pattern;
  fs::create_directories(root + "/program/preset");
  fs::create_directories(root + "/mine");
  std::ofstream(root + "/program/preset/default.tgs") << "x";
  // The search takes the set file if it exists, else the user folder's file, else the program's
  // preset folder, else an empty path.
  EXPECT_EQ(LookUpDefaultPresetFile("", root + "/mine", root + "/program/", "default.tgs"),
            root + "/program/preset/default.tgs");
  std::ofstream(root + "/mine/default.tgs") << "x";
  EXPECT_EQ(LookUpDefaultPresetFile(root + "/gone.tgs", root + "/mine", root + "/program/", "default.tgs"),
            root + "/mine/default.tgs");
  std::ofstream(root + "/set.tgs") << "x";
  EXPECT_EQ(LookUpDefaultPresetFile(root + "/set.tgs", root + "/mine", root + "/program/", "default.tgs"),
            root + "/set.tgs");
  EXPECT_EQ(LookUpDefaultPresetFile("", root + "/none", root + "/none/", "default.tts"), "");
  std::error_code ec;
  fs::remove_all(root, ec);
}

}  // namespace
}  // namespace tf
