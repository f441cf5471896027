// port/renderer/vulkan/shaders/occlusion_pack.glsl: one point of the occlusion images as a single
// 32-bit word, so a gather reads four neighbours at once: the light left (0 to 1) in the low 16
// bits, the camera depth as a half float in the high 16.

uint pack_occlusion(float light, float z) {
  return uint(clamp(light, 0.0, 1.0) * 65535.0 + 0.5) | (packHalf2x16(vec2(0.0, min(z, 65000.0))) & 0xFFFF0000u);
}

float occlusion_of(uint word) { return float(word & 0xFFFFu) / 65535.0; }

float depth_of(uint word) { return unpackHalf2x16(word).y; }
