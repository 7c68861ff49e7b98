// The dockable views and the panes that hold them (a tab group under a header) of the floating
// tool windows; the forms, their manager and the dock drag are in DockFloat.cpp.
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

#include "controls/Appearance.h"
#include "controls/ToolGlyphs.h"
#include "controls/qt/DockFloat.h"
#include "controls/qt/MemoryGraphicQt.h"
#include "controls/qt/SmallControls.h"
#include "controls/qt/UiAppearance.h"
#include "platform/Debug.h"

namespace tf {

namespace {

// Views (TCustomDockView) are gathered into panes (TDockViewManager), and each pane belongs to one
// TDockFloatForm and draws a header of overlapping tabs with a menu grip. The pane holds the
// ordered view list and the selected index. Each view is a child of the form's client widget and
// is visible only while it is selected and shown in the pane. Every change that moves views is
// bracketed by the form's PrepareSiteLayout and LayoutSite or RelayoutSite. Dragging a tab past
// the start distance hands control to the manager's drag, and DoEndDock later moves the view into
// the pane under the drop point.
constexpr SChannelOps kCopy{ChannelCopy, ChannelCopy};

// TRect keeps right and bottom edges while QRect wants a size, so {10, 20, 110, 70} becomes
// QRect(10, 20, 100, 50).
QRect ToQRect(const TRect& r) { return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// TCustomDockView

TCustomDockView::TCustomDockView(QWidget* parent) : QWidget(parent) {
  // Index 0 is the unselected tab picture and index 1 the selected one, matching GetTabImage(index
  // == selected_). Both stay blank placeholders until SetCaption draws them.
  tabImages_[0] = TMemoryGraphic(18, 18, BGRAClear);
  tabImages_[1] = TMemoryGraphic(1, 1, BGRAClear);
  caption_ = "CustomDockView";
  resize(210, 96);
  setMinimumSize(210, 96);
  setAutoFillBackground(false);
}

TCustomDockView::~TCustomDockView() {
  if (pane_ != nullptr) pane_->RemoveView(this);
}

// Any glyph out of range is folded to -1, so every invalid glyph compares equal to "no glyph" in
// the early return. Without that, repeated calls would redraw for nothing.
void TCustomDockView::SetCaption(const std::string& text, int32_t glyph) {
  if (glyph < 0 || glyph >= kGlyphTypeCount) glyph = -1;
  if (text == caption_ && glyph == captionGlyph_) return;
  caption_ = text;
  captionGlyph_ = glyph;
  constexpr int32_t kGlyphSide = 16;
  TRect r{0, 0, 1, 1};
  TMemoryGraphic measure(1, 1, BGRAClear);
  // The text is first measured on a 1x1 scratch surface, and kDtCalcRect grows r to the caption's
  // size. If measuring fails, the stored caption changes but both tab images keep their old
  // pictures.
  if (DrawCaption(measure, caption_, r, false, kDtCalcRect)) {
    // Room for the glyph between the text and the right end cap.
    if (glyph >= 0) r.right += kGlyphSide + 2;
    for (int32_t i = 0; i < 2; ++i) {
      tabImages_[i].SetBackground(BGRAClear);
      tabImages_[i].SetSize(r.right - r.left, r.bottom - r.top);
      tabImages_[i].Clear();
      TRect drawn = r;
      DrawCaption(tabImages_[i], caption_, drawn, i == 1, kDtSingleLine | kDtVCenter | kDtNoPrefix);
      if (glyph < 0) continue;
      // Read only: the image views the manager's glyph without a copy.
      auto& source = const_cast<TMemoryGraphic&>(GlyphManager().GetGlyph(glyph, gsNone));
      QImage tab = SurfaceImage(tabImages_[i]);
      const QImage picture = SurfaceImage(source);
      if (tab.isNull() || picture.isNull()) continue;
      QPainter painter(&tab);
      painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
      // The glyph's right edge ends 9 pixels short of the image's right side, inside the room that
      // was added before the loop.
      painter.drawImage(QRect(r.right - 9 - kGlyphSide - 1, 1, kGlyphSide, kGlyphSide), picture);
    }
  }
  if (pane_ != nullptr) {
    pane_->Rerender();
    pane_->GetFloatForm()->UpdateTitle();
  }
}

void TCustomDockView::SetPopupMenu(QMenu* menu) {
  popupMenu_ = menu;
  if (pane_ != nullptr) pane_->Rerender();
}

// expanded_ is stored before ShowView or HideView runs, because both read the view's flags through
// the pane.
void TCustomDockView::SetExpanded(bool expanded) {
  expanded_ = expanded;
  if (pane_ == nullptr) return;
  if (expanded) {
    pane_->ShowView(this);
    return;
  }
  pane_->HideView(this);
  // A pane never loses its last tab.
  if (pane_ != nullptr && !pane_->IsActiveExpanded()) {
    TCustomDockView* selected = pane_->SelectedView();
    if (selected != nullptr) selected->expanded_ = true;
  }
}

// 3 means there is no form or it is hidden, 2 means the view is collapsed, 0 means it is shown in
// the pane, and 1 covers every other case.
int32_t TCustomDockView::GetViewState() const {
  const TDockFloatForm* form = GetFloatForm();
  if (form == nullptr || form->isHidden()) return 3;
  if (collapsed_) return 2;
  return IsShownInPane() ? 0 : 1;
}

TDockFloatForm* TCustomDockView::GetFloatForm() const { return pane_ != nullptr ? pane_->GetFloatForm() : nullptr; }

TDockFloatManager* TCustomDockView::GetFloatManager() const {
  const TDockFloatForm* form = GetFloatForm();
  return form != nullptr ? form->Manager() : nullptr;
}

// The result is relative to the view's own origin. For a 210x96 view with border b and caption
// height c, it runs from (-b, -(b+c)) to (210+b, 114+b).
TRect TCustomDockView::GetFloatRect() const {
  TRect r{0, 0, width(), height() + 18};
  const TDockFloatForm* form = GetFloatForm();
  const int32_t border = TDockFloatForm::kBorder;
  const int32_t top = form != nullptr ? border + TDockFloatForm::kCaptionHeight : border + 16;
  r.left -= border;
  r.top -= top;
  r.right += border;
  r.bottom += border;
  return r;
}

// Deselecting only hides the view. Selecting also shows the pane and clears the collapse, and only
// then lets UpdateShown decide visibility.
void TCustomDockView::SetSelected(bool selected) {
  selected_ = selected;
  if (!selected) {
    hide();
    return;
  }
  if (pane_ != nullptr) pane_->show();
  collapsed_ = false;
  UpdateShown();
}

void TCustomDockView::SetCollapsed(bool collapsed) {
  if (collapsed == collapsed_) return;
  collapsed_ = collapsed;
  UpdateShown();
}

void TCustomDockView::UpdateShown() { setVisible(pane_ != nullptr && IsShownInPane()); }

// Only the pane calls this, once its own list is already updated. Joining a pane reparents the
// view into the form's client widget and leaves it hidden until SetActiveView selects it. Leaving
// detaches it from any parent.
void TCustomDockView::SetPane(TDockViewManager* pane) {
  if (pane == pane_) return;
  if (pane == nullptr) {
    hide();
    pane_ = nullptr;
    selected_ = false;
    setParent(nullptr);
    return;
  }
  pane_ = pane;
  selected_ = false;
  setParent(pane->GetFloatForm()->Client());
  hide();
}

intptr_t TCustomDockView::DockMessage(SDockMessage&) { return 0; }

void TCustomDockView::DoPaint(QPainter& painter) {
  if (OnPaint) OnPaint(this, painter);
}

void TCustomDockView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), AppearanceColor(acBtnFace));
  DoPaint(painter);
}

