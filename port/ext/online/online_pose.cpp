// port/ext/online/online_pose.cpp: the pose each player sends every world update, its packet, and the
// per-peer playback that turns arriving poses into one smooth pose per update.
#include "port/ext/online/online_pose.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

#include "port/ext/coop/wire/bytes.h"

namespace qv::ext {
namespace {
// Packs a player's pose into a 34-byte head plus effect bytes, checks and unpacks arriving
// packets, and plays them back at an even pace. OnlinePlayback::receive files decoded poses by the
// sender's update number; step moves a cursor that trails the newest pose and asks pose_at for the
// pose there. Sounds and stride are then worked out from two successive poses. The cursor counts
// in world updates, so step has to run once per update.
constexpr double UNITS_PER_CELL = 2000.0;
constexpr double FAR_PER_UPDATE = 1000.0;  // world units; farther moves are jumps, not walks
constexpr int PHASE_PER_UPDATE = 300;
constexpr std::int32_t FOOT_LIMIT = 1048576;

bool cell_coordinate(float value) { return value >= 0.0f && value < 100.0f; }  // NaN fails

double units_between(const OnlinePose& a, const OnlinePose& b) {
  return std::hypot(double(b.x) - a.x, double(b.z) - a.z) * UNITS_PER_CELL;
}

std::int32_t lerp_rounded(std::int32_t from, std::int32_t to, double g) {
  return static_cast<std::int32_t>(std::lround(from + g * (double(to) - from)));
}
}  // namespace

std::vector<std::uint8_t> online_pose_encode(const OnlinePose& pose) {
  CoopByteWriter out;
  out.u8(ONLINE_POSE_PACKET);
  out.u8(static_cast<std::uint8_t>(pose.floor));
  out.u32(std::bit_cast<std::uint32_t>(pose.x));
  out.u32(std::bit_cast<std::uint32_t>(pose.z));
  out.u32(std::bit_cast<std::uint32_t>(pose.angle));
  out.u8(static_cast<std::uint8_t>(pose.weapon));
  out.u16(static_cast<std::uint16_t>(pose.attack_phase));
  out.u16(static_cast<std::uint16_t>(pose.pitch));
  out.u32(pose.update);
  out.u32(static_cast<std::uint32_t>(pose.foot_height));
  // Bit 0 is down and bit 1 is fighting, so the byte is 0 to 3; the decoder refuses anything
  // larger.
  out.u8(static_cast<std::uint8_t>(2 * pose.fighting + pose.down));
  out.raw(pose.sounds);
  // Effects past the limit are cut off, because the decoder refuses a longer packet whole.
  const std::size_t effects = std::min(pose.effects.size(), ONLINE_POSE_EFFECTS_LIMIT);
  out.raw(std::span(pose.effects).first(effects));
  return out.take();
}

std::optional<OnlinePose> online_pose_decode(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < ONLINE_POSE_HEAD_BYTES ||
      bytes.size() > ONLINE_POSE_HEAD_BYTES + ONLINE_POSE_EFFECTS_LIMIT) {
    return std::nullopt;
  }
  CoopByteReader in(bytes);
  if (in.u8() != ONLINE_POSE_PACKET) return std::nullopt;
  OnlinePose pose;
  pose.floor = in.u8();
  pose.x = std::bit_cast<float>(in.u32());
  pose.z = std::bit_cast<float>(in.u32());
  pose.angle = std::bit_cast<float>(in.u32());
  // The cast brings the sign back: -1 travels as 255.
  pose.weapon = static_cast<std::int8_t>(in.u8());
  pose.attack_phase = static_cast<std::int16_t>(in.u16());
  pose.pitch = static_cast<std::int16_t>(in.u16());
  pose.update = in.u32();
  pose.foot_height = static_cast<std::int32_t>(in.u32());
  const std::uint8_t flags = in.u8();
  in.raw(pose.sounds);
  pose.effects.resize(in.remaining());
  in.raw(pose.effects);
  const bool fits = in.at_end() && pose.floor >= 1 && pose.floor <= 5 && cell_coordinate(pose.x) &&
                    cell_coordinate(pose.z) && std::isfinite(pose.angle) && pose.weapon >= -1 &&
                    pose.weapon <= 15 && pose.attack_phase >= -1 && pose.attack_phase <= 4095 &&
                    pose.pitch >= -1024 && pose.pitch <= 1024 && pose.foot_height >= -FOOT_LIMIT &&
                    pose.foot_height <= FOOT_LIMIT && flags <= 3;
  if (!fits) return std::nullopt;
  pose.down = (flags & 1) != 0;
  pose.fighting = (flags & 2) != 0;
  return pose;
}

std::vector<int> online_pose_sounds_between(const OnlinePose& earlier, const OnlinePose& later) {
  std::vector<int> kinds;
  for (int kind = 0; kind < ONLINE_SOUND_KINDS; ++kind) {
    // Testing for a difference still notices the wrap from 255 to 0; several sounds of one kind
    // between two poses are reported once.
    if (earlier.sounds[kind] != later.sounds[kind]) kinds.push_back(kind);
  }
  return kinds;
}

