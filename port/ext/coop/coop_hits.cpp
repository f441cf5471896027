// port/ext/coop/coop_hits.cpp: the blows that cross players in a co-op room: hits on creatures sent to the
// floor's runner, swings and hits sent to the player they reach, kills that share their experience,
// queued as they arrive and applied inside the next world update.
#include "port/ext/coop/coop_hits.h"

#include <utility>
#include <vector>

#include "port/ext/coop/coop.h"
#include "port/ext/coop/floors/floor_hits.h"
#include "port/ext/coop/coop_downs.h"
#include "port/ext/coop/coop_floor.h"
#include "port/ext/online/online.h"
#include "src/game/actors/actor_pool.h"
#include "src/game/player/player.h"

namespace qv::ext {
namespace {
// The most blows held between two world updates. coop_hits_receive drops whatever arrives beyond
// it, so the queue stays bounded while no world update runs.
constexpr std::size_t QUEUE_MOST = 1024;

// Each message with the player id of its sender, in order of arrival. coop_hits_receive appends
// and coop_hits_world_update empties it in one go.
std::vector<std::pair<std::uint64_t, CoopMessage>> s_queue;
// Counts of swings and hits that passed their checks and went on to player_apply_damage.
// coop_hits_json reports them and coop_hits_stop zeroes them.
std::uint32_t s_swings_felt = 0, s_hits_felt = 0;

std::int32_t game_floor() { return player_state.progress_state.current_floor; }
std::uint8_t floor_byte() { return static_cast<std::uint8_t>(coop_floors_floor()); }

// Read anew for each queued message, since applying one blow may change what the next is judged
// by, such as whether this player is down.
CoopHitPlace here() {
  return {coop_floors_floor(), game_floor(), coop_floors_self(), coop_floors_runner(),
          coop_death_down()};
}

// What coop_player_hit_taken weighs a player's hit against. The defenses stand in the order
// cutting, striking, piercing, magic, fire.
CoopPlayerGuard guard() {
  const QvPlayerState& p = player_state;
  return {p.physical_power,
          {p.cutting_defense, p.striking_defense, p.piercing_defense, p.magic_defense,
           p.fire_defense}};
}

// The live creature in the slot when it is of that definition.
QvActor* creature(std::uint8_t slot, std::uint8_t definition) {
  // The slot number comes from another game, so it is bounded before it indexes the actors. The
  // definition must match too, because the slot may hold another creature by the time the message
  // is applied.
  if (slot >= COOP_ACTOR_SLOTS) return nullptr;
  QvActor& a = actor_state.actors[slot];
  if (a.slot_state == QV_ACTOR_SLOT_FREE || a.lifecycle != QV_ACTOR_LIFECYCLE_ACTIVE ||
      a.definition_id != definition) {
    return nullptr;
  }
  return &a;
}

// Applies one queued message through the game's own damage, aim and experience functions. Each
// branch first asks its coop_*_taken rule whether the message counts at this place; one that does
// not count is dropped without a reply.
void take(std::uint64_t sender, const CoopMessage& message, const CoopHitPlace& place) {
  if (const auto* hit = std::get_if<CoopActorHit>(&message)) {
    QvActor* a = creature(hit->slot, hit->definition);
    if (!coop_actor_hit_taken(hit->floor, place) || a == nullptr) return;
    // Health is read before and after the damage so that only the blow that brings it from above 0
    // to 0 pays experience: 5 to 0 pays, while another hit on a creature already at 0 does not.
    const std::uint16_t before = a->health;
    const auto& d = hit->damage;
    actor_apply_damage(hit->slot, d[0], d[1], d[2], d[3], d[4], d[5], d[6], QV_EFFECT_TYPE_NONE);
    if (hit->by_player && before != 0 && a->health == 0) {
      const std::uint16_t experience =
          actor_state.definitions.entries[a->definition_id].experience_reward;
      // The runner takes its share here, and coop_actor_killed sends the same amount to the other
      // players, whose games add it in the CoopKill branch below.
      player_add_experience(static_cast<std::int16_t>(experience));
      coop_actor_killed(experience);
    }
  } else if (const auto* aim = std::get_if<CoopActorAim>(&message)) {
    QvActor* a = creature(aim->slot, aim->definition);
    if (coop_actor_hit_taken(aim->floor, place) && a != nullptr) actor_state.player_magic_target = a;
  } else if (const auto* kill = std::get_if<CoopKill>(&message)) {
    if (coop_kill_taken(*kill, sender, place)) {
      player_add_experience(static_cast<std::int16_t>(kill->experience));
    }
  } else if (const auto* swing = std::get_if<CoopSwing>(&message)) {
    const QvActor* a = creature(swing->slot, swing->definition);
    if (!coop_swing_taken(*swing, sender, place) || a == nullptr) return;
    // The camera position stands in for player_position during the reach test only. It is put back
    // before the early return, so neither a miss nor a hit leaves the changed position behind.
    const VECTOR kept = actor_state.player_position;
    actor_state.player_position = player_state.camera_position;
    const auto& s = swing->swing;
    // The values come in the order coop_swing_at_other packs them: least distance, reach, yaw
    // offset, tolerance, status. Yaw offset and tolerance travel as unsigned 16-bit values and are
    // cast back here, so -100 travels as 65436 and reads as -100 again.
    const bool reaches = actor_swing_reaches_player(swing->slot, swing->definition, s[0], s[1],
                                                    static_cast<std::int16_t>(s[2]),
                                                    static_cast<std::int16_t>(s[3]));
    actor_state.player_position = kept;
    if (!reaches) return;
    ++s_swings_felt;
    const QvActorDefinition& d = actor_state.definitions.entries[swing->definition];
    // The three damage components come from this game's own definition of the creature; of the
    // message only the status is used for the damage.
    player_apply_damage(d.attack_components[0], d.attack_components[1], d.attack_components[2],
                        static_cast<QvPlayerStatusFlags>(s[4]), 0, 0, 4096, 10);
  } else if (const auto* blow = std::get_if<CoopPlayerHit>(&message)) {
    if (!coop_player_hit_taken(*blow, place, guard())) return;
    ++s_hits_felt;
    const auto& h = blow->hit;
    // The eight values follow the order in coop_hit_other_player: cutting, striking, piercing,
    // status, magic, fire, scale, multiplier. Both places must change together.
    player_apply_damage(h[0], h[1], h[2], static_cast<QvPlayerStatusFlags>(h[3]), h[4], h[5],
                        h[6], h[7]);
  }
}

// A watcher's aim goes to the runner, whose game then aims at the same creature.
void send_aim() {
  if (coop_floors_run_here()) return;
  QvActor* target = actor_state.player_magic_target;
  // Cleared before the runner is looked up, so a watcher's target is dropped even when nobody can
  // receive it, and one aim is not sent again at the next update.
  actor_state.player_magic_target = nullptr;
  const std::uint64_t runner = coop_floors_runner();
  if (target == nullptr || runner == 0 || runner == coop_floors_self()) return;
  // Subtracting the start of the array gives the slot index, which holds only while the target
  // points into actor_state.actors.
  const auto slot = static_cast<std::uint8_t>(target - actor_state.actors);
  coop_floors_send(runner, CoopActorAim{floor_byte(), slot, target->definition_id});
}
}  // namespace

// coop_control_packet uses this to send a message to the queue rather than to the session. A type
// that take() handles must be listed here, or it never reaches take().
bool coop_hits_message(const CoopMessage& message) {
  return std::holds_alternative<CoopActorHit>(message) ||
         std::holds_alternative<CoopActorAim>(message) ||
         std::holds_alternative<CoopKill>(message) || std::holds_alternative<CoopSwing>(message) ||
         std::holds_alternative<CoopPlayerHit>(message);
}

void coop_hits_receive(std::uint64_t sender_id, const CoopMessage& message) {
  // Sender 0 stands for a peer with no known player. When the queue is full the newest message is
  // lost and those already waiting are kept.
  if (sender_id == 0 || coop_floors_self() == 0 || s_queue.size() >= QUEUE_MOST) return;
  s_queue.emplace_back(sender_id, message);
}

void coop_hits_world_update() {
  if (coop_floors_self() == 0) return;
  // The queue is swapped out before anything is applied, so a message that arrives meanwhile waits
  // for the next update and cannot disturb the loop.
  const auto queue = std::exchange(s_queue, {});
  for (const auto& [sender, message] : queue) take(sender, message, here());
  send_aim();
}

void coop_hits_stop() {
  s_queue.clear();
  s_swings_felt = s_hits_felt = 0;
}

std::string coop_hits_json() {
  return "\"swingsFelt\":" + std::to_string(s_swings_felt) +
         ",\"hitsFelt\":" + std::to_string(s_hits_felt);
}
}  // namespace qv::ext

