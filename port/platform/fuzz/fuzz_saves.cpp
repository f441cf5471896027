// port/platform/fuzz/fuzz_saves.cpp: a fuzz run's own save folder, a copy of the saves it starts from,
// so the run never changes the player's saves and its replay starts from the same ones, which goes
// with the program or, when it cannot (a kill, a crash), with the next run; and the settings it plays
// with, kept beside its recording for the replay.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>
#include <system_error>

#include "libquenlor/src/fuzz/fuzz.h"
#include "port/ext/settings/settings.h"
#include "port/ext/settings/settings_apply.h"
#include "port/platform/fuzz/fuzz.h"
#include "port/platform/fuzz/fuzz_game.h"
#include "port/platform/saves/save_storage.h"
#include "port/platform/files/user_folder.h"
#include "port/platform/host/quit_signal.h"

namespace qv {
namespace {
namespace fs = std::filesystem;

// A run's folder is this and 16 hexadecimal digits. Those of 8 digits come from earlier versions of
// the program, which did not lock theirs: no sweep can tell a live one from a dead one, so they stay.
constexpr std::string_view RUN_FOLDER_PREFIX = "quenlor-fuzz-saves-";
constexpr std::size_t RUN_FOLDER_DIGITS = 16;

fs::path run_folder;  // the run's own save folder; empty when there is none
// The folder open, holding its lock while the program lives; -1 for none. The system lets the lock
// go when the program ends, however it ends, so a folder whose lock is free belongs to no live run.
int run_folder_lock = -1;
// The folder's path for the quit signal's handler, which reads no std::string: set while it exists.
char run_folder_text[4096];
std::atomic<bool> run_folder_known{false};

// Whether the descriptor `open` is of the folder at `path` still.
bool same_folder(int open, const fs::path& path) {
  struct stat held = {}, named = {};
  return fstat(open, &held) == 0 && lstat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
         held.st_ino == named.st_ino;
}

bool run_folder_name(const std::string& name) {
  return name.size() == RUN_FOLDER_PREFIX.size() + RUN_FOLDER_DIGITS && name.starts_with(RUN_FOLDER_PREFIX) &&
         name.find_first_not_of("0123456789abcdef", RUN_FOLDER_PREFIX.size()) == std::string::npos;
}

// Takes away the copies of the saves that runs which are gone left behind (killed, crashed, or ended
// by a signal before they could remove them): the folders of a run's name whose lock is free. One
// that cannot be locked at all is left, as a live run's may be.
void remove_dead_runs_folders(const fs::path& base) {
  std::error_code error;
  for (fs::directory_iterator it(base, error), end; !error && it != end; it.increment(error)) {
    if (!run_folder_name(it->path().filename().string())) continue;
    const int folder = open(it->path().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0) continue;
    if (flock(folder, LOCK_EX | LOCK_NB) == 0 && same_folder(folder, it->path())) {
      std::error_code removal;
      fs::remove_all(it->path(), removal);
    }
    close(folder);
  }
}

// A new empty folder in the system's temporary folder, locked by this program; empty, with the
// reason in `why`, when none can be made. The copies left behind by runs that are gone go first.
fs::path new_run_folder(std::string& why) {
  std::error_code error;
  const fs::path base = fs::temp_directory_path(error);
  if (error) {
    const char* named = std::getenv("TMPDIR");
    why = "no temporary folder (" + (named != nullptr ? "TMPDIR=" + std::string(named) + ": " : std::string()) +
          error.message() + ")";
    return {};
  }
  remove_dead_runs_folders(base);
  std::random_device random;
  for (int attempt = 0; attempt < 16; ++attempt) {
    char digits[RUN_FOLDER_DIGITS + 1];
    const unsigned high = random(), low = random();
    std::snprintf(digits, sizeof digits, "%08x%08x", high, low);
    const fs::path folder = base / (std::string(RUN_FOLDER_PREFIX) + digits);
    if (!fs::create_directory(folder, error)) {
      if (!error) continue;
      why = folder.string() + ": " + error.message();
      return {};
    }
    // Another run's sweep may take the folder away before it is locked: then another name. One
    // that cannot be locked (its file system has no locks) is used unlocked, and no sweep takes it.
    const int lock = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (lock >= 0) {
      while (flock(lock, LOCK_EX) != 0 && errno == EINTR) {
      }
      if (!same_folder(lock, folder)) {
        close(lock);
        continue;
      }
    }
    run_folder_lock = lock;
    return folder;
  }
  why = "every name tried in " + base.string() + " is taken";
  return {};
}

// Removes the run's folder, which holds files alone, from inside a quit signal's handler that ends
// the program at once: async-signal-safe calls only. A file the game makes meanwhile is taken on a
// later pass; whatever stays, the next run's sweep takes.
void remove_run_folder_at_once() {
  if (!run_folder_known.load()) return;
  const int folder = open(run_folder_text, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (folder < 0) return;
  alignas(struct dirent64) char entries[2048];
  for (int pass = 0; pass < 4; ++pass) {
    if (lseek(folder, 0, SEEK_SET) != 0) break;
    bool found = false;
    for (ssize_t got; (got = getdents64(folder, entries, sizeof entries)) > 0;) {
      for (ssize_t at = 0; at < got;) {
        const auto* entry = reinterpret_cast<const struct dirent64*>(entries + at);
        at += entry->d_reclen;
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
        found = true;
        unlinkat(folder, name, 0);
      }
    }
    if (!found) break;
  }
  close(folder);
  rmdir(run_folder_text);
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
  } else if (run_folder.native().size() < sizeof run_folder_text) {
    // A signal that ends the program at once takes the folder with it.
    std::memcpy(run_folder_text, run_folder.c_str(), run_folder.native().size() + 1);
    run_folder_known.store(true);
    quit_signals_before_abrupt_end(remove_run_folder_at_once);
  }
  // Test switch: a quit signal just as the run has made its folder.
  if (fuzz.signal_at_folder) std::raise(SIGTERM);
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
  run_folder_known.store(false);
  std::error_code error;
  if (!run_folder.empty()) fs::remove_all(run_folder, error);
  run_folder.clear();
  // The lock goes after the folder, so that no sweep takes a live run's folder for a dead one's.
  if (run_folder_lock >= 0) close(run_folder_lock);
  run_folder_lock = -1;
}
}  // namespace qv
