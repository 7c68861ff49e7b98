// The colour pane's and the information pane's logic, without their widgets.
#pragma once
// Colour pane (CColourPaneCore): the tool window's two drawing colours are edited through a twin
// cell, a picker of four kinds and three number fields. The core keeps the master copy of the two
// colours (the tool window's twin cell), the picker spaces remembered per kind and the colour
// guard; every change ends in one synchronising step that updates the pane's controls (through
// ColourPaneControls) and hands the colours to ColourPaneTarget (the tool window, the gradient
// stops, the stroke and the settings; ApplyDrawingColours does the last three).
//
// Information pane (CInfoPaneCore): the read-outs of the cursor point, the colour under it and the
// selection being drawn, as texts, and the colour the swatch box shows.
#include <cstdint>
#include <string>

#include "controls/ColorCells.h"
#include "controls/ColorPickers.h"
#include "controls/ColorValue.h"

namespace tf {

class CAppProfile;
class CGradMngr;
class TStroke;

// Who caused a colour change.
enum class ColourSender : uint8_t { kStroke, kMasterCell, kPaneCell, kPicker, kNumber, kOther };

// The number fields for a picker space and a colour.
struct SColourNumbers {
  const char* labels[3] = {"", "", ""};
  int32_t minimum1 = 0;
  int32_t maximum1 = 255;
  // The first field wraps within 0..360 (a hue).
  bool wrap1 = false;
  int32_t step1 = 1;
  int32_t maximum2 = 255;
  int32_t maximum3 = 255;
  int32_t values[3] = {0, 0, 0};
};
SColourNumbers ColourNumbersFor(int32_t space, const SColorValue& colour);

// The space a kind starts with: kind 0 HSV, 1 RGB, 2 HSL, 3 SHL.
uint8_t DefaultPickerSpace(int32_t kind);
// The space after an Alt-click on the kind's button; the same space when it is not in the
// kind's cycle.
int32_t CyclePickerSpace(int32_t kind, int32_t space);
// The caption of a space in the menus of a picker kind ("R/GB" or "RGB"); with accelerator the
// menu bar's "(&U)" etc. follows.
std::string PickerSpaceCaption(int32_t kind, int32_t space, bool accelerator);
// The picker-kind buttons in pane order: kinds 0, 2, 3, 1.
inline constexpr int32_t kPickerButtonKinds[4] = {kPickerAreaSlider, kPickerTriangle, kPickerCircle, kPickerSliders};

// One space item of the space menus: shown, checked, its caption.
struct SSpaceMenuItem {
  bool visible = false;
  bool checked = false;
  std::string caption;
};
struct SSpaceMenu {
  // In TColorPickerSpace order.
  SSpaceMenuItem items[kColorPickerSpaceCount];
  // The separators before the lightness group and before the RGB group.
  bool lightnessSeparator = false;
  bool rgbSeparator = false;
};
// The picker's space menu (accelerator false) or the menu bar's colour menu (true).
SSpaceMenu BuildSpaceMenu(int32_t kind, uint16_t spaces, int32_t current, bool accelerator);

// The pane's controls as the core drives them.
class ColourPaneControls {
 public:
  virtual ~ColourPaneControls() = default;
  virtual CTwinColorCellCore& PaneCell() = 0;
  // The picker now shown.
  virtual CColorPickerCore& Picker() = 0;
  // Puts a picker of the kind in place of the one shown, keeping the colour, in space.
  virtual void ReplacePicker(int32_t kind, int32_t space) = 0;
  // The kind's button goes down (the others up).
  virtual void PressKindButton(int32_t kind) = 0;
  virtual void ShowNumbers(const SColourNumbers& numbers) = 0;
  // The three fields' values.
  virtual void ReadNumbers(float values[3]) = 0;
};

// Where the drawing colours go after a change (pixel values, alpha 255).
class ColourPaneTarget {
 public:
  virtual ~ColourPaneTarget() = default;
  virtual void DrawingColoursChanged(uint32_t fore, uint32_t back) = 0;
};

// The tool window's part of a colour change: every gradient's foreground and background stops
// take the colours, the stroke takes them with the alpha byte cleared, the settings keep them
// with red in the low byte and 0xFF on top. Each may be null.
void ApplyDrawingColours(uint32_t fore, uint32_t back, CGradMngr* gradients, TStroke* stroke, CAppProfile* profile);
// A pixel value 0xAARRGGBB as the settings keep a colour: red in the low byte, alpha on top.
uint32_t PixelToProfileColour(uint32_t pixel);
uint32_t ProfileColourToPixel(uint32_t colour);

class CColourPaneCore {
 public:
  CColourPaneCore(ColourPaneControls& controls, ColourPaneTarget& target);

