// port/ext/mods/mods.cpp: how the game drives the mods: start-up, per-frame and between-update calls.
#include "port/ext/mods/mods.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>
#include <utility>

#include <SDL3/SDL.h>
#include <cJSON.h>
#include <imgui.h>

#include "generated/call_layer.h"
#include "generated/hook_list.h"
#include "generated/raw_layer.h"
#include "libquenlor/src/mods/mod_saved.h"
#include "port/ext/coop/coop.h"
#include "port/ext/core/text_wrap.h"
#include "port/ext/mods/mod_assets.h"
#include "port/ext/mods/mod_audio.h"
#include "port/ext/mods/mod_content.h"
#include "port/ext/mods/mod_halt.h"
#include "port/ext/mods/mod_menu.h"
#include "port/ext/mods/mod_play.h"
#include "port/ext/mods/mod_rules.h"
#include "port/ext/mods/mod_saves.h"
#include "port/ext/mods/map_tables.h"
#include "port/ext/mods/pool_tables.h"
#include "port/ext/mods/mod_scene.h"
#include "port/ext/mods/mod_state.h"
#include "port/ext/mods/mod_ui.h"
#include "port/ext/settings/settings.h"
#include "port/platform/host/clock.h"
#include "port/platform/files/data_files.h"
#include "port/platform/fuzz/fuzz_world.h"
#include "port/platform/host/host.h"
#include "port/platform/input/pad_word.h"
#include "port/platform/saves/save_storage.h"
#include "src/audio/sound_engine.h"
#include "src/game/items/item_stock.h"
#include "src/game/items/item_use.h"
#include "src/game/map/map_grids.h"
#include "src/game/player/player.h"
#include "src/game/items/weapon.h"

namespace qv::ext {
namespace {
namespace fs = std::filesystem;

// Owns the mod host and drives it from the game's loop. mods_start builds the host, gives it a
// first look at the mods folder and starts a thread that watches for changes; mods_poll passes
// changed looks on to the host. mods_frame, mods_draw_hud and mods_between_updates run the mods'
// callbacks, and warps and equips queued in s_state wait for the last of these. refresh_mod_play
// folds the running mods' play switches into s_combined, which the pause, mouse and override
// queries read, so it has to follow anything that may change them. While a coop world is in play,
// these functions call no mod callback.
constexpr const char* RETIRED_EXAMPLES[] = {"bestiary", "crypt", "hardmode", "killcount",
                                            "map",      "quickheal", "run", "stathud"};
// Used twice: as the watch thread's wait between looks, and in mods_poll as the shortest gap
// before the last look is scanned again for mods whose load is waiting.
constexpr std::uint64_t SCAN_EVERY_MS = 500;

// Looks at the mods folder every SCAN_EVERY_MS on a thread of its own, so that the main thread
// lists no folder during play: it takes a look only when the folder differs from the last look.
class FolderWatch {
 public:
  // The thread uses this object's lock and condition, and destroying a std::thread that is still
  // joinable ends the program, so it is joined first.
  ~FolderWatch() { stop(); }
  // An earlier thread is stopped first, because assigning to a joinable std::thread ends the
  // program. The new thread owns its copies of the folder and of the first look; that look is the
  // one the host has already scanned, so an unchanged folder yields nothing.
  void start(fs::path folder, quenlor::ModFolderLook first) {
    stop();
    m_thread = std::thread([this, folder = std::move(folder), last = std::move(first)]() mutable {
      std::unique_lock lock(m_lock);
      // The wait gives up the lock while it sleeps. It returns false after a full interval without
      // a stop, which leads to a look, and true once m_stopping is set, which ends the thread
      // without waiting the interval out.
      while (!m_wake.wait_for(lock, std::chrono::milliseconds(SCAN_EVERY_MS), [this] { return m_stopping; })) {
        // The folder is listed without the lock, so that take() on the main thread does not wait
        // for the disk.
        lock.unlock();
        quenlor::ModFolderLook look = quenlor::look_at_mods_folder(folder);
        lock.lock();
        // The comparison is with the look just before, not with the first one. If the folder goes
        // from A to B and back to A, both steps count as changes; if nobody takes B in between,
        // the second A replaces it in m_fresh.
        if (look == last) continue;
        last = look;
        m_fresh = std::move(look);
      }
    });
  }
  // Does nothing when no thread runs. The flag is set under the lock so that the thread cannot
  // miss the wake-up between testing the flag and going to sleep, and the lock is given up before
  // the join because the thread needs it to return from its wait.
  void stop() {
    if (!m_thread.joinable()) return;
    {
      const std::lock_guard lock(m_lock);
      m_stopping = true;
    }
    m_wake.notify_all();
    m_thread.join();
    // After the join no other thread touches these members. Clearing the flag lets start() be used
    // again, and dropping m_fresh keeps a look of the old thread from reaching a later host.
    m_stopping = false;
    m_fresh.reset();
  }
  // The newest look that differs from the one before it, once.
  std::optional<quenlor::ModFolderLook> take() {
    const std::lock_guard lock(m_lock);
    return std::exchange(m_fresh, std::nullopt);
  }

