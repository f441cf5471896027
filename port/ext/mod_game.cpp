// port/ext/mod_game.cpp: what the game tells the mods about the player, and the mods' play overrides.
#include "port/ext/mod_game.h"

namespace qv {
// For now: no mod overrides play: walls block, nobody flies and blows cost HP.
PlayOverrides host_play_overrides() { return {true, false, true}; }
// For now: no mod changes a blow's loss.
int mods_player_damaged(int loss) { return loss; }
// For now: no mod changes a drain's loss.
int mods_player_drained(HpDrain, int amount) { return amount; }
// For now: no mod holds a quick load back.
bool mods_quick_load_confirmed() { return true; }
// For now: no mod hears of level-ups.
void mods_level_up(int) {}
// For now: no mod hears of the player's death.
void mods_player_died() {}
// For now: no mod hears of a new game.
void mods_new_game() {}
// For now: no mod changes a blow on a creature.
std::uint16_t mods_actor_damaged(const ActorHit& hit) {
  return static_cast<std::uint16_t>(hit.loss > 65535 ? 65535 : hit.loss);
}
// For now: no mod changes the experience of a kill.
std::int16_t mods_actor_killed(const ActorHit&, std::int16_t experience) { return experience; }
// For now: no mod changes a creature's drops.
ActorDrop mods_actor_drops(const ActorDrop& drop) { return drop; }
// For now: no mod cancels a pickup.
bool mods_item_picked_up(std::uint16_t) { return true; }
// For now: no mod keeps a shop closed.
bool mods_shop_opened(std::uint8_t) { return true; }
// For now: no mod hears of dialogue pages.
void mods_dialogue(int, int, int, int) {}
}  // namespace qv
