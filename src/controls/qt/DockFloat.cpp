/*
 * Floating tool windows that hold docked views, and the manager that tracks them. A TDockFloatForm
 * is a frameless window with a caption strip (move, roll up on double-click, close box) and a
 * client area where panes stack vertically. PlaceChildren lays out the caption, client, panes and
 * each pane's selected view from the pane measures, and ApplyLimits turns those measures into size
 * limits. TDockFloatManager keeps its forms through QPointer, creates and removes them, snaps
 * moved forms, broadcasts wheel messages to every view and runs at most one DockDrag. A DockDrag
 * shows a rubber band, cancels on Escape through an application event filter, and on drop docks
 * into the form under the cursor or floats the view in a new one.
 */
#include "controls/qt/DockFloat.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QRubberBand>
#include <QWheelEvent>
#include <algorithm>
#include <cstdlib>

#include "platform/Debug.h"
#include "platform/Screen.h"
#include "platform/qt/AppEventFilter.h"
#include "platform/qt/WindowManager.h"
#include "controls/Appearance.h"
#include "controls/ToolGlyphs.h"
#include "controls/qt/MemoryGraphicQt.h"
#include "controls/qt/SmallControls.h"
#include "controls/qt/UiAppearance.h"

namespace tf {

namespace {

// TRect has exclusive right and bottom edges: a QRect at (10, 20) of size 30×40 becomes {10, 20,
// 40, 60}, and ToQRect reverses this.
TRect ToTRect(const QRect& r) { return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()}; }
QRect ToQRect(const TRect& r) { return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Wheel messages

SDockMessage MakeWheelMessage(int32_t delta, uint32_t keys, int32_t screenX, int32_t screenY) {
  SDockMessage m;
  m.code = kDockMouseWheel;
  // The delta goes in the high 16 bits of wParam and the key flags in the low 16; lParam holds
  // screen y high and x low. Each value is cut to 16 bits, so a delta of -120 is stored as 0xFF88.
  m.wParam = static_cast<intptr_t>((static_cast<uint32_t>(static_cast<uint16_t>(delta)) << 16) | (keys & 0xFFFF));
  m.lParam = static_cast<intptr_t>((static_cast<uint32_t>(static_cast<uint16_t>(screenY)) << 16) |
                                   static_cast<uint16_t>(screenX));
  return m;
}
// The int16_t casts restore the sign, so a delta of -120 and negative screen coordinates come back
// unchanged.
int32_t WheelDelta(const SDockMessage& m) { return static_cast<int16_t>(static_cast<uint32_t>(m.wParam) >> 16); }
uint32_t WheelKeys(const SDockMessage& m) { return static_cast<uint32_t>(m.wParam) & 0xFFFF; }
int32_t WheelScreenX(const SDockMessage& m) { return static_cast<int16_t>(static_cast<uint32_t>(m.lParam)); }
int32_t WheelScreenY(const SDockMessage& m) { return static_cast<int16_t>(static_cast<uint32_t>(m.lParam) >> 16); }

// ---------------------------------------------------------------------------------------------
// The caption strip of a floating form: moves the form, rolls its panes, hides it.

class DockCaption : public QWidget {
 public:
  explicit DockCaption(TDockFloatForm* form) : QWidget(form), form_(form) { setMouseTracking(true); }

  // A 12×12 box 2 px from the right edge, centred vertically; a 200×18 strip gives QRect(186, 3,
  // 12, 12).
  QRect CloseBox() const { return QRect(width() - 14, (height() - 12) / 2, 12, 12); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const bool active = form_->isActiveWindow();
    QLinearGradient gradient(0, 0, width(), 0);
    gradient.setColorAt(0, AppearanceColor(active ? acActiveCaption : acInactiveCaption));
    gradient.setColorAt(1, AppearanceColor(active ? acGradientActiveCaption : acGradientInactiveCaption));
    p.fillRect(rect(), gradient);
    p.setPen(AppearanceColor(active ? acCaptionText : acInactiveCaptionText));
    QFont f = font();
    f.setBold(true);
    p.setFont(f);
    p.drawText(rect().adjusted(3, 0, -18, 0), Qt::AlignVCenter | Qt::AlignLeft, form_->windowTitle());
    const QRect box = CloseBox();
    DrawRaisedFrame(p, box, AppearanceColor(acBtnFace));
    p.setPen(AppearanceColor(acBtnText));
    p.drawLine(box.left() + 3, box.top() + 3, box.right() - 3, box.bottom() - 3);
    p.drawLine(box.left() + 3, box.bottom() - 3, box.right() - 3, box.top() + 3);
  }
  void mousePressEvent(QMouseEvent* e) override {
    if (e->button() != Qt::LeftButton) return;
    // A press on the close box only arms closing. The form hides on release only if the release is
    // also inside the box, so dragging off the box cancels.
    if (CloseBox().contains(e->position().toPoint())) {
      closing_ = true;
      return;
    }
    moving_ = true;
    // The form records the cursor's offset from its top-left corner, and MoveTo keeps that offset
    // while dragging.
    form_->BeginMove(e->globalPosition().toPoint());
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    if (moving_ && (e->buttons() & Qt::LeftButton)) form_->MoveTo(e->globalPosition().toPoint());
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() != Qt::LeftButton) return;
    moving_ = false;
    if (closing_ && CloseBox().contains(e->position().toPoint())) form_->hide();
    closing_ = false;
  }
  void mouseDoubleClickEvent(QMouseEvent* e) override {
    if (e->button() != Qt::LeftButton || CloseBox().contains(e->position().toPoint())) return;
    // A double-click toggles all panes between rolled up and open; double-clicks on the close box
    // are ignored.
    form_->SetAllClosed(!form_->IsAllClosed());
  }

 private:
  TDockFloatForm* form_;
  bool moving_ = false;
  bool closing_ = false;
};

// ---------------------------------------------------------------------------------------------
// TDockFloatForm

namespace {
// Frameless tool windows; where the window manager would put its own title bar on them anyway,
// they are kept out of its hands (they move, stack and take the focus by themselves).
Qt::WindowFlags FloatFormFlags() {
  Qt::WindowFlags flags = Qt::Tool | Qt::FramelessWindowHint;
  if (!WindowManagerHonoursFrameless()) flags |= Qt::X11BypassWindowManagerHint;
  return flags;
}
}  // namespace

TDockFloatForm::TDockFloatForm(QWidget* parent) : TBaseForm(parent, FloatFormFlags()) {
  caption_ = new DockCaption(this);
  client_ = new QWidget(this);
  setMouseTracking(true);
  setSizeGripEnabled(false);
  // The starting size is a 196×91 client plus the border on each side and the caption height.
  resize(196 + 2 * kBorder, 91 + 2 * kBorder + kCaptionHeight);
  PlaceChildren();
  // The form holds the focus itself: activated by a click into a pane, it must not hand the focus
  // to the first edit of its panes (the pen's name), where the tool keys would be typed.
  setFocusPolicy(Qt::ClickFocus);
  setFocus(Qt::OtherFocusReason);
}

TDockFloatForm::~TDockFloatForm() {
  // The views belong to someone else: out of every pane before Qt frees the children.
  for (TDockViewManager* pane : panes_) {
    std::vector<TCustomDockView*> views;
    for (int32_t i = 0; i < pane->GetViewCount(); ++i) views.push_back(pane->GetView(i));
    // The views are collected first and the pane's list is cleared directly, so detaching a view
    // does not go through the pane's own removal path.
    pane->views_.clear();
    for (TCustomDockView* view : views) view->SetPane(nullptr);
  }
  // manager_ is cleared before RemoveForm, so RemoveForm only drops the list entry and skips its
  // teardown branch for a form already being destroyed.
  if (manager_ != nullptr) {
    TDockFloatManager* manager = manager_;
    manager_ = nullptr;
    manager->RemoveForm(this);
  }
}

SSize TDockFloatForm::FrameSize() const { return {2 * kBorder, 2 * kBorder + kCaptionHeight}; }

TRect TDockFloatForm::ClientScreenRect() const {
  const QPoint origin = client_->mapToGlobal(QPoint(0, 0));
  return {origin.x(), origin.y(), origin.x() + client_->width(), origin.y() + client_->height()};
}

TDockViewManager* TDockFloatForm::GetSiteManager(int32_t index) const {
  return IsValidSiteIndex(index) ? panes_[index] : nullptr;
}

int32_t TDockFloatForm::IndexOfSiteManager(const TDockViewManager* pane) const {
  const auto it = std::find(panes_.begin(), panes_.end(), pane);
  return it == panes_.end() ? -1 : static_cast<int32_t>(it - panes_.begin());
}

int32_t TDockFloatForm::SiteIndexOfView(const TCustomDockView* view) const {
  for (int32_t i = 0; i < GetSiteManagerCount(); ++i) {
    if (panes_[i]->IndexOf(view) >= 0) return i;
  }
  return -1;
}

TCustomDockView* TDockFloatForm::DockView(int32_t index, TCustomDockView* view) {
  if (view == nullptr) return nullptr;
  // An index outside the panes appends a new pane. If the view is refused, a pane left empty is
  // removed again; if it was the only pane, that also removes the form from the manager.
  TDockViewManager* pane = IsValidSiteIndex(index) ? panes_[index] : AddSiteManager();
  if (pane == nullptr) return nullptr;
  if (pane->AddView(view) < 0) {
    if (pane->GetViewCount() == 0) RemoveSiteManager(pane);
    return nullptr;
  }
  return view;
}

TCustomDockView* TDockFloatForm::UndockView(TCustomDockView* view) {
  const int32_t index = SiteIndexOfView(view);
  if (index < 0) return nullptr;
  PrepareSiteLayout();
  panes_[index]->RemoveView(view);
  return view;
}

TDockViewManager* TDockFloatForm::InsertSiteManager(int32_t index) {
  auto* pane = new TDockViewManager(this);
  const int32_t at = IsValidSiteIndex(index) ? index : GetSiteManagerCount();
  panes_.insert(panes_.begin() + at, pane);
  if (IndexOfSiteManager(pane) != at) {
    panes_.erase(std::find(panes_.begin(), panes_.end(), pane));
    delete pane;
    return nullptr;
  }
  pane->show();
  // The first/last flags of all panes are refreshed, then the panes are laid out without changing
  // the form's height.
  PrepareSiteLayout();
  LayoutSite(false);
  return pane;
}

void TDockFloatForm::RemoveSiteManager(TDockViewManager* pane) {
  const auto it = std::find(panes_.begin(), panes_.end(), pane);
  if (it == panes_.end()) return;
  panes_.erase(it);
  pane->hide();
  // Freed later: this may run inside the pane's own handlers.
  pane->deleteLater();
  // Removing the last pane removes the whole form from the manager, which frees it later.
  if (panes_.empty()) {
    if (manager_ != nullptr) manager_->RemoveForm(this);
    return;
  }
  PrepareSiteLayout();
  LayoutSite(true);
}

void TDockFloatForm::PrepareSiteLayout() {
  const int32_t count = GetSiteManagerCount();
  // Only pane 0 gets SetFirst(true) and only the last one gets SetLast(true); a single pane is
  // both.
  for (int32_t i = count - 1; i >= 0; --i) {
    panes_[i]->SetFirst(i == 0);
    panes_[i]->SetLast(i == count - 1);
  }
}

std::vector<SPaneMeasure> TDockFloatForm::PaneMeasures() const {
  std::vector<SPaneMeasure> measures;
  measures.reserve(panes_.size());
  for (const TDockViewManager* pane : panes_) measures.push_back(pane->Measure());
  return measures;
}

int32_t TDockFloatForm::GetSitePanesHeight() const {
  int32_t total = 0;
  for (const SPaneMeasure& m : PaneMeasures()) total = AddSat(total, PaneHeight(m));
  return total;
}

int32_t TDockFloatForm::GetMinClientHeight() const {
  const std::vector<SPaneMeasure> m = PaneMeasures();
  int32_t total = 0;
  // Every pane but the last counts at its full height, and only the last can shrink, down to its
  // minHeight. For example, heights 40 and 60 with a last minimum of 20 give 60.
  for (size_t i = 0; i + 1 < m.size(); ++i) total = AddSat(total, PaneHeight(m[i]));
  return m.empty() ? 0 : AddSat(total, m.back().minHeight);
}

int32_t TDockFloatForm::GetMaxClientHeight() const {
  const std::vector<SPaneMeasure> m = PaneMeasures();
  // A last pane with maxHeight 0 has no upper limit, reported here as 0; ApplyLimits maps 0 to an
  // unlimited height.
  if (m.empty() || m.back().maxHeight == 0) return 0;
  int32_t total = 0;
  for (size_t i = 0; i + 1 < m.size(); ++i) total = AddSat(total, PaneHeight(m[i]));
  return AddSat(total, m.back().maxHeight);
}

void TDockFloatForm::UpdateTitle() {
  // The window list names a form by its panes.
  std::string title = BaseTitle();
  std::string names;
  for (const TDockViewManager* pane : panes_)
    for (int32_t i = 0; i < pane->GetViewCount(); ++i) {
      const std::string& caption = pane->GetView(i)->Caption();
      if (caption.empty()) continue;
      if (!names.empty()) names += " / ";
      names += caption;
    }
  // For example, a base title "Tools" with views "Pen" and "Layer" gives "Tools - Pen / Layer".
  // Views without captions are skipped, and an empty base title leaves only the names.
  if (!names.empty()) title = title.empty() ? names : title + " - " + names;
  const QString text = QString::fromStdString(title);
  // An unchanged title returns early and causes no repaint of the caption.
  if (windowTitle() == text) return;
  setWindowTitle(text);
  // Our own caption strip shows the title: it is painted again (the window manager's is not ours).
  caption_->update();
}

void TDockFloatForm::LayoutSite(bool setClientHeight) {
  UpdateTitle();
  if (setClientHeight) {
    const SSize frame = FrameSize();
    // The limits are lifted first; otherwise the old minimum or maximum would clamp the new
    // height. ApplyLimits sets them again afterwards.
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    // Only the height follows the panes; the width stays as it is.
    resize(width(), frame.height + GetSitePanesHeight());
  }
  PlaceChildren();
  ApplyLimits();
}

void TDockFloatForm::PlaceChildren() {
  // A nested call made while the layout is running returns at once.
  if (inLayout_) return;
  inLayout_ = true;
  const int32_t w = width(), h = height();
  caption_->setGeometry(kBorder, kBorder, std::max(w - 2 * kBorder, 0), kCaptionHeight);
  const int32_t clientWidth = std::max(w - 2 * kBorder, 0);
  const int32_t clientHeight = std::max(h - 2 * kBorder - kCaptionHeight, 0);
  client_->setGeometry(kBorder, kBorder + kCaptionHeight, clientWidth, clientHeight);
  std::vector<SPanePlace> places;
  // places is indexed by pane below, so it must hold an entry for each of panes_.
  StackPanes(PaneMeasures(), clientHeight, places);
  for (size_t i = 0; i < panes_.size(); ++i) {
    TDockViewManager* pane = panes_[i];
    pane->setGeometry(0, places[i].top, clientWidth, places[i].height);
    TCustomDockView* view = pane->SelectedView();
    // Only the selected view is placed and shown, and only when it reports being shown in its
    // pane.
    if (view != nullptr && view->IsShownInPane()) {
      view->setGeometry(0, places[i].viewTop, clientWidth, places[i].viewHeight);
      view->show();
    }
  }
  inLayout_ = false;
}

void TDockFloatForm::ApplyLimits() {
  STrackLimits limits;
  // When ApplyTrackLimits fails, the form is left unconstrained. A maxHeight of 0 means no
  // maximum, and the width never has one.
  if (!ApplyTrackLimits(PaneMeasures(), FrameSize(), limits)) {
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    return;
  }
  setMinimumSize(limits.minWidth, limits.minHeight);
  setMaximumSize(QWIDGETSIZE_MAX, limits.maxHeight > 0 ? limits.maxHeight : QWIDGETSIZE_MAX);
}

void TDockFloatForm::ShowSiteKeepBounds() {
  // The geometry saved before show() is applied again after it, so the form reappears exactly
  // where it was.
  const QRect bounds = geometry();
  show();
  setGeometry(bounds);
}

void TDockFloatForm::ActivateSiteView(TDockViewManager* pane, int32_t index) {
  if (pane != nullptr && IndexOfSiteManager(pane) >= 0) pane->SetActiveView(index);
}

bool TDockFloatForm::IsAllClosed() const {
  // A form with no panes counts as not all closed, and SetAllClosed does nothing for it.
  if (panes_.empty()) return false;
  return std::all_of(panes_.begin(), panes_.end(), [](const TDockViewManager* p) { return p->GetClosed(); });
}

void TDockFloatForm::SetAllClosed(bool closed) {
  if (closed == IsAllClosed() || panes_.empty()) return;
  PrepareSiteLayout();
  for (TDockViewManager* pane : panes_) {
    for (int32_t i = 0; i < pane->GetViewCount(); ++i) pane->GetView(i)->SetCollapsed(closed);
    pane->Rerender();
  }
  LayoutSite(true);
}

int32_t TDockFloatForm::GetDropTarget(QPoint clientPoint, TRect* zone) const {
  const std::vector<SPaneMeasure> measures = PaneMeasures();
  // tf:: selects the free function rather than this member of the same name.
  const int32_t target = tf::GetDropTarget(measures, clientPoint.y());
  if (zone != nullptr) {
    *zone = DropTargetZone(measures, client_->width(), target);
    const QPoint origin = client_->mapToGlobal(QPoint(0, 0));
    // The zone is computed in client coordinates and then moved to screen coordinates by the
    // client's global origin.
    OffsetBounds(*zone, origin.x(), origin.y());
  }
  return target;
}

void TDockFloatForm::BeginMove(QPoint cursor) { moveOffset_ = cursor - pos(); }

void TDockFloatForm::MoveTo(QPoint cursor) {
  const QPoint topLeft = cursor - moveOffset_;
  // The window rectangle keeps the press offset. SnapRect may shift it, and this form is left out
  // of the windows it snaps against.
  TRect r{topLeft.x(), topLeft.y(), topLeft.x() + width(), topLeft.y() + height()};
  if (manager_ != nullptr) manager_->SnapRect(r, this, true);
  move(r.left, r.top);
}

void TDockFloatForm::keyPressEvent(QKeyEvent* event) {
  // A tool window is not a dialog: Escape does not close it.
  if (event->key() == Qt::Key_Escape) {
    // Ignoring the event passes Escape on to the parent instead of letting the base form act on
    // it.
    event->ignore();
    return;
  }
  TBaseForm::keyPressEvent(event);
}

void TDockFloatForm::resizeEvent(QResizeEvent* event) {
  TBaseForm::resizeEvent(event);
  PlaceChildren();
}

// Qt's buttons and modifiers become the wheel key flags; only the vertical angle delta is sent.
SDockMessage WheelMessageOf(const QWheelEvent& event) {
  uint32_t keys = 0;
  const Qt::MouseButtons buttons = event.buttons();
  if (buttons & Qt::LeftButton) keys |= kWheelKeyLeftButton;
  if (buttons & Qt::RightButton) keys |= kWheelKeyRightButton;
  if (buttons & Qt::MiddleButton) keys |= kWheelKeyMiddleButton;
  if (event.modifiers() & Qt::ShiftModifier) keys |= kWheelKeyShift;
  if (event.modifiers() & Qt::ControlModifier) keys |= kWheelKeyControl;
  const QPoint global = event.globalPosition().toPoint();
  return MakeWheelMessage(event.angleDelta().y(), keys, global.x(), global.y());
}

void TDockFloatForm::wheelEvent(QWheelEvent* event) {
  // The event stays ignored, and so goes on to the parent, unless some view or the owner answers
  // with a nonzero result.
  event->ignore();
  if (manager_ == nullptr) return;
  SDockMessage message = WheelMessageOf(*event);
  manager_->Broadcast(message);
  if (message.result != 0) event->accept();
}

Qt::Edges SizingEdgesAt(QPoint p, QSize size, int32_t border) {
  Qt::Edges edges;
  // The left, right and bottom grips are border + 2 px wide, the top grip only border px. With
  // border 3 on a 200×100 form: x < 5 is left, x >= 195 right, y < 3 top, y >= 95 bottom.
  const int32_t grip = border + 2;
  if (p.x() < grip) edges |= Qt::LeftEdge;
  if (p.x() >= size.width() - grip) edges |= Qt::RightEdge;
  if (p.y() < border) edges |= Qt::TopEdge;
  if (p.y() >= size.height() - grip) edges |= Qt::BottomEdge;
  return edges;
}

QRect SizedRect(const QRect& start, Qt::Edges edges, QPoint d, QSize minSize, QSize maxSize) {
  QRect r = start;
  // Moving the left or top edge is capped so the size cannot fall below the minimum from that
  // side. For example, left 100, right 299 (width 200), minimum 50 and d.x 180 give left =
  // min(280, 250) = 250.
  if (edges & Qt::LeftEdge) r.setLeft(std::min(r.left() + d.x(), r.right() + 1 - minSize.width()));
  if (edges & Qt::RightEdge) r.setRight(r.right() + d.x());
  if (edges & Qt::TopEdge) r.setTop(std::min(r.top() + d.y(), r.bottom() + 1 - minSize.height()));
  if (edges & Qt::BottomEdge) r.setBottom(r.bottom() + d.y());
  // The clamps keep the left and top edges, so for the right and bottom edges they move the far
  // edge.
  r.setWidth(std::clamp(r.width(), minSize.width(), maxSize.width()));
  r.setHeight(std::clamp(r.height(), minSize.height(), maxSize.height()));
  return r;
}

void SetSizingCursor(QWidget* widget, Qt::Edges e) {
  if ((e & (Qt::LeftEdge | Qt::RightEdge)) && (e & (Qt::TopEdge | Qt::BottomEdge))) {
    // The top-left and bottom-right corners share the forward-diagonal cursor; the other two
    // corners use the back-diagonal one.
    widget->setCursor(((e & Qt::LeftEdge) != 0) == ((e & Qt::TopEdge) != 0) ? Qt::SizeFDiagCursor : Qt::SizeBDiagCursor);
  } else if (e & (Qt::LeftEdge | Qt::RightEdge)) {
    widget->setCursor(Qt::SizeHorCursor);
  } else if (e & (Qt::TopEdge | Qt::BottomEdge)) {
    widget->setCursor(Qt::SizeVerCursor);
  } else {
    widget->unsetCursor();
  }
}

Qt::Edges TDockFloatForm::EdgesAt(QPoint p) const {
  // A form that is not sizable has no grips at all.
  if (!IsSizable()) return Qt::Edges();
  return SizingEdgesAt(p, size(), kBorder);
}

void TDockFloatForm::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  // Only sizing_ decides whether a drag resizes, so a press away from every edge resizes nothing.
  sizing_ = EdgesAt(event->position().toPoint());
  sizeStart_ = geometry();
  sizeCursor_ = event->globalPosition().toPoint();
  moveOffset_ = sizeCursor_ - pos();
}

