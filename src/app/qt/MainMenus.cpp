/*
 * Builds the main window's actions, menu bar and menu drawing from the program's action table and
 * menu layout. Each action id gets one application-wide QAction on the form, and the layout's flat
 * entries are nested into menus with a stack. CMainActions decides each action's state through
 * TMainMenusHost, which answers from the form and from cached clipboard and printer flags.
 * UpdateAll copies that state onto the QActions whenever the event loop is about to wait and
 * whenever a top menu opens. Triggers go through Triggered and then ExecuteAction, which refresh
 * the state first and run only enabled actions.
 */
#include "app/qt/MainMenus.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionMenuItem>

#include "docwindow/DrawWindow.h"
#include "docwindow/GrabberBinding.h"
#include "program/ShellCalls.h"
#include "docwindow/ToolWindow.h"
#include "docwindow/qt/DocumentDialogs.h"
#include "docwindow/qt/DrawWindowWidget.h"
#include "app/qt/FormAbout.h"
#include "app/qt/FormPreference.h"
#include "app/qt/MainForm.h"
#include "docwindow/DocumentDialogValues.h"
#include "files/ClipboardExchange.h"
#include "platform/Debug.h"
#include "platform/Printer.h"
#include "platform/ResourceText.h"
#include "platform/qt/QtClipboard.h"
#include "platform/qt/QtHosts.h"

namespace tf {

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

// The caption with the shortcut column: the text after a tab, else the first shortcut's text.
QString ItemText(ActionId id) {
  std::string caption = ActionMenuCaption(id);
  // A tab in the caption means the table already gives the shortcut column; otherwise only the
  // first shortcut is shown, and a shortcut with empty menu text leaves the caption bare.
  if (caption.find('\t') == std::string::npos) {
    const std::vector<SShortCut> keys = ActionShortCuts(id);
    if (!keys.empty()) {
      const std::string shortcut = ShortCutToMenuText(keys.front());
      if (!shortcut.empty()) caption += "\t" + shortcut;
    }
  }
  return Q(caption);
}

// The keypad and main-row plus and minus both map to Key_Plus or Key_Minus, and KeySequencesOf
// tells them apart by the keypad modifier. Other keys go through the general table, and an
// unmapped key becomes Key_unknown, which means no binding.
Qt::Key QtKeyOf(uint16_t key) {
  switch (key) {
    case kVkAdd:
    case kVkOemPlus: return Qt::Key_Plus;
    case kVkSubtract:
    case kVkOemMinus: return Qt::Key_Minus;
    default: {
      const int qt = QtKeyOfVirtualKey(key);
      return qt != 0 ? static_cast<Qt::Key>(qt) : Qt::Key_unknown;
    }
  }
}

// The zoom and rotate popups are recognised by object name: they are measured without the shortcut
// column and their captions are drawn centred.
bool IsPopupOfStatusBar(const QWidget* widget) {
  return widget != nullptr && (widget->objectName() == "PopZoom" || widget->objectName() == "PopRotate");
}

}  // namespace

// Returns zero, one or two sequences: none for key 0 or an unmapped key. Keypad add and subtract
// carry KeypadModifier, and Return also binds keypad Enter, so Ctrl+Return gives both Ctrl+Return
// and Ctrl+keypad Enter.
QList<QKeySequence> KeySequencesOf(SShortCut shortcut) {
  QList<QKeySequence> list;
  const Qt::Key key = QtKeyOf(shortcut.key);
  if (shortcut.key == 0 || key == Qt::Key_unknown) return list;
  int modifiers = 0;
  if (shortcut.modifiers & kScShift) modifiers |= Qt::SHIFT;
  if (shortcut.modifiers & kScCtrl) modifiers |= Qt::CTRL;
  if (shortcut.modifiers & kScAlt) modifiers |= Qt::ALT;
  if (shortcut.key == kVkAdd || shortcut.key == kVkSubtract) modifiers |= Qt::KeypadModifier;
  list.push_back(QKeySequence(modifiers | key));
  if (shortcut.key == kVkReturn) list.push_back(QKeySequence(modifiers | Qt::KeypadModifier | Qt::Key_Enter));
  return list;
}

