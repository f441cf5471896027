// port/platform/resource_tree.cpp: game-file trees on disk, written whole and swapped in.
#include "port/platform/resource_tree.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <thread>

#include "port/platform/build_data_disc.h"
#include "port/platform/disc_cue.h"

namespace qv {
namespace {
namespace fs = std::filesystem;

// Writes a list of game files to disk as a folder tree and reads such a tree back into a list.
// Writing builds everything in `folder`.partial, moves a tree already at the target to
// `folder`.old, then renames the partial one into place; a failed step removes the partial tree.
// Reading follows the disc layout row by row and checks each file's size before appending it.
void remove_tree(const fs::path& path) {
  std::error_code ignored;
  fs::remove_all(path, ignored);
}

// O_EXCL makes an existing path fail, so two assets that land on one path fail the whole tree.
bool write_whole(const fs::path& path, const std::vector<std::uint8_t>& data) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  std::size_t done = 0;
  bool ok = true;
  // A write may take fewer bytes than asked: of 10 bytes, a first call taking 4 leaves `done` at 4
  // and the next asks for 6. A result of 0 counts as failure, which keeps the loop from spinning.
  while (done < data.size()) {
    const ssize_t wrote = ::write(fd, data.data() + done, data.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) {
      ok = false;
      break;
    }
    done += static_cast<std::size_t>(wrote);
  }
  return ::close(fd) == 0 && ok;
}

bool write_files(const AssetList& list, const fs::path& partial) {
  for (const Asset& asset : list) {
    const fs::path path = partial / asset.name;
    std::error_code error;
    fs::create_directories(path.parent_path(), error);
    if (error || !write_whole(path, asset.data)) return false;
  }
  return true;
}
}  // namespace

bool resource_tree_write(const AssetList& list, const std::string& folder) {
  const fs::path target = folder;
  const fs::path partial = folder + ".partial";
  const fs::path old = folder + ".old";
  remove_tree(partial);

  // The new tree is written whole before the old one is touched, so a failed write never leaves
  // the language without its files.
  std::error_code error;
  fs::create_directories(partial, error);
  if (error) {
    std::fprintf(stderr, "Cannot create %s.partial: %s\n", folder.c_str(), error.message().c_str());
    std::fprintf(stderr, "Cannot write the game files to %s.\n", folder.c_str());
    remove_tree(partial);
    return false;
  }
  if (!write_files(list, partial)) {
    std::fprintf(stderr, "Cannot write the game files to %s.\n", folder.c_str());
    remove_tree(partial);
    return false;
  }

  bool moved_aside = false;
  if (fs::exists(target, error)) {
    // A directory cannot be renamed onto one that still has entries, so the tree kept by an
    // earlier run goes first.
    remove_tree(old);
    fs::rename(target, old, error);
    if (error) {
      std::fprintf(stderr, "Cannot rename %s to %s.old: %s\n", folder.c_str(), folder.c_str(),
                   error.message().c_str());
      remove_tree(partial);
      return false;
    }
    moved_aside = true;
    std::fprintf(stderr, "Moved the old %s to %s.old\n", folder.c_str(), folder.c_str());
  }
  // The rename gets 20 tries with 100 ms between them, so it gives up after about 1.9 seconds.
  for (int attempt = 1;; ++attempt) {
    fs::rename(partial, target, error);
    if (!error) return true;
    if (attempt == 20) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  std::fprintf(stderr, "Cannot rename %s.partial to %s: %s\n", folder.c_str(), folder.c_str(),
               error.message().c_str());
  std::fprintf(stderr, "Cannot write the game files to %s.\n", folder.c_str());
  remove_tree(partial);
  // Only a tree moved aside by this call is put back, not an .old left by an earlier one.
  if (moved_aside) {
    std::error_code ignored;
    fs::rename(old, target, ignored);
  }
  return false;
}

bool resource_tree_read(const std::string& folder, AssetList& list) {
  for (const DiscLayoutRow& row : sqxt09412_layout) {
    std::string path = folder + "/" + row.name;
    std::uint64_t size = 0;
    FileHandle file = open_image(path.c_str(), size);
    // A layout name ending in a dot may be stored without it, so "NAME." is tried again as "NAME".
    if (!file && path.ends_with('.')) {
      path.pop_back();
      file = open_image(path.c_str(), size);
    }
    if (!file || size != row.size) return false;
    std::vector<std::uint8_t> data(size);
    if (std::fread(data.data(), 1, data.size(), file.get()) != data.size()) return false;
    // Files appended before a failing row stay in the list.
    if (!assets_append(list, row.name, std::move(data))) return false;
  }
  return true;
}
}  // namespace qv
