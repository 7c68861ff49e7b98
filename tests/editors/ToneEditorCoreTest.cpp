// The tone editor's logic over a real tone set and tone list, headless.
#include <gtest/gtest.h>

#include <clocale>
#include <memory>
#include <string>
#include <vector>

#include "editors/ToneEditorCore.h"
#include "toolwindow/ToneListCore.h"
#include "paint/ScreenTone.h"
#include "paint/ToneSet.h"
#include "paper/HeadlessWindow.h"
#include "paper/Paper.h"
#include "platform/FileDialog.h"
#include "platform/Warning.h"
#include "controls/NumMngr.h"

namespace tf {
namespace {

const std::string kDeg = "\x81\x8B";  // the degree sign in code page 932

// Starts from InitToneAttr defaults and overrides only the fields the tests vary. autoName becomes
// toneSwitch 1 or 0, which the editor shows as its automatic naming flag.
SToneAttr Attr(uint8_t shape, float resolution, float ruling, float density, float angle, int32_t spread,
               bool autoName, const std::string& name) {
  SToneAttr a;
  InitToneAttr(a);
  a.shape = shape;
  a.resolution = resolution;
  a.ruling = ruling;
  a.density = density;
  a.angle = angle;
  a.spread = spread;
  a.toneSwitch = autoName ? 1 : 0;
  a.name = name;
  return a;
}

// A plain pattern of the size with a recognisable tile.
std::unique_ptr<CPat8> Plain(CToneMngr& set, int32_t w, int32_t h, int32_t scale, const std::string& name) {
  // Each pixel is (x*7 + y*13) & 0xFF, so (1,1) holds 20. Neighbours differ, so a shifted,
  // rescaled or inverted tile fails the comparisons.
  TChannel c(w, h);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) *c.GetPixelPtr(x, y) = static_cast<uint8_t>((x * 7 + y * 13) & 0xFF);
  auto p = set.NewPattern(c, scale, nullptr);
  p->SetName(name);
  return p;
}

struct ToneEditorFixture : ::testing::Test {
  ToneEditorFixture() {
    warnings_ = SetWarningHost(&warnings);
    list.SetOptions(kLvSelection);
    list.SetBounds(200, 100);
  }
  ~ToneEditorFixture() override {
    list.UnbindSet();
    SetWarningHost(warnings_);
  }
  // The current entry is set before binding, so the list opens with it selected.
  void Bind(int32_t current) {
    set.SetCurrent(current);
    list.BindSet(&set);
  }
  std::unique_ptr<CToneEditorCore> Open(TPaper* document = nullptr) {
    auto core = std::make_unique<CToneEditorCore>(set, document);
    // List changes are routed to ToneSelected, so selecting another entry reloads the editor and
    // drops unapplied edits.
    list.OnChange = [c = core.get()](CListViewCore&) { c->ToneSelected(); };
    core->Bind(list);
    return core;
  }
  CToneMngr set;
  CToneListCore list;
  RecordingWarningHost warnings;
  WarningHost* warnings_ = nullptr;
};

TEST(ToneAutoName, FormatsTheValuesWithADotInEveryLocale) {
  struct Case {
    int32_t shape;
    float width, degree, density, blur;
    std::string expected;
  } cases[] = {
      {0, 8, 45, 10, 10, "Round 8px 45" + kDeg + " 10, 10%"},
      {3, 300.0f / 55.0f, 0, 10, 10, "Line 5.455px 0" + kDeg + " 10, 10%"},
      {9, 128, 90, 99, 40, "Rhomboid 128px 90" + kDeg + " 99, 40%"},
      {2, 4.25f, 29.9f, 1.99f, 0.6f, "Dot(Cos) 4.25px 29" + kDeg + " 1, 0%"},
      {12, 8, 0, 10, 10, "??? 8px 0" + kDeg + " 10, 10%"},
  };
  const char separator = DecimalSeparator();
  SetDecimalSeparator(',');
  // The old locale name is copied into a string, because a later setlocale call may overwrite the
  // buffer it returns.
  const std::string locale = std::setlocale(LC_NUMERIC, nullptr);
  std::setlocale(LC_NUMERIC, "de_DE.UTF-8");  // when installed
  for (const Case& c : cases)
    EXPECT_EQ(ToneAutoName(c.shape, c.width, c.degree, c.density, c.blur), c.expected) << c.expected;
  // Separator and locale are restored, so later tests format as before.
  std::setlocale(LC_NUMERIC, locale.c_str());
  SetDecimalSeparator(separator);
}

// An independent reading of the preview: destination size, centring, 4 x 4 sample grid.
void ModelPreview(const TChannel& ch, int32_t W, int32_t H, std::vector<uint32_t>& out) {
  // The output is filled with the value the test fills the box with, so pixels the preview leaves
  // alone compare equal.
  out.assign(static_cast<size_t>(W) * H, 0x12345678u);
  const int64_t w = ch.Width(), h = ch.Height();
  int64_t dw = w, dh = h;
  // The image is shrunk only when it exceeds the box, and the comparison of cross products picks
  // the limiting side. For 100x30 into 40x30, 1200 < 3000 gives 40x12, centred at oy 9. For 1000x3
  // into 200x100, the height 600/1000 rounds to 0, and the max keeps one row.
  if (w > W || h > H) {
    if (static_cast<int64_t>(W) * h < static_cast<int64_t>(H) * w) {
      dw = W;
      dh = std::max<int64_t>(1, W * h / w);
    } else {
      dw = std::max<int64_t>(1, H * w / h);
      dh = H;
    }
  }
  const int64_t ox = (W - dw) / 2, oy = (H - dh) / 2;
  for (int64_t y = 0; y < dh; ++y)
    for (int64_t x = 0; x < dw; ++x) {
      int sum = 0;
      for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
          // The steps are in 1/1024 pixel units, and four samples per axis fall at quarter steps,
          // clamped to the last row and column. For 10x6 in 40x30 the step is 1024, so all sixteen
          // samples hit the same pixel.
          const int64_t stepX = w * 1024 / dw, stepY = h * 1024 / dh;
          int64_t sx = (stepX * x + stepX / 4 * j) / 1024, sy = (stepY * y + stepY / 4 * i) / 1024;
          sx = sx >= w ? w - 1 : sx;
          sy = sy >= h ? h - 1 : sy;
          sum += ch.GetPixel(static_cast<int32_t>(sx), static_cast<int32_t>(sy));
        }
      // The average of the sixteen samples is inverted and written as an opaque grey.
      const uint32_t v = 255u - static_cast<uint32_t>(sum / 16);
      out[static_cast<size_t>((oy + y) * W + ox + x)] = 0xFF000000u | v * 0x010101u;
    }
}

