// The tool window's gradient and tone lists: the one-item gradient and tone strips of the tool
// box and the options pane's gradient list, kept on the same gradient, and the gradient tool's
// option controls loaded from and written to the current gradient.
#pragma once
// The widgets (palettes/ToolForm.h) bind the three lists and the two callbacks; every entry is
// guarded against the echoes of the changes it makes itself.
#include <cstdint>
#include <functional>
#include <string>

namespace tf {

class CGradObj;
class CGradientListCore;
class CToneListCore;

// The gradient tool's controls: own-settings toggle, repeat count, infinity toggle, shape
// (0 linear, 1 radial, 2 circular, 3 none pressed) and round-trip toggle.
struct SGradAttrControls {
  bool own = false;
  int32_t repeat = 1;
  bool infinite = false;
  int32_t shape = 0;
  bool roundTrip = false;
};

class CToolGradients {
 public:
  void Bind(CGradientListCore* strip, CGradientListCore* paneList, CToneListCore* toneStrip);
  CGradientListCore* Strip() const { return strip_; }
  CGradientListCore* PaneList() const { return pane_; }
  CToneListCore* ToneStrip() const { return tones_; }

  // A list's current gradient changed: the other list follows, the controls are loaded from the
  // gradient, and the options pane is refreshed (also when nothing could be done).
  void GradListChange(bool fromPaneList);
  // The controls from the strip's current gradient options.
  void LoadGradAttr();
  // The controls changed: their options go to the current gradient (with the own-settings
  // toggle) or to the whole set. Ignored while the controls are being loaded.
  void GradAttrChange(const SGradAttrControls& controls);
  // The tone strip's current tone changed: the tool is applied so that the renderer takes it.
  void ToneListChange();
  // E and R over the pane's gradient list.
  void Step(int32_t delta);
  // The current gradient's name (empty without one).
  std::string CurrentName() const;
  bool CanInsert() const;
  bool CanDelete() const;

  // Loads the controls and the preview.
  std::function<void(const SGradAttrControls& controls, const CGradObj* gradient)> showAttr;
  // RefreshOptions with layout.
  std::function<void()> refresh;
  std::function<void()> applyTool;

 private:
  CGradientListCore* strip_ = nullptr;
  CGradientListCore* pane_ = nullptr;
  CToneListCore* tones_ = nullptr;
  bool inListChange_ = false;
  bool inAttrLoad_ = false;
  bool inToneChange_ = false;
};

}  // namespace tf