void TDockFloatForm::mouseMoveEvent(QMouseEvent* event) {
  if (!(event->buttons() & Qt::LeftButton) || sizing_ == Qt::Edges()) {
    SetSizingCursor(this, EdgesAt(event->position().toPoint()));
    return;
  }
  // The rectangle is computed from the geometry at the press plus the total cursor offset, not
  // from step-by-step deltas.
  setGeometry(SizedRect(sizeStart_, sizing_, event->globalPosition().toPoint() - sizeCursor_, minimumSize(),
                        maximumSize()));
}

void TDockFloatForm::mouseReleaseEvent(QMouseEvent*) { sizing_ = Qt::Edges(); }

void TDockFloatForm::paintEvent(QPaintEvent*) {
  QPainter p(this);
  DrawRaisedFrame(p, rect(), AppearanceColor(acBtnFace));
}

// ---------------------------------------------------------------------------------------------
// TDockFloatManager

TDockFloatManager::TDockFloatManager(DockFloatOwner* owner, QObject* parent) : QObject(parent), owner_(owner) {}

TDockFloatManager::~TDockFloatManager() {
  // The drag keeps a pointer to this manager, so it ends first.
  drag_.reset();
  std::vector<QPointer<TDockFloatForm>> forms;
  // Swapped into a local list so the deletes cannot change the vector being walked. Each form's
  // manager_ is cleared so that its destructor does not call RemoveForm.
  forms.swap(forms_);
  for (QPointer<TDockFloatForm>& form : forms) {
    if (form.isNull()) continue;
    form->manager_ = nullptr;
    delete form.data();  // its destructor takes the views out first
  }
}

