/*
 * TItemPicker is an owner-drawn button or drop-down. LayoutItemPicker splits it into an item area,
 * which is rendered into item_, and a face; RenderFace then composes both onto the surface. Redraw
 * always runs colours, then item, then face. State flags (hot_, down_, dropped_, pressed_) and a
 * group index give radio-group behaviour among siblings. Subclasses override RenderItem and
 * DropDown. The glyph button runs its own menu, the sub-paint and blend-mode pickers build menus
 * with RunPickerMenu, and the air-map drop-down opens a popup of kind buttons, a pad and number
 * edits. In that popup, Sync keeps all parts in step, and the syncing_ flag stops the callbacks
 * from feeding back into Sync.
 */
#include "controls/qt/ItemPicker.h"

#include <QAction>
#include <QCursor>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

#include "controls/PresetPreview.h"
#include "document/BlendMode.h"
#include "paint/PaintParam.h"
#include "paint/ToolDefs.h"
#include "controls/Appearance.h"
#include "controls/Placement.h"
#include "controls/qt/GlyphLabel.h"
#include "controls/qt/MemoryGraphicQt.h"
#include "controls/qt/NumEdits.h"
#include "controls/qt/PopupBase.h"

namespace tf {

namespace {

constexpr SChannelOps kOver{ChannelBlend, ChannelKeep};

// The glyph is centred in the item; for example, a 16 x 16 glyph in a 24 x 20 item lands at (4,
// 2). Invalid images draw nothing.
void BlendGlyphCentred(TMemoryGraphic& item, const TMemoryGraphic& glyph) {
  if (!item.IsValid() || !glyph.IsValid()) return;
  item.DrawGraphic((item.Width() - glyph.Width()) / 2, (item.Height() - glyph.Height()) / 2, glyph.Width(),
                   glyph.Height(), glyph, 0, 0, kOver);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TItemPicker

TItemPicker::TItemPicker(QWidget* parent) : GraphicControl(parent) {
  setMouseTracking(true);
  Graphic().SetBackground(AppearanceColors[acBtnFace]);
  item_.SetBackground(AppearanceColors[acBtnFace]);
  // The surface is never smaller than 1 x 1, even before the widget has a size.
  Graphic().SetSize(std::max(width(), 1), std::max(height(), 1));
  LayOut();
  UpdateColors();
}

TItemPicker::~TItemPicker() = default;

void TItemPicker::LayOut() {
  layout_ = LayoutItemPicker(style_, boxed_, width(), height());
  // The item image always takes the size of the layout's item rectangle.
  item_.SetSize(layout_.item.right - layout_.item.left, layout_.item.bottom - layout_.item.top);
}

int32_t TItemPicker::HitTest(int32_t x, int32_t y) const {
  return ItemPickerHitTest(layout_, width(), height(), x, y);
}

void TItemPicker::SetStyle(uint8_t style) {
  style_ = style;
  LayOut();
  Redraw();
}

void TItemPicker::SetCutCorners(bool cut) {
  if (cut == cutCorners_) return;
  cutCorners_ = cut;
  Redraw();
}

void TItemPicker::SetBoxed(bool boxed) {
  if (boxed == boxed_) return;
  boxed_ = boxed;
  LayOut();
  Redraw();
}

// The pressed look covers both a held-down state and an open drop-down.
void TItemPicker::UpdateColors() { colors_ = ItemPickerColors(isEnabled(), down_ || dropped_, hot_, cutCorners_); }

void TItemPicker::RenderItem() {
  item_.SetBackground(colors_.itemFace);
  item_.Clear();
  // item_ is cleared to the item face before the hook draws, so the hook always starts from an
  // empty item.
  if (OnRenderItem) OnRenderItem(this, item_);
}

void TItemPicker::RenderFace() {
  RenderItemPickerFace(Graphic(), item_, layout_, colors_, style_, boxed_, cutCorners_);
  update();
}

void TItemPicker::Redraw() {
  // Colours come first because RenderItem clears with colors_.itemFace and subclasses read the
  // state computed here.
  UpdateColors();
  RenderItem();
  RenderFace();
}

// The base opens nothing. It only reports whether its style allows a drop-down, and
// mousePressEvent stores that in dropped_.
bool TItemPicker::DropDown(int32_t) { return style_ != kPickerNoDropDown; }

void TItemPicker::CloseUp() {
  dropped_ = false;
  // Once the drop-down is gone, the hot state is taken again from where the cursor is now.
  if (rect().contains(mapFromGlobal(QCursor::pos())))
    EnterHot();
  else
    LeaveHot();
}

void TItemPicker::SetAllowAllUp(bool allow) {
  allowAllUp_ = allow;
  if (parentWidget() == nullptr) return;
  // The flag is copied to every sibling picker with the same group index, group 0 included.
  for (QObject* child : parentWidget()->children()) {
    auto* picker = qobject_cast<TItemPicker*>(child);
    if (picker != nullptr && picker != this && picker->groupIndex_ == groupIndex_) picker->allowAllUp_ = allow;
  }
}

void TItemPicker::SetGroupIndex(int32_t index) {
  if (index == groupIndex_) return;
  groupIndex_ = index;
  // A nonzero group starts released.
  if (index != 0) down_ = false;
  Redraw();
}

void TItemPicker::SetDown(bool down) {
  // settingDown_ blocks a nested SetDown, for example one made from an OnDown handler, until this
  // call ends.
  if (settingDown_) return;
  settingDown_ = true;
  if (down == down_) {
    // Setting the same value still reports through OnDown.
    if (OnDown) OnDown(this);
    settingDown_ = false;
    return;
  }
  // Group 0 never stays down. In a nonzero group, going down releases every other down sibling of
  // that group and redraws it without firing its OnDown. For example, with A down in group 1,
  // B.SetDown(true) leaves only B down and calls OnDown(B).
  down_ = groupIndex_ != 0 ? down : false;
  if (groupIndex_ != 0 && down_ && parentWidget() != nullptr) {
    for (QObject* child : parentWidget()->children()) {
      auto* picker = qobject_cast<TItemPicker*>(child);
      if (picker == nullptr || picker == this || picker->groupIndex_ != groupIndex_ || !picker->down_) continue;
      picker->down_ = false;
      picker->Redraw();
    }
  }
  Redraw();
  if (OnDown) OnDown(this);
  settingDown_ = false;
}

void TItemPicker::SetReadOnly(bool readOnly) {
  SetWithholdsMouse(readOnly);
  // A read-only picker loses its hot highlight at once.
  if (readOnly) hot_ = 0;
  Redraw();
}

void TItemPicker::Change() {
  if (OnChange) OnChange(this);
}

// The drop point is the bottom-left corner in screen coordinates, where a drop-down opens.
QPoint TItemPicker::DropPoint() const { return mapToGlobal(QPoint(0, height())); }

TRect TItemPicker::ScreenRect() const {
  const QPoint o = mapToGlobal(QPoint(0, 0));
  return TRect{o.x(), o.y(), o.x() + width(), o.y() + height()};
}

void TItemPicker::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const int32_t w = std::max(width(), 1), h = std::max(height(), 1);
  // Only QWidget's handler runs, not the base's. An unchanged size does no layout or render work.
  if (Graphic().Width() == w && Graphic().Height() == h) return;
  Graphic().SetSize(w, h);
  LayOut();
  Redraw();
}

void TItemPicker::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  Draw(Graphic(), painter, 0, 0, Graphic().Width(), Graphic().Height());
}

void TItemPicker::changeEvent(QEvent* event) {
  GraphicControl::changeEvent(event);
  if (event->type() == QEvent::EnabledChange) Redraw();
}

void TItemPicker::EnterHot() {
  const QPoint p = mapFromGlobal(QCursor::pos());
  // Which part lights up on entry depends on where the cursor is.
  hot_ = ItemPickerHotOnEnter(style_, HitTest(p.x(), p.y()));
  Redraw();
}

void TItemPicker::LeaveHot() {
  hot_ = 0;
  Redraw();
}

void TItemPicker::enterEvent(QEnterEvent* event) {
  GraphicControl::enterEvent(event);
  // HotTrackEnter refuses while the mouse is captured, so a drag from elsewhere lights nothing.
  if (HotTrackEnter(this)) EnterHot();
}

void TItemPicker::leaveEvent(QEvent* event) {
  GraphicControl::leaveEvent(event);
  if (HotTrackLeave(this)) LeaveHot();
}

void TItemPicker::HotTrackMouseLeave() {
  // A sibling's notification clears the hot state only if something is lit and leaving is allowed.
  if (hot_ != 0 && HotTrackLeave(this)) LeaveHot();
}

void TItemPicker::mouseMoveEvent(QMouseEvent* event) {
  if (WithholdsMouse() || !EnterHotState(this)) return;
  const QPoint p = event->position().toPoint();
  const uint8_t hot = ItemPickerHotFor(style_, HitTest(p.x(), p.y()));
  // Redraws happen only when the hot part changes, not on every move.
  if (hot == hot_) return;
  hot_ = hot;
  Redraw();
}

void TItemPicker::mousePressEvent(QMouseEvent* event) {
  if (WithholdsMouse()) return;  // read-only: taken and dropped
  if (event->button() != Qt::LeftButton || !CanHotTrack(this)) return;
  pressed_ = true;
  // In a group, a press toggles when allowAllUp_ is set; otherwise it always presses down.
  if (groupIndex_ != 0) SetDown(allowAllUp_ ? !down_ : true);
  const QPoint p = event->position().toPoint();
  const int32_t hit = HitTest(p.x(), p.y());
  if (hit == kPickerHitArrow || (hit == kPickerHitItem && style_ == kPickerDropDownAll)) {
    // DropDown may run a modal menu during which the picker can be deleted, so the QPointer is
    // checked afterwards.
    QPointer<TItemPicker> self(this);
    const bool opened = DropDown(GetItemIndex());
    if (self.isNull()) return;
    // A menu took the release with it: no click follows.
    pressed_ = false;
    // dropped_ takes DropDown's result. Pickers whose menu has already closed return false here.
    dropped_ = opened;
    Redraw();
  }
}

void TItemPicker::mouseReleaseEvent(QMouseEvent* event) {
  if (WithholdsMouse() || event->button() != Qt::LeftButton || !pressed_) return;
  pressed_ = false;
  // A click counts only for a left release inside the control after a press on it.
  if (rect().contains(event->position().toPoint()) && OnClick) OnClick(this);
}

void TItemPicker::mouseDoubleClickEvent(QMouseEvent* event) {
  mousePressEvent(event);
  // The release of a double click is no click.
  pressed_ = false;
}

int32_t PickerGlyphState(const TItemPicker& picker) {
  if (!picker.isEnabled()) return gsDisabled;
  // Disabled wins over hot; the glyph is active only while the item part is hot.
  return (picker.Hot() & kPickerHotItem) != 0 ? gsActive : gsNone;
}

// ---------------------------------------------------------------------------------------------
// TtFGlyphButton

TtFGlyphButton::TtFGlyphButton(QWidget* parent) : TItemPicker(parent) { SetCutCorners(true); }

void TtFGlyphButton::SetGlyphType(TtFGlyphType type) {
  if (type == type_) return;
  type_ = type;
  Redraw();
}

void TtFGlyphButton::UpdateColors() {
  TItemPicker::UpdateColors();
  // The glyph state is stored here because Redraw computes colours before RenderItem draws the
  // glyph.
  glyphState_ = PickerGlyphState(*this);
}

void TtFGlyphButton::RenderItem() {
  TItemPicker::RenderItem();
  BlendGlyphCentred(ItemImage(), GlyphManager().GetGlyph(type_, glyphState_));
}

bool TtFGlyphButton::DropDown(int32_t) {
  // Without a menu, or with the no-drop-down style, nothing opens.
  if (Style() == kPickerNoDropDown || menu_.isNull()) return false;
  SetDropped(true);
  if (OnClick) OnClick(this);
  QPointer<TtFGlyphButton> self(this);
  // The menu is checked again because the OnClick handler runs before it.
  if (!menu_.isNull()) menu_->exec(DropPoint());
  if (!self.isNull()) CloseUp();
  // The menu has already closed when exec returns, so the press treats it as not dropped.
  return false;
}

// ---------------------------------------------------------------------------------------------
// Menu drop-downs

int32_t RunPickerMenu(QWidget* control, const std::vector<std::string>& names, int32_t current,
                      const std::vector<int32_t>& separatorsBefore, QPointer<QMenu>* openMenu) {
  // Returns -1 without showing anything when the control's window is not visible.
  if (control == nullptr || control->window() == nullptr || !control->window()->isVisible()) return -1;
  QMenu menu(control);
  for (int32_t i = 0; i < static_cast<int32_t>(names.size()); ++i) {
    // Each index in separatorsBefore puts a separator above that item.
    if (std::find(separatorsBefore.begin(), separatorsBefore.end(), i) != separatorsBefore.end())
      menu.addSeparator();
    QAction* action = menu.addAction(QString::fromStdString(names[static_cast<size_t>(i)]));
    // Each action carries 1000 plus its index, and that is the return value; for example, the
    // third item returns 1002. Dismissing the menu returns -1.
    action->setData(1000 + i);
    action->setCheckable(true);
    action->setChecked(i == current);
  }
  // Below the control and clear of it.
  const QPoint o = control->mapToGlobal(QPoint(0, 0));
  const TRect avoid{o.x(), o.y(), o.x() + control->width(), o.y() + control->height()};
  const QSize size = menu.sizeHint();
  TRect r{o.x(), avoid.bottom, o.x() + size.width(), avoid.bottom + size.height()};
  const QPoint cursor = QCursor::pos();
  // r starts just below the control, and PlaceRectBeside then moves it relative to the cursor
  // while keeping it off the control.
  PlaceRectBeside(r, TPoint{cursor.x(), cursor.y()}, avoid);
  // The caller can reach the open menu only during exec, because the menu is local to this
  // function.
  if (openMenu != nullptr) *openMenu = &menu;
  QAction* chosen = menu.exec(QPoint(r.left, r.top));
  if (openMenu != nullptr) *openMenu = nullptr;
  return chosen != nullptr ? chosen->data().toInt() : -1;
}

TSubPaintDropDown::TSubPaintDropDown(QWidget* parent) : TItemPicker(parent) {
  SetBoxed(true);
  SetStyle(kPickerDropDownAll);
}

void TSubPaintDropDown::SetSubPaint(uint8_t shape) {
  if (shape == shape_) return;
  shape_ = shape;
  Redraw();
  Change();
}

void TSubPaintDropDown::RenderItem() {
  TItemPicker::RenderItem();
  // Only shapes 0..5 have a glyph.
  if (shape_ > 5) return;
  BlendGlyphCentred(ItemImage(), GlyphManager().GetGlyph(tgDrawLocus + shape_, PickerGlyphState(*this)));
}

bool TSubPaintDropDown::DropDown(int32_t) {
  std::vector<std::string> names(6);
  for (uint8_t i = 0; i < 6; ++i) SubPaintName(i, names[i]);
  QPointer<TSubPaintDropDown> self(this);
  SetDropped(true);
  // Separators go above items 1 and 3.
  const int32_t chosen = RunPickerMenu(this, names, shape_, {1, 3}, nullptr);
  if (self.isNull()) return false;
  // Only 1000..1005 map to a shape; -1 and picking the current shape change nothing.
  if (chosen >= 1000 && chosen <= 1005 && chosen - 1000 != shape_) SetSubPaint(static_cast<uint8_t>(chosen - 1000));
  CloseUp();
  return false;
}

TBlendModeDropDwon::TBlendModeDropDwon(QWidget* parent) : TItemPicker(parent) {
  name_ = BlendModeName(0);
  SetStyle(kPickerDropDownAll);
}

void TBlendModeDropDwon::SetBlendMode(uint8_t mode) {
  // Blend modes run from 0 to 21; anything higher is ignored.
  if (mode == mode_ || mode > 21) return;
  mode_ = mode;
  name_ = BlendModeName(mode);
  Redraw();
  Change();
}

void TBlendModeDropDwon::RenderItem() {
  TMemoryGraphic& item = ItemImage();
  item.SetBackground(Colors().itemFace);
  item.Clear();
  // A 4-pixel margin on each side keeps the name off the edges; a narrow item draws no text.
  TRect r{4, 0, item.Width() - 4, item.Height()};
  if (r.right > r.left)
    DrawText(item, name_, r, kDtSingleLine | kDtVCenter | kDtLeft | kDtEndEllipsis, Colors().itemInk, font());
  if (OnRenderItem) OnRenderItem(this, item);
}

bool TBlendModeDropDwon::DropDown(int32_t) {
  std::vector<std::string> names(22);
  for (uint8_t i = 0; i < 22; ++i) names[i] = BlendModeName(i);
  QPointer<TBlendModeDropDwon> self(this);
  SetDropped(true);
  // Separators go above items 1, 5, 10, 16 and 18, and openMenu_ points at the menu while it is
  // open.
  const int32_t chosen = RunPickerMenu(this, names, mode_, {1, 5, 10, 16, 18}, &openMenu_);
  if (self.isNull()) return false;
  if (chosen >= 1000 && chosen <= 1021 && chosen - 1000 != mode_) SetBlendMode(static_cast<uint8_t>(chosen - 1000));
  CloseUp();
  return false;
}

// ---------------------------------------------------------------------------------------------
// TAirMapControl

TAirMapControl::TAirMapControl(QWidget* parent) : GraphicControl(parent) {
  Graphic().SetBackground(AppearanceColors[acWindow]);
}

void TAirMapControl::Change() {
  if (OnChange) OnChange(this);
}

void TAirMapControl::SetParams(uint8_t kind, float x, float y) {
  // Identical parameters neither render nor fire OnChange.
  if (kind == kind_ && x == x_ && y == y_) return;
  kind_ = kind;
  x_ = x;
  y_ = y;
  Rerender();
  Change();
}
void TAirMapControl::SetMapKind(uint8_t kind) { SetParams(kind, x_, y_); }
void TAirMapControl::SetMapX(float x) { SetParams(kind_, x, y_); }
void TAirMapControl::SetMapY(float y) { SetParams(kind_, x_, y); }

void TAirMapControl::RenderGraphic() {
  TMemoryGraphic& g = Graphic();
  g.SetSize(std::max(width(), 1), std::max(height(), 1));
  RenderAirMapPad(g, kind_, x_, y_);
}

void TAirMapControl::TakePoint(QPoint p) {
  float x = x_, y = y_;
  // A pad too small to divide by takes no picks.
  if (!AirMapPadX(p.x(), width(), x) || !AirMapPadY(p.y(), height(), y)) return;
  x_ = x;
  y_ = y;
  Rerender();
  Change();
}

void TAirMapControl::mousePressEvent(QMouseEvent* event) {
  if (WithholdsMouse() || event->button() != Qt::LeftButton || !CanHotTrack(this)) return;
  const QPoint p = event->position().toPoint();
  // Tracking starts only inside a 2-pixel border; with a width of 98, x must lie in 2..95.
  tracking_ = p.x() >= 2 && p.y() >= 2 && p.x() < width() - 2 && p.y() < height() - 2;
  if (tracking_) TakePoint(p);
}

void TAirMapControl::mouseMoveEvent(QMouseEvent* event) {
  // After a press inside, moves keep picking points as long as the control can hot-track.
  if (tracking_ && EnterHotState(this)) TakePoint(event->position().toPoint());
}

void TAirMapControl::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) tracking_ = false;
}

