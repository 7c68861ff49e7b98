// Printing without windows: the layout of the print preview dialog (size by scale or fitted,
// position by numbers, centring or dragging, repeated copies), the preview's picture, and the
// print job that places the copies on the page.
#pragma once
// Sizes and positions are kept in printer dots (the physical page's coordinates); the edits show
// them in a unit ("dot", inch, cm, mm) at the printer's resolution. The dialog (app/qt/FormPrint.h)
// binds its edits to the models here and tells the layout which control changed.
#include <cstdint>
#include <string>

#include "platform/Printer.h"
#include "raster/Geometry.h"
#include "controls/NumMngr.h"

namespace tf {

class TMTC;
class TPaper;

// One per document window, for as long as it is open.
struct SPrintSettings {
  int32_t repeatX = 1;
  int32_t repeatY = 1;
  bool autoSize = false;
  bool centre = true;
  float x = 0;  // millimetres from the page's top left
  float y = 0;
  float scale = 1.0f;  // against the image's size at its resolution
};

// The resolution a document prints at: its own, limited to 72 .. 600.
int32_t PrintResolution(int32_t documentResolution);

// Where the copies go: the first copy's corner and the size of each, in device dots.
struct SPrintPlacement {
  int32_t x0 = 0;
  int32_t y0 = 0;
  int32_t tileWidth = 0;
  int32_t tileHeight = 0;
};
SPrintPlacement ComputePrintPlacement(const SPrintSettings& settings, const TPrinterInfo& info, int32_t canvasWidth,
                                      int32_t canvasHeight, int32_t resolution);

// The job: begin, every copy stretched from the bottom row up and from the right to the left,
// end. A printer that refuses to begin, a copy that fails or a job that fails at its end is
// warned about ("印刷に失敗しました！") and false; a failure after the beginning aborts the job.
bool PrintCopies(PrinterHost& printer, const TMTC& picture, const SPrintPlacement& placement, int32_t repeatX,
                 int32_t repeatY, const std::string& title);

// The preview's picture: for every surface pixel inside the image rectangle (clipped to the
// surface) the average of quality x quality samples of the source, repeated across the copies,
// opaque. Steps come from the whole rectangle; a rectangle off the surface draws nothing.
void SamplePrintPreview(const TMTC& source, TMTC& surface, int32_t quality, int32_t repeatX, int32_t repeatY,
                        const TRect& imageRect);

// The document shown with its canvas colour, without the background pattern and the grid, for the
// life of the scope; the display comes back as it was, also on failure.
class CPrintDisplayScope {
 public:
  explicit CPrintDisplayScope(TPaper& paper);
  ~CPrintDisplayScope();
  CPrintDisplayScope(const CPrintDisplayScope&) = delete;
  CPrintDisplayScope& operator=(const CPrintDisplayScope&) = delete;

 private:
  TPaper& paper_;
  uint8_t showCanvasColor_;
  uint8_t pattern_;
  uint8_t grid_;
};

class CPrintLayout {
 public:
  enum Sender : uint8_t { sNone, sX, sY, sW, sH, sScale, sRepeatX, sRepeatY };
  enum Unit : int32_t { kDot = 0, kInch = 1, kCm = 2, kMm = 3 };
  enum ScaleMode : int32_t { kPercent = 0, kLogical = 1 };
  CPrintLayout();

  // The printer's page (UpdatePrinter); false without a printer.
  bool SetPrinter(const TPrinterInfo* info);
  // The layout of the settings for the image; false for a side or resolution not above 0, or
  // without a printer.
  bool Init(const SPrintSettings& settings, int32_t imageWidth, int32_t imageHeight, int32_t resolution);
  void GetSettings(SPrintSettings& settings) const;

  float GetRatio(bool logical) const;
  void UpdateScaleLimits();
  void FitToPrintable();
  void CenterImage();

  // The user's changes.
  void SetUnit(Sender edit, int32_t unit);
  void SetScaleMode(int32_t mode);
  void SetAutoSize(bool on);
  void SetCentre(bool on);
  void SetRepeat(bool on);

  // The preview box: the paper inside it (a frame and a white inside), the copies' rectangle.
  void LayoutPaper(int32_t boxWidth, int32_t boxHeight);
  const TRect& PaperFrame() const { return paperFrame_; }
  const TRect& PaperRect() const { return paperRect_; }
  TRect ImageRect() const;
  // Drags in the preview: 0 none, 1 to 4 a corner handle, 5 inside the copies.
  int32_t HitTest(const TPoint& point) const;
  void BeginDrag(int32_t mode, const TPoint& point);
  void DragTo(const TPoint& point);
  void EndDrag() { dragMode_ = 0; }
  int32_t DragMode() const { return dragMode_; }

  TNumMngr NumX, NumY, NumW, NumH, NumScale, NumRepeatX, NumRepeatY;
  int32_t UnitOf(Sender edit) const;
  int32_t ScaleModeValue() const { return scaleMode_; }
  bool Centre() const { return centre_; }
  bool AutoSize() const { return autoSize_; }
  bool Repeat() const { return repeat_; }
  bool Valid() const { return valid_; }
  const TPrinterInfo& Printer() const { return info_; }
  float X() const { return x_; }
  float Y() const { return y_; }
  float CopyWidth() const { return copyW_; }
  float CopyHeight() const { return copyH_; }
  int32_t ImageWidth() const { return imageW_; }
  int32_t ImageHeight() const { return imageH_; }
  int32_t ImageResolution() const { return resolution_; }
  int32_t RepeatX() const;
  int32_t RepeatY() const;
  // Edit formats by unit: "%1.0f" for dots, "%1.5g" for the others; labels "%1.0f" and "%1.2f".
  static const char* EditFormat(int32_t unit);
  static const char* LabelFormat(int32_t unit);

 private:
  void Changed(Sender sender);
  void SetPositionEdit(TNumMngr& model, int32_t unit, float dpi, float dots);
  void SetSizeEdit(TNumMngr& model, int32_t unit, float dpi, float aspect, float dots);
  void ShowSize();
  void ShowPosition();
  void SetModel(TNumMngr& model, float min, float max, float step, float value);
  float Dpi(bool vertical) const;

  TPrinterInfo info_{};
  bool hasPrinter_ = false;
  int32_t imageW_ = 0;
  int32_t imageH_ = 0;
  int32_t resolution_ = 0;
  float x_ = 0, y_ = 0, copyW_ = 0, copyH_ = 0;
  int32_t unitX_ = kMm, unitY_ = kMm, unitW_ = kMm, unitH_ = kMm;
  int32_t scaleMode_ = kPercent;
  bool centre_ = true;
  bool autoSize_ = false;
  bool repeat_ = false;
  bool valid_ = false;
  bool updating_ = false;
  TRect paperFrame_{0, 0, 0, 0};
  TRect paperRect_{0, 0, 0, 0};
  int32_t dragMode_ = 0;
  TPoint dragPoint_{0, 0};
};

}  // namespace tf
