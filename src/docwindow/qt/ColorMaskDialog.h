// TFormColorMask: Select > colour range's dialog; TPreviewLayer: its source preview (the layer or
// the displayed picture). The arithmetic lives in docwindow/ColorRangeDialog.h.
#pragma once
#include <QPointer>
#include <functional>
#include <memory>

#include "docwindow/ColorRangeDialog.h"
#include "filters/qt/PreviewFrame.h"
#include "controls/qt/BaseForm.h"

class QButtonGroup;
class QComboBox;
class QLabel;
class QPushButton;
class QTimer;

namespace tf {

class TGraphicTrackbar;
class TNumEdit;
class TNumMngr;

class TPreviewLayer : public TPreviewFrame {
  Q_OBJECT
 public:
  explicit TPreviewLayer(QWidget* parent = nullptr);
  bool Bind(TFlowImage* flow, int32_t layerIndex);
  // 0 the layer, 1 the displayed picture; redraws.
  void SetSourceKind(int32_t source);
  int32_t SourceKind() const { return source_; }
  // The canvas, whichever the source: nothing outside it is shown or picked.
  int32_t GetLayerWidth() const override;
  int32_t GetLayerHeight() const override;

 protected:
  bool FillWindowImage(bool fast) override;

 private:
  int32_t source_ = 0;
  int32_t layerIndex_ = 0;
};

class TFormColorMask : public TDialogBaseForm {
  Q_OBJECT
 public:
  explicit TFormColorMask(QWidget* parent = nullptr);
  ~TFormColorMask() override;

  // Binds to the document's layer and opens at the remembered range, display and source.
  bool Setup(TPaper& paper, TFlowImage* flow, int32_t layer);
  void GetResult(SColorRangeSettings& settings, std::vector<SColorEntry>& entries) const;

  CColorRangeDialog& Logic() { return logic_; }
  TPreviewLayer* PreviewLayer1() const { return previewLayer_; }
  QComboBox* ComboBox1() const { return comboBox1_; }
  QComboBox* ComboBoxS() const { return comboBoxS_; }
  QButtonGroup* RadioGroupM() const { return radioGroupM_; }
  TNumMngr& NumR() { return *numR_; }
  QPushButton* ButtonReset() const { return buttonReset_; }
  QTimer* Timer1() const { return timer1_; }
  QWidget* PreviewS() const { return previewS_; }
  const TMTC& Picture() const { return picture_; }
  QLabel* LabelV() const { return labelV_; }
  // The preview's place inside _PreviewS.
  QRect PreviewRect() const;

  // A click in the selection preview (point in _PreviewS) or the source preview (point in its
  // paint box); the modes Shift and Ctrl give are read at the click.
  void ClickSelectionPreview(QPoint point);
  void ClickSourcePreview(QPoint point);
  // The mode a click uses now (radio item and the keys held).
  int32_t EffectiveMode() const;
  bool EffectivePan() const;
  void TimerTick();
  void UpdateCursor();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void ButtonOKClick() override;

 private:
  void AddPicked(uint32_t pixel);
  void Refresh();
  void ShowMode();
  uint32_t StrokeColour() const;

  TPaper* paper_ = nullptr;
  int32_t layer_ = 0;
  CColorRangeDialog logic_;
  TMTC picture_;
  uint32_t swatch_ = 0;
  bool haveSwatch_ = false;
  TPreviewLayer* previewLayer_;
  QComboBox* comboBox1_;
  QWidget* previewS_;
  QWidget* previewC_;
  QComboBox* comboBoxS_;
  QButtonGroup* radioGroupM_;
  std::unique_ptr<TNumMngr> numR_;
  TNumEdit* editR_;
  TGraphicTrackbar* trackR_;
  QLabel* labelV_;
  QPushButton* buttonReset_;
  QTimer* timer1_;
  bool loading_ = false;
};

// Installs the dialog as Select > colour range's runner (the main window's modal loop).
void InstallColorMaskDialog(std::function<int32_t(QDialog*)> runner);
void UninstallColorMaskDialog();

}  // namespace tf
