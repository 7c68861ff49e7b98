// What the tone and gradient editors share on the window side: their form base (list, preview and
// controls places, Apply and Close, the path label), a picture box, and the editors' context from
// the tool window with the services that open them from the tone and gradient lists.
#pragma once
#include <QRect>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "raster/ColorValue.h"
#include "raster/FlatImage.h"
#include "ui/BaseForm.h"

class QLabel;

namespace tf {

class CListViewCore;
class TPaper;
class TtFListView;

// The form every editor of this file stands on: a modal dialog of 608 x 448 with the list on the
// left, the preview under it, the path label above the list and the editor's controls on the
// right; "適用(&A)" gives no result and is not the default, "閉じる(&C)" and Esc give 1, the close
// box 2. Whatever ends the dialog, CloseEdits runs (the working copies follow the sets again).
class TEditorFormBase : public TDialogBaseForm {
  Q_OBJECT
 public:
  explicit TEditorFormBase(QWidget* parent = nullptr);
  ~TEditorFormBase() override;

  // The modal loop, then CloseEdits; the result.
  int ShowModal();
  QPushButton* ApplyButton() const { return ButtonOK(); }
  QPushButton* CloseButton() const { return ButtonCancel(); }
  QLabel* PathLabel() const { return lblPath_; }

  static QRect ListViewBox() { return {8, 26, 200, 300}; }
  static QRect PreviewBox() { return {8, 334, 200, 106}; }
  static QRect EditorArea() { return {216, 8, 384, 404}; }

 protected:
  // The write of Apply; false when refused (then nothing of the set changed).
  virtual bool ApplyEdits() = 0;
  virtual void CloseEdits() = 0;
  virtual bool ApplyEnabled() const = 0;
  virtual CListViewCore* ListCore() = 0;
  virtual std::string SetFileName() const = 0;
  virtual bool SetModified() const = 0;
  virtual bool RevertSet(const std::string& path) = 0;
  virtual bool LoadSetWithDialog(bool append) = 0;
  virtual bool SaveSetWithDialog() = 0;

  // Apply's button and the path label from the editor's state.
  void ShowState();
  // Apply: the focused number edit commits its text first.
  void ButtonOKClick() override;
  void keyPressEvent(QKeyEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void SetListView(TtFListView* view) { listView_ = view; }

 private:
  TtFListView* listView_ = nullptr;
  QLabel* lblPath_ = nullptr;
  bool closed_ = false;
};

// A box showing a picture at its top left, the rest in the button face colour.
class TPictureBox : public QWidget {
  Q_OBJECT
 public:
  explicit TPictureBox(QWidget* parent = nullptr);
  void SetPicture(const TMTC* picture);
  // Called on resize with the picture's room (the box less 2 each side).
  std::function<void(int32_t width, int32_t height)> OnResized;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  const TMTC* picture_ = nullptr;
};

// What the editors take from the tool window: its two colours and its active document.
struct SEditorContext {
  std::function<SColorValue()> foreground;
  std::function<SColorValue()> background;
  std::function<TPaper*()> document;
};
// The context the tool window installed (empty functions: black, white, no document).
const SEditorContext& EditorContext();

// Installs the tone and gradient editors as the tone and gradient lists' New and Edit, keeping the
// services installed before for everything else (the popups); the old ones come back when the
// returned object goes.
class EditorServicesInstall {
 public:
  virtual ~EditorServicesInstall() = default;
};
std::unique_ptr<EditorServicesInstall> InstallToneAndGradientEditors(SEditorContext context);

}  // namespace tf
