// port/ext/mods/mod_content.cpp: what the mods add to the game's data (items, floors, monster kinds) and the
// extra items the game's item code handles beside the disc's own.
#include "port/ext/mods/mod_content.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>

#include <lauxlib.h>
#include <lua.h>

#include "libquenlor/src/mods/content_ids.h"
#include "port/ext/coop/coop.h"
#include "port/ext/mods/mod_game.h"
#include "port/ext/mods/mod_rules.h"
#include "port/ext/mods/mod_state.h"
#include "port/ext/mods/content_save.h"
#include "port/ext/mods/floor_check.h"
#include "port/ext/settings/settings.h"
#include "src/game/actors/actor_pool.h"
#include "src/game/map/map_load.h"
#include "src/game/menus/menu_resources.h"
#include "src/game/player/player.h"

namespace qv::ext {
namespace {
// Takes in the items, floors and monster kinds that mods add from Lua and answers the game's
// lookups about them. An item or floor row is read and checked, given a lasting number through
// content_ids, and stored in s_content under that number; the lookups below read from there. A
// monster kind is written straight into the current floor's actor definitions instead. Dropping a
// mod erases its items but keeps its floors without an owner, so a floor can be held yet no longer
// offered. The message stone has a fixed id and stands apart from the stored items.
constexpr quenlor::ContentIdRange ITEM_IDS{160, 95}, FLOOR_NUMBERS{6, 16};
constexpr std::uint8_t STONE = 79, STONE_MODEL = 41;
constexpr std::uint64_t MOST_DISC_FILE = 128ull << 20;
// The order is shared by every array of four here: the files read from disc, needs.largest,
// ModFloor::files and the lookup in mod_content_floor_file all use the same index.
const char* const FLOOR_FILES[4] = {"MIX.TIM", "MIXA.DAT", "MIXB.DAT", "SND0.SEQ"};

using SharedBytes = std::shared_ptr<const std::vector<std::uint8_t>>;

struct ModItem {
  std::string owner, name, japanese, description;
  ExtraItem extra;
};

// An empty owner marks a floor whose mod has been dropped; its files, fingerprint and entry cell
// stay usable.
struct ModFloor {
  std::string owner;
  SharedBytes files[4];  // MIX.TIM, MIXA.DAT, MIXB.DAT, SND0.SEQ
  std::uint32_t fingerprint = 0;
  std::uint8_t entry_x = 0, entry_z = 0;
};

// Both optionals are filled on first use: disc_needs by measure_disc when a mod first adds a
// floor, ids by content_ids when a first number is needed.
struct Content {
  std::map<std::uint8_t, ModItem> items;
  std::map<std::uint8_t, ModFloor> floors;
  std::optional<ModFloorNeeds> disc_needs;
  std::optional<quenlor::ContentIds> ids;
};
Content s_content;
// The menu opened by using the stone. extra_item_use sets it, and item_menu_press destroys it once
// the menu gives a non-zero answer.
std::unique_ptr<ItemMenu> s_open_menu;
std::filesystem::path s_ids_file;  // empty: the mods folder's

// Carries its own offer and open functions, which items added by mods leave null; those are used
// through mods_item_used.
const ExtraItem STONE_ITEM{STONE,
                           "MESSAGE STONE",
                           "ことばの いし",
                           "Leave a message on the ground for other players, or see how yours were rated. Offered in a "
                           "coop room, and while Settings, Interface, Online, Messages is on.",
                           STONE_MODEL,
                           messages_stone_offered,
                           messages_stone_open};

quenlor::ContentIds& content_ids() {
  // The path is looked at only when the object is created, so a new path takes effect through
  // mod_content_reset, which also drops the old object.
  if (!s_content.ids) s_content.ids.emplace(s_ids_file.empty() ? mods_dir() / ".content_ids" : s_ids_file);
  return *s_content.ids;
}

// Reading a row's fields: every refusal is a Lua error in the calling mod.
std::string read_text(lua_State* lua, const char* field, int limit) {
  lua_getfield(lua, 1, field);
  std::size_t size = 0;
  // lua_tolstring also accepts a number and turns it into text, so a key of 12 reads as "12". Nil,
  // other types and the empty string are refused.
  const char* text = lua_type(lua, -1) == LUA_TNIL ? nullptr : lua_tolstring(lua, -1, &size);
  if (text == nullptr || size == 0) luaL_error(lua, "qv.content: '%s' must be a string", field);
  // The size is in bytes: the 66 allowed for a Japanese name holds 22 kana at three UTF-8 bytes
  // each.
  if (size > static_cast<std::size_t>(limit))
    luaL_error(lua, "qv.content: '%s' is longer than %d characters", field, limit);
  // Copied before the pop, because Lua guarantees the pointer only while the string is still on
  // the stack.
  std::string value(text, size);
  lua_pop(lua, 1);
  return value;
}

// Only nil counts as absent. A field that is there goes through read_text, so an empty string is
// refused and not taken as left out.
std::optional<std::string> read_optional_text(lua_State* lua, const char* field, int limit) {
  lua_getfield(lua, 1, field);
  const bool absent = lua_isnil(lua, -1);
  lua_pop(lua, 1);
  if (absent) return std::nullopt;
  return read_text(lua, field, limit);
}

std::optional<lua_Integer> read_integer(lua_State* lua, const char* field, lua_Integer most) {
  lua_getfield(lua, 1, field);
  if (lua_isnil(lua, -1)) {
    lua_pop(lua, 1);
    return std::nullopt;
  }
  // Tests the Lua subtype, so 3.0 and "3" are refused although both could be converted.
  if (!lua_isinteger(lua, -1)) luaL_error(lua, "qv.content: '%s' must be an integer", field);
  const lua_Integer value = lua_tointeger(lua, -1);
  lua_pop(lua, 1);
  // As unsigned, a negative number becomes huge, so this one comparison refuses both -1 and
  // anything above most.
  if (static_cast<lua_Unsigned>(value) > static_cast<lua_Unsigned>(most))
    luaL_error(lua, "qv.content: '%s' %I is out of range (%I to %I)", field, value, lua_Integer{0}, most);
  return value;
}

// The number of the calling mod's key, the same in every run; refusals name what is wrong.
std::uint32_t number_for(lua_State* lua, const char* kind, const std::string& key, quenlor::ContentIdRange range,
                         const char* none_text) {
  const std::string_view id = quenlor::mod_id(lua);
  // A "/" in a key would let mod "a" with key "b/c" meet mod "a/b" with key "c".
  if (key.find('/') != std::string::npos) luaL_error(lua, "qv.content: a key may not hold '/': '%s'", key.c_str());
  if (!quenlor::content_plain_name(id))
    luaL_error(lua, "qv.content: the mod's id '%s' is not a plain name, so what it adds cannot be numbered",
               std::string(id).c_str());
  // The number belongs to the mod and key together: mod "a" with key "b" asks for "a/b", and
  // asking again gives the same number.
  const std::optional<std::uint32_t> number = content_ids().assign(kind, std::string(id) + "/" + key, range);
  // none_text is a format string and must take a string and then an int, the key and the size of
  // the range.
  if (!number) luaL_error(lua, none_text, key.c_str(), static_cast<int>(range.count));
  return *number;
}

// Tests bytes against a short ASCII list, so any accented or Japanese letter fails. An empty name
// would pass, but read_text has refused it already.
bool capitals(const std::string& name) {
  for (const char c : name)
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' || c == '\'' || c == '-' || c == '.'))
      return false;
  return true;
}

