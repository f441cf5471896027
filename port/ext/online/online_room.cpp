// port/ext/online/online_room.cpp: the peers of the open room, each with its pose playback, walking stride
// and effects slot; the own pose sent every world update; the other players' current poses.
#include "port/ext/online/online_room.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "online/client/src/encoding/address.h"
#include "port/ext/coop/floors/floor_frames.h"
#include "port/ext/coop/floors/floor_show.h"
#include "port/ext/coop/wire/refusals.h"
#include "port/ext/online/room_events.h"
#include "port/ext/online/online.h"
#include "port/ext/online/online_players.h"
#include "port/ext/online/online_sounds.h"
#include "port/ext/settings/settings.h"
#include "port/ext/settings/settings_globals.h"
#include "src/game/player/player.h"

namespace qv::ext {
namespace {
// Keeps a record for each peer of the room and moves all of them on once per world update.
// Arriving packets only fill a peer's playback through online_peer_state; online_update then sends
// the own pose and lets step_peer take the pose due, from which stride, sounds and effects follow.
// The drawing side reads the resulting current poses through online_players_on_floor. A peer has
// to be announced with online_peer_here before its packets count.
struct Peer {
  explicit Peer(std::uint32_t delay) : playback(delay) {}
  OnlinePlayback playback;
  std::optional<OnlinePose> pose;  // the last pose the playback gave
  OnlineStride stride;
  std::optional<int> effects_slot;
};

// Ordered by peer id, which gives the lists built from it their order.
std::map<std::uint64_t, Peer> s_peers;
// Stamped into each pose sent; receivers order and time their playback by it.
std::uint32_t s_updates = 0;

std::uint64_t steady_ms() {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::steady_clock::now().time_since_epoch())
                                        .count());
}

// The slot number lives in the record, so the effects have to be hidden before the erase. The
// iterator is invalid afterwards.
void forget(std::map<std::uint64_t, Peer>::iterator peer) {
  if (peer->second.effects_slot) coop_floor_hide_player_effects(*peer->second.effects_slot);
  s_peers.erase(peer);
}

// With all three slots held the result is empty; such a peer still gets playback and stride, but
// its effects are not shown.
std::optional<int> free_effects_slot() {
  for (int slot = 0; slot < ONLINE_EFFECT_SLOTS; ++slot) {
    const bool held = std::any_of(s_peers.begin(), s_peers.end(), [&](const auto& peer) {
      return peer.second.effects_slot == slot;
    });
    if (!held) return slot;
  }
  return std::nullopt;
}

// The caller makes sure the peer has a slot. Effects that are turned down are reported as a
// refused pose, yet the pose itself stays in use.
void show_effects(std::uint64_t id, const Peer& peer, const OnlinePose& pose) {
  if (!coop_floor_show_player_effects(*peer.effects_slot, pose.effects)) {
    coop_refused(CoopRefusal::Pose, id, steady_ms());
  }
}

// One peer's playback step: the pose due now becomes its current pose.
void step_peer(std::uint64_t id, Peer& peer, std::int32_t own_floor) {
  const std::optional<OnlinePose> due = peer.playback.step();
  if (!due) return;
  if (!peer.pose || peer.pose->floor != due->floor) {
    std::printf("[online] %s is on floor %d\n", qo::peer_hex(id).c_str(), due->floor);
  }
  // The stride needs the old and the new pose, so this comes before peer.pose is replaced below.
  if (peer.pose) peer.stride = online_stride_step(peer.stride, *peer.pose, *due);
  // Sounds need both poses on the local player's floor. The counts are running totals, so a first
  // pose, or one just arrived from another floor, has no earlier count here to compare with and
  // plays nothing.
  if (peer.pose && own_floor == due->floor && own_floor == peer.pose->floor) {
    online_sounds_play(*peer.pose, *due);
    if (peer.effects_slot) show_effects(id, peer, *due);
  } else if (peer.effects_slot) {
    // On arrival the effects are shown at once, though no sound is played; on any other floor the
    // slot is hidden.
    if (own_floor == due->floor) {
      show_effects(id, peer, *due);
    } else {
      coop_floor_hide_player_effects(*peer.effects_slot);
    }
  }
  peer.pose = *due;
}

template <typename T>
T within(T value, T least, T most) {
  return std::clamp(value, least, most);
}

// Brings the local player's values into the ranges online_pose_decode accepts, since one field out
// of range makes the receiver drop the whole pose. A weapon above 15 becomes -1, and so does an
// attack phase outside 0 to 4095.
OnlinePose own_pose(const OnlinePlayerPose& player) {
  OnlinePose pose;
  pose.floor = player.floor;
  // The decoder wants coordinates strictly below 100, hence 99.999.
  pose.x = within(player.x, 0.0f, 99.999f);
  pose.z = within(player.z, 0.0f, 99.999f);
  pose.angle = std::isfinite(player.angle) ? player.angle : 0.0f;
  pose.weapon = player.weapon <= 15 ? static_cast<std::int8_t>(player.weapon) : std::int8_t{-1};
  pose.attack_phase = player.attack_phase >= 0 && player.attack_phase <= 4095
                          ? player.attack_phase
                          : std::int16_t{-1};
  pose.pitch = within<std::int16_t>(player.pitch, -1024, 1024);
  pose.update = s_updates;
  pose.foot_height = within<std::int32_t>(player.foot_height, -1048576, 1048576);
  pose.down = coop_death_down();
  pose.fighting = coop_death_fighting();
  pose.sounds = online_sounds_made();
  pose.effects = coop_floor_player_effects(ONLINE_POSE_EFFECTS_LIMIT);
  return pose;
}
}  // namespace

