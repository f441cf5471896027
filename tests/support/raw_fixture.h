// tests/support/raw_fixture.h: a small raw layer of fixture records and functions for the raw layer tests.
#pragma once
#include <cstdint>
#include <functional>

#include <string>

#include "libquenlor/src/mods/mods.h"
#include "libquenlor/src/raw/raw.h"

namespace qvtest {
struct FxVec {
  std::int32_t x, y, z;
};
struct FxVitals {
  std::int16_t hp, hp_max;
  std::uint8_t level;
};
enum FxMode : std::uint8_t { FX_MODE_IDLE = 0, FX_MODE_WALK = 1, FX_MODE_RUN = 4 };
struct FxPlayer {
  FxVitals vitals;
  FxVec pos;
  std::int32_t list[4];
  char name[7];
  float speed;
  bool alive;
  std::uint8_t flags;  // bits 1 and 4
  FxMode mode;
  FxVec pair[2];
};
struct FxLocked {
  std::int32_t a;
  FxVec inner;
};

// The globals: fx_player (player_state-like), fx_locked (read-only), fx_counter (a plain integer,
// 0 to 1000), fx_deep (17 nested arrays of one element, then a byte).
extern FxPlayer fx_player;
extern FxLocked fx_locked;
extern std::int32_t fx_counter;
void fx_reset();

// The layers: qv.raw over the globals; qv.call over fx_add (anywhere; a in 0 to 100),
// fx_set_counter (changes state), fx_run_frames (runs frames), fx_move (position given and returned),
// fx_slot (slot -1 for none, slot 3 is free), fx_scale (a number), fx_out (an out-only count and a
// boolean result), fx_pair (whole-call check: a and b differ), fx_note (watch only when hooked).
// qv.hook over fx_add (replaceable), fx_move (arguments may change), fx_note (watch only) and
// fx_slot (replaceable, -1 for none).
const quenlor::RawLayer& fx_raw_layer();
const quenlor::RawCallLayer& fx_call_layer();
const quenlor::RawHookLayer& fx_hook_layer();
// Run by fx_note's game body, when set.
extern std::function<void()> fx_note_action;
extern std::int64_t fx_began, fx_ended, fx_frames_run, fx_add_bodies;

// Resets the fixture and offers its three layers to the mods of `config`.
void use_fx_layers(quenlor::ModHostConfig& config);
// The first line of a text: a mod's error without its traceback.
std::string first_line(const std::string& text);

// The hookable functions as the game calls them (through their trampolines).
std::int32_t fx_add(std::int32_t a, std::int32_t b);
void fx_move(FxVec& pos, std::int32_t step);
void fx_note(std::int32_t value);
std::int32_t fx_slot(std::int32_t slot);
}  // namespace qvtest
