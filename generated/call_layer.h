// generated/call_layer.h: the game functions that may be called through the call layer.
#pragma once
#include "generated/call_checks.h"
#include "libquenlor/src/raw/raw.h"

inline constexpr int QV_CALL_COUNT = 174;

// The constant header of qv.call, built on the first call.
const quenlor::RawCallLayer& qv_call_layer();