// ---------------------------------------------------------------------------------------------
// TAirMapDropDown

namespace {

SNumMngrProps PercentProps() {
  SNumMngrProps p;
  p.valueMin = 0;
  p.valueMax = 100;
  return p;
}

// The kinds the popup offers, and where.
constexpr uint8_t kKindsMode1[] = {6, 5, 0, 3, 2};
// Button order follows these arrays: five kinds for mode 1 and six for mode 2.
constexpr uint8_t kKindsMode2[] = {6, 1, 5, 0, 4, 3};

}  // namespace

TAirMapDropDown::TAirMapDropDown(QWidget* parent) : TItemPicker(parent) {
  x_.Load(PercentProps());
  y_.Load(PercentProps());
  // Editing either number brings the pad into step through Sync.
  x_.OnChange = [this](TNumMngr*) { Sync(nullptr); };
  y_.OnChange = [this](TNumMngr*) { Sync(nullptr); };
  SetBoxed(true);
  SetStyle(kPickerDropDownAll);
}

TAirMapDropDown::~TAirMapDropDown() {
  // The callbacks are cleared before the popup is deleted, so nothing from them reaches this
  // object while it is being destroyed.
  x_.OnChange = nullptr;
  y_.OnChange = nullptr;
  if (!popup_.isNull()) {
    popup_->OnPopupClose = nullptr;
    delete popup_.data();
  }
}

