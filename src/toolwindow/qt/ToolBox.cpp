/*
 * Draws the tool-group buttons and ties them to a CToolSelection. Each TToolGroupButton renders
 * itself into its memory graphic (face, bevel, centred glyph, and a drop triangle when its group
 * has a menu) and reports clicks through OnClick. TToolBox turns those clicks into SelectGroup
 * calls and the menu items into SelectTool calls. openedMenu_, set by a press on the drop part and
 * cleared by every other press, is read by BtnClick during that same press so that Alt cannot
 * choose the alternate kind. The down state and glyph come from outside through PressGroup.
 */
#include "toolwindow/qt/ToolBox.h"

#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QStatusTipEvent>

#include "platform/Host.h"
#include "platform/ResourceText.h"
#include "platform/qt/QtHosts.h"
#include "controls/Appearance.h"

namespace tf {

namespace {
// Name of the dynamic property in which each menu action carries its tool kind; KindOfMenuItem
// reads it back.
constexpr const char* kKindProperty = "tfToolKind";

// The status-tip event is sent synchronously, so the hint panel changes before this returns; an
// empty text clears it. Without a main window nothing happens.
void ShowHintInMainWindow(const QString& hint) {
  QWidget* main = MainWindowWidget();
  if (main == nullptr) return;
  QStatusTipEvent tip(hint);
  QApplication::sendEvent(main, &tip);
}
}  // namespace

TToolGroupButton::TToolGroupButton(uint8_t group, QWidget* parent)
    : GraphicControl(parent), group_(group), glyph_(ToolBoxGroups[group].glyph) {
  const SToolBoxGroup& g = ToolBoxGroups[group];
  // Place and size come from the group table, in the tool box's own coordinates.
  setGeometry(g.left, g.top, g.right - g.left, g.bottom - g.top);
  setToolTip(QString::fromUtf8(Tx(g.hint)));
  if (g.hasMenu) menu_ = new QMenu(this);
}

void TToolGroupButton::SetGlyphType(TtFGlyphType glyph) {
  if (glyph_ == glyph) return;
  glyph_ = glyph;
  Rerender();
}

void TToolGroupButton::SetDown(bool down) {
  if (down_ == down) return;
  down_ = down;
  Rerender();
}

void TToolGroupButton::RenderGraphic() {
  TMemoryGraphic& g = Graphic();
  const SChannelOps copy{ChannelCopy, ChannelCopy};
  g.SetBackground(AppearanceColors[down_ ? acBtnHighlight : acBtnFace]);
  g.Clear();
  const TRect all{0, 0, g.Width(), g.Height()};
  if (down_)
    g.DrawBevel(all, 1, AppearanceColors[acBtnShadow], AppearanceColors[acBtnHighlight], copy);
  else
    g.DrawBevel(all, 1, AppearanceColors[acBtnHighlight], AppearanceColors[acBtnShadow], copy);
  // The glyph is centred in the width left of the drop part: for a button 28 pixels wide with a
  // menu, in the 21 pixels left of the 7-pixel drop part.
  const int32_t room = g.Width() - (menu_ != nullptr ? kDropWidth : 0);
  const TMemoryGraphic& glyph = GlyphManager().GetGlyph(glyph_, isEnabled() ? gsNone : gsDisabled);
  if (glyph.IsValid()) {
    const int32_t shift = down_ ? 1 : 0;
    // A pressed button draws its glyph one pixel right and down, so it looks pushed in.
    g.DrawGraphic((room - kGlyphSize) / 2 + shift, (g.Height() - kGlyphSize) / 2 + shift, kGlyphSize, kGlyphSize,
                  glyph, 0, 0, SChannelOps{ChannelBlend, ChannelKeep});
  }
  if (menu_ != nullptr) {
    // A small downward triangle in the drop-down part.
    const uint32_t ink = AppearanceColors[isEnabled() ? acBtnText : acBtnShadow];
    // Three rows, 5, 3 and 1 pixels wide, starting 7 pixels above the bottom edge: with cx 24 they
    // span x 22..27, 23..26 and 24..25 (right edge exclusive).
    const int32_t cx = room + kDropWidth / 2;
    const int32_t y = g.Height() - 7;
    for (int32_t row = 0; row < 3; ++row) g.FillRect(TRect{cx - 2 + row, y + row, cx + 3 - row, y + row + 1}, ink, copy);
  }
}

void TToolGroupButton::mousePressEvent(QMouseEvent* event) {
  // Reset on every press, so a plain click after a menu press reads false in BtnClick.
  openedMenu_ = false;
  if (event->button() != Qt::LeftButton) return;
  // Only the rightmost kDropWidth pixels of a button with a menu open it; a press anywhere else
  // waits for the release to count as a click.
  if (menu_ != nullptr && event->position().x() >= width() - kDropWidth) {
    // The press selects the group as a click does (never its alternate), then opens the menu,
    // whose popup takes the release.
    openedMenu_ = true;
    if (OnClick) OnClick(this);
    menu_->popup(mapToGlobal(QPoint(0, height())));
  }
}

void TToolGroupButton::mouseReleaseEvent(QMouseEvent* event) {
  // A release outside the button cancels the click, so dragging off a button leaves the selection
  // alone.
  if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
  if (OnClick) OnClick(this);
}

void TToolGroupButton::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && OnDblClick) OnDblClick(this);
}