TDockFloatForm* TDockFloatManager::CreateFloatForm() {
  QWidget* window = owner_ != nullptr ? owner_->DockOwnerWindow() : nullptr;
  auto* form = new TDockFloatForm(window);
  if (AddForm(form) == nullptr) {
    delete form;
    return nullptr;
  }
  return form;
}

TDockFloatForm* TDockFloatManager::AddForm(TDockFloatForm* form) {
  // A null form, a form already listed, and a form held by another manager are all refused.
  if (form == nullptr || IndexOfForm(form) >= 0 || form->manager_ != nullptr) return nullptr;
  forms_.emplace_back(form);
  if (forms_.back().data() != form) return nullptr;
  form->manager_ = this;
  return form;
}

void TDockFloatManager::RemoveForm(TDockFloatForm* form) {
  const auto it = std::find(forms_.begin(), forms_.end(), form);
  if (it != forms_.end()) forms_.erase(it);
  if (form == nullptr) return;
  if (form->manager_ == this) {
    form->manager_ = nullptr;
    // Views leave before the form goes; it is freed later (this may run in one of its handlers).
    while (form->GetSiteManagerCount() > 0) {
      TDockViewManager* pane = form->GetSiteManager(0);
      while (pane->GetViewCount() > 0 && form->GetSiteManagerCount() > 0 && form->GetSiteManager(0) == pane) {
        pane->RemoveView(pane->GetView(0));
      }
      if (form->GetSiteManagerCount() > 0 && form->GetSiteManager(0) == pane) form->RemoveSiteManager(pane);
    }
    form->hide();
    form->deleteLater();
  }
  // Forms already destroyed (null QPointers) are swept from the list on every removal.
  forms_.erase(std::remove_if(forms_.begin(), forms_.end(), [](const auto& f) { return f.isNull(); }), forms_.end());
}

