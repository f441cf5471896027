// src/game/resources/asset_registry.h: the 48 slots of decoded model assets, filled by the common file, the
// floor's model archives and the weapon.
#pragma once
#include <cstdint>

#include "src/game/render/model_asset.h"

constexpr int QV_ASSET_SLOT_COUNT = 48;
constexpr int QV_ASSET_SLOT_WEAPON = 20;
constexpr int QV_ASSET_SLOT_COMMON = 21;
constexpr int QV_MORPH_VERTEX_CAPACITY = 1000;

// game_graphics_runtime.asset_animations; a slot's model is its asset_registry_tmds[slot].
extern QvAnimationData (&asset_animations)[QV_ASSET_SLOT_COUNT];

// Decodes one asset into a slot; returns its total size. Every failure is fatal.
std::uint64_t asset_registry_set(int slot, const std::uint8_t* data, std::uint64_t size);
// Bank 0 (slots 0 to 9), 10 (10 to 19) or 30 (30 to 47).
void asset_registry_load_tmd_archive(int bank, const std::uint8_t* data, std::uint64_t size);
void asset_registry_clear(int slot);
void asset_registry_select(std::uint16_t slot);  // trampoline
void qv_game_asset_registry_select(std::uint16_t slot);
void asset_registry_clear_floor();  // trampoline
void qv_game_asset_registry_clear_floor();
void asset_registry_reset_module_state();
