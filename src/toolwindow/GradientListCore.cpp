// The gradient list's logic.
#include "toolwindow/GradientListCore.h"

#include <algorithm>

#include "toolwindow/ColourPaneCore.h"
#include "toolwindow/PresetPopupCore.h"
#include "paint/GradientSet.h"
#include "platform/Debug.h"
#include "platform/ResourceText.h"
#include "platform/Warning.h"

namespace tf {

namespace {
// The installed services, not owned by the list. Null until SetGradientListServices installs one.
GradientListServices* g_gradientServices = nullptr;
}  // namespace

// Returns the services this call replaced, so the caller can put them back later.
GradientListServices* SetGradientListServices(GradientListServices* services) {
  GradientListServices* former = g_gradientServices;
  g_gradientServices = services;
  return former;
}

GradientListServices* GetGradientListServices() { return g_gradientServices; }

SGradOption SanitiseGradOption(const SGradOption& option) {
  SGradOption o = option;
  // repeatCount passes through unchanged.
  if (o.shape > kGradCircular) o.shape = kGradLinear;
  if (o.mirror > 1) o.mirror = 0;
  if (o.endless > 1) o.endless = 0;
  return o;
}

CGradientListCore::CGradientListCore() {
  checker_ = 1;
  // 1023 sets style bits 0 through 9.
  allowedStyles_ = 1023;
  margin_ = frame_ = 1;
  SetDisplayStyle(kStyleIconNormal);
}

CGradientListCore::~CGradientListCore() { FreePopup(); }

// render_ is reused as scratch for every item and resized to the cell before each sample. Nothing
// is drawn when there is no gradient, the cell is empty or the resize fails.
void CGradientListCore::DrawItemImage(TMemoryGraphic& image, const TRect& rect, uint32_t, int32_t index) {
  const CGradObj* gradient = GetGradient(index);
  const int32_t w = rect.right - rect.left, h = rect.bottom - rect.top;
  if (gradient == nullptr || w <= 0 || h <= 0 || !image.IsValid()) return;
  if (!render_.Resize(w, h)) return;
  SGradOption option;
  // A gradient with its own options is drawn with them. Any other gradient is drawn with the
  // list's view options.
  if (gradient->Options().ownOptions != 0)
    option = gradient->Options();
  else
    GetViewOptions(option);
  if (!DrawGradientSample(render_, *gradient, option)) return;
  // Copied without blending, alpha included: the checkerboard shows through.
  for (int32_t y = 0; y < h; ++y) {
    const int32_t gy = rect.top + y;
    // Rows and columns outside the target image are skipped, so a cell partly off the surface is
    // clipped, not wrapped.
    if (gy < 0 || gy >= image.Height()) continue;
    uint32_t* row = image.ScanLine(gy);
    for (int32_t x = 0; x < w; ++x) {
      const int32_t gx = rect.left + x;
      if (gx >= 0 && gx < image.Width()) row[gx] = render_.GetPixel(x, y);
    }
  }
}

// Without a bound set every item gets flags 15; with a set, none. SetItemText tests kItemNoRename
// among these flags.
uint32_t CGradientListCore::GetItemFlags(int32_t) { return set_ == nullptr ? 15u : 0u; }

std::string CGradientListCore::GetItemText(int32_t index) {
  const CGradObj* gradient = GetGradient(index);
  return gradient != nullptr && gradient->Stops() != nullptr ? gradient->Stops()->Name() : std::string();
}

void CGradientListCore::SetItemText(int32_t index, const std::string& text) {
  CGradObj* gradient = GetGradient(index);
  // The rename marks the list modified and fires the change notification only when it actually
  // reaches the stops.
  if (gradient == nullptr || gradient->Stops() == nullptr || (GetItemFlags(index) & kItemNoRename) != 0) return;
  gradient->Stops()->SetName(text);
  SetModified(true);
  NotifyChange();
}

// Each selection fetches the set's working copy again. GetItemOptions, SetItemOptions and
// GetWorkingGradient all read that copy.
void CGradientListCore::AfterSelect() { set_->GetWorkingCopy(); }

bool CGradientListCore::NewItem(bool redraw) {
  // Goes through the installed services; without any, RunEditorOf gets the message shown. redraw
  // is handed on unchanged.
  return RunEditorOf(g_gradientServices, &GradientListServices::EditNewGradient,
                     "No gradient editor is installed: no gradient was added.\n", redraw);
}

bool CGradientListCore::EditItem(int32_t) {
  return RunEditorOf(g_gradientServices, &GradientListServices::ShowGradEditor,
                     "No gradient editor is installed: the gradient was not edited.\n", true);
}

bool CGradientListCore::InsertCopy(CListViewCore* destination, int32_t index, int32_t sourceIndex, bool redraw) {
  // The source gradient is duplicated with CreateCopy, and the target list stores the copy at
  // index through PutGradient.
  return InsertCopyWith<CGradientListCore>(
      destination, index, sourceIndex, GetGradient(sourceIndex),
      [](const CGradObj& source) { return CGradObj::CreateCopy(source); },
      [&](CGradientListCore& target, std::unique_ptr<CGradObj> copy) {
        return target.PutGradient(index, std::move(copy), redraw);
      });
}

void CGradientListCore::BindSet(CGradMngr* set) {
  StoreSet(set);
  if (set_ != nullptr) {
    SGradOption options;
    set_->GetOptions(options);
    // The set's options become the view options. ApplyOptions then writes them back to the set and
    // repaints.
    ApplyOptions(options);
  }
  SetBound();
}

void CGradientListCore::GetViewOptions(SGradOption& out) const {
  InitGradOption(out);
  out.shape = shape_;
  out.mirror = roundTrip_;
  out.endless = infinite_;
  out.repeatCount = repeat_;
  // ownOptions 0 marks these as the shared options, not any single gradient's.
  out.ownOptions = 0;
}

void CGradientListCore::ApplyOptions(const SGradOption& options) {
  // Sanitised first, so a shape of 3 or more becomes linear before it is stored or shared.
  const SGradOption o = SanitiseGradOption(options);
  shape_ = o.shape;
  roundTrip_ = o.mirror;
  infinite_ = o.endless;
  repeat_ = o.repeatCount;
  if (set_ != nullptr) {
    SGradOption shared;
    GetViewOptions(shared);
    set_->SetOptions(shared);
  }
  Repaint();
  NotifyChange();
}

void CGradientListCore::GetItemOptions(SGradOption& out) const {
  InitGradOption(out);
  // Falls back to the default options when no set or working copy exists.
  if (set_ != nullptr && set_->WorkingCopy() != nullptr) out = set_->WorkingCopy()->Options();
}

void CGradientListCore::SetItemOptions(const SGradOption& given) {
  CGradObj* current = GetCurrentGradient();
  // A non-null current gradient implies set_ is bound, so dereferencing set_ here follows from the
  // first test.
  if (current == nullptr || set_->WorkingCopy() == nullptr) return;
  const SGradOption options = SanitiseGradOption(given);
  // The working copy takes the options first. If that fails, a warning is shown and neither the
  // gradient nor the view options change.
  if (!set_->SetWorkingOptions(options, true)) {
    ShowWarning(Tx(TextId::ListOperationFailed));
    return;
  }
  if (options.ownOptions != 0) {
    current->SetOptions(set_->WorkingCopy()->Options());
    Repaint();
    NotifyChange();
  } else {
    current->SetOptions(options);
    ApplyOptions(options);
  }
}

bool CGradientListCore::SetForeBack(uint32_t foreground, uint32_t background) {
  if (set_ == nullptr || set_->Count() == 0) return false;
  // The stops keep red in byte 0: each colour is turned once, the stops' sources kept.
  set_->SetDynamicColors(PixelToProfileColour(foreground) & 0xFFFFFFu, PixelToProfileColour(background) & 0xFFFFFFu);
  set_->GetWorkingCopy();
  Repaint();
  NotifyChange();
  return true;
}

CGradObj* CGradientListCore::GetGradient(int32_t index) { return IsValidIndex(index) ? set_->GetItem(index) : nullptr; }

CGradObj* CGradientListCore::GetCurrentGradient() {
  // With the selection option off there is never a current gradient.
  return set_ != nullptr && (options_ & kLvSelection) != 0 ? set_->Current() : nullptr;
}

CGradObj* CGradientListCore::GetWorkingGradient() { return set_ != nullptr ? set_->WorkingCopy() : nullptr; }

CColorSlotGroup* CGradientListCore::GetWorkingStops() {
  CGradObj* working = GetWorkingGradient();
  return working != nullptr ? working->Stops() : nullptr;
}

void CGradientListCore::AssignGradient(int32_t index, const CGradObj& gradient) {
  CGradObj* target = GetGradient(index);
  if (target == nullptr) return;
  target->Assign(gradient);
  SetModified(true);
  NotifyChange();
}

void CGradientListCore::AssignToSelected(const CGradObj& gradient) {
  // GetSelected's index goes through AssignGradient, which ignores an invalid one.
  if ((options_ & kLvSelection) != 0) AssignGradient(GetSelected(), gradient);
}

bool CGradientListCore::AddGradient(std::unique_ptr<CGradObj> gradient, bool redraw) {
  // Passes -1 as the index to PutEntry; PutGradient passes the caller's index.
  return PutEntry(-1, std::move(gradient), redraw);
}

bool CGradientListCore::PutGradient(int32_t index, std::unique_ptr<CGradObj> gradient, bool redraw) {
  return PutEntry(index, std::move(gradient), redraw);
}

}  // namespace tf
