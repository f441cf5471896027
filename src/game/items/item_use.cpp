// src/game/items/item_use.cpp: the special items used from the in-game menu (keys, seal stones, staffs,
// the mirror, the harp, the magic stone) and the mirror's pictures.
#include "src/game/items/item_use.h"

#include <cstring>

#include "port/ext/mods/mod_content.h"
#include "port/ext/online/online.h"
#include "src/game/actors/actor_pool.h"
#include "src/game/session/audio.h"
#include "src/game/effects/effect_pool.h"
#include "src/game/items/item_stock.h"
#include "src/game/map/map_event_pool.h"
#include "src/game/map/map_object_actions.h"
#include "src/game/map/map_script.h"
#include "src/game/session/notify.h"
#include "src/game/render/play_picture.h"
#include "src/game/player/player.h"
#include "src/game/render/render_frame.h"
#include "src/lib/fixed_math.h"
#include "src/lib/restore_initial_value.h"

// Turns the id of an item chosen in the menu into its effect on the world. The entry point
// projects a probe point ahead of the camera and picks a handler by id. The key and socket
// handlers walk the map objects around that point, the mirror searches a cone from the eye, and
// the harp looks at the current floor and the running effects. Handlers return nothing and report
// failure as a notification. Picture paths are written into the two global templates, which the
// reset function puts back.
char enemy_info_image_path_template[QV_IMAGE_PATH_TEMPLATE_BYTES] = "ENE0/EI00.TIM";
char person_image_path_template[QV_IMAGE_PATH_TEMPLATE_BYTES] = "PRSN/PER00.TIM";

namespace {

constexpr std::uint8_t QV_OBJECT_GRAVESTONE = 89;
constexpr int QV_PROBE_DISTANCE = 1000;
constexpr int QV_PROBE_REACH = 800;
constexpr int QV_MIRROR_RANGE = 6000;
// Angles run 4096 to a full turn, so 341 is about 30 degrees.
constexpr int QV_MIRROR_TOLERANCE = 341;
constexpr int QV_SOUND_GRAVESTONE = 7;
constexpr int QV_SOUND_HARP = 8;
constexpr int QV_SOUND_UNLOCK = 12;

void nothing_happens() { notify_enqueue(QV_NOTIFICATION_NOTHING_HAPPENS, 0); }

void play_sound(int entry, short volume) { sound_ref_play(audio_playback(), gameplay_sound_refs[entry], volume); }

// The lids, the gravestone, the gates and the doors.
bool takes_a_key(std::uint8_t object_id) {
  return object_id == 81 || object_id == 83 || object_id == 85 || object_id == QV_OBJECT_GRAVESTONE ||
         (object_id >= 117 && object_id <= 122);
}

// Every object whose interaction area holds the probe point, in slot order.
template <class Visit>
void for_each_object_at(std::int32_t x, std::int32_t z, Visit visit) {
  // The pool search yields one slot at a time, so each round resumes one past the last hit: a
  // match in slot 5 restarts the search at 6. A negative slot means no further match.
  for (int start = 0; start < QV_MAP_OBJECT_POOL_SIZE;) {
    const int slot = map_object_pool_find_interaction_from(start, x, z, QV_PROBE_REACH);
    if (slot < 0 || slot >= QV_MAP_OBJECT_POOL_SIZE) return;
    visit(map_object_state.objects[slot]);
    start = slot + 1;
  }
}

// The lock is the object's link id, which holds the id of the key that fits; setting it to the
// none value is what unlocks the object. The key itself stays in the stock.
void use_key(std::uint8_t key, std::int32_t x, std::int32_t z) {
  const int yaw = player_state.camera_rotation.vy;
  bool answered = false;  // an object was unlocked or refused the key
  for_each_object_at(x, z, [&](QvMapObject& object) {
    if (!takes_a_key(object.object_id)) return;
    // A gravestone also needs the right facing: with its rotation at 0 the camera yaw must lie
    // near 2048, a half turn, within about 1707 to 2389. Other lockable objects accept any yaw.
    if (object.object_id == QV_OBJECT_GRAVESTONE && !angle_within_tolerance(yaw, 2048 - object.rotation.vy, 341)) return;
    if (object.link.link_id == QV_MAP_OBJECT_LINK_NONE) {
      nothing_happens();
      return;
    }
    // Set before the keys are compared, so that a refused key counts as an answer and the closing
    // message is not queued on top of the refusal.
    answered = true;
    if (object.link.link_id != key) {
      notify_enqueue(QV_NOTIFICATION_KEY_DOES_NOT_FIT, 0);
      return;
    }
    object.link.link_id = QV_MAP_OBJECT_LINK_NONE;
    play_sound(QV_SOUND_UNLOCK, 110);
    qv::online_sound_made(qv::ONLINE_SOUND_UNLOCK);
    if (object.object_id == QV_OBJECT_GRAVESTONE) {
      play_sound(QV_SOUND_GRAVESTONE, 127);
      qv::online_sound_made(qv::ONLINE_SOUND_GRAVESTONE);
    }
  });
  if (!answered) nothing_happens();
}

// A socket is an object whose own id equals the item's id, so no table pairs the two. Its link id
// names what gets triggered.
void use_socket_item(std::uint8_t item, std::int32_t x, std::int32_t z) {
  bool used = false;
  for_each_object_at(x, z, [&](QvMapObject& object) {
    if (object.object_id != item) return;
    if (object.link.link_id == QV_MAP_OBJECT_LINK_NONE) {
      nothing_happens();
      return;
    }
    item_stock[QV_ITEM_STOCK_PLAYER][item] = 0;
    // The link must fire before it is cleared, since its id is the argument. Once cleared, the
    // socket cannot be triggered again by this path.
    map_object_pool_trigger_link(object.link.link_id);
    object.link.link_id = QV_MAP_OBJECT_LINK_NONE;
    used = true;
  });
  if (!used) nothing_happens();
}

// Creatures take precedence: map events are searched only when no creature lies in the cone. The
// distance is filled in by the searches but not used here.
void use_mirror() {
  const VECTOR& eye = player_state.camera_position;
  const std::int16_t yaw = player_state.camera_rotation.vy;
  int distance = 0;
  if (const QvActor* actor = actor_pool_find_target_in_cone(eye, yaw, QV_MIRROR_RANGE, QV_MIRROR_TOLERANCE, &distance)) {
    actor_show_info_image(actor);
  } else if (const QvMapEvent* event =
                 map_event_pool_find_target_in_cone(eye, yaw, QV_MIRROR_RANGE, QV_MIRROR_TOLERANCE, &distance)) {
    map_event_show_person_image(event);
  } else {
    nothing_happens();
  }
}

void use_harp() {
  // One floor deformation may run at a time, so a live record of that kind blocks the harp. The
  // free check comes along because a freed slot can still hold its old kind.
  for (const QvEffectRecord& record : effect_state.records) {
    if (record.type != QV_EFFECT_SLOT_FREE && record.kind == QV_EFFECT_KIND_FLOOR_DEFORMATION) {
      nothing_happens();
      return;
    }
  }
  switch (player_state.progress_state.current_floor) {
    case 3: effect_pool_spawn_floor_deformation(4, 1, 150, 800, 88, 270); break;
    case 2: effect_pool_spawn_floor_deformation(0, 4, 150, 800, 43, 70); break;
    // Returning here keeps the harp silent on floors where it has no effect.
    default: nothing_happens(); return;
  }
  play_sound(QV_SOUND_HARP, 127);
  qv::online_sound_made(qv::ONLINE_SOUND_HARP);
}

// Keeps the lowest decimal digit, so a two-digit number is written as digit(n / 10) and digit(n):
// 11 gives '1' and '1', 7 gives '0' and '7'.
char digit(int value) { return static_cast<char>('0' + value % 10); }

void show_picture(const char* path) {
  render_frame(nullptr, nullptr);
  render_frame(nullptr, nullptr);
  screen_show_image_until_input(path);
}

}  // namespace