// ---- style ----

TMenuStyle::TMenuStyle() = default;

// Worked case: "&Open\tCtrl+O" with "Open" 30 px wide and "Ctrl+O" 40 px gives 30 + 4 + 40 + 32 =
// 106. The 32 covers the 16 px kept free on each side by drawControl's inner rectangle.
int TMenuStyle::ItemWidth(const QFontMetrics& metrics, const QString& text) {
  const int tab = text.indexOf('\t');
  const QString caption = tab >= 0 ? text.left(tab) : text;
  const QString shortcut = tab >= 0 ? text.mid(tab + 1) : QString();
  int width = metrics.horizontalAdvance(QString(caption).remove('&'));
  if (!shortcut.isEmpty()) width += 4 + metrics.horizontalAdvance(shortcut);
  return width + 32;
}

int TMenuStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                          QStyleHintReturn* returnData) const {
  // No automatic access keys: the captions carry their own.
  if (hint == SH_UnderlineShortcut) return 1;
  return QProxyStyle::styleHint(hint, option, widget, returnData);
}

int TMenuStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const {
  // The bar's spacing and side margin are dropped because sizeFromContents already pads each bar
  // item by kBarItemPadding on both sides.
  if (metric == PM_MenuBarItemSpacing || metric == PM_MenuBarHMargin) return 0;
  return QProxyStyle::pixelMetric(metric, option, widget);
}

QSize TMenuStyle::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                                   const QWidget* widget) const {
  QSize base = QProxyStyle::sizeFromContents(type, option, size, widget);
  // A bar item's width is the given content size plus the padding on both sides, while its height
  // stays the base style's. An empty size falls through to the base size.
  if (type == CT_MenuBarItem && !size.isEmpty()) return QSize(size.width() + 2 * kBarItemPadding, base.height());
  if (type != CT_MenuItem) return base;
  const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
  // Separators and non-menu options keep the base size. Other items get the ItemWidth width plus
  // 16 for a submenu arrow, and a height of at least the font height plus 6.
  if (item == nullptr || item->menuItemType == QStyleOptionMenuItem::Separator) return base;
  QString text = item->text;
  // Status-bar popups drop the shortcut text before measuring, matching how drawControl draws
  // them.
  if (IsPopupOfStatusBar(widget)) text = text.section('\t', 0, 0);
  const int width = ItemWidth(item->fontMetrics, text) + (item->menuItemType == QStyleOptionMenuItem::SubMenu ? 16 : 0);
  return QSize(width, std::max(base.height(), item->fontMetrics.height() + 6));
}

void TMenuStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                             const QWidget* widget) const {
  const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
  // Options that are not menu items are left to the base style.
  if (item == nullptr) {
    QProxyStyle::drawControl(element, option, painter, widget);
    return;
  }
  const QPalette& pal = item->palette;
  if (element == CE_MenuBarItem) {
    // Hot tracking on: a hovered or opened item is highlighted.
    const bool hot = (item->state & State_Selected) || (item->state & State_Sunken);
    painter->fillRect(item->rect, hot ? pal.highlight() : pal.button());
    painter->setPen(hot ? pal.highlightedText().color() : pal.windowText().color());
    painter->drawText(item->rect, Qt::AlignCenter | Qt::TextShowMnemonic | Qt::TextSingleLine, item->text);
    return;
  }
  // The empty part of the bar gets the same button colour as unselected bar items.
  if (element == CE_MenuBarEmptyArea) {
    painter->fillRect(item->rect, pal.button());
    return;
  }
  // Only ordinary menu items are drawn here; separators, margins, scrollers and tear-offs keep the
  // base look.
  if (element != CE_MenuItem || item->menuItemType == QStyleOptionMenuItem::Separator ||
      item->menuItemType == QStyleOptionMenuItem::EmptyArea || item->menuItemType == QStyleOptionMenuItem::Margin ||
      item->menuItemType == QStyleOptionMenuItem::Scroller || item->menuItemType == QStyleOptionMenuItem::TearOff) {
    QProxyStyle::drawControl(element, option, painter, widget);
    return;
  }
  const bool selected = (item->state & State_Selected) != 0;
  const bool enabled = (item->state & State_Enabled) != 0;
  painter->save();
  painter->fillRect(item->rect, selected ? pal.highlight() : pal.window());
  QColor textColour = selected ? pal.highlightedText().color() : pal.text().color();
  // A disabled item uses the disabled text colour even while it is selected.
  if (!enabled) textColour = pal.color(QPalette::Disabled, QPalette::Text);
  painter->setPen(textColour);
  const QRect r = item->rect;
  // The check mark sits in the left 16 px margin, centred 8 px from the item's left edge.
  if (item->checkType != QStyleOptionMenuItem::NotCheckable && item->checked) {
    painter->setRenderHint(QPainter::Antialiasing, true);
    const QPointF centre(r.left() + 8.0, r.center().y() + 0.5);
    // Radio items are marked on their action (no action groups here): a bullet.
    bool radio = item->checkType == QStyleOptionMenuItem::Exclusive;
    // Actions from the table are not in exclusive groups, so Qt reports them as plain checkable;
    // the tfRadio property set in BuildActions, found through the action under the item's centre,
    // turns the mark into a bullet.
    if (const auto* menu = qobject_cast<const QMenu*>(widget)) {
      const QAction* action = menu->actionAt(r.center());
      if (action != nullptr && action->property("tfRadio").toBool()) radio = true;
    }
    if (radio) {
      painter->setBrush(textColour);
      painter->setPen(Qt::NoPen);
      painter->drawEllipse(centre, 3.0, 3.0);
    } else {
      // The tick runs from 4 px left of centre down to 1 px left and 3 px below, then up to 4 px
      // right and 3 px above, drawn with a 1.6 px pen.
      QPainterPath tick;
      tick.moveTo(centre.x() - 4, centre.y());
      tick.lineTo(centre.x() - 1, centre.y() + 3);
      tick.lineTo(centre.x() + 4, centre.y() - 3);
      painter->setPen(QPen(textColour, 1.6));
      painter->setBrush(Qt::NoBrush);
      painter->drawPath(tick);
    }
    // The pen goes back to the text colour and antialiasing is switched off so the captions draw
    // as unchecked items do.
    painter->setPen(textColour);
    painter->setRenderHint(QPainter::Antialiasing, false);
  }
  // The inner rectangle keeps 16 px on the left for the check mark and 16 px on the right, where
  // the submenu arrow sits 10 px from the edge.
  const QRect inner = r.adjusted(16, 0, -16, 0);
  const int tab = item->text.indexOf('\t');
  const QString text = tab >= 0 ? item->text.left(tab) : item->text;
  const QString shortcut = tab >= 0 ? item->text.mid(tab + 1) : QString();
  const int flags = Qt::TextShowMnemonic | Qt::TextSingleLine | Qt::AlignVCenter;
  if (IsPopupOfStatusBar(widget)) {
    painter->drawText(inner, flags | Qt::AlignHCenter, text);
  } else {
    painter->drawText(inner, flags | Qt::AlignLeft, text);
    // The shortcut is right-aligned in the same rectangle as the caption, so a long caption and
    // shortcut can overlap unless ItemWidth's width was honoured.
    if (!shortcut.isEmpty()) painter->drawText(inner, flags | Qt::AlignRight, shortcut);
  }
  if (item->menuItemType == QStyleOptionMenuItem::SubMenu) {
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setPen(Qt::NoPen);
    painter->setBrush(textColour);
    // A right-pointing triangle 8 px tall and 4 px wide marks a submenu.
    const qreal x = r.right() - 10, y = r.center().y() + 0.5;
    const QPointF arrow[3] = {{x, y - 4}, {x + 4, y}, {x, y + 4}};
    painter->drawPolygon(arrow, 3);
  }
  // Undoes the save taken before the background fill, so brush, pen and render hints leave as they
  // came.
  painter->restore();
}

