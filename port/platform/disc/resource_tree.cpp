// port/platform/disc/resource_tree.cpp: game-file trees on disk, written whole and swapped in.
#include "port/platform/disc/resource_tree.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>

#include "port/platform/files/build_data_disc.h"
#include "port/platform/disc/disc_cue.h"
#include "port/platform/files/private_folder.h"

namespace qv {
namespace {
namespace fs = std::filesystem;

enum class TargetKind : std::uint8_t { Missing, Empty, GameFiles, Other };

void remove_tree(const fs::path& path) {
  std::error_code ignored;
  fs::remove_all(path, ignored);
}

// Writes one new file whole; false with the system's reason.
bool write_whole(const fs::path& path, std::span<const std::uint8_t> data, std::string& why) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) {
    why = std::strerror(errno);
    return false;
  }
  std::size_t done = 0;
  bool ok = true;
  while (done < data.size()) {
    const ssize_t wrote = ::write(fd, data.data() + done, data.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) {
      why = wrote < 0 ? std::strerror(errno) : "nothing was written";
      ok = false;
      break;
    }
    done += static_cast<std::size_t>(wrote);
  }
  if (::close(fd) != 0 && ok) {
    why = std::strerror(errno);
    ok = false;
  }
  return ok;
}

// Writes one file of the tree, with the folders on its way.
bool write_file(const fs::path& partial, const char* name, std::span<const std::uint8_t> data) {
  const fs::path path = partial / name;
  std::error_code error;
  fs::create_directories(path.parent_path(), error);
  std::string why = error.message();
  if (error || !write_whole(path, data, why)) {
    std::fprintf(stderr, "Cannot write %s: %s\n", name, why.c_str());
    return false;
  }
  return true;
}

// The names a tree may hold: the list's and the layout's, each also without a trailing dot, and
// the folders on their way.
void add_name(std::set<std::string>& files, std::set<std::string>& folders, std::string name) {
  for (std::size_t slash = name.find('/'); slash != std::string::npos; slash = name.find('/', slash + 1)) {
    folders.insert(name.substr(0, slash));
  }
  if (name.ends_with('.')) files.insert(name.substr(0, name.size() - 1));
  files.insert(std::move(name));
}

// What lies at the target now. Only a folder holding nothing but game files (a tree this program
// writes) may be moved aside; anything else there is the user's and is left alone.
TargetKind target_kind(const fs::path& target, const AssetList& list) {
  std::error_code error;
  const fs::file_status status = fs::symlink_status(target, error);
  if (status.type() == fs::file_type::not_found) return TargetKind::Missing;
  if (error || status.type() != fs::file_type::directory) return TargetKind::Other;
  std::set<std::string> files, folders;
  for (const Asset& asset : list) add_name(files, folders, asset.name);
  for (const DiscLayoutRow& row : sqxt09412_layout) add_name(files, folders, row.name);
  bool empty = true;
  for (fs::recursive_directory_iterator it(target, error), end; it != end; it.increment(error)) {
    if (error) return TargetKind::Other;
    empty = false;
    const std::string name = it->path().lexically_relative(target).generic_string();
    const fs::file_type type = it->symlink_status(error).type();
    if (error) return TargetKind::Other;
    const bool known = type == fs::file_type::regular     ? files.contains(name)
                       : type == fs::file_type::directory ? folders.contains(name)
                                                          : false;
    if (!known) return TargetKind::Other;
  }
  if (error) return TargetKind::Other;
  return empty ? TargetKind::Empty : TargetKind::GameFiles;
}

// Moves the previous tree to the first of `folder`.old, .old-2, .old-3, ... that names nothing;
// the suffix it took.
std::optional<std::string> move_aside(const fs::path& target, const std::string& folder) {
  for (int attempt = 1; attempt <= 1000; ++attempt) {
    const std::string suffix = attempt == 1 ? ".old" : ".old-" + std::to_string(attempt);
    fs::path aside = target;
    aside += suffix;
    const int failed = rename_no_replace(target, aside);
    if (failed == 0) return suffix;
    if (failed != EEXIST && failed != ENOTEMPTY) {
      std::fprintf(stderr, "Cannot rename %s to %s%s: %s\n", folder.c_str(), folder.c_str(),
                   suffix.c_str(), std::strerror(failed));
      return std::nullopt;
    }
  }
  std::fprintf(stderr, "Cannot rename %s to %s.old: every name for it is taken\n", folder.c_str(),
               folder.c_str());
  return std::nullopt;
}

std::string without_trailing_separators(std::string folder) {
  while (folder.size() > 1 && folder.ends_with('/')) folder.pop_back();
  return folder;
}

void cannot_write(const std::string& folder) {
  std::fprintf(stderr, "Cannot write the game files to %s.\n", folder.c_str());
}

