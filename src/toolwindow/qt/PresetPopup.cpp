// TPresetPopupForm and its builders.
#include "toolwindow/qt/PresetPopup.h"

#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "program/AppProfile.h"
#include "toolwindow/GradientListCore.h"
#include "toolwindow/NibListCore.h"
#include "toolwindow/PenMethodListCore.h"
#include "toolwindow/PresetSetCommands.h"
#include "toolwindow/ToneListCore.h"
#include "paint/GradientSet.h"
#include "paint/NibPreset.h"
#include "paint/PaintParam.h"
#include "paint/PenMethod.h"
#include "paint/ScreenTone.h"
#include "paint/ToneSet.h"
#include "toolwindow/qt/GradientListView.h"
#include "toolwindow/qt/NibListView.h"
#include "toolwindow/qt/PenMethodListView.h"
#include "toolwindow/qt/ToneListView.h"
#include "platform/ResourceText.h"
#include "platform/qt/AppEventFilter.h"
#include "controls/Appearance.h"
#include "controls/qt/DockFloat.h"
#include "controls/qt/GlyphLabel.h"
#include "controls/qt/ItemPicker.h"
#include "controls/qt/MemoryGraphicQt.h"
#include "controls/qt/NumSpin.h"
#include "controls/qt/PresetPreview.h"
#include "controls/qt/UiAppearance.h"

