// The tool window's preset strips and lists, their change handlers, the tool-item and set
// commands of its panes, and the nib popup of the options pane.
#include <QMenu>
#include <algorithm>

#include "program/AppProfile.h"
#include "toolwindow/PenMethodListCore.h"
#include "toolwindow/PresetSetCommands.h"
#include "paint/GradientSet.h"
#include "paint/NibPreset.h"
#include "paint/PenMethod.h"
#include "paint/Stroke.h"
#include "paint/Swatches.h"
#include "paint/ToneSet.h"
#include "toolwindow/qt/ColourPanes.h"
#include "toolwindow/qt/GradientListView.h"
#include "toolwindow/qt/LayerPane.h"
#include "toolwindow/qt/NibListView.h"
#include "toolwindow/qt/PenMethodListView.h"
#include "toolwindow/qt/PresetPopup.h"
#include "toolwindow/qt/SwatchListView.h"
#include "toolwindow/qt/ToneListView.h"
#include "toolwindow/qt/ToolBox.h"
#include "toolwindow/qt/ToolForm.h"
#include "paint/PresetSettings.h"
#include "platform/Host.h"
#include "platform/ResourceText.h"
#include "controls/qt/ItemPicker.h"
#include "controls/qt/PresetPreview.h"
#include "controls/qt/PressureGamma.h"

