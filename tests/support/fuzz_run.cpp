// tests/support/fuzz_run.cpp: what a headless fuzz run of the real program printed and wrote: its
// event lines, its end, its recording's last line, its replay, and the folders it left.
#include "tests/support/fuzz_run.h"

#include <algorithm>
#include <regex>

#include <gtest/gtest.h>

#include "tests/support/fuzz_options.h"

namespace qvtest {
// Judges a fuzz run by matching text in its output and its recording, without a JSON parser.
// fuzz_lines picks out one event's lines; end_updates and end_state build on it. ended_as checks
// the end event against the recording's last line, and replayed_alike runs the recording again and
// compares it with the live run. Both report differences through gtest expectations that do not
// stop the test, so callers go on after a mismatch.
std::vector<std::string> fuzz_lines(const std::string& out, const std::string& event) {
  std::vector<std::string> lines;
  // The event name enters the pattern unescaped, so it must hold no regex metacharacters. The
  // match stops before the line break.
  const std::regex line("\\[QV1-FUZZ\\] \\{\"event\":\"" + event + "\"[^\n]*");
  for (auto it = std::sregex_iterator(out.begin(), out.end(), line); it != std::sregex_iterator();
       ++it) {
    lines.push_back(it->str());
  }
  return lines;
}

std::string end_updates(const std::string& out) {
  const std::vector<std::string> end = fuzz_lines(out, "end");
  std::smatch m;
  if (end.size() != 1 || !std::regex_search(end[0], m, std::regex("\"updates\":(\\d+)"))) return "";
  return m[1];
}

std::string end_state(const std::string& out) {
  const std::vector<std::string> end = fuzz_lines(out, "end");
  // Everything from this member to the end of the line is compared as text; earlier members, such
  // as the code, stay out of it.
  const std::size_t at = end.size() == 1 ? end[0].find(",\"context\":") : std::string::npos;
  return at == std::string::npos ? "" : end[0].substr(at);
}

std::vector<std::string> names_in(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

std::string last_line(const std::string& text) {
  // Starts at the second-last character so that a closing line break does not count as the start
  // of an empty line. For "a\nb\n" the search starts at 2, finds the break at 1 and yields "b\n".
  const std::size_t start = text.rfind('\n', text.size() >= 2 ? text.size() - 2 : 0);
  return text.substr(start == std::string::npos ? 0 : start + 1);
}

std::vector<std::string> fuzz_world_args(const TempDir& dir) {
  return headless_world_args(dir / "tree");
}

ProcessOptions unending_run(const TempDir& dir, const char* seed) {
  ProcessOptions options = fuzz_options(dir);
  options.env["QV_FUZZ"] = seed;
  options.env["QV_FUZZ_TICKS"] = "100000000";
  options.env["QV_FUZZ_COVERAGE"] = "0";
  return options;
}

std::string recorded_end(const std::filesystem::path& path) {
  std::string line = last_line(read_file(path));
  if (!line.empty() && line.back() == '\n') line.pop_back();
  // Each pair goes with its leading space, so "e 120 0 poll 7 state 1f" becomes "e 120 0".
  return std::regex_replace(line, std::regex(" (poll \\d+|state [0-9a-f]+)"), "");
}

std::string ended_as(const ProcessResult& live, const TempDir& dir, int code,
                     const std::string& why, const std::string& tail) {
  const std::vector<std::string> end = fuzz_lines(live.out, "end");
  EXPECT_EQ(end.size(), 1u) << live.out;
  // EXPECT_EQ lets the function go on, so this return keeps end[0] below from reading a missing
  // element.
  if (end.size() != 1) return {};
  EXPECT_NE(end[0].find("{\"event\":\"end\",\"code\":" + std::to_string(code) + ","),
            std::string::npos)
      << end[0];
  EXPECT_NE(end[0].find("\"" + why + "\":1"), std::string::npos) << end[0];
  const std::string updates = end_updates(live.out);
  EXPECT_EQ(recorded_end(dir / "fuzz-input.log"),
            "e " + updates + " " + std::to_string(code) + tail);
  return updates;
}

ProcessResult replayed_alike(const TempDir& dir, ProcessOptions options, const ProcessResult& live,
                             int code, const std::vector<std::string>& args) {
  // options is a copy, so the caller's own options keep these entries.
  for (const char* name : {"QV_FUZZ", "QV_SHELL", "QV_TEST_FUZZ_SIGNAL"}) options.env.erase(name);
  options.env["QV_FUZZ_REPLAY"] = (dir / "fuzz-input.log").string();
  ProcessResult replay = run_quenlor(args.empty() ? fuzz_world_args(dir) : args, options);
  EXPECT_EQ(replay.exit_code, code) << replay.err;
  EXPECT_EQ(end_updates(replay.out), end_updates(live.out)) << replay.out;
  EXPECT_EQ(end_state(replay.out), end_state(live.out)) << replay.out;
  return replay;
}
}  // namespace qvtest
