// port/ext/coop/floors/floor_capture.h: the live state of the current floor (creatures, effects, talking
// characters, map objects, cell occupancy) captured into one block, checked whole against the local
// game, and put into the world.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

struct QvPlayerState;

namespace qv::ext {
constexpr std::size_t COOP_CAPTURE_BYTES = 42200;

// The capture of the current floor; the capturing player is not counted in the occupancy.
std::vector<std::uint8_t> coop_floor_capture();
// Checks a capture against the local game and, when good, writes it into the world.
bool coop_floor_restore(std::span<const std::uint8_t> bytes);
// Only the check: whether the capture would be put into the world.
bool coop_floor_capture_good(std::span<const std::uint8_t> bytes);

// The clip lowered to the last clip of the model in that animation slot, when it has clips.
std::uint8_t coop_floor_fit_clip(int slot, std::uint8_t clip);
// Whether this game can draw an effect picture (a render id) with that clip.
bool coop_floor_effect_drawable(std::uint8_t render_id, std::uint8_t clip);

// The player's record across a floor reload: all of it but the weapon's animation cache, which
// belongs to the loaded floor. put_back restores the kept fields and clears that cache reference.
struct CoopPlayerKept {
  std::vector<std::uint8_t> bytes;
};
CoopPlayerKept coop_player_keep(const QvPlayerState& player);
void coop_player_put_back(const CoopPlayerKept& kept, QvPlayerState& player);
}  // namespace qv::ext
