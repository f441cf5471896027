// libquenlor/src/raw/raw_fire.h: the firing of a hooked call: its arguments as values, the body runner the
// dispatcher may run, and the answer taken back into the result and the written parameters.
//
// A trampoline hands a call here only when its hook's flag is set, a dispatcher is present and every
// pointer argument passes `may_fire`. Everything the firing builds lives in its frame; the argument
// pack is the trampoline's, read in place by the giving and by the runner.
#pragma once
#include <cstdint>
#include <optional>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "libquenlor/src/raw/raw.h"
#include "libquenlor/src/raw/raw_types.h"

namespace quenlor::raw_detail {
// A pointer to a struct the function may write: not const, and not a record of a pool.
template <typename T>
constexpr bool is_written_pointer() {
  if constexpr (std::is_pointer_v<T> && !is_slot<T>()) {
    return !std::is_const_v<std::remove_pointer_t<T>>;
  } else {
    return false;
  }
}

// Whether an argument lets the call fire: a pool pointer null or inside its pool, a struct pointer
// not null, anything else always.
template <typename T>
bool may_fire(const T& argument) {
  if constexpr (std::is_pointer_v<T>) {
    if constexpr (is_slot<T>()) {
      return argument == nullptr || slot_of(argument) >= 0;
    } else {
      return argument != nullptr;
    }
  } else {
    return true;
  }
}

// Appends one argument's leaves with its parameter's type: a pool pointer as its slot (-1 for none), a
// struct pointer or reference as the struct it names, a value as itself. An out parameter gives nothing.
template <typename T>
void give_argument(RawCallSite& site, const RawParam& param, const T& argument) {
  static_assert(!(std::is_reference_v<T> && is_slot<T>()), "a pool record crosses by pointer");
  if (param.direction == RAW_OUT) return;
  if constexpr (is_slot<T>()) {
    const long long slot = slot_of(argument);
    site.give(*param.type, &slot);
  } else if constexpr (std::is_pointer_v<T>) {
    site.give(*param.type, argument);
  } else {
    site.give(*param.type, &argument);
  }
}

// A pool record from an answered slot: none for a negative slot or one past the pool's end.
template <typename R>
R record_at(long long slot) {
  using Pool = RawPoolRecord<std::remove_cv_t<std::remove_pointer_t<R>>>;
  if (slot < 0 || static_cast<std::uint64_t>(slot) >= Pool::count) return nullptr;
  return Pool::first() + slot;
}

// The body's result as values: a pool record as its slot, anything else with its entry's type.
template <typename R>
void give_result(RawCallSite& site, const R& result) {
  if constexpr (is_slot<R>()) {
    const long long slot = slot_of(result);
    site.give(RawTypeOf<long long>::type(), &slot);
  } else {
    site.give(*site.function->result, &result);
  }
}

// Runs the body on the pack as the caller passed it, then gives the result and each written struct
// as the body left it.
template <auto Body, typename R, typename... Args, std::uint64_t... I>
void run_on_given(std::tuple<Args...>& arguments, const RawFunction& function, std::vector<RawValue>& results,
                  std::integer_sequence<std::uint64_t, I...>) {
  RawCallSite site{&function, {}, &results, 0};
  if constexpr (std::is_void_v<R>) {
    Body(std::get<I>(arguments)...);
  } else {
    const R result = Body(std::get<I>(arguments)...);
    give_result<R>(site, result);
  }
  (
      [&] {
        if constexpr (is_written_pointer<Args>()) site.give_param(I, std::get<I>(arguments));
      }(),
      ...);
}

// The answer of a served call as the function's result, writing each written struct through the
// caller's pointer. The answer's shape was checked before it got here.
template <typename R, typename... Args, std::uint64_t... I>
R take_answer(const RawFunction& function, std::span<const RawValue> values, std::tuple<Args...>& arguments,
              std::integer_sequence<std::uint64_t, I...>) {
  RawHookResults taken{values, 0};
  std::conditional_t<std::is_void_v<R>, char, std::conditional_t<is_slot<R>(), long long, R>> result{};
  if constexpr (!std::is_void_v<R>) taken.take(*function.result, &result);
  (
      [&] {
        using T = Args;
        if constexpr (is_written_pointer<T>()) {
          if (function.params[I].direction == RAW_IN) return;
          std::remove_pointer_t<T> written{};
          taken.take(*function.params[I].type, &written);
          *std::get<I>(arguments) = written;
        }
      }(),
      ...);
  if constexpr (std::is_void_v<R>) {
    return;
  } else if constexpr (is_slot<R>()) {
    return record_at<R>(result);
  } else {
    return result;
  }
}

// One firing: the hook's entry and index, the trampoline's argument pack. The dispatcher gets the
// values and a runner over the pack; a served answer decides the result, any other outcome runs the
// body on the caller's own arguments.
template <auto Body, typename R, typename... Args, std::uint64_t... I>
R fire_described(const RawHookLayer& layer, std::uint64_t index, std::tuple<Args...> arguments,
                 std::integer_sequence<std::uint64_t, I...> sequence) {
  const RawHook& hook = layer.hooks[index];
  const RawFunction& function = hook.function;
  std::vector<RawValue> given;
  if constexpr (sizeof...(Args) > 0) {
    RawCallSite site{&function, {}, &given, 0};
    (give_argument<Args>(site, function.params[I], std::get<I>(arguments)), ...);
  }
  struct Context {
    std::tuple<Args...>* arguments;
    const RawFunction* function;
  } context{&arguments, &function};
  RawHookCall call{&hook,
                   index,
                   given,
                   [](void* opaque, std::vector<RawValue>& results) {
                     Context& context = *static_cast<Context*>(opaque);
                     run_on_given<Body, R, Args...>(*context.arguments, *context.function, results,
                                                    std::integer_sequence<std::uint64_t, I...>{});
                   },
                   &context,
                   {},
                   {}};
  const RawCallResult* answer = raw_hook_dispatch(layer, call);
  if (answer && answer->error.empty()) return take_answer<R, Args...>(function, answer->values, arguments, sequence);
  return Body(std::get<I>(arguments)...);
}

// Fires a call of `Body` with the pack of its arguments.
template <auto Body, typename R, typename... Args>
R fire(const RawHookLayer& layer, std::uint64_t index, std::tuple<Args...> arguments) {
  return fire_described<Body, R, Args...>(layer, index, std::move(arguments),
                                          std::make_integer_sequence<std::uint64_t, sizeof...(Args)>{});
}
}  // namespace quenlor::raw_detail
