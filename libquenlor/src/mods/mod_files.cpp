// libquenlor/src/mods/mod_files.cpp: mod.fs and mod.assets: a mod's own files, and the disc files it replaces.
#include <algorithm>
#include <cstdio>
#include <system_error>

#include <lauxlib.h>
#include <lua.h>

#include "libquenlor/src/mods/mods_internal.h"

namespace quenlor {
namespace {
// The refusal for a path that mod_path_elements turns down for something other than its length;
// not_inside chooses between the two.
constexpr const char* OUTSIDE = "outside the mod's folder";

// Every byte a mod reads or writes through mod.fs is charged, one instruction per 64 bytes.
void charge_bytes(lua_State* lua, std::uint64_t bytes) {
  // The added 1 makes an empty transfer cost something: 0 bytes cost 1 instruction, 64 cost 2 and
  // 1000 cost 16. The clamp keeps the cast to a signed count in range.
  mod_spend_instructions(lua, static_cast<std::int64_t>(std::min<std::uint64_t>(bytes / 64 + 1, INT64_MAX)));
}

// Raises a Lua error when the argument is neither a string nor a number. The view points into
// Lua's own string, so it holds only while that argument stays on the stack; copy the text to keep
// it longer.
std::string_view path_argument(lua_State* lua, int index) {
  size_t size = 0;
  const char* text = luaL_checklstring(lua, index, &size);
  return {text, size};
}

// Leaves nil and the reason on the stack and returns their count, so a caller can end with `return
// refuse(...)`. The mod gets an ordinary result to test, not a raised error.
int refuse(lua_State* lua, const std::string& why) {
  lua_pushnil(lua);
  lua_pushlstring(lua, why.data(), why.size());
  return 2;
}

// Why the path text names nothing in the mod's folder.
std::string not_inside(std::string_view text) {
  // Meant for text that mod_path_elements has already refused. Length is asked first, since an
  // overlong path would otherwise be reported as lying outside the folder.
  return mod_path_too_long(text) ? mod_path_too_long_text() : OUTSIDE;
}

int fs_read(lua_State* lua) {
  Mod& mod = mod_of(lua);
  const std::string_view text = path_argument(lua, 1);
  const std::optional<std::vector<std::string>> elements = mod_path_elements(text);
  if (!elements) return refuse(lua, not_inside(text));
  std::string bytes;
  // The mod's memory limit bounds the read, as the bytes are held here before Lua gets its copy.
  const ModPathStatus read = mod.files.read(*elements, mod.host_config->memory_limit, bytes);
  const std::string cannot = "cannot read '" + std::string(text) + "'";
  // A link gets its own text so that the mod's author can see what stopped the path; the other
  // faults share one plain refusal.
  if (read.fault == ModPathFault::link) return refuse(lua, cannot + ": " + mod_link_text(read));
  if (read.fault != ModPathFault::none) return refuse(lua, cannot);
  // The size is known only after the read, so the charge comes here, still ahead of the copy into
  // Lua.
  charge_bytes(lua, bytes.size());
  lua_pushlstring(lua, bytes.data(), bytes.size());
  return 1;
}

// The quota text of a write that would pass it.
std::string quota_text(const std::string& cannot, const ModHostConfig& config) {
  return cannot + ": the mod's files would pass its quota (" +
         std::to_string(config.fs_byte_quota) + " bytes in " +
         std::to_string(config.fs_file_quota) + " files and folders)";
}

// Refuses by path first, then charges, then lets the folder's write ask within_quota before it
// goes ahead. Afterwards mod.usage must match what the write left behind, on success and on a
// partial failure alike, because later writes are judged by that count alone.
int fs_write(lua_State* lua) {
  Mod& mod = mod_of(lua);
  const std::string_view text = path_argument(lua, 1);
  size_t size = 0;
  const char* bytes = luaL_checklstring(lua, 2, &size);
  const std::optional<std::vector<std::string>> elements = mod_path_elements(text);
  if (!elements) return refuse(lua, not_inside(text));
  // Letter case never counts here: on some systems MOD.JSON is mod.json.
  if (!elements->empty() && reloads_mod(std::filesystem::path(elements->back())))
    return refuse(lua, "a mod cannot write its .lua files or mod.json");
  // Only the first element counts, so a folder named assets deeper in the tree is not refused
  // here. The test for empty guards front(), as a path can have no elements.
  if (!elements->empty() && is_assets_name(elements->front()))
    return refuse(lua, "a mod cannot write under its assets/ folder");
  // Charged before the write, so a write that the quota refuses or the disk fails has still been
  // paid for.
  charge_bytes(lua, size);
  const std::string cannot = "cannot write '" + std::string(text) + "'";
  const ModHostConfig& config = *mod.host_config;
  // The running count less what the file held before, the folders the write makes added; the count
  // never walks the folder.
  ModUsage rest;
  // Set once the quota has accepted the write. Until then rest holds no count to build on, and the
  // failure branch below must leave mod.usage alone.
  bool let_through = false;
  // Judges the write by what the path held before. With 1000 bytes in 5 entries, replacing a
  // 300-byte file leaves a rest of 700 bytes in 4; a new text of 500 bytes then makes 1200 bytes
  // in 5. Without a count every write is refused.
  const auto within_quota = [&](const ModPathStatus& old, std::uint64_t new_folders) {
    if (!mod.usage) return false;
    const bool was_file = old.fault == ModPathFault::none;
    // The subtractions are held at zero, since the file on disk may be larger than the running
    // count knows and an unsigned difference would wrap to a huge usage.
    rest = {mod.usage->bytes - std::min(mod.usage->bytes, was_file ? old.size : 0),
            mod.usage->entries - std::min<std::uint64_t>(mod.usage->entries, was_file ? 1 : 0)};
    // The size is compared with the quota first so that the subtraction after it cannot wrap. With
    // a quota of 1000 bytes and a text of 400, the rest may hold up to 600. The added 1 is the
    // file itself.
    let_through = rest.entries + 1 + new_folders <= config.fs_file_quota &&
                  size <= config.fs_byte_quota && rest.bytes <= config.fs_byte_quota - size;
    return let_through;
  };
  const ModPathStatus written = mod.files.write(*elements, {bytes, size}, within_quota);
  // The callback turns a write down for two reasons, and whether mod.usage holds a count tells
  // which one to report.
  if (written.fault == ModPathFault::refused)
    return refuse(lua, mod.usage
                           ? quota_text(cannot, config)
                           : cannot + ": the mod's folder could not be counted for its quota");
  if (written.fault == ModPathFault::none) {
    // The rest leaves out the old file, so the new one is added whole: its size, one entry for it
    // and one for each folder made.
    mod.usage = {rest.bytes + size, rest.entries + 1 + written.folders_made};
  } else if (let_through) {
    // A write that failed part way may have taken the old file away, or left a folder it could not
    // take away: count what is there now.
    const ModPathStatus after = mod.files.status(*elements);
    // Only a regular file is added back; if the path now holds nothing or something else, the rest
    // and the folders made are the whole count.
    const bool is_file = after.fault == ModPathFault::none && after.kind == ModEntryKind::file;
    mod.usage = {rest.bytes + (is_file ? after.size : 0),
                 rest.entries + (is_file ? 1 : 0) + written.folders_made};
  }
  if (written.fault == ModPathFault::link)
    return refuse(lua, cannot + ": " + mod_link_text(written));
  if (written.fault != ModPathFault::none) return refuse(lua, cannot);
  lua_pushboolean(lua, 1);
  return 1;
}

// Answers false for a path outside the folder and for any fault, so the mod gets no reason here as
// it does from the other functions.
int fs_exists(lua_State* lua) {
  const std::optional<std::vector<std::string>> elements = mod_path_elements(path_argument(lua, 1));
  // A link is never followed, so a mod sees none there.
  const bool there = elements && [&] {
    const ModPathStatus status = mod_of(lua).files.status(*elements);
    return status.fault == ModPathFault::none && status.kind != ModEntryKind::link;
  }();
  lua_pushboolean(lua, there);
  return 1;
}

int fs_list(lua_State* lua) {
  const std::string_view text =
      lua_isnoneornil(lua, 1) ? std::string_view() : path_argument(lua, 1);
  const std::optional<std::vector<std::string>> elements = mod_path_elements(text);
  if (!elements) return refuse(lua, not_inside(text));
  std::vector<ModEntry> entries;
  const ModPathStatus listed = mod_of(lua).files.list(*elements, entries);
  if (listed.fault == ModPathFault::link)
    return refuse(lua, "cannot list the folder: " + mod_link_text(listed));
  if (listed.fault != ModPathFault::none) return refuse(lua, "cannot list the folder");
  std::vector<std::string> names;
  for (ModEntry& entry : entries) {
    // Each entry costs an instruction, links included, so the price follows the size of the folder
    // and not the length of the answer.
    mod_spend_instructions(lua, 1);
    // A link is left out: it is never followed, whatever it leads to.
    if (entry.kind == ModEntryKind::link) continue;
    names.push_back(std::move(entry.name));
    // The slash is added before the sort and takes part in it: "a.txt" comes before "a/", because
    // '.' sorts before '/'.
    if (entry.kind == ModEntryKind::folder) names.back() += '/';
  }
  std::sort(names.begin(), names.end());
  // The size is only a hint for Lua's allocation; the clamp keeps the cast to int in range.
  lua_createtable(lua, static_cast<int>(std::min<std::size_t>(names.size(), INT32_MAX)), 0);
  lua_Integer index = 0;
  for (const std::string& name : names) {
    lua_pushlstring(lua, name.data(), name.size());
    // Lua arrays start at 1, so the index is raised before it is used.
    lua_rawseti(lua, -2, ++index);
  }
  return 1;
}

// Raises on a refusal where the mod.fs functions return nil and a reason. Every refusal comes
// before the map is touched, so a failed call leaves an earlier replacement of the same disc file
// in force.
int assets_set(lua_State* lua) {
  Mod& mod = mod_of(lua);
  const std::string_view disc_path_text = path_argument(lua, 1);
  const std::string_view file_text = path_argument(lua, 2);
  // Tested before the path is split, so that the message does not quote the overlong text back.
  if (mod_path_too_long(file_text))
    return luaL_error(lua, "mod.assets.set: %s", mod_path_too_long_text().c_str());
  const std::string disc_path(disc_path_text);
  const std::string file(file_text);
  const std::optional<std::vector<std::string>> elements = mod_path_elements(file);
  if (!elements)
    return luaL_error(lua, "mod.assets.set: '%s' is outside the mod's folder", file.c_str());
  AssetLoad load = load_asset(*mod.host_config, mod.files, *elements, disc_path);
  if (!load.bytes) return luaL_error(lua, "mod.assets.set: '%s' %s", disc_path.c_str(), load.error.c_str());
  charge_bytes(lua, load.bytes->size());
  // A second call for the same disc path takes the place of the first. The bytes are shared, so
  // whoever still holds the old ones keeps them.
  mod.assets.insert_or_assign(disc_path, std::move(load.bytes));
  return 0;
}

int assets_clear(lua_State* lua) {
  Mod& mod = mod_of(lua);
  const std::string_view disc_path = path_argument(lua, 1);
  // Clearing a path that has no replacement does nothing and is no error.
  if (auto it = mod.assets.find(disc_path); it != mod.assets.end()) mod.assets.erase(it);
  return 0;
}

constexpr const char* NEVER_FOLLOWED = "; a mod's files are never followed";
}  // namespace

// Counts what fs_write's quota covers: folders and regular files, without the top-level assets
// folder, the .lua files and mod.json, which a mod cannot write. Gives nothing when the walk
// fails, and fs_write then refuses writes for want of a count.
std::optional<ModUsage> count_mod_usage(const ModFolder& folder, std::uint64_t most) {
  ModUsage usage;
  const ModPathStatus walked =
      folder.walk({}, [&](std::span<const std::string> path, const ModEntry& entry) {
        // Only a path of one element is compared, so an assets folder further down is counted like
        // any other.
        if (path.size() == 1 && is_assets_name(path.front())) return ModWalkStep::pass;
        if (entry.kind == ModEntryKind::folder) {
          ++usage.entries;
        } else if (entry.kind == ModEntryKind::file &&
                   !reloads_mod(std::filesystem::path(path.back()))) {
          usage.bytes += entry.size;
          ++usage.entries;
        }
        // One entry past the limit is enough to know it is exceeded: with a limit of 100 the walk
        // is told to stop at the 101st counted entry, and the usage is then a partial count.
        return usage.entries > most ? ModWalkStep::stop : ModWalkStep::enter;
      });
  if (walked.fault != ModPathFault::none) return std::nullopt;
  return usage;
}

// Returns either the bytes or an error, never both. The errors are the end of a sentence, since
// callers put the path in front. Kind and size are settled from the status before anything is
// read, so an unfit file costs no read.
AssetLoad load_asset(const ModHostConfig& config, const ModFolder& folder,
                     std::span<const std::string> file, std::string_view disc_path) {
  const ModPathStatus status = folder.status(file);
  if (status.fault == ModPathFault::link)
    return {nullptr, "is reached through the link '" + status.link + "'" + NEVER_FOLLOWED};
  if (status.fault != ModPathFault::none) return {nullptr, "cannot be read"};
  if (status.kind == ModEntryKind::link)
    return {nullptr, std::string("is a link") + NEVER_FOLLOWED};
  if (status.kind != ModEntryKind::file) return {nullptr, "is not a regular file"};
  // The kind follows from the disc path's ending, not from the mod file's own name, and letter
  // case counts: an extension of ".SEQ" fits QV/B0/SND0.SEQ but not snd0.seq. The first match in
  // the configured order wins.
  const auto kind = std::find_if(config.asset_kinds.begin(), config.asset_kinds.end(), [&](const ModAssetKind& k) {
    return disc_path.size() >= k.extension.size() && disc_path.ends_with(k.extension);
  });
  if (kind == config.asset_kinds.end()) return {nullptr, "is not a kind of file a mod may replace"};
  // A host that gives no way to look up sizes is treated as a disc without the file, so nothing
  // can be replaced.
  const std::optional<std::uint64_t> disc_size =
      config.disc_file_size ? config.disc_file_size(disc_path) : std::nullopt;
  if (!disc_size) return {nullptr, "is not a file on the disc"};
  if (status.size == 0) return {nullptr, "is empty"};
  // A replacement may be as large as the disc's file or smaller, not larger.
  if (status.size > *disc_size)
    return {nullptr, "is larger than the disc's file (" + std::to_string(status.size) + " > " +
                         std::to_string(*disc_size) + " bytes)"};
  std::string text;
  // The disc's size is passed as the limit again, because the file may have changed since its
  // status was taken.
  const ModPathStatus read = folder.read(file, *disc_size, text);
  if (read.fault == ModPathFault::link) return {nullptr, std::string("is a link") + NEVER_FOLLOWED};
  if (read.fault != ModPathFault::none) return {nullptr, "cannot be read"};
  if (!kind->check) return {nullptr, "has no check in the game for " + std::string(kind->extension) + " files"};
  auto bytes = std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end());
  // The check answers with an empty text to accept the bytes; anything else becomes the error as
  // it stands.
  std::string refusal = kind->check(*bytes);
  if (!refusal.empty()) return {nullptr, std::move(refusal)};
  return {std::move(bytes), {}};
}

