// A small program to try the filter dialogs by hand (or under Xvfb with xdotool) until the main
// window's Filter menu is built: a painted, moved layer with a selection shown as a canvas, one
// button per filter dialog, Filter > Repeat (its remembered values) and Alt+Repeat (its dialog),
// and Undo. The canvas shows the layer's pixels as they stand, so the canvas preview a dialog
// puts on the layer appears there while the dialog is open. Every command's result is printed on
// stdout, one line each.
#include <QApplication>
#include <QGridLayout>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <cmath>
#include <cstdio>

#include "document/LayerData.h"
#include "filters/FilterCommands.h"
#include "filters/qt/FilterDialogsQt.h"
#include "paper/HeadlessWindow.h"
#include "platform/qt/QtHosts.h"
#include "raster/BlockVMTC.h"
#include "controls/qt/UiHosts.h"
#include "program/AppProfile.h"

namespace {

// Flushed after each line so a script reading stdout sees each result as soon as it happens rather
// than when the buffer fills.
void Say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

// The tool window's colours: dark blue and pale yellow.
class TryoutPaperHost : public tf::PaperHost {
 public:
  bool ToolColours(uint32_t& foreground, uint32_t& background) override {
    foreground = 0xFF203080u;
    background = 0xFFF0E8A0u;
    return true;
  }
};

// A picture with something to see: a gradient, rings and a few bars.
void Paint(tf::TMTC& image) {
  // Example for a 480 by 360 picture: at (300, 180) red is 255 × 300 / 480 = 159, blue 127, and
  // the distance 84 from the centre (216, 180) gives sin(14) ≈ 0.99, so green is about 253;
  // columns where x / 24 is a multiple of 5 (0–23, 120–143, …) are dark grey 30 instead.
  const int32_t w = image.Width(), h = image.Height();
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const double dx = x - w * 0.45, dy = y - h * 0.5;
      const double ring = 0.5 + 0.5 * std::sin(std::sqrt(dx * dx + dy * dy) / 6.0);
      uint32_t r = static_cast<uint32_t>(255.0 * x / w), g = static_cast<uint32_t>(255.0 * ring),
               b = static_cast<uint32_t>(255.0 * y / h);
      if ((x / 24) % 5 == 0) r = g = b = 30;
      *image.Pixel(x, y) = 0xFF000000u | r << 16 | g << 8 | b;
    }
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationDisplayName(QStringLiteral("Tintaframe4 Plus (filter tryout)"));
  tf::InstallUiHosts();
  tf::AppProfile().LoadAll();
  TryoutPaperHost host;
  tf::SetPaperHost(&host);

  const int32_t w = 480, h = 360;
  tf::HeadlessDocumentWindow window;
  window.clientSize = tf::SSize{w, h};
  tf::TPaper& paper = window.Paper();
  // Each failed setup step ends the program with status 1 before any window shows.
  if (!paper.InitDocument("", &window.Flow(), false, false, 72, h, w, h, w)) return 1;
  tf::TMTC painting(w, h);
  Paint(painting);
  if (!paper.PasteImageToLayer(&window.Flow(), 0, true, "painting", nullptr, painting)) return 1;
  paper.OffsetLayerGrow(&window.Flow(), 0, true, 6, 10, 3);
  paper.SelectRect(&window.Flow(), 0, true, 0, tf::TPoint{60, 40}, tf::TPoint{400, 300});

  QWidget main;
  main.setWindowTitle(QStringLiteral("Filter tryout"));
  main.setGeometry(20, 20, 1200, 420);
  auto* canvas = new QLabel(&main);
  canvas->setGeometry(8, 8, w, h);
  // Copies at most w by h pixels of the layer's store, grey beyond; with no layer or store it
  // returns and the canvas keeps its last picture.
  const auto showLayer = [&] {
    const tf::CLayerData* layer = paper.GetLayer(0);
    if (layer == nullptr || layer->Store() == nullptr) return;
    const int32_t sw = std::min(layer->StoreWidth(), w), sh = std::min(layer->StoreHeight(), h);
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(0xFFC8C8C8u);
    for (int32_t y = 0; y < sh; ++y)
      for (int32_t x = 0; x < sw; ++x) image.setPixel(x, y, layer->Store()->GetPixel(x, y));
    QPainter p(&image);
    p.setPen(QPen(Qt::white, 1, Qt::DashLine));
    // The same area as the selection made above: 400 − 60 = 340 wide, 300 − 40 = 260 high.
    p.drawRect(60, 40, 340, 260);
    p.end();
    canvas->setPixmap(QPixmap::fromImage(image));
  };
  // The dialog's exec runs a nested event loop in which a button's handler has not yet returned;
  // this timer keeps firing inside that loop, so a preview written to the layer shows while the
  // dialog is open.
  QTimer repaint;
  QObject::connect(&repaint, &QTimer::timeout, showLayer);
  repaint.start(100);