namespace tf {

namespace {

QString Q(TextId id) { return QString::fromUtf8(Tx(id)); }

// The hint of a control: the text before "|" is the tooltip.
void SetHint(QWidget* w, TextId id) {
  const QString text = Q(id);
  // Splits at the first bar: "Scale|Sets the scale" gives the tooltip "Scale" and the status tip
  // "Sets the scale". Text without a bar becomes the whole tooltip and clears the status tip.
  const int bar = text.indexOf('|');
  w->setToolTip(bar >= 0 ? text.left(bar) : text);
  w->setStatusTip(bar >= 0 ? text.mid(bar + 1) : QString());
}

// The button is owned by the parent widget; group and allowAllUp are passed through unchanged, and
// the gradient row passes allowAllUp true only for its last three buttons.
TtFGlyphButton* MakeButton(QWidget* parent, TtFGlyphType glyph, int32_t group, bool allowAllUp) {
  auto* b = new TtFGlyphButton(parent);
  b->SetGlyphType(glyph);
  b->SetGroupIndex(group);
  b->SetAllowAllUp(allowAllUp);
  return b;
}

// Loads value, range and default with every step amount set to 1, then sets the centre flag and
// centre value while a Loading guard on the manager is held until the function returns; e.g. the
// repeat edit gets 1..500, default 1, centre 50.
void LoadNumber(TNumMngr& n, float value, float min, float max, float def, bool useCenter, float centre) {
  SNumMngrProps p;
  p.value = value;
  p.valueDefault = def;
  p.valueMin = min;
  p.valueMax = max;
  p.amount = 1;
  p.amountLow = 1;
  p.amountHigh = 1;
  n.Load(p);
  TNumMngr::Loading loading(n);
  n.UseCenter = useCenter;
  n.SetValueCenter(centre);
}

// Geometry of the option rows relative to the top of the band: left, top, right, bottom.
struct SRowPlace {
  int32_t left, top, right, bottom;
};
// Kept in the order of gradButtons_; the gaps from 62 to 66 and from 86 to 147 leave room for the
// repeat label (90..106) and edit (108..145) placed in the same row.
constexpr SRowPlace kGradPlaces[6] = {{2, 2, 22, 18}, {22, 2, 42, 18}, {42, 2, 62, 18},
                                      {66, 2, 86, 18}, {147, 2, 167, 18}, {171, 2, 191, 18}};
constexpr SRowPlace kRepeatLabel{90, 2, 106, 18};
constexpr SRowPlace kRepeatEdit{108, 2, 145, 18};
// Label and edit pairs follow the order of numTone_ (scale, left offset, top offset): a 16-pixel
// label, then a 37-pixel edit; the invert button comes after the last edit.
constexpr SRowPlace kToneLabels[3] = {{2, 2, 18, 18}, {61, 2, 77, 18}, {120, 2, 136, 18}};
constexpr SRowPlace kToneEdits[3] = {{20, 2, 57, 18}, {79, 2, 116, 18}, {138, 2, 175, 18}};
constexpr SRowPlace kInvert{179, 2, 197, 18};

// Converts the corners to origin and size: {2, 2, 22, 18} with dx 4, dy 100 gives a 20 by 16
// widget at (6, 102); null widgets are skipped, so a popup that built only one of the two rows
// places without error.
void Place(QWidget* w, const SRowPlace& p, int32_t dx, int32_t dy) {
  if (w != nullptr) w->setGeometry(p.left + dx, p.top + dy, p.right - p.left, p.bottom - p.top);
}

}  // namespace

// The frame of kFrame pixels is added on both sides of the client size; mouse tracking lets
// mouseMoveEvent update the hover state of the close and menu buttons without a pressed button,
// and the menu is built here so it exists before the first paint.
TPresetPopupForm::TPresetPopupForm(QWidget* owner) : TPopupBaseForm(owner) {
  setMouseTracking(true);
  const int32_t w = 2 * kFrame + kPopupClientWidth, h = 2 * kFrame + kPopupClientHeight;
  setMinimumSize(w, h);
  resize(w, h);
  BuildMenu();
}

TPresetPopupForm::~TPresetPopupForm() = default;

// Null until SetList has run.
CListViewCore* TPresetPopupForm::PopupView() { return list_ != nullptr ? &list_->Core() : nullptr; }

void TPresetPopupForm::ShowPopup(int32_t x, int32_t y, const TRect& avoid, std::function<void()> opened,
                                 std::function<void()> closed) {
  // The open callback of the base form is cleared, and the close callback is wrapped so that a
  // caller passing no closed function gets a handler that does nothing.
  OnPopupOpen = nullptr;
  OnPopupClose = [closed](TPopupBaseForm*) {
    if (closed) closed();
  };
  Popup(x, y, &avoid);
  if (opened) opened();
  // The gradient and tone rows follow the list before the owner takes the change.
  if (list_ != nullptr && hasPreview_) {
    CListViewCore& view = list_->Core();
    // The handler already on the list core is captured and still runs, after the option row has
    // been reloaded for the newly current item.
    auto inner = view.OnChange;
    view.OnChange = [this, inner](CListViewCore& core) {
      if (kind_ == PresetListKind::kGradients) LoadGradientControls();
      if (kind_ == PresetListKind::kTones) LoadToneControls();
      if (inner) inner(core);
    };
  }
}

// The list must be non-null: it is dereferenced at once, reparented into the popup and given the
// options used by every builder before its geometry is set.
void TPresetPopupForm::SetList(TtFListView* list, PresetListKind kind) {
  list_ = list;
  kind_ = kind;
  list_->setParent(this);
  list_->Core().SetOptions(513);
  list_->show();
  PlaceChildren();
}

void TPresetPopupForm::OfferShowAll(bool state) {
  // The item is offered whatever the state is; state only sets its initial check mark.
  showAllItem_ = true;
  showAll_ = state;
}

QRect TPresetPopupForm::ClientRect() const { return rect().adjusted(kFrame, kFrame, -kFrame, -kFrame); }

QRect TPresetPopupForm::CloseButtonRect() const {
  const QRect c = ClientRect();
  // The close button sits 2 pixels in from the client's top-right corner; the menu button below it
  // uses the same column, 20 pixels from the top.
  return {c.left() + c.width() - kButtonGlyph - 2, c.top() + 2, kButtonGlyph, kButtonGlyph};
}

QRect TPresetPopupForm::MenuButtonRect() const {
  const QRect c = ClientRect();
  return {c.left() + c.width() - kButtonGlyph - 2, c.top() + 20, kButtonGlyph, kButtonGlyph};
}

// The option row takes 24 pixels above the preview; with no row the band is 0 and the list fills
// the client height.
int32_t TPresetPopupForm::BandHeight() const { return hasPreview_ ? 24 + PopupPreviewHeight(previewSize_) : 0; }

QWidget* TPresetPopupForm::Preview() const {
  // A popup builds at most one preview, through AddGradientRow or AddToneRow; this returns the
  // gradient preview if built, otherwise the tone preview, which is null when neither row exists.
  return gradPreview_ != nullptr ? static_cast<QWidget*>(gradPreview_) : static_cast<QWidget*>(tonePreview_);
}

void TPresetPopupForm::PlaceChildren() {
  const QRect c = ClientRect();
  // The list leaves a column of kButtonGlyph + 4 pixels on the right for the close and menu
  // buttons; its width and height are clamped to at least 1 for very small forms.
  const int32_t listRight = c.width() - kButtonGlyph - 4;
  const int32_t band = BandHeight();
  if (list_ != nullptr) list_->setGeometry(c.left(), c.top(), std::max(1, listRight), std::max(1, c.height() - band));
  if (!hasPreview_) return;
  // dy is the top of the band at the bottom of the client: with a client 300 high at top 3 and a
  // band of 64, dy is 3 + 300 - 64 = 239.
  const int32_t dx = c.left(), dy = c.top() + c.height() - band;
  for (int32_t i = 0; i < 6; ++i) Place(gradButtons_[static_cast<size_t>(i)], kGradPlaces[i], dx, dy);
  Place(repeatLabel_, kRepeatLabel, dx, dy);
  Place(repeatEdit_, kRepeatEdit, dx, dy);
  for (int32_t i = 0; i < 3; ++i) {
    Place(toneLabels_[static_cast<size_t>(i)], kToneLabels[i], dx, dy);
    Place(toneEdits_[static_cast<size_t>(i)], kToneEdits[i], dx, dy);
  }
  Place(invert_, kInvert, dx, dy);
  if (QWidget* preview = Preview()) {
    preview->setVisible(previewSize_ != 0);
    const int32_t h = PopupPreviewHeight(previewSize_);
    // The preview sits 2 pixels above the client's bottom, below the option row; with a preview 40
    // high the band is 64, the row covers dy+2 to dy+18 and the preview starts at dy+22.
    if (h > 0) preview->setGeometry(dx, c.top() + c.height() - h - 2, std::max(1, listRight), h);
  }
}

// ---------------------------------------------------------------------------------------------
// Option rows

void TPresetPopupForm::AddGradientRow() {
  // Setting hasPreview_ makes BandHeight and PlaceChildren reserve the bottom band from now on.
  hasPreview_ = true;
  const TtFGlyphType glyphs[6] = {tgGradLinear, tgGradRadial,   tgGradCircular,
                                  tgGradReturn, tgGradInfinity, tgGradRemind};
  // The first three buttons share one group index; the last three each have their own and may all
  // stay up.
  const int32_t groups[6] = {320, 320, 320, 321, 322, 323};
  const TextId hints[6] = {TextId::GradLinearHint, TextId::GradRadialHint,   TextId::GradCircularHint,
                           TextId::GradReturnHint, TextId::GradInfinityHint, TextId::GradRemindHint};
  for (int32_t i = 0; i < 6; ++i) {
    TtFGlyphButton* b = MakeButton(this, glyphs[i], groups[i], i >= 3);
    SetHint(b, hints[i]);
    b->OnClick = [this](TItemPicker*) { GradientControlsChange(); };
    gradButtons_[static_cast<size_t>(i)] = b;
  }
  repeatLabel_ = new TtFGlyphLabel(this);
  repeatLabel_->SetGlyphType(tgGradRepeat);
  SetHint(repeatLabel_, TextId::GradRepeatHint);
  LoadNumber(numRepeat_, 1, 1, 500, 1, true, 50);
  repeatEdit_ = new TNumLabelEditPopup(this);
  repeatEdit_->SetAssociate(&numRepeat_);
  repeatEdit_->SetFormatString("%1.0f");
  SetHint(repeatEdit_, TextId::GradRepeatHint);
  numRepeat_.OnChange = [this](TNumMngr*) { GradientControlsChange(); };
  gradPreview_ = new TGradientPreview(this);
  // Raising the minimum height too keeps the sizing drag, which clamps to minimumSize, from
  // cutting into the added row.
  const int32_t h = height() + kPopupOptionBand;
  setMinimumHeight(h);
  resize(width(), h);
  PlaceChildren();
}

void TPresetPopupForm::AddToneRow() {
  hasPreview_ = true;
  const TtFGlyphType glyphs[3] = {tgZoom, tgOffsetX, tgOffsetY};
  const TextId hints[3] = {TextId::ToneScaleHint, TextId::ToneLeftHint, TextId::ToneTopHint};
  // These ranges are only a start; LoadToneControls replaces each range and value with those
  // derived from the current pattern.
  LoadNumber(numTone_[0], 100, 1, 200, 100, true, 100);
  LoadNumber(numTone_[1], 0, 0, 99, 0, false, 0);
  LoadNumber(numTone_[2], 0, 0, 99, 0, false, 0);
  for (int32_t i = 0; i < 3; ++i) {
    auto* label = new TtFGlyphLabel(this);
    label->SetGlyphType(glyphs[i]);
    SetHint(label, hints[i]);
    auto* edit = new TNumLabelEditPopup(this);
    edit->SetAssociate(&numTone_[static_cast<size_t>(i)]);
    edit->SetFormatString("%1.0f");
    SetHint(edit, hints[i]);
    numTone_[static_cast<size_t>(i)].OnChange = [this](TNumMngr*) { ToneControlsChange(); };
    toneLabels_[static_cast<size_t>(i)] = label;
    toneEdits_[static_cast<size_t>(i)] = edit;
  }
  // The invert button has its own group and may be up, so it works as an on/off toggle.
  invert_ = MakeButton(this, tgInvert, 330, true);
  SetHint(invert_, TextId::ToneInvertHint);
  invert_->OnClick = [this](TItemPicker*) { ToneControlsChange(); };
  tonePreview_ = new TTonePreview(this);
  const int32_t h = height() + kPopupOptionBand;
  setMinimumHeight(h);
  resize(width(), h);
  PlaceChildren();
}

TtFGlyphButton* TPresetPopupForm::GradientButton(int32_t index) const {
  // Null for an index outside 0..5 and before AddGradientRow has built the buttons.
  return index >= 0 && index < 6 ? gradButtons_[static_cast<size_t>(index)] : nullptr;
}

void TPresetPopupForm::GradientControlsChange() {
  // updating_ drops calls made while this method writes the option or while LoadGradientControls
  // sets the buttons and the repeat edit; a gradient kind is only set by BuildGradientPopup, which
  // builds the row first.
  if (updating_ || kind_ != PresetListKind::kGradients || list_ == nullptr) return;
  updating_ = true;
  SGradientControls c;
  c.linear = gradButtons_[0]->GetDown();
  c.radial = gradButtons_[1]->GetDown();
  c.circular = gradButtons_[2]->GetDown();
  c.roundTrip = gradButtons_[3]->GetDown();
  c.infinite = gradButtons_[4]->GetDown();
  c.ownOptions = gradButtons_[5]->GetDown();
  c.repeat = numRepeat_.Value();
  auto& items = static_cast<CGradientListCore&>(list_->Core());
  items.SetItemOptions(GradientOptionFromControls(c));
  updating_ = false;
  // The controls are reloaded from the item after the write so they show the option as the item
  // now holds it.
  LoadGradientControls();
}

void TPresetPopupForm::LoadGradientControls() {
  if (kind_ != PresetListKind::kGradients || list_ == nullptr || gradPreview_ == nullptr) return;
  // The earlier flag is restored rather than cleared, so a load run inside another guarded step
  // leaves that guard up.
  const bool was = updating_;
  updating_ = true;
  auto& items = static_cast<CGradientListCore&>(list_->Core());
  SGradOption o;
  items.GetItemOptions(o);
  const SGradientControls c = GradientControlsFromOption(o);
  numRepeat_.SetValue(c.repeat);
  gradButtons_[4]->SetDown(c.infinite);
  gradButtons_[0]->SetDown(c.linear);
  gradButtons_[1]->SetDown(c.radial);
  gradButtons_[2]->SetDown(c.circular);
  gradButtons_[3]->SetDown(c.roundTrip);
  gradButtons_[5]->SetDown(c.ownOptions);
  // The preview takes the list's working gradient together with the option just read.
  gradPreview_->SetGradient(items.GetWorkingGradient(), o);
  updating_ = was;
}

void TPresetPopupForm::ToneControlsChange() {
  if (updating_ || kind_ != PresetListKind::kTones || list_ == nullptr) return;
  updating_ = true;
  auto& items = static_cast<CToneListCore&>(list_->Core());
  // Rounds to the nearest integer, so 37.6 becomes 38.
  auto r = [](float v) { return static_cast<int32_t>(std::nearbyint(v)); };
  // Arguments go in the order left offset, top offset, scale, invert, which differs from the order
  // of numTone_.
  items.SetToneParams(r(numTone_[1].Value()), r(numTone_[2].Value()), r(numTone_[0].Value()), invert_->GetDown());
  updating_ = false;
  LoadToneControls();
}

void TPresetPopupForm::LoadToneControls() {
  if (kind_ != PresetListKind::kTones || list_ == nullptr || tonePreview_ == nullptr) return;
  auto& items = static_cast<CToneListCore&>(list_->Core());
  const CPat8* pattern = items.GetCurrentPattern();
  // With no current pattern the controls keep their previous values and the preview is not
  // touched.
  if (pattern == nullptr) return;
  const bool was = updating_;
  updating_ = true;
  const SToneControls c = ToneControlsFromPattern(*pattern);
  numTone_[1].SetRange(nullptr, c.x, c.xMin, c.xMax);
  numTone_[2].SetRange(nullptr, c.y, c.yMin, c.yMax);
  numTone_[0].SetRange(nullptr, c.scale, c.scaleMin, c.scaleMax);
  invert_->SetDown(c.invert);
  // The working pattern is shown when the list has one; otherwise the current pattern is shown.
  tonePreview_->SetPattern(items.GetWorkingPattern() != nullptr ? items.GetWorkingPattern() : pattern);
  updating_ = was;
}

void TPresetPopupForm::SetPreviewSize(int32_t size) {
  // Only sizes 0 to 3 are taken, and only on a popup with an option row.
  if (!hasPreview_ || size < 0 || size > 3) return;
  SPopupChild none{};
  int32_t minHeight = minimumHeight(), formHeight = height();
  // ApplyPreviewSize works out the new minimum and form heights from the old and new size; when it
  // returns false, the size, heights and layout stay as they were.
  if (!ApplyPreviewSize(previewSize_, size, ClientRect().height(), &none, 0, minHeight, formHeight)) return;
  previewSize_ = size;
  setMinimumHeight(minHeight);
  resize(width(), formHeight);
  PlaceChildren();
  // The list's height has just changed, so it is scrolled to keep the current item in view.
  if (list_ != nullptr) list_->Core().EnsureCurrentVisible(true);
}

// ---------------------------------------------------------------------------------------------
// State in the settings

void TPresetPopupForm::RestoreState() {
  if (list_ == nullptr || !PopupStateHasKeys(kind_)) return;
  const SPopupState s = LoadPopupState(AppProfile(), kind_);
  CListViewCore& core = list_->Core();
  // A stored style counts only if it is in 0..15 and its bit is set in the allowed mask; style 3
  // needs bit 8 (1 << 3).
  if (s.style >= 0 && s.style <= 15 && (core.AllowedStyles() & (1u << s.style)) != 0) core.SetDisplayStyle(s.style);
  if (PopupStateHasPreviewKey(kind_) && s.previewSize >= 0 && s.previewSize <= 3) SetPreviewSize(s.previewSize);
  // Stored sizes are checked: below the minimum the builder's size stays, beyond the work area
  // they are cut.
  const QScreen* screen = QGuiApplication::primaryScreen();
  // Without a primary screen the work area is an empty rectangle.
  const QRect work = screen != nullptr ? screen->availableGeometry() : QRect();
  const QRect client = ClientRect();
  const int32_t w = RestoredClientExtent(s.width, minimumWidth() - 2 * kFrame, client.width(),
                                         work.width() - 2 * kFrame);
  const int32_t h = RestoredClientExtent(s.height, minimumHeight() - 2 * kFrame, client.height(),
                                         work.height() - 2 * kFrame);
  resize(w + 2 * kFrame, h + 2 * kFrame);
  PlaceChildren();
}

void TPresetPopupForm::StoreState() {
  if (list_ == nullptr || !PopupStateHasKeys(kind_)) return;
  SPopupState s;
  s.style = list_->Core().DisplayStyle();
  s.previewSize = previewSize_;
  // The client size is stored without the frame; RestoreState adds 2 * kFrame back to each side.
  s.width = ClientRect().width();
  s.height = ClientRect().height();
  StorePopupState(AppProfile(), kind_, s);
}

void TPresetPopupForm::ClosePopup() {
  // State is saved only for a popup that is on screen; the popup's own menu is hidden before the
  // base class closes it.
  if (IsShown()) StoreState();
  if (menu_ != nullptr && menu_->isVisible()) menu_->hide();
  TPopupBaseForm::ClosePopup();
}

// ---------------------------------------------------------------------------------------------
// Events

void TPresetPopupForm::AppMessage(QEvent* event) {
  // Its own menu and a question hold it open.
  if (menuShowing_ || IsModalFormShowing() || !IsShown()) return;
  // Escape uses the same close code 2 as a click outside the popup.
  switch (event->type()) {
    case QEvent::KeyPress:
      if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) CloseWith(2);
      break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      // Only the left and right buttons are checked, in global coordinates against the frame;
      // clicks inside the popup, including those on the list, pass through.
      if ((mouse->button() == Qt::LeftButton || mouse->button() == Qt::RightButton) &&
          !frameGeometry().contains(mouse->globalPosition().toPoint())) {
        // Only the close button accepts: a click elsewhere cancels.
        CloseWith(2);
      }
      break;
    }
    default: break;
  }
}