TEST(DrawBitmapPreview, MatchesAnIndependentModel) {
  struct Case {
    int32_t w, h, W, H;
  } cases[] = {{10, 6, 40, 30},   {40, 30, 40, 30}, {100, 30, 40, 30}, {30, 100, 40, 30},
               {1000, 3, 200, 100}, {3, 1000, 100, 200}, {77, 55, 40, 30}, {41, 1, 40, 30}};
  for (const Case& c : cases) {
    TChannel ch(c.w, c.h);
    for (int32_t y = 0; y < c.h; ++y)
      for (int32_t x = 0; x < c.w; ++x) *ch.GetPixelPtr(x, y) = static_cast<uint8_t>((x * 31 + y * 17 + x * y) & 0xFF);
    TMTC box(c.W, c.H);
    box.FillAll(0x12345678u);
    DrawBitmapPreview(ch, box);
    std::vector<uint32_t> model;
    ModelPreview(ch, c.W, c.H, model);
    int32_t drawn = 0;
    for (int32_t y = 0; y < c.H; ++y)
      for (int32_t x = 0; x < c.W; ++x) {
        ASSERT_EQ(box.GetPixel(x, y), model[static_cast<size_t>(y * c.W + x)])
            << c.w << "x" << c.h << " at " << x << "," << y;
        // Counting pixels that changed guards against a preview that draws nothing at all, which
        // the model would also match.
        drawn += box.GetPixel(x, y) != 0x12345678u;
      }
    EXPECT_GT(drawn, 0) << c.w << "x" << c.h;
  }
}

