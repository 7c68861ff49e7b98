// The tool window's logic without widgets: the owned preset sets, stroke and nib, the tool
// selection and its keys, the options pane's numbers, layout and change handling, the services
// the program asks for (SetupPen, ApplyTool, nib size, colours) and the cursor tables.
#pragma once
// The widgets (tool box buttons, option controls, colour cell, floating windows) are reached
// through ToolFormView, which the Qt tool window (toolwindow/qt/ToolForm.h) implements; tests use a
// fake. The tool-item list's core and the colour cell's core are the widgets' own, handed in with
// SetItemList and SetColorCell.
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "docwindow/ToolCursors.h"
#include "toolwindow/PanePlacement.h"
#include "toolwindow/ToolKeys.h"
#include "toolwindow/ToolSelect.h"
#include "controls/NumMngr.h"

namespace tf {

class CAspectRotation;
class CGradMngr;
class CListViewCore;
class CPenMethodListCore;
class CPenMethodMngr;
class CPenRender;
class CPenSettingBlock;
class CPenShapeMngr;
class CPenShapeObj;
class CStrokeMngr;
class CToneMngr;
class CToolGradients;
class CTwinColorCellCore;
class MainFormChild;
class TPaintParam;
class TStroke;
class TSwatchMngr;
class ToolWindowOwner;

// ---- The options pane's layout as data ----

enum class OptionControl : uint8_t {
  kDensity,  // the density edit with its glyph label and "%"
  kToolName,
  kNewItem,
  kDeleteItem,
  kAntiAlias,
  kItemList,
  kSubPaint,
  kAirMap,
  kPrsDensity,
  kSaveSettings,
  kNibControl,
  kGamma,
  kSpacing,
  kEffect1,
  kEffect2,
  kEffect3,
  kMinRadius,
  kPrsSize,
  kRadiusLabel,  // the radius glyph label and the unit label
  kNibRadius,
  kNibScale,
  kGradList,
  kGradPreview,
  kGradShape,  // linear, radial, circular
  kGradReturn,
  kGradInfinity,
  kGradRemind,
  kGradRepeat,  // the repeat label, its edit and "回"
  kSeedRange,
  kSeedUseAll,
  kMoveOK,
  kCount
};
inline constexpr int32_t kOptionControlCount = static_cast<int32_t>(OptionControl::kCount);

enum class ToolKindClass : uint8_t { kOther, kPainting, kGradient, kColourRange, kCursorMove };
ToolKindClass ClassOfToolKind(uint8_t kind);

// A control's top-left in the pane and whether it keeps its distance to the pane's right edge
// (else to its left edge); the panes re-apply it when they are resized.
struct SControlPlace {
  int32_t left = 0;
  int32_t top = 0;
  bool anchorRight = false;
  bool operator==(const SControlPlace&) const = default;
};

struct SOptionLayoutInput {
  uint8_t kind = 0;
  const TPaintParam* param = nullptr;  // the tool item's settings (painting kinds)
  int32_t paneWidth = 0;
  bool autoSave = false;
  bool canInsert = false;  // the list the new/delete buttons follow
  bool canDelete = false;
  int32_t seedUseAllRight = 0;  // the right edge of the "表示画像" check box
};

struct SOptionLayout {
  ToolKindClass kindClass = ToolKindClass::kOther;
  bool image = false;
  std::array<bool, kOptionControlCount> visible{};
  std::array<bool, kOptionControlCount> enabled{};
  SControlPlace density;    // the edit (37 x 16); "%" 1 right and 1 lower, the label 18 left
  SControlPlace antiAlias;  // 18 x 16
  // The pane width the places above were reckoned for: a right-anchored place keeps its distance
  // to the right edge when the pane is resized afterwards (PlaceOptionPieces).
  int32_t paneWidth = kPaneDesignWidth;
  bool unitPercent = false;  // the radius unit label reads "%" (image nib), else "px"
  bool optionMenu = false;   // the caption-bar menu of tool items
  bool Visible(OptionControl c) const { return visible[static_cast<size_t>(c)]; }
  bool Enabled(OptionControl c) const { return enabled[static_cast<size_t>(c)]; }
};

// Which controls the pane shows for a kind, where the moving ones sit, and what is enabled.
SOptionLayout LayOutOptions(const SOptionLayoutInput& input);

// ---- Where the options pane's controls lie ----

// Every control of the options pane: the places of the pane's table first (OptionsPlace, in
// toolwindow/PanePlacement.h, same numbers), then the controls whose place or presence follows
// the tool.
enum OptionPiece : int32_t {
  kPieceDensityLabel = kOptionsPlaceCount,
  kPieceDensityEdit,
  kPieceDensityUnit,
  kPieceRadiusLabel,
  kPieceRadiusEdit,
  kPieceScaleEdit,
  kPieceRadiusUnit,
  kPieceMinRadiusLabel,
  kPieceMinRadiusEdit,
  kPieceMinRadiusUnit,
  kPieceSpacingLabel,
  kPieceSpacingEdit,
  kPieceSpacingUnit,
  kPieceEffect1Label,
  kPieceEffect1Edit,
  kPieceEffect2Label,
  kPieceEffect2Edit,
  kPieceEffect3Label,
  kPieceEffect3Edit,
  kPiecePrsDensity,
  kPiecePrsSize,
  kPieceAntiAlias,
  kPieceGradLinear,
  kPieceGradRadial,
  kPieceGradCircular,
  kPieceGradReturn,
  kPieceGradInfinity,
  kPieceGradRemind,
  kPieceRepeatLabel,
  kPieceRepeatEdit,
  kPieceRepeatUnit,
  kPieceSeedRange,
  kPieceSeedUseAll,
  kPieceMoveOK,
  kOptionPieceCount
};
// A name for messages ("density edit", or the table's name).
const char* OptionPieceName(int32_t piece);

struct SOptionPanePieces {
  std::array<SRectWH, kOptionPieceCount> rect{};
  std::array<bool, kOptionPieceCount> visible{};
};

// Where every control of the options pane lies in a pane of this size, and which show, for a
// layout (of edit mode, or of playback's played pen) and the mode. At the pane's design width the
// places are those of the table; in a wider pane the density row, its pressure toggle and the
// anti-alias toggle keep their distance to the right edge, the bottom row keeps to the bottom
// edge, and the nib control and the gradient preview take the extra height but stop where the
// controls beside them begin. No two shown controls overlap and all lie inside the pane at every
// width from the design width on and every height the pane allows.
SOptionPanePieces PlaceOptionPieces(const SOptionLayout& layout, bool playback, int32_t width, int32_t height);

// The settings category a kind's density is remembered under (ApplyTool).
uint8_t ToolDensityCategory(uint8_t kind);

// ---- What the logic drives of the widgets ----

// Values of the option controls that are not number managers.
struct SOptionToggles {
  bool prsDensity = false;
  bool prsSize = false;
  bool antiAlias = false;
  bool seedUseAll = false;
};

class ToolFormView {
 public:
  virtual ~ToolFormView() = default;
  // Tool box.
  virtual void PressGroupButton(uint8_t group, TtFGlyphType glyph) = 0;
  virtual void EnableToolDensity(bool enabled) = 0;
  virtual bool ButtonOpenedMenu(uint8_t group) = 0;
  virtual void FlipFloatVisibility() = 0;
  virtual void SetPlaybackButtons(bool playback) = 0;
  // Options pane.
  virtual uint8_t SubPaintShape() = 0;
  virtual void SetSubPaintShape(uint8_t shape) = 0;
  virtual int32_t OptionPaneWidth() = 0;
  virtual int32_t SeedUseAllRight() = 0;
  virtual void ApplyOptionLayout(const SOptionLayout& layout, uint8_t kind, const TPaintParam* param) = 0;
  virtual SOptionToggles OptionToggles() = 0;
  virtual void SetOptionToggles(const SOptionToggles& toggles) = 0;
  virtual float Gamma() = 0;
  virtual void SetGamma(float gamma) = 0;
  // Density-range drop-down: mode (the item's option byte), kind, the two values in percent.
  virtual void GetAirMap(uint8_t& kind, float& x, float& y) = 0;
  virtual void SetAirMap(uint8_t mode, uint8_t kind, float x, float y) = 0;
  virtual std::string ToolNameText() = 0;
  virtual void SetToolNameText(const std::string& text) = 0;
  // The nib control's logic (null when it has none).
  virtual CAspectRotation* NibControl() = 0;
  virtual void RepaintBrushPane() = 0;
  // The options pane's caption.
  virtual void SetOptionCaption(const std::string& caption) = 0;
  // The cursor tables changed or the tool changed: the bound document window sets its cursor.
  virtual void UpdateDrawWindowCursor() = 0;
};

// ---- The logic ----

class CToolFormCore final : public ToolSelectionHost, public ToolKeyHost {
 public:
  // Makes and loads the preset sets (the brush and nib sets fall back to the built-ins), the
  // stroke, the nib object and the playback settings; starts in playback mode.
  explicit CToolFormCore(ToolWindowOwner& owner);
  ~CToolFormCore() override;
  CToolFormCore(const CToolFormCore&) = delete;
  CToolFormCore& operator=(const CToolFormCore&) = delete;

