// tests/generated/raw_records_presentation_test.cpp: the sound, player, menu, intro, model and
// drawing records as the raw layer describes them, and every leaf of the layer's globals read and
// written back.
#include "generated/raw_records.h"

#include <algorithm>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>

#include "generated/raw_layer.h"
#include "tests/support/raw_described.h"

using namespace quenlor;

namespace {
// The .def is an X-macro list: with these three definitions each QV_RAW_STRUCT_BEGIN(S) in it
// becomes an entry of `described`, while its field and end lines expand to nothing. All three must
// be defined before the include, and the #undefs after it free the names for another expansion.
#define QV_RAW_STRUCT_BEGIN(S) QV_RAW_DESCRIBED(S)
#define QV_RAW_FIELD(member, Expected, limits)
#define QV_RAW_STRUCT_END(S)
const qvtest::RawDescribed described[] = {
#include "generated/raw_records_presentation.def"
};
#undef QV_RAW_STRUCT_BEGIN
#undef QV_RAW_FIELD
#undef QV_RAW_STRUCT_END

// The layer's order.
const std::string_view layer_order[] = {
    "cutscene_audio_state",
    "cutscene_audio_voice_slot_index",
    "opening_camera_path_state",
    "opening_initial_tim_path",
    "opening_input_action",
    "opening_scene0_camera_path",
    "opening_scene3_camera_path",
    "opening_ending_camera_path",
    "opening_scene0_sound",
    "opening_scene3_panels",
    "opening_scene3_panel_uv",
    "opening_scene3_panel_color",
    "open_graphics_runtime",
    "cutscene_color_matrix_table",
    "cutscene_floor_item_sprites",
    "floor_item_light_matrix",
    "cutscene_render_sprite_light_normal",
    "cutscene_map_textured_primitive_color",
    "opening_scene_cells",
    "cutscene_map_cell_attribute_grid",
    "cutscene_map_cell_orientation_grid",
    "cutscene_map_collision_grid",
    "cutscene_map_floor_height_grid",
    "opening_entity_state",
    "actor_action_profiles",
    "actor_state",
    "boss_death_loop_sound",
    "boss_death_phase_sounds",
    "actor_target_players",
    "effect_target_players",
    "audio_state",
    "audio_voice_slot_index",
    "collision_target",
    "map_cell_attribute_height_table",
    "map_cell_height_records",
    "effect_swing_probe_offsets",
    "effect_state",
    "effect_sources",
    "effect_spawn_source",
    "effect_shown_records",
    "effect_player_shown_records",
    "weapon_records",
    "armor_records",
    "game_graphics_runtime",
    "menu_item_preview_rotation",
    "item_buy_prices",
    "item_sell_prices",
    "notification_sprites",
    "player_sound_refs",
    "floor_entry_cells",
    "player_death_saved_color_matrix",
    "player_death_saved_fog_near",
    "player_level_growth_table",
    "player_position_snapshot",
    "player_rotation_snapshot",
    "player_state",
    "color_matrix_table",
    "render_cell_windows",
    "floor_item_sprites",
    "effect_billboard_sprites",
    "hud_models",
    "hud_sprites",
    "render_light_matrices",
    "item_model_files",
    "game_result",
    "gameplay_sound_refs",
    "talk_image_path_template",
    "item_stock",
    "map_mod_floor_records",
    "map_copy_regions",
    "map_runtime_state",
    "map_object_state",
    "map_resource_path",
    "map_cell_attribute_grid",
    "map_cell_orientation_grid",
    "map_collision_flag_grid",
    "map_collision_grid",
    "map_floor_height_grid",
};

// Searches the layer's globals in order for an exact name and returns null when none matches. The
// loop binds by reference, so the pointer refers to the element in the layer's own sequence and
// not to a loop copy. Most callers below dereference the result at once, so a name passed there
// has to exist in the layer.
const RawGlobal* global(std::string_view name) {
  for (const RawGlobal& g : qv_raw_layer().globals)
    if (g.name == name) return &g;
  return nullptr;
}

using Leaf = qvtest::RawLeaf;

std::vector<Leaf> leaves_of_layer() { return qvtest::raw_layer_leaves(); }

// A value of the leaf's kind that its type and carried range accept, other than `current` where one
// exists.
RawValue accepted_value(const Leaf& leaf, const RawValue& current) {
  // The type's own limits are narrowed by the leaf's range, so a value taken from `allowed`
  // satisfies both. `current` must have been loaded from this same leaf: the std::get calls below
  // throw when the variant holds another alternative.
  const RawRange allowed = raw_intersect({leaf.type->min, leaf.type->max}, leaf.range);
  switch (leaf.type->kind) {
    case RawKind::integer:
      // Picks the low end unless the leaf already holds it. With 0 to 64, a current 0 gives 64 and
      // a current 5 gives 0. Both ends are themselves accepted values, so the boundaries get
      // exercised too; a range of a single value returns that value again.
      return allowed.min == std::get<std::int64_t>(current) ? allowed.max : allowed.min;
    case RawKind::enumeration:
    case RawKind::flags:
      // A named kind needs a value that is both in range and listed, so the ends of the range
      // won't do: equipped_accessory_id allows 0 to 79, yet 79 has no name and is refused. The
      // first enumerator in range is taken whatever the leaf holds now, and with none in range the
      // current value is returned.
      for (const RawEnumerator& row : leaf.type->enumerators)
        if (row.value >= allowed.min && row.value <= allowed.max) return row.value;
      return current;
    case RawKind::boolean:
      return !std::get<bool>(current);
    case RawKind::number:
      // 0.5 and 1.5 are exact in binary floating point, in float as well as double, so the value
      // read back can be compared for equality without a tolerance.
      return std::get<double>(current) == 0.5 ? 1.5 : 0.5;
    default:
      // The remaining kinds are given a one-character string. A new kind that doesn't take text
      // needs its own case above, or the write in the leaf test will be handed the wrong
      // alternative.
      return std::string("a");
  }
}

}  // namespace

