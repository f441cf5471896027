// src/game/geometry_render.cpp: the camera-fixed layer of play: weapon, HUD and notification plaques.
#include "src/game/geometry_render.h"

#include "src/lib/restore_initial_value.h"

QvHudSprite hud_sprites[QV_HUD_SPRITE_ROWS] = {
    {1, 0, {80, 3, 1, 5, 31, 21, 50, 5}},       {1, 0, {80, 3, 1, 5, 31, 35, 50, 5}},
    {1, 0, {80, 21, 1, 2, 129, 22, 50, 2}},     {1, 0, {80, 21, 1, 2, 129, 36, 50, 2}},
    {0, 0, {0, 80, 56, 16, 199, 22, 56, 16}},   {0, 0, {0, 96, 56, 16, 199, 22, 56, 16}},
    {0, 0, {0, 64, 56, 16, 199, 22, 56, 16}},   {0, 0, {0, 112, 56, 16, 199, 22, 56, 16}},
    {1, 0, {0, 0, 74, 11, 10, 18, 74, 11}},     {1, 0, {0, 16, 74, 11, 10, 32, 74, 11}},
    {1, 0, {0, 32, 92, 8, 94, 19, 92, 8}},      {1, 0, {0, 48, 92, 8, 94, 33, 92, 8}},
    {1, 0, {0, 128, 33, 32, 269, 18, 33, 32}},  {255, 255, {255, 255, 255, 255, -1, -1, -1, -1}},
};

QvHudModel hud_models[QV_HUD_MODEL_ROWS] = {
    {1, 0, 0, 51, 286, 34, 200, 0, {0, 0, 0, 0}, 0, nullptr},
    {255, 0, 0, 0, 0, 0, 0, 0, {0, 0, 0, 0}, 0, nullptr},
};

QvNotificationSprite notification_sprites[QV_NOTIFICATION_SPRITE_ROWS] = {
    {0, 0, {0, 0, 127, 15, -64, -96, 127, 15}}, {0, 0, {0, 0, 127, 15, -60, -96, 127, 15}},
    {0, 0, {240, 0, 7, 11, -60, -93, 7, 11}},   {0, 0, {240, 0, 7, 11, -70, -93, 7, 11}},
    {0, 0, {240, 0, 7, 11, -80, -93, 7, 11}},   {0, 0, {240, 0, 7, 11, -90, -93, 7, 11}},
};

// For now: the compass needle model is not drawn yet.
void render_hud_models(const MATRIX*) {}
// For now: the HUD rows are not drawn yet.
void render_hud_sprites(QvHudSprite*) {}
// For now: the weapon is not drawn yet.
void qv_game_render_weapon() {}
// For now: the notification queue does not advance yet.
void qv_game_notify_effect_update() {}

void geometry_render_reset_module_state() {
  qv::restore_initial_value(hud_sprites);
  qv::restore_initial_value(hud_models);
  qv::restore_initial_value(notification_sprites);
}