bool TDockFloatManager::RemoveView(TCustomDockView* view) {
  if (view == nullptr) return false;
  TDockFloatForm* form = view->GetFloatForm();
  if (form == nullptr || IndexOfForm(form) < 0) return false;
  form->UndockView(view);
  return true;
}

int32_t TDockFloatManager::IndexOfForm(const TDockFloatForm* form) const {
  for (size_t i = 0; i < forms_.size(); ++i) {
    // The null test keeps a null argument from matching an entry whose form has been destroyed.
    if (forms_[i].data() == form && form != nullptr) return static_cast<int32_t>(i);
  }
  return -1;
}

TDockFloatForm* TDockFloatManager::GetForm(int32_t index) const {
  if (index < 0 || index >= GetFormCount()) return nullptr;
  return forms_[index].data();
}

bool TDockFloatManager::IsFloatFormHandle(WId handle) const {
  if (handle == 0) return false;
  for (const auto& form : forms_) {
    // winId is asked only of forms whose native window already exists, because winId would
    // otherwise create one.
    if (!form.isNull() && form->testAttribute(Qt::WA_WState_Created) && form->winId() == handle) return true;
  }
  return false;
}

void TDockFloatManager::HideAll() {
  for (const auto& form : forms_) {
    if (form.isNull()) continue;
    const bool visible = form->isVisible();
    // The first HideAll records each form's visibility. A repeated call while hidden records only
    // forms that have become visible since, so the earlier records are kept.
    if (!hidden_ || visible) form->wasVisible_ = visible;
    form->hide();
  }
  hidden_ = true;
}

