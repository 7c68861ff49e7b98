/*
 * Runs the floor filter's dialog: nine adjust numbers, fog controls and a group choosing each of
 * two textures, either from the layer or from a picture file. Two SFltFloor blocks each point at
 * their own pair of images in textures_. ReadControls turns the controls into current_'s values.
 * The preview base copies current_ into applied_ through SetAppliedParams. The texture buttons
 * reach BrowseTexture or ReleaseTexture through ControlChanged, and fromFile_ records which source
 * each texture came from. Confirmed stores the block, and RunFloorDialog hands it to the caller
 * with CopyFloorBlock.
 */
#include "filters/qt/FloorDialog.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <cstring>

#include "program/AppProfile.h"
#include "document/LayerData.h"
#include "files/ImageFiles.h"
#include "filters/FilterCore.h"
#include "filters/Floor.h"
#include "filters/FilterDialogValues.h"
#include "paper/Paper.h"
#include "platform/FileDialog.h"
#include "platform/ResourceText.h"
#include "platform/Warning.h"
#include "platform/qt/QtHosts.h"
#include "controls/ColorValue.h"
#include "controls/NumMngr.h"
#include "controls/qt/ColorCells.h"
#include "controls/qt/GraphicTrackbar.h"

namespace tf {

namespace {

QString Q(TextId id) { return QString::fromUtf8(Tx(id)); }

}  // namespace

TFormFloor4::TFormFloor4(QWidget* parent) : TFormFilterPreview(parent) {
  setWindowTitle(Q(TextId::FloorCaption));
  // Both blocks are set up before their image pointers are wired below, so the wiring is not
  // overwritten by the initialisation.
  InitFloorBlock(current_);
  InitFloorBlock(applied_);
  // Every texture gets the fixed square size before any block points at it, so the ceiling and
  // floor images of both blocks start out the same size.
  for (TMTC& t : textures_) t.Resize(kFloorTextureSide, kFloorTextureSide);
  current_.ceiling.image = &textures_[0];
  current_.floor.image = &textures_[1];
  applied_.ceiling.image = &textures_[2];
  applied_.floor.image = &textures_[3];
  // Every control change funnels into the base's guarded Changed with the control itself as
  // sender, which is how ControlChanged tells the controls apart.
  const auto changed = [this](const void* sender) { Changed(sender); };
  struct Row {
    TextId caption;
    const char* unit;
    SNumMngrProps props;
    bool centre;
  };
  const std::string percent = TxFormat(TextId::FloorUnitPercent);
  // The rows are indexed by the Number enum, so their order must match kX..kO.
  const Row rows[kNumbers] = {
      {TextId::FloorX, nullptr, AdjustNumberProps(-999, 999, 0, 1, true, 50), true},
      {TextId::FloorY, nullptr, AdjustNumberProps(-100, 100, 0, 1, true, 0), true},
      {TextId::FloorZ, nullptr, AdjustNumberProps(-999, 999, 0, 1, false, 50), false},
      {TextId::FloorHeadingH, Tx(TextId::FloorUnitDegrees), AdjustNumberProps(-999, 999, 0, 1, true, 180), true},
      {TextId::FloorTiltI, Tx(TextId::FloorUnitDegrees), AdjustNumberProps(-999, 999, 0, 1, true, 90), true},
      {TextId::FloorProjectionS, nullptr, AdjustNumberProps(0, 400, 100, 1, false, 0), false},
      {TextId::FloorCeilingE, nullptr, AdjustNumberProps(0, 400, 100, 1, false, 0), false},
      {TextId::FloorFogDistanceD, nullptr, AdjustNumberProps(0, 100, 50, 1, false, 0), false},
      {TextId::FloorFogOpacityO, percent.c_str(), AdjustNumberProps(0, 100, 100, 1, false, 0), false},
  };
  // Only the first seven rows (up to kD) go in the right-hand column, at 26-pixel steps: row 3
  // lands at y = 8 + 78 = 86. Fog distance and opacity are placed inside the fog group further
  // down.
  for (int32_t i = 0; i < kD; ++i)
    MakeAdjustNumber(numbers_[i], this, Tx(rows[i].caption), rows[i].unit, rows[i].props, "%1.0f", rows[i].centre,
                     352, 8 + 26 * i, changed);
  chkL_ = new QCheckBox(Q(TextId::FloorKeepL), this);
  // The Keep check box takes the slot just below the last column row.
  chkL_->setGeometry(352, 8 + 26 * kD, 240, 20);
  chkL_->setChecked(true);

  auto* fog = new QGroupBox(Q(TextId::FloorFogGroup), this);
  fog->setGeometry(16, 300, 320, 130);
  radC_ = new QRadioButton(Q(TextId::FloorFogColourC), fog);
  radC_->setGeometry(8, 20, 70, 20);
  radC_->setChecked(true);
  radT_ = new QRadioButton(Q(TextId::FloorFogTransparentT), fog);
  radT_->setGeometry(8, 44, 70, 20);
  cell_ = new TPickerColorCell(fog);
  cell_->setGeometry(82, 20, 40, 20);
  chkI_ = new QCheckBox(Q(TextId::FloorInfiniteN), fog);
  chkI_->setGeometry(140, 20, 120, 20);
  chkI_->setChecked(true);
  // Fog distance is made without a unit, even though its row has a unit field.
  MakeAdjustNumber(numbers_[kD], fog, Tx(rows[kD].caption), nullptr, rows[kD].props, "%1.0f", false, 8, 72, changed);
  MakeAdjustNumber(numbers_[kO], fog, Tx(rows[kO].caption), rows[kO].unit, rows[kO].props, "%1.0f", false, 8, 98,
                   changed);

  auto* textures = new QGroupBox(Q(TextId::FloorTextureGroup), this);
  textures->setGeometry(352, 280, 252, 84);
  chkR_ = new QCheckBox(Q(TextId::FloorCeilingR), textures);
  chkR_->setGeometry(8, 22, 70, 20);
  chkR_->setChecked(true);
  chkF_ = new QCheckBox(Q(TextId::FloorFloorF), textures);
  chkF_->setGeometry(8, 52, 70, 20);
  chkF_->setChecked(true);
  const TextId captions[4] = {TextId::FloorBrowseB, TextId::FloorReleaseM, TextId::FloorBrowseW,
                              TextId::FloorReleaseV};
  for (int32_t i = 0; i < 4; ++i) {
    buttons_[i] = new QPushButton(Q(captions[i]), textures);
    // The remainder i % 2 picks the column (browse, then release) and i / 2 picks the row
    // (ceiling, then floor). For example, i = 3 gives x = 164 and y = 50, which is the floor's
    // release button.
    buttons_[i]->setGeometry(80 + 84 * (i % 2), 20 + 30 * (i / 2), 80, 24);
    QPushButton* b = buttons_[i];
    connect(b, &QPushButton::clicked, this, [this, b] { Changed(b); });
  }
  // The release buttons start disabled because neither texture comes from a file yet.
  buttons_[1]->setEnabled(false);
  buttons_[3]->setEnabled(false);
  for (QCheckBox* c : {chkL_, chkI_, chkR_, chkF_})
    connect(c, &QCheckBox::toggled, this, [this, c](bool) { Changed(c); });
  for (QRadioButton* r : {radC_, radT_})
    connect(r, &QRadioButton::toggled, this, [this, r](bool on) {
      // A switch between the two radios toggles both of them. Only the one turning on reports, so
      // the switch yields a single Changed.
      if (on) Changed(r);
    });
  cell_->SetOnChange([this](TCustomColorCell&) { Changed(cell_); });
  CheckBoxPreview()->move(16, 440);
  resize(700, 470);
}

// The adjust numbers are released and the cell's callback is cleared, so no change handler reaches
// a half-destroyed dialog.
TFormFloor4::~TFormFloor4() {
  for (SAdjustNumber& n : numbers_) ReleaseAdjustNumber(n);
  cell_->SetOnChange(nullptr);
}

void TFormFloor4::SetAppliedParams(const void* block) {
  // CopyFloorBlock copies the block, including its textures, rather than the raw bytes.
  CopyFloorBlock(applied_, *static_cast<const SFltFloor*>(block));
}

void TFormFloor4::ReadControls() {
  SFloorDialogValues v;
  v.x = Num(kX).Value();
  v.y = Num(kY).Value();
  v.z = Num(kZ).Value();
  v.heading = Num(kH).Value();
  v.tilt = Num(kP).Value();
  v.projection = Num(kS).Value();
  v.ceiling = Num(kE).Value();
  v.fogDistance = Num(kD).Value();
  v.fogOpacity = Num(kO).Value();
  SColorValue colour{};
  cell_->GetColor(colour);
  // The fog colour is always stored fully opaque (alpha 255).
  v.fogColour = ColorValueToBGRA(colour, 255);
  v.keep = chkL_->isChecked();
  v.transparent = radT_->isChecked();
  v.infinite = chkI_->isChecked();
  v.useCeiling = chkR_->isChecked();
  v.useFloor = chkF_->isChecked();
  v.ceilingFromFile = fromFile_[0];
  v.floorFromFile = fromFile_[1];
  // The flags and numbers above are gathered first and then turned into the block's values in one
  // call.
  BuildFloorValues(v, current_.values);
}

void TFormFloor4::LoadControls() {
  const CLayerData* layer = Core()->Layer();
  const int32_t resolution = Core()->Paper().resolution;
  // Both textures are filled from the layer over the core's bounds, but only when the layer has a
  // store. Otherwise they keep their earlier contents.
  if (layer != nullptr && layer->Store() != nullptr)
    for (int32_t i = 0; i < 2; ++i) SetFloorTextureFromStore(current_, i, *layer->Store(), Core()->Bounds(), resolution);
  // The Preview box starts in the state remembered from the filter's last run.
  SetPreviewOn(FilterPreviewMemory(FilterKey::Floor));
}

void TFormFloor4::UpdateEnabling() {
  buttons_[0]->setEnabled(chkR_->isChecked());
  // A texture can be released back to the layer only when it is in use and currently comes from a
  // file.
  buttons_[1]->setEnabled(chkR_->isChecked() && fromFile_[0]);
  buttons_[2]->setEnabled(chkF_->isChecked());
  buttons_[3]->setEnabled(chkF_->isChecked() && fromFile_[1]);
  // One texture always stays in use.
  chkF_->setEnabled(chkR_->isChecked());
  chkR_->setEnabled(chkF_->isChecked());
  // The colour cell only matters for coloured fog, so it is disabled while Transparent is chosen.
  cell_->setEnabled(radC_->isChecked());
}

// Returns 2 when an adjust number followed the sender, and 1 for any other handled control. It
// returns 0 for an unknown sender or a texture action that failed or was cancelled.
int32_t TFormFloor4::ControlChanged(const void* sender) {
  for (SAdjustNumber& n : numbers_)
    if (FollowAdjustNumber(n, sender)) return 2;
  if (sender == radC_ || sender == radT_) {
    UpdateEnabling();
    return 1;
  }
  if (sender == cell_ || sender == chkI_ || sender == chkL_) return 1;
  if (sender == chkR_ || sender == chkF_) {
    UpdateEnabling();
    return 1;
  }
  for (int32_t i = 0; i < 4; ++i) {
    if (sender != buttons_[i]) continue;
    // Here i / 2 gives the texture (0 ceiling, 1 floor) and an even i means browse. For example, i
    // = 3 releases the floor and sets fromFile_[1] to false.
    const int32_t index = i / 2;
    const bool ok = i % 2 == 0 ? BrowseTexture(index) : ReleaseTexture(index);
    // On failure the flag and the enabling stay as they were.
    if (!ok) return 0;
    fromFile_[index] = i % 2 == 0;
    UpdateEnabling();
    return 1;
  }
  return 0;
}

bool TFormFloor4::BrowseTexture(int32_t index) {
  std::string path;
  // A cancelled file dialog returns false without a warning.
  if (!ExecuteFileDialog(path, kFileDialogOpenImage, "", &AppProfile().loadPath, nullptr, HandleOfWidget(this))) {
    return false;
  }
  int32_t resolution = 0;
  std::unique_ptr<TMTC> picture = LoadImageFile(path, &resolution);
  // A failure to load the file, an invalid image, or a rejected texture all lead to the same
  // warning. The whole picture is used as the texture's source area.
  if (picture == nullptr || !picture->IsValid() ||
      !SetFloorTextureFromImage(current_, index, *picture, TRect{0, 0, picture->Width(), picture->Height()}, path,
                                resolution)) {
    ShowWarningBox(TxFormat(TextId::FloorCannotOpen, path.c_str()), HandleOfWidget(this), nullptr);
    return false;
  }
  return true;
}

bool TFormFloor4::ReleaseTexture(int32_t index) {
  // Without a core or a layer store there is nothing to release to, and the texture stays as it
  // is.
  const CLayerData* layer = HasCore() ? Core()->Layer() : nullptr;
  if (layer == nullptr || layer->Store() == nullptr) return false;
  const TPaper& paper = Core()->Paper();
  // The rectangle is the canvas placed at the layer's offset. For example, offset (10, 20) with an
  // 800×600 canvas gives {10, 20, 810, 620}.
  const TRect canvas{layer->offsetX, layer->offsetY, layer->offsetX + paper.canvasWidth,
                     layer->offsetY + paper.canvasHeight};
  return SetFloorTextureFromStore(current_, index, *layer->Store(), canvas, paper.resolution);
}

void TFormFloor4::Confirmed() {
  RememberFilterBlock(FilterKey::Floor, &current_, kBlockFloor);
  // The Preview box's state is remembered so that the next LoadControls restores it.
  FilterPreviewMemory(FilterKey::Floor) = IsPreviewOn();
}

bool RunFloorDialog(CFlt4Core& core, const FilterModalRunner& runner, void* block) {
  auto dialog = std::make_unique<TFormFloor4>(FilterDialogParent(core));
  // The block carries pictures and paths: copied as such, not as bytes.
  if (!RunFormFilter(*dialog, core, runner, nullptr)) return false;
  // A null block still counts as success once the dialog was confirmed. Otherwise the result is
  // whether the block copy succeeded.
  return block == nullptr || CopyFloorBlock(*static_cast<SFltFloor*>(block), dialog->Current());
}

}  // namespace tf