void TPresetPopupForm::AppDeactivate(QWindow* newFocus) {
  if (menuShowing_ || IsModalFormShowing() || !IsShown()) return;
  // A click into another window of the program arrives as a press (AppMessage); the focus moving
  // between the program's own windows (a pane refreshed by a choice) takes nothing from it. Only
  // the application losing the focus cancels.
  if (newFocus != nullptr) return;
  // After closing, the deactivation is passed on to the application event filter.
  CloseWith(2);
  AppEventFilter::Instance().ForwardDeactivate(newFocus);
}

void TPresetPopupForm::paintEvent(QPaintEvent*) {
  QPainter p(this);
  DrawRaisedFrame(p, rect(), AppearanceColor(acBtnFace));
  // Each glyph is blended onto a button-face buffer of kButtonGlyph square, then that buffer is
  // drawn at the button's place.
  auto button = [&p](int32_t symbol, TGlyphState state, const QRect& at) {
    const TMemoryGraphic& glyph = AppearanceManager().GetButtonGlyph(symbol, state);
    TMemoryGraphic g(kButtonGlyph, kButtonGlyph, AppearanceColors[acBtnFace]);
    g.Clear();
    g.DrawGraphic(0, 0, glyph.Width(), glyph.Height(), glyph, 0, 0, SChannelOps{ChannelBlend, ChannelKeep});
    Draw(g, p, at.left(), at.top(), kButtonGlyph, kButtonGlyph);
  };
  button(6, closeHot_ ? gsActive : gsNone, CloseButtonRect());
  // The menu button is drawn disabled when there is no menu.
  button(1, menu_ == nullptr ? gsDisabled : (menuHot_ ? gsActive : gsNone), MenuButtonRect());
}