int content_item(lua_State* lua) {
  luaL_checktype(lua, 1, LUA_TTABLE);
  const std::string key = read_text(lua, "key", 40);
  const std::string name = read_text(lua, "name", 22);
  if (!capitals(name))
    luaL_error(lua, "qv.content: an item's name is capitals, digits, spaces and ' - . only: '%s'", name.c_str());
  const std::string japanese = read_optional_text(lua, "japanese", 66).value_or("");
  const std::string description = read_optional_text(lua, "description", 200).value_or("");
  // The limit of 79 lets the value fit a byte; the name test after it turns down numbers in that
  // range that have no disc item.
  const auto model = static_cast<std::uint8_t>(read_integer(lua, "model_item", 79).value_or(STONE_MODEL));
  if (item_english_name(model).empty()) luaL_error(lua, "qv.content: model_item %d is not a disc item", model);
  // Asked for after the name, texts and model have passed, so a row refused for one of those takes
  // no id.
  const auto id = static_cast<std::uint8_t>(number_for(
      lua, "item", key, ITEM_IDS, "qv.content: no item id for '%s': the key must be a plain name, and %d ids are all there are"));
  // Adding the same key again reaches the same record and overwrites it, which lets a mod run its
  // script a second time.
  ModItem& item = s_content.items[id];
  item.owner = quenlor::mod_id(lua);
  item.name = name;
  item.japanese = japanese.empty() ? name : japanese;
  item.description = description;
  // Built from the record's own strings, not the locals, so those must be assigned first.
  item.extra = ExtraItem{id, item.name, item.japanese, item.description, model, nullptr, nullptr};
  // Both price entries get the same value. Leaving out buy or sell keeps whatever the table held,
  // and since the tables lie outside s_content, dropping the mod does not put them back.
  if (const std::optional<lua_Integer> buy = read_integer(lua, "buy", 65535))
    item_buy_prices[id][0] = item_buy_prices[id][1] = static_cast<std::uint16_t>(*buy);
  if (const std::optional<lua_Integer> sell = read_integer(lua, "sell", 65535))
    item_sell_prices[id][0] = item_sell_prices[id][1] = static_cast<std::uint16_t>(*sell);
  lua_pushinteger(lua, id);
  return 1;
}

