// tests/support/fuzz_run.h: what a headless fuzz run of the real program printed and wrote: its
// event lines, its end, its recording's last line, its replay, and the folders it left.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace qvtest {
// The run's "[QV1-FUZZ]" lines of the event `event`, in order.
std::vector<std::string> fuzz_lines(const std::string& out, const std::string& event);
// The world updates the run's one end event gives; empty when there is not exactly one.
std::string end_updates(const std::string& out);
// The player's state as the run's one end event tells it (its members from "context" on); empty
// when there is not exactly one.
std::string end_state(const std::string& out);
// The names in a folder, sorted.
std::vector<std::string> names_in(const std::filesystem::path& folder);
// The last line of a text, with its line end.
std::string last_line(const std::string& text);
// The command line of a headless turbo run on the world at `dir`/tree.
std::vector<std::string> fuzz_world_args(const TempDir& dir);
// The options of a run of `seed` in `dir` that plays on until it is stopped, without coverage.
ProcessOptions unending_run(const TempDir& dir, const char* seed);
// The last line of the recording `path`, the run's end, without its line end and without the poll
// and the state it names: "e", the world updates, the status and "stopped" when it says so.
std::string recorded_end(const std::filesystem::path& path);
// A run ended from outside: its one end event gives `code` and counts the note `why`, and its
// recording's end tells the same end (`tail` after the status: "" or " stopped"). The world updates
// it ended after.
std::string ended_as(const ProcessResult& live, const TempDir& dir, int code,
                     const std::string& why, const std::string& tail = "");
// The run's recording (`dir`/fuzz-input.log) replayed with the options of the run but its seed,
// shell and test signal, on the command line `args` (a turbo run's by default): it ends as the run
// ended, with `code`, after as many updates and in the same state.
ProcessResult replayed_alike(const TempDir& dir, ProcessOptions options, const ProcessResult& live,
                             int code, const std::vector<std::string>& args = {});
}  // namespace qvtest