// Returns nothing on success and the reason on failure. The new set is built aside and swapped in
// whole, so a refusal leaves mod.assets as it was. Success replaces the whole map, including
// entries made by mod.assets.set.
std::optional<std::string> read_assets_folder(Mod& mod) {
  std::vector<std::string> elements{"assets"};
  const ModPathStatus status = mod.files.status(elements);
  // Having no assets folder is no failure; it means an empty set of replacements.
  if (status.fault == ModPathFault::missing) {
    mod.assets.clear();
    return std::nullopt;
  }
  if (status.fault != ModPathFault::none) return "cannot read assets/";
  if (status.kind == ModEntryKind::link) return std::string("assets/ is a link") + NEVER_FOLLOWED;
  if (status.kind != ModEntryKind::folder) return "assets is not a folder";
  if (mod.host_config->asset_kinds.empty())
    return "assets/ holds replacements, and the game takes no kind of file to replace";
  std::map<std::string, std::shared_ptr<const std::vector<std::uint8_t>>, std::less<>> found;
  std::optional<std::string> refusal;
  const ModPathStatus walked =
      mod.files.walk(elements, [&](std::span<const std::string> path, const ModEntry& entry) {
        if (entry.kind == ModEntryKind::folder) return ModWalkStep::enter;
        // Paths in the walk begin with the assets folder itself, so dropping one element gives the
        // disc path: assets/QV/B0/SND0.SEQ replaces QV/B0/SND0.SEQ.
        const std::string disc_path = mod_path_text(path.subspan(1));
        AssetLoad load = load_asset(*mod.host_config, mod.files, path, disc_path);
        // The first unfit file ends the walk and refuses the whole folder, so a mod does not run
        // with half its replacements.
        if (!load.bytes) {
          refusal = "assets/" + disc_path + " " + load.error;
          return ModWalkStep::stop;
        }
        found.insert_or_assign(disc_path, std::move(load.bytes));
        return ModWalkStep::pass;
      });
  // Looked at before the walk's own fault, because it names the file and the cause.
  if (refusal) return refusal;
  if (walked.fault != ModPathFault::none) return "cannot read assets/";
  mod.assets = std::move(found);
  return std::nullopt;
}

