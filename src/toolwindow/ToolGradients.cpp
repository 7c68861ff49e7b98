/*
 * Reads the bound lists for the gradient tool: the name is the strip's current item text, and
 * insert and delete are asked of the pane's list; while either list is unbound the answer is empty
 * or false.
 */
#include "toolwindow/ToolGradients.h"

#include "toolwindow/GradientListCore.h"

namespace tf {

std::string CToolGradients::CurrentName() const {
  if (strip_ == nullptr) return {};
  const int32_t i = strip_->CurrentIndex();
  return strip_->IsValidIndex(i) ? strip_->GetItemText(i) : std::string();
}

bool CToolGradients::CanInsert() const { return pane_ != nullptr && pane_->CanInsertAt(-1); }
bool CToolGradients::CanDelete() const { return pane_ != nullptr && pane_->CanDelete(pane_->CurrentIndex()); }

}  // namespace tf
