/*
 * Works out where the printed picture goes on the page and how big it is, prints its tiled copies,
 * samples a preview of the tiles, and runs the print dialog's layout model. ComputePrintPlacement
 * turns stored settings into printer-dot placement, and PrintCopies sends the picture once for
 * each tile at that placement. CPrintLayout keeps the copy size (copyW_, copyH_) and position (x_,
 * y_) in printer dots and shows them in number edits, each in its own unit. Typing, unit changes,
 * mode switches and mouse drags on the page preview all update those dots and then rewrite the
 * edits. updating_ keeps the edits' OnChange from feeding back into Changed while the model writes
 * to them. SetPrinter must succeed before Init; otherwise Init returns false and Changed does
 * nothing.
 */
#include "app/PrintLayout.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "paper/Paper.h"
#include "platform/ResourceText.h"
#include "platform/Warning.h"
#include "raster/FlatImage.h"
#include "raster/LengthUnit.h"

namespace tf {

namespace {

// Adds 0.5 and then truncates toward zero, so 2.5 gives 3, -2.5 gives -2 and -0.7 gives 0.
int32_t Round(double v) { return static_cast<int32_t>(std::trunc(v + 0.5)); }

// Conversions between an edit's unit and printer dots (luPixel) at the given dpi.
float ToUnit(int32_t unit, float dots, float dpi) { return ConvertUnit(luPixel, static_cast<uint8_t>(unit), dots, dpi); }
float ToDots(int32_t unit, float value, float dpi) {
  return ConvertUnit(static_cast<uint8_t>(unit), luPixel, value, dpi);
}

}  // namespace

// The picture's resolution for printing is held to 72–600 dpi, so a 1200 dpi document prints as if
// it were 600.
int32_t PrintResolution(int32_t documentResolution) { return std::clamp(documentResolution, 72, 600); }

SPrintPlacement ComputePrintPlacement(const SPrintSettings& s, const TPrinterInfo& info, int32_t canvasWidth,
                                      int32_t canvasHeight, int32_t resolution) {
  const double r = PrintResolution(resolution);
  const int32_t rx = std::max(1, s.repeatX);
  const int32_t ry = std::max(1, s.repeatY);
  double w = 0;
  double h = 0;
  // Auto size splits the printable area among the tiles and then shortens the side that would
  // distort the picture. For example, a printable area of 4000x6000 with 2x1 repeats and a
  // 1000x1000 canvas gives w=2000, h=6000, cx=2 and cy=6, so h becomes 2000.
  if (s.autoSize) {
    w = static_cast<double>(info.printableRight - info.printableLeft) / rx;
    h = static_cast<double>(info.printableBottom - info.printableTop) / ry;
    const double cx = w / canvasWidth;
    const double cy = h / canvasHeight;
    if (cx < cy) h = cx * canvasHeight;
    if (cx > cy) w = cy * canvasWidth;
  } else {
    // Fixed size turns canvas pixels at r dpi into printer dots and then applies the scale: 720
    // pixels at 72 dpi on a 600 dpi printer at scale 1 gives 6000 dots.
    w = canvasWidth * static_cast<double>(info.dpiX) * s.scale / r;
    h = canvasHeight * static_cast<double>(info.dpiY) * s.scale / r;
  }
  double x = 0;
  double y = 0;
  if (s.centre) {
    // Centring uses the whole page rather than the printable area, and it centres the block of all
    // tiles together.
    x = (info.pageWidth - rx * w) / 2;
    y = (info.pageHeight - ry * h) / 2;
  } else {
    // Offsets that are not centred are stored in millimetres.
    x = ConvertUnit(luMm, luPixel, s.x, static_cast<float>(info.dpiX));
    y = ConvertUnit(luMm, luPixel, s.y, static_cast<float>(info.dpiY));
  }
  SPrintPlacement p;
  // floor(x+0.5) also rounds negative offsets to the nearest dot: -2.7 gives -3, where Round would
  // give -2.
  p.x0 = static_cast<int32_t>(std::floor(x + 0.5));
  p.y0 = static_cast<int32_t>(std::floor(y + 0.5));
  p.tileWidth = Round(w);
  p.tileHeight = Round(h);
  return p;
}

bool PrintCopies(PrinterHost& printer, const TMTC& source, const SPrintPlacement& p, int32_t repeatX,
                 int32_t repeatY, const std::string& title) {
  // The printer takes packed top-down rows: the picture's own block when it is laid out so.
  SPrintPixels picture{source.Pixel(0, 0), source.Width(), source.Height(), source.Width()};
  std::vector<uint32_t> packed;
  const int32_t* rows = source.RowOffsets();
  bool asIs = true;
  // The rows are packed only if each row starts exactly 4*width bytes after the one before it. A
  // single gap ends the loop, and a picture one row high always counts as packed.
  for (int32_t r = 1; r < source.Height() && asIs; ++r) asIs = rows[r] - rows[r - 1] == 4 * source.Width();
  if (!asIs) {
    // Otherwise each row is copied into one contiguous buffer. picture.bits then points into
    // packed, so packed has to live until the job ends.
    packed.resize(static_cast<size_t>(source.Width()) * static_cast<size_t>(source.Height()));
    for (int32_t r = 0; r < source.Height(); ++r)
      std::memcpy(&packed[static_cast<size_t>(r) * static_cast<size_t>(source.Width())], source.Pixel(0, r),
                  static_cast<size_t>(source.Width()) * 4);
    picture.bits = packed.data();
  }
  if (!printer.BeginJob(title)) {
    ShowWarning(Tx(TextId::PrintFailed));
    return false;
  }
  bool ok = true;
  // An exception from the printer is treated like a failed call, so the job is still aborted and
  // the user is warned.
  try {
    // Tiles go out from the last row and column back to the first, and the first failure stops
    // both loops.
    for (int32_t j = std::max(1, repeatY) - 1; j >= 0 && ok; --j) {
      for (int32_t i = std::max(1, repeatX) - 1; i >= 0 && ok; --i) {
        ok = printer.StretchPicture(picture, p.x0 + i * p.tileWidth, p.y0 + j * p.tileHeight, p.tileWidth,
                                    p.tileHeight);
      }
    }
  } catch (...) {
    ok = false;
  }
  if (!ok) {
    printer.AbortJob();
    ShowWarning(Tx(TextId::PrintFailed));
    return false;
  }
  // A failed EndJob also counts as a failed print and shows the same warning.
  if (!printer.EndJob()) {
    ShowWarning(Tx(TextId::PrintFailed));
    return false;
  }
  return true;
}

void SamplePrintPreview(const TMTC& source, TMTC& surface, int32_t quality, int32_t repeatX, int32_t repeatY,
                        const TRect& r) {
  const int32_t w = source.Width();
  const int32_t h = source.Height();
  const int32_t rw = r.right - r.left;
  const int32_t rh = r.bottom - r.top;
  // Nothing is drawn for an empty source, an empty target rect or a quality below 1.
  if (w <= 0 || h <= 0 || rw <= 0 || rh <= 0 || quality < 1) return;
  // The drawing is clipped to the surface, but sampling still measures from r's own origin, so the
  // visible pixels sample the same places they would without clipping.
  const int32_t left = std::max(r.left, 0);
  const int32_t top = std::max(r.top, 0);
  const int32_t right = std::min(r.right, surface.Width());
  const int32_t bottom = std::min(r.bottom, surface.Height());
  if (left >= right || top >= bottom) return;
  // ax is the number of source pixels per target pixel across all repeats: a source 1000 wide, 2
  // repeats and a rect 200 wide give 10.
  const double ax = static_cast<double>(w) * repeatX / rw;
  const double ay = static_cast<double>(h) * repeatY / rh;
  const int32_t q = quality;
  // Each target pixel averages a q-by-q grid of source samples.
  const int32_t count = q * q;
  // The source column of every sub-sample is computed once and then used for all rows.
  std::vector<int32_t> columns(static_cast<size_t>((right - left) * q));
  for (int32_t px = left; px < right; ++px) {
    for (int32_t i = 0; i < q; ++i) {
      // Sub-sample i of pixel px lies at (i/q + px - r.left)*ax, rounded. With ax=10, q=2 and
      // px-r.left=3, the samples fall at 30 and 35. Taking the result modulo w wraps it into the
      // picture, which is how repeats show copies.
      const auto sx = static_cast<int64_t>(std::trunc((static_cast<double>(i) / q + px - r.left) * ax + 0.5));
      columns[static_cast<size_t>((px - left) * q + i)] = static_cast<int32_t>(sx % w);
    }
  }
  for (int32_t py = top; py < bottom; ++py) {
    // Holds the source rows of this target row's sub-samples, at most 64 of them.
    int32_t rows[64];
    for (int32_t j = 0; j < q && j < 64; ++j) {
      const auto sy = static_cast<int64_t>(std::trunc((static_cast<double>(j) / q + py - r.top) * ay + 0.5));
      rows[j] = static_cast<int32_t>(sy % h);
    }
    uint32_t* out = surface.Pixel(left, py);
    for (int32_t px = left; px < right; ++px) {
      uint32_t red = 0, green = 0, blue = 0;
      const int32_t* cols = &columns[static_cast<size_t>((px - left) * q)];
      for (int32_t j = 0; j < q && j < 64; ++j) {
        const uint32_t* row = source.Pixel(0, rows[j]);
        for (int32_t i = 0; i < q; ++i) {
          const uint32_t c = row[cols[i]];
          red += (c >> 16) & 0xFF;
          green += (c >> 8) & 0xFF;
          blue += c & 0xFF;
        }
      }
      *out++ = 0xFF000000u | (red / count) << 16 | (green / count) << 8 | (blue / count);
    }
  }
}

// Saves the paper's canvas-colour, pattern and grid flags so the destructor can restore them.
CPrintDisplayScope::CPrintDisplayScope(TPaper& paper)
    : paper_(paper),
      showCanvasColor_(paper.showCanvasColor),
      pattern_(paper.backgroundPattern),
      grid_(paper.gridVisible) {
  // While the scope lasts, the paper shows its canvas colour with no background pattern and no
  // grid, redrawn at once if the paper is ready.
  paper_.showCanvasColor = 1;
  paper_.backgroundPattern = 0;
  paper_.gridVisible = 0;
  if (paper_.ready != 0) paper_.RedrawAll(false);
}

CPrintDisplayScope::~CPrintDisplayScope() {
  // Restoring happens in the destructor, so leaving the scope by any path puts the paper's view
  // back.
  paper_.showCanvasColor = showCanvasColor_;
  paper_.backgroundPattern = pattern_;
  paper_.gridVisible = grid_;
  if (paper_.ready != 0) paper_.RedrawAll(grid_ != 0);
}

// ---- the layout ----

CPrintLayout::CPrintLayout() {
  // These are starting ranges only: SetPositionEdit, SetSizeEdit and UpdateScaleLimits replace
  // them once a printer and a picture are known.
  SNumMngrProps pos;
  pos.valueMin = -25000;
  pos.valueMax = 25000;
  pos.wrapMax = 25000;
  NumX.Load(pos);
  NumY.Load(pos);
  SNumMngrProps size;
  size.value = 1;
  size.valueMin = 1;
  size.valueMax = 1000;
  size.wrapMax = 1000;
  NumW.Load(size);
  NumH.Load(size);
  SNumMngrProps scale;
  scale.value = 100;
  scale.valueDefault = 100;
  scale.valueMax = 1600;
  scale.wrapMax = 1600;
  NumScale.Load(scale);
  SNumMngrProps repeat;
  repeat.value = 1;
  repeat.valueDefault = 1;
  repeat.valueMin = 1;
  repeat.valueMax = 25;
  repeat.wrapMax = 25;
  NumRepeatX.Load(repeat);
  NumRepeatY.Load(repeat);
  // Each edit reports to Changed with its own sender tag, and Changed ignores the call while
  // updating_ is set.
  NumX.OnChange = [this](TNumMngr*) { Changed(sX); };
  NumY.OnChange = [this](TNumMngr*) { Changed(sY); };
  NumW.OnChange = [this](TNumMngr*) { Changed(sW); };
  NumH.OnChange = [this](TNumMngr*) { Changed(sH); };
  NumScale.OnChange = [this](TNumMngr*) { Changed(sScale); };
  NumRepeatX.OnChange = [this](TNumMngr*) { Changed(sRepeatX); };
  NumRepeatY.OnChange = [this](TNumMngr*) { Changed(sRepeatY); };
}

// Dots show whole numbers; other units show up to 5 significant digits in the edits and 2 decimals
// in labels.
const char* CPrintLayout::EditFormat(int32_t unit) { return unit == kDot ? "%1.0f" : "%1.5g"; }
const char* CPrintLayout::LabelFormat(int32_t unit) { return unit == kDot ? "%1.0f" : "%1.2f"; }

float CPrintLayout::Dpi(bool vertical) const { return static_cast<float>(vertical ? info_.dpiY : info_.dpiX); }

// The repeat edits may hold fractions, so the count is rounded and kept at 1 or more.
int32_t CPrintLayout::RepeatX() const { return std::max(1, Round(NumRepeatX.Value())); }
int32_t CPrintLayout::RepeatY() const { return std::max(1, Round(NumRepeatY.Value())); }

// The scale and repeat edits have no unit and get kDot.
int32_t CPrintLayout::UnitOf(Sender edit) const {
  switch (edit) {
    case sX: return unitX_;
    case sY: return unitY_;
    case sW: return unitW_;
    case sH: return unitH_;
    default: return kDot;
  }
}

bool CPrintLayout::SetPrinter(const TPrinterInfo* info) {
  // A printer counts only with positive dpi and page size. A rejected one clears hasPrinter_ but
  // leaves the previous info_ in place.
  hasPrinter_ = info != nullptr && info->dpiX > 0 && info->dpiY > 0 && info->pageWidth > 0 && info->pageHeight > 0;
  if (hasPrinter_) info_ = *info;
  // The scale limits depend on both the printer's dpi and the picture's size, so they are
  // recomputed once both are known.
  if (hasPrinter_ && imageW_ > 0 && imageH_ > 0) UpdateScaleLimits();
  return hasPrinter_;
}

// Replaces the edit's range and step amounts but keeps its default. Saving and restoring updating_
// keeps Load and SetValue from reaching Changed, and an outer updating_ survives nested calls.
void CPrintLayout::SetModel(TNumMngr& model, float min, float max, float step, float value) {
  SNumMngrProps p;
  p.value = value;
  p.valueDefault = model.ValueDefault();
  p.valueMin = min;
  p.valueMax = max;
  p.wrapMax = max;
  p.amount = step;
  p.amountLow = step;
  p.amountHigh = step;
  const bool was = updating_;
  updating_ = true;
  model.Load(p);
  model.SetValue(std::clamp(value, min, max));
  updating_ = was;
}

void CPrintLayout::SetPositionEdit(TNumMngr& model, int32_t unit, float dpi, float dots) {
  // The position range is ±25000 mm, expressed in the edit's unit.
  const float limit = ConvertUnit(luMm, static_cast<uint8_t>(unit), 25000, dpi);
  // Dots and millimetres step by 1; the other units step by 0.1.
  const float step = unit == kDot || unit == kMm ? 1.0f : 0.1f;
  SetModel(model, -limit, limit, step, ToUnit(unit, dots, dpi));
}

void CPrintLayout::SetSizeEdit(TNumMngr& model, int32_t unit, float dpi, float aspect, float dots) {
  // Each side may be 10–1000 mm, and the range is narrowed so the other side also stays inside it.
  // With an aspect of 2, the width edit allows 20–1000 mm and the height edit, given 0.5, allows
  // 10–500 mm.
  float maxMm = 1000;
  float minMm = 10;
  if (aspect >= 1) {
    minMm = 10 * aspect;
  } else {
    maxMm = 1000 * aspect;
  }
  const float step = unit == kDot || unit == kMm ? 1.0f : 0.1f;
  SetModel(model, ConvertUnit(luMm, static_cast<uint8_t>(unit), minMm, dpi),
           ConvertUnit(luMm, static_cast<uint8_t>(unit), maxMm, dpi), step, ToUnit(unit, dots, dpi));
}

void CPrintLayout::ShowSize() {
  // The aspect is width over height, and the height edit receives its reciprocal.
  const float aspect = static_cast<float>(imageW_) / static_cast<float>(imageH_);
  SetSizeEdit(NumW, unitW_, Dpi(false), aspect, copyW_);
  SetSizeEdit(NumH, unitH_, Dpi(true), 1.0f / aspect, copyH_);
  const bool was = updating_;
  updating_ = true;
  NumScale.SetValue(GetRatio(scaleMode_ == kLogical) * 100);
  updating_ = was;
}

void CPrintLayout::ShowPosition() {
  SetPositionEdit(NumX, unitX_, Dpi(false), x_);
  SetPositionEdit(NumY, unitY_, Dpi(true), y_);
}

bool CPrintLayout::Init(const SPrintSettings& s, int32_t imageWidth, int32_t imageHeight, int32_t resolution) {
  valid_ = false;
  imageW_ = imageWidth;
  imageH_ = imageHeight;
  resolution_ = resolution;
  // Size and resolution are stored before the check, so a later SetPrinter can still compute the
  // scale limits.
  if (imageWidth <= 0 || imageHeight <= 0 || resolution <= 0 || !hasPrinter_) return false;
  UpdateScaleLimits();
  valid_ = true;
  // updating_ stays set through the whole setup, so the repeat edits' new values do not trigger
  // Changed.
  updating_ = true;
  repeat_ = s.repeatX > 1 || s.repeatY > 1;
  NumRepeatX.SetValue(static_cast<float>(std::max(1, s.repeatX)));
  NumRepeatY.SetValue(static_cast<float>(std::max(1, s.repeatY)));
  centre_ = s.centre;
  autoSize_ = s.autoSize;
  if (autoSize_) {
    FitToPrintable();
  } else {
    // Same conversion as the fixed-size branch of ComputePrintPlacement: picture pixels at
    // resolution_ dpi become printer dots, multiplied by the scale.
    copyW_ = static_cast<float>(imageW_ * static_cast<double>(info_.dpiX) * s.scale / resolution_);
    copyH_ = static_cast<float>(imageH_ * static_cast<double>(info_.dpiY) * s.scale / resolution_);
    if (centre_) {
      CenterImage();
    } else {
      x_ = ToDots(kMm, s.x, Dpi(false));
      y_ = ToDots(kMm, s.y, Dpi(true));
    }
  }
  ShowPosition();
  ShowSize();
  updating_ = false;
  return true;
}

// The stored position is always in millimetres, and the stored scale is always the physical ratio,
// whatever scale mode the edit shows.
void CPrintLayout::GetSettings(SPrintSettings& s) const {
  s.repeatX = RepeatX();
  s.repeatY = RepeatY();
  s.autoSize = autoSize_;
  s.centre = centre_;
  s.x = ToUnit(kMm, x_, Dpi(false));
  s.y = ToUnit(kMm, y_, Dpi(true));
  s.scale = GetRatio(false);
}

float CPrintLayout::GetRatio(bool logical) const {
  // Before a picture and a printer are known, the ratio is 1.
  if (imageW_ <= 0 || info_.dpiX <= 0) return 1;
  // Logical ratio is dots per picture pixel: 1000 pixels printed 2000 dots wide gives 2. The
  // physical ratio compares against the picture's own resolution: 1000 pixels at 100 dpi printed
  // 6000 dots wide at 600 dpi gives 1, actual size.
  if (logical) return copyW_ / static_cast<float>(imageW_);
  return static_cast<float>(resolution_ * static_cast<double>(copyW_) / (static_cast<double>(imageW_) * info_.dpiX));
}

void CPrintLayout::UpdateScaleLimits() {
  if (imageW_ <= 0 || imageH_ <= 0 || info_.dpiX <= 0) return;
  const float s = static_cast<float>(std::min(imageW_, imageH_));
  const float l = static_cast<float>(std::max(imageW_, imageH_));
  // The limits keep the short side at least 10 mm and the long side at most 1000 mm. For example,
  // a 500-pixel short side needs 2 mm per pixel, which is about 47 dots at 600 dpi, so the minimum
  // scale is about 47%.
  float minimum = ToDots(kMm, 1000.0f / s, Dpi(false));
  float maximum = ToDots(kMm, 100000.0f / l, Dpi(false));
  if (scaleMode_ == kPercent) {
    minimum = minimum * static_cast<float>(resolution_) / Dpi(false);
    maximum = maximum * static_cast<float>(resolution_) / Dpi(false);
  }
  // The scale steps by 10 in logical mode and by 1 in percent mode.
  SetModel(NumScale, minimum, maximum, scaleMode_ == kLogical ? 10.0f : 1.0f, NumScale.Value());
}

void CPrintLayout::FitToPrintable() {
  // Each tile gets its share of the printable area; then the side that would distort the picture
  // is cut back. The result is shown and centred.
  copyW_ = static_cast<float>(info_.printableRight - info_.printableLeft) / static_cast<float>(RepeatX());
  copyH_ = static_cast<float>(info_.printableBottom - info_.printableTop) / static_cast<float>(RepeatY());
  const float cx = copyW_ / static_cast<float>(imageW_);
  const float cy = copyH_ / static_cast<float>(imageH_);
  if (cx < cy) copyH_ = cx * static_cast<float>(imageH_);
  if (cx > cy) copyW_ = cy * static_cast<float>(imageW_);
  ShowSize();
  CenterImage();
}

void CPrintLayout::CenterImage() {
  // Centres the block of all tiles on the whole page, and the offset goes negative when the block
  // is wider than the page.
  x_ = (static_cast<float>(info_.pageWidth) - static_cast<float>(RepeatX()) * copyW_) / 2;
  y_ = (static_cast<float>(info_.pageHeight) - static_cast<float>(RepeatY()) * copyH_) / 2;
  ShowPosition();
}

void CPrintLayout::Changed(Sender sender) {
  // Ignores edits before Init succeeds, as well as echoes of the model's own writes.
  if (!valid_ || updating_) return;
  updating_ = true;
  switch (sender) {
    case sX:
    case sY:
      // Position edits take effect only when neither centring nor auto size controls the position.
      if (!centre_ && !autoSize_) {
        if (sender == sX) x_ = ToDots(unitX_, NumX.Value(), Dpi(false));
        if (sender == sY) y_ = ToDots(unitY_, NumY.Value(), Dpi(true));
      }
      break;
    case sW:
    case sH:
    case sScale:
      if (autoSize_) break;
      if (sender == sW) {
        // The width edit sets the width, and the height follows the picture's aspect: a width of
        // 4000 dots on an 800x600 picture gives a height of 3000.
        copyW_ = ToDots(unitW_, NumW.Value(), Dpi(false));
        copyH_ = static_cast<float>(imageH_) * copyW_ / static_cast<float>(imageW_);
      } else if (sender == sH) {
        copyH_ = ToDots(unitH_, NumH.Value(), Dpi(true));
        copyW_ = static_cast<float>(imageW_) * copyH_ / static_cast<float>(imageH_);
      } else if (scaleMode_ == kLogical) {
        // In logical mode the scale is a percentage of picture pixels in dots: 50 on an 800-pixel
        // width gives 400 dots.
        copyW_ = NumScale.Value() * static_cast<float>(imageW_) / 100;
        copyH_ = NumScale.Value() * static_cast<float>(imageH_) / 100;
      } else {
        // In percent mode, 100% on an 800-pixel picture at 200 dpi, printed at 600 dpi, gives 2400
        // dots.
        copyW_ = static_cast<float>(NumScale.Value() * static_cast<double>(imageW_) * info_.dpiX /
                                    (static_cast<double>(resolution_) * 100));
        copyH_ = static_cast<float>(NumScale.Value() * static_cast<double>(imageH_) * info_.dpiY /
                                    (static_cast<double>(resolution_) * 100));
      }
      {
        const float aspect = static_cast<float>(imageW_) / static_cast<float>(imageH_);
        // The other two edits are rewritten, while the sender's own edit is left as the user typed
        // it.
        if (sender != sW) SetSizeEdit(NumW, unitW_, Dpi(false), aspect, copyW_);
        if (sender != sH) SetSizeEdit(NumH, unitH_, Dpi(true), 1.0f / aspect, copyH_);
        if (sender != sScale) NumScale.SetValue(GetRatio(scaleMode_ == kLogical) * 100);
      }
      if (centre_) CenterImage();
      break;
    case sRepeatX:
    case sRepeatY:
      // When the repeat count changes, auto size refits the tiles and centring recentres them.
      // Otherwise the tiles just extend from the same origin.
      if (autoSize_) {
        FitToPrintable();
      } else if (centre_) {
        CenterImage();
      }
      break;
    default: break;
  }
  updating_ = false;
}

void CPrintLayout::SetUnit(Sender edit, int32_t unit) {
  // Only kDot through kMm are accepted. The value in dots stays the same and is only shown again
  // in the new unit.
  if (unit < kDot || unit > kMm) return;
  const float aspect = imageH_ > 0 ? static_cast<float>(imageW_) / static_cast<float>(imageH_) : 1.0f;
  switch (edit) {
    case sX:
      unitX_ = unit;
      SetPositionEdit(NumX, unit, Dpi(false), x_);
      break;
    case sY:
      unitY_ = unit;
      SetPositionEdit(NumY, unit, Dpi(true), y_);
      break;
    case sW:
      unitW_ = unit;
      SetSizeEdit(NumW, unit, Dpi(false), aspect, copyW_);
      break;
    case sH:
      unitH_ = unit;
      SetSizeEdit(NumH, unit, Dpi(true), 1.0f / aspect, copyH_);
      break;
    default: break;
  }
}

void CPrintLayout::SetScaleMode(int32_t mode) {
  // Any mode other than kLogical is treated as percent.
  scaleMode_ = mode == kLogical ? kLogical : kPercent;
  // The limits are set first, so the new scale value is not clamped by the old mode's range.
  UpdateScaleLimits();
  const bool was = updating_;
  updating_ = true;
  NumScale.SetValue(GetRatio(scaleMode_ == kLogical) * 100);
  updating_ = was;
}

void CPrintLayout::SetAutoSize(bool on) {
  // Auto size also turns centring on. Turning auto size off keeps the current size and position.
  autoSize_ = on;
  if (on && valid_) {
    updating_ = true;
    FitToPrintable();
    centre_ = true;
    CenterImage();
    updating_ = false;
  }
}

void CPrintLayout::SetCentre(bool on) {
  centre_ = on;
  if (on && valid_) {
    updating_ = true;
    CenterImage();
    updating_ = false;
  }
}

void CPrintLayout::SetRepeat(bool on) {
  repeat_ = on;
  // Turning repeat off resets both counts to 1; turning it on leaves the counts as they are.
  if (!on) {
    NumRepeatX.SetValue(1);
    NumRepeatY.SetValue(1);
  }
}

void CPrintLayout::LayoutPaper(int32_t boxWidth, int32_t boxHeight) {
  // Leaves a 4-pixel margin on each side and fits the page into the box, keeping its shape. A
  // 200x150 area and a 5000x7000 page give w = 150*5000/7000 = 107. The 64-bit products prevent
  // overflow.
  const int32_t bw = std::max(1, boxWidth - 8);
  const int32_t bh = std::max(1, boxHeight - 8);
  int32_t w = bw;
  int32_t h = bh;
  if (info_.pageWidth > 0 && info_.pageHeight > 0) {
    if (static_cast<int64_t>(bw) * info_.pageHeight > static_cast<int64_t>(bh) * info_.pageWidth) {
      w = static_cast<int32_t>(static_cast<int64_t>(bh) * info_.pageWidth / info_.pageHeight);
    } else {
      h = static_cast<int32_t>(static_cast<int64_t>(bw) * info_.pageHeight / info_.pageWidth);
    }
  }
  const int32_t left = (boxWidth - w) / 2;
  const int32_t top = (boxHeight - h) / 2;
  paperFrame_ = {left, top, left + w, top + h};
  // paperRect_ lies one pixel inside the frame and is the area the page's dots map onto.
  paperRect_ = {left + 1, top + 1, left + w - 1, top + h - 1};
}

TRect CPrintLayout::ImageRect() const {
  if (info_.pageWidth <= 0 || info_.pageHeight <= 0) return {0, 0, 0, 0};
  const double sx = static_cast<double>(paperRect_.right - paperRect_.left) / info_.pageWidth;
  const double sy = static_cast<double>(paperRect_.bottom - paperRect_.top) / info_.pageHeight;
  TRect r;
  // Maps page dots to preview pixels. The rect covers all tiles and is at least 1 pixel each way.
  r.left = paperRect_.left + Round(x_ * sx);
  r.top = paperRect_.top + Round(y_ * sy);
  r.right = r.left + std::max(1, Round(copyW_ * sx * RepeatX()));
  r.bottom = r.top + std::max(1, Round(copyH_ * sy * RepeatY()));
  return r;
}

int32_t CPrintLayout::HitTest(const TPoint& p) const {
  const TRect r = ImageRect();
  // Corners 1–4 run clockwise from the top-left and count within 3 pixels, but only when the size
  // is not automatic. Corners take precedence over the inside (5), and 0 means a miss.
  const TPoint corners[4] = {{r.left, r.top}, {r.right, r.top}, {r.right, r.bottom}, {r.left, r.bottom}};
  if (!autoSize_) {
    for (int32_t i = 0; i < 4; ++i) {
      if (std::abs(p.x - corners[i].x) <= 3 && std::abs(p.y - corners[i].y) <= 3) return i + 1;
    }
  }
  if (p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom) return 5;
  return 0;
}

void CPrintLayout::BeginDrag(int32_t mode, const TPoint& point) {
  if (!valid_) return;
  // Moving needs centring off; a corner needs the size free.
  if ((mode == 5 && (centre_ || autoSize_)) || (mode >= 1 && mode <= 4 && autoSize_)) return;
  // Only the mode and the start point are kept; DragTo works from pointer deltas.
  dragMode_ = mode;
  dragPoint_ = point;
}

void CPrintLayout::DragTo(const TPoint& point) {
  if (dragMode_ == 0 || !valid_) return;
  // Preview pixels per page dot, used to turn pointer deltas into dots.
  const double sx = static_cast<double>(paperRect_.right - paperRect_.left) / info_.pageWidth;
  const double sy = static_cast<double>(paperRect_.bottom - paperRect_.top) / info_.pageHeight;
  if (sx <= 0 || sy <= 0) return;
  updating_ = true;
  if (dragMode_ == 5) {
    x_ += static_cast<float>((point.x - dragPoint_.x) / sx);
    y_ += static_cast<float>((point.y - dragPoint_.y) / sy);
    ShowPosition();
  } else {
    // The opposite corner stays; the width follows the pointer, the height the picture's aspect.
    const double total = copyW_ * RepeatX();
    const double dx = (point.x - dragPoint_.x) / sx;
    const bool rightSide = dragMode_ == 2 || dragMode_ == 3;
    // The total width across repeats grows by dx on the right corners and shrinks on the left,
    // with at least 1 dot. With 2 repeats of 1000 dots, dragging a right corner 50 dots gives
    // 2050, so each copy becomes 1025.
    const double newTotal = std::max(1.0, rightSide ? total + dx : total - dx);
    const float oldH = copyH_;
    copyW_ = static_cast<float>(newTotal / RepeatX());
    copyH_ = static_cast<float>(imageH_) * copyW_ / static_cast<float>(imageW_);
    // Left corners move x_ by the change in width so the right edge stays put. Top corners move y_
    // by the height change over all rows so the bottom edge stays put.
    if (!rightSide) x_ += static_cast<float>(total - newTotal);
    if (dragMode_ == 1 || dragMode_ == 2) y_ += (oldH - copyH_) * static_cast<float>(RepeatY());
    ShowSize();
    // With centring on, the block is recentred instead of keeping the opposite corner fixed.
    if (centre_) {
      CenterImage();
    } else {
      ShowPosition();
    }
  }
  // Each call applies only the movement since the previous call.
  dragPoint_ = point;
  updating_ = false;
}

}  // namespace tf
