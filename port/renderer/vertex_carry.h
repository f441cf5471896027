// port/renderer/vertex_carry.h: remembers what each drawing looked like at the previous game update.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "port/renderer/frame.h"
#include "port/renderer/view_smoothing.h"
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
    // The placement split into its parts, once it is needed (models).
    mutable std::optional<ModelTransform> split;
    std::vector<std::uint8_t> kept;  // what the drawing code keeps with it (models)
  };
  // One update's drawings. Its storage is kept from update to update (the drawings' own vectors
  // too), so steady play allocates nothing here.
  struct Update {
    std::optional<CameraPose> pose;
    std::vector<Drawing> drawings;        // the first `drawing_count` are this update's
    std::size_t drawing_count = 0;
    std::vector<std::uint64_t> by_key;    // key << 32 | drawing index, sorted once the update ends
    std::vector<CarriedPart> parts;
  };

  void begin_update();
  void seen_from(const CameraPose& pose);
  std::uint32_t next_key(std::uint16_t owner);
  const Drawing* drawn_before(std::uint32_t key, std::uint32_t owner_value) const;
  CarriedModel carry_model(PartOwner owner, const MATRIX& placement, std::span<const SVECTOR> vertices);
  // The drawing of the last carry_model call and the previous update's drawing under its key;
  // null when that call recorded none, or there was none.
  Drawing* last_model();
  const Drawing* last_model_before() const { return m_last_before; }
  std::span<const float> carry_screen(PartOwner owner, std::span<const float> points);  // x, y pairs
  std::uint16_t add_dial(float x, float y);
  std::span<const CarriedPart> parts() const { return m_current.parts; }

 private:
  Drawing& add_drawing(std::uint32_t key, std::uint32_t owner_value);

  Update m_current;
  Update m_previous;
  std::vector<std::uint16_t> m_counters;  // drawings so far this update, by owner number
  std::vector<std::uint16_t> m_counted;   // owner numbers whose counter is not 0
  std::vector<float> m_back;
  Matrix3 m_view_inverse{};  // of the current update's camera rotation
  std::size_t m_last_model = NO_DRAWING;  // index in m_current.drawings
  const Drawing* m_last_before = nullptr;
  static constexpr std::size_t NO_DRAWING = ~std::size_t{0};
};
}  // namespace qv