TToolBox::TToolBox(CToolSelection& selection, QWidget* parent) : QWidget(parent), selection_(selection) {
  setFixedSize(kWidth, kHeight);
  for (int32_t g = 0; g < kToolBoxGroupCount; ++g) {
    auto* b = new TToolGroupButton(static_cast<uint8_t>(g), this);
    buttons_[g] = b;
    b->OnClick = [this](TToolGroupButton* sender) { BtnClick(sender); };
    // Only the hand and zoom buttons report double-clicks to OnButtonDblClick.
    if (g == kHandBoxGroup || g == kZoomBoxGroup)
      b->OnDblClick = [this](TToolGroupButton* sender) {
        if (OnButtonDblClick) OnButtonDblClick(sender->Group());
      };
    if (b->menu_ == nullptr) continue;
    for (uint8_t k = 0; k < kToolKindCount; ++k) {
      // A group's menu lists, in kind order, only the kinds of that group that have a menu item.
      if (ToolBoxGroupOfKind[k] != g || !ToolHasMenuItem(k)) continue;
      QAction* item = b->menu_->addAction(QString::fromUtf8(Tx(ToolMenuCaption(k))));
      item->setStatusTip(QString::fromStdString(ToolMenuHint(k)));
      item->setCheckable(true);
      item->setProperty(kKindProperty, static_cast<int>(k));
      connect(item, &QAction::triggered, this, [this, k] { selection_.SelectTool(k); });
    }
    QMenu* menu = b->menu_;
    // Check marks are set again each time the menu opens, so they follow selections made
    // elsewhere.
    connect(menu, &QMenu::aboutToShow, this, [this, menu] { MenuPopup(menu); });
    // The menu is a window of its own: the hint of the item under the pointer goes to the main
    // window's hint panel, as the hints of its own menus do; leaving the menu clears it.
    connect(menu, &QMenu::hovered, this, [](QAction* item) { ShowHintInMainWindow(item->statusTip()); });
    connect(menu, &QMenu::aboutToHide, this, [] { ShowHintInMainWindow(QString()); });
  }
  // The button of the selection's current group starts pressed; all others start up.
  buttons_[selection_.CurrentGroup()]->SetDown(true);
}

TToolGroupButton* TToolBox::ButtonOfGroup(int32_t group) const {
  // Reduced modulo 128 first: 130 gives button 2, while a negative number stays negative and gives
  // null.
  group %= 128;
  return group >= 0 && group < kToolBoxGroupCount ? buttons_[group] : nullptr;
}

void TToolBox::PressGroup(uint8_t group, TtFGlyphType glyph) {
  TToolGroupButton* pressed = ButtonOfGroup(group);
  if (pressed == nullptr) return;
  pressed->SetGlyphType(glyph);
  for (TToolGroupButton* b : buttons_) b->SetDown(b == pressed);
}

void TToolBox::SetPlaybackMode(bool playback) {
  // In playback only the hand and zoom buttons stay enabled; leaving playback enables all of them
  // again.
  for (TToolGroupButton* b : buttons_)
    b->setEnabled(!playback || b->Group() == kHandBoxGroup || b->Group() == kZoomBoxGroup);
}

int32_t TToolBox::KindOfMenuItem(const QAction* item) {
  if (item == nullptr) return -1;
  const QVariant v = item->property(kKindProperty);
  // Also -1 for actions lacking the property, which matches no kind when MenuPopup compares.
  return v.isValid() ? v.toInt() : -1;
}

bool TToolBox::ButtonOpenedMenu(uint8_t group) const {
  const TToolGroupButton* b = ButtonOfGroup(group);
  return b != nullptr && b->OpenedMenu();
}

void TToolBox::BtnClick(TToolGroupButton* button) {
  // A press that opened the menu selects the group itself, never its alternate.
  const bool alternate = (GetShiftButtons() & kAltKey) != 0 && !button->OpenedMenu();
  selection_.SelectGroup(button->Group(), alternate);
}

void TToolBox::MenuPopup(QMenu* menu) {
  for (QAction* item : menu->actions()) item->setChecked(KindOfMenuItem(item) == selection_.Kind());
}

}  // namespace tf
