// tests/support/fuzz_options.cpp: the process options of a headless fuzz run of the real program.
#include "tests/support/fuzz_options.h"

namespace qvtest {
// Sets up child runs of the program that keep to a temporary folder. fuzz_options points the user
// folder, home and working directory into it, and compare_traces runs the trace comparison under
// those same options. Callers that need a seed or a replay add their own variables to env on the
// returned copy.
ProcessOptions fuzz_options(const TempDir& dir) {
  ProcessOptions options;
  options.env = {{"XDG_DATA_HOME", (dir / "user").string()}, {"HOME", dir.path().string()}};
  // Values set in the shell that starts the tests would otherwise steer the child run, so a new
  // steering variable belongs in this list too.
  options.unset = {"QV_LANGUAGE", "APPIMAGE", "QV_SHELL", "QV_AGENT", "QV_TRACE", "QV_FLOOR_TRACE",
                   "QV_FLOOR_DUMP", "QV_TEST_INPUT", "QV_TEST_GIVE", "QV_TEST_STICK", "QV_TEST_SPIN",
                   "QV_TEST_TILT", "QV_FUZZ", "QV_FUZZ_REPLAY", "QV_FUZZ_STOP", "QV_FUZZ_MACROS",
                   "QV_FUZZ_WEIGHTS", "QV_FUZZ_AREA", "QV_FUZZ_KIT", "QV_FUZZ_STRONG", "QV_FUZZ_GODMODE",
                   "QV_FUZZ_LOAD", "QV_FUZZ_SKIP", "QV_FUZZ_MACRORATE", "QV_FUZZ_GAME_SEED",
                   "QV_FUZZ_STATUS", "QV_TEST_FUZZ_BREAK", "QV_FUZZ_HOOK", "QV_FUZZ_RAW",
                   "QV_FUZZ_CALL", "QV_FUZZ_CONTENT", "QV_TEST_HOOK_PASS", "QV_TEST_FUZZ_SIGNAL",
                   "QV_TEST_FUZZ_HOLD"};
  options.working_directory = dir.path().string();
  options.limit = std::chrono::minutes(4);
  return options;
}

std::vector<std::string> headless_world_args(const std::filesystem::path& tree) {
  return {"--headless", "--turbo", "--skip-intro", "--data", tree.string()};
}

ProcessResult compare_traces(const TempDir& dir, const std::filesystem::path& a, const std::filesystem::path& b) {
  return run_quenlor({"--compare-traces", a.string(), b.string()}, fuzz_options(dir));
}
}  // namespace qvtest
