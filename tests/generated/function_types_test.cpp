// tests/generated/function_types_test.cpp: the result and parameter types mods meet in qv.call and
// qv.hook, held against a list written down apart from the game's headers, so a declaration that
// drifts shows here.
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "generated/call_layer.h"
#include "generated/hook_list.h"

using namespace quenlor;

namespace {
// A type as the list spells it: s8 .. s32 and u8 .. u64 for the integers, "slot" for a record of a
// game pool (crossing as its index), "bool", "float", "u8[8]" for the one array, else the
// enumeration's or record's own name. An empty result is none.
struct Signature {
  // The key that listed() compares in full, so it must match the layer's spelling exactly. Each
  // row needs a name of its own: the first test compares the number of rows with the number of
  // distinct names it meets, and a repeated row would make the two differ.
  std::string_view name;
  // Written just as spelled() would return it, since the two are compared as text. The value
  // "slot" does a second job: expect_listed() takes it as the sign that the function may answer
  // none, so changing a result to or from "slot" changes two expectations at once.
  std::string_view result;
  // One spelling for each parameter, in call order. The row is compared as a whole sequence, so a
  // swapped pair, a missing entry or an extra one fails as surely as a wrong type does. An empty
  // list means the function takes nothing.
  std::vector<std::string_view> params;
};

// Every function mods may call or hook, in the function list's order. A subject call or hook takes
// the bound record's slot first.
const Signature signatures[] = {
    {"actor_advance_animation_clamped", "", {"slot", "s16"}},
    {"actor_advance_animation_wrapped", "", {"slot", "s16"}},
    {"actor_animation_crossed_phase", "bool", {"slot", "u16"}},
    {"actor_apply_damage",
     "",
     {"u16", "u16", "u16", "u16", "u16", "u16", "u16", "u16", "QvEffectType"}},
    {"actor_apply_horizontal_movement", "", {"slot"}},
    {"actor_apply_random_movement", "", {"slot", "s16", "s16"}},
    {"actor_bearing_to_player", "s32", {"slot"}},
    {"actor_bind_current", "", {"slot"}},
    {"actor_distance_to_point", "s32", {"slot", "s32", "s32", "s32", "s32", "s32", "s32"}},
    {"actor_effect_kind_from_payload", "QvEffectKind", {"QvActorEffectCode"}},
    {"actor_initialize", "", {"slot"}},
    {"actor_initialize_current", "", {"slot"}},
    {"actor_initialize_slot", "", {"u16"}},
    {"actor_move_along_heading",
     "QvActorMoveResult",
     {"slot", "QvActorMoveDirection", "QvActorCollisionPolicy"}},
    {"actor_move_xz_with_collision",
     "QvActorMoveResult",
     {"slot", "QvVecXZs", "QvActorCollisionPolicy"}},
    {"actor_player_eyes", "VECTOR", {"u32"}},
    {"actor_pool_apply_radial_damage",
     "",
     {"VECTOR", "u32", "u16", "u16", "u16", "u16", "u16", "u16", "u16", "u16", "QvEffectType"}},
    {"actor_pool_begin_death_by_definition", "", {"u16"}},
    {"actor_pool_clear", "", {}},
    {"actor_pool_find_at_tile", "s32", {"u8", "u8"}},
    {"actor_pool_find_overlap", "s32", {"s32", "s32", "s32", "s32", "s32"}},
    {"actor_pool_update", "", {}},
    {"actor_prepare_charge_toward_player", "", {"slot"}},
    {"actor_select_next_action", "", {"slot", "s32"}},
    {"actor_set_action", "", {"slot", "QvActorAction"}},
    {"actor_targets_this_player", "bool", {"slot"}},
    {"actor_transform_definition5_to6", "", {"slot"}},
    {"actor_try_attack_player", "", {"slot", "u16", "u16", "s16", "s16"}},
    {"actor_try_select_action_distance_facing",
     "QvActorAction",
     {"slot", "QvActorAction", "s32", "u16", "u16"}},
    {"actor_try_select_ground_action", "QvActorAction", {"slot", "QvActorAction", "s32", "u16"}},
    {"actor_try_select_multi_hit_action", "QvActorAction", {"slot", "QvActorAction", "s32", "u16"}},
    {"actor_try_select_profiled_action",
     "QvActorAction",
     {"slot", "QvActorAction", "s32", "QvActorEffectCode", "u16"}},
    {"actor_update_awareness", "", {"slot"}},
    {"actor_update_current_action", "", {"slot"}},
    {"actor_update_effect_action", "", {"slot", "QvActorEffectSlot"}},
    {"angle_approach", "s16", {"s16", "s16", "s32"}},
    {"angle_cosine", "s32", {"s32"}},
    {"angle_error_magnitude", "s16", {"s16"}},
    {"angle_mod_delta_le_half_turn", "bool", {"s32", "s32"}},
    {"angle_shortest_delta", "s16", {"s32", "s32"}},
    {"angle_sine", "s32", {"s32"}},
    {"angle_within_tolerance", "bool", {"s32", "s32", "s16"}},
    {"animation_cache_mark_stale", "", {}},
    {"animation_cache_release_all", "", {}},
    {"animation_cache_release_stale", "", {}},
    {"animation_cache_reset", "", {}},
    {"asset_registry_clear_floor", "", {}},
    {"asset_registry_select", "", {"u16"}},
    {"audio_initialize", "", {}},
    {"audio_play_current_map_sequence", "", {}},
    {"audio_play_map_sequence", "", {"u8"}},
    {"audio_sequence_is_fading", "bool", {}},
    {"audio_stop_sequence", "", {"QvAudioStopMode"}},
    {"audio_stop_sequence_fade", "", {}},
    {"audio_stop_sequence_master_fade", "", {"s32"}},
    {"collision_adjust_cell_occupancy", "", {"u16", "u16", "s32"}},
    {"collision_query_world", "QvCollisionResult", {"s32", "s32", "s32", "s32", "s32", "u32"}},
    {"color_lerp_rgb555", "u16", {"u16", "u16", "s32"}},
    {"common_resources_load", "", {}},
    {"cutscene_audio_initialize", "", {}},
    {"cutscene_display_initialize", "", {"Cutscene"}},
    {"cutscene_lighting_set_active_color_matrix", "", {"QvOpenColorPreset"}},
    {"cutscene_play", "", {"Cutscene"}},
    {"cutscene_render_initialize", "", {}},
    {"cutscene_render_map_cell", "", {"s32", "s32", "QvCellVisibility"}},
    {"display_flip_buffer_index", "", {}},
    {"display_initialize", "", {}},
    {"display_play_transition", "", {}},
    {"display_present_system_screen", "", {"s32"}},
    {"display_show_system_screen", "", {"QvSystemScreen"}},
    {"effect_floor_deform_line", "", {"s32", "s32", "s32"}},
    {"effect_floor_deform_segment", "QvFloorDeformSegment", {"s32"}},
    {"effect_floor_y", "s32", {"VECTOR"}},
    {"effect_has_visual", "bool", {"slot"}},
    {"effect_magic_power", "s32", {"slot"}},
    {"effect_map_collision", "QvCollisionResult", {"slot", "VECTOR", "s32"}},
    {"effect_pool_find_free", "slot", {}},
    {"effect_pool_reset", "", {}},
    {"effect_pool_set_current", "", {"slot"}},
    {"effect_pool_spawn_floor_deformation", "slot", {"s16", "s16", "s16", "s16", "u16", "s32"}},
    {"effect_pool_update", "", {}},
    {"effect_sound_request", "QvEffectSoundRequest", {"bool"}},
    {"effect_spawn_actor_spawner", "slot", {"u8", "QvEffectType", "VECTOR", "SVECTOR", "s32"}},
    {"effect_spawn_curse_projectile", "slot", {"u8", "QvEffectType", "VECTOR", "SVECTOR"}},
    {"effect_spawn_darkness_projectile", "slot", {"u8", "QvEffectType", "VECTOR", "SVECTOR"}},
    {"effect_spawn_emerging_projectile", "slot", {"u8", "QvEffectType", "VECTOR", "SVECTOR"}},
    {"effect_spawn_fire_ball", "slot", {"u8", "QvEffectType", "VECTOR", "SVECTOR"}},
    {"effect_spawn_fire_wall",
     "slot",
     {"u8", "QvEffectType", "VECTOR", "SVECTOR", "QvEffectGroundBranchRole"}},
    {"effect_spawn_ground_branch", "", {"u8", "slot", "s16", "QvEffectGroundBranchRole"}},
    {"effect_spawn_ground_branch_visual", "slot", {"u8", "QvEffectType", "VECTOR", "SVECTOR"}},
    {"effect_spawn_homing_projectile",
     "slot",
     {"u8", "QvEffectType", "VECTOR", "SVECTOR", "QvEffectVariant", "SVECTOR", "QvEffectHomingMode",
      "QvEffectSoundRequest"}},
    {"effect_spawn_light_needle",
     "slot",
     {"u8", "QvEffectType", "VECTOR", "SVECTOR", "SVECTOR", "QvEffectSoundRequest"}},
    {"effect_spawn_lightning_bolt",
     "slot",
     {"u8", "QvEffectType", "VECTOR", "SVECTOR", "QvEffectVariant", "s32", "QvEffectSoundRequest"}},
    {"effect_spawn_lightning_impact",
     "slot",
     {"u8", "QvEffectType", "VECTOR", "SVECTOR", "QvEffectVariant"}},
    {"effect_spawn_lightning_radial_blast",
     "slot",
     {"u8", "QvEffectType", "VECTOR", "SVECTOR", "QvEffectVariant"}},
    {"effect_spawn_map_emitter_projectile",
     "slot",
     {"u8", "QvEffectType", "VECTOR", "SVECTOR", "SVECTOR"}},
    {"effect_spawn_map_switch", "slot", {"u8", "QvEffectType", "VECTOR", "SVECTOR", "SVECTOR"}},
    {"effect_spawn_moonlight_projectile",
     "slot",
     {"u8", "QvEffectType", "VECTOR", "SVECTOR", "SVECTOR"}},
    {"effect_spawn_orbiting_projectile", "slot", {"u8", "QvEffectType", "VECTOR", "SVECTOR"}},
    {"effect_spawn_physical_projectile",
     "slot",
     {"u8", "QvEffectType", "VECTOR", "SVECTOR", "SVECTOR", "QvEffectSoundRequest"}},
    {"effect_spawn_radial_blast",
     "slot",
     {"u8", "QvEffectType", "VECTOR", "SVECTOR", "QvEffectVariant", "QvEffectSoundRequest"}},
    {"effect_spawn_scatter_projectile",
     "slot",
     {"u8", "QvEffectType", "VECTOR", "SVECTOR", "s32", "s32", "s32"}},
    {"effect_spawn_swinging_hazard_long",
     "slot",
     {"u8", "QvEffectType", "VECTOR", "SVECTOR", "SVECTOR"}},
    {"effect_spawn_swinging_hazard_short",
     "slot",
     {"u8", "QvEffectType", "VECTOR", "SVECTOR", "SVECTOR"}},
    {"effect_spawn_warp_shimmer", "slot", {"u8", "QvEffectType", "VECTOR", "SVECTOR"}},
    {"effect_spawn_wind_cutter",
     "slot",
     {"u8", "QvEffectType", "VECTOR", "SVECTOR", "QvEffectSoundRequest"}},
    {"effect_update_dispatch", "", {"slot"}},
    {"effect_update_orbiting_projectile", "", {"s32", "u8"}},
    {"fixed6_ratio_step", "s32", {"s32", "s32"}},
    {"fixed_arctangent", "s32", {"s32"}},
    {"fixed_vector2_length", "s32", {"s32", "s32"}},
    {"fixed_vector3_length", "s32", {"s32", "s32", "s32"}},
    {"floor_item_advance_frame", "", {"slot"}},
    {"frame_pacer_wait", "", {}},
    {"game_apply_language", "bool", {}},
    {"game_initialize_session", "", {}},
    {"game_main_loop", "", {}},
    {"game_play", "GameResult", {}},
    {"game_shutdown", "", {}},
    {"game_state_initialize", "", {}},
    {"game_state_start_new", "", {}},
    {"game_update_language_comparison", "", {}},
    {"game_world_update", "", {}},
    {"game_world_update_while_held", "", {}},
    {"item_load_database", "", {}},
    {"item_pickup_confirm", "QvMenuResult", {"QvObjectId"}},
    {"length_square_root", "s32", {"u32"}},
    {"lighting_apply_blue_tint", "", {}},
    {"lighting_apply_illusion_staff_effect", "", {}},
    {"lighting_apply_shadow_blade_environment", "", {}},
    {"lighting_set_active_color_matrix", "", {"QvGameColorPreset"}},
    {"magic_cast", "", {}},
    {"map_action_script_floor1", "", {}},
    {"map_action_script_floor2", "", {}},
    {"map_action_script_floor3", "", {}},
    {"map_action_script_floor4", "", {}},
    {"map_action_script_floor5", "", {}},
    {"map_ambient_script_floor1", "", {}},
    {"map_ambient_script_floor2", "", {}},
    {"map_ambient_script_floor3", "", {}},
    {"map_ambient_script_floor4", "", {}},
    {"map_ambient_script_floor5", "", {}},
    {"map_apply_copy_region", "", {"QvMapCopyRegionId"}},
    {"map_attack_height", "s16", {"QvMapAttribute"}},
    {"map_attribute_at_cell", "QvMapAttribute", {"s32", "s32"}},
    {"map_base_floor_height", "s32", {"s32", "s32"}},
    {"map_cell_has_full_floor", "bool", {"QvMapCellKind"}},
    {"map_cells_equal", "bool", {"QvMapCellCoordinates", "QvMapCellCoordinates"}},
    {"map_container_item", "QvObjectId", {"QvMapObjectLink", "QvMapObjectOperation", "u32"}},
    {"map_event_advance_animation_blocking", "", {"slot", "u16", "s16"}},
    {"map_event_distance_to_point", "s32", {"slot", "s32", "s32", "s32"}},
    {"map_event_pool_find_overlap", "s32", {"s32", "s32", "s32"}},
    {"map_event_pool_update", "", {}},
    {"map_event_refresh_dialogue_stage", "", {"slot"}},
    {"map_event_set_current", "", {"slot"}},
    {"map_event_timers_reset", "", {}},
    {"map_floor1_cross_index", "s32", {}},
    {"map_floor_height_for_cell_position", "s32", {"u16", "s32", "s32"}},
    {"map_load_floor", "", {}},
    {"map_load_floor_wrapper", "", {}},
    {"map_object_distance_to_point", "s32", {"slot", "s32", "s32", "s32"}},
    {"map_object_effect_id", "u8", {"QvMapObjectLink"}},
    {"map_object_effect_pool_acquire", "slot", {"u16", "u16", "u16"}},
    {"map_object_gold_amount", "u16", {"QvMapObjectLink"}},
    {"map_object_link_bytes", "u8[8]", {"QvMapObjectLink"}},
    {"map_object_mark_collision_edge", "", {"slot", "QvMapCellKind", "u16"}},
    {"map_object_pool_clear", "", {}},
    {"map_object_pool_clear_link", "", {"u8"}},
    {"map_object_pool_find_interaction_from", "s32", {"s32", "s32", "s32", "s32"}},
    {"map_object_pool_find_near_point", "s32", {"s32", "s32", "s32"}},
    {"map_object_pool_trigger_link", "", {"u8"}},
    {"map_object_pool_update", "", {}},
    {"map_object_probe_door_closing", "QvCollisionResult", {"slot", "u16"}},
    {"map_object_start_action_if_idle", "", {"slot", "QvMapObjectOperation"}},
    {"map_placement_axis_position", "s32", {"u8", "s16"}},
    {"map_resource_path_set_floor", "", {"QvFloorId"}},
    {"map_resources_load", "", {"QvFloorId", "QvMapVariant"}},
    {"map_saved_floor", "QvMapSavedFloor", {"u8"}},
    {"map_saved_link_valid", "bool", {"QvMapObjectOperation", "QvMapObjectLink"}},
    {"map_unload_floor", "", {}},
    {"map_variant_assets_load", "", {}},
    {"map_world_state_persist", "", {}},
    {"matrix_apply_rotation", "VECTOR", {"MATRIX", "SVECTOR"}},
    {"menu_add_magic_artwork_quad", "", {}},
    {"menu_add_message_image_quad", "", {}},
    {"menu_config_panel", "", {}},
    {"menu_confirm_pickup", "QvMenuResult", {"QvObjectId"}},
    {"menu_draw_equipment_names", "", {}},
    {"menu_draw_item_detail", "", {"QvObjectId", "QvItemStockBank", "QvTradeMode"}},
    {"menu_draw_message_reading", "", {}},
    {"menu_draw_pickup_feed", "", {}},
    {"menu_draw_pickup_preview", "", {"QvObjectId"}},
    {"menu_draw_status_details", "", {}},
    {"menu_draw_status_summary", "", {}},
    {"menu_draw_window", "", {"QvMenuWindowKind", "s32", "s32", "QvMenuConfirmState"}},
    {"menu_draw_window_backdrop", "", {}},
    {"menu_drop_item_panel", "", {}},
    {"menu_enqueue_background", "", {}},
    {"menu_equip_select", "", {"QvEquipmentMenuCategory"}},
    {"menu_equipment_root", "", {}},
    {"menu_frame_begin", "", {}},
    {"menu_item_model_preview", "", {"QvObjectId"}},
    {"menu_label", "MenuGlyphRow", {"MenuLabel"}},
    {"menu_load_item_model", "QvResourceLoadResult", {"QvObjectId"}},
    {"menu_load_panel", "QvMenuResult", {}},
    {"menu_load_texture", "QvResourceLoadResult", {"QvMenuTextureId"}},
    {"menu_magic_panel", "bool", {}},
    {"menu_map_viewer", "", {"QvObjectId"}},
    {"menu_message_box_input", "", {"u32", "u32"}},
    {"menu_open_shop", "", {"QvItemStockBank"}},
    {"menu_play_input_sound", "", {"QvMenuSoundCue"}},
    {"menu_present_frame", "", {}},
    {"menu_release_item_model", "", {}},
    {"menu_resources_reload", "", {}},
    {"menu_save_confirm", "", {}},
    {"menu_save_panel", "QvMenuResult", {}},
    {"menu_set_equipment_compare", "", {"QvEquipmentMenuCategory"}},
    {"menu_spell_select", "", {}},
    {"menu_status_panel", "", {}},
    {"menu_system_panel", "QvMenuAction", {}},
    {"menu_title_draw", "bool", {}},
    {"menu_title_prepare", "bool", {}},
    {"notify_effect_update", "", {}},
    {"opening_camera_path_compute_segment", "", {}},
    {"opening_camera_path_step", "", {"s32"}},
    {"opening_ending_scene_run", "", {}},
    {"opening_ending_scroll_run", "", {}},
    {"opening_entity_pool_reset", "", {}},
    {"opening_fade_in", "", {}},
    {"opening_poll_input", "", {}},
    {"opening_render_entities", "", {}},
    {"opening_render_entities_and_items", "", {}},
    {"opening_render_map_cells", "", {}},
    {"opening_resources_load_ending", "", {}},
    {"opening_resources_load_ending_entities", "", {}},
    {"opening_resources_load_ending_sequence", "", {}},
    {"opening_resources_load_scene0", "", {}},
    {"opening_resources_load_scene1", "", {}},
    {"opening_resources_load_scene3", "", {}},
    {"opening_run", "", {"Cutscene"}},
    {"opening_scene0_run", "", {}},
    {"opening_scene1_draw_fade", "", {"u8"}},
    {"opening_scene1_run", "", {}},
    {"opening_scene3_run", "", {}},
    {"player_add_experience", "", {"s16"}},
    {"player_adjust_hp", "", {"s32"}},
    {"player_adjust_mp", "", {"s32"}},
    {"player_apply_damage",
     "",
     {"u16", "u16", "u16", "QvPlayerStatusFlags", "u16", "u16", "u16", "u16"}},
    {"player_apply_fire_defense_boost", "", {}},
    {"player_begin_weapon_attack", "", {}},
    {"player_calculate_damage_component", "s32", {"s32", "s32", "s32"}},
    {"player_clear_motion", "", {}},
    {"player_current_map_attribute", "QvMapAttribute", {}},
    {"player_death_begin", "", {}},
    {"player_death_restart", "", {}},
    {"player_death_update", "", {}},
    {"player_death_update_reverse_fade", "", {}},
    {"player_distance_to_point", "s32", {"s32", "s32", "s32", "s32", "s32"}},
    {"player_equip_weapon", "", {"QvObjectId"}},
    {"player_increment_magic_training", "", {}},
    {"player_increment_physical_power_training", "", {}},
    {"player_item_is_equipped", "bool", {"QvObjectId"}},
    {"player_move_horizontal", "s32", {"s32", "s32"}},
    {"player_other_distance_to_point", "s32", {"QvOtherPlayer", "s32", "s32", "s32", "s32", "s32"}},
    {"player_other_id", "u32", {"u64"}},
    {"player_recalculate_combat_stats", "", {}},
    {"player_restore_vitals_with_color_cycle", "", {}},
    {"player_select_magic", "", {"QvEffectKind"}},
    {"player_set_equipment_slot", "", {"QvObjectId", "QvEquipmentSlot"}},
    {"player_sync_position_to_map", "", {}},
    {"player_update", "", {}},
    {"player_update_vertical_motion", "", {}},
    {"player_update_view_bob", "", {}},
    {"player_update_weapon_attack", "", {}},
    {"player_use_item", "", {"QvObjectId"}},
    {"player_warp_change_floor", "", {"QvFloorId", "QvMapVariant"}},
    {"player_warp_same_floor", "", {"QvMapVariant", "s32", "s32"}},
    {"player_warp_shimmer", "", {"QvWarpShimmerMode", "VECTOR"}},
    {"player_warp_shimmer_at_player", "", {"QvWarpShimmerMode"}},
    {"player_warp_to_floor_entry", "", {}},
    {"player_warp_trigger_update", "bool", {}},
    {"qv_floor_folder_char", "s8", {"QvFloorId"}},
    {"qv_floor_is_mod", "bool", {"s32"}},
    {"qv_item_id_valid", "bool", {"s32"}},
    {"radial_damage_attenuated_scale", "u32", {"s32", "u32", "u16", "u16"}},
    {"random_next", "s32", {}},
    {"random_peek", "u32", {}},
    {"random_seed", "", {"u32"}},
    {"render_actor", "", {"slot"}},
    {"render_enqueue_unlit_triangles", "", {"u16", "s16"}},
    {"render_entities", "", {}},
    {"render_hud_edge_shift", "s32", {"s32"}},
    {"render_initialize", "", {}},
    {"render_map_cell", "", {"s32", "s32", "QvCellVisibility"}},
    {"render_map_cells", "", {}},
    {"render_map_object", "", {"slot"}},
    {"render_mod_scene", "", {}},
    {"render_prepare_actor_textures", "", {"QvFloorId"}},
    {"render_publish_light",
     "",
     {"s32", "s32", "s32", "float", "float", "float", "float", "float"}},
    {"render_weapon", "", {}},
    {"render_weapon_model", "", {"QvWeaponRecord", "u32"}},
    {"resource_file_index_item_models", "", {}},
    {"save_system_aside_read", "bool", {}},
    {"save_system_aside_write", "bool", {}},
    {"save_system_import_earlier", "", {}},
    {"save_system_quick_read", "bool", {}},
    {"save_system_quick_write", "bool", {}},
    {"shop_menu_root", "", {"QvItemStockBank"}},
    {"talk_show_dialogue_page", "", {"QvFloorId", "u8", "QvCharacterId", "u8"}},
    {"vector_xz_to_angle", "s32", {"s32", "s32"}},
    {"vector_yaw_probe_xz", "QvVecXZ", {"VECTOR", "s16", "s32"}},
};

// Builds the list's spelling from a type's description, so that declarations and rows can be
// compared as plain text. Integers are spelled from their range, arrays by a recursive call on the
// element, and kinds without a case of their own by the name they carry. A new spelling here needs
// the same spelling in the rows.
std::string spelled(const RawType* type) {
  // A null type is how a function without a result arrives here, and it matches the empty result
  // in the list. For a parameter the empty text would match no row, because no row lists an empty
  // parameter.
  if (type == nullptr) return "";
  switch (type->kind) {
    case RawKind::integer: {
      // A slot is told from a plain integer by its range alone: a negative minimum together with
      // the largest 64-bit maximum. This has to come before the width is worked out, otherwise the
      // same range would give 64 bits and a sign, and so "s64", which no row uses. A u64 gets past
      // this line whatever its maximum, because its minimum is not negative.
      if (type->min < 0 && type->max == INT64_MAX) return "slot";
      // The width is the smallest one whose unsigned maximum holds the type's maximum, and this
      // works for signed types too. With a range of -32768 to 32767, 32767 is above 255 but not
      // above 65535, so the width is 16; with a maximum of 2147483647 it is 32. The result follows
      // the described range, not the declared C type: an integer described as 0 to 1000 would be
      // spelled u16 even if it were stored in 32 bits.
      const int bits = type->max <= 255          ? 8
                       : type->max <= 65535      ? 16
                       : type->max <= 4294967295 ? 32
                                                 : 64;
      // The sign comes from the minimum alone and the width from the maximum alone, so -128 to 127
      // becomes "s8" and 0 to 255 becomes "u8".
      return (type->min < 0 ? "s" : "u") + std::to_string(bits);
    }
    // Booleans have a kind of their own and never reach the range test; an integer limited to 0
    // and 1 would come out as "u8" and fail against a row that says "bool".
    case RawKind::boolean:
      return "bool";
    // Only the kind is looked at here, and no range or width enters the spelling.
    case RawKind::number:
      return "float";
    case RawKind::array:
      // The element is spelled by the same rules and the count is put after it: an element of 0 to
      // 255 with a count of 8 gives "u8" and then "[8]", which is the "u8[8]" of
      // map_object_link_bytes.
      return spelled(type->element) + "[" + std::to_string(type->count) + "]";
    default:
      // Enumerations and records end up here. Only the name is compared with the list, so a
      // changed enumerator or field under the same name passes this check; the second test looks
      // at some of those through the values they accept.
      return std::string(type->name);
  }
}

// Finds a function's row by a straight scan for the exact name. The pointer leads into the static
// array, so it stays good for the whole run and the caller owns nothing. If two rows had the same
// name, the first would answer for both.
const Signature* listed(std::string_view name) {
  // The loop variable has to be a reference: its address is returned, and the address of a copy
  // would be dead once the loop moved on.
  for (const Signature& signature : signatures)
    if (signature.name == name) return &signature;
  // Null means the name has no row. The caller must test for it before reading the signature.
  return nullptr;
}

// The function's types against its row; a slot parameter is always limited to its pool, and only a
// slot result may be none.
void expect_listed(const RawFunction& function, std::string_view layer) {
  // Both layers go through this function for hundreds of names, so the trace puts the layer and
  // the function's name on every failure raised below. Without it, a message such as "s16" against
  // "s32" would not say where it came from.
  SCOPED_TRACE(std::string(layer) + " " + std::string(function.name));
  const Signature* signature = listed(function.name);
  // This has to be an ASSERT, since the lines below read through the pointer. It leaves only this
  // helper, not the test that called it, so the loop goes on and one run reports every unlisted
  // function. An ASSERT also needs the enclosing function to return void.
  ASSERT_NE(signature, nullptr) << "not in the list";
  EXPECT_EQ(spelled(function.result), signature->result);
  // The flag must be set exactly when the row says "slot", so it is checked in both directions.
  // effect_pool_find_free must have it, while actor_pool_find_at_tile, whose listed result is a
  // plain s32, must not, even though both look something up in a pool.
  EXPECT_EQ(function.result_nil_for_none != 0, signature->result == "slot");
  // The spellings are gathered first and compared once at the end, so a failure prints the whole
  // parameter list on both sides and not just the first mismatch.
  std::vector<std::string> params;
  for (const RawParam& param : function.params) {
    // Pushed before the slot test, because the test reads the spelling back from the end of the
    // vector.
    params.push_back(spelled(param.type));
    if (params.back() == "slot") {
      // A slot type's own maximum is the largest 64-bit value, so the type puts no useful bound on
      // the index; the bound has to come from the parameter's limits. This checks that a range is
      // present, not which numbers it holds.
      EXPECT_TRUE(param.limits.has_range) << param.name;
    }
  }
  // The row's views are copied into strings so that both sides have the same vector type. Equality
  // then covers count, order and spelling together, and a function without parameters compares two
  // empty vectors.
  EXPECT_EQ(params, std::vector<std::string>(signature->params.begin(), signature->params.end()));
}

// The comparison runs both ways. Every function of either layer must have a matching row, and the
// count at the end makes sure that every row was met in at least one layer. A function added to,
// removed from or changed in the layers therefore needs the same change in the list.
TEST(FunctionTypes, EveryCallableAndHookableFunctionHasItsListedTypes) {
  // A set, because a function may be in both layers and must then count once.
  std::set<std::string_view> seen;
  for (const RawFunction& function : qv_call_layer().functions) {
    expect_listed(function, "qv.call");
    // Recorded even when the check above failed, so a function with no row also makes the final
    // count too large.
    seen.insert(function.name);
  }
  for (const RawHook& hook : qv_hook_layer().hooks) {
    // A hook carries a full function description, so it is held to the same row as a call of the
    // same name; the two layers cannot disagree about a type without one of them failing here.
    expect_listed(hook.function, "qv.hook");
    // The pointers are compared, not the contents: the parameter that describes a replacement's
    // answer must refer to the very type object that was just checked against the list. An equal
    // copy would fail. For a hook without a result both are expected to be null.
    EXPECT_EQ(hook.result_param.type, hook.function.result) << hook.function.name;
    seen.insert(hook.function.name);
  }
  // Given that every name met has a row, equal counts mean no row was left over. With rows a, b
  // and c, calls a and b and hooks b and c, the set holds three names and the test passes; if c
  // were dropped from the hooks, it would hold two against three rows. An unlisted name could make
  // up for a missing one in this number, but it has already failed in expect_listed().
  EXPECT_EQ(seen.size(), std::size(signatures));
}
// A replacement's answer is checked against the hook's result type as a call's arguments are: a value
// that is no enumerator of the result's enumeration, or no enumerator of a record's field, is refused.
TEST(FunctionTypes, AReplacementAnsweringOutsideItsResultTypeIsRefused) {
  struct Case {
    std::string_view hook;
    // The answer in flat form: a simple result takes one value, and a record takes one for each
    // field in order, which is why collision_query_world has two.
    std::vector<RawValue> answer;
    std::string error;  // empty: taken
  };
  // Most hooks here have a refused answer beside an accepted one, so the check can fail neither by
  // letting everything through nor by refusing everything. The numbers sit on the edges where
  // there is a range: 48 is one past the last slot, 47, while -1 is taken as none, and 4294967296
  // is one past the largest u32. For a record the message also names the field, as in
  // "(result).kind".
  const Case cases[] = {
      {"actor_try_select_profiled_action", {std::int64_t{7}},
       "7 is not a value of actor_try_select_profiled_action(result)"},
      {"actor_try_select_profiled_action", {std::int64_t{20}}, ""},   // the second effect action
      {"actor_try_select_profiled_action", {std::int64_t{255}}, ""},  // none chosen
      {"actor_move_xz_with_collision", {std::int64_t{2}}, "2 is not a value of actor_move_xz_with_collision(result)"},
      {"actor_move_xz_with_collision", {std::int64_t{1}}, ""},
      {"menu_load_panel", {std::int64_t{5}}, "5 is not a value of menu_load_panel(result)"},
      {"menu_load_panel", {std::int64_t{-1}}, ""},
      {"menu_load_item_model", {std::int64_t{2}}, "2 is not a value of menu_load_item_model(result)"},
      {"player_current_map_attribute", {std::int64_t{99}}, "99 is not a value of player_current_map_attribute(result)"},
      {"collision_query_world", {std::int64_t{12}, std::int64_t{0}},
       "12 is not a value of collision_query_world(result).kind"},
      {"collision_query_world", {std::int64_t{6}, std::int64_t{189}}, ""},
      {"effect_pool_spawn_floor_deformation", {std::int64_t{48}},
       "48 is out of range for effect_pool_spawn_floor_deformation(result) (0 to 47)"},
      {"effect_pool_spawn_floor_deformation", {std::int64_t{-1}}, ""},  // none
      {"player_other_id", {std::int64_t{4294967296}},
       "4294967296 is out of range for player_other_id(result) (0 to 4294967295)"},
  };
  const RawHookLayer& layer = qv_hook_layer();
  for (const Case& c : cases) {
    // The index is signed because a negative value reports an unknown name. It must be tested
    // before the cast below, which would turn -1 into a huge subscript.
    const int index = qv_hook_index(c.hook);
    // Unlike the ASSERT in expect_listed(), this one stands in the test body, so a hook name that
    // is not found ends the test and the remaining cases are not run.
    ASSERT_GE(index, 0) << c.hook;
    // The call is built by hand with just the hook and its index; the rest stays empty or null. No
    // replacement is run: the answer goes straight to check_results(), so each case depends only
    // on the hook's described result and the values given.
    const RawHookCall call{&layer.hooks[static_cast<std::size_t>(index)], static_cast<std::uint64_t>(index), {},
                           nullptr, nullptr, {}, {}};
    // The whole message is compared, so the wording, the offending value, the hook's name and the
    // printed range are all fixed by the table. A change to the text of these errors has to be
    // made in the cases as well. An accepted answer must leave the error empty.
    EXPECT_EQ(call.check_results(c.answer).error, c.error) << c.hook;
  }
}
}  // namespace
