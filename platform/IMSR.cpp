#include "platform/IMSR.h"

namespace calyra {

IMSR::~IMSR() = default;

bool IMSR::Open() { return true; }

}  // namespace calyra