TEST(RawPresentationRecords, FieldsFollowTheRecordsMembersInOrder) {
  // Field counts by record name, kept by hand apart from the .def. A record added to the .def
  // needs a row here, and one whose described fields change needs its number updated. The map
  // drops repeated keys, so a row entered twice makes the size check below fail.
  const std::map<std::string_view, std::size_t> fields = {
      {"QvAudioVoiceSlots", 1},
      {"QvAudioState", 4},
      {"SoundRef", 3},
      {"QvAudioPlayback", 1},
      {"QvAudioBankResource", 2},
      {"QvCameraPathPoint", 4},
      {"QvCameraPathState", 9},
      {"QvPlayerProgressState", 4},
      {"QvPlayerVitals", 4},
      {"QvPlayerAttackChargeState", 2},
      {"QvPlayerMotionState", 6},
      {"QvPlayerState", 74},
      {"QvPlayerLevelGrowth", 5},
      {"QvDialoguePageLimits", 1},
      {"QvDialogueState", 4},
      {"QvOtherPlayer", 3},
      {"MenuPoint", 2},
      {"MenuGlyphRow", 1},
      {"MenuGlyphString", 2},
      {"MenuWindowLayout", 2},
      {"MenuSpriteDef", 4},
      {"MenuTileSprite", 4},
      {"QvMenuAssets", 9},
      {"QvMenuResources", 6},
      {"QvMenuList", 10},
      {"MenuChoiceLabel", 2},
      {"QvNotificationControl", 5},
      {"QvNotificationState", 2},
      {"QvScreenRect", 4},
      {"QvSpriteQuad", 8},
      {"QvSpriteMaterial", 1},
      {"QvHudModel", 10},
      {"QvHudSprite", 3},
      {"QvNotificationSprite", 3},
      {"QvOpeningEntity", 8},
      {"QvOpeningEntityState", 5},
      {"QvOpeningSceneCells", 2},
      {"QvTmdResource", 1},
      {"QvTmdState", 2},
      {"QvTmdStateOpen", 2},
      {"QvTmdBytes", 1},
      {"QvTmdPacket", 2},
      {"QvTmdPrimitiveStream", 2},
      {"QvResourceChunk", 1},
      {"QvAnimationData", 1},
      {"QvAnimationCacheRecord", 5},
      {"QvItemModelFile", 2},
      {"QvDisplayState", 3},
      {"QvRenderState", 8},
      {"QvScreenVertex", 16},
      {"QvGraphicsRuntimeGame", 21},
      {"QvGraphicsRuntimeOpen", 12},
  };
  // Together with the name lookup in the loop this catches a mismatch in either direction: a .def
  // record with no row fails the lookup, and a row with no .def record makes the sizes differ.
  EXPECT_EQ(std::size(described), fields.size());
  for (const qvtest::RawDescribed& d : described) {
    // Stops the test before fields.at, which would throw std::out_of_range on an unlisted name and
    // hide which record was at issue.
    ASSERT_TRUE(fields.count(d.name)) << d.name;
    qvtest::expect_record_description(d, fields.at(d.name));
  }
  // Nested records are complete before the record that holds them, and shared where types are
  // shared.
  const RawType& game = RawTypeOf<QvGraphicsRuntimeGame>::type();
  // The comparisons from here on are between RawType pointers. They pass only when both sides use
  // the very same description object; two separate descriptions with equal contents would fail.
  const RawType& open = RawTypeOf<QvGraphicsRuntimeOpen>::type();
  // The first two members are compared by position, so inserting a member ahead of them in only
  // one of the two runtime records breaks these checks.
  EXPECT_EQ(game.fields[0].type, open.fields[0].type);
  EXPECT_EQ(game.fields[1].type, open.fields[1].type);
  // Finds a member's type by name, because the game record has 21 fields and the intro's 12, and a
  // shared member need not sit at the same index in both. The null result is cast so that both
  // return statements deduce the same pointer type; a bare nullptr would not compile here.
  const auto field = [](const RawType& record, std::string_view name) {
    for (const RawField& f : record.fields)
      if (f.name == name) return f.type;
    return static_cast<const RawType*>(nullptr);
  };
  EXPECT_EQ(field(game, "render_state"), field(open, "render_state"));
  EXPECT_EQ(field(game, "light_quadrant_matrices"), field(open, "light_quadrant_matrices"));
  EXPECT_EQ(field(game, "tmd_projected_vertices"), field(open, "tmd_projected_vertices"));
  EXPECT_EQ(game.fields.back().type, &RawTypeOf<MATRIX[4]>::type());
  // The two model states differ in shape. QvTmdState's first field reaches QvTmdResource through
  // `element`, while QvTmdStateOpen's second field is a QvTmdResource directly. Both must end at
  // the one shared resource description.
  EXPECT_EQ(RawTypeOf<QvTmdState>::type().fields[0].type->element,
            &RawTypeOf<QvTmdResource>::type());
  EXPECT_EQ(RawTypeOf<QvTmdStateOpen>::type().fields[1].type, &RawTypeOf<QvTmdResource>::type());
  // Two `element` steps lead from the field to its 16-bit values, so the nesting is checked down
  // to the innermost type.
  EXPECT_EQ(RawTypeOf<QvMenuResources>::type().fields[4].type->element->element,
            &RawTypeOf<std::uint16_t>::type());
  // The floor member must carry QvFloorId's own description and not that of a plain integer, which
  // would lose whatever the id type says about its values.
  EXPECT_EQ(RawTypeOf<QvPlayerProgressState>::type().fields[2].type, &RawTypeOf<QvFloorId>::type());
}