namespace tf {

namespace {

// Fills a menu with one action per item of a state table; chosen runs with the item's index.
template <size_t N>
std::array<QAction*, N> FillMenu(QMenu* menu, const std::function<void(int32_t)>& chosen) {
  // Each action starts with no caption; ApplyMenuStates later gives it its text and state from the
  // same table, matched by position. The index is captured by value, so action i always reports i.
  // The menu is the connection's context, so the connection ends when the menu is destroyed.
  std::array<QAction*, N> actions{};
  for (size_t i = 0; i < N; ++i) {
    actions[i] = menu->addAction(QString());
    QObject::connect(actions[i], &QAction::triggered, menu, [chosen, i] { chosen(static_cast<int32_t>(i)); });
  }
  return actions;
}

// Pairs state i with the menu's i-th action purely by position. It stops at whichever is shorter,
// N or the menu's action count, so any actions past N keep their old state. It should only be used
// on a menu that FillMenu<N> filled first, with nothing inserted before those actions.
template <size_t N>
void ApplyMenuStates(QMenu* menu, const std::array<SMenuItemState, N>& states) {
  const QList<QAction*> actions = menu->actions();
  for (size_t i = 0; i < N && i < static_cast<size_t>(actions.size()); ++i) {
    actions[static_cast<qsizetype>(i)]->setText(QString::fromUtf8(states[i].caption));
    actions[static_cast<qsizetype>(i)]->setVisible(states[i].visible);
    actions[static_cast<qsizetype>(i)]->setEnabled(states[i].enabled);
    // An item can show a check mark if it is checked now, or if PopupMenuStyle gives its index a
    // style of zero or more. Any other unchecked item is shown without a check box.
    actions[static_cast<qsizetype>(i)]->setCheckable(states[i].checked || PopupMenuStyle(static_cast<PopupMenuItem>(i)) >= 0);
    actions[static_cast<qsizetype>(i)]->setChecked(states[i].checked);
  }
}

}  // namespace

// Builds the gradient and tone strips in the client area and a second gradient list in the options
// pane, which stays hidden until shown. Both gradient views bind to the same gradient set, and the
// strip is treated as the master: its toggle and item options drive the stroke. The change
// handlers are installed only after each view is bound. Everything wired here into core_ and into
// the global set commands is undone by FreePresetLists.
void TToolForm::BuildPresetLists(TtFDockView* optionsPane) {
  InstallPresetPopups();
  QWidget* client = Client();
  gradStrip_ = new TGradientListView(client);
  gradStrip_->setObjectName(QStringLiteral("gradientStrip"));
  gradStrip_->setGeometry(1, 260, 54, 32);
  gradStrip_->Items().SetOptions(513);
  gradStrip_->Items().SetDisplayStyle(kStyleSingleToggle);
  gradStrip_->Items().BindSet(&core_->GradientSet());
  toneStrip_ = new TToneListView(client);
  toneStrip_->setObjectName(QStringLiteral("toneStrip"));
  toneStrip_->setGeometry(1, 296, 54, 32);
  toneStrip_->Items().SetOptions(513);
  toneStrip_->Items().SetDisplayStyle(kStyleSingleToggle);
  toneStrip_->Items().BindSet(&core_->ToneSet());
  gradList_ = new TGradientListView(optionsPane);
  gradList_->setObjectName(QStringLiteral("gradientList"));
  gradList_->setGeometry(0, 2, 120, 32);
  gradList_->Items().SetOptions(513);
  gradList_->Items().SetDisplayStyle(kStyleStrip);
  gradList_->Items().BindSet(&core_->GradientSet());
  gradList_->hide();
  // Both gradient views route through GradListChange with themselves as the sender, so the handler
  // knows which view to copy the selection from.
  gradStrip_->Items().OnChange = [this](CListViewCore&) { GradListChange(gradStrip_); };
  gradList_->Items().OnChange = [this](CListViewCore&) { GradListChange(gradList_); };
  toneStrip_->Items().OnChange = [this](CListViewCore&) { ToneListChange(); };
  gradientNames_.Bind(&gradStrip_->Items(), &gradList_->Items());
  core_->gradientLists = &gradientNames_;
  core_->toneStrip = &toneStrip_->Items();
  // Moves the options-pane list's selection by delta, for example from index 2 to 3 for delta +1.
  // When IsValidIndex rejects the new index, the selection stays where it was.
  core_->stepGradientList = [this](int32_t delta) {
    CGradientListCore& items = gradList_->Items();
    const int32_t next = items.GetSelected() + delta;
    if (items.IsValidIndex(next)) items.SelectItem(next, true);
  };
  // The drawing colours reach every gradient's foreground and background stops.
  auto colours = core_->OnColorsChanged;
  // Any handler installed earlier is captured and called first, so chaining does not drop other
  // listeners. The gradStrip_ check covers calls that arrive after the strip is gone.
  core_->OnColorsChanged = [this, colours](uint32_t fore, uint32_t back) {
    if (colours) colours(fore, back);
    // OR-ing with 0xFF000000 forces the top byte to 0xFF, so 0x00336699 becomes 0xFF336699 while
    // the lower three bytes stay as they were.
    if (gradStrip_ != nullptr) gradStrip_->Items().SetForeBack(fore | 0xFF000000u, back | 0xFF000000u);
  };
  // The gradients take the drawing colours the window starts with, as a stroke records them.
  gradStrip_->Items().SetForeBack(core_->ForeColor() | 0xFF000000u, core_->BackColor() | 0xFF000000u);

  // The set commands with the refreshes of these lists.
  CPresetSetCommands::SSets sets;
  sets.brushes = &core_->BrushSet();
  sets.nibs = &core_->NibSet();
  sets.gradients = &core_->GradientSet();
  sets.tones = &core_->ToneSet();
  // Swatches are reached through a callback rather than a stored pointer, so the set is looked up
  // each time it is used.
  sets.swatches = [this]() -> TSwatchMngr* { return &core_->SwatchSet(); };
  setCommands_ = std::make_unique<CPresetSetCommands>(sets, &AppProfile(), GetPresetSettingsHost().ProgramFolder());
  setCommands_->gradientsAppended = [this] {
    gradStrip_->Items().Repaint();
    gradList_->Items().Repaint();
  };
  // After a whole set is replaced, the strip goes back to its first item and the tool is
  // re-applied so that the stroke picks up the new gradient.
  setCommands_->gradientsReplaced = [this] {
    gradStrip_->Items().SelectItem(0, true);
    core_->ApplyTool();
  };
  setCommands_->tonesLoaded = [this] { toneStrip_->Items().SelectItem(0, true); };
  // Looks up the swatch pane on every call. It returns null when the pane or its list does not
  // exist, and the two swatch callbacks then do nothing.
  auto swatchList = [this]() -> CSwatchListCore* {
    auto* swatches = dynamic_cast<TSwatchPaneContent*>(Content(PaneKind::kSwatches));
    return swatches != nullptr && swatches->List() != nullptr ? &swatches->List()->Items() : nullptr;
  };
  setCommands_->swatchesAppended = [swatchList] {
    if (CSwatchListCore* l = swatchList()) {
      l->UpdateScrollBar();
      l->Repaint();
    }
  };
  setCommands_->swatchesReplaced = [swatchList] {
    if (CSwatchListCore* l = swatchList()) {
      l->UpdateScrollBar();
      l->SelectItem(0, true);
    }
  };
  // Publishes this form's commands process-wide. FreePresetLists withdraws them only if they are
  // still the registered ones.
  SetPresetSetCommands(setCommands_.get());
  nib_->OnNibList = [this](TAspectRotation*, int32_t x, int32_t y) { OpenNibPopup(x, y); };
  core_->numGradRep.OnChange = [this](TNumMngr*) { GradAttrChange(); };
}

// Undoes BuildPresetLists. For each view, the popup is closed and OnChange is cleared before the
// view is unbound from its set. Then core_'s hooks and the name binding are dropped. After this
// runs, no core callback can reach a view that is being destroyed.
void TToolForm::FreePresetLists() {
  if (nibPopup_ != nullptr) FreePresetPopupForm(nibPopup_);
  // If another object has registered its own commands since, they are left in place.
  if (GetPresetSetCommands() == setCommands_.get()) SetPresetSetCommands(nullptr);
  for (TGradientListView* l : {gradStrip_, gradList_})
    if (l != nullptr) {
      l->Items().ClosePopup();
      l->Items().OnChange = nullptr;
      l->Items().UnbindSet();
    }
  if (toneStrip_ != nullptr) {
    toneStrip_->Items().ClosePopup();
    toneStrip_->Items().OnChange = nullptr;
    toneStrip_->Items().UnbindSet();
  }
  core_->stepGradientList = nullptr;
  core_->gradientLists = nullptr;
  core_->toneStrip = nullptr;
  gradientNames_.Bind(nullptr, nullptr);
}

namespace {

// Display items appended to a pane's menu: each sets the list's style; checked by the style.
void AddDisplayItems(QMenu* menu, TtFListView* list, const int32_t* styles, const TextId* texts, int32_t count) {
  // Does nothing when either the menu or the list is null. Callers must pass styles and texts
  // arrays with at least count entries each.
  if (menu == nullptr || list == nullptr) return;
  menu->addSeparator();
  std::vector<QAction*> actions;
  for (int32_t i = 0; i < count; ++i) {
    QAction* a = menu->addAction(QString::fromUtf8(Tx(texts[i])));
    a->setCheckable(true);
    const int32_t style = styles[i];
    // style is captured by value, so each item sets its own entry of the table.
    QObject::connect(a, &QAction::triggered, menu, [list, style] { list->Core().SetDisplayStyle(style); });
    actions.push_back(a);
  }
  // On every show, the item matching the list's current display style gets the check mark. The
  // styles pointer is captured raw, so the array it points to must outlive the menu; the static
  // style tables passed below do.
  QObject::connect(menu, &QMenu::aboutToShow, menu, [list, actions, styles, count] {
    for (int32_t i = 0; i < count; ++i) actions[static_cast<size_t>(i)]->setChecked(list->Core().DisplayStyle() == styles[i]);
  });
}

}  // namespace

void TToolForm::BuildPresetMenus() {
  // The display items of the layer and mask panes' menus.
  if (auto* layers = dynamic_cast<LayerPaneContent*>(Content(PaneKind::kLayers))) {
    constexpr TextId texts[4] = {TextId::PresetMenuDispText, TextId::LayerMenuDispListS, TextId::LayerMenuDispList,
                                 TextId::LayerMenuDispListL};
    // The count of 4 must match both this text array and kLayerMenuStyles.
    AddDisplayItems(layers->CaptionMenu(), layers->List(), kLayerMenuStyles, texts, 4);
  }
  if (auto* masks = dynamic_cast<MaskPaneContent*>(Content(PaneKind::kMasks))) {
    constexpr TextId texts[7] = {TextId::PresetMenuDispText,  TextId::PresetMenuDispIconS, TextId::PresetMenuDispIconM,
                                 TextId::PresetMenuDispIconL, TextId::PresetMenuDispListS, TextId::PresetMenuDispListM,
                                 TextId::PresetMenuDispListL};
    // Here the count is 7, which must match this text array and kMaskMenuStyles.
    AddDisplayItems(masks->CaptionMenu(), masks->List(), kMaskMenuStyles, texts, 7);
  }
  // The options pane's menu (tool items of the brush set or the gradient strip).
  optionMenu_ = new QMenu(this);
  // The target and list are worked out when the item is clicked, not when the menu was built. With
  // no list for the current tool, the click does nothing and the options are not refreshed.
  FillMenu<kOptionMenuItemCount>(optionMenu_, [this](int32_t i) {
    const ToolItemTarget target = ToolItemTargetOf(core_->Selection().Kind());
    CListViewCore* list = ToolItemList();
    if (list == nullptr) return;
    RunOptionMenuItem(static_cast<OptionMenuItem>(i), target, *list, setCommands_.get(), AppProfile(),
                      &itemList_->Core(), &gradList_->Core());
    core_->RefreshOptions(true);
  });
  // Captions and states are rebuilt just before each show, so they follow the current tool and
  // list.
  QObject::connect(optionMenu_, &QMenu::aboutToShow, optionMenu_, [this] { PrepareOptionMenu(); });
  // The brush pane's menu.
  brushMenu_ = new QMenu(this);
  FillMenu<kPopupMenuItemCount>(brushMenu_, [this](int32_t i) {
    if (brushList_ == nullptr) return;
    RunPresetMenuItem(static_cast<PopupMenuItem>(i), PresetListKind::kBrushes, brushList_->Core(), setCommands_.get(),
                      true);
  });
  // If the brush list is gone, the menu shows whatever state it had last.
  QObject::connect(brushMenu_, &QMenu::aboutToShow, brushMenu_, [this] {
    if (brushList_ == nullptr) return;
    CListViewCore& list = brushList_->Core();
    ApplyMenuStates(brushMenu_, PreparePaneMenu(PresetListKind::kBrushes, list,
                                                setCommands_->CanRevert(PresetListKind::kBrushes, list)));
  });
  if (TtFDockView* pane = Pane(PaneKind::kBrushes)) pane->SetPopupMenu(brushMenu_);
  // The swatch pane's menu.
  auto* swatches = dynamic_cast<TSwatchPaneContent*>(Content(PaneKind::kSwatches));
  // The swatch menu is set up only when the pane, its caption menu and its list all exist. The
  // list is captured raw in both lambdas.
  if (swatches != nullptr && swatches->CaptionMenu() != nullptr && swatches->List() != nullptr) {
    QMenu* menu = swatches->CaptionMenu();
    TSwatchListView* list = swatches->List();
    FillMenu<kPopupMenuItemCount>(menu, [this, list](int32_t i) {
      RunPresetMenuItem(static_cast<PopupMenuItem>(i), PresetListKind::kSwatches, list->Core(), setCommands_.get(),
                        false);
    });
    QObject::connect(menu, &QMenu::aboutToShow, menu, [this, menu, list] {
      CListViewCore& core = list->Core();
      ApplyMenuStates(menu, PreparePaneMenu(PresetListKind::kSwatches, core,
                                            setCommands_->CanRevert(PresetListKind::kSwatches, core)));
    });
  }
}

// The current tool's kind decides which list the tool-item commands act on: the brush item list or
// the gradient strip. Any other target gives null, and callers then skip the command.
CListViewCore* TToolForm::ToolItemList() {
  switch (ToolItemTargetOf(core_->Selection().Kind())) {
    case ToolItemTarget::kBrushes: return itemList_ != nullptr ? &itemList_->Core() : nullptr;
    case ToolItemTarget::kGradients: return gradStrip_ != nullptr ? &gradStrip_->Core() : nullptr;
    default: return nullptr;
  }
}

void TToolForm::PrepareOptionMenu() {
  const ToolItemTarget target = ToolItemTargetOf(core_->Selection().Kind());
  CListViewCore* list = ToolItemList();
  if (list == nullptr) return;
  const PresetListKind kind = ListKindOfTarget(target);
  ApplyMenuStates(optionMenu_, tf::PrepareOptionMenu(target, *list, setCommands_->CanRevert(kind, *list),
                                                     AppProfile().OptionListDblClick));
}

// The options refresh even when there is no list to add an item to.
void TToolForm::ToolNewClick() {
  if (CListViewCore* list = ToolItemList()) NewToolItem(*list);
  core_->RefreshOptions(true);
}

void TToolForm::ToolDeleteClick(bool altDown) {
  const ToolItemTarget target = ToolItemTargetOf(core_->Selection().Kind());
  if (CListViewCore* list = ToolItemList()) DeleteToolItem(*list, ListKindOfTarget(target), altDown);
  core_->RefreshOptions(true);
}

// ---------------------------------------------------------------------------------------------
// Change handlers

void TToolForm::GradListChange(TGradientListView* sender) {
  // The reentrancy guard breaks the selection echo between the two views. For example, picking
  // item 3 in gradList_ calls strip.SelectItem(3); the strip's OnChange then calls
  // GradListChange(gradStrip_), which returns at once here.
  if (inGradListChange_ || destroying_ || gradStrip_ == nullptr) return;
  inGradListChange_ = true;
  CGradientListCore& strip = gradStrip_->Items();
  // With an empty strip, no selection is synced and no attributes are loaded, but the gradation
  // switch below is still set from the toggle.
  if (strip.GetCount() > 0) {
    if (sender == gradList_) {
      strip.SelectItem(gradList_->Items().GetSelected(), true);
    } else if (gradList_ != nullptr) {
      gradList_->Items().SelectItem(strip.GetSelected(), true);
    }
    LoadGradAttr();
  }
  // The stroke's gradation switch is the strip's toggle.
  core_->Stroke().SetUseGradation(strip.ToggleState(), true);
  inGradListChange_ = false;
  // The refresh runs after the flag is cleared, so any list change it triggers is handled
  // normally.
  core_->RefreshOptions(true);
}

// inGradAttr_ is set while the controls are filled in. Setting numGradRep fires its OnChange,
// which would otherwise call GradAttrChange and write half-loaded controls back into the item.
void TToolForm::LoadGradAttr() {
  if (gradStrip_ == nullptr) return;
  inGradAttr_ = true;
  SGradOption o;
  gradStrip_->Items().GetItemOptions(o);
  const SGradientControls c = GradientControlsFromOption(o);
  core_->numGradRep.SetValue(c.repeat);
  gradInfinity_->SetDown(c.infinite);
  gradShape_[0]->SetDown(c.linear);
  gradShape_[1]->SetDown(c.radial);
  gradShape_[2]->SetDown(c.circular);
  gradReturn_->SetDown(c.roundTrip);
  gradRemind_->SetDown(c.ownOptions);
  // The preview is given the working gradient and the options just read, so it matches the
  // controls.
  gradPreview_->SetGradient(gradStrip_->Items().GetWorkingGradient(), o);
  inGradAttr_ = false;
}

// The reverse of LoadGradAttr: it reads every control and writes them back to the strip's selected
// item as one option value. The same flag keeps it from running during a load.
void TToolForm::GradAttrChange() {
  if (inGradAttr_ || destroying_ || gradStrip_ == nullptr) return;
  inGradAttr_ = true;
  SGradientControls c;
  c.ownOptions = gradRemind_->GetDown();
  // The fraction is dropped, so a repeat of 2.7 is stored as 2.
  c.repeat = std::trunc(core_->numGradRep.Value());
  c.infinite = gradInfinity_->GetDown();
  c.linear = gradShape_[0]->GetDown();
  c.radial = gradShape_[1]->GetDown();
  c.circular = gradShape_[2]->GetDown();
  c.roundTrip = gradReturn_->GetDown();
  gradStrip_->Items().SetItemOptions(GradientOptionFromControls(c));
  inGradAttr_ = false;
}

void TToolForm::ToneListChange() {
  if (inToneListChange_ || destroying_ || toneStrip_ == nullptr) return;
  inToneListChange_ = true;
  // The tone switch follows the strip's toggle even when the strip is empty.
  core_->Stroke().SetUseTone(toneStrip_->Items().ToggleState(), true);
  // The tool is re-applied only when there is at least one tone.
  if (toneStrip_->Items().GetCount() > 0) core_->ApplyTool();
  inToneListChange_ = false;
}

// ---------------------------------------------------------------------------------------------
// The nib popup

void TToolForm::OpenNibPopup(int32_t x, int32_t y) {
  // Only one nib popup can be open at a time, and none opens while the form is being destroyed.
  if (nibPopup_ != nullptr || destroying_) return;
  const TPaintParam* p = core_->CurrentParam();
  CPenShapeObj shown;
  // With no current parameters, the popup is shown a default-constructed pen shape.
  if (p != nullptr) p->SaveToPenShape(&shown);
  nibPopup_ = BuildNibPopup(nib_, &core_->NibSet(), shown, core_->NibPopupIndex());
  // If the popup cannot be built, nibPopup_ stays null, so a later call can try again.
  if (nibPopup_ == nullptr) return;
  const QPoint topLeft = nib_->mapToGlobal(QPoint(0, 0));
  // The nib control's bounds in global coordinates, given as right and bottom edges. A control at
  // (100, 200) of size 40×30 gives {100, 200, 140, 230}.
  const TRect avoid{topLeft.x(), topLeft.y(), topLeft.x() + nib_->width(), topLeft.y() + nib_->height()};
  // The popup pointer is copied so that the setup callback refers to this particular popup.
  TPresetPopupForm* popup = nibPopup_;
  nibPopup_->ShowPopup(
      x, y, avoid,
      [this, popup] {
        auto* list = dynamic_cast<CPenNibListCore*>(popup->PopupView());
        if (list == nullptr) return;
        // NibPopupPick: the tool item takes the nib chosen.
        list->OnChange = [this](CListViewCore& core) {
          auto& nibs = static_cast<CPenNibListCore&>(core);
          if (itemList_ != nullptr && !destroying_) itemList_->Items().SetNib(nibs.GetCurrentShape());
        };
      },
      [this] { NibPopupClosed(); });
}

// A result of 1 keeps the index chosen in the popup; any other result restores the index it opened
// at. OnChange is cleared before the popup is freed so that no late pick can reach the item list.
void TToolForm::NibPopupClosed() {
  if (nibPopup_ == nullptr) return;
  CListViewCore* list = nibPopup_->PopupView();
  if (list != nullptr) {
    core_->SetNibPopupIndex(nibPopup_->PopupResult() == 1 ? list->CurrentIndex() : nibPopup_->OpenIndex());
    list->OnChange = nullptr;
  }
  FreePresetPopupForm(nibPopup_);
  if (!destroying_) core_->ApplyTool();
}

}  // namespace tf
