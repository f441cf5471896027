// src/game/render/message_render.h: the marks of messages left on floor cells and the mods' scene shapes,
// written as draw faces directly.
#pragma once
#include <span>

#include "port/ext/board/messages.h"
#include "port/ext/mods/mod_scene.h"
#include "src/game/render/render_enqueuers.h"
#include "src/lib/console_types.h"

// Mark colours by kind: other, rated or read, own.
extern const CVECTOR message_mark_colours[3];

// A six-cornered plate just above the cell's floor, turned to the facing, in the kind's colour;
// nothing when it is behind or too near the camera, or off the map.
void render_message_mark(const qv::GroundMark& mark, const MATRIX* light);
void render_mod_scene();  // trampoline
void qv_game_render_mod_scene();
// One flat face for each face in view, in the list's order.
void render_mod_scene_faces(std::span<const qv::ModSceneFace> faces);
