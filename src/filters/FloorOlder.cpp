// A floor block of the older algorithm (generation 0) reaching the current floor filter.
#include "filters/Floor.h"
#include "platform/Debug.h"

namespace tf {

// Old recordings render generation 0 through their own runner (RunLegacyFloor); the current
// filter makes generation 2 only, so such a block comes from a damaged or forged recording.
bool OlderFloorFilter(FilterContext&, const void*, int32_t) {
  DebugOutF("filter Floor: a block of the older floor algorithm (generation 0) is drawn only by the older "
            "recordings' runner; nothing was done\n");
  return false;
}

}  // namespace tf
