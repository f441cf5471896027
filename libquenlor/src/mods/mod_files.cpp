// libquenlor/src/mods/mod_files.cpp: mod.fs and mod.assets: a mod's own files, and the disc files it replaces.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <system_error>

#include <lauxlib.h>
#include <lua.h>

#include "libquenlor/src/mods/mods_internal.h"

namespace quenlor {
namespace fs = std::filesystem;

namespace {
constexpr const char* OUTSIDE = "outside the mod's folder";

// Every byte a mod reads or writes through mod.fs is charged, one instruction per 64 bytes.
void charge_bytes(lua_State* lua, std::uint64_t bytes) {
  mod_spend_instructions(lua, static_cast<std::int64_t>(std::min<std::uint64_t>(bytes / 64 + 1, INT64_MAX)));
}

std::string_view path_argument(lua_State* lua, int index) {
  size_t size = 0;
  const char* text = luaL_checklstring(lua, index, &size);
  return {text, size};
}

int refuse(lua_State* lua, const std::string& why) {
  lua_pushnil(lua);
  lua_pushlstring(lua, why.data(), why.size());
  return 2;
}

// What mod.fs may write: not a script, not the manifest, not under assets/.
bool mod_may_write(const fs::path& relative) {
  if (reloads_mod(relative)) return false;
  return relative.empty() || !is_assets_name(*relative.begin());
}

// The bytes and files the mod has written where mod.fs may write, leaving out `skip`; none when the
// folder holds more entries than the quota allows to look at.
struct Usage {
  std::uint64_t bytes = 0, files = 0;
};
std::optional<Usage> mod_usage(const fs::path& folder, const fs::path& skip, std::uint64_t file_quota) {
  Usage usage;
  std::error_code error;
  std::uint64_t entries = 0;
  fs::recursive_directory_iterator it(folder, fs::directory_options::none, error);
  for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    if (++entries > file_quota * 4 + 64) return std::nullopt;
    const fs::path relative = it->path().lexically_relative(folder);
    if (it.depth() == 0 && is_assets_name(relative)) {
      it.disable_recursion_pending();
      continue;
    }
    std::error_code status_error;
    if (!it->is_regular_file(status_error) || reloads_mod(relative) || it->path() == skip) continue;
    const std::uint64_t size = it->file_size(status_error);
    if (status_error) continue;
    usage.bytes += size;
    ++usage.files;
  }
  return usage;
}

int fs_read(lua_State* lua) {
  Mod& mod = mod_of(lua);
  const std::string_view text = path_argument(lua, 1);
  const std::optional<fs::path> path = inside_mod(mod, text);
  if (!path) return refuse(lua, OUTSIDE);
  const ModFileRead read = read_mod_file(*path, mod.host_config->memory_limit);
  if (!read.text) return refuse(lua, "cannot read '" + std::string(text) + "'");
  charge_bytes(lua, read.text->size());
  lua_pushlstring(lua, read.text->data(), read.text->size());
  return 1;
}

int fs_write(lua_State* lua) {
  Mod& mod = mod_of(lua);
  const std::string_view text = path_argument(lua, 1);
  size_t size = 0;
  const char* bytes = luaL_checklstring(lua, 2, &size);
  const std::optional<fs::path> path = inside_mod(mod, text);
  if (!path) return refuse(lua, OUTSIDE);
  if (reloads_mod(*path)) return refuse(lua, "a mod cannot write its .lua files or mod.json");
  std::error_code error;
  const fs::path folder = fs::weakly_canonical(mod.folder, error);
  const fs::path target = error ? fs::path() : fs::weakly_canonical(*path, error);
  const fs::path relative = target.lexically_relative(folder);
  if (error || !mod_may_write(relative)) return refuse(lua, "a mod cannot write under its assets/ folder");
  charge_bytes(lua, size);
  const std::string cannot = "cannot write '" + std::string(text) + "'";
  const ModHostConfig& config = *mod.host_config;
  const std::optional<Usage> usage = mod_usage(folder, target, config.fs_file_quota);
  if (!usage || usage->files + 1 > config.fs_file_quota || usage->bytes + size > config.fs_byte_quota)
    return refuse(lua, cannot + ": the mod's files would pass its quota (" + std::to_string(config.fs_byte_quota) +
                           " bytes in " + std::to_string(config.fs_file_quota) + " files)");
  fs::create_directories(path->parent_path(), error);
  std::unique_ptr<std::FILE, FileClose> file(std::fopen(path->string().c_str(), "wb"));
  if (!file) return refuse(lua, cannot);
  const bool written = std::fwrite(bytes, 1, size, file.get()) == size;
  if (!written | (std::fclose(file.release()) != 0)) return refuse(lua, cannot);
  lua_pushboolean(lua, 1);
  return 1;
}

int fs_exists(lua_State* lua) {
  const std::optional<fs::path> path = inside_mod(mod_of(lua), path_argument(lua, 1));
  std::error_code error;
  const fs::file_status status = path ? fs::status(*path, error) : fs::file_status();
  lua_pushboolean(lua, path && status.type() != fs::file_type::none && status.type() != fs::file_type::not_found);
  return 1;
}

int fs_list(lua_State* lua) {
  const std::string_view text = lua_isnoneornil(lua, 1) ? std::string_view() : path_argument(lua, 1);
  const std::optional<fs::path> path = inside_mod(mod_of(lua), text);
  if (!path) return refuse(lua, OUTSIDE);
  std::vector<std::string> names;
  std::error_code error;
  fs::directory_iterator it(*path, error);
  for (; !error && it != fs::directory_iterator(); it.increment(error)) {
    mod_spend_instructions(lua, 1);
    const fs::file_status status = it->status(error);
    if (error) break;
    const std::u8string name = it->path().filename().u8string();
    names.emplace_back(name.begin(), name.end());
    if (status.type() == fs::file_type::directory) names.back() += '/';
  }
  if (error) return refuse(lua, "cannot list the folder");
  std::sort(names.begin(), names.end());
  lua_createtable(lua, static_cast<int>(std::min<std::size_t>(names.size(), INT32_MAX)), 0);
  lua_Integer index = 0;
  for (const std::string& name : names) {
    lua_pushlstring(lua, name.data(), name.size());
    lua_rawseti(lua, -2, ++index);
  }
  return 1;
}

int assets_set(lua_State* lua) {
  Mod& mod = mod_of(lua);
  const std::string disc_path(path_argument(lua, 1));
  const std::string file(path_argument(lua, 2));
  const std::optional<fs::path> path = inside_mod(mod, file);
  if (!path) return luaL_error(lua, "mod.assets.set: '%s' is outside the mod's folder", file.c_str());
  AssetLoad load = load_asset(*mod.host_config, *path, disc_path);
  if (!load.bytes) return luaL_error(lua, "mod.assets.set: '%s' %s", disc_path.c_str(), load.error.c_str());
  charge_bytes(lua, load.bytes->size());
  mod.assets.insert_or_assign(disc_path, std::move(load.bytes));
  return 0;
}

int assets_clear(lua_State* lua) {
  Mod& mod = mod_of(lua);
  const std::string_view disc_path = path_argument(lua, 1);
  if (auto it = mod.assets.find(disc_path); it != mod.assets.end()) mod.assets.erase(it);
  return 0;
}
}  // namespace

