// libquenlor/src/fuzz/fuzz.h: the fuzz engine: plays the game from a seed with weighted presses and
// macros, checks invariants after every world update, records its inputs and replays them.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quenlor {
// SplitMix64; every choice of a run comes from one of these.
class FuzzRandom {
 public:
  explicit FuzzRandom(std::uint64_t seed = 0) : m_state(seed) {}
  std::uint64_t next();
  std::uint32_t below(std::uint32_t n);                 // 0 without a draw when n is 0
  std::int32_t between(std::int32_t lo, std::int32_t hi);  // inclusive; lo without a draw when lo >= hi
  bool chance(std::uint32_t p);                         // p in ten-thousandths; always one draw
  std::uint64_t state() const { return m_state; }

 private:
  std::uint64_t m_state;
};

struct FuzzPress {
  std::string name;
  std::uint32_t buttons = 0;  // 0: an idle press
  std::int32_t weight = 0;    // below 1 is never chosen
  std::int32_t hold_min = 0, hold_max = 0;  // ticks, inclusive
};

struct FuzzMacro {
  std::string name;
  std::int32_t weight = 0;  // ten-thousandths per world update at a rate of 100
  std::function<std::optional<std::string>(FuzzRandom&)> choose;  // nothing: not now
  std::function<bool(const std::string&)> run;                      // false: a bad macro
  std::int32_t settle = 0;  // world updates left unchecked after a successful run
};

struct FuzzInvariant {
  std::string name;                                  // the violation kind
  std::function<std::optional<std::string>()> check;  // a value is a violation's detail
};

struct FuzzConfig {
  std::string tag;
  std::uint64_t seed = 1;
  std::uint64_t ticks = 20000;
  std::int32_t ticks_per_second = 60;
  std::optional<std::string> replay;  // a recording to play back
  std::string out = "fuzz-input.log";  // the recording to write; empty writes none
  std::vector<std::string> notes;
  bool stop_on_violation = false;
  bool macros = true;
  std::int32_t macro_rate = 100;  // percent of every macro weight
  std::int32_t gap_ticks = 5;
  std::int32_t stuck_ticks = 600;
  std::int32_t stall_ticks = 6000;
  std::int32_t status_ticks = 3600;
  std::int32_t events_per_kind = 5;
  std::vector<FuzzPress> presses;
  std::vector<FuzzPress> menu_presses;
  std::vector<std::uint32_t> unstick;
  std::vector<FuzzMacro> macro_table;
  std::vector<FuzzInvariant> invariants;
  std::function<bool()> in_menu;
  std::function<std::string()> status;  // JSON members, each led by a comma
  std::function<void(int)> on_finish;   // just before the process exits with the code
};

// The exit status of a run that did not complete: one stopped by the player or the system, or one
// whose recording could not be written any more.
inline constexpr int FUZZ_INCOMPLETE = 5;

// Resets the engine and starts a run; false (with a line on standard error that gives the reason)
// when the recording to replay cannot be read or the one to write cannot be made or written.
bool fuzz_start(FuzzConfig config);
bool fuzz_active();
bool fuzz_replaying();
std::uint64_t fuzz_seed();  // the recording's when replaying
// The entry points below may end the process when the run finishes. The run starts at the first
// poll or world update, whichever comes first. A run whose recording stops taking lines ends at
// the next of them with FUZZ_INCOMPLETE. A replay ends where its run ended short of its ticks (after
// a world update, or at the poll its recording names), with the run's status; one whose run stopped
// on a problem ends at the first problem it meets after the run's last world update (between
// updates, at a poll or inside the next update), and one that meets none there reports
// "replay-missed" and ends with 3. One that would play past the recorded run's last world update
// reports a "replay-long" problem and ends with 3, and one that ends where its run ended in another
// state than the run's (its status members) reports "replay-diverged" and ends with 3 for 0.
void fuzz_poll(std::uint64_t tick);
std::uint32_t fuzz_buttons(std::uint64_t tick);
void fuzz_between_updates(std::uint64_t tick);
void fuzz_trigger(std::string_view name, std::string_view args);
void fuzz_settle(int updates);
void fuzz_note(std::string_view what);
void fuzz_report(std::string_view kind, std::string_view detail);
// Ends the run at once with its end line and `code`, for a game that cannot play on; returns only
// when no run is active.
void fuzz_end(int code);
// An end asked for from outside the game (a quit signal, a closed window, the agent shell's quit)
// at `tick`: the run ends with `code`, after the note `what`, at the end of its next step between
// world updates, where its replay ends as well. A game that makes no world update for twice the
// run's stuck ticks after the request (held in a screen of its own) ends at its next poll instead,
// and one asked before its first world update ends at once. The first request stands. A replay
// stopped so ends as asked, with nothing reported of where its run ended.
void fuzz_stop(int code, std::string_view what, std::uint64_t tick);
}  // namespace quenlor
