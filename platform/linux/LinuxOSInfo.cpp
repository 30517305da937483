// The operating-system kind on Linux: unclassified, described by the kernel's name.
#include <sys/utsname.h>

#include "platform/COSInfo.h"

namespace calyra {

// Linux is none of the classified kinds, so the kind stays unknown (never a server edition); the
// description names the kernel.
void COSInfo::detect() {
  utsname name;
  if (uname(&name) == 0) SetDescription(std::string(name.sysname) + " " + name.release);
}

}  // namespace calyra