// Rounds 100 ms up to whole updates: 2 vblanks make 33 ms, and (33 + 99) / 33 gives 4; 6 vblanks
// make 100 ms and give 1, raised to 2. The floor of 1 ms keeps 0 vblanks from dividing by zero.
std::uint32_t online_playback_delay(unsigned vblanks) {
  const std::uint32_t u = std::max<std::uint32_t>(1, vblanks * 1000 / 60);
  return std::max<std::uint32_t>(2, (u + 99) / u);
}

void online_peer_here(std::uint64_t peer) {
  // A returning peer starts over: its old cursor would make receive drop poses whose update count
  // began again. Forgetting it first also frees its slot for the search below.
  if (const auto known = s_peers.find(peer); known != s_peers.end()) forget(known);
  const std::optional<int> slot = free_effects_slot();
  // The delay is taken from the update rate at this moment and stays fixed for the record's life.
  Peer& record = s_peers.emplace(peer, Peer(online_playback_delay(world_update_vblanks))).first->second;
  record.effects_slot = slot;
}

void online_peer_gone(std::uint64_t peer) {
  if (const auto known = s_peers.find(peer); known != s_peers.end()) forget(known);
}

void online_peers_forget() {
  while (!s_peers.empty()) forget(s_peers.begin());
}

bool online_peer_known(std::uint64_t peer) { return s_peers.contains(peer); }

std::vector<std::uint64_t> online_peer_ids() {
  std::vector<std::uint64_t> ids;
  for (const auto& [id, peer] : s_peers) ids.push_back(id);
  return ids;
}

// Empty both for an unknown peer and for a known one that got no slot.
std::optional<int> online_peer_effects_slot(std::uint64_t peer) {
  const auto known = s_peers.find(peer);
  return known != s_peers.end() ? known->second.effects_slot : std::nullopt;
}

void online_peer_state(std::uint64_t peer, std::span<const std::uint8_t> bytes) {
  const auto known = s_peers.find(peer);
  if (known == s_peers.end()) return;
  // The first byte tells floor frames from poses. An empty packet goes on to the decoder, which
  // refuses it for its length.
  if (!bytes.empty() && bytes[0] == COOP_FRAME_MARK) {
    coop_floors_state_packet(peer, bytes);
    return;
  }
  if (const std::optional<OnlinePose> pose = online_pose_decode(bytes)) {
    // Only queued here; the pose shows when step_peer reaches its update.
    known->second.playback.receive(*pose);
  } else {
    coop_refused(CoopRefusal::Pose, peer, steady_ms());
  }
}

std::map<std::uint64_t, OnlinePose> online_room_poses() {
  std::map<std::uint64_t, OnlinePose> poses;
  for (const auto& [id, peer] : s_peers) {
    if (peer.pose) poses.emplace(id, *peer.pose);
  }
  return poses;
}

std::vector<OnlinePose> online_players() {
  std::vector<OnlinePose> poses;
  for (const auto& [id, peer] : s_peers) {
    if (peer.pose && !peer.pose->down) poses.push_back(*peer.pose);
  }
  return poses;
}

void online_room_reset() {
  online_peers_forget();
  s_updates = 0;
}
}  // namespace qv::ext

namespace qv {
void online_update(const OnlinePlayerPose& player) {
  using namespace qv::ext;
  // Counts even while not in a room, so the number keeps rising from one pose sent to the next.
  ++s_updates;
  if (online_self_peer() == 0) return;
  // Off floors 1 to 5 nothing is sent, as receivers would refuse it, but the peers' playback below
  // still moves on.
  if (player.floor >= 1 && player.floor <= 5) {
    online_describe_floor(static_cast<std::uint32_t>(player.floor));
    online_broadcast_state(online_pose_encode(own_pose(player)));
  }
  for (auto& [id, peer] : s_peers) step_peer(id, peer, player.floor);
}

std::vector<OnlinePlayer> online_players_on_floor(int floor) {
  using namespace qv::ext;
  std::vector<OnlinePlayer> players;
  const std::uint64_t eyes = coop_death_eyes_peer();
  const std::uint64_t host = coop_room_host_peer();
  for (const auto& [id, peer] : s_peers) {
    if (!peer.pose || peer.pose->floor != floor || peer.pose->down) continue;
    const OnlinePose& pose = *peer.pose;
    const CoopProfile profile = coop_profile_of_peer(id);
    OnlinePlayer player;
    // Keeps the low 32 bits of the 64-bit id: 0x100000005 becomes 5.
    player.peer = static_cast<std::int32_t>(static_cast<std::uint32_t>(id));
    player.x = pose.x;
    player.z = pose.z;
    player.angle = pose.angle;
    // The pose's -1 for no weapon becomes 255 here.
    player.weapon = pose.weapon >= 0 ? static_cast<std::uint8_t>(pose.weapon) : std::uint8_t{255};
    player.swing = pose.attack_phase;
    player.pitch = pose.pitch;
    player.ground = pose.foot_height;
    player.gait = peer.stride.phase;
    player.stride = peer.stride.weight;
    player.watched = id == eyes;
    player.host = id == host;
    player.colour = profile.colour;
    player.helmet = profile.helmet;
    player.symbol = profile.symbol;
    player.name = profile.name;
    players.push_back(std::move(player));
  }
  return players;
}

// Settings other than 0 and 1 count as 2.
int online_name_bars() {
  const int setting = ext::settings().name_bars;
  return setting == 0 || setting == 1 ? setting : 2;
}
}  // namespace qv
