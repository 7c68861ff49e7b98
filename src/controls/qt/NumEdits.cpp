/*
 * Implements the number edit, the two shared inline edits and the labels that open them. TNumEdit
 * filters typed and input-method text, feeds what the user types to its TNumMngr, and applies the
 * text before stepping on Up, Down or the wheel. While an inline edit is open, CaptureState pushes
 * three handlers onto AppEventFilter and records why editing ended; Exit runs the OnExit
 * completion before it removes them. Both shared edits are created on first use and owned by a
 * SharedEdits object parented to the application. A label opens one by reparenting it over itself,
 * saving the focus in a global SFocusBefore, and its Completion puts the edit away and gives that
 * focus back.
 */
#include "controls/qt/NumEdits.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QShortcutEvent>
#include <QWheelEvent>
#include <QWindow>
#include <algorithm>

#include "platform/Text.h"
#include "platform/qt/AppEventFilter.h"
#include "controls/Appearance.h"
#include "controls/qt/UiAppearance.h"

namespace tf {

namespace {

// Without a manager the text is "0"; otherwise the manager's value goes through FormatNum with the
// format, "%1.0f" by default.
QString NumText(const TNumMngr* manager, const std::string& format) {
  return manager != nullptr ? QString::fromStdString(FormatNum(format.c_str(), manager->Value())) : QStringLiteral("0");
}

}  // namespace

// ---- TCustomEditEx, TNumEdit ----------------------------------------------------------------

TCustomEditEx::TCustomEditEx(QWidget* parent) : QLineEdit(parent) { SetAlignment(Qt::AlignLeft); }

// The width becomes 40 and the height stays. textEdited fires only on user edits, so only typing
// reaches the manager; textChanged also fires on setText, so OnChange sees both kinds of change.
TNumEdit::TNumEdit(QWidget* parent) : TCustomEditEx(parent) {
  resize(40, height());
  setMaxLength(16);
  SetAlignment(Qt::AlignRight);
  connect(this, &QLineEdit::textEdited, this, [this](const QString& text) { TextEdited(text); });
  connect(this, &QLineEdit::textChanged, this, [this](const QString&) {
    if (OnChange) OnChange(this);
  });
}

// Detaching here means the manager keeps no pointer to a destroyed edit.
TNumEdit::~TNumEdit() { SetAssociate(nullptr); }

// The old manager is detached before the new one is attached, so an edit is attached to at most
// one manager. Passing the same manager detaches and re-attaches it; the refresh shows the new
// value, or "0" for null.
void TNumEdit::SetAssociate(TNumMngr* manager) {
  if (associate_ != nullptr) associate_->Detach(this);
  associate_ = manager;
  if (manager != nullptr) manager->Attach(this);
  NumRefresh();
}

// An unchanged format skips the refresh, so setting it does not overwrite text the user has typed.
void TNumEdit::SetFormatString(const std::string& format) {
  if (format == format_) return;
  format_ = format;
  NumRefresh();
}

void TNumEdit::NumRefresh() { setText(NumText(associate_, format_)); }

// Control characters (below 32) pass so that editing keys still work. A minus is accepted at any
// position, and always when there is no manager. The separator is refused once the text contains
// one, so with '.' as separator and text "1.5" a second '.' is dropped.
bool TNumEdit::AcceptsChar(QChar ch, const QString& text) const {
  if (ch.unicode() < 32) return true;
  if (ch >= u'0' && ch <= u'9') return true;
  if (ch == u'-') return associate_ == nullptr || associate_->IsSigned();
  const QChar separator = QLatin1Char(DecimalSeparator());
  return ch == separator && !text.contains(separator);
}

// The typed value is clamped before it is applied: with a minimum of 0 and a maximum of 100,
// typing "150" sets 100 while the text still reads "150".
void TNumEdit::TextEdited(const QString& text) {
  if (associate_ == nullptr) return;
  float v = 0;
  // An incomplete text ("-", "-." on the way to "-.5") changes nothing and shows nothing.
  switch (ParseNumberText(text.toStdString(), associate_->IsSigned(), v)) {
    case TNumParse::Number:
      associate_->ChangeValue(this, std::min(associate_->ValueMax(), std::max(associate_->ValueMin(), v)));
      break;
    // The sign of the parsed value tells the manager which end the overflow is at.
    case TNumParse::Overflow: associate_->ApplyOverflow(this, v < 0); break;
    default: break;
  }
}

// The text is applied first, so the step starts from what is typed rather than from the last
// applied value.
void TNumEdit::ApplyAndStep(bool up, bool big) {
  if (associate_ == nullptr) return;
  associate_->SetValueText(this, text().toStdString());
  if (associate_ == nullptr) return;  // a message box ran and the manager went away
  up ? associate_->StepUp(this, big) : associate_->StepDown(this, big);
}

void TNumEdit::AfterCut() {
  if (associate_ != nullptr) associate_->ResetValue();
}

void TNumEdit::AfterPaste() {
  if (associate_ != nullptr) associate_->SetValueText(this, text().toStdString());
}

// Text equal to what NumRefresh would show means nothing was typed since the last refresh, so it
// is not applied again.
void TNumEdit::ApplyPendingText() {
  if (associate_ == nullptr) return;
  if (text() != NumText(associate_, format_)) associate_->SetValueText(this, text().toStdString());
}

// After stepping, Up and Down still reach the base class. For Cut and Paste the base handles the
// key first, so text() already holds the result when the manager is told.
void TNumEdit::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) {
    ApplyAndStep(event->key() == Qt::Key_Up, (event->modifiers() & Qt::ShiftModifier) != 0);
    TCustomEditEx::keyPressEvent(event);
    return;
  }
  if (event->matches(QKeySequence::Cut)) {
    TCustomEditEx::keyPressEvent(event);
    AfterCut();
    return;
  }
  if (event->matches(QKeySequence::Paste)) {
    TCustomEditEx::keyPressEvent(event);
    AfterPaste();
    return;
  }
  // Every character of the key is checked against the text as it is before insertion; one refused
  // character drops the whole key.
  const QString typed = event->text();
  for (const QChar ch : typed) {
    if (!AcceptsChar(ch, text())) {
      event->accept();  // discarded
      return;
    }
  }
  TCustomEditEx::keyPressEvent(event);
}

