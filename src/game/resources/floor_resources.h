// src/game/resources/floor_resources.h: a floor's files ("MIX.TIM", "MIXA.DAT", "MIXB.DAT" and a variant's
// models) loaded into the grids, pools, sound bank, model slots and video memory.
#pragma once
#include <cstdint>

#include "src/game/player/player.h"

constexpr std::uint64_t QV_MAP_VARIANT_BUFFER_BYTES = 368640;

// The variant's model buffer in the arena while a floor with a variant is loaded, else null.
extern std::uint8_t* map_variant_model_buffer;

void map_resources_load(QvFloorId floor, QvMapVariant variant);  // trampoline; variant 0: none
void qv_game_map_resources_load(QvFloorId floor, QvMapVariant variant);
void map_resource_path_set_floor(QvFloorId floor);  // trampoline
void qv_game_map_resource_path_set_floor(QvFloorId floor);
void map_variant_assets_load();  // trampoline
void qv_game_map_variant_assets_load();
void audio_play_current_map_sequence();  // trampoline
void qv_game_audio_play_current_map_sequence();
void floor_resources_reset_module_state();
