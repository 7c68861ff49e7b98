/*
 * Tests for the platform layer's byte streams, atomic file replacement, memory helpers and window
 * host. FileStream and AtomicFileWriter tests use the TempFolder fixture: PathOf names a file in
 * the test's own folder, dir_ is that folder, and results are checked with plain POSIX calls,
 * ReadFile and EntryCount rather than through the stream under test. MemoryStream and
 * FixedMemoryStream tests work on memory only. The kill tests fork a child that stops mid-save so
 * the parent can see what a killed save leaves behind. The memory tests change refusal and
 * block-cap settings kept outside the test and set them back before they end.
 */
#include "platform/Stream.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/Memory.h"
#include "platform/Window.h"
#include "support/TempFolder.h"

namespace tf {
namespace {

// Every test gets a folder of its own.
class TempFolder : public test::TempFolderTest {
 protected:
  TempFolder() : TempFolderTest("tf-stream") {}
};

// ---------------------------------------------------------------------------------------------
// FileStream

using FileStreamTest = TempFolder;

// Each of the pipe, a link to it and /dev/null is tried in all three open modes, and none may
// open.
TEST_F(FileStreamTest, RegressionANamedPipeOrDeviceIsRefusedAtOnceInEveryMode) {
  // Opening a named pipe nobody writes into used to wait forever; a device is no file either.
  const std::string pipe = PathOf("pipe");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const std::string link = PathOf("link.te4");
  // The link shows that the type check applies to what the open reached after following the link,
  // not to the name given.
  ASSERT_EQ(::symlink(pipe.c_str(), link.c_str()), 0);
  for (const std::string& path : {pipe, link, std::string("/dev/null")}) {
    for (const FileMode mode : {FileMode::kOpenRead, FileMode::kOpenWrite, FileMode::kOpenReadWrite}) {
      FileStream s;
      EXPECT_FALSE(s.Open(path, mode)) << path;
      EXPECT_FALSE(s.IsOpen());
      // Write-only, a pipe without a reader does not even open (ENXIO).
      const bool noReader = mode == FileMode::kOpenWrite && path != "/dev/null";
      // ENXIO is what open gives for a write-only, non-blocking open of a FIFO that has no reader,
      // so this expectation depends on the stream opening without blocking; the other cases fail
      // on the file-type check instead.
      EXPECT_EQ(s.LastError(), noReader ? ENXIO : kNotRegularFileError) << path;
    }
  }
  // A regular file still opens, and reads and writes block as before.
  const std::string plain = PathOf("plain.bin");
  {
    FileStream s;
    ASSERT_TRUE(s.Create(plain));
    EXPECT_TRUE(s.WriteExact("abc", 3));
  }
  FileStream s;
  ASSERT_TRUE(s.Open(plain, FileMode::kOpenRead));
  // The non-blocking flag used while opening must be cleared once a regular file is open, so that
  // later reads and writes wait as usual.
  EXPECT_EQ(::fcntl(s.Descriptor(), F_GETFL) & O_NONBLOCK, 0);
  char bytes[3] = {};
  EXPECT_TRUE(s.ReadExact(bytes, 3));
}

TEST_F(FileStreamTest, WritesReadBackWithExactCounts) {
  std::string path = PathOf("a.bin");
  FileStream s;
  ASSERT_TRUE(s.Create(path));
  EXPECT_TRUE(s.WriteExact("hello world", 11));
  EXPECT_TRUE(s.WriteU32(0x11223344u));
  // 11 text bytes plus 4 bytes for the U32 give 15 for both size and position.
  EXPECT_EQ(s.Size(), 15);
  EXPECT_EQ(s.Position(), 15);

  // Offset 6 is the start of "world" inside "hello world".
  ASSERT_TRUE(s.SetPosition(6));
  char word[6] = {};
  EXPECT_TRUE(s.ReadExact(word, 5));
  EXPECT_STREQ(word, "world");
  uint32_t v = 0;
  EXPECT_TRUE(s.ReadU32(v));
  EXPECT_EQ(v, 0x11223344u);

  // At the end: a short read counts what arrived and the exact form fails.
  ASSERT_TRUE(s.SetPosition(13));
  char tail[4] = {};
  // From offset 13 of a 15-byte file only bytes 13 and 14 remain, so the plain read returns 2
  // where 4 were asked.
  EXPECT_EQ(s.Read(tail, 4), 2);
  ASSERT_TRUE(s.SetPosition(13));
  EXPECT_FALSE(s.ReadExact(tail, 4));
  EXPECT_FALSE(s.ReadU32(v));
  // The failed ReadU32 sets v to 0 even though it held 0x11223344 before, so a caller never sees
  // an old value after a short read.
  EXPECT_EQ(v, 0u);
  EXPECT_TRUE(s.Close());
  // Little-endian: 0x11223344 is stored lowest byte first, as 44 33 22 11.
  EXPECT_EQ(ReadFile(path), std::string("hello world\x44\x33\x22\x11", 15));
}

TEST_F(FileStreamTest, SeekMustArriveAndNeverGoesNegative) {
  FileStream s;
  ASSERT_TRUE(s.Create(PathOf("s.bin")));
  ASSERT_TRUE(s.WriteExact("abcd", 4));
  // Offset -5 from the end of a 4-byte file would be -1, so the seek is refused, returns -1 and
  // leaves the position where it was.
  EXPECT_EQ(s.Seek(-5, SeekOrigin::kEnd), -1);
  EXPECT_EQ(s.Position(), 4);  // unchanged
  EXPECT_FALSE(s.SetPosition(-1));
  EXPECT_EQ(s.Seek(-1, SeekOrigin::kCurrent), 3);
  EXPECT_EQ(s.Seek(-4, SeekOrigin::kEnd), 0);
  // Past the end is allowed; a write there leaves a zero gap.
  EXPECT_TRUE(s.SetPosition(8));
  // At position 8 in a 4-byte file, Remaining is 0 rather than negative.
  EXPECT_EQ(s.Remaining(), 0);
  ASSERT_TRUE(s.WriteU8('z'));
  // Writing one byte at offset 8 makes the size 9, and bytes 4 to 7 read back as zeros.
  EXPECT_EQ(s.Size(), 9);
  ASSERT_TRUE(s.SetPosition(0));
  char all[9];
  ASSERT_TRUE(s.ReadExact(all, 9));
  EXPECT_EQ(std::string(all, 9), std::string("abcd\0\0\0\0z", 9));
}

TEST_F(FileStreamTest, SetSizeCutsAndExtends) {
  FileStream s;
  ASSERT_TRUE(s.Create(PathOf("t.bin")));
  ASSERT_TRUE(s.WriteExact("0123456789", 10));
  // Cutting below the position moves the position to the new end.
  ASSERT_TRUE(s.SetSize(4));
  EXPECT_EQ(s.Size(), 4);
  // The position was 10, past the new end at 4, so it is pulled back to 4.
  EXPECT_EQ(s.Position(), 4);
  // Extending keeps the position and adds zeros.
  ASSERT_TRUE(s.SetPosition(1));
  ASSERT_TRUE(s.SetSize(6));
  EXPECT_EQ(s.Position(), 1);
  // Size 6 minus position 1 leaves 5 bytes: "123" kept from before the cut, then two new zeros.
  EXPECT_EQ(s.Remaining(), 5);
  char rest[5];
  ASSERT_TRUE(s.ReadExact(rest, 5));
  EXPECT_EQ(std::string(rest, 5), std::string("123\0\0", 5));
  EXPECT_FALSE(s.SetSize(-1));
}

TEST_F(FileStreamTest, ReadOnlyAndMissingFilesFail) {
  std::string path = PathOf("ro.bin");
  WriteFile(path, "keep");
  FileStream s;
  ASSERT_TRUE(s.OpenRead(path));
  EXPECT_EQ(s.Mode(), FileMode::kOpenRead);
  // On a stream opened for reading only, Write reports 0 bytes, WriteExact fails and sets
  // LastError, and SetSize is refused, so the file keeps "keep".
  EXPECT_EQ(s.Write("xx", 2), 0);
  EXPECT_FALSE(s.WriteExact("xx", 2));
  EXPECT_NE(s.LastError(), 0);
  EXPECT_FALSE(s.SetSize(0));
  s.Close();
  EXPECT_EQ(ReadFile(path), "keep");

  std::string missing = PathOf("missing.bin");
  for (FileMode mode : {FileMode::kOpenRead, FileMode::kOpenWrite, FileMode::kOpenReadWrite}) {
    EXPECT_FALSE(s.Open(missing, mode));
    EXPECT_EQ(s.LastError(), ENOENT);
    // Opening a missing file fails with ENOENT in every mode, kOpenWrite included, and the factory
    // returns nullptr; the check after the loop shows that nothing was created.
    EXPECT_EQ(TryCreateFileStream(missing, mode), nullptr);
  }
  EXPECT_FALSE(std::filesystem::exists(missing));
  // A folder is no file, and neither is a path inside a missing folder.
  EXPECT_FALSE(s.OpenRead(dir_));
  EXPECT_FALSE(s.Create(PathOf("no/such.bin")));
  EXPECT_EQ(TryCreateFileStream(PathOf("no/such.bin"), FileMode::kCreate), nullptr);
}

TEST_F(FileStreamTest, OpenModesKeepOrTruncate) {
  std::string path = PathOf("m.bin");
  WriteFile(path, "abcdef");
  {
    auto s = TryCreateFileStream(path, FileMode::kOpenWrite);
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(s->WriteExact("XY", 2));
    char c;
    // A stream opened write-only reads nothing.
    EXPECT_EQ(s->Read(&c, 1), 0);  // write-only
  }
  // kOpenWrite keeps the old contents and writes from offset 0: "XY" replaces "ab", giving
  // "XYcdef".
  EXPECT_EQ(ReadFile(path), "XYcdef");
  {
    auto s = TryCreateFileStream(path, FileMode::kOpenReadWrite);
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(s->SetPosition(4));
    ASSERT_TRUE(s->WriteExact("Z", 1));
    ASSERT_TRUE(s->SetPosition(0));
    char all[6];
    ASSERT_TRUE(s->ReadExact(all, 6));
    // In read-write mode, "Z" written at offset 4 replaces 'e', and the whole file reads back
    // through the same stream.
    EXPECT_EQ(std::string(all, 6), "XYcdZf");
  }
  {
    auto s = TryCreateFileStream(path, FileMode::kCreate);
    ASSERT_NE(s, nullptr);
    // kCreate cuts an existing file to size 0.
    EXPECT_EQ(s->Size(), 0);
  }
  EXPECT_EQ(ReadFile(path), "");
}

TEST_F(FileStreamTest, NoFileIsAStateOfItsOwn) {
  FileStream s;
  EXPECT_FALSE(s.IsOpen());
  // A stream that holds no file reports descriptor -1; every operation fails or counts 0, while
  // Close succeeds.
  EXPECT_EQ(s.Descriptor(), -1);
  char c = 0;
  EXPECT_EQ(s.Read(&c, 1), 0);
  EXPECT_EQ(s.Write(&c, 1), 0);
  EXPECT_EQ(s.Seek(0, SeekOrigin::kBegin), -1);
  EXPECT_EQ(s.Size(), -1);
  EXPECT_FALSE(s.SetSize(0));
  EXPECT_FALSE(s.Sync());
  EXPECT_TRUE(s.Close());

  // Descriptor 0 is an ordinary open file.
  std::string path = PathOf("zero.bin");
  WriteFile(path, "Q");
  // Standard input is kept aside with dup and the test file is put in its place, so that
  // descriptor 0 is tested as a real file and not taken as the mark for "no file".
  int saved = ::dup(0);
  ASSERT_GE(saved, 0);
  int fd = ::open(path.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::dup2(fd, 0), 0);
  ::close(fd);
  {
    FileStream zero;
    // Adopt takes ownership of descriptor 0; Close closes it, and dup2 below puts the original
    // standard input back.
    zero.Adopt(0, path, FileMode::kOpenRead);
    EXPECT_TRUE(zero.IsOpen());
    EXPECT_TRUE(zero.ReadU8(reinterpret_cast<uint8_t&>(c)));
    EXPECT_EQ(c, 'Q');
    EXPECT_TRUE(zero.Close());
  }
  ::dup2(saved, 0);
  ::close(saved);
}

TEST_F(FileStreamTest, MovesOwnership) {
  FileStream a;
  ASSERT_TRUE(a.Create(PathOf("mv.bin")));
  FileStream b(std::move(a));
  // The moved-from stream no longer holds the file, so only one of the two streams will close it.
  EXPECT_FALSE(a.IsOpen());
  EXPECT_TRUE(b.IsOpen());
  EXPECT_TRUE(b.WriteU16(0x0102));
  FileStream c;
  c = std::move(b);
  EXPECT_FALSE(b.IsOpen());
  // WriteU16 through b wrote 2 bytes, which c now reports as the size.
  EXPECT_EQ(c.Size(), 2);
}

TEST_F(FileStreamTest, CopyFromCopiesAcrossStreams) {
  std::vector<uint8_t> bytes(200000);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7);
  MemoryStream source(bytes);
  FileStream file;
  ASSERT_TRUE(file.Create(PathOf("copy.bin")));
  EXPECT_EQ(file.CopyFrom(source, 150000), 150000);
  // 150000 of the 200000 source bytes are already used, so only 50000 more come, though 100000
  // were asked.
  EXPECT_EQ(file.CopyFrom(source, 100000), 50000);  // source ends
  ASSERT_TRUE(file.SetPosition(0));
  MemoryStream back;
  // From position 0, LoadFromStream reads the whole file back so it can be compared byte for byte
  // with the source.
  ASSERT_TRUE(back.LoadFromStream(file));
  EXPECT_EQ(back.Bytes(), bytes);
}

// ---------------------------------------------------------------------------------------------
// MemoryStream

TEST(MemoryStreamTest, ReadWriteSeekAndSize) {
  MemoryStream s;
  EXPECT_TRUE(s.WriteI32(-2));
  EXPECT_TRUE(s.WriteU64(0x0102030405060708ull));
  // 4 bytes for the I32 plus 8 for the U64 give 12.
  EXPECT_EQ(s.Size(), 12);
  ASSERT_TRUE(s.SetPosition(0));
  int32_t i = 0;
  uint64_t u = 0;
  EXPECT_TRUE(s.ReadI32(i));
  EXPECT_TRUE(s.ReadU64(u));
  EXPECT_EQ(i, -2);
  EXPECT_EQ(u, 0x0102030405060708ull);
  // The U64 starts at offset 4, after the I32, and its lowest byte 0x08 is stored first.
  EXPECT_EQ(s.Data()[4], 0x08);  // little-endian

  // A write past the end zero-fills the gap.
  ASSERT_TRUE(s.SetPosition(14));
  ASSERT_TRUE(s.WriteU8(9));
  // Position 14 in a 12-byte stream: one byte written there makes the size 15, and bytes 12 and 13
  // become zero.
  EXPECT_EQ(s.Size(), 15);
  EXPECT_EQ(s.Data()[12], 0);
  EXPECT_EQ(s.Data()[13], 0);

  // 15 - 16 = -1, so the seek is refused and the position stays 15.
  EXPECT_EQ(s.Seek(-16, SeekOrigin::kEnd), -1);
  EXPECT_EQ(s.Position(), 15);
  ASSERT_TRUE(s.SetSize(3));
  // Cutting to 3 pulls the position back from 15 to 3; growing to 5 then adds zeros at offsets 3
  // and 4.
  EXPECT_EQ(s.Position(), 3);
  ASSERT_TRUE(s.SetSize(5));
  EXPECT_EQ(s.Data()[4], 0);
  EXPECT_FALSE(s.SetSize(-1));
  // A negative count reads nothing and returns 0.
  EXPECT_EQ(s.Read(&i, -1), 0);

  // TakeBytes moves the 5 bytes out and leaves the stream empty, with position 0.
  std::vector<uint8_t> taken = s.TakeBytes();
  EXPECT_EQ(taken.size(), 5u);
  EXPECT_EQ(s.Size(), 0);
  EXPECT_EQ(s.Position(), 0);
}

TEST_F(FileStreamTest, MemoryStreamLoadFailureKeepsContents) {
  MemoryStream s(std::vector<uint8_t>{1, 2, 3});
  ASSERT_TRUE(s.SetPosition(2));
  // A failed load keeps both the old bytes and the position; a successful load replaces the bytes
  // and resets the position to 0.
  EXPECT_FALSE(s.LoadFromFile(PathOf("missing")));
  EXPECT_EQ(s.Size(), 3);
  EXPECT_EQ(s.Position(), 2);
  WriteFile(PathOf("f"), "xyz!");
  ASSERT_TRUE(s.LoadFromFile(PathOf("f")));
  EXPECT_EQ(std::string(s.Bytes().begin(), s.Bytes().end()), "xyz!");
  EXPECT_EQ(s.Position(), 0);
}

// ---------------------------------------------------------------------------------------------
// FixedMemoryStream

TEST(FixedMemoryStreamTest, ReadsAndSeeksOverTheBlock) {
  const uint8_t block[6] = {'B', 'M', 1, 0, 0, 0};
  FixedMemoryStream s(static_cast<const void*>(block), 6);
  EXPECT_FALSE(s.IsWritable());
  uint16_t magic = 0;
  uint32_t v = 0;
  EXPECT_TRUE(s.ReadU16(magic));
  // The characters 'B' and 'M', read as a little-endian U16, give 0x4D42.
  EXPECT_EQ(magic, 0x4D42);
  EXPECT_TRUE(s.ReadU32(v));
  EXPECT_EQ(v, 1u);
  // All 6 bytes are used up, so reading one more fails.
  EXPECT_FALSE(s.ReadU8(reinterpret_cast<uint8_t&>(magic)));
  // Seeking past the end of the block is allowed, but a read from there returns 0.
  EXPECT_EQ(s.Seek(10, SeekOrigin::kBegin), 10);
  EXPECT_EQ(s.Read(&v, 4), 0);
  // A block given as const void* makes the stream read-only, so writes count 0.
  EXPECT_EQ(s.Write("x", 1), 0);  // const block
  // 6 - 7 = -1, which is refused.
  EXPECT_EQ(s.Seek(-7, SeekOrigin::kEnd), -1);
}

TEST(FixedMemoryStreamTest, NeverGrowsPastItsBlock) {
  uint8_t block[8] = {};
  uint8_t guard = 0xAA;  // not part of the stream
  FixedMemoryStream s(block, 4);
  EXPECT_TRUE(s.WriteExact("abc", 3));
  // A write that would pass the end is refused whole.
  EXPECT_EQ(s.Write("de", 2), 0);
  EXPECT_EQ(s.Position(), 3);
  EXPECT_EQ(block[3], 0);
  EXPECT_EQ(block[4], 0);
  EXPECT_TRUE(s.WriteExact("d", 1));
  EXPECT_TRUE(s.SetPosition(6));
  // Offset 6 lies inside the caller's 8-byte array but outside the 4 bytes given to the stream, so
  // the write is refused and block[6] keeps its zero.
  EXPECT_EQ(s.Write(&guard, 1), 0);
  EXPECT_EQ(block[6], 0);
  EXPECT_EQ(s.Size(), 4);
  // The size can shrink or stay within the block, but never grow past the 4 bytes given.
  EXPECT_FALSE(s.SetSize(8));
  EXPECT_TRUE(s.SetSize(4));
  EXPECT_EQ(std::memcmp(block, "abcd", 4), 0);

  // Detach hands back the caller's pointer and leaves an empty stream that takes no more writes.
  EXPECT_EQ(s.Detach(), block);
  EXPECT_EQ(s.Size(), 0);
  EXPECT_EQ(s.Position(), 0);
  EXPECT_EQ(s.Write("a", 1), 0);
}

// ---------------------------------------------------------------------------------------------
// AtomicFileWriter

using AtomicFileWriterTest = TempFolder;

TEST_F(AtomicFileWriterTest, ReplacesTheTargetOnlyOnCommit) {
  std::string target = PathOf("doc.tfi");
  WriteFile(target, "old contents");
  ::chmod(target.c_str(), 0640);

  AtomicFileWriter writer;
  ASSERT_TRUE(writer.Begin(target));
  // The temporary file sits beside the target so that the final rename stays within one file
  // system, where rename replaces the file in one step.
  EXPECT_EQ(std::filesystem::path(writer.TempPath()).parent_path(), std::filesystem::path(dir_));
  ASSERT_TRUE(writer.GetStream().WriteExact("new", 3));
  EXPECT_EQ(ReadFile(target), "old contents");  // untouched while writing
  ASSERT_TRUE(writer.Commit());
  EXPECT_FALSE(writer.IsActive());
  EXPECT_EQ(ReadFile(target), "new");
  // After Commit, the folder holds only the target; the temporary is gone.
  EXPECT_EQ(EntryCount(), 1u);  // no temporary file left
  struct stat st;
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  // The replaced file keeps the 0640 mode the old target had.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(AtomicFileWriterTest, AbandonedOrFailedWritesLeaveTheTarget) {
  std::string target = PathOf("doc.tfi");
  WriteFile(target, "good");
  {
    AtomicFileWriter writer;
    ASSERT_TRUE(writer.Begin(target));
    ASSERT_TRUE(writer.GetStream().WriteExact("half", 4));
  }  // destroyed without Commit
  EXPECT_EQ(ReadFile(target), "good");
  EXPECT_EQ(EntryCount(), 1u);

  // The write function returns false after writing, so the save must fail, leave "good" in place
  // and remove its temporary.
  EXPECT_FALSE(SaveFileAtomically(target, [](Stream& s) { return s.WriteExact("bad", 3) && false; }));
  EXPECT_EQ(ReadFile(target), "good");
  EXPECT_EQ(EntryCount(), 1u);

  AtomicFileWriter writer;
  EXPECT_FALSE(writer.Commit());  // nothing begun
  // Begin fails for a target in a missing folder and for an empty path, and Commit with nothing
  // begun fails.
  EXPECT_FALSE(writer.Begin(PathOf("no/such/doc.tfi")));
  EXPECT_FALSE(writer.Begin(""));
}

TEST_F(AtomicFileWriterTest, NewFileGetsPlainCreatePermissions) {
  std::string target = PathOf("fresh.bin");
  mode_t mask = ::umask(022);
  ASSERT_TRUE(SaveFileAtomically(target, [](Stream& s) { return s.WriteU32(7); }));
  ::umask(mask);
  struct stat st;
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  // With umask 022, a new file gets 0666 & ~022 = 0644, as a plain create would.
  EXPECT_EQ(st.st_mode & 07777, 0644u);
  // The U32 value 7, little-endian, is 07 00 00 00.
  EXPECT_EQ(ReadFile(target), std::string("\x07\0\0\0", 4));
}

TEST_F(AtomicFileWriterTest, AGivenModeHoldsForNewAndReplacedFiles) {
  std::string target = PathOf("private.txt");
  mode_t mask = ::umask(022);
  int error = -1;
  ASSERT_TRUE(SaveFileAtomically(
      target, [](Stream& s) { return s.WriteExact("a", 1); }, 0600, &error));
  EXPECT_EQ(error, 0);
  struct stat st;
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  // A given 0600 holds despite the umask, and the error out-value is set to 0 on success.
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  ::chmod(target.c_str(), 0644);
  ASSERT_TRUE(SaveFileAtomically(
      target, [](Stream& s) { return s.WriteExact("b", 1); }, 0600));
  ::umask(mask);
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  // The target was changed to 0644 on purpose; saving with 0600 makes it 0600 again, so a given
  // mode wins over the mode the old file had.
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(ReadFile(target), "b");
  EXPECT_EQ(EntryCount(), 1u);

  // A failed step reports its errno; a mode with more than permission bits is refused.
  EXPECT_FALSE(SaveFileAtomically(
      PathOf("no/such/file"), [](Stream&) { return true; }, 0600, &error));
  EXPECT_EQ(error, ENOENT);
  AtomicFileWriter writer;
  // 0100644 carries file-type bits above 07777, so Begin refuses it and the target keeps "b".
  EXPECT_FALSE(writer.Begin(target, 0100644));
  EXPECT_EQ(ReadFile(target), "b");
}

// Saves that are killed part-way leave nothing that accumulates: with an unnamed temporary
// nothing at all, with a named one (forced here, as on a file system without O_TMPFILE) a file
// that the next save removes. 300 kills once left 37 MB of temporaries beside the settings.
class AtomicFileWriterKillTest : public TempFolder, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    TempFolder::SetUp();
    // AllowUnnamedTemporaryFiles returns the setting it replaces; that value is kept so TearDown
    // can put it back. The parameter true allows unnamed temporaries, false forces named ones.
    before_ = AllowUnnamedTemporaryFiles(GetParam());
  }
  void TearDown() override {
    AllowUnnamedTemporaryFiles(before_);
    TempFolder::TearDown();
  }
  // The names are sorted so a whole listing can be compared exactly.
  std::vector<std::string> Entries() {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir_)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  bool before_ = true;
};