void TPresetPopupForm::resizeEvent(QResizeEvent* event) {
  TPopupBaseForm::resizeEvent(event);
  // The buttons and the list follow the right and bottom edges, so the children are placed again
  // and the form repainted.
  PlaceChildren();
  update();
}

void TPresetPopupForm::mousePressEvent(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  // A left press on the close button only arms it; the popup closes on release inside the button
  // (mouseReleaseEvent).
  closePressed_ = event->button() == Qt::LeftButton && CloseButtonRect().contains(p);
  if (closePressed_) {
    update();
    return;
  }
  if (event->button() == Qt::LeftButton && menu_ != nullptr && MenuButtonRect().contains(p)) {
    menuHot_ = false;
    update();
    OpenMenu();
    return;
  }
  if (event->button() != Qt::LeftButton) return;
  // Any other left press starts frame sizing; SizingEdgesAt gives the edges within kFrame of the
  // border, and no edges for a press inside.
  sizing_ = SizingEdgesAt(p, size(), kFrame);
  sizeStart_ = geometry();
  sizeCursor_ = event->globalPosition().toPoint();
}

void TPresetPopupForm::mouseMoveEvent(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  if ((event->buttons() & Qt::LeftButton) && sizing_ != Qt::Edges()) {
    // The new rectangle comes from the geometry at the press plus the cursor's move since then,
    // clamped to the minimum and maximum sizes.
    setGeometry(SizedRect(sizeStart_, sizing_, event->globalPosition().toPoint() - sizeCursor_, minimumSize(),
                          maximumSize()));
    return;
  }
  SetSizingCursor(this, SizingEdgesAt(p, size(), kFrame));
  const bool closeHot = CloseButtonRect().contains(p), menuHot = MenuButtonRect().contains(p);
  // Repaints only when the hover state of either button changes.
  if (closeHot != closeHot_ || menuHot != menuHot_) {
    closeHot_ = closeHot;
    menuHot_ = menuHot;
    update();
  }
}

