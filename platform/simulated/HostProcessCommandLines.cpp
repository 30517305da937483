// The one place where the simulated server looks at the host: /proc/<pid>/cmdline holds a
// process's argv as NUL-terminated words.
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "platform/simulated/ProcessCommandLines.h"

namespace calyra {

namespace {

constexpr const char* kProcRoot = "/proc";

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

class HostProcessCommandLines final : public ProcessCommandLines {
 public:
  std::vector<std::vector<std::string>> List() override {
    std::vector<std::vector<std::string>> lines;
    std::error_code error;
    for (std::filesystem::directory_iterator it(kProcRoot, error), end; !error && it != end;
         it.increment(error)) {
      const std::string name = it->path().filename().string();
      if (!IsProcessEntry(name)) continue;
      // Kernel threads and zombies have an empty command line.
      std::ifstream file(it->path() / "cmdline", std::ios::binary);
      const std::string text{std::istreambuf_iterator<char>(file),
                             std::istreambuf_iterator<char>()};
      if (!text.empty()) lines.push_back(SplitWords(text));
    }
    return lines;
  }
};

}  // namespace

std::unique_ptr<ProcessCommandLines> CreateHostProcessCommandLines() {
  return std::make_unique<HostProcessCommandLines>();
}

}  // namespace calyra
