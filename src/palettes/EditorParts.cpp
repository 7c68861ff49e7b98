// The tone and gradient editors' shared window parts.
#include "palettes/EditorParts.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QWheelEvent>
#include <filesystem>

#include "app/GradientListCore.h"
#include "app/ToneListCore.h"
#include "palettes/GradEditor.h"
#include "palettes/ListView.h"
#include "palettes/ToneEditor.h"
#include "platform/Debug.h"
#include "raster/Appearance.h"
#include "ui/NumEdits.h"
#include "ui/UiAppearance.h"

namespace tf {

namespace {
// Results given to done(): kResultClose for the Close button and Esc, kResultCloseBox for the
// window's close box. Apply never ends the dialog.
constexpr int kResultClose = 1;
constexpr int kResultCloseBox = 2;
}  // namespace

// With no parent, the dialog is parented to the application's active window. Apply starts disabled
// and is neither default nor auto-default, so Enter cannot fire it. ShowState enables it later.
TEditorFormBase::TEditorFormBase(QWidget* parent)
    : TDialogBaseForm(parent != nullptr ? parent : QApplication::activeWindow()) {
  resize(608, 448);
  ButtonOK()->setText(QString::fromUtf8("適用(&A)"));
  ButtonOK()->setDefault(false);
  ButtonOK()->setAutoDefault(false);
  ButtonOK()->setEnabled(false);
  ButtonCancel()->setText(QString::fromUtf8("閉じる(&C)"));
  ButtonCancel()->setAutoDefault(false);
  ButtonOK()->setGeometry(432, 420, 80, 22);
  ButtonCancel()->setGeometry(520, 420, 80, 22);
  // The base form's own clicked handlers on the Cancel button are removed first, so Close ends the
  // dialog only through done(kResultClose).
  disconnect(ButtonCancel(), &QPushButton::clicked, nullptr, nullptr);
  connect(ButtonCancel(), &QPushButton::clicked, this, [this] { done(kResultClose); });
  lblPath_ = new QLabel(this);
  lblPath_->setGeometry(8, 6, 200, 16);
  // Plain text keeps a file name from being read as rich text.
  lblPath_->setTextFormat(Qt::PlainText);
}

TEditorFormBase::~TEditorFormBase() = default;

int TEditorFormBase::ShowModal() {
  const int result = exec();
  // closed_ makes CloseEdits run at most once per form, whether Close, Esc or the close box ended
  // exec().
  if (!closed_) {
    closed_ = true;
    CloseEdits();
  }
  return result;
}

void TEditorFormBase::ShowState() {
  ButtonOK()->setEnabled(ApplyEnabled());
  // The label shows only the file name, with '*' added while the set is modified, and the full
  // path goes to the tooltip. For example, a modified "a/b.tns" shows "b.tns*".
  const std::string path = SetFileName();
  QString text = QString::fromStdString(std::filesystem::path(path).filename().string());
  if (SetModified()) text += QLatin1Char('*');
  lblPath_->setText(text);
  lblPath_->setToolTip(QString::fromStdString(path));
}

void TEditorFormBase::ButtonOKClick() {
  // The number edit with the focus commits its text (a focus move sends no focus-out to a window
  // that is not active).
  if (auto* edit = qobject_cast<TNumEdit*>(QApplication::focusWidget()); edit != nullptr && edit->window() == this) {
    // Only an edit inside this window counts. Its text is handed to its associated manager before
    // ApplyEdits reads the values.
    if (TNumMngr* model = edit->Associate(); model != nullptr) model->SetValueText(nullptr, edit->text().toStdString());
  }
  ButtonOK()->setFocus(Qt::OtherFocusReason);
  // The commit comes first, then the apply, then ShowState refreshes the button and the label from
  // the new state.
  ApplyEdits();
  ShowState();
}

void TEditorFormBase::keyPressEvent(QKeyEvent* event) {
  // Esc held with any modifier falls through to the base handler.
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    event->accept();
    done(kResultClose);
    return;
  }
  // Enter in an edit does nothing.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    // Accepting and returning keeps the base dialog from ever seeing Return or Enter.
    event->accept();
    return;
  }
  TDialogBaseForm::keyPressEvent(event);
}

void TEditorFormBase::wheelEvent(QWheelEvent* event) {
  if (listView_ != nullptr) {
    // Shift sets bit 1 and Control sets bit 4 of the mask passed to the list view, so Ctrl+Shift
    // gives 5. The event is consumed only when the list view reports it handled the wheel.
    uint32_t shift = 0;
    if (event->modifiers() & Qt::ShiftModifier) shift |= 1;
    if (event->modifiers() & Qt::ControlModifier) shift |= 4;
    if (listView_->MouseWheel(shift, event->angleDelta().y(), event->globalPosition().toPoint())) {
      event->accept();
      return;
    }
  }
  TDialogBaseForm::wheelEvent(event);
}

