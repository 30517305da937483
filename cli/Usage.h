// Printing the console tool's usage text.
#pragma once

#include <iosfwd>

namespace calyra {

// Prints the console tool's usage text. The near-TDP option exists only on a sample part (package
// 0 decides), so its synopsis line and its description are left out otherwise.
void PrintUsage(bool samplePart, std::ostream& out);

}  // namespace calyra
