/*
 * Holds a two-axis pad control and the tiles and zoom-blur dialogs. TTrackArea draws a grid and a
 * knob at fractional positions and reports clicks and drags through OnChange. TFormTiles4 has
 * shape radios, a width row, three colour cells with opacity rows and a third-colour check.
 * TFormRadialBlur4 pairs an amount row with centre X and Y rows that are tied to the pad. Both
 * dialogs follow the same cycle: LoadControls from remembered values, ControlChanged keeps linked
 * controls in step, ReadControls builds current_, and Confirmed stores it with the preview state.
 */
#include "filters/qt/PatternDialogs.h"

#include <QCheckBox>
#include <QLabel>
#include <QMouseEvent>
#include <QRadioButton>

#include "paper/DocumentWindow.h"
#include "platform/ResourceText.h"
#include "controls/Appearance.h"
#include "controls/ColorValue.h"
#include "controls/qt/ColorCells.h"
#include "controls/qt/NumEdits.h"

namespace tf {

// ---- TTrackArea

TTrackArea::TTrackArea(QWidget* parent) : GraphicControl(parent) { setMinimumSize(4, 4); }

// A call with the position the pad already has neither reports nor redraws.
void TTrackArea::SetPos(float horizontal, float vertical) {
  if (horizontal == horzPos_ && vertical == vertPos_) return;
  horzPos_ = horizontal;
  vertPos_ = vertical;
  if (OnChange) OnChange(this);
  Rerender();
}

void TTrackArea::PointToPos(int32_t x, int32_t y, float& horizontal, float& vertical) const {
  TrackAreaPointToPos(width(), height(), x, y, horizontal, vertical);
}

// Paints in order: window fill, three grid lines each way, the knob glyph blended over them, then
// the bevel and the inner dark frame last, so the knob never covers the border.
void TTrackArea::RenderGraphic() {
  TMemoryGraphic& g = Graphic();
  if (!g.IsValid()) return;
  const SChannelOps copy{ChannelCopy, ChannelCopy};
  const SChannelOps over{ChannelBlend, ChannelKeep};
  const int32_t w = g.Width(), h = g.Height();
  g.FillRect({0, 0, w, h}, AppearanceColors[acWindow], copy);
  const uint32_t grid = AppearanceColors[acBtnFace];
  for (int32_t i = 1; i <= 3; ++i) {
    const int32_t x = TrackAreaGridLine(w, i), y = TrackAreaGridLine(h, i);
    g.FrameRect({x, 0, x + 1, h}, 1, grid, copy);
    g.FrameRect({0, y, w, y + 1}, 1, grid, copy);
  }
  const TMemoryGraphic& knob = AppearanceManager().GetMarkGlyph(0);
  const TPoint at = TrackAreaKnobOrigin(w, h, horzPos_, vertPos_, knob.Width(), knob.Height());
  g.DrawGraphic(at.x, at.y, knob.Width(), knob.Height(), knob, 0, 0, over);
  g.DrawBevel({0, 0, w, h}, 1, AppearanceColors[acBtnShadow], AppearanceColors[acBtnHighlight], copy);
  g.FrameRect({1, 1, w - 1, h - 1}, 1, AppearanceColors[ac3DDkShadow], copy);
}

// Sets the position directly, without SetPos's unchanged test, so every press and move reports,
// even at the same point.
void TTrackArea::TakePoint(int32_t x, int32_t y) {
  float h = 0.5f, v = 0.5f;
  PointToPos(x, y, h, v);
  horzPos_ = h;
  vertPos_ = v;
  Rerender();
  if (OnChange) OnChange(this);
}

void TTrackArea::mousePressEvent(QMouseEvent* event) {
  // Only the left button on an enabled pad starts a drag. Focus moves to the focus control first;
  // for the zoom blur that is the X edit.
  if (event->button() != Qt::LeftButton || !isEnabled()) return;
  dragging_ = true;
  if (focusControl_ != nullptr) focusControl_->setFocus();
  const QPoint p = event->position().toPoint();
  TakePoint(p.x(), p.y());
}

// Moves report only between a left press and its release.
void TTrackArea::mouseMoveEvent(QMouseEvent* event) {
  if (!dragging_ || !isEnabled()) return;
  const QPoint p = event->position().toPoint();
  TakePoint(p.x(), p.y());
}

void TTrackArea::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) dragging_ = false;
}

// ---- Tiles


