// generated/hook_list_build.h: qv.hook's entries, built from the function list in hook-index order, a slice
// at a time: each slice instantiates the descriptions of its own share of the functions only.
#pragma once
#include "generated/game_functions.h"
#include "generated/hook_list_slices.h"

namespace qv_hook_build_detail {
// An entry: the body's description, the allowance, and the result as a parameter named "result". A
// pool record's result is its slot, or -1 for none, which a replacement may answer as the body can.
// The slice is a template argument so that only the slice's own entries are instantiated.
template <int Slice, auto Body, std::size_t N>
quenlor::RawHook entry(std::string_view name, const std::array<quenlor::RawParamListing, N>& rows,
                       quenlor::RawFunctionListing listing, std::uint8_t allowance) {
  using namespace quenlor::raw_detail;
  const quenlor::RawFunction function = quenlor::raw_function<Body>(name, rows, listing);
  using Result = std::tuple_element_t<0, signature_t<Body>>;
  quenlor::RawParam result{"result", function.result, {}};
  if constexpr (is_slot<Result>()) {
    using Record = pointee_t<Result>;
    result.limits = quenlor::raw_range(0, static_cast<std::int64_t>(quenlor::RawPoolRecord<Record>::count) - 1);
    result.nil_for_none = true;
    if constexpr (std::is_same_v<Record, QvMapObject>) result.check = qv_call_map_object_in_use;
  }
  return {function, allowance, result};
}
}  // namespace qv_hook_build_detail

template <int Slice>
void qv_hook_build_slice(quenlor::RawHook* points) {
  using namespace quenlor;
  using qv_hook_build_detail::entry;
  using quenlor::raw_detail::OnSubject;
  // A hook runs the game's body, never the trampoline, so running it fires nothing again.
#define QV_HOOK(name, place, mode, allowance, check, ...)                                           \
  if constexpr (qv_hook_slice(qv_hook_index(#name)) == Slice)                                         \
    points[qv_hook_index(#name)] =                                                                  \
        entry<Slice, &qv_game_##name>(#name, raw_rows(__VA_ARGS__), {mode, {}, check}, allowance);
#define QV_SUBJECT_HOOK(name, bound, place, mode, allowance, ...)                                  \
  if constexpr (qv_hook_slice(qv_hook_index(#name)) == Slice)                                         \
    points[qv_hook_index(#name)] = entry<Slice, &OnSubject<&qv_game_##name, bound>::call>(           \
        #name, raw_rows(__VA_ARGS__), {mode, {}, nullptr}, allowance);
#define QV_CALL(...)
#include "generated/game_functions.def"
#undef QV_HOOK
#undef QV_SUBJECT_HOOK
#undef QV_CALL
}
