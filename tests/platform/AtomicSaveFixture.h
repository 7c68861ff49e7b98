// The atomic save tests' fixture: a folder of their own, each test run with unnamed temporaries and,
// as on a file system without them, named (the parameter), and what they look at afterwards.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/Stream.h"
#include "support/TempFolder.h"

namespace tf::test {

class AtomicSaveTest : public TempFolderTest, public ::testing::WithParamInterface<bool> {
 protected:
  explicit AtomicSaveTest(const char* prefix) : TempFolderTest(prefix) {}
  void SetUp() override {
    TempFolderTest::SetUp();
    before_ = AllowUnnamedTemporaryFiles(GetParam());
  }
  void TearDown() override {
    AllowUnnamedTemporaryFiles(before_);
    TempFolderTest::TearDown();
  }
  // The names in the test's folder, sorted.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir_)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  // The permission bits of what the path names (links followed); 0 when there is nothing.
  static mode_t ModeOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
  }

 private:
  bool before_ = true;
};

// The parameter's name in the tests' names.
inline std::string TemporariesName(const ::testing::TestParamInfo<bool>& info) {
  return info.param ? "Unnamed" : "Named";
}

}  // namespace tf::test
