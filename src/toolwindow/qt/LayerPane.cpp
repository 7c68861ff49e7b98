// The layer and mask panes' widgets.
#include "toolwindow/qt/LayerPane.h"

#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <algorithm>
#include <span>

#include "program/AppProfile.h"
#include "docwindow/DrawWindow.h"
#include "docwindow/ToolWindow.h"
#include "document/BlendMode.h"
#include "toolwindow/PanePlacement.h"
#include "toolwindow/qt/ItemDrag.h"
#include "platform/Debug.h"
#include "platform/Host.h"
#include "platform/ResourceText.h"
#include "controls/ToolGlyphs.h"
#include "controls/qt/GlyphLabel.h"
#include "controls/qt/ItemPicker.h"
#include "controls/qt/NumSpin.h"

namespace tf {

namespace {

// Splits the hint at the first bar. "New|Creates a layer" gives the tooltip "New" and the status
// tip "Creates a layer"; with no bar, both get the whole text.
void SetHint(QWidget* widget, const char* hint) {
  const QString text = QString::fromUtf8(hint);
  const qsizetype bar = text.indexOf('|');
  widget->setToolTip(bar < 0 ? text : text.left(bar));
  widget->setStatusTip(bar < 0 ? text : text.mid(bar + 1));
}

// Read when a button is clicked and passed to the core's new and delete click handlers.
bool AltDown() { return IsKeyDown(kVkMenu); }

// A null source stays null, so the core's drag-over and drop calls see no list.
CListViewCore* CoreOf(TtFListView* source) { return source != nullptr ? &source->Core() : nullptr; }

// The display style from the settings, when the list allows it.
void ApplyListStyle(CListViewCore& list, int32_t style) {
  // style is a bit index into AllowedStyles. Style 3 applies only when bit 1<<3 (8) is set; a
  // value outside 0..15, or one whose bit is clear, leaves the list's current style.
  if (style >= 0 && style <= 15 && (list.AllowedStyles() & (1u << style)) != 0) list.SetDisplayStyle(style);
}

void SetPlace(QWidget* w, const SRectWH& r) { w->setGeometry(r.left, r.top, r.width, r.height); }

// Dynamic property holding the action id on every bound menu item; RefreshActionItems finds the
// bound items by it.
constexpr const char* kPaneActionProperty = "tfPaneAction";

}  // namespace

// The caption comes from the action table when the item is built. The triggered handler captures a
// copy of executeAction, so it never reads the context later, and a missing or refused run is only
// logged.
QAction* AddActionItem(QMenu* menu, PaneContext& context, int32_t actionId) {
  const ActionId id = static_cast<ActionId>(actionId);
  QAction* action = menu->addAction(QString::fromUtf8(Tx(ActionRow(id).caption)));
  action->setProperty(kPaneActionProperty, actionId);
  auto run = context.executeAction;
  QObject::connect(action, &QAction::triggered, menu, [run, id] {
    if (!run) {
      DebugOutF("%s did not run: the tool window was made without a main window\n", ActionRow(id).name);
      return;
    }
    if (!run(id)) DebugOutF("%s did not run: the main window refused it\n", ActionRow(id).name);
  });
  return action;
}

// Recurses into submenus, except a submenu that is the menu itself. Items without the property, or
// that describeAction rejects, keep their state. An empty caption keeps the old text; the tooltip
// is the hint before its first bar, and the status tip is the whole hint.
void RefreshActionItems(QMenu* menu, PaneContext& context) {
  if (menu == nullptr || !context.describeAction) return;
  for (QAction* item : menu->actions()) {
    if (item->menu() != nullptr && item->menu() != menu) {
      RefreshActionItems(item->menu(), context);
      continue;
    }
    const QVariant id = item->property(kPaneActionProperty);
    SActionView view;
    if (!id.isValid() || !context.describeAction(id.toInt(), view)) continue;
    const QString caption = QString::fromStdString(view.caption);
    if (!caption.isEmpty() && item->text() != caption) item->setText(caption);
    const QString hint = QString::fromStdString(view.hint);
    item->setToolTip(hint.section(QLatin1Char('|'), 0, 0));
    item->setStatusTip(hint);
    item->setEnabled(view.enabled);
    item->setCheckable(view.checkable);
    if (view.checkable) item->setChecked(view.checked);
  }
}

// Every pane button gets a fixed 18x16 size and a split hint.
TtFGlyphButton* MakePaneButton(QWidget* parent, int32_t glyph, const char* hint) {
  auto* button = new TtFGlyphButton(parent);
  button->SetGlyphType(static_cast<TtFGlyphType>(glyph));
  button->resize(18, 16);
  SetHint(button, hint);
  return button;
}

// Binds only a DocumentWindow that has a paper. Null, any other child, or a window without a paper
// unbinds all three.
void BindPaneCore(CLayerPaneCore& core, MainFormChild* window) {
  auto* document = dynamic_cast<DocumentWindow*>(window);
  TPaper* paper = window != nullptr ? window->Paper() : nullptr;
  if (document == nullptr || paper == nullptr) {
    core.Bind(nullptr, nullptr, nullptr);
    return;
  }
  core.Bind(document, paper, (window != nullptr ? window->DrawWindow() : nullptr));
}

// ---------------------------------------------------------------------------------------------
// Lists

TLayerListView::TLayerListView(QWidget* parent) : TtFListView(std::make_unique<CLayerListCore>(), parent) {
  Core().SetOptions(kLayerListOptions);
}

TMaskListView::TMaskListView(QWidget* parent) : TtFListView(std::make_unique<CMaskListCore>(), parent) {
  Core().SetOptions(kLayerListOptions);
}

// A right press opens the combine menu for the mask under the point; other buttons go to the list.
// The press is accepted even when MenuTarget finds no mask (negative), so the base list never sees
// right presses.
void TMaskListView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::RightButton) {
    TtFListView::mousePressEvent(event);
    return;
  }
  event->accept();
  const QPoint p = event->position().toPoint();
  const int32_t mask = Masks().MenuTarget(p.x(), p.y());
  if (mask < 0 || window() == nullptr) return;
  QMenu menu(this);
  // menu_ exposes the open menu through OpenMenu while exec runs its nested loop.
  menu_ = &menu;
  const TextId captions[4] = {TextId::MaskCombineCopy, TextId::MaskCombineAdd, TextId::MaskCombineSubtract,
                              TextId::MaskCombineIntersect};
  // choice stays -1 if the menu closes without a pick. Items set 1000 + i, so Copy gives 1000 and
  // Intersect 1003, which go to ApplyMenuChoice.
  int32_t choice = -1;
  for (int32_t i = 0; i < 4; ++i) {
    QAction* item = menu.addAction(QString::fromUtf8(Tx(captions[i])));
    QObject::connect(item, &QAction::triggered, &menu, [&choice, i] { choice = 1000 + i; });
  }
  // exec's nested event loop may destroy the list. self then turns null, and no member is touched
  // afterwards.
  QPointer<TMaskListView> self(this);
  menu.exec(event->globalPosition().toPoint());
  if (!self) return;
  menu_ = nullptr;
  if (choice >= 0) Masks().ApplyMenuChoice(mask, choice);
}

