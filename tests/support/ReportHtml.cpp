// Figures of a run report read back from its HTML by id.
#include "support/ReportHtml.h"

#include <fstream>
#include <sstream>

namespace calyra::test {

std::string ReadWholeFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::optional<double> ReportValue(const std::string& html, const std::string& id) {
  // Matches only when data-value follows the id directly in this exact quoting, e.g. `id="power"
  // data-value="12.5"` gives 12.5.
  const std::string key = "id=\"" + id + "\" data-value=\"";
  const size_t at = html.find(key);
  if (at == std::string::npos) return std::nullopt;
  const size_t from = at + key.size();
  const std::string value = html.substr(from, html.find('"', from) - from);
  if (value.empty()) return std::nullopt;
  // stod throws when the value does not begin with a number.
  return std::stod(value);
}

std::string ReportNotes(const std::string& html) {
  // The text runs from the opening ul tag up to the first `</ul>` after it, so it keeps the items'
  // markup; empty when there is no notes list.
  const size_t from = html.find("<ul id=\"notes\">");
  if (from == std::string::npos) return {};
  return html.substr(from, html.find("</ul>", from) - from);
}

}  // namespace calyra::test
