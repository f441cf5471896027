// port/platform/fuzz/fuzz.cpp: the fuzzer's game side: reads the QV_FUZZ variables into a run of the
// fuzz engine, connects it to the host and takes its steps between world updates.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "generated/call_layer.h"
#include "generated/hook_list.h"
#include "libquenlor/src/agent/agent_server.h"
#include "libquenlor/src/fuzz/fuzz.h"
#include "libquenlor/src/fuzz/fuzz_recording.h"
#include "port/ext/settings/settings.h"
#include "port/ext/setup/setup.h"
#include "port/platform/fuzz/fuzz.h"
#include "port/platform/host/clock.h"
#include "port/platform/fuzz/fuzz_game.h"
#include "port/platform/fuzz/fuzz_reflect.h"
#include "port/platform/fuzz/fuzz_trace.h"
#include "port/platform/host/host.h"
#include "port/platform/host/quit_signal.h"
#include "port/platform/input/input_context.h"
#include "port/platform/input/pad_word.h"
#include "src/game/items/item_stock.h"
#include "src/game/player/player.h"
#include "src/lib/random.h"

namespace qv {
FuzzState fuzz;

namespace {
constexpr std::uint64_t COVERAGE_TICKS = 3600;  // one game-clock minute
constexpr const char* RECORDED_VARIABLES[] = {
    "QV_FUZZ_TICKS", "QV_FUZZ_MACROS", "QV_FUZZ_MACRORATE", "QV_FUZZ_WEIGHTS", "QV_FUZZ_AREA",
    "QV_FUZZ_KIT",   "QV_FUZZ_STRONG", "QV_FUZZ_GODMODE",   "QV_FUZZ_LOAD",    "QV_FUZZ_GAME_SEED",
    "QV_FUZZ_RAW",   "QV_FUZZ_CALL",   "QV_FUZZ_HOOK",      "QV_FUZZ_CONTENT",
};

const char* set_value(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : nullptr;
}

bool recorded(const char* name) {
  return std::find_if(std::begin(RECORDED_VARIABLES), std::end(RECORDED_VARIABLES),
                      [name](const char* variable) { return std::string(variable) == name; }) !=
         std::end(RECORDED_VARIABLES);
}

// A variable that shapes the run: in a replay the recording's value (none when the run had none), so
// the replay plays as the run did whatever the environment says now; else the environment's.
const char* setting(const char* name) {
  if (!fuzz.replay_settings || !recorded(name)) return set_value(name);
  const std::string prefix = std::string(name) + "=";
  for (const std::string& note : *fuzz.replay_settings) {
    if (note.size() > prefix.size() && note.compare(0, prefix.size(), prefix) == 0) {
      return note.c_str() + prefix.size();
    }
  }
  return nullptr;
}

// A number only when the whole text is one; nothing for other texts and for numbers out of range.
std::optional<long long> whole(const char* name) {
  const char* value = setting(name);
  if (value == nullptr) return std::nullopt;
  const char* digits = value + (*value == '+' || *value == '-');
  if (*digits < '0' || *digits > '9') return std::nullopt;
  char* end = nullptr;
  errno = 0;
  const long long number = std::strtoll(value, &end, 10);
  if (*end != '\0' || errno == ERANGE) return std::nullopt;
  return number;
}

std::int32_t to_int32(long long value) {
  return static_cast<std::int32_t>(std::clamp<long long>(value, INT32_MIN, INT32_MAX));
}

// The leading integer of a text as atoi reads it, held to 32 bits.
std::int32_t leading_int(const char* text) {
  return to_int32(std::strtoll(text, nullptr, 10));
}

// A macro weight or drill rate: a whole number clamped to 0..10000, else 0.
std::int32_t rate_of(const char* name) {
  return static_cast<std::int32_t>(std::clamp<long long>(whole(name).value_or(0), 0, 10000));
}

// In the raw, call, hook and content modes the game is driven outside its own rules, so no invariant runs.
bool invariants_off() {
  // Set at all, even empty, in a live run; a run's empty value is not noted, so a replay needs a value.
  const bool content = fuzz.replay_settings ? setting("QV_FUZZ_CONTENT") != nullptr
                                            : std::getenv("QV_FUZZ_CONTENT") != nullptr;
  return rate_of("QV_FUZZ_RAW") > 0 || rate_of("QV_FUZZ_CALL") > 0 || rate_of("QV_FUZZ_HOOK") > 0 || content;
}

bool switch_on(const char* name) {
  return quenlor::agent_switch_from(fuzz.replay_settings ? setting(name) : std::getenv(name));
}

std::vector<std::string> split_list(const char* text) {
  std::vector<std::string> items;
  if (text == nullptr) return items;
  std::string item;
  for (const char* p = text;; ++p) {
    if (*p == ',' || *p == '\0') {
      if (!item.empty()) items.push_back(item);
      item.clear();
      if (*p == '\0') break;
    } else {
      item.push_back(*p);
    }
  }
  return items;
}

}  // namespace

FuzzOptions fuzz_read_options(std::uint64_t seed) {
  FuzzOptions options;
  options.seed = seed;
  options.kit = switch_on("QV_FUZZ_KIT");
  options.strong = switch_on("QV_FUZZ_STRONG");
  options.godmode = switch_on("QV_FUZZ_GODMODE");
  options.load = switch_on("QV_FUZZ_LOAD");
  if (const char* area = setting("QV_FUZZ_AREA")) {
    options.area = std::string(area) == "random" ? -1 : std::clamp(leading_int(area), 0, 5);
  }
  if (const char* coverage = std::getenv("QV_FUZZ_COVERAGE")) {
    options.coverage_path = std::string(coverage) == "0" ? "" : coverage;
  }
  for (std::string& name : split_list(std::getenv("QV_FUZZ_SKIP"))) options.skip.insert(std::move(name));
  return options;
}

namespace {

std::vector<quenlor::FuzzPress> play_presses() {
  return {
      {"walk", 0x1000, 180, 20, 240},      {"walk-left", 0x9000, 60, 20, 240},
      {"walk-right", 0x3000, 60, 20, 240}, {"back-up", 0x4000, 60, 12, 80},
      {"turn-left", 0x8000, 70, 8, 80},    {"turn-right", 0x2000, 70, 8, 80},
      {"strafe-left", 0x0004, 40, 12, 100}, {"strafe-right", 0x0008, 40, 12, 100},
      {"look-up", 0x0001, 20, 4, 24},      {"look-down", 0x0002, 20, 4, 24},
      {"attack", 0x0010, 120, 4, 12},      {"magic", 0x0080, 40, 4, 12},
      {"examine", 0x0020, 100, 4, 12},     {"menu", 0x0040, 20, 6, 6},
      {"start", 0x0100, 5, 6, 6},          {"pause", 0x0800, 3, 6, 6},
      {"idle", 0, 92, 4, 60},
  };
}

std::vector<quenlor::FuzzPress> menu_presses() {
  return {
      {"menu-down", 0x4000, 35, 6, 6},    {"menu-up", 0x1000, 25, 6, 6},
      {"menu-right", 0x2000, 12, 6, 6},   {"menu-left", 0x8000, 8, 6, 6},
      {"menu-confirm", 0x0020, 12, 6, 6}, {"menu-back", 0x0040, 8, 6, 6},
  };
}

void apply_weights(quenlor::FuzzConfig& config) {
  for (const std::string& item : split_list(setting("QV_FUZZ_WEIGHTS"))) {
    const std::size_t equals = item.find('=');
    if (equals == std::string::npos) continue;
    const std::string name = item.substr(0, equals);
    const std::int32_t weight = leading_int(item.c_str() + equals + 1);
    bool found = false;
    for (auto* presses : {&config.presses, &config.menu_presses}) {
      for (quenlor::FuzzPress& press : *presses) {
        if (press.name == name) press.weight = weight, found = true;
      }
    }
    for (quenlor::FuzzMacro& macro : config.macro_table) {
      if (macro.name == name) macro.weight = weight, found = true;
    }
    if (!found) std::fprintf(stderr, "[QV1] fuzz: no press or macro '%s' in QV_FUZZ_WEIGHTS\n", name.c_str());
  }
}

std::string status_members() {
  const QvPlayerState& p = player_state;
  const InputContext context = host_input_context();
  const char* context_name = static_cast<int>(context) <= 3 ? input_context_name(context) : "unknown";
  char text[256];
  std::snprintf(text, sizeof text,
                ",\"context\":\"%s\",\"hp\":%u,\"maxHp\":%u,\"floor\":%d,\"level\":%u,\"pos\":[%d,%d,%d],"
                "\"cells\":%zu,\"floors\":%zu,\"items\":%zu",
                context_name, p.vitals.current_hp, p.vitals.maximum_hp, p.progress_state.current_floor,
                p.progress_state.level, p.camera_position.vx, p.camera_position.vy, p.camera_position.vz,
                fuzz.cells.size(), fuzz.floors.size(), fuzz.items.size());
  return text;
}

[[noreturn]] void finish_run(int code) {
  // The end event and the recording give `code`: a quit signal from here on cannot change it, nor
  // keep the run's copy of the saves from going.
  quit_signals_ending();
  fuzz_coverage_write();
  host_shutdown();
  if (fuzz.signal_at_end) std::raise(SIGTERM);
  host_exit(code);
}

}  // namespace

void fuzz_finish_run(int code) { finish_run(code); }

void fuzz_refuse_start() {
  ext::settings_refuse_saves("a fuzz run that cannot start leaves the player's settings as they are");
  std::fprintf(stderr, "[QV1] fuzz: the run cannot start; the program ends\n");
  host_shutdown();
  host_exit(FUZZ_CANNOT_START);
}

quenlor::FuzzConfig fuzz_config(std::uint64_t seed) {
  quenlor::FuzzConfig config;
  config.tag = "QV1";
  config.seed = seed;
  config.ticks = 72000;
  if (const auto ticks = whole("QV_FUZZ_TICKS")) config.ticks = *ticks < 2 ? 1 : static_cast<std::uint64_t>(*ticks);
  config.ticks_per_second = 60;
  if (const char* replay = set_value("QV_FUZZ_REPLAY")) config.replay = replay;
  config.out = set_value("QV_FUZZ_OUT") != nullptr ? set_value("QV_FUZZ_OUT") : "fuzz-input.log";
  // A replay's notes are the settings given now, and the recording's where none is given, so the
  // engine names only the settings given now that the replay does not play with.
  for (const char* name : RECORDED_VARIABLES) {
    const char* value = set_value(name);
    if (value == nullptr && fuzz.replay_settings) value = setting(name);
    if (value != nullptr) config.notes.push_back(std::string(name) + "=" + value);
  }
  config.stop_on_violation = switch_on("QV_FUZZ_STOP");
  const char* macros = setting("QV_FUZZ_MACROS");
  config.macros = macros == nullptr || std::string(macros) != "0";
  config.macro_rate = to_int32(whole("QV_FUZZ_MACRORATE").value_or(100));
  config.gap_ticks = 5;
  config.stuck_ticks = 600;
  config.stall_ticks = 6000;
  config.status_ticks = to_int32(whole("QV_FUZZ_STATUS").value_or(3600));
  config.events_per_kind = 5;
  config.presses = play_presses();
  config.menu_presses = menu_presses();
  config.unstick = {0x40, 0x40, 0x40, 0x20};
  config.macro_table = fuzz_macro_table();
  for (quenlor::FuzzMacro& macro : config.macro_table) {
    if (macro.name == "raw") macro.weight = rate_of("QV_FUZZ_RAW");
    if (macro.name == "call") macro.weight = rate_of("QV_FUZZ_CALL");
  }
  for (quenlor::FuzzInvariant& invariant : fuzz_invariants()) {
    if (invariants_off()) break;
    if (!fuzz.options.skip.contains(invariant.name)) config.invariants.push_back(std::move(invariant));
  }
  apply_weights(config);
  config.in_menu = [] {
    const InputContext context = host_input_context();
    return context == InputContext::Menu || context == InputContext::Scripted;
  };
  config.status = status_members;
  config.on_finish = finish_run;
  return config;
}

namespace {

// Once per process, when QV_FUZZ_HOOK is a whole number above 0: the drill takes the dispatcher slot
// from whoever held it and every hook's flag is set. Only this thread's calls go to the drill, so that
// its draws follow the game's own order of calls and a replay repeats them.
void hook_install() {
  if (std::exchange(fuzz.hook_drill_tried, true)) return;
  const std::int32_t rate = rate_of("QV_FUZZ_HOOK");
  if (rate <= 0) return;
  static FuzzHookDrill drill;
  const quenlor::RawHookLayer& layer = qv_hook_layer();
  drill = FuzzHookDrill{quenlor::FuzzRandom(fuzz.options.seed ^ 0x400C), rate, {}};
  drill.seen.assign(layer.hooks.size(), 0);
  // A test switch: the drill hands every call on unchanged, which must leave the game as it is.
  if (switch_on("QV_TEST_HOOK_PASS")) drill.rate = 0, drill.seen.assign(layer.hooks.size(), 1u << 30);
  quenlor::RawHookDispatch& slot = *layer.dispatcher;
  slot.function.store(nullptr, std::memory_order_relaxed);
  slot.owner.store(std::this_thread::get_id(), std::memory_order_relaxed);
  slot.user.store(&drill, std::memory_order_relaxed);
  slot.function.store(fuzz_hook_dispatch, std::memory_order_relaxed);
  for (std::atomic<std::uint8_t>& flag : layer.active) flag.store(1, std::memory_order_relaxed);
  std::printf("[fuzz] hook drill: every call of the %zu hookable functions passes through it\n", layer.hooks.size());
}

quenlor::FuzzRandom& between_updates_random() {
  static quenlor::FuzzRandom random(fuzz.options.seed ^ 0x5EED);
  return random;
}

// The steps that only a live run takes: its start macros and the goto after a warp or a long stand.
void live_steps() {
  if (!fuzz.started) {
    fuzz.started = true;
    if (fuzz.options.load) quenlor::fuzz_trigger("load", "");
    if (fuzz.options.area != 0) {
      std::int32_t floor = fuzz.options.area == -1 ? between_updates_random().between(1, 5) : fuzz.options.area;
      // A floor the data lacks: a random area takes another one it holds, a chosen one is skipped.
      if (fuzz.options.area == -1 && !fuzz_floor_present(floor)) {
        floor = fuzz_floor_present_other(between_updates_random(), 0).value_or(floor);
      }
      if (fuzz_floor_present(floor)) {
        quenlor::fuzz_trigger("warp", std::to_string(floor));
      } else {
        quenlor::fuzz_note("warp-refused " + std::to_string(floor) + ": the floor's files are not in the game data");
      }
    }
    if (fuzz.options.kit) quenlor::fuzz_trigger("kit", "");
    if (fuzz.options.strong) quenlor::fuzz_trigger("strong", "");
  }
  const bool goto_due = (fuzz.goto_due != 0 && fuzz.updates >= fuzz.goto_due) || fuzz.stuck_updates >= 600;
  if (!goto_due) return;
  if (const std::optional<std::string> cell = fuzz_open_cell_text(between_updates_random())) {
    fuzz.goto_due = 0;
    fuzz.stuck_updates = 0;
    quenlor::fuzz_trigger("goto", *cell);
  }
}
}  // namespace

void fuzz_reset() { fuzz = FuzzState{}; }

bool fuzz_requested() { return set_value("QV_FUZZ") != nullptr || set_value("QV_FUZZ_REPLAY") != nullptr; }

void fuzz_start() {
  fuzz_trace_start();
  if (!fuzz_requested()) return;
  std::uint64_t seed = 0;
  if (const char* text = set_value("QV_FUZZ")) seed = std::strtoull(text, nullptr, 10);
  // A replay plays with the settings its recording notes, not with the environment's.
  fuzz.replay_settings.reset();
  if (const char* replay = set_value("QV_FUZZ_REPLAY")) {
    if (std::optional<quenlor::FuzzRecording> recording = quenlor::fuzz_recording_load(replay)) {
      fuzz.replay_settings = std::move(recording->notes);
    }
  }
  fuzz.options = fuzz_read_options(seed);
  // Test switch: at that update an item no item id uses appears in the pack, which the "items"
  // check must report.
  if (const auto update = whole("QV_TEST_FUZZ_BREAK"); update && *update > 0) {
    fuzz.break_update = static_cast<std::uint64_t>(*update);
  }
  // Test switch: "N" sends the program a quit signal at its first look at the events after world
  // update N, "start" at its first look at them (once for every "start"), "folder" just after the
  // run makes its save folder, "end" as it ends after its run; several, comma-separated, all of them.
  for (const std::string& item : split_list(std::getenv("QV_TEST_FUZZ_SIGNAL"))) {
    if (item == "end") {
      fuzz.signal_at_end = true;
    } else if (item == "start") {
      ++fuzz.signals_at_start;
    } else if (item == "folder") {
      fuzz.signal_at_folder = true;
    } else {
      fuzz.signal_update = std::strtoull(item.c_str(), nullptr, 10);
    }
  }
  // Test switch: at that update the game holds without world updates until the run ends it.
  if (const auto update = whole("QV_TEST_FUZZ_HOLD"); update && *update > 0) {
    fuzz.hold_update = static_cast<std::uint64_t>(*update);
  }
  quenlor::FuzzConfig config = fuzz_config(seed);
  const std::string recording = config.replay.value_or(config.out);
  // A run asked for that cannot record or replay would play an ordinary game for ever, and one
  // without a save folder of its own would play on the player's saves: it ends at once, after the
  // line with the reason, before it writes its recording. A quit signal is taken in order from
  // before the folder is made (at the run's first look at its events, where an end asked for before
  // its first world update is taken at once), so that one just then cannot leave the folder behind.
  quit_signals_orderly(true);
  if (!fuzz_save_folder_make()) fuzz_refuse_start();
  fuzz.active = quenlor::fuzz_start(std::move(config));
  if (!fuzz.active) fuzz_refuse_start();
  fuzz.recording = recording;
  fuzz_settings_keep_or_use();
  fuzz.options.seed = quenlor::fuzz_seed();
  const auto game_seed = whole("QV_FUZZ_GAME_SEED");
  random_seed(game_seed ? static_cast<std::uint32_t>(*game_seed) : static_cast<std::uint32_t>(fuzz.options.seed));
}

void fuzz_poll() {
  if (!fuzz.active) return;
  // Test switch: quit signals from the program itself, at a look at the events inside an update or
  // before the first one.
  if (fuzz.signal_update != 0 && fuzz.updates >= fuzz.signal_update) {
    fuzz.signal_update = 0;
    std::raise(SIGTERM);
  }
  for (; fuzz.signals_at_start > 0; --fuzz.signals_at_start) std::raise(SIGTERM);
  // A setup opened from the game's settings pages holds the game until it is answered by text,
  // which the pad cannot give; the fuzzer skips it as it declines a power-off.
  if (ext::setup_open()) ext::setup_command("skip");
  const std::uint64_t tick = host_clock_tick();
  quenlor::fuzz_poll(tick);
  if (tick >= fuzz.next_coverage_tick) {
    fuzz.next_coverage_tick = tick + COVERAGE_TICKS;
    fuzz_coverage_write();
  }
}

std::uint32_t fuzz_buttons() { return fuzz.active ? quenlor::fuzz_buttons(host_clock_tick()) : 0; }

void fuzz_frame_reached() {
  if (fuzz.active && qv_call_running()) {
    host_fail_outright("fuzz: a call into the game reached a frame, which call_audit.py did not see");
  }
}

std::uint8_t fuzz_quick_request() { return std::exchange(fuzz.quick_request, 0); }

void fuzz_game_completed() {
  if (!fuzz.active) return;
  quenlor::fuzz_note("completed");
  quenlor::fuzz_end(0);
}

namespace {
// An end asked for from outside, taken by a running run at its next step between world updates.
bool stop_run(int code, const std::string& why) {
  if (!fuzz.active) return false;
  quenlor::fuzz_stop(code, why, host_clock_tick());
  return true;
}
}  // namespace

bool fuzz_interrupt(const char* how) {
  return stop_run(quenlor::FUZZ_INCOMPLETE, std::string("interrupted: ") + how);
}

bool fuzz_quit(const char* how) { return stop_run(0, std::string("quit: ") + how); }

bool fuzz_allows_power_off() {
  if (!fuzz.active) return true;
  quenlor::fuzz_note("quit-declined");
  return false;
}

void fuzz_between_updates() {
  ++fuzz.updates;
  fuzz_trace_record(fuzz.updates);
  if (!fuzz.active) return;
  hook_install();
  QvPlayerState& p = player_state;
  if (p.update_state == QV_PLAYER_UPDATE_RECOVERY_FADE || p.update_state == QV_PLAYER_UPDATE_DYING) {
    quenlor::fuzz_settle(60);
  }
  if (p.progress_state.current_floor != fuzz.last_floor || p.map_variant != fuzz.last_variant) {
    quenlor::fuzz_settle(60);
  }
  fuzz.last_floor = p.progress_state.current_floor;
  fuzz.last_variant = p.map_variant;
  const bool still = p.camera_position.vx == fuzz.last_position[0] && p.camera_position.vz == fuzz.last_position[2];
  fuzz.stuck_updates = still ? fuzz.stuck_updates + 1 : 0;
  fuzz.last_position[0] = p.camera_position.vx;
  fuzz.last_position[1] = p.camera_position.vy;
  fuzz.last_position[2] = p.camera_position.vz;
  if (fuzz.options.godmode) p.vitals.current_hp = p.vitals.maximum_hp;
  if (fuzz.updates == fuzz.break_update) item_stock[QV_ITEM_STOCK_PLAYER][78] = 1;
  const int floor = p.progress_state.current_floor;
  if (floor >= 1 && floor <= 5 && !fuzz_position_problem()) fuzz_coverage_record();
  quenlor::fuzz_between_updates(host_clock_tick());
  // Test switch: the game held where the world does not update; the run's end ends the program.
  if (fuzz.updates == fuzz.hold_update) {
    for (;;) host_wait_frame();
  }
  if (quenlor::fuzz_replaying()) return;
  live_steps();
}
}  // namespace qv