 private:
  // Guards m_stopping and m_fresh, the two members both threads use. The look compared against
  // lives inside the thread and needs no lock.
  std::mutex m_lock;
  std::condition_variable m_wake;
  bool m_stopping = false;
  std::optional<quenlor::ModFolderLook> m_fresh;
  std::thread m_thread;
};

// Null until mods_start and again from mods_shutdown on, so the entry points test it before use.
// follow_classic_mode does not and relies on its caller.
std::unique_ptr<quenlor::ModHost> s_host;
ModGameState s_state;
// Overwritten in place by refresh_mod_play, so the pointer that host_play_overrides hands out
// keeps showing the current values.
CombinedPlay s_combined;
FolderWatch s_watch;
std::optional<quenlor::ModFolderLook> s_unscanned;  // taken from the watch while a mod was running
quenlor::ModFolderLook s_scanned;  // the look the host last took
std::uint64_t s_last_scan = 0;      // when the host last took one, in SDL ticks
std::set<std::string, std::less<>> s_stop_told;  // mods whose stop the player was told of
const PlayOverrides DEFAULT_OVERRIDES;

// u8string gives UTF-8 on every platform, while path::string on Windows uses the system's narrow
// encoding. The bytes are copied because char8_t text does not convert to std::string.
std::string path_text(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

// A missing file gives an empty set. The trailing carriage return is dropped so that a file saved
// with Windows line ends still matches: "map\r" would not equal "map".
std::set<std::string> read_examples(const fs::path& file) {
  std::set<std::string> names;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) names.insert(line);
  }
  return names;
}

// A folder moves only when its name stands in .examples, so one that was never offered stays. It
// goes to mods_removed beside the mods folder; nothing is deleted.
void move_retired_examples(const fs::path& mods, const std::set<std::string>& offered) {
  const fs::path removed = mods.parent_path() / "mods_removed";
  for (const char* name : RETIRED_EXAMPLES) {
    std::error_code error;
    if (!offered.contains(name) || !fs::is_directory(mods / name, error)) continue;
    // An earlier folder of that name in mods_removed is not overwritten; the example then stays
    // among the mods. symlink_status does not follow links, so a link whose target is gone still
    // counts as present.
    if (fs::exists(fs::symlink_status(removed / name, error))) continue;
    // A failure here is not reported by itself: rename sets the same error anew and fails in turn
    // when the folder is not there.
    fs::create_directories(removed, error);
    fs::rename(mods / name, removed / name, error);
    if (error) std::printf("[mods] cannot move the removed example %s: %s\n", name, error.message().c_str());
    else std::printf("[mods] moved the removed example %s to %s\n", name, path_text(removed / name).c_str());
  }
}
}  // namespace

