// libquenlor/src/raw/raw_hook.cpp: qv.hook's tables, the checks of one hooked call, and the firing a trampoline does.
#include <lauxlib.h>
#include <lua.h>

#include "libquenlor/src/raw/raw_host.h"
#include "libquenlor/src/raw/raw.h"

namespace quenlor {
namespace {
// Builds the Lua tables through which mods set hooks, and carries a hooked call to the dispatcher
// and its answer back. The closures made by raw_hook_open hold a hook's index and kind, which
// set_hook hands to the mod host with the function. A firing reaches the dispatcher as a
// RawHookCall, whose call_game keeps the body's results for check_results to compare against. An
// answer without an error goes back only when its values match the function's leaves one for one.
struct KindBinding {
  RawHookKind kind;
  std::string_view name;
  std::uint8_t minimum_allowance;
};
constexpr KindBinding kind_bindings[] = {
    {RawHookKind::before, "before", RAW_WATCH_ONLY},
    {RawHookKind::after, "after", RAW_WATCH_ONLY},
    {RawHookKind::replace, "replace", RAW_REPLACEABLE},
};

int set_hook(lua_State* lua) {
  // The count is tested too, so a call with no argument fails instead of passing for nil.
  if (lua_gettop(lua) != 1 || (lua_type(lua, 1) != LUA_TFUNCTION && !lua_isnil(lua, 1)))
    raw_lua_fail(lua, "a hook takes one function, or nil to remove it");
  // Upvalue 1 is the hook's index and upvalue 2 its kind, in the order raw_hook_open pushes them.
  mod_set_hook(lua, static_cast<std::uint64_t>(lua_tointeger(lua, lua_upvalueindex(1))),
               static_cast<RawHookKind>(lua_tointeger(lua, lua_upvalueindex(2))));
  return 0;
}

int set_hook_guarded(lua_State* lua) { return call_guarded(lua, set_hook); }

// Walks the type depth first and moves position past one value per leaf, so the next call goes on
// from there. A struct of an integer and an array of two numbers needs alternatives 0, 2, 2 and
// moves position by 3.
bool leaf_alternatives_fit(const RawType& type, std::span<const RawValue> values, std::uint64_t& position) {
  if (type.kind == RawKind::array) {
    for (std::uint64_t i = 0; i < type.count; ++i)
      if (!leaf_alternatives_fit(*type.element, values, position)) return false;
    return true;
  }
  if (type.kind == RawKind::structure) {
    for (const RawField& field : type.fields)
      if (!leaf_alternatives_fit(*field.type, values, position)) return false;
    return true;
  }
  if (position >= values.size()) return false;
  // Indexes of RawValue's alternatives; enumerations and flags travel as integers and so fall to
  // 0. Ranges are not looked at here.
  const std::size_t wanted = type.kind == RawKind::boolean  ? 1
                             : type.kind == RawKind::number ? 2
                             : type.kind == RawKind::string ? 3
                                                            : 0;
  return values[position++].index() == wanted;
}

// An answer the trampoline can take whole: one value of the right alternative for every leaf, and
// no more.
bool answer_fits(const RawFunction& function, std::span<const RawValue> values) {
  // The result comes first, then the written parameters in order, as take_answer reads them.
  std::uint64_t position = 0;
  if (function.result && !leaf_alternatives_fit(*function.result, values, position)) return false;
  for (const RawParam& param : function.params)
    if (param.direction != RAW_IN && !leaf_alternatives_fit(*param.type, values, position)) return false;
  return position == values.size();
}
}  // namespace

void raw_hook_open(lua_State* lua, const RawHookLayer& layer) {
  const int top = lua_gettop(lua);
  for (const KindBinding& binding : kind_bindings) {
    // For a layer named qv.hook this makes qv.hook.before, qv.hook.after and qv.hook.replace.
    raw_push_table_at(lua, std::string(layer.name) + "." + std::string(binding.name));
    for (std::size_t i = 0; i < layer.hooks.size(); ++i) {
      const RawHook& hook = layer.hooks[i];
      if (hook.allowance < binding.minimum_allowance) continue;
      lua_pushlstring(lua, hook.function.name.data(), hook.function.name.size());
      // The index must stay the hook's position in layer.hooks, since fire_described looks the
      // hook up by it.
      lua_pushinteger(lua, static_cast<lua_Integer>(i));
      lua_pushinteger(lua, static_cast<lua_Integer>(binding.kind));
      lua_pushcclosure(lua, set_hook_guarded, 2);
      lua_rawset(lua, -3);
    }
    lua_pop(lua, 1);
  }
  lua_settop(lua, top);
}

RawCallResult RawHookCall::check_arguments(std::span<const RawValue> values) const {
  RawCheckedValues checked = raw_check_arguments(hook->function, values, arguments);
  if (!checked.error.empty()) return {std::move(checked.error), {}};
  // A watch-only hook may still hand back its arguments, as long as they are the ones it was
  // given.
  if (checked.unchanged || hook->allowance != RAW_WATCH_ONLY) return {{}, std::move(checked.values)};
  return {std::string(hook->function.name) + " may only be watched: its arguments cannot change", {}};
}

RawCallResult RawHookCall::call_game(std::span<const RawValue> values) {
  std::vector<RawValue> collected;
  // Unchanged values run the body on the trampoline's own argument pack, so the caller's pointers
  // stay in use; changed ones are checked and run from the values.
  bool same = values.size() == arguments.size();
  for (std::size_t i = 0; same && i < values.size(); ++i) same = raw_same_value(values[i], arguments[i]);
  if (same) {
    run_body(body_context, collected);
  } else {
    RawCallResult checked = check_arguments(values);
    if (!checked.error.empty()) return checked;
    raw_run_checked(hook->function, checked.values, collected);
  }
  // Copied before the move below, because check_results reads them later.
  results = collected;
  return {{}, std::move(collected)};
}

RawCallResult RawHookCall::check_results(std::span<const RawValue> values) const {
  const RawFunction& function = hook->function;
  // A result the game cannot do without: none is accepted only when the body itself gave none.
  if (function.result_nil_for_none && !hook->result_param.nil_for_none && !values.empty() &&
      raw_same_value(values[0], RawValue{std::int64_t{-1}}) &&
      (results.empty() || !raw_same_value(results[0], values[0])))
    return {std::string(function.name) + "'s replacement may not give nil: the game cannot go on without its slot", {}};
  // The list mirrors the layout of the values: the result, then each written parameter, relabelled
  // as an input in this copy only.
  std::vector<RawParam> params;
  if (function.result) params.push_back(hook->result_param);
  for (const RawParam& param : function.params) {
    if (param.direction == RAW_IN) continue;
    params.push_back(param);
    params.back().direction = RAW_IN;
  }
  RawCheckedValues checked = raw_check_values(function.name, params, values, results);
  return {std::move(checked.error), std::move(checked.values)};
}

void RawHookResults::take(const RawType& type, void* address) { raw_store_leaves(type, address, values, position); }

const RawCallResult* raw_hook_fire(const RawHookLayer& layer, RawHookCall& call) {
  // Null tells the caller that nothing was answered.
  if (call.index >= layer.active.size() || layer.active[call.index].load(std::memory_order_relaxed) != 1) return nullptr;
  return raw_hook_dispatch(layer, call);
}

const RawCallResult* raw_hook_dispatch(const RawHookLayer& layer, RawHookCall& call) {
  if (!layer.dispatcher) return nullptr;
  const RawHookDispatch::Function function = layer.dispatcher->function.load(std::memory_order_relaxed);
  if (!function) return nullptr;
  // A slot filled for one thread answers only there; one filled for any thread leaves its owner empty.
  const std::thread::id owner = layer.dispatcher->owner.load(std::memory_order_relaxed);
  if (owner != std::thread::id{} && owner != std::this_thread::get_id()) return nullptr;
  // An exception from the dispatcher goes on to the trampoline's caller and the body is not run: the
  // dispatcher may have run it already, and a second run would do the call's work twice.
  const RawCallResult* answer = function(layer.dispatcher->user.load(std::memory_order_relaxed), call);
  // take_answer stores the leaves without testing their shape again, so a list that is short, long
  // or of the wrong alternatives must stop here.
  if (answer && answer->error.empty() && !answer_fits(call.hook->function, answer->values)) return nullptr;
  return answer;
}
}  // namespace quenlor