TEST_P(AtomicFileWriterKillTest, KilledSaveLeavesNoTemporaryAfterTheNextSave) {
  const std::string target = PathOf("doc.tfi");
  WriteFile(target, "good");
  // The child is stopped before it writes any byte, then after 1 MiB (1048576 bytes).
  for (int64_t stopAt : {int64_t{0}, int64_t{1} << 20}) {
    SCOPED_TRACE(stopAt);
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      AtomicFileWriter writer;
      std::vector<char> bytes(static_cast<size_t>(stopAt), 'x');
      // 'w' only if Begin and the write both succeeded and the temporary is unnamed exactly when
      // the parameter asks; anything else sends 'f'.
      char state = writer.Begin(target, 0600) && writer.GetStream().WriteExact(bytes.data(), stopAt) &&
                           writer.IsUnnamed() == GetParam()
                       ? 'w'
                       : 'f';
      // This byte tells the parent the child is ready. pause then holds the child until SIGKILL,
      // so no destructor or cleanup runs.
      if (::write(ready[1], &state, 1) != 1) _exit(1);
      ::pause();  // stopped here, at byte stopAt, until killed
      _exit(0);
    }
    ::close(ready[1]);
    char state = 0;
    // The read blocks until the child has written all its bytes, so the kill always comes in the
    // middle of the save.
    ASSERT_EQ(::read(ready[0], &state, 1), 1);
    ::close(ready[0]);
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_EQ(state, 'w');
    // The named temporary is still there; the unnamed one never was anywhere.
    EXPECT_EQ(Entries().size(), GetParam() ? 1u : 2u);
    EXPECT_EQ(ReadFile(target), "good");

    ASSERT_TRUE(SaveFileAtomically(target, [](Stream& s) { return s.WriteExact("next", 4); }));
    // The next save must also sweep away the temporary the killed save left, leaving only the
    // target.
    EXPECT_EQ(Entries(), std::vector<std::string>{"doc.tfi"});
    EXPECT_EQ(ReadFile(target), "next");
    // The target is set back to "good" for the next stop point.
    WriteFile(target, "good");
  }
}