TFormTiles4::TFormTiles4(QWidget* parent) : TBlockDialog(FilterKey::Tiles, parent) {
  const int32_t top = 246;
  auto* shape = new QLabel(QString::fromUtf8(Tx(TextId::FilterShapeLabel)), this);
  shape->setGeometry(16, top, 60, 20);
  radS_ = new QRadioButton(QString::fromUtf8(Tx(TextId::FilterSquaresS)), this);
  radS_->setGeometry(84, top, 110, 20);
  radS_->setChecked(true);
  radT_ = new QRadioButton(QString::fromUtf8(Tx(TextId::FilterTrianglesT)), this);
  radT_->setGeometry(196, top, 110, 20);
  connect(radS_, &QRadioButton::clicked, this, [this] { Changed(radS_); });
  connect(radT_, &QRadioButton::clicked, this, [this] { Changed(radT_); });
  // Fields in order: caption, unit, min, max, step and value, giving width 8..512 with a default
  // of 32.
  SNumberRowSetup width{Tx(TextId::FilterWidthW), Tx(TextId::FilterUnitPixels), 8, 512, 1, 32};
  numW_ = std::make_unique<TNumberRow>(*this, width, 16, top + 26);
  const TextId opacityCaptions[3] = {TextId::FilterOpacity1, TextId::FilterOpacity2, TextId::FilterOpacity3};
  const TextId cellCaptions[2] = {TextId::FilterColour1, TextId::FilterColour2};
  const std::string percent = TxFormat(TextId::FilterUnitPercent);
  // Three colour rows, 26 apart from top + 52. Only the first two get captions; the third row's
  // caption place holds chk3_, at top + 104.
  for (int32_t i = 0; i < 3; ++i) {
    const int32_t y = top + 52 + 26 * i;
    if (i < 2) {
      cellLabels_[i] = new QLabel(QString::fromUtf8(Tx(cellCaptions[i])), this);
      cellLabels_[i]->setGeometry(16, y, 60, 20);
    }
    cells_[i] = new TPickerColorCell(this);
    cells_[i]->setGeometry(78, y, 28, 20);
    TPickerColorCell* cell = cells_[i];
    cell->SetOnChange([this, cell](TCustomColorCell&) { Changed(cell); });
    SNumberRowSetup opacity{Tx(opacityCaptions[i]), percent.c_str(), 0, 100, 1, 100};
    numO_[i] = std::make_unique<TNumberRow>(*this, opacity, 112, y);
    // Narrows the opacity caption from the row's 96 to 72.
    numO_[i]->Label()->setGeometry(112, y, 72, 20);
  }
  chk3_ = new QCheckBox(QString::fromUtf8(Tx(TextId::FilterColour3C)), this);
  chk3_->setGeometry(16, top + 52 + 52, 62, 20);
  connect(chk3_, &QCheckBox::toggled, this, [this](bool) { Changed(chk3_); });
  // The height comes to 246 + 130 + 8 = 384.
  resize(400, top + 52 + 78 + 8);
}

TFormTiles4::~TFormTiles4() {
  // Clears the cells' callbacks so none calls back into the dialog as it goes.
  for (TPickerColorCell* cell : cells_) cell->SetOnChange(nullptr);
}

void TFormTiles4::SetCellColour(int32_t i, uint32_t pixel) { SetCellPixel(cells_[i], pixel); }
uint32_t TFormTiles4::CellColour(int32_t i) const { return CellPixel(cells_[i]); }

// The third colour and its opacity are usable only while the check is on.
void TFormTiles4::UpdateColor3Enabled() {
  const bool on = chk3_->isChecked();
  cells_[2]->setEnabled(on);
  numO_[2]->SetEnabled(on);
}

void TFormTiles4::ReadControls() {
  STilesDialogValues v;
  v.squares = radS_->isChecked();
  v.width = numW_->Value();
  for (int32_t i = 0; i < 3; ++i) {
    v.colours[i] = CellColour(i);
    v.opacity[i] = numO_[i]->Value();
  }
  v.third = chk3_->isChecked();
  BuildTilesBlock(v, current_);
}

void TFormTiles4::LoadControls() {
  const SFilterMemory& m = FilterMemory(FilterKey::Tiles);
  uint32_t fore = 0, back = 0;
  // Uses the tool colours when there are any; otherwise it uses colours 0 and 1 of the remembered
  // block.
  ToolColoursOr(fore, back, TilesBlockColour(m.block, 0), TilesBlockColour(m.block, 1));
  const STilesDialogValues v = LoadTilesDialog(fore, back);
  (v.squares ? radS_ : radT_)->setChecked(true);
  numW_->Load(v.width);
  for (int32_t i = 0; i < 3; ++i) {
    numO_[i]->Load(v.opacity[i]);
    SetCellColour(i, v.colours[i]);
  }
  chk3_->setChecked(v.third);
  // toggled fires only on a change, so this call also covers a check that kept its state.
  UpdateColor3Enabled();
  SetPreviewOn(v.preview);
}

