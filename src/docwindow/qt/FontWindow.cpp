#include "docwindow/qt/FontWindow.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSizeGrip>
#include <QTextCursor>
#include <QTimer>

#include "program/AppProfile.h"
#include "docwindow/DrawWindow.h"
#include "paint/Text.h"
#include "platform/ResourceText.h"
#include "controls/qt/NumEdits.h"

namespace tf {

namespace {

QString Q(TextId id) { return QString::fromUtf8(Tx(id)); }
QString Q(const std::string& s) { return QString::fromStdString(s); }

// The face the window starts with when the settings name none: a Japanese Gothic face.
std::string DefaultFace() {
  const std::vector<std::string> faces = ListFontFaces(false);
  for (const char* name : {"IPAGothic", "IPAPGothic"})
    for (const std::string& f : faces)
      if (f == name) return f;
  const std::string resolved = ResolveFontFamily("ＭＳ ゴシック");
  for (const std::string& f : faces)
    if (f == resolved) return f;
  return faces.empty() ? std::string() : faces.front();
}

void SetupNumber(TNumMngr& model, float value, float minimum, float maximum) {
  SNumMngrProps props;
  props.value = value;
  props.valueDefault = value;
  props.valueMin = minimum;
  props.valueMax = maximum;
  model.Load(props);
}

QString& LastText() {
  static QString text;
  return text;
}

// How long after the last move or resize the window counts as placed.
constexpr int kMoveEndMs = 250;

}  // namespace

TFontWindow::TFontWindow(TDrawWindow* window, const TPoint& position, bool asSelection, QWidget* parent)
    : TDialogBaseForm(parent), core_(std::make_unique<CFontWindowCore>(window)) {
  setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint |
                 Qt::WindowStaysOnTopHint);
  setWindowTitle(Q(TextId::FontWindowCaption));
  setSizeGripEnabled(true);
  setMinimumSize(384, 256);
  resize(392, 290);

  CFontWindowCore& c = *core_;
  c.asSelection = asSelection;
  c.LoadSettings(AppProfile(), DefaultFace(), 12, kCharsetJapanese);
  c.SetPosition(position);  // the text is empty yet: nothing shows

  faces_ = new QComboBox(this);
  faces_->setObjectName(QStringLiteral("ComboBox1"));
  charsets_ = new QComboBox(this);
  charsets_->setObjectName(QStringLiteral("ComboBox2"));
  // The lists' popups made now: IsListDropped runs inside the application's event filter, where
  // making them would come back into it.
  faces_->view();
  charsets_->view();
  const TextId labelIds[6] = {TextId::FontWindowSize,   TextId::FontWindowPoints,  TextId::FontWindowSpacing,
                              TextId::FontWindowPixels, TextId::FontWindowLeading, TextId::FontWindowPixels};
  for (int i = 0; i < 6; ++i) labels_[i] = new QLabel(Q(labelIds[i]), this);
  SetupNumber(numSize_, static_cast<float>(c.size), 1, 999);
  SetupNumber(numSpacing_, static_cast<float>(c.spacing), -999, 999);
  SetupNumber(numLeading_, static_cast<float>(c.leading), -999, 999);
  sizeEdit_ = new TNumEdit(this);
  sizeEdit_->SetAssociate(&numSize_);
  spacingEdit_ = new TNumEdit(this);
  spacingEdit_->SetAssociate(&numSpacing_);
  leadingEdit_ = new TNumEdit(this);
  leadingEdit_->SetAssociate(&numLeading_);
  italic_ = new QCheckBox(Q(TextId::FontWindowItalic), this);
  bold_ = new QCheckBox(Q(TextId::FontWindowBold), this);
  vertical_ = new QCheckBox(Q(TextId::FontWindowVertical), this);
  useFont_ = new QCheckBox(Q(TextId::FontWindowUseFont), this);
  preview_ = new QCheckBox(Q(TextId::FontWindowPreview), this);
  memo_ = new QPlainTextEdit(this);
  memo_->setObjectName(QStringLiteral("memoText"));
  memo_->setTabChangesFocus(true);
  italic_->setChecked(c.italic);
  bold_->setChecked(c.bold);
  vertical_->setChecked(c.vertical);
  useFont_->setChecked(c.useFont);
  preview_->setChecked(c.preview);
  setTabOrder(faces_, charsets_);
  setTabOrder(charsets_, sizeEdit_);
  setTabOrder(sizeEdit_, spacingEdit_);
  setTabOrder(spacingEdit_, leadingEdit_);
  setTabOrder(leadingEdit_, italic_);
  setTabOrder(italic_, bold_);
  setTabOrder(bold_, vertical_);
  setTabOrder(vertical_, memo_);
  setTabOrder(memo_, useFont_);
  setTabOrder(useFont_, preview_);
  setTabOrder(preview_, ButtonOK());
  setTabOrder(ButtonOK(), ButtonCancel());

