// port/ext/coop/coop_downs.cpp: going down in a co-op room and coming back: the down state, whose eyes a
// down player looks through (following that player from floor to floor), coming back beside that
// player after a wait, the fight timer other players see, and whether the whole party is down.
#include "port/ext/coop/coop_downs.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <numbers>
#include <vector>

#include "port/ext/coop/coop.h"
#include "port/ext/coop/floors/floor_downs.h"
#include "port/ext/coop/coop_floor.h"
#include "port/ext/coop/coop_session.h"
#include "port/ext/coop/coop_state.h"
#include "port/ext/online/online_room.h"
#include "port/ext/settings/settings.h"
#include "port/ext/settings/settings_globals.h"
#include "src/game/actors/actor_pool.h"
#include "src/game/map/collision.h"
#include "src/game/map/map_grids.h"
#include "src/game/map/map_load.h"
#include "src/game/player/player.h"
#include "src/game/render/render.h"

namespace qv::ext {
namespace {
// Takes the local player of a co-op session through going down, watching another player and coming
// back. All of it lives in s, which coop_death_start fills and coop_death_stop clears.
// coop_death_went_down enters the down state; coop_death_down_update then runs per update, picks
// whose eyes to use, follows that player onto its floor, copies its pose to the camera and ends in
// come_back. While the player is up, coop_death_world_update feeds the fight timer and
// coop_arrival_between_updates moves players apart who arrived on one cell. Poses are keyed by
// peer id and everything else by player id, so the roster links the two.
constexpr std::uint32_t FIGHT_MS = 4000, LEAST_DOWN_MS = 3000;
// World units: cell 3 spans 6000 to 7999 and its centre is 3 * 2000 + 1000 = 7000. Heights grow
// downwards, so the eye lies at the foot height minus 1500.
constexpr std::int32_t CELL = 2000, HALF_CELL = 1000, EYE_HEIGHT = 1500;
constexpr int GRID = 100;
constexpr int ENTRY_REACH = 3;  // cells from the host a newcomer may enter, when those beside are taken
// How long after arriving on a floor a player still standing where it arrived steps aside from a
// player before it in the room's roster who stands on the same cell.
constexpr std::uint64_t ARRIVAL_MS = 30000;

// Where and when the player last arrived on a floor, while it still stands there.
struct Arrival {
  // Starts at 0, so the first look at any other floor counts as an arrival.
  std::int32_t floor = 0;
  CoopCell cell{};
  std::uint64_t since_ms = 0;
  // Turns false when the player leaves the arrival cell and stays false until the next floor, even
  // if it walks back.
  bool standing = false;
};

struct Downs {
  bool active = false;
  std::uint64_t self = 0;
  bool down = false;
  // Counts from the moment of going down and goes on through changes of floor or of the watched
  // player.
  std::uint32_t updates_down = 0;
  // The player id being watched, not a peer id; 0 means nobody.
  std::uint64_t eyes = 0;
  CoopFight fight;
  Arrival arrival;
};
Downs s;

// Waits are kept in milliseconds and converted with the current world_update_vblanks, since the
// counters here advance once per update.
std::uint32_t updates_for(std::uint32_t ms) { return coop_updates_for(ms, world_update_vblanks); }

// A guest goes by the host's rules, and by 30 seconds while it has none; anyone else uses the
// local setting.
int revive_wait_s() {
  if (coop.role == COOP_ROLE_GUEST) return coop.guest.rules ? coop.guest.rules->revive_wait_s : 30;
  return settings().revive_wait_s;
}

struct Others {
  std::vector<CoopPartyMember> members;
  // Holds only players whose pose is known, whereas members also lists those without one, so a
  // lookup here can fail for a valid member.
  std::map<std::uint64_t, OnlinePose> poses;  // by player id
};

Others others() {
  Others o;
  const std::map<std::uint64_t, OnlinePose> by_peer = online_room_poses();
  for (const CoopRosterEntry& entry : coop_floors_room()) {
    if (entry.player_id == s.self) continue;
    CoopPartyMember member{entry.player_id};
    if (const auto pose = by_peer.find(entry.peer_id); pose != by_peer.end()) {
      member.floor = pose->second.floor;
      member.x = pose->second.x;
      member.z = pose->second.z;
      member.down = pose->second.down;
      o.poses.emplace(entry.player_id, pose->second);
    }
    o.members.push_back(member);
  }
  return o;
}

std::uint64_t peer_of(std::uint64_t id) {
  for (const CoopRosterEntry& entry : coop_floors_room()) {
    if (entry.player_id == id) return entry.peer_id;
  }
  return 0;
}

// Takes the player out of the occupancy count of its cell. It must run while map_cell still names
// that cell, otherwise the count of another cell drops and the old one stays occupied.
void leave_own_cell() {
  const QvMapCellCoordinates cell = player_state.motion_state.map_cell;
  collision_adjust_cell_occupancy(cell.x, cell.z, -1);
}

CoopCell cell_of(const OnlinePose& pose) {
  // Poses are in cells with a fraction, which the cast cuts off: x 12.7 lies in cell 12.
  return {static_cast<std::int32_t>(pose.x), static_cast<std::int32_t>(pose.z)};
}

bool cell_free(CoopCell cell, std::int32_t foot_height) {
  // Has to come before the grid lookups, which would otherwise read outside the 100 by 100 cells.
  if (cell.x < 0 || cell.x >= GRID || cell.z < 0 || cell.z >= GRID) return false;
  // Rows run along x: x 34, z 12 is index 12 * 100 + 34 = 1234.
  const int at = cell.z * GRID + cell.x;
  const auto attribute = static_cast<std::uint8_t>(map_cell_attribute_grid[at]);
  if (attribute == 0x40 || attribute == 0x5D || attribute == 0xFF) return false;
  // A grid height of 12 is a floor at -1200. With the foot at -600 the difference of 600 passes;
  // at -500 it is 700 and the cell is refused.
  if (std::abs(map_floor_height_grid[at] * -100 - foot_height) > 699) return false;
  return !collision_met(
      collision_query_world(cell.x * CELL + HALF_CELL, 65535, cell.z * CELL + HALF_CELL, 800, 1700, 128));
}

// Turns radians into 4096 steps a turn. A quarter turn gives 1024, and the mask wraps negative
// angles: minus a quarter turn is -1024, which becomes 3072.
std::int16_t yaw_of(float angle) {
  return static_cast<std::int16_t>(
      std::lround(angle / (2 * std::numbers::pi) * 4096) & 0xFFF);
}

void follow_onto_floor(const OnlinePose& pose) {
  QvPlayerState& p = player_state;
  // The old floor is unloaded while current_floor still names it; the new number and map variant
  // must be in place before map_load_floor.
  map_unload_floor();
  p.progress_state.current_floor = static_cast<QvFloorId>(pose.floor);
  p.map_variant = pose.floor == 5 ? static_cast<QvMapVariant>(1) : QV_MAP_VARIANT_DEFAULT;
  map_load_floor();
  p.camera_position.vx = static_cast<std::int32_t>(pose.x) * CELL + HALF_CELL;
  p.camera_position.vz = static_cast<std::int32_t>(pose.z) * CELL + HALF_CELL;
  player_sync_position_to_map();
  // A down player must not count as standing on a cell, so it is taken out again right after the
  // sync.
  leave_own_cell();
  p.allow_near_actor_spawn = static_cast<decltype(p.allow_near_actor_spawn)>(0);
  std::printf("[coop] down: following onto floor %d\n", pose.floor);
}

void look_through(const OnlinePose& pose) {
  QvPlayerState& p = player_state;
  p.camera_position.vx = static_cast<std::int32_t>(pose.x * CELL);
  p.camera_position.vz = static_cast<std::int32_t>(pose.z * CELL);
  p.camera_position.vy = pose.foot_height - EYE_HEIGHT;
  p.foot_height = pose.foot_height;
  p.camera_rotation.vx = pose.pitch;
  p.camera_rotation.vy = yaw_of(pose.angle);
  // z comes before x in this initialiser. The cell is written directly, without touching the
  // occupancy counts, because a down player holds no cell.
  p.motion_state.map_cell = {static_cast<std::uint8_t>(p.camera_position.vz / CELL),
                             static_cast<std::uint8_t>(p.camera_position.vx / CELL)};
}

void come_back(const OnlinePose& pose) {
  QvPlayerState& p = player_state;
  const CoopCell friend_cell{static_cast<std::int32_t>(pose.x), static_cast<std::int32_t>(pose.z)};
  // Candidate cells are tested against the watched player's foot height, so the player does not
  // come back on a ledge far above or below its friend.
  const CoopCell cell = coop_cell_beside(
      friend_cell, [&](CoopCell c) { return cell_free(c, pose.foot_height); });
  p.camera_position.vx = cell.x * CELL + HALF_CELL;
  p.camera_position.vz = cell.z * CELL + HALF_CELL;
  p.camera_rotation.vy = yaw_of(pose.angle);
  p.camera_rotation.vx = 0;
  p.view_bob_offset = 0;
  player_sync_position_to_map();
  p.vitals.current_hp = p.vitals.maximum_hp;
  p.vitals.current_mp = p.vitals.maximum_mp;
  p.status_effect_flags = QV_PLAYER_STATUS_NONE;
  // Following a friend may have led to a floor deeper than the player had reached, which now
  // counts as reached.
  if (p.progress_state.highest_floor < p.progress_state.current_floor) {
    p.progress_state.highest_floor = p.progress_state.current_floor;
  }
  p.update_state = QV_PLAYER_UPDATE_RECOVERY_FADE;
  p.death_visual_blend = 0;
  game_graphics_runtime.hud_brightness = 0;
  p.view_rotation_offset = {0, 0, 0, 0};
  // The jump to the new cell must not look like a step from the old one.
  p.previous_map_cell = p.motion_state.map_cell;
  p.camera_position.vy = p.foot_height - EYE_HEIGHT;
  s.down = false;
  s.eyes = 0;
  // A fresh timer, so that a fight from before going down does not make the player count as
  // fighting on its return.
  s.fight = CoopFight::with_limit(updates_for(FIGHT_MS));
  std::printf("[coop] back beside another player at (%d, %d)\n", cell.x, cell.z);
}

// A creature counts from the moment it pursues, not only while it attacks; free, inactive and dead
// slots never do.
bool fights_now(const QvActor& a) {
  if (a.slot_state == QV_ACTOR_SLOT_FREE || a.lifecycle != QV_ACTOR_LIFECYCLE_ACTIVE || a.health == 0) {
    return false;
  }
  switch (a.action) {
    case QV_ACTOR_ACTION_PURSUE:
    case QV_ACTOR_ACTION_MELEE_ATTACK:
    case QV_ACTOR_ACTION_JUMP_ATTACK:
    case QV_ACTOR_ACTION_SPECIAL_ATTACK:
    case QV_ACTOR_ACTION_EFFECT0:
    case QV_ACTOR_ACTION_EFFECT1:
    case QV_ACTOR_ACTION_EFFECT2:
    case QV_ACTOR_ACTION_MULTI_HIT_ATTACK:
      return true;
    default:
      return false;
  }
}

std::int64_t squared(const VECTOR& a, const VECTOR& b) {
  // The products need 64 bits: across the map dx can reach 200000, whose square is 40000000000.
  // Height is left out.
  const std::int64_t dx = a.vx - b.vx, dz = a.vz - b.vz;
  return dx * dx + dz * dz;
}

// Whether a creature is fighting this player. Where this peer runs the floor, the creature's
// target tells; elsewhere it is estimated by which player is nearest. No distance limit applies.
bool creature_near() {
  QvOtherPlayer others_here[QV_OTHER_PLAYER_CAPACITY];
  const int count = coop_floors_run_here() ? 0
                                           : player_others_on_floor(others_here, QV_OTHER_PLAYER_CAPACITY);
  for (int slot = 0; slot < QV_ACTOR_POOL_SIZE; ++slot) {
    const QvActor& a = actor_state.actors[slot];
    if (!fights_now(a)) continue;
    if (coop_floors_run_here()) {
      // Target 0 is the local player.
      if (actor_target_players[slot] == 0) return true;
      continue;
    }
    const std::int64_t mine = squared(a.position, player_state.camera_position);
    bool nearer_other = false;
    for (int i = 0; i < count; ++i) {
      // Only a strictly nearer player takes the creature over, so at equal distance it counts for
      // this one as well.
      if (squared(a.position, others_here[i].camera_position) < mine) nearer_other = true;
    }
    if (!nearer_other) return true;
  }
  return false;
}
}  // namespace

void coop_death_start(std::uint64_t self_id) {
  s = Downs{};
  s.active = true;
  s.self = self_id;
  s.fight = CoopFight::with_limit(updates_for(FIGHT_MS));
}

void coop_death_stop() { s = Downs{}; }

void coop_death_went_down() {
  // Going down twice would take the player out of the cell's occupancy twice and restart the wait.
  if (!s.active || s.down) return;
  s.down = true;
  s.updates_down = 0;
  s.eyes = 0;
  leave_own_cell();
  player_death_apply_visual_fade(&player_death_saved_color_matrix, 0);
  QvPlayerState& p = player_state;
  p.update_state = QV_PLAYER_UPDATE_NORMAL;
  p.vitals.current_hp = 0;
  p.status_effect_flags = QV_PLAYER_STATUS_NONE;
  p.weapon_attack_phase = -1;
  p.view_rotation_offset = {0, 0, 0, 0};
  p.view_bob_offset = 0;
  std::printf("[coop] down\n");
}

void coop_death_down_update(bool switch_eyes) {
  if (!s.active || !s.down) return;
  // Counted before the checks below, so time passes even while no pose is known or a floor is
  // being loaded.
  ++s.updates_down;
  const Others o = others();
  const QvPlayerState& p = player_state;
  s.eyes = switch_eyes ? coop_eyes_next(o.members, s.eyes)
                       : coop_eyes_choose(o.members, s.eyes, p.progress_state.current_floor,
                                          static_cast<float>(p.camera_position.vx) / CELL,
                                          static_cast<float>(p.camera_position.vz) / CELL);
  const auto pose = o.poses.find(s.eyes);
  // Without a pose there is nobody to look through or come back beside, so the player stays down
  // and the choice is made again at the next update.
  if (pose == o.poses.end()) return;
  if (pose->second.floor != p.progress_state.current_floor) {
    follow_onto_floor(pose->second);
    // The new floor has only just been loaded; looking through the other player and coming back
    // wait for a later update.
    return;
  }
  look_through(pose->second);
  // The long wait holds only while the watched player fights. With 30 seconds set, a player down
  // for 10 comes back as soon as that fight ends; if no fight is on, only the 3 seconds of
  // LEAST_DOWN_MS apply.
  const std::uint32_t wait = pose->second.fighting
                                 ? updates_for(static_cast<std::uint32_t>(revive_wait_s()) * 1000)
                                 : 0;
  if (s.updates_down < wait || s.updates_down < updates_for(LEAST_DOWN_MS)) return;
  come_back(pose->second);
}

void coop_death_world_update() {
  // The fight timer stands still while the player is down; come_back replaces it.
  if (!s.active || s.down) return;
  s.fight.update(creature_near());
}

void coop_death_fought() {
  if (s.active) s.fight.hit();
}

bool coop_death_down() { return s.active && s.down; }
bool coop_death_fighting() { return s.active && !s.down && s.fight.fighting(); }
// Translates the watched player id into a peer id; 0 when up, when watching nobody or when that
// player has left the roster.
std::uint64_t coop_death_eyes_peer() { return s.active && s.down ? peer_of(s.eyes) : 0; }

std::string coop_death_eyes_name() {
  if (!s.active || !s.down || s.eyes == 0) return {};
  return coop_profile_of(s.eyes).name;
}

// Players listed in `behind` count as up whatever their pose says, so the party is not down while
// one of them is listed.
bool coop_death_party_down(const std::vector<std::uint64_t>& behind) {
  if (!s.active) return false;
  std::vector<CoopPartyMember> members = others().members;
  for (CoopPartyMember& member : members) {
    if (std::find(behind.begin(), behind.end(), member.id) != behind.end()) member.down = false;
  }
  return coop_party_down(s.down, members);
}

std::string coop_death_json() {
  return std::string("\"down\":") + (coop_death_down() ? "true" : "false") + ",\"eyes\":\"" +
         coop_death_eyes_name() + "\",\"fighting\":" + (coop_death_fighting() ? "true" : "false");
}

// Finds a cell for a newcomer near the local player. Cells in `held` and those under players who
// are up are avoided, on this floor only; a down player blocks nothing.
CoopSavePoint coop_entry_beside_here(const std::vector<CoopSavePoint>& held) {
  CoopSavePoint here = coop_standing_here();
  std::vector<CoopCell> taken;
  for (const CoopSavePoint& cell : held) {
    if (cell.floor == here.floor) taken.push_back({cell.x, cell.z});
  }
  for (const auto& [peer, pose] : online_room_poses()) {
    if (pose.floor == here.floor && !pose.down) taken.push_back(cell_of(pose));
  }
  const CoopCell cell = coop_cell_near(
      {here.x, here.z}, [](CoopCell c) { return cell_free(c, player_state.foot_height); },
      [&](CoopCell c) { return std::find(taken.begin(), taken.end(), c) != taken.end(); },
      ENTRY_REACH);
  here.x = static_cast<std::uint8_t>(cell.x);
  here.z = static_cast<std::uint8_t>(cell.z);
  return here;
}

void coop_arrival_between_updates() {
  if (!s.active || s.down) return;
  const CoopSavePoint here = coop_standing_here();
  const CoopCell cell{here.x, here.z};
  const std::uint64_t now = coop_now_ms();
  // True only in the first call on a new floor, because the arrival is recorded just below.
  const bool arriving = here.floor != s.arrival.floor;
  if (arriving) {
    s.arrival = {here.floor, cell, now, true};
  } else if (!(cell == s.arrival.cell)) {
    s.arrival.standing = false;  // it walked on: settled
  }
  if (!s.arrival.standing || now - s.arrival.since_ms > ARRIVAL_MS) return;
  // A player arriving where another already stands steps aside at once. Players taking the stairs
  // together arrive on one cell before they see each other there: then each steps aside from
  // those before it in the roster (the host first), so that they settle in the roster's order.
  const std::map<std::uint64_t, OnlinePose> poses = online_room_poses();
  std::vector<CoopCell> taken;
  bool crowded = false, before = true;
  for (const CoopRosterEntry& entry : coop_floors_room()) {
    if (entry.player_id == s.self) {
      // Entries after this point come later in the roster, so they are the ones to step aside.
      before = false;
      continue;
    }
    const auto pose = poses.find(entry.peer_id);
    if (pose == poses.end() || pose->second.floor != here.floor || pose->second.down) continue;
    // Everyone up on this floor is gathered, also those later in the roster, so that stepping
    // aside does not lead onto another player's cell.
    taken.push_back(cell_of(pose->second));
    // If A, B and C, in roster order, arrive together unseen, A stays, B moves away from A, and C
    // moves away from whoever of them still shares its cell.
    if ((arriving || before) && cell_of(pose->second) == cell) crowded = true;
  }
  if (!crowded) return;
  const CoopCell free = coop_cell_near(
      cell, [](CoopCell c) { return cell_free(c, player_state.foot_height); },
      [&](CoopCell c) { return std::find(taken.begin(), taken.end(), c) != taken.end(); },
      ENTRY_REACH);
  // The search gave back the same cell, so there is nowhere to move.
  if (free == cell) return;
  QvPlayerState& p = player_state;
  // Must come before the move and the sync, while map_cell still names the old cell.
  leave_own_cell();
  p.camera_position.vx = free.x * CELL + HALF_CELL;
  p.camera_position.vz = free.z * CELL + HALF_CELL;
  player_sync_position_to_map();
  // The new cell becomes the arrival cell; otherwise the next call would take this step for the
  // player walking on and stop watching for a crowd.
  s.arrival.cell = free;
  std::printf("[coop] stepped aside on arrival to (%d, %d)\n", free.x, free.z);
}

bool coop_peer_stands_on(std::uint64_t peer, const CoopSavePoint& cell) {
  const std::map<std::uint64_t, OnlinePose> poses = online_room_poses();
  const auto pose = poses.find(peer);
  return pose != poses.end() && pose->second.floor == cell.floor &&
         cell_of(pose->second) == CoopCell{cell.x, cell.z};
}

void coop_face_as(std::uint64_t peer) {
  const std::map<std::uint64_t, OnlinePose> poses = online_room_poses();
  const auto pose = poses.find(peer);
  // An angle from another floor is not taken over; the view then stays as it is.
  if (pose == poses.end() || pose->second.floor != player_state.progress_state.current_floor) return;
  player_state.camera_rotation.vy = yaw_of(pose->second.angle);
  player_state.camera_rotation.vx = 0;
}
}  // namespace qv::ext

namespace qv {
bool coop_player_down() { return ext::coop_death_down(); }

bool coop_player_died() {
  // Outside a co-op world the answer is false, and the death is left to the game.
  if (!coop_world_in_play()) return false;
  ext::coop_death_went_down();
  return true;
}

void coop_down_update(bool pressed) { ext::coop_death_down_update(pressed); }

std::string coop_watching_text(Language language) {
  const std::string name = ext::coop_death_eyes_name();
  // Empty when the player is up, watches nobody or the watched player's profile has no name, so no
  // text with a blank name appears.
  if (name.empty()) return {};
  return language == Language::English ? "WATCHING " + name : name + " を みています";
}
void coop_player_fought() { ext::coop_death_fought(); }
}  // namespace qv