void TPresetPopupForm::mouseReleaseEvent(QMouseEvent* event) {
  sizing_ = Qt::Edges();
  const bool wasPressed = closePressed_;
  closePressed_ = false;
  // A press that moved off the close button before release closes nothing; it only clears the
  // pressed state.
  if (event->button() == Qt::LeftButton && wasPressed && CloseButtonRect().contains(event->position().toPoint())) {
    CloseWith(1);
    return;
  }
  update();
}

void TPresetPopupForm::leaveEvent(QEvent*) {
  if (closeHot_ || menuHot_) {
    // Clears any hover highlight left on the buttons when the cursor leaves the form.
    closeHot_ = menuHot_ = false;
    update();
  }
}

void TPresetPopupForm::wheelEvent(QWheelEvent* event) {
  uint32_t shift = 0;
  if (event->modifiers() & Qt::ShiftModifier) shift |= kKeyShift;
  if (event->modifiers() & Qt::ControlModifier) shift |= kKeyCtrl;
  // Shift and Ctrl are mapped to the list's key flags; a wheel the list does not handle is left
  // unaccepted so it goes on to the parent.
  const bool handled =
      list_ != nullptr && list_->MouseWheel(shift, event->angleDelta().y(), event->globalPosition().toPoint());
  event->setAccepted(handled);
}

