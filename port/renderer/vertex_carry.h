// port/renderer/vertex_carry.h: remembers what each drawing looked like at the previous game update.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "port/renderer/frame.h"
#include "src/lib/console_types.h"

namespace qv {
// Low 16 bits: the owner number (0 carries nothing); high 32 bits: the drawn model.
using PartOwner = std::uint64_t;

struct CarriedModel {
  std::uint16_t part = 0;         // 0: not carried
  std::span<const float> back;    // three floats a vertex; valid until the next carry call
};

class VertexCarry {
 public:
  void begin_update();
  void seen_from(const CameraPose& pose);
  std::uint32_t next_key(std::uint16_t owner);
  CarriedModel carry_model(PartOwner owner, const MATRIX& placement, std::span<const SVECTOR> vertices);
  std::span<const float> carry_screen(PartOwner owner, std::span<const float> points);  // x, y pairs
  std::uint16_t add_dial(float x, float y);
  std::span<const CarriedPart> parts() const { return m_parts; }

 private:
  std::optional<CameraPose> m_pose;
  std::vector<CarriedPart> m_parts;
  std::vector<std::uint32_t> m_counters;  // per owner, grown on use
};
}  // namespace qv
