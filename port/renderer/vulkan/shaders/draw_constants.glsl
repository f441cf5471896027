// port/renderer/vulkan/shaders/draw_constants.glsl: the push constants of the world pipelines.
layout(push_constant, std430) uniform DrawConstants {
  vec2 view_columns;  // x: extra columns each side of the game's 320; y: half the picture width
  vec2 center;
  float projection_distance;
  uint flags;
  uint pixel_scale;
  uint blend;
  float carry;
  float cue_slope;
  float cue_projection_distance;
  float fog_r;
  float fog_g;
  float fog_b;
  float anisotropy;
  float enhanced_depth;
} dc;

const uint FLAG_REPROJECT = 1u;
const uint FLAG_SNAP = 2u;
const uint FLAG_TRUE_COLOR = 4u;
const uint FLAG_SECOND_PASS = 8u;
const uint FLAG_BILINEAR = 16u;
const uint FLAG_THREE_POINT = 32u;
const uint FLAG_OCCLUSION = 64u;
const uint FLAG_SURFACE = 128u;
const uint FLAG_FOG_DEPTH = 256u;
const uint FLAG_FOG_DISTANCE = 512u;
const uint FLAG_MIPMAPS = 1024u;
const uint FLAG_SHARP = 2048u;
const uint FLAG_PIXEL_LIGHTING = 4096u;

#ifdef OPTIONS_SPECIALISED
// The fragment shader takes its flags and blend mode from each pipeline's specialisation, so a
// variant carries only the paths of its own options.
layout(constant_id = 0) const uint OPTION_FLAGS = 0u;
layout(constant_id = 1) const uint OPTION_BLEND = 0u;
bool has_flag(uint bit) { return (OPTION_FLAGS & bit) != 0u; }
#else
bool has_flag(uint bit) { return (dc.flags & bit) != 0u; }
#endif
