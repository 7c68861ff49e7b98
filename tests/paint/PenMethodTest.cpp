// Brush presets, the brush set and the brush set file (.pmt).
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "paint/FalloffMap.h"
#include "paint/NibPreset.h"
#include "paint/NibShape.h"
#include "paint/PaintParam.h"
#include "paint/PenMethod.h"
#include "paint/PenMethodFile.h"
#include "paint/PenSetting.h"
#include "paint/Stroke.h"
#include "platform/ByteOrder.h"
#include "platform/FileDialog.h"
#include "platform/Stream.h"
#include "platform/Text.h"
#include "platform/Warning.h"
#include "raster/FlatImage.h"
#include "support/PythonReader.h"
#include "support/TempFolder.h"

namespace tf {
namespace {

// Runs the independent reader tests/data/brush_set.py on a file; its key=value lines.
int RunBrushSetReader(const std::string& path, std::map<std::string, std::string>& out, std::string& text) {
  // Builds a shell command that runs the data folder's brush_set.py under the test python with -B,
  // so no bytecode cache is written beside the script. Both paths sit in single quotes, and 2>&1
  // sends the reader's error text into the same pipe, so a failing run leaves its message in text
  // for the caller's assertion to print.
  const std::string command = test::DataPython() + " -B '" + TF_TEST_DATA_DIR + "/brush_set.py' '" + path + "' 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  // When no pipe can be opened, the function answers 127 and leaves out and text alone. That
  // nonzero code fails the caller's check for 0.
  if (pipe == nullptr) return 127;
  // fgets hands over at most 4095 characters at a time. The pieces are appended in order, so a
  // line longer than the buffer is whole again in text before any parsing starts.
  char buffer[4096];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) text += buffer;
  // pclose waits for the reader to finish and gives its wait status, which is decoded only after
  // the output has been parsed.
  const int status = ::pclose(pipe);
  size_t at = 0;
  // Splits text at newlines. The last line may lack one; then find gives npos and the line runs to
  // the end of text.
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    // Only lines holding '=' are kept, so tracebacks and other notes are passed over. The key is
    // everything before the first '=' and the value everything after it, so a value may itself
    // contain '='. A key printed twice keeps its last value.
    const size_t equals = line.find('=');
    if (equals != std::string::npos) out[line.substr(0, equals)] = line.substr(equals + 1);
    // at moves one past the newline. After the last line it lies beyond text.size(), which ends
    // the loop.
    at = end + 1;
  }
  // A normal exit gives the reader's own exit code. A run ended any other way, such as by a
  // signal, gives 128, which the caller also treats as a failure.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

// Reads the whole file as raw bytes. A file that cannot be opened gives an empty vector.
std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// trunc makes the written bytes the whole file. The damaged-file tests need this when they write a
// shortened copy over a longer file.
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// An opaque test picture whose blue byte is 77, green byte y × 3 and red byte x × 2, so pixels
// differ along a row and down a column and a misplaced or wrongly scaled pixel shows in a
// comparison. For example, (5, 7) becomes 0xFF0A154D.
std::unique_ptr<TMTC> Picture(int w, int h) {
  auto image = std::make_unique<TMTC>(w, h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x)
      *image->Pixel(x, y) = 0xFF000000u | static_cast<uint32_t>(x * 2 << 16 | y * 3 << 8 | 77);
  }
  return image;
}

// An 8-bit nib image filled with (x × 13 + y × 5) mod 256. Horizontal neighbours differ by 13 and
// vertical ones by 5, so no two adjacent pixels are equal. At 20 × 30 it is the 600 bytes compared
// after the round trip.
std::unique_ptr<TChannel> NibImage(int w, int h) {
  auto channel = std::make_unique<TChannel>(w, h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x)
      *PixelAddr8(channel->View(), x, y) = static_cast<uint8_t>((x * 13 + y * 5) & 0xFF);
  }
  return channel;
}

// A brush of the kind made through TPaintParam, with its nib.
std::unique_ptr<CPenMethodObj> Brush(uint8_t kind, const char* name = nullptr) {
  // SaveToPenMethod refuses a brush without a nib, so an empty nib is attached before saving. A
  // refused save is reported by the EXPECT, but the brush is returned anyway and the caller goes
  // on with whatever it holds.
  TPaintParam p(kind);
  // Names are kept in code page 932, so a UTF-8 literal is converted before it reaches the
  // parameters.
  if (name != nullptr) p.SetName(Utf8ToCp932(name));
  auto brush = std::make_unique<CPenMethodObj>();
  brush->SetNib(std::make_unique<CPenShapeObj>());
  EXPECT_TRUE(p.SaveToPenMethod(brush.get()));
  return brush;
}

uint8_t KindOf(const CPenMethodObj* brush) {
  // 255 is no kind used in these tests, where kinds run from 9 to 17. If PenMethodPaintKind writes
  // nothing, 255 remains and fails any kind comparison.
  uint8_t kind = 255;
  PenMethodPaintKind(kind, brush);
  return kind;
}

// Installs a recording warning host for its own lifetime and puts the previous host back when
// destroyed. Warnings raised by loads and saves are collected for Texts() instead of reaching the
// program's usual host. Clear empties the record between steps.
class QuietWarnings {
 public:
  QuietWarnings() { previous_ = SetWarningHost(&host_); }
  ~QuietWarnings() { SetWarningHost(previous_); }
  const std::vector<std::string>& Texts() const { return host_.Texts(); }
  void Clear() { host_.Clear(); }

 private:
  RecordingWarningHost host_;
  WarningHost* previous_;
};