int32_t TFormTiles4::ControlChanged(const void* sender) {
  // Number rows return 2, the radios, cells and check return 1, and anything else returns 0.
  if (numW_->Sync(sender)) return 2;
  for (auto& row : numO_) {
    if (row->Sync(sender)) return 2;
  }
  if (sender == radS_ || sender == radT_) return 1;
  for (TPickerColorCell* cell : cells_) {
    if (sender == cell) return 1;
  }
  if (sender == chk3_) {
    UpdateColor3Enabled();
    return 1;
  }
  return 0;
}

void TFormTiles4::Confirmed() { ConfirmBlockDialog(FilterKey::Tiles, current_, IsPreviewOn()); }

// ---- Zoom blur

TFormRadialBlur4::TFormRadialBlur4(QWidget* parent) : TBlockDialog(FilterKey::RadialBlur, parent) {
  const int32_t top = 246;
  // The amount runs 1..100 with a default of 1.
  SNumberRowSetup amount{Tx(TextId::FilterAmountA), Tx(TextId::FilterUnitPixels), 1, 100, 1, 1};
  numA_ = std::make_unique<TNumberRow>(*this, amount, 16, top);
  auto* centre = new QLabel(QString::fromUtf8(Tx(TextId::FilterCentreLabel)), this);
  centre->setGeometry(16, top + 26, 60, 20);
  SNumberRowSetup x{Tx(TextId::FilterCentreX), Tx(TextId::FilterUnitPixels), -128, 128, 1, 0};
  // The centre rows have no bars; the pad stands in for them. Their ±128 range holds until
  // LoadControls resets it.
  x.track = false;
  SNumberRowSetup y{Tx(TextId::FilterCentreY), Tx(TextId::FilterUnitPixels), -128, 128, 1, 0};
  y.track = false;
  numL_ = std::make_unique<TNumberRow>(*this, x, 16, top + 52);
  numT_ = std::make_unique<TNumberRow>(*this, y, 16, top + 78);
  pad_ = new TTrackArea(this);
  pad_->setGeometry(200, top + 26, 76, 76);
  pad_->SetFocusControl(numL_->Edit());
  pad_->OnChange = [this](TTrackArea* pad) { Changed(pad); };
  resize(344, top + 26 + 76 + 8);
}

TFormRadialBlur4::~TFormRadialBlur4() { pad_->OnChange = nullptr; }

void TFormRadialBlur4::ReadControls() {
  BuildZoomBlurBlock(numA_->Value(), numL_->Value(), numT_->Value(), alphaProtect_, current_);
}

void TFormRadialBlur4::LoadControls() {
  // Without a core the bounds default to 256 × 256.
  const TRect bounds = HasCore() ? Core()->Bounds() : TRect{0, 0, 256, 256};
  opened_ = LoadZoomBlurDialog(bounds);
  numA_->Load(opened_.amount);
  SetPreviewOn(opened_.preview);
  const float w = static_cast<float>(opened_.boundsWidth) / 2, h = static_cast<float>(opened_.boundsHeight) / 2;
  // Each centre runs half the bounds either way; for example, 640 wide gives -320..320.
  numL_->Num().SetRange(nullptr, 0, -w, w);
  numT_->Num().SetRange(nullptr, 0, -h, h);
  // Recentres the pad, which reports through Changed if it moved.
  pad_->SetPos(0.5f, 0.5f);
  // The alpha protection is read once at load and used by every later ReadControls.
  alphaProtect_ = AlphaProtect();
}

int32_t TFormRadialBlur4::ControlChanged(const void* sender) {
  if (numA_->Sync(sender)) return 2;
  // The pad's fractions become the centre models' positions; a change in either centre model moves
  // the pad back to match.
  if (sender == pad_) {
    numL_->Num().SetPosition(pad_->HorzPos());
    numT_->Num().SetPosition(pad_->VertPos());
    return 2;
  }
  if (sender == &numL_->Num() || sender == &numT_->Num()) {
    pad_->SetPos(numL_->Num().GetPosition(), numT_->Num().GetPosition());
    return 2;
  }
  return 0;
}

void TFormRadialBlur4::Confirmed() {
  // Passes the bounds that were recorded when the dialog loaded.
  ConfirmZoomBlurDialog(current_, opened_.boundsWidth, opened_.boundsHeight, IsPreviewOn());
}

bool RunTilesDialog(CFlt4Core& core, const FilterModalRunner& runner, void* block) {
  return RunBlockDialog<TFormTiles4>(core, runner, block);
}

bool RunRadialBlurDialog(CFlt4Core& core, const FilterModalRunner& runner, void* block) {
  return RunBlockDialog<TFormRadialBlur4>(core, runner, block);
}

}  // namespace tf
