// port/ext/mods/mod_play.h: each mod's play switches and speeds, and their combination over the mods.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>

#include "libquenlor/src/mods/mods.h"
#include "port/ext/mods/mod_game.h"
#include "port/platform/host/host.h"

namespace qv::ext {
// One mod's play settings as written through qv.play, qv.game, qv.action_hold and qv.action_block.
struct ModPlay {
  bool noclip = false;
  bool invincible = false;
  bool peaceful = false;
  bool fly = false;
  bool no_look_lead = false;
  float move_speed = 1.0f;
  float turn_speed = 1.0f;
  float top_speed = 1.0f;
  float game_speed = 1.0f;
  bool paused = false;
  bool music_while_paused = false;
  bool takes_mouse = false;
  std::uint32_t held_actions = 0;
  std::uint32_t blocked_actions = 0;
};

// The running mods' settings combined; the first seven members are what the game code reads.
struct CombinedPlay : PlayOverrides {
  float game_speed = 1.0f;  // 0.25 to 8
  bool paused = false;
  bool music_while_paused = false;
  bool takes_mouse = false;
  bool look_lead = true;
  ActionOverrides overrides;
};

// Folds the records in the given order; no records give the neutral value.
CombinedPlay combine_mod_play(std::span<const ModPlay> plays);

// Every mod's own record, by id; a mod has one once it wrote a setting.
std::map<std::string, ModPlay, std::less<>>& mod_plays();
// The calling mod's record, made with the defaults when missing.
ModPlay& play_for_write(lua_State* lua);
// The calling mod's record, or the defaults; never makes one.
const ModPlay& play_for_read(lua_State* lua);

// The field lists of qv.play and qv.game, built once.
const std::vector<quenlor::ModField>& play_fields();
const std::vector<quenlor::ModField>& game_fields();
}  // namespace qv::ext
