// The per-user lock that keeps a second windowed program from running.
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

// Null when another process holds the lock named `name`, and also when the lock's folder or file
// cannot be used: then `whyUnusable`, when given, says why (it stays empty when another process
// holds the lock).
std::unique_ptr<InstanceLock> TryAcquireInstanceLock(const std::string& name,
                                                     std::string* whyUnusable = nullptr);

}  // namespace calyra