// A sweep removes temporaries of the target's naming that nobody holds, and never one a live
// writer is filling (it holds a lock on it), nor files of other names.
TEST_P(AtomicFileWriterKillTest, SweepSparesLiveTemporariesAndOtherNames) {
  const std::string target = PathOf("doc.tfi");
  // Each name differs from the stale ".doc.tfi.tmp-Stale9" in one way: a shorter or longer suffix,
  // another base name, no leading dot, or a dot in the suffix. All of them must survive the sweep.
  const std::vector<std::string> others = {".doc.tfi.tmp-abc", ".doc.tfi.tmp-abcdefg", ".other.tmp-abcdef",
                                           "doc.tfi.tmp-abcdef", ".doc.tfi.tmp-ab.def"};
  for (const std::string& name : others) WriteFile(PathOf(name), "not ours");
  WriteFile(PathOf(".doc.tfi.tmp-Stale9"), "left by a kill between link and rename");

  AtomicFileWriter live;
  // The value returned is the one SetUp set from the parameter. Forcing a named temporary here
  // makes the live writer's file visible to the sweep.
  ASSERT_TRUE(AllowUnnamedTemporaryFiles(false) == GetParam());  // the live one named, to be visible
  ASSERT_TRUE(live.Begin(target));
  // The parameter's setting is restored before the competing save, so that save uses the kind
  // under test.
  AllowUnnamedTemporaryFiles(GetParam());
  ASSERT_TRUE(live.GetStream().WriteExact("live", 4));
  ASSERT_TRUE(SaveFileAtomically(target, [](Stream& s) { return s.WriteExact("other", 5); }));
  EXPECT_FALSE(std::filesystem::exists(PathOf(".doc.tfi.tmp-Stale9")));
  // The live writer holds a lock on its temporary, so the sweep must leave it.
  EXPECT_TRUE(std::filesystem::exists(live.TempPath()));
  for (const std::string& name : others) EXPECT_EQ(ReadFile(PathOf(name)), "not ours") << name;
  EXPECT_EQ(ReadFile(target), "other");
  ASSERT_TRUE(live.Commit());
  // The live writer commits after the other save, so its "live" replaces "other".
  EXPECT_EQ(ReadFile(target), "live");
  // The five other names plus the target; the live temporary was renamed onto the target.
  EXPECT_EQ(Entries().size(), others.size() + 1);
}

