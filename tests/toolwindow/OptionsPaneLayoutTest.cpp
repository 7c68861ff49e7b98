// Where the options pane's controls lie at every size the pane can take: for every tool and for
// the played pen, no shown control lies under another or outside the pane, whether the layout was
// made at the width the pane has now or at another one (the pane resized afterwards).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "paint/PaintParam.h"
#include "paint/ToolDefs.h"
#include "toolwindow/PanePlacement.h"
#include "toolwindow/PlaybackPenView.h"
#include "toolwindow/ToolFormCore.h"
#include "toolwindow/ToolSelect.h"

namespace tf {
namespace {

using OC = OptionControl;

// The pane's widths: every pixel where the right-anchored controls pass the fixed ones, then a
// few wide ones up to far wider than any screen.
std::vector<int32_t> Widths() {
  std::vector<int32_t> w;
  for (int32_t x = kPaneDesignWidth; x <= 300; ++x) w.push_back(x);
  for (int32_t x : {317, 420, 999, 1000, 1001, 2600, 10000}) w.push_back(x);
  return w;
}
// The pane's heights: it is 144 to 192 high.
constexpr int32_t kHeights[] = {144, 145, 170, 192};

struct SCase {
  std::string name;
  uint8_t kind = 0;
  const TPaintParam* param = nullptr;
  bool playback = false;
};

// Every tool (all sixteen groups' tools), each painting tool with its own settings, with every
// setting on, and with every setting on and an image nib; and the played pen of every paint kind.
std::vector<SCase> Cases(std::vector<std::unique_ptr<TPaintParam>>& keep) {
  std::vector<SCase> cases;
  const uint8_t nibBytes[16] = {255, 128, 255, 0, 255, 255, 255, 0, 64, 255, 255, 0, 0, 0, 0, 0};
  for (int32_t k = 0; k < kToolKindCount; ++k) {
    const auto kind = static_cast<uint8_t>(k);
    uint8_t paintKind = 0;
    if (!ToolToPaintKind(kind, paintKind)) {
      cases.push_back({"tool " + std::to_string(k), kind, nullptr, false});
      continue;
    }
    for (int32_t variant = 0; variant < 3; ++variant) {
      auto p = std::make_unique<TPaintParam>(paintKind);
      if (variant >= 1) {
        p->settingMask = 0xFFFFFFFFu;
        p->engine = 2;
      }
      if (variant == 2) p->SetNibImageBytes(nibBytes, 4, 4);
      const char* what[3] = {"own settings", "every setting", "every setting, image nib"};
      cases.push_back({"tool " + std::to_string(k) + ", " + what[variant], kind, p.get(), false});
      keep.push_back(std::move(p));
    }
  }
  for (uint8_t paintKind = 0; paintKind < 18; ++paintKind) {
    auto p = std::make_unique<TPaintParam>(paintKind);
    p->settingMask = 0xFFFFFFFFu;
    cases.push_back({"played pen " + std::to_string(paintKind), PaintKindToTool(paintKind), p.get(), true});
    keep.push_back(std::move(p));
  }
  return cases;
}

SOptionLayout LayOut(const SCase& c, int32_t paneWidth) {
  if (c.playback) return LayOutPlaybackOptions(*c.param, paneWidth);
  SOptionLayoutInput in;
  in.kind = c.kind;
  in.param = c.param;
  in.paneWidth = paneWidth;
  in.seedUseAllRight = 131;  // the "表示画像" check box at 61, 70 wide
  return LayOutOptions(in);
}

bool Apart(const SRectWH& a, const SRectWH& b) {
  return a.left + a.width <= b.left || b.left + b.width <= a.left || a.top + a.height <= b.top ||
         b.top + b.height <= a.top;
}

std::string Text(const SRectWH& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + " " + std::to_string(r.width) + "x" +
         std::to_string(r.height);
}

// The first fault of one placement, or "".
std::string FaultOf(const SOptionPanePieces& pieces, int32_t width, int32_t height) {
  for (int32_t i = 0; i < kOptionPieceCount; ++i) {
    if (!pieces.visible[static_cast<size_t>(i)]) continue;
    const SRectWH& r = pieces.rect[static_cast<size_t>(i)];
    if (r.width <= 0 || r.height <= 0 || r.left < 0 || r.top < 0 || r.left + r.width > width ||
        r.top + r.height > height)
      return std::string(OptionPieceName(i)) + " at " + Text(r) + " is not inside the pane";
    for (int32_t j = i + 1; j < kOptionPieceCount; ++j)
      if (pieces.visible[static_cast<size_t>(j)] && !Apart(r, pieces.rect[static_cast<size_t>(j)]))
        return std::string(OptionPieceName(i)) + " at " + Text(r) + " lies under " + OptionPieceName(j) + " at " +
               Text(pieces.rect[static_cast<size_t>(j)]);
  }
  return "";
}

TEST(OptionsPaneLayout, NoControlLiesUnderAnotherOrOutsideThePaneAtAnyWidth) {
  std::vector<std::unique_ptr<TPaintParam>> keep;
  const std::vector<SCase> cases = Cases(keep);
  const std::vector<int32_t> widths = Widths();
  int32_t faults = 0;
  for (const SCase& c : cases) {
    // Laid out at the pane's width now, and laid out at another width before the pane was
    // resized to this one (narrowed or widened since the last refresh).
    const SOptionLayout design = LayOut(c, kPaneDesignWidth);
    const SOptionLayout wide = LayOut(c, 1000);
    for (int32_t width : widths) {
      const SOptionLayout now = LayOut(c, width);
      for (int32_t height : kHeights) {
        for (const SOptionLayout* l : {&now, &design, &wide}) {
          const std::string fault = FaultOf(PlaceOptionPieces(*l, c.playback, width, height), width, height);
          if (fault.empty()) continue;
          if (++faults <= 10)
            ADD_FAILURE() << c.name << ", laid out " << l->paneWidth << " wide, pane " << width << "x" << height
                          << ": " << fault;
        }
      }
    }
  }
  EXPECT_EQ(faults, 0);
}

// At the design size every control of the table lies where the table says, and the others where
// the options pane's places put them; in a wider and higher pane the density row, its pressure
// toggle and the anti-alias toggle keep their distance to the right edge, whenever the layout was
// made; the nib control and the gradient preview grow downwards only; the bottom row follows the
// bottom edge.
TEST(OptionsPaneLayout, RightAnchoredControlsFollowTheRightEdgeAndGrowingOnesStopAtTheFixedOnes) {
  TPaintParam pen(9);
  pen.settingMask = 0xFFFFFFFFu;
  pen.engine = 2;
  SOptionLayoutInput in;
  in.kind = PaintKindToTool(9);
  in.param = &pen;
  in.paneWidth = kPaneDesignWidth;
  const SOptionLayout atDesign = LayOutOptions(in);
  const SOptionPanePieces design = PlaceOptionPieces(atDesign, false, 210, 144);
  for (int32_t i = 0; i < kOptionsPlaceCount; ++i)
    EXPECT_EQ(design.rect[static_cast<size_t>(i)], OptionsPanePlaces()[static_cast<size_t>(i)].rect)
        << OptionPieceName(i);
  const struct {
    int32_t piece;
    SRectWH at210, at300;  // 210 by 144, and 300 by 170
  } expected[] = {
      {kPieceDensityLabel, {123, 1, 16, 16}, {213, 1, 16, 16}},
      {kPieceDensityEdit, {141, 1, 37, 16}, {231, 1, 37, 16}},
      {kPieceDensityUnit, {179, 2, 12, 16}, {269, 2, 12, 16}},
      {kPiecePrsDensity, {192, 0, 18, 16}, {282, 0, 18, 16}},
      {kPieceAntiAlias, {192, 54, 18, 16}, {282, 54, 18, 16}},
      {kPiecePrsSize, {192, 36, 18, 16}, {192, 36, 18, 16}},
      {kPieceRadiusEdit, {141, 19, 47, 16}, {141, 19, 47, 16}},
      {kPieceSpacingUnit, {179, 56, 12, 16}, {179, 56, 12, 16}},
      {kOptNib, {0, 36, 86, 88}, {0, 36, 86, 114}},
      {kOptGradPreview, {0, 36, 120, 88}, {0, 36, 120, 114}},
      {kOptSubPaint, {88, 36, 32, 26}, {88, 36, 32, 26}},
      {kOptToolName, {20, 127, 150, 17}, {20, 153, 150, 17}},
      {kPieceMoveOK, {0, 2, 210, 20}, {0, 2, 300, 20}},
  };
  in.paneWidth = 300;
  const SOptionLayout at300 = LayOutOptions(in);
  for (const auto& e : expected) {
    const auto i = static_cast<size_t>(e.piece);
    EXPECT_EQ(design.rect[i], e.at210) << OptionPieceName(e.piece);
    // Laid out at 300 and placed there, laid out at 210 and widened, laid out at 300 and narrowed.
    EXPECT_EQ(PlaceOptionPieces(at300, false, 300, 170).rect[i], e.at300) << OptionPieceName(e.piece);
    EXPECT_EQ(PlaceOptionPieces(atDesign, false, 300, 170).rect[i], e.at300) << OptionPieceName(e.piece);
    EXPECT_EQ(PlaceOptionPieces(at300, false, 210, 144).rect[i], e.at210) << OptionPieceName(e.piece);
  }
  // The pieces show what the layout shows; the playback controls only in playback.
  EXPECT_TRUE(design.visible[kPieceDensityEdit] && design.visible[kPieceAntiAlias] && design.visible[kOptNib]);
  EXPECT_FALSE(design.visible[kOptPlay] || design.visible[kOptGradPreview] || design.visible[kPieceSeedRange]);
  const SOptionPanePieces played = PlaceOptionPieces(LayOutPlaybackOptions(pen, 210), true, 210, 144);
  EXPECT_TRUE(played.visible[kOptPlay] && played.visible[kOptPlaybackPen] && played.visible[kOptGradUse]);
  EXPECT_FALSE(played.visible[kOptItemList] || played.visible[kOptToolName] || played.visible[kOptSubPaint]);
}

}  // namespace
}  // namespace tf