// ---------------------------------------------------------------------------------------------
// Layer pane

LayerPaneContent::LayerPaneContent(QWidget* pane, PaneContext& context)
{
  // Every control is a child of root_, so deleting root_ deletes them all.
  root_ = new QWidget(pane);
  root_->setMinimumSize(kPaneDesignWidth, kPaneDesignHeight);
  blend_ = new TBlendModeDropDwon(root_);
  blend_->setObjectName(QStringLiteral("layerBlendMode"));
  SetHint(blend_, Tx(TextId::LayerPaneBlendHint));
  // The glyph that names the opacity field; it only shows.
  densityLabel_ = new TtFGlyphLabel(root_);
  densityLabel_->setObjectName(QStringLiteral("layerDensityGlyph"));
  densityLabel_->SetGlyphType(tgDensity);
  densityLabel_->SetReadOnly(true);
  opacity_ = new TNumLabelEditPopup(root_);
  opacity_->setObjectName(QStringLiteral("layerDensity"));
  SetHint(opacity_, Tx(TextId::LayerPaneOpacityHint));
  // The unit sign is no language text (a lone "%" is no valid text of the module).
  percent_ = new QLabel(QStringLiteral("%"), root_);
  percent_->setObjectName(QStringLiteral("layerDensityUnit"));
  protect_ = MakePaneButton(root_, tgProtectAlpha, Tx(TextId::LayerPaneProtectHint));
  protect_->setObjectName(QStringLiteral("layerProtect"));
  protect_->SetGroupIndex(1);
  protect_->SetAllowAllUp(true);
  list_ = new TLayerListView(root_);
  list_->setObjectName(QStringLiteral("layerList"));
  new_ = MakePaneButton(root_, tgCreate, Tx(TextId::LayerPaneNewHint));
  new_->setObjectName(QStringLiteral("layerNew"));
  delete_ = MakePaneButton(root_, tgDelete, Tx(TextId::LayerPaneDeleteHint));
  delete_->setObjectName(QStringLiteral("layerDelete"));
  // Places the controls before the core exists, using the design size.
  Layout();

  // This core gets the layer list only; its mask list is null.
  core_ = std::make_unique<CLayerPaneCore>(&list_->Layers(), nullptr);
  core_->executeAction = context.executeAction;
  core_->onUpdateLayerPane = [this] { UpdateLayerPane(); };
  core_->onRedrawLayerList = [this] { RedrawLayerList(-1); };
  list_->Layers().OnEditOptions = [this] { return core_->RunAction(kActLyrOpt); };

  // Opacity is a percentage, 0 to 100, with a default of 100.
  SNumMngrProps props;
  props.value = 100;
  props.valueDefault = 100;
  props.valueMin = 0;
  props.valueMax = 100;
  numOpacity_.Load(props);
  opacity_->SetFormatString("%1.0f");
  opacity_->SetAssociate(&numOpacity_);
  // Each change goes to the core. The timer starts only when the core reports its quiet timer
  // running and the timer is not already active, so rapid changes do not restart it.
  numOpacity_.OnChange = [this](TNumMngr*) {
    core_->OpacityChanged();
    if (core_->OpacityTimerRunning() && !timer_.isActive()) timer_.start();
  };
  opacity_->OnSessionBegin = [this](TNumLabelEditPopup*) { core_->OpacityBegin(); };
  // The timer stops before the final value is sent, so no tick follows the end of the session.
  opacity_->OnSessionEnd = [this](TNumLabelEditPopup*) {
    timer_.stop();
    core_->OpacityEnd(numOpacity_.Value());
  };
  timer_.setInterval(static_cast<int>(kOpacityQuietMs));
  // Each tick sends the current value. The timer stops once the core no longer wants ticks.
  QObject::connect(&timer_, &QTimer::timeout, root_, [this] {
    core_->OpacityTick(numOpacity_.Value());
    if (!core_->OpacityTimerRunning()) timer_.stop();
  });
  // refreshing_ is set while UpdateLayerPane writes the core's blend mode, so that write is not
  // sent back as a user change.
  blend_->OnChange = [this](TItemPicker*) {
    if (!refreshing_) core_->BlendModeChanged(blend_->BlendMode());
  };
  // The pane is refreshed after the click, so the button and other controls show the core's
  // resulting state.
  protect_->OnClick = [this](TItemPicker*) {
    core_->ProtectChanged(protect_->GetDown());
    UpdateLayerPane();
  };
  new_->OnClick = [this](TItemPicker*) { core_->NewLayerClick(AltDown()); };
  delete_->OnClick = [this](TItemPicker*) { core_->DeleteLayerClick(AltDown()); };
  // State 1 is leave, which is always answered false. Enter and move ask the core whether the
  // source list's item may go to this button.
  SetItemDropHandlers(
      new_, [this](TtFListView* s, QPoint, int32_t state) { return state != 1 && core_->NewLayerDragOver(CoreOf(s)); },
      [this](TtFListView* s, QPoint) { core_->NewLayerDrop(CoreOf(s)); });
  SetItemDropHandlers(
      delete_,
      [this](TtFListView* s, QPoint, int32_t state) { return state != 1 && core_->DeleteLayerDragOver(CoreOf(s)); },
      [this](TtFListView* s, QPoint) { core_->DeleteLayerDrop(CoreOf(s)); });

  // Falls back to the application's profile when the context brings none.
  CAppProfile& profile = context.profile != nullptr ? *context.profile : AppProfile();
  ApplyListStyle(list_->Core(), profile.LayerListType);
  BuildMenu(context);
  UpdateLayerPane();
}

