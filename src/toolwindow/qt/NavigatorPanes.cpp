// The navigator and loupe panes' widgets.
#include <QActionGroup>
#include <QLabel>
#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>

#include "program/AppProfile.h"
#include "docwindow/DrawWindow.h"
#include "toolwindow/PanePlacement.h"
#include "toolwindow/ToolKeys.h"
#include "controls/ViewGrabber.h"
#include "paper/Paper.h"
#include "toolwindow/qt/ColourPanes.h"
#include "toolwindow/qt/ToolForm.h"
#include "controls/qt/PressureGamma.h"
#include "platform/Host.h"
#include "platform/ResourceText.h"
#include "raster/FlatImage.h"
#include "controls/qt/ControlSupport.h"
#include "controls/qt/GlyphLabel.h"
#include "controls/qt/GrabberControl.h"
#include "controls/qt/ItemPicker.h"
#include "controls/qt/LoupeControl.h"
#include "controls/qt/NumEdits.h"
#include "controls/qt/NumSpin.h"

namespace tf {

namespace {

// The bound document window's view as the navigator reads and steers it.
class DrawWindowNavigation final : public NavigatorWindow {
 public:
  explicit DrawWindowNavigation(TDrawWindow& window) : window_(window) {}
  void ClientSize(int32_t& width, int32_t& height) override {
    const SSize size = window_.ClientSize();
    width = size.width;
    height = size.height;
  }
  void CanvasSize(int32_t& width, int32_t& height) override {
    width = window_.Document().canvasWidth;
    height = window_.Document().canvasHeight;
  }
  void ViewCenter(float& x, float& y) override {
    const SSize size = window_.ClientSize();
    int32_t cx = 0, cy = 0;
    window_.Document().GetViewCenter(size.width, size.height, cx, cy);
    x = static_cast<float>(cx);
    y = static_cast<float>(cy);
  }
  float Zoom() override { return window_.Document().GetZoom(); }
  float Rotation() override { return window_.Document().rotation.radians; }
  void ScrollCenterTo(float x, float y) override { window_.SetViewCenter(x, y); }
  void ZoomTo(int32_t numerator, int32_t denominator) override { window_.SetZoomRatio(numerator, denominator, false); }
  void RotateTo(bool keepCentre, float degrees) override { window_.SetViewRotation(keepCentre, degrees); }
  bool ReadyForDisplay() override { return window_.Document().ready != 0 && window_.IsUsable(); }
  void SuspendSmoothing() override { window_.SuspendSmoothing(); }
  void RestoreSmoothing() override { window_.RestoreSmoothing(); }

