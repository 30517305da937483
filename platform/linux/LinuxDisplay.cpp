// Whether an X11 or Wayland display is there to show a window on Linux.
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "platform/Display.h"

namespace calyra {

namespace {

constexpr const char* kX11SocketDirectory = "/tmp/.X11-unix/X";

std::string Variable(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// ":N" and ":N.S" name a display of this host, served on /tmp/.X11-unix/XN.
bool LocalX11ServerMissing(const std::string& display) {
  if (display.empty() || display[0] != ':') return false;
  const std::string number = display.substr(1, display.find('.') - 1);
  struct stat info {};
  return stat((kX11SocketDirectory + number).c_str(), &info) != 0 || !S_ISSOCK(info.st_mode);
}

}  // namespace

std::string MissingDisplayReason() {
  if (!Variable("QT_QPA_PLATFORM").empty() || !Variable("WAYLAND_DISPLAY").empty()) return "";
  const std::string display = Variable("DISPLAY");
  if (display.empty()) return "neither DISPLAY nor WAYLAND_DISPLAY is set";
  if (LocalX11ServerMissing(display)) return "no X server answers on DISPLAY=" + display;
  return "";
}

}  // namespace calyra
