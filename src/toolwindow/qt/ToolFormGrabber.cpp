// The tool window's view grabber: the one dial it owns, parented to the bound document window
// while it shows there, and its values passed between the navigator, the fields and the window.
#include <QPointer>

#include "program/AppProfile.h"
#include "docwindow/DrawWindow.h"
#include "docwindow/GrabberBinding.h"
#include "docwindow/MainFormCore.h"
#include "toolwindow/qt/ToolForm.h"
#include "paper/Paper.h"
#include "platform/Debug.h"
#include "controls/qt/GrabberControl.h"

namespace tf {

namespace {

// The control as the document windows and the binding logic reach it. A grabber without a
// parent is never shown: it would become a window of its own.
class ToolFormGrabberHandle final : public ViewGrabberHandle {
 public:
  // Holds a reference to the form's own QPointer rather than a copy, so once the dial is deleted
  // every method here sees null and does nothing; the handle must not outlive that pointer.
  explicit ToolFormGrabberHandle(const QPointer<TGrabberControl>& control) : control_(control) {}

  // A window is reported only while the dial has a parent; a detached dial is bound to nothing
  // even if window_ was set.
  TDrawWindow* Window() const override {
    return control_ != nullptr && control_->parentWidget() != nullptr ? window_ : nullptr;
  }
  void Attach(TDrawWindow* window) override {
    window_ = nullptr;
    if (control_ == nullptr) return;
    // A window whose site is not a QWidget is treated like no window: the dial ends with no parent
    // and window_ null.
    QWidget* parent = window != nullptr ? dynamic_cast<QWidget*>(&window->Site()) : nullptr;
    // Same parent: only the bound window is updated, and the dial's visibility and place stay as
    // they are.
    if (control_->parentWidget() == parent) {
      window_ = parent != nullptr ? window : nullptr;
      return;
    }
    // The position is kept across the reparent, so the dial reappears at the same offset in the
    // new window.
    const QPoint at = control_->pos();
    control_->hide();
    control_->setParent(parent);  // hidden by the move
    control_->move(at);
    window_ = parent != nullptr ? window : nullptr;
  }
  bool IsShown() const override {
    return control_ != nullptr && control_->parentWidget() != nullptr && !control_->isHidden();
  }
  void Show(bool shown) override {
    if (control_ == nullptr) return;
    // Hiding is always allowed; showing needs a parent.
    if (shown && control_->parentWidget() == nullptr) return;
    control_->setVisible(shown);
  }
  void MoveTo(const TPoint& topLeft) override {
    if (control_ == nullptr || control_->pos() == QPoint(topLeft.x, topLeft.y)) return;
    // The old and the new place are painted again: the window composites the dial itself.
    QWidget* parent = control_->parentWidget();
    const QRect before = control_->geometry();
    control_->move(topLeft.x, topLeft.y);
    // Only a visible, parented dial triggers a repaint, covering the union of the old and new
    // rectangles.
    if (parent != nullptr && !control_->isHidden()) parent->update(QRegion(before) + control_->geometry());
  }
  void SetScale(float scale) override {
    if (control_ != nullptr) control_->SetScale(scale);
  }
  void Repaint() override {
    if (control_ == nullptr || control_->parentWidget() == nullptr || control_->isHidden()) return;
    // Synchronous repaint of just the dial's area in its parent, skipped when detached or hidden.
    control_->parentWidget()->repaint(control_->geometry());
  }

 private:
  const QPointer<TGrabberControl>& control_;
  TDrawWindow* window_ = nullptr;
};

TDrawWindow* DrawWindowOfChild(MainFormChild* window) { return window != nullptr ? window->DrawWindow() : nullptr; }

}  // namespace

void TToolForm::BuildGrabber() {
  // Created without a parent and hidden; it gets a parent only through the handle's Attach.
  grabber_ = new TGrabberControl(nullptr);
  grabber_->setObjectName(QStringLiteral("grabber"));
  grabber_->hide();
  grabberHandle_ = std::make_unique<ToolFormGrabberHandle>(grabber_);
  grabber_->OnChange = [this](TGrabberControl* g) {
    // Changes during teardown reach no content.
    if (destroying_) return;
    if (Content(PaneKind::kNavigator) == nullptr) {
      DebugOut("The tool window has no navigator pane: the grabber's change reaches no window.\n");
      return;
    }
    // Every content gets the dial's scale and rotation, not only the navigator.
    EachContent([&](PaneContent& c) { c.GrabberChanged(g->Scale(), g->Rotation()); });
  };
  grabber_->OnGrabberEnter = [this](TGrabberControl*) { DisplayAntiOff(); };
  grabber_->OnGrabberExit = [this](TGrabberControl*) { DisplayAntiRestore(); };
  grabber_->OnHint = [this](const std::string& hint) {
    if (TDrawWindow* w = DrawWindowOfChild(core_->DrawWindow())) w->Owner().SetStatusText(hint, kPanelHint);
  };
}

void TToolForm::FreeGrabber() {
  // Detaching first clears the handle's window, so Window() reports nothing before the dial is
  // deleted; the QPointer then goes null.
  if (grabberHandle_ != nullptr) grabberHandle_->Attach(nullptr);
  delete grabber_.data();
  grabberHandle_.reset();
}

bool TToolForm::DetachGrabber(MainFormChild* window) {
  if (grabberHandle_ == nullptr) return false;
  // Without a handle nothing is detached; otherwise the binding logic decides, using the profile's
  // UseGrabCtrl setting.
  return DetachGrabberFor(*grabberHandle_, DrawWindowOfChild(window), AppProfile().UseGrabCtrl);
}

void TToolForm::AttachGrabber(MainFormChild* window) {
  TDrawWindow* draw = DrawWindowOfChild(window);
  // Nothing is attached unless the window has a paper whose ready flag is set.
  if (grabberHandle_ == nullptr || draw == nullptr || draw->Paper() == nullptr || draw->Paper()->ready == 0) return;
  const CAppProfile& profile = AppProfile();
  const int32_t mode = core_->Selection().DrawMode();
  // Playback forbids attaching. When the dial goes in, the brush outline is erased; otherwise, in
  // draw mode 6 with BrushGhost on, the outline is drawn at the mouse.
  if (AttachGrabberTo(*grabberHandle_, *draw, draw->ClientSize(), profile.UseGrabCtrl, mode, !core_->Playback())) {
    draw->EraseBrushOutline();
  } else if (mode == 6 && profile.BrushGhost) {
    const TPoint mouse = draw->Site().MousePosition();
    draw->DrawBrushOutlineAt(mouse.x, mouse.y);
  }
}

void TToolForm::DisplayAntiOff() {
  // With no bound document window this does nothing, and so does the restore.
  if (TDrawWindow* w = DrawWindowOfChild(core_->DrawWindow())) w->SuspendSmoothing();
}

void TToolForm::DisplayAntiRestore() {
  if (TDrawWindow* w = DrawWindowOfChild(core_->DrawWindow())) w->RestoreSmoothing();
}

}  // namespace tf