TPopupBaseForm* TAirMapDropDown::Popup() const { return popup_.data(); }

void TAirMapDropDown::SetDropDownMode(uint8_t mode) {
  if (mode == mode_) return;
  mode_ = mode;
  // Kind 7 draws no preview, and no button is pressed when the popup opens.
  kind_ = 7;
  // syncing_ makes the numbers' OnChange calls return early from Sync while they are reset.
  syncing_ = true;
  x_.SetValue(0);
  y_.SetValue(0);
  syncing_ = false;
  // Mode 0 has no drop-down; a press there toggles the kind instead.
  SetStyle(mode == 0 ? kPickerNoDropDown : kPickerDropDownAll);
}

void TAirMapDropDown::SetMapKind(uint8_t kind) {
  if (kind == kind_) return;
  kind_ = kind;
  Redraw();
  Change();
}

void TAirMapDropDown::SetMapX(float percent) {
  if (percent == x_.Value()) return;
  syncing_ = true;
  x_.SetValue(percent);
  // The pad works in fractions; 40 percent becomes 0.4.
  if (!pad_.isNull()) pad_->SetMapX(x_.Value() / 100.0f);
  syncing_ = false;
  Redraw();
  Change();
}

void TAirMapDropDown::SetMapY(float percent) {
  if (percent == y_.Value()) return;
  syncing_ = true;
  y_.SetValue(percent);
  if (!pad_.isNull()) pad_->SetMapY(y_.Value() / 100.0f);
  syncing_ = false;
  Redraw();
  Change();
}

