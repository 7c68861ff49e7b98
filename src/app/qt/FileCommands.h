// The main window's file commands as the menus and keys call them: new (dialog, clipboard),
// open (dialog, event dialog, drops), save over, print, print preview, page setup, and the
// scanner. The decisions are app/MainFormFiles.h; this is the main window's side of them.
#pragma once
#include <QObject>
#include <memory>
#include <string>
#include <vector>

#include "app/MainFormFiles.h"

class QWidget;

namespace tf {

class DrawWindowWidget;
class TMainForm;

class TFileCommands final : public QObject, public MainFormFilesHost {
  Q_OBJECT
 public:
  explicit TFileCommands(TMainForm& form);
  ~TFileCommands() override;

  CMainFormFiles& Road() { return road_; }

  // ---- the commands (menus and keys) ----
  bool NewDocument() { return road_.NewDocumentFromDialog(); }
  bool NewFromClipboard() { return road_.NewFromClipboard(); }
  bool OpenFromDialog() { return road_.OpenFromDialog(); }
  bool OpenEventFromDialog() { return road_.OpenEventFromDialog(); }
  bool SaveOver() { return road_.SaveActive(); }
  bool CloseActive() { return road_.CloseActive(); }
  // File > Page setup: the system's dialog (a warning without a printer).
  bool PageSetup();
  // File > Print preview: the layout dialog of the active window, printing when it says so.
  bool PrintPreview();
  // File > Print: the system's print dialog, then the layout last chosen for the window.
  bool Print();
  // File > Select source and File > New from scanner.
  bool SelectScanner();
  bool NewFromScanner();

  // Drops are taken where they land: the document area and every document window.
  void AcceptDropsOn(QWidget* widget);
  // Local files of a drop, in order.
  void Drop(const std::vector<std::string>& paths) { road_.OpenDroppedFiles(paths); }

  // ---- MainFormFilesHost ----
  std::vector<TDrawWindow*> DocumentWindows() override;
  TDrawWindow* ActiveDocumentWindow() override;
  TDrawWindow* CreateDrawWindow() override;
  void FreeDrawWindow(TDrawWindow* window) override;
  void FocusDrawWindow(TDrawWindow* window) override;
  bool RenderOrViewerMode() const override;
  void AddRecentFile(const std::string& path) override;
  TDrawWindow* OpenEventWindow(const std::string& path, int32_t kind) override;
  void SetBusy(bool busy) override;
  void BindToolWindow(TDrawWindow* window) override;
  void SetStatusText(const std::string& text, int32_t panel) override;
  void BringToFront() override;
  uint8_t ClipboardPicture(SClipLayerAttr& attributes, bool& hasAttributes, SRectWH& clipBox, bool& hasClipBox,
                           int32_t keepWidth, int32_t keepHeight, SPictureTopLeft& picture) override;
  bool RunNewDocumentDialog(TNewDocumentValue& value) override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  DrawWindowWidget* WidgetOf(TDrawWindow* window) const;

  TMainForm& form_;
  CMainFormFiles road_;
  bool installedPrinter_ = false;
};

}  // namespace tf