// Each TEST_F of this fixture works in its own temporary folder, reached through PathOf, and
// records warnings from construction on. warnings_ therefore starts empty for every test, which
// the exact warning counts rely on.
class BrushSetFileTest : public test::TempFolderTest {
 protected:
  BrushSetFileTest() : TempFolderTest("tf-brushset") {}
  QuietWarnings warnings_;
};

// ---- Brush presets ----

TEST(PenMethodObjTest, IconSizesAndParameterRules) {
  // A default-constructed brush has no parameter block, so it reports itself invalid until
  // parameters are set.
  CPenMethodObj brush;
  EXPECT_FALSE(brush.IsValid());
  // The 200 × 100 picture is shrunk to 128 × 64, which keeps its 2 : 1 shape. The small icon is 32
  // × 32 here.
  auto big = Picture(200, 100);
  ASSERT_TRUE(brush.SetIcon(big.get()));
  EXPECT_EQ(brush.Icon()->Width(), 128);
  EXPECT_EQ(brush.Icon()->Height(), 64);
  EXPECT_EQ(brush.SmallIcon()->Width(), 32);
  EXPECT_EQ(brush.SmallIcon()->Height(), 32);
  // A picture within the limit is kept at its own size, pixel for pixel.
  auto small = Picture(20, 30);
  ASSERT_TRUE(brush.SetIcon(small.get()));
  EXPECT_EQ(brush.Icon()->Width(), 20);
  EXPECT_EQ(brush.Icon()->GetPixel(5, 7), small->GetPixel(5, 7));
  // A null icon removes the icon and still counts as success.
  EXPECT_TRUE(brush.SetIcon(nullptr));
  EXPECT_FALSE(brush.HasIcon());

  // All three parameter pointers null is refused, and the brush stays invalid. Assign and
  // GetParamsBlock then both refuse this invalid brush.
  EXPECT_FALSE(brush.SetParams(nullptr, nullptr, nullptr));
  EXPECT_FALSE(brush.IsValid());
  CPenMethodObj copy;
  EXPECT_FALSE(copy.Assign(brush));  // not valid
  SPenMethodParams block;
  EXPECT_FALSE(brush.GetParamsBlock(block));

  // A brush made through TPaintParam is valid. CreateCopy then gives a deep copy with its own nib
  // object, a fresh serial id, the same icon state and parameters equal byte for byte.
  auto made = Brush(13, "ぼかしA");
  made->SetIcon(small.get());
  auto twin = CPenMethodObj::CreateCopy(*made);
  ASSERT_NE(twin, nullptr);
  EXPECT_TRUE(twin->IsValid());
  EXPECT_EQ(twin->Name(), made->Name());
  EXPECT_TRUE(twin->HasNib());
  EXPECT_NE(twin->Nib(), made->Nib());
  EXPECT_TRUE(twin->HasIcon());
  EXPECT_NE(twin->SerialId(), made->SerialId());
  EXPECT_EQ(std::memcmp(&twin->Params(), &made->Params(), sizeof(SPenMethodParams)), 0);
}

TEST(PenMethodObjTest, TPaintParamThroughABrushPreset) {
  // Sets the values the preset keeps, saves them into a brush and builds a fresh parameter object
  // back from it, so each field is compared after one trip through the brush.
  TPaintParam p(11);
  p.SetOpaque(0.42f);
  p.SetPenSpacing(0.33f);
  p.SetGamma(1.5f);
  p.SetEffect(20);
  p.SetEnv(40);
  p.SetSpeed(60);
  p.SetUseTone(1);
  p.SetIfTransparency(1);
  p.SetWidth(9.5f);
  p.SetNibAngle(15);
  p.SetAirMap(3);
  auto icon = Picture(16, 16);
  p.SetIcon(icon.get());
  CPenMethodObj brush;
  // Both refusals leave the brush as it was. Only after a nib is attached does the save succeed
  // and copy the name across.
  EXPECT_FALSE(p.SaveToPenMethod(&brush));  // no nib to fill
  EXPECT_FALSE(p.SaveToPenMethod(nullptr));
  brush.SetNib(std::make_unique<CPenShapeObj>());
  ASSERT_TRUE(p.SaveToPenMethod(&brush));
  EXPECT_EQ(brush.Name(), p.name);
  bool made = false;
  // made reports whether a parameter object could be built from the brush. The object comes back
  // owned by the caller.
  auto q = TPaintParam::CreateFromPenMethod(&brush, made);
  ASSERT_TRUE(made);
  EXPECT_EQ(q->kind, 11);
  EXPECT_FLOAT_EQ(q->opaque, 0.419f);  // trunc(0.42f x 1000): the float lies just below 0.42
  EXPECT_FLOAT_EQ(q->penSpacing, 0.33f);
  EXPECT_FLOAT_EQ(q->gamma, 1.5f);
  // ENV comes back as the float of the integer that was given.
  EXPECT_FLOAT_EQ(q->env, 40.0f);
  EXPECT_EQ(q->useTone, 1);
  EXPECT_EQ(q->ifTransparency, 1);
  EXPECT_FLOAT_EQ(q->width, 9.5f);
  EXPECT_FLOAT_EQ(q->nibAngle, 15.0f);
  EXPECT_EQ(q->airMap, 3);
  EXPECT_TRUE(q->hasIcon);
  // An older kind cannot become a brush.
  TPaintParam old(2);
  // Kind 2 is refused. A null brush gives no object and turns made back to false.
  EXPECT_FALSE(old.SaveToPenMethod(&brush));
  EXPECT_EQ(TPaintParam::CreateFromPenMethod(nullptr, made), nullptr);
  EXPECT_FALSE(made);
}

