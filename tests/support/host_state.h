// tests/support/host_state.h: puts the host record and its per-module statics back to load state.
#pragma once

namespace qvtest {
// The host record, options, frame hand-over state and the host modules' environment switches
// (read again at their next use), without starting or stopping SDL. Also makes a later SDL_Init
// take the dummy video and audio drivers and sets QV_TEST_NO_PAUSE, as every host test expects.
void reset_host_state();
}  // namespace qvtest
