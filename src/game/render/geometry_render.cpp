// src/game/render/geometry_render.cpp: the camera-fixed layer of play: weapon, HUD and notification
// plaques.
#include "src/game/render/geometry_render.h"

#include "port/platform/host/frame_handover.h"
#include "port/platform/input/input_bindings.h"
#include "port/platform/input/pad_word.h"
#include "port/renderer/render_switches.h"
#include "src/game/actors/animation_cache.h"
#include "src/game/resources/asset_registry.h"
#include "src/game/items/equipment.h"
#include "src/game/session/notify.h"
#include "src/game/player/player.h"
#include "src/game/render/render.h"
#include "src/game/render/render_frame.h"
#include "src/game/items/weapon.h"
#include "src/lib/fixed_math.h"
#include "src/lib/restore_initial_value.h"
#include "src/lib/tmd.h"

namespace {
// Draws what stays fixed to the camera and steps the notification plaque through its phases. The
// sprite tables are shared, writable state: a row's state byte decides whether it is drawn,
// skipped or ends the walk. HUD models and the weapon take the same path: select the asset, read
// the vertex count, bind animated vertices, place them, then enqueue, so the enqueue relies on the
// selection and vertices left by the earlier steps. The notification update draws nothing itself;
// it only sets rows of its table and moves the ring's read index.
constexpr std::uint16_t TAG_HUD_ROW = 0x520;
// Works as a wrap only while the capacity is a power of two.
constexpr int RING_MASK = QV_NOTIFICATION_CAPACITY - 1;
constexpr int LIGHT_WEAPON = 3;

// Both ends are included, so 0 to 5 covers the whole notification table.
void set_notification_rows(int first, int last, QvSpriteState active) {
  for (int row = first; row <= last; ++row) notification_sprites[row].active = active;
}

// The gold label and the amount's last four digits, leading zeros blank.
void show_gold(std::uint16_t amount) {
  notification_sprites[0].active = QV_SPRITE_HIDDEN;
  notification_sprites[1].active = QV_SPRITE_VISIBLE;
  notification_sprites[1].sprite.u = 128;
  notification_sprites[1].sprite.v = 48;
  int rest = amount;
  for (int place = 0; place < 4; ++place) {  // rows 2 to 5: ones, tens, hundreds, thousands
    QvNotificationSprite& row = notification_sprites[2 + place];
    row.active = QV_SPRITE_VISIBLE;
    // The ones place is exempt, so an amount of 0 still shows one zero. For 305 the rows get 5, 0,
    // 3 and then picture 10, the blank; the inner zero stays because rest is still 3 there.
    const bool blank = place > 0 && rest == 0;
    notification_digit_set_v(&row.sprite, blank ? 10 : rest % 10);
    rest /= 10;
  }
}

void show_message(std::uint8_t id) {
  QvSpriteQuad& picture = notification_sprites[0].sprite;
  notification_sprites[0].active = QV_SPRITE_VISIBLE;
  picture.u = (id & 16) != 0 ? 128 : 0;
  // The byte drops multiples of 256, so ids with bit 16 start again at the top of the second
  // column: id 18 gives u 128 and v 288 - 256 = 32.
  picture.v = static_cast<std::uint8_t>(id * 16);
  set_notification_rows(1, 5, QV_SPRITE_HIDDEN);
}

// Takes the shown group off the ring: a gold entry alone, any other id with the same ids posted
// right after it, at most the whole ring.
void retire_notification() {
  QvGraphicsRuntimeGame& g = game_graphics_runtime;
  QvNotificationControl& control = g.notification_state.control;
  int tail = control.queue_tail & RING_MASK;
  // Read before the loop clears the entry, because the following entries are compared with it.
  const std::uint8_t id = g.notification_message_ids[tail];
  for (int freed = 0; freed < QV_NOTIFICATION_CAPACITY; ++freed) {
    g.notification_message_ids[tail] = QV_NOTIFICATION_NONE;
    tail = (tail + 1) & RING_MASK;
    // With 5, 5, 7 waiting, two entries are cleared and the index stops on 7. Gold stops after one
    // entry because each carries its own amount.
    if (id == QV_NOTIFICATION_GOLD || g.notification_message_ids[tail] != id) break;
  }
  control.queue_tail = static_cast<std::uint8_t>(tail);
}
}  // namespace

