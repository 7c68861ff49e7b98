/*
 * A dialog that edits a width and a height, each a whole number from 16 to 256, with one row per
 * value holding a number edit, a unit label and a track bar. Each number manager and each track
 * bar reports its changes to ValueChange, which copies the position from whichever side moved to
 * its partner. EditNavigatorMaxSize fills the dialog with the current size and runs it, or runs a
 * replaceable hook instead of exec. It writes the rounded values back only when the dialog is
 * accepted.
 */
#include "toolwindow/qt/FormForce.h"

#include <cmath>

#include "platform/ResourceText.h"
#include "platform/ScopeExit.h"
#include "controls/qt/GraphicTrackbar.h"
#include "controls/qt/NumEdits.h"

namespace tf {

namespace {
QString Q(TextId id) { return QString::fromUtf8(Tx(id)); }

// A function-local static, so the hook exists on first use and stays empty until
// SetForceDialogHook stores one.
ForceDialogHook& Hook() {
  static ForceDialogHook hook;
  return hook;
}
}  // namespace

TFormForce::TFormForce(QWidget* parent) : TDialogBaseForm(parent) {
  setWindowTitle(Q(TextId::ForceCaption));
  resize(320, 80);
  SNumMngrProps props;
  props.value = 16;
  props.valueDefault = 16;
  props.valueMin = 16;
  props.valueMax = 256;
  props.amount = 1;
  props.amountLow = 1;
  props.amountHigh = 1;
  // Both managers load the same properties, so width and height share the range 16 to 256, the
  // default 16 and a step of 1.
  NumWidth.Load(props);
  NumHeight.Load(props);
  TNumMngr* numbers[2] = {&NumWidth, &NumHeight};
  const TextId labels[2] = {TextId::ForceWidth, TextId::ForceHeight};
  TNumEdit* edits[2] = {};
  QWidget* boxes[2] = {};
  for (int32_t i = 0; i < 2; ++i) {
    // The rows sit 30 pixels apart: width at top 8, height at 38.
    const int32_t top = 8 + 30 * i;
    auto* label = new QLabel(Q(labels[i]), this);
    label->setGeometry(8, top + 2, 56, 16);
    edits[i] = new TNumEdit(this);
    edits[i]->setGeometry(64, top, 40, 20);
    edits[i]->SetAlignment(Qt::AlignRight);
    edits[i]->SetFormatString("%1.0f");
    edits[i]->SetAssociate(numbers[i]);
    label->setBuddy(edits[i]);
    auto* unit = new QLabel(Q(TextId::ForceUnit), this);
    unit->setGeometry(108, top + 2, 20, 16);
    boxes[i] = new QWidget(this);
    // The track bar ends 6 pixels before OK and Cancel.
    boxes[i]->setGeometry(130, top + 2, 80, 16);
    // The track bar takes the bounds and the parent of its box.
    tracks_[i] = new TGraphicTrackbar(boxes[i]->parentWidget());
    // The box only marks the place; the track bar is its sibling and takes the same bounds.
    tracks_[i]->setGeometry(boxes[i]->geometry());
    tracks_[i]->SetFocusControl(edits[i]);
    // Both callbacks pass their sender, which tells ValueChange which side moved.
    tracks_[i]->OnChange = [this](TGraphicTrackbar* t) { ValueChange(t); };
    numbers[i]->OnChange = [this](TNumMngr* n) { ValueChange(n); };
  }
  EdtWidth = edits[0];
  EdtHeight = edits[1];
  BoxWidth = boxes[0];
  BoxHeight = boxes[1];
  // These first calls copy each manager's position to its track bar, so both sides start at 16.
  ValueChange(&NumWidth);
  ValueChange(&NumHeight);
  EdtWidth->setFocus();
}

TFormForce::~TFormForce() {
  NumWidth.OnChange = nullptr;
  NumHeight.OnChange = nullptr;
  // Each callback is cleared before its track bar is deleted, so no change reported during
  // teardown reaches ValueChange.
  for (TGraphicTrackbar*& t : tracks_) {
    t->OnChange = nullptr;
    delete t;
    t = nullptr;
  }
}

void TFormForce::ValueChange(const void* sender) {
  // Setting the partner's position can report back through its OnChange; inChange_ drops that
  // nested call, and the ScopeExit resets the flag on every way out.
  if (inChange_) return;
  inChange_ = true;
  ScopeExit clear([this] { inChange_ = false; });
  TNumMngr* numbers[2] = {&NumWidth, &NumHeight};
  for (int32_t i = 0; i < 2; ++i) {
    if (sender == numbers[i])
      tracks_[i]->SetPosition(numbers[i]->GetPosition());
    else if (sender == tracks_[i])
      numbers[i]->SetPosition(tracks_[i]->GetPosition());
  }
}

ForceDialogHook SetForceDialogHook(ForceDialogHook hook) {
  // Swaps in the new hook and returns the old one, so the caller can put it back.
  ForceDialogHook previous = std::move(Hook());
  Hook() = std::move(hook);
  return previous;
}

bool EditNavigatorMaxSize(int32_t& width, int32_t& height, QWidget* owner) {
  TFormForce form(owner);
  form.NumWidth.SetValue(static_cast<float>(width));
  form.NumHeight.SetValue(static_cast<float>(height));
  // When a hook is set, it decides acceptance instead of the modal loop; otherwise exec must
  // return 1.
  const bool ok = Hook() ? Hook()(form) : form.exec() == 1;
  if (!ok) return false;
  // Rounds half up by adding 0.5 and truncating: 100.4 becomes 100 and 100.5 becomes 101.
  width = static_cast<int32_t>(std::trunc(form.NumWidth.Value() + 0.5f));
  height = static_cast<int32_t>(std::trunc(form.NumHeight.Value() + 0.5f));
  return true;
}

}  // namespace tf