void TEditorFormBase::closeEvent(QCloseEvent* event) {
  // The close box ends the dialog through done like the buttons do, so ShowModal still runs
  // CloseEdits and returns 2.
  event->accept();
  done(kResultCloseBox);
}

TPictureBox::TPictureBox(QWidget* parent) : QWidget(parent) {}

void TPictureBox::SetPicture(const TMTC* picture) {
  picture_ = picture;
  update();
}

void TPictureBox::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The reported room is the box less a 2-pixel border on each side, never below 1. A 3 x 50 box
  // reports 1 x 46.
  if (OnResized) OnResized(std::max(1, width() - 4), std::max(1, height() - 4));
}

void TPictureBox::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), AppearanceColor(acBtnFace));
  painter.setPen(AppearanceColor(acBtnShadow));
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
  // The background and frame are painted even when there is no valid picture.
  if (picture_ == nullptr || !picture_->IsValid()) return;
  QImage image(picture_->Width(), picture_->Height(), QImage::Format_RGB32);
  for (int32_t y = 0; y < picture_->Height(); ++y) {
    auto* line = reinterpret_cast<uint32_t*>(image.scanLine(y));
    // Each pixel's top byte is forced to 0xFF, which RGB32 expects. The image is then drawn inside
    // the 2-pixel border.
    for (int32_t x = 0; x < picture_->Width(); ++x) line[x] = picture_->GetPixel(x, y) | 0xFF000000u;
  }
  painter.drawImage(2, 2, image);
}

namespace {

SEditorContext& Context() {
  // One context is shared by every editor for the program's life. InstallToneAndGradientEditors
  // fills it, and the services' destructor empties it.
  static SEditorContext context;
  return context;
}

SColorValue ColourOf(uint32_t pixel) {
  SColorValue c;
  BGRAToColorValue(pixel, c);
  return c;
}

// The editors for New and Edit; everything else goes to the services installed before.
class EditorServices final : public EditorServicesInstall, public ToneListServices, public GradientListServices {
 public:
  // The previously installed services are kept so that popup calls can be forwarded to them and
  // they can be restored on destruction.
  EditorServices() {
    toneBefore_ = SetToneListServices(this);
    gradientBefore_ = SetGradientListServices(this);
  }
  ~EditorServices() override {
    // The context is emptied before the old services return, so EditorContext then falls back to
    // black, white and no document.
    Context() = SEditorContext{};
    SetToneListServices(toneBefore_);
    SetGradientListServices(gradientBefore_);
  }

  bool EditNewTone(CToneListCore& list) override { return tf::EditNewTone(list); }
  bool ShowToneEditor(CToneListCore& list) override { return tf::ShowToneEditor(list); }
  ListPopup* OpenTonePopup(CToneListCore& list) override {
    if (toneBefore_ != nullptr) return toneBefore_->OpenTonePopup(list);
    DebugOut("The tone popup is not built yet.\n");
    return nullptr;
  }
  bool CloseTonePopup(CToneListCore& list, ListPopup* popup) override {
    // With no earlier tone services, closing a popup reports success.
    return toneBefore_ == nullptr || toneBefore_->CloseTonePopup(list, popup);
  }

  bool EditNewGradient(CGradientListCore& list) override { return tf::EditNewGradient(list); }
  bool ShowGradEditor(CGradientListCore& list) override { return tf::ShowGradEditor(list); }
  ListPopup* OpenGradientPopup(CGradientListCore& list) override {
    if (gradientBefore_ != nullptr) return gradientBefore_->OpenGradientPopup(list);
    DebugOut("The gradient popup is not built yet.\n");
    return nullptr;
  }
  bool CloseGradientPopup(CGradientListCore& list, ListPopup* popup) override {
    return gradientBefore_ == nullptr || gradientBefore_->CloseGradientPopup(list, popup);
  }

 private:
  ToneListServices* toneBefore_ = nullptr;
  GradientListServices* gradientBefore_ = nullptr;
};

}  // namespace

const SEditorContext& EditorContext() {
  SEditorContext& c = Context();
  // Missing callbacks are filled in on each read and stored in the shared context, so later reads
  // get the same black, white and null-document defaults.
  if (!c.foreground) c.foreground = [] { return ColourOf(0xFF000000u); };
  if (!c.background) c.background = [] { return ColourOf(0xFFFFFFFFu); };
  if (!c.document) c.document = []() -> TPaper* { return nullptr; };
  return c;
}

std::unique_ptr<EditorServicesInstall> InstallToneAndGradientEditors(SEditorContext context) {
  // The context is stored before the services are installed, so an editor they open already sees
  // it.
  Context() = std::move(context);
  return std::make_unique<EditorServices>();
}

}  // namespace tf
