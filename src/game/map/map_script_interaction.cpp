// src/game/map/map_script_interaction.cpp: the interact button's dispatch over what lies ahead
// (talking characters, doors, containers, keys, pickups, signs, fountains, save points, switches),
// the conversations, the talks and exchanges, and the probe of what is in front of the player.
#include <cstring>

#include "port/ext/coop/coop.h"
#include "port/ext/settings/settings_globals.h"
#include "port/platform/input/input_context.h"
#include "port/platform/input/pad_word.h"
#include "src/game/resources/asset_registry.h"
#include "src/game/session/audio.h"
#include "src/game/render/display.h"
#include "src/game/effects/effect_pool.h"
#include "src/game/resources/floor_resources.h"
#include "src/game/items/item_stock.h"
#include "src/game/map/map_event_pool.h"
#include "src/game/map/map_grids.h"
#include "src/game/map/map_load.h"
#include "src/game/map/map_object_actions.h"
#include "src/game/map/map_object_pool.h"
#include "src/game/map/map_script.h"
#include "src/game/menus/menu_prompts.h"
#include "src/game/session/notify.h"
#include "src/game/render/play_picture.h"
#include "src/game/player/player.h"
#include "src/game/render/render.h"
#include "src/game/render/render_frame.h"
#include "src/lib/fixed_math.h"

