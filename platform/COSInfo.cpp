// The operating-system classification, detected when the object is made.
#include "platform/COSInfo.h"

namespace calyra {

COSInfo::COSInfo() { detect(); }

}  // namespace calyra
