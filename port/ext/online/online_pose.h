// port/ext/online/online_pose.h: the pose each player sends every world update, its packet, and the
// per-peer playback that turns arriving poses into one smooth pose per update.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <vector>

namespace qv::ext {
constexpr std::uint8_t ONLINE_POSE_PACKET = 6;
constexpr std::size_t ONLINE_POSE_HEAD_BYTES = 34;
constexpr std::size_t ONLINE_POSE_EFFECTS_LIMIT = 1066;  // keeps a pose within one state packet
constexpr std::size_t ONLINE_PLAYBACK_LIMIT = 128;
constexpr int ONLINE_SOUND_KINDS = 6;

// One player's pose of one world update, as it travels on the state channel.
struct OnlinePose {
  std::int32_t floor = 0;        // 1 to 5
  float x = 0, z = 0;            // map cells, 0 to below 100
  float angle = 0;               // yaw in radians
  std::int8_t weapon = -1;       // weapon model 0 to 15, -1 none
  std::int16_t attack_phase = -1;  // 0 to 4095 during a swing, else -1
  std::int16_t pitch = 0;        // -1024 to 1024, 4096 to a turn
  std::uint32_t update = 0;      // the sender's world update count
  std::int32_t foot_height = 0;  // -1048576 to 1048576
  bool down = false;
  bool fighting = false;
  std::array<std::uint8_t, ONLINE_SOUND_KINDS> sounds{};  // wrapping count per sound kind
  std::vector<std::uint8_t> effects;                      // at most 1066 bytes
};

std::vector<std::uint8_t> online_pose_encode(const OnlinePose& pose);
// Nothing when the packet's length, type or any field is out of bounds.
std::optional<OnlinePose> online_pose_decode(std::span<const std::uint8_t> bytes);
// The sound kinds, ascending, whose counters differ between the two poses.
std::vector<int> online_pose_sounds_between(const OnlinePose& earlier, const OnlinePose& later);

// Trails one peer's newest pose by `delay` updates and interpolates between the poses held.
class OnlinePlayback {
 public:
  explicit OnlinePlayback(std::uint32_t delay) : m_delay(delay < 2 ? 2 : delay) {}
  void receive(const OnlinePose& pose);
  std::optional<OnlinePose> step();
  std::optional<OnlinePose> pose_at(std::uint32_t update) const;
  std::optional<std::uint32_t> cursor() const { return m_cursor; }
  std::size_t held() const { return m_poses.size(); }

 private:
  std::uint32_t m_delay;
  std::map<std::uint32_t, OnlinePose> m_poses;
  std::optional<std::uint32_t> m_cursor;
  bool m_waiting = true;
};

// How a peer's legs walk.
struct OnlineStride {
  float phase = 0;   // 0 to below 1 through the walking cycle
  float weight = 0;  // 0 to 1, how strongly the walk shows
  std::int32_t still = 0;  // updates in a row without movement
};
OnlineStride online_stride_step(const OnlineStride& stride, const OnlinePose& earlier,
                                const OnlinePose& later);
}  // namespace qv::ext
