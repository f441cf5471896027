// port/renderer/vulkan/shaders/occlusion_blur.frag: averages the occlusion over the 4 by 4 window
// of the sampling pattern, among neighbours at about the same depth; four gathers read the window.
#version 450
#extension GL_GOOGLE_include_directive : require
#include "occlusion_pack.glsl"

layout(set = 0, binding = 0) uniform usampler2D occlusion;

layout(location = 0) out uint out_occlusion;

float sum = 0.0;
float count = 0.0;

void add(uint word, float z) {
  float t = depth_of(word);
  if (t <= 0.0 || abs(t - z) > 0.05 * z) return;
  sum += occlusion_of(word);
  count += 1.0;
}

void main() {
  ivec2 h = ivec2(gl_FragCoord.xy);
  vec2 size = vec2(textureSize(occlusion, 0));
  float z = depth_of(texelFetch(occlusion, h, 0).x);
  if (z <= 0.0) {
    out_occlusion = pack_occlusion(1.0, 0.0);
    return;
  }
  // The window's columns and rows -2 to 1, two by two; the edge's points beyond the picture.
  for (int y = -1; y <= 1; y += 2) {
    for (int x = -1; x <= 1; x += 2) {
      uvec4 words = textureGather(occlusion, (vec2(h + ivec2(x, y))) / size);
      add(words.x, z);
      add(words.y, z);
      add(words.z, z);
      add(words.w, z);
    }
  }
  out_occlusion = pack_occlusion(sum / count, z);
}
