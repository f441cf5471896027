// port/ext/coop/floors/floor_records.cpp: a floor's record (its entry of the saved world with its script
// flags) made for another player, checked whole, and kept by the host.
#include "port/ext/coop/floors/floor_records.h"

#include <cstring>

#include "port/ext/coop/wire/bytes.h"
#include "port/ext/coop/floors/floor_writes.h"
#include "src/game/map/map_event_pool.h"
#include "src/game/map/map_load.h"
#include "src/game/player/player.h"
#include "src/game/saves/save_card.h"

namespace qv::ext {
namespace {
// These four bytes open a record and are compared byte for byte on reading, so a change here makes
// earlier records unreadable.
constexpr char MAGIC[4] = {'Q', 'V', 'R', 'C'};
constexpr std::uint8_t VERSION = 2;
// The header is the magic at bytes 0 to 3, the version at 4 and the floor at 5, so the saved floor
// starts at byte 6.
constexpr std::size_t HEAD = 6;
// The struct goes into the record as raw memory, so its size is part of the format: a change of
// size must stop the build.
static_assert(sizeof(QvMapSavedFloor) == 1690);

// The script bytes of a floor in the saved world.
std::span<std::uint8_t> script_bytes(QvMapSavedWorld& world, std::int32_t floor) {
  // The span points into the world passed in, so writing through it changes that world. A floor
  // with no script, such as 2, gets an empty span.
  if (floor == 1) return {reinterpret_cast<std::uint8_t*>(&world.floor1), sizeof world.floor1};
  if (floor == 3) return {&world.floor3.revealed_piece_count, 1};
  if (floor == 5) return {reinterpret_cast<std::uint8_t*>(&world.floor5), sizeof world.floor5};
  return {};
}

// The exact length a floor's record must have; the blank world only serves to size the script
// span. Floor 2 gives 6 + 1690 = 1696 bytes, floor 3 one more.
std::size_t record_size(std::int32_t floor) {
  QvMapSavedWorld world{};
  return HEAD + sizeof(QvMapSavedFloor) + script_bytes(world, floor).size();
}

bool floor_known(std::int32_t floor) { return floor >= 1 && floor <= QV_MAP_SAVED_FLOOR_COUNT; }
}  // namespace

std::vector<std::uint8_t> coop_floor_record(std::int32_t floor) {
  if (!floor_known(floor)) return {};
  if (floor == player_state.progress_state.current_floor) map_world_state_persist();
  return coop_floor_record_of(map_runtime_state.world_state, floor);
}

std::vector<std::uint8_t> coop_floor_record_of(const QvMapSavedWorld& saved, std::int32_t floor) {
  if (!floor_known(floor)) return {};
  // script_bytes needs a world it may write to, so it is given a copy.
  QvMapSavedWorld world = saved;
  CoopByteWriter w;
  w.raw({reinterpret_cast<const std::uint8_t*>(MAGIC), 4});
  w.u8(VERSION);
  w.u8(static_cast<std::uint8_t>(floor));
  w.raw({reinterpret_cast<const std::uint8_t*>(&world.floors[floor - 1]), sizeof(QvMapSavedFloor)});
  w.raw(script_bytes(world, floor));
  return w.take();
}

std::int32_t coop_floor_record_floor(std::span<const std::uint8_t> bytes) {
  // The size is tested first, so neither the magic nor byte 5 is read past the end. The version is
  // left to coop_floor_record_read.
  if (bytes.size() < HEAD || std::memcmp(bytes.data(), MAGIC, 4) != 0) return 0;
  return floor_known(bytes[5]) ? bytes[5] : 0;
}

std::optional<QvMapSavedWorld> coop_floor_record_read(std::span<const std::uint8_t> bytes,
                                                      const QvMapObjectDefinitionTable* definitions) {
  const std::int32_t floor = coop_floor_record_floor(bytes);
  // With the length exact, the two copies below stay inside the record.
  if (floor == 0 || bytes[4] != VERSION || bytes.size() != record_size(floor)) return {};
  // The record is laid over a copy, so a refusal leaves the live world as it was.
  QvMapSavedWorld world = map_runtime_state.world_state;
  const QvMapFloor1Script local = world.floor1;
  std::memcpy(&world.floors[floor - 1], bytes.data() + HEAD, sizeof(QvMapSavedFloor));
  std::span<std::uint8_t> script = script_bytes(world, floor);
  if (!script.empty())
    std::memcpy(script.data(), bytes.data() + HEAD + sizeof(QvMapSavedFloor), script.size());
  if (!save_system_floor_record_valid(world.floors[floor - 1], definitions)) return {};
  if (!coop_floor_flags_valid(std::span<const std::uint8_t, 9>(reinterpret_cast<const std::uint8_t*>(&world), 9))) return {};
  // A floor 1 stage is taken from the record only when complete; otherwise the local stage stands.
  // For another floor's record both are local already.
  if (world.floor1.object_removal_stage != QV_MAP_TRIGGER_COMPLETE)
    world.floor1.object_removal_stage = local.object_removal_stage;
  if (world.floor1.actor_activation_stage != QV_MAP_TRIGGER_COMPLETE)
    world.floor1.actor_activation_stage = local.actor_activation_stage;
  return world;
}

bool coop_floor_keep_record(std::span<const std::uint8_t> bytes) {
  const std::optional<QvMapSavedWorld> world = coop_floor_record_read(bytes, nullptr);
  if (!world || coop_floor_record_floor(bytes) == player_state.progress_state.current_floor)
    return false;
  map_runtime_state.world_state = *world;
  return true;
}
}  // namespace qv::ext
