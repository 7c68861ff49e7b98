// The information and colour panes' widgets.
#include "toolwindow/qt/ColourPanes.h"

#include <QActionGroup>
#include <QApplication>
#include <QButtonGroup>
#include <QLabel>
#include <QPainter>
#include <QToolButton>
#include <cstring>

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
#include "toolwindow/qt/SwatchListView.h"
#include "paint/Swatches.h"
#include "paint/Stroke.h"

namespace tf {

TDrawWindow* DrawWindowOf(MainFormChild* window) {
  if (window == nullptr) return nullptr;
  if (auto* widget = dynamic_cast<DrawWindowWidget*>(window)) return &widget->Core();
  return window != nullptr ? window->DrawWindow() : nullptr;
}

namespace {

QString Utf8(const std::string& text) { return QString::fromStdString(text); }
QString Utf8(const char* text) { return QString::fromUtf8(text); }

// The information pane reads the bound window's composed display and its current point.
class DrawWindowInfo final : public InfoPaneSource {
 public:
  explicit DrawWindowInfo(TDrawWindow& window) : window_(window) {}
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

// Label order: X, Y, R, G, B, SX, SY, W, H, U caption, V caption, U, V; then the static captions
// X and Y (13, 14).
TInfoPaneContent::TInfoPaneContent(QWidget* pane, PaneContext& context) : context_(context) {
  widget_ = new InfoFace(pane);
  widget_->setMinimumSize(200, 96);
  struct Place {
    int x, y;
    const char* text;
  };
  const Place statics[] = {{4, 6, "X"}, {4, 22, "Y"}, {4, 62, "R"}, {4, 76, "G"}, {52, 62, "B"},
                           {110, 6, "X"}, {110, 22, "Y"}, {110, 40, "W"}, {110, 56, "H"}};
  for (const Place& s : statics) {
    auto* l = new QLabel(Utf8(s.text), widget_);
    l->setGeometry(s.x, s.y, 14, 14);
  }
  const Place values[] = {{18, 6, ""},  {18, 22, ""},  {18, 62, ""},  {18, 76, ""},  {66, 62, ""},
                          {124, 6, ""}, {124, 22, ""}, {124, 40, ""}, {124, 56, ""}, {110, 74, ""},
                          {160, 74, ""}, {124, 74, ""}, {174, 74, ""}};
  // The option values of the last row share it with the second caption and end at the pane's edge.
  // The colour values end where the next caption, value or the swatch begins.
  const int widths[13] = {60, 60, 34, 48, 44, 60, 60, 60, 60, 12, 12, 34, 36};
  for (int i = 0; i < 13; ++i) {
    labels_[i] = new QLabel(widget_);
    labels_[i]->setGeometry(values[i].x, values[i].y, widths[i], 14);
    labels_[i]->setObjectName(QStringLiteral("info%1").arg(i));
  }
  swatch_ = new InfoSwatchBox(core_, widget_);
  swatch_->setGeometry(66, 76, 34, 14);
}

TInfoPaneContent::~TInfoPaneContent() = default;

QLabel* TInfoPaneContent::Label(int32_t index) const { return index >= 0 && index < 13 ? labels_[index] : nullptr; }

void TInfoPaneContent::SetDrawWindow(MainFormChild* window) {
  window_ = window;
  if (window == nullptr) UpdateInfo(0, 0, 0);
}

void TInfoPaneContent::UpdateInfoPane(int32_t kind, int32_t a, int32_t b) {
  UpdateInfo(kind, static_cast<float>(a), static_cast<float>(b));
}

void TInfoPaneContent::UpdateInfo(int32_t kind, float p, float q) {
  TDrawWindow* window = DrawWindowOf(window_);
  const int32_t repaints = core_.Repaints();
  if (window == nullptr) {
    core_.Update(nullptr, kind, p, q);
  } else {
    DrawWindowInfo source(*window);
    core_.Update(&source, kind, p, q);
  }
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
    if (labels_[i]->text() != text) labels_[i]->setText(text);
  }
}

// ---------------------------------------------------------------------------------------------
// Colour pane

namespace {

constexpr TextId kKindHints[4] = {TextId::ColPaneKindAreaSliderHint, TextId::ColPaneKindRingAreaHint,
                                  TextId::ColPaneKindRingSliderHint, TextId::ColPaneKindSlidersHint};
constexpr TextId kKindMenuTexts[4] = {TextId::ColPaneMenuAreaSlider, TextId::ColPaneMenuRingArea,
                                      TextId::ColPaneMenuRingSlider, TextId::ColPaneMenuSliders};
constexpr int32_t kKindGlyphs[4] = {tgColSampAreaS, tgColSampCircleA, tgColSampCircleS, tgColSampSlider};
// The menus list the spaces HSV, SHV, VHS | HSL, SHL, LHS | RGB, GRB, BRG.
constexpr int32_t kMenuSpaceOrder[kColorPickerSpaceCount] = {cpHSV, cpSHV, cpVHS, cpHSL, cpSHL,
                                                             cpLHS, cpRGB, cpGRB, cpBRG};

QString HintTip(TextId id) {
  const QString text = Utf8(Tx(id));
  const int bar = text.indexOf(QLatin1Char('|'));
  return bar < 0 ? text : text.left(bar);
}

}  // namespace

TColourPaneContent::TColourPaneContent(QWidget* pane, PaneContext& context) : context_(context) {
  widget_ = new QWidget(pane);
  widget_->setMinimumSize(150, 200);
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
    button->setStatusTip(Utf8(Tx(kKindHints[b])).section(QLatin1Char('|'), 1));
    button->setMenu(popColSamp_);
    button->setPopupMode(QToolButton::MenuButtonPopup);
    group->addButton(button);
    QObject::connect(button, &QToolButton::clicked, widget_, [this, kind] {
      const bool alt = (QApplication::keyboardModifiers() & Qt::AltModifier) != 0;
      core_->SetPickerKind(kind, true, alt, false);
    });
    buttons_[b] = button;
  }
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
      if (!showingNumbers_) core_->ChangeColor(ColourSender::kNumber);
    };
  }

  // The picker's space menu.
  for (int32_t i = 0; i < kColorPickerSpaceCount; ++i) {
    const int32_t space = kMenuSpaceOrder[i];
    if (i == 3) separators_[0][0] = popColSamp_->addSeparator();
    if (i == 6) separators_[0][1] = popColSamp_->addSeparator();
    QAction* a = popColSamp_->addAction(QString());
    a->setCheckable(true);
    QObject::connect(a, &QAction::triggered, widget_, [this, space] { core_->ColourSpaceChange(space); });
    spaceActions_[0][space] = a;
  }
  QObject::connect(popColSamp_, &QMenu::aboutToShow, widget_, [this] { PrepareSpaceMenu(); });

  // The colour menu (the pane's caption and the menu bar).
  for (int32_t b = 0; b < 4; ++b) {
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

  Layout();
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

TColourPaneContent::~TColourPaneContent() {
  LinkColourPane(this, false);
  for (TNumEdit* edit : edits_) {
    if (edit != nullptr && widget_ != nullptr) edit->SetAssociate(nullptr);
  }
}

QToolButton* TColourPaneContent::KindButton(int32_t kind) const {
  for (int32_t b = 0; b < 4; ++b)
    if (kPickerButtonKinds[b] == kind) return buttons_[b];
  return nullptr;
}

void TColourPaneContent::Layout() {
  if (widget_ == nullptr) return;
  const int w = std::max(150, widget_->width());
  const int h = std::max(200, widget_->height());
  cell_->setGeometry(4, 4, 40, 40);
  for (int b = 0; b < 4; ++b) buttons_[b]->setGeometry(50 + b * 36, 4, 34, 26);
  const int numbersTop = h - 3 * 22 - 4;
  picker_->setGeometry(4, 48, w - 8, std::max(40, numbersTop - 52));
  for (int i = 0; i < 3; ++i) {
    labels_[i]->setGeometry(6, numbersTop + i * 22 + 3, 16, 16);
    edits_[i]->setGeometry(24, numbersTop + i * 22, 60, 20);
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

void TColourPaneContent::ColorsChanged(uint32_t fore, uint32_t back) {
  if (core_->ForePixel() == (fore | 0xFF000000u) && core_->BackPixel() == (back | 0xFF000000u)) return;
  core_->ColoursChanged(fore | 0xFF000000u, back | 0xFF000000u);
}

void TColourPaneContent::SaveSettings(CAppProfile& profile) {
  profile.fgCol = PixelToProfileColour(core_->ForePixel());
  profile.bgCol = PixelToProfileColour(core_->BackPixel());
}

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

void LinkColourPane(TColourPaneContent* pane, bool linked) {
  if (linked)
    g_colourPane = pane;
  else if (g_colourPane == pane)
    g_colourPane = nullptr;
}

TSwatchPaneContent::TSwatchPaneContent(QWidget* pane, PaneContext& context) : context_(context) {
  widget_ = new QWidget(pane);
  widget_->setMinimumSize(120, 60);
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

uint32_t TSwatchPaneContent::DrawingColour() const {
  if (g_colourPane != nullptr) return g_colourPane->Core().ActiveColourPixel();
  if (context_.toolWindow != nullptr) return context_.toolWindow->GetStroke().GetColor() | 0xFF000000u;
  return 0xFF000000u;
}

void TSwatchPaneContent::Layout() {
  if (widget_ == nullptr) return;
  const int w = std::max(60, widget_->width());
  const int h = std::max(40, widget_->height());
  list_->setGeometry(0, 0, w, h - 18);
  newButton_->setGeometry(w - 36, h - 17, 18, 16);
  deleteButton_->setGeometry(w - 18, h - 17, 18, 16);
}

void TSwatchPaneContent::PaneResized(int32_t width, int32_t height) {
  if (widget_ == nullptr) return;
  widget_->resize(width, height);
  Layout();
}

}  // namespace tf

namespace tf {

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