void qv_game_player_use_item(QvObjectId id) {
  if (qv::extra_item_is(id)) return;  // the mods' item layer uses it
  const int yaw = player_state.camera_rotation.vy;
  // Sine and cosine are scaled by 4096, hence the shift by 12. At yaw 0 the point is 1000 further
  // along z; at yaw 1024, a quarter turn, it is 1000 lower in x.
  const std::int32_t x = player_state.camera_position.vx - ((qv::angle_sine(yaw) * QV_PROBE_DISTANCE) >> 12);
  const std::int32_t z = player_state.camera_position.vz + ((qv::angle_cosine(yaw) * QV_PROBE_DISTANCE) >> 12);
  switch (id) {
    case QV_ITEM_QUENLOR:
      player_state.magic_training = static_cast<std::uint16_t>(player_state.magic_training + 100);
      player_increment_magic_training();
      break;
    case 43: case 44: case 45: case 46: case 47:
      break;  // herbs, medicine, grass leaf and fruit: the menu's own
    case QV_ITEM_KEY_OF_THE_DEAD: case QV_ITEM_SUVELDO_FAMILY_KEY: case QV_ITEM_DUNGEON_KEY: case QV_ITEM_SORCERER_KEY:
      use_key(id, x, z);
      break;
    case QV_ITEM_DRAGON_CHALICE: case QV_ITEM_WATER_SEAL_STONE: case QV_ITEM_EARTH_SEAL_STONE:
    case QV_ITEM_FIRE_SEAL_STONE: case QV_ITEM_WIND_SEAL_STONE:
      use_socket_item(id, x, z);
      break;
    case QV_ITEM_ILLUSION_STAFF:
      // The timer is set, not added to, so a second use during the effect only restarts it at
      // 1000.
      player_state.illusion_staff_timer = 1000;
      // The check keeps an unsigned count of 0 from wrapping to 255.
      if (item_stock[QV_ITEM_STOCK_PLAYER][id] != 0) --item_stock[QV_ITEM_STOCK_PLAYER][id];
      break;
    case QV_ITEM_GREEN_DRAGON_STAFF:
      player_warp_to_floor_entry();
      break;
    case QV_ITEM_MIRROR_OF_TRUTH:
      use_mirror();
      break;
    case QV_ITEM_HARP:
      use_harp();
      break;
    default:
      nothing_happens();
      break;
  }
}

void actor_show_info_image(const QvActor* actor) {
  const std::int32_t floor = player_state.progress_state.current_floor;
  // Pictures exist only for the game's own creatures on floors named by one digit.
  if (floor < 0 || floor > 9 || actor->definition_id > 11) return;
  // All the variable characters are rewritten on each call, so the previous path does not matter.
  // Floor 3 with definition 11 gives "ENE3/EI11.TIM".
  char* path = enemy_info_image_path_template;
  path[3] = digit(floor);
  path[7] = digit(actor->definition_id / 10);
  path[8] = digit(actor->definition_id);
  show_picture(path);
}

void map_event_show_person_image(const QvMapEvent* event) {
  char* path = person_image_path_template;
  path[8] = digit(event->character_id / 10);
  path[9] = digit(event->character_id);
  show_picture(path);
}

void player_use_item_reset_module_state() {
  qv::restore_initial_value(enemy_info_image_path_template);
  qv::restore_initial_value(person_image_path_template);
}
