/*
 * Builds the Qt side of the brush and nib editor, where every control edits a field of a core
 * object and the core pushes its state back. Each frame writes a control's new value into its
 * core's mirrored field and calls ValueChange with a sender tag. The core then calls OnRefresh,
 * which runs the frame's Refresh to put every field back into the controls, while a busy flag
 * makes the controls' own change events return at once. The dialog keeps both frames for its
 * lifetime but rebuilds its list view, and the tab strip in brush mode, each time SetMode switches
 * mode. The services class opens the dialog modally from the brush and nib lists, and
 * InstallBrushEditor registers it as both lists' services.
 */
#include "editors/qt/BrushEditor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>

#include "program/AppProfile.h"
#include "toolwindow/NibListCore.h"
#include "toolwindow/PenMethodListCore.h"
#include "files/ImageFiles.h"
#include "paint/NibPreset.h"
#include "paint/PaintParam.h"
#include "paper/Paper.h"
#include "paper/PaperEventFile.h"
#include "toolwindow/qt/NibListView.h"
#include "toolwindow/qt/PenMethodListView.h"
#include "platform/Debug.h"
#include "platform/FileDialog.h"
#include "platform/ResourceText.h"
#include "platform/Text.h"
#include "platform/Warning.h"
#include "platform/qt/QtHosts.h"
#include "raster/FlatImage.h"
#include "raster/MemoryGraphic.h"
#include "controls/ToolGlyphs.h"
#include "controls/qt/GlyphLabel.h"
#include "controls/qt/GraphicTrackbar.h"
#include "controls/qt/ItemPicker.h"
#include "controls/qt/NumEdits.h"
#include "controls/qt/PresetPreview.h"
#include "controls/qt/PressureGamma.h"
#include "controls/qt/SmallControls.h"
#include "controls/qt/UiAppearance.h"

namespace tf {

namespace {

// Fetches the resource text for id and converts it from UTF-8 into a QString.
QString Q(TextId id) { return QString::fromUtf8(Tx(id)); }

// Guards the controls' own change events while the core's state is put into them.
class Refreshing {
 public:
  // ScopedBusy holds the frame's refreshing_ flag for the guard's lifetime, so every control
  // handler that checks refreshing_ does nothing while Refresh runs.
  explicit Refreshing(bool& flag) : busy_(flag) {}