// Copies shipped examples the player has not been offered yet. The names in .examples are
// remembered from start to start, so an example the player has deleted is not copied again.
void offer_examples(const fs::path& shipped, const fs::path& mods) {
  std::error_code error;
  if (!fs::is_directory(shipped, error)) return;
  fs::create_directories(mods, error);
  std::set<std::string> offered = read_examples(mods / ".examples");
  const std::size_t before = offered.size();
  fs::directory_iterator list(shipped, error);
  // increment(error) reports a failure through the error code, where ++ would throw; a failed
  // listing ends the loop.
  for (; !error && list != fs::directory_iterator(); list.increment(error)) {
    std::error_code kind_error;
    if (!list->is_directory(kind_error)) continue;
    const std::string name = path_text(list->path().filename());
    // The name is recorded before the target is looked at, so a folder the player already has
    // under that name is left as it is and the example is not offered again later.
    if (!offered.insert(name).second) continue;
    const fs::path target = mods / name;
    if (fs::exists(fs::symlink_status(target, kind_error))) continue;
    std::error_code copy_error;
    fs::copy(list->path(), target, fs::copy_options::recursive, copy_error);
    if (copy_error) std::printf("[mods] cannot copy the example mod %s: %s\n", name.c_str(), copy_error.message().c_str());
    else std::printf("[mods] copied the example mod %s to %s\n", name.c_str(), path_text(target).c_str());
  }
  // Names are only added to the set, so an equal size means equal contents and the file need not
  // be written.
  if (offered.size() == before) return;
  std::ofstream out(mods / ".examples", std::ios::trunc);
  for (const std::string& name : offered) out << name << '\n';
  // Lines may still sit in the stream's buffer; the flush brings out a write error while it can
  // still be reported.
  if (!out.flush()) std::printf("[mods] cannot write %s\n", path_text(mods / ".examples").c_str());
}

