// The tool window's playback display: the played pen shown read-only in the options pane (the
// logic is toolwindow/PlaybackPenView.h), its readouts and buttons.
#include "docwindow/DrawWindow.h"
#include "events/EventStream.h"
#include "toolwindow/qt/EventLogPane.h"
#include "toolwindow/qt/ToolForm.h"
#include "paint/PaintParam.h"
#include "paint/ToolDefs.h"
#include "paper/Paper.h"
#include "platform/Debug.h"
#include "controls/qt/GlyphLabel.h"
#include "controls/qt/ItemPicker.h"

namespace tf {

void TToolForm::BuildPlaybackDisplay(QWidget* pane) {
  // In the drawing method's place, the played pen's glyph: a pressed, read-only button of its own
  // group. In the pickers' places, whether it paints with a gradient or a tone (read-only
  // drop-downs). Their places are the options pane's table's (PlaceOptions).
  auto make = [pane](TtFGlyphType glyph, uint8_t style) {
    auto* b = new TtFGlyphButton(pane);
    b->SetGlyphType(glyph);
    b->SetStyle(style);
    b->SetReadOnly(true);
    b->hide();
    return b;
  };
  playbackPen_ = make(tgPencil4, kPickerNoDropDown);
  playbackPen_->SetGroupIndex(324);
  playbackPen_->SetDown(true);
  gradUse_ = make(tgGradNone, kPickerDropDownAll);
  toneUse_ = make(tgToneNone, kPickerDropDownAll);
}

void TToolForm::EnterPlaybackDisplay() {
  auto* window = dynamic_cast<TDrawWindow*>(core_->DrawWindow());
  const bool playing = window != nullptr && window->IsPlaying();
  CEventMngr* events = window != nullptr ? window->Document().EventMngr() : nullptr;
  // A window whose playback is paused is entered paused: the caption says so, with the pause's glyph.
  const bool paused = playing && window->IsPlaybackPaused();
  const SPlaybackEntry e = playbackView_->Enter(playing, events != nullptr && events->protectedStream != 0, paused);
  if (paused) SetEventPaneCaption(PlaybackPaneCaption(true), tgPause);
  playButtons_[0]->setEnabled(e.playEnabled);
  playButtons_[1]->setEnabled(e.stepEnabled);
  eventLock_->setEnabled(e.lockEnabled);
}

void TToolForm::PlaybackButtonClick(int32_t button) {
  auto* log = dynamic_cast<EventLogPaneContent*>(Content(PaneKind::kEventLog));
  if (log == nullptr) {
    DebugOut("The event log pane is not there: the playback buttons have nothing to drive.\n");
    return;
  }
  if (button == 0)
    log->PlayPauseClick();
  else if (button == 1)
    log->StepClick();
  else
    log->StopClick();
}

void TToolForm::ApplyPlaybackLayout(const SOptionLayout& layout, const TPaintParam& played) {
  ApplyOptionLayout(layout, PaintKindToTool(played.kind), &played);
  // The pen glyph and the effect labels show the played pen's kind; the playback controls stay.
  playbackPen_->SetGlyphType(PenKindToGlyph(played.kind));
  for (int32_t i = 2; i <= 4; ++i) labels_[static_cast<size_t>(i)]->SetGlyphType(PenKindToGlyph(played.kind));
  airMap_->setEnabled(layout.Enabled(OptionControl::kAirMap));
  // The options pane's caption menu is the playback menu of the event log pane.
  if (auto* log = dynamic_cast<EventLogPaneContent*>(Content(PaneKind::kEventLog)))
    if (TtFDockView* pane = Pane(PaneKind::kToolOptions)) pane->SetPopupMenu(log->PlaybackMenu());
}

void TToolForm::ShowUseReadouts(bool gradation, bool tone) {
  gradUse_->SetGlyphType(gradation ? tgGradUse : tgGradUnUse);
  toneUse_->SetGlyphType(tone ? tgToneUse : tgToneUnUse);
}

void TToolForm::ShowPlaybackStroke(const TStroke& stroke) {
  if (!core_->Playback()) return;
  MainFormChild* window = core_->DrawWindow();
  TPaper* paper = window != nullptr ? window->Paper() : nullptr;
  if (paper == nullptr) return;
  playbackView_->ShowStroke(stroke, paper->engineLevelInUse);
}

void TToolForm::ShowPlaybackPen(const SPlaybackPen& pen) {
  if (core_->Playback()) playbackView_->ShowPen(pen);
}

}  // namespace tf
