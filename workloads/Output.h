// Workload output: whole lines on stdout or stderr, formatted printf-style.
#pragma once
// Workload output. Every line goes out in one write(2): the controller reads stdout through a pipe,
// so nothing may sit in a buffer, and lines from several threads must not interleave.

#include <string>

namespace calyra::workloads {

std::string FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));

// One line to standard output, the newline added here.
void Say(const char* format, ...) __attribute__((format(printf, 1, 2)));
// One line to standard error.
void Complain(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace calyra::workloads