 private:
  ScopedBusy busy_;
};

QGroupBox* Group(QWidget* parent, TextId caption, const QRect& bounds) {
  auto* group = new QGroupBox(Q(caption), parent);
  group->setGeometry(bounds);
  return group;
}

// A buddy makes the label's mnemonic move focus to that widget. Number rows pass their edit as the
// buddy.
QLabel* Label(QWidget* parent, const QString& text, const QRect& bounds, QWidget* buddy = nullptr) {
  auto* label = new QLabel(text, parent);
  label->setGeometry(bounds);
  if (buddy != nullptr) label->setBuddy(buddy);
  return label;
}

// The edit is bound to the model through SetAssociate, and the format string decides how many
// decimals it shows, for example "%1.1f" for the radius and "%1.0f" for percentages.
TNumEdit* NumEdit(QWidget* parent, TNumMngr& model, const char* format, const QRect& bounds) {
  auto* edit = new TNumEdit(parent);
  edit->setGeometry(bounds);
  edit->SetAssociate(&model);
  edit->SetFormatString(format);
  return edit;
}

TtFGlyphLabel* Glyph(QWidget* parent, TtFGlyphType type, const QRect& bounds) {
  auto* glyph = new TtFGlyphLabel(parent);
  glyph->setGeometry(bounds);
  glyph->SetGlyphType(type);
  return glyph;
}

// One number row: glyph (none for tgNone), caption, edit and unit at the given columns.
struct SRowColumns {
  // These are x positions and widths inside the parent group box. Every row in a group shares one
  // of these, so the columns line up.
  int glyphX, labelX, labelWidth, editX, editWidth, unitX;
};
struct SNumberRow {
  TNumEdit* edit = nullptr;
  QLabel* caption = nullptr;
  QLabel* unit = nullptr;
  TtFGlyphLabel* glyph = nullptr;
};
SNumberRow NumberRow(QWidget* parent, TNumMngr& model, const char* format, const QString& caption,
                     const QString& unit, int32_t glyph, const SRowColumns& at, int32_t y) {
  SNumberRow row;
  row.edit = NumEdit(parent, model, format, {at.editX, y, at.editWidth, 18});
  row.caption = Label(parent, caption, {at.labelX, y + 2, at.labelWidth, 14}, row.edit);
  row.unit = Label(parent, unit, {at.unitX, y + 2, 20, 14});
  if (glyph >= 0) row.glyph = Glyph(parent, static_cast<TtFGlyphType>(glyph), {at.glyphX, y - 2, 24, 22});
  return row;
}

// The sunken box the bitmap nib and the texture are shown in: the frame, the grey-text fill and,
// when there is one, the core's picture of the box (its inner area, the nib or texture centred on
// the appearance background).
void PaintSunkenBox(QWidget* box, const TMTC* picture) {
  // The outer pixel ring is a bevel, with shadow on the top and left and highlight on the bottom
  // and right. A frame line is drawn one pixel in, and the fill starts two pixels in. For the
  // 96x64 nib box the inner area is 92x60 at (2,2).
  QPainter painter(box);
  const QRect r = box->rect();
  painter.setPen(AppearanceColor(acBtnShadow));
  painter.drawLine(r.topLeft(), r.topRight());
  painter.drawLine(r.topLeft(), r.bottomLeft());
  painter.setPen(AppearanceColor(acBtnHighlight));
  painter.drawLine(r.bottomLeft(), r.bottomRight());
  painter.drawLine(r.topRight(), r.bottomRight());
  painter.setPen(AppearanceColor(acWindowFrame));
  painter.drawRect(r.adjusted(1, 1, -2, -2));
  const QRect inner = r.adjusted(2, 2, -2, -2);
  painter.fillRect(inner, AppearanceColor(acGrayText));
  // Without a valid picture the box shows only the grey fill.
  if (picture == nullptr || !picture->IsValid()) return;
  // Windows show the picture's colours; its alpha is not used.
  const QImage image(reinterpret_cast<const uchar*>(picture->Bits()), picture->Width(), picture->Height(),
                     4 * picture->Width(), QImage::Format_RGB32);
  // The QImage wraps the picture's pixels with rows of 4 * Width bytes, so a 92-pixel-wide picture
  // gives 368-byte rows. It is drawn at the inner top-left corner, with no scaling or clipping to
  // the inner area.
  painter.drawImage(inner.topLeft(), image);
}

// The picture open dialog over the editor that asks (it stays on top of the main window: a dialog
// of no owner would open behind it).
bool AskImageFile(std::string& path, QWidget* asker) {
  // The dialog starts in the profile's last load folder. The profile is updated with the folder
  // the dialog returns only when a file was chosen, so cancelling keeps the old folder.
  CAppProfile& profile = AppProfile();
  std::string folder = profile.loadPath;
  if (!ExecuteFileDialog(path, kFileDialogOpenImage, "", &folder, nullptr, HandleOfWidget(asker->window()))) {
    return false;
  }
  profile.loadPath = folder;
  return true;
}

// There is one name per type combo item, in item order, so a combo index equals core_.typeIndex.
constexpr TextId kKindNames[9] = {TextId::BrushKind9,  TextId::BrushKind10, TextId::BrushKind11,
                                  TextId::BrushKind12, TextId::BrushKind13, TextId::BrushKind14,
                                  TextId::BrushKind15, TextId::BrushKind16, TextId::BrushKind17};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Nib frame

TFramePenNibEditor::TFramePenNibEditor(CNibFrameCore& core, const ActivePictureSource& activePicture,
                                       QWidget* parent)
    : QWidget(parent), core_(core), activePicture_(activePicture) {
  // The frame's 384x380 size matches the place FrameBounds gives the frames in the dialog.
  resize(384, 380);
  // Shape.
  QGroupBox* shape = Group(this, TextId::NibGroupShape, {0, 0, 384, 136});
  // Columns are glyph at 6, caption at 32 (78 wide), edit at 112 (52 wide) and unit at 168. The
  // rows go 26 px apart from y 20 down to 98.
  const SRowColumns shapeRow{6, 32, 78, 112, 52, 168};
  const SNumberRow radius =
      NumberRow(shape, core_.numRadius, "%1.1f", Q(TextId::NibEditorRadiusLabel), "px", tgNibRadius, shapeRow, 20);
  edtRadius_ = radius.edit;
  radiusUnit_ = radius.unit;
  // The scale edit takes the same place as the radius edit. Refresh shows only one of them, the
  // scale edit when the nib has an image and the radius edit otherwise.
  edtScale_ = NumEdit(shape, core_.numScale, "%1.0f", {112, 20, 52, 18});
  edtScale_->hide();
  NumberRow(shape, core_.numMinRad, "%1.0f", Q(TextId::NibMinRadLabel), "%", tgNibMinRadius, shapeRow, 46);
  NumberRow(shape, core_.numAspect, "%1.0f", Q(TextId::NibAspectLabel), "%", -1, shapeRow, 72);
  edtDegree_ = NumberRow(shape, core_.numDegree, "%1.0f", Q(TextId::NibDegreeLabel), QString::fromUtf8("°"), tgDegree,
                         shapeRow, 98)
                   .edit;
  // The three straight sliders line up with the radius, minimum and aspect rows. The fourth
  // control is a clockwise 36x36 dial beside the degree row.
  const QRect sliderBounds[3] = {{192, 20, 180, 18}, {192, 46, 180, 18}, {192, 72, 180, 18}};
  // Index i ties together one slider, the field it writes and its sender tag: 0 size, 1 minimum, 2
  // aspect, 3 degree dial. Refresh reads sliders_[] in the same order.
  for (int32_t i = 0; i < 4; ++i) {
    auto* slider = new TGraphicTrackbar(shape);
    if (i < 3) {
      slider->setGeometry(sliderBounds[i]);
    } else {
      slider->SetOrientation(TGraphicTrackbarOrientation::gtClockWise);
      slider->setGeometry(192, 94, 36, 36);
    }
    static constexpr NibFrameSender kSenders[4] = {NibFrameSender::kSizeSlider, NibFrameSender::kMinSlider,
                                                   NibFrameSender::kAspectSlider, NibFrameSender::kDegreeDial};
    // The lambda captures i by value, so each slider writes only its own core field before
    // ValueChange.
    slider->OnChange = [this, i](TGraphicTrackbar* s) {
      if (refreshing_) return;
      float* fields[4] = {&core_.sizeSlider, &core_.minSlider, &core_.aspectSlider, &core_.degreeDial};
      *fields[i] = s->GetPosition();
      core_.ValueChange(kSenders[i]);
    };
    sliders_[i] = slider;
  }

  // Distribution.
  QGroupBox* dist = Group(this, TextId::NibGroupDistribution, {0, 142, 384, 140});
  pad_ = new TAirMapControl(dist);
  pad_->setGeometry(8, 20, 100, 100);
  // The pad's kind and point are copied into the core together before the single ValueChange call.
  pad_->OnChange = [this](TAirMapControl* pad) {
    if (refreshing_) return;
    core_.padKind = pad->Kind();
    core_.padX = pad->X();
    core_.padY = pad->Y();
    core_.ValueChange(NibFrameSender::kPad);
  };
  for (int32_t i = 0; i < 6; ++i) {
    auto* button = new TItemButton(dist);
    // The buttons form a 3 by 2 grid with a 30 px pitch. For example, i = 4 lands at x 146, y 50.
    button->setGeometry(116 + (i % 3) * 30, 20 + (i / 3) * 30, 28, 28);
    button->SetGroupIndex(1);
    const uint8_t kind = kNibKindButtons[i];
    // Each button draws a preview of its own kind over the face, inset 2 px. The colour follows
    // the button's enabled and down state, so it repaints to match.
    button->OnRenderItem = [kind](TItemPicker* b, TMemoryGraphic& item) {
      const TRect face{2, 2, item.Width() - 2, item.Height() - 2};
      // The glyph colours of the appearance: grey text disabled, highlight pressed, else window text.
      const uint32_t colour =
          AppearanceColors[!b->isEnabled() ? acGrayText : b->GetDown() ? acHighlight : acWindowText];
      DrawAirMapPreview(item, face, kind, colour, 0, 0);
    };
    button->OnDown = [this, kind](TItemPicker* b) {
      // Only a press is acted on, not a button going up, so one choice gives one ValueChange for
      // that button's kind.
      if (refreshing_ || !b->GetDown()) return;
      core_.buttonKind = kind;
      core_.ValueChange(NibFrameSender::kKindButton);
    };
    kindButtons_[i] = button;
  }
  const SRowColumns distRow{208, 232, 56, 290, 48, 342};
  NumberRow(dist, core_.numFlat, "%1.0f", Q(TextId::NibFlatLabel), "%", tgFlat, distRow, 20);
  NumberRow(dist, core_.numAdd, "%1.0f", Q(TextId::NibAddLabel), "%", tgAdd, distRow, 46);
  chkAntiAlias_ = new QCheckBox(Q(TextId::NibAntiAlias), dist);
  chkAntiAlias_->setGeometry(140, 112, 220, 18);
  Glyph(dist, tgAntiAlias, {116, 110, 24, 22});
  // toggled also fires when Refresh calls setChecked. The refreshing_ check keeps that from
  // reaching the core.
  connect(chkAntiAlias_, &QCheckBox::toggled, this, [this](bool on) {
    if (refreshing_) return;
    core_.antiAlias = on;
    core_.ValueChange(NibFrameSender::kAntiAlias);
  });

  // Bitmap.
  QGroupBox* bitmap = Group(this, TextId::NibGroupBitmap, {0, 288, 384, 92});
  shapeBox_ = new QWidget(bitmap);
  shapeBox_->setGeometry(8, 20, 96, 64);
  // The core is told the box's size before the first paint, and eventFilter keeps it current on
  // resize, so the core's preview is built for the box it fills.
  core_.SetBoxSize(shapeBox_->width(), shapeBox_->height());
  // The box has no paint code of its own. Its paint and resize events reach this frame's
  // eventFilter.
  shapeBox_->installEventFilter(this);
  btnLoad_ = new QPushButton(Q(TextId::NibShapeLoad), bitmap);
  btnLoad_->setGeometry(116, 20, 130, 20);
  btnCreate_ = new QPushButton(Q(TextId::NibShapeCreate), bitmap);
  btnCreate_->setGeometry(116, 42, 130, 20);
  btnRemove_ = new QPushButton(Q(TextId::NibShapeRemove), bitmap);
  btnRemove_->setGeometry(116, 64, 130, 20);
  // With auto-default off, these buttons do not become the dialog's default button when focused,
  // so Enter does not press them.
  for (QPushButton* b : {btnLoad_, btnCreate_, btnRemove_}) b->setAutoDefault(false);
  // Making a nib from the document is possible only when a picture source was given, which
  // PictureOf does only when a document was active as the editor opened.
  btnCreate_->setEnabled(static_cast<bool>(activePicture_));
  connect(btnLoad_, &QPushButton::clicked, this, [this] { LoadPicture(); });
  connect(btnCreate_, &QPushButton::clicked, this, [this] { CreateFromDocument(); });
  connect(btnRemove_, &QPushButton::clicked, this, [this] {
    // Passing null clears the nib's image. OnChange runs whatever SetImageFromPicture returns,
    // unlike loading, which calls OnChange only when the image was set.
    core_.SetImageFromPicture(nullptr);
    if (core_.OnChange) core_.OnChange();
  });

  // The core calls back into this frame after each change. The destructor clears the callback so
  // the core never calls a deleted frame.
  core_.OnRefresh = [this] { Refresh(); };
  Refresh();
}

TFramePenNibEditor::~TFramePenNibEditor() { core_.OnRefresh = nullptr; }

void TFramePenNibEditor::Refresh() {
  Refreshing guard(refreshing_);
  // When there is an image, the size row shows the scale edit in percent instead of the radius in
  // pixels, and the size slider is enabled only if the scale is editable.
  const bool image = core_.HasImage();
  edtRadius_->setVisible(!image);
  edtScale_->setVisible(image);
  edtScale_->setEnabled(core_.scaleEditable);
  sliders_[0]->setEnabled(!image || core_.scaleEditable);
  radiusUnit_->setText(image ? "%" : "px");
  sliders_[0]->SetPosition(core_.sizeSlider);
  sliders_[1]->SetPosition(core_.minSlider);
  sliders_[2]->SetPosition(core_.aspectSlider);
  sliders_[3]->SetPosition(core_.degreeDial);
  pad_->SetParams(core_.padKind, core_.padX, core_.padY);
  for (int32_t i = 0; i < 6; ++i) {
    // Only the button whose kind matches buttonKind is pressed, and only if it is not already
    // down. If no button matches, none is changed.
    if (kNibKindButtons[i] == core_.buttonKind && !kindButtons_[i]->GetDown()) kindButtons_[i]->SetDown(true);
  }
  chkAntiAlias_->setChecked(core_.antiAlias);
  btnRemove_->setEnabled(image);
  // update() queues a paint of the box, which eventFilter draws from the core's current preview.
  shapeBox_->update();
}

bool TFramePenNibEditor::eventFilter(QObject* watched, QEvent* event) {
  if (watched == shapeBox_ && event->type() == QEvent::Resize) {
    // A resize is passed on to the base class after the core learns the new size.
    core_.SetBoxSize(shapeBox_->width(), shapeBox_->height());
  } else if (watched == shapeBox_ && event->type() == QEvent::Paint) {
    PaintSunkenBox(shapeBox_, core_.HasImage() ? &core_.Preview() : nullptr);
    // Returning true stops the paint event here, after the box has been drawn.
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void TFramePenNibEditor::LoadPicture() {
  std::string path;
  if (!AskImageFile(path, this)) return;
  // The loaded picture is owned here and freed when the method returns.
  std::unique_ptr<TMTC> picture = LoadImageFile(path);
  if (picture == nullptr) {
    // A failed load shows a warning with the path over the editor's window, and the nib stays
    // unchanged.
    ShowWarningBox(TxFormat(TextId::OpenImageFailed, path.c_str()), HandleOfWidget(window()), nullptr);
    return;
  }
  // OnChange runs only when the core reports that the image was set.
  if (core_.SetImageFromPicture(picture.get()) && core_.OnChange) core_.OnChange();
}

void TFramePenNibEditor::CreateFromDocument() {
  // A source is called only if one was given, and it may still return null. Either way the nib is
  // left as it was.
  std::unique_ptr<TMTC> picture = activePicture_ ? activePicture_() : nullptr;
  if (picture == nullptr) {
    DebugOut("nib editor: no document picture to make a nib of");
    return;
  }
  if (core_.SetImageFromPicture(picture.get()) && core_.OnChange) core_.OnChange();
}

// ---------------------------------------------------------------------------------------------
// Brush frame

TFramePenMtdEditor::TFramePenMtdEditor(CBrushFrameCore& core, QWidget* parent) : QWidget(parent), core_(core) {
  resize(384, 380);
  QGroupBox* general = Group(this, TextId::BrushGroupGeneral, {0, 0, 384, 96});
  cmbType_ = new QComboBox(general);
  cmbType_->setGeometry(80, 20, 120, 20);
  // Items are added in kKindNames order, so combo indexes follow the kind name table.
  for (TextId name : kKindNames) cmbType_->addItem(Q(name));
  Label(general, Q(TextId::BrushTypeLabel), {8, 23, 70, 14}, cmbType_);
  edtName_ = new QLineEdit(general);
  edtName_->setGeometry(80, 46, 120, 20);
  Label(general, Q(TextId::BrushNameLabel), {8, 49, 70, 14}, edtName_);
  Label(general, Q(TextId::BrushIconLabel), {210, 20, 50, 14});
  iconBox_ = new QWidget(general);
  iconBox_->setGeometry(210, 36, 52, 52);
  // As in the nib frame, the core gets the icon box's size before the first paint, and eventFilter
  // updates it on resize.
  core_.SetBoxSize(iconBox_->width(), iconBox_->height());
  iconBox_->installEventFilter(this);
  btnIconLoad_ = new QPushButton(Q(TextId::BrushIconLoad), general);
  btnIconLoad_->setGeometry(270, 36, 106, 20);
  btnIconRemove_ = new QPushButton(Q(TextId::BrushIconRemove), general);
  btnIconRemove_->setGeometry(270, 60, 106, 20);
  for (QPushButton* b : {btnIconLoad_, btnIconRemove_}) b->setAutoDefault(false);
  // QComboBox emits activated only on a user's choice, not on setCurrentIndex in Refresh.
  connect(cmbType_, &QComboBox::activated, this, [this](int index) {
    if (refreshing_) return;
    core_.typeIndex = index;
    core_.ValueChange(BrushFrameSender::kType);
  });
  // textChanged fires on programmatic setText too, so both the refreshing_ check and Refresh's
  // compare before setText matter here.
  connect(edtName_, &QLineEdit::textChanged, this, [this](const QString& text) {
    if (refreshing_) return;
    // The core keeps the name through Utf8ToCp932, and Refresh converts it back with Cp932ToUtf8
    // for display.
    core_.name = Utf8ToCp932(text.toStdString());
    core_.ValueChange(BrushFrameSender::kName);
  });
  connect(btnIconLoad_, &QPushButton::clicked, this, [this] { LoadTexture(); });
  // Removing the texture goes straight to the core, with no OnChange call from this frame.
  connect(btnIconRemove_, &QPushButton::clicked, this, [this] { core_.RemoveOwnTexture(); });

  QGroupBox* brush = Group(this, TextId::BrushGroupBrush, {0, 102, 384, 146});
  // The rows are density, spacing and three effects. The effect rows start with empty captions
  // that Refresh fills from core_.effectLabels, and only the first two rows show a "%" unit.
  TNumMngr* models[5] = {&core_.numDensity, &core_.numSpace, &core_.numEffect1, &core_.numEffect2, &core_.numEffect3};
  const QString captions[5] = {Q(TextId::BrushDensityLabel), Q(TextId::BrushSpaceLabel), "", "", ""};
  for (int32_t i = 0; i < 5; ++i) {
    // The rows are 24 px apart: y = 20, 44, 68, 92 and 116.
    const int32_t y = 20 + i * 24;
    // Refresh sets each effect row's glyph to the one for the brush's pen kind.
    static constexpr int32_t kGlyphs[5] = {tgDensity, tgBrushSpace, tgPencil4, tgPencil4, tgPencil4};
    const SNumberRow row = NumberRow(brush, *models[i], "%1.0f", captions[i], i < 2 ? "%" : "", kGlyphs[i],
                                     {6, 32, 98, 132, 48, 184}, y);
    edits_[i] = row.edit;
    labels_[i] = row.caption;
    // effectGlyphs_ holds the glyphs of rows 2 to 4 at indexes 0 to 2.
    if (i >= 2) effectGlyphs_[i - 2] = row.glyph;
    auto* slider = new TGraphicTrackbar(brush);
    slider->setGeometry(204, y, 170, 18);
    static constexpr BrushFrameSender kSenders[5] = {
        BrushFrameSender::kDensitySlider, BrushFrameSender::kSpaceSlider, BrushFrameSender::kEffect1Slider,
        BrushFrameSender::kEffect2Slider, BrushFrameSender::kEffect3Slider};
    // Slider i writes core_.sliders[i] and reports kSenders[i], so the slider order must match the
    // core's sliders array.
    slider->OnChange = [this, i](TGraphicTrackbar* s) {
      if (refreshing_) return;
      core_.sliders[i] = s->GetPosition();
      core_.ValueChange(kSenders[i]);
    };
    sliders_[i] = slider;
  }

  QGroupBox* pressure = Group(this, TextId::BrushGroupPressure, {0, 254, 384, 126});
  chkPrsRadius_ = new QCheckBox(Q(TextId::BrushPrsRadius), pressure);
  chkPrsRadius_->setGeometry(32, 20, 180, 18);
  Glyph(pressure, tgPrsRadius, {6, 18, 24, 22});
  chkPrsDensity_ = new QCheckBox(Q(TextId::BrushPrsDensity), pressure);
  chkPrsDensity_->setGeometry(32, 44, 180, 18);
  Glyph(pressure, tgPrsDensity, {6, 42, 24, 22});
  // The gamma edit is bound to numGamma, while the curve control beside it writes curveGamma
  // through its own handler.
  auto* edtGamma = NumEdit(pressure, core_.numGamma, "%1.2f", {100, 72, 52, 18});
  Label(pressure, Q(TextId::BrushGammaLabel), {32, 74, 66, 14}, edtGamma);
  curve_ = new TPressureGamma(pressure);
  curve_->setGeometry(270, 16, 100, 100);
  curve_->OnChange = [this](TPressureGamma* c) {
    if (refreshing_) return;
    core_.curveGamma = c->Gamma();
    core_.ValueChange(BrushFrameSender::kCurve);
  };
  connect(chkPrsRadius_, &QCheckBox::toggled, this, [this](bool on) {
    if (refreshing_) return;
    core_.prsRadius = on;
    core_.ValueChange(BrushFrameSender::kPrsRadius);
  });
  connect(chkPrsDensity_, &QCheckBox::toggled, this, [this](bool on) {
    if (refreshing_) return;
    core_.prsDensity = on;
    core_.ValueChange(BrushFrameSender::kPrsDensity);
  });

  core_.OnRefresh = [this] { Refresh(); };
  Refresh();
}

TFramePenMtdEditor::~TFramePenMtdEditor() { core_.OnRefresh = nullptr; }

void TFramePenMtdEditor::Refresh() {
  Refreshing guard(refreshing_);
  // setCurrentIndex does not emit activated, so this does not loop back into the core.
  cmbType_->setCurrentIndex(core_.typeIndex);
  cmbType_->setEnabled(core_.typeEnabled);
  const QString name = QString::fromUtf8(Cp932ToUtf8(core_.name).c_str());
  // setText is skipped when the text already matches, so a refresh during typing does not reset
  // the line edit's cursor.
  if (edtName_->text() != name) edtName_->setText(name);
  const TtFGlyphType glyph = PenKindToGlyph(core_.GetKind());
  for (int32_t i = 0; i < 3; ++i) {
    const bool on = core_.effectEnabled[i];
    // The label gets a mnemonic with the row's number. For example, effect 0 with label "X"
    // becomes "X(&1)", which Alt+1 reaches.
    const QString label = QString::fromUtf8(core_.effectLabels[i].c_str()) + QString("(&%1)").arg(i + 1);
    labels_[2 + i]->setText(label);
    effectGlyphs_[i]->SetGlyphType(glyph);
    // Each effect row's caption, edit, slider and glyph are enabled or disabled together by
    // effectEnabled[i].
    for (QWidget* w : std::initializer_list<QWidget*>{labels_[2 + i], edits_[2 + i], sliders_[2 + i], effectGlyphs_[i]}) {
      w->setEnabled(on);
    }
  }
  for (int32_t i = 0; i < 5; ++i) sliders_[i]->SetPosition(core_.sliders[i]);
  curve_->SetGamma(core_.curveGamma);
  chkPrsRadius_->setChecked(core_.prsRadius);
  chkPrsDensity_->setChecked(core_.prsDensity);
  // Remove is enabled only while the brush has its own texture.
  btnIconRemove_->setEnabled(core_.OwnTexture());
  iconBox_->update();
}

bool TFramePenMtdEditor::eventFilter(QObject* watched, QEvent* event) {
  if (watched == iconBox_ && event->type() == QEvent::Resize) {
    core_.SetBoxSize(iconBox_->width(), iconBox_->height());
  } else if (watched == iconBox_ && event->type() == QEvent::Paint) {
    const TMTC* texture = core_.Texture();
    // The preview is painted only for a valid texture. Otherwise the box shows just its frame and
    // grey fill.
    PaintSunkenBox(iconBox_, texture != nullptr && texture->IsValid() ? &core_.Preview() : nullptr);
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void TFramePenMtdEditor::LoadTexture() {
  std::string path;
  if (!AskImageFile(path, this)) return;
  std::unique_ptr<TMTC> picture = LoadImageFile(path);
  if (picture == nullptr) {
    ShowWarningBox(TxFormat(TextId::OpenImageFailed, path.c_str()), HandleOfWidget(window()), nullptr);
    return;
  }
  // The frame ignores what SetOwnTexture does with the picture and calls no OnChange here.
  core_.SetOwnTexture(picture.get());
}

// ---------------------------------------------------------------------------------------------
// The dialog

namespace {

// The frames' place under the tab strip.
QRect FrameBounds() {
  const QRect area = TFormPresetEditor::EditorArea();
  // The frames go 22 px below the editor area's top, under the tab strip, at the fixed 384x380
  // frame size.
  return {area.left(), area.top() + 22, 384, 380};
}

}  // namespace

TFormBrushEditor::TFormBrushEditor(CPenMethodListCore& toolList, const ActivePictureSource& activePicture,
                                   QWidget* parent, CPenShapeMngr* nibSet)
    : TFormPresetEditor(std::make_unique<CBrushEditorCore>(toolList, nibSet), parent) {
  // Both frames are created once and live as long as the dialog. Only the list view and the tab
  // strip are rebuilt on each mode change.
  brushFrame_ = new TFramePenMtdEditor(Editor().brushFrame, this);
  brushFrame_->setGeometry(FrameBounds());
  nibFrame_ = new TFramePenNibEditor(Editor().nibFrame, activePicture, this);
  nibFrame_->setGeometry(FrameBounds());
  nibFrame_->hide();
  preview_ = new TPenNibPreview(this);
  preview_->setGeometry(PreviewBox());
  Editor().OnLoaded = [this] { Loaded(); };
  // This builds the brush mode's list and tab strip, unless the core already reports kBrush, in
  // which case SetMode returns at once.
  SetMode(CBrushEditorCore::Mode::kBrush);
}

TFormBrushEditor::~TFormBrushEditor() {
  // The list lets go of the tool window's set before Qt deletes it.
  Editor().OnLoaded = nullptr;
  Editor().Unbind();
}

// The view is detached from the base form and the core is unbound from its items before either
// list is deleted. Deleting a null pointer does nothing, so this works from either mode and on the
// first switch.
void TFormBrushEditor::FreeModeParts() {
  SetListView(nullptr);
  Editor().Unbind();
  delete brushList_;
  brushList_ = nullptr;
  delete nibList_;
  nibList_ = nullptr;
  delete tabs_;
  tabs_ = nullptr;
}

bool TFormBrushEditor::SetMode(CBrushEditorCore::Mode mode) {
  // Asking for the current mode succeeds without rebuilding anything.
  if (mode == Editor().GetMode()) return true;
  CBrushEditorCore& editor = Editor();
  if (mode == CBrushEditorCore::Mode::kNib) {
    if (editor.NibSet() == nullptr) {
      DebugOut("nib editor: there is no nib set to edit");
      // The old mode's parts are kept, since FreeModeParts has not run yet.
      return false;
    }
    FreeModeParts();
    setWindowTitle(Q(TextId::NibEditorCaption));
    // In nib mode, brush frame edits no longer reach FrameChanged.
    editor.brushFrame.OnChange = nullptr;
    brushFrame_->hide();
    editor.nibFrame.OnChange = [&editor] { editor.FrameChanged(); };
    // Up to the tab strip's top, its bottom edge where it was.
    const QRect bounds = FrameBounds();
    // The nib frame keeps its bottom edge but starts at the editor area's top. With FrameBounds at
    // top T+22 and height 380, the bottom is T+401 and the new height is 402.
    nibFrame_->setGeometry(bounds.left(), EditorArea().top(), bounds.width(), bounds.bottom() - EditorArea().top() + 1);
    nibFrame_->show();
    nibList_ = new TPenNibListView(this);
    nibList_->setGeometry(ListViewBox());
    nibList_->show();
    SetListView(nibList_);
    // The core is pointed at the new list's items only after the view is installed.
    editor.SetNibMode(&nibList_->Items());
  } else if (mode == CBrushEditorCore::Mode::kBrush) {
    FreeModeParts();
    setWindowTitle(Q(TextId::BrushEditorCaption));
    const QRect area = EditorArea();
    tabs_ = new TGraphicTabControl(this);
    tabs_->setGeometry(area.left(), area.top(), 384, 22);
    tabs_->AddTab(Tx(TextId::BrushEditorTabBrush));
    // The nib tab is index 1, which TabChanged checks.
    tabs_->AddTab(Tx(TextId::BrushEditorTabNib));
    tabs_->OnChange = [this](TGraphicTabControl*) { TabChanged(); };
    tabs_->show();
    // The nib frame is moved back under the tab strip, undoing nib mode's taller geometry.
    nibFrame_->setGeometry(FrameBounds());
    brushFrame_->show();
    nibFrame_->hide();
    editor.brushFrame.OnChange = [&editor] { editor.FrameChanged(); };
    editor.nibFrame.OnChange = [&editor] { editor.FrameChanged(); };
    brushList_ = new TPenMethodListView(this);
    brushList_->setGeometry(ListViewBox());
    // These list settings are applied before the core binds to the list's items.
    brushList_->Core().SetOptions(385);
    brushList_->Core().SetDisplayStyle(kStyleListSmall);
    brushList_->show();
    SetListView(brushList_);
    editor.SetBrushMode(&brushList_->Items());
  } else {
    // Any other mode is refused before anything is freed.
    return false;
  }
  // Loaded refreshes both frames and the preview for the newly bound list.
  Loaded();
  return true;
}

void TFormBrushEditor::BeforeShow() {
  CAppProfile& profile = AppProfile();
  const bool nib = Editor().GetMode() == CBrushEditorCore::Mode::kNib;
  // Each mode keeps its own list style key in the profile, and the current one is restored before
  // showing.
  Editor().RestoreListStyle(nib ? profile.EdtPenNibListType : profile.EdtBrushListType);
}

void TFormBrushEditor::AfterShow() {
  CAppProfile& profile = AppProfile();
  int32_t& key = Editor().GetMode() == CBrushEditorCore::Mode::kNib ? profile.EdtPenNibListType : profile.EdtBrushListType;
  // After showing, the list's style is written back into the same profile key through
  // ListStyleToStore.
  key = Editor().ListStyleToStore(key);
}

void TFormBrushEditor::TabChanged() {
  // In nib mode there is no tab strip, so tab changes are ignored.
  if (tabs_ == nullptr) return;
  const bool nib = tabs_->ActiveIndex() == 1;
  brushFrame_->setVisible(!nib);
  nibFrame_->setVisible(nib);
}

void TFormBrushEditor::Loaded() {
  // FramesEnabled decides whether both frames can be edited after a load.
  const bool enabled = Editor().FramesEnabled();
  brushFrame_->setEnabled(enabled);
  nibFrame_->setEnabled(enabled);
  brushFrame_->Refresh();
  nibFrame_->Refresh();
  // The nib preview struct exists only during this call. InitNibPreview and FreeNibPreview bracket
  // filling it from the working item and handing it to the preview widget.
  SNibPreview nib;
  InitNibPreview(nib);
  Editor().Working().GetNibPreview(nib);
  preview_->SetNib(nib);
  FreeNibPreview(nib);
}

// ---------------------------------------------------------------------------------------------
// The openers

namespace {

// "画像から作成(&V)" only with a document active as the editor opens (it stays while the dialog
// is modal).
ActivePictureSource PictureOf(const std::function<TPaper*()>& activePaper) {
  // The active paper is fetched once, when the editor opens. The returned source captures that
  // pointer, or stays empty when there is no paper, which keeps the Create button disabled.
  TPaper* paper = activePaper ? activePaper() : nullptr;
  ActivePictureSource picture;
  if (paper != nullptr) picture = [paper] { return DocumentPictureWithoutGrid(paper); };
  return picture;
}

class BrushEditorServices final : public ToolItemServices, public NibListServices {
 public:
  BrushEditorServices(std::function<TPaper*()> activePaper, std::function<CPenMethodListCore*()> toolBrushList)
      : activePaper_(std::move(activePaper)), toolBrushList_(std::move(toolBrushList)) {}

  // The new brush (a copy of the selected one, appended) is selected, then edited.
  bool EditNewPenMethod(CPenMethodListCore& list, int32_t setIndex) override {
    // When the list shows everything, a set index is already a list position. Otherwise it is
    // mapped through ListPosOf. An invalid position leaves the selection as it was, and the editor
    // still opens.
    const int32_t position = list.ShowAll() ? setIndex : list.ListPosOf(setIndex);
    if (list.IsValidIndex(position)) list.SelectItem(position, true);
    return ShowBrushEditor(list);
  }
  bool ShowBrushEditor(CPenMethodListCore& list) override {
    // The editor opens only for a list with a brush set whose PenEngine() is 2. Otherwise it
    // reports and returns false.
    if (list.BrushSet() == nullptr || list.PenEngine() != 2) {
      DebugOut("brush editor: only the current engine's brushes are edited here");
      return false;
    }
    TFormBrushEditor editor(list, PictureOf(activePaper_), DialogOwner());
    // The result is true only when ShowModal returns 1.
    return editor.ShowModal() == 1;
  }

  // A copy of the selected nib (the list's own nib too) is appended and selected, then edited.
  // True when the copy was added, whatever the editor's result.
  bool EditNewPenNib(CPenNibListCore& list) override {
    const CPenShapeObj* selected = list.GetShape(list.GetSelected());
    if (list.Set() == nullptr || selected == nullptr) {
      DebugOut("new nib: the list has no nib set or no selected nib; nothing changed");
      return false;
    }
    // The copy takes the selected nib's data through Assign and its name through SetName. A
    // failure at either step returns false before the editor opens.
    auto copy = std::make_unique<CPenShapeObj>();
    if (!copy->Assign(*selected)) return false;
    copy->SetName(selected->Name());
    if (!list.AddShape(std::move(copy), true)) return false;
    ShowNibEditor(list);
    return true;
  }
  bool ShowNibEditor(CPenNibListCore& list) override {
    // The nib editor is built over the tool window's brush list, not the nib list it was opened
    // from. That nib list's set is passed as the set that nib mode edits.
    CPenMethodListCore* toolList = toolBrushList_ ? toolBrushList_() : nullptr;
    if (list.Set() == nullptr || toolList == nullptr || toolList->BrushSet() == nullptr) {
      DebugOut("nib editor: the tool window's brush list or nib set is missing; the nib was not edited");
      return false;
    }
    TFormBrushEditor editor(*toolList, PictureOf(activePaper_), DialogOwner(), list.Set());
    // The constructor starts in brush mode, so switching to nib mode is needed, and it fails
    // without a nib set.
    if (!editor.SetMode(CBrushEditorCore::Mode::kNib)) return false;
    return editor.ShowModal() == 1;
  }

 private:
  std::function<TPaper*()> activePaper_;
  std::function<CPenMethodListCore*()> toolBrushList_;
};

}  // namespace

void InstallBrushEditor(std::function<TPaper*()> activePaper, std::function<CPenMethodListCore*()> toolBrushList) {
  // The static holder keeps the registered services alive. The new object is registered before the
  // old one is released, so neither list's services pointer refers to a freed object.
  static std::unique_ptr<BrushEditorServices> services;
  auto fresh = std::make_unique<BrushEditorServices>(std::move(activePaper), std::move(toolBrushList));
  SetToolItemServices(fresh.get());
  SetNibListServices(fresh.get());
  services = std::move(fresh);
}

std::unique_ptr<TMTC> DocumentPictureWithoutGrid(TPaper* paper) {
  // A null paper gives a null picture.
  if (paper == nullptr) return nullptr;
  CPaperEventFileDocument document(*paper);
  const TMTC* shown = document.BeginThumbnailPicture();
  std::unique_ptr<TMTC> copy;
  // A valid picture is copied into a new object before EndThumbnailPicture, so the caller owns its
  // own picture. Otherwise the result is null.
  if (shown != nullptr && shown->IsValid()) copy = std::make_unique<TMTC>(*shown);
  document.EndThumbnailPicture();
  return copy;
}

}  // namespace tf