std::optional<std::vector<std::uint8_t>> disc_file(const std::string& path) {
  DataFile file;
  if (data_file_open_disc(&file, path.c_str()) != FileResult::Ok) return std::nullopt;
  std::vector<std::uint8_t> bytes;
  const FileResult read = data_file_read(&file, bytes, MOST_DISC_FILE);
  // Closed before the result of the read is looked at, so a failed read does not leave the file
  // open.
  data_file_close(&file);
  if (read != FileResult::Ok) return std::nullopt;
  return bytes;
}

// The disc's own floors measured once; false (with a console line) when they cannot be.
bool measure_disc() {
  if (s_content.disc_needs) return true;
  // Gathered in a local and stored once all five floors and the object data have been read. A
  // failure part way leaves disc_needs empty, and the next call starts from the first floor again.
  ModFloorNeeds needs;
  for (int n = 1; n <= 5; ++n) {
    std::optional<std::vector<std::uint8_t>> files[4];
    bool missing = false;
    for (int f = 0; f < 4; ++f) {
      files[f] = disc_file("QV/B" + std::to_string(n) + "/" + FLOOR_FILES[f]);
      missing = missing || !files[f];
    }
    if (missing) {
      std::printf("[mods] cannot read the disc's floor %d\n", n);
      return false;
    }
    if (const auto refusal = mod_floor_needs_add(needs, {*files[0], *files[1], *files[2], *files[3]})) {
      std::printf("[mods] the disc's floor %d: %s\n", n, refusal->c_str());
      return false;
    }
  }
  const std::optional<std::vector<std::uint8_t>> com = disc_file("QV/COM/COM.DAT");
  if (!com || !mod_floor_needs_read_objects(needs, *com)) return false;
  s_content.disc_needs = needs;
  return true;
}

std::uint32_t fingerprint(const SharedBytes (&files)[4]) {
  // FNV-1a over the four files in order, where unsigned wraparound is part of the method. The
  // value is compared with saved ones, so changing the order or the constants would make each
  // saved floor look changed.
  std::uint32_t hash = 2166136261u;
  for (const SharedBytes& file : files)
    for (const std::uint8_t byte : *file) hash = (hash ^ byte) * 16777619u;
  return hash;
}

