/*
 * Shows one layer in a zoomable, pannable box above a strip holding the magnification bar and
 * number; TPreviewFilter shows the layer with the filter applied. Every change of bar or number
 * goes through ValueChange, which keeps the two in step, sets the geometry's magnification,
 * resizes the window and view images and redraws. A redraw fills the window image, scales it into
 * the view image, composes face, frame, checkerboard and view into buffer_, and has the paint box
 * copy buffer_. While the picture is panned or the bar held, a 100 ms timer repeats fast redraws,
 * and the release ends with one full redraw.
 */
#include "filters/qt/PreviewFrame.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QTimer>
#include <algorithm>
#include <cstring>

#include "document/LayerData.h"
#include "filters/FilterContext.h"
#include "filters/FilterCore.h"
#include "filters/FilterDialogLogic.h"
#include "paper/FlowImage.h"
#include "paper/Paper.h"
#include "platform/ResourceText.h"
#include "controls/Appearance.h"
#include "raster/Drawing.h"
#include "raster/PixelOps.h"
#include "raster/ScaleImage.h"
#include "controls/qt/GraphicTrackbar.h"
#include "controls/qt/NumEdits.h"

namespace tf {

namespace {

// Height of the strip below the box: the frame starts at 230 high, a 208-pixel box plus 22.
constexpr int32_t kStrip = 22;

// The paint box: shows the frame's composed buffer, nothing else.
class TPreviewPaintBox : public GraphicControl {
 public:
  TPreviewPaintBox(QWidget* parent, const TMTC& buffer) : GraphicControl(parent), buffer_(buffer) {}

 protected:
  void RenderGraphic() override {
    TMemoryGraphic& g = Graphic();
    g.Clear();
    // Only the overlap of graphic and buffer is copied, and the rest stays cleared. With a
    // 210-wide graphic and a 208-wide buffer, 208 pixels of 4 bytes each go per row.
    const int32_t w = std::min(g.Width(), buffer_.Width()), h = std::min(g.Height(), buffer_.Height());
    for (int32_t y = 0; y < h; ++y) {
      std::memcpy(g.ScanLine(y), buffer_.Pixel(0, y), static_cast<size_t>(w) * 4);
    }
  }

