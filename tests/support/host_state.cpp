// tests/support/host_state.cpp: puts the host record and its per-module statics back to load state.
#include "tests/support/host_state.h"

#include <cstdlib>

#include <SDL3/SDL.h>

#include "port/ext/extensions.h"
#include "port/platform/input/analog_look.h"
#include "port/platform/host/capture.h"
#include "port/platform/host/event_pump.h"
#include "port/platform/host/frame_handover.h"
#include "port/platform/host/host.h"
#include "port/platform/input/pad_word.h"
#include "port/platform/input/touch.h"

namespace qvtest {
// Overwrites the shared host globals with fresh values, then has the host modules reset what they
// keep themselves, so that one test's state does not reach the next. The driver hints act on a
// later SDL_Init, so this belongs before SDL starts.
void reset_host_state() {
  SDL_SetHint(SDL_HINT_VIDEO_DRIVER, "dummy");
  SDL_SetHint(SDL_HINT_AUDIO_DRIVER, "dummy");
  // The last argument replaces a value already in the environment.
  setenv("QV_TEST_NO_PAUSE", "1", 1);
  qv::host = qv::Host{};
  qv::options = qv::HostOptions{};
  qv::frame_camera = qv::FrameCamera{};
  qv::frontend_output = qv::FrontendOutput{};
  qv::vertex_carry = qv::VertexCarry{};
  qv::render_entity_tag = 0;
  qv::render_entity_identity = 0;
  qv::menu_preview_building = {-1, 0};
  qv::menu_preview_shown = {-1, 0};
  qv::render_frame_limit = 0;
  qv::classic_mode = false;
  // These modules keep state of their own that the assignments above do not reach.
  qv::event_pump_reset_switches();
  qv::pad_word_reset_switches();
  qv::analog_reset();
  qv::capture_reset_switches();
  qv::host_touch_forget_window();
}
}  // namespace qvtest
