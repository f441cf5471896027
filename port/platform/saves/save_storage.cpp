// port/platform/saves/save_storage.cpp: the save folder and atomic save files on disk.
#include "port/platform/saves/save_storage.h"

#include <SDL3/SDL.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "libquenlor/src/crash/crash_report.h"
#include "libquenlor/src/printable_text.h"
#include "port/platform/saves/save_file.h"
#include "port/platform/files/user_folder.h"

namespace qv {
// Keeps cards, co-op worlds, earlier saves and per-slot side files in one folder, which
// save_storage_start must set before the reads and writes work. Most callers build a file name and
// pass it to read_named, write_named or remove_named, which join it to the folder and return a
// SaveResult. Writes go to a temporary file in the same folder and are renamed over the target, so
// an interrupted write leaves the old file in place; the next start sweeps up the leftover.
std::optional<std::filesystem::path> save_directory;
// Part of each temporary name, so two names made on the same clock tick still differ.
std::uint32_t pending_serial = 0;

namespace fs = std::filesystem;

// The names are built without this check in places, so the slot functions test it before they
// touch a file.
static bool slot_valid(SaveSlot slot) { return slot >= 1 && slot <= 5; }

// A temporary file's name: ".save." and a unique part, so an interrupted write's file is known at
// the next start.
static fs::path temporary_path() {
  // The longest name is 6 + 16 hex digits + 1 + 10 digits + 4 = 37 characters, which fits. Ticks
  // of 255 with serial 3 give ".save.ff.3.tmp".
  char name[64];
  std::snprintf(name, sizeof name, ".save.%llx.%u.tmp", static_cast<unsigned long long>(SDL_GetTicksNS()),
                ++pending_serial);
  // The folder must be open here, as the optional is dereferenced unchecked. Staying inside it
  // keeps the later rename on one file system.
  return *save_directory / name;
}

// Whether a file name is a temporary file of an interrupted write: the ".save.*.tmp" ones, and a
// side file's own name with ".tmp" that earlier versions wrote ("quicksave.qvs.map.tmp").
static bool temporary_name(const std::string& name) {
  if (!name.ends_with(".tmp")) return false;
  // ".save." and ".tmp" take 10 characters together, so a longer name is needed for there to be a
  // unique part.
  if (name.size() > 10 && name.starts_with(".save.")) return true;
  for (SaveSlot slot = 1; slot <= 5; ++slot) {
    if (name.starts_with(earlier_name(slot) + ".")) return true;
  }
  return false;
}

// Removes temporary files an interrupted write left behind; they are never read.
static void sweep_temporary_files(const fs::path& folder) {
  std::error_code error;
  // Paths are gathered first and removed afterwards, so the folder does not change under the
  // iterator.
  std::vector<fs::path> stale;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    if (temporary_name(it->path().filename().string()) && it->is_regular_file(error)) {
      stale.push_back(it->path());
    }
  }
  for (const fs::path& path : stale) fs::remove(path, error);
}

// Keeps the file at `target` as `backup` in one step: a second name for the same file when the
// file system allows it, else a full copy through a temporary file. An interrupted or failed copy
// leaves the previous backup whole.
static void keep_previous(const fs::path& target, const fs::path& backup) {
  const fs::path temporary = temporary_path();
  // A link needs a new name, so it is made under a temporary one and then renamed over the old
  // backup. Once write_named renames the new save over `target`, the backup name still leads to
  // the old bytes.
  if (!save_file_link(target, temporary)) {
    std::error_code error;
    if (!fs::is_regular_file(target, error)) return;  // there may be no target yet
    if (!save_file_copy(target, temporary)) {
      fs::remove(temporary, error);
      return;
    }
  }
  // No folder flush is asked for: write_named flushes this same folder when it replaces the
  // target. A failure here is ignored, so a missing backup does not stop the save.
  save_file_replace(temporary, backup, false);
  // A backup that is already the same file makes the rename do nothing; the extra name goes.
  std::error_code ignored;
  fs::remove(temporary, ignored);
}

