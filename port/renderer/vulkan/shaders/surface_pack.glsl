// port/renderer/vulkan/shaders/surface_pack.glsl: one point of the surface image as two 32-bit
// words: the camera depth's float bits, then the normal's x, y and z as signed 11, 11 and 10 bits.

uvec2 pack_surface(vec3 n, float z) {
  uvec3 q = uvec3(ivec3(round(clamp(n, -1.0, 1.0) * vec3(1023.0, 1023.0, 511.0))) + ivec3(1023, 1023, 511));
  return uvec2(floatBitsToUint(z), q.x | q.y << 11 | q.z << 22);
}

float depth_of_surface(uvec2 point) { return uintBitsToFloat(point.x); }

// Zero for a point without a surface (both words zero).
vec3 normal_of(uvec2 point) {
  if (point.y == 0u) return vec3(0.0);
  uvec3 q = uvec3(point.y & 2047u, (point.y >> 11) & 2047u, point.y >> 22);
  return (vec3(q) - vec3(1023.0, 1023.0, 511.0)) / vec3(1023.0, 1023.0, 511.0);
}
