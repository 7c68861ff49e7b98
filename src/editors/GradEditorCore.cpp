// The gradient editor's logic.
#include "editors/GradEditorCore.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "toolwindow/GradientListCore.h"
#include "controls/GradientStops.h"
#include "paint/GradientSet.h"

namespace tf {

// Until Bind stores a bar, bar_ is null and ValueChange returns at once, so these handlers can
// fire during construction without touching anything.
CGradEditorCore::CGradEditorCore(CGradMngr& set, const SColorValue& foreground, const SColorValue& background)
    : CSetEditorCore(set), foreground_(foreground), background_(background) {
  numRepeat.Load(EditorNumProps(1, 1, 500));
  numPosition.Load(EditorNumProps(0, 0, 100));
  numLOpaque.Load(EditorNumProps(100, 0, 100));
  numROpaque.Load(EditorNumProps(100, 0, 100));
  numRepeat.OnChange = [this](TNumMngr*) { ValueChange(Sender::kRepeat); };
  numPosition.OnChange = [this](TNumMngr*) { ValueChange(Sender::kPosition); };
  numLOpaque.OnChange = [this](TNumMngr*) { ValueChange(Sender::kLeftOpacity); };
  numROpaque.OnChange = [this](TNumMngr*) { ValueChange(Sender::kRightOpacity); };
  controls_.rightSlider = 1.0f;
}

// The order matters: the bar must be stored before GradientSelected runs, because that call
// returns early while list_ or bar_ is null. Colours are set under busy_ so any change the bar
// reports back returns from ValueChange without enabling Apply.
void CGradEditorCore::Bind(CGradientListCore& list, CGradientStops& bar) {
  bar_ = &bar;
  bar_->SetCapacity(kGradEditorStopCapacity);
  {
    ScopedBusy busy(busy_);
    bar_->SetForeground(foreground_);
    bar_->SetBackground(background_);
  }
  list_ = &list;
  SetListView(&list);
  GradientSelected();
}

CGradEditorCore::~CGradEditorCore() {
  // The handlers capture this, and the number models are members destroyed after this body, so
  // clearing them first keeps any late change from calling back into a half-destroyed editor.
  for (TNumMngr* m : {&numRepeat, &numPosition, &numLOpaque, &numROpaque}) m->OnChange = nullptr;
  Close();
}

void CGradEditorCore::Changed() {
  if (OnChanged) OnChanged();
}

const CGradObj* CGradEditorCore::Working() const { return set_.WorkingCopy(); }

// Join 1 is handled as the right stop of a pair: s steps back one and the join is read again from
// that stop, so selecting stop 4 with join 1 yields s = 3 and stop 3's join. Without a bar the
// results are -1 and 255, which every caller treats as no stop.
void CGradEditorCore::SelectedStop(int32_t& s, uint8_t& join) const {
  if (bar_ == nullptr) {
    s = -1;
    join = 255;
    return;
  }
  s = bar_->SelectIndex();
  join = bar_->GetStopJoin(s);
  if (join == 1) {
    --s;
    join = bar_->GetStopJoin(s);
  }
}

// Starts from InitGradOption's defaults, so fields the controls do not cover keep them; the repeat
// count is the number model's value rounded.
SGradOption CGradEditorCore::OptionsFromControls() const {
  SGradOption o;
  InitGradOption(o);
  o.ownOptions = unique_ ? 1 : 0;
  o.shape = shape_;
  o.mirror = around_ ? 1 : 0;
  o.endless = infinity_ ? 1 : 0;
  o.repeatCount = RoundField(numRepeat.Value());
  return o;
}

// Runs under busy_ so SetValue's OnChange does not come back as a kRepeat edit. Shapes above 2
// fall back to 0, and mirror and endless count only when exactly 1, so endless 2 loads as off.
void CGradEditorCore::LoadOptions(const SGradOption& options) {
  ScopedBusy busy(busy_);
  unique_ = options.ownOptions != 0;
  shape_ = options.shape <= 2 ? options.shape : 0;
  around_ = options.mirror == 1;
  infinity_ = options.endless == 1;
  numRepeat.SetValue(static_cast<float>(options.repeatCount));
}

// An unchanged name returns before ValueChange, so retyping the same text neither enables Apply
// nor rewrites the working copy.
void CGradEditorCore::SetName(const std::string& cp932) {
  if (busy_ || cp932 == name_) return;
  name_ = cp932;
  ValueChange(Sender::kName);
}

void CGradEditorCore::SetShape(int32_t shape) {
  if (busy_ || shape < 0 || shape > 2) return;
  shape_ = static_cast<uint8_t>(shape);
  ValueChange(Sender::kShape);
}

void CGradEditorCore::SetAround(bool on) {
  if (busy_) return;
  around_ = on;
  ValueChange(Sender::kAround);
}

void CGradEditorCore::SetInfinity(bool on) {
  if (busy_) return;
  infinity_ = on;
  ValueChange(Sender::kInfinity);
}

void CGradEditorCore::SetUnique(bool on) {
  if (busy_) return;
  unique_ = on;
  ValueChange(Sender::kUnique);
}

// Kinds above kStopBackground are ignored; the kind chooses the sender, so the own colour kind
// also pushes the left colour into the stop.
void CGradEditorCore::SetLeftKind(uint8_t kind) {
  if (busy_ || kind > kStopBackground) return;
  controls_.leftKind = kind;
  ValueChange(kind == kStopOwnColor ? Sender::kLeftFixed : kind == kStopForeground ? Sender::kLeftFore : Sender::kLeftBack);
}

void CGradEditorCore::SetRightKind(uint8_t kind) {
  if (busy_ || kind > kStopBackground) return;
  controls_.rightKind = kind;
  ValueChange(kind == kStopOwnColor ? Sender::kRightFixed
                                    : kind == kStopForeground ? Sender::kRightFore : Sender::kRightBack);
}

void CGradEditorCore::SetLeftColour(const SColorValue& colour) {
  if (busy_) return;
  controls_.leftColour = colour;
  ValueChange(Sender::kLeftCell);
}

void CGradEditorCore::SetRightColour(const SColorValue& colour) {
  if (busy_) return;
  controls_.rightColour = colour;
  ValueChange(Sender::kRightCell);
}

// NaN and infinities are dropped; other positions are clamped, so 1.3 becomes 1.0.
void CGradEditorCore::SetLeftSlider(float position) {
  if (busy_ || !std::isfinite(position)) return;
  controls_.leftSlider = std::clamp(position, 0.0f, 1.0f);
  ValueChange(Sender::kLeftSlider);
}

void CGradEditorCore::SetRightSlider(float position) {
  if (busy_ || !std::isfinite(position)) return;
  controls_.rightSlider = std::clamp(position, 0.0f, 1.0f);
  ValueChange(Sender::kRightSlider);
}

// Runs under busy_ because SetRange and SetValue fire the number models' OnChange, which would
// otherwise loop into ValueChange. With no valid stop the kind and colour fields keep their last
// values; only the row and cell flags turn off.
void CGradEditorCore::UpdateStopControls() {
  if (closed_ || bar_ == nullptr) return;
  ScopedBusy busy(busy_);
  int32_t s;
  uint8_t j;
  SelectedStop(s, j);
  SControls& c = controls_;
  const bool valid = bar_->IsValidIndex(s);
  const int32_t selected = bar_->SelectIndex();
  // The end test uses the raw selection, not s: with 5 stops, selecting 0 or 4 hides the position
  // row because the bar's ends do not move.
  const bool end = selected == 0 || selected == bar_->GetCount() - 1;
  c.positionRow = valid && !end;
  c.leftRow = valid;
  c.unionLeft = valid && bar_->CanUnionLeft(s);
  c.unionRight = valid && bar_->CanUnionRight(s);
  if (valid) {
    float from = 0, to = 1, position = 0;
    bar_->GetMoveRange(s, from, to);
    bar_->GetStopPosition(s, position);
    // Bar positions run 0..1 and the field shows percent: a stop at 0.4 movable between 0.25 and
    // 0.6 shows 40 within 25..60.
    numPosition.SetRange(nullptr, position * 100.0f, from * 100.0f, to * 100.0f);
    const TGradientEditPos& stop = bar_->GetStop(s);
    numLOpaque.SetValue(stop.opacity * 100.0f);
    c.leftSlider = stop.opacity;
    c.leftKind = stop.kind;
    c.leftColour = stop.colour;
  }
  c.leftCell = valid && c.leftKind == kStopOwnColor;
  c.joint = valid && j == 2;
  if (c.joint) {
    // Only a joined pair reaches here, so s + 1 is the pair's right stop.
    const TGradientEditPos& right = bar_->GetStop(s + 1);
    numROpaque.SetValue(right.opacity * 100.0f);
    c.rightSlider = right.opacity;
    c.rightKind = right.kind;
    c.rightColour = right.colour;
  }
  c.rightCell = c.joint && c.rightKind == kStopOwnColor;
}

// Copies the bar's stops and the name into the working copy's stop group; without a working copy
// or its stops nothing is written.
void CGradEditorCore::WriteWorking() {
  CGradObj* w = set_.WorkingCopy();
  if (bar_ == nullptr) return;
  if (w == nullptr || w->Stops() == nullptr) return;
  bar_->SaveToColorSlotGroup(*w->Stops());
  w->Stops()->SetName(name_);
}

// Three steps: the edit goes into the bar under busy_, the controls are read back from the bar,
// then the bar is written to the working copy and OnChanged fires. Re-entrant calls from the bar
// or the number models return at the busy_ test.
void CGradEditorCore::ValueChange(Sender sender) {
  if (busy_ || closed_ || bar_ == nullptr) return;
  bool enable = true;
  {
    ScopedBusy busy(busy_);
    int32_t s;
    uint8_t j;
    SelectedStop(s, j);
    const bool valid = bar_->IsValidIndex(s);
    const bool joint = valid && j == 2;
    // Maps a 0..1 slider onto the model's range: with 0..100, position 0.4 sets 40.
    auto opacityFromSlider = [](TNumMngr& model, float position) {
      model.SetValue(model.ValueMin() + position * (model.ValueMax() - model.ValueMin()));
    };
    switch (sender) {
      case Sender::kPosition:
        if (valid) bar_->MoveStop(s, numPosition.Value() / 100.0f);
        break;
      case Sender::kLeftCell:
        if (valid) bar_->SetStopColor(controls_.leftColour, s);
        break;
      case Sender::kLeftFixed:
        if (valid) {
          bar_->SetStopKind(kStopOwnColor, s);
          bar_->SetStopColor(controls_.leftColour, s);
        }
        break;
      case Sender::kLeftFore:
      case Sender::kLeftBack:
        if (valid) bar_->SetStopKind(sender == Sender::kLeftFore ? kStopForeground : kStopBackground, s);
        break;
      case Sender::kLeftOpacity:
        // The slider follows the field's position, and the stop takes the percent as a fraction,
        // so 75 sets opacity 0.75.
        controls_.leftSlider = numLOpaque.GetPosition();
        if (valid) bar_->SetStopOpacity(s, numLOpaque.Value() / 100.0f);
        break;
      case Sender::kLeftSlider:
        opacityFromSlider(numLOpaque, controls_.leftSlider);
        if (valid) bar_->SetStopOpacity(s, controls_.leftSlider);
        break;
      // Every right-side sender acts only on a joined pair, and always on s + 1.
      case Sender::kRightCell:
        if (joint) bar_->SetStopColor(controls_.rightColour, s + 1);
        break;
      case Sender::kRightFixed:
        if (joint) {
          bar_->SetStopKind(kStopOwnColor, s + 1);
          bar_->SetStopColor(controls_.rightColour, s + 1);
        }
        break;
      case Sender::kRightFore:
      case Sender::kRightBack:
        if (joint) bar_->SetStopKind(sender == Sender::kRightFore ? kStopForeground : kStopBackground, s + 1);
        break;
      case Sender::kRightOpacity:
        controls_.rightSlider = numROpaque.GetPosition();
        if (joint) bar_->SetStopOpacity(s + 1, numROpaque.Value() / 100.0f);
        break;
      case Sender::kRightSlider:
        opacityFromSlider(numROpaque, controls_.rightSlider);
        if (joint) bar_->SetStopOpacity(s + 1, controls_.rightSlider);
        break;
      case Sender::kShape:
      case Sender::kAround:
      case Sender::kRepeat:
      case Sender::kInfinity:
      case Sender::kUnique: {
        const SGradOption options = OptionsFromControls();
        if (list_ != nullptr) list_->SetItemOptions(options);
        // Shared options belong to the set at once: only a gradient's own ones wait for Apply.
        enable = options.ownOptions != 0 || sender == Sender::kUnique;
        break;
      }
      // Nothing to push into the bar; these still refresh the controls, enable Apply and rewrite
      // the working copy below.
      case Sender::kBar:
      case Sender::kName:
        break;
    }
  }
  // Read back after the edit so the controls show what the bar now holds for the selected stop.
  UpdateStopControls();
  if (enable) SetApplyEnabled(true);
  {
    ScopedBusy busy(busy_);
    WriteWorking();
  }
  Changed();
}

// applying_ is set while WriteWorkingCopy assigns into the list, so a list change raised by that
// assignment does not reload the editor. A load disables Apply, because the controls now match the
// selected gradient.
void CGradEditorCore::GradientSelected() {
  if (busy_ || applying_ || closed_ || list_ == nullptr || bar_ == nullptr) return;
  const CGradObj* w = set_.GetWorkingCopy();
  controls_.hasGradient = w != nullptr;
  if (w != nullptr && w->Stops() != nullptr) {
    ScopedBusy busy(busy_);
    name_ = w->Stops()->Name();
    bar_->SetColorSlotGroup(w->Stops());
    LoadOptions(w->Options());
  }
  if (w != nullptr) UpdateStopControls();
  SetApplyEnabled(false);
  UpdatePathLabel();
  Changed();
}

// Assigns a fresh copy of the working copy, not the working copy itself; it fails without a copy,
// its stops or a current gradient, and then leaves the set's modified flag alone.
bool CGradEditorCore::WriteWorkingCopy() {
  if (closed_ || list_ == nullptr) return false;
  const CGradObj* w = set_.WorkingCopy();
  std::unique_ptr<CGradObj> copy = w != nullptr ? CGradObj::CreateCopy(*w) : nullptr;
  if (copy == nullptr || copy->Stops() == nullptr || list_->GetCurrentGradient() == nullptr) return false;
  applying_ = true;
  list_->AssignToSelected(*copy);
  applying_ = false;
  list_->EnsureCurrentVisible(true);
  set_.SetModified(true);
  Changed();
  return true;
}

// closed_ makes this run once and stops ValueChange, UpdateStopControls, GradientSelected and
// WriteWorkingCopy from acting afterwards.
void CGradEditorCore::Close() {
  if (closed_) return;
  closed_ = true;
  // The working copy holds the unapplied edits: it follows the current gradient again.
  set_.GetWorkingCopy();
}

void CGradEditorCore::UnionLeft() {
  if (bar_ == nullptr) return;
  int32_t s;
  uint8_t j;
  SelectedStop(s, j);
  if (bar_->CanUnionLeft(s)) bar_->UnionLeft(s);
}

void CGradEditorCore::UnionRight() {
  if (bar_ == nullptr) return;
  int32_t s;
  uint8_t j;
  SelectedStop(s, j);
  if (bar_->CanUnionRight(s)) bar_->UnionRight(s);
}

// Join 0 (not joined) and 255 (no bar) are ignored. After the unjoin the selection moves to s + 1,
// the former right stop.
void CGradEditorCore::Disunion() {
  int32_t s;
  uint8_t j;
  SelectedStop(s, j);
  if (bar_ == nullptr || !bar_->IsValidIndex(s) || j == 0 || j == 255) return;
  bar_->Unjoin(s);
  bar_->SetSelectIndex(s + 1);
}

// positionRow is only set true by UpdateStopControls after its bar_ null test, so bar_ is set
// whenever this passes.
void CGradEditorCore::Center() {
  if (!controls_.positionRow) return;
  int32_t s;
  uint8_t j;
  SelectedStop(s, j);
  bar_->CenterStop(s);
}

void CGradEditorCore::Flip() {
  if (!controls_.hasGradient || bar_ == nullptr) return;
  bar_->Reverse();
}

// The selected stop needs a following stop to split the span up to it. The sum is widened to 64
// bits so a huge parts cannot overflow: with 250 stops, 6 parts pass and 7 fail.
bool CGradEditorCore::CanSplit(int32_t parts) const {
  int32_t s;
  uint8_t j;
  SelectedStop(s, j);
  return bar_ != nullptr && s >= 0 && s < bar_->GetCount() - 1 && parts >= 2 && int64_t{bar_->GetCount()} + parts <= kGradEditorStopCapacity;
}

void CGradEditorCore::Split(int32_t parts) {
  if (!CanSplit(parts)) return;
  int32_t s;
  uint8_t j;
  SelectedStop(s, j);
  bar_->Subdivide(s, parts);
}

bool CGradEditorCore::SplitCustom() {
  if (!CanSplit(2) || !askSplitCount) return false;
  // With 250 stops the limit is min(16, 6) = 6; CanSplit(2) above has already made sure at least 2
  // fit.
  const int32_t limit = std::min(kGradEditorMaxSplit, kGradEditorStopCapacity - bar_->GetCount());
  int32_t count = 0;
  if (!askSplitCount(limit, count)) return false;
  // The asker's answer is checked again, so a count outside 2..limit does nothing.
  if (count < 2 || count > limit) return false;
  Split(count);
  return true;
}

// Pairs per side: kL1 copies s - 1 into s; kR1 copies the next stop past a joined partner into s
// (selected 3, joined, takes 5); kL2 copies s - 1 into s + 1; kR2 copies s + 2 into s + 1.
bool CGradEditorCore::CopyStops(CopySide side, int32_t& target, int32_t& source) const {
  int32_t s;
  uint8_t j;
  SelectedStop(s, j);
  target = source = -1;
  switch (side) {
    case CopySide::kL1:
      target = s;
      source = s - 1;
      break;
    case CopySide::kR1:
      // Past its own joined partner.
      target = s;
      source = j == 2 ? s + 2 : s + 1;
      break;
    case CopySide::kL2:
      target = s + 1;
      source = s - 1;
      break;
    case CopySide::kR2:
      target = s + 1;
      source = s + 2;
      break;
  }
  return bar_ != nullptr && bar_->IsValidIndex(target) && bar_->IsValidIndex(source);
}

// Checks only the selected stop and its neighbour on that side; CopyColour and ExchangeColour
// check the exact pair again through CopyStops.
bool CGradEditorCore::CanCopy(CopySide side) const {
  int32_t s;
  uint8_t j;
  SelectedStop(s, j);
  const bool left = side == CopySide::kL1 || side == CopySide::kL2;
  return bar_ != nullptr && bar_->IsValidIndex(s) && bar_->IsValidIndex(left ? s - 1 : s + 1);
}

void CGradEditorCore::CopyColour(CopySide side) {
  int32_t target = -1, source = -1;
  if (CopyStops(side, target, source)) bar_->CopyStop(target, source);
}

void CGradEditorCore::ExchangeColour(CopySide side) {
  int32_t target = -1, source = -1;
  if (CopyStops(side, target, source)) bar_->SwapStops(target, source);
}

}  // namespace tf
