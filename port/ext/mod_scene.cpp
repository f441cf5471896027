// port/ext/mod_scene.cpp: the shapes the mods place in the world, cut into faces for the game to draw.
#include "port/ext/mod_scene.h"

namespace qv {
// For now: no mod places scene lines or markers.
std::vector<ModSceneFace> mod_scene_faces(const VECTOR&, const MATRIX&) { return {}; }
}  // namespace qv

namespace qv::ext {
// For now: no mod draws shapes, so there is nothing to clear.
void mod_scene_clear_mod(std::string_view) {}
void mod_scene_clear_all() {}
}  // namespace qv::ext
