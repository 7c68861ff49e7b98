/*
 * Drives the options pane while a recording plays. LayOutPlaybackOptions turns the played
 * TPaintParam's mask bits into which controls show and where. Enter moves the mode group to the
 * hand when needed, sets the caption and refreshes. ShowStroke and ShowPen load the played
 * settings into the core's playback TPaintParam from a stroke or a recorded pen. A copy taken
 * beforehand is compared with SamePaintSettings, and Redraw lays out and reloads the pane only
 * when the settings or the gradient and tone use flags differ, counting each redraw.
 */
#include "toolwindow/PlaybackPenView.h"

#include <cstring>

#include "controls/AspectRotation.h"
#include "toolwindow/ToolSelect.h"
#include "paint/FalloffMap.h"
#include "paint/PaintParam.h"
#include "paint/Stroke.h"
#include "playback/Player.h"
#include "platform/ResourceText.h"

namespace tf {

namespace {
using OC = OptionControl;
// Bit n of the settings mask; for example, n = 3 tests 0x8.
bool Bit(const TPaintParam& p, int32_t n) { return (p.settingMask & (1u << n)) != 0; }
void Show(SOptionLayout& l, OC c, bool on) { l.visible[static_cast<size_t>(c)] = on; }
}  // namespace

// The density edit is placed 69 and the anti-alias toggle 18 from the pane's width; a pane 200
// wide gives 131 and 182.
SOptionLayout LayOutPlaybackOptions(const TPaintParam& q, int32_t paneWidth) {
  SOptionLayout l;
  l.enabled.fill(true);
  l.kindClass = ToolKindClass::kPainting;
  l.image = Bit(q, 19) && q.hasNibImage != 0 && q.nibImage != nullptr;
  // The image nib and the parametric radius exclude each other, so at most one of the scale and
  // radius controls is shown, under a shared label.
  const bool parametric = !l.image && Bit(q, 12);
  l.paneWidth = paneWidth;
  l.density = {paneWidth - 69, 1, true};
  l.antiAlias = {paneWidth - 18, 54, true};
  l.unitPercent = l.image;
  Show(l, OC::kNibControl, true);
  Show(l, OC::kAirMap, true);
  // The density-range drop-down is always shown, but it can only be used when bit 16 or bit 20 is
  // set.
  l.enabled[static_cast<size_t>(OC::kAirMap)] = Bit(q, 16) || Bit(q, 20);
  Show(l, OC::kDensity, Bit(q, 2));
  Show(l, OC::kSpacing, Bit(q, 3));
  Show(l, OC::kEffect1, Bit(q, 4));
  Show(l, OC::kEffect2, Bit(q, 5));
  Show(l, OC::kEffect3, Bit(q, 6));
  Show(l, OC::kGamma, Bit(q, 7));
  Show(l, OC::kPrsDensity, Bit(q, 8));
  Show(l, OC::kPrsSize, Bit(q, 9));
  Show(l, OC::kMinRadius, Bit(q, 13));
  Show(l, OC::kAntiAlias, Bit(q, 21));
  Show(l, OC::kRadiusLabel, l.image || parametric);
  Show(l, OC::kNibScale, l.image);
  Show(l, OC::kNibRadius, parametric);
  return l;
}

SPlaybackEntry PlaybackEntryStates(bool playingEventFile, bool protectedStream) {
  SPlaybackEntry e;
  // For example, an event file playing on an unprotected stream enables play and step and disables
  // the lock; with no event file playing, only the lock is enabled.
  e.playEnabled = e.stepEnabled = playingEventFile;
  e.lockEnabled = !playingEventFile || protectedStream;
  return e;
}

bool SamePaintSettings(const TPaintParam& a, const TPaintParam& b) {
  // Every value compared here must match; the nib image is then compared by presence, size and
  // bytes.
  if (a.kind != b.kind || a.engine != b.engine || a.settingMask != b.settingMask || a.airMapMode != b.airMapMode ||
      a.name != b.name || a.opaque != b.opaque || a.penSpacing != b.penSpacing || a.effect != b.effect ||
      a.env != b.env || a.speed != b.speed || a.gamma != b.gamma || a.ifTransparency != b.ifTransparency ||
      a.ifSize != b.ifSize || a.useGradation != b.useGradation || a.useTone != b.useTone || a.width != b.width ||
      a.min != b.min || a.sizeThreshold1 != b.sizeThreshold1 || a.sizeThreshold2 != b.sizeThreshold2 ||
      a.nibRatio != b.nibRatio || a.nibAngle != b.nibAngle || a.airMap != b.airMap ||
      a.airMapParam1 != b.airMapParam1 || a.airMapParam2 != b.airMapParam2 || a.nibScale != b.nibScale ||
      a.ifEdge != b.ifEdge || a.nibFlag != b.nibFlag)
    return false;
  const bool imageA = a.hasNibImage != 0 && a.nibImage != nullptr;
  const bool imageB = b.hasNibImage != 0 && b.nibImage != nullptr;
  if (imageA != imageB) return false;
  // When neither side has an image, the image fields are not looked at.
  if (!imageA) return true;
  if (a.nibImageWidth != b.nibImageWidth || a.nibImageHeight != b.nibImageHeight) return false;
  // Negative sizes count as 0, so nothing is compared; a 16 by 16 image compares 256 bytes.
  const size_t bytes = static_cast<size_t>(std::max(a.nibImageWidth, 0)) * static_cast<size_t>(std::max(a.nibImageHeight, 0));
  return std::memcmp(a.nibImage.get(), b.nibImage.get(), bytes) == 0;
}

CPlaybackPenView::CPlaybackPenView(CToolFormCore& core, ToolFormView& view, PlaybackPenHost& host)
    : core_(core), view_(view), host_(host) {}

std::string PlaybackPaneCaption(bool paused) {
  return TxFormat(TextId::PlaybackPaneCaption, Tx(TextId::PlaybackPaneEvents),
                  Tx(paused ? TextId::PlaybackPanePaused : TextId::PlaybackPanePlaying));
}

SPlaybackEntry CPlaybackPenView::Enter(bool playingEventFile, bool protectedStream, bool paused) {
  const uint8_t group = core_.ModeGroup(true);
  // The remembered playback group is kept when it is already the hand or the zoom; otherwise the
  // other group stays and the hand takes its place.
  if (group != kHandBoxGroup && group != kZoomBoxGroup) {
    core_.SetModeGroups(core_.ModeGroup(false), kHandBoxGroup);
    core_.Selection().SelectGroup(kHandBoxGroup, false);
  }
  view_.SetOptionCaption(PlaybackPaneCaption(paused));
  Refresh();
  return PlaybackEntryStates(playingEventFile, protectedStream);
}

void CPlaybackPenView::Refresh() {
  const TPaintParam& q = core_.PlaybackParam();
  host_.ApplyPlaybackLayout(LayOutPlaybackOptions(q, view_.OptionPaneWidth()), q);
  LoadValues();
}

void CPlaybackPenView::LoadValues() {
  const TPaintParam& q = core_.PlaybackParam();
  core_.LoadControlsFrom(q);
  // The nib list is hidden after the controls are loaded, so the played nib shows without its
  // list.
  if (CAspectRotation* nib = view_.NibControl()) nib->SetNibListVisible(false);
  host_.ShowUseReadouts(useGradation_, useTone_);
}

bool CPlaybackPenView::Redraw(bool changed, bool gradation, bool tone) {
  // With no change and the same flags, nothing is refreshed and the counter stays.
  if (!changed && gradation == useGradation_ && tone == useTone_) return false;
  useGradation_ = gradation;
  useTone_ = tone;
  ++redraws_;
  Refresh();
  return true;
}

bool CPlaybackPenView::ShowStroke(const TStroke& stroke, int32_t documentEngine) {
  // Documents of engine 2 or later are left alone: false, and the played settings are unchanged.
  if (documentEngine >= 2) return false;
  TPaintParam& q = core_.PlaybackParam();
  bool made = false;
  // The copy is taken before loading so the result can be compared. When no copy is made, the
  // settings count as changed and the pane is redrawn.
  std::unique_ptr<TPaintParam> before = TPaintParam::CreateCopy(q, made);
  // When loading fails, false is returned and nothing is redrawn.
  if (!q.LoadFromStroke(&stroke)) return false;
  const bool changed = !made || before == nullptr || !SamePaintSettings(*before, q);
  return Redraw(changed, stroke.GetUseGradation(), stroke.GetUseTone());
}

bool CPlaybackPenView::ShowPen(const SPlaybackPen& pen) {
  TPaintParam& q = core_.PlaybackParam();
  bool made = false;
  std::unique_ptr<TPaintParam> before = TPaintParam::CreateCopy(q, made);
  // The recorded grade profile is wrapped in a grade map object so the pen-state loader can take
  // it with the shape and parameters.
  CGradeMapObj gradeMap(2);
  gradeMap.SetProfile(pen.gradeMap);
  if (!q.LoadFromPenState(&gradeMap, pen.shape, pen.strokeParams, pen.penParams)) return false;
  const bool changed = !made || before == nullptr || !SamePaintSettings(*before, q);
  return Redraw(changed, pen.useGradation, pen.useTone);
}

}  // namespace tf