// ---- The brush set ----

TEST(PenMethodMngrTest, InsertMovesStoredPositionsAboveTheIndex) {
  // Six brushes, kinds 9 to 14, at indices 0 to 5.
  CPenMethodMngr set;
  for (uint8_t k = 9; k < 15; ++k) set.Add(Brush(k));
  const int32_t positions[5] = {0, 2, 3, 5, 1};
  set.SetStoredPositions(positions);
  // Inserting at 2 returns 2. Stored positions greater than 2 move up by one (3 becomes 4, 5
  // becomes 6). A position equal to 2 and those below it stay, so position 2 now names the new
  // brush.
  ASSERT_EQ(set.Insert(2, Brush(16)), 2);
  int32_t now[5];
  ASSERT_TRUE(set.GetStoredPositions(now));
  const int32_t expected[5] = {0, 2, 4, 6, 1};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(now[i], expected[i]) << i;
  EXPECT_EQ(KindOf(set.GetItem(now[1])), 16);  // position 2 points at the new brush
  // With seven brushes, an index of 9 or -1 is refused, and so is a null brush; each answers -1.
  EXPECT_EQ(set.Insert(9, Brush(9)), -1);
  EXPECT_EQ(set.Insert(-1, Brush(9)), -1);
  EXPECT_EQ(set.Insert(0, nullptr), -1);
  // Deleting moves positions above it down and keeps every position inside the list.
  ASSERT_TRUE(set.Delete(6));
  set.GetStoredPositions(now);
  EXPECT_EQ(now[3], 5);
  // The edits leave the set marked modified.
  EXPECT_TRUE(set.IsModified());
}

TEST(PenMethodMngrTest, RegressionDeleteBeforeTheCurrentBrushKeepsItCurrent) {
  // Five brushes, with index 3 current.
  CPenMethodMngr set;
  for (uint8_t k = 9; k < 14; ++k) set.Add(Brush(k));
  ASSERT_TRUE(set.SetCurrent(3));
  CPenMethodObj* current = set.GetCurrent();
  // Deleting index 1 moves the current index from 3 to 2, so the same brush stays current.
  ASSERT_TRUE(set.Delete(1));
  EXPECT_EQ(set.GetCurrent(), current);
  EXPECT_EQ(set.GetCurrentIndex(), 2);
  ASSERT_TRUE(set.Delete(3));  // after the current one: nothing moves
  EXPECT_EQ(set.GetCurrent(), current);
  // After the two deletions three brushes are left, with the current one last at 2. Deleting it
  // leaves 1, the last index of the two remaining.
  ASSERT_TRUE(set.Delete(2));  // the current one itself: the index stays within the list
  EXPECT_EQ(set.GetCurrentIndex(), 1);
  // Index 7 is beyond the two brushes left and is refused.
  EXPECT_FALSE(set.Delete(7));
}

TEST(PenMethodMngrTest, AlternateIndexAndNotifications) {
  CPenMethodMngr set;
  int notified = 0;
  // The callback counts every change notification. The count is reset after the adds, so only the
  // calls that follow are counted.
  set.SetChangeCallback([&](CPenMethodMngr&) { ++notified; });
  for (uint8_t k = 9; k < 12; ++k) set.Add(Brush(k));
  notified = 0;
  EXPECT_TRUE(set.SetAlternateIndex(1, false));
  EXPECT_EQ(notified, 0);                        // a valid index is stored quietly
  // With false, an out-of-range index is not stored, yet the call answers true and sends one
  // notification.
  EXPECT_TRUE(set.SetAlternateIndex(9, false));  // unchanged, and still valid
  EXPECT_EQ(set.GetAlternateIndex(), 1);
  EXPECT_EQ(notified, 1);
  // With true, the out-of-range 9 is brought to 2, the last of the three indices.
  EXPECT_TRUE(set.SetAlternateIndex(9, true));
  EXPECT_EQ(set.GetAlternateIndex(), 2);
  EXPECT_FALSE(set.SetCurrent(5));
  // Between them, the clamped alternate index and the refused SetCurrent(5) bring the count from 1
  // to 3.
  EXPECT_EQ(notified, 3);
  // ClearAll answers the number of brushes it removed and resets both the alternate and the
  // current index to -1.
  EXPECT_EQ(set.ClearAll(), 3);
  EXPECT_EQ(set.GetAlternateIndex(), -1);
  EXPECT_EQ(set.GetCurrentIndex(), -1);
}

TEST(PenMethodMngrTest, AddMissingKindsInKindOrder) {
  CPenMethodMngr empty;
  // On an empty set, AddMissingKinds adds one brush for each of the nine kinds 9 to 17 in that
  // order. Each is named through PaintKindName in code page 932 and given a nib. The first is made
  // current and the call answers true.
  EXPECT_TRUE(empty.AddMissingKinds());
  ASSERT_EQ(empty.Count(), 9);
  EXPECT_EQ(empty.GetCurrentIndex(), 0);
  for (int i = 0; i < 9; ++i) {
    EXPECT_EQ(KindOf(empty.GetItem(i)), 9 + i);
    EXPECT_EQ(empty.GetItem(i)->Name(), Utf8ToCp932(PaintKindName(static_cast<uint8_t>(9 + i))));
    EXPECT_TRUE(empty.GetItem(i)->HasNib());
  }
  EXPECT_TRUE(empty.HasAllKinds());
  // A second call finds every kind present, adds nothing and answers false.
  EXPECT_FALSE(empty.AddMissingKinds());  // nothing handled

  CPenMethodMngr some;
  some.Add(Brush(10));
  some.Add(Brush(9));
  // With kinds 10 and 9 already present, the seven missing kinds 11 to 17 are appended after them
  // in kind order. The call answers false, and no current brush is set.
  EXPECT_FALSE(some.AddMissingKinds());
  ASSERT_EQ(some.Count(), 9);
  for (int i = 2; i < 9; ++i) EXPECT_EQ(KindOf(some.GetItem(i)), 9 + i);
  EXPECT_TRUE(some.HasAllKinds());
  EXPECT_EQ(some.GetCurrentIndex(), -1);
}

