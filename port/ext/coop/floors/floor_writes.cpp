// port/ext/coop/floors/floor_writes.cpp: the changes of a floor's map objects, talking characters and floor
// flags since the last broadcast, made by the floor's runner and applied by the other players, with
// flags that only ever step forward.
#include "port/ext/coop/floors/floor_writes.h"

#include <array>
#include <cstring>

#include "port/ext/coop/wire/bytes.h"
#include "port/ext/coop/floors/floor_capture.h"
#include "src/game/actors/actor_pool.h"
#include "src/game/render/entity_render.h"
#include "src/game/map/map_event_pool.h"
#include "src/game/map/map_load.h"
#include "src/game/map/map_object_actions.h"
#include "src/game/map/map_object_pool.h"
#include "src/game/map/map_script.h"
#include "src/game/player/player.h"

namespace qv::ext {
namespace {
// Objects travel as their raw 44 bytes, so both games must share this layout. Each block carries
// the size, and a reader refuses a block with another one.
constexpr std::uint8_t OBJECT_BYTES = sizeof(QvMapObject);
static_assert(OBJECT_BYTES == 44);
constexpr std::size_t EVENT_ENTRY = 6;
// The same value marks an empty object slot, an object without an action and an unused event.
constexpr std::uint8_t FREE = 255;
// Slots 0 to 159 hold placed objects, 160 to 169 gold drops, and those from 170 other dropped
// items. The same 160 also bounds the object ids that may index the definitions.
constexpr int PLACED_OBJECTS = 160;
constexpr int GOLD_DROPS_END = 170;
constexpr std::uint8_t GOLD_OBJECT = 39;
constexpr std::uint8_t LAST_ITEM = 79;
// While an object runs one of these actions, only the first part of its link is compared and taken
// over; the rest stays each game's own.
constexpr std::uint8_t FIRST_EMITTER_ACTION = 80, LAST_EMITTER_ACTION = 83;
// Event bytes: state 0, dialogue bytes 8 to 11 (stage limit, stage, page, page delay).
constexpr std::size_t STAGE_LIMIT = 8, STAGE = 9, PAGE = 10, PAGE_DELAY = 11, PAGE_LIMITS = 2;
static_assert(offsetof(QvMapEvent, dialogue) == STAGE_LIMIT);
// A floor's slots: its map objects by their own numbers, its talking characters from 256, its flags.
constexpr std::uint16_t COOP_EVENT_SLOTS = 256, COOP_FLAGS_SLOT = 384;
constexpr std::size_t EVENT_VALUE = 5;  // state, stage limit, stage, page, page byte
// Object numbers must stay below 256 or they would run into the event slots.
static_assert(QV_MAP_OBJECT_POOL_SIZE <= COOP_EVENT_SLOTS && COOP_FLAGS_SLOT < COOP_FLOOR_SLOTS);

// The floor as last compared or merged. Sending and applying both move it, so a change is reported
// once and one that came from another player is not sent back.
struct Baseline {
  std::int32_t floor = 0;  // 0: none taken
  QvMapObject objects[QV_MAP_OBJECT_POOL_SIZE];
  QvMapEvent events[QV_MAP_EVENT_COUNT];
  std::vector<std::uint8_t> flags;
};
Baseline s_baseline;

std::int32_t current_floor() { return player_state.progress_state.current_floor; }
std::uint8_t* world_flags() { return reinterpret_cast<std::uint8_t*>(&map_runtime_state.world_state); }
std::uint8_t* event_bytes(QvMapEvent& e) { return reinterpret_cast<std::uint8_t*>(&e); }
const std::uint8_t* event_bytes(const QvMapEvent& e) { return reinterpret_cast<const std::uint8_t*>(&e); }

void take_baseline() {
  s_baseline.floor = current_floor();
  std::memcpy(s_baseline.objects, map_object_state.objects, sizeof(s_baseline.objects));
  std::memcpy(s_baseline.events, map_runtime_state.events, sizeof(s_baseline.events));
  s_baseline.flags = coop_floor_shared_flags(current_floor());
}

// Compares only the leading bytes, so a caller can leave out the parts of a link that may differ
// between games.
bool link_same(const QvMapObjectLink& a, const QvMapObjectLink& b, std::size_t bytes) {
  return std::memcmp(&a, &b, bytes) == 0;
}

// For a placed object, a new id, a started action or a new link counts. An action going from FREE
// to 7 is a change; from 7 back to FREE it is not, since each game ends its own.
bool object_changed(int j, const QvMapObject& now, const QvMapObject& was) {
  if (now.object_id != was.object_id) return true;
  if (j < PLACED_OBJECTS) {
    if (was.action == FREE && now.action != FREE) return true;  // the action started
    const bool emitter = now.action >= FIRST_EMITTER_ACTION && now.action <= LAST_EMITTER_ACTION;
    return !link_same(now.link, was.link, emitter ? 1 : sizeof(QvMapObjectLink));
  }
  // Both ids are FREE here, so cells and link are leftovers of an object that is gone.
  if (now.object_id == FREE) return false;
  return now.cell_x != was.cell_x || now.cell_z != was.cell_z || !link_same(now.link, was.link, 2);
}

// Compares the state and bytes 3 to 9: the page bytes of stages 1 to 5, the stage limit and the
// stage. Page and page delay, bytes 10 and 11, are left out, so turning a page alone sends
// nothing.
bool event_changed(const QvMapEvent& now, const QvMapEvent& was) {
  const std::uint8_t* a = event_bytes(now);
  const std::uint8_t* b = event_bytes(was);
  return a[0] != b[0] || std::memcmp(a + 3, b + 3, 7) != 0;
}

bool link_valid(std::uint8_t operation, const QvMapObjectLink& link) {
  return map_saved_link_valid(static_cast<QvMapObjectOperation>(operation), link);
}

// The checks a received map object passes in its slot.
bool object_good(int slot, const QvMapObject& o) {
  if (!link_valid(o.action, o.link)) return false;
  const bool cells = o.cell_x < 100 && o.cell_z < 100;
  // A free object may still carry an action, but not 0 or 2, and then its cells must be in range.
  if (o.object_id == FREE) return o.action != 0 && o.action != 2 && (o.action == FREE || cells);
  // The id has to be bounded before it indexes the definitions below.
  if (o.object_id >= PLACED_OBJECTS || !cells) return false;
  if (slot < PLACED_OBJECTS)
    return link_valid(map_object_state.definitions.entries[o.object_id].behavior_type, o.link);
  return slot < GOLD_DROPS_END ? o.object_id == GOLD_OBJECT : o.object_id <= LAST_ITEM;
}

struct ObjectEntry {
  std::uint8_t slot;
  QvMapObject record;
};
// The fields stand in the order they have on the wire, which the braced read in
// coop_floor_apply_writes relies on.
struct EventEntry {
  std::uint8_t slot, state, stage_limit, stage, page, page_byte;
};

// A block of writes: its objects' and events' entries with their counts, and the flags if any.
std::vector<std::uint8_t> block_of(int object_count, const CoopByteWriter& objects, int event_count,
                                   const CoopByteWriter& events, std::span<const std::uint8_t> flags) {
  // Five bytes are fixed: version, object size and three counts. An object adds 45 bytes, an event
  // 6, so one object and four flags make 5 + 45 + 4 = 54.
  CoopByteWriter w;
  w.u8(COOP_WRITES_VERSION);
  w.u8(OBJECT_BYTES);
  w.u8(static_cast<std::uint8_t>(object_count));
  w.raw(objects.bytes());
  w.u8(static_cast<std::uint8_t>(event_count));
  w.raw(events.bytes());
  w.u8(static_cast<std::uint8_t>(flags.size()));
  w.raw(flags);
  return w.take();
}

// Expects the flags in the order of coop_floor_shared_flags and their count already checked, as it
// indexes them directly. A lower value received never takes a flag back.
void apply_flags(std::int32_t floor, std::span<const std::uint8_t> got) {
  std::uint8_t* f = world_flags();
  if (floor == 1) {
    if (got[0] == 2) f[0] = 2;
    // The test of the local flag makes the actor's start happen only on the step to 2, not each
    // time the flag arrives. The flag is set even if no actor stands there.
    if (got[1] == 2 && f[1] != 2) {
      f[1] = 2;
      const int slot = actor_pool_find_at_tile(7, 40);
      if (slot >= 0 && actor_state.actors[slot].lifecycle != QV_ACTOR_LIFECYCLE_ACTIVE) {
        actor_state.actors[slot].lifecycle = static_cast<QvActorLifecycle>(0);
        actor_initialize_slot(static_cast<std::uint16_t>(slot));
      }
    }
    // The map copy goes with the flag; setting the flag alone would leave the map unchanged.
    if (got[2] == 1 && f[2] == 0) {
      f[2] = 1;
      map_apply_copy_region(QV_MAP_COPY_FLOOR1_PASSAGE);
    }
    if (got[3] == 1 && f[3] == 0) f[3] = 1;
  } else if (floor == 5) {
    for (int i : {5, 6, 8})
      if (got[i - 5] == 1 && f[i] == 0) f[i] = 1;
    // Flag 7 is kept out of the loop above because it also changes an actor definition and the
    // map, once, on its step from 0 to 1.
    if (got[2] == 1 && f[7] == 0) {
      f[7] = 1;
      auto* d = reinterpret_cast<std::uint8_t*>(&actor_state.definitions.entries[7]);
      d[16] = 2;
      d[22] = 3, d[23] = 3, d[24] = 3, d[25] = 1;
      map_apply_copy_region(static_cast<QvMapCopyRegionId>(4));
    }
  }
}
}  // namespace

// Splits a block into slots with empty stamps. It checks the form but not the values, and a
// malformed block gives an empty list, just as a block without entries does.
std::vector<CoopFloorSlot> coop_floor_write_slots(std::span<const std::uint8_t> bytes) {
  CoopByteReader r(bytes);
  if (r.u8() != COOP_WRITES_VERSION || r.u8() != OBJECT_BYTES || !r.ok()) return {};
  std::vector<CoopFloorSlot> slots;
  const std::size_t objects = r.u8();
  for (std::size_t i = 0; i < objects; ++i) {
    CoopFloorSlot slot{r.u8(), {}, CoopBytes(OBJECT_BYTES)};
    if (!r.raw(slot.value)) return {};
    slots.push_back(std::move(slot));
  }
  const std::size_t events = r.u8();
  for (std::size_t i = 0; i < events; ++i) {
    // Event 3 becomes slot 259, clear of the object numbers.
    CoopFloorSlot slot{static_cast<std::uint16_t>(COOP_EVENT_SLOTS + r.u8()), {}, CoopBytes(EVENT_VALUE)};
    if (!r.raw(slot.value)) return {};
    slots.push_back(std::move(slot));
  }
  CoopBytes flags(r.u8());
  if (!r.raw(flags) || !r.at_end()) return {};
  if (!flags.empty()) slots.push_back({COOP_FLAGS_SLOT, {}, std::move(flags)});
  return slots;
}

// The reverse of coop_floor_write_slots, without the stamps. Slots may come in any order, since
// objects and events gather in separate writers; one bad slot refuses the whole list, while an
// empty list gives a valid block without entries.
std::optional<std::vector<std::uint8_t>> coop_floor_slot_writes(std::span<const CoopFloorSlot> slots) {
  CoopByteWriter objects, events;
  std::span<const std::uint8_t> flags;
  int object_count = 0, event_count = 0;
  for (const CoopFloorSlot& slot : slots) {
    if (slot.slot < COOP_EVENT_SLOTS) {
      if (slot.slot >= QV_MAP_OBJECT_POOL_SIZE || slot.value.size() != OBJECT_BYTES) return std::nullopt;
      objects.u8(static_cast<std::uint8_t>(slot.slot));
      objects.raw(slot.value);
      ++object_count;
    } else if (slot.slot < COOP_FLAGS_SLOT) {
      if (slot.slot - COOP_EVENT_SLOTS >= QV_MAP_EVENT_COUNT || slot.value.size() != EVENT_VALUE) return std::nullopt;
      events.u8(static_cast<std::uint8_t>(slot.slot - COOP_EVENT_SLOTS));
      events.raw(slot.value);
      ++event_count;
    } else {
      // Flags may appear once, and an empty value is refused because a count of 0 means no flags
      // in the block.
      if (slot.slot != COOP_FLAGS_SLOT || slot.value.empty() || !flags.empty()) return std::nullopt;
      flags = slot.value;
    }
  }
  return block_of(object_count, objects, event_count, events, flags);
}

bool coop_floor_flags_valid(std::span<const std::uint8_t, 9> f) {
  return f[0] <= 2 && f[1] <= 2 && f[2] <= 1 && f[3] <= 1 && f[4] <= 4 && f[5] <= 1 && f[6] <= 1 &&
         f[7] <= 1 && f[8] <= 1;
}

std::vector<std::uint8_t> coop_floor_shared_flags(std::int32_t floor) {
  const std::uint8_t* f = world_flags();
  // The first two flags count only once they reach 2: a local 1 is given as 0, so that step stays
  // with the game that made it.
  if (floor == 1)
    return {static_cast<std::uint8_t>(f[0] == 2 ? 2 : 0), static_cast<std::uint8_t>(f[1] == 2 ? 2 : 0),
            f[2], f[3]};
  if (floor == 5) return {f[5], f[6], f[7], f[8]};
  return {};
}

// The next coop_floor_writes then only takes a new baseline, and changes made before it are not
// reported.
void coop_floor_writes_forget() { s_baseline.floor = 0; }

std::vector<std::uint8_t> coop_floor_writes() {
  if (s_baseline.floor == 0 || s_baseline.floor != current_floor()) {
    take_baseline();
    return {};
  }
  CoopByteWriter objects, events;
  int object_count = 0, event_count = 0;
  for (int j = 0; j < QV_MAP_OBJECT_POOL_SIZE; ++j) {
    const QvMapObject& o = map_object_state.objects[j];
    if (!object_changed(j, o, s_baseline.objects[j])) continue;
    objects.u8(static_cast<std::uint8_t>(j));
    objects.raw({reinterpret_cast<const std::uint8_t*>(&o), OBJECT_BYTES});
    ++object_count;
  }
  for (int k = 0; k < QV_MAP_EVENT_COUNT; ++k) {
    const QvMapEvent& e = map_runtime_state.events[k];
    if (!event_changed(e, s_baseline.events[k])) continue;
    const std::uint8_t* b = event_bytes(e);
    const std::uint8_t stage = b[STAGE];
    events.u8(static_cast<std::uint8_t>(k));
    events.u8(b[0]);
    events.u8(b[STAGE_LIMIT]);
    events.u8(stage);
    events.u8(b[PAGE]);
    // Stage 3 sends byte 5. Stage 0 has no page byte, and a stage above 5 would read past them
    // into the stage limit.
    events.u8(stage == 0 || stage > 5 ? 0 : b[PAGE_LIMITS + stage]);
    ++event_count;
  }
  const std::vector<std::uint8_t> flags = coop_floor_shared_flags(current_floor());
  const bool flags_changed = flags != s_baseline.flags;
  // Taken even when nothing is sent: an action that ended must enter the baseline as FREE, or its
  // next start would not be seen.
  take_baseline();
  if (object_count == 0 && event_count == 0 && !flags_changed) return {};
  return block_of(object_count, objects, event_count, events,
                  flags_changed ? std::span<const std::uint8_t>(flags) : std::span<const std::uint8_t>());
}

// Reads and checks the whole block before it changes anything, so false means that neither the
// world nor the baseline was touched.
bool coop_floor_apply_writes(std::span<const std::uint8_t> bytes) {
  CoopByteReader r(bytes);
  if (r.u8() != COOP_WRITES_VERSION || r.u8() != OBJECT_BYTES || !r.ok() || r.remaining() == 0)
    return false;
  std::vector<ObjectEntry> objects(r.u8());
  for (ObjectEntry& o : objects) {
    o.slot = r.u8();
    if (!r.raw({reinterpret_cast<std::uint8_t*>(&o.record), OBJECT_BYTES})) return false;
    if (o.slot >= QV_MAP_OBJECT_POOL_SIZE || !object_good(o.slot, o.record)) return false;
  }
  std::vector<EventEntry> events(r.u8());
  for (EventEntry& e : events) {
    e = {r.u8(), r.u8(), r.u8(), r.u8(), r.u8(), r.u8()};
    // The stage must stay within 5 because it later picks a page byte. An event unused in this
    // game cannot be brought in by a write.
    if (!r.ok() || e.slot >= QV_MAP_EVENT_COUNT || map_runtime_state.events[e.slot].state == FREE ||
        !(e.state < 2 || e.state == 3) || e.stage_limit > 5 || e.stage > 5)
      return false;
  }
  const std::size_t flag_count = r.u8();
  std::vector<std::uint8_t> flags(flag_count);
  if (!r.raw(flags) || !r.at_end()) return false;
  const std::vector<std::uint8_t> shared = coop_floor_shared_flags(current_floor());
  // Floors 1 and 5 share four flags, the others none, so flags for another floor are refused here.
  if (flag_count != 0 && flag_count != shared.size()) return false;

  if (s_baseline.floor != current_floor()) take_baseline();
  for (const ObjectEntry& entry : objects) {
    QvMapObject& local = map_object_state.objects[entry.slot];
    if (entry.slot < PLACED_OBJECTS) {
      // Merged in a copy: id, link and a started action come from the sender, while cells and
      // other fields stay local. A received FREE action does not stop one running here.
      QvMapObject next = local;
      next.object_id = entry.record.object_id;
      if (local.action >= FIRST_EMITTER_ACTION && local.action <= LAST_EMITTER_ACTION)
        next.link.link_id = entry.record.link.link_id;
      else
        next.link = entry.record.link;
      if (entry.record.action != FREE)
        map_object_start_action_if_idle(&next, static_cast<QvMapObjectOperation>(entry.record.action));
      // The check below refuses a free object with action 0 or 2, so that action is replaced first
      // or the removal would be lost.
      if (next.object_id == FREE && (next.action == 0 || next.action == 2))
        next.action = QV_MAP_OBJECT_OP_NONE;
      if (object_good(entry.slot, next)) local = next;
    } else if (entry.record.object_id == FREE) {
      local.object_id = QV_MAP_OBJECT_FREE;
      local.action = QV_MAP_OBJECT_OP_NONE;
    } else {
      local = entry.record;
    }
    map_object_pool_mark_used(entry.slot);
    // Stores the merged result rather than the received record, so the next comparison finds no
    // difference.
    s_baseline.objects[entry.slot] = local;
  }
  for (const EventEntry& entry : events) {
    QvMapEvent& local = map_runtime_state.events[entry.slot];
    std::uint8_t* b = event_bytes(local);
    local.state = static_cast<QvMapEventState>(entry.state);
    map_events_mark_active(entry.slot);
    local.animation_clip = static_cast<QvAnimationClip>(
        coop_floor_fit_clip(QV_ASSET_MAP_EVENT_FIRST + local.model_index, local.animation_clip));
    b[STAGE_LIMIT] = entry.stage_limit;
    // A stage only rises. With 2 here and 3 received, the event goes to stage 3, page 1; with 1
    // received it stays at 2.
    if (entry.stage > b[STAGE]) {
      b[STAGE] = entry.stage;
      b[PAGE] = 1;
    }
    // The page byte belongs to the sender's stage, so it is taken only when both stand on the same
    // one. If it is equal already, the local page is left alone.
    if (b[STAGE] != 0 && b[STAGE] == entry.stage && b[PAGE_LIMITS + b[STAGE]] != entry.page_byte) {
      b[PAGE_LIMITS + b[STAGE]] = entry.page_byte;
      b[PAGE] = entry.page;
      b[PAGE_DELAY] = 0;
    }
    s_baseline.events[entry.slot] = local;
  }
  if (flag_count != 0) {
    // The received flags are laid over a copy of all nine so that the result is checked as a
    // whole. Flags that fail are skipped, yet the objects and events stay applied and the answer
    // is still true.
    std::array<std::uint8_t, 9> wanted;
    std::memcpy(wanted.data(), world_flags(), wanted.size());
    const std::size_t first = current_floor() == 1 ? 0 : 5;
    std::memcpy(wanted.data() + first, flags.data(), flags.size());
    if (coop_floor_flags_valid(wanted)) apply_flags(current_floor(), flags);
    // Read back from the world, since a flag already further on here keeps its own value.
    s_baseline.flags = coop_floor_shared_flags(current_floor());
  }
  return true;
}
}  // namespace qv::ext
