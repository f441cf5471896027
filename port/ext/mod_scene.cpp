// port/ext/mod_scene.cpp: the shapes mods draw into the game's scene.
#include "port/ext/mod_scene.h"

namespace qv::ext {
// For now: no mod draws shapes, so there is nothing to clear.
void mod_scene_clear_mod(std::string_view) {}
void mod_scene_clear_all() {}
}  // namespace qv::ext
