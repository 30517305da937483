#pragma once

namespace calyra {

// What the log writers tell the user.
inline constexpr const char* kLogEmptyText = "Log is empty!";
inline constexpr const char* kLogSavedFormat = "File '%s' was saved successfully.";
inline constexpr const char* kLogOpenErrorFormat = "Log file '%s' open error (ERR:%d).";
inline constexpr const char* kHtmlTableFailedText = "Failed to create cly log in html.";

}  // namespace calyra
