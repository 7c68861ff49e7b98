/*
 * Installs one Qt dialog host that sends each filter catalogue row to the runner for its key.
 * Neighbour keys are matched by predicate, the named keys by a switch, then adjust, floor and
 * lighting, and any other key goes to the base host. InstallFilterDialogs registers the host and
 * keeps it alive, and UninstallFilterDialogs unregisters it before destroying it.
 */
#include "filters/qt/FilterDialogsQt.h"

#include <memory>

#include "filters/FilterCommands.h"
#include "filters/FilterDialogValues.h"
#include "filters/qt/NeighbourDialogs.h"
#include "filters/qt/CloudDialogs.h"
#include "filters/qt/DistortDialogs.h"
#include "filters/qt/PatternDialogs.h"
#include "filters/qt/AdjustDialogs.h"
#include "filters/qt/FloorDialog.h"
#include "filters/qt/LightingDialog.h"

namespace tf {

namespace {

class TQtFilterDialogHost : public FilterDialogHost {
 public:
  explicit TQtFilterDialogHost(FilterModalRunner runner) : runner_(std::move(runner)) {}
  bool RunFilterDialog(const SFilterCatalogueRow& row, CFlt4Core& core, void* block) override {
    // The neighbour test runs before the switch, so it wins for any key it accepts.
    if (IsNeighbourDialog(row.key)) return RunNeighbourDialog(row.key, core, runner_, block);
    switch (row.key) {
      case FilterKey::Tiles: return RunTilesDialog(core, runner_, block);
      case FilterKey::RadialBlur: return RunRadialBlurDialog(core, runner_, block);
      case FilterKey::Polar: return RunPolarDialog(core, runner_, block);
      case FilterKey::Rotate: return RunRotateDialog(core, runner_, block);
      case FilterKey::Scale: return RunScaleDialog(core, runner_, block);
      case FilterKey::Wave: return RunWaveDialog(core, runner_, block);
      case FilterKey::Twirl: return RunTwirlDialog(core, runner_, block);
      case FilterKey::CloudsRock: return RunCloudsRockDialog(core, runner_, block);
      case FilterKey::Plasma: return RunPlasmaDialog(core, runner_, block);
      case FilterKey::Custom: return RunCustomDialog(core, runner_, block);
      // Unlisted keys break out to the checks below.
      default: break;
    }
    if (IsAdjustDialogKey(row.key)) return RunAdjustDialog(row.key, core, runner_, block);
    if (row.key == FilterKey::Floor) return RunFloorDialog(core, runner_, block);
    if (row.key == FilterKey::Lighting) return RunLightingDialog(core, runner_, block);
    // The remaining dialogs come with their own filters' work: the default says so and refuses.
    return FilterDialogHost::RunFilterDialog(row, core, block);
  }

 private:
  FilterModalRunner runner_;
};

// gHost owns the host, while SetFilterDialogHost only receives a raw pointer.
std::unique_ptr<TQtFilterDialogHost> gHost;

}  // namespace

void InstallFilterDialogs(FilterModalRunner runner) {
  auto host = std::make_unique<TQtFilterDialogHost>(std::move(runner));
  // host.get() stays valid after the move into gHost, and a second install destroys the previous
  // host only after the new one is registered.
  SetFilterDialogHost(host.get());
  gHost = std::move(host);
}

void UninstallFilterDialogs() {
  // Returns early when nothing is installed, so repeated calls do nothing.
  if (gHost == nullptr) return;
  // Unregistering first means no registered pointer refers to the host while reset destroys it.
  SetFilterDialogHost(nullptr);
  gHost.reset();
}

}  // namespace tf
