/*
 * Builds and runs the tool window: a floating dock form holding the tool box, the master colour
 * cell and a density edit, and owning the dock panes (tool options, navigator, colour and the
 * rest). CToolFormCore keeps the tool state; the form is its view, turning widget events into core
 * calls and passing core callbacks on to every pane content through EachContent. Pane contents
 * come from registered factories, except the options and brush panes, which are built here; every
 * option control is created up front and then shown and placed from the current SOptionLayout.
 * ToolFormLayoutDock carries a saved layout's docking calls onto the float manager, and
 * ResetPosition rebuilds the default arrangement.
 */
#include "toolwindow/qt/ToolForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QWindow>
#include <algorithm>
#include <map>

#include "program/AppProfile.h"
#include "docwindow/DrawWindow.h"
#include "docwindow/GrabberBinding.h"
#include "docwindow/MainFormCore.h"
#include "toolwindow/PaletteArrangement.h"
#include "toolwindow/PanePlacement.h"
#include "toolwindow/PenMethodListCore.h"
#include "toolwindow/PresetSetCommands.h"
#include "toolwindow/ToolKeys.h"
#include "toolwindow/qt/ColourPanes.h"
#include "toolwindow/qt/GradientListView.h"
#include "toolwindow/qt/ToneListView.h"
#include "editors/qt/EditorParts.h"
#include "toolwindow/qt/ListView.h"
#include "toolwindow/qt/PenMethodListView.h"
#include "toolwindow/qt/SwatchListView.h"
#include "toolwindow/qt/ToolBox.h"
#include "paint/GradientSet.h"
#include "paint/PaintParam.h"
#include "paint/PenSetting.h"
#include "paint/Swatches.h"
#include "paint/ToolDefs.h"
#include "platform/Debug.h"
#include "platform/Host.h"
#include "platform/qt/QtHosts.h"
#include "platform/ResourceText.h"
#include "raster/ColorConvert.h"
#include "controls/ColorValue.h"
#include "controls/qt/ColorCells.h"
#include "controls/qt/ControlSupport.h"
#include "controls/qt/GlyphLabel.h"
#include "controls/qt/GraphicProgressBar.h"
#include "controls/qt/ItemPicker.h"
#include "controls/qt/NumEdits.h"
#include "controls/qt/NumSpin.h"
#include "controls/qt/PresetPreview.h"
#include "controls/qt/PressureGamma.h"

