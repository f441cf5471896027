// libquenlor/src/mods/mod_manifest.cpp: reads a mod's mod.json, its API version and its file rules.
#include <cstdio>
#include <memory>
#include <system_error>

#include "libquenlor/src/json_owner.h"
#include "libquenlor/src/mods/mods_internal.h"
#include "libquenlor/src/printable_text.h"

namespace quenlor {
namespace {
// Decimal digits into a 32-bit number; advances `at`. None without a digit or on overflow.
std::optional<std::uint32_t> read_number(std::string_view text, std::size_t& at) {
  // Kept to tell "no digit" from the number 0: "0" moves `at` on by one, "x" leaves it where it
  // began.
  const std::size_t begin = at;
  std::uint64_t value = 0;
  while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
    value = value * 10 + static_cast<std::uint64_t>(text[at] - '0');
    // Tested after each digit, so the value is at most 4294967295 before the next one and ten
    // times that cannot overflow 64 bits. "4294967296" is refused at its last digit, and the cast
    // below loses nothing.
    if (value > 0xFFFFFFFFu) return std::nullopt;
    ++at;
  }
  if (at == begin) return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

// Whether JSON arrays and objects nest deeper than `limit` (brackets inside strings aside).
bool nests_deeper(std::string_view text, int limit) {
  int depth = 0;
  bool in_string = false, escaped = false;
  for (const char c : text) {
    if (in_string) {
      // Reads `escaped` as the previous character left it, so it must come before the update
      // below. After two backslashes the second one clears the flag, and the quote that follows
      // ends the string.
      in_string = escaped || c != '"';
      escaped = !escaped && c == '\\';
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      // Both kinds of bracket share one depth, and whether they match is left to the parser. With
      // a limit of 2, "[[[" is refused at its third bracket.
      if (++depth > limit) return true;
    } else if ((c == ']' || c == '}') && depth > 0) {
      // Stray closing brackets never take the depth below zero, where they would hide the levels
      // opened after them.
      --depth;
    }
  }
  return false;
}

// Why a read mod.json text is not a JSON object, for the log; the parsed root otherwise.
Json parse_manifest(std::string_view text, std::string& why) {
  // The checks run in this order so that each fault gets its own reason, and cJSON is given only
  // non-empty UTF-8 within its nesting limit. `why` is written only when null is returned.
  if (text.empty()) {
    why = "the file is empty";
    return nullptr;
  }
  if (text.starts_with("\xEF\xBB\xBF")) {
    why = "it begins with a byte-order mark; save it as UTF-8 without one";
    return nullptr;
  }
  if (const std::size_t valid = utf8_valid_length(text); valid < text.size()) {
    why = "not UTF-8 at byte " + std::to_string(valid);
    return nullptr;
  }
  // cJSON refuses such a text as well, but would report it as an ordinary syntax error.
  if (nests_deeper(text, CJSON_NESTING_LIMIT)) {
    why = "nested deeper than " + std::to_string(CJSON_NESTING_LIMIT) + " levels";
    return nullptr;
  }
  Json root(cJSON_ParseWithLength(text.data(), text.size()));
  if (!root) {
    // cJSON keeps this pointer globally, so it is checked to lie within this text before an offset
    // is taken from it. Otherwise the reason is given without a byte.
    const char* at = cJSON_GetErrorPtr();
    const bool inside = at && at >= text.data() && at <= text.data() + text.size();
    why = "not valid JSON" +
          (inside ? " at byte " + std::to_string(at - text.data()) : std::string());
  } else if (!cJSON_IsObject(root.get())) {
    why = cJSON_IsArray(root.get())    ? "it holds an array"
          : cJSON_IsString(root.get()) ? "it holds a string"
          : cJSON_IsNumber(root.get()) ? "it holds a number"
          : cJSON_IsBool(root.get())   ? "it holds a boolean"
                                       : "it holds null";
    // Freed here so that a root that is not null is always an object, which is all read_manifest
    // tests for.
    root.reset();
  }
  return root;
}

// A member that is a non-empty string, else none.
const char* text_member(const cJSON* root, const char* name) {
  // A missing member gives null, which cJSON_IsString answers with false. The text returned
  // belongs to the root and must be copied while the root lives.
  const cJSON* value = cJSON_GetObjectItemCaseSensitive(root, name);
  return cJSON_IsString(value) && value->valuestring[0] ? value->valuestring : nullptr;
}
}  // namespace

// The size is written out: a seventh entry does not compile until it is raised, and a removed one
// would leave an empty entry at the end.
const ModCallbackName callback_names[6] = {
    {ModCallback::on_load, "on_load", "", "After the script runs, on every (re)load."},
    {ModCallback::on_update, "on_update", "on_frame",
     "Once per game update: read and change game state here."},
    {ModCallback::on_draw, "on_draw", "", "Once per displayed frame: draw, do not change game state."},
    {ModCallback::on_settings, "on_settings", "", "While the mod's settings are shown in the Mods panel."},
    {ModCallback::on_unload, "on_unload", "", "Before a reload, or when the mod is disabled."},
    {ModCallback::on_between_updates, "on_between_updates", "",
     "Between two world updates, where no menu or script holds the game: the place for calls that "
     "change state."},
};

std::optional<std::string> read_file(const std::filesystem::path& path, std::uint64_t limit) {
  std::error_code error;
  const std::uint64_t size = std::filesystem::file_size(path, error);
  // Refused before anything is allocated, so the resize below is bounded by the limit.
  if (error || size > limit) return std::nullopt;
  std::unique_ptr<std::FILE, FileClose> file(std::fopen(path.c_str(), "rb"));
  if (!file) return std::nullopt;
  std::string bytes;
  bytes.resize(static_cast<std::size_t>(size));
  std::size_t have = std::fread(bytes.data(), 1, bytes.size(), file.get());
  if (std::ferror(file.get())) return std::nullopt;
  // A file that shrank since its size was taken gives the bytes that were there.
  bytes.resize(have);
  // A file that grew since its size was taken is read on, but never past the limit plus one.
  char chunk[65536];
  // Reading exactly the expected bytes does not set the end-of-file mark, so at least one more
  // read is tried here to find the end or further bytes.
  while (!std::feof(file.get())) {
    // With a limit of 100 and 100 bytes held, the room is 1: one byte more proves the file too
    // large, without reading the rest of it. Once that byte is in, `want` is 0 and the loop ends.
    const std::uint64_t room = limit + 1 - bytes.size();
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(sizeof chunk, room));
    if (want == 0) break;
    const std::size_t got = std::fread(chunk, 1, want, file.get());
    if (std::ferror(file.get())) return std::nullopt;
    bytes.append(chunk, got);
    if (got == 0) break;
  }
  if (bytes.size() > limit) return std::nullopt;
  return bytes;
}