 private:
  const TMTC& buffer_;
};

}  // namespace

TPreviewFrame::TPreviewFrame(QWidget* parent)
    : QWidget(parent), buffer_(208, 208), viewImage_(206, 206), windowImage_(206, 206) {
  resize(208, 230);
  paintBox_ = new TPreviewPaintBox(this, buffer_);
  paintBox_->setGeometry(0, 0, 208, 208);
  paintBox_->installEventFilter(this);
  timer1_ = new QTimer(this);
  // Ticks every 100 ms while a pan or a bar drag is under way, redrawing each time.
  timer1_->setInterval(100);
  connect(timer1_, &QTimer::timeout, this, [this] { Redraw(); });

  SNumMngrProps props;
  // A placeholder range of 6.25 to 1600 % before any layer is bound; SetSource replaces it.
  props.value = 1600;
  props.valueDefault = 100;
  props.valueMin = 6.25f;
  props.valueMax = 1600;
  num1_.Load(props);
  num1_.OnChange = [this](TNumMngr*) { ValueChange(&num1_); };

  track1_ = new TGraphicTrackbar(this);
  track1_->SetPosition(0.5f);
  track1_->SetCenterLine(true);
  // Both filters convert between bar positions and magnification using the manager's current
  // range, so they follow the range SetSource sets.
  track1_->OnInFilter = [this](TGraphicTrackbar*, float& p) {
    p = PreviewTrackIn(num1_.ValueMin(), num1_.ValueMax(), p);
  };
  track1_->OnOutFilter = [this](TGraphicTrackbar*, float& p) {
    p = PreviewTrackOut(num1_.ValueMin(), num1_.ValueMax(), p);
  };
  track1_->OnChange = [this](TGraphicTrackbar*) { ValueChange(track1_); };
  // Watched so that pressing the bar starts the timer and releasing it stops the timer.
  track1_->installEventFilter(this);

  static1_ = new QLabel(QString::fromUtf8(Tx(TextId::FilterPreviewZoom)), this);
  label1_ = new TNumLabel(this);
  label1_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  // One decimal place, so the widest text is "1600.0", which LayoutStrip sizes the number for.
  label1_->FormatString = "%1.1f";
  label1_->SetAssociate(&num1_);
  static1Unit_ = new QLabel(QString::fromUtf8("%"), this);
  LayoutStrip(208, 208);
  geometry_.SetBox(208, 208);
  geometry_.FitViewToBox();
}

TPreviewFrame::~TPreviewFrame() {
  // label1_ is a child widget that the QWidget base deletes only after num1_, a member, is gone,
  // so it is detached first. Clearing OnChange stops any late change from calling into the frame
  // being destroyed.
  label1_->SetAssociate(nullptr);
  num1_.OnChange = nullptr;
}

bool TPreviewFrame::TrackHeld() const { return track1_->Dragging(); }

bool TPreviewFrame::SetSource(TFlowImage* flow, int32_t layerIndex) {
  // flow_ is kept even when the checks below fail, so Redraw still runs afterwards.
  flow_ = flow;
  if (flow_ == nullptr || flow_->Paper() == nullptr) return false;
  TPaper& paper = *flow_->Paper();
  layer_ = paper.GetLayer(layerIndex);
  if (layer_ == nullptr) return false;
  geometry_.SetLayer(GetLayerWidth(), GetLayerHeight());
  const float fit = geometry_.FitPercent();
  // Default 100 %, minimum the percentage at which the whole layer fits the box, maximum the
  // geometry's limit.
  num1_.SetRange(nullptr, 100, fit, CPreviewGeometry::kMaxPercent);
  ValueChange(&num1_);  // the range always reports: the view and window take their sizes
  // The centre line is drawn only when the range does not start at 100 %.
  track1_->SetCenterLine(num1_.ValueMin() != 100);
  track1_->SetPosition(num1_.GetPosition());
  TRect r{0, 0, 0, 0};
  // When this fails, r stays the zero rectangle, the view still centres on it and false is
  // returned.
  const bool ok = GetMaskedLayerRect(*layer_, paper.GetActiveMask(), r);
  geometry_.CentreOn(r);
  return ok;
}

int32_t TPreviewFrame::GetLayerWidth() const {
  // With no layer, the paint box less 2 each way, but never below 1.
  return layer_ != nullptr ? layer_->StoreWidth() : std::max(1, paintBox_->width() - 2);
}

int32_t TPreviewFrame::GetLayerHeight() const {
  return layer_ != nullptr ? layer_->StoreHeight() : std::max(1, paintBox_->height() - 2);
}

void TPreviewFrame::ValueChange(const void* sender) {
  // Setting the other control's position may fire its OnChange and come back here; the guard stops
  // that loop. Redraw runs only after the guard is cleared.
  if (inValueChange_) return;
  inValueChange_ = true;
  if (sender == track1_) {
    num1_.SetPosition(track1_->GetPosition());
  } else if (sender == &num1_) {
    track1_->SetPosition(num1_.GetPosition());
  }
  // Any other sender skips the syncing above and only reapplies the current value.
  geometry_.SetMagnification(num1_.Value());
  windowImage_.Resize(geometry_.WindowWidth(), geometry_.WindowHeight());
  viewImage_.Resize(geometry_.ViewWidth(), geometry_.ViewHeight());
  inValueChange_ = false;
  Redraw();
}

bool TPreviewFrame::SmoothAllowed() const {
  // Panning or holding the bar forces the fast path, so dragging stays responsive.
  if (panning_ || TrackHeld()) return false;
  if (flow_ == nullptr || flow_->Paper() == nullptr) return true;
  const DocumentWindow* window = flow_->Paper()->GetDrawWindow();
  // Without a draw window, smoothing is allowed; otherwise the window's own setting decides.
  return window == nullptr || window->SmoothDrawing();
}

bool TPreviewFrame::FillWindowImage(bool /*fast*/) {
  if (layer_ == nullptr || layer_->Store() == nullptr) return false;
  const TRect w = geometry_.Window();
  TPoint at{0, 0};
  // Only the right and bottom edges are clipped to the store. A window spanning x 100 to 300 over
  // a 250-wide store copies 150 columns.
  SRectWH from{w.left, w.top, std::min(w.right, layer_->StoreWidth()) - w.left,
               std::min(w.bottom, layer_->StoreHeight()) - w.top};
  // An empty overlap leaves windowImage_ unchanged and reports false.
  if (from.width <= 0 || from.height <= 0) return false;
  return layer_->Store()->CopyToImage(windowImage_, at, from, 255, false);
}

void TPreviewFrame::Redraw() {
  if (flow_ == nullptr) return;
  // haveImage_ latches: once any fill has succeeded, a later failed fill leaves the previous
  // window image to be composed.
  if (FillWindowImage(!SmoothAllowed())) haveImage_ = true;
  Compose(!SmoothAllowed());
}

void TPreviewFrame::Compose(bool fast) {
  const uint32_t frame = AppearanceColors[acWindowFrame], face = AppearanceColors[acBtnFace];
  if (haveImage_) {
    // The geometry may have changed since ValueChange, for example after a resize, so the view
    // image is brought back to the view size before scaling.
    if (viewImage_.Width() != geometry_.ViewWidth() || viewImage_.Height() != geometry_.ViewHeight()) {
      viewImage_.Resize(geometry_.ViewWidth(), geometry_.ViewHeight());
    }
    // Fast is a plain stretch; otherwise ScaleImageInto does the slower scaling.
    if (fast) {
      StretchFrom(viewImage_, windowImage_, SRectWH{0, 0, viewImage_.Width(), viewImage_.Height()},
                  SRectWH{0, 0, windowImage_.Width(), windowImage_.Height()});
    } else {
      ScaleImageInto(viewImage_, windowImage_, false, 0);
    }
  }
  buffer_.FillAll(face);
  const SRectWH view{geometry_.ViewLeft(), geometry_.ViewTop(), geometry_.ViewWidth(), geometry_.ViewHeight()};
  // The frame lies one pixel outside the view on every side.
  FrameRect(buffer_, SRectWH{view.left - 1, view.top - 1, view.width + 2, view.height + 2}, frame, 255);
  SRectWH inside = view;
  // The checkerboard fills the view first, so transparent parts of the image show it through the
  // blend below.
  DrawChecker(buffer_, inside, SSize{8, 8}, 0xFFE0E0E0u, 0xFFC8C8C8u);
  if (haveImage_) {
    const int32_t w = std::min(view.width, viewImage_.Width()), h = std::min(view.height, viewImage_.Height());
    for (int32_t y = 0; y < h; ++y) {
      // Both loops stop at the buffer's edge as well as the view's, because the view can extend
      // past a small box.
      if (view.top + y >= buffer_.Height()) break;
      for (int32_t x = 0; x < w && view.left + x < buffer_.Width(); ++x) {
        PixelBlendSourceAlpha(buffer_.Pixel(view.left + x, view.top + y), *viewImage_.Pixel(x, y), 255);
      }
    }
  }
  // The paint box only copies buffer_, so every visible change has to come through here.
  paintBox_->Rerender();
}

void TPreviewFrame::SetBounds(int32_t left, int32_t top, int32_t width, int32_t height) {
  setGeometry(left, top, width, height);
}

void TPreviewFrame::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The strip's 22 pixels come off the height, and the box never falls below 1 by 1.
  const int32_t boxWidth = std::max(1, width()), boxHeight = std::max(1, height() - kStrip);
  // Qt repeats the size when the frame is first shown: nothing changed then.
  if (boxWidth == geometry_.BoxWidth() && boxHeight == geometry_.BoxHeight() && buffer_.Width() == boxWidth &&
      buffer_.Height() == boxHeight) {
    return;
  }
  // Order matters: buffer_ and the geometry take the new size before Redraw composes into them.
  paintBox_->setGeometry(0, 0, boxWidth, boxHeight);
  buffer_.Resize(boxWidth, boxHeight);
  geometry_.SetBox(boxWidth, boxHeight);
  geometry_.FitViewToBox();
  LayoutStrip(boxWidth, boxHeight);
  Redraw();
}

