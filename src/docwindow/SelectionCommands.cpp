/*
 * Runs the grow and shrink selection commands: each asks for a radius through the installed asker,
 * then calls the document's grow or shrink, recorded, with shape 0. The asker lives in one
 * function-local static that SetSelectionRadiusAsker swaps. With no asker installed, asking writes
 * a developer-output line and fails, so the commands stop before the document is touched.
 */
#include "docwindow/SelectionCommands.h"

#include <cmath>
#include <new>
#include <stdexcept>

#include "paper/DocumentWindow.h"
#include "paper/Paper.h"
#include "platform/Debug.h"
#include "platform/ResourceText.h"

namespace tf {

namespace {

// Function-local static, built on first call, so the asker exists before any command or installer
// uses it.
SelectionRadiusAsker& Asker() {
  static SelectionRadiusAsker asker;
  return asker;
}

bool RunSelectionCommand(TPaper& paper, int32_t layer, int32_t mask, bool grow) {
  DocumentWindow* window = paper.GetDrawWindow();
  // The window must exist and accept the command before any dialog is shown.
  if (window == nullptr || !window->PrepareCommand(false, true)) return false;
  // The dialog starts at 1; a cancel or a missing asker ends the command with false.
  int32_t radius = 1;
  if (!(grow ? AskGrowRadius(radius) : AskShrinkRadius(radius))) return false;
  try {
    return grow ? paper.GrowSelectionBy(layer, mask, true, 0, radius)
                : paper.ShrinkSelectionBy(layer, mask, true, 0, radius);
  } catch (const std::bad_alloc&) {
    ShowCommandOutOfMemory();
  } catch (const std::exception& e) {
    ShowCommandException(e.what());
  }
  return false;
}

}  // namespace

SelectionRadiusAsker SetSelectionRadiusAsker(SelectionRadiusAsker asker) {
  // The old asker is moved out before the new one is moved in, so the caller gets back exactly
  // what was installed.
  SelectionRadiusAsker previous = std::move(Asker());
  Asker() = std::move(asker);
  return previous;
}

int32_t SelectionRadiusOf(float value) {
  // NaN and infinities give 1; otherwise 0.5 is added in double and truncated: 2.4 gives 2, 2.5
  // gives 3, -0.7 gives 0.
  if (!std::isfinite(value)) return 1;
  return static_cast<int32_t>(std::trunc(static_cast<double>(value) + 0.5));
}

bool AskSelectionRadius(int32_t& radius, const char* caption) {
  if (!Asker()) {
    DebugOut("select: the radius dialog of grow and shrink is not installed (no window system)\n");
    return false;
  }
  return Asker()(radius, caption);
}

bool AskGrowRadius(int32_t& radius) { return AskSelectionRadius(radius, Tx(TextId::SelExtCaption)); }
bool AskShrinkRadius(int32_t& radius) { return AskSelectionRadius(radius, Tx(TextId::SelShrinkCaption)); }

bool GrowSelectionCommand(TPaper& paper, int32_t layer, int32_t mask) {
  return RunSelectionCommand(paper, layer, mask, true);
}
bool ShrinkSelectionCommand(TPaper& paper, int32_t layer, int32_t mask) {
  return RunSelectionCommand(paper, layer, mask, false);
}

}  // namespace tf
