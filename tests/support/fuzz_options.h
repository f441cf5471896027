// tests/support/fuzz_options.h: the process options of a headless fuzz run of the real program.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace qvtest {
// A run in `dir` (its user folder and working directory) with every QV_ variable that steers the game
// or the fuzzer unset, and a four-minute limit.
ProcessOptions fuzz_options(const TempDir& dir);
// The command line of a headless run at full speed, past the intro, on the world at `tree`.
std::vector<std::string> headless_world_args(const std::filesystem::path& tree);
// The program's comparison of the state traces `a` and `b`, run with fuzz_options(dir).
ProcessResult compare_traces(const TempDir& dir, const std::filesystem::path& a, const std::filesystem::path& b);
}  // namespace qvtest
