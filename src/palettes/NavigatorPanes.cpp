// The navigator and loupe panes' widgets.
#include "palettes/ColourPanes.h"

namespace tf {

void RegisterNavigatorPanes() {}

}  // namespace tf
