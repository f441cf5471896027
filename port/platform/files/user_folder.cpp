// port/platform/files/user_folder.cpp: the per-user folder, found once and filled from an earlier edition.
#include "port/platform/files/user_folder.h"

#include <system_error>

#include <SDL3/SDL.h>

#include "port/platform/files/build_data.h"

namespace qv {
namespace fs = std::filesystem;

// Settles the per-user folder and, while it is still empty, fills it from the earlier edition's
// folder. The path comes from SDL, and the result keeps path and note together, so whichever
// getter is called first triggers the copy and both then share its outcome.
UserFolder user_folder_prepare(const fs::path& pref_path) {
  UserFolder result;
  result.path = pref_path;
  if (pref_path.empty()) return result;

  std::error_code error;
  const bool empty = fs::is_empty(pref_path, error);
  // A folder with anything in it is left alone, so existing saves are never overwritten.
  if (error || !empty) return result;

  // Two levels above the per-user folder lies the organisations' folder.
  fs::path trimmed = pref_path;
  // A trailing separator means an empty file name: "/data/org/app/" becomes "/data/org/app", and
  // two more parents give "/data".
  if (!trimmed.has_filename()) trimmed = trimmed.parent_path();
  const fs::path earlier = trimmed.parent_path().parent_path() / EARLIER_EDITION_ORGANISATION /
                           EARLIER_EDITION_APPLICATION;
  if (!fs::is_directory(earlier, error)) return result;

  fs::copy(earlier, pref_path, fs::copy_options::recursive | fs::copy_options::overwrite_existing,
           error);
  if (error) {
    result.note = "Cannot copy " + earlier.string() + " into " + pref_path.string() + ": " +
                  error.message();
  } else {
    result.note = std::string("Copied the settings, saves and mods of ") +
                  EARLIER_EDITION_PRODUCT_NAME + " from " + earlier.string();
  }
  return result;
}

namespace {
const UserFolder& computed() {
  // The static runs this once, even when several threads arrive together.
  static const UserFolder s_folder = [] {
    fs::path pref;
    if (char* text = SDL_GetPrefPath("Quenlor", "Quenlor1")) {
      pref = fs::path(text);
      SDL_free(text);
    }
    return user_folder_prepare(pref);
  }();
  return s_folder;
}
}  // namespace

const fs::path& user_folder() { return computed().path; }
const std::string& user_folder_note() { return computed().note; }
}  // namespace qv
