// A window to try the layer, mask and event log panes by hand: a real document (recording),
// its composed picture, the three panes, an undo button, a stroke button, and a playback of the
// recording into a second document with pause, step and stop.
#include "playback/PlaybackTestSupport.h"
#include "paper/EventFileIO.h"
#include "paper/PaperEventFile.h"

#include <QApplication>
#include <QBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>
#include <cstdio>

#include "program/AppProfile.h"
#include "toolwindow/qt/EventLogPane.h"
#include "toolwindow/qt/LayerPane.h"
#include "platform/qt/QtHosts.h"
#include "controls/qt/UiHosts.h"

using namespace tf;

namespace {

// Composes the whole canvas into the paper's display buffer and shows it scaled to 320 by 240. For
// the 320 by 240 documents made here the scale is one to one.
void Show(QLabel* view, TPaper& paper) {
  paper.ComposeRect(SRectWH{0, 0, paper.canvasWidth, paper.canvasHeight}, false);
  TMTC& image = paper.DisplayBuffer();
  // The QImage wraps the display buffer's pixels without copying them, with a stride of 4 bytes
  // times the width, so rows must be packed ARGB32. copy() gives the pixmap its own pixels,
  // independent of the buffer.
  const QImage q(image.Bits(), image.Width(), image.Height(), 4 * image.Width(), QImage::Format_ARGB32);
  view->setPixmap(QPixmap::fromImage(q.copy().scaled(320, 240)));
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  InstallUiHosts();
  AppProfile().LoadAll();
  // Set after LoadAll, so it overrides whatever value the profile loaded.
  AppProfile().EventCapacity = 10;
  test::RecordingDocument doc(320, 240);
  // A fixed seed, so the pen choices and strokes are the same each time the program runs.
  test::SceneRng rng(45);
  TPaper& paper = doc.Paper();
  test::SetScenePen(doc, test::ScenePens()[0], 0x2040C0, rng);

  QWidget main;
  main.setWindowTitle(QStringLiteral("Layer panes tryout"));
  main.setGeometry(10, 10, 1180, 640);
  auto* row = new QHBoxLayout(&main);
  auto* layerPane = new QWidget(&main);
  layerPane->setFixedSize(220, 600);
  auto* maskPane = new QWidget(&main);
  maskPane->setFixedSize(200, 300);
  auto* logPane = new QWidget(&main);
  logPane->setFixedSize(220, 400);
  // One context is shared by all three panes. It has no owner window and no second pointer, only
  // the profile.
  PaneContext context{nullptr, nullptr, &AppProfile(), {}, {}};
  LayerPaneContent layers(layerPane, context);
  MaskPaneContent masks(maskPane, context);
  EventLogPaneContent log(logPane, context);
  // Each pane is told the same size its widget was fixed to, so its contents lay out to that size.
  layers.PaneResized(220, 600);
  masks.PaneResized(200, 300);
  log.PaneResized(220, 400);
  auto* centre = new QVBoxLayout();
  auto* view = new QLabel(&main);
  view->setFixedSize(320, 240);
  auto* status = new QLabel(&main);
  auto* undo = new QPushButton(QStringLiteral("Undo"), &main);
  auto* stroke = new QPushButton(QStringLiteral("Stroke"), &main);
  auto* play = new QPushButton(QStringLiteral("Play recording"), &main);
  auto* pause = new QPushButton(QStringLiteral("Pause"), &main);
  auto* step = new QPushButton(QStringLiteral("Step"), &main);
  auto* stop = new QPushButton(QStringLiteral("Stop"), &main);
  for (QWidget* w : {static_cast<QWidget*>(view), static_cast<QWidget*>(status), static_cast<QWidget*>(undo),
                     static_cast<QWidget*>(stroke), static_cast<QWidget*>(play), static_cast<QWidget*>(pause),
                     static_cast<QWidget*>(step), static_cast<QWidget*>(stop)})
    centre->addWidget(w);
  centre->addStretch(1);
  row->addWidget(layerPane);
  row->addWidget(maskPane, 0, Qt::AlignTop);
  row->addLayout(centre);
  row->addWidget(logPane, 0, Qt::AlignTop);

  // The document the view and status line show. Play switches it to the playback target, and
  // nothing here switches it back.
  TPaper* shown = &paper;
  // Redraws the picture and the layer, mask and step counts from whichever document `shown` points
  // at.
  auto refresh = [&] {
    Show(view, *shown);
    char line[160];
    std::snprintf(line, sizeof line, "layers %d, masks %d, steps %d", shown->GetLayerCount(), shown->GetMaskCount(),
                  shown->EventMngr()->stepCount());
    status->setText(QString::fromUtf8(line));
  };
  // The layer and mask panes start on the recording document. The log pane is never bound and only
  // receives events from playback.
  layers.BindDocument(&doc.window, &paper);
  masks.BindDocument(&doc.window, &paper);
  QTimer refresher;
  QObject::connect(&refresher, &QTimer::timeout, refresh);
  // Polling every 200 ms, so the picture and counts can lag a change by up to that long.
  refresher.start(200);

  // Undo always acts on the recording document's active layer, even while the view shows the
  // playback target. The changed rectangle it returns is not used.
  QObject::connect(undo, &QPushButton::clicked, [&] {
    SRectWH rect{};
    paper.Undo(doc.Flow(), paper.GetActiveLayerIndex(), rect);
    layers.UpdateLayerPane();
    masks.UpdateMaskPane();
  });
  // Each press picks one of the scene pens with rng.Range(0, 2), gives it a random 24-bit colour
  // and records a stroke. Only the layer pane is refreshed.
  QObject::connect(stroke, &QPushButton::clicked, [&] {
    test::SetScenePen(doc, test::ScenePens()[rng.Range(0, 2)], rng.Next() & 0xFFFFFF, rng);
    test::RecordStroke(doc, rng, 40);
    layers.UpdateLayerPane();
  });

  // Playback into a second document.
  std::unique_ptr<HeadlessPlaybackWindow> target;
  // The player plays into target's document, so target must exist whenever player does.
  std::unique_ptr<CPlayer> player;
  QTimer stepper;
  bool paused = false;
  // Plays one step and logs the packet the target's event manager last handled. Any result other
  // than played or paused ends the run. That stops the timer, frees the player and prints whether
  // the two documents' fingerprints match.
  auto playOne = [&] {
    // The Step button can be pressed when no playback is running.
    if (!player) return;
    const uint8_t r = player->playStep();
    CEventMngr& m = *target->Paper().EventMngr();
    log.AddEvent(m.lastPacket.cls, m.lastPacket.code);
    if (r != kPlayStepPlayed && r != kPlayStepPaused) {
      stepper.stop();
      player->stopPlay(true);
      player.reset();
      std::printf("playback ended: %s\n",
                  test::Fingerprint(target->Paper()) == test::Fingerprint(paper) ? "same picture" : "DIFFERENT");
      std::fflush(stdout);
    }
  };
  QObject::connect(&stepper, &QTimer::timeout, playOne);
  QObject::connect(play, &QPushButton::clicked, [&] {
    // The recording is written to a file first, and playback reads it back from that file. If
    // saving fails, the current playback is left as it is.
    const std::string path = "/tmp/layer-panes-tryout.tfe";
    CPaperEventFileDocument file(paper);
    if (!SaveEventFile(path, file, false, -1, -1, true)) return;
    stepper.stop();
    // The old player goes before the old target is replaced, because the player refers to the
    // target's document.
    player.reset();
    target = std::make_unique<HeadlessPlaybackWindow>();
    player = std::make_unique<CPlayer>(target->Paper(), target.get());
    if (player->startPlay(path) != kStartPlayStarted) return;
    // Only once playback has started do the view and both panes move to the target document.
    shown = &target->Paper();
    layers.BindDocument(target.get(), shown);
    masks.BindDocument(target.get(), shown);
    layers.SetPlaybackMode(1);
    log.SetPlaybackMode(1);
    paused = false;
    // The step interval is eventWait times 10 ms when eventWait is positive, otherwise 60 ms. For
    // example, an eventWait of 5 gives 50 ms.
    stepper.start(AppProfile().eventWait > 0 ? AppProfile().eventWait * 10 : 60);
  });
  QObject::connect(pause, &QPushButton::clicked, [&] {
    // Resuming restarts the timer with its last interval, but only while a player exists.
    paused = !paused;
    if (paused) stepper.stop();
    else if (player) stepper.start();
  });
  QObject::connect(step, &QPushButton::clicked, [&] { playOne(); });
  // Stopping skips the fingerprint comparison done when playback ends by itself.
  QObject::connect(stop, &QPushButton::clicked, [&] {
    stepper.stop();
    if (player) player->stopPlay(true);
    player.reset();
  });
  main.show();
  refresh();
  const int result = app.exec();
  // The panes are unbound so they hold no pointer to the documents destroyed as main's locals
  // unwind.
  layers.BindDocument(nullptr, nullptr);
  masks.BindDocument(nullptr, nullptr);
  return result;
}
