// tools/world_tree.cpp: writes a small synthetic game-file tree (common files, the cutscene files,
// two floors and their talking character's dialogue pages) into a folder, so the program can be run
// on it by hand:
// quenlor_world_tree FOLDER [ja|en] [FLOORS] [MOD_FLOOR_FOLDER]. With a mod floor folder the tree has
// floors 0 to 5 with their music, and the folder gets the four files of a floor a mod may add.
//
// A folder is written only when it is new, empty, or holds nothing but what this tool wrote there
// before: the list of what it wrote is kept beside the folder (FOLDER.world-files), and a rewrite
// replaces those files. Anything else in the folder, or a folder that cannot be made, is refused
// with one line and status 1.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>

#include "tests/support/mod_floor_builder.h"
#include "tests/support/sound_tree.h"
#include "tests/support/temp_dir.h"
#include "tests/support/world_builder.h"

namespace fs = std::filesystem;

namespace {
constexpr const char* LIST_HEADER = "# quenlor_world_tree files 1";

// The folder as given, made absolute, without a trailing separator.
fs::path folder_path(const char* given) {
  fs::path path = fs::absolute(given).lexically_normal();
  if (path.filename().empty() && path.has_parent_path()) path = path.parent_path();
  return path;
}

fs::path list_path(const fs::path& folder) { return folder.string() + ".world-files"; }

// What the tool wrote into the folder last time (paths relative to it; folders end in '/').
std::set<std::string> written_before(const fs::path& folder) {
  std::set<std::string> names;
  std::ifstream in(list_path(folder));
  std::string line;
  if (!std::getline(in, line) || line != LIST_HEADER) return names;
  while (std::getline(in, line)) names.insert(line);
  return names;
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
// only what this tool wrote.
std::string refusal(const fs::path& folder) {
  std::error_code error;
  const fs::file_status status = fs::symlink_status(folder, error);
  if (status.type() == fs::file_type::not_found) return {};
  if (error) return "Cannot read " + folder.string() + ": " + error.message() + ".";
  if (status.type() != fs::file_type::directory) {
    return "Cannot make " + folder.string() + ": a file of that name is in the way.";
  }
  const std::optional<std::set<std::string>> found = contents(folder);
  if (!found) return "Cannot read " + folder.string() + ".";
  const std::set<std::string> ours = written_before(folder);
  for (const std::string& name : *found) {
    if (!ours.contains(name)) {
      return folder.string() + " holds " + name +
             ", which this tool did not write; give a new or empty folder.";
    }
  }
  return {};
}

// Makes the folder ready to write into (after `refusal` let it): made when missing, else emptied
// of what this tool wrote before. An empty text on success, else the one line that says why not.
std::string prepare(const fs::path& folder) {
  std::error_code error;
  if (!fs::exists(folder, error)) {
    fs::create_directories(folder, error);
    if (error) return "Cannot make " + folder.string() + ": " + error.message() + ".";
  }
  for (const std::string& name : contents(folder).value_or(std::set<std::string>{})) {
    const std::size_t slash = name.find('/');
    if (slash == std::string::npos) fs::remove_all(folder / name);
    if (slash + 1 == name.size()) fs::remove_all(folder / name.substr(0, slash));
  }
  if (access(folder.c_str(), W_OK) != 0) return "Cannot write into " + folder.string() + ".";
  return {};
}

// Notes everything now in the folder as the tool's own.
void keep_list(const fs::path& folder) {
  std::string text = std::string(LIST_HEADER) + "\n";
  for (const std::string& name : contents(folder).value_or(std::set<std::string>{})) {
    text += name + "\n";
  }
  qvtest::write_file(list_path(folder), text);
}
}  // namespace

int main(int argc, char** argv) {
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
  try {
    const fs::path folder = folder_path(argv[1]);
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
    qvtest::make_world_tree(folder, language, mod_floor ? std::max(floors, 6) : floors);
    if (mod_floor) {
      qvtest::write_floor_music(folder);
      qvtest::write_floor_files(*mod_floor, qvtest::world_mod_floor());
      keep_list(*mod_floor);
      std::printf("Wrote a floor a mod may add to %s: qv.content.floor with entry_x 15, entry_z 3.\n",
                  mod_floor->c_str());
    }
    keep_list(folder);
    const std::string layout = folder.string() + ".disc-data";
    qvtest::write_file(layout, qvtest::world_disc_data());
    if (!fs::is_regular_file(folder / "GAME.EXE") || qvtest::read_file(layout).empty()) {
      std::fprintf(stderr, "Cannot write the synthetic game tree to %s.\n", folder.c_str());
      return 1;
    }
    std::printf(
        "Wrote a synthetic game tree to %s.\nRun it with: QV_TEST_DISC_DATA=%s quenlor1 --data %s\n",
        folder.c_str(), layout.c_str(), folder.c_str());
  } catch (const std::exception& error) {
    std::fprintf(stderr, "Cannot write the synthetic game tree: %s\n", error.what());
    return 1;
  }
  return 0;
}
