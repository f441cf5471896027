// libquenlor/src/mods/mods.cpp: the mod host: finds mod folders, orders them and starts and stops them.
#include "libquenlor/src/mods/mods.h"

#include <algorithm>
#include <system_error>

#include <lua.h>

#include "libquenlor/src/crash/crash_report.h"
#include "libquenlor/src/mods/mods_internal.h"
#include "libquenlor/src/printable_text.h"

namespace quenlor {
namespace {
namespace fs = std::filesystem;

// Keeps the list of mods in step with the folders on disk and starts, reloads and stops their Lua
// states. look_at_mods_folder reads the file system into a plain snapshot, and ModHost::scan
// compares it with the list, removing, adding or reloading mods by folder path and fingerprint.
// ModHost itself is a thin front over State, which owns the mods. Nothing may change the list or
// close a state while mod code runs, so blocked() guards those entry points: a scan is refused,
// while enable, disable and reload requests wait in a queue that apply_waiting empties after the
// callbacks.
std::string folder_name(const fs::path& folder) {
  const std::u8string name = folder.filename().u8string();
  return std::string(name.begin(), name.end());
}

// One of the three marks is enough. The two files are tested without following links, so a link to
// a missing target still marks a mod, while assets must lead to a real directory.
bool is_mod_folder(const fs::directory_entry& entry) {
  std::error_code error;
  if (!entry.is_directory(error)) return false;
  const fs::path& folder = entry.path();
  return fs::exists(fs::symlink_status(folder / "mod.json", error)) ||
         fs::exists(fs::symlink_status(folder / "main.lua", error)) ||
         fs::is_directory(folder / "assets", error);
}

// Summarises the files that matter as newest time and count. The count catches what the time
// misses: deleting an older one of three files leaves the newest time alone but turns 3 into 2.
Fingerprint fingerprint_of(const fs::path& folder) {
  Fingerprint print;
  std::error_code error;
  fs::recursive_directory_iterator walk(folder, error);
  for (; !error && walk != fs::recursive_directory_iterator(); walk.increment(error)) {
    const fs::directory_entry& entry = *walk;
    const fs::path relative = entry.path().lexically_relative(folder);
    // Only the first part of the relative path decides, in any letter case, so Assets/a/b.bin
    // counts whatever its type, and so do the folders on the way.
    bool counted = !relative.empty() && ascii_lower(relative.begin()->string()) == "assets";
    if (!counted) {
      // Kept apart from the walk's own error, which ends the loop: one entry that cannot be
      // examined must not cut the walk short.
      std::error_code kind_error;
      counted = entry.is_regular_file(kind_error) && reloads_mod(entry.path());
    }
    if (!counted) continue;
    std::error_code time_error;
    const fs::file_time_type written = entry.last_write_time(time_error);
    if (!time_error) print.newest = std::max(print.newest, written);
    ++print.count;
  }
  return print;
}
}  // namespace

Mod* ModHost::State::running_peer(std::string_view id) {
  Mod* mod = first(id);
  return mod && mod->lua && mod->error.empty() && !held(*mod) ? mod : nullptr;
}

// The span views a shared buffer that the next call refills, so it must not be kept across calls.
std::span<Mod* const> ModHost::State::listed() const {
  listing.clear();
  for (const std::unique_ptr<Mod>& mod : mods) listing.push_back(mod.get());
  return listing;
}

// Stops a mod for good or, while its code is still on the stack, only marks it: closing the state
// there would pull it away from under the running code. The first message wins, as later failures
// in the same run tend to follow from it.
void ModHost::State::fail(Mod& mod, const std::string& message) {
  if (mod.run_depth > 0) {
    if (!mod.stopped) {
      mod.stopped = true;
      mod.stop_message = message;
    }
    if (mod.lua) stop_at_next_instruction(mod.lua);
    return;
  }
  // unload leaves the error in place, so the mod stays listed as failed with this text.
  mod.error = message;
  log_mod(mod, "error: " + message);
  crash_event(printable_text("mod " + mod.id + " failed: " + message));
  unload(mod);
  if (config.mod_stopped) config.mod_stopped(mod.id, mod.name);
}

// Does nothing inside a run, so a nested call leaves the saving to a later call made at depth 0.
void ModHost::State::keep_config(Mod& mod) {
  if (mod.config_changed && mod.run_depth == 0) save_config(mod);
}

// Several mods can share an id; the earliest in list order answers for it, or null when there is
// none.
Mod* ModHost::State::first(std::string_view id) const {
  for (const std::unique_ptr<Mod>& mod : mods)
    if (mod->id == id) return mod.get();
  return nullptr;
}

void ModHost::State::find_firsts_of_ids() {
  for (const std::unique_ptr<Mod>& mod : mods) mod->first_of_id = first(mod->id) == mod.get();
}

bool ModHost::State::blocked() const {
  if (busy > 0) return true;
  for (const std::unique_ptr<Mod>& mod : mods)
    if (mod->run_depth > 0) return true;
  return false;
}

void ModHost::State::store(const Mod& mod) {
  if (config.write_stored) config.write_stored(mod.id, ModStored{mod.enabled, mod.config_text});
}

// Also correct for a mod without a state, so it may follow a failure that has already unloaded the
// mod. It does not touch the error, which belongs to the callers.
void ModHost::State::unload(Mod& mod) {
  mod.stopped = false;
  mod.stop_message.clear();
  mod.assets.clear();
  mod.hook_mask.clear();
  mod.replaced_hooks.clear();
  mod.subscriptions.clear();
  if (!mod.lua) {
    mod.files = ModFolder();
    return;
  }
  if (mod.config_changed) save_config(mod);
  // lua_close runs the mod's finalizers, which are mod code too: they get a fresh budget and the
  // counting hook before the state closes.
  mod.instructions_left = config.instruction_budget;
  mod.over_budget = mod.out_of_time = false;
  // Inside another open run the deadline already set there stays, so closing a state cannot extend
  // it.
  if (open_runs == 0) deadline = std::chrono::steady_clock::now() + config.run_time_limit;
  lua_sethook(mod.lua, count_instructions, LUA_MASKCOUNT, 1000);
  lua_close(mod.lua);
  mod.lua = nullptr;
  mod.files = ModFolder();  // after the state's last code ran
  mod.has_settings = false;
  hooks_changed();
  forget(mod);
}

void ModHost::State::disable(Mod& mod) {
  if (!mod.enabled) return;
  mod.enabled = false;
  mod.load_due = false;
  // Runs while the state is still open; the save is kept only when the callback reports success.
  if (mod.lua && call(mod, ModCallback::on_unload)) keep_save(mod);
  unload(mod);
  // A mod that was switched off shows as not running, not as failed.
  mod.error.clear();
  store(mod);
  log_mod(mod, "disabled");
}

// Each mod is unloaded before it is erased, and erase yields the next position, so the iterator
// advances only for mods that stay.
void ModHost::State::remove_missing(const std::vector<fs::path>& folders) {
  for (auto it = mods.begin(); it != mods.end();) {
    Mod& mod = **it;
    if (std::find(folders.begin(), folders.end(), mod.folder) != folders.end()) {
      ++it;
      continue;
    }
    if (mod.lua && call(mod, ModCallback::on_unload)) keep_save(mod);
    unload(mod);
    log_mods(mod.id + " removed");
    it = mods.erase(it);
  }
}

void ModHost::State::add(const fs::path& folder, const Fingerprint& fingerprint) {
  auto mod = std::make_unique<Mod>();
  mod->folder = folder;
  mod->fingerprint = fingerprint;
  // These point into this State, so it must keep its address and outlive its mods.
  mod->host_config = &config;
  mod->save_tables = &save_tables;
  mod->busy_count = &busy;
  mod->host = this;
  mod->started = started;
  read_manifest(*mod);
  // The new mod is not in the list yet, so a match is always a different one. The duplicate stays
  // listed with its error, but is neither loaded nor given stored settings.
  if (const Mod* earlier = first(mod->id)) {
    mod->error = "another mod (" + folder_name(earlier->folder) + ") has the id '" + mod->id + "'";
    log_mods(folder_name(folder) + ": " + mod->error);
    mods.push_back(std::move(mod));
    return;
  }
  if (config.read_stored) {
    if (std::optional<ModStored> stored = config.read_stored(mod->id)) {
      mod->enabled = stored->enabled;
      mod->config_text = stored->config_text;
    } else {
      // Nothing is stored for this id, so the manifest's default decides.
      mod->enabled = mod->default_enabled;
    }
  } else {
    mod->enabled = mod->default_enabled;
  }
  log_mods("found " + mod->id + (mod->enabled ? " (enabled)" : ""));
  // Listed before it loads, so that its own hook handlers answer calls made while it loads.
  Mod& added = *mods.emplace_back(std::move(mod));
  if (added.enabled && added.error.empty()) load(added);
}

void ModHost::State::changed(Mod& mod, const Fingerprint& fingerprint) {
  // Taken even when the manifest turns out unusable, so the same broken files are not handled
  // again at each scan.
  mod.fingerprint = fingerprint;
  const std::string kept_id = mod.id;
  mod.error.clear();
  read_manifest(mod);
  if (mod.id != kept_id) {
    // The old id stays, since the stored settings and the lookups are keyed by it.
    mod.id = kept_id;
    log_mod(mod, "a changed id in mod.json takes effect after a restart");
  }
  if (const Mod* holder = first(mod.id); holder && holder != &mod)
    mod.error = "another mod (" + folder_name(holder->folder) + ") has the id '" + mod.id + "'";
  log_mod(mod, "changed on disk");
  if (!mod.enabled) return;
  if (mod.error.empty()) {
    load(mod);
    return;
  }
  // A running mod whose manifest became unusable stops here rather than running on unlisted.
  if (mod.lua) {
    // Copied because a failure in on_unload may overwrite the error, and the manifest's reason is
    // the one to show.
    const std::string error = mod.error;
    if (call(mod, ModCallback::on_unload)) keep_save(mod);
    unload(mod);
    mod.error = error;
    log_mod(mod, "error: " + error);
  }
}

void ModHost::State::reload_enabled() {
  // An index stays usable if the list changes during a load, where an iterator might not.
  for (std::size_t i = 0; i < mods.size(); ++i)
    if (mods[i]->enabled) load(*mods[i]);
}

void ModHost::State::apply_waiting() {
  if (blocked()) return;
  std::vector<Waiting> taken;
  // Requests made while these are applied go into the emptied queue and wait for the next time.
  // Order is kept: enabling and then disabling one mod leaves it disabled.
  taken.swap(waiting);
  for (const Waiting& change : taken) {
    Mod* mod = change.kind == WaitingKind::reload_all ? nullptr : first(change.id);
    if (change.kind == WaitingKind::enable && mod && !mod->enabled) {
      mod->enabled = true;
      store(*mod);
      load(*mod);
    } else if (change.kind == WaitingKind::disable && mod) {
      disable(*mod);
    } else if (change.kind == WaitingKind::reload_all) {
      reload_enabled();
    }
  }
}

ModHost::ModHost(ModHostConfig config) : m_state(std::make_unique<State>()) {
  m_state->started = std::chrono::steady_clock::now();
  m_state->owner_thread = std::this_thread::get_id();
  // The parameter is moved from here, so the lines below read the stored config.
  m_state->config = std::move(config);
  std::error_code error;
  fs::create_directories(m_state->config.mods_dir, error);
  write_definitions_file(*this, m_state->config.mods_dir / m_state->config.definitions_name);
  m_state->install_dispatcher();
}

ModHost::~ModHost() {
  if (m_state->firing > 0) {
    // Destroyed by game code that a hooked call runs: the outermost firing closes the host when it ends.
    m_state->remove_dispatcher();
    m_state->closing = true;
    // Without this the unique_ptr would destroy the State while the firing still uses it.
    m_state.release();
    return;
  }
  m_state->close();
}

// The dispatcher goes only after the last mod has had its on_unload and been unloaded.
void ModHost::State::close() {
  for (const std::unique_ptr<Mod>& mod : mods) {
    if (mod->lua && call(*mod, ModCallback::on_unload)) keep_save(*mod);
    unload(*mod);
  }
  remove_dispatcher();
  forget_deferred();
}

// The folder's time is read before the listing: a change made in between leaves an older time
// here, so the next scan looks again instead of missing it.
ModFolderLook look_at_mods_folder(const fs::path& mods_dir) {
  ModFolderLook look;
  std::error_code time_error;
  const fs::file_time_type folder_time = fs::last_write_time(mods_dir, time_error);
  if (!time_error) look.folder_time = folder_time;
  std::vector<fs::path> folders;
  std::error_code error;
  fs::directory_iterator list(mods_dir, error);
  for (; !error && list != fs::directory_iterator(); list.increment(error)) {
    std::error_code kind_error;
    // Counts folders that are no mod yet as well, since a mod.json put into one later need not
    // change the time of the mods folder.
    if (list->is_directory(kind_error)) look.any_folder = true;
    if (is_mod_folder(*list)) folders.push_back(list->path());
  }
  // Directory order is unspecified; sorting makes two looks at the same folders compare equal and
  // new mods load in a fixed order.
  std::sort(folders.begin(), folders.end());
  for (fs::path& folder : folders) {
    const Fingerprint print = fingerprint_of(folder);
    look.folders.push_back({std::move(folder), print.newest, print.count});
  }
  return look;
}

void ModHost::scan() {
  State& state = *m_state;
  if (state.blocked()) return;
  // A folder that held no folder and has not changed since cannot hold a mod now; checking its
  // time costs no allocation, where listing it would.
  std::error_code time_error;
  const fs::file_time_type folder_time = fs::last_write_time(state.config.mods_dir, time_error);
  if (!time_error && !state.scanned_folders && state.scanned_time == folder_time && state.mods.empty()) return;
  scan(look_at_mods_folder(state.config.mods_dir));
}

bool ModHost::scan(const ModFolderLook& look) {
  State& state = *m_state;
  if (state.blocked()) return false;
  state.scanned_time = look.folder_time;
  state.scanned_folders = look.any_folder;
  std::vector<fs::path> folders;
  for (const ModFolderLook::Folder& folder : look.folders) folders.push_back(folder.path);
  // Removal comes first so that a renamed folder works: the old entry gives up its id before the
  // new folder is added with the same one.
  state.remove_missing(folders);
  for (const ModFolderLook::Folder& folder : look.folders) {
    const Fingerprint print{folder.newest, folder.count};
    auto known = std::find_if(state.mods.begin(), state.mods.end(),
                              [&](const std::unique_ptr<Mod>& mod) { return mod->folder == folder.path; });
    if (known == state.mods.end()) state.add(folder.path, print);
    else if ((*known)->fingerprint.newest != print.newest || (*known)->fingerprint.count != print.count)
      state.changed(**known, print);
  }
  std::stable_sort(state.mods.begin(), state.mods.end(),
                   [](const std::unique_ptr<Mod>& a, const std::unique_ptr<Mod>& b) { return a->name < b->name; });
  state.find_firsts_of_ids();  // mods came and went, and the order by name may put another one first
  // Picks up mods whose load was put off; those with an error wait for a change on disk.
  for (std::size_t i = 0; i < state.mods.size(); ++i) {
    Mod& mod = *state.mods[i];
    if (mod.load_due && mod.enabled && mod.error.empty()) state.load(mod);
  }
  return true;
}

void ModHost::call_each(ModCallback callback) {
  if (callback == ModCallback::on_between_updates) m_state->forget_deferred();
  for (std::size_t i = 0; i < m_state->mods.size(); ++i) {
    Mod& mod = *m_state->mods[i];
    if (!m_state->held(mod)) m_state->call(mod, callback);
  }
  // Changes the callbacks asked for take effect here, after the last mod was called. If an outer
  // run is still open they stay queued.
  m_state->apply_waiting();
}

void ModHost::call(std::string_view id, ModCallback callback) {
  if (callback == ModCallback::on_between_updates) m_state->forget_deferred();
  if (Mod* mod = m_state->first(id); mod && !m_state->held(*mod)) m_state->call(*mod, callback);
  m_state->apply_waiting();
}

// Starts a new frame's allowance. A mod whose call spans frames gets its instruction budget back
// each frame instead of using up a single one.
void ModHost::frame_passed() {
  m_state->frame_time = {};
  for (const std::unique_ptr<Mod>& mod : m_state->mods) {
    if (mod->in_frame_call) mod->instructions_left = m_state->config.instruction_budget;
    mod->frame_hook_budget = m_state->config.instruction_budget;
  }
}

void ModHost::enable(std::string_view id) {
  if (m_state->blocked()) {
    // The id is not checked here; an unknown one is skipped when the queue is applied.
    m_state->waiting.push_back({WaitingKind::enable, std::string(id)});
    return;
  }
  Mod* mod = m_state->first(id);
  if (!mod || mod->enabled) return;
  // Stored before loading, so a mod that fails to load is still enabled in the next session.
  mod->enabled = true;
  m_state->store(*mod);
  m_state->load(*mod);
}

void ModHost::disable(std::string_view id) {
  if (m_state->blocked()) {
    m_state->waiting.push_back({WaitingKind::disable, std::string(id)});
    return;
  }
  if (Mod* mod = m_state->first(id)) m_state->disable(*mod);
}

void ModHost::reload_all() {
  if (m_state->blocked()) {
    m_state->waiting.push_back({WaitingKind::reload_all, {}});
    return;
  }
  m_state->reload_enabled();
}

// Called every frame with the setting's value: the hooks' flags are worked out again only when it changes.
void ModHost::hold_enhancements() {
  if (m_state->holding) return;
  m_state->holding = true;
  m_state->hooks_changed();
}

void ModHost::release_enhancements() {
  if (!m_state->holding) return;
  m_state->holding = false;
  m_state->hooks_changed();
}

std::vector<ModInfo> ModHost::mods() const {
  std::vector<ModInfo> list;
  for (const std::unique_ptr<Mod>& mod : m_state->mods) {
    ModInfo info{mod->id, mod->name, mod->version, mod->author, mod->description, mod->enabled != 0,
                 ModStatus::not_running, mod->error, mod->has_settings, mod->enhancement, false, mod->menu};
    // An error outranks a state that is still open, so such a mod shows as failed.
    if (!mod->error.empty()) info.status = ModStatus::failed;
    else if (mod->lua) info.status = ModStatus::running;
    info.held = info.status == ModStatus::running && m_state->held(*mod);
    list.push_back(std::move(info));
  }
  return list;
}

// Uses the same test as the last loop of scan, so true means a scan would try to load something.
bool ModHost::loads_waiting() const {
  return std::any_of(m_state->mods.begin(), m_state->mods.end(), [](const std::unique_ptr<Mod>& mod) {
    return mod->load_due && mod->enabled && mod->error.empty();
  });
}

void ModHost::each_idle(void (*visit)(std::string_view id)) const {
  for (const std::unique_ptr<Mod>& mod : m_state->mods)
    if (!mod->error.empty() || !mod->lua || m_state->held(*mod)) visit(mod->id);
}

// The first_of_id test drops later mods with a repeated id, matching is_running, which looks only
// at the first. The flag is worked out at the end of a scan.
void ModHost::each_running(void (*visit)(std::string_view id)) const {
  for (const std::unique_ptr<Mod>& mod : m_state->mods)
    if (mod->lua && mod->error.empty() && !m_state->held(*mod) && mod->first_of_id)
      visit(mod->id);
}

std::uint64_t ModHost::running_count() const {
  std::uint64_t count = 0;
  // Adds 0 or 1 per mod. Unlike is_running it ignores the error text.
  for (const std::unique_ptr<Mod>& mod : m_state->mods) count += mod->lua && !m_state->held(*mod);
  return count;
}

bool ModHost::is_running(std::string_view id) const {
  const Mod* mod = m_state->first(id);
  return mod && mod->lua && mod->error.empty() && !m_state->held(*mod);
}

std::shared_ptr<const std::vector<std::uint8_t>> ModHost::asset_override(std::string_view disc_path) const {
  std::shared_ptr<const std::vector<std::uint8_t>> found;
  for (const std::unique_ptr<Mod>& mod : m_state->mods) {
    if (!mod->lua || !mod->error.empty() || m_state->held(*mod)) continue;
    // No early exit, so the last match in the list wins: if Alpha and Beta both replace a file,
    // Beta's bytes are returned. The shared pointer keeps them alive after the mod is unloaded.
    if (auto it = mod->assets.find(disc_path); it != mod->assets.end()) found = it->second;
  }
  return found;
}
}  // namespace quenlor