// ---- The file ----

TEST_F(BrushSetFileTest, RoundTripCheckedByAnIndependentReader) {
  CPenMethodMngr set;
  set.Add(Brush(9, "鉛筆その1"));
  auto withIcon = Brush(12, "エアー");
  auto icon = Picture(40, 24);
  withIcon->SetIcon(icon.get());
  set.Add(std::move(withIcon));
  // An image nib, edited through the tool settings.
  TPaintParam p(14);
  p.SetName("finger");
  auto nibImage = NibImage(20, 30);
  p.SetNibImage(nibImage.get());
  p.SetNibScale(1.5f);
  p.SetNibAngle(-30);
  p.SetIfSize(1);
  p.SetUseGradation(1);
  p.SetSizeThresholds(70000, 12);  // the file keeps the low 16 bits
  auto imageBrush = std::make_unique<CPenMethodObj>();
  imageBrush->SetNib(std::make_unique<CPenShapeObj>());
  ASSERT_TRUE(p.SaveToPenMethod(imageBrush.get()));
  set.Add(std::move(imageBrush));
  // A brush holding only a parameter block: no nib, no icon, kind 17's pen values and a plain
  // ASCII name.
  auto bare = std::make_unique<CPenMethodObj>();  // no icon, no nib
  SPenParam pen;
  PenParamForKind(pen, 17);
  bare->SetParams(&pen, nullptr, nullptr);
  bare->SetName("bare");
  set.Add(std::move(bare));
  // Current 2, alternate 1, and five positions that name brush 3 twice all belong to the file
  // header, as the reader's keys below show.
  set.SetCurrent(2);
  set.SetAlternateIndex(1, false);
  const int32_t positions[5] = {3, 0, 1, 2, 3};
  set.SetStoredPositions(positions);

  const std::string path = PathOf("set.pmt");
  // A successful save answers 0, takes the path as the set's file name and clears the modified
  // mark.
  ASSERT_EQ(SaveBrushSet(path, set), 0);
  EXPECT_EQ(set.GetFileName(), path);
  EXPECT_FALSE(set.IsModified());

  std::map<std::string, std::string> keys;
  std::string text;
  // The reader's whole output is shown when it fails; that is the only way its error text reaches
  // the test log.
  ASSERT_EQ(RunBrushSetReader(path, keys, text), 0) << text;
  EXPECT_EQ(keys["count"], "4");
  EXPECT_EQ(keys["current"], "2");
  EXPECT_EQ(keys["flags"], "3");
  EXPECT_EQ(keys["alternate"], "1");
  EXPECT_EQ(keys["positions"], "3,0,1,2,3");
  std::string hex;
  // Each code page 932 byte becomes two lowercase hex digits, the form in which the reader prints
  // names.
  for (unsigned char c : Utf8ToCp932("鉛筆その1")) {
    char two[3];
    std::snprintf(two, sizeof two, "%02x", c);
    hex += two;
  }
  EXPECT_EQ(keys["b0.name"], hex);    // code page 932 bytes, length in bytes
  EXPECT_EQ(keys["b0.flags"], "11");  // nib, and option byte 3 of the pencil
  EXPECT_EQ(keys["b0.nib"], "0,3,0,0,100,0,1000,0,0");
  EXPECT_EQ(keys["b1.icon"], "40x24");
  EXPECT_EQ(keys["b1.flags"], "3");
  EXPECT_EQ(keys["b2.type"], "5");
  EXPECT_EQ(keys["b2.flags"], "10101");  // nib, gradation, ifSIZE
  // 70000 & 0xFFFF is 4464, the value the file can hold.
  EXPECT_EQ(keys["b2.t1"], std::to_string(70000 & 0xFFFF));
  EXPECT_EQ(keys["b2.nibimage"], "20x30");
  EXPECT_EQ(keys["b2.nib"].substr(0, 2), "1,");
  EXPECT_EQ(keys["b3.flags"], "0");  // only the PMTD chunk
  EXPECT_EQ(keys.count("b3.nib"), 0u);
  EXPECT_EQ(keys["b3.opt1"], "1");

  CPenMethodMngr again;
  // Loading into a fresh set must restore the count, the current and alternate indices and all
  // five stored positions.
  ASSERT_EQ(LoadBrushSet(path, again, false), 0);
  ASSERT_EQ(again.Count(), 4);
  EXPECT_EQ(again.GetCurrentIndex(), 2);
  EXPECT_EQ(again.GetAlternateIndex(), 1);
  int32_t read[5];
  ASSERT_TRUE(again.GetStoredPositions(read));
  for (int i = 0; i < 5; ++i) EXPECT_EQ(read[i], positions[i]);
  for (int i = 0; i < 4; ++i) {
    const CPenMethodObj& a = *set.GetItem(i);
    const CPenMethodObj& b = *again.GetItem(i);
    EXPECT_EQ(a.Name(), b.Name()) << i;
    EXPECT_EQ(a.HasIcon(), b.HasIcon()) << i;
    EXPECT_EQ(a.HasNib(), b.HasNib()) << i;
    SPenMethodParams pa = a.Params(), pb = b.Params();
    // The original holds 70000 in its first size threshold, while the file keeps 4464. The
    // original's parameters are therefore masked to 16 bits before the byte comparison; for a
    // threshold below 65536 the mask changes nothing.
    pa.stroke.sizeThreshold1 &= 0xFFFF;
    EXPECT_EQ(std::memcmp(&pa, &pb, sizeof pa), 0) << i;
    if (a.HasNib()) {
      EXPECT_TRUE(a.Nib()->Shape().Equal(b.Nib()->Shape())) << i;
      EXPECT_TRUE(a.Nib()->Profile().Equal(b.Nib()->Profile())) << i;
      EXPECT_EQ(a.Nib()->IsBitmapNib(), b.Nib()->IsBitmapNib()) << i;
    }
  }
  // The 40 × 24 icon is within the size limit, so it comes back unscaled and every pixel must
  // match.
  const TMTC& iconRead = *again.GetItem(1)->Icon();
  for (int y = 0; y < 24; ++y) {
    for (int x = 0; x < 40; ++x) ASSERT_EQ(iconRead.GetPixel(x, y), icon->GetPixel(x, y));
  }
  bool made = false;
  auto q = TPaintParam::CreateFromPenMethod(again.GetItem(2), made);
  ASSERT_TRUE(made);
  ASSERT_TRUE(q->hasNibImage);
  // 600 bytes is the whole 20 × 30 nib image.
  EXPECT_EQ(std::memcmp(q->nibImage.get(), p.nibImage.get(), 600), 0);
  EXPECT_FLOAT_EQ(q->nibScale, 1.5f);
  // The angle of -30 comes back as 330, the same direction within 0 to 360.
  EXPECT_FLOAT_EQ(q->nibAngle, 330.0f);
  // The bare brush has no nib. The check passes if no object is made or if made is false.
  EXPECT_FALSE(TPaintParam::CreateFromPenMethod(again.GetItem(3), made) != nullptr && made);  // no nib
}