namespace {
// map_interaction_dispatch and map_player_front share REACH and REACH_RADIUS, so the probe looks
// in the same circle that a press acts on.
constexpr int REACH = 1000;         // the probe point ahead of the camera
constexpr int REACH_RADIUS = 800;   // and its radius
constexpr int HAZARD_AHEAD = 1500;  // the cell whose hazard is hinted
constexpr int PARTNER_RADIUS = 6000;
// Angles count 4096 to a turn, so 341 is about 30 degrees either way and the lid's 512 is 45.
constexpr std::int16_t FACING_TOLERANCE = 341;
constexpr std::int16_t LID_TOLERANCE = 512;
constexpr std::uint8_t PAGE_DELAY_AFTER_TALK = 40;
constexpr int SOUND_LID = 2;
constexpr int SOUND_UNLOCK = 12;
constexpr std::uint8_t SIGN_GROUP0 = 130;
constexpr std::uint8_t SIGN_GROUP1 = 131;

struct Point {
  std::int32_t x, z;
};

// Yaw 0 looks along +z and yaw 1024 along -x: with distance 1000 they give z + 1000 and x - 1000.
// The shift by 12 removes the 4096 scale of the sine and cosine.
Point point_ahead(const VECTOR& position, std::int16_t yaw, int distance) {
  return Point{position.vx - ((qv::angle_sine(yaw) * distance) >> 12),
               position.vz + ((qv::angle_cosine(yaw) * distance) >> 12)};
}

// Division truncates towards zero, so -1999 still lands in cell 0 while -2000 would give -1; at
// the other end 199999 gives 99. cell_index depends on this check having passed.
bool on_map(Point p) { return p.x >= -1999 && p.x <= 199999 && p.z >= -1999 && p.z <= 199999; }

int cell_index(Point p) { return p.x / 2000 + (p.z / 2000) * QV_MAP_GRID_SIZE; }

bool notification_showing() { return game_graphics_runtime.notification_state.control.effect_phase != 0; }

bool carries(int item) { return item_stock[QV_ITEM_STOCK_PLAYER][item] != 0; }

int object_slot(const QvMapObject* object) { return static_cast<int>(object - map_object_state.objects); }

int behaviour_of(const QvMapObject& object) { return map_object_definition(object).behavior_type; }

// Accepts either side of a door: for a door at yaw 0 the player may look along 300 or 2348, but
// not 1024.
bool facing(std::int16_t yaw, const QvMapObject& object) {
  return angle_within_tolerance(yaw, object.rotation.vy, FACING_TOLERANCE) ||
         angle_within_tolerance(yaw, static_cast<std::int16_t>(object.rotation.vy + 2048), FACING_TOLERANCE);
}

// For doors and hinged containers link_id names the key they need, and map_unlock_with_carried_key
// clears it. Restore points and switches use the same field as an on or off mark.
bool locked(const QvMapObject& object) { return object.link.link_id != QV_MAP_OBJECT_LINK_NONE; }

void notify_default(const QvMapObject& object) { notify_enqueue(object.link.default_notification, 0); }

void start(QvMapObject& object, int operation) {
  map_object_start_action_if_idle(&object, static_cast<QvMapObjectOperation>(operation));
}

// A hinged door swings with the first door of the pair found near it.
void open_hinged_door(QvMapObject& door) {
  // Looks for another door leaf within 6000 units, going on from q + 1 so that a rejected slot is
  // not found again. The comparison relies on the order of the behaviour values: those up to the
  // partner value count as doors.
  QvMapObject* partner = nullptr;
  for (int k = 0; k < QV_MAP_OBJECT_POOL_SIZE;) {
    const int q = map_object_pool_find_interaction_from(k, door.position.vx, door.position.vz, PARTNER_RADIUS);
    if (q < 0 || q >= QV_MAP_OBJECT_POOL_SIZE) break;
    k = q + 1;
    QvMapObject& candidate = map_object_state.objects[q];
    if (&candidate == &door || behaviour_of(candidate) > QV_MAP_OBJECT_OP_HINGED_DOOR_PARTNER) continue;
    partner = &candidate;
    break;
  }
  if (partner == nullptr) {
    door.link.action_parameter = QV_MAP_OBJECT_NO_PARTNER;
    start(door, behaviour_of(door));
    return;
  }
  // A locked partner keeps both leaves shut, and the notice comes from the door that was tried.
  if (behaviour_of(*partner) == QV_MAP_OBJECT_OP_HINGED_DOOR && locked(*partner)) {
    notify_default(door);
    return;
  }
  start(*partner, behaviour_of(*partner));
  door.link.action_parameter = static_cast<std::uint8_t>(object_slot(partner));
  partner->link.action_parameter = static_cast<std::uint8_t>(object_slot(&door));
  start(door, behaviour_of(door));
}

// Blocks until the lid is up: 32 a frame from 0 to -1024 takes 32 frames, a quarter turn. The
// items are offered while it is open; then the lid drops back and the camera pitch returns to the
// value kept at the start.
void open_lid(QvMapObject& container, const VECTOR* position, SVECTOR* rotation) {
  audio_play_spatial_default_range(gameplay_sound_refs[SOUND_LID], container.position, 127);
  const std::int16_t kept_pitch = rotation->vx;
  while (container.rotation.vx > -1024) {
    const std::uint16_t pitch = static_cast<std::uint16_t>(rotation->vx);
    // Tilts the view by 16 a frame until it reaches 191 or more; from level that is 12 frames,
    // ending at 192. Read as unsigned, a negative pitch exceeds 2048 and so is raised too.
    if (pitch < 191 || pitch > 2048) rotation->vx = static_cast<std::int16_t>(rotation->vx + 16);
    container.rotation.vx = static_cast<std::int16_t>(container.rotation.vx - 32);
    render_frame(position, rotation);
  }
  map_take_container_items(&container, QV_MAP_OBJECT_OP_HINGED_CONTAINER);
  container.rotation.vx = 0;
  rotation->vx = kept_pitch;
}

// The sign's picture; false when the object is no sign, which ends the whole interaction.
bool show_sign(const QvMapObject& sign) {
  int group;
  if (sign.object_id == SIGN_GROUP0) group = 0;
  else if (sign.object_id == SIGN_GROUP1) group = 1;
  else return false;
  map_show_screen_image(group, sign.link.link_id);
  player_clear_motion();
  return true;
}

// Handles one object in reach; false ends the interaction at once.
bool handle_object(QvMapObject& o, const VECTOR* position, SVECTOR* rotation) {
  const std::int16_t yaw = rotation->vy;
  // Cases that end in break return true, so the scan goes on to the next object in reach; only an
  // image object that is no sign stops it.
  switch (behaviour_of(o)) {
    case QV_MAP_OBJECT_OP_HINGED_DOOR:
      if (!facing(yaw, o)) break;
      // A door unlocked by a carried key swings on the next press.
      if (locked(o)) {
        if (!map_unlock_with_carried_key(&o)) notify_default(o);
      } else {
        open_hinged_door(o);
      }
      break;
    case QV_MAP_OBJECT_OP_HINGED_DOOR_PARTNER:
      if (facing(yaw, o)) open_hinged_door(o);
      break;
    case QV_MAP_OBJECT_OP_LIFT_DOOR:
      if (!facing(yaw, o) || o.action != QV_MAP_OBJECT_OP_NONE) break;
      if (!locked(o)) start(o, QV_MAP_OBJECT_OP_LIFT_DOOR);
      else if (!map_unlock_with_carried_key(&o)) notify_default(o);
      break;
    case QV_MAP_OBJECT_OP_HINGED_CONTAINER:
      if (locked(o)) {
        if (!map_unlock_with_carried_key(&o)) notify_enqueue(o.link.linked_notification, 0);
      } else if (angle_within_tolerance(yaw, o.rotation.vy, LID_TOLERANCE)) {
        if (o.link.action_parameter != QV_OBJECT_NONE) open_lid(o, position, rotation);
        else notify_default(o);
      }
      break;
    case QV_MAP_OBJECT_OP_ITEM_CONTAINER:
      if (!map_take_container_items(&o, QV_MAP_OBJECT_OP_ITEM_CONTAINER)) notify_default(o);
      break;
    case QV_MAP_OBJECT_OP_RESTORE_POINT:
      if (!locked(o)) player_restore_vitals_with_color_cycle();
      else notify_default(o);
      break;
    case QV_MAP_OBJECT_OP_SCREEN_IMAGE:
      if (notification_showing()) break;
      return show_sign(o);
    case QV_MAP_OBJECT_OP_SAVE_POINT:
      // Persisted before the prompt, so the world state is up to date by the time a save is
      // confirmed.
      map_world_state_persist();
      if (!qv::coop_save_point()) menu_save_confirm();
      break;
    case QV_MAP_OBJECT_OP_ITEM_PICKUP: {
      const QvMenuResult r = menu_confirm_pickup(o.object_id);
      if (r == QV_MENU_RESULT_ACCEPTED) o.object_id = QV_MAP_OBJECT_FREE;
      else if (r == QV_MENU_RESULT_STACK_FULL) notify_enqueue(QV_NOTIFICATION_CANNOT_CARRY_MORE, 0);
      break;
    }
    case QV_MAP_OBJECT_OP_GOLD_PICKUP: {
      // The two link bytes form the amount, low byte first: link_id 44 and action_parameter 1 make
      // 44 + 256 = 300.
      const std::uint16_t amount = static_cast<std::uint16_t>(o.link.link_id + 256 * o.link.action_parameter);
      notify_enqueue(QV_NOTIFICATION_GOLD, amount);
      player_state.gold += amount;
      o.object_id = QV_MAP_OBJECT_FREE;
      break;
    }
    case QV_MAP_OBJECT_OP_EFFECT_SWITCH:
      // The reverse of the door cases: a link value means the switch works, and its timer is set
      // to 1; without one it only gives its notice.
      if (!locked(o)) notify_default(o);
      else o.action_timer = 1;
      break;
    default:
      notify_default(o);
      break;
  }
  return true;
}

void converse(QvMapEvent& e) {
  // Set for the whole talk and cleared after the switch, so a branch must leave by break, not by
  // return.
  map_event_in_conversation = &e;
  switch (e.behavior) {
    case QV_MAP_EVENT_BEHAVIOR_SHOP:
      e.animation_phase = 0;
      e.animation_clip = static_cast<QvAnimationClip>(0);
      // The clip stops at phase 2048 for the talk and the shop, and runs on to 4095 when they are
      // over.
      map_event_advance_animation_blocking(&e, 2048, 200);
      audio_play_map_sequence(2);
      map_event_interact(&e);
      // The character names the shop's stock bank; only the two shops have one.
      if (const int bank = e.character_id; bank == QV_ITEM_STOCK_FIRST_SHOP || bank == QV_ITEM_STOCK_SECOND_SHOP)
        menu_open_shop(e.character_id);
      audio_play_current_map_sequence();
      map_event_advance_animation_blocking(&e, 4095, 200);
      e.animation_phase = 0;
      player_clear_motion();
      break;
    case QV_MAP_EVENT_BEHAVIOR_WANDER:
      map_event_interact(&e);
      player_clear_motion();
      break;
    case QV_MAP_EVENT_BEHAVIOR_ANIMATION_LOOP: {
      // The model's clips sit ten slots up in the asset table. An index past the table counts as
      // no clips, and with fewer than two the talk runs without the clip 1 gesture.
      const int slot = 10 + e.model_index;
      const std::size_t clips = slot < QV_ASSET_SLOT_COUNT ? asset_animations[slot].clips.size() : 0;
      map_event_advance_animation_blocking(&e, 4095, 400);
      if (clips < 2) {
        map_event_interact(&e);
      } else {
        e.animation_phase = 0;
        e.animation_clip = static_cast<QvAnimationClip>(1);
        map_event_advance_animation_blocking(&e, 2048, 200);
        map_event_interact(&e);
        map_event_advance_animation_blocking(&e, 4095, 200);
      }
      e.animation_clip = static_cast<QvAnimationClip>(0);
      e.animation_phase = 0;
      player_clear_motion();
      break;
    }
    default:
      break;
  }
  map_event_in_conversation = nullptr;
}

// The page of the current stage, shown again on every press until its delay has run out.
void ordinary_talk(QvMapEvent& e) {
  const QvDialogueState& d = e.dialogue;
  // A stage outside 1..5 has no pages.
  if (d.stage_limit == 0 || d.stage < 1 || d.stage > QV_MAP_EVENT_STAGE_COUNT) return;
  // The range test above must come first, since stage - 1 indexes the array. A last page of 0
  // means the stage has nothing to say.
  if (e.dialogue_pages.last_page[d.stage - 1] == 0) return;
  talk_show_dialogue_page(player_state.progress_state.current_floor, d.stage, e.character_id, d.page);
  // Set only from zero, so pressing again does not restart the wait. just_began_stage looks for
  // this value.
  if (e.dialogue.page_delay == 0) e.dialogue.page_delay = PAGE_DELAY_AFTER_TALK;
}

// Moves the dialogue of the event in `slot` on after an exchange.
void exchange_done(QvMapEvent& e, int slot, int shown_page, std::uint8_t page, std::uint8_t stage_limit) {
  // Shows the reply before the stage is refreshed, so the page belongs to the stage in which the
  // item was handed over. The refresh comes last, once the new page and limit are stored.
  talk_show_dialogue_page(player_state.progress_state.current_floor, e.dialogue.stage, e.character_id, shown_page);
  QvMapEvent& target = map_runtime_state.events[slot];
  target.dialogue.page = page;
  target.dialogue.page_delay = 0;
  target.dialogue.stage_limit = stage_limit;
  map_event_refresh_dialogue_stage(&target);
}

// The page limit closes an exchange once it is made: the key exchange needs page 2 or less and
// leaves the dialogue on page 4.
bool slot_at(int slot, int stage, int max_page) {
  const QvDialogueState& d = map_runtime_state.events[slot].dialogue;
  return d.stage == stage && d.page <= max_page;
}

void give_one(int item) { item_stock[QV_ITEM_STOCK_PLAYER][item] = 1; }
void take_one(int item) { --item_stock[QV_ITEM_STOCK_PLAYER][item]; }
}  // namespace

