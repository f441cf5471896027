// port/ext/mod_game.h: what the game tells the mods about the player, and the mods' play overrides.
#pragma once
#include <cstdint>

namespace qv {
// The switches a mod may turn: walls (off for noclip), fly, and HP loss (off for invincibility).
struct PlayOverrides {
  bool walls;
  bool fly;
  bool hp_loss;
  bool enemies_attack = true;  // off for a peaceful game
  std::int32_t move_speed = 1000;  // per mille of the walking step
  std::int32_t turn_speed = 1000;  // per mille of the turning step
  std::int32_t top_speed = 1000;   // per mille of the walking speed limit
};

// What drains the player's HP without a blow.
enum class HpDrain : std::uint8_t { Poison = 0, Equipment = 1 };

// A blow on a creature as the mods see it.
struct ActorHit {
  std::uint16_t slot;
  std::uint16_t definition_id;
  std::int32_t loss;  // hit points lost
  bool by_player;
};

// A dying creature's drops as the mods see them; item -1 is none.
struct ActorDrop {
  std::uint16_t slot;
  std::uint16_t definition_id;
  std::int32_t gold;
  std::int32_t item;
};

PlayOverrides host_play_overrides();
// The loss of a blow as the mods see it; they may change it.
int mods_player_damaged(int loss);
// The loss of a drain as the mods see it; they may change it.
int mods_player_drained(HpDrain kind, int amount);
bool mods_quick_load_confirmed();  // false when a mod holds a quick load back
void mods_level_up(int level);
void mods_player_died();
void mods_new_game();
// The loss the mods leave of a blow on a creature; 0 cancels the blow.
std::uint16_t mods_actor_damaged(const ActorHit& hit);
// The experience the mods leave for a kill.
std::int16_t mods_actor_killed(const ActorHit& hit, std::int16_t experience);
// The gold and item the mods leave of a creature's drops.
ActorDrop mods_actor_drops(const ActorDrop& drop);
// The player takes an item from the world; false when a mod cancels the pickup.
bool mods_item_picked_up(std::uint16_t item);
// A shop of the stock bank is opening; false when a mod keeps it closed.
bool mods_shop_opened(std::uint8_t bank);
// A talking character's dialogue page is shown.
void mods_dialogue(int floor, int character_id, int stage, int page);
}  // namespace qv