std::optional<std::vector<std::uint8_t>> mod_file_bytes(lua_State* lua, std::string_view text, std::uint64_t maximum) {
  const std::optional<std::vector<std::string>> elements = mod_path_elements(text);
  if (!elements) return std::nullopt;
  std::string bytes;
  if (mod_of(lua).files.read(*elements, maximum, bytes).fault != ModPathFault::none)
    return std::nullopt;
  return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

ModTable mod_fs_table() {
  ModTable table{"mod.fs", "Files in the mod's own folder; a path never reaches outside it.", {}, {}};
  table.functions = {
      {"read", "fun(path: string): string?, string?", "The file's bytes, or nil and why.", fs_read},
      {"write", "fun(path: string, text: string): boolean?, string?",
       "Writes the file, making its folders; not .lua files, mod.json or assets/.", fs_write},
      {"exists", "fun(path: string): boolean", "Whether the file or folder exists.", fs_exists},
      {"list", "fun(path?: string): string[]?, string?", "The names in a folder, sorted; folders end in /.", fs_list},
  };
  return table;
}

ModTable mod_assets_table() {
  ModTable table{"mod.assets", "Disc files this mod replaces, by disc path (QV/B0/SND0.SEQ). The assets/ folder does the same.",
                 {}, {}};
  table.functions = {
      {"set", "fun(disc_path: string, file: string)",
       "Replaces the disc file with the mod's file from the game's next load of it; a refusal is an error.", assets_set},
      {"clear", "fun(disc_path: string)", "No longer replaces the disc file, from the game's next load of it.",
       assets_clear},
  };
  return table;
}
}  // namespace quenlor