bool save_storage_start(const char* folder) {
  const fs::path path = folder != nullptr ? fs::path(folder) : user_folder();
  std::error_code error;
  if (path.empty() || !fs::is_directory(path, error)) {
    std::fprintf(stderr, "Cannot open save directory: %s\n",
                 folder != nullptr ? folder : path.empty() ? "default user storage" : path.c_str());
    return false;
  }
  // Set only after the checks, so a failed start leaves a folder opened earlier in use.
  save_directory = path;
  // Must run before new writes begin, since it would also remove the temporary file of a write
  // under way.
  sweep_temporary_files(path);
  for (SaveCard card : {SaveCard::Main, SaveCard::Quick, SaveCard::Aside}) {
    quenlor::crash_keep_file((path / save_card_name(card)).string());
  }
  return true;
}

bool save_storage_make_folder(const std::string& folder) {
  std::error_code error;
  fs::create_directories(folder, error);
  // create_directories reports no error for a folder that already exists, so success is judged by
  // what is there now.
  if (!error && fs::is_directory(folder, error)) return true;
  const std::string why = error ? error.message() : std::strerror(ENOTDIR);
  std::fprintf(stderr, "Cannot make the save folder %s: %s\n",
               quenlor::printable_text(folder).c_str(), why.c_str());
  return false;
}

// From here read_named, write_named and remove_named return SAVE_NOT_OPEN until a start succeeds
// again.
void save_storage_shutdown() { save_directory.reset(); }

void note_save(std::string_view verb, std::string_view name) {
  std::string text(verb);
  text += " save file ";
  text += name;
  quenlor::crash_event(text);
}

// `size` stays 0 unless the whole file was read, but `buffer` may hold some bytes after a failure.
// Empty files and files above `capacity` are refused, not cut.
int read_named(std::string_view name, std::uint8_t* buffer, std::size_t capacity, std::size_t& size) {
  size = 0;
  note_save("reading", name);
  if (!save_directory) return SAVE_NOT_OPEN;
  const fs::path path = *save_directory / fs::path(name);
  std::error_code error;
  const fs::file_status status = fs::status(path, error);
  // Tested before `error`, because a missing file may be reported through `error` as well.
  if (status.type() == fs::file_type::not_found) return SAVE_MISSING;
  if (error) return SAVE_IO_FAILED;
  if (status.type() != fs::file_type::regular) return SAVE_REFUSED;
  const std::uintmax_t length = fs::file_size(path, error);
  if (error) return SAVE_IO_FAILED;
  if (length == 0 || length > capacity) return SAVE_REFUSED;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return SAVE_IO_FAILED;
  const std::size_t got = std::fread(buffer, 1, length, file);
  std::uint8_t spare = 0;
  // Asks for one byte past the measured length, to notice a file that grew in between: measured at
  // 100 bytes but now 101, it gives `beyond` 1 and the read fails.
  const std::size_t beyond = std::fread(&spare, 1, 1, file);
  const bool failed = std::ferror(file) != 0;
  const bool closed = std::fclose(file) == 0;
  if (got != length || beyond != 0 || failed || !closed) return SAVE_IO_FAILED;
  size = length;
  return SAVE_DONE;
}

// With Keep, a target holding A first gets A as its ".bak", and only then is B written and renamed
// over it. Up to that rename the target still holds A.
int write_named(std::string_view name, const std::uint8_t* bytes, std::size_t size, Previous previous) {
  note_save("writing", name);
  if (!save_directory) return SAVE_NOT_OPEN;
  const fs::path target = *save_directory / fs::path(name);
  const fs::path temporary = temporary_path();
  if (previous == Previous::Keep) {
    fs::path backup = target;
    backup += ".bak";
    keep_previous(target, backup);
  }
  std::FILE* file = save_file_create(temporary);
  if (file == nullptr) return SAVE_IO_FAILED;
  bool good = save_file_write(file, bytes, size);
  if (!good) {
    // A plain fclose notes no error, so the reason for the failed write is still the last one
    // noted when save_file_disk_full is asked below.
    std::fclose(file);
  } else {
    // The data must be on the disk before the name moves; otherwise a power cut could leave the
    // save's name on an incomplete file.
    good = save_file_close_durable(file) && save_file_replace(temporary, target, true);
  }
  if (good) return SAVE_DONE;
  std::error_code ignored;
  fs::remove(temporary, ignored);
  return save_file_disk_full() ? SAVE_DISK_FULL : SAVE_IO_FAILED;
}

