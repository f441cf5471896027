// port/renderer/vulkan/shaders/surface.frag: the camera-space normal and depth of each opaque
// picture point, for the ambient occlusion passes.
#version 450
#extension GL_GOOGLE_include_directive : require
#include "surface_pack.glsl"

layout(set = 0, binding = 0) uniform sampler2DArray pages;

// The corners' values as world.vert's surface variant packs them: the face word is layer |
// texturing << 8 | all texels solid << 18.
layout(location = 0) in vec4 in_uv_camera;
layout(location = 1) in float in_depth;
layout(location = 2) flat in uint in_face;

layout(location = 0) out uvec2 out_surface;

void main() {
  vec2 in_uv = in_uv_camera.xy;
  vec3 in_camera = vec3(in_uv_camera.zw, in_depth);
  uint layer = in_face & 255u;
  uint texturing = (in_face >> 8) & 255u;
  if (in_camera.z <= 0.0) discard;  // screen-space corners leave no surface
  // A face whose texels are all solid needs no look at them.
  bool solid = (in_face & (1u << 18)) != 0u;
  if (texturing != 0u && !solid && textureLod(pages, vec3(in_uv, float(layer)), 0.0).a == 0.0) discard;
  vec3 n = cross(dFdx(in_camera), dFdy(in_camera));
  if (dot(n, n) < 1e-12) {
    out_surface = pack_surface(vec3(0.0), in_camera.z);
    return;
  }
  n = normalize(n);
  if (dot(n, in_camera) > 0.0) n = -n;  // towards the eye
  out_surface = pack_surface(n, in_camera.z);
}
