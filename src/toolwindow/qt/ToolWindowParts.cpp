/*
 * Gives other code a gradient list through the IGradientMapList interface: a TGradientListView
 * whose changes are passed on to a single OnChange callback and which can show an optional context
 * menu. Both the view and the menu are held through QPointer, so the wrapper notices if either is
 * destroyed by its owner. The factory is installed along with the layer, colour and tool-form
 * registrations.
 */
#include "toolwindow/qt/ToolWindowParts.h"

#include <QMenu>
#include <QPointer>

#include "filters/qt/AdjustDialogs.h"
#include "toolwindow/qt/ColourPanes.h"
#include "toolwindow/qt/EventLogPane.h"
#include "toolwindow/qt/GradientListView.h"
#include "toolwindow/qt/ToolForm.h"

namespace tf {

namespace {

class GradientMapList final : public IGradientMapList {
 public:
  GradientMapList(QWidget* parent, QMenu* popup) : view_(new TGradientListView(parent)), popup_(popup) {
    view_->Items().OnChange = [this](CListViewCore&) {
      if (OnChange) OnChange();
    };
    if (popup != nullptr) {
      view_->setContextMenuPolicy(Qt::CustomContextMenu);
      QObject::connect(view_, &QWidget::customContextMenuRequested, view_, [this](const QPoint& at) {
        if (popup_ != nullptr) popup_->popup(view_->mapToGlobal(at));
      });
    }
  }
  // view_ is null if the widget is already gone. Otherwise the list is unbound from its set, and
  // the widget is deleted only when no parent widget owns it.
  ~GradientMapList() override {
    if (view_ == nullptr) return;
    // The list leaves the set before either goes; the dialog frees the widget it adopted.
    view_->Items().OnChange = nullptr;
    view_->Items().BindSet(nullptr);
    if (view_->parentWidget() == nullptr) delete view_.data();
  }

  QWidget* Widget() override { return view_; }
  void BindSet(CGradMngr* gradients) override { view_->Items().BindSet(gradients); }
  // The options are narrowed to 16 bits, so any higher bits are dropped.
  void SetOptions(uint32_t options) override { view_->Core().SetOptions(static_cast<uint16_t>(options)); }
  int32_t GetSelected() const override { return view_->Items().GetSelected(); }
  void SetDisplayStyle(int32_t style) override { view_->Core().SetDisplayStyle(style); }
  int32_t DisplayStyle() const override { return view_->Core().DisplayStyle(); }

 private:
  QPointer<TGradientListView> view_;
  QPointer<QMenu> popup_;
};

}  // namespace

std::unique_ptr<IGradientMapList> MakeGradientMapList(QWidget* parent, QMenu* popup) {
  return std::make_unique<GradientMapList>(parent, popup);
}

// The gradient-map factory is installed last, after the pane and form registrations.
void RegisterToolWindowParts(CursorFileLoader cursorLoader) {
  RegisterLayerPanes();
  RegisterColourPanes();
  RegisterToolForm(std::move(cursorLoader));
  SetGradientMapListFactory(&MakeGradientMapList);
}

}  // namespace tf
