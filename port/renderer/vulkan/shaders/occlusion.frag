// port/renderer/vulkan/shaders/occlusion.frag: how much of the hemisphere above each surface point
// its neighbours hide, measured on a spiral of samples whose start turns over a 4 by 4 pattern;
// each sample's direction is the last one turned by the golden angle.
#version 450

layout(set = 0, binding = 0) uniform sampler2D surfaces;
layout(push_constant, std430) uniform OcclusionConstants {
  vec2 view_columns;
  vec2 center;
  vec2 size;
  float projection_distance;
  float strength;
  uint samples;
} oc;

layout(location = 0) out vec2 out_occlusion;

const float PI = 3.14159265358979;
const float GOLDEN_ANGLE = 2.3999631;
const vec2 GOLDEN_TURN = vec2(cos(GOLDEN_ANGLE), sin(GOLDEN_ANGLE));

vec2 picture_size() { return vec2(2.0 * oc.view_columns.y, 240.0); }

vec4 surface(vec2 uv) { return textureLod(surfaces, clamp(uv, 0.0, 1.0), 0.0); }

vec3 camera(vec2 uv, float z) {
  vec2 game = uv * picture_size() - vec2(oc.view_columns.x, 0.0);
  return vec3((game - oc.center) * z / oc.projection_distance, z);
}

void main() {
  vec2 uv = gl_FragCoord.xy / oc.size;
  vec4 here = surface(uv);
  vec3 n = here.xyz;
  float z = here.w;
  if (z <= 0.0 || z > 24000.0 || dot(n, n) < 0.25) {
    out_occlusion = vec2(1.0, z);
    return;
  }
  vec3 p = camera(uv, z);
  n = normalize(n);
  float r = clamp(512.0 * oc.projection_distance / z, 1.5, 96.0);
  vec2 radius = r / picture_size();
  ivec2 whole = ivec2(gl_FragCoord.xy);
  float start = float((whole.y & 3) * 4 + (whole.x & 3)) * PI / 8.0;
  vec2 direction = vec2(cos(start), sin(start));
  float occluded = 0.0;
  for (uint i = 0u; i < oc.samples; ++i) {
    float t = (float(i) + 0.5) / float(oc.samples);
    vec2 s = uv + direction * sqrt(t) * radius;
    direction = vec2(direction.x * GOLDEN_TURN.x - direction.y * GOLDEN_TURN.y,
                     direction.x * GOLDEN_TURN.y + direction.y * GOLDEN_TURN.x);
    float sz = surface(s).w;
    if (sz <= 0.0) continue;
    vec3 v = camera(s, sz) - p;
    float len = length(v);
    if (len < 0.0001) continue;
    occluded += max(0.0, dot(v / len, n) - 0.08) * 512.0 / max(512.0, len);
  }
  out_occlusion = vec2(clamp(1.0 - oc.strength * occluded / float(oc.samples), 0.0, 1.0), z);
}
