// port/ext/mods/mod_game.h: the game events the game raises into the mods, and the mods' play overrides.
#pragma once
#include <cstdint>


namespace qv {
// The mods' combined play switches as the game code reads them.
struct PlayOverrides {
  bool walls_block = true;     // off for noclip
  bool hurts = true;           // off while some mod makes the player invincible
  bool fly = false;            // the height stays where it is
  bool enemies_attack = true;  // off for a peaceful game
  std::int32_t move_permille = 1000;  // walking distance factor, 250 to 8000
  std::int32_t turn_permille = 1000;  // turning speed factor
  std::int32_t top_permille = 1000;   // walking speed limit factor
};

// The defaults while no mod overrides play (and in a co-op world); never null.
const PlayOverrides* host_play_overrides();

// What drains the player's HP without a blow.
enum class HpDrain : std::uint8_t { Poison = 0, Equipment = 1 };

// A blow on a creature as the mods see it.
struct ActorHit {
  std::uint16_t slot;
  std::uint16_t definition_id;
  std::uint32_t loss;  // whole hit points lost
  bool by_player;
};

// A dying creature's drops as the mods see them.
struct ActorDrop {
  std::uint16_t slot;
  std::uint16_t definition_id;
  std::uint16_t gold;
  std::int16_t item;  // -1 none
};
static_assert(sizeof(ActorDrop) == 8);

// The loss of a blow on the player as the mods leave it.
int mods_player_damaged(int hp);
// The loss of a poison or equipment drain tick as the mods leave it.
int mods_player_drained(HpDrain cause, int hp);
// The loss the mods leave of a blow on a creature; 0 ends the blow.
std::uint32_t mods_actor_damaged(const ActorHit& hit);
// The experience the mods leave for a kill (read only when the player made it).
std::uint16_t mods_actor_killed(const ActorHit& hit, std::int16_t experience);
// The gold and item the mods leave of a creature's drops.
ActorDrop mods_actor_drops(ActorDrop drop);
void mods_level_up(std::uint8_t level);
// The player takes an item from the world; false when a mod cancels the pickup.
bool mods_item_picked_up(std::uint16_t item);
// A mod item chosen in the Use list; true when the menus close as after a used item.
bool mods_item_used(std::uint16_t item);
// A talking character's dialogue page is shown.
void mods_dialogue(std::uint8_t floor, std::uint8_t character, std::uint8_t stage, std::uint8_t page);
// A shop of the stock bank is opening; false when a mod keeps it closed.
bool mods_shop_opened(std::uint8_t bank);
void mods_player_died();
void mods_new_game();  // the mods' save tables start empty
// Whether the quick load may go on: a save made with other mods needs a second press.
bool mods_quick_load_confirmed();
// Raises the map-load event, and the floor-change event when the floor differs from the last one.
void mods_floor_loaded(std::uint8_t floor, std::uint8_t variant);
}  // namespace qv
