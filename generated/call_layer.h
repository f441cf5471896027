// generated/call_layer.h: the game functions that may be called through the call layer.
#pragma once

// True while a call into the game made through the call layer is running.
bool qv_call_running();