namespace tf {

namespace {
// Text of a resource id, taken as UTF-8.
QString Q(TextId id) { return QString::fromUtf8(Tx(id)); }
// A text holding "%%" for a percent sign.
QString QF(TextId id) { return QString::fromStdString(TxFormat(id)); }

// Converts a BGRA pixel to the colour value the tone and gradient editors take.
SColorValue EditorColour(uint32_t pixel) {
  SColorValue v;
  BGRAToColorValue(pixel, v);
  return v;
}
// Index of a pane kind into panes_, contents_ and the name table.
constexpr size_t K(PaneKind kind) { return static_cast<size_t>(kind); }

// The layout records name the panes in this order; PaneKind is the order of creation.
constexpr PaneKind kLayoutPane[kDockViewCount] = {
    PaneKind::kToolOptions, PaneKind::kNavigator, PaneKind::kLoupe,  PaneKind::kInformation, PaneKind::kColour,
    PaneKind::kSwatches,    PaneKind::kBrushes,   PaneKind::kLayers, PaneKind::kMasks,       PaneKind::kEventLog};

// The order panes are taken down (reset and exit).
constexpr PaneKind kTakeDownOrder[] = {PaneKind::kLoupe,       PaneKind::kEventLog, PaneKind::kMasks,
                                       PaneKind::kLayers,      PaneKind::kBrushes,  PaneKind::kSwatches,
                                       PaneKind::kColour,      PaneKind::kToolOptions, PaneKind::kInformation,
                                       PaneKind::kNavigator};

// The tool options pane has no case: BuildPanes sets no caption for it, and any other unlisted
// kind falls back to the navigator's text.
TextId CaptionOf(PaneKind kind) {
  switch (kind) {
    case PaneKind::kNavigator: return TextId::PaneNavigator;
    case PaneKind::kInformation: return TextId::PaneInformation;
    case PaneKind::kColour: return TextId::PaneColour;
    case PaneKind::kSwatches: return TextId::PaneSwatches;
    case PaneKind::kBrushes: return TextId::PaneBrushes;
    case PaneKind::kLayers: return TextId::PaneLayers;
    case PaneKind::kMasks: return TextId::PaneMasks;
    case PaneKind::kEventLog: return TextId::PaneEventLog;
    case PaneKind::kLoupe: return TextId::PaneLoupe;
    default: return TextId::PaneNavigator;
  }
}

// Used only for the debug message of FillContent; the table is indexed by K(kind), so kind must be
// below its ten entries.
const char* PaneNameOf(PaneKind kind) {
  static const char* kNames[] = {"tool options", "navigator", "information", "colour", "swatches",
                                 "brushes",      "layers",    "masks",       "event log", "loupe"};
  return kNames[K(kind)];
}

// Made with all-up allowed and sized 18 by 16; callers move it into place, and the gradient shape
// buttons switch all-up off afterwards.
TtFGlyphButton* MakeToggle(QWidget* parent, TtFGlyphType glyph, int32_t group, TextId hint) {
  auto* b = new TtFGlyphButton(parent);
  b->SetGlyphType(glyph);
  b->SetGroupIndex(group);
  b->SetAllowAllUp(true);
  b->setToolTip(Q(hint));
  b->resize(18, 16);
  return b;
}

// The virtual key of a key the tool window knows (letters, digits, Tab, the brackets); 0 else.
int32_t ToolKeyOf(const QKeyEvent& e) {
  const int key = e.key();
  // Letters and digits give their uppercase ASCII codes: Qt::Key_C gives 'C' (67), Qt::Key_7 gives
  // '7'.
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return 'A' + (key - Qt::Key_A);
  if (key >= Qt::Key_0 && key <= Qt::Key_9) return '0' + (key - Qt::Key_0);
  switch (key) {
    // Shift+Tab arrives as Backtab and the shifted brackets as braces; mapping them to the same
    // codes keeps Shift with those keys working, the Shift bit travelling separately.
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return kVkTab;
    case Qt::Key_BracketLeft:
    case Qt::Key_BraceLeft: return kVkOpenBracket;
    case Qt::Key_BracketRight:
    case Qt::Key_BraceRight: return kVkCloseBracket;
    default: return 0;
  }
}

// A plain unit label at a fixed place in its parent.
QLabel* MakeUnit(QWidget* parent, const QString& text, int32_t x, int32_t y, int32_t w, int32_t h) {
  auto* l = new QLabel(text, parent);
  l->setGeometry(x, y, w, h);
  return l;
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// TtFDockView

TtFDockView::TtFDockView(PaneKind kind, QWidget* parent) : TCustomDockView(parent), kind_(kind) {}

// Sizes below the view's minimum are raised to it: a saved height of 100 for a pane whose minimum
// is 144 loads as 144.
void TtFDockView::LoadLayout(const SViewLayout& layout) {
  resize(std::max(layout.Width, minimumWidth()), std::max(layout.Height, minimumHeight()));
  SetExpanded(layout.Visible);
}

void TtFDockView::SaveLayout(SViewLayout& layout) const {
  // Starts from a default record, so fields that cannot be found stay at their defaults.
  layout = SViewLayout{};
  TDockFloatForm* form = GetFloatForm();
  TDockFloatManager* manager = GetFloatManager();
  // The manager's form index less one: a form at index 2 is saved as 1; with no form or no manager
  // the value is -1.
  layout.ParentForm = form != nullptr && manager != nullptr ? manager->IndexOfForm(form) - 1 : -1;
  layout.ParentPane = form != nullptr && Pane() != nullptr ? form->IndexOfSiteManager(Pane()) : -1;
  layout.ViewIndex = Pane() != nullptr ? Pane()->IndexOf(this) : -1;
  layout.Visible = Expanded();
  layout.Width = width();
  layout.Height = height();
}

void TtFDockView::ResetSize() { resize(minimumWidth(), minimumHeight()); }

intptr_t TtFDockView::DockMessage(SDockMessage& message) {
  // Takes only wheel messages not yet answered (result still 0) and only while GetViewState() is
  // 0.
  if (message.code != kDockMouseWheel || message.result != 0 || GetViewState() != 0) return 0;
  const QPoint local = mapFromGlobal(QPoint(WheelScreenX(message), WheelScreenY(message)));
  if (!rect().contains(local)) return 0;
  // childAt gives the deepest widget under the point; the wheel goes on only when that widget is
  // itself a list.
  QWidget* child = childAt(local);
  auto* list = qobject_cast<TtFListView*>(child);
  if (list == nullptr) return 0;
  const uint32_t keys = WheelKeys(message);
  // Only the Shift and Control bits of the wheel keys are mapped to shift flags.
  uint32_t shift = 0;
  if ((keys & kWheelKeyShift) != 0) shift |= kShiftKey;
  if ((keys & kWheelKeyControl) != 0) shift |= kCtrlKey;
  // The list gets the screen position; a result of 1 marks the message handled, so the result test
  // above lets later handlers pass it by.
  message.result = list->Core().MouseWheel(shift, WheelDelta(message), TPoint{WheelScreenX(message), WheelScreenY(message)}) ? 1 : 0;
  return message.result;
}

void TtFDockView::resizeEvent(QResizeEvent* event) {
  TCustomDockView::resizeEvent(event);
  // Called after the base class, so width() and height() already hold the new size.
  if (OnResized) OnResized(this, width(), height());
}

// ---------------------------------------------------------------------------------------------
// The restore's docking calls over the float manager.

namespace {
// Puts a window's frame at the point. A window made but not shown has a client position Qt
// would take the point for: where the window system already knows its decoration, the client
// goes that far inside; a window not made yet places its frame itself when it is made.
void MoveFrameTo(QWidget* window, QPoint point) {
  // Without a created native window there are no frame margins to ask for.
  QWindow* handle = window->testAttribute(Qt::WA_WState_Created) ? window->windowHandle() : nullptr;
  const QMargins margins = handle != nullptr ? handle->frameMargins() : QMargins();
  if (handle == nullptr || margins.isNull() || window->isVisible()) {
    window->move(point);
    return;
  }
  // Example: margins left 8 and top 31 with point (100, 50) put the client at (108, 81), so the
  // frame's top-left lands on (100, 50).
  window->setGeometry(QRect(point + QPoint(margins.left(), margins.top()), window->size()));
}
}  // namespace

// Gives RestorePaneLayout's form ids meaning: kToolFormId is the tool window, any other id is a
// position in forms_ in creation order; view numbers go through kLayoutPane. framePlaces_ keeps
// each form's requested frame position so it can be applied again once the form is shown.
class ToolFormLayoutDock final : public PaneLayoutDock {
 public:
  explicit ToolFormLayoutDock(TToolForm& tool) : tool_(tool) {}

  // forms_ holds QPointers, so an id whose form has been deleted gives null rather than a dangling
  // form.
  TDockFloatForm* Form(int32_t id) {
    if (id == kToolFormId) return &tool_;
    return id >= 0 && id < static_cast<int32_t>(forms_.size()) ? forms_[static_cast<size_t>(id)].data() : nullptr;
  }
  TtFDockView* View(int32_t view) {
    return view >= 0 && view < kDockViewCount ? tool_.Pane(kLayoutPane[view]) : nullptr;
  }

  // Ids run 0, 1, 2 in the order forms are created here.
  int32_t CreateFloatForm() override {
    forms_.emplace_back(tool_.Manager()->CreateFloatForm());
    return static_cast<int32_t>(forms_.size()) - 1;
  }
  void SetFormVisible(int32_t id, bool visible) override {
    if (TDockFloatForm* f = Form(id)) {
      if (visible) {
        // Showing first makes the decoration known; only then does the remembered frame position
        // land exactly.
        f->ShowSiteKeepBounds();
        // Shown, its decoration is known: the frame goes to its saved place once more.
        if (const auto it = framePlaces_.find(id); it != framePlaces_.end()) f->move(it->second);
      } else {
        f->hide();
      }
    }
  }
  void SetFormBounds(int32_t id, int32_t x, int32_t y, int32_t width, int32_t height) override {
    TDockFloatForm* f = Form(id);
    if (f == nullptr) return;
    // The tool window keeps its size; the frame goes to (x, y) (a decorated window's client
    // lands below its title bar, as it was saved).
    if (id != kToolFormId && width > 0 && height > 0) f->resize(width, height);
    MoveFrameTo(f, QPoint(x, y));
    // Remembered so SetFormVisible can move the frame again once the form is shown.
    framePlaces_[id] = QPoint(x, y);
  }
  // After the form is pulled on screen, its remembered place becomes the new frame position, so a
  // later SetFormVisible does not move it back off screen.
  void KeepFormOnScreen(int32_t id) override {
    TDockFloatForm* f = Form(id);
    if (f == nullptr) return;
    KeepOnScreen(f);
    if (const auto it = framePlaces_.find(id); it != framePlaces_.end()) it->second = f->frameGeometry().topLeft();
  }
  void DockView(int32_t view, int32_t id, int32_t column, const SViewLayout& layout) override {
    TDockFloatForm* f = Form(id);
    TtFDockView* v = View(view);
    if (f == nullptr || v == nullptr) return;
    // Taken out of whatever form holds it first, so the view is never docked in two places.
    v->GetFloatManager() != nullptr ? (void)v->GetFloatManager()->RemoveView(v) : (void)0;
    v->LoadLayout(layout);
    // The layout is loaded before docking and the site laid out afterwards, so the column is sized
    // with the view's saved size.
    f->DockView(column, v);
    f->LayoutSite(true);
  }
  void SetActiveView(int32_t id, int32_t column, int32_t active) override {
    if (TDockFloatForm* f = Form(id))
      if (TDockViewManager* pane = f->GetSiteManager(column)) pane->SetActiveView(active);
  }
  // Closing or opening a column changes the form's layout, so the site is laid out again at once.
  void SetColumnClosed(int32_t id, int32_t column, bool closed) override {
    if (TDockFloatForm* f = Form(id))
      if (TDockViewManager* pane = f->GetSiteManager(column)) {
        pane->SetClosed(closed);
        f->LayoutSite(true);
      }
  }
  void EnsureViewFloating(int32_t view) override {
    if (TtFDockView* v = View(view)) tool_.EnsureViewFloating(v);
  }
  void ResetPosition() override { tool_.ResetPosition(); }
  // True when any column of the form holds at least one view; an unknown id gives false.
  bool FormHasViews(int32_t id) override {
    TDockFloatForm* f = Form(id);
    if (f == nullptr) return false;
    for (int32_t i = 0; i < f->GetSiteManagerCount(); ++i)
      if (f->GetSiteManager(i)->GetViewCount() > 0) return true;
    return false;
  }
  void FreeForm(int32_t id) override {
    TDockFloatForm* f = Form(id);
    // The tool window itself is never freed through this call.
    if (f == nullptr || f == &tool_) return;
    if (f->Manager() != nullptr) f->Manager()->RemoveForm(f);
  }

  // A form wholly on a monitor stays; any other is moved inside the monitor it overlaps most
  // (the primary one when it overlaps none), so a palette saved on a monitor that is gone comes
  // back within reach.
  static void KeepOnScreen(QWidget* form) {
    // Example: a 300 by 200 frame at (-250, 100) on one 1920 by 1080 screen overlaps it by 50 by
    // 100, so that screen is chosen and x is clamped to 0 while y stays 100.
    const QRect r = form->frameGeometry();
    QScreen* best = nullptr;
    int64_t bestArea = 0;
    for (QScreen* s : QGuiApplication::screens()) {
      const QRect g = s->geometry();
      // Containment is tested against the full screen geometry, not the available area.
      if (g.contains(r)) return;
      const QRect common = g.intersected(r);
      // A frame that misses this screen gives an invalid intersection and counts as no overlap;
      // the 64-bit product keeps large areas from overflowing.
      const int64_t area = common.isValid() ? int64_t{common.width()} * common.height() : 0;
      if (area > bestArea) {
        bestArea = area;
        best = s;
      }
    }
    // Only when the frame overlaps no screen at all does the primary screen take it.
    if (best == nullptr) best = QGuiApplication::primaryScreen();
    if (best == nullptr) return;
    const QRect a = best->availableGeometry();
    // right() is inclusive, hence the +1: the largest x keeping the frame inside is a.right() -
    // width + 1. std::max keeps the upper bound at or above the lower one, so a frame wider than
    // the area goes to its left edge.
    const int32_t x = std::clamp(r.x(), a.left(), std::max(a.left(), a.right() - r.width() + 1));
    const int32_t y = std::clamp(r.y(), a.top(), std::max(a.top(), a.bottom() - r.height() + 1));
    form->move(x, y);
  }

 private:
  TToolForm& tool_;
  // The forms made during one restore; the adapter lives only while RestorePaneLayout runs.
  std::vector<QPointer<TDockFloatForm>> forms_;
  std::map<int32_t, QPoint> framePlaces_;
};

// ---------------------------------------------------------------------------------------------
// TToolForm

namespace {
// An owner that is not a DockFloatOwner gives the form no owner window.
QWidget* OwnerWindowOf(ToolWindowOwner& owner) {
  auto* dockOwner = dynamic_cast<DockFloatOwner*>(&owner);
  return dockOwner != nullptr ? dockOwner->DockOwnerWindow() : nullptr;
}
}  // namespace

// The order of the steps matters: the core and float manager must exist before the panes, the
// panes before the swatch binding and the preset lists, and the playback mode is set last.
TToolForm::TToolForm(ToolWindowOwner& owner, CursorFileLoader cursorLoader)
    : TDockFloatForm(OwnerWindowOf(owner)), owner_(owner), cursorLoader_(std::move(cursorLoader)) {
  core_ = std::make_unique<CToolFormCore>(owner);
  core_->SetView(this);
  // The owner's float manager is shared when it has one; otherwise the form makes its own and the
  // destructor removes the form from it and frees it.
  TDockFloatManager* manager = owner.FloatManager();
  if (manager == nullptr) {
    ownManager_ = std::make_unique<TDockFloatManager>(dynamic_cast<DockFloatOwner*>(&owner));
    manager = ownManager_.get();
  }
  // Added before any pane is built, so panes docked later find the form in the manager.
  manager->AddForm(this);
  context_.toolWindow = this;
  context_.owner = &owner;
  // The editors get the fore colour, back colour and current paper through callbacks into this
  // form; editorServices_ keeps them installed and is released in the destructor before the core
  // state is taken down.
  editorServices_ = InstallToneAndGradientEditors(
      {[this] { return EditorColour(core_->ForeColor()); }, [this] { return EditorColour(core_->BackColor()); },
       [this]() -> TPaper* { return core_->DrawWindow() != nullptr ? core_->DrawWindow()->Paper() : nullptr; }});
  context_.profile = &AppProfile();
  // The owner is captured by reference and must outlive the form and its context.
  context_.executeAction = [&owner](int32_t id) { return owner.ExecuteAction(id); };
  context_.describeAction = [&owner](int32_t id, SActionView& view) { return owner.DescribeAction(id, view); };
  BuildToolBox();
  BuildGrabber();
  BuildPanes();
  // The swatch pane edits the tool window's one swatch set.
  if (auto* swatches = dynamic_cast<TSwatchPaneContent*>(Content(PaneKind::kSwatches));
      swatches != nullptr && swatches->List() != nullptr)
    swatches->List()->Items().BindSet(core_->LendSwatchSet());
  playbackView_ = std::make_unique<CPlaybackPenView>(*core_, *this, *this);
  BuildNavigatorMenu();
  // Each colour change of the core goes out to every pane content.
  core_->OnColorsChanged = [this](uint32_t fore, uint32_t back) {
    EachContent([&](PaneContent& c) { c.ColorsChanged(fore, back); });
  };
  core_->moveSelectedLayer = [this](bool up) { EachContent([&](PaneContent& c) { c.MoveSelectedLayer(up); }); };
  core_->selectVisibleLayer = [this](bool next) {
    EachContent([&](PaneContent& c) { c.SelectVisibleLayer(next); });
  };
  // Built over the options pane after the panes exist, so they can be placed in it.
  BuildPresetLists(Pane(PaneKind::kToolOptions));
  BuildPresetMenus();
  // The form holds the focus itself: activated by a click on a tool button, it must not hand the
  // focus to its density edit (the tool keys would be typed into it).
  setFocusPolicy(Qt::ClickFocus);
  setFocus(Qt::OtherFocusReason);
  // The previous host is kept so the destructor can put it back.
  paneHostBefore_ = SetToolPaneHost(this);
  paneHostInstalled_ = true;
  // Edit mode: the options work from here on; then the groups of the two modes start afresh.
  SetPlaybackMode(0);
  core_->SetModeGroups(0, kHandBoxGroup);
  UpdateTitle();
}

// The fixed part of the title from the resource text.
std::string TToolForm::BaseTitle() const { return Tx(TextId::ToolWindowTitle); }

TToolForm::~TToolForm() {
  // Dying widgets' focus-out and change signals are ignored from here on.
  destroying_ = true;
  // The grabber and the editors go first, while the core and the panes are still whole.
  FreeGrabber();
  editorServices_.reset();
  core_->SetPlayback(true);
  // Only undone when this form installed itself, which the constructor always does.
  if (paneHostInstalled_) SetToolPaneHost(paneHostBefore_);
  // Cleared so the core cannot call into a form that is being taken apart.
  core_->OnColorsChanged = nullptr;
  core_->moveSelectedLayer = nullptr;
  core_->selectVisibleLayer = nullptr;
  // The panes: out of their forms (hidden before they lose their parent), then freed.
  for (PaneKind kind : kTakeDownOrder) {
    // Each view is hidden before it leaves its form, so it does not show as a top-level window
    // once it has no parent.
    TtFDockView* view = panes_[K(kind)];
    if (view == nullptr) continue;
    view->hide();
    if (view->GetFloatManager() != nullptr) view->GetFloatManager()->RemoveView(view);
  }
  FreePresetLists();
  // The swatch set lent to the list in the constructor goes back to the core before the content
  // holding the list is freed.
  if (auto* swatches = dynamic_cast<TSwatchPaneContent*>(Content(PaneKind::kSwatches));
      swatches != nullptr && swatches->List() != nullptr)
    core_->ReturnSwatchSet(swatches->List()->Items().DetachSet());
  // Contents are freed while their views still exist; the views are deleted further down.
  for (auto& c : contents_) c.reset();
  // The lists leave their sets before the sets go (with the core).
  core_->SetItemList(nullptr);
  // The core forgets the item list and the colour cell before the widgets behind them go.
  core_->SetColorCell(nullptr);
  if (brushList_ != nullptr) brushList_->Items().UnbindSet();
  // The views were created without a parent, so the form deletes them itself.
  for (TtFDockView*& view : panes_) {
    delete view;
    view = nullptr;
  }
  // Only a manager made by this form is taken down here; a shared one belongs to the owner.
  if (ownManager_) {
    ownManager_->RemoveForm(this);
    ownManager_.reset();
  }
}

void TToolForm::BuildToolBox() {
  QWidget* client = Client();
  // The window size is the tool box plus a border on each side and the caption.
  resize(TToolBox::kWidth + 2 * kBorder, TToolBox::kHeight + 2 * kBorder + kCaptionHeight);
  box_ = new TToolBox(core_->Selection(), client);
  box_->move(0, 0);
  box_->OnButtonDblClick = [this](uint8_t group) {
    MainFormChild* w = core_->DrawWindow();
    if (w == nullptr) return;
    const CAppProfile& p = AppProfile();
    // Nothing happens without a draw window.
    if (group == kHandBoxGroup) {
      // The rotation back to 0 through the navigator (the fields and the grabber follow), the
      // whole canvas fitted and centred, the dial drawn again.
      if (p.RotGrabDblClk) {
        // With a navigator content the rotation goes through it, so its fields follow; without one
        // the window is rotated directly.
        if (auto* navi = dynamic_cast<TNavigatorPaneContent*>(Content(PaneKind::kNavigator)))
          navi->Core().SetDispRotation(NaviSender::kOther, 0.0f);
        else
          w->SetViewRotation(0);
      }
      // Fit the whole canvas and centre it, then refresh the navigator and redraw the grabber's
      // dial.
      if (TDrawWindow* draw = w->DrawWindow()) draw->ZoomToFit(false, true);
      UpdateNavigator();
      if (grabberHandle_ != nullptr) grabberHandle_->Repaint();
    } else if (group == kZoomBoxGroup) {
      // The zoom button's double-click resets the rotation only when the profile asks, then shows
      // the actual size.
      if (p.RotZoomDblClk) w->SetViewRotation(0);
      w->ActualSize();
    }
  };
  cell_ = new TTwinColorCell(client);
  cell_->setGeometry(9, 190, 40, 40);
  // The core reads and writes the colours through this cell's core.
  core_->SetColorCell(&cell_->Core());
  cell_->SetOnChange([this](TCustomColorCell&) { ToolBoxCellChanged(); });
  // A press that only makes the other colour active changes no colour: it must reach the pane.
  cell_->SetOnActiveCell([this] { ToolBoxCellChanged(); });
  edtToolDens_ = new TNumLabelEditPopup(client);
  edtToolDens_->setGeometry(3, 236, 37, 16);
  // Bound to the same number as the first row of the options pane, so both edits show one density.
  edtToolDens_->SetAssociate(&core_->numToolDens);
  edtToolDens_->SetFormatString("%1.0f");
  edtToolDens_->setToolTip(QF(TextId::ToolDensHint));
  staticToolDens_ = MakeUnit(client, QF(TextId::ToolPercent), 41, 238, 15, 14);
  // The gradient and tone strips: toolwindow/qt/ToolFormPresets.cpp.
}

CTwinColorCellCore* TToolForm::MasterColourCell() { return cell_ != nullptr ? &cell_->Core() : nullptr; }

void TToolForm::ToolBoxCellChanged() {
  // The core is told even while destroying; only the colour pane update is skipped then.
  core_->ColorCellChanged();
  if (destroying_) return;
  // The colour pane learns the change came from the master cell.
  if (auto* colour = dynamic_cast<TColourPaneContent*>(Content(PaneKind::kColour)))
    colour->Core().ChangeColor(ColourSender::kMasterCell);
}

void TToolForm::BuildPanes() {
  for (size_t i = 0; i < panes_.size(); ++i) {
    const auto kind = static_cast<PaneKind>(i);
    // Each pane is made without a parent and hidden; docking gives it its place later.
    auto* view = new TtFDockView(kind);
    view->hide();
    panes_[i] = view;
    if (kind != PaneKind::kToolOptions) view->SetCaption(Tx(CaptionOf(kind)));
    switch (kind) {
      case PaneKind::kToolOptions:
        // The options pane is held between 144 and 192 pixels high and starts at the 210 by 144
        // design size.
        view->setMinimumHeight(144);
        view->setMaximumHeight(192);
        view->resize(210, 144);
        BuildOptionsPane(view);
        break;
      case PaneKind::kInformation:
        // The information pane keeps a fixed height and cannot grow wider than it is made.
        view->setMaximumWidth(view->width());
        view->setFixedHeight(96);
        break;
      case PaneKind::kColour: view->setMaximumHeight(266); break;
      case PaneKind::kLoupe: view->setMaximumHeight(320); break;
      case PaneKind::kBrushes: {
        brushList_ = new TPenMethodListView(view);
        brushList_->setGeometry(0, 0, 210, 80);
        brushList_->Core().SetDisplayStyle(3);
        brushList_->Core().SetOptions(577);
        // The brush pane lists the core's brush set with every brush shown.
        brushList_->Items().BindSet(&core_->BrushSet(), nullptr, nullptr);
        brushList_->Items().SetShowAll(true);
        brushList_->Items().OnChange = [this](CListViewCore&) {
          // Ignored while the item list is missing or the core is in playback.
          if (itemList_ == nullptr || core_->Playback()) return;
          CPenMethodListCore& items = itemList_->Items();
          items.SetPaintKind(brushList_->Items().ItemPaintKind());
          // The options list takes the chosen brush's paint kind, the tool of that kind is
          // selected, and the options list's current item is selected again.
          core_->Selection().SelectTool(PaintKindToTool(items.ItemPaintKind()));
          items.SelectItem(items.CurrentIndex(), true);
        };
        break;
      }
      default: break;
    }
    view->OnResized = [this](TtFDockView* v, int32_t w, int32_t h) {
      if (v->Kind() == PaneKind::kToolOptions) PlaceOptions(w, h);
      // The brush list fills the pane less 16 pixels, but never goes below 16: a height of 80
      // gives 64, a height of 20 gives 16.
      if (v->Kind() == PaneKind::kBrushes && brushList_ != nullptr) brushList_->setGeometry(0, 0, w, std::max(h - 16, 16));
      if (PaneContent* c = Content(v->Kind())) c->PaneResized(w, h);
    };
    // Options and brush panes are built here; every other kind gets its content from a factory.
    if (kind != PaneKind::kToolOptions && kind != PaneKind::kBrushes) FillContent(kind);
  }
}

void TToolForm::FillContent(PaneKind kind) {
  const PaneContentFactory* factory = FindPaneContent(kind);
  TtFDockView* view = panes_[K(kind)];
  // A kind without a factory, or with an empty one, leaves the pane empty and only writes a debug
  // message.
  if (factory == nullptr || !*factory) {
    DebugOutF("No content is registered for the %s pane: it stays empty.\n", PaneNameOf(kind));
    return;
  }
  // The factory gets the pane as parent and the shared context.
  contents_[K(kind)] = (*factory)(view, context_);
  if (PaneContent* c = contents_[K(kind)].get()) {
    if (QMenu* menu = c->CaptionMenu()) view->SetPopupMenu(menu);
    if (QWidget* w = c->Widget(); w != nullptr) {
      // The content widget is moved into the pane if the factory parented it elsewhere.
      if (w->parentWidget() != view) w->setParent(view);
      FitPaneToContent(view, w);
    }
  }
}

void FitPaneToContent(TtFDockView* view, QWidget* content) {
  // What the content needs: its own least size, or what its layout needs when that is more.
  QSize need = content->minimumSize();
  // A layout's total minimum wins when it asks for more than the widget's own minimum.
  if (QLayout* layout = content->layout()) need = need.expandedTo(layout->totalMinimumSize());
  // Example: a pane with minimum 100 and maximum 266 and a need of 300 gets 266; a need of 50
  // leaves 100.
  const int32_t height = std::min(std::max(view->minimumHeight(), need.height()), view->maximumHeight());
  // The minimum is only ever raised here, never lowered.
  if (height > view->minimumHeight()) view->setMinimumHeight(height);
  // A pane smaller than its new minimum grows to it at once.
  if (view->height() < view->minimumHeight()) view->resize(view->width(), view->minimumHeight());
}

// Every option control of every tool kind is made here at a design position, many sharing a place
// (the nib control and the gradient preview both at 0, 36); ApplyOptionLayout and PlaceOptions
// choose which show and where.
void TToolForm::BuildOptionsPane(TtFDockView* pane) {
  itemList_ = new TPenMethodListView(pane);
  itemList_->setGeometry(0, 2, 120, 32);
  itemList_->Core().SetDisplayStyle(9);
  itemList_->Core().SetOptions(513);
  nib_ = new TAspectRotation(pane);
  nib_->setGeometry(0, 36, 86, 88);
  nib_->SetRotationUnit(Q(TextId::ToolDegree));
  // A change of the nib control is a paint parameter change from the nib control.
  nib_->OnChange = [this](TAspectRotation*) {
    core_->PaintParamChange(CToolFormCore::ChangeSender::kNibControl);
  };
  nib_->OnDrawPreview = [this](TAspectRotation*, TMemoryGraphic& preview) {
    // The preview draws the playback parameters in playback mode and the current tool's otherwise;
    // without parameters it draws nothing.
    const TPaintParam* p = core_->Playback() ? &core_->PlaybackParam() : core_->CurrentParam();
    if (p != nullptr) p->DrawNibPreview(preview, 0xFF000000u, nib_->Logic().DispScale(), true, 0xFF000000u);
  };
  subPaint_ = new TSubPaintDropDown(pane);
  subPaint_->setGeometry(88, 36, 32, 26);
  subPaint_->setToolTip(Q(TextId::SubPaintHint));
  subPaint_->OnChange = [this](TItemPicker*) { core_->Selection().SubPaintChange(); };
  airMap_ = new TAirMapDropDown(pane);
  airMap_->setGeometry(88, 64, 32, 26);
  airMap_->setToolTip(Q(TextId::AirMapHint));
  airMap_->OnChange = [this](TItemPicker*) { core_->PaintParamChange(CToolFormCore::ChangeSender::kAirMap); };
  gamma_ = new TPressureGamma(pane);
  gamma_->setGeometry(88, 92, 32, 32);
  gamma_->setCursor(Qt::PointingHandCursor);
  gamma_->OnChange = [this](TPressureGamma*) { core_->PaintParamChange(CToolFormCore::ChangeSender::kGamma); };

  // Labels and their edits.
  struct Row {
    // The core number the row's edit is bound to.
    TNumMngr* number;
    TtFGlyphType glyph;
    int32_t top;
    int32_t width;
    const char* format;
    TextId hint;
  };
  // The row index is what the core's label calls receive and what OptionControlWidget and
  // OptionPieceWidget index by: 0 density, 1 spacing, 2 to 4 effects, 5 radius, 6 minimum radius,
  // 7 repeat. Rows 6 and 7 share a place and are shown alternately by the layout.
  const Row rows[8] = {
      {&core_->numToolDens, tgDensity, 1, 37, "%1.0f", TextId::ToolDensHint},
      {&core_->numBrushSpace, tgBrushSpace, 55, 37, "%1.0f", TextId::BrushSpaceHint},
      {&core_->numBrushEfct1, tgPencil4, 73, 37, "%1.0f", TextId::BrushSpaceHint},
      {&core_->numBrushEfct2, tgPencil4, 91, 37, "%1.0f", TextId::BrushSpaceHint},
      {&core_->numBrushEfct3, tgPencil4, 109, 37, "%1.0f", TextId::BrushSpaceHint},
      {&core_->numNibRadius, tgNibRadius, 19, 47, "%1.1f", TextId::NibRadiusHint},
      {&core_->numNibMinRad, tgNibMinRadius, 37, 37, "%1.0f", TextId::NibMinRadHint},
      {&core_->numGradRep, tgGradRepeat, 37, 37, "%1.0f", TextId::GradRepeatHint},
  };
  for (int32_t i = 0; i < 8; ++i) {
    const Row& r = rows[i];
    auto* label = new TtFGlyphLabel(pane);
    label->SetGlyphType(r.glyph);
    label->setGeometry(123, r.top, 16, 16);
    label->setToolTip(QF(r.hint));
    auto* edit = new TNumLabelEditPopup(pane);
    // Each edit sits just right of its label; the radius edit is wider to hold one decimal.
    edit->setGeometry(141, r.top, r.width, 16);
    edit->SetAssociate(r.number);
    edit->SetFormatString(r.format);
    edit->setToolTip(QF(r.hint));
    // A label drag asks the core for its start position, then both moves and the final position go
    // to LabelDrag.
    label->OnBeginDrag = [this, i](TtFGlyphLabel*, float& position) { position = core_->LabelBeginDrag(i); };
    label->OnDrag = [this, i](TtFGlyphLabel*, float position) { core_->LabelDrag(i, position); };
    label->OnEndDrag = [this, i](TtFGlyphLabel*, float position) { core_->LabelDrag(i, position); };
    label->OnDblClick = [this, i](TtFGlyphLabel*) { core_->LabelDblClick(i); };
    labels_[static_cast<size_t>(i)] = label;
    edits_[static_cast<size_t>(i)] = edit;
  }
  // Shares the radius edit's place and starts hidden; the layout decides which of the two shows.
  edtNibShpScl_ = new TNumLabelEditPopup(pane);
  edtNibShpScl_->setGeometry(141, 19, 47, 16);
  edtNibShpScl_->SetAssociate(&core_->numNibShpScl);
  edtNibShpScl_->SetFormatString("%.1f");
  edtNibShpScl_->setToolTip(Q(TextId::NibScaleHint));
  edtNibShpScl_->hide();
  // The radius and the image scale slide on the curves of the nib size keys (20 px and 100 % in
  // the middle); the scale's range is the image nib's at the time.
  TNumLabelEditPopup* radius = edits_[5];
  // The radius edit's slider goes through the radius filters in both directions.
  radius->OnInFilter = [](TGraphicTrackbar*, float& p) { p = NibRadiusInFilter(p); };
  radius->OnOutFilter = [](TGraphicTrackbar*, float& p) { p = NibRadiusOutFilter(p); };
  // The scale filters read the current minimum and maximum at each call, so they follow a range
  // that changes with the nib.
  edtNibShpScl_->OnInFilter = [this](TGraphicTrackbar*, float& p) {
    p = NibScaleInFilter(p, core_->numNibShpScl.ValueMin(), core_->numNibShpScl.ValueMax());
  };
  edtNibShpScl_->OnOutFilter = [this](TGraphicTrackbar*, float& p) {
    p = NibScaleOutFilter(p, core_->numNibShpScl.ValueMin(), core_->numNibShpScl.ValueMax());
  };
  unitDensity_ = MakeUnit(pane, QF(TextId::ToolPercent), 179, 2, 12, 16);
  unitRadius_ = MakeUnit(pane, Q(TextId::ToolPixels), 189, 20, 14, 16);
  unitMinRad_ = MakeUnit(pane, QF(TextId::ToolPercent), 179, 38, 12, 16);
  unitSpacing_ = MakeUnit(pane, QF(TextId::ToolPercent), 179, 56, 12, 16);
  // Shares its column with the minimum radius unit, one pixel lower; the layout shows one of them.
  unitRepeat_ = MakeUnit(pane, Q(TextId::ToolRepeatUnit), 179, 39, 12, 15);

  // The three toggles get different group numbers.
  prsDensity_ = MakeToggle(pane, tgPrsDensity, 300, TextId::PrsDensityHint);
  prsDensity_->move(192, 0);
  prsSize_ = MakeToggle(pane, tgPrsRadius, 310, TextId::PrsRadiusHint);
  prsSize_->move(192, 36);
  antiAlias_ = MakeToggle(pane, tgAntiAlias, 312, TextId::AntiAliasHint);
  antiAlias_->move(192, 54);
  // settingToggles_ is set while SetOptionToggles loads the toggles, so loading reports no change
  // back to the core.
  prsDensity_->OnChange = [this](TItemPicker*) {
    if (!settingToggles_) core_->PaintParamChange(CToolFormCore::ChangeSender::kPrsDensity);
  };
  prsSize_->OnChange = [this](TItemPicker*) {
    if (!settingToggles_) core_->PaintParamChange(CToolFormCore::ChangeSender::kPrsSize);
  };
  antiAlias_->OnChange = [this](TItemPicker*) {
    if (!settingToggles_) core_->ToolAntiAliasChange();
  };

  // Gradient controls (shown for the gradient tool).
  gradPreview_ = new TGradientPreview(pane);
  // Shares its rectangle with the nib control.
  gradPreview_->setGeometry(0, 36, 120, 88);
  const TtFGlyphType shapes[3] = {tgGradLinear, tgGradRadial, tgGradCircular};
  const TextId shapeHints[3] = {TextId::GradLinearHint, TextId::GradRadialHint, TextId::GradCircularHint};
  for (int32_t i = 0; i < 3; ++i) {
    gradShape_[static_cast<size_t>(i)] = MakeToggle(pane, shapes[i], 320, shapeHints[i]);
    // The three shape buttons share one group number, with all-up switched off.
    gradShape_[static_cast<size_t>(i)]->SetAllowAllUp(false);
    gradShape_[static_cast<size_t>(i)]->move(123 + 18 * i, 19);
  }
  gradReturn_ = MakeToggle(pane, tgGradReturn, 321, TextId::GradReturnHint);
  gradReturn_->move(179, 19);
  gradInfinity_ = MakeToggle(pane, tgGradInfinity, 322, TextId::GradInfinityHint);
  gradInfinity_->move(192, 36);
  gradRemind_ = MakeToggle(pane, tgGradRemind, 323, TextId::GradRemindHint);
  gradRemind_->move(192, 55);
  // All six gradient buttons report through GradAttrChange.
  for (TtFGlyphButton* b : {gradShape_[0], gradShape_[1], gradShape_[2], gradReturn_, gradInfinity_, gradRemind_})
    b->OnClick = [this](TItemPicker*) { GradAttrChange(); };

  btnSave_ = new TtFGlyphButton(pane);
  btnSave_->SetGlyphType(tgSave);
  btnSave_->setGeometry(0, 128, 18, 16);
  btnSave_->setToolTip(Q(TextId::OptionSaveHint));
  btnSave_->OnClick = [this](TItemPicker*) { core_->OptionSave(); };
  auto* name = new TCustomEditEx(pane);
  name->setGeometry(20, 127, 150, 17);
  // textEdited fires only on user edits, not on setText, so SetToolNameText does not call
  // ToolNameChanged.
  QObject::connect(name, &QLineEdit::textEdited, name, [this](const QString&) {
    if (!destroying_) core_->ToolNameChanged();
  });
  toolName_ = name;
  btnNew_ = new TtFGlyphButton(pane);
  btnNew_->SetGlyphType(tgCreate);
  btnNew_->setGeometry(172, 128, 18, 16);
  btnNew_->setToolTip(Q(TextId::ToolNewHint));
  btnNew_->OnClick = [this](TItemPicker*) { ToolNewClick(); };
  btnDelete_ = new TtFGlyphButton(pane);
  btnDelete_->SetGlyphType(tgDelete);
  btnDelete_->setGeometry(192, 128, 18, 16);
  btnDelete_->setToolTip(Q(TextId::ToolDeleteHint));
  // The flag passed is whether the kVkMenu key is held at the click.
  btnDelete_->OnClick = [this](TItemPicker*) { ToolDeleteClick(IsKeyDown(kVkMenu)); };

  edtSeedRange_ = new TNumLabelEditPopup(pane);
  edtSeedRange_->setGeometry(20, 1, 37, 16);
  edtSeedRange_->SetAssociate(&core_->numSeedRange);
  edtSeedRange_->setToolTip(Q(TextId::SeedRangeHint));
  seedUseAll_ = new QCheckBox(Q(TextId::SeedUseAll), pane);
  seedUseAll_->setGeometry(61, 1, 70, 16);
  seedUseAll_->setToolTip(Q(TextId::SeedUseAllHint));
  // clicked fires only on user clicks, not on setChecked; the guards also cover toggle loading and
  // destruction.
  QObject::connect(seedUseAll_, &QCheckBox::clicked, seedUseAll_, [this](bool) {
    if (!settingToggles_ && !destroying_) core_->SeedParamChange();
  });
  moveOK_ = new QPushButton(Q(TextId::MoveOK), pane);
  moveOK_->setGeometry(0, 2, 210, 20);
  // Starts disabled.
  moveOK_->setEnabled(false);
  QObject::connect(moveOK_, &QPushButton::clicked, moveOK_, [this] { MoveOkClick(); });

  // The playback display (shown in playback mode).
  playbackCell_ = new TTwinColorCell(pane);
  // The playback controls sit over edit controls: the cell at the item list's corner, the lock at
  // the save button's place, the progress bar at the tool name's place and the play buttons over
  // the new and delete buttons.
  playbackCell_->setGeometry(2, 2, 32, 32);
  playbackCell_->setEnabled(false);
  eventLock_ = new TtFGlyphLabel(pane);
  eventLock_->SetGlyphType(tgEventLock);
  eventLock_->setGeometry(0, 128, 18, 16);
  eventLock_->setEnabled(false);
  const TtFGlyphType play[3] = {tgPlay, tgStep, tgStop};
  for (int32_t i = 0; i < 3; ++i) {
    auto* b = new TtFGlyphButton(pane);
    b->SetGlyphType(play[i]);
    b->setGeometry(152 + 20 * i, 128, 18, 16);
    b->OnClick = [this, i](TItemPicker*) { PlaybackButtonClick(i); };
    playButtons_[static_cast<size_t>(i)] = b;
  }
  // Shares the tool name's place, 20 pixels narrower.
  progress_ = new TGraphicProgressBar(pane);
  progress_->setGeometry(20, 127, 130, 17);
  // A click steps the reading: percentage, count, elapsed time.
  progress_->OnMouseDown = [](TGraphicProgressBar* bar) { bar->StepDisplayMode(); };
  // The rest of the playback display is built after the controls it shares the pane with.
  BuildPlaybackDisplay(pane);

  // The core gets the item list only once every option control exists.
  core_->SetItemList(&itemList_->Items());
  // A first placement at the pane's current size, using the layout stored so far.
  PlaceOptions(pane->width(), pane->height());
}

void TToolForm::SetSliderOrientation(bool vertical) {
  const TGraphicTrackbarOrientation o = PopupSliderOrientation(vertical);
  // The three single edits and all eight row edits take the same orientation; the pane contents
  // set their own.
  for (TNumLabelEditPopup* e : {edtToolDens_, edtNibShpScl_, edtSeedRange_})
    if (e != nullptr) e->Orientation = o;
  for (TNumLabelEditPopup* e : edits_)
    if (e != nullptr) e->Orientation = o;
  EachContent([&](PaneContent& c) { c.SetSliderDirection(vertical); });
}

// Maps an option control to its widget; kGradShape gives only the linear shape button, and unknown
// values give null.
QWidget* TToolForm::OptionControlWidget(OptionControl c) const {
  switch (c) {
    case OptionControl::kDensity: return edits_[0];
    case OptionControl::kToolName: return toolName_;
    case OptionControl::kNewItem: return btnNew_;
    case OptionControl::kDeleteItem: return btnDelete_;
    case OptionControl::kAntiAlias: return antiAlias_;
    case OptionControl::kItemList: return itemList_;
    case OptionControl::kSubPaint: return subPaint_;
    case OptionControl::kAirMap: return airMap_;
    case OptionControl::kPrsDensity: return prsDensity_;
    case OptionControl::kSaveSettings: return btnSave_;
    case OptionControl::kNibControl: return nib_;
    case OptionControl::kGamma: return gamma_;
    case OptionControl::kSpacing: return edits_[1];
    case OptionControl::kEffect1: return edits_[2];
    case OptionControl::kEffect2: return edits_[3];
    case OptionControl::kEffect3: return edits_[4];
    case OptionControl::kMinRadius: return edits_[6];
    case OptionControl::kPrsSize: return prsSize_;
    case OptionControl::kRadiusLabel: return labels_[5];
    case OptionControl::kNibRadius: return edits_[5];
    case OptionControl::kNibScale: return edtNibShpScl_;
    case OptionControl::kGradList: return gradList_;
    case OptionControl::kGradPreview: return gradPreview_;
    case OptionControl::kGradShape: return gradShape_[0];
    case OptionControl::kGradReturn: return gradReturn_;
    case OptionControl::kGradInfinity: return gradInfinity_;
    case OptionControl::kGradRemind: return gradRemind_;
    case OptionControl::kGradRepeat: return edits_[7];
    case OptionControl::kSeedRange: return edtSeedRange_;
    case OptionControl::kSeedUseAll: return seedUseAll_;
    case OptionControl::kMoveOK: return moveOK_;
    default: return nullptr;
  }
}

void TToolForm::ApplyOptionLayout(const SOptionLayout& layout, uint8_t kind, const TPaintParam* param) {
  // Stored so that later resizes place the controls with this layout.
  layout_ = layout;
  using OC = OptionControl;
  TtFDockView* pane = Pane(PaneKind::kToolOptions);
  // Which controls show, and where, come from the layout (toolwindow/ToolFormCore.h).
  const int32_t width = pane != nullptr ? pane->width() : kPaneDesignWidth;
  // Without an options pane the design size is used.
  const int32_t height = pane != nullptr ? pane->height() : kOptionsPaneDesignHeight;
  const SOptionPanePieces pieces = PlaceOptionPieces(layout, core_->Playback(), width, height);
  // Widgets a piece has none for are skipped.
  for (int32_t i = 0; i < kOptionPieceCount; ++i)
    if (QWidget* w = OptionPieceWidget(i)) w->setVisible(pieces.visible[static_cast<size_t>(i)]);
  toolName_->setEnabled(layout.Enabled(OC::kToolName));
  btnNew_->setEnabled(layout.Enabled(OC::kNewItem));
  btnDelete_->setEnabled(layout.Enabled(OC::kDeleteItem));
  // For the gradient tool, new and delete follow the gradient strip instead: new when an item can
  // go in at the end, delete when the current item can be deleted.
  if (layout.kindClass == ToolKindClass::kGradient && gradStrip_ != nullptr) {
    CGradientListCore& strip = gradStrip_->Items();
    btnNew_->setEnabled(strip.CanInsertAt(strip.GetCount()));
    btnDelete_->setEnabled(strip.CanDelete(strip.CurrentIndex()));
  }
  airMap_->setEnabled(layout.Enabled(OC::kAirMap));
  btnSave_->setEnabled(layout.Enabled(OC::kSaveSettings));
  for (int32_t i = 0; i < 3; ++i) {
    // Effect labels and hints change only for painting tools with parameters; otherwise they keep
    // their last values.
    if (param != nullptr && layout.kindClass == ToolKindClass::kPainting) {
      std::string hint;
      param->GetEffectHint(i, hint);
      labels_[2 + i]->SetGlyphType(ToolToGlyph(kind));
      labels_[2 + i]->setToolTip(QString::fromUtf8(hint));
      edits_[2 + i]->setToolTip(QString::fromUtf8(hint));
    }
  }
  // The radius unit reads percent or pixels as the layout says.
  unitRadius_->setText(QF(layout.unitPercent ? TextId::ToolPercent : TextId::ToolPixels));
  // A scale range without room cannot be edited.
  edtNibShpScl_->setEnabled(NibScaleEditable(core_->numNibShpScl.ValueMin(), core_->numNibShpScl.ValueMax()) &&
                            !(layout.image && param != nullptr && [&] {
                              // For an image nib the bitmap's own scale range is also tested,
                              // after multiplying it by 100.
                              float lo = 0, hi = 0;
                              BitmapNibScaleRange(param->nibImageWidth, param->nibImageHeight, lo, hi);
                              return !NibScaleEditable(lo * 100.0f, hi * 100.0f);
                            }()));
  if (pane != nullptr) {
    // The pane's caption menu is the options menu only when the layout asks for it.
    pane->SetPopupMenu(layout.optionMenu ? optionMenu_ : nullptr);
    PlaceOptions(pane->width(), pane->height());
  }
}

// Maps a piece index from PlaceOptionPieces to its widget; null for an index with no widget, which
// callers skip.
QWidget* TToolForm::OptionPieceWidget(int32_t piece) const {
  switch (piece) {
    case kOptItemList: return itemList_;
    case kOptGradList: return gradList_;
    case kOptNib: return nib_;
    case kOptGradPreview: return gradPreview_;
    case kOptSubPaint: return subPaint_;
    case kOptPlaybackPen: return playbackPen_;
    case kOptAirMap: return airMap_;
    case kOptGamma: return gamma_;
    case kOptGradUse: return gradUse_;
    case kOptToneUse: return toneUse_;
    case kOptSave: return btnSave_;
    case kOptToolName: return toolName_;
    case kOptNewItem: return btnNew_;
    case kOptDeleteItem: return btnDelete_;
    case kOptPlaybackCell: return playbackCell_;
    case kOptEventLock: return eventLock_;
    case kOptPlay: return playButtons_[0];
    case kOptStep: return playButtons_[1];
    case kOptStop: return playButtons_[2];
    case kOptProgress: return progress_;
    case kPieceDensityLabel: return labels_[0];
    case kPieceDensityEdit: return edits_[0];
    case kPieceDensityUnit: return unitDensity_;
    case kPieceRadiusLabel: return labels_[5];
    case kPieceRadiusEdit: return edits_[5];
    case kPieceScaleEdit: return edtNibShpScl_;
    case kPieceRadiusUnit: return unitRadius_;
    case kPieceMinRadiusLabel: return labels_[6];
    case kPieceMinRadiusEdit: return edits_[6];
    case kPieceMinRadiusUnit: return unitMinRad_;
    case kPieceSpacingLabel: return labels_[1];
    case kPieceSpacingEdit: return edits_[1];
    case kPieceSpacingUnit: return unitSpacing_;
    case kPieceEffect1Label: return labels_[2];
    case kPieceEffect1Edit: return edits_[2];
    case kPieceEffect2Label: return labels_[3];
    case kPieceEffect2Edit: return edits_[3];
    case kPieceEffect3Label: return labels_[4];
    case kPieceEffect3Edit: return edits_[4];
    case kPiecePrsDensity: return prsDensity_;
    case kPiecePrsSize: return prsSize_;
    case kPieceAntiAlias: return antiAlias_;
    case kPieceGradLinear: return gradShape_[0];
    case kPieceGradRadial: return gradShape_[1];
    case kPieceGradCircular: return gradShape_[2];
    case kPieceGradReturn: return gradReturn_;
    case kPieceGradInfinity: return gradInfinity_;
    case kPieceGradRemind: return gradRemind_;
    case kPieceRepeatLabel: return labels_[7];
    case kPieceRepeatEdit: return edits_[7];
    case kPieceRepeatUnit: return unitRepeat_;
    case kPieceSeedRange: return edtSeedRange_;
    case kPieceSeedUseAll: return seedUseAll_;
    case kPieceMoveOK: return moveOK_;
    default: return nullptr;
  }
}

void TToolForm::PlaceOptions(int32_t width, int32_t height) {
  // edits_[0] is still null until BuildOptionsPane fills the rows, so resizes before that do
  // nothing.
  if (edits_[0] == nullptr) return;
  // Every control where the layout puts it at this size (toolwindow/ToolFormCore.h).
  const SOptionPanePieces pieces = PlaceOptionPieces(layout_, core_->Playback(), width, height);
  for (int32_t i = 0; i < kOptionPieceCount; ++i)
    if (QWidget* w = OptionPieceWidget(i)) {
      const SRectWH& r = pieces.rect[static_cast<size_t>(i)];
      // Every piece with a widget gets its rectangle, visible or not.
      w->setGeometry(r.left, r.top, r.width, r.height);
    }
}

// ---- ToolWindow ----

void TToolForm::Startup() {
  // The menu actions of the layer and mask panes are bound by their contents.
  CAppProfile& profile = AppProfile();
  // Label dragging and label double-clicks are switched on in the profile.
  profile.EnbLabelDrag = true;
  profile.EnbLabelDblClk = true;
  LoadToolCursors();
  // The layout is restored before the settings are applied.
  RestoreLayout(profile);
  ApplySettings();
  // Each list with at least one item starts with its first item selected.
  if (itemList_ != nullptr && itemList_->Items().IsValidIndex(0)) itemList_->Items().SelectItem(0, true);
  for (CListViewCore* strip : {gradStrip_ != nullptr ? &gradStrip_->Core() : nullptr,
                               toneStrip_ != nullptr ? &toneStrip_->Core() : nullptr})
    if (strip != nullptr && strip->IsValidIndex(0)) strip->SelectItem(0, true);
  // Navigator and layer pane are refreshed after the layout is restored and the settings applied.
  UpdateNavigator();
  UpdateLayerPane();
  // The pen of the current tool.
  core_->RefreshOptions(true);
}


// The loader passed at construction is handed to the core.
void TToolForm::LoadToolCursors() { core_->LoadToolCursors(cursorLoader_); }

void TToolForm::SetVisible(bool visible) {
  if (visible)
    ShowSiteKeepBounds();
  else
    hide();
}

// True for the tool window and for any form of its float manager whose native window is the
// handle; false without a manager.
bool TToolForm::OwnsWindow(WindowHandle window) const {
  TDockFloatManager* m = Manager();
  if (m == nullptr) return false;
  for (int32_t i = 0; i < m->GetFormCount(); ++i) {
    TDockFloatForm* f = m->GetForm(i);
    if (f != nullptr && HandleOfWidget(f) == window) return true;
  }
  return false;
}

// Null while no gradient strip exists.
const CColorSlotGroup* TToolForm::GetGradientStops() {
  return gradStrip_ != nullptr ? gradStrip_->Items().GetWorkingStops() : nullptr;
}

void TToolForm::SetToolMode(int32_t mode, bool refresh) {
  // Modes outside 0..32 are ignored before the narrowing to uint8_t.
  if (mode < 0 || mode > 32) return;
  core_->Selection().SetToolMode(static_cast<uint8_t>(mode), refresh);
}

MainFormChild* TToolForm::BoundDrawWindow() const { return core_->DrawWindow(); }

void TToolForm::SetDrawWindow(MainFormChild* window) {
  // Records whether the grabber was out before the window changes, so it can come back on the new
  // one.
  const bool grabberOut = DetachGrabber(window);
  EachContent([&](PaneContent& c) { c.SetDrawWindow(window); });
  // Every content gets the new window and a cleared information pane before the core switches.
  EachContent([](PaneContent& c) { c.UpdateInfoPane(0, 0, 0); });
  core_->SetDrawWindow(window);
  // No window means edit mode; a window without paper leaves the mode as it was.
  if (window == nullptr) {
    SetPlaybackMode(0);
  } else if (window->Paper() != nullptr) {
    SetPlaybackMode(window->IsPlaying() ? 1 : 0);
  }
  // The grabber is attached to the new window only when it was out before.
  if (grabberOut) AttachGrabber(window);
  UpdateNavigator();
  UpdateLayerPane();
  UpdateMaskPane();
}

void TToolForm::SetPlaybackMode(int32_t mode) {
  const bool playback = mode != 0;
  // Read before the core changes, to tell entering and leaving playback apart.
  const bool was = core_->Playback();
  core_->SetPlayback(playback);
  if (box_ != nullptr) box_->SetPlaybackMode(playback);
  // The playback-only controls show, and the option controls are read-only, exactly in playback.
  for (QWidget* w : std::initializer_list<QWidget*>{playbackCell_, eventLock_, progress_, playButtons_[0],
                                                    playButtons_[1], playButtons_[2], playbackPen_, gradUse_,
                                                    toneUse_})
    if (w != nullptr) w->setVisible(playback);
  // Labels and edits stay visible in playback but become read-only.
  for (TtFGlyphLabel* l : labels_)
    if (l != nullptr) l->SetReadOnly(playback);
  if (edtToolDens_ != nullptr) edtToolDens_->SetReadOnly(playback);
  for (TNumLabelEditPopup* e : edits_)
    if (e != nullptr) e->SetReadOnly(playback);
  if (edtNibShpScl_ != nullptr) edtNibShpScl_->SetReadOnly(playback);
  if (edtSeedRange_ != nullptr) edtSeedRange_->SetReadOnly(playback);
  if (nib_ != nullptr) nib_->SetReadOnly(playback);
  if (airMap_ != nullptr) airMap_->SetReadOnly(playback);
  if (gamma_ != nullptr) gamma_->SetReadOnly(playback);
  for (TtFGlyphButton* b : {prsDensity_, prsSize_, antiAlias_})
    if (b != nullptr) b->SetReadOnly(playback);
  // The edit-only controls under the playback ones go while playing.
  if (playback)
    for (QWidget* w : std::initializer_list<QWidget*>{itemList_, subPaint_, btnSave_, btnNew_, btnDelete_, toolName_,
                                                      moveOK_, edtSeedRange_, seedUseAll_})
      if (w != nullptr) w->hide();
  // Each content follows the same mode number.
  EachContent([&](PaneContent& c) { c.SetPlaybackMode(mode); });
  // Only the step into playback hides the grabber and sets up the playback display; a repeated
  // call in playback does not.
  if (playback && !was) {
    if (grabberHandle_ != nullptr) grabberHandle_->Show(false);
    EnterPlaybackDisplay();
  }
  // Back in edit mode the tool is the edit group's again: the cursor and the grabber follow it
  // now (the grabber may have come up for playback's hand tool as the player let go).
  if (!playback && was) UpdateDrawWindowCursor();
}

// These updates forward to each pane content through EachContent.
void TToolForm::UpdateLayerPane() { EachContent([](PaneContent& c) { c.UpdateLayerPane(); }); }
void TToolForm::UpdateMaskPane() { EachContent([](PaneContent& c) { c.UpdateMaskPane(); }); }
void TToolForm::UpdateNavigator() { EachContent([](PaneContent& c) { c.UpdateNavigator(); }); }
void TToolForm::UpdateNaviImage() { EachContent([](PaneContent& c) { c.UpdateNaviImage(nullptr); }); }
void TToolForm::UpdateLoupeBackground() { EachContent([](PaneContent& c) { c.UpdateLoupeBackground(); }); }
void TToolForm::UpdateInfoPane(int32_t kind, int32_t a, int32_t b) {
  EachContent([&](PaneContent& c) { c.UpdateInfoPane(kind, a, b); });
}
void TToolForm::RedrawLayerList(int32_t layerIndex) {
  EachContent([&](PaneContent& c) { c.RedrawLayerList(layerIndex); });
}
void TToolForm::RepaintMaskList() { EachContent([](PaneContent& c) { c.RepaintMaskList(); }); }
// Without a layer content the default thumbnail size is given.
int32_t TToolForm::LayerThumbnailSize() {
  PaneContent* c = Content(PaneKind::kLayers);
  return c != nullptr ? c->LayerThumbnailSize() : kDefaultLayerThumbnailSize;
}
int32_t TToolForm::MaskThumbnailSize() {
  PaneContent* c = Content(PaneKind::kMasks);
  return c != nullptr ? c->MaskThumbnailSize() : kDefaultMaskThumbnailSize;
}
void TToolForm::SetNaviImageSize(const void* sender, int32_t width, int32_t height) {
  EachContent([&](PaneContent& c) { c.SetNaviImageSize(sender, width, height); });
}
void TToolForm::UpdateNaviImage(const void* sender) {
  EachContent([&](PaneContent& c) { c.UpdateNaviImage(sender); });
}

// The fore colour goes in as the cell's main colour and the back colour as its sub colour.
void TToolForm::ShowPlaybackColors(uint32_t fore, uint32_t back) {
  if (playbackCell_ == nullptr) return;
  SColorValue v;
  BGRAToColorValue(fore, v);
  playbackCell_->Core().SetMainColor(v);
  BGRAToColorValue(back, v);
  playbackCell_->SetSubColor(v);
}

void TToolForm::SetEventPaneCaption(const std::string& caption, int32_t glyph) {
  // The options pane is the playback's pane while the window is in playback mode.
  if (!core_->Playback()) return;
  // The caption and glyph go on the options pane.
  if (TtFDockView* pane = Pane(PaneKind::kToolOptions)) pane->SetCaption(caption, glyph);
}

// Ignored before the progress bar exists.
void TToolForm::SetPlaybackProgress(int32_t done, int32_t total, uint32_t startTime) {
  if (progress_ != nullptr) progress_->SetProgress(done, total, startTime);
}

void TToolForm::AddEvent(uint8_t cls, uint8_t code) { EachContent([&](PaneContent& c) { c.AddEvent(cls, code); }); }

// ---- ToolFormView ----

void TToolForm::PressGroupButton(uint8_t group, TtFGlyphType glyph) { box_->PressGroup(group, glyph); }
// Only the tool box's density edit is affected, not the options pane's density row.
void TToolForm::EnableToolDensity(bool enabled) { edtToolDens_->setEnabled(enabled); }
bool TToolForm::ButtonOpenedMenu(uint8_t group) { return box_->ButtonOpenedMenu(group); }
// Flips the hidden state of the whole float manager, not of single forms.
void TToolForm::FlipFloatVisibility() {
  if (TDockFloatManager* m = Manager()) m->SetHidden(!m->IsHidden());
}
void TToolForm::SetPlaybackButtons(bool playback) {
  if (box_ != nullptr) box_->SetPlaybackMode(playback);
}
uint8_t TToolForm::SubPaintShape() { return subPaint_ != nullptr ? subPaint_->SubPaint() : 0; }
void TToolForm::SetSubPaintShape(uint8_t shape) {
  if (subPaint_ != nullptr) subPaint_->SetSubPaint(shape);
}
// 210 is the pane's design width, used while the pane is missing.
int32_t TToolForm::OptionPaneWidth() {
  TtFDockView* pane = Pane(PaneKind::kToolOptions);
  return pane != nullptr ? pane->width() : 210;
}
// QRect's right() is inclusive, so +1 gives the first pixel past the box: geometry (61, 1, 70, 16)
// gives 131, the same as the fallback.
int32_t TToolForm::SeedUseAllRight() { return seedUseAll_ != nullptr ? seedUseAll_->geometry().right() + 1 : 131; }

// Reads the toggles' down states and the seed check box as the core stores them.
SOptionToggles TToolForm::OptionToggles() {
  SOptionToggles t;
  t.prsDensity = prsDensity_->GetDown();
  t.prsSize = prsSize_->GetDown();
  t.antiAlias = antiAlias_->GetDown();
  t.seedUseAll = seedUseAll_->isChecked();
  return t;
}

void TToolForm::SetOptionToggles(const SOptionToggles& t) {
  // Held through all four changes so none of the change handlers reports back to the core.
  settingToggles_ = true;
  prsDensity_->SetDown(t.prsDensity);
  prsSize_->SetDown(t.prsSize);
  antiAlias_->SetDown(t.antiAlias);
  seedUseAll_->setChecked(t.seedUseAll);
  settingToggles_ = false;
}

float TToolForm::Gamma() { return gamma_->Gamma(); }
void TToolForm::SetGamma(float gamma) { gamma_->SetGamma(gamma); }
// The map kind and both map coordinates are read from the air map drop-down.
void TToolForm::GetAirMap(uint8_t& kind, float& x, float& y) {
  kind = airMap_->MapKind();
  x = airMap_->GetMapX();
  y = airMap_->GetMapY();
}
// The drop-down mode is set before the kind and the coordinates.
void TToolForm::SetAirMap(uint8_t mode, uint8_t kind, float x, float y) {
  airMap_->SetDropDownMode(mode);
  airMap_->SetMapKind(kind);
  airMap_->SetMapX(x);
  airMap_->SetMapY(y);
}
// The tool name edit is a QLineEdit subclass, so its text is read as one.
std::string TToolForm::ToolNameText() {
  return static_cast<QLineEdit*>(toolName_)->text().toStdString();
}
void TToolForm::SetToolNameText(const std::string& text) {
  static_cast<QLineEdit*>(toolName_)->setText(QString::fromStdString(text));
}
// Null until the nib control is built.
CAspectRotation* TToolForm::NibControl() { return nib_ != nullptr ? &nib_->Logic() : nullptr; }
void TToolForm::RepaintBrushPane() {
  if (brushList_ != nullptr) brushList_->update();
}
void TToolForm::SetOptionCaption(const std::string& caption) {
  if (TtFDockView* pane = Pane(PaneKind::kToolOptions)) pane->SetCaption(caption);
}
void TToolForm::UpdateDrawWindowCursor() {
  MainFormChild* w = core_->DrawWindow();
  if (w == nullptr) return;
  // The draw window picks the handler for the current tool before the cursor is updated.
  w->SelectToolHandler();
  // The cursor and the grabber follow the new mode at once, not at the next mouse move.
  if (TDrawWindow* draw = w->DrawWindow()) {
    // The cursor is updated at the current mouse position, as if the mouse had moved.
    const TPoint mouse = draw->Site().MousePosition();
    draw->UpdateToolCursor(mouse.x, mouse.y);
  }
}

void TToolForm::keyPressEvent(QKeyEvent* event) {
  // A key the tool window does not know gives 0 and goes straight to the base class.
  const int32_t key = ToolKeyOf(*event);
  int32_t shift = 0;
  if ((event->modifiers() & Qt::ShiftModifier) != 0) shift |= kShiftKey;
  if ((event->modifiers() & Qt::AltModifier) != 0) shift |= kAltKey;
  if ((event->modifiers() & Qt::ControlModifier) != 0) shift |= kCtrlKey;
  // A key the core handles is accepted and stops here; any other goes on to the base class.
  if (key != 0 && core_->HandleKey(key, shift)) {
    event->accept();
    return;
  }
  TDockFloatForm::keyPressEvent(event);
}

// ---- layout ----

SDockState TToolForm::DockState() const {
  SDockState state;
  TDockFloatManager* m = Manager();
  // The same record is built for the tool window and for each other form.
  auto formState = [&](const TDockFloatForm* f) {
    SDockFormState s;
    // Shown unless hidden itself: the forms are hidden with the main window when it closes,
    // before the settings are saved.
    s.visible = !f->isHidden();
    // The state from before a hide-all is kept apart from the current one.
    s.visibleBeforeHideAll = f->WasVisible();
    const QRect frame = f->frameGeometry();
    const QRect client = f->geometry();
    // Frame and client are passed with exclusive right and bottom edges, hence the +1 on QRect's
    // inclusive ones.
    const SFormPlace place = SavedFormPlace({frame.left(), frame.top(), frame.right() + 1, frame.bottom() + 1},
                                            {client.left(), client.top(), client.right() + 1, client.bottom() + 1});
    s.x = place.x;
    s.y = place.y;
    s.width = place.width;
    s.height = place.height;
    // One column record per site manager, with its view count, active view and closed state.
    for (int32_t i = 0; i < f->GetSiteManagerCount(); ++i) {
      const TDockViewManager* pane = f->GetSiteManager(i);
      SDockColumnState c;
      c.viewCount = pane->GetViewCount();
      c.activeView = pane->SelectedIndex();
      c.activeClosed = pane->GetClosed();
      s.columns.push_back(c);
    }
    return s;
  };
  state.toolForm = formState(this);
  // The hide-all state of the whole manager, false without one.
  state.allHidden = m != nullptr && m->IsHidden();
  // Every other form of the manager follows the tool window, in manager order.
  if (m != nullptr)
    for (int32_t i = 0; i < m->GetFormCount(); ++i) {
      TDockFloatForm* f = m->GetForm(i);
      if (f == nullptr || f == this) continue;
      state.floatForms.push_back(formState(f));
    }
  // Views are saved in layout-record order, through kLayoutPane, not in creation order.
  for (int32_t i = 0; i < kDockViewCount; ++i) {
    const TtFDockView* view = panes_[K(kLayoutPane[i])];
    if (view != nullptr) view->SaveLayout(state.views[i]);
  }
  return state;
}

void TToolForm::RestoreLayout(const CAppProfile& profile) {
  // The adapter, with the forms it makes and their remembered frame places, lasts only for this
  // restore.
  ToolFormLayoutDock dock(*this);
  RestorePaneLayout(profile, dock);
}

void TToolForm::EnsureViewFloating(TtFDockView* view) {
  TDockFloatManager* m = Manager();
  if (view == nullptr || m == nullptr) return;
  TDockFloatForm* form = view->GetFloatForm();
  // A view already docked in a registered float form other than the tool window, and sitting in a
  // pane, is left where it is.
  if (form != nullptr && form != this && m->IndexOfForm(form) >= 0 && view->Pane() != nullptr) return;
  // Otherwise it leaves its current form and gets a new form of its own, docked in column 0.
  if (form != nullptr) m->RemoveView(view);
  TDockFloatForm* f = m->CreateFloatForm();
  if (f == nullptr) return;
  f->DockView(0, view);
  f->LayoutSite(true);
  // The new form is pulled onto a screen before it is shown.
  ToolFormLayoutDock::KeepOnScreen(f);
  f->ShowSiteKeepBounds();
}

void TToolForm::ResetPosition() {
  TDockFloatManager* m = Manager();
  if (m == nullptr) return;
  // Every pane is taken out of its form and returned to its minimum size.
  for (PaneKind kind : kTakeDownOrder) {
    TtFDockView* view = panes_[K(kind)];
    view->hide();
    m->RemoveView(view);
    view->ResetSize();
    // The loupe is made square where its maximum height allows: width 210 with maximum 320 gives
    // 210 high, width 400 gives 320.
    if (kind == PaneKind::kLoupe) view->resize(view->width(), std::min(view->maximumHeight(), view->width()));
  }
  hide();
  // The work area when the main window arranges itself with the palettes (it stands between
  // them, Window > reset palette positions puts it there); else its document area; else the
  // screen's.
  auto* dockOwner = dynamic_cast<DockFloatOwner*>(&owner_);
  // A fallback area, used only when neither the owner's areas nor a primary screen can be had.
  TRect area{0, 0, 1280, 800};
  // The owner's work area comes first, then its document area, then the primary screen's available
  // area.
  const bool workArea = dockOwner != nullptr && dockOwner->DockOwnerWorkArea(area);
  if (!workArea && (dockOwner == nullptr || !dockOwner->DockOwnerDocumentArea(area))) {
    if (QScreen* s = QGuiApplication::primaryScreen()) {
      const QRect a = s->availableGeometry();
      area = TRect{a.left(), a.top(), a.right() + 1, a.bottom() + 1};
    }
  }
  // A new form docks the given panes in column 0, in order, with the first active.
  auto makeForm = [&](std::initializer_list<PaneKind> kinds) {
    TDockFloatForm* f = m->CreateFloatForm();
    if (f == nullptr) return f;
    for (PaneKind kind : kinds) f->DockView(0, panes_[K(kind)]);
    if (TDockViewManager* pane = f->GetSiteManager(0)) pane->SetActiveView(0);
    f->LayoutSite(true);
    return f;
  };
  // Five forms in arrangement order: navigator group, tool options, colour group, layers and
  // masks, and the loupe.
  TDockFloatForm* forms[kPaletteFormCount] = {
      makeForm({PaneKind::kNavigator, PaneKind::kInformation, PaneKind::kEventLog}),
      makeForm({PaneKind::kToolOptions}), makeForm({PaneKind::kColour, PaneKind::kSwatches, PaneKind::kBrushes}),
      makeForm({PaneKind::kLayers, PaneKind::kMasks}), makeForm({PaneKind::kLoupe})};
  SPaletteSizes sizes;
  const QSize box = frameGeometry().size();
  sizes.toolBox = SSize{box.width(), box.height()};
  for (int32_t i = 0; i < kPaletteFormCount; ++i)
    if (forms[i] != nullptr) sizes.forms[i] = SSize{forms[i]->width(), forms[i]->height()};
  // The arrangement is computed from the area and the current sizes of the tool window's frame and
  // the five forms.
  const SPaletteArrangement arranged = ArrangePalettes(area, sizes);
  move(arranged.toolBox.x, arranged.toolBox.y);
  show();
  for (int32_t i = 0; i < kPaletteFormCount; ++i) {
    TDockFloatForm* f = forms[i];
    if (f == nullptr) continue;
    const TRect& r = arranged.forms[i];
    f->move(r.left, r.top);
    // Only the layers form takes the arranged height; the others keep their own.
    if (i == kPaletteLayers) f->resize(f->width(), r.bottom - r.top);
    f->ShowSiteKeepBounds();
    // Each form is moved both before and after it is shown.
    f->move(r.left, r.top);
  }
  // The masks pane as high as the layers pane, so that switching between them keeps the window.
  Pane(PaneKind::kMasks)->resize(Pane(PaneKind::kLayers)->size());
  // The owner takes the focus back after the palettes are placed.
  if (dockOwner != nullptr) dockOwner->DockOwnerFocus();
}

// ---------------------------------------------------------------------------------------------

PaneKind PaneKindOfLayoutIndex(int32_t index) {
  // kCount stands for an index outside the layout records.
  return index >= 0 && index < kDockViewCount ? kLayoutPane[index] : PaneKind::kCount;
}

void RegisterToolForm(CursorFileLoader cursorLoader) {
  // Each tool window made by the factory gets its own copy of the cursor loader.
  SetToolWindowFactory([cursorLoader](ToolWindowOwner& owner) -> std::unique_ptr<ToolWindow> {
    return std::make_unique<TToolForm>(owner, cursorLoader);
  });
}

}  // namespace tf
