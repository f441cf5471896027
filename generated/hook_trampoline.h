// generated/hook_trampoline.h: the shape of every trampoline. With its hook's flag clear it calls the
// body and nothing else; with the flag set it hands the call to the hook firing when a dispatcher is
// present and its pointer arguments allow it.
#pragma once
#include <atomic>
#include <tuple>
#include <type_traits>

#include "generated/call_checks.h"
#include "generated/hook_list.h"
#include "libquenlor/src/raw/raw_fire.h"

// The guard that binds the current record of a hook acting on the current actor or effect, or void.
template <int Index>
struct QvHookSubject {
  using Bound = void;
};
#define QV_HOOK(...)
#define QV_CALL(...)
#define QV_SUBJECT_HOOK(name, bound, ...)      \
  template <>                                  \
  struct QvHookSubject<qv_hook_index(#name)> { \
    using Bound = bound;                       \
  };
#include "generated/game_functions.def"
#undef QV_HOOK
#undef QV_SUBJECT_HOOK
#undef QV_CALL

template <auto Body, int Index, typename Bound = typename QvHookSubject<Index>::Bound,
          typename Signature = quenlor::raw_detail::signature_t<Body>>
struct QvTrampoline;

template <auto Body, int Index, typename Bound, typename R, typename... Args>
struct QvTrampoline<Body, Index, Bound, std::tuple<R, std::tuple<Args...>>> {
  // The flag was set: fire when a dispatcher is present and the pointers allow it, else run the body
  // (for a hook on the current record, inside a binding of that record to itself).
  [[gnu::noinline]] static R hooked(Args... args) {
    using namespace quenlor::raw_detail;
    const quenlor::RawHookLayer& layer = qv_hook_layer();
    const bool present = qv_hook_dispatch.function.load(std::memory_order_relaxed) != nullptr;
    if constexpr (std::is_void_v<Bound>) {
      if (!present || !(may_fire<Args>(args) && ...)) return Body(args...);
      return fire<Body, R, Args...>(layer, Index, std::tuple<Args...>(args...));
    } else {
      using Record = typename Bound::Record;
      constexpr auto wrapper = &OnSubject<Body, Bound>::call;
      Record* const subject = Bound::current();
      if (!present || !(may_fire<Args>(args) && ...) || !may_fire<Record*>(subject)) return wrapper(subject, args...);
      return fire<wrapper, R, Record*, Args...>(layer, Index, std::tuple<Record*, Args...>(subject, args...));
    }
  }
};

// Defines the trampoline that carries a hookable function's game name over its body `qv_game_` + name,
// with the hook index compiled in. Use: QV_TRAMPOLINE(int, actor_bearing_to_player, (int slot), (slot))
#define QV_TRAMPOLINE(result, name, params, args)                                                  \
  static_assert(qv_hook_index(#name) >= 0, #name " is not hookable");                              \
  static_assert(std::is_same_v<decltype(&name), decltype(&qv_game_##name)>,                        \
                #name ": the trampoline and its body differ");                                     \
  result name params {                                                                             \
    constexpr int qv_index = qv_hook_index(#name);                                                 \
    if (qv_hook_active[qv_index].load(std::memory_order_relaxed) == 0) [[likely]]                  \
      return qv_game_##name args;                                                                  \
    return QvTrampoline<&qv_game_##name, qv_index>::hooked args;                                   \
  }
