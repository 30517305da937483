// Workload output lines, each written whole in one write(2).
#include "workloads/Output.h"

#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>

namespace calyra::workloads {
namespace {

// Formats in two passes. The first pass works on a copy of the arguments, because vsnprintf
// consumes a va_list, and only measures the text. The second pass writes into a string of exactly
// that length. An encoding error and an empty result both give an empty string.
std::string FormatList(const char* format, va_list args) {
  va_list copy;
  va_copy(copy, args);
  const int length = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (length <= 0) return {};
  std::string text(static_cast<std::size_t>(length), '\0');
  // The size passed counts the terminating zero, which goes into the string's own terminator slot,
  // so the text keeps exactly `length` characters.
  std::vsnprintf(text.data(), text.size() + 1, format, args);
  return text;
}

// Takes the line by value so that the newline can be appended and the whole line handed to
// write(2) in one call. A short write resumes where it stopped, and EINTR is retried. Any other
// error drops the rest of the line.
void WriteLine(int fd, std::string line) {
  line.push_back('\n');
  const char* data = line.data();
  std::size_t left = line.size();
  while (left > 0) {
    const ssize_t written = ::write(fd, data, left);
    if (written < 0) {
      if (errno == EINTR) continue;
      return;  // nobody reads our output any more; the load goes on regardless
    }
    data += written;
    left -= static_cast<std::size_t>(written);
  }
}

}  // namespace

std::string FormatText(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = FormatList(format, args);
  va_end(args);
  return text;
}

void Say(const char* format, ...) {
  va_list args;
  va_start(args, format);
  WriteLine(STDOUT_FILENO, FormatList(format, args));
  va_end(args);
}

void Complain(const char* format, ...) {
  va_list args;
  va_start(args, format);
  WriteLine(STDERR_FILENO, FormatList(format, args));
  va_end(args);
}

}  // namespace calyra::workloads