void TDockFloatManager::ShowAll() {
  for (const auto& form : forms_) {
    if (!form.isNull() && form->wasVisible_) form->ShowSiteKeepBounds();
  }
  hidden_ = false;
  if (owner_ != nullptr) owner_->DockOwnerFocus();
}

void TDockFloatManager::RaiseUnmanaged() {
  // Forms that bypass the window manager are not stacked by it, so they are raised here by hand.
  if (WindowManagerHonoursFrameless()) return;
  for (const auto& form : forms_)
    if (!form.isNull() && form->isVisible()) form->raise();
}

void TDockFloatManager::Broadcast(SDockMessage& message) {
  message.result = 0;
  // A view's answer may change the forms: walk a copy of the list.
  const std::vector<QPointer<TDockFloatForm>> forms = forms_;
  for (const auto& form : forms) {
    if (form.isNull()) continue;
    for (int32_t p = 0; p < form->GetSiteManagerCount(); ++p) {
      TDockViewManager* pane = form->GetSiteManager(p);
      for (int32_t v = 0; v < pane->GetViewCount(); ++v) {
        // The first view to answer with a nonzero result ends the broadcast. If none does, the
        // owner is asked, and its result is kept only when it reports that it answered.
        message.result = pane->GetView(v)->DockMessage(message);
        if (message.result != 0) return;
      }
    }
  }
  if (owner_ == nullptr) return;
  if (!owner_->DockOwnerAnswer(message)) message.result = 0;
}