  // Size, spacing and leading take the whole part of the value.
  auto number = [this](TNumMngr& model, int32_t& field) {
    model.OnChange = [this, &field](TNumMngr* sender) {
      field = static_cast<int32_t>(sender->Value());
      Refresh();
    };
  };
  number(numSize_, c.size);
  number(numSpacing_, c.spacing);
  number(numLeading_, c.leading);
  connect(faces_, &QComboBox::activated, this, [this](int) { FaceChanged(); });
  connect(charsets_, &QComboBox::activated, this, [this](int) { CharsetChanged(); });
  connect(italic_, &QCheckBox::toggled, this, [this](bool on) {
    core_->italic = on;
    Refresh();
  });
  connect(bold_, &QCheckBox::toggled, this, [this](bool on) {
    core_->bold = on;
    Refresh();
  });
  connect(vertical_, &QCheckBox::toggled, this, [this](bool on) {
    if (filling_) return;
    const std::string face = core_->face;
    core_->vertical = on;
    FillFaceList();
    SelectFace(face);
  });
  connect(useFont_, &QCheckBox::toggled, this, [this](bool on) {
    core_->useFont = on;
    UpdateFont();
  });
  connect(preview_, &QCheckBox::toggled, this, [this](bool on) {
    core_->preview = on;
    if (on) {
      UpdateFont();
      core_->Preview();
    } else {
      core_->ClearPreview();
    }
  });
  connect(memo_, &QPlainTextEdit::textChanged, this, [this] { TextChanged(); });

  moveEnd_ = new QTimer(this);
  moveEnd_->setSingleShot(true);
  connect(moveEnd_, &QTimer::timeout, this, [this] { Refresh(); });

  // Placement from the settings when stored, then kept on the screen.
  const CAppProfile& p = AppProfile();
  if (p.fontDlgW > 0 && p.fontDlgH > 0) resize(std::max(p.fontDlgW, 384), std::max(p.fontDlgH, 256));
  if (p.fontDlgX > 0 && p.fontDlgY > 0) {
    // Kept on the screen: a place stored on a screen that is gone comes back inside this one.
    QPoint at(p.fontDlgX, p.fontDlgY);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
      const QRect area = screen->availableGeometry();
      at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() - width() + 1)));
      at.setY(std::clamp(at.y(), area.top(), std::max(area.top(), area.bottom() - height() + 1)));
    }
    move(at);
  }
  Layout();

  filling_ = true;
  FillFaceList();
  filling_ = false;
  SelectFace(c.face);
  // The last text comes back (kept in memory for the next opening).
  memo_->setPlainText(LastText());
  memo_->moveCursor(QTextCursor::End);
  memo_->setFocus();
}

TFontWindow::~TFontWindow() {
  qApp->removeEventFilter(this);
  numSize_.OnChange = nullptr;
  numSpacing_.OnChange = nullptr;
  numLeading_.OnChange = nullptr;
  sizeEdit_->SetAssociate(nullptr);
  spacingEdit_->SetAssociate(nullptr);
  leadingEdit_->SetAssociate(nullptr);
  LastText() = lastText_;
}

bool TFontWindow::IsListDropped() const {
  auto dropped = [](const QComboBox* list) {
    return list != nullptr && list->view() != nullptr && list->view()->isVisible();
  };
  return dropped(faces_) || dropped(charsets_);
}

// ---- lists ----

