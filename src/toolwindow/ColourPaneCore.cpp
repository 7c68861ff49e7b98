// The colour pane's synchronising and the information pane's read-outs.
#include "toolwindow/ColourPaneCore.h"

#include <charconv>
#include <cmath>
#include <numbers>

#include "program/AppProfile.h"
#include "paint/GradientSet.h"
#include "paint/Stroke.h"
#include "platform/ResourceText.h"
#include "raster/ColorConvert.h"

namespace tf {

namespace {

// Adding 0.5 before TruncToInt makes the conversion round to nearest for the non-negative
// components here: a component of 0.5 gives 127.5 on the 0..255 scale, which becomes 128.
int32_t RoundComponent(double value) { return TruncToInt(value + 0.5); }

// Indexed by space number; each run of three shares one model, so space / 3 picks the matching
// entry of kModelCaptions.
constexpr TextId kSpaceCaptions[kColorPickerSpaceCount] = {
    TextId::ColPaneSpaceRGB, TextId::ColPaneSpaceGRB, TextId::ColPaneSpaceBRG,
    TextId::ColPaneSpaceHSV, TextId::ColPaneSpaceSHV, TextId::ColPaneSpaceVHS,
    TextId::ColPaneSpaceHSL, TextId::ColPaneSpaceSHL, TextId::ColPaneSpaceLHS};
constexpr TextId kModelCaptions[3] = {TextId::ColPaneModelRGB, TextId::ColPaneModelHSV, TextId::ColPaneModelHSL};
// Indexed by space number in the same order as kSpaceCaptions.
constexpr TextId kAccelerators[kColorPickerSpaceCount] = {
    TextId::ColPaneAccelR, TextId::ColPaneAccelG, TextId::ColPaneAccelB,
    TextId::ColPaneAccelU, TextId::ColPaneAccelS, TextId::ColPaneAccelV,
    TextId::ColPaneAccelE, TextId::ColPaneAccelT, TextId::ColPaneAccelL};

}  // namespace

SColourNumbers ColourNumbersFor(int32_t space, const SColorValue& colour) {
  SColourNumbers n;
  const int32_t model = ColorSpaceModel(space);
  // A model of 0 or below gets the RGB fields, each component scaled by 255: r = 0.2 shows as 51.
  if (model <= 0) {
    n.labels[0] = Tx(TextId::ColPaneLabelR);
    n.labels[1] = Tx(TextId::ColPaneLabelG);
    n.labels[2] = Tx(TextId::ColPaneLabelB);
    n.minimum1 = 0;
    n.maximum1 = 255;
    n.wrap1 = false;
    n.step1 = 1;
    n.maximum2 = n.maximum3 = 255;
    n.values[0] = RoundComponent(colour.rgb.r * 255.0);
    n.values[1] = RoundComponent(colour.rgb.g * 255.0);
    n.values[2] = RoundComponent(colour.rgb.b * 255.0);
    return n;
  }
  n.labels[0] = Tx(TextId::ColPaneLabelH);
  n.labels[1] = Tx(TextId::ColPaneLabelS);
  n.labels[2] = Tx(model == 1 ? TextId::ColPaneLabelV : TextId::ColPaneLabelL);
  // The hue field takes -999..999 and wraps, stepping by 3; saturation and the third field run
  // 0..100.
  n.minimum1 = -999;
  n.maximum1 = 999;
  n.wrap1 = true;
  n.step1 = 3;
  n.maximum2 = n.maximum3 = 100;
  // Hue is held in radians and shown in degrees: h = π/2 shows as 90; saturation 0.456 shows as
  // 46.
  const double degrees = 180.0 / std::numbers::pi;
  if (model == 1) {
    n.values[0] = RoundComponent(colour.hsv.h * degrees);
    n.values[1] = RoundComponent(colour.hsv.s * 100.0);
    n.values[2] = RoundComponent(colour.hsv.v * 100.0);
  } else {
    n.values[0] = RoundComponent(colour.hsl.h * degrees);
    n.values[1] = RoundComponent(colour.hsl.s * 100.0);
    n.values[2] = RoundComponent(colour.hsl.l * 100.0);
  }
  return n;
}

// Kinds outside the four also start in HSV.
uint8_t DefaultPickerSpace(int32_t kind) {
  switch (kind) {
    case kPickerAreaSlider: return cpHSV;
    case kPickerSliders: return cpRGB;
    case kPickerTriangle: return cpHSL;
    case kPickerCircle: return cpSHL;
    default: return cpHSV;
  }
}

int32_t CyclePickerSpace(int32_t kind, int32_t space) {
  switch (kind) {
    case kPickerAreaSlider:
      // The area slider steps through all nine spaces, wrapping from the last back to 0; a space
      // outside the nine comes back unchanged.
      return space >= 0 && space < kColorPickerSpaceCount ? (space + 1) % kColorPickerSpaceCount : space;
    case kPickerTriangle:
      // The triangle only toggles between HSV and HSL.
      return space == cpHSV ? cpHSL : space == cpHSL ? cpHSV : space;
    case kPickerCircle:
      // The circle cycles SHV, VHS, SHL, LHS and back to SHV.
      switch (space) {
        case cpSHV: return cpVHS;
        case cpVHS: return cpSHL;
        case cpSHL: return cpLHS;
        case cpLHS: return cpSHV;
        default: return space;
      }
    case kPickerSliders:
      // The sliders cycle RGB, HSV, HSL and back to RGB.
      return space == cpRGB ? cpHSV : space == cpHSV ? cpHSL : space == cpHSL ? cpRGB : space;
    default: return space;
  }
}

std::string PickerSpaceCaption(int32_t kind, int32_t space, bool accelerator) {
  if (space < 0 || space >= kColorPickerSpaceCount) return {};
  // The area slider and the circle name each space; the other kinds name only its model, so spaces
  // 3, 4 and 5 all get the second model caption.
  std::string caption = (kind == kPickerAreaSlider || kind == kPickerCircle) ? Tx(kSpaceCaptions[space])
                                                                              : Tx(kModelCaptions[space / 3]);
  if (accelerator) caption += Tx(kAccelerators[space]);
  return caption;
}

SSpaceMenu BuildSpaceMenu(int32_t kind, uint16_t spaces, int32_t current, bool accelerator) {
  SSpaceMenu menu;
  // Every one of the nine items is filled in; a current value outside the nine leaves all of them
  // unchecked.
  for (int32_t s = 0; s < kColorPickerSpaceCount; ++s) {
    menu.items[s].visible = ColorSpaceInMask(spaces, s);
    menu.items[s].checked = s == current;
    menu.items[s].caption = PickerSpaceCaption(kind, s, accelerator);
  }
  menu.lightnessSeparator = kind == kPickerAreaSlider || kind == kPickerCircle;
  // Only the area slider gets the RGB separator, while the circle shares the lightness separator
  // with it.
  menu.rgbSeparator = kind == kPickerAreaSlider;
  return menu;
}

uint32_t PixelToProfileColour(uint32_t pixel) {
  // Swaps bytes 0 and 2 and forces the top byte to 0xFF: 0x00112233 becomes 0xFF332211.
  return 0xFF000000u | ((pixel & 0xFFu) << 16) | (pixel & 0xFF00u) | ((pixel >> 16) & 0xFFu);
}

uint32_t ProfileColourToPixel(uint32_t colour) {
  // The same byte swap as PixelToProfileColour, which is its own inverse; the top byte comes back
  // as 0xFF in both directions.
  return 0xFF000000u | ((colour & 0xFFu) << 16) | (colour & 0xFF00u) | ((colour >> 16) & 0xFFu);
}

void ApplyDrawingColours(uint32_t fore, uint32_t back, CGradMngr* gradients, TStroke* stroke, CAppProfile* profile) {
  // The gradient stops keep red in byte 0.
  if (gradients != nullptr)
    gradients->SetDynamicColors(PixelToProfileColour(fore) & 0xFFFFFFu, PixelToProfileColour(back) & 0xFFFFFFu);
  // The stroke keeps the pixel byte order, unlike the gradients and the settings.
  if (stroke != nullptr) {
    stroke->SetColor(fore & 0xFFFFFFu);
    stroke->SetBackColor(back & 0xFFFFFFu);
  }
  if (profile != nullptr) {
    profile->fgCol = PixelToProfileColour(fore);
    profile->bgCol = PixelToProfileColour(back);
  }
}

// ---------------------------------------------------------------------------------------------
// Colour pane

CColourPaneCore::CColourPaneCore(ColourPaneControls& controls, ColourPaneTarget& target)
    : controls_(controls), target_(target) {
  // Each of the four kinds starts in its default space.
  for (int32_t k = 0; k < 4; ++k) spaces_[k] = DefaultPickerSpace(k);
}

void CColourPaneCore::SetMasterCell(CTwinColorCellCore* cell) {
  // Null returns the core to its own master cell, whose colours are whatever it last held.
  master_ = cell != nullptr ? cell : &ownMaster_;
}

bool CColourPaneCore::CellExchange() const {
  // The followed setting is dereferenced on every call, so the bool it points to has to stay alive
  // while it is followed.
  return cellExchangeSetting_ != nullptr ? *cellExchangeSetting_ : cellExchange_;
}

uint8_t CColourPaneCore::RememberedSpace(int32_t kind) const {
  // An out-of-range kind answers cpRGB.
  return kind >= 0 && kind < 4 ? spaces_[kind] : static_cast<uint8_t>(cpRGB);
}

void CColourPaneCore::SetRememberedSpace(int32_t kind, int32_t space) {
  if (kind >= 0 && kind < 4 && space >= 0 && space < kColorPickerSpaceCount) spaces_[kind] = static_cast<uint8_t>(space);
}

void CColourPaneCore::ApplyExchange(CTwinColorCellCore& cell) {
  // After the swap the colour that was active is still active, now in cell 1 as the main colour.
  if (CellExchange() && cell.ActiveCell() == 2) {
    cell.SwapColors();
    cell.SetActiveCell(1);
  }
}

void CColourPaneCore::ChangeColor(ColourSender sender, uint32_t fore, uint32_t back) {
  if (guard_) return;
  // The guard stays set until the function returns, so the Synchronise call below runs under it
  // too. Any change that its control updates call back into is dropped.
  Guard guard(guard_);
  SColorValue value;
  switch (sender) {
    case ColourSender::kStroke: {
      BGRAToColorValue(fore, value);
      master_->SetMainColor(value);
      BGRAToColorValue(back, value);
      master_->SetSubColor(value);
      break;
    }
    // The master already holds the change; only the exchange is applied here, and Synchronise
    // copies the result to the pane.
    case ColourSender::kMasterCell: ApplyExchange(*master_); break;
    case ColourSender::kPaneCell: {
      CTwinColorCellCore& cell = controls_.PaneCell();
      // The exchange is applied on the pane's cell first, so the master copies the already swapped
      // colours and active cell.
      ApplyExchange(cell);
      master_->switchingAllowed = true;
      master_->SetActiveCell(cell.ActiveCell());
      cell.GetMainColor(value);
      master_->SetMainColor(value);
      cell.GetSubColor(value);
      master_->SetSubColor(value);
      break;
    }
    case ColourSender::kPicker:
      controls_.Picker().GetColor(value);
      master_->SetColor(value);
      break;
    case ColourSender::kNumber: {
      float n[3] = {0, 0, 0};
      controls_.ReadNumbers(n);
      const int32_t space = controls_.Picker().ColorSpace();
      // Spaces after cpBRG are hue based: fields 90, 50, 100 become π/2, 0.5 and 1.0. RGB fields
      // are divided by 255.
      if (space > cpBRG)
        master_->SetComponents(space, static_cast<float>(n[0] * std::numbers::pi / 180.0), n[1] / 100.0f, n[2] / 100.0f);
      else
        master_->SetComponents(space, n[0] / 255.0f, n[1] / 255.0f, n[2] / 255.0f);
      break;
    }
    case ColourSender::kOther: break;
  }
  // Every sender, kOther included, ends here.
  Synchronise();
}

void CColourPaneCore::Synchronise() {
  ++syncs_;
  SColorValue active, main, sub;
  master_->GetColor(active);
  master_->GetMainColor(main);
  master_->GetSubColor(sub);
  const uint32_t fore = ColorValueToBGRA(main, 255);
  const uint32_t back = ColorValueToBGRA(sub, 255);
  CTwinColorCellCore& cell = controls_.PaneCell();
  // The pane cell mirrors the master, the picker takes the active colour, and the numbers are
  // built for the picker's space after it has the colour. The target hears last.
  cell.SetActiveCell(master_->ActiveCell());
  cell.SetMainColor(main);
  cell.SetSubColor(sub);
  CColorPickerCore& picker = controls_.Picker();
  picker.SetColor(active);
  controls_.ShowNumbers(ColourNumbersFor(picker.ColorSpace(), active));
  target_.DrawingColoursChanged(fore, back);
}

void CColourPaneCore::SetPickerKind(int32_t kind, bool fromButton, bool alt, bool onDropDown) {
  // Kinds outside 0..3 are ignored, as are calls made during another change.
  if (guard_ || kind < 0 || kind > 3) return;
  Guard guard(guard_);
  CColorPickerCore& picker = controls_.Picker();
  const int32_t current = picker.GetPickerKind();
  if (current != kind) {
    // The leaving picker's space is stored for its kind so that coming back restores it; the new
    // picker opens in its own kind's stored space.
    SetRememberedSpace(current, picker.ColorSpace());
    controls_.ReplacePicker(kind, spaces_[kind]);
    // A menu choice has to press the button itself; a button click has already pressed it.
    if (!fromButton) controls_.PressKindButton(kind);
  } else if (fromButton && alt && !onDropDown) {
    const int32_t next = CyclePickerSpace(kind, picker.ColorSpace());
    if (next != picker.ColorSpace()) picker.SetColorSpace(next);
  }
  // Synchronising runs even when neither branch changed anything.
  Synchronise();
}

void CColourPaneCore::ToggleSliderColoured() {
  if (guard_) return;
  Guard guard(guard_);
  CColorPickerCore& picker = controls_.Picker();
  picker.SetSliderColored(!picker.SliderColored());
  Synchronise();
}

void CColourPaneCore::ColourSpaceChange(int32_t space) {
  if (guard_ || space < 0 || space >= kColorPickerSpaceCount) return;
  Guard guard(guard_);
  controls_.Picker().SetColorSpace(space);
  Synchronise();
}

void CColourPaneCore::SetActiveColour(uint32_t pixel) {
  if (guard_) return;
  Guard guard(guard_);
  SColorValue value;
  BGRAToColorValue(pixel, value);
  // Sets whichever of the master's two cells is active.
  master_->SetColor(value);
  Synchronise();
}

uint32_t CColourPaneCore::ActiveColourPixel() const {
  SColorValue value;
  master_->GetColor(value);
  return ColorValueToBGRA(value, 255);
}

uint32_t CColourPaneCore::ForePixel() const {
  SColorValue value;
  master_->GetMainColor(value);
  return ColorValueToBGRA(value, 255);
}

uint32_t CColourPaneCore::BackPixel() const {
  SColorValue value;
  master_->GetSubColor(value);
  return ColorValueToBGRA(value, 255);
}

// ---------------------------------------------------------------------------------------------
// Information pane

std::string FormatInfoValue(double value) {
  // Infinities and NaN show as "0.0".
  if (!std::isfinite(value)) return "0.0";
  char buffer[64];
  // std::to_chars ignores the locale; with fixed format and precision 1, 2.96 gives "3.0".
  auto result = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::fixed, 1);
  if (result.ec != std::errc()) return "0.0";
  std::string text(buffer, result.ptr);
  // Small negatives such as -0.04 format as "-0.0"; they are shown as "0.0".
  if (text == "-0.0") text = "0.0";
  return text;
}

