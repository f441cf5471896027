// port/renderer/vertex_carry.cpp: remembers what each drawing looked like at the previous game update.
#include "port/renderer/vertex_carry.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "port/renderer/view_smoothing.h"

namespace qv {
namespace {
// Records each drawing's placement and vertices, or its screen points, and works out how they
// differ from the same drawing one update earlier. begin_update turns the current set into the
// previous one, seen_from then supplies the camera, and without it the carry calls record nothing.
// Drawings are matched by a key made of the owner number and a running count, so an owner must
// draw its things in the same order each update to be matched. Matched models and dials also add
// an entry to the parts list.
constexpr std::size_t MAX_PARTS_BEFORE_ADD = 65534;
constexpr double LARGEST_CARRIED_MOVE = 2000;
constexpr double LARGEST_CARRIED_TURN = 1.1780972450961724;  // 67.5 degrees

std::uint32_t owner_number(PartOwner owner) { return static_cast<std::uint32_t>(owner & 0xFFFF); }
std::uint32_t owner_value(PartOwner owner) { return static_cast<std::uint32_t>(owner >> 32); }

// The model's placement with the game's camera undone (`g`, the inverse of its rotation): world
// space.
std::array<double, 12> world_placement(const CameraPose& pose, const Matrix3& g, const MATRIX& m) {
  const double c[3] = {double(pose.position.vx), double(pose.position.vy), double(pose.position.vz)};
  std::array<double, 12> w{};
  for (int r = 0; r < 3; ++r) {
    for (int col = 0; col < 3; ++col) {
      double sum = 0;
      // The matrix is fixed point with 4096 as 1.0; its translation, used below, is in whole units
      // and is not divided.
      for (int k = 0; k < 3; ++k) sum += g[r * 3 + k] * (m.m[k][col] / 4096.0);
      w[r * 4 + col] = sum;
    }
    // Turning the translation back gives the offset from the camera, and adding the camera
    // position makes it a world position.
    w[r * 4 + 3] = g[r * 3] * m.t[0] + g[r * 3 + 1] * m.t[1] + g[r * 3 + 2] * m.t[2] + c[r];
  }
  return w;
}
}  // namespace

void VertexCarry::begin_update() {
  // An update without a camera holds no drawings, so it does not replace the previous set; the
  // next one is compared with the last update that had a camera.
  if (m_current.pose) {
    std::swap(m_previous, m_current);
    // A key drawn twice (its owner's counter wrapped) finds the later drawing, as it replaced
    // the earlier one.
    std::sort(m_previous.by_key.begin(), m_previous.by_key.end());
  }
  m_current.pose.reset();
  m_last_model = NO_DRAWING;
  // It points into the set that is about to be refilled.
  m_last_before = nullptr;
  m_current.drawing_count = 0;
  m_current.by_key.clear();
  m_current.parts.clear();
  // Clears just the counters that were used, not all 65536.
  for (const std::uint16_t owner : m_counted) m_counters[owner] = 0;
  m_counted.clear();
}

void VertexCarry::seen_from(const CameraPose& pose) {
  m_current.pose = pose;
  m_current.pose->fog = {};
  m_view_inverse = game_view_inverse(pose.rotation);
}

std::uint32_t VertexCarry::next_key(std::uint16_t owner) {
  if (m_counters.empty()) m_counters.assign(std::size_t{1} << 16, 0);
  // The count is taken before it is raised: the third drawing of owner 3 gets key 0x00030002.
  const std::uint16_t count = m_counters[owner]++;
  if (count == 0) m_counted.push_back(owner);
  return (static_cast<std::uint32_t>(owner) << 16) | count;
}

const VertexCarry::Drawing* VertexCarry::drawn_before(std::uint32_t key, std::uint32_t value) const {
  const std::vector<std::uint64_t>& keys = m_previous.by_key;
  // The last entry below the next key's first: the latest drawing under this key.
  const auto after = std::lower_bound(keys.begin(), keys.end(), (std::uint64_t{key} + 1) << 32);
  if (after == keys.begin() || (*(after - 1) >> 32) != key) return nullptr;
  const Drawing& found = m_previous.drawings[static_cast<std::uint32_t>(*(after - 1))];
  // The same key with another value means the owner now draws a different model, which must not be
  // matched.
  return found.owner_value == value ? &found : nullptr;
}

// The returned reference lasts until the next call, since growing the list can move its drawings.
VertexCarry::Drawing& VertexCarry::add_drawing(std::uint32_t key, std::uint32_t value) {
  Update& update = m_current;
  if (update.drawing_count == update.drawings.size()) update.drawings.emplace_back();
  const std::size_t index = update.drawing_count++;
  update.by_key.push_back((std::uint64_t{key} << 32) | index);
  Drawing& drawing = update.drawings[index];
  drawing.owner_value = value;
  // A reused slot holds an older drawing. Emptying both lists keeps a model from later matching as
  // a screen shape, or the reverse.
  drawing.vertices.clear();
  drawing.points.clear();
  drawing.split.reset();
  drawing.kept.clear();
  return drawing;
}

CarriedModel VertexCarry::carry_model(PartOwner owner, const MATRIX& placement,
                                      std::span<const SVECTOR> vertices) {
  // Reset before the early return, so last_model gives null after a call that recorded nothing.
  m_last_model = NO_DRAWING;
  m_last_before = nullptr;
  if (owner_number(owner) == 0 || !m_current.pose) return {};
  const std::uint32_t key = next_key(static_cast<std::uint16_t>(owner_number(owner)));
  Drawing& drawing = add_drawing(key, owner_value(owner));
  drawing.placement = world_placement(*m_current.pose, m_view_inverse, placement);
  drawing.vertices.assign(vertices.begin(), vertices.end());

  CarriedModel result;
  const Drawing* before = drawn_before(key, drawing.owner_value);
  m_last_model = m_current.drawing_count - 1;
  m_last_before = before;
  // Vertices are paired by index, so the counts must agree. With at most 65534 parts before the
  // addition, the new number still fits in 16 bits.
  bool match = before != nullptr && !vertices.empty() && before->vertices.size() == vertices.size() &&
               m_current.parts.size() <= MAX_PARTS_BEFORE_ADD;
  for (int r = 0; match && r < 3; ++r) {
    // Each world axis is tested on its own; a longer move counts as a jump and is not blended.
    // This cheap test comes before the split.
    match = std::abs(before->placement[r * 4 + 3] - drawing.placement[r * 4 + 3]) <= LARGEST_CARRIED_MOVE;
  }
  if (match) {
    // The split of this placement serves again when the next update's drawing is matched with it.
    if (!before->split) before->split = split_transform(before->placement);
    // A placement the same to the bit (a model standing still) splits the same.
    const bool still = std::memcmp(drawing.placement.data(), before->placement.data(), sizeof drawing.placement) == 0;
    drawing.split = still ? before->split : split_transform(drawing.placement);
    // A quarter turn, about 1.571 radians, is over the limit of about 1.178 and is not carried.
    match = turn_between(*before->split, *drawing.split) <= LARGEST_CARRIED_TURN;
  }
  if (match) {
    m_back.resize(vertices.size() * 3);
    for (std::size_t i = 0; i < vertices.size(); ++i) {
      // Previous minus current: a coordinate going from 10 to 16 stores -6, and adding all of it
      // gives back 10.
      m_back[i * 3] = static_cast<float>(before->vertices[i].vx - vertices[i].vx);
      m_back[i * 3 + 1] = static_cast<float>(before->vertices[i].vy - vertices[i].vy);
      m_back[i * 3 + 2] = static_cast<float>(before->vertices[i].vz - vertices[i].vz);
    }
    ModelMove move{};
    for (int i = 0; i < 12; ++i) {
      move.previous[i] = static_cast<float>(before->placement[i]);
      move.current[i] = static_cast<float>(drawing.placement[i]);
    }
    m_current.parts.emplace_back(move);
    // Numbered from 1, which leaves 0 for "not carried" and matches the view's motion list, where
    // entry 0 belongs to the camera.
    result.part = static_cast<std::uint16_t>(m_current.parts.size());
    result.back = m_back;
  }
  return result;
}

// Kept as an index because adding drawings can move them in memory.
VertexCarry::Drawing* VertexCarry::last_model() {
  return m_last_model == NO_DRAWING ? nullptr : &m_current.drawings[m_last_model];
}

// Draws its keys from the same counters as carry_model, so an owner's models and screen shapes
// share one sequence. The last-model record is left alone.
std::span<const float> VertexCarry::carry_screen(PartOwner owner, std::span<const float> points) {
  if (owner_number(owner) == 0 || !m_current.pose) return {};
  const std::uint32_t key = next_key(static_cast<std::uint16_t>(owner_number(owner)));
  Drawing& drawing = add_drawing(key, owner_value(owner));
  drawing.points.assign(points.begin(), points.end());
  std::span<const float> result;
  const Drawing* before = drawn_before(key, drawing.owner_value);
  if (before != nullptr && !points.empty() && before->points.size() == points.size()) {
    m_back.resize(points.size());
    for (std::size_t i = 0; i < points.size(); ++i) m_back[i] = before->points[i] - points[i];
    result = m_back;
  }
  return result;
}

// Shares the numbering of carry_model's parts. Returns 0 when there is no camera or no number is
// left.
std::uint16_t VertexCarry::add_dial(float x, float y) {
  if (!m_current.pose || m_current.parts.size() > MAX_PARTS_BEFORE_ADD) return 0;
  m_current.parts.emplace_back(DialTurn{x, y});
  return static_cast<std::uint16_t>(m_current.parts.size());
}
}  // namespace qv