// A view that is alone on its own form and dropped onto that form is only reopened, so nothing is
// undocked or rebuilt.
void TCustomDockView::DoEndDock(TDockFloatForm* target, int32_t x, int32_t y) {
  if (target == nullptr) return;
  TDockViewManager* oldPane = pane_;
  if (oldPane != nullptr) oldPane->ResetMouseMode();
  TDockFloatForm* oldForm = GetFloatForm();
  if (target == oldForm && oldForm->GetSiteManagerCount() == 1 && oldPane->GetViewCount() == 1) {
    oldPane->SetClosed(false);
    return;
  }
  const int32_t dropTarget = target->GetDropTarget(QPoint(x, y));
  // A valid site index reuses that pane. Any other drop index asks the form to insert a new pane
  // at dropTarget minus the site count.
  TDockViewManager* pane = target->IsValidSiteIndex(dropTarget)
                               ? target->GetSiteManager(dropTarget)
                               : target->InsertSiteManager(dropTarget - target->GetSiteManagerCount());
  if (pane == nullptr) return;
  if (pane == oldPane) {
    pane->SetClosed(false);
    return;
  }
  // The view is undocked from its old form before it is docked into the target, so it is never in
  // two panes at once.
  if (oldForm != nullptr) oldForm->UndockView(this);
  target->DockView(target->IndexOfSiteManager(pane), this);
  target->ShowSiteKeepBounds();
}

