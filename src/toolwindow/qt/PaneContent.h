// The contents of the tool window's panes that other palettes build (navigator, information,
// colour, swatches, layers, masks, event log, loupe). The tool window builds the pane frames
// (docking views) and the tool options and brushes panes itself; for every other pane it asks the
// factory registered for that kind to fill the pane, binds the content to the active document
// window and forwards its refresh calls to every content (each answers the calls it owns).
#pragma once
#include <cstdint>
#include <functional>
#include <memory>

#include "document/ShellServices.h"

class QMenu;
class QWidget;

namespace tf {

class CAppProfile;
class MainFormChild;
class ToolWindow;
class ToolWindowOwner;
struct SActionView;

// The ten panes in the order the tool window creates them.
enum class PaneKind : int32_t {
  kToolOptions = 0,
  kNavigator,
  kInformation,
  kColour,
  kSwatches,
  kBrushes,
  kLayers,
  kMasks,
  kEventLog,
  kLoupe,
  kCount
};

// What a pane content may use of the program. The tool window fills it; members it cannot give
// yet are null.
struct PaneContext {
  ToolWindow* toolWindow = nullptr;
  ToolWindowOwner* owner = nullptr;
  CAppProfile* profile = nullptr;
  // Runs a main-window action by its id (the menus' actions); false when it did not run.
  std::function<bool(int32_t actionId)> executeAction;
  // The action's caption, hint and states as its Update leaves them now (the menus' items show
  // them); false when there are no menus.
  std::function<bool(int32_t actionId, SActionView& view)> describeAction;
};

// One pane's content. The refresh calls come from the document (ToolPaneHost) and from the tool
// window's own entries; defaults do nothing, so a content overrides only what it owns.
class PaneContent : public ToolPaneHost {
 public:
  ~PaneContent() override = default;
  // The widget placed in the pane (parented to the pane by the factory).
  virtual QWidget* Widget() = 0;
  // Binds the content to a document window; nil unbinds it.
  virtual void SetDrawWindow(MainFormChild* window) = 0;
  // The caption-bar menu of the pane, or nil.
  virtual QMenu* CaptionMenu() { return nullptr; }
  // Edit mode (0) or playback mode (1) of the tool window.
  virtual void SetPlaybackMode(int32_t /*mode*/) {}
  // The tool window's drawing colours changed (pixel values).
  virtual void ColorsChanged(uint32_t /*fore*/, uint32_t /*back*/) {}
  // Information pane: a value of kind `kind` changed.
  virtual void UpdateInfoPane(int32_t /*kind*/, int32_t /*a*/, int32_t /*b*/) {}
  // Event log: an event was played or recorded.
  virtual void AddEvent(uint8_t /*cls*/, uint8_t /*code*/) {}
  // The settings are being saved (a content writes its own options into the profile).
  virtual void SaveSettings(CAppProfile& /*profile*/) {}
  // The pane was resized (the loupe centres its control, lists refit).
  virtual void PaneResized(int32_t /*width*/, int32_t /*height*/) {}
  // The tool window's view grabber changed its scale or rotation (degrees): the navigator passes
  // it on to the fields and the window.
  virtual void GrabberChanged(float /*scale*/, float /*degrees*/) {}
  // The layer keys of the tool window: Ctrl+] / Ctrl+[ move the selected layer up or down, Alt+]
  // / Alt+[ select the next or previous visible layer (the layer pane owns them).
  virtual void MoveSelectedLayer(bool /*up*/) {}
  virtual void SelectVisibleLayer(bool /*next*/) {}
  // The popup sliders of the pane's number edits: vertical, or the pane's other direction.
  virtual void SetSliderDirection(bool /*vertical*/) {}
  // The bound document's canvas colour or transparency pattern was switched (the loupe's backdrop).
  virtual void UpdateLoupeBackground() {}
};

using PaneContentFactory =
    std::function<std::unique_ptr<PaneContent>(QWidget* pane, PaneContext& context)>;

// Registers the builder of a pane's content; a later registration replaces an earlier one.
void RegisterPaneContent(PaneKind kind, PaneContentFactory factory);
// The builder registered for a pane, or nil (the tool window then leaves the pane empty and says
// so on the developer output).
const PaneContentFactory* FindPaneContent(PaneKind kind);

}  // namespace tf