TEST_F(BrushSetFileTest, RegressionStoredPositionsAreClampedAtLoad) {
  // Three brushes, at indices 0 to 2.
  CPenMethodMngr set;
  for (uint8_t k = 9; k < 12; ++k) set.Add(Brush(k));
  const int32_t positions[5] = {0, 1, 2, 2, 1};
  set.SetStoredPositions(positions);
  const std::string path = PathOf("positions.pmt");
  ASSERT_EQ(SaveBrushSet(path, set), 0);
  std::vector<uint8_t> bytes = ReadBytes(path);
  // Byte 22 holds the first stored position and byte 23 the second, one byte each. Both 200 and
  // 255 lie beyond the last index.
  bytes[22] = 200;  // beyond the three brushes
  bytes[23] = 0xFF;
  WriteBytes(path, bytes);
  CPenMethodMngr again;
  ASSERT_EQ(LoadBrushSet(path, again, false), 0);
  int32_t read[5];
  ASSERT_TRUE(again.GetStoredPositions(read));
  // Out-of-range positions are brought down to 2, the last index, when loaded. The third position
  // was 2 already.
  EXPECT_EQ(read[0], 2);
  EXPECT_EQ(read[1], 2);
  EXPECT_EQ(read[2], 2);

  // Positions beyond 255 are written as their low byte.
  const int32_t big[5] = {258, 1, 2, 0, 1};
  set.SetStoredPositions(big);
  ASSERT_EQ(SaveBrushSet(path, set), 0);
  // 258 is written as 258 & 0xFF = 2.
  EXPECT_EQ(ReadBytes(path)[22], 2);
}

