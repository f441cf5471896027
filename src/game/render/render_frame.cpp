// src/game/render/render_frame.cpp: builds, presents and paces one frame of play.
#include "src/game/render/render_frame.h"

#include <cstring>

#include "port/ext/coop/coop.h"
#include "port/platform/host/frame_handover.h"
#include "port/renderer/render_switches.h"
#include "src/game/actors/animation_cache.h"
#include "src/game/render/display.h"
#include "src/game/session/frame_pacer.h"
#include "src/game/session/game_language.h"
#include "src/game/render/geometry_render.h"
#include "src/game/map/map_grids.h"
#include "src/game/menus/menu_play_panels.h"
#include "src/game/player/player.h"
#include "src/game/render/render.h"
#include "src/game/render/render_entities.h"
#include "src/game/render/render_map_cells.h"
#include "src/game/render/render_online.h"
#include "src/game/session/world_update.h"
#include "src/lib/fixed_math.h"
#include "src/lib/restore_initial_value.h"

namespace qv {
bool render_camera_fixed = false;
}  // namespace qv

// Rows are 12-bit fixed point, 4096 being 1.0. render_frame lights the HUD models with entry 4 and
// the notification rows with entry 5; online knights borrow entry 0.
MATRIX render_light_matrices[QV_RENDER_LIGHT_MATRIX_COUNT] = {
    {{{0, -3600, 0}, {4096, 0, -4096}, {0, 4096, 3000}}, {0, 0, 0}},
    {{{0, 0, 4096}, {0, 0, 4096}, {0, 0, 0}}, {0, 0, 0}},
    {{{0, 0, 4096}, {0, 0, 4096}, {0, -4096, 0}}, {0, 0, 0}},
    {{{4096, 0, 0}, {0, 4096, 0}, {0, 0, 4096}}, {0, 0, 0}},
    {{{0, 0, -4096}, {3800, 0, -3800}, {-3800, 0, -3800}}, {0, 0, 0}},
    {{{0, 0, 3800}, {3800, 0, -3800}, {-3800, 0, -3800}}, {0, 0, 0}},
};

std::uint8_t render_occluder_grid[QV_OCCLUDER_GRID_CELLS];

