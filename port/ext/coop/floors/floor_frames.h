// port/ext/coop/floors/floor_frames.h: a floor runner's frames of live creatures and their effects: the
// state-channel packets they are cut into, the playback that shows them with a small delay, and the
// whole-frame check every received frame passes before anything of it reaches the game.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <vector>

struct QvActor;

namespace qv::ext {
constexpr std::uint8_t COOP_FRAME_MARK = 0xF1;
constexpr std::size_t COOP_FRAME_HEAD = 8;
constexpr std::size_t COOP_FRAME_PACKET = 1100;  // a packet's most bytes
constexpr std::size_t COOP_FRAME_SLICE = COOP_FRAME_PACKET - COOP_FRAME_HEAD;
constexpr std::uint8_t COOP_FRAME_MAX_PARTS = 5;  // 128 creatures and 48 effects fit in five
constexpr std::size_t COOP_FRAME_ACTOR_BYTES = 28;
constexpr std::size_t COOP_FRAME_EFFECT_BYTES = 30;
constexpr std::size_t COOP_FRAME_KEPT = 64;     // most frames a playback keeps
constexpr std::uint32_t COOP_FRAME_DELAY = 3;   // the floor runners' playback delay
constexpr int COOP_FRAME_DEFINITIONS = 12;      // creature definitions a floor uses
constexpr std::uint16_t COOP_FRAME_LAST_PHASE = 4096;  // an animation's whole run

struct CoopFramePart {
  std::int32_t floor = 1;
  std::uint32_t number = 0;
  std::uint8_t index = 0;
  std::uint8_t count = 1;
  std::vector<std::uint8_t> payload;
  bool operator==(const CoopFramePart&) const = default;
};

// The parts of one frame, each at most 1100 bytes; an empty payload gives one bare part.
std::vector<std::vector<std::uint8_t>> coop_frame_encode(std::int32_t floor, std::uint32_t number,
                                                         std::span<const std::uint8_t> payload);
// None when the packet is not a frame part: its size, mark, floor, index and count are checked,
// and a part without payload or of a frame said to have more than five parts is refused.
std::optional<CoopFramePart> coop_frame_decode(std::span<const std::uint8_t> bytes);

// Collects the parts of one runner's frames and plays them back `delay` frames behind the newest.
class CoopFramePlayback {
 public:
  explicit CoopFramePlayback(std::uint32_t delay = COOP_FRAME_DELAY) : m_delay(delay) {}
  void receive(const CoopFramePart& part);
  // Once per world update: the payload of the frame to show now, if any.
  std::optional<std::vector<std::uint8_t>> step();
  std::optional<std::uint32_t> cursor() const { return m_cursor; }
  std::size_t kept() const { return m_frames.size(); }

 private:
  struct Frame {
    std::uint8_t count = 0;
    std::map<std::uint8_t, std::vector<std::uint8_t>> parts;
  };
  std::uint32_t m_delay;
  std::map<std::uint32_t, Frame> m_frames;
  std::optional<std::uint32_t> m_cursor;
  bool m_holding = true;
};

// One creature of a frame, as it travels.
struct CoopFrameActor {
  std::uint8_t slot = 0;
  std::uint8_t definition = 0;
  std::uint8_t clip = 0;
  std::uint8_t action = 0;
  std::uint16_t phase = 0;
  std::uint16_t health = 0;
  std::uint8_t cell_x = 0, cell_z = 0;
  std::array<std::int32_t, 3> position{};
  std::array<std::int16_t, 3> rotation{};
  bool operator==(const CoopFrameActor&) const = default;
};
// One effect of a frame or of a pose's tail.
struct CoopFrameEffect {
  std::uint8_t slot = 0;
  std::uint8_t kind = 0;
  std::uint8_t render_id = 0;
  std::uint8_t clip = 0;
  std::uint16_t phase = 0;
  std::array<std::int32_t, 3> position{};
  std::array<std::int16_t, 3> rotation{};
  std::array<std::uint16_t, 3> scale{};
  bool operator==(const CoopFrameEffect&) const = default;
};
struct CoopFrame {
  std::vector<CoopFrameActor> actors;    // ascending slots
  std::vector<CoopFrameEffect> effects;  // ascending slots
  bool operator==(const CoopFrame&) const = default;
};
// The most health each creature definition starts with; a frame may show no more.
using CoopFrameHealth = std::array<std::uint16_t, COOP_FRAME_DEFINITIONS>;

std::vector<std::uint8_t> coop_frame_payload(const CoopFrame& frame);
// The frame, or none when any value lies outside what the game handles: sizes; a creature's slot,
// definition, cells, place, action, animation phase or health (against `health`); an effect's
// slot or kind. Slots must ascend. Nothing of a refused frame may be shown.
std::optional<CoopFrame> coop_frame_read(std::span<const std::uint8_t> payload,
                                         const CoopFrameHealth& health);
// The effect entries alone, as a pose's tail carries them.
std::optional<std::vector<CoopFrameEffect>> coop_frame_read_effects(
    std::span<const std::uint8_t> bytes);
bool coop_frame_action_known(std::uint8_t action);
bool coop_frame_effect_kind_known(std::uint8_t kind);

// Adds delta to the creature count of one map cell (the game's occupancy grid).
using CoopCellCount = void (*)(int cell_x, int cell_z, int delta, void* context);
// Puts a checked frame's creatures into the 128 actor slots: a live creature leaves its cell; one
// missing from the frame is no longer alive; one in the frame takes the frame's values and its
// cell. The caller fits the clips to the models and plays the sounds.
void coop_frame_put_actors(const CoopFrame& frame, std::span<QvActor> actors, CoopCellCount count,
                           void* context);
}  // namespace qv::ext