// Each character is checked against the text plus the characters kept before it. With '.' as
// separator, text "1" and commit "2.3.4", the second '.' is dropped and "2.34" is committed.
void TNumEdit::inputMethodEvent(QInputMethodEvent* event) {
  const QString commit = event->commitString();
  QString kept;
  QString current = text();
  for (const QChar ch : commit) {
    if (AcceptsChar(ch, current)) {
      kept.append(ch);
      current.append(ch);
    }
  }
  // When nothing was dropped, the original event passes unchanged; otherwise a copy keeps its
  // preedit, attributes and replacement range.
  if (kept == commit) {
    TCustomEditEx::inputMethodEvent(event);
    return;
  }
  QInputMethodEvent filtered(event->preeditString(), event->attributes());
  filtered.setCommitString(kept, event->replacementStart(), event->replacementLength());
  TCustomEditEx::inputMethodEvent(&filtered);
}

// The pending text is applied before the base class handles the focus loss.
void TNumEdit::focusOutEvent(QFocusEvent* event) {
  ApplyPendingText();
  TCustomEditEx::focusOutEvent(event);
}

// The form's handler is asked first. A turn with no vertical delta, or an edit with no manager,
// goes to the base class, and a positive delta steps up.
void TNumEdit::wheelEvent(QWheelEvent* event) {
  if (auto* form = dynamic_cast<FormWheelHandler*>(window()); form != nullptr && form->FormMouseWheel(event)) {
    event->accept();
    return;
  }
  const int delta = event->angleDelta().y();
  if (associate_ == nullptr || delta == 0) {
    TCustomEditEx::wheelEvent(event);
    return;
  }
  ApplyAndStep(delta > 0, (event->buttons() & Qt::LeftButton) != 0);
  event->accept();
}