// ---------------------------------------------------------------------------------------------
// Menu

void TPresetPopupForm::BuildMenu() {
  menu_ = new QMenu(this);
  using I = PopupMenuItem;
  // One action per menu item in the order of PopupMenuItem, with a separator before each item that
  // opens a group; captions stay empty until PrepareMenu fills them each time the menu is about to
  // show.
  for (int32_t i = 0; i < kPopupMenuItemCount; ++i) {
    const auto item = static_cast<I>(i);
    if (item == I::kDispAll || item == I::kDispText || item == I::kPreviewHide || item == I::kSetRevert ||
        item == I::kItemEdit)
      menu_->addSeparator();
    QAction* a = menu_->addAction(QString());
    a->setCheckable(PopupMenuStyle(item) >= 0 || PopupMenuPreviewSize(item) >= 0 || item == I::kDispAll);
    QObject::connect(a, &QAction::triggered, this, [this, item] { MenuChosen(item); });
    actions_[static_cast<size_t>(i)] = a;
  }
  QObject::connect(menu_, &QMenu::aboutToShow, this, [this] {
    // menuShowing_ keeps AppMessage and AppDeactivate from closing the popup while its own menu is
    // open.
    menuShowing_ = true;
    PrepareMenu();
  });
  QObject::connect(menu_, &QMenu::aboutToHide, this, [this] { menuShowing_ = false; });
}