void CInfoPaneCore::SetPoint(double x, double y) {
  texts_.infX = FormatInfoValue(x);
  texts_.infY = FormatInfoValue(y);
}

void CInfoPaneCore::Update(InfoPaneSource* window, int32_t kind, float p, float q) {
  // Clearing empties every text, hides the swatch and counts one repaint. The other kinds change
  // only the texts they name and keep the rest.
  if (window == nullptr || kind == 0) {
    texts_ = SInfoTexts{};
    shown_ = false;
    ++repaints_;
    return;
  }
  float dx = 0, dy = 0;
  switch (kind) {
    case 1: {
      uint32_t pixel = 0;
      // p and q are window coordinates rounded to whole pixels. The colour is updated only inside
      // the display, while the point shown is the window's document point.
      if (window->ColourAtClient(TruncToInt(p + 0.5), TruncToInt(q + 0.5), pixel)) ShowColour(pixel);
      window->CurrentDocPoint(dx, dy);
      SetPoint(dx, dy);
      break;
    }
    case 2:
      texts_.selX = FormatInfoValue(p);
      texts_.selY = FormatInfoValue(q);
      // While the origin is being drawn, the point shown is the origin itself.
      SetPoint(p, q);
      break;
    case 3:
      texts_.selW = FormatInfoValue(p);
      texts_.selH = FormatInfoValue(q);
      window->CurrentDocPoint(dx, dy);
      // The point shown is the far corner: a document point (10, 20) with size (5, 3) gives (15,
      // 23).
      SetPoint(static_cast<double>(dx) + p, static_cast<double>(dy) + q);
      break;
    case 4:
      texts_.opt1Caption = Tx(TextId::InfoPaneOptU);
      texts_.opt2Caption = Tx(TextId::InfoPaneOptV);
      texts_.opt1 = FormatInfoValue(p);
      texts_.opt2 = FormatInfoValue(q);
      window->CurrentDocPoint(dx, dy);
      SetPoint(static_cast<double>(dx) + p, static_cast<double>(dy) + q);
      break;
    default:
      // Unknown kinds blank the option read-outs.
      texts_.opt1Caption.clear();
      texts_.opt2Caption.clear();
      texts_.opt1.clear();
      texts_.opt2.clear();
      SetPoint(p, q);
      break;
  }
}

bool CInfoPaneCore::ShowColour(uint32_t pixel) {
  // Only red, green and blue are compared, so a change in alpha alone shows nothing new; the first
  // colour after a clear is always shown.
  if (shown_ && ((colour_ ^ pixel) & 0xFFFFFFu) == 0) return false;
  // Bits 16..23, 8..15 and 0..7 give the red, green and blue fields of a 0xAARRGGBB pixel.
  texts_.col[0] = std::to_string((pixel >> 16) & 0xFF);
  texts_.col[1] = std::to_string((pixel >> 8) & 0xFF);
  texts_.col[2] = std::to_string(pixel & 0xFF);
  // The whole pixel is kept, alpha included, for Colour().
  colour_ = pixel;
  shown_ = true;
  ++repaints_;
  return true;
}

}  // namespace tf