TEST(RawPresentationRecords, TheLayerKeepsItsOrderAndSameTypedGlobalsShareADescription) {
  const RawLayer& layer = qv_raw_layer();
  // An assertion rather than an expectation, since the loop below indexes the layer's globals by
  // positions in layer_order and would run past the end of a shorter layer.
  ASSERT_EQ(layer.globals.size(), std::size(layer_order));
  // The index is printed with a mismatch. One global inserted in the middle shifts all that
  // follow, so the lowest index reported is the place to look.
  for (std::size_t i = 0; i < std::size(layer_order); ++i)
    EXPECT_EQ(layer.globals[i].name, layer_order[i]) << i;
  for (const char* name : {"cutscene_audio_state",
                           "opening_camera_path_state",
                           "opening_input_action",
                           "opening_scene0_sound",
                           "opening_scene3_panels",
                           "opening_scene3_panel_uv",
                           "opening_scene3_panel_color",
                           "open_graphics_runtime",
                           "opening_entity_state",
                           "boss_death_phase_sounds",
                           "audio_state",
                           "effect_swing_probe_offsets",
                           "game_graphics_runtime",
                           "notification_sprites",
                           "player_level_growth_table",
                           "player_position_snapshot",
                           "player_state",
                           "hud_models",
                           "hud_sprites",
                           "render_light_matrices",
                           "item_model_files",
                           "game_result",
                           "gameplay_sound_refs"}) {
    EXPECT_NE(global(name), nullptr) << name;
  }
  // Game and intro globals of the same C++ type must point to one description, so these are
  // pointer comparisons again. The pairs cover whole state records, tables and single matrices.
  EXPECT_EQ(global("audio_state")->type, global("cutscene_audio_state")->type);
  EXPECT_EQ(global("floor_item_sprites")->type, global("cutscene_floor_item_sprites")->type);
  EXPECT_EQ(global("opening_scene0_sound")->type, global("boss_death_loop_sound")->type);
  EXPECT_EQ(global("floor_item_light_matrix")->type,
            global("player_death_saved_color_matrix")->type);
  // Sharing also holds between a global and a record's member: the panel texture coordinates use
  // the same description object as the second field of the game's graphics runtime.
  EXPECT_EQ(global("opening_scene3_panel_uv")->type,
            RawTypeOf<QvGraphicsRuntimeGame>::type().fields[1].type);
  // The intro's cells hold the same window and grid descriptions as the game's.
  const RawType& scene_cells = *global("opening_scene_cells")->type;
  EXPECT_EQ(scene_cells.fields[0].type, global("render_cell_windows")->type);
  EXPECT_EQ(scene_cells.fields[1].type, global("map_collision_flag_grid")->type);
  // Array lengths as the description reports them. NamedRefusals below leans on the same lengths:
  // 17 camera points make [16] the last valid index of opening_scene0_camera_path, and 80 model
  // files make item_model_files[80] the first index past the end.
  const std::pair<const char*, std::uint64_t> counts[] = {
      {"opening_scene0_camera_path", 17}, {"opening_scene3_camera_path", 3},
      {"opening_ending_camera_path", 9},  {"cutscene_color_matrix_table", 5},
      {"color_matrix_table", 7},          {"render_light_matrices", 6},
      {"gameplay_sound_refs", 13},        {"player_sound_refs", 3},
      {"effect_billboard_sprites", 22},   {"hud_sprites", 14},
      {"player_level_growth_table", 40},  {"item_model_files", 80},
  };
  for (const auto& [name, count] : counts) EXPECT_EQ(global(name)->type->count, count) << name;

  // Walking from the globals and the records asked for by type meets one description per name.
  std::map<std::string_view, const RawType*> structs;
  // Both walks fill the same map, so a record reached from several globals, or from a global and
  // the `described` list, is counted once and its fields are summed once.
  for (const RawGlobal& g : layer.globals) qvtest::collect_structs(*g.type, structs);
  for (const qvtest::RawDescribed& d : described) qvtest::collect_structs(*d.type, structs);
  std::size_t field_count = 0;
  for (const auto& [name, type] : structs) field_count += type->fields.size();
  // These are ceilings and not exact counts, so a few records or fields fewer still pass. Growth
  // beyond them fails, and raising the numbers should be a deliberate step.
  EXPECT_LE(structs.size(), 104u);
  EXPECT_LE(field_count, 580u);
}