void TPresetPopupForm::PrepareMenu() {
  if (list_ == nullptr) return;
  SPopupMenuInput in;
  in.kind = kind_;
  in.hasPreview = hasPreview_;
  in.previewSize = previewSize_;
  in.showAllItem = showAllItem_;
  in.showAll = showAll_;
  CPresetSetCommands* commands = GetPresetSetCommands();
  // Revert is offered only when preset set commands exist and they can revert this list.
  in.setFileExists = commands != nullptr && commands->CanRevert(kind_, list_->Core());
  const auto states = PreparePopupMenu(list_->Core(), in);
  // The states returned are indexed like actions_, one per menu item.
  for (int32_t i = 0; i < kPopupMenuItemCount; ++i) {
    QAction* a = actions_[static_cast<size_t>(i)];
    const SMenuItemState& s = states[static_cast<size_t>(i)];
    a->setText(QString::fromUtf8(s.caption));
    a->setVisible(s.visible);
    a->setEnabled(s.enabled);
    a->setChecked(s.checked);
  }
}

void TPresetPopupForm::OpenMenu() {
  if (menu_ == nullptr) return;
  const QRect r = MenuButtonRect();
  // The menu opens at the left edge of the menu button, just below it.
  menu_->popup(mapToGlobal(QPoint(r.left(), r.bottom() + 1)));
}

void TPresetPopupForm::MenuChosen(PopupMenuItem item) {
  if (list_ == nullptr) return;
  // Preview size items only resize the preview and return.
  if (const int32_t size = PopupMenuPreviewSize(item); size >= 0) {
    SetPreviewSize(size);
    return;
  }
  if (item == PopupMenuItem::kDispAll) {
    showAll_ = !showAll_;
    // The show-all flag flips on every pick, but only a brush list receives it.
    if (auto* brushes = dynamic_cast<CPenMethodListCore*>(&list_->Core())) brushes->SetShowAll(showAll_);
    return;
  }
  // The question of a delete holds the popup open (the menu has closed by now).
  menuShowing_ = true;
  RunPresetMenuItem(item, kind_, list_->Core(), GetPresetSetCommands(), false);
  menuShowing_ = false;
}

// ---------------------------------------------------------------------------------------------
// Builders

namespace {

void FinishBuild(TPresetPopupForm* popup, TtFListView* list, PresetListKind kind, int32_t fallbackStyle) {
  // The list is set first so that the display style and scrolling act on a list already parented
  // and placed; a stored style the list does not allow falls back to fallbackStyle through
  // PopupStyleFor.
  popup->SetList(list, kind);
  CListViewCore& core = list->Core();
  const SPopupState s = LoadPopupState(AppProfile(), kind);
  core.SetDisplayStyle(PopupStyleFor(s.style, core.AllowedStyles(), fallbackStyle));
  core.EnsureCurrentVisible(true);
  // The item selected when the popup is built is recorded on the popup.
  popup->SetSavedIndex(core.GetSelected());
}

// The list's host when it is a QWidget, otherwise null.
QWidget* OwnerWidget(CListViewCore& list) { return dynamic_cast<QWidget*>(list.Host()); }

}  // namespace

TPresetPopupForm* CreatePresetPopup(QWidget* owner) { return new TPresetPopupForm(owner); }

