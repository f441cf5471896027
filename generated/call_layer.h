// generated/call_layer.h: the game functions that may be called through the call layer.
#pragma once
#include "libquenlor/src/raw.h"

// The constant header of qv.call, built on the first call.
const quenlor::RawCallLayer& qv_call_layer();

// Raise and lower the count of running calls through the call layer that do not run frames.
void qv_call_began();
void qv_call_ended();
// True while a call into the game made through the call layer is running.
bool qv_call_running();
