// "Edit Memory Test Configuration": memory options first, then one page per package.
#pragma once

#include <cstdint>
#include <vector>

#include "gui/PropertySheet.h"

namespace calyra {

class TestConfiguration;

// "Edit Memory Test Configuration": the memory options first, then one page per package.
class CEditMEMConfigPS final : public PropertySheet {
  Q_OBJECT

 public:
  CEditMEMConfigPS(TestConfiguration& config, std::vector<uint32_t> coresPerPackage, Prompt& prompt,
                   QWidget* parent = nullptr);
};

}  // namespace calyra
