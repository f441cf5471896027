// libquenlor/src/raw/raw_call.cpp: qv.call: the game's functions called by name, every argument checked first.
//
// The same flattening, checks and pushing serve the hook dispatch and the host's raw_call.
#include <lauxlib.h>
#include <lua.h>

#include "libquenlor/src/raw/raw_host.h"
#include "libquenlor/src/raw/raw.h"

namespace quenlor {
namespace {
// Names the leaf under check: function(param) then its path inside the parameter.
struct ArgumentName {
  std::string_view function;
  const RawParam* param = nullptr;
  // Grows and shrinks in place while the parameter is walked, so one object serves all its leaves.
  // It stays empty when the parameter is itself a leaf.
  std::string path;

  // For field x in element 2 of parameter p of function f, this gives "f(p)[2].x".
  std::string text() const { return std::string(function) + "(" + std::string(param->name) + ")" + path; }
  // Has the plain function pointer shape that RawLeafName wants; the object must be an
  // ArgumentName, as the cast does not check it.
  static std::string of(const void* object) { return static_cast<const ArgumentName*>(object)->text(); }
};

// Whether a value the enumeration does not name is one the parameter takes all the same.
bool also_taken(const RawType& type, RawRange range, const RawParam& param, const RawValue& value) {
  if (!param.also_takes || type.kind != RawKind::enumeration || value.index() != 0) return false;
  const std::int64_t v = std::get<std::int64_t>(value);
  // Both the type's own bounds and the range handed down must hold before also_takes is asked, so
  // it cannot widen either of them.
  const RawRange allowed = raw_intersect({type.min, type.max}, range);
  return v >= allowed.min && v <= allowed.max && param.also_takes(v);
}

// One pass over a call's flattened arguments. The position runs on from parameter to parameter,
// and accepted gains one value for each step of it, so after a successful pass both match the
// length of given.
struct ArgumentCheck {
  std::string_view function;
  std::span<const RawParam> params;
  // Both lists are in leaf order, and previous is compared by position. When previous is empty, no
  // leaf can count as unchanged and each one is checked.
  std::span<const RawValue> given, previous;
  std::vector<RawValue> accepted;
  std::uint64_t position = 0;
  bool unchanged = true;

  // Counts leaves, not parameters: a structure of two numbers beside one integer makes "takes 3
  // values".
  std::string count_text() const {
    std::uint64_t leaves = 0;
    for (const RawParam& param : params)
      if (param.direction != RAW_OUT) leaves += raw_leaves_of(*param.type);
    return std::string(function) + " takes " + std::to_string(leaves) + " values, not " + std::to_string(given.size());
  }

