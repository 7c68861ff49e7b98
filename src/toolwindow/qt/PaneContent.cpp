/*
 * Keeps one content builder per pane kind in a function-local table that is created on first use.
 * A registration whose kind falls outside the table is dropped. A lookup gives null for such a
 * kind or for a slot never filled.
 */
#include "toolwindow/qt/PaneContent.h"

#include <array>

namespace tf {

namespace {
std::array<PaneContentFactory, static_cast<size_t>(PaneKind::kCount)>& Factories() {
  static std::array<PaneContentFactory, static_cast<size_t>(PaneKind::kCount)> factories;
  return factories;
}
}  // namespace

void RegisterPaneContent(PaneKind kind, PaneContentFactory factory) {
  const auto index = static_cast<size_t>(kind);
  if (index >= Factories().size()) return;
  Factories()[index] = std::move(factory);
}

const PaneContentFactory* FindPaneContent(PaneKind kind) {
  const auto index = static_cast<size_t>(kind);
  if (index >= Factories().size() || !Factories()[index]) return nullptr;
  return &Factories()[index];
}

}  // namespace tf
