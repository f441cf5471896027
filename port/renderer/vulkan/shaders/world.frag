// port/renderer/vulkan/shaders/world.frag: colours the batched faces the console's way: 15-bit colour
// with its dither, texels modulated by shade, depth cue and the four semi-transparency modes, with
// the PC's texture filters, per-pixel fog, lighting and ambient occlusion on top.
#version 450
#extension GL_GOOGLE_include_directive : require
#define OPTIONS_SPECIALISED
#include "draw_constants.glsl"
#include "occlusion_pack.glsl"

layout(set = 0, binding = 0) uniform sampler2DArray pages;
layout(set = 0, binding = 2) uniform sampler2DArray smooth_pages;
layout(set = 0, binding = 3, std430) readonly buffer LightSets { vec4 rows[]; } light_sets;
layout(set = 1, binding = 0) uniform usampler2D occlusion;

// The corners' values as world.vert packs them for this variant.
layout(location = 0) in vec4 in_uv_camera;
layout(location = 1) in vec4 in_shade_depth;
layout(location = 2) flat in uvec4 in_face;
#if defined(CORNER_CLEAR) || defined(PIXEL_LIGHT)
layout(location = 3) in vec3 in_clear_color;
#endif
#ifdef PIXEL_LIGHT
layout(location = 4) in vec4 in_normal_length;
layout(location = 5) flat in uint in_tint;
#endif

// Unpacked by main: a variant without a slot reads zero in its place, on paths its options never
// take.
vec2 in_uv;
vec3 in_shade;
uvec4 in_uv_bounds;
uvec4 in_flags;  // layer, texturing mode, dither, perspective
vec3 in_camera;
vec3 in_clear;
float in_cue_scale;
vec4 in_normal;
uvec4 in_light;  // light set, tint red, green, blue

void unpack_inputs() {
  in_uv = in_uv_camera.xy;
  in_camera = vec3(in_uv_camera.zw, in_shade_depth.w);
  in_shade = in_shade_depth.rgb;
  in_flags = uvec4(in_face.x & 255u, (in_face.x >> 8) & 255u, (in_face.x >> 16) & 1u,
                   (in_face.x >> 17) & 1u);
  in_cue_scale = float(in_face.x >> 24) / 4.0;
  in_uv_bounds = uvec4(in_face.y & 65535u, in_face.y >> 16, in_face.z & 65535u, in_face.z >> 16);
#if defined(CORNER_CLEAR) || defined(PIXEL_LIGHT)
  in_clear = in_clear_color;
#else
  in_clear = vec3(0.0);
#endif
#ifdef PIXEL_LIGHT
  in_normal = in_normal_length;
  in_light = uvec4(in_face.w, in_tint & 255u, (in_tint >> 8) & 255u, (in_tint >> 16) & 255u);
#else
  in_normal = vec4(0.0);
  in_light = uvec4(in_face.w, 0u, 0u, 0u);
#endif
}

layout(location = 0) out vec4 out_color;

// The dither matrix, rows top to bottom: -4 0 -3 1 / 2 -2 3 -1 / -3 1 -4 0 / 3 -1 2 -2. Each entry
// plus 4 is a nibble, the first at the bottom; the top two rows make the first word. Shifts read it
// lane by lane where a table would be gathered from memory.
const uint DITHER_TOP = 0x37265140u;
const uint DITHER_BOTTOM = 0x26374051u;

int dither_offset(ivec2 p) {
  uint rows = (p.y & 2) != 0 ? DITHER_BOTTOM : DITHER_TOP;
  uint at = uint((p.y & 1) * 4 + (p.x & 3)) * 4u;
  return int((rows >> at) & 15u) - 4;
}

float layer;
bool plain;
vec2 duv_x;
vec2 duv_y;

float page_size(int level) { return float(textureSize(pages, level).x); }

// The face's texel rectangle at level 0: low, high (inclusive).
ivec4 face_rect() {
  ivec2 low = ivec2(in_uv_bounds.xy);
  ivec2 high = max(low, ivec2(in_uv_bounds.zw) - 1);
  return ivec4(low, high);
}