// Slots run in the order they were connected, so these run after the menu's own cut or paste has
// changed the text.
void TNumEdit::contextMenuEvent(QContextMenuEvent* event) {
  // cut() and paste() are not virtual: follow the menu's own actions, known by their names (Qt 6.5
  // on) or by the key shown after the tab of their text (earlier versions name none).
  QMenu* menu = createStandardContextMenu();
  auto is = [](const QAction* action, const char* name, QKeySequence::StandardKey key) {
    if (action->objectName() == QLatin1String(name)) return true;
    // The key follows the tab in an action's text, as in a text like "Cut\tCtrl+X", and is
    // compared with the native text of the standard key.
    const QString keys = action->text().section(QLatin1Char('\t'), 1);
    return !keys.isEmpty() && keys == QKeySequence(key).toString(QKeySequence::NativeText);
  };
  for (QAction* action : menu->actions()) {
    if (is(action, "edit-cut", QKeySequence::Cut)) {
      connect(action, &QAction::triggered, this, [this] { AfterCut(); });
    } else if (is(action, "edit-paste", QKeySequence::Paste)) {
      connect(action, &QAction::triggered, this, [this] { AfterPaste(); });
    }
  }
  // The menu is shown without blocking and deletes itself once it closes.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(event->globalPos());
  event->accept();
}

// ---- Capturing inline edits ---------------------------------------------------------------

CaptureState::~CaptureState() {
  // Removal is skipped when the application object no longer exists.
  if (handlersId_ != 0 && QCoreApplication::instance() != nullptr) AppEventFilter::Instance().Remove(handlersId_);
}

// Entering a second time does nothing. The end reason is reset so that an earlier accept does not
// carry over. The three handlers see events, shortcuts and window deactivation.
void CaptureState::Enter() {
  if (capturing_) return;
  capturing_ = true;
  endReason_ = kEndNone;
  handlersId_ = AppEventFilter::Instance().Push({
      [this](QEvent* e) { return Message(e); },
      [this](QEvent* e) { return ShortCut(e); },
      [this](QWindow* w) { Deactivate(w); },
  });
}

// capturing_ is cleared first, so an Exit reached again from inside the completion, for example
// through a focus loss while the edit hides, returns at once. The completion runs from a copy
// because completions set OnExit to null, which would destroy a std::function that is still
// running. The handlers are removed only after the completion has run.
void CaptureState::Exit() {
  if (!capturing_) return;
  capturing_ = false;
  if (OnExit) {
    auto completion = OnExit;
    completion();
  }
  if (handlersId_ != 0) {
    AppEventFilter::Instance().Remove(handlersId_);
    handlersId_ = 0;
  }
}

// Focus lost to the edit's own popup menu keeps the capture. A window switch accepts. Any other
// reason exits with the end reason still kNone, which the labels treat like a cancel because only
// kEndAccept applies the text.
void CaptureState::FocusLost(Qt::FocusReason reason) {
  if (!capturing_ || reason == Qt::PopupFocusReason) return;
  if (reason == Qt::ActiveWindowFocusReason) {
    EndWith(kEndAccept);
  } else {
    Exit();
  }
}

void CaptureState::EndWith(uint8_t reason) {
  endReason_ = reason;
  Exit();
}

// Returning true swallows the event. Once ended, the number edit passes every event through.
bool CaptureState::Message(QEvent* event) {
  if (ignoreAfterEnd && endReason_ != kEndNone) return false;
  switch (event->type()) {
    case QEvent::KeyPress:
      switch (static_cast<QKeyEvent*>(event)->key()) {
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space: EndWith(kEndAccept); return true;
        case Qt::Key_Escape: EndWith(kEndCancel); return true;
        default: return false;
      }
    // Presses of the left or right button inside the visible edit pass through; elsewhere they
    // accept and are swallowed. Other buttons are never handled.
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (mouse->button() != Qt::LeftButton && mouse->button() != Qt::RightButton) return false;
      const QRect inside(edit_->mapToGlobal(QPoint(0, 0)), edit_->size());
      if (edit_->isVisible() && inside.contains(mouse->globalPosition().toPoint())) return false;
      EndWith(kEndAccept);
      return true;
    }
    default: return false;
  }
}

