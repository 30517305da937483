// The pipes through which the maximum-power workloads wait for their "GO".
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace calyra {

// The variable through which the maximum-power workloads learn where their pipes are, so their
// command lines stay as they are.
inline constexpr const char* kPipeDirectoryVariable = "CALYRA_PIPE_DIR";

// How a wait for a pipe's workload ended.
enum class ClientWait { kConnected, kTimedOut, kFailed };

// One maximum-power pipe: a message endpoint named clypipe<package>_<index> that exactly one
// workload connects to. Closing the object closes the connection and removes the name.
class SpikePipe {
 public:
  virtual ~SpikePipe() = default;
  // Blocks until the workload has connected or `deadline` has passed; kFailed when the run was
  // stopped meanwhile or the endpoint failed.
  virtual ClientWait WaitForClient(std::chrono::steady_clock::time_point deadline) = 0;
  // One message to the connected workload.
  virtual bool Send(const char* data, size_t size) = 0;
};

// The pipes of one maximum-power run. They live in a directory only this user can enter, made
// for the run and removed with this object, so no one else can connect to a pipe or plant one.
// Stop wakes every wait of the run, present and future, from any thread.
class SpikePipes {
 public:
  virtual ~SpikePipes() = default;
  virtual const std::string& Directory() const = 0;
  // Null when the endpoint cannot be made, with `failure` naming it and why, or when the run was
  // stopped (`failure` left as it is).
  virtual std::unique_ptr<SpikePipe> Create(uint32_t package, uint32_t index,
                                            std::string& failure) = 0;
  // Waits for `duration`; false when woken by Stop.
  virtual bool Sleep(std::chrono::milliseconds duration) = 0;
  virtual void Stop() = 0;
  virtual bool Stopped() const = 0;
};

// Null when the private directory or the wake-up channel cannot be made; then `failure`, when
// given, names what could not be made and why.
std::unique_ptr<SpikePipes> OpenSpikePipes(std::string* failure = nullptr);

}  // namespace calyra