namespace {
constexpr std::uint16_t TAG_WEAPON = 0x500;
// The row number is added to this tag, so rows 0 to 5 take 0x510 to 0x515 and stay apart from the
// weapon's 0x500.
constexpr std::uint16_t TAG_NOTIFICATION_ROW = 0x510;
constexpr int LIGHT_HUD_MODELS = 4;
constexpr int LIGHT_NOTIFICATIONS = 5;

// The order matters: set_hud_state switches HP to MAGIC_CHARGE and POISON to CURSE as ranges, so
// each group must stay contiguous. Rows 8 to 11 have no name here and follow the gauges.
enum HudRow : int {
  HUD_HP = 0,
  HUD_MP = 1,
  HUD_ATTACK_CHARGE = 2,
  HUD_MAGIC_CHARGE = 3,
  HUD_POISON = 4,
  HUD_SLOWED = 5,
  HUD_DARKNESS = 6,
  HUD_CURSE = 7,
  HUD_COMPASS = 12,
};

// A player field read as its first unsigned 16-bit value, as the game reads the charges.
template <class Field>
std::uint16_t read_u16(const Field& field) {
  static_assert(sizeof(Field) >= sizeof(std::uint16_t));
  std::uint16_t value;
  // Copies only the first two bytes, whatever the field's own type; a negative 16-bit value
  // therefore reads as a large positive one.
  std::memcpy(&value, &field, sizeof value);
  return value;
}

void set_rows(int first, int last, QvSpriteState state) {
  for (int row = first; row <= last; ++row) hud_sprites[row].state = state;
}

// The gauge's width out of 50, as the game rounds it.
std::int16_t gauge_width(std::uint16_t current, std::uint16_t maximum) {
  // The added term lifts a quotient that falls just short: 2 of 101 gives (100 + 2) / 101 = 1
  // instead of 0. It is 0 for maxima up to 50, and a zero maximum divides by 1. A current value
  // above the maximum gives more than 50.
  const int numerator = current * 50 + (maximum - 1) / 50;
  return static_cast<std::int16_t>(numerator / (maximum == 0 ? 1 : maximum));
}

void set_hud_state(std::int16_t yaw) {
  const QvPlayerState& p = player_state;
  // Hides all four status icons first, because the chain below shows at most one and hides none.
  set_rows(HUD_POISON, HUD_CURSE, QV_SPRITE_HIDDEN);
  if (p.hud_gauges_enabled == 1) {
    set_rows(HUD_HP, HUD_MAGIC_CHARGE, QV_SPRITE_VISIBLE);
    set_rows(8, 11, QV_SPRITE_VISIBLE);
    hud_sprites[HUD_HP].sprite.w = gauge_width(p.vitals.current_hp, p.vitals.maximum_hp);
    hud_sprites[HUD_MP].sprite.w = gauge_width(p.vitals.current_mp, p.vitals.maximum_mp);
    // A charge of 5000 gives 50, the same width as a full HP or MP gauge.
    hud_sprites[HUD_ATTACK_CHARGE].sprite.w =
        static_cast<std::int16_t>(read_u16(p.attack_charge_state) / 100);
    hud_sprites[HUD_MAGIC_CHARGE].sprite.w =
        static_cast<std::int16_t>(read_u16(p.magic_charge) / 100);
    const std::uint32_t flags = p.status_effect_flags;
    // One icon stands for all effects: curse wins over darkness, darkness over poison, poison over
    // slowed.
    if (flags & QV_PLAYER_STATUS_CURSE) {
      hud_sprites[HUD_CURSE].state = QV_SPRITE_VISIBLE;
    } else if (flags & QV_PLAYER_STATUS_DARKNESS) {
      hud_sprites[HUD_DARKNESS].state = QV_SPRITE_VISIBLE;
    } else if (flags & QV_PLAYER_STATUS_POISON) {
      hud_sprites[HUD_POISON].state = QV_SPRITE_VISIBLE;
    } else if (flags & QV_PLAYER_STATUS_SLOWED) {
      hud_sprites[HUD_SLOWED].state = QV_SPRITE_VISIBLE;
    }
  } else {
    set_rows(HUD_HP, HUD_MAGIC_CHARGE, QV_SPRITE_HIDDEN);
    set_rows(8, 11, QV_SPRITE_HIDDEN);
  }
  // The low byte of the setting is used directly as the sprite state. The compass does not depend
  // on the gauges, so it can show while they are hidden.
  const auto compass = static_cast<QvSpriteState>(static_cast<std::uint8_t>(p.compass_enabled));
  hud_sprites[HUD_COMPASS].state = compass;
  hud_models[0].state = compass;
  // The needle turns against the view, wrapped into 0 to 4095: a yaw of 1024 gives 3072.
  hud_models[0].rotation.vz = static_cast<std::int16_t>(-yaw & 0xFFF);
}

void rebuild_occluders() {
  static_assert(sizeof(map_collision_grid) == QV_OCCLUDER_GRID_CELLS);
  const std::uint8_t* kinds = map_collision_grid.bytes();
  // Inverts the meaning of the collision grid: kind 0 is solid and becomes 1, every other kind
  // becomes 0.
  for (int i = 0; i < QV_OCCLUDER_GRID_CELLS; ++i) render_occluder_grid[i] = kinds[i] == 0;
}

// Draws the visible rows from first to last inclusive. The caller sets the active material and the
// camera-fixed flag beforehand and clears the tag afterwards.
void enqueue_notification_rows(int first, int last, const MATRIX& plane) {
  QvGraphicsRuntimeGame& g = game_graphics_runtime;
  for (int row = first; row <= last; ++row) {
    if (notification_sprites[row].active != QV_SPRITE_VISIBLE) continue;
    qv::render_entity_tag = static_cast<std::uint16_t>(TAG_NOTIFICATION_ROW + row);
    // Mods can write the read index; only its ring position names the occupant.
    qv::render_entity_identity = g.notification_state.control.queue_tail & (QV_NOTIFICATION_CAPACITY - 1);
    render_enqueue_sprite(&notification_sprites[row].sprite, 0, QV_SPRITE_DEPTH_CUE_NORMAL,
                          &render_light_matrices[LIGHT_NOTIFICATIONS], &plane,
                          &g.render_state.projection);
  }
}
}  // namespace