int square_levels(ivec4 rect) {
  int spread = (rect.x ^ rect.z) | (rect.y ^ rect.w);
  return spread == 0 ? 0 : findMSB(spread) + 1;
}

int mip_level() {
  float size0 = page_size(0);
  float footprint = max(length(duv_x * size0), length(duv_y * size0));
  int level = int(floor(log2(max(footprint, 1e-6)) + 0.5));
  return clamp(level, 0, square_levels(face_rect()));
}

vec4 uncovered(vec4 t, vec4 nearest) {
  return t.a > 0.0 ? vec4(t.rgb / t.a, nearest.a) : nearest;
}

vec4 filtered(vec4 nearest, int level) {
  float size = page_size(level);
  vec2 position = in_uv * size - 0.5;
  vec2 f = fract(position);
  if (has_flag(FLAG_SHARP)) {
    vec2 t = clamp((abs(duv_x) + abs(duv_y)) * size, vec2(1e-6), vec2(1.0));
    f = clamp((f - 0.5) / t + 0.5, 0.0, 1.0);
  }
  ivec2 base = ivec2(floor(position));
  ivec4 rect = face_rect() >> level;
  int l = int(layer);
  vec4 t00 = texelFetch(pages, ivec3(clamp(base, rect.xy, rect.zw), l), level);
  vec4 t10 = texelFetch(pages, ivec3(clamp(base + ivec2(1, 0), rect.xy, rect.zw), l), level);
  vec4 t01 = texelFetch(pages, ivec3(clamp(base + ivec2(0, 1), rect.xy, rect.zw), l), level);
  vec4 t11 = texelFetch(pages, ivec3(clamp(base + ivec2(1, 1), rect.xy, rect.zw), l), level);
  vec4 weights;
  if (has_flag(FLAG_THREE_POINT)) {
    weights = f.x + f.y < 1.0 ? vec4(1.0 - f.x - f.y, f.x, f.y, 0.0)
                              : vec4(0.0, 1.0 - f.y, 1.0 - f.x, f.x + f.y - 1.0);
  } else {
    weights = vec4((1.0 - f.x) * (1.0 - f.y), f.x * (1.0 - f.y), (1.0 - f.x) * f.y, f.x * f.y);
  }
  vec4 sum = t00 * weights.x + t10 * weights.y + t01 * weights.z + t11 * weights.w;
  return uncovered(sum, nearest);
}

float anisotropic_footprint() {
  float size0 = page_size(0);
  float x = length(duv_x * size0);
  float y = length(duv_y * size0);
  return max(min(x, y), max(x, y) / max(dc.anisotropy, 1.0));
}

vec4 trilinear(vec4 nearest) {
  ivec4 rect = face_rect();
  float size0 = page_size(0);
  float fp = anisotropic_footprint();
  float limit = exp2(float(square_levels(rect)));
  float k = fp > limit ? limit / fp : 1.0;
  float inset = 0.5 * exp2(ceil(max(log2(max(fp * k, 1e-6)), 0.0)));
  vec2 centre = (vec2(rect.xy) + vec2(rect.zw) + 1.0) * 0.5;
  vec2 lo = min(vec2(rect.xy) + inset, centre);
  vec2 hi = max(vec2(rect.zw) + 1.0 - inset, centre);
  vec2 uv = clamp(in_uv * size0, lo, hi) / size0;
  vec4 t = textureGrad(smooth_pages, vec3(uv, layer), duv_x * k, duv_y * k);
  return uncovered(t, nearest);
}

// Fades from the nearest texel to the trilinear sample as the face shrinks below one texel a pixel.
vec4 minified_nearest(vec4 nearest, vec4 smoothed) {
  float size0 = page_size(0);
  float longest = max(length(duv_x * size0), length(duv_y * size0));
  float fade = clamp(log2(max(longest, 1e-6)), 0.0, 1.0);
  return fade > 0.0 ? mix(nearest, smoothed, fade) : nearest;
}

