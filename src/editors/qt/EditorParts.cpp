// The tone and gradient editors' shared window parts.
#include "editors/qt/EditorParts.h"

#include <QPainter>

#include "toolwindow/GradientListCore.h"
#include "toolwindow/ToneListCore.h"
#include "editors/qt/GradEditor.h"
#include "toolwindow/qt/ListView.h"
#include "editors/qt/ToneEditor.h"
#include "platform/Debug.h"
#include "controls/Appearance.h"
#include "controls/qt/UiAppearance.h"

namespace tf {

// Places the label 2 px below y with a fixed height of 16, so it lines up with the 20 px high
// edits placed at the same y; a buddy lets the label's mnemonic move the focus to that control.
QLabel* EditorLabel(QWidget* parent, const QString& text, int x, int y, int w, QWidget* buddy) {
  auto* l = new QLabel(text, parent);
  l->setGeometry(x, y + 2, w, 16);
  if (buddy != nullptr) l->setBuddy(buddy);
  return l;
}

TPictureBox::TPictureBox(QWidget* parent) : QWidget(parent) {}

void TPictureBox::SetPicture(const TMTC* picture) {
  picture_ = picture;
  update();
}

void TPictureBox::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The handler gets the room inside the 2 px border on each side, never less than 1; for example,
  // a 100×50 box reports 96×46.
  if (OnResized) OnResized(std::max(1, width() - 4), std::max(1, height() - 4));
}

void TPictureBox::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), AppearanceColor(acBtnFace));
  painter.setPen(AppearanceColor(acBtnShadow));
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
  // The background and frame are drawn first, so a box with no picture or an invalid one still
  // shows the face colour and the frame.
  if (picture_ == nullptr || !picture_->IsValid()) return;
  QImage image(picture_->Width(), picture_->Height(), QImage::Format_RGB32);
  for (int32_t y = 0; y < picture_->Height(); ++y) {
    auto* line = reinterpret_cast<uint32_t*>(image.scanLine(y));
    // The alpha byte is forced to opaque because RGB32 images expect 0xFF in the top byte.
    for (int32_t x = 0; x < picture_->Width(); ++x) line[x] = picture_->GetPixel(x, y) | 0xFF000000u;
  }
  // The picture is drawn at (2, 2), inside the frame, at its own size and without scaling.
  painter.drawImage(2, 2, image);
}

namespace {

// A single shared context, read by EditorContext and replaced by InstallToneAndGradientEditors.
SEditorContext& Context() {
  static SEditorContext context;
  return context;
}

SColorValue ColourOf(uint32_t pixel) {
  SColorValue c;
  BGRAToColorValue(pixel, c);
  return c;
}

// The editors for New and Edit (the popups are the preset popup builder's); the services installed
// before come back when this goes.
class EditorServices final : public EditorServicesInstall, public ToneListServices, public GradientListServices {
 public:
  EditorServices() {
    toneBefore_ = SetToneListServices(this);
    gradientBefore_ = SetGradientListServices(this);
  }
  ~EditorServices() override {
    // The shared context goes back to empty before the earlier services are restored, so
    // EditorContext falls back to its defaults afterwards.
    Context() = SEditorContext{};
    SetToneListServices(toneBefore_);
    SetGradientListServices(gradientBefore_);
  }

  bool EditNewTone(CToneListCore& list) override { return tf::EditNewTone(list); }
  bool ShowToneEditor(CToneListCore& list) override { return tf::ShowToneEditor(list); }

  bool EditNewGradient(CGradientListCore& list) override { return tf::EditNewGradient(list); }
  bool ShowGradEditor(CGradientListCore& list) override { return tf::ShowGradEditor(list); }

 private:
  ToneListServices* toneBefore_ = nullptr;
  GradientListServices* gradientBefore_ = nullptr;
};

}  // namespace

const SEditorContext& EditorContext() {
  SEditorContext& c = Context();
  // Fills any empty function with a default (black, white, no document), so callers can call all
  // three without checking; this writes into the shared context.
  if (!c.foreground) c.foreground = [] { return ColourOf(0xFF000000u); };
  if (!c.background) c.background = [] { return ColourOf(0xFFFFFFFFu); };
  if (!c.document) c.document = []() -> TPaper* { return nullptr; };
  return c;
}

std::unique_ptr<EditorServicesInstall> InstallToneAndGradientEditors(SEditorContext context) {
  // The context is stored before the services object exists, so the editors opened through those
  // services see it.
  Context() = std::move(context);
  return std::make_unique<EditorServices>();
}

}  // namespace tf
