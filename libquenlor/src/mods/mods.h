// libquenlor/src/mods/mods.h: the mod host: finds Lua mods and runs each one in a sandboxed state.
#pragma once
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "libquenlor/src/raw/raw.h"
#include "libquenlor/src/raw/raw_host.h"

struct lua_State;

namespace quenlor {
// A mod's stored enabled flag and config text (a JSON object), kept by the game between runs.
struct ModStored {
  bool enabled = false;
  std::string config_text = "{}";
};

// One function of a Lua table the host binds into every mod state.
struct ModFunction {
  std::string_view name, signature, doc;
  ModLuaFunction function = nullptr;
};

// One field of a bound table: `get` pushes its value; `set` takes the value at a stack index and
// is empty for a read-only field.
struct ModField {
  std::string_view name, type, text;
  std::function<void(lua_State*)> get;
  std::function<void(lua_State*, int)> set;
};

// A Lua table bound into every mod state; dots in the name make nested tables ("qv.player").
struct ModTable {
  std::string_view name, text;
  std::vector<ModFunction> functions;
  std::vector<ModField> fields;
};

struct ModEventField {
  std::string_view name, type, text;
  bool writable = false;
  std::int64_t min = 0, max = 0;  // the accepted range of a writable integer field
};

// One field value of a raised game event, of the field's type: "integer", "boolean" or "string".
// A text is a view the raiser keeps alive for the call.
using ModEventValue = std::variant<std::int64_t, bool, std::string_view>;

// A game event; a mod handles it with the global function of its name.
struct ModEvent {
  std::string_view name, doc;
  std::vector<ModEventField> fields;
};

// A kind of disc file a mod may replace; `check` gives an error text, empty when acceptable.
struct ModAssetKind {
  std::string_view extension;
  std::function<std::string(std::span<const std::uint8_t>)> check;
};

enum class ModCallback : std::uint8_t {
  on_load = 0,
  on_update = 1,
  on_draw = 2,
  on_settings = 3,
  on_unload = 4,
  on_between_updates = 5,
};

struct ModCallbackName {
  ModCallback id;
  std::string_view name, older_name, doc;
};
extern const ModCallbackName callback_names[6];

using ModMenuValue = std::variant<bool, double, std::string>;
enum class ModMenuType : std::uint8_t { toggle = 0, number = 1, choice = 2 };

struct ModMenuChoice {
  ModMenuValue value;
  std::string label, japanese;
};

// One row of a mod's settings menu, declared under "menu" in its mod.json.
struct ModMenuRow {
  std::string key, label, japanese;
  ModMenuType type = ModMenuType::toggle;
  ModMenuValue default_value = false;
  double min = 0, max = 1, step = 1;
  std::vector<ModMenuChoice> choices;
};

// All rows, or one error text (and no rows).
struct ModMenuParse {
  std::vector<ModMenuRow> rows;
  std::string error;
};

enum class ModStatus : std::uint8_t { not_running = 0, running = 1, failed = 2 };

// One mod as the game's panels list it.
struct ModInfo {
  std::string id, name, version, author, description;
  bool enabled = false;
  ModStatus status = ModStatus::not_running;
  std::string error;
  bool has_settings = false;
  bool enhancement = false;
  bool held = false;
  std::vector<ModMenuRow> menu;
};

// What the game hands the host at construction.
struct ModHostConfig {
  std::filesystem::path mods_dir;
  std::string api_version;
  std::vector<ModTable> tables;
  std::vector<ModEvent> events;
  std::vector<ModAssetKind> asset_kinds;
  std::function<std::optional<std::uint64_t>(std::string_view)> disc_file_size;
  std::string definitions_name = "api.d.lua";
  std::uint64_t memory_limit = 67108864;
  // What mod.fs may keep in a mod's folder besides its scripts, manifest and assets/, so that a mod
  // cannot fill the disc.
  std::uint64_t fs_byte_quota = 67108864, fs_file_quota = 1024;
  std::int64_t instruction_budget = 100000000;
  // Wall-clock limit of one outermost run, checked with the instruction count and every library
  // charge: C library work and slow machines cannot stretch one callback past it. Runs nested in
  // it (subscribers, peers) share its end. Once mod code has spent a tenth of it since the last
  // frame, further loads, callbacks and events wait for the next frame.
  std::chrono::milliseconds run_time_limit{2000};
  std::function<std::optional<ModStored>(std::string_view)> read_stored;
  std::function<void(std::string_view, const ModStored&)> write_stored;
  std::function<void(std::string_view)> forget_mod;  // told after a mod's Lua state was closed
  // Told once per failure that stops a mod: its id and name.
  std::function<void(std::string_view, std::string_view)> mod_stopped;
  // The raw layers a mod gets as qv.raw, qv.call and qv.hook; one with an empty name is not offered.
  // The host fills the hook layer's dispatcher slot while it lives.
  RawLayer raw_layer;
  RawCallLayer call_layer;
  RawHookLayer hook_layer;
};

// The largest config or save text of one mod, and of all save tables together.
constexpr std::size_t MOD_SAVE_TEXT_LIMIT = 1048576;
// The largest config texts of all mods together: they are kept in the game's settings file.
constexpr std::size_t MOD_CONFIG_TOTAL_LIMIT = 4194304;
constexpr std::uint64_t MOD_MANIFEST_LIMIT = 1048576;

// One look at the mods folder: its time, whether it holds any folder, and each mod folder in it,
// sorted, with the newest time and the count of the files that reload it. Reads only the file
// system, so it may be made on another thread.
struct ModFolderLook {
  struct Folder {
    std::filesystem::path path;
    std::filesystem::file_time_type newest;
    std::uint64_t count;
    bool operator==(const Folder&) const = default;
  };
  std::optional<std::filesystem::file_time_type> folder_time;
  bool any_folder = false;
  std::vector<Folder> folders;
  bool operator==(const ModFolderLook&) const = default;
};
ModFolderLook look_at_mods_folder(const std::filesystem::path& mods_dir);

// The one object through which the game runs Lua mods. Every call belongs to the thread that
// constructed it.
class ModHost {
 public:
  struct State;
  explicit ModHost(ModHostConfig config);
  ~ModHost();
  ModHost(const ModHost&) = delete;
  ModHost& operator=(const ModHost&) = delete;