// Rows 4 to 7 have the same last four values and start hidden, so showing two at once would draw
// them over each other. A row's index also becomes part of its entity tag, so reordering rows
// changes the tags.
QvHudSprite hud_sprites[QV_HUD_SPRITE_ROWS] = {
    {QV_SPRITE_VISIBLE, 0, {80, 3, 1, 5, 31, 21, 50, 5}},
    {QV_SPRITE_VISIBLE, 0, {80, 3, 1, 5, 31, 35, 50, 5}},
    {QV_SPRITE_VISIBLE, 0, {80, 21, 1, 2, 129, 22, 50, 2}},
    {QV_SPRITE_VISIBLE, 0, {80, 21, 1, 2, 129, 36, 50, 2}},
    {QV_SPRITE_HIDDEN, 0, {0, 80, 56, 16, 199, 22, 56, 16}},
    {QV_SPRITE_HIDDEN, 0, {0, 96, 56, 16, 199, 22, 56, 16}},
    {QV_SPRITE_HIDDEN, 0, {0, 64, 56, 16, 199, 22, 56, 16}},
    {QV_SPRITE_HIDDEN, 0, {0, 112, 56, 16, 199, 22, 56, 16}},
    {QV_SPRITE_VISIBLE, 0, {0, 0, 74, 11, 10, 18, 74, 11}},
    {QV_SPRITE_VISIBLE, 0, {0, 16, 74, 11, 10, 32, 74, 11}},
    {QV_SPRITE_VISIBLE, 0, {0, 32, 92, 8, 94, 19, 92, 8}},
    {QV_SPRITE_VISIBLE, 0, {0, 48, 92, 8, 94, 33, 92, 8}},
    {QV_SPRITE_VISIBLE, 0, {0, 128, 33, 32, 269, 18, 33, 32}},
    {QV_SPRITE_END, 255, {255, 255, 255, 255, 65535, 65535, 65535, 65535}},
};

// Row 0 is treated as the dial needle by the drawing loop, so it must stay first. Its scale of 51
// is about 1/80.
QvHudModel hud_models[QV_HUD_MODEL_ROWS] = {
    {QV_SPRITE_VISIBLE, QV_ANIMATION_CLIP_FIRST, 0, 51, 286, 34, 200, {}, {0, 0, 0, 0}, {}, nullptr},
    {QV_SPRITE_END, QV_ANIMATION_CLIP_FIRST, 0, 0, 0, 0, 0, {}, {0, 0, 0, 0}, {}, nullptr},
};

// Row 0 is the message plaque, row 1 the gold label and rows 2 to 5 the digits. The digits run
// from right to left, 10 units apart, because the ones are written first.
QvNotificationSprite notification_sprites[QV_NOTIFICATION_SPRITE_ROWS] = {
    {QV_SPRITE_HIDDEN, 0, sprite_quad(0, 0, 127, 15, -64, -96, 127, 15)},
    {QV_SPRITE_HIDDEN, 0, sprite_quad(0, 0, 127, 15, -60, -96, 127, 15)},
    {QV_SPRITE_HIDDEN, 0, sprite_quad(240, 0, 7, 11, -60, -93, 7, 11)},
    {QV_SPRITE_HIDDEN, 0, sprite_quad(240, 0, 7, 11, -70, -93, 7, 11)},
    {QV_SPRITE_HIDDEN, 0, sprite_quad(240, 0, 7, 11, -80, -93, 7, 11)},
    {QV_SPRITE_HIDDEN, 0, sprite_quad(240, 0, 7, 11, -90, -93, 7, 11)},
};

