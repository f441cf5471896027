// port/ext/mod_scene.h: the shapes mods draw into the game's scene.
#pragma once
#include <string_view>

namespace qv::ext {
void mod_scene_clear_mod(std::string_view id);  // drops every shape of one mod
void mod_scene_clear_all();
}  // namespace qv::ext
