// libquenlor/src/raw/raw.cpp: qv.raw: the game's globals read and written by path, every write checked first.
//
// Structs and arrays reach Lua as proxies: a global's index and up to 16 steps, resolved afresh on
// every access, so a proxy never holds a pointer into game memory.
#include <cstring>

#include <lauxlib.h>
#include <lua.h>

#include "libquenlor/src/raw/raw_host.h"
#include "libquenlor/src/raw/raw.h"

namespace quenlor {
namespace {
constexpr const char* PROXY_KEY = "quenlor.raw.proxy";
constexpr std::uint64_t STEP_LIMIT = 16;
constexpr std::uint64_t INDEX_STEP = 1;
constexpr std::uint64_t PATH_INDEX_LIMIT = 1000000000;

struct Proxy {
  std::uint64_t global;
  std::uint64_t steps[STEP_LIMIT];  // bit 0 of byte 0: an array index; bytes 4 to 7: the index or field position
  std::uint64_t count;
};
static_assert(sizeof(Proxy) == 144);

std::uint64_t make_step(bool index, std::uint32_t number) {
  return (static_cast<std::uint64_t>(number) << 32) | (index ? INDEX_STEP : 0);
}
bool step_is_index(std::uint64_t step) { return (step & INDEX_STEP) != 0; }
std::uint32_t step_number(std::uint64_t step) { return static_cast<std::uint32_t>(step >> 32); }

struct Place {
  const RawLayer* layer = nullptr;
  std::uint64_t global = 0;
  std::uint64_t steps[STEP_LIMIT];  // the first `count` are in use
  std::uint64_t count = 0;
  const RawType* type = nullptr;
  void* address = nullptr;
  RawRange range;
  std::string_view read_only;
  std::uint64_t read_only_depth = 0;
};

// The global's name, then ".field" or "[i]" for each of the first n steps.
std::string path_text(const Place& place, std::uint64_t n) {
  const RawGlobal& global = place.layer->globals[place.global];
  std::string text(global.name);
  const RawType* type = global.type;
  for (std::uint64_t i = 0; i < n && i < place.count; ++i) {
    const std::uint32_t number = step_number(place.steps[i]);
    if (step_is_index(place.steps[i])) {
      text += '[';
      text += std::to_string(number);
      text += ']';
      type = type->element;
    } else {
      const RawField& field = type->fields[number];
      text += ".";
      text += field.name;
      type = field.type;
    }
  }
  return text;
}

Place place_of_global(const RawLayer& layer, std::uint64_t index) {
  Place place;
  place.layer = &layer;
  place.global = index;
  const RawGlobal& global = layer.globals[index];
  place.type = global.type;
  place.address = global.address();
  if (global.limits.has_range) place.range = raw_intersect(place.range, global.limits.range);
  place.read_only = global.limits.read_only;
  return place;
}

std::optional<std::uint64_t> find_global(const RawLayer& layer, std::string_view name) {
  for (std::uint64_t i = 0; i < layer.globals.size(); ++i)
    if (layer.globals[i].name == name) return i;
  return std::nullopt;
}

// One step by index: the error text, empty when the place moved on.
std::string step_index(Place& place, std::uint64_t index) {
  if (place.type->kind != RawKind::array) return path_text(place, place.count) + " is not an array";
  if (index >= place.type->count)
    return path_text(place, place.count) + "[" + std::to_string(index) + "] is past the end (" +
           std::to_string(place.type->count) + " elements)";
  if (place.count >= STEP_LIMIT) return "path too deep";
  place.steps[place.count++] = make_step(true, static_cast<std::uint32_t>(index));
  place.address = place.type->element_at(place.address, index);
  place.type = place.type->element;
  return {};
}

void enter_field(Place& place, std::uint64_t position) {
  const RawField& field = place.type->fields[position];
  place.steps[place.count++] = make_step(false, static_cast<std::uint32_t>(position));
  place.address = field.accessor(place.address);
  place.type = field.type;
  if (field.limits.has_range) place.range = raw_intersect(place.range, field.limits.range);
  if (place.read_only.empty() && !field.limits.read_only.empty()) {
    place.read_only = field.limits.read_only;
    place.read_only_depth = place.count;
  }
}

std::string step_field(Place& place, std::string_view name) {
  if (place.type->kind != RawKind::structure) return path_text(place, place.count) + " is not a struct";
  for (std::uint64_t i = 0; i < place.type->fields.size(); ++i) {
    if (place.type->fields[i].name != name) continue;
    if (place.count >= STEP_LIMIT) return "path too deep";
    enter_field(place, i);
    return {};
  }
  return path_text(place, place.count) + " has no field '" + std::string(name) + "'";
}

Place resolve_proxy(const RawLayer& layer, const Proxy& proxy) {
  Place place = place_of_global(layer, proxy.global);
  for (std::uint64_t i = 0; i < proxy.count && i < STEP_LIMIT; ++i) {
    const std::uint32_t number = step_number(proxy.steps[i]);
    if (step_is_index(proxy.steps[i])) step_index(place, number);
    else enter_field(place, number);
  }
  return place;
}

std::string place_name(const void* object) {
  const Place& place = *static_cast<const Place*>(object);
  return path_text(place, place.count);
}

std::string composite_text(const Place& place) {
  return path_text(place, place.count) + (place.type->kind == RawKind::structure ? " is a struct" : " is an array") +
         ", not a value";
}

std::string write_place(const Place& place, const RawValue& given) {
  if (!raw_is_leaf(*place.type)) return composite_text(place);
  if (!place.read_only.empty())
    return path_text(place, place.read_only_depth) + " is read-only: " + std::string(place.read_only);
  const RawValue value = raw_as_kind(*place.type, given);
  std::string error = raw_leaf_error(*place.type, place.range, value, {&place, place_name});
  if (!error.empty()) return error;
  place.type->store(place.address, value);
  if (place.layer->written) place.layer->written(place.layer->globals[place.global]);
  return {};
}

// Lua side.

template <ModLuaFunction F>
int guarded(lua_State* lua) {
  return call_guarded(lua, F);
}


const RawLayer& layer_of(lua_State* lua) {
  return *static_cast<const RawLayer*>(lua_touserdata(lua, lua_upvalueindex(1)));
}

void push_place(lua_State* lua, const Place& place) {
  if (raw_is_leaf(*place.type)) {
    raw_push_value(lua, place.type->load(place.address));
    return;
  }
  Proxy* proxy = static_cast<Proxy*>(lua_newuserdatauv(lua, sizeof(Proxy), 0));
  std::memset(proxy, 0, sizeof(Proxy));
  proxy->global = place.global;
  std::memcpy(proxy->steps, place.steps, 8 * place.count);
  proxy->count = place.count;
  lua_pushvalue(lua, lua_upvalueindex(2));
  lua_setmetatable(lua, -2);
}

// Marks a proxy's metatable (the shared one, or a proxy's own); and keys, in a proxy's own metatable,
// the table of its children. Lua code can make neither key nor give a userdata a metatable.
const char PROXY_MARK = 0;
const char CHILDREN_MARK = 0;

// Proxies never change, so the one made for a global's name is kept and handed out again: most
// reads then make no garbage. The globals' cache holds its proxies weakly. A proxy that was asked
// for a struct or an array gets a metatable of its own whose __index is the table of the children
// made so far: Lua reads them from there without a call, and asks proxy_index (the table's own
// __index) only for a value or a child not made yet.

// Keeps the global's proxy on the top of the stack under the name at `key`.
void keep_global(lua_State* lua, int cache, int key) {
  if (lua_type(lua, -1) != LUA_TUSERDATA || lua_type(lua, key) == LUA_TNIL) return;
  lua_pushvalue(lua, key);
  lua_pushvalue(lua, -2);
  lua_rawset(lua, cache);
}

// Gives the proxy at `proxy` a metatable of its own: the shared one's fields, and its children's
// table as __index.
void give_children_table(lua_State* lua, int proxy) {
  luaL_checkstack(lua, 6, "a raw proxy's children");
  lua_createtable(lua, 0, 10);
  lua_pushvalue(lua, lua_upvalueindex(2));
  lua_pushnil(lua);
  while (lua_next(lua, -2) != 0) {
    lua_pushvalue(lua, -2);
    lua_insert(lua, -2);
    lua_rawset(lua, -5);
  }
  lua_pop(lua, 1);
  lua_createtable(lua, 0, 2);
  lua_pushvalue(lua, proxy);
  lua_rawsetp(lua, -2, &PROXY_MARK);
  lua_pushvalue(lua, lua_upvalueindex(4));
  lua_setmetatable(lua, -2);
  lua_pushvalue(lua, -1);
  lua_rawsetp(lua, -3, &CHILDREN_MARK);
  lua_setfield(lua, -2, "__index");
  lua_setmetatable(lua, proxy);
}

// Keeps the child proxy on the top of the stack under the key at `key` in the children's table of
// the proxy at `proxy`.
void keep_child(lua_State* lua, int proxy, int key) {
  lua_getmetatable(lua, proxy);
  if (lua_rawgetp(lua, -1, &CHILDREN_MARK) != LUA_TTABLE) {
    lua_pop(lua, 2);
    give_children_table(lua, proxy);
    lua_getmetatable(lua, proxy);
    lua_rawgetp(lua, -1, &CHILDREN_MARK);
  }
  lua_pushvalue(lua, key);
  lua_pushvalue(lua, -4);
  lua_rawset(lua, -3);
  lua_pop(lua, 2);
}

const Proxy& proxy_at(lua_State* lua, int index) {
  // Only proxies have a metatable with the proxy mark.
  // (A light userdata has no metatable of its own.)
  void* data = lua_touserdata(lua, index);
  if (data && lua_getmetatable(lua, index)) {
    bool proxy = lua_rawequal(lua, -1, lua_upvalueindex(2));
    if (!proxy) {
      proxy = lua_rawgetp(lua, -1, &PROXY_MARK) == LUA_TBOOLEAN;
      lua_pop(lua, 1);
    }
    lua_pop(lua, 1);
    if (proxy) return *static_cast<const Proxy*>(data);
  }
  raw_lua_fail(lua, std::string("expected a raw proxy, got ") + luaL_typename(lua, index));
}

Place global_at(lua_State* lua, const RawLayer& layer, int index) {
  if (lua_type(lua, index) != LUA_TSTRING)
    raw_lua_fail(lua, std::string("the raw layer is indexed by a global's name, not ") + luaL_typename(lua, index));
  size_t size = 0;
  const char* text = lua_tolstring(lua, index, &size);
  const std::string_view name(text, size);
  const std::optional<std::uint64_t> found = find_global(layer, name);
  if (!found) raw_lua_fail(lua, std::string(layer.name) + " has no global '" + std::string(name) + "'");
  return place_of_global(layer, *found);
}

// Steps into the proxy's place by the key at `key`; raises the step's text.
void step_key(lua_State* lua, Place& place, int key) {
  // A struct's field by name: no text made on the way.
  if (place.type->kind == RawKind::structure && place.count < STEP_LIMIT && lua_type(lua, key) == LUA_TSTRING) {
    size_t size = 0;
    const char* text = lua_tolstring(lua, key, &size);
    const std::string_view name(text, size);
    const std::span<const RawField> fields = place.type->fields;
    for (std::uint64_t i = 0; i < fields.size(); ++i) {
      if (fields[i].name.size() != size || fields[i].name != name) continue;
      enter_field(place, i);
      return;
    }
  }
  std::string error;
  if (lua_type(lua, key) == LUA_TSTRING) {
    size_t size = 0;
    const char* text = lua_tolstring(lua, key, &size);
    error = step_field(place, {text, size});
  } else {
    int exact = 0;
    const lua_Integer index = lua_type(lua, key) == LUA_TNUMBER ? lua_tointegerx(lua, key, &exact) : 0;
    if (!exact)
      raw_lua_fail(lua, std::string("a raw proxy is indexed by a name or a number, not ") + luaL_typename(lua, key));
    if (index < 0) raw_lua_fail(lua, "raw arrays index from 0, and " + std::to_string(index) + " is not an index");
    error = step_index(place, static_cast<std::uint64_t>(index));
  }
  if (!error.empty()) raw_lua_fail(lua, error);
}

void write_from_lua(lua_State* lua, const Place& place, int index) {
  std::string error;
  if (!raw_is_leaf(*place.type)) {
    error = composite_text(place);
  } else if (std::optional<RawValue> value = raw_value_from_lua(lua, index)) {
    error = write_place(place, *value);
  } else {
    error = path_text(place, place.count) + " needs " + std::string(raw_expected_phrase(place.type->kind)) +
            ", not " + luaL_typename(lua, index);
  }
  if (!error.empty()) raw_lua_fail(lua, error);
}

// Asked by the globals' cache for a name it does not hold (the layer's table reads through it).
int global_index(lua_State* lua) {
  push_place(lua, global_at(lua, layer_of(lua), 2));
  keep_global(lua, lua_upvalueindex(3), 2);
  return 1;
}

int global_newindex(lua_State* lua) {
  write_from_lua(lua, global_at(lua, layer_of(lua), 2), 3);
  return 0;
}

// A struct field's value by its name, read where the proxy's steps lead now; false (nothing pushed)
// when the key names no value field, or the step would be one too many, for the whole path to tell.
bool push_field_value(lua_State* lua, const RawLayer& layer, const Proxy& proxy, int key) {
  if (proxy.count >= STEP_LIMIT || lua_type(lua, key) != LUA_TSTRING) return false;
  const RawGlobal& global = layer.globals[proxy.global];
  const RawType* type = global.type;
  void* address = global.address();
  for (std::uint64_t i = 0; i < proxy.count; ++i) {
    const std::uint32_t number = step_number(proxy.steps[i]);
    if (step_is_index(proxy.steps[i])) {
      address = type->element_at(address, number);
      type = type->element;
    } else {
      const RawField& field = type->fields[number];
      address = field.accessor(address);
      type = field.type;
    }
  }
  if (type->kind != RawKind::structure) return false;
  size_t size = 0;
  const char* text = lua_tolstring(lua, key, &size);
  const std::string_view name(text, size);
  for (const RawField& field : type->fields) {
    if (field.name.size() != size || (size > 0 && field.name[0] != text[0]) || field.name != name) continue;
    if (!raw_is_leaf(*field.type)) return false;
    raw_push_value(lua, field.type->load(field.accessor(address)));
    return true;
  }
  return false;
}

// Asked for a proxy's key, or by a proxy's children's table for a key it does not hold.
int proxy_index(lua_State* lua) {
  if (lua_type(lua, 1) == LUA_TTABLE) {
    lua_rawgetp(lua, 1, &PROXY_MARK);
    lua_replace(lua, 1);
  }
  const RawLayer& layer = layer_of(lua);
  // Only the proxies' metatables and their children's tables hold this function, and Lua code
  // reaches neither: it is always given a proxy.
  void* data = lua_touserdata(lua, 1);
  if (!data) raw_lua_fail(lua, std::string("expected a raw proxy, got ") + luaL_typename(lua, 1));
  const Proxy& proxy = *static_cast<const Proxy*>(data);
  if (push_field_value(lua, layer, proxy, 2)) return 1;
  Place place = resolve_proxy(layer, proxy);
  step_key(lua, place, 2);
  push_place(lua, place);
  if (!raw_is_leaf(*place.type)) keep_child(lua, 1, 2);
  return 1;
}

int proxy_newindex(lua_State* lua) {
  Place place = resolve_proxy(layer_of(lua), proxy_at(lua, 1));
  step_key(lua, place, 2);
  write_from_lua(lua, place, 3);
  return 0;
}

int proxy_length(lua_State* lua) {
  const Place place = resolve_proxy(layer_of(lua), proxy_at(lua, 1));
  if (place.type->kind != RawKind::array) raw_lua_fail(lua, path_text(place, place.count) + " is a struct, not an array");
  lua_pushinteger(lua, static_cast<lua_Integer>(place.type->count));
  return 1;
}

std::uint64_t children_of(const RawType& type) {
  return type.kind == RawKind::structure ? type.fields.size() : type.kind == RawKind::array ? type.count : 0;
}

// Pushes the key of child i of a struct or array place and gives the child's place.
Place push_child_key(lua_State* lua, const Place& place, std::uint64_t i) {
  Place child = place;
  if (place.type->kind == RawKind::structure) {
    const std::string_view name = place.type->fields[i].name;
    lua_pushlstring(lua, name.data(), name.size());
    if (child.count >= STEP_LIMIT) raw_lua_fail(lua, "path too deep");
    enter_field(child, i);
  } else {
    lua_pushinteger(lua, static_cast<lua_Integer>(i));
    const std::string error = step_index(child, i);
    if (!error.empty()) raw_lua_fail(lua, error);
  }
  return child;
}

int pairs_next(lua_State* lua) {
  const Place place = resolve_proxy(layer_of(lua), proxy_at(lua, 1));
  const std::uint64_t at = static_cast<std::uint64_t>(lua_tointeger(lua, lua_upvalueindex(5)));
  if (at >= children_of(*place.type)) return 0;
  lua_pushinteger(lua, static_cast<lua_Integer>(at + 1));
  lua_replace(lua, lua_upvalueindex(5));
  push_place(lua, push_child_key(lua, place, at));
  return 2;
}

int proxy_pairs(lua_State* lua) {
  proxy_at(lua, 1);
  lua_pushvalue(lua, lua_upvalueindex(1));
  lua_pushvalue(lua, lua_upvalueindex(2));
  lua_pushvalue(lua, lua_upvalueindex(3));
  lua_pushvalue(lua, lua_upvalueindex(4));
  lua_pushinteger(lua, 0);
  lua_pushcclosure(lua, guarded<pairs_next>, 5);
  lua_pushvalue(lua, 1);
  lua_pushnil(lua);
  return 3;
}

int proxy_path(lua_State* lua) {
  const Place place = resolve_proxy(layer_of(lua), proxy_at(lua, 1));
  const std::string text = path_text(place, place.count);
  lua_pushlstring(lua, text.data(), text.size());
  return 1;
}

void push_copy(lua_State* lua, const Place& place) {
  if (raw_is_leaf(*place.type)) {
    push_place(lua, place);
    return;
  }
  luaL_checkstack(lua, 4, "a raw copy is too deep");
  const std::uint64_t count = children_of(*place.type);
  lua_createtable(lua, place.type->kind == RawKind::array ? static_cast<int>(std::min<std::uint64_t>(count, 1 << 16)) : 0,
                  place.type->kind == RawKind::structure ? static_cast<int>(count) : 0);
  for (std::uint64_t i = 0; i < count; ++i) {
    push_copy(lua, push_child_key(lua, place, i));
    lua_rawset(lua, -3);
  }
}

int raw_copy(lua_State* lua) {
  push_copy(lua, resolve_proxy(layer_of(lua), proxy_at(lua, 1)));
  return 1;
}

// Every closure has the header, the proxy metatable, the globals' proxy cache and the metatable of
// the proxies' children's tables as its upvalues.
void set_closure(lua_State* lua, int header, const char* key, lua_CFunction function) {
  for (int i = 0; i < 4; ++i) lua_pushvalue(lua, header + i);
  lua_pushcclosure(lua, function, 4);
  lua_setfield(lua, -2, key);
}

void push_weak_table(lua_State* lua, const char* mode) {
  lua_createtable(lua, 0, 0);
  lua_createtable(lua, 0, 1);
  lua_pushstring(lua, mode);
  lua_setfield(lua, -2, "__mode");
  lua_setmetatable(lua, -2);
}

// Path texts: NAME, then "." NAME or "[" DIGITS "]" steps.
bool name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

struct PathPart {
  bool index;
  std::string_view name;
  std::uint64_t number;
};

bool parse_path(std::string_view text, std::string_view& head, std::vector<PathPart>& parts) {
  std::size_t at = 0;
  auto read_name = [&](std::string_view& name) {
    const std::size_t begin = at;
    while (at < text.size() && name_char(text[at])) ++at;
    name = text.substr(begin, at - begin);
    return at > begin;
  };
  if (!read_name(head)) return false;
  while (at < text.size()) {
    if (text[at] == '.') {
      ++at;
      std::string_view name;
      if (!read_name(name)) return false;
      parts.push_back({false, name, 0});
    } else if (text[at] == '[') {
      ++at;
      const std::size_t begin = at;
      std::uint64_t number = 0;
      while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
        number = number * 10 + static_cast<std::uint64_t>(text[at] - '0');
        if (number > PATH_INDEX_LIMIT) return false;
        ++at;
      }
      if (at == begin || at >= text.size() || text[at] != ']') return false;
      ++at;
      parts.push_back({true, {}, number});
    } else {
      return false;
    }
  }
  return true;
}

// The place a path text names, or its error.
std::string resolve_path(const RawLayer& layer, std::string_view text, Place& place) {
  if (text.empty()) return "empty path";
  std::string_view head;
  std::vector<PathPart> parts;
  if (!parse_path(text, head, parts)) return "bad path '" + std::string(text) + "'";
  const std::optional<std::uint64_t> found = find_global(layer, head);
  if (!found) return "no global '" + std::string(head) + "'";
  place = place_of_global(layer, *found);
  for (const PathPart& part : parts) {
    std::string error = part.index ? step_index(place, part.number) : step_field(place, part.name);
    if (!error.empty()) return error;
  }
  return {};
}
}  // namespace

