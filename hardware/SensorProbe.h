// Which of a package's sensors this machine can give, probed once at start-up.
#pragma once

#include <string>
#include <vector>

namespace calyra {

class CPU;
class IMSR;

// One line for each sensor of the package that cannot be measured here, with the register and
// why: a read that fails, or a value no supported processor gives (an energy unit of 0, a
// temperature target of 0). Empty on a machine that has them all.
std::vector<std::string> ProbeMissingSensors(CPU& cpu, IMSR& registers, bool dramPower);

}  // namespace calyra