 private:
  TDrawWindow& window_;
};

}  // namespace

namespace {

// The row of controls along the navigator pane's bottom is this wide.
constexpr int kNaviRowWidth = 210;

void SetupField(TNumMngr& m, float minimum, float maximum, float value, float amount) {
  m.SetRange(nullptr, value, minimum, maximum);
  m.Amount = amount;
  m.SetValueDefault(value);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Navigator pane

TNavigatorPaneContent::TNavigatorPaneContent(QWidget* pane, PaneContext& context) : context_(context) {
  widget_ = new QWidget(pane);
  widget_->setMinimumSize(kNaviRowWidth, kPaneDesignHeight);
  preview_ = new TPreviewControl(widget_);
  preview_->setObjectName(QStringLiteral("navigator"));
  preview_->OnRenderThumbnail = [this](TPreviewControl*, TMTC& image, int32_t, int32_t) {
    TDrawWindow* window = DrawWindowOf(window_);
    if (window == nullptr) return;
    const TMTC* navigator = window->Document().NavigatorImage();
    if (navigator != nullptr && navigator->IsValid()) navigator->DrawTo(image, 0, 0, 255);
  };
  preview_->OnViewCenterChanged = [this](TPreviewControl*, int32_t x, int32_t y) {
    core_.SetNaviViewPos(NaviSender::kNavigator, static_cast<float>(x), static_cast<float>(y));
  };
  preview_->OnRotationChanged = [this](TPreviewControl*, float radians) {
    core_.SetDispRotation(NaviSender::kNavigator, -radians);
  };
  preview_->OnResize = [this](TPreviewControl*) { UpdateNaviImage(nullptr); };

  SetupField(scale_, 6.25f, 1600.0f, 100.0f, 1.0f);
  scale_.SetValueCenter(100.0f);
  scale_.UseCenter = true;
  SetupField(rotation_, -999.0f, 999.0f, 0.0f, 3.0f);
  rotation_.SetWrapAround(true);
  rotation_.SetWrapMin(-180.0f);
  rotation_.SetWrapMax(180.0f);
  rotation_.UseCenter = true;
  scaleEdit_ = new TNumLabelEditPopup(widget_);
  scaleEdit_->setObjectName(QStringLiteral("naviScale"));
  scaleEdit_->SetFormatString("%.1f");
  scaleEdit_->SetAssociate(&scale_);
  rotationEdit_ = new TNumLabelEditPopup(widget_);
  rotationEdit_->setObjectName(QStringLiteral("naviRotation"));
  rotationEdit_->SetFormatString("%.1f");
  rotationEdit_->SetAssociate(&rotation_);
  // The scale slides on the zoom curve (100 % in the middle), snapping to the zoom steps, and the
  // dial to 15 degrees, when exactly one of Shift and the setting says so.
  auto snapping = [] { return GrabberSnapping(IsKeyDown(kVkShift), AppProfile().ForceDispParam); };
  scaleEdit_->OnInFilter = [this](TGraphicTrackbar*, float& p) { p = DispScaleSliderOf(scale_.ValueAt(p)); };
  scaleEdit_->OnOutFilter = [this, snapping](TGraphicTrackbar*, float& p) {
    p = scale_.PositionOf(DispScaleAtSlider(p, snapping()));
  };
  rotationEdit_->OnOutFilter = [snapping](TGraphicTrackbar*, float& p) { p = DispRotOutFilter(p, snapping()); };
  // The window draws without smoothing while a value is edited or dragged here.
  for (TNumLabelEditPopup* edit : {scaleEdit_, rotationEdit_}) {
    edit->OnPopupOpen = [this](TNumPopupButton*) { core_.DisplayAntiOff(); };
    edit->OnPopupClose = [this](TNumPopupButton*) { core_.DisplayAntiRestore(); };
    edit->OnEditEnter = [this](TNumLabelEditPopup*) { core_.DisplayAntiOff(); };
    edit->OnEditExit = [this](TNumLabelEditPopup*) { core_.DisplayAntiRestore(); };
  }
  SetSliderDirection(AppProfile().UseVertSlider);
  scale_.OnChange = [this](TNumMngr*) {
    if (!settingFields_) core_.ScaleFieldChanged(scale_.Value());
  };
  rotation_.OnChange = [this](TNumMngr*) {
    if (!settingFields_) core_.RotationFieldChanged(rotation_.Value());
  };
  // The zoom buttons are glyph buttons like the other buttons of the panes.
  auto zoomStep = [this](bool in) {
    TDrawWindow* window = DrawWindowOf(window_);
    if (window == nullptr) return;
    window->ZoomStep(in);
    core_.FollowWindow();
  };
  for (const bool in : {false, true}) {
    auto* button = new TtFGlyphButton(widget_);
    button->setObjectName(in ? QStringLiteral("naviZoomIn") : QStringLiteral("naviZoomOut"));
    button->SetGlyphType(in ? tgZoomIn : tgZoomOut);
    ShowControlHint(button, Tx(in ? TextId::NaviZoomInHint : TextId::NaviZoomOutHint), false);
    button->OnClick = [zoomStep, in](TItemPicker*) { zoomStep(in); };
    (in ? zoomIn_ : zoomOut_) = button;
  }
  // The zoom and rotation glyph labels drag their fields along the popup sliders' curves, with
  // smooth display off while they do; a double-click gives the field its default.
  for (int32_t i = 0; i < 2; ++i) {
    const bool isScale = i == 0;
    TNumMngr* field = isScale ? &scale_ : &rotation_;
    auto* label = new TtFGlyphLabel(widget_);
    label->setObjectName(isScale ? QStringLiteral("naviScaleLabel") : QStringLiteral("naviRotationLabel"));
    label->SetGlyphType(isScale ? tgZoom : tgDegree);
    label->OnBeginDrag = [this, field, isScale](TtFGlyphLabel*, float& position) {
      core_.DisplayAntiOff();
      position = NaviLabelStart(*field, isScale);
    };
    label->OnDrag = [field, isScale, snapping](TtFGlyphLabel*, float position) {
      if (AppProfile().EnbLabelDrag) NaviLabelDrag(*field, isScale, position, snapping());
    };
    label->OnEndDrag = [this, field, isScale, snapping](TtFGlyphLabel*, float position) {
      if (AppProfile().EnbLabelDrag) NaviLabelDrag(*field, isScale, position, snapping());
      core_.DisplayAntiRestore();
    };
    label->OnDblClick = [field](TtFGlyphLabel*) {
      if (AppProfile().EnbLabelDblClk) field->ResetValue();
    };
    (isScale ? scaleLabel_ : rotationLabel_) = label;
  }
  scaleUnit_ = new QLabel(QString::fromUtf8(TxFormat(TextId::ToolPercent)), widget_);
  scaleUnit_->setObjectName(QStringLiteral("naviScaleUnit"));
  rotationUnit_ = new QLabel(QString::fromUtf8("°"), widget_);
  rotationUnit_->setObjectName(QStringLiteral("naviRotationUnit"));
  // The fields' widths follow the font the pane takes from the window it is docked into.
  fontWatch_ = new ControlFontWatch(widget_, [this] { Layout(); });
  Layout();
  SetControlsEnabled(false);
}

TNavigatorPaneContent::~TNavigatorPaneContent() {
  if (widget_ != nullptr) {
    delete fontWatch_.data();
    scaleEdit_->SetAssociate(nullptr);
    rotationEdit_->SetAssociate(nullptr);
  }
}

void TNavigatorPaneContent::Layout() {
  if (widget_ == nullptr) return;
  // The picture takes the pane but for the row of controls along its bottom, which keeps its
  // places from the left: zoom label, scale, "%", zoom out, zoom in, rotation label, rotation, "°".
  // Each field is as wide as its widest value ("1600.0", "-180.0") needs in its font; what that
  // takes beyond the row comes back from the units' room beyond their signs, then from the gap
  // between the zoom buttons and the rotation label.
  struct Place {
    QWidget* control;
    int gap, width, top, height;
  };
  Place places[8] = {
      {scaleLabel_, 0, 16, 1, 16},
      {scaleEdit_, 1, std::max(52, scaleEdit_->WidthToShow(scaleEdit_->WidestText())), 0, 17},
      {scaleUnit_, 0, 13, 1, 16},
      {zoomOut_, 1, 20, 0, 17},
      {zoomIn_, 0, 20, 0, 17},
      {rotationLabel_, 4, 16, 1, 16},
      {rotationEdit_, 1, std::max(52, rotationEdit_->WidthToShow(rotationEdit_->WidestText())), 0, 17},
      {rotationUnit_, 1, 13, 1, 16},
  };
  int total = 0;
  for (const Place& p : places) total += p.gap + p.width;
  int excess = total - kNaviRowWidth;
  auto giveBack = [&excess](int& amount, int least) {
    const int d = std::clamp(amount - least, 0, std::max(excess, 0));
    amount -= d;
    excess -= d;
  };
  for (Place* unit : {&places[2], &places[7]}) {
    const auto* label = static_cast<QLabel*>(unit->control);
    giveBack(unit->width, label->fontMetrics().horizontalAdvance(label->text()) + 1);
  }
  giveBack(places[5].gap, 1);
  const int rowWidth = kNaviRowWidth + std::max(excess, 0);
  widget_->setMinimumWidth(rowWidth);
  const int w = std::max(rowWidth, widget_->width());
  const int h = std::max(kPaneDesignHeight, widget_->height());
  const int row = h - 17;
  preview_->setGeometry(0, 1, w, row - 2);
  int x = 0;
  for (const Place& p : places) {
    x += p.gap;
    p.control->setGeometry(x, row + p.top, p.width, p.height);
    x += p.width;
  }
}

void TNavigatorPaneContent::PaneResized(int32_t width, int32_t height) {
  if (widget_ == nullptr) return;
  widget_->resize(width, height);
  Layout();
}

void TNavigatorPaneContent::SetDrawWindow(MainFormChild* window) {
  window_ = window;
  TDrawWindow* draw = DrawWindowOf(window);
  adapter_ = draw != nullptr ? std::make_unique<DrawWindowNavigation>(*draw) : nullptr;
  QObject* form = dynamic_cast<QObject*>(window);
  preview_->SetDocumentWindow(draw != nullptr ? (form != nullptr ? form : preview_) : nullptr);
  preview_->Logic().SetHasDocument(draw != nullptr);
  core_.SetDrawWindow(adapter_.get());
  UpdateNaviImage(nullptr);
}

void TNavigatorPaneContent::SetNaviImageSize(const void* sender, int32_t width, int32_t height) {
  core_.SetNaviImageSize(sender == preview_ ? NaviSender::kNavigator : NaviSender::kOther, width, height);
}

void TNavigatorPaneContent::UpdateNaviImage(const void*) {
  TDrawWindow* window = DrawWindowOf(window_);
  if (window == nullptr) return;
  TMTC* navigator = window->Document().NavigatorImage();
  if (navigator == nullptr) return;
  // The picture fills the thumbnail's inner area (its rectangle less the 2-pixel border each
  // way), which the control lays out in the canvas's proportions within the maximum box. The
  // box itself is the user's (the size menu, the saved settings): never set from here.
  const int32_t w = preview_->Logic().InnerWidth(), h = preview_->Logic().InnerHeight();
  if (w <= 0 || h <= 0) return;
  if ((navigator->Width() != w || navigator->Height() != h) && !navigator->Resize(w, h)) return;
  window->Document().UpdateNavigatorRect(SRectWH{0, 0, w, h});
  preview_->UpdatePreview(3);
}

void TNavigatorPaneContent::UpdateNavigator() {
  core_.FollowWindow();
  core_.UpdateNavigator();
}

void TNavigatorPaneContent::NaviSetViewSize(int32_t width, int32_t height) { preview_->SetViewSize(width, height); }
void TNavigatorPaneContent::NaviSetImageSize(int32_t width, int32_t height) { preview_->SetDocumentSize(width, height); }
void TNavigatorPaneContent::NaviSetViewCenter(int32_t x, int32_t y) { preview_->SetViewCenter(x, y); }
void TNavigatorPaneContent::NaviSetScale(float factor) {
  preview_->SetScale(factor);
  // The nib control shows the nib at the display scale, and the brush outline follows it.
  if (auto* tool = dynamic_cast<TToolForm*>(context_.toolWindow)) {
    if (tool->NibView() != nullptr) tool->NibView()->SetDispScale(factor);
    tool->Core().SetOutlineScale(factor);
  }
}
TGrabberControl* TNavigatorPaneContent::Grabber() const {
  auto* tool = dynamic_cast<TToolForm*>(context_.toolWindow);
  return tool != nullptr ? tool->GrabberControl() : nullptr;
}
void TNavigatorPaneContent::SetGrabberScale(float factor) {
  if (TGrabberControl* grabber = Grabber()) grabber->SetScale(factor);
}
void TNavigatorPaneContent::SetGrabberRotation(float degrees) {
  if (TGrabberControl* grabber = Grabber()) grabber->SetRotation(degrees);
}
void TNavigatorPaneContent::GrabberChanged(float scale, float degrees) {
  core_.GrabberChanged(scale, degrees, scale_.Value(), rotation_.Value());
}
void TNavigatorPaneContent::NaviSetRotation(float radians) { preview_->SetRotation(radians); }
void TNavigatorPaneContent::NaviFullUpdate() { preview_->UpdatePreview(3); }

void TNavigatorPaneContent::SetScaleField(float percent) {
  settingFields_ = true;
  scale_.SetValue(percent);
  settingFields_ = false;
}

void TNavigatorPaneContent::SetRotationField(float degrees) {
  settingFields_ = true;
  rotation_.SetValue(degrees);
  settingFields_ = false;
}

void TNavigatorPaneContent::SetSliderDirection(bool vertical) {
  if (widget_ == nullptr) return;
  scaleEdit_->Orientation = PopupSliderOrientation(vertical);
  rotationEdit_->Orientation = PopupSliderOrientation(vertical, TGraphicTrackbarOrientation::gtCounterClockWise);
}

void TNavigatorPaneContent::SetControlsEnabled(bool enabled) {
  for (QWidget* w : {static_cast<QWidget*>(scaleLabel_), static_cast<QWidget*>(scaleEdit_),
                     static_cast<QWidget*>(scaleUnit_), static_cast<QWidget*>(zoomOut_), static_cast<QWidget*>(zoomIn_),
                     static_cast<QWidget*>(rotationLabel_), static_cast<QWidget*>(rotationEdit_),
                     static_cast<QWidget*>(rotationUnit_)})
    w->setEnabled(enabled);
}

// ---------------------------------------------------------------------------------------------
// Loupe pane

TLoupePaneContent::TLoupePaneContent(QWidget* pane, PaneContext& context) : context_(context) {
  widget_ = new QWidget(pane);
  widget_->setMinimumSize(60, 60);
  loupe_ = new TLoupeControl(widget_);
  loupe_->setObjectName(QStringLiteral("loupe"));
  menu_ = new QMenu(widget_);
  const TextId texts[6] = {TextId::LoupeMenu100, TextId::LoupeMenu200, TextId::LoupeMenu400,
                           TextId::LoupeMenu800, TextId::LoupeMenuGrid, TextId::LoupeMenuHold};
  for (int i = 0; i < 6; ++i) {
    if (i == 4) menu_->addSeparator();
    // The size items hold "%%" (a literal percent sign in a text table): formatted once.
    actions_[i] = menu_->addAction(QString::fromStdString(i < 4 ? TxFormat(texts[i]) : std::string(Tx(texts[i]))));
    actions_[i]->setCheckable(true);
    QObject::connect(actions_[i], &QAction::triggered, widget_, [this, i] {
      // A new magnification or centre line clears the picture until the pointer moves.
      if (i < 4) {
        const float before = loupe_->Magnification();
        loupe_->SetMagnification(kLoupeFactors[i]);
        if (loupe_->Magnification() != before) showing_ = false;
      } else if (i == 4) {
        loupe_->SetGrid(!loupe_->Grid());
        showing_ = false;
      } else if (context_.profile != nullptr) {
        context_.profile->LoupeStroking = context_.profile->LoupeStroking == 1 ? 0 : 1;
      }
    });
  }
  QObject::connect(menu_, &QMenu::aboutToShow, widget_, [this] { PrepareMenu(); });
  widget_->setContextMenuPolicy(Qt::CustomContextMenu);
  QObject::connect(widget_, &QWidget::customContextMenuRequested, widget_,
                   [this](const QPoint& at) { menu_->popup(widget_->mapToGlobal(at)); });
  loupe_->setContextMenuPolicy(Qt::NoContextMenu);
  loupe_->setGeometry(0, 0, 60, 60);
}

TLoupePaneContent::~TLoupePaneContent() = default;

void TLoupePaneContent::PrepareMenu() {
  const int32_t item = LoupeFactorItem(loupe_->Magnification());
  for (int i = 0; i < 4; ++i) actions_[i]->setChecked(i == item);
  actions_[4]->setChecked(loupe_->Grid());
  actions_[5]->setChecked(context_.profile != nullptr && context_.profile->LoupeStroking == 1);
}

void TLoupePaneContent::PaneResized(int32_t width, int32_t height) {
  if (widget_ == nullptr) return;
  widget_->resize(width, height);
  // At most 320 x 320, centred in the pane.
  const SRectWH r = LoupeRectInPane(width, height);
  const QSize before = loupe_->size();
  loupe_->setGeometry(r.left, r.top, r.width, r.height);
  // A new size clears the picture: the point it showed is shown again at once.
  if (loupe_->size() != before) ShowAgain();
}

void TLoupePaneContent::SetDrawWindow(MainFormChild* window) {
  // Another document: the point shown belonged to the one bound before. The same window bound
  // again (it is bound at every activation, as when a dialog closes) keeps its point, so the
  // picture keeps following its changes.
  if (window != window_) showing_ = false;
  window_ = window;
  TDrawWindow* draw = DrawWindowOf(window);
  if (draw == nullptr) {
    loupe_->ClearLoupe();
    return;
  }
  const TPaper& paper = draw->Document();
  loupe_->SetBackground(LoupeBackgroundOf(paper.showCanvasColor != 0, paper.backgroundPattern != 0));
}

void TLoupePaneContent::UpdateLoupeBackground() {
  TDrawWindow* draw = DrawWindowOf(window_);
  if (draw == nullptr) return;
  const TPaper& paper = draw->Document();
  const TLoupeBackground background = LoupeBackgroundOf(paper.showCanvasColor != 0, paper.backgroundPattern != 0);
  if (loupe_->Background() == background) return;
  loupe_->SetBackground(background);
  // Shown again at once at the point it shows.
  if (Show()) showing_ = true;
}

bool TLoupePaneContent::Show() {
  if (widget_ == nullptr || !widget_->isVisible()) return false;
  TDrawWindow* draw = DrawWindowOf(window_);
  if (draw == nullptr) return false;
  const TPaper& paper = draw->Document();
  const float x = static_cast<float>(follow_.X()), y = static_cast<float>(follow_.Y());
  const TMTC& display = paper.DisplayRect(loupe_->Logic().SourceRect(x, y));
  if (!display.IsValid()) return false;
  return loupe_->DrawLoupe(display, x, y, paper.rotation.radians);
}

void TLoupePaneContent::ShowAgain() {
  // Only a loupe showing a point of this document: a cleared one waits for the pointer.
  if (showing_) Show();
}

void TLoupePaneContent::UpdateInfoPane(int32_t kind, int32_t, int32_t) {
  if (kind != 1 || widget_ == nullptr || !widget_->isVisible()) return;
  TDrawWindow* window = DrawWindowOf(window_);
  if (window == nullptr) return;
  const SPointF p = window->LastCanvasPoint();
  const bool drawing = window->IsStrokeActive() || GetInputHost().IsCapsLockOn();
  UpdateLoupe(static_cast<int32_t>(std::lround(p.x)), static_cast<int32_t>(std::lround(p.y)), drawing);
}

void TLoupePaneContent::UpdateLoupe(int32_t x, int32_t y, bool drawing) {
  TDrawWindow* window = DrawWindowOf(window_);
  const bool hold = context_.profile != nullptr && context_.profile->LoupeStroking == 1;
  int32_t lx = 0, ly = 0;
  follow_.Follow(x, y, drawing, hold, lx, ly);
  if (window == nullptr) return;
  const float fx = static_cast<float>(lx), fy = static_cast<float>(ly);
  const TMTC& display = window->Document().DisplayRect(loupe_->Logic().SourceRect(fx, fy));
  if (!display.IsValid()) return;
  if (loupe_->DrawLoupe(display, fx, fy, window->Document().rotation.radians))
    showing_ = true;
}

void RegisterNavigatorPanes() {
  RegisterPaneContent(PaneKind::kNavigator, [](QWidget* pane, PaneContext& context) -> std::unique_ptr<PaneContent> {
    return std::make_unique<TNavigatorPaneContent>(pane, context);
  });
  RegisterPaneContent(PaneKind::kLoupe, [](QWidget* pane, PaneContext& context) -> std::unique_ptr<PaneContent> {
    return std::make_unique<TLoupePaneContent>(pane, context);
  });
}

}  // namespace tf
