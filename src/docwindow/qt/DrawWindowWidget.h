// The document window's widget: the client of one QMdiSubWindow of the main window.
#pragma once
// Everything the window decides is TDrawWindow's (docwindow/DrawWindow.h); this widget is its site: it
// keeps the back buffer (a QImage of the client size the document paints into), the two scroll
// bars and the size grip between them, turns Qt's mouse, wheel and key events into the window's
// events and paints in paintEvent: the back buffer, then the tool overlay, the selection outline
// clipped to the canvas, and the not-xor brush outline.
#include <QImage>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>
#include <memory>

#include "docwindow/DrawWindow.h"
#include "docwindow/MainFormCore.h"

#include <QMdiSubWindow>
class QAction;
class QMenu;
class QPainter;
class QScrollBar;
class QSizeGrip;
class QTimer;

namespace tf {

// A key event as the document window's virtual key (0 for keys it does not know), and the
// modifier and button state as its shift bits.
int32_t WindowVirtualKey(const QKeyEvent& event);
uint32_t WindowShiftState(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons);
// The key pre-filter offered this key press to the document window already: its own key handler
// leaves it alone.
void MarkKeyOffered(const QEvent* event);
// The size command of a sub-window's system menu as Qt made it, whatever the language of the
// toolkit's texts (null, and a line on the developer output, when there is none).
QAction* SubWindowSizeCommand(const QMenu& menu);

class DrawWindowWidget final : public QWidget, public MainFormChild, public DrawWindowSite {
  Q_OBJECT
 public:
  DrawWindowWidget(DrawWindowOwner& owner, QWidget* parent = nullptr);
  ~DrawWindowWidget() override;

  TDrawWindow& Core() { return *core_; }
  // The back buffer as painted last (client size).
  const QImage& BackBuffer() const { return back_; }
  // Brings the back buffer up to date for the whole client, as a paint does.
  void RefreshBackBuffer();
  QScrollBar* HorizontalBar() const { return hbar_; }
  QScrollBar* VerticalBar() const { return vbar_; }
  QSizeGrip* Grip() const { return grip_; }
  // Called by the main window once the widget sits in its sub-window.
  void AttachSubWindow(QMdiSubWindow* sub);
  QMdiSubWindow* SubWindow() const { return sub_; }

  // ---- MainFormChild ----
  TPaper* Paper() override { return &core_->Document(); }
  std::string Caption() const override;
  bool CloseQuery() override { return core_->CloseQuery(); }
  void TimerTick() override { core_->TimerTick(); }
  void Activated(bool active) override { core_->Activated(active); }
  void SelectToolHandler() override { core_->SelectToolHandler(true); }
  bool StrokeOrPlaybackRunning() const override { return core_->StrokeOrPlaybackRunning(); }
  bool IsPlaying() const override { return core_->IsPlaying(); }
  void UseStrokeEngine(int32_t engine) override { core_->UseStrokeEngine(engine); }
  void ZoomAboutCentre(int32_t numerator, int32_t denominator) override {
    core_->SetZoomRatio(numerator, denominator, false);
  }
  void ActualSize() override { core_->ZoomToActualSize(false); }
  void SetViewRotation(float degrees) override { core_->SetViewRotation(true, degrees); }
  bool ScreenToCanvas(int32_t screenX, int32_t screenY, TPoint& canvas) override {
    return core_->ScreenToCanvas(screenX, screenY, canvas);
  }
  TDrawWindow* DrawWindow() override { return core_.get(); }

  // ---- DrawWindowSite ----
  WindowHandle Handle() const override;
  SSize ClientSize() const override { return SSize{width(), height()}; }
  int32_t ScrollBarThickness(bool horizontal) const override;
  void SetScrollBar(bool horizontal, const SScrollBarGeometry& geometry) override;
  void SetScrollBarsVisible(bool visible) override;
  bool ScrollBarsVisible() const override { return barsVisible_; }
  int32_t ScrollPosition(bool horizontal) const override;
  void SetScrollPosition(bool horizontal, int32_t position) override;
  void InvalidateClient(const TRect* rect) override;
  void PaintNow() override;
  void PaintNowRect(const TRect& rect) override;
  void SetCursorSlot(int32_t slot) override;
  void Beep() override;
  void SetAutoScrollTimer(bool on) override;
  void SchedulePause(uint32_t milliseconds) override;
  bool ModalDialogOpen() const override;
  void SetCaption(const std::string& caption) override;
  TPoint ClientOrigin() const override;
  TPoint MousePosition() const override;
  bool IsMinimized() const override;
  void RestoreMinimized() override;
  bool IsMaximized() const override;
  SWindowFrame Frame() const override;
  TRect WindowRect() const override;
  void SetWindowRect(const TRect& rect) override;
  void RequestClose() override;

  int32_t CursorSlot() const { return cursorSlot_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void PaintShapeOverlay(QPainter& painter);
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // A render plays unwatched: while it plays, its window is painted at most once an interval
  // (a paint asked for sooner is put off to the interval's end), not after every step, which
  // cost as much as the steps. True when this paint is put off.
  static constexpr uint32_t kRenderPaintMilliseconds = 250;
  bool DeferRenderPaint();
  void UpdateBackBuffer(const QRect& area);
  void ScrollAction(bool horizontal, int action);
  void LayoutCorner();
  // The brush outline after a mouse event: 0 move, 1 left press, 2 left release.
  void OutlineAfterMouse(int32_t kind, const QPoint& at);

  std::unique_ptr<TDrawWindow> core_;
  QScrollBar* hbar_ = nullptr;
  QScrollBar* vbar_ = nullptr;
  QSizeGrip* grip_ = nullptr;
  QTimer* autoScroll_ = nullptr;
  QTimer* pause_ = nullptr;
  QPointer<QMdiSubWindow> sub_;
  QObject* subObject_ = nullptr;  // compared only, never used
  QImage back_;
  SScrollBarGeometry hGeometry_;
  SScrollBarGeometry vGeometry_;
  bool barsVisible_ = false;
  int32_t cursorSlot_ = -1;
  int32_t wheelRemainder_ = 0;
  bool settingPosition_ = false;
  bool resizing_ = false;  // inside resizeEvent: paints are asked for, not made
  uint32_t lastRenderPaint_ = 0;
  bool renderPaintShown_ = false;
  bool renderPaintDue_ = false;
};

}  // namespace tf