// Every writable leaf takes a value in its range and reads it back; the value it held goes back in;
// a value past a range the description sets, and any write to a read-only leaf, is refused and
// leaves it.
TEST(RawPresentationRecords, EveryLeafOfTheGlobalsReadsAndWritesBack) {
  const RawLayer& layer = qv_raw_layer();
  std::size_t written = 0, refused = 0;
  for (const Leaf& leaf : leaves_of_layer()) {
    SCOPED_TRACE(leaf.path);
    // Loaded straight from the leaf's address, without going through its path. Comparing this with
    // raw_read below shows that the path resolves to the same storage as the leaf walk found.
    const RawValue before = leaf.type->load(leaf.address);
    const RawRead read = raw_read(layer, leaf.path);
    // Assertions, because the value is dereferenced right after; the && on the next check keeps an
    // empty result from being dereferenced.
    ASSERT_EQ(read.error, "");
    ASSERT_TRUE(read.value && raw_same_value(*read.value, before));
    if (leaf.read_only) {
      // The leaf's own present value is written, so the refusal can only come from the leaf being
      // read-only and not from an unacceptable value. The text is searched for and not compared
      // whole, as the path comes before it and the reason after it.
      EXPECT_NE(raw_write(layer, leaf.path, before).find(" is read-only: "), std::string::npos);
      EXPECT_TRUE(raw_same_value(leaf.type->load(leaf.address), before));
      ++refused;
      continue;
    }
    const RawValue value = accepted_value(leaf, before);
    EXPECT_EQ(raw_write(layer, leaf.path, value), "");
    // Checked through the address again, so a raw_write that reported success without storing the
    // value would be noticed.
    EXPECT_TRUE(raw_same_value(leaf.type->load(leaf.address), value));
    // This can be refused legitimately. A leaf whose range starts at 1 may hold 0 at startup: the
    // 0 was put there by the program, but raw_write turns it down as out of range.
    const std::string back = raw_write(layer, leaf.path, before);
    // A value the game holds outside the description (a zero threshold, an unnamed id) stays the
    // game's to write.
    if (!back.empty()) {
      EXPECT_TRUE(back.find(" is out of range for ") != std::string::npos ||
                  back.find(" is not a value of ") != std::string::npos)
          << back;
    }
    // Stores the old value directly, past the checks of raw_write. Without it, a leaf whose old
    // value was just refused would keep the test value, and the globals would stay changed for
    // later leaves and for the other tests in this process.
    leaf.type->store(leaf.address, before);
    // Only a range that ends below the type's own maximum is probed. Then max + 1 still fits the
    // type, so the refusal is due to the range, and the addition can't overflow. For a 0 to 64
    // count the probe is 65. This applies to named kinds as well, since the range is checked
    // before the names.
    if (leaf.has_range && leaf.range.max < leaf.type->max) {
      const std::int64_t past = leaf.range.max + 1;
      // The message has to quote the intersection of type and range, not the leaf's range alone,
      // so the expected text is built with the same raw_intersect call as accepted_value uses.
      EXPECT_EQ(raw_write(layer, leaf.path, past),
                std::to_string(past) + " is out of range for " + leaf.path + " " +
                    raw_range_text(raw_intersect({leaf.type->min, leaf.type->max}, leaf.range)));
      EXPECT_TRUE(raw_same_value(leaf.type->load(leaf.address), before));
    }
    ++written;
  }
  // Lower bounds on the work done. If the leaf walk came back empty or cut short, the loop would
  // pass without checking much, and these two counts would be what fails.
  EXPECT_GT(written, 600u);
  EXPECT_GT(refused, 80u);
}

