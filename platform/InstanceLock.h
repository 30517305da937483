#pragma once

#include <memory>
#include <string>

namespace calyra {

// A per-user lock held for the life of the object, released when it ends (also when the process
// dies).
class InstanceLock {
 public:
  virtual ~InstanceLock() = default;
};

// Null when another process holds the lock named `name`.
std::unique_ptr<InstanceLock> TryAcquireInstanceLock(const std::string& name);

}  // namespace calyra