TPresetPopupForm* BuildBrushPopup(CPenMethodListCore& owner, CPenMethodMngr* set) {
  // A missing or empty brush set gives no popup, and the caller gets null.
  if (set == nullptr || set->Count() == 0) return nullptr;
  auto* popup = CreatePresetPopup(OwnerWidget(owner));
  popup->setMinimumHeight(popup->minimumHeight());
  // Brush popups start 96 pixels taller than the base size.
  popup->resize(popup->width(), popup->height() + 96);
  auto* list = new TPenMethodListView(popup);
  CPenMethodListCore& items = list->Items();
  items.SetOptions(513);
  items.BindSet(set, nullptr, nullptr);
  uint8_t kind = 0;
  // The paint kind is set only when it can be read from the set's current brush.
  if (PenMethodPaintKind(kind, set->GetCurrent())) items.SetPaintKind(kind);
  items.SetShowAll(true);
  popup->OfferShowAll(true);
  FinishBuild(popup, list, PresetListKind::kBrushes, kStyleListSmall);
  return popup;
}

TPresetPopupForm* BuildNibPopup(QWidget* owner, CPenShapeMngr* set, const CPenShapeObj& ownNib, int32_t start) {
  auto* popup = CreatePresetPopup(owner);
  auto* list = new TPenNibListView(popup);
  CPenNibListCore& items = list->Items();
  items.SetOptions(513);
  items.BindSet(set);
  items.SetOwnNib(ownNib, false);
  // The start item is selected before FinishBuild, so FinishBuild scrolls to it and records it.
  items.SetSelected(start);
  FinishBuild(popup, list, PresetListKind::kNibs, kStyleIconNormal);
  return popup;
}

TPresetPopupForm* BuildGradientPopup(CGradientListCore& owner, CGradMngr* set) {
  auto* popup = CreatePresetPopup(OwnerWidget(owner));
  // The option row is built before the list; PlaceChildren skips the list while it is null, and
  // the controls are loaded only after FinishBuild has set it.
  popup->AddGradientRow();
  auto* list = new TGradientListView(popup);
  list->Items().SetOptions(513);
  list->Items().BindSet(set);
  FinishBuild(popup, list, PresetListKind::kGradients, kStyleIconNormal);
  popup->LoadGradientControls();
  return popup;
}

TPresetPopupForm* BuildTonePopup(CToneListCore& owner, CToneMngr* set) {
  auto* popup = CreatePresetPopup(OwnerWidget(owner));
  popup->AddToneRow();
  auto* list = new TToneListView(popup);
  list->Items().SetOptions(513);
  list->Items().BindSet(set);
  FinishBuild(popup, list, PresetListKind::kTones, kStyleIconNormal);
  popup->LoadToneControls();
  return popup;
}

// The caller's pointer is set to null after freeing; a null pointer is ignored.
void FreePresetPopupForm(TPresetPopupForm*& popup) {
  if (popup == nullptr) return;
  // The display style is stored even for a popup that is not shown.
  if (popup->List() != nullptr) StorePopupStyle(AppProfile(), popup->Kind(), popup->List()->Core().DisplayStyle());
  if (popup->IsShown()) {
    // Closing from here leaves out the owner's close callback.
    popup->OnPopupClose = nullptr;
    popup->ClosePopup();
  }
  popup->hide();
  // Deletion is deferred to the event loop, so a free made during one of the popup's own events
  // does not delete it mid-call.
  popup->deleteLater();
  popup = nullptr;
}

namespace {

class QtPresetPopupBuilder final : public PresetPopupBuilder {
 public:
  ListPopup* BuildPopup(CListViewCore& list) override {
    TPresetPopupForm* popup = nullptr;
    // The popup kind is chosen by the list core's dynamic type; a core of any other type gets
    // null.
    if (auto* brushes = dynamic_cast<CPenMethodListCore*>(&list)) {
      popup = BuildBrushPopup(*brushes, brushes->BrushSet());
    } else if (auto* nibs = dynamic_cast<CPenNibListCore*>(&list)) {
      popup = BuildNibPopup(OwnerWidget(list), nibs->Set(), nibs->OwnNib(), nibs->GetSelected());
    } else if (auto* gradients = dynamic_cast<CGradientListCore*>(&list)) {
      popup = BuildGradientPopup(*gradients, gradients->Set());
    } else if (auto* tones = dynamic_cast<CToneListCore*>(&list)) {
      popup = BuildTonePopup(*tones, tones->Set());
    }
    return popup;
  }
  void FreePopup(CListViewCore&, ListPopup* popup) override {
    // A popup that is not a TPresetPopupForm casts to null, and freeing it does nothing.
    auto* form = dynamic_cast<TPresetPopupForm*>(popup);
    FreePresetPopupForm(form);
  }
};

}  // namespace

void InstallPresetPopups() {
  // The builder is a function-local static, so it stays valid for as long as it is installed;
  // calling this again installs the same object.
  static QtPresetPopupBuilder builder;
  SetPresetPopupBuilder(&builder);
}

}  // namespace tf
