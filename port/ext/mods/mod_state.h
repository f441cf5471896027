// port/ext/mods/mod_state.h: the game side's record of the mods: inputs, queued actions, the floor.
#pragma once
#include <cstdint>
#include <filesystem>
#include <vector>

#include "libquenlor/src/mods/mods.h"
#include "src/game/map/object_id.h"

namespace qv::ext {
// The one queued warp of qv.warp, carried out between two world updates.
struct WarpRequest {
  std::int32_t floor = 0;
  std::uint32_t cell_x = 0, cell_z = 0;
  bool has_cell = false;
  std::uint32_t yaw = 0;  // 0 to 4095
  bool has_yaw = false;
  bool pending = false;
};

// One queued qv.equip: a row of the equipment slots, the item, and false to take the slot's off.
struct EquipRequest {
  std::int64_t slot;
  std::uint8_t item;
  bool wear;
};

struct ActionPair {
  std::uint32_t now = 0, before = 0;
};

struct ModGameState {
  std::uint8_t last_floor = 0;      // the floor of the last floor load told to mods; 0 before any
  std::int64_t frame_counter = 0;   // game frames handed to the host
  std::int32_t input_context = 0;   // of the last game frame
  std::uint8_t keys_now[512] = {};  // by SDL scancode
  std::uint8_t keys_before[512] = {};
  ActionPair update_actions, draw_actions;
  ActionPair* callback_actions = &update_actions;  // what qv.action_pressed compares
  bool kinds_on_floor[32] = {};  // monster kinds placed on the loaded floor
  std::uint64_t warned_at_ms = 0;  // the quick-load warning's time; 0 when none is pending
  // A message for the player's message line, shown at the next game frame so that it follows the
  // message of what caused it (a quick save says "Quick saved" after its side files are written).
  const char* notice = nullptr;
  WarpRequest warp_request;
  std::vector<EquipRequest> equip_requests;
};
ModGameState& mod_game_state();

// Copies each example mod folder of `shipped` that was never offered into the mods folder, unless
// the mods folder holds that name already, and keeps every name offered in its ".examples".
void offer_examples(const std::filesystem::path& shipped, const std::filesystem::path& mods);

// The one mod host; null before the mods start and after they shut down.
quenlor::ModHost* mod_host();
// Combines the running mods' play settings again and hands them to the host.
void refresh_mod_play();
// Raises a game event and recombines the play settings; false, with the values untouched,
// without a host or while a co-op world is in play.
bool raise_event(std::string_view event, std::span<quenlor::ModEventValue> values);

// The game's interface tables for the mods: qv, qv.player and qv.world.
quenlor::ModTable qv_root_table();
const std::vector<quenlor::ModField>& player_fields();
const std::vector<quenlor::ModField>& world_fields();
std::vector<quenlor::ModFunction> world_functions();

// The worn-item slots that qv.equipped and qv.equip name.
struct EquipmentSlot {
  const char* name;
  std::uint8_t worn_index;  // as coop_item_fits takes it
  std::uint8_t game_slot;   // the game's equipment slot; unused for the weapon
  bool armour;              // false for the weapon
};
extern const EquipmentSlot equipment_slots[7];
QvObjectId& equipped_item(
    std::int64_t slot);  // the player's worn item id of a row; QV_OBJECT_NONE none
}  // namespace qv::ext
