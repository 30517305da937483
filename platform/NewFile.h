// Creating a file that did not exist before, never through a link.
#pragma once

#include <cstdio>
#include <string>

namespace calyra {

// Opens `name` for writing as a file that did not exist before: it fails when anything by that
// name exists, a symbolic link included (never followed), so a file or link another user placed
// there is never written through. The mode is 0644 less the umask, and programs started later do
// not inherit the file. Null on failure, with `error` set to the system's error number.
std::FILE* CreateNewFile(const std::string& name, int& error);

}  // namespace calyra
