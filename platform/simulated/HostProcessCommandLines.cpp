// The command lines of the host's running processes, read from /proc.
// The one place where the simulated server looks at the host: /proc/<pid>/cmdline holds a
// process's argv as NUL-terminated words, /proc/<pid>/stat its state.
#include <cctype>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <system_error>
#include <unordered_map>

#include "platform/simulated/ProcessCommandLines.h"

namespace calyra {

namespace {

constexpr const char* kProcRoot = "/proc";
constexpr size_t kReadChunk = 4096;
// States in /proc/<pid>/stat of a process that has ended but is not yet collected.
constexpr std::string_view kEndedStates = "ZX";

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

// False once the process has ended, also while it waits to be collected. The state follows the
// command name, which is in parentheses and may itself hold blanks and parentheses.
bool StillRunning(const std::filesystem::path& processFolder) {
  std::ifstream file(processFolder / "stat");
  std::string text;
  if (!std::getline(file, text)) return false;
  const size_t nameEnd = text.rfind(')');
  if (nameEnd == std::string::npos || nameEnd + 2 >= text.size()) return false;
  return kEndedStates.find(text[nameEnd + 2]) == std::string_view::npos;
}

// A process's command line does not change, so only processes new since the last listing are
// read; of the others only the wanted ones are looked at again, to see whether they have ended.
class HostProcessCommandLines final : public ProcessCommandLines {
 public:
  explicit HostProcessCommandLines(CommandLineFilter wanted) : wanted_(std::move(wanted)) {}

  std::vector<std::vector<std::string>> List() override {
    std::unordered_map<std::string, Known> current;
    std::vector<std::vector<std::string>> lines;
    std::error_code error;
    for (std::filesystem::directory_iterator it(kProcRoot, error), end; !error && it != end;
         it.increment(error)) {
      const std::string name = it->path().filename().string();
      if (!IsProcessEntry(name)) continue;
      const auto found = seen_.find(name);
      Known known;
      if (found != seen_.end()) {
        known = std::move(found->second);
      } else {
        known.words = SplitWords(ReadCommandLine(it->path() / "cmdline"));
        // Kernel threads and zombies have an empty command line.
        known.wanted = !known.words.empty() && wanted_(known.words);
      }
      // A process that ended after its command line was read is a zombie until it is collected.
      if (known.wanted && StillRunning(it->path())) lines.push_back(known.words);
      current.emplace(name, std::move(known));
    }
    seen_ = std::move(current);
    return lines;
  }

 private:
  struct Known {
    std::vector<std::string> words;
    bool wanted = false;
  };

  CommandLineFilter wanted_;
  std::unordered_map<std::string, Known> seen_;  // by process id
};

}  // namespace

std::unique_ptr<ProcessCommandLines> CreateHostProcessCommandLines(CommandLineFilter wanted) {
  return std::make_unique<HostProcessCommandLines>(std::move(wanted));
}

}  // namespace calyra