void render_hud_models(const MATRIX* light) {
  QvRenderState& rs = game_graphics_runtime.render_state;
  // Kept by value because the next line replaces it. A row that cannot be bound uses continue, so
  // the restore at the end is still reached; returning from inside the loop would leave the HUD's
  // colours on later draws.
  const MATRIX saved = rs.lighting.color;
  rs.lighting.color = game_graphics_runtime.hud_model_color_matrix;
  const QvTmdContext context = render_tmd_context();
  // Mods may overwrite the end row; the walk stops at the table's size all the same.
  for (int row = 0; row < QV_HUD_MODEL_ROWS && hud_models[row].state == QV_SPRITE_VISIBLE; ++row) {
    QvHudModel& model = hud_models[row];
    MATRIX matrix{};
    qv::matrix_set_rotation_xyz(model.rotation, matrix);
    // Only x and y take the row's scale; z stays at 4096, which is 1.0.
    qv::matrix_scale_axes(matrix, VECTOR{model.scale, model.scale, 4096, 0});
    matrix.t[0] = model.translation_x + render_hud_edge_shift(model.translation_x);
    matrix.t[1] = model.translation_y;
    matrix.t[2] = model.translation_z;
    asset_registry_select(QV_ASSET_SLOT_COMMON);
    const auto count = static_cast<int>(tmd_read_object(context, 0).vertex_count);
    // Passes the address of the row's own pointer, so the row keeps its animation record from one
    // frame to the next.
    auto** owner = reinterpret_cast<QvAnimationCacheRecord**>(&model.animation_record);
    if (!render_bind_instance_vertices(owner, QV_ASSET_SLOT_COMMON, model.animation_clip, model.animation_phase,
                                       count)) {
      continue;
    }
    // No projection is passed, so the row's x and y translations are screen positions.
    tmd_transform_vertices(context, count, matrix);
    if (row == 0) {
      // The needle turns smoothly between game updates by its dial number.
      const std::int32_t dial =
          qv::host_carry_dial(static_cast<float>(matrix.t[0]), static_cast<float>(matrix.t[1]));
      // Must follow the transform, which fills the projected vertices, and precede the enqueue,
      // which hands them on.
      for (int i = 0; i < count; ++i) context.projected[i].part = static_cast<std::uint16_t>(dial);
    }
    render_enqueue_tmd(0, 0, light);
  }
  rs.lighting.color = saved;
}

// Splits at 160, the middle of the 320-column picture. With 53 extra columns an element at 31
// moves to -22 and one at 286 to 339; with the switch off nothing moves.
std::int32_t qv_game_render_hud_edge_shift(std::int32_t x) {
  if (!qv::render_hud_at_edges) return 0;
  const std::int32_t columns = qv::host_extra_columns();
  return x < 160 ? -columns : columns;
}

void render_hud_sprites(QvHudSprite* table) {
  if (table[0].state == QV_SPRITE_END) return;
  // Mods may overwrite the end row; the walk stops at the table's size all the same.
  for (int row = 0; row < QV_HUD_SPRITE_ROWS && table[row].state != QV_SPRITE_END; ++row) {
    if (table[row].state != QV_SPRITE_VISIBLE) continue;
    qv::render_entity_tag = static_cast<std::uint16_t>(TAG_HUD_ROW + row);
    qv::render_entity_identity = 0;
    // Works on a copy, as shifting the table's own row would add the shift again each frame.
    QvSpriteQuad quad = table[row].sprite;
    // x is stored unsigned but read as signed to choose the side. A negative result wraps into 16
    // bits: 10 - 53 is stored as 65493, which reads back as -43.
    quad.x = static_cast<std::uint16_t>(quad.x +
                                        render_hud_edge_shift(static_cast<std::int16_t>(quad.x)));
    render_screen_sprite(&quad);
  }
  // Cleared so that later draws do not carry the last row's tag.
  qv::render_entity_tag = 0;
}

