// libquenlor/src/mods/mod_paths.h: a mod's folder and the files below it, reached from the folder
// element by element without following a link at any step.
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quenlor {
// The longest path text and the longest name of one file or folder the system takes, in bytes.
struct ModPathLimits {
  std::size_t path, name;
};
ModPathLimits mod_path_limits();
// Whether the text passes those limits; told at once from its size, or by its names for a text
// within the path limit.
bool mod_path_too_long(std::string_view text);
// "the path passes the system's limits (4095 bytes, 255 in one name)".
std::string mod_path_too_long_text();

// The elements of a mod's path text below its folder, "." and empty ones left out; none when the
// text holds a NUL byte, has a root or a drive, has a ".." element, or is too long (above). No
// elements: the folder.
std::optional<std::vector<std::string>> mod_path_elements(std::string_view text);
// The elements joined by "/".
std::string mod_path_text(std::span<const std::string> elements);

enum class ModPathFault : std::uint8_t {
  none,
  missing,     // nothing there, or a folder on the way is missing
  link,        // a link on the way or at the end: never followed
  not_file,    // not a regular file where one is wanted
  not_folder,  // not a folder where one is wanted (also on the way)
  too_large,   // larger than the reader's limit
  refused,     // the writer's own check refused the write
  failed,      // the system refused
};
enum class ModEntryKind : std::uint8_t { file, folder, link, other };

// What a call found. For a link fault, `link` is the path (elements joined by "/") of the link.
struct ModPathStatus {
  ModPathFault fault = ModPathFault::none;
  std::string link;
  ModEntryKind kind = ModEntryKind::other;
  std::uint64_t size = 0;  // of a regular file
  std::uint64_t folders_made = 0;  // by a write: those it made and left, also when it failed
};

struct ModEntry {
  std::string name;
  ModEntryKind kind = ModEntryKind::other;
  std::uint64_t size = 0;  // of a regular file
};

// What a walk does after an entry: passes on, goes into it (a folder), or ends the walk.
enum class ModWalkStep : std::uint8_t { pass, enter, stop };
using ModWalkVisit =
    std::function<ModWalkStep(std::span<const std::string> path, const ModEntry& entry)>;

// "'sub/note.txt' is a link; a mod's files are never followed", for a link fault.
std::string mod_link_text(const ModPathStatus& status);

// The mod's folder, opened once. Every call walks from it one element at a time and refuses a link
// at any element, so no path below the folder reaches outside it, whatever the folder holds.
class ModFolder {
 public:
  ModFolder() = default;
  explicit ModFolder(const std::filesystem::path& folder);  // not opened() when it cannot be opened
  ~ModFolder();
  ModFolder(ModFolder&& other) noexcept;
  ModFolder& operator=(ModFolder&& other) noexcept;
  ModFolder(const ModFolder&) = delete;
  ModFolder& operator=(const ModFolder&) = delete;
  bool opened() const { return m_handle != -1; }

  // What is at the path; a link at its end is a kind (link), one on the way a fault.
  ModPathStatus status(std::span<const std::string> elements) const;
  // The bytes of the regular file, refusing one larger than `limit` (too_large).
  ModPathStatus read(std::span<const std::string> elements, std::uint64_t limit,
                     std::string& bytes) const;
  // Writes the regular file through a new file beside it that then replaces it, making the folders
  // on the way; a link or anything else that is not a regular file at its end is refused. `allow`,
  // when given, sees the file as it is (a file and its size, or missing) and how many folders the
  // write would make, and may refuse the write before anything is made. A write that fails takes
  // away the folders it made.
  ModPathStatus write(std::span<const std::string> elements, std::string_view bytes,
                      const std::function<bool(const ModPathStatus& old,
                                               std::uint64_t new_folders)>& allow = {}) const;
  // The folder's entries, unsorted; a link among them is an entry of kind link, never followed.
  ModPathStatus list(std::span<const std::string> elements, std::vector<ModEntry>& entries) const;
  // Walks the folder and the folders below it that `visit` enters, depth first, the entries of each
  // folder in byte order of name: each folder is listed once and opened from its parent, a link is
  // an entry never followed, and few descriptors stay open however deep the folders go. `visit`
  // sees each entry's path (from the mod's folder) and record. A fault when a folder cannot be
  // opened or listed.
  ModPathStatus walk(std::span<const std::string> elements, const ModWalkVisit& visit) const;

 private:
  std::intptr_t m_handle = -1;
};
}  // namespace quenlor