// Only shortcuts whose first key uses Ctrl or Alt are swallowed; shortcuts on plain keys still
// fire.
bool CaptureState::ShortCut(QEvent* event) {
  if (event->type() != QEvent::Shortcut) return false;
  const QKeySequence keys = static_cast<QShortcutEvent*>(event)->key();
  if (keys.isEmpty()) return false;
  return (keys[0].keyboardModifiers() & (Qt::ControlModifier | Qt::AltModifier)) != 0;
}

// Activation moving to the edit's own window keeps the capture. Otherwise editing ends accepted,
// and the deactivation is then forwarded.
void CaptureState::Deactivate(QWindow* newFocus) {
  if (newFocus != nullptr && newFocus == edit_->window()->windowHandle()) return;
  EndWith(kEndAccept);
  AppEventFilter::Instance().ForwardDeactivate(newFocus);
}

// textChanged records the last text within the byte limit, so over-limit text never becomes
// lastText_. textEdited then reverts user edits that go over the limit.
TCaptureEdit::TCaptureEdit() : capture_(this) {
  hide();
  connect(this, &QLineEdit::textChanged, this, [this](const QString& text) {
    if (maxBytes_ <= 0 || static_cast<int32_t>(Utf8ToCp932(text.toStdString()).size()) <= maxBytes_) lastText_ = text;
  });
  connect(this, &QLineEdit::textEdited, this, [this](const QString& text) { Limit(text); });
}

TCaptureEdit::~TCaptureEdit() { capture_.Exit(); }

// The cursor moves back by the growth in characters. With lastText_ "abc" and "de" typed at the
// end, the cursor at 5 becomes 5 - 2 = 3, then is clamped to the restored text.
void TCaptureEdit::Limit(const QString& text) {
  if (maxBytes_ <= 0 || static_cast<int32_t>(Utf8ToCp932(text.toStdString()).size()) <= maxBytes_) return;
  // Over the limit in code page 932 bytes: the edit goes back to the text before.
  const int cursor = cursorPosition() - static_cast<int>(text.size() - lastText_.size());
  const QString before = lastText_;
  setText(before);
  setCursorPosition(std::clamp(cursor, 0, static_cast<int>(before.size())));
}

// The base class handles the focus loss before the capture ends.
void TCaptureEdit::focusOutEvent(QFocusEvent* event) {
  TCustomEditEx::focusOutEvent(event);
  capture_.FocusLost(event->reason());
}

// Only the number edit ignores events once editing has ended.
TCaptureNumEdit::TCaptureNumEdit() : capture_(this) {
  hide();
  capture_.ignoreAfterEnd = true;
}

// An edit destroyed while capturing first applies its typed text, then exits, which runs the
// completion.
TCaptureNumEdit::~TCaptureNumEdit() {
  if (capture_.Capturing()) {
    ApplyPendingText();
    capture_.Exit();
  }
}

void TCaptureNumEdit::focusOutEvent(QFocusEvent* event) {
  TNumEdit::focusOutEvent(event);
  capture_.FocusLost(event->reason());
}

