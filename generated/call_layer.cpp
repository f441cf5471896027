// generated/call_layer.cpp: the game functions that may be called through the call layer.
#include "generated/call_layer.h"

// For now: there is no call layer yet, so no call into the game made through it is ever running.
bool qv_call_running() { return false; }