TEST(RawPresentationRecords, NamedRefusals) {
  const RawLayer& layer = qv_raw_layer();
  struct Case {
    std::string path;
    std::int64_t value;
    std::string error;  // empty: accepted; else the start of the refusal
  };
  // The rows fix the order of the checks as well as their texts. For equipped_accessory_id, 80
  // fails the range 0 to 79, while 79 passes it and then fails for want of a name. A read-only
  // refusal names the member that carries the mark: writing camera_position.vx is refused in the
  // name of player_state.camera_position.
  const Case cases[] = {
      {"player_state.selected_magic_id", 3,
       "player_state.selected_magic_id is read-only: a raw write sets the id but not "
       "selected_magic_record"},
      {"player_state.selected_magic_id", 200, "player_state.selected_magic_id is read-only: "},
      {"player_state.equipped_weapon_id", 2,
       "player_state.equipped_weapon_id is read-only: a raw write sets the id but not "
       "equipped_weapon_record"},
      {"player_state.progress_state.current_floor", 2,
       "player_state.progress_state.current_floor is read-only: the floor whose records"},
      {"player_state.camera_position.vx", 1000,
       "player_state.camera_position is read-only: the player's position: "},
      {"player_state.equipped_accessory_id", QV_ITEM_SALAMANDER_STATUE, ""},
      {"player_state.equipped_accessory_id", QV_ITEM_LIGHT_RING, ""},
      {"player_state.equipped_accessory_id", 79,
       "79 is not a value of player_state.equipped_accessory_id"},
      {"player_state.equipped_accessory_id", 80,
       "80 is out of range for player_state.equipped_accessory_id (0 to 79)"},
      {"player_state.equipped_accessory_id", 255,
       "255 is out of range for player_state.equipped_accessory_id (0 to 79)"},
      {"player_state.gold", 4294967295, ""},
      // Values the save's checks refuse: every later save would fail.
      {"player_state.darkness_timer", -2,
       "-2 is out of range for player_state.darkness_timer (-1 to 1000)"},
      {"player_state.darkness_timer", -1, ""},
      {"player_state.vitals.maximum_hp", 0,
       "0 is out of range for player_state.vitals.maximum_hp (1 to 65535)"},
      {"player_state.vitals.current_hp", 65536,
       "65536 is out of range for player_state.vitals.current_hp (0 to 65535)"},
      {"player_state.weapon_attack_fully_charged", 1, ""},
      {"player_state.weapon_attack_fully_charged", 2, "2 is not a value of "},
      {"player_position_snapshot.vz", 0,
       "player_position_snapshot is read-only: the update's copy of the player's position"},
      {"player_level_growth_table[39].experience_threshold", 0,
       "0 is out of range for player_level_growth_table[39].experience_threshold (1 to "
       "2147483647)"},
      {"player_level_growth_table[39].experience_threshold", 2147483648,
       "2147483648 is out of range for "},
      {"audio_state.voice_slots.voice_ids[9]", 7,
       "audio_state.voice_slots.voice_ids is read-only: voice handles of the sound engine"},
      {"cutscene_audio_state.sequence_active", 1,
       "cutscene_audio_state.sequence_active is read-only: "},
      {"opening_scene0_camera_path[16].position.vx", -1,
       "opening_scene0_camera_path[16].position is read-only: the point's position: "},
      {"opening_ending_camera_path[0].speed", 100,
       "opening_ending_camera_path[0].speed is read-only: the segment's speed: "},
      {"opening_camera_path_state.point_index", 0,
       "opening_camera_path_state.point_index is read-only: indexes the path's points"},
      {"opening_entity_state.entities[31].cell_x", 99, ""},
      {"opening_entity_state.entities[31].cell_z", 100,
       "100 is out of range for opening_entity_state.entities[31].cell_z (0 to 99)"},
      {"game_graphics_runtime.floor_item_count", 64, ""},
      {"game_graphics_runtime.floor_item_count", 65,
       "65 is out of range for game_graphics_runtime.floor_item_count (0 to 64)"},
      {"game_graphics_runtime.animation_cache_records[11].state", 0,
       "game_graphics_runtime.animation_cache_records is read-only: the renderer's animation "
       "cache"},
      {"game_graphics_runtime.notification_state.control.queue_head", 8,
       "8 is out of range for game_graphics_runtime.notification_state.control.queue_head (0 to "
       "7)"},
      {"game_graphics_runtime.notification_state.control.effect_phase", 0,
       "game_graphics_runtime.notification_state.control.effect_phase is read-only: a phase past "
       "idle"},
      {"game_graphics_runtime.render_state.view_cell.z", 100,
       "100 is out of range for game_graphics_runtime.render_state.view_cell.z (0 to 99)"},
      {"game_graphics_runtime.tmd_projected_vertices[999].part", 0,
       "game_graphics_runtime.tmd_projected_vertices[999].part is read-only: "},
      {"game_graphics_runtime.tmd_state.current_tmd.size", 0,
       "game_graphics_runtime.tmd_state.current_tmd.size is read-only: the byte size of the model"},
      {"game_graphics_runtime.display_state.asset_load_capacity", 1,
       "game_graphics_runtime.display_state.asset_load_capacity is read-only: "},
      {"game_graphics_runtime.asset_animations[47].vertex_count", 1,
       "game_graphics_runtime.asset_animations[47].vertex_count is read-only: "},
      {"game_graphics_runtime.floor_items[63].base_sprite_index", 0,
       "game_graphics_runtime.floor_items[63].base_sprite_index is read-only: render_floor_item"},
      {"game_graphics_runtime.floor_items[0].frame_count", 1,
       "game_graphics_runtime.floor_items[0].frame_count is read-only: floor_item_advance_frame"},
      {"game_graphics_runtime.floor_items[0].animation_frame", 0,
       "game_graphics_runtime.floor_items[0].animation_frame is read-only: render_floor_item"},
      {"game_graphics_runtime.floor_items[63].facing", QV_FLOOR_ITEM_FACING_F0, ""},
      {"game_graphics_runtime.floor_items[0].position_y", -1048576, ""},
      {"game_graphics_runtime.floor_items[0].position_y", -2147483648LL,
       "-2147483648 is out of range for game_graphics_runtime.floor_items[0].position_y (-1048576 "
       "to 1048576)"},
      {"open_graphics_runtime.floor_item_state.count", 64, ""},
      {"open_graphics_runtime.floor_item_state.count", 65,
       "65 is out of range for open_graphics_runtime.floor_item_state.count (0 to 64)"},
      {"open_graphics_runtime.floor_item_state.items[63].position_z", 1048576, ""},
      {"open_graphics_runtime.floor_item_state.items[63].position_z", 2147483647,
       "2147483647 is out of range for open_graphics_runtime.floor_item_state.items[63].position_z "
       "(-1048576 to "
       "1048576)"},
      {"open_graphics_runtime.floor_item_state.items[63].animation_frame", 0,
       "open_graphics_runtime.floor_item_state.items[63].animation_frame is read-only: "},
      {"open_graphics_runtime.tmd_projection_shift", 31, ""},
      {"open_graphics_runtime.tmd_projection_shift", 32,
       "32 is out of range for open_graphics_runtime.tmd_projection_shift (0 to 31)"},
      {"open_graphics_runtime.display_state.asset_load_capacity", 1,
       "open_graphics_runtime.display_state.asset_load_capacity is read-only: "},
      {"hud_sprites[13].state", 1,
       "hud_sprites[13].state is read-only: the HUD table is walked until a row's state is "
       "QV_SPRITE_END"},
      {"hud_models[1].state", 255,
       "hud_models[1].state is read-only: the HUD model table is walked"},
      {"hud_models[0].animation_clip", 0,
       "hud_models[0].animation_clip is read-only: the clip of this HUD model"},
      {"hud_sprites[0].sprite.u", 256,
       "256 is out of range for hud_sprites[0].sprite.u (0 to 255)"},
      {"opening_scene3_panels[1].y", -32768, ""},
      {"opening_scene3_panels[1].x", -1,
       "-1 is out of range for opening_scene3_panels[1].x (0 to 65535)"},
      {"game_result", 3, ""},
      {"game_result", 4, "4 is not a value of "},
  };
  for (const Case& c : cases) {
    // Names the row in any failure inside the loop, since the checks themselves are shared by all
    // rows.
    SCOPED_TRACE(c.path + " = " + std::to_string(c.value));
    const RawRead before = raw_read(layer, c.path);
    ASSERT_TRUE(before.value) << before.error;
    const std::string error = raw_write(layer, c.path, c.value);
    if (c.error.empty()) {
      EXPECT_EQ(error, "");
      // The accepted value is read back as a 64-bit integer, so an accepted row has to name a leaf
      // whose value loads as one; std::get throws for any other alternative.
      EXPECT_EQ(std::get<std::int64_t>(*raw_read(layer, c.path).value), c.value);
      // Restoring goes through raw_write and must succeed, which keeps the rows independent of one
      // another. An accepted row therefore needs a leaf whose startup value is itself inside the
      // description; the leaf test above gets round that with a direct store, this one does not.
      ASSERT_EQ(raw_write(layer, c.path, *before.value), "");
    } else {
      // Only the start of the message is compared, as long as the expected text. An empty or
      // shorter message yields a shorter string and fails normally, with both texts printed.
      EXPECT_EQ(error.substr(0, c.error.size()), c.error);
      EXPECT_TRUE(raw_same_value(*raw_read(layer, c.path).value, *before.value));
    }
  }
  // The worn item ids are item ids, and the game keeps them so.
  for (const RawField& field : RawTypeOf<QvPlayerState>::type().fields) {
    // Matches by prefix, so a new player field named equipped_ something must also be an object
    // id. The equipped_weapon_record named in a refusal above doesn't get in the way, because
    // record pointers are not among the described fields, as the Lua test at the end confirms.
    if (field.name.starts_with("equipped_")) {
      EXPECT_EQ(field.type, &RawTypeOf<QvObjectId>::type()) << field.name;
    }
  }
  // An index equal to the element count is the first one refused. The two checks cover a global
  // that is an array and an array nested inside a record.
  EXPECT_EQ(raw_read(layer, "item_model_files[80]").error,
            "item_model_files[80] is past the end (80 elements)");
  EXPECT_EQ(raw_read(layer, "game_graphics_runtime.floor_items[64]").error,
            "game_graphics_runtime.floor_items[64] is past the end (64 elements)");
  EXPECT_NE(raw_write(layer, "item_model_files[0].path", std::string("X"))
                .find(" is read-only: an item's model"),
            std::string::npos);
}