  std::string definitions() const;
  void scan();
  // Takes the mods folder as a look made earlier found it; false (nothing taken) while a mod runs.
  bool scan(const ModFolderLook& look);
  // Some mod waits to load at a later scan (the frame's time was spent when it came).
  bool loads_waiting() const;
  void call_each(ModCallback callback);
  void call(std::string_view id, ModCallback callback);
  // Runs every running mod's handler of a configured event in load order; each handler sees the
  // fields as the previous one left them, and `values` holds the final ones afterwards. An event
  // raised while another one is handled, or whose values do not match its fields, is dropped.
  void raise(std::string_view event, std::span<ModEventValue> values);
  void frame_passed();
  void enable(std::string_view id);
  void disable(std::string_view id);
  void reload_all();
  void hold_enhancements();
  void release_enhancements();
  std::vector<ModInfo> mods() const;
  // Calls `visit` with the id of each listed mod that does not run now or is held, copying nothing.
  void each_idle(void (*visit)(std::string_view id)) const;
  // Calls `visit` with the id of each mod that `is_running` names, in load order, copying nothing.
  void each_running(void (*visit)(std::string_view id)) const;
  std::uint64_t running_count() const;
  bool is_running(std::string_view id) const;  // running and not a held enhancement
  std::shared_ptr<const std::vector<std::uint8_t>> asset_override(std::string_view disc_path) const;

  std::optional<ModMenuValue> config_value(std::string_view id, std::string_view key);
  bool set_config_value(std::string_view id, std::string_view key, const ModMenuValue& value);
  std::string save_tables();
  void load_save_tables(std::string_view text);

  // Whether a fatal stop of the game now may come from mods: a replacement ran since the last
  // stop_for_fatal (its mod since unloaded or not), or mod code is running (its call reached the
  // game).
  bool fatal_may_come_from_mods() const;
  // After the game's fatal stop with `message`, when it may come from mods: stops each mod whose
  // replacement ran since the last call, with the message and those hooks as its reason, and starts
  // the count afresh. The stopped mods' ids, in load order.
  std::vector<std::string> stop_for_fatal(std::string_view message);

 private:
  std::unique_ptr<State> m_state;
};

// The whole file when its size is at most `limit` bytes; none when missing, a folder, larger,
// unopenable or unreadable. A file that grows meanwhile is read to at most limit + 1 bytes.
std::optional<std::string> read_file(const std::filesystem::path& path, std::uint64_t limit);

struct ApiVersion {
  std::uint32_t major, minor;
};
// Digits, optionally "." and digits, optionally "." and anything.
std::optional<ApiVersion> parse_api_version(std::string_view text);
// A Lua file (any case of ".lua") or a file named exactly "mod.json".
bool reloads_mod(const std::filesystem::path& path);
// The path as text, lower-cased, is exactly "assets".
bool is_assets_name(const std::filesystem::path& path);
// Checks the "menu" of a mod.json text at once: every row, or one error text.
ModMenuParse mod_menu_parse(std::string_view manifest_text);

// For the game's Lua functions: the calling mod.
std::string_view mod_id(lua_State* lua);
// One of the mod's own lines ("[id] text" on standard output): charged to its budget, capped per
// second (past the cap dropped, and a mod that floods is stopped) and printable.
void mod_log(lua_State* lua, std::string_view text);
// print, mod.log and qv.log: the values as texts, joined by tabs, as one mod_log line.
int mod_print(lua_State* lua);
void mod_config_changed(lua_State* lua);
// The bytes of a regular file inside the calling mod's folder of at most `maximum` bytes; none when
// the path is outside, not a regular file, larger or not read whole.
std::optional<std::vector<std::uint8_t>> mod_file_bytes(lua_State* lua, std::string_view path, std::uint64_t maximum);  // the config is saved when the current run returns
}  // namespace quenlor
