// What the tone and gradient editors share on the window side: a picture box, and the editors'
// context from the tool window with the services that open them from the tone and gradient lists.
#pragma once
#include <QLabel>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "controls/ColorValue.h"
#include "raster/FlatImage.h"

namespace tf {

class TPaper;

// A label at (x, y + 2), w wide, whose mnemonic focuses buddy.
QLabel* EditorLabel(QWidget* parent, const QString& text, int x, int y, int w, QWidget* buddy = nullptr);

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
