// port/platform/languages/release_data.h: finding or building the per-language trees in the data folder,
// the first-run flow that asks for the disc image and offers the English patch, and the path
// helpers start-up uses.
#pragma once
#include <filesystem>
#include <string>

namespace qv {
// Start-up's first-run flow; false when nothing is set up and start-up must end.
bool prepare_release_data(const char* bare_file);
// The folder of the packaged file named by APPIMAGE, else the program's folder ("." unknown).
std::filesystem::path release_directory();
// The packaged build's data folder in the user folder, after the one-time move into it.
std::filesystem::path appimage_library();
// Whether the folder, or its "ja" or "en", holds a regular "GAME.EXE".
bool holds_game_files(const std::filesystem::path& folder);
std::string lower_extension(const std::string& path);  // ".cue": from the name's last dot
bool is_disc_image(const std::string& path);           // .cue .bin .iso .chd
bool is_patch_file(const std::string& path);           // .ppf .rar .zip .7z
std::filesystem::path native_path(const std::string& text);
std::string utf8(const std::filesystem::path& path);
// Builds English from "download" or a patch file; prints the result line.
bool add_english(const char* source);
// Downloads the patch and makes English when Japanese is set up and English is not.
bool fetch_english();
// The open-file dialog for one file; empty when cancelled or failed. A dialog that cannot be shown
// sets `failure` (when given) to the reason; it is emptied otherwise.
std::string choose_file(const char* filter_name, const char* filter_pattern,
                        std::string* failure = nullptr);

// The platform's boxes and dialog, replaced by tests.
enum class ReleaseBox { Information, Error };
struct ReleaseDialogs {
  // False when no box could be shown (its text went to the standard output instead).
  bool (*show)(ReleaseBox kind, const std::string& text);
  // The patch offer: 0 "Download", 1 "Choose file...", 2 "Play in Japanese"; -1 closed or not shown.
  int (*offer)(const std::string& text);
  // The dialog's raw answer, before it is made readable; empty when none. A dialog that cannot be
  // shown sets `failure` to the reason.
  std::string (*choose)(const char* filter_name, const char* filter_pattern, std::string& failure);
};
// Null puts back SDL's.
void release_set_dialogs(const ReleaseDialogs* dialogs);
// For a headless run: no box or dialog is shown, whatever display there is; their text goes to the
// standard output, as where no box can be shown.
void release_use_headless();
// Folders the flow uses in place of the program's and the user's; empty paths put back the real.
void release_set_folders(const std::filesystem::path& release, const std::filesystem::path& user);
}  // namespace qv
