// TFontWindow: the text tool's window ("文字入力"), run semi-modally by the main window.
#pragma once
// A thin widget over CFontWindowCore (docwindow/FontWindowCore.h): face and charset lists, size,
// spacing and leading, italic, bold, vertical writing, the text box and the preview switch. Every
// change previews the text on the document window; a click on the canvas (forwarded by the main
// window) moves the text; OK commits it as one recorded command. Enter outside the text box is OK,
// Esc is Cancel.
#include <QPointer>
#include <QString>
#include <memory>

#include "docwindow/FontWindowCore.h"
#include "docwindow/qt/TextToolWindow.h"
#include "controls/NumMngr.h"
#include "controls/qt/BaseForm.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QTimer;

namespace tf {

class TDrawWindow;
class TNumEdit;

class TFontWindow final : public TDialogBaseForm, public TextToolWindow {
  Q_OBJECT
 public:
  // The window for the document window at the canvas point; asSelection for the text selection
  // tool.
  TFontWindow(TDrawWindow* window, const TPoint& position, bool asSelection, QWidget* parent = nullptr);
  ~TFontWindow() override;

  CFontWindowCore& Core() { return *core_; }
  QComboBox* FaceList() const { return faces_; }
  QComboBox* CharsetList() const { return charsets_; }
  QPlainTextEdit* TextBox() const { return memo_; }
  QCheckBox* ItalicBox() const { return italic_; }
  QCheckBox* BoldBox() const { return bold_; }
  QCheckBox* VerticalBox() const { return vertical_; }
  QCheckBox* UseFontBox() const { return useFont_; }
  QCheckBox* PreviewBox() const { return preview_; }
  TNumEdit* SizeEdit() const { return sizeEdit_; }
  TNumEdit* SpacingEdit() const { return spacingEdit_; }
  TNumEdit* LeadingEdit() const { return leadingEdit_; }
  // A face or charset list is dropped down.
  bool IsListDropped() const;
  // Selects the face by name (entry 0 when it is not listed) and runs its change.
  void SelectFace(const std::string& face);

  // ---- TextToolWindow ----
  QWidget* Widget() override { return this; }
  void BeginSemiModal() override;
  void EndSemiModal() override;
  void CanvasPoint(int32_t x, int32_t y) override;
  bool AltKey(QKeyEvent* event) override;
  bool IsEditing() const override { return IsListDropped(); }
  int32_t ModalResult() const override { return result_; }
  void SetModalResult(int32_t result) override { result_ = result; }

  void done(int result) override;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The check box of an Alt letter (I, B, V, D, P), else null.
  QCheckBox* AltBox(int key) const;
  void FillFaceList();
  void FaceChanged();
  void CharsetChanged();
  void UpdateFont();
  void Refresh();
  void TextChanged();
  void Layout();
  void SaveSettings();

  std::unique_ptr<CFontWindowCore> core_;
  TNumMngr numSize_;
  TNumMngr numSpacing_;
  TNumMngr numLeading_;
  QComboBox* faces_ = nullptr;
  QComboBox* charsets_ = nullptr;
  TNumEdit* sizeEdit_ = nullptr;
  TNumEdit* spacingEdit_ = nullptr;
  TNumEdit* leadingEdit_ = nullptr;
  QLabel* labels_[6] = {};
  QCheckBox* italic_ = nullptr;
  QCheckBox* bold_ = nullptr;
  QCheckBox* vertical_ = nullptr;
  QCheckBox* useFont_ = nullptr;
  QCheckBox* preview_ = nullptr;
  QPlainTextEdit* memo_ = nullptr;
  QTimer* moveEnd_ = nullptr;
  QString lastText_;
  int32_t result_ = 0;
  bool filling_ = false;
};

}  // namespace tf