// The callbacks are cleared first, so nothing calls into the object while it is torn down.
LayerPaneContent::~LayerPaneContent() {
  timer_.stop();
  numOpacity_.OnChange = nullptr;
  core_->onUpdateLayerPane = nullptr;
  core_->onRedrawLayerList = nullptr;
  // The pane may have taken its widgets with it already.
  if (root_) {
    opacity_->OnSessionBegin = nullptr;
    opacity_->OnSessionEnd = nullptr;
    opacity_->SetAssociate(nullptr);
    core_->Bind(nullptr, nullptr, nullptr);
    delete root_;
  }
}

void LayerPaneContent::SetSliderDirection(bool vertical) {
  // Applies only while the widgets exist.
  if (root_) opacity_->Orientation = PopupSliderOrientation(vertical);
}

void LayerPaneContent::BuildMenu(PaneContext& context) {
  menu_ = new QMenu(root_);
  // Four action groups with separators, then three submenus whose enabling PrepareMenu decides
  // each time the menu opens.
  for (int32_t id : {kActLyrNew, kActLyrDup, kActLyrDel, kActLyrGroupDel}) AddActionItem(menu_, context, id);
  menu_->addSeparator();
  for (int32_t id : {kActLyrMergeD, kActLyrMergeG, kActLyrMergeV, kActLyrMergeV2}) AddActionItem(menu_, context, id);
  menu_->addSeparator();
  for (int32_t id : {kActLyrSelDup, kActLyrSelNew, kActLyrGroupI, kActLyrGroupO}) AddActionItem(menu_, context, id);
  alphaMenu_ = menu_->addMenu(QString::fromUtf8(Tx(TextId::LayerMenuAlpha)));
  for (int32_t id : {kActLyrClearA, kActLyrFillA, kActLyrInvertA, kActLyrSel2A, kActLyrProtectA})
    AddActionItem(alphaMenu_, context, id);
  transformMenu_ = menu_->addMenu(QString::fromUtf8(Tx(TextId::LayerMenuTransform)));
  for (int32_t id : {kactLyrFlipLR, kactLyrFlipTB, kActLyrRot90, kActLyrRot270, kactLyrRot180, kActLyrRot, kActLyrScale})
    AddActionItem(transformMenu_, context, id);
  visibilityMenu_ = menu_->addMenu(QString::fromUtf8(Tx(TextId::LayerMenuView)));
  for (int32_t id : {kActViewCurLyr, kActViewAllLyr, kActViewNoLyr, kActViewFlipLyr})
    AddActionItem(visibilityMenu_, context, id);
  menu_->addSeparator();
  for (int32_t id : {kActLyrTrimOut, kActLyrOpt}) AddActionItem(menu_, context, id);
  // The context is captured by pointer and read whenever the menu opens, so it must outlive the
  // menu.
  PaneContext* c = &context;
  QObject::connect(menu_, &QMenu::aboutToShow, menu_, [this, c] { PrepareMenu(*c); });
}

