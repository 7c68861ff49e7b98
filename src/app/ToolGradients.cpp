/*
 * Keeps the tool box's gradient strip and the options pane's gradient list on the same item, and
 * moves gradient options between the strip's current item and the controls through the showAttr,
 * refresh and applyTool callbacks. Bind comes first: every entry checks its list pointers and does
 * nothing without them. Three flags turn away re-entry while a change is under way, so an update
 * that comes back into these methods stops at once; ScopeExit clears each flag even when a call
 * leaves early.
 */
#include "app/ToolGradients.h"

#include <algorithm>

#include "app/GradientListCore.h"
#include "app/ToneListCore.h"
#include "paint/Gradient.h"
#include "paint/GradientSet.h"
#include "platform/ScopeExit.h"

namespace tf {

void CToolGradients::Bind(CGradientListCore* strip, CGradientListCore* paneList, CToneListCore* toneStrip) {
  strip_ = strip;
  pane_ = paneList;
  tones_ = toneStrip;
}

void CToolGradients::GradListChange(bool fromPaneList) {
  // A list change that arrives while one is being handled returns here, so the two lists'
  // selections don't chase each other.
  if (inListChange_) return;
  inListChange_ = true;
  {
    ScopeExit clear([this] { inListChange_ = false; });
    if (strip_ != nullptr && strip_->GetCount() > 0) {
      if (fromPaneList && pane_ != nullptr) {
        strip_->SelectItem(pane_->CurrentIndex(), true);
      } else if (pane_ != nullptr) {
        pane_->SelectItem(strip_->CurrentIndex(), true);
      }
      LoadGradAttr();
    }
  }
  // Outside the inner block, so inListChange_ is already false when refresh runs, and a list
  // change caused by refreshing is handled normally.
  if (refresh) refresh();
}

void CToolGradients::LoadGradAttr() {
  if (strip_ == nullptr || inAttrLoad_) return;
  inAttrLoad_ = true;
  ScopeExit clear([this] { inAttrLoad_ = false; });
  SGradOption o;
  strip_->GetItemOptions(o);
  SGradAttrControls c;
  c.own = o.ownOptions != 0;
  // A count below 1 shows as 1; 0 or -3 both become 1.
  c.repeat = std::max<int32_t>(1, o.repeatCount);
  // Only exactly 1 turns a toggle on; any other value reads as off.
  c.infinite = o.endless == 1;
  // A stored shape of 5 shows as 3, no button pressed.
  c.shape = o.shape <= 2 ? o.shape : 3;
  c.roundTrip = o.mirror == 1;
  if (showAttr) showAttr(c, strip_->GetCurrentGradient());
}

void CToolGradients::GradAttrChange(const SGradAttrControls& c) {
  if (strip_ == nullptr || inAttrLoad_) return;
  SGradOption o;
  // The option starts from InitGradOption, and only the five fields the controls cover are
  // overwritten.
  InitGradOption(o);
  o.ownOptions = c.own ? 1 : 0;
  o.repeatCount = std::max<int32_t>(1, c.repeat);
  o.endless = c.infinite ? 1 : 0;
  // Negative shapes, like those above 2, are stored as 3.
  o.shape = static_cast<uint8_t>(c.shape >= 0 && c.shape <= 2 ? c.shape : 3);
  o.mirror = c.roundTrip ? 1 : 0;
  strip_->SetItemOptions(o);
  // Reloading puts the clamped values back into the controls: a repeat of 0 comes back as 1.
  LoadGradAttr();
}

void CToolGradients::ToneListChange() {
  if (inToneChange_) return;
  inToneChange_ = true;
  ScopeExit clear([this] { inToneChange_ = false; });
  // applyTool runs only when the tone strip holds at least one item.
  if (tones_ != nullptr && tones_->GetCount() > 0 && applyTool) applyTool();
}

void CToolGradients::Step(int32_t delta) {
  // The pane's list is preferred; the strip is used only when no pane is bound.
  CGradientListCore* list = pane_ != nullptr ? pane_ : strip_;
  if (list == nullptr) return;
  const int32_t to = list->CurrentIndex() + delta;
  // A step past either end is dropped, so the selection stays on the first or last item.
  if (list->IsValidIndex(to)) list->SelectItem(to, true);
}

std::string CToolGradients::CurrentName() const {
  if (strip_ == nullptr) return {};
  const int32_t i = strip_->CurrentIndex();
  return strip_->IsValidIndex(i) ? strip_->GetItemText(i) : std::string();
}

bool CToolGradients::CanInsert() const { return pane_ != nullptr && pane_->CanInsertAt(-1); }
bool CToolGradients::CanDelete() const { return pane_ != nullptr && pane_->CanDelete(pane_->CurrentIndex()); }

}  // namespace tf