void qv_game_render_weapon() {
  QvPlayerState& p = player_state;
  if (p.weapon_attack_phase == QV_WEAPON_ATTACK_IDLE || p.equipped_weapon_record == nullptr) return;
  const QvTmdContext context = render_tmd_context();
  asset_registry_select(QV_ASSET_SLOT_WEAPON);
  const std::uint32_t count = tmd_read_object(context, 0).vertex_count;
  // No free animation cache record: the weapon is not drawn this frame.
  if (!render_bind_instance_vertices(&p.weapon_animation_cache, QV_ASSET_SLOT_WEAPON, 0,
                                     static_cast<std::uint16_t>(p.weapon_attack_phase), static_cast<int>(count))) {
    return;
  }
  render_weapon_model(*p.equipped_weapon_record, count);
}

void qv_game_render_weapon_model(QvWeaponRecord& weapon, std::uint32_t vertex_count) {
  // A copy, so the weapon's own projection distance does not affect the rest of the scene.
  qv::Projection projection = game_graphics_runtime.render_state.projection;
  projection.distance = weapon.projection_distance;
  // Placed directly in view space: no view matrix.
  MATRIX matrix{};
  qv::matrix_set_rotation_xyz(weapon.render_rotation, matrix);
  matrix.t[0] = weapon.render_translation.x;
  matrix.t[1] = weapon.render_translation.y;
  matrix.t[2] = weapon.render_translation.z;
  tmd_project_vertices_depth_shift(render_tmd_context(), static_cast<int>(vertex_count), 3, matrix, projection);
  // The second argument falls by one for each 32 units of z: a z of 640 gives 50 - 20 = 30.
  render_enqueue_tmd(0, static_cast<std::int16_t>(50 - (weapon.render_translation.z >> 5)),
                     &render_light_matrices[LIGHT_WEAPON]);
}
void notification_digit_set_v(QvSpriteQuad* quad, int digit) {
  quad->v = static_cast<std::uint8_t>(digit * 11);
}

// One plaque takes 20 calls when the hold is not paused: one to show it, 15 to hold and four to
// tilt through 128, 256, 384 and 512. The next entry appears on the call after that.
void qv_game_notify_effect_update() {
  QvGraphicsRuntimeGame& g = game_graphics_runtime;
  QvNotificationControl& control = g.notification_state.control;
  // Mods can write the read index; only its ring position names the entry.
  const int tail = control.queue_tail & RING_MASK;
  switch (control.effect_phase) {
    case QV_NOTIFICATION_IDLE: {
      // The entry stays in the ring while it is shown, so equal message ids posted right behind it
      // meanwhile are retired together with it.
      const std::uint8_t id = g.notification_message_ids[tail];
      if (id == QV_NOTIFICATION_NONE) return;
      control.effect_phase = QV_NOTIFICATION_HOLD;
      control.hold_frames = 15;
      control.effect_angle_x = 0;
      if (id == QV_NOTIFICATION_GOLD) {
        show_gold(g.notification_state.message_payloads[tail]);
      } else {
        show_message(id);
      }
      return;
    }
    case QV_NOTIFICATION_HOLD:
      // Returns before the countdown, so holding this action keeps the plaque up for as long as it
      // is held.
      if (qv::host_action_held(qv::Action::CompareLanguage)) return;
      if (--control.hold_frames == 0) control.effect_phase = QV_NOTIFICATION_ROTATE_OUT;
      return;
    case QV_NOTIFICATION_ROTATE_OUT:
      control.effect_angle_x = static_cast<std::uint16_t>(control.effect_angle_x + 128);
      if (control.effect_angle_x < 512) return;
      control.effect_angle_x = 512;
      set_notification_rows(0, 5, QV_SPRITE_HIDDEN);
      // Must come before the return to idle takes effect, or the next call would find the same id
      // and show it again.
      retire_notification();
      control.effect_phase = QV_NOTIFICATION_IDLE;
      return;
    default:
      return;
  }
}

// Play and mods write to these tables, so a fresh start needs their initial rows back. This also
// resets each HUD model's animation record pointer to null.
void geometry_render_reset_module_state() {
  qv::restore_initial_value(hud_sprites);
  qv::restore_initial_value(hud_models);
  qv::restore_initial_value(notification_sprites);
}
