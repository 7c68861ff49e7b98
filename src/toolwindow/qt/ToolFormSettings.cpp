// The tool window's saved settings and its close query over its panes and preset sets (the logic
// is toolwindow/ToolSettingsSave.h).
#include <QMenu>
#include <QPointer>

#include "program/AppProfile.h"
#include "toolwindow/ColourPaneCore.h"
#include "toolwindow/EventLogCore.h"
#include "toolwindow/PenMethodListCore.h"
#include "toolwindow/ToolSettingsSave.h"
#include "toolwindow/qt/ColourPanes.h"
#include "toolwindow/qt/EventLogPane.h"
#include "toolwindow/qt/FormForce.h"
#include "toolwindow/qt/LayerPane.h"
#include "toolwindow/qt/PenMethodListView.h"
#include "toolwindow/qt/SwatchListView.h"
#include "toolwindow/qt/ToolBox.h"
#include "toolwindow/qt/ToolForm.h"
#include "paint/GradientSet.h"
#include "paint/NibPreset.h"
#include "paint/PenMethod.h"
#include "paint/PenSetting.h"
#include "paint/Swatches.h"
#include "paint/ToneSet.h"
#include "platform/Debug.h"
#include "raster/ColorConvert.h"
#include "controls/ColorPickers.h"
#include "controls/qt/ColorPickers.h"
#include "controls/qt/LoupeControl.h"

namespace tf {

// Adapts the form to the load/save logic in ToolSettingsSave. It holds only a reference to the
// form, and callers create it on the stack for one call. Every pane lookup may come back empty,
// and a missing pane is skipped.
class ToolFormSettingsTarget final : public ToolSettingsTarget {
 public:
  explicit ToolFormSettingsTarget(TToolForm& tool) : tool_(tool) {}

  void SelectTool(uint8_t kind) override { tool_.core_->Selection().SelectTool(kind); }
  // The group's remembered kind is updated, and if the toolbox has a button for that group, its
  // glyph is updated too.
  void SetGroupTool(int32_t group, uint8_t kind) override {
    tool_.core_->Selection().SetLastKindOfGroup(group, kind);
    if (TToolGroupButton* b = tool_.box_->ButtonOfGroup(group)) b->SetGlyphType(ToolToGlyph(kind));
  }
  uint8_t GroupTool(int32_t group) override {
    // The current group's tool is the selection's kind; the others are remembered.
    CToolSelection& s = tool_.core_->Selection();
    // Only when the group is the selection's current group and the tool set is 0 is the live kind
    // returned. Every other case reads the kind remembered for that group.
    return group == s.SetGroup(0) && s.ToolSet() == 0 ? s.Kind() : s.LastKindOfGroup(group);
  }
  void SetColours(uint32_t fore, uint32_t back) override {
    tool_.SetForeColor(ColorToBGRA(fore, 0));
    tool_.SetBackColor(ColorToBGRA(back, 0));
  }

  void ApplyValues(const SToolSettings& s) override {
    if (TPreviewControl* nav = Navigator()) {
      nav->SetFitToControl(s.navigatorLimit);
      if (s.navigatorLimit) nav->SetThumbnailSize(s.navigatorWidth, s.navigatorHeight);
      nav->SetReverseRotation(s.counterRotate);
    }
    if (TPenMethodListView* items = tool_.itemList_) {
      const uint16_t o = items->Core().Options();
      // Bit 0x200 follows listDoubleClick and the other bits are kept. For example, 0x0001 becomes
      // 0x0201 when it is on, and 0x0201 becomes 0x0001 when it is off.
      items->Core().SetOptions(s.listDoubleClick ? (o | 0x200) : (o & ~0x200));
    }
    if (auto* colour = Content<TColourPaneContent>(PaneKind::kColour)) {
      CColourPaneCore& core = colour->Core();
      core.SetPickerKind(s.pickerKind, false, false, false);
      core.ColourSpaceChange(s.pickerSpace);
      // Only a toggle is available, so it is called just when the current state differs from the
      // wanted one; calling it blindly would flip a value that was already right.
      if (colour->Picker().SliderColored() != s.sliderColoured) core.ToggleSliderColoured();
    }
    if (auto* swatches = Content<TSwatchPaneContent>(PaneKind::kSwatches))
      swatches->List()->Core().SetDisplayStyle(s.swatchStyle);
    if (tool_.brushList_ != nullptr) tool_.brushList_->Core().SetDisplayStyle(s.brushStyle);
    if (auto* layers = Content<LayerPaneContent>(PaneKind::kLayers)) layers->List()->Core().SetDisplayStyle(s.layerStyle);
    if (auto* masks = Content<MaskPaneContent>(PaneKind::kMasks)) masks->List()->Core().SetDisplayStyle(s.maskStyle);
    if (auto* log = Content<EventLogPaneContent>(PaneKind::kEventLog)) log->List()->Log().SetCapacity(s.eventCapacity);
    if (auto* loupe = Content<TLoupePaneContent>(PaneKind::kLoupe)) {
      loupe->Loupe()->SetMagnification(s.loupeMagnification);
      loupe->Loupe()->SetGrid(s.loupeGrid);
    }
  }

