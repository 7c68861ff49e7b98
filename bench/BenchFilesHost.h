// The main window as the open road sees it, for the benchmarks: headless document windows, made
// and freed as the road asks; and a warning box that keeps only the last text.
#pragma once
#include <algorithm>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/MainFormFiles.h"
#include "platform/Warning.h"
#include "../tests/docwindow/DrawWindowFakes.h"

namespace tf::bench {

// Three lists hold the open windows: sites and windows own the fakes and stay paired index for
// index, while owner.windows keeps raw pointers in creation order.
class BenchFilesHost final : public MainFormFilesHost {
 public:
  std::vector<TDrawWindow*> DocumentWindows() override { return owner.windows; }
  // The active window is the newest one still open, and nullptr when none is open.
  TDrawWindow* ActiveDocumentWindow() override { return owner.windows.empty() ? nullptr : owner.windows.back(); }
  TDrawWindow* CreateDrawWindow() override {
    // The site is made and sized to a 1200 x 900 client before the window, because the window is
    // built against it; pushing both lists together keeps sites[i] paired with windows[i].
    sites.push_back(std::make_unique<test::FakeSite>());
    sites.back()->client = {1200, 900};
    windows.push_back(std::make_unique<TDrawWindow>(*sites.back(), owner));
    owner.windows.push_back(windows.back().get());
    return windows.back().get();
  }
  void FreeDrawWindow(TDrawWindow* window) override {
    owner.windows.erase(std::find(owner.windows.begin(), owner.windows.end(), window));
    for (size_t i = 0; i < windows.size(); ++i) {
      if (windows[i].get() != window) continue;
      // The window is erased before its site, so it is destroyed while the site it was built
      // against still exists; only the first match is removed.
      windows.erase(windows.begin() + static_cast<std::ptrdiff_t>(i));
      sites.erase(sites.begin() + static_cast<std::ptrdiff_t>(i));
      break;
    }
  }
  void FocusDrawWindow(TDrawWindow*) override {}
  bool RenderOrViewerMode() const override { return false; }
  void AddRecentFile(const std::string&) override {}
  TDrawWindow* OpenEventWindow(const std::string&, int32_t) override { return nullptr; }
  bool RunNewDocumentDialog(TNewDocumentValue&) override { return false; }

  test::FakeOwner owner;
  std::vector<std::unique_ptr<test::FakeSite>> sites;
  std::vector<std::unique_ptr<TDrawWindow>> windows;
};

class QuietWarnings final : public WarningHost {
 public:
  // Each warning replaces the previous one, so last holds only the most recent text.
  void ShowWarning(std::string_view text) override { last = text; }
  std::string last;
};

}  // namespace tf::bench
