// port/renderer/vulkan/shaders/world.vert: places the batched faces' corners in the picture.
#version 450
#extension GL_GOOGLE_include_directive : require
#include "draw_constants.glsl"

layout(location = 0) in vec3 in_screen;
layout(location = 1) in vec3 in_camera;
layout(location = 2) in vec2 in_uv;
layout(location = 3) in uvec4 in_uv_bounds;
layout(location = 4) in uvec4 in_color;
layout(location = 5) in uvec4 in_flags;
layout(location = 6) in uvec2 in_part;
layout(location = 7) in vec3 in_local;
layout(location = 8) in vec3 in_back;
layout(location = 9) in uvec4 in_clear;
layout(location = 10) in vec3 in_normal;
layout(location = 11) in uvec2 in_light_set;
layout(location = 12) in uvec4 in_tint;

layout(set = 0, binding = 1, std430) readonly buffer Motions { vec4 rows[]; } motions;

// The corners' values travel packed into as few slots as the variant's fragment shader reads, as a
// software driver spends its time per slot on every corner and triangle. Every variant carries the
// texture position, camera position, shade and the face word; CORNER_CLEAR adds the clear colour
// (fog), PIXEL_LIGHT the normal and the tint (per-pixel lighting, which needs the clear colour too).
layout(location = 0) out vec4 out_uv_camera;    // u, v, camera x, camera y
#ifdef SURFACE_ONLY
// The surface pass's variant carries only the camera z and the face word's first part.
layout(location = 1) out float out_depth;
layout(location = 2) flat out uint out_face;
#else
layout(location = 1) out vec4 out_shade_depth;  // shade red, green, blue, camera z
// Layer | texturing << 8 | dither << 16 | perspective << 17 | fog amount << 24; the texel bounds'
// low and high corners (u | v << 16); the light set.
layout(location = 2) flat out uvec4 out_face;
#endif
#if defined(CORNER_CLEAR) || defined(PIXEL_LIGHT)
layout(location = 3) out vec3 out_clear;
#endif
#ifdef PIXEL_LIGHT
layout(location = 4) out vec4 out_normal;
layout(location = 5) flat out uint out_tint;  // red | green << 8 | blue << 16
#endif

vec3 moved(vec3 p, uint m) {
  vec4 q = vec4(p, 1.0);
  return vec3(dot(motions.rows[3u * m], q), dot(motions.rows[3u * m + 1u], q),
              dot(motions.rows[3u * m + 2u], q));
}

vec4 screen_clip(vec2 s, float w) {
  vec2 n = vec2((s.x + dc.view_columns.x) / dc.view_columns.y - 1.0, s.y / 120.0 - 1.0);
  if (w <= 0.0) return vec4(n, 0.0, 1.0);
  return vec4(n * w, 16.0, w);
}

vec4 camera_clip(vec3 c) {
  float pd = dc.projection_distance;
  return vec4((c.x * pd + (dc.center.x + dc.view_columns.x) * c.z) / dc.view_columns.y - c.z,
              (c.y * pd + dc.center.y * c.z) / 120.0 - c.z, 16.0, c.z);
}

void main() {
  vec2 s = in_screen.xy;
  float w = in_screen.z;
  vec3 c = in_camera;
  bool fixed_corner = in_camera.z == 0.0;
  uint part = in_part.x;
  bool reproject = has_flag(FLAG_REPROJECT);
  bool snap = has_flag(FLAG_SNAP);

  if (reproject && fixed_corner) {
    s += in_back.xy * dc.carry;
    if (part != 0u) s = moved(vec3(s, 0.0), part).xy;
    if (snap) s = floor(s);
  } else if (reproject) {
    c = part != 0u ? moved(in_local + in_back * dc.carry, part) : moved(in_camera, 0u);
    float d = max(c.z, 16.0);
    s = c.xy * dc.projection_distance / d + dc.center;
    if (snap) s = floor(s);
    if (w > 0.0) w = d;
  }
  if (has_flag(FLAG_SURFACE) && c.z > 0.0) w = max(c.z, 16.0);

  bool perspective = !fixed_corner && (in_screen.z > 0.0 || has_flag(FLAG_SURFACE));
  // The console clamps projected coordinates; such a corner's screen position is wrong.
  bool saturated = in_screen.x <= -1024.0 || in_screen.x >= 1023.0 || in_screen.y <= -1024.0 ||
                   in_screen.y >= 1023.0;
  if (perspective && ((reproject && !snap) || c.z < 16.0 || saturated)) {
    gl_Position = camera_clip(c);
  } else {
    gl_Position = screen_clip(s, w);
  }

  vec3 camera = fixed_corner ? vec3(0.0) : c;
  out_uv_camera = vec4(in_uv, camera.xy);
#ifdef SURFACE_ONLY
  out_depth = camera.z;
  out_face = in_flags.x | in_flags.y << 8 | (in_flags.w & 2u) << 17;
#else
  out_shade_depth = vec4(vec3(in_color.rgb), camera.z);
  uint perspective_bit = (in_screen.z > 0.0 && !fixed_corner) ? 1u : 0u;
  out_face = uvec4(in_flags.x | in_flags.y << 8 | (in_flags.z != 0u ? 1u : 0u) << 16 |
                       perspective_bit << 17 | in_clear.a << 24,
                   in_uv_bounds.x | in_uv_bounds.y << 16, in_uv_bounds.z | in_uv_bounds.w << 16,
                   in_light_set.x);
#endif
#if defined(CORNER_CLEAR) || defined(PIXEL_LIGHT)
  out_clear = vec3(in_clear.rgb);
#endif
#ifdef PIXEL_LIGHT
  out_normal = vec4(in_normal, length(in_normal));
  out_tint = in_tint.r | in_tint.g << 8 | in_tint.b << 16;
#endif
}