void TAirMapDropDown::RenderItem() {
  TMemoryGraphic& item = ItemImage();
  item.SetBackground(Colors().itemFace);
  item.Clear();
  const TRect r{2, 2, item.Width() - 2, item.Height() - 2};
  if (kind_ <= 6 && r.right > r.left && r.bottom > r.top)
    DrawAirMapPreview(item, r, kind_, Colors().itemInk, x_.Value() / 100.0f, y_.Value() / 100.0f);
  if (OnRenderItem) OnRenderItem(this, item);
}

void TAirMapDropDown::RenderButtonItem(TItemPicker* button, TMemoryGraphic& item) {
  uint32_t ink = AppearanceColors[acGrayText];
  // The ink is gray when disabled, highlight while the item is hot, and window text otherwise.
  if (button->isEnabled())
    ink = (button->Hot() & kPickerHotItem) != 0 ? AppearanceColors[acHighlight] : AppearanceColors[acWindowText];
  item.Clear();
  const TRect r{2, 2, item.Width() - 2, item.Height() - 2};
  // The kind comes from the property that CreatePopup set on the button.
  const int32_t kind = button->property("airMapKind").toInt();
  if (r.right > r.left && r.bottom > r.top) DrawAirMapPreview(item, r, static_cast<uint8_t>(kind), ink, 0.0f, 0.0f);
}

