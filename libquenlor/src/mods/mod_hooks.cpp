// libquenlor/src/mods/mod_hooks.cpp: the hook dispatch: the mods' before, after and replace handlers of a hooked call.
//
// Handlers run only on the host's thread, in load order (afters in reverse), each under its mod's
// protected run and hook budget; whatever fails fails its mod and the call goes on without it.
#include <algorithm>
#include <utility>

#include <lauxlib.h>
#include <lua.h>

#include "libquenlor/src/mods/mods_internal.h"

namespace quenlor {
namespace {
// Indexed by the value of RawHookKind, so the order must match the enum's.
constexpr std::string_view KIND_NAMES[] = {"before", "after", "replace"};

// One bit for each kind in a hook's mask: before is 1, after is 2 and replace is 4.
std::uint8_t kind_bit(RawHookKind kind) { return static_cast<std::uint8_t>(1u << static_cast<unsigned>(kind)); }

// Gives each hook three neighbouring keys in the mod's handler table: hook 5 uses 15 for before,
// 16 for after and 17 for replace.
lua_Integer handler_key(std::uint64_t index, RawHookKind kind) {
  return static_cast<lua_Integer>(3 * index + static_cast<std::uint64_t>(kind));
}

// Answers from the mask without touching Lua, which keeps passing over a mod cheap. An index past
// the mask means no handler.
bool has_handler(const Mod& mod, std::uint64_t index, RawHookKind kind) {
  return index < mod.hook_mask.size() && (mod.hook_mask[index] & kind_bit(kind)) != 0;
}

int original_guarded(lua_State* lua) { return call_guarded(lua, ModHost::State::run_original); }

// Values that reach Lua without an allocation: every leaf a number or a boolean.
bool pushed_without_allocation(const RawType* type) {
  // A missing type stands for no value at all. Strings are leaves too, but Lua has to allocate to
  // hold one.
  return !type || (raw_is_leaf(*type) && type->kind != RawKind::string);
}

// Looks at every parameter whatever its direction, because an after handler is given both the
// arguments and the results.
bool values_without_allocation(const RawFunction& function) {
  if (!pushed_without_allocation(function.result)) return false;
  for (const RawParam& param : function.params)
    if (!pushed_without_allocation(param.type)) return false;
  return true;
}
}  // namespace

// One run of one handler; lives on the stack of the step that runs it.
struct HookRun {
  HookRun(ModHost::State* host, RawHookCall* call, RawHookKind kind, std::span<const RawValue> arguments,
          std::vector<RawValue>* changed, std::span<const RawValue> results, std::uint64_t chain_position)
      : host(host), call(call), kind(kind), arguments(arguments), changed(changed), results(results),
        chain_position(chain_position) {}
  ModHost::State* host = nullptr;
  RawHookCall* call = nullptr;
  RawHookKind kind = RawHookKind::before;
  // Only a view: the values belong to the step that started the run and must outlive it.
  std::span<const RawValue> arguments;
  std::vector<RawValue>* changed = nullptr;  // a before's: where its changed arguments go
  // What the call gave back; filled for after handlers and empty for the other kinds.
  std::span<const RawValue> results;
  // Where in the mod list `original` goes on, one past the mod that is running its replacement.
  std::uint64_t chain_position = 0;
  // What the latest successful call of `original` gave; replace_chain falls back on it when the
  // replacement then fails.
  std::optional<RawCallResult> original_result;
  Mod* mod = nullptr;  // the mod whose handler runs, once run_hook runs it
  // Set once a replacement's values have passed the check, so an empty one means there is nothing
  // to use.
  std::optional<RawCallResult> answer;
};

// A layer without a name is not opened, so a host can leave any of the three out.
void open_raw_layers(lua_State* lua, const ModHostConfig& config) {
  if (!config.raw_layer.name.empty()) raw_open(lua, config.raw_layer);
  if (!config.call_layer.name.empty()) raw_call_open(lua, config.call_layer);
  if (!config.hook_layer.name.empty()) raw_hook_open(lua, config.hook_layer);
}

// Takes the handler from stack slot 1, with nil meaning removal. The handler table and the mask
// must change together: the dispatch trusts the mask to choose mods and then looks up the function
// in the table.
void mod_set_hook(lua_State* lua, std::uint64_t index, RawHookKind kind) {
  Mod& mod = mod_of(lua);
  if (index >= mod.hook_mask.size()) return;
  // The table is made with the mod's first handler; until then the reference names no table and
  // whatever was found is popped.
  if (lua_rawgeti(lua, LUA_REGISTRYINDEX, mod.hook_handlers) != LUA_TTABLE) {
    lua_pop(lua, 1);
    lua_newtable(lua);
    // luaL_ref pops the value it stores, so a second copy keeps the table on the stack for the
    // assignment below.
    lua_pushvalue(lua, -1);
    mod.hook_handlers = luaL_ref(lua, LUA_REGISTRYINDEX);
  }
  const bool removed = lua_isnil(lua, 1);
  lua_pushvalue(lua, 1);
  // Assigning nil deletes the key, so a removal needs no branch of its own here.
  lua_rawseti(lua, -2, handler_key(index, kind));
  lua_pop(lua, 1);
  if (removed) mod.hook_mask[index] &= static_cast<std::uint8_t>(~kind_bit(kind));
  else mod.hook_mask[index] |= kind_bit(kind);
  // The mod is passed along because it may still be loading and not yet be in the host's list.
  mod.host->hook_changed(index, &mod);
}

// The slot may have been taken by a host installed later; this keeps the older one from changing
// flags or clearing a slot that is no longer its own.
bool ModHost::State::owns_dispatcher() const {
  const RawHookDispatch* slot = config.hook_layer.dispatcher;
  return slot && slot->user.load(std::memory_order_relaxed) == this;
}

void ModHost::State::install_dispatcher() {
  RawHookDispatch* slot = config.hook_layer.dispatcher;
  if (!slot) return;
  hook_kinds.assign(config.hook_layer.hooks.size(), 0);
  hook_values_plain.clear();
  // Worked out once for each hook, so that run_hook need not go through the parameters at every
  // call.
  for (const RawHook& hook : config.hook_layer.hooks) hook_values_plain.push_back(values_without_allocation(hook.function));
  // The function is cleared first and stored last, so that the user and owner change while no
  // function is offered. The release store makes both visible to a thread that loads the function
  // with acquire.
  slot->function.store(nullptr, std::memory_order_relaxed);
  slot->user.store(this, std::memory_order_relaxed);
  slot->owner.store(owner_thread, std::memory_order_relaxed);
  slot->function.store(fire_on_host, std::memory_order_release);
  // Must follow the store of the user, because hook_changed does nothing for a host that does not
  // own the slot.
  hooks_changed();
}

// Undoes the install from the outside in: the flags that announce hooks, then the function, and
// last the user and owner it relies on.
void ModHost::State::remove_dispatcher() {
  if (!owns_dispatcher()) return;
  for (std::atomic<std::uint8_t>& flag : config.hook_layer.active) flag.store(0, std::memory_order_relaxed);
  RawHookDispatch* slot = config.hook_layer.dispatcher;
  slot->function.store(nullptr, std::memory_order_release);
  slot->user.store(nullptr, std::memory_order_relaxed);
  slot->owner.store({}, std::memory_order_relaxed);
}

// Works the kinds out afresh from all mods instead of flipping one bit, since another mod may
// still have a handler of the same kind on this hook.
void ModHost::State::hook_changed(std::uint64_t index, const Mod* setting) {
  if (!owns_dispatcher() || index >= config.hook_layer.active.size()) return;
  // A mod sets hooks while it loads, before it is in the list.
  std::uint8_t kinds = setting && takes_part(*setting) ? setting->hook_mask[index] : 0;
  for (const std::unique_ptr<Mod>& mod : mods)
    if (takes_part(*mod) && index < mod->hook_mask.size()) kinds |= mod->hook_mask[index];
  if (index < hook_kinds.size()) hook_kinds[index] = kinds;
  // The flag tells only whether anyone listens; which kinds are wanted stays in hook_kinds for
  // fire_hooks.
  config.hook_layer.active[index].store(kinds != 0, std::memory_order_relaxed);
}

void ModHost::State::hooks_changed() {
  for (std::uint64_t i = 0; i < config.hook_layer.active.size(); ++i) hook_changed(i);
}

// While a hook is firing the id is put aside, and forget_deferred passes it on when none is. The
// id is copied, so it does not depend on the mod living that long.
void ModHost::State::forget(const Mod& mod) {
  if (!config.forget_mod) return;
  if (firing > 0) forget_later.push_back(mod.id);
  else config.forget_mod(mod.id);
}

void ModHost::State::forget_deferred() {
  if (firing > 0 || forget_later.empty()) return;
  std::vector<std::string> ids;
  // The list is taken over before the callbacks run, so an id queued by one of them does not
  // disturb this loop.
  ids.swap(forget_later);
  for (const std::string& id : ids)
    if (config.forget_mod) config.forget_mod(id);
}

// The pointer returned is either null or an answer that stays valid until the next hook at the
// same depth. Answers are kept by depth: a hook fired from inside another's handler uses the next
// record and leaves the outer one untouched. They are held by pointer, so growing the list does
// not move one in use.
const RawCallResult* ModHost::State::fire_on_host(void* user, RawHookCall& call) {
  State* state = static_cast<State*>(user);
  const std::size_t depth = static_cast<std::size_t>(state->firing);
  RawCallResult* given = nullptr;
  try {
    while (state->answers.size() <= depth) state->answers.push_back(std::make_unique<RawCallResult>());
    RawCallResult& answer = *state->answers[depth];
    answer.error.clear();
    answer.values.clear();
    if (state->fire_hooks(call, answer)) given = &answer;
  } catch (const GameHalt&) {
    throw;  // on to the host loop: the game cannot go on with this call
  } catch (...) {
    given = nullptr;  // nothing escapes into the game's code: it runs its own body
  }
  // A close asked for while hooks were firing is carried out here by the outermost call. Nothing
  // may touch the state after the delete.
  if (state->closing && state->firing == 0) {
    // The host goes with its answers: the record keeps this one.
    if (given) {
      // Moved into the call's record and pointed to anew before the delete, as the answer would
      // otherwise go with the host.
      call.answer = std::make_unique<RawCallResult>(std::move(*given));
      given = call.answer.get();
    }
    state->close();
    delete state;
  }
  return given;
}

// Runs the befores, then one replacement chain or the game's body, then the afters. False means
// that nothing ran, because of a foreign thread or a call without a hook.
bool ModHost::State::fire_hooks(RawHookCall& call, RawCallResult& result) {
  if (std::this_thread::get_id() != owner_thread || !call.hook) return false;
  // Counts this call as firing until it leaves, also by an exception. The count selects the answer
  // record and holds back closing and forgetting.
  struct Firing {
    std::int32_t& depth;
    explicit Firing(std::int32_t& count) : depth(count) { ++depth; }
    ~Firing() { --depth; }
  } firing_scope(firing);
  const std::uint64_t index = call.index;
  // Whether some mod has set a handler of the kind on this hook; looked at anew before each step,
  // as handlers (and the body) may set handlers.
  const auto some = [&](RawHookKind kind) {
    // An index with no recorded kinds counts as a yes; has_handler then decides for each mod.
    return index >= hook_kinds.size() || (hook_kinds[index] & kind_bit(kind)) != 0;
  };
  // The arguments as the game gave them, copied only for befores that may change them.
  std::vector<RawValue> changed;
  // While this view still points at the call's own storage no before has run, and the steps below
  // use that as their test.
  std::span<const RawValue> arguments = call.arguments;
  for (std::size_t i = 0; i < mods.size() && some(RawHookKind::before); ++i) {
    Mod& mod = *mods[i];
    if (!takes_part(mod) || !has_handler(mod, index, RawHookKind::before)) continue;
    // The copy is made for the first before only; later ones get the same vector and so see the
    // changes made ahead of them.
    if (arguments.data() == call.arguments.data()) {
      changed.assign(call.arguments.begin(), call.arguments.end());
      arguments = changed;
    }
    HookRun run(this, &call, RawHookKind::before, changed, &changed, {}, 0);
    run_hook(mod, run);
    // The handler may have moved a new vector into changed, which leaves the old view pointing at
    // freed storage, so the view is taken again.
    arguments = changed;
  }
  bool replaced = false;
  if (some(RawHookKind::replace))
    for (const std::unique_ptr<Mod>& mod : mods)
      if (takes_part(*mod) && has_handler(*mod, index, RawHookKind::replace)) replaced = true;
  if (replaced) {
    // Held through the whole chain, including the game's body when a replacement calls it, so that
    // fatal_may_come_from_mods can tell a replacement is under way.
    ++busy;
    struct Busy {
      std::int32_t& count;
      ~Busy() { --count; }
    } busy_scope{busy};
    result = replace_chain(call, arguments, 0);
  } else if (arguments.data() == call.arguments.data()) {
    // The game's arguments as given: its body runs on them. Only replacements read the record's results.
    call.run_body(call.body_context, result.values);
  } else {
    result = call.call_game(arguments);
  }
  if (!some(RawHookKind::after)) return true;
  // The test lowers the unsigned index before its use: three mods are visited as 2, 1, 0, and an
  // empty list ends at once.
  for (std::size_t i = mods.size(); i-- > 0;) {
    Mod& mod = *mods[i];
    if (!takes_part(mod) || !has_handler(mod, index, RawHookKind::after)) continue;
    // Afters see the arguments as the befores left them. They get no place to put changes, so the
    // result stands whatever they return.
    HookRun run(this, &call, RawHookKind::after, arguments, nullptr, result.values, 0);
    run_hook(mod, run);
  }
  return true;
}

// Runs one handler and returns false if it failed, in which case the mod has been failed and the
// caller goes on without it. A pending halt is thrown from here instead of returning.
bool ModHost::State::run_hook(Mod& mod, HookRun& run) {
  // Handlers can nest, for example when a call they make fires another hook of the same mod, so
  // the outer run is put back afterwards.
  HookRun* const saved = mod.current_hook;
  mod.current_hook = &run;
  run.mod = &mod;
  const std::int32_t depth = mod.run_depth;
  mod.hook_run = true;
  const RawFunction& function = run.call->hook->function;
  // An after handler whose values need no allocation runs without a native function around it.
  const bool values_plain =
      run.call->index < hook_values_plain.size() ? hook_values_plain[run.call->index] != 0 : values_without_allocation(function);
  const std::optional<std::string> failure =
      run.kind == RawHookKind::after && values_plain
          ? run_protected_direct(mod, static_cast<std::int64_t>(config.hook_layer.cost),
                                 static_cast<int>(2 * function.params.size()) + 6, push_after_handler, &run)
          : run_protected(mod, run_hook_handler, 0);
  mod.hook_run = false;
  mod.current_hook = saved;
  // Only the outermost run hands what is left back to the frame's budget; a nested one is still
  // inside that run's count.
  if (depth == 0) mod.frame_hook_budget = mod.instructions_left;
  if (failure) {
    fail(mod, hook_error(run, *failure));
    rethrow_halt();
    return false;
  }
  if (mod.config_changed && mod.run_depth == 0) save_config(mod);
  rethrow_halt();  // a peer's call reached the fatal stop
  return true;
}

std::string ModHost::State::hook_error(const HookRun& run, const std::string& error) {
  return "hook " + std::string(KIND_NAMES[static_cast<int>(run.kind)]) + " " + std::string(run.call->hook->function.name) +
         ": " + error;
}

// Leaves the handler and its arguments on the stack and returns the number of arguments, or -1 if
// there is no handler to call.
int ModHost::State::push_after_handler(lua_State* lua, void* context) {
  const HookRun& run = *static_cast<const HookRun*>(context);
  const RawFunction& function = run.call->hook->function;
  if (lua_rawgeti(lua, LUA_REGISTRYINDEX, run.mod->hook_handlers) != LUA_TTABLE) return -1;
  if (lua_rawgeti(lua, -1, handler_key(run.call->index, run.kind)) != LUA_TFUNCTION) return -1;
  // Puts the function in the table's slot, so that the arguments follow directly above it.
  lua_replace(lua, -2);
  // As raw_push_results and raw_push_arguments push them, every value one leaf: the result, the
  // given-back parameters, then the given ones; -1 as nil where it means none.
  int pushed = 0;
  // Each call takes one value and moves on, which holds because this path is used only for hooks
  // whose values are single leaves. A value that is missing is pushed as nil, so the handler's
  // later parameters keep their places.
  const auto push = [&](std::span<const RawValue> values, std::uint64_t& position, bool nil_for_none) {
    const RawValue* value = position < values.size() ? &values[position] : nullptr;
    const std::int64_t* integer = value ? std::get_if<std::int64_t>(value) : nullptr;
    if (!value || (nil_for_none && integer && *integer == -1)) lua_pushnil(lua);
    else if (integer) lua_pushinteger(lua, *integer);
    else raw_push_value(lua, *value);
    ++position;
    ++pushed;
  };
  std::uint64_t position = 0;
  if (function.result) push(run.results, position, function.result_nil_for_none);
  for (const RawParam& param : function.params)
    if (param.direction != RAW_IN) push(run.results, position, false);
  // The arguments are a separate list and are counted from the start again. A parameter that is
  // both given and given back is pushed twice: once among the results, once here.
  position = 0;
  for (const RawParam& param : function.params)
    if (param.direction != RAW_OUT) push(run.arguments, position, param.nil_for_none);
  return pushed;
}

// Finds its run through mod.current_hook, which run_hook sets beforehand. A Lua error raised here
// ends the protected run and becomes the mod's failure.
int ModHost::State::run_hook_handler(lua_State* lua) {
  Mod& mod = mod_of(lua);
  HookRun& run = *mod.current_hook;
  const RawFunction& function = run.call->hook->function;
  mod_spend_first(lua, static_cast<std::int64_t>(run.host->config.hook_layer.cost));
  lua_settop(lua, 0);
  if (lua_rawgeti(lua, LUA_REGISTRYINDEX, mod.hook_handlers) != LUA_TTABLE) return 0;
  if (lua_rawgeti(lua, 1, handler_key(run.call->index, run.kind)) != LUA_TFUNCTION) return 0;
  // With the table gone only the handler is left, so after the call the returned values start at
  // slot 1 and the stack's height is their number.
  lua_remove(lua, 1);
  const int arguments = static_cast<int>(function.params.size());
  if (run.kind == RawHookKind::before) {
    luaL_checkstack(lua, arguments + 4, "a hook has too many arguments");
    const int pushed = raw_push_arguments(lua, function, run.arguments);
    lua_call(lua, pushed, LUA_MULTRET);
    const int returned = lua_gettop(lua);
    // A before that returns nothing leaves the arguments as they were.
    if (returned == 0) return 0;
    const std::vector<RawValue> values = raw_arguments_from_lua(lua, 1, returned, function);
    // All values are checked before any is stored, so a before that fails leaves the arguments as
    // the previous one made them.
    RawCallResult checked = run.call->check_arguments(values);
    if (!checked.error.empty()) raw_lua_fail(lua, checked.error);
    *run.changed = std::move(checked.values);
    return 0;
  }
  if (run.kind == RawHookKind::after) {
    luaL_checkstack(lua, arguments + arguments + 1 + 4, "a hook has too many values");
    int pushed = raw_push_results(lua, function, run.results);
    pushed += raw_push_arguments(lua, function, run.arguments);
    lua_call(lua, pushed, 0);
    return 0;
  }
  // Replace: `original` stops working once this handler returns, also when it raised.
  HookRun** slot = static_cast<HookRun**>(lua_newuserdatauv(lua, sizeof(HookRun*), 0));
  *slot = &run;
  // The closure may be kept by the mod after the run is gone from the stack. It reaches the run
  // only through this slot, and run_original refuses a null one.
  struct Expire {
    HookRun** slot;
    ~Expire() { *slot = nullptr; }
  } expire{slot};
  lua_pushcclosure(lua, original_guarded, 1);
  luaL_checkstack(lua, arguments + 4, "a hook has too many arguments");
  const int pushed = raw_push_arguments(lua, function, run.arguments);
  // One more than the pushed arguments, because `original` goes first.
  lua_call(lua, pushed + 1, LUA_MULTRET);
  const int returned = lua_gettop(lua);
  const std::vector<RawValue> values = replacement_answer(lua, run, returned);
  RawCallResult checked = run.call->check_results(values);
  if (!checked.error.empty()) raw_lua_fail(lua, checked.error);
  run.answer = std::move(checked);
  return 0;
}

// Reads the result first, then every parameter that gives something back, in declared order. The
// number of Lua values must fit exactly, or the replacement fails.
std::vector<RawValue> ModHost::State::replacement_answer(lua_State* lua, const HookRun& run, int returned) {
  const RawFunction& function = run.call->hook->function;
  std::vector<RawValue> values;
  int taken = 0;
  auto take = [&](const RawParam& param) {
    if (taken >= returned)
      raw_lua_fail(lua, std::string(function.name) + "'s replacement returned too few values: " + std::to_string(returned));
    // One Lua value may become several raw ones, so taken counts Lua values and not the size of
    // the list.
    raw_flatten_from_lua(lua, taken + 1, function, param, values);
    ++taken;
  };
  if (function.result) {
    if (returned >= 1 && function.result_nil_for_none && lua_isnil(lua, 1)) {
      // The way back of the nil that stands for none: it becomes -1.
      values.emplace_back(std::int64_t{-1});
      taken = 1;
    } else {
      take(run.call->hook->result_param);
    }
  }
  for (const RawParam& param : function.params)
    if (param.direction != RAW_IN) take(param);
  if (taken != returned)
    raw_lua_fail(lua, std::string(function.name) + "'s replacement returned too many values: " + std::to_string(returned));
  return values;
}

// Runs the rest of the chain from inside a replacement and gives its results to Lua. It may be
// called more than once, and each call goes through the later mods or the game again.
int ModHost::State::run_original(lua_State* lua) {
  HookRun* run = *static_cast<HookRun**>(lua_touserdata(lua, lua_upvalueindex(1)));
  if (!run) raw_lua_fail(lua, "original may be called only while its replacement runs");
  const RawFunction& function = run->call->hook->function;
  // lua_pushthread returns 1 for the state's main thread; its push is popped at once so that slot
  // 1 on still holds the arguments.
  const bool main_thread = lua_pushthread(lua) == 1;
  lua_pop(lua, 1);
  if (!main_thread) raw_lua_fail(lua, std::string(function.name) + "'s original may not be called inside a coroutine");
  State& host = *run->host;
  const bool runs_frames = function.mode == RAW_RUNS_FRAMES;
  mod_spend_instructions(
      lua, static_cast<std::int64_t>(runs_frames ? host.config.call_layer.frames_cost : host.config.hook_layer.cost));
  RawCallResult result;
  {
    const std::vector<RawValue> values = raw_arguments_from_lua(lua, 1, lua_gettop(lua), function);
    result = run->call->check_arguments(values);
    if (result.error.empty()) {
      // Exists only around a function that runs frames, and ends with this block, before any error
      // is raised below.
      std::optional<ModFrameCall> scope;
      if (runs_frames) scope.emplace(lua, true);
      // Starts past the calling mod, so a replacement cannot reach itself. The arguments are
      // copied because the assignment overwrites the result they come from.
      result = host.replace_chain(*run->call, std::vector<RawValue>(result.values), run->chain_position);
    }
  }
  if (!result.error.empty()) raw_lua_fail(lua, result.error);
  lua_settop(lua, 0);
  luaL_checkstack(lua, static_cast<int>(function.params.size()) + 4, "a hook has too many values");
  const int pushed = raw_push_results(lua, function, result.values);
  // Kept after the values are pushed, since moving them away earlier would leave nothing to push.
  run->original_result = std::move(result);
  return pushed;
}

// Runs the first replacement found from start on; later ones are reached only if it calls
// `original` or fails. With replacements in mods 0 and 2, the first one's `original` searches from
// 1 and finds mod 2, whose own `original` searches from 3 and ends in the game's body.
RawCallResult ModHost::State::replace_chain(RawHookCall& call, std::span<const RawValue> arguments,
                                            std::uint64_t start) {
  for (std::uint64_t i = start; i < mods.size(); ++i) {
    Mod& mod = *mods[i];
    if (!takes_part(mod) || !has_handler(mod, call.index, RawHookKind::replace)) continue;
    replaced_since_stop = true;
    // Each hook is noted once for a mod, however often it fires; stop_for_fatal names them from
    // this list.
    if (std::find(mod.replaced_hooks.begin(), mod.replaced_hooks.end(), call.index) ==
        mod.replaced_hooks.end())
      mod.replaced_hooks.push_back(call.index);
    std::vector<RawValue> copy(arguments.begin(), arguments.end());
    HookRun run(this, &call, RawHookKind::replace, copy, nullptr, {}, i + 1);
    const bool ran = run_hook(mod, run);
    if (ran && run.answer) return std::move(*run.answer);
    // The replacement failed after `original` had already run. Its result is used, because going
    // on would run the game's body a second time for one call.
    if (run.original_result) return std::move(*run.original_result);
  }
  return call.call_game(arguments);
}

void ModHost::State::rethrow_halt() {
  // The halt is cleared as it is thrown, so it is raised once and not again by the next run.
  if (halt) std::rethrow_exception(std::exchange(halt, nullptr));
}

bool ModHost::fatal_may_come_from_mods() const {
  const State& state = *m_state;
  return state.replaced_since_stop || state.open_runs > 0 || state.busy > 0;
}

// Fails every loaded mod with a replacement that ran since the last stop and returns their ids.
// The marks are cleared for all mods on the way, so a later fatal stop blames only replacements
// that ran after this one.
std::vector<std::string> ModHost::stop_for_fatal(std::string_view message) {
  State& state = *m_state;
  state.halt = nullptr;
  state.replaced_since_stop = false;
  std::vector<std::string> stopped;
  for (std::size_t i = 0; i < state.mods.size(); ++i) {
    Mod& mod = *state.mods[i];
    std::vector<std::uint64_t> hooks = std::exchange(mod.replaced_hooks, {});
    if (!mod.lua || hooks.empty()) continue;
    std::string names;
    // Names at most four hooks and counts the others: six give four names and "and 2 more". An
    // index outside the hook list is shown as its number.
    for (std::size_t k = 0; k < hooks.size() && k < 4; ++k) {
      if (k > 0) names += ", ";
      names += hooks[k] < state.config.hook_layer.hooks.size()
                   ? std::string(state.config.hook_layer.hooks[hooks[k]].function.name)
                   : std::to_string(hooks[k]);
    }
    if (hooks.size() > 4) names += " and " + std::to_string(hooks.size() - 4) + " more";
    stopped.push_back(mod.id);
    state.fail(mod, "the game could not go on after its replacement of " + names +
                        " ran: " + std::string(message));
  }
  state.apply_waiting();
  return stopped;
}
}  // namespace quenlor
