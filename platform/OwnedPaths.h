// Whether a path under the user's own folders is safe to write through, and the home folder.
#pragma once

#include <string>

namespace calyra {

// Whether a path under the user's own folders (settings, cache) is one this user's program may
// create and replace files through: the last `ownedComponents` components of `path` that exist
// belong to the running user (a link among them only when the link and what it points at do), the
// folders among them let nobody else write, and the folder above them is this user's or root's
// and lets nobody else replace what it holds. Components that do not exist yet pass; they are
// made inside a folder that passed. Empty when the path may be used, otherwise why not, naming
// the component at fault.
std::string WhyNotOwnedPath(const std::string& path, int ownedComponents);

// The running user's home folder: HOME when it is absolute, else the user database's entry;
// empty when neither is known.
std::string UserHomeFolder();

}  // namespace calyra