// The stored tone has resolution 300 and ruling 55, a distance of 300/55. Apply keeps that
// distance with ruling 40, so resolution becomes 300/55*40, about 218.18. The entry is replaced in
// place: same count, same index and same name.
TEST_F(ToneEditorFixture, LoadsAToneAndAppliesItWithFortyLines) {
  // Stored as 300 / 55: a distance of about 5.455 px.
  set.AddTone(Attr(0, 300, 55, 20, 45, 10, false, "old"), true, nullptr);
  set.AddTone(Attr(3, 400, 50, 30, 0, 5, true, "no lines"), true, nullptr);
  ASSERT_EQ(set.Count(), 2);
  // Ruling is zeroed after AddTone, so the entry really holds zero lines when the editor loads it.
  static_cast<CPat8Tone*>(set.GetItem(1))->Attr().ruling = 0;  // as a file may hold it
  Bind(0);
  auto core = Open();
  EXPECT_TRUE(core->ToneMode());
  EXPECT_EQ(FormatNum("%1.4g", core->numLineWidth.Value()), "5.455");
  EXPECT_EQ(core->numDensity.Value(), 20.0f);
  EXPECT_EQ(core->numDegree.Value(), 45.0f);
  EXPECT_FALSE(core->AutoName());
  EXPECT_EQ(core->Name(), "old");
  EXPECT_FALSE(core->ApplyEnabled());
  ASSERT_NE(core->WorkingPattern(), nullptr);
  // Any change enables Apply; Apply stores the same spacing with 40 lines.
  core->numDensity.SetValue(25);
  EXPECT_TRUE(core->ApplyEnabled());
  ASSERT_TRUE(core->Apply());
  EXPECT_FALSE(core->ApplyEnabled());
  ASSERT_EQ(set.Count(), 2);
  const auto* tone = dynamic_cast<const CPat8Tone*>(set.GetItem(0));
  ASSERT_NE(tone, nullptr);
  EXPECT_FLOAT_EQ(tone->Attr().ruling, 40.0f);
  EXPECT_NEAR(tone->Attr().resolution, 218.18f, 0.01f);
  EXPECT_EQ(tone->Attr().density, 25.0f);
  EXPECT_EQ(tone->Name(), "old");
  EXPECT_TRUE(set.IsModified());
  EXPECT_EQ(set.CurrentIndex(), 0);
  EXPECT_EQ(set.GetItem(1)->Name(), "no lines");
  // A tone stored with no lines shows the default distance; its flag names it automatically.
  list.SelectItem(1, false);
  EXPECT_EQ(core->numLineWidth.Value(), 8.0f);
  EXPECT_TRUE(core->AutoName());
  // The name is built from shape 3 (Line), the default 8 px, angle 0, density 30 and spread 5.
  EXPECT_EQ(core->Name(), "Line 8px 0" + kDeg + " 30, 5%");
  EXPECT_FALSE(core->ApplyEnabled());
}