  void SetView(ToolFormView* view) { view_ = view; }
  // The options pane's tool-item list (its core), bound to the brush set, the stroke and the
  // slots; null unbinds it.
  void SetItemList(CPenMethodListCore* list);
  CPenMethodListCore* ItemList() const { return items_; }
  // The tool box's colour cell; its owner calls ColorCellChanged on every change of the cell.
  void SetColorCell(CTwinColorCellCore* cell);

  // The item the nib popup opens at: the one chosen when it closed last, 0 after an option change.
  int32_t NibPopupIndex() const { return nibPopupIndex_; }
  void SetNibPopupIndex(int32_t index) { nibPopupIndex_ = index; }

  // ---- owned objects ----
  TStroke& Stroke() { return *stroke_; }
  CPenMethodMngr& BrushSet() { return *brushes_; }
  CPenShapeMngr& NibSet() { return *nibs_; }
  CPenSettingBlock& PenSettings() { return *penSettings_; }
  CPenShapeObj& PenShape() { return *penShape_; }
  // The one swatch set: the swatch pane's list holds it while the pane lives (LendSwatchSet and
  // ReturnSwatchSet), and this is always the set that list edits, that the close query asks about
  // and whose file the settings keep.
  TSwatchMngr& SwatchSet() { return *swatchSet_; }
  std::unique_ptr<TSwatchMngr> LendSwatchSet();
  // Takes the set back from the pane's list (whatever set the list holds then).
  void ReturnSwatchSet(std::unique_ptr<TSwatchMngr> set);
  CGradMngr& GradientSet() { return *gradients_; }
  CToneMngr& ToneSet() { return *tones_; }
  TPaintParam& PlaybackParam() { return *playbackParam_; }
  CToolSelection& Selection() { return selection_; }