namespace {
// No stored value is returned unless the entry has a boolean "enabled". With the flag but without
// a config object, config_text keeps its default.
std::optional<quenlor::ModStored> read_stored(std::string_view id) {
  cJSON* entry = settings_mod_entry(std::string(id));
  const cJSON* enabled = cJSON_GetObjectItemCaseSensitive(entry, "enabled");
  if (!cJSON_IsBool(enabled)) return std::nullopt;
  quenlor::ModStored stored;
  stored.enabled = cJSON_IsTrue(enabled);
  const cJSON* config = cJSON_GetObjectItemCaseSensitive(entry, "config");
  if (cJSON_IsObject(config)) {
    // cJSON allocates this text and returns null when it cannot; it has to be given back through
    // cJSON_free.
    char* text = cJSON_PrintUnformatted(config);
    if (text != nullptr) {
      stored.config_text = text;
      cJSON_free(text);
    }
  }
  return stored;
}

// Hands value over to entry, which then frees it. A null value, cJSON's sign of a failed
// allocation, leaves the member as it was.
void replace_member(cJSON* entry, const char* name, cJSON* value) {
  if (value == nullptr) return;
  if (cJSON_HasObjectItem(entry, name)) cJSON_ReplaceItemInObjectCaseSensitive(entry, name, value);
  else cJSON_AddItemToObject(entry, name, value);
}

void write_stored(std::string_view id, const quenlor::ModStored& stored) {
  cJSON* entry = settings_mod_entry(std::string(id));
  replace_member(entry, "enabled", cJSON_CreateBool(stored.enabled));
  cJSON* config = cJSON_ParseWithLength(stored.config_text.data(), stored.config_text.size());
  // Text that does not parse gives null and "[1,2]" gives an array; an empty object takes the
  // place of both, since read_stored accepts only an object. cJSON_Delete takes null as well.
  if (!cJSON_IsObject(config)) {
    cJSON_Delete(config);
    config = cJSON_CreateObject();
  }
  replace_member(entry, "config", config);
  settings_mark_dirty();
}

// Installed by mods_start as the data files' replacer. Floor files from mod content are asked for
// first, ahead of the host and coop tests, so those tests hold back only the host's asset
// overrides.
ReplacementBytes mod_asset_for_path(const std::string& path) {
  if (ReplacementBytes floor_file = mod_content_floor_file(path)) return floor_file;
  if (!s_host || coop_world_in_play()) return {};
  return s_host->asset_override(path);
}

// The callbacks set at the end lead back into this code: read_stored and write_stored keep a mod's
// switch and config in the settings, forget_mod drops what a mod added, and tell_mod_stopped shows
// the player a message.
quenlor::ModHostConfig host_config() {
  quenlor::ModHostConfig config;
  config.mods_dir = mods_dir();
  config.api_version = "1.1";
  config.tables.push_back(qv_root_table());
  config.tables.push_back({"qv.player", "The player's state, read and written in the game's player_state.", {},
                           player_fields()});
  config.tables.push_back({"qv.world", "The floor's map and its story flags.", world_functions(), world_fields()});
  config.tables.push_back({"qv.play",
                           "The calling mod's play switches and speeds; the game combines every running mod's.",
                           {}, play_fields()});
  config.tables.push_back(
      {"qv.game", "The calling mod's game speed and pause; the game combines every running mod's.", {}, game_fields()});
  config.tables.push_back(actors_table());
  quenlor::ModTable content{"qv.content",
                            "Things a mod adds beside the disc's: items and floors from load, monster kinds while a "
                            "floor is loaded.",
                            mod_content_functions(),
                            {}};
  content.functions.push_back({"monster", "fun(base: integer): integer",
                               "Adds a monster kind to the loaded floor, a copy of a kind on it; its kind, for "
                               "qv.actors and qv.rules. Gone at the next floor load.",
                               mod_content_monster});
  config.tables.push_back(std::move(content));
  config.tables.push_back(items_table());
  config.tables.push_back(magic_table());
  config.tables.push_back(rules_table());
  config.tables.push_back(
      {"qv.audio", "The game's sound effects and music, and the mod's own WAV sounds (voices shared by all mods).",
       mod_audio_functions(),
       {}});
  config.tables.push_back(
      {"qv.scene",
       "Lines and markers in the world, from on_update only. Mods' shapes are cleared each update and while mods are "
       "off.",
       mod_scene_functions(),
       {}});
  config.tables.push_back(automap_table());
  config.tables.push_back(online_table());
  config.tables.push_back(ui_table());
  config.events = mod_events();
  config.asset_kinds = mod_asset_kinds();
  config.disc_file_size = mod_disc_file_size;
  config.definitions_name = "qv.d.lua";
  config.read_stored = read_stored;
  config.write_stored = write_stored;
  config.forget_mod = forget_mod;
  config.mod_stopped = tell_mod_stopped;
  config.raw_layer = qv_raw_layer();
  config.call_layer = qv_call_layer();
  config.hook_layer = qv_hook_layer();
  return config;
}

// Needs a host. mods_frame calls it each time it has one, so a change of the setting takes hold at
// the next frame without further signal.
void follow_classic_mode() {
  if (settings().classic_mode) s_host->hold_enhancements();
  else s_host->release_enhancements();
}


// The request is swapped out before it is carried out, so it runs once, and one made during the
// floor change is kept for the next call instead of being wiped.
void run_warp() {
  WarpRequest warp = std::exchange(s_state.warp_request, WarpRequest{});
  if (!warp.pending) return;
  QvPlayerState& p = player_state;
  // The floor is changed before a cell is chosen, because the cell tests below read
  // map_collision_grid and have to see the target floor's cells.
  if (warp.floor != p.progress_state.current_floor)
    player_warp_change_floor(warp.floor, static_cast<std::uint8_t>(warp.floor == 5 ? 1 : 0));
  std::optional<std::pair<int, int>> cell;
  if (warp.has_cell) {
    // Cell 12, 34 is grid entry 12 + 34 * 100 = 3412, and a nonzero entry is open. The limits are
    // tested before the read: cell 100, 0 would otherwise read entry 100, which is cell 0, 1.
    if (warp.cell_x < 100 && warp.cell_z < 100 && map_collision_grid[warp.cell_x + warp.cell_z * 100] != 0) {
      cell = {static_cast<int>(warp.cell_x), static_cast<int>(warp.cell_z)};
    } else {
      std::printf("[mods] warp: cell %d, %d is blocked on floor %d; moving to the first open cell\n",
                  static_cast<int>(warp.cell_x), static_cast<int>(warp.cell_z), warp.floor);
      cell = first_open_cell();
    }
  } else if (warp.floor >= 6 && warp.floor <= 21) {
    // The entry packs x in the low byte and z in the high byte: 0x2A15 gives x 21 and z 42.
    const std::uint16_t entry = mod_floor_entry(warp.floor);
    cell = {entry & 0xFF, entry >> 8};
  } else {
    cell = first_open_cell();
  }
  // Without a cell the player stays where the floor change left them; a requested yaw is still
  // applied.
  if (cell) player_move_to_cell(cell->first, cell->second);
  if (warp.has_yaw) p.camera_rotation.vy = static_cast<std::int16_t>(warp.yaw);
}

// Carries out the queued equips in the order they were asked for, so the last request for a slot
// wins. The queue is swapped out first, so one added meanwhile waits for the next call.
void run_equips() {
  std::vector<EquipRequest> queue = std::exchange(s_state.equip_requests, {});
  for (const EquipRequest& request : queue) {
    const EquipmentSlot& slot = equipment_slots[request.slot];
    const std::uint8_t item = request.wear ? request.item : 255;
    // The pack can change between the mod's request and this point, so the stock is looked up
    // again. wear is tested first, which keeps the 255 used for taking off from serving as an
    // index.
    if (request.wear && item_stock[0][item] == 0) {
      std::printf("[mods] equip %s: the player no longer carries item %d\n", slot.name, item);
      continue;
    }
    if (!slot.armour) {
      player_equip_weapon(static_cast<QvObjectId>(item));
      continue;
    }
    player_set_equipment_slot(static_cast<QvObjectId>(item), static_cast<QvEquipmentSlot>(slot.game_slot));
    // Wearing item 21 on the body empties the arm and leg slots as well. A later request in the
    // same queue can still fill them.
    if (slot.game_slot == QV_EQUIPMENT_SLOT_BODY && item == 21) {
      player_set_equipment_slot(QV_OBJECT_NONE, QV_EQUIPMENT_SLOT_ARM);
      player_set_equipment_slot(QV_OBJECT_NONE, QV_EQUIPMENT_SLOT_LEG);
    }
  }
}
}  // namespace

