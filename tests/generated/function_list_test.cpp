// tests/generated/function_list_test.cpp: qv.call and qv.hook built from the one function list: counts,
// orders, shared rows, the argument checks with their texts, and calls of the game's functions.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <limits>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "generated/call_layer.h"
#include "generated/hook_list.h"
#include "generated/raw_enums.h"
#include "port/platform/files/data_files.h"
#include "src/game/actors/actor_pool.h"
#include "src/game/effects/effect_pool.h"
#include "src/game/map/map_load.h"
#include "src/game/map/map_object_pool.h"
#include "src/game/player/player.h"
#include "src/game/render/render.h"
#include "src/lib/random.h"
#include "tests/support/temp_dir.h"
#include "tests/support/world_builder.h"

using namespace quenlor;

namespace {
// Finds a function's row by its exact name. An unknown name fails the test but still returns the
// first row, so the caller has a valid reference to go on with.
const RawFunction& callable(std::string_view name) {
  for (const RawFunction& function : qv_call_layer().functions)
    if (function.name == name) return function;
  ADD_FAILURE() << name << " is not callable";
  return qv_call_layer().functions[0];
}

std::vector<RawValue> ints(std::initializer_list<std::int64_t> list) { return {list.begin(), list.end()}; }

// The error of checking the arguments of a call, empty when they pass; nothing runs.
std::string refusal(std::string_view name, std::initializer_list<std::int64_t> values) {
  // The last argument takes the values the game itself passed, which exist for a hook; a plain
  // call has none.
  return raw_check_arguments(callable(name), ints(values), {}).error;
}

// The single integer a call gives, or a marker when it fails.
std::int64_t call_one(std::string_view name, std::initializer_list<std::int64_t> values) {
  // Index 0 of a RawValue is the integer. A missing result or one of another type, a boolean
  // included, gives the marker.
  const RawCallResult result = raw_call(qv_call_layer(), name, ints(values));
  EXPECT_EQ(result.error, "") << name;
  if (result.values.empty() || result.values[0].index() != 0) return -999999;
  return std::get<std::int64_t>(result.values[0]);
}

// The functions whose result is an effect record or none.
std::set<std::string_view> effect_slot_results() {
  // Both layer tests compare with this set. The hook test adds map_object_effect_pool_acquire,
  // which is hooked and gives a map object's slot instead of an effect's.
  return {"effect_pool_find_free", "effect_pool_spawn_floor_deformation", "effect_spawn_actor_spawner",
          "effect_spawn_curse_projectile", "effect_spawn_darkness_projectile",
          "effect_spawn_emerging_projectile", "effect_spawn_fire_ball", "effect_spawn_fire_wall",
          "effect_spawn_ground_branch_visual", "effect_spawn_homing_projectile", "effect_spawn_light_needle",
          "effect_spawn_lightning_bolt", "effect_spawn_lightning_impact", "effect_spawn_lightning_radial_blast",
          "effect_spawn_map_emitter_projectile", "effect_spawn_map_switch", "effect_spawn_moonlight_projectile",
          "effect_spawn_orbiting_projectile", "effect_spawn_physical_projectile", "effect_spawn_radial_blast",
          "effect_spawn_scatter_projectile", "effect_spawn_swinging_hazard_long",
          "effect_spawn_swinging_hazard_short", "effect_spawn_warp_shimmer", "effect_spawn_wind_cutter"};
}

// Only the field that marks a slot as free is written; the rest of each record keeps what earlier
// tests left. After this, a check for a slot in use refuses every slot until a test claims one.
void free_every_pool() {
  for (QvActor& actor : actor_state.actors) actor.slot_state = QV_ACTOR_SLOT_FREE;
  for (QvMapObject& object : map_object_state.objects) object.object_id = QV_MAP_OBJECT_FREE;
  for (QvEffectRecord& record : effect_state.records) record.type = QV_EFFECT_SLOT_FREE;
}

TEST(FunctionList, CallLayerHoldsItsFunctionsInTheirOwnOrder) {
  const RawCallLayer& layer = qv_call_layer();
  // The same address twice means that the layer is built once, so references and pointers to its
  // rows stay good between calls.
  EXPECT_EQ(&layer, &qv_call_layer());
  EXPECT_EQ(layer.name, "qv.call");
  EXPECT_EQ(layer.cost, 1000u);
  EXPECT_EQ(layer.frames_cost, 1000000u);
  EXPECT_EQ(layer.began, qv_call_began);
  EXPECT_EQ(layer.ended, qv_call_ended);
  EXPECT_TRUE(layer.doc.starts_with("The call layer: the game's functions, called by name"));
  // An assertion, since the last row is read by its index just below.
  ASSERT_EQ(layer.functions.size(), 174u);
  EXPECT_EQ(layer.functions[0].name, "actor_advance_animation_clamped");
  EXPECT_EQ(layer.functions[173].name, "vector_yaw_probe_xz");
  // The functions of the game's own names sit where the table puts them, not where a sort would.
  const char* run[] = {"floor_item_advance_frame", "qv_floor_folder_char", "qv_floor_is_mod", "qv_item_id_valid",
                       "length_square_root", "magic_cast"};
  const auto first = std::find_if(layer.functions.begin(), layer.functions.end(),
                                  [](const RawFunction& f) { return f.name == "floor_item_advance_frame"; });
  ASSERT_NE(first, layer.functions.end());
  for (std::size_t i = 0; i < std::size(run); ++i) EXPECT_EQ(first[static_cast<std::ptrdiff_t>(i)].name, run[i]);

  std::set<std::string_view> names, nil_results;
  // A function's mode is used directly as an index into the three counters, which add up to the
  // whole table: 140 + 16 + 18 = 174.
  int modes[3] = {}, params = 0, in_out = 0, hookable = 0, subjects = 0;
  std::set<std::string_view> checked;
  for (const RawFunction& function : layer.functions) {
    names.insert(function.name);
    ++modes[function.mode];
    params += static_cast<int>(function.params.size());
    EXPECT_EQ(function.doc, "") << function.name;
    EXPECT_NE(function.invoke, nullptr) << function.name;
    // Marks functions whose result is a pool slot or nothing, which a caller sees as nil.
    if (function.result_nil_for_none) nil_results.insert(function.name);
    // qv_hook_index gives a negative number for a name that has no hook, so this counts the
    // functions found in both lists. The shared-row test below reaches the same 135.
    hookable += qv_hook_index(function.name) >= 0;
    if (function.check) checked.insert(function.name);
    for (const RawParam& param : function.params) {
      in_out += param.direction == RAW_IN_OUT;
      EXPECT_FALSE(param.nil_for_none) << function.name;
    }
    // A function works on a bound subject when its first parameter has this name; an empty
    // parameter list is tested first, as it has no first entry.
    subjects += !function.params.empty() && function.params[0].name == "subject";
  }
  // As many different names as rows, so no name is listed twice.
  EXPECT_EQ(names.size(), 174u);
  EXPECT_EQ(modes[RAW_CHANGES_STATE], 140);
  EXPECT_EQ(modes[RAW_ANYWHERE], 16);
  EXPECT_EQ(modes[RAW_RUNS_FRAMES], 18);
  EXPECT_EQ(params, 376);
  EXPECT_EQ(in_out, 2);
  EXPECT_EQ(hookable, 135);
  EXPECT_EQ(subjects, 18);
  // Every effect spawn but the ground branch, the free-record search and the deformation start.
  EXPECT_EQ(nil_results, effect_slot_results());
  EXPECT_EQ(checked, (std::set<std::string_view>{"fixed6_ratio_step", "player_warp_change_floor",
                                                 "player_warp_same_floor"}));
  // A slot parameter without a listed range gets its whole pool, always in force.
  const RawParam& item = callable("floor_item_advance_frame").params[0];
  // There is one type object for each type, so comparing addresses is enough.
  EXPECT_EQ(item.type, &RawTypeOf<long long>::type());
  EXPECT_TRUE(item.limits.has_range);
  EXPECT_EQ(item.limits.range.min, 0);
  // Ranges include both ends, so the upper end is the pool's size less one: 63 for 64 floor items,
  // and likewise 47 for effects and 189 for map objects.
  EXPECT_EQ(item.limits.range.max, 63);
  EXPECT_EQ(callable("effect_update_dispatch").params[0].limits.range.max, 47);
  EXPECT_EQ(callable("map_event_refresh_dialogue_stage").params[0].limits.range.max, 7);
  EXPECT_EQ(callable("map_object_distance_to_point").params[0].limits.range.max, 189);
  EXPECT_EQ(callable("player_select_magic").params[0].limits.note,
            "The player's spells: menu_draw_equipment_names indexes a table of 9 by it. QV_MAGIC_NONE is outside, as "
            "a range is one interval.");
}

TEST(FunctionList, HookLayerFollowsTheListWithItsAllowancesAndResults) {
  const RawHookLayer& layer = qv_hook_layer();
  EXPECT_EQ(&layer, &qv_hook_layer());
  EXPECT_EQ(layer.name, "qv.hook");
  EXPECT_EQ(layer.cost, 1000u);
  EXPECT_EQ(layer.dispatcher, &qv_hook_dispatch);
  // The layer looks at the flag array itself rather than at a copy, so a flag changed in either
  // place is seen in both.
  EXPECT_EQ(layer.active.data(), qv_hook_active);
  ASSERT_EQ(layer.active.size(), 272u);
  ASSERT_EQ(layer.hooks.size(), 272u);
  int allowances[3] = {}, modes[3] = {}, without_result = 0, checked = 0, result_checked = 0;
  std::set<std::string_view> nullable;
  std::vector<std::size_t> may_change;
  std::vector<std::string_view> needs_a_slot;
  for (std::size_t i = 0; i < layer.hooks.size(); ++i) {
    const RawHook& hook = layer.hooks[i];
    // Rows, names and active flags share one order, which lets a position from qv_hook_index serve
    // for all three.
    EXPECT_EQ(hook.function.name, qv_hook_names[i]);
    ++allowances[hook.allowance];
    ++modes[hook.function.mode];
    if (hook.allowance == RAW_ARGUMENTS_MAY_CHANGE) may_change.push_back(i);
    without_result += hook.function.result == nullptr;
    EXPECT_EQ(hook.result_param.name, "result");
    // The result is described like a parameter so that a replacement's answer can be checked the
    // same way. Its type is null when the function gives nothing, which holds for 193 of the 272
    // hooks.
    EXPECT_EQ(hook.result_param.type, hook.function.result);
    checked += hook.function.check != nullptr;
    result_checked += hook.result_param.check != nullptr;
    if (hook.function.result_nil_for_none) {
      nullable.insert(hook.function.name);
      // The function itself may find no free slot, yet here a replacement has to name one. These
      // rows are collected in list order and compared below.
      if (!hook.result_param.nil_for_none) needs_a_slot.emplace_back(hook.function.name);
      EXPECT_TRUE(hook.result_param.limits.has_range);
      EXPECT_EQ(hook.result_param.limits.range.min, 0);
      // The range follows the pool the slot belongs to: 190 map objects for this one function, 48
      // effects for the others.
      EXPECT_EQ(hook.result_param.limits.range.max, hook.function.name == "map_object_effect_pool_acquire" ? 189 : 47);
    } else {
      EXPECT_FALSE(hook.result_param.limits.has_range) << hook.function.name;
    }
    for (const RawParam& param : hook.function.params) EXPECT_FALSE(param.nil_for_none);
  }
  // The three allowances cover the list: 138 + 22 + 112 = 272.
  EXPECT_EQ(allowances[RAW_WATCH_ONLY], 138);
  EXPECT_EQ(allowances[RAW_ARGUMENTS_MAY_CHANGE], 22);
  EXPECT_EQ(allowances[RAW_REPLACEABLE], 112);
  // These are positions in the list, not names: a hook added or removed ahead of one of them
  // shifts it and those after it.
  EXPECT_EQ(may_change, (std::vector<std::size_t>{6, 8, 14, 18, 19, 48, 62, 63, 64, 96, 127, 128, 133, 134, 137, 142,
                                                  143, 146, 220, 227, 233, 234}));
  // 254 + 18 = 272, so no hook has the mode that may run anywhere.
  EXPECT_EQ(modes[RAW_CHANGES_STATE], 254);
  EXPECT_EQ(modes[RAW_RUNS_FRAMES], 18);
  EXPECT_EQ(without_result, 193);
  std::set<std::string_view> pool_results = effect_slot_results();
  pool_results.insert("map_object_effect_pool_acquire");
  EXPECT_EQ(nullable, pool_results);
  // The map's switches and hazards cannot load without their effect: a replacement may not answer none.
  EXPECT_EQ(needs_a_slot, (std::vector<std::string_view>{"effect_pool_find_free", "effect_spawn_map_switch",
                                                         "effect_spawn_orbiting_projectile",
                                                         "effect_spawn_swinging_hazard_long",
                                                         "effect_spawn_swinging_hazard_short"}));
  EXPECT_EQ(checked, 3);
  // The one result with a check of its own is the acquired map object, which must be in use; its
  // slot range alone would also let a free one through.
  EXPECT_EQ(result_checked, 1);
  EXPECT_EQ(layer.hooks[qv_hook_index("map_object_effect_pool_acquire")].result_param.check, qv_call_map_object_in_use);
  // Checked while compiling, which works because qv_hook_index can run on constant names. Each
  // pair are neighbours whose order is easy to get wrong, such as light_needle before
  // lightning_bolt.
  static_assert(qv_hook_index("map_floor1_cross_index") == 133 && qv_hook_index("map_floor_height_for_cell_position") == 134);
  static_assert(qv_hook_index("effect_spawn_light_needle") == 79 && qv_hook_index("effect_spawn_lightning_bolt") == 80);
  static_assert(qv_hook_index("map_resource_path_set_floor") == 148 && qv_hook_index("map_resources_load") == 149);
  // A subject hook describes its subject first, from the same rows as the call.
  const RawHook& dispatch = layer.hooks[qv_hook_index("effect_update_dispatch")];
  ASSERT_EQ(dispatch.function.params.size(), 1u);
  // The range admits any slot from 0 to 47; this check then refuses one whose record is free.
  EXPECT_EQ(dispatch.function.params[0].check, qv_call_effect_in_use);
  EXPECT_EQ(dispatch.function.params[0].limits.range.max, 47);
  EXPECT_EQ(layer.hooks[qv_hook_index("effect_map_collision")].allowance, RAW_ARGUMENTS_MAY_CHANGE);
}

// Walks the call layer and compares each function that also has a hook, field by field, so an
// argument is accepted or refused alike whichever way it comes in. Functions without a hook are
// passed over.
TEST(FunctionList, SharedFunctionsHaveTheSameRowsInBothLayers) {
  int shared = 0;
  for (const RawFunction& call : qv_call_layer().functions) {
    const int index = qv_hook_index(call.name);
    if (index < 0) continue;
    ++shared;
    SCOPED_TRACE(call.name);
    const RawFunction& hook = qv_hook_layer().hooks[static_cast<std::size_t>(index)].function;
    EXPECT_NE(hook.invoke, call.invoke);  // the hook runs the body, the call the game name
    EXPECT_EQ(hook.result, call.result);
    EXPECT_EQ(hook.result_nil_for_none, call.result_nil_for_none);
    EXPECT_EQ(hook.mode, call.mode);
    EXPECT_EQ(hook.check, call.check);
    // An assertion, because the loop below reads both lists by the same index.
    ASSERT_EQ(hook.params.size(), call.params.size());
    for (std::size_t i = 0; i < call.params.size(); ++i) {
      const RawParam &a = call.params[i], &b = hook.params[i];
      EXPECT_EQ(a.name, b.name);
      EXPECT_EQ(a.type, b.type);
      EXPECT_EQ(a.limits.has_range, b.limits.has_range);
      EXPECT_EQ(a.limits.range.min, b.limits.range.min);
      EXPECT_EQ(a.limits.range.max, b.limits.range.max);
      EXPECT_EQ(a.limits.note, b.limits.note);
      EXPECT_EQ(a.limits.read_only, b.limits.read_only);
      EXPECT_EQ(a.direction, b.direction);
      EXPECT_EQ(a.check, b.check);
    }
  }
  EXPECT_EQ(shared, 135);
}

// The checks read live state: the data folder, the current floor and the pools. All of it is set
// up first, with actor 3 as the only slot in use, so each refusal has a single known cause.
TEST(FunctionList, ChecksRefuseWithTheirTexts) {
  qvtest::TempDir world;
  qvtest::make_world_tree(world.path(), qvtest::TreeLanguage::English, 6);
  // Floor 4 keeps its place in the enumeration and loses its files, which separates the answer
  // about missing data from the one about a value that is no floor.
  std::filesystem::remove_all(world / "QV" / "B4");  // a floor the data lacks
  ASSERT_TRUE(qv::data_files_set_root(world.path().c_str()));
  free_every_pool();
  // The cases that must pass with an actor use slot 3; slots 2 and 4 stay free and are refused.
  actor_state.actors[3].slot_state = QV_ACTOR_SLOT_DYNAMIC;
  player_state.progress_state.current_floor = static_cast<QvFloorId>(3);
  struct Case {
    const char* function;
    std::initializer_list<std::int64_t> values;
    // Empty when the arguments must pass. Otherwise the whole text has to match, names and range
    // included.
    std::string error;
  };
  // Order shows in the warps: floor 4 with variant 1 is refused for the variant although its files
  // are missing too, and 6 fails as an enumeration value before the warp's own check sees it.
  // fixed6_ratio_step divides the value times 64 by the span plus one: 33554432 * 64 is
  // 2147483648, one too many for 32 bits. The negative value fits at -2147483648, but a span of -2
  // divides it by -1 and the quotient does not fit.
  const Case cases[] = {
      {"player_warp_change_floor", {1, 0}, ""},
      {"player_warp_change_floor", {5, 3}, ""},
      {"player_warp_change_floor", {5, 0}, "player_warp_change_floor: that floor has no such variant on the disc"},
      {"player_warp_change_floor", {4, 1}, "player_warp_change_floor: that floor has no such variant on the disc"},
      {"player_warp_change_floor", {4, 0}, "player_warp_change_floor: that floor's files are not in the game data"},
      {"player_warp_change_floor", {255, 0}, "player_warp_change_floor: that is not a floor"},
      {"player_warp_change_floor", {6, 0}, "6 is not a value of player_warp_change_floor(floor)"},
      {"player_warp_same_floor", {1, 10, 10}, "player_warp_same_floor: only floor 5 has variants to warp between"},
      {"player_equip_weapon", {255}, ""},
      {"player_equip_weapon", {11}, ""},
      {"player_equip_weapon", {13}, "player_equip_weapon(weapon_id): that item is not a weapon"},
      {"player_equip_weapon", {81}, "player_equip_weapon(weapon_id): that item is not a weapon"},
      {"actor_try_select_profiled_action", {3, 0, 0, 56, 0}, ""},
      {"actor_try_select_profiled_action", {3, 0, 0, 25, 0},
       "actor_try_select_profiled_action(effect_code): that effect code's kind has no action profile"},
      {"actor_try_select_profiled_action", {4, 0, 0, 24, 0},
       "actor_try_select_profiled_action(subject): that actor's slot is free"},
      {"actor_apply_damage", {2, 0, 0, 0, 0, 0, 0, 0, 0}, "actor_apply_damage(actor_index): that actor's slot is free"},
      {"actor_set_action", {128, 0}, "128 is out of range for actor_set_action(actor) (0 to 127)"},
      {"actor_set_action", {-1, 0}, "-1 is out of range for actor_set_action(actor) (0 to 127)"},
      {"map_object_distance_to_point", {189, 0, 0, 0}, "map_object_distance_to_point(object): that map object's slot is free"},
      {"effect_update_dispatch", {47}, "effect_update_dispatch(subject): that effect's slot is free"},
      {"effect_has_visual", {47}, ""},  // no in-use test: any record of the pool
      {"effect_pool_spawn_floor_deformation", {0, 32767, 150, 800, 43, 70},
       "32767 is out of range for effect_pool_spawn_floor_deformation(segment_count) (0 to 5)"},
      {"effect_pool_spawn_floor_deformation", {5, 1, 150, 800, 43, 70},
       "5 is out of range for effect_pool_spawn_floor_deformation(first_segment) (0 to 4)"},
      {"fixed6_ratio_step", {100, 99}, ""},
      {"fixed6_ratio_step", {1, -1}, "fixed6_ratio_step: a span of -1 divides by zero"},
      {"fixed6_ratio_step", {33554432, 5}, "fixed6_ratio_step: the value times 64 does not fit in 32 bits"},
      {"fixed6_ratio_step", {-33554432, -2}, "fixed6_ratio_step: the quotient does not fit in 32 bits"},
      {"fixed6_ratio_step", {1, 2147483647}, "fixed6_ratio_step: the span plus one does not fit in 32 bits"},
      {"map_saved_floor", {21}, ""},
      {"map_saved_floor", {0}, "0 is out of range for map_saved_floor(floor) (1 to 21)"},
      {"map_saved_floor", {22}, "22 is out of range for map_saved_floor(floor) (1 to 21)"},
      {"qv_floor_folder_char", {255}, "255 is out of range for qv_floor_folder_char(floor) (1 to 5)"},
      {"radial_damage_attenuated_scale", {524288, 1, 0, 0},
       "524288 is out of range for radial_damage_attenuated_scale(distance) (0 to 524287)"},
      {"radial_damage_attenuated_scale", {0, 0, 0, 0},
       "0 is out of range for radial_damage_attenuated_scale(radius) (1 to 4294967295)"},
      {"menu_open_shop", {0}, "0 is out of range for menu_open_shop(shop_bank) (1 to 2)"},
      {"talk_show_dialogue_page", {1, 0, 100, 0}, "100 is out of range for talk_show_dialogue_page(character_id) (0 to 99)"},
      {"talk_show_dialogue_page", {255, 0, 1, 0}, ""},  // the page itself shows nothing for it
      {"actor_update_effect_action", {3, 3}, "3 is out of range for actor_update_effect_action(effect_slot) (0 to 2)"},
  };
  for (const Case& c : cases) EXPECT_EQ(refusal(c.function, c.values), c.error) << c.function;
  // The same function was refused on floor 3 above. The check reads the floor at the time of the
  // call, so on floor 5 it goes on to look at the variant: 0 does not exist there and 3 does.
  player_state.progress_state.current_floor = static_cast<QvFloorId>(5);
  EXPECT_EQ(refusal("player_warp_same_floor", {0, 10, 10}),
            "player_warp_same_floor: that floor has no such variant on the disc");
  EXPECT_EQ(refusal("player_warp_same_floor", {3, 99, 0}), "");
}

// An item parameter keeps its enumeration's name and takes every id the game's item check takes:
// unnamed ones of the game (12, 18) and the ids mods add from 160, in calls and in hooks' arguments.
TEST(FunctionList, ItemParametersTakeEveryItemTheGameTakes) {
  const char* const functions[] = {"player_use_item",       "player_item_is_equipped",  "player_equip_weapon",
                                   "player_set_equipment_slot", "item_pickup_confirm",  "menu_draw_item_detail",
                                   "menu_draw_pickup_preview",  "menu_item_model_preview", "menu_load_item_model",
                                   "menu_map_viewer",           "menu_confirm_pickup"};
  struct Case {
    std::int64_t id;
    // An expected text starting with a bracket is the rest of the message after the function's
    // name. Other texts are only a beginning, as the message goes on with the names of function
    // and parameter.
    std::string error;  // of most functions; player_equip_weapon takes weapons only
    std::string weapon_error;
  };
  const std::string not_weapon = "(weapon_id): that item is not a weapon";
  // 12 passes everywhere as it is a weapon too; 18 and 79 are items but no weapons. 160, 170 and
  // 254 lie in the range for mods. 100 fits the range but is no item, while 256 already fails the
  // range, so the two get different texts.
  const Case cases[] = {
      {12, "", ""},
      {18, "", not_weapon},
      {79, "", not_weapon},
      {160, "", not_weapon},
      {170, "", not_weapon},
      {254, "", not_weapon},
      {100, "100 is not a value of ", "100 is not a value of "},  // neither named nor an item
      {256, "256 is out of range for ", "256 is out of range for "},
  };
  for (const char* name : functions) {
    const int index = qv_hook_index(name);
    // Each of these functions must have a hook, as a negative index would be turned into a huge
    // one on the next line.
    ASSERT_GE(index, 0) << name;
    const RawFunction& hook = qv_hook_layer().hooks[static_cast<std::size_t>(index)].function;
    std::vector<const RawFunction*> layers{&hook};
    // Not each hooked function can be called as well, so the row of the call layer joins only when
    // there is one. The pointers stay good because both layers are built once.
    for (const RawFunction& call : qv_call_layer().functions)
      if (call.name == name) layers.push_back(&call);
    for (const RawFunction* function : layers) {
      // The item is the first parameter of all these functions, whatever it is named.
      const RawParam& item = function->params[0];
      EXPECT_EQ(item.type, &RawTypeOf<QvObjectId>::type()) << name;
      for (const Case& c : cases) {
        SCOPED_TRACE(std::string(name) + " " + std::to_string(c.id));
        const std::vector<RawValue> values = ints({c.id});
        // Checks the first parameter alone, so the loop needs no values for the others. This also
        // leaves out checks of the function as a whole.
        const std::string error = raw_check_values(name, function->params.first(1), values, {}).error;
        const std::string& expected = std::string_view(name) == "player_equip_weapon" ? c.weapon_error : c.error;
        if (expected.empty()) {
          EXPECT_EQ(error, "");
        } else if (expected.starts_with("(")) {
          EXPECT_EQ(error, name + expected);
        } else {
          EXPECT_TRUE(error.starts_with(expected)) << error;
        }
      }
    }
  }
  // A map object and none are no items to pick up; the other functions take none.
  EXPECT_EQ(refusal("menu_confirm_pickup", {255}), "menu_confirm_pickup(item_id): that is not an item");
  EXPECT_EQ(refusal("menu_confirm_pickup", {139}), "menu_confirm_pickup(item_id): that is not an item");
  EXPECT_EQ(refusal("player_use_item", {255}), "");
  // The hook of a replaced use gets a mod's item unchanged, and may hand one on.
  const RawFunction& use = qv_hook_layer().hooks[static_cast<std::size_t>(qv_hook_index("player_use_item"))].function;
  // The second list holds the values the game passed and the first those handed on, so here item 3
  // is replaced by 170.
  EXPECT_EQ(raw_check_arguments(use, ints({170}), ints({3})).error, "");
  EXPECT_EQ(raw_check_arguments(use, ints({12}), ints({3})).error, "");
}

TEST(FunctionList, CallsRunTheGameFunctionsAndTheComputedOnes) {
  // The seed fixes the sequence. One step gives 1 * 1103515245 + 12345 = 1103527590; random_next
  // returns its bits from 16 up, cut to 15, which is 16838, and random_peek then shows the whole
  // number. The two calls must stay in this order.
  qv::random_seed(1);
  EXPECT_EQ(call_one("random_next", {}), 16838);
  EXPECT_EQ(call_one("random_peek", {}), 1103515245 + 12345);
  struct Case {
    const char* function;
    std::initializer_list<std::int64_t> values;
    // A boolean result is compared as 0 or 1.
    std::int64_t result;
  };
  constexpr std::int64_t lowest = std::numeric_limits<std::int32_t>::min();
  constexpr std::int64_t highest = std::numeric_limits<std::int32_t>::max();
  // A full turn is 4096, so an angle of 2049 is 4096 - 2049 = 2047 away from zero, and 6000 is
  // 6000 - 4096 = 1904. A placement cell is 2000 wide: 3 * 2000 - 500 = 5500. Damage falls evenly
  // from 4096 at the centre to 1024 at the radius, so 1000 of 2000 gives 4096 - 1536 = 2560. Past
  // the radius it goes on falling and is kept in 16 bits: at 3000 it is -512, read as 65024. A
  // span of 99 gives 100 * 64 / 100 + 1 = 65, and gold is 44 + 1 * 256 = 300.
  const Case cases[] = {
      {"angle_error_magnitude", {0}, 0},      {"angle_error_magnitude", {2048}, 2048},
      {"angle_error_magnitude", {2049}, 2047}, {"angle_error_magnitude", {-1}, 1},
      {"angle_error_magnitude", {4096}, 0},   {"angle_error_magnitude", {-2048}, 2048},
      {"angle_error_magnitude", {6000}, 1904},
      {"map_placement_axis_position", {3, -500}, 5500}, {"map_placement_axis_position", {0, -1}, -1},
      {"radial_damage_attenuated_scale", {0, 2000, 1024, 4096}, 4096},
      {"radial_damage_attenuated_scale", {1000, 2000, 1024, 4096}, 2560},
      {"radial_damage_attenuated_scale", {2000, 2000, 1024, 4096}, 1024},
      {"radial_damage_attenuated_scale", {3000, 2000, 1024, 4096}, 65024},
      {"radial_damage_attenuated_scale", {32000, 2000, 0, 4096}, 4096},
      {"fixed6_ratio_step", {100, 99}, 65}, {"fixed6_ratio_step", {5, 0}, 321}, {"fixed6_ratio_step", {-100, 99}, -63},
      {"vector_xz_to_angle", {0, 0}, 1024}, {"vector_xz_to_angle", {5, 0}, 3072},
      {"vector_xz_to_angle", {1000, 1000}, 2559}, {"vector_xz_to_angle", {0, 1}, 2049},
      {"angle_cosine", {0}, 4096}, {"angle_sine", {1024}, 4096},
      {"angle_shortest_delta", {0, 4095}, -1}, {"angle_shortest_delta", {0, 2048}, -2048},
      {"length_square_root", {16777216}, 4096}, {"fixed_vector2_length", {3000, 4000}, 4984},
      {"qv_floor_folder_char", {1}, '1'}, {"qv_floor_folder_char", {5}, '5'},
      {"qv_floor_is_mod", {6}, 1}, {"qv_floor_is_mod", {22}, 0},
      {"qv_item_id_valid", {160}, 1}, {"qv_item_id_valid", {80}, 0}, {"qv_item_id_valid", {-1}, 0},
      {"actor_effect_kind_from_payload", {3}, 3}, {"map_attack_height", {0}, 0},
      // A link crosses as its six fields; these are the bytes 5, 255, 7, 255, 0, 0, 255, 255.
      {"map_container_item", {5, 255, 0xFF07, 0, 255, 255, QV_MAP_OBJECT_OP_ITEM_CONTAINER, 2}, 7},
      {"map_container_item", {5, 255, 0xFF07, 0, 255, 255, QV_MAP_OBJECT_OP_HINGED_CONTAINER, 1}, 7},
      {"map_object_gold_amount", {44, 1, 0, 0, 255, 255}, 300},
      {"map_object_effect_id", {0, 0, 9, 0, 255, 255}, 9},
  };
  for (const Case& c : cases) {
    const RawCallResult result = raw_call(qv_call_layer(), c.function, ints(c.values));
    ASSERT_EQ(result.error, "") << c.function;
    // An assertion, as the first value is read right after it.
    ASSERT_EQ(result.values.size(), 1u) << c.function;
    const RawValue& value = result.values[0];
    // Index 1 is the boolean; asking a variant for the wrong type would throw, so the index is
    // looked at first.
    const std::int64_t got = value.index() == 1 ? std::get<bool>(value) : std::get<std::int64_t>(value);
    EXPECT_EQ(got, c.result) << c.function;
  }
  // The functions that may run anywhere take every value of their types without overflowing.
  for (const std::int64_t a : {lowest, highest, std::int64_t{0}})
    for (const std::int64_t b : {lowest, highest, std::int64_t{-1}}) {
      // The two loops give nine pairs from the ends of the 32-bit range, with 0 and -1 as the
      // inner values. -1 matters as negating or dividing the lowest number by it does not fit. The
      // results are not compared; the calls must come back without an error.
      EXPECT_EQ(raw_call(qv_call_layer(), "fixed_vector2_length", ints({a, b})).error, "");
      EXPECT_EQ(raw_call(qv_call_layer(), "fixed_vector3_length", ints({a, b, a})).error, "");
      EXPECT_EQ(raw_call(qv_call_layer(), "vector_xz_to_angle", ints({a, b})).error, "");
      EXPECT_EQ(raw_call(qv_call_layer(), "color_lerp_rgb555", ints({65535, 0, a})).error, "");
      EXPECT_EQ(raw_call(qv_call_layer(), "vector_yaw_probe_xz", ints({a, b, a, 0, -32768, b})).error, "");
    }
  // A probe straight ahead adds the reach along z.
  const RawCallResult probe = raw_call(qv_call_layer(), "vector_yaw_probe_xz", ints({100, 7, 200, 0, 0, 1000}));
  ASSERT_EQ(probe.error, "");
  // The call takes the four vector fields, then the yaw and the reach. Only x and z come back: x
  // stays 100 with a yaw of 0, and z is 200 + 1000 = 1200. The height of 7 is not among the
  // results.
  EXPECT_TRUE(raw_same_value(probe.values[0], std::int64_t{100}));
  EXPECT_TRUE(raw_same_value(probe.values[1], std::int64_t{1200}));
  // A saved floor comes back as its bytes.
  map_saved_floor(2).records[1689] = 77;
  const RawCallResult floor = raw_call(qv_call_layer(), "map_saved_floor", ints({2}));
  ASSERT_EQ(floor.error, "");
  // Byte 1689 was set to 77 through the reference that map_saved_floor returns. Finding it as the
  // last value shows that the record crosses whole, up to its end.
  ASSERT_EQ(floor.values.size(), std::size_t{QV_MAP_SAVED_FLOOR_BYTES});
  EXPECT_TRUE(raw_same_value(floor.values.back(), std::int64_t{77}));
  // Put back to zero because the saved floors are global and outlive this test.
  map_saved_floor(2).records[1689] = 0;
  // A floor item's frame steps and wraps at its frame count.
  QvFloorItem& item = game_graphics_runtime.floor_items[63];
  item.frame_count = 4;
  // With four frames, 2 steps to 3 and 3 wraps to 0. Starting from 255, beyond the count, also
  // ends at 0, so a stray frame number is brought back into range by one step.
  for (const auto& [from, to] : {std::pair{2, 3}, {3, 0}, {255, 0}}) {
    item.animation_frame = static_cast<std::uint8_t>(from);
    EXPECT_EQ(raw_call(qv_call_layer(), "floor_item_advance_frame", ints({63})).error, "");
    EXPECT_EQ(item.animation_frame, to);
  }
}

// The current actor and effect are global, and game code reads them without being told which one
// is meant. Whatever binds a subject for a while has to restore the earlier one, or the code that
// runs next would work on the wrong record.
TEST(FunctionList, SubjectCallsAndGuardsPutTheBindingBack) {
  free_every_pool();
  actor_bind_current(nullptr);
  {
    // The guard binds in its constructor and restores in its destructor, so the closing brace is
    // what puts the old binding back. Pointer and index change together: record 5 of the pool has
    // index 5.
    QvBoundActor bound(&actor_state.actors[5]);
    EXPECT_EQ(actor_state.current_actor, &actor_state.actors[5]);
    EXPECT_EQ(actor_state.current_index, 5);
  }
  EXPECT_EQ(actor_state.current_actor, nullptr);
  // Unbound has an index of its own, so that it is not mistaken for actor 0.
  EXPECT_EQ(actor_state.current_index, QV_ACTOR_NO_INDEX);
  // With no effect current, a null record binds nothing and the null pair comes back.
  effect_state.current_record = nullptr;
  effect_state.current_magic = nullptr;
  {
    // A null record is allowed and leaves the pair null. This guard is still alive when the next
    // one binds; they end in reverse order, each restoring what it found.
    QvBoundEffect none(nullptr);
    EXPECT_EQ(effect_state.current_record, nullptr);
    // The kind is set before binding because the guard also fills current_magic, which must not
    // come out null for this record.
    effect_state.records[2].kind = static_cast<QvEffectKind>(0);
    QvBoundEffect bound(&effect_state.records[2]);
    EXPECT_EQ(effect_state.current_record, &effect_state.records[2]);
    EXPECT_NE(effect_state.current_magic, nullptr);
  }
  EXPECT_EQ(effect_state.current_record, nullptr);
  EXPECT_EQ(effect_state.current_magic, nullptr);
  // A refused subject call leaves the binding as it was.
  actor_bind_current(&actor_state.actors[1]);
  // Slot 9 is free, so the check refuses it before anything is bound, and actor 1 stays current.
  EXPECT_NE(raw_call(qv_call_layer(), "actor_apply_horizontal_movement", ints({9})).error, "");
  EXPECT_EQ(actor_state.current_actor, &actor_state.actors[1]);
  // Unbound again so that no later test starts with this actor.
  actor_bind_current(nullptr);
}
}  // namespace