void TCustomDockView::DragCanceled() {
  if (pane_ != nullptr) pane_->ResetMouseMode();
}

// While the drag is over no target, the outline becomes the view's float rectangle moved to
// dockRect's top-left corner, then snapped by the manager.
void TCustomDockView::DockTrackNoTarget(TRect& dockRect) {
  TRect r = GetFloatRect();
  OffsetBounds(r, dockRect.left, dockRect.top);
  TDockFloatManager* manager = GetFloatManager();
  if (manager != nullptr) manager->SnapRect(r, GetFloatForm(), false);
  dockRect = r;
}

// This returns null when the view has no form or no manager. The new form only gets the geometry,
// and the view is not docked into it here.
TDockFloatForm* TCustomDockView::DoFloat(const TRect& dockRect) {
  TDockFloatManager* manager = GetFloatManager();
  if (manager == nullptr) return nullptr;
  TDockFloatForm* form = manager->CreateFloatForm();
  if (form != nullptr) form->setGeometry(ToQRect(dockRect));
  return form;
}

// ---------------------------------------------------------------------------------------------
// TDockViewManager

TDockViewManager::TDockViewManager(TDockFloatForm* form) : GraphicControl(form->Client()), form_(form) {
  Graphic().SetBackground(AppearanceColors[acBtnFace]);
  hitMap_.SetBackground(BGRAClear);
  setMinimumWidth(200);
  setMinimumHeight(kFirstPaneHeader);
  setMaximumHeight(kFirstPaneHeader);
  resize(200, kFirstPaneHeader);
  setMouseTracking(true);
}

// The list is swapped out first, so views_ is already empty while each view detaches. Nothing then
// finds the views in the list, and the form's RemoveSiteManager is not reached from here.
TDockViewManager::~TDockViewManager() {
  std::vector<TCustomDockView*> views;
  views.swap(views_);
  for (TCustomDockView* view : views) view->SetPane(nullptr);
}

TCustomDockView* TDockViewManager::GetView(int32_t index) const { return IsValidIndex(index) ? views_[index] : nullptr; }

int32_t TDockViewManager::IndexOf(const TCustomDockView* view) const {
  const auto it = std::find(views_.begin(), views_.end(), view);
  return it == views_.end() ? -1 : static_cast<int32_t>(it - views_.begin());
}

// A view already in some pane is refused. An out-of-range index appends, so with 3 views an index
// of 7 becomes 3. The inserted view becomes the selected one.
int32_t TDockViewManager::InsertView(int32_t index, TCustomDockView* view) {
  if (view == nullptr || view->pane_ != nullptr) return -1;
  // The hit map tells views apart by one byte.
  if (GetViewCount() >= kMaxTabs) {
    DebugOut("TDockViewManager::InsertView: a pane holds at most 256 views\n");
    return -1;
  }
  if (!IsValidIndex(index)) index = GetViewCount();
  views_.insert(views_.begin() + index, view);
  view->SetPane(this);
  SetActiveView(index);
  return index;
}

int32_t TDockViewManager::RemoveView(TCustomDockView* view) {
  const int32_t index = IndexOf(view);
  if (index < 0) return -1;
  views_.erase(views_.begin() + index);
  view->SetPane(nullptr);
  if (!views_.empty()) {
    // The selection is clamped to the shorter list. With 3 views and the last one selected,
    // removing it selects min(2, 1) = 1.
    SetActiveView(std::min(std::max(selected_, 0), GetViewCount() - 1));
  } else {
    selected_ = -1;
    // An empty pane takes itself off its form.
    form_->RemoveSiteManager(this);
  }
  return index;
}

bool TDockViewManager::SetActiveView(int32_t index) {
  // A stale index (a saved layout of other views) changes nothing.
  if (!IsValidIndex(index)) return false;
  form_->PrepareSiteLayout();
  // Every view is hidden before any is selected, so two views never show at once while their flags
  // change.
  for (TCustomDockView* view : views_) view->hide();
  selected_ = index;
  for (int32_t i = 0; i < GetViewCount(); ++i) views_[i]->SetSelected(i == index);
  // A selected view that has no tab gets one, so the header always shows a tab for the visible
  // view.
  if (!views_[index]->Expanded()) {
    views_[index]->MarkExpanded();
    views_[index]->UpdateShown();
  }
  form_->LayoutSite(true);
  Rerender();
  return true;
}