ModGameState& mod_game_state() { return s_state; }
quenlor::ModHost* mod_host() { return s_host.get(); }

// Runs after callbacks and after mods start or stop, so that a switch a mod has just set, or one
// that went with it, reaches the game at once.
void refresh_mod_play() {
  auto& plays = mod_plays();
  // Entries of mods that no longer run go first, so a stopped mod's speed or pause does not
  // outlast it. Without a host every entry goes.
  std::erase_if(plays, [](const auto& entry) { return !s_host || !s_host->is_running(entry.first); });
  // Kept between calls: this runs after every callback and event.
  static std::vector<ModPlay> list;
  list.clear();
  if (coop_world_in_play()) {
    // In coop the list stays empty, so the combined play is that of no mods. The running mods' own
    // entries stay in mod_plays and count again afterwards.
    rules_lay_originals();
  } else {
    for (const auto& [id, play] : plays) list.push_back(play);
    // The ids are copied into kept strings, so steady play allocates nothing here.
    static std::vector<std::string> running;
    // Tells how many strings in running are current, since longer earlier lists leave spare ones
    // behind: with five strings kept and three mods running, the span covers the first three. It
    // is static so that the lambda can use it without a capture.
    static std::size_t count;
    count = 0;
    if (s_host) {
      s_host->each_running([](std::string_view id) {
        if (count < running.size())
          running[count].assign(id);
        else
          running.emplace_back(id);
        ++count;
      });
    }
    rules_lay(std::span<const std::string>(running.data(), count));
  }
  s_combined = combine_mod_play(list);
  host_set_game_speed(s_combined.game_speed);
  host_set_action_overrides(s_combined.overrides);
  host_set_look_lead(s_combined.look_lead);
}

void mods_start() {
  const fs::path mods = mods_dir();
  move_retired_examples(mods, read_examples(mods / ".examples"));
  if (const char* base = SDL_GetBasePath()) offer_examples(fs::path(base) / "mods", mods);
  std::fflush(stdout);
  // The earlier host ends after s_host points to the new one but before the new one scans.
  // forget_mod works by id, so a mod closing later would take away what its newly loaded namesake
  // had added.
  std::unique_ptr<quenlor::ModHost> earlier = std::move(s_host);
  s_host = std::make_unique<quenlor::ModHost>(host_config());
  earlier.reset();
  data_files_set_replacer(mod_asset_for_path);
  // Set before the first scan, so that the mods it loads meet the hold or release already in
  // force.
  follow_classic_mode();
  sound_set_extra_mix(mod_audio_mix_frame, mod_audio_any_playing);
  s_unscanned.reset();
  // One look serves the host, s_scanned and the watch, so a change made right after it still shows
  // as a difference in the thread's next look.
  quenlor::ModFolderLook first = quenlor::look_at_mods_folder(mods);
  s_host->scan(first);
  s_scanned = first;
  s_last_scan = SDL_GetTicks();
  s_watch.start(mods, std::move(first));
  refresh_mod_play();
  mod_menu_refresh_options();
}

