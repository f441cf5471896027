// src/game/render/geometry_render.h: the camera-fixed layer of play: weapon, HUD and notification plaques.
#pragma once
#include <cstdint>

#include "src/game/actors/animation_cache.h"
#include "src/game/render/render_enqueuers.h"
#include "src/lib/console_types.h"

enum QvSpriteState : std::uint8_t {
  QV_SPRITE_HIDDEN = 0,
  QV_SPRITE_VISIBLE = 1,
  QV_SPRITE_END = 255,  // ends a table
};

struct QvHudSprite {
  QvSpriteState state;
  std::uint8_t unknown_01;
  QvSpriteQuad sprite;
};

struct QvHudModel {
  QvSpriteState state;
  QvAnimationClip animation_clip;
  std::uint16_t animation_phase;
  std::uint16_t scale;  // 4096 = 1.0
  std::int16_t translation_x, translation_y, translation_z;
  std::uint8_t unknown_0c[2];
  SVECTOR rotation;
  std::uint8_t unknown_16[2];
  void* animation_record;
};

struct QvNotificationSprite {
  QvSpriteState active;
  std::uint8_t unknown_01;
  QvSpriteQuad sprite;
};

constexpr int QV_HUD_SPRITE_ROWS = 14;  // thirteen rows and the end row
constexpr int QV_HUD_MODEL_ROWS = 2;
constexpr int QV_NOTIFICATION_SPRITE_ROWS = 6;

extern QvHudSprite hud_sprites[QV_HUD_SPRITE_ROWS];
extern QvHudModel hud_models[QV_HUD_MODEL_ROWS];
extern QvNotificationSprite notification_sprites[QV_NOTIFICATION_SPRITE_ROWS];

// The shift that pushes a HUD element at screen x to its side of a picture wider than 320.
std::int32_t render_hud_edge_shift(std::int32_t x);  // trampoline
std::int32_t qv_game_render_hud_edge_shift(std::int32_t x);
void render_hud_models(const MATRIX* light);
void render_hud_sprites(QvHudSprite* table);
void render_weapon();  // trampoline
void qv_game_render_weapon();
struct QvWeaponRecord;
// Projects and enqueues the selected weapon vertices, placed in view space by the record.
void render_weapon_model(QvWeaponRecord& weapon, std::uint32_t vertex_count);  // trampoline
void qv_game_render_weapon_model(QvWeaponRecord& weapon, std::uint32_t vertex_count);
// The digit's picture in the digit column: v = digit x 11.
void notification_digit_set_v(QvSpriteQuad* quad, int digit);
// Shows, holds and tilts away the notification at the ring's read index, one step a frame.
void notify_effect_update();  // trampoline
void qv_game_notify_effect_update();
void geometry_render_reset_module_state();