void TFontWindow::FillFaceList() {
  const bool was = filling_;
  filling_ = true;
  faces_->clear();
  for (const std::string& f : core_->FaceList()) faces_->addItem(Q(f));
  filling_ = was;
}

void TFontWindow::SelectFace(const std::string& face) {
  int index = faces_->findText(Q(face), Qt::MatchExactly);
  if (index < 0) index = 0;
  faces_->setCurrentIndex(index);
  FaceChanged();
}

void TFontWindow::FaceChanged() {
  CFontWindowCore& c = *core_;
  if (faces_->currentIndex() >= 0) c.face = faces_->currentText().toStdString();
  const uint8_t before = c.charset;
  charsets_->clear();
  for (uint8_t code : c.CharsetList())
    charsets_->addItem(QString::fromUtf8(CharsetName(code)), QVariant(int(code)));
  // The stored charset stays chosen when the face has it, else the first.
  int index = charsets_->findData(QVariant(int(before)));
  charsets_->setCurrentIndex(index >= 0 ? index : 0);
  // Vertical writing only where the face has a vertical form.
  const bool canVertical = c.VerticalAvailable();
  filling_ = true;
  vertical_->setEnabled(canVertical);
  if (!canVertical && vertical_->isChecked()) {
    vertical_->setChecked(false);
    c.vertical = false;
    FillFaceList();
    faces_->setCurrentIndex(std::max(0, faces_->findText(Q(c.face), Qt::MatchExactly)));
  }
  filling_ = false;
  CharsetChanged();
}

void TFontWindow::CharsetChanged() {
  core_->charset =
      charsets_->count() == 0 ? kCharsetDefault : static_cast<uint8_t>(charsets_->currentData().toInt());
  Refresh();
}

void TFontWindow::UpdateFont() {
  const CFontWindowCore& c = *core_;
  if (!c.useFont) {
    memo_->setFont(font());
    return;
  }
  QFont f(Q(c.face));
  f.setPointSize(std::clamp(c.size, 1, 48));
  f.setItalic(c.italic);
  f.setBold(c.bold);
  memo_->setFont(f);
}

void TFontWindow::Refresh() {
  if (filling_) return;
  UpdateFont();
  core_->Refresh();
}

// ---- text ----

void TFontWindow::TextChanged() {
  const QString now = memo_->toPlainText();
  const CFontWindowCore::TextResult result = core_->SetText(now.toStdString());
  if (result != CFontWindowCore::TextResult::kOk) {
    // A character without a code page 932 form is refused; a text past the limit is cut.
    QApplication::beep();
    const QString kept = result == CFontWindowCore::TextResult::kCut ? Q(core_->TextUtf8()) : lastText_;
    const int removed = static_cast<int>(now.size() - kept.size());
    const int position =
        std::clamp(memo_->textCursor().position() - std::max(removed, 0), 0, static_cast<int>(kept.size()));
    const QSignalBlocker block(memo_);
    memo_->setPlainText(kept);
    QTextCursor cursor = memo_->textCursor();
    cursor.setPosition(position);
    memo_->setTextCursor(cursor);
  }
  lastText_ = memo_->toPlainText();
  if (core_->preview) core_->Preview();
}

// ---- the semi-modal loop ----

void TFontWindow::BeginSemiModal() {
  result_ = 0;
  qApp->installEventFilter(this);
  memo_->setFocus();
  activateWindow();
  if (core_->preview) core_->Preview();
}

void TFontWindow::EndSemiModal() {
  qApp->removeEventFilter(this);
  moveEnd_->stop();
  if (!core_->Committed()) core_->ClearPreview();
  SaveSettings();
}

void TFontWindow::CanvasPoint(int32_t x, int32_t y) { core_->SetPosition(TPoint{x, y}); }

QCheckBox* TFontWindow::AltBox(int key) const {
  switch (key) {
    case Qt::Key_I: return italic_;
    case Qt::Key_B: return bold_;
    case Qt::Key_V: return vertical_;
    case Qt::Key_D: return useFont_;
    case Qt::Key_P: return preview_;
    default: return nullptr;
  }
}

bool TFontWindow::AltKey(QKeyEvent* event) {
  // Toggled when the key's shortcut check came (eventFilter): the key itself is swallowed.
  return AltBox(event->key()) != nullptr;
}