  // Walks the type depth first, uses up one value per leaf and returns the first error, or an
  // empty string. The order must stay that of raw_store_leaves, which later reads the accepted
  // values back by the same walk.
  std::string check(const RawType& type, RawRange range, const RawParam& param, ArgumentName& name) {
    if (type.kind == RawKind::array) {
      for (std::uint64_t i = 0; i < type.count; ++i) {
        const std::size_t kept = name.path.size();
        name.path += '[';
        name.path += std::to_string(i);
        name.path += ']';
        std::string error = check(*type.element, range, param, name);
        // Cutting the path back before looking at the error is fine, because the error text was
        // already built deeper down.
        name.path.resize(kept);
        if (!error.empty()) return error;
      }
      return {};
    }
    if (type.kind == RawKind::structure) {
      for (const RawField& field : type.fields) {
        const std::size_t kept = name.path.size();
        name.path += ".";
        name.path += field.name;
        // A field's own range narrows the one handed down and never replaces it: 0 to 100 outside
        // and 50 to 200 on the field leave 50 to 100.
        std::string error =
            check(*field.type, field.limits.has_range ? raw_intersect(range, field.limits.range) : range, param, name);
        name.path.resize(kept);
        if (!error.empty()) return error;
      }
      return {};
    }
    // Catches too few values in the middle of the walk; too many are found by raw_check_values
    // once the walk is over.
    if (position >= given.size()) return count_text();
    RawValue value = raw_as_kind(type, given[position]);
    // A leaf the same as before skips the range and the parameter's check, so a value the game
    // itself passed can go back even when it lies outside the limits.
    if (position < previous.size() && raw_same_value(previous[position], value)) {
      accepted.push_back(std::move(value));
      ++position;
      return {};
    }
    // Set before the checks, so it tells that something differed even when the pass then fails.
    unchanged = false;
    // Comes before the range check, since -1 for none usually lies outside the range: with 0 to 9
    // it would be refused below. It skips the parameter's check as well.
    if (param.nil_for_none && value.index() == 0 && std::get<std::int64_t>(value) == -1) {
      accepted.push_back(std::move(value));
      ++position;
      return {};
    }
    std::string error = raw_leaf_error(type, range, value, {&name, ArgumentName::of});
    // The error text is dropped when the parameter takes the unnamed value all the same; the value
    // then still has to pass the parameter's check.
    if (!error.empty() && !also_taken(type, range, param, value)) return error;
    if (param.check && value.index() == 0) {
      const std::string_view reason = param.check(std::get<std::int64_t>(value));
      if (!reason.empty()) return name.text() + ": " + std::string(reason);
    }
    accepted.push_back(std::move(value));
    ++position;
    return {};
  }
};

// The numbers are the positions of the alternatives in RawValue, so reordering that variant breaks
// this. Structures and arrays fit nothing, as they have no single value.
bool fits_alternative(const RawType& type, const RawValue& value) {
  switch (type.kind) {
    case RawKind::integer:
    case RawKind::enumeration:
    case RawKind::flags:
      return value.index() == 0;
    case RawKind::boolean:
      return value.index() == 1;
    case RawKind::number:
      return value.index() == 2;
    case RawKind::string:
      return value.index() == 3;
    default:
      return false;
  }
}

// Leaves exactly one value on the stack, a leaf or a table, and moves the position past all the
// leaves it used. A caller can therefore push parameter after parameter from one flat list.
void push_flattened(lua_State* lua, const RawType& type, std::span<const RawValue> values, std::uint64_t& position) {
  // Asked for again at each level, since a nested table adds its own table, key and value on top
  // of the outer ones.
  luaL_checkstack(lua, 4, "a call's result is too deep");
  if (raw_is_leaf(type)) {
    if (position < values.size()) raw_push_value(lua, values[position]);
    else lua_pushnil(lua);
    // Moves on even when the values ran out and nil was pushed, so the position always counts
    // leaves of the type.
    ++position;
    return;
  }
  if (type.kind == RawKind::array) {
    lua_createtable(lua, 0, 0);
    for (std::uint64_t i = 0; i < type.count; ++i) {
      push_flattened(lua, *type.element, values, position);
      // Elements keep the game's numbering: an array of 3 fills the keys 0, 1 and 2, not 1 to 3.
      lua_rawseti(lua, -2, static_cast<lua_Integer>(i));
    }
    return;
  }
  lua_createtable(lua, 0, static_cast<int>(type.fields.size()));
  for (const RawField& field : type.fields) {
    lua_pushlstring(lua, field.name.data(), field.name.size());
    push_flattened(lua, *field.type, values, position);
    lua_rawset(lua, -3);
  }
}

std::string argument_name(const RawFunction& function, const RawParam& param) {
  return std::string(function.name) + "(" + std::string(param.name) + ")";
}

// The reverse of push_flattened: appends the leaves of one Lua value in the type's order. The
// index must be absolute, because the pushes below would shift a relative one.
void flatten(lua_State* lua, int index, const RawFunction& function, const RawParam& param, const RawType& type,
             std::vector<RawValue>& values) {
  luaL_checkstack(lua, 4, "a call's table is too deep");
  if (!raw_is_leaf(type)) {
    if (lua_type(lua, index) != LUA_TTABLE)
      raw_lua_fail(lua, argument_name(function, param) + " needs a table, not " + luaL_typename(lua, index));
    // Walks the parts the type has, not the keys the table has, so extra keys are ignored and the
    // number of leaves is fixed by the type.
    const std::uint64_t parts = type.kind == RawKind::array ? type.count : type.fields.size();
    for (std::uint64_t i = 0; i < parts; ++i) {
      const RawType* part = nullptr;
      if (type.kind == RawKind::array) {
        part = type.element;
        lua_rawgeti(lua, index, static_cast<lua_Integer>(i));
      } else {
        part = type.fields[i].type;
        lua_pushlstring(lua, type.fields[i].name.data(), type.fields[i].name.size());
        lua_rawget(lua, index);
      }
      // A nil part stops here, before the nil test for leaves further down. Nil for none thus
      // works for a parameter that is itself a leaf; inside a table, -1 has to be written out.
      if (lua_isnil(lua, -1))
        raw_lua_fail(lua, argument_name(function, param) + " is missing a part of its " + std::string(part->name) +
                              " table");
      flatten(lua, lua_gettop(lua), function, param, *part, values);
      lua_pop(lua, 1);
    }
    return;
  }
  if (param.nil_for_none && lua_isnil(lua, index)) {
    values.emplace_back(std::int64_t{-1});
    return;
  }
  std::optional<RawValue> value = raw_value_from_lua(lua, index);
  if (!value)
    raw_lua_fail(lua, argument_name(function, param) + " needs " + std::string(raw_expected_phrase(type.kind)) +
                          ", not " + luaL_typename(lua, index));
  values.push_back(std::move(*value));
}

// The common path of Lua calls and the host's raw_call: nothing of the game runs, not even began,
// until all the arguments have passed.
RawCallResult call_function(const RawCallLayer& layer, const RawFunction& function, std::span<const RawValue> values) {
  RawCheckedValues checked = raw_check_arguments(function, values, {});
  if (!checked.error.empty()) return {std::move(checked.error), {}};
  RawCallResult result;
  const bool bracket = function.mode != RAW_RUNS_FRAMES;
  if (bracket && layer.began) layer.began();
  // A destructor makes the closing call, so began is matched by ended even when the invoker
  // throws. Functions that run frames get neither.
  struct Ended {
    void (*ended)();
    ~Ended() {
      if (ended) ended();
    }
  } ended{bracket ? layer.ended : nullptr};
  raw_run_checked(function, checked.values, result.values);
  return result;
}

// The closure behind each function: upvalue 1 is the layer's copy and upvalue 2 the function's
// index, both set by raw_call_open.
int run_function(lua_State* lua) {
  const RawCallLayer& layer = *static_cast<const RawCallLayer*>(lua_touserdata(lua, lua_upvalueindex(1)));
  const RawFunction& function = layer.functions[static_cast<std::size_t>(lua_tointeger(lua, lua_upvalueindex(2)))];
  if (function.mode != RAW_ANYWHERE && !mod_may_change_game(lua))
    raw_lua_fail(lua, std::string(function.name) +
                          " may be called only directly in on_between_updates, on the mod's main thread: elsewhere "
                          "the game may be walking what it changes");
  const bool runs_frames = function.mode == RAW_RUNS_FRAMES;
  // Charged before the arguments are read, so a call refused for bad arguments costs as much as
  // one that runs.
  mod_spend_instructions(lua, static_cast<std::int64_t>(runs_frames ? layer.frames_cost : layer.cost));
  RawCallResult result;
  {
    // The block ends the frame scope and frees the arguments before an error is raised or results
    // are pushed; only the result outlives it.
    const std::vector<RawValue> values = raw_arguments_from_lua(lua, 1, lua_gettop(lua), function);
    ModFrameCall scope(lua, runs_frames);
    result = call_function(layer, function, values);
  }
  if (!result.error.empty()) raw_lua_fail(lua, result.error);
  // The arguments were copied into values already, so the stack can be emptied and the results
  // start at slot 1.
  lua_settop(lua, 0);
  luaL_checkstack(lua, static_cast<int>(function.params.size()) + 4, "a call has too many results");
  return raw_push_results(lua, function, result.values);
}

int run_function_guarded(lua_State* lua) { return call_guarded(lua, run_function); }
}  // namespace

// Reads from the shared position, so an invoker must take its parameters in their declared order;
// one that is only given back uses up no values.
void RawCallSite::take(std::uint64_t i, void* address) {
  const RawParam& param = function->params[i];
  if (param.direction != RAW_OUT) raw_store_leaves(*param.type, address, values, position);
}

void RawCallSite::give(const RawType& type, const void* address) { raw_load_leaves(type, address, *results); }

// Appends, so the order of the calls is the order of the results. raw_push_results expects the
// function's result first, then the given-back parameters as declared.
void RawCallSite::give_param(std::uint64_t i, const void* address) {
  const RawParam& param = function->params[i];
  if (param.direction != RAW_IN) give(*param.type, address);
}

void raw_store_leaves(const RawType& type, void* address, std::span<const RawValue> values, std::uint64_t& position) {
  if (type.kind == RawKind::array) {
    for (std::uint64_t i = 0; i < type.count; ++i)
      raw_store_leaves(*type.element, type.element_at(address, i), values, position);
    return;
  }
  if (type.kind == RawKind::structure) {
    for (const RawField& field : type.fields) raw_store_leaves(*field.type, field.accessor(address), values, position);
    return;
  }
  // A value of another alternative, or none, never reaches the store.
  if (position < values.size() && fits_alternative(type, values[position])) type.store(address, values[position]);
  // Also moves past a value that was not stored, so the leaves after it still land in their own
  // places.
  ++position;
}

void raw_load_leaves(const RawType& type, const void* address, std::vector<RawValue>& values) {
  // The element and field accessors take a mutable pointer; the const is cast away for them alone,
  // and the walk just loads.
  void* place = const_cast<void*>(address);
  if (type.kind == RawKind::array) {
    for (std::uint64_t i = 0; i < type.count; ++i) raw_load_leaves(*type.element, type.element_at(place, i), values);
    return;
  }
  if (type.kind == RawKind::structure) {
    for (const RawField& field : type.fields) raw_load_leaves(*field.type, field.accessor(place), values);
    return;
  }
  values.push_back(type.load(address));
}

std::uint64_t raw_argument_leaves(const RawFunction& function) {
  std::uint64_t leaves = 0;
  for (const RawParam& param : function.params)
    if (param.direction != RAW_OUT) leaves += raw_leaves_of(*param.type);
  return leaves;
}

RawCheckedValues raw_check_values(std::string_view function, std::span<const RawParam> params,
                                  std::span<const RawValue> values, std::span<const RawValue> previous) {
  ArgumentCheck pass{function, params, values, previous, {}, 0, true};
  std::string error;
  for (const RawParam& param : params) {
    if (param.direction == RAW_OUT) continue;
    ArgumentName name{function, &param, {}};
    // Without limits of its own a parameter starts from the full 64-bit range, which leaves the
    // leaf's type to set the bounds.
    error = pass.check(*param.type, param.limits.has_range ? param.limits.range : RawRange{}, param, name);
    if (!error.empty()) break;
  }
  if (error.empty() && pass.position != values.size()) error = pass.count_text();
  if (!error.empty()) return {std::move(error), {}, pass.unchanged};
  return {{}, std::move(pass.accepted), pass.unchanged};
}

RawCheckedValues raw_check_arguments(const RawFunction& function, std::span<const RawValue> values,
                                     std::span<const RawValue> previous) {
  RawCheckedValues checked = raw_check_values(function.name, function.params, values, previous);
  // The check across all arguments runs when at least one leaf differs from before. With no
  // previous values that means each call that passes a value.
  if (checked.error.empty() && !checked.unchanged && function.check) {
    const std::string_view reason = function.check(checked.values);
    if (!reason.empty()) {
      checked.error = std::string(function.name) + ": " + std::string(reason);
      checked.values.clear();
    }
  }
  return checked;
}

// Checks nothing itself: the values must come from a successful check. Results are appended to
// what the vector already holds.
void raw_run_checked(const RawFunction& function, std::span<const RawValue> values, std::vector<RawValue>& results) {
  RawCallSite site{&function, values, &results, 0};
  function.invoke(site);
}

std::vector<RawValue> raw_arguments_from_lua(lua_State* lua, int first, int count, const RawFunction& function) {
  int expected = 0;
  for (const RawParam& param : function.params) expected += param.direction != RAW_OUT;
  // Here a structure or array counts as one argument, unlike the leaf count in raw_check_values.
  if (count != expected)
    raw_lua_fail(lua, std::string(function.name) + " takes " + std::to_string(expected) + " arguments, not " +
                          std::to_string(count));
  std::vector<RawValue> values;
  int index = first;
  for (const RawParam& param : function.params)
    if (param.direction != RAW_OUT) raw_flatten_from_lua(lua, index++, function, param, values);
  return values;
}

void raw_flatten_from_lua(lua_State* lua, int index, const RawFunction& function, const RawParam& param,
                          std::vector<RawValue>& values) {
  flatten(lua, lua_absindex(lua, index), function, param, *param.type, values);
}

int raw_push_results(lua_State* lua, const RawFunction& function, std::span<const RawValue> values) {
  std::uint64_t position = 0;
  int pushed = 0;
  if (function.result) {
    // Only the function's result turns -1 into nil here; a given-back parameter below is pushed as
    // the number it holds.
    if (function.result_nil_for_none && !values.empty() && values[0].index() == 0 &&
        std::get<std::int64_t>(values[0]) == -1) {
      lua_pushnil(lua);
      position = 1;
    } else {
      push_flattened(lua, *function.result, values, position);
    }
    ++pushed;
  }
  for (const RawParam& param : function.params) {
    if (param.direction == RAW_IN) continue;
    push_flattened(lua, *param.type, values, position);
    ++pushed;
  }
  return pushed;
}

int raw_push_arguments(lua_State* lua, const RawFunction& function, std::span<const RawValue> values) {
  std::uint64_t position = 0;
  int pushed = 0;
  for (const RawParam& param : function.params) {
    if (param.direction == RAW_OUT) continue;
    if (param.nil_for_none && position < values.size() && values[position].index() == 0 &&
        std::get<std::int64_t>(values[position]) == -1) {
      lua_pushnil(lua);
      ++position;
    } else {
      push_flattened(lua, *param.type, values, position);
    }
    ++pushed;
  }
  return pushed;
}

void raw_call_open(lua_State* lua, const RawCallLayer& layer) {
  const int top = lua_gettop(lua);
  // The layer is copied into Lua memory that the closures keep alive. It needs no finalizer,
  // having just views, pointers and numbers, but the function table it views must outlive the Lua
  // state.
  new (lua_newuserdatauv(lua, sizeof(RawCallLayer), 0)) RawCallLayer(layer);
  const int header = lua_gettop(lua);
  raw_push_table_at(lua, layer.name);
  for (std::size_t i = 0; i < layer.functions.size(); ++i) {
    const std::string_view name = layer.functions[i].name;
    lua_pushlstring(lua, name.data(), name.size());
    lua_pushvalue(lua, header);
    lua_pushinteger(lua, static_cast<lua_Integer>(i));
    lua_pushcclosure(lua, run_function_guarded, 2);
    lua_rawset(lua, -3);
  }
  lua_settop(lua, top);
}

// Looks at neither the function's mode nor its cost, which run_function handles for Lua; the host
// picks the moment of the call itself.
RawCallResult raw_call(const RawCallLayer& layer, std::string_view name, std::span<const RawValue> values) {
  for (const RawFunction& function : layer.functions)
    if (function.name == name) return call_function(layer, function, values);
  return {"no function named '" + std::string(name) + "'", {}};
}
}  // namespace quenlor
