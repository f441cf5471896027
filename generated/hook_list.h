// generated/hook_list.h: the hookable game functions in hook-index order, their flags and dispatcher slot.
#pragma once
#include <atomic>
#include <cstdint>
#include <iterator>
#include <string_view>

#include "libquenlor/src/raw/raw.h"

// Names in ascending byte order; a name's place is its hook index.
inline constexpr std::string_view qv_hook_names[] = {
#define QV_HOOK(name, ...) #name,
#define QV_SUBJECT_HOOK(name, ...) #name,
#define QV_CALL(...)
#include "generated/game_functions.def"
#undef QV_HOOK
#undef QV_SUBJECT_HOOK
#undef QV_CALL
};
inline constexpr int QV_HOOK_COUNT = static_cast<int>(std::size(qv_hook_names));
static_assert(QV_HOOK_COUNT == 272);
static_assert([] {
  for (int i = 1; i < QV_HOOK_COUNT; ++i)
    if (!(qv_hook_names[i - 1] < qv_hook_names[i])) return false;
  return true;
}(), "the function list is in ascending byte order of name");

// One byte per hook: 1 while some running mod has a handler for it. Trampolines on any thread read
// them, the mod host writes them: relaxed atomics.
extern std::atomic<std::uint8_t> qv_hook_active[QV_HOOK_COUNT];
// The dispatcher slot the mod host fills while it lives.
extern quenlor::RawHookDispatch qv_hook_dispatch;
// The constant header of qv.hook, built on the first call.
const quenlor::RawHookLayer& qv_hook_layer();

// The hook index of a name, or -1 when the function is not hookable.
constexpr int qv_hook_index(std::string_view name) {
  int low = 0, high = QV_HOOK_COUNT - 1;
  while (low <= high) {
    const int mid = (low + high) / 2;
    if (qv_hook_names[mid] == name) return mid;
    if (qv_hook_names[mid] < name) low = mid + 1;
    else high = mid - 1;
  }
  return -1;
}