// The unnamed temporary is invisible until Commit, and the mode asked for holds on both paths.
TEST_P(AtomicFileWriterKillTest, TemporaryIsInvisibleUntilCommitWhenUnnamed) {
  const std::string target = PathOf("settings.txt");
  AtomicFileWriter writer;
  ASSERT_TRUE(writer.Begin(target, 0600));
  EXPECT_EQ(writer.IsUnnamed(), GetParam());
  ASSERT_TRUE(writer.GetStream().WriteExact("abc", 3));
  // Before Commit, an unnamed temporary has no entry in the folder, while a named one has one.
  EXPECT_EQ(Entries().size(), GetParam() ? 0u : 1u);
  ASSERT_TRUE(writer.Commit());
  EXPECT_EQ(Entries(), std::vector<std::string>{"settings.txt"});
  struct stat st;
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(ReadFile(target), "abc");
  {
    AtomicFileWriter abandoned;
    ASSERT_TRUE(abandoned.Begin(target));
    ASSERT_TRUE(abandoned.GetStream().WriteExact("half", 4));
  }
  // An abandoned writer leaves nothing behind with either kind of temporary.
  EXPECT_EQ(Entries(), std::vector<std::string>{"settings.txt"});
}

// The test instances are named Unnamed and Named after the parameter.
INSTANTIATE_TEST_SUITE_P(Temporaries, AtomicFileWriterKillTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "Unnamed" : "Named");
                         });

