// port/platform/saves/save_storage.h: the save folder and atomic save files on disk.
#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv {
constexpr int SAVE_CARD_BYTES = 40960;
constexpr std::size_t SAVE_WORLD_LIMIT = 1048576;    // co-op world files, mods' tables and lists
constexpr std::size_t SAVE_EARLIER_LIMIT = 16384;    // saves of the earlier format
constexpr std::size_t SAVE_CONTENT_LIMIT = 131072;   // mods' items and floors of a slot
enum class SaveCard : std::uint8_t { Main = 0, Quick = 1, Aside = 2 };
// Whose side files: 1 to 3 the menu slots, 4 the quick save, 5 the game set aside.
using SaveSlot = int;
constexpr SaveSlot SAVE_SLOT_QUICK = 4;
constexpr SaveSlot SAVE_SLOT_ASIDE = 5;
// Result codes of every read and write.
enum SaveResult : int {
  SAVE_DONE = 0,
  SAVE_MISSING = 1,
  SAVE_REFUSED = 2,
  SAVE_IO_FAILED = 3,
  SAVE_DISK_FULL = 4,
  SAVE_NOT_OPEN = 5,
};
enum class Previous : std::uint8_t { None = 0, Keep = 1 };

extern std::optional<std::filesystem::path> save_directory;
extern std::uint32_t pending_serial;

bool save_storage_start(const char* folder);  // null: the user folder
// Makes the save folder named on the command line, with its parents; false, with a line naming
// the folder and the system's reason, when it cannot be made.
bool save_storage_make_folder(const std::string& folder);
void save_storage_shutdown();

std::string save_card_name(SaveCard card);
// Reads a card image into SAVE_CARD_BYTES bytes.
int save_card_read(SaveCard card, std::uint8_t* buffer);
int save_card_write(SaveCard card, const std::uint8_t* image);
int save_card_remove(SaveCard card);

bool coop_room_valid(std::string_view room);
std::string coop_world_name(std::string_view room);
int coop_world_read(std::string_view room, std::vector<std::uint8_t>& bytes);
int coop_world_write(std::string_view room, const std::vector<std::uint8_t>& bytes);
int coop_world_remove(std::string_view room);
std::vector<std::string> coop_world_rooms();

std::string earlier_name(SaveSlot slot);
int save_earlier_read(SaveSlot slot, std::vector<std::uint8_t>& bytes);
std::filesystem::path side_path(SaveSlot slot, std::string_view suffix);
// Reads at most `capacity` bytes of a side file; a longer file is cut (pass one spare byte to notice).
int save_side_read(SaveSlot slot, std::string_view suffix, std::uint8_t* buffer, std::size_t capacity,
                   std::size_t& size);
int save_side_write(SaveSlot slot, std::string_view suffix, const std::uint8_t* bytes, std::size_t size);

std::string mods_name(SaveSlot slot);
std::string mod_list_name(SaveSlot slot);
std::string content_name(SaveSlot slot);
int save_mods_read(SaveSlot slot, std::string& text);
int save_mod_list_read(SaveSlot slot, std::string& text);
int save_mods_write(SaveSlot slot, std::string_view text);
int save_mod_list_write(SaveSlot slot, std::string_view text);
int save_content_read(SaveSlot slot, std::vector<std::uint8_t>& bytes);
int save_content_write(SaveSlot slot, const std::vector<std::uint8_t>& bytes);

// Whether a file of the save folder by this name is one that save storage keeps: the cards and
// their backups, the earlier saves with their side files, the mods' tables, lists and content, and
// the co-op worlds (temporary files are not).
bool save_file_named(std::string_view name);
// Copies the save files of one folder into another, made when missing; false when one of them
// cannot be copied.
bool save_files_copy(const std::filesystem::path& from, const std::filesystem::path& to);

int read_named(std::string_view name, std::uint8_t* buffer, std::size_t capacity, std::size_t& size);
int write_named(std::string_view name, const std::uint8_t* bytes, std::size_t size, Previous previous);
int remove_named(std::string_view name);
void note_save(std::string_view verb, std::string_view name);
}  // namespace qv