TEST_F(BrushSetFileTest, TruncatedAndCorruptedFilesGiveTheirCodesAndChangeNothing) {
  // Nine default brushes, the first with an icon, saved as the good file that every case is cut or
  // patched from.
  CPenMethodMngr source;
  source.AddMissingKinds();
  auto icon = Picture(8, 8);
  source.GetItem(0)->SetIcon(icon.get());
  const std::string good = PathOf("good.pmt");
  ASSERT_EQ(SaveBrushSet(good, source), 0);
  const std::vector<uint8_t> bytes = ReadBytes(good);
  // The file header takes 32 bytes. A chunk starts with a 4-byte id and a 4-byte size, so the
  // first chunk's size sits at 36 and counts the bytes that follow those eight.
  const uint32_t firstSize = LoadU32(bytes.data() + 36);

  struct Case {
    const char* what;
    std::vector<uint8_t> data;
    uint8_t code;
  };
  // Copies the good bytes and overwrites them starting at offset at, leaving the rest as saved.
  auto with = [&](size_t at, std::vector<uint8_t> values) {
    std::vector<uint8_t> out = bytes;
    std::copy(values.begin(), values.end(), out.begin() + static_cast<std::ptrdiff_t>(at));
    return out;
  };
  // Each case names the damage and holds the whole file to load and the code LoadBrushSet must
  // answer. The first case cuts the file to 20 bytes, short of the 32-byte header. The later ones
  // patch the id at 0, a byte at 4, the version byte at 8 and the two-byte brush count at 12, or
  // cut the file inside its first chunk.
  std::vector<Case> cases = {
      {"short header", std::vector<uint8_t>(bytes.begin(), bytes.begin() + 20), 9},
      {"wrong id", with(0, {'X', 'M', 'S', 'T'}), 16},
      {"wrong header size", with(4, {25}), 17},
      {"newer version", with(8, {2}), 12},
      {"no brushes announced", with(12, {0, 0}), 37},
      // The walk stops on a damaged chunk with nothing read: none loaded.
      {"first chunk past the end", std::vector<uint8_t>(bytes.begin(), bytes.begin() + 32 + 8 + firstSize - 4),
       37},
      {"chunk header cut", std::vector<uint8_t>(bytes.begin(), bytes.begin() + 36), 37},
  };
  // Every record of a newer version: nothing read.
  std::vector<uint8_t> newer = bytes;
  // Walks the chunks from the end of the header. An id and size are read only while eight bytes
  // remain, and the next chunk lies 8 + size bytes on. Only brush chunks get the byte four bytes
  // into their body set to 2.
  for (size_t at = 32; at + 8 <= newer.size();) {
    const uint32_t id = LoadU32(newer.data() + at);
    const uint32_t size = LoadU32(newer.data() + at + 4);
    if (id == kChunkBrush) newer[at + 8 + 4] = 2;
    at += 8 + size;
  }
  cases.push_back({"records of a newer version", newer, 37});

  // Each damaged file is loaded over a set holding one brush named keep, with current 0, file name
  // old.pmt and no modified mark. A failed load must leave all four of these as they were.
  for (const Case& c : cases) {
    const std::string path = PathOf("bad.pmt");
    WriteBytes(path, c.data);
    CPenMethodMngr set;
    set.Add(Brush(9, "keep"));
    set.SetCurrent(0);
    set.SetFileName("old.pmt");
    set.SetModified(false);
    EXPECT_EQ(LoadBrushSet(path, set, false), c.code) << c.what;
    ASSERT_EQ(set.Count(), 1) << c.what;
    EXPECT_EQ(set.GetItem(0)->Name(), "keep") << c.what;
    EXPECT_EQ(set.GetCurrentIndex(), 0) << c.what;
    EXPECT_EQ(set.GetFileName(), "old.pmt") << c.what;
    EXPECT_FALSE(set.IsModified()) << c.what;
  }
  CPenMethodMngr set;
  // A file that does not exist answers 4.
  EXPECT_EQ(LoadBrushSet(PathOf("missing.pmt"), set, false), 4);
}

// A short chunk header or a chunk running past the end once threw away every brush read before.
TEST_F(BrushSetFileTest, ADamagedChunkKeepsTheBrushesReadBeforeIt) {
  // Nine default brushes, each in a chunk of its own.
  CPenMethodMngr source;
  source.AddMissingKinds();
  const std::string path = PathOf("cut.pmt");
  ASSERT_EQ(SaveBrushSet(path, source), 0);
  const std::vector<uint8_t> bytes = ReadBytes(path);
  // Where each brush's chunk starts (its followers are chunks of other ids).
  std::vector<size_t> starts;
  // Steps chunk by chunk while a whole chunk header remains, recording the offset of each brush
  // chunk.
  for (size_t at = 32; at + 8 <= bytes.size(); at += 8 + LoadU32(bytes.data() + at + 4))
    if (LoadU32(bytes.data() + at) == kChunkBrush) starts.push_back(at);
  ASSERT_EQ(starts.size(), 9u);
  for (const size_t kept : {size_t{1}, size_t{4}, size_t{8}}) {
    for (const bool shortHeader : {true, false}) {
      SCOPED_TRACE(::testing::Message() << kept << (shortHeader ? " short header" : " past the end"));
      // A short header cuts five bytes into the chunk of brush kept, inside its eight-byte header.
      // Past the end keeps that header and 20 bytes of the body. Either way, brushes 0 to kept − 1
      // are whole.
      const size_t cut = starts[kept] + (shortHeader ? 5 : 8 + 20);
      WriteBytes(path, std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut)));
      warnings_.Clear();
      CPenMethodMngr set;
      // The set's own brush is replaced, not kept: after the load the count equals kept.
      set.Add(Brush(9, "gone"));
      ASSERT_EQ(LoadBrushSet(path, set, false), 0);
      ASSERT_EQ(set.Count(), static_cast<int32_t>(kept));
      for (size_t i = 0; i < kept; ++i)
        EXPECT_EQ(set.GetItem(static_cast<int32_t>(i))->Name(), source.GetItem(static_cast<int32_t>(i))->Name());
      ASSERT_EQ(warnings_.Texts().size(), 1u);
      // The warning counts the brushes not read. With 4 of 9 kept, it names 5.
      EXPECT_EQ(warnings_.Texts()[0], std::to_string(9 - kept) + "個のブラシ集が読み込めませんでした！");
    }
  }
}

TEST_F(BrushSetFileTest, AFailedBrushIsSkippedAndTheRestRead) {
  CPenMethodMngr source;
  source.AddMissingKinds();
  const std::string path = PathOf("skip.pmt");
  ASSERT_EQ(SaveBrushSet(path, source), 0);
  std::vector<uint8_t> bytes = ReadBytes(path);
  // Offset 44 lies four bytes into the first chunk's body, past the 32-byte header and the
  // eight-byte chunk header. 7 is a version this load does not accept.
  bytes[32 + 8 + 4] = 7;  // the first record's version
  WriteBytes(path, bytes);
  CPenMethodMngr set;
  EXPECT_EQ(LoadBrushSet(path, set, false), 0);
  // Only the pencil is lost. The load goes on with the other eight, so the first brush read is
  // kind 10, and one warning counts the one skipped.
  EXPECT_EQ(set.Count(), 8);
  EXPECT_EQ(KindOf(set.GetItem(0)), 10);
  ASSERT_EQ(warnings_.Texts().size(), 1u);
  EXPECT_EQ(warnings_.Texts()[0], "1個のブラシ集が読み込めませんでした！");
  // Loading through the set completes the missing pencil and answers false.
  CPenMethodMngr loaded;
  // The eight brushes read stay at 0 to 7, and the added pencil comes last at 8.
  EXPECT_FALSE(loaded.LoadFromFile(path, false));
  EXPECT_EQ(loaded.Count(), 9);
  EXPECT_EQ(KindOf(loaded.GetItem(8)), 9);
}