void TDockFloatManager::SnapRect(TRect& rect, const TDockFloatForm* window, bool excludeSelf) const {
  std::vector<TRect> monitors;
  for (const MonitorInfo& m : GetMonitors()) {
    monitors.push_back({m.bounds.left, m.bounds.top, m.bounds.left + m.bounds.width, m.bounds.top + m.bounds.height});
  }
  TRect area{0, 0, 0, 0};
  // area stays empty when there is no owner or the owner has no document area; a null pointer is
  // passed in that case.
  const bool hasArea = owner_ != nullptr && owner_->DockOwnerDocumentArea(area);
  std::vector<TRect> windows;
  for (const auto& form : forms_) {
    if (form.isNull() || !form->isVisible()) continue;
    if (excludeSelf && form.data() == window) continue;
    windows.push_back(ToTRect(form->frameGeometry()));
  }
  tf::SnapRect(rect, monitors, hasArea ? &area : nullptr, windows);
}

void TDockFloatManager::BeginDrag(TCustomDockView* view, QPoint grab, QPoint screen) {
  // A new drag replaces any old one, whose destructor removes its event handlers.
  drag_ = std::make_unique<DockDrag>(this, view, grab);
  drag_->Move(screen);
}

void TDockFloatManager::EndDrag() { drag_.reset(); }

