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