AssetLoad load_asset(const ModHostConfig& config, const fs::path& file, std::string_view disc_path) {
  std::error_code error;
  const fs::file_status status = fs::symlink_status(file, error);
  if (error || !fs::exists(status)) return {nullptr, "cannot be read"};
  if (fs::is_symlink(status)) return {nullptr, "is a link; a mod's files are never followed"};
  if (!fs::is_regular_file(status)) return {nullptr, "is not a regular file"};
  const auto kind = std::find_if(config.asset_kinds.begin(), config.asset_kinds.end(), [&](const ModAssetKind& k) {
    return disc_path.size() >= k.extension.size() && disc_path.ends_with(k.extension);
  });
  if (kind == config.asset_kinds.end()) return {nullptr, "is not a kind of file a mod may replace"};
  const std::optional<std::uint64_t> disc_size =
      config.disc_file_size ? config.disc_file_size(disc_path) : std::nullopt;
  if (!disc_size) return {nullptr, "is not a file on the disc"};
  const std::uint64_t size = fs::file_size(file, error);
  if (error) return {nullptr, "cannot be read"};
  if (size == 0) return {nullptr, "is empty"};
  if (size > *disc_size)
    return {nullptr, "is larger than the disc's file (" + std::to_string(size) + " > " + std::to_string(*disc_size) +
                         " bytes)"};
  const std::optional<std::string> text = read_file(file, *disc_size);
  if (!text) return {nullptr, "cannot be read"};
  if (!kind->check) return {nullptr, "has no check in the game for " + std::string(kind->extension) + " files"};
  auto bytes = std::make_shared<const std::vector<std::uint8_t>>(text->begin(), text->end());
  std::string refusal = kind->check(*bytes);
  if (!refusal.empty()) return {nullptr, std::move(refusal)};
  return {std::move(bytes), {}};
}

std::optional<std::string> read_assets_folder(Mod& mod) {
  const fs::path assets = mod.folder / "assets";
  std::error_code error;
  const fs::file_status status = fs::symlink_status(assets, error);
  if (error || !fs::exists(status)) {
    mod.assets.clear();
    return std::nullopt;
  }
  if (fs::is_symlink(status)) return "assets/ is a link; a mod's files are never followed";
  if (!fs::is_directory(status)) return "assets is not a folder";
  if (mod.host_config->asset_kinds.empty())
    return "assets/ holds replacements, and the game takes no kind of file to replace";
  std::map<std::string, std::shared_ptr<const std::vector<std::uint8_t>>, std::less<>> found;
  fs::recursive_directory_iterator it(assets, fs::directory_options::none, error);
  for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    std::error_code type_error;
    if (it->is_directory(type_error) && !it->is_symlink(type_error)) continue;
    const std::u8string relative = it->path().lexically_relative(assets).generic_u8string();
    std::string disc_path(relative.begin(), relative.end());
    std::replace(disc_path.begin(), disc_path.end(), '\\', '/');
    AssetLoad load = load_asset(*mod.host_config, it->path(), disc_path);
    if (!load.bytes) return "assets/" + disc_path + " " + load.error;
    found.insert_or_assign(std::move(disc_path), std::move(load.bytes));
  }
  if (error) return "cannot read assets/";
  mod.assets = std::move(found);
  return std::nullopt;
}

std::optional<std::vector<std::uint8_t>> mod_file_bytes(lua_State* lua, std::string_view text, std::uint64_t maximum) {
  const std::optional<fs::path> path = inside_mod(mod_of(lua), text);
  if (!path) return std::nullopt;
  std::error_code error;
  if (!fs::is_regular_file(fs::status(*path, error))) return std::nullopt;
  const std::uint64_t size = fs::file_size(*path, error);
  if (error || size > maximum) return std::nullopt;
  std::ifstream in(*path, std::ios::binary);
  std::vector<std::uint8_t> bytes(size);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size));
  if (!in || static_cast<std::uint64_t>(in.gcount()) != size) return std::nullopt;
  return bytes;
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