// ---------------------------------------------------------------------------------------------
// DockDrag

DockDrag::DockDrag(TDockFloatManager* manager, TCustomDockView* view, QPoint grab)
    : manager_(manager), view_(view), grab_(grab) {
  auto* band = new QRubberBand(QRubberBand::Rectangle);
  // The band takes no input and no focus.
  band->setWindowFlag(Qt::WindowTransparentForInput);
  band->setWindowFlag(Qt::WindowDoesNotAcceptFocus);
  band_.reset(band);
  AppHandlers handlers;
  // Returning false lets the key event continue on its way after the drag is cancelled.
  handlers.message = [this](QEvent* event) {
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) Cancel();
    return false;
  };
  handlers.shortcut = [](QEvent*) { return false; };
  handlers.deactivate = [](QWindow*) {};
  handlers_ = AppEventFilter::Instance().Push(std::move(handlers));
}

DockDrag::~DockDrag() { AppEventFilter::Instance().Remove(handlers_); }

QWidget* DockDrag::Band() const { return band_.get(); }

TDockFloatForm* DockDrag::FormAt(QPoint screen) const {
  QWidget* top = QApplication::topLevelAt(screen);
  auto* form = qobject_cast<TDockFloatForm*>(top);
  // The top-level window under the point is used when it is one of this manager's visible forms.
  if (form != nullptr && form->isVisible() && manager_->IndexOfForm(form) >= 0) return form;
  // The band, the owner's window (our forms stay above it) or nothing answered: look at our
  // forms, the last one on top.
  for (int32_t i = manager_->GetFormCount() - 1; i >= 0; --i) {
    TDockFloatForm* f = manager_->GetForm(i);
    if (f != nullptr && f->isVisible() && f->frameGeometry().contains(screen)) return f;
  }
  return nullptr;
}

