#include "platform/COSInfo.h"

namespace calyra {

COSInfo::COSInfo() { detect(); }

}  // namespace calyra