void TAirMapDropDown::mousePressEvent(QMouseEvent* event) {
  if (WithholdsMouse()) return;
  QPointer<TAirMapDropDown> self(this);
  TItemPicker::mousePressEvent(event);
  // The base press may have run DropDown and deleted this control, so the pointer is checked
  // again.
  if (self.isNull() || event->button() != Qt::LeftButton || !CanHotTrack(this)) return;
  // In mode 0 each press switches between kinds 2 and 3; any other kind becomes 2.
  if (mode_ == 0) SetMapKind(kind_ == 2 ? 3 : 2);
}

bool TAirMapDropDown::DropDown(int32_t) {
  // Only one popup exists at a time.
  if (mode_ == 0 || !popup_.isNull()) return false;
  CreatePopup();
  popup_->OnPopupOpen = [this](TPopupBaseForm*) { PopupOpened(); };
  popup_->OnPopupClose = [this](TPopupBaseForm*) { PopupClosed(); };
  const QPoint at = DropPoint();
  const TRect avoid = ScreenRect();
  popup_->Popup(at.x(), at.y(), &avoid);
  return true;
}

void TAirMapDropDown::CreatePopup() {
  auto* popup = new TPopupBaseForm(this);
  popup_ = popup;
  const bool full = mode_ == 2;
  // Mode 2 needs room for six buttons, the pad and the edits; mode 1 is a single row of five
  // buttons.
  popup->resize(full ? 182 : 152, full ? 130 : 32);
  const uint8_t* kinds = full ? kKindsMode2 : kKindsMode1;
  const int32_t count = full ? 6 : 5;
  for (int32_t i = 0; i < count; ++i) {
    auto* button = new TItemButton(popup);
    button->setProperty("airMapKind", kinds[i]);
    // Buttons are 28 pixels wide and spaced every 30; the fifth one starts at x 122.
    button->setGeometry(2 + 30 * i, 2, 28, 28);
    // A shared nonzero group makes the buttons behave as a radio group through SetDown.
    button->SetGroupIndex(1);
    button->OnDown = [this](TItemPicker* b) { Sync(b); };
    button->OnRenderItem = [this](TItemPicker* b, TMemoryGraphic& item) { RenderButtonItem(b, item); };
    button->Redraw();
    // buttons_ is indexed by kind, not by position.
    buttons_[kinds[i]] = button;
  }
  if (full) {
    auto* pad = new TAirMapControl(popup);
    pad->setGeometry(2, 32, 98, 96);
    pad->OnChange = [this](TAirMapControl* p) { Sync(p); };
    pad_ = pad;
    const struct {
      TtFGlyphType glyph;
      int32_t y;
      TNumMngr* number;
    } rows[2] = {{tgFlat, 36, &x_}, {tgAdd, 54, &y_}};
    for (const auto& row : rows) {
      auto* label = new TtFGlyphLabel(popup);
      label->setGeometry(131, row.y, 16, 16);
      label->SetGlyphType(row.glyph);
      auto* edit = new TNumEdit(popup);
      edit->setGeometry(151, row.y, 28, 16);
      edit->SetAssociate(row.number);
      (row.number == &x_ ? xEdit_ : yEdit_) = edit;
    }
    // Once for x and once for y: the pad takes the numbers.
    Sync(nullptr);
    Sync(nullptr);
  }
}

