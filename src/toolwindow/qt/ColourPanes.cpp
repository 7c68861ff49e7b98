// The information and colour panes' widgets.
#include "toolwindow/qt/ColourPanes.h"

#include <QActionGroup>
#include <QApplication>
#include <QButtonGroup>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOption>
#include <QPainter>
#include <QToolButton>
#include <algorithm>
#include <cstring>
#include <span>

#include "program/AppProfile.h"
#include "docwindow/DrawWindow.h"
#include "docwindow/ToolWindow.h"
#include "docwindow/qt/DrawWindowWidget.h"
#include "paper/Paper.h"
#include "platform/ResourceText.h"
#include "controls/ToolGlyphs.h"
#include "controls/qt/ColorCells.h"
#include "controls/qt/ColorPickers.h"
#include "controls/qt/MemoryGraphicQt.h"
#include "controls/qt/NumEdits.h"
#include "toolwindow/PanePlacement.h"
#include "toolwindow/qt/SwatchListView.h"
#include "paint/Swatches.h"
#include "paint/Stroke.h"

namespace tf {

// A DrawWindowWidget hands over its own core; any other child answers through its DrawWindow(). A
// null window gives null.
TDrawWindow* DrawWindowOf(MainFormChild* window) {
  if (window == nullptr) return nullptr;
  if (auto* widget = dynamic_cast<DrawWindowWidget*>(window)) return &widget->Core();
  return window != nullptr ? window->DrawWindow() : nullptr;
}

namespace {

QString Utf8(const std::string& text) { return QString::fromStdString(text); }
QString Utf8(const char* text) { return QString::fromUtf8(text); }

void SetPlace(QWidget* w, const SRectWH& r) { w->setGeometry(r.left, r.top, r.width, r.height); }

// The room a line edit of this size gives its text: its contents less the margins Qt keeps each
// side of the text and a pixel for the cursor.
int32_t LineEditTextRoom(const QLineEdit* edit, const QSize& size) {
  // Builds the frame option the style would use for this edit at the given size, so the contents
  // rectangle matches what the edit shows.
  QStyleOptionFrame option;
  option.initFrom(edit);
  option.rect = QRect(QPoint(0, 0), size);
  option.lineWidth = edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit) : 0;
  option.midLineWidth = 0;
  option.state |= QStyle::State_Sunken;
  const QRect r = edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit);
  const QMargins margins = edit->textMargins();
  // Qt keeps 2 pixels each side of the text and one for the cursor; a 40-pixel contents rectangle
  // with no text margins leaves 40 - 4 - 1 = 35.
  return r.width() - margins.left() - margins.right() - 2 * 2 - 1;
}

// The information pane reads the bound window's composed display and its current point.
class DrawWindowInfo final : public InfoPaneSource {
 public:
  explicit DrawWindowInfo(TDrawWindow& window) : window_(window) {}
  // Returns false while the document is not ready or has no valid display at that point. Otherwise
  // it gives the display's pixel at the canvas point, clamped to the image.
  bool ColourAtClient(int32_t x, int32_t y, uint32_t& pixel) override {
    TPaper& paper = window_.Document();
    if (paper.ready == 0) return false;
    const TPoint c = window_.ClientToCanvasInt(x, y);
    const TMTC& display = paper.DisplayAt(c.x, c.y);
    if (!display.IsValid()) return false;
    pixel = display.GetPixelClamped(c.x, c.y);
    return true;
  }
  void CurrentDocPoint(float& x, float& y) override {
    const SPointF p = window_.LastCanvasPoint();
    x = p.x;
    y = p.y;
  }

 private:
  TDrawWindow& window_;
};

// The swatch box: a one-pixel frame and the shown colour.
class InfoSwatchBox final : public QWidget {
 public:
  InfoSwatchBox(const CInfoPaneCore& core, QWidget* parent) : QWidget(parent), core_(core) {}

 protected:
  // A shown colour gets a frame in the window-text colour and a fill from its red, green and blue
  // bytes, with alpha ignored: 0xFF336699 fills (0x33, 0x66, 0x99). With no colour shown, the
  // frame takes the disabled text colour and the fill takes the button colour.
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const QPalette& pal = palette();
    const bool shown = core_.ColourShown();
    p.setPen(shown ? pal.color(QPalette::WindowText) : pal.color(QPalette::Disabled, QPalette::Text));
    p.drawRect(0, 0, width() - 1, height() - 1);
    const uint32_t c = core_.Colour();
    p.fillRect(1, 1, width() - 2, height() - 2,
               shown ? QColor((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF) : pal.color(QPalette::Button));
  }

