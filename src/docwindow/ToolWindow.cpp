/*
 * Keeps the registered tool-window factory and falls back to InterimToolWindow, whose pen settings
 * it also implements. CreateToolWindow asks the factory first and uses the interim window when
 * none is set or the factory returns null. The interim window owns a stroke, a pencil paint
 * parameter (kind 9) and a nib object. ApplyTool pushes them through SetupPen into the bound
 * document's stroke manager and the owner's renderer, then stores the tool opacity. SetupPenFrom
 * is the pipeline behind SetupPen, and PenLockedFor blocks it during playback.
 */
#include "docwindow/ToolWindow.h"

#include <cmath>

#include "program/AppProfile.h"
#include "docwindow/MainFormCore.h"
#include "paint/NibPreset.h"
#include "paint/PaintParam.h"
#include "paint/PenRender.h"
#include "paint/Stroke.h"
#include "paint/StrokeMngr.h"
#include "paper/Paper.h"
#include "platform/Debug.h"
#include "raster/ColorConvert.h"

namespace tf {

namespace {
ToolWindowFactory& Factory() {
  // A function-local static is created on first use, so registering a factory does not depend on
  // static initialisation order.
  static ToolWindowFactory factory;
  return factory;
}
}  // namespace

ToolWindowFactory SetToolWindowFactory(ToolWindowFactory factory) {
  // The previous factory is moved out before the assignment, so the caller gets it back to restore
  // later.
  ToolWindowFactory before = std::move(Factory());
  Factory() = std::move(factory);
  return before;
}

std::unique_ptr<ToolWindow> CreateToolWindow(ToolWindowOwner& owner) {
  if (Factory()) {
    // A factory that returns null falls through to the interim window with a debug note.
    if (std::unique_ptr<ToolWindow> window = Factory()(owner)) return window;
    DebugOut("The tool window could not be made; the interim tool window stands in.\n");
  }
  return std::make_unique<InterimToolWindow>(owner);
}

void FreeToolWindow(std::unique_ptr<ToolWindow>& window) { window.reset(); }

InterimToolWindow::InterimToolWindow(ToolWindowOwner& owner)
    : owner_(owner),
      stroke_(std::make_unique<TStroke>(2)),
      param_(std::make_unique<TPaintParam>(9)),
      penShape_(std::make_unique<CPenShapeObj>()) {
  param_->ApplyToStroke(*stroke_);
  const CAppProfile& profile = AppProfile();
  // The paint parameter is applied first; then the stroke's colours are set from the settings'
  // foreground and background.
  stroke_->SetColor(ColorToBGRA(profile.fgCol, 0));
  stroke_->SetBackColor(ColorToBGRA(profile.bgCol, 0));
  // The outline extent is the effective width rounded up, at least 1: 2.3 gives 3, and 0.4 gives
  // 1.
  outline_ = std::max(1, static_cast<int32_t>(std::ceil(param_->GetEffectiveWidth())));
  DebugOut("No tool window is registered: an interim tool window holds the pencil and its colours.\n");
}

InterimToolWindow::~InterimToolWindow() = default;

void InterimToolWindow::Startup() { ApplyTool(); }

void SetupPenFrom(const TPaintParam& p, TStroke& stroke, CPenShapeObj& nib, CStrokeMngr* manager,
                  CPenRender& renderer, const SPenStripToggles& toggles) {
  p.ApplyToStroke(stroke);
  // The tool box's toggles, not the item's own switches, say whether the pen paints with the
  // gradient and the tone.
  if (toggles.gradation.has_value()) stroke.SetUseGradation(*toggles.gradation, true);
  if (toggles.tone.has_value()) stroke.SetUseTone(*toggles.tone, true);
  SStrokeParam strokeParams;
  SNibShape nibShape;
  uint32_t nibFlag = 0;
  SGradeMap gradeMap;
  SPenParam penParams;
  // Every query is tried. Each manager or renderer setting is passed on only when its query
  // succeeded, and the nib object goes to the renderer last.
  const bool haveStroke = p.SaveToStrokeParam(strokeParams);
  const bool haveShape = p.GetNibShape(nibShape);
  const bool haveFlag = p.GetNibFlagWord(nibFlag);
  const bool haveMap = p.GetGradeMap(gradeMap);
  const bool havePen = p.SaveToPenParam(penParams);
  p.SaveToPenShape(&nib);
  if (manager != nullptr && haveStroke) manager->SetStrokeParams(strokeParams);
  if (haveFlag) renderer.SetNibFlag(nibFlag);
  if (haveShape) renderer.SetNibShape(nibShape);
  if (havePen) renderer.SetPenParams(penParams, 7);
  if (haveMap) renderer.SetGradeMap(gradeMap);
  renderer.SetPenShape(&nib, false, false, false);
}

bool PenLockedFor(MainFormChild* window) {
  TPaper* paper = window != nullptr ? window->Paper() : nullptr;
  const DocumentWindow* documentWindow = paper != nullptr ? paper->GetDrawWindow() : nullptr;
  // False when any link from window to document to document window is missing.
  return documentWindow != nullptr && documentWindow->IsLockedForPlayback();
}

void InterimToolWindow::SetupPen(CStrokeMngr* manager, CPenRender& renderer) {
  // While the bound window plays back, the player's pen stays in place.
  if (PenLockedFor(bound_)) return;
  SetupPenFrom(*param_, *stroke_, *penShape_, manager, renderer);
}

void InterimToolWindow::ApplyTool() {
  // Without a bound window or a renderer, only the opacity is stored.
  if (bound_ != nullptr && owner_.MainPenRender() != nullptr) {
    TPaper* paper = bound_->Paper();
    SetupPen(paper != nullptr ? paper->StrokeMngr() : nullptr, *owner_.MainPenRender());
  }
  // The opacity is raised by 0.00001 and capped at 1: 0.5 gives 0.50001, and 1.0 stays 1.0.
  AppProfile().SetToolOpacity(0, std::min(1.0f, param_->opaque + 0.00001f));
}

void InterimToolWindow::SetForeColor(uint32_t colour) { stroke_->SetColor(colour); }
void InterimToolWindow::SetBackColor(uint32_t colour) { stroke_->SetBackColor(colour); }

float InterimToolWindow::GetNibSize() { return param_->GetParametricWidth(); }

void InterimToolWindow::SetNibSize(float value) {
  param_->SetWidth(value);
  // The outline is recomputed and the settings reapplied, so the bound document gets the new size
  // at once.
  outline_ = std::max(1, static_cast<int32_t>(std::ceil(param_->GetEffectiveWidth())));
  ApplyTool();
}

void InterimToolWindow::SetToolMode(int32_t mode, bool) {
  // The document windows' temporary tools switch the mode for the length of a press.
  if (mode < 0 || mode > 32) {
    DebugOutF("The interim tool window has no tool mode %d.\n", mode);
    return;
  }
  mode_ = mode;
}

}  // namespace tf