void LayerPaneContent::PrepareMenu(PaneContext& context) {
  RefreshActionItems(menu_, context);
  const SLayerMenuState s = core_->LayerMenuState();
  // RefreshActionItems leaves the submenu entries alone (they carry no action id), so their
  // enabling comes from the core's menu state.
  alphaMenu_->menuAction()->setEnabled(s.alpha);
  transformMenu_->menuAction()->setEnabled(s.transform);
  visibilityMenu_->menuAction()->setEnabled(s.visibility);
}

void LayerPaneContent::SetDrawWindow(MainFormChild* window) {
  BindPaneCore(*core_, window);
  UpdateLayerPane();
}

void LayerPaneContent::BindDocument(DocumentWindow* window, TPaper* paper) {
  core_->Bind(window, paper, nullptr);
  UpdateLayerPane();
}

void LayerPaneContent::SetPlaybackMode(int32_t mode) { core_->SetPlaybackMode(mode != 0); }

void LayerPaneContent::SaveSettings(CAppProfile& profile) { profile.LayerListType = list_->Core().DisplayStyle(); }

void LayerPaneContent::UpdateLayerPane() {
  // Returns early when the core forbids refreshing. Value controls follow bound; new and the list
  // follow editable. Values are written only when they differ from the core's.
  if (!core_->RefreshAllowed()) return;
  const SLayerPaneState s = core_->LayerPaneState();
  refreshing_ = true;
  blend_->setEnabled(s.bound);
  densityLabel_->setEnabled(s.bound);
  opacity_->setEnabled(s.bound);
  percent_->setEnabled(s.bound);
  protect_->setEnabled(s.bound);
  new_->setEnabled(s.editable);
  list_->setEnabled(s.editable);
  if (blend_->BlendMode() != s.blendMode) blend_->SetBlendMode(s.blendMode);
  if (numOpacity_.Value() != s.opacityPercent) numOpacity_.SetValue(s.opacityPercent);
  if (protect_->GetDown() != s.protect) protect_->SetDown(s.protect);
  delete_->setEnabled(s.deleteEnabled);
  refreshing_ = false;
  // Repaints only while bound; the scroll bar is updated in every case.
  if (s.bound) list_->Core().Repaint();
  list_->Core().UpdateScrollBar();
}

