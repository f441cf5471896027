// src/game/items/item_use.h: the special items used from the in-game menu, the mirror's pictures, the warp
// shimmer, warps between and within floors with the warp cells that trigger them, and the creature
// that changes into another.
#pragma once
#include <cstdint>

#include "src/game/map/map_grids.h"
#include "src/game/map/object_id.h"
#include "src/lib/console_types.h"

struct QvActor;
struct QvMapEvent;

enum QvWarpShimmerMode : std::int32_t {
  QV_WARP_SHIMMER_GROW_REMOVE = 0,
  QV_WARP_SHIMMER_SHRINK_REMOVE = 1,
  QV_WARP_SHIMMER_GROW_KEEP = 2,
};

constexpr int QV_BUILTIN_FLOOR_COUNT = 5;
constexpr int QV_IMAGE_PATH_TEMPLATE_BYTES = 16;

// The entry cell (column x, row z) of floors 1 to 5.
struct QvFloorEntryCell {
  std::uint8_t x, z;
};
extern QvFloorEntryCell floor_entry_cells[QV_BUILTIN_FLOOR_COUNT];
// "ENE0/EI00.TIM": character 3 the floor digit, 7 and 8 the definition id.
extern char enemy_info_image_path_template[QV_IMAGE_PATH_TEMPLATE_BYTES];
// "PRSN/PER00.TIM": characters 8 and 9 the character id.
extern char person_image_path_template[QV_IMAGE_PATH_TEMPLATE_BYTES];
// The colour matrix the transformation scene blends toward.
extern MATRIX actor_transform_color_matrix;

void player_use_item(QvObjectId id);  // trampoline
void qv_game_player_use_item(QvObjectId id);
void actor_show_info_image(const QvActor* actor);
void map_event_show_person_image(const QvMapEvent* event);

// A modal shimmer of 48 frames around the point.
void player_warp_shimmer(QvWarpShimmerMode mode, VECTOR* point);  // trampoline
void qv_game_player_warp_shimmer(QvWarpShimmerMode mode, VECTOR* point);
void player_warp_change_floor(std::int32_t floor, std::uint8_t variant);  // trampoline; QvFloorId, QvMapVariant
void qv_game_player_warp_change_floor(std::int32_t floor, std::uint8_t variant);
void player_warp_same_floor(std::uint8_t variant, std::int32_t column, std::int32_t row);  // trampoline
void qv_game_player_warp_same_floor(std::uint8_t variant, std::int32_t column, std::int32_t row);
void player_warp_to_floor_entry();  // trampoline
void qv_game_player_warp_to_floor_entry();
// Run when the player enters a warp cell; true when the game is completed.
bool player_warp_trigger_update();  // trampoline
bool qv_game_player_warp_trigger_update();
void actor_transform_definition5_to6(QvActor* actor);  // trampoline
void qv_game_actor_transform_definition5_to6(QvActor* actor);

void player_use_item_reset_module_state();
void player_warp_reset_module_state();
