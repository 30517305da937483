// Readers for the kernel's small text files, CPU lists and numbered folders.
#include "platform/linux/LinuxKernelFiles.h"

#include <dirent.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <sstream>

namespace calyra::linux_files {

namespace {

// Accepts only a whole unsigned decimal number: empty text, a sign, spaces, trailing characters
// ("12a") or a value above 2^32-1 all give false.
bool ParseNumber(std::string_view text, uint32_t& value) {
  if (text.empty()) return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

// Strips only spaces, tabs and newlines from both ends; text made only of these gives an empty
// view.
std::string_view Trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\n");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\n");
  return text.substr(first, last - first + 1);
}

}  // namespace

bool ReadText(const std::string& path, std::string& text) {
  std::ifstream file(path);
  if (!file) return false;
  std::ostringstream content;
  content << file.rdbuf();
  text = content.str();
  return true;
}

// Splits on commas, then each piece on its dash; "0-3,8,10-11\n" gives 0,1,2,3,8,10,11. Empty text
// gives an empty list and true, and a trailing comma ends the loop without error. An empty piece
// ("1,,2") or a reversed range ("5-3") returns false with `cpus` holding what was added so far.
bool ParseCpuList(std::string_view text, std::vector<uint32_t>& cpus) {
  cpus.clear();
  std::string_view rest = Trim(text);
  while (!rest.empty()) {
    const auto comma = rest.find(',');
    const std::string_view range = rest.substr(0, comma);
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    const auto dash = range.find('-');
    uint32_t first = 0;
    uint32_t last = 0;
    if (dash == std::string_view::npos) {
      if (!ParseNumber(range, first)) return false;
      last = first;
    } else if (!ParseNumber(range.substr(0, dash), first) ||
               !ParseNumber(range.substr(dash + 1), last) || last < first) {
      return false;
    }
    for (uint32_t cpu = first; cpu <= last; ++cpu) cpus.push_back(cpu);
  }
  // Sorting and removing repeats makes overlapping pieces harmless: "3,0-3" gives 0,1,2,3 with 3
  // only once.
  std::sort(cpus.begin(), cpus.end());
  cpus.erase(std::unique(cpus.begin(), cpus.end()), cpus.end());
  return true;
}

// With prefix "cpu", "cpu12" yields 12, while "cpufreq" and a bare "cpu" are skipped because their
// rest is not a number. readdir's order is unspecified, hence the sort.
std::vector<uint32_t> NumberedEntries(const std::string& directory, std::string_view prefix) {
  std::vector<uint32_t> numbers;
  DIR* dir = opendir(directory.c_str());
  if (!dir) return numbers;
  while (const dirent* entry = readdir(dir)) {
    const std::string_view name(entry->d_name);
    uint32_t number = 0;
    if (name.starts_with(prefix) && ParseNumber(name.substr(prefix.size()), number)) {
      numbers.push_back(number);
    }
  }
  closedir(dir);
  std::sort(numbers.begin(), numbers.end());
  return numbers;
}

// Checks every word of every line against the label plus a colon, and reads the following word as
// the value. The first matching line decides: if its value does not parse, the result is false and
// no later line is tried. A file that cannot be opened yields no lines and so false.
bool ReadMeminfoKilobytes(const std::string& path, std::string_view label, uint64_t& kilobytes) {
  std::ifstream file(path);
  const std::string key = std::string(label) + ":";
  std::string line;
  while (std::getline(file, line)) {
    std::istringstream words(line);
    std::string word;
    while (words >> word) {
      if (word == key) return static_cast<bool>(words >> kilobytes);
    }
  }
  return false;
}

}  // namespace calyra::linux_files