TEST_F(ToneEditorFixture, AToneTheScreenCannotBuildLeavesNothingToApply) {
  set.AddTone(Attr(0, 320, 40, 10, 0, 10, true, ""), true, nullptr);
  Bind(0);
  auto core = Open();
  // 128 px at 30 degrees snaps past 128 pixels.
  core->numLineWidth.SetValue(128);
  core->numDegree.SetValue(30);
  EXPECT_EQ(core->WorkingPattern(), nullptr);
  EXPECT_FALSE(core->ApplyEnabled());
  EXPECT_FALSE(core->Apply());
  EXPECT_EQ(set.Count(), 1);
  EXPECT_EQ(static_cast<const CPat8Tone*>(set.GetItem(0))->Attr().resolution, 320.0f);
  // The next change that builds brings Apply back.
  core->numLineWidth.SetValue(64);
  ASSERT_NE(core->WorkingPattern(), nullptr);
  EXPECT_TRUE(core->ApplyEnabled());
  EXPECT_TRUE(core->Apply());
  // 64 px with 40 lines is stored as resolution 2560.
  EXPECT_EQ(static_cast<const CPat8Tone*>(set.GetItem(0))->Attr().resolution, 64.0f * 40.0f);
  EXPECT_EQ(set.Count(), 1);  // the only entry was replaced
}

TEST_F(ToneEditorFixture, TypingEndsAutomaticNamingAndCheckingItRenamesAtOnce) {
  set.AddTone(Attr(0, 320, 40, 10, 45, 10, true, "x"), true, nullptr);
  Bind(0);
  auto core = Open();
  EXPECT_TRUE(core->AutoName());
  EXPECT_EQ(core->Name(), "Round 8px 45" + kDeg + " 10, 10%");
  // Passing true marks the name as typed, which turns automatic naming off. Later value changes
  // keep the name, and the working pattern carries it too.
  core->SetName("mine", true);
  EXPECT_FALSE(core->AutoName());
  EXPECT_EQ(core->Name(), "mine");
  core->numDensity.SetValue(30);
  EXPECT_EQ(core->Name(), "mine");
  EXPECT_EQ(core->WorkingPattern()->Name(), "mine");
  // Turning the flag back on renames at once from the current values, now with density 30.
  core->SetAutoName(true);
  EXPECT_EQ(core->Name(), "Round 8px 45" + kDeg + " 30, 10%");
  // A name set by code (not typed) keeps the flag.
  core->SetAutoName(false);
  core->SetName("code", false);
  EXPECT_FALSE(core->AutoName());
}

TEST_F(ToneEditorFixture, AScaledPatternAppliedUnchangedKeepsItsTile) {
  set.Add(Plain(set, 40, 24, 50, "half"));
  set.Add(Plain(set, 10, 10, 100, "other"));
  Bind(0);
  set.GetItem(0)->SetOffsets(3, 4);
  static_cast<CPat8*>(set.GetItem(0))->SetInverted(true);
  // A copy of the tile is taken before the editor opens, as the reference for every round.
  TChannel before(static_cast<CPat8*>(set.GetItem(0))->Tile());
  auto core = Open();
  EXPECT_FALSE(core->ToneMode());
  EXPECT_TRUE(core->Invert());
  EXPECT_EQ(core->numScale.Value(), 50.0f);
  EXPECT_EQ(core->numLeft.Value(), 3.0f);
  EXPECT_EQ(core->numTop.Value(), 4.0f);
  // The left offset's upper limit equals the tile width, 40.
  EXPECT_EQ(core->numLeft.ValueMax(), 40.0f);
  EXPECT_EQ(core->Name(), "half");
  ASSERT_NE(core->BitmapChannel(), nullptr);
  EXPECT_EQ(core->BitmapChannel()->Width(), 40);
  // Turning inversion off and on counts as a change, so Apply runs. Two rounds check that applying
  // twice neither rescales nor re-inverts the tile, and that scale, offset, inversion and name
  // survive.
  for (int round = 0; round < 2; ++round) {
    core->SetInvert(false);
    core->SetInvert(true);
    ASSERT_TRUE(core->Apply());
    const auto* entry = static_cast<const CPat8*>(set.GetItem(0));
    ASSERT_EQ(entry->Tile().Width(), 40);
    ASSERT_EQ(entry->Tile().Height(), 24);
    for (int32_t y = 0; y < 24; ++y)
      for (int32_t x = 0; x < 40; ++x) ASSERT_EQ(entry->Tile().GetPixel(x, y), before.GetPixel(x, y));
    EXPECT_EQ(entry->Scale(), 50);
    EXPECT_EQ(entry->OffsetX(), 3);
    EXPECT_TRUE(entry->Inverted());
    EXPECT_EQ(entry->Name(), "half");
  }
  // Selecting a plain one unchecks inversion.
  list.SelectItem(1, false);
  EXPECT_FALSE(core->Invert());
}

