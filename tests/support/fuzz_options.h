// tests/support/fuzz_options.h: the process options of a headless fuzz run of the real program.
#pragma once
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace qvtest {
// A run in `dir` (its user folder and working directory) with every QV_ variable that steers the game
// or the fuzzer unset, and a four-minute limit.
ProcessOptions fuzz_options(const TempDir& dir);
}  // namespace qvtest
