// libquenlor/src/mods/mods_internal.h: the mod host's records, shared by its source files only.
#pragma once
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "libquenlor/src/mods/mod_output.h"
#include "libquenlor/src/mods/mod_paths.h"
#include "libquenlor/src/mods/mod_value.h"
#include "libquenlor/src/mods/mods.h"

namespace quenlor {
struct Fingerprint {
  std::filesystem::file_time_type newest = std::filesystem::file_time_type::min();
  std::uint64_t count = 0;
};

enum class WaitingKind : std::uint8_t { enable = 0, disable = 1, reload_all = 2 };
struct Waiting {
  WaitingKind kind;
  std::string id;
};

// One call into another mod's state: a subscriber's event handler.
struct PeerCall {
  std::string_view name;            // printable, for failure texts
  std::string_view key;             // what the body looks up in the peer's state
  std::string_view failure_prefix;  // "event "
  std::vector<ModValue> values;     // what goes in, replaced by what comes out
  bool found_function = false;      // a read found a function in the exports
  bool missing_function = false;    // a call found no function of that name
};

struct HookRun;

// The bytes, and the regular files and folders, a mod holds where mod.fs may write.
struct ModUsage {
  std::uint64_t bytes = 0, entries = 0;
};

// One mod folder. The record is its Lua state's allocator user data.
struct Mod {
  // What every update reads of every mod (listing, calling, the run's bookkeeping) comes first, so
  // that these reads touch few cache lines per mod.
  lua_State* lua = nullptr;  // owned: closed by the host's unload
  ModHost::State* host = nullptr;
  const ModHostConfig* host_config = nullptr;
  std::int64_t instructions_left = 0;
  std::int64_t frame_hook_budget = 0;
  std::int32_t run_depth = 0;
  int hook_handlers = -2;  // the registry reference of the state's table of hook handlers; LUA_NOREF for none
  // The registry references of each callback's name and older name as Lua strings (LUA_NOREF for
  // none), once the state opened, so that looking for a callback makes no string.
  int callback_refs[2 * std::size(callback_names)] = {};
  bool callbacks_named = false;
  bool over_budget = false, allocation_refused = false;
  bool out_of_time = false;  // the run passed the host's deadline
  bool may_change_game = false, in_frame_call = false;
  bool stopped = false;
  bool hook_run = false;
  bool config_changed = false;
  bool enhancement = false;
  bool enabled = false;
  // No mod listed before it has its id. A listed mod's id never changes, so this is worked out
  // again only at the end of a scan, which adds, removes and orders the mods.
  bool first_of_id = true;
  bool load_due = false;  // a load put off until the host has time again
  std::string error;      // why the mod is not running; empty when none
  HookRun* current_hook = nullptr;  // the hook handler run of this mod, none outside one
  std::vector<std::uint8_t> hook_mask;
  // The hooks whose replacement of this mod ran since the host last recovered from a fatal stop.
  std::vector<std::uint64_t> replaced_hooks;

  std::filesystem::path folder;
  ModFolder files;  // the folder, opened at each load and closed with the mod's state
  // Counted once at load and kept up by the mod's writes; none when the folder could not be
  // walked.
  std::optional<ModUsage> usage;
  std::string id, name, version, author, description, entry = "main.lua", api_version;
  std::vector<ModMenuRow> menu;
  std::string menu_error;
  bool default_enabled = false;
  std::string config_text = "{}";
  Fingerprint fingerprint;
  bool has_settings = false;
  ModOutputMeter output;  // what the mod printed this second

  std::map<std::string, std::string, std::less<>>* save_tables = nullptr;
  std::int32_t* busy_count = nullptr;
  std::chrono::steady_clock::time_point started;

  std::optional<std::pair<std::string, ModMenuValue>> config_write;
  std::map<std::string, std::shared_ptr<const std::vector<std::uint8_t>>, std::less<>> assets;

