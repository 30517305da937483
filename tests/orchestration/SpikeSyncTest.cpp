// Tests of the maximum-power synchronisation over real pipes: "GO", missing workloads, stops.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "orchestration/SpikeSync.h"
#include "platform/SpikePipes.h"

namespace calyra {
namespace {

using namespace std::chrono_literals;
using SteadyTime = std::chrono::steady_clock::time_point;

// Long enough never to pass on a healthy machine; it only keeps a broken wait from hanging the
// suite.
constexpr auto kHangGuard = 10s;
// Pause between failed connects: the client may start before its pipe listens, so it keeps
// retrying at this pace until kHangGuard runs out.
constexpr auto kClientRetry = 10ms;
// One recv on a SOCK_SEQPACKET socket takes one whole message, so this buffer only needs to hold
// the three bytes of "GO\0" with room to spare.
constexpr size_t kReceiveBytes = 16;

// Connects to one pipe the way the workloads do (retrying until the pipe listens) and records
// what arrives.
class SpikeClient {
 public:
  // The thread starts as soon as the object is built and takes its own copy of path. thread_ is
  // declared after every other member, so message, the times and both flags already exist when Run
  // touches them.
  explicit SpikeClient(std::string path) : thread_([this, path] { Run(path); }) {}
  ~SpikeClient() {
    // A client still retrying leaves its loop at the next check. A client blocked in recv still
    // waits until the server sends or closes.
    giveUp_ = true;
    Finish();
  }

  // True from the moment a connect succeeded, before anything is received. The stop test polls it
  // to know every chosen client reached its pipe.
  bool Connected() const { return isConnected_.load(); }
  // Valid once the thread has ended.
  void Finish() {
    // The joinable check lets a test call Finish and the destructor call it again without a second
    // join.
    if (thread_.joinable()) thread_.join();
  }

  // Stays empty when no connect succeeded, or when the pipe closed without sending.
  std::string message;
  // When the successful connect began: the server cannot have accepted before it.
  SteadyTime connectingAt;
  // Set when recv returns, whether it brought a message or only the close.
  SteadyTime receivedAt;

 private:
  void Run(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path and its terminator must fit in sun_path; longer paths are not checked here.
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const auto deadline = std::chrono::steady_clock::now() + kHangGuard;
    int fd = -1;
    // The loop ends on a successful connect, with fd kept, or on giveUp_ or the deadline, with fd
    // left at -1.
    while (!giveUp_ && std::chrono::steady_clock::now() < deadline) {
      fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
      // Taken before every attempt, so after the break it holds the start of the attempt that
      // succeeded.
      connectingAt = std::chrono::steady_clock::now();
      if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) break;
      close(fd);
      fd = -1;
      std::this_thread::sleep_for(kClientRetry);
    }
    if (fd < 0) return;
    isConnected_ = true;
    char buffer[kReceiveBytes];
    // A single blocking recv returns the one message sent, or 0 when the server closes the pipe
    // without a message.
    const ssize_t received = recv(fd, buffer, sizeof buffer, 0);
    receivedAt = std::chrono::steady_clock::now();
    if (received > 0) message.assign(buffer, static_cast<size_t>(received));
    close(fd);
  }

