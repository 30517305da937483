/*
 * Provides printf-style formatting into std::string, plus line writers for stdout and stderr. Each
 * call formats once, appends a newline and sends the text with raw write() calls.
 */
#include "workloads/output.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>

namespace calyra::workloads {
namespace {

std::string formatList(const char* format, va_list args) {
  va_list copy;
  va_copy(copy, args);
  // The sizing pass uses a copy because vsnprintf consumes the va_list; the second pass uses the
  // original.
  const int length = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  // An encoding error or empty output gives an empty string, so say and complain then write a lone
  // newline.
  if (length <= 0) return {};
  std::string text(static_cast<std::size_t>(length), '\0');
  // size()+1 leaves room for the terminator, which goes into the slot std::string keeps after its
  // characters; for example, "%d" with 42 gives length 2 and a buffer of 3.
  std::vsnprintf(text.data(), text.size() + 1, format, args);
  return text;
}

void writeLine(int fd, std::string line) {
  line.push_back('\n');
  const char* data = line.data();
  std::size_t left = line.size();
  while (left > 0) {
    const ssize_t written = ::write(fd, data, left);
    if (written < 0) {
      if (errno == EINTR) continue;
      return;  // nobody reads our output any more; the load goes on regardless
    }
    // A partial write advances past the bytes taken and loops for the rest.
    data += written;
    left -= static_cast<std::size_t>(written);
  }
}

}  // namespace

std::string formatText(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = formatList(format, args);
  va_end(args);
  return text;
}

void say(const char* format, ...) {
  va_list args;
  va_start(args, format);
  writeLine(STDOUT_FILENO, formatList(format, args));
  va_end(args);
}

void complain(const char* format, ...) {
  va_list args;
  va_start(args, format);
  writeLine(STDERR_FILENO, formatList(format, args));
  va_end(args);
}

}  // namespace calyra::workloads
