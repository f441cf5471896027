// port/platform/fuzz/fuzz_game.h: the fuzzer's game side: its state, macros, invariant checks and
// coverage, shared by the files that make it up.
#pragma once
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "libquenlor/src/fuzz/fuzz.h"

namespace qv {
// What the environment asks of a run.
struct FuzzOptions {
  std::uint64_t seed = 0;
  bool kit = false;
  bool strong = false;
  bool godmode = false;
  bool load = false;
  std::int32_t area = 0;  // 0 none, 1..5 a floor, -1 a random one
  std::string coverage_path = "fuzz-coverage.txt";  // empty: none
  std::set<std::string> skip;  // invariants left out
};

struct FuzzState {
  FuzzOptions options;
  bool active = false;
  std::string recording;  // the input log written, or the one replayed
  std::uint8_t quick_request = 0;  // 1 quick save, 2 quick load
  bool quick_save_known = false;
  bool has_quick_save = false;
  std::uint64_t updates = 0;   // from 1
  std::uint64_t goto_due = 0;  // 0 none
  bool started = false;
  std::int32_t last_floor = 0;
  std::uint8_t last_variant = 0;
  std::int32_t last_position[3] = {};
  std::int32_t stuck_updates = 0;
  std::uint64_t next_coverage_tick = 0;
  std::set<std::tuple<int, int, int>> cells;  // floor, x, z
  std::set<int> floors;
  std::set<int> items;
  std::uint64_t break_update = 0;  // test switch: the update at which an unused item appears
  // Test switch: the program sends itself SIGTERM at its first look at the events after this world
  // update (0 never), that many times at its first look at them (before its first world update),
  // just after the run makes its save folder, and as it ends after its run.
  std::uint64_t signal_update = 0;
  int signals_at_start = 0;
  bool signal_at_folder = false;
  bool signal_at_end = false;
  // Test switch: at this world update (0 never) the game holds, waiting frames without a world
  // update, as a screen that never lets go would.
  std::uint64_t hold_update = 0;
  bool hook_drill_tried = false;   // the drill is installed at most once a process
  // A replay's settings: the recording's "NAME=value" notes, which stand in for the environment's
  // values of the recorded variables; nothing in a live run.
  std::optional<std::vector<std::string>> replay_settings;
};
extern FuzzState fuzz;

// The options and the engine's configuration from the QV_FUZZ variables; the configuration leaves
// out the invariants that `fuzz.options` skips.
FuzzOptions fuzz_read_options(std::uint64_t seed);
quenlor::FuzzConfig fuzz_config(std::uint64_t seed);
// The macros in the order they are tried, and the invariant checks in the order they run.
std::vector<quenlor::FuzzMacro> fuzz_macro_table();
std::vector<quenlor::FuzzInvariant> fuzz_invariants();
// A random cell with open floor on all four sides, as "x z", from the published automap of the
// player's floor; nothing when there is none or the map is of another floor.
std::optional<std::string> fuzz_open_cell_text(quenlor::FuzzRandom& random);
std::optional<std::string> fuzz_position_problem();  // the "position" check
// Whether the game data holds the floor's files (floor 5 in its entry variant), so a warp there can load it.
bool fuzz_floor_present(std::int32_t floor);
// A random floor from 1 to 5, other than `except`, whose files the data holds; nothing when none.
std::optional<std::int32_t> fuzz_floor_present_other(quenlor::FuzzRandom& random, std::int32_t except);

// Adds the player's floor, cell and held items to the coverage sets.
void fuzz_coverage_record();
// Rewrites the coverage file; a file that cannot be opened is skipped.
void fuzz_coverage_write();
// A live run keeps the settings file it plays with beside its recording ("<recording>.settings.json",
// "{}" for none) and never saves the player's; a replay plays with the one its recording keeps and
// never saves it.
void fuzz_settings_keep_or_use();
// Makes the run's own save folder, still empty, in the system's temporary folder; false, with the
// reason on standard error, when it cannot.
bool fuzz_save_folder_make();
// A run asked for that cannot start ends at once, after the line with its reason, leaving the
// player's saves and settings as they are: a run never falls back to playing on them.
[[noreturn]] void fuzz_refuse_start();
// Resets the whole state to its values at program start.
void fuzz_reset();
// Writes the coverage, shuts the host down and ends the process with `code`.
[[noreturn]] void fuzz_finish_run(int code);
}  // namespace qv