// ---------------------------------------------------------------------------------------------
// Memory

TEST(MemoryTest, TryGetMemFailsWithNull) {
  // p starts non-null to show that a failed request sets it to nullptr.
  void* p = reinterpret_cast<void*>(1);
  EXPECT_FALSE(TryGetMem(p, 0));
  EXPECT_EQ(p, nullptr);
  EXPECT_FALSE(TryGetMem(p, -5));
  EXPECT_EQ(p, nullptr);
  EXPECT_FALSE(TryGetMem(p, kMaxMemBlock + 1));
  EXPECT_EQ(p, nullptr);

  SetMemoryRefusals(1);
  // One refusal is set up and the next request uses it, so the pending count drops to 0 and the
  // request after that succeeds.
  EXPECT_FALSE(TryGetMem(p, 16));
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(PendingMemoryRefusals(), 0);
  ASSERT_TRUE(TryGetMem(p, 16));
  FreeMem(p);

  uint8_t* z = nullptr;
  ASSERT_TRUE(TryGetZeroMem(z, 64));
  for (int i = 0; i < 64; ++i) EXPECT_EQ(z[i], 0);
  FreeMem(z);
}

TEST(MemoryTest, ReallocKeepsContentsAndFailsWithoutLoss) {
  uint8_t* p = nullptr;
  ASSERT_TRUE(TryReallocMem(p, 4));
  std::memcpy(p, "abcd", 4);
  ASSERT_TRUE(TryReallocMem(p, 1000));
  EXPECT_EQ(std::memcmp(p, "abcd", 4), 0);
  uint8_t* before = p;
  SetMemoryRefusals(1);
  EXPECT_FALSE(TryReallocMem(p, 5000));
  // A refused realloc leaves both the pointer and its contents unchanged.
  EXPECT_EQ(p, before);
  EXPECT_EQ(std::memcmp(p, "abcd", 4), 0);
  // Size 0 frees the block, returns false and sets the pointer to nullptr.
  EXPECT_FALSE(TryReallocMem(p, 0));  // frees
  EXPECT_EQ(p, nullptr);
  SetMemoryRefusals(0);
}

