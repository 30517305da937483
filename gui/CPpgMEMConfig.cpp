// One package's page of the memory sheet, always with cores and a power level.
#include "gui/CPpgMEMConfig.h"

namespace calyra {

CPpgMEMConfig::CPpgMEMConfig(TestConfiguration& config, int package, int coreCount, QWidget* parent)
    : PackageConfigPage(config, package, coreCount, QStringLiteral("MEM"),
                        {&PackageTestSelection::memSelected, &PackageTestSelection::memPowerLevel,
                         &CoreTestSelection::memSelected},
                        true, true, parent) {}

}  // namespace calyra
