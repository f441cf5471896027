// port/platform/files/user_folder.h: the per-user folder, found once and filled from an earlier edition.
#pragma once
#include <filesystem>
#include <string>

namespace qv {
// SDL's per-user folder for "Quenlor" / "Quenlor1", ending with a separator; empty when there is
// none. The first call fills an empty folder from the earlier edition's folder.
const std::filesystem::path& user_folder();
// What the first call copied (or failed to copy); empty when nothing was tried.
const std::string& user_folder_note();

struct UserFolder {
  std::filesystem::path path;
  std::string note;
};
// The computation behind user_folder(), for a given per-user folder (empty: none).
UserFolder user_folder_prepare(const std::filesystem::path& pref_path);
}  // namespace qv
