#include "toolwindow/PaletteArrangement.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tf {
namespace {

bool Overlap(const TRect& a, const TRect& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}
bool Inside(const TRect& r, const TRect& area) {
  return r.left >= area.left && r.top >= area.top && r.right <= area.right && r.bottom <= area.bottom;
}
std::string Text(const TRect& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "-" + std::to_string(r.right) + "," +
         std::to_string(r.bottom);
}

// The main window, the tool window and the five palette windows, named for the messages.
std::vector<std::pair<std::string, TRect>> Windows(const SPaletteArrangement& a, const SPaletteSizes& s) {
  std::vector<std::pair<std::string, TRect>> w = {
      {"main", a.mainWindow},
      {"tool box", {a.toolBox.x, a.toolBox.y, a.toolBox.x + s.toolBox.width, a.toolBox.y + s.toolBox.height}}};
  const char* names[kPaletteFormCount] = {"navigator", "options", "colour", "layers", "loupe"};
  for (int32_t i = 0; i < kPaletteFormCount; ++i) w.push_back({names[i], a.forms[i]});
  return w;
}

// First start on the screens people have (work areas with a panel at the top or the left): the
// main window fills the height of the work area, every window lies in it, none covers another.
TEST(PaletteArrangementTest, FillsTheWorkAreaWithNothingCoveringAnything) {
  const SPaletteSizes sizes;
  const TRect areas[] = {{0, 0, 1600, 1000}, {0, 24, 1280, 800}, {48, 0, 1920, 1080}, {0, 0, 1024, 768}};
  for (const TRect& area : areas) {
    SCOPED_TRACE(Text(area));
    const SPaletteArrangement a = ArrangePalettes(area, sizes);
    EXPECT_EQ(a.mainWindow.top, area.top);
    EXPECT_EQ(a.mainWindow.bottom, area.bottom);
    EXPECT_EQ(a.mainWindow.left, area.left + sizes.toolBox.width) << "beside the tool window";
    EXPECT_EQ(a.mainWindow.right, a.forms[kPaletteLoupe].left) << "beside the palettes";
    EXPECT_EQ(a.forms[kPaletteLayers].bottom, area.bottom) << "the layer window reaches the bottom";
    const auto windows = Windows(a, sizes);
    for (size_t i = 0; i < windows.size(); ++i) {
      EXPECT_TRUE(Inside(windows[i].second, area)) << windows[i].first << " " << Text(windows[i].second);
      for (size_t j = i + 1; j < windows.size(); ++j)
        EXPECT_FALSE(Overlap(windows[i].second, windows[j].second))
            << windows[i].first << " " << Text(windows[i].second) << " covers " << windows[j].first << " "
            << Text(windows[j].second);
    }
  }
}

// The outer column stacks its windows edge to edge at the right edge, each in its own size; the
// loupe stands left of the widest of them.
TEST(PaletteArrangementTest, StacksTheColumnEdgeToEdge) {
  SPaletteSizes sizes;
  sizes.forms[kPaletteOptions] = {220, 183};
  const SPaletteArrangement a = ArrangePalettes({0, 0, 1600, 1000}, sizes);
  EXPECT_EQ(a.forms[kPaletteNavigator], (TRect{1386, 0, 1600, 139}));
  EXPECT_EQ(a.forms[kPaletteOptions], (TRect{1380, 139, 1600, 322}));
  EXPECT_EQ(a.forms[kPaletteColour], (TRect{1386, 322, 1600, 561}));
  EXPECT_EQ(a.forms[kPaletteLayers], (TRect{1386, 561, 1600, 1000}));
  EXPECT_EQ(a.forms[kPaletteLoupe], (TRect{1166, 0, 1380, 253}));
  EXPECT_EQ(a.mainWindow, (TRect{60, 0, 1166, 1000}));
  EXPECT_EQ(a.toolBox, (TPoint{0, 0}));
}

// A work area too low for the column keeps the layer window at its least height (it runs past
// the bottom rather than hiding its controls); one too narrow keeps a usable main window.
TEST(PaletteArrangementTest, SmallWorkAreasKeepLeastSizes) {
  const SPaletteSizes sizes;
  const SPaletteArrangement low = ArrangePalettes({0, 0, 1600, 600}, sizes);
  EXPECT_EQ(low.forms[kPaletteLayers].bottom - low.forms[kPaletteLayers].top, sizes.forms[kPaletteLayers].height);
  const SPaletteArrangement narrow = ArrangePalettes({0, 0, 640, 480}, sizes);
  EXPECT_EQ(narrow.mainWindow.right - narrow.mainWindow.left, kArrangedMainMinWidth);
  EXPECT_EQ(narrow.mainWindow.bottom, 480);
}

// What is saved is the frame's corner and the client's size: saved, restored (frame moved to the
// corner, client given the size) and saved again, a decorated window stays where it is.
TEST(PaletteArrangementTest, SavedPlaceIsTheFrameCornerAndTheClientSize) {
  const TRect frame{2, 59, 66, 430};   // a title bar of 19 and borders of 2
  const TRect client{4, 80, 64, 428};
  const SFormPlace saved = SavedFormPlace(frame, client);
  EXPECT_EQ(saved.x, 2);
  EXPECT_EQ(saved.y, 59);
  EXPECT_EQ(saved.width, 60);
  EXPECT_EQ(saved.height, 348);
  // Three restarts: the frame goes back to (x, y), the client keeps its offset inside it.
  SFormPlace place = saved;
  for (int32_t run = 0; run < 3; ++run) {
    const TRect f{place.x, place.y, place.x + place.width + 4, place.y + place.height + 23};
    const TRect c{place.x + 2, place.y + 21, place.x + 2 + place.width, place.y + 21 + place.height};
    place = SavedFormPlace(f, c);
    EXPECT_EQ(place.x, 2) << run;
    EXPECT_EQ(place.y, 59) << run;
    EXPECT_EQ(place.height, 348) << run;
  }
}

}  // namespace
}  // namespace tf