  // Each value starts as the profile has it, and only panes that exist overwrite their own values.
  SToolSettings ReadValues() override {
    // What a pane that is not there cannot say stays as the settings have it.
    SToolSettings s = ToolSettingsFromProfile(AppProfile());
    if (TPreviewControl* nav = Navigator()) {
      s.navigatorLimit = nav->Logic().FitToControl();
      s.navigatorWidth = nav->Logic().ThumbnailBoxWidth();
      s.navigatorHeight = nav->Logic().ThumbnailBoxHeight();
      s.counterRotate = nav->Logic().ReverseRotation();
    }
    if (auto* colour = Content<TColourPaneContent>(PaneKind::kColour)) {
      s.pickerKind = colour->Picker().GetPickerKind();
      s.pickerSpace = colour->Picker().ColorSpace();
      s.sliderColoured = colour->Picker().SliderColored();
    }
    if (auto* swatches = Content<TSwatchPaneContent>(PaneKind::kSwatches))
      s.swatchStyle = swatches->List()->Core().DisplayStyle();
    if (tool_.brushList_ != nullptr) s.brushStyle = tool_.brushList_->Core().DisplayStyle();
    if (auto* layers = Content<LayerPaneContent>(PaneKind::kLayers)) s.layerStyle = layers->List()->Core().DisplayStyle();
    if (auto* masks = Content<MaskPaneContent>(PaneKind::kMasks)) s.maskStyle = masks->List()->Core().DisplayStyle();
    if (auto* log = Content<EventLogPaneContent>(PaneKind::kEventLog)) s.eventCapacity = log->List()->Log().GetCapacity();
    if (auto* loupe = Content<TLoupePaneContent>(PaneKind::kLoupe)) {
      s.loupeMagnification = loupe->Loupe()->Magnification();
      s.loupeGrid = loupe->Loupe()->Grid();
    }
    return s;
  }

  void ApplySliderDirection(bool vertical) override { tool_.SetSliderOrientation(vertical); }

  // The names come in a fixed order: brushes, nibs, swatches, gradients, tones.
  std::array<std::string, 5> PresetFileNames() override {
    CToolFormCore& c = *tool_.core_;
    return {c.BrushSet().GetFileName(), c.NibSet().GetFileName(), c.SwatchSet().FileName(),
            c.GradientSet().FileName(), c.ToneSet().FileName()};
  }
  void SavePaneLayout(CAppProfile& profile) override {
    // Once QueryClose has captured a layout, that snapshot is saved rather than the live dock
    // state.
    tf::SavePaneLayout(tool_.closingLayout_ ? *tool_.closingLayout_ : tool_.DockState(), profile);
  }
  void SavePenSettings() override {
    if (!tf::SavePenSettings(AppProfile().Registry(), tool_.core_->PenSettings()))
      DebugOut("The older pens' settings could not all be written.\n");
  }

 private:
  // Returns null both when the pane does not exist and when its content is of another type.
  template <class T>
  T* Content(PaneKind kind) {
    return dynamic_cast<T*>(tool_.Content(kind));
  }
  TPreviewControl* Navigator() {
    auto* nav = Content<TNavigatorPaneContent>(PaneKind::kNavigator);
    return nav != nullptr ? nav->Preview() : nullptr;
  }
  TToolForm& tool_;
};

namespace {
// The tool window's five sets, by the close query's kinds.
class ToolFormSets final : public PresetSetsOnClose {
 public:
  // Kinds 11 to 15 map in turn to the brush, nib, swatch, gradient and tone sets. Any other kind
  // reports unmodified, has an empty name and fails to save.
  explicit ToolFormSets(CToolFormCore& core) : core_(core) {}
  bool Modified(int32_t kind) override {
    switch (kind) {
      case 11: return core_.BrushSet().IsModified();
      case 12: return core_.NibSet().IsModified();
      case 13: return core_.SwatchSet().IsModified();
      case 14: return core_.GradientSet().IsModified();
      case 15: return core_.ToneSet().IsModified();
      default: return false;
    }
  }
  std::string FileName(int32_t kind) override {
    switch (kind) {
      case 11: return core_.BrushSet().GetFileName();
      case 12: return core_.NibSet().GetFileName();
      case 13: return core_.SwatchSet().FileName();
      case 14: return core_.GradientSet().FileName();
      case 15: return core_.ToneSet().FileName();
      default: return {};
    }
  }
  bool SaveTo(int32_t kind, const std::string& path) override {
    switch (kind) {
      case 11: return core_.BrushSet().SaveToFile(path);
      case 12: return core_.NibSet().SaveToFile(path);
      case 13: return core_.SwatchSet().SaveToFile(path);
      case 14: return core_.GradientSet().Save(path);
      case 15: return core_.ToneSet().Save(path);
      default: return false;
    }
  }

