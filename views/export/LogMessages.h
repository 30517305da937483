// What the log writers tell the user when a file cannot be made or written.
#pragma once

namespace calyra {

// What the log writers tell the user.
inline constexpr const char* kLogEmptyText = "Log is empty!";
inline constexpr const char* kLogSavedFormat = "File '%s' was saved successfully.";
inline constexpr const char* kLogOpenErrorFormat = "Log file '%s' open error (ERR:%d).";
inline constexpr const char* kHtmlTableFailedText = "Failed to create cly log in html.";

// The log files are named by the second, so anyone may put a link or a file under the next
// names in a shared folder: each is created as a new file ("x": the name must not exist, and a
// link there is never followed).
inline constexpr const char* kNewFileMode = "wbx";

}  // namespace calyra
