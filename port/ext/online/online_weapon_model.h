// port/ext/online/online_weapon_model.h: the first-person weapon models that remote players hold, read
// once per weapon from the game files, with their hold and their swing sampled at any phase.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "port/ext/online/online_weapon_hold.h"
#include "src/game/render/model_asset.h"
#include "src/lib/tmd.h"

namespace qv {
constexpr int ONLINE_WEAPON_COUNT = 16;
constexpr int ONLINE_WEAPON_MAX_VERTICES = 1000;

struct OnlineWeaponModel {
  std::vector<std::uint8_t> bytes;  // the file
  QvTmdResource tmd;                // inside `bytes`
  QvAnimationDecoded decoded;
  QvAnimationData animation;        // a view of `decoded`
  std::vector<SVECTOR> base;        // object 0's own vertices
  std::optional<OnlineWeaponHold> hold;
  std::vector<SVECTOR> rest;        // the rest pose, arm folded into the grip and halved, when held
};

// The weapon's model, read at the first ask; null for a number above 15 or a file that cannot be
// read as a weapon. Each number is tried once per run.
const OnlineWeaponModel* online_weapon_loaded(int weapon);
// Fills `out` (the model's vertex count) with the model posed at `phase` (0 to 4095) of its swing.
void online_weapon_sample(const OnlineWeaponModel& model, int phase, std::span<SVECTOR> out);
void online_weapon_slots_reset();  // forgets every weapon read (tests, and the next run's start)
}  // namespace qv

namespace qv::ext {
// Reads a weapon file's bytes held at `weapon_rotation`; null when it is no weapon model (a
// decoding fault is reported on standard error, the other refusals are silent).
std::unique_ptr<OnlineWeaponModel> online_weapon_model_read(std::vector<std::uint8_t> bytes, int weapon,
                                                            const OnlineRotation& weapon_rotation);
// The first-person weapon's orientation of a record's rotation, turned to face the other way.
OnlineRotation online_weapon_rotation(const SVECTOR& render_rotation);
}  // namespace qv::ext
