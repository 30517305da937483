// Scratch trees standing in for /sys, /dev or /proc, and helpers that fill them.
#pragma once

#include <stdlib.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace calyra::testing {

// A scratch directory standing in for /sys, /dev or /proc, removed with the object.
class TempTree {
 public:
  TempTree() {
    char pattern[] = "/tmp/calyra-linux-test-XXXXXX";
    root_ = mkdtemp(pattern);
  }
  ~TempTree() { std::filesystem::remove_all(root_); }
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;

  const std::string& Root() const { return root_; }
  std::string Path(const std::string& relative) const { return root_ + "/" + relative; }

  // Creates the file and its directories; `content` may hold any bytes.
  void Write(const std::string& relative, const std::string& content) const {
    const std::filesystem::path path = Path(relative);
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
  }
  void MakeDirectory(const std::string& relative) const {
    std::filesystem::create_directories(Path(relative));
  }
  void WriteExecutable(const std::string& relative, const std::string& content) const {
    Write(relative, content);
    chmod(Path(relative).c_str(), 0755);
  }

 private:
  std::string root_;
};

// Little-endian bytes of `value`, as registers and configuration space hold them.
inline std::string LittleEndian(uint64_t value, size_t width) {
  std::string bytes;
  for (size_t i = 0; i < width; ++i) bytes.push_back(static_cast<char>(value >> (8 * i)));
  return bytes;
}

// Writes `bytes` at `offset` of an existing file, extending it as needed.
inline void Poke(const std::string& path, uint64_t offset, const std::string& bytes) {
  std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
  file.seekp(static_cast<std::streamoff>(offset));
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Sysfs CPU topology of two packages of four cores with two threads each, numbered the way many
// BIOSes do: the second thread of core c is CPU c + 8. Package 0 is NUMA node 0, package 1 node 1.
inline constexpr uint32_t kSmtFixtureCpus = 16;
inline constexpr uint32_t kSmtFixtureSiblingDistance = 8;
inline constexpr uint32_t kSmtFixtureCoresPerPackage = 4;
inline void WriteSmtTopology(const TempTree& tree, const std::string& cpuRoot = "cpu") {
  tree.Write(cpuRoot + "/online", "0-15\n");
  for (uint32_t cpu = 0; cpu < kSmtFixtureCpus; ++cpu) {
    const uint32_t first = cpu % kSmtFixtureSiblingDistance;
    const std::string dir = cpuRoot + "/cpu" + std::to_string(cpu);
    tree.Write(
        dir + "/topology/core_cpus_list",
        std::to_string(first) + "," + std::to_string(first + kSmtFixtureSiblingDistance) + "\n");
    tree.MakeDirectory(dir + "/node" + std::to_string(first / kSmtFixtureCoresPerPackage));
  }
}

}  // namespace calyra::testing