  // ---- number managers of the edits ----
  TNumMngr numToolDens, numBrushSpace, numBrushEfct1, numBrushEfct2, numBrushEfct3;
  TNumMngr numNibRadius, numNibShpScl, numNibMinRad, numGradRep, numSeedRange;

  // ---- state ----
  bool Playback() const { return playback_; }
  // Playback (true) or edit mode; nothing when the mode is current (the first call always
  // switches). The group remembered for the mode left takes set 0's current group; the new mode's
  // group is selected; in edit mode the options pane is rebuilt.
  void SetPlayback(bool playback);
  // The groups remembered for edit and playback mode (0 and 14 after creation).
  void SetModeGroups(uint8_t editGroup, uint8_t playbackGroup);
  uint8_t ModeGroup(bool playback) const { return modeGroup_[playback ? 1 : 0]; }
  void SetDrawWindow(MainFormChild* window);
  MainFormChild* DrawWindow() const { return bound_; }
  int32_t OutlineExtent() const { return outline_; }
  const SToolCursorTables& Cursors() const { return cursors_; }
  SOptionLayout CurrentLayout() const { return layout_; }

  // ---- services ----
  TPaintParam* CurrentParam();
  // Nothing while the bound window is locked for playback (PenLockedFor).
  void SetupPen(CStrokeMngr* manager, CPenRender& renderer);
  void ApplyTool();
  void UpdateOutlineExtent();
  // The display scale changed (the navigator): the outline becomes max(1, trunc(width x factor)).
  void SetOutlineScale(float factor);
  float GetNibSize();
  void SetNibSize(float value);
  void GetNibSizeLimits(float& minimum, float& maximum);
  bool HandleKey(int32_t key, int32_t shift);
  // Colours (pixel values, alpha in the high byte): the cell when there is one, the stroke and
  // the settings' colours.
  void SetForeColor(uint32_t colour);
  void SetBackColor(uint32_t colour);
  uint32_t ForeColor() const;
  uint32_t BackColor() const;
  // The cell changed: the stroke and the settings take its colours.
  void ColorCellChanged();
  // Called with the new colours after every colour change.
  std::function<void(uint32_t fore, uint32_t back)> OnColorsChanged;
  void LoadToolCursors(const CursorFileLoader& load);

