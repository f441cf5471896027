// port/platform/fuzz/fuzz_saves.cpp: a fuzz run's own save folder, a copy of the saves it starts from,
// so the run never changes the player's saves and its replay starts from the same ones; and the
// settings it plays with, kept beside its recording for the replay.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>

#include "libquenlor/src/fuzz/fuzz.h"
#include "port/ext/settings/settings.h"
#include "port/ext/settings/settings_apply.h"
#include "port/platform/fuzz/fuzz.h"
#include "port/platform/fuzz/fuzz_game.h"
#include "port/platform/saves/save_storage.h"
#include "port/platform/files/user_folder.h"

namespace qv {
namespace {
namespace fs = std::filesystem;

fs::path run_folder;  // the run's own save folder; empty when there is none

// A new empty folder in the system's temporary folder; empty, with the reason in `why`, when none
// can be made.
fs::path new_run_folder(std::string& why) {
  std::error_code error;
  const fs::path base = fs::temp_directory_path(error);
  if (error) {
    const char* named = std::getenv("TMPDIR");
    why = "no temporary folder (" + (named != nullptr ? "TMPDIR=" + std::string(named) + ": " : std::string()) +
          error.message() + ")";
    return {};
  }
  std::random_device random;
  for (int attempt = 0; attempt < 16; ++attempt) {
    char name[48];
    std::snprintf(name, sizeof name, "quenlor-fuzz-saves-%08x", static_cast<unsigned>(random()));
    if (fs::create_directory(base / name, error)) return base / name;
    if (error) {
      why = (base / name).string() + ": " + error.message();
      return {};
    }
  }
  why = "every name tried in " + base.string() + " is taken";
  return {};
}

// Copies the save files of `from` into `to`, made when missing; a folder that does not exist holds none.
bool copy_saves(const fs::path& from, const fs::path& to) {
  std::error_code error;
  if (!from.empty() && fs::exists(from, error)) return save_files_copy(from, to);
  if (error) return false;
  fs::create_directories(to, error);
  return !error;
}
}  // namespace

bool fuzz_save_folder_make() {
  std::string why;
  run_folder = new_run_folder(why);
  if (run_folder.empty()) {
    std::fprintf(stderr, "[QV1] fuzz: cannot make a save folder for the run: %s; it never plays on the player's saves\n",
                 why.c_str());
  }
  return !run_folder.empty();
}

std::optional<std::string> fuzz_save_folder(const std::optional<std::string>& player) {
  if (!fuzz.active) return player;
  const fs::path found = player ? fs::path(*player) : user_folder();
  fs::path kept = fuzz.recording;
  kept += ".saves";
  fs::path from = found;
  std::error_code error;
  if (quenlor::fuzz_replaying()) {
    if (fs::is_directory(kept, error)) {
      from = kept;
    } else {
      std::fprintf(stderr,
                   "[QV1] fuzz: the recording %s keeps no saves beside it (%s); the replay starts from "
                   "the saves in %s\n",
                   fuzz.recording.c_str(), kept.string().c_str(), found.string().c_str());
    }
  } else {
    fs::remove_all(kept, error);
    if (error || !copy_saves(found, kept)) {
      std::fprintf(stderr,
                   "[QV1] fuzz: cannot keep the saves the run starts from in %s: its replay will not "
                   "find them\n",
                   kept.string().c_str());
    }
  }
  if (!copy_saves(from, run_folder)) {
    std::fprintf(stderr,
                 "[QV1] fuzz: cannot copy the saves in %s into the run's save folder %s; it never plays on the "
                 "player's saves\n",
                 from.string().c_str(), run_folder.string().c_str());
    fuzz_refuse_start();
  }
  return run_folder.string();
}

void fuzz_settings_keep_or_use() {
  fs::path kept = fuzz.recording;
  kept += ".settings.json";
  std::error_code error;
  if (quenlor::fuzz_replaying()) {
    if (!fs::is_regular_file(kept, error)) {
      std::fprintf(stderr,
                   "[QV1] fuzz: the recording %s keeps no settings beside it (%s); the replay plays with "
                   "the player's settings\n",
                   fuzz.recording.c_str(), kept.string().c_str());
      return;
    }
    ext::settings_play_from(kept);
    ext::apply_control_settings();
    ext::apply_render_settings();
    return;
  }
  // What the fuzzer presses in the options stays in this run: the player's file is never saved.
  ext::settings_refuse_saves("a fuzz run leaves the player's settings as they are");
  // The settings file as the run found it; none stands for the defaults the run plays with.
  const fs::path player = ext::user_dir() / "settings.json";
  fs::remove(kept, error);
  bool kept_them = false;
  if (fs::is_regular_file(player, error)) {
    kept_them = fs::copy_file(player, kept, error);
  } else if (std::FILE* file = std::fopen(kept.string().c_str(), "w")) {
    kept_them = std::fputs("{}\n", file) >= 0;
    kept_them = std::fclose(file) == 0 && kept_them;
  }
  if (!kept_them) {
    std::fprintf(stderr,
                 "[QV1] fuzz: cannot keep the settings the run plays with in %s: its replay will play "
                 "with the player's settings\n",
                 kept.string().c_str());
  }
}

void fuzz_save_folder_remove() {
  std::error_code error;
  if (!run_folder.empty()) fs::remove_all(run_folder, error);
  run_folder.clear();
}
}  // namespace qv
