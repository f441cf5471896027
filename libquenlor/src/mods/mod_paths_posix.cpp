// libquenlor/src/mods/mod_paths_posix.cpp: a mod's folder over POSIX descriptors: each element is
// opened relative to the one before it with O_NOFOLLOW, so a link anywhere is refused, never
// followed.
#include "libquenlor/src/mods/mod_paths.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <utility>

namespace quenlor {
namespace {
// An owned descriptor, closed at the end of its scope.
class Fd {
 public:
  explicit Fd(int fd = -1) : m_fd(fd) {}
  ~Fd() {
    if (m_fd >= 0) ::close(m_fd);
  }
  Fd(Fd&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    std::swap(m_fd, other.m_fd);
    return *this;
  }
  int get() const { return m_fd; }
  int release() { return std::exchange(m_fd, -1); }

 private:
  int m_fd;
};

ModEntryKind kind_of(mode_t mode) {
  if (S_ISREG(mode)) return ModEntryKind::file;
  if (S_ISDIR(mode)) return ModEntryKind::folder;
  if (S_ISLNK(mode)) return ModEntryKind::link;
  return ModEntryKind::other;
}

ModPathStatus fault(ModPathFault why) { return {why, {}, ModEntryKind::other, 0}; }

ModPathStatus link_fault(std::span<const std::string> elements, std::size_t count) {
  return {ModPathFault::link, mod_path_text(elements.first(count)), ModEntryKind::link, 0};
}

// Why element `at` could not be opened in `folder`, from its own status (never followed).
ModPathStatus open_fault(int folder, std::span<const std::string> elements, std::size_t at,
                         bool want_folder) {
  struct stat status {};
  if (::fstatat(folder, elements[at].c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
    return fault(errno == ENOENT ? ModPathFault::missing : ModPathFault::failed);
  if (S_ISLNK(status.st_mode)) return link_fault(elements, at + 1);
  if (want_folder && !S_ISDIR(status.st_mode)) return fault(ModPathFault::not_folder);
  if (!want_folder && !S_ISREG(status.st_mode)) return fault(ModPathFault::not_file);
  return fault(ModPathFault::failed);
}

constexpr int FOLDER_FLAGS = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// A folder a write made, with its parent: taken away again when the write fails.
struct MadeFolder {
  Fd parent;
  const char* name;
};

// Opens the folder named by the elements, walking from `root` one element at a time; `made`, when
// given, creates the missing ones and gets each folder it created. An invalid descriptor and the
// fault when it cannot; `reached` (when given) gets how many elements were opened.
Fd open_folder(int root, std::span<const std::string> elements, ModPathStatus& status,
               std::vector<MadeFolder>* made = nullptr, std::size_t* reached = nullptr) {
  Fd at(elements.empty() ? ::openat(root, ".", FOLDER_FLAGS) : -1);
  for (std::size_t i = 0; i < elements.size(); ++i) {
    if (reached) *reached = i;
    const int in = i == 0 ? root : at.get();
    const char* name = elements[i].c_str();
    int next = ::openat(in, name, FOLDER_FLAGS);
    if (next < 0 && errno == ENOENT && made) {
      if (::mkdirat(in, name, 0777) == 0) {
        made->push_back({Fd(::fcntl(in, F_DUPFD_CLOEXEC, 0)), name});
        next = ::openat(in, name, FOLDER_FLAGS);
      } else if (errno == EEXIST) {
        next = ::openat(in, name, FOLDER_FLAGS);
      }
    }
    if (next < 0) {
      status = open_fault(in, elements, i, true);
      return Fd();
    }
    at = Fd(next);
  }
  if (reached) *reached = elements.size();
  if (at.get() < 0) status = fault(ModPathFault::failed);
  return at;
}

// The parent folder of the last element; the elements must not be empty.
Fd open_parent(int root, std::span<const std::string> elements, ModPathStatus& status,
               std::vector<MadeFolder>* made = nullptr, std::size_t* reached = nullptr) {
  return open_folder(root, elements.first(elements.size() - 1), status, made, reached);
}

// Takes away the folders a failed write made, the deepest first; how many stay (one that cannot be
// taken away keeps those above it).
std::uint64_t take_away(std::vector<MadeFolder>& made) {
  while (!made.empty()) {
    const MadeFolder& folder = made.back();
    if (folder.parent.get() < 0 || ::unlinkat(folder.parent.get(), folder.name, AT_REMOVEDIR) != 0)
      break;
    made.pop_back();
  }
  return made.size();
}

// Lists the open folder, its descriptor kept open: every entry but "." and "..", with its kind and
// size from its own status (never followed).
bool list_open_folder(int folder, std::vector<ModEntry>& entries) {
  entries.clear();
  const int copy = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return false;
  DIR* listing = ::fdopendir(copy);
  if (!listing) {
    ::close(copy);
    return false;
  }
  const int fd = ::dirfd(listing);
  bool failed = false;
  while (true) {
    errno = 0;
    const dirent* entry = ::readdir(listing);
    if (!entry) {
      failed = errno != 0;
      break;
    }
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat found {};
    if (::fstatat(fd, entry->d_name, &found, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) continue;  // gone since the listing saw it
      failed = true;
      break;
    }
    const ModEntryKind kind = kind_of(found.st_mode);
    entries.push_back({std::string(name), kind,
                       kind == ModEntryKind::file ? static_cast<std::uint64_t>(found.st_size) : 0});
  }
  ::closedir(listing);
  if (failed) entries.clear();
  return !failed;
}

// Opens the last element, a regular file, for reading, checking its status first so that nothing
// else (a pipe, a device) is ever opened.
Fd open_file(int parent, std::span<const std::string> elements, ModPathStatus& status) {
  const std::size_t last = elements.size() - 1;
  struct stat before {};
  const bool there = ::fstatat(parent, elements[last].c_str(), &before, AT_SYMLINK_NOFOLLOW) == 0;
  if (!there) {
    status = fault(errno == ENOENT ? ModPathFault::missing : ModPathFault::failed);
    return Fd();
  }
  if (S_ISLNK(before.st_mode)) {
    status = link_fault(elements, elements.size());
    return Fd();
  }
  if (!S_ISREG(before.st_mode)) {
    status = fault(ModPathFault::not_file);
    return Fd();
  }
  Fd file(::openat(parent, elements[last].c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (file.get() < 0) {
    status = open_fault(parent, elements, last, false);
    return Fd();
  }
  // Changed between the look and the open: only a regular file is used.
  struct stat opened {};
  if (::fstat(file.get(), &opened) != 0 || !S_ISREG(opened.st_mode)) {
    status = fault(ModPathFault::not_file);
    return Fd();
  }
  status = {ModPathFault::none, {}, ModEntryKind::file, static_cast<std::uint64_t>(opened.st_size)};
  return file;
}
}  // namespace

ModPathLimits mod_path_limits() { return {PATH_MAX - 1, NAME_MAX}; }

ModFolder::ModFolder(const std::filesystem::path& folder)
    : m_handle(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
  if (m_handle < 0) m_handle = -1;
}

ModFolder::~ModFolder() {
  if (m_handle != -1) ::close(static_cast<int>(m_handle));
}

ModFolder::ModFolder(ModFolder&& other) noexcept : m_handle(std::exchange(other.m_handle, -1)) {}

ModFolder& ModFolder::operator=(ModFolder&& other) noexcept {
  std::swap(m_handle, other.m_handle);
  return *this;
}

ModPathStatus ModFolder::status(std::span<const std::string> elements) const {
  if (!opened()) return fault(ModPathFault::failed);
  if (elements.empty()) return {ModPathFault::none, {}, ModEntryKind::folder, 0};
  ModPathStatus status;
  const Fd parent = open_parent(static_cast<int>(m_handle), elements, status);
  if (parent.get() < 0) return status;
  struct stat found {};
  if (::fstatat(parent.get(), elements.back().c_str(), &found, AT_SYMLINK_NOFOLLOW) != 0)
    return fault(errno == ENOENT ? ModPathFault::missing : ModPathFault::failed);
  const ModEntryKind kind = kind_of(found.st_mode);
  return {ModPathFault::none,
          {},
          kind,
          kind == ModEntryKind::file ? static_cast<std::uint64_t>(found.st_size) : 0};
}

ModPathStatus ModFolder::read(std::span<const std::string> elements, std::uint64_t limit,
                              std::string& bytes) const {
  bytes.clear();
  if (!opened()) return fault(ModPathFault::failed);
  if (elements.empty()) return fault(ModPathFault::not_file);
  ModPathStatus status;
  const Fd parent = open_parent(static_cast<int>(m_handle), elements, status);
  if (parent.get() < 0) return status;
  const Fd file = open_file(parent.get(), elements, status);
  if (file.get() < 0) return status;
  if (status.size > limit) return fault(ModPathFault::too_large);
  bytes.resize(static_cast<std::size_t>(status.size));
  std::size_t have = 0;
  // A file that grew since its size was taken is read on, but never past the limit plus one.
  const std::uint64_t most = limit == UINT64_MAX ? limit : limit + 1;
  while (true) {
    if (have == bytes.size()) {
      if (bytes.size() > limit) break;
      bytes.resize(static_cast<std::size_t>(std::min<std::uint64_t>(most, bytes.size() + 65536)));
    }
    const ssize_t got = ::read(file.get(), bytes.data() + have, bytes.size() - have);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      bytes.clear();
      return fault(ModPathFault::failed);
    }
    if (got == 0) break;
    have += static_cast<std::size_t>(got);
  }
  bytes.resize(have);
  if (have > limit) {
    bytes.clear();
    return fault(ModPathFault::too_large);
  }
  status.size = have;
  return status;
}

ModPathStatus ModFolder::write(
    std::span<const std::string> elements, std::string_view bytes,
    const std::function<bool(const ModPathStatus& old, std::uint64_t new_folders)>& allow) const {
  if (!opened()) return fault(ModPathFault::failed);
  if (elements.empty()) return fault(ModPathFault::not_file);
  const int root = static_cast<int>(m_handle);
  ModPathStatus status;
  std::size_t reached = 0;
  Fd parent = open_parent(root, elements, status, nullptr, &reached);
  if (parent.get() < 0 && status.fault != ModPathFault::missing) return status;
  const char* name = elements.back().c_str();
  ModPathStatus old = fault(ModPathFault::missing);
  struct stat found {};
  if (parent.get() >= 0 && ::fstatat(parent.get(), name, &found, AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISLNK(found.st_mode)) return link_fault(elements, elements.size());
    if (!S_ISREG(found.st_mode)) return fault(ModPathFault::not_file);
    old = {ModPathFault::none, {}, ModEntryKind::file, static_cast<std::uint64_t>(found.st_size)};
  } else if (parent.get() >= 0 && errno != ENOENT) {
    return fault(ModPathFault::failed);
  }
  const std::uint64_t new_folders = parent.get() >= 0 ? 0 : elements.size() - 1 - reached;
  if (allow && !allow(old, new_folders)) return fault(ModPathFault::refused);
  // Folders are made only for a write that is let through, and taken away again when it fails.
  std::vector<MadeFolder> made;
  const auto failed = [&](ModPathStatus why) {
    why.folders_made = take_away(made);
    return why;
  };
  if (parent.get() < 0) parent = open_parent(root, elements, status, &made);
  if (parent.get() < 0) return failed(status);
  // A new file beside it that replaces it whole: the old one, even under another name elsewhere,
  // never holds part of the text.
  std::string temporary;
  Fd file;
  for (int n = 0; n < 16 && file.get() < 0; ++n) {
    temporary = ".mod_fs_write." + std::to_string(n);
    file = Fd(::openat(parent.get(), temporary.c_str(),
                       O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (file.get() < 0 && errno != EEXIST) break;
  }
  if (file.get() < 0) return failed(fault(ModPathFault::failed));
  std::size_t done = 0;
  bool written = true;
  while (written && done < bytes.size()) {
    const ssize_t put = ::write(file.get(), bytes.data() + done, bytes.size() - done);
    if (put < 0 && errno == EINTR) continue;
    written = put > 0;
    if (written) done += static_cast<std::size_t>(put);
  }
  written = (::close(file.release()) == 0) && written;
  // The old name goes first: a rename over a file makes some file systems write the new one out at
  // once, a few milliseconds each, and a mod may write thousands of times in one call. Should the
  // program stop between the two, the new text is whole under the temporary name.
  if (written && old.fault == ModPathFault::none && ::unlinkat(parent.get(), name, 0) != 0 &&
      errno != ENOENT)
    written = false;
  if (!written || ::renameat(parent.get(), temporary.c_str(), parent.get(), name) != 0) {
    ::unlinkat(parent.get(), temporary.c_str(), 0);
    return failed(fault(ModPathFault::failed));
  }
  return {ModPathFault::none, {}, ModEntryKind::file, bytes.size(), made.size()};
}

ModPathStatus ModFolder::list(std::span<const std::string> elements,
                              std::vector<ModEntry>& entries) const {
  entries.clear();
  if (!opened()) return fault(ModPathFault::failed);
  ModPathStatus status;
  const Fd folder = open_folder(static_cast<int>(m_handle), elements, status);
  if (folder.get() < 0) return status;
  if (!list_open_folder(folder.get(), entries)) return fault(ModPathFault::failed);
  return {ModPathFault::none, {}, ModEntryKind::folder, 0};
}

ModPathStatus ModFolder::walk(std::span<const std::string> elements,
                              const ModWalkVisit& visit) const {
  if (!opened()) return fault(ModPathFault::failed);
  // Past this many open folders the shallowest are closed, and one is opened again from the
  // nearest open one above it only when a folder in it is still to be entered.
  constexpr std::size_t HELD_MOST = 32;
  struct Frame {
    Fd folder;
    std::vector<ModEntry> entries;
    std::size_t next = 0;
  };
  ModPathStatus status;
  std::vector<Frame> frames(1);
  frames[0].folder = open_folder(static_cast<int>(m_handle), elements, status);
  if (frames[0].folder.get() < 0) return status;
  const auto by_name = [](const ModEntry& a, const ModEntry& b) { return a.name < b.name; };
  if (!list_open_folder(frames[0].folder.get(), frames[0].entries))
    return fault(ModPathFault::failed);
  std::sort(frames[0].entries.begin(), frames[0].entries.end(), by_name);
  // The path of the entry in hand: the elements, the names of the folders entered, the entry.
  std::vector<std::string> path(elements.begin(), elements.end());
  std::size_t held = 1;
  while (!frames.empty()) {
    if (frames.back().next == frames.back().entries.size()) {
      held -= frames.back().folder.get() >= 0;
      frames.pop_back();
      if (!frames.empty()) path.pop_back();
      continue;
    }
    const std::size_t depth = frames.size() - 1;
    ModEntry entry = std::move(frames.back().entries[frames.back().next++]);
    path.push_back(entry.name);
    const ModWalkStep step = visit(path, entry);
    if (step == ModWalkStep::stop) return {ModPathFault::none, {}, ModEntryKind::folder, 0};
    if (step != ModWalkStep::enter || entry.kind != ModEntryKind::folder) {
      path.pop_back();
      continue;
    }
    // A folder that changed since it was listed (gone, or a link now) ends the walk.
    if (frames[depth].folder.get() < 0) {
      std::size_t open = depth;
      while (frames[open].folder.get() < 0) --open;  // the first frame is never closed
      const std::span<const std::string> below =
          std::span<const std::string>(path).subspan(elements.size() + open, depth - open);
      frames[depth].folder = open_folder(frames[open].folder.get(), below, status);
      if (frames[depth].folder.get() < 0) return fault(ModPathFault::failed);
      ++held;
    }
    Frame child;
    child.folder =
        open_folder(frames[depth].folder.get(), std::span<const std::string>(path).last(1), status);
    if (child.folder.get() < 0 || !list_open_folder(child.folder.get(), child.entries))
      return fault(ModPathFault::failed);
    std::sort(child.entries.begin(), child.entries.end(), by_name);
    ++held;
    for (std::size_t i = 1; i < frames.size() && held > HELD_MOST; ++i) {
      if (frames[i].folder.get() < 0) continue;
      frames[i].folder = Fd();
      --held;
    }
    frames.push_back(std::move(child));
  }
  return {ModPathFault::none, {}, ModEntryKind::folder, 0};
}
}  // namespace quenlor