  std::uint64_t memory_used = 0;
  std::string stop_message;
  // Bytes that one step of the pattern matcher may scan unreported in the running pattern call:
  // balanced matches and back-references.
  std::int64_t pattern_step_bytes = 0;
  // The game event being handled, and its field values as the handlers left them so far.
  const ModEvent* event = nullptr;
  std::vector<ModEventValue> event_values;
  // Keys (source id, a zero byte, event) of this mod's mods.on subscriptions; they go with the state.
  std::set<std::string, std::less<>> subscriptions;
  PeerCall* peer_call = nullptr;  // the peer call running in this mod's state, if any
  // The state's nested C calls when the innermost call from another mod into it began; 0 outside one.
  std::int32_t chain_base = 0;
};

struct ModHost::State final {
  virtual Mod* running_peer(std::string_view id);
  virtual std::span<Mod* const> listed() const;
  virtual void fail(Mod& mod, const std::string& message);
  virtual void keep_config(Mod& mod);

  std::int32_t peer_depth = 0;
  std::int32_t chain_levels = 0;  // nested C calls the mods below the running one hold
  // Mod code runs nested in one another (subscribers, peers) share the outermost run's deadline.
  std::int32_t open_runs = 0;
  std::chrono::steady_clock::time_point deadline, run_began;
  // The outermost run has not looked at the clock yet. Its start and deadline are taken at its first
  // look (a count hook, a charge, a large growth, a game call that runs frames), so a run that never
  // looks (a short handler) reads no clock and adds nothing to frame_time.
  bool clock_pending = false;
  // Time mod code has held the game's thread since the last frame. Past a tenth of the time limit
  // no new outermost run starts until the next frame (loads wait, callbacks and events are
  // skipped), so that one frame holds the thread for at most 1.1 time limits, however many mods.
  std::chrono::steady_clock::duration frame_time{};
  ModHostConfig config;
  std::chrono::steady_clock::time_point started;
  std::vector<std::unique_ptr<Mod>> mods;
  std::map<std::string, std::string, std::less<>> save_tables;
  bool raising = false;
  bool holding = false;
  std::int32_t busy = 0;
  std::vector<Waiting> waiting;
  std::thread::id owner_thread;
  // What the last scan saw of the mods folder: its time and whether it held any folder.
  std::optional<std::filesystem::file_time_type> scanned_time;
  bool scanned_folders = true;
  mutable std::vector<Mod*> listing;
  // Per hook of the layer: the kinds of handler (a bit per kind) that some mod taking part has set,
  // worked out with the hook's active flag; and whether its values reach Lua without an allocation.
  std::vector<std::uint8_t> hook_kinds, hook_values_plain;
  // The answers of the firings in progress, one per depth of firings nested in one another, kept
  // from one firing to the next so that answering costs no allocation; each in place while inner
  // firings add theirs.
  std::vector<std::unique_ptr<RawCallResult>> answers;
  // Hook firings in progress, and the mods whose game-side forgetting waits until none is.
  std::int32_t firing = 0;
  std::vector<std::string> forget_later;
  bool closing = false;  // the host was destroyed while a firing ran; the outermost one closes it
  // A GameHalt that mod code's call into the game raised, turned into that mod's Lua error; thrown
  // again by rethrow_halt where native code called the mod.
  std::exception_ptr halt;
  // Some replacement ran since the last stop_for_fatal, its mod since unloaded or not.
  bool replaced_since_stop = false;