namespace {
std::vector<RawValue> run_hook(std::string_view name, const std::vector<RawValue>& values) {
  std::vector<RawValue> results;
  // Goes straight to the hook's invoker and skips the checks, so callers must pass values that
  // would pass them. The name must be in the hook list too: its index is used without a test for a
  // negative one.
  raw_run_checked(qv_hook_layer().hooks[static_cast<std::size_t>(qv_hook_index(name))].function, values, results);
  return results;
}

TEST(FunctionList, HookInvokersRunTheBodiesOnCheckedValues) {
  free_every_pool();
  EXPECT_TRUE(run_hook("actor_pool_clear", {}).empty());
  // A pool record's result is its slot, or -1 when the body finds none.
  for (QvEffectRecord& record : effect_state.records) record.type = static_cast<QvEffectType>(0);
  // All records have type 0 at this point, which counts as taken, so the search finds nothing and
  // answers -1.
  std::vector<RawValue> found = run_hook("effect_pool_find_free", {});
  ASSERT_EQ(found.size(), 1u);
  EXPECT_TRUE(raw_same_value(found[0], std::int64_t{-1}));
  // One free record among the taken ones leaves 7 as the only possible answer.
  effect_state.records[7].type = QV_EFFECT_SLOT_FREE;
  found = run_hook("effect_pool_find_free", {});
  ASSERT_EQ(found.size(), 1u);
  EXPECT_TRUE(raw_same_value(found[0], std::int64_t{7}));
  // A struct result gives its leaves in field order.
  player_state.camera_position = VECTOR{1, -2, 3, 0};
  const std::vector<RawValue> eyes = run_hook("actor_player_eyes", ints({4242}));
  // A VECTOR has four fields, so four values come back and the second is vy, the -2 set above.
  ASSERT_EQ(eyes.size(), 4u);
  EXPECT_TRUE(raw_same_value(eyes[1], std::int64_t{-2}));
  // A subject hook binds its subject for the body and puts the game's binding back.
  actor_state.actors[3].slot_state = QV_ACTOR_SLOT_DYNAMIC;
  // The game's binding is actor 1 and the hook's subject is actor 3. They differ on purpose: a
  // binding that was not put back would show up as actor 3 at the end.
  actor_bind_current(&actor_state.actors[1]);
  const std::vector<RawValue> targets = run_hook("actor_targets_this_player", ints({3}));
  ASSERT_EQ(targets.size(), 1u);
  // Index 1 means a boolean came back; whether it is true is left open, as the binding is what
  // this part is about.
  EXPECT_EQ(targets[0].index(), 1u);
  EXPECT_EQ(actor_state.current_actor, &actor_state.actors[1]);
  actor_bind_current(nullptr);
}
}  // namespace
