// The tryout's tone and gradient editors (ui_tryout --editors): a small document, the tone and
// gradient strips over the default sets as the tool window shows them (a double click edits), and
// a box that paints a gradient and a toned fill with the sets' working copies, so what reaches the
// canvas after Apply or a close can be seen.
#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <QWidget>
#include <cstdio>

#include "paint/Gradient.h"
#include "paint/GradientSet.h"
#include "paint/ToneSet.h"
#include "paper/HeadlessWindow.h"
#include "paper/Paper.h"
#include "editors/qt/EditorParts.h"
#include "toolwindow/qt/GradientListView.h"
#include "toolwindow/qt/ToneListView.h"

namespace tf {

namespace {

// The working copies as the canvas would take them: the gradient's colours across the top half,
// black through the tone in the bottom half.
class TCanvasView : public QWidget {
 public:
  TCanvasView(CToneMngr& tones, CGradMngr& gradients) : tones_(tones), gradients_(gradients) { setFixedSize(320, 160); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QImage image(width(), height(), QImage::Format_RGB32);
    image.fill(Qt::white);
    const CGradObj* g = gradients_.WorkingCopy();
    std::unique_ptr<CColorSlotGroup> compact;
    if (g != nullptr && g->Stops() != nullptr) compact = const_cast<CColorSlotGroup*>(g->Stops())->CreateCompactCopy();
    for (int32_t x = 0; x < width(); ++x) {
      if (!compact) break;
      const uint32_t c = compact->ColorAt(x * 65536 / (width() - 1));
      const uint32_t a = c >> 24;
      const auto mix = [a](uint32_t v) { return (v * a + 255 * (255 - a)) / 255; };
      const QRgb rgb = qRgb(static_cast<int>(mix(c & 0xFF)), static_cast<int>(mix((c >> 8) & 0xFF)),
                            static_cast<int>(mix((c >> 16) & 0xFF)));
      for (int32_t y = 0; y < height() / 2; ++y) image.setPixel(x, y, rgb);
    }
    for (int32_t y = height() / 2; y < height(); ++y)
      for (int32_t x = 0; x < width(); ++x) {
        const int v = 255 - tones_.ToneValueAt(x, y, 255);
        image.setPixel(x, y, qRgb(v, v, v));
      }
    QPainter(this).drawImage(0, 0, image);
  }

 private:
  CToneMngr& tones_;
  CGradMngr& gradients_;
};

}  // namespace

int RunEditorsTryout() {
  CToneMngr tones;
  CGradMngr gradients;
  tones.LoadDefault(true);
  gradients.LoadDefault(true);
  if (tones.CurrentIndex() < 0) tones.SetCurrent(0);
  if (gradients.CurrentIndex() < 0) gradients.SetCurrent(0);
  tones.GetWorkingPattern();
  gradients.GetWorkingCopy();
  HeadlessDocumentWindow document;
  document.Paper().NewDocumentWithSlots("tryout canvas.tfi", &document.Flow(), 120, 160);

  QWidget window;
  window.setWindowTitle(QStringLiteral("Editors tryout"));
  auto* layout = new QVBoxLayout(&window);
  layout->addWidget(new QLabel(QStringLiteral("Double-click a strip to edit")));
  auto* gradientStrip = new TGradientListView(&window);
  gradientStrip->setFixedSize(54, 32);
  gradientStrip->Items().SetOptions(513);
  gradientStrip->Items().SetDisplayStyle(8);
  gradientStrip->Items().BindSet(&gradients);
  layout->addWidget(gradientStrip);
  auto* toneStrip = new TToneListView(&window);
  toneStrip->setFixedSize(54, 32);
  toneStrip->Items().SetOptions(513);
  toneStrip->Items().SetDisplayStyle(8);
  toneStrip->Items().BindSet(&tones);
  layout->addWidget(toneStrip);
  auto* canvas = new TCanvasView(tones, gradients);
  layout->addWidget(canvas);
  // The sets' change event is the tool window's: here it repaints the canvas and the strips.
  tones.SetChangeEvent([&](CPatMngrBase&) {
    canvas->update();
    toneStrip->update();
  });
  gradients.SetChangeEvent([&](CGradMngr&) {
    canvas->update();
    gradientStrip->update();
  });
  auto install = InstallToneAndGradientEditors(
      {nullptr, nullptr, [&]() -> TPaper* { return &document.Paper(); }});
  window.move(40, 40);
  window.show();
  std::printf("editors tryout ready\n");
  std::fflush(stdout);
  const int result = QApplication::exec();
  toneStrip->Items().UnbindSet();
  gradientStrip->Items().UnbindSet();
  return result;
}

}  // namespace tf