// ---- the actions' view of the main window ----

class TMainMenusHost final : public MainActionHost {
 public:
  // Holds references only; the TMainMenus that owns this host is itself a child of the form.
  explicit TMainMenusHost(TMainForm& form, TMainMenus& menus) : form_(form), menus_(menus) {}
  // Null when no document window is active; otherwise the document core inside the widget.
  TDrawWindow* ActiveWindow() override {
    DrawWindowWidget* widget = form_.ActiveDrawWindow();
    return widget != nullptr ? &widget->Core() : nullptr;
  }
  int32_t DocumentWindowCount() override { return static_cast<int32_t>(form_.DrawWindows().size()); }
  // A semi-modal run, such as the text window, counts as a capture.
  bool CaptureActive() override { return form_.Core().gate.SemiModalRunning(); }
  // Answers from the flag that ReadClipboardFlag keeps, so no update reads the clipboard.
  bool ClipboardHasImage() override { return menus_.clipboardHasImage_; }
  bool PrinterInstalled() override { return menus_.printerInstalled_; }
  bool IsJapaneseUI() override { return form_.IsJapaneseUI(); }
  bool ActiveWindowMaximized() override {
    QMdiSubWindow* sub = form_.ActiveSubWindow();
    return sub != nullptr && sub->isMaximized();
  }
  ToolWindow* Tool() override { return form_.Tool(); }
  int32_t PaneViewState(ActionId pane) override {
    // Without a tool window every pane reports the state 3.
    return form_.Tool() != nullptr ? form_.Tool()->PaneViewState(PaneOfAction(pane)) : 3;
  }
  bool TogglePane(ActionId pane, bool checked) override {
    return form_.Tool() != nullptr && form_.Tool()->TogglePane(PaneOfAction(pane), checked);
  }
  // After an undo the tool window's navigation image is redrawn, and its grabber too when it has
  // one.
  void AfterUndo(TDrawWindow&) override {
    if (form_.Tool() == nullptr) return;
    form_.Tool()->UpdateNaviImage();
    if (ViewGrabberHandle* grabber = form_.Tool()->Grabber()) grabber->Repaint();
  }
  // Action hints always go to the status bar's hint panel.
  void SetStatusText(const std::string& text) override { form_.SetStatusText(text, kPanelHint); }

 private:
  TMainForm& form_;
  TMainMenus& menus_;
};

// ---- menus ----

TMainMenus::TMainMenus(TMainForm& form) : QObject(&form), form_(form) {
  // The host must exist before CMainActions, which keeps a reference to it.
  host_ = std::make_unique<TMainMenusHost>(form, *this);
  actions_ = std::make_unique<CMainActions>(*host_);
  // Parented to this object so the style is deleted with the menus.
  style_ = new TMenuStyle();
  style_->setParent(this);
  // The clipboard is read when it changes, never during an Update (its owner may block).
  ReadClipboardFlag();
  connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, [this] { ReadClipboardFlag(); });
  // Both cached flags are set before the first UpdateAll asks the host about them.
  RefreshPrinterFlag();
  // BuildActions fills qactions_ before BuildMenus indexes it, and FillQtHandlers needs actions_
  // already made.
  BuildActions();
  FillQtHandlers();
  BuildMenus();
  if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance()) {
    // Refreshing each time the event loop is about to wait keeps every action's enabled state
    // current before the next key press reaches its shortcut.
    connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] { UpdateAll(); });
  }
  UpdateAll();
}

TMainMenus::~TMainMenus() = default;

void TMainMenus::RefreshPrinterFlag() { printerInstalled_ = HasPrinter(); }

void TMainMenus::ReadClipboardFlag() {
  // A picture counts when Qt knows it as one or it comes in a format the clipboard reader takes
  // (another program may offer only "image/png" or "image/bmp").
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  // When Qt already sees an image, the format list is not scanned.
  bool image = data != nullptr && data->hasImage();
  if (data != nullptr && !image) {
    const QStringList formats = data->formats();
    // The loop only ever turns the flag on, so any one listed format is enough.
    for (const char* format : kClipReadFormats) image = image || formats.contains(QLatin1String(format));
  }
  clipboardHasImage_ = image;
}