TEST_F(BrushSetFileTest, LoadFromFileCompletesMissingKindsAndAppends) {
  CPenMethodMngr two;
  two.Add(Brush(9));
  two.Add(Brush(10));
  const std::string path = PathOf("two.pmt");
  ASSERT_EQ(SaveBrushSet(path, two), 0);
  CPenMethodMngr set;
  // Kinds 9 and 10 from the file are followed by 11 to 17 added in kind order, so index i holds
  // kind 9 + i. The answer is false because kinds had to be added.
  EXPECT_FALSE(set.LoadFromFile(path, false));
  ASSERT_EQ(set.Count(), 9);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(KindOf(set.GetItem(i)), 9 + i);
  const std::string all = PathOf("all.pmt");
  ASSERT_EQ(SaveBrushSet(all, set), 0);
  CPenMethodMngr full;
  // A file holding all nine kinds loads with true and nothing added.
  EXPECT_TRUE(full.LoadFromFile(all, false));
  EXPECT_EQ(full.Count(), 9);
  // With true, the two brushes of two.pmt are appended after the nine already held, giving 11, and
  // the set is marked modified.
  EXPECT_TRUE(full.LoadFromFile(path, true));  // appending
  EXPECT_EQ(full.Count(), 11);
  EXPECT_TRUE(full.IsModified());
  // A failed load shows the warning with its code.
  CPenMethodMngr none;
  // A missing file is reported as a warning carrying LoadBrushSet's code 4. The nine default
  // brushes are still added, and the call answers true.
  EXPECT_TRUE(none.LoadFromFile(PathOf("nothing.pmt"), false));  // nine defaults added
  ASSERT_FALSE(warnings_.Texts().empty());
  EXPECT_EQ(warnings_.Texts().back(), "ブラシ集の読み込みに失敗しました! (err=4)");
}

TEST_F(BrushSetFileTest, RegressionAFailedSaveKeepsThePreviousFile) {
  CPenMethodMngr set;
  set.AddMissingKinds();
  const std::string path = PathOf("keep.pmt");
  ASSERT_EQ(SaveBrushSet(path, set), 0);
  const std::vector<uint8_t> before = ReadBytes(path);
  // More brushes than the header can count: the write fails after the file was begun.
  CPenMethodMngr huge;
  std::vector<std::unique_ptr<CPenMethodObj>> many;
  // 0x10000 is 65536 brushes, one more than a 16-bit count can hold.
  for (int i = 0; i < 0x10000; ++i) many.push_back(std::make_unique<CPenMethodObj>());
  huge.AppendItems(std::move(many));
  // The save fails with kFileChunkSize, and the file saved before stays the same byte for byte.
  EXPECT_EQ(SaveBrushSet(path, huge), kFileChunkSize);
  EXPECT_EQ(ReadBytes(path), before);
  CPenMethodMngr empty;
  // An empty set is refused with 37, which again leaves the earlier file untouched.
  EXPECT_EQ(SaveBrushSet(path, empty), 37);
  EXPECT_EQ(ReadBytes(path), before);
  // Through SaveToFile, a failure becomes a warning carrying the code. The empty set gives 37 even
  // for a folder that does not exist, while a full set gives 5 for that folder.
  EXPECT_FALSE(empty.SaveToFile(PathOf("no/such/folder.pmt")));
  EXPECT_EQ(warnings_.Texts().back(), "ブラシ集の保存に失敗しました! (err=37)");
  EXPECT_FALSE(set.SaveToFile(PathOf("no/such/folder.pmt")));
  EXPECT_EQ(warnings_.Texts().back(), "ブラシ集の保存に失敗しました! (err=5)");
}

TEST_F(BrushSetFileTest, FirstStartWithoutPresetFilesGivesNineBrushesWithIcons) {
  CPenMethodMngr set;
  std::string penPath = PathOf("pens");
  std::string brushFile;
  // No default.pmt exists in the pen folder, and true is given. The pen path is changed to the
  // program folder's preset folder, no brush file is named, and the nine kinds are built with the
  // first one current.
  EXPECT_TRUE(set.LoadDefault(true, penPath, brushFile, PathOf("program")));
  EXPECT_EQ(penPath, PathOf("program") + "/preset");
  EXPECT_TRUE(brushFile.empty());
  EXPECT_TRUE(set.GetFileName().empty());
  ASSERT_EQ(set.Count(), 9);
  EXPECT_EQ(set.GetCurrentIndex(), 0);
  for (int i = 0; i < 9; ++i) {
    bool made = false;
    auto p = TPaintParam::CreateFromPenMethod(set.GetItem(i), made);
    ASSERT_TRUE(made) << i;
    // Each brush built this way has an icon 32 pixels wide.
    ASSERT_NE(p->GetIcon(), nullptr) << i;
    EXPECT_EQ(p->GetIcon()->Width(), 32);
  }
  CPenMethodMngr without;
  std::string noFile;
  // With false nothing is built: the call answers false and the set stays empty.
  EXPECT_FALSE(without.LoadDefault(false, penPath, noFile, PathOf("program")));
  EXPECT_EQ(without.Count(), 0);

  // With default.pmt in the pen folder it is loaded and remembered.
  std::filesystem::create_directories(PathOf("pens"));
  std::string pens = PathOf("pens");
  ASSERT_EQ(SaveBrushSet(pens + "/default.pmt", set), 0);
  CPenMethodMngr loaded;
  std::string file;
  // A default.pmt in the pen folder is loaded. Its path is handed back and kept as the set's file
  // name.
  EXPECT_TRUE(loaded.LoadDefault(true, pens, file, PathOf("program")));
  EXPECT_EQ(file, pens + "/default.pmt");
  EXPECT_EQ(loaded.GetFileName(), file);
  EXPECT_EQ(loaded.Count(), 9);

  // A default file lacking kinds leaves its brushes plus the added ones, false, setting cleared.
  CPenMethodMngr two;
  two.Add(Brush(12));
  two.Add(Brush(13));
  ASSERT_EQ(SaveBrushSet(pens + "/default.pmt", two), 0);
  CPenMethodMngr partial;
  // A default file holding only kinds 12 and 13 is completed to nine brushes. The call answers
  // false and empties the returned file name.
  EXPECT_FALSE(partial.LoadDefault(true, pens, file, PathOf("program")));
  EXPECT_EQ(partial.Count(), 9);
  EXPECT_TRUE(file.empty());
}

