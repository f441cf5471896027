// tests/generated/raw_records_world_test.cpp: the world's records as the raw layer describes them,
// their globals written leaf by leaf, and the values the descriptions refuse.
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "generated/raw_layer.h"
#include "generated/raw_records.h"
#include "src/cutscene/cutscene_resources.h"
#include "src/game/actors/actor_pool.h"
#include "src/game/resources/common_resources.h"
#include "src/game/effects/effect_pool.h"
#include "src/game/effects/effect_update.h"
#include "src/game/items/equipment.h"
#include "src/game/items/item_use.h"
#include "src/game/map/map_event_pool.h"
#include "src/game/map/map_grids.h"
#include "src/game/map/map_load.h"
#include "src/game/map/map_object_pool.h"

using namespace quenlor;

namespace {
// The world's globals with their sizes, so that a test can put them back as they were.
struct WorldGlobal {
  // Must equal the global's name in the raw layer, because the first test looks it up there and
  // builds its paths from it.
  std::string_view name;
  void* address;
  std::size_t size;
};
// Takes the name, address and size from one token, so the three cannot disagree. For an array,
// sizeof covers all its elements, which the byte copies rely on.
#define QV_WORLD_GLOBAL(global) \
  { #global, static_cast < void*>(&global), sizeof global }
// Both the snapshot and the leaf walk run over this table. A test that writes to a global not
// listed here would leave its change behind for later tests.
const WorldGlobal world_globals[] = {
    QV_WORLD_GLOBAL(cutscene_map_cell_attribute_grid),
    QV_WORLD_GLOBAL(cutscene_map_cell_orientation_grid),
    QV_WORLD_GLOBAL(cutscene_map_collision_grid),
    QV_WORLD_GLOBAL(cutscene_map_floor_height_grid),
    QV_WORLD_GLOBAL(actor_action_profiles),
    QV_WORLD_GLOBAL(actor_state),
    QV_WORLD_GLOBAL(map_cell_height_records),
    QV_WORLD_GLOBAL(effect_state),
    QV_WORLD_GLOBAL(effect_sources),
    QV_WORLD_GLOBAL(effect_spawn_source),
    QV_WORLD_GLOBAL(effect_shown_records),
    QV_WORLD_GLOBAL(effect_player_shown_records),
    QV_WORLD_GLOBAL(weapon_records),
    QV_WORLD_GLOBAL(armor_records),
    QV_WORLD_GLOBAL(floor_entry_cells),
    QV_WORLD_GLOBAL(render_cell_windows),
    QV_WORLD_GLOBAL(map_copy_regions),
    QV_WORLD_GLOBAL(map_object_state),
    QV_WORLD_GLOBAL(map_runtime_state),
    QV_WORLD_GLOBAL(map_mod_floor_records),
    QV_WORLD_GLOBAL(map_cell_attribute_grid),
    QV_WORLD_GLOBAL(map_cell_orientation_grid),
    QV_WORLD_GLOBAL(map_collision_flag_grid),
    QV_WORLD_GLOBAL(map_collision_grid),
    QV_WORLD_GLOBAL(map_floor_height_grid),
};
#undef QV_WORLD_GLOBAL

// Puts the world's globals back as they were when it was made.
class WorldSnapshot {
 public:
  // Copies the current bytes of each listed global, in table order. Make the snapshot before the
  // first write, since whatever it finds is what comes back.
  WorldSnapshot() {
    for (const WorldGlobal& g : world_globals) {
      const auto* bytes = static_cast<const unsigned char*>(g.address);
      saved_.emplace_back(bytes, bytes + g.size);
    }
  }
  // Pairs the saved bytes with the table by index, which works because the table is constant.
  // Being a destructor, it also runs when a failed ASSERT leaves the test early.
  ~WorldSnapshot() {
    for (std::size_t i = 0; i < saved_.size(); ++i)
      std::memcpy(world_globals[i].address, saved_[i].data(), saved_[i].size());
  }

 private:
  // One byte buffer per row of world_globals, in the same order.
  std::vector<std::vector<unsigned char>> saved_;
};

// Returns a reference, so it must have something to return even on failure: a missing name is
// recorded as a failure and the layer's first global is used, which lets the test carry on. The
// layer must therefore hold at least one global.
const RawGlobal& entry(std::string_view name) {
  for (const RawGlobal& global : qv_raw_layer().globals)
    if (global.name == name) return global;
  ADD_FAILURE() << name << " is not in the layer";
  return qv_raw_layer().globals[0];
}

// Every leaf below a place, with the range and read-only reason the runtime carries down to it;
// arrays by their first and last elements.
using LeafVisit = std::function<void(const std::string& path, const RawType& type, RawRange range,
                                     std::string_view reason)>;
// Walks down recursively and calls visit once per leaf, building the same path text that raw_read
// and raw_write accept. Limits gather on the way: ranges narrow at each record field, and the
// outermost read-only reason wins over those below it.
void visit_leaves(const std::string& path, const RawType& type, RawRange range,
                  std::string_view reason, const LeafVisit& visit) {
  if (type.kind == RawKind::structure) {
    for (const RawField& field : type.fields) {
      // A field without its own range passes on the one from above; a field with one can only
      // narrow it. With 0 to 99 carried down and a field range of 1 to 65535, the leaf would get 1
      // to 99.
      const RawRange inner =
          field.limits.has_range ? raw_intersect(range, field.limits.range) : range;
      visit_leaves(path + "." + std::string(field.name), *field.type, inner,
                   reason.empty() ? field.limits.read_only : reason, visit);
    }
  } else if (type.kind == RawKind::array) {
    // A set, so that an array of one element is visited once and not twice. Elements take the
    // array's range and reason unchanged. The array must have at least one element, as count - 1
    // is unsigned.
    for (std::uint64_t index : std::set<std::uint64_t>{0, type.count - 1})
      visit_leaves(path + "[" + std::to_string(index) + "]", *type.element, range, reason, visit);
  } else {
    visit(path, type, range, reason);
  }
}

// A value the leaf must accept: the lowest integer of its range that is a row of its enumeration.
std::optional<RawValue> accepted_value(const RawType& type, RawRange range) {
  // The carried range may be wider than the storage, so it is cut to the type's own bounds first.
  // For an action_animation_steps element, limited to 1 to 65535, the value chosen is 1 and not 0.
  const RawRange whole = raw_intersect(range, RawRange{type.min, type.max});
  switch (type.kind) {
    case RawKind::integer:
      return RawValue{whole.min};
    // No flags set, unless the range begins above zero; a negative lower bound is never used.
    case RawKind::flags:
      return RawValue{std::max<std::int64_t>(whole.min, 0)};
    // Takes the first listed row that lies within the range. If no row fits, the empty result
    // makes the caller's ASSERT_TRUE fail, which shows a range that shuts out the whole
    // enumeration.
    case RawKind::enumeration:
      for (const RawEnumerator& row : type.enumerators)
        if (row.value >= whole.min && row.value <= whole.max) return RawValue{row.value};
      return std::nullopt;
    case RawKind::boolean:
      return RawValue{true};
    // 1.5 is exact in binary floating point, so it reads back equal whether the field is a float
    // or a double.
    case RawKind::number:
      return RawValue{1.5};
    // Text is left for the remaining leaf kinds. Records and arrays do not get here, because
    // visit_leaves goes down into them.
    default:
      return RawValue{std::string("a")};
  }
}
}  // namespace

// Takes each global's description as the source of truth: every visited leaf gets a value its
// limits should allow, and must store it, or refuse it with the exact reason if one was carried
// down. New fields are covered without adding cases by hand.
TEST(RawRecordsWorld, EveryWritableLeafOfTheWorldGlobalsTakesAValueAndReadOnlyOnesKeepTheirs) {
  // Counted so that the test cannot pass by visiting nothing; the lower bounds are checked at the
  // end.
  int written = 0, refused = 0;
  for (const WorldGlobal& g : world_globals) {
    SCOPED_TRACE(g.name);
    const RawGlobal& global = entry(g.name);
    // The layer must point at the very object the table names, or the restore below would put back
    // different memory from what the writes changed.
    EXPECT_EQ(global.address(), g.address);
    // Each global is saved and restored around its own walk, so values written to one do not stay
    // while the next is tested.
    std::vector<unsigned char> saved(g.size);
    std::memcpy(saved.data(), g.address, g.size);
    // The global's own limits start the walk, so a range or reason set on the whole global reaches
    // its leaves as well.
    const RawRange range = global.limits.has_range ? global.limits.range : RawRange{};
    visit_leaves(
        std::string(g.name), *global.type, range, global.limits.read_only,
        [&](const std::string& path, const RawType& type, RawRange carried,
            std::string_view reason) {
          SCOPED_TRACE(path);
          // Kept for the refusal branch, which compares the value after the failed write with this
          // one.
          const RawRead before = raw_read(qv_raw_layer(), path);
          ASSERT_TRUE(before.value) << before.error;
          const std::optional<RawValue> value = accepted_value(type, carried);
          // ASSERT, because the value is dereferenced on the next line. Inside the lambda it
          // leaves only this leaf: the walk goes on and the bytes are still restored afterwards.
          ASSERT_TRUE(value);
          const std::string error = raw_write(qv_raw_layer(), path, *value);
          // A carried reason means the write must fail although the value itself fits the type and
          // the range.
          if (!reason.empty()) {
            // The refusal names the place that holds the reason: this leaf or one above it.
            const std::size_t at = error.find(" is read-only: ");
            // The next two checks cut the message at this position, so they make sense only if the
            // marker was found.
            ASSERT_NE(at, std::string::npos) << error;
            // rfind with position 0 tests whether the path starts with the named place. For the
            // leaf map_mod_floor_records[0].records[1689] the message names
            // map_mod_floor_records[0].records, which is a prefix of it.
            EXPECT_EQ(path.rfind(error.substr(0, at), 0), 0u) << error;
            // 15 is the length of " is read-only: ", so what remains must be exactly the reason
            // that the walk carried down.
            EXPECT_EQ(error.substr(at + 15), reason);
            EXPECT_TRUE(raw_same_value(*raw_read(qv_raw_layer(), path).value, *before.value));
            ++refused;
            return;
          }
          EXPECT_EQ(error, "");
          // Read back straight after the write, before the next leaf. That order matters where two
          // views share storage, as in the actor definitions, since a later write may change this
          // value.
          EXPECT_TRUE(raw_same_value(*raw_read(qv_raw_layer(), path).value, *value));
          ++written;
        });
    // Puts back the raw bytes, including any leaf whose checks failed halfway.
    std::memcpy(g.address, saved.data(), g.size);
  }
  // Loose lower bounds, not exact counts, so ordinary changes to the records do not disturb them,
  // yet a walk that finds almost nothing still fails.
  EXPECT_GT(written, 100);
  EXPECT_GT(refused, 3);
}

// Fixes chosen limits and their messages by hand, where the test above only follows whatever the
// descriptions say. A limit that is dropped or loosened by mistake passes there but fails here.
TEST(RawRecordsWorld, NamedFieldsRefuseWhatTheGameWouldMisuse) {
  struct Case {
    std::string path;
    std::int64_t value;
    // Empty when the write must be accepted; otherwise the complete message, compared word for
    // word.
    std::string error;
  };
  // Limits are mostly tested from both sides: cell_x takes 99 and refuses 100, and actors[127]
  // exists while actors[128] is past the end. Index cases use values that would otherwise fit, so
  // the index alone causes the refusal. Read-only texts are matched in full, so rewording a reason
  // in the descriptions means changing it here too.
  const Case cases[] = {
      {"actor_state.actors[5].cell_x", 99, ""},
      {"actor_state.actors[5].cell_x", 100,
       "100 is out of range for actor_state.actors[5].cell_x (0 to 99)"},
      {"actor_state.actors[127].cell_z", 100,
       "100 is out of range for actor_state.actors[127].cell_z (0 to 99)"},
      {"actor_state.actors[128].cell_z", 0,
       "actor_state.actors[128] is past the end (128 elements)"},
      {"actor_state.current_index", 127, ""},
      {"actor_state.current_index", 128,
       "128 is out of range for actor_state.current_index (0 to 127)"},
      {"actor_state.definitions.entries[3].action_parameters.effect_codes[2]", 24, ""},
      {"actor_state.definitions.entries[3].action_parameters.effect_codes[2]", 32,
       "32 is out of range for "
       "actor_state.definitions.entries[3].action_parameters.effect_codes[2] (0 to 24)"},
      {"actor_state.definitions.entries[3].action_parameters.effect_codes[0]", 255,
       "255 is out of range for "
       "actor_state.definitions.entries[3].action_parameters.effect_codes[0] (0 to 24)"},
      {"actor_state.definitions.entries[3].action_animation_steps[15]", 0,
       "0 is out of range for actor_state.definitions.entries[3].action_animation_steps[15] (1 to "
       "65535)"},
      {"actor_state.definitions.entries[31].status_effect", 255, ""},
      {"actor_state.definitions.entries[31].status_effect", 256,
       "256 is out of range for actor_state.definitions.entries[31].status_effect (0 to 255)"},
      {"actor_state.actors[0].slot_state", 255, ""},
      {"actor_state.actors[0].health", 65535, ""},
      {"actor_state.actors[0].movement_x", -32768, ""},
      {"weapon_records.entries[15].charge_rate", 256,
       "256 is out of range for weapon_records.entries[15].charge_rate (0 to 255)"},
      {"weapon_records.entries[16].charge_rate", 0,
       "weapon_records.entries[16] is past the end (16 elements)"},
      {"armor_records.entries[41].hp_drain_interval", -1,
       "-1 is out of range for armor_records.entries[41].hp_drain_interval (0 to 65535)"},
      {"armor_records.entries[42].unknown_00", 0,
       "armor_records.entries[42] is past the end (42 elements)"},
      {"effect_state.records[47].parent_effect_index", 47, ""},
      {"effect_state.records[47].parent_effect_index", 48,
       "48 is out of range for effect_state.records[47].parent_effect_index (0 to 47)"},
      {"effect_shown_records[0].parent_effect_index", 48,
       "48 is out of range for effect_shown_records[0].parent_effect_index (0 to 47)"},
      {"effect_player_shown_records[2][47].branch_role", 255, ""},
      {"effect_state.records[0].type", 255, ""},
      {"effect_state.records[0].type", 256,
       "256 is out of range for effect_state.records[0].type (0 to 255)"},
      {"effect_state.records[0].sound_played", 1, ""},
      {"effect_state.records[0].floor_deformation.hold_countdown", 1000000, ""},
      {"effect_state.records[0].floor_deformation.segment_count", 5, ""},
      {"effect_state.records[0].floor_deformation.segment_count", 32767,
       "32767 is out of range for effect_state.records[0].floor_deformation.segment_count (0 to 5)"},
      {"effect_state.records[0].floor_deformation.first_segment", 5,
       "5 is out of range for effect_state.records[0].floor_deformation.first_segment (0 to 4)"},
      {"effect_state.records[0].floor_deformation.hold_countdown", -2147483648LL,
       "-2147483648 is out of range for effect_state.records[0].floor_deformation.hold_countdown "
       "(0 to 1000000)"},
      {"effect_state.records[48].id", 0, "effect_state.records[48] is past the end (48 elements)"},
      {"effect_state.magic.entries[23].learned", 1, ""},
      {"effect_state.magic.entries[24].learned", 0,
       "effect_state.magic.entries[24] is past the end (24 elements)"},
      {"effect_spawn_source", 2, ""},
      {"floor_entry_cells[4].x", 99, ""},
      {"floor_entry_cells[4].z", 100, "100 is out of range for floor_entry_cells[4].z (0 to 99)"},
      {"floor_entry_cells[5].z", 0, "floor_entry_cells[5] is past the end (5 elements)"},
      {"map_cell_height_records[6].y_min", -32768, ""},
      {"render_cell_windows[15].origin_x", 65535, ""},
      {"render_cell_windows[15].cells[195]", 2, ""},
      {"map_object_state.objects[189].cell_x", 99, ""},
      {"map_object_state.objects[189].cell_x", 100,
       "100 is out of range for map_object_state.objects[189].cell_x (0 to 99)"},
      {"map_object_state.objects[0].cell_z", 100,
       "100 is out of range for map_object_state.objects[0].cell_z (0 to 99)"},
      {"map_object_state.objects[190].cell_z", 0,
       "map_object_state.objects[190] is past the end (190 elements)"},
      {"map_object_state.objects[7].object_id", QV_ITEM_GOLD_COIN,
       "map_object_state.objects[7].object_id is read-only: indexes map_object_state.definitions "
       "with no "
       "check, and map_restore_floor_state (src/game/map_load) stops the game with host_fail when "
       "a saved "
       "id differs from the floor's"},
      {"map_object_state.objects[7].action", QV_MAP_OBJECT_OP_NONE,
       "map_object_state.objects[7].action is read-only: decides how the link is read as an index "
       "(map_object_pool_update, src/game/map_object), and map_saved_link_valid "
       "(src/game/map_load) stops "
       "the game with host_fail on a mismatch"},
      {"map_object_state.objects[3].link.action_parameter", 0,
       "map_object_state.objects[3].link.action_parameter is read-only: the link's index: an "
       "effect "
       "record, a partner object or a copy region, by the object's action (map_object_pool_update, "
       "src/game/map_object); no single range states which table, so an index past "
       "effect_state.records "
       "(48) is a crash"},
      {"map_object_state.objects[3].link.link_id", 1,
       "map_object_state.objects[3].link.link_id is read-only: in a container, the first item "
       "(map_container_item, qv/lib/map): map_saved_link_valid (src/game/map_load) stops the game "
       "with "
       "host_fail on an id past the items at the next load"},
      {"map_object_state.objects[3].link.linked_notification", QV_NOTIFICATION_GOLD, ""},
      {"map_object_state.objects[3].link.default_notification", QV_NOTIFICATION_NONE, ""},
      {"map_object_state.objects[3].action_timer", 65535, ""},
      {"map_object_state.objects[3].position.vy", -5000, ""},
      {"map_object_state.definitions.entries[254].behavior_type", QV_MAP_OBJECT_OP_GOLD_PICKUP,
       "map_object_state.definitions.entries[254].behavior_type is read-only: decides how an "
       "object's "
       "link is read, and map_saved_link_valid (src/game/map_load) stops the game with host_fail "
       "on a "
       "mismatch"},
      {"map_object_state.definitions.entries[254].collision_radius", 300, ""},
      {"map_object_state.definitions.entries[255].collision_radius", 0,
       "map_object_state.definitions.entries[255] is past the end (255 elements)"},
      {"map_object_state.placement_drop_sequence", 65535, ""},
      {"map_runtime_state.world_state.floors[0].records[0]", 1,
       "map_runtime_state.world_state.floors[0].records is read-only: bytes "
       "map_restore_floor_state "
       "(src/game/map_load) parses at each floor load, indexing actors and objects with values "
       "read "
       "from them and no check: a write here is an out-of-bounds store"},
      {"map_runtime_state.world_state.floors[4].records[1689]", 0,
       "map_runtime_state.world_state.floors[4].records is read-only: bytes "
       "map_restore_floor_state "
       "(src/game/map_load) parses at each floor load, indexing actors and objects with values "
       "read "
       "from them and no check: a write here is an out-of-bounds store"},
      {"map_mod_floor_records[15].records[1689]", 0,
       "map_mod_floor_records[15].records is read-only: bytes map_restore_floor_state "
       "(src/game/map_load) parses at each floor load, indexing actors and objects with values "
       "read "
       "from them and no check: a write here is an out-of-bounds store"},
      {"map_mod_floor_records[0].records[1690]", 0,
       "map_mod_floor_records[0].records[1690] is past the end (1690 elements)"},
      {"map_mod_floor_records[16].records[0]", 0,
       "map_mod_floor_records[16] is past the end (16 elements)"},
      {"map_runtime_state.world_state.floors[5].records[0]", 0,
       "map_runtime_state.world_state.floors[5] is past the end (5 elements)"},
      {"map_runtime_state.events[7].state", QV_MAP_EVENT_ACTIVE,
       "map_runtime_state.events[7].state is read-only: a live state on a slot the floor left "
       "empty "
       "has render_map_event (src/game/map_event_render) select a model nothing registered: "
       "asset_registry_select stops the game with host_fail"},
      {"map_runtime_state.events[0].character_id", QV_CHARACTER_01,
       "map_runtime_state.events[0].character_id is read-only: names the character's talk image "
       "(talk_show_dialogue_page, src/game/save_system); a character the floor has no image for "
       "stops "
       "the game with host_fail"},
      {"map_runtime_state.events[0].model_index", 0,
       "map_runtime_state.events[0].model_index is read-only: the character's model, added to "
       "QV_ASSET_MAP_EVENT_FIRST and indexed into asset_animations with no check "
       "(src/game/map_scripts, "
       "map_event_render)"},
      {"map_runtime_state.events[0].animation_clip", 0,
       "map_runtime_state.events[0].animation_clip is read-only: the clip of this character's "
       "model: "
       "render_bind_instance_vertices (src/game/animation_cache) stops the game with host_fail on "
       "a "
       "clip past the model's, and models differ, so no range is safe"},
      {"map_runtime_state.events[7].cell_x", 99, ""},
      {"map_runtime_state.events[7].cell_x", 100,
       "100 is out of range for map_runtime_state.events[7].cell_x (0 to 99)"},
      {"map_runtime_state.events[0].cell_z", 100,
       "100 is out of range for map_runtime_state.events[0].cell_z (0 to 99)"},
      {"map_runtime_state.events[8].cell_z", 0,
       "map_runtime_state.events[8] is past the end (8 elements)"},
      {"map_runtime_state.events[3].behavior", QV_MAP_EVENT_BEHAVIOR_ANIMATION_LOOP, ""},
      {"map_runtime_state.events[3].home_x", -1048576, ""},
      {"map_runtime_state.events[3].home_z", 2147483647,
       "2147483647 is out of range for map_runtime_state.events[3].home_z (-1048576 to 1048576)"},
      {"map_runtime_state.events[3].radius", 65535, ""},
      {"map_runtime_state.events[3].rotation_target", -32768, ""},
      {"map_runtime_state.events[3].unknown_0c", 255, ""},
      {"map_runtime_state.events[3].unknown_0d", 255, ""},
      {"map_runtime_state.events[3].unknown_11", 255, ""},
      {"map_runtime_state.events[3].unknown_22", 65535, ""},
      {"map_runtime_state.events[3].unknown_42", 65535, ""},
      {"map_runtime_state.world_state.floor1.actor_activation_stage", QV_MAP_TRIGGER_COMPLETE,
       "map_runtime_state.world_state.floor1.actor_activation_stage is read-only: "
       "map_restore_floor_state (src/game/map_load) accepts a saved broken stone cross only at "
       "QV_MAP_TRIGGER_COMPLETE: written back, the floor's next load stops the game with "
       "host_fail"},
      {"map_runtime_state.world_state.floor1.object_removal_stage", QV_MAP_TRIGGER_COMPLETE, ""},
      {"map_runtime_state.world_state.floor1.passage_opened", 2,
       "2 is not a value of map_runtime_state.world_state.floor1.passage_opened"},
      {"map_runtime_state.world_state.floor3.revealed_piece_count", 4, ""},
      {"map_runtime_state.world_state.floor5.boss_defeat", QV_MAP_SCRIPT_SET, ""},
      {"map_runtime_state.dialogue_advance_gate", 3, ""},
      {"map_runtime_state.ambient_script_countdown", 10, ""},
  };
  // One snapshot covers the whole test, including the checks after the loop. Accepted writes stay
  // in place until it is destroyed, so later cases run on top of earlier ones.
  const WorldSnapshot saved;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path + " = " + std::to_string(c.value));
    // Holds no value when the path itself is wrong, such as an index past the end, so the check
    // for an unchanged value is skipped for those cases.
    const RawRead before = raw_read(qv_raw_layer(), c.path);
    EXPECT_EQ(raw_write(qv_raw_layer(), c.path, c.value), c.error);
    // A refusal must also leave the old value in place; an error returned after storing would fail
    // here.
    if (!c.error.empty() && before.value) {
      EXPECT_TRUE(raw_same_value(*raw_read(qv_raw_layer(), c.path).value, *before.value));
    }
  }
  // The table above has slot_state accept 255, so 4 is refused although it is smaller: the listed
  // values decide, not the numeric bounds.
  EXPECT_NE(raw_write(qv_raw_layer(), "actor_state.actors[0].slot_state", std::int64_t{4})
                .find("is not a value of"),
            std::string::npos);
  // Zero is refused like any other id, because the field is read-only whatever the value.
  EXPECT_EQ(raw_write(qv_raw_layer(), "actor_state.actors[0].definition_id", std::int64_t{0}),
            "actor_state.actors[0].definition_id is read-only: chooses the actor's model, and the "
            "clip the actor holds "
            "must be that model's: render_bind_instance_vertices (src/game/animation_cache) stops "
            "the game with "
            "host_fail on a clip past it, and a written id can do that");
  // Only the start of the reason is matched, so the rest of its wording can change without
  // touching this test.
  EXPECT_NE(raw_write(qv_raw_layer(), "actor_state.definitions.entries[0].action_animations[4]",
                      std::int64_t{0})
                .find("is read-only: the clips an actor's actions play"),
            std::string::npos);
  // Writing one view of a creature kind's shared storage changes what the other reads.
  EXPECT_EQ(raw_write(qv_raw_layer(), "actor_state.definitions.entries[2].third_attachment.y",
                      std::int64_t{-7}),
            "");
  // The -7 written through third_attachment.y comes back through special_attack.range of the same
  // entry, so both names reach the same bytes and both read them as signed. std::get also requires
  // the value to be held as an integer.
  EXPECT_EQ(std::get<std::int64_t>(
                *raw_read(qv_raw_layer(), "actor_state.definitions.entries[2].special_attack.range")
                     .value),
            -7);
  // 3 would fit in a byte but is not a listed value of these fields. The table shows neighbours
  // being accepted: learned and sound_played take 1, and a render window cell takes 2.
  for (const char* path :
       {"effect_state.magic.entries[0].learned", "effect_state.records[0].sound_played",
        "effect_state.records[0].target_mode", "effect_state.records[0].branch_role",
        "effect_sources[47]", "render_cell_windows[0].cells[0]"})
    EXPECT_NE(raw_write(qv_raw_layer(), path, std::int64_t{3}).find("is not a value of"),
              std::string::npos)
        << path;
  // Goes through two array indexes and a nested record, so it also shows that the reason is found
  // on a field of a record inside another record.
  EXPECT_NE(raw_write(qv_raw_layer(), "effect_player_shown_records[1][3].render_id.value",
                      std::int64_t{1})
                .find("is read-only: a billboard sprite or a model asset"),
            std::string::npos);
  // Only the read-only marker is matched here, so the reasons for these window and copy region
  // fields can be reworded freely.
  for (const char* path : {"render_cell_windows[3].width", "map_copy_regions[4].height",
                           "map_copy_regions[0].source_x"})
    EXPECT_NE(raw_write(qv_raw_layer(), path, std::int64_t{1}).find(" is read-only: "),
              std::string::npos)
        << path;
}
