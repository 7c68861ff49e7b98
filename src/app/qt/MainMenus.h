// The main window's menu bar: a QAction for each of the 207 actions (app/MainActions.h), the
// menus built from the layout, the owner-drawn style of every menu, and the Update passes.
#pragma once
// Qt has no idle update: the actions are updated when the event loop is about to wait, when a
// menu is about to show and before every Execute (menu, shortcut or ExecuteAction). A shortcut
// fires while a document window or a floating form is active (application-wide), never while a
// modal dialog or a popup is up. Commands that need Qt (closing, arranging windows, dialogs that
// exist, help, about, preferences) are filled here; the rest are the headless defaults.
#include <QObject>
#include <QProxyStyle>
#include <memory>
#include <vector>

#include "app/MainActions.h"
#include "docwindow/ToolWindow.h"

class QAction;
class QMenu;
class QMenuBar;

namespace tf {

class TMainForm;

// One style for the menu bar, every menu under it and the status bar's zoom and rotation popups:
// the bar's items centred on the highlight or the button face, the items' captions left and their
// shortcut texts right between 16-pixel margins, check marks and bullets drawn as shapes.
class TMenuStyle final : public QProxyStyle {
 public:
  TMenuStyle();
  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget) const override;
  QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                         const QWidget* widget) const override;
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* returnData) const override;
  int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override;
  // The bar's items are their caption and kBarItemPadding on each side, with no space between
  // them, so the nine menus show at the window's first size.
  static constexpr int kBarItemPadding = 6;
  // The width an item needs: caption + 4 + shortcut + 32 (the shortcut from the text after a tab).
  static int ItemWidth(const QFontMetrics& metrics, const QString& text);
};

class TMainMenus final : public QObject {
  Q_OBJECT
 public:
  // Builds the actions and the menu bar of the form.
  explicit TMainMenus(TMainForm& form);
  ~TMainMenus() override;

  CMainActions& Actions() { return *actions_; }
  QAction* Action(ActionId id) const { return qactions_[static_cast<size_t>(id)]; }
  QMenu* FileMenu() const { return fileMenu_; }
  // The File menu item the recent files stand before.
  QAction* RecentFilesAnchor() const { return recentAnchor_; }
  QMenu* WindowMenu() const { return windowMenu_; }
  QMenu* DocumentsMenu() const { return documentsMenu_; }
  TMenuStyle* Style() const { return style_; }
  const std::vector<QMenu*>& Menus() const { return menus_; }

  // Update of every action, its state copied to its QAction.
  void UpdateAll();
  // Update, then the Execute only while Enabled (the panes and the document window's keys).
  bool ExecuteAction(ActionId id);
  bool ExecuteAction(int32_t id) { return ExecuteAction(static_cast<ActionId>(id)); }
  // Update, then the action as its menu item shows it (the panes' menu items take it).
  bool DescribeAction(ActionId id, SActionView& view);
  // The menus (and menus made later under them) take the owner-drawn style.
  void ApplyStyle(QMenu* menu);
  // Reads again whether a printer is installed (at start-up and after page setup; the printer
  // system may block, so Update reads the flag only).
  void RefreshPrinterFlag();
  // Reads whether the clipboard holds a picture (when it changes, and while the data is ours).
  void ReadClipboardFlag();

 private:
  void BuildActions();
  void BuildMenus();
  void FillQtHandlers();
  void Triggered(ActionId id);
  void CopyState(ActionId id);

  TMainForm& form_;
  std::unique_ptr<MainActionHost> host_;
  std::unique_ptr<CMainActions> actions_;
  std::vector<QAction*> qactions_;
  std::vector<QMenu*> menus_;
  QMenu* fileMenu_ = nullptr;
  QAction* recentAnchor_ = nullptr;
  QMenu* windowMenu_ = nullptr;
  QMenu* documentsMenu_ = nullptr;
  TMenuStyle* style_ = nullptr;
  bool clipboardHasImage_ = false;
  bool printerInstalled_ = false;
  bool inUpdate_ = false;
  friend class TMainMenusHost;
};

// The Qt key sequences of a shortcut (Return and the keypad's Enter both for Enter; the keypad
// modifier for the keypad's plus and minus).
QList<QKeySequence> KeySequencesOf(SShortCut shortcut);

}  // namespace tf
