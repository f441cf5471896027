// src/game/saves/save_system.h: saving and loading games on the memory-card images.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "port/platform/saves/save_storage.h"
#include "src/game/saves/save_card.h"

constexpr int QV_COOP_CHARACTER_BYTES = 204;
constexpr int QV_COOP_WORLD_BYTES = 8835;
constexpr int QV_COOP_PACK_BYTES = 80;
constexpr int QV_MESSAGE_IMAGE_NONE = 255;

extern bool save_catalog_read;
extern std::uint8_t save_catalog_directory[QV_CARD_CATALOG_BYTES];

// Shows message picture n ("TIM/M" and three digits) in the menu; 255 shows nothing. True when
// the picture could not be loaded.
bool menu_load_message_image(int n);

// Fills the three slot entries from the main card; always true.
bool save_system_read_catalog(QvSaveSlotSummary (&summaries)[QV_SAVE_SLOTS]);
// Keeps the catalog copy of a card image that was just read or written.
void save_system_note_catalog(const std::uint8_t* image);
// Saves the running game into `slot` of card file `card`; a save storage result code (2 also for a
// running game that fails the checks or a card with no free record).
int save_write_state(qv::SaveCard card, int slot);
// Why the save's checks refused the last save_write_state (also in the log), for the player; empty
// when they did not.
const char* save_system_write_refusal();
// Loads menu slot 1 to 3 into the running game: 1 loaded, 0 not (a message picture was shown).
int save_system_read_slot(int slot);
// Saves the running game into menu slot 1 to 3: 1 written, 3 disk full, 0 any other failure.
int save_system_write_slot(int slot);

// The quick save (F2 and F4) and the game set aside while the player is in a co-op room. A read
// replaces the running game's saved state; the caller reloads the floor and re-equips.
bool save_system_quick_write();  // trampoline
bool qv_game_save_system_quick_write();
bool save_system_quick_read();  // trampoline
bool qv_game_save_system_quick_read();
// The save storage result of the last quick read (1 missing, 2 damaged, 3 unreadable); callers
// set it to 1 first, so a read replaced by a mod that fails counts as missing.
extern int save_system_quick_read_result;
bool save_system_aside_write();  // trampoline
bool qv_game_save_system_aside_write();
bool save_system_aside_read();  // trampoline
bool qv_game_save_system_aside_read();

// The co-op encodings (compact layout): the character (player record and learned magic, 204 bytes)
// and the world (saved floors and the two shops, 8835 bytes); empty when the encoding fails.
std::vector<std::uint8_t> save_system_coop_character();
std::vector<std::uint8_t> save_system_coop_world();
// Whether a character encoding, put into the running game, gives a valid game.
bool save_system_coop_character_valid(std::span<const std::uint8_t> character);
// Replaces the player, learned magic, world, shops, pack and gold in one step; false changes
// nothing.
bool save_system_coop_apply(std::span<const std::uint8_t> character,
                            std::span<const std::uint8_t> world,
                            const std::uint8_t (&pack)[QV_COOP_PACK_BYTES], std::uint32_t gold);

void save_system_import_earlier();  // trampoline
void qv_game_save_system_import_earlier();
void save_system_reset_module_state();