// The index is ignored; the current layer is scrolled into view only while bound.
void LayerPaneContent::RedrawLayerList(int32_t) {
  if (core_->Binding().Bound()) list_->Core().EnsureCurrentVisible(true);
}

int32_t LayerPaneContent::LayerThumbnailSize() { return list_->Layers().GetThumbnailSize(); }

void LayerPaneContent::Layout() {
  if (!root_) return;
  const std::span<const SPaneControlPlace> places = LayerPanePlaces();
  // Sizes below the design size are raised to it, so a small pane clips the controls instead of
  // squeezing them.
  const int32_t w = std::max(kPaneDesignWidth, root_->width());
  const int32_t h = std::max(kPaneDesignHeight, root_->height());
  // This order must match the order of LayerPanePlaces.
  QWidget* controls[kLayerPlaceCount] = {blend_, densityLabel_, opacity_, percent_, protect_, list_, new_, delete_};
  for (int32_t i = 0; i < kLayerPlaceCount; ++i) SetPlace(controls[i], PlaceInPane(places[i], w, h));
}

void LayerPaneContent::PaneResized(int32_t width, int32_t height) {
  if (!root_) return;
  // The root is resized first, so Layout reads the new size.
  root_->resize(width, height);
  Layout();
}

void LayerPaneContent::MoveSelectedLayer(bool up) { list_->Layers().MoveSelectedLayer(up); }

void LayerPaneContent::SelectVisibleLayer(bool next) {
  if (next)
    list_->Layers().SelectNextVisible();
  else
    list_->Layers().SelectPrevVisible();
}

// ---------------------------------------------------------------------------------------------
// Mask pane

