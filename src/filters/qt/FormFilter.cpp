/*
 * Provides the Qt side of the filter dialogs over CFilterDialogLogic: the Preview check box, a
 * precise repeating timer for delayed preview, and the in-dialog preview frame in
 * TFormFilterPreview. Every signal handler runs inside Guard. OK runs the base handler and then
 * Confirmed. RunFormFilter runs the logic with either the given modal runner or exec.
 */
#include "filters/qt/FormFilter.h"

#include <QCheckBox>
#include <QPushButton>
#include <QTimer>

#include "filters/FilterCore.h"
#include "filters/qt/PreviewFrame.h"
#include "paper/DocumentWindow.h"
#include "paper/FlowImage.h"
#include "paper/Paper.h"
#include "platform/ResourceText.h"
#include "platform/qt/QtHosts.h"

namespace tf {

TFormFilter::TFormFilter(QWidget* parent) : TDialogBaseForm(parent) {
  resize(344, 100);
  checkBoxPreview_ = new QCheckBox(QString::fromUtf8(Tx(TextId::FilterPreviewCheck)), this);
  checkBoxPreview_->setGeometry(240, 72, 88, 20);
  checkBoxPreview_->setChecked(false);
  // The check box's toggle goes through Guard, like every other handler here.
  connect(checkBoxPreview_, &QCheckBox::toggled, this, [this](bool) { Guard([this] { CheckBoxPreviewClick(); }); });
  timerUpdate_ = new QTimer(this);
  // A coarse timer may tick a few milliseconds early, which the delay ignores: the preview would
  // come only a whole interval later.
  timerUpdate_->setTimerType(Qt::PreciseTimer);
  timerUpdate_->setInterval(static_cast<int>(FilterPreviewDelay::kIntervalMs));
  connect(timerUpdate_, &QTimer::timeout, this, [this] { Guard([this] { TimerTick(); }); });
}

TFormFilter::~TFormFilter() = default;

bool TFormFilter::IsPreviewOn() const { return checkBoxPreview_->isChecked(); }
void TFormFilter::SetPreviewOn(bool on) { checkBoxPreview_->setChecked(on); }

void TFormFilter::SetTimerEnabled(bool enabled) {
  if (enabled) {
    timerUpdate_->start();
  } else {
    timerUpdate_->stop();
  }
}

// Code 2 is the Cancel result the modal runner reports.
void TFormFilter::CancelDialog() { done(2); }

void TFormFilter::Changed(const void* sender) {
  Guard([this, sender] { ValueChange(sender); });
}

void TFormFilter::showEvent(QShowEvent* event) {
  TDialogBaseForm::showEvent(event);
  // The base show runs first, so the dialog is already shown when FormShow runs.
  Guard([this] { FormShow(); });
}

void TFormFilter::ButtonOKClick() {
  TDialogBaseForm::ButtonOKClick();
  // Confirmed runs after the base OK handling and is guarded like the other handlers.
  Guard([this] { Confirmed(); });
}

TFormFilterPreview::TFormFilterPreview(QWidget* parent) : TFormFilter(parent) {
  resize(344, 292);
  preview_ = new TPreviewFilter(this);
  preview_->move(16, 8);
  setTabOrder(ButtonOK(), ButtonCancel());
  setTabOrder(ButtonCancel(), CheckBoxPreview());
}

bool TFormFilterPreview::Attach(CFlt4Core* core) {
  if (!TFormFilter::Attach(core)) return false;
  // The frame is bound to the current block and its size, so a dialog must have its parameters
  // ready before Attach.
  if (!preview_->Bind(core, GetParams(), GetParamSize())) return false;
  preview_->Redraw();
  return true;
}

void TFormFilterPreview::UpdatePreview(bool force) {
  // Without force, a dialog whose NeedsUpdate is false skips the work entirely.
  if (!force && !NeedsUpdate()) return;
  SetAppliedParams(GetParams());
  preview_->Redraw();
  // The frame is always redrawn, but the canvas preview runs only while the Preview box is
  // checked.
  if (IsPreviewOn()) ApplyPreviewNow();
}

QWidget* FilterDialogParent(CFlt4Core& core) {
  DocumentWindow* window = core.Paper().GetDrawWindow();
  // A null parent means the dialog is not parented to any window.
  return window != nullptr ? WidgetOfHandle(window->Handle()) : nullptr;
}

bool RunFormFilter(TFormFilter& dialog, CFlt4Core& core, const FilterModalRunner& runner, void* blockOut) {
  // An empty runner falls back to the dialog's own exec loop.
  return RunFilterDialogLogic(dialog, core, [&] { return runner ? runner(&dialog) : dialog.exec(); }, blockOut);
}

}  // namespace tf
