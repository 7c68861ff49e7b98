// A document saved under a file-size limit (ulimit -f) larger than the limit allows: with the
// program's start-up setting of the file-size signal, the save fails, the file it would have
// replaced keeps its bytes, and the process lives on (its other documents with it).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "files/DocFile.h"
#include "paper/HeadlessWindow.h"
#include "paper/PaperTestSupport.h"
#include "platform/Stream.h"
#include "raster/BlockVMTC.h"
#include "support/TempFolder.h"

namespace tf {
namespace {

TEST(DocSaveFileSizeLimit, ADocumentPastTheLimitFailsToSaveAndKeepsTheOldFile) {
  test::PaperTestScope scope;
  test::ScopedTempFolder folder("tf-doc-limit");
  HeadlessDocumentWindow window;
  TPaper& paper = window.Paper();
  ASSERT_TRUE(paper.NewDocument("big.tfi", &window.Flow(), false, false, 72, 256, 256));
  // Noise, which packs to about its own size: some 256 KB of pixels.
  CBlockVMTC& store = *paper.GetLayer(0)->Store();
  uint64_t seed = 0x9e3779b97f4a7c15ull;
  for (int32_t y = 0; y < 256; ++y)
    for (int32_t x = 0; x < 256; ++x) {
      seed ^= seed << 13, seed ^= seed >> 7, seed ^= seed << 17;
      store.SetPixel(x, y, static_cast<uint32_t>(seed) | 0xFF000000u);
    }
  const std::string path = folder.File("big.tfi");
  const std::vector<uint8_t> old = {'o', 'l', 'd'};
  test::WriteFileBytes(path, old);
  const uint32_t flags = kDocLayers | kDocMasks | kDocThumbnail;

  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_DFL);  // as a process starts
    IgnoreFileSizeSignal();
    const rlimit limit{64 * 1024, 64 * 1024};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(10);
    if (SaveDocFile(path, paper, flags)) _exit(11);
    if (test::FileBytes(path) != old) _exit(12);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_FALSE(WIFSIGNALED(status)) << "ended by signal " << WTERMSIG(status);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(test::FileBytes(path), old);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), {}), 1);
  // Without the limit the same document saves (it was the limit that failed it).
  ASSERT_TRUE(SaveDocFile(path, paper, flags));
  EXPECT_GT(std::filesystem::file_size(path), 64u * 1024u);
}

}  // namespace
}  // namespace tf
