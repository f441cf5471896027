// port/renderer/vulkan/shaders/surface.frag: the camera-space normal and depth of each opaque
// picture point, for the ambient occlusion passes.
#version 450

layout(set = 0, binding = 0) uniform sampler2DArray pages;

// The corners' values as world.vert packs them.
layout(location = 0) in vec4 in_uv_camera;
layout(location = 1) in vec4 in_shade_depth;
layout(location = 2) flat in uvec4 in_face;

layout(location = 0) out vec4 out_surface;

void main() {
  vec2 in_uv = in_uv_camera.xy;
  vec3 in_camera = vec3(in_uv_camera.zw, in_shade_depth.w);
  uint layer = in_face.x & 255u;
  uint texturing = (in_face.x >> 8) & 255u;
  if (in_camera.z <= 0.0) discard;  // screen-space corners leave no surface
  if (texturing != 0u && textureLod(pages, vec3(in_uv, float(layer)), 0.0).a == 0.0) discard;
  vec3 n = cross(dFdx(in_camera), dFdy(in_camera));
  if (dot(n, n) < 1e-12) {
    out_surface = vec4(0.0, 0.0, 0.0, in_camera.z);
    return;
  }
  n = normalize(n);
  if (dot(n, in_camera) > 0.0) n = -n;  // towards the eye
  out_surface = vec4(n, in_camera.z);
}