 private:
  const CInfoPaneCore& core_;
};

// The information pane's face: the separators.
class InfoFace final : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  // Each separator is a dark line next to a light one, which gives an etched look: a vertical pair
  // at x 104/105 and a horizontal pair at y 55/56.
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setPen(palette().color(QPalette::Dark));
    p.drawLine(104, 4, 104, 92);
    p.drawLine(4, 55, 100, 55);
    p.setPen(palette().color(QPalette::Light));
    p.drawLine(105, 4, 105, 92);
    p.drawLine(4, 56, 100, 56);
  }
};

// Copies row by row, 4 bytes per pixel, so the image's own scan-line stride is respected.
QIcon GlyphIcon(int32_t type) {
  const TMemoryGraphic& glyph = GlyphManager().GetGlyph(type, gsNone);
  QImage image(glyph.Width(), glyph.Height(), QImage::Format_ARGB32);
  for (int32_t y = 0; y < glyph.Height(); ++y)
    std::memcpy(image.scanLine(y), glyph.ScanLine(y), static_cast<size_t>(glyph.Width()) * 4);
  return QIcon(QPixmap::fromImage(image));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Information pane

// Label order: X, Y, R, G, B, SX, SY, W, H, U caption, V caption, U, V.
namespace {
// Entry i is label i's place; the order must match the texts array in ShowTexts, or values land
// under the wrong captions.
constexpr int32_t kInfoLabelPlaces[13] = {kInfX,    kInfY,    kInfColour1, kInfColour2,     kInfColour3,
                                          kInfSelX, kInfSelY, kInfSelW,    kInfSelH,        kInfOpt1Caption,
                                          kInfOpt2Caption, kInfOpt1, kInfOpt2};
// The widest texts the values show: a coordinate ("%0.1f") well off a large canvas, a channel.
constexpr const char* kWidestCoordinate = "-88888.8";
constexpr const char* kWidestChannel = "255";
}  // namespace

// The caption letters are fixed, and each caption's object name comes from its place entry. The 13
// value labels start empty and are filled by ShowTexts.
TInfoPaneContent::TInfoPaneContent(QWidget* pane, PaneContext& context) : context_(context) {
  widget_ = new InfoFace(pane);
  widget_->setMinimumSize(kPaneDesignWidth, kPaneDesignHeight);
  const std::span<const SPaneControlPlace> places = InfoPanePlaces();
  const std::pair<int32_t, const char*> captions[] = {
      {kInfColourCaption1, "R"}, {kInfColourCaption2, "G"}, {kInfColourCaption3, "B"}, {kInfXCaption, "X"},
      {kInfYCaption, "Y"},       {kInfSelXCaption, "X"},    {kInfSelYCaption, "Y"},    {kInfSelWCaption, "W"},
      {kInfSelHCaption, "H"}};
  for (const auto& [place, text] : captions) {
    auto* l = new QLabel(Utf8(text), widget_);
    l->setObjectName(QString::fromLatin1(places[place].name));
    captions_.push_back({l, place});
  }
  for (int i = 0; i < 13; ++i) {
    labels_[i] = new QLabel(widget_);
    labels_[i]->setObjectName(QStringLiteral("info%1").arg(i));
  }
  swatch_ = new InfoSwatchBox(core_, widget_);
  swatch_->setObjectName(QString::fromLatin1(places[kInfColourBox].name));
  // The places follow the font the pane takes from the window it is docked into.
  fontWatch_ = new ControlFontWatch(widget_, [this] { Layout(); });
  // The first layout runs here; the font watch repeats it whenever the font changes.
  Layout();
}

// Each label is widened, as WidthToShow decides, to hold a sample text: captions their own text,
// and value labels their widest value.
void TInfoPaneContent::Layout() {
  if (widget_ == nullptr) return;
  const std::span<const SPaneControlPlace> places = InfoPanePlaces();
  auto place = [&](QWidget* w, int32_t index, const char* widest) {
    SRectWH r = places[index].rect;
    if (auto* label = qobject_cast<QLabel*>(w)) {
      const QString text = widest != nullptr ? Utf8(widest) : label->text();
      r.width = WidthToShow(r.width, label->fontMetrics().horizontalAdvance(text), 0);
    }
    w->setGeometry(r.left, r.top, r.width, r.height);
  };
  swatch_->setGeometry(places[kInfColourBox].rect.left, places[kInfColourBox].rect.top,
                       places[kInfColourBox].rect.width, places[kInfColourBox].rect.height);
  for (const auto& [label, index] : captions_) place(label, index, nullptr);
  for (int i = 0; i < 13; ++i) {
    const int32_t index = kInfoLabelPlaces[i];
    const bool channel = index >= kInfColour1 && index <= kInfColour3;
    const bool caption = index == kInfOpt1Caption || index == kInfOpt2Caption;
    // The U/V captions are measured with "U", the channels with "255", and every other value with
    // the widest coordinate.
    place(labels_[i], index, caption ? "U" : channel ? kWidestChannel : kWidestCoordinate);
  }
}

TInfoPaneContent::~TInfoPaneContent() = default;

// Any index outside 0 to 12 gives null.
QLabel* TInfoPaneContent::Label(int32_t index) const { return index >= 0 && index < 13 ? labels_[index] : nullptr; }

// Only unbinding refreshes at once, through UpdateInfo(0, 0, 0); a new window shows nothing until
// its next update.
void TInfoPaneContent::SetDrawWindow(MainFormChild* window) {
  window_ = window;
  if (window == nullptr) UpdateInfo(0, 0, 0);
}

void TInfoPaneContent::UpdateInfoPane(int32_t kind, int32_t a, int32_t b) {
  UpdateInfo(kind, static_cast<float>(a), static_cast<float>(b));
}

// The core's repaint counter is read before and after the update, so the swatch is redrawn only
// when the core says its colour changed. The window source lives only for this call.
void TInfoPaneContent::UpdateInfo(int32_t kind, float p, float q) {
  TDrawWindow* window = DrawWindowOf(window_);
  const int32_t repaints = core_.Repaints();
  if (window == nullptr) {
    core_.Update(nullptr, kind, p, q);
  } else {
    DrawWindowInfo source(*window);
    core_.Update(&source, kind, p, q);
  }
  // The core is updated even when the widget is gone, so its texts stay current.
  if (widget_ == nullptr) return;
  ShowTexts();
  if (core_.Repaints() != repaints && swatch_ != nullptr) swatch_->update();
}

void TInfoPaneContent::ShowTexts() {
  const SInfoTexts& t = core_.Texts();
  const std::string* texts[13] = {&t.infX,        &t.infY,        &t.col[0], &t.col[1], &t.col[2],
                                  &t.selX,        &t.selY,        &t.selW,   &t.selH,   &t.opt1Caption,
                                  &t.opt2Caption, &t.opt1,        &t.opt2};
  for (int i = 0; i < 13; ++i) {
    const QString text = Utf8(*texts[i]);
    // Only labels whose text differs are set.
    if (labels_[i]->text() != text) labels_[i]->setText(text);
  }
}

// ---------------------------------------------------------------------------------------------
// Colour pane

namespace {

// These three tables run parallel to kPickerButtonKinds: entry b belongs to button b.
constexpr TextId kKindHints[4] = {TextId::ColPaneKindAreaSliderHint, TextId::ColPaneKindRingAreaHint,
                                  TextId::ColPaneKindRingSliderHint, TextId::ColPaneKindSlidersHint};
constexpr TextId kKindMenuTexts[4] = {TextId::ColPaneMenuAreaSlider, TextId::ColPaneMenuRingArea,
                                      TextId::ColPaneMenuRingSlider, TextId::ColPaneMenuSliders};
constexpr int32_t kKindGlyphs[4] = {tgColSampAreaS, tgColSampCircleA, tgColSampCircleS, tgColSampSlider};
// The menus list the spaces HSV, SHV, VHS | HSL, SHL, LHS | RGB, GRB, BRG.
constexpr int32_t kMenuSpaceOrder[kColorPickerSpaceCount] = {cpHSV, cpSHV, cpVHS, cpHSL, cpSHL,
                                                             cpLHS, cpRGB, cpGRB, cpBRG};

// The text before '|' becomes the tooltip, and text with no bar is used whole; "A|B" gives the
// tooltip "A".
QString HintTip(TextId id) {
  const QString text = Utf8(Tx(id));
  const int bar = text.indexOf(QLatin1Char('|'));
  return bar < 0 ? text : text.left(bar);
}

}  // namespace

// The core is made before any control, because the cell, picker and edit callbacks all call into
// it.
TColourPaneContent::TColourPaneContent(QWidget* pane, PaneContext& context) : context_(context) {
  widget_ = new QWidget(pane);
  widget_->setMinimumSize(kPaneDesignWidth, kPaneDesignHeight);
  core_ = std::make_unique<CColourPaneCore>(*this, *this);
  // The preference is followed as it changes; the tool box's cell is the master of the colours.
  if (context_.profile != nullptr) core_->FollowCellExchange(&context_.profile->CellExchange);
  if (context_.toolWindow != nullptr) core_->SetMasterCell(context_.toolWindow->MasterColourCell());

  cell_ = new TTwinColorCell(widget_);
  cell_->setObjectName(QStringLiteral("colourCell"));
  cell_->SetOnChange([this](TCustomColorCell&) { core_->ChangeColor(ColourSender::kPaneCell); });
  // A click that only makes a colour active changes no colour: it must reach ChangeColor too.
  cell_->SetOnActiveCell([this] { core_->ChangeColor(ColourSender::kPaneCell); });

  popColSamp_ = new QMenu(widget_);
  popColor_ = new QMenu(widget_);
  auto* group = new QButtonGroup(widget_);
  group->setExclusive(true);
  for (int32_t b = 0; b < 4; ++b) {
    const int32_t kind = kPickerButtonKinds[b];
    auto* button = new QToolButton(widget_);
    button->setObjectName(QStringLiteral("colourKind%1").arg(kind));
    button->setCheckable(true);
    button->setIcon(GlyphIcon(kKindGlyphs[b]));
    button->setToolTip(HintTip(kKindHints[b]));
    // The status tip is the part after the bar, or empty when there is none.
    button->setStatusTip(Utf8(Tx(kKindHints[b])).section(QLatin1Char('|'), 1));
    button->setMenu(popColSamp_);
    button->setPopupMode(QToolButton::MenuButtonPopup);
    group->addButton(button);
    QObject::connect(button, &QToolButton::clicked, widget_, [this, kind] {
      // The Alt state is read at click time and passed on as the alternate flag.
      const bool alt = (QApplication::keyboardModifiers() & Qt::AltModifier) != 0;
      core_->SetPickerKind(kind, true, alt, false);
    });
    buttons_[b] = button;
  }
  // Button 0 starts pressed, and the picker below starts with the space the core remembers for the
  // area-slider kind.
  buttons_[0]->setChecked(true);

  picker_ = new TColorPicker(widget_);
  picker_->setObjectName(QStringLiteral("colourPicker"));
  picker_->SetColorSpace(core_->RememberedSpace(kPickerAreaSlider));
  picker_->SetOnChange([this](TCustomColorPicker&) { core_->ChangeColor(ColourSender::kPicker); });
  picker_->setContextMenuPolicy(Qt::CustomContextMenu);
  QObject::connect(picker_, &QWidget::customContextMenuRequested, widget_, [this](const QPoint& at) {
    if (picker_ != nullptr) popColSamp_->popup(picker_->mapToGlobal(at));
  });

  for (int i = 0; i < 3; ++i) {
    labels_[i] = new QLabel(widget_);
    edits_[i] = new TNumEdit(widget_);
    edits_[i]->setObjectName(QStringLiteral("colourNumber%1").arg(i));
    edits_[i]->SetFormatString("%1.0f");
    edits_[i]->SetAssociate(&numbers_[i]);
    numbers_[i].OnChange = [this](TNumMngr*) {
      // Changes made while ShowNumbers fills the managers are ignored, so setting a range does not
      // feed back as a user edit.
      if (!showingNumbers_) core_->ChangeColor(ColourSender::kNumber);
    };
  }

  // The picker's space menu.
  for (int32_t i = 0; i < kColorPickerSpaceCount; ++i) {
    // The separators go in before the 4th and 7th entries, between the HSV, HSL and RGB families.
    // Actions are stored by space id, not by menu position.
    const int32_t space = kMenuSpaceOrder[i];
    if (i == 3) separators_[0][0] = popColSamp_->addSeparator();
    if (i == 6) separators_[0][1] = popColSamp_->addSeparator();
    QAction* a = popColSamp_->addAction(QString());
    a->setCheckable(true);
    QObject::connect(a, &QAction::triggered, widget_, [this, space] { core_->ColourSpaceChange(space); });
    spaceActions_[0][space] = a;
  }
  // The captions, visibility and checks are set afresh each time the menu opens.
  QObject::connect(popColSamp_, &QMenu::aboutToShow, widget_, [this] { PrepareSpaceMenu(); });

  // The colour menu (the pane's caption and the menu bar).
  for (int32_t b = 0; b < 4; ++b) {
    // Choosing a kind from this menu calls SetPickerKind with the click and Alt flags off.
    const int32_t kind = kPickerButtonKinds[b];
    QAction* a = popColor_->addAction(Utf8(Tx(kKindMenuTexts[b])));
    a->setCheckable(true);
    QObject::connect(a, &QAction::triggered, widget_, [this, kind] { core_->SetPickerKind(kind, false, false, false); });
    kindActions_[b] = a;
  }
  popColor_->addSeparator();
  for (int32_t i = 0; i < kColorPickerSpaceCount; ++i) {
    const int32_t space = kMenuSpaceOrder[i];
    if (i == 3) separators_[1][0] = popColor_->addSeparator();
    if (i == 6) separators_[1][1] = popColor_->addSeparator();
    QAction* a = popColor_->addAction(QString());
    a->setCheckable(true);
    QObject::connect(a, &QAction::triggered, widget_, [this, space] { core_->ColourSpaceChange(space); });
    spaceActions_[1][space] = a;
  }
  popColor_->addSeparator();
  sliderColoured_ = popColor_->addAction(Utf8(Tx(TextId::ColPaneMenuSliderColoured)));
  sliderColoured_->setCheckable(true);
  QObject::connect(sliderColoured_, &QAction::triggered, widget_, [this] { core_->ToggleSliderColoured(); });
  QObject::connect(popColor_, &QMenu::aboutToShow, widget_, [this] { PrepareColourMenu(); });

  fontWatch_ = new ControlFontWatch(widget_, [this] { Layout(); });
  Layout();
  // Makes this pane the one the swatch pane reaches.
  LinkColourPane(this, true);
  // The tool window's colours to start with.
  if (context_.toolWindow != nullptr) {
    const TStroke& stroke = context_.toolWindow->GetStroke();
    core_->ChangeColor(ColourSender::kStroke, stroke.GetColor() | 0xFF000000u, stroke.GetBackColor() | 0xFF000000u);
  } else if (context_.profile != nullptr) {
    core_->ChangeColor(ColourSender::kStroke, ProfileColourToPixel(context_.profile->fgCol),
                       ProfileColourToPixel(context_.profile->bgCol));
  } else {
    core_->ChangeColor(ColourSender::kStroke, 0xFF000000u, 0xFFFFFFFFu);
  }
}

// Unlinks only if this pane is still the linked one. It also detaches the number managers, which
// belong to this object, from the edits, which belong to widget_.
TColourPaneContent::~TColourPaneContent() {
  LinkColourPane(this, false);
  for (TNumEdit* edit : edits_) {
    if (edit != nullptr && widget_ != nullptr) edit->SetAssociate(nullptr);
  }
}

// Returns null for a kind that has no button.
QToolButton* TColourPaneContent::KindButton(int32_t kind) const {
  for (int32_t b = 0; b < 4; ++b)
    if (kPickerButtonKinds[b] == kind) return buttons_[b];
  return nullptr;
}

// Places are computed for a pane no smaller than its design size, so shrinking the pane below it
// never squeezes the controls.
void TColourPaneContent::Layout() {
  if (widget_ == nullptr) return;
  const std::span<const SPaneControlPlace> places = ColourPanePlaces();
  const int32_t w = std::max(kPaneDesignWidth, widget_->width());
  const int32_t h = std::max(kPaneDesignHeight, widget_->height());
  auto at = [&](int32_t index) { return PlaceInPane(places[index], w, h); };
  SetPlace(cell_, at(kColCell));
  SetPlace(picker_, at(kColPicker));
  for (int32_t b = 0; b < 4; ++b) SetPlace(buttons_[b], at(kColKindAreaSlider + b));
  // The captions and fields show their widest texts whole in the pane's font: a caption grows
  // to the right, a field by what its text lacks.
  int32_t captionNeed = 0;
  // Captions are measured with every letter the three channels can show, and the widest one is
  // kept.
  for (const char* c : {"R", "G", "B", "H", "S", "V", "L"})
    captionNeed = std::max(captionNeed, static_cast<int32_t>(labels_[0]->fontMetrics().horizontalAdvance(Utf8(c))));
  int32_t numberNeed = 0;
  for (const char* n : {"255", "360", "100"})
    numberNeed = std::max(numberNeed, static_cast<int32_t>(edits_[0]->fontMetrics().horizontalAdvance(Utf8(n))));
  for (int32_t i = 0; i < 3; ++i) {
    SRectWH caption = at(kColNumberCaption1 + i);
    caption.width = WidthToShow(caption.width, captionNeed, 0);
    SetPlace(labels_[i], caption);
    SRectWH field = at(kColNumber1 + i);
    // A field only grows, by what its text room lacks: with 21 pixels needed and 17 of room, it
    // widens by 4.
    field.width += std::max(0, numberNeed - LineEditTextRoom(edits_[i], QSize(field.width, field.height)));
    SetPlace(edits_[i], field);
  }
}

void TColourPaneContent::PaneResized(int32_t width, int32_t height) {
  if (widget_ == nullptr) return;
  widget_->resize(width, height);
  Layout();
}

CTwinColorCellCore& TColourPaneContent::PaneCell() { return cell_->Core(); }
CColorPickerCore& TColourPaneContent::Picker() { return picker_->Core(); }

void TColourPaneContent::ReplacePicker(int32_t kind, int32_t space) {
  ReplaceColorPicker(picker_, kind, space);
  picker_->show();
}

void TColourPaneContent::PressKindButton(int32_t kind) {
  if (QToolButton* b = KindButton(kind)) b->setChecked(true);
}

// Only the first number can wrap (0 to 360), take a step other than 1, or have a minimum above
// zero. The other two run from 0 to their maximum in steps of 1.
void TColourPaneContent::ShowNumbers(const SColourNumbers& n) {
  showingNumbers_ = true;
  const int32_t maxima[3] = {n.maximum1, n.maximum2, n.maximum3};
  for (int i = 0; i < 3; ++i) {
    labels_[i]->setText(Utf8(n.labels[i]));
    TNumMngr& m = numbers_[i];
    const float minimum = i == 0 ? static_cast<float>(n.minimum1) : 0.0f;
    m.SetWrapAround(i == 0 && n.wrap1);
    if (i == 0 && n.wrap1) {
      m.SetWrapMin(0);
      m.SetWrapMax(360);
    }
    m.Amount = i == 0 ? static_cast<float>(n.step1) : 1.0f;
    m.SetRange(nullptr, static_cast<float>(n.values[i]), minimum, static_cast<float>(maxima[i]));
  }
  showingNumbers_ = false;
}

void TColourPaneContent::ReadNumbers(float values[3]) {
  for (int i = 0; i < 3; ++i) values[i] = numbers_[i].Value();
}

// The tool window's cell is set before ApplyDrawingColours passes the pair on to the stroke and
// the settings.
void TColourPaneContent::DrawingColoursChanged(uint32_t fore, uint32_t back) {
  ToolWindow* tool = context_.toolWindow;
  // The tool window's cell first; then the stroke, the gradient stops and the settings as they
  // keep the colours.
  if (tool != nullptr) {
    tool->SetForeColor(fore);
    tool->SetBackColor(back);
  }
  // The tool window recolours its gradients itself when its colours change (its gradient strip),
  // so the stops are turned once a step.
  ApplyDrawingColours(fore, back, nullptr, tool != nullptr ? &tool->GetStroke() : nullptr, context_.profile);
}

// Both colours are compared with alpha forced opaque, and a pair equal to the core's current one
// is dropped.
void TColourPaneContent::ColorsChanged(uint32_t fore, uint32_t back) {
  if (core_->ForePixel() == (fore | 0xFF000000u) && core_->BackPixel() == (back | 0xFF000000u)) return;
  core_->ColoursChanged(fore | 0xFF000000u, back | 0xFF000000u);
}

// The core's fore and back pixels are stored in the settings' colour form.
void TColourPaneContent::SaveSettings(CAppProfile& profile) {
  profile.fgCol = PixelToProfileColour(core_->ForePixel());
  profile.bgCol = PixelToProfileColour(core_->BackPixel());
}

// The kind, the available spaces and the current space all come from the live picker, so the menu
// always matches it.
void TColourPaneContent::PrepareSpaceMenu() {
  const int32_t kind = picker_->GetPickerKind();
  const SSpaceMenu menu = BuildSpaceMenu(kind, picker_->GetColorSpaces(), picker_->ColorSpace(), false);
  for (int32_t s = 0; s < kColorPickerSpaceCount; ++s) {
    QAction* a = spaceActions_[0][s];
    a->setText(Utf8(menu.items[s].caption));
    a->setVisible(menu.items[s].visible);
    a->setChecked(menu.items[s].checked);
  }
  separators_[0][0]->setVisible(menu.lightnessSeparator);
  separators_[0][1]->setVisible(menu.rgbSeparator);
}

// Every kind and space action is enabled, and the kind actions are checked against the picker's
// current kind.
void TColourPaneContent::PrepareColourMenu() {
  const int32_t kind = picker_->GetPickerKind();
  for (int32_t b = 0; b < 4; ++b) {
    kindActions_[b]->setEnabled(true);
    kindActions_[b]->setChecked(kPickerButtonKinds[b] == kind);
  }
  const SSpaceMenu menu = BuildSpaceMenu(kind, picker_->GetColorSpaces(), picker_->ColorSpace(), true);
  for (int32_t s = 0; s < kColorPickerSpaceCount; ++s) {
    QAction* a = spaceActions_[1][s];
    a->setEnabled(true);
    a->setText(Utf8(menu.items[s].caption));
    a->setVisible(menu.items[s].visible);
    a->setChecked(menu.items[s].checked);
  }
  separators_[1][0]->setVisible(menu.lightnessSeparator);
  separators_[1][1]->setVisible(menu.rgbSeparator);
  sliderColoured_->setChecked(picker_->SliderColored());
}

}  // namespace tf