void TDockViewManager::SetClosed(bool closed) {
  form_->PrepareSiteLayout();
  // Every view gets the same collapse flag, so a closed pane stays closed when the user switches
  // tabs. GetClosed reads the flag from the selected view only.
  for (TCustomDockView* view : views_) view->SetCollapsed(closed);
  form_->LayoutSite(true);
  Rerender();
}

bool TDockViewManager::GetClosed() const {
  const TCustomDockView* view = SelectedView();
  return view != nullptr && view->Collapsed();
}

void TDockViewManager::ShowView(TCustomDockView* view) {
  const int32_t index = IndexOf(view);
  // This does nothing for a view outside this pane or for a pane its form no longer lists.
  if (index < 0 || form_->IndexOfSiteManager(this) < 0) return;
  form_->PrepareSiteLayout();
  show();
  form_->ActivateSiteView(this, index);
  form_->ShowSiteKeepBounds();
}

// This runs after the view's expanded flag was cleared. If other tabs remain, the selection moves
// on only when the selected view lost its tab. With no tab left, a pane alone on its form hides
// the form, and any other pane collapses.
void TDockViewManager::HideView(TCustomDockView* view) {
  if (IndexOf(view) < 0) return;
  if (GetExpandedCount() > 0) {
    // The selected view stays when it still has its tab.
    if (!IsActiveExpanded()) SetActiveView(NextExpandedView(selected_));
  } else if (form_->GetSiteManagerCount() == 1) {
    form_->hide();
  } else {
    SetClosed(true);
  }
  Rerender();
}

int32_t TDockViewManager::GetExpandedCount() const {
  return static_cast<int32_t>(std::count_if(views_.begin(), views_.end(), [](auto* v) { return v->Expanded(); }));
}

bool TDockViewManager::IsActiveExpanded() const {
  const TCustomDockView* view = SelectedView();
  return view != nullptr && view->Expanded();
}

int32_t TDockViewManager::NextExpandedView(int32_t index) const {
  const int32_t count = GetViewCount();
  for (int32_t k = 1; k <= count; ++k) {
    // The scan wraps around and starts after index, reaching index itself last. With 4 views and
    // index 2 it checks 3, 0, 1, 2. An index of -1 starts at 0, and with no views the loop never
    // runs.
    const int32_t i = ((index < 0 ? -1 : index) + k) % count;
    if (i >= 0 && views_[i]->Expanded()) return i;
  }
  return -1;
}

// The header of every pane but the first acts as a splitter that resizes the selected view of the
// pane above. It returns null when that view is not shown.
TCustomDockView* TDockViewManager::GetSplitterView() const {
  const int32_t index = form_->IndexOfSiteManager(this);
  if (index <= 0) return nullptr;
  TCustomDockView* view = form_->GetSiteManager(index - 1)->SelectedView();
  return view != nullptr && view->IsShownInPane() ? view : nullptr;
}

SPaneMeasure TDockViewManager::Measure() const {
  SPaneMeasure m;
  m.headerHeight = HeaderHeight();
  const TCustomDockView* view = SelectedView();
  m.hasView = view != nullptr;
  const bool shown = view != nullptr && view->IsShownInPane();
  m.viewHeight = shown ? view->height() : 0;
  m.minWidth = std::max(minimumWidth(), shown ? view->minimumWidth() : 0);
  m.minHeight = m.headerHeight + (shown ? view->minimumHeight() : 0);
  if (!shown) m.maxHeight = m.headerHeight;
  else m.maxHeight = view->maximumHeight() >= QWIDGETSIZE_MAX ? 0 : m.headerHeight + view->maximumHeight();
  return m;
}

int32_t TDockViewManager::GetPaneHeight() const { return PaneHeight(Measure()); }
int32_t TDockViewManager::GetMinWidth() const { return Measure().minWidth; }
int32_t TDockViewManager::GetMinHeight() const { return Measure().minHeight; }
int32_t TDockViewManager::GetMaxHeight() const { return Measure().maxHeight; }

TRect TDockViewManager::GetDropZoneRect(int32_t zone) const {
  TRect r = tf::GetDropZoneRect(Measure(), first_, 0, width(), zone);
  // The zone is computed in pane coordinates and then moved to the screen.
  const QPoint origin = mapToGlobal(QPoint(0, 0));
  OffsetBounds(r, origin.x(), origin.y());
  return r;
}

