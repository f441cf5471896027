// port/renderer/vulkan/shaders/downsample.frag: averages each factor by factor block of the large
// target into one pixel of the shown picture.
#version 450

layout(set = 0, binding = 0) uniform sampler2D target;
layout(push_constant) uniform DownsampleConstants { uint factor; } constants;

layout(location = 0) out vec4 out_color;

void main() {
  int factor = int(constants.factor);
  ivec2 origin = ivec2(gl_FragCoord.xy) * factor;
  vec3 sum = vec3(0.0);
  for (int y = 0; y < factor; ++y) {
    for (int x = 0; x < factor; ++x) sum += texelFetch(target, origin + ivec2(x, y), 0).rgb;
  }
  out_color = vec4(sum / float(factor * factor), 1.0);
}