  // ---- options pane ----
  void RefreshOptions(bool layout);
  // The senders of PaintParamChange.
  enum class ChangeSender : uint8_t {
    kToolDensity,
    kItemList,
    kNibControl,
    kAirMap,
    kSpacing,
    kEffect1,
    kEffect2,
    kEffect3,
    kGamma,
    kNibRadius,
    kNibScale,
    kMinRadius,
    kPrsDensity,
    kPrsSize,
    kAntiAlias,
  };
  void PaintParamChange(ChangeSender sender);
  void ToolAntiAliasChange();
  void SeedParamChange();
  void LoadSeedParam();
  void ToolNameChanged();  // typed by the user
  void OptionSave();
  // The option controls show the settings (the item's, or the played pen's in playback mode).
  void LoadControlsFrom(const TPaintParam& param);
  // The number a glyph label drives: 0 density, 1 spacing, 2..4 effects, 5 radius, 6 minimum
  // radius, 7 repeat count; null for other labels.
  TNumMngr* LabelNumber(int32_t label);
  // Label drag: start position, then each position (through the radius filters for the radius).
  float LabelBeginDrag(int32_t label);
  void LabelDrag(int32_t label, float position);
  void LabelDblClick(int32_t label);
  bool RadiusLabelDrivesScale() const { return layout_.Visible(OptionControl::kNibScale); }

  // ---- ToolSelectionHost ----
  float ToolDensity() override { return numToolDens.Value(); }
  void SetToolDensity(float percent) override { numToolDens.SetValue(percent); }
  void EnableToolDensity(bool enabled) override;
  uint8_t SubPaintShape() override;
  void SetSubPaintShape(uint8_t shape) override;
  void PressGroupButton(uint8_t group, TtFGlyphType glyph) override;
  void SetItemListPaintKind(uint8_t paintKind) override;
  int32_t StrokeEngine() override;
  void ToggleStrokeEngine() override;
  bool AutoFreeHand() override;
  void RefreshOptions() override { RefreshOptions(true); }
  bool HasDrawWindow() override { return bound_ != nullptr; }
  void DropToolHandler(bool cancel) override;
  void UpdateToolCursorAtMouse() override;
  void PickToolHandler() override;

  // ---- ToolKeyHost ----
  void FlipFloatVisibility() override;
  bool PlaybackMode() override { return playback_; }
  void SetEventWait(int32_t wait) override;
  bool ToolFindNext() override;
  bool ButtonOpenedMenu(uint8_t group) override;
  bool ItemListVisible() override;
  bool GradientListVisible() override;
  void StepItemList(int32_t delta) override;
  void StepGradientList(int32_t delta) override;
  void SwapColors() override;
  bool HasDocument() override;
  void MoveSelectedLayer(bool up) override;
  void SelectVisibleLayer(bool next) override;
  void NibSizeUp(bool shift) override;
  void NibSizeDown(bool shift) override;

  // Set by the layer pane when it exists (the layer list lives in another pane).
  std::function<void(bool up)> moveSelectedLayer;
  std::function<void(bool next)> selectVisibleLayer;
  // Set by the gradient list of the options pane when it exists.
  std::function<void(int32_t delta)> stepGradientList;
  // The gradient strip and the options pane's gradient list (the gradient tool's name and its
  // new and delete buttons), when the window has them.
  CToolGradients* gradientLists = nullptr;
  // The tool box's tone strip, when the window has it. Its toggle, and the gradient strip's, are
  // the stroke's tone and gradation switches at every pen set-up.
  const CListViewCore* toneStrip = nullptr;

 private:
  void SetupNumbers();
  void LoadControlsFromItem();
  void NibSizeStep(bool shift, float delta);
  void SetField(int32_t field, float value);
  void SetSwitch(int32_t field, bool value);
  void NibParamsToControl(const TPaintParam& p);

  ToolWindowOwner& owner_;
  ToolFormView* view_ = nullptr;
  CToolSelection selection_;
  std::unique_ptr<TPaintParam> playbackParam_;
  std::unique_ptr<TStroke> stroke_;
  std::unique_ptr<CPenMethodMngr> brushes_;
  std::unique_ptr<CPenSettingBlock> penSettings_;
  std::unique_ptr<CPenShapeMngr> nibs_;
  std::unique_ptr<CPenShapeObj> penShape_;
  std::unique_ptr<TSwatchMngr> swatches_;  // null while lent to the swatch pane
  TSwatchMngr* swatchSet_ = nullptr;
  std::unique_ptr<CGradMngr> gradients_;
  std::unique_ptr<CToneMngr> tones_;
  CPenMethodListCore* items_ = nullptr;
  CTwinColorCellCore* cell_ = nullptr;
  MainFormChild* bound_ = nullptr;
  SToolCursorTables cursors_;
  SOptionLayout layout_;
  int32_t outline_ = 1;
  int32_t nibPopupIndex_ = 0;
  bool playback_ = true;
  bool modeSwitched_ = false;
  std::array<uint8_t, 2> modeGroup_{0, 14};
  // Re-entry guards.
  bool inOptionChange_ = false;
  bool inRefresh_ = false;
  bool inToolName_ = false;
  bool inSeedChange_ = false;
  bool inColorChange_ = false;
  bool changedBySelection_ = false;
};

}  // namespace tf