void mods_shutdown() {
  s_watch.stop();
  s_unscanned.reset();
  data_files_set_replacer(nullptr);
  // s_host is null while the host ends, so refresh_mod_play, when reached through forget_mod, asks
  // the ending host nothing.
  std::unique_ptr<quenlor::ModHost> ending = std::move(s_host);
  ending.reset();
  sound_set_extra_mix(nullptr);
  mod_plays().clear();
  // 0 means that no floor is loaded; floor_check refuses the qv.actors calls on it.
  s_state.last_floor = 0;
  refresh_mod_play();
}

// In coop nothing is taken, so the newest changed look stays in the watch until the first poll
// afterwards.
void mods_poll() {
  if (!s_host || coop_world_in_play()) return;
  if (std::optional<quenlor::ModFolderLook> look = s_watch.take()) s_unscanned = std::move(look);
  // Mods whose load waits for a later scan get one every SCAN_EVERY_MS, of the folder as last seen.
  // The clock is read only when a scan may come.
  const bool waiting = !s_unscanned && s_host->loads_waiting();
  std::uint64_t now = waiting ? SDL_GetTicks() : 0;
  // With the last scan at 1000 ms, 1499 does nothing and 1500 hands the host its last look again.
  if (waiting && now - s_last_scan >= SCAN_EVERY_MS) s_unscanned = s_scanned;
  if (!s_unscanned) return;
  if (!waiting) now = SDL_GetTicks();
  // When the host does not take the look, s_unscanned keeps it and the next poll tries again,
  // unless a newer look has replaced it by then.
  if (!s_host->scan(*s_unscanned)) return;
  s_last_scan = now;
  s_scanned = std::move(*s_unscanned);
  s_unscanned.reset();
  refresh_mod_play();
  mod_menu_refresh_options();
}

void mods_frame(InputContext context) {
  ++s_state.frame_counter;
  s_state.input_context = static_cast<std::int32_t>(context);
  // The old state is saved before the new one overwrites it, here and for update_actions below;
  // comparing the two tells a fresh press from a held key. Both are kept up even when there is no
  // host.
  std::memcpy(s_state.keys_before, s_state.keys_now, sizeof s_state.keys_now);
  int length = 0;
  const bool* keys = SDL_GetKeyboardState(&length);
  // A bool is stored as 0 or 1, so the keys copy over as bytes.
  static_assert(sizeof(bool) == 1 && sizeof s_state.keys_now == 512);
  // SDL reports how many keys its array has. At most 512 are copied and the rest are zeroed below,
  // so a null array reads as no key held.
  const std::size_t known = keys != nullptr ? static_cast<std::size_t>(std::clamp(length, 0, 512)) : 0;
  if (known > 0) std::memcpy(s_state.keys_now, keys, known);
  std::memset(s_state.keys_now + known, 0, sizeof s_state.keys_now - known);
  s_state.update_actions.before = s_state.update_actions.now;
  s_state.update_actions.now = host_actions_held();
  if (!s_host) return;
  if (const char* notice = std::exchange(s_state.notice, nullptr)) host_show_message(notice);
  follow_classic_mode();
  const bool coop = coop_world_in_play();
  if (mod_audio_any_playing()) {
    if (coop) mod_audio_stop_all();
    else
      s_host->each_idle(mod_audio_stop_mod);
  }
  // Shapes last for one update: they are cleared here and on_update adds them afresh.
  mod_scene_clear_all();
  s_host->frame_passed();
  // on_update is left out while qv_call_running() holds, so mods are not called again in the
  // middle of such a call.
  if (!coop && !qv_call_running()) s_host->call_each(quenlor::ModCallback::on_update);
  if (coop) {
    mod_scene_clear_all();
  } else {
    // A mod that stopped during on_update may have added shapes before it did; they are removed
    // here.
    s_host->each_idle(mod_scene_clear_mod);
  }
  refresh_mod_play();
}

