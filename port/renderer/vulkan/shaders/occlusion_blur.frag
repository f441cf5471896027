// port/renderer/vulkan/shaders/occlusion_blur.frag: averages the occlusion over the 4 by 4 window
// of the sampling pattern, among neighbours at about the same depth.
#version 450

layout(set = 0, binding = 0) uniform sampler2D occlusion;

layout(location = 0) out vec2 out_occlusion;

void main() {
  ivec2 h = ivec2(gl_FragCoord.xy);
  ivec2 last = textureSize(occlusion, 0) - 1;
  float z = texelFetch(occlusion, h, 0).y;
  if (z <= 0.0) {
    out_occlusion = vec2(1.0, 0.0);
    return;
  }
  float sum = 0.0;
  float count = 0.0;
  for (int y = -2; y <= 1; ++y) {
    for (int x = -2; x <= 1; ++x) {
      vec2 t = texelFetch(occlusion, clamp(h + ivec2(x, y), ivec2(0), last), 0).xy;
      if (t.y <= 0.0 || abs(t.y - z) > 0.05 * z) continue;
      sum += t.x;
      count += 1.0;
    }
  }
  out_occlusion = vec2(sum / count, z);
}
