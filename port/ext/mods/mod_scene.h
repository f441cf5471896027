// port/ext/mods/mod_scene.h: the shapes the mods place in the world, cut into faces for the game to
// draw.
#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

#include "libquenlor/src/mods/mods.h"
#include "src/lib/console_types.h"

namespace qv {
// One four-cornered face: corners and centre relative to the camera along the world axes, in the
// console's quad order.
struct ModSceneFace {
  SVECTOR corners[4];
  SVECTOR centre;
  CVECTOR colour;
  std::uint8_t blend;  // 0 opaque, else the blend mode of a semi-transparent face
};

// The faces of the mods' scene lines and markers seen from the camera.
std::vector<ModSceneFace> mod_scene_faces(const VECTOR& camera, const MATRIX& view);
}  // namespace qv

namespace qv::ext {
std::vector<quenlor::ModFunction> mod_scene_functions();  // line and marker of qv.scene
void mod_scene_clear_mod(std::string_view id);            // drops every shape of one mod
void mod_scene_clear_all();
}  // namespace qv::ext