// ---------------------------------------------------------------------------------------------
// Swatch pane

namespace tf {

namespace {
// The colour pane now shown (the swatch pane reads and sets its active colour).
TColourPaneContent* g_colourPane = nullptr;
}  // namespace

// Unlinking clears the pointer only when it still names this pane, so a pane linked later stays
// linked.
void LinkColourPane(TColourPaneContent* pane, bool linked) {
  if (linked)
    g_colourPane = pane;
  else if (g_colourPane == pane)
    g_colourPane = nullptr;
}

// The colour query and OnChange below both go through the linked colour pane first and fall back
// to the tool window.
TSwatchPaneContent::TSwatchPaneContent(QWidget* pane, PaneContext& context) : context_(context) {
  widget_ = new QWidget(pane);
  widget_->setMinimumSize(kPaneDesignWidth, kPaneDesignHeight);
  list_ = new TSwatchListView(widget_);
  list_->setObjectName(QStringLiteral("swatchList"));
  CSwatchListCore& items = list_->Items();
  items.SetOptions(766);
  // The list starts empty: the tool window binds its swatch set (the one it saves and asks about
  // at exit) once the pane is made.
  items.OnColourQuery = [this](CSwatchListCore&, uint32_t& colour) {
    colour = DrawingColour();
    return true;
  };
  // A swatch chosen becomes the active drawing colour.
  items.OnChange = [this](CListViewCore& core) {
    auto& swatches = static_cast<CSwatchListCore&>(core);
    const int32_t index = swatches.CurrentIndex();
    if (!swatches.Set().IsValidIndex(index)) return;
    const uint32_t colour = swatches.GetColour(index);
    if (g_colourPane != nullptr) {
      g_colourPane->Core().SetActiveColour(colour);
    } else if (context_.toolWindow != nullptr) {
      context_.toolWindow->SetForeColor(colour);
    }
  };

  newButton_ = new QToolButton(widget_);
  newButton_->setObjectName(QStringLiteral("swatchNew"));
  newButton_->setIcon(GlyphIcon(tgCreate));
  newButton_->setToolTip(HintTip(TextId::SwatchNewHint));
  QObject::connect(newButton_, &QToolButton::clicked, widget_, [this] {
    if (list_ != nullptr) list_->Items().PutCurrentAt(-1, true);
  });
  deleteButton_ = new QToolButton(widget_);
  deleteButton_->setObjectName(QStringLiteral("swatchDelete"));
  deleteButton_->setIcon(GlyphIcon(tgDelete));
  deleteButton_->setToolTip(HintTip(TextId::SwatchDeleteHint));
  deleteButton_->setEnabled(false);
  // The new button takes drops from any swatch list that can copy its current item, and puts the
  // copy at the end of this list.
  SetItemDropHandlers(
      newButton_,
      [](TtFListView* source, QPoint, int32_t) {
        auto* swatches = dynamic_cast<TSwatchListView*>(source);
        return swatches != nullptr && swatches->Core().CanCopyFrom(-1, &swatches->Core(), swatches->Core().CurrentIndex());
      },
      [this](TtFListView* source, QPoint) {
        auto* swatches = dynamic_cast<TSwatchListView*>(source);
        if (swatches == nullptr || list_ == nullptr) return;
        swatches->Core().InsertCopy(&list_->Core(), list_->Items().GetCount(), swatches->Core().CurrentIndex(), true);
      });
  // The delete button takes only drags that come from this list, and deletes that list's current
  // item.
  SetItemDropHandlers(
      deleteButton_,
      [this](TtFListView* source, QPoint, int32_t) {
        return source == list_ && list_->Core().CanDelete(list_->Core().CurrentIndex());
      },
      [this](TtFListView* source, QPoint) {
        if (source == list_) list_->Core().DeleteItem(list_->Core().CurrentIndex(), true);
      });
  // While a drag from the list runs, the delete button is enabled when the list may delete.
  list_->OnDragBegin = [this] {
    if (deleteButton_ != nullptr) deleteButton_->setEnabled(list_->Core().CanDelete(list_->Core().CurrentIndex()));
  };
  list_->OnDragEnd = [this] {
    if (deleteButton_ != nullptr) deleteButton_->setEnabled(false);
  };
  menu_ = new QMenu(widget_);
  Layout();
}

TSwatchPaneContent::~TSwatchPaneContent() = default;

// The colour comes from the linked colour pane's active colour, then the stroke's colour with
// alpha forced opaque, then opaque black.
uint32_t TSwatchPaneContent::DrawingColour() const {
  if (g_colourPane != nullptr) return g_colourPane->Core().ActiveColourPixel();
  if (context_.toolWindow != nullptr) return context_.toolWindow->GetStroke().GetColor() | 0xFF000000u;
  return 0xFF000000u;
}

// As in the colour pane, places are computed for a pane at least its design size.
void TSwatchPaneContent::Layout() {
  if (widget_ == nullptr) return;
  const std::span<const SPaneControlPlace> places = SwatchPanePlaces();
  const int32_t w = std::max(kPaneDesignWidth, widget_->width());
  const int32_t h = std::max(kPaneDesignHeight, widget_->height());
  SetPlace(list_, PlaceInPane(places[kSwatchList], w, h));
  SetPlace(newButton_, PlaceInPane(places[kSwatchNew], w, h));
  SetPlace(deleteButton_, PlaceInPane(places[kSwatchDelete], w, h));
}

void TSwatchPaneContent::PaneResized(int32_t width, int32_t height) {
  if (widget_ == nullptr) return;
  widget_->resize(width, height);
  Layout();
}

}  // namespace tf

namespace tf {

// Registers a factory for each of the three pane kinds here, so each pane's content is built when
// the pane is made; the navigator panes are registered last.
void RegisterColourPanes() {
  RegisterPaneContent(PaneKind::kInformation, [](QWidget* pane, PaneContext& context) -> std::unique_ptr<PaneContent> {
    return std::make_unique<TInfoPaneContent>(pane, context);
  });
  RegisterPaneContent(PaneKind::kColour, [](QWidget* pane, PaneContext& context) -> std::unique_ptr<PaneContent> {
    return std::make_unique<TColourPaneContent>(pane, context);
  });
  RegisterPaneContent(PaneKind::kSwatches, [](QWidget* pane, PaneContext& context) -> std::unique_ptr<PaneContent> {
    return std::make_unique<TSwatchPaneContent>(pane, context);
  });
  RegisterNavigatorPanes();
}

}  // namespace tf
