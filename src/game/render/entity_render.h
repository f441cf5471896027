// src/game/render/entity_render.h: creatures, map objects, effects, talking characters and the previewed
// item drawn as models and billboards.
#pragma once
#include <cstdint>

#include "src/game/render/render_enqueuers.h"
#include "src/lib/console_types.h"

struct QvActor;
struct QvMapObject;
struct QvEffectRecord;
struct QvMapEvent;

constexpr int QV_EFFECT_BILLBOARD_COUNT = 22;
constexpr int QV_FLOOR_ITEM_SPRITE_COUNT = 7;
constexpr int QV_ASSET_MAP_EVENT_FIRST = 10;
constexpr int QV_ASSET_EFFECT_FIRST = 30;

// The billboard of each effect picture (render_id), in model units round the effect's point.
extern QvSpriteQuad effect_billboard_sprites[QV_EFFECT_BILLBOARD_COUNT];
// The pictures of items lying on the floor.
extern QvSpriteQuad floor_item_sprites[QV_FLOOR_ITEM_SPRITE_COUNT];

// These four draw nothing placed more than 32767 units from the camera on an axis.
void render_actor(QvActor* actor);  // trampoline
void qv_game_render_actor(QvActor* actor);
// From the object models the caller selected.
void render_map_object(QvMapObject* object);  // trampoline
void qv_game_render_map_object(QvMapObject* object);
// A billboard publishes its warm or cold light first.
void render_effect(QvEffectRecord* effect, const MATRIX* light);
void render_map_event(QvMapEvent* event, const MATRIX* light);
// The item model of TMD slot 4 with the caller's complete model matrix.
void menu_render_item_model(const MATRIX* light, const MATRIX* matrix);
void entity_render_reset_module_state();
