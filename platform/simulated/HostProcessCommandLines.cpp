// The one place where the simulated server looks at the host: /proc/<pid>/cmdline holds a
// process's argv as NUL-terminated words.
#include <cctype>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <unordered_map>

#include "platform/simulated/ProcessCommandLines.h"

namespace calyra {

namespace {

constexpr const char* kProcRoot = "/proc";
constexpr size_t kReadChunk = 4096;

bool IsProcessEntry(const std::string& name) {
  if (name.empty()) return false;
  for (const char c : name) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

std::vector<std::string> SplitWords(const std::string& text) {
  std::vector<std::string> words;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find('\0', start);
    const size_t stop = end == std::string::npos ? text.size() : end;
    words.push_back(text.substr(start, stop - start));
    start = stop + 1;
  }
  return words;
}

// A process that ends while its file is read makes the read fail; istream::read turns that into
// a failed stream, where reading through the stream buffer would throw.
std::string ReadCommandLine(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::string text;
  char buffer[kReadChunk];
  while (file.read(buffer, sizeof buffer) || file.gcount() > 0) {
    text.append(buffer, static_cast<size_t>(file.gcount()));
    if (!file) break;
  }
  return file.bad() ? std::string() : text;
}

// A process's command line does not change, so only processes new since the last listing are
// read; the rest is one directory listing.
class HostProcessCommandLines final : public ProcessCommandLines {
 public:
  std::vector<std::vector<std::string>> List() override {
    std::unordered_map<std::string, std::vector<std::string>> current;
    std::vector<std::vector<std::string>> lines;
    std::error_code error;
    for (std::filesystem::directory_iterator it(kProcRoot, error), end; !error && it != end;
         it.increment(error)) {
      const std::string name = it->path().filename().string();
      if (!IsProcessEntry(name)) continue;
      const auto known = seen.find(name);
      std::vector<std::string> words =
          known != seen.end() ? std::move(known->second)
                              : SplitWords(ReadCommandLine(it->path() / "cmdline"));
      // Kernel threads and zombies have an empty command line.
      if (!words.empty()) lines.push_back(words);
      current.emplace(name, std::move(words));
    }
    seen = std::move(current);
    return lines;
  }

 private:
  std::unordered_map<std::string, std::vector<std::string>> seen;  // by process id
};

}  // namespace

std::unique_ptr<ProcessCommandLines> CreateHostProcessCommandLines() {
  return std::make_unique<HostProcessCommandLines>();
}

}  // namespace calyra