  std::atomic<bool> giveUp_{false};
  std::atomic<bool> isConnected_{false};
  std::thread thread_;
};

// Returns the names of the directory's entries as a set, so the comparisons ignore the order in
// which they are listed.
std::set<std::string> Entries(const std::string& directory) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// Polls every millisecond. It returns false only when the condition is still false after
// kHangGuard.
bool WaitUntil(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + kHangGuard;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

class SpikeSyncTest : public ::testing::Test {
 protected:
  // A null from OpenSpikePipes fails the test before any synchronisation starts.
  void SetUp() override { ASSERT_NE(pipes_, nullptr); }

  // Runs SpikeSync on its own thread so the test can act as the workloads meanwhile. count is
  // copied into the lambda, but pipes_ and selected_ are read through this, so neither may change
  // until the future is ready.
  std::future<bool> StartSync(std::vector<uint32_t> count, int32_t preSyncMs) {
    return std::async(std::launch::async, [this, count, preSyncMs] {
      return SpikeSync(*pipes_, selected_, count, preSyncMs);
    });
  }

  std::string PathOf(uint32_t package, uint32_t index) const {
    // Package 1, index 7 gives "<directory>/clypipe1_7".
    return pipes_->Directory() + "/clypipe" + std::to_string(package) + "_" + std::to_string(index);
  }

  std::unique_ptr<SpikePipes> pipes_ = OpenSpikePipes();
  // Value-initialised, so no package is selected until a test sets one.
  PmaxPackageFlags selected_{};
};

TEST_F(SpikeSyncTest, EveryConnectedWorkloadGetsGoAfterThePreSpikeTime) {
  constexpr int32_t kPreSyncMs = 300;
  selected_[0] = selected_[1] = 1;  // package 2 has workloads but is not selected
  // Package 2 has three workloads but is not selected, so only the 2 × 8 = 16 pipes of packages 0
  // and 1 should appear.
  std::future<bool> sync = StartSync({8, 8, 3}, kPreSyncMs);

  std::set<std::string> expected;
  for (uint32_t p = 0; p < 2; ++p) {
    for (uint32_t n = 0; n < 8; ++n)
      expected.insert("clypipe" + std::to_string(p) + "_" + std::to_string(n));
  }
  // Waits until 16 entries exist, then checks the exact names, which shows package 2 got no pipe.
  ASSERT_TRUE(WaitUntil([&] { return Entries(pipes_->Directory()).size() >= expected.size(); }));
  EXPECT_EQ(Entries(pipes_->Directory()), expected);
  struct stat info {};
  ASSERT_EQ(stat(pipes_->Directory().c_str(), &info), 0);
  // 07777 masks off the file-type bits and keeps the permission and special bits, so only mode
  // 0700 passes.
  EXPECT_EQ(info.st_mode & 07777, 0700u) << "only this user may reach the pipes";
  ASSERT_EQ(stat(PathOf(1, 7).c_str(), &info), 0);
  EXPECT_TRUE(S_ISSOCK(info.st_mode));

  std::vector<std::unique_ptr<SpikeClient>> clients;
  for (uint32_t p = 0; p < 2; ++p) {
    for (uint32_t n = 0; n < 8; ++n) clients.push_back(std::make_unique<SpikeClient>(PathOf(p, n)));
  }
  // The future is ready only after all 16 clients have connected and the pre-spike time has
  // passed.
  ASSERT_EQ(sync.wait_for(kHangGuard), std::future_status::ready);
  EXPECT_TRUE(sync.get());

  // A default time point is earlier than any real connect time, so the max gives the latest
  // connect start. The server cannot accept before that moment, so GO arriving at least kPreSyncMs
  // after it proves the pre-spike time was waited in full.
  SteadyTime lastConnect;
  for (auto& client : clients) {
    client->Finish();
    lastConnect = std::max(lastConnect, client->connectingAt);
  }
  for (auto& client : clients) {
    // The length 3 keeps the trailing NUL in the expected bytes; built from "GO\0" alone, the
    // string would stop at the NUL.
    EXPECT_EQ(client->message, std::string("GO\0", 3));
    EXPECT_GE(client->receivedAt - lastConnect, std::chrono::milliseconds(kPreSyncMs));
  }
  EXPECT_TRUE(Entries(pipes_->Directory()).empty()) << "every pipe is closed and removed";

  const std::string directory = pipes_->Directory();
  // Destroying the SpikePipes object removes the now-empty directory itself.
  pipes_.reset();
  EXPECT_FALSE(std::filesystem::exists(directory));
}

// A stop must wake the synchronisation wherever it waits, and then no "GO" goes out.
TEST_F(SpikeSyncTest, StopWakesTheWaitAndSendsNoGo) {
  struct Case {
    const char* name;
    uint32_t clients;  // of the package's three workloads, these connect
    int32_t preSyncMs;
  };
  // In the first case one of three workloads never connects, so the synchronisation waits for
  // connections. In the second, all connect and the 60 s pre-spike time holds it.
  const Case cases[] = {
      {"a workload never connects", 2, 0},
      {"stopped during the pre-spike time", 3, 60000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets fresh pipes. Reassigning destroys the previous object only after its
    // synchronisation has returned.
    pipes_ = OpenSpikePipes();
    ASSERT_NE(pipes_, nullptr);
    selected_ = {};
    selected_[0] = 1;
    std::future<bool> sync = StartSync({3}, c.preSyncMs);
    std::vector<std::unique_ptr<SpikeClient>> clients;
    for (uint32_t n = 0; n < c.clients; ++n)
      clients.push_back(std::make_unique<SpikeClient>(PathOf(0, n)));
    // Waiting until the chosen clients are connected makes the Stop below reach the
    // synchronisation while it is waiting, not before.
    ASSERT_TRUE(WaitUntil([&] {
      return std::all_of(clients.begin(), clients.end(),
                         [](const auto& client) { return client->Connected(); });
    }));
    // No result within 200 ms shows the synchronisation is still waiting where the case put it.
    EXPECT_EQ(sync.wait_for(200ms), std::future_status::timeout)
        << "the synchronisation keeps waiting";

    pipes_->Stop();
    ASSERT_EQ(sync.wait_for(kHangGuard), std::future_status::ready);
    EXPECT_FALSE(sync.get());
    for (auto& client : clients) {
      client->Finish();
      // Empty because recv saw the close without a message.
      EXPECT_EQ(client->message, "") << "the pipe closed without a GO";
    }
  }
}

// One workload that never connects used to hold back "GO" for all the others for the whole run.
TEST_F(SpikeSyncTest, AWorkloadThatNeverConnectsIsNamedAndTheOthersGetGoInTime) {
  constexpr int32_t kPreSyncMs = 100;
  selected_[0] = selected_[1] = 1;
  // SpikeSync fills this with the pipes whose workload never connected.
  std::vector<SpikePipeNumber> missing;
  const SteadyTime started = std::chrono::steady_clock::now();
  std::future<bool> sync = std::async(std::launch::async, [&] {
    return SpikeSync(*pipes_, selected_, std::vector<uint32_t>{2, 2}, kPreSyncMs, &missing);
  });
  std::vector<std::unique_ptr<SpikeClient>> clients;
  // No client is started for package 1, index 0.
  for (const auto& [p, n] : {std::pair{0u, 0u}, {0u, 1u}, {1u, 1u}})
    clients.push_back(std::make_unique<SpikeClient>(PathOf(p, n)));

  ASSERT_EQ(sync.wait_for(kHangGuard), std::future_status::ready);
  const auto took = std::chrono::steady_clock::now() - started;
  EXPECT_FALSE(sync.get()) << "not everyone got GO";
  EXPECT_EQ(missing, (std::vector<SpikePipeNumber>{{1, 0}}));
  // The run has to last through both the connect grace given to the missing workload and the
  // pre-spike time, e.g. 100 ms plus kSpikeConnectGrace.
  EXPECT_GE(took, std::chrono::milliseconds(kPreSyncMs) + kSpikeConnectGrace);
  for (auto& client : clients) {
    client->Finish();
    EXPECT_EQ(client->message, std::string("GO\0", 3));
  }
}

TEST_F(SpikeSyncTest, PipeThatCannotBeMadeMeansNoGoAndClosesTheOthers) {
  selected_[0] = 1;
  // A name already taken in the directory stops the second pipe from being made.
  std::ofstream(PathOf(0, 1)) << "taken";
  std::string failure;
  std::future<bool> sync = std::async(std::launch::async, [&] {
    return SpikeSync(*pipes_, selected_, std::vector<uint32_t>{3}, 0, nullptr, &failure);
  });
  ASSERT_EQ(sync.wait_for(kHangGuard), std::future_status::ready) << "nothing is waited for";
  EXPECT_FALSE(sync.get());
  // The bind error text follows the pipe's path, so the log says which pipe could not be made.
  EXPECT_EQ(failure, PathOf(0, 1) + ": Address already in use") << "the failure names the pipe";
  // Only the planted file remains: neither clypipe0_0 nor clypipe0_2 is left behind.
  EXPECT_EQ(Entries(pipes_->Directory()), std::set<std::string>{"clypipe0_1"})
      << "the pipe made before is closed and removed";
}

}  // namespace
}  // namespace calyra