  // Places each dialog beside the canvas, reports Accepted as 1 and passes any other result code
  // through unchanged.
  tf::InstallFilterDialogs([](QDialog* dialog) {
    dialog->move(520, 30);
    const int r = dialog->exec();
    return r == QDialog::Accepted ? 1 : r;
  });

  auto* grid = new QGridLayout();
  auto* buttons = new QWidget(&main);
  buttons->setGeometry(500, 8, 690, 400);
  buttons->setLayout(grid);
  const tf::FilterKey keys[] = {
      tf::FilterKey::GaussianBlur, tf::FilterKey::MotionBlur, tf::FilterKey::SharpenCustom, tf::FilterKey::Noise,
      tf::FilterKey::Diffuse,      tf::FilterKey::Median,     tf::FilterKey::Mosaic,        tf::FilterKey::Emboss,
      tf::FilterKey::ColorHalftone, tf::FilterKey::Tiles,     tf::FilterKey::RadialBlur,    tf::FilterKey::Polar,
      tf::FilterKey::Rotate,       tf::FilterKey::Scale,      tf::FilterKey::Wave,          tf::FilterKey::Twirl,
      tf::FilterKey::CloudsRock,   tf::FilterKey::Plasma,     tf::FilterKey::Custom,
  };
  // Nineteen filters in four columns fill rows 0 to 4 (18 / 4 = 4), leaving row 5 for Repeat,
  // Alt+Repeat and Undo.
  int32_t i = 0;
  for (tf::FilterKey key : keys) {
    const tf::SFilterCatalogueRow& row = tf::FilterRow(key);
    auto* button = new QPushButton(QString::fromUtf8(row.name), buttons);
    grid->addWidget(button, i / 4, i % 4);
    // Captures paper, window and showLayer by reference, which stay valid because they live in
    // main until exec returns.
    QObject::connect(button, &QPushButton::clicked, [&, key, &row = row] {
      const bool ok = tf::RunFilterCommand(key, paper, &window.Flow(), 0, false);
      Say(std::string(row.keyName) + (ok ? ": applied" : ": cancelled"));
      showLayer();
    });
    ++i;
  }
  auto* repeat = new QPushButton(QStringLiteral("Repeat"), buttons);
  auto* altRepeat = new QPushButton(QStringLiteral("Alt+Repeat"), buttons);
  auto* undo = new QPushButton(QStringLiteral("Undo"), buttons);
  grid->addWidget(repeat, 5, 0);
  grid->addWidget(altRepeat, 5, 1);
  grid->addWidget(undo, 5, 2);
  QObject::connect(repeat, &QPushButton::clicked, [&] {
    // Repeat uses the remembered values and prints "nothing" when it does not apply; Alt+Repeat
    // opens the dialog and prints "cancelled".
    const bool ok = tf::RunRepeatFilter(paper, &window.Flow(), 0, true);
    Say("repeat " + tf::RepeatFilterName() + (ok ? ": applied" : ": nothing"));
    showLayer();
  });
  QObject::connect(altRepeat, &QPushButton::clicked, [&] {
    const bool ok = tf::RunRepeatFilter(paper, &window.Flow(), 0, false);
    Say("alt+repeat " + tf::RepeatFilterName() + (ok ? ": applied" : ": cancelled"));
    showLayer();
  });
  QObject::connect(undo, &QPushButton::clicked, [&] {
    tf::SRectWH rect{};
    Say(paper.Undo(&window.Flow(), 0, rect) ? "undo" : "nothing to undo");
    showLayer();
  });
  // Paints the canvas once before the window shows, so the first frame does not wait for the
  // timer.
  showLayer();
  main.show();
  const int r = app.exec();
  tf::UninstallFilterDialogs();
  // Cleared before the local host is destroyed at the end of main, so no host pointer outlives it.
  tf::SetPaperHost(nullptr);
  return r;
}