  // The master copy of the two colours: the tool window's twin cell when it has one (its changes
  // come in as kMasterCell), else the core's own.
  CTwinColorCellCore& Master() { return *master_; }
  void SetMasterCell(CTwinColorCellCore* cell);
  // With CellExchange a sub colour made active is swapped with the main one, and the main cell is
  // active again. The setting followed (the preferences' own) is read at every change; without
  // it the value set here.
  bool CellExchange() const;
  void SetCellExchange(bool on) { cellExchange_ = on; }
  void FollowCellExchange(const bool* setting) { cellExchangeSetting_ = setting; }
  bool Guarded() const { return guard_; }
  uint8_t RememberedSpace(int32_t kind) const;
  void SetRememberedSpace(int32_t kind, int32_t space);
  // Synchronising steps run (tests).
  int32_t SyncCount() const { return syncs_; }

  // A change from a sender; for kStroke fore and back are the stroke's colours (pixel values).
  void ChangeColor(ColourSender sender, uint32_t fore = 0, uint32_t back = 0);
  // The tool window's colours changed elsewhere: the master takes them (as the stroke's).
  void ColoursChanged(uint32_t fore, uint32_t back) { ChangeColor(ColourSender::kStroke, fore, back); }
  // A picker-kind button (fromButton) or menu item; alt and onDropDown as the click had them.
  void SetPickerKind(int32_t kind, bool fromButton, bool alt, bool onDropDown);
  void ToggleSliderColoured();
  // A space item; a value outside the nine changes nothing.
  void ColourSpaceChange(int32_t space);
  // The active colour of the master (a swatch chosen) / as a pixel value with alpha 255 (the
  // colour a swatch list adds).
  void SetActiveColour(uint32_t pixel);
  uint32_t ActiveColourPixel() const;
  uint32_t ForePixel() const;
  uint32_t BackPixel() const;
  void Synchronise();

 private:
  struct Guard {
    explicit Guard(bool& flag) : flag_(flag) { flag_ = true; }
    ~Guard() { flag_ = false; }
    bool& flag_;
  };
  void ApplyExchange(CTwinColorCellCore& cell);

  ColourPaneControls& controls_;
  ColourPaneTarget& target_;
  CTwinColorCellCore ownMaster_;
  CTwinColorCellCore* master_ = &ownMaster_;
  uint8_t spaces_[4];
  bool cellExchange_ = false;
  const bool* cellExchangeSetting_ = nullptr;
  bool guard_ = false;
  int32_t syncs_ = 0;
};

// The information pane's read-outs.
struct SInfoTexts {
  std::string infX, infY;
  std::string col[3];
  std::string selX, selY, selW, selH;
  std::string opt1Caption, opt2Caption, opt1, opt2;
};

// What the information pane asks of the document window.
class InfoPaneSource {
 public:
  virtual ~InfoPaneSource() = default;
  // The composed display's colour at a window pixel; false outside it.
  virtual bool ColourAtClient(int32_t x, int32_t y, uint32_t& pixel) = 0;
  // The window's current document point.
  virtual void CurrentDocPoint(float& x, float& y) = 0;
};

// "%0.1f" with a point whatever the locale.
std::string FormatInfoValue(double value);

class CInfoPaneCore {
 public:
  // Kind 0 (or no window) clears; 1 window point, 2 selection origin, 3 selection size, 4 option
  // values; others show p, q as the point.
  void Update(InfoPaneSource* window, int32_t kind, float p, float q);
  // Shows a colour; false (and no repaint) when its red, green and blue are the shown ones.
  bool ShowColour(uint32_t pixel);
  const SInfoTexts& Texts() const { return texts_; }
  bool ColourShown() const { return shown_; }
  uint32_t Colour() const { return colour_; }
  // Times the swatch box was asked to repaint.
  int32_t Repaints() const { return repaints_; }

 private:
  void SetPoint(double x, double y);
  SInfoTexts texts_;
  bool shown_ = false;
  uint32_t colour_ = 0;
  int32_t repaints_ = 0;
};

}  // namespace tf
