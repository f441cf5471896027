// tools/world_tree.cpp: writes a small synthetic game-file tree (common files, the cutscene files,
// two floors and their talking character's dialogue pages) into a folder, so the program can be run
// on it by hand:
// quenlor_world_tree FOLDER [ja|en] [FLOORS] [MOD_FLOOR_FOLDER]. With a mod floor folder the tree has
// floors 0 to 5 with their music, and the folder gets the four files of a floor a mod may add.
//
// A folder is written only when it is new, empty, or holds nothing but what this tool wrote there
// before: the list of what it wrote is kept beside the folder (FOLDER.world-files), and a rewrite
// replaces those files. Anything else in the folder, or a folder that cannot be made, is refused
// with one line and status 1. The tree is written into a new folder beside it (FOLDER.world-new)
// and moved into place once whole, and the list names what is about to move in before it does, so
// a write cut short (a full disk, a file-size limit, Ctrl-C) leaves only what the list names and
// the next run writes the folder afresh.
#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/mod_floor_builder.h"
#include "tests/support/sound_tree.h"
#include "tests/support/temp_dir.h"
#include "tests/support/world_builder.h"

namespace fs = std::filesystem;

namespace {
constexpr const char* LIST_HEADER = "# quenlor_world_tree files 1";
// In the list while the tool writes: the new folder beside the folder is its own too.
constexpr const char* WRITING_LINE = "# writing FOLDER.world-new";

// The folder as given, made absolute, without a trailing separator.
fs::path folder_path(const char* given) {
  fs::path path = fs::absolute(given).lexically_normal();
  if (path.filename().empty() && path.has_parent_path()) path = path.parent_path();
  return path;
}

fs::path list_path(const fs::path& folder) { return folder.string() + ".world-files"; }
fs::path new_path(const fs::path& folder) { return folder.string() + ".world-new"; }

// What the list beside the folder says the tool wrote: paths relative to the folder (folders end
// in '/'), and whether the new folder beside it is the tool's as well.
struct Written {
  std::set<std::string> names;
  bool writing = false;
};

Written written_before(const fs::path& folder) {
  Written written;
  std::ifstream in(list_path(folder));
  std::string line;
  if (!std::getline(in, line) || line != LIST_HEADER) return written;
  while (std::getline(in, line)) {
    if (line == WRITING_LINE) {
      written.writing = true;
    } else {
      written.names.insert(line);
    }
  }
  return written;
}

// Replaces the list whole (a new file renamed over it), so that a cut leaves the old one or the new.
void keep_list(const fs::path& folder, const std::set<std::string>& names, bool writing) {
  std::string text = std::string(LIST_HEADER) + "\n";
  if (writing) text += std::string(WRITING_LINE) + "\n";
  for (const std::string& name : names) text += name + "\n";
  const fs::path list = list_path(folder);
  const fs::path part = list.string() + ".part";
  qvtest::write_file(part, text);
  fs::rename(part, list);
}

// Everything in the folder, as the list names it; nullopt when it cannot be read whole.
std::optional<std::set<std::string>> contents(const fs::path& folder) {
  std::set<std::string> names;
  std::error_code error;
  for (fs::recursive_directory_iterator it(folder, error), end; it != end; it.increment(error)) {
    if (error) return std::nullopt;
    const fs::file_type type = it->symlink_status(error).type();
    if (error) return std::nullopt;
    std::string name = it->path().lexically_relative(folder).generic_string();
    if (type == fs::file_type::directory) {
      name += '/';
    } else if (type != fs::file_type::regular) {
      name += '?';  // a link or a device is never the tool's own
    }
    names.insert(name);
  }
  if (error) return std::nullopt;
  return names;
}

// Why the folder may not be written, or an empty text: it must be missing, or a folder holding
// only what this tool wrote, and the new folder beside it missing or the tool's own.
std::string refusal(const fs::path& folder) {
  const Written ours = written_before(folder);
  std::error_code error;
  const fs::path beside = new_path(folder);
  if (fs::symlink_status(beside, error).type() != fs::file_type::not_found && !ours.writing) {
    return beside.string() + " is in the way, and this tool did not make it; move it away.";
  }
  const fs::file_status status = fs::symlink_status(folder, error);
  if (status.type() == fs::file_type::not_found) return {};
  if (error) return "Cannot read " + folder.string() + ": " + error.message() + ".";
  if (status.type() != fs::file_type::directory) {
    return "Cannot make " + folder.string() + ": a file of that name is in the way.";
  }
  const std::optional<std::set<std::string>> found = contents(folder);
  if (!found) return "Cannot read " + folder.string() + ".";
  for (const std::string& name : *found) {
    if (!ours.names.contains(name)) {
      return folder.string() + " holds " + name +
             ", which this tool did not write; give a new or empty folder.";
    }
  }
  return {};
}

// Makes the folders the folder lies in (after `refusal` let it). An empty text on success, else
// the one line that says why not.
std::string prepare(const fs::path& folder) {
  std::error_code error;
  fs::create_directories(folder.parent_path(), error);
  if (error) return "Cannot make " + folder.string() + ": " + error.message() + ".";
  return {};
}

// Starts writing the folder: the list claims the new folder beside it, which is made empty and
// returned for the tree to be written into.
fs::path begin_write(const fs::path& folder) {
  const fs::path beside = new_path(folder);
  keep_list(folder, written_before(folder).names, true);
  fs::remove_all(beside);
  fs::create_directory(beside);
  return beside;
}

// Puts the tree written beside in the folder's place: the list first names what the tool wrote
// there before and what moves in, then the files it wrote before go (anything else stays, and
// stops the move), the new folder takes the emptied folder's place, and the list names what is
// there.
void finish_write(const fs::path& folder) {
  const fs::path beside = new_path(folder);
  const std::set<std::string> before = written_before(folder).names;
  const std::optional<std::set<std::string>> written = contents(beside);
  if (!written) throw std::runtime_error("cannot read " + beside.string());
  std::set<std::string> names = before;
  names.insert(written->begin(), written->end());
  keep_list(folder, names, true);
  if (fs::exists(folder)) {
    // Backwards, a folder's files go before the folder itself.
    const std::set<std::string> found = contents(folder).value_or(std::set<std::string>{});
    for (auto name = found.rbegin(); name != found.rend(); ++name) {
      if (before.contains(*name)) fs::remove(folder / *name);
    }
  }
  fs::rename(beside, folder);
  keep_list(folder, *written, false);
}

// After a failed write: the new folder beside goes, and the list names only what it named before
// and is still there.
void abandon_write(const fs::path& folder) noexcept {
  std::error_code error;
  fs::remove_all(new_path(folder), error);
  if (error) return;  // the list still claims it, for the next run to clear
  try {
    if (!fs::exists(folder)) {
      fs::remove(list_path(folder));
      return;
    }
    std::set<std::string> names;
    const std::set<std::string> before = written_before(folder).names;
    for (const std::string& name : contents(folder).value_or(std::set<std::string>{})) {
      if (before.contains(name)) names.insert(name);
    }
    keep_list(folder, names, false);
  } catch (const std::exception&) {
    // As above: the list that still claims the new folder is right for what is there.
  }
}

// The text as one word of a POSIX shell's command line.
std::string shell_word(const std::string& text) {
  static constexpr const char* PLAIN =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-+./,:@%";
  if (!text.empty() && text.find_first_not_of(PLAIN) == std::string::npos) return text;
  std::string quoted = "'";
  for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// The program beside this tool, by its full path.
std::string program_beside() {
  std::error_code error;
  const fs::path self = fs::read_symlink("/proc/self/exe", error);
  if (error) return "quenlor1";
  return (self.parent_path() / "quenlor1").string();
}
}  // namespace

int main(int argc, char** argv) {
  // A file-size limit fails the write with its reason instead of ending the tool unheard.
  signal(SIGXFSZ, SIG_IGN);
  if (argc < 2 || argc > 5) {
    std::fprintf(stderr, "Usage: quenlor_world_tree FOLDER [ja|en] [FLOORS] [MOD_FLOOR_FOLDER]\n");
    return 1;
  }
  qvtest::TreeLanguage language = qvtest::TreeLanguage::English;
  if (argc >= 3) {
    const std::string code = argv[2];
    if (code == "ja") {
      language = qvtest::TreeLanguage::Japanese;
    } else if (code != "en") {
      std::fprintf(stderr, "Language must be ja or en.\n");
      return 1;
    }
  }
  const int floors = argc >= 4 ? std::atoi(argv[3]) : 2;
  if (floors < 1 || floors > 22) {
    std::fprintf(stderr, "FLOORS must be 1 to 22.\n");
    return 1;
  }
  fs::path folder;
  std::vector<fs::path> started;
  try {
    folder = folder_path(argv[1]);
    const std::optional<fs::path> mod_floor =
        argc == 5 ? std::optional<fs::path>(folder_path(argv[4])) : std::nullopt;
    for (const auto step : {refusal, prepare}) {
      for (const std::optional<fs::path>& target : {std::optional<fs::path>(folder), mod_floor}) {
        if (!target) continue;
        if (const std::string refused = step(*target); !refused.empty()) {
          std::fprintf(stderr, "%s\n", refused.c_str());
          return 1;
        }
      }
    }
    started.push_back(folder);
    const fs::path tree = begin_write(folder);
    qvtest::make_world_tree(tree, language, mod_floor ? std::max(floors, 6) : floors);
    if (mod_floor) {
      qvtest::write_floor_music(tree);
      started.push_back(*mod_floor);
      qvtest::write_floor_files(begin_write(*mod_floor), qvtest::world_mod_floor());
    }
    for (const fs::path& target : started) finish_write(target);
    started.clear();
    const std::string layout = folder.string() + ".disc-data";
    qvtest::write_file(layout, qvtest::world_disc_data());
    if (mod_floor) {
      std::printf("Wrote a floor a mod may add to %s: qv.content.floor with entry_x 15, entry_z 3.\n",
                  mod_floor->c_str());
    }
    std::printf("Wrote a synthetic game tree to %s.\nRun it with: QV_TEST_DISC_DATA=%s %s --data %s\n",
                folder.c_str(), shell_word(layout).c_str(), shell_word(program_beside()).c_str(),
                shell_word(folder.string()).c_str());
  } catch (const std::exception& error) {
    for (const fs::path& target : started) abandon_write(target);
    std::fprintf(stderr, "Cannot write the synthetic game tree to %s: %s\n", folder.c_str(),
                 error.what());
    return 1;
  }
  return 0;
}
