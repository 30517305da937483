// The CPU test configuration sheet, one page per package.
#include "gui/CEditCPUConfigPS.h"

#include <algorithm>

#include "gui/CPpgCPUConfig.h"

namespace calyra {

CEditCPUConfigPS::CEditCPUConfigPS(TestConfiguration& config, std::vector<uint32_t> coresPerPackage,
                                   int cpuTestKind, Prompt& prompt, QWidget* parent)
    : PropertySheet(QStringLiteral("Edit CPU Test Configuration"), prompt, parent) {
  setObjectName(QStringLiteral("CEditCPUConfigPS"));
  // Pages are made only for packages that both the core counts and the configuration know about,
  // so 3 counts with 2 configured packages give pages "CPU #0" and "CPU #1".
  const size_t packages = std::min(coresPerPackage.size(), config.packages.size());
  for (size_t p = 0; p < packages; ++p) {
    // Each page gets its package index and that package's core count, and the test kind decides
    // which controls the page offers.
    AddPage(new CPpgCPUConfig(config, static_cast<int>(p), cpuTestKind,
                              static_cast<int>(coresPerPackage[p])),
            QStringLiteral("CPU #%1").arg(p));
  }
}

}  // namespace calyra
