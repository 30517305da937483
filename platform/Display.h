// Why no window can be shown here, if none can.
#pragma once

#include <string>

namespace calyra {

// Why no window can be shown here (no X11 or Wayland display, or a local X11 display without its
// server), or empty when a display is there. An explicit QT_QPA_PLATFORM counts as a display.
std::string MissingDisplayReason();

}  // namespace calyra
