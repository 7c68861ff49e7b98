/*
 * Provides a small dialog for entering one number, with a label, a numeric edit, a unit label and
 * a track bar that all share one number model. `KindOf` turns the kind table into the caption,
 * texts, format and number properties, and each subclass constructor just picks a row. The edit
 * and the track bar stay in step through the model's and the bar's `OnChange` handlers.
 * `EditLogCount` runs the log-count kind, either modally or through a replaceable hook, and rounds
 * the result.
 */
#include "app/qt/FormValue.h"

#include <cmath>

#include "raster/LengthUnit.h"

namespace tf {

namespace {

// The five kinds of the one-number dialog as one table: caption, label, unit, format, and the
// number's value (also its default), range, centre and wrap range.
constexpr TextId kPercentUnit = static_cast<TextId>(-1);  // the unit's long name, not a text
struct SValueKindRow {
  TextId caption, label, unit;
  const char* format;
  float value, valueMin, valueMax, valueCenter;
  bool wrapAround;
  float wrapMin, wrapMax;
};
enum ValueKind { kValueBase, kValueSelExt, kValueRotation, kValueSplit, kValueLogCount };
// `KindOf` indexes this table by `ValueKind`, so the rows must stay in enum order. Each row's
// value doubles as the default.
constexpr SValueKindRow kValueKinds[] = {
    {TextId::ValueCaption, TextId::ValueLabel, kPercentUnit, "%1.5g", 0, 0, 255, 0, false, 0, 255},
    {TextId::SelExtCaption, TextId::ValueLabel, TextId::SelExtUnit, "%1.0f", 1, 1, 32, 16, false, 0, 32},
    {TextId::RotationCaption, TextId::RotationLabel, TextId::RotationUnit, "%1.4g", 0, -999, 999, 0, true, -180,
     180},
    {TextId::SplitCaption, TextId::SplitLabel, TextId::SplitUnit, "%1.0f", 2, 2, 16, 0, false, 0, 16},
    {TextId::LogCountCaption, TextId::LogCountLabel, TextId::LogCountUnit, "%1.0f", 10, 0, 50, 0, false, 0, 50},
};

// The captions and texts come from `Tx` as UTF-8 pointers. Every number field of the row is copied
// into `props` unchanged.
SValueFormKind KindOf(ValueKind kind) {
  const SValueKindRow& r = kValueKinds[kind];
  const char* unit = r.unit == kPercentUnit ? UnitLongNames[luPercent].data() : Tx(r.unit);
  SValueFormKind k{Tx(r.caption), Tx(r.label), unit, r.format, {}};
  k.props.value = r.value;
  k.props.valueDefault = r.value;
  k.props.valueMin = r.valueMin;
  k.props.valueMax = r.valueMax;
  k.props.valueCenter = r.valueCenter;
  k.props.wrapAround = r.wrapAround;
  k.props.wrapMin = r.wrapMin;
  k.props.wrapMax = r.wrapMax;
  return k;
}

}  // namespace

TFormValue::TFormValue(QWidget* parent) : TFormValue(KindOf(kValueBase), parent) {}

TFormValue::TFormValue(const SValueFormKind& kind, QWidget* parent) : TDialogBaseForm(parent) {
  setWindowTitle(QString::fromUtf8(kind.caption));
  resize(320, 80);
  StaticValue = new QLabel(QString::fromUtf8(kind.label), this);
  StaticValue->setGeometry(8, 10, 60, 16);
  EdtValue = new TNumEdit(this);
  EdtValue->setGeometry(70, 8, 64, 20);
  StaticValueUnit = new QLabel(QString::fromUtf8(kind.unit), this);
  StaticValueUnit->setGeometry(138, 10, 40, 16);
  StaticValue->setBuddy(EdtValue);
  BoxValue = new QWidget(this);
  BoxValue->setGeometry(8, 40, 196, 16);
  // Loads the row's properties into the model before the edit is bound to it.
  NumValue.Load(kind.props);
  EdtValue->SetFormatString(kind.format);
  EdtValue->SetAssociate(&NumValue);
  Track = new TGraphicTrackbar(this);
  Track->setGeometry(BoxValue->geometry());
  Track->SetFocusControl(EdtValue);
  // Moving the bar sets the model's position. The model's change then sets the bar's position, so
  // both follow either control.
  Track->OnChange = [this](TGraphicTrackbar*) { TrackValueChange(); };
  NumValue.OnChange = [this](TNumMngr*) { NumValueChange(); };
  // Puts the bar on the value just loaded.
  NumValueChange();
  EdtValue->setFocus();
}

void TFormValue::NumValueChange() { Track->SetPosition(NumValue.GetPosition()); }

void TFormValue::TrackValueChange() { NumValue.SetPosition(Track->GetPosition()); }

// The round orientations get a 40×40 square below the edit, and the form grows to at least 84 px
// high. Any other orientation goes back to the strip held by `BoxValue`. Either way, the bar is
// then moved to the current value.
void TFormValue::SetTrackOrientation(TGraphicTrackbarOrientation orientation) {
  Track->SetOrientation(orientation);
  if (orientation == TGraphicTrackbarOrientation::gtClockWise ||
      orientation == TGraphicTrackbarOrientation::gtCounterClockWise) {
    Track->setGeometry(8, 36, 40, 40);
    if (height() < 84) resize(width(), 84);
  } else {
    Track->setGeometry(BoxValue->geometry());
  }
  NumValueChange();
}

// The subclasses differ only in which table row they load.
TFormSelExt::TFormSelExt(QWidget* parent) : TFormValue(KindOf(kValueSelExt), parent) {}
TFormRotation::TFormRotation(QWidget* parent) : TFormValue(KindOf(kValueRotation), parent) {}
TFormSplit::TFormSplit(QWidget* parent) : TFormValue(KindOf(kValueSplit), parent) {}
TFormLogCount::TFormLogCount(QWidget* parent) : TFormValue(KindOf(kValueLogCount), parent) {}

}  // namespace tf

namespace tf {

namespace {
LogCountDialogHook& LogCountHook() {
  static LogCountDialogHook hook;
  return hook;
}
}  // namespace

// Returns the previous hook, so the caller can put it back.
LogCountDialogHook SetLogCountDialogHook(LogCountDialogHook hook) {
  LogCountDialogHook previous = std::move(LogCountHook());
  LogCountHook() = std::move(hook);
  return previous;
}

bool EditLogCount(int32_t& count, QWidget* owner) {
  TFormLogCount form(owner);
  form.NumValue.SetValue(static_cast<float>(count));
  // When a hook is set, it replaces `exec()` and decides the answer itself. Otherwise, only result
  // 1 counts as OK.
  const bool ok = LogCountHook() ? LogCountHook()(form) : form.exec() == 1;
  if (!ok) return false;
  // Rounds half up by adding 0.5 and truncating. For example, 12.6 becomes 13.1, which truncates
  // to 13. On cancel, `count` keeps its old value.
  count = static_cast<int32_t>(std::trunc(form.NumValue.Value() + 0.5f));
  return true;
}

}  // namespace tf