// The target's absolute path; empty (with the line said) when it cannot be one.
fs::path target_path(const std::string& folder) {
  std::error_code error;
  fs::path target = fs::absolute(folder, error).lexically_normal();
  if (!error && !target.has_filename()) target = target.parent_path();
  if (error || !target.has_filename() || target == target.root_path()) {
    if (error) {
      std::fprintf(stderr, "Cannot find where %s is: %s\n", folder.c_str(),
                   error.message().c_str());
    } else {
      std::fprintf(stderr, "%s is the root of the file system; name a new folder.\n",
                   folder.c_str());
    }
    cannot_write(folder);
    return {};
  }
  return target;
}

// Anything at the target but a tree of game files is the user's: the line refusing it.
bool target_refused(TargetKind kind, const std::string& folder) {
  if (kind != TargetKind::Other) return false;
  std::fprintf(stderr, "%s already exists and is not a folder of game files; name a new folder.\n",
               folder.c_str());
  cannot_write(folder);
  return true;
}

// The new tree is written whole, in a folder made for this run, before the old one is touched,
// so a failed write never leaves the language without its files. Empty when it cannot be made.
fs::path partial_folder(const fs::path& target, const std::string& folder) {
  std::error_code error;
  fs::create_directories(target.parent_path(), error);
  std::string why = error.message();
  const fs::path partial = error ? fs::path() : private_folder_beside(target, why);
  if (partial.empty()) {
    std::fprintf(stderr, "Cannot create %s.partial: %s\n", folder.c_str(), why.c_str());
    cannot_write(folder);
  }
  return partial;
}

// The written tree takes the target's name, a previous tree there moved aside; on failure the
// written tree is removed and the old one is back at its name.
bool swap_in(const fs::path& partial, const fs::path& target, TargetKind kind, const std::string& folder) {
  std::error_code error;
  // The private folder becomes an ordinary one once it is complete.
  fs::permissions(partial, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec,
                  error);

  std::optional<std::string> aside;
  if (kind == TargetKind::GameFiles) {
    aside = move_aside(target, folder);
    if (!aside) {
      remove_tree(partial);
      return false;
    }
    std::fprintf(stderr, "Moved the old %s to %s%s\n", folder.c_str(), folder.c_str(), aside->c_str());
  }
  // An empty folder at the target is replaced by the rename itself; a folder with anything in it
  // never is.
  for (int attempt = 1;; ++attempt) {
    fs::rename(partial, target, error);
    if (!error) return true;
    if (attempt == 20) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  std::fprintf(stderr, "Cannot rename %s.partial to %s: %s\n", folder.c_str(), folder.c_str(),
               error.message().c_str());
  cannot_write(folder);
  remove_tree(partial);
  if (aside) rename_no_replace(target.string() + *aside, target);
  return false;
}
}  // namespace

bool resource_tree_write(const AssetList& list, const std::string& folder_text) {
  const std::string folder = without_trailing_separators(folder_text);
  const fs::path target = target_path(folder);
  if (target.empty()) return false;
  const TargetKind kind = target_kind(target, list);
  if (target_refused(kind, folder)) return false;
  const fs::path partial = partial_folder(target, folder);
  if (partial.empty()) return false;
  for (const Asset& asset : list) {
    if (!write_file(partial, asset.name, asset.data)) {
      cannot_write(folder);
      remove_tree(partial);
      return false;
    }
  }
  return swap_in(partial, target, kind, folder);
}

ResourceTreeWriter::ResourceTreeWriter(const std::string& folder)
    : m_folder(without_trailing_separators(folder)) {}

ResourceTreeWriter::~ResourceTreeWriter() {
  if (!m_partial.empty()) remove_tree(m_partial);
}

bool ResourceTreeWriter::begin() {
  if (!m_partial.empty()) return true;
  if (m_failed) return false;
  m_target = target_path(m_folder);
  if (!m_target.empty()) m_partial = partial_folder(m_target, m_folder);
  m_failed = m_partial.empty();
  return !m_failed;
}

bool ResourceTreeWriter::add(const char* name, std::span<const std::uint8_t> data) {
  if (!begin()) return false;
  if (write_file(m_partial, name, data)) return true;
  cannot_write(m_folder);
  remove_tree(m_partial);
  m_partial.clear();
  m_failed = true;
  return false;
}

bool ResourceTreeWriter::finish(const AssetList& names) {
  if (!begin()) return false;
  const fs::path partial = std::exchange(m_partial, fs::path());
  m_failed = true;  // finished either way
  const TargetKind kind = target_kind(m_target, names);
  if (target_refused(kind, m_folder)) {
    remove_tree(partial);
    return false;
  }
  return swap_in(partial, m_target, kind, m_folder);
}

bool resource_tree_read(const std::string& folder, AssetList& list) {
  for (const DiscLayoutRow& row : sqxt09412_layout) {
    std::string path = folder + "/" + row.name;
    std::uint64_t size = 0;
    FileHandle file = open_image(path.c_str(), size);
    if (!file && path.ends_with('.')) {
      path.pop_back();
      file = open_image(path.c_str(), size);
    }
    if (!file || size != row.size) return false;
    std::vector<std::uint8_t> data(size);
    if (std::fread(data.data(), 1, data.size(), file.get()) != data.size()) return false;
    if (!assets_append(list, row.name, std::move(data))) return false;
  }
  return true;
}
}  // namespace qv
