// The layer, mask and event-log panes' logic over a real document in a headless window.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "toolwindow/EventLogCore.h"
#include "toolwindow/LayerListCore.h"
#include "toolwindow/LayerPaneCore.h"
#include "document/BlendMode.h"
#include "document/LayerData.h"
#include "document/LayerMngr.h"
#include "document/Mask.h"
#include "events/EventNames.h"
#include "filters/FilterTestSupport.h"
#include "paper/PaperTestSupport.h"
#include "platform/Clock.h"
#include "platform/Confirm.h"
#include "platform/Text.h"
#include "controls/Appearance.h"
#include "playback/PlaybackTestSupport.h"

namespace tf {
namespace {

using test::Fingerprint;
using test::PaperTestScope;
using test::RecordingDocument;

// Records every text the list draws.
struct TextLog : ListTextPainter {
  // In measure mode (kListTextCalcRect) it sizes the rect at 7 pixels per character and 12 pixels
  // high, and records nothing. Only real draws are logged. For example, "50%" measures 21 × 12.
  bool DrawText(TMemoryGraphic&, std::string_view text, TRect& rect, uint32_t format, uint32_t) override {
    if ((format & kListTextCalcRect) != 0) {
      rect.right = rect.left + 7 * static_cast<int32_t>(text.size());
      rect.bottom = rect.top + 12;
    } else {
      texts.emplace_back(text);
    }
    return true;
  }
  // Exact whole-string match against every text drawn since the last clear.
  bool Drew(const std::string& t) const {
    for (const std::string& s : texts)
      if (s == t) return true;
    return false;
  }
  std::vector<std::string> texts;
};

// A recording document of 48 x 40 with the panes' cores bound to it.
struct PaneFixture {
  // Extra layers are each added above the active one, so the newest layer ends up both on top and
  // active. Both lists get the same option set, and each pane is bound to one list only.
  explicit PaneFixture(int32_t layers = 1) : d(48, 40) {
    // Raises the undo limit so that no test's undo steps are dropped.
    scope.host.settings.undoMax = 64;
    EXPECT_TRUE(d.ok);
    // Installs the scripted confirm host so delete questions are answered by the test. The
    // destructor puts the previous host back.
    previousConfirm = SetConfirmHost(&confirm);
    for (int32_t i = 1; i < layers; ++i) EXPECT_TRUE(Paper().AddLayerAboveActive(Flow(), 0, true));
    layerList.SetOptions(kLvSelection | kLvDragSource | kLvDropTarget | kLvEditDoubleClick | 2);
    maskList.SetOptions(kLvSelection | kLvDragSource | kLvDropTarget | kLvEditDoubleClick | 2);
    layerList.SetTextPainter(&text);
    layerList.SetBounds(210, 400);
    maskList.SetBounds(210, 200);
    layerPane.Bind(&d.window, &Paper(), nullptr);
    maskPane.Bind(&d.window, &Paper(), nullptr);
  }
  ~PaneFixture() {
    // Clears the clock source first, since an OpacityFixture clock lambda captures this and must
    // not outlive the fixture.
    SetMillisecondSource({});
    SetConfirmHost(previousConfirm);
  }
  TPaper& Paper() { return d.Paper(); }
  TFlowImage* Flow() { return d.Flow(); }
  // Counts the recorded event steps. Tests compare it before and after an action to count the
  // commands that action recorded.
  int32_t Steps() { return d.Events().stepCount(); }
  CLayerData& Layer(int32_t i) { return *Paper().GetLayer(i); }
  std::string Name(int32_t i) { return Layer(i).name; }
  // Names bottom-up.
  std::vector<std::string> Names() {
    std::vector<std::string> v;
    for (int32_t i = 0; i < Paper().GetLayerCount(); ++i) v.push_back(Name(i));
    return v;
  }
  void Rename(int32_t i, const char* name) { Layer(i).name = name; }
  // Makes layers [from, from + count) a folder's content (depth 1) under the row below them.
  void Folder(int32_t from, int32_t count) {
    for (int32_t i = from; i < from + count; ++i) Layer(i).SetGroupDepth(1);
    // Rebuilds the paper's depth array after the raw depth writes, so group queries see the new
    // folder.
    Paper().Layers().EnsureDepthArray(true);
  }
  // The control point of a row (bottom-up rows), x from the row's left.
  TPoint RowPoint(CListViewCore& list, int32_t index, int32_t x) {
    // Item rects are relative to the content area, so the content origin is added. The y value is
    // the row's vertical middle.
    const TRect r = list.GetItemRect(index);
    return {list.ContentRect().left + r.left + x, list.ContentRect().top + (r.top + r.bottom) / 2};
  }
  bool Undo() {
    SRectWH rect{};
    // Undoes against the active layer, with a rect the call fills and the tests ignore.
    return Paper().Undo(Flow(), Paper().GetActiveLayerIndex(), rect);
  }

