// port/platform/files/private_folder.h: fresh folders that only this user can enter, and moves that never
// replace an existing name.
#pragma once
#include <filesystem>
#include <string>

namespace qv {
// Creates a new folder named `prefix` plus a unique suffix in the temporary folder, readable only
// by this user, and never one that existed before; empty when it cannot be made.
std::string private_folder_make(const std::string& prefix);
// Creates a new private folder named `beside` plus ".partial-" and a unique suffix in the same
// folder as `beside`; empty with the system's reason in `why` when it cannot be made.
std::filesystem::path private_folder_beside(const std::filesystem::path& beside, std::string& why);
// Renames `from` to `to` only when nothing has the name `to`; 0, or the system's error number
// (EEXIST when the name is taken).
int rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to);
}  // namespace qv