  Mod* first(std::string_view id) const;
  void find_firsts_of_ids();
  // While a replacement chain, a frame-running call or any mod's own code runs, the list of
  // mods and their states do not change: a state is never closed under its running code.
  bool blocked() const;
  bool held(const Mod& mod) const { return holding && mod.enhancement; }
  bool out_of_frame_time() const { return open_runs == 0 && frame_time >= config.run_time_limit / 10; }
  // The clock now; the outermost run's start and deadline when this is its first look.
  std::chrono::steady_clock::time_point look_at_clock() {
    const std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now();
    if (clock_pending) {
      clock_pending = false;
      run_began = now;
      deadline = now + config.run_time_limit;
    }
    return now;
  }
  // Whether the current outermost run is past its deadline. A first look starts the run's time: it
  // is past only for a limit of none.
  bool past_deadline() {
    if (!clock_pending) return std::chrono::steady_clock::now() > deadline;
    look_at_clock();
    return config.run_time_limit.count() <= 0;
  }
  void add(const std::filesystem::path& folder, const Fingerprint& fingerprint);
  void changed(Mod& mod, const Fingerprint& fingerprint);
  void load(Mod& mod);
  bool call(Mod& mod, ModCallback callback);
  void store(const Mod& mod);
  void save_config(Mod& mod);
  void keep_save(Mod& mod);
  void unload(Mod& mod);
  void disable(Mod& mod);
  void remove_missing(const std::vector<std::filesystem::path>& folders);
  void apply_waiting();
  void reload_enabled();
  // Unloads every mod and empties the dispatcher slot: the host's end.
  void close();