namespace qv {
void coop_hit_actor_elsewhere(const CoopActorHitArgs& hit) {
  const std::uint64_t runner = ext::coop_floors_runner();
  // The slot is checked before it is narrowed to a byte; unchecked, 256 would turn into slot 0 and
  // hit another creature.
  if (runner == 0 || runner == ext::coop_floors_self() || hit.slot >= ext::COOP_ACTOR_SLOTS) return;
  const auto& c = hit.components;
  ext::coop_floors_send(
      runner, ext::CoopActorHit{ext::floor_byte(), static_cast<std::uint8_t>(hit.slot),
                                hit.definition_id,
                                {hit.power, c[0], c[1], c[2], c[3], c[4], hit.multiplier},
                                hit.by_player});
}

// Only the shape of the swing is sent. The game of the player aimed at decides in take() whether
// it reaches, using that player's own position.
void coop_swing_at_other(std::uint32_t player, const CoopSwingArgs& swing) {
  const std::uint64_t id = ext::coop_floors_player_online(player);
  if (id == 0 || swing.slot >= ext::COOP_ACTOR_SLOTS) return;
  ext::coop_floors_send(
      id, ext::CoopSwing{ext::floor_byte(), static_cast<std::uint8_t>(swing.slot),
                         swing.definition_id,
                         {swing.least_distance, swing.reach,
                          static_cast<std::uint16_t>(swing.yaw_offset),
                          static_cast<std::uint16_t>(swing.tolerance), swing.status}});
}

void coop_hit_other_player(std::uint32_t player, const CoopPlayerHitArgs& hit) {
  const std::uint64_t id = ext::coop_floors_player_online(player);
  if (id == 0) return;
  ext::coop_floors_send(id, ext::CoopPlayerHit{ext::floor_byte(),
                                               {hit.cutting, hit.striking, hit.piercing, hit.status,
                                                hit.magic, hit.fire, hit.scale, hit.multiplier}});
}

// Tells the other players only; the caller gives this game's player its own experience. Each
// receiver decides with coop_kill_taken whether it shares.
void coop_actor_killed(std::uint16_t experience) {
  if (ext::coop_floors_self() == 0) return;
  if (const auto bytes = ext::coop_message_encode(ext::CoopKill{ext::floor_byte(), experience})) {
    ext::online_broadcast_control(*bytes);
  }
}
}  // namespace qv
