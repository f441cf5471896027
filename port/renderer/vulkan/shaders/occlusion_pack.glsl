// port/renderer/vulkan/shaders/occlusion_pack.glsl: one point of the occlusion images as a single
// 32-bit word, so a gather reads four neighbours at once: the light left (0 to 1) in the low 16
// bits, the camera depth's float cut to its high 16 bits in the high 16 (read back by a mask).

uint pack_occlusion(float light, float z) {
  return uint(clamp(light, 0.0, 1.0) * 65535.0 + 0.5) | (floatBitsToUint(max(z, 0.0)) & 0xFFFF0000u);
}

float occlusion_of(uint word) { return float(word & 0xFFFFu) / 65535.0; }

float depth_of(uint word) { return uintBitsToFloat(word & 0xFFFF0000u); }
