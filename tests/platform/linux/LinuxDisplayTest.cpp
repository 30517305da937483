// Tests of when Linux has a display to show a window on.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/Display.h"

namespace calyra {
namespace {

// Sets the display variables for one case and puts the old values back afterwards.
class DisplayEnvironment {
 public:
  DisplayEnvironment(const char* display, const char* wayland, const char* platform) {
    Set("DISPLAY", display);
    Set("WAYLAND_DISPLAY", wayland);
    Set("QT_QPA_PLATFORM", platform);
  }
  ~DisplayEnvironment() {
    for (const auto& [name, value] : saved_) {
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
  }

 private:
  void Set(const char* name, const char* value) {
    const char* old = std::getenv(name);
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }

  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST(LinuxDisplay, ADisplayIsAVariableThatLeadsSomewhere) {
  struct Case {
    const char* display;
    const char* wayland;
    const char* platform;
    std::string reason;
  };
  const Case cases[] = {
      {nullptr, nullptr, nullptr, "neither DISPLAY nor WAYLAND_DISPLAY is set"},
      {"", "", "", "neither DISPLAY nor WAYLAND_DISPLAY is set"},
      {":9999", nullptr, nullptr, "no X server answers on DISPLAY=:9999"},
      {":9999.0", nullptr, nullptr, "no X server answers on DISPLAY=:9999.0"},
      {"otherhost:0", nullptr, nullptr, ""},  // a remote server is left to the toolkit
      {nullptr, "wayland-0", nullptr, ""},
      {nullptr, nullptr, "offscreen", ""},
  };
  for (const Case& c : cases) {
    const DisplayEnvironment environment(c.display, c.wayland, c.platform);
    EXPECT_EQ(MissingDisplayReason(), c.reason) << (c.display ? c.display : "(unset)");
  }
}

}  // namespace
}  // namespace calyra
