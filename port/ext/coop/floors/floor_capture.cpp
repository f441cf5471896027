// port/ext/coop/floors/floor_capture.cpp: the live state of the current floor (creatures, effects, talking
// characters, map objects, cell occupancy) captured into one block, checked whole against the local
// game, and put into the world.
#include "port/ext/coop/floors/floor_capture.h"

#include <cstring>
#include <memory>

#include "port/ext/coop/wire/bytes.h"
#include "port/ext/coop/floors/floor_frames.h"
#include "src/game/actors/actor_pool.h"
#include "src/game/actors/animation_cache.h"
#include "src/game/resources/asset_registry.h"
#include "src/game/map/collision.h"
#include "src/game/effects/effect_pool.h"
#include "src/game/render/entity_render.h"
#include "src/game/map/map_event_pool.h"
#include "src/game/map/map_grids.h"
#include "src/game/map/map_load.h"
#include "src/game/map/map_object_pool.h"
#include "src/game/player/player.h"
#include "src/game/render/render.h"

namespace qv::ext {
namespace {
constexpr std::uint8_t VERSION = 2;
constexpr std::size_t HEAD = 32;
constexpr std::uint8_t FREE = 255;
constexpr std::uint32_t LAST_PLACE = 199999;
constexpr int FLOOR_DEFORMATION = QV_EFFECT_KIND_FLOOR_DEFORMATION;
constexpr int LAST_DEFINITION = 11;
constexpr int PLACED_OBJECTS = 160;  // slots from here hold drops
constexpr int LAST_PLACED_OBJECT = 159;
// Where the sender's memory addresses lie in each copied record; they travel as zeros.
constexpr std::size_t ACTOR_POINTER = offsetof(QvActor, animation_record);
constexpr std::size_t EFFECT_POINTER = 64;
constexpr std::size_t EVENT_POINTER = offsetof(QvMapEvent, animation_record);
static_assert(ACTOR_POINTER == 56 && EVENT_POINTER == 64);
static_assert(offsetof(QvEffectRecord, floor_deformation) == 96);
static_assert(offsetof(QvPlayerState, weapon_animation_cache) == 144 &&
                  sizeof(QvPlayerState::weapon_animation_cache) == 8,
              "the player's cache reference is bytes 144 to 151");

// The captured floor, as plain game records.
struct Body {
  QvActor actors[QV_ACTOR_POOL_SIZE];
  QvActorDefinitionTable definitions;
  QvEffectRecord effects[QV_EFFECT_CAPACITY];
  std::uint8_t sources[QV_EFFECT_CAPACITY];
  std::uint32_t targets[QV_EFFECT_CAPACITY];
  QvMapEvent events[QV_MAP_EVENT_COUNT];
  std::uint16_t dialogue_advance_gate;
  std::uint16_t ambient_script_countdown;
  QvMapObjectState objects;
  std::uint8_t occupancy[QV_MAP_GRID_CELLS];
};
constexpr std::uint32_t SIZES[6] = {sizeof(QvActor),    sizeof(QvActorDefinitionTable),
                                    sizeof(QvEffectRecord), sizeof(QvMapEvent),
                                    sizeof(QvMapObjectState), QV_MAP_GRID_CELLS};
static_assert(HEAD + sizeof(QvActor) * QV_ACTOR_POOL_SIZE + 4864 + 5760 + 48 + 192 + 640 + 4 +
                  10416 + 10000 + 4 ==
              COOP_CAPTURE_BYTES);

template <typename T>
void zero_at(T& record, std::size_t at) {
  std::memset(reinterpret_cast<std::uint8_t*>(&record) + at, 0, 8);
}

template <typename T>
void put(CoopByteWriter& w, const T& value) {
  w.raw({reinterpret_cast<const std::uint8_t*>(&value), sizeof(T)});
}
template <typename T>
bool take(CoopByteReader& r, T& value) {
  return r.raw({reinterpret_cast<std::uint8_t*>(&value), sizeof(T)});
}

std::int32_t current_floor() { return player_state.progress_state.current_floor; }

bool effect_type_known(std::uint8_t type) {
  if (type == QV_EFFECT_SLOT_FREE) return true;
  const int owner = type >> 4;
  return owner == 0 || owner == 1 || owner == 2 || type == QV_EFFECT_FLOOR_DEFORM_TYPE;
}

bool object_good(const QvMapObject& o) {
  if (!map_saved_link_valid(static_cast<QvMapObjectOperation>(o.action), o.link)) return false;
  const bool cells = o.cell_x < 100 && o.cell_z < 100;
  if (o.object_id == FREE)
    return o.action != 0 && o.action != 2 && (o.action == FREE || cells);
  return o.object_id <= LAST_PLACED_OBJECT && cells;
}

// The checks of a received body on which the local game's own data has been laid.
bool body_good(const Body& b) {
  for (const QvActor& a : b.actors) {
    if (a.definition_id > LAST_DEFINITION) return false;
    if (a.slot_state == QV_ACTOR_SLOT_FREE) {
      if (a.lifecycle == QV_ACTOR_LIFECYCLE_ACTIVE) return false;
      continue;
    }
    const bool tiles = (a.tile_x < 100 && a.tile_z < 100) || (a.tile_x == FREE && a.tile_z == FREE);
    if (a.cell_x > 99 || a.cell_z > 99 || !tiles ||
        static_cast<std::uint32_t>(a.position.vx) > LAST_PLACE ||
        static_cast<std::uint32_t>(a.position.vz) > LAST_PLACE)
      return false;
    if (!coop_frame_action_known(a.action) || a.animation_phase > COOP_FRAME_LAST_PHASE ||
        a.health > b.definitions.entries[a.definition_id].initial_health)
      return false;
  }
  for (const QvEffectRecord& e : b.effects) {
    if (!effect_type_known(e.type)) return false;
    if (e.type == QV_EFFECT_SLOT_FREE) continue;
    if (!coop_frame_effect_kind_known(e.kind) || e.parent_effect_index > QV_EFFECT_CAPACITY - 1)
      return false;
    if (e.kind == FLOOR_DEFORMATION) {
      const QvFloorDeformation& d = e.floor_deformation;
      if (d.first_segment < 0 || d.segment_count < 0 || d.first_segment + d.segment_count >= 6)
        return false;
    }
  }
  for (const QvMapEvent& e : b.events) {
    if (e.state == FREE) continue;
    if (e.dialogue.stage_limit > 5 || e.dialogue.stage < 1 || e.dialogue.stage > 5 ||
        e.cell_x > 99 || e.cell_z > 99)
      return false;
  }
  for (int j = 0; j < QV_MAP_OBJECT_POOL_SIZE; ++j) {
    const QvMapObject& o = b.objects.objects[j];
    if (!object_good(o)) return false;
    if (j < PLACED_OBJECTS && o.object_id != FREE &&
        !map_saved_link_valid(
            static_cast<QvMapObjectOperation>(b.objects.definitions.entries[o.object_id].behavior_type),
            o.link))
      return false;
  }
  for (std::uint8_t count : b.occupancy)
    if (count > 31) return false;
  for (std::uint8_t source : b.sources)
    if (source > 2) return false;
  return true;
}

// Clips lowered to what the local models hold; effects this game cannot draw freed.
void fit(Body& b) {
  for (QvActor& a : b.actors)
    if (a.lifecycle == QV_ACTOR_LIFECYCLE_ACTIVE)
      a.animation_clip = static_cast<decltype(a.animation_clip)>(coop_floor_fit_clip(
          b.definitions.entries[a.definition_id].model_and_texture & 15, a.animation_clip));
  for (QvMapEvent& e : b.events)
    if (e.state == 1)
      e.animation_clip = static_cast<QvAnimationClip>(
          coop_floor_fit_clip(QV_ASSET_MAP_EVENT_FIRST + e.model_index, e.animation_clip));
  for (QvEffectRecord& e : b.effects)
    if (e.type != QV_EFFECT_SLOT_FREE && (!coop_floor_effect_drawable(e.render_id.value, e.animation_clip) ||
                                          !coop_floor_effect_drawable(e.base_render_id.value, e.animation_clip)))
      e.type = QV_EFFECT_SLOT_FREE;
}

// The body of a good capture with the local game's own data laid on it, or none.
std::unique_ptr<Body> checked(std::span<const std::uint8_t> bytes) {
  if (bytes.size() != COOP_CAPTURE_BYTES) return {};
  CoopByteReader r(bytes);
  char magic[4];
  r.raw({reinterpret_cast<std::uint8_t*>(magic), 4});
  const std::uint8_t version = r.u8();
  const std::uint8_t floor = r.u8();
  r.u16();
  if (std::memcmp(magic, "QVFL", 4) != 0 || version != VERSION || floor != current_floor())
    return {};
  for (std::uint32_t size : SIZES)
    if (r.u32() != size) return {};
  auto b = std::make_unique<Body>();
  bool ok = take(r, b->actors) && take(r, b->definitions) && take(r, b->effects) &&
            take(r, b->sources) && take(r, b->targets) && take(r, b->events) &&
            take(r, b->dialogue_advance_gate) && take(r, b->ambient_script_countdown) &&
            take(r, b->objects) && take(r, b->occupancy);
  r.u32();
  if (!ok || !r.at_end()) return {};
  // The receiver's own data where it is the authority.
  b->definitions = actor_state.definitions;
  b->objects.definitions = map_object_state.definitions;
  for (int i = 0; i < QV_ACTOR_POOL_SIZE; ++i) {
    zero_at(b->actors[i], ACTOR_POINTER);
    b->actors[i].death_drop_object_id = actor_state.actors[i].death_drop_object_id;
  }
  for (QvEffectRecord& e : b->effects) zero_at(e, EFFECT_POINTER);
  for (int k = 0; k < QV_MAP_EVENT_COUNT; ++k) {
    QvMapEvent& e = b->events[k];
    const QvMapEvent& local = map_runtime_state.events[k];
    zero_at(e, EVENT_POINTER);
    if ((e.state == FREE) != (local.state == FREE)) return {};
    e.character_id = local.character_id;
    e.model_index = local.model_index;
    e.unknown_0c = local.unknown_0c;
    e.unknown_0d = local.unknown_0d;
    e.behavior = local.behavior;
    e.home_x = local.home_x;
    e.home_z = local.home_z;
    e.radius = local.radius;
  }
  if (!body_good(*b)) return {};
  fit(*b);
  return b;
}
}  // namespace

std::vector<std::uint8_t> coop_floor_capture() {
  CoopByteWriter w;
  w.raw({reinterpret_cast<const std::uint8_t*>("QVFL"), 4});
  w.u8(VERSION);
  w.u8(static_cast<std::uint8_t>(current_floor()));
  w.u16(0);
  for (std::uint32_t size : SIZES) w.u32(size);
  auto b = std::make_unique<Body>();
  std::memcpy(b->actors, actor_state.actors, sizeof(b->actors));
  b->definitions = actor_state.definitions;
  std::memcpy(b->effects, effect_state.records, sizeof(b->effects));
  std::memcpy(b->sources, effect_sources, sizeof(b->sources));
  std::memcpy(b->targets, effect_target_players, sizeof(b->targets));
  std::memcpy(b->events, map_runtime_state.events, sizeof(b->events));
  b->dialogue_advance_gate = map_runtime_state.dialogue_advance_gate;
  b->ambient_script_countdown = map_runtime_state.ambient_script_countdown;
  b->objects = map_object_state;
  const QvMapCellCoordinates cell = player_state.motion_state.map_cell;
  collision_adjust_cell_occupancy(cell.x, cell.z, -1);
  for (int i = 0; i < QV_MAP_GRID_CELLS; ++i) b->occupancy[i] = map_collision_flag_grid[i] & 31;
  collision_adjust_cell_occupancy(cell.x, cell.z, +1);
  for (QvActor& a : b->actors) zero_at(a, ACTOR_POINTER);
  for (QvEffectRecord& e : b->effects) zero_at(e, EFFECT_POINTER);
  for (QvMapEvent& e : b->events) zero_at(e, EVENT_POINTER);
  put(w, b->actors);
  put(w, b->definitions);
  put(w, b->effects);
  put(w, b->sources);
  put(w, b->targets);
  put(w, b->events);
  w.u16(b->dialogue_advance_gate);
  w.u16(b->ambient_script_countdown);
  put(w, b->objects);
  put(w, b->occupancy);
  w.u32(0);
  return w.take();
}

bool coop_floor_capture_good(std::span<const std::uint8_t> bytes) {
  return checked(bytes) != nullptr;
}

bool coop_floor_restore(std::span<const std::uint8_t> bytes) {
  const std::unique_ptr<Body> b = checked(bytes);
  if (!b) return false;
  animation_cache_release_all();
  std::memcpy(actor_state.actors, b->actors, sizeof(b->actors));
  actor_pool_mark_all_used();
  actor_state.definitions = b->definitions;
  std::memcpy(effect_state.records, b->effects, sizeof(b->effects));
  for (int i = 0; i < QV_EFFECT_CAPACITY; ++i)
    effect_sources[i] = b->sources[i] == 2 ? QvEffectSource::Other : static_cast<QvEffectSource>(b->sources[i]);  // the capturer's are others' here
  std::memcpy(effect_target_players, b->targets, sizeof(b->targets));
  std::memcpy(map_runtime_state.events, b->events, sizeof(b->events));
  map_events_mark_all_active();
  map_runtime_state.dialogue_advance_gate = b->dialogue_advance_gate;
  map_runtime_state.ambient_script_countdown = b->ambient_script_countdown;
  map_object_state = b->objects;
  map_object_pool_mark_all_used();
  for (int i = 0; i < QV_MAP_GRID_CELLS; ++i)
    map_collision_flag_grid[i] =
        static_cast<std::uint8_t>((map_collision_flag_grid[i] & ~31) | b->occupancy[i]);
  const QvMapCellCoordinates cell = player_state.motion_state.map_cell;
  collision_adjust_cell_occupancy(cell.x, cell.z, +1);
  return true;
}

std::uint8_t coop_floor_fit_clip(int slot, std::uint8_t clip) {
  if (slot < 0 || slot >= QV_ASSET_SLOT_COUNT) return clip;
  const std::size_t clips = asset_animations[slot].clips.size();
  return clips != 0 && clip >= clips ? static_cast<std::uint8_t>(clips - 1) : clip;
}

bool coop_floor_effect_drawable(std::uint8_t render_id, std::uint8_t clip) {
  if (clip == FREE) return render_id <= QV_EFFECT_BILLBOARD_COUNT - 1 || render_id == FREE;
  if (render_id == FREE) return true;
  constexpr int LAST_EFFECT_MODEL = QV_ASSET_SLOT_COUNT - 1 - QV_ASSET_EFFECT_FIRST;
  if (render_id > LAST_EFFECT_MODEL) return false;
  const int slot = QV_ASSET_EFFECT_FIRST + render_id;
  if (game_graphics_runtime.asset_registry_tmds[slot].data == nullptr) return false;
  const std::size_t clips = asset_animations[slot].clips.size();
  return clips == 0 || clip < clips;
}

CoopPlayerKept coop_player_keep(const QvPlayerState& player) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(&player);
  return {std::vector<std::uint8_t>(bytes, bytes + sizeof(QvPlayerState))};
}

void coop_player_put_back(const CoopPlayerKept& kept, QvPlayerState& player) {
  if (kept.bytes.size() != sizeof(QvPlayerState)) return;
  std::memcpy(&player, kept.bytes.data(), sizeof(QvPlayerState));
  player.weapon_animation_cache = nullptr;  // the reloaded floor's weapon model takes a new one
}
}  // namespace qv::ext
