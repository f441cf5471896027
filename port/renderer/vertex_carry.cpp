// port/renderer/vertex_carry.cpp: remembers what each drawing looked like at the previous game update.
#include "port/renderer/vertex_carry.h"

namespace qv {
// For now: records the pose and dials but carries no model or screen drawing (part 0, no displacement).
void VertexCarry::begin_update() {
  m_pose.reset();
  m_parts.clear();
  m_counters.clear();
}

void VertexCarry::seen_from(const CameraPose& pose) {
  m_pose = pose;
  m_pose->fog = {};
}

std::uint32_t VertexCarry::next_key(std::uint16_t owner) {
  if (m_counters.size() <= owner) m_counters.resize(owner + 1u, 0);
  const std::uint32_t count = m_counters[owner]++;
  return (static_cast<std::uint32_t>(owner) << 16) | (count & 0xFFFF);
}

CarriedModel VertexCarry::carry_model(PartOwner owner, const MATRIX&, std::span<const SVECTOR>) {
  if ((owner & 0xFFFF) != 0 && m_pose) next_key(static_cast<std::uint16_t>(owner));
  return {};
}

std::span<const float> VertexCarry::carry_screen(PartOwner owner, std::span<const float>) {
  if ((owner & 0xFFFF) != 0 && m_pose) next_key(static_cast<std::uint16_t>(owner));
  return {};
}

std::uint16_t VertexCarry::add_dial(float x, float y) {
  if (!m_pose || m_parts.size() > 65534) return 0;
  m_parts.emplace_back(DialTurn{x, y});
  return static_cast<std::uint16_t>(m_parts.size());
}
}  // namespace qv
