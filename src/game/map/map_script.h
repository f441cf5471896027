// src/game/map/map_script.h: the interact button's dispatch over what lies ahead (talking characters,
// doors, containers, keys, pickups, signs, fountains, save points, switches), the talks and
// exchanges, and each floor's ambient and action scripts and scenes.
#pragma once
#include <cstdint>

#include "src/game/render/camera_path.h"
#include "src/game/map/object_id.h"
#include "src/lib/console_types.h"

struct QvMapEvent;
struct QvMapObject;

constexpr int QV_MAP_SCREEN_IMAGE_PATH_BYTES = 16;
constexpr int QV_MAP_FLOOR5_CAMERA_PATH_POINTS = 2;

// What lies in front of the player (map_player_front).
enum QvMapFront : int {
  QV_MAP_FRONT_FREE = 0,
  QV_MAP_FRONT_BLOCKED = 1,
  QV_MAP_FRONT_INTERACTIVE = 2,
};

extern VECTOR map_floor1_sound_position;
extern MATRIX map_transfer_light_matrix;
// The weapon scene's path: one point, then the end marker.
extern QvCameraPathPoint map_floor5_camera_path[QV_MAP_FLOOR5_CAMERA_PATH_POINTS];
// The sign picture's name; characters 5, 8, 9 and 10 stay as last written.
extern char map_screen_image_path[QV_MAP_SCREEN_IMAGE_PATH_BYTES];

// Interaction, run when interact is newly pressed; the camera pitch turns while a lid opens.
void map_interaction_dispatch(const VECTOR* position, SVECTOR* rotation);
int map_player_front(const VECTOR* position, const SVECTOR* rotation);  // QvMapFront
void map_event_interact(QvMapEvent* event);
// Offers the container's four items (operation 8: link bytes 1..4; 9: bytes 0..3); true when any
// byte held an item.
bool map_take_container_items(QvMapObject* object, int operation);
bool map_unlock_with_carried_key(QvMapObject* object);
void map_show_screen_image(int group, int number);

// Hookable: callers use these names; the trampolines own them.
int actor_pool_find_at_tile(std::uint8_t column, std::uint8_t row);
int qv_game_actor_pool_find_at_tile(std::uint8_t column, std::uint8_t row);
int map_floor1_cross_index();
int qv_game_map_floor1_cross_index();
void map_ambient_script_floor1();
void qv_game_map_ambient_script_floor1();
void map_ambient_script_floor2();
void qv_game_map_ambient_script_floor2();
void map_ambient_script_floor3();
void qv_game_map_ambient_script_floor3();
void map_ambient_script_floor4();
void qv_game_map_ambient_script_floor4();
void map_ambient_script_floor5();
void qv_game_map_ambient_script_floor5();
void map_action_script_floor1();
void qv_game_map_action_script_floor1();
void map_action_script_floor2();
void qv_game_map_action_script_floor2();
void map_action_script_floor3();
void qv_game_map_action_script_floor3();
void map_action_script_floor4();
void qv_game_map_action_script_floor4();
void map_action_script_floor5();
void qv_game_map_action_script_floor5();

// The current floor's action script (floors 1..5; none elsewhere).
void map_run_action_script();
void map_floor2_event_transfer_fade();
void map_floor5_weapon_transform_cutscene();
void map_scripts_reset_module_state();