  // Members are built in declaration order. The test scope comes before the document, and the
  // panes come after the lists whose addresses they take.
  PaperTestScope scope;
  RecordingDocument d;
  ScriptedConfirmHost confirm;
  ConfirmHost* previousConfirm = nullptr;
  TextLog text;
  CLayerListCore layerList;
  CMaskListCore maskList;
  CLayerPaneCore layerPane{&layerList, nullptr};
  CLayerPaneCore maskPane{nullptr, &maskList};
};

// ---- Layer list -------------------------------------------------------------------------------

TEST(LayerPanes, OneLayerIsNeverDeletedByListButtonOrDrop) {
  // A lone layer refuses every delete path: the list, the button, drag-over and drop. None of them
  // may record a step or ask a question.
  PaneFixture f(1);
  const int32_t steps = f.Steps();
  EXPECT_FALSE(f.layerList.CanDelete(0));
  EXPECT_FALSE(f.layerList.DeleteItem(0, true));
  EXPECT_FALSE(f.layerPane.DeleteLayerClick(true));
  EXPECT_FALSE(f.layerPane.DeleteLayerDragOver(&f.layerList));
  EXPECT_FALSE(f.layerPane.DeleteLayerDrop(&f.layerList));
  EXPECT_EQ(f.Paper().GetLayerCount(), 1);
  EXPECT_EQ(f.Steps(), steps);
  EXPECT_TRUE(f.confirm.Questions().empty());
}

// A plain click asks first and obeys the answer, while Alt-click and drop delete without asking.
// An answer of -1 marks the cases where the test expects no question.
TEST(LayerPanes, DeleteAsksUnlessAltOrDrop) {
  struct Case {
    const char* what;
    int32_t answer;  // -1: no question expected
    bool alt;
    bool drop;
    bool deleted;
  };
  const Case cases[] = {
      {"click, Yes", kResultYes, false, false, true},
      {"click, No", kResultNo, false, false, false},
      {"Alt+click", -1, true, false, true},
      {"drop", -1, false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PaneFixture f(3);
    // Each case gets its own three-layer fixture, and an answer is queued only when a question is
    // expected.
    if (c.answer >= 0) f.confirm.Answer(c.answer);
    const bool done = c.drop ? f.layerPane.DeleteLayerDrop(&f.layerList) : f.layerPane.DeleteLayerClick(c.alt);
    EXPECT_EQ(done, c.deleted);
    EXPECT_EQ(f.Paper().GetLayerCount(), c.deleted ? 2 : 3);
    ASSERT_EQ(f.confirm.Questions().size(), c.answer >= 0 ? 1u : 0u);
    if (c.answer >= 0) {
      EXPECT_EQ(f.confirm.Questions()[0].text, "選択されたレイヤを削除してよろしいですか？");
    }
  }
}

// Deleting a folder row from the pane takes the row only: its content moves one level up and the
// plain layer below stays plain.
TEST(LayerPanes, DeletingAFolderRowKeepsTheLayerBelowPlain) {
  // Ways 0, 1 and 2 are list delete, Alt-click and drop. Each deletes the active folder row 1, and
  // the test checks that no depth is left behind on any of the remaining three layers.
  for (int32_t way = 0; way < 3; ++way) {
    SCOPED_TRACE(way);
    PaneFixture f(4);
    f.Folder(2, 1);  // 1 is the folder row, 2 its content
    f.Paper().SetActiveLayer(f.Flow(), 1);
    const bool done = way == 0   ? f.layerList.DeleteItem(1, true)
                      : way == 1 ? f.layerPane.DeleteLayerClick(true)
                                 : f.layerPane.DeleteLayerDrop(&f.layerList);
    ASSERT_TRUE(done);
    ASSERT_EQ(f.Paper().GetLayerCount(), 3);
    EXPECT_EQ(f.Layer(0).GroupDepth(), 0);
    EXPECT_EQ(f.Layer(1).GroupDepth(), 0);
    EXPECT_EQ(f.Layer(2).GroupDepth(), 0);
    EXPECT_FALSE(f.Paper().HasLayerGroups());
  }
}

// MoveItem takes the insertion point first and the source row second. The insertion point counts
// rows before removal, so moving b from 1 to point 3 (in front of d) gives a c b d.
TEST(LayerPanes, MovesWithAndWithoutFolders) {
  {
    PaneFixture f(4);
    for (int32_t i = 0; i < 4; ++i) f.Rename(i, std::string(1, static_cast<char>('a' + i)).c_str());
    // No folders: from 1 to the insertion point 3 lands at 2.
    ASSERT_TRUE(f.layerList.MoveItem(3, 1, true));
    EXPECT_EQ(f.Names(), (std::vector<std::string>{"a", "c", "b", "d"}));
    ASSERT_TRUE(f.Undo());
    EXPECT_EQ(f.Names(), (std::vector<std::string>{"a", "b", "c", "d"}));
  }
  {
    PaneFixture f(5);
    for (int32_t i = 0; i < 5; ++i) f.Rename(i, std::string(1, static_cast<char>('a' + i)).c_str());
    f.Folder(2, 2);  // row 1 holds 2 and 3
    // The group size counts the folder row and its two content rows.
    EXPECT_EQ(f.Paper().GetGroupSize(1), 3);
    // Into its own block: refused.
    EXPECT_FALSE(f.layerList.CanMoveItem(3, 1));
    EXPECT_FALSE(f.layerList.CanMoveItem(4, 1));
    EXPECT_FALSE(f.layerList.MoveItem(3, 1, true));
    // Above the block: the folder moves with its content as one recorded command.
    const int32_t steps = f.Steps();
    // Point 5 is past the last row, so the block lands above e. Its content keeps depth 1 at its
    // new rows 3 and 4.
    ASSERT_TRUE(f.layerList.MoveItem(5, 1, true));
    EXPECT_EQ(f.Steps(), steps + 1);
    EXPECT_EQ(f.Names(), (std::vector<std::string>{"a", "e", "b", "c", "d"}));
    EXPECT_EQ(f.Layer(3).GroupDepth(), 1);
    EXPECT_EQ(f.Layer(4).GroupDepth(), 1);
    ASSERT_TRUE(f.Undo());
    EXPECT_EQ(f.Names(), (std::vector<std::string>{"a", "b", "c", "d", "e"}));
  }
}

// A copy dropped in the list lands at the insertion point it was dropped on, as a moved row does
// (the copy first stands above its source, then moves there): the same places in the layer list
// and in the mask list.
struct CopyDrop {
  // from is the source row and to the insertion point, where -1 means past the last row; copyAt is
  // where the copy lands.
  int32_t from, to;  // the source row and the insertion point (-1: past the last row)
  int32_t copyAt;    // where the copy lands
};
// Each row lists the source row, the insertion point and where the copy lands. For example, {1,
// -1, 4} matches {1, 4, 4} with four rows. In {2, 2, 2} the copy first stands at 3, above c, then
// moves to 2, giving a b c' c d.
const CopyDrop kCopyDrops[] = {
    {0, 3, 3}, {0, 2, 2}, {1, 4, 4}, {1, -1, 4}, {1, 2, 2}, {2, 2, 2}, {3, 1, 1}, {3, 0, 0}, {2, 4, 4},
};

// Rows named a, b, c, d by their ids before the copy; the copy (an id not among them) is named
// after its source with a prime.
template <class NameOfRow>
std::vector<std::string> RowsByIds(const std::vector<int32_t>& ids, int32_t count, int32_t from, NameOfRow idOf) {
  // A row whose id is found at position k of the original ids is named 'a' + k. A row whose id is
  // not found is the copy, named after its source with a prime.
  std::vector<std::string> rows;
  for (int32_t i = 0; i < count; ++i) {
    const auto it = std::find(ids.begin(), ids.end(), idOf(i));
    rows.push_back(it != ids.end() ? std::string(1, static_cast<char>('a' + (it - ids.begin())))
                                   : std::string(1, static_cast<char>('a' + from)) + "'");
  }
  return rows;
}

// The expected order is the four originals with the primed copy inserted at copyAt.
std::vector<std::string> WithCopy(int32_t from, int32_t at) {
  std::vector<std::string> rows = {"a", "b", "c", "d"};
  rows.insert(rows.begin() + at, std::string(1, static_cast<char>('a' + from)) + "'");
  return rows;
}

TEST(LayerPanes, ACopyDroppedInTheLayerListLandsWhereItWasDropped) {
  for (const CopyDrop& c : kCopyDrops) {
    SCOPED_TRACE(std::to_string(c.from) + " to " + std::to_string(c.to));
    PaneFixture f(4);
    std::vector<int32_t> ids;
    for (int32_t i = 0; i < 4; ++i) ids.push_back(f.Layer(i).id);
    const int32_t steps = f.Steps();
    ASSERT_TRUE(f.layerList.InsertCopy(&f.layerList, c.to, c.from, true));
    ASSERT_EQ(f.Paper().GetLayerCount(), 5);
    EXPECT_EQ(RowsByIds(ids, 5, c.from, [&](int32_t i) { return f.Layer(i).id; }), WithCopy(c.from, c.copyAt));
    // When the copy lands right above its source (copyAt == from + 1), only the copy is recorded.
    // Every other place adds a move step. Only {1, 2, 2} records a single step.
    EXPECT_EQ(f.Steps(), steps + (c.copyAt == c.from + 1 ? 1 : 2));
  }
}

// The masks by their names: the copy bears its source's, so the rows show where it landed.
TEST(LayerPanes, ACopyDroppedInTheMaskListLandsWhereItWasDropped) {
  for (const CopyDrop& c : kCopyDrops) {
    SCOPED_TRACE(std::to_string(c.from) + " to " + std::to_string(c.to));
    PaneFixture f(1);
    // The rectangles shift and grow with i, so the three new masks differ from one another.
    for (int32_t i = 0; i < 3; ++i) {  // the document's own mask and three more
      ASSERT_TRUE(f.Paper().SelectRect(f.Flow(), 0, true, 0, TPoint{2 + 4 * i, 2}, TPoint{12 + 4 * i, 12 + i}));
      ASSERT_TRUE(f.maskPane.NewMaskClick());
    }
    ASSERT_EQ(f.Paper().GetMaskCount(), 4);
    for (int32_t i = 0; i < 4; ++i) f.Paper().GetMask(i)->name = std::string(1, static_cast<char>('a' + i));
    const int32_t steps = f.Steps();
    // The same table as for layers, applied to the mask list dropping onto itself.
    ASSERT_TRUE(f.maskList.InsertCopy(&f.maskList, c.to, c.from, true));
    ASSERT_EQ(f.Paper().GetMaskCount(), 5);
    std::vector<std::string> names, expected = {"a", "b", "c", "d"};
    for (int32_t i = 0; i < 5; ++i) names.push_back(f.Paper().GetMask(i)->name);
    // The mask copy keeps its source's plain name, so the expected name has no prime.
    expected.insert(expected.begin() + c.copyAt, std::string(1, static_cast<char>('a' + c.from)));
    EXPECT_EQ(names, expected);
    EXPECT_EQ(f.Steps(), steps + (c.copyAt == c.from + 1 ? 1 : 2));
  }
}

// The tool window's Ctrl+] and Ctrl+[: the selected row moves up past its folder's rows or down
// one row, and stops at the top and at row 0.
TEST(LayerPanes, LayerKeysMoveTheSelectedRowAndStopAtTheEnds) {
  {
    PaneFixture f(3);
    for (int32_t i = 0; i < 3; ++i) f.Rename(i, std::string(1, static_cast<char>('a' + i)).c_str());
    // From row 0, moving down is refused with no step recorded. Each successful move carries the
    // active layer with the moved row.
    f.Paper().SetActiveLayer(f.Flow(), 0);
    const int32_t steps = f.Steps();
    EXPECT_FALSE(f.layerList.MoveSelectedLayer(false));  // row 0 stays
    EXPECT_EQ(f.Steps(), steps);
    ASSERT_TRUE(f.layerList.MoveSelectedLayer(true));
    EXPECT_EQ(f.Names(), (std::vector<std::string>{"b", "a", "c"}));
    EXPECT_EQ(f.Paper().GetActiveLayerIndex(), 1);
    ASSERT_TRUE(f.layerList.MoveSelectedLayer(true));
    EXPECT_EQ(f.Names(), (std::vector<std::string>{"b", "c", "a"}));
    EXPECT_FALSE(f.layerList.MoveSelectedLayer(true));  // the top row stays
    EXPECT_EQ(f.Names(), (std::vector<std::string>{"b", "c", "a"}));
    ASSERT_TRUE(f.layerList.MoveSelectedLayer(false));
    EXPECT_EQ(f.Names(), (std::vector<std::string>{"b", "a", "c"}));
    // Three successful moves record three steps, and the two refused moves record none.
    EXPECT_EQ(f.Steps(), steps + 3);
  }
  {
    PaneFixture f(5);
    for (int32_t i = 0; i < 5; ++i) f.Rename(i, std::string(1, static_cast<char>('a' + i)).c_str());
    f.Folder(2, 2);  // row 1 holds 2 and 3
    f.Paper().SetActiveLayer(f.Flow(), 1);
    // The folder row 1 and its content rows 2 and 3 move as one block past e.
    ASSERT_TRUE(f.layerList.MoveSelectedLayer(true));  // the folder with its content, past "e"
    EXPECT_EQ(f.Names(), (std::vector<std::string>{"a", "e", "b", "c", "d"}));
  }
}

TEST(LayerPanes, RowsRefuseEverythingWhileTheWindowIsBusy) {
  PaneFixture f(3);
  // A stroke in progress makes the window busy.
  f.d.window.strokeActive = true;
  const int32_t steps = f.Steps();
  // Every row reports the busy flag set while the window is busy.
  EXPECT_EQ(f.layerList.GetItemFlags(0), kBusyItemFlags);
  EXPECT_FALSE(f.layerList.MoveItem(3, 0, true));
  EXPECT_FALSE(f.layerList.DeleteItem(1, true));
  f.layerList.SetItemText(0, "x");
  f.layerList.SetSelected(0);
  EXPECT_FALSE(f.layerPane.NewLayerClick(false));
  EXPECT_FALSE(f.layerPane.BlendModeChanged(3));
  EXPECT_EQ(f.Steps(), steps);
  // The top layer stays active, since SetSelected was refused as well.
  EXPECT_EQ(f.Paper().GetActiveLayerIndex(), 2);
  f.d.window.strokeActive = false;
  // The flags clear again as soon as the stroke ends.
  EXPECT_EQ(f.layerList.GetItemFlags(0), 0u);
}

// The pane's new-layer button makes a standard layer above the active one, whatever mode the
// active layer has; the menu's kinds (multiply, add, subtract) come from their own commands.
TEST(LayerPanes, NewLayerButtonMakesAStandardLayerAboveTheActiveOne) {
  PaneFixture f(2);
  // Gives the active layer a non-normal mode first, so that a copy of the active mode would show
  // up.
  ASSERT_TRUE(f.layerPane.BlendModeChanged(LayerModeToBlendMode(5)));
  const int32_t active = f.Paper().GetActiveLayerIndex();
  ASSERT_TRUE(f.layerPane.NewLayerClick(false));
  EXPECT_EQ(f.Paper().GetLayerCount(), 3);
  EXPECT_EQ(f.Paper().GetActiveLayerIndex(), active + 1);
  EXPECT_EQ(f.Layer(active + 1).blendMode, kModeNormal);
  EXPECT_EQ(f.Layer(active).blendMode, 5);
}

// x = 5 from a row's left is the visibility box, which the list hands to its subclass area.
TEST(LayerPanes, VisibilityBoxAndAltSolo) {
  PaneFixture f(3);
  const TPoint eye1 = f.RowPoint(f.layerList, 1, 5);
  EXPECT_EQ(f.layerList.HitTestArea(eye1.x, eye1.y), kAreaSubclass);
  // A plain click toggles, without selecting.
  f.layerList.MouseDown(eye1.x, eye1.y, 0);
  f.layerList.MouseUp();
  EXPECT_EQ(f.Layer(1).visible, 0);
  EXPECT_EQ(f.Paper().GetActiveLayerIndex(), 2);
  // Alt on a visible one of several: the others hide.
  const TPoint eye2 = f.RowPoint(f.layerList, 2, 5);
  // Alt on one visible layer out of several hides all the others.
  f.layerList.MouseDown(eye2.x, eye2.y, kKeyAlt);
  f.layerList.MouseUp();
  EXPECT_EQ(f.Paper().GetVisibleLayerCount(), 1);
  EXPECT_EQ(f.Layer(2).visible, 1);
  // Alt on the only visible one: all show.
  f.layerList.MouseDown(eye2.x, eye2.y, kKeyAlt);
  f.layerList.MouseUp();
  EXPECT_EQ(f.Paper().GetVisibleLayerCount(), 3);
}

TEST(LayerPanes, OpacityTextByStyle) {
  // Byte 128 is drawn as "50%" only in the normal and large list styles; the small list and text
  // styles leave it out.
  const struct {
    int32_t style;
    bool shown;
  } cases[] = {{kStyleListSmall, false}, {kStyleListNormal, true}, {kStyleListLarge, true}, {kStyleText, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.style);
    PaneFixture f(1);
    f.Layer(0).opacity = 128;
    f.layerList.SetDisplayStyle(c.style);
    f.text.texts.clear();
    f.layerList.Repaint();
    EXPECT_EQ(f.text.Drew("50%"), c.shown);
  }
}

TEST(LayerPanes, ThumbnailsRebuildOnlyForANewCellSizeOutsideTheTextStyle) {
  PaneFixture f(3);
  // Switching to the large style rebuilds the thumbnails once. The longer side of each thumbnail
  // then equals the list's thumbnail size.
  const int32_t before = f.layerList.ThumbnailRebuilds();
  f.layerList.SetDisplayStyle(kStyleListLarge);
  EXPECT_EQ(f.layerList.ThumbnailRebuilds(), before + 1);
  const int32_t e = f.layerList.GetThumbnailSize();
  for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(std::max(f.Layer(i).Thumbnail()->Width(), f.Layer(i).Thumbnail()->Height()), e);
  // Choosing the style it already has does not rebuild.
  f.layerList.SetDisplayStyle(kStyleListLarge);
  EXPECT_EQ(f.layerList.ThumbnailRebuilds(), before + 1);
  // The text style draws no pictures, so it keeps the old thumbnails at their size.
  f.layerList.SetDisplayStyle(kStyleText);
  EXPECT_EQ(f.layerList.ThumbnailRebuilds(), before + 1);
  for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(std::max(f.Layer(i).Thumbnail()->Width(), f.Layer(i).Thumbnail()->Height()), e);
}

// A transparent layer's picture shows the checker; an opaque one its own colour.
TEST(LayerPanes, CheckerShowsThroughTransparentPixels) {
  PaneFixture f(1);
  CLayerData& layer = f.Layer(0);
  TMTC& thumb = *layer.Thumbnail();
  // Fills the left half of the thumbnail with fully transparent pixels and the right half with one
  // opaque value.
  for (int32_t y = 0; y < thumb.Height(); ++y)
    for (int32_t x = 0; x < thumb.Width(); ++x)
      *reinterpret_cast<uint32_t*>(thumb.GetPixelPtr(x, y)) = x < thumb.Width() / 2 ? 0x00000000u : 0xFF0000FFu;
  TMemoryGraphic g(40, 40, 0xFF808080u);
  f.layerList.DrawItemImage(g, {0, 0, 40, 40}, 0, 0);
  // The alpha byte is masked off. A transparent pixel must show one of the two checker shades and
  // not the grey background.
  const uint32_t left = g.GetPixel(2, 2) & 0x00FFFFFFu;
  EXPECT_TRUE(left == 0xFFFFFF || left == 0xCCCCCC) << std::hex << left;
  EXPECT_EQ(g.GetPixel(38, 2) & 0x00FFFFFFu, 0x0000FFu);
}

// A group depth far beyond anything the fixture builds pushes the row's indent past its cell.
TEST(LayerPanes, ADeepRowDrawsWithinItsCell) {
  PaneFixture f(2);
  f.Layer(1).SetGroupDepth(250);
  f.layerList.Repaint();  // ASan: nothing outside the cell
  SUCCEED();
}

TEST(LayerPanes, BlendModeUnchangedRecordsNothing) {
  PaneFixture f(1);
  const int32_t steps = f.Steps();
  // Choosing the mode the layer already has returns false and records nothing.
  EXPECT_FALSE(f.layerPane.BlendModeChanged(LayerModeToBlendMode(f.Layer(0).blendMode)));
  EXPECT_EQ(f.Steps(), steps);
  EXPECT_TRUE(f.layerPane.BlendModeChanged(LayerModeToBlendMode(5)));
  EXPECT_EQ(f.Layer(0).blendMode, 5);
  EXPECT_EQ(f.Steps(), steps + 1);
  // In playback mode the pane refuses mode changes.
  f.layerPane.SetPlaybackMode(true);
  EXPECT_FALSE(f.layerPane.BlendModeChanged(LayerModeToBlendMode(0)));
}

// With layer 1 hidden and layer 2 active, both directions skip the hidden row and wrap at the
// ends: 2 to 0, 0 to 3, 3 to 0, and 0 to 2.
TEST(LayerPanes, SelectingAndSteppingThroughVisibleLayers) {
  PaneFixture f(4);
  f.Layer(1).visible = 0;
  f.Paper().SetActiveLayer(f.Flow(), 2);
  f.layerList.SelectPrevVisible();
  EXPECT_EQ(f.Paper().GetActiveLayerIndex(), 0);
  f.layerList.SelectPrevVisible();
  EXPECT_EQ(f.Paper().GetActiveLayerIndex(), 3);
  f.layerList.SelectNextVisible();
  EXPECT_EQ(f.Paper().GetActiveLayerIndex(), 0);
  f.layerList.SelectNextVisible();
  EXPECT_EQ(f.Paper().GetActiveLayerIndex(), 2);
}

// ---- Opacity ----------------------------------------------------------------------------------

struct OpacityFixture : PaneFixture {
  explicit OpacityFixture(int32_t layers = 1) : PaneFixture(layers) {
    // Replaces the millisecond clock with now, which only Wait advances.
    SetMillisecondSource([this] { return now; });
  }
  void Wait(uint32_t ms) { now += ms; }
  // Starts 256 ms below the wrap, so a 600 ms wait overflows and elapsed times must be computed
  // across the wrap.
  uint32_t now = 0xFFFFFF00u;  // near the wrap
};

TEST(LayerPanes, TypedFiftyRecordsOneChangeAndUndoRestores) {
  OpacityFixture f;
  const int32_t steps = f.Steps();
  f.layerPane.OpacityBegin();
  // A change is marked, so the end value is applied: 50 % gives byte 128, recorded as a single
  // step.
  f.layerPane.OpacityChanged();
  EXPECT_TRUE(f.layerPane.OpacityEnd(50));
  EXPECT_EQ(f.Layer(0).opacity, 128);
  EXPECT_EQ(f.Steps(), steps + 1);
  ASSERT_TRUE(f.Undo());
  EXPECT_EQ(f.Layer(0).opacity, 255);
}

TEST(LayerPanes, SlidOutAndBackRecordsNothing) {
  OpacityFixture f;
  const int32_t steps = f.Steps();
  f.layerPane.OpacityBegin();
  f.layerPane.OpacityChanged();
  f.Wait(499);
  // The preview waits 500 ms after a change. At 40 % it gives 40 × 255 / 100 = 102.
  EXPECT_FALSE(f.layerPane.OpacityTick(40));  // 499 ms: still waiting
  EXPECT_EQ(f.Layer(0).opacity, 255);
  f.Wait(1);
  EXPECT_TRUE(f.layerPane.OpacityTick(40));  // 500 ms: previewed, unrecorded
  EXPECT_EQ(f.Layer(0).opacity, 102);
  EXPECT_EQ(f.Steps(), steps);
  // Refreshes stay blocked while a preview is showing and unrecorded.
  EXPECT_FALSE(f.layerPane.RefreshAllowed());
  f.layerPane.OpacityChanged();
  // An end value equal to the starting byte (100 % of 255) puts the start back and records
  // nothing, so there is nothing to undo.
  EXPECT_FALSE(f.layerPane.OpacityEnd(100));
  EXPECT_EQ(f.Layer(0).opacity, 255);
  EXPECT_EQ(f.Steps(), steps);
  EXPECT_FALSE(f.Undo());
  EXPECT_TRUE(f.layerPane.RefreshAllowed());
}

// Escape in the popup after a drag: the restored value reaches the end, nothing is recorded.
TEST(LayerPanes, EscapeAfterADragPutsTheStartBack) {
  OpacityFixture f;
  f.Layer(0).opacity = 200;
  const int32_t steps = f.Steps();
  f.layerPane.OpacityBegin();
  f.layerPane.OpacityChanged();
  f.Wait(600);
  ASSERT_TRUE(f.layerPane.OpacityTick(10));
  f.layerPane.OpacityChanged();  // the popup restores its opening value
  // The end value is the starting byte's own percentage, so the previewed 10 % is undone with no
  // step.
  EXPECT_FALSE(f.layerPane.OpacityEnd(static_cast<float>(ByteToPercent(200))));
  EXPECT_EQ(f.Layer(0).opacity, 200);
  EXPECT_EQ(f.Steps(), steps);
}

// A layer at 127 shows 50 %, which is 128: entering and leaving untouched changes nothing.
TEST(LayerPanes, UntouchedFieldLeavesTheByte) {
  OpacityFixture f;
  f.Layer(0).opacity = 127;
  const int32_t steps = f.Steps();
  // With no OpacityChanged call between begin and end, End(50) leaves the byte alone, even though
  // 50 % maps to 128 rather than 127.
  f.layerPane.OpacityBegin();
  EXPECT_FALSE(f.layerPane.OpacityEnd(50));
  EXPECT_EQ(f.Layer(0).opacity, 127);
  EXPECT_EQ(f.Steps(), steps);
}

// Switching the active layer during an edit: tick and end act on the layer the edit began on.
TEST(LayerPanes, SessionStaysOnItsLayer) {
  OpacityFixture f(2);
  f.Paper().SetActiveLayer(f.Flow(), 0);
  f.layerPane.OpacityBegin();
  f.layerPane.OpacityChanged();
  // The session keeps the layer it began on, even after the active layer changes.
  f.Paper().SetActiveLayer(f.Flow(), 1);
  f.Wait(600);
  ASSERT_TRUE(f.layerPane.OpacityTick(20));
  // 20 % of 255 gives 51, written to layer 0 and not to the active layer 1.
  EXPECT_EQ(f.Layer(0).opacity, 51);
  EXPECT_EQ(f.Layer(1).opacity, 255);
  EXPECT_TRUE(f.layerPane.OpacityEnd(20));
  EXPECT_EQ(f.Layer(0).opacity, 51);
  EXPECT_EQ(f.Layer(1).opacity, 255);
  // The recording replays to the same document.
  HeadlessPlaybackWindow b;
  // The saved recording is replayed in a headless window and must rebuild an identical document.
  ASSERT_TRUE(test::PlaySavedRecording(f.Paper(), ::testing::TempDir() + "w45-session.tfe", b));
  EXPECT_EQ(Fingerprint(b.Paper()), Fingerprint(f.Paper()));
}

// The session's layer deleted, or its window unbound, ends it unrecorded.
TEST(LayerPanes, SessionEndsUnrecordedWhenItsLayerOrWindowGoes) {
  {
    OpacityFixture f(2);
    f.Paper().SetActiveLayer(f.Flow(), 1);
    f.layerPane.OpacityBegin();
    f.layerPane.OpacityChanged();
    // Deleting the session's layer ends the session, so the later tick and end do nothing and
    // record nothing.
    ASSERT_TRUE(f.Paper().DeleteLayerOrGroup(f.Flow(), 1, true));
    const int32_t steps = f.Steps();
    f.Wait(600);
    EXPECT_FALSE(f.layerPane.OpacityTick(20));
    EXPECT_FALSE(f.layerPane.OpacityEnd(20));
    EXPECT_EQ(f.Layer(0).opacity, 255);
    EXPECT_EQ(f.Steps(), steps);
  }
  {
    OpacityFixture f(1);
    f.layerPane.OpacityBegin();
    f.layerPane.OpacityChanged();
    f.Wait(600);
    ASSERT_TRUE(f.layerPane.OpacityTick(20));
    const int32_t steps = f.Steps();
    // Unbinding the pane ends the session and takes back the previewed 20 %.
    f.layerPane.Bind(nullptr, nullptr, nullptr);
    EXPECT_FALSE(f.layerPane.OpacitySessionActive());
    EXPECT_EQ(f.Layer(0).opacity, 255);
    EXPECT_FALSE(f.layerPane.OpacityEnd(20));
    EXPECT_EQ(f.Steps(), steps);
  }
}

// ---- Masks ------------------------------------------------------------------------------------

TEST(LayerPanes, MaskMovesCombinesAndMenu) {
  PaneFixture f(1);
  // Makes a 20 × 20 rectangle selection at the given corner.
  auto select = [&](int32_t l, int32_t t) {
    ASSERT_TRUE(f.Paper().SelectRect(f.Flow(), 0, true, 0, TPoint{l, t}, TPoint{l + 20, t + 20}));
  };
  select(2, 2);
  ASSERT_TRUE(f.maskPane.NewMaskClick());
  select(10, 8);
  ASSERT_TRUE(f.maskPane.NewMaskClick());
  select(20, 14);
  // The document's own mask plus the two made from selections; the third selection is not turned
  // into a mask.
  ASSERT_EQ(f.Paper().GetMaskCount(), 3);
  for (int32_t i = 0; i < 3; ++i) f.Paper().GetMask(i)->name = std::string(1, static_cast<char>('a' + i));
  // Mask a moves from row 0 to insertion point 2, so it lands at row 1.
  ASSERT_TRUE(f.maskList.MoveItem(2, 0, true));
  EXPECT_EQ(f.Paper().GetMask(1)->name, "a");
  // The active mask opens no menu; another does.
  const int32_t active = f.Paper().GetActiveMaskIndex();
  // x = 40 clicks inside the row, beyond the 5-pixel visibility box.
  const TPoint pa = f.RowPoint(f.maskList, active, 40);
  EXPECT_EQ(f.maskList.MenuTarget(pa.x, pa.y), -1);
  const int32_t other = active == 0 ? 1 : 0;
  const TPoint po = f.RowPoint(f.maskList, other, 40);
  EXPECT_EQ(f.maskList.MenuTarget(po.x, po.y), other);
  // Modifier clicks combine into the active mask, which stays active.
  const struct {
    uint32_t keys;
    int32_t mode;
  } clicks[] = {{kKeyCtrl, 0}, {kKeyShift, 1}, {kKeyAlt, 2}, {kKeyShift | kKeyAlt, 3}};
  for (const auto& c : clicks) {
    // Ctrl, Shift, Alt and Shift+Alt map to combine modes 0 to 3.
    EXPECT_EQ(MaskCombineModeOfKeys(c.keys), c.mode);
    const int32_t steps = f.Steps();
    // Each modifier click on another mask's row combines it into the active mask as one step. The
    // active mask stays the same.
    f.maskList.MouseDown(po.x, po.y, c.keys);
    f.maskList.MouseUp();
    EXPECT_EQ(f.Steps(), steps + 1);
    EXPECT_EQ(f.Paper().GetActiveMaskIndex(), active);
  }
  EXPECT_TRUE(f.maskList.ApplyMenuChoice(other, 1001));
  EXPECT_FALSE(f.maskList.ApplyMenuChoice(other, 1004));
}

TEST(LayerPanes, MaskSelectionAndRenameNeedAValidIndexAndAnOpenGate) {
  PaneFixture f(1);
  ASSERT_TRUE(f.maskPane.NewMaskClick());
  const int32_t active = f.Paper().GetActiveMaskIndex();
  const int32_t steps = f.Steps();
  // Indexes 7 and -1 are out of range and are ignored.
  f.maskList.SetSelected(7);
  f.maskList.SetSelected(-1);
  // While the window is busy, selecting and renaming masks are refused with no step.
  f.d.window.strokeActive = true;
  f.maskList.SetSelected(active == 0 ? 1 : 0);
  f.maskList.SetItemText(0, "renamed");
  EXPECT_EQ(f.Paper().GetActiveMaskIndex(), active);
  EXPECT_NE(f.Paper().GetMask(0)->name, "renamed");
  EXPECT_EQ(f.Steps(), steps);
  f.d.window.strokeActive = false;
  f.maskList.SetSelected(active == 0 ? 1 : 0);
  EXPECT_NE(f.Paper().GetActiveMaskIndex(), active);
}

TEST(LayerPanes, MaskDeleteAsksAndKeepsTheLast) {
  PaneFixture f(1);
  // With only the document's mask left, deleting by click or by drop is refused.
  EXPECT_FALSE(f.maskPane.DeleteMaskClick(true));
  EXPECT_FALSE(f.maskPane.DeleteMaskDrop(&f.maskList));
  ASSERT_TRUE(f.maskPane.NewMaskDrop(&f.maskList));
  ASSERT_EQ(f.Paper().GetMaskCount(), 2);
  f.confirm.Answer(kResultYes);
  // A click without Alt asks first, and the queued Yes lets the delete go ahead.
  EXPECT_TRUE(f.maskPane.DeleteMaskClick(false));
  ASSERT_EQ(f.confirm.Questions().size(), 1u);
  EXPECT_EQ(f.confirm.Questions()[0].text, "選択されたマスクを削除してよろしいですか？");
  EXPECT_EQ(f.Paper().GetMaskCount(), 1);
}

TEST(LayerPanes, EmptyMaskShowsGrey) {
  PaneFixture f(1);
  TMemoryGraphic g(20, 20, 0xFF000000u);
  // A mask with nothing selected draws its picture in the appearance's grey-text colour.
  f.maskList.DrawItemImage(g, {0, 0, 20, 20}, 0, 0);
  EXPECT_EQ(g.GetPixel(10, 10), AppearanceColors[acGrayText]);
}

// ---- Event log --------------------------------------------------------------------------------

struct EventLog : CEventLogCore {
  EventLog() { SetLoggingEnabled(true); }
  bool failAppend = false;

 protected:
  // failAppend lets a test make the base class's append fail on demand.
  bool AppendEntry(std::unique_ptr<TEventItem>& item) override {
    if (failAppend) return false;
    return CEventLogCore::AppendEntry(item);
  }
};

TEST(LayerPanes, EventLogMergesStrokes) {
  EventLog log;
  // Consecutive strokes merge into one entry that counts them.
  for (int32_t i = 0; i < 25; ++i) EXPECT_TRUE(log.AddEvent(kEventKindStroke));
  ASSERT_EQ(log.EntryCount(), 1);
  EXPECT_EQ(Cp932ToUtf8(log.GetItemText(0)), "ストローク × 25");
  // One repaint for the new entry, then at 10 and 20.
  EXPECT_EQ(log.LogRepaints(), 3);
  // An event kind that is accepted but not logged does not break the run, so the next stroke still
  // merges to 26.
  EXPECT_TRUE(log.AddEvent(3));  // undo: not logged
  EXPECT_TRUE(log.AddEvent(kEventKindStroke));
  EXPECT_EQ(log.EntryCount(), 1);
  EXPECT_EQ(log.Entry(0)->count, 26);
  EXPECT_TRUE(log.AddEvent(0));
  // Kinds 0, 29 and 117 are accepted as well, but add no entry.
  EXPECT_TRUE(log.AddEvent(29));
  EXPECT_TRUE(log.AddEvent(117));
  EXPECT_EQ(log.EntryCount(), 1);
}

TEST(LayerPanes, EventLogCapacities) {
  {
    EventLog log;
    log.SetCapacity(3);
    // Four events with room for three: the oldest, kind 10, is dropped.
    for (int32_t k : {10, 11, 12, 13}) log.AddEvent(k);
    ASSERT_EQ(log.EntryCount(), 3);
    EXPECT_EQ(log.Entry(0)->kind, 11);
  }
  {
    EventLog log;
    log.SetCapacity(0);
    // A capacity of 0 refuses every event.
    EXPECT_FALSE(log.AddEvent(10));
    EXPECT_EQ(log.EntryCount(), 0);
  }
  {
    EventLog log;
    for (int32_t k = 10; k < 20; ++k) log.AddEvent(k);
    // Shrinking to 2 keeps the newest two, 18 and 19, and moves the selection onto the newest one.
    log.SetCapacity(2);
    ASSERT_EQ(log.EntryCount(), 2);
    EXPECT_EQ(log.Entry(0)->kind, 18);
    EXPECT_EQ(log.Entry(1)->kind, 19);
    EXPECT_EQ(log.SelectedIndex(), 1);
    log.SetCapacity(99);
    // A requested capacity of 99 is clamped to 50.
    EXPECT_EQ(log.GetCapacity(), 50);
  }
  {
    EventLog off;
    off.SetLoggingEnabled(false);
    EXPECT_FALSE(off.AddEvent(10));
  }
}

// At capacity 1 the trimming removes the newest entry; a failed append must not leave anything
// to merge into.
TEST(LayerPanes, EventLogFailedAppendAtCapacityOne) {
  EventLog log;
  log.SetCapacity(1);
  ASSERT_TRUE(log.AddEvent(10));
  log.failAppend = true;
  // The failed append removes the old entry as well, leaving none behind and nothing for the next
  // event to merge into.
  EXPECT_FALSE(log.AddEvent(11));
  EXPECT_EQ(log.EntryCount(), 0);
  EXPECT_FALSE(log.MergesIntoNewest());
  log.failAppend = false;
  EXPECT_TRUE(log.AddEvent(11));
  // Once appends work again, two events of the same kind merge into one entry with count 2.
  EXPECT_TRUE(log.AddEvent(11));
  ASSERT_EQ(log.EntryCount(), 1);
  EXPECT_EQ(log.Entry(0)->count, 2);
}

TEST(LayerPanes, PlaybackSpeeds) {
  const int32_t stored[] = {-5, 0, 1, 2, 3, 4, 5, 8, 9, 16, 17, 60000};
  const int32_t item[] = {0, 0, 1, 2, 2, 2, 3, 3, 4, 4, 5, 5};
  // Stored waits map to menu items as the table shows: 0 or less gives 0, 1 gives 1, 2–4 give 2,
  // 5–8 give 3, 9–16 give 4, and 17 or more gives 5.
  for (size_t i = 0; i < std::size(stored); ++i) EXPECT_EQ(EventWaitItem(stored[i]), item[i]) << stored[i];
  // Each item's own wait maps back to that item.
  for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(EventWaitItem(kEventWaitOfItem[static_cast<size_t>(i)]), i);
  EXPECT_EQ(kEventWaitOfItem[2], 4);
  // With no player every playback entry is disabled, and the check mark still follows the stored
  // wait, 3 giving item 2.
  const SPlaybackMenuState none = PlaybackMenuState(nullptr, 3);
  EXPECT_FALSE(none.pauseEnabled || none.stepEnabled || none.stopEnabled || none.pauseChecked);
  EXPECT_EQ(none.waitItem, 2);
  EXPECT_EQ(StepPlaybackOnce(nullptr), -1);
  EXPECT_FALSE(TogglePlaybackPause(nullptr));
}

// ---- The main proof: a session of pane actions replays to the same document ------------------

TEST(LayerPanes, ASessionOfPaneActionsReplays) {
  OpacityFixture f(1);
  // A fixed seed keeps the painted pixels the same on every run.
  test::SceneRng rng(4545);
  TPaper& paper = f.Paper();
  // The document without the active layer and mask (undo leaves those where they are).
  auto print = [&] {
    std::vector<std::string> v = Fingerprint(paper);
    // Cuts v[0] from " active " to its end, so the active layer and mask do not count in the
    // comparison.
    const size_t a = v[0].find(" active ");
    if (a != std::string::npos) v[0].erase(a);
    return v;
  };
  std::vector<std::vector<std::string>> states{print()};
  // Some paint so that the layers differ.
  auto paint = [&](int32_t index) {
    CBlockVMTC& store = *f.Layer(index).Store();
    TMTC image(48, 40);
    for (int32_t y = 0; y < 40; ++y)
      for (int32_t x = 0; x < 48; ++x) *reinterpret_cast<uint32_t*>(image.GetPixelPtr(x, y)) = rng.Next();
    (void)store;
    // Each paste is itself recorded, so its state is pushed to be the "before" of the next step.
    ASSERT_TRUE(paper.PasteImageToLayer(f.Flow(), index, true, "p", nullptr, image));
    states.push_back(print());
  };
  // Each action must be exactly one undo step: undo must bring back the state before it, and redo
  // the state after it.
  auto step = [&](const char* what, bool done) {
    SCOPED_TRACE(what);
    ASSERT_TRUE(done);
    states.push_back(print());
    // Each action is one undo step.
    ASSERT_TRUE(f.Undo());
    EXPECT_EQ(print(), states[states.size() - 2]);
    SRectWH rect{};
    ASSERT_TRUE(paper.Redo(f.Flow(), paper.GetActiveLayerIndex(), rect));
    EXPECT_EQ(print(), states.back());
  };
  paint(0);
  step("new", f.layerPane.NewLayerClick(false));
  paint(paper.GetActiveLayerIndex());
  step("new 2", f.layerPane.NewLayerClick(false));
  step("duplicate by drop", f.layerPane.NewLayerDrop(&f.layerList));
  step("new 3", f.layerPane.NewLayerClick(false));
  step("move", f.layerList.MoveItem(0, 3, true));
  step("into folder", paper.ChangeGroupDepth(f.Flow(), 2, true, true));
  // The folder drag runs only if the depth change made a group. It finds the first row whose group
  // holds at least two rows and moves that block to the top, or to row 0 when it is already row 0.
  if (paper.HasLayerGroups()) {
    int32_t row = 0;
    while (row < paper.GetLayerCount() && paper.GetGroupSize(row) < 2) ++row;
    step("folder drag", f.layerList.MoveItem(row == 0 ? paper.GetLayerCount() : 0, row, true));
  }
  const TPoint eye = f.RowPoint(f.layerList, 1, 5);
  // A plain click on the eye toggles visibility, which is itself an undo step.
  f.layerList.MouseDown(eye.x, eye.y, 0);
  f.layerList.MouseUp();
  step("eye", true);
  f.layerList.MouseDown(eye.x, eye.y, 0);
  f.layerList.MouseUp();
  step("eye back", true);
  const TPoint solo = f.RowPoint(f.layerList, 2, 5);
  f.layerList.MouseDown(solo.x, solo.y, kKeyAlt);
  f.layerList.MouseUp();
  step("solo", true);
  // The whole session, preview included, must end up as one recorded opacity step.
  f.layerPane.OpacityBegin();
  f.layerPane.OpacityChanged();
  f.Wait(700);
  f.layerPane.OpacityTick(30);
  f.layerPane.OpacityChanged();
  step("opacity", f.layerPane.OpacityEnd(64));
  step("blend", f.layerPane.BlendModeChanged(LayerModeToBlendMode(5)));
  step("protect", f.layerPane.ProtectChanged(true));
  step("delete by Alt", f.layerPane.DeleteLayerClick(true));
  step("delete by drop", f.layerPane.DeleteLayerDrop(&f.layerList));
  // The selection is recorded too, so its state is pushed as the "before" of the new mask.
  ASSERT_TRUE(paper.SelectRect(f.Flow(), paper.GetActiveLayerIndex(), true, 0, TPoint{4, 4}, TPoint{30, 20}));
  states.push_back(print());
  step("new mask", f.maskPane.NewMaskClick());
  ASSERT_TRUE(paper.SelectRect(f.Flow(), paper.GetActiveLayerIndex(), true, 0, TPoint{10, 2}, TPoint{40, 36}));
  states.push_back(print());
  step("mask by drop", f.maskPane.NewMaskDrop(&f.maskList));
  // Picks a mask that is not active, to combine into the active one.
  const int32_t other = paper.GetActiveMaskIndex() == 0 ? 1 : 0;
  step("combine add", f.maskList.Combine(other, 1));
  step("combine subtract", f.maskList.Combine(0, 2));
  step("mask move", f.maskList.MoveItem(paper.GetMaskCount(), 0, true));
  // Queues Yes for the question the click without Alt asks.
  f.confirm.Answer(kResultYes);
  step("mask delete", f.maskPane.DeleteMaskClick(false));

  HeadlessPlaybackWindow b;
  // Replays the whole session's recording and requires a document identical to the live one.
  ASSERT_TRUE(test::PlaySavedRecording(paper, ::testing::TempDir() + "w45-panes.tfe", b));
  EXPECT_EQ(Fingerprint(b.Paper()), Fingerprint(paper));
}

}  // namespace
}  // namespace tf
