// generated/call_layer.cpp: qv.call's descriptions, built once from the function list in their own order.
#include "generated/call_layer.h"

#include "generated/game_functions.h"

using quenlor::RawParamListing;
using quenlor::raw_detail::OnSubject;

namespace {
// The call place of every entry, in the list's order: each of 0..173 exactly once.
constexpr int places[] = {
#define QV_HOOK(name, place, ...) place,
#define QV_SUBJECT_HOOK(name, bound, place, ...) place,
#define QV_CALL(name, callee, place, ...) place,
#include "generated/game_functions.def"
#undef QV_HOOK
#undef QV_SUBJECT_HOOK
#undef QV_CALL
};
static_assert([] {
  int seen[QV_CALL_COUNT] = {};
  for (const int place : places) {
    if (place >= QV_CALL_COUNT) return false;
    if (place >= 0) ++seen[place];
  }
  for (const int count : seen)
    if (count != 1) return false;
  return true;
}(), "every call place is taken by exactly one entry");

quenlor::RawFunction functions[QV_CALL_COUNT];

template <int Place, auto Function, std::size_t N>
void put(std::string_view name, const std::array<RawParamListing, N>& rows, quenlor::RawFunctionListing listing) {
  if constexpr (Place >= 0) functions[Place] = quenlor::raw_function<Function>(name, rows, listing);
}

void build() {
  using namespace quenlor;
  // A hookable function is called by its game name, so installed hooks fire as for the game's own calls.
#define QV_HOOK(name, place, mode, allowance, check, ...) \
  put<place, &name>(#name, raw_rows(__VA_ARGS__), {mode, {}, check});
#define QV_SUBJECT_HOOK(name, bound, place, mode, allowance, ...) \
  put<place, &OnSubject<&name, bound>::call>(#name, raw_rows(__VA_ARGS__), {mode, {}, nullptr});
#define QV_CALL(name, callee, place, mode, check, ...) \
  put<place, callee>(#name, raw_rows(__VA_ARGS__), {mode, {}, check});
#include "generated/game_functions.def"
#undef QV_HOOK
#undef QV_SUBJECT_HOOK
#undef QV_CALL
}
}  // namespace

const quenlor::RawCallLayer& qv_call_layer() {
  static const bool built = (build(), true);
  (void)built;
  static const quenlor::RawCallLayer layer{
      "qv.call",
      "The call layer: the game's functions, called by name, every argument checked first. The names are the game "
      "code's and follow its renames: nothing here is stable. A call that changes state may run only directly in "
      "on_between_updates; one that runs frames runs each mod's on_update and on_draw in them. A call that leaves "
      "the game's other state out of step is the mod's to manage.",
      functions,
      1000,
      qv_call_began,
      qv_call_ended,
      1000000};
  return layer;
}
