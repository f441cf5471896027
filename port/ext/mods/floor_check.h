// port/ext/mods/floor_check.h: a mod floor's four files measured against the disc's own floors, and
// refused with one English reason whenever the game could not run them.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace qv::ext {
// MIX.TIM, MIXA.DAT, MIXB.DAT and SND0.SEQ of one floor.
struct ModFloorFiles {
  std::span<const std::uint8_t> tim, mixa, mixb, snd0;
};

// What the disc's floors hold at most; every field only grows.
struct ModFloorNeeds {
  std::uint64_t largest[4] = {};  // the largest MIX.TIM, MIXA.DAT, MIXB.DAT, SND0.SEQ
  std::uint64_t effect_models = 0;
  std::uint64_t effect_clips[18] = {};  // by effect model index
  std::uint8_t object_kinds[160] = {};  // the kind byte of each map object definition
};

// Measures one of the disc's floors into the needs; a text when the disc's floor itself is refused.
std::optional<std::string> mod_floor_needs_add(ModFloorNeeds& needs, const ModFloorFiles& files);
// Takes the map object kinds from COM.DAT; false when it does not hold them.
bool mod_floor_needs_read_objects(ModFloorNeeds& needs, std::span<const std::uint8_t> com);
// The first reason the game could not run the floor, or none; the entry cell is where warps arrive.
std::optional<std::string> mod_floor_refusal(const ModFloorFiles& files, const ModFloorNeeds& needs,
                                             std::uint8_t entry_x, std::uint8_t entry_z);
}  // namespace qv::ext