void render_frame(const VECTOR* position, const SVECTOR* rotation) {
  QvGraphicsRuntimeGame& g = game_graphics_runtime;
  QvRenderState& rs = g.render_state;
  game_update_language_comparison();
  game_world_update_while_held();
  render_set_view_transform(&rs, position, rotation);
  display_begin_frame(&g.display_state);
  const qv::LightColor far{rs.lighting.far_r, rs.lighting.far_g, rs.lighting.far_b};
  // Must follow render_set_view_transform, so that the host receives this frame's view and not the
  // last one's.
  qv::host_frame_camera(rs.view_position, rs.view_rotation, rs.projection, far);
  if (qv::render_dynamic_lights && qv::render_light_occlusion) {
    rebuild_occluders();
    // 2000 is the side of a map cell in world units, the same step the map cells are placed with.
    qv::host_light_occluders(render_occluder_grid, QV_MAP_GRID_SIZE, QV_MAP_GRID_SIZE, 2000.0f);
  }
  animation_cache_mark_stale();
  // This pass also picks the active cell window, so render_cell_visible answers for the current
  // view only from here on.
  render_map_cells();

  // Runs before the HUD sprites and the online compass dots, since both read the sprite states set
  // here.
  set_hud_state(rs.view_rotation.vy);
  render_hud_models(&render_light_matrices[LIGHT_HUD_MODELS]);
  g.active_material = g.hud_material;
  g.active_render_color.r = g.active_render_color.g = g.active_render_color.b = g.hud_brightness;
  render_hud_sprites(hud_sprites);

  render_online_compass_dots();
  menu_draw_pickup_feed();
  menu_draw_message_reading();
  notify_effect_update();
  // Back to full colour, or the notifications and entities would inherit the HUD's brightness.
  g.active_render_color.r = g.active_render_color.g = g.active_render_color.b = 255;

  MATRIX plane{};
  matrix_set_rotation_x(g.notification_state.control.effect_angle_x, plane);
  plane.t[0] = 0;
  plane.t[1] = 160;
  plane.t[2] = 200;
  g.active_material = g.notification_materials[0];
  qv::render_camera_fixed = true;
  enqueue_notification_rows(0, 1, plane);
  g.active_material = g.notification_materials[1];
  enqueue_notification_rows(2, 5, plane);

  // Clears the last row's tag and the camera flag before the entities, which belong to the world
  // and not to the camera.
  qv::render_entity_tag = 0;
  qv::render_camera_fixed = false;
  render_entities();

  qv::render_camera_fixed = true;
  qv::render_entity_tag = TAG_WEAPON;
  qv::render_entity_identity = 0;
  // While the local player is down, the weapon of the watched player is drawn in place of their
  // own.
  if (qv::coop_player_down()) {
    render_watched_weapon();
  } else {
    render_weapon();
  }
  qv::render_entity_tag = 0;
  qv::render_camera_fixed = false;

  display_present_frame(&g.display_state);
  // Released only after the present, closing the span opened by animation_cache_mark_stale before
  // the first draw.
  animation_cache_release_stale();
  frame_pacer_wait();
}

// Only the light matrices need restoring: the camera flag is false again after each frame, and the
// occluder grid is refilled before it is handed over.
void render_frame_reset_module_state() { qv::restore_initial_value(render_light_matrices); }