void TAirMapDropDown::Sync(QObject* sender) {
  // syncing_ blocks re-entry: the values set below raise change callbacks that would otherwise
  // call Sync again.
  if (syncing_ || popup_.isNull()) return;
  syncing_ = true;
  if (auto* button = qobject_cast<TItemButton*>(sender)) {
    // Only the button that went down sets the kind.
    if (button->GetDown()) {
      kind_ = static_cast<uint8_t>(button->property("airMapKind").toInt());
      if (!pad_.isNull()) pad_->SetMapKind(kind_);
    }
  } else if (sender != nullptr && sender == pad_.data()) {
    // Pad fractions are scaled to the numbers' range; 0.25 over 0..100 gives 25.
    x_.SetValue(x_.ValueMin() + (x_.ValueMax() - x_.ValueMin()) * pad_->X());
    y_.SetValue(y_.ValueMin() + (y_.ValueMax() - y_.ValueMin()) * pad_->Y());
  } else if (!pad_.isNull()) {
    // A number changed (or the popup was just made): the pad follows.
    pad_->SetParams(pad_->Kind(), x_.Value() / 100.0f, y_.Value() / 100.0f);
  }
  for (const QPointer<TItemButton>& b : buttons_)
    if (!b.isNull()) b->Redraw();
  Redraw();
  syncing_ = false;
  // Change fires after syncing_ is cleared, so handlers may set values again.
  Change();
}