  // mod_hooks.cpp: the hook dispatch.
  static const RawCallResult* fire_on_host(void* user, RawHookCall& call);
  // Fills the firing's answer; false for a call it does not take.
  bool fire_hooks(RawHookCall& call, RawCallResult& answer);
  bool run_hook(Mod& mod, HookRun& run);
  static int run_hook_handler(lua_State* lua);
  static int push_after_handler(lua_State* lua, void* context);
  RawCallResult replace_chain(RawHookCall& call, std::span<const RawValue> arguments, std::uint64_t start);
  static int run_original(lua_State* lua);
  static std::vector<RawValue> replacement_answer(lua_State* lua, const HookRun& run, int returned);
  static std::string hook_error(const HookRun& run, const std::string& error);
  bool takes_part(const Mod& mod) const { return mod.lua && !held(mod); }
  bool owns_dispatcher() const;
  void install_dispatcher();
  void remove_dispatcher();
  // Recomputes a hook's active flag from the masks of the mods taking part; all of them.
  void hook_changed(std::uint64_t index, const Mod* setting = nullptr);
  void hooks_changed();
  // Tells the game to forget a closed mod, at once or, inside a hook firing, at the next
  // between-updates point (`forget_deferred`).
  void forget(const Mod& mod);
  void forget_deferred();
  // Throws the kept GameHalt, if any, on towards the host loop.
  void rethrow_halt();
};

struct FileClose {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// mod_manifest.cpp
void read_manifest(Mod& mod);
std::string ascii_lower(std::string text);
// A file of the mod, read only as a regular file below its folder, reached through no link.
struct ModFileRead {
  std::optional<std::string> text;
  bool missing = false;
  bool outside = false;  // the path text leads out of the folder
  std::string why;       // why there is no text when the file is there
};
ModFileRead read_mod_file(const ModFolder& folder, std::string_view path, std::uint64_t limit);
// mod_output.cpp: the host's lines about one mod, "[id] text", one output line per line of the
// text, printable and cut short; and lines about the mods folder, "[mods] text", as one line.
void log_mod(const Mod& mod, std::string_view text);
void log_mods(std::string_view text);
// mod_state.cpp: runs a native function inside the mod's state under its budget and cap; none on
// success, else the failure text.
std::optional<std::string> run_protected(Mod& mod, ModLuaFunction function, std::int64_t argument);
// The same for Lua code that needs no native function around it: charges `charge` instructions as
// the run's first work (nothing when negative), then `push` puts the function and its values on the stack, in at most
// `stack` slots, and gives the count of values (or -1 for nothing to call); the function then runs
// protected. `push` may neither raise nor allocate. With nothing to charge and nothing to call,
// there is no run.
std::optional<std::string> run_protected_direct(Mod& mod, std::int64_t charge, int stack,
                                                int (*push)(lua_State* lua, void* context), void* context);
Mod& mod_of(lua_State* lua);
Mod* mod_of_or_null(lua_State* lua);
void* allocate(void* user, void* block, std::size_t old_size, std::size_t new_size);
void count_instructions(lua_State* lua, struct lua_Debug* debug);
// Raises "over its time limit" when the current outermost run passed its deadline.
void mod_check_deadline(lua_State* lua);
// Charges a run's first work: as mod_spend_instructions, but without a first look at the clock,
// which would only start the run's time.
void mod_spend_first(lua_State* lua, std::int64_t count);
// a + b and a * b for counts of zero or more, stopping at the largest value instead of overflowing.
std::int64_t add_saturating(std::int64_t a, std::int64_t b);
std::int64_t multiply_saturating(std::int64_t a, std::int64_t b);
// Compiles a Lua text in pieces, each charged to the budget with the deadline looked at, so that no
// source, however large or slow to compile, holds the thread past the deadline. Leaves the chunk
// on the stack and returns LUA_OK, or leaves Lua's message and returns its status.
int load_text_in_pieces(lua_State* lua, std::string_view text, const char* chunk_name);
// The reader that base `load` gets: it hands over the source (upvalue 1, a string or the mod's
// reader function) in charged pieces.
int source_piece(lua_State* lua);
// Switches the thread's count hook to every instruction.
void stop_at_next_instruction(lua_State* lua);
// mod_events.cpp: pushes the mod's global function of that name (read raw) and returns true;
// leaves the stack as it was and returns false when there is none.
bool push_global_function(lua_State* lua, std::string_view name);
// Runs `body` inside the peer's state for the calling mod; the peer's error text, or none. A
// failing peer is failed with the call's prefix and name; the caller is charged for the call. A
// call past the chain's level limit raises a Lua error in the caller.
std::optional<std::string> run_on_peer(lua_State* caller, Mod& peer, ModLuaFunction body, PeerCall& call);
constexpr std::int32_t PEER_DEPTH_LIMIT = 16;
// Lua limits the nested C calls (native frames: metamethods, library callbacks) of each mod's state
// alone, and calls between mods run each state on the same thread's stack. The levels the mods
// below the running one hold, each call between mods counted as CROSSING_LEVELS more, are held to
// one limit, as much as one mod may nest alone; past it, a call to another mod is refused.
constexpr std::int32_t CHAIN_LEVEL_LIMIT = 200;
constexpr std::int32_t CROSSING_LEVELS = 4;
int mods_on(lua_State* lua);
// mod_exports.cpp: mods.get, a read-only proxy of another running mod's exports.
int mods_get(lua_State* lua);
int mod_raise(lua_State* lua);
// mod_sandbox.cpp: the standard library as a mod gets it (`open_mod`'s libraries).
void open_sandbox_libraries(lua_State* lua);
// The text a stopped run raises: stopped, over budget or out of time; empty when running.
std::string_view mod_stop_text(const Mod& mod);
// mod_config.cpp
void push_table_json(lua_State* lua, std::string_view text);
void fill_menu_defaults(lua_State* lua, const Mod& mod);
int mod_save_config(lua_State* lua);
// mod_hooks.cpp: opens the configured raw layers in a mod's state.
void open_raw_layers(lua_State* lua, const ModHostConfig& config);
// mod_files.cpp: mod.fs and mod.assets.
// A replacement file after its checks: the shared bytes, or none and the refusal text.
struct AssetLoad {
  std::shared_ptr<const std::vector<std::uint8_t>> bytes;
  std::string error;
};
AssetLoad load_asset(const ModHostConfig& config, const ModFolder& folder,
                     std::span<const std::string> file, std::string_view disc_path);
// Reads the mod's assets/ folder into its replacements; the text that fails the mod, or none.
std::optional<std::string> read_assets_folder(Mod& mod);
// Counts what the mod holds where mod.fs may write, in one walk of its folder that stops once the
// entries pass `most` (no write can pass the quota then); none when a folder cannot be walked.
std::optional<ModUsage> count_mod_usage(const ModFolder& folder, std::uint64_t most);
ModTable mod_fs_table();
ModTable mod_assets_table();
// mod_definitions.cpp
const std::vector<ModTable>& host_tables();
void write_definitions_file(const ModHost& host, const std::filesystem::path& path);
}  // namespace quenlor
