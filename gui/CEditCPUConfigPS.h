// "Edit CPU Test Configuration": one page per package for the chosen CPU test.
#pragma once

#include <cstdint>
#include <vector>

#include "gui/PropertySheet.h"

namespace calyra {

class TestConfiguration;

// "Edit CPU Test Configuration": one page per package for the CPU test kind chosen in the main
// window.
class CEditCPUConfigPS final : public PropertySheet {
  Q_OBJECT

 public:
  CEditCPUConfigPS(TestConfiguration& config, std::vector<uint32_t> coresPerPackage,
                   int cpuTestKind, Prompt& prompt, QWidget* parent = nullptr);
};

}  // namespace calyra
