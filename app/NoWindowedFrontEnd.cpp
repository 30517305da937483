// The windowed front end of a build without Qt: none, with the reason why.
#include "app/WindowedFrontEnd.h"

namespace calyra {

// Builds without the windowed program (-DCALYRA_GUI=OFF) link this in its place.
std::unique_ptr<WindowedFrontEnd> CreateWindowedFrontEnd(int&, char**, std::string& whyNot) {
  whyNot =
      "calyra: the windowed program is not part of this build; start the console tool with "
      "calyra -c [options]";
  return nullptr;
}

}  // namespace calyra