// Each filter is sampled once and the result chosen afterwards: the software driver runs every
// branch of an if, so a second call site would cost a second set of fetches on every pixel.
vec4 world_texel(vec4 nearest) {
  bool mipmaps = has_flag(FLAG_MIPMAPS);
  bool sharp = has_flag(FLAG_SHARP);
  bool bilinear = has_flag(FLAG_BILINEAR);
  bool unfiltered = !sharp && !bilinear && !has_flag(FLAG_THREE_POINT);
  bool smooth_only = !sharp && !unfiltered && mipmaps && bilinear;
  vec4 filtered_texel = filtered(nearest, (sharp || !mipmaps) ? 0 : mip_level());
  vec4 base = sharp ? filtered_texel : nearest;
  vec4 smoothed = trilinear(base);
  if (smooth_only) return smoothed;
  if (sharp || unfiltered) return mipmaps ? minified_nearest(base, smoothed) : base;
  return filtered_texel;
}

float occlusion_sum = 0.0;
float occlusion_total = 0.0;

// Adds one neighbour of the occlusion image, if at about this point's depth, by its weight.
void add_occlusion(uint word, float weight) {
  if (abs(depth_of(word) - in_camera.z) > 0.05 * in_camera.z) return;
  weight = max(weight, 0.001);
  occlusion_sum += occlusion_of(word) * weight;
  occlusion_total += weight;
}

float occlusion_light() {
  if (!has_flag(FLAG_OCCLUSION) || in_camera.z <= 0.0 || plain) return 1.0;
  vec2 picture = vec2(2.0 * dc.view_columns.y, 240.0) * float(dc.pixel_scale);
  vec2 size = vec2(textureSize(occlusion, 0));
  vec2 position = gl_FragCoord.xy / picture * size - 0.5;
  vec2 base = floor(position);
  vec2 f = position - base;
  // The four neighbours in one gather, aimed between them; the edge's beyond the picture.
  uvec4 words = textureGather(occlusion, (base + 1.0) / size);
  add_occlusion(words.w, (1.0 - f.x) * (1.0 - f.y));
  add_occlusion(words.z, f.x * (1.0 - f.y));
  add_occlusion(words.x, (1.0 - f.x) * f.y);
  add_occlusion(words.y, f.x * f.y);
  return occlusion_total > 0.0 ? occlusion_sum / occlusion_total : 1.0;
}

vec3 lit_clear_color() {
  uint r = (in_light.x - 1u) * 9u;
  vec3 n = in_normal.xyz;
  float len = length(n);
  if (len > 0.0) n = n / len * in_normal.w;
  vec3 dots = clamp(vec3(dot(light_sets.rows[r].xyz, n), dot(light_sets.rows[r + 1u].xyz, n),
                         dot(light_sets.rows[r + 2u].xyz, n)),
                    0.0, 32767.0);
  vec4 c0 = light_sets.rows[r + 3u];
  vec4 c1 = light_sets.rows[r + 4u];
  vec4 c2 = light_sets.rows[r + 5u];
  vec3 intensity = 16.0 * vec3(c0.w, c1.w, c2.w) + vec3(dot(c0.xyz, dots), dot(c1.xyz, dots),
                                                        dot(c2.xyz, dots));
  return min(vec3(in_light.yzw) * clamp(intensity, 0.0, 32767.0) / 4096.0, vec3(255.0));
}

float corner_cue(vec3 fog) {
  vec3 toward = fog - in_clear;
  float reach = dot(toward, toward);
  if (reach < 1.0) return 0.0;
  return clamp(dot(in_shade - in_clear, toward) / reach, 0.0, 1.0);
}