void raw_open(lua_State* lua, const RawLayer& layer) {
  for (const RawGlobal& global : layer.globals)
    if (global.name == "copy" || global.name == "path")
      raw_lua_fail(lua, "a raw global may not be named '" + std::string(global.name) + "'");
  const int top = lua_gettop(lua);
  new (lua_newuserdatauv(lua, sizeof(RawLayer), 0)) RawLayer(layer);
  const int header = lua_gettop(lua);
  luaL_newmetatable(lua, PROXY_KEY);
  lua_pushboolean(lua, 1);
  lua_rawsetp(lua, -2, &PROXY_MARK);
  push_weak_table(lua, "v");
  lua_createtable(lua, 0, 1);  // the metatable of the proxies' children's tables
  // A global's proxy is read from the cache without a call; a name the cache does not hold asks
  // global_index, which makes its proxy and keeps it there.
  lua_getmetatable(lua, header + 2);
  set_closure(lua, header, "__index", guarded<global_index>);
  lua_pop(lua, 1);
  lua_pushvalue(lua, header + 1);
  set_closure(lua, header, "__index", guarded<proxy_index>);
  lua_getfield(lua, -1, "__index");
  lua_setfield(lua, header + 3, "__index");
  set_closure(lua, header, "__newindex", guarded<proxy_newindex>);
  set_closure(lua, header, "__len", guarded<proxy_length>);
  set_closure(lua, header, "__pairs", guarded<proxy_pairs>);
  set_closure(lua, header, "__tostring", guarded<proxy_path>);
  lua_pushliteral(lua, "locked");
  lua_setfield(lua, -2, "__metatable");
  raw_push_table_at(lua, layer.name);
  set_closure(lua, header, "copy", guarded<raw_copy>);
  set_closure(lua, header, "path", guarded<proxy_path>);
  lua_createtable(lua, 0, 3);
  lua_pushvalue(lua, header + 2);
  lua_setfield(lua, -2, "__index");
  set_closure(lua, header, "__newindex", guarded<global_newindex>);
  lua_pushliteral(lua, "locked");
  lua_setfield(lua, -2, "__metatable");
  lua_setmetatable(lua, -2);
  lua_settop(lua, top);
}

RawRead raw_read(const RawLayer& layer, std::string_view path) {
  Place place;
  std::string error = resolve_path(layer, path, place);
  if (!error.empty()) return {std::nullopt, error};
  if (!raw_is_leaf(*place.type)) return {std::nullopt, composite_text(place)};
  return {place.type->load(place.address), {}};
}

std::string raw_write(const RawLayer& layer, std::string_view path, const RawValue& value) {
  Place place;
  std::string error = resolve_path(layer, path, place);
  if (!error.empty()) return error;
  return write_place(place, value);
}
}  // namespace quenlor
