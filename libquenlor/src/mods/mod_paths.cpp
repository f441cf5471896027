// libquenlor/src/mods/mod_paths.cpp: a mod's path texts, taken apart into elements below its
// folder.
#include "libquenlor/src/mods/mod_paths.h"

namespace quenlor {
// Checks the whole text first, then each name in it.
bool mod_path_too_long(std::string_view text) {
  const ModPathLimits limits = mod_path_limits();
  // Before the text is taken apart: a path of millions of elements costs nothing here.
  if (text.size() > limits.path) return true;
  const std::filesystem::path path(std::u8string(text.begin(), text.end()));
  for (const std::filesystem::path& part : path)
    if (part.native().size() > limits.name) return true;
  return false;
}

std::string mod_path_too_long_text() {
  const ModPathLimits limits = mod_path_limits();
  return "the path passes the system's limits (" + std::to_string(limits.path) + " bytes, " +
         std::to_string(limits.name) + " in one name)";
}

std::optional<std::vector<std::string>> mod_path_elements(std::string_view text) {
  // A NUL byte would end the path early in a system call, so the file opened would not be the one
  // checked.
  if (text.find('\0') != std::string_view::npos || mod_path_too_long(text)) return std::nullopt;
  const std::filesystem::path path(std::u8string(text.begin(), text.end()));
  // Both tests are needed: on Windows "C:x" has a root name but no root directory.
  if (path.has_root_name() || path.has_root_directory()) return std::nullopt;
  std::vector<std::string> elements;
  for (const std::filesystem::path& part : path) {
    // Refused rather than resolved, so "a/../b" gives none although it stays inside.
    if (part == "..") return std::nullopt;
    // "a//./b/" gives "a" and "b"; the slash at the end makes an empty last element.
    if (part.empty() || part == ".") continue;
    const std::u8string name = part.u8string();
    elements.emplace_back(name.begin(), name.end());
  }
  return elements;
}

std::string mod_path_text(std::span<const std::string> elements) {
  std::string text;
  for (const std::string& element : elements) {
    // Relies on elements not being empty, as mod_path_elements makes them.
    if (!text.empty()) text += '/';
    text += element;
  }
  return text;
}

std::string mod_link_text(const ModPathStatus& status) {
  return "'" + status.link + "' is a link; a mod's files are never followed";
}
}  // namespace quenlor