void TAirMapDropDown::PopupOpened() {
  // The values are saved so that closing without result 1 can restore them.
  savedKind_ = kind_;
  savedX_ = x_.Value();
  savedY_ = y_.Value();
  // The button for the current kind is pressed, which also releases the others in its group.
  if (kind_ < 7 && !buttons_[kind_].isNull()) buttons_[kind_]->SetDown(true);
  if (mode_ == 2 && !pad_.isNull()) {
    syncing_ = true;
    // The pad is set directly with syncing_ raised, so its own OnChange does not write back into
    // the numbers.
    pad_->SetParams(kind_, x_.Value() / (x_.ValueMax() - x_.ValueMin()),
                    y_.Value() / (y_.ValueMax() - y_.ValueMin()));
    syncing_ = false;
  }
}

void TAirMapDropDown::PopupClosed() {
  TPopupBaseForm* popup = popup_.data();
  // Any result other than 1 restores the values saved when the popup opened.
  if (popup != nullptr && popup->Result() != 1) {
    SetMapKind(savedKind_);
    SetMapX(savedX_);
    SetMapY(savedY_);
  }
  // The pointers are cleared before deletion, so Sync and DropDown see no popup from here on.
  popup_ = nullptr;
  pad_ = nullptr;
  // The edits let go of the numbers now; the numbers outlive them.
  if (auto* edit = qobject_cast<TNumEdit*>(xEdit_)) edit->SetAssociate(nullptr);
  if (auto* edit = qobject_cast<TNumEdit*>(yEdit_)) edit->SetAssociate(nullptr);
  // Once the edits have let go of the numbers, the edit pointers are cleared as well.
  xEdit_ = yEdit_ = nullptr;
  for (QPointer<TItemButton>& b : buttons_) b = nullptr;
  // Its own buttons may be what closed it: freed once control returns to the event loop.
  if (popup != nullptr) popup->deleteLater();
  // CloseUp resets dropped_ and takes the hot state from the cursor.
  CloseUp();
}

}  // namespace tf
