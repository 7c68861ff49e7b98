#pragma once

// A test fixture with a fresh folder under /tmp for each test, removed with everything in it.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace tf::test {

// A whole file's bytes (empty when it cannot be read), and a file made of bytes.
inline std::vector<uint8_t> FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  const std::streamoff size = in ? static_cast<std::streamoff>(in.tellg()) : -1;
  if (size > 0 && in.seekg(0)) {
    // In one read: a picture of many megabytes read a byte at a time took seconds in the checked
    // build.
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    in.read(reinterpret_cast<char*>(bytes.data()), size);
    bytes.resize(static_cast<size_t>(in.gcount()));
    return bytes;
  }
  // A file whose size is not known ahead (or an empty one) is read to its end as it comes.
  in.clear();
  in.seekg(0);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A fresh folder under /tmp for the lifetime of the object, removed with everything in it.
// Path() is empty when the folder could not be made.
class ScopedTempFolder {
 public:
  explicit ScopedTempFolder(const char* prefix) {
    std::string pattern = "/tmp/";
    pattern.append(prefix).append("-XXXXXX");
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~ScopedTempFolder() {
    if (!path_.empty()) std::filesystem::remove_all(path_);
  }
  ScopedTempFolder(const ScopedTempFolder&) = delete;
  ScopedTempFolder& operator=(const ScopedTempFolder&) = delete;
  const std::string& Path() const { return path_; }
  std::string File(const char* name) const { return path_ + "/" + name; }
  // A copy of a file under tests/data (named relative to it) in this folder, under its own file
  // name: what a test works on, so that nothing it writes beside the file lands in the source
  // tree. Empty when it could not be copied.
  std::string CopyOfFixture(const std::string& fixture) const {
#ifdef TF_TEST_DATA_DIR
    const std::filesystem::path from = std::filesystem::path(TF_TEST_DATA_DIR) / fixture;
    const std::string to = path_ + "/" + from.filename().string();
    std::error_code error;
    if (path_.empty() ||
        !std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, error))
      return {};
    return to;
#else
    (void)fixture;
    return {};
#endif
  }

 private:
  std::string path_;
};

class TempFolderTest : public ::testing::Test {
 protected:
  // prefix names the folder: /tmp/<prefix>-XXXXXX.
  explicit TempFolderTest(const char* prefix) : prefix_(prefix) {}

  void SetUp() override {
    std::string pattern = "/tmp/" + prefix_ + "-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string PathOf(const std::string& name) const { return dir_ + "/" + name; }

  void WriteFile(const std::string& path, const std::string& contents) {
    std::ofstream out(path, std::ios::binary);
    out << contents;
  }
  std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  size_t EntryCount() {
    return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(dir_), {}));
  }

  std::string dir_;

 private:
  std::string prefix_;
};

}  // namespace tf::test
