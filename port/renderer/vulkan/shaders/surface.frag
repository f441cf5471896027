// port/renderer/vulkan/shaders/surface.frag: the camera-space normal and depth of each opaque
// picture point, for the ambient occlusion passes.
#version 450

layout(set = 0, binding = 0) uniform sampler2DArray pages;

layout(location = 0) in vec2 in_uv;
layout(location = 3) flat in uvec4 in_flags;
layout(location = 4) in vec3 in_camera;

layout(location = 0) out vec4 out_surface;

void main() {
  if (in_camera.z <= 0.0) discard;  // screen-space corners leave no surface
  if (in_flags.y != 0u && textureLod(pages, vec3(in_uv, float(in_flags.x)), 0.0).a == 0.0) discard;
  vec3 n = cross(dFdx(in_camera), dFdy(in_camera));
  if (dot(n, n) < 1e-12) {
    out_surface = vec4(0.0, 0.0, 0.0, in_camera.z);
    return;
  }
  n = normalize(n);
  if (dot(n, in_camera) > 0.0) n = -n;  // towards the eye
  out_surface = vec4(n, in_camera.z);
}