// Tries the character's exchange and otherwise falls through to the ordinary page. An exchange
// needs both the item and the right point in the dialogue, and returns early because exchange_done
// has already shown its page.
void map_event_interact(QvMapEvent* event) {
  QvMapEvent& e = *event;
  QvMapEvent* events = map_runtime_state.events;
  switch (e.character_id) {
    case QV_CHARACTER_KEY_OF_THE_DEAD_EXCHANGE:
      if (carries(QV_ITEM_GOLD_CROSS) && slot_at(2, 1, 2)) {
        give_one(QV_ITEM_KEY_OF_THE_DEAD);
        // Stage 1 now runs to page 7: page 3 is shown at once, and the next talk takes up from
        // page 4.
        events[2].dialogue_pages.last_page[0] = 7;
        take_one(QV_ITEM_GOLD_CROSS);
        exchange_done(e, 2, 3, 4, 5);
        return;
      }
      break;
    case QV_CHARACTER_HARP_EXCHANGE:
      if (carries(QV_ITEM_DRAGON_KING_GRASS_FRUIT) && slot_at(1, 2, 1)) {
        give_one(QV_ITEM_HARP);
        events[1].dialogue_pages.last_page[1] = 5;
        take_one(QV_ITEM_DRAGON_KING_GRASS_FRUIT);
        exchange_done(e, 1, 2, 3, 2);
        return;
      }
      break;
    case QV_CHARACTER_HEALING_EXCHANGE:
      if (carries(QV_ITEM_MIRROR_OF_TRUTH) && slot_at(2, 2, 1)) {
        effect_state.magic.entries[QV_MAGIC_HEALING].learned = QV_MAGIC_LEARNED;
        take_one(QV_ITEM_MIRROR_OF_TRUTH);
        notify_enqueue(QV_NOTIFICATION_MAGIC_LEARNED, 0);
        events[2].dialogue_pages.last_page[1] = 7;
        exchange_done(e, 2, 2, 3, 5);
        return;
      }
      break;
    case QV_CHARACTER_FLOOR3_DOOR_UNLOCKER:
      map_object_pool_clear_link(55);
      break;
    default:
      break;
  }
  ordinary_talk(e);
}

