// port/platform/fuzz/fuzz.h: the fuzzer's entry points: its start and poll, the save folder of a run,
// its pad bits and quick saves, its step between updates, and the state trace comparison.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace qv {
// The exit status of a run that cannot start: its recording cannot be read or written, or it cannot
// make its own save folder. The same status as a trace comparison that cannot read a trace.
inline constexpr int FUZZ_CANNOT_START = 2;
// Whether the QV_FUZZ variables ask for a run (or a replay).
bool fuzz_requested();
// Starts the run the QV_FUZZ variables ask for, if any; one that cannot start ends the program
// with FUZZ_CANNOT_START.
void fuzz_start();
// The save folder to open: during a fuzz run a new copy of the saves it starts from (the player's
// saves in `player`, or in the user folder when it is empty; a replay's from beside its recording,
// where the recorded run kept them), else `player` as it is. A run whose copy cannot be made ends
// with FUZZ_CANNOT_START.
std::optional<std::string> fuzz_save_folder(const std::optional<std::string>& player);
// At the program's end, however it ends; a quit signal that ends it at once takes the folder too,
// and a copy that a killed or crashed program left goes when the next run makes its own.
void fuzz_save_folder_remove();
void fuzz_poll();
// The program was asked to quit (a signal, the window closed), as `how` says: a running fuzz run
// ends as incomplete, with its end event and quenlor::FUZZ_INCOMPLETE, at its next step between
// world updates, where its replay ends too (at once before its first world update). True while a
// run takes the quit so; false, for the caller to quit itself, without a run.
bool fuzz_interrupt(const char* how);
// The agent shell's quit: as fuzz_interrupt, but the run ends with 0, as that command does.
bool fuzz_quit(const char* how);
// Compares two state trace files, prints one JSON line (with both traces' update counts); 0 equal (one
// trace the start of the other counts), 1 different, 2 unreadable or not a regular file.
int fuzz_compare_traces(const char* a, const char* b);
std::uint32_t fuzz_buttons();   // the fuzzer's pad bits for this tick, else 0
void fuzz_frame_reached();      // at every pad read and presented frame
std::uint8_t fuzz_quick_request();  // 1 quick save, 2 quick load, taken once; 0 none
bool fuzz_allows_power_off();
// The game was completed: its ending never returns, so a fuzz run ends there, as finished.
void fuzz_game_completed();
void fuzz_between_updates();
}  // namespace qv