TEST_F(BrushSetFileTest, AnEditedBrushSavedAndReloadedSetsUpTheSamePen) {
  // Edits most of the values a brush preset keeps, on a parameter object of kind 16.
  TPaintParam edited(16);
  edited.SetOpaque(0.66f);
  edited.SetPenSpacing(0.21f);
  edited.SetGamma(0.75f);
  edited.SetEffect(35);
  edited.SetEnv(12);
  edited.SetWidth(17.25f);
  edited.SetMin(0.15f);
  edited.SetNibRatio(0.4f);
  edited.SetNibAngle(72.5f);
  edited.SetAirMap(6);
  edited.SetAirMapParam1(0.3f);
  edited.SetIfSize(1);
  CPenMethodMngr set;
  set.AddMissingKinds();
  // AddMissingKinds puts kind 9 + i at index i, so kind 16 sits at 7.
  const int index = 7;  // the burn brush
  ASSERT_EQ(KindOf(set.GetItem(index)), 16);
  ASSERT_TRUE(edited.SaveToPenMethod(set.GetItem(index)));
  const std::string path = PathOf("edited.pmt");
  ASSERT_TRUE(set.SaveToFile(path));
  CPenMethodMngr again;
  ASSERT_TRUE(again.LoadFromFile(path, false));
  bool made = false;
  auto reloaded = TPaintParam::CreateFromPenMethod(again.GetItem(index), made);
  ASSERT_TRUE(made);

  // The records that set up the dab renderer and the stroke are the same.
  SNibShape na, nb;
  edited.GetNibShape(na);
  reloaded->GetNibShape(nb);
  EXPECT_TRUE(na.Equal(nb));
  SGradeMap ga, gb;
  edited.GetGradeMap(ga);
  reloaded->GetGradeMap(gb);
  EXPECT_TRUE(ga.Equal(gb));
  SStrokeParam sa, sb;
  edited.SaveToStrokeParam(sa);
  reloaded->SaveToStrokeParam(sb);
  EXPECT_EQ(std::memcmp(&sa, &sb, sizeof sa), 0);
  SPenParam pa, pb;
  edited.SaveToPenParam(pa);
  reloaded->SaveToPenParam(pb);
  EXPECT_EQ(std::memcmp(&pa, &pb, sizeof pa), 0);
  // The two words start at different values, so equality shows that both calls wrote the flag
  // word.
  uint32_t fa = 9, fb = 8;
  edited.GetNibFlagWord(fa);
  reloaded->GetNibFlagWord(fb);
  EXPECT_EQ(fa, fb);
  // Applies both objects to fresh strokes and reads the pen settings back, comparing what each
  // stroke would paint with.
  TStroke strokeA(0), strokeB(0);
  edited.ApplyToStroke(strokeA);
  reloaded->ApplyToStroke(strokeB);
  SPenSetting a{}, b{};
  strokeA.GetPenSetting(a);
  strokeB.GetPenSetting(b);
  EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
}

TEST_F(BrushSetFileTest, DialogsUseTheBrushSetFileKinds) {
  // The scripted host answers each dialog from its queued choices and records every request. It is
  // installed for this test, and the previous host is put back at the end.
  ScriptedFileDialogHost dialogs;
  FileDialogHost* previous = SetFileDialogHost(&dialogs);
  CPenMethodMngr set;
  set.AddMissingKinds();
  const std::string path = PathOf("chosen.pmt");
  // Each Choose answers one dialog with the path. Cancel makes the next dialog return nothing, so
  // that load answers false.
  dialogs.Choose(path);
  EXPECT_TRUE(set.SaveWithDialog());
  dialogs.Choose(path);
  CPenMethodMngr other;
  EXPECT_TRUE(other.LoadWithDialog(false));
  dialogs.Cancel();
  EXPECT_FALSE(other.LoadWithDialog(false));
  // Three requests were made: a save dialog, then two open dialogs. The third request offers the
  // chosen file's name without its folder.
  ASSERT_EQ(dialogs.Requests().size(), 3u);
  EXPECT_EQ(dialogs.Requests()[0].kind, kBrushSetSaveDialog);
  EXPECT_EQ(dialogs.Requests()[1].kind, kBrushSetOpenDialog);
  EXPECT_EQ(dialogs.Requests()[2].initialName, "chosen.pmt");
  SetFileDialogHost(previous);
}

}  // namespace
}  // namespace tf
