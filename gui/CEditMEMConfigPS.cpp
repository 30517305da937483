// The memory test configuration sheet: the options page, then one page per package.
#include "gui/CEditMEMConfigPS.h"

#include <algorithm>

#include "gui/CPpgMEMConfig.h"
#include "gui/CPpgMEMOptions.h"

namespace calyra {

CEditMEMConfigPS::CEditMEMConfigPS(TestConfiguration& config, std::vector<uint32_t> coresPerPackage,
                                   Prompt& prompt, QWidget* parent)
    : PropertySheet(QStringLiteral("Edit Memory Test Configuration"), prompt, parent) {
  setObjectName(QStringLiteral("CEditMEMConfigPS"));
  // The options page is added first, so it comes before every package page.
  AddPage(new CPpgMEMOptions(config, prompt), QStringLiteral("General"));
  // The shorter of the two package lists sets the page count, so an empty list leaves only the
  // General page.
  const size_t packages = std::min(coresPerPackage.size(), config.packages.size());
  for (size_t p = 0; p < packages; ++p) {
    AddPage(new CPpgMEMConfig(config, static_cast<int>(p), static_cast<int>(coresPerPackage[p])),
            QStringLiteral("MEM #%1").arg(p));
  }
}

}  // namespace calyra
