/*
 * Answers the documents' requests from the application profile and, when there is one, the tool
 * window. The constructor points the recording stroke source at the tool window's stroke and wraps
 * its tone manager in a recorded tone set. The methods that use the tool window return null, or
 * fall back to the profile's presets or the base host's colours, when it is absent.
 */
#include "app/AppPaperHost.h"

#include "program/AppPresetSettings.h"
#include "program/AppProfile.h"
#include "docwindow/ToolWindow.h"
#include "paint/Stroke.h"
#include "events/ToneSetSources.h"
#include "paint/GradientSet.h"

namespace tf {

CAppPaperHost::CAppPaperHost(CAppProfile& profile, ToolWindow* toolWindow)
    : profile_(profile), toolWindow_(toolWindow) {
  if (toolWindow_ != nullptr) {
    stroke_.SetStroke(&toolWindow_->GetStroke());
    // Without a tone manager no tone set is made, so MainRecordedTones returns null.
    if (CToneMngr* tones = toolWindow_->GetToneMngr()) tones_ = std::make_unique<CRecordedToneSet>(*tones);
  }
}

CAppPaperHost::~CAppPaperHost() = default;

SPaperSettings CAppPaperHost::Settings() {
  SPaperSettings s;
  s.undoMax = profile_.undoMax;
  s.gridW = profile_.gridW;
  s.gridH = profile_.gridH;
  s.gridColor = profile_.GridColor;
  s.titleFullpath = profile_.titleFullpath;
  s.shortcutMode = profile_.ShortcutMode;
  s.fillLimit = profile_.fillLimit;
  s.fillTarget = profile_.fillTarget != 0;
  s.fillAntiAlias = profile_.fillAntiAlias;
  s.wandLimit = profile_.wandLimit;
  s.wandTarget = profile_.wandTarget != 0;
  s.wandAntiAlias = profile_.wandAntiAlias;
  return s;
}

IRecordedStroke* CAppPaperHost::MainRecordedStroke() { return toolWindow_ != nullptr ? &stroke_ : nullptr; }

IRecordedTones* CAppPaperHost::MainRecordedTones() { return tones_.get(); }

SGradOption CAppPaperHost::CurrentGradientOptions() {
  if (toolWindow_ != nullptr) {
    if (CGradMngr* gradients = toolWindow_->GetGradMngr()) {
      SGradOption options;
      gradients->GetOptions(options);
      return options;
    }
  }
  // With no tool window or no gradient set, the options come from the profile's preset settings.
  return CAppPresetSettings(profile_).GradientOptions();
}

CGradMngr* CAppPaperHost::MainGradMngr() { return toolWindow_ != nullptr ? toolWindow_->GetGradMngr() : nullptr; }

bool CAppPaperHost::ToolColours(uint32_t& foreground, uint32_t& background) {
  if (toolWindow_ == nullptr) return PaperHost::ToolColours(foreground, background);
  const TStroke& stroke = toolWindow_->GetStroke();
  // The high byte is forced to 0xFF, so both colours come out opaque whatever alpha the stroke
  // holds.
  foreground = stroke.GetColor() | 0xFF000000u;
  background = stroke.GetBackColor() | 0xFF000000u;
  return true;
}

}  // namespace tf
