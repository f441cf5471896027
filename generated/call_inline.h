// generated/call_inline.h: small functions of the game's records and tables that have no body in the game
// code, defined here so that the call layer can offer them.
#pragma once
#include <array>
#include <cstdint>

#include "src/game/actors/actor_pool.h"
#include "src/game/effects/effect_pool.h"
#include "src/game/items/equipment.h"
#include "src/game/items/magic.h"
#include "src/game/map/map_grids.h"
#include "src/game/map/map_object_pool.h"
#include "src/game/player/player.h"
#include "src/lib/console_types.h"

namespace qv_call_inline {
QvEffectKind actor_effect_kind_from_payload(QvActorEffectCode payload);
bool effect_has_visual(const QvEffectRecord& effect);
QvEffectSoundRequest effect_sound_request(bool requested);
char qv_floor_folder_char(QvFloorId floor);
bool qv_floor_is_mod(std::int32_t floor);
bool qv_item_id_valid(std::int32_t id);
std::int16_t map_attack_height(QvMapAttribute attribute);
QvMapAttribute map_attribute_at_cell(std::int32_t x, std::int32_t z);
std::int32_t map_base_floor_height(std::int32_t x, std::int32_t z);
bool map_cell_has_full_floor(QvMapCellKind kind);
bool map_cells_equal(QvMapCellCoordinates left, QvMapCellCoordinates right);
QvObjectId map_container_item(const QvMapObjectLink& link, QvMapObjectOperation container, std::uint32_t slot);
std::uint8_t map_object_effect_id(const QvMapObjectLink& link);
std::uint16_t map_object_gold_amount(const QvMapObjectLink& link);
std::array<unsigned char, 8> map_object_link_bytes(const QvMapObjectLink& link);
QvVecXZ vector_yaw_probe_xz(const VECTOR& position, std::int16_t yaw, std::int32_t reach);
// Computed with the table: the game's inline arithmetic, widths and cuts included.
std::int16_t angle_error_magnitude(std::int16_t difference);
void floor_item_advance_frame(QvFloorItem* item);
std::int32_t map_placement_axis_position(std::uint8_t tile, std::int16_t local);
std::uint32_t radial_damage_attenuated_scale(std::int32_t distance, std::uint32_t radius, std::uint16_t falloff,
                                             std::uint16_t scale);
}  // namespace qv_call_inline
