// The folder of the project's sources, where the tests' data files and scripts lie.
#pragma once

#include <filesystem>

namespace calyra::test {

std::filesystem::path SourceTree();

}  // namespace calyra::test