int content_floor(lua_State* lua) {
  luaL_checktype(lua, 1, LUA_TTABLE);
  const std::string key = read_text(lua, "key", 40);
  std::string folder = read_text(lua, "folder", 200);
  // read_text refuses an empty string, so back() has a character to read. "maps/one" becomes
  // "maps/one/", ready for a file name.
  if (folder.back() != '/') folder += '/';
  const std::optional<lua_Integer> entry_x = read_integer(lua, "entry_x", 99);
  const std::optional<lua_Integer> entry_z = read_integer(lua, "entry_z", 99);
  if (!entry_x || !entry_z)
    luaL_error(lua, "qv.content: a floor needs entry_x and entry_z, the cell a warp with none arrives at");
  const bool measured = measure_disc();
  // Flushed before the error below, which leaves the function, so that the console lines from
  // measure_disc come out first.
  std::fflush(stdout);
  if (!measured) luaL_error(lua, "qv.content: the disc's own floors cannot be read to check this one against");
  const ModFloorNeeds& needs = *s_content.disc_needs;
  SharedBytes files[4];
  for (int f = 0; f < 4; ++f) {
    // Each file is limited to the largest of the same kind on the disc, so a MIX.TIM is held to
    // the MIX.TIM limit and not to a shared one.
    auto bytes = quenlor::mod_file_bytes(lua, folder + FLOOR_FILES[f], needs.largest[f]);
    if (!bytes)
      luaL_error(lua, "qv.content: %s%s is missing, or larger than the disc's largest", folder.c_str(), FLOOR_FILES[f]);
    files[f] = std::make_shared<const std::vector<std::uint8_t>>(std::move(*bytes));
  }
  const auto x = static_cast<std::uint8_t>(*entry_x), z = static_cast<std::uint8_t>(*entry_z);
  if (const auto refusal = mod_floor_refusal({*files[0], *files[1], *files[2], *files[3]}, needs, x, z))
    luaL_error(lua, "qv.content: floor '%s': %s", key.c_str(), refusal->c_str());
  const std::uint32_t print = fingerprint(files);
  // The number is asked for after all four files have been read and checked, so a refused floor
  // takes none.
  const auto floor = static_cast<std::uint8_t>(
      number_for(lua, "floor", key, FLOOR_NUMBERS,
                 "qv.content: no floor number for '%s': the key must be a plain name, and %d floors are all there are"));
  const auto held = s_content.floors.find(floor);
  // Compares with the floor already held in this run, including one whose mod was dropped and is
  // now back. A floor not held yet does not count as changed.
  const bool changed = held != s_content.floors.end() && held->second.fingerprint != print;
  // Refused before anything is stored, so the player's floor keeps the files and records it was
  // loaded with.
  if (changed && player_state.progress_state.current_floor == floor)
    luaL_error(lua, "qv.content: floor '%s' changed while the player is on it; leave it first", key.c_str());
  std::uint32_t& saved = saved_floor_fingerprints()[floor - FLOOR_NUMBERS.first];
  // The saved state of a floor fits only the files it was made with, so it is cleared when they
  // differ, either from those held now or from the saved fingerprint. With the same files the
  // state is kept. Floor 8 uses index 8 - 6 = 2.
  if (changed || saved != print) std::memset(&map_mod_floor_records[floor - FLOOR_NUMBERS.first], 0, sizeof(QvMapSavedFloor));
  saved = print;
  ModFloor& record = s_content.floors[floor];
  // Setting the owner again makes a floor offered once more after its mod had been dropped.
  record.owner = quenlor::mod_id(lua);
  for (int f = 0; f < 4; ++f) record.files[f] = files[f];
  record.fingerprint = print;
  record.entry_x = x;
  record.entry_z = z;
  lua_pushinteger(lua, floor);
  return 1;
}
}  // namespace