TEST_F(ToneEditorFixture, UnappliedEditsNeverReachTheCanvas) {
  set.AddTone(Attr(0, 400, 40, 30, 15, 10, true, ""), true, nullptr);
  set.AddTone(Attr(6, 240, 40, 50, 0, 0, true, ""), true, nullptr);
  Bind(0);
  set.SetModified(false);
  set.GetWorkingPattern();
  auto sample = [&] {
    std::vector<int32_t> v;
    for (int32_t y = 0; y < 40; y += 3)
      for (int32_t x = 0; x < 40; x += 5) v.push_back(set.ToneValueAt(x, y, 255));
    return v;
  };
  const std::vector<int32_t> before = sample();
  {
    auto core = Open();
    core->numLineWidth.SetValue(4);
    core->numDensity.SetValue(80);
    // Selecting another entry and coming back drops the width and density edits, because each
    // selection reloads the editor.
    list.SelectItem(1, false);  // another entry, then back, edits dropped
    core->numDegree.SetValue(45);
    list.SelectItem(0, false);
    core->SetShape(7);
    // The editor's tone went through the set's maker.
    EXPECT_NE(sample(), before);
  }
  // Once the editor is gone without Apply, the set samples as before, keeps both entries and stays
  // unmodified.
  EXPECT_EQ(sample(), before);
  EXPECT_EQ(set.Count(), 2);
  EXPECT_FALSE(set.IsModified());
}

TEST_F(ToneEditorFixture, PicturesBecomeBitmapPatterns) {
  set.AddTone(Attr(0, 320, 40, 10, 0, 10, true, ""), true, nullptr);
  Bind(0);
  auto core = Open();
  // No picture, or one too big for a pattern (checked before its luminance): nothing changes.
  EXPECT_FALSE(core->SetPatternFromPicture(nullptr, "n"));
  // A picture one pixel wider than a pattern may be is refused, and the editor stays in tone mode.
  TMTC huge(kMaxPatternSide + 1, 1);
  EXPECT_FALSE(core->SetPatternFromPicture(&huge, "huge"));
  EXPECT_TRUE(core->ToneMode());
  TMTC picture(6, 4);
  picture.FillAll(0xFF000000u);
  // One white pixel on black. Its luminance is inverted, so black becomes 255 and white becomes 0
  // in the channel, and the applied tile keeps that 0.
  picture.Pixel(2, 1)[0] = 0xFFFFFFFFu;
  ASSERT_TRUE(core->SetPatternFromPicture(&picture, "pic"));
  EXPECT_FALSE(core->ToneMode());
  EXPECT_TRUE(core->ApplyEnabled());
  EXPECT_EQ(core->Name(), "pic");
  ASSERT_NE(core->BitmapChannel(), nullptr);
  EXPECT_EQ(core->BitmapChannel()->GetPixel(0, 0), 255);  // black inverted
  EXPECT_EQ(core->BitmapChannel()->GetPixel(2, 1), 0);
  ASSERT_TRUE(core->Apply());
  const auto* entry = static_cast<const CPat8*>(set.GetItem(0));
  EXPECT_EQ(entry->Kind(), kPatternPlain);
  EXPECT_EQ(entry->Name(), "pic");
  EXPECT_EQ(entry->Tile().GetPixel(2, 1), 0);
  // Automatic naming still on: the next change names it from the tone values.
  core->SetInvert(true);
  EXPECT_EQ(core->Name().rfind("Round ", 0), 0u);
  // Back to a tone.
  core->RemoveBitmap();
  EXPECT_TRUE(core->ToneMode());
  EXPECT_EQ(core->BitmapChannel(), nullptr);
  EXPECT_EQ(core->WorkingPattern()->Kind(), kPatternTone);
}

