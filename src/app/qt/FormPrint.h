// The print preview dialog: the copies' size by scale or fitted, their position by numbers,
// centring or dragging in a live preview, repeated copies, and the printer's and image's facts.
#pragma once
// The layout's arithmetic is app/PrintLayout.h; the picture in the preview comes from the draw
// callback (the document window samples its composed picture into it).
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <functional>

#include "app/PrintLayout.h"
#include "raster/FlatImage.h"
#include "controls/qt/BaseForm.h"
#include "controls/qt/NumEdits.h"

namespace tf {

// Draws the picture into the image rectangle of the surface at the quality (1 while dragging,
// else 4), repeated across and down.
using PrintPreviewDraw = std::function<void(TMTC& surface, int32_t quality, int32_t repeatX, int32_t repeatY,
                                            const TRect& imageRect)>;

class TFormPrint;

class TPrintPreviewBox : public QWidget {
  Q_OBJECT
 public:
  explicit TPrintPreviewBox(TFormPrint& form, QWidget* parent);
  // The preview's picture at the quality, drawn again.
  void Redraw(int32_t quality);
  const QImage& Picture() const { return picture_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  TFormPrint& form_;
  QImage picture_;
};

class TFormPrint : public TDialogBaseForm {
  Q_OBJECT
 public:
  explicit TFormPrint(QWidget* parent = nullptr);
  // Reads the printer, lays out the settings; false without a printer or a picture.
  bool Init(const SPrintSettings& settings, int32_t imageWidth, int32_t imageHeight, int32_t resolution);
  void GetSettings(SPrintSettings& settings) const { layout.GetSettings(settings); }

  CPrintLayout layout;
  PrintPreviewDraw draw;
  TNumEdit *EdtX, *EdtY, *EdtW, *EdtH, *EdtScale, *EdtRepeatX, *EdtRepeatY;
  QComboBox *CmbX, *CmbY, *CmbW, *CmbH, *CmbScale, *CmbPaperW, *CmbPaperH, *CmbImageW, *CmbImageH;
  QCheckBox *ChkCenter, *ChkAutoSize, *ChkRepeat, *ChkPrinter, *ChkImage;
  QGroupBox *PnlPrinter, *PnlImage;
  QLabel *LblPrinterName, *LblPaperName, *LblColour, *LblOrientation, *LblPaperW, *LblPaperH, *LblResX, *LblResY;
  QLabel *LblImageW, *LblImageH, *LblImageRes;
  QPushButton *BtnEnd, *BtnSetup;
  TPrintPreviewBox* BoxPreview;

  // The controls follow the layout (enabled states, labels, preview).
  void Refresh();

 private:
  void UpdatePrinter();
  void UpdateInfoLabels();
  void ApplyPanels();
  bool refreshing_ = false;
  int32_t imageW_ = 0, imageH_ = 0, resolution_ = 0;
};

// Without a printer 2 at once; else the dialog's answer (1 print, 8 settings only, 2 cancel), the
// settings written back unless cancelled.
int32_t RunPrintDialog(SPrintSettings& settings, int32_t imageWidth, int32_t imageHeight, int32_t resolution,
                       PrintPreviewDraw draw, QWidget* owner = nullptr);
// Tests and the try-out: called with the form just before it is shown modally.
void SetPrintDialogProbe(std::function<void(TFormPrint&)> probe);

}  // namespace tf
