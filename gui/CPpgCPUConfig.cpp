// One package's page of the CPU sheet, with cores and power level as the test needs.
#include "gui/CPpgCPUConfig.h"

namespace calyra {

CPpgCPUConfig::CPpgCPUConfig(TestConfiguration& config, int package, int cpuTestKind, int coreCount,
                             QWidget* parent)
    : PackageConfigPage(config, package, coreCount, QStringLiteral("CPU"),
                        {&PackageTestSelection::cpuSelected, &PackageTestSelection::corePowerLevel,
                         &CoreTestSelection::cpuSelected},
                        cpuTestKind == static_cast<int>(cpu_test::kCorePowerLevel) ||
                            cpuTestKind == static_cast<int>(cpu_test::kCoreAvx),
                        cpuTestKind == static_cast<int>(cpu_test::kCorePowerLevel), parent) {}

}  // namespace calyra