namespace {

// Owns the two shared edits; a child of the application, so they go with it.
class SharedEdits final : public QObject {
 public:
  // With the application as parent, the holder is destroyed with the application.
  SharedEdits() { setParent(QCoreApplication::instance()); }
  // A put-away edit has no parent, so the holder deletes it. An edit deleted with a window has
  // already nulled its QPointer, and deleting null does nothing.
  ~SharedEdits() override {
    delete num.data();
    delete text.data();
  }
  QPointer<TCaptureNumEdit> num;
  QPointer<TCaptureEdit> text;
};

// The holder is created again if it has been destroyed.
SharedEdits* Holder() {
  static QPointer<SharedEdits> holder;
  if (holder.isNull()) holder = new SharedEdits();
  return holder.data();
}

// The label whose inline number edit is open.
QPointer<QObject> g_numEditOwner;

// Where the focus was when an inline edit opened: the application's focus, and the focus of the
// window the edit opens in.
struct SFocusBefore {
  QPointer<QWidget> application;
  QPointer<QWidget> window;
};
SFocusBefore g_numEditFocus;
SFocusBefore g_textEditFocus;

// The window's focus widget is recorded as a fallback for when the application's focus can no
// longer take the focus back.
SFocusBefore FocusBefore(QWidget* parent) {
  SFocusBefore before;
  before.application = QApplication::focusWidget();
  if (parent != nullptr) before.window = parent->window()->focusWidget();
  return before;
}

// Before an inline edit hides: the focus goes back where it was when the edit opened. Hiding a
// focused widget would hand the focus to the next one in the chain (an edit of the pane), and the
// next key, a tool key, would be typed into it. Where the focus was cannot take it any more (gone,
// hidden, disabled, in another window), the edit's window keeps no focused widget: the window
// itself takes the keys, which the program routes as keys of that window.
void GiveFocusBack(QWidget* edit, SFocusBefore& before) {
  // focused also covers an edit that is its window's focus widget while the window itself is
  // inactive.
  QWidget* window = edit->window();
  const bool focused = edit->hasFocus() || window->focusWidget() == edit;
  auto usable = [edit, window](QWidget* w) {
    return w != nullptr && w != edit && w->window() == window && w->isVisible() && w->isEnabled() &&
           w->focusPolicy() != Qt::NoFocus;
  };
  // The application's earlier focus is preferred over the window's.
  QWidget* target = usable(before.application) ? before.application.data()
                    : usable(before.window)    ? before.window.data()
                                               : nullptr;
  // The saved focus is cleared even when the edit is not focused, so a later close cannot reuse
  // it.
  before = SFocusBefore{};
  if (!focused) return;
  if (target != nullptr) {
    target->setFocus(Qt::OtherFocusReason);
  } else {
    edit->clearFocus();
  }
}

// A shared inline edit closed: the focus given back, the edit hidden and taken off its window.
void PutAwaySharedEdit(QWidget* edit, SFocusBefore& before) {
  // The focus goes back before the hide; the reason is explained above GiveFocusBack.
  GiveFocusBack(edit, before);
  edit->hide();
  // With no parent, the edit is not destroyed along with the window it was shown in.
  edit->setParent(nullptr);
}

}  // namespace

TCaptureNumEdit* SharedNumEdit() {
  SharedEdits* holder = Holder();
  if (holder->num.isNull()) holder->num = new TCaptureNumEdit();
  return holder->num.data();
}

TCaptureEdit* SharedTextEdit() {
  SharedEdits* holder = Holder();
  if (holder->text.isNull()) holder->text = new TCaptureEdit();
  return holder->text.data();
}

// The focus is recorded before the edit is reparented. SetAssociate refreshes the text to the
// manager's value, so the label's text is set after it; setText does not emit textEdited, so the
// manager is not changed. The length is at least 1. Enter comes last, so capturing starts with the
// edit shown and focused.
void OpenSharedNumEdit(QObject* owner, QWidget* parent, const QRect& bounds, bool frame, const QFont& font,
                       TNumMngr* manager, const std::string& format, int32_t maxLength, const QString& text,
                       std::function<void()> completion) {
  TCaptureNumEdit* edit = SharedNumEdit();
  g_numEditOwner = owner;
  g_numEditFocus = FocusBefore(parent);
  edit->setParent(parent);
  edit->SetAssociate(manager);
  edit->SetFormatString(format);
  edit->setGeometry(bounds);
  edit->setFrame(frame);
  edit->setFont(font);
  edit->setMaxLength(std::max(maxLength, 1));
  edit->setText(text);
  edit->Capture().OnExit = std::move(completion);
  edit->show();
  edit->raise();
  edit->setFocus(Qt::MouseFocusReason);
  edit->Enter();
}

// Only kEndAccept applies the text; a cancel or a close with no end reason restores valueAtOpen.
void FinishSharedNumEdit(float valueAtOpen) {
  TCaptureNumEdit* edit = SharedNumEdit();
  if (TNumMngr* manager = edit->Associate(); manager != nullptr) {
    if (edit->Capture().EndReason() == CaptureState::kEndAccept) {
      manager->SetValueText(edit, edit->text().toStdString());
    } else {
      manager->SetValue(valueAtOpen);
    }
  }
  // Let go of the manager before hiding: hiding moves the focus, and the focus-out would apply
  // the text (after Escape too).
  edit->SetAssociate(nullptr);
  edit->Capture().OnExit = nullptr;
  g_numEditOwner = nullptr;
  PutAwaySharedEdit(edit, g_numEditFocus);
}