int remove_named(std::string_view name) {
  if (!save_directory) return SAVE_NOT_OPEN;
  std::error_code error;
  // Removing a file that is not there sets no error, so it counts as SAVE_DONE. The removals of
  // several files rely on this.
  fs::remove(*save_directory / fs::path(name), error);
  return error ? SAVE_IO_FAILED : SAVE_DONE;
}

std::string save_card_name(SaveCard card) {
  switch (card) {
    case SaveCard::Main: return "BISQXT-09412QV";
    case SaveCard::Quick: return "BISQXT-09412QV.quick";
    case SaveCard::Aside: return "BISQXT-09412QV.aside";
  }
  // Reached only by a value outside the enum, such as one cast from a number.
  return "BISQXT-09412QV.unknown";
}

int save_card_read(SaveCard card, std::uint8_t* buffer) {
  std::size_t size = 0;
  const int result = read_named(save_card_name(card), buffer, SAVE_CARD_BYTES, size);
  if (result != SAVE_DONE) return result;
  // read_named has already refused a longer file; this refuses a shorter one, though its bytes are
  // in `buffer` by then.
  return size == static_cast<std::size_t>(SAVE_CARD_BYTES) ? SAVE_DONE : SAVE_REFUSED;
}

// `image` must hold SAVE_CARD_BYTES bytes. Only the quick card keeps its previous version as a
// ".bak".
int save_card_write(SaveCard card, const std::uint8_t* image) {
  return write_named(save_card_name(card), image, SAVE_CARD_BYTES,
                     card == SaveCard::Quick ? Previous::Keep : Previous::None);
}

// The aside card goes with the files saved beside it (the automap and the mods' state), so that a
// game put back leaves nothing of itself in the folder.
int save_card_remove(SaveCard card) {
  const int result = remove_named(save_card_name(card));
  if (result != SAVE_DONE || card != SaveCard::Aside) return result;
  // These are aside.mods.json, aside.modlist.json, aside.content and slot5.qvs.map. The first
  // removal that fails ends the loop and leaves the rest; calling again is fine, since files
  // already gone count as done.
  for (const std::string& name :
       {mods_name(SAVE_SLOT_ASIDE), mod_list_name(SAVE_SLOT_ASIDE), content_name(SAVE_SLOT_ASIDE),
        side_path(SAVE_SLOT_ASIDE, ".map").filename().string()}) {
    if (const int side = remove_named(name); side != SAVE_DONE) return side;
  }
  return SAVE_DONE;
}