void TPreviewFrame::LayoutStrip(int32_t boxWidth, int32_t boxHeight) {
  // "倍率", the bar, the number and "%": the number is as wide as its widest text ("1600.0"),
  // ending 2 pixels before "%", and the bar gives way to it (3 pixels apart).
  const int32_t unitLeft = std::max(0, boxWidth - 12);
  const int32_t numberWidth = label1_->fontMetrics().horizontalAdvance(QStringLiteral("1600.0")) + 2;
  const int32_t numberLeft = std::max(0, unitLeft - 2 - numberWidth);
  const int32_t trackWidth = std::clamp(numberLeft - 3 - kTrackLeft, 1, kTrackWidth);
  static1_->move(0, boxHeight + 4);
  track1_->setGeometry(kTrackLeft, boxHeight + 6, trackWidth, 12);
  label1_->setGeometry(numberLeft, boxHeight + 4, numberWidth, 16);
  static1Unit_->move(unitLeft, boxHeight + 4);
}

bool TPreviewFrame::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  const bool isMouse = type == QEvent::MouseButtonPress || type == QEvent::MouseMove || type == QEvent::MouseButtonRelease;
  if (watched == paintBox_ && isMouse) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    const QPoint p = mouse->position().toPoint();
    // A left press only records the start of a pan and starts the timer; the press is consumed.
    if (event->type() == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton) {
      geometry_.BeginPan(p.x(), p.y());
      timer1_->start();
      return true;
    }
    // Moves only shift the geometry; the timer does the redrawing, at most every 100 ms.
    if (event->type() == QEvent::MouseMove && (mouse->buttons() & Qt::LeftButton)) {
      panning_ = true;
      geometry_.Pan(p.x(), p.y());
      return true;
    }
    // Clearing panning_ before this Redraw makes the last picture smooth and, in TPreviewFilter,
    // filtered.
    if (event->type() == QEvent::MouseButtonRelease && mouse->button() == Qt::LeftButton) {
      panning_ = false;
      timer1_->stop();
      Redraw();
      return true;
    }
  } else if (watched == track1_) {
    // Not consumed, so the bar still receives the press and starts its own drag.
    if (event->type() == QEvent::MouseButtonPress) {
      timer1_->start();
    } else if (event->type() == QEvent::MouseButtonRelease) {
      // The filter sees the release before the bar does, while Dragging() is still true. The bar's
      // handling runs first, and the timer is stopped and the redraw done on the next loop turn,
      // so TrackHeld is false and the final redraw is the full one.
      const bool handled = QWidget::eventFilter(watched, event);
      QTimer::singleShot(0, this, [this] {
        timer1_->stop();
        Redraw();
      });
      return handled;
    }
  }
  return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------------