// Only the owner whose edit is open can close it; the close carries no end reason.
void CloseSharedNumEditOf(QObject* owner) {
  if (owner == nullptr || g_numEditOwner != owner) return;
  SharedNumEdit()->Capture().Exit();
}

// ---- Labels -------------------------------------------------------------------------------

TNumLabel::TNumLabel(QWidget* parent) : QLabel(parent) {
  setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  resize(36, 16);
  setText(QStringLiteral("0"));
}

TNumLabel::~TNumLabel() { SetAssociate(nullptr); }

// Works the same way as TNumEdit::SetAssociate.
void TNumLabel::SetAssociate(TNumMngr* manager) {
  if (associate_ != nullptr) associate_->Detach(this);
  associate_ = manager;
  if (manager != nullptr) manager->Attach(this);
  NumRefresh();
}

void TNumLabel::NumRefresh() { setText(NumText(associate_, FormatString)); }

// For a label 36 by 16: right-aligned text gets the rect left 4, right 32, top 2. Left-aligned
// text gets left 3 and right min(38, 31) = 31. Without a vertical alignment the text sits at the
// top. The frame is drawn at w - 1 and h - 1 so that it stays inside the label.
void PaintClickedLabel(QLabel* label) {
  QPainter p(label);
  const int w = label->width(), h = label->height();
  p.fillRect(label->rect(), label->palette().color(QPalette::Window));
  QRect r = label->contentsRect();
  r.setTop(r.top() + 2);
  const Qt::Alignment a = label->alignment();
  if (a & Qt::AlignRight) {
    r.setRight(r.right() - 3);
    r.setLeft(std::max(r.left(), 4));
  } else if (a & Qt::AlignLeft) {
    r.setLeft(r.left() + 3);
    r.setRight(std::min(r.right() + 3, w - 1 - 4));
  }
  p.setFont(label->font());
  p.setPen(label->isEnabled() ? AppearanceColor(acWindowText) : AppearanceColor(acGrayText));
  const Qt::Alignment vertical = a & Qt::AlignVertical_Mask ? a & Qt::AlignVertical_Mask : Qt::AlignTop;
  p.drawText(r, static_cast<int>((a & Qt::AlignHorizontal_Mask) | vertical | Qt::TextSingleLine), label->text());
  p.setPen(AppearanceColor(acGrayText));
  p.drawRect(0, 0, w - 1, h - 1);
}

namespace {

void SetUpClickedLabel(QLabel* label) {
  label->setAutoFillBackground(true);
  QPalette palette = label->palette();
  palette.setColor(QPalette::Window, AppearanceColor(acWindow));
  label->setPalette(palette);
  label->setCursor(Qt::IBeamCursor);
}

void FollowEnabled(QLabel* label) {
  if (label->isEnabled()) {
    label->setCursor(Qt::IBeamCursor);
  } else {
    label->unsetCursor();
  }
}

}  // namespace

TNumLabelEdit::TNumLabelEdit(QWidget* parent) : TNumLabel(parent) { SetUpClickedLabel(this); }

TNumLabelEdit::~TNumLabelEdit() { CloseSharedNumEditOf(this); }

// Turning read-only on always withholds the mouse; turning it off releases it only while the label
// is enabled.
void TNumLabelEdit::SetReadOnly(bool readOnly) {
  readOnly_ = readOnly;
  if (readOnly) {
    SetWithholdsMouse(true);
  } else if (isEnabled()) {
    SetWithholdsMouse(false);
  }
}

// The shared edit being visible over any label blocks a second one from opening.
bool TNumLabelEdit::IsEditing() const { return SharedNumEdit()->isVisible(); }

void TNumLabelEdit::DoEditEnter() {
  if (OnEditEnter) OnEditEnter(this);
}