void OnlinePlayback::receive(const OnlinePose& pose) {
  // Playback has already passed these updates. A late pose at or after the cursor is still filed
  // in its place, and a repeated update number keeps the first copy.
  if (m_cursor && pose.update < *m_cursor) return;
  m_poses.try_emplace(pose.update, pose);
  if (m_poses.size() > ONLINE_PLAYBACK_LIMIT) m_poses.erase(m_poses.begin());
}

std::optional<OnlinePose> OnlinePlayback::step() {
  if (m_poses.empty()) return std::nullopt;
  const std::uint32_t newest = m_poses.rbegin()->first;
  if (!m_cursor) m_cursor = m_poses.begin()->first;
  const std::uint32_t lag = newest - *m_cursor;
  // With a delay of 3, a lag of 36 jumps the cursor to 3 behind the newest, a lag of 5 moves it by
  // 2 to catch up, and a lag of 4 moves it by 1. At lag 0 it has run dry and waits until the lag
  // exceeds 3 again, which refills the buffer before motion resumes.
  if (lag > m_delay + 32) {
    m_cursor = newest - m_delay;
    m_waiting = false;
  } else if (lag == 0) {
    m_waiting = true;
  } else if (lag > m_delay || !m_waiting) {
    m_waiting = false;
    *m_cursor += lag > m_delay + 1 ? 2 : 1;
  }
  // The last pose at or before the cursor stays, since pose_at needs it as the earlier end.
  auto shown = m_poses.upper_bound(*m_cursor);
  if (shown != m_poses.begin()) m_poses.erase(m_poses.begin(), std::prev(shown));
  return pose_at(*m_cursor);
}

std::optional<OnlinePose> OnlinePlayback::pose_at(std::uint32_t t) const {
  if (m_poses.empty()) return std::nullopt;
  const auto later = m_poses.lower_bound(t);
  if (later == m_poses.end()) return m_poses.rbegin()->second;
  if (later->first == t || later == m_poses.begin()) return later->second;
  const OnlinePose& l = later->second;
  const OnlinePose& e = std::prev(later)->second;
  const std::uint32_t t0 = e.update, t1 = l.update;
  // Floor, weapon, flags, sounds and effects are not blended: they hold the earlier values until t
  // reaches the later pose.
  OnlinePose out = e;
  out.update = t;
  // A jump is not smeared across the map: with poses 2 updates apart, more than 2000 units (one
  // cell) keeps the earlier place.
  if (e.floor != l.floor || units_between(e, l) > FAR_PER_UPDATE * (t1 - t0)) return out;
  const double g = double(t - t0) / double(t1 - t0);
  out.x = static_cast<float>(e.x + g * (double(l.x) - e.x));
  out.z = static_cast<float>(e.z + g * (double(l.z) - e.z));
  // The remainder takes the short way round: from 3.0 to -3.0 it turns by +0.283, not by -6.0.
  out.angle = static_cast<float>(
      e.angle + g * std::remainder(double(l.angle) - e.angle, 2 * std::numbers::pi));
  out.pitch = static_cast<std::int16_t>(lerp_rounded(e.pitch, l.pitch, g));
  out.foot_height = lerp_rounded(e.foot_height, l.foot_height, g);
  // The swing is reckoned back from the later pose first, so its start falls between packets: a
  // later phase of 600 gives 300 one update before. If that goes below 0, the earlier swing runs
  // on until it passes 4095.
  const std::int64_t from_later = std::int64_t(l.attack_phase) - PHASE_PER_UPDATE * std::int64_t(t1 - t);
  const std::int64_t from_earlier = std::int64_t(e.attack_phase) + PHASE_PER_UPDATE * std::int64_t(t - t0);
  if (l.attack_phase >= 0 && from_later >= 0) {
    out.attack_phase = static_cast<std::int16_t>(from_later);
  } else if (e.attack_phase < 0 || from_earlier >= 4096) {
    out.attack_phase = -1;
  } else {
    out.attack_phase = static_cast<std::int16_t>(from_earlier);
  }
  return out;
}

OnlineStride online_stride_step(const OnlineStride& stride, const OnlinePose& earlier,
                                const OnlinePose& later) {
  const double d = units_between(earlier, later);
  OnlineStride out = stride;
  if (d > FAR_PER_UPDATE || earlier.floor != later.floor) {
    out.weight = 0;
    out.still = 0;
    return out;
  }
  // The first two updates without movement leave phase and weight alone, so a brief gap does not
  // break the walk; from the third on the weight halves each time.
  if (d == 0 && stride.still <= 1) {
    ++out.still;
    return out;
  }
  const double a = later.angle;
  // Facing is (-sin a, cos a) in x and z; a negative dot product with the movement means walking
  // backwards, which runs the cycle in reverse.
  const bool backwards = std::cos(a) * (double(later.z) - earlier.z) -
                             (double(later.x) - earlier.x) * std::sin(a) < 0;
  // One cycle covers 1700 units. fmod keeps the sign, so a phase of 0.1 after 340 units backwards
  // is -0.1 and wraps to 0.9.
  double phase = std::fmod(stride.phase + (backwards ? -d : d) / 1700.0, 1.0);
  if (phase < 0) phase += 1.0;
  out.phase = phase >= 1.0 ? 0.0f : static_cast<float>(phase);
  out.weight = static_cast<float>(stride.weight + (std::min(d / 150.0, 1.0) - stride.weight) / 2);
  out.still = d == 0 ? stride.still + 1 : 0;
  return out;
}
}  // namespace qv::ext