int mod_content_monster(lua_State* lua) {
  ModGameState& state = mod_game_state();
  if (state.last_floor == 0) return luaL_error(lua, "qv.content.monster needs a floor loaded");
  const lua_Integer base = luaL_checkinteger(lua, 1);
  // The unsigned comparison refuses negative numbers as well as those above 31, before base is
  // used as an index.
  if (static_cast<lua_Unsigned>(base) > 31 || !state.kinds_on_floor[base])
    return luaL_error(lua, "kind %I is not on this floor", base);
  // Takes the lowest free kind from 12 up and never one below it: with 12 and 13 in use the new
  // kind is 14.
  int kind = 12;
  while (kind < QV_ACTOR_DEFINITION_COUNT && state.kinds_on_floor[kind]) ++kind;
  if (kind == QV_ACTOR_DEFINITION_COUNT)
    return luaL_error(lua, "this floor's %d monster kinds are all in use", QV_ACTOR_DEFINITION_COUNT);
  // The new kind starts as a copy of the base entry. Marking it in use afterwards makes the next
  // call pick another.
  actor_state.definitions.entries[kind] = actor_state.definitions.entries[base];
  state.kinds_on_floor[kind] = true;
  rules_definition_added(kind);
  lua_pushinteger(lua, kind);
  return 1;
}

std::vector<quenlor::ModFunction> mod_content_functions() {
  return {
      {"item", "fun(row: table): integer",
       "Adds an item: key, name (capitals), optional japanese, description, model_item (a disc item's id), buy and "
       "sell. Its id.",
       content_item},
      {"floor", "fun(row: table): integer",
       "Adds a floor from a folder of the mod's holding MIX.TIM, MIXA.DAT, MIXB.DAT and SND0.SEQ: key, folder, "
       "entry_x, entry_z. Its number, for qv.warp.",
       content_floor},
  };
}

// While a coop world is in play each added item is reported as unknown, whatever is stored. The
// pointer leads into the map, so do not keep it across mod_content_forget or mod_content_reset.
const ExtraItem* mod_content_item(std::uint8_t id) {
  if (coop_world_in_play()) return nullptr;
  const auto it = s_content.items.find(id);
  return it == s_content.items.end() ? nullptr : &it->second.extra;
}

const ExtraItem* extra_item(std::uint8_t id) {
  // The stone is answered before the coop test inside mod_content_item, so it stays known in a
  // coop world.
  if (id == STONE) return &STONE_ITEM;
  return id >= ITEM_IDS.first ? mod_content_item(id) : nullptr;
}

void mod_content_forget(std::string_view id) {
  std::erase_if(s_content.items, [id](const auto& entry) { return entry.second.owner == id; });
  // Floors are kept so that a player on one, or a save made there, still finds its files and entry
  // cell; clearing the owner only stops it being offered.
  for (auto& [number, floor] : s_content.floors)
    if (floor.owner == id) floor.owner.clear();
}

void mod_content_reset(std::filesystem::path ids_file) {
  // Also drops the id table and the disc measurements, so the next use opens ids_file and measures
  // the disc again.
  s_content = {};
  s_open_menu.reset();
  s_ids_file = std::move(ids_file);
}

// Needs an owner, whereas the held, fingerprint and file lookups below also answer for a floor
// whose mod is gone.
bool mod_content_floor_offered(std::uint8_t floor) {
  const auto it = s_content.floors.find(floor);
  return it != s_content.floors.end() && !it->second.owner.empty();
}

std::optional<std::pair<std::uint8_t, std::uint8_t>> mod_content_floor_held(std::uint8_t floor) {
  const auto it = s_content.floors.find(floor);
  if (it == s_content.floors.end()) return std::nullopt;
  return std::pair{it->second.entry_x, it->second.entry_z};
}

std::optional<std::uint32_t> mod_content_floor_fingerprint(std::uint8_t floor) {
  const auto it = s_content.floors.find(floor);
  if (it == s_content.floors.end()) return std::nullopt;
  return it->second.fingerprint;
}

ReplacementBytes mod_content_floor_file(const std::string& path) {
  // Added floors use a letter where the disc's use a digit, so "QV/B1/" is left alone. The length
  // test comes first so that path[4] and path[5] exist and a name follows.
  if (path.size() < 7 || path.compare(0, 4, "QV/B") != 0 || path[4] < 'A' || path[4] > 'P' || path[5] != '/') return {};
  // A stands for floor 6 and P for 21: "QV/BC/MIX.TIM" gives 2 + 6 = floor 8. The rest must equal
  // one of the four names exactly, case included.
  const auto it = s_content.floors.find(static_cast<std::uint8_t>(path[4] - 'A' + 6));
  if (it == s_content.floors.end()) return {};
  const std::string_view rest = std::string_view(path).substr(6);
  for (int f = 0; f < 4; ++f)
    if (rest == FLOOR_FILES[f]) return it->second.files[f];
  return {};
}

}  // namespace qv::ext

