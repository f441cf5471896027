// port/renderer/vulkan/shaders/occlusion.frag: how much of the hemisphere above each surface point
// its neighbours hide, measured on a spiral of samples whose start turns over a 4 by 4 pattern;
// each sample's direction is the last one turned by the golden angle.
#version 450
#extension GL_GOOGLE_include_directive : require
#include "occlusion_pack.glsl"
#include "surface_pack.glsl"

layout(set = 0, binding = 0) uniform usampler2D surfaces;
layout(push_constant, std430) uniform OcclusionConstants {
  vec2 view_columns;
  vec2 center;
  vec2 size;
  float projection_distance;
  float strength;
  uint samples;
} oc;

layout(location = 0) out uint out_occlusion;

const float PI = 3.14159265358979;
const float GOLDEN_ANGLE = 2.3999631;
const vec2 GOLDEN_TURN = vec2(cos(GOLDEN_ANGLE), sin(GOLDEN_ANGLE));
// The spiral's first direction at each place of the 4 by 4 pattern: a sixteenth of a turn apart.
const vec2 STARTS[16] = vec2[](
    vec2(cos(0.0 * PI / 8.0), sin(0.0 * PI / 8.0)), vec2(cos(1.0 * PI / 8.0), sin(1.0 * PI / 8.0)),
    vec2(cos(2.0 * PI / 8.0), sin(2.0 * PI / 8.0)), vec2(cos(3.0 * PI / 8.0), sin(3.0 * PI / 8.0)),
    vec2(cos(4.0 * PI / 8.0), sin(4.0 * PI / 8.0)), vec2(cos(5.0 * PI / 8.0), sin(5.0 * PI / 8.0)),
    vec2(cos(6.0 * PI / 8.0), sin(6.0 * PI / 8.0)), vec2(cos(7.0 * PI / 8.0), sin(7.0 * PI / 8.0)),
    vec2(cos(8.0 * PI / 8.0), sin(8.0 * PI / 8.0)), vec2(cos(9.0 * PI / 8.0), sin(9.0 * PI / 8.0)),
    vec2(cos(10.0 * PI / 8.0), sin(10.0 * PI / 8.0)), vec2(cos(11.0 * PI / 8.0), sin(11.0 * PI / 8.0)),
    vec2(cos(12.0 * PI / 8.0), sin(12.0 * PI / 8.0)), vec2(cos(13.0 * PI / 8.0), sin(13.0 * PI / 8.0)),
    vec2(cos(14.0 * PI / 8.0), sin(14.0 * PI / 8.0)), vec2(cos(15.0 * PI / 8.0), sin(15.0 * PI / 8.0)));

ivec2 surface_size;

vec2 picture_size() { return vec2(2.0 * oc.view_columns.y, 240.0); }

// The surface point nearest to `uv`, the edge's beyond the picture.
uvec2 surface(vec2 uv) {
  return texelFetch(surfaces, clamp(ivec2(floor(uv * vec2(surface_size))), ivec2(0), surface_size - 1), 0).xy;
}

vec3 camera(vec2 uv, float z) {
  vec2 game = uv * picture_size() - vec2(oc.view_columns.x, 0.0);
  return vec3((game - oc.center) * z / oc.projection_distance, z);
}

void main() {
  surface_size = textureSize(surfaces, 0);
  vec2 uv = gl_FragCoord.xy / oc.size;
  uvec2 here = surface(uv);
  vec3 n = normal_of(here);
  float z = depth_of_surface(here);
  if (z <= 0.0 || z > 24000.0 || dot(n, n) < 0.25) {
    out_occlusion = pack_occlusion(1.0, z);
    return;
  }
  vec3 p = camera(uv, z);
  n = normalize(n);
  float r = clamp(512.0 * oc.projection_distance / z, 1.5, 96.0);
  // The sample at turn i lies sqrt((i + 0.5) / samples) of the radius out.
  vec2 radius = r / picture_size() * inversesqrt(float(oc.samples));
  ivec2 whole = ivec2(gl_FragCoord.xy);
  vec2 direction = STARTS[(whole.y & 3) * 4 + (whole.x & 3)];
  float occluded = 0.0;
  for (uint i = 0u; i < oc.samples; ++i) {
    vec2 s = uv + direction * (sqrt(float(i) + 0.5) * radius);
    direction = vec2(direction.x * GOLDEN_TURN.x - direction.y * GOLDEN_TURN.y,
                     direction.x * GOLDEN_TURN.y + direction.y * GOLDEN_TURN.x);
    float sz = depth_of_surface(surface(s));
    if (sz <= 0.0) continue;
    vec3 v = camera(s, sz) - p;
    float square = dot(v, v);
    if (square < 1e-8) continue;
    float inverse = inversesqrt(square);
    // Facing the normal, nearer than 512 counting fully, further by 512 over the distance.
    occluded += max(0.0, dot(v, n) * inverse - 0.08) * min(1.0, 512.0 * inverse);
  }
  out_occlusion = pack_occlusion(1.0 - oc.strength * occluded / float(oc.samples), z);
}