void mods_draw_hud() {
  if (!s_host || coop_world_in_play()) return;
  // Dear ImGui multiplies a pushed size by FontScaleMain, so dividing by it first cancels that
  // scale: at 1.5 the size pushed is 12, which becomes 18 again. The lower limit of 0.01 prevents
  // a division by zero.
  ImGui::PushFont(nullptr, 18.0f / std::max(ImGui::GetStyle().FontScaleMain, 0.01f));
  // Overlay frames and game updates do not come in step, so on_draw has its own pair of action
  // states. callback_actions points to it only during these callbacks and is set back below.
  s_state.draw_actions.before = s_state.draw_actions.now;
  s_state.draw_actions.now = host_actions_held();
  s_state.callback_actions = &s_state.draw_actions;
  for (const quenlor::ModInfo& info : s_host->mods()) {
    if (info.status != quenlor::ModStatus::running || !s_host) continue;
    // The mod's id on the ImGui stack keeps equal widget labels of two mods apart. ui_frame_close
    // must come before PopID, since scopes the mod left open lie above the id on that stack.
    ImGui::PushID(info.id.c_str());
    ui_frame_open();
    s_host->call(info.id, quenlor::ModCallback::on_draw);
    ui_frame_close();
    ImGui::PopID();
  }
  s_state.callback_actions = &s_state.update_actions;
  ImGui::PopFont();
  refresh_mod_play();
}

// Queued warps run before equips, and the callbacks come last, so what on_between_updates queues
// is carried out at the next call.
void mods_between_updates() {
  halt_between_updates();
  refresh_mod_play();
  const bool coop = coop_world_in_play();
  if (coop) {
    // Requests left from before coop are dropped, so that they do not take effect once it ends.
    s_state.warp_request = {};
    s_state.equip_requests.clear();
    return;
  }
  run_warp();
  run_equips();
  if (s_host) s_host->call_each(quenlor::ModCallback::on_between_updates);
}

bool mods_pause_requested() { return s_host && !coop_world_in_play() && s_combined.paused; }
bool mods_pause_keeps_music() {
  return s_host && !coop_world_in_play() && s_combined.paused && s_combined.music_while_paused;
}
bool mods_take_mouse() { return s_host && !coop_world_in_play() && s_combined.takes_mouse; }

int mods_loaded_count() {
  if (!s_host || coop_world_in_play()) return 0;
  return static_cast<int>(s_host->running_count());
}

std::vector<quenlor::ModInfo> mods_list() { return s_host ? s_host->mods() : std::vector<quenlor::ModInfo>{}; }

std::vector<quenlor::SavedMod> mods_running_list() {
  std::vector<quenlor::SavedMod> list;
  for (const quenlor::ModInfo& info : mods_list())
    if (info.status == quenlor::ModStatus::running) list.push_back({info.id, info.name, info.version});
  return list;
}

// No host, no readable list for the slot and a list that does not decode all give a count of 0
// without differences; only the last is logged.
SaveModInfo mods_save_info(int slot) {
  if (!s_host) return {};
  std::string text;
  if (save_mod_list_read(slot, text) != SAVE_DONE) return {};
  const std::optional<std::vector<quenlor::SavedMod>> saved = quenlor::saved_mods_decode(text);
  if (!saved) {
    std::printf("[mods] slot %d's list of mods cannot be read\n", slot);
    std::fflush(stdout);
    return {};
  }
  return {static_cast<int>(saved->size()), quenlor::saved_mods_compare(*saved, mods_running_list())};
}

void mods_set_enabled(std::string_view id, bool on) {
  if (!s_host || coop_world_in_play()) return;
  if (on) s_host->enable(id);
  else s_host->disable(id);
  refresh_mod_play();
}

std::optional<quenlor::ModMenuValue> mods_config_value(std::string_view id, std::string_view key) {
  if (!s_host) return std::nullopt;
  return s_host->config_value(id, key);
}

void mods_set_config_value(std::string_view id, std::string_view key, const quenlor::ModMenuValue& value) {
  if (s_host) s_host->set_config_value(id, key, value);
}