vec3 game_shade() {
  vec3 fog = vec3(dc.fog_r, dc.fog_g, dc.fog_b);
  bool lit = has_flag(FLAG_PIXEL_LIGHTING) && in_light.x != 0u && !plain;
  vec3 clear = lit ? lit_clear_color() : in_clear;
  if ((has_flag(FLAG_FOG_DEPTH) || has_flag(FLAG_FOG_DISTANCE)) && in_cue_scale != 0.0 &&
      in_camera.z > 0.0 && !plain) {
    float measured = has_flag(FLAG_FOG_DISTANCE) ? length(in_camera) : in_camera.z;
    float cue = (16.0 * dc.cue_projection_distance * dc.cue_slope / measured + 5120.0) / 4096.0;
    return clear + (fog - clear) * clamp(cue, 0.0, 1.0) * in_cue_scale;
  }
  if (!lit) return in_shade;
  return in_shade + (clear - in_clear) * (1.0 - corner_cue(fog));
}

vec3 color_15bit(vec3 shade_in, vec4 texel, uint texturing, float light) {
  ivec3 shade = clamp(ivec3(floor(shade_in)), 0, 255);
  ivec3 t = ivec3(floor(texel.rgb * 31.0 + 0.5));
  ivec3 fg = shade;
  if (texturing == 1u) fg = (t * shade) >> 4;
  if (texturing == 2u) fg = t << 3;
  fg = ivec3(floor(vec3(fg) * light + 0.5));
  if (in_flags.z != 0u) {
    // The pixel's centre divided by the scale and cut down is the integer quotient of its corner
    // (the centre's half keeps the float quotient clear of the next integer), without the
    // integer division a software driver makes lane by lane.
    ivec2 p = ivec2(gl_FragCoord.xy / float(max(dc.pixel_scale, 1u)));
    fg += dither_offset(p);
  }
  return vec3(clamp(fg >> 3, 0, 31)) / 31.0;
}

vec3 color_true(vec3 shade_in, vec4 texel, uint texturing, float light) {
  vec3 shade = vec3(clamp(ivec3(floor(shade_in)), 0, 255));
  vec3 base = shade;
  if (texturing == 1u) base = texel.rgb * 31.0 * shade / 16.0;
  if (texturing == 2u) base = texel.rgb * 248.0;
  return clamp(base * light, 0.0, 255.0) / 255.0;
}

vec3 quarter(vec3 colour) {
  return has_flag(FLAG_TRUE_COLOR) ? colour * 0.25 : floor(colour * 31.0 / 4.0) / 31.0;
}

vec4 blend_output(vec3 colour, bool stp) {
  switch (OPTION_BLEND) {
    case 1u: return vec4(colour, stp ? 0.5 : 1.0);
    case 2u: return vec4(colour, stp ? 1.0 : 0.0);
    case 4u: return vec4(stp ? quarter(colour) : colour, stp ? 1.0 : 0.0);
    case 3u:
      if (has_flag(FLAG_SECOND_PASS)) return vec4(stp ? colour : vec3(0.0), 1.0);
      return vec4(stp ? vec3(0.0) : colour, stp ? 1.0 : 0.0);
    default: return vec4(colour, 1.0);
  }
}

void main() {
  unpack_inputs();
  layer = float(in_flags.x);
  uint texturing = in_flags.y;
  bool perspective = in_flags.w != 0u;
  plain = dc.enhanced_depth > 0.0 && in_camera.z > dc.enhanced_depth;
  duv_x = dFdx(in_uv);
  duv_y = dFdy(in_uv);

  vec4 texel = vec4(1.0);
  if (texturing != 0u) {
    texel = textureLod(pages, vec3(in_uv, layer), 0.0);
    if (texel.a == 0.0) discard;
    if (perspective && !plain) texel = world_texel(texel);
  }
  float light = occlusion_light();
  vec3 shade = game_shade();
  vec3 colour = has_flag(FLAG_TRUE_COLOR) ? color_true(shade, texel, texturing, light)
                                          : color_15bit(shade, texel, texturing, light);
  bool stp = texturing == 0u || texel.a < 0.998039186;
  out_color = blend_output(colour, stp);
}