 private:
  CToolFormCore& core_;
};
}  // namespace

// The older pens' slots are loaded before the rest of the settings are applied.
void TToolForm::ApplySettings() {
  CAppProfile& profile = AppProfile();
  // The older pens' slots as they were saved (the list reads them when it shows an older pen).
  LoadPenSettings(profile.Registry(), core_->PenSettings());
  ToolFormSettingsTarget target(*this);
  ApplyToolSettings(profile, target);
}

void TToolForm::ApplySliderDirection() {
  ToolFormSettingsTarget target(*this);
  target.ApplySliderDirection(AppProfile().UseVertSlider);
}

void TToolForm::SaveSettings(CAppProfile& profile) {
  // Each pane saves its own settings first, and then the form-wide values are written.
  EachContent([&](PaneContent& c) { c.SaveSettings(profile); });
  ToolFormSettingsTarget target(*this);
  SaveToolSettings(target, profile);
}

bool TToolForm::QueryClose() {
  ToolFormSets sets(*core_);
  // When the query fails, no layout is captured and the window stays open.
  if (!QueryClosePresetSets(sets, AppProfile().PresetSaveAsQuit)) return false;
  // The main window closes now; its floating forms hide with it.
  closingLayout_ = std::make_unique<SDockState>(DockState());
  return true;
}

}  // namespace tf

namespace tf {

// Builds the navigator's menu at most once: it returns early if the pane or its content is
// missing, or if a caption menu already exists.
void TToolForm::BuildNavigatorMenu() {
  auto* nav = dynamic_cast<TNavigatorPaneContent*>(Content(PaneKind::kNavigator));
  TtFDockView* pane = Pane(PaneKind::kNavigator);
  if (nav == nullptr || pane == nullptr || nav->CaptionMenu() != nullptr) return;
  auto* menu = new QMenu(pane);
  menu->setObjectName("PopNavigator");
  auto text = [](TextId id) { return QString::fromUtf8(Tx(id)); };
  QAction* counter = menu->addAction(text(TextId::NavigatorCounterRotate));
  menu->addSeparator();
  // The position of each size item in this array is the code that click receives: 0 means no
  // limit, 1 to 4 are fixed squares and 5 is custom.
  const TextId sizes[6] = {TextId::NavigatorSizeFree, TextId::NavigatorSize32,  TextId::NavigatorSize64,
                           TextId::NavigatorSize96,   TextId::NavigatorSize128, TextId::NavigatorSizeCustom};
  std::array<QAction*, 6> items{};
  for (int32_t i = 0; i < 6; ++i) {
    items[static_cast<size_t>(i)] = menu->addAction(text(sizes[i]));
    items[static_cast<size_t>(i)]->setCheckable(true);
  }
  counter->setCheckable(true);
  auto preview = [this]() -> TPreviewControl* {
    auto* n = dynamic_cast<TNavigatorPaneContent*>(Content(PaneKind::kNavigator));
    return n != nullptr ? n->Preview() : nullptr;
  };
  QObject::connect(menu, &QMenu::aboutToShow, menu, [preview, counter, items] {
    TPreviewControl* p = preview();
    if (p == nullptr) return;
    const CNavigator& n = p->Logic();
    counter->setChecked(n.ReverseRotation());
    // If the returned index is outside 0 to 5, no size item is checked.
    const int32_t checked = NavigatorSizeItem(n.FitToControl(), n.ThumbnailBoxWidth(), n.ThumbnailBoxHeight());
    for (int32_t i = 0; i < 6; ++i) items[static_cast<size_t>(i)]->setChecked(i == checked);
  });
  // Every item but "no limit" turns the limit on first.
  auto click = [this, preview](int32_t item) {
    TPreviewControl* p = preview();
    if (p == nullptr) return;
    p->SetFitToControl(item != 0);
    if (item == -1) {
      p->SetReverseRotation(!p->Logic().ReverseRotation());
    } else if (item >= 1 && item <= 4) {
      p->SetThumbnailSize(kNavigatorSquares[item - 1], kNavigatorSquares[item - 1]);
    } else if (item == 5) {
      int32_t w = p->Logic().ThumbnailBoxWidth(), h = p->Logic().ThumbnailBoxHeight();
      // The editor starts from the current box. If it returns false, the size is kept, but the
      // limit has already been switched on.
      if (EditNavigatorMaxSize(w, h, this)) p->SetThumbnailSize(w, h);
    }
    // The thumbnail and frame are redrawn after every item, including counter-rotation.
    p->UpdatePreview(kNavigatorThumbnail | kNavigatorFrame);
  };
  QObject::connect(counter, &QAction::triggered, menu, [click] { click(-1); });
  for (int32_t i = 0; i < 6; ++i)
    QObject::connect(items[static_cast<size_t>(i)], &QAction::triggered, menu, [click, i] { click(i); });
  pane->SetPopupMenu(menu);
}

}  // namespace tf