// Turns the folder's fault into a reason for the log. Of the two flags, the first is set only for
// a missing file and the second only for a path that mod_path_elements refuses, in which case the
// folder is not touched.
ModFileRead read_mod_file(const ModFolder& folder, std::string_view path, std::uint64_t limit) {
  const std::optional<std::vector<std::string>> elements = mod_path_elements(path);
  if (!elements) return {std::nullopt, false, true, "outside the mod's folder"};
  std::string bytes;
  const ModPathStatus read = folder.read(*elements, limit, bytes);
  switch (read.fault) {
    case ModPathFault::none:
      return {std::move(bytes), false, false, {}};
    case ModPathFault::missing:
      return {std::nullopt, true, false, "missing"};
    case ModPathFault::link:
      return {std::nullopt, false, false, mod_link_text(read)};
    case ModPathFault::not_file:
      return {std::nullopt, false, false, "not a regular file"};
    case ModPathFault::too_large:
      return {std::nullopt, false, false, "larger than " + std::to_string(limit) + " bytes"};
    // Listed rather than left to a default, so that a compiler that warns about unhandled
    // enumerators points here when a fault is added.
    case ModPathFault::not_folder:
    case ModPathFault::refused:
    case ModPathFault::failed:
      break;
  }
  return {std::nullopt, false, false, "cannot be read"};
}

