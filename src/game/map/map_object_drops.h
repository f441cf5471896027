// src/game/map/map_object_drops.h: loot and gold dropped onto the floor, and the reuse of drop slots.
#pragma once
#include <cstdint>

#include "src/game/map/map_object_pool.h"
#include "src/lib/console_types.h"

constexpr std::uint8_t QV_MAP_OBJECT_GOLD_DROP_ID = 39;  // the gold coin

// The first free slot of the count slots from first_index; when all are taken, the one whose
// spawn_sequence lies furthest behind sequence (modulo 65536), else first_index.
QvMapObject* map_object_effect_pool_acquire(unsigned short first_index, unsigned short count,
                                            unsigned short sequence);  // trampoline
QvMapObject* qv_game_map_object_effect_pool_acquire(unsigned short first_index, unsigned short count,
                                                    unsigned short sequence);

// Drops the item id at the position, height_offset lower, in the source's ten slots; it falls,
// tips, spins or bounces by the model it is drawn with.
void map_object_spawn_drop(QvMapObjectDropSource source, std::uint8_t object_id, const VECTOR& position,
                           std::int32_t height_offset);
// Drops a gold pickup of the amount 600 units from the position; returns its slot.
QvMapObject* map_object_spawn_gold_drop(std::uint16_t amount, const VECTOR& position,
                                        std::int32_t height_offset);