void mods_draw_panel() {
  if (!s_host) return;
  const bool coop = coop_world_in_play();
  if (coop) text_wrapped_at_spaces("Mods are off in coop. They come back when you leave the room.");
  const fs::path folder = mods_dir();
  ImGui::TextDisabled("Folder: %s", path_text(folder).c_str());
  if (ImGui::Button("Open mods folder") && !SDL_OpenURL(mods_folder_url(folder).c_str()))
    std::printf("[mods] cannot open the mods folder: %s\n", SDL_GetError());
  ImGui::SameLine();
  ImGui::BeginDisabled(coop);
  if (ImGui::Button("Reload all")) s_host->reload_all();
  ImGui::EndDisabled();
  ImGui::SameLine();
  ImGui::TextDisabled("(saving a mod's files reloads it automatically)");
  ImGui::Separator();
  // This is a copy, because a checkbox or on_settings can start or stop mods while the loop is
  // still drawing their rows.
  const std::vector<quenlor::ModInfo> list = s_host->mods();
  if (list.empty()) text_wrapped_at_spaces("No mods yet. Create a folder in the mods folder with a mod.json and main.lua.");
  for (const quenlor::ModInfo& info : list) {
    ImGui::PushID(info.id.c_str());
    bool enabled = info.enabled;
    ImGui::BeginDisabled(coop);
    if (ImGui::Checkbox("##enabled", &enabled)) {
      if (enabled) s_host->enable(info.id);
      else s_host->disable(info.id);
    }
    ImGui::EndDisabled();
    ImGui::SameLine();
    ImGui::TextUnformatted(info.name.c_str());
    if (!info.version.empty()) {
      ImGui::SameLine();
      ImGui::TextDisabled("v%s", info.version.c_str());
    }
    if (!info.author.empty()) {
      ImGui::SameLine();
      ImGui::TextDisabled("by %s", info.author.c_str());
    }
    ImGui::SameLine();
    // held is tested before running, because a mod held by Classic mode can still have the running
    // status.
    if (info.status == quenlor::ModStatus::failed) ImGui::TextColored(ImVec4(1.0f, 0.35f, 0.3f, 1.0f), "error");
    else if (info.held) ImGui::TextDisabled("off in Classic mode");
    else if (info.status == quenlor::ModStatus::running) ImGui::TextColored(ImVec4(0.4f, 0.9f, 0.4f, 1.0f), "running");
    ImGui::Indent();
    if (!info.description.empty()) text_wrapped_at_spaces(info.description);
    // The text is passed through "%s" because a percent sign in a Lua error would otherwise be
    // read as a format.
    if (!info.error.empty()) ImGui::TextColored(ImVec4(1.0f, 0.5f, 0.45f, 1.0f), "%s", info.error.c_str());
    if (info.status == quenlor::ModStatus::running && !info.held && info.has_settings) {
      ImGui::BeginDisabled(coop);
      const bool open = ImGui::TreeNode("Settings");
      ImGui::EndDisabled();
      if (open) {
        // A tree opened before coop began stays open, so disabling its header is not enough and
        // coop is tested again before the callback.
        if (!coop && s_host) {
          ui_frame_open();
          s_host->call(info.id, quenlor::ModCallback::on_settings);
          ui_frame_close();
        }
        ImGui::TreePop();
      }
    }
    ImGui::Unindent();
    ImGui::Separator();
    ImGui::PopID();
  }
  refresh_mod_play();
}

void tell_mod_stopped(std::string_view id, std::string_view name) {
  // emplace reports false for an id already in the set. Nothing here takes ids out, so a mod that
  // is started again and fails again is not announced twice.
  if (!s_stop_told.emplace(id).second) return;
  const std::string text = std::string(name.empty() ? id : name) + " stopped: see F1 \u2192 Mods";
  host_show_message(text.c_str());
}

// The play entry and the rules go before refresh_mod_play, so the combined play is worked out
// without them, whether or not the host still counts the mod as running.
void forget_mod(std::string_view id) {
  if (const auto it = mod_plays().find(id); it != mod_plays().end()) mod_plays().erase(it);
  rules_forget(id);
  refresh_mod_play();
  mod_audio_forget(id);
  mod_scene_clear_mod(id);
  mod_content_forget(id);
}
}  // namespace qv::ext

namespace qv {
// Both results are objects that last for the whole run. In coop the defaults are returned at once,
// even if s_combined has not been rebuilt since coop began.
const PlayOverrides* host_play_overrides() {
  if (coop_world_in_play()) return &ext::DEFAULT_OVERRIDES;
  return &ext::s_combined;
}
}  // namespace qv
