// port/ext/mods/mod_play.cpp: each mod's play switches and speeds, and their combination over the mods.
#include "port/ext/mods/mod_play.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

#include <lauxlib.h>
#include <lua.h>

namespace qv::ext {
namespace {
// Keeps one record of play settings for each mod that wrote one, and folds such records into the
// single set of values the game runs by. Lua reads and writes arrive through the field lists,
// whose getters and setters find the calling mod's record by its id. A write makes the record when
// it is missing, while a read falls back on shared defaults. Combining multiplies the speeds and
// joins the switches, then holds each speed to the range that a single mod may set.
constexpr float SPEED_LEAST = 0.25f;
constexpr float SPEED_MOST = 8.0f;
// What a mod without a record reads. play_field also takes the type of each member from it.
const ModPlay DEFAULT_PLAY;

std::int32_t permille(float product) {
  if (product < SPEED_LEAST) return 250;
  return static_cast<std::int32_t>(std::lround(std::min(product, SPEED_MOST) * 1000.0f));
}

// A field of bool or float member `M`, read and written as the calling mod's own value.
template <auto M>
quenlor::ModField play_field(std::string_view name, std::string_view type, std::string_view text) {
  using Value = std::remove_cvref_t<decltype(DEFAULT_PLAY.*M)>;
  quenlor::ModField field{name, type, text, {}, {}};
  field.get = [](lua_State* lua) {
    if constexpr (std::is_same_v<Value, bool>) lua_pushboolean(lua, play_for_read(lua).*M);
    else lua_pushnumber(lua, static_cast<lua_Number>(play_for_read(lua).*M));
  };
  field.set = [](lua_State* lua, int index) {
    if constexpr (std::is_same_v<Value, bool>) {
      // Without this check Lua's own rule would take the number 0 as true. It also comes before
      // play_for_write, so a refused write makes no record.
      luaL_checktype(lua, index, LUA_TBOOLEAN);
      play_for_write(lua).*M = lua_toboolean(lua, index) != 0;
    } else {
      // The check works on the value as a float, the form it is stored in: 8.0000001 rounds to 8
      // and is accepted.
      const float speed = static_cast<float>(luaL_checknumber(lua, index));
      // NaN compares false with both limits, so it needs the isfinite test. luaL_error does not
      // return.
      if (!std::isfinite(speed) || speed < SPEED_LEAST || speed > SPEED_MOST)
        luaL_error(lua, "speed %f is outside %f to %f", static_cast<lua_Number>(speed),
                   static_cast<lua_Number>(SPEED_LEAST), static_cast<lua_Number>(SPEED_MOST));
      play_for_write(lua).*M = speed;
    }
  };
  return field;
}
}  // namespace

CombinedPlay combine_mod_play(std::span<const ModPlay> plays) {
  float move = 1.0f, turn = 1.0f, top = 1.0f, game = 1.0f;
  bool noclip = false, invincible = false, peaceful = false, fly = false, no_look_lead = false;
  // Music starts true because it is folded with "and": one pausing mod that wants silence is
  // enough to stop it.
  bool paused = false, takes_mouse = false, music = true;
  std::uint32_t held = 0, blocked = 0;
  for (const ModPlay& play : plays) {
    move *= play.move_speed;
    turn *= play.turn_speed;
    top *= play.top_speed;
    game *= play.game_speed;
    noclip |= play.noclip;
    invincible |= play.invincible;
    peaceful |= play.peaceful;
    fly |= play.fly;
    no_look_lead |= play.no_look_lead;
    takes_mouse |= play.takes_mouse;
    held |= play.held_actions;
    blocked |= play.blocked_actions;
    // A mod that is not pausing has no say in the music. If A pauses with music and B has music
    // off but does not pause, the music plays on.
    if (play.paused) {
      paused = true;
      music = music && play.music_while_paused;
    }
  }
  CombinedPlay combined;
  // The mods' switches say what is turned off, the game's values what still works, so several are
  // inverted here.
  combined.walls_block = !noclip;
  combined.hurts = !invincible;
  combined.fly = fly;
  combined.enemies_attack = !peaceful;
  combined.move_permille = permille(move);
  combined.turn_permille = permille(turn);
  combined.top_permille = permille(top);
  // The game speed stays a float; the other three speeds become thousandths.
  combined.game_speed = game < SPEED_LEAST ? SPEED_LEAST : game > SPEED_MOST ? SPEED_MOST : game;
  combined.paused = paused;
  // Without the test of paused, the starting value of music would report true when no mod pauses.
  combined.music_while_paused = paused && music;
  combined.takes_mouse = takes_mouse;
  combined.look_lead = !no_look_lead;
  // An action may be both held by one mod and blocked by another; both masks are handed on as they
  // are.
  combined.overrides = ActionOverrides{held, blocked};
  return combined;
}

// std::less<> lets the map be searched with a string_view. Adding a mod's record leaves references
// to the others valid.
std::map<std::string, ModPlay, std::less<>>& mod_plays() {
  static std::map<std::string, ModPlay, std::less<>> plays;
  return plays;
}

ModPlay& play_for_write(lua_State* lua) {
  const std::string_view id = quenlor::mod_id(lua);
  auto& plays = mod_plays();
  auto it = plays.find(id);
  if (it == plays.end()) it = plays.emplace(std::string(id), ModPlay{}).first;
  return it->second;
}

// The reference may be to the shared defaults, so it does not follow a record made later by
// play_for_write.
const ModPlay& play_for_read(lua_State* lua) {
  const auto& plays = mod_plays();
  const auto it = plays.find(quenlor::mod_id(lua));
  return it == plays.end() ? DEFAULT_PLAY : it->second;
}

const std::vector<quenlor::ModField>& play_fields() {
  // The limits named in these texts repeat SPEED_LEAST and SPEED_MOST and must change with them.
  static const std::vector<quenlor::ModField> fields = {
      play_field<&ModPlay::noclip>("noclip", "boolean", "Walls do not stop the player; height still follows the floor."),
      play_field<&ModPlay::invincible>("invincible", "boolean", "HP losses are ignored, so no death."),
      play_field<&ModPlay::peaceful>("peaceful", "boolean", "Enemies never attack the player."),
      play_field<&ModPlay::fly>("fly", "boolean",
                                "The player flies: the height stays where it is, with no falls, pits or fatal drops."),
      play_field<&ModPlay::no_look_lead>(
          "no_look_lead", "boolean",
          "The picture does not show the mouse's turn ahead of the update; for a mod easing the view."),
      play_field<&ModPlay::move_speed>("move_speed", "number", "Walking distance, 0.25 to 8."),
      play_field<&ModPlay::turn_speed>("turn_speed", "number", "Turning speed, 0.25 to 8."),
      play_field<&ModPlay::top_speed>("top_speed", "number",
                                      "The walking speed limit, 0.25 to 8; not while slowed. A run is 1.6."),
  };
  return fields;
}

const std::vector<quenlor::ModField>& game_fields() {
  // The names Lua sees differ from the members in two places: "speed" is game_speed and "mouse" is
  // takes_mouse.
  static const std::vector<quenlor::ModField> fields = {
      play_field<&ModPlay::game_speed>("speed", "number", "Game time at this multiple of real time, 0.25 to 8."),
      play_field<&ModPlay::paused>("paused", "boolean",
                                   "The game stops; on_update does not run, so unpause from on_draw."),
      play_field<&ModPlay::music_while_paused>(
          "music_while_paused", "boolean",
          "While this mod pauses the game, the music plays on (unless another mod's pause stops it)."),
      play_field<&ModPlay::takes_mouse>("mouse", "boolean",
                                        "The mod takes the mouse: the cursor shows and the game gets no mouse input."),
  };
  return fields;
}
}  // namespace qv::ext
