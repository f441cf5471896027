// port/ext/options/options_display.cpp: the "Display" option page: window, frame rate and render target,
// the look of the 3D picture, the added lighting and the depth buffer.
#include <string>
#include <utility>

#include "port/ext/options/option_pages.h"
#include "port/ext/options/option_rows.h"
#include "port/ext/settings/settings_apply.h"
#include "port/ext/settings/settings_choices.h"

namespace qv::ext {
namespace {
using quenlor::OptionRow;
using quenlor::OptionSection;

// Builds the Display page, where the sections that shape the picture are greyed in classic mode
// while the window's own rows stay usable. Most rows write one settings field directly; the
// combined ones go through a getter and setter pair, so the row need not match a single field.
// Conditions between rows read settings() when they are asked, not while the page is built, so a
// new frame rate, aspect or light choice frees or greys the dependent rows without a rebuild.
// Window changes are applied through the display hook, picture changes through the render hook,
// and the frame rate through both.
OptionSection window_section(Settings& s) {
  OptionRow vsync = toggle("display.vsync", "VSync", "Unlimited frame rate turns it off.", s.vsync,
                           apply_display_settings);
  // Any negative rate counts as unlimited, as -1 does.
  vsync = enabled_if(std::move(vsync), [] { return settings().frame_rate >= 0; });
  vsync.needs = 0x1;
  OptionRow fullscreen = toggle("display.fullscreen", "Fullscreen", "Also Alt+Enter or F11.",
                                s.fullscreen, apply_display_settings);
  fullscreen.needs = 0x1;
  return {"",
          {std::move(fullscreen), std::move(vsync),
           toggle("display.show_fps", "Show FPS", "", s.show_fps, store_only)}};
}

// Gives the size really in use, not the setting: a resolution of 0 only becomes a number once the
// target has been applied. The status row takes this as its callback, so the text follows later
// changes.
std::string rendering_text() {
  const RenderTarget target = applied_render_target();
  // The picture is 240 lines high before scaling, whatever the aspect, so a wider view shows up
  // only in the columns. With 320 columns and a factor of 2 this reads "640x480".
  return std::to_string(target.columns * target.factor) + "x" + std::to_string(240 * target.factor);
}

// The frame rate list mixes rates with two codes: 0 follows the display and -1 removes the limit,
// which also greys the VSync row. The 67 ms in its help is 1000 / 15 rounded, so that text has to
// change if the default tick rate does.
OptionSection target_section(Settings& s) {
  OptionRow hud = toggle(
      "display.hud_at_edges", "HUD at the screen edges",
      "In a wider aspect, the gauges move out to the left edge and the compass to the right, as "
      "far from the edges as in 4:3. Off: the HUD stays in its 4:3 box.",
      s.hud_at_edges, apply_render_settings);
  // At 4:3 the picture's edges are the edges of the HUD's box, so there is nowhere to move it. The
  // test is on the stored text: "window" differs from "4:3", so the row stays usable with that
  // choice even when the window happens to be 4:3.
  hud = enabled_if(std::move(hud), [] { return settings().aspect != "4:3"; });
  return {"",
          {choice("display.frame_rate", "Frame rate",
                  "The game still updates at its tick rate (Gameplay, 15 a second by default); "
                  "extra frames are drawn between updates, so the view trails by one update (67 "
                  "ms at 15).",
                  s.frame_rate,
                  {{20, "One per update (original)"},
                   {0, "Match display refresh"},
                   {60, "60 fps"},
                   {120, "120 fps"},
                   {144, "144 fps"},
                   {165, "165 fps"},
                   {240, "240 fps"},
                   {-1, "Unlimited"}},
                  apply_frame_rate),
           choice("display.aspect", "Aspect ratio",
                  "Wider aspects show more of the world to each side. Menus stay in the centre.",
                  s.aspect,
                  {{"4:3", "4:3 (original)"},
                   {"16:9", "16:9"},
                   {"16:10", "16:10"},
                   {"21:9", "21:9"},
                   {"window", "Match window"}},
                  apply_render_settings),
           std::move(hud),
           choice("display.resolution", "Resolution",
                  "How sharply the 3D picture is drawn, before it is fitted to the window. 1x is "
                  "the console's.",
                  s.resolution,
                  {{0, "Native (match window)"},
                   {1, "1x (320x240)"},
                   {2, "2x"},
                   {3, "3x"},
                   {4, "4x"},
                   {5, "5x"},
                   {6, "6x"},
                   {7, "7x"},
                   {8, "8x"}},
                  apply_render_settings),
           status("display.rendering", "Rendering", rendering_text)}};
}

// The numbers in these lists are what gets stored or passed to the setter, so entries can be
// reordered or relabelled freely, but giving a number a new meaning would change what existing
// settings select.
OptionSection picture_section(Settings& s) {
  // Some values break the pattern of their neighbours. For anisotropy, 1 is not a sample count but
  // mipmaps alone, while 2 to 16 are the sample counts. For the enhanced distance, 0 means no
  // limit, so the slider runs from everything at 0 to the least at 1 cell and then widens again up
  // to 16. For anti-aliasing, 2 and 3 select 4 and 9 times the pixels: a 320x240 picture of 76,800
  // pixels grows to 307,200 or 691,200.
  return {
      "Picture",
      {combined_toggle("display.wiggle", "Polygon wiggle",
                       "On: corners snap to the 320x240 grid and textures warp (affine mapping), "
                       "as on the console. Off: sub-pixel vertices and perspective-correct "
                       "textures.",
                       wiggle, set_wiggle, apply_render_settings),
       toggle("display.true_color", "True colour",
              "Full colour precision: smooth gradients in shadows and fog. Off: the console's "
              "15-bit colour and its dither pattern.",
              s.true_color, apply_render_settings),
       choice(
           "display.texture_filter", "Texture filter",
           "Textures on walls, floors and models. Sharp keeps the original blocky texels, all "
           "drawn the same size. The HUD and menus stay pixel-sharp.",
           s.texture_filter,
           {{0, "Nearest (original)"}, {1, "Bilinear"}, {2, "3-point"}, {3, "Sharp (even texels)"}},
           apply_render_settings),
       combined<int>("display.aniso", "Anisotropic filtering",
                     "Off: distant textures shimmer, as on the console. Trilinear: mipmaps. 2x to "
                     "16x: anisotropic samples over the mipmaps, sharp on floors and walls at a "
                     "slant. Not with 3-point.",
                     {{0, "Off"}, {1, "Trilinear"}, {2, "2x"}, {4, "4x"}, {8, "8x"}, {16, "16x"}},
                     aniso_choice, set_aniso_choice, apply_render_settings),
       toggle("display.detailed_map", "Detailed map",
              "Draws every map cell with its close-up model. The console used coarse models past "
              "the nearest cells, so wall textures changed as you walked up.",
              s.detailed_map, apply_render_settings),
       choice(
           "display.fog", "Fog",
           "Where the darkness that swallows distant walls is measured. Corners: blended "
           "across each polygon, as on the console. Per pixel: smooth on large floors and "
           "walls; by distance it also stays put as the view turns.",
           s.fog,
           {{0, "Corners (original)"}, {1, "Per pixel, by depth"}, {2, "Per pixel, by distance"}},
           apply_render_settings),
       number("display.enhanced_distance", "Enhanced distance",
              "Past this many map cells, walls and floors are drawn the console's way: sharp "
              "texels, no ambient occlusion, fog at the corners. 0 enhances everything.",
              s.enhanced_distance, {0, 16, 1, "%.0f cells"}, apply_render_settings),
       choice("display.antialiasing", "Anti-aliasing",
              "Smooths jagged polygon edges. FXAA is nearly free and leaves the HUD sharp. SSAA "
              "renders 4 or 9 times the pixels and averages them: cleanest, but costly.",
              s.antialiasing, {{0, "Off"}, {1, "FXAA"}, {2, "4x SSAA"}, {3, "9x SSAA"}},
              apply_render_settings)}};
}

// The glow row is made apart from the others because it needs a condition, then takes its place
// right under the dynamic lights row that it depends on.
OptionSection lighting_section(Settings& s) {
  OptionRow glow = toggle("display.flame_glow", "Flame glow",
                          "A soft halo around torch flames and fire or lightning spells. Hidden "
                          "when something is in front of the flame.",
                          s.flame_glow, apply_render_settings);
  // Reads the plain dynamic_lights flag, not the three-way choice shown in the list. The condition
  // only looks at the settings, so it does not itself clear flame_glow, and the player's choice is
  // still there when the lights come back.
  glow = enabled_if(std::move(glow), [] { return settings().dynamic_lights; });
  // The two enumerated rows carry their choice as a double: combined() turns the enumerator into a
  // number for the table and casts it back through int in the setter. Small whole numbers survive
  // that exactly, so each entry returns as the enumerator it was listed with.
  return {
      "Lighting",
      {toggle("display.pixel_lighting", "Per-pixel lighting",
              "The game's own lights worked out at every pixel of a model, not blended from its "
              "corners: smooth shading over curved creatures, and light that turns with them "
              "between game updates.",
              s.pixel_lighting, apply_render_settings),
       combined<DynamicLight>(
           "display.dynamic_light", "Dynamic lights",
           "Torches cast flickering light on nearby walls and floors, stopped by solid walls, and "
           "fire and lightning spells light up what they pass. Shadows: the four nearest lights "
           "cast them; they only remove the added light, so nothing gets darker than in the "
           "original.",
           {{DynamicLight::Off, "Off"},
            {DynamicLight::On, "On"},
            {DynamicLight::WithShadows, "On, with shadows"}},
           dynamic_light, set_dynamic_light, apply_render_settings),
       std::move(glow),
       combined<AoChoice>("display.ao", "Ambient occlusion",
                          "Soft shadowing in corners, where walls meet floors and under ledges. "
                          "Low and Medium measure at the game's own pixels, Medium with twice the "
                          "samples; High measures at the full resolution.",
                          {{AoChoice::Off, "Off"},
                           {AoChoice::Low, "Low"},
                           {AoChoice::Medium, "Medium"},
                           {AoChoice::High, "High"}},
                          ao_choice, set_ao_choice, apply_render_settings)}};
}
}  // namespace

// The sections take the settings by reference and leave their rows bound to its fields, so the
// object has to outlive the option table.
quenlor::OptionPage display_page() {
  Settings& s = settings();
  OptionSection accuracy{
      "Accuracy",
      {toggle("display.depth_buffer", "Depth buffer (experimental)",
              "Stops parts of objects showing through walls at some angles. The console sorted "
              "whole polygons instead; some effects may look different with this on.",
              s.depth_buffer, apply_render_settings)}};
  // The classic note gets an untitled section of its own at the top, above the rows it explains.
  // window_section is left out of the lock on purpose of the mode itself, whose help says
  // fullscreen is unaffected; a new picture section needs its own classic_locked call here.
  return {"Display",
          {{"", {classic_note("display")}},
           window_section(s),
           classic_locked(target_section(s)),
           classic_locked(picture_section(s)),
           classic_locked(lighting_section(s)),
           classic_locked(std::move(accuracy))}};
}
}  // namespace qv::ext
