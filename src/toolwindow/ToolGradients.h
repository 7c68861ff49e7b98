// The tool window's gradient lists as its core reads them: the tool box's gradient strip and the
// options pane's gradient list give the gradient tool its name field and its new and delete
// buttons. The widgets and their change handlers are toolwindow/qt/ToolFormPresets.cpp's.
#pragma once
#include <string>

namespace tf {

class CGradientListCore;

class CToolGradients {
 public:
  void Bind(CGradientListCore* strip, CGradientListCore* paneList) {
    strip_ = strip;
    pane_ = paneList;
  }
  CGradientListCore* Strip() const { return strip_; }
  CGradientListCore* PaneList() const { return pane_; }

  // The current gradient's name (empty without one).
  std::string CurrentName() const;
  bool CanInsert() const;
  bool CanDelete() const;

 private:
  CGradientListCore* strip_ = nullptr;
  CGradientListCore* pane_ = nullptr;
};

}  // namespace tf