// Offers up to four items from the raw link bytes and reports whether there was anything to offer,
// even if the player declined it all. Hinged containers begin at byte 1, since their link_id is
// the lock; the others use bytes 0 to 3.
bool map_take_container_items(QvMapObject* object, int operation) {
  std::uint8_t link[sizeof(QvMapObjectLink)];
  std::memcpy(link, &object->link, sizeof(link));
  const int first = operation == QV_MAP_OBJECT_OP_HINGED_CONTAINER ? 1 : 0;
  bool held = false;
  for (int i = first; i < first + 4; ++i) {
    if (link[i] == QV_OBJECT_NONE) continue;
    held = true;
    const QvMenuResult r = menu_confirm_pickup(static_cast<QvObjectId>(link[i]));
    if (r == QV_MENU_RESULT_ACCEPTED) link[i] = QV_OBJECT_NONE;
    else if (r == QV_MENU_RESULT_STACK_FULL) notify_enqueue(QV_NOTIFICATION_CANNOT_CARRY_MORE, 0);
  }
  // Written back after the prompts, so items that were not accepted remain for the next visit.
  std::memcpy(&object->link, link, sizeof(link));
  return held;
}

// Opens the lock only if the option is on, classic mode is off, and the link names one of these
// four keys and the player carries it. The key stays in stock. On false the caller shows its own
// notice.
bool map_unlock_with_carried_key(QvMapObject* object) {
  if (qv::classic_mode || !qv::auto_use_keys) return false;
  const std::uint8_t key = object->link.link_id;
  if (key != QV_ITEM_KEY_OF_THE_DEAD && key != QV_ITEM_SUVELDO_FAMILY_KEY && key != QV_ITEM_DUNGEON_KEY &&
      key != QV_ITEM_SORCERER_KEY) {
    return false;
  }
  if (!carries(key)) return false;
  object->link.link_id = QV_MAP_OBJECT_LINK_NONE;
  sound_ref_play(audio_playback(), gameplay_sound_refs[SOUND_UNLOCK], 110);
  return true;
}