// "2" gives 2.0 and "2.1" gives 2.1. "2.1.7" also gives 2.1, as nothing after the second dot is
// read. "2.", ".1" and "2.1x" give none.
std::optional<ApiVersion> parse_api_version(std::string_view text) {
  std::size_t at = 0;
  const std::optional<std::uint32_t> major = read_number(text, at);
  if (!major) return std::nullopt;
  if (at == text.size()) return ApiVersion{*major, 0};
  if (text[at] != '.') return std::nullopt;
  ++at;
  const std::optional<std::uint32_t> minor = read_number(text, at);
  if (!minor) return std::nullopt;
  if (at != text.size() && text[at] != '.') return std::nullopt;
  return ApiVersion{*major, *minor};
}

// Changes only the ASCII letters, whatever the locale. The bytes of longer UTF-8 characters pass
// through as they are.
std::string ascii_lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// Compares without regard to ASCII case, so "Main.LUA" and "MOD.JSON" both count, in whatever
// folder they lie.
bool reloads_mod(const std::filesystem::path& path) {
  return ascii_lower(path.extension().string()) == ".lua" ||
         ascii_lower(path.filename().string()) == "mod.json";
}

// Compares the whole path, not its last element: "Assets" matches, "sub/assets" does not.
bool is_assets_name(const std::filesystem::path& path) { return ascii_lower(path.string()) == "assets"; }

// Puts the defaults in first, so that a member taken out of mod.json does not keep its old value
// on a later read. `mod.error` is written only when the manifest is refused, and otherwise stays
// as it was.
void read_manifest(Mod& mod) {
  const std::u8string folder_name = mod.folder.filename().u8string();
  mod.id.assign(folder_name.begin(), folder_name.end());
  mod.name = mod.id;
  mod.version.clear();
  mod.author.clear();
  mod.description.clear();
  mod.api_version.clear();
  mod.menu.clear();
  mod.menu_error.clear();
  mod.entry = "main.lua";
  mod.default_enabled = false;
  mod.enhancement = false;
  const ModFolder folder(mod.folder);
  // A mod without a mod.json is no error: it keeps its folder's name as id and "main.lua" as
  // entry.
  if (!folder.opened() ||
      folder.status(std::vector<std::string>{"mod.json"}).fault == ModPathFault::missing)
    return;
  ModFileRead read = read_mod_file(folder, "mod.json", MOD_MANIFEST_LIMIT);
  const std::optional<std::string>& text = read.text;
  // Holds the read's reason when there is no text. When there is one, parse_manifest fills it
  // instead, so the log line below serves both cases.
  std::string why = std::move(read.why);
  const Json root = text ? parse_manifest(*text, why) : nullptr;
  if (!root) {
    mod.error = "mod.json is not a JSON object";
    log_mods(mod.id + ": " + mod.error + " (" + why + ")");
    return;
  }
  if (const char* id = text_member(root.get(), "id")) mod.id = id;
  // Set again after the id, so that a manifest with an id but no name shows that id and not the
  // folder's name.
  mod.name = mod.id;
  if (const char* name = text_member(root.get(), "name")) mod.name = name;
  if (const char* version = text_member(root.get(), "version")) mod.version = version;
  if (const char* author = text_member(root.get(), "author")) mod.author = author;
  if (const char* description = text_member(root.get(), "description")) mod.description = description;
  if (const char* entry = text_member(root.get(), "entry")) mod.entry = entry;
  if (const char* api = text_member(root.get(), "api_version")) mod.api_version = api;
  // Only a JSON true switches these on. A missing member, 1 or "true" counts as false.
  mod.default_enabled = cJSON_IsTrue(cJSON_GetObjectItemCaseSensitive(root.get(), "default_enabled"));
  mod.enhancement = cJSON_IsTrue(cJSON_GetObjectItemCaseSensitive(root.get(), "enhancement"));
  // Parses the same text a second time, after parse_manifest has checked its encoding and depth. A
  // faulty menu is reported in `menu_error` alone, and the fields above stay as read.
  ModMenuParse menu = mod_menu_parse(*text);
  mod.menu = std::move(menu.rows);
  mod.menu_error = std::move(menu.error);
}
}  // namespace quenlor