void TNumLabelEdit::DoEditExit() {
  if (OnEditExit) OnEditExit(this);
}

// The value is saved so that a cancel can restore it. If the label is gone when the edit closes,
// the edit is still finished, restoring a value of 0 unless it was accepted.
void TNumLabelEdit::mousePressEvent(QMouseEvent* event) {
  TNumLabel::mousePressEvent(event);
  if (event->button() != Qt::LeftButton || !CanHotTrack(this) || readOnly_ || IsEditing()) return;
  savedValue_ = Associate() != nullptr ? Associate()->Value() : 0.0f;
  QPointer<TNumLabelEdit> self(this);
  OpenSharedNumEdit(this, parentWidget(), geometry(), true, font(), Associate(), FormatString, MaxLength, text(),
                    [self] {
                      if (self) {
                        self->Completion();
                      } else {
                        FinishSharedNumEdit(0);
                      }
                    });
  DoEditEnter();
}

// OnEditExit runs while the edit still holds its text and its manager.
void TNumLabelEdit::Completion() {
  DoEditExit();
  FinishSharedNumEdit(savedValue_);
}

void TNumLabelEdit::paintEvent(QPaintEvent*) { PaintClickedLabel(this); }

void TNumLabelEdit::changeEvent(QEvent* event) {
  TNumLabel::changeEvent(event);
  if (event->type() == QEvent::EnabledChange) FollowEnabled(this);
}

TLabelEdit::TLabelEdit(QWidget* parent) : QLabel(parent) { SetUpClickedLabel(this); }

// The edit is closed only if this label opened it.
TLabelEdit::~TLabelEdit() {
  TCaptureEdit* edit = SharedTextEdit();
  if (edit->isVisible() && opened_) edit->Capture().Exit();
}

bool TLabelEdit::IsEditing() const { return SharedTextEdit()->isVisible(); }

void TLabelEdit::DoEditEnter() {
  if (OnEditEnter) OnEditEnter(this);
}

void TLabelEdit::DoEditExit() {
  if (OnEditExit) OnEditExit(this);
}

void TLabelEdit::DoChange() {
  if (OnChange) OnChange(this);
}

// The text limit is MaxLength in code page 932 bytes. OnExit is set before Enter, so every way of
// ending runs the completion.
void TLabelEdit::mousePressEvent(QMouseEvent* event) {
  QLabel::mousePressEvent(event);
  if (event->button() != Qt::LeftButton || !CanHotTrack(this) || IsEditing()) return;
  TCaptureEdit* edit = SharedTextEdit();
  g_textEditFocus = FocusBefore(parentWidget());
  edit->setParent(parentWidget());
  edit->setGeometry(geometry());
  edit->setFrame(true);
  edit->setFont(font());
  edit->SetMaxBytes(MaxLength);
  edit->setText(text());
  QPointer<TLabelEdit> self(this);
  edit->Capture().OnExit = [self] {
    if (self) {
      self->Completion();
    } else {
      PutAwaySharedEdit(SharedTextEdit(), g_textEditFocus);
    }
  };
  opened_ = true;
  edit->show();
  edit->raise();
  edit->setFocus(Qt::MouseFocusReason);
  edit->Enter();
  DoEditEnter();
}

// The label changes, and OnChange fires, only when the edit was accepted with different text.
// OnExit can be cleared here because Exit runs a copy of it.
void TLabelEdit::Completion() {
  DoEditExit();
  TCaptureEdit* edit = SharedTextEdit();
  if (edit->Capture().EndReason() == CaptureState::kEndAccept && edit->text() != text()) {
    setText(edit->text());
    DoChange();
  }
  edit->Capture().OnExit = nullptr;
  opened_ = false;
  PutAwaySharedEdit(edit, g_textEditFocus);
}

void TLabelEdit::paintEvent(QPaintEvent*) { PaintClickedLabel(this); }

void TLabelEdit::changeEvent(QEvent* event) {
  QLabel::changeEvent(event);
  if (event->type() == QEvent::EnabledChange) FollowEnabled(this);
}

}  // namespace tf
