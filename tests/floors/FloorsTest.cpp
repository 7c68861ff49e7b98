/*
 * Tests the floor checker declared in FloorCheck.h in three ways: on the real source tree and the
 * build's list of core folders, on a fixture tree on disk, and on small trees built in memory.
 * Each test feeds files, read by ReadSourceTree or written inline, to CheckFloors, optionally with
 * allowances. It then compares the violations field by field, or as "path -> target" strings
 * through Targets. DescribeAll turns the same violations into the failure text, so a mismatch
 * shows every bend found. The rule cases run as one parameterized test, each named by its
 * RuleCase.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "floors/FloorCheck.h"

namespace tf::floors {
namespace {

// The macro TF_TEST_DATA_DIR fixes the data directory at build time; the source root and
// CMakeLists.txt are both reached two folders above it.
const std::filesystem::path kDataDir = TF_TEST_DATA_DIR;

// Gives one Describe line per violation and an empty string for none, so a failed expectation
// lists every bend instead of only a count.
std::string DescribeAll(const std::vector<Violation>& violations) {
  std::string text;
  for (const Violation& v : violations) text += Describe(v) + "\n";
  return text;
}

// Keeps only path and target, the form RuleCase::expected is written in; line and reason are
// dropped, so the rule cases check which file reached what and in which order, not the line.
std::vector<std::string> Targets(const std::vector<Violation>& violations) {
  std::vector<std::string> targets;
  for (const Violation& v : violations) targets.push_back(v.path + " -> " + v.target);
  return targets;
}

// ---------------------------------------------------------------------------------------------
// The source tree

// Exceptions the tree still needs, each removed with the bend it names.
// The tool window's interface hands the main window its docking manager as an opaque pointer
// (ToolWindow::FloatManager); the manager is a widget of controls/qt/, on the top floor.
const std::vector<Allowance> kAllowances = {{"docwindow/ToolWindow.h", "TDockFloatManager"}};

// The real tree must have no violations beyond kAllowances, so any new upward include or misplaced
// Qt include fails here with its described list.
TEST(FloorsTest, SourceTreeKeepsToItsFloors) {
  // lexically_normal folds the ".." steps away, so the root streamed on failure reads as a plain
  // path.
  const std::filesystem::path root = (kDataDir / ".." / ".." / "src").lexically_normal();
  std::vector<SourceFile> files = ReadSourceTree(root);
  // A wrong root would pass vacuously: the tree must hold the stores and the blend modes.
  auto has = [&](const char* path) {
    // Paths are compared as ReadSourceTree gives them: relative to root, with '/' separators.
    for (const SourceFile& f : files) {
      if (f.path == path) return true;
    }
    return false;
  };
  // The root is streamed after the assertion, so a failure shows where the tree was looked for.
  ASSERT_TRUE(has("raster/BlockVMTC.h") && has("document/BlendMode.h")) << root;

  std::vector<Violation> violations = CheckFloors(files, kAllowances);
  EXPECT_TRUE(violations.empty()) << DescribeAll(violations);
}

// Pins TF_CORE_DIRS in CMakeLists.txt to a fixed order, lowest floor first, the same order the
// rule cases below treat as upward; the build's list and the checker's floors then have to change
// together.
TEST(FloorsTest, CoreFoldersOfTheBuildAreListedByFloor) {
  std::ifstream in(kDataDir / ".." / ".." / "CMakeLists.txt");
  ASSERT_TRUE(in) << "CMakeLists.txt not found";
  std::stringstream text;
  text << in.rdbuf();
  std::smatch match;
  std::string all = text.str();
  // The pattern takes lowercase letters and spaces only, up to the closing parenthesis, so a list
  // that wraps lines or holds a digit, capital or underscore makes the search fail.
  ASSERT_TRUE(std::regex_search(all, match, std::regex(R"(set\(TF_CORE_DIRS ([a-z ]+)\))")));
  // Compared as one exact string: the names, their order and single spaces all count.
  EXPECT_EQ(match[1].str(), "platform raster document paint events paper controls filters playback files program docwindow "
                            "toolwindow editors app");
}

// ---------------------------------------------------------------------------------------------
// The checker on a fixture tree

TEST(FloorCheckTest, FixtureTreeGivesExactlyItsUpwardIncludeAndMisplacedQtInclude) {
  // The fixture must hold exactly eight files, so one lost or added fails here, before its
  // violations can be miscounted.
  std::vector<SourceFile> files = ReadSourceTree(kDataDir / "floors_fixture");
  ASSERT_EQ(files.size(), 8u);
  std::vector<Violation> violations = CheckFloors(files);
  // Results come sorted by path, so paint/ precedes raster/. The Qt target is the header name
  // without its angle brackets; the other is a document header reached from raster, a lower floor.
  ASSERT_EQ(violations.size(), 2u) << DescribeAll(violations);
  EXPECT_EQ(violations[0].path, "paint/Brush.cpp");
  EXPECT_EQ(violations[0].line, 2);
  EXPECT_EQ(violations[0].target, "QPainter");
  EXPECT_EQ(violations[1].path, "raster/Image.cpp");
  EXPECT_EQ(violations[1].line, 8);
  EXPECT_EQ(violations[1].target, "document/Layer.h");
}

// ---------------------------------------------------------------------------------------------
// The checker's rules, on small trees in memory

struct RuleCase {
  // Used by PrintTo and as the test-name suffix, so it must be a valid gtest name: letters, digits
  // and underscores.
  const char* name;
  std::vector<SourceFile> files;
  std::vector<std::string> expected;  // "path -> target" of every violation, in order
};

// gtest finds this overload by argument-dependent lookup and prints a failing case by its name
// instead of a byte dump.
void PrintTo(const RuleCase& c, std::ostream* os) { *os << c.name; }

class FloorRuleTest : public ::testing::TestWithParam<RuleCase> {};

// Run without allowances, so every bend the rules find must appear in expected.
TEST_P(FloorRuleTest, ReportsExactlyTheBends) {
  const RuleCase& c = GetParam();
  std::vector<Violation> violations = CheckFloors(c.files);
  EXPECT_EQ(Targets(violations), c.expected) << DescribeAll(violations);
}

// A column-0 definition in a header places the class on that folder's floor; Image shows that
// final and a base list after the name still count as a definition.
const SourceFile kLayerHeader{"document/Layer.h", "#pragma once\nclass Layer {\n};\n"};
const SourceFile kImageHeader{"raster/Image.h", "#pragma once\nstruct Image final : Base<int> {\n};\n"};

// Worked cases: expected lists follow path order, not file order; "#  include" and a quoted
// "QDialog" still count as Qt, while <cstdint> does not. "View.h" from raster/qt/View.cpp resolves
// beside it, but "qt/View.h" from raster/Image.cpp reaches a Qt-side header and is reported as
// written. filters/qt/ may include app/, yet platform/qt/ keeps platform's floor. A folder without
// a floor is reported with the folder name as target.
INSTANTIATE_TEST_SUITE_P(
    Rules, FloorRuleTest,
    ::testing::Values(
        RuleCase{"ForwardDeclarationOfAHigherClass",
                 {kLayerHeader, {"raster/Store.h", "#pragma once\nclass Layer;\n"}},
                 {"raster/Store.h -> Layer"}},
        RuleCase{"ForwardDeclarationOfALowerOrUnknownClass",
                 {kImageHeader, {"document/Layer.cpp", "struct Image;\nclass TNotYetWritten;\n"}},
                 {}},
        RuleCase{"ClassDefinedOnlyInASourceFileIsNotAFloor",
                 {{"document/Layer.cpp", "class Hidden {\n};\n"}, {"raster/Store.h", "class Hidden;\n"}},
                 {}},
        RuleCase{"IncludesOfTheSameAndLowerFloors",
                 {{"app/Main.cpp", "#include \"files/Doc.h\"\n#include \"platform/Clock.h\"\n"},
                  {"files/Doc.h", "#include \"playback/Player.h\"\n"},
                  {"playback/Player.h", "#include \"filters/Blur.h\"\n#include \"paper/Paper.h\"\n"},
                  {"paper/Paper.h", "#include \"events/Stream.h\"\n#include \"paint/Pen.h\"\n"}},
                 {}},
        RuleCase{"EveryUpwardStep",
                 {{"platform/A.h", "#include \"raster/B.h\"\n"},
                  {"paint/P.h", "#include \"events/E.h\"\n"},
                  {"events/E.h", "#include \"paper/Paper.h\"\n"},
                  {"filters/F.h", "#include \"playback/Player.h\"\n"},
                  {"files/Doc.h", "#include \"app/Main.h\"\n"}},
                 {"events/E.h -> paper/Paper.h", "files/Doc.h -> app/Main.h", "filters/F.h -> playback/Player.h",
                  "paint/P.h -> events/E.h", "platform/A.h -> raster/B.h"}},
        RuleCase{"QtOnlyInQtFolders",
                 {{"controls/qt/Button.cpp", "#include <QPushButton>\n"},
                  {"toolwindow/qt/Pane.h", "#include <QWidget>\n"},
                  {"files/qt/Dialog.cpp", "#  include <QFileDialog>\n"},
                  {"app/Main.cpp", "#include <QApplication>\n"},
                  {"controls/Trackbar.cpp", "#include <QSlider>\n"},
                  {"editors/Editor.h", "#include \"QDialog\"\n"},
                  {"platform/Clock.cpp", "#include <QtCore/QTimer>\n#include <cstdint>\n"}},
                 {"app/Main.cpp -> QApplication", "controls/Trackbar.cpp -> QSlider", "editors/Editor.h -> QDialog",
                  "platform/Clock.cpp -> QtCore/QTimer"}},
        RuleCase{"CoreFilesDoNotIncludeQtSideHeaders",
                 {{"controls/qt/Button.h", "#pragma once\n"},
                  {"raster/qt/View.h", "#pragma once\n"},
                  {"app/Main.cpp", "#include \"controls/qt/Button.h\"\n"},
                  {"raster/Image.cpp", "#include \"raster/qt/View.h\"\n"},
                  {"toolwindow/qt/Pane.cpp", "#include \"controls/qt/Button.h\"\n#include \"raster/qt/View.h\"\n"}},
                 {"app/Main.cpp -> controls/qt/Button.h", "raster/Image.cpp -> raster/qt/View.h"}},
        RuleCase{"QtSubfoldersSitOnTheTopFloor",
                 {{"controls/qt/Form.h", "#pragma once\nclass TForm {\n};\n"},
                  {"filters/qt/Dialog.h", "#include \"controls/qt/Form.h\"\nclass TDialog : public TForm {\n};\n"},
                  {"filters/qt/Dialog.cpp", "#include \"filters/qt/Dialog.h\"\n#include \"app/Main.h\"\n"},
                  {"app/Main.h", "#pragma once\n"},
                  {"platform/qt/Screen.cpp", "#include \"raster/Image.h\"\n"},
                  {"filters/Blur.h", "class TDialog;\n"}},
                 {"filters/Blur.h -> TDialog", "platform/qt/Screen.cpp -> raster/Image.h"}},
        RuleCase{"RoomsOfTheWindowsInOrder",
                 {{"filters/Dialog.cpp", "#include \"controls/NumMngr.h\"\n"},
                  {"controls/NumMngr.h", "#include \"paper/Paper.h\"\n#include \"filters/Runner.h\"\n"},
                  {"program/Startup.cpp", "#include \"files/Doc.h\"\n#include \"docwindow/DrawWindow.h\"\n"},
                  {"docwindow/DrawWindow.cpp", "#include \"program/Startup.h\"\n#include \"toolwindow/Pane.h\"\n"},
                  {"toolwindow/Pane.cpp", "#include \"docwindow/DrawWindow.h\"\n#include \"editors/Editor.h\"\n"},
                  {"editors/Editor.cpp", "#include \"toolwindow/Pane.h\"\n#include \"app/MainActions.h\"\n"},
                  {"app/MainActions.cpp", "#include \"editors/Editor.h\"\n"},
                  {"ui/Button.cpp", "#include \"controls/NumMngr.h\"\n"}},
                 {"controls/NumMngr.h -> filters/Runner.h", "docwindow/DrawWindow.cpp -> toolwindow/Pane.h",
                  "editors/Editor.cpp -> app/MainActions.h", "program/Startup.cpp -> docwindow/DrawWindow.h",
                  "toolwindow/Pane.cpp -> editors/Editor.h", "ui/Button.cpp -> ui"}},
        RuleCase{"IncludeBesideTheFileIsResolvedThere",
                 {{"raster/qt/View.h", "#pragma once\n"},
                  {"raster/qt/View.cpp", "#include \"View.h\"\n"},
                  {"raster/Image.cpp", "#include \"qt/View.h\"\n"}},
                 {"raster/Image.cpp -> qt/View.h"}},
        RuleCase{"CommentsAreNotCode",
                 {kLayerHeader,
                  {"raster/Store.h",
                   "// #include \"app/Main.h\"\n/*\n#include <QWidget>\nclass Layer;\n*/\n"
                   "int x; /* class Layer; */ // #include \"files/Doc.h\"\n"}},
                 {}},
        RuleCase{"StringsDoNotOpenComments",
                 {{"raster/Store.cpp",
                   "const char* a = \"/*\"; char b = '\"';\n#include \"paint/Pen.h\"\n"
                   "const char* c = R\"x(\")x\";\n#include \"events/E.h\"\n"}},
                 {"raster/Store.cpp -> paint/Pen.h", "raster/Store.cpp -> events/E.h"}},
        RuleCase{"FolderWithoutAFloor",
                 {{"gadgets/Thing.cpp", "#include \"platform/Clock.h\"\n"}},
                 {"gadgets/Thing.cpp -> gadgets"}}),
    [](const ::testing::TestParamInfo<RuleCase>& info) { return std::string(info.param.name); });

// An allowance is matched on both path and target, and only the forward declaration in Store.h is
// left out.
TEST(FloorCheckTest, AllowanceLeavesOutExactlyItsPathAndTarget) {
  std::vector<SourceFile> files = {kLayerHeader,
                                   {"raster/Store.h", "class Layer;\n#include \"document/Layer.h\"\n"},
                                   {"raster/Other.h", "class Layer;\n"}};
  std::vector<Violation> violations = CheckFloors(files, {{"raster/Store.h", "Layer"}});
  // Store.h's include of the same class's header is still reported, as is the identical
  // declaration in Other.h, listed first by path.
  EXPECT_EQ(Targets(violations),
            (std::vector<std::string>{"raster/Other.h -> Layer", "raster/Store.h -> document/Layer.h"}));
}

}  // namespace
}  // namespace tf::floors