void TMainMenus::BuildActions() {
  // qactions_ is indexed by action id, from 0 to kActionCount - 1.
  qactions_.resize(kActionCount);
  for (int32_t i = 0; i < kActionCount; ++i) {
    const ActionId id = static_cast<ActionId>(i);
    const SActionRow& row = ActionRow(id);
    auto* action = new QAction(ItemText(id), &form_);
    action->setObjectName(row.name);
    QList<QKeySequence> keys;
    for (SShortCut s : ActionShortCuts(id)) keys.append(KeySequencesOf(s));
    action->setShortcuts(keys);
    // Application-wide context lets a shortcut fire from any window of the program, and adding the
    // action to the form below makes it work even when the action is in no menu.
    action->setShortcutContext(Qt::ApplicationShortcut);
    // Radio rows are checkable like check rows; only the tfRadio property tells the style to draw
    // a bullet.
    action->setCheckable(row.check != CheckKind::kNone);
    action->setProperty("tfRadio", row.check == CheckKind::kRadio);
    action->setVisible(row.visible);
    action->setEnabled(row.startsEnabled);
    connect(action, &QAction::triggered, this, [this, id] { Triggered(id); });
    form_.addAction(action);
    qactions_[static_cast<size_t>(i)] = action;
  }
}

// The layout is a flat list: kTop starts a new stack, kSub pushes, kEnd pops, and separators and
// items go to the menu on top. Each kSub needs its kEnd, and a kTop must come before anything
// else.
void TMainMenus::BuildMenus() {
  QMenuBar* bar = form_.menuBar();
  bar->setStyle(style_);
  std::vector<QMenu*> stack;
  QAction* lastItem = nullptr;
  bool recentNext = false;
  for (const SMenuEntry& entry : MenuLayout()) {
    switch (entry.kind) {
      case MenuEntryKind::kTop: {
        QMenu* menu = bar->addMenu(Q(Tx(entry.caption)));
        stack.assign(1, menu);
        menus_.push_back(menu);
        // The File and Window menus are remembered by their caption text ids.
        if (entry.caption == TextId::MenuBarFile) fileMenu_ = menu;
        if (entry.caption == TextId::MenuBarWindow) windowMenu_ = menu;
        form_.HookMenuLoop(menu);
        // Each time a top menu opens, its style is put on again so later submenus get it, and
        // every action's state is refreshed.
        connect(menu, &QMenu::aboutToShow, this, [this, menu] {
          ApplyStyle(menu);
          UpdateAll();
        });
        break;
      }
      case MenuEntryKind::kSub: {
        QMenu* menu = stack.back()->addMenu(Q(Tx(entry.caption)));
        if (entry.caption == TextId::MenuSubDocuments) documentsMenu_ = menu;
        stack.push_back(menu);
        menus_.push_back(menu);
        break;
      }
      case MenuEntryKind::kEnd: stack.pop_back(); break;
      case MenuEntryKind::kSeparator: stack.back()->addSeparator(); break;
      // kRecentFiles adds nothing itself; it marks the next item as recentAnchor_.
      case MenuEntryKind::kRecentFiles: recentNext = true; break;
      case MenuEntryKind::kItem: {
        // The same QAction can appear in several menus and shares one state everywhere.
        QAction* action = qactions_[entry.action];
        // A caption of -1 means the item shows the action's own caption.
        if (entry.caption != static_cast<TextId>(-1)) {
          // An item with a caption of its own: a twin that follows the action's state.
          QAction* twin = new QAction(Q(Tx(entry.caption)), stack.back());
          const ActionId id = entry.action;
          connect(twin, &QAction::triggered, this, [this, id] { Triggered(id); });
          connect(action, &QAction::changed, twin, [twin, action] {
            twin->setEnabled(action->isEnabled());
            twin->setVisible(action->isVisible());
          });
          action = twin;
        }
        stack.back()->addAction(action);
        lastItem = action;
        if (recentNext) {
          recentAnchor_ = action;
          recentNext = false;
        }
        break;
      }
    }
  }
  (void)lastItem;
  // Every menu made here gets the style, including submenus the aboutToShow walk would reach
  // later.
  for (QMenu* menu : menus_) menu->setStyle(style_);
}

