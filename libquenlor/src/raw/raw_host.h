// libquenlor/src/raw/raw_host.h: what the raw tables ask of the mod host: whether the running mod may
// change the game now, its instruction budget, the scope of a game call, and native functions run
// so that a C++ exception becomes a Lua error.
#pragma once
#include <chrono>
#include <cstdint>
#include <string>

struct lua_State;

namespace quenlor {
using ModLuaFunction = int (*)(lua_State*);

// True only in on_between_updates, on the state's main thread, not nested.
bool mod_may_change_game(lua_State* lua);
// Charges a library call's work; raises "over its instruction budget" when it runs out, and
// "over its time limit" once the run is past its deadline.
void mod_spend_instructions(lua_State* lua, std::int64_t count);

// The scope of a game call from a mod; one that runs frames does not count against the caller.
class ModFrameCall {
 public:
  ModFrameCall(lua_State* lua, bool runs_frames);
  ~ModFrameCall();
  ModFrameCall(const ModFrameCall&) = delete;
  ModFrameCall& operator=(const ModFrameCall&) = delete;

 private:
  lua_State* m_lua;
  bool m_runs_frames;
  std::int64_t m_kept_instructions = 0;
  std::int32_t m_kept_runs = 0;
  std::chrono::steady_clock::time_point m_began, m_kept_deadline, m_kept_run_began;
};

// Thrown on the game's thread in place of the game's fatal stop while mod code may have led the
// game there; the host loop catches it, stops those mods and goes on. Not a std::exception, so that
// no handler of ordinary failures takes it for one.
struct GameHalt {
  std::string message;  // the game's fatal text
};

// Runs a bound native function, turning a C++ exception into a Lua error. A GameHalt fails the
// calling mod, and its host throws it again once no Lua code is between it and the game.
int call_guarded(lua_State* lua, ModLuaFunction function);
}  // namespace quenlor