MaskPaneContent::MaskPaneContent(QWidget* pane, PaneContext& context) {
  root_ = new QWidget(pane);
  root_->setMinimumSize(kPaneDesignWidth, kPaneDesignHeight);
  list_ = new TMaskListView(root_);
  list_->setObjectName(QStringLiteral("maskList"));
  new_ = MakePaneButton(root_, tgCreate, Tx(TextId::MaskPaneNewHint));
  new_->setObjectName(QStringLiteral("maskNew"));
  delete_ = MakePaneButton(root_, tgDelete, Tx(TextId::MaskPaneDeleteHint));
  delete_->setObjectName(QStringLiteral("maskDelete"));
  Layout();
  // This core gets the mask list only; its layer list is null.
  core_ = std::make_unique<CLayerPaneCore>(nullptr, &list_->Masks());
  core_->executeAction = context.executeAction;
  core_->onUpdateMaskPane = [this] { UpdateMaskPane(); };
  list_->Masks().OnEditOptions = [this] { return core_->RunAction(kActMaskOption); };
  new_->OnClick = [this](TItemPicker*) { core_->NewMaskClick(); };
  delete_->OnClick = [this](TItemPicker*) { core_->DeleteMaskClick(AltDown()); };
  SetItemDropHandlers(
      new_, [this](TtFListView* s, QPoint, int32_t state) { return state != 1 && core_->NewMaskDragOver(CoreOf(s)); },
      [this](TtFListView* s, QPoint) { core_->NewMaskDrop(CoreOf(s)); });
  SetItemDropHandlers(
      delete_,
      [this](TtFListView* s, QPoint, int32_t state) { return state != 1 && core_->DeleteMaskDragOver(CoreOf(s)); },
      [this](TtFListView* s, QPoint) { core_->DeleteMaskDrop(CoreOf(s)); });
  CAppProfile& profile = context.profile != nullptr ? *context.profile : AppProfile();
  ApplyListStyle(list_->Core(), profile.MaskListType);
  menu_ = new QMenu(root_);
  for (int32_t id : {kActMaskNew, kActMaskNewFromLyrD, kActMaskNewFromLyrA, kActMaskDup, kActMaskDel})
    AddActionItem(menu_, context, id);
  menu_->addSeparator();
  for (int32_t id : {kActMaskTrimOut, kActMaskOption}) AddActionItem(menu_, context, id);
  PaneContext* c = &context;
  // The mask menu has no submenus to enable, so opening it only refreshes the bound items.
  QObject::connect(menu_, &QMenu::aboutToShow, menu_, [this, c] { RefreshActionItems(menu_, *c); });
  UpdateMaskPane();
}

MaskPaneContent::~MaskPaneContent() {
  core_->onUpdateMaskPane = nullptr;
  if (root_) {
    // Unbinds and deletes the widgets only while root_ still exists.
    core_->Bind(nullptr, nullptr, nullptr);
    delete root_;
  }
}

void MaskPaneContent::SetDrawWindow(MainFormChild* window) {
  BindPaneCore(*core_, window);
  UpdateMaskPane();
}

void MaskPaneContent::BindDocument(DocumentWindow* window, TPaper* paper) {
  core_->Bind(window, paper, nullptr);
  UpdateMaskPane();
}

void MaskPaneContent::SaveSettings(CAppProfile& profile) { profile.MaskListType = list_->Core().DisplayStyle(); }

// The pane has no value controls, so no refreshing_ guard is needed; only enabling, repaint and
// the scroll bar.
void MaskPaneContent::UpdateMaskPane() {
  const SMaskPaneState s = core_->MaskPaneState();
  new_->setEnabled(s.editable);
  list_->setEnabled(s.editable);
  delete_->setEnabled(s.deleteEnabled);
  if (core_->Binding().Bound()) list_->Core().Repaint();
  list_->Core().UpdateScrollBar();
}

// The current mask is scrolled into view only while bound.
void MaskPaneContent::RepaintMaskList() {
  if (core_->Binding().Bound()) list_->Core().EnsureCurrentVisible(true);
}

int32_t MaskPaneContent::MaskThumbnailSize() { return list_->Masks().GetThumbnailSize(); }

void MaskPaneContent::Layout() {
  if (!root_) return;
  const std::span<const SPaneControlPlace> places = MaskPanePlaces();
  const int32_t w = std::max(kPaneDesignWidth, root_->width());
  const int32_t h = std::max(kPaneDesignHeight, root_->height());
  // This order must match the order of MaskPanePlaces.
  QWidget* controls[kMaskPlaceCount] = {list_, new_, delete_};
  for (int32_t i = 0; i < kMaskPlaceCount; ++i) SetPlace(controls[i], PlaceInPane(places[i], w, h));
}

void MaskPaneContent::PaneResized(int32_t width, int32_t height) {
  if (!root_) return;
  // The root is resized before Layout reads its size.
  root_->resize(width, height);
  Layout();
}

}  // namespace tf