bool TFontWindow::eventFilter(QObject* watched, QEvent* event) {
  // While the window runs, Alt and a check box's letter is the window's own key, not a shortcut
  // of the main window's menus, wherever the toolkit sends it (the window system may keep the
  // main window as the toolkit's focus window).
  const QEvent::Type type = event->type();
  if (type == QEvent::ShortcutOverride || type == QEvent::KeyPress || type == QEvent::KeyRelease) {
    auto* key = static_cast<QKeyEvent*>(event);
    QCheckBox* box = (key->modifiers() & Qt::AltModifier) != 0 ? AltBox(key->key()) : nullptr;
    if (box != nullptr && isVisible()) {
      if (type == QEvent::ShortcutOverride && !key->isAutoRepeat() && box->isEnabled()) {
        box->setFocus(Qt::ShortcutFocusReason);
        box->toggle();
      }
      event->accept();
      return true;
    }
  }
  return TDialogBaseForm::eventFilter(watched, event);
}

void TFontWindow::done(int result) {
  if (result_ != 0) return;
  if (result == 1) {
    // OK: the text is committed (nothing when none is drawn), the window closes either way.
    UpdateFont();
    core_->Commit();
  } else {
    core_->ClearPreview();
  }
  SaveSettings();
  result_ = result == 1 ? 1 : 2;
}

void TFontWindow::keyPressEvent(QKeyEvent* event) {
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  if (enter && event->modifiers() == Qt::NoModifier && QApplication::focusWidget() != memo_) {
    event->accept();
    ButtonOKClick();
    return;
  }
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    event->accept();
    done(2);
    return;
  }
  TDialogBaseForm::keyPressEvent(event);
}

void TFontWindow::resizeEvent(QResizeEvent* event) {
  TDialogBaseForm::resizeEvent(event);
  Layout();
  if (moveEnd_ != nullptr && isVisible()) moveEnd_->start(kMoveEndMs);
}

void TFontWindow::moveEvent(QMoveEvent* event) {
  TDialogBaseForm::moveEvent(event);
  if (moveEnd_ != nullptr && isVisible()) moveEnd_->start(kMoveEndMs);
}

void TFontWindow::Layout() {
  if (memo_ == nullptr) return;
  const int w = width();
  const int h = height();
  faces_->setGeometry(8, 8, std::max(w - 136, 80), 22);
  charsets_->setGeometry(w - 124, 8, 116, 22);
  int x = 8;
  for (int i = 0; i < 3; ++i) {
    labels_[2 * i]->setGeometry(x, 40, 52, 18);
    TNumEdit* edit = i == 0 ? sizeEdit_ : i == 1 ? spacingEdit_ : leadingEdit_;
    edit->setGeometry(x + 54, 38, 48, 20);
    labels_[2 * i + 1]->setGeometry(x + 106, 40, 20, 18);
    x += 128;
  }
  italic_->setGeometry(8, 66, 100, 20);
  bold_->setGeometry(112, 66, 100, 20);
  vertical_->setGeometry(216, 66, 120, 20);
  memo_->setGeometry(8, 92, w - 16, std::max(h - 156, 16));
  useFont_->setGeometry(8, h - 56, w - 16, 20);
  preview_->setGeometry(8, h - 28, 160, 20);
  // OK and Cancel end 8 pixels from the right, or clear of the size grip in the corner.
  const QSizeGrip* grip = findChild<QSizeGrip*>();
  const int corner = grip != nullptr ? std::max(8, grip->sizeHint().width() + 2) : 8;
  ButtonOK()->setGeometry(w - corner - 184, h - 28, 88, 22);
  ButtonCancel()->setGeometry(w - corner - 88, h - 28, 88, 22);
}

void TFontWindow::SaveSettings() {
  CAppProfile& p = AppProfile();
  core_->SaveSettings(p);
  // The place is the frame's, as move() takes it back; the size is the window's own, as resize()
  // takes it (the window inside its frame would come back a frame lower each time).
  const QPoint at = pos();
  p.fontDlgX = at.x();
  p.fontDlgY = at.y();
  p.fontDlgW = width();
  p.fontDlgH = height();
}

}  // namespace tf
