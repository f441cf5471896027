// libquenlor/src/fuzz/fuzz_recording.h: the fuzz input log: its lines, and reading a whole one back.
#pragma once
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace quenlor {
inline constexpr const char* FUZZ_RECORDING_HEADER = "# quenlor-fuzz 1";

struct RecordedButtons {
  std::uint64_t tick = 0;
  std::uint32_t buttons = 0;
};

struct RecordedMacro {
  std::uint64_t update = 0;
  std::string name;
  std::string args;
};

struct FuzzRecording {
  std::optional<std::uint64_t> seed;  // the last seed line
  std::vector<std::string> notes;     // in file order
  std::vector<RecordedButtons> buttons;
  std::deque<RecordedMacro> macros;
  std::optional<std::uint64_t> updates;  // the world updates the recorded run made, when it finished
  int code = 0;  // the exit status the recorded run ended with; 0 when its end line does not say
  bool stopped = false;  // its end line says it was stopped there from outside, short of its ticks
  // The look at its events (in ticks from its start) where the run ended short of its ticks, when it
  // ended at one rather than at a world update.
  std::optional<std::uint64_t> poll;
  std::optional<std::uint64_t> state;  // the digest of the state it ended in, when its end line gives one
  // A last line without its line end, cut short where its run stopped: left out, since a cut
  // line could read as another one ("b 61 10" for "b 61 1000").
  std::optional<std::string> cut_line;
};

// Nothing, with the reason in `why` when given, when the path is not a regular file, the file cannot
// be opened, it has no header line, or it ends inside its head (the header, seed and note lines, all
// written at the start of a run: no other line follows them). Unreadable lines are skipped.
std::optional<FuzzRecording> fuzz_recording_load(const std::string& path, std::string* why = nullptr);

// The text of each line, without its line end.
std::string fuzz_recording_buttons_line(std::uint64_t tick, std::uint32_t buttons);
std::string fuzz_recording_macro_line(std::uint64_t update, const std::string& name,
                                      const std::string& args);
// The last line of a run that finished: "e", its count of world updates and its exit status, then
// "stopped" for a run stopped from outside short of its ticks (the agent shell's quit) with status 0,
// which alone does not tell a replay to end there; "poll" and the ticks from the run's start of the
// look at its events where a run that did not play out its ticks ended, when it ended at one; and
// "state" and the digest of the state it ended in, in hexadecimal. Readers skip the words after the
// status that they do not know, as they skip every kind of line they do not know.
std::string fuzz_recording_end_line(std::uint64_t updates, int code, bool stopped = false,
                                    std::optional<std::uint64_t> poll = std::nullopt,
                                    std::optional<std::uint64_t> state = std::nullopt);
// The digest of a state's text (64-bit FNV-1a) that an end line gives.
std::uint64_t fuzz_recording_state_digest(const std::string& state);
}  // namespace quenlor
