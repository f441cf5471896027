// libquenlor/src/fuzz/fuzz.cpp: the fuzz engine: plays the game from a seed with weighted presses and
// macros, checks invariants after every world update, records its inputs and replays them.
#include "libquenlor/src/fuzz/fuzz.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <utility>

#include "libquenlor/src/agent/agent_server.h"
#include "libquenlor/src/fuzz/fuzz_recording.h"
#include "libquenlor/src/printable_text.h"

namespace quenlor {
std::uint64_t FuzzRandom::next() {
  m_state += 0x9E3779B97F4A7C15ull;
  std::uint64_t z = m_state;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

std::uint32_t FuzzRandom::below(std::uint32_t n) {
  return n == 0 ? 0 : static_cast<std::uint32_t>(next() % n);
}

std::int32_t FuzzRandom::between(std::int32_t lo, std::int32_t hi) {
  if (lo >= hi) return lo;
  // The span is taken in 64 bits: the full range of 2^32 values would be 0 in 32.
  const auto span = static_cast<std::uint64_t>(static_cast<std::int64_t>(hi) - lo + 1);
  return static_cast<std::int32_t>(lo + static_cast<std::int64_t>(next() % span));
}

bool FuzzRandom::chance(std::uint32_t p) { return next() % 10000 < p; }

namespace {
struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

using Counts = std::map<std::string, std::uint64_t>;

struct Engine {
  FuzzConfig config;
  FuzzRandom random{0};
  bool active = false;
  std::unique_ptr<std::FILE, FileCloser> recording;
  bool recording_failed = false;
  bool started = false;
  std::uint64_t start_tick = 0;
  std::uint64_t covered_tick = 0;  // the last tick the press schedule has walked
  std::uint64_t press_end = 0;     // the tick at which the current press or gap ends
  std::uint32_t buttons = 0;
  std::uint32_t recorded_buttons = 0;
  bool gap = true;
  bool replaying = false;
  std::vector<RecordedButtons> replay_buttons;
  std::size_t replay_buttons_next = 0;
  std::deque<RecordedMacro> replay_macros;
  std::optional<std::uint64_t> recorded_updates;  // the recorded run's, when its recording says
  int recorded_code = 0;                          // the status the recorded run ended with
  bool recorded_stopped = false;                  // the recorded run was stopped from outside
  std::optional<std::uint64_t> recorded_poll;     // the look at its events it ended at, if it did
  std::optional<std::uint64_t> recorded_state;    // the digest of the state it ended in, if given
  bool astray = false;  // the replay has reported that it went another way than its run
  std::uint64_t updates = 0;
  std::uint64_t last_update_tick = 0;
  std::uint64_t next_status_tick = 0;
  std::int64_t settle = 0;
  bool stalled = false;
  bool finishing = false;  // the end is under way: what it finds does not end the run again
  bool finished = false;
  std::optional<std::uint64_t> poll_tick;  // the tick of the look at the events under way, if any
  // Whether the run ends where its replay can end too: not at whichever look at the events an end
  // asked for from outside happened to come to.
  bool end_exact = true;
  std::uint64_t violations = 0;
  // An end asked for from outside, taken at the end of the next step between world updates.
  std::optional<int> stop_code;
  std::string stop_note;
  std::uint64_t stop_tick = 0;
  bool stopped = false;  // the run ends as asked from outside
  Counts kinds, macros, notes;
};

Engine engine;

std::string counts_json(const Counts& counts) {
  std::string out = "{";
  for (const auto& [name, count] : counts) {
    if (out.size() > 1) out += ",";
    out += json_quote(name) + ":" + std::to_string(count);
  }
  return out + "}";
}

void print_event(const std::string& json) {
  std::printf("[%s-FUZZ] %s\n", engine.config.tag.c_str(), json.c_str());
  std::fflush(stdout);
}

std::string status_members() { return engine.config.status ? engine.config.status() : ""; }

// After a line that failed none is written, so the recording never has a gap.
void write_line(const std::string& text) {
  std::FILE* file = engine.recording.get();
  if (file == nullptr || engine.recording_failed) return;
  const bool ok = std::fputs(text.c_str(), file) >= 0 && std::fputc('\n', file) != EOF &&
                  std::fflush(file) == 0;
  // A recording cut short would replay a different run without a word; say so once.
  if (!ok && !engine.recording_failed) {
    engine.recording_failed = true;
    std::fprintf(stderr, "[%s] fuzz: cannot write %s\n", engine.config.tag.c_str(),
                 engine.config.out.c_str());
  }
}

std::uint64_t elapsed(std::uint64_t tick, std::uint64_t since) { return tick > since ? tick - since : 0; }

bool more_than(std::uint64_t ticks, std::int32_t limit) {
  return limit < 0 || ticks > static_cast<std::uint64_t>(limit);
}

void violation(std::string_view kind, std::string_view detail);

std::string digest_text(std::uint64_t value) {
  char text[20];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
  return text;
}

// The status a replay ends with: the one it ends with when it has repeated its run, else 3 after a
// word on how it has not.
int replay_end_code(int code, const std::string& state) {
  const std::optional<std::uint64_t> recorded = engine.recorded_updates;
  // A replay that ends before the recorded run's last update has not repeated the run.
  if (recorded && engine.updates < *recorded) {
    engine.astray = true;
    violation("replay-short", "the replay made " + std::to_string(engine.updates) +
                                  " world updates, the recorded run " + std::to_string(*recorded));
    if (code == 0) code = 3;
  }
  // A recording without its end line is what a run that crashed or was killed leaves: its replay
  // exists to repeat that, so one that plays on past its inputs to a normal end has not.
  if (!recorded && code == 0) {
    engine.astray = true;
    violation("recording-incomplete", "the recording has no end line; the replay played past its inputs to "
                                      "the end of the run (update " + std::to_string(engine.updates) +
                                      ") without a fault");
    code = 3;
  }
  // Nor has one that ends where its run ended, as its run did, in another state.
  if (recorded && engine.updates == *recorded && code == engine.recorded_code && engine.recorded_state &&
      !engine.astray && engine.config.status) {
    const std::uint64_t digest = fuzz_recording_state_digest(state);
    if (digest != *engine.recorded_state) {
      engine.astray = true;
      violation("replay-diverged", "the replay ends at world update " + std::to_string(engine.updates) +
                                       " as the recorded run did, in another state (digest " +
                                       digest_text(digest) + ", the recorded run's " +
                                       digest_text(*engine.recorded_state) + ")");
      if (code == 0) code = 3;
    }
  }
  return code;
}

[[noreturn]] void finish(int code) {
  engine.finishing = true;
  const std::string state = status_members();
  // A replay stopped from outside was not let play its run out: it ends as asked, with nothing to
  // compare.
  if (engine.replaying && !engine.stopped) code = replay_end_code(code, state);
  engine.finished = true;
  print_event("{\"event\":\"end\",\"code\":" + std::to_string(code) +
              ",\"updates\":" + std::to_string(engine.updates) +
              ",\"violations\":" + std::to_string(engine.violations) +
              ",\"kinds\":" + counts_json(engine.kinds) + ",\"macros\":" + counts_json(engine.macros) +
              ",\"notes\":" + counts_json(engine.notes) + state + "}");
  // A run that ends short of its ticks at a look at its events, with no world update after its
  // last, names that look: its replay plays on to it.
  std::optional<std::uint64_t> poll;
  if (engine.poll_tick && (code != 0 || engine.stopped)) poll = elapsed(*engine.poll_tick, engine.start_tick);
  std::optional<std::uint64_t> digest;
  if (engine.config.status && engine.end_exact) digest = fuzz_recording_state_digest(state);
  write_line(fuzz_recording_end_line(engine.updates, code, engine.stopped && code == 0, poll, digest));
  engine.recording.reset();
  if (engine.config.on_finish) engine.config.on_finish(code);
  std::fflush(nullptr);
  std::exit(code);
}

void add_note(std::string_view what) {
  ++engine.notes[std::string(what)];
  print_event("{\"event\":\"note\",\"what\":" + json_quote(what) +
              ",\"update\":" + std::to_string(engine.updates) + "}");
}

// What is played once the recording takes no more lines could never be replayed: the run ends.
void end_if_unrecorded() {
  if (!engine.recording_failed || engine.finished) return;
  add_note("recording-failed");
  finish(FUZZ_INCOMPLETE);
}

// A replay where its run ended short of its ticks ends there too, with the run's status.
[[noreturn]] void end_as_recorded() {
  add_note("the recorded run ended here with status " + std::to_string(engine.recorded_code));
  finish(engine.recorded_code);
}

// A replay whose run stopped on a problem at this update ends at the first problem it finds here,
// where its run found its own: between world updates, at a look at the events (a stall) or inside
// an update. False for any other.
bool ends_on_this_problem() {
  return engine.replaying && !engine.astray && engine.recorded_updates && engine.recorded_code == 3 &&
         engine.updates == *engine.recorded_updates;
}

// A replay that went past the place where its run stopped on a problem without finding one there
// went its own way, though it would end with the same status.
[[noreturn]] void end_missed() {
  engine.astray = true;
  add_note("the recorded run ended here with status 3");
  violation("replay-missed", "the recorded run stopped on a problem at world update " +
                                 std::to_string(engine.updates) + ", the replay found none there");
  finish(3);
}

// A replay at the end of the recorded run's last world update: when that run was stopped there from
// outside (an interruption, a quit), the replay ends there too. One whose run ended at a later look
// at its events plays on to that look, and one whose run stopped on a problem to the problem.
void end_where_recorded() {
  if (!engine.replaying || !engine.recorded_updates || engine.updates != *engine.recorded_updates) return;
  if (engine.recorded_code == 0 && !engine.recorded_stopped) return;
  if (engine.recorded_code == 3 || engine.recorded_poll) return;
  end_as_recorded();
}

// A replay about to make a world update its run never made has gone past where the run ended: past
// the problem its run stopped on, or past a normal end or the look at the events where its run was
// stopped. A run stopped before a world update whose recording does not say where (an older one)
// ends here.
void end_past_recorded_run() {
  if (!engine.replaying || !engine.recorded_updates || engine.updates < *engine.recorded_updates) return;
  if (engine.recorded_code == 3) end_missed();
  if ((engine.recorded_code != 0 || engine.recorded_stopped) && !engine.recorded_poll) end_as_recorded();
  engine.astray = true;
  violation("replay-long", "the replay goes on past world update " + std::to_string(engine.updates) +
                               ", where the recorded run ended");
  finish(3);
}

// A replay at the look at its events where its run ended, with no world update after the run's last.
void end_at_recorded_poll(std::uint64_t tick) {
  if (!engine.replaying || !engine.recorded_poll || engine.recorded_updates != engine.updates) return;
  if (elapsed(tick, engine.start_tick) < *engine.recorded_poll) return;
  if (engine.recorded_code == 3) end_missed();
  end_as_recorded();
}

// A game held where the world does not update would keep an end asked for from outside waiting. It
// waits twice the stuck ticks: the unstick presses that begin after them have as long again to
// bring the game back to its world (out of a menu), where its replay can end as it does.
bool stop_waited_out(std::uint64_t tick) {
  const std::int64_t stuck = engine.config.stuck_ticks;
  return stuck < 0 || elapsed(tick, engine.stop_tick) > static_cast<std::uint64_t>(2 * stuck);
}

// The end asked for from outside, once asked.
void end_if_stopped() {
  if (!engine.stop_code || engine.finished) return;
  engine.stopped = true;
  add_note(engine.stop_note);
  finish(*engine.stop_code);
}

void violation(std::string_view kind, std::string_view detail) {
  ++engine.violations;
  const std::uint64_t count = ++engine.kinds[std::string(kind)];
  if (count <= static_cast<std::uint64_t>(std::max(engine.config.events_per_kind, 0))) {
    print_event("{\"event\":\"violation\",\"kind\":" + json_quote(kind) +
                ",\"update\":" + std::to_string(engine.updates) +
                ",\"tick\":" + std::to_string(elapsed(engine.last_update_tick, engine.start_tick)) +
                ",\"detail\":" + json_quote(detail) + "}");
  }
  if (engine.finishing) return;
  if (ends_on_this_problem()) end_as_recorded();
  if (engine.config.stop_on_violation) finish(3);
}

void run_macro(const FuzzMacro& macro, const std::string& args) {
  print_event("{\"event\":\"macro\",\"name\":" + json_quote(macro.name) +
              ",\"args\":" + json_quote(args) + ",\"update\":" + std::to_string(engine.updates) +
              "}");
  if (!engine.replaying) write_line(fuzz_recording_macro_line(engine.updates, macro.name, args));
  if (macro.run && macro.run(args)) {
    ++engine.macros[macro.name];
    engine.settle = std::max<std::int64_t>(engine.settle, macro.settle);
  } else {
    violation("bad-macro", macro.name + " " + args);
  }
}

const FuzzMacro* macro_named(std::string_view name) {
  for (const FuzzMacro& macro : engine.config.macro_table) {
    if (macro.name == name) return &macro;
  }
  return nullptr;
}

// Copies, since a macro's run may start another run and replace the table.
void run_named(std::string_view name, const std::string& args) {
  const FuzzMacro* macro = macro_named(name);
  if (macro == nullptr) {
    violation("bad-macro", "no macro " + std::string(name));
    return;
  }
  const FuzzMacro copy = *macro;
  run_macro(copy, args);
}

const FuzzPress* choose_press(const std::vector<FuzzPress>& table) {
  std::uint64_t total = 0;  // 64 bits: no sum of 32-bit weights overflows it
  for (const FuzzPress& press : table) total += static_cast<std::uint64_t>(std::max(press.weight, 0));
  std::int64_t r = static_cast<std::int64_t>(engine.random.next() % std::max<std::uint64_t>(total, 1));
  for (const FuzzPress& press : table) {
    r -= std::max(press.weight, 0);
    if (r < 0) return &press;
  }
  return &table.front();
}

void schedule_to(std::uint64_t tick, const std::vector<FuzzPress>& table) {
  for (std::uint64_t t = engine.covered_tick + 1; t <= tick; ++t) {
    if (t < engine.press_end) continue;
    std::int64_t duration = 0;
    if (!engine.gap) {
      engine.buttons = 0;
      engine.gap = true;
      duration = engine.config.gap_ticks;
    } else {
      if (table.empty()) continue;
      const FuzzPress& press = *choose_press(table);
      engine.buttons = press.buttons;
      engine.gap = press.buttons == 0;
      duration = press.hold_min;
      if (press.hold_max > press.hold_min) {
        const auto span = static_cast<std::uint64_t>(static_cast<std::int64_t>(press.hold_max) -
                                                     press.hold_min + 1);
        duration += static_cast<std::int64_t>(engine.random.next() % span);
      }
    }
    engine.press_end = t + static_cast<std::uint64_t>(std::max<std::int64_t>(duration, 1));
  }
  engine.covered_tick = std::max(engine.covered_tick, tick);
}

std::uint32_t live_buttons(std::uint64_t tick) {
  if (more_than(elapsed(tick, engine.last_update_tick), engine.config.stuck_ticks)) {
    engine.covered_tick = engine.press_end = tick;
    engine.gap = true;
    engine.buttons = 0;
    const std::vector<std::uint32_t>& unstick = engine.config.unstick;
    if (!unstick.empty()) {
      const std::uint64_t half = static_cast<std::uint64_t>(std::max(engine.config.gap_ticks, 1));
      if (tick % (2 * half) < half) engine.buttons = unstick[(tick / (2 * half)) % unstick.size()];
    }
  } else {
    const bool menu = engine.config.in_menu && engine.config.in_menu();
    const bool use_menu = menu && !engine.config.menu_presses.empty();
    schedule_to(tick, use_menu ? engine.config.menu_presses : engine.config.presses);
  }
  if (engine.buttons != engine.recorded_buttons) {
    engine.recorded_buttons = engine.buttons;
    write_line(fuzz_recording_buttons_line(tick, engine.buttons));
  }
  return engine.buttons;
}

std::string joined(const std::vector<std::string>& items) {
  std::string out;
  for (const std::string& item : items) out += (out.empty() ? "" : ", ") + item;
  return out.empty() ? "none" : out;
}

// One line when the recording was made with other settings than the ones given now; the replay
// still plays it as recorded.
void warn_on_other_settings(const FuzzRecording& recording, const std::string& path) {
  std::vector<std::string> then, now;
  for (const std::string& note : recording.notes) {
    if (std::find(engine.config.notes.begin(), engine.config.notes.end(), note) == engine.config.notes.end())
      then.push_back(note);
  }
  for (const std::string& note : engine.config.notes) {
    if (std::find(recording.notes.begin(), recording.notes.end(), note) == recording.notes.end())
      now.push_back(note);
  }
  // A seed of 0 given with a recording means none was given.
  if (recording.seed && engine.config.seed != 0 && *recording.seed != engine.config.seed) {
    then.insert(then.begin(), "seed " + std::to_string(*recording.seed));
    now.insert(now.begin(), "seed " + std::to_string(engine.config.seed));
  }
  if (then.empty() && now.empty()) return;
  std::fprintf(stderr,
               "[%s] fuzz: the recording %s was made with other settings (recorded: %s; now: %s); it replays as "
               "recorded\n",
               engine.config.tag.c_str(), path.c_str(), joined(then).c_str(), joined(now).c_str());
}

// What a replay tells at its start of a recording its run did not finish.
void warn_on_cut(const FuzzRecording& recording, const std::string& path) {
  if (recording.updates) return;
  const char* tag = engine.config.tag.c_str();
  std::fprintf(stderr,
               "[%s] fuzz: the recording %s has no end line: its run did not end normally; the replay plays "
               "it and ends with recording-incomplete if it plays past its inputs without a fault\n",
               tag, path.c_str());
  if (recording.cut_line) {
    std::fprintf(stderr, "[%s] fuzz: the recording %s ends in a line cut short, which the replay leaves out: %s\n",
                 tag, path.c_str(), printable_text(*recording.cut_line).c_str());
  }
}
}  // namespace

bool fuzz_start(FuzzConfig config) {
  engine = Engine{};
  engine.config = std::move(config);
  engine.random = FuzzRandom(engine.config.seed);
  const char* tag = engine.config.tag.c_str();
  if (engine.config.replay) {
    std::string why;
    std::optional<FuzzRecording> recording = fuzz_recording_load(*engine.config.replay, &why);
    if (!recording) {
      std::fprintf(stderr, "[%s] fuzz: cannot read the recording %s: %s\n", tag, engine.config.replay->c_str(),
                   why.c_str());
      return false;
    }
    warn_on_other_settings(*recording, *engine.config.replay);
    warn_on_cut(*recording, *engine.config.replay);
    engine.replaying = true;
    if (recording->seed) engine.config.seed = *recording->seed;
    engine.replay_buttons = std::move(recording->buttons);
    engine.replay_macros = std::move(recording->macros);
    engine.recorded_updates = recording->updates;
    engine.recorded_code = recording->code;
    engine.recorded_stopped = recording->stopped;
    engine.recorded_poll = recording->poll;
    engine.recorded_state = recording->state;
    engine.config.out.clear();
  }
  if (!engine.config.out.empty()) {
    engine.recording.reset(std::fopen(engine.config.out.c_str(), "w"));
    if (!engine.recording) {
      std::fprintf(stderr, "[%s] fuzz: cannot write %s: %s\n", tag, engine.config.out.c_str(), std::strerror(errno));
      engine.replaying = false;
      return false;
    }
    write_line(FUZZ_RECORDING_HEADER);
    write_line("seed " + std::to_string(engine.config.seed));
    for (const std::string& note : engine.config.notes) write_line("note " + note);
    if (engine.recording_failed) {
      engine.recording.reset();
      return false;
    }
  }
  engine.active = true;
  print_event("{\"event\":\"start\",\"seed\":" + std::to_string(engine.config.seed) +
              ",\"ticks\":" + std::to_string(engine.config.ticks) +
              ",\"ticksPerSecond\":" + std::to_string(engine.config.ticks_per_second) +
              ",\"replay\":" + (engine.replaying ? "true" : "false") + "}");
  return true;
}

bool fuzz_active() { return engine.active; }
bool fuzz_replaying() { return engine.active && engine.replaying; }
std::uint64_t fuzz_seed() { return engine.config.seed; }

namespace {
// The run starts at its first poll or its first world update, whichever comes first: a world that
// updates before the first poll counts that update, so what a run does there is recorded at an
// update its replay reaches as well.
void begin(std::uint64_t tick) {
  if (engine.started) return;
  engine.started = true;
  engine.start_tick = engine.covered_tick = engine.last_update_tick = tick;
  engine.next_status_tick = tick + static_cast<std::uint64_t>(std::max(engine.config.status_ticks, 0));
}
}  // namespace

void fuzz_poll(std::uint64_t tick) {
  if (!engine.active || engine.finished) return;
  begin(tick);
  engine.poll_tick = tick;
  end_if_unrecorded();
  if (engine.config.status_ticks > 0 && tick >= engine.next_status_tick) {
    engine.next_status_tick = tick + static_cast<std::uint64_t>(engine.config.status_ticks);
    print_event("{\"event\":\"status\",\"tick\":" + std::to_string(elapsed(tick, engine.start_tick)) +
                ",\"updates\":" + std::to_string(engine.updates) +
                ",\"violations\":" + std::to_string(engine.violations) +
                ",\"macros\":" + counts_json(engine.macros) + status_members() + "}");
  }
  const std::uint64_t quiet = elapsed(tick, engine.last_update_tick);
  if (!engine.stalled && more_than(quiet, engine.config.stall_ticks)) {
    engine.stalled = true;
    violation("stall", "no update for " + std::to_string(quiet) + " ticks");
  }
  end_at_recorded_poll(tick);
  if (engine.stop_code && stop_waited_out(tick)) end_if_stopped();
  if (elapsed(tick, engine.start_tick) >= engine.config.ticks) finish(0);
  engine.poll_tick.reset();
}

std::uint32_t fuzz_buttons(std::uint64_t tick) {
  if (!engine.active || !engine.started) return 0;
  if (!engine.replaying) return live_buttons(tick);
  while (engine.replay_buttons_next < engine.replay_buttons.size() &&
         engine.replay_buttons[engine.replay_buttons_next].tick <= tick) {
    engine.buttons = engine.replay_buttons[engine.replay_buttons_next++].buttons;
  }
  return engine.buttons;
}

void fuzz_between_updates(std::uint64_t tick) {
  if (!engine.active) return;
  begin(tick);
  end_if_unrecorded();
  end_past_recorded_run();
  ++engine.updates;
  engine.stalled = false;
  engine.last_update_tick = tick;
  if (engine.replaying) {
    while (!engine.replay_macros.empty() && engine.replay_macros.front().update <= engine.updates) {
      const RecordedMacro macro = std::move(engine.replay_macros.front());
      engine.replay_macros.pop_front();
      run_named(macro.name, macro.args);
    }
  } else if (engine.config.macros) {
    for (std::size_t i = 0; i < engine.config.macro_table.size(); ++i) {
      const FuzzMacro& macro = engine.config.macro_table[i];
      // 64 bits: large weights times large rates would overflow 32.
      const std::int64_t c = static_cast<std::int64_t>(macro.weight) * engine.config.macro_rate;
      if (c <= 99) continue;
      if (static_cast<std::int64_t>(engine.random.next() % 10000) >= c / 100) continue;
      const FuzzMacro copy = macro;
      const std::optional<std::string> args =
          copy.choose ? copy.choose(engine.random) : std::optional<std::string>(std::string());
      if (args) run_macro(copy, *args);
      break;
    }
  }
  if (engine.settle > 0) {
    --engine.settle;
  } else {
    for (const FuzzInvariant& invariant : engine.config.invariants) {
      if (!invariant.check) continue;
      if (const std::optional<std::string> detail = invariant.check()) violation(invariant.name, *detail);
    }
  }
  end_where_recorded();
  end_if_stopped();
}

void fuzz_trigger(std::string_view name, std::string_view args) {
  if (!engine.active || engine.replaying) return;
  run_named(name, std::string(args));
}

void fuzz_settle(int updates) { engine.settle = std::max<std::int64_t>(engine.settle, updates); }

void fuzz_note(std::string_view what) {
  if (engine.active) add_note(what);
}

void fuzz_report(std::string_view kind, std::string_view detail) {
  if (engine.active) violation(kind, detail);
}

void fuzz_end(int code) {
  if (engine.active && !engine.finished) finish(code);
}

void fuzz_stop(int code, std::string_view what, std::uint64_t tick) {
  if (!engine.active || engine.finishing || engine.finished || engine.stop_code) return;
  engine.stop_code = code;
  engine.stop_note = what;
  engine.stop_tick = tick;
  // Before the first world update nothing is under way that the end would cut short, and a game
  // still starting may not reach that update for seconds: the end is taken at once, at this look at
  // the events. Which of the looks of its tick that is depends on when it was asked for, so the end
  // line gives no state for the replay to meet.
  if (engine.updates == 0) {
    begin(tick);
    engine.poll_tick = tick;
    engine.end_exact = false;
    end_if_stopped();
  }
}
}  // namespace quenlor