void map_show_screen_image(int group, int number) {
  const int floor = player_state.progress_state.current_floor;
  // A floor without a single digit (a mod floor) has no sign pictures.
  if (floor < 0 || floor > 9) return;
  // Floor 3, group 1 and number 27 give KAN/B3/K127.TIM. The number has to be below 100, as each
  // position takes one digit.
  map_screen_image_path[5] = static_cast<char>('0' + floor);
  map_screen_image_path[8] = static_cast<char>('0' + group);
  map_screen_image_path[9] = static_cast<char>('0' + number / 10);
  map_screen_image_path[10] = static_cast<char>('0' + number % 10);
  screen_show_image_until_input(map_screen_image_path);
}

// Handles one press in a fixed order: a hazard hint, then a talking character or else the objects
// in reach, then the floor's action script.
void map_interaction_dispatch(const VECTOR* position, SVECTOR* rotation) {
  const qv::InputContext previous = qv::host_set_input_context(qv::InputContext::Scripted);
  const std::int16_t yaw = rotation->vy;
  const Point hazard = point_ahead(*position, yaw, HAZARD_AHEAD);
  if (on_map(hazard)) {
    switch (map_cell_attribute_grid[cell_index(hazard)]) {
      case 58: notify_enqueue(QV_NOTIFICATION_PITFALL, 0); break;
      case 63: notify_enqueue(QV_NOTIFICATION_POISON_HOLE, 0); break;
      case 69: notify_enqueue(QV_NOTIFICATION_HIDDEN_DOOR, 0); break;
      case 93: notify_enqueue(QV_NOTIFICATION_BOTTOMLESS_PIT, 0); break;
      default: break;
    }
  }
  const Point reach = point_ahead(*position, yaw, REACH);
  const int event_slot =
      notification_showing() ? -1 : map_event_pool_find_overlap(reach.x, reach.z, REACH_RADIUS);
  if (event_slot >= 0 && event_slot < QV_MAP_EVENT_COUNT) {
    converse(map_runtime_state.events[event_slot]);
  } else {
    // Goes on from s + 1, so one press can act on several objects, each of them once.
    for (int s = map_object_pool_find_interaction_from(0, reach.x, reach.z, REACH_RADIUS);
         s >= 0 && s < QV_MAP_OBJECT_POOL_SIZE;
         s = map_object_pool_find_interaction_from(s + 1, reach.x, reach.z, REACH_RADIUS)) {
      // This exit skips the action script but must still restore the input context.
      if (!handle_object(map_object_state.objects[s], position, rotation)) {
        qv::host_set_input_context(previous);
        return;
      }
    }
  }
  map_run_action_script();
  qv::host_set_input_context(previous);
}

