// Small readers for the kernel's text files under /sys and /proc.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Small readers for the kernel's text files under /sys and /proc and for its numbered directories.
namespace calyra::linux_files {

// The whole content of a (small) file; false when it cannot be opened.
bool ReadText(const std::string& path, std::string& text);

// A kernel CPU list such as "0-3,8,10-11\n", in ascending order; false on malformed text.
bool ParseCpuList(std::string_view text, std::vector<uint32_t>& cpus);

// Numbers N of the entries named `prefix`N in `directory`, ascending; empty when it cannot be read.
std::vector<uint32_t> NumberedEntries(const std::string& directory, std::string_view prefix);

// The kB value of the line whose label is `label` ("MemFree" matches "MemFree:" and
// "Node 0 MemFree:"); false when the file or the line is missing.
bool ReadMeminfoKilobytes(const std::string& path, std::string_view label, uint64_t& kilobytes);

}  // namespace calyra::linux_files
