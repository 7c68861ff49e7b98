/*
 * Checks a source tree against a ladder of floors. Each top-level folder has a floor, and a file
 * may include only headers on its own floor or lower. Qt headers belong only under a qt/ folder,
 * and no file may forward-declare a class whose definition lives on a higher floor. ReadSourceTree
 * loads the files with root-relative paths. CheckFloors strips comments, gathers the lowest floor
 * defining each class name in headers, then scans includes and forward declarations line by line;
 * it also reports files in folders without a floor and drops any hit an Allowance names.
 */
#include "floors/FloorCheck.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string_view>
#include <tuple>
#include <utility>

namespace tf::floors {

namespace {

// Lowest first (src/README.md). The rooms of the windows sit above files/: program/ (what every
// window reads), docwindow/, toolwindow/, editors/ and app/ (the main window) on top.
const std::map<std::string, int>& FloorTable() {
  static const std::map<std::string, int> table = {
      {"platform", 0},  {"raster", 1},     {"document", 2},   {"paint", 3},     {"events", 4},
      {"paper", 5},     {"controls", 6},   {"filters", 7},    {"playback", 8},  {"files", 9},
      {"program", 10},  {"docwindow", 11}, {"toolwindow", 12}, {"editors", 13}, {"app", 14},
  };
  return table;
}

// Empty parts are dropped, so "a//b/" and "/a/b" both give a and b.
std::vector<std::string> SplitPath(const std::string& path) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(path);
  while (std::getline(in, part, '/')) {
    if (!part.empty()) parts.push_back(part);
  }
  return parts;
}

// A file at the root, such as "x.h", has no folder and gives the empty string, which has no floor.
std::string FirstComponent(const std::string& path) {
  std::vector<std::string> parts = SplitPath(path);
  return parts.size() > 1 ? parts.front() : std::string();
}

std::string DirectoryOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// "a/b/../c.h" -> "a/c.h"; "./x.h" -> "x.h".
std::string Normalise(const std::string& path) {
  // A ".." that cannot pop stays, so "../x.h" keeps its ".." and, having no floor, is skipped as
  // an include.
  std::vector<std::string> out;
  for (const std::string& part : SplitPath(path)) {
    if (part == ".") continue;
    if (part == ".." && !out.empty() && out.back() != "..") {
      out.pop_back();
    } else {
      out.push_back(part);
    }
  }
  std::string joined;
  for (const std::string& part : out) joined += (joined.empty() ? "" : "/") + part;
  return joined;
}

bool IsIdentifierChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The text with every comment replaced by spaces (newlines kept, so line numbers stay). String
// and character literals are stepped over so that "//" or "/*" inside them starts no comment.
std::string StripComments(const std::string& text) {
  std::string out = text;
  size_t i = 0;
  const size_t n = text.size();
  auto blank = [&](size_t from, size_t to) {
    for (size_t k = from; k < to && k < n; ++k) {
      if (out[k] != '\n') out[k] = ' ';
    }
  };
  while (i < n) {
    char c = text[i];
    if (c == '/' && i + 1 < n && text[i + 1] == '/') {
      size_t end = text.find('\n', i);
      if (end == std::string::npos) end = n;
      blank(i, end);
      i = end;
    } else if (c == '/' && i + 1 < n && text[i + 1] == '*') {
      size_t end = text.find("*/", i + 2);
      end = end == std::string::npos ? n : end + 2;
      blank(i, end);
      i = end;
    } else if (c == 'R' && i + 1 < n && text[i + 1] == '"' &&
               (i == 0 || !IsIdentifierChar(text[i - 1]) || text[i - 1] == '8' || text[i - 1] == 'u' ||
                text[i - 1] == 'U' || text[i - 1] == 'L')) {
      // Raw string: R"delim( ... )delim"
      size_t open = text.find('(', i + 2);
      // With no '(' after R" the scan stops, and everything after it is left as written.
      if (open == std::string::npos) break;
      std::string closing = ")";
      closing.append(text, i + 2, open - (i + 2)).push_back('"');
      size_t end = text.find(closing, open + 1);
      i = end == std::string::npos ? n : end + closing.size();
    } else if (c == '"' || (c == '\'' && (i == 0 || !IsIdentifierChar(text[i - 1])))) {
      // Reached for a double quote, or a single quote not after a letter, digit or underscore, so
      // the separators in 1'000'000 open no literal.
      size_t k = i + 1;
      // Stops at the matching quote or a newline; a backslash skips the next character, so an
      // escaped quote does not end the literal.
      while (k < n && text[k] != c && text[k] != '\n') {
        k += text[k] == '\\' ? 2 : 1;
      }
      i = k + 1;
    } else {
      ++i;
    }
  }
  return out;
}

// The lines of text as std::getline gives them (no line after a last newline), viewed in place.
std::vector<std::string_view> Lines(const std::string& text) {
  std::vector<std::string_view> lines;
  const std::string_view all(text);
  size_t from = 0;
  while (from < all.size()) {
    size_t end = all.find('\n', from);
    if (end == std::string_view::npos) end = all.size();
    lines.push_back(all.substr(from, end - from));
    from = end + 1;
  }
  return lines;
}

bool IsHeader(const std::string& path) {
  auto ends = [&](const char* suffix) {
    std::string s(suffix);
    return path.size() >= s.size() && path.compare(path.size() - s.size(), s.size(), s) == 0;
  };
  return ends(".h") || ends(".hpp") || ends(".inl");
}

using LineMatch = std::match_results<std::string_view::const_iterator>;

const std::regex& QuotedInclude() {
  static const std::regex re(R"(^\s*#\s*include\s*"([^"]+)\")");
  return re;
}
const std::regex& QtInclude() {
  // <QWidget>, and a Qt header named in quotes ("QWidget", "QtCore/QTimer.h").
  static const std::regex re(R"re(^\s*#\s*include\s*(?:<(Q[^>]*)>|"(Q[^"]*)"))re");
  return re;
}
const std::regex& ForwardDeclaration() {
  static const std::regex re(R"(^\s*(?:class|struct)\s+([A-Za-z_]\w*)\s*;)");
  return re;
}
const std::regex& Definition() {
  static const std::regex re(R"(^(?:class|struct)\s+([A-Za-z_]\w*)\s*(?:final\s*)?(?::[^{;]*)?\{)");
  return re;
}

// What a line can be, told from its first word before any pattern is tried (the patterns cost
// much more than this look, and most lines are neither): a directive (the includes), a class or
// struct keyword after blanks only (a forward declaration), or the keyword at column 0 too (a
// definition). Blanks are the patterns' \s.
struct LineStart {
  bool directive = false, keyword = false, keywordAtColumn0 = false;
};
LineStart StartOf(std::string_view line) {
  LineStart start;
  size_t i = 0;
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; };
  while (i < line.size() && blank(line[i])) ++i;
  if (i == line.size()) return start;
  if (line[i] == '#') {
    start.directive = true;
    return start;
  }
  // Only a prefix is compared, so "classic" passes too; the pattern tried after it decides.
  start.keyword = line.compare(i, 5, "class") == 0 || line.compare(i, 6, "struct") == 0;
  start.keywordAtColumn0 = start.keyword && i == 0;
  return start;
}

}  // namespace

int FloorOf(const std::string& folder) {
  auto it = FloorTable().find(folder);
  return it == FloorTable().end() ? -1 : it->second;
}

bool IsQtPlace(const std::string& path) {
  std::vector<std::string> parts = SplitPath(path);
  if (parts.size() < 2) return false;
  // Only folders count: "filters/qt/X.h" is a Qt place, while a file named qt at the end of a path
  // is not.
  return std::find(parts.begin(), parts.end() - 1, "qt") != parts.end() - 1;
}

int FloorOfFile(const std::string& path) {
  const std::string folder = FirstComponent(path);
  const int floor = FloorOf(folder);
  // Any Qt place outside platform/ takes the top floor, 14. So filters/qt/FloorDialog.h counts as
  // app's floor, not filters' 7, and a non-Qt file below app/ that includes it is reported as
  // reaching above its floor.
  if (floor < 0 || folder == "platform" || !IsQtPlace(path)) return floor;
  int top = 0;
  for (const auto& [name, level] : FloorTable()) top = std::max(top, level);
  return top;
}

std::vector<SourceFile> ReadSourceTree(const std::filesystem::path& root) {
  static const std::set<std::string> kExtensions = {".h", ".hpp", ".cpp", ".cc", ".inl"};
  std::vector<SourceFile> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file() || kExtensions.count(entry.path().extension().string()) == 0) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::string text(static_cast<size_t>(entry.file_size()), '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<size_t>(in.gcount()));
    // Paths are relative to root with forward slashes, the form SplitPath and the floor table
    // expect.
    files.push_back({entry.path().lexically_relative(root).generic_string(), std::move(text)});
  }
  std::sort(files.begin(), files.end(), [](const SourceFile& a, const SourceFile& b) { return a.path < b.path; });
  return files;
}

std::vector<Violation> CheckFloors(const std::vector<SourceFile>& files,
                                   const std::vector<Allowance>& allowances) {
  std::set<std::string> paths;
  for (const SourceFile& file : files) paths.insert(file.path);

  // The lowest floor that defines each class name (in a header, at column 0).
  std::map<std::string, int> classFloor;
  std::vector<std::string> strippedTexts;
  std::vector<std::vector<std::string_view>> strippedLines;
  // The reserve keeps strippedTexts from reallocating: the views in strippedLines point into these
  // strings, and moving them during growth would leave the views dangling.
  strippedTexts.reserve(files.size());
  for (const SourceFile& file : files) {
    strippedTexts.push_back(StripComments(file.text));
    strippedLines.push_back(Lines(strippedTexts.back()));
    int floor = FloorOfFile(file.path);
    // Only headers with a floor define classes here. A class defined on several floors keeps the
    // lowest, so a forward declaration is reported only when even that floor is above the
    // declaring file's.
    if (!IsHeader(file.path) || floor < 0) continue;
    for (const std::string_view line : strippedLines.back()) {
      LineMatch match;
      // The cheap StartOf test runs first; Definition then needs the keyword at column 0 and the
      // opening brace on the same line.
      if (!StartOf(line).keywordAtColumn0 || !std::regex_search(line.begin(), line.end(), match, Definition()))
        continue;
      auto [it, added] = classFloor.emplace(match[1].str(), floor);
      if (!added) it->second = std::min(it->second, floor);
    }
  }

  std::vector<Violation> found;
  // An Allowance suppresses a violation only when both its path and its target match exactly; the
  // reason is not compared.
  auto report = [&](const std::string& path, int line, const std::string& target, const std::string& reason) {
    for (const Allowance& allowed : allowances) {
      if (allowed.path == path && allowed.target == target) return;
    }
    found.push_back({path, line, target, reason});
  };

  for (size_t f = 0; f < files.size(); ++f) {
    const std::string& path = files[f].path;
    const std::string folder = FirstComponent(path);
    const int floor = FloorOfFile(path);
    const bool qtPlace = IsQtPlace(path);
    if (floor < 0) {
      report(path, 0, folder, "the folder has no floor");
      continue;
    }
    const std::vector<std::string_view>& lines = strippedLines[f];
    for (size_t l = 0; l < lines.size(); ++l) {
      const int lineNumber = static_cast<int>(l) + 1;
      const std::string_view line = lines[l];
      const LineStart start = StartOf(line);
      if (!start.directive && !start.keyword) continue;
      LineMatch match;
      // The Qt test comes first, so a quoted include naming a Q header is judged as Qt and never
      // resolved as a file of the tree.
      if (start.directive && std::regex_search(line.begin(), line.end(), match, QtInclude())) {
        if (!qtPlace) {
          report(path, lineNumber, match[1].matched ? match[1].str() : match[2].str(),
                 "Qt header outside a qt/ folder");
        }
      } else if (start.directive && std::regex_search(line.begin(), line.end(), match, QuotedInclude())) {
        std::string target = match[1].str();
        // Next to the including file first, then from the source root.
        std::string besideFile = Normalise(DirectoryOf(path) + "/" + target);
        // From filters/X.cpp, "platform/Clock.h" is first tried as filters/platform/Clock.h; since
        // that path is absent, the root reading platform/Clock.h is taken, at floor 0.
        std::string resolved = paths.count(besideFile) ? besideFile : Normalise(target);
        int targetFloor = FloorOfFile(resolved);
        if (targetFloor < 0) continue;  // not a header of src/ (a system or generated one)
        if (targetFloor > floor) {
          report(path, lineNumber, target, "includes a header above the floor of " + folder + "/");
        } else if (!qtPlace && IsQtPlace(resolved)) {
          report(path, lineNumber, target, "includes a Qt-side header outside a qt/ folder");
        }
      } else if (start.keyword && std::regex_search(line.begin(), line.end(), match, ForwardDeclaration())) {
        auto it = classFloor.find(match[1].str());
        // Names not defined at column 0 in any header of the tree, such as library classes, are
        // not in classFloor and pass.
        if (it != classFloor.end() && it->second > floor) {
          report(path, lineNumber, match[1].str(),
                 "forward-declares a class defined above the floor of " + folder + "/");
        }
      }
    }
  }
  std::sort(found.begin(), found.end(), [](const Violation& a, const Violation& b) {
    return std::tie(a.path, a.line, a.target) < std::tie(b.path, b.line, b.target);
  });
  return found;
}

std::string Describe(const Violation& violation) {
  return violation.path + ":" + std::to_string(violation.line) + ": " + violation.target + ": " +
         violation.reason;
}

}  // namespace tf::floors