// The hit map records which tab painted each pixel in the last RenderHeader, so the answer is only
// as current as the last render.
int32_t TDockViewManager::TabAtPos(QPoint point) const { return HitMapIndexAt(hitMap_, point); }

QRect TDockViewManager::MenuButtonRect() const {
  // This must match where RenderHeader draws the grip: 19 pixels from the right edge, and 2 pixels
  // lower below the bevel of panes that are not first.
  return QRect(width() - 19, (first_ ? 0 : 2) + (height() - 15) / 2, 17, 15);
}

void TDockViewManager::SetFirst(bool first) {
  if (first == first_) return;
  first_ = first;
  // The header's minimum and maximum height are pinned to the same value, so the pane can never be
  // stretched taller than its header.
  const int32_t h = HeaderHeight();
  setMinimumHeight(h);
  setMaximumHeight(h);
  resize(width(), h);
}

void TDockViewManager::LayoutTabs() {
  const int32_t count = GetViewCount();
  std::vector<int32_t> widths(count), lefts(count);
  // std::vector<bool> has no data() that yields a bool*, so a plain array is used instead, with at
  // least one element.
  std::unique_ptr<bool[]> shown(new bool[std::max(count, 1)]);
  for (int32_t i = 0; i < count; ++i) {
    widths[i] = views_[i]->GetTabWidth();
    lefts[i] = views_[i]->TabLeft();
    shown[i] = views_[i]->Expanded();
  }
  // LayoutOverlappingTabs rewrites lefts to fit the tabs into the width minus kPaneHeaderReserve.
  // Tabs without the expanded flag are passed as not shown.
  LayoutOverlappingTabs(widths.data(), shown.get(), count, width(), kPaneHeaderReserve, lefts.data());
  for (int32_t i = 0; i < count; ++i) views_[i]->SetTabLeft(lefts[i]);
}

void TDockViewManager::DrawTab(TCustomDockView* view, int32_t index, int32_t top) {
  DrawTabWithHit(Graphic(), hitMap_, view->GetTabImage(index == selected_), view->TabLeft(), top, index);
}

void TDockViewManager::RenderGraphic() { RenderHeader(); }

void TDockViewManager::RenderHeader() {
  TMemoryGraphic& g = Graphic();
  StartTabRender(g, hitMap_, width(), height());
  const int32_t w = g.Width(), h = g.Height();
  TRect area{0, 0, w, h};
  // Panes below the first draw a bevel line across their top, and their tabs start at y = 4 under
  // it.
  if (!first_) {
    g.DrawBevel({0, 1, w, 3}, 1, AppearanceColors[acBtnShadow], AppearanceColors[acBtnHighlight], kCopy);
    area.top = 4;
  }
  DrawTabFrame(g, area, {ChannelCopy, ChannelKeep});
  TCustomDockView* selected = SelectedView();
  if (selected != nullptr) {
    LayoutTabs();
    const int32_t top = area.top + 1;
    // Tabs left of the selected one are drawn left to right, and tabs right of it are drawn right
    // to left. The selected tab is drawn last, so it covers both neighbours and the hit map gives
    // it the overlapping pixels.
    for (int32_t i = 0; i < selected_; ++i) {
      if (views_[i]->Expanded()) DrawTab(views_[i], i, top);
    }
    for (int32_t i = GetViewCount() - 1; i > selected_; --i) {
      if (views_[i]->Expanded()) DrawTab(views_[i], i, top);
    }
    DrawTab(selected, selected_, top);
  }
  const bool hasMenu = selected != nullptr && selected->PopupMenu() != nullptr;
  // Grip glyph 1 is the hot menu, 0 the idle menu and 2 a pane whose selected view has no menu.
  const TMemoryGraphic& grip = AppearanceManager().GetGripGlyph(hasMenu ? (menuHot_ ? 1 : 0) : 2);
  const int32_t y = area.top + 1 + (h - (area.top + 1) - 15) / 2;
  g.DrawGraphic(w - 19, y, grip.Width(), grip.Height(), grip, 0, 0, {ChannelBlend, ChannelKeep});
}

bool TDockViewManager::CursorOverMenuButton() const {
  return MenuButtonRect().contains(mapFromGlobal(QCursor::pos()));
}

void TDockViewManager::SetMenuHot(bool hot) {
  if (hot == menuHot_) return;
  menuHot_ = hot;
  Rerender();
}

