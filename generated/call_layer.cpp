// generated/call_layer.cpp: the game functions that may be called through the call layer.
#include "generated/call_layer.h"

#include <cstdint>

namespace {
std::int64_t s_running_calls = 0;  // main thread only, as every mod call
}

void qv_call_began() { ++s_running_calls; }

void qv_call_ended() {
  if (s_running_calls > 0) --s_running_calls;
}

bool qv_call_running() { return s_running_calls > 0; }

const quenlor::RawCallLayer& qv_call_layer() {
  // For now: a stand-in of the generated table, without functions.
  static const quenlor::RawCallLayer layer{
      "qv.call",
      "The call layer: the game's functions, called by name, every argument checked first. The names are the game "
      "code's and follow its renames: nothing here is stable. A call that changes state may run only directly in "
      "on_between_updates; one that runs frames runs each mod's on_update and on_draw in them. A call that leaves "
      "the game's other state out of step is the mod's to manage.",
      {},
      1000,
      qv_call_began,
      qv_call_ended,
      1000000};
  return layer;
}