TPreviewFilter::TPreviewFilter(QWidget* parent) : TPreviewFrame(parent) {}

bool TPreviewFilter::Bind(CFlt4Core* core, const void* block, int32_t size) {
  // core_ is stored before the checks, so it stays set even when false is returned.
  core_ = core;
  if (core_ == nullptr || !core_->IsValid()) return false;
  if (!SetSource(core_->FlowImage(), core_->LayerIndex())) return false;
  // The selection centring done in SetSource is replaced by the core's own bounds.
  geometry_.CentreOn(core_->Bounds());
  block_ = block;
  size_ = size;
  return true;
}

void TPreviewFilter::Redraw() {
  if (core_ == nullptr) return;
  TPreviewFrame::Redraw();
}

bool TPreviewFilter::FillWindowImage(bool fast) {
  if (core_ == nullptr) return false;
  const TRect w = geometry_.Window();
  // While the picture or the bar is dragged: the unfiltered layer, fast.
  if (Panning() || TrackHeld()) return RenderPlainWindow(*core_, w, windowImage_);
  (void)fast;
  // The filtered render can take a while; the local Restore object puts the cursor back on every
  // way out of this function.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  struct Restore {
    ~Restore() { QApplication::restoreOverrideCursor(); }
  } restore;
  return RenderFilteredWindow(*core_, block_, size_, w, windowImage_);
}

}  // namespace tf
