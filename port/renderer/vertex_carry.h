// port/renderer/vertex_carry.h: remembers what each drawing looked like at the previous game update.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "port/renderer/frame.h"
#include "src/lib/console_types.h"

namespace qv {
// Low 16 bits: the owner number (0 carries nothing); high 32 bits: the drawn model.
using PartOwner = std::uint64_t;

struct CarriedModel {
  std::uint16_t part = 0;       // 0: not carried
  std::span<const float> back;  // three floats a vertex; valid until the next carry call
};

class VertexCarry {
 public:
  struct Drawing {
    std::uint32_t owner_value = 0;
    std::array<double, 12> placement{};  // world placement, 3x4 row after row (models)
    std::vector<SVECTOR> vertices;       // model space (models)
    std::vector<float> points;           // x, y pairs (screen shapes)
  };
  struct Update {
    std::optional<CameraPose> pose;
    std::unordered_map<std::uint32_t, Drawing> drawings;  // by key
    std::unordered_map<std::uint16_t, std::uint16_t> counters;
    std::vector<CarriedPart> parts;
  };

  void begin_update();
  void seen_from(const CameraPose& pose);
  std::uint32_t next_key(std::uint16_t owner);
  const Drawing* drawn_before(std::uint32_t key, std::uint32_t owner_value) const;
  CarriedModel carry_model(PartOwner owner, const MATRIX& placement, std::span<const SVECTOR> vertices);
  std::span<const float> carry_screen(PartOwner owner, std::span<const float> points);  // x, y pairs
  std::uint16_t add_dial(float x, float y);
  std::span<const CarriedPart> parts() const { return m_current.parts; }

 private:
  Update m_current;
  Update m_previous;
  std::vector<float> m_back;
};
}  // namespace qv