// A signed 32-bit leaf the game adds to or counts down overflows at its limits, so every writable
// one carries the range the game's arithmetic holds; the few left whole are only compared, stored,
// or stepped by wrapping sums. Values the fuzzer found past the game's arithmetic are refused.
TEST(RawPresentationRecords, EveryWritableWideLeafHoldsWhatTheGamesArithmeticCan) {
  // Fragments looked for anywhere in a leaf's path, each excusing every leaf it matches. The
  // bracket in "camera_path[" matters: it matches opening_scene0_camera_path[16] but not
  // opening_camera_path_state, whose members are listed one by one. Keep a new fragment narrow, or
  // it will excuse leaves that need a range.
  const std::string_view whole[] = {
      ".t[",  // matrix translations: moved by 64-bit products that wrap
      "camera_path_state.rotation_fixed",  // stepped by wrapping sums and masked to an angle
      "camera_path_state.position_delta",  // added to position_fixed by wrapping sums
      "camera_path_state.rotation_delta",
      "camera_path[",       // the same records along the intro's paths
      "fog_near_distance",  // halved and stored; the fog's products wrap
      "player_death_saved_fog_near",
      "title_row",  // compared against the window's rows before use
  };
  std::vector<std::string> unbounded;
  for (const Leaf& leaf : leaves_of_layer()) {
    if (leaf.read_only || leaf.type->kind != RawKind::integer) continue;
    // Keeps only types that reach down to the signed 32-bit minimum. Narrower types and unsigned
    // ones, whose minimum is 0 or at least above that limit, are left out.
    if (leaf.type->min > std::numeric_limits<std::int32_t>::min()) continue;
    const RawRange allowed = raw_intersect({leaf.type->min, leaf.type->max}, leaf.range);
    // Narrowing at either end is enough to count as bounded. next_level_experience, 1 to
    // 2147483647, passes by its minimum alone, and so does frames_remaining, which starts at -1.
    if (allowed.min > leaf.type->min || allowed.max < leaf.type->max) continue;
    if (std::any_of(std::begin(whole), std::end(whole), [&](std::string_view part) {
          return leaf.path.find(part) != std::string::npos;
        })) {
      continue;
    }
    unbounded.push_back(leaf.path);
  }
  // Compared with an empty list instead of checking a size, so that a failure prints the paths of
  // the leaves that still need a range or an entry in `whole`.
  EXPECT_EQ(unbounded, std::vector<std::string>{});

  const RawLayer& layer = qv_raw_layer();
  struct Case {
    std::string path;
    std::int64_t value;
    std::string error;  // empty: accepted
  };
  // Limits are probed from both sides where it matters: 3276 is accepted and 3277 refused for
  // damage and attack components, -1048576 is accepted and -1048577 refused for positions. Unlike
  // in NamedRefusals, the error here is the complete message.
  const Case cases[] = {
      {"map_runtime_state.events[4].reference_position.vx", 2147483646,
       "2147483646 is out of range for map_runtime_state.events[4].reference_position.vx (-1048576 "
       "to 1048576)"},
      {"map_runtime_state.events[4].reference_position.vz", -1048576, ""},
      {"map_runtime_state.events[0].home_x", -1048577,
       "-1048577 is out of range for map_runtime_state.events[0].home_x (-1048576 to 1048576)"},
      {"actor_state.actors[9].position.vy", 2147483647,
       "2147483647 is out of range for actor_state.actors[9].position.vy (-1048576 to 1048576)"},
      {"effect_state.records[3].position.vz", 1048576, ""},
      {"collision_target.position.vx", -2147483648LL,
       "-2147483648 is out of range for collision_target.position.vx (-1048576 to 1048576)"},
      {"collision_target.radius", 65535, ""},
      {"player_state.experience", 2147483647,
       "2147483647 is out of range for player_state.experience (0 to 99999)"},
      {"player_state.experience", 99999, ""},
      {"player_state.next_level_experience", 0,
       "0 is out of range for player_state.next_level_experience (1 to 2147483647)"},
      {"actor_state.definitions.entries[7].attack_components[1]", 31277,
       "31277 is out of range for actor_state.definitions.entries[7].attack_components[1] (0 to "
       "3276)"},
      {"actor_state.definitions.entries[7].attack_components[1]", 3276, ""},
      {"effect_state.magic.entries[2].damage_components[3]", 3277,
       "3277 is out of range for effect_state.magic.entries[2].damage_components[3] (0 to 3276)"},
      {"weapon_records.entries[4].attack_components[0]", 65535,
       "65535 is out of range for weapon_records.entries[4].attack_components[0] (0 to 3276)"},
      {"player_state.cutting_attack", 40000,
       "40000 is out of range for player_state.cutting_attack (0 to 3276)"},
      {"player_state.physical_power", 3277,
       "3277 is out of range for player_state.physical_power (0 to 3276)"},
      {"opening_camera_path_state.frames_remaining", -2147483648LL,
       "-2147483648 is out of range for opening_camera_path_state.frames_remaining (-1 to "
       "2147483647)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path + " = " + std::to_string(c.value));
    const RawRead before = raw_read(layer, c.path);
    ASSERT_TRUE(before.value) << before.error;
    // One comparison serves both outcomes, because an accepted write returns an empty string and
    // accepted rows carry an empty error.
    EXPECT_EQ(raw_write(layer, c.path, c.value), c.error);
    if (c.error.empty()) {
      EXPECT_TRUE(raw_same_value(*raw_read(layer, c.path).value, c.value));
      EXPECT_EQ(raw_write(layer, c.path, *before.value), "");
    } else {
      EXPECT_TRUE(raw_same_value(*raw_read(layer, c.path).value, *before.value));
    }
  }
}

TEST(RawPresentationRecords, ACopyOfThePlayerHoldsItsFieldsAndNoRecordPointers) {
  lua_State* lua = luaL_newstate();
  // The script needs the standard libraries: pairs and assert come from the base library, and
  // k:find works only once the string library has set the metatable for strings.
  luaL_openlibs(lua);
  raw_open(lua, qv_raw_layer());
  // The script leaves its three results on the stack, or an error message at the top if it fails,
  // which is what the failure output prints. Arrays in a copy start at index 0, while Lua's #
  // counts from 1, so unknown_54 with four elements gives # as 3 and the script adds 1.
  ASSERT_EQ(luaL_dostring(lua, R"(
    local c = qv.raw.copy(qv.raw.player_state)
    local n, pointers = 0, 0
    for k in pairs(c) do
      n = n + 1
      if k:find('_record') then pointers = pointers + 1 end
    end
    assert(c.vitals.maximum_hp == qv.raw.player_state.vitals.maximum_hp and c.unknown_df[0] ~= nil)
    return n, pointers, #c.unknown_54 + 1
  )"),
            LUA_OK)
      << lua_tostring(lua, -1);
  // Results are read from the top down: -3 is the number of keys, -2 the keys containing
  // "_record", -1 the array length. A field copied as nil would have no key in the table, so the
  // count would fall below the number of described fields.
  EXPECT_EQ(lua_tointeger(lua, -3),
            static_cast<lua_Integer>(RawTypeOf<QvPlayerState>::type().fields.size()));
  EXPECT_EQ(lua_tointeger(lua, -2), 0);
  EXPECT_EQ(lua_tointeger(lua, -1), 4);
  lua_close(lua);
}
