// src/game/render/fog.h: the near distance where the picture starts fading into the fog.
#pragma once

#include "src/game/render/render.h"

// Stores the distance as the render state's fog near distance and its projection's depth cue start.
void fog_set_near(QvRenderState* state, int near_distance);
// near_a + ((near_b - near_a) t >> 12), t normally 0 to 4096.
void fog_interpolate_near(QvRenderState* state, int near_a, int near_b, int t);