void TMainMenus::ApplyStyle(QMenu* menu) {
  if (menu == nullptr) return;
  if (menu->style() != style_) menu->setStyle(style_);
  // Submenus made later (the recent files' list) may have no parent: walk the items.
  for (QAction* action : menu->actions()) {
    // The walk skips only an item that leads back to the same menu.
    if (action->menu() != nullptr && action->menu() != menu) ApplyStyle(action->menu());
  }
}

void TMainMenus::FillQtHandlers() {
  CMainActions& a = *actions_;
  TMainForm& form = form_;
  a.SetActionHandler(kActFileClose, [&form] {
    QMdiSubWindow* sub = form.ActiveSubWindow();
    // Through the close query only.
    return sub != nullptr && sub->close();
  });
  // The form's close runs its own close handling, and the result is the action's success.
  a.SetActionHandler(kActFileExit, [&form] { return form.close(); });
  a.SetActionHandler(kActEditOpt, [&form] {
    ShowPreferences(form);
    return true;
  });
  // The about box is told whether the program runs in render mode.
  a.SetActionHandler(kactAboutBox, [&form] { return ShowAboutBox(form.RenderMode()); });
  a.SetActionHandler(kactOpenHtmlHelp, [] { return ShowHelp(QCoreApplication::applicationDirPath().toStdString()); });
  // Window arrangement: the toolkit cascades; tiling and icons are our arithmetic.
  QMdiArea* area = form.MdiArea();
  a.SetActionHandler(kactWindowCascade, [area] {
    area->cascadeSubWindows();
    return true;
  });
  // Builds the handler for one orientation. Windows that are not minimised and are visible are
  // taken in creation order and laid over the area's viewport.
  auto tile = [area](bool oneAboveOther) {
    return [area, oneAboveOther] {
      std::vector<QMdiSubWindow*> windows;
      for (QMdiSubWindow* sub : area->subWindowList(QMdiArea::CreationOrder)) {
        if (!sub->isMinimized() && sub->isVisible()) windows.push_back(sub);
      }
      const QRect client = area->viewport()->rect();
      const std::vector<SRectWH> rects = TileWindowRects(static_cast<int32_t>(windows.size()),
                                                         SRectWH{0, 0, client.width(), client.height()}, oneAboveOther);
      for (size_t i = 0; i < rects.size(); ++i) {
        // A maximised window is restored first, so the geometry set next takes effect.
        if (windows[i]->isMaximized()) windows[i]->showNormal();
        windows[i]->setGeometry(rects[i].left, rects[i].top, rects[i].width, rects[i].height);
      }
      // False when there was nothing to tile.
      return !rects.empty();
    };
  };
  a.SetActionHandler(kactWindowTileHorizontal, tile(true));
  a.SetActionHandler(kactWindowTileVertical, tile(false));
  a.SetActionHandler(kactWindowArrange, [area] {
    std::vector<QMdiSubWindow*> icons;
    for (QMdiSubWindow* sub : area->subWindowList(QMdiArea::CreationOrder)) {
      // Only minimised windows are arranged, all sized like the first one; with none the action
      // reports false.
      if (sub->isMinimized()) icons.push_back(sub);
    }
    if (icons.empty()) return false;
    const QSize size = icons.front()->size();
    const QRect client = area->viewport()->rect();
    const std::vector<SRectWH> rects = ArrangeIconRects(static_cast<int32_t>(icons.size()),
                                                        SRectWH{0, 0, client.width(), client.height()},
                                                        size.width(), size.height());
    for (size_t i = 0; i < rects.size(); ++i) icons[i]->move(rects[i].left, rects[i].top);
    return true;
  });
  // A document window's system menu would bind Ctrl+F4 and Ctrl+W a second time (and so neither
  // would fire): File > Close holds them.
  connect(area, &QMdiArea::subWindowActivated, this, [](QMdiSubWindow* sub) {
    // The signal passes null when no document window is active.
    if (sub == nullptr || sub->systemMenu() == nullptr) return;
    for (QAction* item : sub->systemMenu()->actions()) item->setShortcuts({});
  });
  a.SetActionHandler(kactWindowMinimizeAll, [area] {
    // Every document window, visible or not, is minimised.
    for (QMdiSubWindow* sub : area->subWindowList()) sub->showMinimized();
    return true;
  });
}