// The room becomes part of a file name, so dots and slashes are out and the length is 1 to 64. The
// ranges are spelled out so that the locale has no say.
bool coop_room_valid(std::string_view room) {
  if (room.empty() || room.size() > 64) return false;
  for (char c : room) {
    const bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                    c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

std::string coop_world_name(std::string_view room) {
  return "coop-" + std::string(room) + ".qvcoop";
}

// Reads a named file of at most `limit` bytes into a vector holding exactly the bytes read.
static int read_vector(std::string_view name, std::size_t limit, std::vector<std::uint8_t>& bytes) {
  // The vector is opened to the full limit for reading and then cut to the bytes read; a failed
  // read leaves it empty because `size` is 0.
  bytes.resize(limit);
  std::size_t size = 0;
  const int result = read_named(name, bytes.data(), limit, size);
  bytes.resize(size);
  bytes.shrink_to_fit();
  return result;
}

int coop_world_read(std::string_view room, std::vector<std::uint8_t>& bytes) {
  if (!coop_room_valid(room)) {
    bytes.clear();
    return SAVE_REFUSED;
  }
  return read_vector(coop_world_name(room), SAVE_WORLD_LIMIT, bytes);
}

int coop_world_write(std::string_view room, const std::vector<std::uint8_t>& bytes) {
  // Empty data is refused here because read_named would refuse the empty file later.
  if (!coop_room_valid(room) || bytes.empty() || bytes.size() > SAVE_WORLD_LIMIT) return SAVE_REFUSED;
  return write_named(coop_world_name(room), bytes.data(), bytes.size(), Previous::Keep);
}

int coop_world_remove(std::string_view room) {
  if (!coop_room_valid(room)) return SAVE_REFUSED;
  const std::string name = coop_world_name(room);
  // The backup goes first: if that fails, the world is still there, coop_world_rooms still lists
  // it and the removal can be repeated.
  const int result = remove_named(name + ".bak");
  if (result != SAVE_DONE) return result;
  return remove_named(name);
}

std::vector<std::string> coop_world_rooms() {
  std::vector<std::string> rooms;
  if (!save_directory) return rooms;
  std::error_code error;
  for (fs::directory_iterator it(*save_directory, error), end; !error && it != end;
       it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (!name.starts_with("coop-") || !name.ends_with(".qvcoop")) continue;
    // Takes off "coop-" (5) and ".qvcoop" (7): "coop-den.qvcoop" has 15 characters, which leaves
    // 3, "den". The two parts cannot overlap, so a name that matched both has at least 12
    // characters and the subtraction does not wrap.
    const std::string room = name.substr(5, name.size() - 5 - 7);
    std::error_code kind;
    if (name.size() > 12 && coop_room_valid(room) && it->is_regular_file(kind)) rooms.push_back(room);
  }
  // The rooms come in the folder's own order, unsorted, and an error midway ends the list early.
  return rooms;
}

// Only slot 4 has a name of its own; slot 5 gives "slot5.qvs". The number is not checked here.
std::string earlier_name(SaveSlot slot) {
  if (slot == SAVE_SLOT_QUICK) return "quicksave.qvs";
  return "slot" + std::to_string(slot) + ".qvs";
}

int save_earlier_read(SaveSlot slot, std::vector<std::uint8_t>& bytes) {
  if (!slot_valid(slot)) {
    bytes.clear();
    return SAVE_REFUSED;
  }
  return read_vector(earlier_name(slot), SAVE_EARLIER_LIMIT, bytes);
}

fs::path side_path(SaveSlot slot, std::string_view suffix) {
  // With no folder open the result is the bare file name, which is enough for save_card_remove, as
  // it uses only the name.
  const fs::path folder = save_directory ? *save_directory : fs::path();
  return folder / (earlier_name(slot) + std::string(suffix));
}

int save_side_read(SaveSlot slot, std::string_view suffix, std::uint8_t* buffer, std::size_t capacity,
                   std::size_t& size) {
  size = 0;
  // A bad slot gives SAVE_NOT_OPEN here and in save_side_write, where the other slot functions
  // give SAVE_REFUSED.
  if (!slot_valid(slot) || !save_directory) return SAVE_NOT_OPEN;
  std::FILE* file = std::fopen(side_path(slot, suffix).c_str(), "rb");
  // Any failure to open counts as missing, while an empty file is SAVE_DONE with `size` 0.
  if (file == nullptr) return SAVE_MISSING;
  size = std::fread(buffer, 1, capacity, file);
  std::fclose(file);
  return SAVE_DONE;
}

int save_side_write(SaveSlot slot, std::string_view suffix, const std::uint8_t* bytes, std::size_t size) {
  if (!slot_valid(slot) || !save_directory) return SAVE_NOT_OPEN;
  const fs::path target = side_path(slot, suffix);
  const fs::path temporary = temporary_path();
  std::FILE* file = save_file_create(temporary);
  if (file == nullptr) return SAVE_IO_FAILED;
  bool good = save_file_write(file, bytes, size);
  if (!good) {
    std::fclose(file);
  } else {
    // Unlike write_named, this does not flush the folder after the rename, so after a power cut
    // the old side file may be back. A full disk is also reported as a plain I/O failure.
    good = save_file_close_durable(file) && save_file_replace(temporary, target, false);
  }
  if (good) return SAVE_DONE;
  std::error_code ignored;
  fs::remove(temporary, ignored);  // a failed write leaves nothing behind
  return SAVE_IO_FAILED;
}

std::string mods_name(SaveSlot slot) {
  if (slot >= 1 && slot <= 3) return "slot" + std::to_string(slot) + ".mods.json";
  if (slot == SAVE_SLOT_QUICK) return "quick.mods.json";
  if (slot == SAVE_SLOT_ASIDE) return "aside.mods.json";
  // An empty name marks a slot outside 1 to 5. Slots 4 and 5 use "quick" and "aside" here, unlike
  // in earlier_name.
  return {};
}

static std::string renamed_mods(SaveSlot slot, std::string_view ending) {
  std::string name = mods_name(slot);
  // Without this, a bad slot would yield the bare ending as a file name.
  if (name.empty()) return name;
  // ".mods.json" has 10 characters, so "slot2.mods.json" becomes "slot2" and then
  // "slot2.modlist.json" or "slot2.content".
  return name.substr(0, name.size() - 10) + std::string(ending);
}

std::string mod_list_name(SaveSlot slot) { return renamed_mods(slot, ".modlist.json"); }
std::string content_name(SaveSlot slot) { return renamed_mods(slot, ".content"); }

static int read_text(const std::string& name, SaveSlot slot, std::string& text) {
  text.clear();
  // `name` was built before this check and is empty for a bad slot; joined to the folder it would
  // lead to the folder itself.
  if (!slot_valid(slot)) return SAVE_REFUSED;
  std::vector<std::uint8_t> bytes;
  const int result = read_vector(name, SAVE_WORLD_LIMIT, bytes);
  if (result == SAVE_DONE) text.assign(bytes.begin(), bytes.end());
  return result;
}

static int write_text(const std::string& name, SaveSlot slot, std::string_view text) {
  // Empty text is refused, so a slot's file cannot be blanked this way.
  if (!slot_valid(slot) || text.empty() || text.size() > SAVE_WORLD_LIMIT) return SAVE_REFUSED;
  return write_named(name, reinterpret_cast<const std::uint8_t*>(text.data()), text.size(),
                     Previous::None);
}

int save_mods_read(SaveSlot slot, std::string& text) { return read_text(mods_name(slot), slot, text); }
int save_mod_list_read(SaveSlot slot, std::string& text) {
  return read_text(mod_list_name(slot), slot, text);
}
int save_mods_write(SaveSlot slot, std::string_view text) {
  return write_text(mods_name(slot), slot, text);
}
int save_mod_list_write(SaveSlot slot, std::string_view text) {
  return write_text(mod_list_name(slot), slot, text);
}

int save_content_read(SaveSlot slot, std::vector<std::uint8_t>& bytes) {
  if (!slot_valid(slot)) {
    bytes.clear();
    return SAVE_REFUSED;
  }
  return read_vector(content_name(slot), SAVE_CONTENT_LIMIT, bytes);
}

int save_content_write(SaveSlot slot, const std::vector<std::uint8_t>& bytes) {
  if (!slot_valid(slot) || bytes.empty() || bytes.size() > SAVE_CONTENT_LIMIT) return SAVE_REFUSED;
  return write_named(content_name(slot), bytes.data(), bytes.size(), Previous::None);
}

bool save_file_named(std::string_view name) {
  // Must come first: "slot1.qvs.map.tmp" would otherwise pass below as a side file of slot 1.
  if (temporary_name(std::string(name))) return false;
  std::string_view base = name;
  // One ".bak" is taken off, so "coop-den.qvcoop.bak" is judged as "coop-den.qvcoop".
  if (base.ends_with(".bak")) base.remove_suffix(4);
  for (SaveCard card : {SaveCard::Main, SaveCard::Quick, SaveCard::Aside}) {
    if (base == save_card_name(card)) return true;
  }
  for (SaveSlot slot = 1; slot <= 5; ++slot) {
    const std::string earlier = earlier_name(slot);
    if (base == earlier || base.starts_with(earlier + ".")) return true;  // with its side files
    if (base == mods_name(slot) || base == mod_list_name(slot) || base == content_name(slot)) return true;
  }
  // The length test comes before substr, so the room has at least one character and the
  // subtraction cannot wrap.
  return base.size() > 12 && base.starts_with("coop-") && base.ends_with(".qvcoop") &&
         coop_room_valid(base.substr(5, base.size() - 12));
}

bool save_files_copy(const fs::path& from, const fs::path& to) {
  std::error_code error;
  fs::create_directories(to, error);
  if (error) return false;
  bool copied = true;
  for (fs::directory_iterator it(from, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    std::error_code kind;
    if (!save_file_named(name) || !it->is_regular_file(kind)) continue;
    // The copy stands left of && so that it still runs after an earlier one failed. A file already
    // in `to` is not overwritten and makes the result false.
    copied = save_file_copy(it->path(), to / name) && copied;
  }
  return copied && !error;
}
}  // namespace qv
