// The folder of the project's sources, fixed when the build was configured.
// Only this unit is compiled with the absolute path, so that the compiler cache still serves
// every other test unit to a clone in another folder.
#include "support/SourceTree.h"

namespace calyra::test {

std::filesystem::path SourceTree() { return CALYRA_SOURCE_DIR; }

}  // namespace calyra::test