// The dialog and the warning open over the editor's window (it stays on top of the others).
TEST_F(ToneEditorFixture, APictureFileThatCannotBeReadIsWarnedAbout) {
  set.AddTone(Attr(0, 320, 40, 10, 0, 10, true, ""), true, nullptr);
  Bind(0);
  auto core = Open();
  ScriptedFileDialogHost dialogs;
  FileDialogHost* former = SetFileDialogHost(&dialogs);
  // The scripted dialog answers with a path that cannot be read.
  dialogs.Choose("/nonexistent/picture.png");
  // The value only serves to check that the handle reaches the dialog request and the warning as
  // their owner.
  const WindowHandle editor = 0x5150;
  EXPECT_FALSE(core->LoadPictureFile(editor));
  SetFileDialogHost(former);
  ASSERT_EQ(dialogs.Requests().size(), 1u);
  EXPECT_EQ(dialogs.Requests()[0].kind, kFileDialogOpenImage);
  EXPECT_EQ(dialogs.Requests()[0].owner, editor);
  ASSERT_EQ(warnings.Texts().size(), 1u);
  EXPECT_EQ(warnings.Owners()[0], editor);
  // The warning text contains the chosen path, and the editor stays in tone mode.
  EXPECT_NE(warnings.Texts()[0].find("path = /nonexistent/picture.png"), std::string::npos);
  EXPECT_TRUE(core->ToneMode());
}

TEST_F(ToneEditorFixture, TheDocumentGivesItsCanvasWithoutTheGrid) {
  set.AddTone(Attr(0, 320, 40, 10, 0, 10, true, ""), true, nullptr);
  Bind(0);
  // With no document there is no canvas to take from.
  EXPECT_FALSE(Open()->CanCreateFromDocument());
  HeadlessDocumentWindow window;
  TPaper& paper = window.Paper();
  ASSERT_TRUE(paper.NewDocumentWithSlots("/tmp/canvas picture.tfi", &window.Flow(), 20, 30));
  paper.SetGrid(true, 4, 4, true);
  ASSERT_TRUE(paper.ComposeRect(SRectWH{0, 0, 30, 20}, true));
  bool gridShown = false;
  // Checks that the grid is in the display buffer: some pixel on row 4 differs from (1,1).
  for (int32_t x = 0; x < 30; ++x) gridShown |= paper.DisplayBuffer().GetPixel(x, 4) != paper.DisplayBuffer().GetPixel(1, 1);
  ASSERT_TRUE(gridShown);
  auto core = Open(&paper);
  ASSERT_TRUE(core->CanCreateFromDocument());
  ASSERT_TRUE(core->CreateFromDocument());
  // The name is the document file's base name without its extension.
  EXPECT_EQ(core->Name(), "canvas picture");
  const TChannel* ch = core->BitmapChannel();
  ASSERT_NE(ch, nullptr);
  ASSERT_EQ(ch->Width(), 30);
  ASSERT_EQ(ch->Height(), 20);
  // The fresh canvas has nothing drawn on it. So every channel pixel equal to the first means the
  // grid lines seen in the display buffer did not reach the pattern.
  const uint8_t first = ch->GetPixel(0, 0);
  for (int32_t y = 0; y < 20; ++y)
    for (int32_t x = 0; x < 30; ++x) ASSERT_EQ(ch->GetPixel(x, y), first) << x << "," << y;
}

}  // namespace
}  // namespace tf