// Copies CMainActions' state onto the QAction and changes only what differs, so QAction::changed,
// which the twins follow, fires only on a real change. An empty state caption keeps the text
// ItemText gave.
void TMainMenus::CopyState(ActionId id) {
  QAction* action = qactions_[static_cast<size_t>(id)];
  const SActionState& state = actions_->State(id);
  if (action->isEnabled() != state.enabled) action->setEnabled(state.enabled);
  if (action->isCheckable() && action->isChecked() != state.checked) action->setChecked(state.checked);
  if (!state.caption.empty()) {
    QString text = Q(state.caption);
    const std::vector<SShortCut> keys = ActionShortCuts(id);
    // A caption from the state gets the first shortcut appended as its shortcut column.
    if (!keys.empty()) text += "\t" + Q(ShortCutToMenuText(keys.front()));
    if (action->text() != text) action->setText(text);
  }
}

void TMainMenus::UpdateAll() {
  // inUpdate_ keeps nested calls from running a second update inside the first.
  if (inUpdate_) return;
  inUpdate_ = true;
  // Our own copies fill the clipboard after it said it changed (the formats come after the data
  // is set): while the data is ours, its formats are read here, which costs nothing.
  if (dynamic_cast<const DelayedMimeData*>(QGuiApplication::clipboard()->mimeData()) != nullptr) ReadClipboardFlag();
  actions_->UpdateAll();
  // Every action is refreshed, not only the ones in an open menu, because their shortcuts stay
  // live.
  for (int32_t i = 0; i < kActionCount; ++i) CopyState(static_cast<ActionId>(i));
  inUpdate_ = false;
}

void TMainMenus::Triggered(ActionId id) {
  // Nothing runs under a modal dialog or an open popup (a menu has closed before its item runs).
  if (QApplication::activeModalWidget() != nullptr || QApplication::activePopupWidget() != nullptr) {
    // Qt has already flipped a checkable action on trigger, and CopyState puts back the checked
    // state the actions decided.
    CopyState(id);
    return;
  }
  ExecuteAction(id);
}

bool TMainMenus::DescribeAction(ActionId id, SActionView& view) {
  // An id outside 0 to kActionCount - 1 gets false.
  if (id < 0 || id >= kActionCount) return false;
  // Only this one action is refreshed before its view is read back from the QAction.
  actions_->Update(id);
  CopyState(id);
  const QAction* action = qactions_[static_cast<size_t>(id)];
  // The shown keys follow a tab; a pane's item shows none.
  view.caption = action->text().section(QLatin1Char('\t'), 0, 0).toStdString();
  view.hint = action->statusTip().toStdString();
  view.enabled = action->isEnabled();
  view.checkable = action->isCheckable();
  view.checked = action->isChecked();
  return true;
}

bool TMainMenus::ExecuteAction(ActionId id) {
  // An id outside the table gets false before anything runs.
  if (id < 0 || id >= kActionCount) return false;
  actions_->Update(id);
  CopyState(id);
  // The state is refreshed first, so an action disabled since the last update does not run; the
  // result is false then.
  if (!actions_->State(id).enabled) return false;
  const bool done = actions_->RunExecute(id);
  // After a save the File menu's style is walked again, reaching any submenu made since it was
  // last styled.
  if (id == kActFileSave || id == kActFileSaveAs) ApplyStyle(fileMenu_);
  return done;
}

}  // namespace tf