// Answers what a press would meet without changing anything. Events and objects are tested before
// the walls, so a faced door reads as interactive even where its cell is blocked.
int map_player_front(const VECTOR* position, const SVECTOR* rotation) {
  const std::int16_t yaw = rotation->vy;
  const Point reach = point_ahead(*position, yaw, REACH);
  if (map_event_pool_find_overlap(reach.x, reach.z, REACH_RADIUS) != -1) return QV_MAP_FRONT_INTERACTIVE;
  for (int s = map_object_pool_find_interaction_from(0, reach.x, reach.z, REACH_RADIUS);
       s >= 0 && s < QV_MAP_OBJECT_POOL_SIZE;
       s = map_object_pool_find_interaction_from(s + 1, reach.x, reach.z, REACH_RADIUS)) {
    const QvMapObject& o = map_object_state.objects[s];
    switch (behaviour_of(o)) {
      case QV_MAP_OBJECT_OP_HINGED_DOOR:
      case QV_MAP_OBJECT_OP_HINGED_DOOR_PARTNER:
      case QV_MAP_OBJECT_OP_LIFT_DOOR:
        if (facing(yaw, o)) return QV_MAP_FRONT_INTERACTIVE;
        break;
      case QV_MAP_OBJECT_OP_HINGED_CONTAINER:
      case QV_MAP_OBJECT_OP_ITEM_CONTAINER:
      case QV_MAP_OBJECT_OP_RESTORE_POINT:
      case QV_MAP_OBJECT_OP_SCREEN_IMAGE:
      case QV_MAP_OBJECT_OP_SAVE_POINT:
      case QV_MAP_OBJECT_OP_ITEM_PICKUP:
      case QV_MAP_OBJECT_OP_GOLD_PICKUP:
      case QV_MAP_OBJECT_OP_EFFECT_SWITCH:
        return QV_MAP_FRONT_INTERACTIVE;
      default:
        if (o.link.default_notification != QV_NOTIFICATION_NONE) return QV_MAP_FRONT_INTERACTIVE;
        break;
    }
  }
  // Samples three points out to 1500; the first one off the map, or on a cell that is neither
  // floor nor step, decides.
  for (int d = 500; d <= 1500; d += 500) {
    const Point p = point_ahead(*position, yaw, d);
    if (!on_map(p)) return QV_MAP_FRONT_BLOCKED;
    const std::uint8_t kind = map_collision_grid[cell_index(p)];
    if (kind != QV_MAP_CELL_FLOOR && kind != QV_MAP_CELL_STEP) return QV_MAP_FRONT_BLOCKED;
  }
  return QV_MAP_FRONT_FREE;
}