void TDockViewManager::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !CanHotTrack(this)) return;
  const QPoint point = event->position().toPoint();
  pressPoint_ = point;
  TCustomDockView* selected = SelectedView();
  if (MenuButtonRect().contains(point) && selected != nullptr && selected->PopupMenu() != nullptr) {
    menuHot_ = true;
    Rerender();
    const QRect button = MenuButtonRect();
    // exec runs a nested event loop, in which the pane may be deleted. The guarded pointer stops
    // any use of this after that.
    QPointer<TDockViewManager> self(this);
    selected->PopupMenu()->exec(mapToGlobal(QPoint(button.left(), height())));
    if (self.isNull()) return;
    menuHot_ = CursorOverMenuButton();
    Rerender();
    return;
  }
  // Mode 1 is a press on a tab, which may become a drag. Mode 2 is a press on the top 4 pixels of
  // a header that is not first, the splitter. A press on the tab row that misses every tab leaves
  // the mode unchanged.
  if (first_ || point.y() > 3) {
    const int32_t tab = TabAtPos(point);
    if (tab >= 0) {
      mouseMode_ = 1;
      if (tab != selected_) SetActiveView(tab);
    }
  } else {
    mouseMode_ = 2;
  }
}

void TDockViewManager::mouseMoveEvent(QMouseEvent* event) {
  TDockFloatManager* manager = form_->Manager();
  const QPoint global = event->globalPosition().toPoint();
  // Once a drag has begun, every move goes to the manager's drag and nothing in the pane reacts.
  if (dragging_) {
    if (manager != nullptr && manager->Drag() != nullptr) manager->Drag()->Move(global);
    return;
  }
  if (!EnterHotState(this)) return;
  const QPoint point = event->position().toPoint();
  if (mouseMode_ == 1 && (event->buttons() & Qt::LeftButton)) {
    const int32_t threshold = QApplication::startDragDistance();
    if (std::abs(point.x() - pressPoint_.x()) > threshold || std::abs(point.y() - pressPoint_.y()) > threshold) {
      TCustomDockView* view = SelectedView();
      if (manager != nullptr && view != nullptr) {
        dragging_ = true;
        // The press point in pane coordinates and the current screen position are both handed
        // over, so the drag knows where on the tab it was grabbed.
        manager->BeginDrag(view, pressPoint_, global);
      }
      return;
    }
  } else if (mouseMode_ == 2 && (event->buttons() & Qt::LeftButton)) {
    TCustomDockView* view = GetSplitterView();
    if (view != nullptr) {
      form_->PrepareSiteLayout();
      // The view above grows by the vertical offset from the press and is clamped between its
      // minimum and maximum height.
      const int32_t grown = std::max(view->height() + point.y() - pressPoint_.y(), view->minimumHeight());
      view->resize(view->width(), std::min(grown, view->maximumHeight()));
    }
    form_->RelayoutSite(true);
    form_->repaint();
  }
  // The menu hot state is left alone during a tab press, so the grip does not light while a tab is
  // being pulled.
  if (mouseMode_ != 1) {
    TCustomDockView* selected = SelectedView();
    SetMenuHot(selected != nullptr && selected->PopupMenu() != nullptr && MenuButtonRect().contains(point));
  }
}

void TDockViewManager::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  TDockFloatManager* manager = form_->Manager();
  if (dragging_) {
    dragging_ = false;
    mouseMode_ = 0;
    if (manager != nullptr && manager->Drag() != nullptr) {
      // The drop gets the release position on screen, and EndDrag follows it even when the drop
      // does nothing.
      manager->Drag()->Drop(event->globalPosition().toPoint());
      manager->EndDrag();
    }
    return;
  }
  mouseMode_ = 0;
}

void TDockViewManager::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  // A double click on any tab toggles the collapse of the whole pane.
  if (TabAtPos(event->position().toPoint()) >= 0) SetClosed(!GetClosed());
}

void TDockViewManager::enterEvent(QEnterEvent* event) {
  GraphicControl::enterEvent(event);
  if (!HotTrackEnter(this)) return;
  TCustomDockView* selected = SelectedView();
  // No move has arrived yet on entry, so the hot state is read from the cursor's current screen
  // position.
  menuHot_ = selected != nullptr && selected->PopupMenu() != nullptr && CursorOverMenuButton();
  Rerender();
}

void TDockViewManager::leaveEvent(QEvent* event) {
  GraphicControl::leaveEvent(event);
  if (HotTrackLeave(this)) HotTrackMouseLeave();
}

void TDockViewManager::HotTrackMouseLeave() {
  if (!menuHot_) return;
  menuHot_ = false;
  Rerender();
}

}  // namespace tf
