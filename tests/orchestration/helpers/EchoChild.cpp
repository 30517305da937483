// A stand-in workload for the process-manager tests: prints what it is told on stdout.
//   echo_child text WORD...        the words, blank-separated, in one write
//   echo_child bytes N [stay]      N bytes of a..z in one write; with "stay", then waits to be
//   killed echo_child env NAME            the variable's value, or "<unset>" echo_child sigmask the
//   blocked-signal line of its own status file echo_child sleep               waits to be killed
//   echo_child ticks               "tick" every 10 ms until killed
//   echo_child fds                 "N:r:TARGET" or "N:w:TARGET" for each descriptor above stderr it
//                                  was given, TARGET being what the descriptor refers to
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

namespace {

constexpr int kUsageError = 2;
constexpr int kAlphabet = 26;
constexpr std::string_view kSignalMaskLabel = "SigBlk:";
constexpr useconds_t kTickMicroseconds = 10000;
constexpr size_t kLinkLength = 256;

void WriteAll(const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t written = write(STDOUT_FILENO, text.data() + done, text.size() - done);
    if (written <= 0) return;
    done += static_cast<size_t>(written);
  }
}

[[noreturn]] void WaitToBeKilled() {
  for (;;) pause();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return kUsageError;
  const std::string_view mode = argv[1];
  if (mode == "text") {
    std::string text;
    for (int i = 2; i < argc; ++i) text += std::string(i > 2 ? " " : "") + argv[i];
    WriteAll(text);
  } else if (mode == "bytes" && argc >= 3) {
    std::string text(std::strtoul(argv[2], nullptr, 10), '\0');
    for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + i % kAlphabet);
    WriteAll(text);
    if (argc >= 4 && std::string_view(argv[3]) == "stay") WaitToBeKilled();
  } else if (mode == "env" && argc >= 3) {
    const char* value = std::getenv(argv[2]);
    WriteAll(value != nullptr ? value : "<unset>");
  } else if (mode == "sigmask") {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
      if (line.starts_with(kSignalMaskLabel)) WriteAll(line);
    }
  } else if (mode == "fds") {
    DIR* folder = opendir("/proc/self/fd");
    if (folder == nullptr) return kUsageError;
    std::string text;
    while (const dirent* entry = readdir(folder)) {
      const int fd = std::atoi(entry->d_name);
      if (fd <= STDERR_FILENO || fd == dirfd(folder)) continue;
      char target[kLinkLength] = {};
      const std::string link = std::string("/proc/self/fd/") + entry->d_name;
      if (readlink(link.c_str(), target, sizeof target - 1) < 0) continue;
      text += std::to_string(fd) + ((fcntl(fd, F_GETFL) & O_ACCMODE) == O_RDONLY ? ":r:" : ":w:") +
              target + " ";
    }
    closedir(folder);
    WriteAll(text);
  } else if (mode == "sleep") {
    WaitToBeKilled();
  } else if (mode == "ticks") {
    for (;;) {
      WriteAll("tick");
      usleep(kTickMicroseconds);
    }
  } else {
    return kUsageError;
  }
  return 0;
}