TEST(MemoryTest, BlockCapRefusesLargerBlocksOfEveryAllocatorUntilLifted) {
  // SetMemoryBlockCap returns the cap it replaces, which starts at kMaxMemBlock.
  EXPECT_EQ(SetMemoryBlockCap(4096), kMaxMemBlock);
  void* p = nullptr;
  ASSERT_TRUE(TryGetMem(p, 4096));
  EXPECT_FALSE(TryReallocMem(p, 4097));  // refused: the block stays
  ASSERT_NE(p, nullptr);
  FreeMem(p);
  struct Case {
    const char* name;
    bool (*allocate)(void*&, int64_t);
  };
  const Case cases[] = {{"TryGetMem", [](void*& q, int64_t n) { return TryGetMem(q, n); }},
                        {"TryGetZeroMem", [](void*& q, int64_t n) { return TryGetZeroMem(q, n); }},
                        {"TryReallocMem", [](void*& q, int64_t n) { return TryReallocMem(q, n); }}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    void* q = nullptr;
    EXPECT_FALSE(c.allocate(q, 4097));
    EXPECT_EQ(q, nullptr);
    // AllocationAllowed answers from the same cap that the three allocators use.
    EXPECT_FALSE(AllocationAllowed(4097));
    ASSERT_TRUE(c.allocate(q, 4096));
    FreeMem(q);
  }
  // 0 lifts the cap and returns the 4096 it replaces.
  EXPECT_EQ(SetMemoryBlockCap(0), 4096);  // 0 lifts the cap
  ASSERT_TRUE(TryGetMem(p, 4097));
  FreeMem(p);
  EXPECT_EQ(SetMemoryBlockCap(kMaxMemBlock + 1), kMaxMemBlock);
  // While no cap is set, the previous value is reported as kMaxMemBlock; a cap above it does not
  // raise that limit, so kMaxMemBlock + 1 is still refused.
  EXPECT_FALSE(TryGetMem(p, kMaxMemBlock + 1));
  SetMemoryBlockCap(0);
}

// ---------------------------------------------------------------------------------------------
// Window host

TEST(WindowHostTest, NullHostKnowsNoWindow) {
  WindowHost& host = GetWindowHost();
  ScreenRect r;
  EXPECT_FALSE(host.GetWindowRect(1, r));
  EXPECT_FALSE(host.MoveWindow(1, 0, 0));
  // The default host is a null host: it finds no window and reports a virtual screen of width 0.
  EXPECT_EQ(host.VirtualScreen().width, 0);
  NullWindowHost other;
  SetWindowHost(&other);
  EXPECT_EQ(&GetWindowHost(), &other);
  SetWindowHost(nullptr);
  // Passing nullptr drops the host that was set, so GetWindowHost no longer returns it.
  EXPECT_NE(&GetWindowHost(), &other);
}

}  // namespace
}  // namespace tf