void DockDrag::Move(QPoint screen) {
  if (cancelled_ || view_.isNull()) return;
  TDockFloatForm* form = FormAt(screen);
  target_ = form;
  // Over a form, with the view in a pane, the band shows the form's drop zone. Otherwise it shows
  // the view's own size at the cursor minus the grab offset, which is also given to
  // DockTrackNoTarget. For example, grab (10, 5) at cursor (300, 200) puts the band at (290, 195).
  if (form != nullptr && view_->Pane() != nullptr) {
    TRect zone{0, 0, 0, 0};
    form->GetDropTarget(form->Client()->mapFromGlobal(screen), &zone);
    dockRect_ = zone;
  } else {
    const QPoint topLeft = screen - grab_;
    dockRect_ = {topLeft.x(), topLeft.y(), topLeft.x() + view_->width(), topLeft.y() + view_->height()};
    view_->DockTrackNoTarget(dockRect_);
  }
  band_->setGeometry(ToQRect(dockRect_));
  band_->show();
}

void DockDrag::Drop(QPoint screen) {
  band_->hide();
  if (cancelled_ || view_.isNull()) return;
  // Move updates target_ and dockRect_ for the drop point; the band is hidden again because Move
  // shows it.
  Move(screen);
  band_->hide();
  TDockFloatForm* form = FormAt(screen);
  if (form != nullptr) {
    const QPoint client = form->Client()->mapFromGlobal(screen);
    view_->DoEndDock(form, client.x(), client.y());
    return;
  }
  // With no form under the point, the view floats in a new form at dockRect_; a null result
  // cancels the drop.
  TDockFloatForm* floating = view_->DoFloat(dockRect_);
  if (floating == nullptr) {
    view_->DragCanceled();
    return;
  }
  target_ = floating;
  view_->DoEndDock(floating, 0, 0);
  floating->ShowSiteKeepBounds();
}

void DockDrag::Cancel() {
  if (cancelled_) return;
  // From here on cancelled_ makes Move and Drop return early, and a second Cancel does nothing.
  cancelled_ = true;
  band_->hide();
  if (!view_.isNull()) view_->DragCanceled();
  // The drag object ends after the event that cancelled it.
  QPointer<TDockFloatManager> manager(manager_);
  QMetaObject::invokeMethod(
      manager_,
      [manager] {
        // The QPointer skips managers already gone, and the Cancelled() test ends only a drag that
        // is still the cancelled one, not a newer drag started in the meantime.
        if (!manager.isNull() && manager->Drag() != nullptr && manager->Drag()->Cancelled()) manager->EndDrag();
      },
      Qt::QueuedConnection);
}

}  // namespace tf