namespace qv {
std::uint8_t extra_item_model(std::uint8_t item) {
  if (item == ext::STONE) return ext::STONE_MODEL;
  if (const ext::ExtraItem* extra = ext::mod_content_item(item)) return extra->model_item;
  // An id from 160 up with no item behind it, because its mod is gone or a coop world is in play,
  // borrows the stone's model 41. A disc item is its own model, so 12 gives 12.
  return item >= ext::ITEM_IDS.first ? ext::STONE_MODEL : item;
}

// Goes by number alone, so it is true for an id in the range that no mod has claimed;
// extra_item_named asks whether an item is there.
bool extra_item_is(std::uint8_t item) { return item == ext::STONE || (item >= 160 && item <= 254); }

bool extra_item_named(int value) {
  // The range is tested on the int before the cast, since 416 would narrow to 160.
  return value >= 160 && value <= 254 && ext::mod_content_item(static_cast<std::uint8_t>(value)) != nullptr;
}

std::vector<std::uint8_t> extra_items_stocked(std::span<const std::uint8_t> counts) {
  std::vector<std::uint8_t> items;
  // Stops at the end of counts if that is shorter than the range. Ids come out in rising order,
  // and one that is stocked but has no item now is left out without changing its count.
  for (std::size_t id = 160; id <= 254 && id < counts.size(); ++id)
    if (counts[id] != 0 && ext::mod_content_item(static_cast<std::uint8_t>(id)) != nullptr)
      items.push_back(static_cast<std::uint8_t>(id));
  return items;
}

std::string extra_item_name(std::uint8_t item, Language language) {
  const ext::ExtraItem* extra = ext::extra_item(item);
  if (extra == nullptr) return {};
  return std::string(language == Language::Japanese ? extra->japanese : extra->name);
}

std::vector<std::uint8_t> extra_items_offered() {
  if (ext::messages_stone_offered()) return {ext::STONE};
  return {};
}

std::uint8_t extra_item_use(std::uint8_t item) {
  // For a mod's item the answer of mods_item_used decides: true closes the menus, false stays in
  // the list.
  if (item >= 160 && item <= 254) return mods_item_used(item) ? EXTRA_ITEM_CLOSE_MENUS : EXTRA_ITEM_STAY_IN_LIST;
  if (item == ext::STONE) {
    // make_menu may give nothing, in which case the list stays up and no menu is held.
    ext::s_open_menu = ext::STONE_ITEM.make_menu();
    return ext::s_open_menu ? EXTRA_ITEM_MENU_OPENED : EXTRA_ITEM_STAY_IN_LIST;
  }
  return EXTRA_ITEM_CLOSE_MENUS;
}

std::uint8_t item_menu_press(ItemMenuKey key) {
  // With no menu open the answer is 1, non-zero like that of a menu that has finished, so the
  // caller does not wait on it.
  if (!ext::s_open_menu) return 1;
  const std::uint8_t answer = ext::s_open_menu->press(key);
  // The answer was copied first because this destroys the menu that gave it.
  if (answer != 0) ext::s_open_menu.reset();
  return answer;
}

ItemMenuPage item_menu_page(Language language) {
  return ext::s_open_menu ? ext::s_open_menu->page(language) : ItemMenuPage{};
}

std::uint16_t mod_floor_entry(std::int32_t floor) {
  // Floors 6 to 21 pass, and testing before the cast keeps 262 from being taken for floor 6.
  if (floor < 6 || floor > 21) return 0;
  const auto held = ext::mod_content_floor_held(static_cast<std::uint8_t>(floor));
  // The x cell is the low byte and the z cell the high one: x 12 and z 34 give 34 * 256 + 12 =
  // 8716.
  return held ? static_cast<std::uint16_t>(held->first | (held->second << 8)) : 0;
}
}  // namespace qv
