// Reading a run report's figures back by their cell ids.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace calyra::test {

std::string ReadWholeFile(const std::filesystem::path& path);
// The data-value of the element with this id; nullopt when there is none or it is empty.
std::optional<double> ReportValue(const std::string& html, const std::string& id);
// The text of the notes list.
std::string ReportNotes(const std::string& html);

}  // namespace calyra::test
